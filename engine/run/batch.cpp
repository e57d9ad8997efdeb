// Batch runs of several projects and the closing dialogue.
#include "engine/run/batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "console/console.h"
#include "engine/run/engine_files.h"
#include "engine/run/output_names.h"
#include "engine/run/run_engine.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_lines.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "records/text_utils.h"

namespace torval {
namespace {

// A project that ran in the batch: the project file as its run started from it, and what the
// run wrote to the working copy.
struct BatchRun {
  PathText project;
  std::string started_from;
  WrittenWorkingCopy working_copy;
  bool changed_in_run = false;  // the project file no longer held started_from when the run ended
};

// The whole of a file named in the batch; false when it cannot be read whole as a record file.
bool ReadNamedFile(const PathText& path, std::string& bytes) { return ReadWholeFile(NativePath(path.View()), bytes); }

// The next line of the batch file, whole, without its line end; false at the end of the file.
bool ReadBatchLine(RecordFileLines& batch, RecordFileLine& line) {
  if (!batch.Next(line)) return false;
  PumpMessages();
  return true;
}

// A line of blanks and tabs (any control characters) ends a list or a block.
bool IsBlankLine(std::string_view line) { return IsBlankRecordLine(line); }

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

// A project line of a chained-run or edit-run file that the batch may not write records into
// (BatchProjectRefusal): false after its console line.
bool MayWriteProject(const PathText& path, bool may_be_missing) {
  const std::string refusal = BatchProjectRefusal(path.View(), may_be_missing);
  if (refusal.empty()) return true;
  ConsoleLine(" " + refusal);
  return false;
}

namespace fs = std::filesystem;

// Project files of a batch, each once (by SameFile: under any name, link or spelling), in the
// order given.
class ProjectFileSet {
 public:
  bool Contains(std::string_view name) const { return Contains(KeyOfFile(NativePath(name))); }
  // Adds `name` unless the set names its file already.
  void Add(const std::string& name) {
    const FileKey key = KeyOfFile(NativePath(name));
    if (Contains(key)) return;
    names_.push_back(name);
    if (key.exists) identities_.insert(key.identity);
    entries_.insert(key.entry);
    if (!key.exists) missing_entries_.insert(key.entry);
  }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  // SameFile with any member: one existing file object, or, where either names no existing
  // file, one entry.
  bool Contains(const FileKey& key) const {
    if (!key.exists) return entries_.count(key.entry) > 0;
    return identities_.count(key.identity) > 0 || missing_entries_.count(key.entry) > 0;
  }

  std::vector<std::string> names_;
  std::set<FileIdentity> identities_;         // of the members that existed when added
  std::set<std::string> entries_;             // of every member
  std::set<std::string> missing_entries_;     // of the members that did not
};

// Whether two project paths of a batch name one project file (under any name, link or spelling).
bool SameProjectFile(const PathText& a, const PathText& b) {
  return SameFile(NativePath(a.View()), NativePath(b.View()));
}

// Why the project line `path` may not name the file that the earlier line `earlier` names under
// another path (one file object, two different entries once every link is followed): as one
// entry of one folder that another mount shows under another path; as a file that a mount shows
// at a second path (it has one link only); or through another hard link (two entries of folders,
// so that an update, a new file put in place of one of them, would leave the other on the old
// file).
std::string TwoPathsRefusal(const std::string& path, const std::string& earlier) {
  if (SameDirectoryEntry(NativePath(earlier), NativePath(path))) {
    return "Project file refused: " + path + ": is the file " + earlier +
           ", which this batch names too, under another path (another mount of its folder); name the project under "
           "one path";
  }
  struct stat info {};
  if (IsMountedFile(NativePath(path)) || IsMountedFile(NativePath(earlier)) ||
      (::stat(NativePath(path).c_str(), &info) == 0 && info.st_nlink == 1)) {
    return "Project file refused: " + path + ": is the file " + earlier +
           ", which this batch names too, under another path (a mount shows it there too); name the project under "
           "one path";
  }
  return "Project file refused: " + path + ": is a hard link to " + earlier +
         ", which this batch names too; an update would replace the file under one name only; name the project "
         "under one name";
}

// A project line, its leading blanks and tabs passed over (no part of a name), in `path`, with
// ".rec" added when its file name has no point. 1, or -1 after a console line when it is too
// long for a path or the extension cannot be added.
int TakeProjectLine(std::string_view text, PathText& path) {
  const std::size_t first = text.find_first_not_of(" \t");
  text = first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(" \t") + 1 - first);
  if (!path.Assign(text)) {
    ConsoleLine(" Path too long in batch file: " + ShownLineText(text.substr(0, 40)) + "...");
    return -1;
  }
  return AddRecExtension(path) ? 1 : -1;
}

// A project whose folder is not there, or whose file is a link into a folder that is not there:
// the batch could lock no folder for it. False after a console line.
bool FolderIsThere(const PathText& path) {
  const std::string native = NativePath(path.View());
  PathText named;
  GetDirectoryPart(path, named);
  for (const std::string& folder : {std::string(named.Trimmed()), WrittenFileFolder(native)}) {
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) continue;
    std::string link = folder;
    while (link.size() > 1 && link.back() == '/') link.pop_back();
    if (IsLinkLoop(link)) {
      ConsoleLine(" Project file refused: " + path.Str() + ": its folder " + folder +
                  " is a loop of symbolic links, where no folder can stand; name a project in an existing folder");
    } else {
      ConsoleLine(" Project file refused: " + path.Str() + ": its folder " + folder +
                  " does not exist; make the folder before the batch runs");
    }
    return false;
  }
  return true;
}

