#include "editors/project/controls_editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <span>

#include "console/console.h"
#include "editors/phase/cell_constraints.h"
#include "editors/project/controls_ids.h"
#include "engine/model/point_scale.h"
#include "engine/model/reflection_generation.h"
#include "engine/run/input_reader.h"
#include "engine/run/input_refusals.h"
#include "records/file_ops.h"
#include "records/rawdata/calibration.h"
#include "records/rawdata/raw_data.h"
#include "records/record_table.h"
#include "records/record_values.h"

namespace torval {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Radio groups of dialog 2210.
enum Group { kRadiation = 1, kJob, kFunction, kAsymmetry, kBackground, kWeighting, kCalibration };
using namespace controls_ids;

// A real edit field: its member, its label, where its record holds it and the width of its
// field there (BuildControlsBlock).
struct RealField {
  int id;
  float ProjectControls::*member;
  const char* label;
  const char* keyword;
  int item;
  int width;
};

constexpr std::array<RealField, 20> kRealFields{{
    {kLimit, &ProjectControls::asymmetry_limit, "limit", "RLIM", 4, 9},
    {kPeakRange, &ProjectControls::peak_range, "No. of halfwidths in peak", "RLIM", 1, 9},
    {kConvergence, &ProjectControls::convergence_limit, "Terminate when shift .lt. sigma", "RELX", 2, 5},
    {kDamping, &ProjectControls::damping, "Diagonal damping factor", "DAMP", 1, 10},
    {kTwoThetaStart, &ProjectControls::two_theta_start, "Two-theta start", "RELX", 7, 10},
    {kTwoThetaEnd, &ProjectControls::two_theta_end, "Two-theta stop", "RELX", 9, 10},
    {kTwoThetaStep, &ProjectControls::two_theta_step, "Two-theta step", "RELX", 8, 10},
    {kMonoPolarisation, &ProjectControls::mono_polarisation, "Mono polarization", "RLIM", 2, 9},
    {kMuR, &ProjectControls::mu_r, "Cylinder muR", "RLIM", 3, 9},
    {kMuT, &ProjectControls::mu_t, "Flat plate muT", "RLIM", 8, 7},
    {kSyncPolarisation, &ProjectControls::sync_polarisation, "Synchrotron polarization", "RLIM", 5, 9},
    {kIncidenceAngle, &ProjectControls::incidence_angle, "Guinier tangent angle", "RLIM", 6, 9},
    {kDivergenceSlit, &ProjectControls::divergence_slit, "Autodivergence slit", "RLIM", 7, 9},
    {kRelaxAtomic, &ProjectControls::relax_atomic, "Atomic", "RELX", 3, 5},
    {kRelaxThermal, &ProjectControls::relax_thermal, "Thermal", "RELX", 4, 5},
    {kRelaxProfile, &ProjectControls::relax_profile, "Profile", "RELX", 5, 5},
    {kRelaxOthers, &ProjectControls::relax_others, "Others", "RELX", 6, 5},
    {kAlpha1, &ProjectControls::alpha1, "Alpha 1", "ELAM", 1, 10},
    {kAlpha2, &ProjectControls::alpha2, "Alpha 2", "ELAM", 2, 10},
    {kAlphaRatio, &ProjectControls::alpha_ratio, "Alpha2/Alpha1", "ELAM", 3, 10},
}};


int FunctionOf(int profile_code) {
  switch (profile_code) {
    case 1: case 4: case 6: case 7: return 1;
    case 2: return 2;
    case 3: case 5: return 3;
    default: return 0;
  }
}

int AsymmetryOf(int profile_code) {
  switch (profile_code) {
    case 1: case 2: case 3: return 1;
    case 4: case 5: return 2;
    case 6: return 3;
    case 7: return 4;
    default: return 0;
  }
}

// Profile code from function and asymmetry; 0 when either is not chosen.
int ProfileCode(int function, int asymmetry) {
  if (function == 2) return 2;
  if (function == 0 || asymmetry == 0) return 0;
  static constexpr int kCodes[2][4] = {{1, 4, 6, 7}, {3, 5, 5, 5}};
  return kCodes[function == 3 ? 1 : 0][asymmetry - 1];
}

// The pattern that the working copy names (PWDT, in the format of FRMT field 1), read as a run
// reads it, with the angle of its first point and its step; false when it names none or the
// pattern does not read.
bool ReadNamedPattern(RawPattern& pattern, int& format, float& start, float& step) {
  RawDataFiles files;
  if (!files.data.Assign(RawDataName()) || files.data.IsBlank() ||
      PrefixDirectory(files.data, g_project_files.project_dir) != 1) {
    return false;
  }
  format = 1;
  const std::string format_text = RecordNumberText("FRMT", 0, 1);
  if (!format_text.empty() && !ReadFields(format_text, Layout("(I10)"), {&format})) format = 1;
  int weighting = 0;
  const QuietConsole quiet;
  ReadRawData(files, pattern, weighting, format, 1.0f, 0.0f, start, step);
  return pattern.point_count >= 1;
}

// The refinement range as a run holds it to a measured pattern: its points cut to the range by
// the run's own cut (CutPatternToRange), the range first set to the pattern's ends where it
// reaches past them.
struct RangeOnData {
  bool read = false;    // the pattern reads, and the run cuts it so (no spline calibration)
  float step = 0.0f;    // the pattern's step the run cuts it with (0 when it does not read)
  float measured = 0.0f;  // the step its points were measured at (MeasuredStepOfPoints), as named
  float first = 0.0f;   // its first and last angle
  float last = 0.0f;
  bool holds = true;    // the cut keeps two points at least
  bool beyond = false;  // the range lies wholly beyond the pattern's ends
  int points = 0;       // the points the cut keeps
  std::shared_ptr<const RawPattern> cut;  // the pattern as the cut left it (when it holds)
};

RangeOnData CutToTheRange(const ProjectControls& c) {
  RangeOnData on;
  auto pattern = std::make_unique<RawPattern>();
  int format = 1;
  float start = 0.0f;
  if (!ReadNamedPattern(*pattern, format, start, on.step)) {
    on.step = 0.0f;
    return on;
  }
  // Points at their own angles were measured at the pattern's step, whatever a gap does to their
  // mean step.
  const bool own_angles = format == kFormatXy || format == kFormatXyw || format == kFormatEpf;
  on.measured = own_angles && pattern->point_count >= 2 ? MeasuredStepOfPoints(pattern->two_theta, pattern->point_count,
                                                                               pattern->AngleResolution())
                                                        : on.step;
  // A spline calibrates the range's own grid: the run reads the points at the pattern's step.
  if (c.calibration_kind < 0) return on;
  on.first = start;
  on.last = pattern->two_theta[static_cast<std::size_t>(pattern->point_count)];
  if (!(format >= kFormatXy && format <= kFormatTxt)) {
    on.last = static_cast<float>(static_cast<double>(start) + static_cast<double>(pattern->point_count - 1) * on.step);
  }
  CalibrationCoefficients poly{};
  int poly_count = 0;
  for (int i = 1; i <= kMaxCalibrationCoefficients; ++i) {
    poly[U(i)] = c.calibration_coefficients[U(i)];
    if (poly[U(i)] != 0.0) poly_count = i;
  }
  // Without a coefficient the run refuses the calibration itself.
  if (c.calibration_kind > 0 && poly_count == 0) return on;
  on.read = true;
  float low = c.two_theta_start;
  float high = c.two_theta_end;
  RangeOnPattern range;
  const QuietConsole quiet;
  on.holds = CutPatternToRange(*pattern, poly, poly_count, c.calibration_kind, format, 0, true, start, on.step, low,
                               high, range) == 0;
  on.beyond = range.Reset() && low > high;
  on.points = on.holds ? pattern->point_count : 0;
  if (on.holds) on.cut = std::shared_ptr<const RawPattern>(pattern.release());
  return on;
}

// The points of the refinement range that a run merges by the point step: in a job with data
// those of the pattern that the run's cut keeps, at their own angles, in a calculation those of
// the range's grid at "Two-theta step"; none where the editor cannot tell (a spline calibration,
// a pattern that does not read).
struct RangePoints {
  PointScale scale;
  int n = 0;
};

RangePoints PointsOfTheRange(const ProjectControls& c, bool data_job, const RangeOnData& on) {
  if (data_job) {
    if (!on.read || on.cut == nullptr) return {};
    const int n = on.cut->point_count;
    return {ScaleOfPoints(on.cut->two_theta, n, 0.0f, on.cut->AngleResolution()), n};
  }
  if (c.calibration_kind < 0 || !(c.two_theta_step > 0.0f)) return {};
  const PointScale grid{.start = c.two_theta_start, .step = c.two_theta_step};
  return {grid, LastPointTo(grid, c.two_theta_end)};
}

// The largest point step JOBT's field 8 holds (I5 after a blank).
constexpr int kLargestPointStep = 9999;

// The refusal of a point step that merges the points of the refinement range into fewer than
// two, as the run merges them (MergedPointCount), which a run refuses, with the steps it takes in
// `offer`; empty for one that leaves two at least.
std::string PointStepText(int point_step, const RangePoints& range, RefusalOffer& offer) {
  if (range.n < 2) return {};
  const int merged = MergedPointCount(range.scale, range.n, point_step);
  if (merged >= 2) return {};
  const int most = LargestPointStepKeepingTwo(range.scale, range.n, std::min(point_step - 1, kLargestPointStep));
  offer = {"Refine every ... point", {}, "0", std::to_string(most)};
  return "The value of \"Refine every ... point\", " + std::to_string(point_step) + ", merges the " +
         std::to_string(range.n) + " points of the refinement range into " + (merged == 1 ? "one" : "none") +
         " (JOBT field 8). It holds numbers from 0 to " + std::to_string(most) + " for this range.";
}

// The refusal of a refinement range that holds one point at most: read at the pattern in a job
// with data (`on`), else at "Two-theta step".
std::string TwoThetaRangeText(const ProjectControls& c, bool data_job, const RangeOnData& on) {
  const std::string range = "\"Two-theta start\" " + WholeNumberText(c.two_theta_start) + " and \"Two-theta stop\" " +
                            WholeNumberText(c.two_theta_end) + " (RELX fields 7 and 9) make a refinement range ";
  const std::string tail = ", which holds one point at most: give a stop at least a step above the start.";
  if (c.two_theta_end < c.two_theta_start) return range + "that runs backwards" + tail;
  if (!data_job) return range + "less than its \"Two-theta step\" of " + WholeNumberText(c.two_theta_step) + tail;
  if (!on.read && on.measured > 0.0f) return range + "less than the pattern's step of " + WholeNumberText(on.measured) + tail;
  if (!on.read) return range + "of no width" + tail;
  if (on.beyond) {
    return range + "beyond the pattern, whose points run from " + WholeNumberText(on.first) + " to " +
           WholeNumberText(on.last) + ", and holds none of them: give a range over the pattern.";
  }
  // The width as typed, within rounding: 50.031 - 50.011 is a step, although its reals lie closer.
  const double end = WholeNumberValue(c.two_theta_end);
  const double start = WholeNumberValue(c.two_theta_start);
  if (end - start < WholeNumberValue(on.measured) - 1e-9 * std::max(std::fabs(end), std::fabs(start))) {
    return range + "less than the pattern's step of " + WholeNumberText(on.measured) + tail;
  }
  return range + "that holds one of the pattern's points at most (its step is " + WholeNumberText(on.measured) +
         "): give a range that holds two of its points at least.";
}

// Whether the refinement range holds more than one point, as a run holds it: in a job with data
// the points of the pattern that the run's cut keeps (with a spline calibration a stop at least
// the pattern's step above the start, with a pattern that does not read a stop above the start),
// else a stop at least "Two-theta step" above the start.
bool TwoThetaRangeHolds(const ProjectControls& c, bool data_job, const RangeOnData& on) {
  if (data_job && on.read) return on.holds;
  const float step = data_job ? on.step : c.two_theta_step;
  return c.two_theta_end > c.two_theta_start && c.two_theta_end - c.two_theta_start >= step;
}

// The refusal of excluded regions that hold every point a run would fit: the pattern's points
// as the run's cut keeps them in a job with data, the range's grid at "Two-theta step" in a
// calculation.
std::string RegionsRefusal(const ProjectControls& c, const JobControl& j, bool data_job, const RangeOnData& on) {
  std::vector<std::pair<float, float>> regions;
  for (int i = 1; i <= std::clamp(j.excluded_region_count, 0, kProjectMaxExcludedRegions); ++i) {
    regions.emplace_back(c.excluded[U(i)][1], c.excluded[U(i)][2]);
  }
  if (regions.empty()) return {};
  PointScale scale;
  int n = 0;
  if (data_job) {
    if (!on.read || on.cut == nullptr || on.cut->point_count < 2) return {};
    n = on.cut->point_count;
    scale = ScaleOfPoints(on.cut->two_theta, n, 0.0f, on.cut->AngleResolution());
  } else {
    if (c.calibration_kind < 0) return {};
    n = CalculatedGridPoints(c.two_theta_start, c.two_theta_step, c.two_theta_end);
    if (n < 1 || n > kMaxPoints) return {};
    scale = PointScale{.start = c.two_theta_start, .step = c.two_theta_step};
  }
  if (!RegionsHoldEveryPoint(regions, scale, n)) return {};
  return "The excluded regions (EXRG fields 1 and 2) hold every point of the refinement range, from " +
         WholeNumberText(AngleOfPoint(scale, 1)) + " to " + WholeNumberText(AngleOfPoint(scale, n)) +
         " (a region holds each point it reaches within half a step of), and a run refuses a pattern of which no "
         "point is left: narrow or delete a region.";
}

// The refusal of values with which a run stops as it lists the reflections and assigns them to
// the points, where the working copy as it stands runs on (ReflectionReachLostBy: the run's own
// routines on the points a run cuts and the phases' records of the project): a wavelength too
// short for a cell, too many reflections, no reflection ("NO REFLECTIONS FOUND"), for every
// phase or for one of several.
std::string ControlsReachRefusal(const ProjectControls& c, const JobControl& j) {
  float wavelength = c.alpha1;
  bool elam_wavelengths = true;  // the run takes ELAM's wavelengths, not WAVE's
  const ReflectionTrial found = WorkingCopyReachLostBy(
      [&](ReflectionReachRecords& records) {
        records.job_code = j.job_code;
        records.profile_code = j.profile_code;
        records.point_step = j.point_step;
        records.elam = {0.0f, c.alpha1, c.alpha2, c.alpha_ratio};
        if (records.wavelength_codeword != 0.0f) {
          wavelength = records.wave;
          elam_wavelengths = false;
        }
        records.instrument = {0.0f,         c.peak_range,        c.mono_polarisation, c.mu_r, c.asymmetry_limit,
                              c.sync_polarisation, c.incidence_angle, c.divergence_slit,   c.mu_t};
        records.range = {0.0f, c.two_theta_start, c.two_theta_step, c.two_theta_end};
        records.calibration_kind = c.calibration_kind;
        for (int i = 1; i <= kMaxCalibrationCoefficients; ++i) records.poly[U(i)] = c.calibration_coefficients[U(i)];
        records.regions.clear();
        for (int i = 1; i <= std::clamp(j.excluded_region_count, 0, kProjectMaxExcludedRegions); ++i) {
          records.regions.emplace_back(c.excluded[U(i)][1], c.excluded[U(i)][2]);
        }
      },
      std::max(j.phase_count, 1));
  const std::string range = WholeNumberText(c.two_theta_start) + " to " + WholeNumberText(c.two_theta_end);
  const std::string phase = std::to_string(found.phase);
  switch (found.stop) {
    case ReflectionStop::kNone:
      return {};
    case ReflectionStop::kIndexLimits: {
      const bool second = found.wavelength_field == 2;
      const std::string head = std::string("The value of \"") + (second ? "Alpha 2" : "Alpha 1") + "\", " +
                               NumberAsTyped(second ? c.alpha2 : c.alpha1) + " (ELAM field " + (second ? "2" : "1") +
                               "), with \"Two-theta stop\" " + WholeNumberText(c.two_theta_end) +
                               " (RELX field 9) needs indices beyond " + std::to_string(kMaxReflectionIndex) +
                               " in the cell of phase " + phase +
                               " (CELL fields 1 to 3) to reach the end of the refinement range, and a run stops: ";
      return head + (found.wavelength ? "the wavelength is too short for the cell; give the wavelength in Angstrom."
                                      : "the cell is too large for the range; end the range lower, or check the "
                                        "wavelength.");
    }
    case ReflectionStop::kTooManyReflections: {
      // The shorter wavelength reaches the end of the range and makes the reflections.
      const bool second = found.wavelength_field == 2 && elam_wavelengths;
      const std::string named = second ? WholeNumberText(c.alpha2) + " (\"Alpha 2\", ELAM field 2)"
                                       : WholeNumberText(wavelength);
      return "With the wavelength " + named + " and the refinement range from " + range +
             " (RELX fields 7 and 9) the cell of phase " + phase + " gives more than " +
             std::to_string(kMaxReflections - 1) +
             " reflections, and a run stops (Too many reflections): narrow the range, or check the wavelength.";
    }
    case ReflectionStop::kPhaseWithout:
      return "No reflection of phase " + phase + " reaches a point of the refinement range from " + range +
             " (RELX fields 7 and 9) at the wavelength " + WholeNumberText(wavelength) +
             " that no region excludes, and a run stops (NO REFLECTIONS FOUND FOR PHASE " + phase +
             "): widen the range, or check the wavelength, the regions and the cell of phase " + phase + ".";
    case ReflectionStop::kNoneReached:
      return "The excluded regions (EXRG fields 1 and 2) hold every point of the refinement range from " + range +
             " that a reflection reaches, and a run finds no reflection (NO REFLECTIONS FOUND): narrow or delete a "
             "region.";
    case ReflectionStop::kNoneListed:
      break;
  }
  return "No reflection of the phases lies in the refinement range from " + range +
         " (RELX fields 7 and 9) at the wavelength " + WholeNumberText(wavelength) +
         ", and a run finds none (NO REFLECTIONS FOUND): widen the range, or check the wavelength and the cells.";
}

// The refusal of values with which a refinement stops once the reflections are assigned, for
// fewer points than refined parameters, where the working copy as it stands refines on
// (FewerPointsLostBy: the run's own input reader on the working copy with `block` written into
// it, which counts the parameters as the run decodes their codewords): the counts, and the range
// or the merge count that made the points few.
std::string FewerPointsRefusal(const RecordBlock& block) {
  PathText path;
  std::string bytes;
  if (!WorkingCopyPath(path) || !ReadWholeFile(NativePath(path.Str()), bytes)) return {};
  PreparedRewrite rewrite;
  {
    const KeptLoadedRecords loaded;
    const QuietConsole quiet;
    if (!PrepareRecordBlocksWrite(path, {&block}, rewrite, LinesNotRead()) || !rewrite.changes) return {};
  }
  const std::string few = FewerPointsLostBy(bytes, rewrite.bytes, g_project_files.project_dir.Trimmed());
  if (few.empty()) return {};
  return "A refinement of these values stops (Too few points for the refined parameters): " + few + ".";
}

// The refusal of what the run refuses as it reads the project, for values that only a
// combination of fields or the records of other editors make wrong: more phases than the project
// holds, a polarisation that makes every intensity 0, a calculation range that makes no pattern
// a run holds, an atom type beyond the listed atom types, excluded regions that leave no point,
// values with which a run finds no reflection. `offer` gets the numbers a refusal names a field
// takes.
std::string RunRefusal(const ProjectControls& c, const JobControl& j, bool data_job, const RangeOnData& on,
                       RefusalOffer& offer) {
  const int phases = CountInputRecords("PHNA");
  if (j.phase_count > std::max(phases, 1)) {
    offer = {"Number of phases", {}, "0", std::to_string(std::max(phases, 1))};
    return "The value of \"Number of phases\", " + std::to_string(j.phase_count) +
           ", asks for more phases than the project holds (JOBT field 3): it holds " + std::to_string(phases) +
           " PHNA record" + (phases == 1 ? "" : "s") + ", one for each phase. It holds numbers from 0 to " +
           std::to_string(std::max(phases, 1)) + " for this project; add a phase in a phase editor.";
  }
  if (PolarisationLeavesNoIntensity(c.mono_polarisation, c.sync_polarisation)) {
    return "The value of \"Synchrotron polarization\", 1 (RLIM field 5), with \"Mono polarization\" 0 (RLIM field "
           "2) makes every intensity 0: give a \"Mono polarization\" above 0, or a \"Synchrotron polarization\" "
           "below 1.";
  }
  if (!data_job && c.calibration_kind >= 0 && c.two_theta_end >= c.two_theta_start &&
      !CalculatedGridHolds(c.two_theta_start, c.two_theta_step, c.two_theta_end)) {
    const float least = LeastCalculatedGridStep(c.two_theta_start, c.two_theta_end, 5);
    std::string text = "The value of \"Two-theta step\", " + WholeNumberText(c.two_theta_step) +
                       " (RELX field 8), with \"Two-theta start\" " + WholeNumberText(c.two_theta_start) +
                       " and \"Two-theta stop\" " + WholeNumberText(c.two_theta_end) +
                       " (RELX fields 7 and 9) makes no pattern of at most " + std::to_string(kMaxPoints) + " points.";
    if (least > 0.0f) text += " It holds numbers from " + WholeNumberText(least) + " up for this range.";
    return text;
  }
  if (j.atom_type_count >= 1) {
    // The atoms a run reads: as many XYZ records as the PHNA records of the phases counted give,
    // each atom's label and type read as the run reads them, by the one reader of record lines.
    static const Layout count_layout("(I5)");
    static const Layout atom("(A4,6X,I4)");
    const auto reads = [](const NumberedLine& line, const Layout& layout, std::span<const FieldTarget> targets) {
      RecordLine record;
      AssignRecordCut(record, line.text);
      return ReadRecordLine(record.View(), layout, targets).Read();
    };
    const auto is = [](const NumberedLine& line, std::string_view keyword) {
      return line.IsRecord() && std::string_view(line.keyword.data(), line.keyword.size()) == keyword;
    };
    int phases_left = std::max(j.phase_count, 1);
    int atoms = 0;
    ForEachLoadedLine([&](const NumberedLine& line) {
      if (!is(line, "PHNA")) return true;
      int count = 0;
      if (reads(line, count_layout, std::array<FieldTarget, 1>{&count}) && count > 0) atoms += count;
      return --phases_left > 0;
    });
    std::string beyond;
    ForEachLoadedLine([&](const NumberedLine& line) {
      if (!is(line, "XYZ ")) return true;
      if (atoms-- <= 0) return false;
      LabelText label;
      int type = 0;
      if (!reads(line, atom, std::array<FieldTarget, 2>{&label, &type})) return true;
      beyond = AtomTypeBeyondSets(label.Trimmed(), type, j.atom_type_count);
      return beyond.empty();
    });
    // The list writes one ANOM record per type; an empty list writes 0 in JOBT field 6.
    if (!beyond.empty()) return "With the atom types list, " + beyond + " (an empty list).";
  }
  const std::string regions = RegionsRefusal(c, j, data_job, on);
  if (!regions.empty()) return regions;
  return ControlsReachRefusal(c, j);
}

void ReadRestraintCount() {
  RecordLine data;
  g_restraint_list.restraint_count = kMaxRestraintGroups;
  for (int i = 1; i <= kMaxRestraintGroups; ++i) {
    if (FindRecord("CRES", data) != 1 || FindRecord("LRES", data) != 1) {
      g_restraint_list.restraint_count = i - 1;
      return;
    }
  }
}

}  // namespace

