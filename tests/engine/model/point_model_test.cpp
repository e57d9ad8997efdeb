#include "engine/model/point_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "console/console.h"
#include "engine/model/profile.h"
#include "engine/state.h"

namespace torval {
namespace {

constexpr double kPi = 3.14159265358979323846;

float TanHalf(float two_theta) { return static_cast<float>(std::tan(two_theta * kPi / 360.0)); }

int Code(int phase) { return ((((phase * 4 + 1) * 256 + 129) * 256 + 128) * 256 + 128); }

int Slot(int k) { return k % kDerivativeSlots + 1; }

// One reflection row of the synthetic state.
struct Peak {
  int phase = 1;
  float two_theta = 30.0f, fwhm = 0.1f, lp = 2.0f, eta = 0.5f;
  float fwhm_right = 0.1f, eta_right = 0.5f, f_squared = 5.0f;
};

void PutReflection(int k, const Peak& peak) {
  ReflectionList& list = g_reflection_list;
  list.reflection_code[k] = Code(peak.phase);
  auto& row = list.reflection_profile[k];
  row[1] = peak.fwhm;
  row[2] = peak.two_theta;
  row[3] = peak.lp;
  row[4] = peak.eta;
  row[5] = peak.fwhm_right;
  row[6] = peak.eta_right;
  list.f_squared[k] = peak.f_squared;
  g_derivative_window.tan_theta[Slot(k)] = TanHalf(peak.two_theta);
}

// A refinement of point 1 at 2θ with the reflections first … last under it.
void SetPoint(float two_theta, int first, int last) {
  g_pattern_arrays.point_count = 1;
  g_pattern_arrays.two_theta[1] = two_theta;
  g_pattern_arrays.weight[1] = 1.0f;
  g_cycle_context.point_two_theta = two_theta;
  g_cycle_context.first_reflection = first;
  g_cycle_context.last_reflection = last;
}

void BaseControls(int job, int profile_code, int n) {
  EngineControls& c = g_engine_controls;
  c.JOBTYP = job;
  c.profile_code = profile_code;
  c.phase_count = 2;
  c.cycle_count = 1;
  c.ls_param_count = n;
  c.asymmetry_limit = 90.0f;
  g_pattern_setup.background_type = 1;
  g_refinable_parameters.phase_value[1][kPhaseScale] = 3.0f;
  g_refinable_parameters.phase_value[2][kPhaseScale] = 2.0f;
}

void ClearEquations() {
  g_normal_equations.matrix.wide.fill(0.0);
  g_normal_equations.rhs.fill(0.0f);
}

float Model(int& status) {
  status = -1;
  CalcPointModel(1, status);
  return g_pattern_arrays.y_calc[1][1] + g_pattern_arrays.y_calc[1][2];
}

float Model() {
  int status = -1;
  const float yc = Model(status);
  EXPECT_EQ(status, 0);
  return yc;
}

class PointModelTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearEngineCommons(); }
};

// ---------------------------------------------------------------------------------------
// Values by hand

// A pure Gaussian (η = 0) at its peak with the Rietveld factor: Δ = 0 gives σ = +1 and A = 1;
// V = N_G/H, T = L·A·V·S, I = F²·T. With a coefficient background the share of the single
// reflection is I/(B + Yc).
TEST_F(PointModelTest, PeakTopByHand) {
  BaseControls(3, 1, 0);
  g_pattern_setup.background_type = 0;
  g_refinable_parameters.phase_value[1][kPhaseAsymmetry] = 4.0f;
  PutReflection(7, {.phase = 1, .two_theta = 25.0f, .fwhm = 0.2f, .lp = 2.0f, .eta = 0.0f,
                    .f_squared = 5.0f});
  SetPoint(25.0f, 7, 7);
  g_pattern_arrays.y_obs[1] = 300.0f;
  g_pattern_arrays.y_background[1] = 10.0f;
  const float yc = Model();

  const float v = 0.93943727f / 0.2f;
  const float t = 2.0f * 1.0f * v * 3.0f;
  const float yc_expected = 5.0f * t;
  EXPECT_FLOAT_EQ(yc, yc_expected);
  EXPECT_NEAR(yc, 140.91559, 1e-3);
  EXPECT_EQ(g_pattern_arrays.y_calc[1][2], 0.0f);
  EXPECT_FLOAT_EQ(g_bragg_intensities.bragg_calc[7], t);
  const float share = yc_expected / (10.0f + yc_expected);
  EXPECT_FLOAT_EQ(g_bragg_intensities.bragg_obs[7], 300.0f * share);
  // A calculation weighs the point by 1/(B + Yc), so the variance term is share²·(B + Yc).
  EXPECT_FLOAT_EQ(g_pattern_arrays.weight[1], 1.0f / (10.0f + yc_expected));
  EXPECT_NEAR(g_bragg_intensities.bragg_var[7], share * share * (10.0f + yc_expected), 1e-3);
}

