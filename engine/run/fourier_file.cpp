// The intensities of a reflection in the final pass and the Fourier reflection file.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <sstream>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/point_scale.h"
#include "engine/model/reflection_model.h"
#include "engine/run/final_output.h"
#include "engine/state.h"
#include "records/cell_records.h"
#include "records/file_buffer.h"
#include "records/fixed_layout.h"

namespace torval {

// From the low end, l, k and h take 8 bits each, stored with 128 added (so -128 to 127), then the
// wavelength number 2 bits, then the phase. For example 159481475 unpacks to h 1, k -2, l 3,
// wavelength 1, phase 2.
void UnpackReflectionCode(int code, int& h, int& k, int& l, int& wavelength, int& phase) {
  l = code % 256 - 128;
  k = (code / 256) % 256 - 128;
  h = (code / 65536) % 256 - 128;
  wavelength = (code / 16777216) % 4;
  phase = code / 67108864;
}

FinalReflectionValues ComputeFinalReflectionValues(int r, int phase) {
  FinalReflectionValues v;
  UnpackReflectionCode(g_reflection_list.reflection_code[r], v.h, v.k, v.l, v.wavelength, v.phase);
  v.phase = phase;
  float& calc = g_bragg_intensities.bragg_calc[r];
  // Changes the engine state through the reference, so later readers see 1.0e6 too. The divisions
  // below stay defined, and the observed intensity and its deviation shrink towards 0; icalc does
  // not use this value.
  if (std::fabs(calc) < 1.0e-5f) calc = 1.0e6f;
  const auto& profile = g_reflection_list.reflection_profile[r];
  v.two_theta = profile[2];
  v.lp = profile[3];
  const float scale = g_refinable_parameters.phase_value[phase][kPhaseScale];
  // The step the points' counts stand for: a reflection's counts summed over its points.
  const float step = PatternPointScale().step;
  // With f_squared 100, lp 2, scale 0.5 and step 0.02 the calculated intensity is 5000; an
  // observed sum of 4500 against a calculated 50 gives 4500 on the same footing.
  v.icalc = g_reflection_list.f_squared[r] * v.lp * scale / step;
  v.cobs = g_bragg_intensities.bragg_obs[r] * v.lp * scale / (calc * step);
  // A negative variance counts as 0, so the root is no NaN; the absolute value below keeps the
  // deviation positive under a negative scale or calculated intensity.
  const float variance = std::max(g_bragg_intensities.bragg_var[r], 0.0f);
  v.esd = std::fabs(std::sqrt(variance) * v.lp * scale / (calc * step));
  v.phase_angle = ReflectionPhaseAngle(r);
  return v;
}

bool BytesBeginAsFourierFile(std::string_view bytes) {
  std::size_t at = 0;
  std::string_view first;
  return SplitNextLine(bytes, at, first) && IsReflectionLine(first);
}

void WriteTooHighCause(int phase) {
  constexpr float kMostCounts = 99999999.0f;
  const PatternArrays& pa = g_pattern_arrays;
  const int points = std::clamp(pa.point_count, 0, kMaxPoints);
  float background = 0.0f;
  bool finite = true;
  for (int i = 1; i <= points; ++i) {
    const float b = pa.y_background[static_cast<std::size_t>(i)];
    // Kept apart from the maximum, so that the number quoted in the message is finite.
    if (!std::isfinite(b)) {
      finite = false;
    } else {
      background = std::max(background, std::fabs(b));
    }
  }
  if (!finite || background > kMostCounts) {
    const std::string why = "its background coefficients give a background of " +
                            (finite ? NumberAsTyped(background) + " counts" : std::string("no finite number of counts")) +
                            ", beyond what the pattern and its outputs hold; give coefficients near the pattern's "
                            "background counts";
    bool named = false;
    for (const FoundRecord& record : g_value_records.background) {
      if (record.line_number < 1) continue;
      WriteValueCause(record, "BKGR", why);
      named = true;
    }
    // With no BKGR record on a known line, the cause is still reported once, with an empty record.
    if (!named) WriteValueCause(FoundRecord{}, "BKGR", why);
    return;
  }
  // The causes are tried in order, and the scale is blamed only when neither the background nor
  // the intensity ratio explains the value.
  if (WriteIntensityRatioCause()) return;
  const int phases = std::clamp(g_engine_controls.phase_count, 1, kMaxPhases);
  for (int p = 1; p <= phases; ++p) {
    if (phase != 0 && p != phase) continue;
    const float scale = g_refinable_parameters.phase_value[static_cast<std::size_t>(p)][kPhaseScale];
    WriteValueCause(g_value_records.phase[static_cast<std::size_t>(p)][kScaleRecord], "SCAL of phase " + std::to_string(p),
                    "the scale of phase " + std::to_string(p) + ", " + NumberAsTyped(scale) +
                        " once refined, does not fit the pattern's counts; give a scale that does, and check the "
                        "phase's other values");
  }
}

FourierFileWriter::FourierFileWriter(const PathText& path) : writer_(NativePath(path.View())) {}

bool FourierFileWriter::Open() {
  open_ = writer_.Open();
  if (!open_) WriteConsoleLine(writer_.FailureLine(" Error opening Fourier file"));
  return open_;
}

// Only h is passed in; k, l and the phase come from the members, which lets Finish repeat the last
// reflection under h = 999.
int FourierFileWriter::WriteLine(int h, const float (&reals)[7]) {
  const std::array<int, 4> integers{h, k_, l_, phase_};
  std::ostringstream line;
  if (WriteReflectionLine(line, integers, std::span<const float, 7>(reals)) != 0) return 1;
  return writer_.Write(line.str()) ? 0 : 1;
}

int FourierFileWriter::AddReflection(const FinalReflectionValues& v, FinalOutputWork& work) {
  // Negative observed intensities are cut to 0 for this file only; the listing and the R-factor
  // sums keep them.
  const float iobs = v.cobs < 0.0f ? 0.0f : v.cobs;
  const float fobs = iobs / v.lp;
  const float fcalc = v.icalc / v.lp;
  // A value that is not a finite number fails like one that is too large.
  const char* too_high = nullptr;
  if (!(fobs < 1.0e7f)) {
    too_high = " Observed intensty too high for output";
  } else if (!(fcalc < 1.0e7f)) {
    too_high = " Calculated intensty too high for output";
  }
  if (too_high != nullptr) {
    WriteConsoleLine(too_high);
    WriteListingLine(too_high);
    WriteTooHighCause(v.phase);
    return 1;
  }
  // With fobs 400 and an esd/lp of 4, a is 20 and b is 2, so the second column holds 80. An
  // intensity of 0.001 or less makes that column 0.
  const float a = iobs > 0.001f ? std::sqrt(fobs) : 0.0f;
  const float b = std::sqrt(std::max(v.esd / v.lp, 0.0f));
  const float lambda = g_engine_controls.wavelength[1];
  const float sin_theta_over_lambda = lambda > 0.0f ? std::sin(v.two_theta / 114.59156f) / lambda : 0.0f;
  // Stored before the return for the second wavelength, so the end line repeats the last
  // reflection handed in even when it got no line of its own.
  k_ = v.k;
  l_ = v.l;
  phase_ = v.phase;
  const float values[7] = {fobs, 2.0f * a * b, sin_theta_over_lambda, fcalc,
                           std::cos(v.phase_angle), std::sin(v.phase_angle), v.two_theta};
  std::copy(std::begin(values), std::end(values), std::begin(reals_));
  // A second-wavelength reflection has passed the size checks above but adds neither a line nor a
  // marker.
  if (v.wavelength == 2) return 0;
  if (WriteLine(v.h, reals_) != 0) return 1;

  // Mark the reflection's point for the pattern summary file.
  const long long point = PointHolding(PatternPointScale(), v.two_theta, work.zero_shift);
  if (point >= 1 && point < static_cast<long long>(work.point_marker.size()) && v.phase >= 1 && v.phase <= kMaxPhases) {
    // Phase 3 has the digit value 100, so a marker of 1 becomes 101. The test below adds a digit
    // once only: repeated reflections of one phase at a point would otherwise count up and carry
    // into the next phase's digit.
    int digit = 1;
    for (int p = 1; p < v.phase; ++p) digit *= 10;
    int& marker = work.point_marker[static_cast<std::size_t>(point)];
    if ((marker / digit) % 10 == 0) marker += digit;
  }
  return 0;
}

// Success of the end line and of the commit are both needed for the new file to take the target's
// place; otherwise the temporary file is abandoned.
int FourierFileWriter::Finish() {
  const int failed = WriteLine(999, reals_);
  if (failed != 0 || !writer_.Commit()) {
    writer_.Abandon();
    WriteConsoleLine(writer_.FailureLine(" Error writing Fourier file"));
    return 1;
  }
  return 0;
}

// Commits without an end line. A failure here is only reported on the console, as the caller is
// already ending with status 1.
void FourierFileWriter::CloseIncomplete() {
  if (!writer_.Commit()) WriteConsoleLine(writer_.FailureLine(" Error writing Fourier file"));
}

}  // namespace torval