bool TakeRelxRecord(ProjectControls& c) {
  static const Layout relx("(I5,5F5.0,3F10.0)");
  if (TakeRecord("RELX", relx, {&c.cycle_count, &c.convergence_limit, &c.relax_atomic, &c.relax_thermal,
                                &c.relax_profile, &c.relax_others, &c.two_theta_start, &c.two_theta_step,
                                &c.two_theta_end})) {
    return true;
  }
  const ProjectControls d{};
  c.cycle_count = d.cycle_count;
  c.convergence_limit = d.convergence_limit;
  c.relax_atomic = d.relax_atomic;
  c.relax_thermal = d.relax_thermal;
  c.relax_profile = d.relax_profile;
  c.relax_others = d.relax_others;
  c.two_theta_start = d.two_theta_start;
  c.two_theta_step = d.two_theta_step;
  c.two_theta_end = d.two_theta_end;
  return false;
}

JobControl ReadControlsRecords() {
  ProjectControls& c = g_project_controls;
  const ProjectControls d{};
  g_project_files.raw_data_present = FindRawDataPresent();
  const JobControl job_read = ReadJobControl(kDefaultEditorJobControl);
  JobControl& job = g_job_control;
  job.atom_type_count = std::clamp(job.atom_type_count, 0, kMaxAtomTypes);
  job.excluded_region_count = std::clamp(job.excluded_region_count, 0, kProjectMaxExcludedRegions);

  // The regions and atom types that JOBT counts, as the block writes them; records beyond the
  // counts are not read and stay as they stand.
  static const Layout two("(2F10.0)");
  for (int i = 1; i <= kProjectMaxExcludedRegions; ++i) {
    float low = 0.0f, high = 0.0f;
    if (i > job.excluded_region_count || !TakeRecord("EXRG", two, {&low, &high})) low = high = 0.0f;
    c.excluded[U(i)] = {0.0f, low, high};
  }
  for (int i = 1; i <= kMaxAtomTypes; ++i) {
    RecordLine data;
    float f1 = 0.0f, f2 = 0.0f;
    c.atom_type_symbols[U(i)].Clear();
    FoundRecord found;
    if (i <= job.atom_type_count && FindRecord("ANOM", data, found) == 1) {
      c.atom_type_symbols[U(i)].AssignCut(data.View().substr(0, 2));
      // f' and f'' as the run reads them: by the one reader of record lines, its label first.
      static const Layout anom("(A4,6X,2F9.0)");
      LabelText label;
      const RecordReading reading = ReadRecordLine(found.line.View(), anom, std::array<FieldTarget, 3>{&label, &f1, &f2});
      if (!reading.Read()) {
        f1 = f2 = 0.0f;
        RememberUnreadRecord(found, reading.refusal);
      }
    }
    g_atom_type_factors.f_prime[U(i)] = f1;
    g_atom_type_factors.f_double_prime[U(i)] = f2;
  }

  static const Layout utpt("(2I5)");
  if (!TakeRecord("UTPT", utpt, {&c.reflection_list_range, &c.correlation_limit})) {
    c.reflection_list_range = d.reflection_list_range;
    c.correlation_limit = d.correlation_limit;
  }
  static const Layout elam("(3F10.0)");
  if (!TakeRecord("ELAM", elam, {&c.alpha1, &c.alpha2, &c.alpha_ratio})) {
    c.alpha1 = d.alpha1;
    c.alpha2 = d.alpha2;
    c.alpha_ratio = d.alpha_ratio;
  }
  static const Layout rlim("(8F9.0)");
  if (!TakeRecord("RLIM", rlim, {&c.peak_range, &c.mono_polarisation, &c.mu_r, &c.asymmetry_limit,
                                 &c.sync_polarisation, &c.incidence_angle, &c.divergence_slit, &c.mu_t})) {
    c.peak_range = d.peak_range;
    c.mono_polarisation = d.mono_polarisation;
    c.mu_r = d.mu_r;
    c.asymmetry_limit = d.asymmetry_limit;
    c.sync_polarisation = d.sync_polarisation;
    c.incidence_angle = d.incidence_angle;
    c.divergence_slit = d.divergence_slit;
    c.mu_t = d.mu_t;
  }
  TakeRelxRecord(c);
  static const Layout one_real("(F10.0)");
  if (!TakeRecord("DAMP", one_real, {&c.damping})) c.damping = d.damping;
  static const Layout one_integer("(I5)");
  if (!TakeRecord("ICLT", one_integer, {&c.calibration_kind})) c.calibration_kind = d.calibration_kind;
  static const Layout poly("(5F14.0)");
  c.calibration_coefficients = {};
  if (c.calibration_kind > 0) {
    for (int first : {1, 6}) {
      float* p = &c.calibration_coefficients[U(first)];
      if (!TakeRecord("POLY", poly, {p, p + 1, p + 2, p + 3, p + 4})) std::fill(p, p + 5, 0.0f);
    }
  }
  float weight = 0.0f;
  g_restraint_list.restraint_weight = TakeRecord("WRES", one_real, {&weight}) ? weight : 0.0f;
  ReadRestraintCount();
  RememberLinesNotRead();
  return job_read;
}

