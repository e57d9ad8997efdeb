/*
 * Checks that ReduceHklToLaueUnique picks one fixed representative from each set of
 * Laue-equivalent reflections. Hand-picked triples pin down which representative that is, and a
 * sweep over small indices compares the choice with orbits from the separate test helper
 * LaueOrbit. Reduce passes the class and axis through g_current_phase_symmetry, which the engine
 * function reads.
 */
#include "engine/symmetry/laue_reduction.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "engine/state.h"
#include "support/laue_orbit.h"

namespace torval {
namespace {

using Hkl = std::array<int, 3>;

// The triple is taken by value and reduced in place, so the caller's copy survives for comparison.
// Nothing is cleared here; only the code and axis are replaced.
Hkl Reduce(int code, int axis, Hkl v) {
  g_current_phase_symmetry.laue_code = code;
  g_current_phase_symmetry.unique_axis = axis;
  ReduceHklToLaueUnique(v[0], v[1], v[2]);
  return v;
}

TEST(LaueReduction, WorkedExamples) {
  struct Case {
    int code, axis;
    Hkl in, out;
  };
  // Classes 13 and 14 differ in the permutations allowed: 13 only cycles the indices, so (1,3,2)
  // becomes (3,2,1), while 14 may also swap two and reaches (1,2,3) from (-3,1,2).
  const Case cases[] = {
      {1, 0, {-1, 2, 3}, {1, -2, -3}},   {1, 0, {0, -2, 3}, {0, 2, -3}},   {1, 0, {0, 0, -3}, {0, 0, 3}},
      {2, 1, {-1, 2, -3}, {1, 2, -3}},   {2, 2, {-1, 2, -3}, {1, 2, 3}},   {2, 3, {-1, 2, -3}, {1, -2, 3}},
      {4, 0, {1, 2, 0}, {2, -1, 0}},     {4, 0, {-2, -2, -1}, {2, 2, 1}},  {5, 0, {-3, 1, -2}, {1, 3, 2}},
      {6, 0, {-3, 2, 1}, {-3, 2, 1}},    {6, 0, {1, -1, 1}, {1, 1, -1}},   {7, 0, {2, -1, -1}, {1, 1, -2}},
      {7, 0, {-2, 1, 1}, {1, 1, -2}},    {8, 0, {1, 0, -1}, {0, 1, 1}},    {8, 0, {2, -3, 1}, {1, 2, 1}},
      {9, 0, {3, 2, 1}, {-2, -3, 1}},    {9, 0, {2, 3, -1}, {-2, -3, 1}},  {10, 0, {3, 2, 1}, {2, 3, 1}},
      {11, 0, {1, 2, -1}, {1, 2, 1}},    {11, 0, {-1, 3, 2}, {2, 1, 2}},   {12, 0, {-3, 1, -2}, {1, 2, 2}},
      {13, 0, {3, 1, 2}, {1, 2, 3}},     {13, 0, {1, 3, 2}, {3, 2, 1}},    {13, 0, {2, -2, 1}, {1, 2, 2}},
      {14, 0, {-3, 1, 2}, {1, 2, 3}},
      // A unique axis that is not 1 to 3 leaves the triple; an unknown class reads as −1.
      {2, 0, {-1, 2, -3}, {-1, 2, -3}},  {0, 0, {-1, 2, 3}, {1, -2, -3}},  {15, 0, {0, 0, -3}, {0, 0, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reduce(c.code, c.axis, c.in), c.out) << "code " << c.code << " axis " << c.axis << " (" << c.in[0] << ","
                                                   << c.in[1] << "," << c.in[2] << ")";
  }
  for (int code = 1; code <= 14; ++code) EXPECT_EQ(Reduce(code, 2, {0, 0, 0}), (Hkl{0, 0, 0}));
}

TEST(LaueReduction, ReducedTripleIsInTheOrbitAndStable) {
  for (int code = 1; code <= 14; ++code) {
    // Only class 2 depends on the unique axis, so the other classes run once.
    for (int axis = 1; axis <= (code == 2 ? 3 : 1); ++axis) {
      for (int h = -4; h <= 4; ++h) {
        for (int k = -4; k <= 4; ++k) {
          for (int l = -4; l <= 4; ++l) {
            const std::set<Hkl> orbit = test::LaueOrbit(code, axis, {h, k, l});
            const Hkl r = Reduce(code, axis, {h, k, l});
            ASSERT_TRUE(orbit.count(r)) << code << " (" << h << "," << k << "," << l << ")";
            // Reducing a reduced triple must change nothing.
            ASSERT_EQ(Reduce(code, axis, r), r) << code;
            // Every member of the orbit reduces to the same triple.
            for (const Hkl& m : orbit) ASSERT_EQ(Reduce(code, axis, m), r) << code;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace torval
