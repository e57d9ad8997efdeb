/*
 * Reads one powder pattern from its files and supplies the tools for splitting lines, judging
 * numbers, correcting counts and wording messages. ReadRawData picks a format reader by code and
 * hands it a ReadContext that refers to the caller's pattern, start and step, then fills in the
 * range and point numbers once the reader succeeds. Points run from 1, so element 0 of the arrays
 * stays out of the loops. A failure usually goes through Fail, which prints, empties the pattern
 * and returns false for the reader to pass on. Order matters in the arithmetic: counts are kept as
 * read first, then slit-corrected, then relieved of their background.
 */
#include "records/rawdata/raw_data.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/number_list.h"
#include "records/record_table.h"
#include "records/rawdata/raw_data_internal.h"

namespace torval {
namespace rawdata {

bool TextFile::Open(const PathText& name) {
  // Closing first puts the line number back to 0, so one TextFile can read several files in turn.
  // After a false return the stream is closed and ReadLine fails at once.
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
  // Counted after a successful read, so at the end of the file LineNumber still names the last
  // line that was read.
  ++line_number_;
  return true;
}

// Keeps one character of each line, so long lines cost no memory while they are counted.
// LineNumber moves on with every line passed.
int TextFile::SkipRest() {
  std::string line;
  int n = 0;
  while (ReadLine(line, 1)) ++n;
  return n;
}

void TextFile::Close() {
  if (in_.is_open()) in_.close();
  // Reading to the end leaves the end-of-file and fail flags set; they are cleared here with the
  // rest of the state.
  in_.clear();
  line_number_ = 0;
}

std::string FileInFolder(const PathText& name) { return NameInFolderText(name.View()); }

void UnreadLines::Note(int number, std::string_view line, std::string_view reason) {
  // The count before the increment is 0 on the first call alone, so later calls add to the count
  // and leave the first line's details in place. The text is copied, which lets the caller reuse
  // its line buffer.
  if (count++ == 0) {
    first = number;
    text = std::string(line);
    why = std::string(reason);
  }
}

namespace {

// Whether `c` belongs to a written value: a character of the number class other than the blank
// and the comma, or a letter. Every other character separates values.
bool IsValueCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  // The test below 0x80 keeps bytes beyond ASCII out of the letters, whatever the C locale makes
  // of them.
  return (IsNumberClass(c) && c != ' ' && c != ',') || (u < 0x80 && std::isalpha(u) != 0);
}

// Whether `word` is `lower` in any case.
bool IsWordInAnyCase(std::string_view word, std::string_view lower) {
  // Both ranges are given with their ends, so words of different length are unequal: "infinit"
  // matches neither "inf" nor "infinity". Only `word` is lowered, so `lower` must be passed in
  // lower case.
  return std::equal(word.begin(), word.end(), lower.begin(), lower.end(), [](char w, char l) {
    return std::tolower(static_cast<unsigned char>(w)) == l;
  });
}

bool IsNonFiniteWord(std::string_view word) {
  // One sign is dropped, so "-inf" matches and "--inf" does not.
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
  return IsWordInAnyCase(word, "nan") || IsWordInAnyCase(word, "inf") || IsWordInAnyCase(word, "infinity");
}

}  // namespace

// The two results are found independently and may be different words: "abc INF 12" with three
// fields gives the word "abc" and the non-finite "INF". With one field the second stays empty.
NonNumberValue FindNonNumberValue(std::string_view line, int fields) {
  NonNumberValue found;
  std::size_t at = 0;
  for (int f = 0; f < fields; ++f) {
    while (at < line.size() && !IsValueCharacter(line[at])) ++at;
    if (at == line.size()) break;
    const std::size_t begin = at;
    while (at < line.size() && IsValueCharacter(line[at])) ++at;
    const std::string_view word = line.substr(begin, at - begin);
    // E and e are let through because they write an exponent. Any other letter marks the word,
    // including the D of a Fortran-style exponent.
    const bool letter = std::any_of(word.begin(), word.end(), [](char c) {
      return std::isalpha(static_cast<unsigned char>(c)) != 0 && c != 'E' && c != 'e';
    });
    if (letter && found.word.empty()) found.word = word;
    if (found.non_finite.empty() && IsNonFiniteWord(word)) found.non_finite = word;
  }
  return found;
}

std::string QuotedLine(std::string_view line) {
  constexpr std::size_t kShown = 80;
  // A line of nothing but blanks, tabs and CR has no last character to find and is quoted as "".
  const std::size_t end = line.find_last_not_of(" \t\r");
  std::string_view shown = end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
  // Control bytes are shown by their code, as in every message that quotes a line.
  std::string out = "\"" + ShownLineText(shown.substr(0, kShown));
  // The limit is measured on the line's own characters, before control bytes are written out: 80
  // characters appear whole, 81 appear as the first 80 and "...".
  if (shown.size() > kShown) out += "...";
  return out + "\"";
}

std::string NumberedLine(int number, std::string_view line) {
  return "line " + std::to_string(number) + " " + QuotedLine(line);
}

void ReportUnreadLines(std::string_view label, const PathText& name, const UnreadLines& lines, bool ends,
                       std::string_view skip_note) {
  // With nothing noted no line is written, so a reader can call this unconditionally at its end.
  if (lines.count == 0) return;
  std::string text = " Warning: " + std::string(label) + " " + FileInFolder(name) + ", " +
                     NumberedLine(lines.first, lines.text) + ", " + lines.why;
  // The count means different things in the two branches: here it covers the first unread line and
  // all that follow, below it covers just the lines that failed. `skip_note` is used below only.
  if (ends) {
    text += "; the points end there, " + std::to_string(lines.count) + (lines.count == 1 ? " line" : " lines") +
            " from it on not read";
  } else {
    text += "; " + std::to_string(lines.count) + (lines.count == 1 ? " such line" : " such lines") + " skipped";
    text += skip_note;
  }
  WriteConsoleLine(text);
}

void EndPointsAt(TextFile& file, std::string_view line, std::string_view label, const PathText& name,
                 std::string_view why) {
  UnreadLines unread;
  unread.Note(file.LineNumber(), line, why);
  unread.count += file.SkipRest();
  ReportUnreadLines(label, name, unread, true);
}

namespace {

bool SeparatesValues(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == ' ' || c == ',' || c == ';' || c == '"' || c == '\'' || u < 0x20 || u == 0x7F || u >= 0x80;
}

}  // namespace

// Neighbouring separators act as one, so "1,,2" gives the two values "1" and "2", where
// FixedFields gives "1", an empty field and "2". The views point into `line`, which must outlive
// the result.
LineFields LineValues(std::string_view line, int count) {
  LineFields list;
  // Capped at the array's ten places, since the loop below writes without another bound check.
  count = std::min(count, static_cast<int>(list.values.size()));
  std::size_t at = 0;
  while (list.count < count) {
    while (at < line.size() && SeparatesValues(line[at])) ++at;
    if (at == line.size()) break;
    const std::size_t begin = at;
    while (at < line.size() && !SeparatesValues(line[at])) ++at;
    list.values[static_cast<std::size_t>(list.count++)] = line.substr(begin, at - begin);
  }
  return list;
}

// Walks the text once with `at` and accepts it only if the walk ends at the last character.
// "+.5e-3" and "1." pass; "", ".", "1e" and "1.#INF" fail, the last because the walk stops at '#'.
bool IsWrittenNumber(std::string_view text) {
  std::size_t at = 0;
  // Moves the shared position over a run of digits and returns its length, so the callers can tell
  // a missing run from a present one.
  const auto digits = [&text, &at]() {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa += digits();
  }
  // Digits on either side of the point will do, but a sign or a point with none is no number.
  if (mantissa == 0) return false;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  return at == text.size();
}

// Returns exactly the capped `count` of fields, padded with empty ones. With width 8, "12,345"
// gives "12" by its comma, then "345" from column 4, then empty fields.
LineFields FixedFields(std::string_view line, std::size_t width, int count) {
  LineFields fields;
  count = std::min(count, static_cast<int>(fields.values.size()));
  std::size_t at = 0;
  for (; fields.count < count; ++fields.count) {
    // The position can run past the end of a short line, where substr would throw; such a field is
    // taken as empty.
    std::string_view field = at < line.size() ? line.substr(at, width) : std::string_view();
    const std::size_t comma = field.find(',');
    if (comma != std::string_view::npos) {
      field = field.substr(0, comma);
      // The next field starts right after the comma rather than at the next multiple of the width,
      // so the columns of all later fields shift.
      at += comma + 1;
    } else {
      at += width;
    }
    const std::size_t b = field.find_first_not_of(' ');
    field = b == std::string_view::npos ? std::string_view() : field.substr(b, field.find_last_not_of(' ') - b + 1);
    fields.values[static_cast<std::size_t>(fields.count)] = field;
  }
  return fields;
}

namespace {

// The field reader takes a sign or a point without a digit ("-", "--", ".") as 0.
bool IsSignAlone(std::string_view field) {
  // An empty field is not a sign alone: a blank count is allowed and stands for 0.
  return !field.empty() && field.find_first_not_of("+-.") == std::string_view::npos;
}

}  // namespace

std::string FixedFieldFailure(std::string_view field, int place) {
  // Every other field that is no number fails the field reader.
  if (!IsSignAlone(field)) return {};
  return "count " + std::to_string(place) + " of the line, " + QuotedLine(field) + ", is not a number";
}

std::string SignAloneFailure(std::string_view line, std::size_t skip, std::size_t width, int count) {
  const std::string_view rest = skip < line.size() ? line.substr(skip) : std::string_view();
  // The loop keeps the returned LineFields alive while it runs, and the views inside refer to
  // `line`, so `field` stays valid.
  for (const std::string_view field : FixedFields(rest, width, count)) {
    if (IsSignAlone(field)) return QuotedLine(field) + " is not a number";
  }
  return {};
}

// Opens the file anew and reads from the top, so the cost grows with `number`. It suits a message,
// not a loop over points. An empty result can mean a file that does not open, a missing line or an
// empty line.
std::string FileLineText(const PathText& name, int number) {
  TextFile file;
  std::string line;
  if (!file.Open(name)) return {};
  while (file.ReadLine(line)) {
    if (file.LineNumber() == number) return line;
  }
  return {};
}

// Points count from 1: with start 10 and step 0.02, point 3 lies at 10.04. For the formats listed
// here two_theta must be filled before the call.
float DataAngle(const ReadContext& ctx, int point) {
  const int f = ctx.format_code;
  if (f == kFormatXy || f == kFormatTxt || f == kFormatXyw || f == kFormatEpf) {
    return ctx.pattern.two_theta[static_cast<std::size_t>(point)];
  }
  return ctx.start + static_cast<float>(point - 1) * ctx.step;
}

bool CheckSideFileLength(ReadContext& ctx, std::string_view message, const PathText& name, int n, int last_line,
                         int needed) {
  // Past this test n + 1 is at most `needed`, so the message below asks for the angle of a point
  // the data do have.
  if (n < 1 || n >= needed) return true;
  return FailReading(ctx.pattern, message, name,
                     "its points end at line " + std::to_string(last_line) + " with its point " + std::to_string(n) +
                         ", before the data's point " + std::to_string(n + 1) + " at 2theta " +
                         NumberAsTyped(DataAngle(ctx, n + 1)) + " (the data hold " + std::to_string(needed) + ")");
}

bool FailIntervalMismatch(ReadContext& ctx, int background_line, std::string_view gives, int data_line,
                          std::string_view data_gives) {
  const PathText& back = ctx.files.background;
  std::string text = " Raw data and background data intervals do not match: the background file " + FileInFolder(back);
  if (background_line > 0) text += ", " + NumberedLine(background_line, FileLineText(back, background_line)) + ",";
  return Fail(ctx.pattern, text + " " + std::string(gives) + ", and the data file " + FileInFolder(ctx.files.data) +
                               ", line " + std::to_string(data_line) + ", " + std::string(data_gives) +
                               "; give the background the data's interval");
}

bool FailReading(RawPattern& p, std::string_view message, const PathText& name, std::string_view reason) {
  return Fail(p, std::string(message) + " " + FileInFolder(name) + ": " + std::string(reason));
}

void ReportPointsCut(int kept) {
  const std::string n = std::to_string(kept);
  WriteConsoleLine(" Warning: More than " + n + " points, the first " + n + " are kept");
}

bool HasText(std::string_view line) { return line.find_first_not_of(" \t") != std::string_view::npos; }

bool Fail(RawPattern& p, std::string_view message) {
  WriteConsoleLine(message);
  // ReadRawData takes a count of 0 as no pattern, so values already stored in the arrays are left
  // alone and simply go unused.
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

// Almost 0 at 2theta 0 and rising with the angle: at 10 degrees it is about 0.0745, a factor near
// 13.4. The constants are floats widened to double, so their single-precision values take part;
// dropping the f suffix would shift the results slightly.
double SlitDenominator(float two_theta) {
  return std::sin(static_cast<double>(two_theta) * 0.5 * static_cast<double>(0.0153201f) +
                  static_cast<double>(0.1947787f)) -
         static_cast<double>(0.19355f);
}

}  // namespace

bool SlitFactorAt(float t, float* factor) {
  const double d = SlitDenominator(t);
  // Written as a negated >= so that a NaN angle is refused too. The limit is reached at about 0.13
  // degrees, so a pattern starting lower cannot be corrected.
  if (!(d >= kMinSlitDenominator)) {
    static const Layout layout("(A,F12.4)");
    WriteConsoleLine(FormatFields(layout, {" Divergence slit correction undefined at 2-theta", t}));
    return false;
  }
  *factor = static_cast<float>(1.0 / d);
  return true;
}

bool SlitCorrectionApplies(float footprint, float declared) {
  // A negative footprint switches the correction off even when the file declares it.
  return footprint > 0.0f || (footprint == 0.0f && declared > 0.0f);
}

bool CorrectDataForSlit(RawPattern& p, float start, float step, bool set_variance, const RawPattern::Points* angles) {
  for (int i = 1; i <= p.point_count; ++i) {
    float f = 0.0f;
    const float t = angles != nullptr ? (*angles)[static_cast<std::size_t>(i)] : start + static_cast<float>(i - 1) * step;
    if (!SlitFactorAt(t, &f)) {
      // The points before this one are already multiplied, so the arrays are half corrected and
      // the pattern is given up as a whole.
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
    // The variance needs the count before subtraction, so it comes first. With Y = 100, B = 20 and
    // c = 0.5, V = 0.25 · 20 + 100 = 105 and then Y = 90.
    if (!variances_from_file) p.weight[i] = c * c * p.y_background[i] + p.y_obs[i];
    p.y_obs[i] = p.y_obs[i] - c * p.y_background[i];
  }
}

// Adds to the variances instead of setting them, so `weight` must already hold those of the
// corrected counts. The angles come from start and step, so this suits evenly spaced data.
bool SubtractCorrectedBackground(RawPattern& p, float start, float step, float c) {
  for (int i = 1; i <= p.point_count; ++i) {
    float f = 0.0f;
    if (!SlitFactorAt(start + static_cast<float>(i - 1) * step, &f)) {
      p.point_count = 0;
      return false;
    }
    p.y_background[i] = p.y_background[i] * f;
    p.y_obs[i] = p.y_obs[i] - c * p.y_background[i];
    p.weight[i] = p.weight[i] + c * c * f * f * p.y_background[i];
  }
  return true;
}

void KeepCountsAsRead(RawPattern& p) {
  for (int i = 1; i <= p.point_count; ++i) p.y_read[i] = p.y_obs[i];
}

// Copies up to the pattern's current point_count, so the background must be stored and the count
// settled before the call.
void KeepBackgroundAsRead(RawPattern& p) {
  for (int i = 1; i <= p.point_count; ++i) p.background_read[i] = p.y_background[i];
}

bool UsableStep(float step) { return std::isfinite(step) && step > 0.0f; }

bool ReadFreeReal(std::string_view text, float* value) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  // Only blanks and commas end the number: "  0.02,10" gives 0.02, while a tab right after the
  // digits stays in the text and makes it fail. A leading comma leaves an empty text, which fails
  // as well.
  std::size_t e = text.find_first_of(" ,", b);
  if (e == std::string_view::npos) e = text.size();
  // A sign or a point alone ("-", "--") would read as 0.
  const std::string_view number = text.substr(b, e - b);
  return IsWrittenNumber(number) && ParseRealField(number, 0, value);
}

}  // namespace rawdata

