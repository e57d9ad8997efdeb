#include "import/cif_space_group.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "import/origin_choice.h"
#include "spacegroup/spacegroup_library.h"
#include "support/test_support.h"

namespace torval::test {
namespace {

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

struct SymbolCase {
  std::string text;
  std::string setting;
};

struct SymbolReference {
  std::map<std::string, std::vector<std::string>> settings;  // name -> operator texts
  std::vector<SymbolCase> symbols;
};

// tests/data/import/cif_symbols.txt, written by tools/make_cif_symbol_reference.py.
SymbolReference LoadSymbolReference() {
  SymbolReference ref;
  std::ifstream in(DataPath("import/cif_symbols.txt"));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = SplitAt(line, '\t');
    if (f.size() != 3) continue;
    if (f[0] == "SETTING") ref.settings[f[1]] = SplitAt(f[2], ';');
    if (f[0] == "SYMBOL") ref.symbols.push_back({f[1], f[2]});
  }
  return ref;
}

// Non-standard C-centred tetragonal settings that the library reads as other operators (and
// C4221, which the compact reading takes as C 42 2 1); a file's operator loop refuses them.
const std::set<std::string> kLibraryGroupDiffers{"C 4 2 21", "C 42 2 1", "C -4 2 B"};

// Every symbol writing of every setting (all seven crystal systems, short, full, compact,
// with suffixes) gives the operators gemmi gives for it: the same set, with the origin where
// gemmi has it unless the symbol asks for origin choice 1, which the library builds as
// origin choice 2 (the shift then takes the atoms there).
TEST(CifSpaceGroup, SymbolWritingsGiveGemmisOperators) {
  const SymbolReference ref = LoadSymbolReference();
  ASSERT_GT(ref.symbols.size(), 1000u);
  ConsoleCapture console;
  int shifted = 0;
  int in_table = 0;
  for (const SymbolCase& c : ref.symbols) {
    SCOPED_TRACE(c.text);
    CifSymbol result;
    ASSERT_EQ(NormalizeCifSymbol(c.text, result), kCifSymbolOk) << result.reason;
    SymbolText symbol = result.symbol;
    int count = 0;
    static OperatorTable ops;
    BuildSpaceGroupOperators(symbol, count, ops);
    const std::vector<std::string>& texts = ref.settings.at(c.setting);
    EXPECT_EQ(count, static_cast<int>(texts.size())) << result.symbol.Str();
    std::array<float, 3> shift{};
    const bool match = MatchCifOperators(texts, ops, count, shift);
    EXPECT_EQ(match, kLibraryGroupDiffers.count(std::string(result.symbol.Trimmed())) == 0) << result.symbol.Str();
    const bool origin_one = c.setting.size() > 2 && c.setting.substr(c.setting.size() - 2) == ":1";
    EXPECT_EQ(result.origin_choice == 1, origin_one);
    if (origin_one && FindOriginChoiceGroup(result.symbol) > 0) {
      // The origin table's shift takes gemmi's operators of origin choice 1 to the library's
      // (without an operator loop the import moves the atoms by it; other settings of origin
      // choice 1 are refused there).
      std::array<float, 3> table{};
      GetOriginShift(FindOriginChoiceGroup(result.symbol), table[0], table[1], table[2]);
      EXPECT_TRUE(CifOperatorsAgreeAfterShift(texts, ops, count, table)) << result.symbol.Str();
      ++in_table;
    }
    if (shift != std::array<float, 3>{0.0f, 0.0f, 0.0f}) {
      ++shifted;
      if (!origin_one) ADD_FAILURE() << "origin differs from gemmi's: " << result.symbol.Str();
    }
  }
  EXPECT_GT(shifted, 40);   // the origin-choice-1 writings
  EXPECT_GE(in_table, 48);  // the 24 groups in their standard settings, each written twice
}

// A space-group number in brackets after the symbol is a comment, as a brace comment is; the
// brackets of a screw axis are not. A brace comment that names an origin choice gives it.
TEST(CifSpaceGroup, CommentsAfterTheSymbol) {
  struct Case {
    const char* text;
    const char* symbol;
    int origin_choice;
  };
  const Case cases[] = {
      {"P 21/c (No. 14)", "P 21/C", 0},
      {"Pnma (62)", "P N M A", 0},
      {"P 21/c (#14)", "P 21/C", 0},
      {"P 2(1)/c", "P 21/C", 0},
      {"P 21 21 2 (18)", "P 21 21 2", 0},
      {"P -1 (No. 2)", "P -1", 0},
      {"F d -3 m {origin choice 1}", "F D 3 M", 1},
      {"Fd-3m {Origin Choice 2}", "F D 3 M", 2},
      {"F d -3 m:1 {origin choice 1}", "F D 3 M", 1},
  };
  ConsoleCapture console;
  for (const Case& c : cases) {
    CifSymbol result;
    ASSERT_EQ(NormalizeCifSymbol(c.text, result), kCifSymbolOk) << c.text << ": " << result.reason;
    EXPECT_EQ(result.symbol.Str(), c.symbol) << c.text;
    EXPECT_EQ(result.origin_choice, c.origin_choice) << c.text;
  }
}

TEST(CifSpaceGroup, SymbolsThatAreRefused) {
  const char* const refused[] = {
      "",            // blank
      "P 21/c:3",    // no such suffix
      "P 21/c:ab",   //
      "P 63/m:R",    // axes of a rhombohedral group after another lattice
      "Q 21/c",      // no lattice letter
      "P 21/q",      // no axis or plane
      "P21/q",       // compact, would lose the q
      "Pq",          //
      "P 21/c 21/c 21/c 21/c 21/c",  // too long
      "F d -3 m:2 {origin choice 1}",  // two origin choices
      "P 21/c (No. 231)",              // no space-group number: not dropped
      "P 2 (1) 2 (1) 2 (1)",           // screws written apart: no "(1)" is dropped as a number
  };
  ConsoleCapture console;
  for (const char* text : refused) {
    CifSymbol result;
    EXPECT_EQ(NormalizeCifSymbol(text, result), kCifSymbolRefused) << text << " -> " << result.symbol.Str();
    EXPECT_NE(result.reason.find(text), std::string::npos) << result.reason;
  }
}

}  // namespace
}  // namespace torval::test
