#include "engine/model/point_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/model/axial_divergence.h"
#include "engine/model/background.h"
#include "engine/model/profile.h"
#include "engine/state.h"

namespace torval {

namespace {

constexpr float kDegreesToHalfAngleRadians = 0.0087266462f;  // π/360: cos θ from 2θ in degrees
constexpr float kDegreesToRadians = 0.017453293f;            // π/180
constexpr float kAsymmetryFloor = 0.0001f;
constexpr float kAxialStep = 0.0001f;
constexpr int kPhaseShift = 26;
// A relative derivative above this (2^60) is taken with the term first (AddScaledProduct).
constexpr float kHugeRelativeDerivative = 1.1529215e18f;  // the phase is the packed reflection code divided by 2^26

// The relative derivative r of every least-squares parameter for one reflection: 1 except at
// the few parameters that move the reflection's profile. Entries set for a reflection are
// listed so that they can be put back to 1 afterwards.
struct RelativeFactors {
  float r[kMaxLsParameters + 1];
  int touched[40];
  int touched_count = 0;
  int n = 0;

  float largest = 0.0f;  // the largest |r| set

  void Set(int q, float value) {
    if (q < 1 || q > n) return;  // fixed (0) or coupled (500 + m): no parameter of its own
    r[q] = value;
    touched[touched_count++] = q;
    largest = std::max(largest, std::fabs(value));
  }
  void Restore() {
    for (int i = 0; i < touched_count; ++i) r[touched[i]] = 1.0f;
    touched_count = 0;
    largest = 0.0f;
  }
};

// The derivative and normal-matrix loops, sixteen floats at a time in the widest vectors of
// the processor (chosen at run time). Each element is one rounded product and one rounded sum
// (no fused multiply-add), so every variant gives the same digits.
typedef float F16 __attribute__((vector_size(64)));
constexpr int kBlock = 16;

// y(i) += x(i)·a for i = 0 … count − 1.
[[gnu::always_inline]] inline void AddScaled(float* __restrict y, const float* __restrict x, float a, int count) {
  int i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    F16 vy, vx;
    std::memcpy(&vy, y + i, sizeof vy);
    std::memcpy(&vx, x + i, sizeof vx);
    vy = vy + vx * a;
    std::memcpy(y + i, &vy, sizeof vy);
  }
  for (; i < count; ++i) y[i] += x[i] * a;
}

// y(i) += x(i)·r(i)·a, or with `term_first` y(i) += x(i)·(r(i)·a): a relative derivative r of a
// profile far out in a tail, where its value is tiny, may be huge, and r·a, the derivative of the
// term a, stays in range where x·r would not.
__attribute__((target_clones("avx512f", "avx2", "default"))) void AddScaledProduct(
    float* __restrict y, const float* __restrict x, const float* __restrict r, float a, int count, bool term_first) {
  int i = 0;
  if (term_first) {
    for (; i + kBlock <= count; i += kBlock) {
      F16 vy, vx, vr;
      std::memcpy(&vy, y + i, sizeof vy);
      std::memcpy(&vx, x + i, sizeof vx);
      std::memcpy(&vr, r + i, sizeof vr);
      vy = vy + vx * (vr * a);
      std::memcpy(y + i, &vy, sizeof vy);
    }
    for (; i < count; ++i) y[i] += x[i] * (r[i] * a);
    return;
  }
  for (; i + kBlock <= count; i += kBlock) {
    F16 vy, vx, vr;
    std::memcpy(&vy, y + i, sizeof vy);
    std::memcpy(&vx, x + i, sizeof vx);
    std::memcpy(&vr, r + i, sizeof vr);
    vy = vy + vx * vr * a;
    std::memcpy(y + i, &vy, sizeof vy);
  }
  for (; i < count; ++i) y[i] += x[i] * r[i] * a;
}

// weighted(q) = derivative(q)·w and rhs(q) += residual·weighted(q) for q = 1 … n; weighted(q)
// = 0 past n up to the next multiple of sixteen.
__attribute__((target_clones("avx512f", "avx2", "default"))) void AddToRightHandSide(
    float* __restrict rhs, float* __restrict weighted, const float* __restrict derivative, float w, float residual,
    int n) {
  int q = 1;
  for (; q + kBlock - 1 <= n; q += kBlock) {
    F16 d, b;
    std::memcpy(&d, derivative + q, sizeof d);
    std::memcpy(&b, rhs + q, sizeof b);
    const F16 wd = d * w;
    b = b + residual * wd;
    std::memcpy(weighted + q, &wd, sizeof wd);
    std::memcpy(rhs + q, &b, sizeof b);
  }
  for (; q <= n; ++q) {
    weighted[q] = derivative[q] * w;
    rhs[q] += residual * weighted[q];
  }
  for (; q <= (n + kBlock - 1) / kBlock * kBlock; ++q) weighted[q] = 0.0f;
}

// p(i) = value for i = 0 … count − 1, sixteen at a time (short rows: no string instructions).
inline void FillRow(float* p, float value, int count) {
  const F16 v = F16{} + value;
  int i = 0;
  for (; i + kBlock <= count; i += kBlock) std::memcpy(p + i, &v, sizeof v);
  for (; i < count; ++i) p[i] = value;
}

// The upper triangle of the normal matrix, column by column: A(q1, q2) += derivative(q2) ·
// weighted(q1) for q1 ≤ q2 (both 1-based); each column is contiguous in the storage. The last
// block of a column is taken whole and the rows past q2 (the lower triangle) are stored back
// as they were; weighted is read up to the next multiple of sixteen past n.
static_assert(kNormalLeading % kBlock == 0);
typedef std::int32_t I16 __attribute__((vector_size(64)));
__attribute__((target_clones("avx512f", "avx2", "default"))) void AddToNormalMatrix(
    float* matrix, const float* weighted, const float* derivative, int n) {
  I16 lane;
  for (int i = 0; i < kBlock; ++i) lane[i] = i;
  for (int q2 = 1; q2 <= n; ++q2) {
    float* const column = matrix + (q2 - 1) * kNormalLeading;
    const float* const x = weighted + 1;
    const float a = derivative[q2];
    const int whole = q2 / kBlock * kBlock;
    AddScaled(column, x, a, whole);
    if (whole == q2) continue;
    F16 vy, vx;
    std::memcpy(&vy, column + whole, sizeof vy);
    std::memcpy(&vx, x + whole, sizeof vx);
    const I16 inside = lane < q2 - whole;
    const F16 sum = vy + vx * a;
    vy = reinterpret_cast<F16>((inside & reinterpret_cast<I16>(sum)) | (~inside & reinterpret_cast<I16>(vy)));
    std::memcpy(column + whole, &vy, sizeof vy);
  }
}

// (V′ − V)/(ratio′ − ratio)/V for one axial-divergence ratio raised by a small step; the ratio
// is put back afterwards. V′ is integrated with the quadrature order of V, the evaluation just
// made, so that the difference is not that of two orders.
float AxialDerivative(float& ratio, float two_theta, float peak_two_theta, float height_scale,
                      float value) {
  const float kept = ratio;
  ratio = kept + kAxialStep;
  int status = 0;
  float raised;
  {
    const AxialQuadratureOrderPin pin(LastAxialQuadratureOrder());
    raised = CalcProfileFunction(7, two_theta, peak_two_theta, height_scale, status);
  }
  const float step = ratio - kept;
  ratio = kept;
  if (value == 0.0f) return 0.0f;  // no profile at the point: no relative derivative
  return (raised - value) / step / value;
}

// The working storage of one point: its derivative row by the least-squares parameters, the
// counts of each phase, and each reflection's counts and term A·V by its place j = 1 … under
// the point.
struct PointSums {
  float derivative[kMaxLsParameters + 1];
  float phase_sum[kMaxPhases + 1] = {};
  float contribution[kDerivativeSlots + 1];
  float peak_term[kDerivativeSlots + 1];
  RelativeFactors factors;
};

// The point's angles: its measured 2θ and that 2θ less the zero shift and the displacement.
struct PointAngles {
  float two_theta;
  float zero;
  float displacement;
  float cos_theta;  // of the measured angle
  float corrected;  // 2θ − zero − displacement·cos θ
};

PointAngles AnglesOfPoint(float two_theta, const RefinableParameters& params) {
  PointAngles a;
  a.two_theta = two_theta;
  a.zero = params.global_value[kGlobalZero];
  a.displacement = params.global_value[kGlobalDisplacement];
  a.cos_theta = std::cos(two_theta * kDegreesToHalfAngleRadians);
  a.corrected = two_theta - a.zero - a.displacement * a.cos_theta;
  return a;
}

// The least-squares parameters of the global quantities that act on every profile: zero point,
// displacement, axial divergence S/L and H/L, wavelength (0 when fixed).
struct GlobalProfileParams {
  int zero;
  int displacement;
  int s_over_l;
  int h_over_l;
  int wavelength;
};

GlobalProfileParams GlobalProfileParamsOf(const RefinableParameters& params) {
  return {params.global_param[kGlobalZero], params.global_param[kGlobalDisplacement],
          params.global_param[kGlobalSOverL], params.global_param[kGlobalHOverL],
          params.global_param[kGlobalWavelength]};
}

// One reflection's profile at the point, with what its relative derivatives take from it.
struct PeakAtPoint {
  float t;             // tan θ of the reflection
  float delta;         // measured 2θ − peak − (displacement·cos θ + zero)
  float sigma;         // the sign of delta, −1 or 1
  float asym_param;    // the phase's asymmetry P
  float asym_factor;   // the Rietveld asymmetry factor, 1 where it does not apply
  bool asym_floored;   // the factor fell to its floor: it no longer moves with P or the angle
  float height_scale;  // 1, or 1/cos(2θk − incidence) for code 7 at a fixed incidence
  float value;         // the profile value V
  bool rietveld;       // the Rietveld asymmetry applies (below the asymmetry limit, codes 1–3)
};

// Evaluates the profile of the reflection with list row `row` and tan θ `t` at the point: hands
// the reflection's widths and shapes to the profile function through `work`, with the
// asymmetry P of its phase. status is the profile function's.
[[gnu::always_inline]] inline PeakAtPoint EvaluatePeak(const PointAngles& at, const std::array<float, 7 + 1>& row,
                                                      float t, float asym_param, const EngineControls& controls,
                                                      ProfileWork& work, int& status) {
  PeakAtPoint pk;
  const int profile_code = controls.profile_code;
  const float peak = row[2];
  pk.t = t;
  pk.rietveld = peak <= controls.asymmetry_limit && profile_code < 4;
  pk.delta = (at.two_theta - peak) - (at.displacement * at.cos_theta + at.zero);
  pk.sigma = pk.delta < 0.0f ? -1.0f : 1.0f;
  pk.asym_param = asym_param;

  work.tan_theta = t;
  work.fwhm = row[1];
  work.eta = row[4];
  work.fwhm_right = row[5];
  work.eta_right = row[6];
  work.asymmetry = asym_param;

  pk.asym_factor = 1.0f;
  pk.asym_floored = false;
  if (pk.rietveld) {
    pk.asym_factor = 1.0f - asym_param * pk.sigma * (pk.delta * pk.delta) / t;
    if (pk.asym_factor <= 0.0f) {
      pk.asym_factor = kAsymmetryFloor;
      pk.asym_floored = true;
    }
  }
  pk.height_scale = 1.0f;
  if (profile_code == 7 && controls.incidence_angle > 0.0f) {
    pk.height_scale = 1.0f / std::cos((peak - controls.incidence_angle) * kDegreesToRadians);
  }
  pk.value = CalcProfileFunction(profile_code, at.corrected, peak, pk.height_scale, status);
  return pk;
}

// Code 7 with S/L or H/L refined: their relative derivatives, by evaluations with the ratio
// raised. The extra evaluations serve only their values: the derivative fields of the
// reflection's own evaluation are kept.
void AxialRatioDerivatives(ProfileWork& work, const GlobalProfileParams& globals, float corrected, float peak,
                           const PeakAtPoint& pk) {
  const float d_fwhm = work.d_fwhm, d_eta = work.d_eta, d_asymmetry = work.d_asymmetry;
  const float d_position = work.d_position, d_position_total = work.d_position_total;
  if (globals.s_over_l != 0) {
    work.d_s_over_l = AxialDerivative(work.s_over_l, corrected, peak, pk.height_scale, pk.value);
  }
  if (globals.h_over_l != 0) {
    work.d_h_over_l = AxialDerivative(work.h_over_l, corrected, peak, pk.height_scale, pk.value);
  }
  work.d_fwhm = d_fwhm;
  work.d_eta = d_eta;
  work.d_asymmetry = d_asymmetry;
  work.d_position = d_position;
  work.d_position_total = d_position_total;
}

// Relative derivatives of A·V by the profile quantities of the reflection (phase slots `slot`),
// in the order in which a parameter shared by several quantities takes the last one.
[[gnu::always_inline]] inline void SetRelativeFactors(RelativeFactors& factors,
                                                      const std::array<int, kPhaseSlots + 1>& slot,
                                                      const GlobalProfileParams& globals, const ProfileWork& work,
                                                      const PeakAtPoint& pk) {
  // The Rietveld factor's own relative derivatives: by the peak position, c·Δ, and by P; both 0
  // where the factor stands at its floor, which moves with neither.
  const bool factor_moves = pk.rietveld && !pk.asym_floored;
  const float c = factor_moves ? 2.0f * pk.asym_param * pk.sigma / (pk.t * pk.asym_factor) : 0.0f;
  factors.Set(slot[kPhaseU], work.d_fwhm);
  factors.Set(slot[kPhaseURight], work.d_fwhm_right);
  factors.Set(slot[kPhaseV], work.d_fwhm);
  factors.Set(slot[kPhaseVRight], work.d_fwhm_right);
  factors.Set(slot[kPhaseW], work.d_fwhm);
  factors.Set(slot[kPhaseWRight], work.d_fwhm_right);
  factors.Set(slot[kPhaseStrain], work.d_fwhm);
  factors.Set(slot[kPhaseSize], work.d_fwhm);
  const float by_position = pk.delta * c + work.d_position;
  factors.Set(globals.zero, by_position);
  factors.Set(globals.displacement, by_position);
  factors.Set(globals.s_over_l, work.d_s_over_l);
  factors.Set(globals.h_over_l, work.d_h_over_l);
  factors.Set(slot[kPhaseAsymmetry], !pk.rietveld  ? work.d_asymmetry
                                     : factor_moves ? -(pk.sigma * (pk.delta * pk.delta) / pk.t) / pk.asym_factor
                                                    : 0.0f);
  factors.Set(slot[kPhaseEta0], work.d_eta);
  factors.Set(slot[kPhaseEta1], work.d_eta);
  factors.Set(slot[kPhaseEta2], work.d_eta);
  factors.Set(slot[kPhaseEta0Right], work.d_eta_right);
  factors.Set(slot[kPhaseEta1Right], work.d_eta_right);
  factors.Set(slot[kPhaseEta2Right], work.d_eta_right);
  const float by_angle = pk.delta * c + work.d_position_total;
  for (int m = kPhaseG11; m <= kPhaseG12; ++m) factors.Set(slot[m], by_angle);
  factors.Set(globals.wavelength, by_angle);
}

// Reflections first … last under the point: each one's term A·V and counts, the counts of each
// phase and, with derivatives, its derivative row scaled by its relative factors added to the
// point's derivative row. false when the profile function refused the code.
[[gnu::always_inline]] inline bool ModelReflections(int first, int last, const PointAngles& at, bool with_derivatives,
                                                    int n, PointSums& sums, int& status) {
  const EngineControls& controls = g_engine_controls;
  const RefinableParameters& params = g_refinable_parameters;
  const ReflectionList& reflections = g_reflection_list;
  const DerivativeWindow& window = g_derivative_window;
  ProfileWork& work = g_profile_work;
  const GlobalProfileParams globals = GlobalProfileParamsOf(params);
  const bool axial_ratios = controls.profile_code == 7 && (globals.s_over_l != 0 || globals.h_over_l != 0);
  for (int k = first; k <= last; ++k) {
    const int j = k - first + 1;
    const int p = reflections.reflection_code[k] >> kPhaseShift;
    const int s = k % kDerivativeSlots + 1;
    const auto& row = reflections.reflection_profile[k];
    const PeakAtPoint pk =
        EvaluatePeak(at, row, window.tan_theta[s], params.phase_value[p][kPhaseAsymmetry], controls, work, status);
    if (status != 0) return false;

    const float term = row[3] * pk.asym_factor * pk.value * params.phase_value[p][kPhaseScale];
    const float intensity = reflections.f_squared[k] * term;
    sums.peak_term[j] = term;
    sums.contribution[j] = intensity;
    sums.phase_sum[p] += intensity;

    if (axial_ratios) AxialRatioDerivatives(work, globals, at.corrected, row[2], pk);
    if (!with_derivatives) continue;
    SetRelativeFactors(sums.factors, params.phase_param[p], globals, work, pk);
    AddScaledProduct(sums.derivative + 1, window.derivative[s].data() + 1, sums.factors.r + 1, term, n,
                     sums.factors.largest > kHugeRelativeDerivative);
    sums.factors.Restore();
  }
  return true;
}

// The derivatives of the point's background by the refined background coefficients.
void AddBackgroundDerivatives(float* derivative, int n, int point, float two_theta, const RefinableParameters& params) {
  const BackgroundBasis& basis = PointBackgroundBasis(point, two_theta);
  for (int m = 1; m <= kBackgroundTerms; ++m) {
    const int q = params.global_param[kGlobalBackgroundFirst - 1 + m];
    if (q >= 1 && q <= n) derivative[q] += params.global_coef[kGlobalBackgroundFirst - 1 + m] * basis[m];
  }
}

// A refinement's terms of the point: with weighting scheme 1 after the first cycle the weight
// from the calculated counts, then the point's residual in the right-hand side and its
// derivative products in the normal matrix.
void AddNormalEquations(int point, const float* derivative, int n, float background, float calculated,
                        const EngineControls& controls, PatternArrays& pattern) {
  if (g_pattern_setup.weighting == 1 && controls.cycle_count > 1) {
    const float v = background + calculated;
    pattern.weight[point] = v <= 1.0f ? 1.0f : 1.0f / v;
  }
  if (n > 0) {
    const float w = pattern.weight[point];
    const float residual = pattern.y_obs[point] - background - calculated;
    NormalEquations& equations = g_normal_equations;
    float weighted[kMaxLsParameters + 1];
    AddToRightHandSide(equations.rhs.data(), weighted, derivative, w, residual, n);
    AddToNormalMatrix(equations.matrix.single.data(), weighted, derivative, n);
  }
}

// Shares the point's observed counts among reflections first … last in proportion to their
// calculated counts (with a background by coefficients taking its share too), and adds each
// reflection's term, share and the share's variance at weight w.
void PartitionObserved(int first, int last, float observed, float background, float calculated, float w,
                       const PointSums& sums) {
  BraggIntensities& bragg = g_bragg_intensities;
  const bool coefficient_background = g_pattern_setup.background_type <= 0;
  const float divisor = coefficient_background ? background + calculated : calculated;
  const float shared = coefficient_background ? observed : observed - background;
  for (int k = first; k <= last; ++k) {
    const int j = k - first + 1;
    bragg.bragg_calc[k] += sums.peak_term[j];
    if (divisor == 0.0f) continue;
    const float share = sums.contribution[j] / divisor;
    bragg.bragg_obs[k] += shared * share;
    if (w != 0.0f) bragg.bragg_var[k] += share * share / w;
  }
}

}  // namespace

