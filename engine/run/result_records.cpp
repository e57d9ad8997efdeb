// The result records RVAL, CIF1, CIF2 and CRYS appended to the temporary parameter file, and
// the crystallinity.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/lsq/parameter_records.h"
#include "engine/model/point_scale.h"
#include "engine/run/final_output.h"
#include "engine/state.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_values.h"

namespace torval {

int AppendResultRecord(FinalOutputWork& work, std::string_view record) {
  static const Layout failed("' Result record not written to ',A");
  RecordLine line;
  line.AssignCut(record);
  work.result_records.push_back(line);
  if (g_engine_file_names.params_file.IsBlank()) return 0;
  // The file holds the records of the run: one that cannot be read is never replaced.
  std::string text;
  if (!ReadHeldParameterFile(g_temp_parameter_file, text)) {
    WriteConsoleLine(FormatFields(failed, {g_temp_parameter_file.Path()}));
    return 1;
  }
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
  // The project's records that the block keeps after its own stay last: a result record of
  // their kind goes before them, and so is read before them.
  const std::string kept = KeptParameterRecordsText(0);
  std::string tail;
  if (!kept.empty() && text.size() >= kept.size() && text.compare(text.size() - kept.size(), kept.size(), kept) == 0) {
    tail = kept;
    text.resize(text.size() - kept.size());
  }
  // Whole: a record that keeps what stood past column 80 of the project's record.
  std::string row(record);
  if (row.size() < static_cast<std::size_t>(kRecordWidth)) row.resize(kRecordWidth, ' ');
  text += row;
  text += "\r\n";
  text += tail;
  if (!ReplaceHeldParameterFile(g_temp_parameter_file, text)) {
    WriteConsoleLine(FormatFields(failed, {g_temp_parameter_file.Path()}));
    return 1;
  }
  return 0;
}

namespace {

// A result record of `keyword`, the `slot`-th of its kind that the run writes, followed by what
// the project's record it replaces held after its first `owned` values (KeepValuesAfter): for
// kEveryValue, the note past its values or past column 80.
std::string WithKeptValues(std::string record, std::string_view keyword, int slot, int owned = kEveryValue) {
  record += "\r\n";
  KeepValuesAfter(record, keyword, slot, owned);
  record.resize(record.size() - 2);
  return record;
}

}  // namespace

int WriteRvalRecord(FinalOutputWork& work, int phase, int reflection_count, float bragg_r) {
  static const Layout rval("'RVAL      ',I4,I6,I5,5F10.4,I5");
  const FitStatistics& fit = g_fit_statistics;
  float restraint_r = 0.0f;
  if (fit.restr_sum_abs != 0.0f && fit.restr_sum_target != 0.0f) {
    restraint_r = 100.0f * fit.restr_sum_abs / fit.restr_sum_target;
  }
  // The points of the range, those a gap leaves out counted as an excluded region's are.
  const int points = std::min(PointsWithGaps(PatternPointScale(), g_pattern_arrays.point_count), 999999);
  return AppendResultRecord(
      work, WithKeptValues(FormatRecordFields(rval, {g_engine_controls.ls_param_count, points,
                                                   reflection_count, fit.rp, fit.rwp, fit.chi2, bragg_r, restraint_r,
                                                   g_engine_restraints.restraint_count}),
                         "RVAL", phase));
}

int WriteCifRecords(FinalOutputWork& work) {
  static const Layout cif1("'CIF1      ',4F10.3");
  static const Layout cif2("'CIF2      ',6F10.5");
  const FitStatistics& fit = g_fit_statistics;
  const AbsorptionTable& absorption = g_absorption_table;
  if (AppendResultRecord(work, WithKeptValues(FormatRecordFields(cif1, {fit.max_shift_esd, fit.mean_shift_esd,
                                                                     absorption.transmission_min,
                                                                     absorption.transmission_max}),
                                            "CIF1", 1)) != 0) {
    return 1;
  }
  const EngineControls& controls = g_engine_controls;
  const PatternArrays& pattern = g_pattern_arrays;
  return AppendResultRecord(
      work, WithKeptValues(FormatRecordFields(cif2, {pattern.data_range[1], pattern.data_range[2], pattern.data_range[3],
                                                   controls.two_theta_start - work.zero_shift,
                                                   controls.two_theta_end - work.zero_shift, controls.two_theta_step}),
                         "CIF2", 1));
}

bool PointExcluded(int i) {
  return i >= 1 && i <= kMaxPoints && g_pattern_arrays.reflection_range[static_cast<std::size_t>(i)] == kExcludedRange;
}

int WriteCrystallinity(FinalOutputWork& work) {
  CrystallinityRange& range = g_crystallinity_range;
  if (!(range.low > 0.0f && range.high > 0.0f)) return 0;
  const EngineControls& controls = g_engine_controls;
  const PatternArrays& pattern = g_pattern_arrays;
  const float lambda = controls.wavelength[1];
  // s = 2 sin θ / λ of an angle t (degrees 2θ).
  auto s_of = [lambda](float t) { return lambda > 0.0f ? 2.0f * std::sin(t / 114.59156f) / lambda : 0.0f; };
  const PointScale scale = PatternPointScale();
  const int phases = std::clamp(controls.phase_count, 0, kMaxPhases);
  const int points = std::clamp(pattern.point_count, 0, kMaxPoints);
  float a = 0.0f;
  float b = 0.0f;
  float o = 0.0f;
  float g = 0.0f;
  for (int i = 1; i <= points; ++i) {
    float y_obs = pattern.y_obs[i];
    if (controls.JOBTYP > 2 && y_obs == 0.0f) {
      float y_calc = 0.0f;
      for (int p = 1; p <= phases; ++p) y_calc += pattern.y_calc[i][p];
      y_obs = y_calc + pattern.y_background[i];
    }
    float y_bkg = pattern.y_background[i];
    const float t = AngleOfPoint(scale, i, work.zero_shift);
    if (!(range.low <= t && t <= range.high)) continue;
    if (PointExcluded(i)) {
      y_obs = 0.0f;
      y_bkg = 0.0f;
    }
    const float s = s_of(t);
    const float ds = s - s_of(t - StepOfPoint(scale, i));
    a += y_obs * ds * (s * s);
    b += y_bkg * ds * (s * s);
    o += y_obs;
    g += y_bkg;
  }
  const float crystallinity = a > 0.0f ? 100.0f * (a - b) / a : 0.0f;
  const float unweighted = o > 0.0f ? 100.0f * (o - g) / o : 0.0f;
  range.crystallinity = crystallinity;

  static const Layout weighted_line("F14.2,4F8.2");
  static const Layout unweighted_line("F14.2,2F8.2");
  static const Layout crys("'CRYS      ',3F10.2");
  WriteListingLine(" Crystallinity           Interval");
  WriteListingLine("");
  WriteListingLine(FormatFieldsWhole(weighted_line, {crystallinity, range.low, range.high, a - b, a}));
  WriteListingLine(FormatFieldsWhole(unweighted_line, {unweighted, range.low, range.high}));
  // The project's CRYS keeps what follows the three values the run writes.
  return AppendResultRecord(
      work, WithKeptValues(FormatRecordFields(crys, {range.low, range.high, range.crystallinity}), "CRYS", 1, 3));
}

}  // namespace torval
