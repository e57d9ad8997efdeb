// Formats xy, txt, xyw and epf: one point per line, its numbers written as columns with any
// separators. xy and txt hold 2θ and counts; xyw adds the variance and epf the e.s.d.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/fixed_layout.h"
#include "records/number_list.h"
#include "records/rawdata/calibration.h"
#include "records/rawdata/raw_data.h"
#include "records/rawdata/raw_data_internal.h"

namespace torval::rawdata {
namespace {

enum class LineKind { kEndMarker, kRestart, kBlank, kNoNumber, kUnreadable, kPoint };

// How the special lines count in a loop.
struct LoopRules {
  bool end_marker = false;  // "ceo" ends the file
  bool restart = false;     // "     Angle" discards the points read so far
  bool skip_blank = false;       // blank lines are passed over instead of ending the file
  bool skip_unreadable = false;  // lines that do not read are passed over instead of ending the file
  int fields = 2;                // the values read from a line
  int required = 2;              // the values a line must hold to be a point
  int variance = -1;             // the value (from 0) that must be 0 or above: a variance or an e.s.d.
  std::string_view variance_name{};  // "variance", "e.s.d."
};

// "a variance", "an e.s.d."
std::string WithArticle(std::string_view name) {
  return (name == "e.s.d." ? "an " : "a ") + std::string(name);
}

// The decimals a number is written with, its exponent counted: 3 for "15.020", 0 for "15", 2 for
// "1.502E1".
int WrittenDecimals(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = mantissa.find('.');
  int decimals = point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  if (e != std::string_view::npos) {
    int exponent = 0;
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 99);
    decimals += negative ? exponent : -exponent;
  }
  return std::clamp(decimals, 0, 99);
}

// Classifies a line and reads its values; `why` says why a line that holds a digit does not
// read. A line is a point only when it holds each value its loop requires, each written as a
// number: a count left out, or written as nan, inf, "*", "--" or "1.#QNAN", makes the line one
// that does not read (the line cleaner would blank such marks and read the field as 0), and so
// does a variance or an e.s.d. below 0 (0 is the variance of a count of 0). A line without a digit
// is a heading (passed over) unless it writes a value as nan or inf.
// `decimals` (when given) takes the decimals the first value of a point is written with
// (WrittenDecimals).
LineKind ClassifyLine(std::string& line, const LoopRules& rules, std::array<float, 3>& values, std::string& why,
                      int* decimals = nullptr) {
  if (rules.end_marker && StartsWith(line, "ceo")) return LineKind::kEndMarker;
  if (rules.restart && StartsWith(line, "     Angle")) return LineKind::kRestart;
  if (!HasText(line)) return LineKind::kBlank;
  why = std::string(kNotNumbers);
  if (line.find_first_of("0123456789") == std::string::npos) {
    return FindNonNumberValue(line, rules.fields).non_finite.empty() ? LineKind::kNoNumber : LineKind::kUnreadable;
  }
  const LineFields written = LineValues(line, rules.fields);
  for (const std::string_view value : written) {
    if (!IsWrittenNumber(value)) return LineKind::kUnreadable;
  }
  if (written.count < rules.required) {
    // The numbers stop just before the variance: the line names what it lacks.
    if (written.count == rules.variance) why = "gives no " + std::string(rules.variance_name);
    return LineKind::kUnreadable;
  }
  if (decimals != nullptr) *decimals = WrittenDecimals(written[0]);
  // The variance as written (the line is rewritten below).
  std::string shown_variance;
  if (rules.variance >= 0 && rules.variance < written.count) {
    shown_variance = written[rules.variance];
  }
  if (NormalizeNumberList(line) != 0) return LineKind::kBlank;
  static const Layout two("(2F15.0)");
  static const Layout three("(3F15.0)");
  values = {0.0f, 0.0f, 0.0f};
  const std::array<FieldTarget, 3> targets = {FieldTarget(&values[0]), FieldTarget(&values[1]), FieldTarget(&values[2])};
  const std::span<const FieldTarget> read(targets.data(), rules.fields == 3 ? 3 : 2);
  const Layout& layout = rules.fields == 3 ? three : two;
  if (!ReadFields(line, layout, read)) {
    // Each value is written as a number: one lies beyond a 4-byte real ("1e39").
    const std::string failure = ReadFieldsFailure(line, layout, read);
    if (!failure.empty()) why += ": " + failure;
    return LineKind::kUnreadable;
  }
  if (rules.variance >= 0 && !(values[static_cast<std::size_t>(rules.variance)] >= 0.0f)) {
    why = "gives " + WithArticle(rules.variance_name) + " of " + shown_variance + ", and " +
          WithArticle(rules.variance_name) + " must be 0 or above";
    return LineKind::kUnreadable;
  }
  return LineKind::kPoint;
}

// Whether the rest of the file holds another point the loop would have read: a line that
// reads as one before the loop's end.
bool MorePointsFollow(TextFile& file, const LoopRules& rules) {
  std::string line;
  std::string why;
  std::array<float, 3> values{};
  while (file.ReadLine(line, kLineBufferLength)) {
    switch (ClassifyLine(line, rules, values, why)) {
      case LineKind::kEndMarker: return false;
      case LineKind::kPoint: return true;
      case LineKind::kRestart:
      case LineKind::kNoNumber: break;
      case LineKind::kBlank:
        if (!rules.skip_blank) return false;
        break;
      case LineKind::kUnreadable:
        if (!rules.skip_unreadable) return false;
        break;
    }
  }
  return false;
}

// The decimals most points' angles are written with, counted line by line: one line written with
// more or fewer decimals than the others tells nothing of theirs. A tie goes to the more decimals.
class DecimalsTally {
 public:
  void Add(int decimals) { ++count_[static_cast<std::size_t>(std::clamp(decimals, 0, kMost))]; }
  void Clear() { count_.fill(0); }
  // The decimals most lines carry, -1 for no line.
  int Most() const {
    int most = -1;
    int lines = 0;
    for (int d = 0; d <= kMost; ++d) {
      const int count = count_[static_cast<std::size_t>(d)];
      if (count > 0 && count >= lines) {
        most = d;
        lines = count;
      }
    }
    return most;
  }

