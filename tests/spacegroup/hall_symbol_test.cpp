// Hall symbols against the operators of the 530 settings of an independent reference
// (tests/data/spacegroup/settings_530.txt), and the table of the library's settings by their
// Hall symbols (spacegroup/setting_hall_symbols.cpp, tools/make_hall_symbols.py).
#include "spacegroup/hall_symbol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "spacegroup/library_state.h"
#include "spacegroup/spacegroup_library.h"
#include "spacegroup/symmetry_records.h"
#include "support/spacegroup_reference.h"

namespace torval {
namespace {

using test::OperatorKey;

// The operators of x,y,z texts, sorted, translations in twelfths.
std::vector<OperatorKey> KeysOf(const std::vector<std::string>& texts) {
  std::vector<OperatorKey> keys;
  for (const std::string& text : texts) {
    SymmetryRowValues num, den, xc, yc, zc;
    ParseSymmetryOperator(text, num, den, xc, yc, zc);
    std::array<float, kOperatorNumbers + 1> row{};
    for (std::size_t r = 0; r < 3; ++r) {
      row[4 * r + 1] = xc[r];
      row[4 * r + 2] = yc[r];
      row[4 * r + 3] = zc[r];
      row[4 * r + 4] = den[r] != 0.0f ? num[r] / den[r] : 0.0f;
    }
    keys.push_back(test::OperatorKeyOf(row));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<OperatorKey> HallKeys(const std::string& hall) {
  std::vector<std::string> texts;
  std::string reason;
  EXPECT_TRUE(HallSymbolOperators(hall, texts, reason)) << hall << ": " << reason;
  return KeysOf(texts);
}

// Each Hall symbol of the table generates the operators of its setting, and names the
// setting's symbol (or, for origin choice 1, a symbol of as many operators: origin choice 2).
TEST(HallSymbols, EveryTableEntryGeneratesItsSetting) {
  const std::vector<test::ReferenceSetting> settings = test::LoadSpaceGroupSettings();
  ASSERT_EQ(settings.size(), 530u);
  ASSERT_EQ(SettingHallSymbols().size(), 530u);
  std::vector<std::string> wrong;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const HallSetting& entry = SettingHallSymbols()[i];
    const test::ReferenceSetting& s = settings[i];
    if (HallKeys(std::string(entry.hall)) != s.operators) wrong.push_back(std::string(entry.hall) + ": operators");
    if (!s.symbols.empty()) {
      if (entry.symbol != s.symbols[0]) wrong.push_back(std::string(entry.hall) + ": symbol " + std::string(entry.symbol));
      continue;
    }
    ConsoleCapture console;
    SymbolText symbol;
    symbol.Assign(entry.symbol);
    static OperatorTable ops;
    int count = 0;
    BuildSpaceGroupOperators(symbol, count, ops);
    if (count != s.order) wrong.push_back(std::string(entry.hall) + ": origin choice 2 " + std::string(entry.symbol));
  }
  EXPECT_TRUE(wrong.empty()) << [&] {
    std::string all;
    for (const std::string& w : wrong) all += w + "\n";
    return all;
  }();
}

// Writings of one symbol: case, blanks and the two forms of a change of basis.
TEST(HallSymbols, WritingsOfOneSymbolGiveTheSameOperators) {
  const std::pair<const char*, const char*> cases[] = {
      {"-P 2ybc", "-p 2YBC"},
      {"-P 2ybc", "  -P   2ybc\t"},
      {"-P 6c 2c", "-P 6c 2\"c"},                 // the second axis defaults to ' after a sixfold; " differs
      {"P 31 2c (0 0 1)", "P 31 2c (x,y,z+1/12)"},
      {"P 61 2 (0 0 -1)", "P 61 2 ( 0  0 -1 )"},
      {"F 4d 2 3 -1d", "f 4D 2x 3* -1D"},          // the axes Hall's rules supply, written out
  };
  for (const auto& [a, b] : cases) {
    SCOPED_TRACE(std::string(a) + " | " + b);
    const bool same = std::string(b).find('"') == std::string::npos;
    EXPECT_EQ(HallKeys(a) == HallKeys(b), same);
  }
}

TEST(HallSymbols, WhatIsNoHallSymbolIsRefusedWithTheReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "blank"},
      {"Q 2", "no lattice letter"},
      {"-", "no lattice letter"},
      {"P", "one to four matrix symbols"},
      {"P 2 2 2 2 2", "one to four matrix symbols"},
      {"P 7", "no rotation order"},
      {"P 2q", "the character 'q'"},
      {"P 22", "screw part"},
      {"P 3 3", "no axis"},
      {"P 2 (0 0 1", "not closed"},
      {"P 2 (0 0)", "change of basis does not read"},
      {"P 4 (2x,y,z)", "change of basis does not read"},
      {"P 2 (x,y,z+1/0)", "change of basis does not read"},
      {"P 2 (x,y,z+w)", "change of basis does not read"},
      {"P 6 4x", "more than 192 operators"},
  };
  for (const auto& [symbol, why] : cases) {
    std::vector<std::string> texts{"x"};
    std::string reason;
    EXPECT_FALSE(HallSymbolOperators(symbol, texts, reason)) << symbol;
    EXPECT_NE(reason.find(why), std::string::npos) << symbol << ": " << reason;
    EXPECT_NE(reason.find(std::string("'") + symbol + "'"), std::string::npos) << reason;
    EXPECT_TRUE(texts.empty()) << symbol;
  }
}

}  // namespace
}  // namespace torval
