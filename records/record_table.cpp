#include "records/record_table.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "records/file_buffer.h"
#include "records/number_list.h"
#include "records/text_utils.h"

namespace torval {

RecordTable g_record_table;

namespace {

constexpr std::string_view kEndLine = "END";
constexpr std::string_view kConsumedMark = "XXXX";

// The keywords a project carries.
constexpr std::string_view kProjectKeywords[] = {
    "TITL", "JOBT", "FRMT", "ENVI", "PWDT", "PWBG", "PWWG", "PWPR", "PWUT", "PWSM", "PWFO", "ELAM", "DAMP",
    "RELX", "RLIM", "ICLT", "UTPT", "POLY", "SPLC", "EXRG", "ANOM", "XSCA", "AXTB", "BXTB", "CXTB", "CNOM",
    "LIMP", "BLOK", "DSPL", "ZETT", "CZET", "AXID", "CAXI", "WAVE", "CWAV", "BKGR", "CBKG", "SDBK", "PHTI",
    "PHNA", "PHMW", "SPGR", "SYMM", "LATT", "CELL", "CCEL", "SDCE", "SCAL", "CSCA", "SDSC", "ASYM", "CASY",
    "SDAS", "HWTH", "CHWT", "SDHW", "PKSH", "CPKS", "SDPK", "STSZ", "CSTS", "SDTZ", "XYZ ", "CXYZ", "SDXY",
    "BETA", "CBET", "SDBE", "BISO", "SDBI", "FXYZ", "PXYZ", "QPLO", "CRES", "LRES", "WRES", "ARES", "CRYS",
    "CIF1", "CIF2", "RVAL", "FORD", "FLIM", "PTIT", "DIST", "TABL", "SAMP"};

bool IsControl(char c) { return static_cast<unsigned char>(c) < 32; }

// The keyword as four characters, blank-padded (a longer text keeps its first four).
std::array<char, 4> KeywordOf(std::string_view text) {
  std::array<char, 4> k{' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < 4 && i < text.size(); ++i) k[i] = text[i];
  return k;
}

// Whether an upper-case keyword is one of a project's.
bool IsProjectKeyword(const std::array<char, 4>& upper) {
  const std::string_view keyword(upper.data(), upper.size());
  return std::find(std::begin(kProjectKeywords), std::end(kProjectKeywords), keyword) != std::end(kProjectKeywords);
}

}  // namespace

std::array<char, 4> UpperKeywordOf(std::string_view line) {
  std::array<char, 4> k = KeywordOf(line);
  UpperCaseKeyword(k.data());
  return k;
}

bool IsEndKeyword(const std::array<char, 4>& upper) {
  return upper[0] == 'E' && upper[1] == 'N' && upper[2] == 'D';
}

bool IsEndLine(std::string_view line) { return IsEndKeyword(UpperKeywordOf(line)); }

std::size_t RecordDataStart(std::string_view line) {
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

int LoadRecordFile(std::string_view path) {
  const std::string name(TrimRight(path));
  const int bytes = LoadFileBuffer(name);
  if (bytes == kFileTooLarge) {
    WriteConsoleLine(" error loading " + name + ": file larger than 599999 bytes");
    return kRecordFileTooLarge;
  }
  if (bytes < 1) return kRecordFileUnreadable;

  // Count first, so that a file too long for the table is refused without touching it.
  RecordLine line;
  int count = 0;
  while (ReadNextBufferedLine(line.Span()) >= 0) {
    if (++count > kMaxRecordFileLines) {
      WriteConsoleLine(" error loading " + name + ": more than 1999 lines");
      return kRecordFileTooLong;
    }
  }
  g_whole_file_buffer.read_position = 1;
  int n = 0;
  while (n < count && ReadNextBufferedLine(g_record_table.rows[static_cast<std::size_t>(n + 1)].Span()) >= 0) ++n;
  g_record_table.rows[static_cast<std::size_t>(n + 1)].Assign(kEndLine);
  return n;
}

bool IsProjectRecordLine(std::string_view line) {
  if (line.empty()) return false;
  if (!IsProjectKeyword(UpperKeywordOf(line))) return false;
  for (std::size_t c = 4; c < 10 && c < line.size(); ++c) {
    const unsigned char ch = static_cast<unsigned char>(line[c]);
    if (ch == ',' || ch < ' ') return true;
    if (ch != ' ') return false;
  }
  return true;
}

namespace {

bool IsKeywordLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A line of blanks and control characters only (an empty line too).
bool IsBlankRecordLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || IsControl(c); });
}

// A line laid out as a record: a letter in column 1, letters, digits, blanks or control
// characters in columns 2–4; then, after one of the project's keywords, a blank, comma or
// control character in column 5 (codeword records carry their label from column 6), after any
// other keyword columns 5–10 blank up to the first comma or control character.
bool IsRecordLayoutLine(std::string_view line) {
  if (line.empty() || !IsKeywordLetter(line[0])) return false;
  for (std::size_t c = 1; c < 4 && c < line.size(); ++c) {
    const char ch = line[c];
    if (!IsKeywordLetter(ch) && !(ch >= '0' && ch <= '9') && ch != ' ' && !IsControl(ch)) return false;
  }
  if (IsProjectKeyword(UpperKeywordOf(line))) {
    return line.size() <= 4 || line[4] == ' ' || line[4] == ',' || IsControl(line[4]);
  }
  for (std::size_t c = 4; c < 10 && c < line.size(); ++c) {
    const char ch = line[c];
    if (ch == ',' || IsControl(ch)) return true;
    if (ch != ' ') return false;
  }
  return true;
}

// Accumulates the lines of a file up to its end line: whether every one was blank or a record,
// and whether one was a project record.
class RecordFileCheck {
 public:
  // False once the end line is met (later lines are not looked at).
  bool Add(std::string_view line) {
    if (IsEndKeyword(UpperKeywordOf(line))) return false;
    if (IsBlankRecordLine(line)) return true;
    if (!IsRecordLayoutLine(line)) all_records_ = false;
    if (IsProjectRecordLine(line)) project_record_ = true;
    return all_records_;
  }
  bool IsProjectRecordFile() const { return all_records_ && project_record_; }

