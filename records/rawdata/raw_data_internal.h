// Shared pieces of the raw-data format readers.
#pragma once

#include <array>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "records/fixed_text.h"
#include "records/rawdata/raw_data.h"

namespace torval::rawdata {

// Points kept by the gdf, xy, txt, xyw and epf readers.
constexpr int kMaxTextPoints = 19990;
// Longest line kept by the readers that cut lines.
constexpr std::size_t kLineBufferLength = 50000;

// What a format reader works on: the arguments of ReadRawData.
struct ReadContext {
  const RawDataFiles& files;
  RawPattern& pattern;
  int caller_weighting = 0;  // the weighting scheme on entry
  int& weighting;
  int format_code = 0;
  float background_factor = 1.0f;
  float footprint = 0.0f;  // switch of the automatic-divergence-slit correction
  float& start;
  float& step;
  EmptyRawFile empty = EmptyRawFile::kNone;  // the first file read that gave no points
  EmptyRawFile limit = EmptyRawFile::kData;  // the file whose points the pattern was last cut to
  // The data's points up to the last count written (std and udf: the blank fields that fill the
  // last count line are points too, and a side file need not give them).
  int data_written = 0;
};

// point_count := min(point_count, n) for a weights or background file `file` of n points; the
// file is noted as the one the pattern was cut to when it holds fewer.
inline void CutToFile(ReadContext& ctx, EmptyRawFile file, int n) {
  if (n < ctx.pattern.point_count) {
    ctx.pattern.point_count = n;
    ctx.limit = file;
  }
}

// Notes `file` as the file that gave no points unless an earlier one did.
inline void NoteEmptyFile(ReadContext& ctx, EmptyRawFile file) {
  if (ctx.empty == EmptyRawFile::kNone) ctx.empty = file;
}

// One text file read line by line from its first line; a trailing CR is removed from every
// line, and each read lets pending window messages through.
class TextFile {
 public:
  // Opens an existing file; false when it does not open.
  bool Open(const PathText& name);
  // Reads the next line, cut to `max_length` characters (the rest of a longer line is skipped
  // without being held); false at the end of the file or on a read error.
  bool ReadLine(std::string& line, std::size_t max_length = kLineBufferLength);
  // Whether no line has been read since the file was opened: after a failed read, the file
  // holds no bytes.
  bool NothingRead() const { return !read_any_; }
  // The number of the line read last (1 for the first line of the file).
  int LineNumber() const { return line_number_; }
  // Reads the rest of the file; returns the number of lines it holds.
  int SkipRest();
  void Close();

