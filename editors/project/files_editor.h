// The Files editor without its window: the title, raw-data format, file names, background
// factor and environmental value of the working copy, the model of dialog 2400 "Edit files",
// and the block TITL … ENVI written back after OK or a run button, with the copy of the working
// copy when its name changes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "editors/project/dialog_state.h"
#include "editors/project/record_block.h"

namespace torval {

// Reads TITL, JOBT (2 4 1 −1 0 0 0 1 when missing), FRMT (1, 1.0, 1.0 when missing or
// unreadable: the background factor the engine then takes; a third value of 0 or less becomes
// 1.0), PWDT, PWBG, PWWG, PWUT, PWSM, PWFO (each name read whole, ReadRecordFileName: one longer
// than its record holds is shown as it stands and refused at OK; a blank output name becomes its
// default) and ENVI from the loaded working copy. Returns the third FRMT value, which only this
// editor keeps.
float ReadFilesRecords();

// "%" + the project's base name + `extension` (".out", ".par", ".sum", ".fou").
std::string DefaultOutputName(std::string_view extension);

// What the open-file dialog of a Browse button gets.
struct BrowseRequest {
  std::string directory;  // the project directory
  std::string filter_description;
  std::string extension;  // default extension: the pattern is "*." + extension
  std::string title;
};

// Asked before the working copy is copied over an existing file: true to replace it.
using AskOverwrite = std::function<bool(std::string_view path)>;

// The model of dialog 2400: title, radios for formats 1–8, input files with Browse, background
// factor, output files with Browse and "Def." boxes, environmental value, OK, the run buttons
// and Cancel. Its control ids are in editors/project/files_ids.h.
class FilesDialog {
 public:
  static constexpr int kTemplate = 2400;
  static constexpr std::string_view kCaption = "Edit files";

  // Fills the dialog from the shared types as ReadFilesRecords left them.
  explicit FilesDialog(float third_format_value);

  DialogState state;
  // The dialog's current format (the record's value until a format button is clicked).
  int Format() const { return format_; }

  // A click on a format button or a "Def." box.
  void Command(int id);

  // The open-file dialog for Browse button `button`, with the extension of the current format.
  BrowseRequest Browse(int button) const;
  // The file chosen there (a full path): its field receives the name relative to the project
  // directory when the file lies there, else the full path. A name longer than 70 characters
  // is refused with the message and the field keeps its text.
  DialogMessage Browsed(int button, std::string_view chosen_path);

  // OK or a run button: stores the fields into the shared types, copies the working copy to a
  // new parameter-file name when it changed and writes the block into it (WriteDialogBlocks),
  // with EditorRequests.dialog_result 1 or 2 and, for a run button, the job code. An empty
  // message means the dialog ends; otherwise nothing is stored or written: a name or title
  // longer than its field, a number field that does not read as a number, a value that does
  // not fit its record, a new parameter-file name that is the project file or one of the input
  // files, an existing file the user would not have replaced (`ask`), or a copy ("Error copying
  // file. No file update.") or write that failed.
  DialogMessage Finish(int button, const AskOverwrite& ask);
  void Cancel();

  // After an accepted Finish: the block, and whether the old working copy is to be copied to
  // the new name first.
  const RecordBlock& Block() const { return block_; }
  bool CopyNeeded() const { return copy_needed_; }

 private:
  int format_ = 1;
  float third_value_ = 1.0f;
  std::string long_title_;  // the title as read when longer than the title field
  std::array<bool, 4> default_flags_{};
  ProjectControls read_controls_;
  JobControl read_job_;
  RecordBlock block_;
  bool copy_needed_ = false;
};

// The block TITL, JOBT, FRMT, PWDT, PWBG, PWWG, PWUT, PWPR, PWSM, PWFO, ENVI from the shared
// types; output names equal to their defaults are written with blank data. Values equal to
// those of `read` (JOBT's those of `read_job`), and the third FRMT value, are written so that
// they read back unchanged.
// `whole_title`, when not empty, is written as the title (a title read longer than the title
// field and left as it was).
RecordBlock BuildFilesBlock(float third_format_value, const ProjectControls& read, const JobControl& read_job,
                            std::string_view whole_title = {});

// Stands in for the dialog: runs on `dialog` and ends with Finish or Cancel.
using FilesDialogRunner = std::function<void(FilesDialog&)>;

// The Files command: acts only for a project file; loads and reads the working copy and runs
// the dialog, whose OK or run button writes the block (Finish). Returns kEditorNotRun, 0
// Cancel, 1 OK or 2 run (the caller goes on with Update + Run).
int EditFilesRecords(const FilesDialogRunner& run_dialog);

}  // namespace torval
