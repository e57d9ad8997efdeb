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
ProfileWork g_profile_work;
ProfileNotices g_profile_notices;
ReflectionSymmetryWork g_reflection_symmetry_work;
PositionGenerationWork g_position_generation_work;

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
  g_profile_work = {};
  g_profile_notices = {};
  g_reflection_symmetry_work = {};
  g_position_generation_work = {};
}

}  // namespace torval
