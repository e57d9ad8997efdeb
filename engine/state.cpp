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
BraggIntensities g_bragg_intensities;
ProfileWork g_profile_work;
ProfileNotices g_profile_notices;
ReflectionSymmetryWork g_reflection_symmetry_work;
PositionGenerationWork g_position_generation_work;
ScatteringFactors g_scattering_factors;
AbsorptionTable g_absorption_table;
NormalEquations g_normal_equations;
CycleContext g_cycle_context;
FitStatistics g_fit_statistics;
EngineDebugFlag g_engine_debug_flag;  // set by the run entry; the reset leaves it
EngineRestraints g_engine_restraints;
CrystallinityRange g_crystallinity_range;  // set by the input reader; the reset leaves it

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
  Reset(g_engine_labels);
  Reset(g_normal_equations);
  Reset(g_current_phase_symmetry);
  Reset(g_position_generation_work);
  {  // the Laue code of each phase is set again by the input reader
    const auto laue_code = g_phase_cells.laue_code;
    Reset(g_phase_cells);
    g_phase_cells.laue_code = laue_code;
  }
  Reset(g_reflection_list);
  {  // the background range is set again from the run's 2θ range
    const auto background_range = g_engine_controls.background_range;
    Reset(g_engine_controls);
    g_engine_controls.background_range = background_range;
  }
  {  // the site integers of each atom are set again for every atom read
    const auto site_code = g_refinable_parameters.site_code;
    Reset(g_refinable_parameters);
    g_refinable_parameters.site_code = site_code;
  }
  Reset(g_pattern_setup);
  Reset(g_scattering_factors);
  {  // every field but the calculated counts, which the model overwrites where it computes
    // (a field added to PatternArrays needs its line here)
    PatternArrays& arrays = g_pattern_arrays;
    arrays.point_count = 0;
    arrays.two_theta = {};
    arrays.y_obs = {};
    arrays.weight = {};
    arrays.y_background = {};
    arrays.step_width = {};
    arrays.data_range = {};
    arrays.reflection_range = {};
  }
  Reset(g_phase_operators);
  g_absorption_table.inverse_absorption = {};  // the transmission extremes outlive the reset
  {  // the generator decomposition is rebuilt for each phase before it is read
    const auto generator_fields = g_reflection_symmetry_work.generator_fields;
    Reset(g_reflection_symmetry_work);
    g_reflection_symmetry_work.generator_fields = generator_fields;
  }
  {  // the largest and mean shift/e.s.d. of the last cycle outlive the reset
    const float max_shift_esd = g_fit_statistics.max_shift_esd;
    const float mean_shift_esd = g_fit_statistics.mean_shift_esd;
    Reset(g_fit_statistics);
    g_fit_statistics.max_shift_esd = max_shift_esd;
    g_fit_statistics.mean_shift_esd = mean_shift_esd;
  }
  Reset(g_cycle_context);
  Reset(g_derivative_window);
  Reset(g_reflection_phases);
  Reset(g_bragg_intensities);
  Reset(g_profile_work);
  Reset(g_profile_notices);
  Reset(g_engine_restraints);
  // Not touched: g_engine_units (assigned when the run's files are opened), g_engine_debug_flag
  // (set by the run entry) and g_crystallinity_range (its default is set by the input reader).
}

}  // namespace torval
