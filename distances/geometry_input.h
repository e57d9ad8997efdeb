// Readers of the geometry input: limits, phases and mode flags; the atoms with their B and
// coordinate e.s.d.s; and, once per phase, the cell with its e.s.d.s and derived metric.
// They consume records of the loaded record file in file order (FindRecord). The listing
// forms write the listing header and the cell block to KaldenControl.output; the CIF forms
// write nothing.
#pragma once

#include "distances/geometry_state.h"

namespace torval {

// Title, phase count (JOBT, clamped to 1..10), phase titles and atom counts (PHTI, PHNA),
// the DIST limits and the flags of `mode` (1 distances only, 2 with angles, 3 full listing;
// the CIF form takes the flags of mode 2). `error` is always 0.
void ReadGeometryLimits(GeometryForm form, int& phase_count, int mode, int& error);

// The atoms of the XYZ records (at most 500), B from the BISO records and coordinate e.s.d.s
// from the SDXY records. The listing form moves atoms beyond the phases' counts into phase 1.
// Phase counts that reach beyond the atoms read are cut back to the atoms that remain.
// `error` is always 0.
void ReadGeometryAtoms(GeometryForm form, int phase_count, int& error);

// The next CELL record and SDCE record, with everything derived from the cell. `error` is 1
// (with a console line) when there is no CELL record left or the cell has no positive volume.
void ReadGeometryCell(GeometryForm form, int& error);

}  // namespace torval
