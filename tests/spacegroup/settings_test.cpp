// Every one of the 530 Hall settings of the International Tables, by its short and full symbols
// in this system's form, against the operators of an independent reference
// (tests/data/spacegroup/settings_530.txt, written by tools/make_spacegroup_settings.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "spacegroup/library_state.h"
#include "spacegroup/spacegroup_library.h"
#include "support/spacegroup_reference.h"

namespace torval {
namespace {

using test::OperatorKey;
using test::ReferenceSetting;

class Settings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { settings_ = new std::vector<ReferenceSetting>(test::LoadSpaceGroupSettings()); }
  static void TearDownTestSuite() {
    delete settings_;
    settings_ = nullptr;
  }
  static std::vector<ReferenceSetting>* settings_;
};
std::vector<ReferenceSetting>* Settings::settings_ = nullptr;

// The library's operators of `text`, sorted; empty when the symbol is refused.
std::vector<OperatorKey> LibraryOperatorsOf(const std::string& text) {
  ConsoleCapture console;
  SymbolText symbol;
  symbol.AssignCut(text);
  static OperatorTable ops;
  int count = 0;
  BuildSpaceGroupOperators(symbol, count, ops);
  std::vector<OperatorKey> keys;
  for (int n = 1; n <= count; ++n) keys.push_back(test::OperatorKeyOf(ops[static_cast<std::size_t>(n)]));
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST_F(Settings, EverySymbolGivesItsSettingOrIsRefused) {
  ASSERT_EQ(settings_->size(), 530u);
  std::vector<std::string> wrong;
  for (const ReferenceSetting& s : *settings_) {
    for (const std::string& text : s.symbols) {
      const std::vector<OperatorKey> got = LibraryOperatorsOf(text);
      const bool class_right = g_library_symbol_symmetry.laue_code == s.laue && g_library_symbol_symmetry.unique_axis == s.unique_axis;
      if (got != s.operators || !class_right) {
        wrong.push_back(std::to_string(s.hall) + " '" + text + "' " + std::to_string(got.size()) + "/" + std::to_string(s.order) +
                        (class_right ? "" : " laue " + std::to_string(g_library_symbol_symmetry.laue_code)));
      }
    }
    for (const std::string& text : s.refused) {
      if (!LibraryOperatorsOf(text).empty()) wrong.push_back(std::to_string(s.hall) + " '" + text + "' not refused");
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong:\n" << [&] {
    std::string all;
    for (const std::string& w : wrong) all += w + "\n";
    return all;
  }();
}

// Doubled blanks between the fields change nothing, and a symbol with an origin choice
// appended is refused: the symbol alone names origin choice 2.
TEST_F(Settings, DoubledBlanksAndOriginChoices) {
  std::vector<std::string> wrong;
  for (const ReferenceSetting& s : *settings_) {
    for (const std::string& text : s.symbols) {
      std::string doubled;
      for (const char c : text) doubled += c == ' ' ? std::string("  ") : std::string(1, c);
      if (doubled.size() <= kSymbolWidth && LibraryOperatorsOf(doubled) != s.operators) wrong.push_back("'" + doubled + "'");
    }
    for (const std::string& text : s.origin1_symbols) {
      for (const char* choice : {" :1", ":1", " ORIGIN 1"}) {
        const std::string with_choice = text + choice;
        if (with_choice.size() <= kSymbolWidth && !LibraryOperatorsOf(with_choice).empty()) wrong.push_back("'" + with_choice + "'");
      }
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong:\n" << [&] {
    std::string all;
    for (const std::string& w : wrong) all += w + "\n";
    return all;
  }();
}

}  // namespace
}  // namespace torval
