/*
 * Puts values into five engine globals, calls ClearEngineCommons, and checks that four of them
 * return to zero or blank while g_engine_units keeps its value.
 */
#include "engine/state.h"

#include <gtest/gtest.h>

namespace torval {
namespace {

TEST(EngineState, ClearResetsEveryInstance) {
  g_pattern_arrays.point_count = 5;
  // This entry lies beyond point_count, so the reset has to reach past the points in use.
  g_pattern_arrays.y_obs[kMaxPoints] = 3.0f;
  g_pattern_setup.weighting = 2;
  g_engine_controls.two_theta_step = 0.02f;
  ASSERT_TRUE(g_engine_file_names.data_file.Assign("/tmp/x.xy"));
  g_engine_units.unit_background = 12;
  ClearEngineCommons();
  EXPECT_EQ(g_pattern_arrays.point_count, 0);
  EXPECT_EQ(g_pattern_arrays.y_obs[kMaxPoints], 0.0f);
  EXPECT_EQ(g_pattern_setup.weighting, 0);
  EXPECT_EQ(g_engine_controls.two_theta_step, 0.0f);
  EXPECT_TRUE(g_engine_file_names.data_file.IsBlank());
  EXPECT_EQ(g_engine_units.unit_background, 12);  // the stream roles outlive the reset
}

}  // namespace
}  // namespace torval
