// Special-position search: which operators of a space group map a site onto itself, and which
// of its coordinates that symmetry leaves free, fixes, or ties to another. The phase editor's
// atom dialogs, the imports and the Fourier tools' Add Atoms give an atom its site integers
// from it.
#pragma once

#include <array>

#include "spacegroup/library_state.h"
#include "spacegroup/site_count.h"

namespace torval {

// Special-position flags of a coordinate.
constexpr int kCoordinateFree = 0;
constexpr int kCoordinateFixed = 1;
constexpr int kCoordinateTiedPlusOne = 2;
constexpr int kCoordinateTiedPlusTwo = 3;
constexpr int kCoordinateTiedMinusOne = 4;
constexpr int kCoordinateTiedMinusTwo = 5;

struct SiteSymmetry {
  // The size of the site's stabiliser: the operators, each with the lattice translation that
  // suits it, that map the site onto itself (MapsSiteOntoItself, CountSiteInvariantOperators).
  // It is the site-symmetry count.
  int count = 1;
  // [1..3]: the flags of x, y, z (kCoordinateFree .. kCoordinateTiedMinusTwo).
  std::array<int, 4> flags{};
  // [1..3]: the same before the ties are coded: 0 free, 1 fixed, 11 times the factor of a tied
  // coordinate (11, 22, -11, -22).
  std::array<int, 4> factors{};
};

// The site symmetry of `site` (site[1..3], reduced into [0, 1)) among operators 1..count in the
// cell of `metric`. The flags come from the directions that every operator of the stabiliser
// leaves unchanged (the common fixed space of their rotations): a coordinate that no such
// direction moves is fixed, one that moves alone is free, and coordinates that move only
// together are tied with the factors of that direction (1, 2, -1, -2 relative to each other, as
// x, x, x or x, 2x, z or x, -x, z; the first tied coordinate's factor need not be 1, as in
// -x, x, x or 2x, x, z). A site whose stabiliser is the identity alone is a general position,
// with every flag 0, and so is a site in a cell without volume (every image then lies on the
// site). Coordinates tied in a way that no factors of 1 and 2 describe are held as fixed.
SiteSymmetry FindSiteSymmetry(const std::array<float, 4>& site, const OperatorTable& operators, int count,
                              const CellMetric& metric);

}  // namespace torval