std::string PatternFileText(const PathText& name) { return rawdata::FileInFolder(name); }

// Reads the line again from the file, so the quoted count is the text as written, not the stored
// float. `point` must be the point's number in the file, because both its place and its angle are
// worked out from it.
std::string DescribeFilePoint(int format_code, const PathText& name, int line, int point, float start, float step) {
  using namespace rawdata;
  const std::string text = FileLineText(name, line);
  int per_line = 0;
  std::size_t width = 0;
  int place = point;
  switch (format_code) {
    case kFormatStd: per_line = 10; width = 8; break;
    case kFormatUdf: per_line = 8; width = 9; break;
    case kFormatXrdml: break;
    case kFormatGdf: return rawdata::NumberedLine(line, text) + ", at 2theta " + NumberAsTyped(start + static_cast<float>(point - 1) * step);
    default: return rawdata::NumberedLine(line, text);
  }
  std::string count;
  if (per_line > 0) {
    // Assumes that every earlier count line is full: udf point 10, at 8 a line, is place 9 % 8 + 1
    // = 2.
    place = (point - 1) % per_line + 1;
    count = std::string(FixedFields(text, width, per_line)[place - 1]);
  } else {
    // The counts of an xrdml line follow its tag, separated by blanks.
    const std::size_t gt = text.find('>');
    std::size_t at = gt == std::string::npos ? text.size() : gt + 1;
    // Steps value by value up to the wanted one; `place` stays the point number, as the counts
    // share one line. For "<a>12 15 9</a>" and point 2 it passes "12" and takes "15". Reaching '<'
    // or the end early leaves the count empty.
    for (int k = 1; k <= point && at < text.size(); ++k) {
      at = text.find_first_not_of(' ', at);
      if (at == std::string::npos || text[at] == '<') break;
      const std::size_t end = std::min(text.find_first_of(" <", at), text.size());
      if (k == point) count = text.substr(at, end - at);
      at = end;
    }
  }
  return "count " + std::to_string(place) + " of line " + std::to_string(line) + ", " + QuotedLine(count) +
         ", at 2theta " + NumberAsTyped(start + static_cast<float>(point - 1) * step);
}

