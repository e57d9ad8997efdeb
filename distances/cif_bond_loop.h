// The _geom_bond loop of the structure CIF: every distance of the phase, nearest first per
// central atom, with its e.s.d. in value(e.s.d.) notation and the site symmetry of the
// second atom.
#pragma once

#include <string>

namespace torval {

// The CIF site symmetry of a symmetry code: "." for 1555, otherwise the operator number,
// "_" and the three translation digits (2656 gives "2_656").
std::string CifSiteSymmetry(int code);

// Writes the loop from the rewound scratch file (KaldenControl.scratch) by the counts of
// KaldenControl.neighbour_counts to KaldenControl.output; leaves the scratch file rewound.
void WriteCifBondLoop();

}  // namespace torval
