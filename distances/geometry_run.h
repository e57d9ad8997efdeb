// The two geometry runs: the KALDEN listing of distances and angles of one project or of
// every project of a project list, and the _geom_angle and _geom_bond loops of the structure
// CIF.
#pragma once

#include <iosfwd>

#include "records/fixed_text.h"

namespace torval {

// Writes the KALDEN listing `listing` (created or replaced) from the working copy `input`,
// or from every project named in `input` when its extension is "MLT" or "mlt". Mode 1 lists
// distances only, 2 distances and angles, 3 the full output. Returns 0, or 1 after a console
// line when the listing or a project cannot be opened or a phase has no usable cell or
// symmetry (the listing then keeps what was written).
int RunKalden(const PathText& input, const PathText& listing, int mode);

// Writes the angle and bond loops of every phase of the working copy into the open structure
// CIF `cif`, which stays open. Loads the working copy into the record table. A failure is
// reported on the console and ends the writing.
void WriteCifGeometry(const PathText& working_copy, std::ostream& cif);

}  // namespace torval
