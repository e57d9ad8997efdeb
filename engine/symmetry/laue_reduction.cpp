/*
 * Picks one representative of a reflection's equivalent set by enumeration: the Laue code selects
 * a few index operations, applying them repeatedly closes the orbit, and the member with the
 * largest comparison key is returned. The key alone decides which region of reciprocal space
 * counts as unique, so the operations and the key of a code belong together. Laue code and unique
 * axis are read from g_current_phase_symmetry, which has to be filled before the call.
 */
#include "engine/symmetry/laue_reduction.h"

#include <array>
#include <cstdlib>

#include "engine/state.h"

namespace torval {
namespace {

using Hkl = std::array<int, 3>;
using Key = std::array<int, 6>;

enum Op { kInvert, kNegK, kNegL, kNegH, kNegHK, kNegHL, kNegKL, kCycle, kSwapHK, kFourfold, kHexThreefold, kSwapHKNegL };

Hkl Apply(Op op, const Hkl& v) {
  const int h = v[0], k = v[1], l = v[2];
  switch (op) {
    case kInvert: return {-h, -k, -l};
    case kNegH: return {-h, k, l};
    case kNegK: return {h, -k, l};
    case kNegL: return {h, k, -l};
    case kNegHK: return {-h, -k, l};
    case kNegHL: return {-h, k, -l};
    case kNegKL: return {h, -k, -l};
    case kCycle: return {l, h, k};
    case kSwapHK: return {k, h, l};
    case kFourfold: return {-k, h, l};
    // Threefold on hexagonal indices: 1 0 0 goes to 0 -1 0, then to -1 1 0, then back to 1 0 0.
    case kHexThreefold: return {k, -h - k, l};
    case kSwapHKNegL: return {k, h, -l};
  }
  return v;
}

int Negatives(const Hkl& v) { return (v[0] < 0) + (v[1] < 0) + (v[2] < 0); }

// Keys compare entry by entry and the largest wins, so a negated entry asks for the smallest
// value. Code 14 ranks by l, then k, then h, which turns 3 -1 2 into 1 2 3.
Key CompareKey(int code, int axis, const Hkl& v) {
  const int h = v[0], k = v[1], l = v[2];
  const int i = -h - k;
  const int ah = std::abs(h), ak = std::abs(k), al = std::abs(l);
  switch (code) {
    case 2:
      if (axis == 2) return {k, h, l, 0, 0, 0};
      if (axis == 3) return {l, h, k, 0, 0, 0};
      return {h, k, l, 0, 0, 0};
    case 5: return {k, h, l, 0, 0, 0};
    case 6:
    case 7:
    // Magnitudes that rise from h to l win first, then falling ones, then fewer negative indices.
    // Under code 13, 2 1 3 cycles through 3 2 1 and 1 3 2; none rises, so 3 2 1 wins as the
    // falling one.
    case 13: return {(ah <= ak && ak <= al) ? 1 : 0, (ah >= ak && ak >= al) ? 1 : 0, -Negatives(v), h, k, l};
    case 8: return {l, std::abs(i), -ah, k, 0, 0};
    case 9:
    case 10: return {l, -ah, -ak, k, 0, 0};
    case 11: return {l, h + k, -h, 0, 0, 0};
    case 12: return {l, -ah, h + k, 0, 0, 0};
    case 14: return {l, k, h, 0, 0, 0};
    default: return {h, k, l, 0, 0, 0};
  }
}

}  // namespace

void ReduceHklToLaueUnique(int& h, int& k, int& l) {
  int code = g_current_phase_symmetry.laue_code;
  const int axis = g_current_phase_symmetry.unique_axis;
  // An unknown code is treated as class 1, where the inversion is the sole operation.
  if (code < 1 || code > 14) code = 1;
  Op ops[5];  // at most four generators and the inversion
  int n = 0;
  switch (code) {
    case 2:
      // With an axis other than 1, 2 or 3 the indices are returned as they came.
      if (axis == 1) ops[n++] = kNegKL;
      else if (axis == 2) ops[n++] = kNegHL;
      else if (axis == 3) ops[n++] = kNegHK;
      else return;
      break;
    case 3: ops[n++] = kNegH; ops[n++] = kNegK; break;
    case 4: ops[n++] = kFourfold; break;
    case 5: ops[n++] = kFourfold; ops[n++] = kSwapHK; break;
    case 6: ops[n++] = kCycle; break;
    case 7: ops[n++] = kCycle; ops[n++] = kSwapHK; break;
    case 8: ops[n++] = kHexThreefold; break;
    case 9: ops[n++] = kHexThreefold; ops[n++] = kSwapHKNegL; break;
    case 10: ops[n++] = kHexThreefold; ops[n++] = kSwapHK; break;
    case 11: ops[n++] = kHexThreefold; ops[n++] = kNegHK; break;
    case 12: ops[n++] = kHexThreefold; ops[n++] = kNegHK; ops[n++] = kSwapHKNegL; break;
    case 13: ops[n++] = kNegH; ops[n++] = kNegK; ops[n++] = kCycle; break;
    case 14: ops[n++] = kNegH; ops[n++] = kNegK; ops[n++] = kCycle; ops[n++] = kSwapHK; break;
    default: break;
  }
  ops[n++] = kInvert;

  // The orbit under the generated group: at most 48 members (m3m).
  std::array<Hkl, 48> orbit;
  int size = 0;
  orbit[size++] = {h, k, l};
  // size grows while the loop runs, so new images are expanded in turn and the loop ends once no
  // operation yields an unknown triple.
  for (int next = 0; next < size; ++next) {
    for (int j = 0; j < n; ++j) {
      const Hkl image = Apply(ops[j], orbit[next]);
      bool known = false;
      for (int m = 0; m < size && !known; ++m) known = orbit[m] == image;
      if (!known && size < 48) orbit[size++] = image;
    }
  }
  Hkl best = orbit[0];
  Key best_key = CompareKey(code, axis, best);
  for (int m = 1; m < size; ++m) {
    const Key key = CompareKey(code, axis, orbit[m]);
    if (key > best_key) {
      best_key = key;
      best = orbit[m];
    }
  }
  h = best[0];
  k = best[1];
  l = best[2];
}

}  // namespace torval
