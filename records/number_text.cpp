/*
 * Writes reals, integers and times into fixed-width character fields, without a terminating null.
 * The number formatters blank the whole span, cut n to its size and show stars for a value that
 * does not fit. The exponent form builds its mantissa and exponent with the real and integer
 * formatters, and the timestamp uses the integer one for its parts. The string functions run the
 * same code on a buffer of n characters.
 */
#include "records/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "records/fixed_layout.h"
#include "records/fixed_text.h"
#include "records/text_utils.h"

namespace torval {
namespace {

void Blank(std::span<char> text) { std::fill(text.begin(), text.end(), ' '); }

void Stars(std::span<char> text, int n) {
  for (int i = 0; i < n; ++i) text[static_cast<std::size_t>(i)] = '*';
}

// Places '-' before the first non-blank column of columns 1..n; when that is column 1 the
// columns 1..n−1 move right first and the character in column n is lost.
void PlaceMinus(std::span<char> text, int n) {
  int first = 0;
  while (first < n && text[static_cast<std::size_t>(first)] == ' ') ++first;
  // In four columns " 1.5" becomes "-1.5", while a full "12.5" becomes "-12.".
  if (first == 0) {
    for (int i = n - 1; i > 0; --i) text[static_cast<std::size_t>(i)] = text[static_cast<std::size_t>(i - 1)];
    text[0] = '-';
  } else {
    text[static_cast<std::size_t>(first - 1)] = '-';
  }
}


}  // namespace

void FormatReal(std::span<char> text, float value, int n, int d) {
  Blank(text);
  n = std::min<int>(n, static_cast<int>(text.size()));
  if (n <= 0) return;
  if (d < 0 || d >= n || !std::isfinite(value)) {
    Stars(text, n);
    // The stars keep the decimal point in its column: width 6 with 2 decimals shows "***.**".
    if (d >= 0 && d < n) text[static_cast<std::size_t>(n - d - 1)] = '.';
    return;
  }
  // The magnitude rounded half away from zero to d decimals, exactly: digit-by-digit
  // arithmetic in single precision would show 90 as 90.00001.
  std::string int_part, frac_part;
  RoundToDecimals(std::fabs(static_cast<double>(value)), d, int_part, frac_part);
  const int point = n - d;  // column of the decimal point
  // A zero before the point is not written: 0.25 in 6 columns with 2 decimals reads "   .25".
  const bool below_one = int_part == "0";
  const int int_columns = point - 1;
  if (!below_one && static_cast<int>(int_part.size()) > int_columns) {
    Stars(text, n);
    text[static_cast<std::size_t>(point - 1)] = '.';
    return;
  }
  text[static_cast<std::size_t>(point - 1)] = '.';
  for (int i = 0; i < d; ++i) text[static_cast<std::size_t>(point + i)] = frac_part[static_cast<std::size_t>(i)];
  if (!below_one) {
    const int first = point - static_cast<int>(int_part.size());
    for (std::size_t i = 0; i < int_part.size(); ++i) text[static_cast<std::size_t>(first - 1) + i] = int_part[i];
  }
  if (value < 0.0f) PlaceMinus(text, n);
}

void FormatInteger(std::span<char> text, int value, int n, int m) {
  Blank(text);
  n = std::min<int>(n, static_cast<int>(text.size()));
  if (n <= 0) return;
  const bool negative = value < 0;
  // Widened before the sign is dropped, because the most negative int has no positive counterpart
  // in int.
  std::int64_t a = value;
  if (a < 0) a = -a;
  int digits = 1;
  for (std::int64_t t = a; t >= 10; t /= 10) ++digits;
  const int shown = std::min(std::max(std::max(m, 1), digits), n);
  // A sign needs a free column: in width 3, -12 fits and -123 gives stars.
  if (digits > n || (negative && digits >= n)) {
    Stars(text, n);
    return;
  }
  for (int col = n; col >= 1; --col) {
    text[static_cast<std::size_t>(col - 1)] = static_cast<char>('0' + a % 10);
    a /= 10;
  }
  // The loop above filled all n columns, with zeros on the left; those beyond the wanted digits go
  // blank. The value 7 with n = 4 and m = 2 passes from "0007" to "  07".
  for (int col = 1; col <= n - shown; ++col) text[static_cast<std::size_t>(col - 1)] = ' ';
  if (negative) {
    int first = 0;
    while (first < n && text[static_cast<std::size_t>(first)] == ' ') ++first;
    // When zeros fill the field, the sign replaces the first of them: -5 with n = 3 and m = 3
    // gives "-05".
    text[static_cast<std::size_t>(first == 0 ? 0 : first - 1)] = '-';
  }
}

void FormatRealExponent(std::span<char> text, float value, int n, int d) {
  Blank(text);
  n = std::min<int>(n, static_cast<int>(text.size()));
  if (n <= 0) return;
  // Zero is handled apart because its logarithm, needed below, is not finite.
  if (value == 0.0f) {
    constexpr char kZero[] = "0.e0";
    for (int i = 0; i < 4 && i < static_cast<int>(text.size()); ++i) text[static_cast<std::size_t>(i)] = kZero[i];
    return;
  }
  // Four columns are set aside for 'e' and a three-character exponent. The mantissa gets the other
  // n - 4, which must hold a digit, the point and d decimals and must fit the 20 characters of
  // work.
  if (n - d < 6 || d < 0 || n > 24 || !std::isfinite(value)) {
    Stars(text, n);
    return;
  }
  const float a = std::fabs(value);
  // Truncation gives 1234 the exponent 3 and mantissa 1.234, but 0.00123 the exponent -2 and
  // mantissa 0.123.
  const int e = static_cast<int>(std::log2(a) * 0.30103f);  // truncated toward zero
  const float mantissa = a / std::pow(10.0f, static_cast<float>(e));
  char work[20];
  std::span<char> m(work, 20);
  FormatReal(m, mantissa, n - 4, d);
  for (int col = n - 4; col >= 3 && work[col - 1] == '0'; --col) work[col - 1] = ' ';
  char exponent[3];
  FormatInteger(std::span<char>(exponent, 3), e, 3, 0);
  LeftAdjust(std::span<char>(exponent, 3));
  int out = 0;
  const int mlen = TrimmedLength(std::string_view(work, 20));
  for (int i = 0; i < mlen && out < n; ++i) text[static_cast<std::size_t>(out++)] = work[i];
  if (out < n) text[static_cast<std::size_t>(out++)] = 'e';
  for (int i = 0; i < 3 && out < n; ++i) text[static_cast<std::size_t>(out++)] = exponent[i];
  if (value < 0.0f) PlaceMinus(text, n);
}

LocalTime ReadLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

void FormatTimestamp(std::span<char> text) {
  if (text.size() < 10) {
    Blank(text);
    return;
  }
  FormatTimestampAt(text, ReadLocalTime());
}

// The layout is YYYY-MM-DD, three blanks, then HH:MM; a span of 10 to 17 characters gets the date
// alone.
void FormatTimestampAt(std::span<char> text, const LocalTime& t) {
  Blank(text);
  if (text.size() < 10) return;
  const auto put = [&](int column, int value, int width) {
    FormatInteger(text.subspan(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(width)), value, width, width);
  };
  put(1, t.year, 4);
  text[4] = '-';
  put(6, t.month, 2);
  text[7] = '-';
  put(9, t.day, 2);
  if (text.size() < 18) return;
  put(14, t.hour, 2);
  text[15] = ':';
  put(17, t.minute, 2);
}

std::string RealText(float value, int n, int d) {
  // A negative n gives an empty string.
  std::string s(static_cast<std::size_t>(std::max(n, 0)), ' ');
  FormatReal(std::span<char>(s.data(), s.size()), value, n, d);
  return s;
}

std::string IntegerText(int value, int n, int m) {
  std::string s(static_cast<std::size_t>(std::max(n, 0)), ' ');
  FormatInteger(std::span<char>(s.data(), s.size()), value, n, m);
  return s;
}

}  // namespace torval
