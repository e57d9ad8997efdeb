// The phase loop of the input reader: phase header and space group, atoms, profile records,
// the listing of the starting values and the cell set-up, and the per-phase set-up.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/model/reflection_generation.h"
#include "engine/symmetry/cell_constraints.h"
#include "engine/symmetry/phase_operators.h"
#include "engine/symmetry/space_group_setup.h"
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

// One phase's row, with slots counted from 1: scale, overall B, halfwidths in 3 to 5, the cell or
// its reciprocal metric in 6 to 11, the two orientation parameters in 12 and 13, asymmetry in 14,
// peak shape in 15 to 17, right-side halfwidths and shape in 18 to 23, strain and size in 24 and
// 25.
const auto& Phase(int p) { return g_refinable_parameters.phase_value[static_cast<std::size_t>(p)]; }
// One atom's row: x, y, z in slots 1 to 3, B in 4, the occupancy divided by the site count in 5,
// and the anisotropic terms from 6. Atoms are numbered through all phases, so n is not the
// position within a phase.
const auto& Atom(int n) { return g_refinable_parameters.atom_value[static_cast<std::size_t>(n)]; }

TEST(PhaseInputLoop, SiliconCalculationListsHeaderAtomsValuesAndOperators) {
  ConsoleCapture console;
  ListingCapture listing;
  // The arguments select the kind of run, the profile code and the number of phases. Here 3 asks
  // for a calculation, while the refinement tests pass 1.
  PrepareEngine(3, 1, 1);
  InputReaderState state;
  RefineEverything(state);
  LoadFixture("silicon_phase.rec");
  ASSERT_EQ(ReadPhaseLoop(state), 0) << console.Text();
  const auto lines = TrimmedLines(listing.Lines());

  const int head = FindLine(lines, " #### PHASE  1  Silicon NIST 640");
  ASSERT_GE(head, 1);
  EXPECT_EQ(lines[head - 1], "");
  const std::vector<std::string> header = {
      " NUMBER OF ATOMS              =    1",
      " PREFERRED ORIENTATION VECTORS=   0.0000  0.0000  1.0000  0.0000  1.0000  0.0000",
      " HALFWIDTH ANISOTROPY VECTOR  =   0.0000  0.0000  1.0000",
      " THE SPACE GROUP IS F D 3 M",
  };
  for (std::size_t i = 0; i < header.size(); ++i) EXPECT_EQ(lines[head + 1 + i], header[i]);

  const int initial = FindLine(lines, " ***INITIAL PARAMETERS***");
  ASSERT_GT(initial, head);
  const std::vector<std::string> atoms = {
      "",
      " ATOM  NTYP      X         Y         Z         B         G",
      " Si     14   0.00000   0.00000   0.00000   0.45000 0.0416667",  // 1/24: six digits, not four
      "",
      " ATOM           B11       B22       B33       B12       B13       B23",
      " Si          0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
      "",
      " OVERALL SCALE FACTOR             = 0.0012000",
      " OVERALL TEMP. FACTOR             =   0.1000",
      " DIRECT CELL PARAMETERS           =   5.4309   5.4309   5.4309",
      "                                     90.0000  90.0000  90.0000",
      " PREFERRED ORIENTATION PARAMETER  =   1.0000",
      " PREFERRED ORIENTATION PARAMETER  =   1.0000",
      " ASYMMETRY PARAMETER              =   0.0000",
      " HALF-WIDTH PARAMETERS            =  0.01000 -0.00500  0.00300",
      " STRAIN AND SIZE PARAMETERS       =  0.00000  0.00000",
      " PSEUDO-VOIGT PEAK SHAPE          =  0.60000  0.01000  0.00000",
      "",
      " X-RAY FORM FACTORS",
  };
  for (std::size_t i = 0; i < atoms.size(); ++i) EXPECT_EQ(lines[initial + 1 + i], atoms[i]) << i;
  // Only the set in use (14, silicon) is listed, with its atomic weight.
  const int si = FindLine(lines, "", initial + static_cast<int>(atoms.size()) + 1) + 1;
  // A set takes three lines, with the atomic weight on the last, so the empty line at offset 3
  // shows that no second set follows.
  EXPECT_EQ(lines[si].substr(0, 5), " Si  ");
  EXPECT_EQ(lines[si + 2],
            "           Atomic weight = " + FormatFixedField(GetAtomicWeight(14), 10, 4));
  EXPECT_EQ(lines[si + 3], "");
  EXPECT_EQ(lines[si + 4].substr(0, 15), " LAUE SYMMETRY ");

  // The reciprocal metric replaces the cell; the cell as read is kept twice.
  const float a2 = 1.0f / (5.43088f * 5.43088f);
  // In a cubic cell a*² = 1/a², here 1 / 5.43088² or about 0.0339, for all three squares, and the
  // cross terms vanish.
  EXPECT_NEAR(Phase(1)[6], a2, 1e-7f);
  EXPECT_NEAR(Phase(1)[7], a2, 1e-7f);
  EXPECT_NEAR(Phase(1)[8], a2, 1e-7f);
  EXPECT_NEAR(Phase(1)[9], 0.0f, 1e-9f);
  // cell_as_read keeps what the CELL record gave and cell_direct what the space group leaves of
  // it. Silicon's cell already fits its symmetry, so the two agree here.
  EXPECT_FLOAT_EQ(g_phase_cells.cell_as_read[1][1], 5.43088f);
  EXPECT_FLOAT_EQ(g_phase_cells.cell_direct[1][6], 90.0f);
  // Peak shape and halfwidths are also copied to the engine controls, with elements counted from
  // 1: eta[1] is the first shape value, listed as 0.60000, and uvw[3] the third halfwidth, listed
  // as 0.00300. Reflection generation depends on them.
  EXPECT_EQ(g_engine_controls.eta[1], 0.6f);
  EXPECT_EQ(g_engine_controls.uvw[3], 0.003f);

  // Fd-3m: 96 operators of which 48 are stored with the centre.
  const int ops = FindLine(lines, "Symmetry operators:");
  ASSERT_GT(ops, si);
  EXPECT_EQ(g_phase_operators.centric_factor[1], 2);
  EXPECT_EQ(lines[ops + 2], "  'x,y,z'");
  // The first operator stands two lines below the heading and the operators run to the end of the
  // listing, one to a line, so size - ops - 2 counts them. A line added after the operators would
  // break this count.
  EXPECT_EQ(static_cast<int>(lines.size()) - ops - 2, g_phase_operators.operator_count[1]);
  // A calculation reads no codeword.
  EXPECT_EQ(FindLine(lines, " ***CODING OF VARIABLES***"), -1);
  EXPECT_EQ(g_refinable_parameters.phase_coef[1][kPhaseScale], 0.0f);
}

