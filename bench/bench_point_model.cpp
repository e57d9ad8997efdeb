// One point pass of a cycle as the cycle driver makes it: every point of a synthetic pattern of
// 5000 points with 300 reflections of two phases, 40 refined parameters (profile, cell, scale,
// zero point, six background coefficients and structure parameters), each point modelled with
// its reflections' derivative window slots in place.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/model/point_model.h"
#include "engine/state.h"

namespace {

using namespace torval;

// The grid runs from 10° in steps of 0.024°, so point 5000 lies at 10 + 0.024 · 4999 = 129.976°.
constexpr int kPatternPoints = 5000;
constexpr int kReflections = 300;
constexpr int kParams = 40;
constexpr float kFirstAngle = 10.0f;
constexpr float kStep = 0.024f;
constexpr float kPeakRange = 8.0f;  // FWHMs on each side

void SetUpPattern(int job, int profile_code) {
  // The engine's state is global, so this clears what the preceding case left; the assignments
  // below set only what differs from the cleared state.
  ClearEngineCommons();
  EngineControls& c = g_engine_controls;
  c.JOBTYP = job;
  c.profile_code = profile_code;
  c.phase_count = 2;
  c.cycle_count = 5;
  // Jobs above 2 get no parameters: the clearing loop in PointPass then does nothing.
  c.ls_param_count = job <= 2 ? kParams : 0;
  c.asymmetry_limit = 40.0f;
  g_pattern_setup.background_type = -1;
  g_pattern_setup.weighting = 1;
  c.background_range[1] = kFirstAngle;
  c.background_range[2] = kFirstAngle + kStep * (kPatternPoints - 1);

  RefinableParameters& par = g_refinable_parameters;
  par.global_value[kGlobalZero] = 0.01f;
  par.global_value[kGlobalDisplacement] = 0.005f;
  // Both ratios are nonzero for profile code 7 alone; the other codes run with them at zero.
  par.global_value[kGlobalSOverL] = profile_code == 7 ? 0.02f : 0.0f;
  par.global_value[kGlobalHOverL] = profile_code == 7 ? 0.015f : 0.0f;
  // Parameter numbers are handed out from 1 without gaps: zero point 1, background 2 to 7, phase 1
  // takes 8 to 16 and phase 2 takes 17 to 25. That leaves 26 to 40.
  int q = 0;
  par.global_param[kGlobalZero] = ++q;
  for (int m = 1; m <= 6; ++m) {
    par.global_param[kGlobalBackgroundFirst - 1 + m] = ++q;
    par.global_coef[kGlobalBackgroundFirst - 1 + m] = 1.0f;
  }
  for (int p = 1; p <= 2; ++p) {
    par.phase_value[p][kPhaseScale] = p == 1 ? 1.0f : 0.5f;
    par.phase_value[p][kPhaseAsymmetry] = profile_code < 4 ? 0.5f : 0.02f;
    for (int slot :
         {kPhaseScale, kPhaseU, kPhaseV, kPhaseW, kPhaseG11, kPhaseG33, kPhaseAsymmetry, kPhaseEta0, kPhaseEta1}) {
      par.phase_param[p][slot] = ++q;
    }
  }
  // The remaining parameters act on the structure only (r = 1).

  PatternArrays& pat = g_pattern_arrays;
  pat.point_count = kPatternPoints;
  for (int i = 1; i <= kPatternPoints; ++i) {
    pat.two_theta[i] = kFirstAngle + kStep * static_cast<float>(i - 1);
    pat.y_obs[i] = 100.0f + static_cast<float>(i % 37);
    pat.y_background[i] = 90.0f;
    pat.weight[i] = 0.01f;
  }

  ReflectionList& list = g_reflection_list;
  // Leaves 2° free at each end: the peaks run from 12° to 127.976°, about 0.39° apart.
  const float span = kStep * (kPatternPoints - 1) - 4.0f;
  for (int k = 1; k <= kReflections; ++k) {
    // Odd reflections go to phase 2 and even ones to phase 1, so neighbouring peaks that overlap
    // mix the phases.
    const int phase = k % 2 + 1;
    const float peak = kFirstAngle + 2.0f + span * static_cast<float>(k - 1) / (kReflections - 1);
    // The factor is π/360: it halves 2θ and turns it into radians.
    const float tan_theta = std::tan(peak * 0.0087266462f);
    // Each index is stored with 128 added, so every reflection carries 1 0 1. The positions come
    // from row[2] and not from indices and cell.
    list.reflection_code[k] = ((((phase * 4 + 1) * 256 + 129) * 256 + 128) * 256 + 129);
    auto& row = list.reflection_profile[k];
    row[1] = 0.08f + 0.05f * tan_theta;
    row[2] = peak;
    row[3] = 10.0f;
    row[4] = profile_code == 2 ? 2.0f : (profile_code == 3 || profile_code == 5) ? 0.04f : 0.5f;
    row[5] = row[1] * 1.2f;
    row[6] = 0.6f;
    list.f_squared[k] = 100.0f + static_cast<float>(k % 11);
    // Slots count from 1 and are reused: reflections kDerivativeSlots apart share one, and the
    // later fill stays.
    const int s = k % kDerivativeSlots + 1;
    g_derivative_window.tan_theta[s] = tan_theta;
    for (int p = 1; p <= kParams; ++p) {
      // The values cycle through 0.001 to 0.013 and are never zero; p = 1 with k = 1 gives 8 % 13
      // + 1 = 9, hence 0.009.
      g_derivative_window.derivative[s][p] = 0.001f * static_cast<float>((p * 7 + k) % 13 + 1);
    }
  }
  // The reflections that reach each point, by the peak range.
  for (int i = 1; i <= kPatternPoints; ++i) {
    // Keeping only the ends is enough, because peak − 8 widths and peak + 8 widths both grow with
    // k, so the reflections reaching a point are consecutive. Both ends stay 0 where none reaches,
    // as at 10°: the first peak, at 12°, extends only about 0.7°.
    int first = 0, last = 0;
    for (int k = 1; k <= kReflections; ++k) {
      const auto& row = list.reflection_profile[k];
      if (std::fabs(pat.two_theta[i] - row[2]) <= kPeakRange * row[1]) {
        if (first == 0) first = k;
        last = k;
      }
    }
    pat.reflection_range[i] = PackReflectionRange(first, last);
  }
}

// The driver's pass: clear the equations and the partition, then model every point.
void PointPass() {
  NormalEquations& eq = g_normal_equations;
  const int n = g_engine_controls.ls_param_count;
  // Points add their terms to these sums, so without clearing each pass would pile onto the one
  // before.
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) eq.A(i, j) = 0.0f;
    eq.rhs[j] = 0.0f;
  }
  g_bragg_intensities = BraggIntensities{};
  const PatternArrays& pat = g_pattern_arrays;
  for (int i = 1; i <= pat.point_count; ++i) {
    // The point's angle and reflection range travel through this global context, so they must be
    // set before CalcPointModel, which receives only the index and the status.
    CycleContext& cx = g_cycle_context;
    cx.point_two_theta = pat.two_theta[i];
    cx.first_reflection = FirstReflectionOf(pat.reflection_range[i]);
    cx.last_reflection = LastReflectionOf(pat.reflection_range[i]);
    int status = 0;
    // CalcReflection is not called in this pass: the reflection rows and window slots filled by
    // SetUpPattern serve every iteration.
    CalcPointModel(i, status);
    benchmark::DoNotOptimize(status);
  }
}

