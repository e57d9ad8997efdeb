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
// 1..count at angles[1..count], rising, `step` the pattern's step (MeasuredStepOfPoints), and the
// points after them on at the steps before the last (StepOfPoint); a stray first line before a
// gap holds the step after it, as a stray last line the step before. Points on the grid's steps
// (on_steps) stand and step as the grid of the whole pattern.
struct PointScale {
  float start = 0.0f;
  float step = 0.0f;
  const std::array<float, kMaxPoints + 1>* angles = nullptr;  // null on the grid
  int count = 0;
  // The own angles' written resolution (WrittenResolution), by which a step is a gap.
  float resolution = 0.0f;
  // The points at their own angles stand on the grid start + (m − 1)·step at whole m, with
  // stretches of it left out (a gap, every second line kept): each point holds what its grid
  // point holds, and an angle in a grid point left out falls to the rule of the nearer step.
  bool on_steps = false;
};

// The scale of points 1..n (n >= 2) at `angles`: the grid from the first angle by (last −
// first)/(n − 1) when every point stands on it within rounding (PointsOnGrid), else their own
// angles; `angles` must then outlive the scale. Points at their own angles take as their step
// `step` when it is above 0 (merged points: the step of the points merged times their count),
// else the step they were measured on (MeasuredStepOfPoints). The scale's resolution is
// `resolution`, the angles' written resolution where the file tells it (above 0), else
// WrittenResolution.
PointScale ScaleOfPoints(const std::array<float, kMaxPoints + 1>& angles, int n, float step = 0.0f,
                         float resolution = 0.0f);

// The last decimal the angles of points 1..n were written with, as far as their values tell it
// (0.01 for 15.02, 15.04, 15.05; a file that writes 15.020 tells 0.001 itself): the coarsest unit
// 1, 0.1 … 0.000001 on which each stands within single precision; 0 for angles that stand on
// none (computed, not written).
float WrittenResolution(const std::array<float, kMaxPoints + 1>& angles, int n);

// The step at which points 1..n (n >= 2) at `angles`, written with the resolution `resolution`
// (found from the angles when 0, WrittenResolution), were measured: the mean step over the
// stretches between gaps (GapBeforePoint), each stretch's last angle less its first over its
// steps, the stretches pooled, so that angles written rounded or wandering up to a quarter of a
// step either way cancel out. A point whose steps on either side add to less than one and a half
// steps (a line added between two, two scans laid over each other) is passed over, and a step
// further from the pattern's than half of it and the written resolution (a sparser stretch)
// counts for nothing; the steps are judged against the median of the mean steps of windows of up
// to 16 steps. A pattern thinned as a whole has its own. When every point then stands within
// rounding on one grid of that step from the first angle (a stretch cut out, every second line
// kept), it is taken as (last − first) over the number of its steps between them, to the bit what
// the whole pattern's ends give. Without such a step, the mean step (last − first)/(n − 1). It is
// the step the counts of a point stand for, by which every output counts a reflection's
// intensity. Time linear in n.
float MeasuredStepOfPoints(const std::array<float, kMaxPoints + 1>& angles, int n, float resolution = 0.0f);

// The scale of the run's pattern: EngineControls' start and step, and the own angles of
// PatternArrays when it has them (own_angle_points).
PointScale PatternPointScale();

// Each point holds the angles nearer to it than to its neighbours: two points whose step is no
// gap share the angle midway between them as their edge, the upper point holding it, so that
// every angle from half a step below the first point on lies in exactly one point or in a gap,
// and the point that holds an angle rises with it, however uneven the steps (rounded angles, finer
// last lines). Beside a gap a point holds half the nearer of the gap and its step on the other
// side; the first point holds from half the step before it (StepOfPoint of point 1), the last
// up to half the step after it, and the points past it each half their step about them. On the
// grid that is the nearest point, INT((angle − start)/step + 1.5), and points on its steps
// (on_steps) hold by that same formula what their grid points hold, so that a pattern with a
// stretch cut out places every angle as the whole pattern does. An angle in a grid point a gap
// leaves out lies in no point. A stretch that starts at `angle` holds points from FirstPointFrom
// on, one that ends at `angle` up to LastPointTo; an angle below every point gives FirstPointFrom
// 1 or less and LastPointTo 0 or less.
int FirstPointFrom(const PointScale& scale, float angle);
int LastPointTo(const PointScale& scale, float angle);

