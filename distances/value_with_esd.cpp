/*
 * Turns a value and its e.s.d. into one text, with both public functions sharing Compose. Compose
 * writes the e.s.d. at the requested decimals and finds its first nonzero digit, whose place
 * decides how many decimals the value gets and which digits stand in parentheses.
 */
#include "distances/value_with_esd.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "records/fixed_text.h"
#include "records/number_text.h"

namespace torval {
namespace {

constexpr int kField = 20;

// Nearest integer, halves away from zero; false when the value has no 32-bit integer.
bool NearestInteger(float x, int& n) {
  // The bound is the largest float below 2^31, so the cast to int cannot overflow; NaN and
  // infinity are refused too, and n is then left as it was.
  if (!std::isfinite(x) || std::fabs(x) >= 2147483520.0f) return false;
  n = static_cast<int>(std::lround(x));
  return true;
}

// A fixed-point real in a 20-character field, left-adjusted, without trailing blanks.
std::string RealPart(float value, int decimals) {
  std::string s = RealText(value, kField, decimals);
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return std::string(TrimRight(std::string_view(s).substr(first)));
}

std::string IntegerPart(float value) {
  int n = 0;
  // A number without a 32-bit integer shows as a full field of asterisks.
  if (!NearestInteger(value, n)) return std::string(kField, '*');
  std::string s = IntegerText(n, kField, 0);
  const std::size_t first = s.find_first_not_of(' ');
  return std::string(TrimRight(std::string_view(s).substr(first)));
}

std::string Compose(float value, float esd, int decimals) {
  esd = std::fabs(esd);
  const std::string esd_text = RealText(esd, kField, decimals);
  int point = 0;    // 1-based column of the decimal point, 0 when none was passed
  int leading = 0;  // 1-based column of the first significant character
  for (int col = 1; col <= kField; ++col) {
    const char c = esd_text[static_cast<std::size_t>(col - 1)];
    if (c == ' ' || c == '0') continue;
    if (c == '.') {
      point = col;
      continue;
    }
    leading = col;
    break;
  }
  // Only blanks, zeros and the point were found, so the e.s.d. vanishes at these decimals:
  // 0.000004 at 5 decimals leaves the value alone.
  if (leading == 0) return RealPart(value, decimals);
  if (point != 0) {
    // The point came before the first nonzero digit, so the e.s.d. is below 1 as written and k is
    // that digit's decimal place: 0.01230 gives k = 2 and x = 1.23.
    const int k = leading - point;
    float scale = 1.0f;
    for (int i = 0; i < k; ++i) scale *= 10.0f;
    const float x = esd * scale;
    int n = 0;
    int value_decimals = k;
    if (x > 9.499f) {
      // An e.s.d. such as 0.96 rounds up to a whole unit, so 5.3 becomes 5(1).
      if (k == 1) return IntegerPart(value) + "(" + IntegerPart(esd) + ")";
      NearestInteger(x, n);
    } else if (x <= 1.949f) {
      // A leading 1 keeps a second digit and the value one more decimal: 1.23456 with 0.0123 gives
      // 1.235(12). The limit 1.949 makes 19 the largest such pair; 1.96 becomes 2.
      const float x10 = 10.0f * x;
      NearestInteger(x10, n);
      value_decimals = k + 1;
    } else {
      NearestInteger(x, n);
    }
    return RealPart(value, value_decimals) + "(" + IntegerPart(static_cast<float>(n)) + ")";
  }
  return IntegerPart(value) + "(" + IntegerPart(esd) + ")";
}

}  // namespace

void FormatValueWithEsd(float value, float esd, int decimals, std::span<char> text) {
  const std::string result = Compose(value, esd, decimals);
  // Blanks go in first, so a shorter result leaves nothing of the former content behind it.
  std::fill(text.begin(), text.end(), ' ');
  const std::size_t n = std::min(result.size(), text.size());
  std::copy_n(result.begin(), n, text.begin());
}

std::string ValueWithEsdText(float value, float esd, int decimals) {
  return Compose(value, esd, decimals);
}

}  // namespace torval
