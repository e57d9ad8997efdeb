#include "records/record_values.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "records/fixed_layout.h"
#include "records/record_kinds.h"
#include "records/record_table.h"
#include "records/text_utils.h"

namespace torval {
namespace {

// Whether a record reads as the numbers typed, as any reader (the run, an editor) asks it: the
// reason it does not, from the record's working text read by its layout.
TEST(NumbersNotAsTyped, FixedColumnsAreTakenOnlyWhereTheyGiveTheNumbersTyped) {
  struct Case {
    std::string line;
    const char* layout;
    std::size_t count;
    const char* reason;
  };
  const Case cases[] = {
      // Numbers in any spacing read as a list.
      {"CBKG      51 61 71 0 0", "5F10.0", 5, ""},
      // A word after values in their own fixed columns leaves them as typed.
      {"CBKG              51        61        71         0         0  bg", "5F10.0", 5, ""},
      {"CBKG      51 61 71 0 0" + std::string(40, ' ') + "bg", "5F10.0", 5,
       "\"bg\" (column 63) is not a number, so the values are read in their fixed columns, where field 1 (columns "
       "11-20) holds \"51 61 71 0\""},
      {"UTPT      10 80                         listing", "2I5", 2,
       "\"listing\" (column 41) is not a number, so the values are read in their fixed columns, where field 1 "
       "(columns 11-15) holds \"10 80\""},
      {"BKGR      120.000001  0.00000001  0.0  0.0  0.0    ! n", "5F10.0", 5,
       "\"!\" (column 52) is not a number, so the values are read in their fixed columns, where \"0.00000001\" "
       "(column 23) runs past field 2 (columns 21-30), which reads \"0.000000\", and the rest begins field 3"},
      // A number its field splits; the zeros a last field drops leave the number as typed.
      {"CELL      4.912000000  4.9120  5.4040  90  90  120", "6F10.0", 6,
       "\"4.912000000\" (column 11) runs past field 1 (10 columns), which reads \"4.91200000\", and the rest begins "
       "field 2"},
      {"UTPT      10 -99999", "2I5", 2,
       "\"-99999\" (column 14) runs past field 2 (5 columns), which reads \"-9999\", and the rest is not read"},
      {"ELAM      1.5406 1.5444 0.50000000000", "3F10.0", 3, ""},
      // A label is no field; the name CNOM writes in fixed columns reads.
      {"BETA      Si        0.001 0.002 0.003 0 0 0", "A4,6X,6F9.0", 7, ""},
      {"CNOM      O         0.04920444 0.0322038", "A2,8X,2F10.0", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RecordLine record;
    AssignRecordCut(record, c.line);
    RecordLine text;
    RecordTextOf(record, text);
    EXPECT_EQ(NumbersNotAsTyped(c.line, text.View(), Layout(c.layout), c.count), c.reason);
  }
}


// The one reader of record lines, for every record kind with fields: what follows the record's
// last field within column 80 (past its fields, or from a word after its last number) is a note,
// at its own column; a word among the fields, a lone sign and a word that begins the data are
// refused with their text, column and field.
TEST(ReadRecordLine, EveryKindTellsItsNoteFromItsFields) {
  int kinds = 0;
  for (const RecordKind& kind : kRecordKinds) {
    const std::string keyword(kind.keyword);
    const int fields = RecordFieldCount(keyword);
    if (fields == 0) continue;
    ++kinds;
    SCOPED_TRACE(keyword);
    const bool labelled = IsLabelledKeyword(keyword);
    // A labelled record's label takes the data field's first ten columns.
    const std::string head = keyword + "      " + (labelled ? std::string("Si        ") : std::string());
    const std::string layout = (labelled ? "A4,6X," : "") + std::to_string(fields) + "F6.0";
    std::vector<float> values(static_cast<std::size_t>(fields), -1.0f);
    LabelText label;
    std::vector<FieldTarget> targets;
    if (labelled) targets.emplace_back(&label);
    for (float& v : values) targets.emplace_back(&v);
    const auto read = [&](const std::string& line) { return ReadRecordLine(line, Layout(layout), targets); };
    const auto numbers = [&](int count) {
      std::string text;
      for (int k = 1; k <= count; ++k) text += std::to_string(k % 10) + " ";
      return text;
    };
    // Past the last field: numbers and words alike, "Si" (the label) at its own column too.
    for (const std::string& note : {std::string("7  8"), std::string("job note"), std::string("Si")}) {
      const std::string line = head + numbers(fields) + note;
      if (line.size() > 80) continue;
      const RecordReading r = read(line);
      EXPECT_TRUE(r.Read()) << line << ": " << r.refusal;
      EXPECT_EQ(r.note, note) << line;
      EXPECT_EQ(r.note_at, line.size() - note.size()) << line;
      EXPECT_EQ(values.back(), static_cast<float>(fields % 10)) << line;
    }
    // From a word after the last number typed, the fields it leaves reading 0.
    if (fields >= 2) {
      const std::string line = head + "1 ! from Si standard";
      const RecordReading r = read(line);
      EXPECT_TRUE(r.Read()) << r.refusal;
      EXPECT_EQ(r.note, "! from Si standard");
      EXPECT_EQ(r.note_at + 1, head.size() + 3);
      EXPECT_EQ(values[1], 0.0f);
    }
    // A word among the fields, a lone sign, a word that begins the data: no number.
    const std::size_t first = head.size() + 1;
    if (fields >= 3) {
      EXPECT_EQ(read(head + "1 xx 3").refusal,
                "\"xx\" (column " + std::to_string(first + 2) + ") in field 2 is not a number");
    }
    if (fields >= 2) {
      EXPECT_EQ(read(head + "1 - 3").refusal, "\"-\" (column " + std::to_string(first + 2) + ") in field 2 is not a number");
    }
    EXPECT_EQ(read(head + "+").refusal, "\"+\" (column " + std::to_string(first) + ") in field 1 is not a number");
    EXPECT_EQ(read(head + "x1 2").refusal, "\"x1\" (column " + std::to_string(first) + ") in field 1 is not a number");
    EXPECT_EQ(read(head + "1.2.3").refusal.find("\"1.2.3\" (column " + std::to_string(first) + ") in field 1 is "), 0u)
        << read(head + "1.2.3").refusal;
  }
  EXPECT_GE(kinds, 40);
}

// The readers' own layouts on lines as a user types them: a fixed-column record
// whose first data character is a letter, an atom whose label a note repeats, a labelled XYZ
// whose number its field splits (the label is no number), `7  8` after the site integers.
TEST(ReadRecordLine, RecordsAsTheirReadersLayThemOut) {
  const std::string xyz = "XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1";
  LabelText label;
  int type = 0;
  std::array<float, 5> v{};
  std::array<int, 4> site{};
  const std::array<FieldTarget, 11> atom = {&label, &type, &v[0], &v[1], &v[2], &v[3], &v[4],
                                             &site[0], &site[1], &site[2], &site[3]};
  const Layout xyz_layout("A4,6X,I4,5F9.0,4I3");
  RecordReading r = ReadRecordLine(xyz + "  7  8", xyz_layout, atom);
  EXPECT_TRUE(r.Read()) << r.refusal;
  EXPECT_EQ(r.note, "7  8");
  EXPECT_EQ(r.note_at, xyz.size() + 2);
  EXPECT_EQ(site[3], 1);
  r = ReadRecordLine(xyz + " Si", xyz_layout, atom);
  EXPECT_EQ(r.note, "Si");
  EXPECT_EQ(r.note_at, xyz.size() + 1);
  r = ReadRecordLine(xyz + " xx", xyz_layout, atom);
  EXPECT_TRUE(r.Read()) << r.refusal;
  EXPECT_EQ(r.note, "xx");
  r = ReadRecordLine("XYZ       Si    14  0.4650   x        0.166667 1.0  0.60   2  0  1  1", xyz_layout, atom);
  EXPECT_EQ(r.refusal, "\"x\" (column 30) in field 3 is not a number");
  r = ReadRecordLine("XYZ       Si    14  0.465000000   0.0      0.166667 1.0  0.60   2  0  0  0", xyz_layout, atom);
  EXPECT_EQ(r.refusal.find("\"0.465000000\" is wider than field 2 (9 columns)"), 0u) << r.refusal;
  EXPECT_EQ(r.refusal.find("\"Si"), std::string::npos) << r.refusal;
  float scale = 0.0f;
  float b = 0.0f;
  r = ReadRecordLine("SCAL      0.0045                            ! n", Layout("2F15.0"), {{&scale, &b}});
  EXPECT_TRUE(r.Read());
  EXPECT_EQ(r.note, "! n");
  EXPECT_EQ(r.note_at, 44u);
  r = ReadRecordLine("SCAL      a.0045", Layout("2F15.0"), {{&scale, &b}});
  EXPECT_EQ(r.refusal, "\"a.0045\" (column 11) in field 1 is not a number");
  int job = 0;
  r = ReadRecordLine("FRMT      x5        1.0", Layout("I5,F10.0"), {{&job, &b}});
  EXPECT_EQ(r.refusal, "\"x5\" (column 11) in field 1 is not a number");
}

// What a record written anew keeps of the line it replaces: its note at its own column, the
// values before it giving up their blanks so that it keeps it; where they cannot, it follows
// them, and its new offset is given.
TEST(RecordWrittenOver, TheNoteKeepsItsColumn) {
  std::size_t moved = 0;
  EXPECT_EQ(TrimRight(RecordWrittenOver("ELAM        1.540700  1.544400  0.500000", "ELAM      1.5406    1.5444    0.5                 Cu tube", &moved)),
            "ELAM        1.540700  1.544400  0.500000          Cu tube");
  EXPECT_EQ(moved, std::string_view::npos);
  // The phase editor's columns reach past the note's: the widest blanks give way.
  const std::string old = "XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1  7  8";
  const std::string atom = RecordWrittenOver("XYZ       Si      14  0.47000      0.0 0.166667      1.0     0.60  2  0  1  1",
                                             old, &moved);
  EXPECT_EQ(TrimRight(atom), "XYZ       Si      14  0.47000   0.0 0.166667   1.0    0.60  2  0  1  1 7  8");
  EXPECT_EQ(atom.substr(old.find("7  8"), 4), "7  8");
  EXPECT_EQ(moved, std::string_view::npos);
  const std::string wide = "CELL      4.912345678 4.912345678 5.404012345 90.000001 90.000001 120.000001";
  const std::string written = RecordWrittenOver(wide, "CELL      4.9120  4.9120  5.4040  90  90  120    hex", &moved);
  EXPECT_EQ(moved, wide.size() + 1);
  EXPECT_EQ(TrimRight(written), wide + " hex");
}

}  // namespace
}  // namespace torval
