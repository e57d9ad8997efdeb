/*
 * Tests the restraint setup editor through global state: a search lists symmetry images of the
 * phase's atoms around a centre, an add turns selected candidates into a restraint, and a commit
 * writes the result to the project. Opening copies the project's restraints into a working list,
 * and adds and deletes change that copy alone until the commit. An add relies on the centre and
 * candidates left by the last search, so the tests open, search and then add in that order.
 */
#include "editors/phase/restraint_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "project/project.h"

namespace torval {
namespace {

// The globals outlive a test, so both resets run before the fixture fills them. Arrays count from
// 1, hence the leading 0 in the braced values. Atoms of all phases share one list: phase 1 owns
// entry 1 (Z), so phase 2 starts at entry 2, and centre 1 in a search means A.
class RestraintSetupTest : public ::testing::Test {
 protected:
  // Phase 2 in P -1 with a 5 Å cubic cell: A at the origin and B 1.5 Å from it along x.
  void SetUp() override {
    ResetProjectState();
    ResetRestraintSetupState();
    g_editor_requests.current_phase = 2;
    g_phase_table.atom_count[1] = 1;
    g_phase_table.atom_count[2] = 2;
    g_phase_table.space_group[2].Assign("P -1");
    g_phase_table.cell[2] = {0, 5, 5, 5, 90, 90, 90};
    g_atom_list.label[1].Assign("Z");
    g_atom_list.label[2].Assign("A");
    g_atom_list.label[3].Assign("B");
    // A quarter of the 5 Å edge puts B 1.25 Å from A.
    g_atom_list.params[3][1] = 0.25f;
    g_restraint_list.restraint_count = 1;
    g_restraint_list.atom_labels[1][1].Assign("Q");
    g_restraint_list.values[1] = {0, 5.0f, 2.0f};
  }
};

TEST_F(RestraintSetupTest, SearchFindsEveryImageInTheWindowInLoopOrder) {
  OpenRestraintSetup();
  const RestraintSetupState& s = g_restraint_setup;
  EXPECT_EQ(s.working_count, 1);
  EXPECT_EQ(s.ligand_count, 4);
  EXPECT_EQ(s.operator_count, 2);
  EXPECT_EQ(s.phase_atom_count, 2);
  EXPECT_EQ(s.metric[1], 25.0f);
  EXPECT_FALSE(s.add_enabled);

  // B at +1.25 Å (operator 1) and -1.25 Å (operator 2); the window's ends are inclusive.
  ASSERT_EQ(SearchRestraintCandidates(1, 1.25f, 1.25f), kSetupDone);
  ASSERT_EQ(s.candidate_count, 2);
  EXPECT_EQ(s.candidate_labels[1].Str(), "B");
  EXPECT_EQ(s.candidate_codes[1], 555001);
  EXPECT_EQ(s.candidate_codes[2], 555002);
  EXPECT_FLOAT_EQ(s.candidate_distances[2], 1.25f);
  EXPECT_TRUE(s.add_enabled);

  // A minimum of 0 lets the centre itself in, once for each operator that keeps it (A lies on
  // the centre of symmetry); B of the next cells at 3.75 Å along -x and +x.
  ASSERT_EQ(SearchRestraintCandidates(1, 0.0f, 3.75f), kSetupDone);
  ASSERT_EQ(s.candidate_count, 6);
  const std::vector<std::string> labels{"A", "A", "B", "B", "B", "B"};
  // The last three digits are the operator and the first three the cell shifts, with 5 for none.
  // 455001 is B at 0.25 - 1 = -0.75, and 655002 is its inverse at -0.25 + 1 = 0.75, both 3.75 Å
  // away. Atoms vary slowest, then operators, then cells.
  const std::vector<int> codes{555001, 555002, 455001, 555001, 555002, 655002};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(s.candidate_labels[static_cast<std::size_t>(k)].Str(), labels[static_cast<std::size_t>(k - 1)]);
    EXPECT_EQ(s.candidate_codes[static_cast<std::size_t>(k)], codes[static_cast<std::size_t>(k - 1)]);
  }
  EXPECT_EQ(s.candidate_distances[1], 0.0f);
  EXPECT_FLOAT_EQ(s.candidate_distances[6], 3.75f);

