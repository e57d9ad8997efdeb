// Hall symbols: the operators a Hall symbol generates ("-P 2ybc", "P 31 2c (0 0 1)",
// "F 4d 2 3 -1d"), and the settings of the space-group library named by their Hall symbols.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torval {

// The operators of the group that Hall symbol `symbol` generates, centring translations
// included, each as an x,y,z text with translations in [0, 1) ("-x+1/2,y+1/2,-z"). The
// symbol is read without regard to case or the number of blanks between its parts: an
// optional "-" (a centre of symmetry at the origin) and the lattice letter (P, A, B, C, I, R,
// S, T, F), then one to four matrix symbols (an optional "-", the order 1, 2, 3, 4 or 6, then
// in any order an axis x, y, z, ', " or *, a screw digit and the translation letters a, b, c,
// n, u, v, w, d), then an optional change of basis "(0 0 1)" (in twelfths) or
// "(x,y,z+1/12)". Axes left out take Hall's defaults. False, with `reason` naming what does
// not read, when the symbol is not one.
bool HallSymbolOperators(std::string_view symbol, std::vector<std::string>& texts, std::string& reason);

// One setting of the library with its Hall symbol: `symbol` is the setting's symbol in the
// library's form (for a setting of origin choice 1 the symbol of origin choice 2, which the
// library builds and an origin shift reaches).
struct HallSetting {
  std::string_view hall;
  std::string_view symbol;
};

// The 530 settings of the International Tables in the order of the Hall numbers.
std::span<const HallSetting> SettingHallSymbols();

// The settings of space group `number` (1 to 230) among SettingHallSymbols(), in their order
// (origin choice 1 before 2, hexagonal axes before rhombohedral); empty for another number.
std::span<const HallSetting> SettingsOfGroupNumber(int number);

}  // namespace torval
