#include "engine/lsq/parameter_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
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

// One phase over points at 15 and 90 degrees 2θ, Cu Kα1, U = V = 0, W = 0.01; least-squares
// parameters 1 and 2 refine phase slots `first` and `second` (0: none) with coefficient 1 and
// the shifts `first_shift` and `second_shift`.
void SetUpHeldPhase(int profile, int first, float first_shift, int second = 0, float second_shift = 0.0f) {
  ClearEngineCommons();
  ResetHeldShapes();
  EngineControls& ec = g_engine_controls;
  ec.profile_code = profile;
  ec.phase_count = 1;
  ec.two_theta_start = 15.0f;
  ec.two_theta_end = 90.0f;
  ec.wavelength[1] = 1.5406f;
  PatternArrays& pa = g_pattern_arrays;
  pa.point_count = 2;
  pa.two_theta[1] = 15.0f;
  pa.two_theta[2] = 90.0f;
  g_refinable_parameters.phase_value[1][kPhaseW] = 0.01f;
  const auto refine = [](int slot, int index, float shift) {
    if (slot == 0) return;
    g_refinable_parameters.phase_param[1][slot] = index;
    g_refinable_parameters.phase_coef[1][slot] = 1.0f;
    g_normal_equations.rhs[static_cast<std::size_t>(index)] = shift;
  };
  refine(first, 1, first_shift);
  refine(second, 2, second_shift);
}