 private:
  static constexpr int kMost = 99;  // WrittenDecimals' largest
  std::array<int, kMost + 1> count_{};
};

// Runs one reading loop over an open file; `store` puts the values of point n, read from line
// `line`, in place. Returns the number of points stored; a file with more than the points kept
// says so on the console, and so does one with lines that hold text but do not read (`label`
// names the file; `skip_note` follows the count of the lines skipped). `angle_decimals` (when
// given) takes the decimals most of the points' angles are written with (DecimalsTally), -1
// for none.
template <typename Store>
int ReadPoints(TextFile& file, const LoopRules& rules, std::string_view label, const PathText& name, Store store,
               std::string_view skip_note = {}, int* angle_decimals = nullptr) {
  int n = 0;
  std::string line;
  std::string raw;
  std::string why;
  std::array<float, 3> values{};
  UnreadLines skipped;
  DecimalsTally tally;
  bool ended = false;
  while (n < kMaxTextPoints && file.ReadLine(line, kLineBufferLength)) {
    raw = line;
    int decimals = 0;
    const LineKind kind = ClassifyLine(line, rules, values, why, &decimals);
    if (kind == LineKind::kEndMarker) {
      ended = true;
      break;
    }
    if (kind == LineKind::kRestart) {
      n = 0;
      tally.Clear();
    } else if (kind == LineKind::kBlank && !rules.skip_blank) {
      ended = true;
      break;
    } else if (kind == LineKind::kUnreadable && !rules.skip_unreadable) {
      EndPointsAt(file, raw, label, name, why);
      ended = true;
      break;
    } else if (kind == LineKind::kUnreadable) {
      skipped.Note(file.LineNumber(), raw, why);
    } else if (kind == LineKind::kPoint) {
      store(++n, values, file.LineNumber());
      tally.Add(decimals);
    }
  }
  if (angle_decimals != nullptr) *angle_decimals = tally.Most();
  if (!ended && n == kMaxTextPoints && MorePointsFollow(file, rules)) ReportPointsCut(n);
  ReportUnreadLines(label, name, skipped, false, skip_note);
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
                     "its angles run from " + NumberAsTyped(p.two_theta[1]) + " (point 1) to " + NumberAsTyped(p.two_theta[n]) +
                         " (point " + std::to_string(n) + "), and they must rise");
}

