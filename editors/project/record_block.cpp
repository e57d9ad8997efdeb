#include "editors/project/record_block.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "project/dialog_numbers.h"
#include "records/file_ops.h"
#include "records/neutral_records.h"
#include "records/record_kinds.h"
#include "records/record_lines.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "records/record_values.h"
#include "records/text_utils.h"
#include "project/status_line.h"

namespace torval {

namespace {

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

// Whether two lists of values are the same, a missing value reading as 0.
bool SameValues(std::vector<float> x, std::vector<float> y) {
  const std::size_t n = std::max(x.size(), y.size());
  x.resize(n, 0.0f);
  y.resize(n, 0.0f);
  return x == y;
}

bool SameNumbers(std::string_view a, std::string_view b) {
  std::vector<float> x;
  std::vector<float> y;
  return BlankSeparatedNumbers(a, x) && BlankSeparatedNumbers(b, y) && SameValues(x, y);
}

}  // namespace

bool SameRecordValues(std::string_view old_line, std::string_view new_line) {
  if (UpperKeywordOf(old_line) != UpperKeywordOf(new_line)) return false;
  const std::string_view a = TrimRight(DataOf(old_line));
  const std::string_view b = TrimRight(DataOf(new_line));
  if (a == b) return true;
  // Records whose data are a text (a title, a file name, a symbol): only the same text is the
  // same value.
  const std::array<char, 4> key = UpperKeywordOf(old_line);
  if (RecordKindIs(std::string_view(key.data(), key.size()), [](const RecordKind& kind) { return kind.Has(kTextRecord); })) {
    return false;
  }
  if (IsLabelledKeyword(old_line.substr(0, 4))) {
    const auto label = [](std::string_view d) { return TrimRight(d.substr(0, std::min<std::size_t>(10, d.size()))); };
    const auto rest = [](std::string_view d) { return d.size() > 10 ? d.substr(10) : std::string_view(); };
    return label(a) == label(b) && SameNumbers(rest(a), rest(b));
  }
  return SameNumbers(a, b);
}

bool SameFieldValues(std::string_view old_line, std::string_view new_line) {
  if (SameRecordValues(old_line, new_line)) return true;
  const std::string fields = WithoutRecordNote(old_line, CountRecordValues(new_line));
  return fields != old_line && SameRecordValues(fields, new_line);
}

namespace {

// The place of a line that is no record: after the rank-th record of a keyword, before the first
// record (rank -1), or from the end line on (rank -2).
struct LineAnchor {
  std::array<char, 4> keyword{' ', ' ', ' ', ' '};
  int rank = -1;
  auto operator<=>(const LineAnchor&) const = default;
};

// The lines of a record file: its records by keyword in their order, and every other line (and
// every line from the end line on) in its order after the record it follows.
struct FileValues {
  std::vector<std::pair<std::array<char, 4>, std::vector<std::string_view>>> records;
  // The other lines, those after one record together, in the order of the records they follow.
  std::vector<std::pair<LineAnchor, std::vector<std::string_view>>> others;

