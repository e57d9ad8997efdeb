#include "engine/model/peak_assignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/reflection_sort.h"
#include "engine/state.h"
#include "records/field_ranges.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"

namespace torval {
namespace {

constexpr int kMaxUnderOnePoint = 1024;

// The smallest s² = sin²θ/λ² of any lattice row of phase `phase` (indices up to 3 in size, which
// reach the largest spacing of any cell not far from reduced), from the reciprocal metric in the
// phase's slots; 0 when the metric gives none above 0.
float SmallestS2(int phase) {
  const auto& v = g_refinable_parameters.phase_value[static_cast<std::size_t>(phase)];
  double smallest = 0.0;
  for (int h = -3; h <= 3; ++h) {
    for (int k = -3; k <= 3; ++k) {
      for (int l = -3; l <= 3; ++l) {
        const double s2 = 0.25 * (h * h * static_cast<double>(v[kPhaseG11]) + k * k * static_cast<double>(v[kPhaseG22]) +
                                  l * l * static_cast<double>(v[kPhaseG33]) + h * k * static_cast<double>(v[kPhaseG12]) +
                                  h * l * static_cast<double>(v[kPhaseG13]) + k * l * static_cast<double>(v[kPhaseG23]));
        if (s2 > 0.0 && (smallest == 0.0 || s2 < smallest)) smallest = s2;
      }
    }
  }
  return static_cast<float>(smallest);
}

// After "NO REFLECTIONS FOUND": the record whose value leaves no reflection, and what to change.
void ExplainNoReflections(NoReflection why) {
  const EngineControls& ec = g_engine_controls;
  const ValueRecords& records = g_value_records;
  // The refinement range as RELX gives it ("10-12"), and as a message names it.
  const std::string span = NumberAsTyped(ec.background_range[1]) + "-" + NumberAsTyped(ec.background_range[2]);
  std::string range = "the refinement range " + span;
  if (records.range.line_number > 0) range += " of RELX line " + std::to_string(records.range.line_number);
  if (why == NoReflection::kNoPoint) {
    WriteValueCause(records.range, "RELX",
                    "the refinement range " + span +
                        " (fields 7 and 9) holds no point of the pattern; give a start below its end");
    return;
  }
  // Without a region of the project's (the generation adds one past the range's end), a shift
  // has moved the reflections away from the points: named below.
  const PatternSetup& setup = g_pattern_setup;
  const int project_regions = setup.excluded_count - (setup.added_region > 0 ? 1 : 0);
  if (why == NoReflection::kNoneReached && project_regions > 0) {
    WriteConsoleLine(" every point that a reflection reaches lies in an excluded region (EXRG); narrow the excluded "
                     "regions, or widen " + range);
    return;
  }
  // The lowest angle at which a reflection of any phase could lie, at the shorter wavelength.
  const int phases = std::min(std::max(ec.phase_count, 1), kMaxPhases);
  const float lambda = std::min(ec.wavelength[1], ec.wavelength[2] > 0.0f ? ec.wavelength[2] : ec.wavelength[1]);
  float lowest = 180.0f;
  int longest_phase = 1;
  float longest = 0.0f;  // the largest spacing d of any phase
  for (int p = 1; p <= phases; ++p) {
    const float s2 = SmallestS2(p);
    if (!(s2 > 0.0f)) continue;
    const float d = 0.5f / std::sqrt(s2);
    if (d > longest) {
      longest = d;
      longest_phase = p;
    }
    const float x = lambda * std::sqrt(s2);
    if (x < 1.0f) lowest = std::min(lowest, 2.0f * std::asin(x) * 57.29578f);
  }
  std::string wave = NumberAsTyped(ec.wavelength[1]);
  if (records.wavelength.line_number > 0) {
    const std::array<char, 4> key = UpperKeywordOf(records.wavelength.line.View());
    wave += " of " + std::string(TrimRight(std::string_view(key.data(), key.size()))) + " line " +
            std::to_string(records.wavelength.line_number);
  }
  if (longest > 0.0f && !(lambda < 2.0f * longest)) {
    WriteValueCause(records.wavelength, "ELAM",
                    "a wavelength of " + NumberAsTyped(lambda) + " is longer than twice the largest lattice spacing (" +
                        NumberAsTyped(longest) + " A, phase " + std::to_string(longest_phase) +
                        "), and no reflection lies at any angle; give the wavelength in Angstrom");
    return;
  }
  // The generation takes the reflections whose angle lies in the range, and then their positions,
  // the zero shift added, must lie in it too: the reflections it left out for their positions
  // alone are moved out by the shift, which is the cause. The same holds for the displacement term
  // (ZETT field 2), which adds its value times cos(theta).
  const float zero = g_refinable_parameters.global_value[kGlobalZero];
  const float displacement = g_refinable_parameters.global_value[kGlobalDisplacement];
  int moved = 0;
  for (int p = 1; p <= phases; ++p) moved += g_reflection_list.moved_out_of_range[static_cast<std::size_t>(p)];
  // Reflections listed of which none reaches a point, without a region of the project's: the
  // shift has moved each past the points, as far as its window reaches.
  const bool shifted_out = moved > 0 || why == NoReflection::kNoneReached;
  // Whether the zero shift alone moves every angle that can hold a reflection, from the lowest one
  // to the range's end, out of the range: then it is named, not the displacement term with it.
  const auto zero_alone_moves_out = [&]() {
    const float first = std::max(lowest, ec.two_theta_start);
    if (!(lowest <= ec.two_theta_end)) return false;
    constexpr int kSteps = 180;
    for (int i = 0; i <= kSteps; ++i) {
      const float angle = first + (ec.two_theta_end - first) * static_cast<float>(i) / kSteps;
      const float position = angle + zero;
      if (!(position < ec.two_theta_start || position > ec.two_theta_end)) return false;
    }
    return true;
  };
  if (shifted_out && (zero != 0.0f || displacement != 0.0f)) {
    if (displacement == 0.0f || (zero != 0.0f && zero_alone_moves_out())) {
      WriteValueCause(records.zero, "ZETT",
                      "a zero shift of " + TypedRecordValue(records.zero.line.View(), 0, zero, false) +
                          " (field 1) moves every reflection out of " + range +
                          "; give the zero shift in degrees 2theta");
    } else {
      WriteValueCause(records.zero, "ZETT",
                      "a displacement term of " + TypedRecordValue(records.zero.line.View(), 1, displacement, false) +
                          " (field 2), with the zero shift " +
                          TypedRecordValue(records.zero.line.View(), 0, zero, false) +
                          " (field 1), moves every reflection out of " + range +
                          "; give the displacement term in degrees 2theta, the coefficient of cos(theta)");
    }
    return;
  }
  // A pattern file that ends before the range does cut the range to its end: that end is the
  // cause to name.
  const PatternArrays& pattern = g_pattern_arrays;
  if (pattern.data_range[3] > 0.0f &&
      ec.background_range[2] > pattern.data_range[2] + 0.01f * pattern.data_range[3]) {
    std::string end = "the pattern file " + NameInFolderText(g_engine_file_names.data_file.View()) + " ends at 2theta " +
                      NumberAsTyped(pattern.data_range[2]);
    if (pattern.data_end_line > 0) end += " (line " + std::to_string(pattern.data_end_line) + ")";
    WriteConsoleLine(" " + end + ", before the end of " + range + ", and no reflection lies between " +
                     NumberAsTyped(ec.two_theta_start) + " and " + NumberAsTyped(pattern.data_range[2]) + " at the wavelength " +
                     wave + "; give a pattern that reaches the range, or check the wavelength and the cell");
    return;
  }
  WriteValueCause(records.range, "RELX",
                  "no reflection lies in the refinement range " + span + " (fields 7 and 9) at the wavelength " +
                      wave + "; widen the range, or check the wavelength and the cell");
}

// With two wavelengths, a list without a reflection of one of them: the record of the
// wavelengths is named once, with that wavelength as typed, and the run goes on with the other
// alone.
void NameWavelengthWithoutReflection(int total) {
  const EngineControls& ec = g_engine_controls;
  if (total <= 0 || ec.wavelength[2] == ec.wavelength[1]) return;
  const ReflectionList& rl = g_reflection_list;
  std::array<bool, 3> reached{};
  for (int k = 1; k <= total; ++k) {
    reached[static_cast<std::size_t>(DecodeReflectionCode(rl.reflection_code[k]).wavelength)] = true;
  }
  if (reached[1] == reached[2]) return;
  const FoundRecord& record = g_value_records.wavelength;
  if (record.line_number < 1) return;
  const int none = reached[1] ? 2 : 1;
  const int other = 3 - none;
  const std::string_view line = record.line.View();
  const std::string span = NumberAsTyped(ec.background_range[1]) + "-" + NumberAsTyped(ec.background_range[2]);
  const auto typed = [&](int k) {
    return TypedRecordValue(line, k - 1, ec.wavelength[static_cast<std::size_t>(k)], false) + " (field " +
           std::to_string(k) + ")";
  };
  const std::string ordinal = none == 1 ? "first" : "second";
  WriteConsoleAndListingLine(" line " + std::to_string(record.line_number) + " \"" + ShownLineText(line) +
                             "\" gives a " + ordinal + " wavelength of " + typed(none) +
                             " at which no reflection lies in the refinement range " + span +
                             ": the run goes on with the reflections of the " + (other == 1 ? "first" : "second") +
                             " wavelength " + typed(other) + " alone; give the " + ordinal +
                             " wavelength in Angstrom" + (none == 2 ? ", or 0 for one wavelength" : ""));
}

// The first of `phases` phases (two or more) of which no reflection of the merged list of
// `total` reaches one of the `n` points that is not excluded; 0 when each has one.
int PhaseWithoutReflection(int phases, int n, int total) {
  if (phases < 2) return 0;
  const PatternArrays& pa = g_pattern_arrays;
  const ReflectionList& rl = g_reflection_list;
  std::array<bool, kMaxPhases + 1> reached{};
  for (int i = 1; i <= n; ++i) {
    const int range = pa.reflection_range[i];
    if (range == 0 || range == kExcludedRange) continue;
    for (int k = FirstReflectionOf(range); k >= 1 && k <= LastReflectionOf(range) && k <= total; ++k) {
      const std::int32_t code = rl.reflection_code[k];
      const int p = code < 0 ? 0 : DecodeReflectionCode(code).phase;
      if (p >= 1 && p <= kMaxPhases) reached[static_cast<std::size_t>(p)] = true;
    }
  }
  for (int p = 1; p <= phases; ++p) {
    if (!reached[static_cast<std::size_t>(p)]) return p;
  }
  return 0;
}

// The stop of a phase of several without a reflection that reaches a point, with its CELL record,
// as NO REFLECTIONS FOUND names the cause of a project of one phase.
void ExplainPhaseWithoutReflection(int phase) {
  const EngineControls& ec = g_engine_controls;
  const std::string name = std::to_string(phase);
  WriteConsoleLine("NO REFLECTIONS FOUND FOR PHASE " + name);
  const std::string span = NumberAsTyped(ec.background_range[1]) + "-" + NumberAsTyped(ec.background_range[2]);
  const bool listed = g_reflection_list.reflections_in_phase[static_cast<std::size_t>(phase)] > 0;
  WriteValueCause(g_value_records.phase[static_cast<std::size_t>(phase)][kCellRecord], "CELL of phase " + name,
                  listed ? "every reflection of the cell of phase " + name + " reaches only points that the excluded "
                               "regions (EXRG) hold in the refinement range " + span +
                               "; check the cell (fields 1 to 6) and the widths of phase " + name +
                               ", or narrow the excluded regions"
                         : "no reflection of the cell of phase " + name + " lies in the refinement range " + span +
                               " at the wavelength " + NumberAsTyped(ec.wavelength[1]) +
                               "; check the cell (fields 1 to 6) and the space group of phase " + name +
                               ", or widen the range");
}

}  // namespace

ExcludedPointSpan ExcludedRegionPoints(int region, const PointScale& scale, int n) {
  const PatternSetup& setup = g_pattern_setup;
  const auto k = static_cast<std::size_t>(region);
  if (region < 1 || k >= setup.excluded_to.size()) return {region, 1, 0};
  return RegionPoints(region, setup.excluded_from[k], setup.excluded_to[k], scale, n);
}

ExcludedPointSpan RegionPoints(int region, float from, float to, const PointScale& scale, int n) {
  if (from > to) return {region, 1, 0};
  // The same rule at both ends: a region holds the first point as it holds the last, when it
  // reaches within half a step of it.
  const int lo = std::max(FirstPointReached(scale, from), 1);
  const int hi = std::min(LastPointReached(scale, to), n);
  return lo <= hi ? ExcludedPointSpan{region, lo, hi} : ExcludedPointSpan{region, 1, 0};
}

int FindExcludedPoints(int regions, const PointScale& scale, int n, ExcludedPointSpans& spans) {
  regions = std::min(regions, static_cast<int>(spans.size()));
  int count = 0;
  for (int r = 1; r <= regions; ++r) {
    const ExcludedPointSpan span = ExcludedRegionPoints(r, scale, n);
    if (span.first > span.last) continue;
    spans[static_cast<std::size_t>(count++)] = span;
  }
  return count;
}

void MarkExcludedPoints(int regions, const PointScale& scale, int n, std::vector<char>& excluded) {
  excluded.assign(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  ExcludedPointSpans spans;
  const int count = FindExcludedPoints(regions, scale, n, spans);
  for (int s = 0; s < count; ++s) {
    const ExcludedPointSpan& span = spans[static_cast<std::size_t>(s)];
    for (int i = span.first; i <= span.last; ++i) excluded[static_cast<std::size_t>(i)] = 1;
  }
}

namespace {

// The reflections whose window reaches each point 1..n, packed as PatternArrays.reflection_range
// holds them (PackReflectionRange; 0 none; kExcludedRange excluded), into `ranges` (index 1..n):
// from 2θ − R·H to 2θ + R·H of each of the first `total` reflections of the merged list, R the
// peak range, H and 2θ the width and position ReflectionList.reflection_profile holds. False, with
// the first such point in `crowded`, when a point is reached by more reflections than the
// derivative window holds.
bool PackPeakWindows(const PointScale& scale, int n, int total, std::vector<int>& ranges, int& crowded) {
  const EngineControls& ec = g_engine_controls;
  const ReflectionList& rl = g_reflection_list;
  static std::array<int, kMaxPoints + 1> first;
  static std::array<int, kMaxPoints + 1> last;
  first.fill(0);
  last.fill(0);
  for (int k = 1; k <= total; ++k) {
    const float h = rl.reflection_profile[k][1];
    const float t = rl.reflection_profile[k][2];
    int lo = FirstPointFrom(scale, t - ec.peak_range * h);
    int hi = LastPointTo(scale, t + ec.peak_range * h);
    if (lo <= 1) lo = 1;
    if (lo >= n) lo = n;
    if (hi >= n) hi = n;
    for (int i = lo; i <= hi; ++i) {
      last[i] = k;
      if (first[i] == 0) first[i] = k;
    }
  }
  // Excluded regions, whatever their order.
  static std::vector<char> excluded;
  MarkExcludedPoints(g_pattern_setup.excluded_count, scale, n, excluded);
  for (int i = 1; i <= n; ++i) {
    if (excluded[static_cast<std::size_t>(i)] == 0) continue;
    first[i] = 0;
    last[i] = 1;
  }
  for (int i = 1; i <= n; ++i) {
    if (last[i] - first[i] >= kMaxUnderOnePoint) {
      crowded = i;
      return false;
    }
  }
  ranges.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) ranges[static_cast<std::size_t>(i)] = PackReflectionRange(first[i], last[i]);
  return true;
}

}  // namespace

int MergedReflectionCount() {
  const ReflectionList& rl = g_reflection_list;
  const int phases = std::min(std::max(g_engine_controls.phase_count, 1), kMaxPhases);
  int total = 0;
  for (int p = 1; p <= phases; ++p) total += rl.reflections_in_phase[p];
  return std::min(total, kMaxReflections - 1);  // the packing holds positions up to 7999
}

namespace {

// " EXCESSIVE PEAK OVERLAP" in the listing and on the console, then the RLIM record as the cause:
// more reflections than a point takes reach point `crowded`, from the widths the run started
// from, or from those the cycles reached (`refined`).
void ReportExcessiveOverlap(int crowded, bool refined) {
  const EngineControls& ec = g_engine_controls;
  WriteConsoleLine("EXCESSIVE PEAK OVERLAP");
  WriteListingLine(" EXCESSIVE PEAK OVERLAP");
  std::array<char, 32> angle{};
  std::snprintf(angle.data(), angle.size(), "%.2f", static_cast<double>(AngleOfPoint(PatternPointScale(), crowded)));
  WriteValueCause(g_value_records.instrument, "RLIM",
                  "with a peak range of " +
                      TypedRecordValue(g_value_records.instrument.line.View(), 0, ec.peak_range, false) +
                      " (field 1)" + (refined ? " and the widths and positions the cycles reached" : "") +
                      " more than " + std::to_string(kMaxUnderOnePoint) + " reflections reach the point at 2theta " +
                      angle.data() + "; give a smaller peak range, or narrower peaks (HWTH)");
}

}  // namespace

void AssignPeaksToPoints(int& status, NoReflection* why, int* phase_without, bool* asymmetry_unused) {
  status = 0;
  if (why != nullptr) *why = NoReflection::kNone;
  if (phase_without != nullptr) *phase_without = 0;
  if (asymmetry_unused != nullptr) *asymmetry_unused = false;
  EngineControls& ec = g_engine_controls;
  PatternArrays& pa = g_pattern_arrays;
  ReflectionList& rl = g_reflection_list;
  const PointScale scale = PatternPointScale();

  // 1. Point count from the range; points the range adds read 1 observed and 1 background.
  int n = ec.two_theta_step > 0.0f ? LastPointTo(scale, ec.two_theta_end) : 0;
  if (n > kMaxPoints) n = kMaxPoints;
  if (n <= 0) {
    WriteConsoleLine("NO REFLECTIONS FOUND");
    ExplainNoReflections(NoReflection::kNoPoint);
    if (why != nullptr) *why = NoReflection::kNoPoint;
    status = 1;
    return;
  }
  for (int i = pa.point_count + 1; i <= n; ++i) {
    pa.y_obs[i] = 1.0f;
    pa.y_background[i] = 1.0f;
  }
  pa.point_count = n;

  // 2. Merge the phases' blocks into one list in ascending 2θ (stable: phase order on ties).
  const int phases = std::min(std::max(ec.phase_count, 1), kMaxPhases);
  const int total = MergedReflectionCount();
  NameWavelengthWithoutReflection(total);
  if (phases >= 2) {
    const auto saved = rl.reflections_in_phase;
    rl.reflections_in_phase.fill(0);
    rl.reflections_in_phase[1] = total;
    SortReflections(1);
    rl.reflections_in_phase = saved;
  }

  // 3.–6. Peak windows, excluded points, overlap and packing.
  static std::vector<int> ranges;
  int crowded = 0;
  if (!PackPeakWindows(scale, n, total, ranges, crowded)) {
    ReportExcessiveOverlap(crowded, false);
    status = 1;
    return;
  }
  for (int i = 1; i <= n; ++i) pa.reflection_range[i] = ranges[static_cast<std::size_t>(i)];

  // 7. First usable point.
  int first_usable = 0;
  for (int i = 1; i <= n && first_usable == 0; ++i) {
    if (pa.reflection_range[i] != 0 && pa.reflection_range[i] != kExcludedRange) first_usable = i;
  }
  if (first_usable == 0) {
    const NoReflection none = total > 0 ? NoReflection::kNoneReached : NoReflection::kNoneListed;
    WriteConsoleLine("NO REFLECTIONS FOUND");
    ExplainNoReflections(none);
    if (why != nullptr) *why = none;
    status = 1;
    return;
  }

  // 7a. With several phases, each needs a reflection that reaches a usable point: a phase without
  // one has nothing its scale and cell could be fitted to.
  const int without = PhaseWithoutReflection(phases, n, total);
  if (without != 0) {
    ExplainPhaseWithoutReflection(without);
    if (phase_without != nullptr) *phase_without = without;
    status = 1;
    return;
  }

  // 8. A refined asymmetry parameter of any phase needs a reflection below the limit.
  const int k0 = FirstReflectionOf(pa.reflection_range[first_usable]);
  bool asymmetry_refined = false;
  for (int p = 1; p <= phases; ++p)
    asymmetry_refined = asymmetry_refined || g_refinable_parameters.phase_param[p][kPhaseAsymmetry] != 0;
  if (rl.reflection_profile[k0][2] >= ec.asymmetry_limit && asymmetry_refined && ec.profile_code < 4) {
    WriteConsoleAndListingLine(" ASYMMETRY PARAMETER USAGE INVALID");
    std::array<char, 32> first_angle{};
    std::snprintf(first_angle.data(), first_angle.size(), "%.2f", static_cast<double>(rl.reflection_profile[k0][2]));
    WriteValueCause(g_value_records.instrument, "RLIM",
                    "an asymmetry limit of " +
                        TypedRecordValue(g_value_records.instrument.line.View(), 3, ec.asymmetry_limit, false) +
                        " (field 4) is not above any reflection (the first at 2theta " + first_angle.data() +
                        "), and the asymmetry that CASY refines acts on none; raise the limit above the low-angle "
                        "reflections, or set the asymmetry codeword in CASY (field 2) to 0");
    if (asymmetry_unused != nullptr) *asymmetry_unused = true;
    status = 1;
  }
}

Renewal RenewPeakWindows(bool adopt) {
  PatternArrays& pa = g_pattern_arrays;
  const int n = std::clamp(pa.point_count, 0, kMaxPoints);
  if (n == 0) return Renewal::kUnchanged;
  static std::vector<int> ranges;
  int crowded = 0;
  if (!PackPeakWindows(PatternPointScale(), n, MergedReflectionCount(), ranges, crowded)) {
    ReportExcessiveOverlap(crowded, true);
    return Renewal::kCrowded;
  }
  bool moved = false;
  bool usable = false;
  for (int i = 1; i <= n; ++i) {
    const int range = ranges[static_cast<std::size_t>(i)];
    moved = moved || range != pa.reflection_range[i];
    usable = usable || (range != 0 && range != kExcludedRange);
  }
  if (!moved) return Renewal::kUnchanged;
  if (!usable) return Renewal::kNoneReached;
  if (adopt) {
    for (int i = 1; i <= n; ++i) pa.reflection_range[i] = ranges[static_cast<std::size_t>(i)];
  }
  return Renewal::kRenewed;
}

}  // namespace torval