void ApplyControlsEnabling(DialogState& s, int restraint_count, int raw_data_present) {
  const int function = s.CheckedIndex(kPseudoVoigt, kVoigt);
  const int asymmetry = s.CheckedIndex(kRietveld, kAxial);
  s.Enable(kFivePeak, function != 2);
  s.Enable(kSplit, function != 2 && function != 3);
  s.Enable(kAxial, function != 2 && function != 3);
  s.Enable(kLimit, asymmetry == 1 || asymmetry == 0);
  s.Enable(kEnterData, s.Checked(kPolynomialCalibration));
  s.Enable(kRestraintWeight, restraint_count > 0);
  s.Enable(kRefineButton, raw_data_present != 0);
  s.Enable(kCompareButton, raw_data_present != 0);
  s.Enable(kAddPhase, false);
  s.Enable(kAtomTypes, false);
  s.Enable(kRegions, false);
}

ControlsDialog::ControlsDialog(const JobControl& read_job)
    : read_controls_(g_project_controls),
      read_weight_(g_restraint_list.restraint_weight),
      read_job_(read_job),
      read_factors_(g_atom_type_factors) {
  const ProjectControls& c = g_project_controls;
  const JobControl& j = g_job_control;
  const int job = j.job_code;
  for (int r = 0; r < 2; ++r) state.AddRadio(kXrays + r, kRadiation, job >= 0 && job <= 5 && job % 2 == r);
  for (int k = 0; k < 3; ++k) state.AddRadio(kJobFirst + k, kJob, job >= 0 && job <= 5 && job / 2 == k);
  const int function = FunctionOf(j.profile_code);
  const int asymmetry = AsymmetryOf(j.profile_code);
  for (int k = 1; k <= 3; ++k) state.AddRadio(kPseudoVoigt + k - 1, kFunction, function == k);
  for (int k = 1; k <= 4; ++k) state.AddRadio(kRietveld + k - 1, kAsymmetry, asymmetry == k);
  state.AddRadio(kChebyshev, kBackground, j.background_type == -1);
  state.AddRadio(kPolynomialBackground, kBackground, j.background_type != -1);
  for (int k = 0; k < 3; ++k) state.AddRadio(kWeightFirst + k, kWeighting, j.weighting == k);
  state.AddRadio(kSpline, kCalibration, c.calibration_kind < 0);
  state.AddRadio(kFromFile, kCalibration, c.calibration_kind == 0);
  state.AddRadio(kPolynomialCalibration, kCalibration, c.calibration_kind > 0);

  for (const RealField& f : kRealFields) state.AddReal(f.id, c.*f.member, RecordNumberText(f.keyword, 0, f.item));
  state.AddReal(kCycles, static_cast<float>(c.cycle_count));
  state.AddReal(kPointStep, static_cast<float>(j.point_step));
  state.AddReal(kRestraintWeight, g_restraint_list.restraint_weight, RecordNumberText("WRES", 0, 1));
  state.AddReal(kPhases, static_cast<float>(j.phase_count));
  state.AddReal(kAtomTypes, static_cast<float>(j.atom_type_count));
  state.AddReal(kRegions, static_cast<float>(j.excluded_region_count));
  state.AddReal(kReflections, static_cast<float>(c.reflection_list_range));
  state.AddReal(kCorrelation, static_cast<float>(c.correlation_limit));
  for (int id : {kAddPhase, kEnterAtoms, kEnterRegions, kEnterData, kOkButton, kRefineButton, kCompareButton,
                 kCalculateButton, kCancelButton}) {
    state.AddButton(id);
  }
  ApplyEnabling();
}

