// Calibration controls (ICLT with SPLC or POLY) and the set-up of the pattern the run works on:
// the measured data or an empty grid, range reconciliation, 2θ calibration and cut, merging of
// neighbouring points, weights, the angle scale beyond the last point and the starting
// background.
#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/background.h"
#include "engine/model/peak_assignment.h"
#include "engine/model/point_scale.h"
#include "engine/run/input_refusals.h"
#include "engine/run/input_sections.h"
#include "engine/run/kept_records.h"
#include "records/field_ranges.h"
#include "records/fixed_layout.h"
#include "records/rawdata/calibration.h"
#include "records/rawdata/raw_data.h"

namespace torval {

namespace {

// Positions the angle scale is extended to beyond the last point.
constexpr int kExtensionLimit = 19990;

int ReadSplineKnots(InputReaderState& state) {
  ListFields("/,' CUBIC SPLINE CALIBRATION ',/", {});
  RecordLine data;
  int n = 0;
  // More SPLC records than knots never reach the reader: RefuseInputBeyondCapacities refuses such
  // a project right after the load. The bound only keeps the knots within their arrays.
  while (n < kMaxSplineKnots && FindInputRecord("SPLC", data)) {
    ++n;
    const auto k = static_cast<std::size_t>(n);
    if (!ReadRecordValues(data, kSplineKnotLayout, {&state.knot_x[k], &state.knot_y[k], &state.knot_p[k]})) return 1;
  }
  state.knot_count = n;
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    ListFields("10X,3E16.7E2", {state.knot_x[k], state.knot_y[k], state.knot_p[k]});
  }
  return 0;
}

int ReadPolynomial(InputReaderState& state) {
  ListFields("/,' POLYNOMIAL CALIBRATION COEFFICIENTS',/", {});
  auto& c = state.poly;
  if (ReadRequiredRecord("POLY", kPolynomialLayout, {&c[1], &c[2], &c[3], &c[4], &c[5]}) != 0) return 1;
  const FoundRecord first = LastInputRecord();
  RecordLine data;
  if (FindInputRecord("POLY", data) && !ReadRecordValues(data, kPolynomialLayout, {&c[6], &c[7], &c[8], &c[9], &c[10]})) {
    return 1;
  }
  int n = kMaxCalibrationCoefficients;
  while (n > 0 && c[static_cast<std::size_t>(n)] == 0.0) --n;
  if (n == 0) {
    WriteConsoleLine("No polynomial coefficients found");
    WriteStopRecordLine(first, "the calibration coefficients (fields 1 to 5, and those of a second POLY) are all 0; "
                               "give the coefficients, or set ICLT to 0 for no calibration");
    return 1;
  }
  state.poly_count = n;
  std::vector<FieldArg> values;
  for (int i = 1; i <= n; ++i) values.emplace_back(c[static_cast<std::size_t>(i)]);
  WriteListingLine(FormatFields(Layout("1X,5G12.6E2"), values));
  return 0;
}

static_assert(std::is_same_v<RawPattern::Points, decltype(PatternArrays::y_obs)>,
              "the pattern read and the engine's pattern arrays hold the same points");

// The empty grid of a pattern calculation over the refinement range.
int BuildCalculatedGrid(RawPattern& p) {
  const EngineControls& c = g_engine_controls;
  // The points of the range, as the run places them (PointScale).
  const int points = CalculatedGridPoints(c.two_theta_start, c.two_theta_step, c.two_theta_end);
  if (!CalculatedGridHolds(c.two_theta_start, c.two_theta_step, c.two_theta_end)) {
    ConsoleFields("A,A,A,A,A,A", {" Refinement range", FittedNumber("F10.4", c.two_theta_start), " to",
                                  FittedNumber("F10.4", c.two_theta_end), " gives no pattern with the step",
                                  FittedNumber("F10.5", c.two_theta_step)});
    const std::string_view line = g_value_records.range.line.View();
    WriteStopRecordLine(g_value_records.range,
                        "the refinement range from " + TypedRecordValue(line, 6, c.two_theta_start, false) + " to " +
                            TypedRecordValue(line, 8, c.two_theta_end, false) + " (fields 7 and 9) in steps of " +
                            TypedRecordValue(line, 7, c.two_theta_step, false) +
                            " (field 8) makes no pattern of at most " + std::to_string(kMaxPoints) +
                            " points; give a step above 0, and an end not below the start and at most " +
                            std::to_string(kMaxPoints - 1) + " steps above it");
    return 1;
  }
  p.point_count = points;
  return 0;
}

// The angle of the point that merges the `size` points from `first` on: midway between the
// first and the last it holds, at their own angles, so that the step before the group (across a
// gap, say) does not move it, moved by `shift` to the middle of its places when a gap cuts them
// (MergedPoints).
float MergedAngle(const RawPattern::Points& angles, int first, int size, float shift) {
  const float first_angle = angles[static_cast<std::size_t>(first)];
  const float last_angle = angles[static_cast<std::size_t>(first + size - 1)];
  const float midway = first_angle + 0.5f * (last_angle - first_angle);
  return shift == 0.0f ? midway : midway + shift;
}

// Merges the points of each group (MergeGroupsOfPoints) into one, at its MergedAngle. A group
// that holds fewer points than its step (a gap cuts it, or the points end) averages the points it
// really holds.
void MergePoints(const MergedPoints& merged) {
  PatternArrays& p = g_pattern_arrays;
  const int n = p.point_count;
  for (int first = 1; first <= n;) {
    const int g = merged.group[static_cast<std::size_t>(first)];
    int size = 1;
    while (first + size <= n && merged.group[static_cast<std::size_t>(first + size)] == g) ++size;
    float s_step = 0.0f;
    float s_var = 0.0f;
    float s_y = 0.0f;
    for (int i = first; i < first + size; ++i) {
      const auto j = static_cast<std::size_t>(i);
      s_step += p.step_width[j];
      s_var += p.weight[j];
      s_y += p.y_obs[j];
    }
    const float m = static_cast<float>(size);
    const auto out = static_cast<std::size_t>(g);
    const float angle = MergedAngle(p.two_theta, first, size, merged.shift[out]);
    p.step_width[out] = s_step;
    p.weight[out] = s_var / (m * m);
    p.y_obs[out] = s_y / m;
    p.two_theta[out] = angle;
    first += size;
  }
  p.point_count = merged.count;
}

// The merged angles of points 1..n at `angles` merged by their groups (MergeGroupsOfPoints).
void MergedAngles(const RawPattern::Points& angles, int n, const MergedPoints& merged, RawPattern::Points& out) {
  for (int first = 1; first <= n;) {
    const int g = merged.group[static_cast<std::size_t>(first)];
    int size = 1;
    while (first + size <= n && merged.group[static_cast<std::size_t>(first + size)] == g) ++size;
    out[static_cast<std::size_t>(g)] = MergedAngle(angles, first, size, merged.shift[static_cast<std::size_t>(g)]);
    first += size;
  }
}

// The scale of the points merged `k` into one from those of `raw_scale` (MergedAngles): the
// merged points stand at the step of the points merged times their count, and hold their angles'
// resolution.
PointScale MergedScale(const RawPattern::Points& merged_angles, int merged, const PointScale& raw_scale, int k) {
  return ScaleOfPoints(merged_angles, merged, k > 1 ? static_cast<float>(k) * raw_scale.step : 0.0f,
                       raw_scale.resolution);
}

// The files of the run's pattern.
RawDataFiles PatternFiles() {
  return {.data = g_engine_file_names.data_file,
          .weights = g_engine_file_names.weights_file,
          .background = g_engine_file_names.background_file,
          .background_named = g_engine_units.unit_background != 0};
}

// The console line of a pattern file that held no points: its name as the run holds it.
void ReportEmptyFile(EmptyRawFile file) {
  const EngineFileNames& names = g_engine_file_names;
  switch (file) {
    case EmptyRawFile::kNone: return;
    case EmptyRawFile::kData:
      WriteConsoleLine(" The raw data file " + std::string(names.data_file.Trimmed()) + " holds no points");
      return;
    case EmptyRawFile::kWeights:
      WriteConsoleLine(" The weights file " + std::string(names.weights_file.Trimmed()) + " holds no points");
      return;
    case EmptyRawFile::kBackground:
      WriteConsoleLine(" The background file " + std::string(names.background_file.Trimmed()) + " holds no points");
      return;
  }
}

}  // namespace

