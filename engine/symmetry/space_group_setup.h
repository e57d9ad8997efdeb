// The space-group symbol of the phase being set up, interpreted into its Laue code, unique axis
// and generator codes (CurrentPhaseSymmetry), with the engine's listing and console lines.
#pragma once

#include "records/fixed_text.h"

namespace torval {

// `symbol` is the caller's copy of the 20-character SPGR text; it is normalised in place.
// A rejected symbol leaves unique_axis = 4 (the cell constraints then stop the phase).
void InterpretSpaceGroupSymbol(SymbolText& symbol);

}  // namespace torval
