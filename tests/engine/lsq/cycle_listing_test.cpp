/*
 * Checks the text that one refinement cycle writes to the listing and the console, down to column
 * widths and blank lines. Parameter values, ratios and e.s.d.s reach the list functions as slot
 * arrays whose slot 0 stays unused, while titles, labels, the profile code and the fit sums come
 * from the engine's globals. A test therefore fills both, calls the function and compares the
 * captured text. ListResiduals also stores a result, chi-square, in the global fit statistics.
 * Where a test calls a function again, it clears the captures it reads next, since they keep
 * collecting text.
 */
#include "engine/lsq/cycle_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/state.h"

namespace torval {
namespace {

using Lines = std::vector<std::string>;

// The globals outlive a test, so they are cleared on both sides of it: before, so that a test may
// rely on zero for what it does not set, and after, so that no later test in the program sees its
// profile code or labels. GoogleTest builds a new fixture for each test, so the captures start
// anew as well.
class CycleListingTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearEngineCommons(); }
  void TearDown() override { ClearEngineCommons(); }
  ListingCapture listing_;
  ConsoleCapture console_;
};

// A zero e.s.d. gives the ratio 0 instead of a division, and larger ratios are cut to 99.99 with
// their sign kept: 5 / 0.01 = 500 becomes 99.99, and -500 becomes -99.99. The last case lies on
// the cap itself.
TEST(ShiftEsdRatio, ZeroEsdAndCap) {
  struct Case {
    float shift, esd, ratio;
  } cases[] = {
      {0.5f, 0.25f, 2.0f}, {5.0f, 0.0f, 0.0f}, {5.0f, 0.01f, 99.99f}, {-5.0f, 0.01f, -99.99f}, {0.9999f, 0.01f, 99.99f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ShiftEsdRatio(c.shift, c.esd), c.ratio) << c.shift << " " << c.esd;
}

TEST_F(CycleListingTest, CycleHeaderOnListingAndConsole) {
  ListCycleHeader(7);
  // The number is right-aligned in at least two columns after one blank, so 7 has two blanks
  // before it, while 99999 widens the field instead of being cut.
  EXPECT_EQ(listing_.Lines(), (Lines{" " + std::string(74, '+'), "", " CYCLE NUMBER =  7"}));
  EXPECT_EQ(console_.Lines(), (Lines{" CYCLE NUMBER =  7"}));
  // Controls takes up to 99999 cycles: the number is shown whole on both.
  listing_.Clear();
  console_.Clear();
  ListCycleHeader(99999);
  EXPECT_EQ(listing_.Lines(), (Lines{" " + std::string(74, '+'), "", " CYCLE NUMBER = 99999"}));
  EXPECT_EQ(console_.Lines(), (Lines{" CYCLE NUMBER = 99999"}));
}

TEST_F(CycleListingTest, PhaseHeaderCutsTheTitleToSeventyColumns) {
  // The 68 T's put the cut inside the tail: columns 69 and 70 keep X and Y, and Z and W are
  // dropped.
  const std::string title = std::string(68, 'T') + "XYZW";  // 72 characters
  g_engine_labels.phase_title[10].Assign(title);
  ListPhaseHeader(10);
  EXPECT_EQ(listing_.Lines(),
            (Lines{"", " #### PHASE 10: " + title.substr(0, 70), "", " NEW PARAMETERS AND SHIFTS/E.S.D ", "",
                   " ATOM       X     S/D     Y     S/D     Z     S/D     B    S/D    G     S/D", ""}));
  EXPECT_EQ(console_.Text(), "");
}

TEST_F(CycleListingTest, AtomLinesWithRatios) {
  g_engine_labels.atom_label[4].Assign("Fe12");
  // Slots 1–5 hold x, y, z, B and G, and slots 6–11 hold B11, B22, B33, B12, B13 and B23; the
  // ratios use the same slots. The negative y gives up a decimal to its sign, -0.5000 against
  // 0.75000, so that the columns stay aligned.
  SlotValues value{0, 0.123456f, -0.5f, 0.75f, 1.234f, 0.0625f, 0.00123f, 0.0045f, 0.0067f, -0.0001f, 0.0002f, 0.0003f};
  SlotValues ratio{0, 99.99f, -99.99f, 0.0f, 1.5f, -2.25f, 0.1f, 0.2f, 0.3f, -0.4f, 0.5f, 0.6f};
  ListAtomLine(4, value, ratio);
  ListAnisotropicHeading();
  ListAnisotropicLines(4, value, ratio);
  EXPECT_EQ(listing_.Lines(), (Lines{
                                  // A blank between every two values; B and G with their digits.
                                  " Fe12   0.12346 99.99 -0.5000 -99.99 0.75000 0.00  1.234  1.50 0.0625 -2.25",
                                  "",
                                  "           B11    S/D    B22    S/D    B33    S/D",
                                  "           B12    S/D    B13    S/D    B23    S/D",
                                  "",
                                  " Fe12   0.00123  0.10 0.00450  0.20 0.00670  0.30",
                                  "       -0.00010 -0.40 0.00020  0.50 0.00030  0.60",
                              }));
}

TEST_F(CycleListingTest, PhaseParameterLines) {
  SlotValues value{};
  SlotValues ratio{};
  value[1] = 0.0012345f;
  ratio[1] = -1.25f;
  value[2] = 1.5f;
  const float cell[6] = {5.4309f, 5.4309f, 7.1f, 90.0f, 104.25f, 90.0f};
  // The six cell values go to slots 6–11. The ratio in slot 10 belongs to the fifth of them, and
  // so must appear beside 104.25 only.
  for (int m = 1; m <= 6; ++m) value[5 + m] = cell[m - 1];
  ratio[10] = 3.5f;
  value[12] = 1.02f;
  value[13] = 0.5f;
  value[14] = 0.125f;
  ListPhaseParameters(value, ratio);
  EXPECT_EQ(listing_.Lines(), (Lines{
                                  "",
                                  " OVERALL SCALE FACTOR            =   0.0012345   -1.25",
                                  " OVERALL TEMP. FACTOR            =     1.50000    0.00",
                                  " CELL PARAMETERS                 =     5.43090    0.00",
                                  "                                 =     5.43090    0.00",
                                  "                                 =     7.10000    0.00",
                                  "                                 =    90.00000    0.00",
                                  "                                 =   104.25000    3.50",
                                  "                                 =    90.00000    0.00",
                                  " PREFERRED ORIENTATION PARAMETER =     1.02000    0.00",
                                  " PREFERRED ORIENTATION PARAMETER =     0.50000    0.00",
                                  " ASYMMETRY PARAMETER             =     0.12500    0.00",
                              }));
}

// Each slot holds a thousandth of its own number, so a printed value tells which slot it was read
// from: 0.02400 can only be slot 24.
SlotValues ProfileValues() {
  SlotValues v{};
  for (int k = 3; k <= 25; ++k) v[k] = 0.001f * static_cast<float>(k);
  return v;
}

TEST_F(CycleListingTest, ProfileLinesOfPseudoVoigtAndSplitProfiles) {
  const SlotValues value = ProfileValues();
  SlotValues ratio{};
  ratio[24] = 1.0f;
  // The lines do not follow slot order: slots 3–5 come first, then 24 and 25, then 15–17. The
  // single ratio set, in slot 24, shows that a ratio is taken from the slot of its value.
  const Lines common = {
      " HALFWIDTH PARAMETERS            =     0.00300    0.00",
      "                                 =     0.00400    0.00",
      "                                 =     0.00500    0.00",
      " STRAIN                          =     0.02400    1.00",
      " SIZE                            =     0.02500    0.00",
      " PEAK SHAPE PARAMETERS           =     0.01500    0.00",
      "                                 =     0.01600    0.00",
      "                                 =     0.01700    0.00",
  };
  // These four profile codes share one layout; code 6 below adds slots 18–23 after the same lines.
  for (int code : {1, 2, 4, 7}) {
    g_engine_controls.profile_code = code;
    listing_.Clear();
    ListProfileParameters(value, ratio, SlotValues{}, 1.54056f);
    EXPECT_EQ(listing_.Lines(), common) << code;
  }
  g_engine_controls.profile_code = 6;
  listing_.Clear();
  ListProfileParameters(value, ratio, SlotValues{}, 1.54056f);
  Lines split = common;
  for (const char* line : {" RIGHT SIDE HALF-WIDTH           =     0.01800    0.00",
                           "                                 =     0.01900    0.00",
                           "                                 =     0.02000    0.00",
                           " RIGHT SIDE PEAK SHAPE           =     0.02100    0.00",
                           "                                 =     0.02200    0.00",
                           "                                 =     0.02300    0.00"}) {
    split.push_back(line);
  }
  EXPECT_EQ(listing_.Lines(), split);
}

TEST_F(CycleListingTest, VoigtProfileWithParticleSizes) {
  SlotValues value = ProfileValues();
  // The e.s.d.s are passed beside the ratios because the particle sizes need them for their own σ.
  // For X + Y, σ = √(0.001² + 0.002²) = 0.002236, and 0.002236 · 1260.97 / 0.07 gives the 40.3
  // printed as 40.
  SlotValues esd{};
  value[15] = 0.05f;
  value[16] = 0.02f;
  esd[15] = 0.001f;
  esd[16] = 0.002f;
  const Lines head = {
      " VOIGT PEAK WIDTH/SHAPE :",
      " GAUSSIAN COMPONENT HALF-WIDTH   =     0.00300    0.00",
      "                                 =     0.00400    0.00",
      "                                 =     0.00500    0.00",
  };
  for (int code : {3, 5}) {
    g_engine_controls.profile_code = code;
    listing_.Clear();
    ListProfileParameters(value, SlotValues{}, esd, 1.54056f);
    // D = λ·57.29578/X = 1765.35 (σ 35.3); by X + Y: 1260.97 (σ 40.3).
    Lines expected = head;
    for (const char* line : {" LORENTZIAN COMPONENT PARAMETERS =     0.05000    0.00",
                             "                                 =     0.02000    0.00", "",
                             " EQUIVALENT PARTICLE SIZE OF   1765.(  35.) A",
                             "                          BY   1261.(  40.) A"}) {
      expected.push_back(line);
    }
    EXPECT_EQ(listing_.Lines(), expected) << code;
  }
  // Without the first Lorentzian term only the second size line: D = λ·57.29578/Y = 4413.4,
  // σD = √(σY² + σX²)·D/Y = 493.4.
  value[15] = 0.0f;
  listing_.Clear();
  ListProfileParameters(value, SlotValues{}, esd, 1.54056f);
  Lines expected = head;
  for (const char* line : {" LORENTZIAN COMPONENT PARAMETERS =     0.00000    0.00",
                           "                                 =     0.02000    0.00",
                           "                          BY   4413.( 493.) A"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(listing_.Lines(), expected);
  // Terms that cancel give no second size; the first is D = λ·57.29578/X, σD = σX·D/X.
  value[15] = -0.02f;
  listing_.Clear();
  ListProfileParameters(value, SlotValues{}, esd, 1.54056f);
  EXPECT_EQ(listing_.Lines().size(), 8u);
  EXPECT_EQ(listing_.Lines()[6], "");
  EXPECT_EQ(listing_.Lines()[7], " EQUIVALENT PARTICLE SIZE OF  -4413.( 221.) A");
}

TEST_F(CycleListingTest, GlobalLinesWithWavelengthAndBackground) {
  SlotValues value{};
  SlotValues ratio{};
  value[1] = -0.0123f;
  ratio[1] = 2.5f;
  value[2] = 0.004f;
  value[28] = 0.03f;
  value[29] = 0.02f;
  value[30] = 1.25f;
  for (int k = 3; k <= 27; ++k) value[k] = 10.0f * static_cast<float>(k);
  // With this background type the coefficients in slots 3–27 are not listed although they hold
  // values. The wavelength in slot 30 is absent too while its refinement coefficient is zero.
  g_pattern_setup.background_type = 1;
  ListGlobalParameters(value, ratio);
  const Lines plain = {
      "",
      " GLOBAL PARAMETERS:",
      " ZEROPOINT 1                     =    -0.01230    2.50",
      " ZEROPOINT 2                     =     0.00400    0.00",
      " AXIAL DIVERGENCE 1              =     0.03000    0.00",
      " AXIAL DIVERGENCE 2              =     0.02000    0.00",
  };
  EXPECT_EQ(listing_.Lines(), plain);

  listing_.Clear();
  g_refinable_parameters.global_coef[kGlobalWavelength] = 1.0f;
  g_pattern_setup.background_type = -1;
  ListGlobalParameters(value, ratio);
  Lines full = plain;
  full.push_back(" Wavelength                      =   1.2500000    0.00");
  full.push_back(" BACKGROUND PARAMETERS           =        30.0    0.00");
  // Only the first of the 25 coefficients carries the label; the others have 34 blanks in its
  // place, without the equals sign seen on other continuation lines.
  for (int k = 4; k <= 27; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "%34s%12.1f%8.2f", "", 10.0 * k, 0.0);
    full.push_back(line);
  }
  EXPECT_EQ(listing_.Lines(), full);
}

TEST_F(CycleListingTest, ResidualsAndChiSquare) {
  FitStatistics& fit = g_fit_statistics;
  fit.rp = 10.5f;
  fit.rwp = 12.25f;
  fit.rp_net = 15.0f;
  fit.sum_w_residual2 = 980.0f;
  fit.sum_w_obs2 = 6531.0f;
  fit.durbin_watson = 1.234f;
  fit.durbin_watson_w = 1.5f;
  g_cycle_context.observation_count = 100;
  g_engine_controls.ls_param_count = 4;
  ListResiduals();
  // Chi-square is the weighted residual sum over observations less parameters, 980 / (100 - 4) =
  // 10.21. The function writes it back to the global statistics, whereas Rp and Rwp are printed as
  // they were set.
  EXPECT_FLOAT_EQ(fit.chi2, 980.0f / 96.0f);
  const Lines without = {
      "",
      " RESIDUALS:",
      "",
      " Rp = 10.50   Rwp = 12.25  CHI2 = 10.21   Rp (-Background) = 15.00",
      "",
      " DURBIN-WATSON D STATISTICS :   UNWEIGHTED =   1.234   WEIGHTED =   1.500",
  };
  EXPECT_EQ(listing_.Lines(), without);
  EXPECT_EQ(console_.Lines(), (Lines{without[3]}));

  // Restraints in use: R = 100·0.5/4, Rw = 100·√(2/8), Rw(comb) = 100·√(982/6539).
  listing_.Clear();
  console_.Clear();
  // With these sums at zero, as in the first call, no restraint line appears. Once set, it follows
  // the Rp line on both outputs, and the combined Rw adds the restraint sums to those of the
  // pattern: 980 + 2 over 6531 + 8.
  fit.restr_sum_abs = 0.5f;
  fit.restr_sum_target = 4.0f;
  fit.restr_sum_w2 = 2.0f;
  fit.restr_sum_w_target2 = 8.0f;
  ListResiduals();
  const std::string restraint = " RESTAINTS RESIDUALS : R = 12.50   Rw = 50.00   Rw(comb) = 38.75";
  EXPECT_EQ(listing_.Lines(), (Lines{without[0], without[1], without[2], without[3], restraint, without[4], without[5]}));
  EXPECT_EQ(console_.Lines(), (Lines{without[3], restraint}));
}

TEST_F(CycleListingTest, ChiSquareCappedAndUndefined) {
  struct Case {
    float sum;
    int observations;
    float chi2;
  } cases[] = {{1500.0f, 5, 999.99f}, {999.99f, 5, 999.99f}, {10.0f, 4, 999.99f}, {10.0f, 2, 999.99f}, {0.0f, 10, 0.0f}};
  g_engine_controls.ls_param_count = 4;
  for (const Case& c : cases) {
    g_fit_statistics.sum_w_residual2 = c.sum;
    g_cycle_context.observation_count = c.observations;
    console_.Clear();
    ListResiduals();
    EXPECT_EQ(g_fit_statistics.chi2, c.chi2) << c.sum << " " << c.observations;
    // The value fills six columns right after the equals sign, so the cap leaves no blank there
    // and zero leaves two.
    EXPECT_NE(console_.Lines().at(0).find("CHI2 =" + std::string(c.chi2 == 0.0f ? "  0.00" : "999.99")), std::string::npos);
  }
}

}  // namespace
}  // namespace torval