// Stores the pattern read and calibrated in the engine's pattern arrays.
void StorePattern(const RawPattern& raw) {
  PatternArrays& p = g_pattern_arrays;
  p.point_count = raw.point_count;
  p.two_theta = raw.two_theta;
  p.y_obs = raw.y_obs;
  p.weight = raw.weight;
  p.y_background = raw.y_background;
  p.step_width = raw.step_width;
  p.data_range = raw.data_range;
  p.own_angle_resolution = raw.AngleResolution();
}

namespace {

// A count from this on rounds above the 99999999 a line of the pattern summary holds. A 4-byte
// real below it holds 99999992 at most: a count written 99999996 or more reads as 1e8, one
// written 99999995 or less below it, so that the limit a user meets is 99999995.
constexpr float kCountBeyondOutput = 1.0e8f;

// Why a count is refused, and what to do, after the point is named.
const char* const kBeyondOutput = "above the 99999995 counts a point of the pattern holds";
const char* const kBelowOutput = "below -99999995";
const char* const kCountAdvice = "; correct the count, or exclude its angle (EXRG)";

// The counts the run takes, those of the points kept in the refinement range outside the
// excluded regions: each count and background count is checked as its file gives it; then, when
// the lowest of them lies below 0, every count is lifted by that much (named at the count's own
// lines), and the counts are checked as they now stand. A count that a point of the pattern does
// not hold stops the input, named at its own file and line as written: returns 1 then.
int TakeCountsOfTheRange(const InputReaderState& state, RawPattern& raw, float start, float step) {
  const RawDataFiles files = PatternFiles();
  const int format = state.raw_format;
  const float factor = state.background_factor;
  const int n = raw.point_count;
  // The points the fit excludes, from the one list the peak assignment reads too: with a point
  // step above 1, each point of the file is excluded with the merged point it goes into.
  // (A step that merges the range into one point stops the run after this check.)
  const PointScale raw_scale = ScaleOfPoints(raw.two_theta, n, 0.0f, raw.AngleResolution());
  MergedPoints merged = MergeGroupsOfPoints(raw_scale, n, state.point_step);
  const int per_point = state.point_step > 1 && merged.count >= 2 ? state.point_step : 1;
  if (per_point != state.point_step) merged = MergeGroupsOfPoints(raw_scale, n, per_point);
  static RawPattern::Points angles;
  MergedAngles(raw.two_theta, n, merged, angles);
  std::vector<char> merged_excluded;
  if (merged.count >= 1) {
    MarkExcludedPoints(std::min(g_pattern_setup.excluded_count, kMaxExcludedRegions),
                       MergedScale(angles, merged.count, raw_scale, per_point), merged.count, merged_excluded);
  }
  std::vector<char> excluded(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    const auto g = static_cast<std::size_t>(merged.group[static_cast<std::size_t>(i)]);
    excluded[static_cast<std::size_t>(i)] = merged_excluded[g] != 0 ? 1 : 0;
  }
  int lowest = 0;
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (excluded[k] != 0) continue;
    const int own = raw.file_point[k];
    const auto o = static_cast<std::size_t>(own);
    const float count = raw.y_read[o];
    if (count >= kCountBeyondOutput || count <= -kCountBeyondOutput) {
      WriteConsoleLine(" The pattern file " + PatternFileText(files.data) + ", " +
                       DescribeFilePoint(format, files.data, raw.file_line[k], own, start, step) + ": the count is " +
                       (count > 0.0f ? std::string(kBeyondOutput)
                                     : std::string(kBelowOutput) +
                                           ", and lifting the pattern's lowest count to 0 would carry the other counts " +
                                           kBeyondOutput) +
                       kCountAdvice);
      return 1;
    }
    const float taken_off = factor * raw.background_read[o];
    if (files.background_named && (taken_off >= kCountBeyondOutput || taken_off <= -kCountBeyondOutput)) {
      const std::string times = factor == 1.0f ? "" : " times the FRMT factor " + NumberAsTyped(factor);
      WriteConsoleLine(" The background file " + PatternFileText(files.background) + ", " +
                       DescribeFilePoint(format, files.background, raw.background_line[o], own, start, step) +
                       ": the count" + times + " is " +
                       (taken_off > 0.0f ? std::string(kBeyondOutput)
                                         : std::string(kBelowOutput) +
                                               ", and taken off the data's count it would carry it " + kBeyondOutput) +
                       kCountAdvice);
      return 1;
    }
    if (lowest == 0 || raw.y_obs[k] < raw.y_obs[static_cast<std::size_t>(lowest)]) lowest = i;
  }
  float lift = 0.0f;
  if (lowest > 0 && raw.y_obs[static_cast<std::size_t>(lowest)] < 0.0f) {
    lift = -raw.y_obs[static_cast<std::size_t>(lowest)];
    WriteConsoleLine(" Intensity below or equal to zero at " +
                     DescribeCountAsRead(raw, files, format, factor, lowest, start, step) + ": " + NumberAsTyped(lift) +
                     " added to all intensities.");
    for (int i = 1; i <= n; ++i) raw.y_obs[static_cast<std::size_t>(i)] += lift;
  }
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (excluded[k] != 0 || !(raw.y_obs[k] >= kCountBeyondOutput)) continue;
    std::string how;
    if (files.background_named) how = "with the background taken off";
    if (lift > 0.0f) how += std::string(how.empty() ? "" : " and ") + "lifted by " + NumberAsTyped(lift);
    WriteConsoleLine(" The pattern file " + DescribeCountAsRead(raw, files, format, factor, i, start, step) + ": " +
                     (how.empty() ? "" : how + ", ") + "the count comes to " + NumberAsTyped(raw.y_obs[k]) + ", " +
                     kBeyondOutput + kCountAdvice);
    return 1;
  }
  return 0;
}

