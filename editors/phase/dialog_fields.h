// Numbers in dialog fields as the phase editor's rules write them: a fixed number of decimals
// with trailing zeros (and then a trailing point) removed. The readers, and the texts that show
// a stored value whole, are those of project/dialog_numbers.h.
#pragma once

#include <string>
#include <string_view>

#include "project/dialog_numbers.h"

namespace torval {

// `value` with `decimals` (clamped to 0..12) decimals, left-adjusted, trailing zeros of the
// fraction and then a trailing point removed: 90.0 with 1 decimal gives "90", 0.5 with 4
// gives "0.5", -0.25 with 6 gives "-0.25".
std::string DialogRealText(float value, int decimals);


}  // namespace torval
