/*
 * Evaluates the background basis functions at an angle, as Chebyshev polynomials or as powers of
 * 2θ by the sign of the background type, and keeps the result per pattern point. A lookup
 * recomputes a point only when its stored generation or angle differs from the present one. A
 * change of type or range raises the generation counter, which outdates every kept point without
 * touching the arrays. The cache is shared and has no locking.
 */
#include "engine/model/background.h"

#include <bit>
#include <cstdint>
#include <vector>

#include "engine/state.h"

namespace torval {

namespace {

// The kept bases: for each point the angle and the generation it was computed in; the
// generation changes with the background type or range.
struct BasisCache {
  std::vector<BackgroundBasis> basis;
  std::vector<std::uint32_t> angle_bits;
  std::vector<int> generation;
  int current = 0;
  int type = 0;
  std::uint32_t lo_bits = 0, hi_bits = 0;
  // Shared by all points outside the table, so the next such call overwrites what an earlier
  // reference shows.
  BackgroundBasis scratch{};
};

BasisCache cache;

}  // namespace

const BackgroundBasis& PointBackgroundBasis(int point, float two_theta) {
  if (point < 1 || point > kMaxPoints) {
    ComputeBackgroundBasis(cache.scratch, two_theta);
    return cache.scratch;
  }
  const int type = g_pattern_setup.background_type;
  const auto lo = std::bit_cast<std::uint32_t>(g_engine_controls.background_range[1]);
  const auto hi = std::bit_cast<std::uint32_t>(g_engine_controls.background_range[2]);
  if (cache.basis.empty()) {
    cache.basis.resize(kMaxPoints + 1);
    cache.angle_bits.resize(kMaxPoints + 1);
    // Generation 0 marks a point as not yet computed; the counter is at least 1 before any
    // comparison.
    cache.generation.assign(kMaxPoints + 1, 0);
  }
  if (cache.current == 0 || type != cache.type || lo != cache.lo_bits || hi != cache.hi_bits) {
    ++cache.current;
    cache.type = type, cache.lo_bits = lo, cache.hi_bits = hi;
  }
  const auto bits = std::bit_cast<std::uint32_t>(two_theta);
  const auto i = static_cast<std::size_t>(point);
  if (cache.generation[i] != cache.current || cache.angle_bits[i] != bits) {
    ComputeBackgroundBasis(cache.basis[i], two_theta);
    cache.angle_bits[i] = bits;
    cache.generation[i] = cache.current;
  }
  return cache.basis[i];
}

void ComputeBackgroundBasis(BackgroundBasis& values, float two_theta) {
  if (g_pattern_setup.background_type < 0) {
    const float lo = g_engine_controls.background_range[1];
    const float hi = g_engine_controls.background_range[2];
    const float span = hi - lo;
    const float offset = two_theta - lo;
    const float x = span != 0.0f ? (offset + offset) / span - 1.0f : 0.0f;
    // T(m) = 2x·T(m−1) − T(m−2), carried in double and stored in single precision.
    const double two_x = 2.0 * static_cast<double>(x);
    // T0 and T1 start the recurrence: x = 0.5 gives 1, 0.5, −0.5, −1.
    double previous = 1.0;
    double current = x;
    values[1] = 1.0f;
    values[2] = x;
    for (int m = 3; m <= kBackgroundTerms; ++m) {
      const double next = two_x * current - previous;
      values[m] = static_cast<float>(next);
      previous = current;
      current = next;
    }
    return;
  }
  values[1] = two_theta != 0.0f ? 1.0f / two_theta : 0.0f;
  values[2] = 1.0f;
  // Each step multiplies by 2θ once more, so at 2θ = 10 elements 1 to 4 are 0.1, 1, 10, 100.
  double power = 1.0;
  for (int m = 3; m <= 9; ++m) {
    power *= static_cast<double>(two_theta);
    values[m] = static_cast<float>(power);
  }
  for (int m = 10; m <= kBackgroundTerms; ++m) values[m] = 0.0f;
}

}  // namespace torval