// The first and last angle of the pattern file as it gives them (both 0 for a calculation).
struct PatternEnds {
  float first = 0.0f;
  float last = 0.0f;
};

// The crystallinity range (CRYS) held within the refinement range.
void HoldCrystallinityToTheRange() {
  const EngineControls& c = g_engine_controls;
  CrystallinityRange& crys = g_crystallinity_range;
  if (crys.low != 0.0f || crys.high != 0.0f) {
    if (crys.low < c.two_theta_start) crys.low = c.two_theta_start;
    if (crys.high > c.two_theta_end) crys.high = c.two_theta_end;
  }
}

// The measured pattern or the empty grid, its range reconciled with the refinement range, then
// calibrated and cut to it; `ends` takes the pattern file's own ends. Returns 1 on a failure.
int ReadAndCalibrate(InputReaderState& state, RawPattern& raw, PatternEnds& ends) {
  EngineControls& c = g_engine_controls;
  const bool data_job = c.JOBTYP <= 2 || state.comparison != 0;

  float data_start = 0.0f;
  float data_step = 0.0f;
  // A weights file that JOBT does not ask for is not opened: its record is named.
  if (data_job && g_pattern_setup.weighting != 2 && !g_engine_file_names.weights_file.IsBlank()) {
    NameRecordsNotTaken("PWWG", "JOBT field 7 is " + std::to_string(g_pattern_setup.weighting) +
                                    ", and the weights are read from a file only when it is 2");
  }
  if (data_job) {
    const EmptyRawFile empty = ReadRawData(PatternFiles(), raw, g_pattern_setup.weighting, state.raw_format,
                                           state.background_factor, state.autodivergence, data_start, data_step);
    if (raw.point_count >= 1) g_pattern_arrays.data_end_line = raw.file_line[static_cast<std::size_t>(raw.point_count)];
    if (raw.point_count < 1) {
      ReportEmptyFile(empty);
      if (state.raw_format < kFormatStd || state.raw_format > kFormatTxt) {
        WriteStopRecordLine(state.format_record,
                            "format " + std::to_string(state.raw_format) + " (field 1) is none of the formats 1-8");
      }
      return 1;
    }
  } else {
    if (BuildCalculatedGrid(raw) != 0) return 1;
    data_start = c.two_theta_start;
    data_step = c.two_theta_step;
  }

  // The pattern's own ends, for a stop that they cause.
  const float typed_start = c.two_theta_start;
  const float typed_end = c.two_theta_end;
  const int raw_points = raw.point_count;
  g_pattern_setup.file_points = data_job ? raw_points : 0;
  const int first_line = raw.file_line[1];
  const int last_line = raw.file_line[static_cast<std::size_t>(std::max(raw.point_count, 1))];
  if (data_job) {
    // The formats with an angle a line give their last one; the others their start and step.
    const bool angle_lines = state.raw_format >= kFormatXy && state.raw_format <= kFormatTxt;
    ends.first = data_start;
    ends.last = angle_lines ? raw.two_theta[static_cast<std::size_t>(raw_points)]
                            : static_cast<float>(static_cast<double>(data_start) +
                                                 static_cast<double>(raw_points - 1) * static_cast<double>(data_step));
  }
  int status = 0;
  RangeOnPattern range;
  if (state.calibration_kind < 0) {
    HoldCrystallinityToTheRange();
    if (state.knot_count < 2) {
      WriteConsoleLine(" Cubic spline calibration needs at least two SPLC records");
      const FoundRecord& record = state.calibration_record;
      WriteStopRecordLine(record, "a calibration kind of " +
                                      TypedRecordValue(record.line.View(), 0, state.calibration_kind, true) +
                                      " (field 1) calibrates 2theta by a spline through the SPLC records, and the "
                                      "project holds " + std::to_string(state.knot_count) +
                                      "; give at least two SPLC records, or set ICLT to 0 for no calibration");
      return 1;
    }
    status = CalibrateTwoThetaSpline(raw, state.knot_x, state.knot_y, state.knot_p, c.two_theta_start,
                                     c.two_theta_end, c.two_theta_step);
  } else {
    // The range is held to the pattern's ends before the crystallinity range is held to it.
    status = CutPatternToRange(raw, state.poly, state.poly_count, state.calibration_kind, state.raw_format,
                               state.calculation_only, data_job, data_start, data_step, c.two_theta_start,
                               c.two_theta_end, range);
    HoldCrystallinityToTheRange();
  }
  const bool pattern_cut = range.Reset();
  if (status == 0 && data_job && TakeCountsOfTheRange(state, raw, data_start, data_step) != 0) return 1;
  // A range that runs backwards keeps no point: the calibration said so, and RELX is named.
  if (status != 0 && pattern_cut && c.two_theta_start > c.two_theta_end) {
    // The pattern lies wholly before or beyond the range: its ends are the cause.
    std::string text = " The pattern file " + PatternFileText(g_engine_file_names.data_file) + " runs from 2theta " +
                       NumberAsTyped(ends.first) + " (line " + std::to_string(first_line) + ") to " +
                       NumberAsTyped(ends.last) + " (line " + std::to_string(last_line) + "), and the refinement range " +
                       NumberAsTyped(typed_start) + "-" + NumberAsTyped(typed_end);
    if (g_value_records.range.line_number > 0) text += " of RELX line " + std::to_string(g_value_records.range.line_number);
    WriteConsoleLine(text + " holds none of it; give the pattern the range is for, or a range over the pattern");
  } else if (status != 0 && c.two_theta_start > c.two_theta_end) {
    const std::string_view line = g_value_records.range.line.View();
    WriteStopRecordLine(g_value_records.range, "the refinement range (fields 7 and 9) runs from " +
                                                TypedRecordValue(line, 6, c.two_theta_start, false) + " down to " +
                                                TypedRecordValue(line, 8, c.two_theta_end, false) +
                                                ", and no point lies in it");
  } else if (status != 0 && c.two_theta_end - c.two_theta_start < data_step) {
    // A range narrower than the step of the points (a start equal to the end, say) keeps one
    // point at most: the pattern's own step, or RELX's in a calculation.
    const std::string_view line = g_value_records.range.line.View();
    const std::string step = data_job ? "the pattern's step of " + NumberAsTyped(data_step)
                                      : "its step of " + TypedRecordValue(line, 7, data_step, false) + " (field 8)";
    WriteStopRecordLine(g_value_records.range, "the refinement range (fields 7 and 9) runs from " +
                                                TypedRecordValue(line, 6, c.two_theta_start, false) + " to " +
                                                TypedRecordValue(line, 8, c.two_theta_end, false) + ", less than " +
                                                step + ", and holds one point at most; give an end (field 9) at "
                                                "least a step above the start");
  } else if (status != 0 && data_job && state.calibration_kind == 0) {
    // A range a step wide or more that still keeps one of the pattern's points at most (50.01 to
    // 50.03 holds the point at 50.02 alone): the pattern's angles rise, so no other cause stops
    // the cut.
    const std::string_view line = g_value_records.range.line.View();
    WriteStopRecordLine(g_value_records.range, "the refinement range (fields 7 and 9) from " +
                                                TypedRecordValue(line, 6, c.two_theta_start, false) + " to " +
                                                TypedRecordValue(line, 8, c.two_theta_end, false) +
                                                " holds one of the pattern's points at most (they lie " +
                                                NumberAsTyped(data_step) +
                                                " apart); give a range that holds two of them at least");
  }
  return status;
}

