// Formats std and udf: a header with the 2θ scale, then counts in fixed-width fields, several
// to a line.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "records/fixed_layout.h"
#include "records/number_list.h"
#include "records/rawdata/raw_data_internal.h"

namespace torval::rawdata {
namespace {

using PointArray = RawPattern::Points;

// What a run of count lines gave: the points, the points up to the last count written (the
// blank fields after it fill the last line), and the line of the last point.
struct CountRead {
  int n = 0;
  int written = 0;
  int last_line = 0;
};

// Reads count lines of `per_line` fields of `width` columns by `layout` into dest(1), dest(2),
// ... until the end of the file, the first line that does not read (its values dropped) or
// `max_lines` lines. A field that holds text must be a number ("--" is none); with `variances`,
// one that holds text must be 0 or above, and one left blank does not read where the data give a
// count (up to point `data_written`). A file with more count lines says so on the console, and
// so does one whose counts end at a line that does not read (`label` and `name` name the file).
CountRead ReadCountLines(TextFile& file, const Layout& layout, std::size_t width, int per_line, int max_lines,
                         PointArray& dest, std::string_view label, const PathText& name, bool variances = false,
                         int data_written = 0) {
  std::vector<float> values(static_cast<std::size_t>(per_line));
  std::vector<FieldTarget> targets;
  for (float& v : values) targets.emplace_back(&v);
  CountRead read;
  int& n = read.n;
  std::string line;
  int lines = 0;
  for (; lines < max_lines && file.ReadLine(line); ++lines) {
    std::fill(values.begin(), values.end(), 0.0f);
    const LineFields fields = FixedFields(line, width, per_line);
    std::string why;
    for (int k = 0; k < per_line && why.empty(); ++k) why = FixedFieldFailure(fields[k], k + 1);
    if (!why.empty() || !ReadFields(line, layout, targets)) {
      if (why.empty()) {
        // A count beyond a 4-byte real ("1e39") is named as such.
        const std::string failure = ReadFieldsFailure(line, layout, targets);
        why = std::string(kNotNumbers) + (failure.ends_with("out of range") ? ": " + failure : "");
      }
      EndPointsAt(file, line, label, name, why);
      return read;
    }
    for (int k = 0; variances && k < per_line && why.empty(); ++k) {
      const std::string_view field = fields[k];
      const auto place = [k] { return "count " + std::to_string(k + 1) + " of the line"; };
      if (field.empty() && n + k + 1 <= data_written) {
        why = place() + " is blank, and the data give a count there; give its variance (0 or above)";
      } else if (!field.empty() && !(values[static_cast<std::size_t>(k)] >= 0.0f)) {
        why = place() + ", " + QuotedLine(field) + ", is a variance below 0";
      }
    }
    if (!why.empty()) {
      EndPointsAt(file, line, label, name, why);
      return read;
    }
    for (int k = 0; k < per_line; ++k) {
      dest[static_cast<std::size_t>(++n)] = values[static_cast<std::size_t>(k)];
      if (!fields[k].empty()) read.written = n;
    }
    read.last_line = file.LineNumber();
  }
  if (lines == max_lines && file.ReadLine(line) && HasText(line) && ReadFields(line, layout, targets)) {
    ReportPointsCut(n);
  }
  return read;
}

// The line of each of the first `n` points read from count lines of `per_line` counts, the
// first count line following line `header_lines`.
void SetCountLines(std::array<int, kMaxPoints + 1>& lines, int n, int header_lines, int per_line) {
  for (int i = 1; i <= n; ++i) lines[static_cast<std::size_t>(i)] = header_lines + 1 + (i - 1) / per_line;
}

const Layout& StdCountLayout() {
  static const Layout layout("(10F8.0)");
  return layout;
}

// A std weights or background file (`role`): line 1 is not used, then ten values a line.
// Returns false (with the point count 0) on a failure; the count is cut to the file's.
bool ReadStdSideFile(ReadContext& ctx, EmptyRawFile role, const PathText& name, PointArray& dest,
                     std::string_view open_message, std::string_view read_message, std::string_view label) {
  RawPattern& p = ctx.pattern;
  TextFile file;
  if (!file.Open(name)) return FailOpening(p, open_message, name);
  std::string line;
  if (!file.ReadLine(line)) {
    NoteEmptyFile(ctx, role);
    file.Close();
    return FailReading(p, read_message, name, "it is empty");
  }
  const CountRead read = ReadCountLines(file, StdCountLayout(), 8, 10, kMaxPoints / 10, dest, label, name,
                                       role == EmptyRawFile::kWeights, ctx.data_written);
  file.Close();
  const int n = read.n;
  if (n < 1) NoteEmptyFile(ctx, role);
  // Each point of the data needs its value; the blank fields that fill the data's last line
  // may be left out.
  if (!CheckSideFileLength(ctx, read_message, name, n, read.last_line, ctx.data_written)) return false;
  CutToFile(ctx, role, n);
  if (p.point_count < 1) {
    p.point_count = 0;
    return false;
  }
  return true;
}

// The header of a udf file up to its "RawScan" line.
struct UdfHeader {
  float slit_flag = 0.0f;
  float start = 0.0f;
  float end = 0.0f;
  float step = 0.0f;
  bool has_range = false;
  bool has_step = false;
  int range_line = 0;  // the lines of DataAngleRange and ScanStepSize
  int step_line = 0;
};


// Reads the header lines (the slit flag only when `take_slit_flag`); false with the reason in
// `why` when a line does not read, a value is not a number, the "RawScan" line is missing, or
// the angle range or a usable step is missing.
bool ReadUdfHeader(TextFile& file, UdfHeader& h, bool take_slit_flag, std::string& why) {
  static const Layout slit_layout("(25X,F3.0)");
  static const Layout range_layout("(15X,2F10.0)");
  static const Layout step_layout("(13X,F8.0)");
  std::string line;
  // The line that does not read by `layout` into `targets`, and its first field that does not.
  const auto unread = [&file, &line, &why](const Layout& layout, std::span<const FieldTarget> targets,
                                           std::string failure = {}) {
    if (failure.empty()) failure = ReadFieldsFailure(line, layout, targets);
    why = NumberedLine(file.LineNumber(), line) + " does not read as numbers" +
          (failure.empty() ? "" : ": " + failure);
    return false;
  };
  while (true) {
    if (!file.ReadLine(line, kLineBufferLength)) {
      why = file.NothingRead() ? "it is empty" : "it has no RawScan line before its counts";
      return false;
    }
    if (StartsWith(line, "DivergenceSlit,Automatic")) {
      const std::array<FieldTarget, 1> flag = {FieldTarget(&h.slit_flag)};
      if (take_slit_flag && !ReadFields(line, slit_layout, flag)) return unread(slit_layout, flag);
      // A sign or a point alone would read as 0.
      const std::string alone = SignAloneFailure(line, 25, 3, 1);
      if (take_slit_flag && !alone.empty()) return unread(slit_layout, flag, alone);
    } else if (StartsWith(line, "DataAngleRange")) {
      const std::array<FieldTarget, 2> range = {FieldTarget(&h.start), FieldTarget(&h.end)};
      if (!ReadFields(line, range_layout, range)) return unread(range_layout, range);
      const std::string alone = SignAloneFailure(line, 15, 10, 2);
      if (!alone.empty()) return unread(range_layout, range, alone);
      h.has_range = true;
      h.range_line = file.LineNumber();
    } else if (StartsWith(line, "ScanStepSize")) {
      const std::array<FieldTarget, 1> step = {FieldTarget(&h.step)};
      if (!ReadFields(line, step_layout, step)) return unread(step_layout, step);
      const std::string alone = SignAloneFailure(line, 13, 8, 1);
      if (!alone.empty()) return unread(step_layout, step, alone);
      h.has_step = true;
      h.step_line = file.LineNumber();
    } else if (StartsWith(line, "RawScan")) {
      if (!h.has_range) why = "it has no DataAngleRange line before its RawScan line";
      else if (!h.has_step) why = "it has no ScanStepSize line before its RawScan line";
      else if (!UsableStep(h.step)) why = "its ScanStepSize " + NumberAsTyped(h.step) + " is not positive";
      else return true;
      return false;
    }
  }
}

}  // namespace

bool ReadStdFormat(ReadContext& ctx) {
  RawPattern& p = ctx.pattern;
  TextFile file;
  if (!file.Open(ctx.files.data)) return FailOpening(p, " Error opening standard data file", ctx.files.data);
  std::string line;
  if (!file.ReadLine(line)) {
    NoteEmptyFile(ctx, EmptyRawFile::kData);
    file.Close();
    return FailReading(p, " Error reading standard data file 1", ctx.files.data, "it is empty");
  }
  std::string head = line.substr(0, 30);
  head.resize(30, ' ');
  // A start or step written as nan or inf: the cleaning below would blank it into 0.
  const NonNumberValue written = FindNonNumberValue(head, 2);
  if (!written.non_finite.empty()) {
    file.Close();
    return FailReading(p, " Error reading standard data file 3", ctx.files.data,
                       NumberedLine(1, line) + " does not give the start and the step in columns 1-30: \"" +
                           std::string(written.non_finite) + "\" is not a number");
  }
  // A start or step written as a mark ("*", "--"): the cleaning below would blank it or read it
  // as 0.
  for (const std::string_view value : LineValues(head, 2)) {
    if (IsWrittenNumber(value)) continue;
    file.Close();
    return FailReading(p, " Error reading standard data file 3", ctx.files.data,
                       NumberedLine(1, line) + " does not give the start and the step in columns 1-30: " +
                           QuotedLine(value) + " is not a number");
  }
  if (NormalizeNumberList(head) != 0) {
    file.Close();
    return FailReading(p, " Error reading standard data file 2", ctx.files.data,
                       "line 1, which gives the start and the step, is blank in columns 1-30");
  }
  static const Layout head_layout("(2F15.0)");
  float start = 0.0f;
  float step = 0.0f;
  const std::array<FieldTarget, 2> head_targets = {FieldTarget(&start), FieldTarget(&step)};
  if (!ReadFields(head, head_layout, head_targets)) {
    file.Close();
    const std::string failure = ReadFieldsFailure(head, head_layout, head_targets);
    return FailReading(p, " Error reading standard data file 3", ctx.files.data,
                       NumberedLine(1, line) + " does not give the start and the step in columns 1-30" +
                           (failure.empty() ? "" : ": " + failure));
  }
  if (!UsableStep(step)) {
    file.Close();
    return FailReading(p, " Error reading standard data file 3", ctx.files.data,
                       "the step " + NumberAsTyped(step) + " in line 1 is not positive");
  }
  ctx.start = start;
  ctx.step = step;
  const CountRead read =
      ReadCountLines(file, StdCountLayout(), 8, 10, kMaxPoints / 10, p.y_obs, "standard data file", ctx.files.data);
  file.Close();
  p.point_count = read.n;
  ctx.data_written = read.written;
  SetCountLines(p.file_line, p.point_count, 1, 10);
  if (p.point_count < 1) {
    NoteEmptyFile(ctx, EmptyRawFile::kData);
    return false;
  }
  KeepCountsAsRead(p);

  if (ctx.caller_weighting == 2) {
    if (!ReadStdSideFile(ctx, EmptyRawFile::kWeights, ctx.files.weights, p.weight, " Error opening standard weights file",
                         " Error reading standard weights file 1", "standard weights file")) {
      return false;
    }
  } else {
    for (int i = 1; i <= p.point_count; ++i) p.weight[i] = p.y_obs[i];
  }
  if (ctx.files.background_named) {
    if (!ReadStdSideFile(ctx, EmptyRawFile::kBackground, ctx.files.background, p.y_background,
                         " Error opening standard background file", " Error reading standard background file 1",
                         "standard background file")) {
      return false;
    }
    SetCountLines(p.background_line, p.point_count, 1, 10);
    KeepBackgroundAsRead(p);
    SubtractBackground(p, ctx.background_factor, ctx.caller_weighting == 2);
  }
  ctx.weighting = 2;
  return true;
}

bool ReadUdfFormat(ReadContext& ctx) {
  RawPattern& p = ctx.pattern;
  static const Layout count_layout("(8F9.0)");
  TextFile file;
  if (!file.Open(ctx.files.data)) return FailOpening(p, " Error opening udf data file", ctx.files.data);
  UdfHeader data;
  std::string why;
  if (!ReadUdfHeader(file, data, true, why)) {
    if (file.NothingRead()) NoteEmptyFile(ctx, EmptyRawFile::kData);
    file.Close();
    return FailReading(p, " Error reading udf file", ctx.files.data, why);
  }
  ctx.start = data.start;
  ctx.step = data.step;
  const int first_line = file.LineNumber() + 1;
  const CountRead read = ReadCountLines(file, count_layout, 9, 8, kMaxPoints / 8, p.y_obs, "udf data file", ctx.files.data);
  file.Close();
  p.point_count = read.n;
  ctx.data_written = read.written;
  SetCountLines(p.file_line, p.point_count, first_line - 1, 8);
  if (p.point_count < 1) {
    NoteEmptyFile(ctx, EmptyRawFile::kData);
    return false;
  }
  KeepCountsAsRead(p);

  const bool corrected = SlitCorrectionApplies(ctx.footprint, data.slit_flag);
  if (corrected) {
    if (!CorrectDataForSlit(p, data.start, data.step)) return false;
  } else {
    for (int i = 1; i <= p.point_count; ++i) p.weight[i] = p.y_obs[i];
  }

  if (ctx.files.background_named) {
    if (!file.Open(ctx.files.background)) {
      return FailOpening(p, " Error opening udf background file", ctx.files.background);
    }
    UdfHeader back;
    if (!ReadUdfHeader(file, back, false, why)) {
      if (file.NothingRead()) NoteEmptyFile(ctx, EmptyRawFile::kBackground);
      file.Close();
      return FailReading(p, " Error reading udf background udf file", ctx.files.background, why);
    }
    if (back.start != data.start || back.end != data.end || back.step != data.step) {
      file.Close();
      if (back.step != data.step) {
        return FailIntervalMismatch(ctx, back.step_line, "gives the step " + NumberAsTyped(back.step), data.step_line,
                                    "gives " + NumberAsTyped(data.step));
      }
      const bool start = back.start != data.start;
      return FailIntervalMismatch(ctx, back.range_line,
                                  std::string("gives the ") + (start ? "start " : "end ") +
                                      NumberAsTyped(start ? back.start : back.end),
                                  data.range_line, "gives " + NumberAsTyped(start ? data.start : data.end));
    }
    const int back_first_line = file.LineNumber() + 1;
    const CountRead back_read = ReadCountLines(file, count_layout, 9, 8, kMaxPoints / 8, p.y_background,
                                               "udf background file", ctx.files.background);
    file.Close();
    const int nb = back_read.n;
    if (nb < 1) NoteEmptyFile(ctx, EmptyRawFile::kBackground);
    if (!CheckSideFileLength(ctx, " Error reading udf background udf file", ctx.files.background, nb,
                             back_read.last_line, ctx.data_written)) {
      return false;
    }
    CutToFile(ctx, EmptyRawFile::kBackground, nb);
    if (p.point_count < 1) {
      p.point_count = 0;
      return false;
    }
    SetCountLines(p.background_line, p.point_count, back_first_line - 1, 8);
    KeepBackgroundAsRead(p);
    if (corrected) {
      if (!SubtractCorrectedBackground(p, data.start, data.step, ctx.background_factor)) return false;
    } else {
      SubtractBackground(p, ctx.background_factor, false);
    }
  }
  ctx.weighting = 2;
  return true;
}

}  // namespace torval::rawdata
