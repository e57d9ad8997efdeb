// The engine's element list: 100 entries keyed by an entry number. Entries 1 to 98 are the
// elements H to Cf by atomic number, 99 is "Ow" (a water molecule's mass, an oxygen atom's
// scattering) and 100 is "D " (deuterium). Every per-element table is indexed by this number.
#pragma once

#include <string_view>

#include "records/fixed_text.h"

namespace torval {

constexpr int kElementCount = 100;
constexpr int kElementOw = 99;
constexpr int kElementD = 100;

// A two-character element symbol: capital, then lower case or a blank ("H ", "Fe").
using ElementSymbol = FixedText<2>;

// Entry number 1-100 of the symbol in the first two characters of `symbol`, compared exactly
// (case and blanks count; the rest of the text is ignored); 0 when no entry matches or the
// text is shorter than two characters.
int GetElementNumber(std::string_view symbol);

// The two characters of entry `number`; two blanks outside 1-100.
void GetElementSymbol(ElementSymbol& symbol, int number);

// Atomic weight (g/mol) of entry `number`; 0.0 outside 1-100.
float GetAtomicWeight(int number);

// Electrons of entry `number` (what it adds to F(000)): the atomic number for 1-98, 10 for Ow
// (a water molecule), 1 for D; 0 outside 1-100.
int GetElectronCount(int number);

}  // namespace torval
