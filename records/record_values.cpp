#include "records/record_values.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "records/field_ranges.h"
#include "records/fixed_text.h"
#include "records/number_list.h"
#include "records/record_kinds.h"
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

namespace {

// One value of a record line: its offsets.
struct ValueSpan {
  std::size_t at = 0;
  std::size_t end = 0;
};

// The values of the record `line` within its 80 columns, after its data field's start and a
// labelled record's label.
std::vector<ValueSpan> ValuesWithinColumns(std::string_view line) {
  std::vector<ValueSpan> values;
  const std::array<char, 4> key = UpperKeywordOf(line);
  const std::string_view keyword(key.data(), key.size());
  std::size_t at = RecordDataStart(line);
  if (at >= line.size()) return values;
  if (IsLabelledKeyword(keyword)) at += LabelledValueStart(keyword, line.substr(at));
  const std::size_t end = ReadColumnsEnd(line);
  while (at < end) {
    if (IsValueSeparator(line[at])) {
      ++at;
      continue;
    }
    const std::size_t stop = RecordValueEnd(line, at);
    values.push_back({at, stop});
    at = stop;
  }
  return values;
}

// Whether a value begins as no number does: with a character outside the numbers' class, other
// than a "nan" or an "inf" (in any case), which stand for a number, though none a record holds.
bool BeginsWord(std::string_view line, const ValueSpan& value) {
  std::string text(line.substr(value.at, value.end - value.at));
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !IsNumberClass(text[0]) && text != "nan" && text != "inf" && text != "infinity";
}

// The index of the value of `values` (those of `line`) at which the note begins: the first past
// the `fields` fields, or a value after the first that begins as a word, unless a number among
// the fields follows it (a word among the fields); values.size() for none.
std::size_t NoteIndex(std::string_view line, const std::vector<ValueSpan>& values, std::size_t fields) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k >= fields) return k;
    if (k == 0 || !BeginsWord(line, values[k])) continue;
    const bool number_follows = k + 1 < values.size() && k + 1 < fields && !BeginsWord(line, values[k + 1]);
    if (!number_follows) return k;
  }
  return values.size();
}

// The fields counted for `line` with a reader's `fields`: 0 where no note is told.
std::size_t FieldsOf(std::string_view line, int fields) {
  const int count = RecordFieldCount(line.substr(0, std::min<std::size_t>(4, line.size())));
  const std::array<char, 4> key = UpperKeywordOf(line);
  const std::string_view keyword(key.data(), key.size());
  if (keyword == "LRES" || RecordKindIs(keyword, [](const RecordKind& kind) { return kind.Has(kTextRecord); })) {
    return 0;
  }
  return static_cast<std::size_t>(std::max({count, fields, 0}));
}

// Its quoted text and column: `"x" (column 40)`.
std::string QuotedValue(std::string_view line, const ValueSpan& value) {
  return "\"" + std::string(line.substr(value.at, value.end - value.at)) + "\" (column " + std::to_string(value.at + 1) +
         ")";
}

}  // namespace

int RecordFieldCount(std::string_view keyword) {
  const std::array<char, 4> key = UpperKeywordOf(keyword);
  const std::string_view k(key.data(), key.size());
  if (k == "LRES" || RecordKindIs(k, [](const RecordKind& kind) { return kind.Has(kTextRecord); })) return 0;
  int count = 0;
  for (const FieldRange& range : kFieldRanges) {
    if (range.keyword == k) count = std::max(count, range.last_field);
  }
  // The kinds whose fields the range table does not hold (whole), as their readers and writers
  // take them.
  static constexpr std::pair<std::string_view, int> kOtherFields[] = {
      {"FRMT", 3}, {"ENVI", 1}, {"PHMW", 4}, {"FORD", 7}, {"FLIM", 6}, {"DIST", 4}, {"TABL", 4}, {"SAMP", 8}};
  for (const auto& [keyword, fields] : kOtherFields) {
    if (keyword == k) count = std::max(count, fields);
  }
  return count;
}

void NarrowValuesBefore(std::string& line, std::size_t at) {
  line.resize(TrimRight(line).size());
  if (line.size() < at) return;
  // From the first value on (a labelled record's label keeps its field).
  const std::size_t first = RecordValueStart(line, line.substr(0, std::min<std::size_t>(4, line.size())), 0);
  if (first == std::string_view::npos || first + 1 >= at) return;
  const std::string narrowed = NarrowedValues(std::string_view(line).substr(first), at - 1 - first);
  if (first + narrowed.size() < at) line = line.substr(0, first) + narrowed;
}

int CountRecordValues(std::string_view line) { return static_cast<int>(ValuesWithinColumns(line).size()); }

std::size_t RecordNoteStart(std::string_view line, int fields) {
  const std::size_t counted = FieldsOf(line, fields);
  if (counted == 0) return std::string_view::npos;
  const std::vector<ValueSpan> values = ValuesWithinColumns(line);
  const std::size_t k = NoteIndex(line, values, counted);
  return k < values.size() ? values[k].at : std::string_view::npos;
}