std::string DescribeCountAsRead(const RawPattern& pattern, const RawDataFiles& files, int format_code,
                                float background_factor, int point, float start, float step) {
  const auto k = static_cast<std::size_t>(point);
  // The calibration can renumber points, so two indices are in use. If point 5 was the file's
  // seventh, its data line is file_line[5] but its background line is background_line[7], and the
  // angle follows from 7.
  const int own = pattern.file_point[k];
  std::string text = PatternFileText(files.data) + ", " +
                     DescribeFilePoint(format_code, files.data, pattern.file_line[k], own, start, step);
  if (!files.background_named) return text;
  const auto b = static_cast<std::size_t>(own);
  text += ", less ";
  if (background_factor != 1.0f) text += NumberAsTyped(background_factor) + " times ";
  return text + "the background of " + PatternFileText(files.background) + ", " +
         DescribeFilePoint(format_code, files.background, pattern.background_line[b], own, start, step);
}

float RawPattern::AngleResolution() const {
  // The cap at 30 keeps the power within the normal range of a float; a much smaller one would
  // round to 0, which means unknown.
  return angle_decimals >= 0 ? static_cast<float>(std::pow(10.0, -std::min(angle_decimals, 30))) : 0.0f;
}

float DivergenceSlitFactor(float two_theta) { return static_cast<float>(1.0 / rawdata::SlitDenominator(two_theta)); }

