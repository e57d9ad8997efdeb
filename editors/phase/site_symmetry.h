// Site-symmetry counts of the phase being edited: how many operators of its space group map
// each atom's site onto itself. The special-position flags come from StoreSiteIntegers
// (project/site_integers.h).
#pragma once

#include "project/project.h"

namespace torval {

// The site-symmetry count (AtomList.site first integer) of every atom of the current phase,
// from its stored coordinates; nothing else changes.
void CountSiteSymmetry();

}  // namespace torval
