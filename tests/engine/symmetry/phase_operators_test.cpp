/*
 * Checks the operator table that BuildPhaseOperators writes for phase 1, and the agreement of
 * ExpandReflection with it. Generators come either as literal codes through Build or from a symbol
 * through SetUpSymbol; both clear the globals, run PrepareReflectionSymmetry and only then build
 * the table. Small groups fix the order of the operators, while the reference list of 230 types is
 * compared as sets. The last test derives absences and equivalents from the table by the general
 * rule and compares them with the reflection code.
 */
#include "engine/symmetry/phase_operators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/state.h"
#include "engine/symmetry/reflection_symmetry.h"
#include "engine/symmetry/space_group_setup.h"
#include "support/spacegroup_reference.h"

namespace torval {
namespace {

using test::OperatorKey;
using Hkl = std::array<int, 3>;

// Generators fill the list from index 1, and the clearing leaves zeros behind the last one. EXPECT
// is used because ASSERT needs a function returning void.
int Build(std::initializer_list<int> generators) {
  ClearEngineCommons();
  int i = 1;
  for (int g : generators) g_current_phase_symmetry.generators[i++] = g;
  EXPECT_EQ(PrepareReflectionSymmetry(), 0);
  int status = -1;
  BuildPhaseOperators(1, status);
  return status;
}

// Operator n of phase 1 as "x,y,z" rows: rotation entries then translation in twelfths.
OperatorKey Op(int n) { return test::OperatorKeyOf(g_phase_operators.operator_[1][n]); }

TEST(PhaseOperators, SmallGroupsInOrder) {
  ASSERT_EQ(Build({}), 0);
  EXPECT_EQ(g_phase_operators.operator_count[1], 1);
  EXPECT_EQ(g_phase_operators.centric_factor[1], 1);
  EXPECT_EQ(Op(1), (OperatorKey{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));

  // A centre of symmetry doubles centric_factor, and the inversion stands in the table as an
  // operator of its own.
  ASSERT_EQ(Build({0x122}), 0);
  EXPECT_EQ(g_phase_operators.operator_count[1], 2);
  EXPECT_EQ(g_phase_operators.centric_factor[1], 2);
  EXPECT_EQ(Op(2), (OperatorKey{-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0}));

  // P 21/c: (x,y,z), (-x,y+1/2,-z+1/2), (x,-y+1/2,z+1/2), (-x,-y,-z).
  ASSERT_EQ(Build({0x342, 0x260}), 0);
  ASSERT_EQ(g_phase_operators.operator_count[1], 4);
  // Translations are in twelfths, so 6 and 6 mean half a cell along y and z.
  EXPECT_EQ(Op(2), (OperatorKey{-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 6, 6}));
  EXPECT_EQ(Op(3), (OperatorKey{1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 6, 6}));
  EXPECT_EQ(Op(4), (OperatorKey{-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0}));
  EXPECT_EQ(g_phase_operators.centric_factor[1], 2);

  // R 3 on hexagonal axes: the centring first, then the threefold and its centred copies.
  ASSERT_EQ(Build({0x2000, 0x2004}), 0);
  ASSERT_EQ(g_phase_operators.operator_count[1], 9);
  // The centring (1/3, 2/3, 2/3) reads 4, 8, 8 in twelfths. Three centring vectors times three
  // rotations give the nine operators.
  EXPECT_EQ(Op(2), (OperatorKey{1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 8, 8}));
  EXPECT_EQ(Op(3), (OperatorKey{1, 0, 0, 0, 1, 0, 0, 0, 1, 8, 4, 4}));
  EXPECT_EQ(Op(4), (OperatorKey{0, -1, 0, 1, -1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Op(5), (OperatorKey{-1, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(g_phase_operators.centric_factor[1], 1);
}

TEST(PhaseOperators, RepeatedOperationIsWrong) {
  ConsoleCapture console;
  ListingCapture listing;
  // The second inversion only reproduces an operator already present. The build then reports
  // status 1 and leaves the count at 0, not at a partial table.
  EXPECT_EQ(Build({0x122, 0x122}), 1);
  EXPECT_EQ(listing.Text(), " SYMMETRY OPERATOR          0 IS WRONG\n");
  EXPECT_EQ(console.Text(), "Wrong symmetry operator\n");
  EXPECT_EQ(g_phase_operators.operator_count[1], 0);
}

// Interprets a symbol and builds phase 1's tables as the input reader does.
void SetUpSymbol(const std::string& text) {
  ClearEngineCommons();
  SymbolText symbol;
  ASSERT_TRUE(symbol.Assign(text));
  InterpretSpaceGroupSymbol(symbol);
  // A unique axis of 4 marks a rejected symbol. A failed ASSERT leaves only this helper, so the
  // caller's loop goes on to its own checks.
  ASSERT_LT(g_current_phase_symmetry.unique_axis, 4) << text;
  ASSERT_EQ(PrepareReflectionSymmetry(), 0) << text;
  int status = -1;
  BuildPhaseOperators(1, status);
  ASSERT_EQ(status, 0) << text;
}

TEST(PhaseOperators, AllSpaceGroupTypes) {
  const auto types = test::LoadSpaceGroupReference();
  ASSERT_EQ(types.size(), 230u);
  ListingCapture listing;
  for (const auto& type : types) {
    SetUpSymbol(type.symbol);
    const int n = g_phase_operators.operator_count[1];
    ASSERT_EQ(n, type.order) << type.symbol;
    // This count is set by PrepareReflectionSymmetry, so the check ties two separate calculations
    // together.
    EXPECT_EQ(g_current_phase_symmetry.operator_count, type.order) << type.symbol;
    // Sets make the comparison independent of order. A repeated operator would still show, since
    // got would then hold fewer than n entries.
    std::set<OperatorKey> got, want(type.operators.begin(), type.operators.end());
    for (int j = 1; j <= n; ++j) got.insert(Op(j));
    EXPECT_EQ(got, want) << type.symbol;
    EXPECT_EQ(g_phase_operators.centric_factor[1], type.centro ? 2 : 1) << type.symbol;
  }
}

// Absences and equivalents of every reflection up to a moderate bound against the general
// rule computed from the operator table.
TEST(PhaseOperators, AbsencesAndEquivalentsFollowTheOperatorTable) {
  const auto types = test::LoadSpaceGroupReference();
  ListingCapture listing;
  constexpr int N = 4;
  for (const auto& type : types) {
    SetUpSymbol(type.symbol);
    const int n = g_phase_operators.operator_count[1];
    const bool centric = g_current_phase_symmetry.acentric == 0;
    int mismatches = 0;
    // The limit in all three loops ends a group after three mismatches, which keeps one faulty
    // group from flooding the output.
    for (int h = -N; h <= N && mismatches < 3; ++h)
      for (int k = -N; k <= N && mismatches < 3; ++k)
        for (int l = -N; l <= N && mismatches < 3; ++l) {
          if (h == 0 && k == 0 && l == 0) continue;
          bool absent = false;
          std::set<Hkl> orbit;
          for (int j = 1; j <= n; ++j) {
            const OperatorKey o = Op(j);
            // Indices transform as a row vector times the rotation matrix, hence the steps of
            // three through the row-ordered key.
            const Hkl image = {h * o[0] + k * o[3] + l * o[6], h * o[1] + k * o[4] + l * o[7], h * o[2] + k * o[5] + l * o[8]};
            orbit.insert(image);
            // A reflection is absent when an operator maps it to itself but shifts its phase by a
            // fraction of a cycle. For P 21/c, (0,1,0) under operator 2 gives 6 twelfths and is
            // absent; (0,2,0) gives 12 and is present.
            if (image == Hkl{h, k, l} && (h * o[9] + k * o[10] + l * o[11]) % 12 != 0) absent = true;
          }
          // Slot 1 is both input and output of ExpandReflection, so the triple, its phase and the
          // absence flag are set afresh for each reflection.
          auto& rs = g_reflection_symmetry_work;
          rs.equivalents[1][1] = h;
          rs.equivalents[2][1] = k;
          rs.equivalents[3][1] = l;
          rs.phase_shift[1] = 0.0f;
          rs.absent = 0;
          ASSERT_EQ(ExpandReflection(), 0) << type.symbol;
          if ((rs.absent != 0) != absent) {
            ++mismatches;
            ADD_FAILURE() << type.symbol << ": " << h << " " << k << " " << l << (absent ? " should be absent" : " should be present");
            continue;
          }
          if (absent) continue;
          std::set<Hkl> found;
          for (int e = 1; e <= rs.equivalent_count; ++e) {
            const Hkl v = {rs.equivalents[1][e], rs.equivalents[2][e], rs.equivalents[3][e]};
            found.insert(v);
            // With a centre the engine lists one of each pair h and -h, while the orbit from the
            // table holds both. For (1,1,1) in P 21/c that is 2 listed against 4 in the orbit.
            if (centric) found.insert({-v[0], -v[1], -v[2]});
          }
          if (found != orbit) {
            ++mismatches;
            ADD_FAILURE() << type.symbol << ": equivalents of " << h << " " << k << " " << l << " are " << rs.equivalent_count
                          << ", orbit " << orbit.size();
          }
        }
  }
}

}  // namespace
}  // namespace torval
