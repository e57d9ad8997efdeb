#include "engine/lsq/parameter_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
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

// One phase over points at 15 and 90 degrees 2θ, Cu Kα1, U = V = 0, W = 0.01.
void SetUpHeldPhase(int profile) {
  ClearEngineCommons();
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
}

// Phase slot `slot` refined by least-squares parameter `index` with coefficient `coef`; the
// parameter's shift `shift`.
void RefineSlot(int slot, int index, float coef, float shift) {
  g_refinable_parameters.phase_param[1][slot] = index;
  g_refinable_parameters.phase_coef[1][slot] = coef;
  g_normal_equations.rhs[static_cast<std::size_t>(index)] = shift;
  g_engine_controls.ls_param_count = std::max(g_engine_controls.ls_param_count, index);
}

// The same as above with slot `first` refined by parameter 1 and `second` (0: none) by
// parameter 2, each with coefficient 1.
void SetUpHeldPhase(int profile, int first, float first_shift, int second = 0, float second_shift = 0.0f) {
  SetUpHeldPhase(profile);
  RefineSlot(first, 1, 1.0f, first_shift);
  if (second != 0) RefineSlot(second, 2, 1.0f, second_shift);
}

// The covariance [[1, c], [c, 1]] of parameters 1 and 2 in NormalEquations.A, each relaxed by
// `relaxation`.
void SetCovariance(float c, float relaxation) {
  NormalEquations& ne = g_normal_equations;
  ne.A(1, 1) = 1.0f;
  ne.A(2, 2) = 1.0f;
  ne.A(1, 2) = c;
  ne.A(2, 1) = c;
  ne.relaxation[1] = relaxation;
  ne.relaxation[2] = relaxation;
}

using Values = std::array<float, kPhaseSlots + 1>;

// Phase 1's values after the shifts of NormalEquations.rhs, applied as the cycle applies them.
Values ValuesAfterShifts() {
  const RefinableParameters& rp = g_refinable_parameters;
  Values v = rp.phase_value[1];
  for (int k = 1; k <= kPhaseSlots; ++k) {
    const int index = rp.phase_param[1][k];
    if (index == 0) continue;
    v[static_cast<std::size_t>(k)] += g_normal_equations.rhs[static_cast<std::size_t>(index)] * rp.phase_coef[1][k];
  }
  return v;
}

// The full width at half maximum at 2θ under the wavelength λ: √(U tan²θ + V tan θ + W) +
// (4ε tan θ + λ·size/cos θ)·180/π.
float FullWidth(const Values& v, float two_theta, float lambda) {
  const float half = two_theta * 0.5f / 57.29578f;
  const float t = std::tan(half);
  return std::sqrt(v[kPhaseU] * t * t + v[kPhaseV] * t + v[kPhaseW]) +
         (4.0f * v[kPhaseStrain] * t + lambda * v[kPhaseSize] / std::cos(half)) * 57.29578f;
}

