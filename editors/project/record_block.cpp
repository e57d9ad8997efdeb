#include "editors/project/record_block.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "records/text_utils.h"
#include "project/status_line.h"

namespace torval {

namespace {

bool HasStars(const std::string& text) { return text.find('*') != std::string::npos; }

// The value read back from its written text equals the value.
bool ReadsBack(const std::string& text, float value) {
  float back = 0.0f;
  return ParseRealField(text, 0, &back) && back == value;
}

// The data field of a record line, to the end of the line.
std::string_view DataOf(std::string_view line) {
  const std::size_t start = RecordDataStart(line);
  return start < line.size() ? line.substr(start) : std::string_view();
}

// Numbers separated by blanks or single commas (no empty field between two commas or before
// a comma, no slash, no other characters); `numbers` gets them as the readers' float fields
// take them. False for any other text.
bool BlankSeparatedNumbers(std::string_view data, std::vector<float>& numbers) {
  numbers.clear();
  std::string text(data);
  bool after_number = false;
  for (char& c : text) {
    if (c == ',') {
      if (!after_number) return false;
      c = ' ';
      after_number = false;
    } else if (c != ' ') {
      after_number = true;
    }
  }
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    const std::string_view token = std::string_view(text).substr(i, j - i);
    for (char c : token) {
      if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e' || c == 'D' ||
            c == 'd')) {
        return false;
      }
    }
    float value = 0.0f;
    if (!ParseRealField(token, 0, &value)) return false;
    numbers.push_back(value);
    i = j;
  }
  return true;
}

bool SameNumbers(std::string_view a, std::string_view b) {
  std::vector<float> x;
  std::vector<float> y;
  if (!BlankSeparatedNumbers(a, x) || !BlankSeparatedNumbers(b, y)) return false;
  const std::size_t n = std::max(x.size(), y.size());
  x.resize(n, 0.0f);  // a missing number reads as 0
  y.resize(n, 0.0f);
  return x == y;
}

}  // namespace

bool SameRecordValues(std::string_view old_line, std::string_view new_line) {
  if (UpperKeywordOf(old_line) != UpperKeywordOf(new_line)) return false;
  const std::string_view a = TrimRight(DataOf(old_line));
  const std::string_view b = TrimRight(DataOf(new_line));
  if (a == b) return true;
  // Records whose data are a text (a title, a file name): only the same text is the same value.
  static constexpr std::array<std::string_view, 9> kTextKeywords = {"TITL", "PTIT", "PWDT", "PWBG", "PWWG",
                                                                     "PWUT", "PWPR", "PWSM", "PWFO"};
  const std::array<char, 4> key = UpperKeywordOf(old_line);
  if (std::find(kTextKeywords.begin(), kTextKeywords.end(), std::string_view(key.data(), key.size())) !=
      kTextKeywords.end()) {
    return false;
  }
  if (IsLabelledKeyword(old_line.substr(0, 4))) {
    const auto label = [](std::string_view d) { return TrimRight(d.substr(0, std::min<std::size_t>(10, d.size()))); };
    const auto rest = [](std::string_view d) { return d.size() > 10 ? d.substr(10) : std::string_view(); };
    return label(a) == label(b) && SameNumbers(rest(a), rest(b));
  }
  return SameNumbers(a, b);
}

RecordBuilder::RecordBuilder(std::string_view keyword) : text_(keyword) { text_.resize(10, ' '); }

RecordBuilder& RecordBuilder::Text(std::string_view text, int width) {
  if (width <= 0) {
    text_ += text;
  } else {
    std::string field(text.substr(0, static_cast<std::size_t>(width)));
    field.resize(static_cast<std::size_t>(width), ' ');
    text_ += field;
  }
  return *this;
}

RecordBuilder& RecordBuilder::Blanks(int n) {
  if (n > 0) text_.append(static_cast<std::size_t>(n), ' ');
  return *this;
}

void RecordBuilder::Fail(std::string_view field) {
  if (failed_field_.empty()) failed_field_ = std::string(field);
}

RecordBuilder& RecordBuilder::Integer(long long value, int width, std::string_view field) {
  // The formatter cuts an integer that does not fit; such a value fails instead.
  const int digits = static_cast<int>(std::to_string(value).size());
  if (digits > width || (NeedsBlank() && digits == width)) Fail(field);
  text_ += FormatIntegerField(value, width);
  return *this;
}

