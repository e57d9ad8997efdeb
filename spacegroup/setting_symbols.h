// The symbols of the settings of the International Tables that the space-group library builds,
// one per setting (origin choice 2 where a group has two), the standard setting of each group
// first: the list to search when operators are known and their group is not.
#pragma once

#include <span>
#include <string_view>

namespace torval {

// Symbols in the library's form ("P 1 21/N 1", "R -3 M R"), in the order of the Hall numbers.
std::span<const std::string_view> SettingSymbols();

}  // namespace torval
