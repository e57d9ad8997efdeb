/*
 * Checks the multiplicity given to a reflection against worked values and against a rule that
 * holds for whole sets of equivalent reflections. Where a listing domain contains several members
 * of one set, each carries only a share, and the shares must add up to the size of the set. Mult
 * passes the symmetry through the global g_current_phase_symmetry, InDomain says which members are
 * listed, and test::LaueOrbit supplies the full set independently.
 */
#include "engine/model/multiplicity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "engine/state.h"
#include "support/laue_orbit.h"

namespace torval {
namespace {

using test::Hkl;

float Mult(int code, int axis, int h, int k, int l) {
  g_current_phase_symmetry.laue_code = code;
  g_current_phase_symmetry.unique_axis = axis;
  return GetMultiplicity(h, k, l);
}

TEST(Multiplicity, WorkedExamples) {
  struct Case {
    int code, axis, h, k, l;
    float m;
  };
  // Some values are shares: for code 7, (1,1,−2) and (2,−1,−1) belong to one set of six and are
  // both listed, so each counts 3.
  const Case cases[] = {
      {2, 3, 1, 2, 1, 4}, {2, 3, 1, 0, 1, 4}, {2, 3, 1, 1, 0, 2}, {2, 3, 0, 1, 1, 2},
      {2, 2, 1, 2, 1, 4}, {2, 2, 1, 0, 1, 2}, {2, 2, 1, 1, 0, 4}, {2, 2, 0, 1, 1, 2},
      {14, 0, 0, 0, 1, 6}, {14, 0, 0, 1, 1, 12}, {14, 0, 1, 1, 1, 8}, {14, 0, 1, 1, 2, 24},
      {14, 0, 1, 2, 2, 24}, {14, 0, 0, 1, 2, 24}, {14, 0, 1, 2, 3, 48},
      {11, 0, 1, 0, 1, 6}, {11, 0, 0, 1, 1, 6}, {11, 0, 0, 0, 1, 2}, {11, 0, 1, 1, 0, 6},
      {7, 0, 1, 1, 1, 2}, {7, 0, 1, 1, 0, 6}, {7, 0, 1, 0, -1, 6}, {7, 0, 1, 1, -2, 3}, {7, 0, 2, -1, -1, 3},
      {7, 0, 2, 1, 0, 12},
      {6, 0, 1, 1, 1, 2}, {6, 0, 1, -1, 0, 3}, {6, 0, 1, 0, -1, 3},
      {0, 2, 1, 1, 0, 4}, {15, 3, 1, 1, 0, 2},  // outside 1–14: as 2/m
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mult(c.code, c.axis, c.h, c.k, c.l), c.m) << c.code << ": " << c.h << " " << c.k << " " << c.l;
  }
}

// The index domain that the reflection generator lists for a primitive lattice.
bool InDomain(int code, int axis, int h, int k, int l) {
  switch (code) {
    case 1: return h > 0 || (h == 0 && k > 0) || (h == 0 && k == 0 && l >= 0);
    case 2:
      // With h = l = 0 only k ≥ 0 is kept, as 0k0 and 0−k0 are equivalent. Elsewhere both signs of
      // k stay: (0,1,1) and (0,−1,1) are both listed and count 2 each towards a set of 4.
      if (axis == 3) return h >= 0 && l >= 0 && (k >= 0 || h != 0 || l != 0);
      return h >= 0 && k >= 0 && (l >= 0 || h != 0 || k != 0);
    case 3: case 9: case 11: return h >= 0 && k >= 0 && l >= 0;
    case 4: return h >= 0 && l >= 0 && (h == 0 ? k >= 0 : k >= 1);
    case 5: case 12: return 0 <= h && h <= k && l >= 0;
    case 6: return h >= 0 && -2 * h <= k && k <= h && -(h + k) <= l && l <= (k == h ? h : h - 1);
    case 7: return h >= 0 && -(h / 2) <= k && k <= h && -(h + k) <= l && l <= k;
    case 8: return h >= 0 && l >= 0 && (h < 2 ? k >= 0 : k >= 1 - h);
    case 10: return 0 <= h && h <= k && (l >= 0 || h != 0 || k != 0);
    // The bound leaves out l = h unless k = h too: (1,2,1) is dropped because its cyclic
    // permutation (1,1,2) is already listed.
    case 13: return 0 <= h && h <= k && l >= std::min(k, h + 1);
    case 14: return 0 <= h && h <= k && k <= l;
  }
  return false;
}

TEST(Multiplicity, SharesOfListedMembersAddUpToTheSetSize) {
  constexpr int N = 6;
  for (int code = 1; code <= 14; ++code) {
    // Only code 2 is run with both unique axes; the other codes run once.
    for (int axis = 2; axis <= (code == 2 ? 3 : 2); ++axis) {
      // Sum the shares of the listed members of each equivalence set (keyed by its smallest member).
      std::map<Hkl, float> sums;
      for (int h = -N; h <= N; ++h)
        for (int k = -N; k <= N; ++k)
          for (int l = -N; l <= N; ++l) {
            if ((h == 0 && k == 0 && l == 0) || !InDomain(code, axis, h, k, l)) continue;
            const auto orbit = test::LaueOrbit(code, axis, {h, k, l});
            sums[*orbit.begin()] += Mult(code, axis, h, k, l);
          }
      for (int h = -N; h <= N; ++h)
        for (int k = -N; k <= N; ++k)
          for (int l = -N; l <= N; ++l) {
            if (h == 0 && k == 0 && l == 0) continue;
            const auto orbit = test::LaueOrbit(code, axis, {h, k, l});
            // A set that reaches outside the cube may have listed members that were never summed.
            // In hexagonal indexing, for instance, (4,3,0) is equivalent to (−7,4,0).
            const bool inside = std::all_of(orbit.begin(), orbit.end(), [](const Hkl& m) {
              return std::abs(m[0]) <= N && std::abs(m[1]) <= N && std::abs(m[2]) <= N;
            });
            if (!inside) continue;
            // A set without a listed member gets a new entry of 0 here and fails, so gaps in the
            // domain are caught as well as wrong shares.
            ASSERT_EQ(sums[*orbit.begin()], static_cast<float>(orbit.size()))
                << "Laue code " << code << " axis " << axis << ": set of " << h << " " << k << " " << l;
          }
    }
  }
}

}  // namespace
}  // namespace torval
