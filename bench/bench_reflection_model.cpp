// CalcReflection over every reflection of one phase (X-rays, isotropic B) on random structures
// made with a fixed seed, with F only and with the slopes of x, y, z and B of every atom. One
// iteration is one full set. Counters: sets/s (items per second), reflections × atoms ×
// operators per second and the largest difference of F² from a double-precision sum over the
// atoms and operators, relative to the largest F² of the set.
//
// Unless a filter chose some benchmarks, when the other program's speed test can be run (fox
// and xvfb-run on the path), it runs on the same core before and after them, and one line per
// case gives the ratio of the sets per second (the fastest of each side).
// TORVAL_BENCH_ITERATIONS=n in the environment runs every benchmark exactly n iterations, so that
// instruction counts (under callgrind) compare between builds.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
  const auto path = std::filesystem::path(TORVAL_SOURCE_DIR) / "tests" / "data" / "model" / "bench_operators.txt";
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

void Setup(const std::string& group, const std::array<float, 6>& metric, int atoms, int reflections, bool slopes) {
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
  v[kPhaseScale] = 1.0f, v[kPhaseOverallB] = 0.2f, v[kPhaseU] = 0.01f, v[kPhaseV] = -0.005f, v[kPhaseW] = 0.01f;
  for (int i = 0; i < 6; ++i) v[kPhaseG11 + i] = metric[i];
  v[kPhasePreferred1] = v[kPhasePreferred2] = v[kPhaseAsymmetry] = 1.0f;
  v[kPhaseEta0] = 0.5f, v[kPhaseEta1] = 0.002f;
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
    a[kAtomX] = unit(random), a[kAtomY] = unit(random), a[kAtomZ] = unit(random);
    a[kAtomB] = 0.5f + 2.0f * unit(random);
    a[kAtomOccupancy] = occupancy;
    p.NTYP[g] = 1 + static_cast<int>(unit(random) * 3.999f);
    for (int m = kAtomX; m <= kAtomB; ++m) {
      if (q < kMaxLsParameters) {
        p.atom_param[g][m] = ++q;
        p.atom_coef[g][m] = 1.0f;
      }
    }
  }
  for (int n : {kPhaseScale, kPhaseOverallB, kPhaseU, kPhaseV, kPhaseW, kPhaseG11, kPhaseG22, kPhaseG33, kPhaseG23,
                kPhaseG13, kPhaseG12, kPhaseEta0, kPhaseEta1}) {
    if (q < kMaxLsParameters) p.phase_param[1][n] = ++q, p.phase_coef[1][n] = 1.0f;
  }
  if (q < kMaxLsParameters) p.global_param[kGlobalZero] = ++q, p.global_coef[kGlobalZero] = 1.0f;
  c.ls_param_count = slopes ? q : 0;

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

// max |F² − F²_ref| / max F²_ref over the set, F²_ref summed in double over every atom and
// operator from the same single-precision inputs.
double LargestError(int reflections) {
  const auto& v = g_refinable_parameters.phase_value[1];
  const auto& p = g_refinable_parameters;
  const int atoms = g_pattern_setup.atoms_in_phase[1];
  const int operators = g_phase_operators.operator_count[1];
  const bool acentric = g_phase_operators.centric_factor[1] != 2;
  double largest = 0.0, worst = 0.0;
  std::vector<double> reference(reflections + 1);
  for (int r = 1; r <= reflections; ++r) {
    const int code = g_reflection_list.reflection_code[r];
    const double h = (code / 65536) % 256 - 128, k = (code / 256) % 256 - 128, l = code % 256 - 128;
    const double q = v[kPhaseG11] * h * h + v[kPhaseG22] * k * k + v[kPhaseG33] * l * l + v[kPhaseG23] * k * l +
                     v[kPhaseG13] * h * l + v[kPhaseG12] * h * k;
    const double s2 = q / 4.0;
    double a = 0.0, b = 0.0;
    for (int g = 1; g <= atoms; ++g) {
      const auto& ff = g_scattering_factors.form_factor[p.NTYP[g]];
      double f = ff[9];
      for (int i = 0; i < 4; ++i) f += ff[1 + 2 * i] * std::exp(-ff[2 + 2 * i] * s2);
      const auto& x = p.atom_value[g];
      const double w = x[kAtomOccupancy] * f * std::exp(-x[kAtomB] * s2);
      const float fx = x[kAtomX], fy = x[kAtomY], fz = x[kAtomZ];
      for (int n = 1; n <= operators; ++n) {
        const auto& op = g_phase_operators.operator_[1][n];
        const double phase = 2.0 * M_PI *
                             (h * (op[1] * fx + op[2] * fy + op[3] * fz + op[4]) +
                              k * (op[5] * fx + op[6] * fy + op[7] * fz + op[8]) +
                              l * (op[9] * fx + op[10] * fy + op[11] * fz + op[12]));
        a += w * std::cos(phase);
        b += w * std::sin(phase);
      }
    }
    if (!acentric) b = 0.0;
    reference[r] = (a * a + b * b) * std::exp(-2.0 * v[kPhaseOverallB] * s2);
    largest = std::max(largest, reference[r]);
  }
  for (int r = 1; r <= reflections; ++r) {
    CalcReflection(r);
    worst = std::max(worst, std::fabs(g_reflection_list.f_squared[r] - reference[r]));
  }
  return worst / largest;
}

