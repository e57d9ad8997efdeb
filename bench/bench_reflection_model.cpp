// CalcReflection over every reflection of one phase (F² and the derivative window, X-rays,
// isotropic B) on random structures made with a fixed seed. One iteration is one full set.
// Counters: sets/s (items per second) and reflections × atoms × operators per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/model/reflection_model.h"
#include "engine/state.h"

namespace torval {
namespace {

struct OperatorTable {
  int centric = 1;
  std::vector<std::array<float, 12>> operators;
};

// The operator tables that tools/make_structure_factors.py wrote from gemmi.
OperatorTable ReadOperators(const std::string& group) {
  const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "data" / "model" /
                    "bench_operators.txt";
  std::ifstream in(path);
  std::string word, name;
  int count = 0;
  OperatorTable table;
  while (in >> word) {
    if (word != "GROUP") {
      std::getline(in, word);
      continue;
    }
    in >> name >> count >> table.centric;
    table.operators.resize(count);
    for (auto& op : table.operators)
      for (float& x : op) in >> x;
    if (name == group) return table;
  }
  std::fprintf(stderr, "no operators for %s in %s\n", group.c_str(), path.c_str());
  return {};
}

// IT92 coefficients (a1 b1 … a4 b4 c) of C, O, Si and Fe.
constexpr std::array<std::array<float, 9>, 4> kSets = {{
    {2.31f, 20.8439f, 1.02f, 10.2075f, 1.5886f, 0.5687f, 0.865f, 51.6512f, 0.2156f},
    {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f},
    {6.2915f, 2.4386f, 3.0353f, 32.3337f, 1.9891f, 0.6785f, 1.541f, 81.6937f, 1.1407f},
    {11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f, 15.3535f, 2.3045f, 76.8805f, 1.0369f},
}};

// Cell as the six reciprocal-metric coefficients g11 g22 g33 g23 g13 g12.
std::array<float, 6> Metric(double a, double b, double c, double alpha, double beta, double gamma) {
  const double d = M_PI / 180.0;
  const double ca = std::cos(alpha * d), cb = std::cos(beta * d), cg = std::cos(gamma * d);
  const double sa = std::sin(alpha * d), sb = std::sin(beta * d), sg = std::sin(gamma * d);
  const double v = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  const double as = b * c * sa / v, bs = a * c * sb / v, cs = a * b * sg / v;
  const double cas = (cb * cg - ca) / (sb * sg), cbs = (ca * cg - cb) / (sa * sg), cgs = (ca * cb - cg) / (sa * sb);
  return {static_cast<float>(as * as), static_cast<float>(bs * bs), static_cast<float>(cs * cs),
          static_cast<float>(2 * bs * cs * cas), static_cast<float>(2 * as * cs * cbs), static_cast<float>(2 * as * bs * cgs)};
}

void Setup(const std::string& group, const std::array<float, 6>& metric, int atoms, int reflections) {
  ClearEngineCommons();
  const OperatorTable table = ReadOperators(group);
  auto& c = g_engine_controls;
  auto& p = g_refinable_parameters;
  c.JOBTYP = 1;
  c.profile_code = 1;
  c.phase_count = 1;
  c.wavelength[1] = 1.5406f;
  p.wavelength_weight[1] = 1.0f;
  auto& v = p.phase_value[1];
  v[1] = 1.0f, v[2] = 0.2f, v[3] = 0.01f, v[4] = -0.005f, v[5] = 0.01f;
  for (int i = 0; i < 6; ++i) v[6 + i] = metric[i];
  v[12] = v[13] = v[14] = 1.0f;
  v[15] = 0.5f, v[16] = 0.002f;
  g_pattern_setup.pref_orientation[1] = {0, 0, 0, 1, 0, 1, 0};
  g_pattern_setup.halfwidth_aniso[1] = {0, 0, 0, 1};

  g_phase_operators.operator_count[1] = static_cast<int>(table.operators.size());
  g_phase_operators.centric_factor[1] = table.centric;
  for (std::size_t n = 0; n < table.operators.size(); ++n)
    for (int i = 0; i < 12; ++i) g_phase_operators.operator_[1][n + 1][i + 1] = table.operators[n][i];
  for (std::size_t t = 0; t < kSets.size(); ++t)
    for (int i = 0; i < 9; ++i) g_scattering_factors.form_factor[t + 1][i + 1] = kSets[t][i];

  // Random atoms: positions, B and set from a fixed seed; refined x, y, z and B of every atom
  // while indices last, then phase and global parameters.
  std::mt19937 random(20260214u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int q = 0;
  g_pattern_setup.atoms_in_phase[1] = atoms;
  const float occupancy = 1.0f / static_cast<float>(table.operators.size());
  for (int g = 1; g <= atoms; ++g) {
    auto& a = p.atom_value[g];
    a[1] = unit(random), a[2] = unit(random), a[3] = unit(random);
    a[4] = 0.5f + 2.0f * unit(random);
    a[5] = occupancy;
    p.NTYP[g] = 1 + static_cast<int>(unit(random) * 3.999f);
    for (int m = 1; m <= 4; ++m) {
      if (q < kMaxLsParameters) {
        p.atom_param[g][m] = ++q;
        p.atom_coef[g][m] = 1.0f;
      }
    }
  }
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16}) {
    if (q < kMaxLsParameters) p.phase_param[1][n] = ++q, p.phase_coef[1][n] = 1.0f;
  }
  if (q < kMaxLsParameters) p.global_param[1] = ++q, p.global_coef[1] = 1.0f;
  c.ls_param_count = q;

