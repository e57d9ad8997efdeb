#include "records/record_table.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/console.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/number_list.h"
#include "records/record_kinds.h"
#include "records/record_lines.h"
#include "records/text_utils.h"

namespace torval {

RecordTable g_record_table;

namespace {

constexpr std::string_view kEndLine = "END";
constexpr std::string_view kConsumedMark = "XXXX";

// The keyword as four characters, blank-padded (a longer text keeps its first four).
std::array<char, 4> KeywordOf(std::string_view text) {
  std::array<char, 4> k{' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < 4 && i < text.size(); ++i) k[i] = text[i];
  return k;
}

// Whether an upper-case keyword is one whose records carry an atom label in columns 6–9.
bool IsCodewordLabelKeyword(const std::array<char, 4>& upper) {
  const std::string_view keyword(upper.data(), upper.size());
  return keyword == "CXYZ" || keyword == "CBET";
}

// Whether an upper-case keyword is one of a project's.
bool IsProjectKeyword(const std::array<char, 4>& upper) {
  return FindRecordKind(std::string_view(upper.data(), upper.size())) != nullptr;
}

}  // namespace

std::array<char, 4> UpperKeywordOf(std::string_view line) {
  std::array<char, 4> k = KeywordOf(line);
  UpperCaseKeyword(k.data());
  return k;
}

namespace {

// The layout test behind the record test and the end line: the 0-based column at which the
// data of `line` begin when its columns `first`..10 are blank up to the first comma or control
// character (just after that character, else column 11); columns 6–9 pass whatever they hold
// when `label_columns`. npos when another character stands there first.
std::size_t LaidOutDataStart(std::string_view line, std::size_t first, bool label_columns) {
  for (std::size_t c = first; c < 10 && c < line.size(); ++c) {
    if (label_columns && c >= 5 && c <= 8) continue;
    const char ch = line[c];
    if (ch == ',' || IsControl(ch)) return c + 1;
    if (ch != ' ') return std::string_view::npos;
  }
  return 10;
}

}  // namespace

bool IsEndLine(std::string_view line) {
  if (line.size() < 3) return false;
  const std::array<char, 4> k = UpperKeywordOf(line.substr(0, 3));
  return k[0] == 'E' && k[1] == 'N' && k[2] == 'D' && LaidOutDataStart(line, 3, false) != std::string_view::npos;
}

std::size_t RecordDataStart(std::string_view line) {
  const bool label_columns = IsCodewordLabelKeyword(UpperKeywordOf(line));
  const std::size_t start = LaidOutDataStart(line, 4, label_columns);
  if (start != std::string_view::npos) return start;
  // A line not laid out as a record: just after the first comma or control character in
  // columns 5-10, else column 11.
  for (std::size_t c = 4; c < 10 && c < line.size(); ++c) {
    if (IsControl(line[c]) || line[c] == ',') return c + 1;
  }
  return 10;
}

std::size_t LabelledValueStart(std::string_view keyword, std::string_view data) {
  for (std::size_t c = 0; c < 10 && c < data.size(); ++c) {
    const char ch = data[c];
    if (IsControl(ch) || ch == ',') return c + 1;
    if (keyword == "XYZ " && c >= 4 && ch >= '0' && ch <= '9') {
      // The type number's minus sign belongs to it (a type of -1 ends an atom list).
      return (c >= 5 && data[c - 1] == '-') ? c - 1 : c;
    }
  }
  return 10;
}

RecordTable::RecordTable() { rows[1].Assign(kEndLine); }

void ResetRecordTable() {
  for (RecordLine& row : g_record_table.rows) row.Clear();
  g_record_table.rows[1].Assign(kEndLine);
}

bool IsLabelledKeyword(std::string_view keyword) {
  const std::array<char, 4> k = UpperKeywordOf(keyword);
  const std::string_view key(k.data(), k.size());
  return std::find(kLabelledKeywords.begin(), kLabelledKeywords.end(), key) != kLabelledKeywords.end();
}

void AssignRecordCut(RecordLine& row, std::string_view line) {
  row.AssignCut(CutBetweenCharacters(line, kRecordWidth));
}

namespace {
// The bytes of the whole-file buffer into the table, its lines as RecordFileLines gives them;
// `name`, when given, is named on the console should they be too many.
int SplitBufferIntoTable(const std::string& name);
}  // namespace

int LoadRecordFile(std::string_view path) {
  const std::string name(TrimRight(path));
  const int bytes = LoadFileBuffer(name);
  if (bytes == kFileTooLarge) {
    WriteConsoleLine(" error loading " + name + ": file larger than 599999 bytes");
    return kRecordFileTooLarge;
  }
  if (bytes < 1) return kRecordFileUnreadable;
  return SplitBufferIntoTable(name);
}

KeptLoadedRecords::KeptLoadedRecords()
    : table_(std::make_unique<RecordTable>(g_record_table)),
      buffer_(std::make_unique<WholeFileBuffer>(g_whole_file_buffer)) {}

KeptLoadedRecords::~KeptLoadedRecords() {
  g_record_table = *table_;
  g_whole_file_buffer = *buffer_;
}

int LoadRecordBytes(std::string_view bytes) {
  if (bytes.empty()) return kRecordFileUnreadable;
  if (bytes.size() > static_cast<std::size_t>(kMaxWholeFileBytes)) return kRecordFileTooLarge;
  WholeFileBuffer& b = g_whole_file_buffer;
  std::copy(bytes.begin(), bytes.end(), b.data.begin() + 1);
  b.byte_count = static_cast<int>(bytes.size());
  b.read_position = 1;
  return SplitBufferIntoTable({});
}

namespace {

int SplitBufferIntoTable(const std::string& name) {
  const std::string_view loaded(g_whole_file_buffer.data.data() + 1,
                                static_cast<std::size_t>(g_whole_file_buffer.byte_count));

  // Count first, so that a file too long for the table is refused without touching it.
  RecordFileLines lines(loaded);
  RecordFileLine line;
  int count = 0;
  while (lines.Next(line)) {
    if (++count > kMaxRecordFileLines) {
      if (!name.empty()) WriteConsoleLine(" error loading " + name + ": more than 1999 lines");
      return kRecordFileTooLong;
    }
  }
  RecordFileLines again(loaded);
  int n = 0;
  while (n < count && again.Next(line)) {
    PumpMessages();
    AssignRecordCut(g_record_table.rows[static_cast<std::size_t>(++n)], line.text);
  }
  g_record_table.rows[static_cast<std::size_t>(n + 1)].Assign(kEndLine);
  return n;
}

}  // namespace

std::string RecordFileLoadFailure(const std::string& native_path, int loaded) {
  if (loaded == kRecordFileTooLong) return "it holds more than " + std::to_string(kMaxRecordFileLines) + " lines";
  std::string bytes;
  if (!ReadWholeFile(native_path, bytes)) return WholeFileFailure(native_path);
  if (bytes.empty()) return "it is empty";
  // A byte-order mark alone loads as no line at all.
  if (!HoldsProjectRecords(bytes)) return "it " + ProjectRecordsFault(bytes);
  return "it cannot be read whole";
}

RecordFileName ReadRecordFileName(std::string_view whole, std::string_view data) {
  constexpr auto kWidth = static_cast<std::size_t>(kFileNameWidth);
  RecordFileName read;
  const std::size_t end = RecordDataStart(whole) + kWidth;
  if (whole.size() > end && whole[end - 1] != ' ' && whole[end] != ' ') {
    read.too_long = true;
    read.name = std::string(whole.substr(end - kWidth, whole.find(' ', end) - (end - kWidth)));
    return read;
  }
  read.name = std::string(TrimRight(data.substr(0, kWidth)));
  return read;
}

std::string LongFileNameReason() {
  return "its file name is longer than " + std::to_string(kFileNameWidth) +
         " characters, the most a file-name record holds";
}

std::string LoadedWholeLine(const FoundRecord& found) {
  const std::string_view loaded(g_whole_file_buffer.data.data() + 1,
                                static_cast<std::size_t>(std::max(g_whole_file_buffer.byte_count, 0)));
  RecordFileLines lines(loaded);
  for (RecordFileLine line; lines.Next(line) && line.number <= found.line_number;) {
    if (line.number < found.line_number) continue;
    RecordLine cut;
    AssignRecordCut(cut, line.text);
    if (cut.View() == found.line.View()) return std::string(line.text);
  }
  return std::string(found.line.View());
}

bool FindRecordFileName(std::string_view keyword, RecordFileName& name, FoundRecord& found) {
  RecordLine data;
  FoundRecord record;
  if (FindRecord(keyword, data, record) != 1) return false;
  found = record;
  name = ReadRecordFileName(LoadedWholeLine(found), data.View());
  return true;
}

bool IsProjectRecordLine(std::string_view line) {
  if (line.empty()) return false;
  const std::array<char, 4> key = UpperKeywordOf(line);
  return IsProjectKeyword(key) && LaidOutDataStart(line, 4, IsCodewordLabelKeyword(key)) != std::string_view::npos;
}

std::array<char, 4> RecordKeywordOf(std::string_view line) {
  return IsProjectRecordLine(line) ? UpperKeywordOf(line) : std::array<char, 4>{' ', ' ', ' ', ' '};
}

bool IsBlankRecordLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || IsControl(c); });
}