// Whether the excluded regions leave no point of the `n` points on `scale`, each region taken as
// the peak assignment takes it (FindExcludedPoints). Names the regions and returns true when
// none is left.
bool NoPointLeftByRegions(const PointScale& scale, int n) {
  const PatternSetup& setup = g_pattern_setup;
  const int regions = std::min(setup.excluded_count, kMaxExcludedRegions);
  if (regions < 1 || !(scale.step > 0.0f)) return false;
  std::vector<char> excluded;
  MarkExcludedPoints(regions, scale, n, excluded);
  if (std::find(excluded.begin() + 1, excluded.end(), 0) != excluded.end()) return false;
  ExcludedPointSpans spans;
  const int count = FindExcludedPoints(regions, scale, n, spans);
  std::vector<int> used;
  for (int s = 0; s < count; ++s) used.push_back(spans[static_cast<std::size_t>(s)].region);
  // A region holds a point it reaches within half a step of, though the point's angle lies outside.
  WriteConsoleLine(" No point of the pattern is left: the excluded regions hold every point from " +
                   NumberAsTyped(AngleOfPoint(scale, 1)) + " to " + NumberAsTyped(AngleOfPoint(scale, n)) +
                   " (a region holds each point it reaches within half a step of)");
  for (const int r : used) {
    const auto k = static_cast<std::size_t>(r);
    const std::string_view line = setup.excluded_records[k].line.View();
    const std::string region = "the excluded region from " + TypedRecordValue(line, 0, setup.excluded_from[k], false) +
                               " to " + TypedRecordValue(line, 1, setup.excluded_to[k], false) + " (fields 1 and 2)";
    WriteStopRecordLine(setup.excluded_records[k],
                        used.size() == 1 ? region + " holds the whole pattern; narrow it, or lower JOBT's count of "
                                                    "excluded regions (field 5)"
                                         : region + " and the other regions named hold the whole pattern; narrow one "
                                                    "of them");
  }
  return true;
}

