/*
 * Checks the in-place text helpers and the integer sort against literal results. The blank and
 * word helpers write through spans over the test's own strings, so lengths stay the same and freed
 * columns are filled with blanks. Words and columns count from 1.
 */
#include "records/text_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torval {
namespace {

// The span borrows the string's buffer, so the string must outlive it and must not be resized
// meanwhile.
std::span<char> S(std::string& s) { return {s.data(), s.size()}; }

TEST(TextUtils, CaseChanges) {
  std::string s = "ab c1- \xe9z  ";
  UpperCaseString(S(s));
  EXPECT_EQ(s, "AB C1- \xe9Z  ");
  char c = 'q';
  UpperCaseChar(c);
  EXPECT_EQ(c, 'Q');
  LowerCaseChar(c);
  EXPECT_EQ(c, 'q');
  // Exactly four characters, whatever the field.
  std::string k = "xyz,abc";
  UpperCaseKeyword(k.data());
  EXPECT_EQ(k, "XYZ,abc");
  LowerCaseKeyword(k.data());
  EXPECT_EQ(k, "xyz,abc");
}

TEST(TextUtils, RemoveBlanksAndAdjust) {
  std::string s = " 1 2 3 ";
  RemoveBlanks(S(s));
  EXPECT_EQ(s, "123    ");
  std::string one = "a";
  RemoveBlanks(S(one));
  EXPECT_EQ(one, "a");
  std::string l = "   ab c";
  LeftAdjust(S(l));
  EXPECT_EQ(l, "ab c   ");
  std::string blank = "    ";
  LeftAdjust(S(blank));
  EXPECT_EQ(blank, "    ");
  std::string r = "ab   ";
  RightAdjust(S(r));
  EXPECT_EQ(r, "   ab");
}

TEST(TextUtils, FindSubstring) {
  struct Case {
    const char* text;
    const char* pattern;
    int column;
  };
  // Columns are 1-based and 0 means no match. The search minds case, so abc is not found in xxABC;
  // the blank and the empty pattern are expected at column 1.
  const Case cases[] = {
      {"xxABC", "abc", 0}, {"  xyz", "xyz", 3}, {"ab", "abc", 0}, {"abc", "   ", 1},
      {"   ", "", 1},      {"a bc  ", " bc ", 2}, {"abcabc", "cab", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(FindSubstring(c.text, c.pattern), c.column) << c.text << " / " << c.pattern;
}

TEST(TextUtils, ExtractWord) {
  struct Case {
    int n;
    const char* text;
    const char* word;
  };
  // A closing parenthesis ends a word, so 5.4321(3)abc yields 5.4321(3). Word 2 of "word" is the
  // word itself, but with leading blanks the result is blank.
  const Case cases[] = {
      {2, "CELL 0.71 5.43", "0.71"}, {1, "  P 21/c", "P"},  {1, "5.4321(3)abc", "5.4321(3)"},
      {3, "a b", ""},               {2, "word", "word"},   {2, "  word", ""},
      {3, "x  y   z", "z"},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    s.resize(20, ' ');
    ExtractWord(c.n, S(s));
    std::string want = c.word;
    want.resize(20, ' ');
    EXPECT_EQ(s, want) << c.n << " of '" << c.text << "'";
  }
}

TEST(TextUtils, ShellSort) {
  std::vector<int> v = {5, -1, 3, 9, 0, 3, 7};
  ShellSortIntegers(v, 7);
  EXPECT_EQ(v, (std::vector<int>{-1, 0, 3, 3, 5, 7, 9}));
  // A negative count sorts that many leading elements in descending order: -5 reorders the first
  // five and leaves 7 and 9 in place.
  ShellSortIntegers(v, -5);
  EXPECT_EQ(v, (std::vector<int>{5, 3, 3, 0, -1, 7, 9}));
  std::vector<int> one = {4, 1};
  ShellSortIntegers(one, 1);
  EXPECT_EQ(one, (std::vector<int>{4, 1}));
}

}  // namespace
}  // namespace torval
