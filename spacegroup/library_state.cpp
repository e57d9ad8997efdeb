#include "spacegroup/library_state.h"

#include <string>
#include <string_view>
#include <vector>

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
  // Fields separated by single blanks, whatever the blanks between them were.
  std::vector<std::string> fields;
  std::string field;
  for (const char c : symbol.View()) {
    if (c != ' ') {
      field += c;
    } else if (!field.empty()) {
      fields.push_back(field);
      field.clear();
    }
  }
  if (!field.empty()) fields.push_back(field);
  // The bar of a cubic -3 after a first axis field that holds a plane (M -3, N -3, 21/A -3,
  // 4/M -3 2/M): the plane already brings the inversion.
  if (fields.size() >= 3 && fields[2] == "-3" && fields[1].find_first_of("ABCDMN/") != std::string::npos) {
    fields[2] = "3";
  }
  std::string text;
  for (const std::string& f : fields) text += (text.empty() ? "" : " ") + f;
  symbol.AssignCut(text);
}

}  // namespace torval