// Why an excluded region from `from` to `to` holds none of the `n` points on `scale`: it lies
// beyond the pattern file's own ends, beyond the ends of the refinement range the points were
// cut to, or in a gap between two points.
std::string WhyRegionHoldsNoPoint(const PointScale& scale, int n, const PatternEnds& ends, float from, float to) {
  const float first = AngleOfPoint(scale, 1);
  const float last = AngleOfPoint(scale, n);
  if (ends.first < ends.last && (to < ends.first || from > ends.last)) {
    return "it lies outside the pattern, which runs from " + NumberAsTyped(ends.first) + " to " + NumberAsTyped(ends.last);
  }
  if (LastPointTo(scale, to) < 1 || FirstPointFrom(scale, from) > n) {
    return "it lies outside the refinement range, whose points run from " + NumberAsTyped(first) + " to " +
           NumberAsTyped(last);
  }
  const int after = FirstPointFrom(scale, from);
  return "it lies between the points at " + NumberAsTyped(AngleOfPoint(scale, after - 1)) + " and " +
         NumberAsTyped(AngleOfPoint(scale, after));
}

// Takes out of the run each excluded region that holds none of the `n` points on `scale` (one
// wholly below or above them, one in a gap between two, or one whose start lies above its end),
// so that it changes nothing: a region past the pattern's end would otherwise exclude points of
// the range the run extends past it. One whose start lies above its end was named when it was
// read; any other is named here.
void DropRegionsWithoutPoints(const PointScale& scale, int n, const PatternEnds& ends) {
  PatternSetup& setup = g_pattern_setup;
  const int regions = std::min(setup.excluded_count, kMaxExcludedRegions);
  if (!(scale.step > 0.0f)) return;
  int kept = 0;
  for (int r = 1; r <= regions; ++r) {
    const auto k = static_cast<std::size_t>(r);
    const ExcludedPointSpan span = ExcludedRegionPoints(r, scale, n);
    if (span.first > span.last) {
      if (!(setup.excluded_from[k] > setup.excluded_to[k])) {
        const FoundRecord& record = setup.excluded_records[k];
        WriteConsoleAndListingLine(" line " + std::to_string(record.line_number) + " \"" +
                                   ShownLineText(record.line.View()) + "\" excludes no point: " +
                                   WhyRegionHoldsNoPoint(scale, n, ends, setup.excluded_from[k], setup.excluded_to[k]));
      }
      continue;
    }
    const auto to = static_cast<std::size_t>(++kept);
    setup.excluded_from[to] = setup.excluded_from[k];
    setup.excluded_to[to] = setup.excluded_to[k];
    setup.excluded_records[to] = setup.excluded_records[k];
  }
  setup.excluded_count = kept;
}