// The points an excluded region from `from` to `to` reaches within half a step of: from the
// first whose angles reach down to `from` (FirstPointFrom) to the last whose angles reach up to
// `to` (LastPointTo), a point exactly half a step beyond either end held too (50.01–50.05 on
// points 0.02 apart holds 50.00 and 50.06). That a point lies exactly half a step beyond an end
// is decided on the values as written: a difference within the noise of single precision at
// the angle is none, so that the rule is the same at every angle.
int FirstPointReached(const PointScale& scale, float from);
int LastPointReached(const PointScale& scale, float to);

// The point that holds the angle `angle` + `shift`, 0 for none; on the grid the nearest,
// rounded half away from the start.
int PointHolding(const PointScale& scale, float angle, float shift);

// The angle of point i less `shift`, and the step from the point before it to point i (point
// 1 and the points past the last take the mean of the last few steps towards that end, the
// pattern's step where that mean lies within the angles' rounding of it; a point after a gap the
// pattern's step, never the width of the gap).
float AngleOfPoint(const PointScale& scale, int i, float shift = 0.0f);
float StepOfPoint(const PointScale& scale, int i);

// Whether the step from own point i − 1 to own point i is a gap: a stretch where points of the
// pattern's own step are missing, the step being longer than one and a half of the pattern's step
// by more than the angles' written resolution, so that angles written rounded or wandering up to a
// quarter of a step either way never make one; three or more such steps alike in a row are no gap
// but a stretch where the points grow sparser. The one rule of a gap. Never on the grid.
bool GapBeforePoint(const PointScale& scale, int i);

// Whether `angle` lies in a gap among the missing points' own angles: above the first point the
// gap leaves out and below the last, as an excluded region from the first missing angle to the
// last leaves it out. A reflection there is no more observed than one under EXRG; a gap of one
// missing point holds no angle. Never on the grid.
bool InGapOfPoints(const PointScale& scale, float angle);

// Points 1..n (n <= the scale's own points, or past them) with the points that the gaps among
// them leave out counted in, as an excluded region counts the points it excludes: each gap counts
// the pattern's steps it spans less one.
int PointsWithGaps(const PointScale& scale, int n);

// Points 1..n merged `k` into one (JOBT field 8): group[i] is the merged point, 1 on, that point
// i goes into (group[0] unused), shift[g] (g = 1..count, shift[0] unused) how far merged point g
// stands from midway between the first and the last point it holds.
struct MergedPoints {
  std::vector<int> group;
  std::vector<float> shift;
  int count = 0;
};

// The points are merged in groups of k places of the whole pattern, the points a gap leaves out
// counted in their places, and the points after a gap merge as the whole pattern merges them.
// Every point goes into a merged point, and a merged point never takes points from both sides of
// a gap: a group that a gap cuts makes a merged point of the points on each side of it that it
// holds, which stands in the middle of its places (those of the group up to the gap, or from
// it), as the group does in the whole pattern when the gap is shorter; a short last group, where
// the points end, stands midway between its points. Time linear in n.
MergedPoints MergeGroupsOfPoints(const PointScale& scale, int n, int k);
// The merged points that points 1..n make when `k` of them are merged into one (JOBT field 8;
// 0 and 1 merge none). A run refuses a step that leaves fewer than two.
int MergedPointCount(const PointScale& scale, int n, int k);
// The largest step, at most `most` (1 at least), up to which every step leaves two merged points
// at least (MergedPointCount): n − 1 for points without a gap, `most` with one (a merged point on
// either side of it); 0 when points 1..n are fewer than two. Time linear in n.
int LargestPointStepKeepingTwo(const PointScale& scale, int n, int most);

// The angle of the point after the last of the pattern that ends at `end`, and back.
float AngleAfterEnd(const PointScale& scale, float end);
float EndBefore(const PointScale& scale, float after);

}  // namespace torval