namespace {

// The lines of a file before its end line (a byte-order mark before the first passed over),
// each numbered from 1: `visit(number, line)` is called for each; false when there are more than
// kMaxRecordFileLines of them (the visit stops there).
template <typename Visit>
bool ForEachLineBeforeEnd(std::string_view bytes, Visit&& visit) {
  RecordFileLines lines(bytes);
  RecordFileLine line;
  while (lines.Next(line) && !line.IsEnd()) {
    if (line.number > kMaxRecordFileLines) return false;
    visit(line);
  }
  return true;
}

// Every line of `bytes` (a byte-order mark aside) without its trailing blanks, each with the
// times it stands there.
std::unordered_map<std::string_view, int> LineCounts(std::string_view bytes) {
  std::unordered_map<std::string_view, int> counts;
  RecordFileLines lines(bytes);
  RecordFileLine line;
  while (lines.Next(line)) ++counts[TrimRight(line.text)];
  return counts;
}

// The first line before the end line of `bytes` for which `judged(line)` is true and that does
// not stand in `other` (as often as it stands in `bytes`): `line N "TEXT"`, or empty.
template <typename Judged>
std::string FirstLineMissing(std::string_view bytes, std::string_view other, Judged&& judged) {
  std::unordered_map<std::string_view, int> available = LineCounts(other);
  std::string missing;
  ForEachLineBeforeEnd(bytes, [&](const RecordFileLine& line) {
    if (!missing.empty() || !judged(line)) return;
    int& count = available[TrimRight(line.text)];
    if (count > 0) {
      --count;
    } else {
      missing = "line " + std::to_string(line.number) + " \"" + std::string(TrimRight(line.text)) + "\"";
    }
  });
  return missing;
}

// A line that a write of records must carry: prose that is not blank.
bool IsCarriedLine(const RecordFileLine& line) { return line.IsProse() && !IsBlankRecordLine(line.text); }

}  // namespace