// A pattern that could not be set up: the lines of its records (file names, format) that are
// laid out almost as records and were not read, as the likely cause. Returns 1.
int PatternFailed() {
  for (const std::string_view keyword : {"PWDT", "PWWG", "PWBG", "FRMT"}) WriteUnreadRecordNote(keyword);
  return 1;
}

}  // namespace

int ReadCalibrationControls(InputReaderState& state) {
  RecordLine data;
  state.calibration_kind = 0;
  state.calibration_record = FoundRecord{};
  if (FindInputRecord("ICLT", data)) {
    state.calibration_record = LastInputRecord();
    if (!ReadRecordValues(data, kCalibrationLayout, {&state.calibration_kind})) return 1;
  }
  if (state.calibration_kind < 0) return ReadSplineKnots(state);
  if (state.calibration_kind > 0) return ReadPolynomial(state);
  return 0;
}

int SetUpPattern(InputReaderState& state) {
  // Read into a pattern that starts as empty as the engine's arrays at the start of a run.
  static RawPattern raw;
  raw.point_count = 0;
  for (RawPattern::Points* a : {&raw.two_theta, &raw.y_obs, &raw.weight, &raw.y_background, &raw.step_width}) {
    a->fill(0.0f);
  }
  raw.data_range.fill(0.0f);
  raw.angle_decimals = -1;
  PatternEnds ends;
  const int status = ReadAndCalibrate(state, raw, ends);
  StorePattern(raw);
  if (status != 0) return PatternFailed();
  if (PlaceStoredPoints(state, ends.first, ends.last) != 0) return 1;

  const PatternArrays& p = g_pattern_arrays;
  const int n = p.point_count;
  const auto& coef = g_refinable_parameters.global_value;
  BackgroundBasis basis{};
  for (int i = 1; i <= n; ++i) {
    const auto j = static_cast<std::size_t>(i);
    ComputeBackgroundBasis(basis, p.two_theta[j]);
    float sum = 0.0f;
    for (int m = 1; m <= kBackgroundTerms; ++m) {
      sum += coef[static_cast<std::size_t>(kGlobalBackgroundFirst - 1 + m)] * basis[static_cast<std::size_t>(m)];
    }
    g_pattern_arrays.y_background[j] = sum;
  }
  return 0;
}

