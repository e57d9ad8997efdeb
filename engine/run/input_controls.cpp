// Output controls, wavelengths and instrument constants (UTPT, DSPL, CWAV, ELAM, WAVE, RLIM);
// refinement controls, damping, parameter limits, blocks and excluded regions (RELX, DAMP,
// LIMP, BLOK, EXRG).
#include <array>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/absorption.h"
#include "engine/run/codewords.h"
#include "engine/run/input_refusals.h"
#include "engine/run/input_sections.h"
#include "records/field_ranges.h"

namespace torval {

namespace {

// The UTPT record read last, of reflection-list range `range` and correlation limit `limit` as
// read, not as it stands when `split` says why: named when the run takes one of them otherwise
// than it reads (a negative range lists every |range|-th reflection; a limit outside 50-100
// becomes 90), or it is not read as it stands. A limit of 0 or 1 (the editors' neutral form) and
// a range of 0 (25 reflections) draw no note.
void NameOutputControls(int range, int limit, const std::string& split) {
  std::string what;
  if (range < 0) {
    what = "lists one reflection in every " + std::to_string(-range) +
           " of each phase (a negative field 1 is the step between those listed)";
  }
  if (limit != 0 && limit != 1 && (limit < 50 || limit > 100)) {
    what += (what.empty() ? "" : ", and ") + std::string("gives a correlation limit of ") + std::to_string(limit) +
            " (field 2), outside 50-100: the run lists the correlations from 90 %";
  }
  if (!split.empty()) what = "is not read as it stands: " + split + (what.empty() ? "" : "; so it " + what);
  if (!what.empty()) WriteInputRecordNote(what);
}

}  // namespace

int ReadOutputControls(InputReaderState& /*state*/) {
  EngineControls& controls = g_engine_controls;
  RecordLine data;
  // UTPT is optional, so both values start at 0; without the record they fall through to the
  // defaults set below, 25 and 90.
  controls.reflection_list_range = 0;
  controls.correlation_limit = 0;
  std::string split;
  if (FindInputRecord("UTPT", data)) {
    if (!ReadRecordValues(data, "2I5", {&controls.reflection_list_range, &controls.correlation_limit}, &split)) {
      return 1;
    }
    // The note has to be drawn before the defaults are put in: a limit of 30 is named here as 30
    // and is 90 afterwards.
    NameOutputControls(controls.reflection_list_range, controls.correlation_limit, split);
  }
  if (controls.reflection_list_range == 0) controls.reflection_list_range = 25;
  if (controls.correlation_limit < 50 || controls.correlation_limit > 100) controls.correlation_limit = 90;

  if (FindInputRecord("DSPL", data)) {
    auto& t = controls.tracked_params;
    if (!ReadRecordValues(data, "14I5",
                          {&t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8], &t[9], &t[10], &t[11], &t[12],
                           &t[13], &t[14]})) {
      return 1;
    }
    // Slot 0 holds the count and the entries start at slot 1. Counting stops at the first entry of
    // 0 or below, so 5, 9, 0, 12 gives 2 and the 12 is not counted. The bound is tested before the
    // entry is looked up, which keeps the index within kMaxTrackedParams.
    int count = 0;
    while (count < kMaxTrackedParams && t[static_cast<std::size_t>(count + 1)] > 0) ++count;
    t[0] = count;
  }
  return 0;
}

