// Run header of the input: the title (TITL), the raw-data format (FRMT) and the job integers
// (JOBT); the banner, the title box and the job lines of the listing.
#include <array>
#include <string>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/run/input_sections.h"
#include "records/field_ranges.h"
#include "records/number_text.h"
#include "records/record_values.h"
#include "records/text_utils.h"

namespace torval {
namespace {

void ReadTitle() {
  RecordLine data;
  if (FindInputRecord("TITL", data)) g_engine_labels.title.Assign(data.View().substr(0, 70));
  ConsoleFields("1X,A70,/", {g_engine_labels.title.View().substr(0, 70)});
  LeftAdjust(g_engine_labels.title.Span());
}

// A FRMT whose data do not read is taken as missing, and named; one that reads a value outside
// its range is refused (1).
int ReadRawFormat(InputReaderState& state) {
  RecordLine data;
  if (FindInputRecord("FRMT", data)) {
    int format = 0;
    float factor = 0.0f;
    const std::array<FieldTarget, 2> targets = {FieldTarget(&format), FieldTarget(&factor)};
    if (ReadRecordLine(LastInputRecord().line.View(), Layout(kFormatLayout), targets).Read()) {
      state.raw_format = format;
      state.background_factor = factor;
      state.format_record = LastInputRecord();
      return CheckFieldRanges({&state.raw_format, &state.background_factor}) ? 0 : 1;
    }
    NameRecordTakenAsMissing("I5,F10.0", targets,
                             "it is taken as missing, so the pattern is read as std (format 1) with a "
                             "background-file factor of 1.0");
  }
  state.raw_format = 1;
  state.background_factor = 1.0f;
  return 0;
}

constexpr std::array<const char*, 4 + 1> kJobLines = {
    "", " X-RAY REFINEMENTS", " NEUTRON REFINEMENTS", " X-RAY PATTERN CALCULATION", " NEUTRON PATTERN CALCULATION"};

void WriteBanner() {
  WriteListingLine(kListingBannerLine);
  WriteListingLine("");
  WriteListingLine(" ALL PUBLISHED USE SHOULD REFER TO :");
  WriteListingLine("");
  WriteListingLine(" H.M. RIETVELD, ACTA CRYST. 22 (1967) 151-152");
  WriteListingLine(" H.M. RIETVELD, J. APPL. CRYST. 2 (1969) 65-71");
  WriteListingLine("");
  const int profile = g_engine_controls.profile_code;
  if (profile == 4 || profile == 5) {
    WriteListingLine(" ASYMMETRIC PROFILE AS A SUM OF FIVE PEAKS");
    WriteListingLine(" REFERENCE SHOULD BE MADE TO");
    WriteListingLine(" THE FIVE-PEAK ASYMMETRY MODEL OF THE PROGRAM DESCRIPTION");
    WriteListingLine("");
  } else if (profile == 7) {
    WriteListingLine(" AXIAL DIVERGENCE CORRECTION ACCORDING TO:");
    WriteListingLine(" L.W. FINGER, D.E. COX AND A.P. JEPHCOAT");
    WriteListingLine(" J. APPL. CRYST. 27 (1994) 892-900");
    WriteListingLine("");
  }
}

void WriteTitleBox() {
  std::array<char, 20> stamp{};
  FormatTimestamp(stamp);
  const std::string_view stamp18(stamp.data(), 18);
  ListFields("/,1X,74('*'),/,' *',72X,'*',/,' * ',A70,$", {g_engine_labels.title.View().substr(0, 70)});
  ListFields("' *',/,' *',72X,'*',/,' *',27X,A18,27X,'*'", {stamp18});
  ListFields("' *',72X,'*',/,1X,74('*'),/,/", {});
}

void WriteJobLines() {
  WriteListingLine(kJobLines[static_cast<std::size_t>(g_engine_controls.JOBTYP)]);
  if (g_pattern_setup.weighting == 1) {
    WriteListingLine(" WEIGHTING SCHEME BASED ON YCALC");
  } else if (g_pattern_setup.weighting == 2) {
    WriteListingLine(" WEIGHTS READ FROM FILE");
  }
  ListFields("' PROFILE FUNCTION NUMBER    =  ',I4", {g_engine_controls.profile_code});
  ListFields("' NUMBER OF PHASES           =  ',I4", {g_engine_controls.phase_count});
  ListFields("' NUMBER OF EXCLUDED REGIONS =  ',I4", {g_pattern_setup.excluded_count});
  ListFields("' NUMBER OF SCATTERING SETS  =  ',I4", {g_pattern_setup.scattering_set_count});
}

}  // namespace

int ReadRunHeader(InputReaderState& state, int& refine_flag) {
  ReadTitle();
  if (ReadRawFormat(state) != 0) return 1;

  int job_code = 0;
  if (ReadRequiredRecord("JOBT", kJobLayout,
                         {&job_code, &g_engine_controls.profile_code, &g_engine_controls.phase_count,
                          &g_pattern_setup.background_type, &g_pattern_setup.excluded_count,
                          &g_pattern_setup.scattering_set_count, &g_pattern_setup.weighting,
                          &state.point_step}) != 0) {
    return 1;
  }
  state.job_record = LastInputRecord();
  int& phases = g_engine_controls.phase_count;
  if (phases < 0) {
    WriteStopRecordLine(state.job_record, "a phase count of " +
                                              TypedRecordValue(state.job_record.line.View(), 2, phases, true) +
                                              " (field 3) counts no phase; give the number of phases (0 is read as 1)");
    return 1;
  }
  if (phases == 0) phases = 1;
  // A run never reaches these two refusals: RefuseInputBeyondCapacities refuses such a project
  // right after the load, with the same line. A caller of ReadRunHeader without it (the reader's
  // own tests) still does; they keep the phase and region arrays in bounds, and nothing is cut.
  if (phases > kMaxPhases) {
    WriteConsoleLine(CapacityRefusal("phases (JOBT)", phases, kMaxPhases));
    return 1;
  }
  // The range table refuses a count of regions below 0 and a point step below 0; a step of 0
  // is taken as 1, as it says.
  const int regions = g_pattern_setup.excluded_count;
  if (regions > kMaxExcludedRegions) {
    WriteConsoleLine(CapacityRefusal("excluded regions (JOBT)", regions, kMaxExcludedRegions));
    return 1;
  }
  if (state.point_step == 0) state.point_step = 1;
  g_engine_controls.point_step = state.point_step;

  // Job code: 0/1 refinement, 2/3 calculation, 4/5 comparison (run as a calculation); odd codes
  // are neutron jobs.
  int t = job_code + 1;
  state.calculation_only = (t == 3 || t == 4) ? 1 : 0;
  state.comparison = 0;
  if (t > 4) {
    state.comparison = 1;
    t -= 2;
  }
  g_engine_controls.JOBTYP = t;
  if (t < 1 || t > 4) {
    WriteConsoleLine(" Wrong JOBTYP");
    WriteStopRecordLine(state.job_record,
                        OutOfRangeReason(*FindFieldRange("JOBT", 1), 1,
                                         TypedRecordValue(state.job_record.line.View(), 0, job_code, true)));
    return 1;
  }
  refine_flag = t <= 2 ? 1 : 0;

  WriteBanner();
  WriteTitleBox();
  WriteJobLines();
  return 0;
}

}  // namespace torval
