#include "engine/model/point_scale.h"

#include <algorithm>
#include <cfloat>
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

// How many own steps on either side of a point the step of the points past the ends is measured over.
constexpr int kStepsAround = 8;

// Within how much of the pattern's step a step counts as one step of it: rounding, a wander
// within half the step each way; a sparser stretch (two steps) is further off.
constexpr double kOneStepShare = 0.5;

// The noise of single precision in a difference of angles up to `angle`.
double AngleNoise(double angle) { return 4.0 * static_cast<double>(FLT_EPSILON) * std::fabs(angle); }

// The one rule of a gap: a step `step` (ending at `angle`) longer than one and a half of the
// pattern's step `pattern_step` by more than the angles' written resolution, so that rounding and
// a wander of up to a quarter of a step either way never make one.
bool IsGap(double step, double pattern_step, double resolution, double angle) {
  return pattern_step > 0.0 && step > 1.5 * pattern_step + resolution + AngleNoise(angle);
}

// Whether a step counts as one step of the pattern's step (within rounding, or kOneStepShare).
bool IsOneStep(double step, double pattern_step, double resolution, double angle) {
  return std::fabs(step - pattern_step) <= std::max(kOneStepShare * pattern_step, resolution) + AngleNoise(angle);
}

// The step from own point i to i + 1 (1 <= i < count), and whether it is longer than a step of
// the pattern's (IsGap).
double OwnStep(const PointScale& s, int i) { return static_cast<double>(OwnAngle(s, i + 1)) - OwnAngle(s, i); }
bool LongStep(const PointScale& s, int i) {
  return i >= 1 && i < s.count && IsGap(OwnStep(s, i), s.step, s.resolution, OwnAngle(s, i + 1));
}

// Whether own step j is a long step alike own step i (one step of it, IsOneStep).
bool LongStepAlike(const PointScale& s, int i, int j) {
  return LongStep(s, j) && IsOneStep(OwnStep(s, j), OwnStep(s, i), s.resolution, OwnAngle(s, s.count));
}

// Whether the step from own point i to i + 1 (1 <= i < count) is a gap: a long step (IsGap)
// that is not one of three or more alike in a row, where the points only grow sparser (every
// second line kept past some angle).
bool GapAfter(const PointScale& s, int i) {
  if (s.angles == nullptr || s.count < 3 || !LongStep(s, i)) return false;
  const bool before = LongStepAlike(s, i, i - 1);
  const bool after = LongStepAlike(s, i, i + 1);
  const bool sparser = (before && (after || LongStepAlike(s, i, i - 2))) || (after && LongStepAlike(s, i, i + 2));
  return !sparser;
}

// The step the points carry on at past one end of the own points: from own step i on towards
// `side` (−1 down from point i, +1 up from it), the mean of up to kStepsAround steps before a gap,
// which follows steps that rise or fall towards an end; the pattern's step where that mean lies
// within what the rounding of the angles makes of it, and where no step is left before a gap.
float StepTowardsEnd(const PointScale& s, int i, int side) {
  int m = 0;
  int far = i;  // the own point farthest from the end reached
  for (int k = 1; k <= kStepsAround; ++k) {
    const int j = i + side * k;
    if (j < 1 || j + 1 > s.count || GapAfter(s, j)) break;
    far = j;
    ++m;
  }
  if (m == 0) return s.step;
  // From own point i back to own point far, or from own point 1 on to far + 1.
  const double span = side < 0 ? static_cast<double>(OwnAngle(s, i)) - OwnAngle(s, far)
                                : static_cast<double>(OwnAngle(s, far + 1)) - OwnAngle(s, i + 1);
  const double mean = span / m;
  const double rounding = (static_cast<double>(s.resolution) + AngleNoise(OwnAngle(s, s.count))) / m;
  return std::fabs(mean - s.step) <= rounding ? s.step : static_cast<float>(mean);
}

// The step on which the points after the last own angle carry on, and the one on which the
// points before the first would stand.
float LastStep(const PointScale& s) { return StepTowardsEnd(s, s.count, -1); }
float FirstStep(const PointScale& s) { return StepTowardsEnd(s, 0, 1); }