bool IsCommentLine(std::string_view line) {
  return !line.empty() && (line[0] == '!' || line[0] == '#' || line[0] == ' ' || line[0] == '\t');
}

bool HoldsNothingToLose(std::string_view bytes) {
  RecordFileLines lines(bytes);
  RecordFileLine line;
  while (lines.Next(line)) {
    if (!line.IsEnd() && !IsBlankRecordLine(line.text)) return false;
  }
  return !lines.HasByteOrderMark();
}

std::string ProjectRecordsFault(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(kMaxWholeFileBytes)) {
    return "is larger than the " + std::to_string(kMaxWholeFileBytes) + " bytes of a record file";
  }
  bool project_record = false;
  if (!ForEachLineBeforeEnd(bytes, [&](const RecordFileLine& line) { project_record |= line.IsRecord(); })) {
    return "holds more than the " + std::to_string(kMaxRecordFileLines) + " lines of a project before its end line";
  }
  return project_record ? std::string() : std::string("holds no project record");
}

bool HoldsProjectRecords(std::string_view bytes) { return ProjectRecordsFault(bytes).empty(); }

bool TableHoldsProjectRecords(int lines) {
  bool holds = false;
  ForEachLoadedLine([&](const NumberedLine& line) {
    if (line.number > lines) return false;
    holds = line.IsRecord();
    return !holds;
  });
  return holds;
}

