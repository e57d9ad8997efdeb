// The working copy against the project file.
//
// The working copy's content is remembered whenever it and the project file are made equal
// (Open, Update, and a run that rewrote the working copy); it holds changes that are not in
// the project file while its content differs from the one remembered.
#pragma once

#include <string>
#include <string_view>

namespace torval {

struct SavedWorkingCopy {
  bool valid = false;
  std::string bytes;  // the working copy's content when it and the project file were made equal
  // The working copy differed from the project file when the project was opened and was kept
  // (its changes, a run's values or edits, are then not this session's).
  bool kept = false;
};

// What the working copy held when it and the project file were last made equal.
SavedWorkingCopy& SavedCopy();

// Working copy over the project file: "Project updated" (returns 1) or "Error updating
// project" (returns 0, the project file as it was). The working copy is read once, and the
// bytes checked are the bytes written (through a temporary file and a rename). A working copy
// that holds no project record (ProjectRecordsMissing), or that holds a line that is neither a
// record, nor blank, nor a comment and is not in the project file (RecordSourceRefusal), never
// replaces the project file, nor does one that would lose a line of the project file that is
// not a record (RecordWriteRefusal): "Error updating project: " with the reason. A project file that is no longer what the workbench
// last read or wrote (changed in another program) is replaced only when the user says so (No
// is the default); otherwise it stays as it is, with a status line, and 0 is returned. A
// working copy that changed while that question was open is not written: the user updates
// again. Every command that writes the working copy over the project file comes through here.
int UpdateProject();

// What a command does with the working copy: goes on from it (a run, an editor), leaves the
// project (Exit, Open, a recent project, New Project), or leaves it for a copy of the project
// file under another name (Save As).
enum class WorkingCopyUse { kUsed, kLeft, kCopied };
enum class WorkingCopyOffer { kReady, kLeftAsItWas, kStop };
// Before such a command: a working copy that exists but cannot stand for the project's records
// (ProjectRecordsMissing) is offered to be made again from the project file, with No as the
// default. Yes writes the project file's bytes over it (the project file is only read):
// kReady. A command that goes on from the working copy is asked Yes or No, and No stops it
// (kStop) after a status line that says how to mend the working copy. A command that leaves
// the project (kLeft, kCopied) is asked Yes, No or Cancel (kLeaveItQuestion added): No goes on and leaves the
// working copy as it is (kLeftAsItWas; Open makes it again), Cancel stops. kReady at once when
// the working copy holds records or does not exist, and when no project is open.
WorkingCopyOffer OfferWorkingCopyMadeAgain(WorkingCopyUse use);
constexpr std::string_view kNoRecordsCaption = "Working copy without records";
constexpr std::string_view kLeaveItQuestion = " No leaves it as it is.";

// Why the file at `native_path`, named `name` to the user, may not stand for the records of
// the open project file (replace the project file, become its working copy or its backup):
// "<name> holds no project record" when it can be read but holds none (ProjectRecordsFault,
// with its other reasons; an empty file among them), "<name> cannot be read as a record file" when it exists but cannot
// be read whole. Empty when it holds a project record and when nothing exists under the name
// (the copy from it fails and says so). A project list, chained-run or edit-run file holds
// project names rather than records: for one of those only an empty file is refused ("<name>
// is empty").
std::string ProjectRecordsMissing(const std::string& native_path, std::string_view name);

// Why the records `bytes` of the file named `source_name` may not be put whole over the record
// file `target_native` (named `target_name`), for a project file (a list's names are not
// judged): a line of `bytes` that is neither a record, nor blank, nor a comment and does not
// stand in the target (RecordSourceRefusal: notes never pass for a project), or a line of the
// target that is not a record and would be lost (RecordWriteRefusal). Empty when they may; a
// target that is not there loses nothing.
std::string RecordsPutOverRefusal(std::string_view bytes, const std::string& target_native,
                                  std::string_view source_name, std::string_view target_name);

// The project file as the workbench last read or wrote it: remembered on Open and after each
// Update, forgotten when the project is closed; a new project's file is remembered as absent.
void NoteProjectFileSeen();
void NoteProjectFileAbsent();
void ForgetProjectFileSeen();

// Remembers the working copy's present content.
void NoteWorkingCopySaved();
// True while a project is open and its working copy holds values that differ from those of the
// content remembered (SameRecordFileValues): records that only moved are no change.
bool WorkingCopyChanged();
// The working copy of the open project, whole; false when there is none to read.
bool ReadWorkingCopy(std::string& bytes);
// Before a command that replaces the working copy or leaves the project: first
// OfferWorkingCopyMadeAgain (false when it stops the command; true, with nothing more asked,
// when the working copy is left as it was); then, while the working copy holds changes, asks
// UnsavedChangesQuestion(use) once, Yes the default. Yes updates the project file first (false
// when that failed), No goes on without, Cancel returns false. True when nothing is to be
// asked. Changes of a working copy kept on opening are asked about as such, and Enter does not
// write them into the project file: No is the default, or Cancel before a run, whose No would
// replace them.
bool OfferUpdateFirst(WorkingCopyUse use);
// The question about the working copy's changes: kUnsavedChangesQuestion (kKeptChangesQuestion
// when the working copy was kept on opening), then what No does.
// A run (kUsed) starts from the project file and its working copy replaces the changes; a
// command that leaves the project leaves them in the working copy, and Save As copies the
// project file without them. Opening the project again then asks "Keep it?" of the working
// copy (InitProject), as a fresh start of the workbench does.
constexpr std::string_view kUnsavedChangesQuestion =
    "The working copy holds changes that are not in the project file. Update the project file first?";
constexpr std::string_view kKeptChangesQuestion =
    "The working copy kept when the project was opened holds changes that are not in the project file (a run's "
    "values or edits that Update did not put there). Update the project file first?";
constexpr std::string_view kUnsavedBeforeRunNo =
    " No runs from the project file as it is: the run's working copy replaces these changes.";
constexpr std::string_view kUnsavedOnLeavingNo =
    " No leaves these changes in the working copy only; opening this project again asks whether to keep them.";
constexpr std::string_view kUnsavedBeforeSaveAsNo =
    " No saves a copy of the project file as it is, without these changes; they stay in this project's working "
    "copy, and opening this project again asks whether to keep them.";
std::string UnsavedChangesQuestion(WorkingCopyUse use, bool kept = false);

// Question before the working copy replaces a project file changed outside the workbench
// (the project file's name, then kChangedOutsideQuestion); No is its default.
constexpr std::string_view kChangedOutsideCaption = "Project file changed";
constexpr std::string_view kChangedOutsideQuestion =
    " was changed outside the workbench since it was opened. Replace it with the working copy?";

// True when `a` was modified later than `b`.
bool ModifiedLater(const std::string& a, const std::string& b);

}  // namespace torval