 private:
  bool all_records_ = true;
  bool project_record_ = false;
};

}  // namespace

bool BytesHoldProjectRecord(std::string_view bytes) {
  RecordFileCheck check;
  std::size_t at = 0;
  std::string_view line;
  while (SplitNextLine(bytes, at, line) && check.Add(line)) {
  }
  return check.IsProjectRecordFile();
}

bool TableHoldsProjectRecord(int lines) {
  RecordFileCheck check;
  for (int r = 1; r <= lines && r <= kRecordTableRows; ++r) {
    if (!check.Add(g_record_table.rows[static_cast<std::size_t>(r)].View())) break;
  }
  return check.IsProjectRecordFile();
}

int LoadRecordFileToRewrite(std::string_view path) {
  const int lines = LoadRecordFile(path);
  if (lines < 1 || TableHoldsProjectRecord(lines)) return lines;
  WriteConsoleLine(" error loading " + std::string(TrimRight(path)) + ": it holds no project record");
  return kRecordFileHoldsNoRecord;
}

namespace {

// The first unconsumed row of upper-case keyword `key` before the end line, or nullptr.
RecordLine* FindRow(const std::array<char, 4>& key) {
  if (std::string_view(key.data(), key.size()) == kConsumedMark) return nullptr;
  for (int r = 1; r <= kRecordTableRows; ++r) {
    RecordLine& row = g_record_table.rows[static_cast<std::size_t>(r)];
    if (IsEndLine(row.View())) break;
    if (UpperKeywordOf(row.View()) == key) return &row;
  }
  return nullptr;
}

}  // namespace

bool TakeRecordLine(std::string_view keyword, RecordLine& line) {
  RecordLine* found = FindRow(UpperKeywordOf(keyword));
  if (found == nullptr) return false;
  line = *found;
  found->Assign(kConsumedMark);
  return true;
}

int FindRecord(std::string_view keyword, RecordLine& text) {
  RecordLine* found = FindRow(UpperKeywordOf(keyword));
  if (found == nullptr) return 0;
  const RecordLine line = *found;
  found->Assign(kConsumedMark);
  RecordTextOf(line, text);
  return 1;
}

void RecordTextOf(const RecordLine& record, RecordLine& text) {
  const std::array<char, 4> key = UpperKeywordOf(record.View());
  // Working text: keyword, six blanks, then 70 characters from the data-field start.
  const std::string_view line = record.View();
  const std::size_t data_start = RecordDataStart(line);
  RecordLine work;
  std::copy(key.begin(), key.end(), work.Data());
  std::copy_n(line.data() + data_start, 70, work.Data() + 10);

  const std::string_view key_view(key.data(), key.size());
  const bool labelled = IsLabelledKeyword(key_view);
  if (labelled) {
    const RecordLine copy = work;
    // 0-based column 21 when the label fills columns 11-20.
    const std::size_t value_start = 10 + LabelledValueStart(key_view, work.View().substr(10));
    // A control character that ends the label is blanked.
    if (value_start > 10 && IsControl(work[static_cast<int>(value_start - 1)])) work[static_cast<int>(value_start - 1)] = ' ';
    for (std::size_t c = value_start; c < 20; ++c) work[static_cast<int>(c)] = ' ';
    std::copy_n(copy.Data() + value_start, 60, work.Data() + 20);
  }

  if (key_view != "LRES") CleanNumericFields(work.Span(), labelled ? 2 : 1);

  text.Clear();
  std::copy_n(work.Data() + 10, 70, text.Data());
}

}  // namespace torval
