/*
 * Exercises LoadPhaseFromRecFile, which takes one phase out of a record file and puts it in a
 * given slot of the project's global tables. A test sets the phase and atom counts already
 * present, loads a fixture or a scratch file written from a list of records, then reads the result
 * back from g_job_control, g_phase_table and g_atom_list. The status is 0 when the phase is taken
 * and 1 when it is refused. Because the tables are shared globals, they are reset around each test
 * and again inside the loops that load repeatedly.
 */
#include "import/phase_from_project.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "support/test_support.h"
#include "project/project.h"

namespace torval {
namespace {

using test::DataPath;
using test::ScratchDir;
using test::WriteFileBytes;

// Ends each record with CR LF, the last one too; an empty list gives an empty string, which is how
// the zero-length file is made.
std::string RecordFile(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

class PhaseFromProjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProjectState(); }
  void TearDown() override { ResetProjectState(); }
  // The name is fixed, so a loop over cases rewrites one file, and the messages expected below can
  // name "other.rec". The write is checked with EXPECT because a fatal ASSERT needs a function
  // returning void.
  PathText Write(const std::vector<std::string>& lines) {
    const auto path = dir_ / "other.rec";
    EXPECT_TRUE(WriteFileBytes(path, RecordFile(lines)));
    PathText name;
    name.Assign(path.string());
    return name;
  }
  ScratchDir dir_;
  ConsoleCapture console_;
};

TEST_F(PhaseFromProjectTest, FirstPhaseOfATwoPhaseProjectFollowsThePhasesPresent) {
  // The atom list is shared by the phases in slot order: 4 + 6 = 10 atoms lie before slot 3, so
  // its two atoms must land at 11 and 12.
  g_job_control.phase_count = 2;
  g_phase_table.atom_count[1] = 4;
  g_phase_table.atom_count[2] = 6;
  g_phase_table.absorption_coefficient[3] = 12.5f;  // not read: kept
  g_atom_list.params_cw[11][1] = 31.0f;             // not read: kept
  PathText file;
  file.Assign(DataPath("import/two_phase.par").string());
  ASSERT_EQ(LoadPhaseFromRecFile(3, file), 0);
  EXPECT_EQ(g_job_control.phase_count, 3);
  const PhaseTable& t = g_phase_table;
  EXPECT_EQ(t.phase_title[3].Str(), "Quartz");
  EXPECT_EQ(t.space_group[3].Str(), "P 32 2 1");
  EXPECT_EQ(t.atom_count[3], 2);
  EXPECT_EQ(t.operator_count[3], 6);
  EXPECT_FLOAT_EQ(t.cell_mass[3], 180.25f);
  EXPECT_FLOAT_EQ(t.orientation_vectors[3][3], 1.0f);
  EXPECT_FLOAT_EQ(t.scale[3], 0.0045f);
  EXPECT_FLOAT_EQ(t.overall_b[3], 0.25f);
  EXPECT_FLOAT_EQ(t.asymmetry[3], 0.125f);
  EXPECT_FLOAT_EQ(t.cell[3][6], 120.0f);
  EXPECT_FLOAT_EQ(t.shape[3][1], 0.6f);
  EXPECT_FLOAT_EQ(t.profile[3][2], -0.01f);
  EXPECT_FLOAT_EQ(t.absorption_coefficient[3], 12.5f);
  const AtomList& a = g_atom_list;
  EXPECT_EQ(a.label[11].Str(), "Si");
  EXPECT_EQ(a.label[12].Str(), "O1");
  EXPECT_EQ(a.atom_type[12], 2);
  EXPECT_FLOAT_EQ(a.params[11][1], 0.4697f);
  // Columns 1 to 3 hold the position, 4 the occupancy and 5 the B of an XYZ record; the betas
  // start at 6.
  EXPECT_FLOAT_EQ(a.params[11][4], 0.5f);
  EXPECT_FLOAT_EQ(a.params[11][5], 0.55f);
  EXPECT_FLOAT_EQ(a.params[12][6], 0.0125f);
  EXPECT_FLOAT_EQ(a.params[12][10], -0.0025f);
  EXPECT_FLOAT_EQ(a.params_cw[11][1], 31.0f);
  // The fixture's second phase has atoms of its own; a blank label here shows that they were not
  // carried over.
  EXPECT_TRUE(a.label[13].IsBlank());
}

TEST_F(PhaseFromProjectTest, MissingRecordsTakeTheirDefaults) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int atoms;
    float first_b11;
  };
  // The atom count is the smaller of the PHNA count and the XYZ records found, so 5 with three
  // records gives 3; without PHNA the count is 1, even with two XYZ records. The PHNA 0 case has
  // to stay last, since the checks after the loop read the tables it leaves.
  const std::vector<Case> cases = {
      {"no PHNA: one atom",
       {"SPGR      P 21/C", "XYZ       Na    11  0.1 0.2 0.3 1.0 0.5", "XYZ       Cl    17  0.5 0.5 0.5 1.0 0.5"},
       1,
       0.0f},
      {"PHNA 5 with three XYZ records",
       {"PHNA          5", "XYZ       A     1  0.1 0 0 1 1", "XYZ       B     1  0.2 0 0 1 1",
        "XYZ       C     1  0.3 0 0 1 1"},
       3,
       0.0f},
      {"the only BETA after the second XYZ goes to the first atom",
       {"PHNA          2", "XYZ       A     1  0.1 0 0 1 1", "XYZ       B     1  0.2 0 0 1 1",
        "BETA      A          0.004 0.005 0.006 0 0 0"},
       2,
       0.004f},
      {"PHNA 0: no atom", {"PHNA          0", "XYZ       A     1  0.1 0 0 1 1"}, 0, 0.0f},
  };
  for (const Case& c : cases) {
    // Without a reset, the 0.004 that the third case puts in the first atom could still be there
    // when the fourth expects 0.
    ResetProjectState();
    ASSERT_EQ(LoadPhaseFromRecFile(1, Write(c.lines)), 0) << c.name;
    EXPECT_EQ(g_phase_table.atom_count[1], c.atoms) << c.name;
    EXPECT_EQ(g_job_control.phase_count, 1) << c.name;
    EXPECT_FLOAT_EQ(g_atom_list.params[1][6], c.first_b11) << c.name;
    EXPECT_FLOAT_EQ(g_atom_list.params[2][6], 0.0f) << c.name;
  }
  // The defaults of every phase record.
  const PhaseTable& t = g_phase_table;
  EXPECT_EQ(t.phase_title[1].Str(), "untitled");
  EXPECT_EQ(t.space_group[1].Str(), "P 1");
  EXPECT_FLOAT_EQ(t.orientation_vectors[1][3], 0.0f);  // PHNA 0 read as written
  EXPECT_FLOAT_EQ(t.scale[1], 0.001f);
  EXPECT_FLOAT_EQ(t.orientation1[1], 1.0f);
  EXPECT_FLOAT_EQ(t.orientation2[1], 1.0f);
  EXPECT_FLOAT_EQ(t.cell[1][1], 10.0f);
  EXPECT_FLOAT_EQ(t.cell[1][4], 90.0f);
  EXPECT_FLOAT_EQ(t.shape[1][1], 0.5f);
  EXPECT_FLOAT_EQ(t.profile[1][3], 0.02f);
}