// Before the batch writes `path` (a block, a chain's copy, an update): whether the folder where
// the write lands is one the batch locked, by identity (BatchHoldsFolderOf). A folder made or a
// link re-pointed since the batch began makes it another: false after a console line `refused`
// begins, and nothing is written.
bool WritesWhereLocked(const PathText& path, const std::string& refused, const std::string& after) {
  if (BatchHoldsFolderOf(NativePath(path.View()))) return true;
  ConsoleLine(refused + path.Str() + ": its folder " + WrittenFileFolder(NativePath(path.View())) +
              " is not the folder this batch locked (a folder or a link was changed during the batch)" + after);
  return false;
}

// Whether `line` is a file-name record whose name runs on past its field (ReadRecordFileName),
// which a run refuses.
bool FileNameTooLong(const RecordFileLine& line) {
  static constexpr std::string_view kNamed[] = {"PWDT", "PWBG", "PWWG", "PWPR", "PWUT", "PWSM", "PWFO"};
  const std::string_view keyword(line.keyword.data(), line.keyword.size());
  if (std::find(std::begin(kNamed), std::end(kNamed), keyword) == std::end(kNamed)) return false;
  const std::string_view text = line.text;
  return ReadRecordFileName(text, text.size() > 10 ? text.substr(10) : std::string_view()).too_long;
}

// The first record of each keyword of the project file `path` before its end line, by keyword
// (empty when it cannot be read whole).
std::map<std::array<char, 4>, std::string> FirstRecordsOf(const PathText& path) {
  std::map<std::array<char, 4>, std::string> records;
  std::string bytes;
  if (!ReadNamedFile(path, bytes)) return records;
  RecordFileLines lines(bytes);
  for (RecordFileLine line; lines.Next(line) && !line.IsEnd();) {
    if (line.IsRecord()) records.try_emplace(line.keyword, line.text);
  }
  return records;
}

