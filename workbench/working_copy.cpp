// The working copy against the project file, and files read whole to compare them.
#include "workbench/working_copy.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "console/console.h"
#include "editors/project/record_block.h"
#include "project/project.h"
#include "project/status_line.h"
#include "records/file_ops.h"
#include "records/record_table.h"
#include "workbench/modal_dialogs.h"
#include "workbench/project_commands.h"
#include "workbench/project_paths.h"

namespace torval {
namespace {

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
// would be lost or the user says to replace it (No is the default: Enter keeps the project
// file). `asked` tells whether the question was put.
bool MayReplaceProjectFile(bool& asked) {
  asked = false;
  if (ProjectFileAsSeen()) return true;
  asked = true;
  const std::string name = g_project_files.project_file.Str();
  if (AskYesNoCancel(kChangedOutsideCaption, name + std::string(kChangedOutsideQuestion), BoxDefault::kNo) ==
      kAnswerYes) {
    return true;
  }
  LogStatus("Project not updated: " + name + " was changed outside the workbench");
  return false;
}

// Why `bytes`, the whole of the file named `name`, may not stand for the records of the open
// project (see ProjectRecordsMissing); empty when they may.
std::string RecordsMissingIn(std::string_view bytes, std::string_view name) {
  if (g_project_files.project_type != kProjectFile) {
    // A project list or batch file holds project names, not records: only an empty one holds
    // nothing of it.
    return bytes.empty() ? std::string(name) + " is empty" : std::string();
  }
  const std::string fault = ProjectRecordsFault(bytes);
  return fault.empty() ? fault : std::string(name) + " " + fault;
}


// Writes `bytes` over the file `target_native` (named `target_name` in messages) through a
// temporary file, never onto `source_native` itself; false after a console line.
bool WriteOver(const std::string& source_native, const std::string& target_native, std::string_view target_name,
               std::string_view bytes) {
  if (SameFileObject(source_native, target_native)) {
    WriteConsoleLine(" cannot copy " + source_native + " onto itself");
    return false;
  }
  std::string failure;
  if (WriteWholeFile(target_native, bytes, &failure)) return true;
  WriteConsoleLine(" error writing " + std::string(target_name) + FailureSuffix(failure));
  return false;
}

// The working copy and the project file now both hold `bytes`.
void NoteBothHold(const std::string& bytes) {
  SavedCopy() = SavedWorkingCopy{true, bytes};
  Seen() = ProjectFileSeen{true, true, bytes};
}

}  // namespace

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
  if (!ReadWholeFile(native_path, bytes)) {
    return g_project_files.project_type != kProjectFile ? std::string()
                                                        : std::string(name) + " cannot be read as a record file";
  }
  return RecordsMissingIn(bytes, name);
}

std::string RecordsPutOverRefusal(std::string_view bytes, const std::string& target_native, std::string_view source_name,
                             std::string_view target_name) {
  if (g_project_files.project_type != kProjectFile) return {};
  std::string target;
  if (!ReadFileToReplace(target_native, target)) {
    return std::string(target_name) + " cannot be read as a record file";
  }
  std::string refusal = RecordSourceRefusal(bytes, target, target_name);
  if (!refusal.empty()) return std::string(source_name) + ": " + refusal;
  refusal = RecordWriteRefusal(target, bytes);
  return refusal.empty() ? refusal : std::string(target_name) + ": " + refusal;
}

int UpdateProject() {
  PathText work_path;
  PathText project_path;
  if (!ProjectFilePath(g_project_files.work_file, work_path) ||
      !ProjectFilePath(g_project_files.project_file, project_path)) {
    LogStatus("Error updating project");
    return 0;
  }
  const std::string work_native = NativePath(work_path.View());
  const std::string project_native = NativePath(project_path.View());
  const std::string name = g_project_files.work_file.Str();
  // The working copy is read once: the bytes checked are the bytes written.
  std::string bytes;
  std::error_code error;
  if (!std::filesystem::exists(work_native, error)) {
    WriteConsoleLine(" error opening " + work_native);
    LogStatus("Error updating project");
    return 0;
  }
  std::string refusal =
      ReadWholeFile(work_native, bytes) ? RecordsMissingIn(bytes, name) : name + " cannot be read as a record file";
  if (refusal.empty()) refusal = RecordsPutOverRefusal(bytes, project_native, name, project_path.Trimmed());
  if (!refusal.empty()) {
    LogStatus("Error updating project: " + refusal + "; the project file is as it was");
    return 0;
  }
  bool asked = false;
  if (!MayReplaceProjectFile(asked)) return 0;
  std::string now;
  if (asked && (!ReadWholeFile(work_native, now) || now != bytes)) {
    LogStatus("Error updating project: " + name +
              " changed while the question was open; the project file is as it was. Update again to put it there");
    return 0;
  }
  if (!WriteOver(work_native, project_native, project_path.Trimmed(), bytes)) {
    LogStatus("Error updating project");
    return 0;
  }
  NoteBothHold(bytes);
  LogStatus("Project updated");
  return 1;
}

