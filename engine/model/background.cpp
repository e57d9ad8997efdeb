#include "engine/model/background.h"

#include "engine/state.h"

namespace torval {

void ComputeBackgroundBasis(BackgroundBasis& values, float two_theta) {
  if (g_pattern_setup.background_type < 0) {
    const float lo = g_engine_controls.background_range[1];
    const float hi = g_engine_controls.background_range[2];
    const float span = hi - lo;
    const float offset = two_theta - lo;
    const float x = span != 0.0f ? (offset + offset) / span - 1.0f : 0.0f;
    // T(m) = 2x·T(m−1) − T(m−2), carried in double and stored in single precision.
    const double two_x = 2.0 * static_cast<double>(x);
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
  double power = 1.0;
  for (int m = 3; m <= 9; ++m) {
    power *= static_cast<double>(two_theta);
    values[m] = static_cast<float>(power);
  }
  for (int m = 10; m <= kBackgroundTerms; ++m) values[m] = 0.0f;
}

}  // namespace torval
