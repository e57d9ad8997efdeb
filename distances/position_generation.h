// Symmetry-generated positions of the current phase's atoms: every operator applied to every
// atom, brought into the unit cell with the whole-cell shift recorded, repeats of an earlier
// position of the same atom marked.
#pragma once

#include <array>

#include "distances/geometry_state.h"

namespace torval {

// Fills GeometryPositions and the current-phase fields of GeometryAtoms for phase `phase`
// and sets KaldenControl.atom_count. The position of phase atom i under operator j is entry
// (i - 1) * operator_count + j. Positions beyond the 5000 entries are not generated
// ("Too many positions generated" on the console); GeometryPositions.generated tells how many
// entries exist. The listing form writes the list of atomic input positions and, in the
// full listing, the banner of the distance section.
void GenerateAtomPositions(GeometryForm form, int phase);

// The position of phase atom `atom` under operator 1 (entry (atom - 1) * operator_count + 1),
// its own coordinates in the cell; 0, 0, 0 when that entry was not generated.
std::array<float, 3> OwnPosition(int atom);

}  // namespace torval