// Generates the phases directly, as the loop does, to compare the reflection rows.
void GenerateDirectly(int phase, const char* symbol_text, std::array<float, 6> cell) {
  SymbolText symbol;
  symbol.Assign(symbol_text);
  // The symbol has to be interpreted first, because the next step corrects the cell to the Laue
  // class that it sets, and the reflections are then generated from the corrected cell.
  InterpretSpaceGroupSymbol(symbol);
  for (std::size_t i = 1; i <= 6; ++i) g_current_phase_symmetry.cell[i] = cell[i - 1];
  int status = 0;
  ConstrainCellToLaueClass(status);
  // A failed ASSERT in a helper returns from the helper and not from the test, so the caller
  // carries on. The comparison of reflection counts after both calls is what stops the test then.
  ASSERT_EQ(status, 0);
  // A halfwidth constant of 0.03 and a first shape value of 0.5 are what a phase gets without HWTH
  // and PKSH records. Element 0 of both arrays is unused.
  g_engine_controls.uvw = {0.0f, 0.0f, 0.0f, 0.03f};
  g_engine_controls.eta = {0.0f, 0.5f, 0.0f, 0.0f};
  GenerateReflections(phase, 0.0f, 0.0f, status);
  ASSERT_EQ(status, 0);
  BuildPhaseOperators(phase, status);
  ASSERT_EQ(status, 0);
}

