// Numbers in dialog fields: the lenient reader every dialog uses for its number fields, and
// the writer that shows a value without superfluous zeros. Texts only; the window side
// (GetDialogReal, SetDialogReal in workbench/dialog_items.h) fetches and sets the fields.
#pragma once

#include <string>
#include <string_view>

namespace torval {

// The first 15 of at most 19 characters of `text` read as one real with the field reader's
// F15.0 rules (blanks skipped, a point sets the decimals, E or D exponents, a comma ends the
// field); `fallback` when they do not read as a number. A blank text reads as 0.
float ReadDialogReal(std::string_view text, float fallback);

// `value` with `decimals` (limited to 0..12) decimals, left-adjusted, then trailing zeros and
// one trailing point removed: 1.5 with 3 decimals gives "1.5", 100 with 2 gives "100", 0.5
// with 2 gives ".5" (no zero before the point) and 0 gives "" (an empty field). A value too
// wide for 20 columns gives the formatter's stars.
std::string DialogNumberText(float value, int decimals);

}  // namespace torval
