// The frame of the final output, the correlation listing and the pass over the reflections
// of each phase with its reflection list and Bragg R-factor.
#include "engine/run/final_output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/lsq/parameter_description.h"
#include "engine/model/halfwidth.h"
#include "engine/model/point_scale.h"
#include "engine/state.h"
#include "records/fixed_layout.h"

namespace torval {
namespace {

// Which selected reflections of each phase are listed: every `stride`-th up to number `last`.
struct ListRange {
  bool listed = false;
  long long stride = 1;
  long long last = 0;
};

// A positive m lists the first m selected reflections of a phase; a negative m lists every |m|-th
// one, so m = -3 lists numbers 1, 4, 7 and so on up to 1000000. With 0 nothing is listed, though
// the intensities are still computed and summed.
ListRange ReflectionListRange(int m) {
  ListRange range;
  if (m > 0) {
    range = {true, 1, m};
  } else if (m < 0) {
    // Widened before negation, because the most negative int has no positive counterpart in int.
    range = {true, -static_cast<long long>(m), 1000000};
  }
  return range;
}

// The heading, the line layout and the source of the width all follow this one test, so the
// columns of ListPhaseHeading and ListReflection stay in step.
bool IsVoigtProfile() {
  const int code = g_engine_controls.profile_code;
  return code == 3 || code == 5;
}

// Reflection r belongs to `phase`, lies inside the refinement range, in no excluded region and
// in no gap between the points (a stretch without points, which is excluded as a region is).
bool IsSelected(int r, int phase, const FinalOutputWork& work) {
  const EngineControls& controls = g_engine_controls;
  const PatternSetup& setup = g_pattern_setup;
  const float two_theta = g_reflection_list.reflection_profile[r][2];
  // Written as a negated range test so that a position that is not a number is rejected too.
  if (!(two_theta >= controls.two_theta_start && two_theta <= controls.two_theta_end)) return false;
  // 67108864 is 2^26; the phase sits above the indices and the wavelength number, as
  // UnpackReflectionCode reads it.
  if (g_reflection_list.reflection_code[r] / 67108864 != phase) return false;
  // 0.00872665 is π/360, which turns 2θ in degrees into θ in radians. The excluded regions and
  // gaps are compared with the shifted position, the refinement range above with the unshifted
  // one.
  const float z = work.zero_shift + work.displacement * std::cos(two_theta * 0.00872665f);
  const float shifted = two_theta + z;
  // The bound leaves room for one region more than the maximum, the stretch that reflection
  // generation appends; RestoreRefinementEnd uses the same bound.
  const int regions = std::clamp(setup.excluded_count, 0, kMaxExcludedRegions + 1);
  for (int k = 1; k <= regions; ++k) {
    // Both comparisons are strict, so a reflection exactly on the edge of a region stays selected.
    if (setup.excluded_from[k] < shifted && shifted < setup.excluded_to[k]) return false;
  }
  return !InGapOfPoints(PatternPointScale(), shifted);
}

void ListPhaseHeading(int phase) {
  static const Layout title("/,' PHASE ',I2,': ',A70,/");
  WriteListingLine(FormatFields(title, {phase, g_engine_labels.phase_title[phase].View().substr(0, 70)}));
  if (IsVoigtProfile()) {
    WriteListingLine("   NO      H   K   L       HW   POSN     ICALC      COBS     DIFF     ESD");
  } else {
    WriteListingLine("   NO   H   K   L       HW   SHAPE   POSN     ICALC      COBS     DIFF    ESD");
  }
  WriteListingLine("");
}

// An asterisk marks the second wavelength. For the codes of IsVoigtProfile the width is computed
// afresh from the indices and the angle; otherwise width and shape come from the stored profile.
void ListReflection(int count, int r, const FinalReflectionValues& v) {
  static const Layout voigt("I5,3X,3I4,A1,2F8.3,2F10.0,F9.0,F8.1");
  static const Layout other("I5,3I4,A1,3F8.3,2F10.0,F9.0,F7.0");
  const char* mark = v.wavelength == 2 ? "*" : " ";
  const float diff = v.cobs - v.icalc;
  if (IsVoigtProfile()) {
    // 114.59156 is 360/π: a 2θ of 60 degrees gives 0.5236, which is 30 degrees in radians.
    const float theta = v.two_theta / 114.59156f;
    int flag = 0;
    const float width = CalcAnisoHalfwidth(v.phase, std::tan(theta), v.h, v.k, v.l, flag);
    WriteListingLine(FormatFieldsWhole(voigt, {count, v.h, v.k, v.l, mark, width, v.two_theta, v.icalc, v.cobs, diff, v.esd}));
  } else {
    const auto& profile = g_reflection_list.reflection_profile[r];
    WriteListingLine(FormatFieldsWhole(
        other, {count, v.h, v.k, v.l, mark, profile[1], profile[4], v.two_theta, v.icalc, v.cobs, diff, v.esd}));
  }
}

// 100 Σ|DIFF| / ΣCOBS (ΣCOBS replaced by Σ|DIFF| when it is 0), at most 999.99; 0 for a phase
// without any selected reflection. A ΣCOBS below 0 gives no agreement factor: the RVAL record
// takes 999.99, and the listing and the console say why.
float BraggRFactor(float sum_cobs, float sum_abs_diff) {
  // The order of these tests matters: a negative sum must not reach the division, and a zero sum
  // with differences gives 100. Ordinary sums of 1000 observed and 50 difference give 5.00.
  if (sum_cobs < 0.0f) return 999.99f;
  if (sum_cobs == 0.0f) sum_cobs = sum_abs_diff;
  if (sum_cobs == 0.0f) return 0.0f;
  float r = 100.0f * sum_abs_diff / sum_cobs;
  if (!std::isfinite(r) || r > 999.99f) r = 999.99f;
  return r;
}

}  // namespace

long long RoundHalfAway(float value) {
  if (!std::isfinite(value)) return 0;
  const double v = static_cast<double>(value);
  // The limit of 9.0e18 lies inside the 64-bit range, so llround never gets a value it cannot
  // represent. Within it, -2.5 gives -3.
  if (v >= 9.0e18) return 9000000000000000000LL;
  if (v <= -9.0e18) return -9000000000000000000LL;
  return std::llround(v);
}

// The end is set first because the point count is derived from it. Without an excluded region the
// end stays as it is and only the count is recomputed.
void RestoreRefinementEnd() {
  EngineControls& controls = g_engine_controls;
  const PatternSetup& setup = g_pattern_setup;
  const PointScale scale = PatternPointScale();
  if (setup.excluded_count >= 1 && setup.excluded_count <= kMaxExcludedRegions + 1) {
    controls.two_theta_end = EndBefore(scale, setup.excluded_from[setup.excluded_count]);
  }
  g_pattern_arrays.point_count = std::clamp(LastPointTo(scale, controls.two_theta_end), 0, kMaxPoints);
}

// A correlation is the off-diagonal element divided by the root of the product of the two diagonal
// ones. Diagonals 0.04 and 0.25 with -0.095 between them give -95. The inner loop starts at i + 1,
// so a pair is visited once and no parameter is paired with itself.
void ListCorrelations() {
  const EngineControls& controls = g_engine_controls;
  const int limit = controls.correlation_limit;
  if (limit < 50 || limit > 100 || controls.JOBTYP > 2) return;
  static const Layout heading("/,' CORRELATIONS LARGER THAN',I3,' %',/");
  static const Layout pair("I5,' BETWEEN   ',A20,' AND      ',A20");
  WriteListingLine(FormatFields(heading, {limit}));
  const int count = std::clamp(controls.ls_param_count, 0, kMaxLsParameters);
  const NormalEquations& normal = g_normal_equations;
  for (int i = 1; i < count; ++i) {
    for (int j = i + 1; j <= count; ++j) {
      const float p = normal.A(j, j) * normal.A(i, i);
      if (p == 0.0f) continue;  // a parameter without variance correlates with nothing
      // The root is taken of the magnitude, so a negative product yields no NaN; its sign passes
      // to the root and thereby flips the sign of the correlation.
      const float root = (p < 0.0f ? -1.0f : 1.0f) * std::sqrt(std::fabs(p));
      // Rounded in magnitude, half up, and listed with its sign: a pair at -98 % is as strong a
      // dependence as one at 98 %.
      const float correlation = 100.0f * normal.A(i, j) / root;
      const float magnitude = std::fabs(correlation) + 0.5f;
      // The half is already added here, so the limit applies to the rounded value: with a limit of
      // 95, 94.6 is listed as 95 and 94.4 is not.
      if (!std::isfinite(magnitude) || magnitude < static_cast<float>(limit)) continue;
      // Capped before the conversion, since casting a float beyond the int range is undefined.
      const int rounded = magnitude >= 1.0e6f ? 1000000 : static_cast<int>(magnitude);
      const int rho = correlation < 0.0f ? -rounded : rounded;
      ParameterText first;
      ParameterText second;
      DescribeParameter(i, first);
      DescribeParameter(j, second);
      WriteListingLine(FormatFieldsWhole(pair, {rho, first, second}));
    }
  }
}

void WriteFinalResults(int& status) {
  status = 0;
  FinalOutputWork work;
  work.zero_shift = g_refinable_parameters.global_value[kGlobalZero];
  work.displacement = g_refinable_parameters.global_value[kGlobalDisplacement];

  RestoreRefinementEnd();
  // Sized only after RestoreRefinementEnd has settled the point count; AddReflection checks its
  // point against this size.
  work.point_marker.assign(static_cast<std::size_t>(g_pattern_arrays.point_count) + 1, 0);

  ListCorrelations();

  const EngineControls& controls = g_engine_controls;
  const ListRange range = ReflectionListRange(controls.reflection_list_range);
  const int phases = std::clamp(controls.phase_count, 0, kMaxPhases);
  int reflections = 0;
  // The reflections of all phases share one list, so each phase's pass below scans the whole of it
  // and picks its own through IsSelected. A negative count adds nothing.
  for (int p = 1; p <= phases; ++p) reflections += std::max(g_reflection_list.reflections_in_phase[p], 0);
  reflections = std::min(reflections, kMaxReflections);

  FourierFileWriter fourier(g_engine_file_names.fourier_file);
  if (!fourier.Open()) {
    status = 1;
    return;
  }

  static const Layout r_listing("/,' DERIVED BRAGG R-FACTOR =',F7.2");
  static const Layout r_console("' BRAGG R-FACTOR =',F7.2");
  for (int p = 1; p <= phases; ++p) {
    int count = 0;
    float sum_cobs = 0.0f;
    float sum_abs_diff = 0.0f;
    for (int r = 1; r <= reflections; ++r) {
      if (!IsSelected(r, p, work)) continue;
      // Counts selected reflections, listed or not; the listing range and the RVAL record both use
      // this number.
      ++count;
      const FinalReflectionValues values = ComputeFinalReflectionValues(r, p);
      sum_cobs += values.cobs;
      sum_abs_diff += std::fabs(values.cobs - values.icalc);
      if (range.listed && count <= range.last) {
        // A heading comes before every 50 listed lines: with a stride of 3 it appears at numbers
        // 1, 151 and 301.
        if ((count - 1) % (50 * range.stride) == 0) ListPhaseHeading(p);
        if ((count - 1) % range.stride == 0) ListReflection(count, r, values);
      }
      // Called after the listing, so a reflection refused as too high can still be read there.
      // CloseIncomplete then keeps the lines written before it.
      if (fourier.AddReflection(values, work) != 0) {
        fourier.CloseIncomplete();
        status = 1;
        return;
      }
    }
    // The end line belongs after the last phase's reflections only. If it fails, that phase gets
    // neither an R-factor nor an RVAL record.
    if (p == phases && fourier.Finish() != 0) {
      status = 1;
      return;
    }
    const float bragg_r = BraggRFactor(sum_cobs, sum_abs_diff);
    if (sum_cobs < 0.0f) {
      // No agreement factor: the observed intensities of the phase sum to less than 0.
      const std::string sum = FittedNumber("F12.2", sum_cobs);
      const std::string why = ": none, the observed intensities of phase " + std::to_string(p) + " sum to " +
                              sum.substr(sum.find_first_not_of(' ')) + ", below 0";
      WriteListingLine("");
      WriteListingLine(" DERIVED BRAGG R-FACTOR" + why);
      WriteConsoleLine(" BRAGG R-FACTOR" + why);
    } else {
      WriteListingLine(FormatFields(r_listing, {bragg_r}));
      WriteConsoleLine(FormatFields(r_console, {bragg_r}));
    }
    // The record is written even when the observed sum is negative; it then carries 999.99.
    if (WriteRvalRecord(work, p, count, bragg_r) != 0) {
      status = 1;
      return;
    }
  }
  // Without phases the loop above never finishes the file, so it is done here, with an end line
  // whose other values are zero.
  if (phases == 0 && fourier.Finish() != 0) {
    status = 1;
    return;
  }

  // Evaluated left to right and stopped at the first failure. The summary needs the point markers
  // that the loop over the phases filled.
  if (WriteCifRecords(work) != 0 || WritePatternSummaryFile(work) != 0 || WriteCrystallinity(work) != 0) {
    status = 1;
  }
}

}  // namespace torval
