// Test helpers: operators written as x,y,z text are turned into the library's 12 numbers.
#pragma once

#include <array>
#include <cctype>
#include <string>

#include "spacegroup/library_state.h"
#include "spacegroup/site_count.h"
#include "spacegroup/spacegroup_library.h"

namespace torval::test {

using Numbers = std::array<float, kOperatorNumbers + 1>;

// "-x+y,-x,z+2/3" -> R11 R12 R13 T1 ... with translations reduced into [0, 1).
inline Numbers OperatorFromText(const std::string& text) {
  Numbers n{};
  int row = 0;
  std::size_t i = 0;
  // The last field ends at the end of the text, not at a comma; stepping past it makes i exceed
  // the size and stops the loop. Rows without a field stay zero.
  while (row < 3 && i <= text.size()) {
    std::string part;
    while (i < text.size() && text[i] != ',') part += text[i++];
    ++i;
    int sign = 1;
    float t = 0.0f;
    for (std::size_t k = 0; k < part.size(); ++k) {
      const char c = part[k];
      if (c == '-') sign = -1;
      if (c == '+') sign = 1;
      if (c == 'x' || c == 'y' || c == 'z') {
        // Four slots to a row, counted from 1: in the example above, the y of the first field goes
        // to slot 2 and the z of the third to slot 11.
        n[static_cast<std::size_t>(4 * row + 1 + (c - 'x'))] = static_cast<float>(sign);
        sign = 1;
      }
      // A number has to be a fraction: for 2/3 the digits on both sides of the slash are read, and
      // k then moves to the last digit so that none is read twice.
      if (std::isdigit(static_cast<unsigned char>(c))) {
        const std::size_t slash = part.find('/', k);
        const int above = std::stoi(part.substr(k, slash - k));
        std::size_t end = slash + 1;
        while (end < part.size() && std::isdigit(static_cast<unsigned char>(part[end]))) ++end;
        const int below = std::stoi(part.substr(slash + 1, end - slash - 1));
        t = static_cast<float>(sign) * static_cast<float>(above) / static_cast<float>(below);
        k = end - 1;
        sign = 1;
      }
    }
    while (t < 0.0f) t += 1.0f;
    n[static_cast<std::size_t>(4 * row + 4)] = t;
    ++row;
  }
  return n;
}

inline bool SameOperator(const Numbers& a, const Numbers& b) {
  // Slot 0 is unused. Translations are not wrapped here, so 0 and 1 count as different and both
  // operators should come in reduced form.
  for (std::size_t k = 1; k <= kOperatorNumbers; ++k) {
    if (a[k] - b[k] > 1e-5f || b[k] - a[k] > 1e-5f) return false;
  }
  return true;
}

// A group's operators from its symbol, with the metric of `cell` (cell[1..6]).
struct Group {
  OperatorTable operators{};
  int count = 0;
  CellMetric metric;
};

// No status is returned; a caller that needs operators checks count, as the sweep over settings
// does.
inline Group Build(const std::string& symbol, const std::array<float, 7>& cell) {
  Group g;
  SymbolText s;
  s.AssignCut(symbol);
  BuildSpaceGroupOperators(s, g.count, g.operators);
  g.metric = MakeCellMetric(cell);
  return g;
}

}  // namespace torval::test
