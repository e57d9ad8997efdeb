// Every one of the 230 space-group types, written as its standard symbol, against the
// operators of an independent reference (tests/data/spacegroup/reference_230.txt, written by
// tools/make_spacegroup_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "spacegroup/laue_class.h"
#include "spacegroup/library_state.h"
#include "spacegroup/operator_generation.h"
#include "spacegroup/symbol_interpreter.h"
#include "support/spacegroup_reference.h"

namespace torval {
namespace {

using test::OperatorKey;
using test::ReferenceType;

// Puts symbols through the library and compares the outcome with reference records that are loaded
// once and shared through types_. ParseSpaceGroupSymbol leaves its result in library-wide state,
// and ExpandGeneratorsToOperators, which is given no symbol, works from that state and fills
// g_library_operators. The calls therefore have to keep this order, and a result has to be read
// before the next symbol is parsed. Operators are counted from 1, so the loops run from 1 to
// operator_count.
OperatorKey KeyOf(const OperatorTable& ops, int n) { return test::OperatorKeyOf(ops[static_cast<std::size_t>(n)]); }

class ReferenceTypes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { types_ = new std::vector<ReferenceType>(test::LoadSpaceGroupReference()); }
  static void TearDownTestSuite() {
    delete types_;
    types_ = nullptr;
  }
  static std::vector<ReferenceType>* types_;
};
std::vector<ReferenceType>* ReferenceTypes::types_ = nullptr;

TEST_F(ReferenceTypes, InterpretationAndOperatorsMatchTheReference) {
  ASSERT_EQ(types_->size(), 230u);
  for (const ReferenceType& t : *types_) {
    SCOPED_TRACE(std::to_string(t.number) + " " + t.symbol);
    // The library state outlives each turn of the loop; the reset keeps one type's result from
    // standing in for the next one's.
    ResetSpaceGroupLibrary();
    SymbolText symbol;
    ASSERT_TRUE(symbol.Assign(t.symbol));
    int status = 0;
    ParseSpaceGroupSymbol(symbol, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g_library_symbol_symmetry.laue_code, t.laue);
    EXPECT_EQ(g_library_symbol_symmetry.unique_axis, t.unique_axis);
    int generation = -1;
    ExpandGeneratorsToOperators(generation);
    ASSERT_EQ(generation, kGenerationOk);
    const int count = g_library_operators.operator_count;
    EXPECT_EQ(count, t.order);
    EXPECT_TRUE(OperatorsFormGroup(g_library_operators.operators, count));
    std::vector<OperatorKey> got;
    for (int n = 1; n <= count; ++n) got.push_back(KeyOf(g_library_operators.operators, n));
    // The order of generation is not under test, so sorted lists are compared; a missing, extra or
    // repeated operator still fails.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, t.operators);
  }
}

// Centrosymmetric types have the inversion at the origin; the text classifier names the
// reference's Laue class.
TEST_F(ReferenceTypes, CentreAtTheOriginAndLaueClass) {
  // Nine rotation numbers row by row, then three translations: -x, -y, -z. An inversion about 1/4,
  // 0, 0 would carry a translation of 1/2 in x and not match, which ties the centre to the origin.
  const OperatorKey inversion{-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0};
  for (const ReferenceType& t : *types_) {
    SCOPED_TRACE(std::to_string(t.number) + " " + t.symbol);
    SymbolText symbol;
    ASSERT_TRUE(symbol.Assign(t.symbol));
    EXPECT_EQ(GetLaueClassFromSymbol(symbol), t.laue_class);
    int status = 0;
    ParseSpaceGroupSymbol(symbol, status);
    ASSERT_EQ(status, 0);
    ExpandGeneratorsToOperators(status);
    ASSERT_EQ(status, kGenerationOk);
    bool has_inversion = false;
    for (int n = 1; n <= g_library_operators.operator_count; ++n) {
      has_inversion = has_inversion || KeyOf(g_library_operators.operators, n) == inversion;
    }
    EXPECT_EQ(has_inversion, t.centro == 1);
  }
}

// Full symbols give the group of their short symbol: the plane of an axis-and-plane field
// decides, and monoclinic full symbols keep their reading.
TEST_F(ReferenceTypes, FullSymbolsWithRedundantGenerators) {
  // The symbols for 131 and 132 differ only in the order of their last two fields, so these cases
  // also catch fields that are swapped or ignored.
  const std::pair<const char*, int> cases[] = {
      {"P 4/M 2/M 2/M", 123}, {"P 42/M 2/M 2/C", 131}, {"I 4/M 2/C 2/M", 140}, {"P 4/N 2/B 2/M", 125},
      {"P 42/M 2/C 2/M", 132}, {"P 1 2/M 1", 10}, {"P 1 21/C 1", 14}};
  for (const auto& [text, number] : cases) {
    SCOPED_TRACE(text);
    // Records are found by position, type 123 at index 122; the assertion below catches a
    // reference that is not in order of number.
    const ReferenceType& t = (*types_)[static_cast<std::size_t>(number - 1)];
    ASSERT_EQ(t.number, number);
    SymbolText symbol;
    ASSERT_TRUE(symbol.Assign(text));
    int status = 0;
    ParseSpaceGroupSymbol(symbol, status);
    ASSERT_EQ(status, 0);
    ExpandGeneratorsToOperators(status);
    ASSERT_EQ(status, kGenerationOk);
    const int count = g_library_operators.operator_count;
    EXPECT_EQ(count, t.order);
    std::vector<OperatorKey> got;
    for (int n = 1; n <= count; ++n) got.push_back(KeyOf(g_library_operators.operators, n));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, t.operators);
  }
}

}  // namespace
}  // namespace torval
