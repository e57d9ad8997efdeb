#include "editors/project/record_block.h"

#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "workbench/status_line.h"

namespace torval {

namespace {

bool HasStars(const std::string& text) { return text.find('*') != std::string::npos; }

// The value read back from its written text equals the value.
bool ReadsBack(const std::string& text, float value) {
  float back = 0.0f;
  return ParseRealField(text, 0, &back) && back == value;
}

}  // namespace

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
  if (!WorkingCopyPath(path) || LoadRecordFile(path) < 1) {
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

bool WriteRecordBlock(const PathText& file, const RecordBlock& block) { return WriteRecordBlocks(file, {&block}); }

bool WriteRecordBlocks(const PathText& file, std::initializer_list<const RecordBlock*> blocks) {
  std::vector<RecordBlockEdit> edits;
  edits.reserve(blocks.size());
  for (const RecordBlock* block : blocks) {
    if (block->Count() > 0) edits.push_back({std::span<const RecordLine>(block->lines.data(), block->lines.size())});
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
