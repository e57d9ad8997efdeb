/*
 * Checks two in-place clean-ups of number text: one joins the numbers of a string with commas, the
 * other does so for the data of a record only if it is all numeric. The text keeps its length,
 * with blanks filling the freed end.
 */
#include "records/number_list.h"

#include <gtest/gtest.h>

#include <string>

namespace torval {
namespace {

TEST(NumberList, JoinsFreeFormNumbers) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Other text separates numbers and is dropped. E belongs to a number but D does not, so 1.5D3
  // becomes 1.5,3. An empty field between commas stays.
  const Case cases[] = {
      {"  1.5   2.5 3", "1.5,2.5,3"}, {"1 , 2", "1,2"},       {",1 2", "1,2"},    {"-1 -2", "-1,-2"},
      {"1.0E-3 2", "1.0E-3,2"},     {"1/2 3/4", "1/2,3/4"}, {"1,,2", "1,,2"},   {"1,2,", "1,2,"},
      {"1- 2", "1-,2"},             {"Counts 12 x 3", "12,3"}, {"1.5D3 2", "1.5,3,2"}, {"a\t7", "7"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(NormalizeNumberList(s), 0);
    std::string want = c.out;
    want.resize(s.size(), ' ');
    EXPECT_EQ(s, want) << "'" << c.in << "'";
  }
  std::string blank = "    ";
  // Without any number the result is 1 and the text is unchanged.
  EXPECT_EQ(NormalizeNumberList(blank), 1);
  EXPECT_EQ(blank, "    ");
}

TEST(NumberList, CleansRecordDataOnlyWhenAllNumeric) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"CELL      5.43 5.43 5.43 90 90 90", "CELL      5.43,5.43,5.43,90,90,90"},
      {"TITL      1 2 3", "TITL      1,2,3"},
      {"TITL      Quartz 300K", "TITL      Quartz 300K"},
      {"SCAL      \t1.0\t0.0", "SCAL      1.0,0.0"},
      {"PWDT      C:\\data\\x.xy", "PWDT      C:\\data\\x.xy"},
      {"SCAL      \t1.0 D", "SCAL       1.0 D"},  // control characters before the stop stay blanks
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    s.resize(80, ' ');
    CleanNumericFields(std::span<char>(s.data(), s.size()), 1);
    std::string want = c.out;
    want.resize(80, ' ');
    EXPECT_EQ(s, want) << "'" << c.in << "'";
  }
}

}  // namespace
}  // namespace torval
