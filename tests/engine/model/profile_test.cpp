#include "engine/model/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "console/console.h"
#include "engine/state.h"

namespace torval {
namespace {

struct Inputs {
  float fwhm = 0.1f, eta = 0.5f, asymmetry = 0.0f, fwhm_right = 0.1f, eta_right = 0.5f;
  float s_over_l = 0.0f, h_over_l = 0.0f;
};

// Sets the inputs of one reflection at peak angle `peak` (tan θk from it) and evaluates.
float Eval(int code, const Inputs& in, float peak, float x, float height_scale = 1.0f) {
  ProfileWork& w = g_profile_work;
  w.tan_theta = static_cast<float>(std::tan(peak * M_PI / 360.0));
  w.fwhm = in.fwhm;
  w.eta = in.eta;
  w.asymmetry = in.asymmetry;
  w.fwhm_right = in.fwhm_right;
  w.eta_right = in.eta_right;
  w.s_over_l = in.s_over_l;
  w.h_over_l = in.h_over_l;
  int status = -1;
  const float v = CalcProfileFunction(code, x, peak, height_scale, status);
  EXPECT_EQ(status, 0);
  return v;
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearEngineCommons(); }
};

TEST_F(ProfileTest, IllegalCodesAreRefused) {
  for (int code : {0, 8, -3}) {
    ConsoleCapture console;
    g_profile_work.fwhm = 0.1f;
    g_profile_work.d_fwhm = 123.0f;
    const ProfileWork before = g_profile_work;
    int status = 0;
    CalcProfileFunction(code, 20.0f, 20.0f, 1.0f, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(console.Text(), "ILLEGAL PROFILE FUNCTION REQUEST\n");
    EXPECT_EQ(std::memcmp(&before, &g_profile_work, sizeof before), 0);
  }
}

TEST(GammaFunction, KnownValues) {
  struct Case {
    float x, expected, rel;
  } cases[] = {
      {1.0f, 1.0f, 0.0f},         {2.0f, 1.0f, 2e-6f},          {0.5f, 1.7724539f, 2e-6f},
      {3.5f, 3.3233509f, 2e-6f},  {0.0f, 1e-6f, 0.0f},          {-1.0f, 1e-6f, 0.0f},
      {5e-7f, 1e-6f, 0.0f},       {-2.5f, -0.9453087f, 2e-6f},  {10.0f, 362880.0f, 2e-6f},
      {60.0f, 100.0f, 0.0f},      {1.25f, 0.9064025f, 2e-6f},   {7.3f, 1271.4236f, 3e-6f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(GammaFunction(c.x), c.expected, c.rel * std::fabs(c.expected)) << c.x;
  }
  EXPECT_TRUE(std::isfinite(GammaFunction(45.0f)));
  EXPECT_TRUE(std::isnan(GammaFunction(NAN)));
  EXPECT_EQ(GammaFunction(-INFINITY), 1e-6f);
}

// Area over 2θ in degrees within ±reach of the peak, by the substitution
// 2θ = 2θk + (H/2)·tan t.
double Area(int code, const Inputs& in, float peak, double reach = 5000) {
  double area = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double t = -M_PI / 2 + (i + 0.5) * M_PI / n;
    const double d = 0.5 * in.fwhm * std::tan(t);
    if (std::fabs(d) > reach) continue;
    const double jac = 0.5 * in.fwhm / (std::cos(t) * std::cos(t)) * M_PI / n;
    area += Eval(code, in, peak, static_cast<float>(peak + d)) * jac;
  }
  return area;
}

TEST_F(ProfileTest, EveryCodeHasUnitArea) {
  struct Case {
    int code;
    Inputs in;
    float peak;
  } cases[] = {
      {1, {0.1f, 0.3f}, 30.0f},
      {1, {0.4f, 1.0f}, 100.0f},
      {2, {0.1f, 1.5f}, 30.0f},
      {2, {0.2f, 8.0f}, 60.0f},
      {2, {0.1f, 60.0f}, 45.0f},   // nearly Gaussian: the normalisation stays finite
      {2, {0.1f, 150.0f}, 45.0f},
      {4, {0.1f, 0.4f, 0.05f}, 20.0f},
      {4, {0.2f, 0.7f, -0.08f}, 140.0f},
      {6, {0.1f, 0.3f, 0.0f, 0.2f, 0.8f}, 40.0f},
      {6, {0.3f, 0.9f, 0.0f, 0.1f, 0.0f}, 40.0f},
      {7, {0.08f, 0.5f, 0, 0, 0, 0.02f, 0.01f}, 15.0f},
      {7, {0.08f, 0.5f, 0, 0, 0, 0.01f, 0.01f}, 150.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " peak " << c.peak << " eta " << c.in.eta);
    EXPECT_NEAR(Area(c.code, c.in, c.peak), 1.0, 2e-3);
  }
}

// The Voigt value never falls below its floor (K ≥ 0.00001), so its area is taken within a
// window of ±40 widths, where the floor is not reached: inside it the area is the Lorentzian
// share (2/π)·atan(R/γ), γ the Lorentzian half width X/(2 cos θk).
TEST_F(ProfileTest, VoigtCodesHaveUnitAreaWithinTheWindow) {
  struct Case {
    int code;
    Inputs in;
    float peak;
  } cases[] = {
      {3, {0.1f, 0.05f}, 30.0f},
      {3, {0.05f, 0.3f}, 120.0f},
      {5, {0.1f, 0.05f, 0.05f}, 20.0f},
      {5, {0.2f, 0.1f, -0.1f}, 150.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " peak " << c.peak);
    const double reach = 40.0 * c.in.fwhm;
    const double gamma = c.in.eta / (2 * std::cos(c.peak * M_PI / 360));
    EXPECT_NEAR(Area(c.code, c.in, c.peak, reach), 2 / M_PI * std::atan(reach / gamma), 2e-3);
  }
}

TEST_F(ProfileTest, PearsonNormalisationForEveryExponent) {
  for (float m : {0.6f, 1.0f, 2.5f, 30.0f, 60.0f, 150.0f}) {
    const double md = m;
    Inputs in;
    in.fwhm = 0.25f;
    in.eta = m;
    const double q = std::pow(2.0, 1.0 / md) - 1.0;
    const double norm = 2 * std::sqrt(q) * std::exp(std::lgamma(md) - std::lgamma(md - 0.5)) /
                        std::sqrt(M_PI);
    EXPECT_NEAR(Eval(2, in, 50.0f, 50.0f) * in.fwhm, norm, 2e-6 * norm) << m;
    // Half maximum at d = H/2.
    EXPECT_NEAR(Eval(2, in, 50.0f, 50.125f) * in.fwhm, 0.5 * norm, 4e-6 * norm) << m;
  }
}

// Relative derivatives against central differences of ln V.
struct Param {
  const char* name;
  float* input;       // the ProfileWork-side input that moves
  float* output;      // the relative derivative claimed
};

void CheckDerivative(int code, Inputs in, float peak, float x, float Inputs::*field,
                     float ProfileWork::*out, const char* name) {
  const float v = Eval(code, in, peak, x);
  const float claimed = g_profile_work.*out;
  const float base = in.*field;
  const float step = std::fabs(base) * 1e-3f + 1e-5f;
  Inputs up = in, down = in;
  up.*field = base + step;
  down.*field = base - step;
  const double num = (double(Eval(code, up, peak, x)) - Eval(code, down, peak, x)) /
                     ((double(up.*field) - double(down.*field)) * v);
  EXPECT_NEAR(claimed, num, 2e-3 * std::fabs(num) + 2e-3 / in.fwhm)
      << name << " code " << code << " peak " << peak << " d " << x - peak << " H " << in.fwhm
      << " shape " << in.eta;
}

// d_position by 2θk with the sub-peak shift held (tan θk and P fixed), d_position_total with
// the shift A = P·cot 2θk following the angle (P rescaled so that A moves as cot 2θk does).
void CheckPosition(int code, Inputs in, float peak, float x) {
  const float v = Eval(code, in, peak, x);
  const ProfileWork w = g_profile_work;
  const float step = 1e-3f * in.fwhm;
  const float tan_theta = w.tan_theta;
  auto at = [&](float p, bool follow) {
    Inputs moved = in;
    if (follow) {
      const double s0 = 1 / std::tan(peak * M_PI / 180), s1 = 1 / std::tan(p * M_PI / 180);
      moved.asymmetry = static_cast<float>(in.asymmetry * s1 / s0);
    }
    Eval(code, moved, p, x);  // sets tan θk from p; put the reflection's own back
    g_profile_work.tan_theta = tan_theta;
    int status;
    return CalcProfileFunction(code, x, p, 1.0f, status);
  };
  const float pp = peak + step, pm = peak - step;
  const double num = (double(at(pp, false)) - at(pm, false)) / ((double(pp) - pm) * v);
  const double num_total = (double(at(pp, true)) - at(pm, true)) / ((double(pp) - pm) * v);
  const double tol = 2e-3 / in.fwhm;
  if (code == 7) {
    // A rigid shift of the whole convolved profile: −∂V/∂x.
    const float xp = x + step, xm = x - step;
    const double num_x = -(double(Eval(code, in, peak, xp)) - Eval(code, in, peak, xm)) /
                         ((double(xp) - xm) * v);
    EXPECT_NEAR(w.d_position, num_x, 2e-3 * std::fabs(num_x) + tol) << "peak " << peak;
    return;
  }
  EXPECT_NEAR(w.d_position, num, 2e-3 * std::fabs(num) + tol)
      << "code " << code << " peak " << peak << " d " << x - peak;
  EXPECT_NEAR(w.d_position_total, num_total, 2e-3 * std::fabs(num_total) + tol)
      << "code " << code << " peak " << peak << " d " << x - peak;
}

TEST_F(ProfileTest, DerivativesMatchDifferences) {
  const float peaks[] = {20.0f, 70.0f, 130.0f};
  const float widths[] = {0.05f, 0.3f};
  const float offsets[] = {-1.2f, -0.3f, 0.0f, 0.4f, 1.5f};  // in widths
  for (int code = 1; code <= 7; ++code) {
    for (float peak : peaks) {
      for (float h : widths) {
        for (float shape_index : {0.0f, 1.0f}) {
          Inputs in;
          in.fwhm = h;
          switch (code) {
            case 2: in.eta = shape_index == 0 ? 1.3f : 12.0f; break;
            case 3:
            case 5: in.eta = shape_index == 0 ? 0.3f * h : 1.5f * h; break;
            default: in.eta = shape_index == 0 ? 0.2f : 0.8f;
          }
          in.asymmetry = (code == 4 || code == 5) ? (shape_index == 0 ? 0.3f : -0.5f) * h : 0.0f;
          in.fwhm_right = 1.6f * h;
          in.eta_right = 0.6f;
          if (code == 7) {
            in.s_over_l = 0.02f;
            in.h_over_l = shape_index == 0 ? 0.01f : 0.02f;
          }
          for (float off : offsets) {
            const float x = peak + off * h;
            CheckDerivative(code, in, peak, x, &Inputs::fwhm, &ProfileWork::d_fwhm, "d_fwhm");
            CheckDerivative(code, in, peak, x, &Inputs::eta, &ProfileWork::d_eta, "d_eta");
            CheckDerivative(code, in, peak, x, &Inputs::asymmetry, &ProfileWork::d_asymmetry,
                            "d_asymmetry");
            if (code == 6) {
              CheckDerivative(code, in, peak, x, &Inputs::fwhm_right, &ProfileWork::d_fwhm_right,
                              "d_fwhm_right");
              CheckDerivative(code, in, peak, x, &Inputs::eta_right, &ProfileWork::d_eta_right,
                              "d_eta_right");
            }
            CheckPosition(code, in, peak, x);
          }
        }
      }
    }
  }
}

// 2θk = 20°, H = 0.1, η = 0.4, P = 0.5, d = 0.05: the change of the sub-peak shift with the
// angle, per degree.
TEST_F(ProfileTest, FivePeakTotalPositionDerivativeIsPerDegree) {
  Inputs in;
  in.fwhm = 0.1f;
  in.eta = 0.4f;
  in.asymmetry = 0.5f;
  Eval(4, in, 20.0f, 20.05f);
  EXPECT_NEAR(g_profile_work.d_position_total, 23.3976f, 2e-3f);
  // At 2θk = 90° the shift is 0 and the derivative stays finite.
  Eval(4, in, 90.0f, 90.05f);
  EXPECT_TRUE(std::isfinite(g_profile_work.d_position_total));
  Eval(5, in, 90.0f, 90.05f);
  EXPECT_TRUE(std::isfinite(g_profile_work.d_position_total));
}

TEST_F(ProfileTest, FivePeaksWithoutAsymmetryAreTheSinglePeak) {
  for (auto [five, single] : {std::pair{4, 1}, std::pair{5, 3}}) {
    for (float d : {-0.15f, 0.0f, 0.04f, 0.2f}) {
      Inputs in;
      in.fwhm = 0.12f;
      in.eta = five == 4 ? 0.35f : 0.05f;
      const float v1 = Eval(single, in, 40.0f, 40.0f + d);
      const ProfileWork w1 = g_profile_work;
      in.asymmetry = 0.0f;
      const float v5 = Eval(five, in, 40.0f, 40.0f + d);
      const ProfileWork& w5 = g_profile_work;
      SCOPED_TRACE(::testing::Message() << "code " << five << " d " << d);
      EXPECT_NEAR(v5, v1, 2e-6f * v1);
      EXPECT_NEAR(w5.d_fwhm, w1.d_fwhm, 1e-4f * std::fabs(w1.d_fwhm) + 1e-3f);
      EXPECT_NEAR(w5.d_eta, w1.d_eta, 1e-4f * std::fabs(w1.d_eta) + 1e-3f);
      EXPECT_NEAR(w5.d_position, w1.d_position, 1e-4f * std::fabs(w1.d_position) + 1e-3f);
      if (d != 0.0f) {
        EXPECT_NE(w5.d_asymmetry, 0.0f);
      }
    }
  }
}

// Equal halves: the value is code 1's; moving both halves' width (or shape) together gives
// code 1's derivative, since then the halves' heights stay equal.
TEST_F(ProfileTest, SplitProfileWithEqualHalvesIsThePseudoVoigt) {
  for (float d : {-0.2f, -0.03f, 0.0f, 0.03f, 0.2f}) {
    Inputs in;
    in.fwhm = in.fwhm_right = 0.15f;
    in.eta = in.eta_right = 0.45f;
    const float v1 = Eval(1, in, 50.0f, 50.0f + d);
    const ProfileWork w1 = g_profile_work;
    const float v6 = Eval(6, in, 50.0f, 50.0f + d);
    const ProfileWork& w6 = g_profile_work;
    SCOPED_TRACE(d);
    EXPECT_NEAR(v6, v1, 1e-6f * v1);
    EXPECT_NEAR(w6.d_fwhm + w6.d_fwhm_right, w1.d_fwhm, 1e-4f * std::fabs(w1.d_fwhm) + 1e-3f);
    EXPECT_NEAR(w6.d_eta + w6.d_eta_right, w1.d_eta, 1e-4f * std::fabs(w1.d_eta) + 1e-4f);
    EXPECT_NEAR(w6.d_position, w1.d_position, 1e-4f * std::fabs(w1.d_position) + 1e-3f);
    EXPECT_EQ(w6.d_asymmetry, 0.0f);
  }
  // The halves meet at d = 0: the left value there equals the right half's limit.
  Inputs in;
  in.fwhm = 0.1f;
  in.eta = 0.2f;
  in.fwhm_right = 0.3f;
  in.eta_right = 0.9f;
  EXPECT_NEAR(Eval(6, in, 50.0f, 50.0f), Eval(6, in, 50.0f, 50.00001f), 1e-4f);
}

TEST_F(ProfileTest, AxialCodeWithoutRatiosIsThePseudoVoigt) {
  for (float d : {-0.2f, 0.0f, 0.07f}) {
    Inputs in;
    in.fwhm = 0.2f;
    in.eta = 0.6f;
    const float v1 = Eval(1, in, 30.0f, 30.0f + d);
    const ProfileWork w1 = g_profile_work;
    g_profile_work.d_s_over_l = 7.0f;
    g_profile_work.d_h_over_l = 8.0f;
    const float v7 = Eval(7, in, 30.0f, 30.0f + d);
    const ProfileWork& w7 = g_profile_work;
    EXPECT_NEAR(v7, v1, 1e-5f * v1);
    EXPECT_NEAR(w7.d_fwhm, w1.d_fwhm, 1e-4f * std::fabs(w1.d_fwhm) + 1e-4f);
    EXPECT_NEAR(w7.d_eta, w1.d_eta, 1e-4f * std::fabs(w1.d_eta) + 1e-4f);
    EXPECT_NEAR(w7.d_position, w1.d_position, 1e-4f * std::fabs(w1.d_position) + 1e-3f);
    EXPECT_EQ(w7.d_s_over_l, 7.0f);
    EXPECT_EQ(w7.d_h_over_l, 8.0f);
  }
}

TEST_F(ProfileTest, WidthAndHeightScaleGuards) {
  ConsoleCapture console;
  Inputs in;
  in.fwhm = 0.0f;
  for (int code = 1; code <= 7; ++code) {
    g_profile_work.d_fwhm = g_profile_work.d_position = 5.0f;
    EXPECT_EQ(Eval(code, in, 30.0f, 30.01f), 0.0f);
    EXPECT_EQ(g_profile_work.d_fwhm, 0.0f);
    EXPECT_EQ(g_profile_work.d_position, 0.0f);
  }
  in.fwhm = 0.1f;
  in.fwhm_right = -0.1f;
  EXPECT_EQ(Eval(6, in, 30.0f, 30.01f), 0.0f);
  EXPECT_EQ(Eval(1, in, 30.0f, 30.01f) > 0.0f, true);  // only the split profile reads H_R
  in.s_over_l = 0.01f;
  in.h_over_l = 0.01f;
  for (float scale : {INFINITY, -2.0f, NAN}) {
    EXPECT_EQ(Eval(7, in, 30.0f, 30.01f, scale), 0.0f);
    EXPECT_EQ(g_profile_work.d_eta, 0.0f);
  }
  ASSERT_EQ(console.Lines().size(), 2u);
  // A tail beyond the float range: V = 0 and the derivatives are 0, not NaN.
  in.fwhm = 0.01f;
  in.eta = 0.0f;
  EXPECT_EQ(Eval(1, in, 30.0f, 31.0f), 0.0f);
  EXPECT_EQ(g_profile_work.d_fwhm, 0.0f);
  EXPECT_EQ(g_profile_work.d_eta, 0.0f);
  EXPECT_EQ(g_profile_work.d_position, 0.0f);
}

// A pure Gaussian (η = 0) far out in its tail: at H = 0.1 the offsets 0.57, 0.59 and 0.60 give
// x² = (d/(0.6006·H))² of 90, 96.5 and 99.8, where V = 0.939·exp(−x²)/H lies below the smallest
// normal float but above 0. The relative derivatives stay finite (a reciprocal of such a value
// overflows), so that a refinement of a Gaussian takes no infinite row. (The Voigt codes 3 and 5
// keep a floor and never come so low.)
TEST_F(ProfileTest, PureGaussianTailKeepsFiniteDerivatives) {
  Inputs in;
  in.fwhm = in.fwhm_right = 0.1f;
  in.eta = in.eta_right = 0.0f;
  for (int code : {1, 4, 6, 7}) {
    for (float d : {-0.60f, -0.59f, -0.57f, 0.57f, 0.59f, 0.60f}) {
      SCOPED_TRACE("code " + std::to_string(code) + ", offset " + std::to_string(d));
      const float v = Eval(code, in, 30.0f, 30.0f + d);
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_LT(v, 1.0e-37f);
      const ProfileWork& w = g_profile_work;
      for (float derivative : {w.d_fwhm, w.d_eta, w.d_position, w.d_position_total, w.d_asymmetry}) {
        EXPECT_TRUE(std::isfinite(derivative)) << derivative;
      }
      if (code == 6) {
        EXPECT_TRUE(std::isfinite(w.d_fwhm_right));
        EXPECT_TRUE(std::isfinite(w.d_eta_right));
      }
    }
  }
}

// A narrow peak (H = 0.001°) that is all Gaussian: where V lies just above the smallest normal
// float, the Lorentzian's share over V goes beyond the float range. Every output stays finite over
// the whole tail, and where V is well inside the range V·d_eta is ∂V/∂η = (N_L·L − N_G·G)/H.
TEST_F(ProfileTest, NarrowGaussianTailKeepsFiniteDerivatives) {
  Inputs in;
  in.fwhm = in.fwhm_right = 0.001f;
  in.eta = in.eta_right = 0.0f;
  for (int code : {1, 4, 6, 7}) {
    for (int k = 0; k <= 2800; ++k) {
      const float d = (k % 2 == 0 ? 1.0f : -1.0f) * (0.0055f + 0.0000005f * static_cast<float>(k / 2));
      SCOPED_TRACE("code " + std::to_string(code) + ", offset " + std::to_string(d));
      const float v = Eval(code, in, 30.0f, 30.0f + d);
      ASSERT_TRUE(std::isfinite(v));
      const ProfileWork& w = g_profile_work;
      for (float derivative : {w.d_fwhm, w.d_eta, w.d_position, w.d_position_total, w.d_asymmetry, w.d_fwhm_right,
                               w.d_eta_right}) {
        ASSERT_TRUE(std::isfinite(derivative)) << derivative;
      }
    }
  }
  for (float d : {0.003f, -0.004f, 0.0045f}) {
    const float v = Eval(1, in, 30.0f, 30.0f + d);
    const double xl = 2.0 * ((30.0f + d) - 30.0f) / in.fwhm;  // the offset as the profile sees it
    const double x = xl * std::sqrt(std::log(2.0));
    const double expected = (2.0 / M_PI / (1.0 + xl * xl) - 2.0 * std::sqrt(std::log(2.0) / M_PI) * std::exp(-x * x)) / in.fwhm;
    EXPECT_NEAR(v * g_profile_work.d_eta, expected, 1e-4 * std::fabs(expected)) << d;
  }
}

// The Voigt codes take a Lorentzian width below 0 as 0: the peak is the Gaussian, finite however
// far below 0 the width goes (a width of -0.22 on a Gaussian of 0.01 once overflowed), and it does
// not move with the width there. At 0 itself d_eta is the derivative toward a positive width.
// Out in the tail of the Gaussian, where the Voigt stands at its floor, nothing moves the value.
TEST_F(ProfileTest, VoigtLorentzianWidthAtAndBelowZero) {
  for (int code : {3, 5}) {
    for (float h : {0.01f, 0.1f}) {
      for (float off : {-1.5f, -0.4f, 0.0f, 0.7f}) {
        SCOPED_TRACE(::testing::Message() << "code " << code << " H " << h << " offset " << off);
        Inputs in;
        in.fwhm = h;
        in.eta = 0.0f;
        const float x = 26.6f + off * h;
        const float at_zero = Eval(code, in, 26.6f, x);
        const ProfileWork zero = g_profile_work;
        for (float below : {-1.0e-4f, -0.22f, -5.0f}) {
          in.eta = below;
          EXPECT_EQ(Eval(code, in, 26.6f, x), at_zero) << below;
          EXPECT_EQ(g_profile_work.d_eta, 0.0f);
          EXPECT_EQ(g_profile_work.d_fwhm, zero.d_fwhm);
          EXPECT_EQ(g_profile_work.d_position, zero.d_position);
        }
        const float step = 1.0e-3f * h;
        in.eta = step;
        const double forward = (double(Eval(code, in, 26.6f, x)) - at_zero) / (double(step) * at_zero);
        EXPECT_NEAR(zero.d_eta, forward, 5e-3 * std::fabs(forward) + 2e-3 / h);
      }
    }
    // Ten widths out the Gaussian lies below the floor of the Voigt, N_G·0.00001/H: a small
    // Lorentzian width and the position leave it where it is, and only 1/H moves it.
    Inputs in;
    in.fwhm = 0.1f;
    in.eta = 0.0f;
    const float floor_value = Eval(code, in, 26.6f, 27.6f);
    const ProfileWork& w = g_profile_work;
    EXPECT_FLOAT_EQ(floor_value, 0.93943727f * 0.00001f / 0.1f);
    EXPECT_EQ(w.d_eta, 0.0f);
    EXPECT_EQ(w.d_position, 0.0f);
    EXPECT_FLOAT_EQ(w.d_fwhm, -1.0f / 0.1f);
    in.eta = 1.0e-5f;
    EXPECT_EQ(Eval(code, in, 26.6f, 27.6f), floor_value);
    EXPECT_EQ(Eval(code, in, 26.6f, 27.601f), floor_value);
  }
}

}  // namespace
}  // namespace torval
