/*
 * Derives the multiplicity from signs and equalities of the indices, without generating the
 * equivalent reflections. The result therefore holds only when h k l is the representative that
 * the branch of its Laue code expects; another member of the same set can give a different number.
 */
#include "engine/model/multiplicity.h"

#include <cstdlib>

#include "engine/state.h"

namespace torval {

float GetMultiplicity(int h, int k, int l) {
  const int code = g_current_phase_symmetry.laue_code;
  const int s = h + k + l;
  switch (code) {
    case 1:
      return 2.0f;
    case 3:
      // Doubles for each positive index: 1 1 0 gives 4, 1 1 1 gives 8. Negative indices count like
      // zeros.
      return static_cast<float>(1 << ((h > 0) + (k > 0) + (l > 0)));
    case 4:
      if (k <= 0) return 2.0f;
      return l <= 0 ? 4.0f : 8.0f;
    case 5: {
      if (k <= 0) return 2.0f;
      float m = 4.0f;
      if (h > 0 && h < k) m *= 2.0f;
      if (l > 0) m *= 2.0f;
      return m;
    }
    case 6:
      // A sum h + k + l of 0 halves the count: 1 −1 0 gives 3.
      if (h == k && k == l) return s != 0 ? 2.0f : 1.0f;
      return s != 0 ? 6.0f : 3.0f;
    case 7:
      if (h == k && k == l) return 2.0f;
      if ((h == k && l != h) || (k == l && h != k)) return s != 0 ? 6.0f : 3.0f;
      return s != 0 ? 12.0f : 6.0f;
    case 8: {
      const float m = std::abs(k) + h > 0 ? 3.0f : 1.0f;
      return l > 0 ? 2.0f * m : m;
    }
    case 9:
    case 11: {
      const int positive = (h > 0) + (k > 0);
      const float c = positive == 2 ? 6.0f : positive == 1 ? 3.0f : 1.0f;
      return l > 0 ? 2.0f * c : c;
    }
    case 10:
      if (k <= 0) return 2.0f;
      return (h > 0 && h < k) ? 12.0f : 6.0f;
    case 12: {
      float m = 1.0f;
      if (k > 0) m = (h != 0 && h != k) ? 12.0f : 6.0f;
      return l != 0 ? 2.0f * m : m;
    }
    case 13: {
      if (h == k && k == l) return 8.0f;
      float m = 6.0f;
      if (k > 0) m *= 2.0f;
      if (h > 0) m *= 2.0f;
      return m;
    }
    // Expects zeros first: 0 0 1 gives 6, while 1 0 0 would fall through to 24.
    case 14:
      if (h == 0) {
        if (k == 0) return 6.0f;
        return l == k ? 12.0f : 24.0f;
      }
      if (l == h) return 8.0f;
      if (k == h || l == k) return 24.0f;
      return 48.0f;
    default: {  // 2/m, and any code outside 1 to 14
      const int t = g_current_phase_symmetry.unique_axis == 3 ? l : k;
      return (h > 0 && t > 0) ? 4.0f : 2.0f;
    }
  }
}

}  // namespace torval
