/*
 * Evaluates Gaussian and Lorentzian peaks of unit area, and their weighted sum, at one point x.
 * Here h is the full width at half maximum and must be above 0, because the Gaussian divides by
 * it. Each function also returns slopes for centre and width, worked out in double before
 * narrowing to float.
 */
#include "engine/model/unit_peaks.h"

#include <cmath>

namespace torval {

namespace {

constexpr double kTwoSqrtLn2 = 1.6651092;    // 2·sqrt(ln 2)
constexpr double kGaussHeight = 0.93943727;  // 2·sqrt(ln 2/π)
constexpr double kEightLn2 = 5.545177;       // 8·ln 2
constexpr double kTwoOverPi = 0.63661975;    // 2/π
constexpr double kSixteenOverPi = 5.092958;  // 16/π

}  // namespace

float CalcGaussDerivatives(float x, float x0, float h, float& d_x0, float& d_h) {
  const double d = static_cast<double>(x) - static_cast<double>(x0);
  const double inv_h = 1.0 / static_cast<double>(h);
  // At six widths the exponential is already near 5e-44, so the cut drops practically nothing.
  if (std::fabs(d) * inv_h > 6.0) {
    d_x0 = 0.0f;
    d_h = 0.0f;
    return 0.0f;
  }
  const double t = kTwoSqrtLn2 * d * inv_h;
  const double t2 = t * t;
  const double g = kGaussHeight * std::exp(-t2) * inv_h;
  d_x0 = static_cast<float>(kEightLn2 * d * g * inv_h * inv_h);
  // Negative at the centre, where widening lowers the peak, and positive once t2 exceeds 0.5.
  d_h = static_cast<float>(g * (2.0 * t2 - 1.0) * inv_h);
  return static_cast<float>(g);
}

float CalcLorentz(float x, float x0, float h, float& d_x0, float& d_h) {
  const double d = static_cast<double>(x) - static_cast<double>(x0);
  const double hd = h;
  const double d4 = 4.0 * d * d;
  const double inv = 1.0 / (d4 + hd * hd);
  const double inv2 = inv * inv;
  d_x0 = static_cast<float>(kSixteenOverPi * hd * d * inv2);
  // Changes sign at |d| = h/2, the half-height point.
  d_h = static_cast<float>(kTwoOverPi * (d4 - hd * hd) * inv2);
  return static_cast<float>(kTwoOverPi * hd * inv);
}

float PseudoVoigt(float x, float x0, float eta, float h, float& d_x0, float& d_h, float& d_eta) {
  float g_x0, g_h, l_x0, l_h;
  const float g = CalcGaussDerivatives(x, x0, h, g_x0, g_h);
  const float l = CalcLorentz(x, x0, h, l_x0, l_h);
  const double e = eta;
  const double f = 1.0 - e;
  d_x0 = static_cast<float>(e * l_x0 + f * g_x0);
  d_h = static_cast<float>(e * l_h + f * g_h);
  // The mix is linear in eta, so its slope is the plain difference.
  d_eta = l - g;
  return static_cast<float>(e * l + f * g);
}

}  // namespace torval