// The project paths of the batch file as its loop reads them (a project list up to its first
// blank line; for the other kinds each project line, its record block passed over), each
// checked before anything runs: a line too long for a path, a project name that a run refuses
// (ProjectNameRefusal: a scratch name of the run, an extension a run would cut), a project whose
// folder is not there (FolderIsThere), the batch file itself (under any name or link), a project
// file that an earlier project line names through another hard link or mount (TwoPathsRefusal),
// a project file of a chained or edit run that the batch may not write records into
// (MayWriteProject: in a chained run only the first must exist), a block line that is not a
// record and a block's file-name record whose name a run refuses as too long refuse the batch,
// after a console line. `output_folders` gets the folders that the output records a block
// writes name outputs in (in a chained run, those the steps carry on too), for the batch to lock
// before anything runs. The time taken grows with the lines of the
// file: each project's file is identified once. The scan reads its own copy of `batch`.
bool ScanBatchProjects(RecordFileLines batch, const PathText& batch_path, int kind,
                       std::vector<std::string>& projects, std::vector<std::string>& output_folders) {
  const bool with_blocks = kind != kRunProjectList;
  // The output records a chain's step runs with, by keyword: the first project file's, then
  // each block's over those the step before ran with, as the chain carries them on.
  std::map<std::array<char, 4>, std::string> carried;
  BatchProjectFiles files;  // each name as the lines spell it, looked up once
  std::set<std::pair<std::string, bool>> may_write;  // the entries MayWriteProject passed, as missing ones or not
  FileIdentity batch_identity;
  const bool batch_identified = IdentifyFile(NativePath(batch_path.View()), batch_identity);
  PathText path;
  RecordFileLine line;
  while (ReadBatchLine(batch, line) && !IsBlankLine(line.text)) {
    if (!TakeBatchProjectLine(line, batch_path, path)) return false;
    const std::string refusal = ProjectNameRefusal(path.View());
    if (!refusal.empty()) {
      ConsoleLine(" " + refusal);
      return false;
    }
    if (!FolderIsThere(path)) return false;
    const FileKey& key = files.KeyOf(path.Str());
    if (key.exists && batch_identified && key.identity == batch_identity) {
      ConsoleLine(" Project file refused: " + path.Str() + ": is this batch's own file " + batch_path.Str() +
                  "; name a project file");
      return false;
    }
    // One file (SameFile) under two entries: a hard link or a mount, which an update would part.
    bool again = false;
    const std::string two_paths = files.Add(path.Str(), again);
    if (!two_paths.empty()) {
      ConsoleLine(" " + two_paths);
      return false;
    }
    projects.push_back(path.Str());
    if (!with_blocks) continue;
    // A file named again, under any name, is checked once: its whole bytes are read for it.
    const bool may_be_missing = kind == kRunChainedFile && projects.size() > 1;
    if (may_write.insert({key.entry, may_be_missing}).second && !MayWriteProject(path, may_be_missing)) return false;
    if (kind == kRunChainedFile && projects.size() == 1) carried = FirstRecordsOf(path);
    std::map<std::array<char, 4>, std::string> outputs = kind == kRunChainedFile ? carried : decltype(carried){};
    std::set<std::array<char, 4>> in_block;
    for (int k = 0; k < kMaxBatchBlockLines && ReadBatchLine(batch, line); ++k) {
      if (IsBlankLine(line.text)) break;
      const std::string at_line = " Batch file refused: " + batch_path.Str() + ": line " + std::to_string(line.number) +
                                  " \"" + ShownLineText(line.text) + "\"";
      if (!line.IsRecord()) {
        ConsoleLine(at_line + " is not a record, and the batch would write it into " + path.Str() +
                    "; make it a record or remove it");
        return false;
      }
      if (FileNameTooLong(line)) {
        ConsoleLine(at_line + ": " + LongFileNameReason() + ", and the batch would write it into " + path.Str() +
                    ", whose run would refuse it; shorten the name");
        return false;
      }
      if (in_block.insert(line.keyword).second) outputs[line.keyword] = line.text;
    }
    PathText directory;
    GetDirectoryPart(path, directory);
    for (const auto& [keyword, text] : outputs) {
      RecordFileLines one(text);
      RecordFileLine record;
      if (!one.Next(record)) continue;
      std::string folder = OutputRecordFolder(record, directory.Trimmed());
      if (!folder.empty()) output_folders.push_back(std::move(folder));
    }
    carried = std::move(outputs);
  }
  return true;
}

// Adds the project `name` to the project files not updated, unless they name its file already
// (under another spelling or link).
void AddNotUpdated(ProjectFileSet& not_updated, const std::string& name) { not_updated.Add(name); }

// When the batch ends: after a project was left as it was because its update was refused or
// failed, the console line that names every such project (the batch then ends with 1). True
// when every update went through.
bool ReportProjectsNotUpdated(const ProjectFileSet& not_updated) {
  if (not_updated.Names().empty()) return true;
  std::string names;
  for (const std::string& name : not_updated.Names()) names += (names.empty() ? "" : ", ") + name;
  ConsoleLine("Project files not updated: " + names);
  return false;
}

