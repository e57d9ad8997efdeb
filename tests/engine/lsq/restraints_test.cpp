/*
 * Checks distance restraints from the reading of WRES, CRES and LRES records to the terms they add
 * to the least-squares normal equations. Most tests write a small record file, let ReadRestraints
 * turn it into groups of atom codes, then let ExpandRestraintPairs turn the groups into pair rows;
 * others fill the global engine structures by hand to isolate one step. The order matters: rows
 * copy the coordinates when they are expanded, and the distance code needs the cell metric that
 * reading prepares. restraint_count holds the number of groups after reading and the number of
 * rows after expansion. Since the state is global, tests that loop over cases call SetUp again
 * before each one.
 */
#include "engine/lsq/restraints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/state.h"
#include "records/record_table.h"
#include "support/test_support.h"

namespace torval {
namespace {

using Ligand = std::pair<std::string, std::string>;  // label, code field as written

// Fills up to the column width, and also cuts a longer text down to it, so a label can never push
// the next field out of its columns.
std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Unlike Pad this does not cut: a text wider than the field is kept whole and shifts what follows.
std::string RightAligned(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The tag takes columns 1-10 and the label 11-20, so the numbers start at column 21. The column
// numbers in the expected error messages rest on this.
std::string Cres(const std::string& label, const std::string& numbers) {
  return "CRES      " + Pad(label, 10) + numbers;
}

// Each ligand takes 11 columns: a label of 4, a code of 6 set to the right, and a blank. The first
// label thus starts at column 11 and the second at column 22.
std::string Lres(const std::vector<Ligand>& ligands) {
  std::string line = "LRES      ";
  for (const Ligand& l : ligands) line += Pad(l.first, 4) + RightAligned(l.second, 6) + " ";
  return line;
}

// The engine arrays count from 1 while the initialiser lists count from 0, so value i goes to slot
// i + 1. Phase and operator numbers are passed as the engine counts them, from 1.
void SetOperator(int phase, int n, const std::array<float, 12>& values) {
  for (int i = 0; i < 12; ++i) g_phase_operators.operator_[phase][n][i + 1] = values[static_cast<std::size_t>(i)];
}

// Three rows of four values, each holding the factors of x, y and z and then the translation.
constexpr std::array<float, 12> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
constexpr std::array<float, 12> kTwofoldZ = {-1, 0, 0, 0.5f, 0, -1, 0, 0, 0, 0, 1, 0.25f};  // -x+1/2, -y, z+1/4

// Gives the tests a known starting state and the helpers that write and read records. Tests may
// call SetUp again at will, since it sets up the whole state from the beginning.
class Restraints : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearEngineCommons();
    ResetRecordTable();
    // One orthorhombic phase with the atoms Si1 O1 O2 O3 O4 O5 O6.
    g_engine_controls.phase_count = 1;
    // Slot 0 is filler. The edges 4, 5 and 6 differ, so a mix-up of axes changes the expected
    // numbers, and the right angles keep hand calculation short.
    g_phase_cells.cell_as_read[1] = {0, 4, 5, 6, 90, 90, 90};
    SetAtoms(1, {"Si1", "O1", "O2", "O3", "O4", "O5", "O6"});
    // This count is also the limit for operator numbers in ligand codes: 001 and 002 are accepted
    // here, while 000 and 003 are refused.
    g_phase_operators.operator_count[1] = 2;
    SetOperator(1, 1, kIdentity);
    SetOperator(1, 2, kTwofoldZ);
  }

  // Atoms are numbered through all phases, so the earlier phases must be set first: with 7 atoms
  // in phase 1, phase 2 starts at atom 8. Coordinates depend on the atom number alone, which keeps
  // atoms apart and makes them the same after each SetUp; atom 1 lies at about (0.15, 0.17, 0.32).
  void SetAtoms(int phase, const std::vector<std::string>& labels) {
    int first = 1;
    for (int p = 1; p < phase; ++p) first += g_pattern_setup.atoms_in_phase[p];
    g_pattern_setup.atoms_in_phase[phase] = static_cast<int>(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const int atom = first + static_cast<int>(i);
      g_engine_labels.atom_label[atom].Assign(labels[i]);
      g_refinable_parameters.atom_value[atom][kAtomX] = 0.1f + 0.05f * static_cast<float>(atom);
      g_refinable_parameters.atom_value[atom][kAtomY] = 0.2f - 0.03f * static_cast<float>(atom);
      g_refinable_parameters.atom_value[atom][kAtomZ] = 0.3f + 0.02f * static_cast<float>(atom);
    }
  }

  // Writes the lines as a record file and checks that as many records are loaded as were written.
  // It returns void because the ASSERT macros require that of the function they stand in.
  void Load(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    ASSERT_TRUE(test::WriteFileBytes(dir_ / "project.rec", bytes));
    ASSERT_EQ(LoadRecordFile((dir_ / "project.rec").string()), static_cast<int>(lines.size()));
  }

  int Read() {
    // Neither outcome the tests expect is -1, so a call that leaves the status unset cannot pass
    // for success (0) or failure (1).
    int status = -1;
    ReadRestraints(g_engine_controls.phase_count, g_engine_controls.ls_param_count, status);
    return status;
  }

