// Batch runs of several projects and the closing dialogue.
#include "engine/run/batch.h"

#include <fstream>
#include <limits>
#include <string>
#include <utility>

#include "console/console.h"
#include "engine/run/output_names.h"
#include "engine/run/run_engine.h"
#include "engine/state.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_rewrite.h"
#include "records/text_utils.h"

namespace torval {
namespace {

// A project that ran in the batch, its working copy and what the run left in it.
struct BatchRun {
  PathText project;
  PathText working_copy;
  std::string written;
};

// The whole of a working copy a run wrote; false when it cannot be read.
bool ReadWorkingCopyBytes(const PathText& working_copy, std::string& bytes) {
  return ReadFileStart(NativePath(working_copy.View()), std::numeric_limits<std::size_t>::max(), bytes);
}

// Set by RunBatch for the length of a batch.
std::vector<std::string> g_batch_project_files;

// The next line without its line end; false at the end of the file.
bool ReadBatchLine(std::istream& batch, std::string& line) {
  // One character more than a path holds, so that a longer project name is still refused.
  if (!ReadLineCut(batch, line, static_cast<std::size_t>(kPathWidth) + 1)) return false;
  PumpMessages();
  return true;
}

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

// ".rec" added to a project path whose file name has no point; false when it does not fit.
bool AddRecExtension(PathText& path) {
  FixedText<3> extension;
  extension.Assign("rec");
  return EnsureFileExtension(path, extension) == 1;
}

void ConsoleLine(std::string_view text) { WriteConsoleLine(FormatFields(Layout("A"), {std::string(text)})); }

// The first character of one console line, upper-cased; blank for an empty line.
char ReadAnswer() {
  char buffer[82] = {};
  const int count = ReadConsoleLine(buffer, static_cast<int>(sizeof buffer));
  char answer = ' ';
  if (count > 0 && buffer[0] != '\r' && buffer[0] != '\n') answer = buffer[0];
  UpperCaseChar(answer);
  return answer;
}

// A project line of a chained-run or edit-run file that the batch may not write records into:
// false after its console line.
bool MayWriteProject(const PathText& path, bool may_be_missing) {
  const std::string refusal = BatchProjectRefusal(path.View(), may_be_missing);
  if (refusal.empty()) return true;
  ConsoleLine(" " + refusal);
  return false;
}

// The project paths of the batch file as its loop reads them (a project list up to its first
// blank line; for the other kinds each project line, its record block passed over); the file
// is read again from its start afterwards.
std::vector<std::string> ReadBatchProjects(std::istream& batch, bool with_blocks) {
  std::vector<std::string> projects;
  PathText path;
  std::string line;
  while (ReadBatchLine(batch, line) && !IsBlankLine(line) && path.Assign(line) && AddRecExtension(path)) {
    projects.push_back(path.Str());
    if (with_blocks) ReadRecordBlock(batch);
  }
  batch.clear();
  batch.seekg(0);
  return projects;
}

// Copies each run's working copy over its project file, after the question; all or one by one.
void UpdateDialogue(const std::vector<BatchRun>& runs) {
  WriteConsoleLine("");
  WriteConsoleLine("");
  ConsoleLine("Do you want to update project files");
  WriteConsoleLine("");
  WriteConsoleText(FormatFields(Layout("A"), {"(A)LL / (O)ne-by-one / (N)one : "}));
  const char answer = ReadAnswer();
  if (answer != 'A' && answer != 'O') return;
  for (const BatchRun& run : runs) {
    const std::string path = run.project.Str();
    if (answer == 'O') {
      ConsoleLine("Do you want to update " + path + "?");
      if (ReadAnswer() == 'N') continue;
    }
    // Only the records the project's own run wrote replace it: a later project of the list may
    // have written its working copy under the same name, or another program changed it while
    // the question waited.
    std::string now;
    if (!ReadWorkingCopyBytes(run.working_copy, now) || now != run.written) {
      ConsoleLine("Error updating " + path + ": " + run.working_copy.Str() +
                  " no longer holds what its run wrote; the project file is as it was");
    } else if (CopyFileOver(run.working_copy, run.project) == 1) {
      ConsoleLine(path + " updated");
    } else {
      ConsoleLine("Error updating " + path);
    }
  }
}

// A project list (every project up to the first blank line) or an edit-run file (each group's
// block applied to its project before the run), then the dialogue.
int RunListedProjects(std::istream& batch, const ProjectRunner& run_project, bool with_blocks) {
  std::vector<BatchRun> runs;
  PathText path;
  int read = 0;
  while ((read = ReadBatchProjectLine(batch, path)) == 1) {
    if (with_blocks) {
      const std::vector<RecordLine> block = ReadRecordBlock(batch);
      if (!MayWriteProject(path, false)) return 1;
      ApplyRecordBlock(path, block);
    }
    PathText run_path = path;
    if (run_project(run_path) != 0) return 1;
    BatchRun& ran = runs.emplace_back(BatchRun{path, g_engine_file_names.parameter_file, {}});
    ReadWorkingCopyBytes(ran.working_copy, ran.written);
  }
  if (read < 0) return 1;
  UpdateDialogue(runs);
  return 0;
}

// A chained-run file: each project starts from the working copy of the one before.
int RunChainedFile(std::istream& batch, const ProjectRunner& run_project) {
  PathText current;
  int read = ReadBatchProjectLine(batch, current);
  if (read == 1 && !MayWriteProject(current, false)) return 1;
  while (read == 1) {
    ApplyRecordBlock(current, ReadRecordBlock(batch));
    PathText run_path = current;
    if (run_project(run_path) != 0) return 1;
    const PathText working_copy = g_engine_file_names.parameter_file;
    const std::string current_name = current.Str();
    if (CopyFileOver(working_copy, current) == 1) {
      ConsoleLine(current_name + " updated");
    } else {
      ConsoleLine("Error updating " + current_name);
    }
    PathText next;
    read = ReadBatchProjectLine(batch, next);
    if (read != 1) break;
    if (!MayWriteProject(next, true)) return 1;
    if (CopyFileOver(working_copy, next) != 1) ConsoleLine("Error copying rec file");
    current = next;
  }
  return read < 0 ? 1 : 0;
}

}  // namespace

const std::vector<std::string>& BatchProjectFiles() { return g_batch_project_files; }

int ReadBatchProjectLine(std::istream& batch, PathText& path) {
  std::string line;
  if (!ReadBatchLine(batch, line) || IsBlankLine(line)) return 0;
  if (!path.Assign(line)) {
    ConsoleLine(" Path too long in batch file: " + line.substr(0, 40) + "...");
    return -1;
  }
  return AddRecExtension(path) ? 1 : -1;
}

std::vector<RecordLine> ReadRecordBlock(std::istream& batch) {
  std::vector<RecordLine> block;
  std::string line;
  while (static_cast<int>(block.size()) < kMaxBatchBlockLines && ReadBatchLine(batch, line) && !IsBlankLine(line)) {
    RecordLine record;
    record.AssignCut(line);
    for (int i = 0; i < 4; ++i) UpperCaseChar(record[i]);
    block.push_back(record);
  }
  return block;
}

void ApplyRecordBlock(const PathText& project_file, std::span<const RecordLine> block) {
  if (block.empty()) return;
  const int count = static_cast<int>(block.size());
  if (UpdateRecords(project_file, count, block) <= 0) AddRecords(project_file, count, block);
}

int RunBatch(int kind, const PathText& batch_path, const ProjectRunner& run_project) {
  const std::string native = NativePath(batch_path.View());
  std::ifstream batch;
  if (IsRegularFile(native)) batch.open(native, std::ios::binary);
  if (!batch.is_open()) {
    static constexpr const char* kOpenErrors[] = {"", "Error opening mlt file", "Error opening exp file",
                                                  "Error opening edt file"};
    ConsoleLine(kind >= 1 && kind <= 3 ? kOpenErrors[kind] : "Error opening batch file");
    return 1;
  }
  // The list's project files stay out of reach of its runs' outputs until the batch ends.
  struct BatchScope {
    ~BatchScope() { g_batch_project_files.clear(); }
  } scope;
  g_batch_project_files = ReadBatchProjects(batch, kind != kRunProjectList);
  switch (kind) {
    case kRunProjectList:
      return RunListedProjects(batch, run_project, false);
    case kRunChainedFile:
      return RunChainedFile(batch, run_project);
    case kRunEditRunFile:
      return RunListedProjects(batch, run_project, true);
    default:
      return 1;
  }
}

}  // namespace torval
