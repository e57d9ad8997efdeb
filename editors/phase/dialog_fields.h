// Numbers in dialog fields as the editors show and read them: a fixed number of decimals with
// trailing zeros (and then a trailing point) removed, and a lenient read that falls back to a
// field's own value when the text is not a number.
#pragma once

#include <string>
#include <string_view>

namespace torval {

// `value` with `decimals` (clamped to 0..12) decimals, left-adjusted, trailing zeros of the
// fraction and then a trailing point removed: 90.0 with 1 decimal gives "90", 0.5 with 4
// gives "0.5", -0.25 with 6 gives "-0.25".
std::string DialogRealText(float value, int decimals);

// The first 15 of at most 19 characters of `text` read as one real (a point sets the
// decimals); `fallback` when they do not read as a number. A blank text reads as 0.
float ReadDialogReal(std::string_view text, float fallback);

}  // namespace torval