void ControlsDialog::ApplyEnabling() {
  ApplyControlsEnabling(state, g_restraint_list.restraint_count, g_project_files.raw_data_present);
}

void ControlsDialog::Command(int id) {
  if (!state.Has(id) || state.KindOf(id) != DialogState::Kind::kRadio || !state.Enabled(id)) return;
  state.CheckRadio(id);
  if (id == kVoigt && (state.Checked(kSplit) || state.Checked(kAxial))) state.CheckRadio(kFivePeak);
  if (id == kPearson) state.CheckRadio(kRietveld);
  ApplyEnabling();
}

ListEditor ControlsDialog::OpenListEditor(int button) const {
  if (button == kEnterAtoms) return ListEditor(ListKind::kAtomTypes);
  if (button == kEnterRegions) return ListEditor(ListKind::kRegions);
  return ListEditor(ListKind::kCoefficients);
}

void ControlsDialog::ListEditorClosed(const ListEditor& editor, bool ok) {
  if (!ok) return;
  editor.Accept();
  const JobControl& j = g_job_control;
  if (editor.Kind() == ListKind::kAtomTypes) state.SetReal(kAtomTypes, static_cast<float>(j.atom_type_count));
  if (editor.Kind() == ListKind::kRegions) state.SetReal(kRegions, static_cast<float>(j.excluded_region_count));
}