EmptyRawFile ReadRawData(const RawDataFiles& files, RawPattern& pattern, int& weighting, int format_code,
                         float background_factor, float autodivergence_footprint, float& start_2theta, float& step_2theta) {
  using namespace rawdata;
  // Start, step and weighting are bound by reference, so what a reader writes to them reaches the
  // caller directly. The scheme on entry is also copied, because the end of this function needs it
  // even if a reader changes `weighting`.
  ReadContext ctx{.files = files,
                  .pattern = pattern,
                  .caller_weighting = weighting,
                  .weighting = weighting,
                  .format_code = format_code,
                  .background_factor = background_factor,
                  .footprint = autodivergence_footprint,
                  .start = start_2theta,
                  .step = step_2theta};
  // Clears what an earlier read into the same pattern may have left; it stays unknown unless a
  // reader sets it.
  pattern.angle_decimals = -1;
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
  // A reader can succeed and still leave no points, for instance after a cut to an empty side
  // file, so the count is tested beside `ok`.
  if (!ok || p.point_count < 1) {
    p.point_count = 0;
    return ctx.empty;
  }
  if (p.point_count < 2) {
    // A single point has no step: the file that left the pattern with it is named.
    const PathText& name = ctx.limit == EmptyRawFile::kWeights      ? files.weights
                           : ctx.limit == EmptyRawFile::kBackground ? files.background
                                                                    : files.data;
    const char* kind = ctx.limit == EmptyRawFile::kWeights      ? " The weights file "
                       : ctx.limit == EmptyRawFile::kBackground ? " The background file "
                                                                : " The raw data file ";
    Fail(p, kind + FileInFolder(name) + " leaves the pattern one point; a pattern needs at least two");
    // The message above already names the file, so none is reported as empty.
    return EmptyRawFile::kNone;
  }
  // At this stage each point's number is its place in the file; the numbers part from the index
  // once the calibration moves points.
  for (int i = 1; i <= p.point_count; ++i) p.file_point[static_cast<std::size_t>(i)] = i;
  p.data_range[1] = start_2theta;
  // N points span N - 1 steps: 501 points from 10 at 0.02 end at 20. Start and step are the values
  // the reader left in the caller's variables.
  p.data_range[2] = start_2theta + static_cast<float>(p.point_count - 1) * step_2theta;
  p.data_range[3] = step_2theta;
  weighting = ctx.caller_weighting == 1 ? 1 : 2;
  return EmptyRawFile::kNone;
}

}  // namespace torval
