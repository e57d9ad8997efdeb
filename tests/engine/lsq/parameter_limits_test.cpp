#include "engine/lsq/parameter_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "engine/state.h"

namespace torval {
namespace {

struct LimitEntry {
  int entry;  // ±N
  float bound;
};

void SetLimits(const std::vector<LimitEntry>& limits) {
  ClearEngineCommons();
  RefinableParameters& rp = g_refinable_parameters;
  rp.limit_param[0] = static_cast<int>(limits.size());
  for (std::size_t k = 0; k < limits.size(); ++k) {
    rp.limit_param[k + 1] = limits[k].entry;
    rp.limit_value[k + 1] = limits[k].bound;
  }
  // User parameter 7 is least-squares parameter 3; user 12 is parameter 5.
  rp.param_map[7] = 3;
  rp.param_map[12] = 5;
}

TEST(ApplyParameterLimits, ShiftsAndMarks) {
  struct Case {
    const char* name;
    std::vector<LimitEntry> limits;
    int ls_index;
    float value, value_shift, ls_shift;
    float want_value_shift, want_ls_shift;
    std::vector<int> want_entries;
    const char* want_console;
  };
  const std::vector<Case> cases = {
      {"exactly onto an upper bound", {{7, 1.5f}}, 3, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, {1007},
       " ***  WARNING  ***  Parameter   7 above limit. Reset to     1.500000\n"},
      {"past a lower bound of 0", {{-7, 0.0f}}, 3, 0.25f, -0.75f, -0.75f, -0.25f, -0.25f, {993},
       " ***  WARNING  ***  Parameter   7 below limit. Reset to     0.000000\n"},
      {"within both bounds", {{7, 2.0f}, {-7, 0.0f}}, 3, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, {2007, 1993}, ""},
      {"first entry reached, second untested", {{-7, 0.9f}, {7, 2.0f}}, 3, 1.0f, -0.5f, -0.5f, -0.1f, -0.1f,
       {993, 7}, " ***  WARNING  ***  Parameter   7 below limit. Reset to     0.900000\n"},
      {"coefficient one half", {{7, 1.2f}}, 3, 1.0f, 0.5f, 1.0f, 0.2f, 0.4f, {1007},
       " ***  WARNING  ***  Parameter   7 above limit. Reset to     1.200000\n"},
      {"zero parameter shift", {{7, 1.0f}}, 3, 1.25f, 0.0f, 0.0f, -0.25f, -0.25f, {1007},
       " ***  WARNING  ***  Parameter   7 above limit. Reset to     1.000000\n"},
      {"another parameter", {{12, 0.0f}}, 3, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, {12}, ""},
      {"marked entries are passed over", {{1007, 1.2f}, {2007, 1.2f}}, 3, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f,
       {1007, 2007}, ""},
      {"an unrefined parameter matches nothing", {{9, 0.0f}}, 3, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, {9}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLimits(c.limits);
    ConsoleCapture console;
    float value_shift = c.value_shift;
    float ls_shift = c.ls_shift;
    ApplyParameterLimits(c.ls_index, value_shift, ls_shift, c.value);
    EXPECT_FLOAT_EQ(value_shift, c.want_value_shift);
    EXPECT_FLOAT_EQ(ls_shift, c.want_ls_shift);
    for (std::size_t k = 0; k < c.want_entries.size(); ++k) {
      EXPECT_EQ(g_refinable_parameters.limit_param[k + 1], c.want_entries[k]) << "entry " << k + 1;
    }
    EXPECT_EQ(console.Text(), c.want_console);
  }
}

TEST(ApplyParameterLimits, ShiftedValueLandsExactlyOnTheBound) {
  SetLimits({{-7, 0.0f}});
  ConsoleCapture console;
  const float value = 0.3f;
  float value_shift = -0.7f;
  float ls_shift = -0.7f;
  ApplyParameterLimits(3, value_shift, ls_shift, value);
  EXPECT_EQ(value + value_shift, 0.0f);
}

TEST(ReportFlaggedParameter, OneLinePerTrackedParameterAndCycle) {
  ClearEngineCommons();
  g_refinable_parameters.param_map[7] = 3;
  g_refinable_parameters.param_map[8] = 3;
  g_refinable_parameters.param_map[12] = 5;
  EngineControls& ec = g_engine_controls;
  ec.tracked_params[0] = 3;
  ec.tracked_params[1] = 7;
  ec.tracked_params[2] = 12;
  ec.tracked_params[3] = 8;
  ConsoleCapture console;
  ReportFlaggedParameter(3, 1.2345f, 0.0012f, -0.05f);
  // Both tracked users of parameter 3 report on this call.
  EXPECT_EQ(console.Text(),
            "         3  0.1235E+01(.1200E-02) -0.5000E-01\n"
            "         3  0.1235E+01(.1200E-02) -0.5000E-01\n");
  EXPECT_EQ(ec.tracked_params[1], -7);
  EXPECT_EQ(ec.tracked_params[2], 12);
  EXPECT_EQ(ec.tracked_params[3], -8);
  console.Clear();
  ReportFlaggedParameter(3, 1.3f, 0.001f, 0.01f);  // already reported in this cycle
  EXPECT_EQ(console.Text(), "");
  ReportFlaggedParameter(5, 10.0f, 0.5f, 1.0f);
  EXPECT_EQ(console.Text(), "         5  0.1000E+02(.5000E+00)  0.1000E+01\n");
  EXPECT_EQ(ec.tracked_params[2], -12);
}

TEST(ReportFlaggedParameter, NothingWithoutTrackedOrRefinedParameters) {
  ClearEngineCommons();
  ConsoleCapture console;
  ReportFlaggedParameter(1, 1.0f, 0.1f, 0.1f);
  g_engine_controls.tracked_params[0] = 1;
  g_engine_controls.tracked_params[1] = 9;  // not refined
  ReportFlaggedParameter(1, 1.0f, 0.1f, 0.1f);
  EXPECT_EQ(console.Text(), "");
}

}  // namespace
}  // namespace torval
