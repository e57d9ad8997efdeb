// The scale of a pattern's points at their own angles as a run and the Controls editor find it
// before the points are merged: 19990 points at a step of 0.004 that wander within it, written
// with four decimals, the step and the gaps found, the points merged, and the largest point step
// that leaves two merged points (the search behind a refused JOBT point step).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "engine/model/point_scale.h"

namespace {

using namespace torval;

constexpr int kPoints = 19990;

const std::array<float, kMaxPoints + 1>& WanderingAngles() {
  static std::array<float, kMaxPoints + 1> angles{};
  static const bool filled = [] {
    for (int i = 1; i <= kPoints; ++i) {
      const double angle = 10.0 + 0.004 * (i - 1) + 0.0009 * std::sin(0.7 * i);
      angles[static_cast<std::size_t>(i)] = static_cast<float>(std::round(angle * 1e4) / 1e4);
    }
    return true;
  }();
  (void)filled;
  return angles;
}

void BM_ScaleOfPoints(benchmark::State& state) {
  const auto& angles = WanderingAngles();
  for (auto _ : state) benchmark::DoNotOptimize(ScaleOfPoints(angles, kPoints).step);
}
BENCHMARK(BM_ScaleOfPoints)->Unit(benchmark::kMillisecond);

void BM_MergeGroupsOfPoints(benchmark::State& state) {
  const auto& angles = WanderingAngles();
  const PointScale scale = ScaleOfPoints(angles, kPoints);
  for (auto _ : state) benchmark::DoNotOptimize(MergeGroupsOfPoints(scale, kPoints, 3).count);
}
BENCHMARK(BM_MergeGroupsOfPoints)->Unit(benchmark::kMillisecond);

// A point step beyond the pattern: its refusal names the largest step that leaves two points.
void BM_LargestPointStepOfARefusedStep(benchmark::State& state) {
  const auto& angles = WanderingAngles();
  for (auto _ : state) {
    const PointScale scale = ScaleOfPoints(angles, kPoints);
    if (MergedPointCount(scale, kPoints, 30000) < 2) {
      benchmark::DoNotOptimize(LargestPointStepKeepingTwo(scale, kPoints, 29999));
    }
  }
}
BENCHMARK(BM_LargestPointStepOfARefusedStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
