// Profile evaluations per second for each profile code: one reflection evaluated at 64 points
// across ±3 widths, as the point model does for every point under a peak.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/model/profile.h"
#include "engine/state.h"

namespace {

using torval::g_profile_work;

constexpr int kPoints = 64;

void SetUp(int code, float peak) {
  torval::ClearEngineCommons();
  torval::ProfileWork& w = g_profile_work;
  w.tan_theta = static_cast<float>(std::tan(peak * M_PI / 360.0));
  w.fwhm = 0.1f;
  w.eta = code == 2 ? 3.0f : (code == 3 || code == 5) ? 0.04f : 0.4f;
  w.asymmetry = 0.02f;
  w.fwhm_right = 0.14f;
  w.eta_right = 0.6f;
  w.s_over_l = code == 7 ? 0.02f : 0.0f;
  w.h_over_l = code == 7 ? 0.015f : 0.0f;
}

void BM_Profile(benchmark::State& state, int code, float peak) {
  SetUp(code, peak);
  const float h = g_profile_work.fwhm;
  float sum = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      const float x = peak + (static_cast<float>(i) / (kPoints - 1) - 0.5f) * 6.0f * h;
      int status = 0;
      sum += torval::CalcProfileFunction(code, x, peak, 1.0f, status);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

BENCHMARK_CAPTURE(BM_Profile, code1_pseudo_voigt, 1, 40.0f);
BENCHMARK_CAPTURE(BM_Profile, code2_pearson_vii, 2, 40.0f);
BENCHMARK_CAPTURE(BM_Profile, code3_voigt, 3, 40.0f);
BENCHMARK_CAPTURE(BM_Profile, code4_five_peak_pv, 4, 40.0f);
BENCHMARK_CAPTURE(BM_Profile, code5_five_peak_voigt, 5, 40.0f);
BENCHMARK_CAPTURE(BM_Profile, code6_split_pv, 6, 40.0f);
// Low angle: a wide asymmetric range and the largest quadrature order; high angle: a narrow one.
BENCHMARK_CAPTURE(BM_Profile, code7_axial_10deg, 7, 10.0f);
BENCHMARK_CAPTURE(BM_Profile, code7_axial_40deg, 7, 40.0f);
BENCHMARK_CAPTURE(BM_Profile, code7_axial_80deg, 7, 80.0f);
BENCHMARK_CAPTURE(BM_Profile, code7_axial_150deg, 7, 150.0f);

}  // namespace

BENCHMARK_MAIN();
