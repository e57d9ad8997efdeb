// A number with its estimated standard deviation as one CIF text, value(e.s.d.): the e.s.d.
// in units of the last written decimal of the value, for example 1.2346(2) or .50(2).
#pragma once

#include <span>
#include <string>

namespace torval {

// Writes `value` with `esd` into `text`, left-aligned and blank-padded (cut at the text's
// length when longer). `decimals` is the number of decimals at which the e.s.d. is judged:
// an e.s.d. that rounds to zero there gives the value alone with that many decimals; an
// e.s.d. below 1 gives one or two digits in parentheses (two when its leading digit is 1);
// an e.s.d. of 1 or more gives the value and the e.s.d. as whole numbers. A negative e.s.d.
// is taken by its magnitude. The text should hold at least 20 characters.
void FormatValueWithEsd(float value, float esd, int decimals, std::span<char> text);

// The same result without trailing blanks.
std::string ValueWithEsdText(float value, float esd, int decimals);

}  // namespace torval