void RunSets(benchmark::State& state, const std::string& group, const std::array<float, 6>& metric, int atoms,
             int reflections) {
  Setup(group, metric, atoms, reflections, state.range(0) != 0);
  const double work = static_cast<double>(reflections) * atoms * g_phase_operators.operator_count[1];
  const double error = LargestError(reflections);
  for (auto _ : state) {
    for (int r = 1; r <= reflections; ++r) CalcReflection(r);
    benchmark::DoNotOptimize(g_reflection_list.f_squared[reflections]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["refl_atom_ops"] = benchmark::Counter(work * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["ls_params"] = g_engine_controls.ls_param_count;
  state.counters["f2_error"] = error;
}

// The six cases, in the order of the other program's speed test (its X-ray rows).
struct Case {
  const char* name;
  const char* group;
  std::array<float, 6> metric;
  int atoms, reflections;
  const char* other;  // space-group column of the other program's table
};
const Case kCases[] = {
    {"P1_20", "P1", Metric(7.1, 8.3, 9.2, 82.0, 97.0, 104.0), 20, 100, "P1"},
    {"Pbar1_20", "P-1", Metric(7.1, 8.3, 9.2, 82.0, 97.0, 104.0), 20, 100, "P-1"},
    {"Pnma_20", "Pnma", Metric(9.8, 6.1, 11.4, 90, 90, 90), 20, 100, "Pnma"},
    {"Ia3d_20", "Ia-3d", Metric(12.3, 12.3, 12.3, 90, 90, 90), 20, 100, "Ia3d"},
    {"P21_100", "P1211", Metric(11.2, 13.7, 15.1, 90, 101.5, 90), 100, 500, "P21"},
    {"P21n_100", "P121/n1", Metric(11.2, 13.7, 15.1, 90, 101.5, 90), 100, 500, "P21/n"},
};

// Sets per second of each benchmark run, by its name.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (run.run_type != Run::RT_Iteration || it == run.counters.end()) continue;
      double& rate = rates[run.benchmark_name()];
      rate = std::max(rate, it->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The other program's structure-factor sets per second by space group: the best of its X-ray
// rows. Empty when it cannot be run.
std::map<std::string, double> OtherRates(int cpu) {
  std::map<std::string, double> rates;
  if (std::system("command -v fox >/dev/null 2>&1 && command -v xvfb-run >/dev/null 2>&1") != 0) return rates;
  const std::string pin = std::system("command -v taskset >/dev/null 2>&1") == 0 ? "taskset -c " + std::to_string(cpu) + " " : "";
  const std::string command = pin + "xvfb-run -a fox --nogui --speedtest 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return rates;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string group, radiation, type;
    int atoms = 0, types = 0, reflections = 0;
    double sets = 0.0;
    if (!(in >> group >> atoms >> types >> radiation >> type >> reflections >> sets)) continue;
    if (radiation != "X-ray") continue;
    rates[group] = std::max(rates[group], sets);
  }
  pclose(pipe);
  return rates;
}

}  // namespace
}  // namespace torval

int main(int argc, char** argv) {
  using namespace torval;
  // Both programs on the core this one starts on.
  const int cpu = std::max(sched_getcpu(), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
  // Three rounds of every case; each ratio takes the fastest round, and the other program's
  // best of a run before and a run after, so that a slow spell of a shared machine does not
  // decide it.
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    for (const Case& c : kCases) {
      for (const int slopes : {0, 1}) {
        const std::string name = std::string("BM_") + c.name + (slopes ? "/slopes" : "/f_only");
        auto* run = benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& state) {
          RunSets(state, c.group, c.metric, c.atoms, c.reflections);
        })->Arg(slopes);
        if (const char* n = std::getenv("TORVAL_BENCH_ITERATIONS"); n != nullptr && std::atoi(n) > 0)
          run->Iterations(std::atoi(n));
      }
    }
  }
  // A run of chosen benchmarks only leaves the comparison out.
  bool filtered = false;
  for (int i = 1; i < argc; ++i) filtered = filtered || std::string(argv[i]).starts_with("--benchmark_filter");
  benchmark::Initialize(&argc, argv);
  auto other = filtered ? std::map<std::string, double>{} : OtherRates(cpu);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (filtered) return 0;
  for (const auto& [group, rate] : OtherRates(cpu)) other[group] = std::max(other[group], rate);
  if (other.empty()) {
    std::printf("fox --speedtest not available: no ratios\n");
    return 0;
  }
  for (const Case& c : kCases) {
    const auto it = other.find(c.other);
    if (it == other.end()) continue;
    for (const char* kind : {"f_only", "slopes"}) {
      const auto mine = reporter.rates.find(std::string("BM_") + c.name + "/" + kind + "/" + (kind[0] == 'f' ? "0" : "1"));
      if (mine == reporter.rates.end()) continue;
      const double ratio = mine->second / it->second;
      std::printf("structure factors %-9s %-6s %9.0f sets/s, fox %9.0f: %5.2fx %s\n", c.name, kind, mine->second,
                  it->second, ratio, ratio >= 2.0 ? "(aim 2x met)" : "(aim 2x NOT met)");
    }
  }
  return 0;
}
