/*
 * Checks the factor that scales a reflection for geometry, polarisation and absorption. A test
 * sets g_engine_controls, and BeginIntensityFactors turns them into a setup and resets the
 * transmission extremes. CalcIntensityFactor then takes one row at a time, returns a status,
 * writes the factor and updates the extremes in g_absorption_table. Both the controls and the
 * extremes are global, so the tests begin again after changing a control.
 */
#include "engine/model/lp_factor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/listing.h"
#include "engine/model/absorption.h"
#include "engine/state.h"

namespace torval {
namespace {

struct Row {
  float sin2, cos_theta, theta;
};

// Works in double and rounds once at the end. The input is 2θ but the row holds θ, in degrees: 60
// gives sin² 0.25, cos 0.8660 and theta 30.
Row RowAt(double two_theta) {
  const double t = two_theta / 2.0 * M_PI / 180.0;
  return {static_cast<float>(std::sin(t) * std::sin(t)), static_cast<float>(std::cos(t)), static_cast<float>(two_theta / 2.0)};
}

float Factor(const IntensityFactorSetup& setup, double two_theta) {
  const Row r = RowAt(two_theta);
  // The −1 shows whether the call wrote a factor, since a refused row leaves it as it was. The
  // status check is not fatal, so the caller still gets a value back.
  float factor = -1.0f;
  EXPECT_EQ(CalcIntensityFactor(setup, r.sin2, r.cos_theta, r.theta, factor), 0) << two_theta;
  return factor;
}

class IntensityFactor : public ::testing::Test {
 protected:
  // Tests set only the controls they need and rely on cleared values for the rest, so nothing may
  // carry over from one test to the next.
  void SetUp() override { ClearEngineCommons(); }
  void TearDown() override { ClearEngineCommons(); }
  ListingCapture listing_;
};

TEST_F(IntensityFactor, LorentzPolarisationAtThirtyDegrees) {
  const struct {
    int job;
    float mono, sync, expected;
  } cases[] = {
      {2, 0.0f, 0.0f, 2.30940f}, {4, 1.0f, 0.0f, 2.30940f},  // neutrons: no polarisation term
      {1, 1.0f, 0.0f, 2.88675f}, {3, 1.0f, 0.0f, 2.88675f},
      {1, 1.0f, 0.9f, 1.50111f}, {2, 1.0f, 0.9f, 1.50111f},
  };
  // At θ = 30° the bare factor is 1/(2 · 0.25 · 0.8660) = 2.30940. With mono 1 the X-ray jobs
  // multiply it by 1 + cos² 60° = 1.25, giving 2.88675. A non-zero sync value applies to job 2 as
  // well, which is why both rows with 0.9 expect the same number.
  for (const auto& c : cases) {
    g_engine_controls.JOBTYP = c.job;
    g_engine_controls.mono_polarisation = c.mono;
    g_engine_controls.sync_polarisation = c.sync;
    IntensityFactorSetup setup;
    ASSERT_EQ(BeginIntensityFactors(setup), 0);
    float factor = 0;
    ASSERT_EQ(CalcIntensityFactor(setup, 0.25f, std::sqrt(0.75f), 30.0f, factor), 0);
    EXPECT_NEAR(factor, c.expected, 1e-5f) << c.job << ' ' << c.sync;
    EXPECT_EQ(g_absorption_table.transmission_min, 1.0f);
    // The maximum starts at 0, so reading 1 here shows that a row without absorption is counted as
    // full transmission.
    EXPECT_EQ(g_absorption_table.transmission_max, 1.0f);
  }
}

TEST_F(IntensityFactor, ExtremesStartAtOneAndZero) {
  // Values left by an earlier run, which the new run must replace rather than extend.
  g_absorption_table.transmission_min = 0.2f;
  g_absorption_table.transmission_max = 0.3f;
  IntensityFactorSetup setup;
  ASSERT_EQ(BeginIntensityFactors(setup), 0);
  EXPECT_EQ(g_absorption_table.transmission_min, 1.0f);
  EXPECT_EQ(g_absorption_table.transmission_max, 0.0f);
}

TEST_F(IntensityFactor, FlatSampleWorkedExample) {
  g_engine_controls.JOBTYP = 2;
  g_engine_controls.mu_t = 0.5f;
  g_engine_controls.incidence_angle = 10.0f;
  IntensityFactorSetup setup;
  ASSERT_EQ(BeginIntensityFactors(setup), 0);
  EXPECT_NEAR(setup.normaliser, 0.306006, 2e-6);
  const Row r = RowAt(60.0);
  const float lp = Factor(setup, 60.0);
  // Multiplying by 2 sin²θ cos θ and by cos(2θ − α) = cos 50° takes the geometry out of the factor
  // and leaves the absorption part alone. As this is the only row, that part is both the minimum
  // and the maximum.
  const double a = lp * 2.0 * r.sin2 * r.cos_theta * std::cos(50.0 * M_PI / 180.0);
  EXPECT_NEAR(a, 0.87508, 2e-5);
  EXPECT_NEAR(g_absorption_table.transmission_min, 0.87508f, 2e-5f);
  EXPECT_NEAR(g_absorption_table.transmission_max, 0.87508f, 2e-5f);
}

// Where the textbook quotient is 0/0 (α = 1° for the normaliser, 2θ = 2α for a row) the
// factor follows its limit smoothly.
TEST_F(IntensityFactor, FlatSampleLimitsAreSmooth) {
  g_engine_controls.JOBTYP = 2;
  g_engine_controls.mu_t = 0.5f;
  double normaliser[3];
  const float alphas[3] = {0.999f, 1.0f, 1.001f};
  for (int i = 0; i < 3; ++i) {
    g_engine_controls.incidence_angle = alphas[i];
    IntensityFactorSetup setup;
    ASSERT_EQ(BeginIntensityFactors(setup), 0);
    normaliser[i] = setup.normaliser;
    ASSERT_TRUE(std::isfinite(normaliser[i]));
  }
  // On a smooth curve the middle value lies at the mean of its close neighbours, so a jump at
  // exactly 1° would show here.
  EXPECT_NEAR(normaliser[1], 0.5 * (normaliser[0] + normaliser[2]), 1e-6);
  // The limit at α = 1° is u·exp(−u) with u = μt/cos α, about 0.3033 for μt = 0.5.
  const double u1 = 0.5 / std::cos(1.0 / 57.2958);
  EXPECT_NEAR(normaliser[1], u1 * std::exp(-u1), 1e-9);

  g_engine_controls.incidence_angle = 10.0f;
  IntensityFactorSetup setup;
  ASSERT_EQ(BeginIntensityFactors(setup), 0);
  const float below = Factor(setup, 19.99), at = Factor(setup, 20.0), above = Factor(setup, 20.01);
  EXPECT_TRUE(std::isfinite(at));
  EXPECT_NEAR(at, 0.5f * (below + above), 1e-4f * at);
  EXPECT_TRUE(listing_.Text().empty());
}

TEST_F(IntensityFactor, FlatSampleRefusesRowsBehindTheSurface) {
  g_engine_controls.JOBTYP = 1;
  g_engine_controls.mu_t = 0.5f;
  g_engine_controls.incidence_angle = 10.0f;
  IntensityFactorSetup setup;
  ASSERT_EQ(BeginIntensityFactors(setup), 0);
  Factor(setup, 60.0);
  const float low = g_absorption_table.transmission_min;
  // 100.5 − 10 = 90.5°, just past the 90° at which the diffracted beam runs along the surface. The
  // refused row must change neither the factor nor the extremes.
  const Row r = RowAt(100.5);  // cos(2θ − α) < 0
  float factor = -1.0f;
  EXPECT_EQ(CalcIntensityFactor(setup, r.sin2, r.cos_theta, r.theta, factor), 1);
  EXPECT_EQ(factor, -1.0f);
  EXPECT_EQ(listing_.Lines().back(), " NO INTENSITY FACTOR BEYOND THE SAMPLE SURFACE AT 2THETA =  100.500");
  EXPECT_EQ(g_absorption_table.transmission_min, low);

  // No flat-sample absorption, but fixed incidence still divides by cos(2θ − α).
  g_engine_controls.mu_t = 0.01f;
  // Beginning again also puts the minimum back to 1; otherwise it would still hold the 0.875 of
  // the first 60° row.
  ASSERT_EQ(BeginIntensityFactors(setup), 0);
  EXPECT_EQ(CalcIntensityFactor(setup, r.sin2, r.cos_theta, r.theta, factor), 1);
  const Row r60 = RowAt(60.0);
  ASSERT_EQ(CalcIntensityFactor(setup, r60.sin2, r60.cos_theta, r60.theta, factor), 0);
  // This is 2.30940/cos 50° = 3.5928. The job is 1, but the cleared polarisation settings add no
  // term.
  EXPECT_NEAR(factor, 1.0 / (2.0 * 0.25 * std::sqrt(0.75)) * 1.0 / std::cos(50.0 * M_PI / 180.0), 1e-4);
  EXPECT_EQ(g_absorption_table.transmission_min, 1.0f);
}

TEST_F(IntensityFactor, FlatSampleWithoutNormaliserIsRefused) {
  g_engine_controls.mu_t = 0.5f;
  // cos α is zero at 90° and negative at 120°, so μt/cos α gives no usable path through the
  // sample.
  for (float alpha : {90.0f, 120.0f}) {
    g_engine_controls.incidence_angle = alpha;
    IntensityFactorSetup setup;
    EXPECT_EQ(BeginIntensityFactors(setup), 1) << alpha;
  }
  g_engine_controls.incidence_angle = 10.0f;
  g_engine_controls.mu_t = 1.0e4f;  // the factor underflows
  IntensityFactorSetup setup;
  EXPECT_EQ(BeginIntensityFactors(setup), 1);
  // A value that fills its field stands apart from the text before it.
  EXPECT_EQ(listing_.Lines().back(), " FLAT SAMPLE ABSORPTION NOT DEFINED FOR ALPHA =   10.000  MU*T = 10000.0000");
}

TEST_F(IntensityFactor, CylinderTableByNearestTenthOfADegree) {
  g_engine_controls.JOBTYP = 2;
  g_engine_controls.mu_r = 1.0f;
  ASSERT_EQ(SetCylinderAbsorption(1.0f), 0);
  const auto& table = g_absorption_table.inverse_absorption;
  IntensityFactorSetup setup;
  ASSERT_EQ(BeginIntensityFactors(setup), 0);
  const struct {
    float theta;
    int entry;
  } cases[] = {{90.0f, 901}, {89.96f, 901}, {45.04f, 451}, {45.06f, 452}, {0.5f, 6}};
  // The entry is θ in tenths of a degree, rounded, plus one: 45.04 gives 450 + 1 = 451 and 45.06
  // gives 451 + 1 = 452.
  for (const auto& c : cases) {
    const double t = c.theta * M_PI / 180.0;
    // At 90° the cosine computed from M_PI is about 6e-17 rather than 0, so the division below
    // stays finite.
    const float x = static_cast<float>(std::sin(t) * std::sin(t)), ct = static_cast<float>(std::cos(t));
    float factor = 0;
    ASSERT_EQ(CalcIntensityFactor(setup, x, ct, c.theta, factor), 0);
    const float a = table[static_cast<std::size_t>(c.entry)];
    EXPECT_FLOAT_EQ(factor, a / (2.0f * x * ct)) << c.theta;
  }
  // The table values rise with angle, so the smallest and largest θ of the five rows set the
  // extremes.
  EXPECT_EQ(g_absorption_table.transmission_min, table[6]);
  EXPECT_EQ(g_absorption_table.transmission_max, table[901]);

  // μR of 0.1 leaves the table unused.
  g_engine_controls.mu_r = 0.1f;
  ASSERT_EQ(BeginIntensityFactors(setup), 0);
  float factor = 0;
  ASSERT_EQ(CalcIntensityFactor(setup, 0.25f, std::sqrt(0.75f), 30.0f, factor), 0);
  EXPECT_NEAR(factor, 2.30940f, 1e-5f);
}

}  // namespace
}  // namespace torval
