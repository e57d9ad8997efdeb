// Where the points of the pattern stand: the one rule by which the peak windows, the excluded
// regions, the range's end, the huge-count check, the summary file and every message that names
// a point's angle place an angle among the points.
#pragma once

#include <array>
#include <vector>

#include "engine/state.h"

namespace torval {

// The points of a pattern. Evenly spaced points stand on the grid start + (i − 1)·step. Points
// that are not (a gap, uneven steps, a spline calibration) stand at their own angles: points
// 1..count at angles[1..count], rising, and the points after them on at the pattern's step
// measured over the last few steps (a stray last line after a gap does not count its gap); a
// stray first line before a gap holds the step measured after it, as a stray last line the step
// before. Points on the grid's steps (on_steps) stand and step as the grid of the whole pattern.
struct PointScale {
  float start = 0.0f;
  float step = 0.0f;
  const std::array<float, kMaxPoints + 1>* angles = nullptr;  // null on the grid
  int count = 0;
  // The points at their own angles stand on the grid start + (m − 1)·step at whole m, with
  // stretches of it left out (a gap, every second line kept): each point holds what its grid
  // point holds, and an angle in a grid point left out falls to the rule of the nearer step.
  bool on_steps = false;
};

// The scale of points 1..n (n >= 2) at `angles`: the grid from the first angle by (last −
// first)/(n − 1) when every point stands on it within rounding (PointsOnGrid), else their own
// angles; `angles` must then outlive the scale. Points at their own angles take as their step the
// step they were measured on (MeasuredStepOfPoints).
PointScale ScaleOfPoints(const std::array<float, kMaxPoints + 1>& angles, int n);

// The step at which most of points 1..n (n >= 2) at `angles` were measured: the step of most
// points found as the median of the mean steps of windows of up to 16 steps in the stretches
// between gaps (GapBeforePoint), then measured as the mean of the steps near it (less than 0.42
// of it away), so that a line added or moved, an overlap of two scans, angles written rounded or
// wandering within a step, a gap or a sparser stretch leave it where the regular pattern has it,
// and a pattern thinned as a whole has its own. When every point then stands within rounding on
// one grid of that step from the first angle (a stretch cut out, every second line kept), it is
// taken as (last − first) over the number of its steps between them, to the bit what the whole
// pattern's ends give. Without a stretch between gaps, the mean step (last − first)/(n − 1). It is the step the counts of a point stand for,
// by which every output counts a reflection's intensity.
float MeasuredStepOfPoints(const std::array<float, kMaxPoints + 1>& angles, int n);

// The scale of the run's pattern: EngineControls' start and step, and the own angles of
// PatternArrays when it has them (own_angle_points).
PointScale PatternPointScale();

// Each point holds the angles from half its step below it to half its step above, its step
// being the nearer of its neighbours; on the grid that is the nearest point,
// INT((angle − start)/step + 1.5), and points on its steps (on_steps) hold by that same formula
// what their grid points hold, so that a pattern with a stretch cut out places every angle as
// the whole pattern does. An angle in a grid point a gap leaves out lies in no point. A stretch
// that starts at `angle` holds points from FirstPointFrom on, one that ends at `angle` up to
// LastPointTo; an angle below every point gives FirstPointFrom 1 or less and
// LastPointTo 0 or less.
int FirstPointFrom(const PointScale& scale, float angle);
int LastPointTo(const PointScale& scale, float angle);

// The point that holds the angle `angle` + `shift`, 0 for none; on the grid the nearest,
// rounded half away from the start.
int PointHolding(const PointScale& scale, float angle, float shift);

// The angle of point i less `shift`, and the step from the point before it to point i (point
// 1 takes the pattern's step after it, a point after a gap and the points past the last the
// pattern's step about them, never the width of the gap).
float AngleOfPoint(const PointScale& scale, int i, float shift = 0.0f);
float StepOfPoint(const PointScale& scale, int i);

// Whether the step from own point i − 1 to own point i is a gap: a stretch where points of the
// pattern's own step are missing, the step being more than one and a half times the pattern's
// step measured over the steps about it (not only the two beside it), so that angles written
// rounded or wandering within a step never make one. The one rule of a gap. Never on the grid.
bool GapBeforePoint(const PointScale& scale, int i);

// Whether `angle` lies in a gap among the missing points' own angles: above the first point the
// gap leaves out and below the last, as an excluded region from the first missing angle to the
// last leaves it out. A reflection there is no more observed than one under EXRG; a gap of one
// missing point holds no angle. Never on the grid.
bool InGapOfPoints(const PointScale& scale, float angle);

// Points 1..n (n <= the scale's own points, or past them) with the points that the gaps among
// them leave out counted in, as an excluded region counts the points it excludes: each gap counts
// the points of the pattern's step it leaves out.
int PointsWithGaps(const PointScale& scale, int n);

// The merged point, 1 on, that each of points 1..n goes into when `k` of them are merged into one
// (JOBT field 8), in group[1..n] (group[0] unused); returns the count of merged points. The
// points are merged in groups of k places of the whole pattern, the points a gap leaves out
// counted in their places: a merged point never takes points from both sides of a gap, the points
// after a gap merge as the whole pattern merges them, and the points of a group that a gap cuts
// go into none (0), as an excluded region over the gap holds the merged points it reaches into.
// A short last group, where the points end, is a merged point.
int MergeGroupsOfPoints(const PointScale& scale, int n, int k, std::vector<int>& group);
// The merged points that points 1..n make when `k` of them are merged into one (JOBT field 8;
// 0 and 1 merge none), as MergeGroupsOfPoints groups them: the points of a group that a gap cuts
// make none. A run refuses a step that leaves fewer than two.
int MergedPointCount(const PointScale& scale, int n, int k);
// The largest step, at most `most`, up to which every step leaves two merged points at least
// (MergedPointCount); 0 when points 1..n are fewer than two.
int LargestPointStepKeepingTwo(const PointScale& scale, int n, int most);

// The angle of the point after the last of the pattern that ends at `end`, and back.
float AngleAfterEnd(const PointScale& scale, float end);
float EndBefore(const PointScale& scale, float after);

}  // namespace torval
