#include "engine/state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/field_ranges.h"
#include "records/fixed_layout.h"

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
ValueRecords g_value_records;
CrystallinityRange g_crystallinity_range;  // set by the input reader; the reset leaves it
HeldFile g_temp_parameter_file;            // claimed by the run's file opening; the reset leaves it

namespace {

// Back to the initial values in place: some instances are too large for a temporary copy.
template <typename T>
void Reset(T& instance) {
  instance.~T();
  new (&instance) T();
}

// Resets an instance of the state that the reflection set-up sets, keeping what a stage sets again.
struct ResetForRun {
  template <typename T>
  void operator()(T& instance) const {
    Reset(instance);
  }
  void operator()(PhaseCells& cells) const {  // the Laue code of each phase is set again by the input reader
    const auto laue_code = cells.laue_code;
    Reset(cells);
    cells.laue_code = laue_code;
  }
  void operator()(EngineControls& controls) const {  // the background range is set again from the run's 2θ range
    const auto background_range = controls.background_range;
    Reset(controls);
    controls.background_range = background_range;
  }
  void operator()(RefinableParameters& parameters) const {  // the site integers are set again for every atom read
    const auto site_code = parameters.site_code;
    Reset(parameters);
    parameters.site_code = site_code;
  }
  void operator()(AbsorptionTable& absorption) const {  // the transmission extremes outlive the reset
    absorption.inverse_absorption = {};
  }
  void operator()(ReflectionSymmetryWork& work) const {  // the generators are decomposed again for each phase
    const auto generator_fields = work.generator_fields;
    Reset(work);
    work.generator_fields = generator_fields;
  }
  void operator()(EngineUnits& /*units*/) const {}  // assigned when the run's files are opened
  void operator()(CrystallinityRange& /*range*/) const {}  // its default is set by the input reader
};

}  // namespace

void ClearEngineCommons() {
  // The calculated counts are reset with the pattern: the model writes none at the points it
  // skips, and another run's values there would reach the summary file and the plot.
  // Not touched: g_engine_units and g_crystallinity_range (ResetForRun), g_engine_debug_flag (set
  // by the run entry) and g_temp_parameter_file (claimed as the run's files are opened).
  VisitRunState(ResetForRun{});
}

void WriteValueCause(const FoundRecord& record, std::string_view absent, std::string_view why) {
  if (record.line_number < 1 && absent.empty()) return;
  const std::string named = record.line_number > 0 ? record.Text() : std::string(absent);
  WriteConsoleLine(" " + named + ": " + std::string(why));
}

bool WriteIntensityRatioCause() {
  const float ratio = g_refinable_parameters.wavelength_weight[2];
  const EngineControls& ec = g_engine_controls;
  if (!(ratio > 1.0e6f) || ec.wavelength[2] == ec.wavelength[1]) return false;
  const FoundRecord& record = g_value_records.wavelength;
  WriteValueCause(record, "ELAM, not in the project",
                  "the intensity ratio " + TypedRecordValue(record.line.View(), 2, ratio, false) +
                      " (field 3) makes the reflections of the second wavelength more than a million times as strong "
                      "as those of the first; give the intensity of the second wavelength relative to the first (0.5 "
                      "for Ka2 to Ka1)");
  return true;
}

void WriteValueOutOfRange(const FoundRecord& found, const FieldRange& range, int field, double value, bool whole) {
  const std::string typed = TypedRecordValue(found.line.View(), field - 1, value, whole);
  WriteConsoleLine(" Value out of range: " + typed);
  WriteValueCause(found, {}, OutOfRangeReason(range, field, typed));
}

namespace {
std::vector<std::string> g_fields_without_range;
}  // namespace

void NoteFieldReadWithoutRange(std::string_view keyword, int field) {
  const std::string name = std::string(keyword) + " " + std::to_string(field);
  if (std::find(g_fields_without_range.begin(), g_fields_without_range.end(), name) == g_fields_without_range.end()) {
    g_fields_without_range.push_back(name);
  }
}

const std::vector<std::string>& FieldsReadWithoutRange() { return g_fields_without_range; }

void ClearFieldsReadWithoutRange() { g_fields_without_range.clear(); }

}  // namespace torval
