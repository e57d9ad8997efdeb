/*
 * Computes the factor that absorption, Lorentz and polarisation terms give a reflection.
 * BeginIntensityFactors must run first in each pass: it resets the transmission extremes and
 * prepares the flat-sample constants that CalcIntensityFactor then reads for each row. For a
 * cylinder the shared absorption table must already be filled, since rows only look it up.
 */
#include "engine/model/lp_factor.h"

#include <algorithm>
#include <cmath>

#include "engine/listing.h"
#include "engine/state.h"
#include "records/fixed_layout.h"

namespace torval {
namespace {

constexpr double kDegreesPerRadian = 57.2958;
constexpr float kMinMuT = 0.01f;
constexpr float kMinCylinderMuR = 0.1f;

// (exp(−μt/c) − exp(−μt/c1)) / (1 − c1/c) for c = cos(2θ − α), written as
// u1·exp(−u1)·expm1(d)/d with u1 = μt/c1 and d = μt/c1 − μt/c, which stays exact as c → c1
// (limit u1·exp(−u1)). c − c1 = −2·sin θ·sin(θ − α) avoids cancelling two cosines.
double FlatSampleTerm(const IntensityFactorSetup& setup, double mu_t, double theta_rad, double alpha_rad, double c) {
  // With c1 = cos α, d equals μt·(c − c1)/(c·c1), so this product replaces the difference of two
  // nearly equal cosines.
  const double c_minus_c1 = -2.0 * std::sin(theta_rad) * std::sin(theta_rad - alpha_rad);
  const double d = mu_t * c_minus_c1 / (c * setup.cos_alpha);
  const double ratio = d == 0.0 ? 1.0 : std::expm1(d) / d;
  return setup.u1 * std::exp(-setup.u1) * ratio;
}

}  // namespace

int BeginIntensityFactors(IntensityFactorSetup& setup) {
  // Opposite starting values let the first factor between 0 and 1 set both extremes; the minimum
  // can't end above 1.0.
  g_absorption_table.transmission_min = 1.0f;
  g_absorption_table.transmission_max = 0.0f;
  setup = {};
  const EngineControls& controls = g_engine_controls;
  if (!(controls.mu_t > kMinMuT && controls.incidence_angle > 0.0f)) return 0;

  const double mu_t = controls.mu_t;
  const double alpha = controls.incidence_angle / kDegreesPerRadian;
  setup.flat_sample = true;
  setup.cos_alpha = std::cos(alpha);
  // For α of 90° or more the normaliser stays 0 and the check below refuses the geometry.
  if (setup.cos_alpha > 0.0) {
    setup.u1 = mu_t / setup.cos_alpha;
    // The reference is 2θ = 2°, so a row at θ = 1° gets an absorption factor of 1.
    const double two_theta = 2.0 / kDegreesPerRadian;
    setup.normaliser = FlatSampleTerm(setup, mu_t, two_theta / 2.0, alpha, std::cos(two_theta - alpha));
  }
  // The negated test also catches a NaN.
  if (!(setup.normaliser > 0.0 && std::isfinite(setup.normaliser))) {
    static const Layout undefined("(' FLAT SAMPLE ABSORPTION NOT DEFINED FOR ALPHA =',F9.3,'  MU*T =',F10.4)");
    WriteConsoleAndListingLine(FormatFieldsWhole(undefined, {controls.incidence_angle, controls.mu_t}));
    setup = {};
    return 1;
  }
  return 0;
}

int CalcIntensityFactor(const IntensityFactorSetup& setup, float sin2_theta, float cos_theta, float theta,
                        float& factor) {
  const EngineControls& controls = g_engine_controls;
  const float alpha_deg = controls.incidence_angle;
  const bool fixed_incidence = alpha_deg > 0.0f;
  double c = 1.0;
  if (fixed_incidence) {
    c = std::cos((2.0 * theta - alpha_deg) / kDegreesPerRadian);
    if (!(c > 0.0)) {
      static const Layout beyond("(' NO INTENSITY FACTOR BEYOND THE SAMPLE SURFACE AT 2THETA =',F9.3)");
      WriteConsoleAndListingLine(FormatFieldsWhole(beyond, {2.0f * theta}));
      return 1;
    }
  }

  float a = 1.0f;
  // The cylinder table takes precedence when both μR and the flat sample are set.
  if (controls.mu_r > kMinCylinderMuR) {
    // Rounds to the nearest tenth of a degree: θ = 12.34 gives 123, hence entry 124. The clamp
    // keeps the index within 1 to 901.
    const float tenths = std::clamp(10.0f * theta, 0.0f, 900.0f);
    const int index = static_cast<int>(std::lround(tenths)) + 1;
    a = g_absorption_table.inverse_absorption[static_cast<std::size_t>(index)];
  } else if (setup.flat_sample) {
    const double theta_rad = theta / kDegreesPerRadian;
    const double alpha_rad = alpha_deg / kDegreesPerRadian;
    a = static_cast<float>(FlatSampleTerm(setup, controls.mu_t, theta_rad, alpha_rad, c) / setup.normaliser);
  }
  g_absorption_table.transmission_min = std::min(g_absorption_table.transmission_min, a);
  g_absorption_table.transmission_max = std::max(g_absorption_table.transmission_max, a);

  const float x = sin2_theta;
  const float cos_2theta_sq = (1.0f - 2.0f * x) * (1.0f - 2.0f * x);
  const float m = controls.mono_polarisation;
  const float s = controls.sync_polarisation;
  float lp = a / (2.0f * x * cos_theta);
  if (controls.JOBTYP == 1 || controls.JOBTYP == 3) lp = lp * (1.0f + m * cos_2theta_sq);
  // Replaces the value above instead of multiplying it, whatever JOBTYP is. With s = 0.5 both
  // forms agree, as (0.5 + 0.5·m·cos²2θ)/x equals (1 + m·cos²2θ)/(2x).
  if (s != 0.0f) lp = a * ((1.0f - s) + s * m * cos_2theta_sq) / (x * cos_theta);
  if (fixed_incidence) lp = lp / static_cast<float>(c);
  factor = lp;
  return 0;
}

}  // namespace torval