std::string WithoutRecordNote(std::string_view line, int fields) {
  std::string text(line);
  const std::size_t at = RecordNoteStart(line, fields);
  if (at == std::string_view::npos) return text;
  const std::size_t end = ReadColumnsEnd(line);
  if (at < end) std::fill(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
  return text;
}

RecordReading ReadRecordLine(std::string_view line, const Layout& layout, std::span<const FieldTarget> targets) {
  RecordReading reading;
  const std::array<char, 4> key = UpperKeywordOf(line);
  const std::string_view keyword(key.data(), key.size());
  // The numeric targets, the fields of the record; a label first is no field.
  std::size_t first = 0;
  if (IsLabelledKeyword(keyword) && !targets.empty() && targets[0].type() == FieldTarget::Type::kText) first = 1;
  bool texts = false;
  for (std::size_t i = first; i < targets.size(); ++i) {
    texts = texts || targets[i].type() == FieldTarget::Type::kText || targets[i].type() == FieldTarget::Type::kString;
  }
  const std::size_t fields = texts ? 0 : FieldsOf(line, static_cast<int>(targets.size() - first));
  std::vector<ValueSpan> values;
  std::size_t note = 0;
  if (fields > 0) {
    values = ValuesWithinColumns(line);
    note = NoteIndex(line, values, fields);
    for (std::size_t k = 0; k < note && k < fields; ++k) {
      const std::string_view value = line.substr(values[k].at, values[k].end - values[k].at);
      if (!IsNumberText(value)) {
        reading.refusal = QuotedValue(line, values[k]) + " in field " + std::to_string(k + 1) + " is not a number";
        return reading;
      }
    }
  }
  RecordLine record;
  record.AssignCut(fields > 0 ? WithoutRecordNote(line, static_cast<int>(fields)) : std::string(line));
  RecordLine& text = reading.text;
  RecordTextOf(record, text);
  if (!ReadFields(text.View(), layout, targets)) {
    const std::string reason = ReadFieldsFailure(text.View(), layout, targets);
    // The target that fails: the first whose reading with those before it fails. Its value as
    // written holds characters of the numbers only, so that the reason's quote ends at the first
    // quote and blank after its start.
    std::size_t failed = targets.size();
    for (std::size_t i = 0; i < targets.size() && failed == targets.size(); ++i) {
      if (!ReadFieldsFailure(text.View(), layout, targets.first(i + 1)).empty()) failed = i;
    }
    const std::size_t quote_end = reason.find("\" ", 1);
    const std::string why = quote_end == std::string::npos ? std::string() : reason.substr(quote_end + 2);
    // The field that failed, numbered among the record's numbers.
    std::size_t field = 0;
    for (std::size_t i = first; i <= failed && i < targets.size(); ++i) field += targets[i].type() == FieldTarget::Type::kText ? 0 : 1;
    // A number wider than its field shifts what the fields after it read: the number as typed
    // comes first, then the field that fails.
    const std::string split = SplitNumberReason(text.View(), layout, targets);
    if (!split.empty() && !reason.empty()) {
      reading.refusal = split + "; so " + reason;
    } else if (fields > 0 && field >= 1 && field <= values.size() && !why.empty()) {
      reading.refusal = QuotedValue(line, values[field - 1]) + " in field " + std::to_string(field) + " " + why;
    } else {
      reading.refusal = reason.empty() ? "its values do not read" : reason;
    }
    return reading;
  }
  // Fixed columns that give other numbers than those typed are no reading of the record (a
  // record of texts, LRES's labels and codes, is read in its fixed columns as it stands).
  if (fields > 0) reading.refusal = NumbersNotAsTyped(line, text.View(), layout, targets.size());
  if (fields > 0 && note < values.size()) {
    reading.note_at = values[note].at;
    reading.note = std::string(TrimRight(line.substr(reading.note_at, ReadColumnsEnd(line) - reading.note_at)));
  }
  return reading;
}

int FindRecordValues(std::string_view keyword, const Layout& layout, std::span<const FieldTarget> targets,
                     FoundRecord& found, std::string* refusal) {
  RecordLine data;
  if (FindRecord(keyword, data, found) != 1) return 0;
  const RecordReading reading = ReadRecordLine(found.line.View(), layout, targets);
  if (refusal != nullptr) *refusal = reading.refusal;
  return reading.Read() ? 1 : -1;
}

std::string SplitNumberReason(std::string_view text, const Layout& layout, std::span<const FieldTarget> targets) {
  const SplitNumber split = FirstSplitNumber(text, layout, targets.size());
  if (split.field == 0) return "";
  std::size_t numbered = 0;
  std::size_t fields = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].type() == FieldTarget::Type::kText) continue;
    ++fields;
    if (i + 1 == split.field) numbered = fields;
  }
  const std::string field = "field " + std::to_string(numbered);
  const std::string rest =
      numbered < fields ? "the rest begins field " + std::to_string(numbered + 1) : "the rest is not read";
  return "\"" + split.text + "\" is wider than " + field + " (" + std::to_string(split.width) + " columns); " + field +
         " reads \"" + split.text.substr(0, static_cast<std::size_t>(split.width)) + "\", and " + rest;
}

std::string RecordWrittenOver(std::string_view written, std::string_view old, std::size_t* moved_to) {
  if (moved_to != nullptr) *moved_to = std::string_view::npos;
  std::string line(TrimRight(written));
  const int fields = CountRecordValues(written);
  std::size_t at = RecordNoteStart(old, fields);
  if (at == std::string_view::npos || RecordNoteStart(written, fields) != std::string_view::npos) {
    at = NoteStart(old);
  } else {
    NarrowValuesBefore(line, at);
    if (line.size() >= at && moved_to != nullptr) *moved_to = line.size() + 1;
  }
  KeepValuesOf(line, old, at);
  return line;
}

}  // namespace torval
