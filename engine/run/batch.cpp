// Batch runs of several projects and the closing dialogue.
#include "engine/run/batch.h"

#include <fstream>
#include <limits>
#include <string>
#include <utility>

#include "console/console.h"
#include "engine/run/output_names.h"
#include "engine/run/run_engine.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_rewrite.h"
#include "records/text_utils.h"

namespace torval {
namespace {

// A project that ran in the batch and what its run wrote to the working copy.
struct BatchRun {
  PathText project;
  WrittenWorkingCopy working_copy;
};

// The whole of a file; false when it cannot be read.
bool ReadWholeFile(const PathText& path, std::string& bytes) {
  return ReadFileStart(NativePath(path.View()), std::numeric_limits<std::size_t>::max(), bytes);
}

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

// Puts over `project` the working copy that its run wrote, as the run wrote it: only while the
// working copy still holds those bytes (a later project of the batch may have written its own
// under the same name, or another program changed it meanwhile). True after the console line
// "<project> updated"; false after a line that says why the project file is as it was.
bool PutWorkingCopyOverProject(const PathText& project, const WrittenWorkingCopy& copy) {
  const std::string path = project.Str();
  if (!copy.written) {
    ConsoleLine(path + " left as it was: its run wrote no working copy");
    return false;
  }
  std::string now;
  if (!ReadWholeFile(copy.path, now) || now != copy.bytes) {
    ConsoleLine("Error updating " + path + ": " + copy.path.Str() +
                " no longer holds what its run wrote; the project file is as it was");
    return false;
  }
  if (!WriteWholeFile(NativePath(project.View()), copy.bytes)) {
    ConsoleLine("Error updating " + path);
    return false;
  }
  ConsoleLine(path + " updated");
  return true;
}

// Puts each run's working copy over its project file, after the question; all or one by one.
// A project whose run wrote no working copy is not asked about.
void UpdateDialogue(const std::vector<BatchRun>& runs) {
  WriteConsoleLine("");
  WriteConsoleLine("");
  ConsoleLine("Do you want to update project files");
  WriteConsoleLine("");
  WriteConsoleText(FormatFields(Layout("A"), {"(A)LL / (O)ne-by-one / (N)one : "}));
  const char answer = ReadAnswer();
  if (answer != 'A' && answer != 'O') return;
  for (const BatchRun& run : runs) {
    if (answer == 'O' && run.working_copy.written) {
      ConsoleLine("Do you want to update " + run.project.Str() + "?");
      if (ReadAnswer() == 'N') continue;
    }
    PutWorkingCopyOverProject(run.project, run.working_copy);
  }
}

// A project list (every project up to the first blank line) or an edit-run file (each group's
// block applied to its project before the run), then the dialogue.
int RunListedProjects(std::istream& batch, std::span<const std::string> batch_files, const ProjectRunner& run_project,
                      bool with_blocks) {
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
    BatchRun& ran = runs.emplace_back(BatchRun{path, {}});
    if (run_project(run_path, batch_files, ran.working_copy) != 0) return 1;
  }
  if (read < 0) return 1;
  UpdateDialogue(runs);
  return 0;
}

// The next project of a chained run made a copy of the current project file as it stands.
// True when the copy is made (or the two are one file); false when it fails, the next project
// file then as it was.
bool CarryProjectOn(const PathText& current, const PathText& next) {
  if (SameFileObject(NativePath(current.View()), NativePath(next.View()))) return true;
  std::string bytes;
  return ReadWholeFile(current, bytes) && WriteWholeFile(NativePath(next.View()), bytes);
}

// A chained-run file: each project is replaced by the working copy of its run, and the next
// one starts from its records: the refined ones when its run wrote them, otherwise the project
// file as it was.
int RunChainedFile(std::istream& batch, std::span<const std::string> batch_files, const ProjectRunner& run_project) {
  PathText current;
  int read = ReadBatchProjectLine(batch, current);
  if (read == 1 && !MayWriteProject(current, false)) return 1;
  while (read == 1) {
    ApplyRecordBlock(current, ReadRecordBlock(batch));
    PathText run_path = current;
    WrittenWorkingCopy written;
    if (run_project(run_path, batch_files, written) != 0) return 1;
    PutWorkingCopyOverProject(current, written);
    PathText next;
    read = ReadBatchProjectLine(batch, next);
    if (read != 1) break;
    if (!MayWriteProject(next, true)) return 1;
    if (!CarryProjectOn(current, next)) ConsoleLine("Error copying rec file");
    current = next;
  }
  return read < 0 ? 1 : 0;
}

}  // namespace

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
  // The batch file and its project files stay out of reach of its runs' outputs; a project line
  // that names the batch file itself (under any name or link) refuses the batch before it runs.
  std::vector<std::string> batch_files{batch_path.Str()};
  for (const std::string& project : ReadBatchProjects(batch, kind != kRunProjectList)) {
    if (SameFileObject(NativePath(project), native)) {
      ConsoleLine(" Project file refused: " + project + ": is this batch's own file " + batch_path.Str() +
                  "; name a project file");
      return 1;
    }
    batch_files.push_back(project);
  }
  switch (kind) {
    case kRunProjectList:
      return RunListedProjects(batch, batch_files, run_project, false);
    case kRunChainedFile:
      return RunChainedFile(batch, batch_files, run_project);
    case kRunEditRunFile:
      return RunListedProjects(batch, batch_files, run_project, true);
    default:
      return 1;
  }
}

}  // namespace torval
