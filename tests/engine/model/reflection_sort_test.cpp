#include "engine/model/reflection_sort.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/state.h"

namespace torval {
namespace {

// Fills rows from..from+n−1 of the list with the given angles; each row's code, multiplicity and
// other columns are derived from its original row number, so moves can be checked.
void Fill(int from, const std::vector<float>& angles) {
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const int r = from + static_cast<int>(i);
    g_reflection_list.reflection_code[r] = 1000 + r;
    g_reflection_list.multiplicity[r] = r;
    for (int c = 1; c <= 7; ++c) g_reflection_list.reflection_profile[r][c] = static_cast<float>(r * 10 + c);
    g_reflection_list.reflection_profile[r][2] = angles[i];
    g_reflection_list.f_squared[r] = static_cast<float>(r);
  }
}

std::vector<int> Origins(int from, int n) {
  std::vector<int> out;
  for (int r = from; r < from + n; ++r) {
    const int origin = g_reflection_list.reflection_code[r] - 1000;
    EXPECT_EQ(g_reflection_list.multiplicity[r], origin);
    EXPECT_EQ(g_reflection_list.reflection_profile[r][7], static_cast<float>(origin * 10 + 7));
    out.push_back(origin);
  }
  return out;
}

TEST(ReflectionSort, SortsOnePhaseStablyAndLeavesOthers) {
  ClearEngineCommons();
  g_reflection_list.reflections_in_phase[1] = 3;
  g_reflection_list.reflections_in_phase[2] = 5;
  Fill(1, {30.0f, 10.0f, 20.0f});
  Fill(4, {50.0f, 40.0f, 40.0f, 45.0f, 35.0f});
  SortReflections(2);
  EXPECT_EQ(Origins(1, 3), (std::vector<int>{1, 2, 3}));            // phase 1 untouched
  EXPECT_EQ(Origins(4, 5), (std::vector<int>{8, 5, 6, 7, 4}));      // equal angles keep their order
  EXPECT_EQ(g_reflection_list.f_squared[4], 4.0f);                    // F² is not moved
  // The merge: all rows as one block of phase 1; equal angles of two phases, lower phase first.
  g_reflection_list.reflection_profile[2][2] = 40.0f;
  g_reflection_list.reflections_in_phase[1] = 8;
  g_reflection_list.reflections_in_phase[2] = 0;
  SortReflections(1);
  EXPECT_EQ(Origins(1, 8), (std::vector<int>{3, 1, 8, 2, 5, 6, 7, 4}));
}

TEST(ReflectionSort, ReversesADescendingBlockAndKeepsTinyBlocks) {
  ClearEngineCommons();
  std::vector<float> angles;
  for (int i = 0; i < 7999; ++i) angles.push_back(static_cast<float>(8000 - i) * 0.01f);
  g_reflection_list.reflections_in_phase[1] = 7999;
  Fill(1, angles);
  SortReflections(1);
  for (int r = 1; r <= 7999; ++r) ASSERT_EQ(g_reflection_list.reflection_code[r], 1000 + 8000 - r);
  ClearEngineCommons();
  g_reflection_list.reflections_in_phase[1] = 1;
  Fill(1, {5.0f});
  SortReflections(1);
  EXPECT_EQ(Origins(1, 1), (std::vector<int>{1}));
}

}  // namespace
}  // namespace torval
