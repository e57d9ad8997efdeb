// The orbit of an index triple under a Laue group, written out from the groups' matrices
// (independently of the engine's own generators), for tests.
#pragma once

#include <array>
#include <set>

namespace torval::test {

using Hkl = std::array<int, 3>;

// Rotation matrices of each Laue group written out independently of the reduction's generators:
// the orbit of a triple is every image under them.
inline std::set<Hkl> LaueOrbit(int code, int axis, const Hkl& v) {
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

}  // namespace torval::test