void BM_PointPass(benchmark::State& state, int job, int profile_code) {
  SetUpPattern(job, profile_code);
  // Counted once outside the timed loop, both ends included: a range of 3 to 6 adds 4.
  long pairs = 0;
  for (int i = 1; i <= kPatternPoints; ++i) {
    const int range = g_pattern_arrays.reflection_range[i];
    if (range != 0) pairs += LastReflectionOf(range) - FirstReflectionOf(range) + 1;
  }
  for (auto _ : state) {
    PointPass();
    // Makes the compiler treat the global sums as read, so their stores are not dropped.
    benchmark::ClobberMemory();
  }
  state.counters["points"] = kPatternPoints;
  state.counters["point_reflections"] = static_cast<double>(pairs);
  state.SetItemsProcessed(state.iterations() * kPatternPoints);
}

// The last two arguments are the job and the profile code.
BENCHMARK_CAPTURE(BM_PointPass, refine_code1_pseudo_voigt, 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PointPass, refine_code2_pearson_vii, 1, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PointPass, refine_code3_voigt, 1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PointPass, refine_code4_five_peak_pv, 1, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PointPass, refine_code6_split_pv, 1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PointPass, refine_code7_axial, 1, 7)->Unit(benchmark::kMillisecond);
// Job 3 with the first case's profile code, but with no refined parameters.
BENCHMARK_CAPTURE(BM_PointPass, calculate_code1_pseudo_voigt, 3, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
