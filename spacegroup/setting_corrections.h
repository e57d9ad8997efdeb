// Settings of the International Tables whose origin the symbol rules place elsewhere: their
// generator codes, tabulated once from an independent reference (setting_corrections.cpp is
// written by tools/make_spacegroup_settings.py).
#pragma once

#include <string_view>

namespace torval {

// The generator codes, ended by 0, of a symbol written as the interpreter reads it (upper case,
// one blank between fields, a full symbol already shortened); nullptr when the symbol is not
// one of the tabulated settings.
const int* FindSettingGenerators(std::string_view symbol);

}  // namespace torval
