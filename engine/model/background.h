// The basis functions of the coefficient background: the background of a point is
// Σ basis(m) × RefinableParameters.global_value(m + 2) over m = 1 … 25, and basis(m) is its
// derivative by that coefficient.
#pragma once

#include <array>

#include "engine/capacities.h"

namespace torval {

using BackgroundBasis = std::array<float, kBackgroundTerms + 1>;  // element 0 unused

// Fills values(1 … 25) at the measured angle two_theta (degrees) for
// PatternSetup.background_type:
// - below 0, Chebyshev polynomials T0 … T24 of x, the angle mapped linearly from the range
//   EngineControls.background_range (lo → −1, hi → +1); angles outside extrapolate;
// - 0 or above, the powers 1/2θ, 1, 2θ, …, 2θ⁷ and zeros for 10 … 25.
// An empty range gives x = 0, and 1/2θ at 2θ = 0 is taken as 0, so every value stays finite.
void ComputeBackgroundBasis(BackgroundBasis& values, float two_theta);

// The basis at pattern point `point` (1 to 20000) of angle two_theta, computed once and kept
// while the point's angle, the background type and its range stay as they are (the points of
// a run never change, so once per run). A point outside 1 to 20000 is computed every time.
const BackgroundBasis& PointBackgroundBasis(int point, float two_theta);

}  // namespace torval
