// The distance and angle search of the current phase: every symmetry-generated and
// cell-translated neighbour position of every atom within the distance limits, with its
// e.s.d. and symmetry code, written to the scratch file; then the bond angles between pairs
// of those bonds within the angle limits; then the phase's distance list.
#pragma once

#include "distances/geometry_state.h"

namespace torval {

// Symmetry code of a neighbour position: operator * 1000 + the three translation digits
// (5 + translation, relative to the central atom at its own input coordinates).
int GeometrySymmetryCode(int op, int digit_a, int digit_b, int digit_c);

// Runs the search over KaldenControl.scratch (open and empty) and writes, in the listing
// form, the full distance lines (full listing), the angle block (angles wanted) and the
// short distance list; in the CIF form the _geom_angle loop and the _geom_bond loop.
void SearchDistancesAngles(GeometryForm form);

}  // namespace torval
