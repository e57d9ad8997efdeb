#include "records/record_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "records/file_buffer.h"
#include "records/record_lines.h"
#include "record_test_support.h"

namespace torval {
namespace {

using test::ScratchDir;
using test::WriteFileBytes;

// Loads `bytes` as a record file; returns LoadRecordFile's result.
int LoadText(const ScratchDir& dir, std::string_view bytes) {
  const auto path = dir / "project.rec";
  EXPECT_TRUE(WriteFileBytes(path, bytes));
  return LoadRecordFile(path.string());
}

std::string Find(std::string_view keyword) {
  RecordLine text;
  text.Assign("<unchanged>");
  FindRecord(keyword, text);
  return std::string(text.View());
}

// An 80-column returned text from its label columns 1-10 and the rest from column 11.
std::string Returned(std::string_view first, std::string_view from11 = {}) {
  std::string text(first);
  if (!from11.empty()) {
    text.resize(10, ' ');
    text += from11;
  }
  text.resize(80, ' ');
  return text;
}

std::string Lines(int n, std::string_view keyword) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += std::string(keyword) + "      " + std::to_string(i + 1) + "\r\n";
  return bytes;
}

TEST(RecordTable, FoundRecordsYieldTheirData) {
  struct Case {
    const char* name;
    std::string line;
    const char* keyword;
    std::string text;
  };
  const Case cases[] = {
      {"numbers joined", "CELL      5.43 5.43 5.43 90 90 90", "CELL", Returned("5.43,5.43,5.43,90,90,90")},
      {"lower-case keyword in file", "cell      5.43", "CELL", Returned("5.43")},
      {"lower-case keyword searched", "CELL      5.43", "cell", Returned("5.43")},
      {"labelled keyword in lower case", "beta      O1        0.1 0.2", "BETA", Returned("O1", "0.1,0.2")},
      {"atom record in mixed case", "Xyz       O1     1  0.1 0.2", "xyz ", Returned("O1", "1,0.1,0.2")},
      {"codeword record in lower case", "cxyz      81  0  0", "CXYZ", Returned("81,0,0")},
      {"codeword record with its label from column 6", "cXyz O1   81 0", "CXYZ", Returned("81,0")},
      {"codeword label holding a comma", "CXYZ O,0  91 101 111 0 0", "CXYZ", Returned("91,101,111,0,0")},
      {"codeword label holding a comma and a letter", "CXYZ Si,x 81 0 0 0 0", "CXYZ", Returned("81,0,0,0,0")},
      {"codeword label holding a tab", "CBET O\t1  11 12", "CBET", Returned("11,12")},
      {"codeword data after a tab in column 10", "CXYZ Si1 \t81 0", "CXYZ", Returned("81,0")},
      {"codeword without a label: comma in column 5", "CXYZ,81,0", "CXYZ", Returned("81,0")},
      {"codeword without a label: tab in column 5", "CBET\t11 12", "CBET", Returned("11,12")},
      {"title of digits joined", "TITL      1 2 3", "TITL", Returned("1,2,3")},
      {"title as typed", "TITL      Quartz 300K", "TITL", Returned("Quartz 300K")},
      {"file name as typed", "PWDT      data\\x.xy", "PWDT", Returned("data\\x.xy")},
      {"tabs", "SCAL\t1.0\t0.0", "SCAL", Returned("1.0,0.0")},
      {"comma after keyword", "CELL,5.43,5.43", "CELL", Returned("5.43,5.43")},
      {"other characters in 5-10: no record", "CELL  xx  5.43", "CELL", Returned("<unchanged>")},
      {"labelled, a comma ends the label", "BETA,O1,0.1 0.2", "BETA", Returned("O1", "0.1,0.2")},
      {"atom with type number", "XYZ       O1     1  0.1234  0.25  0.5  1.0  0.5", "XYZ ",
       Returned("O1", "1,0.1234,0.25,0.5,1.0,0.5")},
      {"digit early in label", "XYZ       Si12  0.1 0.2", "XYZ", Returned("Si12", "0.1,0.2")},
      {"label ended by tab", "BISO      Ca\t0.5  1", "BISO", Returned("Ca", "0.5,1")},
      {"full-width label", "CRES      Si1-O2-O3 1.6 0.01", "CRES", Returned("Si1-O2-O3", "1.6,0.01")},
      {"digit ends a label only for XYZ", "ANOM      Fe   3    0.1 0.2", "ANOM", Returned("Fe   3", "0.1,0.2")},
      {"type digit from column 15", "XYZ       Fe   3    0.1 0.2", "XYZ ", Returned("Fe", "3,0.1,0.2")},
      {"negative type keeps its sign", "XYZ       END   -1  0.0 0.0", "XYZ ", Returned("END", "-1,0.0,0.0")},
      {"LRES never joined", "LRES      1 2 3", "LRES", Returned("1 2 3")},
      {"columns past 80 ignored", "CELL      1" + std::string(69, ' ') + "2", "CELL", Returned("1")},
      {"a long record cut between UTF-8 characters", "TITL      " + std::string(69, 'a') + "\xE2\x82\xAC" "abc",
       "TITL", Returned(std::string(69, 'a'))},
      {"a long record cut after a whole character", "TITL      " + std::string(67, 'a') + "\xE2\x82\xAC" "abc",
       "TITL", Returned(std::string(67, 'a') + "\xE2\x82\xAC")},
      // A character whose bytes column 80 would split is left out whole, four bytes or three.
      {"a four-byte character left out", "TITL      " + std::string(67, 'a') + "\xF0\x9F\x98\x80" "abc", "TITL",
       Returned(std::string(67, 'a'))},
      {"a three-byte character left out", "TITL      " + std::string(68, 'a') + "\xE2\x82\xAC" "abc", "TITL",
       Returned(std::string(68, 'a'))},
      {"Latin-1 text cut at 80 bytes", "TITL      " + std::string(69, 'a') + "\xB0\xB0x", "TITL",
       Returned(std::string(69, 'a') + "\xB0")},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ASSERT_EQ(LoadText(dir, c.line + "\r\n"), 1) << c.name;
    EXPECT_EQ(Find(c.keyword), c.text) << c.name;
  }
}

// One test tells a record from every other line, for the loader and the write checks alike: a
// project keyword in columns 1-4, then columns 5-10 blank up to a comma or a control character;
// CXYZ and CBET carry their label in columns 6-9.
TEST(RecordTable, OnlyALineLaidOutAsARecordIsOne) {
  const struct {
    std::string_view line;
    bool record;
  } cases[] = {
      {"CELL      4.913 4.913 5.405", true},
      {"cell      4.913", true},
      {"CELL,4.913,4.913", true},
      {"scal\t0.0045", true},
      {"CELL    \t4.913", true},
      {"XYZ       Si  1 0.47", true},
      {"TITL", true},
      {"CXYZ Si      101", true},
      {"cbet O1,  11", true},
      {"CXYZ Si  x 101", false},
      {"CXYZ O,0  91 101", true},
      {"CXYZ Si,x 81", true},
      {"CXYZ,81,0", true},
      {"CXYZ Si1 \t81", true},
      {"CXYZxSi1  81", false},
      {"TITLE     quartz from the lab", false},
      {"CELLS     4.913 4.913 5.405", false},
      {"Cell from indexing run 3, see lab book", false},
      {"Scale factor checked by hand against run 12", false},
      {"Cell volume matches the literature", false},
      {"Bkgr is flat above 60 degrees", false},
      {"Beta version of the sample holder", false},
      {"Wavelength checked with the Si standard", false},
      {"CELL 4.913 4.913 5.405", false},
      {"CELL  xx  5.43", false},
      {"NOTE      measured on the lab machine", false},
      {"N.B., keep this", false},
      {"! sample: quartz sand", false},
      {"   indented", false},
      {"", false},
      {"END", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsProjectRecordLine(c.line), c.record) << "'" << c.line << "'";
}

// Lines that are not records are never found, whatever they begin with; a byte-order mark before
// the first line is passed over, so the record on that line is read.
TEST(RecordTable, ProseIsNeverFoundAndAByteOrderMarkHidesNothing) {
  ScratchDir dir;
  ASSERT_EQ(LoadText(dir, "\xEF\xBB\xBF" "ELAM      1.5406\r\nCell from indexing run 3\r\nCELL 4.913 4.913 5.405\r\n"
                          "TITL      quartz\r\n"),
            4);
  EXPECT_EQ(Find("ELAM"), Returned("1.5406"));
  EXPECT_EQ(Find("CELL"), Returned("<unchanged>"));
  EXPECT_EQ(Find("TITL"), Returned("quartz"));
  EXPECT_EQ(UnreadRecordNote("CELL"),
            "line 2 \"Cell from indexing run 3\" is not read as a record: its data begin before column 11");
  EXPECT_EQ(UnreadRecordNote("SCAL"), "");
  // The record found, handed back for a message about it.
  ASSERT_EQ(LoadText(dir, "\xEF\xBB\xBF" "ELAM      1.5406\n\nCell from indexing run 3\nTITL      quartz\n"), 4);
  RecordLine text;
  FoundRecord found;
  ASSERT_EQ(FindRecord("TITL", text, found), 1);
  EXPECT_EQ(found.Text(), "line 4, TITL: \"TITL      quartz\"");
  EXPECT_EQ(FindRecord("TITL", text, found), 0);
  EXPECT_EQ(found.line_number, 4);  // as it was
  EXPECT_EQ(FoundRecord{}.Text(), "");
}

// The one reader of a record file's lines: CR LF and LF CR are one line end each, any other CR
// or LF ends one line, empty lines are lines, a byte-order mark is passed over and remembered;
// each line comes with its number and kind.
TEST(RecordTable, TheReaderNumbersEveryLineAndTellsItsKind) {
  using Kind = RecordLineKind;
  struct Line {
    int number;
    std::string text;
    Kind kind;
    bool operator==(const Line&) const = default;
  };
  const struct Case {
    const char* name;
    std::string bytes;
    bool mark;
    std::vector<Line> lines;
  } cases[] = {
      {"CR LF", "TITL      q\r\n\r\nEND\r\n", false,
       {{1, "TITL      q", Kind::kRecord}, {2, "", Kind::kProse}, {3, "END", Kind::kEnd}}},
      {"LF", "TITL      q\n\n! phase 1\n\nCELL      4.9\n", false,
       {{1, "TITL      q", Kind::kRecord},
        {2, "", Kind::kProse},
        {3, "! phase 1", Kind::kProse},
        {4, "", Kind::kProse},
        {5, "CELL      4.9", Kind::kRecord}}},
      {"CR", "TITL      q\r\rend\r", false,
       {{1, "TITL      q", Kind::kRecord}, {2, "", Kind::kProse}, {3, "end", Kind::kEnd}}},
      {"LF CR", "TITL      q\n\r\n\rEndmember SiO2\n\r", false,
       {{1, "TITL      q", Kind::kRecord}, {2, "", Kind::kProse}, {3, "Endmember SiO2", Kind::kProse}}},
      {"a mark, no last line end", "\xEF\xBB\xBF" "CELL      4.9\nEND,", true,
       {{1, "CELL      4.9", Kind::kRecord}, {2, "END,", Kind::kEnd}}},
      {"a mark alone", "\xEF\xBB\xBF", true, {}},
      {"an empty first line", "\r\nSCAL      1", false, {{1, "", Kind::kProse}, {2, "SCAL      1", Kind::kRecord}}},
  };
  for (const Case& c : cases) {
    RecordFileLines reader(c.bytes);
    EXPECT_EQ(reader.HasByteOrderMark(), c.mark) << c.name;
    std::vector<Line> got;
    for (RecordFileLine line; reader.Next(line);) {
      got.push_back({line.number, std::string(line.text), line.kind});
      EXPECT_EQ(c.bytes.substr(line.start, line.text.size()), line.text) << c.name;
    }
    EXPECT_EQ(got, c.lines) << c.name;
  }
}

// Empty lines are kept by the loader, so the line numbers of its messages are the file's.
TEST(RecordTable, EmptyLinesKeepTheLineNumbers) {
  ScratchDir dir;
  ASSERT_EQ(LoadText(dir, "TITL      q\n\n! phase 1\n\nCELL 4.9 4.9\n\rSCAL      1\r\r\rEND\r"), 9);
  EXPECT_EQ(UnreadRecordNote("CELL"),
            "line 5 \"CELL 4.9 4.9\" is not read as a record: its data begin before column 11");
  RecordLine text;
  FoundRecord found;
  ASSERT_EQ(FindRecord("SCAL", text, found), 1);
  EXPECT_EQ(found.line_number, 6);
  EXPECT_EQ(std::string(g_record_table.rows[9].Trimmed()), "END");
}

// The one walk over the loaded table: every row before the end line with its number, kind and
// keyword (a consumed row is prose), until the end line or until the visit stops it.
TEST(RecordTable, TheWalkOverTheTableEndsAtTheEndLine) {
  ScratchDir dir;
  ASSERT_EQ(LoadText(dir, "Notes\n\nscal      1\nCELL      4.9\nend\nTITL      q\n"), 6);
  ASSERT_EQ(Find("CELL"), Returned("4.9"));
  struct Seen {
    int number;
    RecordLineKind kind;
    std::string keyword;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  ForEachLoadedLine([&](const NumberedLine& line) {
    seen.push_back({line.number, line.kind, std::string(line.keyword.data(), line.keyword.size())});
    return true;
  });
  using Kind = RecordLineKind;
  EXPECT_EQ(seen, (std::vector<Seen>{{1, Kind::kProse, "    "},
                                     {2, Kind::kProse, "    "},
                                     {3, Kind::kRecord, "SCAL"},
                                     {4, Kind::kProse, "    "}}));
  int visited = 0;
  ForEachLoadedLine([&](const NumberedLine& line) {
    ++visited;
    return line.number < 2;
  });
  EXPECT_EQ(visited, 2);
  // Only the rows given are looked at.
  EXPECT_FALSE(TableHoldsProjectRecords(2));
  EXPECT_TRUE(TableHoldsProjectRecords(3));
}

// A line that holds a project keyword in columns 1-4 followed by a blank (a three-letter one in
// columns 1-3 followed by a blank, a comma or a tab) but is not taken as a record is named with
// its number, and so is a record or such a line behind a byte-order mark or a no-break space,
// and a codeword record whose label holds figures only; records, prose and lines whose keyword
// runs on are not.
TEST(RecordTable, LinesLaidOutAlmostAsRecordsAreNamed) {
  constexpr std::string_view kEarly = "is not read as a record: its data begin before column 11";
  constexpr std::string_view kMark = "is not read as a record: a byte-order mark stands before its keyword";
  constexpr std::string_view kNoBreak = "is not read as a record: a no-break space stands before its keyword";
  const struct {
    std::string_view line;
    std::string_view keyword;  // empty: not named
    std::string_view why = kEarly;
  } cases[] = {
      {"CBKG 51 61 71 0 0", "CBKG"},
      {"CZET 41 0", "CZET"},
      {"CXYZ 91 101 111 0 0", "CXYZ"},
      {"CSCA 11", "CSCA"},
      {"HWTH 0.03 -0.01 0.012", "HWTH"},
      {"CCEL 21 0 31", "CCEL"},
      {"CHWT 0 0 121", "CHWT"},
      {"CPKS 131", "CPKS"},
      {"cbkg 51 61 71", "CBKG"},
      {"Cell from indexing run 3, see lab book", "CELL"},
      {"XYZ,Si,14,0.4650,0.0,0.166667", "XYZ "},
      {"XYZ\tSi 14 0.4650", "XYZ "},
      {"xyz Si    14  0.4650", "XYZ "},
      {"XYZ  Si   14  0.4650", "XYZ "},
      {"CBKG      51  61  71  0  0", ""},
      {"CBKG,51,61,71", ""},
      {"CBKG\t51 61 71", ""},
      {"CBKG", ""},
      {"XYZ       Si    14  0.4650", ""},
      // Codewords typed from column 6: read with the label "81 0", and named; a label with a
      // letter, or none, is the record's own.
      {"CXYZ 81 0 0 0 0", "CXYZ", "is read with the atom label \"81 0\" in columns 6-9: its codewords begin in column 11"},
      {"cbet -1.5 0 0 0 0 0", "CBET",
       "is read with the atom label \"-1.5\" in columns 6-9: its codewords begin in column 11"},
      {"CXYZ  +.1      0  0", "CXYZ", "is read with the atom label \"+.1\" in columns 6-9: its codewords begin in column 11"},
      {"CXYZ Si1  81 0 0 0 0", ""},
      {"CBET O2   0  0  0  0  0  0", ""},
      {"CXYZ Si1 81 0 0 0 0", "CXYZ"},  // column 10 holds a codeword: not a record
      {"CXYZ      81  0  0  0  0", ""},
      {"CXYZ 1e5  81 0", ""},
      {"CXYZ 81", "CXYZ", "is read with the atom label \"81\" in columns 6-9: its codewords begin in column 11"},
      {"CXYZ", ""},
      // A keyword behind a byte-order mark (two files joined) or a no-break space is prose.
      {"\xEF\xBB\xBF" "CBKG      51 61 71 0 0", "CBKG", kMark},
      {"\xEF\xBB\xBF" "CBKG 51 61 71 0 0", "CBKG", kMark},
      {"\xEF\xBB\xBF" "xyz       Si    14  0.4650", "XYZ ", kMark},
      {"\xC2\xA0" "CBKG      51 61 71 0 0", "CBKG", kNoBreak},
      {"\xA0" "SCAL      0.0045", "SCAL", kNoBreak},
      {"\xC2\xA0\xEF\xBB\xBF" "CELL      4.9", "CELL", kNoBreak},
      {"\xEF\xBB\xBF" "Scale factor checked by hand", ""},
      {"\xEF\xBB\xBF", ""},
      {"\xC2\xA0\xC2\xA0 CBKG 51 61 71", ""},
      {"\xC2\xB1" "CBKG      51 61 71 0 0", ""},
      {"\xEF\xBB\xBF" "END", ""},
      {"CELLS     4.913", ""},
      {"TITLE     quartz from the lab", ""},
      {"Scale factor checked by hand", ""},
      {"XYZW 1 2", ""},
      {"NOTE 1 2", ""},
      {"! CBKG 51 61 71", ""},
      {" CBKG 51 61 71", ""},
      {"CBK", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const std::array<char, 4> keyword = NearRecordKeywordOf(c.line);
    const std::string note = NearRecordNote(12, c.line);
    if (c.keyword.empty()) {
      EXPECT_EQ(std::string_view(keyword.data(), 4), "    ");
      EXPECT_EQ(note, "");
    } else {
      EXPECT_EQ(std::string_view(keyword.data(), 4), c.keyword);
      EXPECT_EQ(note, "line 12 \"" + std::string(c.line) + "\" " + std::string(c.why));
    }
  }
  // The note of a missing record names such a line of its keyword, also a three-letter one.
  ScratchDir dir;
  ASSERT_EQ(LoadText(dir, "TITL      quartz\r\nXYZ,Si,14,0.4650\r\nCELLS     4.913\r\n"), 3);
  EXPECT_EQ(UnreadRecordNote("XYZ "),
            "line 2 \"XYZ,Si,14,0.4650\" is not read as a record: its data begin before column 11");
  EXPECT_EQ(UnreadRecordNote("CELL"), "");
  // A codeword record read with a label of figures is no missing record's line.
  ASSERT_EQ(LoadText(dir, "CXYZ 81 0 0 0 0\r\n"), 1);
  EXPECT_EQ(UnreadRecordNote("CXYZ"), "");
}

TEST(RecordTable, RepeatedRecordsComeInFileOrderAndAreConsumed) {
  ScratchDir dir;
  ASSERT_EQ(LoadText(dir, "TITL      t\r\nXYZ       A    1\r\nCELL      4\r\nxyz       B    2\r\nXYZ       C    3\r\n"), 5);
  EXPECT_EQ(Find("XYZ "), Returned("A", "1"));
  EXPECT_EQ(Find("XYZ "), Returned("B", "2"));
  EXPECT_EQ(Find("XYZ "), Returned("C", "3"));
  EXPECT_EQ(Find("XYZ "), Returned("<unchanged>"));
  EXPECT_EQ(Find("XXXX"), Returned("<unchanged>"));
  EXPECT_EQ(std::string(g_record_table.rows[2].View()), Returned("XXXX"));
  EXPECT_EQ(Find("CELL"), Returned("4"));
  // Loading again brings every record back.
  ASSERT_EQ(LoadRecordFile((dir / "project.rec").string()), 5);
  EXPECT_EQ(Find("XYZ "), Returned("A", "1"));
}

TEST(RecordTable, EndLineHidesTheRest) {
  ScratchDir dir;
  ASSERT_EQ(LoadText(dir, "CELL      1\nEnd of the refined values; codewords follow\nSCAL      0\nend\nSCAL      2\n"
                          "CELL      3\n"),
            6);
  EXPECT_EQ(Find("SCAL"), Returned("0"));  // past a prose line that begins with "End"
  EXPECT_EQ(Find("CELL"), Returned("1"));
  EXPECT_EQ(Find("CELL"), Returned("<unchanged>"));
  EXPECT_EQ(Find("SCAL"), Returned("<unchanged>"));
  EXPECT_EQ(std::string(g_record_table.rows[7].View()), Returned("END"));
}

// The end line passes the layout test of every record: END in any case in columns 1-3, then
// columns 4-10 blank up to the first comma or control character, or the line ends there.
TEST(RecordTable, EndLineInAnyCase) {
  const struct {
    const char* line;
    bool end;
  } cases[] = {
      {"END", true},
      {"end", true},
      {"EnD", true},
      {"END   ", true},
      {"END,", true},
      {"END\t", true},
      {"end       of the file", true},
      {"END     ,x", true},
      {"ENDX", false},
      {"ENDS", false},
      {"END of records", false},
      {"Endmember composition from the microprobe: SiO2", false},
      {"End of the refined values; codewords follow", false},
      {"endx      1", false},
      {"END      x", false},
      {"EN", false},
      {"", false},
      {" END", false},
      {"EN D", false},
      {"XEND", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsEndLine(c.line), c.end) << "'" << c.line << "'";
    EXPECT_EQ(KindOfLine(c.line) == RecordLineKind::kEnd, c.end) << "'" << c.line << "'";
  }
}

TEST(RecordTable, ThreeLetterKeywordWithTabInColumnFourMatchesNothing) {
  ScratchDir dir;
  ASSERT_EQ(LoadText(dir, "XYZ\tO1 0.1\r\n"), 1);
  EXPECT_EQ(Find("XYZ "), Returned("<unchanged>"));
}

TEST(RecordTable, EmptyTableFindsNothing) {
  ResetRecordTable();
  EXPECT_EQ(Find("CELL"), Returned("<unchanged>"));
  // A table whose rows hold no end line at all is still searched only to row 2000.
  for (RecordLine& row : g_record_table.rows) row.Assign("SCAL");
  EXPECT_EQ(Find("CELL"), Returned("<unchanged>"));
  ResetRecordTable();
}

TEST(RecordTable, LoadFailures) {
  ScratchDir dir;
  ConsoleCapture console;
  EXPECT_EQ(LoadRecordFile((dir / "missing.rec").string()), kRecordFileUnreadable);
  EXPECT_EQ(LoadText(dir, ""), kRecordFileUnreadable);
  EXPECT_EQ(console.Text(), "");  // the callers write their own messages
}

TEST(RecordTable, CapacityOf1999Lines) {
  ScratchDir dir;
  ASSERT_EQ(LoadText(dir, Lines(1999, "SCAL")), 1999);
  EXPECT_EQ(std::string(g_record_table.rows[2000].View()), Returned("END"));
  EXPECT_EQ(Find("SCAL"), Returned("1"));

  // One line more is refused, with a message, and the table stays as it was.
  ConsoleCapture console;
  const auto path = dir / "long.rec";
  ASSERT_TRUE(WriteFileBytes(path, Lines(2000, "CELL")));
  EXPECT_EQ(LoadRecordFile(path.string()), kRecordFileTooLong);
  EXPECT_EQ(console.Lines(), std::vector<std::string>{" error loading " + path.string() + ": more than 1999 lines"});
  EXPECT_EQ(Find("CELL"), Returned("<unchanged>"));
  EXPECT_EQ(Find("SCAL"), Returned("2"));
}

TEST(RecordTable, LoadingLetsPendingMessagesThrough) {
  ScratchDir dir;
  const auto path = dir / "p.rec";
  ASSERT_TRUE(WriteFileBytes(path, Lines(1000, "SCAL")));
  ConsoleCapture console;
  std::this_thread::sleep_for(std::chrono::milliseconds(25));  // past the pump's throttle
  ASSERT_EQ(LoadRecordFile(path.string()), 1000);
  EXPECT_GE(console.Pumps(), 1);
}

TEST(RecordTable, FileLargerThanTheBufferIsRefused) {
  ScratchDir dir;
  ASSERT_EQ(LoadText(dir, "SCAL      1\r\n"), 1);
  // 1500 lines of 500 bytes: few enough lines, too many bytes.
  std::string bytes;
  for (int i = 0; i < 1500; ++i) bytes += "CELL      1" + std::string(487, ' ') + "\r\n";
  ConsoleCapture console;
  const auto path = dir / "large.rec";
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  EXPECT_EQ(LoadRecordFile(path.string()), kRecordFileTooLarge);
  EXPECT_EQ(console.Lines(), std::vector<std::string>{" error loading " + path.string() + ": file larger than 599999 bytes"});
  EXPECT_EQ(Find("CELL"), Returned("<unchanged>"));
  EXPECT_EQ(Find("SCAL"), Returned("1"));
}

TEST(RecordTable, LoadsEveryLineKind) {
  ScratchDir dir;
  // LF line ends, an empty line kept, a last line without line end.
  ASSERT_EQ(LoadText(dir, "TITL      a\n\nCELL      1"), 3);
  EXPECT_EQ(std::string(g_record_table.rows[2].View()), Returned(""));
  // CR LF with an empty line, a trailing CR stripped.
  ASSERT_EQ(LoadText(dir, "TITL      a\r\n\r\nCELL      1\r\n"), 3);
  EXPECT_EQ(std::string(g_record_table.rows[2].View()), Returned(""));
  EXPECT_EQ(std::string(g_record_table.rows[3].View()), Returned("CELL      1"));
  EXPECT_EQ(std::string(g_record_table.rows[4].View()), Returned("END"));
}

TEST(RecordTable, LabelledKeywords) {
  for (std::string_view k : kLabelledKeywords) EXPECT_TRUE(IsLabelledKeyword(k)) << k;
  EXPECT_TRUE(IsLabelledKeyword("xyz"));
  EXPECT_FALSE(IsLabelledKeyword("LRES"));
  EXPECT_FALSE(IsLabelledKeyword("CELL"));
}

// A labelled record whose label field holds a number after the label's four characters, and an
// XYZ record whose label runs into its atom type, are named with what is read; each has a twin
// laid out as its reader takes it, which draws no note.
TEST(RecordTable, LabelledRecordsReadOtherwiseThanTheyStandAreNamed) {
  const struct {
    std::string_view line;
    std::string_view note;  // after `line 9 "<line>" `; empty for none
  } cases[] = {
      {"BISO      Si   0.7", "is read with its numbers from column 21: \"0.7\" in columns 15-20 is not read"},
      {"BISO      Si        0.7", ""},
      {"biso      Si   0.7", "is read with its numbers from column 21: \"0.7\" in columns 15-20 is not read"},
      {"SDXY      Si1 0.002     0.001", "is read with its numbers from column 21: \"0.002\" in columns 15-20 is not read"},
      {"SDXY      Si1       0.002     0.001", ""},
      // A comma ends the label field early: only the columns before it are passed over.
      {"BISO      Si  9,0.7", "is read with its numbers from column 17: \"9\" in column 15 is not read"},
      {"BISO      Si,0.7", ""},
      // Data that begin early move the label field and its columns.
      {"BETA,Si   0.01", "is read with its numbers from column 16: \"0.01\" in columns 10-15 is not read"},
      {"BETA,Si,0.01", ""},
      // Text after the label is no number.
      {"BISO      Si_1a     0.7", ""},
      // XYZ: the atom type begins at the first digit in columns 15-20.
      {"XYZ       Si 14  0.4650", "is read with the label \"Si 1\" and the atom type 4, which begins in column 15"},
      {"XYZ       Si1014 0.4650", "is read with the label \"Si10\" and the atom type 14, which begins in column 15"},
      {"XYZ       Si  14 0.4650", ""},
      {"XYZ       Si1 14 0.4650", ""},
      {"XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  0  0", ""},
      {"XYZ       Si   -1", ""},
      // A word where XYZ's type stands is no type: the type is read from column 21.
      {"XYZ       Si     nan 0.4650", "is read with its numbers from column 21: \"nan\" in columns 15-20 is not read"},
      {"XYZ       Si1_a     0.4650", ""},
      // A sign, digits or a point in the label field's last columns that run on into the numbers:
      // the label field takes them, and the numbers begin with the rest.
      {"ANOM      H        -3.739     0.0",
       "is not read as it stands: \"-3.739\" begins in the label field (columns 11-20); the label field takes "
       "\"-\", and the numbers begin in column 21 with \"3.739\""},
      {"ANOM      H         -3.739    0.0", ""},
      {"BISO      Si      0.75", "is not read as it stands: \"0.75\" begins in the label field (columns 11-20); the "
                                 "label field takes \"0.\", and the numbers begin in column 21 with \"75\""},
      {"BETA      O        +.01 0.02", "is not read as it stands: \"+.01\" begins in the label field (columns "
                                       "11-20); the label field takes \"+\", and the numbers begin in column 21 "
                                       "with \".01\""},
      {"AXTB      Xx       -1.5      2.0", "is not read as it stands: \"-1.5\" begins in the label field (columns "
                                           "11-20); the label field takes \"-\", and the numbers begin in column 21 "
                                           "with \"1.5\""},
      {"CRES      Si  1.000000 1.6", "is not read as it stands: \"1.000000\" begins in the label field (columns "
                                     "11-20); the label field takes \"1.0000\", and the numbers begin in column 21 "
                                     "with \"00\""},
      {"XYZ       O        -8  0.42", "is not read as it stands: \"-8\" begins in the label field (columns 11-20); "
                                      "the label field takes \"-\", and the numbers begin in column 21 with \"8\""},
      {"XYZ       O       -8  0.42", ""},
      // A label cut short by a comma ends the field there.
      {"ANOM      H,-3.739     0.0", ""},
      {"BISO,Si       -0.7", "is not read as it stands: \"-0.7\" begins in the label field (columns 6-15); the "
                              "label field takes \"-\", and the numbers begin in column 16 with \"0.7\""},
      // Not labelled, or not a record.
      {"SCAL      Si   0.7", ""},
      {"BISO Si   0.7", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const std::string expected =
        c.note.empty() ? "" : "line 9 \"" + std::string(c.line) + "\" " + std::string(c.note);
    EXPECT_EQ(MisreadLabelNote(9, c.line), expected);
  }
}

// The values of columns 11-80 are read in any spacing, after a label too, from whatever column
// the type or the data begin; values that do not fit even one blank apart are named.
TEST(RecordTable, EveryValueOfColumns11To80IsReadInAnySpacing) {
  const auto wide = [](std::string line, const std::string& last) {
    line += std::string(80 - line.size() - last.size(), ' ') + last;
    return line;
  };
  const struct {
    std::string line;
    std::string text;  // what FindRecord gives, trailing blanks aside
  } cases[] = {
      {wide("XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.6125", "2    0    1    1"),
       "Si        14,0.4650,0.0,0.166667,1.0,0.6125,2,0,1,1"},
      {wide("XYZ       Si  14    0.4650   0.0      0.166667 1.0  0.6125", "192    2    2    2"),
       "Si        14,0.4650,0.0,0.166667,1.0,0.6125,192,2,2,2"},
      {wide("ZETT,0.02", "0.05"), "0.02,0.05"},
      {wide("BKGR      1", "5"), "1,5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(c.line.size(), 80u);
    RecordLine record;
    record.Assign(c.line);
    RecordLine text;
    RecordTextOf(record, text);
    EXPECT_EQ(text.Trimmed(), c.text);
    EXPECT_EQ(CutValuesNote(4, c.line), "");
  }
  const std::string crowded = "XYZ       Si  14 0.4650 0.0 0.166667 1.0 0.6125 2 0 1 1 0.123456789 0.123456789";
  EXPECT_EQ(CutValuesNote(4, crowded), "line 4 \"" + crowded +
                                           "\" is not read whole: its values, one apart, take 65 columns where the "
                                           "record holds 60; \"0.123456789\" at their end is not read");
}

// A record holding a control byte other than a tab is named, the byte shown by its code; the note
// says it is read as a blank only where the record's text is read so (numbers, a label's end).
TEST(RecordTable, RecordsWithControlBytesAreNamed) {
  using namespace std::string_literals;
  const struct {
    std::string line;
    std::string note;  // after `line 9 "`; empty for none
  } cases[] = {
      {"SCAL      0.0\0" "45"s, "SCAL      0.0<00>45\" holds a control byte (hex 00) in column 14, read as a blank"},
      {"CELL      1.0\x1b 2.0\x02", "CELL      1.0<1B> 2.0<02>\" holds control bytes (hex 1B, 02) in columns 14, 19, "
                                  "read as blanks"},
      {"BISO      O\x01        0.5", "BISO      O<01>        0.5\" holds a control byte (hex 01) in column 12, read as a "
                                    "blank"},
      // Text is read as it stands.
      {"TITL      a\x01" "b", "TITL      a<01>b\" holds a control byte (hex 01) in column 12"},
      // A DEL is named as the control bytes are; a reader does not blank it.
      {"TITL      a\x7F" "b", "TITL      a<7F>b\" holds a control byte (hex 7F) in column 12"},
      {"SCAL      0.0\x7F" "45", "SCAL      0.0<7F>45\" holds a control byte (hex 7F) in column 14"},
      // A C1 byte as well, unless it is part of a UTF-8 character.
      {"TITL      a\x9B" "2J", "TITL      a<9B>2J\" holds a control byte (hex 9B) in column 12"},
      {"TITL      \xC3\x85ngstr\xC3\xB6m \xE2\x82\xAC", ""},
      // A C1 control written as UTF-8 is one character, both bytes shown by their codes.
      {"TITL      a\xC2\x9B" "2J", "TITL      a<C2><9B>2J\" holds a control character (hex C2 9B) in column 12"},
      {"SCAL      0.0045 \xC2\x85\x01", "SCAL      0.0045 <C2><85><01>\" holds control characters (hex C2 85, 01) in "
                                       "columns 18, 20"},
      // A tab, or a line that is no record.
      {"SCAL\t0.0\t45", ""},
      {"! note\x07", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ShownLineText(c.line));
    EXPECT_EQ(ControlByteNote(9, c.line), c.note.empty() ? "" : "line 9 \"" + c.note);
  }
}

// A file holds a project's records when a project record stands before its end line, whatever
// other lines stand beside them; the same answer from the bytes and from the table.
TEST(RecordTable, HoldsProjectRecordsBesideOtherLines) {
  struct Case {
    std::string_view what;
    std::string_view bytes;
    bool holds;
  };
  const Case cases[] = {
      {"a new project's single line", "TITL      UNTITLED\r\n", true},
      {"LF line ends, blank lines, trailing blanks", "TITL      a   \n\n   \nCELL      4.913 4.913 5.405   \n", true},
      {"CR LF, no line end on the last line", "TITL      a\r\nSCAL      1.0", true},
      {"a comment, prose and a byte-order mark", "\xEF\xBB\xBFTITL      a\r\n! refined\r\nNotes: keep\r\nSCAL      1\r\n", true},
      {"an old lower-case keyword", "elam      1\r\n", true},
      {"data after a comma or a tab", "CELL,4.913,4.913\r\nscal\t0.0045\r\n", true},
      {"notes with one record line", "Lab notes\nCell, a = 4.913\nkeep me\n", true},
      {"records of unknown keywords only", "NOTE      measured on the lab machine\r\n", false},
      {"prose only", "Lab notes\r\nkeep me\r\n", false},
      {"blank lines only", "\r\n  \t \r\n", false},
      {"a project record after the end line only", "Notes\r\nEND\r\nTITL      a\r\n", false},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    EXPECT_EQ(HoldsProjectRecords(c.bytes), c.holds) << c.what;
    const int lines = LoadText(dir, c.bytes);
    ASSERT_GE(lines, 1) << c.what;
    EXPECT_EQ(TableHoldsProjectRecords(lines), c.holds) << c.what;
  }
  EXPECT_FALSE(HoldsProjectRecords(""));
}

// More lines before the end line than a project holds, or more bytes than the loader takes: not
// a project's records, however the file begins.
TEST(RecordTable, FileLongerThanAProjectHoldsNoProjectRecords) {
  std::string lines;
  for (int i = 0; i < kMaxRecordFileLines; ++i) lines += "TITL      a\r\n";
  EXPECT_TRUE(HoldsProjectRecords(lines));
  EXPECT_FALSE(HoldsProjectRecords(lines + "Notes\r\n"));
  EXPECT_EQ(ProjectRecordsFault(lines + "Notes\r\n"), "holds more than the 1999 lines of a project before its end line");
  EXPECT_TRUE(HoldsProjectRecords(lines + "END\r\nNotes\r\n"));  // what follows the end line is not counted

  std::string large = "TITL      a\r\n" + std::string(kMaxWholeFileBytes, ' ');
  EXPECT_EQ(ProjectRecordsFault(large), "is larger than the 599999 bytes of a record file");
}

// A write of records may replace a file that holds nothing but blanks, or a project's records
// whose other lines all stand in what is written; the reason names the first line lost.
TEST(RecordTable, RecordWriteKeepsEveryLineThatIsNotARecord) {
  struct Case {
    std::string_view what;
    std::string old_bytes;
    std::string written;
    std::string refusal;
  };
  const Case cases[] = {
      {"nothing there", "", "TITL      a\r\n", ""},
      {"blanks and tabs only", " \r\n\t\r\n", "TITL      a\r\n", ""},
      {"records change", "TITL      a\r\nCELL      4.9\r\n", "TITL      a\r\nCELL      4.913\r\n", ""},
      {"a comment kept, trailing blanks aside", "! run 2\r\nTITL      a\r\n", "! run 2" "      \r\nTITL      b\r\n", ""},
      {"prose kept, CR LF against LF", "TITL      a\r\nNotes: keep\r\n", "TITL      b\nNotes: keep\n", ""},
      {"a byte-order mark kept", "\xEF\xBB\xBFTITL      a\r\nSCAL      1\r\n", "\xEF\xBB\xBFTITL      a\r\nSCAL      2\r\n", ""},
      {"lines after the end line are not kept", "TITL      a\r\nEND\r\nLab notes\r\n", "TITL      a\r\n", ""},
      {"a comment lost", "TITL      a\r\n! refined on the lab machine\r\n", "TITL      a\r\n",
       "line 2 \"! refined on the lab machine\" is not a record and would be lost"},
      {"an end line only", "END\r\n", "TITL      a\r\n", ""},
      {"a byte-order mark lost", "\xEF\xBB\xBFTITL      a\r\nSCAL      1\r\n", "TITL      a\r\nSCAL      1\r\n",
       "the byte-order mark before line 1 would be lost"},
      {"prose that begins with a keyword lost", "TITL      a\r\nCell from indexing run 3\r\nCELL      4.9\r\n",
       "TITL      a\r\nCELL      4.913\r\n", "line 2 \"Cell from indexing run 3\" is not a record and would be lost"},
      {"a repeated line kept once only", "TITL      a\r\n#\r\n#\r\n", "TITL      a\r\n#\r\n",
       "line 3 \"#\" is not a record and would be lost"},
      {"a line cut at 80 columns", "TITL      a\r\n! " + std::string(90, 'x') + "\r\n",
       "TITL      a\r\n! " + std::string(78, 'x') + "\r\n", "line 2 \"! " + std::string(90, 'x') + "\" is not a record and would be lost"},
      // "N.B." is no project keyword: the line is no record, although a comma stands in column 5.
      {"punctuation in the keyword", "TITL      a\r\nN.B., keep this\r\n", "TITL      a\r\n",
       "line 2 \"N.B., keep this\" is not a record and would be lost"},
      {"the notes file of a user", "Lab notes\r\nCell, a = 4.913\r\nkeep me\r\n", "TITL      a\r\nCELL      4.913\r\n",
       "line 1 \"Lab notes\" is not a record and would be lost"},
      {"a table", "Cell,a,b,c\r\n4.913,4.913,5.405\r\n", "TITL      a\r\nCELL      4.913\r\n",
       "line 2 \"4.913,4.913,5.405\" is not a record and would be lost"},
      {"prose only", "keep me\r\n", "keep me\r\nTITL      a\r\n", "holds no project record"},
      // A byte-order mark is something to lose: a file of it and an empty line is no record file.
      {"a byte-order mark and an empty line", "\xEF\xBB\xBF\r\n", "\xEF\xBB\xBFTITL      a\r\n", "holds no project record"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordWriteRefusal(c.old_bytes, c.written), c.refusal) << c.what;
  }
}

// A file put whole over a record file (an update, a restore) must itself be records: its lines
// that are neither records, nor blank, nor comments stand in the file it replaces.
TEST(RecordTable, RecordsPutOverAFileCarryNoNewProse) {
  struct Case {
    std::string_view what;
    std::string_view source;
    std::string_view target;
    std::string_view refusal;
  };
  const Case cases[] = {
      {"records only", "TITL      a\r\nSCAL      2\r\n", "TITL      a\r\n", ""},
      {"a new comment, a blank line, a line beginning with a blank", "! mine\r\n# too\r\n\r\n  indented\r\nTITL      a\r\n", "TITL      a\r\n", ""},
      {"a byte-order mark before a record", "\xEF\xBB\xBFTITL      a\r\nSCAL      1\r\n", "TITL      a\r\n", ""},
      {"prose the target carries", "TITL      a\r\nNotes: second sample\r\n", "TITL      a\r\nNotes: second sample\r\n", ""},
      {"new prose", "TITL      a\r\nNotes: second sample\r\n", "TITL      a\r\n",
       "line 2 \"Notes: second sample\" is not a record and is not in p.rec"},
      {"notes", "Lab notes\r\nCell, a = 4.913\r\n", "TITL      a\r\n", "line 1 \"Lab notes\" is not a record and is not in p.rec"},
      {"no project record", "! only a comment\r\n", "TITL      a\r\n", "holds no project record"},
      {"a tab-led note only the source holds", "\tsecond sample, see lab book\r\nTITL      a\r\n", "TITL      a\r\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordSourceRefusal(c.source, c.target, "p.rec"), c.refusal) << c.what;
  }
}

}  // namespace
}  // namespace torval