// The step on the side `side` of own point i (−1 below it, +1 above it) where that step is no
// gap: the step to its neighbour, the step before the first point (FirstStep) or after the last
// (LastStep); the pattern's step where it is a gap.
float StepBeside(const PointScale& s, int i, int side) {
  if (side < 0) {
    if (i <= 1) return FirstStep(s);
    return GapAfter(s, i - 1) ? s.step : OwnAngle(s, i) - OwnAngle(s, i - 1);
  }
  if (i >= s.count) return LastStep(s);
  return GapAfter(s, i) ? s.step : OwnAngle(s, i + 1) - OwnAngle(s, i);
}

// The edges of the angles own point i holds. Two points whose step is no gap share the angle
// midway between them as their edge, so that each angle between them lies in one of the two,
// however uneven the steps about them; beside a gap a point holds half the nearer of the gap and
// its step on the other side. The first point holds down to half the step before it (FirstStep),
// the last up to half the step after it (LastStep). The edges rise from point to point.
float Midway(const PointScale& s, int i) { return OwnAngle(s, i) + 0.5f * (OwnAngle(s, i + 1) - OwnAngle(s, i)); }
float UpperEdge(const PointScale& s, int i) {
  if (i >= s.count) return OwnAngle(s, s.count) + 0.5f * LastStep(s);
  if (!GapAfter(s, i)) return Midway(s, i);
  return OwnAngle(s, i) + 0.5f * std::min(StepBeside(s, i, -1), OwnAngle(s, i + 1) - OwnAngle(s, i));
}
float LowerEdge(const PointScale& s, int i) {
  if (i <= 1) return OwnAngle(s, 1) - 0.5f * FirstStep(s);
  if (!GapAfter(s, i - 1)) return Midway(s, i - 1);
  return OwnAngle(s, i) - 0.5f * std::min(StepBeside(s, i, 1), OwnAngle(s, i) - OwnAngle(s, i - 1));
}

// Whether `angle` lies at or beyond the lowest angle the last own point holds: from there on the
// points carry on evenly from it.
bool FromLastPoint(const PointScale& s, float angle) { return angle >= LowerEdge(s, s.count); }

// The point of `angle` among the last own point and those that carry on evenly from it.
int PointFromLast(const PointScale& s, float angle) {
  return std::max(s.count, s.count - 1 + PointOf(angle, OwnAngle(s, s.count), LastStep(s)));
}

