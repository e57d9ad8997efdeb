// Site integers of an atom (AtomList.site): the site-symmetry count and the special-position
// flags of x, y and z, from the space group and cell of the current phase.
#pragma once

#include "project/project.h"
#include "spacegroup/site_search.h"

namespace torval {

// The special-position flags of x, y, z (result[1..3]) and the site-symmetry count (result[4])
// of `site` in the current phase (EditorRequests.current_phase: its space group and cell), from
// the site's stabiliser (FindSiteSymmetry). `site` comes back reduced into [0, 1); a coordinate
// that is no number gives a general position. In debug mode the trace lines go to the status
// log.
void FindSpecialPositionCodewords(Reals1<3>& site, Ints1<4>& result);

// Site integers of AtomList entry `atom` from its stored x, y, z in the current phase.
void StoreSiteIntegers(int atom);

}  // namespace torval