  test::ScratchDir dir_;
};

// Blank codes put the ligands where the atoms stand. In the fixture's numbering O1 to O4 are atoms
// 2 to 5, because Si1 is atom 1.
const std::vector<Ligand> kFourOxygens = {{"O1", ""}, {"O2", ""}, {"O3", ""}, {"O4", ""}};
const std::vector<Ligand> kSixOxygens = {{"O1", ""}, {"O2", ""}, {"O3", ""}, {"O4", ""}, {"O5", ""}, {"O6", ""}};

// ---------------------------------------------------------------------------------------
// Input

TEST_F(Restraints, NoPositiveOverallWeightMeansNoRestraints) {
  for (const std::string wres : {"", "WRES      0", "WRES      -2.5"}) {
    // The framework runs SetUp only once per test, so the loop repeats it; otherwise the records
    // and results of one case would carry over into the next.
    SetUp();
    std::vector<std::string> lines = {Cres("Si1", "10000 1.62"), Lres(kFourOxygens)};
    if (!wres.empty()) lines.insert(lines.begin(), wres);
    Load(lines);
    ListingCapture listing;
    EXPECT_EQ(Read(), 0) << wres;
    EXPECT_EQ(g_engine_restraints.restraint_count, 0) << wres;
    EXPECT_EQ(g_engine_restraints.group_atoms[1][1], 0) << wres;
    EXPECT_TRUE(listing.Text().empty()) << wres;
    RecordLine data;
    EXPECT_EQ(FindRecord("CRES", data), 1) << wres;  // left unread
  }
}

TEST_F(Restraints, OverallWeightWithoutGroupsListsTheHeaderOnly) {
  Load({"WRES      1.0"});
  ListingCapture listing;
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(g_engine_restraints.restraint_count, 0);
  // These three header lines come before the groups, and later tests count them as 3u in the
  // listing size.
  EXPECT_EQ(listing.Lines(), (std::vector<std::string>{"", " RESTRAINTS INPUT:", ""}));
}

TEST_F(Restraints, TetrahedronAndOctahedronTargetsAreListed) {
  // Must be set before reading, because ReadRestraints receives the count as an argument and keeps
  // it as ls_param_limit.
  g_engine_controls.ls_param_count = 17;
  // The second CRES record separates its numbers with a comma and must read the same as the first.
  // The overall weight scales the group weight: 0.5 · 10000 = 5000 for W1, and W2 is half of that,
  // 2500.
  Load({"WRES      0.5", Cres("Si1", "10000 1.62"), Lres(kFourOxygens), Cres("Si1", "10000, 1.62"),
        Lres(kSixOxygens)});
  ListingCapture listing;
  ASSERT_EQ(Read(), 0);
  const EngineRestraints& r = g_engine_restraints;
  EXPECT_EQ(r.restraint_count, 2);
  EXPECT_EQ(r.ls_param_limit, 17);
  EXPECT_FLOAT_EQ(r.group_targets.W1[1], 5000.0f);
  EXPECT_FLOAT_EQ(r.group_targets.W2[1], 2500.0f);
  // The factors are the ratios of ligand-ligand to centre-ligand distance: √(8/3) for a
  // tetrahedron and √2 for neighbouring ligands of an octahedron. With D1 = 1.62 they give 2.645
  // and 2.291.
  EXPECT_FLOAT_EQ(r.group_targets.D2[1], 1.632993f * 1.62f);
  EXPECT_FLOAT_EQ(r.group_targets.D2[2], 1.414214f * 1.62f);
  EXPECT_EQ(listing.Lines(),
            (std::vector<std::string>{
                "", " RESTRAINTS INPUT:", "",
                " D1 = 1.620 A,  W1 =    5000.0 D2 = 2.645 A,  W2 =    2500.0",
                "   1555001   2555001   3555001   4555001   5555001         0         0",
                " D1 = 1.620 A,  W1 =    5000.0 D2 = 2.291 A,  W2 =    2500.0",
                "   1555001   2555001   3555001   4555001   5555001   6555001   7555001"}));
  // The metric of the cell as read, and the atoms up to each phase.
  EXPECT_FLOAT_EQ(r.phase_metric[1][1], 16.0f);
  // Slots 1 to 3 hold the squared edges; slots 4, 5 and 6 hold the products ab, ac and bc, each
  // with the cosine of the angle between its two edges.
  EXPECT_FLOAT_EQ(r.phase_metric[1][2], 25.0f);
  EXPECT_FLOAT_EQ(r.phase_metric[1][3], 36.0f);
  // Degrees are turned into radians with 57.29583, so a right angle leaves a trace.
  EXPECT_NEAR(r.phase_metric[1][4], 20 * std::cos(90 / 57.29583), 1e-7);
  // The trace is about 30 · 1.4e-6 = 4e-5, so a tolerance of 1e-7 tells it from an exact zero.
  EXPECT_NEAR(r.phase_metric[1][6], 30 * std::cos(90 / 57.29583), 1e-7);
  // The offset includes the phase's own atoms, so it is the number of the last atom of that phase.
  EXPECT_EQ(r.atom_offset[1], 7);
}

TEST_F(Restraints, MonoclinicMetricFromTheCellAsRead) {
  // Three different angles, none of them 90, show which angle goes with which pair of edges: ab
  // takes 120 and gives -15, ac takes 100 and gives about -6.1, bc takes 80 and gives about 7.3.
  g_phase_cells.cell_as_read[1] = {0, 5, 6, 7, 80, 100, 120};
  Load({"WRES      1", Cres("Si1", "1 1.6"), Lres({{"O1", ""}})});
  ASSERT_EQ(Read(), 0);
  const auto& g = g_engine_restraints.phase_metric[1];
  const double rad = 3.14159265358979 / 180.0;
  EXPECT_NEAR(g[4], 5 * 6 * std::cos(120 * rad), 1e-4);
  EXPECT_NEAR(g[5], 5 * 7 * std::cos(100 * rad), 1e-4);
  EXPECT_NEAR(g[6], 6 * 7 * std::cos(80 * rad), 1e-4);
}

// A full code is the atom number times 1000000 plus the code as written: O3 is atom 4, so 655002
// becomes 4655002. Position 1 is the centre and ligand n stands at position n + 1. With O1 present
// in both phases, the one in phase 1 (atom 2) is taken and not atom 8.
TEST_F(Restraints, LigandCodesAndLabelMatching) {
  struct Case {
    std::vector<Ligand> ligands;
    // Slot 0 is filler, so that the index is the position.
    std::array<int, 8> codes;  // positions 1-7 after matching
  };
  const std::vector<Case> cases = {
      // A blank or zero code with a known label: the identity; a code as written keeps its digits.
      {{{"O1", ""}, {"O2", "0"}, {"O3", "655002"}}, {0, 1555001, 2555001, 3555001, 4655002, 0, 0, 0}},
      // Exact labels only: "o1" names nothing and keeps its code; "o2" names phase 2's atom.
      {{{"o2", ""}, {"o1", "545001"}}, {0, 1555001, 9555001, 545001, 0, 0, 0, 0}},
      // A blank label empties its position and stops the matching of the group.
      {{{"O1", ""}, {"", "555001"}, {"O3", "555001"}, {"O4", ""}}, {0, 1555001, 2555001, 0, 555001, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SetUp();
    g_engine_controls.phase_count = 2;
    g_phase_cells.cell_as_read[2] = {0, 3, 3, 3, 90, 90, 90};
    SetAtoms(2, {"O1", "o2"});  // atoms 8 and 9
    g_phase_operators.operator_count[2] = 1;
    SetOperator(2, 1, kIdentity);
    Load({"WRES      1", Cres("Si1", "1 1.6"), Lres(c.ligands)});
    ASSERT_EQ(Read(), 0);
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(g_engine_restraints.group_atoms[1][k], c.codes[k]) << k;
    EXPECT_EQ(g_engine_restraints.atom_offset[2], 9);
  }
}

// One to three ligands give no ligand-ligand target at all, four give the tetrahedral one, and
// five already take the octahedral ratio. W2 follows the same split: half of 2 · 50 is 50 where
// there is a target, and 0 elsewhere.
TEST_F(Restraints, LigandCountDecidesTheLigandTargets) {
  struct Case {
    int ligands;
    float d2_ratio;
  };
  const std::vector<Ligand> all = kSixOxygens;
  for (const Case& c : {Case{1, 0.0f}, Case{2, 0.0f}, Case{3, 0.0f}, Case{4, 1.632993f}, Case{5, 1.414214f},
                       Case{6, 1.414214f}}) {
    SetUp();
    const std::vector<Ligand> ligands(all.begin(), all.begin() + c.ligands);
    Load({"WRES      2", Cres("Si1", "50 2.0"), Lres(ligands)});
    ASSERT_EQ(Read(), 0) << c.ligands;
    EXPECT_FLOAT_EQ(g_engine_restraints.group_targets.D2[1], c.d2_ratio * 2.0f) << c.ligands;
    EXPECT_FLOAT_EQ(g_engine_restraints.group_targets.W2[1], c.d2_ratio > 0 ? 50.0f : 0.0f) << c.ligands;
  }
}

// In each case the faulty record is the last one, so the number of lines is also the line number
// expected in the message, and the last line is the text it quotes.
TEST_F(Restraints, UnreadableRecordsFailWithTheRecordData) {
  struct Case {
    std::vector<std::string> lines;
    std::string data;  // the data as FindRecord returned them
    std::string why;   // the field that does not read
  };
  const std::vector<Case> cases = {
      {{"WRES      heavy"}, "heavy", "\"heavy\" is not a number"},
      {{"WRES      1", Cres("Si1", "1 1.6 x")}, Pad("Si1", 10) + "1 1.6 x", "\"1 1.6 x\" is not a number"},
      {{"WRES      1", Cres("Si1", "1 1.6"), "LRES      O1  55x001"}, "O1  55x001", "\"55x001\" is not a number"},
      {{"WRES      1", Cres("Si1", "1.0       nan")}, Pad("Si1", 10) + "1.0       nan", "\"nan\" is not a number"},
      // A word after the values leaves them to their fixed columns, which read other numbers.
      {{"WRES      1", Cres("Si1", "1 1.6" + std::string(20, ' ') + "x")},
       Pad("Si1", 10) + "1 1.6" + std::string(20, ' ') + "x",
       "\"x\" (column 46) is not a number, so the values are read in their fixed columns, where field 1 (columns "
       "21-30) holds \"1 1.6\""},
  };
  for (const Case& c : cases) {
    SetUp();
    Load(c.lines);
    ConsoleCapture console;
    EXPECT_EQ(Read(), 1);
    // The data as read, then the line of the record and the field that does not read.
    const std::string line(TrimRight(c.lines.back()));
    // The record data appear filled with blanks to 80 columns in the first line, while the second
    // line quotes the record without trailing blanks.
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"Error reading: " + Pad(c.data, 80),
                                                          " line " + std::to_string(c.lines.size()) + ", " +
                                                              std::string(TrimRight(line.substr(0, 4))) + ": \"" + line +
                                                              "\": " + c.why}));
  }
}