// Whether the measured angles of the data rise from point to point; fails with `message`
// naming the line whose angle is not above the one before.
bool CheckRisingAngles(ReadContext& ctx, std::string_view message) {
  RawPattern& p = ctx.pattern;
  for (int i = 2; i <= p.point_count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (p.two_theta[k] > p.two_theta[k - 1]) continue;
    return FailReading(p, message, ctx.files.data,
                       NumberedLine(p.file_line[k], FileLineText(ctx.files.data, p.file_line[k])) + " gives 2theta " +
                           NumberAsTyped(p.two_theta[k]) + ", not above the " + NumberAsTyped(p.two_theta[k - 1]) + " of line " +
                           std::to_string(p.file_line[k - 1]) + "; the angles of the points must rise");
  }
  return true;
}

// The points of a weights or background file as read.
struct SidePoints {
  std::vector<float> angle = std::vector<float>(kMaxTextPoints + 1);
  std::vector<float> value = std::vector<float>(kMaxTextPoints + 1);
  std::vector<int> line = std::vector<int>(kMaxTextPoints + 1);
};

// Reads a weights or background file point by point against the data's angles into `dest`:
// false (point count 0) when it does not open, holds no point, gives another angle than the
// data's at a point (by more than a tenth of the step) or ends before the data do; each
// failure but the first two names the file, its line and the data's angle there.
bool ReadSideFile(ReadContext& ctx, const PathText& name, EmptyRawFile role, const LoopRules& rules,
                  std::string_view open_message, std::string_view read_message, std::string_view label,
                  RawPattern::Points& dest) {
  RawPattern& p = ctx.pattern;
  TextFile file;
  if (!file.Open(name)) return FailOpening(p, open_message, name);
  SidePoints side;
  const int n = ReadPoints(file, rules, label, name, [&side](int i, const std::array<float, 3>& v, int line) {
    const auto k = static_cast<std::size_t>(i);
    side.angle[k] = v[0];
    side.value[k] = v[1];
    side.line[k] = line;
  });
  file.Close();
  if (n == 0) {
    NoteEmptyFile(ctx, role);
    p.point_count = 0;
    return false;
  }
  const int data_points = p.point_count;
  const float tolerance = 0.1f * ctx.step;
  for (int i = 1; i <= std::min(n, data_points); ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (std::fabs(side.angle[k] - p.two_theta[k]) <= tolerance) continue;
    return FailReading(p, read_message, name,
                       NumberedLine(side.line[k], FileLineText(name, side.line[k])) + " gives 2theta " +
                           NumberAsTyped(side.angle[k]) + ", and the data's point " + std::to_string(i) + " is at 2theta " +
                           NumberAsTyped(p.two_theta[k]) + "; give the data's angles, one line a point");
  }
  if (!CheckSideFileLength(ctx, read_message, name, n, side.line[static_cast<std::size_t>(n)], data_points)) return false;
  for (int i = 1; i <= data_points; ++i) {
    const auto k = static_cast<std::size_t>(i);
    dest[k] = side.value[k];
    if (role == EmptyRawFile::kBackground) p.background_line[k] = side.line[k];
  }
  return true;
}

}  // namespace

