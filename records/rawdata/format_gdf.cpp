// Format gdf: a free header, a marker line holding "<endc>", the scan's start, end and step
// on lines of their own, three more lines, then one integer count per line. The data,
// weighting and background files share the layout.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "records/fixed_layout.h"
#include "records/rawdata/raw_data_internal.h"
#include "records/text_utils.h"

namespace torval::rawdata {
namespace {

using PointArray = RawPattern::Points;

// Lines skipped before the search for the marker, and after the step line.
constexpr int kLeadingLines = 9;
constexpr int kLinesAfterStep = 3;

struct GdfFile {
  const PathText& name;
  std::string_view role;  // "data", "weighting" or "background"
  EmptyRawFile kind;
};

bool FailGdf(RawPattern& p, TextFile& file, const GdfFile& f, int stage, std::string_view reason) {
  file.Close();
  static const Layout layout("(A,A,A,I1)");
  return FailReading(p, FormatFields(layout, {" Error reading gdf ", f.role, " file ", stage}), f.name, reason);
}

// The reason a scan line (`what`: "start") is missing or does not read.
std::string ScanLineReason(bool read, const TextFile& file, const std::string& line, std::string_view what) {
  if (!read) return "it ends before the scan's " + std::string(what);
  if (TrimmedLength(std::string_view(line).substr(0, std::min<std::size_t>(line.size(), 10))) == 0) {
    return "line " + std::to_string(file.LineNumber()) + ", where the scan's " + std::string(what) +
           " stands, is blank in columns 1-10";
  }
  static const Layout layout("(F10.0)");
  float value = 0.0f;
  const std::array<FieldTarget, 1> target = {FieldTarget(&value)};
  std::string failure = ReadFieldsFailure(line, layout, target);
  if (failure.empty()) failure = SignAloneFailure(line, 0, 10, 1);
  return NumberedLine(file.LineNumber(), line) + " does not give the scan's " +
         std::string(what) + " in columns 1-10" + (failure.empty() ? "" : ": " + failure);
}

// A scan value in columns 1-10; a blank field is no value.
bool ReadScanValue(const std::string& line, float* value) {
  static const Layout layout("(F10.0)");
  if (TrimmedLength(std::string_view(line).substr(0, 10)) == 0) return false;
  // A sign or a point alone would read as 0.
  return SignAloneFailure(line, 0, 10, 1).empty() && ReadFields(line, layout, {value});
}

// Reads one gdf file: its start and step into ctx, its counts into dest(1..n).
bool ReadGdfFile(const GdfFile& f, ReadContext& ctx, PointArray& dest, int* n) {
  TextFile file;
  if (!file.Open(f.name)) {
    return FailOpening(ctx.pattern, " Error opening gdf " + std::string(f.role) + " file", f.name);
  }
  std::string line;
  for (int i = 0; i < kLeadingLines; ++i) {
    if (!file.ReadLine(line, kLineBufferLength)) {
      const bool empty = file.NothingRead();
      if (empty) NoteEmptyFile(ctx, f.kind);
      return FailGdf(ctx.pattern, file, f, 1, empty ? "it is empty" : "it ends within its first 9 lines");
    }
  }
  do {
    if (!file.ReadLine(line, kLineBufferLength)) return FailGdf(ctx.pattern, file, f, 2, "it has no line holding <endc>");
  } while (FindSubstring(line, "<endc>") == 0);
  float start = 0.0f;
  float end = 0.0f;
  float step = 0.0f;
  bool read = file.ReadLine(line, kLineBufferLength);
  if (!read || !ReadScanValue(line, &start)) return FailGdf(ctx.pattern, file, f, 3, ScanLineReason(read, file, line, "start"));
  read = file.ReadLine(line, kLineBufferLength);
  if (!read || !ReadScanValue(line, &end)) return FailGdf(ctx.pattern, file, f, 4, ScanLineReason(read, file, line, "end"));
  read = file.ReadLine(line, kLineBufferLength);
  if (!read || !ReadScanValue(line, &step)) return FailGdf(ctx.pattern, file, f, 5, ScanLineReason(read, file, line, "step"));
  if (!UsableStep(step)) {
    return FailGdf(ctx.pattern, file, f, 5,
                   "the step " + NumberAsTyped(step) + " in line " + std::to_string(file.LineNumber()) + " is not positive");
  }
  for (int i = 0; i < kLinesAfterStep; ++i) {
    if (!file.ReadLine(line, kLineBufferLength)) {
      return FailGdf(ctx.pattern, file, f, 6, "it ends within the 3 lines after the scan's step");
    }
  }
  const bool side = f.kind != EmptyRawFile::kData;
  if (!side) {
    ctx.start = start;
    ctx.step = step;
  } else if (start != ctx.start || step != ctx.step) {
    // The data's angles hold: a side file gives a value at each of them.
    const int start_line = file.LineNumber() - kLinesAfterStep - 2;
    return FailGdf(ctx.pattern, file, f, 3,
                   "its scan starts at 2theta " + NumberAsTyped(start) + " in steps of " + NumberAsTyped(step) + " (lines " +
                       std::to_string(start_line) + " and " + std::to_string(start_line + 2) +
                       "), and the data's starts at 2theta " + NumberAsTyped(ctx.start) + " in steps of " +
                       NumberAsTyped(ctx.step) + "; give the data's scan");
  }
  static const Layout count_layout("(I8)");
  const std::string label = "gdf " + std::string(f.role) + " file";
  int count = 0;
  int last_line = 0;
  while (count < kMaxTextPoints && file.ReadLine(line, kLineBufferLength)) {
    int v = 0;
    // A count line of blanks (or of a sign alone) holds no count.
    const std::string_view field = std::string_view(line).substr(0, std::min<std::size_t>(line.size(), 8));
    if (field.find_first_of("0123456789") == std::string_view::npos || !ReadFields(line, count_layout, {&v})) {
      EndPointsAt(file, line, label, f.name);
      break;
    }
    if (f.kind == EmptyRawFile::kWeights && v < 0) {
      EndPointsAt(file, line, label, f.name,
                  "gives a variance of " + std::to_string(v) + ", and a variance must be 0 or above");
      break;
    }
    dest[static_cast<std::size_t>(++count)] = static_cast<float>(v);
    if (!side) ctx.pattern.file_line[static_cast<std::size_t>(count)] = file.LineNumber();
    if (f.kind == EmptyRawFile::kBackground) ctx.pattern.background_line[static_cast<std::size_t>(count)] = file.LineNumber();
    last_line = file.LineNumber();
  }
  if (count == kMaxTextPoints) {
    int v = 0;
    if (file.ReadLine(line, kLineBufferLength) && HasText(line) && ReadFields(line, count_layout, {&v})) {
      ReportPointsCut(count);
    }
  }
  file.Close();
  if (count == 0) NoteEmptyFile(ctx, f.kind);
  *n = count;
  if (side && !CheckSideFileLength(ctx, " Error reading gdf " + std::string(f.role) + " file", f.name, count, last_line,
                                   ctx.pattern.point_count)) {
    return false;
  }
  return true;
}

}  // namespace

bool ReadGdfFormat(ReadContext& ctx) {
  RawPattern& p = ctx.pattern;
  int n = 0;
  if (!ReadGdfFile({ctx.files.data, "data", EmptyRawFile::kData}, ctx, p.y_obs, &n)) return false;
  p.point_count = n;
  KeepCountsAsRead(p);
  if (ctx.caller_weighting == 2) {
    if (!ReadGdfFile({ctx.files.weights, "weighting", EmptyRawFile::kWeights}, ctx, p.weight, &n)) return false;
    CutToFile(ctx, EmptyRawFile::kWeights, n);
  } else {
    for (int i = 1; i <= p.point_count; ++i) p.weight[i] = p.y_obs[i];
  }
  if (ctx.files.background_named) {
    if (!ReadGdfFile({ctx.files.background, "background", EmptyRawFile::kBackground}, ctx, p.y_background, &n)) return false;
    CutToFile(ctx, EmptyRawFile::kBackground, n);
    KeepBackgroundAsRead(p);
    SubtractBackground(p, ctx.background_factor, ctx.caller_weighting == 2);
  }
  ctx.weighting = 2;
  return true;
}

}  // namespace torval::rawdata
