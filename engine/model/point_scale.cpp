#include "engine/model/point_scale.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "records/rawdata/calibration.h"

namespace torval {
namespace {

// INT((angle − start)/step + 1.5), truncated toward zero and kept within int range.
int PointOf(float angle, float start, float step) {
  const float x = (angle - start) / step + 1.5f;
  if (!(x > -1.0e9f)) return std::numeric_limits<int>::min() / 2;
  if (!(x < 1.0e9f)) return std::numeric_limits<int>::max() / 2;
  return static_cast<int>(x);
}

float OwnAngle(const PointScale& s, int i) { return (*s.angles)[static_cast<std::size_t>(i)]; }

// How many own steps on either side of a step the pattern's own step is measured over.
constexpr int kStepsAround = 8;

// The pattern's own step measured on one side of own step i (the step from own point i to
// i + 1): over the up to kStepsAround steps before it (`side` −1) or after it (`side` +1), the
// middle half of them averaged, so that angles written rounded (0.02 and 0.03 in turn for a
// step of 0.025) or wandering within a step average out, and a gap or an added line among them
// counts for nothing; of three steps the middle one, of two their mean. 0 without a
// step on that side. Own step 0 has no steps before it, step count none after it.
float StepMeasuredBeside(const PointScale& s, int i, int side) {
  std::array<float, kStepsAround> steps{};
  int m = 0;
  for (int k = 1; k <= kStepsAround; ++k) {
    const int j = i + side * k;
    if (j < 1 || j + 1 > s.count) break;
    steps[static_cast<std::size_t>(m++)] = OwnAngle(s, j + 1) - OwnAngle(s, j);
  }
  if (m == 0) return 0.0f;
  std::sort(steps.begin(), steps.begin() + m);
  if (m == 2) return 0.5f * (steps[0] + steps[1]);
  if (m < 4) return steps[static_cast<std::size_t>((m - 1) / 2)];
  double sum = 0.0;
  for (int k = m / 4; k < m - m / 4; ++k) sum += static_cast<double>(steps[static_cast<std::size_t>(k)]);
  return static_cast<float>(sum / static_cast<double>(m - 2 * (m / 4)));
}

// The pattern's own step about own step i: the larger of those measured on either side, so that
// where the points grow sparser (every second line kept past some angle) the sparser step counts.
float StepMeasuredAbout(const PointScale& s, int i) {
  return std::max(StepMeasuredBeside(s, i, -1), StepMeasuredBeside(s, i, 1));
}

// The pattern's step about own step i, by which the points a gap leaves out are counted: the
// scale's measured step where the step measured about it lies within a quarter of it (angles that
// wander within a step average out over the whole pattern better than over a few steps), else,
// where the points grow sparser or denser, the step measured about it.
float PatternStepAbout(const PointScale& s, int i) {
  const float about = StepMeasuredAbout(s, i);
  return s.step > 0.0f && std::fabs(about - s.step) <= 0.25f * s.step ? s.step : about;
}

// The one rule of a gap: the step from own point i to i + 1 (1 <= i < count) is a gap, a stretch
// where points of the pattern's own step are missing, when it is more than one and a half times
// the pattern's step measured about it (StepMeasuredAbout).
bool GapAfter(const PointScale& s, int i) {
  if (s.angles == nullptr || s.count < 3 || i < 1 || i >= s.count) return false;
  const float about = StepMeasuredAbout(s, i);
  return about > 0.0f && OwnAngle(s, i + 1) - OwnAngle(s, i) > 1.5f * about;
}

// The step on which the points after the last own angle carry on: the pattern's step measured
// over the last steps (a stray last line after a gap stands at that step as the others do).
float LastStep(const PointScale& s) { return StepMeasuredBeside(s, s.count, -1); }

// The step on which the points before the first own angle would stand, the mirror of LastStep.
float FirstStep(const PointScale& s) { return StepMeasuredBeside(s, 0, 1); }

// Half the step of own point i (1 <= i < count): half the nearer of its neighbours.
float HalfStep(const PointScale& s, int i) {
  const float after = OwnAngle(s, i + 1) - OwnAngle(s, i);
  const float before = i > 1 ? OwnAngle(s, i) - OwnAngle(s, i - 1) : FirstStep(s);
  return 0.5f * std::min(before, after);
}

// Whether `angle` lies at or beyond the lowest angle the last own point holds: from there on the
// points carry on evenly from it.
bool FromLastPoint(const PointScale& s, float angle) { return angle >= OwnAngle(s, s.count) - 0.5f * LastStep(s); }

// The point of `angle` among the points that carry on evenly from the last own point.
int PointFromLast(const PointScale& s, float angle) {
  return s.count - 1 + PointOf(angle, OwnAngle(s, s.count), LastStep(s));
}

// How many of the own points 1..count − 1 have the upper (or lower) end of the angles they
// hold at or below `angle`; those ends rise from point to point.
int EdgesAtOrBelow(const PointScale& s, float angle, bool upper) {
  int lo = 1;
  int hi = s.count - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const float half = HalfStep(s, mid);
    if (OwnAngle(s, mid) + (upper ? half : -half) <= angle) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return lo - 1;
}

// The last own point j, 1 .. count, for which `holds(j)` is true, 0 for none; `holds` is true
// up to some point and false after it.
template <class Holds>
int LastOwnPointWhere(const PointScale& s, Holds holds) {
  int lo = 1;
  int hi = s.count;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if (holds(mid)) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return lo - 1;
}

// The own point, 1 .. count, at or below `angle` (0 below the first).
int OwnPointAtOrBelow(const PointScale& s, float angle) {
  return LastOwnPointWhere(s, [&](int j) { return OwnAngle(s, j) <= angle; });
}

// The grid point, 1 at the first own angle, on which own point j stands (on_steps).
int GridPointOf(const PointScale& s, int j) {
  return static_cast<int>(std::lround(static_cast<double>((OwnAngle(s, j) - s.start) / s.step))) + 1;
}

// The last own point, 0 .. count, whose grid point is at or below grid point g (on_steps).
int OwnPointAtOrBelowGrid(const PointScale& s, int g) {
  return LastOwnPointWhere(s, [&](int j) { return GridPointOf(s, j) <= g; });
}

// The grid angle of grid point g (on_steps), as the grid of the whole pattern puts it.
float GridAngle(const PointScale& s, int g) { return static_cast<float>(g - 1) * s.step + s.start; }

// The points missing in the gap after own point i (GapAfter): on the grid's steps the grid
// points between the two, else the pattern's steps about it that the gap spans, less one (one
// at least).
int MissingPoints(const PointScale& s, int i) {
  if (s.on_steps) return std::max(GridPointOf(s, i + 1) - GridPointOf(s, i) - 1, 1);
  const double steps = std::round(static_cast<double>((OwnAngle(s, i + 1) - OwnAngle(s, i)) / PatternStepAbout(s, i)));
  return static_cast<int>(std::clamp(steps - 1.0, 1.0, 1.0e7));
}

// The own angles of the first and the last point missing in the gap after own point i: on the
// grid's steps their grid angles, else the gap divided evenly among them.
void MissingAngles(const PointScale& s, int i, float& first, float& last) {
  if (s.on_steps) {
    first = GridAngle(s, GridPointOf(s, i) + 1);
    last = GridAngle(s, GridPointOf(s, i + 1) - 1);
    return;
  }
  const float spacing = (OwnAngle(s, i + 1) - OwnAngle(s, i)) / static_cast<float>(MissingPoints(s, i) + 1);
  first = OwnAngle(s, i) + spacing;
  last = OwnAngle(s, i + 1) - spacing;
}

// Points on the grid's steps: the point that holds `angle` by the grid's own formula, the points
// past the last carrying on along the grid. An angle in a grid point left out by a gap lies in
// no point: the stretch from it starts at the point after the gap (`from`), the stretch to it
// ends at the point before. false where the rule of the nearer step decides: off the steps,
// below the first point, and in a grid point left out between points that are not a gap (a
// sparser stretch).
bool PointOnSteps(const PointScale& s, float angle, bool from, int& point) {
  if (!s.on_steps) return false;
  const int g = PointOf(angle, s.start, s.step);
  if (g < 1) return false;
  const int last = GridPointOf(s, s.count);
  if (g >= last) {
    point = s.count + (g - last);
    return true;
  }
  const int j = OwnPointAtOrBelowGrid(s, g);
  if (j < 1) return false;
  if (GridPointOf(s, j) == g) {
    point = j;
    return true;
  }
  if (!GapAfter(s, j)) return false;
  point = from ? j + 1 : j;
  return true;
}

}  // namespace

float MeasuredStepOfPoints(const std::array<float, kMaxPoints + 1>& angles, int n) {
  const auto last = static_cast<std::size_t>(std::max(n, 2));
  const float span = angles[last] - angles[1];
  const float mean = span / static_cast<float>(last - 1);
  if (n < 3) return mean;
  const PointScale own{.start = angles[1], .step = mean, .angles = &angles, .count = n};
  // The stretches without gaps.
  std::vector<char> gap(last, 0);
  int longest = 0;
  for (int i = 1, run = 0; i < n; ++i) {
    gap[static_cast<std::size_t>(i)] = GapAfter(own, i) ? 1 : 0;
    run = gap[static_cast<std::size_t>(i)] != 0 ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  if (longest < 1) return mean;
  // The median of the mean steps of the windows of `width` steps in the stretches.
  std::vector<double> means;
  const auto median = [&](int width) {
    for (int i = 1, run = 0; i < n; ++i) {
      run = gap[static_cast<std::size_t>(i)] != 0 ? 0 : run + 1;
      if (run < width) continue;
      const double a = static_cast<double>(angles[static_cast<std::size_t>(i + 1)]);
      means.push_back((a - static_cast<double>(angles[static_cast<std::size_t>(i + 1 - width)])) / width);
    }
    if (means.empty()) return 0.0;
    const auto middle = means.begin() + static_cast<std::ptrdiff_t>((means.size() - 1) / 2);
    std::nth_element(means.begin(), middle, means.end());
    return *middle;
  };
  // Windows of a few steps find the step of most points, where the points grow sparser too.
  const double rough = median(std::min(longest, 16));
  if (!(rough > 0.0) || !std::isfinite(rough)) return mean;
  // The steps near it then measure it: their sum over their count, in which the rounding of each
  // angle and its wander within the step cancel; a line added off the steps and the overlap of
  // two scans make steps far from it (0.42 of it or more), left out.
  double sum = 0.0;
  int count = 0;
  for (std::size_t i = 1; i < last; ++i) {
    const double d = static_cast<double>(angles[i + 1]) - static_cast<double>(angles[i]);
    if (std::fabs(d - rough) < 0.42 * rough) {
      sum += d;
      ++count;
    }
  }
  const double measured = count > 0 ? sum / count : rough;
  // Points that all stand on one grid of it take it as the span over its steps between the ends,
  // to the bit what the whole pattern's ends give.
  const double steps = std::round(static_cast<double>(span) / measured);
  if (steps >= 1.0 && steps <= 100.0 * kMaxPoints) {
    const float grid = span / static_cast<float>(steps);
    if (PointsOnSteps(angles, n, grid)) return grid;
  }
  return static_cast<float>(measured);
}

PointScale ScaleOfPoints(const std::array<float, kMaxPoints + 1>& angles, int n) {
  const auto last = static_cast<std::size_t>(std::max(n, 2));
  PointScale scale{.start = angles[1], .step = (angles[last] - angles[1]) / static_cast<float>(last - 1)};
  if (!PointsOnGrid(angles, n)) {
    scale.step = MeasuredStepOfPoints(angles, n);
    scale.angles = &angles;
    scale.count = n;
    scale.on_steps = PointsOnSteps(angles, n, scale.step);
  }
  return scale;
}

PointScale PatternPointScale() {
  const EngineControls& c = g_engine_controls;
  const PatternArrays& p = g_pattern_arrays;
  PointScale scale{.start = c.two_theta_start, .step = c.two_theta_step};
  if (p.own_angle_points >= 3) {
    scale.angles = &p.two_theta;
    scale.count = p.own_angle_points;
    scale.on_steps = p.own_angles_on_steps;
  }
  return scale;
}

int FirstPointFrom(const PointScale& scale, float angle) {
  if (scale.angles == nullptr) return PointOf(angle, scale.start, scale.step);
  int point = 0;
  if (PointOnSteps(scale, angle, true, point)) return point;
  if (FromLastPoint(scale, angle)) return PointFromLast(scale, angle);
  return EdgesAtOrBelow(scale, angle, true) + 1;
}

int LastPointTo(const PointScale& scale, float angle) {
  if (scale.angles == nullptr) return PointOf(angle, scale.start, scale.step);
  int point = 0;
  if (PointOnSteps(scale, angle, false, point)) return point;
  if (FromLastPoint(scale, angle)) return PointFromLast(scale, angle);
  return EdgesAtOrBelow(scale, angle, false);
}

int PointHolding(const PointScale& scale, float angle, float shift) {
  if (scale.angles == nullptr) {
    const float x = (angle - scale.start + shift) / scale.step;
    if (!(std::fabs(x) < 1.0e9f)) return 0;
    return static_cast<int>(std::llround(static_cast<double>(x))) + 1;
  }
  const float at = angle + shift;
  const int point = FirstPointFrom(scale, at);
  return point >= 1 && LastPointTo(scale, at) >= point ? point : 0;
}

float AngleOfPoint(const PointScale& scale, int i, float shift) {
  if (scale.angles == nullptr) return static_cast<float>(i - 1) * scale.step + (scale.start - shift);
  if (scale.on_steps) {
    // Points on the grid's steps stand where the grid of the whole pattern puts them, before the
    // first point and past the last too.
    const int g = i < 1 ? i : (i <= scale.count ? GridPointOf(scale, i) : GridPointOf(scale, scale.count) + (i - scale.count));
    return static_cast<float>(g - 1) * scale.step + (scale.start - shift);
  }
  if (i < 1) return OwnAngle(scale, 1) - static_cast<float>(1 - i) * StepOfPoint(scale, 1) - shift;
  if (i <= scale.count) return OwnAngle(scale, i) - shift;
  return OwnAngle(scale, scale.count) + static_cast<float>(i - scale.count) * LastStep(scale) - shift;
}

float StepOfPoint(const PointScale& scale, int i) {
  if (scale.angles == nullptr) return scale.step;
  if (scale.on_steps) {
    // Points on the grid's steps step as the grid does: by its step, or a whole number of it
    // where they grow sparser; the point after a gap, the first and those past the last by one.
    if (i <= 1 || i > scale.count || GapAfter(scale, i - 1)) return scale.step;
    const int steps = GridPointOf(scale, i) - GridPointOf(scale, i - 1);
    return steps == 1 ? scale.step : static_cast<float>(steps) * scale.step;
  }
  if (i <= 1) return FirstStep(scale);
  if (i > scale.count) return LastStep(scale);
  // The point after a gap stands at the pattern's step as the points of the gap would.
  if (GapAfter(scale, i - 1)) return PatternStepAbout(scale, i - 1);
  return OwnAngle(scale, i) - OwnAngle(scale, i - 1);
}

bool GapBeforePoint(const PointScale& scale, int i) { return GapAfter(scale, i - 1); }

bool InGapOfPoints(const PointScale& scale, float angle) {
  if (scale.angles == nullptr || scale.count < 3) return false;
  const int i = OwnPointAtOrBelow(scale, angle);
  if (!GapAfter(scale, i)) return false;
  float first = 0.0f;
  float last = 0.0f;
  MissingAngles(scale, i, first, last);
  return first < angle && angle < last;
}

int PointsWithGaps(const PointScale& scale, int n) {
  if (scale.angles == nullptr) return n;
  double added = 0.0;
  const int last = std::min(n, scale.count);
  for (int i = 1; i < last; ++i) {
    if (GapAfter(scale, i)) added += MissingPoints(scale, i);
  }
  return static_cast<int>(std::min(static_cast<double>(n) + added, 1.0e8));
}

int MergeGroupsOfPoints(const PointScale& scale, int n, int k, std::vector<int>& group) {
  k = std::max(k, 1);
  group.assign(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  // The place of each point in the whole pattern: the points the gaps before it leave out counted.
  std::vector<long long> place(group.size(), 0);
  long long at = 0;
  for (int i = 1; i <= n; ++i) {
    if (i <= scale.count && GapBeforePoint(scale, i)) at += MissingPoints(scale, i - 1);
    place[static_cast<std::size_t>(i)] = ++at;
  }
  int merged = 0;
  for (int i = 1; i <= n;) {
    const long long g = (place[static_cast<std::size_t>(i)] - 1) / k;
    int j = i;
    while (j < n && (place[static_cast<std::size_t>(j + 1)] - 1) / k == g) ++j;
    // The group is whole when its points fill its places, up to the pattern's last point.
    const long long first = g * k + 1;
    const long long last = std::min(g * k + k, place[static_cast<std::size_t>(n)]);
    if (place[static_cast<std::size_t>(i)] == first && place[static_cast<std::size_t>(j)] == last &&
        last - first == j - i) {
      ++merged;
      for (int m = i; m <= j; ++m) group[static_cast<std::size_t>(m)] = merged;
    }
    i = j + 1;
  }
  return merged;
}

int MergedPointCount(const PointScale& scale, int n, int k) {
  std::vector<int> group;
  return MergeGroupsOfPoints(scale, n, k, group);
}

int LargestPointStepKeepingTwo(const PointScale& scale, int n, int most) {
  if (n < 2) return 0;
  int k = 1;
  while (k < most && MergedPointCount(scale, n, k + 1) >= 2) ++k;
  return k;
}

float AngleAfterEnd(const PointScale& scale, float end) {
  return scale.angles == nullptr ? end + scale.step : AngleOfPoint(scale, scale.count + 1);
}

float EndBefore(const PointScale& scale, float after) {
  return scale.angles == nullptr ? after - scale.step : OwnAngle(scale, scale.count);
}

}  // namespace torval