bool ReadXyFormat(ReadContext& ctx) {
  RawPattern& p = ctx.pattern;
  TextFile file;
  if (!file.Open(ctx.files.data)) return FailOpening(p, " Error opening xy data file", ctx.files.data);
  const bool txt = ctx.format_code == kFormatTxt;
  p.angle_decimals = -1;
  const LoopRules data_rules{
      .end_marker = true, .restart = true, .skip_blank = true, .skip_unreadable = true, .fields = 2, .required = 2};
  p.point_count = ReadPoints(
      file, data_rules, "xy data file", ctx.files.data,
      [&p](int i, const std::array<float, 3>& v, int line) {
        p.two_theta[i] = v[0];
        p.y_obs[i] = v[1];
        p.file_line[i] = line;
      },
      txt ? ", and the points after a skipped line moved, as txt spaces the points evenly from the first angle to the last"
          : "",
      txt ? nullptr : &p.angle_decimals);
  file.Close();
  if (p.point_count < 1) {
    NoteEmptyFile(ctx, EmptyRawFile::kData);
    return false;
  }
  if (!TakeScale(ctx, " Error reading xy data file")) return false;
  // txt spaces its points evenly, whatever angles the lines give.
  if (!txt && !CheckRisingAngles(ctx, " Error reading xy data file")) return false;
  KeepCountsAsRead(p);
  // xy corrects each point at its own angle when the points are not evenly spaced.
  const RawPattern::Points* own = txt || PointsOnGrid(p.two_theta, p.point_count) ? nullptr : &p.two_theta;
  if (ctx.footprint > 0.0f && !CorrectDataForSlit(p, ctx.start, ctx.step, false, own)) return false;

  if (ctx.caller_weighting == 2) {
    const LoopRules rules{.restart = true, .fields = 2, .required = 2, .variance = 1, .variance_name = "variance"};
    if (!ReadSideFile(ctx, ctx.files.weights, EmptyRawFile::kWeights, rules, " Error opening  xy weighting file",
                      " Error reading xy weighting file", "xy weighting file", p.weight)) {
      return false;
    }
  } else {
    for (int i = 1; i <= p.point_count; ++i) p.weight[i] = p.y_obs[i];
  }
  if (ctx.files.background_named) {
    const LoopRules rules{.restart = true, .fields = 2, .required = 2};
    if (!ReadSideFile(ctx, ctx.files.background, EmptyRawFile::kBackground, rules, " Error opening  xy background file",
                      " Error reading xy background file", "xy background file", p.y_background)) {
      return false;
    }
    KeepBackgroundAsRead(p);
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
  const bool epf = ctx.format_code == kFormatEpf;
  // A line that does not read (a variance below 0 too) is passed over: the points after it keep
  // their own angles. A blank line ends the points.
  const LoopRules rules{.skip_unreadable = true,
                        .fields = 3,
                        .required = 3,
                        .variance = 2,
                        .variance_name = epf ? "e.s.d." : "variance"};
  p.angle_decimals = -1;
  p.point_count = ReadPoints(
      file, rules, "xyw/epf data file", ctx.files.data,
      [&p](int i, const std::array<float, 3>& v, int line) {
        p.two_theta[i] = v[0];
        p.y_obs[i] = v[1];
        p.weight[i] = v[2];
        p.file_line[i] = line;
      },
      "", &p.angle_decimals);
  file.Close();
  if (p.point_count < 1) {
    NoteEmptyFile(ctx, EmptyRawFile::kData);
    return false;
  }
  if (!TakeScale(ctx, " Error reading xyw/epf data file")) return false;
  if (!CheckRisingAngles(ctx, " Error reading xyw/epf data file")) return false;
  KeepCountsAsRead(p);
  if (epf) {
    for (int i = 1; i <= p.point_count; ++i) p.weight[i] = p.weight[i] * p.weight[i];
  }
  if (ctx.files.background_named) {
    // A third number may follow the count; it is not used.
    const LoopRules back_rules{.fields = 3, .required = 2};
    if (!ReadSideFile(ctx, ctx.files.background, EmptyRawFile::kBackground, back_rules,
                      " Error opening xyw/epf background file", " Error reading xyw/epf background file",
                      "xyw/epf background file", p.y_background)) {
      return false;
    }
    KeepBackgroundAsRead(p);
    const float c = ctx.background_factor;
    for (int i = 1; i <= p.point_count; ++i) p.y_obs[i] = p.y_obs[i] - c * p.y_background[i];
  }
  return true;
}

}  // namespace torval::rawdata
