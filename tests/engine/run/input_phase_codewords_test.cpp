// Atom and phase codewords of the input reader: reading, blocking, listing and decoding, and the
// end of the input.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "phase_input_support.h"

namespace torval {
namespace {

using test::FindLine;
using test::LoadFixture;
using test::LoadRecords;
using test::PrepareEngine;
using test::RefineEverything;
using test::ScratchDir;
using test::TrimmedLines;

// Shorthand for the global table in which decoding leaves a parameter index, a coefficient and a
// value for each slot. Atom and phase rows and their slots count from 1. The table is global and
// outlives a single test, so a test has to prepare the engine before it loads records of its own.
RefinableParameters& RP() { return g_refinable_parameters; }

// Reads one phase of the loaded records up to and including the atom codewords.
int ReadThroughAtomCodewords(InputReaderState& state, int phase = 1) {
  // The chain stops at the first step that returns nonzero, so no later step works on a phase
  // whose earlier step failed. SetUpPhaseCell comes last because it needs both the space group
  // taken by the header step and the cell taken with the profile records.
  if (ReadPhaseHeader(state, phase) != 0 || ReadPhaseAtoms(state, phase) != 0 ||
      ReadPhaseProfileRecords(state, phase) != 0 || SetUpPhaseCell(state, phase) != 0) {
    return 1;
  }
  // Atom codewords are listed and decoded by this one call, so a caller can check atom indices and
  // coefficients right after it. The codewords of the phase itself still wait for
  // ReadPhaseCodewords and DecodePhaseCodewords.
  return ReadAtomCodewords(state, phase);
}

// A codeword is ten times the user's parameter number plus a coefficient, and its sign goes to the
// coefficient: 21 is parameter 2 with coefficient 1. Decoding replaces the user's numbers by
// consecutive indices in the order they are met. Phase 1 of the fixture uses the numbers 1, 2, 7,
// 9 and 10, which become the indices 1 to 5.
TEST(PhaseCodewordInput, TwoPhaseRefinementNumbersParametersInOrder) {
  ConsoleCapture console;
  ListingCapture listing;
  PrepareEngine(1, 1, 2);
  InputReaderState state;
  RefineEverything(state);
  LoadFixture("corundum_quartz.rec");
  ASSERT_EQ(ReadPhaseLoop(state), 0) << console.Text();
  ASSERT_EQ(CompleteInput(state), 0) << console.Text();
  // Atoms of phase 1, phase 1, atoms of phase 2, phase 2.
  EXPECT_EQ(RP().atom_param[1][kAtomZ], 1);
  EXPECT_EQ(RP().atom_param[2][kAtomX], 2);
  EXPECT_EQ(RP().phase_param[1][kPhaseScale], 3);
  EXPECT_EQ((std::array<int, 6>{RP().phase_param[1][kPhaseG11], RP().phase_param[1][kPhaseG22], RP().phase_param[1][kPhaseG33],
                                RP().phase_param[1][kPhaseG23], RP().phase_param[1][kPhaseG13], RP().phase_param[1][kPhaseG12]}),
            (std::array<int, 6>{4, 4, 5, 0, 0, 4}));  // corundum, hexagonal axes: 2a*b* cos γ* = a*²
  // Sharing index 4 is not enough for the tie: the cross term must also move at the same rate as
  // a*², or a shift would break the hexagonal metric.
  EXPECT_EQ(RP().phase_coef[1][kPhaseG12], RP().phase_coef[1][kPhaseG11]);
  // Atom rows run on through the phases. Rows 1 and 2 belong to corundum, so quartz starts at row
  // 3, and since indices run on too, its first one is 5 + 1 = 6.
  EXPECT_EQ(RP().atom_param[3][kAtomX], 6);
  EXPECT_EQ((std::array<int, 3>{RP().atom_param[4][kAtomX], RP().atom_param[4][kAtomY], RP().atom_param[4][kAtomZ]}),
            (std::array<int, 3>{7, 8, 9}));
  EXPECT_EQ(RP().phase_param[2][kPhaseScale], 10);
  // On the hexagonal axes of quartz b*² shares the parameter of a*², so index 11 is used for both
  // and c*² takes 12, the last one counted.
  EXPECT_EQ(RP().phase_param[2][kPhaseG22], 11);
  EXPECT_EQ(RP().phase_param[2][kPhaseG33], 12);
  EXPECT_EQ(g_engine_controls.ls_param_count, 12);
  EXPECT_EQ(TrimmedLines(console.Lines()).back(), "  12 PARAMETERS WILL BE REFINED");

  const auto lines = TrimmedLines(listing.Lines());
  const int coding = FindLine(lines, " ***CODING OF VARIABLES***");
  ASSERT_GT(coding, 0);
  // The codewords are listed with the user's numbers, after the Laue class has cleared the
  // dependent ones. The second cell value therefore shows 0.00 although it decodes to index 4: the
  // tie to a*² is made at decoding, not in the listing.
  const std::vector<std::string> expected = {
      "",
      " ATOM            X         Y         Z         B         G",
      " Al            0.00      0.00     11.00      0.00      0.00",
      " O1           21.00      0.00      0.00      0.00      0.00",
      "",
      " ATOM           B11       B22       B33       B12       B13       B23",
      " Al            0.00      0.00      0.00      0.00      0.00      0.00",
      " O1            0.00      0.00      0.00      0.00      0.00      0.00",
      "",
      " OVERALL SCALE FACTOR            =   71.00",
      " OVERALL TEMP. FACTOR            =    0.00",
      " HALFWIDTH PARAMETERS            =    0.00    0.00    0.00",
      " UNIT CELL PARAMETERS            =   91.00    0.00  101.00",
      "                                      0.00    0.00    0.00",
      " PREFERRED ORIENTATION PARAMETER =    0.00",
      " PREFERRED ORIENTATION PARAMETER =    0.00",
      " ASYMMETRY PARAMETER             =    0.00",
      " PEAK SHAPE PARAMETERS           =    0.00    0.00    0.00",
      " STRAIN PARAMETER                =    0.00",
      " SIZE PARAMETER                  =    0.00",
      "",
      " X-RAY FORM FACTORS",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[coding + 1 + i], expected[i]) << i;
  // Scattering sets that no atom uses lose their factors at the end; their names stay.
  EXPECT_EQ(g_scattering_factors.form_factor[1][1], 0.0f);
  EXPECT_EQ(g_scattering_factors.f_prime[1], 0.0f);
  EXPECT_EQ(g_engine_labels.scattering_set_name[1].Trimmed(), "H");
  // Set 14 is silicon, which an atom of quartz uses, so it keeps its factor while the unused
  // hydrogen set 1 is cleared.
  EXPECT_EQ(g_scattering_factors.form_factor[14][1], 1.0f);
}

TEST(PhaseCodewordInput, RelaxationFactorsOfZeroClearCodewords) {
  // The first five expected values stand in slot order: x, y, z, B, occupancy. The CXYZ record
  // gives the occupancy fourth and B fifth, so its 51 52 is listed as 52 51.
  struct Case {
    const char* name;
    float atomic, thermal;
    std::array<float, 11> expected;
  };
  // An atomic factor of 0 clears all five CXYZ values, B included, even though the thermal factor
  // is 0.5. A thermal factor of 0 clears B but leaves the coordinates and the occupancy 51 alone.
  const Case cases[] = {
      {"atomic 0", 0.0f, 0.5f, {0, 0, 0, 0, 0, 61, 62, 63, 64, 65, 66}},
      {"thermal 0", 1.0f, 0.0f, {21, 31, 41, 0, 51, 0, 0, 0, 0, 0, 0}},
      {"both", 1.0f, 1.0f, {21, 31, 41, 52, 51, 61, 62, 63, 64, 65, 66}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(1, 1, 1);
    InputReaderState state;
    state.relax_atomic = c.atomic;
    state.relax_thermal = c.thermal;
    LoadRecords(dir,
                "PHNA         1\nSPGR      P 1\nCELL      5 6 7 90 90 90\n"
                "XYZ       C1     6  0.1  0.2  0.3  1.0  0.5\n"
                "CXYZ      21 31 41 51 52\nCBET      61 62 63 64 65 66\nCXYZ      99\n");
    ASSERT_EQ(ReadPhaseHeader(state, 1), 0);
    ASSERT_EQ(ReadPhaseAtoms(state, 1), 0);
    ASSERT_EQ(ReadPhaseProfileRecords(state, 1), 0);
    listing.Clear();
    ASSERT_EQ(SetUpPhaseCell(state, 1), 0);
    // Only the listing of the codewords is looked at, before they are decoded.
    ASSERT_EQ(ReadAtomCodewords(state, 1), 0);
    const auto lines = TrimmedLines(listing.Lines());
    const int head = FindLine(lines, " ATOM            X         Y         Z         B         G");
    ASSERT_GT(head, 0);
    std::string line = " C1      ";
    for (int k : {0, 1, 2, 3, 4}) line += FormatFixedField(c.expected[static_cast<std::size_t>(k)], 10, 2);
    EXPECT_EQ(lines[head + 1], line);
    // The CXYZ record is consumed even when it is not read.
    RecordLine data;
    // PHNA counts one atom, so the last CXYZ record belongs to none, and finding it here shows
    // that exactly one was taken. If the case with atomic factor 0 left its record in place, the
    // search would return 21 31 41 51 52, and in a longer project the atoms of the next phase
    // would take codewords that are not theirs.
    ASSERT_TRUE(FindInputRecord("CXYZ", data));
    EXPECT_EQ(data.Trimmed(), "99");
  }
}

TEST(PhaseCodewordInput, BlockingRulesActOnTheFirstControlValue) {
  struct Case {
    const char* name;
    const char* atoms;
    std::vector<std::string> console;
    float blocked_codeword;  // slot 2 of atom 1 after the rule
  };
  // In the first case atom 1's x, 0.4, is the first value that names parameter 21. It lies below
  // 0.5, so both codewords of parameter 31 are cleared, each with a console line of its own,
  // whatever atom 2's 0.6 says. In the second case the first value is 0.6, so atom 2's 0.4 blocks
  // nothing. In the third no codeword names 21, and the rule stays idle although both x values are
  // 0.1.
  const Case cases[] = {
      {"first value below",
       "XYZ       A1     6  0.4  0.1  0.1\nXYZ       A2     6  0.6  0.2  0.2\n"
       "CXYZ      211 311\nCXYZ      211 -312.5\n",
       {"*** Parameter   21 below  0.5000 ***", "    Parameter   31 blocked", "    Parameter   31 blocked"},
       0.0f},
      {"first value above", 
       "XYZ       A1     6  0.6  0.1  0.1\nXYZ       A2     6  0.4  0.2  0.2\n"
       "CXYZ      211 311\nCXYZ      211 -312.5\n",
       {},
       311.0f},
      {"no value names the control",
       "XYZ       A1     6  0.1  0.1  0.1\nXYZ       A2     6  0.1  0.2  0.2\n"
       "CXYZ      0 311\nCXYZ      0 -312.5\n",
       {},
       311.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(1, 1, 1);
    InputReaderState state;
    RefineEverything(state);
    state.block_count = 1;
    // The rule holds plain parameter numbers, not codewords. The coefficient and the sign are left
    // out of the match, so 311 and -312.5 both name parameter 31 and 211 names the control,
    // parameter 21.
    state.block_param[1] = 31;
    state.block_control[1] = 21;
    state.block_threshold[1] = 0.5f;
    LoadRecords(dir, std::string("PHNA         2\nSPGR      P 1\nCELL      5 6 7 90 90 90\n") + c.atoms);
    ASSERT_EQ(ReadThroughAtomCodewords(state), 0) << console.Text();
    EXPECT_EQ(TrimmedLines(console.Lines()), c.console);
    const auto lines = TrimmedLines(listing.Lines());
    const std::string listed = FormatFixedField(c.blocked_codeword, 10, 2);
    // The first column is the codeword of x, which blocking leaves in place: 0 for the case whose
    // name starts with n, 211 for the other two.
    EXPECT_GE(FindLine(lines, " A1      " + FormatFixedField(c.name[0] == 'n' ? 0.0f : 211.0f, 10, 2) + listed +
                                  "      0.00      0.00      0.00"),
              0);
  }
}

// A later occupancy that names the parameter of an earlier one moves by the ratio of the site
// counts (4 and 2) and the sign of its own codeword, whatever the sign of the first.
TEST(PhaseCodewordInput, OccupanciesFollowTheFirstBySiteCount) {
  struct Case {
    const char* name;
    const char* codewords;  // CXYZ occupancy values of the two atoms
    float second;           // coefficient of the second occupancy
  };
  // The occupancy slot holds the occupancy divided by the site count, here 1/4 and 1/2, so the
  // second value has to move 4/2 = 2 times as fast for the two sites to stay equally occupied. The
  // size of either coefficient plays no part: 32 after -31 gives 2 and not 4, and 30.5 before 31
  // does not halve the result.
  const Case cases[] = {
      {"31 and 31", "CXYZ      0 0 0 31\nCXYZ      0 0 0 31\n", 2.0f},
      {"31 and -31", "CXYZ      0 0 0 31\nCXYZ      0 0 0 -31\n", -2.0f},
      {"30.5 and 31", "CXYZ      0 0 0 30.5\nCXYZ      0 0 0 31\n", 2.0f},
      {"-31 and 32", "CXYZ      0 0 0 -31\nCXYZ      0 0 0 32\n", 2.0f},
      {"-31 and -31", "CXYZ      0 0 0 -31\nCXYZ      0 0 0 -31\n", -2.0f},
      {"-31 and 31", "CXYZ      0 0 0 -31\nCXYZ      0 0 0 31\n", 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(1, 1, 1);
    g_engine_debug_flag.debug_mode = 1;
    InputReaderState state;
    RefineEverything(state);
    LoadRecords(dir, std::string("PHNA         2\nSPGR      P 1\nCELL      5 6 7 90 90 90\n"
                                 "XYZ       A1     6  0.1  0.1  0.1  1.0  0.5  4\n"
                                 "XYZ       A2     6  0.2  0.2  0.2  1.0  0.5  2\n") +
                         c.codewords);
    ASSERT_EQ(ReadThroughAtomCodewords(state), 0) << console.Text();
    // The user's number 3 is the first one met and becomes index 1. Both atoms must carry that
    // index, or the two occupancies would be refined apart.
    EXPECT_EQ(RP().atom_param[1][kAtomOccupancy], 1);
    EXPECT_EQ(RP().atom_param[2][kAtomOccupancy], 1);
    EXPECT_FLOAT_EQ(RP().atom_coef[2][kAtomOccupancy], c.second);
    const auto lines = TrimmedLines(listing.Lines());
    // The last number is the first atom's site count with the sign of its codeword but not its
    // size: 4.00 for 30.5 as well as for 31, and -4.00 for -31. Case names begin with the first
    // codeword, so a leading minus picks the sign.
    EXPECT_GE(FindLine(lines, "Multiplicity check 1     4    3    1" + FormatFixedField(c.name[0] == '-' ? -4.0 : 4.0, 10, 2)),
              0);
  }
}

// The first occupancy of a phase that names a parameter keeps its own coefficient even when an
// earlier value (another kind of value, or a value of an earlier phase) met the parameter first.
TEST(PhaseCodewordInput, FirstOccupancyOfThePhaseKeepsItsCoefficient) {
  struct Case {
    const char* name;
    const char* codewords;  // CXYZ of the atoms of phase 1 (site counts 4 and 2), then of phase 2's atom
    std::array<float, 3> occupancy;  // coefficients of the three occupancies
  };
  // An atom is decoded in slot order, so x in slot 1 or B in slot 4 meets parameter 3 before the
  // occupancy in slot 5 does. The occupancy must still count as the first of its kind: in the
  // second case 32 keeps its coefficient 2, and the -31 of the next atom becomes -(4/2) = -2.
  const Case cases[] = {
      {"x of the same atom first", "CXYZ      31 0 0 31\nCXYZ      0 0 0 31\n", {1, 2, 0}},
      {"B of the same atom first", "CXYZ      0 0 0 32 31\nCXYZ      0 0 0 -31\n", {2, -2, 0}},
      {"earlier phase first", "CXYZ      0 0 0 31\nCXYZ\nCXYZ      0 0 0 32\n", {1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(1, 1, 2);
    InputReaderState state;
    RefineEverything(state);
    LoadRecords(dir, std::string("PHNA         2\nSPGR      P 1\nCELL      5 6 7 90 90 90\n"
                                 "XYZ       A1     6  0.1  0.1  0.1  1.0  0.5  4\n"
                                 "XYZ       A2     6  0.2  0.2  0.2  1.0  0.5  2\n"
                                 "PHNA         1\nSPGR      P 1\nCELL      5 6 7 90 90 90\n"
                                 "XYZ       B1     6  0.3  0.3  0.3  1.0  0.5  2\n") +
                         c.codewords);
    // Each call takes the next records in file order, so phase 1 has to be read first. The empty
    // CXYZ record in the third case stands for atom 2; without it that atom would take the record
    // meant for the atom of phase 2, which lands in row 3.
    ASSERT_EQ(ReadThroughAtomCodewords(state, 1), 0) << console.Text();
    ASSERT_EQ(ReadThroughAtomCodewords(state, 2), 0) << console.Text();
    for (std::size_t a = 1; a <= 3; ++a) {
      EXPECT_FLOAT_EQ(RP().atom_coef[a][kAtomOccupancy], c.occupancy[a - 1]) << "atom " << a;
      // An expected 0 marks an occupancy that no codeword refines, and for it the index is not
      // compared.
      if (c.occupancy[a - 1] != 0.0f) {
        EXPECT_EQ(RP().atom_param[a][kAtomOccupancy], 1) << "atom " << a;
      }
    }
  }
}

TEST(PhaseCodewordInput, SpecialPositionCodesTieCoordinates) {
  struct Case {
    const char* name;
    const char* site;  // site count and codes of x, y, z
    const char* codewords;  // CXYZ of x, y, z
    std::array<int, 3> index;
    std::array<float, 3> coefficient;
  };
  // A tied coordinate moves by the ratio of its factor to its leader's times the leader's own
  // coefficient; the parameter its own codeword alone names is not counted (z's parameter 3
  // becomes the second refined).
  const Case cases[] = {
      {"y = 2x", "3  2  3  0", "11 21 31", {1, 1, 2}, {1, 2, 1}},
      {"z = y", "2  0  2  2", "11 21 31", {1, 2, 2}, {1, 1, 1}},
      {"z = -x, y = -2x", "2  2  5  4", "11 21 31", {1, 1, 1}, {1, -2, -1}},
      {"-x, x, x", "3  4  2  2", "11 21 31", {1, 1, 1}, {1, -1, -1}},
      {"2x, x, fixed z", "4  3  2  1", "11 21 31", {1, 1, 2}, {1, 0.5f, 1}},
      {"2x, x, z", "2  3  2  0", "11 21 31", {1, 1, 2}, {1, 0.5f, 1}},
      {"-2x, x, z", "2  5  2  0", "11 21 31", {1, 1, 2}, {1, -0.5f, 1}},
      {"x's own coefficient", "6  2  2  2", "-10.5 21 31", {1, 1, 1}, {-0.5f, -0.5f, -0.5f}},
      {"z = -2y, y's own coefficient", "2  0  4  3", "11 22 31", {1, 2, 2}, {1, 2, -4}},
      {"site count 1", "1  2  3  4", "11 21 31", {1, 2, 3}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(1, 1, 1);
    InputReaderState state;
    RefineEverything(state);
    LoadRecords(dir, std::string("PHNA         1\nSPGR      P 1\nCELL      5 6 7 90 90 90\n"
                                 "XYZ       A1     6  0.1  0.2  0.3  1.0  0.5  ") +
                         c.site + "\nCXYZ      " + c.codewords + "\n");
    ASSERT_EQ(ReadThroughAtomCodewords(state), 0) << console.Text();
    for (std::size_t j = 1; j <= 3; ++j) {
      EXPECT_EQ(RP().atom_param[1][j], c.index[j - 1]) << j;
      EXPECT_FLOAT_EQ(RP().atom_coef[1][j], c.coefficient[j - 1]) << j;
    }
  }
}

// One symbol with its cell codewords at two stages: as ReadPhaseCodewords lists them, with the
// dependent ones cleared, and as DecodePhaseCodewords leaves the indices, with the ties made. A
// slot can thus hold 0 in the first array and an index in the second.
struct LaueCase {
  const char* symbol;
  std::array<float, 6> codewords;  // slots 6–11 as listed
  std::array<int, 6> index;        // slots 6–11 after decoding
  int laueflag;
};

TEST(PhaseCodewordInput, LaueClassClearsAndTiesCellCodewords) {
  // Every case reads 21 31 41 51 61 71. The monoclinic one keeps 61, the 2a*c* term, because b is
  // the unique axis. P 4/M M M clears 31 and lets b*² share index 1, so c*² takes index 2 and not
  // 3. The flag does not follow from the ties: R -3 R expects 0 and R -3 M R expects 1 with the
  // same indices.
  const LaueCase cases[] = {
      {"P -1", {21, 31, 41, 51, 61, 71}, {1, 2, 3, 4, 5, 6}, 0},
      {"P 1 21/C 1", {21, 31, 41, 0, 61, 0}, {1, 2, 3, 0, 4, 0}, 0},
      {"P N M A", {21, 31, 41, 0, 0, 0}, {1, 2, 3, 0, 0, 0}, 0},
      {"P 4/M M M", {21, 0, 41, 0, 0, 0}, {1, 1, 2, 0, 0, 0}, 1},
      {"P 63/M M C", {21, 0, 41, 0, 0, 0}, {1, 1, 2, 0, 0, 1}, 1},  // 2a*b* cos γ* = a*² on hexagonal axes
      {"F M 3 M", {21, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, 2},
      // Rhombohedral axes: b*², c*² follow a*², the cross terms follow 2b*c* cos α*.
      {"R -3 R", {21, 0, 0, 51, 0, 0}, {1, 1, 1, 2, 2, 2}, 0},
      {"R -3 M R", {21, 0, 0, 51, 0, 0}, {1, 1, 1, 2, 2, 2}, 1},
      {"R -3 C R", {21, 0, 0, 51, 0, 0}, {1, 1, 1, 2, 2, 2}, 1},  // value 3, c*², is not α's
  };
  for (const LaueCase& c : cases) {
    SCOPED_TRACE(c.symbol);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(1, 1, 1);
    // Debug mode puts the laueflag line at the head of the phase codeword listing. Without it that
    // listing starts with an empty line, as the profile test further down expects.
    g_engine_debug_flag.debug_mode = 1;
    InputReaderState state;
    RefineEverything(state);
    LoadRecords(dir, std::string("PHNA         0\nSPGR      ") + c.symbol +
                         "\nCELL      5 5 5 90 90 90\nCCEL      21 31 41 51 61 71\n");
    ASSERT_EQ(ReadThroughAtomCodewords(state), 0) << console.Text();
    listing.Clear();
    ASSERT_EQ(ReadPhaseCodewords(state, 1), 0);
    EXPECT_EQ(state.laueflag, c.laueflag);
    const auto lines = TrimmedLines(listing.Lines());
    EXPECT_EQ(lines[0], " laueflag =  " + std::to_string(c.laueflag));
    std::string first = " UNIT CELL PARAMETERS            =";
    // The 34 spaces equal the width of the label with its equals sign, so the three cross terms
    // stand under the three squares.
    std::string second(34, ' ');
    for (std::size_t k = 0; k < 3; ++k) first += FormatFixedField(c.codewords[k], 8, 2);
    for (std::size_t k = 3; k < 6; ++k) second += FormatFixedField(c.codewords[k], 8, 2);
    const int cell = FindLine(lines, first);
    ASSERT_GT(cell, 0);
    EXPECT_EQ(lines[cell + 1], TrimRight(second));
    ASSERT_EQ(DecodePhaseCodewords(state, 1), 0);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(RP().phase_param[1][kPhaseG11 + k], c.index[k]) << "slot " << kPhaseG11 + k;
  }
}

TEST(PhaseCodewordInput, MetricTermsThatFollowAStarSquaredTakeItsCoefficient) {
  struct Case {
    const char* symbol;
    const char* ccel;
    std::array<int, 3> index;
    std::array<float, 3> coefficient;
    int count;
  };
  // Codeword 22 is parameter 2 with coefficient 2, which b*² and c*² copy in a cubic cell.
  // Codeword 1 has the parameter number 0 and still counts as a parameter. Codeword 5011 is a tie
  // to parameter 1, held as 500 + 1 = 501, and since a tie refines nothing the count stays 0. In
  // the last case 53 gives the cross terms index 2 and coefficient 3.
  const Case cases[] = {
      {"P M 3 M", "22", {1, 1, 1}, {2, 2, 2}, 1},
      {"P 4/M", "1", {1, 1, 0}, {1, 1, 0}, 1},
      {"P 4/M", "0 0 31", {0, 0, 1}, {0, 0, 1}, 1},
      {"P 6/M", "5011", {501, 501, 0}, {1, 1, 0}, 0},
      {"R 3 2 R", "22 31 41 53 61 71", {1, 1, 1}, {2, 2, 2}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " " + c.ccel);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(1, 1, 1);
    InputReaderState state;
    RefineEverything(state);
    LoadRecords(dir, std::string("PHNA         0\nSPGR      ") + c.symbol +
                         "\nCELL      5 5 5 90 90 90\nCCEL      " + c.ccel + "\n");
    ASSERT_EQ(ReadThroughAtomCodewords(state), 0);
    ASSERT_EQ(ReadPhaseCodewords(state, 1), 0);
    ASSERT_EQ(DecodePhaseCodewords(state, 1), 0);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(RP().phase_param[1][kPhaseG11 + k], c.index[k]) << "slot " << kPhaseG11 + k;
      EXPECT_FLOAT_EQ(RP().phase_coef[1][kPhaseG11 + k], c.coefficient[k]) << "slot " << kPhaseG11 + k;
    }
    if (IsRhombohedralAxes(g_phase_cells.laue_code[1])) {  // the cross terms follow 2b*c* cos α*
      for (std::size_t k = kPhaseG23; k <= kPhaseG12; ++k) {
        EXPECT_EQ(RP().phase_param[1][k], 2) << "slot " << k;
        EXPECT_FLOAT_EQ(RP().phase_coef[1][k], 3.0f) << "slot " << k;
      }
    }
    EXPECT_EQ(g_engine_controls.ls_param_count, c.count);
    // The factor of parameter 1 is set when a codeword is counted as refined, so a phase that
    // holds just a tie leaves it at 0.
    EXPECT_EQ(g_normal_equations.relaxation[1], c.count > 0 ? 1.0f : 0.0f);
  }
}

TEST(PhaseCodewordInput, ProfileCodesAndRelaxationShapeThePhaseCodewords) {
  struct Case {
    const char* name;
    int profile;
    float relax_profile, relax_other, wavelength_codeword;
    std::vector<std::string> present;  // lines the listing holds
    std::vector<std::string> absent;   // lines it does not
  };
  const char* records =
      "CSCA      11 21\nCCEL      31\nCHWT      41 42 43 44 45 46\nCASY      51 52 53\n"
      "CPKS      61 62 63 64 65 66\nCSTS      71 72\n";
  // CASY gives the first orientation parameter, the asymmetry, then the second orientation
  // parameter, so 52 is listed as the asymmetry. Profile 3 uses the third value, 53, as the
  // halfwidth anisotropy instead, and takes two CPKS values as Lorentzian terms. Profile 6 gives
  // the fourth to sixth values of CHWT and CPKS to the right side of the peak and clears the
  // asymmetry.
  const Case cases[] = {
      {"profile 1",
       1, 1, 1, 0,
       {" ASYMMETRY PARAMETER             =   52.00", " PREFERRED ORIENTATION PARAMETER =   53.00",
        " PEAK SHAPE PARAMETERS           =   61.00   62.00   63.00", " STRAIN PARAMETER                =   71.00",
        " SIZE PARAMETER                  =   72.00"},
       {" RIGHT SIDE PEAK SHAPE PARAMETERS =   64.00   65.00   66.00"}},
      {"profile 6",
       6, 1, 1, 0,
       {" ASYMMETRY PARAMETER             =    0.00", " RIGHT SIDE HALFWIDTH PARAMETERS  =   44.00   45.00   46.00",
        " RIGHT SIDE PEAK SHAPE PARAMETERS =   64.00   65.00   66.00"},
       {}},
      {"profile 3",
       3, 1, 1, 0,
       {" HALFWIDTH ANISOTROPY PARAMETER  =   53.00", " VOIGT PEAK WIDTH/SHAPE :",
        " GAUSSIAN COMPONENTS             =   41.00   42.00   43.00", " LORENTZIAN COMPONENTS           =   61.00   62.00"},
       {" STRAIN PARAMETER                =   71.00"}},
      {"profile relaxation 0",
       1, 0, 1, 0,
       {" HALFWIDTH PARAMETERS            =    0.00    0.00    0.00", " PREFERRED ORIENTATION PARAMETER =    0.00",
        " OVERALL SCALE FACTOR            =   11.00"},
       {}},
      {"other relaxation 0",
       1, 1, 0, 0,
       {" OVERALL SCALE FACTOR            =    0.00", " UNIT CELL PARAMETERS            =    0.00    0.00    0.00",
        " OVERALL TEMP. FACTOR            =   21.00"},
       {}},
      {"refined wavelength",
       1, 1, 1, -11,
       {" UNIT CELL PARAMETERS            =    0.00    0.00    0.00", " OVERALL SCALE FACTOR            =   11.00"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(1, c.profile, 1);
    InputReaderState state;
    RefineEverything(state);
    state.relax_profile = c.relax_profile;
    state.relax_other = c.relax_other;
    // A refined wavelength rules out refining the cell: by Bragg's law, scaling the wavelength and
    // all cell edges by one factor leaves the peak positions unchanged, so the data cannot tell
    // them apart. Codeword -11 shows that a negative one counts as refined too.
    state.wavelength_codeword = c.wavelength_codeword;
    // P -1 neither clears nor ties a cell codeword, so a zero in the cell line comes from the
    // relaxation factor or the wavelength and not from the symmetry.
    LoadRecords(dir, std::string("PHNA         0\nSPGR      P -1\nCELL      5 6 7 80 85 95\n") + records);
    ASSERT_EQ(ReadThroughAtomCodewords(state), 0);
    listing.Clear();
    ASSERT_EQ(ReadPhaseCodewords(state, 1), 0);
    const auto lines = TrimmedLines(listing.Lines());
    EXPECT_EQ(lines[0], "");
    for (const std::string& line : c.present) EXPECT_GE(FindLine(lines, line), 0) << line;
    for (const std::string& line : c.absent) EXPECT_EQ(FindLine(lines, line), -1) << line;
  }
}

TEST(PhaseCodewordInput, CodewordRecordThatDoesNotReadEndsTheInput) {
  ConsoleCapture console;
  ListingCapture listing;
  ScratchDir dir;
  PrepareEngine(1, 1, 1);
  InputReaderState state;
  RefineEverything(state);
  LoadRecords(dir, "PHNA         0\nSPGR      P -1\nCELL      5 6 7 80 85 95\nCHWT      4x\n");
  ASSERT_EQ(ReadThroughAtomCodewords(state), 0);
  EXPECT_EQ(ReadPhaseCodewords(state, 1), 1);
  const auto lines = TrimmedLines(console.Lines());
  ASSERT_GE(lines.size(), 2u);
  // The data of the record come first and the place of the error last. CHWT is the fourth line of
  // the project, and its data start in column 11, after the ten columns of the record name.
  EXPECT_EQ(lines[lines.size() - 2], " Error reading 4x");
  EXPECT_EQ(lines.back(), " line 4, CHWT: \"CHWT      4x\": \"4x\" (column 11) in field 1 is not a number");
}

TEST(PhaseCodewordInput, CompletionTiesValuesAndDecodesGlobals) {
  ConsoleCapture console;
  ListingCapture listing;
  ScratchDir dir;
  PrepareEngine(1, 1, 1);
  InputReaderState state;
  RefineEverything(state);
  // The codewords above 5000 are ties; with 5000 taken off, the rest reads like an ordinary
  // codeword. 5022 names parameter 2 with factor 2, 5020.5 the same parameter with factor 0.5, and
  // 5991 names parameter 99 with factor 1.
  LoadRecords(dir,
              "PHNA         2\nSPGR      P -1\nCELL      5 6 7 80 85 95\nSCAL      0.002 0.3\n"
              "XYZ       A1     6  0.1  0.2  0.3  1.0  0.5\nXYZ       A2     6  0.4  0.5  0.6  1.0  0.5\n"
              "CXYZ      21\nCXYZ      5022 0 5991\nCSCA      0 5020.5\n");
  RP().global_coef[kGlobalZero] = 5011.0f;  // a global value cannot be tied: fixed
  // The coefficient slot of a global value holds the codeword as read until CompleteInput decodes
  // it.
  RP().global_coef[kGlobalDisplacement] = 31.0f;
  RP().global_value[kGlobalDisplacement] = 0.7f;
  ASSERT_EQ(ReadPhaseLoop(state), 0) << console.Text();
  ASSERT_EQ(CompleteInput(state), 0) << console.Text();
  EXPECT_EQ(RP().global_param[kGlobalZero], 0);
  EXPECT_EQ(RP().global_coef[kGlobalZero], 0.0f);
  // Global values are decoded after the phases: atom 1's x already has index 1, so the user's
  // parameter 3 becomes index 2. The ties add nothing to the count.
  EXPECT_EQ(RP().global_param[kGlobalDisplacement], 2);
  EXPECT_EQ(g_engine_controls.ls_param_count, 2);
  // Atom 2's x follows user parameter 2 (atom 1's x, index 1) with factor 2, the overall B
  // with factor 0.5.
  EXPECT_EQ(RP().atom_param[2][kAtomX], 501);
  // The 0.4 that was read gives way to 0.1 * 2 = 0.2, and the overall B goes from 0.3 to 0.1 * 0.5
  // = 0.05. The index 501 above is 500 plus the refined index 1, not plus the user's number 2.
  EXPECT_FLOAT_EQ(RP().atom_value[2][kAtomX], 0.2f);
  EXPECT_EQ(RP().phase_param[1][kPhaseOverallB], 501);
  EXPECT_FLOAT_EQ(RP().phase_value[1][kPhaseOverallB], 0.05f);
  // A tie to user parameter 99, which nothing refines: kept fixed as read, with a warning.
  EXPECT_EQ(RP().atom_param[2][kAtomZ], 0);
  EXPECT_FLOAT_EQ(RP().atom_value[2][kAtomZ], 0.6f);
  const auto lines = TrimmedLines(console.Lines());
  EXPECT_GE(FindLine(lines, " ***  WARNING  ***  Parameter  99 is not refined; the value tied to it is kept fixed"), 0);
  EXPECT_GE(FindLine(lines, "   2 PARAMETERS WILL BE REFINED"), 0);
}

TEST(PhaseCodewordInput, LimitsAreTestedOnTheFirstValueButNotOnTheCell) {
  ConsoleCapture console;
  ListingCapture listing;
  ScratchDir dir;
  PrepareEngine(1, 1, 1);
  InputReaderState state;
  RefineEverything(state);
  // Element 0 holds the number of limits, and the limits follow from element 1. The negative -8
  // makes 0.1 a lower bound for parameter 8; the positive 9 makes 0.01 an upper bound for
  // parameter 9.
  RP().limit_param[0] = 2;
  RP().limit_param[1] = -8;
  RP().limit_value[1] = 0.1f;
  RP().limit_param[2] = 9;
  RP().limit_value[2] = 0.01f;
  LoadRecords(dir,
              "PHNA         2\nSPGR      P -1\nCELL      5 6 7 80 85 95\n"
              "XYZ       A1     6  0.05  0.2  0.3\nXYZ       A2     6  0.4  0.5  0.6\n"
              "CXYZ      81\nCXYZ      82\nCCEL      91\n");
  ASSERT_EQ(ReadPhaseLoop(state), 0) << console.Text();
  EXPECT_FLOAT_EQ(RP().atom_value[1][kAtomX], 0.1f);
  // Raising atom 1's x from 0.05 to the bound is a shift of 0.05. Codeword 82 follows the same
  // parameter with coefficient 2, so atom 2 moves by 0.1, from 0.4 to 0.5.
  EXPECT_FLOAT_EQ(RP().atom_value[2][kAtomX], 0.5f);
  // With a = 5, a*² is at least 1/25 = 0.04, well over the bound of 0.01, so it would have been
  // pulled down if the limit were applied to the cell.
  EXPECT_GT(RP().phase_value[1][kPhaseG11], 0.01f);
  const auto lines = TrimmedLines(console.Lines());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 30), " ***  WARNING  ***  Parameter ");
}

TEST(PhaseCodewordInput, CalculationReadsNoPhaseOrAtomCodewords) {
  ConsoleCapture console;
  ListingCapture listing;
  PrepareEngine(3, 1, 1);
  InputReaderState state;
  RefineEverything(state);
  LoadFixture("silicon_phase.rec");
  RP().global_coef[kGlobalZero] = 11.0f;
  ASSERT_EQ(ReadPhaseLoop(state), 0) << console.Text();
  ASSERT_EQ(CompleteInput(state), 0);
  // Index 0 means that nothing refines the value. The codeword steps are skipped as a whole in a
  // calculation, so scale and B stay at 0 whatever the project holds.
  EXPECT_EQ(RP().phase_param[1][kPhaseScale], 0);
  EXPECT_EQ(RP().atom_param[1][kAtomB], 0);
  // The global pass still counts, and no count line is written.
  EXPECT_EQ(RP().global_param[kGlobalZero], 1);
  EXPECT_EQ(g_engine_controls.ls_param_count, 1);
  EXPECT_EQ(console.Text().find("PARAMETERS WILL BE REFINED"), std::string::npos);
  RecordLine data;
  // Finding the record now shows that it was left unread. A relaxation factor of 0 differs here:
  // it clears the codewords but still consumes their records.
  EXPECT_TRUE(FindInputRecord("CSCA", data));
}

}  // namespace
}  // namespace torval
