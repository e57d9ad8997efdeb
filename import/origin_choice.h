// The 24 centrosymmetric space groups with two origin choices: the group recognised from its
// symbol, and the shift that takes coordinates given for origin choice 1 to origin choice 2
// (the origin at the centre of symmetry, the setting the space-group library builds).
#pragma once

#include "records/fixed_text.h"

namespace torval {

constexpr int kOriginChoiceGroups = 24;

// The origin-table entry (1..24) that `symbol` names, or 0. Case and blanks do not matter;
// the minus sign of a -3 axis after the first axis letter is dropped (F d -3 m, Fd3m).
int FindOriginChoiceGroup(const SymbolText& symbol);

// The entry's shift; (0, 0, 0) for an entry outside 1..24.
void GetOriginShift(int entry, float& x, float& y, float& z);

}  // namespace torval
