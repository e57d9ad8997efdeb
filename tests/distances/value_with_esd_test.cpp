#include "distances/value_with_esd.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace torval {
namespace {

struct EsdCase {
  float value;
  float esd;
  int decimals;
  const char* expected;
};

// The documented worked examples, case by case.
TEST(FormatValueWithEsd, WorkedExamples) {
  const EsdCase cases[] = {
      {1.23456f, 0.00023f, 5, "1.2346(2)"},
      {1.23456f, 0.00023f, 4, "1.2346(2)"},
      {1.23456f, 0.00023f, 3, "1.235"},
      {1.23456f, 0.0015f, 4, "1.2346(15)"},
      {1.23456f, 0.00019f, 4, "1.23456(19)"},
      {1.23456f, 0.00006f, 4, "1.23456(6)"},
      {10.4567f, 0.0194f, 4, "10.457(19)"},
      {10.4567f, 0.0195f, 4, "10.46(2)"},
      {0.12345f, 0.0096f, 4, ".123(10)"},
      {1.23456f, 0.0094995f, 4, "1.235(9)"},
      {0.12345f, 0.96f, 2, "0(1)"},
      {0.5f, 0.02f, 3, ".50(2)"},
      {-0.5f, 0.02f, 3, "-.50(2)"},
      {-1.23456f, 0.00023f, 4, "-1.2346(2)"},
      {12.345f, 0.5f, 2, "12.3(5)"},
      {12.345f, 1.2f, 2, "12(1)"},
      {-12.5f, 1.5f, 2, "-13(2)"},
      {3.14159f, 0.0f, 4, "3.1416"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueWithEsdText(c.value, c.esd, c.decimals), c.expected)
        << c.value << " " << c.esd << " " << c.decimals;
  }
}

// The thresholds 1.949 and 9.499 of the scaled e.s.d., and e.s.d.s of 1 or more.
TEST(FormatValueWithEsd, ThresholdsAndLargeEsds) {
  const EsdCase cases[] = {
      {2.0f, 0.00195f, 5, "2.000(2)"},      // x = 1.95 just above 1.949: one digit
      {2.0f, 0.00194f, 5, "2.0000(19)"},    // x = 1.94: two digits, one decimal more
      {2.0f, 0.0095f, 4, "2.000(10)"},      // x = 9.5 above 9.499 with k = 3
      {2.0f, 0.00949f, 5, "2.000(9)"},      // x = 9.49: plain one digit
      {2.0f, 0.95f, 2, "2(1)"},             // x = 9.5 with k = 1: integer form
      {123.4f, 12.3f, 2, "123(12)"},        // the e.s.d. is not cut to two digits
      {1234.5f, 123.4f, 1, "1235(123)"},
      {0.25f, 0.0004f, 3, ".250"},          // zero at three decimals: the value alone
      {0.25f, 0.0009f, 3, ".2500(9)"},      // reached its leading place by rounding: x = 0.9
      {0.25f, 0.00096f, 3, ".2500(10)"},    // x = 0.96
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueWithEsdText(c.value, c.esd, c.decimals), c.expected)
        << c.value << " " << c.esd << " " << c.decimals;
  }
}

TEST(FormatValueWithEsd, FillsAndCutsTheCallersText) {
  std::array<char, 20> text{};
  FormatValueWithEsd(1.61234f, 0.00117f, 4, text);
  EXPECT_EQ(std::string(text.data(), text.size()), "1.6123(12)          ");
  std::array<char, 4> small{};
  FormatValueWithEsd(1.61234f, 0.00117f, 4, small);
  EXPECT_EQ(std::string(small.data(), small.size()), "1.61");
}

TEST(FormatValueWithEsd, NegativeAndUnusableEsds) {
  // A negative e.s.d. counts by its magnitude.
  EXPECT_EQ(ValueWithEsdText(1.23456f, -0.00023f, 4), "1.2346(2)");
  // A value beyond any integer gives stars, never a wrapped number.
  const std::string huge = ValueWithEsdText(3.0e10f, 5.0f, 2);
  EXPECT_EQ(huge.substr(0, 3), "***");
}

}  // namespace
}  // namespace torval