WorkingCopyOffer OfferWorkingCopyMadeAgain(WorkingCopyUse use) {
  const ProjectFiles& pf = g_project_files;
  PathText work_path;
  PathText project_path;
  if (pf.project_file.IsBlank() || !ProjectFilePath(pf.work_file, work_path) ||
      !ProjectFilePath(pf.project_file, project_path)) {
    return WorkingCopyOffer::kReady;
  }
  const std::string work_native = NativePath(work_path.View());
  const std::string missing = ProjectRecordsMissing(work_native, pf.work_file.Str());
  if (missing.empty()) return WorkingCopyOffer::kReady;
  const std::string project = pf.project_file.Str();
  const std::string question =
      "The working copy " + missing + ". Make it again from the project file " + project + "?";
  const std::string mend = "the working copy " + missing + ". To mend it, make it again from " + project +
                           " (answer Yes, or open the project again) or put a backup in its place (Restore Project)";
  if (use != WorkingCopyUse::kUsed) {
    // Leaving the project needs nothing of the working copy: No goes on and leaves it as it is.
    switch (AskYesNoCancel(kNoRecordsCaption, question + std::string(kLeaveItQuestion), BoxDefault::kNo)) {
      case kAnswerYes:
        break;
      case kAnswerNo:
        LogStatus("Working copy left as it was: " + mend);
        return WorkingCopyOffer::kLeftAsItWas;
      default:
        LogStatus("Not done: " + mend);
        return WorkingCopyOffer::kStop;
    }
  } else if (AskYesNo(kNoRecordsCaption, question, BoxDefault::kNo) != kAnswerYes) {
    LogStatus("Not done: " + mend);
    return WorkingCopyOffer::kStop;
  }
  // The project file is read, never written: its bytes become the working copy.
  const std::string project_native = NativePath(project_path.View());
  std::string bytes;
  const bool read = ReadWholeFile(project_native, bytes);
  const std::string unusable = read ? RecordsMissingIn(bytes, project) : project + " cannot be read";
  if (!unusable.empty()) {
    LogStatus("The working copy is not made again: " + unusable);
    return WorkingCopyOffer::kStop;
  }
  if (!WriteOver(project_native, work_native, work_path.Trimmed(), bytes)) {
    LogStatus("Error making the working copy again; " + pf.work_file.Str() + " is as it was");
    return WorkingCopyOffer::kStop;
  }
  NoteBothHold(bytes);
  LogStatus("Working copy made again from " + project);
  RefreshStatusTitle();
  return WorkingCopyOffer::kReady;
}

bool ReadWorkingCopy(std::string& bytes) {
  PathText work_path;
  return !g_project_files.project_file.IsBlank() && ProjectFilePath(g_project_files.work_file, work_path) &&
         ReadWholeFile(NativePath(work_path.View()), bytes);
}

void NoteWorkingCopySaved() {
  SavedWorkingCopy& saved = SavedCopy();
  saved.valid = ReadWorkingCopy(saved.bytes);
  saved.kept = false;
}

bool WorkingCopyChanged() {
  const SavedWorkingCopy& saved = SavedCopy();
  std::string bytes;
  // Records that only moved (a rewrite that places them otherwise) hold no change.
  return saved.valid && ReadWorkingCopy(bytes) && !SameRecordFileValues(bytes, saved.bytes);
}

std::string UnsavedChangesQuestion(WorkingCopyUse use, bool kept) {
  const std::string_view no = use == WorkingCopyUse::kUsed     ? kUnsavedBeforeRunNo
                              : use == WorkingCopyUse::kCopied ? kUnsavedBeforeSaveAsNo
                                                               : kUnsavedOnLeavingNo;
  return std::string(kept ? kKeptChangesQuestion : kUnsavedChangesQuestion) + std::string(no);
}

bool OfferUpdateFirst(WorkingCopyUse use) {
  switch (OfferWorkingCopyMadeAgain(use)) {
    case WorkingCopyOffer::kStop:
      return false;
    case WorkingCopyOffer::kLeftAsItWas:
      // Nothing in it could update the project file.
      return true;
    case WorkingCopyOffer::kReady:
      break;
  }
  if (!WorkingCopyChanged()) return true;
  const bool kept = SavedCopy().kept;
  const BoxDefault enter = !kept                          ? BoxDefault::kYes
                           : use == WorkingCopyUse::kUsed ? BoxDefault::kCancel
                                                          : BoxDefault::kNo;
  switch (AskYesNoCancel("Unsaved changes", UnsavedChangesQuestion(use, kept), enter)) {
    case kAnswerYes:
      return UpdateProject() == 1;
    case kAnswerNo:
      return true;
    default:
      return false;
  }
}

}  // namespace torval