std::string RecordWriteRefusal(std::string_view old, std::string_view written) {
  if (HoldsNothingToLose(old)) return {};
  std::string fault = ProjectRecordsFault(old);
  if (!fault.empty()) return fault;
  if (RecordFileLines(old).HasByteOrderMark() && !RecordFileLines(written).HasByteOrderMark()) {
    return "the byte-order mark before line 1 would be lost";
  }
  const std::string lost = FirstLineMissing(old, written, IsCarriedLine);
  return lost.empty() ? lost : lost + " is not a record and would be lost";
}

std::string RecordSourceRefusal(std::string_view source, std::string_view target, std::string_view target_name) {
  std::string fault = ProjectRecordsFault(source);
  if (!fault.empty()) return fault;
  const std::string extra = FirstLineMissing(
      source, target, [](const RecordFileLine& line) { return IsCarriedLine(line) && !IsCommentLine(line.text); });
  return extra.empty() ? extra : extra + " is not a record and is not in " + std::string(target_name);
}

int LoadRecordFileToRewrite(std::string_view path) {
  const int lines = LoadRecordFile(path);
  // A file of a byte-order mark alone loads as no line: it holds no record either.
  if (lines < 0 || (lines >= 1 && TableHoldsProjectRecords(lines))) return lines;
  WriteConsoleLine(" error loading " + std::string(TrimRight(path)) + ": it holds no project record");
  return kRecordFileHoldsNoRecord;
}

namespace {

// The first unconsumed record of upper-case keyword `key` before the end line: its row (0 when
// there is none).
int FindRow(const std::array<char, 4>& key) {
  if (std::string_view(key.data(), key.size()) == kConsumedMark) return 0;
  int row = 0;
  ForEachLoadedLine([&](const NumberedLine& line) {
    if (line.IsRecord() && line.keyword == key) row = line.number;
    return row == 0;
  });
  return row;
}

// Finds the record of `keyword`, consumes its row and gives its line as it stood.
bool TakeRow(std::string_view keyword, FoundRecord& found) {
  const int r = FindRow(UpperKeywordOf(keyword));
  if (r == 0) return false;
  RecordLine& row = g_record_table.rows[static_cast<std::size_t>(r)];
  found.line_number = r;
  found.line = row;
  row.Assign(kConsumedMark);
  return true;
}

}  // namespace

bool IsConsumedRow(int row) {
  return row >= 1 && row <= kRecordTableRows && g_record_table.rows[static_cast<std::size_t>(row)].View().substr(0, 4) == kConsumedMark;
}

std::string ShownLineText(std::string_view line) { return ShownByCode(TrimRight(line), LineEnds::kShownByCode); }

namespace {

// A byte that a note shows by its code, or a C1 control written as UTF-8 (two such bytes, one
// character): its offset and its hex code ("00", "C2 9B").
struct ShownControl {
  std::size_t at = 0;
  std::string code;
  bool character = false;
};

// The controls of `text` that a note shows by their codes (BytesShownByCode), in order.
std::vector<ShownControl> ShownControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto hex = [&](std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    return std::string{kHex[byte >> 4], kHex[byte & 15]};
  };
  const std::vector<std::size_t> shown = BytesShownByCode(text, LineEnds::kShownByCode);
  std::vector<ShownControl> controls;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const std::size_t i = shown[k];
    if (k + 1 < shown.size() && shown[k + 1] == i + 1 && Utf8CharacterLength(text, i) == 2) {
      controls.push_back({i, hex(i) + " " + hex(i + 1), true});
      ++k;
    } else {
      controls.push_back({i, hex(i), false});
    }
  }
  return controls;
}

}  // namespace

std::string ProjectNameControlByteNote(int number, std::string_view line) {
  const std::string_view name = TrimRight(line);
  const std::vector<ShownControl> controls = ShownControls(name);
  if (controls.empty()) return {};
  const ShownControl& first = controls.front();
  return "line " + std::to_string(number) + " \"" + ShownLineText(name) + "\" holds a control " +
         (first.character ? "character" : "byte") + " (hex " + first.code + ") in column " +
         std::to_string(first.at + 1) + "; a project name holds none";
}

