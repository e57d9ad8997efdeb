/*
 * Checks what InterpretSpaceGroupSymbol makes of a typed symbol: the Laue code, unique axis and
 * generator list it stores, and the lines it sends to the listing and the console. Interpret
 * clears the globals, runs one symbol under both captures and copies everything into an Outcome,
 * so a test can compare results after the captures are gone. Rejection is told by a unique axis of
 * 4, whereas a warning alone leaves the interpreted result in place.
 */
#include "engine/symmetry/space_group_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/state.h"

namespace torval {
namespace {

struct Outcome {
  int laue_code;
  int unique_axis;
  std::vector<int> generators;  // up to the closing 0
  std::vector<std::string> listing;
  std::string console;
};

// Both captures must exist before the symbol is interpreted, because the first listing line
// already echoes it.
Outcome Interpret(const char* text) {
  ClearEngineCommons();
  ConsoleCapture console;
  ListingCapture listing;
  SymbolText symbol;
  EXPECT_TRUE(symbol.Assign(text));
  InterpretSpaceGroupSymbol(symbol);
  const CurrentPhaseSymmetry& ps = g_current_phase_symmetry;
  Outcome out{ps.laue_code, ps.unique_axis, {}, listing.Lines(), console.Text()};
  // A zero closes the generator list, and at most ten entries are read when none is found.
  for (int i = 1; i <= 10 && ps.generators[i] != 0; ++i) out.generators.push_back(ps.generators[i]);
  return out;
}

// The listing shows the symbol in a field of 20. A longer s must not be passed, since the unsigned
// difference would wrap to a huge count.
std::string Padded(const std::string& s) { return s + std::string(20 - s.size(), ' '); }

TEST(SpaceGroupSetup, ListsAndInterpretsSymbols) {
  Outcome o = Interpret("P 21/C");
  EXPECT_EQ(o.listing, (std::vector<std::string>{" THE SPACE GROUP IS " + Padded("P 21/C"), " THE SPACE GROUP IS " + Padded("P 21/C")}));
  EXPECT_EQ(o.laue_code, 2);
  EXPECT_EQ(o.unique_axis, 2);
  EXPECT_EQ(o.generators, (std::vector<int>{0x342, 0x260}));

  o = Interpret("p 21/c");
  EXPECT_EQ(o.listing[0], " THE SPACE GROUP IS " + Padded("p 21/c"));
  // The first line echoes the symbol as typed and the second shows it as interpreted, here in
  // capitals. For F M -3 M the second line also loses the minus sign.
  EXPECT_EQ(o.listing[1], " THE SPACE GROUP IS " + Padded("P 21/C"));
  EXPECT_EQ(o.generators, (std::vector<int>{0x342, 0x260}));

  o = Interpret("F M -3 M");
  EXPECT_EQ(o.listing[1], " THE SPACE GROUP IS " + Padded("F M 3 M"));
  EXPECT_EQ(o.laue_code, 14);
  EXPECT_EQ(o.unique_axis, 0);
  EXPECT_EQ(o.generators, (std::vector<int>{0x240, 0x204, 0x4000, 0x100, 0x2, 0x20, 0x11}));

  struct Case {
    const char* symbol;
    int laue, axis;
    std::vector<int> generators;
  };
  const Case cases[] = {
      {"P 1", 1, 0, {}},
      {"P -1", 1, 0, {0x122}},
      {"R -3 M", 9, 0, {0x2000, 0x2004, 0x122, 0x33}},
      {"R -3 M R", 7, 0, {0x4000, 0x122, 0x11}},
      {"R 3 H", 8, 0, {0x2000, 0x2004}},
      {"P 2/M 1 1", 2, 1, {}},
      {"P 1 2/M 1", 2, 2, {}},
      {"P 1 1 2/M", 2, 3, {}},
      {"P 4/N B M", 5, 0, {0x17, 0x66, 0x144, 0x42}},
      {"P 4 2 2", 5, 0, {0x13, 0x22, 0x102}},
  };
  for (const Case& c : cases) {
    o = Interpret(c.symbol);
    EXPECT_EQ(o.laue_code, c.laue) << c.symbol;
    EXPECT_EQ(o.unique_axis, c.axis) << c.symbol;
    // An empty list in the table means that the generators are not compared, except for P 1, which
    // truly has none.
    if (!c.generators.empty() || std::string(c.symbol) == "P 1") {
      EXPECT_EQ(o.generators, c.generators) << c.symbol;
    }
    EXPECT_EQ(o.console, "") << c.symbol;
  }
}

TEST(SpaceGroupSetup, WarnsAndRejects) {
  // The stray character after a complete symbol only draws a warning; the generators are those of
  // P 21/C.
  Outcome o = Interpret("P 21/C*");
  EXPECT_EQ(o.console, " *** WARNING  UNINTERPRETED SPACE GROUP SYMBOL *\n");
  EXPECT_EQ(o.laue_code, 2);
  EXPECT_EQ(o.generators, (std::vector<int>{0x342, 0x260}));

  o = Interpret("X 1");
  EXPECT_EQ(o.console, " *** WARNING  UNINTERPRETED SPACE GROUP SYMBOL X\n");
  EXPECT_EQ(o.unique_axis, 4);
  // Guards the indexing from the end of the listing below.
  ASSERT_GE(o.listing.size(), 5u);
  EXPECT_EQ(o.listing[o.listing.size() - 3], " ***** DID YOU TYPE THIS RECORD CORRECTLY?");
  EXPECT_EQ(o.listing[o.listing.size() - 2], "       ERRORS OF SOME SORT WERE DETECTED.");
  EXPECT_EQ(o.listing.back(), "       THE RECORD WAS READ AS: " + Padded("X 1"));

  // A lone lattice letter and an empty symbol are rejected without a console warning, so the
  // listing alone explains them.
  for (const char* s : {"P", ""}) {
    o = Interpret(s);
    EXPECT_EQ(o.unique_axis, 4) << "'" << s << "'";
    EXPECT_EQ(o.console, "") << "'" << s << "'";
    EXPECT_EQ(o.listing.back(), "       THE RECORD WAS READ AS: " + Padded(s));
  }
}

}  // namespace
}  // namespace torval
