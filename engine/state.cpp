#include "engine/state.h"

#include <new>

namespace torval {

EngineFileNames g_engine_file_names;
EngineUnits g_engine_units;
EngineControls g_engine_controls;
PatternSetup g_pattern_setup;
PatternArrays g_pattern_arrays;
CurrentPhaseSymmetry g_current_phase_symmetry;
RefinableParameters g_refinable_parameters;
EngineLabels g_engine_labels;
PhaseCells g_phase_cells;
ReflectionList g_reflection_list;
PhaseOperators g_phase_operators;
DerivativeWindow g_derivative_window;
ReflectionPhases g_reflection_phases;
ProfileWork g_profile_work;
ProfileNotices g_profile_notices;
ReflectionSymmetryWork g_reflection_symmetry_work;
PositionGenerationWork g_position_generation_work;
ScatteringFactors g_scattering_factors;
AbsorptionTable g_absorption_table;

namespace {

// Back to the initial values in place: some instances are too large for a temporary copy.
template <typename T>
void Reset(T& instance) {
  instance.~T();
  new (&instance) T();
}

}  // namespace

void ClearEngineCommons() {
  Reset(g_engine_file_names);
  Reset(g_engine_units);
  Reset(g_engine_controls);
  Reset(g_pattern_setup);
  Reset(g_pattern_arrays);
  Reset(g_current_phase_symmetry);
  Reset(g_refinable_parameters);
  Reset(g_engine_labels);
  Reset(g_phase_cells);
  Reset(g_reflection_list);
  Reset(g_phase_operators);
  Reset(g_derivative_window);
  Reset(g_reflection_phases);
  Reset(g_profile_work);
  Reset(g_profile_notices);
  Reset(g_reflection_symmetry_work);
  Reset(g_position_generation_work);
  Reset(g_scattering_factors);
  g_absorption_table.inverse_absorption = {};  // the transmission extremes outlive the reset
}

}  // namespace torval
