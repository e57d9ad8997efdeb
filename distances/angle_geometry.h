// The bond angle at a central atom computed from the two bond vectors (well conditioned also
// near 0° and 180°, where the cosine rule in single precision is not), and the test whether
// the space group fixes an angle: an angle that keeps its value whatever the atoms' free
// coordinates and the cell's free parameters do (180° through a centre of symmetry, 90°
// between a mirror plane and its normal) has no e.s.d.
#pragma once

#include "distances/geometry_state.h"

namespace torval {

struct BondAngle {
  double theta = 0.0;  // degrees
  double cos_theta = 1.0;
  double sin_theta = 0.0;
};

// The angle at the central atom between the bonds to A and to B (their scratch records, of
// one central atom), from the current phase's cell.
BondAngle ComputeBondAngle(const DistanceScratchRecord& bond_a, const DistanceScratchRecord& bond_b);

// True when the space group fixes the angle between the bonds to A and to B: moving any of
// the three atoms within its site symmetry, or the cell within its crystal system, leaves
// the angle unchanged. Reads the current phase's operators, positions and cell.
bool IsAngleFixedBySymmetry(const DistanceScratchRecord& bond_a, const DistanceScratchRecord& bond_b);

}  // namespace torval