// Rietveld asymmetry A = 1 − P·σ·Δ²/t: above 1 on the low-angle side, below 1 on the high
// side and cut at 0.0001 where it would reach 0; not applied above the limit or for
// profiles 4–7.
TEST_F(PointModelTest, RietveldAsymmetryFactor) {
  struct Case {
    int profile;
    float point;
    float limit;
    float p;
    double expected_a;  // 0 for "formula"
  } cases[] = {
      {1, 29.9f, 90.0f, 2.0f, 0.0},      // low side: A > 1
      {1, 30.1f, 90.0f, 2.0f, 0.0},      // high side: A < 1
      {1, 30.6f, 90.0f, 50.0f, 0.0001},  // cut
      {2, 30.1f, 29.0f, 2.0f, 1.0},      // above the limit
      {3, 30.1f, 30.0f, 2.0f, 0.0},      // exactly at the limit: corrected
      {6, 30.1f, 90.0f, 2.0f, 1.0},
      {7, 30.1f, 90.0f, 2.0f, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "profile " << c.profile << " at " << c.point);
    ClearEngineCommons();
    BaseControls(3, c.profile, 0);
    g_engine_controls.asymmetry_limit = c.limit;
    const Peak peak{.phase = 1, .two_theta = 30.0f, .fwhm = 0.2f, .eta = 1.5f};
    PutReflection(1, peak);
    SetPoint(c.point, 1, 1);
    g_refinable_parameters.phase_value[1][kPhaseAsymmetry] = 0.0f;
    const float without = Model();
    g_refinable_parameters.phase_value[1][kPhaseAsymmetry] = c.p;
    const float with = Model();
    double a = c.expected_a;
    if (a == 0.0) {
      const double delta = c.point - 30.0;
      a = 1.0 - c.p * (delta < 0 ? -1.0 : 1.0) * delta * delta / TanHalf(30.0f);
    }
    EXPECT_NEAR(with / without, a, 1e-5 * a + 1e-9);
    if (c.point < 30.0f) {
      EXPECT_GT(with, without);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Derivatives against central differences of the point model

// Least-squares parameters of the synthetic state. Each profile-side parameter is the profile
// quantity itself, so its window entry is F² (F²·cos θ of the point for the displacement);
// the scale's entry is F²/S; a structure parameter is F² of the second reflection itself.
enum Param {
  kScale = 1, kZero, kDisplacement, kWidth, kShape, kAsymmetry, kAngle, kWidthRight,
  kShapeRight, kSOverL, kHOverL, kStructure, kParamCount = kStructure
};

struct FdCase {
  int profile;
  Peak first, second;  // reflections 1023 and 1024 (window slots 1024 and 1)
  float p1, p2;        // asymmetry of phases 1 and 2
  float s_over_l = 0.0f, h_over_l = 0.0f;
  float incidence = 0.0f;
};

void SetUpFd(const FdCase& c) {
  ClearEngineCommons();
  BaseControls(1, c.profile, kParamCount);
  EngineControls& ctl = g_engine_controls;
  ctl.asymmetry_limit = 29.99f;  // reflection 1023 corrected, 1024 not
  ctl.incidence_angle = c.incidence;
  RefinableParameters& par = g_refinable_parameters;
  par.global_value[kGlobalZero] = 0.01f;
  par.global_value[kGlobalDisplacement] = 0.02f;
  par.global_value[kGlobalSOverL] = c.s_over_l;
  par.global_value[kGlobalHOverL] = c.h_over_l;
  par.phase_value[1][kPhaseAsymmetry] = c.p1;
  par.phase_value[2][kPhaseAsymmetry] = c.p2;
  par.phase_param[1][kPhaseScale] = kScale;
  par.global_param[kGlobalZero] = kZero;
  par.global_param[kGlobalDisplacement] = kDisplacement;
  par.phase_param[1][kPhaseU] = kWidth;
  par.phase_param[1][kPhaseEta0] = kShape;
  par.phase_param[1][kPhaseAsymmetry] = kAsymmetry;
  par.phase_param[1][kPhaseG11] = kAngle;
  par.phase_param[1][kPhaseURight] = kWidthRight;
  par.phase_param[1][kPhaseEta0Right] = kShapeRight;
  par.global_param[kGlobalSOverL] = kSOverL;
  par.global_param[kGlobalHOverL] = kHOverL;
  PutReflection(1023, c.first);
  PutReflection(1024, c.second);
  SetPoint(30.0f, 1023, 1024);
  const float cos_point = std::cos(30.0f * 0.0087266462f);
  for (int k : {1023, 1024}) {
    const Peak& peak = k == 1023 ? c.first : c.second;
    float* w = g_derivative_window.derivative[Slot(k)].data();
    const bool phase1 = peak.phase == 1;
    const float f2 = peak.f_squared;
    w[kScale] = phase1 ? f2 / par.phase_value[1][kPhaseScale] : 0.0f;
    w[kZero] = f2;
    w[kDisplacement] = f2 * cos_point;
    for (int q : {kWidth, kShape, kAsymmetry, kAngle, kWidthRight, kShapeRight}) {
      w[q] = phase1 ? f2 : 0.0f;
    }
    w[kSOverL] = f2;
    w[kHOverL] = f2;
    w[kStructure] = k == 1024 ? 1.0f : 0.0f;
  }
}

// Moves parameter q by h in the state: every quantity that the parameter stands for.
void Shift(int q, float h, int profile) {
  RefinableParameters& par = g_refinable_parameters;
  for (int k : {1023, 1024}) {
    auto& row = g_reflection_list.reflection_profile[k];
    const bool phase1 = (g_reflection_list.reflection_code[k] >> 26) == 1;
    if (!phase1) continue;
    switch (q) {
      case kWidth: row[1] += h; break;
      case kShape: row[4] += h; break;
      case kWidthRight: row[5] += h; break;
      case kShapeRight: row[6] += h; break;
      case kAngle: {
        // The five-peak shift follows the angle through tan θ; for the Voigt form the
        // Lorentzian width X/cos θ is held, as the window's angle derivative does.
        const float old_t = g_derivative_window.tan_theta[Slot(k)];
        row[2] += h;
        if (profile == 4 || profile == 5) {
          const float t = TanHalf(row[2]);
          g_derivative_window.tan_theta[Slot(k)] = t;
          if (profile == 5) row[4] *= std::sqrt((1.0f + old_t * old_t) / (1.0f + t * t));
        }
        break;
      }
      default: break;
    }
  }
  switch (q) {
    case kScale: par.phase_value[1][kPhaseScale] += h; break;
    case kZero: par.global_value[kGlobalZero] += h; break;
    case kDisplacement: par.global_value[kGlobalDisplacement] += h; break;
    case kAsymmetry: par.phase_value[1][kPhaseAsymmetry] += h; break;
    case kSOverL: par.global_value[kGlobalSOverL] += h; break;
    case kHOverL: par.global_value[kGlobalHOverL] += h; break;
    case kStructure: g_reflection_list.f_squared[1024] += h; break;
    default: break;
  }
}

const FdCase kFdCases[] = {
    {1, {.phase = 1, .two_theta = 29.93f, .fwhm = 0.1f, .eta = 0.4f},
     {.phase = 2, .two_theta = 30.05f, .fwhm = 0.12f, .eta = 0.7f, .f_squared = 8.0f}, 5.0f, 1.0f},
    {1, {.phase = 1, .two_theta = 29.93f, .fwhm = 0.1f, .eta = 0.4f},
     {.phase = 1, .two_theta = 29.97f, .fwhm = 0.12f, .eta = 0.7f, .f_squared = 8.0f}, 5.0f, 1.0f},
    {2, {.phase = 1, .two_theta = 29.95f, .fwhm = 0.1f, .eta = 1.8f},
     {.phase = 2, .two_theta = 30.05f, .fwhm = 0.12f, .eta = 2.5f, .f_squared = 8.0f}, 5.0f, 1.0f},
    {3, {.phase = 1, .two_theta = 29.95f, .fwhm = 0.08f, .eta = 0.05f},
     {.phase = 2, .two_theta = 30.05f, .fwhm = 0.1f, .eta = 0.03f, .f_squared = 8.0f}, 5.0f, 1.0f},
    {4, {.phase = 1, .two_theta = 29.95f, .fwhm = 0.1f, .eta = 0.4f},
     {.phase = 2, .two_theta = 30.05f, .fwhm = 0.12f, .eta = 0.7f, .f_squared = 8.0f}, 0.03f, 0.01f},
    {5, {.phase = 1, .two_theta = 29.95f, .fwhm = 0.08f, .eta = 0.05f},
     {.phase = 1, .two_theta = 30.05f, .fwhm = 0.1f, .eta = 0.03f, .f_squared = 8.0f}, 0.03f, 0.01f},
    {6, {.phase = 1, .two_theta = 29.95f, .fwhm = 0.08f, .eta = 0.3f, .fwhm_right = 0.12f,
         .eta_right = 0.6f},
     {.phase = 1, .two_theta = 30.03f, .fwhm = 0.1f, .eta = 0.5f, .fwhm_right = 0.09f,
      .eta_right = 0.2f, .f_squared = 8.0f}, 0.0f, 0.0f},
    {7, {.phase = 1, .two_theta = 30.05f, .fwhm = 0.08f, .eta = 0.4f},
     {.phase = 2, .two_theta = 29.97f, .fwhm = 0.1f, .eta = 0.6f, .f_squared = 8.0f}, 0.0f, 0.0f,
     0.02f, 0.015f},
    {7, {.phase = 1, .two_theta = 30.05f, .fwhm = 0.08f, .eta = 0.4f},
     {.phase = 1, .two_theta = 29.97f, .fwhm = 0.1f, .eta = 0.6f, .f_squared = 8.0f}, 0.0f, 0.0f,
     0.02f, 0.015f, 10.0f},
};

TEST_F(PointModelTest, DerivativesMatchCentralDifferences) {
  for (const FdCase& c : kFdCases) {
    SCOPED_TRACE(::testing::Message() << "profile " << c.profile << ", phases "
                                      << c.first.phase << c.second.phase);
    SetUpFd(c);
    const float yc = Model();
    ASSERT_GT(yc, 1.0f);
    // Residual of 100 counts at weight 1: rhs(q) = 100·∂Yc/∂q, A(q1,q2) = ∂Yc/∂q1·∂Yc/∂q2.
    g_pattern_arrays.y_obs[1] = yc + 100.0f;
    ClearEquations();
    Model();
    const double residual = (g_pattern_arrays.y_obs[1] - 0.0f) - yc;
    double analytic[kParamCount + 1];
    for (int q = 1; q <= kParamCount; ++q) analytic[q] = g_normal_equations.rhs[q] / residual;
    for (int q1 = 1; q1 <= kParamCount; ++q1) {
      for (int q2 = 1; q2 <= kParamCount; ++q2) {
        const float a = g_normal_equations.A(q1, q2);
        if (q1 > q2) {
          EXPECT_EQ(a, 0.0f);  // the lower triangle is left alone
        } else {
          EXPECT_NEAR(a, analytic[q1] * analytic[q2],
                      1e-5 * std::fabs(analytic[q1] * analytic[q2]) + 1e-6);
        }
      }
    }

    for (int q = 1; q <= kParamCount; ++q) {
      SCOPED_TRACE(::testing::Message() << "parameter " << q);
      // Profile 7: the ratios are differentiated by the model's own forward step (checked
      // below); the quadrature makes the profile slightly rough in the angle, and the height
      // scale of a fixed incidence follows the angle, which the window's angle term leaves out.
      if (c.profile == 7 &&
          (q == kSOverL || q == kHOverL || (q == kAngle && c.incidence > 0.0f))) {
        continue;
      }
      const float h = (q == kScale || q == kStructure) ? 0.01f
                      : (q == kShape && c.profile == 2) ? 0.01f
                      : (q == kAngle && c.profile == 7) ? 0.003f
                      : 0.0005f;
      SetUpFd(c);
      Shift(q, h, c.profile);
      const double up = Model();
      SetUpFd(c);
      Shift(q, -h, c.profile);
      const double down = Model();
      const double numeric = (up - down) / (2.0 * h);
      // Differences of single-precision counts: their rounding and the curvature set the
      // tolerance; the axial-divergence ratios are differentiated by a forward step.
      const double rel = (q == kAngle && c.profile == 7) ? 1e-2 : 5e-3;
      EXPECT_NEAR(analytic[q], numeric, rel * std::fabs(numeric) + 0.02 * yc / (h * 1e4))
          << "analytic " << analytic[q] << " numeric " << numeric;
    }
  }
}

// The axial-divergence ratios of profile 7 are differentiated by a forward step of 0.0001 in
// the ratio: r = (V′ − V)/(ratio′ − ratio)/V for each reflection, V′ from the profile
// function with the raised ratio.
TEST_F(PointModelTest, AxialRatiosByForwardStep) {
  for (int index : {7, 8}) {
    const FdCase& c = kFdCases[index];
    SCOPED_TRACE(index);
    SetUpFd(c);
    const float yc = Model();
    g_pattern_arrays.y_obs[1] = yc + 100.0f;
    ClearEquations();
    Model();
    const double residual = g_pattern_arrays.y_obs[1] - yc;
    const double by_s = g_normal_equations.rhs[kSOverL] / residual;
    const double by_h = g_normal_equations.rhs[kHOverL] / residual;

    double expected_s = 0.0, expected_h = 0.0;
    const float corrected = 30.0f - 0.01f - 0.02f * std::cos(30.0f * 0.0087266462f);
    for (int k : {1023, 1024}) {
      const auto& row = g_reflection_list.reflection_profile[k];
      const int phase = g_reflection_list.reflection_code[k] >> 26;
      const float height =
          c.incidence > 0.0f ? 1.0f / std::cos((row[2] - c.incidence) * 0.017453293f) : 1.0f;
      ProfileWork& w = g_profile_work;
      w.fwhm = row[1];
      w.eta = row[4];
      int status = 0;
      auto value = [&](float s_over_l, float h_over_l) {
        w.s_over_l = s_over_l;
        w.h_over_l = h_over_l;
        return static_cast<double>(CalcProfileFunction(7, corrected, row[2], height, status));
      };
      const double v = value(c.s_over_l, c.h_over_l);
      const double rs = (value(c.s_over_l + 0.0001f, c.h_over_l) - v) /
                        static_cast<double>((c.s_over_l + 0.0001f) - c.s_over_l) / v;
      const double rh = (value(c.s_over_l, c.h_over_l + 0.0001f) - v) /
                        static_cast<double>((c.h_over_l + 0.0001f) - c.h_over_l) / v;
      const double term = row[3] * v * g_refinable_parameters.phase_value[phase][kPhaseScale];
      const double f2 = g_reflection_list.f_squared[k];
      expected_s += f2 * rs * term;
      expected_h += f2 * rh * term;
    }
    EXPECT_NEAR(by_s, expected_s, 2e-3 * std::fabs(expected_s) + 0.5);
    EXPECT_NEAR(by_h, expected_h, 2e-3 * std::fabs(expected_h) + 0.5);
  }
}

// A parameter shared by the width of phase 1 and the zero point takes the zero point's
// relative derivative (the later row).
TEST_F(PointModelTest, SharedParameterTakesTheLaterRow) {
  const FdCase& c = kFdCases[0];
  SetUpFd(c);
  g_refinable_parameters.phase_param[1][kPhaseU] = 0;
  g_pattern_arrays.y_obs[1] = 500.0f;
  Model();
  const float zero_only = g_normal_equations.rhs[kZero];
  SetUpFd(c);
  g_refinable_parameters.phase_param[1][kPhaseU] = kZero;
  g_derivative_window.derivative[Slot(1023)][kWidth] = 0.0f;
  g_pattern_arrays.y_obs[1] = 500.0f;
  Model();
  EXPECT_EQ(g_normal_equations.rhs[kZero], zero_only);
}

// ---------------------------------------------------------------------------------------
// Edge cases of the point

// No reflection: the counts are 0, the derivatives are the background's, the point still
// enters the normal equations with Yo − B; nothing is partitioned.
TEST_F(PointModelTest, PointWithoutReflections) {
  BaseControls(1, 1, 3);
  g_pattern_setup.background_type = 0;
  RefinableParameters& par = g_refinable_parameters;
  par.global_param[kGlobalBackgroundFirst] = 1;  // 1/2θ
  par.global_coef[kGlobalBackgroundFirst] = 1.0f;
  par.global_param[kGlobalBackgroundFirst + 2] = 3;  // 2θ
  par.global_coef[kGlobalBackgroundFirst + 2] = 0.5f;
  par.global_param[kGlobalBackgroundFirst + 3] = 600;  // a coupled value: not a parameter of its own
  par.global_coef[kGlobalBackgroundFirst + 3] = 1.0f;
  g_pattern_arrays.y_calc[1][1] = 7.0f;
  SetPoint(20.0f, 0, 0);
  g_pattern_arrays.y_obs[1] = 50.0f;
  g_pattern_arrays.y_background[1] = 30.0f;
  g_pattern_arrays.weight[1] = 0.25f;
  EXPECT_EQ(Model(), 0.0f);
  EXPECT_EQ(g_pattern_arrays.y_calc[1][1], 0.0f);
  const float d1 = 1.0f / 20.0f, d3 = 0.5f * 20.0f;
  EXPECT_FLOAT_EQ(g_normal_equations.rhs[1], 20.0f * d1 * 0.25f);
  EXPECT_EQ(g_normal_equations.rhs[2], 0.0f);
  EXPECT_FLOAT_EQ(g_normal_equations.rhs[3], 20.0f * d3 * 0.25f);
  EXPECT_FLOAT_EQ(g_normal_equations.A(1, 1), d1 * d1 * 0.25f);
  EXPECT_FLOAT_EQ(g_normal_equations.A(1, 3), d3 * d1 * 0.25f);
  EXPECT_FLOAT_EQ(g_normal_equations.A(3, 3), d3 * d3 * 0.25f);
  EXPECT_EQ(g_normal_equations.A(3, 1), 0.0f);
  EXPECT_EQ(g_pattern_arrays.weight[1], 0.25f);

  // A calculation at such a point sets no weight.
  g_engine_controls.JOBTYP = 3;
  ClearEquations();
  Model();
  EXPECT_EQ(g_pattern_arrays.weight[1], 0.25f);
  EXPECT_EQ(g_normal_equations.rhs[1], 0.0f);
}

// Weighting scheme 1 uses 1/max(B + Yc, 1) with more than one cycle; with one cycle, and for
// the other schemes, the weight of the input stays.
TEST_F(PointModelTest, CalculatedCountWeights) {
  struct Case {
    int scheme, cycles;
    float background;
    bool replaced;
  } cases[] = {{1, 2, 40.0f, true}, {1, 5, -500.0f, true}, {1, 1, 40.0f, false},
               {0, 3, 40.0f, false}, {2, 3, 40.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scheme " << c.scheme << " cycles " << c.cycles);
    ClearEngineCommons();
    BaseControls(1, 1, 1);
    g_pattern_setup.weighting = c.scheme;
    g_engine_controls.cycle_count = c.cycles;
    PutReflection(1, {.two_theta = 30.0f});
    g_derivative_window.derivative[Slot(1)][1] = 1.0f;
    SetPoint(30.02f, 1, 1);
    g_pattern_arrays.y_background[1] = c.background;
    g_pattern_arrays.weight[1] = 0.125f;
    const float yc = Model();
    const float v = c.background + yc;
    const float expected = !c.replaced ? 0.125f : (v <= 1.0f ? 1.0f : 1.0f / v);
    EXPECT_EQ(g_pattern_arrays.weight[1], expected);
  }
}

// A fixed background: shares are of the net counts and of Yc alone; with Yc = 0 only the
// peak terms are summed.
TEST_F(PointModelTest, FixedBackgroundPartition) {
  BaseControls(1, 1, 0);
  PutReflection(3, {.phase = 1, .two_theta = 30.0f, .f_squared = 4.0f});
  PutReflection(4, {.phase = 2, .two_theta = 30.05f, .f_squared = 2.0f});
  SetPoint(30.02f, 3, 4);
  g_pattern_arrays.y_obs[1] = 900.0f;
  g_pattern_arrays.y_background[1] = 100.0f;
  g_pattern_arrays.weight[1] = 0.5f;
  const float yc = Model();
  const float i3 = g_pattern_arrays.y_calc[1][1], i4 = g_pattern_arrays.y_calc[1][2];
  const BraggIntensities& b = g_bragg_intensities;
  EXPECT_FLOAT_EQ(b.bragg_calc[3], i3 / 4.0f);
  EXPECT_FLOAT_EQ(b.bragg_calc[4], i4 / 2.0f);
  EXPECT_FLOAT_EQ(b.bragg_obs[3] + b.bragg_obs[4], 800.0f);
  EXPECT_FLOAT_EQ(b.bragg_obs[3], 800.0f * i3 / yc);
  EXPECT_FLOAT_EQ(b.bragg_var[4], (i4 / yc) * (i4 / yc) / 0.5f);

  // The same point with F² = 0: no shares.
  g_bragg_intensities = BraggIntensities{};
  g_reflection_list.f_squared[3] = 0.0f;
  g_reflection_list.f_squared[4] = 0.0f;
  EXPECT_EQ(Model(), 0.0f);
  EXPECT_GT(b.bragg_calc[3], 0.0f);
  EXPECT_EQ(b.bragg_obs[3], 0.0f);
  EXPECT_EQ(b.bragg_var[3], 0.0f);
  EXPECT_EQ(b.bragg_obs[4], 0.0f);
}

// A calculation where B + Yc is 0 keeps the weight it had, so that nothing infinite is stored.
TEST_F(PointModelTest, CalculationWithNothingAtThePointKeepsItsWeight) {
  BaseControls(3, 1, 0);
  g_pattern_setup.background_type = 0;
  PutReflection(1, {.two_theta = 30.0f, .f_squared = 0.0f});
  SetPoint(30.0f, 1, 1);
  g_pattern_arrays.weight[1] = 1.0f;
  EXPECT_EQ(Model(), 0.0f);
  EXPECT_EQ(g_pattern_arrays.weight[1], 1.0f);
  EXPECT_TRUE(std::isfinite(g_bragg_intensities.bragg_var[1]));
}

// An illegal profile code stops the point: status 1 and nothing of the point written.
TEST_F(PointModelTest, IllegalProfileAbandonsThePoint) {
  BaseControls(1, 9, 1);
  g_pattern_setup.weighting = 1;
  g_engine_controls.cycle_count = 3;
  PutReflection(1, {.two_theta = 30.0f, .fwhm = 0.3f});
  SetPoint(30.0f, 1, 1);
  g_pattern_arrays.y_calc[1][1] = 11.0f;
  g_pattern_arrays.weight[1] = 0.5f;
  ConsoleCapture console;
  int status = 0;
  CalcPointModel(1, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console.Text(), "ILLEGAL PROFILE FUNCTION REQUEST\n");
  EXPECT_EQ(g_pattern_arrays.y_calc[1][1], 11.0f);
  EXPECT_EQ(g_pattern_arrays.weight[1], 0.5f);
  EXPECT_EQ(g_normal_equations.rhs[1], 0.0f);
  EXPECT_EQ(g_bragg_intensities.bragg_calc[1], 0.0f);
  EXPECT_EQ(g_profile_work.fwhm, 0.3f);
}

// Profile 7 with both ratios refined: the extra evaluations leave the derivative fields of the
// reflection's own evaluation in ProfileWork, and the ratios as they were.
TEST_F(PointModelTest, AxialDifferencesLeaveTheProfileFields) {
  const FdCase& c = kFdCases[7];
  SetUpFd(c);
  g_refinable_parameters.global_param[kGlobalSOverL] = 0;
  g_refinable_parameters.global_param[kGlobalHOverL] = 0;
  Model();
  const ProfileWork plain = g_profile_work;
  SetUpFd(c);
  Model();
  const ProfileWork& w = g_profile_work;
  EXPECT_EQ(w.d_fwhm, plain.d_fwhm);
  EXPECT_EQ(w.d_eta, plain.d_eta);
  EXPECT_EQ(w.d_position, plain.d_position);
  EXPECT_EQ(w.s_over_l, c.s_over_l);
  EXPECT_EQ(w.h_over_l, c.h_over_l);
  EXPECT_NE(w.d_s_over_l, 0.0f);
  EXPECT_NE(w.d_h_over_l, 0.0f);
}

}  // namespace
}  // namespace torval