RecordBuilder& RecordBuilder::Number(const std::function<std::string(int)>& format, float value, int decimals,
                                     int least, int most, std::string_view field, bool keep) {
  const bool blank = NeedsBlank();
  const auto fits = [&](const std::string& t) { return !HasStars(t) && (!blank || t[0] == ' '); };
  if (keep) {
    // The fewest decimals from the layout's on that give the value back, else the most that fit.
    std::string best;
    for (int d = decimals; d <= most; ++d) {
      const std::string t = format(d);
      if (!fits(t)) break;
      best = t;
      if (ReadsBack(t, value)) break;
    }
    if (!best.empty()) {
      text_ += best;
      return *this;
    }
  }
  for (int d = decimals; d >= least; --d) {
    const std::string t = format(d);
    if (fits(t)) {
      text_ += t;
      return *this;
    }
  }
  Fail(field);
  text_ += format(decimals);
  return *this;
}

RecordBuilder& RecordBuilder::Fixed(float value, int width, int decimals, std::string_view field, bool keep) {
  const auto format = [&](int d) { return FormatFixedField(static_cast<double>(value), width, d); };
  return Number(format, value, decimals, 0, width - 1, field, keep);
}

RecordBuilder& RecordBuilder::Exponent(float value, int width, int decimals, int exponent_digits,
                                       std::string_view field, bool keep) {
  const auto format = [&](int d) {
    return FormatExponentField(static_cast<double>(value), width, d, exponent_digits);
  };
  return Number(format, value, decimals, 1, width, field, keep);
}

RecordLine RecordBuilder::Line() const {
  RecordLine line;
  line.AssignCut(text_);
  return line;
}

void RecordBlock::Add(const RecordBuilder& record) {
  lines.push_back(record.Line());
  if (failed_field.empty() && !record.Ok()) failed_field = record.FailedField();
}

bool WorkingCopyPath(PathText& path) {
  path = g_project_files.work_file;
  return !path.IsBlank() && PrefixDirectory(path, g_project_files.project_dir) == 1;
}

bool LoadWorkingCopy() {
  PathText path;
  if (!WorkingCopyPath(path) || LoadRecordFileToRewrite(path) < 1) {
    WriteConsoleLine(" Error opening parfile ");
    return false;
  }
  return true;
}

bool TakeRecord(std::string_view keyword, const Layout& layout, std::span<const FieldTarget> targets) {
  RecordLine data;
  if (FindRecord(keyword, data) != 1) return false;
  return ReadFields(data.View(), layout, targets);
}

bool TakeRecord(std::string_view keyword, const Layout& layout, std::initializer_list<FieldTarget> targets) {
  return TakeRecord(keyword, layout, std::span<const FieldTarget>(targets.begin(), targets.size()));
}

int FindRawDataPresent() {
  RecordLine data;
  while (FindRecord("PWDT", data) == 1) {
    if (!data.IsBlank()) return 1;
  }
  return 0;
}

void ReadJobControl(const JobControl& defaults) {
  static const Layout layout("(8I5)");
  JobControl& j = g_job_control;
  if (!TakeRecord("JOBT", layout,
                  {&j.job_code, &j.profile_code, &j.phase_count, &j.background_type, &j.excluded_region_count,
                   &j.atom_type_count, &j.weighting, &j.point_step})) {
    j = defaults;
  }
}

RecordBuilder JobControlRecord(const JobControl& job) {
  RecordBuilder r("JOBT");
  r.Integer(job.job_code, 5, "Job")
      .Integer(job.profile_code, 5, "Profile function")
      .Integer(job.phase_count, 5, "Number of phases")
      .Integer(job.background_type, 5, "Background")
      .Integer(job.excluded_region_count, 5, "Number of excluded regions")
      .Integer(job.atom_type_count, 5, "Number of atom types")
      .Integer(job.weighting, 5, "Weighting")
      .Integer(job.point_step, 5, "Refine every ... point");
  return r;
}

bool TakeTextRecord(std::string_view keyword, RecordLine& text) {
  RecordLine line;
  if (!TakeRecordLine(keyword, line)) return false;
  text.AssignCut(DataOf(line.View()));
  return true;
}

