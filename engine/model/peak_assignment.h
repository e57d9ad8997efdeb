// Assignment of the merged reflection list to the pattern points.
#pragma once

#include <array>
#include <vector>

#include "engine/model/point_scale.h"
#include "engine/state.h"

namespace torval {

// The points that excluded region `region` covers, `first` to `last` (none when first > last).
struct ExcludedPointSpan {
  int region = 0;
  int first = 0;
  int last = 0;
};
using ExcludedPointSpans = std::array<ExcludedPointSpan, kMaxExcludedRegions + 1>;

// The points of the first `n` on `scale` that excluded region `region` (PatternSetup) holds:
// each point it reaches within half a step of, one exactly half a step beyond either end too
// (FirstPointReached, LastPointReached), clipped to 1 … n, by the same rule at the first point
// as at the last; none (first > last) when it ends before the first point's half step, begins
// past point n's, begins above its end or lies in a gap between two points.
ExcludedPointSpan ExcludedRegionPoints(int region, const PointScale& scale, int n);
// The same rule for a region from `from` to `to` given by its limits (an editor's region before
// it is written), named `region` in the span.
ExcludedPointSpan RegionPoints(int region, float from, float to, const PointScale& scale, int n);

// The points that the first `regions` excluded regions cover, each region taken whatever the
// order the regions are listed in (ExcludedRegionPoints). A region that holds no point counts for
// nothing. Fills `spans` in the regions' order and returns how many.
int FindExcludedPoints(int regions, const PointScale& scale, int n, ExcludedPointSpans& spans);

// The one list of excluded points that the fit, the count check and the messages read:
// `excluded`[i] is 1 for each point 1..n that one of the first `regions` regions holds
// (FindExcludedPoints), else 0.
void MarkExcludedPoints(int regions, const PointScale& scale, int n, std::vector<char>& excluded);

// Why no reflection reaches a point: the range holds no point, the list holds no reflection, or
// no listed reflection reaches a point that is not excluded; kNone when one does.
enum class NoReflection { kNone, kNoPoint, kNoneListed, kNoneReached };

// Fixes the point count from the 2θ range (the points on PatternPointScale), merges the phases' reflection lists into one list in
// ascending 2θ and packs, for every point, the first and last reflection whose window reaches it
// (PackReflectionRange; 0 none; kExcludedRange excluded) into PatternArrays.reflection_range.
// status 1 (with its console and listing lines) on excessive overlap, when no reflection reaches
// a usable point, or when a refined asymmetry parameter has no reflection below its limit.
// `why`, when given, says which of the first (kNone after any other stop). With several phases,
// a phase of which no reflection reaches a usable point stops it too ("NO REFLECTIONS FOUND FOR
// PHASE", with the phase's CELL record); `phase_without`, when given, is that phase, else 0.
// `asymmetry_unused`, when given, tells whether the stop was the asymmetry's (ASYMMETRY PARAMETER
// USAGE INVALID, with the RLIM record).
void AssignPeaksToPoints(int& status, NoReflection* why = nullptr, int* phase_without = nullptr,
                         bool* asymmetry_unused = nullptr);

// The length of the merged reflection list: the rows of every phase of the run, up to what the
// packing of PatternArrays.reflection_range holds.
int MergedReflectionCount();

// What renewing the peak windows and intensity factors from the refined values finds: nothing
// changes; some point is given other reflections, or some factor moves (kRenewed); a point would
// be reached by more reflections than it takes (said as at the run's start, the RLIM record
// named); no point that is not excluded would be reached; a value gives no number.
enum class Renewal { kUnchanged, kRenewed, kCrowded, kNoneReached, kNoNumbers };

// Whether the peak windows of the widths and positions that the last cycle computed
// (ReflectionList.reflection_profile columns 1 and 2) give some point other reflections than
// PatternArrays.reflection_range holds, by the rule of AssignPeaksToPoints (kRenewed, never
// kNoNumbers); with `adopt`, the points then take them. The points keep theirs on every other
// outcome.
Renewal RenewPeakWindows(bool adopt);

}  // namespace torval
