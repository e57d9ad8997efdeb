// InvertNormalMatrix on normal matrices of P = 100, 200 and 400 parameters: JᵀJ of a random
// Jacobian with a fixed seed (well conditioned, both triangles, relaxation 0.7). One iteration
// reloads the matrix and inverts it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/lsq/matrix_inversion.h"
#include "engine/state.h"

namespace torval {
namespace {

struct Problem {
  int n = 0;
  std::vector<float> matrix;  // column-major n × n
  std::vector<float> rhs;
};

Problem MakeProblem(int n) {
  std::mt19937 random(20261214u);
  std::normal_distribution<double> normal;
  const int rows = 3 * n;
  std::vector<double> jacobian(static_cast<std::size_t>(rows) * n);
  for (double& x : jacobian) x = normal(random);
  Problem p;
  p.n = n;
  p.matrix.resize(static_cast<std::size_t>(n) * n);
  p.rhs.resize(n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int r = 0; r < rows; ++r) sum += jacobian[r * n + i] * jacobian[r * n + j];
      p.matrix[static_cast<std::size_t>(j) * n + i] = static_cast<float>(sum * (1.0 + i) * (1.0 + j));
    }
    p.rhs[i] = static_cast<float>(normal(random));
  }
  return p;
}

void Install(const Problem& p) {
  NormalEquations& ne = g_normal_equations;
  for (int j = 1; j <= p.n; ++j) {
    std::copy_n(&p.matrix[static_cast<std::size_t>(j - 1) * p.n], p.n, &ne.A(1, j));
    ne.rhs[j] = p.rhs[j - 1];
    ne.relaxation[j] = 0.7f;
  }
}

void BM_Invert(benchmark::State& state) {
  const Problem p = MakeProblem(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Install(p);
    const int status = InvertNormalMatrix(p.n);
    benchmark::DoNotOptimize(status);
    benchmark::ClobberMemory();
  }
  state.counters["P"] = p.n;
}
BENCHMARK(BM_Invert)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torval

BENCHMARK_MAIN();