// How many of the own points 1..count − 1 have the upper (or lower) edge of the angles they
// hold at or below `angle`; those edges rise from point to point.
int EdgesAtOrBelow(const PointScale& s, float angle, bool upper) {
  int lo = 1;
  int hi = s.count - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if ((upper ? UpperEdge(s, mid) : LowerEdge(s, mid)) <= angle) {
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
// points between the two, else the pattern's steps that the gap spans, less one (one at least).
int MissingPoints(const PointScale& s, int i) {
  if (s.on_steps) return std::max(GridPointOf(s, i + 1) - GridPointOf(s, i) - 1, 1);
  const double steps = std::round(static_cast<double>((OwnAngle(s, i + 1) - OwnAngle(s, i)) / s.step));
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

float WrittenResolution(const std::array<float, kMaxPoints + 1>& angles, int n) {
  double largest = 0.0;
  for (int i = 1; i <= n; ++i) {
    largest = std::max(largest, std::fabs(static_cast<double>(angles[static_cast<std::size_t>(i)])));
  }
  double unit = 1.0;
  for (int decimals = 0; decimals <= 6; ++decimals, unit /= 10.0) {
    // Finer than single precision tells at these angles: the rounding is the precision's own.
    if (AngleNoise(largest) >= 0.25 * unit) return static_cast<float>(unit);
    bool written = true;
    for (int i = 1; i <= n && written; ++i) {
      const double a = static_cast<double>(angles[static_cast<std::size_t>(i)]);
      written = std::fabs(a - std::round(a / unit) * unit) <= 0.25 * AngleNoise(a) + 1e-12;
    }
    if (written) return static_cast<float>(unit);
  }
  return 0.0f;
}

namespace {

// The lower median of `values` (not empty), which it reorders.
double LowerMedian(std::vector<double>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// MeasuredStepOfPoints with the angles' written resolution known.
float MeasuredStep(const std::array<float, kMaxPoints + 1>& angles, int n, double resolution) {
  const auto last = static_cast<std::size_t>(std::max(n, 2));
  const float span = angles[last] - angles[1];
  const float mean = span / static_cast<float>(last - 1);
  if (n < 3) return mean;
  const auto angle = [&](int i) { return static_cast<double>(angles[static_cast<std::size_t>(i)]); };
  // A first rough step, the median of the mean steps of all windows of up to 16 steps, finds the
  // gaps; the median of the mean steps of such windows between them is the step of most points to
  // within the rounding of a window.
  std::vector<double> values;
  values.reserve(last);
  const int first_width = std::min(n - 1, 16);
  for (int i = first_width + 1; i <= n; ++i) values.push_back((angle(i) - angle(i - first_width)) / first_width);
  const double first_rough = LowerMedian(values);
  if (!(first_rough > 0.0) || !std::isfinite(first_rough)) return mean;
  const auto gap = [&](int i) { return IsGap(angle(i + 1) - angle(i), first_rough, resolution, angle(i + 1)); };
  int longest = 0;
  for (int i = 1, run = 0; i < n; ++i) {
    run = gap(i) ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  if (longest < 1) return mean;
  const int width = std::min(longest, 16);
  values.clear();
  for (int i = 1, run = 0; i < n; ++i) {
    run = gap(i) ? 0 : run + 1;
    if (run >= width) values.push_back((angle(i + 1) - angle(i + 1 - width)) / width);
  }
  const double rough = LowerMedian(values);
  if (!(rough > 0.0) || !std::isfinite(rough)) return mean;
  // The pattern's step: over the stretches between gaps, each stretch's last angle less its first
  // over its steps, the stretches pooled; in that sum the rounding of the angles and their wander
  // within a step cancel. A point whose steps on either side add to less than one and a half of
  // it, or to less than two by more than the rounding (a line added between two, two scans laid
  // over each other), is passed over, and a step further from it than one step is (a sparser
  // stretch, a gap) counts for nothing.
  const double pair_limit = std::min(1.5 * rough, 2.0 * rough - resolution);
  double sum = 0.0;
  int count = 0;
  int stretches = 0;
  int passed_over = 0;  // the runs of points passed over
  for (int i = 2, kept = 1, before = 0; i <= n; ++i) {
    if (i < n && angle(i + 1) - angle(kept) < pair_limit - AngleNoise(angle(i + 1))) {
      if (kept == i - 1) ++passed_over;
      continue;
    }
    const double d = angle(i) - angle(kept);
    if (IsOneStep(d, rough, resolution, angle(i))) {
      sum += d;
      ++count;
      if (before != kept) ++stretches;
      before = i;
    }
    kept = i;
  }
  const double measured = count > 0 ? sum / count : rough;
  // Points that all stand on one grid of it take it as the span over its steps between the ends,
  // to the bit what the whole pattern's ends give.
  const double steps = std::round(static_cast<double>(span) / measured);
  if (steps >= 1.0 && steps <= 100.0 * kMaxPoints) {
    const float grid = span / static_cast<float>(steps);
    if (PointsOnSteps(angles, n, grid)) return grid;
  }
  // The rounding of the angles at the ends of the stretches leaves the mean uncertain by the
  // resolution over the steps of each stretch, and where points are passed over (two scans laid
  // over each other off each other's steps) the step from one scan to the other by up to half a
  // step; the step written with the fewest decimals within that is the step the scan was set to
  // (0.02 for a 0.02 scan from 15.005 written with two decimals, whose ends are rounded).
  if (count > 0 && resolution > 0.0) {
    const double uncertain =
        ((resolution + AngleNoise(angle(n))) * stretches + 0.5 * measured * passed_over) / count;
    double unit = 1.0;
    for (int decimals = 0; decimals <= 7; ++decimals, unit /= 10.0) {
      const double written = std::round(measured / unit) * unit;
      if (written > 0.0 && std::fabs(written - measured) <= uncertain) return static_cast<float>(written);
    }
  }
  return static_cast<float>(measured);
}

}  // namespace

float MeasuredStepOfPoints(const std::array<float, kMaxPoints + 1>& angles, int n, float resolution) {
  if (n < 3) return MeasuredStep(angles, n, 0.0);
  return MeasuredStep(angles, n, resolution > 0.0f ? resolution : WrittenResolution(angles, n));
}

PointScale ScaleOfPoints(const std::array<float, kMaxPoints + 1>& angles, int n, float step, float resolution) {
  const auto last = static_cast<std::size_t>(std::max(n, 2));
  PointScale scale{.start = angles[1], .step = (angles[last] - angles[1]) / static_cast<float>(last - 1)};
  scale.resolution = resolution > 0.0f ? resolution : WrittenResolution(angles, n);
  if (!PointsOnGrid(angles, n)) {
    scale.step = step > 0.0f ? step : MeasuredStep(angles, n, scale.resolution);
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
    scale.resolution = p.own_angle_resolution;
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

int FirstPointReached(const PointScale& scale, float from) {
  return FirstPointFrom(scale, static_cast<float>(from - AngleNoise(from)));
}

int LastPointReached(const PointScale& scale, float to) {
  return LastPointTo(scale, static_cast<float>(to + AngleNoise(to)));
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
  if (GapAfter(scale, i - 1)) return scale.step;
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

MergedPoints MergeGroupsOfPoints(const PointScale& scale, int n, int k) {
  k = std::max(k, 1);
  MergedPoints merged;
  merged.group.assign(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  merged.shift.assign(1, 0.0f);
  // The place of each point in the whole pattern: the points the gaps before it leave out counted.
  std::vector<long long> place(merged.group.size(), 0);
  long long at = 0;
  for (int i = 1; i <= n; ++i) {
    if (i <= scale.count && GapBeforePoint(scale, i)) at += MissingPoints(scale, i - 1);
    place[static_cast<std::size_t>(i)] = ++at;
  }
  const auto place_of = [&](int i) { return place[static_cast<std::size_t>(i)]; };
  const auto group_of = [&](int i) { return (place_of(i) - 1) / k; };
  const auto gap_before = [&](int i) { return i <= scale.count && GapBeforePoint(scale, i); };
  for (int i = 1; i <= n;) {
    // The points of group g up to a gap, or to its end.
    const long long g = group_of(i);
    int j = i;
    while (j < n && group_of(j + 1) == g && !gap_before(j + 1)) ++j;
    ++merged.count;
    for (int m = i; m <= j; ++m) merged.group[static_cast<std::size_t>(m)] = merged.count;
    // Its places: from the group's first (unless a gap within the group comes before it) to the
    // group's last (unless a gap within the group follows), the last group ending where the
    // points end. From midway between its first and last point to their middle:
    const long long first = i > 1 && group_of(i - 1) == g ? place_of(i) : g * k + 1;
    const long long last = j < n && group_of(j + 1) == g ? place_of(j) : std::min(g * k + k, place_of(n));
    const long long off = (first + last) - (place_of(i) + place_of(j));
    merged.shift.push_back(off == 0 ? 0.0f : 0.5f * static_cast<float>(off) * scale.step);
    i = j + 1;
  }
  return merged;
}

int MergedPointCount(const PointScale& scale, int n, int k) { return MergeGroupsOfPoints(scale, n, k).count; }

int LargestPointStepKeepingTwo(const PointScale& scale, int n, int most) {
  if (n < 2) return 0;
  // Points 1..n without a gap fill places 1..n: any step up to n − 1 leaves two groups. A gap
  // leaves a merged point on either side of it, whatever the step.
  const long long places = PointsWithGaps(scale, n);
  const long long largest = places > n ? most : std::min(static_cast<long long>(most), places - 1);
  return static_cast<int>(std::max(1LL, largest));
}

float AngleAfterEnd(const PointScale& scale, float end) {
  return scale.angles == nullptr ? end + scale.step : AngleOfPoint(scale, scale.count + 1);
}

float EndBefore(const PointScale& scale, float after) {
  return scale.angles == nullptr ? after - scale.step : OwnAngle(scale, scale.count);
}

}  // namespace torval
