// A least-squares cycle's computing (coefficient background, every reflection, every point
// with its derivatives and normal-matrix terms, the inversion) against its arithmetic floor:
// the derivative products over all point–reflection overlaps plus the normal-matrix
// accumulation as plain vector loops. Synthetic P1 phases with a fixed seed; X-rays,
// pseudo-Voigt, six background coefficients. After the benchmarks one line per case gives the
// ratio of the cycle to its floor (the fastest of three rounds of each).
// TORVAL_BENCH_ITERATIONS=n in the environment runs every benchmark exactly n iterations, so that
// instruction counts (under callgrind) compare between builds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/lsq/matrix_inversion.h"
#include "engine/model/background.h"
#include "engine/model/point_model.h"
#include "engine/model/reflection_model.h"
#include "engine/state.h"

namespace torval {
namespace {

constexpr float kFirstAngle = 8.0f;
constexpr float kStep = 0.02f;
constexpr float kLastAngle = 80.0f;
constexpr float kPeakRange = 8.0f;  // FWHMs on each side

constexpr std::array<std::array<float, 9>, 3> kSets = {{
    {2.31f, 20.8439f, 1.02f, 10.2075f, 1.5886f, 0.5687f, 0.865f, 51.6512f, 0.2156f},
    {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f},
    {6.2915f, 2.4386f, 3.0353f, 32.3337f, 1.9891f, 0.6785f, 1.541f, 81.6937f, 1.1407f},
}};

struct Case {
  const char* name;
  int atoms;
  double a, b, c;  // orthorhombic cell, Å
  float aim;       // largest ratio of cycle to floor aimed at
};
const Case kCases[] = {
    {"small_P40", 10, 5.0, 5.4, 6.1, 3.0},
    {"medium_P100", 30, 7.2, 8.1, 9.3, 2.0},
    {"large_P189", 60, 9.1, 10.3, 11.7, 2.0},
};

int Setup(const Case& cs) {
  ClearEngineCommons();
  auto& c = g_engine_controls;
  auto& p = g_refinable_parameters;
  c.JOBTYP = 1;
  c.profile_code = 1;
  c.phase_count = 1;
  c.cycle_count = 5;
  c.asymmetry_limit = 40.0f;
  c.wavelength[1] = 1.5406f;
  p.wavelength_weight[1] = 1.0f;
  g_pattern_setup.background_type = -1;
  g_pattern_setup.weighting = 1;
  c.background_range[1] = kFirstAngle;
  c.background_range[2] = kLastAngle;
  p.damping = 1.0f;
  auto& v = p.phase_value[1];
  v[kPhaseScale] = 1.0f, v[kPhaseU] = 0.004f, v[kPhaseV] = -0.002f, v[kPhaseW] = 0.003f;
  v[kPhaseG11] = static_cast<float>(1.0 / (cs.a * cs.a));
  v[kPhaseG22] = static_cast<float>(1.0 / (cs.b * cs.b));
  v[kPhaseG33] = static_cast<float>(1.0 / (cs.c * cs.c));
  v[kPhasePreferred1] = v[kPhasePreferred2] = 1.0f;
  v[kPhaseEta0] = 0.5f;
  g_phase_operators.operator_count[1] = 1;
  g_phase_operators.centric_factor[1] = 1;
  g_phase_operators.operator_[1][1] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (std::size_t t = 0; t < kSets.size(); ++t)
    for (int i = 0; i < 9; ++i) g_scattering_factors.form_factor[t + 1][i + 1] = kSets[t][i];

  std::mt19937 random(20261214u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int q = 0;
  g_pattern_setup.atoms_in_phase[1] = cs.atoms;
  for (int g = 1; g <= cs.atoms; ++g) {
    auto& a = p.atom_value[g];
    a[kAtomX] = unit(random), a[kAtomY] = unit(random), a[kAtomZ] = unit(random);
    a[kAtomB] = 0.5f + 2.0f * unit(random);
    a[kAtomOccupancy] = 1.0f;
    p.NTYP[g] = 1 + static_cast<int>(unit(random) * 2.999f);
    for (int m = kAtomX; m <= kAtomZ; ++m) p.atom_param[g][m] = ++q, p.atom_coef[g][m] = 1.0f;
  }
  for (int n : {kPhaseScale, kPhaseU, kPhaseV, kPhaseW, kPhaseG11, kPhaseG22, kPhaseG33, kPhaseEta0}) {
    p.phase_param[1][n] = ++q, p.phase_coef[1][n] = 1.0f;
  }
  p.global_param[kGlobalZero] = ++q, p.global_coef[kGlobalZero] = 1.0f;
  for (int m = 1; m <= 6; ++m) {
    p.global_param[kGlobalBackgroundFirst - 1 + m] = ++q, p.global_coef[kGlobalBackgroundFirst - 1 + m] = 1.0f;
  }
  p.global_value[kGlobalBackgroundFirst] = 100.0f;
  c.ls_param_count = q;
  for (int i = 1; i <= q; ++i) g_normal_equations.relaxation[i] = 1.0f;

  // Reflections up to the last angle, h ≥ 0 half, in order of angle.
  std::vector<std::tuple<float, int, int, int>> list;
  const float q_max = std::pow(2.0f * std::sin(kLastAngle * 0.5f * 0.017453293f) / 1.5406f, 2.0f);
  for (int h = 0; h <= 30; ++h)
    for (int k = -30; k <= 30; ++k)
      for (int l = -30; l <= 30; ++l) {
        if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
        const float qv = v[kPhaseG11] * h * h + v[kPhaseG22] * k * k + v[kPhaseG33] * l * l;
        if (qv < q_max) list.emplace_back(qv, h, k, l);
      }
  std::sort(list.begin(), list.end());
  const int reflections = std::min<int>(static_cast<int>(list.size()), kMaxReflections - 1);
  auto& rl = g_reflection_list;
  for (int r = 1; r <= reflections; ++r) {
    const auto [qv, h, k, l] = list[r - 1];
    rl.reflection_code[r] = ((((1 * 4 + 1) * 256 + 128 + h) * 256 + 128 + k) * 256 + 128 + l);
    rl.reflection_profile[r][3] = 2.0f;
    CalcReflection(r);
  }
  rl.reflections_in_phase[1] = reflections;

  auto& pa = g_pattern_arrays;
  pa.point_count = static_cast<int>((kLastAngle - kFirstAngle) / kStep) + 1;
  int first = 1;
  for (int i = 1; i <= pa.point_count; ++i) {
    const float tt = kFirstAngle + kStep * static_cast<float>(i - 1);
    pa.two_theta[i] = tt;
    pa.y_obs[i] = 100.0f + static_cast<float>(i % 37);
    pa.weight[i] = 0.01f;
    while (first <= reflections && rl.reflection_profile[first][2] < tt - kPeakRange * rl.reflection_profile[first][1]) ++first;
    int last = first - 1;
    while (last + 1 <= reflections && rl.reflection_profile[last + 1][2] <= tt + kPeakRange * rl.reflection_profile[last + 1][1]) ++last;
    pa.reflection_range[i] = last >= first ? PackReflectionRange(first, last) : 0;
  }
  return q;
}

long Overlaps() {
  long pairs = 0;
  const auto& pa = g_pattern_arrays;
  for (int i = 1; i <= pa.point_count; ++i) {
    const int rr = pa.reflection_range[i];
    if (rr != 0) pairs += LastReflectionOf(rr) - FirstReflectionOf(rr) + 1;
  }
  return pairs;
}

// The cycle's computing, as the cycle driver does it without its files and listing.
void Cycle(int p) {
  auto& ne = g_normal_equations;
  auto& pa = g_pattern_arrays;
  auto& cc = g_cycle_context;
  for (int i = 1; i <= p; ++i) ne.rhs[i] = 0.0f;
  for (int j = 1; j <= p; ++j) std::fill_n(&ne.A(1, j), p, 0.0f);
  g_bragg_intensities = BraggIntensities{};
  for (int i = 1; i <= pa.point_count; ++i) {
    const BackgroundBasis& basis = PointBackgroundBasis(i, pa.two_theta[i]);
    float sum = 0.0f;
    for (int k = 1; k <= kBackgroundTerms; ++k) {
      sum += g_refinable_parameters.global_value[kGlobalBackgroundFirst - 1 + k] * basis[k];
    }
    pa.y_background[i] = sum;
  }
  int next = 1;
  for (int i = 1; i <= pa.point_count; ++i) {
    cc.point_two_theta = pa.two_theta[i];
    const int rr = pa.reflection_range[i];
    cc.first_reflection = FirstReflectionOf(rr);
    cc.last_reflection = LastReflectionOf(rr);
    for (int r = next; r <= cc.last_reflection; ++r) CalcReflection(r);
    next = std::max(next, cc.last_reflection + 1);
    int status = 0;
    CalcPointModel(i, status);
  }
  for (int i = 1; i <= p; ++i)
    for (int j = i; j <= p; ++j) ne.A(j, i) = ne.A(i, j);
  benchmark::DoNotOptimize(InvertNormalMatrix(p));
}

typedef float F16 __attribute__((vector_size(64)));

// The floor's two loops: y += x·a over n, and the upper triangle of the matrix.
__attribute__((target_clones("avx512f", "avx2", "default"))) void FloorPoint(float* derivative, const float* rows,
                                                                           int overlaps, float* matrix, int n) {
  std::fill_n(derivative, n, 0.0f);
  for (int k = 0; k < overlaps; ++k) {
    const float* x = rows + static_cast<std::size_t>(k) * (kMaxLsParameters + 1) + 1;
    const float a = 0.5f + static_cast<float>(k);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
      F16 y, v;
      std::memcpy(&y, derivative + i, sizeof y);
      std::memcpy(&v, x + i, sizeof v);
      y = y + v * a;
      std::memcpy(derivative + i, &y, sizeof y);
    }
    for (; i < n; ++i) derivative[i] += x[i] * a;
  }
  for (int j = 0; j < n; ++j) {
    float* col = matrix + static_cast<std::size_t>(j) * kNormalLeading;
    const float a = derivative[j];
    int i = 0;
    for (; i + 16 <= j + 1; i += 16) {
      F16 y, v;
      std::memcpy(&y, col + i, sizeof y);
      std::memcpy(&v, derivative + i, sizeof v);
      y = y + v * a;
      std::memcpy(col + i, &y, sizeof y);
    }
    for (; i <= j; ++i) col[i] += derivative[i] * a;
  }
}

void Floor(int p) {
  const auto& pa = g_pattern_arrays;
  static float derivative[kMaxLsParameters];
  for (int i = 1; i <= pa.point_count; ++i) {
    // Every point adds to the matrix; the overlapping reflections' rows of the derivative
    // window are read as the point model reads them.
    const int rr = pa.reflection_range[i];
    const int first = FirstReflectionOf(rr), last = LastReflectionOf(rr);
    const int slot = first % kDerivativeSlots + 1;
    const int count = rr == 0 ? 0 : std::min(last - first + 1, kDerivativeSlots - slot + 1);
    FloorPoint(derivative, g_derivative_window.derivative[slot].data(), count, g_normal_equations.matrix.single.data(), p);
  }
  benchmark::DoNotOptimize(derivative[0]);
}

std::map<std::string, double> seconds;  // CPU milliseconds per iteration, per benchmark

void Run(benchmark::State& state, const Case& cs, bool floor) {
  const int p = Setup(cs);
  Cycle(p);  // the reflections' derivative rows and set-ups in place
  for (auto _ : state) {
    if (floor) {
      Floor(p);
    } else {
      Cycle(p);
    }
    benchmark::ClobberMemory();
  }
  state.counters["P"] = p;
  state.counters["overlaps"] = static_cast<double>(Overlaps());
  state.counters["reflections"] = g_reflection_list.reflections_in_phase[1];
}

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const auto [it, added] = seconds.emplace(run.benchmark_name(), run.GetAdjustedCPUTime());
      if (!added) it->second = std::min(it->second, run.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace
}  // namespace torval

int main(int argc, char** argv) {
  using namespace torval;
  // Three rounds of every case, each cycle next to its floor; the ratio takes the fastest run
  // of each, so that a slow spell of a shared machine does not decide it.
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    for (const Case& c : kCases) {
      for (const bool floor : {false, true}) {
        const std::string name = std::string("BM_") + (floor ? "Floor/" : "Cycle/") + c.name;
        auto* run = benchmark::RegisterBenchmark(name.c_str(), [c, floor](benchmark::State& s) { Run(s, c, floor); })
                        ->Unit(benchmark::kMillisecond);
        if (const char* n = std::getenv("TORVAL_BENCH_ITERATIONS"); n != nullptr && std::atoi(n) > 0)
          run->Iterations(std::atoi(n));
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const Case& c : kCases) {
    const auto cycle = seconds.find(std::string("BM_Cycle/") + c.name);
    const auto floor = seconds.find(std::string("BM_Floor/") + c.name);
    if (cycle == seconds.end() || floor == seconds.end() || floor->second <= 0.0) continue;
    const double ratio = cycle->second / floor->second;
    std::printf("cycle %-12s %8.3f ms, floor %8.3f ms: %5.2fx %s\n", c.name, cycle->second, floor->second, ratio,
                ratio <= c.aim ? (c.aim == 3.0f ? "(aim 3x met)" : "(aim 2x met)")
                               : (c.aim == 3.0f ? "(aim 3x NOT met)" : "(aim 2x NOT met)"));
  }
  return 0;
}