std::string ControlByteNote(int number, std::string_view line) {
  if (!IsProjectRecordLine(line)) return {};
  std::string codes;
  std::string columns;
  int count = 0;
  bool characters = false;
  for (const ShownControl& control : ShownControls(line)) {
    if (control.at >= static_cast<std::size_t>(kRecordWidth)) break;
    codes += (count == 0 ? "" : ", ") + control.code;
    columns += (count == 0 ? "" : ", ") + std::to_string(control.at + 1);
    characters = characters || control.character;
    ++count;
  }
  if (count == 0) return {};
  // Read as a blank when the text a reader gets holds no control byte but a tab.
  RecordLine record;
  AssignRecordCut(record, line);
  RecordLine text;
  RecordTextOf(record, text);
  const bool blanked = BytesShownByCode(text.View(), LineEnds::kShownByCode).empty();
  const std::string kind = characters ? "character" : "byte";
  return "line " + std::to_string(number) + " \"" + ShownLineText(line) + "\" holds " +
         (count == 1 ? "a control " + kind + " (hex " : "control " + kind + "s (hex ") + codes + ") in " +
         (count == 1 ? "column " : "columns ") + columns +
         (blanked ? (count == 1 ? ", read as a blank" : ", read as blanks") : "");
}

std::string KeptRecordNote(int number, std::string_view line, std::string_view why) {
  return "line " + std::to_string(number) + " \"" + ShownLineText(line) + "\" " + std::string(why) +
         "; kept as it is";
}

std::string FoundRecord::Text() const {
  if (line_number < 1) return {};
  const std::array<char, 4> key = UpperKeywordOf(line.View());
  return "line " + std::to_string(line_number) + ", " + std::string(TrimRight(std::string_view(key.data(), 4))) +
         ": \"" + ShownLineText(line.View()) + "\"";
}

bool TakeRecordLine(std::string_view keyword, RecordLine& line) {
  FoundRecord found;
  if (!TakeRow(keyword, found)) return false;
  line = found.line;
  return true;
}

int FindRecord(std::string_view keyword, RecordLine& text, FoundRecord& found) {
  if (!TakeRow(keyword, found)) return 0;
  RecordTextOf(found.line, text);
  return 1;
}

int FindRecord(std::string_view keyword, RecordLine& text) {
  FoundRecord found;
  return FindRecord(keyword, text, found);
}

namespace {

// The working text of `record` before it is cut to its 70 columns: keyword, six blanks, the
// label field of a labelled record (10 columns), then the values of columns 11-80 (from the
// data field's start, after the label), joined into a comma list when they are numbers only, so
// that a record typed with wide spacing keeps every value. `room` receives the columns the
// values take in the working text (60 after a label, else 70).
std::string WorkingRecordText(const RecordLine& record, std::size_t& room) {
  const std::array<char, 4> key = UpperKeywordOf(record.View());
  const std::string_view line = record.View();
  const std::size_t data_start = std::min(RecordDataStart(line), line.size());
  std::string data(line.substr(data_start));
  const std::string_view key_view(key.data(), key.size());
  std::string work(key.data(), key.size());
  work.append(6, ' ');
  std::size_t value_start = 0;
  if (IsLabelledKeyword(key_view)) {
    value_start = std::min(LabelledValueStart(key_view, data), data.size());
    std::string label = data.substr(0, std::min<std::size_t>(value_start, 10));
    // A comma or a control character that ends the label is no part of it.
    if (!label.empty() && (label.back() == ',' || IsControl(label.back()))) label.back() = ' ';
    label.resize(10, ' ');
    work += label;
    room = 60;
  } else {
    room = 70;
  }
  std::string values = data.substr(value_start);
  if (key_view != "LRES") CleanNumericFields(std::span<char>(values.data(), values.size()), 0);
  work += values;
  return work;
}

}  // namespace

void RecordTextOf(const RecordLine& record, RecordLine& text) {
  std::size_t room = 0;
  const std::string work = WorkingRecordText(record, room);
  text.AssignCut(std::string_view(work).substr(10));
}

