/*
 * Checks how a least-squares parameter index is traced back to the value it refines, both as
 * listing text and as a number for coupled parameters. The fixture spreads distinct indices over
 * the global, phase and atom tables, with two indices deliberately used twice to pin down the
 * search order. Describe wraps the text lookup, and GetCoupledParameterValue is tested on the same
 * tables. A final test without the fixture sets one slot at a time to tie each named slot constant
 * to its record field.
 */
#include "engine/lsq/parameter_description.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "engine/state.h"

namespace torval {
namespace {

// The tables are shared globals, so the state is cleared both before and after each test.
class ParameterDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearEngineCommons();
    RefinableParameters& rp = g_refinable_parameters;
    g_engine_controls.phase_count = 2;
    // Atoms are numbered straight through the phases: atoms 1 and 2 belong to phase 1, and atom 3
    // (Na2) is the first of phase 2.
    g_pattern_setup.atoms_in_phase[1] = 2;
    g_pattern_setup.atoms_in_phase[2] = 1;
    g_engine_labels.atom_label[1].Assign("O1");
    g_engine_labels.atom_label[2].Assign("Si1");
    g_engine_labels.atom_label[3].Assign("Na2");
    // Every global slot refined except slot 1, so that index 0 names the zero point.
    for (int i = 2; i <= 30; ++i) rp.global_param[i] = 100 + i;
    // These assignments overwrite some of the fillers 102 to 130 and so must follow the loop. The
    // fillers lie outside the indices looked up below and can't match by accident.
    rp.global_param[kGlobalDisplacement] = 1;
    rp.global_param[kGlobalBackgroundFirst + 2] = 2;  // BKGR 3
    rp.global_param[kGlobalHOverL] = 4;               // AXID 2
    rp.global_param[kGlobalWavelength] = 6;           // the wavelength
    rp.phase_param[1][kPhaseScale] = 7;               // scale of phase 1
    rp.phase_param[1][kPhaseOverallB] = 8;
    rp.phase_param[1][kPhasePreferred2] = 9;
    rp.phase_param[1][kPhaseAsymmetry] = 10;
    rp.phase_param[1][kPhaseStrain] = 11;
    rp.phase_param[1][kPhaseSize] = 12;
    rp.phase_param[2][kPhaseEta0Right] = 13;
    rp.phase_param[2][kPhaseG33] = 14;
    rp.phase_param[2][kPhaseVRight] = 15;
    rp.atom_param[2][kAtomB] = 16;          // B of Si1
    rp.atom_param[2][kAtomOccupancy] = 17;  // occupancy of Si1
    rp.atom_param[3][kAtomBeta13] = 18;     // β13 of Na2
    // Index 7 now sits in phase 1's scale and in an atom of phase 2; the lookups must settle on
    // the scale.
    rp.atom_param[3][kAtomY] = 7;           // shares the scale's index
    rp.atom_param[1][kAtomX] = 19;
    // Index 19 is also x of O1 in phase 1. The expected text names O1, so the description search
    // finishes phase 1 with its atoms before it turns to phase 2.
    rp.phase_param[2][kPhaseU] = 19;  // phase slot of phase 2 after an atom of phase 1
  }
  void TearDown() override { ClearEngineCommons(); }
};

std::string Describe(int index) {
  ParameterText text;
  DescribeParameter(index, text);
  // Returns an owning string, since text ends with this function.
  return std::string(text.View());
}