// Puts over the project the working copy that its run wrote, as the run wrote it: only while
// the project file still holds what the run started from (it may have been changed since, in
// `meanwhile`: "while the question waited", "during the run"), while the working copy still
// holds those bytes (a later project of the batch may have written its own under the same name,
// or another program changed it meanwhile), and while they keep every line of the project file
// that is not a record. kUpdated after the console line "<project> updated"; otherwise after a
// line that says why the project file is as it was: kNoWorkingCopy when the run wrote none,
// kRefused when the update was refused or failed.
enum class UpdateResult { kUpdated, kNoWorkingCopy, kRefused };
UpdateResult PutWorkingCopyOverProject(const BatchRun& run, std::string_view meanwhile) {
  const WrittenWorkingCopy& copy = run.working_copy;
  const std::string path = run.project.Str();
  if (!copy.written) {
    ConsoleLine(path + " left as it was: its run wrote no working copy");
    return UpdateResult::kNoWorkingCopy;
  }
  if (!WritesWhereLocked(run.project, "Error updating ", "; the project file is as it was")) {
    return UpdateResult::kRefused;
  }
  std::string project;
  if (!ReadNamedFile(run.project, project) || project != run.started_from) {
    ConsoleLine(path + " changed " + std::string(meanwhile) + "; left as it is");
    return UpdateResult::kRefused;
  }
  std::string now;
  if (!ReadNamedFile(copy.path, now) || now != copy.bytes) {
    ConsoleLine("Error updating " + path + ": " + copy.path.Str() +
                " no longer holds what its run wrote; the project file is as it was");
    return UpdateResult::kRefused;
  }
  const std::string refusal = RecordWriteRefusal(project, copy.bytes);
  if (!refusal.empty()) {
    ConsoleLine("Error updating " + path + ": " + refusal + "; the project file is as it was");
    return UpdateResult::kRefused;
  }
  std::string failure;
  const std::string native = NativePath(run.project.View());
  if (!WriteWholeFile(native, copy.bytes, &failure)) {
    ConsoleLine("Error updating " + path + FailureSuffix(failure) + "; the project file is as it was");
    return UpdateResult::kRefused;
  }
  // The write went into the file the batch resolved the name to as it began; a link re-pointed
  // meanwhile leads elsewhere, and the console names the file that changed.
  if (!BatchHoldsFolderOf(native)) {
    ConsoleLine(BatchProjectEntry(native) + " updated, which " + path +
                " led to when the batch began; it was re-pointed since, and what it leads to now is as it was");
    return UpdateResult::kUpdated;
  }
  ConsoleLine(path + " updated");
  return UpdateResult::kUpdated;
}

// Puts each run's working copy over its project file, after the question: all (A), one by one
// (O: only an answer Y updates a project) or none. A project whose run wrote no working copy is
// not asked about; every project left as it was is named. A project that the batch ran more
// than once (named twice, under any name or link) is asked about and updated once, from its
// last run, whose working copy and starting point stand; each earlier run of it says so. A
// project file that changed is said to have changed when it did: during its run, after its run
// (before the question), or while the question waited. Returns the projects whose update was
// refused or failed.
ProjectFileSet UpdateDialogue(const std::vector<BatchRun>& runs) {
  // Which project files changed after their runs, before the question, and which ran again
  // later (each run's file looked up once, from the last run back).
  std::vector<bool> changed_before_question(runs.size(), false);
  std::vector<bool> ran_again(runs.size(), false);
  ProjectFileSet later;
  for (std::size_t k = runs.size(); k-- > 0;) {
    std::string now;
    changed_before_question[k] = !ReadNamedFile(runs[k].project, now) || now != runs[k].started_from;
    ran_again[k] = later.Contains(runs[k].project.View());
    later.Add(runs[k].project.Str());
  }
  WriteConsoleLine("");
  WriteConsoleLine("");
  ConsoleLine("Do you want to update project files");
  WriteConsoleLine("");
  WriteConsoleText(FormatFields(Layout("A"), {"(A)LL / (O)ne-by-one / (N)one : "}));
  const char answer = ReadAnswer();
  if (answer != 'A' && answer != 'O') {
    ConsoleLine("Project files left as they were");
    return {};
  }
  ProjectFileSet not_updated;
  for (auto at = runs.begin(); at != runs.end(); ++at) {
    const BatchRun& run = *at;
    if (ran_again[static_cast<std::size_t>(at - runs.begin())]) {
      ConsoleLine(run.project.Str() + " ran again later in this batch: only the working copy of its last run is put "
                  "over it");
      continue;
    }
    if (answer == 'O' && run.working_copy.written) {
      ConsoleLine("Do you want to update " + run.project.Str() + "?");
      if (ReadAnswer() != 'Y') {
        ConsoleLine(run.project.Str() + " left as it was");
        continue;
      }
    }
    const std::size_t k = static_cast<std::size_t>(at - runs.begin());
    const char* meanwhile = run.changed_in_run               ? "during the run"
                            : changed_before_question[k] ? "after its run"
                                                         : "while the question waited";
    if (PutWorkingCopyOverProject(run, meanwhile) == UpdateResult::kRefused) {
      AddNotUpdated(not_updated, run.project.Str());
    }
  }
  return not_updated;
}

