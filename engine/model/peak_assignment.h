// Assignment of the merged reflection list to the pattern points.
#pragma once

#include <array>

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
// when it ends above the scale's start, from the first point a stretch from its start holds to
// the last a stretch to its end holds (FirstPointFrom, LastPointTo), clipped to 1 … n; none
// (first > last) when it ends at or below the start, begins past point n, begins above its end
// or lies in a gap between two points.
ExcludedPointSpan ExcludedRegionPoints(int region, const PointScale& scale, int n);

// The points that the first `regions` excluded regions cover, as the assignment takes them: in
// their order, each region that holds a point (ExcludedRegionPoints), until one reaches point n.
// A region that holds no point counts for nothing. Fills `spans` in that order and returns how
// many.
int FindExcludedPoints(int regions, const PointScale& scale, int n, ExcludedPointSpans& spans);

// Fixes the point count from the 2θ range (the points on PatternPointScale), merges the phases' reflection lists into one list in
// ascending 2θ and packs, for every point, the first and last reflection whose window reaches it
// (PackReflectionRange; 0 none; kExcludedRange excluded) into PatternArrays.reflection_range.
// status 1 (with its console and listing lines) on excessive overlap, when no reflection reaches
// a usable point, or when a refined asymmetry parameter has no reflection below its limit.
void AssignPeaksToPoints(int& status);

}  // namespace torval