  // The reflections of lowest angle (h ≥ 0 half of reciprocal space).
  std::vector<std::tuple<float, int, int, int>> candidates;
  for (int h = 0; h <= 20; ++h)
    for (int k = -20; k <= 20; ++k)
      for (int l = -20; l <= 20; ++l) {
        if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
        const float fh = h, fk = k, fl = l;
        const float qv = metric[0] * fh * fh + metric[1] * fk * fk + metric[2] * fl * fl + metric[3] * fk * fl +
                         metric[4] * fh * fl + metric[5] * fh * fk;
        candidates.emplace_back(qv, h, k, l);
      }
  std::sort(candidates.begin(), candidates.end());
  for (int r = 1; r <= reflections; ++r) {
    const auto [qv, h, k, l] = candidates[r - 1];
    g_reflection_list.reflection_code[r] = ((((1 * 4 + 1) * 256 + 128 + h) * 256 + 128 + k) * 256 + 128 + l);
  }
  g_reflection_list.reflections_in_phase[1] = reflections;
}

void RunSets(benchmark::State& state, const std::string& group, const std::array<float, 6>& metric, int atoms,
             int reflections) {
  Setup(group, metric, atoms, reflections);
  const double work = static_cast<double>(reflections) * atoms * g_phase_operators.operator_count[1];
  for (auto _ : state) {
    for (int r = 1; r <= reflections; ++r) CalcReflection(r);
    benchmark::DoNotOptimize(g_reflection_list.f_squared[reflections]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["refl_atom_ops"] = benchmark::Counter(work * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["ls_params"] = g_engine_controls.ls_param_count;
}

void BM_P1_20(benchmark::State& s) { RunSets(s, "P1", Metric(7.1, 8.3, 9.2, 82.0, 97.0, 104.0), 20, 100); }
void BM_Pbar1_20(benchmark::State& s) { RunSets(s, "P-1", Metric(7.1, 8.3, 9.2, 82.0, 97.0, 104.0), 20, 100); }
void BM_Pnma_20(benchmark::State& s) { RunSets(s, "Pnma", Metric(9.8, 6.1, 11.4, 90, 90, 90), 20, 100); }
void BM_Ia3d_20(benchmark::State& s) { RunSets(s, "Ia-3d", Metric(12.3, 12.3, 12.3, 90, 90, 90), 20, 100); }
void BM_P21_100(benchmark::State& s) { RunSets(s, "P1211", Metric(11.2, 13.7, 15.1, 90, 101.5, 90), 100, 500); }
void BM_P21n_100(benchmark::State& s) { RunSets(s, "P121/n1", Metric(11.2, 13.7, 15.1, 90, 101.5, 90), 100, 500); }

BENCHMARK(BM_P1_20);
BENCHMARK(BM_Pbar1_20);
BENCHMARK(BM_Pnma_20);
BENCHMARK(BM_Ia3d_20);
BENCHMARK(BM_P21_100);
BENCHMARK(BM_P21n_100);

}  // namespace
}  // namespace torval

BENCHMARK_MAIN();