// A peak-shape value or half-width that the shifts would carry where the profile no longer
// computes with it is held at its least (a half-width at half its lowest before): the shifts of
// its terms are cut, and the cycle, the record and the value it lands on are named. Expected
// figures by hand: the exponent 3.125 − 0.09765625·2θ + 0.0009765625·(2θ)² has its vertex at
// 50°, 0.68359375 there, and dips to −0.31640625 with η0 one lower; a strain ε adds
// 4ε·tan 45°·180/π to the width at 90°.
TEST(HoldShapeValues, ShiftsThatLeaveWhatTheProfileComputesWithAreCut) {
  struct Refined {
    int slot;
    int index;
    float coef;
    float shift;
  };
  struct Case {
    const char* name;
    int profile;
    std::vector<std::pair<int, float>> values;  // phase slot and value
    std::vector<Refined> refined;
    std::function<float(const Values&)> lowest;  // the held value after the shifts
    float least;
    float slack;          // how far below `least` it may lie
    std::string console;  // the whole line, or its start and end around "…"
    std::function<void()> more = [] {};  // more of the setting
  };
  const auto exponent_at = [](float x) {
    return [x](const Values& v) { return v[kPhaseEta0] + v[kPhaseEta1] * x + v[kPhaseEta2] * x * x; };
  };
  Values start{};
  start[kPhaseW] = 0.01f;
  const float second_width = FullWidth(start, 90.0f, 1.5444f);
  const std::vector<Case> cases = {
      {"Pearson VII exponent from 1 by -2", 2, {{kPhaseEta0, 1.0f}}, {{kPhaseEta0, 1, 1.0f, -2.0f}},
       exponent_at(15.0f), 0.6f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the Pearson VII exponent to -1 at 2theta 15, below "
       "its least 0.6, which the profile takes there: it is held at 0.6"},
      {"eta0 refined with the coefficient 0.5", 2, {{kPhaseEta0, 1.0f}}, {{kPhaseEta0, 1, 0.5f, -4.0f}},
       exponent_at(15.0f), 0.6f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the Pearson VII exponent to -1 at 2theta 15, below "
       "its least 0.6, which the profile takes there: it is held at 0.6"},
      {"quadratic exponent dipping between the ends", 2,
       {{kPhaseEta0, 3.125f}, {kPhaseEta1, -0.09765625f}, {kPhaseEta2, 0.0009765625f}}, {{kPhaseEta0, 1, 1.0f, -1.0f}},
       exponent_at(50.0f), 0.6f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the Pearson VII exponent to -0.31640625 at 2theta 50, "
       "below its least 0.6, which the profile takes there: it is held at 0.60000014"},
      // η = 0.5 + 0.01·2θ counts from 50 when the point at 15 is excluded: η0 lands on 0.1.
      {"exponent over the points the cycles count", 2, {{kPhaseEta0, 0.5f}, {kPhaseEta1, 0.01f}},
       {{kPhaseEta0, 1, 1.0f, -0.6f}}, exponent_at(50.0f), 0.6f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the Pearson VII exponent to 0.39999998 at 2theta 50, "
       "below its least 0.6, which the profile takes there: it is held at 0.6",
       [] {
         PatternArrays& pa = g_pattern_arrays;
         pa.point_count = 3;
         pa.two_theta[2] = 50.0f;
         pa.two_theta[3] = 90.0f;
         pa.reflection_range[1] = kExcludedRange;
       }},
      {"exponent typed below its least is raised through eta0", 2, {{kPhaseEta0, 0.3f}}, {{kPhaseEta0, 1, 1.0f, 0.1f}},
       exponent_at(15.0f), 0.6f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: the Pearson VII exponent lies at 0.3 at 2theta 15, below its least 0.6, "
       "which the profile takes there: its field 1 is shifted to hold it at 0.6"},
      // η0 and η1 both refined by parameter 1: 0.3 + s + (0.001 + s)·15 = 0.6 at s = 0.0178125.
      {"eta0 and eta1 sharing one parameter", 2, {{kPhaseEta0, 0.3f}, {kPhaseEta1, 0.001f}},
       {{kPhaseEta0, 1, 1.0f, 0.0f}, {kPhaseEta1, 1, 1.0f, 0.0f}}, exponent_at(15.0f), 0.6f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: the Pearson VII exponent lies at 0.315 at 2theta 15, below its least 0.6, which "
       "the profile takes there: its field 1 is shifted to hold it at 0.6"},
      {"Voigt X below 0", 3, {{kPhaseEta0, 0.1f}, {kPhaseEta1, 0.05f}},
       {{kPhaseEta0, 1, 1.0f, -0.2f}, {kPhaseEta1, 2, 1.0f, 0.0f}}, [](const Values& v) { return v[kPhaseEta0]; },
       0.0f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the Lorentzian width X + Y|cos(phi)| to -0.1 at "
       "|cos(phi)| 0, below 0, which is no width: it is held at 0"},
      {"Voigt X + Y below 0", 5, {{kPhaseEta0, 0.1f}}, {{kPhaseEta1, 1, 1.0f, -0.2f}},
       [](const Values& v) { return v[kPhaseEta0] + v[kPhaseEta1]; }, 0.0f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the Lorentzian width X + Y|cos(phi)| to -0.1 at "
       "|cos(phi)| 1, below 0, which is no width: it is held at 0"},
      {"Voigt Y typed below 0 is raised through X", 3, {{kPhaseEta1, -0.02f}},
       {{kPhaseEta0, 1, 1.0f, 0.0f}, {kPhaseEta1, 2, 1.0f, 0.0f}},
       [](const Values& v) { return v[kPhaseEta0] + v[kPhaseEta1]; }, 0.0f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: the Lorentzian width X + Y|cos(phi)| lies at -0.02 at |cos(phi)| 1, below 0, "
       "which is no width: its field 1 is shifted to hold it at 0"},
      {"squared half-width below 0", 1, {}, {{kPhaseW, 1, 1.0f, -0.03f}}, [](const Values& v) { return v[kPhaseW]; },
       0.005f, 0.0f,
       " Cycle 3: HWTH of phase 1 held: its shifts would take the squared half-width U tan^2(theta) + V tan(theta) "
       "+ W to -0.02 at 2theta …, at or below 0, where the run takes a half-width of 0.01: it is held at 0.005, half "
       "its lowest before"},
      // U = 0.03, V = -0.01: lowest at tan θ = 1/6 (2θ 18.92), W − 0.01²/0.12 there.
      {"squared half-width lowest between the ends", 1, {{kPhaseU, 0.03f}, {kPhaseV, -0.01f}},
       {{kPhaseW, 1, 1.0f, -0.02f}},
       [](const Values& v) { return v[kPhaseW] - v[kPhaseV] * v[kPhaseV] / (4.0f * v[kPhaseU]); },
       0.5f * (0.01f - 0.0001f / 0.12f), 1e-6f,
       " Cycle 3: HWTH of phase 1 held: its shifts would take the squared half-width U tan^2(theta) + V tan(theta) "
       "+ W to … at 2theta 18.92…, half its lowest before"},
      {"right half under profile 6", 6, {{kPhaseWRight, 0.01f}}, {{kPhaseWRight, 1, 1.0f, -0.03f}},
       [](const Values& v) { return v[kPhaseWRight]; }, 0.005f, 0.0f,
       " Cycle 3: HWTH of phase 1 held: its shifts would take the squared half-width of the right half to -0.02 at "
       "2theta …, at or below 0, where the run takes a half-width of 0.01: it is held at 0.005, half its lowest "
       "before"},
      // The width at 90 degrees, √W + ε·4·tan 45°·180/π, on half its 0.1 (tan 45° is 1 to a float).
      {"strain taking the half-width below 0", 7, {}, {{kPhaseStrain, 1, 1.0f, -0.01f}},
       [](const Values& v) { return 0.1f + 4.0f * 57.295776f * v[kPhaseStrain]; }, 0.05f, 1e-6f,
       " Cycle 3: STSZ of phase 1 held: its shifts would take the half-width with strain and size to … at 2theta 90, "
       "at or below 0, where the run takes a half-width of 0.01: it is held at 0.05, half its lowest before"},
      {"Voigt X refined with a negative coefficient", 3, {{kPhaseEta0, 0.1f}}, {{kPhaseEta0, 1, -1.0f, 0.2f}},
       [](const Values& v) { return v[kPhaseEta0]; }, 0.0f, 0.0f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the Lorentzian width X + Y|cos(phi)| to -0.1 at "
       "|cos(phi)| 0, below 0, which is no width: it is held at 0"},
      // W typed below 0 lies lowest at tan θ = 1/6: −0.005 − 0.01²/0.12 there; W is raised so that it
      // is 0.0001 there, the square of the half-width of 0.01 the run takes below 0.
      {"squared half-width typed below 0 is raised through W", 1,
       {{kPhaseU, 0.03f}, {kPhaseV, -0.01f}, {kPhaseW, -0.005f}}, {{kPhaseW, 1, 1.0f, 0.0f}},
       [](const Values& v) { return v[kPhaseW] - v[kPhaseV] * v[kPhaseV] / (4.0f * v[kPhaseU]); }, 0.0001f, 1e-9f,
       " Cycle 3: HWTH of phase 1 held: the squared half-width U tan^2(theta) + V tan(theta) + W lies at "
       "-0.0058333334 at 2theta 18.92…, at or below 0, where the run takes a half-width of 0.01: its field 3 is "
       "shifted to hold it at 0.00010000041"},
      // The height N_G + (N_L − N_G)·η of the right half: 0.18239… at η 2.5, below 0 at 3.5.
      {"split pseudo-Voigt right height", 6, {{kPhaseEta0Right, 2.5f}}, {{kPhaseEta0Right, 1, 1.0f, 1.0f}},
       [](const Values& v) { return 0.93943727f + (0.63661975f - 0.93943727f) * v[kPhaseEta0Right]; },
       0.5f * (0.93943727f - 2.5f * 0.30281752f), 1e-6f,
       " Cycle 3: PKSH of phase 1 held: its shifts would take the height (1 - eta) N_G + eta N_L of the right half to "
       "… at 2theta 15, at or below 0, where the two halves make no peak: it is held at …, half its lowest before"},
      // η = 4 gives the left half no height: η0 is raised to 1, the height N_L of a Lorentzian.
      {"split pseudo-Voigt typed without height is raised to a Lorentzian", 6, {{kPhaseEta0, 4.0f}},
       {{kPhaseEta0, 1, 1.0f, 0.0f}},
       [](const Values& v) { return 0.93943727f + (0.63661975f - 0.93943727f) * v[kPhaseEta0]; }, 0.63661975f, 1e-6f,
       " Cycle 3: PKSH of phase 1 held: the height (1 - eta) N_G + eta N_L of the left half lies at … at 2theta 15, "
       "at or below 0, where the two halves make no peak: its field 1 is shifted to hold it at 0.63661975"},
      // A size term below 0 narrows the peaks of the longer second wavelength most.
      {"size taking the second wavelength's width below 0", 1, {}, {{kPhaseSize, 1, 1.0f, -0.002f}},
       [](const Values& v) { return FullWidth(v, 90.0f, 1.5444f); }, 0.5f * second_width, 1e-5f,
       " Cycle 3: STSZ of phase 1 held: its shifts would take the half-width with strain and size to … at 2theta 90, "
       "at or below 0, where the run takes a half-width of 0.01: it is held at …, half its lowest before",
       [] { g_engine_controls.wavelength[2] = 1.5444f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpHeldPhase(c.profile);
    c.more();
    for (const Refined& r : c.refined) RefineSlot(r.slot, r.index, r.coef, r.shift);
    auto& v = g_refinable_parameters.phase_value[1];
    for (const auto& [slot, value] : c.values) v[static_cast<std::size_t>(slot)] = value;
    ConsoleCapture console;
    ListingCapture listing;
    HoldShapeValues(3);
    const float lowest = c.lowest(ValuesAfterShifts());
    EXPECT_GE(lowest + c.slack, c.least);
    EXPECT_NEAR(lowest, c.least, 1e-5);
    const std::string line = console.Text();
    std::size_t from = 0;
    for (std::size_t gap = c.console.find("…"), piece = 0;; gap = c.console.find("…", piece)) {
      const std::string part = c.console.substr(piece, gap == std::string::npos ? std::string::npos : gap - piece);
      const std::size_t found = line.find(part, from);
      EXPECT_NE(found, std::string::npos) << part << "\n" << line;
      if (piece == 0) {
        EXPECT_EQ(found, 0u) << line;
      }
      if (found != std::string::npos) from = found + part.size();
      if (gap == std::string::npos) {
        EXPECT_EQ(from, line.size() - 1) << line;
        break;
      }
      piece = gap + std::string("…").size();
    }
    EXPECT_NE(listing.Text().find(line), std::string::npos);
  }
}

// A value held fixes its parameters' shifts, and every other parameter is solved again with them
// fixed: with the covariance [[1, 0.5], [0.5, 1]] and relaxation 1, the joint shifts −2 (W, held
// at −0.005) and 1 (the scale) become −0.005 and 1 + 0.5·(−0.005 + 2) = 1.9975. A value whose
// shifts keep it moves nothing.
TEST(HoldShapeValues, TheOtherShiftsAreSolvedAgainWithTheHeldOnes) {
  for (const float w_shift : {-2.0f, -0.004f}) {
    SCOPED_TRACE(w_shift);
    SetUpHeldPhase(1, kPhaseW, w_shift, kPhaseScale, 1.0f);
    NormalEquations& ne = g_normal_equations;
    SetCovariance(0.5f, 1.0f);
    ConsoleCapture console;
    HoldShapeValues(2);
    if (w_shift == -2.0f) {
      EXPECT_FLOAT_EQ(ne.rhs[1], -0.005f);
      EXPECT_FLOAT_EQ(ne.rhs[2], 1.9975f);
    } else {
      EXPECT_EQ(ne.rhs[1], w_shift);
      EXPECT_EQ(ne.rhs[2], 1.0f);
      EXPECT_EQ(console.Text(), "");
    }
  }
}

// With relaxation factors of 0.5 the other shifts move by the same least-squares step as with 1:
// W's relaxed shift −2 held at −0.005 is an unrelaxed step of 3.99 from the joint solution, which
// moves the scale by 0.5 · 0.5 · 3.99 to 1.9975.
TEST(HoldShapeValues, RelaxedShiftsAreSolvedAgainByTheUnrelaxedStep) {
  SetUpHeldPhase(1, kPhaseW, -2.0f, kPhaseScale, 1.0f);
  NormalEquations& ne = g_normal_equations;
  SetCovariance(0.5f, 0.5f);
  ConsoleCapture console;
  HoldShapeValues(2);
  EXPECT_FLOAT_EQ(ne.rhs[1], -0.005f);
  EXPECT_FLOAT_EQ(ne.rhs[2], 1.9975f);
}

// Two phases whose W share parameter 1 (shift −0.03): phase 1 (W 0.02) is held at half its
// lowest, 0.01 (a shift of −0.01), which still takes phase 2 (W 0.01) to 0, so that it is held in
// turn at 0.005: the shared shift is −0.005, and each phase is named.
TEST(HoldShapeValues, TwoPhasesSharingAParameterAreHeldByTheLowerOne) {
  SetUpHeldPhase(1, kPhaseW, -0.03f);
  g_engine_controls.phase_count = 2;
  RefinableParameters& rp = g_refinable_parameters;
  rp.phase_value[1][kPhaseW] = 0.02f;
  rp.phase_value[2][kPhaseW] = 0.01f;
  rp.phase_param[2][kPhaseW] = 1;
  rp.phase_coef[2][kPhaseW] = 1.0f;
  g_normal_equations.A(1, 1) = 1.0f;
  g_normal_equations.relaxation[1] = 1.0f;
  ConsoleCapture console;
  HoldShapeValues(2);
  EXPECT_FLOAT_EQ(g_normal_equations.rhs[1], -0.005f);
  EXPECT_NE(console.Text().find(" Cycle 2: HWTH of phase 1 held: "), std::string::npos) << console.Text();
  EXPECT_NE(console.Text().find(" Cycle 2: HWTH of phase 2 held: "), std::string::npos) << console.Text();
}

// A hold that only the shifts solved again find: W (parameter 2, shift −2) is held at −0.005, and
// with the covariance −0.5 the exponent's shift (parameter 1) becomes −0.3 − 0.5 · 1.995 =
// −1.2975, which takes it from 1 below its least 0.6: a second pass holds it there.
TEST(HoldShapeValues, AHoldThatTheShiftsSolvedAgainMakeIsFound) {
  SetUpHeldPhase(2, kPhaseEta0, -0.3f, kPhaseW, -2.0f);
  g_refinable_parameters.phase_value[1][kPhaseEta0] = 1.0f;
  NormalEquations& ne = g_normal_equations;
  SetCovariance(-0.5f, 1.0f);
  ConsoleCapture console;
  HoldShapeValues(2);
  EXPECT_FLOAT_EQ(ne.rhs[1], -0.4f);
  EXPECT_FLOAT_EQ(ne.rhs[2], -0.005f);
  const std::string said = console.Text();
  const std::size_t width = said.find(" Cycle 2: HWTH of phase 1 held: ");
  const std::size_t exponent = said.find(" Cycle 2: PKSH of phase 1 held: its shifts would take the Pearson VII exponent");
  ASSERT_NE(width, std::string::npos) << said;
  ASSERT_NE(exponent, std::string::npos) << said;
  EXPECT_LT(width, exponent) << said;
}

// Under profile 7 the axial-divergence ratios stay at or above 0: a shift that would take one
// below is cut to land on 0, a ratio typed below 0 is raised to 0 by its shift, and each is named.
TEST(HoldShapeValues, AxialDivergenceRatiosStayAtOrAbove0) {
  const struct {
    int slot;
    float value;
    float coef;
    float shift;
    std::string console;
  } cases[] = {
      {kGlobalSOverL, 0.01f, 1.0f, -0.02f,
       " Cycle 4: AXID held: its shift would take the S/L (field 1) to -0.01, below 0, which no instrument gives: it "
       "is held at 0\n"},
      {kGlobalHOverL, 0.01f, 0.5f, -0.04f,
       " Cycle 4: AXID held: its shift would take the H/L (field 2) to -0.01, below 0, which no instrument gives: it "
       "is held at 0\n"},
      {kGlobalSOverL, -0.0032f, 1.0f, 0.001f,
       " Cycle 4: AXID held: the S/L (field 1) lies at -0.0032, below 0, which no instrument gives: its shift raises "
       "it to 0\n"},
      {kGlobalSOverL, 0.01f, 1.0f, -0.005f, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.console);
    SetUpHeldPhase(7);
    RefinableParameters& rp = g_refinable_parameters;
    rp.global_value[static_cast<std::size_t>(c.slot)] = c.value;
    rp.global_param[static_cast<std::size_t>(c.slot)] = 1;
    rp.global_coef[static_cast<std::size_t>(c.slot)] = c.coef;
    g_normal_equations.rhs[1] = c.shift;
    g_engine_controls.ls_param_count = 1;
    ConsoleCapture console;
    HoldShapeValues(4);
    EXPECT_EQ(console.Text(), c.console);
    const float after = c.value + g_normal_equations.rhs[1] * c.coef;
    if (c.console.empty()) {
      EXPECT_EQ(g_normal_equations.rhs[1], c.shift);
    } else {
      EXPECT_GE(after, 0.0f);
      EXPECT_NEAR(after, 0.0f, 1e-9f);
    }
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
    EXPECT_EQ(console.Text(), "");
  }
}

}  // namespace
}  // namespace torval