// When the batch stops at `stopped` (the index in `projects` of the project line it stopped
// at), `ran` telling whether that project ran: the console line that names the project and the
// later projects that do not run, then, last, the project files not updated: `not_updated`
// (those left as they were before) and every project from the index `left_from` on (a list
// updates none before its dialogue: 0; a chained run none from where it stopped), but a later
// step's file that an earlier step of a chain has `updated` (it holds that step's refinement).
// Returns 1, the batch's status.
int StopBatch(std::span<const std::string> projects, std::size_t stopped, bool ran, std::size_t left_from,
              ProjectFileSet not_updated, const ProjectFileSet& updated = {}) {
  const std::string name = stopped < projects.size() ? projects[stopped] : std::string("its project");
  std::string later;
  for (std::size_t k = stopped + 1; k < projects.size(); ++k) later += (later.empty() ? "" : ", ") + projects[k];
  ConsoleLine((ran ? "Batch stopped: the run of " + name + " did not end normally" : "Batch stopped at " + name) +
              (later.empty() ? "" : "; not run: " + later));
  for (std::size_t k = left_from; k < projects.size(); ++k) {
    if (k == stopped || !updated.Contains(projects[k])) AddNotUpdated(not_updated, projects[k]);
  }
  ReportProjectsNotUpdated(not_updated);
  return 1;
}

// Applies a batch block to its project (ApplyRecordBlock); false after a console line when the
// block could not be written (the project file then as it was before the block) and the batch
// stops. `made_from`, for a project file that this batch has just made a copy of other records
// (a chained run's next project), names those records: the line says that the file holds them,
// without its block.
bool ApplyBlockOrStop(const PathText& path, std::span<const std::string> block, const std::string& made_from = {}) {
  if (!block.empty() && !WritesWhereLocked(path, " Project file refused: ", "; the batch stops")) return false;
  if (ApplyRecordBlock(path, block)) return true;
  const std::string holds =
      made_from.empty() ? "" : "; this batch made it from " + made_from + ", and it holds those records without its block";
  ConsoleLine(" Project file refused: " + path.Str() + ": its block of records was not written" + holds +
              "; the batch stops");
  return false;
}

// The project file as a run starts from it (empty when it cannot be read: nothing is put over it).
std::string StartingBytes(const PathText& path) {
  std::string bytes;
  return ReadNamedFile(path, bytes) ? bytes : std::string();
}

// A project list (every project up to the first blank line) or an edit-run file (each group's
// block applied to its project before the run), then the dialogue.
int RunListedProjects(RecordFileLines& batch, std::span<const std::string> batch_files,
                      const ProjectRunner& run_project, bool with_blocks) {
  // The project lines, in the order the loop reads them (after the batch file itself). None
  // is updated before the dialogue: a stop leaves every one as it was.
  const std::span<const std::string> projects = batch_files.subspan(1);
  std::vector<BatchRun> runs;
  PathText path;
  int read = 0;
  while ((read = ReadBatchProjectLine(batch, path)) == 1) {
    const std::size_t at = runs.size();
    if (with_blocks) {
      const std::vector<std::string> block = ReadRecordBlock(batch);
      if (!MayWriteProject(path, false) || !ApplyBlockOrStop(path, block)) return StopBatch(projects, at, false, 0, {});
    }
    PathText run_path = path;
    BatchRun& ran = runs.emplace_back(BatchRun{path, StartingBytes(path), {}});
    if (run_project(run_path, batch_files, ran.working_copy) != 0) return StopBatch(projects, at, true, 0, {});
    ran.changed_in_run = StartingBytes(path) != ran.started_from;
  }
  if (read < 0) {
    // A project line that cannot be a path (its console line said so): the projects that ran
    // are left as they were.
    ProjectFileSet not_updated;
    for (const BatchRun& run : runs) AddNotUpdated(not_updated, run.project.Str());
    ReportProjectsNotUpdated(not_updated);
    return 1;
  }
  return ReportProjectsNotUpdated(UpdateDialogue(runs)) ? 0 : 1;
}

