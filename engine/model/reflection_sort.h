// Ordering of a phase's block of the reflection list by 2θ.
#pragma once

namespace torval {

// Sorts the rows of `phase` (its block of ReflectionList) into ascending 2θ, stably, moving the
// code, the seven profile columns and the multiplicity with each row (F² is not moved).
void SortReflections(int phase);

}  // namespace torval
