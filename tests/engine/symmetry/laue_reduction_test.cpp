#include "engine/symmetry/laue_reduction.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "engine/state.h"

namespace torval {
namespace {

using Hkl = std::array<int, 3>;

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

// Rotation matrices of each Laue group written out independently of the reduction's generators:
// the orbit of a triple is every image under them.
std::set<Hkl> Orbit(int code, int axis, const Hkl& v) {
  const int h = v[0], k = v[1], l = v[2], i = -h - k;
  std::set<Hkl> out;
  auto add = [&](const Hkl& a) {
    out.insert(a);
    out.insert({-a[0], -a[1], -a[2]});
  };
  switch (code) {
    case 1: add(v); break;
    case 2:
      add(v);
      add(axis == 1 ? Hkl{h, -k, -l} : axis == 2 ? Hkl{-h, k, -l} : Hkl{-h, -k, l});
      break;
    case 3: for (int sh : {1, -1}) for (int sk : {1, -1}) add({sh * h, sk * k, l}); break;
    case 4: for (const Hkl& a : {Hkl{h, k, l}, Hkl{-k, h, l}, Hkl{-h, -k, l}, Hkl{k, -h, l}}) add(a); break;
    case 5:
      for (const Hkl& a : {Hkl{h, k, l}, Hkl{-k, h, l}, Hkl{-h, -k, l}, Hkl{k, -h, l}}) {
        add(a);
        add({a[1], a[0], a[2]});
      }
      break;
    case 6: for (const Hkl& a : {Hkl{h, k, l}, Hkl{l, h, k}, Hkl{k, l, h}}) add(a); break;
    case 7: for (const Hkl& a : {Hkl{h, k, l}, Hkl{l, h, k}, Hkl{k, l, h}}) { add(a); add({a[1], a[0], a[2]}); } break;
    default: {
      if (code >= 8 && code <= 12) {
        for (const Hkl& a : {Hkl{h, k, l}, Hkl{k, i, l}, Hkl{i, h, l}}) {
          add(a);
          if (code == 9) add({a[1], a[0], -a[2]});
          if (code == 10) add({a[1], a[0], a[2]});
          if (code >= 11) add({-a[0], -a[1], a[2]});
          if (code == 12) { add({a[1], a[0], -a[2]}); add({-a[1], -a[0], -a[2]}); }
        }
      } else {
        const Hkl perms[6] = {{h, k, l}, {l, h, k}, {k, l, h}, {k, h, l}, {h, l, k}, {l, k, h}};
        for (int p = 0; p < (code == 14 ? 6 : 3); ++p)
          for (int sh : {1, -1}) for (int sk : {1, -1}) for (int sl : {1, -1}) add({sh * perms[p][0], sk * perms[p][1], sl * perms[p][2]});
      }
    }
  }
  return out;
}

TEST(LaueReduction, ReducedTripleIsInTheOrbitAndStable) {
  for (int code = 1; code <= 14; ++code) {
    for (int axis = 1; axis <= (code == 2 ? 3 : 1); ++axis) {
      for (int h = -4; h <= 4; ++h) {
        for (int k = -4; k <= 4; ++k) {
          for (int l = -4; l <= 4; ++l) {
            const std::set<Hkl> orbit = Orbit(code, axis, {h, k, l});
            const Hkl r = Reduce(code, axis, {h, k, l});
            ASSERT_TRUE(orbit.count(r)) << code << " (" << h << "," << k << "," << l << ")";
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
