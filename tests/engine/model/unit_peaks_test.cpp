/*
 * Checks a unit-area Gaussian, a unit-area Lorentzian and the pseudo-Voigt mixed from them,
 * together with their derivatives by position, width and mixing share. The two components are
 * first held against closed-form constants and the mixture is then compared with them, so a
 * failure among the components should be cleared before one in the mixture is read. Calls return
 * the value and hand the derivatives back through reference arguments.
 */
#include "engine/model/unit_peaks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace torval {
namespace {

TEST(UnitPeaks, ValuesAtThePeakAndAtHalfWidth) {
  for (float h : {0.0625f, 0.25f, 1.5f}) {
    SCOPED_TRACE(h);
    float gx, gh, lx, lh;
    const float g = CalcGaussDerivatives(30.0f, 30.0f, h, gx, gh);
    const float l = CalcLorentz(30.0f, 30.0f, h, lx, lh);
    // A unit-area peak has a height of c/H, so value times H is the same for each width: c =
    // 2·sqrt(ln 2/π) = 0.939437 for the Gaussian and 2/π = 0.636620 for the Lorentzian. The same
    // 1/H makes the width derivative at the centre −value/H.
    EXPECT_NEAR(g * h, 0.93943727f, 1e-6f);
    EXPECT_NEAR(l * h, 0.63661975f, 1e-6f);
    EXPECT_EQ(gx, 0.0f);
    EXPECT_EQ(lx, 0.0f);
    EXPECT_NEAR(gh, -g / h, 1e-5f * g / h);
    EXPECT_NEAR(lh, -l / h, 1e-5f * l / h);
    // Half maximum at d = ±0.5H, on both sides.
    for (float side : {-1.0f, 1.0f}) {
      const float x = 30.0f + side * 0.5f * h;
      EXPECT_NEAR(CalcGaussDerivatives(x, 30.0f, h, gx, gh) * h, 0.46971864f, 2e-6f);
      EXPECT_NEAR(CalcLorentz(x, 30.0f, h, lx, lh) * h, 0.31830988f, 2e-6f);
    }
  }
}

TEST(UnitPeaks, GaussianCutBeyondSixWidths) {
  // 10 + 6·0.25 = 11.5 is exact in a float, so the first call sits on the border itself. The
  // Gaussian factor there is 2^-144, about 4.5e-44, which a float holds only as a subnormal;
  // flushing those to zero would fail the check.
  const float h = 0.25f;
  float gx = -1, gh = -1, lx, lh, px, ph, pe;
  // |d| = 6H exactly uses the formula (a tiny but non-zero value).
  EXPECT_GT(CalcGaussDerivatives(10.0f + 6.0f * h, 10.0f, h, gx, gh), 0.0f);
  for (float d : {6.0001f * h, -6.0001f * h, 20.0f * h}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(CalcGaussDerivatives(10.0f + d, 10.0f, h, gx, gh), 0.0f);
    EXPECT_EQ(gx, 0.0f);
    EXPECT_EQ(gh, 0.0f);
    EXPECT_GT(CalcLorentz(10.0f + d, 10.0f, h, lx, lh), 0.0f);
    EXPECT_GT(PseudoVoigt(10.0f + d, 10.0f, 0.3f, h, px, ph, pe), 0.0f);
  }
}

TEST(UnitPeaks, PseudoVoigtMixesTheComponents) {
  const float x0 = 45.0f, h = 0.3f;
  for (float d : {-0.4f, -0.1f, 0.0f, 0.07f, 0.9f}) {
    float gx, gh, lx, lh;
    const float g = CalcGaussDerivatives(x0 + d, x0, h, gx, gh);
    const float l = CalcLorentz(x0 + d, x0, h, lx, lh);
    // Shares of −0.5 and 1.7 lie outside 0 to 1: the mixture has to stay linear there, without
    // clamping.
    for (float eta : {-0.5f, 0.0f, 0.35f, 1.0f, 1.7f}) {
      SCOPED_TRACE(::testing::Message() << "d=" << d << " eta=" << eta);
      float px, ph, pe;
      const float p = PseudoVoigt(x0 + d, x0, eta, h, px, ph, pe);
      EXPECT_NEAR(p, eta * l + (1 - eta) * g, 2e-6f * (std::fabs(g) + std::fabs(l)));
      EXPECT_NEAR(px, eta * lx + (1 - eta) * gx, 1e-5f * (std::fabs(gx) + std::fabs(lx)) + 1e-6f);
      EXPECT_NEAR(ph, eta * lh + (1 - eta) * gh, 1e-5f * (std::fabs(gh) + std::fabs(lh)) + 1e-6f);
      EXPECT_EQ(pe, l - g);
      if (eta == 0.0f) {
        EXPECT_EQ(p, g);
      }
      // Exact equality is wanted at the pure ends. A form such as g + eta·(l − g) could miss l by
      // a rounding.
      if (eta == 1.0f) {
        EXPECT_EQ(p, l);
      }
    }
  }
}

// Derivatives against central differences of the double-precision formulas behind them.
TEST(UnitPeaks, DerivativesMatchDifferences) {
  struct Case {
    float x, x0, h, eta;
  } cases[] = {{20.3f, 20.0f, 0.4f, 0.3f}, {19.9f, 20.0f, 0.4f, 0.7f}, {70.05f, 70.0f, 0.08f, 0.5f},
               {69.7f, 70.0f, 0.08f, 0.1f}, {100.0f, 101.0f, 1.2f, 0.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x - c.x0);
    float px, ph, pe;
    PseudoVoigt(c.x, c.x0, c.eta, c.h, px, ph, pe);
    float a, b, e;
    // Steps are divided by the float arguments' actual difference.
    const float x0p = c.x0 + 1e-3f * c.h, x0m = c.x0 - 1e-3f * c.h;
    const float hp = c.h * 1.001f, hm = c.h * 0.999f;
    // For H = 0.08 the step is 8e-5, while floats near 70 are 7.6e-6 apart, so a stored x0 ± step
    // can be off by about 5 % of the step.
    const double num_x0 = (PseudoVoigt(c.x, x0p, c.eta, c.h, a, b, e) -
                           PseudoVoigt(c.x, x0m, c.eta, c.h, a, b, e)) / (double(x0p) - x0m);
    const double num_h = (PseudoVoigt(c.x, c.x0, c.eta, hp, a, b, e) -
                          PseudoVoigt(c.x, c.x0, c.eta, hm, a, b, e)) / (double(hp) - hm);
    // The derivatives of a unit-area peak grow as 1/H², so the tolerance is 0.0125 at H = 0.4 and
    // 0.3125 at H = 0.08.
    const double scale = 1.0 / (c.h * c.h);
    EXPECT_NEAR(px, num_x0, 2e-3 * scale);
    EXPECT_NEAR(ph, num_h, 2e-3 * scale);
    // Position derivatives are by x0: positive above the peak, negative below.
    EXPECT_EQ(px > 0.0f, c.x > c.x0);
  }
}

TEST(UnitPeaks, UnitArea) {
  const float x0 = 35.0f, h = 0.2f;
  // Substitution d = (h/2)·tan(t) covers the whole line; the Lorentzian has no cut-off.
  double gauss = 0, lorentz = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double t = -M_PI / 2 + (i + 0.5) * M_PI / n;
    const double d = 0.5 * h * std::tan(t);
    const double jac = 0.5 * h / (std::cos(t) * std::cos(t)) * M_PI / n;
    // Near t = ±π/2 the tangent and the Jacobian grow without bound. The Lorentzian area dropped
    // beyond 1e4 is H/(π·1e4), about 6.4e-6, well inside the tolerance of 1e-4.
    if (std::fabs(d) > 1e4) continue;
    float a, b;
    gauss += CalcGaussDerivatives(static_cast<float>(x0 + d), x0, h, a, b) * jac;
    lorentz += CalcLorentz(static_cast<float>(x0 + d), x0, h, a, b) * jac;
  }
  EXPECT_NEAR(gauss, 1.0, 1e-4);
  EXPECT_NEAR(lorentz, 1.0, 1e-4);
}

}  // namespace
}  // namespace torval
