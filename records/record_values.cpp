#include "records/record_values.h"

#include "records/fixed_text.h"
#include "records/number_list.h"
#include "records/record_lines.h"
#include "records/record_table.h"
#include "records/text_utils.h"

namespace torval {
namespace {

bool IsValueSeparator(char c) { return c == ' ' || c == ',' || IsControl(c); }

// Whether `value` reads as a number: characters of a number only, a digit among them.
bool IsNumberText(std::string_view value) {
  bool digit = false;
  for (char c : value) {
    if (!IsNumberClass(c)) return false;
    digit = digit || (c >= '0' && c <= '9');
  }
  return digit;
}

constexpr std::size_t kWidth = kRecordWidth;

// Where the record's columns that its readers take end in `line`: column 80, or before a UTF-8
// character that column 80 would split.
std::size_t ReadColumnsEnd(std::string_view line) { return CutBetweenCharacters(line, kWidth).size(); }

// Where what stands past the record's columns begins (ReadColumnsEnd): npos when nothing but
// blanks stands there.
std::size_t NoteStart(std::string_view line) {
  const std::size_t end = ReadColumnsEnd(line);
  return TrimRight(line).size() > end ? end : std::string_view::npos;
}

}  // namespace

std::size_t RecordValueEnd(std::string_view line, std::size_t at) {
  // A value read up to column 80 ends there: what follows is past the record's columns.
  const std::size_t end = ReadColumnsEnd(line);
  const std::size_t stop = at < end ? end : line.size();
  while (at < stop && !IsValueSeparator(line[at])) ++at;
  return at;
}

bool IsRecordNumberAt(std::string_view line, std::size_t at) {
  return at < ReadColumnsEnd(line) && IsNumberText(line.substr(at, RecordValueEnd(line, at) - at));
}

std::size_t RecordValueStart(std::string_view line, std::string_view keyword, int index) {
  std::size_t at = RecordDataStart(line);
  if (at > line.size()) return std::string_view::npos;
  if (IsLabelledKeyword(keyword)) at += LabelledValueStart(keyword, line.substr(at));
  int n = -1;
  while (at < line.size()) {
    if (IsValueSeparator(line[at])) {
      ++at;
      continue;
    }
    if (++n == index) return at;
    at = RecordValueEnd(line, at);
  }
  return std::string_view::npos;
}

std::size_t KeptValuesStart(std::string_view old, std::string_view keyword, int owned, int texts) {
  const std::size_t note = NoteStart(old);
  const std::size_t end = ReadColumnsEnd(old);
  for (int k = 0; k <= owned; ++k) {
    const std::size_t at = RecordValueStart(old, keyword, k);
    // What stands past the record's columns is a note, kept from where they end.
    if (at == std::string_view::npos || at >= end) return note;
    if (k == owned || (k >= texts && !IsRecordNumberAt(old, at))) return at;
  }
  return note;
}

namespace {

// `values` with its widest runs of blanks between values narrowed, one column at a time, until
// it is at most `width` wide or every run is one blank.
std::string NarrowedValues(std::string_view values, std::size_t width) {
  std::string text(values);
  while (text.size() > width) {
    std::size_t best = std::string::npos;
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] != ' ') {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < text.size() && text[j] == ' ') ++j;
      if (j - i > best_length) {
        best = i;
        best_length = j - i;
      }
      i = j;
    }
    if (best == std::string::npos) break;
    text.erase(best, 1);
  }
  return text;
}

}  // namespace

std::size_t KeptValuesWidth(std::string_view old, std::size_t at) {
  const std::size_t end = ReadColumnsEnd(old);
  if (at >= end || at >= old.size()) return 0;
  return NarrowedValues(TrimRight(old.substr(at, end - at)), 0).size();
}

void KeepValuesOf(std::string& line, std::string_view old, std::size_t at) {
  line.resize(TrimRight(line).size());
  const std::size_t end = ReadColumnsEnd(old);
  // The values kept within the record's columns follow the new values, at their own column
  // when the new line ends before it, else after one blank, their spacing giving up the columns
  // that keep them within the record's columns.
  bool joined = false;  // they reach the record's last column, so a note right after continues them
  if (at < end && at < old.size()) {
    const std::string_view values = TrimRight(old.substr(at, end - at));
    if (!values.empty()) {
      if (line.size() < at) {
        line.resize(at, ' ');
      } else {
        line += ' ';
      }
      line += NarrowedValues(values, end > line.size() ? end - line.size() : 0);
      joined = line.size() == end;
    }
  }
  // What stands past the record's columns keeps its own columns, whatever the values before it
  // take; only a line that already reaches past them pushes it on.
  const std::size_t note_at = at < end ? end : at;
  // A note is kept byte for byte, the blanks after its text too.
  const std::string_view note = note_at < old.size() ? old.substr(note_at) : std::string_view();
  if (!TrimRight(note).empty()) {
    if (line.size() <= note_at) line.resize(note_at, ' ');
    else if (!joined) line += ' ';
    line += note;
  }
  if (line.size() < kWidth) line.resize(kWidth, ' ');
}

std::string RecordWrittenOver(std::string_view written, std::string_view old) {
  std::string line(written);
  KeepValuesOf(line, old, NoteStart(old));
  return line;
}

}  // namespace torval
