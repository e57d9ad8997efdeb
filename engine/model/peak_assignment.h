// Assignment of the merged reflection list to the pattern points.
#pragma once

namespace torval {

// Fixes the point count from the 2θ range, merges the phases' reflection lists into one list in
// ascending 2θ and packs, for every point, the first and last reflection whose window reaches it
// (PackReflectionRange; 0 none; kExcludedRange excluded) into PatternArrays.reflection_range.
// status 1 (with its console and listing lines) on excessive overlap, when no reflection reaches
// a usable point, or when a refined asymmetry parameter has no reflection below its limit.
void AssignPeaksToPoints(int& status);

}  // namespace torval
