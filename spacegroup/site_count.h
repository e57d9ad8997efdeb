// How many operators of a space group map a site onto itself: the order of the site's
// symmetry, which is the general multiplicity divided by the site's multiplicity. The phase
// editor counts it for its atoms; the structure importers turn a share of the general position
// into the fraction of the site with it.
#pragma once

#include <array>

#include "spacegroup/library_state.h"

namespace torval {

// Squared-distance tolerance, Å², of the site-symmetry count: an atom up to 0.1 Å off a special
// position counts as on it.
constexpr float kSiteSymmetryTolerance = 0.01f;

// a, b, c in Å and the cosines of alpha, beta, gamma.
struct CellMetric {
  float a = 0.0f, b = 0.0f, c = 0.0f;
  float cos_alpha = 0.0f, cos_beta = 0.0f, cos_gamma = 0.0f;
};

// The metric of a cell a, b, c, alpha, beta, gamma (degrees; cell[1..6]).
CellMetric MakeCellMetric(const std::array<float, 7>& cell);

// Brings each value into [0, 1) as v - floor(v) in single precision; a value just below 0
// (which gives 1) becomes 0. A value that is not finite becomes 0 and the result is false.
bool ReduceToUnitCell(float& x, float& y, float& z);

// Number of operators 1..count whose image of `site` (site[1..3], in [0, 1)), reduced into
// [0, 1) without a lattice translation, lies within `tolerance` (squared distance, Å², strict)
// of the site. This is the special-position detection's count: an image that reduction takes
// across a cell edge from the site is not counted.
int CountSiteInvariantOperators(const std::array<float, 4>& site, const OperatorTable& operators, int count,
                                const CellMetric& metric, float tolerance);

// The site-symmetry count of an atom at x, y, z (any cell, reduced here) with the wider
// tolerance, an image counting when it lies that near the site or a copy of it a whole number
// of cells away (so a site just off a cell edge counts as on it): 1 when a coordinate is not
// finite, 0 when `count` is 0.
int SiteSymmetryCount(float x, float y, float z, const OperatorTable& operators, int count, const CellMetric& metric);

}  // namespace torval
