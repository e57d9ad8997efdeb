#include "spacegroup/library_state.h"

#include <string_view>

#include "records/text_utils.h"

namespace torval {

LibrarySymbolSymmetry g_library_symbol_symmetry;
LibraryOperators g_library_operators;
OrbitPoints g_library_orbit;

void ResetSpaceGroupLibrary() {
  g_library_symbol_symmetry = LibrarySymbolSymmetry{};
  g_library_operators = LibraryOperators{};
  g_library_orbit = OrbitPoints{};
}

void NormalizeSpaceGroupSymbol(SymbolText& symbol) {
  for (int i = 0; i < kSymbolWidth; ++i) UpperCaseChar(symbol[i]);
  const std::string_view part = symbol.View().substr(2, 4);
  for (const std::string_view form : {"M -3", "N -3", "D -3", "A -3"}) {
    if (part == form) {
      for (int i = 4; i < kSymbolWidth - 1; ++i) symbol[i] = symbol[i + 1];
      symbol[kSymbolWidth - 1] = ' ';
      return;
    }
  }
}

}  // namespace torval
