// Site symmetry of an atom: how many operators of the phase's space group map its site onto
// itself, and which of its coordinates symmetry fixes or ties together.
#pragma once

#include "spacegroup/library_state.h"
#include "spacegroup/site_count.h"
#include "project/project.h"

namespace torval {

// Squared-distance tolerance, Å², of the special-position detection (the site-symmetry count's
// is kSiteSymmetryTolerance).
constexpr float kSpecialPositionTolerance = 0.0004f;

// Special-position flags of a coordinate.
constexpr int kCoordinateFree = 0;
constexpr int kCoordinateFixed = 1;
constexpr int kCoordinateTiedPlusOne = 2;
constexpr int kCoordinateTiedPlusTwo = 3;
constexpr int kCoordinateTiedMinusOne = 4;
constexpr int kCoordinateTiedMinusTwo = 5;

// The special-position flags of x, y, z (result[1..3]) and the site-symmetry count (result[4])
// of `site` in the current phase (EditorRequests.current_phase: its space group and cell).
// `site` is worked on in place and comes back reduced into [0, 1). In debug mode the trace
// lines go to the status log.
void FindSpecialPositionCodewords(Reals1<3>& site, Ints1<4>& result);

// The site-symmetry count (AtomList.site first integer) of every atom of the current phase,
// from its stored coordinates; nothing else changes.
void CountSiteSymmetry();

}  // namespace torval