void CalcPointModel(int point, int& status) {
  status = 0;
  const EngineControls& controls = g_engine_controls;
  const RefinableParameters& params = g_refinable_parameters;
  const CycleContext& context = g_cycle_context;
  PatternArrays& pattern = g_pattern_arrays;
  ProfileWork& work = g_profile_work;

  const int n = std::clamp(controls.ls_param_count, 0, kMaxLsParameters);
  const bool refinement = controls.JOBTYP <= 2;
  const bool with_derivatives = refinement && n > 0;

  PointSums sums;
  sums.factors.n = n;
  FillRow(sums.derivative + 1, 0.0f, n);
  if (with_derivatives) FillRow(sums.factors.r + 1, 1.0f, n);

  // A ratio below 0, which no instrument gives, is taken as 0 (named as the run reads it).
  work.s_over_l = std::max(params.global_value[kGlobalSOverL], 0.0f);
  work.h_over_l = std::max(params.global_value[kGlobalHOverL], 0.0f);
  const PointAngles at = AnglesOfPoint(context.point_two_theta, params);

  const int first = context.first_reflection;
  const int last = context.last_reflection;
  if (first != 0 && last >= first && !ModelReflections(first, last, at, with_derivatives, n, sums, status)) {
    status = 1;
    return;
  }

  const float background = pattern.y_background[point];
  if (with_derivatives && g_pattern_setup.background_type <= 0) {
    AddBackgroundDerivatives(sums.derivative, n, point, context.point_two_theta, params);
  }
  float calculated = 0.0f;
  auto& y_calc = pattern.y_calc[point];
  for (int p = 1; p <= controls.phase_count; ++p) {
    y_calc[p] = sums.phase_sum[p];
    calculated += sums.phase_sum[p];
  }
  if (refinement) AddNormalEquations(point, sums.derivative, n, background, calculated, controls, pattern);

  if (first == 0) return;
  if (!refinement) {
    const float v = background + calculated;
    if (v != 0.0f) pattern.weight[point] = 1.0f / v;
  }
  PartitionObserved(first, last, pattern.y_obs[point], background, calculated, pattern.weight[point], sums);
}

}  // namespace torval
