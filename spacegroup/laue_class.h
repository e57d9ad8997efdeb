// The Laue class of a space-group symbol read as text: glide planes count as mirrors, screw
// axes as rotation axes and a twofold axis as the mirror of its class. No operators are built.
#pragma once

#include "records/fixed_text.h"

namespace torval {

constexpr int kLaueClassNone = 0;  // the symbol could not be classified

// Laue-class codes: 1 -1; 2, 3, 4 2/m with unique axis a, b, c; 5 mmm; 6 4/m; 7 4/mmm;
// 8 -3 (P); 9 -3 (R); 10 -3m1 (P); 11 -31m (P); 12 -3m (R); 13 6/m; 14 6/mmm; 15 m-3;
// 16 m-3m. The lattice letter (character 1) is compared as it stands, so callers upper-case
// the symbol first. Returns kLaueClassNone for a symbol that fits no class.
int GetLaueClassFromSymbol(const SymbolText& symbol);

}  // namespace torval