TEST(PhaseInputLoop, TwoPhasesTakeRecordsInFileOrderAndFoldMultiplicities) {
  ConsoleCapture console;
  ListingCapture listing;
  PrepareEngine(1, 1, 2);
  InputReaderState state;
  RefineEverything(state);
  LoadFixture("corundum_quartz.rec");
  ASSERT_EQ(ReadPhaseLoop(state), 0) << console.Text();

  EXPECT_EQ(g_engine_labels.phase_title[1].Trimmed(), "Corundum");
  EXPECT_EQ(g_engine_labels.phase_title[2].Trimmed(), "Quartz");
  EXPECT_EQ(g_engine_labels.space_group[2].Trimmed(), "P 32 2 1");
  EXPECT_EQ(state.phase_symbol[2].Trimmed(), "P 32 2 1");
  // Atoms 1–2 are corundum's, 3–4 quartz's; the one BISO record goes to atom 1.
  EXPECT_EQ(g_engine_labels.atom_label[3].Trimmed(), "Si");
  EXPECT_FLOAT_EQ(Atom(1)[4], 0.25f);
  EXPECT_FLOAT_EQ(Atom(2)[4], 0.33f);
  // The slot holds the occupancy over the site count, so an occupancy of 1 on a site counted 3
  // times becomes 1/3.
  EXPECT_FLOAT_EQ(Atom(1)[5], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(Atom(4)[2], 0.2669f);
  EXPECT_EQ(g_refinable_parameters.NTYP[2], 8);
  // Oxygen is set 8 and occurs once in each phase. The counts add up over the phases, which is how
  // a set used by any phase stays in use at the end of the input.
  EXPECT_EQ(state.set_atom_count[8], 2);
  EXPECT_EQ(state.set_atom_count[14], 1);
  EXPECT_FLOAT_EQ(Phase(2)[1], 0.0009f);
  // Hexagonal metric: 2a*b* cos γ* equals a*².
  EXPECT_NEAR(Phase(2)[11], Phase(2)[6], 1e-7f);
  // On hexagonal axes a*² = 4 / (3a²), with the factor 4/3 coming from 1 / sin² 120°.
  EXPECT_NEAR(Phase(2)[6], 4.0f / (3.0f * 4.9134f * 4.9134f), 1e-7f);

  // The second phase repeats sets 8 and 13 and adds set 14 to the form-factor listing.
  const auto lines = TrimmedLines(listing.Lines());
  const int second = FindLine(lines, " #### PHASE  2  Quartz");
  // Phase 2's directions: first (1, 0, 0), the anisotropy copies it, second by default.
  EXPECT_EQ(lines[second + 2], " PREFERRED ORIENTATION VECTORS=   1.0000  0.0000  0.0000  0.0000  1.0000  0.0000");
  EXPECT_EQ(lines[second + 3], " HALFWIDTH ANISOTROPY VECTOR  =   1.0000  0.0000  0.0000");
  const int first_sets = FindLine(lines, " X-RAY FORM FACTORS");
  const int second_sets = FindLine(lines, " X-RAY FORM FACTORS", second);
  ASSERT_GT(first_sets, 0);
  ASSERT_GT(second_sets, second);
  // Sets take three lines each, the first starting two lines below the heading. Phase 1 lists O at
  // 2 and Al at 5, with the empty line at 8. Phase 2 adds Si at 8, which moves the empty line to
  // 11.
  EXPECT_EQ(lines[first_sets + 2].substr(0, 5), " O   ");
  EXPECT_EQ(lines[first_sets + 5].substr(0, 5), " Al  ");
  EXPECT_EQ(lines[first_sets + 8], "");
  EXPECT_EQ(lines[second_sets + 2].substr(0, 5), " O   ");
  EXPECT_EQ(lines[second_sets + 5].substr(0, 5), " Al  ");
  EXPECT_EQ(lines[second_sets + 8].substr(0, 5), " Si  ");
  EXPECT_EQ(lines[second_sets + 11], "");

  // Column 3 of each block is the Lp factor times the multiplicity; phase 1's block is left
  // as it was when phase 2 is set up.
  const ReflectionList loop = g_reflection_list;
  PrepareEngine(1, 1, 2);
  // Symbols and cells have to match those of the fixture, or the rows of the two runs would not
  // describe the same reflections and the comparison by row number would mean nothing.
  GenerateDirectly(1, "R -3 C", {4.7589f, 4.7589f, 12.991f, 90, 90, 120});
  GenerateDirectly(2, "P 32 2 1", {4.9134f, 4.9134f, 5.4052f, 90, 90, 120});
  const int total = loop.reflections_in_phase[1] + loop.reflections_in_phase[2];
  // Both counts must agree before rows are compared, since a difference in phase 1 would shift
  // every row of phase 2.
  ASSERT_EQ(g_reflection_list.reflections_in_phase[1], loop.reflections_in_phase[1]);
  ASSERT_EQ(g_reflection_list.reflections_in_phase[2], loop.reflections_in_phase[2]);
  ASSERT_GT(loop.reflections_in_phase[2], 0);
  // The rows of phase 2 follow those of phase 1, so one loop covers both blocks. Direct generation
  // leaves the multiplicity in its own array, while the phase loop multiplies it into column 3. If
  // setting up phase 2 went over the block of phase 1 again, the rows there would carry the
  // multiplicity twice.
  for (int i = 1; i <= total; ++i) {
    const auto r = static_cast<std::size_t>(i);
    EXPECT_FLOAT_EQ(loop.reflection_profile[r][3],
                    g_reflection_list.reflection_profile[r][3] * static_cast<float>(g_reflection_list.multiplicity[r]))
        << i;
  }
}

// One-phase projects with a P 1 cell, the atoms and profile records given by each case.
constexpr const char* kTriclinicHeader =
    "PHNA         1\n"
    "SPGR      P 1\n"
    "XYZ       C1     6  0.1  0.2  0.3\n";

struct ProfileCase {
  const char* name;
  int profile;
  const char* records;
  std::array<float, 25> slots;  // slots 1–25 after the records, cell as read
};

TEST(PhaseInputProfile, DefaultsClampsAndProfileCodes) {
  const std::array<float, 6> cell = {5, 6, 7, 80, 85, 95};
  // Records fill more slots under code 6 than under code 1, which drops the fourth to sixth HWTH
  // values. A three-value HWTH under code 6 sets the right-side constant to 0, although without
  // the record it would be 0.03. ASYM gives slots 12, 14 and 13 in that order, and orientation
  // values of 0, -2 and 0.01 become 1 while 0.011 stays. Code 7 clears the asymmetry of 0.05, and
  // STSZ keeps two of its four values.
  const ProfileCase cases[] = {
      {"only CELL, code 1", 1, "",
       {1, 0, 0, 0, 0.03f, 5, 6, 7, 80, 85, 95, 1, 1, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"only CELL, code 6", 6, "",
       {1, 0, 0, 0, 0.03f, 5, 6, 7, 80, 85, 95, 1, 1, 0, 0.5f, 0, 0, 0, 0, 0.03f, 0.5f, 0, 0, 0, 0}},
      {"HWTH of six values, code 1", 1, "HWTH      1 2 3 4 5 6\n",
       {1, 0, 1, 2, 3, 5, 6, 7, 80, 85, 95, 1, 1, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"HWTH of three values, code 6", 6, "HWTH      1 2 3\n",
       {1, 0, 1, 2, 3, 5, 6, 7, 80, 85, 95, 1, 1, 0, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0}},
      {"ASYM clamps", 1, "ASYM      0 0.05 -2\n",
       {1, 0, 0, 0, 0.03f, 5, 6, 7, 80, 85, 95, 1, 1, 0.05f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"ASYM with code 7", 7, "ASYM      0.011 0.05 0.01\n",
       {1, 0, 0, 0, 0.03f, 5, 6, 7, 80, 85, 95, 0.011f, 1, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"STSZ of four values", 1, "STSZ      0.1 0.2 0.3 0.4\nSCAL      2 0.5\n",
       {2, 0.5f, 0, 0, 0.03f, 5, 6, 7, 80, 85, 95, 1, 1, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0.1f, 0.2f}},
      {"PKSH of six values, code 6", 6, "PKSH      0.1 0.2 0.3 0.4 0.5 0.6\n",
       {1, 0, 0, 0, 0.03f, 5, 6, 7, 80, 85, 95, 1, 1, 0, 0.1f, 0.2f, 0.3f, 0, 0, 0.03f, 0.4f, 0.5f, 0.6f, 0, 0}},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(3, c.profile, 1);
    InputReaderState state;
    // Records of different names may stand in any order: the header text puts XYZ before CELL, and
    // one case puts SCAL after STSZ. Order matters among records of the same name, which go to
    // atoms and phases in turn.
    LoadRecords(dir, std::string(kTriclinicHeader) + "CELL      5 6 7 80 85 95\n" + c.records);
    ASSERT_EQ(ReadPhaseHeader(state, 1), 0);
    ASSERT_EQ(ReadPhaseAtoms(state, 1), 0);
    ASSERT_EQ(ReadPhaseProfileRecords(state, 1), 0) << console.Text();
    // SetUpPhaseCell is not called in this test, so slots 6 to 11 still hold the direct cell and
    // not the reciprocal metric.
    for (std::size_t k = 1; k <= 25; ++k) EXPECT_FLOAT_EQ(Phase(1)[k], c.slots[k - 1]) << "slot " << k;
    for (std::size_t i = 1; i <= 6; ++i) EXPECT_EQ(g_phase_cells.cell_as_read[1][i], cell[i - 1]);
  }
}

TEST(PhaseInputProfile, ListingLinesFollowTheProfileCode) {
  struct Case {
    int profile;
    std::vector<std::string> lines;  // after the asymmetry line
  };
  // No profile record is given, so the numbers are the defaults: 0.03 for the halfwidth constant
  // and 0.5 for the first shape value. Code 3 lists two Lorentzian values in place of three shape
  // values, and code 6 repeats the defaults of the left side on the right.
  const Case cases[] = {
      {2, {" HALF-WIDTH PARAMETERS            =  0.00000  0.00000  0.03000",
           " PEARSON VII PEAK SHAPE           =  0.50000  0.00000  0.00000", ""}},
      {3, {" VOIGT PEAK WIDTH/SHAPE :", " GAUSSIAN HALF-WIDTH PARAMETERS   =  0.00000  0.00000  0.03000",
           " LORENTZIAN PARAMETERS            =  0.50000  0.00000", ""}},
      {6, {"  LEFT SIDE HALF-WIDTH PARAMETERS =  0.00000  0.00000  0.03000",
           " RIGHT SIDE HALF-WIDTH PARAMETERS =  0.00000  0.00000  0.03000",
           "  LEFT SIDE PEAK SHAPE PARAMETERS =  0.50000  0.00000  0.00000",
           " RIGHT SIDE PEAK SHAPE PARAMETERS =  0.50000  0.00000  0.00000", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(1, c.profile, 1);
    InputReaderState state;
    LoadRecords(dir, std::string(kTriclinicHeader) + "CELL      5 6 7 80 85 95\n");
    ASSERT_EQ(ReadPhaseHeader(state, 1), 0);
    ASSERT_EQ(ReadPhaseAtoms(state, 1), 0);
    ASSERT_EQ(ReadPhaseProfileRecords(state, 1), 0);
    // The header and atom steps have already written to the listing. Clearing it makes the line
    // numbers below count from the first line of the cell set-up.
    listing.Clear();
    ASSERT_EQ(SetUpPhaseCell(state, 1), 0);
    auto lines = TrimmedLines(listing.Lines());
    lines.push_back("");
    const int asym = FindLine(lines, " ASYMMETRY PARAMETER              =   0.0000");
    // An empty line, scale, overall B, two cell lines and two orientation lines come first, which
    // puts the asymmetry at index 7. The lines before it are the same for each profile code.
    ASSERT_EQ(asym, 7);
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[asym + 1 + i], c.lines[i]);
  }
}

struct CellCase {
  const char* symbol;
  std::array<float, 6> cell;
  std::array<float, 6> metric;  // slots 6–11
  std::array<float, 6> used;    // the cell the space group leaves, which the run computes with
  int notes;                    // the values it sets otherwise than typed, each named
};

// The metric replaces the cell in its slots; the cell as read is kept, and the run computes with
// the cell the space group leaves, naming each value it sets otherwise than typed.
TEST(PhaseInputCell, MetricReplacesTheCellAndTheCellAsReadIsKept) {
  // With β = 100° the cosine is about -0.1736 and sin²β about 0.9698. This gives a*² = 1 / (25 *
  // 0.9698), about 0.04124, and a cross term of about +0.01023, positive because β is obtuse.
  const double cb = std::cos(100.0 * 3.14159265358979 / 180.0);
  const double sb2 = 1.0 - cb * cb;
  // Monoclinic b unique: a*² = 1/(a² sin²β), c*² = 1/(c² sin²β), 2a*c* cos β* = −2 cos β/(a c sin²β).
  const CellCase cases[] = {
      {"P 4/M M M", {4.0f, 4.1f, 6.0f, 90, 90, 90}, {0.0625f, 0.0625f, 1.0f / 36.0f, 0, 0, 0},
       {4.0f, 4.0f, 6.0f, 90, 90, 90}, 1},
      {"P 1 21/C 1",
       {5.0f, 6.0f, 7.0f, 85, 100, 95},
       {static_cast<float>(1.0 / (25.0 * sb2)), 1.0f / 36.0f, static_cast<float>(1.0 / (49.0 * sb2)), 0,
        static_cast<float>(-2.0 * cb / (35.0 * sb2)), 0},
       {5.0f, 6.0f, 7.0f, 90, 100, 90}, 2},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.symbol);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(3, 1, 1);
    InputReaderState state;
    char cell_record[200];
    // Six significant digits are enough for these inputs to read back as the same floats, so the
    // cell as read can be compared exactly below.
    std::snprintf(cell_record, sizeof cell_record, "CELL      %g %g %g %g %g %g\n", c.cell[0], c.cell[1], c.cell[2],
                  c.cell[3], c.cell[4], c.cell[5]);
    LoadRecords(dir, std::string("PHNA         0\nSPGR      ") + c.symbol + "\n" + cell_record);
    ASSERT_EQ(ReadPhaseHeader(state, 1), 0);
    ASSERT_EQ(ReadPhaseAtoms(state, 1), 0);
    ASSERT_EQ(ReadPhaseProfileRecords(state, 1), 0);
    ASSERT_EQ(SetUpPhaseCell(state, 1), 0);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(Phase(1)[6 + k], c.metric[k], 2e-7f) << "slot " << 6 + k;
    for (std::size_t i = 1; i <= 6; ++i) {
      EXPECT_EQ(g_phase_cells.cell_as_read[1][i], c.cell[i - 1]);
      // The two copies differ where the symmetry overrules the record: for P 4/M M M, cell_as_read
      // holds b = 4.1 and cell_direct holds 4.0.
      EXPECT_EQ(g_phase_cells.cell_direct[1][i], c.used[i - 1]);
    }
    std::size_t notes = 0;
    // Counts the notes by their common phrase. Each search starts one character past the last hit,
    // so the same note is not found twice and the loop ends when none is left.
    for (std::size_t at = console.Text().find("which the space group sets to"); at != std::string::npos;
         at = console.Text().find("which the space group sets to", at + 1)) {
      ++notes;
    }
    EXPECT_EQ(notes, static_cast<std::size_t>(c.notes)) << console.Text();
    // Character 2 of the symbol is 4 in the tetragonal case alone. There b has been set to a = 4;
    // in the monoclinic case it stays at 6 as typed.
    EXPECT_EQ(g_current_phase_symmetry.cell[2], c.symbol[2] == '4' ? 4.0f : 6.0f);
  }
}

struct RefusalCase {
  const char* name;
  const char* records;
  const char* console_line;  // last console line (before the one of `whose`)
  const char* listing_line;  // a line the listing holds by then, or ""
  const char* whose = "";    // the line after a missing record's: the phase or the atom that lacks it
  int phases = 1;            // the phases JOBT counts
};

TEST(PhaseInputRefusals, FatalErrorsEndTheLoopWithTheirConsoleLine) {
  // The listing line shows how far each phase got before it stopped. A missing second XYZ record
  // is noticed after the first atom has been listed, and the symbol Q 9 is rejected in the cell
  // set-up, after the starting values are out. An atom count of 501 is refused without looking for
  // any XYZ record. In the two-phase case phase 1 is complete, so the fault is laid to phase 2.
  const RefusalCase cases[] = {
      {"no PHNA", "PHTI      lonely\n", "PHNA record missing", " #### PHASE  1  lonely",
       " phase 1 has no PHNA record: JOBT counts 1 phase, and the project holds none"},
      {"no SPGR", "PHNA         0\n", " SPGR record missing", " HALFWIDTH ANISOTROPY VECTOR  =   0.0000  0.0000  1.0000",
       " phase 1 has no SPGR record: JOBT counts 1 phase, and the project holds none"},
      {"PHNA not numeric", "PHNA      two\nSPGR      P 1\n", " Error reading two", ""},
      {"missing XYZ", "PHNA         2\nSPGR      P 1\nXYZ       C1     6  0.1  0.2  0.3\n", " XYZ record missing",
       " C1      6   0.10000   0.20000   0.30000   0.00000   0.00000",
       " atom 2 of phase 1 has no XYZ record: PHNA counts 2 atoms in phase 1, and the project holds 1 XYZ record, read "
       "for the atom before it"},
      {"XYZ set written as a real", "PHNA         1\nSPGR      P 1\nXYZ       C1     1.5  0.1  0.2  0.3\n",
       " Error reading C1        1.5,0.1,0.2,0.3", ""},
      {"negative atom count", "PHNA        -1\nSPGR      P 1\n", " Negative number of atoms in phase  1", ""},
      {"more than 500 atoms", "PHNA       501\nSPGR      P 1\n", " Too many atoms: at most 500 atoms in all phases", ""},
      {"no CELL", "PHNA         0\nSPGR      P 1\nSCAL      1\n", " CELL record missing", "",
       " phase 1 has no CELL record: JOBT counts 1 phase, and the project holds none"},
      {"no CELL for phase 2",
       "PHNA         0\nSPGR      P 1\nCELL      5 6 7 90 90 90\nPHNA         0\nSPGR      P -1\n",
       " CELL record missing", " #### PHASE  2  Untitled phase",
       " phase 2 has no CELL record: JOBT counts 2 phases, and the project holds 1 CELL record, read for the phase "
       "before it",
       2},
      {"CELL with a letter O", "PHNA         0\nSPGR      P 1\nCELL      5.O 6 7 90 90 90\n", " Error reading 5.O 6 7 90 90 90",
       ""},
      {"rejected symbol", "PHNA         0\nSPGR      Q 9\nCELL      5 6 7 90 90 90\n", "Error K.GT.3",
       " ASYMMETRY PARAMETER              =   0.0000"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    ListingCapture listing;
    ScratchDir dir;
    PrepareEngine(3, 1, c.phases);
    InputReaderState state;
    LoadRecords(dir, c.records);
    EXPECT_EQ(ReadPhaseLoop(state), 1);
    auto lines = TrimmedLines(console.Lines());
    // A record that does not read is followed by the line it stands on.
    if (lines.size() > 1 && lines.back().starts_with(" line ")) lines.pop_back();
    if (*c.whose != '\0') {
      ASSERT_GT(lines.size(), 1u);
      EXPECT_EQ(lines.back(), c.whose);
      lines.pop_back();
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.console_line);
    if (*c.listing_line != '\0') {
      EXPECT_GE(FindLine(TrimmedLines(listing.Lines()), c.listing_line), 0);
    }
    // The phase that stops lists no operators (phase 1's are listed before phase 2 begins).
    if (c.phases == 1) {
      // Operators are written at the end of a phase's set-up, so a heading here would mean that
      // the loop went on after the error.
      EXPECT_EQ(FindLine(TrimmedLines(listing.Lines()), "Symmetry operators:"), -1);
    }
  }
}

TEST(PhaseInputAtoms, ClampsSiteIntegersAndScatteringSets) {
  ConsoleCapture console;
  ListingCapture listing;
  ScratchDir dir;
  PrepareEngine(3, 1, 1);
  InputReaderState state;
  LoadRecords(dir,
              "PHNA         4\nSPGR      P 1\n"
              "XYZ       Zero   0  0.1 0.2 0.3 1.0 0.5   0  0  0  3\n"
              "XYZ       Neg       -3  0.25 0.25 0.25 1.0 0.8   4\n"
              "XYZ       Big  250  0.5 0.5 0.5\n"
              "XYZ       LongLabel 2 0.1\n"
              "BETA      x         0.01 0.02 0.03 0.001 0.002 0.003\n");
  ASSERT_EQ(ReadPhaseHeader(state, 1), 0);
  ASSERT_EQ(ReadPhaseAtoms(state, 1), 0) << console.Text();
  const RefinableParameters& rp = g_refinable_parameters;
  // Scattering sets are held to the range 1 to 100: 0 and -3 become 1, and 250 becomes 100. The
  // counts per set go by the corrected numbers, so set 1 has two atoms.
  EXPECT_EQ(rp.NTYP[1], 1);
  EXPECT_EQ(rp.NTYP[2], 1);
  EXPECT_EQ(rp.NTYP[3], 100);
  EXPECT_EQ(state.set_atom_count[1], 2);
  EXPECT_EQ(state.set_atom_count[100], 1);
  EXPECT_EQ((std::array<int, 4>{rp.site_code[1][1], rp.site_code[1][2], rp.site_code[1][3], rp.site_code[1][4]}),
            (std::array<int, 4>{1, 0, 0, 3}));
  // A site count of 0 is raised to 1 before it divides the occupancy, giving 1 / 1 = 1 and
  // avoiding a division by zero. Atom 2, with a count of 4, gets 1 / 4 = 0.25, and its B of 0.8
  // comes from the field after the occupancy.
  EXPECT_FLOAT_EQ(Atom(1)[5], 1.0f);
  EXPECT_FLOAT_EQ(Atom(2)[4], 0.8f);
  EXPECT_FLOAT_EQ(Atom(2)[5], 0.25f);
  EXPECT_EQ(Atom(3)[4], 0.0f);
  EXPECT_EQ(rp.site_code[3][1], 1);
  // Labels are cut to four characters, so LongLabel keeps its first four.
  EXPECT_EQ(g_engine_labels.atom_label[4].Trimmed(), "Long");
  EXPECT_FLOAT_EQ(Atom(1)[6], 0.01f);  // the first BETA record goes to the first atom
  EXPECT_EQ(Atom(2)[6], 0.0f);
  const auto lines = TrimmedLines(listing.Lines());
  // The listing shows the corrected set 1, not the -3 that was typed, and the occupancy already
  // divided by the site count.
  EXPECT_GE(FindLine(lines, " Neg     1   0.25000   0.25000   0.25000   0.80000   0.25000"), 0);
  EXPECT_GE(FindLine(lines, " Zero        0.01000   0.02000   0.03000   0.00100   0.00200   0.00300"), 0);
}

TEST(PhaseInputAtoms, PhaseWithoutAtomsListsEmptyTables) {
  ConsoleCapture console;
  ListingCapture listing;
  ScratchDir dir;
  PrepareEngine(3, 1, 1);
  InputReaderState state;
  // The XYZ record is there on purpose: no atom count has been read, so the step must leave it
  // alone, and set 6 must count no atom at the end.
  LoadRecords(dir, "XYZ       C1     6  0.1  0.2  0.3\n");
  ASSERT_EQ(ReadPhaseAtoms(state, 1), 0);
  const std::vector<std::string> expected = {
      "", " ***INITIAL PARAMETERS***", "", " ATOM  NTYP      X         Y         Z         B         G",
      "", " ATOM           B11       B22       B33       B12       B13       B23", ""};
  EXPECT_EQ(TrimmedLines(listing.Lines()), expected);
  EXPECT_EQ(state.set_atom_count[6], 0);
}

TEST(PhaseInputLoop, NoPhaseRunsNothing) {
  ConsoleCapture console;
  ListingCapture listing;
  PrepareEngine(3, 1, -1);
  // A marker value: had the loop set up phase 1, its reflection count would have replaced the 7. A
  // phase count of -1 must run no pass at all and still return 0.
  g_reflection_list.reflections_in_phase[1] = 7;
  InputReaderState state;
  EXPECT_EQ(ReadPhaseLoop(state), 0);
  EXPECT_EQ(g_reflection_list.reflections_in_phase[1], 7);
  EXPECT_TRUE(listing.Text().empty());
}

}  // namespace
}  // namespace torval