TEST_F(Restraints, CentreWithoutLigandRecordFails) {
  // The first group is complete, so the message has to count CRES records and name the second.
  Load({"WRES      1", Cres("Si1", "1 1.6"), Lres({{"O1", ""}}), Cres("Si1", "1 1.6")});
  ConsoleCapture console;
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(console.Lines(), std::vector<std::string>{" LRES record missing for CRES record   2"});
}

TEST_F(Restraints, MoreThan500GroupsAreRefused) {
  std::vector<std::string> lines = {"WRES      1"};
  // One group more than the limit. At one bond each the groups would also exceed 500 pair rows,
  // but the message must be the one about CRES records.
  for (int g = 1; g <= 501; ++g) {
    lines.push_back(Cres("Si1", "1 1.6"));
    lines.push_back(Lres({{"O1", ""}}));
  }
  Load(lines);
  ConsoleCapture console;
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(console.Lines(), std::vector<std::string>{" Too many restraints: more than 500 CRES records"});
}

TEST_F(Restraints, InputBeyond500PairRowsIsRefused) {
  // 27 octahedra (486 rows) and 14 bonds make 500 rows; one more bond is too many.
  for (const int bonds : {14, 15}) {
    SetUp();
    std::vector<std::string> lines = {"WRES      1"};
    for (int g = 1; g <= 27; ++g) {
      lines.push_back(Cres("Si1", "1 1.6"));
      lines.push_back(Lres(kSixOxygens));
    }
    for (int g = 1; g <= bonds; ++g) {
      lines.push_back(Cres("Si1", "1 1.6"));
      lines.push_back(Lres({{"O1", ""}}));
    }
    Load(lines);
    // The captures are made anew for each number of bonds, so the messages and listing lines
    // counted below belong to one run.
    ConsoleCapture console;
    ListingCapture listing;
    EXPECT_EQ(Read(), bonds == 14 ? 0 : 1) << bonds;
    if (bonds == 14) {
      EXPECT_TRUE(console.Lines().empty());
      ExpandRestraintPairs();
      // The 41 groups (27 + 14) have become 500 rows, so the table may be filled to its last row.
      EXPECT_EQ(g_engine_restraints.restraint_count, 500);
    } else {
      EXPECT_EQ(console.Lines(), std::vector<std::string>{" Too many restraint pairs: more than 500 at restraint  42"});
      // The refusal comes at group 27 + 15 = 42 and sets the count back to zero, so no part of the
      // input stays in force.
      EXPECT_EQ(g_engine_restraints.restraint_count, 0);
      EXPECT_EQ(listing.Lines().size(), 3u + 2u * 42u);  // the groups are listed before the refusal
    }
  }
}

