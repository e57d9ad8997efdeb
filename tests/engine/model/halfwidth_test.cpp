#include "engine/model/halfwidth.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/state.h"

namespace torval {
namespace {

void Phase(float u, float v, float w, float x, float xa, float d1, float d2, float d3) {
  ClearEngineCommons();
  auto& pv = g_refinable_parameters.phase_value[1];
  pv[kPhaseU] = u;
  pv[kPhaseV] = v;
  pv[kPhaseW] = w;
  pv[kPhaseG11] = pv[kPhaseG22] = pv[kPhaseG33] = 0.01f;
  pv[kPhaseEta0] = x;
  pv[kPhaseEta1] = xa;
  g_pattern_setup.halfwidth_aniso[1] = {0.0f, d1, d2, d3};
}

// The combined width for Gaussian G and Lorentzian Γ.
float Combine(float g, float gamma) { return (1.995f * g * g + 1.895f * g * gamma + gamma * gamma) / (1.995f * g + gamma); }

TEST(AnisoHalfwidth, WorkedExampleAndAnisotropy) {
  int flag = -1;
  Phase(0.0f, 0.0f, 0.0004f, 0.02f, 0.0f, 0, 0, 1);
  EXPECT_NEAR(CalcAnisoHalfwidth(1, 0.0f, 1, 2, 3, flag), 0.03265f, 2e-5f);
  EXPECT_EQ(flag, 0);

  Phase(0.0f, 0.0f, 0.0004f, 0.02f, 0.05f, 0, 0, 1);
  const float t = 0.5f;
  const float sec = std::sqrt(1.0f + t * t);
  // 1 0 1 makes 45° with 0 0 1: Γ = (X + 0.70711 Xa)/cos θ; 1 1 0 is perpendicular; 0 0 2 parallel.
  EXPECT_NEAR(CalcAnisoHalfwidth(1, t, 1, 0, 1, flag), Combine(0.02f, (0.02f + 0.70711f * 0.05f) * sec), 1e-6f);
  EXPECT_NEAR(CalcAnisoHalfwidth(1, t, 1, 1, 0, flag), Combine(0.02f, 0.02f * sec), 1e-6f);
  EXPECT_NEAR(CalcAnisoHalfwidth(1, t, 0, 0, -2, flag), Combine(0.02f, 0.07f * sec), 1e-6f);
  EXPECT_NEAR(CalcAnisoHalfwidth(1, t, 0, 0, 0, flag), Combine(0.02f, 0.02f * sec), 1e-6f);
  // A direction that is 0 0 0 leaves the width isotropic rather than undefined.
  Phase(0.0f, 0.0f, 0.0004f, 0.02f, 0.05f, 0, 0, 0);
  EXPECT_NEAR(CalcAnisoHalfwidth(1, t, 1, 0, 1, flag), Combine(0.02f, 0.02f * sec), 1e-6f);
}

// Strain and size widen the Gaussian part as they widen the peak: linearly, in degrees, with
// the first wavelength; so the base of a peak and the listed width hold them.
TEST(AnisoHalfwidth, StrainAndSizeWidenTheGaussianPart) {
  int flag = -1;
  const float t = 0.5f, sec = std::sqrt(1.0f + t * t);
  const struct {
    float strain, size, added;  // degrees 2θ added to the Gaussian FWHM of 0.02
  } cases[] = {
      {0.002f, 0.0f, 4 * 0.002f * 0.5f * 57.295776f},
      {0.0f, 0.001f, 1.5406f * 0.001f * sec * 57.295776f},
      {0.001f, 0.0005f, (4 * 0.001f * 0.5f + 1.5406f * 0.0005f * sec) * 57.295776f},
  };
  for (const auto& c : cases) {
    Phase(0.0f, 0.0f, 0.0004f, 0.02f, 0.0f, 0, 0, 1);
    g_engine_controls.wavelength[1] = 1.5406f;
    g_refinable_parameters.phase_value[1][kPhaseStrain] = c.strain;
    g_refinable_parameters.phase_value[1][kPhaseSize] = c.size;
    EXPECT_NEAR(CalcAnisoHalfwidth(1, t, 1, 0, 1, flag), Combine(0.02f + c.added, 0.02f * sec), 1e-5f) << c.strain;
  }
}

// A Lorentzian width X + Y·|cos φ| below 0 is taken as 0, as the profile takes it: the width is
// the Gaussian's, never 0 or below (the combined formula would give -0.58 for X = -0.5).
TEST(AnisoHalfwidth, LorentzianWidthBelowZeroIsZero) {
  int flag = -1;
  const float t = 0.5f, sec = std::sqrt(1.0f + t * t);
  Phase(0.0f, 0.0f, 0.01f, -0.5f, 0.0f, 0, 0, 1);
  EXPECT_FLOAT_EQ(CalcAnisoHalfwidth(1, t, 1, 0, 1, flag), 0.1f);
  Phase(0.0f, 0.0f, 0.01f, -0.02f, 0.05f, 0, 0, 1);
  EXPECT_FLOAT_EQ(CalcAnisoHalfwidth(1, t, 1, 1, 0, flag), 0.1f);  // perpendicular: X alone
  EXPECT_NEAR(CalcAnisoHalfwidth(1, t, 0, 0, 2, flag), Combine(0.1f, 0.03f * sec), 1e-6f);
}

TEST(AnisoHalfwidth, GaussianFloor) {
  int flag = -1;
  Phase(0.0f, 0.0f, 1.0e-7f, 0.0f, 0.0f, 0, 0, 1);
  EXPECT_FLOAT_EQ(CalcAnisoHalfwidth(1, 0.0f, 1, 0, 0, flag), std::sqrt(1.0e-7f));
  EXPECT_EQ(flag, 0);
  Phase(0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0, 0, 1);
  EXPECT_FLOAT_EQ(CalcAnisoHalfwidth(1, 0.3f, 1, 0, 0, flag), 0.01f);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(CalcAnisoBroadeningFactor(3, 1, 2, 3), 1.0f);
}

}  // namespace
}  // namespace torval
