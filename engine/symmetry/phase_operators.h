// The full operator table of a phase, built from its generator codes by following a general
// test point through them and reading every image back as an operator.
#pragma once

namespace torval {

// Builds PhaseOperators for `phase` from CurrentPhaseSymmetry.generators and the rotation codes
// that PrepareReflectionSymmetry left in PositionGenerationWork. status 0, or 1 when the
// generators give a wrong operator or no group (listing and console lines); nothing is stored
// on failure.
void BuildPhaseOperators(int phase, int& status);

// Expands the test point held in position 1 of PositionGenerationWork (it may be moved and the
// expansion started again). status 0, or 1 when a wrong operator is found.
void GenerateEquivalentPositions(int& status);

}  // namespace torval
