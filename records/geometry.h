// Cell geometry (volume, reciprocal cell) and interpolating cubic splines, all in single
// precision.
#pragma once

#include <span>

namespace torval {

// Degrees per radian as the geometry uses it (a 4-byte constant, not the exact 180/pi).
constexpr float kGeometryDegreesPerRadian = 57.29578f;

// A cell is a, b, c (Å), alpha, beta, gamma (degrees); a reciprocal cell is a*, b*, c*
// (1/Å), alpha*, beta*, gamma* (degrees).

// The cell volume a·b·c·sqrt(1 - cos²α - cos²β - cos²γ + 2·cosα·cosβ·cosγ) in Å³.
// A cell whose volume is not positive and finite gives 0 and *status 1 (when given);
// otherwise *status is 0.
float ComputeCellVolume(std::span<const float, 6> cell, int* status = nullptr);

// Fills the reciprocal cell and returns 1/V. A cell whose volume is not positive and finite
// gives 0, a reciprocal cell of zeros and *status 1 (when given); otherwise *status is 0.
float ComputeReciprocalCell(std::span<const float, 6> cell, std::span<float, 6> reciprocal, int* status = nullptr);

// sqrt(h²g1 + k²g2 + l²g3 + hk·g4 + hl·g5 + kl·g6) when the sum is positive, else 0
// (1/d for a reciprocal metric held as g11 g22 g33 g12 g13 g23 with the cross terms doubled).
float DSpacingFromMetric(std::span<const float, 6> g, int h, int k, int l);

// An end slope above this value means that no slope is given: that end is natural (zero
// second derivative). Callers pass kNaturalSplineEnd.
constexpr float kSplineSlopeLimit = 0.99e30f;
constexpr float kNaturalSplineEnd = 1.0e30f;
// Points of a spline table at most.
constexpr int kMaxSplinePoints = 20001;

// Second derivatives y2 of the interpolating cubic spline through (x, y): n = x.size()
// points, 2 to kMaxSplinePoints, x strictly increasing; y and y2 have n values. Each end is
// natural or clamped to the given slope. Returns 0; 1 (y2 unchanged) for a table that breaks
// these rules.
int ComputeSplineCoefficients(std::span<const float> x, std::span<const float> y, float start_slope, float end_slope,
                              std::span<float> y2);

// Values s(j) of the spline (x, y, y2) at the abscissae t(j), taken in order. The interval
// search starts at the first interval and only moves right, so abscissae should ascend; one
// below x(1) or above x(n) is extrapolated with the cubic of the interval reached.
// Returns 0; 1 (s unchanged) for a table that breaks the rules above or sizes that differ.
int EvaluateSpline(std::span<const float> x, std::span<const float> y, std::span<const float> y2,
                   std::span<const float> t, std::span<float> s);

}  // namespace torval
