// How many operators of a space group map a site onto itself: the order of the site's
// symmetry, which is the general multiplicity divided by the site's multiplicity. The
// special-position search counts it for the site integers, the phase editor for its atoms; the
// structure importers turn a share of the general position into the fraction of the site with
// it, the structure CIF counts the site's multiplicity with it, and the distances tell the
// directions an atom may move in from it. All of them count alike, through MapsSiteOntoItself
// with its one tolerance.
#pragma once

#include <array>

#include "spacegroup/library_state.h"

namespace torval {

// Squared-distance tolerance, Å², within which an image counts as the site itself: an image
// less than 0.02 Å from the site (an atom less than 0.01 Å off a mirror or an axis) lies on it.
// Every count of site symmetry goes by it (MapsSiteOntoItself).
constexpr float kSpecialPositionTolerance = 0.0004f;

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

// A coordinate this many cells from the origin or more is weighed against no point: single
// precision, in which an atom's coordinates are held, keeps no fraction of a cell there worth the
// tolerance. MapsOnto and the imports' index of places refuse such a point alike.
constexpr double kFarthestCoordinate = 1024.0;

// True when p[1..3] are numbers within kFarthestCoordinate of the origin.
bool WithinFarthestCoordinate(const std::array<float, 4>& p);

// The image of `p` (p[1..3]) under `op` (the library's 12 numbers, [1..12]), in double precision:
// the one routine that applies an operator to a point wherever places are weighed.
std::array<double, 3> ApplyOperator(const std::array<float, kOperatorNumbers + 1>& op, const std::array<float, 4>& p);

// The squared distance, Å², in double precision, from `image` to the nearest copy of `to`
// (to[1..3]) a whole number of cells away.
double NearestCopyDistanceSquared(const std::array<double, 3>& image, const std::array<double, 3>& to,
                                  const CellMetric& metric);

// Whether `op` (the library's 12 numbers, [1..12]) maps the point `from` (from[1..3]) onto the
// point `to`: the image lies within kSpecialPositionTolerance (squared distance, Å², strict) of
// `to` or of a copy of it a whole number of cells away, in double precision
// (NearestCopyDistanceSquared of ApplyOperator). False when either point is beyond
// kFarthestCoordinate or no number.
bool MapsOnto(const std::array<float, kOperatorNumbers + 1>& op, const std::array<float, 4>& from,
              const std::array<float, 4>& to, const CellMetric& metric);

// Whether `op` (the library's 12 numbers, [1..12]) maps `site` (site[1..3]) onto itself: its
// image lies within kSpecialPositionTolerance (squared distance, Å², strict) of the site or of
// a copy of it a whole number of cells away, so that an image across a cell face (the image of
// 0.0002 at -0.0002, one cell from 0.9998) counts like any other.
bool MapsSiteOntoItself(const std::array<float, kOperatorNumbers + 1>& op, const std::array<float, 4>& site,
                        const CellMetric& metric);

// Number of operators 1..count that map `site` (site[1..3]) onto itself (MapsSiteOntoItself):
// the size of the site's stabiliser, lattice translations included.
int CountSiteInvariantOperators(const std::array<float, 4>& site, const OperatorTable& operators, int count,
                                const CellMetric& metric);

// The site-symmetry count of an atom at x, y, z (any cell, reduced here), as the
// special-position search takes it: CountSiteInvariantOperators. 1 when a coordinate is not
// finite, 0 when `count` is 0.
int SiteSymmetryCount(float x, float y, float z, const OperatorTable& operators, int count, const CellMetric& metric);

}  // namespace torval
