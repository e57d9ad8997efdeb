#include "records/rawdata/raw_data.h"

#include <cmath>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/rawdata/raw_data_internal.h"

namespace torval {
namespace rawdata {

bool TextFile::Open(const PathText& name) {
  Close();
  const std::string path = name.Str();
  if (path.empty()) return false;
  // Only a regular file: a device never ends and a FIFO may never open.
  if (!IsRegularFile(path)) return false;
  in_.open(path, std::ios::in | std::ios::binary);
  read_any_ = false;
  PumpMessages();
  return in_.is_open();
}

bool TextFile::ReadLine(std::string& line, std::size_t max_length) {
  PumpMessages();
  if (!in_.is_open() || !ReadLineCut(in_, line, max_length)) return false;
  read_any_ = true;
  return true;
}

void TextFile::Close() {
  if (in_.is_open()) in_.close();
  in_.clear();
}

void ReportPointsCut(int kept) {
  const std::string n = std::to_string(kept);
  WriteConsoleLine(" Warning: More than " + n + " points, the first " + n + " are kept");
}

bool HasText(std::string_view line) { return line.find_first_not_of(" \t") != std::string_view::npos; }

bool Fail(RawPattern& p, std::string_view message) {
  WriteConsoleLine(message);
  p.point_count = 0;
  return false;
}

bool FailOpening(RawPattern& p, std::string_view message, const PathText& name) {
  // A file no record names has no name to give.
  if (name.Trimmed().empty()) return Fail(p, std::string(message) + ": no file is named");
  return Fail(p, std::string(message) + " " + NameInFolderText(name.View()) + ": " + OpenFailure(name.Str()));
}

namespace {

// Below this denominator (a factor above 1000) the slit factor no longer describes a
// measurement: the slit would be wider than the sample.
constexpr double kMinSlitDenominator = 1.0e-3;

double SlitDenominator(float two_theta) {
  return std::sin(static_cast<double>(two_theta) * 0.5 * static_cast<double>(0.0153201f) +
                  static_cast<double>(0.1947787f)) -
         static_cast<double>(0.19355f);
}

}  // namespace

bool SlitFactorAt(float start, float step, int i, float* factor) {
  const float t = start + static_cast<float>(i - 1) * step;
  const double d = SlitDenominator(t);
  if (!(d >= kMinSlitDenominator)) {
    static const Layout layout("(A,F12.4)");
    WriteConsoleLine(FormatFields(layout, {" Divergence slit correction undefined at 2-theta", t}));
    return false;
  }
  *factor = static_cast<float>(1.0 / d);
  return true;
}

bool SlitCorrectionApplies(float footprint, float declared) {
  return footprint > 0.0f || (footprint == 0.0f && declared > 0.0f);
}

bool CorrectDataForSlit(RawPattern& p, float start, float step, bool set_variance) {
  for (int i = 1; i <= p.point_count; ++i) {
    float f = 0.0f;
    if (!SlitFactorAt(start, step, i, &f)) {
      p.point_count = 0;
      return false;
    }
    p.y_obs[i] = p.y_obs[i] * f;
    if (set_variance) p.weight[i] = p.y_obs[i] * f * f;
  }
  return true;
}

void SubtractBackground(RawPattern& p, float c, bool variances_from_file) {
  for (int i = 1; i <= p.point_count; ++i) {
    if (!variances_from_file) p.weight[i] = c * c * p.y_background[i] + p.y_obs[i];
    p.y_obs[i] = p.y_obs[i] - c * p.y_background[i];
  }
}

bool SubtractCorrectedBackground(RawPattern& p, float start, float step, float c) {
  for (int i = 1; i <= p.point_count; ++i) {
    float f = 0.0f;
    if (!SlitFactorAt(start, step, i, &f)) {
      p.point_count = 0;
      return false;
    }
    p.y_background[i] = p.y_background[i] * f;
    p.y_obs[i] = p.y_obs[i] - c * p.y_background[i];
    p.weight[i] = p.weight[i] + c * c * f * f * p.y_background[i];
  }
  return true;
}

bool UsableStep(float step) { return std::isfinite(step) && step > 0.0f; }

bool ReadFreeReal(std::string_view text, float* value) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  std::size_t e = text.find_first_of(" ,", b);
  if (e == std::string_view::npos) e = text.size();
  return ParseRealField(text.substr(b, e - b), 0, value);
}

namespace {

// Lifts the pattern so that its lowest count is 0 when a count is negative.
void OffsetNegativeCounts(RawPattern& p) {
  float lowest = 1.0f;
  int at = 0;
  for (int i = 1; i <= p.point_count; ++i) {
    if (p.y_obs[i] < lowest) {
      lowest = p.y_obs[i];
      at = i;
    }
  }
  if (!(lowest < 0.0f)) return;
  const float d = -lowest;
  static const Layout layout("(A,A,A,A)");
  WriteConsoleLine(FormatFields(layout, {" Intensity below or equal to zero at", FittedNumber("I8", at),
                                         FittedNumber("F10.0", d), " added to all intensities."}));
  for (int i = 1; i <= p.point_count; ++i) p.y_obs[i] += d;
}

}  // namespace
}  // namespace rawdata

float DivergenceSlitFactor(float two_theta) { return static_cast<float>(1.0 / rawdata::SlitDenominator(two_theta)); }

EmptyRawFile ReadRawData(const RawDataFiles& files, RawPattern& pattern, int& weighting, int format_code,
                         float background_factor, float autodivergence_footprint, float& start_2theta, float& step_2theta) {
  using namespace rawdata;
  ReadContext ctx{.files = files,
                  .pattern = pattern,
                  .caller_weighting = weighting,
                  .weighting = weighting,
                  .format_code = format_code,
                  .background_factor = background_factor,
                  .footprint = autodivergence_footprint,
                  .start = start_2theta,
                  .step = step_2theta};
  bool ok = false;
  switch (format_code) {
    case kFormatStd: ok = ReadStdFormat(ctx); break;
    case kFormatUdf: ok = ReadUdfFormat(ctx); break;
    case kFormatXrdml: ok = ReadXrdmlFormat(ctx); break;
    case kFormatGdf: ok = ReadGdfFormat(ctx); break;
    case kFormatXy:
    case kFormatTxt: ok = ReadXyFormat(ctx); break;
    case kFormatXyw:
    case kFormatEpf: ok = ReadXywFormat(ctx); break;
    default: Fail(pattern, " Invalid file format selection"); return EmptyRawFile::kNone;
  }
  RawPattern& p = pattern;
  if (!ok || p.point_count < 1) {
    p.point_count = 0;
    return ctx.empty;
  }
  OffsetNegativeCounts(p);
  p.data_range[1] = start_2theta;
  p.data_range[2] = start_2theta + static_cast<float>(p.point_count - 1) * step_2theta;
  p.data_range[3] = step_2theta;
  weighting = ctx.caller_weighting == 1 ? 1 : 2;
  return EmptyRawFile::kNone;
}

}  // namespace torval