// The position in a message counts the centre as 1, so ligand 1 is position 2. Only positions that
// the shape turns into rows are checked. An unknown label keeps its code as written, so 555001 has
// no atom part, while a bare 8 goes past the 7 atoms of the phase.
TEST_F(Restraints, GroupsNamingNoAtomOrOperatorAreRefused) {
  struct Case {
    std::string centre;
    std::vector<Ligand> ligands;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Xx1", {{"O1", ""}}, 1, " Restraint   1, position 1: code    555001 names no atom"},
      {"", {{"O1", ""}}, 1, " Restraint   1, position 1: code         0 names no atom"},
      {"Si1", {{"Q9", "555001"}}, 1, " Restraint   1, position 2: code    555001 names no atom"},
      {"Si1", {{"Q9", "8"}}, 1, " Restraint   1, position 2: code         8 names no atom"},
      {"Si1", {{"O1", "555003"}}, 1, " Restraint   1, position 2: code   2555003 names no operator of its phase"},
      {"Si1", {{"O1", "555000"}}, 1, " Restraint   1, position 2: code   2555000 names no operator of its phase"},
      // A tetrahedron needs ligands 1-4.
      {"Si1", {{"O1", ""}, {"", ""}, {"O3", "555001"}, {"O4", "555001"}}, 1,
       " Restraint   1, position 3: code         0 names no atom"},
      // A code from 1 to 999 with an unknown label names that atom.
      {"Si1", {{"Q9", "7"}}, 0, ""},
      // Positions the shape does not use are not looked at: a bond to ligand 1 only.
      {"Si1", {{"O1", ""}, {"Q9", "555001"}}, 0, ""},
      {"Si1", {{"O1", "555002"}, {"O2", "545002"}, {"Q9", "555001"}}, 0, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    Load({"WRES      1", Cres(c.centre, "1 1.6"), Lres(c.ligands)});
    ConsoleCapture console;
    EXPECT_EQ(Read(), c.status) << c.message;
    if (c.status == 1) {
      EXPECT_EQ(console.Lines(), std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(console.Lines().empty());
    }
  }
}

// ---------------------------------------------------------------------------------------
// Pair rows

std::vector<std::pair<int, int>> RowAtoms() {
  std::vector<std::pair<int, int>> rows;
  for (int r = 1; r <= g_engine_restraints.restraint_count; ++r) {
    // Columns 1 and 6 hold the two atom numbers. They are stored as floats beside the coordinates,
    // hence the casts.
    rows.emplace_back(static_cast<int>(g_engine_restraints.pair[r][1]), static_cast<int>(g_engine_restraints.pair[r][6]));
  }
  return rows;
}

// Four bonds from the centre come first, then the six pairs among four ligands. The bonds take D1
// and W1, the ligand pairs D2 and W2, here 1.62 with weight 100 and about 2.645 with weight 50.
TEST_F(Restraints, TetrahedronExpandsToTenRows) {
  Load({"WRES      1", Cres("Si1", "100 1.62"), Lres(kFourOxygens)});
  ASSERT_EQ(Read(), 0);
  ExpandRestraintPairs();
  EXPECT_EQ(RowAtoms(), (std::vector<std::pair<int, int>>{
                            {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}}));
  const EngineRestraints& r = g_engine_restraints;
  for (int row = 1; row <= 10; ++row) {
    EXPECT_FLOAT_EQ(r.pair[row][11], row <= 4 ? 1.62f : 1.632993f * 1.62f) << row;
    EXPECT_FLOAT_EQ(r.pair[row][12], row <= 4 ? 100.0f : 50.0f) << row;
    // Columns 5 and 10 hold the operator numbers of the first and second atom.
    EXPECT_EQ(r.pair[row][5], 1.0f);
    EXPECT_EQ(r.pair[row][10], 1.0f);
  }
  // Identity operators: the coordinates as they stand.
  EXPECT_FLOAT_EQ(r.pair[5][2], g_refinable_parameters.atom_value[2][kAtomX]);
  EXPECT_FLOAT_EQ(r.pair[5][8], g_refinable_parameters.atom_value[3][kAtomY]);
}

// Six bonds and 12 of the 15 ligand pairs. The pairs left out are atoms 2-3, 4-5 and 6-7, so the
// order on the LRES record matters: ligands 1 and 2, 3 and 4, 5 and 6 must stand opposite each
// other, because √2 · D1 holds only for neighbours.
TEST_F(Restraints, OctahedronExpandsToEighteenRowsWithCisLigandPairs) {
  Load({"WRES      1", Cres("Si1", "100 2.0"), Lres(kSixOxygens)});
  ASSERT_EQ(Read(), 0);
  ExpandRestraintPairs();
  EXPECT_EQ(RowAtoms(), (std::vector<std::pair<int, int>>{{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7},
                                                         {2, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 4}, {3, 5},
                                                         {3, 6}, {3, 7}, {4, 6}, {4, 7}, {5, 6}, {5, 7}}));
  EXPECT_FLOAT_EQ(g_engine_restraints.pair[18][11], 1.414214f * 2.0f);
}

// Two or three ligands still give a single row, the bond to ligand 1; the others are read but
// restrain nothing.
TEST_F(Restraints, ShapesOfOtherLigandCounts) {
  struct Case {
    int ligands;
    std::vector<std::pair<int, int>> rows;
  };
  const std::vector<Case> cases = {
      {1, {{1, 2}}},
      {2, {{1, 2}}},
      {3, {{1, 2}}},
      // Five ligands: a tetrahedron of ligands 1-4 held at the octahedral ligand distance.
      {5, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}}},
  };
  for (const Case& c : cases) {
    SetUp();
    const std::vector<Ligand> ligands(kSixOxygens.begin(), kSixOxygens.begin() + c.ligands);
    Load({"WRES      1", Cres("Si1", "100 2.0"), Lres(ligands)});
    ASSERT_EQ(Read(), 0);
    ExpandRestraintPairs();
    EXPECT_EQ(RowAtoms(), c.rows) << c.ligands;
    if (c.ligands == 5) {
      EXPECT_FLOAT_EQ(g_engine_restraints.pair[10][11], 1.414214f * 2.0f);
    }
  }
}

