/*
 * Checks how generator codes become symmetry operators. A test point is placed first in an orbit,
 * the codes add its images, and decoding turns the points back into operators that are compared
 * with x,y,z texts. Some tests go through the shared library state, where the codes must be set
 * before they are expanded; others call the orbit, reduction and decoding steps directly on local
 * data. Codes, points and operators are counted from 1, and a code of 0 ends a list.
 */
#include "spacegroup/operator_generation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spacegroup/library_state.h"
#include "spacegroup/sg_test_util.h"
#include "spacegroup/symbol_interpreter.h"

namespace torval {
namespace {

using test::OperatorFromText;
using test::SameOperator;

void SetGenerators(std::initializer_list<int> codes) {
  GeneratorList g{};
  int s = 0;
  // Slot 0 stays unused because s is raised before it is used as an index. The zeros that g starts
  // with close the list behind the last code, so an empty list is valid and yields the identity
  // alone.
  for (const int c : codes) g[static_cast<std::size_t>(++s)] = c;
  g_library_symbol_symmetry.generators = g;
}

// Generates from the given codes and checks the operators in order.
void ExpectOperators(std::initializer_list<int> codes, const std::vector<std::string>& texts) {
  ResetSpaceGroupLibrary();
  SetGenerators(codes);
  int status = -1;
  ExpandGeneratorsToOperators(status);
  ASSERT_EQ(status, kGenerationOk);
  ASSERT_EQ(g_library_operators.operator_count, static_cast<int>(texts.size()));
  EXPECT_EQ(g_library_symbol_symmetry.operator_count, static_cast<int>(texts.size()));
  for (std::size_t n = 0; n < texts.size(); ++n) {
    // Texts count from 0 and operators from 1, so text n belongs to operator n + 1.
    EXPECT_TRUE(SameOperator(g_library_operators.operators[n + 1], OperatorFromText(texts[n]))) << "operator " << n + 1 << " " << texts[n];
  }
}

struct ImageCase {
  int code;
  const char* image;  // the operation of an ordinary code, or the first image of a pair
  const char* second;
};

TEST(GeneratorCodes, ImagesOfOneCode) {
  const ImageCase cases[] = {
      {0x122, "-x,-y,-z", nullptr},      {0x342, "-x,y+1/2,-z+1/2", nullptr},
      {0x44, "x+1/2,y+1/2,z", nullptr},  {0x13, "-y,x,z", nullptr},
      {0x911, "y,x,-z+1/3", nullptr},    {0x499, "y+1/4,x+1/4,z+1/4", nullptr},
      {0x1111, "y,x,-z+2/3", nullptr},   {0x933, "-y,-x,-z+1/3", nullptr},
      {0x4, "x+1/2,y,z", nullptr},       {0x8, "x+1/4,y,z", nullptr},
      {0xC, "x+3/4,y,z", nullptr},       {0x2004, "-y,x-y,z", "-x+y,-x,z"},
      {0x2008, "-y,x-y,z+1/3", "-x+y,-x,z+2/3"}, {0x200C, "-y,x-y,z+2/3", "-x+y,-x,z+1/3"},
      {0x4000, "z,x,y", "y,z,x"},        {0x2000, "x+1/3,y+2/3,z+2/3", "x+2/3,y+1/3,z+1/3"},
  };
  for (const ImageCase& c : cases) {
    // The trace prints the code in decimal: a failure of 0x342 is shown as 834.
    SCOPED_TRACE(c.code);
    OrbitPoints orbit;
    orbit.x[1] = kTestPointX;
    orbit.y[1] = kTestPointY;
    orbit.z[1] = kTestPointZ;
    GeneratorList g{};
    g[1] = c.code;
    SkipRedundantGenerators observer;
    ASSERT_EQ(BuildOrbit(orbit, g, CellBoundary::kAboveLimit, observer), kGenerationOk);
    OperatorTable ops{};
    // One code gives the identity plus its one or two images, even where these are no group: 0x13
    // ends here with two points, while ExpandGeneratorsToOperators refuses the same list.
    ASSERT_EQ(DecodeOrbit(orbit, ops), c.second != nullptr ? 3 : 2);
    EXPECT_TRUE(SameOperator(ops[1], OperatorFromText("x,y,z")));
    EXPECT_TRUE(SameOperator(ops[2], OperatorFromText(c.image)));
    if (c.second != nullptr) {
      EXPECT_TRUE(SameOperator(ops[3], OperatorFromText(c.second)));
    }
  }
}

TEST(OperatorGeneration, OrderOfTheOperators) {
  ExpectOperators({}, {"x,y,z"});
  // The fourth operator is the second code applied to the second operator: -(y+1/2)+1/2 is -y, and
  // (-z+1/2)+1/2 is -z+1, reduced to -z.
  ExpectOperators({0x342, 0x260}, {"x,y,z", "-x,y+1/2,-z+1/2", "x,-y+1/2,z+1/2", "-x,-y,-z"});
  // The pair of the threefold is applied to one centring point after the other, which gives 3 x 3
  // operators. For the second point -(y+2/3) is reduced to -y+1/3.
  ExpectOperators({0x2000, 0x2004}, {"x,y,z", "x+1/3,y+2/3,z+2/3", "x+2/3,y+1/3,z+1/3", "-y,x-y,z", "-x+y,-x,z",
                                     "-y+1/3,x-y+2/3,z+2/3", "-x+y+1/3,-x+2/3,z+2/3", "-y+2/3,x-y+1/3,z+1/3",
                                     "-x+y+2/3,-x+1/3,z+1/3"});
}

TEST(OperatorGeneration, TranslationsInTwelfths) {
  // R 3 C: the c-glide combined with the centring gives a translation of 1/6.
  SymbolText symbol;
  symbol.Assign("R 3 C");
  int status = 0;
  ParseSpaceGroupSymbol(symbol, status);
  ASSERT_EQ(status, 0);
  ExpandGeneratorsToOperators(status);
  ASSERT_EQ(status, kGenerationOk);
  bool found = false;
  for (int n = 1; n <= g_library_operators.operator_count; ++n) {
    // The glide -y,-x,z+1/2 followed by the shift 1/3,2/3,2/3 gives z+7/6, reduced to z+1/6. The
    // operator may stand at any place in the list.
    found = found || SameOperator(g_library_operators.operators[static_cast<std::size_t>(n)], OperatorFromText("-y+1/3,-x+2/3,z+1/6"));
  }
  EXPECT_TRUE(found);
}

TEST(OperatorGeneration, ReductionIntoTheCell) {
  OrbitPoints orbit;
  orbit.count = 1;
  orbit.x[1] = -1.0f / 54.0f;
  orbit.y[1] = 1.0f - 1.0e-6f;  // 1 less rounding
  orbit.z[1] = -7.5f;
  ReduceNewestPoint(orbit, CellBoundary::kAboveLimit);
  EXPECT_FLOAT_EQ(orbit.x[1], 53.0f / 54.0f);
  // Compared exactly: a coordinate that rounding left just below 1 must become 0, or one position
  // on the cell edge would count as two.
  EXPECT_EQ(orbit.y[1], 0.0f);
  EXPECT_FLOAT_EQ(orbit.z[1], 0.5f);
}

TEST(OperatorGeneration, DecodingOfAPosition) {
  OrbitPoints orbit;
  orbit.count = 2;
  orbit.x[1] = kTestPointX;
  orbit.y[1] = kTestPointY;
  orbit.z[1] = kTestPointZ;
  orbit.x[2] = 56.0f / 108.0f;
  orbit.y[2] = 3.0f / 108.0f;
  orbit.z[2] = 104.0f / 108.0f;
  OperatorTable ops{};
  ASSERT_EQ(DecodeOrbit(orbit, ops), 2);
  // In 108ths the point is 56, 3, 104. Without the half cell of 54, x is 2; y is 3 unchanged; 104
  // is 108 - 4, so z is 4 with its sign reversed.
  EXPECT_TRUE(SameOperator(ops[2], OperatorFromText("x+1/2,y,-z")));
  EXPECT_TRUE(SameOperator(ops[1], OperatorFromText("x,y,z")));
}

// Refuses a coincidence instead of dropping the generator, and keeps the slot and index it was
// told so that the test can check which image was named.
class RefuseOnTestPoint final : public OrbitObserver {
 public:
  CoincidenceVerdict Coincides(int slot, int index) override {
    slot_ = slot;
    index_ = index;
    return CoincidenceVerdict::kFail;
  }
  int slot_ = 0;
  int index_ = 0;
};

TEST(OperatorGeneration, RedundantGenerator) {
  // The library drops a generator that is already in the group.
  ExpectOperators({0x122, 0x122}, {"x,y,z", "-x,-y,-z"});
  // An observer may refuse it instead and names the image.
  OrbitPoints orbit;
  orbit.x[1] = kTestPointX;
  orbit.y[1] = kTestPointY;
  orbit.z[1] = kTestPointZ;
  GeneratorList g{};
  g[1] = 0x122;
  g[2] = 0x122;
  RefuseOnTestPoint observer;
  EXPECT_EQ(BuildOrbit(orbit, g, CellBoundary::kAtOrAboveLimit, observer), kGenerationRefusedImage);
  EXPECT_EQ(observer.slot_, 2);
  EXPECT_EQ(observer.index_, 4);
}

TEST(OperatorGeneration, RefusalsLeaveTheOperatorsAlone) {
  ExpectOperators({0x122}, {"x,y,z", "-x,-y,-z"});
  struct Case {
    std::initializer_list<int> codes;
    int status;
  };
  // The 193rd point (eight codes of F 4/M 3 2/M), and lists that are not groups: a fourfold
  // used once, the C centring with a hexagonal threefold.
  const Case cases[] = {{{0x240, 0x204, 0x4000, 0x13, 0x120, 0x100, 0x2, 0x111}, kGenerationTooManyPoints},
                        {{0x13}, kGenerationNotAGroup},
                        {{0x44, 0x2004}, kGenerationNotAGroup}};
  for (const Case& c : cases) {
    // There is no reset here: the two operators made above must survive each refused expansion,
    // and both counts must still say 2.
    SetGenerators(c.codes);
    int status = 0;
    ExpandGeneratorsToOperators(status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(g_library_operators.operator_count, 2);
    EXPECT_EQ(g_library_symbol_symmetry.operator_count, 2);
  }
}

// A code already in the group of the codes before it is dropped, also when that group fills the
// 192 positions (the eighth code of F 4/M 3 2/M read through the rules); a code outside it stays.
TEST(OperatorGeneration, RedundantGeneratorsAreRemoved) {
  struct Case {
    std::vector<int> codes;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {{0x240, 0x204, 0x4000, 0x13, 0x120, 0x100, 0x2, 0x111}, {0x240, 0x204, 0x4000, 0x13, 0x120, 0x100, 0x2}},
      {{0x13, 0x22, 0x100, 0x102, 0x11}, {0x13, 0x22, 0x100, 0x102}},  // P 4/M 2/M 2/M through the rules
      {{0x122, 0x122}, {0x122}},
      {{0x2000, 0x2004, 0x122}, {0x2000, 0x2004, 0x122}},
  };
  for (const Case& c : cases) {
    GeneratorList g{};
    for (std::size_t i = 0; i < c.codes.size(); ++i) g[i + 1] = c.codes[i];
    // The return value is the number of codes dropped, 8 - 7 = 1 for the first row. Unreduced,
    // that row is refused with too many points in the test above.
    EXPECT_EQ(RemoveRedundantGenerators(g), static_cast<int>(c.codes.size() - c.kept.size()));
    std::vector<int> kept;
    for (int i = 1; i <= kGeneratorSlots && g[static_cast<std::size_t>(i)] != 0; ++i) kept.push_back(g[static_cast<std::size_t>(i)]);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(OperatorGeneration, GroupCheck) {
  OperatorTable ops{};
  ops[1] = OperatorFromText("x,y,z");
  ops[2] = OperatorFromText("-x,-y,-z");
  EXPECT_TRUE(OperatorsFormGroup(ops, 2));
  // Applied twice, -(-z+1/2)+1/2 is z again, so the pair is closed.
  ops[2] = OperatorFromText("-x,-y,-z+1/2");
  EXPECT_TRUE(OperatorsFormGroup(ops, 2));
  // Applied twice this gives -x,-y,z, which is not in the list.
  ops[2] = OperatorFromText("-y,x,z");
  EXPECT_FALSE(OperatorsFormGroup(ops, 2));
  ops[2] = OperatorFromText("x,y,z");
  EXPECT_FALSE(OperatorsFormGroup(ops, 2));  // repeated operator
}

}  // namespace
}  // namespace torval