namespace {

// The upper-case keywords of the rows of the loaded table before its end line, in order (blank
// for a row that is no record).
std::vector<std::array<char, 4>> TableKeywords() {
  std::vector<std::array<char, 4>> keywords;
  for (int r = 1; r <= kRecordTableRows; ++r) {
    const std::string_view row = g_record_table.rows[static_cast<std::size_t>(r)].View();
    if (IsEndLine(row)) break;
    keywords.push_back(RecordKeywordOf(row));
  }
  return keywords;
}

// A block whose every record stands in the file as it would be written (same values, same
// count of records per keyword) is left out, so the file keeps its lines where they are; in
// the others each record whose old record of the same keyword and rank holds the same values
// takes that old line, so that untouched values keep their text. The file is loaded into the
// record table.
std::vector<std::vector<RecordLine>> KeepUntouchedRecords(const PathText& file,
                                                          std::initializer_list<const RecordBlock*> blocks) {
  std::vector<std::vector<RecordLine>> kept;
  std::vector<std::array<char, 4>> keywords;
  std::vector<RecordLine> rows;
  if (LoadRecordFile(file) >= 1) {
    keywords = TableKeywords();
    for (std::size_t i = 0; i < keywords.size(); ++i) rows.push_back(g_record_table.rows[i + 1]);
  }
  // The rank-th old row of a keyword, or nullptr.
  const auto old_row = [&](const std::array<char, 4>& key, int rank) -> const RecordLine* {
    for (std::size_t i = 0; i < keywords.size(); ++i) {
      if (keywords[i] == key && rank-- == 0) return &rows[i];
    }
    return nullptr;
  };
  const auto old_count = [&](const std::array<char, 4>& key) {
    return static_cast<int>(std::count(keywords.begin(), keywords.end(), key));
  };
  for (const RecordBlock* block : blocks) {
    std::vector<RecordLine> lines = block->lines;
    bool unchanged = !lines.empty();
    std::vector<std::pair<std::array<char, 4>, int>> written;  // records written per keyword
    const auto rank_of = [&](const std::array<char, 4>& key) -> int& {
      for (auto& [k, n] : written) {
        if (k == key) return n;
      }
      written.emplace_back(key, 0);
      return written.back().second;
    };
    for (RecordLine& line : lines) {
      const std::array<char, 4> key = UpperKeywordOf(line.View());
      if (key == std::array<char, 4>{' ', ' ', ' ', ' '}) {
        unchanged = false;
        continue;
      }
      int& rank = rank_of(key);
      if (IsDropLine(line)) continue;  // drops the keyword: unchanged only when it is absent
      const RecordLine* old = old_row(key, rank++);
      if (old != nullptr && SameRecordValues(old->View(), line.View())) {
        // The old text under the keyword in capitals, which drops the old record whatever its case.
        line = *old;
        UpperCaseKeyword(line.Data());
      } else {
        unchanged = false;
      }
    }
    for (const auto& [key, n] : written) {
      if (old_count(key) != n) unchanged = false;
    }
    if (!unchanged) kept.push_back(std::move(lines));
  }
  return kept;
}

}  // namespace

bool WriteRecordBlock(const PathText& file, const RecordBlock& block) { return WriteRecordBlocks(file, {&block}); }

bool WriteRecordBlocks(const PathText& file, std::initializer_list<const RecordBlock*> blocks) {
  const std::vector<std::vector<RecordLine>> kept = KeepUntouchedRecords(file, blocks);
  std::vector<RecordBlockEdit> edits;
  edits.reserve(kept.size());
  for (const std::vector<RecordLine>& lines : kept) {
    if (!lines.empty()) edits.push_back({std::span<const RecordLine>(lines.data(), lines.size())});
  }
  if (edits.empty()) return true;
  if (!RewriteRecordBlocks(file, edits)) {
    LogStatus(kWriteFailedStatus);
    return false;
  }
  return true;
}

int WriteEditorBlocks(std::initializer_list<const RecordBlock*> blocks) {
  const int result = g_editor_requests.dialog_result;
  if (result != kDialogOk && result != kDialogRun) return kDialogCancel;
  PathText path;
  if (!WorkingCopyPath(path) || !WriteRecordBlocks(path, blocks)) return kEditorWriteFailed;
  return result;
}

}  // namespace torval
