// Numbers as right-justified text for dialog fields, plot labels and CIF values, and the
// date-and-time stamp. Each formatter blanks the whole field and writes columns 1..n.
#pragma once

#include <span>
#include <string>

namespace torval {

// Fixed point with d decimals, rounded half away from zero, no zero before the point for
// magnitudes below 1, stars (point kept) when it does not fit; stars for d < 0, d >= n,
// and values that are not finite.
void FormatReal(std::span<char> text, float value, int n, int d);
// At least m digits (leading zeros); stars when the value's digits do not fit.
void FormatInteger(std::span<char> text, int value, int n, int m);
// Mantissa, 'e' and exponent, as "1.5e3" or ".15e-2"; "0.e0" for zero.
void FormatRealExponent(std::span<char> text, float value, int n, int d);

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
LocalTime ReadLocalTime();
// "yyyy-mm-dd   hh:mm" in a field of 18 or more columns, "yyyy-mm-dd" in 10 to 17, blank below.
void FormatTimestamp(std::span<char> text);
void FormatTimestampAt(std::span<char> text, const LocalTime& time);

// The same, returned as n characters.
std::string RealText(float value, int n, int d);
std::string IntegerText(int value, int n, int m);

}  // namespace torval
