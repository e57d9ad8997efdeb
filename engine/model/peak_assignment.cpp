#include "engine/model/peak_assignment.h"

#include <array>
#include <cmath>
#include <limits>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/reflection_sort.h"
#include "engine/state.h"

namespace torval {
namespace {

constexpr int kMaxUnderOnePoint = 1024;

// INT((angle − start)/step + 1.5), truncated toward zero and kept within int range.
int PointOf(float angle, float start, float step) {
  const float x = (angle - start) / step + 1.5f;
  if (!(x > -1.0e9f)) return std::numeric_limits<int>::min() / 2;
  if (!(x < 1.0e9f)) return std::numeric_limits<int>::max() / 2;
  return static_cast<int>(x);
}

}  // namespace

void AssignPeaksToPoints(int& status) {
  status = 0;
  EngineControls& ec = g_engine_controls;
  PatternArrays& pa = g_pattern_arrays;
  ReflectionList& rl = g_reflection_list;
  const float start = ec.two_theta_start;
  const float step = ec.two_theta_step;

  // 1. Point count from the range; points the range adds read 1 observed and 1 background.
  int n = step > 0.0f ? PointOf(ec.two_theta_end, start, step) : 0;
  if (n > kMaxPoints) n = kMaxPoints;
  if (n <= 0) {
    WriteConsoleLine("NO REFLECTIONS FOUND");
    status = 1;
    return;
  }
  for (int i = pa.point_count + 1; i <= n; ++i) {
    pa.y_obs[i] = 1.0f;
    pa.y_background[i] = 1.0f;
  }
  pa.point_count = n;

  // 2. Merge the phases' blocks into one list in ascending 2θ (stable: phase order on ties).
  const int phases = std::min(std::max(ec.phase_count, 1), kMaxPhases);
  int total = 0;
  for (int p = 1; p <= phases; ++p) total += rl.reflections_in_phase[p];
  total = std::min(total, kMaxReflections - 1);  // the packing holds positions up to 7999
  if (phases >= 2) {
    const auto saved = rl.reflections_in_phase;
    rl.reflections_in_phase.fill(0);
    rl.reflections_in_phase[1] = total;
    SortReflections(1);
    rl.reflections_in_phase = saved;
  }

  // 3. Peak windows.
  static std::array<int, kMaxPoints + 1> first;
  static std::array<int, kMaxPoints + 1> last;
  first.fill(0);
  last.fill(0);
  for (int k = 1; k <= total; ++k) {
    const float h = rl.reflection_profile[k][1];
    const float t = rl.reflection_profile[k][2];
    int lo = PointOf(t - ec.peak_range * h, start, step);
    int hi = PointOf(t + ec.peak_range * h, start, step);
    if (lo <= 1) lo = 1;
    if (lo >= n) lo = n;
    if (hi >= n) hi = n;
    for (int i = lo; i <= hi; ++i) {
      last[i] = k;
      if (first[i] == 0) first[i] = k;
    }
  }

  // 4. Excluded regions, in stored order, until one reaches the last point.
  const int regions = std::min(g_pattern_setup.excluded_count, kMaxExcludedRegions + 1);
  for (int r = 1; r <= regions; ++r) {
    if (!(g_pattern_setup.excluded_to[r] > start)) continue;
    int lo = PointOf(g_pattern_setup.excluded_from[r], start, step);
    int hi = PointOf(g_pattern_setup.excluded_to[r], start, step);
    if (lo <= 1) lo = 1;
    if (hi >= n) hi = n;
    for (int i = lo; i <= hi; ++i) {
      first[i] = 0;
      last[i] = 1;
    }
    if (hi == n) break;
  }

  // 5. No point may be reached by more reflections than the derivative window holds.
  for (int i = 1; i <= n; ++i) {
    if (last[i] - first[i] >= kMaxUnderOnePoint) {
      WriteListingLine(" EXCESSIVE PEAK OVERLAP");
      WriteConsoleLine("EXCESSIVE PEAK OVERLAP");
      status = 1;
      return;
    }
  }

  // 6. Packing.
  for (int i = 1; i <= n; ++i) pa.reflection_range[i] = PackReflectionRange(first[i], last[i]);

  // 7. First usable point.
  int first_usable = 0;
  for (int i = 1; i <= n && first_usable == 0; ++i) {
    if (pa.reflection_range[i] != 0 && pa.reflection_range[i] != kExcludedRange) first_usable = i;
  }
  if (first_usable == 0) {
    WriteConsoleLine("NO REFLECTIONS FOUND");
    status = 1;
    return;
  }

  // 8. A refined asymmetry parameter of any phase needs a reflection below the limit.
  const int k0 = first[first_usable];
  bool asymmetry_refined = false;
  for (int p = 1; p <= phases; ++p)
    asymmetry_refined = asymmetry_refined || g_refinable_parameters.phase_param[p][kPhaseAsymmetry] != 0;
  if (rl.reflection_profile[k0][2] >= ec.asymmetry_limit && asymmetry_refined && ec.profile_code < 4) {
    WriteListingLine(" ASYMMETRY PARAMETER USAGE INVALID");
    WriteConsoleLine(" ASYMMETRY PARAMETER USAGE INVALID");
    status = 1;
  }
}

}  // namespace torval
