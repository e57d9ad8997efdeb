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

// The step between the last two own angles, on which the points after them carry on.
float LastStep(const PointScale& s) { return OwnAngle(s, s.count) - OwnAngle(s, s.count - 1); }

// Half the step of own point i (1 <= i < count): half the nearer of its neighbours.
float HalfStep(const PointScale& s, int i) {
  const float after = OwnAngle(s, i + 1) - OwnAngle(s, i);
  const float before = i > 1 ? OwnAngle(s, i) - OwnAngle(s, i - 1) : after;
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

}  // namespace

PointScale ScaleOfPoints(const std::array<float, kMaxPoints + 1>& angles, int n) {
  const auto last = static_cast<std::size_t>(std::max(n, 2));
  PointScale scale{.start = angles[1], .step = (angles[last] - angles[1]) / static_cast<float>(last - 1)};
  if (!PointsOnGrid(angles, n)) {
    scale.angles = &angles;
    scale.count = n;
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
  }
  return scale;
}

int FirstPointFrom(const PointScale& scale, float angle) {
  if (scale.angles == nullptr) return PointOf(angle, scale.start, scale.step);
  if (FromLastPoint(scale, angle)) return PointFromLast(scale, angle);
  return EdgesAtOrBelow(scale, angle, true) + 1;
}

int LastPointTo(const PointScale& scale, float angle) {
  if (scale.angles == nullptr) return PointOf(angle, scale.start, scale.step);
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
  if (i < 1) return OwnAngle(scale, 1) - static_cast<float>(1 - i) * StepOfPoint(scale, 1) - shift;
  if (i <= scale.count) return OwnAngle(scale, i) - shift;
  return OwnAngle(scale, scale.count) + static_cast<float>(i - scale.count) * LastStep(scale) - shift;
}

float StepOfPoint(const PointScale& scale, int i) {
  if (scale.angles == nullptr) return scale.step;
  if (i <= 1) return OwnAngle(scale, 2) - OwnAngle(scale, 1);
  if (i <= scale.count) return OwnAngle(scale, i) - OwnAngle(scale, i - 1);
  return LastStep(scale);
}

float AngleAfterEnd(const PointScale& scale, float end) {
  return scale.angles == nullptr ? end + scale.step : AngleOfPoint(scale, scale.count + 1);
}

float EndBefore(const PointScale& scale, float after) {
  return scale.angles == nullptr ? after - scale.step : OwnAngle(scale, scale.count);
}

}  // namespace torval