// CWAV is read first, because its codeword decides which record gives the wavelength: ELAM for 0,
// WAVE for any other value taken. The codeword stays in state, where ReadGlobalParameters picks it
// up and, when it is above 0, makes wavelength[1] a refinable parameter. Returns 1 after a failed
// read or a refusal.
int ReadWavelengths(InputReaderState& state) {
  EngineControls& controls = g_engine_controls;
  auto& weight = g_refinable_parameters.wavelength_weight;
  RecordLine data;
  state.wavelength_codeword = 0.0f;
  if (FindInputRecord("CWAV", data) && !ReadRecordValues(data, kOneRealLayout, {&state.wavelength_codeword})) return 1;
  // A negative codeword chooses WAVE without refining it; one that names no parameter is refused
  // as every codeword is, whatever its sign.
  if (CodewordBelowTen(state.wavelength_codeword)) {
    return RefuseCodeword(state.wavelength_codeword, &state.wavelength_codeword);
  }
  if (state.wavelength_codeword == 0.0f) {
    if (ReadRequiredRecord("ELAM", kWavelengthsLayout, {&controls.wavelength[1], &controls.wavelength[2], &weight[2]}) != 0) {
      return 1;
    }
  } else {
    if (ReadRequiredRecord("WAVE", kOneRealLayout, {&controls.wavelength[1]}) != 0) return 1;
    controls.wavelength_from_wave = 1;
    // WAVE gives one wavelength, which fills both slots with a weight of 1: a value of 1.5 stands
    // here as 1.5 and 1.5.
    controls.wavelength[2] = controls.wavelength[1];
    weight[2] = 1.0f;
  }
  g_value_records.wavelength = LastInputRecord();
  // A wavelength of 0 or below leaves no reflection in any range: refused with its record.
  const FoundRecord& record = g_value_records.wavelength;
  for (int k = 1; k <= 2; ++k) {
    const float lambda = controls.wavelength[static_cast<std::size_t>(k)];
    // A second wavelength of 0 is let through, a first one is not. Since WAVE copies its value to
    // both slots, a bad one is already refused at k = 1, so field 2 is named for ELAM only.
    if (lambda > 0.0f || (k == 2 && lambda == 0.0f)) continue;
    WriteStopRecordLine(record, "a wavelength of " + TypedRecordValue(record.line.View(), k - 1, lambda, false) +
                                    " (field " + std::to_string(k) +
                                    ") is not above 0, and no reflection lies in any range; give the wavelength in "
                                    "Angstrom");
    return 1;
  }
  // The ratio is passed as it was read, so a ratio of 0 still shows here; only afterwards does it
  // become 1. Swapping the two steps would hide that difference.
  controls.wavelength[2] = TakenSecondWavelength(controls.wavelength[1], controls.wavelength[2], weight[2]);
  if (weight[2] == 0.0f) weight[2] = 1.0f;
  ListFields("' WAVELENGTHS                = ',$", {});
  ListFields("2F9.6,'  RATIO =',F8.4", {controls.wavelength[1], controls.wavelength[2], weight[2]});
  weight[1] = 1.0f;
  return 0;
}

// JOBT must have been read before, as profile_code decides whether the asymmetry limit is listed.
// The autodivergence goes to state rather than to the engine controls, and ReadAndCalibrate hands
// it to ReadRawData when the pattern is read.
int ReadInstrumentConstants(InputReaderState& state) {
  EngineControls& c = g_engine_controls;
  if (ReadRequiredRecord("RLIM", kInstrumentLayout,
                         {&c.peak_range, &c.mono_polarisation, &c.mu_r, &c.asymmetry_limit, &c.sync_polarisation,
                          &c.incidence_angle, &state.autodivergence, &c.mu_t}) != 0) {
    return 1;
  }
  g_value_records.instrument = LastInputRecord();
  // ((1 - S) + S K cos² 2θ) is 0 at every angle.
  if (PolarisationLeavesNoIntensity(c.mono_polarisation, c.sync_polarisation)) {
    WriteStopRecordLine(g_value_records.instrument,
                        "a synchrotron polarisation S of 1 (field 5) with a polarisation K of 0 (field 2) makes every "
                        "intensity 0; give K, or S below 1");
    return 1;
  }
  ListFields("' BASE OF PEAK               = ',$", {});
  ListFields("F8.5,'  *2.0*HW'", {c.peak_range});
  ListFields("' MONOCHROMATOR CORRECTION   = ',F8.5", {c.mono_polarisation});
  ListFields("' SYNCHROTRON POLARISATION   = ',F8.5", {c.sync_polarisation});
  ListFields("' GUINIER CORRECTION ANGLE   = ',F8.5", {c.incidence_angle});
  ListFields("' Cylinder absorption muR    = ',F8.5", {c.mu_r});
  ListFields("' Flat plate absorption muT  = ',F8.5", {c.mu_t});
  ListFields("' AUTODIVERGENCE FOOT-PRINT  = ',F8.5", {state.autodivergence});
  if (c.mu_r > 0.0f) {
    WriteListingLine(" ABSORPTION CORRECTION");
    ListFields("' FOR CYLINDER USING  MU*RS  = ',F8.5", {c.mu_r});
    // A table whose transmission factors leave (0, 1] cannot serve the run; the routine has
    // said so on the console.
    if (SetCylinderAbsorption(c.mu_r) != 0) return 1;
  }
  if (c.profile_code < 4) {
    WriteListingLine(" ASYMMETRY CORRECTION FOR");
    ListFields("' ANGLES LESS THAN           ',$", {});
    ListFields("F8.3,' DEGREES '", {c.asymmetry_limit});
  }
  return 0;
}