// The zero distance in group 2 is accepted on input, but it stops the expansion there, so the
// valid group 3 gives no row either. Only the bond from atom 1 to atom 2 is left.
TEST_F(Restraints, GroupWithoutPositiveDistanceEndsTheExpansion) {
  Load({"WRES      1", Cres("Si1", "100 2.0"), Lres({{"O1", ""}}), Cres("Si1", "100 0"), Lres({{"O2", ""}}),
        Cres("Si1", "100 2.0"), Lres({{"O3", ""}})});
  ListingCapture listing;
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(g_engine_restraints.restraint_count, 3);
  EXPECT_EQ(listing.Lines().size(), 3u + 6u);  // all three are listed
  ExpandRestraintPairs();
  EXPECT_EQ(RowAtoms(), (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST_F(Restraints, SymmetryCodesMoveTheImage) {
  struct Case {
    std::string code;
    int op;
    std::array<float, 3> expected;  // x, y, z of the ligand image, from atom 1's coordinates
  };
  // The reference points into the global table, which SetUp refills with the same values, so the
  // expected coordinates worked out here stay right for each case.
  const auto& v = g_refinable_parameters.atom_value[1];
  // The first three digits shift along a, b and c, with 5 meaning no shift, and the last three
  // number the operator. The shift is applied after the operator: 456002 turns (0.15, 0.17, 0.32)
  // into (0.35, -0.17, 0.57) and then into (-0.65, -0.17, 1.57).
  const std::vector<Case> cases = {
      {"655001", 1, {v[kAtomX] + 1, v[kAtomY], v[kAtomZ]}},
      {"545001", 1, {v[kAtomX], v[kAtomY] - 1, v[kAtomZ]}},
      {"556001", 1, {v[kAtomX], v[kAtomY], v[kAtomZ] + 1}},
      {"", 1, {v[kAtomX], v[kAtomY], v[kAtomZ]}},
      // -x+1/2, -y, z+1/4, then one cell back along a and forward along c.
      {"456002", 2, {-1 + (-v[kAtomX]) + 0.5f, -v[kAtomY], 1 + v[kAtomZ] + 0.25f}},
  };
  for (const Case& c : cases) {
    SetUp();
    // The centre is bonded to an image of itself, so both atom numbers in the row are 1 and only
    // the second position shows the effect of the code.
    Load({"WRES      1", Cres("Si1", "100 2.0"), Lres({{"Si1", c.code}})});
    ASSERT_EQ(Read(), 0);
    ExpandRestraintPairs();
    ASSERT_EQ(g_engine_restraints.restraint_count, 1) << c.code;
    const auto& row = g_engine_restraints.pair[1];
    EXPECT_EQ(row[1], 1.0f);
    EXPECT_EQ(row[6], 1.0f);
    EXPECT_EQ(row[10], static_cast<float>(c.op)) << c.code;
    EXPECT_FLOAT_EQ(row[7], c.expected[0]) << c.code;
    EXPECT_FLOAT_EQ(row[8], c.expected[1]) << c.code;
    EXPECT_FLOAT_EQ(row[9], c.expected[2]) << c.code;
  }
}

TEST_F(Restraints, SuccessiveCyclesFollowTheCoordinates) {
  Load({"WRES      1", Cres("Si1", "100 1.6"), Lres(kFourOxygens), Cres("O1", "100 2.6"), Lres({{"O2", ""}})});
  ASSERT_EQ(Read(), 0);
  ExpandRestraintPairs();
  ASSERT_EQ(g_engine_restraints.restraint_count, 11);
  g_refinable_parameters.atom_value[2][kAtomX] += 0.01f;
  // restraint_count now says 11 rows and no longer 2 groups, yet a second expansion has to give
  // the same 11 rows with fresh coordinates.
  ExpandRestraintPairs();
  EXPECT_EQ(g_engine_restraints.restraint_count, 11);
  // Atom 2 is the second atom of row 1, as a ligand of Si1, and the first atom of row 11, as the
  // centre of the second group, so both ends of a row are seen to follow the shift.
  EXPECT_FLOAT_EQ(g_engine_restraints.pair[1][7], g_refinable_parameters.atom_value[2][kAtomX]);
  EXPECT_FLOAT_EQ(g_engine_restraints.pair[11][2], g_refinable_parameters.atom_value[2][kAtomX]);
}

// An unusable code makes the expansion skip that one group and go on, unlike a distance that is
// not positive, which ends it. Hence group 3 still gives its row after two bad groups.
TEST_F(Restraints, ExpansionNeverWritesAGroupThatCannotBeUsed) {
  // State filled directly, bypassing the input checks.
  EngineRestraints& r = g_engine_restraints;
  // Reading normally sets this; without it no atom number could be matched to a phase.
  r.atom_offset[1] = 7;
  r.restraint_count = 3;
  for (int g = 1; g <= 3; ++g) {
    r.group_targets.D1[g] = 2.0f;
    r.group_targets.W1[g] = 1.0f;
    r.group_atoms[g][1] = 1555001;
  }
  r.group_atoms[1][2] = 9555001;  // no atom 9
  r.group_atoms[2][2] = 2555007;  // no operator 7
  r.group_atoms[3][2] = 3555001;
  ExpandRestraintPairs();
  EXPECT_EQ(RowAtoms(), (std::vector<std::pair<int, int>>{{1, 3}}));
  // Groups beyond the table are left out: 28 octahedra fill 27 groups' rows.
  r.restraint_count = 28;
  // 28 groups of 18 rows would need 504, more than the 500 available. The last group is left out
  // whole, which gives 486 rows and no partly expanded octahedron.
  for (int g = 1; g <= 28; ++g) {
    r.group_targets.D1[g] = 2.0f;
    r.group_targets.D2[g] = 2.8f;
    for (int k = 1; k <= 7; ++k) r.group_atoms[g][k] = k * 1000000 + 555001;
  }
  ExpandRestraintPairs();
  EXPECT_EQ(r.restraint_count, 27 * 18);
}

// ---------------------------------------------------------------------------------------
// Distances and normal-equation terms

// A general row in a triclinic cell: atom `a` under operator `o1` and atom `b` under `o2`.
class RestraintDistances : public Restraints {
 protected:
  void SetUp() override {
    // The base state comes first, because the cell and the operator count set below replace its
    // values. A test that calls SetUp in its loop gets this version again.
    Restraints::SetUp();
    g_phase_cells.cell_as_read[1] = {0, 5.1f, 6.3f, 7.2f, 81.0f, 97.0f, 112.0f};
    g_phase_operators.operator_count[1] = 3;
    // The rotation part is not symmetric, so rows and columns exchanged in the derivatives would
    // show up as wrong numbers.
    SetOperator(1, 3, {0, 0, 1, 0.5f, 1, 0, 0, 0, 0, -1, 1, 0.25f});  // z+1/2, x, -y+z+1/4
  }
};

// Works on row 1 only. Derivative slots 1 to 3 belong to x, y and z of the first atom and 4 to 6
// to those of the second; slot 0 is unused. The distance starts at -1, which no real result can
// be.
float RowDistance(std::array<float, 6 + 1>* derivatives = nullptr) {
  std::array<float, 6 + 1> d{};
  float distance = -1.0f;
  ComputeRestraintDistance(1, d, distance);
  if (derivatives != nullptr) *derivatives = d;
  return distance;
}

// The distance in double precision from the cell as read, independent of the code under test.
double ReferenceDistance(const std::array<double, 3>& p1, const std::array<double, 3>& p2) {
  const auto& c = g_phase_cells.cell_as_read[1];
  const double rad = 3.14159265358979 / 180.0;
  const double dx = p1[0] - p2[0], dy = p1[1] - p2[1], dz = p1[2] - p2[2];
  // Squared length from fractional differences: each cross term takes the angle between its own
  // two axes, so c[6] goes with a and b, c[5] with a and c, and c[4] with b and c.
  const double d2 = c[1] * c[1] * dx * dx + c[2] * c[2] * dy * dy + c[3] * c[3] * dz * dz +
                    2 * c[1] * c[2] * std::cos(c[6] * rad) * dx * dy + 2 * c[1] * c[3] * std::cos(c[5] * rad) * dx * dz +
                    2 * c[2] * c[3] * std::cos(c[4] * rad) * dy * dz;
  return std::sqrt(d2);
}

// Moves each stored coordinate by ±h and compares the slope of the distance with the analytic
// derivative. For the second atom the stored coordinate is moved and not its image, so the
// rotation of the operator is tested as well.
TEST_F(RestraintDistances, DerivativesMatchCentralDifferences) {
  for (const std::string code : {"", "655002", "454003", "565003"}) {
    SetUp();
    Load({"WRES      1", Cres("O2", "100 2.0"), Lres({{"O5", code}})});
    ASSERT_EQ(Read(), 0);
    ExpandRestraintPairs();
    std::array<float, 6 + 1> derivatives{};
    const float d = RowDistance(&derivatives);
    const auto& row = g_engine_restraints.pair[1];
    EXPECT_NEAR(d, ReferenceDistance({row[2], row[3], row[4]}, {row[7], row[8], row[9]}), 2e-5 * d) << code;

    const float h = 1e-3f;
    for (int k = 1; k <= 6; ++k) {
      const int atom = k <= 3 ? 3 : 6;  // O2 and O5
      // Maps derivatives 1 to 3 and 4 to 6 both onto the coordinate indices 1 to 3.
      float& value = g_refinable_parameters.atom_value[atom][(k - 1) % 3 + 1];
      const float saved = value;
      value = saved + h;
      // The row holds copies of the coordinates, so it must be expanded again after each move;
      // otherwise both distances would be equal and the slope zero.
      ExpandRestraintPairs();
      const float plus = RowDistance();
      value = saved - h;
      ExpandRestraintPairs();
      const float minus = RowDistance();
      // Putting back the saved value, rather than adding h again, leaves no rounding error for the
      // next derivative.
      value = saved;
      const float numeric = (plus - minus) / (2 * h);
      // Dividing by 2h = 0.002 enlarges the float rounding in the distances 500 times, which is
      // why an absolute tolerance is allowed beside the relative one.
      EXPECT_NEAR(derivatives[k], numeric, 2e-3f + 1e-3f * std::fabs(numeric)) << code << " derivative " << k;
    }
  }
}

TEST_F(Restraints, OrthogonalCellDerivativesByHand) {
  // a = 4, b = 5, c = 6 with zero off-diagonal terms: Δ = (−0.3, 0.2, 0) gives
  // d = √(16·0.09 + 25·0.04) = √2.44.
  EngineRestraints& r = g_engine_restraints;
  Load({"WRES      1"});
  ASSERT_EQ(Read(), 0);
  // Replaces the metric computed on reading, whose off-diagonal terms are not exactly zero for
  // right angles. With exact zeros the z derivative can be compared with 0 below.
  r.phase_metric[1] = {0, 16, 25, 36, 0, 0, 0};
  r.restraint_count = 1;
  r.pair[1] = {0, 1, 0.1f, 0.4f, 0.3f, 1, 2, 0.4f, 0.2f, 0.3f, 1, 1.5f, 100};
  std::array<float, 6 + 1> der{};
  const float d = RowDistance(&der);
  const float expected = std::sqrt(2.44f);
  EXPECT_FLOAT_EQ(d, expected);
  // A derivative is the metric term times the difference, divided by the distance: 16 · (-0.3) /
  // 1.562 is about -3.07.
  EXPECT_FLOAT_EQ(der[1], 16 * -0.3f / expected);
  EXPECT_FLOAT_EQ(der[2], 25 * 0.2f / expected);
  EXPECT_EQ(der[3], 0.0f);
  EXPECT_FLOAT_EQ(der[4], -der[1]);
  EXPECT_FLOAT_EQ(der[5], -der[2]);
  // Operator 2 turns x and y round: its rotation enters the second atom's derivatives.
  r.pair[1][10] = 2;
  RowDistance(&der);
  EXPECT_FLOAT_EQ(der[4], der[1]);
  EXPECT_FLOAT_EQ(der[5], der[2]);
}

// At distance zero the usual division by the distance is not possible, so the derivatives must
// come back as zero. The row still counts in the sums: the deviation is 1.5 and its weighted
// square 100 · 1.5² = 225.
TEST_F(Restraints, CoincidingPositionsGiveNoDerivative) {
  EngineRestraints& r = g_engine_restraints;
  Load({"WRES      1"});
  ASSERT_EQ(Read(), 0);
  // Lets parameters 1 to 3 through, so the zeros checked below come from the derivatives and not
  // from the limit.
  g_engine_restraints.ls_param_limit = 3;
  r.restraint_count = 1;
  r.pair[1] = {0, 1, 0.1f, 0.2f, 0.3f, 1, 1, 0.1f, 0.2f, 0.3f, 1, 1.5f, 100};
  for (int c = kAtomX; c <= kAtomZ; ++c) {
    g_refinable_parameters.atom_param[1][c] = c;
    g_refinable_parameters.atom_coef[1][c] = 1;
  }
  std::array<float, 6 + 1> der{};
  EXPECT_EQ(RowDistance(&der), 0.0f);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(der[k], 0.0f);
  AddRestraintsToNormalEquations();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(g_normal_equations.rhs[i], 0.0f);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(g_normal_equations.A(i, j), 0.0f);
  }
  EXPECT_FLOAT_EQ(g_fit_statistics.restr_sum_abs, 1.5f);
  EXPECT_FLOAT_EQ(g_fit_statistics.restr_sum_w2, 225.0f);
}

TEST_F(Restraints, NormalEquationTermsByHand) {
  // Row from atom 1 at (0.1, 0.2, 0.3) to atom 2 at (0.4, 0.2, 0.3) in the 4 × 5 × 6 cell:
  // d = 1.2, target 1.5, weight 100, so Δ = 0.3; ∂d/∂x1 = 16·(−0.3)/1.2 = −4, ∂d/∂x2 = 4.
  Load({"WRES      1"});
  // Reading a WRES record alone already fills the cell metric, which the row written by hand below
  // depends on.
  ASSERT_EQ(Read(), 0);
  EngineRestraints& r = g_engine_restraints;
  r.ls_param_limit = 2;
  r.restraint_count = 1;
  r.pair[1] = {0, 1, 0.1f, 0.2f, 0.3f, 1, 2, 0.4f, 0.2f, 0.3f, 1, 1.5f, 100};
  RefinableParameters& rp = g_refinable_parameters;
  rp.atom_param[1][kAtomX] = 1;
  rp.atom_coef[1][kAtomX] = 1.0f;
  rp.atom_param[2][kAtomX] = 2;
  rp.atom_coef[2][kAtomX] = 0.5f;  // x2 moves by half of parameter 2's shift
  NormalEquations& ne = g_normal_equations;
  // Starting values that are not zero show that the restraint terms are added to what the
  // equations already hold.
  ne.rhs[1] = 1.0f;
  ne.A(1, 1) = 10.0f;
  g_fit_statistics.restr_sum_abs = 99.0f;  // a previous cycle's sums are replaced

  AddRestraintsToNormalEquations();
  // Each derivative is first multiplied by the coefficient of its coordinate, giving -4 for
  // parameter 1 and 4 · 0.5 = 2 for parameter 2. The right side gains weight · Δ · derivative, so
  // -120 and 60; the matrix gains weight · product, so 1600, -800 and 400.
  EXPECT_FLOAT_EQ(ne.rhs[1], 1.0f + 0.3f * 100 * -4);
  EXPECT_FLOAT_EQ(ne.rhs[2], 0.3f * 100 * 2);
  EXPECT_FLOAT_EQ(ne.A(1, 1), 10.0f + 1600.0f);
  EXPECT_FLOAT_EQ(ne.A(1, 2), -800.0f);
  // Both halves of the matrix are filled, not just one triangle.
  EXPECT_FLOAT_EQ(ne.A(2, 1), -800.0f);
  EXPECT_FLOAT_EQ(ne.A(2, 2), 400.0f);
  const FitStatistics& fs = g_fit_statistics;
  EXPECT_FLOAT_EQ(fs.restr_sum_target, 1.5f);
  EXPECT_FLOAT_EQ(fs.restr_sum_abs, 0.3f);
  EXPECT_FLOAT_EQ(fs.restr_sum_w_target2, 225.0f);
  // Weight times squared deviation, 100 · 0.3² = 9; the line above is weight times squared target,
  // 100 · 1.5² = 225.
  EXPECT_FLOAT_EQ(fs.restr_sum_w2, 9.0f);

  // Parameter 2 decoded after the restraints were read: no term for it.
  ne = NormalEquations{};
  r.ls_param_limit = 1;
  AddRestraintsToNormalEquations();
  EXPECT_FLOAT_EQ(ne.rhs[1], -120.0f);
  EXPECT_FLOAT_EQ(ne.A(1, 1), 1600.0f);
  EXPECT_EQ(ne.rhs[2], 0.0f);
  EXPECT_EQ(ne.A(1, 2), 0.0f);
  EXPECT_EQ(ne.A(2, 1), 0.0f);
  EXPECT_EQ(ne.A(2, 2), 0.0f);
  // The limit only keeps terms out of the equations; the row still counts in full in the sums.
  EXPECT_FLOAT_EQ(fs.restr_sum_w2, 9.0f);
}

TEST_F(Restraints, FixedCoordinatesCountOnlyInTheSums) {
  Load({"WRES      1", Cres("Si1", "4 1.7"), Lres(kFourOxygens)});
  g_engine_controls.ls_param_count = 5;
  ASSERT_EQ(Read(), 0);
  ExpandRestraintPairs();
  AddRestraintsToNormalEquations();
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(g_normal_equations.rhs[i], 0.0f);
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(g_normal_equations.A(i, j), 0.0f);
  }
  EXPECT_NEAR(g_fit_statistics.restr_sum_target, 4 * 1.7 + 6 * 1.632993 * 1.7, 1e-4);
  EXPECT_NEAR(g_fit_statistics.restr_sum_w_target2, 4 * 4 * 1.7 * 1.7 + 6 * 2 * std::pow(1.632993 * 1.7, 2.0), 1e-3);
  EXPECT_GT(g_fit_statistics.restr_sum_abs, 0.0f);
}

// An atom and its own image one cell along a move together, so the distance stays at a = 4
// whatever the shift. The derivatives -4 and 4 fall on the same parameter and cancel, while the
// deviation of 0.1 from the target 3.9 still shows in the sums.
TEST_F(Restraints, ImageOneCellAlongACancelsAtSharedIndices) {
  Load({"WRES      1", Cres("Si1", "100 3.9"), Lres({{"Si1", "655001"}})});
  // Set before Read, so that the limit admits all three parameters and the zeros below are a real
  // cancellation.
  g_engine_controls.ls_param_count = 3;
  for (int c = kAtomX; c <= kAtomZ; ++c) {
    g_refinable_parameters.atom_param[1][c] = c;
    g_refinable_parameters.atom_coef[1][c] = 1.0f;
  }
  ASSERT_EQ(Read(), 0);
  ExpandRestraintPairs();
  std::array<float, 6 + 1> der{};
  EXPECT_NEAR(RowDistance(&der), 4.0f, 1e-5f);
  EXPECT_NEAR(der[1], -4.0f, 1e-5f);
  EXPECT_EQ(der[4], -der[1]);
  AddRestraintsToNormalEquations();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(g_normal_equations.rhs[i], 0.0f, 1e-4f);
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(g_normal_equations.A(i, j), 0.0f, 1e-3f);
  }
  EXPECT_NEAR(g_fit_statistics.restr_sum_abs, 0.1f, 1e-5f);
}