// The next project of a chained run made a copy of `bytes`, the records it starts from. True when
// the copy is made; false after a console line when the next project file holds a line that the
// copy would lose, or the copy fails: the next project file is then as it was.
bool CarryRecordsOn(const std::string& bytes, const PathText& next) {
  if (!WritesWhereLocked(next, " Project file refused: ", "; the batch stops")) return false;
  std::string old;
  std::string refusal;
  if (!ReadFileToReplace(NativePath(next.View()), old)) {
    refusal = "cannot be read whole as a record file";
  } else {
    refusal = RecordWriteRefusal(old, bytes);
  }
  if (!refusal.empty()) {
    ConsoleLine(" Project file refused: " + next.Str() + ": " + refusal + "; the batch stops");
    return false;
  }
  std::string failure;
  if (WriteWholeFile(NativePath(next.View()), bytes, &failure)) return true;
  ConsoleLine("Error copying rec file " + next.Str() + FailureSuffix(failure));
  return false;
}

// Carries the chain on from the step of `run` (its update `updated`) to the project file `next`:
// the next step starts from the refined records, the project file as its update left it or,
// when that update was refused or failed, what its run wrote to the working copy (said on the
// console); from the project file as it stands when its run wrote no working copy (said too).
// `made_from` gets the records that the copy made of next, in words (empty when next is the
// project file itself). False after a console line when the copy cannot be made, or when next is
// the project file itself and its update was refused or failed: the batch then stops.
bool CarryChainOn(const BatchRun& run, UpdateResult updated, const PathText& next, std::string& made_from) {
  const PathText& current = run.project;
  made_from.clear();
  if (SameProjectFile(current, next)) {
    if (updated == UpdateResult::kRefused) {
      ConsoleLine(" Project file refused: " + next.Str() + ": it was not updated, so this step would not start from the "
                  "refined records of the one before; the batch stops");
      return false;
    }
  } else {
    std::string bytes;
    if (updated == UpdateResult::kRefused) {
      bytes = run.working_copy.bytes;
      made_from = "the records the run of " + current.Str() + " wrote to " + run.working_copy.path.Str();
    } else if (ReadNamedFile(current, bytes)) {
      made_from = current.Str();
    } else {
      ConsoleLine(" Project file refused: " + next.Str() + ": " + current.Str() + ": " +
                  WholeFileFailure(NativePath(current.View())) + "; the batch stops");
      return false;
    }
    if (!CarryRecordsOn(bytes, next)) return false;
  }
  if (updated == UpdateResult::kNoWorkingCopy) ConsoleLine(next.Str() + " started from " + current.Str());
  if (updated == UpdateResult::kRefused) {
    ConsoleLine(next.Str() + " started from " + made_from + ", as " + current.Str() + " was not updated");
  }
  return true;
}

// A chained-run file: each project is replaced by the working copy of its run, and the next
// one starts from its refined records (CarryChainOn). A project left as it was because its
// update was refused or failed ends the batch with 1 once the chain has run, and the batch
// writes it no more: a later step of that project file stops the chain before it.
int RunChainedFile(RecordFileLines& batch, std::span<const std::string> batch_files, const ProjectRunner& run_project) {
  // The project lines, in the order the loop reads them (after the batch file itself).
  const std::span<const std::string> projects = batch_files.subspan(1);
  std::size_t at = 0;
  PathText current;
  int read = ReadBatchProjectLine(batch, current);
  ProjectFileSet not_updated;  // the project files left as they were, each once
  ProjectFileSet updated;      // the project files updated by a step
  std::string made_from;  // what the chain made the current project file from, in words
  while (read == 1) {
    if (!ApplyBlockOrStop(current, ReadRecordBlock(batch), made_from)) {
      return StopBatch(projects, at, false, at, not_updated, updated);
    }
    PathText run_path = current;
    BatchRun run{current, StartingBytes(current), {}};
    if (run_project(run_path, batch_files, run.working_copy) != 0) {
      return StopBatch(projects, at, true, at, not_updated, updated);
    }
    const UpdateResult result = PutWorkingCopyOverProject(run, "during the run");
    if (result == UpdateResult::kRefused) AddNotUpdated(not_updated, current.Str());
    if (result == UpdateResult::kUpdated) updated.Add(current.Str());
    PathText next;
    read = ReadBatchProjectLine(batch, next);
    if (read != 1) break;
    ++at;
    const bool left_earlier = !SameProjectFile(current, next) && not_updated.Contains(next.View());
    if (left_earlier) {
      ConsoleLine(" Project file refused: " + next.Str() + ": this batch left it as it is after an earlier step, and "
                  "does not write it again; the batch stops");
      return StopBatch(projects, at, false, at, not_updated, updated);
    }
    if (!MayWriteProject(next, true) || !CarryChainOn(run, result, next, made_from)) {
      return StopBatch(projects, at, false, at, not_updated, updated);
    }
    current = next;
  }
  const bool all_updated = ReportProjectsNotUpdated(not_updated);
  return read < 0 || !all_updated ? 1 : 0;
}

}  // namespace