// Must run before ReadGlobalParameters, which takes no CZET or CBKG codewords when relax_other is
// 0 and no CAXI codewords when relax_profile is 0. It needs JOBTYP and the background type, both
// set by ReadRunHeader.
int ReadRefinementControls(InputReaderState& state) {
  EngineControls& c = g_engine_controls;
  if (ReadRequiredRecord("RELX", kRefinementLayout,
                         {&c.cycle_count, &c.convergence_limit, &state.relax_atomic, &state.relax_thermal,
                          &state.relax_profile, &state.relax_other, &c.two_theta_start, &c.two_theta_step,
                          &c.two_theta_end}) != 0) {
    return 1;
  }
  g_value_records.range = LastInputRecord();
  if (g_pattern_setup.background_type == -1) {
    ListFields("/,' CHEBYSHEV POLYNOMIALS WILL BE SCALED TO',$", {});
    ListFields("' THE INTERVAL ',F6.2,' -',F7.2", {c.two_theta_start, c.two_theta_end});
  }
  // The interval is copied while it is still the range as typed. PlaceStoredPoints later sets
  // two_theta_start and two_theta_end to the points really kept, and this copy does not follow
  // them by itself.
  c.background_range[1] = c.two_theta_start;
  c.background_range[2] = c.two_theta_end;
  // JOBTYP 3 and 4 are calculations and comparisons, which get one cycle whatever was typed. This
  // must stand before the check below, so that a count of 0 stops a refinement but not a
  // calculation.
  if (c.JOBTYP > 2) c.cycle_count = 1;
  // A refinement of no cycle would refine nothing and report agreement values it never computed.
  if (c.cycle_count < 1) {
    WriteStopRecordLine(g_value_records.range,
                        "a cycle count of " + TypedRecordValue(g_value_records.range.line.View(), 0, c.cycle_count, true) +
                            " (field 1) runs no refinement cycle; give the number of cycles (1 or more)");
    return 1;
  }
  ListFields("/,' MAXIMUM NUMBER OF CYCLES                = ',5X,I5", {c.cycle_count});
  WriteListingLine(" RELAXATION FACTORS");
  ListFields("' FOR ATOMIC PARAMETERS                    = ',F10.4", {state.relax_atomic});
  ListFields("' FOR THERMAL PARAMETERS                   = ',F10.4", {state.relax_thermal});
  ListFields("' FOR PROFILE PARAMETERS                   = ',F10.4", {state.relax_profile});
  ListFields("' FOR OTHER PARAMETERS                     = ',F10.4", {state.relax_other});
  ListFields("' EPS-VALUE                                = ',F10.4", {c.convergence_limit});
  return 0;
}

