// Formats xy, txt, xyw and epf: one point per line, its numbers written as columns with any
// separators. xy and txt hold 2θ and counts; xyw adds the variance and epf the e.s.d.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "records/fixed_layout.h"
#include "records/number_list.h"
#include "records/rawdata/raw_data.h"
#include "records/rawdata/raw_data_internal.h"

namespace torval::rawdata {
namespace {

enum class LineKind { kEndMarker, kRestart, kBlank, kNoNumber, kUnreadable, kPoint };

// How the special lines count in a loop.
struct LoopRules {
  bool end_marker = false;  // "ceo" ends the file
  bool restart = false;     // "     Angle" discards the points read so far
  bool skip_bad = false;    // blank and unreadable lines are skipped instead of ending the file
  int fields = 2;
};


// How the first `fields` values of a raw line are written: kPoint when each is a number as
// written, kUnreadable when one holds a letter and the line holds a digit or such a value is nan
// or inf, kNoNumber for a line of words alone (a heading).
LineKind ClassifyValues(std::string_view line, int fields) {
  const NonNumberValue value = FindNonNumberValue(line, fields);
  if (value.word.empty()) return LineKind::kPoint;
  if (!value.non_finite.empty() || line.find_first_of("0123456789") != std::string_view::npos) return LineKind::kUnreadable;
  return LineKind::kNoNumber;
}

// Classifies a line and reads its values. A value written as nan, inf or a word makes the line
// one that does not read: the line cleaner would blank its letters and read the field as 0.
LineKind ClassifyLine(std::string& line, const LoopRules& rules, std::array<float, 3>& values) {
  if (rules.end_marker && StartsWith(line, "ceo")) return LineKind::kEndMarker;
  if (rules.restart && StartsWith(line, "     Angle")) return LineKind::kRestart;
  if (!HasText(line)) return LineKind::kBlank;
  const LineKind written = ClassifyValues(line, rules.fields);
  if (written != LineKind::kPoint) return written;
  if (NormalizeNumberList(line) != 0) return LineKind::kBlank;
  if (line.find_first_of("0123456789") == std::string::npos) return LineKind::kNoNumber;
  static const Layout two("(2F15.0)");
  static const Layout three("(3F15.0)");
  values = {0.0f, 0.0f, 0.0f};
  const bool ok = rules.fields == 3 ? ReadFields(line, three, {&values[0], &values[1], &values[2]})
                                    : ReadFields(line, two, {&values[0], &values[1]});
  return ok ? LineKind::kPoint : LineKind::kUnreadable;
}

// Whether the rest of the file holds another point the loop would have read: a line that
// reads as one before the loop's end.
bool MorePointsFollow(TextFile& file, const LoopRules& rules) {
  std::string line;
  std::array<float, 3> values{};
  while (file.ReadLine(line, kLineBufferLength)) {
    switch (ClassifyLine(line, rules, values)) {
      case LineKind::kEndMarker: return false;
      case LineKind::kPoint: return true;
      case LineKind::kRestart:
      case LineKind::kNoNumber: break;
      case LineKind::kBlank:
      case LineKind::kUnreadable:
        if (!rules.skip_bad) return false;
        break;
    }
  }
  return false;
}

// Runs one reading loop over an open file; `store` puts the values of point n in place.
// Returns the number of points stored; a file with more than the points kept says so on the
// console, and so does one with lines that hold text but do not read (`label` names the file).
template <typename Store>
int ReadPoints(TextFile& file, const LoopRules& rules, std::string_view label, const PathText& name, Store store) {
  int n = 0;
  std::string line;
  std::string raw;
  std::array<float, 3> values{};
  UnreadLines skipped;
  bool ended = false;
  while (n < kMaxTextPoints && file.ReadLine(line, kLineBufferLength)) {
    raw = line;
    const LineKind kind = ClassifyLine(line, rules, values);
    if (kind == LineKind::kEndMarker) {
      ended = true;
      break;
    }
    if (kind == LineKind::kRestart) {
      n = 0;
    } else if (kind == LineKind::kBlank && !rules.skip_bad) {
      ended = true;
      break;
    } else if (kind == LineKind::kUnreadable && !rules.skip_bad) {
      EndPointsAt(file, raw, label, name);
      ended = true;
      break;
    } else if (kind == LineKind::kUnreadable) {
      skipped.Note(file.LineNumber(), raw);
    } else if (kind == LineKind::kPoint) {
      store(++n, values);
    }
  }
  if (!ended && n == kMaxTextPoints && MorePointsFollow(file, rules)) ReportPointsCut(n);
  ReportUnreadLines(label, name, skipped, false);
  return n;
}

// Start and step of a pattern from its first and last measured angle.
// Fails with `message`, the file and the reason when the points give no usable step.
bool TakeScale(ReadContext& ctx, std::string_view message) {
  RawPattern& p = ctx.pattern;
  const int n = p.point_count;
  ctx.start = p.two_theta[1];
  if (n < 2) return FailReading(p, message, ctx.files.data, "it holds one data point, and a pattern needs two");
  ctx.step = (p.two_theta[n] - p.two_theta[1]) / static_cast<float>(n - 1);
  if (UsableStep(ctx.step)) return true;
  return FailReading(p, message, ctx.files.data,
                     "its angles run from " + ShownReal(p.two_theta[1]) + " (point 1) to " + ShownReal(p.two_theta[n]) +
                         " (point " + std::to_string(n) + "), and they must rise");
}

// The background loop of both readers: 2θ replaced, counts into y_background.
bool ReadBackgroundPoints(ReadContext& ctx, const LoopRules& rules, std::string_view open_message,
                          std::string_view label) {
  RawPattern& p = ctx.pattern;
  TextFile file;
  if (!file.Open(ctx.files.background)) return FailOpening(p, open_message, ctx.files.background);
  const int n = ReadPoints(file, rules, label, ctx.files.background, [&p](int i, const std::array<float, 3>& v) {
    p.two_theta[i] = v[0];
    p.y_background[i] = v[1];
  });
  file.Close();
  if (n == 0) NoteEmptyFile(ctx, EmptyRawFile::kBackground);
  CutToFile(ctx, EmptyRawFile::kBackground, n);
  return true;
}

}  // namespace

bool ReadXyFormat(ReadContext& ctx) {
  RawPattern& p = ctx.pattern;
  TextFile file;
  if (!file.Open(ctx.files.data)) return FailOpening(p, " Error opening xy data file", ctx.files.data);
  const LoopRules data_rules{.end_marker = true, .restart = true, .skip_bad = true, .fields = 2};
  p.point_count = ReadPoints(file, data_rules, "xy data file", ctx.files.data, [&p](int i, const std::array<float, 3>& v) {
    p.two_theta[i] = v[0];
    p.y_obs[i] = v[1];
  });
  file.Close();
  if (p.point_count < 1) {
    NoteEmptyFile(ctx, EmptyRawFile::kData);
    return false;
  }
  if (!TakeScale(ctx, " Error reading xy data file")) return false;
  if (ctx.footprint > 0.0f && !CorrectDataForSlit(p, ctx.start, ctx.step, false)) return false;

  const LoopRules side_rules{.end_marker = false, .restart = true, .skip_bad = false, .fields = 2};
  if (ctx.caller_weighting == 2) {
    if (!file.Open(ctx.files.weights)) return FailOpening(p, " Error opening  xy weighting file", ctx.files.weights);
    const int n = ReadPoints(file, side_rules, "xy weighting file", ctx.files.weights, [&p](int i, const std::array<float, 3>& v) {
      p.two_theta[i] = v[0];
      p.weight[i] = v[1];
    });
    file.Close();
    if (n == 0) NoteEmptyFile(ctx, EmptyRawFile::kWeights);
    CutToFile(ctx, EmptyRawFile::kWeights, n);
  } else {
    for (int i = 1; i <= p.point_count; ++i) p.weight[i] = p.y_obs[i];
  }
  if (ctx.files.background_named) {
    if (!ReadBackgroundPoints(ctx, side_rules, " Error opening  xy background file", "xy background file")) return false;
    SubtractBackground(p, ctx.background_factor, ctx.caller_weighting == 2);
  }
  ctx.weighting = 2;
  return true;
}

bool ReadXywFormat(ReadContext& ctx) {
  RawPattern& p = ctx.pattern;
  TextFile file;
  if (!file.Open(ctx.files.data)) return FailOpening(p, " Error opening xyw/epf data file", ctx.files.data);
  ctx.weighting = 2;
  const LoopRules rules{.end_marker = false, .restart = false, .skip_bad = false, .fields = 3};
  p.point_count = ReadPoints(file, rules, "xyw/epf data file", ctx.files.data, [&p](int i, const std::array<float, 3>& v) {
    p.two_theta[i] = v[0];
    p.y_obs[i] = v[1];
    p.weight[i] = v[2];
  });
  file.Close();
  if (p.point_count < 1) {
    NoteEmptyFile(ctx, EmptyRawFile::kData);
    return false;
  }
  if (!TakeScale(ctx, " Error reading xyw/epf data file")) return false;
  if (ctx.format_code == kFormatEpf) {
    for (int i = 1; i <= p.point_count; ++i) p.weight[i] = p.weight[i] * p.weight[i];
  }
  if (ctx.files.background_named) {
    if (!ReadBackgroundPoints(ctx, rules, " Error opening xyw/epf background file", "xyw/epf background file")) return false;
    const float c = ctx.background_factor;
    for (int i = 1; i <= p.point_count; ++i) p.y_obs[i] = p.y_obs[i] - c * p.y_background[i];
  }
  return true;
}

}  // namespace torval::rawdata
