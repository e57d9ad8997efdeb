// The working copy against the project file, and files read whole to compare them.
#include "workbench/working_copy.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "project/project.h"
#include "project/status_line.h"
#include "records/file_ops.h"
#include "records/record_table.h"
#include "workbench/modal_dialogs.h"
#include "workbench/project_paths.h"

namespace torval {
namespace {

// Longest file read whole for a comparison; a record file is far smaller.
constexpr std::size_t kMaxComparedBytes = 16u << 20;

// The project file as the workbench last read or wrote it.
struct ProjectFileSeen {
  bool valid = false;
  bool exists = false;
  std::string bytes;
};

ProjectFileSeen& Seen() {
  static ProjectFileSeen seen;
  return seen;
}

bool ProjectFileNative(std::string& native) {
  PathText project_path;
  if (g_project_files.project_file.IsBlank() || !ProjectFilePath(g_project_files.project_file, project_path)) {
    return false;
  }
  native = NativePath(project_path.View());
  return true;
}

// False when the project file holds something else than the workbench last read or wrote
// there (a missing file has nothing to lose).
bool ProjectFileAsSeen() {
  const ProjectFileSeen& seen = Seen();
  std::string native;
  if (!seen.valid || !ProjectFileNative(native)) return true;
  std::error_code error;
  if (!std::filesystem::exists(native, error)) return true;
  std::string bytes;
  return seen.exists && ReadWholeFile(native, bytes) && bytes == seen.bytes;
}

// Before the working copy replaces the project file: true when nothing of the project file
// would be lost or the user says to replace it.
bool MayReplaceProjectFile() {
  if (ProjectFileAsSeen()) return true;
  const std::string name = g_project_files.project_file.Str();
  if (AskYesNoCancel(kChangedOutsideCaption, name + std::string(kChangedOutsideQuestion)) == kAnswerYes) return true;
  LogStatus("Project not updated: " + name + " was changed outside the workbench");
  return false;
}

}  // namespace

bool ReadWholeFile(const std::string& native_path, std::string& bytes) {
  // One byte past the cap tells a file that is too large from one that just fits.
  if (!ReadFileStart(native_path, kMaxComparedBytes + 1, bytes)) return false;
  if (bytes.size() <= kMaxComparedBytes) return true;
  bytes.clear();
  return false;
}

bool ModifiedLater(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec) return sa.st_mtim.tv_sec > sb.st_mtim.tv_sec;
  return sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec;
}

SavedWorkingCopy& SavedCopy() {
  static SavedWorkingCopy saved;
  return saved;
}

std::string& DeclinedWorkingCopy() {
  static std::string path;
  return path;
}

void NoteProjectFileSeen() {
  ProjectFileSeen& seen = Seen();
  std::string native;
  seen.valid = ProjectFileNative(native);
  seen.exists = seen.valid && ReadWholeFile(native, seen.bytes);
  if (!seen.exists) seen.bytes.clear();
}

void NoteProjectFileAbsent() { Seen() = ProjectFileSeen{true, false, std::string()}; }

void ForgetProjectFileSeen() { Seen() = ProjectFileSeen{}; }

std::string ProjectRecordsMissing(const std::string& native_path, std::string_view name) {
  std::error_code error;
  if (!std::filesystem::exists(native_path, error)) return {};
  std::string bytes;
  const bool read = ReadWholeFile(native_path, bytes);
  if (g_project_files.project_type != kProjectFile) {
    // A project list or batch file holds project names, not records: only an empty one holds
    // nothing of it.
    return read && bytes.empty() ? std::string(name) + " is empty" : std::string();
  }
  if (!read) return std::string(name) + " cannot be read as a record file";
  if (BytesHoldProjectRecord(bytes)) return {};
  return std::string(name) + " holds no project record";
}

int UpdateProject() {
  PathText work_path;
  PathText project_path;
  const bool named = ProjectFilePath(g_project_files.work_file, work_path) &&
                     ProjectFilePath(g_project_files.project_file, project_path);
  if (named) {
    const std::string refusal = ProjectRecordsMissing(NativePath(work_path.View()), g_project_files.work_file.Str());
    if (!refusal.empty()) {
      LogStatus("Error updating project: " + refusal + "; the project file is as it was");
      return 0;
    }
  }
  if (!MayReplaceProjectFile()) return 0;
  if (named && CopyFileOver(work_path, project_path) == 1) {
    NoteWorkingCopySaved();
    NoteProjectFileSeen();
    LogStatus("Project updated");
    return 1;
  }
  LogStatus("Error updating project");
  return 0;
}

bool ReadWorkingCopy(std::string& bytes) {
  PathText work_path;
  return !g_project_files.project_file.IsBlank() && ProjectFilePath(g_project_files.work_file, work_path) &&
         ReadWholeFile(NativePath(work_path.View()), bytes);
}

void NoteWorkingCopySaved() {
  SavedWorkingCopy& saved = SavedCopy();
  saved.valid = ReadWorkingCopy(saved.bytes);
}

bool WorkingCopyChanged() {
  const SavedWorkingCopy& saved = SavedCopy();
  std::string bytes;
  return saved.valid && ReadWorkingCopy(bytes) && bytes != saved.bytes;
}

bool OfferUpdateFirst() {
  DeclinedWorkingCopy().clear();
  if (!WorkingCopyChanged()) return true;
  switch (AskYesNoCancel("Unsaved changes", kUnsavedChangesQuestion)) {
    case kAnswerYes:
      return UpdateProject() == 1;
    case kAnswerNo: {
      PathText work_path;
      if (ProjectFilePath(g_project_files.work_file, work_path)) DeclinedWorkingCopy() = NativePath(work_path.View());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace torval
