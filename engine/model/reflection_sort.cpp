#include "engine/model/reflection_sort.h"

#include <algorithm>
#include <array>

#include "engine/state.h"

namespace torval {

void SortReflections(int phase) {
  ReflectionList& list = g_reflection_list;
  if (phase < 1 || phase > kMaxPhases) return;
  int off = 0;
  for (int p = 1; p < phase; ++p) off += list.reflections_in_phase[p];
  const int n = list.reflections_in_phase[phase];
  if (n < 2 || off < 0 || off + n > kMaxReflections) return;

  // A stable sort of the row numbers by 2θ: rows of equal angle keep their order, as the
  // merge of several phases needs (the lower phase first).
  static std::array<int, kMaxReflections> order;
  for (int m = 0; m < n; ++m) order[m] = off + 1 + m;
  std::stable_sort(order.begin(), order.begin() + n,
                   [&](int a, int b) { return list.reflection_profile[a][2] < list.reflection_profile[b][2]; });

  static std::array<std::int32_t, kMaxReflections> codes;
  static std::array<std::int32_t, kMaxReflections> multiplicities;
  static std::array<std::array<float, 7 + 1>, kMaxReflections> profiles;
  for (int m = 0; m < n; ++m) {
    codes[m] = list.reflection_code[order[m]];
    multiplicities[m] = list.multiplicity[order[m]];
    profiles[m] = list.reflection_profile[order[m]];
  }
  for (int m = 0; m < n; ++m) {
    list.reflection_code[off + 1 + m] = codes[m];
    list.multiplicity[off + 1 + m] = multiplicities[m];
    list.reflection_profile[off + 1 + m] = profiles[m];
  }
}

}  // namespace torval