// An absent PHNA defaults to the vector 0 0 1, whereas a PHNA that holds only a count, as in the
// test above, leaves the vector at zero.
TEST_F(PhaseFromProjectTest, NoPhnaGivesTheVectorAlongC) {
  ASSERT_EQ(LoadPhaseFromRecFile(1, Write({"XYZ       A     1  0.1 0 0 1 1"})), 0);
  EXPECT_FLOAT_EQ(g_phase_table.orientation_vectors[1][1], 0.0f);
  EXPECT_FLOAT_EQ(g_phase_table.orientation_vectors[1][3], 1.0f);
  EXPECT_EQ(g_phase_table.atom_count[1], 1);
}

// The 0.1 would read by itself, yet overall_b is 0: one bad value drops the good ones of its
// record as well.
TEST_F(PhaseFromProjectTest, UnreadableScaleDefaultsTheWholeRow) {
  ASSERT_EQ(LoadPhaseFromRecFile(1, Write({"SCAL      0.5x 0.1"})), 0);
  EXPECT_FLOAT_EQ(g_phase_table.scale[1], 0.001f);
  EXPECT_FLOAT_EQ(g_phase_table.overall_b[1], 0.0f);
}

TEST_F(PhaseFromProjectTest, UnreadableFilesChangeNothing) {
  g_job_control.phase_count = 2;
  g_phase_table.atom_count[1] = 1;
  g_phase_table.atom_count[2] = 1;
  PathText missing;
  missing.Assign((dir_ / "missing.rec").string());
  PathText empty_file = Write({});
  PathText folder;
  folder.Assign(dir_.path().string());
  // The line names the file and says why.
  const std::string in = " in " + dir_.path().string() + ": ";
  const std::pair<const PathText*, std::string> cases[] = {
      {&missing, "missing.rec" + in + "there is no such file"},
      {&empty_file, "other.rec" + in + "it is empty"},
      {&folder, dir_.path().filename().string() + " in " + dir_.path().parent_path().string() + ": it is a folder"},
  };
  for (const auto& [file, why] : cases) {
    // The capture accumulates, and the comparison below is with the whole output, so exactly one
    // line per file is allowed.
    console_.Clear();
    EXPECT_EQ(LoadPhaseFromRecFile(3, *file), 1);
    EXPECT_EQ(console_.Lines(), std::vector<std::string>{" Error opening rec-file " + why});
    EXPECT_EQ(g_job_control.phase_count, 2);
    EXPECT_TRUE(g_phase_table.phase_title[3].IsBlank());
  }
  PathText file;
  file.Assign(DataPath("import/two_phase.par").string());
  // The file is the good fixture here, so the status can only come from the slot: 0 and 11 lie
  // just outside 1 to 10.
  for (const int slot : {0, 11}) {
    EXPECT_EQ(LoadPhaseFromRecFile(slot, file), 1) << slot;
    EXPECT_EQ(g_job_control.phase_count, 2) << slot;
  }
}

