/*
 * Checks how reals, integers, exponent numbers and timestamps are written into fields of fixed
 * width. The tables pin down rounding, the place of the sign and what happens when a value does
 * not fit: numbers turn into stars, and a timestamp loses its time or is left blank.
 */
#include "records/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace torval {
namespace {

TEST(NumberText, FormatReal) {
  struct Case {
    float value;
    int n, d;
    const char* text;
  };
  // Here n is the full width and d the decimals. The value is rounded before the fit is judged:
  // 99.96 becomes 100.0, too wide for four columns. A negative number may give up a decimal for
  // its sign, as -12.34 does in five columns.
  const Case cases[] = {
      {0.5f, 5, 2, "  .50"},  {0.0f, 5, 2, "  .00"},   {0.0f, 4, 0, "   ."},   {12.0f, 4, 0, " 12."},
      {2.5f, 4, 0, "  3."},   {-2.5f, 4, 0, " -3."},   {9.96f, 4, 1, "10.0"},   {99.96f, 4, 1, "**.*"},
      {123.4f, 4, 1, "**.*"}, {-0.5f, 4, 2, "-.50"},   {-0.5f, 3, 2, "-.5"},    {-12.34f, 5, 2, "-12.3"},
      {-0.001f, 5, 2, " -.00"}, {1.54051f, 10, 5, "   1.54051"}, {0.5f, 3, 2, ".50"},
      // Exact digits: whole numbers and halves are not disturbed by the arithmetic.
      {90.0f, 9, 5, " 90.00000"}, {120.0f, 9, 5, "120.00000"}, {0.125f, 4, 2, " .13"}, {-0.125f, 4, 2, "-.13"},
      {1.0e10f, 6, 1, "****.*"},
      // No column before the point for a magnitude that rounds to 1.
      {0.996f, 3, 2, ".**"},
      // Impossible widths and values that are not numbers.
      {1.0f, 3, 3, "***"},    {1.0f, 3, -1, "***"},
      {std::numeric_limits<float>::quiet_NaN(), 6, 2, "***.**"},
      {std::numeric_limits<float>::infinity(), 6, 2, "***.**"},
  };
  for (const Case& c : cases) EXPECT_EQ(RealText(c.value, c.n, c.d), c.text) << c.value << " " << c.n << "." << c.d;
}

TEST(NumberText, FormatInteger) {
  struct Case {
    int value, n, m;
    const char* text;
  };
  // m is the least number of digits, without the sign. The smallest int needs all 11 columns, and
  // its magnitude is one more than an int can hold.
  const Case cases[] = {
      {7, 5, 3, "  007"}, {-7, 5, 3, " -007"}, {0, 5, 0, "    0"}, {-7, 3, 3, "-07"},
      // Digits that do not fit give stars instead of a wrong number.
      {12345, 3, 0, "***"}, {-123, 3, 0, "***"}, {-5, 1, 0, "*"},
      {std::numeric_limits<int>::min(), 11, 0, "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(IntegerText(c.value, c.n, c.m), c.text) << c.value;
}

TEST(NumberText, FormatRealExponent) {
  struct Case {
    float value;
    int n, d;
    const char* text;
  };
  const Case cases[] = {
      {1500.0f, 10, 3, " 1.5e3    "}, {-1500.0f, 10, 3, "-1.5e3    "}, {0.0015f, 10, 3, "  .15e-2  "},
      {0.5f, 10, 2, "   .5e0   "},   {100000.0f, 8, 1, " 1.e5   "},   {7.0f, 6, 0, "7.e0  "},
      {1.0f, 6, 1, "******"},       {0.0f, 3, 1, "0.e0"},
  };
  for (const Case& c : cases) {
    // Zero is written as 0.e0 even for a width of 3, so the buffer needs at least four characters.
    std::string s(static_cast<std::size_t>(std::max(c.n, 4)), ' ');
    FormatRealExponent(std::span<char>(s.data(), s.size()), c.value, c.n, c.d);
    EXPECT_EQ(s, c.text) << c.value;
  }
}

TEST(NumberText, Timestamp) {
  const LocalTime t{2024, 3, 5, 9, 5};
  std::string wide(20, 'x'), mid(12, 'x'), narrow(9, 'x');
  FormatTimestampAt(std::span<char>(wide.data(), wide.size()), t);
  FormatTimestampAt(std::span<char>(mid.data(), mid.size()), t);
  // This call takes no time, so its result is predictable only because nine columns are too few
  // for the ten of the date.
  FormatTimestamp(std::span<char>(narrow.data(), narrow.size()));
  EXPECT_EQ(wide, "2024-03-05   09:05  ");
  EXPECT_EQ(mid, "2024-03-05  ");
  EXPECT_EQ(narrow, "         ");
}

}  // namespace
}  // namespace torval
