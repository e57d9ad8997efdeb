#include "engine/state.h"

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

void ClearEngineCommons() {
  g_engine_file_names = {};
  g_engine_units = {};
  g_engine_controls = {};
  g_pattern_setup = {};
  g_pattern_arrays = {};
  g_current_phase_symmetry = {};
  g_refinable_parameters = {};
  g_engine_labels = {};
  g_phase_cells = {};
  g_reflection_list = {};
}

}  // namespace torval