std::string CutValuesNote(int number, std::string_view line) {
  if (!IsProjectRecordLine(line)) return {};
  RecordLine record;
  AssignRecordCut(record, line);
  std::size_t room = 0;
  const std::string work = WorkingRecordText(record, room);
  const std::size_t first = kRecordWidth - room;
  if (work.size() <= kRecordWidth || TrimRight(std::string_view(work).substr(kRecordWidth)).empty()) return {};
  const std::string_view values = TrimRight(std::string_view(work).substr(first));
  // The values from the first one the record's columns cut.
  std::size_t cut = room;
  while (cut > 0 && values[cut - 1] != ',' && values[cut - 1] != ' ') --cut;
  std::string lost(values.substr(cut));
  std::replace(lost.begin(), lost.end(), ',', ' ');
  const std::size_t taken = values.size();
  return "line " + std::to_string(number) + " \"" + ShownLineText(line) + "\" is not read whole: its values, one apart, take " +
         std::to_string(taken) + " columns where the record holds " + std::to_string(room) + "; \"" +
         ShownLineText(lost) + "\" at their end is not read";
}

std::string UnreadRecordNote(std::string_view keyword) {
  const std::array<char, 4> key = UpperKeywordOf(keyword);
  std::string note;
  ForEachLoadedLine([&](const NumberedLine& line) {
    if (!line.IsRecord() && NearRecordKeywordOf(line.text) == key) note = NearRecordNote(line.number, line.text);
    return note.empty();
  });
  return note;
}

namespace {

constexpr std::array<char, 4> kNoKeyword{' ', ' ', ' ', ' '};
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr char kLatinNoBreakSpace = '\xA0';

// The bytes that show as nothing, or as a blank, before a keyword: byte-order marks (one in the
// middle of a file, as two files joined by cat leave it) and no-break spaces, UTF-8 or Latin-1.
// Their length at the start of `line`.
std::size_t HiddenLeadLength(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    const std::string_view rest = line.substr(at);
    if (rest.starts_with(kByteOrderMark)) {
      at += kByteOrderMark.size();
    } else if (rest.starts_with(kNoBreakSpace)) {
      at += kNoBreakSpace.size();
    } else if (rest[0] == kLatinNoBreakSpace) {
      at += 1;
    } else {
      break;
    }
  }
  return at;
}

// A CXYZ or CBET record whose label (columns 6-9) holds digits, signs or points and otherwise
// blanks: codewords typed from column 6 ("CXYZ 81 0 0 0 0"), read as the label "81 0". The label.
std::string_view NumericCodewordLabel(std::string_view line) {
  if (!IsProjectRecordLine(line) || !IsCodewordLabelKeyword(UpperKeywordOf(line)) || RecordDataStart(line) != 10) {
    return {};
  }
  const std::string_view label = line.size() > 5 ? TrimRight(line.substr(5, 4)) : std::string_view{};
  const std::size_t first = label.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  if (label.find_first_not_of("0123456789+-. ") != std::string_view::npos) return {};
  return label.substr(first);
}

// The near-record test of a line without hidden bytes before it: a keyword whose data begin too
// early.
std::array<char, 4> EarlyDataKeywordOf(std::string_view line) {
  if (line.size() < 4 || IsProjectRecordLine(line)) return kNoKeyword;
  const std::array<char, 4> four = UpperKeywordOf(line);
  if (line.size() > 4 && line[4] == ' ' && IsProjectKeyword(four)) return four;
  // A three-letter keyword ends at column 3 ("XYZ "): a blank, a comma or a tab may follow it.
  const std::array<char, 4> three = {four[0], four[1], four[2], ' '};
  const char fourth = line[3];
  if ((fourth == ' ' || fourth == ',' || IsControl(fourth)) && IsProjectKeyword(three)) return three;
  return kNoKeyword;
}

}  // namespace

std::array<char, 4> NearRecordKeywordOf(std::string_view line) {
  const std::size_t hidden = HiddenLeadLength(line);
  if (hidden > 0) {
    // A record or a near-record behind the hidden bytes.
    const std::string_view rest = line.substr(hidden);
    const std::array<char, 4> key = RecordKeywordOf(rest);
    return key != kNoKeyword ? key : EarlyDataKeywordOf(rest);
  }
  if (!NumericCodewordLabel(line).empty()) return UpperKeywordOf(line);
  return EarlyDataKeywordOf(line);
}