// A CELL record that does not read or has no metric, or an SPGR record whose symbol the
// space-group library does not build (as an older EXPO import wrote " P21/C"), refuses the file
// and leaves the phase table as it was; its plain twin imports.
TEST_F(PhaseFromProjectTest, CellsThatDoNotReadRefuseTheFile) {
  const std::string atom = "XYZ       Si    14 0.47 0 0.16667 1 1";
  struct Row {
    std::string cell;
    int status;
    std::string console;
    std::string spgr = "SPGR      P 32 2 1";
  };
  // Gamma = 200 needs its own row: with two right angles, 1 - cos²(200°) is about 0.117, still
  // positive, so a check of the determinant alone would let it through. In "5.4O4" the middle
  // character is a letter O. The last row shows that a lower-case lattice letter is accepted.
  const Row rows[] = {
      {"CELL      4.9120 4.9120 5.4040 90 90 120", 0, ""},
      {"CELL      4.9120 4.9120 -5.404 90 90 120", 1,
       " The cell a = 4.912, b = 4.912, c = -5.404, alpha = 90, beta = 90, gamma = 120 has no metric, the file is "
       "not imported: line 4, CELL: \"CELL      4.9120 4.9120 -5.404 90 90 120\""},
      {"CELL      0 0 0 90 90 120", 1,
       " The cell a = 0, b = 0, c = 0, alpha = 90, beta = 90, gamma = 120 has no metric, the file is not imported: "
       "line 4, CELL: \"CELL      0 0 0 90 90 120\""},
      {"CELL      4.9120 4.9120 5.4O4 90 90 120", 1,
       " CELL record not read, the file is not imported: line 4, CELL: \"CELL      4.9120 4.9120 5.4O4 90 90 120\""},
      {"CELL      5 5 5 90 90 200", 1,
       " The cell a = 5, b = 5, c = 5, alpha = 90, beta = 90, gamma = 200 has no metric, the file is not imported: "
       "line 4, CELL: \"CELL      5 5 5 90 90 200\""},
      {"CELL      4.9120 4.9120 5.4040 90 90 120", 1,
       " SPGR record not read as a space group, the file is not imported: line 3, SPGR: \"SPGR       P3221\"",
       "SPGR       P3221"},
      {"CELL      4.9120 4.9120 5.4040 90 90 120", 1,
       " SPGR record not read as a space group, the file is not imported: line 3, SPGR: \"SPGR      P 32 2 Q\"",
       "SPGR      P 32 2 Q"},
      {"CELL      4.9120 4.9120 5.4040 90 90 120", 0, "", "SPGR      p 32 2 1"},
  };
  for (const Row& row : rows) {
    ResetProjectState();
    console_.Clear();
    g_job_control.phase_count = 1;
    g_phase_table.atom_count[1] = 1;
    EXPECT_EQ(LoadPhaseFromRecFile(2, Write({"PHTI      quartz", "PHNA          1", row.spgr, row.cell, atom})),
              row.status)
        << row.cell << " " << row.spgr;
    // An accepted row is judged by its cell and atom count; its empty console text is not
    // compared.
    if (row.status == 0) {
      EXPECT_FLOAT_EQ(g_phase_table.cell[2][3], 5.404f);
      EXPECT_EQ(g_phase_table.atom_count[2], 1);
      continue;
    }
    EXPECT_EQ(console_.Lines(), std::vector<std::string>{row.console}) << row.cell << " " << row.spgr;
    EXPECT_EQ(g_job_control.phase_count, 1) << row.cell;
    EXPECT_EQ(g_phase_table.atom_count[2], 0) << row.cell;
    // PHTI stands before the refused record, so a blank title shows that records already read
    // leave no trace in the table.
    EXPECT_TRUE(g_phase_table.phase_title[2].IsBlank()) << row.cell;
  }
}

TEST_F(PhaseFromProjectTest, AtomsBeyondTheListAreRefused) {
  g_job_control.phase_count = 1;
  // With 499 atoms present, only place 500 is free: A takes it, B and C are dropped with a
  // message, and the load still returns 0.
  g_phase_table.atom_count[1] = 499;
  ASSERT_EQ(LoadPhaseFromRecFile(2, Write({"PHNA          3", "XYZ       A     1  0.1 0 0 1 1",
                                           "XYZ       B     1  0.2 0 0 1 1", "XYZ       C     1  0.3 0 0 1 1"})),
            0);
  EXPECT_EQ(g_phase_table.atom_count[2], 1);
  EXPECT_EQ(g_atom_list.label[500].Str(), "A");
  EXPECT_FALSE(console_.Text().empty());
}

}  // namespace
}  // namespace torval
