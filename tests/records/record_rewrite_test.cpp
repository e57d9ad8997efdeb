#include "records/record_rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "record_test_support.h"
#include "records/file_buffer.h"
#include "records/record_table.h"

namespace torval {
namespace {

using test::ReadFileBytes;
using test::Row80;
using test::ScratchDir;
using test::WriteFileBytes;

std::vector<RecordLine> Block(std::initializer_list<std::string_view> lines) {
  std::vector<RecordLine> block;
  for (std::string_view line : lines) {
    block.emplace_back();
    block.back().AssignCut(line);
  }
  return block;
}

// The rewritten form of a list of lines.
std::string Rows(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) bytes += Row80(line);
  return bytes;
}

// `record` filled to 80 columns; with a note it runs on after two blanks, with CR LF.
std::string Padded(std::string record) {
  if (record.size() < 80) record.resize(80, ' ');
  return record;
}
std::string Noted(const std::string& record, const std::string& note) { return Padded(record) + "  " + note + "\r\n"; }
// `record` filled to 75 columns, then `value` from column 76 on, running past column 80.
std::string ValueTo80(std::string record, const std::string& value) {
  record.resize(75, ' ');
  return record + value + "\r\n";
}

// UpdateRecords, AddRecords, ReplaceRecordBlock.
enum class Op { kUpdate, kAdd, kReplace };

struct Case {
  const char* name;
  std::string before;
  Op op;
  std::vector<RecordLine> block;
  int result;  // for kReplace 1 when it succeeds
  std::string after;
  std::vector<std::string> lines = {};  // the block of kReplace, whole lines
};

TEST(RecordRewrite, BlocksInPlaceAndAppended) {
  const std::string eight = Rows({"TITL      t", "PWDT      x.xy", "SCAL      1.0", "JOBT      0", "XYZ       O1   0.1",
                                  "XYZ       O2   0.2", "CELL      5.4", "BETA      O1   0.1"});
  const Case cases[] = {
      {"block in place of its first keyword", eight, Op::kUpdate, Block({"CELL      5.5", "SCAL      2.0"}), 2,
       Rows({"TITL      t", "PWDT      x.xy", "JOBT      0", "XYZ       O1   0.1", "XYZ       O2   0.2", "CELL      5.5",
             "SCAL      2.0", "BETA      O1   0.1"})},
      {"first keyword absent: others dropped", eight, Op::kUpdate, Block({"WAVE      1.54", "SCAL      2.0"}), 0,
       Rows({"TITL      t", "PWDT      x.xy", "JOBT      0", "XYZ       O1   0.1", "XYZ       O2   0.2", "CELL      5.4",
             "BETA      O1   0.1"})},
      {"appended", eight, Op::kAdd, Block({"WAVE      1.54", "SCAL      2.0"}), 9,
       Rows({"TITL      t", "PWDT      x.xy", "JOBT      0", "XYZ       O1   0.1", "XYZ       O2   0.2", "CELL      5.4",
             "BETA      O1   0.1", "WAVE      1.54", "SCAL      2.0"})},
      {"atoms replace all old atoms", eight, Op::kUpdate,
       Block({"XYZ       Si   0.5", "XYZ       O1   0.1", "XYZ       O2   0.3"}), 3,
       Rows({"TITL      t", "PWDT      x.xy", "SCAL      1.0", "JOBT      0", "XYZ       Si   0.5", "XYZ       O1   0.1",
             "XYZ       O2   0.3", "CELL      5.4", "BETA      O1   0.1"})},
      {"blank data deletes its keyword", eight, Op::kUpdate, Block({"PWDT", "SCAL      3.0"}), 1,
       Rows({"TITL      t", "SCAL      3.0", "JOBT      0", "XYZ       O1   0.1", "XYZ       O2   0.2", "CELL      5.4",
             "BETA      O1   0.1"})},
      {"blank data only: nothing written", eight, Op::kUpdate, Block({"PWDT", "PWBG"}), 0,
       Rows({"TITL      t", "SCAL      1.0", "JOBT      0", "XYZ       O1   0.1", "XYZ       O2   0.2", "CELL      5.4",
             "BETA      O1   0.1"})},
      {"blank data appended as lines", Rows({"TITL      t", "PWBG      b.dat"}), Op::kAdd, Block({"PWBG"}), 2,
       Rows({"TITL      t", "PWBG"})},
      {"lower-case old keyword replaced", Rows({"cell      1", "SCAL      1"}), Op::kUpdate, Block({"CELL      2"}), 1,
       Rows({"CELL      2", "SCAL      1"})},
      // A line among the records the block replaces stays after the record it followed.
      {"atom records in any case replaced in place", Rows({"TITL      t", "xyz       O1   0.1", "CELL      1", "Xyz       Si   0.2"}),
       Op::kUpdate, Block({"XYZ       O1   0.3", "XYZ       Si   0.4"}), 2,
       Rows({"TITL      t", "XYZ       O1   0.3", "CELL      1", "XYZ       Si   0.4"})},
      {"codeword records in any case replaced", Rows({"cxyz O1   81 0", "CELL      1", "CXyz Si   91 0"}), Op::kUpdate,
       Block({"CXYZ O1   0 0", "CXYZ Si   0 101"}), 2, Rows({"CXYZ O1   0 0", "CELL      1", "CXYZ Si   0 101"})},
      {"a comment after an atom's XYZ stays after it",
       Rows({"SCAL      1", "XYZ       Si   0.1"}) + "! Si from the neutron data\r\n" +
           Rows({"BETA      Si   0.0", "XYZ       O    0.2", "BETA      O    0.0"}),
       Op::kUpdate, Block({"SCAL      2", "XYZ       Si   0.3", "BETA      Si   0.0", "XYZ       O    0.4", "BETA      O    0.0"}),
       5,
       Rows({"SCAL      2", "XYZ       Si   0.3"}) + "! Si from the neutron data\r\n" +
           Rows({"BETA      Si   0.0", "XYZ       O    0.4", "BETA      O    0.0"})},
      {"a comment after CELL stays before the record that followed it",
       Rows({"CELL      5.4"}) + "! cell from lab book p.12\r\n" + Rows({"ZETT      0.02"}), Op::kUpdate,
       Block({"CELL      5.5", "ZETT      0.01"}), 2,
       Rows({"CELL      5.5"}) + "! cell from lab book p.12\r\n" + Rows({"ZETT      0.01"})},
      // A new record written right after the one a line followed goes before the line: a new
      // BETA stays with its atom's XYZ.
      {"a comment after an atom's XYZ follows the new BETA",
       Rows({"XYZ       Si   0.1"}) + "! Si\r\n" + Rows({"XYZ       O    0.2"}), Op::kUpdate,
       Block({"XYZ       Si   0.1", "BETA      Si   0.0", "XYZ       O    0.2", "BETA      O    0.0"}), 4,
       Rows({"XYZ       Si   0.1", "BETA      Si   0.0"}) + "! Si\r\n" + Rows({"XYZ       O    0.2", "BETA      O    0.0"})},
      // A new record of its own after the one a line followed goes after the line: the line
      // stays right after that record.
      {"a comment after CELL stays before a new ASYM",
       Rows({"SCAL      1", "CELL      5.4"}) + "! cell from lab book p.12\r\n" + Rows({"PKSH      0.6"}), Op::kUpdate,
       Block({"SCAL      1", "CELL      5.4", "PHMW      0", "ASYM      1 0 1", "PKSH      0.6"}), 5,
       Rows({"SCAL      1", "CELL      5.4"}) + "! cell from lab book p.12\r\n" +
           Rows({"PHMW      0", "ASYM      1 0 1", "PKSH      0.6"})},
      {"a comment after a record among those replaced stays right after it",
       Rows({"ZETT      0.02", "CZET      41"}) + "! zero refined\r\n" + Rows({"BKGR      120"}), Op::kUpdate,
       Block({"ZETT      0.02", "AXID      0", "BKGR      120"}), 3,
       Rows({"ZETT      0.02", "AXID      0", "CZET      41"}) + "! zero refined\r\n" + Rows({"BKGR      120"})},
      {"a comment after the last record replaced stays right after it",
       Rows({"PWDT      x.xy", "JOBT      0"}) + "! job\r\n" + Rows({"UTPT      10"}), Op::kUpdate,
       Block({"JOBT      0", "PWDT      x.xy", "ENVI      0"}), 3,
       Rows({"JOBT      0"}) + "! job\r\n" + Rows({"PWDT      x.xy", "ENVI      0", "UTPT      10"})},
      {"a comment after a CXYZ follows its new CBET, not the next new atom",
       Rows({"CXYZ Si   81 0"}) + "! Si\r\n" + Rows({"CXYZ O    91 0"}), Op::kUpdate,
       Block({"CXYZ Si   81 0", "CBET Si   0", "CXYZ N    0 0", "CXYZ O    91 0"}), 4,
       Rows({"CXYZ Si   81 0", "CBET Si   0"}) + "! Si\r\n" + Rows({"CXYZ N    0 0", "CXYZ O    91 0"})},
      // A comment right after a record the block replaces before its place goes with that record.
      {"a comment after an atom before the block's place follows the atom",
       Rows({"XYZ       Si   0.1"}) + "! Si\r\n" + Rows({"PHNA      1", "SCAL      1"}), Op::kUpdate,
       Block({"SCAL      2", "XYZ       Si   0.3"}), 2,
       Rows({"PHNA      1", "SCAL      2", "XYZ       Si   0.3"}) + "! Si\r\n"},
      {"a comment after a record that the appended block takes follows it",
       Rows({"CELL      1"}) + "! cell from lab book p.12\r\n" + Rows({"TITL      t"}), Op::kAdd,
       Block({"CELL      2", "ZETT      0.0"}), 4,
       Rows({"TITL      t", "CELL      2", "ZETT      0.0"}) + "! cell from lab book p.12\r\n"},
      // Records of another keyword among records that the block reorders keep their own order.
      {"records of another keyword keep their order",
       Rows({"XYZ       A    0.1", "ANOM      A", "XYZ       B    0.2", "ANOM      B", "XYZ       C    0.3"}), Op::kUpdate,
       Block({"XYZ       C    0.3", "XYZ       B    0.2", "XYZ       A    0.1"}), 3,
       Rows({"XYZ       C    0.3", "XYZ       B    0.2", "XYZ       A    0.1", "ANOM      A", "ANOM      B"})},
      {"mixed-case old records dropped when adding", Rows({"Cell      1", "TITL      t", "beta      O1 0.1"}), Op::kAdd,
       Block({"CELL      2", "BETA      O1 0.2"}), 3, Rows({"TITL      t", "CELL      2", "BETA      O1 0.2"})},
      {"lower-case block keyword matches nothing", Rows({"CELL      1"}), Op::kUpdate, Block({"cell      2"}), 0,
       Rows({"CELL      1"})},
      // A blank line is no record: a block whose first keyword is blank is never placed.
      {"blank first keyword not placed", Rows({"TITL      t", "", "CELL      1"}), Op::kUpdate,
       Block({"          note"}), 0, Rows({"TITL      t", "", "CELL      1"})},
      {"end line and what follows dropped", "CELL      1\r\nend\r\nSCAL      2\r\n", Op::kUpdate,
       Block({"CELL      3"}), 1, Rows({"CELL      3"})},
      {"end line dropped when adding", "CELL      1\nEND\nSCAL      2\n", Op::kAdd, Block({"SCAL      3"}), 2,
       Rows({"CELL      1", "SCAL      3"})},
      // Records are made 80 columns with CR LF; every other line is carried whole, with CR LF.
      {"line forms", "TITL      t\n\rCELL      1\r\n\r\nNOTE      " + std::string(90, 'z') + "\n",
       Op::kUpdate, {}, 0, Rows({"TITL      t", "CELL      1"}) + "\r\nNOTE      " + std::string(90, 'z') + "\r\n"},
      {"empty block kept by add", "TITL\nB\n", Op::kAdd, {}, 2, Rows({"TITL"}) + "B\r\n"},
      {"empty lines with LF and CR kept", "TITL      t\n\n! phase 1\n\nCELL      1\r\rSCAL      1\n", Op::kUpdate,
       Block({"CELL      2"}), 1,
       Row80("TITL      t") + "\r\n! phase 1\r\n\r\n" + Row80("CELL      2") + "\r\n" + Row80("SCAL      1")},
      {"a prose line that begins with End is carried", "TITL      t\nEnd of the refined values\nCXYZ Si   81 0\nEND\n",
       Op::kUpdate, Block({"TITL      u"}), 1,
       Rows({"TITL      u"}) + "End of the refined values\r\n" + Row80("CXYZ Si   81 0")},
      {"Endmember, ENDS and END of records are prose", "ENDS\nEndmember SiO2\nEND of records\nSCAL      1\n",
       Op::kAdd, Block({"SCAL      2"}), 4, "ENDS\r\nEndmember SiO2\r\nEND of records\r\n" + Row80("SCAL      2")},
      {"END, ends the records", "SCAL      1\nEND,\nCELL      1\n", Op::kAdd, Block({"SCAL      2"}), 1,
       Rows({"SCAL      2"})},
      {"a record longer than 80 columns kept whole", "TITL      " + std::string(69, 'a') + "\xE2\x82\xAC" "abc\n",
       Op::kUpdate, Block({"CELL      1"}), 0, "TITL      " + std::string(69, 'a') + "\xE2\x82\xAC" "abc\r\n"},
      {"prose longer than 80 columns", "TITL      t\n" + std::string(100, 'z') + "\n", Op::kUpdate,
       Block({"TITL      u"}), 1, Rows({"TITL      u"}) + std::string(100, 'z') + "\r\n"},
      {"prose that begins with a keyword of the block", "TITL      t\nCell: measured twice\n", Op::kAdd,
       Block({"CELL      5.4"}), 3, Rows({"TITL      t"}) + "Cell: measured twice\r\n" + Row80("CELL      5.4")},
      // A record written over an old one keeps its note past column 80, at its columns; one that
      // repeats the old record is the old line whole; each record of a keyword keeps its own.
      {"a note past column 80 follows the new values", Noted("ZETT      0.02  0.0", "! zero from the Si standard"),
       Op::kUpdate, Block({"ZETT      0.5"}), 1, Noted("ZETT      0.5", "! zero from the Si standard")},
      {"a repeated record stays whole", Noted("ZETT      0.02  0.0", "! zero from the Si standard"), Op::kUpdate,
       Block({"ZETT      0.02  0.0"}), 1, Noted("ZETT      0.02  0.0", "! zero from the Si standard")},
      {"each record keeps its own note", Noted("SCAL      1", "! first") + Noted("SCAL      2", "! second"),
       Op::kUpdate, Block({"SCAL      3", "SCAL      4"}), 2, Noted("SCAL      3", "! first") + Noted("SCAL      4", "! second")},
      {"a note beyond a value that stands past column 80", Padded("CELL      1") + "   2 ! typed on\r\n", Op::kAdd,
       Block({"CELL      5"}), 1, Padded("CELL      5") + "   2 ! typed on\r\n"},
      // Past column 80 everything is kept: a number there is no value of the record, a note may
      // begin right after a value that ends in column 80.
      {"a number written past column 80 is not a value of the record", ValueTo80("ZETT      0.02", "0.0005 ! 5e-4"),
       Op::kUpdate, Block({"ZETT      0.5"}), 1, Padded("ZETT      0.5") + "5 ! 5e-4\r\n"},
      {"a note right after a value that ends in column 80",
       ValueTo80("ZETT      0.02", "0.000!zero from the Si standard"), Op::kUpdate, Block({"ZETT      0.01"}), 1,
       Padded("ZETT      0.01") + "!zero from the Si standard\r\n"},
      // A labelled record that changed is written over the old record of its label.
      {"an edit block that keeps one of two labelled records leaves that record its own note",
       Noted("XYZ       Si    14  0.4650", "! silicon") + Noted("XYZ       O      8  0.4200", "! oxygen"), Op::kUpdate,
       Block({"XYZ       O      8  0.4300"}), 1, Noted("XYZ       O      8  0.4300", "! oxygen")},
      // A batch's block goes where the first of its old records stood; its own text past column 80
      // is written with its record.
      {"a block whose first keyword the file lacks takes the place of its records",
       Rows({"RELX      20"}) + Noted("ZETT      0.02  0.0", "! zero from the Si standard") + Rows({"CZET      41  0"}),
       Op::kReplace, {}, 1,
       Rows({"RELX      20", "DAMP      1.0"}) + Noted("ZETT      0.01  0.0", "! zero from the Si standard") +
           Rows({"CZET      41  0"}),
       {"DAMP      1.0", "ZETT      0.01  0.0"}},
      {"a block line's own text past column 80 is written with it",
       Noted("ZETT      0.02  0.0", "! zero from the Si standard") + Rows({"CZET      41  0"}), Op::kReplace, {}, 1,
       Noted("ZETT      0.01  0.0", "! zero from the block") + Rows({"CZET      41  0"}),
       {Padded("ZETT      0.01  0.0") + "  ! zero from the block"}},
      {"a block of keywords the file lacks is appended", Rows({"RELX      20"}), Op::kReplace, {}, 1,
       Rows({"RELX      20"}) + Noted("DAMP      1.0", "! damped"), {Padded("DAMP      1.0") + "  ! damped"}},
      {"a batch's block keeps a comment after the record it followed",
       Rows({"RELX      20", "ZETT      0.02  0.0"}) + "! zero from the Si standard\r\n" + Rows({"CZET      41  0"}),
       Op::kReplace, {}, 1,
       Rows({"RELX      20", "ZETT      0.01  0.0"}) + "! zero from the Si standard\r\n" + Rows({"CZET      0  0"}),
       {"ZETT      0.01  0.0", "CZET      0  0"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const auto path = dir / "project.par";
    ASSERT_TRUE(WriteFileBytes(path, c.before));
    const int count = static_cast<int>(c.block.size());
    const int result = c.op == Op::kUpdate ? UpdateRecords(path.string(), count, c.block)
                       : c.op == Op::kAdd  ? AddRecords(path.string(), count, c.block)
                                           : static_cast<int>(ReplaceRecordBlock(path.string(), c.lines));
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(ReadFileBytes(path), c.after) << c.name;
    EXPECT_EQ(test::DirectoryListing(dir.path()), "project.par\n") << c.name;
  }
}

TEST(RecordRewrite, UsualPatternAndTableAfterwards) {
  ScratchDir dir;
  const auto path = dir / "p.par";
  const std::string before = Rows({"TITL      t", "CELL      1", "SCAL      1"});
  ASSERT_TRUE(WriteFileBytes(path, before));
  const std::vector<RecordLine> block = Block({"WAVE      1.54", "SCAL      2"});
  PathText name;
  ASSERT_TRUE(name.Assign(path.string()));
  if (UpdateRecords(name, 2, block) <= 0) {
    EXPECT_EQ(AddRecords(name, 2, block), 4);
  }
  EXPECT_EQ(ReadFileBytes(path), Rows({"TITL      t", "CELL      1", "WAVE      1.54", "SCAL      2"}));

  // The table holds the file as it stood before the last rewrite, nothing consumed.
  RecordLine text;
  EXPECT_EQ(FindRecord("CELL", text), 1);
  EXPECT_EQ(FindRecord("WAVE", text), 0);
  EXPECT_EQ(FindRecord("SCAL", text), 0);  // dropped by the update that came first
}

TEST(RecordRewrite, UntouchedRecordsSurviveByteForByte) {
  ScratchDir dir;
  const auto path = dir / "p.par";
  std::string before;
  for (int i = 0; i < 300; ++i) {
    std::string line = "XYZ       A" + std::to_string(i) + "\t 0.1 0.2 \xe9";
    line.resize(80, ' ');
    before += line + "\r\n";
  }
  before += Row80("CELL      1 2 3");
  ASSERT_TRUE(WriteFileBytes(path, before));
  const std::vector<RecordLine> block = Block({"CELL      4 5 6"});
  EXPECT_EQ(UpdateRecords(path.string(), 1, block), 1);
  std::string after = before;
  after.replace(after.size() - 82, 82, Row80("CELL      4 5 6"));
  EXPECT_EQ(ReadFileBytes(path), after);
  EXPECT_EQ(UpdateRecords(path.string(), 1, block), 1);
  EXPECT_EQ(ReadFileBytes(path), after);
}

// The records that a reading left (RecordLinesNotRead) stay through a rewrite whose block
// carries their keyword: one after the block's place keeps it, one before it follows the block,
// and one with the text of a record that was read stays beside the new record, each once.
TEST(RecordRewrite, RecordsNotReadStayOnceEach) {
  ScratchDir dir;
  const auto path = dir / "p.par";
  ASSERT_TRUE(WriteFileBytes(path, Rows({"ZETT      0.1", "ZETT      0.3", "JOBT      1", "ZETT      0.1",
                                         "BKGR      1"})));
  ASSERT_GE(LoadRecordFile(path.string()), 1);
  RecordLine data;
  ASSERT_EQ(FindRecord("JOBT", data), 1);
  ASSERT_EQ(FindRecord("ZETT", data), 1);
  const std::vector<KeptRecordLine> not_read = RecordLinesNotRead();
  std::vector<std::pair<int, std::string>> listed;
  for (const KeptRecordLine& k : not_read) listed.emplace_back(k.number, std::string(TrimRight(k.line.View())));
  EXPECT_EQ(listed, (std::vector<std::pair<int, std::string>>{
                        {2, "ZETT      0.3"}, {4, "ZETT      0.1"}, {5, "BKGR      1"}}));
  const std::vector<RecordLine> block = Block({"JOBT      2", "ZETT      0.5"});
  const RecordBlockEdit edits[] = {{block}};
  ASSERT_TRUE(RewriteRecordBlocks(path.string(), edits, not_read));
  EXPECT_EQ(ReadFileBytes(path), Rows({"JOBT      2", "ZETT      0.5", "ZETT      0.3", "ZETT      0.1", "BKGR      1"}));

  // Among the records the blocks replace, a record not read stays in place where the blocks
  // allow: after the new record of its keyword, and a sixth BKGR before the codewords; CZET
  // stays after the ZETT it followed.
  ASSERT_TRUE(WriteFileBytes(path, Rows({"ZETT      0.1", "ZETT      0.3", "CZET      0", "BKGR      1", "BKGR      6",
                                         "CBKG      0"})));
  ASSERT_GE(LoadRecordFile(path.string()), 1);
  ASSERT_EQ(FindRecord("ZETT", data), 1);
  ASSERT_EQ(FindRecord("CZET", data), 1);
  ASSERT_EQ(FindRecord("BKGR", data), 1);
  ASSERT_EQ(FindRecord("CBKG", data), 1);
  const std::vector<RecordLine> values = Block({"ZETT      0.5", "BKGR      9"});
  const std::vector<RecordLine> codewords = Block({"CZET      1", "CBKG      1"});
  const RecordBlockEdit two[] = {{values}, {codewords}};
  ASSERT_TRUE(RewriteRecordBlocks(path.string(), two, RecordLinesNotRead()));
  EXPECT_EQ(ReadFileBytes(path), Rows({"ZETT      0.5", "ZETT      0.3", "CZET      1", "BKGR      9", "BKGR      6",
                                       "CBKG      1"}));

  // A block whose first keyword has kept records only takes the place of the first of them,
  // which stays before the later ones: they are read in their old order.
  ASSERT_TRUE(WriteFileBytes(path, Rows({"ZETT      0.1", "CZET      0", "ZETT      0.3", "BKGR      1"})));
  ASSERT_GE(LoadRecordFile(path.string()), 1);
  ASSERT_EQ(FindRecord("CZET", data), 1);
  ASSERT_EQ(FindRecord("BKGR", data), 1);
  const std::vector<RecordLine> zero = Block({"ZETT      0.5", "BKGR      9"});
  const RecordBlockEdit one[] = {{zero}};
  ASSERT_TRUE(RewriteRecordBlocks(path.string(), one, RecordLinesNotRead()));
  EXPECT_EQ(ReadFileBytes(path), Rows({"ZETT      0.5", "ZETT      0.1", "CZET      0", "ZETT      0.3", "BKGR      9"}));
}

// Several blocks in one rewrite give what the usual pattern gives block by block, before the
// end line, which is kept with what follows it.
TEST(RecordRewrite, SeveralBlocksAsTheUsualPatternBlockByBlock) {
  struct BlocksCase {
    const char* name;
    std::string records;
    std::string tail;  // the end line and what follows it
    std::vector<std::vector<RecordLine>> blocks;
    std::vector<int> add_counts;  // per block, -1 for all
  };
  const std::string notes = "END\r\nmy notes\r\n";
  const std::string file = Rows({"TITL      t", "PWDT      x.xy", "SCAL      1.0", "RELX      0 0", "CELL      5.4",
                                 "CELL      90", "WAVE      1.54"}) +
                           notes;
  const std::string records = file.substr(0, file.size() - notes.size());
  const BlocksCase cases[] = {
      {"values in place, codewords appended", records, notes,
       {Block({"SCAL      2.0", "WAVE      1.6"}), Block({"CSCA      11", "CWAV      21"})},
       {-1, -1}},
      {"second block replaces what the first wrote", records, notes,
       {Block({"CELL      5.5", "CELL      91"}), Block({"CELL      5.6"})},
       {-1, -1}},
      {"blank data only, then appended", records, notes, {Block({"PWDT", "TITL"}), Block({"SCAL      3"})}, {-1, -1}},
      {"drop markers not appended", records, notes, {Block({"XYZ       A  1", "CELL"}), Block({"RELX      1"})}, {1, -1}},
      {"empty block between", records, notes, {Block({"TITL      u"}), {}, Block({"NEWK      1"})}, {-1, -1, -1}},
      {"no end line", Rows({"TITL      t", "SCAL      1"}), "", {Block({"SCAL      2"}), Block({"CSCA      1"})}, {-1, -1}},
      {"notes of any form after the end line", Rows({"TITL      t"}), "end\nnote\ttab " + std::string(100, 'n'),
       {Block({"NEWK      1"})}, {-1}},
  };
  for (const BlocksCase& c : cases) {
    ScratchDir dir;
    const auto one = dir / "one.par";
    const auto seq = dir / "seq.par";
    ASSERT_TRUE(WriteFileBytes(one, c.records + c.tail));
    ASSERT_TRUE(WriteFileBytes(seq, c.records + c.tail));
    std::vector<RecordBlockEdit> edits;
    for (std::size_t b = 0; b < c.blocks.size(); ++b) {
      const std::vector<RecordLine>& block = c.blocks[b];
      edits.push_back({block, c.add_counts[b]});
      if (block.empty()) continue;
      const int n = static_cast<int>(block.size());
      if (UpdateRecords(seq.string(), n, block) <= 0) {
        AddRecords(seq.string(), c.add_counts[b] < 0 ? n : c.add_counts[b], block);
      }
    }
    EXPECT_TRUE(RewriteRecordBlocks(one.string(), edits)) << c.name;
    EXPECT_EQ(ReadFileBytes(one), ReadFileBytes(seq) + c.tail) << c.name;
  }

  // By hand for the first case: the records between SCAL and WAVE stay between them.
  ScratchDir dir;
  const auto path = dir / "p.par";
  ASSERT_TRUE(WriteFileBytes(path, file));
  const std::vector<RecordLine> values = Block({"SCAL      2.0", "WAVE      1.6"});
  const std::vector<RecordLine> codewords = Block({"CSCA      11", "CWAV      21"});
  const RecordBlockEdit edits[] = {{values}, {codewords}};
  EXPECT_TRUE(RewriteRecordBlocks(path.string(), edits));
  EXPECT_EQ(ReadFileBytes(path), Rows({"TITL      t", "PWDT      x.xy", "SCAL      2.0", "RELX      0 0", "CELL      5.4",
                                       "CELL      90", "WAVE      1.6", "CSCA      11", "CWAV      21"}) +
                                     notes);

  // Only the keyword alone counts as no value: a text beginning after column 20 is written.
  const std::vector<RecordLine> texts = Block({"TITL                         late title", "PWDT"});
  const RecordBlockEdit text_edit[] = {{texts}, {std::span(texts).first(1)}};
  EXPECT_TRUE(RewriteRecordBlocks(path.string(), std::span(text_edit, 1)));
  EXPECT_EQ(ReadFileBytes(path), Rows({"TITL                         late title", "SCAL      2.0", "RELX      0 0",
                                       "CELL      5.4", "CELL      90", "WAVE      1.6", "CSCA      11", "CWAV      21"}) +
                                     notes);

  // Blocks that change nothing leave the file untouched, in whatever form its lines have.
  const std::string loose = "TITL      t\nSCAL      2.0\nEND\nnotes";
  ASSERT_TRUE(WriteFileBytes(path, loose));
  const std::vector<RecordLine> same = Block({"SCAL      2.0"});
  const std::vector<RecordLine> absent = Block({"WAVE      1.6"});
  const RecordBlockEdit no_change[] = {{same}, {absent, 0}};
  EXPECT_TRUE(RewriteRecordBlocks(path.string(), no_change));
  EXPECT_EQ(ReadFileBytes(path), loose);

  // A file that is only its end line takes the blocks before it.
  ASSERT_TRUE(WriteFileBytes(path, "END\n"));
  EXPECT_TRUE(RewriteRecordBlocks(path.string(), std::span(text_edit + 1, 1)));
  EXPECT_EQ(ReadFileBytes(path), Rows({"TITL                         late title"}) + "END\n");
}

// A block written in place (the phases of a project): each record over its old record, each new
// one after the record before it, a BETA right after its XYZ, new records at the block's start
// before the first written over an old record; a block that repeats the old records in another
// interleaving changes nothing and leaves the file as it stood. Where in place would read a
// keyword's records otherwise than the block gives them (a block record out of its keyword's
// order, a kept record of the block's keyword before the block's last one, a new record with no
// old one to follow), the block goes in place of its first keyword's first record as a whole.
TEST(RecordRewrite, BlocksInPlaceAndTheirOrderChecks) {
  struct InPlaceCase {
    const char* name;
    std::string before;
    std::vector<RecordLine> block;
    std::vector<int> not_read;  // lines the reading left (kept)
    std::string after;
  };
  const std::string atoms = "XYZ       A1  1 0.1\nBETA      A1  0.01\nXYZ       B2  1 0.2\nBETA      B2  0.02\nEND\n";
  const InPlaceCase cases[] = {
      {"the old records in another interleaving", atoms,
       Block({"XYZ       A1  1 0.1", "XYZ       B2  1 0.2", "BETA      A1  0.01", "BETA      B2  0.02"}), {}, atoms},
      {"a new record at the block's start", Rows({"TITL      t", "CELL      5.4"}) + "! cell note\r\n" +
           Rows({"ASYM      1", "END"}),
       Block({"SCAL      1.0", "CELL      5.5", "ASYM      2"}), {},
       Rows({"TITL      t", "SCAL      1.0", "CELL      5.5"}) + "! cell note\r\n" + Rows({"ASYM      2", "END"})},
      {"a BETA after an existing XYZ", Rows({"XYZ       A1  1 0.1"}) + "! A1 note\r\n" + Rows({"XYZ       B2  1 0.2", "END"}),
       Block({"XYZ       A1  1 0.15", "BETA      A1  0.01", "XYZ       B2  1 0.25"}), {},
       Rows({"XYZ       A1  1 0.15", "BETA      A1  0.01"}) + "! A1 note\r\n" + Rows({"XYZ       B2  1 0.25", "END"})},
      {"a block record out of its keyword's order",
       Rows({"TITL      t", "XYZ       A1  1 0.1", "CELL      5.4", "XYZ       B2  1 0.2", "END"}),
       Block({"XYZ       B2  1 0.25", "XYZ       A1  1 0.15"}), {},
       Rows({"TITL      t", "XYZ       B2  1 0.25", "XYZ       A1  1 0.15", "CELL      5.4", "END"})},
      {"a kept record of the block's keyword before its last",
       Rows({"SCAL      1", "CELL      5.4", "SCAL      9", "SCAL      2", "END"}),
       Block({"SCAL      1.5", "SCAL      2.5"}), {3},
       Rows({"SCAL      1.5", "SCAL      2.5", "CELL      5.4", "SCAL      9", "END"})},
      {"no record written over an old one", Rows({"TITL      t", "CELL      5.4", "END"}),
       Block({"CELL      5.5", "ASYM      2"}), {2},
       Rows({"TITL      t", "CELL      5.5", "ASYM      2", "CELL      5.4", "END"})},
  };
  for (const InPlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const auto path = dir / "p.par";
    ASSERT_TRUE(WriteFileBytes(path, c.before));
    ASSERT_GE(LoadRecordFile(path.string()), 1);
    std::vector<KeptRecordLine> kept;
    for (int number : c.not_read) kept.push_back({number, g_record_table.rows[static_cast<std::size_t>(number)]});
    const RecordBlockEdit edits[] = {{c.block, -1, true}};
    ASSERT_TRUE(RewriteRecordBlocks(path.string(), edits, kept));
    EXPECT_EQ(ReadFileBytes(path), c.after);
  }
}

// A failure anywhere leaves every block unwritten.
TEST(RecordRewrite, SeveralBlocksAllOrNone) {
  ScratchDir dir;
  const auto path = dir / "p.par";
  std::string before;
  for (int i = 0; i < 1996; ++i) before += Row80("XYZ       A" + std::to_string(i));
  ASSERT_TRUE(WriteFileBytes(path, before));
  const std::vector<RecordLine> first = Block({"CELL      1", "SCAL      1"});
  const std::vector<RecordLine> second = Block({"WAVE      1", "TITL      t"});
  const RecordBlockEdit edits[] = {{first}, {second}};
  ConsoleCapture console;
  EXPECT_FALSE(RewriteRecordBlocks(path.string(), edits));  // 2000 lines
  {
    test::FileSizeLimit limit(1000);
    EXPECT_FALSE(RewriteRecordBlocks(path.string(), std::span(edits, 1)));
  }
  const auto missing = dir / "missing.par";
  EXPECT_FALSE(RewriteRecordBlocks(missing.string(), edits));
  const std::vector<std::string> want = {
      " error writing " + path.string() + ": more than 1999 lines; file not changed",
      " error writing " + path.string() + ": File too large; file not changed",
      " error opening " + missing.string() + " for updating",
  };
  EXPECT_EQ(console.Lines(), want);
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(test::DirectoryListing(dir.path()), "p.par\n");
}

TEST(RecordRewrite, PermissionsOfTheFileAreKept) {
  ScratchDir dir;
  const auto path = dir / "p.par";
  ASSERT_TRUE(WriteFileBytes(path, Rows({"CELL      1"})));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::vector<RecordLine> block = Block({"CELL      2"});
  ASSERT_EQ(UpdateRecords(path.string(), 1, block), 1);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(RecordRewrite, FilesThatCannotBeLoaded) {
  ScratchDir dir;
  const auto missing = dir / "missing.par";
  const auto empty = dir / "empty.par";
  ASSERT_TRUE(WriteFileBytes(empty, ""));
  const std::vector<RecordLine> block = Block({"CELL      1"});
  ConsoleCapture console;
  EXPECT_EQ(UpdateRecords(missing.string(), 1, block), 0);
  EXPECT_EQ(AddRecords(missing.string(), 1, block), 0);
  EXPECT_EQ(UpdateRecords(empty.string(), 1, block), 0);
  const std::vector<std::string> want = {
      " error opening " + missing.string() + " for updating",
      " error opening " + missing.string() + " for adding records",
      " error opening " + empty.string() + " for updating",
  };
  EXPECT_EQ(console.Lines(), want);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(ReadFileBytes(empty), "");
  EXPECT_EQ(test::DirectoryListing(dir.path()), "empty.par\n");
}

TEST(RecordRewrite, ResultBeyond1999LinesIsRefused) {
  ScratchDir dir;
  const auto path = dir / "p.par";
  std::string before;
  for (int i = 0; i < 1998; ++i) before += Row80("XYZ       A" + std::to_string(i));
  before += Row80("CELL      1");
  ASSERT_TRUE(WriteFileBytes(path, before));

  // Replacing stays within the limit; growing past it is refused, file unchanged.
  const std::vector<RecordLine> cell = Block({"CELL      2"});
  EXPECT_EQ(AddRecords(path.string(), 1, cell), 1999);
  before = ReadFileBytes(path);
  const std::vector<RecordLine> grow = Block({"SCAL      1"});
  ConsoleCapture console;
  EXPECT_EQ(AddRecords(path.string(), 1, grow), 0);
  const std::vector<RecordLine> two = Block({"CELL      3", "SCAL      1"});
  EXPECT_EQ(UpdateRecords(path.string(), 2, two), 0);
  const std::string message = " error writing " + path.string() + ": more than 1999 lines; file not changed";
  EXPECT_EQ(console.Lines(), (std::vector<std::string>{message, message}));
  EXPECT_EQ(ReadFileBytes(path), before);
}

// A rewrite whose result would hold one byte more than a record file is refused, the file as it
// was; one of exactly the bytes of a record file is written.
TEST(RecordRewrite, ResultOneBytePastTheBytesOfARecordFileIsRefused) {
  const std::vector<RecordLine> cell = Block({"CELL      1"});  // 82 bytes with CR LF
  for (const std::size_t size : {static_cast<std::size_t>(kMaxWholeFileBytes) + 1,
                                 static_cast<std::size_t>(kMaxWholeFileBytes)}) {
    SCOPED_TRACE(size);
    ScratchDir dir;
    const auto path = dir / "p.par";
    // A title, then notes of 400 bytes, the last cut so that the block's record ends at `size`.
    std::string before = Row80("TITL      t");
    const std::string note = "! " + std::string(396, 'n') + "\r\n";
    while (before.size() + note.size() + 82 < size) before += note;
    before += "! " + std::string(size - 82 - before.size() - 4, 'n') + "\r\n";
    ASSERT_EQ(before.size() + 82, size);
    ASSERT_TRUE(WriteFileBytes(path, before));
    ConsoleCapture console;
    const int written = AddRecords(path.string(), 1, cell);
    if (size > static_cast<std::size_t>(kMaxWholeFileBytes)) {
      EXPECT_EQ(written, 0);
      ASSERT_EQ(console.Lines().size(), 1u);
      EXPECT_NE(console.Lines()[0].find("600000 bytes, more than the 599999"), std::string::npos) << console.Lines()[0];
      EXPECT_EQ(ReadFileBytes(path), before);
    } else {
      EXPECT_GT(written, 0) << console.Text();
      EXPECT_EQ(ReadFileBytes(path), before + Row80("CELL      1"));
    }
  }
}

// A rewrite that keeps the end line counts it and the lines after it: 1996 lines, the end line
// and a note take two more records to 2000 lines, refused, the file unchanged.
TEST(RecordRewrite, LinesAfterTheEndLineCountTowardsTheLimit) {
  ScratchDir dir;
  const auto path = dir / "p.par";
  std::string before;
  for (int i = 0; i < 1996; ++i) before += Row80("XYZ       A" + std::to_string(i));
  before += "END\r\nRefined on the lab machine\r\n";
  ASSERT_TRUE(WriteFileBytes(path, before));
  const std::vector<RecordLine> two = Block({"CELL      1", "SCAL      1"});
  const RecordBlockEdit edit[] = {{two}};
  ConsoleCapture console;
  EXPECT_FALSE(RewriteRecordBlocks(path.string(), edit));
  EXPECT_EQ(console.Lines(),
            std::vector<std::string>{" error writing " + path.string() + ": more than 1999 lines; file not changed"});
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(RecordRewrite, FailedWriteLeavesTheFileAsItWas) {
  ScratchDir dir;
  const auto path = dir / "p.par";
  std::string before;
  for (int i = 0; i < 50; ++i) before += Row80("XYZ       A" + std::to_string(i));
  ASSERT_TRUE(WriteFileBytes(path, before));
  const std::vector<RecordLine> block = Block({"CELL      1"});
  ConsoleCapture console;
  int update = 0;
  int add = 0;
  {
    test::FileSizeLimit limit(1000);  // the rewritten file needs about 4 KB
    update = UpdateRecords(path.string(), 1, block);
    add = AddRecords(path.string(), 1, block);
  }
  EXPECT_EQ(update, 0);
  EXPECT_EQ(add, 0);
  const std::string message = " error writing " + path.string() + ": File too large; file not changed";
  EXPECT_EQ(console.Lines(), (std::vector<std::string>{message, message}));
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(test::DirectoryListing(dir.path()), "p.par\n");
}

// Rewrites of several files made ready first are written all or none: a file whose new version
// cannot be written whole (past the file-size limit) leaves the one before it as it was too, and
// no temporary file behind.
TEST(RecordRewrite, PreparedRewritesOfSeveralFilesAllOrNone) {
  ScratchDir dir;
  const auto small = dir / "a.rec";
  const auto large = dir / "b.rec";
  std::string large_before;
  for (int i = 0; i < 50; ++i) large_before += Row80("XYZ       A" + std::to_string(i));
  const std::string small_before = Rows({"CELL      1"});
  ASSERT_TRUE(WriteFileBytes(small, small_before));
  ASSERT_TRUE(WriteFileBytes(large, large_before));
  const std::vector<RecordLine> block = Block({"CELL      2"});
  const RecordBlockEdit edits[] = {{block}};
  PreparedRewrite rewrites[2];
  ASSERT_TRUE(PrepareRecordBlocks(small.string(), edits, rewrites[0]));
  ASSERT_TRUE(PrepareRecordBlocks(large.string(), edits, rewrites[1]));
  EXPECT_TRUE(rewrites[0].changes && rewrites[1].changes);
  EXPECT_EQ(ReadFileBytes(small), small_before);  // made ready, nothing written yet
  ConsoleCapture console;
  {
    test::FileSizeLimit limit(1000);  // a.rec's new version fits, b.rec's (about 4 KB) does not
    EXPECT_FALSE(WritePreparedRewrites(rewrites));
  }
  EXPECT_EQ(console.Lines(),
            std::vector<std::string>{" error writing " + large.string() + ": File too large; file not changed"});
  EXPECT_EQ(ReadFileBytes(small), small_before);
  EXPECT_EQ(ReadFileBytes(large), large_before);
  EXPECT_EQ(test::DirectoryListing(dir.path()), "a.rec\nb.rec\n");

  EXPECT_TRUE(WritePreparedRewrites(rewrites));
  EXPECT_EQ(ReadFileBytes(small), Rows({"CELL      2"}));
  EXPECT_EQ(ReadFileBytes(large), large_before + Row80("CELL      2"));
}

TEST(RecordRewrite, CountBeyondTheBlockIsRefused) {
  ScratchDir dir;
  const auto path = dir / "p.par";
  ASSERT_TRUE(WriteFileBytes(path, Rows({"CELL      1"})));
  const std::vector<RecordLine> block = Block({"CELL      2"});
  ConsoleCapture console;
  EXPECT_EQ(UpdateRecords(path.string(), 2, block), 0);
  EXPECT_EQ(AddRecords(path.string(), -1, block), 0);
  EXPECT_EQ(console.Lines().size(), 2u);
  EXPECT_EQ(ReadFileBytes(path), Rows({"CELL      1"}));
}

}  // namespace
}  // namespace torval