// With no rows even the sums keep their old values, whereas a call with rows replaces them. The
// parameter on atom 1 is there so that a stray row would leave a trace in the equations.
TEST_F(Restraints, NoRestraintsLeaveEverythingUntouched) {
  g_normal_equations.rhs[1] = 2.0f;
  g_fit_statistics.restr_sum_w2 = 7.0f;
  g_refinable_parameters.atom_param[1][kAtomX] = 1;
  g_refinable_parameters.atom_coef[1][kAtomX] = 1.0f;
  ExpandRestraintPairs();
  AddRestraintsToNormalEquations();
  EXPECT_EQ(g_engine_restraints.restraint_count, 0);
  EXPECT_EQ(g_normal_equations.rhs[1], 2.0f);
  EXPECT_EQ(g_normal_equations.A(1, 1), 0.0f);
  EXPECT_EQ(g_fit_statistics.restr_sum_w2, 7.0f);
}

TEST_F(Restraints, LigandRowsUseThePhaseOfTheirFirstAtom) {
  g_engine_controls.phase_count = 2;
  g_phase_cells.cell_as_read[2] = {0, 10, 10, 10, 90, 90, 90};
  SetAtoms(2, {"P1", "P2"});  // atoms 8 and 9
  g_phase_operators.operator_count[2] = 1;
  SetOperator(2, 1, kIdentity);
  // Centre in phase 1; ligands 1 and 2 named from phase 2.
  Load({"WRES      1", Cres("Si1", "1 2.0"), Lres({{"P1", ""}, {"P2", ""}, {"O3", ""}, {"O4", ""}})});
  ASSERT_EQ(Read(), 0);
  ExpandRestraintPairs();
  // Index 4 is row 5, the first ligand-ligand row after the four bonds, and both of its atoms
  // belong to phase 2.
  ASSERT_EQ(RowAtoms()[4], (std::pair<int, int>{8, 9}));
  auto& row = g_engine_restraints.pair[5];
  // Leaves a difference of 0.1 along a alone. The cell of phase 2 makes that 1.0, while the
  // centre's phase with a = 4 would give 0.4.
  row[2] = 0.1f;
  row[3] = row[4] = row[7] = row[8] = row[9] = 0.0f;
  std::array<float, 6 + 1> der{};
  float d = 0.0f;
  ComputeRestraintDistance(5, der, d);
  EXPECT_FLOAT_EQ(d, 1.0f);  // phase 2's a = 10
}

}  // namespace
}  // namespace torval