DialogMessage ControlsDialog::Finish(int button) {
  std::vector<LabelledField> fields;
  for (const RealField& f : kRealFields) fields.push_back({f.id, f.label, false, f.id == kTwoThetaStart ? kTwoThetaEnd : 0});
  for (const LabelledField& f : {LabelledField{kCycles, "Number of cycles"}, LabelledField{kReflections, "Reflections"},
                                 LabelledField{kCorrelation, "Correlation matrix"},
                                 LabelledField{kRestraintWeight, "Restraints weight"},
                                 LabelledField{kPointStep, "Refine every ... point", true},
                                 LabelledField{kPhases, "Number of phases", true}}) {
    fields.push_back(f);
  }
  return WithOfferChecked(state, fields, [&](bool write) { return Attempt(button, write); });
}

DialogMessage ControlsDialog::Attempt(int button, bool write) {
  ProjectControls c = g_project_controls;
  JobControl j = g_job_control;
  FieldReader read(state);
  for (const RealField& f : kRealFields) {
    c.*f.member = read.Real(f.id, f.label, BuiltFieldPlace(f.keyword, f.item, f.width));
  }
  c.cycle_count = read.Whole(kCycles, "Number of cycles", BuiltFieldPlace("RELX", 1, 5, false));
  c.reflection_list_range = read.Whole(kReflections, "Reflections", BuiltFieldPlace("UTPT", 1, 5, false));
  c.correlation_limit =
      read.Whole(kCorrelation, "Correlation matrix", BuiltFieldPlace("UTPT", 2, 5, false));
  const float weight = read.Real(kRestraintWeight, "Restraints weight", BuiltFieldPlace("WRES", 1, 10));
  // A whole number too wide for its field is held to it with the range's points below
  // (PointStepText), so that the step offered merges none of them into one.
  j.point_step = read.Whole(kPointStep, "Refine every ... point", BuiltFieldPlace("JOBT", 8, 5, false));
  j.phase_count = read.Whole(kPhases, "Number of phases", BuiltFieldPlace("JOBT", 3, 5, false));
  if (!read.Ok()) return {std::string(kCaption), read.Problem(), false, read.Offer()};

  // Job code: the radios, then the button; without raw data every job is a calculation.
  const int radiation_choice = state.CheckedIndex(kXrays, kXrays + 1);
  const int job_choice = state.CheckedIndex(kJobFirst, kJobLast);
  if (radiation_choice != 0 && job_choice != 0) j.job_code = radiation_choice - 1 + 2 * (job_choice - 1);
  const int radiation = radiation_choice != 0 ? radiation_choice - 1 : RadiationOf(j.job_code);
  const int raw = g_project_files.raw_data_present;
  if (button != kOkButton || raw == 0) j.job_code = RunButtonJobCode(button == kOkButton ? kCalculateButton : button, radiation, raw);

  const int profile = ProfileCode(state.CheckedIndex(kPseudoVoigt, kVoigt), state.CheckedIndex(kRietveld, kAxial));
  if (profile != 0) j.profile_code = profile;
  j.background_type = state.Checked(kChebyshev) ? -1 : 0;
  const int weighting = state.CheckedIndex(kWeightFirst, kWeightLast);
  if (weighting != 0) j.weighting = weighting - 1;
  c.calibration_kind = state.CheckedIndex(kSpline, kPolynomialCalibration) - 2;

  // Built from the new values; the shared types change only when every field fits.
  const ProjectControls old_controls = g_project_controls;
  const JobControl old_job = g_job_control;
  const float old_weight = g_restraint_list.restraint_weight;
  g_project_controls = c;
  g_job_control = j;
  g_restraint_list.restraint_weight = weight;
  // Each value is held to its field's range as the block is built; then the refinement range
  // is held as the run holds it: a range narrower than the step of its points keeps one point
  // at most. A job with data reads the points at the pattern's own step.
  RecordBlock block = BuildControlsBlock(read_controls_, read_weight_, read_job_, read_factors_);
  const bool data_job = raw != 0 && j.job_code >= 0 && j.job_code <= 5 && j.job_code / 2 != 1;
  const bool step_too_wide = j.point_step > kLargestPointStep;
  const RangeOnData on = (block.Ok() || step_too_wide) && data_job ? CutToTheRange(c) : RangeOnData{};
  // Then the point step: it may not merge the range's points into one. A step too wide for its
  // field is refused with the steps this range takes, where they are known.
  RefusalOffer step_offer;
  const std::string step_text = block.Ok() || step_too_wide
                                    ? PointStepText(j.point_step, PointsOfTheRange(c, data_job, on), step_offer)
                                    : std::string();
  const bool step_refused = block.Ok() ? TwoThetaRangeHolds(c, data_job, on) : step_too_wide && !step_text.empty();
  std::string refused = step_refused ? step_text
                        : !block.Ok() ? block.failed_text
                                      : TwoThetaRangeText(c, data_job, on);
  RefusalOffer offer = step_refused ? step_offer : !block.Ok() ? block.failed_offer : RefusalOffer{};
  // Then what the run refuses of these values together, or with the other editors' records.
  if (refused.empty()) refused = RunRefusal(c, j, data_job, on, offer);
  if (refused.empty()) refused = FewerPointsRefusal(block);
  // Written now: a write that fails leaves the dialog open with what was typed.
  if (refused.empty() && write) refused = WriteEditorBlocks({&block});
  if (!refused.empty() || !write) {
    g_project_controls = old_controls;
    g_job_control = old_job;
    g_restraint_list.restraint_weight = old_weight;
    return {std::string(kCaption), refused, false, refused.empty() ? RefusalOffer{} : offer};
  }
  block_ = std::move(block);
  g_editor_requests.dialog_result = button == kOkButton ? kDialogOk : kDialogRun;
  return {};
}