 private:
  std::ifstream in_;
  bool read_any_ = false;
  int line_number_ = 0;
};

// A pattern file as messages name it: "quartz.xy in /home/u/runs".
std::string FileInFolder(const PathText& name);

// Why a line does not read, when no other reason is given.
inline constexpr std::string_view kNotNumbers = "does not read as numbers";

// The lines of one file that hold text but do not read as the numbers of a point (a count or an
// angle written as nan, inf or a word, a field that does not read): the first of them and how
// many were passed over.
struct UnreadLines {
  int first = 0;  // line number of the first, 0 when there is none
  std::string text;
  std::string why;  // why the first does not read ("does not read as numbers")
  int count = 0;
  // Notes line `number` holding `line`, which does not read for `why`.
  void Note(int number, std::string_view line, std::string_view why = kNotNumbers);
};

// The console line of the lines of `name` (a `label`, such as "xy data file") that did not read:
// the first with its number and text, and the number passed over. With `ends` the first ended
// the points, and `lines.count` counts it and the lines after it, none of them read.
// `skip_note` follows the count of lines skipped (", and ...").
void ReportUnreadLines(std::string_view label, const PathText& name, const UnreadLines& lines, bool ends,
                       std::string_view skip_note = {});
// The points of `file` end at `line`, the line read last, which holds text but does not read
// (for `why`): reads the rest of the file and says so (ReportUnreadLines, the lines from that
// one on).
void EndPointsAt(TextFile& file, std::string_view line, std::string_view label, const PathText& name,
                 std::string_view why = kNotNumbers);

// The values or fields of one line as written, at most ten (the counts of a std line).
struct LineFields {
  std::array<std::string_view, 10> values{};
  int count = 0;
  const std::string_view* begin() const { return values.data(); }
  const std::string_view* end() const { return values.data() + count; }
  std::string_view operator[](int k) const { return values[static_cast<std::size_t>(k)]; }
};

// The first `count` (at most ten) values of a free-form line as written: runs of characters
// other than blanks, tabs and other control characters, commas, semicolons, quotes and bytes
// beyond ASCII. So "*", "--" and "1.#INF" are values, which IsWrittenNumber tells from numbers.
LineFields LineValues(std::string_view line, int count);

// Whether `text` is a number as written: an optional sign, digits with at most one point (at
// least one digit), and an optional exponent (E or e, an optional sign, digits).
bool IsWrittenNumber(std::string_view text);

// The fields of a line read by `count` fields of `width` columns, split as the fixed-field
// reader splits them: a field ends at its width or at a comma in it (which is passed over);
// blanks around a field's text are dropped, and a field past the line's end is empty (at most
// ten fields).
LineFields FixedFields(std::string_view line, std::size_t width, int count);

// Why a fixed field's text, which the field reader would take as 0, gives no count: a sign or a
// point alone ("count 3 of the line, "--", is not a number"). Empty for every other field (a
// blank field is a count of 0).
std::string FixedFieldFailure(std::string_view field, int place);

// The first of `count` fixed fields of `width` columns from column `skip` + 1 of `line` that
// holds a sign or a point alone, which the field reader would take as 0: ""--" is not a
// number". Empty when there is none.
std::string SignAloneFailure(std::string_view line, std::size_t skip, std::size_t width, int count);

// Line `number` of the text file `name` as read (empty when the file has no such line).
std::string FileLineText(const PathText& name, int number);

// The angle of point `point` of a side file's data, for its messages: the measured angle of the
// xy formats, else start + (point - 1)·step.
float DataAngle(const ReadContext& ctx, int point);

// A weights or background file whose `n` points, the last on line `last_line`, end before the
// data's `needed` points: fails with `message` (" Error reading xy weighting file") naming the
// file, its line and the data's angle where it has no point. True when it holds enough; a file
// of no points is left to the caller.
bool CheckSideFileLength(ReadContext& ctx, std::string_view message, const PathText& name, int n, int last_line, int needed);

// Fail for a udf or xrdml background file whose 2θ interval is not the data's: " Raw data and
// background data intervals do not match", then the background file, its line `background_line`
// as written and what it `gives` ("gives the end 10.3"; no line when 0: "has no startPosition
// line"), and the data file with its line `data_line` and what it gives ("gives 10.32").
bool FailIntervalMismatch(ReadContext& ctx, int background_line, std::string_view gives, int data_line,
                          std::string_view data_gives);

// Fail for a file that opened but does not give a pattern: `message` (" Error reading xy data
// file"), then the file and its folder, then `reason`.
bool FailReading(RawPattern& p, std::string_view message, const PathText& name, std::string_view reason);

// The first of the first `fields` values of a free-form line (values separated by anything but
// letters and the characters of numbers) that is written as no number: a word holding a letter
// other than E and e, such as nan, inf or abc; and the first of them that is nan, inf or
// infinity (signed or not, in any case). Each empty when there is none; both view `line`.
struct NonNumberValue {
  std::string_view word;
  std::string_view non_finite;
};
NonNumberValue FindNonNumberValue(std::string_view line, int fields);


// A line of a file as a message quotes it: in double quotes, trailing blanks dropped, a long
// line cut with "...".
std::string QuotedLine(std::string_view line);
// A line of a file as a message names it: "line 12 "10.02 nan"" (QuotedLine).
std::string NumberedLine(int number, std::string_view line);

// The console line of a file with more points than a reader keeps: " Warning: More than
// <kept> points, the first <kept> are kept".
void ReportPointsCut(int kept);

// Whether a line holds anything but blanks and tabs.
bool HasText(std::string_view line);

// Writes `message` as one console line, sets the point count of `p` to 0 and returns false.
bool Fail(RawPattern& p, std::string_view message);

// Fail for a file `name` that does not open: `message` (" Error opening xy background file")
// followed by the file and the folder it was looked for in ("quartz.bgr in /home/u/runs",
// NameInFolderText) and why (OpenFailure: ": it is a folder"), or by ": no file is named" when
// the name is blank.
bool FailOpening(RawPattern& p, std::string_view message, const PathText& name);

// The slit factor at the angle `two_theta`; writes a console line and returns false when the
// factor is not defined there.
bool SlitFactorAt(float two_theta, float* factor);

// Whether the automatic-divergence-slit correction applies to a udf or xrdml file: switched on
// by a positive footprint, or by the file's own declaration when the footprint is 0.
bool SlitCorrectionApplies(float footprint, float declared);

// Slit correction of points 1..N at start + (i − 1)·step, or at angles[i] when `angles` is given:
// Y(i) *= f(i); with `set_variance`, V(i) = Y(i)·f(i)². False (point count 0, console line)
// when a factor is undefined.
bool CorrectDataForSlit(RawPattern& p, float start, float step, bool set_variance = true,
                        const RawPattern::Points* angles = nullptr);

// Background subtraction, c the background factor: V(i) = c²·B(i) + Y(i) unless the variances
// came from a file, then Y(i) -= c·B(i).
void SubtractBackground(RawPattern& p, float c, bool variances_from_file);

// The same for a slit-corrected pattern: B(i) *= f(i); Y(i) -= c·B(i); V(i) += c²·f(i)²·B(i).
bool SubtractCorrectedBackground(RawPattern& p, float start, float step, float c);

// Keeps the counts of points 1..N as read (y_read), before a correction or a subtraction moves
// them; likewise the background counts (background_read).
void KeepCountsAsRead(RawPattern& p);
void KeepBackgroundAsRead(RawPattern& p);

// A step that can carry a 2θ scale: positive and finite.
bool UsableStep(float step);

// The first blank- or comma-delimited number of `text`, read as a free-form real: false unless
// it is written as a number (IsWrittenNumber) that a 4-byte real holds.
bool ReadFreeReal(std::string_view text, float* value);

// Whether `text` begins with `key`, compared exactly.
inline bool StartsWith(std::string_view text, std::string_view key) { return text.substr(0, key.size()) == key; }

// The format readers; each returns true when the common end of ReadRawData is to run.
bool ReadStdFormat(ReadContext& ctx);
bool ReadUdfFormat(ReadContext& ctx);
bool ReadXrdmlFormat(ReadContext& ctx);
bool ReadGdfFormat(ReadContext& ctx);
bool ReadXyFormat(ReadContext& ctx);
bool ReadXywFormat(ReadContext& ctx);

}  // namespace torval::rawdata
