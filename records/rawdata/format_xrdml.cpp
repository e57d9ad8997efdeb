// Format xrdml: a scan stored as XML-tagged text, one element per line. Lines are classified
// by their first tag; nothing else of the XML structure is read.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "records/fixed_layout.h"
#include "records/rawdata/raw_data_internal.h"

namespace torval::rawdata {
namespace {

using PointArray = RawPattern::Points;

// A count is scanned over at most this many characters, from the blank in front of it.
constexpr std::size_t kCountWindow = 20;
// The intensities stand on one line: every count the reader keeps, each in its widest window,
// with room for the tags; the rest of a longer line is skipped unread.
constexpr std::size_t kXrdmlLineLength = kMaxPoints * (kCountWindow + 1) + 1000;

enum class ScanStatus { kRead, kBadValue, kIntervalMismatch };

// What one file gives.
struct XrdmlScan {
  bool slit_block = false;
  float irradiated_length = 0.0f;
  bool omega_block = false;
  bool has_start = false;
  bool has_end = false;
  float start = 0.0f;
  float end = 0.0f;
  int total = 0;  // counts on the intensities line, kept or not
  int counts_line = 0;  // the line of the intensities
  int start_line = 0;   // the lines of the startPosition and endPosition taken
  int end_line = 0;
  // Background only: an endPosition line was met before any startPosition line.
  bool end_unchecked = false;
  std::string bad;  // why a value did not read: its line, the value and its place
};


// The value of an element line: the text between the first ">" and the first "</".
bool ReadElementValue(std::string_view line, float* value) {
  const std::size_t gt = line.find('>');
  if (gt == std::string_view::npos) return false;
  std::string_view rest = line.substr(gt + 1);
  const std::size_t close = line.find("</");
  if (close != std::string_view::npos && close > gt) rest = line.substr(gt + 1, close - gt - 1);
  return ReadFreeReal(rest, value);
}

// The counts of an intensities line into dest(1), dest(2), ...; at most kMaxPoints are
// stored, all are counted.
bool ReadCounts(std::string_view line, PointArray& dest, XrdmlScan& scan, int line_number) {
  const std::size_t gt = line.find('>');
  if (gt == std::string_view::npos) return false;
  const std::size_t begin = gt + 1;
  std::size_t end = line.find('<', begin);
  if (end == std::string_view::npos) {
    const std::size_t last = line.find_last_not_of(' ');
    end = (last == std::string_view::npos || last < begin) ? begin : last + 1;
  }
  scan.total = 0;
  std::size_t pos = begin;
  while (pos < end) {
    const std::size_t window_end = std::min(pos + kCountWindow, end);
    const std::string_view window = line.substr(pos, window_end - pos);
    const std::size_t s = window.find_first_not_of(' ');
    if (s == std::string_view::npos) {
      pos = window_end;
      continue;
    }
    std::size_t e = window.find(' ', s);
    if (e == std::string_view::npos) e = window.size();
    float v = 0.0f;
    const std::string_view count = window.substr(s, e - s);
    if (!ReadFreeReal(count, &v)) {
      scan.bad = "count " + std::to_string(scan.total + 1) + " of line " + std::to_string(line_number) + ", " +
                 QuotedLine(count) +
                 (IsWrittenNumber(count) ? ", is a number beyond the range of a 4-byte real" : ", is not a number");
      return false;
    }
    ++scan.total;
    if (scan.total <= kMaxPoints) dest[static_cast<std::size_t>(scan.total)] = v;
    pos += e;
  }
  return true;
}

bool SameInterval(const XrdmlScan& a, const XrdmlScan& b) { return a.start == b.start && a.end == b.end; }

// Reads one file to its end. With `data` given (the background file), every endPosition line
// taken compares the interval with the data's.
ScanStatus ReadXrdmlFile(TextFile& file, PointArray& dest, XrdmlScan& scan, const XrdmlScan* data) {
  std::string line;
  const auto bad_value = [&file, &line, &scan]() {
    scan.bad = NumberedLine(file.LineNumber(), line) + " does not hold a number";
    return ScanStatus::kBadValue;
  };
  while (file.ReadLine(line, kXrdmlLineLength)) {
    const std::size_t lt = line.find('<');
    const std::string_view tag = lt == std::string::npos ? std::string_view(line) : std::string_view(line).substr(lt + 1);
    if (StartsWith(tag, "divergenceSlit")) {
      scan.slit_block = true;
    } else if (scan.slit_block && StartsWith(tag, "irradiatedLength")) {
      if (!ReadElementValue(line, &scan.irradiated_length)) return bad_value();
    } else if (StartsWith(tag, "positions axis=\"O")) {
      scan.omega_block = true;
    } else if (!scan.omega_block && StartsWith(tag, "startPosition")) {
      if (!ReadElementValue(line, &scan.start)) return bad_value();
      scan.has_start = true;
      scan.start_line = file.LineNumber();
      if (data != nullptr && scan.end_unchecked) {
        scan.end_unchecked = false;
        if (!SameInterval(scan, *data)) return ScanStatus::kIntervalMismatch;
      }
    } else if (!scan.omega_block && StartsWith(tag, "endPosition")) {
      if (!ReadElementValue(line, &scan.end)) return bad_value();
      scan.has_end = true;
      scan.end_line = file.LineNumber();
      if (data != nullptr) {
        if (!scan.has_start) {
          scan.end_unchecked = true;
        } else if (!SameInterval(scan, *data)) {
          return ScanStatus::kIntervalMismatch;
        }
      }
    } else if (StartsWith(tag, "intensities")) {
      scan.counts_line = file.LineNumber();
      if (!ReadCounts(line, dest, scan, file.LineNumber())) return ScanStatus::kBadValue;
    }
  }
  if (data != nullptr && scan.end_unchecked) return ScanStatus::kIntervalMismatch;
  return ScanStatus::kRead;
}

void WarnIfCut(const XrdmlScan& scan) {
  if (scan.total > kMaxPoints) WriteConsoleLine(" Warning: Too many intensities, the first 20000 are kept");
}

// Why a scan read whole gives no usable step.
std::string NoStepReason(const XrdmlScan& scan) {
  if (scan.total < 2) return "it holds one count, and a pattern needs two";
  if (!scan.has_start) return "it has no startPosition line";
  if (!scan.has_end) return "it has no endPosition line";
  return "its positions run from " + NumberAsTyped(scan.start) + " to " + NumberAsTyped(scan.end) + ", and they must rise";
}

// Fail for a background scan over another interval than the data's: the first position that
// differs, with its line and the data's.
bool FailOtherInterval(ReadContext& ctx, const XrdmlScan& back, const XrdmlScan& data) {
  if (!back.has_start) {
    return FailIntervalMismatch(ctx, 0, "has no startPosition line", data.start_line,
                                "gives the start " + NumberAsTyped(data.start));
  }
  if (back.start != data.start) {
    return FailIntervalMismatch(ctx, back.start_line, "gives the start " + NumberAsTyped(back.start), data.start_line,
                                "gives " + NumberAsTyped(data.start));
  }
  return FailIntervalMismatch(ctx, back.end_line, "gives the end " + NumberAsTyped(back.end), data.end_line,
                              "gives " + NumberAsTyped(data.end));
}

}  // namespace

bool ReadXrdmlFormat(ReadContext& ctx) {
  RawPattern& p = ctx.pattern;
  TextFile file;
  if (!file.Open(ctx.files.data)) return FailOpening(p, " Error opening xrdml data file", ctx.files.data);
  XrdmlScan data;
  const ScanStatus status = ReadXrdmlFile(file, p.y_obs, data, nullptr);
  file.Close();
  if (status == ScanStatus::kRead && data.total == 0) {
    NoteEmptyFile(ctx, EmptyRawFile::kData);
    p.point_count = 0;
    return false;
  }
  if (status != ScanStatus::kRead) return FailReading(p, " Error reading xrdml data file", ctx.files.data, data.bad);
  float step = 0.0f;
  if (data.total >= 2 && data.has_start && data.has_end) {
    step = (data.end - data.start) / static_cast<float>(data.total - 1);
  }
  if (!UsableStep(step)) return FailReading(p, " Error reading xrdml data file", ctx.files.data, NoStepReason(data));
  WarnIfCut(data);
  p.point_count = std::min(data.total, kMaxPoints);
  for (int i = 1; i <= p.point_count; ++i) p.file_line[static_cast<std::size_t>(i)] = data.counts_line;
  ctx.start = data.start;
  ctx.step = step;
  KeepCountsAsRead(p);

  if (SlitCorrectionApplies(ctx.footprint, data.irradiated_length)) {
    if (!CorrectDataForSlit(p, data.start, step)) return false;
  } else {
    for (int i = 1; i <= p.point_count; ++i) p.weight[i] = p.y_obs[i];
  }

  if (ctx.files.background_named) {
    if (!file.Open(ctx.files.background)) {
      return FailOpening(p, " Error opening xrdml background file", ctx.files.background);
    }
    XrdmlScan back;
    const ScanStatus back_status = ReadXrdmlFile(file, p.y_background, back, &data);
    file.Close();
    if (back_status == ScanStatus::kIntervalMismatch) return FailOtherInterval(ctx, back, data);
    if (back_status == ScanStatus::kBadValue) {
      return FailReading(p, " Error reading xrdml background file", ctx.files.background, back.bad);
    }
    if (back.total == 0) {
      NoteEmptyFile(ctx, EmptyRawFile::kBackground);
      p.point_count = 0;
      return false;
    }
    const float back_step =
        back.total >= 2 ? (data.end - data.start) / static_cast<float>(back.total - 1) : 0.0f;
    if (back.total < 2 || back_step != step) {
      return FailIntervalMismatch(ctx, back.counts_line, "holds " + std::to_string(back.total) + " counts",
                                  data.counts_line, "holds " + std::to_string(data.total));
    }
    WarnIfCut(back);
    p.point_count = std::min(back.total, kMaxPoints);
    for (int i = 1; i <= p.point_count; ++i) p.background_line[static_cast<std::size_t>(i)] = back.counts_line;
    KeepBackgroundAsRead(p);
    if (SlitCorrectionApplies(ctx.footprint, back.irradiated_length)) {
      if (!SubtractCorrectedBackground(p, data.start, step, ctx.background_factor)) return false;
    } else {
      // The data's variance stays as it is (slit-corrected or not); the background's is added.
      const float c = ctx.background_factor;
      for (int i = 1; i <= p.point_count; ++i) {
        p.weight[i] = p.weight[i] + c * c * p.y_background[i];
        p.y_obs[i] = p.y_obs[i] - c * p.y_background[i];
      }
    }
  }
  ctx.weighting = 2;
  return true;
}

}  // namespace torval::rawdata
