/*
 * Checks how a codeword, ten times a parameter number plus a coefficient, is turned into a
 * coefficient and a least-squares index, and how a decoded slot then takes up a relaxation factor
 * and a limit. Decoding changes global state: new parameters raise ls_param_count and enter
 * param_map, so the order of the calls decides the indices. The later tests go through DecodeSlot,
 * which also writes the relaxation of the index and can move the value itself.
 */
#include "engine/run/codewords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "input_fixture.h"

namespace torval::test {
namespace {

using CodewordTest = InputTest;

struct Decoded {
  float coefficient;
  int index;
};

Decoded Decode(float codeword, SlotFamily family = SlotFamily::kAtom) {
  // The −9 values cannot come from a valid codeword here, so an output the call leaves unwritten
  // shows up in the caller's checks.
  Decoded d{-9.0f, -9};
  EXPECT_EQ(DecodeCodeword(codeword, family, d.coefficient, d.index), 0) << codeword;
  return d;
}

TEST_F(CodewordTest, CoefficientsOfTheRule) {
  struct Case {
    float codeword;
    float coefficient;
  };
  for (const Case& c : {Case{21, 1}, Case{-21, -1}, Case{20.5f, 0.5f}, Case{35.25f, 5.25f}, Case{10, 0}}) {
    // Starting afresh makes each codeword the first one used, so index 1 is expected although the
    // numbers named are 2, 2, 2, 3 and 1. Codeword 10 keeps its index even with coefficient 0.
    SetUp();
    const Decoded d = Decode(c.codeword);
    EXPECT_FLOAT_EQ(d.coefficient, c.coefficient) << c.codeword;
    EXPECT_EQ(d.index, 1) << c.codeword;
  }
}

TEST_F(CodewordTest, UserNumbersShareIndicesInOrderOfFirstUse) {
  // The parameter number is the codeword's magnitude divided by 10 and truncated: 71, 72 and −72
  // all name 7 and share index 1, while 31, 121 and 81 name 3, 12 and 8 and take the next free
  // indices.
  const float codewords[] = {71, 31, 72, 121, -72, 81};
  const int want[] = {1, 2, 1, 3, 1, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Decode(codewords[i]).index, want[i]);
  EXPECT_EQ(g_engine_controls.ls_param_count, 4);
  EXPECT_EQ(g_refinable_parameters.param_map[7], 1);
  EXPECT_EQ(g_refinable_parameters.param_map[12], 3);
}

// Each codeword 1 takes a new index and is not entered in param_map, so the four calls after the
// first give 2, 3 and 4 in turn, with user parameter 1 mapped to index 2.
TEST_F(CodewordTest, CodewordOneIsAlwaysAParameterOfItsOwn) {
  EXPECT_EQ(Decode(1).index, 1);
  EXPECT_EQ(Decode(11).index, 2);  // user parameter 1 has nothing to do with index 1
  EXPECT_EQ(Decode(1).index, 3);
  EXPECT_EQ(Decode(1).coefficient, 1.0f);
  EXPECT_EQ(g_refinable_parameters.param_map[1], 2);
}

TEST_F(CodewordTest, ZeroFixesTheValue) {
  const Decoded d = Decode(0);
  EXPECT_EQ(d.index, 0);
  EXPECT_EQ(d.coefficient, 0.0f);
  EXPECT_EQ(g_engine_controls.ls_param_count, 0);
}

// Numbers above 400 do not go through param_map: 5231 yields 523 and −9005.5 yields 900 directly,
// and no parameter is counted. For a global slot such a number is accepted but leaves the value
// fixed.
TEST_F(CodewordTest, CouplingsAndLargeNumbersByFamily) {
  Decoded d = Decode(5231, SlotFamily::kPhase);
  EXPECT_EQ(d.index, 523);
  EXPECT_FLOAT_EQ(d.coefficient, 1.0f);
  d = Decode(-9005.5f, SlotFamily::kAtom);
  EXPECT_EQ(d.index, 900);
  EXPECT_FLOAT_EQ(d.coefficient, -5.5f);
  d = Decode(4011, SlotFamily::kGlobal);
  EXPECT_EQ(d.index, 0);
  EXPECT_EQ(d.coefficient, 0.0f);
  d = Decode(5231, SlotFamily::kGlobal);
  EXPECT_EQ(d.index, 0);
  EXPECT_EQ(g_engine_controls.ls_param_count, 0);
}

// Magnitudes below 10 other than 0 and 1 name no parameter, and −1 is refused as well. 4011 and
// 9011 name 401 and 901, which these families do not accept, and 1.0e30 divided by 10 is beyond an
// int. The index must come back as 0, not as the −9 it started with.
TEST_F(CodewordTest, RefusedCodewords) {
  struct Case {
    float codeword;
    SlotFamily family;
  };
  for (const Case& c : {Case{-1, SlotFamily::kAtom}, Case{0.5f, SlotFamily::kPhase}, Case{5, SlotFamily::kGlobal},
                        Case{4011, SlotFamily::kPhase}, Case{9011, SlotFamily::kAtom}, Case{1.0e30f, SlotFamily::kAtom}}) {
    console_.Clear();
    float coefficient = -9.0f;
    int index = -9;
    EXPECT_EQ(DecodeCodeword(c.codeword, c.family, coefficient, index), 1) << c.codeword;
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(console_.Text().empty());
  }
}

TEST_F(CodewordTest, AtMostFourHundredIndices) {
  // Codeword 1 uses up an index per call, which fills the table fastest. After that even 4001 is
  // refused: it names parameter 400, but there is no index left to map it to, and the count must
  // not move.
  for (int i = 1; i <= kMaxLsParameters; ++i) ASSERT_EQ(Decode(1).index, i);
  float coefficient = 0.0f;
  int index = 0;
  EXPECT_EQ(DecodeCodeword(1, SlotFamily::kAtom, coefficient, index), 1);
  EXPECT_EQ(DecodeCodeword(4001, SlotFamily::kAtom, coefficient, index), 1);
  EXPECT_EQ(g_engine_controls.ls_param_count, kMaxLsParameters);
}

// A numbered codeword past the parameter numbers says which limit it met.
TEST_F(CodewordTest, NumbersPastTheCapacityNameTheLimit) {
  for (const float codeword : {4011.0f, -5001.0f}) {
    console_.Clear();
    float coefficient = 0.0f;
    int index = 0;
    EXPECT_EQ(DecodeCodeword(codeword, SlotFamily::kAtom, coefficient, index), 1);
    const int n = static_cast<int>(std::fabs(codeword) / 10.0f);
    char expected[120];
    std::snprintf(expected, sizeof expected, " Codeword%14.4f names parameter%4d: at most 400 parameters are numbered\n",
                  codeword, n);
    EXPECT_EQ(console_.Text(), expected);
  }
}

// The slots are chosen where the class changes, such as global 27 and 28, phase 11 and 12, and
// atom 3, 4 and 5. The class selects the relaxation factor handed to DecodeSlot.
TEST_F(CodewordTest, SlotClasses) {
  EXPECT_EQ(GlobalSlotClass(1), RelaxationClass::kOther);
  EXPECT_EQ(GlobalSlotClass(27), RelaxationClass::kOther);
  EXPECT_EQ(GlobalSlotClass(28), RelaxationClass::kProfile);
  EXPECT_EQ(GlobalSlotClass(30), RelaxationClass::kProfile);
  EXPECT_EQ(PhaseSlotClass(1), RelaxationClass::kOther);
  EXPECT_EQ(PhaseSlotClass(2), RelaxationClass::kThermal);
  EXPECT_EQ(PhaseSlotClass(5), RelaxationClass::kProfile);
  EXPECT_EQ(PhaseSlotClass(11), RelaxationClass::kOther);
  EXPECT_EQ(PhaseSlotClass(12), RelaxationClass::kProfile);
  EXPECT_EQ(PhaseSlotClass(35), RelaxationClass::kProfile);
  EXPECT_EQ(AtomSlotClass(3), RelaxationClass::kAtomic);
  EXPECT_EQ(AtomSlotClass(4), RelaxationClass::kThermal);
  EXPECT_EQ(AtomSlotClass(5), RelaxationClass::kAtomic);
  EXPECT_EQ(AtomSlotClass(11), RelaxationClass::kThermal);
  EXPECT_FALSE(PhaseSlotLimitChecked(6));
  EXPECT_TRUE(PhaseSlotLimitChecked(12));
}

// Both codewords are 51, so the atom value and the phase scale share index 1. The relaxation is
// stored per index, not per value, and the second call replaces 0.5 with 0.8.
TEST_F(CodewordTest, RelaxationOfASharedIndexIsThatOfTheLastValue) {
  state_.relax_atomic = 0.5f;
  state_.relax_other = 0.8f;
  PresetInput();
  float x = 0.3f;
  float x_coef = 51.0f;
  int x_index = 0;
  ASSERT_EQ(DecodeSlot(SlotFamily::kAtom, RelaxationFactor(state_, AtomSlotClass(1)), true, x, x_coef, x_index), 0);
  EXPECT_EQ(g_normal_equations.relaxation[1], 0.5f);
  float scale = 1.0f;
  float scale_coef = 51.0f;
  int scale_index = 0;
  ASSERT_EQ(DecodeSlot(SlotFamily::kPhase, RelaxationFactor(state_, PhaseSlotClass(1)), true, scale, scale_coef,
                       scale_index),
            0);
  EXPECT_EQ(scale_index, 1);
  EXPECT_EQ(g_normal_equations.relaxation[1], 0.8f);
}

TEST_F(CodewordTest, InputTimeLimitMovesValuesOntoTheLimit) {
  PresetInput();
  auto& r = g_refinable_parameters;
  r.limit_param[0] = 1;
  // A negative entry makes this a lower limit for user parameter 8. The first value rises by 0.05
  // to reach 0.1; the second, coupled with coefficient 2, follows by 2·0.05 from 0.3 to 0.4. One
  // warning covers both, and it names the user number, not index 1.
  r.limit_param[1] = -8;
  r.limit_value[1] = 0.1f;
  float first = 0.05f;
  float first_coef = 81.0f;
  int first_index = 0;
  ASSERT_EQ(DecodeSlot(SlotFamily::kAtom, 1.0f, true, first, first_coef, first_index), 0);
  EXPECT_FLOAT_EQ(first, 0.1f);
  float second = 0.3f;
  float second_coef = 82.0f;
  int second_index = 0;
  ASSERT_EQ(DecodeSlot(SlotFamily::kAtom, 1.0f, true, second, second_coef, second_index), 0);
  EXPECT_FLOAT_EQ(second, 0.4f);
  EXPECT_EQ(ConsoleLines().size(), 1u);
  EXPECT_EQ(ConsoleLines()[0].substr(0, 33), " ***  WARNING  ***  Parameter   8");
}

TEST_F(CodewordTest, ValueWithinItsLimitStaysPut) {
  PresetInput();
  auto& r = g_refinable_parameters;
  r.limit_param[0] = 1;
  // A positive entry is an upper limit. 0.25 is below 1.0, so the value must stay bit for bit the
  // same and nothing is printed.
  r.limit_param[1] = 8;
  r.limit_value[1] = 1.0f;
  float value = 0.25f;
  float coef = 81.0f;
  int index = 0;
  ASSERT_EQ(DecodeSlot(SlotFamily::kAtom, 1.0f, true, value, coef, index), 0);
  EXPECT_EQ(value, 0.25f);
  EXPECT_TRUE(console_.Text().empty());
}

}  // namespace
}  // namespace torval::test
