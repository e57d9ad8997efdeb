#include "engine/lsq/agreement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/listing.h"
#include "engine/state.h"

namespace torval {
namespace {

struct PointRow {
  float yo, background, yc, weight;
  int range;  // reflection range of the point: 8000 excluded, 0 no reflection
};

void Fill(const std::vector<PointRow>& rows, int background_type) {
  ClearEngineCommons();
  g_engine_controls.phase_count = 2;
  g_pattern_setup.background_type = background_type;
  PatternArrays& pa = g_pattern_arrays;
  pa.point_count = static_cast<int>(rows.size());
  for (int i = 1; i <= pa.point_count; ++i) {
    const PointRow& r = rows[i - 1];
    pa.y_obs[i] = r.yo;
    pa.y_background[i] = r.background;
    // The calculated counts are split over two phases; their sum is the total.
    pa.y_calc[i][1] = r.yc * 0.75f;
    pa.y_calc[i][2] = r.yc - r.yc * 0.75f;
    pa.weight[i] = r.weight;
    pa.reflection_range[i] = r.range;
  }
}

// Worked by hand: residuals d = 1, −2, 2, 1, 0.
//   Σ|d| = 6, Σ w d² = 6, Σ Yo = 150, Σ w Yo² = 2475, Σ (Yo − B) = 140;
//   Rp(net) = 600/140, Rp = 4, Rwp = 100 √(6/2475);
//   Durbin–Watson: Σ(Δd)² = 9 + 16 + 1 + 1 = 27 over Σ d² = 10;
//   weighted: √w d = √0.5, −1, 2, √0.5, 0: Σ(Δ)² = 14.0857864 over 6;
//   runs (1) (−2) (2, 1) (0): Q = 0.567011775, factor √(Q/6) = 0.30741171.
TEST(CalcAgreementIndices, HandComputedPattern) {
  Fill({{10, 2, 7, 0.5f, 8001},
        {20, 2, 20, 0.25f, 8001},
        {30, 2, 26, 1.0f, 16002},
        {40, 2, 37, 0.5f, 16002},
        {50, 2, 48, 0.25f, 24003}},
       1);
  ListingCapture listing;
  CalcAgreementIndices();
  const FitStatistics& fs = g_fit_statistics;
  EXPECT_FLOAT_EQ(fs.sum_abs_residual, 6.0f);
  EXPECT_FLOAT_EQ(fs.sum_w_residual2, 6.0f);
  EXPECT_FLOAT_EQ(fs.sum_obs, 150.0f);
  EXPECT_FLOAT_EQ(fs.sum_w_obs2, 2475.0f);
  EXPECT_FLOAT_EQ(fs.sum_obs_net, 140.0f);
  EXPECT_FLOAT_EQ(fs.rp_net, 4.2857143f);
  EXPECT_FLOAT_EQ(fs.rp, 4.0f);
  EXPECT_FLOAT_EQ(fs.rwp, 4.9236596f);
  EXPECT_FLOAT_EQ(fs.durbin_watson, 2.7f);
  EXPECT_FLOAT_EQ(fs.durbin_watson_w, 2.3476311f);
  EXPECT_EQ(listing.Text(), "\n ESD:S HAVE TO BE MULTIPLIED BY:  0.307\n\n");
}

TEST(CalcAgreementIndices, PerfectFitGivesZeroR) {
  Fill({{10, 1, 9, 0.1f, 8001}, {12, 1, 11, 0.1f, 8001}, {9, 1, 8, 0.1f, 8001}}, 1);
  ListingCapture listing;
  CalcAgreementIndices();
  EXPECT_EQ(g_fit_statistics.rp, 0.0f);
  EXPECT_EQ(g_fit_statistics.rwp, 0.0f);
  EXPECT_EQ(g_fit_statistics.rp_net, 0.0f);
  EXPECT_EQ(g_fit_statistics.durbin_watson, 0.0f);
  EXPECT_EQ(listing.Lines().at(1), " ESD:S HAVE TO BE MULTIPLIED BY:  0.000");
}

TEST(CalcAgreementIndices, ExcludedPointOnlyEntersTheNextDifference) {
  // d = 1 (counted), 5 (excluded), 2 (counted).
  Fill({{10, 0, 9, 1.0f, 8001}, {10, 0, 5, 1.0f, 8000}, {10, 0, 8, 1.0f, 8001}}, 0);
  ListingCapture listing;
  CalcAgreementIndices();
  const FitStatistics& fs = g_fit_statistics;
  EXPECT_FLOAT_EQ(fs.sum_abs_residual, 3.0f);
  EXPECT_FLOAT_EQ(fs.sum_obs, 20.0f);
  EXPECT_FLOAT_EQ(fs.sum_w_residual2, 5.0f);
  // Only point 3 has a difference: (2 − 5)² = 9, over Σ d² = 5.
  EXPECT_FLOAT_EQ(fs.durbin_watson, 1.8f);
  EXPECT_FLOAT_EQ(fs.durbin_watson_w, 1.8f);
}

TEST(CalcAgreementIndices, PointWithoutReflectionCountsOnlyWithCoefficientBackground) {
  // d = 2, 3, 4 with w = 1/Yo; the middle point lies under no reflection.
  const std::vector<PointRow> rows = {{4, 0, 2, 0.25f, 8001}, {9, 0, 6, 1.0f / 9.0f, 0}, {16, 0, 12, 0.0625f, 8001}};
  struct Case {
    int background_type;
    float sum_obs;
    const char* factor_line;
  };
  // Fixed background: points 1 and 3 are two runs; Q = (2/√4)² = 1 over Σ w d² = 2.
  // Coefficient background: one run of three, Q = 2(1 − f²) + (2f)², f = s/(s + 2), s = √(2 · 6.28318).
  for (const Case& c : {Case{1, 20.0f, " ESD:S HAVE TO BE MULTIPLIED BY:  0.707"},
                        Case{-1, 29.0f, " ESD:S HAVE TO BE MULTIPLIED BY:  0.969"}}) {
    SCOPED_TRACE(c.background_type);
    Fill(rows, c.background_type);
    ListingCapture listing;
    CalcAgreementIndices();
    EXPECT_FLOAT_EQ(g_fit_statistics.sum_obs, c.sum_obs);
    EXPECT_EQ(listing.Lines().at(1), c.factor_line);
  }
}

TEST(CalcAgreementIndices, RValuesAreCapped) {
  Fill({{1, 0, 20, 1.0f, 8001}, {1, 0, 20, 1.0f, 8001}}, 1);
  ListingCapture listing;
  CalcAgreementIndices();
  EXPECT_FLOAT_EQ(g_fit_statistics.rp, 999.99f);
  EXPECT_FLOAT_EQ(g_fit_statistics.rp_net, 999.99f);
  EXPECT_FLOAT_EQ(g_fit_statistics.rwp, 999.99f);
  // Rwp of 500 stays as it is.
  Fill({{2, 0, 12, 1.0f, 8001}}, 1);
  CalcAgreementIndices();
  EXPECT_FLOAT_EQ(g_fit_statistics.rwp, 500.0f);
  // Observed counts below their background sum to -4 net: Rp (-Background) is no agreement
  // value, and shows as the cap, never as -150.
  Fill({{1, 5, 2, 1.0f, 8001}}, 1);
  CalcAgreementIndices();
  EXPECT_FLOAT_EQ(g_fit_statistics.rp_net, 999.99f);
  EXPECT_FLOAT_EQ(g_fit_statistics.rp, 600.0f);
}

TEST(CalcAgreementIndices, LargeFactorIsShownWhole) {
  // Two runs of one point each: Q = 10² = 100 over Σ w d² = 200 · 1e-5, and sqrt(50000) =
  // 223.6068 does not fit F6.3 (the 4-byte sums give 223.60681).
  Fill({{1, 0, -9, 1e-5f, 8001}, {1, 0, 11, 1e-5f, 8001}}, 1);
  ListingCapture listing;
  CalcAgreementIndices();
  EXPECT_EQ(listing.Lines().at(1), " ESD:S HAVE TO BE MULTIPLIED BY:  223.60681");
}

// A stretch without points ends a run of residuals of one sign as an excluded point does. Points
// at 10.00, 10.02, (10.04), 10.06, 10.08, each d = 2, Yo = 4, w = 1/4 (Σ w d² = 4): two runs of
// two, Q = 1 + (1 − f²) + (1 + f)² = 3 + 2f with f = s/(s + 2), s = √(2 · 6.28318), factor
// √((3 + 2f)/4) = 1.034; one run of four would give √((3 + 6f²)/4) = 1.168.
TEST(CalcAgreementIndices, AGapEndsARunAsAnExcludedPointDoes) {
  const struct {
    const char* name;
    std::vector<float> angles;
    int excluded;  // the point excluded, 0 for none
  } cases[] = {
      {"the line at 10.04 left out", {10.0f, 10.02f, 10.06f, 10.08f}, 0},
      {"the point at 10.04 excluded", {10.0f, 10.02f, 10.04f, 10.06f, 10.08f}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PointRow> rows(c.angles.size(), PointRow{4, 0, 2, 0.25f, 8001});
    if (c.excluded > 0) rows[static_cast<std::size_t>(c.excluded - 1)].range = 8000;
    Fill(rows, 1);
    PatternArrays& pa = g_pattern_arrays;
    for (std::size_t i = 0; i < c.angles.size(); ++i) pa.two_theta[i + 1] = c.angles[i];
    g_engine_controls.two_theta_start = 10.0f;
    g_engine_controls.two_theta_step = 0.02f;
    if (c.excluded == 0) {
      pa.own_angle_points = static_cast<int>(c.angles.size());
      pa.own_angles_on_steps = true;
    }
    ListingCapture listing;
    CalcAgreementIndices();
    EXPECT_EQ(listing.Lines().at(1), " ESD:S HAVE TO BE MULTIPLIED BY:  1.034");
  }
}

TEST(CalcAgreementIndices, ZeroObservedCountsStayFinite) {
  Fill({{0, 0, 1, 1.0f, 8001}, {0, 0, 2, 1.0f, 8001}, {0, 0, 1, 1.0f, 8001}}, 1);
  ListingCapture listing;
  CalcAgreementIndices();
  EXPECT_EQ(g_fit_statistics.rp, 999.99f);
  EXPECT_EQ(listing.Text().find("NaN"), std::string::npos);
  EXPECT_EQ(listing.Text().find("nan"), std::string::npos);
  EXPECT_EQ(listing.Lines().at(1).substr(0, 33), " ESD:S HAVE TO BE MULTIPLIED BY: ");
}

}  // namespace
}  // namespace torval
