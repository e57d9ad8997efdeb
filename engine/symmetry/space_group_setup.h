// The space-group symbol of the phase being set up, interpreted into its Laue code, unique axis
// and generator codes (CurrentPhaseSymmetry), with the engine's listing and console lines.
#pragma once

#include <string>

#include "records/fixed_text.h"

namespace torval {

// The characters of a symbol that its interpretation passed over, and the symbol it read.
struct PassedOverCharacters {
  std::string characters;  // each one passed over, in order ("99Z"); empty when none was
  SymbolText read_as;      // the normalised symbol without them ("P 1")
};

// `symbol` is the caller's copy of the 20-character SPGR text; it is normalised in place.
// A rejected symbol leaves unique_axis = 4 (the cell constraints then stop the phase). Returns
// the characters outside the symbols' alphabet, each of which drew a console warning and was
// passed over.
PassedOverCharacters InterpretSpaceGroupSymbol(SymbolText& symbol);

}  // namespace torval