int PlaceStoredPoints(InputReaderState& state, float first_angle, float last_angle) {
  EngineControls& c = g_engine_controls;
  PatternArrays& p = g_pattern_arrays;
  const PatternEnds ends{first_angle, last_angle};
  // The scale of the points before they are merged (their angles' written resolution as the
  // file tells it, StorePattern), and how many go into one.
  PointScale raw_scale;
  raw_scale.resolution = p.own_angle_resolution;
  int per_point = 1;
  g_pattern_setup.range_points = p.point_count;
  if (state.point_step > 1) {
    const int before = p.point_count;
    raw_scale = ScaleOfPoints(p.two_theta, before, 0.0f, p.own_angle_resolution);
    per_point = state.point_step;
    const MergedPoints merged = MergeGroupsOfPoints(raw_scale, before, per_point);
    // The most a step may be, counted before the points are merged.
    const int most = before >= 2 && merged.count < 2 ? LargestPointStepKeepingTwo(raw_scale, before, per_point - 1) : 0;
    MergePoints(merged);
    if (p.point_count < 2) {
      WriteConsoleLine(" Less than two data points in the refinement range");
      WriteStopRecordLine(state.job_record, "a point step of " + std::to_string(state.point_step) +
                                                " (field 8) merges the " + std::to_string(before) +
                                                " points of the refinement range into " +
                                                (p.point_count == 1 ? "one" : "none") + "; give a step of at most " +
                                                std::to_string(most));
      return PatternFailed();
    }
  }

  const int n = p.point_count;
  g_pattern_setup.placed_points = n;
  for (int i = 1; i <= n; ++i) {
    float& w = p.weight[static_cast<std::size_t>(i)];
    w = w > 1.0f ? 1.0f / w : 1.0f;
  }

  // The points stand on the grid of the pattern's ends, or at their own angles; the range's
  // extension past the last point carries on by the same rule.
  const auto last = static_cast<std::size_t>(n);
  const PointScale scale = MergedScale(p.two_theta, n, raw_scale, per_point);
  p.own_angle_points = scale.count;
  p.own_angles_on_steps = scale.on_steps;
  p.own_angle_resolution = scale.resolution;
  c.two_theta_start = scale.start;
  c.two_theta_end = p.two_theta[last];
  c.two_theta_step = scale.step;
  const int extension_end = std::min(6 * n / 5, kExtensionLimit);
  for (int i = n + 1; i <= extension_end; ++i) {
    const auto j = static_cast<std::size_t>(i);
    p.step_width[j] = StepOfPoint(scale, i);
    p.two_theta[j] = AngleOfPoint(scale, i);
  }
  ListFields("/,' PATTERN FROM',F8.4,' TO',F9.4,F8.5,' DEGREES'", {c.two_theta_start, c.two_theta_end,
                                                                   c.two_theta_step});
  DropRegionsWithoutPoints(scale, n, ends);
  if (NoPointLeftByRegions(scale, n)) return 1;
  return 0;
}

}  // namespace torval
