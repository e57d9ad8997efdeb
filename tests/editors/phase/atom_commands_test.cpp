/*
 * Checks the atom editing commands on a small atom list held in global tables. Phases lie one
 * after another in one 1-based list, so changing the size of phase 1 shifts the atoms of phase 2.
 * SetAtoms resets that shared state and fills it with one-letter labels, a command runs, and
 * Labels reads the whole list back as a string to compare. The last test covers the list text,
 * typed atom types and label checks.
 */
#include "editors/phase/atom_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "project/project.h"

namespace torval {
namespace {

// Phase 1 holds `first` (one letter per atom), phase 2 holds `second`.
void SetAtoms(const std::string& first, const std::string& second) {
  ResetProjectState();
  g_job_control.phase_count = 2;
  g_phase_table.atom_count[1] = static_cast<int>(first.size());
  g_phase_table.atom_count[2] = static_cast<int>(second.size());
  const std::string all = first + second;
  for (std::size_t j = 0; j < all.size(); ++j) {
    // Slot 0 stays unused. Type and site are derived from the starting position, so C in ABCDE
    // gets type 3 and site 12, which later shows whether its data moved along with its label.
    g_atom_list.label[j + 1].Assign(std::string(1, all[j]));
    g_atom_list.atom_type[j + 1] = static_cast<int>(j + 1);
    g_atom_list.site[j + 1][1] = static_cast<int>(j + 10);
  }
  g_editor_requests.current_phase = 1;
}

std::string Labels() {
  std::string s;
  for (int j = 1; j <= PhaseAtomTotal(); ++j) s += g_atom_list.label[static_cast<std::size_t>(j)].Trimmed();
  return s;
}

TEST(AtomCommandsTest, MoveCopyAndDeleteByTheWorkedExamples) {
  struct Case {
    const char* command;
    int f, t, d;
    const char* result;  // phase 1, then phase 2 (XY)
    int status;
  };
  // The destination d names the atom to insert before: moving 2-3 to 5 puts BC ahead of E. Zero or
  // a number past the end appends, and a destination inside the moved range changes nothing yet
  // still reports success.
  const Case cases[] = {
      {"move", 2, 3, 5, "ADBCEXY", kAtomsDone},      {"move", 4, 5, 1, "DEABCXY", kAtomsDone},
      {"move", 2, 3, 0, "ADEBCXY", kAtomsDone},      {"move", 2, 3, 9, "ADEBCXY", kAtomsDone},
      {"move", 2, 3, 3, "ABCDEXY", kAtomsDone},      {"copy", 2, 3, 1, "BCABCDEXY", kAtomsDone},
      {"copy", 1, 1, 0, "ABCDEAXY", kAtomsDone},     {"delete", 2, 4, 0, "AEXY", kAtomsDone},
      {"delete", 1, 5, 0, "XY", kAtomsDone},         {"delete", 3, 2, 0, "ABCDEXY", kAtomsInvalidRange},
      {"move", 0, 0, 0, "ABCDEXY", kAtomsInvalidRange}, {"copy", 4, 6, 1, "ABCDEXY", kAtomsInvalidRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.f) + " " + std::to_string(c.t) + " " + std::to_string(c.d));
    SetAtoms("ABCDE", "XY");
    const std::string command = c.command;
    const int status = command == "delete" ? DeleteAtoms(1, c.f, c.t) : MoveCopyAtoms(1, c.f, c.t, c.d, command == "copy");
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(Labels(), c.result);
    EXPECT_EQ(g_phase_table.atom_count[2], 2);
    // Every atom keeps its own type and site integers.
    for (int j = 1; j <= PhaseAtomTotal(); ++j) {
      // Labels are unique letters, so the letter gives the starting position even for a copied
      // atom.
      const std::size_t k = static_cast<std::size_t>(j);
      const int original = std::string("ABCDEXY").find(g_atom_list.label[k].Trimmed()[0]) + 1;
      EXPECT_EQ(g_atom_list.atom_type[k], original);
      EXPECT_EQ(g_atom_list.site[k][1], original + 9);
    }
  }
}

TEST(AtomCommandsTest, MovesInTheSecondPhaseLeaveTheFirstAlone) {
  // Atom numbers count within the phase here: 2 to 3 means YZ, not list positions 2 and 3.
  SetAtoms("AB", "XYZ");
  EXPECT_EQ(MoveCopyAtoms(2, 2, 3, 1, false), kAtomsDone);
  EXPECT_EQ(Labels(), "ABYZX");
  EXPECT_EQ(MoveCopyAtoms(2, 1, 1, 0, true), kAtomsDone);
  EXPECT_EQ(Labels(), "ABYZXY");
  EXPECT_EQ(g_phase_table.atom_count[2], 4);
}

TEST(AtomCommandsTest, PlacesOpenInThePhaseAndTheListStopsAt500) {
  SetAtoms("ABC", "XY");
  EXPECT_EQ(OpenAtomPlace(1, 4), kAtomsDone);  // Add in phase 1: phase 2 moves up
  g_atom_list.label[4].Assign("N");
  EXPECT_EQ(Labels(), "ABCNXY");
  // The place is a position in the whole list: X is now at 5 and Y at 6.
  EXPECT_EQ(OpenAtomPlace(2, 6), kAtomsDone);  // Insert at phase 2's second atom
  g_atom_list.label[6].Assign("M");
  EXPECT_EQ(Labels(), "ABCNXMY");
  EXPECT_EQ(g_phase_table.atom_count[1], 4);
  EXPECT_EQ(g_phase_table.atom_count[2], 3);

  SetAtoms("A", "");
  // Setting the count directly leaves exactly one free place.
  g_phase_table.atom_count[1] = kMaxAtoms - 1;
  EXPECT_EQ(OpenAtomPlace(1, kMaxAtoms), kAtomsDone);         // the 500th atom
  EXPECT_EQ(OpenAtomPlace(1, kMaxAtoms + 1), kAtomsListFull);
  EXPECT_EQ(MoveCopyAtoms(1, 1, 1, 0, true), kAtomsListFull);
  EXPECT_EQ(g_phase_table.atom_count[1], kMaxAtoms);
}

TEST(AtomCommandsTest, ListLinesTypesAndLabels) {
  SetAtoms("A", "");
  g_atom_list.label[1].Assign("Si1");
  g_atom_list.atom_type[1] = 14;
  g_atom_list.params[1] = {0, 0.465f, 0.0f, 0.166667f, 1.0f, 0.6f};
  g_atom_list.params_cw[1] = {0, 81.0f, 0, 0, 0, 11.25f};
  // The codeword 11.25 is expected as 11.3, so a tie rounds away from zero.
  EXPECT_EQ(AtomListLine(1, 1), "  1\tSi1 \t 14\t 0.46500\t 0.00000\t 0.16667\t 1.00000\t 0.600\t  81.0\t   0.0\t   0.0\t   0.0\t  11.3");
  struct TypeCase {
    float typed;
    int stored;
  };
  // Values of zero or less give 8 and large ones stop at 100; 1e30 would not fit an int, so it
  // must be bounded before conversion.
  for (const TypeCase& c : {TypeCase{0.0f, 8}, TypeCase{-3.0f, 8}, TypeCase{14.4f, 14}, TypeCase{150.0f, 100},
                            TypeCase{1e30f, 100}, TypeCase{100.4f, 100}}) {
    EXPECT_EQ(DialogAtomType(c.typed), c.stored) << c.typed;
  }
  EXPECT_TRUE(AtomLabelAcceptable("O1"));
  EXPECT_TRUE(AtomLabelAcceptable(""));
  EXPECT_FALSE(AtomLabelAcceptable("O,1"));
  EXPECT_FALSE(AtomLabelAcceptable("O\t1"));
}

}  // namespace
}  // namespace torval