namespace {

int ReadDamping() {
  float& damping = g_refinable_parameters.damping;
  RecordLine data;
  damping = 1.0f;
  if (!FindInputRecord("DAMP", data)) return 0;
  g_value_records.damping = LastInputRecord();
  if (!ReadRecordValues(data, "F10.0", {&damping})) return 1;
  if (damping < 1.0f) {
    WriteInputRecordNote("gives a damping of " + TypedRecordValue(LastInputRecord().line.View(), 0, damping, false) +
                         ", below 1: the run damps with 1");
    damping = 1.0f;
  }
  ListFields("' DIAGONAL DAMPING                        ',$", {});
  // A damping too large for its listing field is listed as it was typed.
  std::string shown = FormatFields(Layout("F10.4"), {damping});
  // An asterisk marks a number wider than its field: 100000 needs eleven places as 100000.0000,
  // one more than F10.4 has. The text up to the first comma is then taken, freed of blanks at both
  // ends and padded on the left to ten places, so 100000 gets four blanks in front and lines up
  // with the values that fit.
  if (shown.find('*') != std::string::npos) {
    const std::string_view text = data.View();
    std::string typed(TrimRight(text.substr(0, text.find(','))));
    typed.erase(0, typed.find_first_not_of(' '));
    shown = std::string(typed.size() < 10 ? 10 - typed.size() : 0, ' ') + typed;
  }
  WriteListingLine(" = " + shown);
  return 0;
}

// Takes LIMP records one after another until none is found or kMaxLimits is reached. They fill the
// slots from 1 on, and limit_param[0] holds how many there are.
int ReadParameterLimits() {
  RefinableParameters& r = g_refinable_parameters;
  RecordLine data;
  int n = 0;
  while (n < kMaxLimits && FindInputRecord("LIMP", data)) {
    ++n;
    const auto k = static_cast<std::size_t>(n);
    if (!ReadRecordValues(data, "I5,F10.0", {&r.limit_param[k], &r.limit_value[k]})) {
      // The failed record has already raised n, so the count is set back to the records read
      // whole: a failure in the third leaves 2.
      r.limit_param[0] = n - 1;
      return 1;
    }
  }
  r.limit_param[0] = n;
  for (int k = 1; k <= n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    ListFields(k == 1 ? "' LIMIT FOR PARAMETER   ',I6,17X,'= ',F10.4" : "I6,17X,'= ',F10.4",
               {r.limit_param[i], r.limit_value[i]});
  }
  return 0;
}

// Works as ReadParameterLimits does, but keeps its count in block_count. Each record gives a
// parameter, a threshold and a controlling parameter; as the listing puts it, the first is blocked
// when the controlling one is below the threshold.
int ReadParameterBlocks(InputReaderState& state) {
  RecordLine data;
  int n = 0;
  while (n < kMaxParameterBlocks && FindInputRecord("BLOK", data)) {
    ++n;
    const auto k = static_cast<std::size_t>(n);
    if (!ReadRecordValues(data, "I5,F10.0,I5",
                          {&state.block_param[k], &state.block_threshold[k], &state.block_control[k]})) {
      state.block_count = n - 1;
      return 1;
    }
  }
  state.block_count = n;
  for (int k = 1; k <= n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    ListFields("' BLOCK PARAMETER    ',I6,$", {state.block_param[i]});
    ListFields("' WHEN PARAMETER ',I3,$", {state.block_control[i]});
    ListFields("' IS BELOW ',F8.4", {state.block_threshold[i]});
  }
  return 0;
}

// Reads as many EXRG records as JOBT announced. ReadRunHeader has refused counts above
// kMaxExcludedRegions, which keeps k within the arrays. Each record is kept beside its limits,
// because DropRegionsWithoutPoints and NoPointLeftByRegions name it later.
int ReadExcludedRegions() {
  PatternSetup& p = g_pattern_setup;
  for (int i = 1; i <= p.excluded_count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (ReadRequiredRecord("EXRG", kRegionLayout, {&p.excluded_from[k], &p.excluded_to[k]}) != 0) return 1;
    p.excluded_records[k] = LastInputRecord();
    // A region that runs backwards is named but stays in the list; DropRegionsWithoutPoints takes
    // it out later without a second note. A start equal to the end is not named here.
    if (p.excluded_from[k] > p.excluded_to[k]) {
      const std::string_view line = p.excluded_records[k].line.View();
      WriteInputRecordNote("excludes no point: its start " + TypedRecordValue(line, 0, p.excluded_from[k], false) +
                           " lies above its end " + TypedRecordValue(line, 1, p.excluded_to[k], false));
    }
    ListFields("' EXCLUDED REGION',$", {});
    ListFields("32X,F5.1,' -',F5.1", {p.excluded_from[k], p.excluded_to[k]});
  }
  return 0;
}

}  // namespace

int ReadDampingLimitsAndRegions(InputReaderState& state) {
  if (ReadDamping() != 0) return 1;
  if (ReadParameterLimits() != 0) return 1;
  if (ReadParameterBlocks(state) != 0) return 1;
  return ReadExcludedRegions();
}

}  // namespace torval