  EXPECT_EQ(SearchRestraintCandidates(0, 0.0f, 3.0f), kSetupNoCentralAtom);
}

TEST_F(RestraintSetupTest, SearchStopsAtTheTwentySixthCandidate) {
  OpenRestraintSetup();
  // Overflow is reported, yet the candidates found so far stay listed and can still be added.
  EXPECT_EQ(SearchRestraintCandidates(1, 0.0f, 9.0f), kSetupTooManyCandidates);
  EXPECT_EQ(g_restraint_setup.candidate_count, kMaxRestraintCandidates);
  EXPECT_TRUE(g_restraint_setup.add_enabled);
  std::string caption, text;
  RestraintSetupMessage(kSetupTooManyCandidates, caption, text);
  EXPECT_EQ(caption, "Too many distances");
  EXPECT_EQ(text, "Only  25 distances allowed");
}

TEST_F(RestraintSetupTest, AddDeleteCommitAndCancel) {
  OpenRestraintSetup();
  RestraintSetupState& s = g_restraint_setup;
  const std::vector<int> none;
  // The empty selection is also the wrong size here, so this result shows that the enabled check
  // comes before the ligand count check.
  EXPECT_EQ(AddRestraint(none, 1.62f, 10000.0f), kSetupAddDisabled);
  SearchRestraintCandidates(1, 0.0f, 3.75f);
  SearchRestraintCandidates(2, 1.25f, 1.25f);  // the centre is that of the last search
  EXPECT_EQ(AddRestraint(none, 1.62f, 10000.0f), kSetupWrongLigandCount);
  std::string caption, text;
  RestraintSetupMessage(kSetupWrongLigandCount, caption, text);
  EXPECT_EQ(text, "You must select exactly 4 ligand(s)");

  s.ligand_count = 1;
  const std::vector<int> second{2};
  // Around B the candidates are A by operator 1 and A by operator 2, so position 2 stores 555002.
  // Slot 1 holds the centre with code 0, and ligands start at slot 2.
  ASSERT_EQ(AddRestraint(second, 1.25f, 50.5f), kSetupDone);
  EXPECT_EQ(s.working_count, 2);
  EXPECT_EQ(s.working_labels[2][1].Str(), "B");
  EXPECT_EQ(s.working_codes[2][1], 0);
  EXPECT_EQ(s.working_labels[2][2].Str(), "A");
  EXPECT_EQ(s.working_codes[2][2], 555002);
  EXPECT_TRUE(s.working_labels[2][3].IsBlank());
  // The third argument goes into value 1 and the second into value 2.
  EXPECT_EQ(s.working_values[2][1], 50.5f);
  EXPECT_EQ(s.candidate_count, 0);
  EXPECT_FALSE(s.add_enabled);

  // A tetrahedron's ligands in any click order are stored in list order.
  s.ligand_count = 4;
  // The previous add emptied the candidates, so another needs a fresh search.
  SearchRestraintCandidates(1, 0.0f, 3.75f);
  const std::vector<int> clicks{4, 1, 3, 2};
  ASSERT_EQ(AddRestraint(clicks, 1.62f, 10000.0f), kSetupDone);
  EXPECT_EQ(s.working_codes[3][2], 555001);
  EXPECT_EQ(s.working_codes[3][4], 455001);
  EXPECT_EQ(s.working_codes[3][7], 0);

  // Cancel: RestraintList as it was.
  EXPECT_EQ(g_restraint_list.restraint_count, 1);

  EXPECT_EQ(DeleteRestraint(0), kSetupNoRestraintSelected);
  // Later restraints move down to close the gap.
  ASSERT_EQ(DeleteRestraint(2), kSetupDone);
  EXPECT_EQ(s.working_count, 2);
  EXPECT_EQ(s.working_values[2][2], 1.62f);  // the former restraint 3
  CommitRestraintSetup();
  EXPECT_EQ(g_restraint_list.restraint_count, 2);
  EXPECT_EQ(g_restraint_list.atom_labels[1][1].Str(), "Q");
  EXPECT_EQ(g_restraint_list.symmetry_codes[2][4], 455001);
}

TEST_F(RestraintSetupTest, FullListAndRejectedSymbol) {
  g_restraint_list.restraint_count = kMaxRestraintGroups;
  OpenRestraintSetup();
  SearchRestraintCandidates(1, 1.25f, 1.25f);
  // With one ligand wanted, one selected and candidates present, only the full list can stop the
  // add.
  g_restraint_setup.ligand_count = 1;
  const std::vector<int> first{1};
  EXPECT_EQ(AddRestraint(first, 1.62f, 1.0f), kSetupListFull);
  EXPECT_EQ(g_restraint_setup.working_count, kMaxRestraintGroups);

  ConsoleCapture capture;
  g_phase_table.space_group[2].Assign("Q 9 9");
  // Opening again derives the operators from the new symbol. With none, even the 9 Å window that
  // overflowed before finds nothing, and the search still succeeds.
  OpenRestraintSetup();
  EXPECT_EQ(g_restraint_setup.operator_count, 0);
  EXPECT_EQ(SearchRestraintCandidates(1, 0.0f, 9.0f), kSetupDone);
  EXPECT_EQ(g_restraint_setup.candidate_count, 0);
}

}  // namespace
}  // namespace torval