std::string NearRecordNote(int number, std::string_view line) {
  if (NearRecordKeywordOf(line) == kNoKeyword) return {};
  const std::string quoted = "line " + std::to_string(number) + " \"" + ShownLineText(line) + "\" ";
  if (line.starts_with(kByteOrderMark)) return quoted + "is not read as a record: a byte-order mark stands before its keyword";
  if (HiddenLeadLength(line) > 0) return quoted + "is not read as a record: a no-break space stands before its keyword";
  const std::string_view label = NumericCodewordLabel(line);
  if (!label.empty()) {
    return quoted + "is read with the atom label \"" + std::string(label) +
           "\" in columns 6-9: its codewords begin in column 11";
  }
  return quoted + "is not read as a record: its data begin before column 11";
}

std::string MisreadLabelNote(int number, std::string_view line) {
  if (!IsProjectRecordLine(line)) return {};
  const std::array<char, 4> key = UpperKeywordOf(line);
  const std::string_view key_view(key.data(), key.size());
  if (!IsLabelledKeyword(key_view)) return {};
  const std::size_t data_start = RecordDataStart(line);
  const std::string_view data = line.substr(std::min(data_start, line.size()));
  const std::size_t value_start = LabelledValueStart(key_view, data);
  const auto column = [&](std::size_t offset) { return std::to_string(data_start + offset + 1); };
  const auto is_digit = [&](std::size_t offset) {
    return offset < data.size() && data[offset] >= '0' && data[offset] <= '9';
  };
  const std::string head = "line " + std::to_string(number) + " \"" + ShownLineText(line) + "\" is read with ";

  if (key_view == "XYZ " && value_start == 4 && is_digit(3) && is_digit(4)) {
    RecordLine text;
    RecordLine record;
    AssignRecordCut(record, line);
    RecordTextOf(record, text);
    LabelText label;
    int type = 0;
    if (!ReadFields(text.View(), Layout("A4,6X,I4"), {&label, &type})) return {};
    return head + "the label \"" + label.Str() + "\" and the atom type " + std::to_string(type) +
           ", which begins in column " + column(4);
  }

  // A number that begins in the label field's last columns and runs on past them: the label
  // field takes its first characters, and the values begin with the rest.
  const auto in_number = [&](std::size_t offset) {
    return offset < data.size() && std::string_view("+-.0123456789").find(data[offset]) != std::string_view::npos;
  };
  if (value_start == 10 && in_number(9) && in_number(10)) {
    std::size_t first = 9;
    while (first > 4 && in_number(first - 1)) --first;
    const std::size_t after = data.find_first_of(" ,", 10);
    const std::string_view typed =
        data.substr(first, (after == std::string_view::npos ? data.size() : after) - first);
    const std::string_view taken = typed.substr(0, 10 - first);
    return "line " + std::to_string(number) + " \"" + ShownLineText(line) + "\" is not read as it stands: \"" +
           std::string(ShownLineText(typed)) + "\" begins in the label field (columns " + column(0) + "-" + column(9) +
           "); the label field takes \"" + std::string(taken) + "\", and the numbers begin in column " + column(10) +
           " with \"" + std::string(typed.substr(taken.size())) + "\"";
  }

  // The label field's columns after the label, up to the values (a comma or a control character
  // that ends the field is no part of them).
  std::size_t end = value_start;
  if (end > 0 && end <= data.size() && (data[end - 1] == ',' || IsControl(data[end - 1]))) --end;
  if (end <= 4 || data.size() <= 4) return {};
  const std::string_view passed = data.substr(4, std::min(end, data.size()) - 4);
  // Words of XYZ's type columns count too ("nan" where the type stands); elsewhere, and for a
  // label run on past four characters, only a number does.
  const bool type_word = key_view == "XYZ " && passed.front() == ' ' &&
                         passed.find_first_not_of(' ') != std::string_view::npos;
  if (!type_word && std::none_of(passed.begin(), passed.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
  const std::string_view shown = TrimRight(passed).substr(passed.find_first_not_of(' '));
  const std::string columns = end == 5 ? "column " + column(4) : "columns " + column(4) + "-" + column(end - 1);
  return head + "its numbers from column " + column(value_start) + ": \"" + std::string(shown) + "\" in " + columns +
         " is not read";
}

}  // namespace torval
