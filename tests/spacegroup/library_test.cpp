/*
 * Checks the library calls that turn a symbol into operators or operator texts, find a crystal
 * system or Laue class, and read lattice and symmetry records. Symbols are rewritten in place, so
 * several tests compare the symbol after the call as well as the result. A ConsoleCapture set up
 * before the call collects the console lines, which lets a test require an exact message after a
 * failure and silence after a success. Markers placed in output tables show which entries a call
 * leaves alone.
 */
#include "spacegroup/spacegroup_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "spacegroup/laue_class.h"
#include "spacegroup/library_state.h"
#include "spacegroup/sg_test_util.h"
#include "spacegroup/symmetry_records.h"

namespace torval {
namespace {

using test::OperatorFromText;
using test::SameOperator;

// Gives the tests a symbol object they can keep, because the calls under test change it and its
// new text is compared.
SymbolText Symbol(const char* text) {
  SymbolText s;
  s.AssignCut(text);
  return s;
}

TEST(BuildSpaceGroupOperators, SymbolsAndTheirOperators) {
  ConsoleCapture console;
  // One table serves three symbols in turn, from 192 operators down to 1, so the count and not the
  // table says how many entries belong to the last symbol.
  OperatorTable ops{};
  int count = -1;
  SymbolText s = Symbol("p 21/c");
  BuildSpaceGroupOperators(s, count, ops);
  EXPECT_EQ(s.Str(), "P 21/C");
  ASSERT_EQ(count, 4);
  const char* expected[] = {"x,y,z", "-x,y+1/2,-z+1/2", "x,-y+1/2,z+1/2", "-x,-y,-z"};
  // Operators start at index 1 and the expected texts at 0.
  for (int n = 0; n < 4; ++n) EXPECT_TRUE(SameOperator(ops[static_cast<std::size_t>(n + 1)], OperatorFromText(expected[n])));

  s = Symbol("F M -3 M");
  BuildSpaceGroupOperators(s, count, ops);
  EXPECT_EQ(s.Str(), "F M 3 M");
  EXPECT_EQ(count, 192);
  s = Symbol("P 1");
  BuildSpaceGroupOperators(s, count, ops);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(SameOperator(ops[1], OperatorFromText("x,y,z")));
  EXPECT_EQ(console.Text(), "");
}

TEST(BuildSpaceGroupOperators, FailuresAreReportedAndNothingEnds) {
  struct Case {
    const char* symbol;
    std::vector<std::string> lines;
  };
  // A refusal with a reason writes the reason first and the status line second; the others write
  // the status line alone. The reason quotes the symbol after normalisation, so "P M -3 1" is
  // reported as P M 3 1.
  const Case cases[] = {
      {"P 2 M", {" Spacegroup error =     2"}},
      {"P 2 2 X", {" Spacegroup error =     1"}},
      {"P4/MMM", {" Space group symbol needs a blank after its lattice letter: P4/MMM", " Spacegroup error =     2"}},
      {"R 4", {" Space group symbol with lattice R needs 3 or -3 as its first axis: R 4", " Spacegroup error =     2"}},
      {"P 4/4", {" Space group symbol has an axis after a slash: P 4/4", " Spacegroup error =     2"}},
      {"C 3", {" Space group symbol gives operators that do not form a group: C 3", " Spacegroup error =     2"}},
      {"P M -3 1", {" Space group symbol names another Laue class than its operators have: P M 3 1", " Spacegroup error =     2"}},
      {"P N N N :1", {" Space group symbol has text after its fields; origin choice 2 is used for centrosymmetric groups "
                      "with two origins, and Change origin in the phase dialog converts coordinates from origin choice 1: "
                      "P N N N :1",
                      " Spacegroup error =     2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    ConsoleCapture console;
    OperatorTable ops{};
    // A value no operator would hold here. It must survive the failed call, which sets the count
    // to 0 but leaves the table alone.
    ops[1][1] = 42.0f;
    int count = -1;
    SymbolText s = Symbol(c.symbol);
    BuildSpaceGroupOperators(s, count, ops);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ops[1][1], 42.0f);
    EXPECT_EQ(console.Lines(), c.lines);
  }
}

// Full symbols are read as their short symbols, so no repeated axis moves the centre of
// symmetry off the origin, and the 192 operators of F 4/M -3 2/M stay within the capacity.
TEST(BuildSpaceGroupOperators, FullSymbolsWithoutWarnings) {
  const std::pair<const char*, int> cases[] = {{"P -3 2/C 1", 12}, {"F 4/M -3 2/M", 192}, {"P 4/M 2/M 2/M", 16}};
  for (const auto& [text, order] : cases) {
    SCOPED_TRACE(text);
    ConsoleCapture console;
    OperatorTable ops{};
    int count = 0;
    SymbolText s = Symbol(text);
    BuildSpaceGroupOperators(s, count, ops);
    EXPECT_EQ(console.Lines(), std::vector<std::string>{});
    EXPECT_EQ(count, order);
  }
}

TEST(FormatSymmetryOperators, Texts) {
  struct Case {
    const char* symbol;
    const char* normalised;
    int count;
    std::vector<std::string> first;
  };
  // In P 61 the last three operators are the first three followed by -x,-y,z+1/2: 1/3 + 1/2 gives
  // z+5/6, and 2/3 + 1/2 is 7/6, reduced to z+1/6. For the large groups only the leading texts are
  // listed.
  const Case cases[] = {
      {"P -1", "P -1", 2, {"x,y,z", "-x,-y,-z"}},
      {"P 21/c", "P 21/C", 4, {"x,y,z", "-x,y+1/2,-z+1/2", "x,-y+1/2,z+1/2", "-x,-y,-z"}},
      {"P 31", "P 31", 3, {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3"}},
      {"P 61", "P 61", 6, {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"}},
      {"I 41/a m d", "I 41/A M D", 32, {"x,y,z", "x+1/2,y+1/2,z+1/2", "-y+3/4,x+1/4,z+3/4", "-y+1/4,x+3/4,z+1/4"}},
      {"F d -3 m", "F D 3 M", 192, {"x,y,z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    OperatorTexts texts;
    // Marks the slot behind the last expected text to show that nothing is written past the count.
    // A full table has no such slot, hence the test against kMaxOperators.
    if (c.count < kMaxOperators) texts[static_cast<std::size_t>(c.count + 1)].Assign("kept");
    SymbolText s = Symbol(c.symbol);
    EXPECT_EQ(FormatSymmetryOperators(s, texts), c.count);
    EXPECT_EQ(s.Str(), c.normalised);
    for (std::size_t n = 0; n < c.first.size(); ++n) EXPECT_EQ(texts[n + 1].Str(), c.first[n]);
    if (c.count < kMaxOperators) {
      EXPECT_EQ(texts[c.count + 1].Str(), "kept");
    }
  }
}

TEST(FormatSymmetryOperators, RejectedSymbol) {
  ConsoleCapture console;
  OperatorTexts texts;
  SymbolText s = Symbol("P 2 M");
  // A refused symbol returns 0, yet the first and the last slot read x,y,z. A caller must
  // therefore go by the returned count, as the texts alone look like a valid identity.
  EXPECT_EQ(FormatSymmetryOperators(s, texts), 0);
  EXPECT_EQ(texts[1].Str(), "x,y,z");
  EXPECT_EQ(texts[192].Str(), "x,y,z");
}

TEST(FormatSymmetryOperators, TwelfthsWithoutAListedFraction) {
  const std::pair<const char*, const char*> cases[] = {
      {"x+1/12,-y+5/12,z+7/12", "x+1/12,-y+5/12,z+7/12"},
      {"-x+y+11/12,y,-z+1/2", "-x+y+11/12,y,-z+1/2"},
      {"x+1/6,y+1/3,z+5/6", "x+1/6,y+1/3,z+5/6"},
  };
  // A round trip from text to operator and back: translations such as 5/12 must come out as the
  // fraction that went in.
  for (const auto& [op, text] : cases) EXPECT_EQ(OperatorToText(OperatorFromText(op)), text);
}

TEST(FormatSymmetryFraction, Fields) {
  struct Case {
    float t;
    const char* field;
  };
  // The match is approximate: 0.335 is taken as 1/3. Up to 0.01 the field is blank, while -0.0101
  // already gets its sign. A value that fits no listed fraction, such as 0.1 or 1.0, gets a sign
  // and no digits.
  const Case cases[] = {{0.0f, "    "}, {0.01f, "    "}, {-0.0101f, "-   "}, {0.5f, "+1/2"}, {-0.25f, "-1/4"},
                        {0.335f, "+1/3"}, {0.1f, "+   "}, {1.0f, "+   "}, {0.83333f, "+5/6"}, {-0.6667f, "-2/3"}};
  for (const Case& c : cases) {
    FractionField f;
    FormatSymmetryFraction(c.t, f);
    EXPECT_EQ(std::string(f.View()), c.field) << c.t;
  }
  FractionField kept;
  kept.Assign("?abc");
  FormatSymmetryFraction(0.1f, kept);
  // For an unlisted fraction only the first character is written and the other three keep what
  // they held, so a reused field can show old digits behind a new sign.
  EXPECT_EQ(std::string(kept.View()), "+abc");
}

TEST(GetCrystalSystemFromCell, Words) {
  struct Case {
    std::array<float, 6> cell;
    const char* word;
  };
  // The word follows from the cell numbers alone. Lengths are compared closely, as 5.0001 beside 5
  // already makes the cell orthorhombic. An equal pair counts when it is a and b: 5, 5, 7 is
  // tetragonal, but 5, 6, 6 is orthorhombic.
  const Case cases[] = {
      {{5, 5, 5, 90, 90, 90}, "Cubic"},         {{5, 5, 7, 90, 90, 90}, "Tetragonal"},
      {{5, 5, 7, 90, 90, 120}, "Hexagonal"},    {{5, 5, 5, 80, 80, 80}, "Rhombohedral"},
      {{5, 5, 5, 90, 90, 120}, "Cubic"},        {{5, 5, 7, 80, 85, 95}, "Tetragonal"},
      {{5, 6, 6, 90, 90, 90}, "Orthorhombic"},  {{5, 6, 7, 90, 100, 90}, "Monoclinic"},
      {{5, 6, 7, 90, 90, 120}, "Monoclinic"},   {{5, 6, 7, 80, 85, 95}, "Triclinic"},
      {{5, 5.0001f, 5, 90, 90, 90}, "Orthorhombic"},
  };
  for (const Case& c : cases) {
    CrystalSystemWord w;
    GetCrystalSystemFromCell(c.cell, w);
    EXPECT_EQ(w.Str(), c.word);
  }
}

// These numbers are not the Laue codes of the interpreter. "P 21/c" is 3 here and 2 there, because
// this numbering separates the monoclinic axes a, b and c as 2, 3 and 4, and also keeps R lattices
// apart from P. A number does not prove that the symbol can be used: "P21/c" gets 1 here, while
// the interpreter refuses it for its missing blank.
TEST(GetLaueClassFromSymbol, Classes) {
  struct Case {
    const char* symbol;
    int code;
  };
  const Case cases[] = {
      {"P 1", 1},          {"P -1", 1},          {"P 2/m 1 1", 2},    {"P 21/b 1 1", 2},   {"P 21/c", 3},
      {"C 2/c", 3},        {"P 1 21/c 1", 3},    {"P 1 1 2/m", 4},    {"P 1 1 21/b", 4},   {"P 21 21 21", 5},
      {"P b c a", 5},      {"F d d d", 5},       {"P 4", 6},          {"P -4", 6},         {"I 41/a", 6},
      {"P 4 21 2", 7},     {"P -4 2 c", 7},      {"I 41/a m d", 7},   {"P 31", 8},         {"P -3", 8},
      {"R 3", 9},          {"R -3", 9},          {"P 3 2 1", 10},     {"P -3 m 1", 10},    {"P 3 c 1", 10},
      {"P 3 1 2", 11},     {"P -3 1 c", 11},     {"R 3 2", 12},       {"R 3 m", 12},       {"R -3 c", 12},
      {"P 6", 13},         {"P -6", 13},         {"P 63/m", 13},      {"P 6 2 2", 14},     {"P -6 2 c", 14},
      {"P 63/m m c", 14},  {"P 2 3", 15},        {"I 21 3", 15},      {"P a -3", 15},      {"F d -3", 15},
      {"P 4 3 2", 16},     {"P -4 3 n", 16},     {"F d -3 m", 16},    {"I a -3 d", 16},    {"R -3 m R", 12},
      {"R 3 2 R", 12},     {"P  4  2  2", 7},    {"p 21/c", 3},       {"P 1 2/m 1 1", 3},  {"P21/c", 1},
      {"Pm-3m", 8},        {"P 4/mmm", 6},       {"P 6/mmm", 13},     {"P 63/mcm", 13},
      // No class: the letter e is no glide here, one field after R, too short, lattice H,
      // a lower-case lattice letter of a trigonal symbol.
      {"C m c e", 0},      {"R 3 R", 0},         {"R -3 R", 0},       {"R 3 H", 0},        {"P", 0},
      {"P1", 0},           {"", 0},              {"H 3", 0},          {"p 3", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetLaueClassFromSymbol(Symbol(c.symbol)), c.code) << c.symbol;
}

TEST(LatticeRecord, Table) {
  struct Case {
    const char* data;
    int lattice;
    int centric;
  };
  // A 0 means that the record did not give the item. Pieces are separated by commas and may come
  // in either order, in either case. In "P CENTRIC" there is no comma, so the lattice is found but
  // the word is not.
  const Case cases[] = {
      {"P,CENTRIC", 1, 2},  {"c,noncentric", 7, 1}, {"CENTRIC,I", 2, 2}, {"N,R", 3, 1},    {"C      ", 7, 0},
      {"P CENTRIC", 1, 0},  {"ACENTRIC", 5, 0},     {"P,I,N", 2, 1},     {"N,CENTRIC,P", 1, 2},
      {"P,N,C", 1, 1},      {"-1", 0, 0},           {"", 0, 0},
  };
  for (const Case& c : cases) {
    // Both start at -1, which no row expects, so a call that failed to write an output would be
    // noticed, also for the blank record.
    int centric = -1;
    int lattice = -1;
    ParseLatticeRecord(c.data, centric, lattice);
    EXPECT_EQ(lattice, c.lattice) << c.data;
    EXPECT_EQ(centric, c.centric) << c.data;
  }
  // The C becomes the 70th character of the record and is not taken as a lattice, although a C at
  // the start gives 7.
  std::string tail(69, ' ');
  tail += 'C';
  int centric = 0;
  int lattice = 0;
  ParseLatticeRecord(tail, centric, lattice);
  EXPECT_EQ(lattice, 0);
}

TEST(SymmetryRecord, Table) {
  struct Row {
    // The first three are the coefficients of x, y and z, the last two the translation. The sign
    // belongs to num, and den is 0 when there is no translation, so den must be checked before
    // dividing.
    float x, y, z, num, den;
  };
  struct Case {
    const char* data;
    Row rows[3];
  };
  // A whole number before a letter is its coefficient, but a fraction is a translation: "2X" gives
  // 2x, while "1/2X" gives x+1/2. Two minus signs cancel. Translations add up before they are
  // reduced, so 1/2+1/4 is 9/12 and becomes 3/4, and 0.3333 is rounded to 4/12 and becomes 1/3.
  const Case cases[] = {
      {"X,Y,Z", {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      {"-x+1/2,y,-z", {{-1, 0, 0, 1, 2}, {0, 1, 0, 0, 0}, {0, 0, -1, 0, 0}}},
      {"1/2-X,Y,Z", {{-1, 0, 0, 1, 2}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      {"X-1/2,Y,Z", {{1, 0, 0, -1, 2}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      {"X-Y,Y,Z", {{1, -1, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      {"--X,Y,Z", {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      {"2X,Y,Z", {{2, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      {"X Y Z,Y,Z", {{1, 1, 1, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      {"1/2X,Y,Z", {{1, 0, 0, 1, 2}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      {"-1/2X,Y,Z", {{1, 0, 0, -1, 2}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      {"2*X,Y,Z", {{2, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      // Blanks after a third comma are no fourth part.
      {"x,y,z,  ", {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      // Decimal and multi-digit translations, rounded to twelfths and reduced.
      {"X+0.5,0.5+Y,Z+0.3333", {{1, 0, 0, 1, 2}, {0, 1, 0, 1, 2}, {0, 0, 1, 1, 3}}},
      {"1/12+X,Y-0.25,Z+5/12", {{1, 0, 0, 1, 12}, {0, 1, 0, -1, 4}, {0, 0, 1, 5, 12}}},
      {"x+1/2+1/4,y,z+0", {{1, 0, 0, 3, 4}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}},
      // Whole cells are dropped before the rounding, the sign kept: a huge translation too.
      {"x+5/4,y-3/2,z+2", {{1, 0, 0, 1, 4}, {0, 1, 0, -1, 2}, {0, 0, 1, 0, 0}}},
      {"-x+99999999999999999999,-y,-z+99999999999999999999.5", {{-1, 0, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, 0, -1, 0, 0}}},
      // Numbers with an exponent, as some programs write translations; one below double's range is 0.
      {"-x,y+5e-1,-z+2.5E-1", {{-1, 0, 0, 0, 0}, {0, 1, 0, 1, 2}, {0, 0, -1, 1, 4}}},
      {"x+0.25E+1,y+1e-400,z-.5e0", {{1, 0, 0, 1, 2}, {0, 1, 0, 0, 0}, {0, 0, 1, -1, 2}}},
      // An operator is read whole, however long (a file's operator; a record's reader cuts a
      // record to its 70 characters).
      {"0.5000000000000000000000000000+x,0.5000000000000000000000000000+y,0.5000000000000000000000000000+z", {{1, 0, 0, 1, 2}, {0, 1, 0, 1, 2}, {0, 0, 1, 1, 2}}},
      {"x,y,                                                                      -z+1/2", {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, -1, 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    ConsoleCapture console;
    SymmetryRowValues num, den, xc, yc, zc;
    ParseSymmetryOperator(c.data, num, den, xc, yc, zc);
    for (std::size_t r = 0; r < 3; ++r) {
      // The arrays are arranged by letter and indexed by row. For "X-Y,Y,Z" row 0 has xc[0] = 1
      // and yc[0] = -1.
      EXPECT_EQ(xc[r], c.rows[r].x) << r;
      EXPECT_EQ(yc[r], c.rows[r].y) << r;
      EXPECT_EQ(zc[r], c.rows[r].z) << r;
      EXPECT_EQ(num[r], c.rows[r].num) << r;
      EXPECT_EQ(den[r], c.rows[r].den) << r;
    }
    EXPECT_EQ(console.Text(), "");
  }
}

// A coefficient beyond single precision is no finite number: the operator is refused, named,
// with every row 0.
TEST(SymmetryRecord, NumbersThatAreNotFiniteRefuseTheOperator) {
  ConsoleCapture console;
  SymmetryRowValues num, den, xc, yc, zc;
  // Forty-five nines are about 1e45, above the largest float of about 3.4e38 though still within
  // double.
  const std::string text = "x," + std::string(45, '9') + "y,z";
  EXPECT_EQ(ParseSymmetryOperator(text, num, den, xc, yc, zc), 1);
  EXPECT_EQ(console.Lines(), std::vector<std::string>{" Symmetry operator X," + std::string(45, '9') +
                                                      "Y,Z holds a number that is not finite: not read"});
  for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(xc[r] + yc[r] + zc[r] + num[r] + den[r], 0.0f) << r;
  // A translation of 1e20 is accepted where a coefficient of 1e45 is not, because whole cells are
  // taken off a translation before it is stored.
  EXPECT_EQ(ParseSymmetryOperator("-x+99999999999999999999,-y,-z", num, den, xc, yc, zc), 0);
  // A translation beyond double's range.
  EXPECT_EQ(ParseSymmetryOperator("-x+1e400,y,-z", num, den, xc, yc, zc), 1);
  EXPECT_EQ(console.Lines().back(), " Symmetry operator -X+1E400,Y,-Z holds a number that is not finite: not read");
}

// A piece that cannot be read refuses the operator, named once with its first such piece:
// read without it, the operator would be another.
TEST(SymmetryRecord, UnreadablePiecesRefuseTheOperator) {
  struct Case {
    const char* text;
    const char* line;
  };
  // The first row has two unreadable pieces, Q and 1/, and only the first is named. In the last
  // row each letter appears once with plus and once with minus, so the three parts add up to zero
  // and the rotation has no inverse.
  const Case cases[] = {
      {"-x+1/2,y+Q,z+1/", " Cannot read 'Q' in symmetry operator -X+1/2,Y+Q,Z+1/: not read"},
      {"x,y,z+1/0", " Cannot read '1/0' in symmetry operator X,Y,Z+1/0: not read"},
      {"x,y,z+1/", " Cannot read '1/' in symmetry operator X,Y,Z+1/: not read"},
      // A fourth part would be dropped: which operator is meant is not known.
      {"x,y,z,x", " Symmetry operator X,Y,Z,X has more than three parts: not read"},
      // A part that is missing, blank or a number alone, and a rotation without an inverse, map the
      // cell onto a plane or a line.
      {"x,y", " Symmetry operator X,Y has a part without x, y or z: not read"},
      {"x,y,  ", " Symmetry operator X,Y, has a part without x, y or z: not read"},
      {"x,y,1/2", " Symmetry operator X,Y,1/2 has a part without x, y or z: not read"},
      {"x,x,z", " Symmetry operator X,X,Z has a rotation without an inverse: not read"},
      {"x-y,y-z,z-x", " Symmetry operator X-Y,Y-Z,Z-X has a rotation without an inverse: not read"},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    SymmetryRowValues num, den, xc, yc, zc;
    EXPECT_EQ(ParseSymmetryOperator(c.text, num, den, xc, yc, zc), 1) << c.text;
    for (std::size_t r = 0; r < 3; ++r) {
      // Absolute values keep entries of opposite sign, such as those of x-y, from cancelling and
      // hiding a row that was not cleared.
      EXPECT_EQ(std::fabs(xc[r]) + std::fabs(yc[r]) + std::fabs(zc[r]) + std::fabs(num[r]) + den[r], 0.0f) << c.text;
    }
    EXPECT_EQ(console.Lines(), std::vector<std::string>{c.line});
  }
}

// What keeps an operator from reading, said without a console line: the first piece that does
// not read, or a number that is not finite; nothing for an operator that reads.
TEST(SymmetryRecord, ProblemOfAnOperatorIsToldQuietly) {
  struct Case {
    const char* text;
    const char* problem;
  };
  // An empty text means that the operator reads. In "x+1E" no digits follow the E, so it is no
  // exponent and is named as the unreadable piece. The coefficient 1e39 fits a double but not a
  // float, so it counts as not finite.
  const Case cases[] = {
      {"-x,y+5e-1,-z", ""},
      {"-x+1/2,y+Q,z+1/", "cannot read 'Q'"},
      {"x,y+1/0,z", "cannot read '1/0'"},
      {"x+1E,y,z", "cannot read 'E'"},
      {"-x+1e400,y,-z", "it holds a number that is not finite"},
      {"x,-1e39y,z", "it holds a number that is not finite"},
      {"-x,y+1/2,-z,x", "it has more than three parts"},
      {"-x,y+1/2", "it has a part without x, y or z"},
      {"x,-x,z+1/2", "it has a rotation without an inverse"},
      {"x,y,                                                                      z+Q", "cannot read 'Q'"},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    EXPECT_EQ(SymmetryOperatorProblem(c.text), c.problem) << c.text;
    // Unlike ParseSymmetryOperator, this call hands its finding to the caller and writes no line,
    // even for an operator that is refused.
    EXPECT_EQ(console.Text(), "") << c.text;
  }
}

}  // namespace
}  // namespace torval
