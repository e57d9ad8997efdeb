// The pattern summary file: one line per point of the refinement range.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/point_scale.h"
#include "engine/run/final_output.h"
#include "engine/state.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"

namespace torval {
namespace {

// The layout of one line: the angle, the observed, calculated and background counts; for one
// phase the variance (weights read from a file) and the reflection marker; for several the
// count of each phase, the variance, and one marker digit per phase.
std::string SummaryLayoutText(int phases, bool with_variance) {
  // With one phase the calculated total is already that phase's count, so this layout has no
  // per-phase column.
  if (phases == 1) return with_variance ? "F7.3,2I8,I7,I8,I2" : "F7.3,2I8,I7,I2";
  // One count and one marker stand outside the repeat groups, so the repeat is phases - 1 and
  // stays a single digit up to ten phases. Three phases without variance give
  // "(f7.3,2i8,i7,i8,2i8,i2,2i2)": three phase counts, then three markers.
  const char digit = static_cast<char>('0' + phases - 1);
  std::string text = with_variance ? "(f7.3,2i8,i7,2i8," : "(f7.3,2i8,i7,i8,";
  text += digit;
  text += "i8,i2,";
  text += digit;
  text += "i2)";
  return text;
}

}  // namespace

// Tests only the first line, against the same layouts the writer uses; bytes that yield no line
// are not a summary.
bool BytesBeginAsPatternSummary(std::string_view bytes) {
  std::size_t at = 0;
  std::string_view first;
  if (!SplitNextLine(bytes, at, first)) return false;
  // The phase count and the variance column are not known from the bytes, so every combination is
  // tried.
  for (int phases = 1; phases <= kMaxPhases; ++phases) {
    for (const bool with_variance : {false, true}) {
      if (LineFitsNumberLayout(first, Layout(SummaryLayoutText(phases, with_variance)))) return true;
    }
  }
  return false;
}

// Returns 0 once the file is committed, otherwise 1 after a console message. A count too large for
// its column still commits the lines before it, while an angle too large leaves the old file in
// place.
int WritePatternSummaryFile(const FinalOutputWork& work) {
  const EngineControls& controls = g_engine_controls;
  const PatternArrays& pattern = g_pattern_arrays;
  const bool with_variance = g_pattern_setup.weighting == 2;
  const int phases = std::clamp(controls.phase_count, 1, kMaxPhases);
  // Points count from 1 and element 0 of the markers is unused, so the last valid index is size -
  // 1.
  const int points = std::clamp(pattern.point_count, 0, static_cast<int>(work.point_marker.size()) - 1);

  const PointScale scale = PatternPointScale();
  SafeFileWriter writer(NativePath(g_engine_file_names.summary_file.View()));
  if (!writer.Open()) {
    WriteConsoleLine(writer.FailureLine(" Error opening pattern summary file"));
    return 1;
  }

  const Layout layout(SummaryLayoutText(phases, with_variance));

  std::vector<FieldArg> values;
  for (int i = 1; i <= points; ++i) {
    float y_calc = 0.0f;
    for (int p = 1; p <= phases; ++p) y_calc += pattern.y_calc[i][p];
    // The phase counts exclude the background, so it is added once to make the total comparable
    // with the observed count.
    y_calc += pattern.y_background[i];
    float y_obs = pattern.y_obs[i];
    // In a calculation job, a point without an observed count shows the calculated one.
    if (controls.JOBTYP > 2 && y_obs == 0.0f) y_obs = y_calc;
    const float t = AngleOfPoint(scale, i, work.zero_shift);
    // An excluded point keeps its line, with both totals at 0, so it cannot trigger the size check
    // below; its background and phase counts are still written.
    if (PointExcluded(i)) {
      y_obs = 0.0f;
      y_calc = 0.0f;
    }
    const long long observed = RoundHalfAway(y_obs);
    const long long calculated = RoundHalfAway(y_calc);
    // 99999999 is the largest number eight digits (I8) can show.
    if (observed > 99999999 || calculated > 99999999) {
      static const char* const kTooHigh = " Calculated or observed intensty too high for output file";
      WriteConsoleLine(kTooHigh);
      WriteListingLine(kTooHigh);
      // Only in a refinement does the observed count come from the pattern file; in a calculation
      // it may be the copied calculated total.
      if (observed > 99999999 && controls.JOBTYP <= 2) {
        std::array<char, 32> angle{};
        std::snprintf(angle.data(), angle.size(), "%.3f", static_cast<double>(t));
        WriteConsoleLine(" the count at 2theta " + std::string(angle.data()) + " of the pattern file " +
                         NameInFolderText(NativePath(g_engine_file_names.data_file.View())) + " is " + std::to_string(observed) +
                         ", more than the 99999999 a line of the summary file holds");
      } else {
        WriteTooHighCause(0);
      }
      if (!writer.Commit()) WriteConsoleLine(writer.FailureLine(" Error writing pattern summary file"));
      return 1;
    }
    // The limits allow for rounding to three decimals: 999.9995 would become 1000.000, eight
    // characters wide.
    if (!(std::isfinite(t) && t > -99.9995f && t < 999.9995f)) {
      // A 2θ its column (F7.3) cannot hold, as a zero shift that a run carried away gives: the
      // file is not written (the writer, not committed, leaves the old one).
      WriteConsoleLine(" Pattern summary file not written: the 2theta of point " + std::to_string(i) + " is " +
                       NumberAsTyped(t) + " (zero shift " + NumberAsTyped(work.zero_shift) +
                       "), more than its column of 7 characters holds");
      return 1;
    }
    // The values must follow the column order of SummaryLayoutText.
    values.clear();
    values.emplace_back(t);
    values.emplace_back(observed);
    values.emplace_back(calculated);
    values.emplace_back(RoundHalfAway(pattern.y_background[i]));
    if (phases >= 2) {
      for (int p = 1; p <= phases; ++p) values.emplace_back(RoundHalfAway(pattern.y_calc[i][p]));
    }
    // The variance is the reciprocal of the weight. The floor avoids dividing by zero and caps the
    // result near 9090909, which fits I8.
    if (with_variance) values.emplace_back(RoundHalfAway(1.0f / std::max(pattern.weight[i], 1.1e-7f)));
    const int marker = work.point_marker[static_cast<std::size_t>(i)];
    if (phases == 1) {
      values.emplace_back(marker);
    } else {
      // The marker packs one decimal digit per phase, phase 1 in the units: 101 with three phases
      // gives 1, 0, 1.
      long long digit = 1;
      for (int p = 1; p <= phases; ++p, digit *= 10) values.emplace_back((marker / digit) % 10);
    }
    std::string line = FormatFields(layout, values);
    line += '\n';
    if (!writer.Write(line)) break;
  }
  if (!writer.Commit()) {
    WriteConsoleLine(writer.FailureLine(" Error writing pattern summary file"));
    return 1;
  }
  return 0;
}

}  // namespace torval
