#include "engine/model/reflection_generation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/peak_assignment.h"
#include "engine/state.h"
#include "engine/symmetry/cell_constraints.h"
#include "engine/symmetry/phase_operators.h"
#include "engine/symmetry/space_group_setup.h"
#include "support/spacegroup_reference.h"

namespace torval {
namespace {

using Hkl = std::array<int, 3>;

struct Range {
  float start = 5.0f, step = 0.02f, end = 80.0f;
};

// Sets up phase `phase` from a symbol and a cell as the input reader does, then generates.
int Generate(int phase, const std::string& symbol_text, std::array<float, 6> cell, const Range& range = {},
             bool clear = true) {
  if (clear) {
    ClearEngineCommons();
    g_engine_controls.two_theta_start = range.start;
    g_engine_controls.two_theta_step = range.step;
    g_engine_controls.two_theta_end = range.end;
    g_engine_controls.background_range = {0.0f, range.start, range.end};  // the range as RELX gives it
    g_engine_controls.wavelength[1] = 1.5406f;
    g_engine_controls.peak_range = 4.0f;
    g_engine_controls.profile_code = 1;
    g_engine_controls.JOBTYP = 1;
    g_engine_controls.uvw = {0.0f, 0.0f, 0.0f, 0.01f};
  }
  SymbolText symbol;
  EXPECT_TRUE(symbol.Assign(symbol_text));
  InterpretSpaceGroupSymbol(symbol);
  for (int i = 0; i < 6; ++i) g_current_phase_symmetry.cell[i + 1] = cell[i];
  int status = -1;
  ConstrainCellToLaueClass(status);
  if (status != 0) return status;
  GenerateReflections(phase, 0.0f, 0.0f, status);
  if (status != 0) return status;
  BuildPhaseOperators(phase, status);
  return status;
}

Hkl Indices(int row) {
  const int code = g_reflection_list.reflection_code[row];
  return {((code / 65536) % 256) - 128, ((code / 256) % 256) - 128, (code % 256) - 128};
}

int Rows(int phase) { return g_reflection_list.reflections_in_phase[phase]; }

TEST(ReflectionGeneration, AngleConstantAndRowLayout) {
  ListingCapture listing;
  // A cubic cell whose 1 0 0 reflection has sin²θ = 0.25: θ = 30.000025° with the 3.14159 constant.
  const float a = 1.5406f;
  ASSERT_EQ(Generate(1, "P M 3 M", {a, a, a, 90, 90, 90}, {59.0f, 0.02f, 61.0f}), 0);
  ASSERT_EQ(Rows(1), 1);
  EXPECT_NEAR(g_reflection_list.reflection_profile[1][2], 60.00005f, 2e-5f);
  EXPECT_EQ(Indices(1), (Hkl{0, 0, 1}));
  EXPECT_EQ(g_reflection_list.multiplicity[1], 6);
  EXPECT_EQ(g_reflection_list.reflection_code[1] / (1 << 26), 1);
  EXPECT_EQ((g_reflection_list.reflection_code[1] / (1 << 24)) % 4, 1);
  EXPECT_EQ(listing.Lines()[listing.Lines().size() - 1], " LAUE SYMMETRY M3M      WILL BE USED TO GENERATE INDICES");
  // The range was widened by one excluded region: from end + step to end + H × range / 2.
  EXPECT_EQ(g_pattern_setup.excluded_count, 1);
  EXPECT_FLOAT_EQ(g_pattern_setup.excluded_from[1], 61.02f);
  EXPECT_EQ(g_engine_controls.two_theta_end, g_pattern_setup.excluded_to[1]);
}

// The renewal at a convergence computes each row's window and intensity factor again from the
// refined values: at the values the rows were made from nothing changes. A wavelength longer by
// 1.61e-5 of itself moves the one reflection (1 0 0 of a = 2.5 at 35.89 degrees) by 0.0006 degrees,
// short of any point of the 0.1 grid that its window (4 half-widths of 0.1 on either side) reaches,
// and its Lorentz factor 1/(sin^2(theta) cos(theta)) by -5.84 times its shift in theta, -3.1e-5 of
// itself: a renewal of the factors alone, which is taken up only when asked.
TEST(ReflectionGeneration, ARenewalOfTheIntensityFactorsAlone) {
  ListingCapture listing;
  ConsoleCapture console;
  for (const bool adopt : {false, true}) {
    SCOPED_TRACE(adopt);
    ASSERT_EQ(Generate(1, "P M 3 M", {2.5f, 2.5f, 2.5f, 90, 90, 90}, {30.0f, 0.1f, 40.0f}), 0);
    ASSERT_EQ(Rows(1), 1);
    EngineControls& ec = g_engine_controls;
    ec.phase_count = 1;
    ReflectionList& list = g_reflection_list;
    list.reflection_profile[1][3] *= static_cast<float>(list.multiplicity[1]);  // as the input reader leaves it
    auto& v = g_refinable_parameters.phase_value[1];
    for (int k = 0; k < 3; ++k) v[static_cast<std::size_t>(kPhaseG11 + k)] = 1.0f / (2.5f * 2.5f);
    v[kPhaseW] = ec.uvw[3];
    int status = -1;
    AssignPeaksToPoints(status);
    ASSERT_EQ(status, 0);
    const auto windows = g_pattern_arrays.reflection_range;
    const float factor = list.reflection_profile[1][3];
    EXPECT_EQ(RenewReflectionRows(adopt), Renewal::kUnchanged);

    ec.wavelength[1] = 1.5406f * (1.0f + 1.61e-5f);
    EXPECT_EQ(RenewReflectionRows(adopt), Renewal::kRenewed);
    EXPECT_EQ(g_pattern_arrays.reflection_range, windows);
    const float moved = list.reflection_profile[1][3] / factor - 1.0f;
    if (adopt) {
      EXPECT_NEAR(moved, -3.1e-5f, 0.3e-5f);
    } else {
      EXPECT_EQ(moved, 0.0f);
    }
  }
}

// The starting width of a row: √(U tan²θ + V tan θ + W) plus 4·strain·tan θ in degrees, and 0.01
// where U, V, W, size and strain are all 0. The 1 0 0 reflection of a cubic cell of a = λ lies at
// θ = 30°.
TEST(ReflectionGeneration, StartingWidthWidensWithStrainAndTakesAFloor) {
  ConsoleCapture console;
  ListingCapture listing;
  const float a = 1.5406f;
  const float tan30 = std::tan(30.0f * 3.14159265f / 180.0f);
  const struct {
    float w;
    float strain;
    float width;
  } cases[] = {
      {0.0f, 0.0f, 0.01f},
      {0.01f, 0.0f, 0.1f},
      {0.01f, 0.001f, 0.1f + 4.0f * 0.001f * tan30 * 57.29578f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strain);
    ClearEngineCommons();
    g_engine_controls.two_theta_start = 59.0f;
    g_engine_controls.two_theta_step = 0.02f;
    g_engine_controls.two_theta_end = 61.0f;
    g_engine_controls.wavelength[1] = a;
    g_engine_controls.peak_range = 4.0f;
    g_engine_controls.profile_code = 1;
    g_engine_controls.JOBTYP = 1;
    g_engine_controls.uvw = {0.0f, 0.0f, 0.0f, c.w};
    g_engine_controls.strain = c.strain;
    g_engine_controls.size = 0.0f;
    ASSERT_EQ(Generate(1, "P M 3 M", {a, a, a, 90, 90, 90}, {}, false), 0);
    ASSERT_EQ(Rows(1), 1);
    EXPECT_NEAR(g_reflection_list.reflection_profile[1][1], c.width, 2e-5f);
  }
}

TEST(ReflectionGeneration, DirectionsAreRoundedDefaultedAndReduced) {
  ClearEngineCommons();
  auto& po = g_pattern_setup.pref_orientation[1];
  po = {0.0f, 0.5f, -0.5f, 1.4f, 0.3f, 0.2f, 0.1f};
  g_pattern_setup.halfwidth_aniso[1] = {0.0f, 0.0f, 0.0f, 0.0f};
  g_engine_controls.two_theta_start = 10.0f;
  g_engine_controls.two_theta_step = 0.02f;
  g_engine_controls.two_theta_end = 20.0f;
  g_engine_controls.wavelength[1] = 1.5406f;
  g_engine_controls.peak_range = 4.0f;
  g_engine_controls.uvw = {0.0f, 0.0f, 0.0f, 0.01f};
  ASSERT_EQ(Generate(1, "P -1", {5, 6, 7, 90, 90, 90}, {}, false), 0);
  // (0.5, −0.5, 1.4) rounds to (1, −1, 1); (0.3, 0.2, 0.1) rounds to 0 0 0 and takes 0 1 0; the
  // anisotropy vector takes the first direction.
  EXPECT_EQ((std::array<float, 3>{po[1], po[2], po[3]}), (std::array<float, 3>{1, -1, 1}));
  EXPECT_EQ((std::array<float, 3>{po[4], po[5], po[6]}), (std::array<float, 3>{0, 1, 0}));
  const auto& d = g_pattern_setup.halfwidth_aniso[1];
  EXPECT_EQ((std::array<float, 3>{d[1], d[2], d[3]}), (std::array<float, 3>{1, -1, 1}));
}

TEST(ReflectionGeneration, NoReflectionZeroZeroZero) {
  ListingCapture listing;
  ASSERT_EQ(Generate(1, "P -1", {5.1f, 6.3f, 7.2f, 81, 86, 97}, {0.0f, 0.02f, 30.0f}), 0);
  ASSERT_GT(Rows(1), 0);
  for (int r = 1; r <= Rows(1); ++r) EXPECT_NE(Indices(r), (Hkl{0, 0, 0}));
}

TEST(ReflectionGeneration, CentredMonoclinicVisitsEverySet) {
  ListingCapture listing;
  // I-centred cell a 10, b 6, c 9, β 115, Cu Kα to 150°: (5, 0, −11) at 140.6° must be listed.
  ASSERT_EQ(Generate(1, "I 1 2/M 1", {10, 6, 9, 90, 115, 90}, {10.0f, 0.02f, 150.0f}), 0);
  bool found = false;
  for (int r = 1; r <= Rows(1); ++r) found = found || Indices(r) == Hkl{5, 0, -11} || Indices(r) == Hkl{-5, 0, 11};
  EXPECT_TRUE(found);
}

TEST(ReflectionGeneration, Refusals) {
  ConsoleCapture console;
  ListingCapture listing;
  // Indices beyond ±127 cannot be packed.
  EXPECT_EQ(Generate(1, "P 1", {200, 5, 5, 90, 90, 90}, {5.0f, 0.02f, 150.0f}), 1);
  EXPECT_NE(listing.Text().find("EXCEED 127"), std::string::npos);
  EXPECT_EQ(console.Text(), " Phase  1 index limits     251.0       6.3       6.3 exceed 127: cell too large for the range\n"
                            " CELL of phase 1: the cell edges of phase 1 (fields 1 to 3) need indices beyond 127 to "
                            "reach the end of the refinement range 5-150 at the wavelength 1.5406; check the cell "
                            "edges, or end the range lower (RELX field 9)\n");
  // More than 7999 rows.
  console.Clear();
  EXPECT_EQ(Generate(1, "P 1", {40, 41, 42, 91, 92, 93}, {5.0f, 0.02f, 150.0f}), 1);
  EXPECT_EQ(console.Text(), "Too many reflections: more than 7999 in the range; run stopped\n CELL of phase 1: the cell "
                            "of phase 1 gives more than 7999 reflections in the refinement range 5-150 at the "
                            "wavelength 1.5406; narrow the range (RELX fields 7 and 9), or check the cell\n");
  // A rejected symbol.
  console.Clear();
  EXPECT_EQ(Generate(1, "Q 1", {5, 5, 5, 90, 90, 90}), 1);
  EXPECT_NE(console.Text().find("Error K.GT.3"), std::string::npos);
}

TEST(ReflectionGeneration, ExcludedRegionAfterThirtyUserRegions) {
  ListingCapture listing;
  ClearEngineCommons();
  g_pattern_setup.excluded_count = 30;
  g_engine_controls.two_theta_start = 10.0f;
  g_engine_controls.two_theta_step = 0.02f;
  g_engine_controls.two_theta_end = 40.0f;
  g_engine_controls.wavelength[1] = 1.5406f;
  g_engine_controls.peak_range = 4.0f;
  g_engine_controls.uvw = {0.0f, 0.0f, 0.0f, 0.01f};
  ASSERT_EQ(Generate(1, "F M 3 M", {5.43f, 5.43f, 5.43f, 90, 90, 90}, {}, false), 0);
  EXPECT_EQ(g_pattern_setup.excluded_count, 31);
  EXPECT_FLOAT_EQ(g_pattern_setup.excluded_from[31], 40.02f);
}

// The range is widened at its end by the whole window the rows are cut at (peak_range full
// widths), so a reflection beyond the end whose window reaches into the range has its row.
TEST(ReflectionGeneration, RangeEndWidenedByTheWholePeakWindow) {
  ListingCapture listing;
  const std::array<float, 6> silicon = {5.43f, 5.43f, 5.43f, 90, 90, 90};
  ClearEngineCommons();
  g_engine_controls.two_theta_start = 10.0f;
  g_engine_controls.two_theta_step = 0.02f;
  g_engine_controls.two_theta_end = 76.0f;
  g_engine_controls.wavelength[1] = 1.5406f;
  g_engine_controls.peak_range = 4.0f;
  g_engine_controls.profile_code = 1;
  g_engine_controls.JOBTYP = 1;
  g_engine_controls.uvw = {0.0f, 0.0f, 0.0f, 0.0144f};  // H = 0.12 at every angle
  ASSERT_EQ(Generate(1, "F D 3 M", silicon, {}, false), 0);
  EXPECT_FLOAT_EQ(g_engine_controls.two_theta_end, 76.48f);
  ASSERT_EQ(g_pattern_setup.excluded_count, 1);
  EXPECT_FLOAT_EQ(g_pattern_setup.excluded_from[1], 76.02f);
  EXPECT_FLOAT_EQ(g_pattern_setup.excluded_to[1], 76.48f);
  // 331 at 76.39°: beyond the end, its window of ±0.48° reaches back to 75.9°.
  const int last = Rows(1);
  ASSERT_GT(last, 0);
  EXPECT_EQ(Indices(last), (Hkl{1, 3, 3}));
  EXPECT_NEAR(g_reflection_list.reflection_profile[last][2], 76.394f, 0.002f);

  // A second phase with twice the width widens the range and the region further, from the
  // original end.
  g_engine_controls.uvw = {0.0f, 0.0f, 0.0f, 0.0576f};  // H = 0.24
  ASSERT_EQ(Generate(2, "F D 3 M", silicon, {}, false), 0);
  EXPECT_FLOAT_EQ(g_engine_controls.two_theta_end, 76.96f);
  EXPECT_FLOAT_EQ(g_pattern_setup.excluded_to[1], 76.96f);
}

// A cell for each crystal family of the 230 standard symbols.
std::array<float, 6> CellFor(int laue) {
  switch (laue) {
    case 1: return {5.1f, 6.3f, 7.2f, 81.0f, 86.0f, 97.0f};
    case 2: return {5.1f, 6.3f, 7.2f, 90.0f, 101.0f, 90.0f};
    case 3: return {5.1f, 6.3f, 7.2f, 90.0f, 90.0f, 90.0f};
    case 4: case 5: return {5.1f, 5.1f, 7.2f, 90.0f, 90.0f, 90.0f};
    case 6: case 7: return {5.1f, 5.1f, 5.1f, 75.0f, 75.0f, 75.0f};
    case 13: case 14: return {7.3f, 7.3f, 7.3f, 90.0f, 90.0f, 90.0f};
    default: return {5.1f, 5.1f, 7.2f, 90.0f, 90.0f, 120.0f};
  }
}

TEST(ReflectionGeneration, MultiplicitiesCountEveryAllowedTripleOnce) {
  ListingCapture listing;
  const auto types = test::LoadSpaceGroupReference();
  ASSERT_EQ(types.size(), 230u);
  for (const auto& type : types) {
    ASSERT_EQ(Generate(1, type.symbol, CellFor(type.laue), {10.0f, 0.02f, 70.0f}), 0) << type.symbol;
    // Brute force: every non-absent triple inside the s² window, by the operator table.
    const auto& g = g_current_phase_symmetry.gstar;
    const float lambda = g_engine_controls.wavelength[1];
    float s2_min = std::sin(g_engine_controls.two_theta_start * 0.008726646f) / lambda;
    s2_min *= s2_min;
    float s2_max = std::sin(g_engine_controls.two_theta_end * 0.008726646f) / lambda;
    s2_max *= s2_max;
    const int n = g_phase_operators.operator_count[1];
    long expected = 0;
    constexpr int N = 12;
    for (int h = -N; h <= N; ++h)
      for (int k = -N; k <= N; ++k)
        for (int l = -N; l <= N; ++l) {
          const float fh = h, fk = k, fl = l;
          const float s2 = (fh * fh * g[1][1] + fk * fk * g[2][2] + fl * fl * g[3][3] + fh * fk * g[1][2] + fh * fl * g[1][3] +
                            fk * fl * g[2][3]) * 0.25f;
          if (!(s2 > 0.0f) || s2 < s2_min || s2 > s2_max) continue;
          bool absent = false;
          for (int j = 1; j <= n && !absent; ++j) {
            const auto o = test::OperatorKeyOf(g_phase_operators.operator_[1][j]);
            const Hkl image = {h * o[0] + k * o[3] + l * o[6], h * o[1] + k * o[4] + l * o[7], h * o[2] + k * o[5] + l * o[8]};
            absent = image == Hkl{h, k, l} && (h * o[9] + k * o[10] + l * o[11]) % 12 != 0;
          }
          if (!absent) ++expected;
        }
    long listed = 0;
    for (int r = 1; r <= Rows(1); ++r) listed += g_reflection_list.multiplicity[r];
    EXPECT_EQ(listed, expected) << type.symbol;
  }
}

}  // namespace
}  // namespace torval
