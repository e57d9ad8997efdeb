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

std::size_t ColumnOf(std::string_view line, std::string_view text, std::size_t at) {
  const std::size_t found = line.find(text, std::min(RecordDataStart(line), line.size()));
  return (found == std::string_view::npos ? at + 10 : found) + 1;
}

std::string NumbersNotAsTyped(std::string_view line, std::string_view text, const Layout& layout, std::size_t count) {
  const FixedColumnsFault fault = FirstFixedColumnsFault(text, layout, count);
  if (fault.field == 0) return {};
  // The values begin after the text fields and blanks that lead the layout.
  std::size_t start = 0;
  for (const LayoutItem& item : layout.Items()) {
    if (item.kind != FieldKind::kText && item.kind != FieldKind::kBlanks) break;
    start += static_cast<std::size_t>(item.width);
  }
  std::string word;
  for (std::size_t at = start; at < text.size() && word.empty(); ++at) {
    if (IsNumberClass(text[at]) || IsControl(text[at]) || text[at] == ',') continue;
    std::size_t from = at;
    while (from > start && !IsValueSeparator(text[from - 1])) --from;
    word = std::string(text.substr(from, RecordValueEnd(text, from) - from));
  }
  // In fixed columns (a word among the values) a field is named by its columns, else by its width.
  const std::string field =
      "field " + std::to_string(fault.field) + " (" +
      (word.empty() ? std::to_string(fault.width) + " columns"
                    : "columns " + std::to_string(fault.start + 11) + "-" +
                          std::to_string(fault.start + 10 + static_cast<std::size_t>(fault.width))) +
      ")";
  std::string where;
  if (fault.shared) {
    where = field + " holds \"" + fault.text + "\"";
  } else {
    where = "\"" + fault.text + "\" (column " + std::to_string(ColumnOf(line, fault.text, fault.at)) + ") runs past " +
            field + ", which reads \"" + fault.read + "\", and " +
            (fault.last ? std::string("the rest is not read") : "the rest begins field " + std::to_string(fault.field + 1));
  }
  if (word.empty()) return where;
  return "\"" + word + "\" (column " + std::to_string(ColumnOf(line, word, 0)) +
         ") is not a number, so the values are read in their fixed columns, where " + where;
}

std::string RecordWrittenOver(std::string_view written, std::string_view old) {
  std::string line(written);
  KeepValuesOf(line, old, NoteStart(old));
  return line;
}

}  // namespace torval
