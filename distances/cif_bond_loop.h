// The _geom_bond loop of the structure CIF: every distance of the phase, nearest first per
// central atom, with its e.s.d. in value(e.s.d.) notation and the site symmetry of the
// second atom.
#pragma once

#include <string>

#include "records/fixed_text.h"

namespace torval {

// The CIF site symmetry of a symmetry code: "." for 1555, otherwise the operator number,
// "_" and the three translation digits (2656 gives "2_656").
std::string CifSiteSymmetry(int code);

// The label of an atom in a CIF loop row: the four characters with their inner blanks closed
// up (O, two blanks, 1 gives O1; Si, a blank, 1 gives Si1; O, a blank, 12 gives O12).
LabelText CloseUpAtomLabel(const LabelText& label);

// Writes the loop (nothing when the phase has no distance) from the rewound scratch file (KaldenControl.scratch) by the counts of
// KaldenControl.neighbour_counts to KaldenControl.output; leaves the scratch file rewound.
void WriteCifBondLoop();

}  // namespace torval