void ControlsDialog::Cancel() { g_editor_requests.dialog_result = kDialogCancel; }

RecordBlock BuildControlsBlock(const ProjectControls& read, float read_weight, const JobControl& read_job,
                               const AtomTypeFactors& read_factors) {
  const ProjectControls& c = g_project_controls;
  const JobControl& j = g_job_control;
  const auto kept = [&](float ProjectControls::*m) { return c.*m == read.*m; };
  const auto fixed = [&](RecordBuilder& r, float ProjectControls::*m, int w, int d, const char* name) {
    r.Fixed(c.*m, w, d, name, KeptOrGiven(kept(m)));
  };
  RecordBlock block;
  block.Add(JobControlRecord(j, read_job));
  const auto whole = [&](RecordBuilder& r, int ProjectControls::*m, const char* name) {
    r.Integer(c.*m, 5, name, KeptOrGiven(c.*m == read.*m));
  };
  RecordBuilder utpt("UTPT");
  whole(utpt, &ProjectControls::reflection_list_range, "Reflections");
  whole(utpt, &ProjectControls::correlation_limit, "Correlation matrix");
  block.Add(utpt);
  RecordBuilder elam("ELAM");
  fixed(elam, &ProjectControls::alpha1, 10, 6, "Alpha 1");
  fixed(elam, &ProjectControls::alpha2, 10, 6, "Alpha 2");
  fixed(elam, &ProjectControls::alpha_ratio, 10, 6, "Alpha2/Alpha1");
  block.Add(elam);
  RecordBuilder rlim("RLIM");
  fixed(rlim, &ProjectControls::peak_range, 9, 5, "No. of halfwidths in peak");
  fixed(rlim, &ProjectControls::mono_polarisation, 9, 5, "Mono polarization");
  fixed(rlim, &ProjectControls::mu_r, 9, 5, "Cylinder muR");
  fixed(rlim, &ProjectControls::asymmetry_limit, 9, 5, "limit");
  fixed(rlim, &ProjectControls::sync_polarisation, 9, 5, "Synchrotron polarization");
  fixed(rlim, &ProjectControls::incidence_angle, 9, 5, "Guinier tangent angle");
  fixed(rlim, &ProjectControls::divergence_slit, 9, 5, "Autodivergence slit");
  // Item 8 takes the last seven columns of the line.
  fixed(rlim, &ProjectControls::mu_t, 7, 3, "Flat plate muT");
  block.Add(rlim);
  RecordBuilder relx("RELX");
  whole(relx, &ProjectControls::cycle_count, "Number of cycles");
  fixed(relx, &ProjectControls::convergence_limit, 5, 2, "Terminate when shift .lt. sigma");
  fixed(relx, &ProjectControls::relax_atomic, 5, 2, "Atomic");
  fixed(relx, &ProjectControls::relax_thermal, 5, 2, "Thermal");
  fixed(relx, &ProjectControls::relax_profile, 5, 2, "Profile");
  fixed(relx, &ProjectControls::relax_others, 5, 2, "Others");
  fixed(relx, &ProjectControls::two_theta_start, 10, 5, "Two-theta start");
  fixed(relx, &ProjectControls::two_theta_step, 10, 5, "Two-theta step");
  fixed(relx, &ProjectControls::two_theta_end, 10, 5, "Two-theta stop");
  block.Add(relx);
  RecordBuilder damp("DAMP");
  fixed(damp, &ProjectControls::damping, 10, 5, "Diagonal damping factor");
  block.Add(damp);
  RecordBuilder iclt("ICLT");
  whole(iclt, &ProjectControls::calibration_kind, "Raw data calibration");
  block.Add(iclt);
  if (c.calibration_kind > 0) {
    for (int first : {1, 6}) {
      RecordBuilder poly("POLY");
      for (int i = first; i < first + 5; ++i) {
        const float v = c.calibration_coefficients[U(i)];
        AddCoefficientField(poly, v, "Polynomial calibration coefficients",
                            KeptOrGiven(v == read.calibration_coefficients[U(i)]));
      }
      block.Add(poly);
    }
  }
  for (int i = 1; i <= std::clamp(j.atom_type_count, 0, kMaxAtomTypes); ++i) {
    const float f1 = g_atom_type_factors.f_prime[U(i)];
    const float f2 = g_atom_type_factors.f_double_prime[U(i)];
    RecordBuilder anom("ANOM");
    anom.Text(c.atom_type_symbols[U(i)].View(), 2)
        .AsGiven(c.atom_type_symbols[U(i)].View() != read.atom_type_symbols[U(i)].View())
        .Blanks(8)
        .Fixed(f1, 10, 5, "f'", f1 == read_factors.f_prime[U(i)] ? Digits::kKept : Digits::kGiven)
        .Fixed(f2, 10, 5, "f\"", f2 == read_factors.f_double_prime[U(i)] ? Digits::kKept : Digits::kGiven);
    block.Add(anom);
  }
  for (int i = 1; i <= std::clamp(j.excluded_region_count, 0, kProjectMaxExcludedRegions); ++i) {
    const auto& e = c.excluded[U(i)];
    const auto& r = read.excluded[U(i)];
    RecordBuilder exrg("EXRG");
    AddRegionLimitField(exrg, e[1], "Excluded regions", KeptOrGiven(e[1] == r[1]));
    AddRegionLimitField(exrg, e[2], "Excluded regions", KeptOrGiven(e[2] == r[2]));
    block.Add(exrg);
  }
  if (g_restraint_list.restraint_count > 0) {
    const float w = g_restraint_list.restraint_weight;
    block.Add(RecordBuilder("WRES").Fixed(w, 10, 2, "Restraints weight", KeptOrGiven(w == read_weight)));
  }
  return block;
}

int EditControlsRecords(const ControlsDialogRunner& run_dialog) {
  if (g_project_files.project_type != kProjectFile) return kEditorNotRun;
  if (!LoadWorkingCopy()) return kEditorNotRun;
  ControlsDialog dialog(ReadControlsRecords());
  g_editor_requests.dialog_result = kDialogCancel;
  if (run_dialog) run_dialog(dialog);
  // OK and the run buttons have written the block (Finish).
  return EditorResult();
}

}  // namespace torval