// The text is 20 characters wide: the phase in the first 8, the keyword from column 10, the field
// number right-aligned in two columns, then the atom label from column 17. Global parameters leave
// the phase blank, and an index that nothing carries gives 20 blanks.
TEST_F(ParameterDescriptionTest, NamesRecordKeywordAndPosition) {
  struct Case {
    int index;
    // Compared whole, so the padding blanks count. The number is the field's position in its
    // record, not the slot: the asymmetry reads ASYM 2 and the second preferred-orientation value
    // ASYM 3.
    const char* text;
  } cases[] = {
      {0, "         ZETT 1     "},
      {1, "         ZETT 2     "},
      {2, "         BKGR 3     "},
      {4, "         AXID 2     "},
      {6, "         AXID 3     "},  // the wavelength
      {7, "PHASE  1 SCAL 1     "},  // the first value of a shared index
      {8, "PHASE  1 BOVR 1     "},
      {9, "PHASE  1 ASYM 3     "},
      {10, "PHASE  1 ASYM 2     "},
      {11, "PHASE  1 HWTH 7     "},  // strain
      {12, "PHASE  1 HWTH 8     "},  // size
      {13, "PHASE  2 PKSH 4     "},
      {14, "PHASE  2 CELL 3     "},
      {15, "PHASE  2 HWTH 5     "},
      {16, "PHASE  1 XYZ  5 Si1 "},
      {17, "PHASE  1 XYZ  4 Si1 "},
      {18, "PHASE  2 BETA 5 Na2 "},
      {19, "PHASE  1 XYZ  1 O1  "},
      {300, "                    "},  // carried by no value
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.index), c.text) << c.index;
}

// A coupled index is 500 plus its master's, and the result is the factor times the master's
// current value: 511 with the factor 2 gives 2 * 0.125 = 0.25.
TEST_F(ParameterDescriptionTest, CoupledValueFollowsItsMaster) {
  RefinableParameters& rp = g_refinable_parameters;
  rp.phase_value[1][kPhaseStrain] = 0.125f;  // strain, parameter 11
  rp.atom_value[2][kAtomOccupancy] = 0.75f;  // occupancy, parameter 17
  rp.atom_value[3][kAtomY] = 0.3f;           // parameter 7 also refines phase 1's scale
  rp.phase_value[1][kPhaseScale] = 2.5f;
  ConsoleCapture console;
  EXPECT_EQ(GetCoupledParameterValue(511, 2.0f), 0.25f);
  EXPECT_EQ(GetCoupledParameterValue(517, -1.0f), -0.75f);
  // The atom value that shares index 7 would give 0.3 instead.
  EXPECT_EQ(GetCoupledParameterValue(507, 1.0f), 2.5f);  // phase values before atoms
  EXPECT_EQ(console.Text(), "");
}

// Global values are not searched for a master, so 502 fails although parameter 2 exists. For 500
// the remainder is 0, the same as the mark of an unrefined slot, and it must not match one. A
// result of 0 alone can't show this; the warning does.
TEST_F(ParameterDescriptionTest, MasterNotFoundWarnsAndGivesZero) {
  // Parameter 2 refines only a background coefficient; 500 is a master that is not refined.
  for (int index : {502, 500}) {
    // A fresh capture for each index keeps the line count to a single call.
    ConsoleCapture console;
    EXPECT_EQ(GetCoupledParameterValue(index, 1.0f), 0.0f);
    // Stops here if nothing was printed, before the first line is accessed.
    ASSERT_EQ(console.Lines().size(), 1u);
    EXPECT_EQ(console.Lines()[0], "   *** WARNING    Reset did not work          " + std::to_string(index) + " ***");
  }
}

