#include "engine/model/point_scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// The step on which the points after the last own angle carry on: the step between the last
// two, or the one before it when the last is a gap (a stray last line after a stretch without
// points, which stands at the pattern's step as the others do).
float LastStep(const PointScale& s) {
  const float last = OwnAngle(s, s.count) - OwnAngle(s, s.count - 1);
  const float before = s.count >= 3 ? OwnAngle(s, s.count - 1) - OwnAngle(s, s.count - 2) : last;
  return last > 1.5f * before ? before : last;
}

// The step on which the points before the first own angle would stand, the mirror of LastStep:
// the step after the first, or the one after that when the first is a gap (a stray first line).
float FirstStep(const PointScale& s) {
  const float first = OwnAngle(s, 2) - OwnAngle(s, 1);
  const float after = s.count >= 3 ? OwnAngle(s, 3) - OwnAngle(s, 2) : first;
  return first > 1.5f * after ? after : first;
}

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

// Whether the step from own point i to i + 1 (1 <= i < count) is a gap: more than one and a half
// times each step beside it. `beside` takes the smaller of those steps.
bool GapAfter(const PointScale& s, int i, float& beside) {
  float widest = 0.0f;
  beside = 0.0f;
  for (const int k : {i - 1, i + 1}) {
    if (k < 1 || k + 1 > s.count) continue;
    const float step = OwnAngle(s, k + 1) - OwnAngle(s, k);
    widest = std::max(widest, step);
    beside = beside > 0.0f ? std::min(beside, step) : step;
  }
  return widest > 0.0f && OwnAngle(s, i + 1) - OwnAngle(s, i) > 1.5f * widest;
}

// The grid point, 1 at the first own angle, on which own point j stands (on_steps).
int GridPointOf(const PointScale& s, int j) {
  return static_cast<int>(std::lround(static_cast<double>((OwnAngle(s, j) - s.start) / s.step))) + 1;
}

// The last own point, 0 .. count, whose grid point is at or below grid point g (on_steps).
int OwnPointAtOrBelowGrid(const PointScale& s, int g) {
  return LastOwnPointWhere(s, [&](int j) { return GridPointOf(s, j) <= g; });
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
  float beside = 0.0f;
  if (!GapAfter(s, j, beside)) return false;
  point = from ? j + 1 : j;
  return true;
}

}  // namespace

float GridStepOfPoints(const std::array<float, kMaxPoints + 1>& angles, int n) {
  const auto last = static_cast<std::size_t>(std::max(n, 2));
  const float span = angles[last] - angles[1];
  const float mean = span / static_cast<float>(last - 1);
  float smallest = angles[2] - angles[1];
  for (std::size_t i = 3; i <= last; ++i) smallest = std::min(smallest, angles[i] - angles[i - 1]);
  if (!(smallest > 0.0f) || !(smallest < mean)) return mean;
  // The smallest step as the mean of the steps near it, which the rounding of each angle leaves
  // nearly whole; then each step as a whole number of it, and their sum between the ends.
  double near = 0.0;
  int near_count = 0;
  for (std::size_t i = 2; i <= last; ++i) {
    const float d = angles[i] - angles[i - 1];
    if (d > 1.1f * smallest) continue;
    near += static_cast<double>(d);
    ++near_count;
  }
  const double base = near / near_count;
  double steps = 0.0;
  for (std::size_t i = 2; i <= last; ++i) {
    steps += std::round(static_cast<double>(angles[i] - angles[i - 1]) / base);
    if (steps > 100.0 * kMaxPoints) return mean;
  }
  if (!(steps > static_cast<double>(last - 1))) return mean;
  const float step = span / static_cast<float>(steps);
  return PointsOnSteps(angles, n, step) ? step : mean;
}

PointScale ScaleOfPoints(const std::array<float, kMaxPoints + 1>& angles, int n) {
  const auto last = static_cast<std::size_t>(std::max(n, 2));
  PointScale scale{.start = angles[1], .step = (angles[last] - angles[1]) / static_cast<float>(last - 1)};
  if (!PointsOnGrid(angles, n)) {
    scale.step = GridStepOfPoints(angles, n);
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
  if (scale.on_steps && (i < 1 || i > scale.count)) {
    // Before the first point and past the last, the points stand on the grid.
    const int g = i < 1 ? i : GridPointOf(scale, scale.count) + (i - scale.count);
    return static_cast<float>(g - 1) * scale.step + (scale.start - shift);
  }
  if (i < 1) return OwnAngle(scale, 1) - static_cast<float>(1 - i) * StepOfPoint(scale, 1) - shift;
  if (i <= scale.count) return OwnAngle(scale, i) - shift;
  return OwnAngle(scale, scale.count) + static_cast<float>(i - scale.count) * LastStep(scale) - shift;
}

float StepOfPoint(const PointScale& scale, int i) {
  if (scale.angles == nullptr || (scale.on_steps && (i < 1 || i > scale.count))) return scale.step;
  if (i <= 1) return FirstStep(scale);
  if (i <= scale.count) return OwnAngle(scale, i) - OwnAngle(scale, i - 1);
  return LastStep(scale);
}

bool InGapOfPoints(const PointScale& scale, float angle) {
  if (scale.angles == nullptr || scale.count < 3) return false;
  const int i = OwnPointAtOrBelow(scale, angle);
  float beside = 0.0f;
  if (i < 1 || i >= scale.count || !GapAfter(scale, i, beside)) return false;
  return LastPointTo(scale, angle) < FirstPointFrom(scale, angle);
}

int PointsWithGaps(const PointScale& scale, int n) {
  if (scale.angles == nullptr) return n;
  double added = 0.0;
  const int last = std::min(n, scale.count);
  for (int i = 1; i < last; ++i) {
    float beside = 0.0f;
    if (!GapAfter(scale, i, beside)) continue;
    const double steps = std::round(static_cast<double>((OwnAngle(scale, i + 1) - OwnAngle(scale, i)) / beside));
    added += std::min(std::max(steps - 1.0, 0.0), 1.0e7);
  }
  return static_cast<int>(std::min(static_cast<double>(n) + added, 1.0e8));
}

float AngleAfterEnd(const PointScale& scale, float end) {
  return scale.angles == nullptr ? end + scale.step : AngleOfPoint(scale, scale.count + 1);
}

float EndBefore(const PointScale& scale, float after) {
  return scale.angles == nullptr ? after - scale.step : OwnAngle(scale, scale.count);
}

}  // namespace torval