  // The records of `keyword` in their order; nullptr when the file holds none.
  const std::vector<std::string_view>* RecordsOf(const std::array<char, 4>& keyword) const {
    for (const auto& entry : records) {
      if (entry.first == keyword) return &entry.second;
    }
    return nullptr;
  }
};

// The numbers of a record line (after the label of a labelled keyword) as its reader takes them
// (TakeValuesAsRead); false when its data are not numbers.
bool ValuesAsRead(std::string_view line, std::vector<float>& values) {
  std::string_view data = DataOf(line);
  if (IsLabelledKeyword(line.substr(0, 4))) data = data.size() > 10 ? data.substr(10) : std::string_view();
  if (!BlankSeparatedNumbers(data, values)) return false;
  const std::array<char, 4> key = UpperKeywordOf(line);
  TakeValuesAsRead(std::string_view(key.data(), key.size()), values);
  return true;
}

// Whether two records of one keyword are read alike: they hold the same values
// (SameRecordValues), or, for a keyword whose data are neither a text nor labelled, numbers that
// are read as the same values.
bool ReadAlike(std::string_view a, std::string_view b) {
  if (SameRecordValues(a, b)) return true;
  const std::array<char, 4> key = UpperKeywordOf(a);
  const bool text = RecordKindIs(std::string_view(key.data(), key.size()),
                                 [](const RecordKind& kind) { return kind.Has(kTextRecord); });
  std::vector<float> x;
  std::vector<float> y;
  return !text && !IsLabelledKeyword(a.substr(0, 4)) && ValuesAsRead(a, x) && ValuesAsRead(b, y) &&
         SameValues(x, y);
}

// Whether the record `line` of the file `file` holds its keyword's neutral form (NeutralRecord),
// and so reads as no record of its keyword.
bool IsNeutralRecord(std::string_view line, const FileValues& file) {
  const std::array<char, 4> key = UpperKeywordOf(line);
  const NeutralRecord* neutral = FindNeutralRecord(std::string_view(key.data(), key.size()));
  if (neutral == nullptr) return false;
  std::vector<float> expected(neutral->values.begin(), neutral->values.end());
  if (!neutral->first_from.empty()) {
    std::array<char, 4> from{' ', ' ', ' ', ' '};
    std::copy_n(neutral->first_from.begin(), std::min<std::size_t>(4, neutral->first_from.size()), from.begin());
    const std::vector<std::string_view>* source = file.RecordsOf(from);
    std::vector<float> numbers;
    if (source == nullptr || !BlankSeparatedNumbers(DataOf(source->front()), numbers) || numbers.empty()) return false;
    expected[0] = numbers[0];
  }
  std::vector<float> values;
  return ValuesAsRead(line, values) && SameValues(values, expected);
}

FileValues ValuesOf(std::string_view bytes) {
  FileValues values;
  struct Other {
    std::string_view text;
    LineAnchor anchor;
  };
  std::vector<Other> others;
  // The records in file order, for the anchors: keyword and rank.
  std::vector<LineAnchor> records;
  RecordFileLines lines(bytes);
  bool ended = false;
  for (RecordFileLine line; lines.Next(line);) {
    ended = ended || line.IsEnd();
    if (ended || !line.IsRecord()) {
      // Anchored after the records before it (a neutral record, read as none, passed over below).
      const int before = static_cast<int>(records.size());
      others.push_back({line.text, ended ? LineAnchor{{' ', ' ', ' ', ' '}, -2} : LineAnchor{{}, before}});
      continue;
    }
    auto it = std::find_if(values.records.begin(), values.records.end(),
                           [&](const auto& k) { return k.first == line.keyword; });
    if (it == values.records.end()) it = values.records.insert(values.records.end(), {line.keyword, {}});
    it->second.push_back(line.text);
    records.push_back({line.keyword, static_cast<int>(it->second.size()) - 1});
  }
  // A line follows the last record before it that is not in its keyword's neutral form.
  std::vector<char> neutral(records.size(), 0);
  for (std::size_t r = 0; r < records.size(); ++r) {
    const LineAnchor& a = records[r];
    neutral[r] = IsNeutralRecord((*values.RecordsOf(a.keyword))[static_cast<std::size_t>(a.rank)], values) ? 1 : 0;
  }
  for (Other& other : others) {
    if (other.anchor.rank != -2) {
      int before = other.anchor.rank;  // the records before the line
      while (before > 0 && neutral[static_cast<std::size_t>(before - 1)] != 0) --before;
      other.anchor = before > 0 ? records[static_cast<std::size_t>(before - 1)] : LineAnchor{};
    }
    auto at = std::find_if(values.others.begin(), values.others.end(),
                           [&](const auto& entry) { return entry.first == other.anchor; });
    if (at == values.others.end()) at = values.others.insert(values.others.end(), {other.anchor, {}});
    at->second.push_back(other.text);
  }
  std::sort(values.others.begin(), values.others.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  return values;
}

// Whether every record of `one` holds the values of the record of the same keyword and rank in
// `other`, or, where `other` holds none, the neutral form of its keyword.
bool RecordsHeldIn(const FileValues& one, const FileValues& other) {
  for (const auto& entry : one.records) {
    const std::vector<std::string_view>& lines = entry.second;
    const std::vector<std::string_view>* theirs = other.RecordsOf(entry.first);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const bool held = theirs != nullptr && i < theirs->size() ? ReadAlike(lines[i], (*theirs)[i])
                                                                : IsNeutralRecord(lines[i], one);
      if (!held) return false;
    }
  }
  return true;
}

}  // namespace

bool SameRecordFileValues(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const FileValues x = ValuesOf(a);
  const FileValues y = ValuesOf(b);
  return x.others == y.others && RecordsHeldIn(x, y) && RecordsHeldIn(y, x);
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

void RecordBuilder::EndsByColumn80(std::string_view field) {
  if (static_cast<int>(text_.size()) > kRecordWidth) Fail(field, "It would end beyond column 80 of its record.");
}

void RecordBuilder::Fail(std::string_view field, std::string_view hint, const RefusalOffer& offer) {
  if (!failed_field_.empty()) return;
  failed_field_ = std::string(field);
  failed_hint_ = std::string(hint);
  failed_offer_ = offer;
  failed_offer_.field = failed_field_;
  failed_number_ = numbers_ + 1;
}

RecordPlace RecordBuilder::Place(int room, bool point) const {
  return {std::string_view(text_).substr(0, 4), numbers_ + 1, room, point};
}

void RecordBuilder::CheckRange(float value, std::string_view field) {
  RefusalOffer offer;
  const std::string refusal = OutOfRangeText(field, text_.substr(0, 4), ++numbers_, value, &offer);
  if (refusal.empty() || !failed_field_.empty()) return;
  Fail(field, {}, offer);
  out_of_range_ = refusal;
}

std::string RecordBuilder::FailedText() const {
  if (failed_field_.empty()) return {};
  if (!out_of_range_.empty()) return out_of_range_;
  return NotFittingText(failed_field_, failed_hint_, {std::string_view(text_).substr(0, 4), failed_number_});
}

RecordBuilder& RecordBuilder::Integer(long long value, int width, std::string_view field, Digits digits) {
  given_ = given_ || digits == Digits::kGiven;
  // The formatter cuts an integer that does not fit; such a value fails instead.
  const int length = static_cast<int>(std::to_string(value).size());
  const bool blank = NeedsBlank();
  const int room = blank ? width - 1 : width;
  if (length > width || (blank && length == width)) {
    RefusalOffer offer;
    const std::string hint = HoldsNumbersText(room, false, Place(room, false), &offer);
    Fail(field, hint, offer);
  }
  text_ += FormatIntegerField(value, width);
  EndsByColumn80(field);
  CheckRange(static_cast<float>(value), field);
  return *this;
}

RecordBuilder& RecordBuilder::Number(const std::function<std::string(int)>& format, const std::string& whole,
                                     const std::function<std::string()>& nearest, int decimals, int least,
                                     std::string_view field, Digits digits) {
  given_ = given_ || digits == Digits::kGiven;
  const bool blank = NeedsBlank();
  const int width = static_cast<int>(format(decimals).size());
  const int room = blank ? width - 1 : width;
  if (digits != Digits::kLayout) {
    if (!whole.empty()) {
      text_ += whole;
      EndsByColumn80(field);
      return *this;
    }
    // The field cannot hold the value whole: what it can hold comes closest with most decimals.
    const std::string closest = nearest();
    if (digits == Digits::kKept && !closest.empty()) {
      text_ += closest;
      EndsByColumn80(field);
      return *this;
    }
    RefusalOffer offer;
    const std::string hint = FieldHoldsText(closest, room, true, Place(room, true), &offer);
    Fail(field, hint, offer);
    text_ += format(decimals);
    return *this;
  }
  for (int d = decimals; d >= least; --d) {
    const std::string t = StandingField(format(d), blank);
    if (!t.empty()) {
      text_ += t;
      EndsByColumn80(field);
      return *this;
    }
  }
  RefusalOffer offer;
  const std::string hint = HoldsNumbersText(room, true, Place(room, true), &offer);
  Fail(field, hint, offer);
  text_ += format(decimals);
  return *this;
}

std::string RecordBuilder::Whole(const std::function<std::string(int)>& whole_in, int width, Digits digits) const {
  if (digits == Digits::kLayout) return {};
  std::string whole = whole_in(width);
  // A kept value wider than its field (a free-form record may hold one) keeps its digits in a
  // wider field, within the record's 80 columns.
  const int room = kRecordWidth - static_cast<int>(text_.size());
  for (int w = width + 1; whole.empty() && digits == Digits::kKept && w <= room; ++w) whole = whole_in(w);
  return whole;
}

RecordBuilder& RecordBuilder::Fixed(float value, int width, int decimals, std::string_view field, Digits digits) {
  const double shown = WholeNumberValue(value);
  const auto format = [&](int d) { return FormatFixedField(shown, width, d); };
  const bool blank = NeedsBlank();
  const auto whole_in = [&](int w) { return WholeFixedField(value, w, decimals, blank); };
  const auto nearest = [&] { return NearestFixedField(value, width, blank); };
  Number(format, Whole(whole_in, width, digits), nearest, decimals, 0, field, digits);
  CheckRange(value, field);
  return *this;
}

RecordBuilder& RecordBuilder::Exponent(float value, int width, int decimals, int exponent_digits,
                                       std::string_view field, Digits digits) {
  const double shown = WholeNumberValue(value);
  const auto format = [&](int d) { return FormatExponentField(shown, width, d, exponent_digits); };
  const bool blank = NeedsBlank();
  const auto whole_in = [&](int w) { return WholeExponentField(value, w, decimals, exponent_digits, blank); };
  const auto nearest = [&] { return NearestExponentField(value, width, exponent_digits, blank); };
  Number(format, Whole(whole_in, width, digits), nearest, decimals, 1, field, digits);
  CheckRange(value, field);
  return *this;
}

RecordLine RecordBuilder::Line() const {
  RecordLine line;
  line.AssignCut(text_);
  return line;
}

void RecordBlock::Add(const RecordBuilder& record) {
  lines.push_back(record.Line());
  given.push_back(record.Given() ? 1 : 0);
  if (failed_field.empty() && !record.Ok()) {
    failed_field = record.FailedField();
    failed_hint = record.FailedHint();
    failed_text = record.FailedText();
    failed_out_of_range = record.FailedOutOfRange();
    failed_offer = record.FailedOffer();
  }
}

bool WorkingCopyPath(PathText& path) {
  path = g_project_files.work_file;
  return !path.IsBlank() && PrefixDirectory(path, g_project_files.project_dir) == 1;
}

namespace {

// The records of the working copy as LoadWorkingCopy loaded it: keyword and data as
// FindRecord gives them, a note after the fields left out.
struct LoadedRecord {
  std::array<char, 4> keyword{};
  RecordLine data;
};

std::vector<LoadedRecord>& LoadedRecords() {
  static std::vector<LoadedRecord> records;
  return records;
}

// The records the editor's reading left (RememberLinesNotRead).
std::vector<KeptRecordLine>& RememberedLines() {
  static std::vector<KeptRecordLine> lines;
  return lines;
}

std::vector<UnreadRecordLine>& UnreadList() {
  static std::vector<UnreadRecordLine> lines;
  return lines;
}

}  // namespace

std::span<const UnreadRecordLine> UnreadRecords() { return UnreadList(); }
void ForgetUnreadRecords() { UnreadList().clear(); }
void RememberUnreadRecord(const FoundRecord& found, std::string_view refusal) {
  UnreadList().push_back({{found.line_number, found.line}, std::string(refusal)});
}
std::string UnreadRecordsNotice() {
  std::vector<UnreadLine> lines;
  for (const UnreadRecordLine& k : UnreadList()) lines.push_back({k.number, k.line.View(), {}, k.refusal});
  return UnreadRecordsText(lines);
}

void RememberLinesNotRead() { RememberedLines() = RecordLinesNotRead(); }

std::span<const KeptRecordLine> LinesNotRead() { return RememberedLines(); }

bool LoadWorkingCopy() {
  LoadedRecords().clear();
  RememberedLines().clear();
  ForgetUnreadRecords();
  PathText path;
  if (!WorkingCopyPath(path) || LoadRecordFileToRewrite(path) < 1) {
    WriteConsoleLine(" Error opening parfile ");
    return false;
  }
  ForEachLoadedLine([](const NumberedLine& line) {
    if (!line.IsRecord()) return true;  // prose takes no rank among the records
    LoadedRecord record;
    record.keyword = line.keyword;
    // The values as a run reads them: a note after the fields is no value.
    RecordLine values;
    AssignRecordCut(values, WithoutRecordNote(g_record_table.rows[static_cast<std::size_t>(line.number)].View()));
    RecordTextOf(values, record.data);
    LoadedRecords().push_back(record);
    return true;
  });
  return true;
}

std::string RecordNumberText(std::string_view keyword, int rank, int item) {
  std::array<char, 4> key{' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < key.size() && i < keyword.size(); ++i) {
    const char c = keyword[i];
    key[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const LoadedRecord& record : LoadedRecords()) {
    if (record.keyword != key || rank-- != 0) continue;
    // All-numeric data stand as a comma list.
    const std::string_view data = TrimRight(record.data.View());
    std::size_t start = 0;
    for (int n = 1; start <= data.size(); ++n) {
      std::size_t end = data.find(',', start);
      if (end == std::string_view::npos) end = data.size();
      const std::string_view number = data.substr(start, end - start);
      if (number.empty() || number.find(' ') != std::string_view::npos) return {};
      if (n == item) return std::string(number);
      start = end + 1;
    }
    return {};
  }
  return {};
}

bool TakeRecord(std::string_view keyword, const Layout& layout, std::span<const FieldTarget> targets) {
  FoundRecord found;
  // Read as the run reads it: its note apart, each field a number.
  std::string refusal;
  const int read = FindRecordValues(keyword, layout, targets, found, &refusal);
  if (read == -1) RememberUnreadRecord(found, refusal);
  return read == 1;
}

bool TakeRecord(std::string_view keyword, const Layout& layout, std::initializer_list<FieldTarget> targets) {
  return TakeRecord(keyword, layout, std::span<const FieldTarget>(targets.begin(), targets.size()));
}

std::string RawDataName() {
  for (const LoadedRecord& record : LoadedRecords()) {
    if (std::string_view(record.keyword.data(), record.keyword.size()) != "PWDT") continue;
    // The first record names the file, as a run reads it.
    const std::string_view data = record.data.View();
    return std::string(TrimRight(data.substr(0, std::min<std::size_t>(data.size(), kFileNameWidth))));
  }
  return {};
}

int FindRawDataPresent() {
  RecordLine data;
  while (FindRecord("PWDT", data) == 1) {
    if (!data.IsBlank()) return 1;
  }
  return 0;
}

JobControl ReadJobControl(const JobControl& defaults) {
  static const Layout layout("(8I5)");
  JobControl& j = g_job_control;
  if (!TakeRecord("JOBT", layout,
                  {&j.job_code, &j.profile_code, &j.phase_count, &j.background_type, &j.excluded_region_count,
                   &j.atom_type_count, &j.weighting, &j.point_step})) {
    j = defaults;
  }
  return j;
}

RecordBuilder JobControlRecord(const JobControl& job, const JobControl& read) {
  const auto digits = [](int now, int was) { return KeptOrGiven(now == was); };
  RecordBuilder r("JOBT");
  r.Integer(job.job_code, 5, "Job", digits(job.job_code, read.job_code))
      .Integer(job.profile_code, 5, "Profile function", digits(job.profile_code, read.profile_code))
      .Integer(job.phase_count, 5, "Number of phases", digits(job.phase_count, read.phase_count))
      .Integer(job.background_type, 5, "Background", digits(job.background_type, read.background_type))
      .Integer(job.excluded_region_count, 5, "Number of excluded regions",
               digits(job.excluded_region_count, read.excluded_region_count))
      .Integer(job.atom_type_count, 5, "Number of atom types", digits(job.atom_type_count, read.atom_type_count))
      .Integer(job.weighting, 5, "Weighting", digits(job.weighting, read.weighting))
      .Integer(job.point_step, 5, "Refine every ... point", digits(job.point_step, read.point_step));
  return r;
}

bool TakeTextRecord(std::string_view keyword, RecordLine& text, FoundRecord& found) {
  RecordLine joined;
  if (FindRecord(keyword, joined, found) != 1) return false;
  text.AssignCut(DataOf(found.line.View()));
  return true;
}

bool TakeTextRecord(std::string_view keyword, RecordLine& text) {
  FoundRecord found;
  return TakeTextRecord(keyword, text, found);
}

namespace {

// The upper-case keywords of the rows of the loaded table before its end line, in order (blank
// for a row that is no record).
std::vector<std::array<char, 4>> TableKeywords() {
  std::vector<std::array<char, 4>> keywords;
  ForEachLoadedLine([&](const NumberedLine& line) {
    keywords.push_back(line.keyword);
    return true;
  });
  return keywords;
}

// A block whose every record stands in the file as it would be written (same values, same
// count of records per keyword) is left out, so the file keeps its lines where they are; in
// the others each record whose old record of the same keyword and rank holds the same values
// takes that old line, so that untouched values keep their text. The file is loaded into the
// record table.
std::vector<std::vector<RecordLine>> KeepUntouchedRecords(const PathText& file,
                                                          std::span<const RecordBlock* const> blocks,
                                                          std::span<const KeptRecordLine> not_read) {
  std::vector<std::vector<RecordLine>> kept;
  std::vector<std::array<char, 4>> keywords;
  std::vector<RecordLine> rows;
  if (LoadRecordFile(file) >= 1) {
    keywords = TableKeywords();
    for (std::size_t i = 0; i < keywords.size(); ++i) {
      rows.push_back(g_record_table.rows[i + 1]);
      // A line that the rewrite keeps as it stands is no old record of the block's.
      const int number = static_cast<int>(i) + 1;
      if (std::any_of(not_read.begin(), not_read.end(),
                      [&](const KeptRecordLine& k) { return k.number == number && k.line == rows.back(); })) {
        keywords[i] = {' ', ' ', ' ', ' '};
      }
    }
  }
  // The rank-th old row of a keyword, or nullptr.
  const auto old_row = [&](const std::array<char, 4>& key, int rank) -> const RecordLine* {
    for (std::size_t i = 0; i < keywords.size(); ++i) {
      if (keywords[i] == key && rank-- == 0) return &rows[i];
    }
    return nullptr;
  };
  // Whether the old row is a record that the reading could not read.
  const auto unread = [&](const RecordLine* row) {
    const std::span<const UnreadRecordLine> list = UnreadRecords();
    return std::any_of(list.begin(), list.end(), [&](const UnreadRecordLine& k) {
      return k.number >= 1 && static_cast<std::size_t>(k.number) <= rows.size() && &rows[static_cast<std::size_t>(k.number - 1)] == row &&
             k.line == *row;
    });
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
    for (std::size_t n = 0; n < lines.size(); ++n) {
      RecordLine& line = lines[n];
      const bool given = n < block->given.size() && block->given[n] != 0;
      const std::array<char, 4> key = UpperKeywordOf(line.View());
      if (key == std::array<char, 4>{' ', ' ', ' ', ' '}) {
        unchanged = false;
        continue;
      }
      int& rank = rank_of(key);
      if (IsDropLine(line)) {
        // The keyword alone drops its old records. With none to drop it is left out, so that a
        // block appended at the end writes no empty record (the next write would drop it).
        if (old_count(key) == 0) line.Clear();
        continue;  // unchanged only when the keyword is absent
      }
      const RecordLine* old = old_row(key, rank++);
      // A record that did not read stays as it stands while none of its values was given; one
      // whose fields hold the values written stays as it stands, its note too.
      if (old != nullptr && (SameFieldValues(old->View(), line.View()) || (!given && unread(old)))) {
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
    if (unchanged) continue;
    std::erase_if(lines, [](const RecordLine& line) { return line.IsBlank(); });
    kept.push_back(std::move(lines));
  }
  return kept;
}

}  // namespace

bool WriteRecordBlock(const PathText& file, const RecordBlock& block) { return WriteRecordBlocks(file, {&block}); }

bool PrepareRecordBlocksWrite(const PathText& file, std::initializer_list<const RecordBlock*> blocks,
                              PreparedRewrite& rewrite, std::span<const KeptRecordLine> kept) {
  return PrepareRecordBlocksWrite(file, std::span<const RecordBlock* const>(blocks.begin(), blocks.size()), rewrite,
                                  kept);
}

bool PrepareRecordBlocksWrite(const PathText& file, std::span<const RecordBlock* const> blocks,
                              PreparedRewrite& rewrite, std::span<const KeptRecordLine> kept) {
  const std::vector<std::vector<RecordLine>> written = KeepUntouchedRecords(file, blocks, kept);
  std::vector<RecordBlockEdit> edits;
  edits.reserve(written.size());
  for (const std::vector<RecordLine>& lines : written) {
    if (!lines.empty()) edits.push_back({std::span<const RecordLine>(lines.data(), lines.size())});
  }
  if (!edits.empty()) return PrepareRecordBlocks(file.View(), edits, rewrite, kept);
  rewrite = PreparedRewrite{};
  rewrite.name = file.Str();
  return true;
}

bool WriteRecordBlocksUnlogged(const PathText& file, std::initializer_list<const RecordBlock*> blocks,
                               std::span<const KeptRecordLine> kept) {
  PreparedRewrite rewrite;
  return PrepareRecordBlocksWrite(file, blocks, rewrite, kept) && WritePreparedRewrites({&rewrite, 1});
}

bool WriteRecordBlocks(const PathText& file, std::initializer_list<const RecordBlock*> blocks,
                       std::span<const KeptRecordLine> kept) {
  if (WriteRecordBlocksUnlogged(file, blocks, kept)) return true;
  LogStatus(kWriteFailedStatus);
  return false;
}

std::string WriteDialogBlocks(const PathText& file, std::initializer_list<const RecordBlock*> blocks,
                              const std::function<bool()>& before) {
  return DialogWriteFailure(
      [&] { return (!before || before()) && WriteRecordBlocksUnlogged(file, blocks, LinesNotRead()); },
      kWriteFailedStatus);
}

std::string WriteEditorBlocks(std::initializer_list<const RecordBlock*> blocks) {
  PathText path;
  return DialogWriteFailure(
      [&] { return WorkingCopyPath(path) && WriteRecordBlocksUnlogged(path, blocks, LinesNotRead()); },
      kWriteFailedStatus);
}

int EditorResult() {
  const int result = g_editor_requests.dialog_result;
  return result == kDialogOk || result == kDialogRun ? result : kDialogCancel;
}

}  // namespace torval
