// The engine's shared state: one global instance of each type, cleared by ClearEngineCommons
// at the start of every run.
//
// Conventions of this file:
// - Arrays follow the engine's numbering and are indexed from 1; element 0 is unused, so an
//   array of capacity C has C + 1 elements.
// - Every field has its initial value as a default member initializer: ClearEngineCommons
//   assigns a default-constructed value to every instance, so a field added here is cleared
//   without further code. A new type needs its instance defined in state.cpp and added to
//   ClearEngineCommons.
// - Per-phase arrays take the phase first.
#pragma once

#include <array>
#include <cstdint>

#include "records/fixed_text.h"

namespace torval {

// ---------------------------------------------------------------------------------------
// Capacities

constexpr int kMaxPoints = 20000;

// ---------------------------------------------------------------------------------------
// Types

// The run's file names (each resolved in the project directory).
struct EngineFileNames {
  PathText data_file;        // PWDT
  PathText weights_file;     // PWWG
  PathText background_file;  // PWBG
};

// Which files the run has open, by role: 0 when the role has no file.
struct EngineUnits {
  int unit_data = 0;
  int unit_weights = 0;
  int unit_background = 0;
};

struct EngineControls {
  // Refinement range of the RELX record, degrees.
  float two_theta_start = 0.0f;
  float two_theta_end = 0.0f;
  float two_theta_step = 0.0f;
};

struct PatternSetup {
  // 0 weights 1/Yobs, 1 weights from the calculated pattern, 2 variances from a file or column.
  int weighting = 0;
};

struct PatternArrays {
  int point_count = 0;
  std::array<float, kMaxPoints + 1> two_theta{};
  std::array<float, kMaxPoints + 1> y_obs{};
  std::array<float, kMaxPoints + 1> weight{};  // variances while read and calibrated
  std::array<float, kMaxPoints + 1> y_background{};
  std::array<float, kMaxPoints + 1> step_width{};
  std::array<float, 3 + 1> data_range{};  // first 2θ, last 2θ, step
};

// The phase being set up while the input is read: its cell, reciprocal metric, Laue class and
// generators; overwritten phase by phase.
struct CurrentPhaseSymmetry {
  std::array<float, 6 + 1> cell{};                 // a, b, c (Å), α, β, γ (degrees)
  std::array<std::array<float, 3 + 1>, 3 + 1> gstar{};  // upper triangle: g11 g22 g33, g12 g13 g23 (Å⁻²)
  int laue_code = 0;                               // 1–14
  int unique_axis = 0;                             // 0; 1–3 monoclinic a, b, c; 4 rejected symbol
  std::array<std::int32_t, 10 + 1> generators{};   // generator codes, ended by the first 0
  int acentric = 0;
  int operator_count = 0;
};

// ---------------------------------------------------------------------------------------
// Instances

extern EngineFileNames g_engine_file_names;
extern EngineUnits g_engine_units;
extern EngineControls g_engine_controls;
extern PatternSetup g_pattern_setup;
extern PatternArrays g_pattern_arrays;
extern CurrentPhaseSymmetry g_current_phase_symmetry;

// Sets the whole engine state to its initial values.
void ClearEngineCommons();

}  // namespace torval
