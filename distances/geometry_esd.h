// E.s.d.s of distances and angles by first-order error propagation: derivatives of a
// distance with respect to the cell parameters and the fractional coordinates, each times
// the e.s.d. of its parameter (a "term"), merged where the crystal system or a special
// position ties parameters, squared and summed with a correlation between the coordinate
// terms of one atom. Terms are in ångström for distances and radians for angles.
#pragma once

#include <array>

#include "distances/geometry_state.h"

namespace torval {

// The pair the e.s.d. routines work on: the difference vector (u, v, w) in fractions of the
// cell edges, its edge products (u·a, v·b, w·c) and the distance.
struct EsdWorkingPair {
  std::array<float, 3> delta{};
  std::array<float, 3> edge_products{};
  float distance = 1.0f;
};
extern EsdWorkingPair g_esd_working_pair;

// Sets the working pair from a difference vector and its distance.
void SetEsdWorkingPair(float u, float v, float w, float distance);

// The six cell terms (a, b, c, alpha, beta, gamma) of the working pair, merged by the
// crystal system of GeometryOperators.
void ComputeCellEsdTerms(std::array<float, 6>& terms);

// Rate of change of the working pair's distance when its second position moves along the
// fractional direction (r1, r2, r3).
float ComputeDistanceDerivative(float r1, float r2, float r3);

// The coordinate terms of a pair: `first` for atom 1 moved by operator 1, `second` for
// atom 2 moved by operator 2 (phase atom numbers and operator numbers); the positions serve
// the special-position tests of the higher crystal systems.
void ComputeDistanceEsdTerms(int operator1, int operator2, int atom1, int atom2, const std::array<float, 3>& position1,
                             const std::array<float, 3>& position2, std::array<float, 3>& first,
                             std::array<float, 3>& second);

// When q is tied to p (q = p, q = 2p or p = 2q, modulo a cell), lets term p carry the q
// dependence and sets term q to 0.
void FoldSpecialPositionEsd(float p, float q, float& term_p, float& term_q, float scale,
                            const std::array<float, 3>& direction);

// Derivatives of cos(theta) with respect to dA, dB and dAB, and of theta with respect to
// cos(theta) (0 for a straight or zero angle).
struct AngleDerivatives {
  float da = 0.0f, db = 0.0f, dab = 0.0f, dtheta = 0.0f;
};
AngleDerivatives ComputeAngleDerivatives(float da, float db, float dab, float cos_theta, float sin_theta);

// (p·x + q·y + r·z)·s.
float ComputeScaledDot(float p, float q, float r, float s, float x, float y, float z);

// The correlation form of one atom's coordinate terms with the reciprocal-cell angles.
float CorrelatedSquare(const std::array<float, 3>& t);

// e.s.d. of a distance (Å) from its cell terms and the coordinate terms of its two atoms.
float DistanceEsdFromTerms(const std::array<float, 6>& cell_terms, const std::array<float, 3>& first,
                           const std::array<float, 3>& second);

// e.s.d. (degrees) of the angle at the central atom between the bonds to A and to B (their
// scratch records); the working pair must hold the third side A -> B. cos and sin of the
// angle as the search computed them.
float ComputeAngleEsd(const DistanceScratchRecord& bond_a, const DistanceScratchRecord& bond_b, float cos_theta,
                      float sin_theta);

}  // namespace torval