// A peak-shape value or half-width that the shifts would carry where the profile no longer
// computes with it is held at its least (a half-width at half its lowest before): the shifts of
// its terms are cut, the cycle, the record and the value are named, and the parameters are
// marked to be solved apart in the next cycle. Expected figures by hand: the exponent
// 3.125 − 0.09765625·2θ + 0.0009765625·(2θ)² has its vertex at 50°, 0.68359375 there, and
// dips to −0.31640625 with η0 one lower; a strain ε adds 4ε·tan 45°·180/π to the width at 90°.
TEST(HoldShapeValues, ShiftsThatLeaveWhatTheProfileComputesWithAreCut) {
  struct Case {
    const char* name;
    int profile;
    std::vector<std::pair<int, float>> values;  // phase slot and value
    int first;
    float first_shift;
    int second;
    float second_shift;
    // The held value after the shifts, offset + a0 + a1·x + a2·x² of three phase slots at x
    // (0: none), lands on `least` within 1e-6, and not below it but by `slack`.
    struct Lowest {
      std::array<int, 3> slots;
      float x;
      float offset;
    } lowest;
    float least;
    float slack;
    std::string console;  // the whole line, or its start and end around "…"
  };
  const std::vector<Case> cases = {
      {"Pearson VII exponent from 1 by -2", 2, {{kPhaseEta0, 1.0f}}, kPhaseEta0, -2.0f, 0, 0.0f,
       {{kPhaseEta0, kPhaseEta1, kPhaseEta2}, 15.0f, 0.0f}, 0.6f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the Pearson VII exponent to -1 at 2theta 15, below "
       "its least 0.6, which the profile takes there: it is held at 0.6"},
      {"quadratic exponent dipping between the ends", 2,
       {{kPhaseEta0, 3.125f}, {kPhaseEta1, -0.09765625f}, {kPhaseEta2, 0.0009765625f}}, kPhaseEta0, -1.0f, 0, 0.0f,
       {{kPhaseEta0, kPhaseEta1, kPhaseEta2}, 50.0f, 0.0f}, 0.6f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the Pearson VII exponent to -0.31640625 at 2theta 50, "
       "below its least 0.6, which the profile takes there: it is held at 0.6"},
      {"exponent typed below its least is raised through eta0", 2, {{kPhaseEta0, 0.3f}}, kPhaseEta0, 0.1f, 0, 0.0f,
       {{kPhaseEta0, kPhaseEta1, kPhaseEta2}, 15.0f, 0.0f}, 0.6f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: the Pearson VII exponent lies at 0.3 at 2theta 15, below its least 0.6, "
       "which the profile takes there: its field 1 is shifted to hold it at 0.6"},
      {"Voigt X below 0", 3, {{kPhaseEta0, 0.1f}, {kPhaseEta1, 0.05f}}, kPhaseEta0, -0.2f, kPhaseEta1, 0.0f,
       {{kPhaseEta0, 0, 0}, 0.0f, 0.0f}, 0.0f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the Lorentzian width X + Y|cos(phi)| to -0.1 at "
       "|cos(phi)| 0, below 0, which is no width: it is held at 0"},
      {"Voigt X + Y below 0", 5, {{kPhaseEta0, 0.1f}}, kPhaseEta1, -0.2f, 0, 0.0f,
       {{kPhaseEta0, kPhaseEta1, 0}, 1.0f, 0.0f}, 0.0f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the Lorentzian width X + Y|cos(phi)| to -0.1 at "
       "|cos(phi)| 1, below 0, which is no width: it is held at 0"},
      {"squared half-width below 0", 1, {}, kPhaseW, -0.03f, 0, 0.0f, {{kPhaseW, 0, 0}, 0.0f, 0.0f}, 0.005f, 0.0f,
       " Cycle 3: HWTH of phase 1 held: its shifts would take the squared half-width U tan^2(theta) + V tan(theta) "
       "+ W to -0.02 at 2theta …, at or below 0, where the run takes a half-width of 0.01: it is held at 0.005, half "
       "its lowest before"},
      // The width at 90 degrees, √W + ε·4·tan 45°·180/π, on half its 0.1 (tan 45° is 1 to a float).
      {"strain taking the half-width below 0", 7, {}, kPhaseStrain, -0.01f, 0, 0.0f,
       {{0, kPhaseStrain, 0}, 4.0f * 57.295776f, 0.1f}, 0.05f, 1e-6f,
       " Cycle 3: STSZ of phase 1 held: its shifts would take the half-width with strain and size to … at 2theta 90, "
       "at or below 0, where the run takes a half-width of 0.01: it is held at 0.05, half its lowest before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpHeldPhase(c.profile, c.first, c.first_shift, c.second, c.second_shift);
    auto& v = g_refinable_parameters.phase_value[1];
    for (const auto& [slot, value] : c.values) v[static_cast<std::size_t>(slot)] = value;
    ConsoleCapture console;
    ListingCapture listing;
    HoldShapeValues(3);
    // The shifts as the cycle applies them.
    v[static_cast<std::size_t>(c.first)] += g_normal_equations.rhs[1];
    if (c.second != 0) v[static_cast<std::size_t>(c.second)] += g_normal_equations.rhs[2];
    const auto at = [&](int slot) { return slot == 0 ? 0.0f : v[static_cast<std::size_t>(slot)]; };
    const float x = c.lowest.x;
    const float lowest =
        c.lowest.offset + at(c.lowest.slots[0]) + at(c.lowest.slots[1]) * x + at(c.lowest.slots[2]) * x * x;
    EXPECT_GE(lowest + c.slack, c.least);
    EXPECT_NEAR(lowest, c.least, 1e-6);
    EXPECT_TRUE(g_held_shapes.held[1]);
    const std::string line = console.Text();
    const std::size_t gap = c.console.find("…");
    if (gap == std::string::npos) {
      EXPECT_EQ(line, c.console + "\n");
    } else {
      EXPECT_TRUE(line.starts_with(c.console.substr(0, gap))) << line;
      EXPECT_TRUE(line.ends_with(c.console.substr(gap + 3) + "\n")) << line;
    }
    EXPECT_NE(listing.Text().find(line), std::string::npos);
  }
}

// Shifts that keep every value where the profile computes with it, and the shape values of the
// pseudo-Voigt profiles (η takes any value), are applied whole, and nothing is said.
TEST(HoldShapeValues, ShiftsWithinWhatTheProfileComputesWithStayWhole) {
  const struct {
    const char* name;
    int profile;
    int slot;
    float value;
    float shift;
  } cases[] = {
      {"exponent staying at its least", 2, kPhaseEta0, 1.5f, -0.9f},
      {"Voigt X staying at 0", 3, kPhaseEta0, 0.1f, -0.1f},
      {"pseudo-Voigt eta below 0", 1, kPhaseEta0, 0.5f, -2.0f},
      {"split pseudo-Voigt right eta above 1", 6, kPhaseEta0Right, 0.5f, 2.0f},
      {"squared half-width above 0", 4, kPhaseW, 0.01f, -0.0099f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpHeldPhase(c.profile, c.slot, c.shift);
    g_refinable_parameters.phase_value[1][static_cast<std::size_t>(c.slot)] = c.value;
    ConsoleCapture console;
    HoldShapeValues(1);
    EXPECT_EQ(g_normal_equations.rhs[1], c.shift);
    EXPECT_FALSE(g_held_shapes.held[1]);
    EXPECT_EQ(console.Text(), "");
  }
}

}  // namespace
}  // namespace torval
