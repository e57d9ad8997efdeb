/*
 * Checks the element lookups in both directions, from symbol to number and from number to symbol,
 * weight and electron count. Numbers run from 1, with water (99) and deuterium (100) following the
 * real elements. Unknown input yields 0 or blanks.
 */
#include "engine/model/elements.h"

#include <gtest/gtest.h>

#include <string>

namespace torval {
namespace {

// Only the first two characters count, and they must match in case and padding: "Fe3+" gives 26,
// while "H" without its blank, "FE" and "C1" give 0.
TEST(GetElementNumber, FindsSymbolsExactly) {
  const struct {
    std::string text;
    int number;
  } cases[] = {
      {"H ", 1},    {"He", 2},   {"Cf", 98},   {"Ow", 99},  {"D ", 100}, {"Fe", 26},
      {"Ca", 20},   {"C ", 6},   {"Dy", 66},   {"Fe  ", 26}, {"Fe3+", 26}, {"U ", 92},
      {"FE", 0},    {"fe", 0},   {" C", 0},    {"C1", 0},   {"D1", 0},   {"  ", 0},
      {"H", 0},     {"", 0},     {"Xx", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetElementNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(GetElementSymbol, GivesTwoCharactersOrBlanks) {
  const struct {
    int number;
    const char* symbol;
    float weight;
  } cases[] = {
      {1, "H ", 1.0078f}, {26, "Fe", 55.847f}, {43, "Tc", 98.9062f}, {96, "Cm", 247.0f},
      {97, "Bk", 247.0f}, {99, "Ow", 18.015f}, {100, "D ", 2.0141f}, {0, "  ", 0.0f},
      {-1, "  ", 0.0f},   {101, "  ", 0.0f},   {1000, "  ", 0.0f},
  };
  for (const auto& c : cases) {
    ElementSymbol symbol;
    // Filling the symbol beforehand shows that an out-of-range number overwrites it with blanks
    // and does not leave the old text standing.
    symbol.Assign("Zz");
    GetElementSymbol(symbol, c.number);
    EXPECT_EQ(symbol.View(), c.symbol) << c.number;
    EXPECT_EQ(GetAtomicWeight(c.number), c.weight) << c.number;
  }
}

// The electrons an entry adds to F(000): its atomic number, 10 for a water molecule, 1 for
// deuterium (one proton, as hydrogen).
TEST(GetElectronCount, AtomicNumberExceptWaterAndDeuterium) {
  const struct {
    int number;
    int electrons;
  } cases[] = {
      {1, 1}, {8, 8}, {14, 14}, {98, 98}, {99, 10}, {100, 1}, {0, 0}, {-1, 0}, {101, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetElectronCount(c.number), c.electrons) << c.number;
}

// The round trip also catches a symbol entered twice, because a lookup by text can return just one
// of the two numbers.
TEST(ElementTables, SymbolsRoundTripAndWeightsArePositive) {
  for (int n = 1; n <= kElementCount; ++n) {
    ElementSymbol symbol;
    GetElementSymbol(symbol, n);
    EXPECT_EQ(GetElementNumber(symbol.View()), n);
    EXPECT_GT(GetAtomicWeight(n), 0.0f);
  }
  // The table runs by atomic number, not by mass.
  EXPECT_GT(GetAtomicWeight(52), GetAtomicWeight(53));  // Te, I
  EXPECT_GT(GetAtomicWeight(18), GetAtomicWeight(19));  // Ar, K
  EXPECT_GT(GetAtomicWeight(94), GetAtomicWeight(95));  // Pu, Am
}

}  // namespace
}  // namespace torval