bool TakeBatchProjectLine(const RecordFileLine& line, const PathText& batch_path, PathText& path) {
  const std::string control = ProjectNameControlByteNote(line.number, line.text);
  if (!control.empty()) {
    ConsoleLine(" Batch file refused: " + batch_path.Str() + ": " + control);
    return false;
  }
  return TakeProjectLine(line.text, path) == 1;
}

const FileKey& BatchProjectFiles::KeyOf(const std::string& path) {
  auto [known, fresh] = keys_.try_emplace(path);
  if (fresh) known->second = KeyOfFile(NativePath(path));
  return known->second;
}

std::string BatchProjectFiles::Add(const std::string& path, bool& again) {
  again = false;
  const FileKey& key = KeyOf(path);
  if (!key.exists) return {};
  const auto [at, fresh] = named_.try_emplace(key.identity, path, key.entry);
  if (fresh) return {};
  if (key.entry == at->second.second) {
    again = true;
    return {};
  }
  return TwoPathsRefusal(path, at->second.first);
}

bool AddRecExtension(PathText& path) {
  FixedText<3> extension;
  extension.Assign("rec");
  return EnsureFileExtension(path, extension) == 1;
}

int ReadBatchProjectLine(RecordFileLines& batch, PathText& path) {
  RecordFileLine line;
  if (!ReadBatchLine(batch, line) || IsBlankLine(line.text)) return 0;
  return TakeProjectLine(line.text, path);
}

std::vector<std::string> ReadRecordBlock(RecordFileLines& batch) {
  std::vector<std::string> block;
  RecordFileLine line;
  while (static_cast<int>(block.size()) < kMaxBatchBlockLines && ReadBatchLine(batch, line) &&
         !IsBlankLine(line.text)) {
    std::string& record = block.emplace_back(line.text);
    for (std::size_t i = 0; i < 4 && i < record.size(); ++i) UpperCaseChar(record[i]);
  }
  return block;
}

bool ApplyRecordBlock(const PathText& project_file, std::span<const std::string> block) {
  return ReplaceRecordBlock(project_file.View(), block);
}

int RunBatch(int kind, const PathText& batch_path, const ProjectRunner& run_project) {
  const std::string native = NativePath(batch_path.View());
  std::string bytes;
  if (!ReadWholeFile(native, bytes)) {
    static constexpr const char* kOpenErrors[] = {"", "Error opening mlt file", "Error opening exp file",
                                                  "Error opening edt file"};
    const std::string error = kind >= 1 && kind <= 3 ? kOpenErrors[kind] : "Error opening batch file";
    ConsoleLine(error + " " + NameInFolderText(native) + ": " + WholeFileFailure(native));
    return 1;
  }
  // The batch file and its project files stay out of reach of its runs' outputs; a project line
  // that names the batch file itself (under any name or link) refuses the batch before it runs.
  std::vector<std::string> batch_files{batch_path.Str()};
  std::vector<std::string> projects;
  RecordFileLines batch(bytes);
  std::vector<std::string> block_output_folders;
  if (!ScanBatchProjects(batch, batch_path, kind, projects, block_output_folders)) return 1;
  // The batch holds the directories its runs lock, from before it writes anything to its end:
  // while another run or a workbench works in one of them, the batch is refused untouched.
  if (!HoldBatchDirectories(projects, block_output_folders)) return 1;
  struct Held {
    ~Held() { ReleaseBatchDirectories(); }
  } held;
  batch_files.insert(batch_files.end(), projects.begin(), projects.end());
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