// Each named slot holds the value of the record field that the listing names for it.
TEST(ParameterSlots, NamedSlotsHoldTheirRecordFields) {
  // Selects which of the three tables the slot number indexes.
  enum Kind { kPhase, kAtom, kGlobal };
  struct Case {
    Kind kind;
    int slot;
    const char* text;
  } cases[] = {
      {kPhase, kPhaseScale, "PHASE  1 SCAL 1     "},     {kPhase, kPhaseOverallB, "PHASE  1 BOVR 1     "},
      {kPhase, kPhaseU, "PHASE  1 HWTH 1     "},         {kPhase, kPhaseV, "PHASE  1 HWTH 2     "},
      {kPhase, kPhaseW, "PHASE  1 HWTH 3     "},         {kPhase, kPhaseG11, "PHASE  1 CELL 1     "},
      {kPhase, kPhaseG22, "PHASE  1 CELL 2     "},       {kPhase, kPhaseG33, "PHASE  1 CELL 3     "},
      {kPhase, kPhaseG23, "PHASE  1 CELL 4     "},       {kPhase, kPhaseG13, "PHASE  1 CELL 5     "},
      {kPhase, kPhaseG12, "PHASE  1 CELL 6     "},       {kPhase, kPhasePreferred1, "PHASE  1 ASYM 1     "},
      {kPhase, kPhasePreferred2, "PHASE  1 ASYM 3     "}, {kPhase, kPhaseAsymmetry, "PHASE  1 ASYM 2     "},
      {kPhase, kPhaseEta0, "PHASE  1 PKSH 1     "},      {kPhase, kPhaseEta1, "PHASE  1 PKSH 2     "},
      {kPhase, kPhaseEta2, "PHASE  1 PKSH 3     "},      {kPhase, kPhaseURight, "PHASE  1 HWTH 4     "},
      {kPhase, kPhaseVRight, "PHASE  1 HWTH 5     "},    {kPhase, kPhaseWRight, "PHASE  1 HWTH 6     "},
      {kPhase, kPhaseEta0Right, "PHASE  1 PKSH 4     "}, {kPhase, kPhaseEta1Right, "PHASE  1 PKSH 5     "},
      {kPhase, kPhaseEta2Right, "PHASE  1 PKSH 6     "}, {kPhase, kPhaseStrain, "PHASE  1 HWTH 7     "},
      {kPhase, kPhaseSize, "PHASE  1 HWTH 8     "},
      {kAtom, kAtomX, "PHASE  1 XYZ  1 O1  "},           {kAtom, kAtomY, "PHASE  1 XYZ  2 O1  "},
      {kAtom, kAtomZ, "PHASE  1 XYZ  3 O1  "},           {kAtom, kAtomOccupancy, "PHASE  1 XYZ  4 O1  "},
      {kAtom, kAtomB, "PHASE  1 XYZ  5 O1  "},           {kAtom, kAtomBeta11, "PHASE  1 BETA 1 O1  "},
      {kAtom, kAtomBeta22, "PHASE  1 BETA 2 O1  "},      {kAtom, kAtomBeta33, "PHASE  1 BETA 3 O1  "},
      {kAtom, kAtomBeta12, "PHASE  1 BETA 4 O1  "},      {kAtom, kAtomBeta13, "PHASE  1 BETA 5 O1  "},
      {kAtom, kAtomBeta23, "PHASE  1 BETA 6 O1  "},
      {kGlobal, kGlobalZero, "         ZETT 1     "},      {kGlobal, kGlobalDisplacement, "         ZETT 2     "},
      {kGlobal, kGlobalBackgroundFirst, "         BKGR 1     "},
      {kGlobal, kGlobalBackgroundLast, "         BKGR25     "},
      {kGlobal, kGlobalSOverL, "         AXID 1     "},    {kGlobal, kGlobalHOverL, "         AXID 2     "},
      {kGlobal, kGlobalWavelength, "         AXID 3     "},
  };
  for (const Case& c : cases) {
    // Clearing in each pass leaves parameter 1 in a single slot; a slot left over from an earlier
    // case could be found first and hide a wrong constant.
    ClearEngineCommons();
    g_engine_controls.phase_count = 1;
    g_pattern_setup.atoms_in_phase[1] = 1;
    g_engine_labels.atom_label[1].Assign("O1");
    // The conditional below yields the chosen table element itself, so the assignment writes into
    // the phase, atom or global table according to the kind.
    RefinableParameters& rp = g_refinable_parameters;
    (c.kind == kPhase ? rp.phase_param[1][c.slot] : c.kind == kAtom ? rp.atom_param[1][c.slot] : rp.global_param[c.slot]) =
        1;
    EXPECT_EQ(Describe(1), c.text) << c.slot;
  }
  // This test has no fixture to clear the shared state after it.
  ClearEngineCommons();
}

}  // namespace
}  // namespace torval
