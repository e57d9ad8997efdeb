// Opening, saving under another name, updating, backing up and restoring projects, and the
// external editor on the working copy and the listing; the registration of every project
// command. New Project, the names of a project's files, the working copy against the project
// file and the directory lock have their own files beside this one.
#include "workbench/project_commands.h"

#include <filesystem>
#include <functional>
#include <string>

#include "editors/project/record_block.h"
#include "engine/interrupt.h"
#include "project/long_file_names.h"
#include "project/project.h"
#include "project/status_line.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/record_table.h"
#include "records/text_utils.h"
#include "workbench/command_dispatch.h"
#include "workbench/directories.h"
#include "workbench/directory_lock.h"
#include "workbench/external_programs.h"
#include "workbench/file_dialogs.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/modal_dialogs.h"
#include "workbench/new_project.h"
#include "workbench/project_argument.h"
#include "workbench/project_names.h"
#include "workbench/project_paths.h"
#include "workbench/status_bar_text.h"
#include "workbench/working_copy.h"

namespace torval {
namespace {

// The kind told by the last three characters of the name, all lower or all upper case; any
// other ending is a project file.
int ProjectKindOf(std::string_view name) {
  name = TrimRight(name);
  if (name.size() < 3) return kProjectFile;
  const std::string_view end = name.substr(name.size() - 3);
  static constexpr std::string_view kEndings[] = {"rec", "REC", "mlt", "MLT", "exp", "EXP", "edt", "EDT"};
  for (int i = 0; i < 8; ++i) {
    if (end == kEndings[i]) return i / 2;
  }
  return kProjectFile;
}


// Splits a full path into directory (with its final '/') and name; false when either does not
// fit the path width (with a status line).
bool SplitProjectPath(std::string_view path, PathText& directory, PathText& name) {
  path = TrimRight(path);
  const std::size_t slash = path.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!directory.Assign(dir) || !name.Assign(file)) {
    LogStatus("Path too long: " + std::string(path));
    return false;
  }
  return true;
}

// Opening by directory and name (File > Open, a recent project, the command line).
void OpenProjectIn(const PathText& directory, const PathText& name) {
  g_project_files.project_file = name;
  g_project_files.project_dir = directory;
  g_project_files.project_type = ProjectKindOf(name.View());
  if (SetWorkingDirectory(directory) != 1) {
    LogStatus("Error setting directory");
    CloseProject();
    return;
  }
  DirectoryClaim claim;
  if (!claim.Take(directory.View(), name.Str() + " is not opened")) {
    CloseProject();
    return;
  }
  // With the directory held, the temporary files that killed writers left there are removed.
  RemoveStaleTemporaryFiles(NativePath(directory.View()));
  if (InitProject() != 0) return;
  claim.Adopt();
  UpdateRecentProjects();
  EnableProjectMenus(1);
  ShowFullPatternPlot();
}

// Every way of opening a project by its name (File > Open, a recent project, the command
// line): an update of the open project offered first, the pattern plot forgotten, so that the
// new project's is read, then the project that `choose` names opened. `choose` returns false
// when there is none, after saying why.
void OpenChosenProject(const std::function<bool(PathText& directory, PathText& name)>& choose) {
  if (!OfferUpdateFirst(WorkingCopyUse::kLeft)) return;
  ResetPatternPlotView();
  PathText directory;
  PathText name;
  if (!choose(directory, name)) return;
  OpenProjectIn(directory, name);
}

void TileWindows() {
  if (g_window_handles.frame != nullptr) g_window_handles.frame->TileChildren(true);
}

// Starts the settings' editor on `file` (its absolute path as the one argument, no shell) and
// waits for it.
void RunEditorOn(const PathText& file) { ShowFileInProgram(g_app_settings.editor_program.Trimmed(), file.Trimmed()); }

// A project that could not be opened: the status line `text` (unless empty), then no project
// open. Returns −1.
int NotOpened(std::string_view text) {
  if (!text.empty()) LogStatus(text);
  CloseProject();
  return -1;
}

// A project file that does not load: " Error opening project file.", then "Project not opened:
// <path>: <why>" (the path alone when `why` is empty), and no project open. Returns −1.
int NotLoaded(std::string_view path, std::string_view why) {
  LogStatus(" Error opening project file.");
  return NotOpened("Project not opened: " + std::string(path) + (why.empty() ? "" : ": ") + std::string(why));
}

}  // namespace

void ShowStatusTitle(std::string_view title) { SetStatusBarText(1, kStatusNoBorder, title.substr(0, 20)); }

void RefreshStatusTitle() {
  PathText work_path;
  if (g_project_files.project_file.IsBlank() || !ProjectFilePath(g_project_files.work_file, work_path) ||
      LoadRecordFile(work_path) < 1) {
    return;
  }
  TakeProjectTitle();
  ShowStatusTitle(g_project_files.title.Trimmed());
}

// What an opened or new project starts with, after its status line: its title in the status
// bar, no phase to add yet, no interrupt pending, and the windows told.
void BeginProjectSession() {
  LogStatus("Started project: " + g_project_files.title.Str());
  ShowStatusTitle(g_project_files.title.Trimmed());
  g_editor_requests.add_phase_file.Clear();
  g_editor_requests.add_phase_source = kPhaseFromProject;
  g_interrupt_flag.interrupt_flag = 0;
  NotifyProjectOpened();
}

// ---------------------------------------------------------------------------------------

void CloseProject() {
  // The plot of the project goes with it, and the pointer's read-out with the plot.
  ResetPatternPlotView();
  g_project_files.project_file.Clear();
  SavedCopy() = SavedWorkingCopy{};
  ForgetProjectFileSeen();
  ReleaseProjectDirectory();
  EnableProjectMenus(0);
  ShowStatusTitle({});
}

int InitProject() {
  ProjectFiles& pf = g_project_files;
  PathText project_path;
  // A name too long to be joined to its directory is told by its own line.
  const bool named = ProjectFilePath(pf.project_file, project_path);
  const int lines = named ? LoadRecordFile(project_path) : 0;
  if (lines < 1) {
    const std::string shown(project_path.Trimmed());
    return NotLoaded(shown, named ? RecordFileLoadFailure(NativePath(shown), lines) : std::string());
  }
  if (TakeProjectState(project_path, lines) != 0) return NotOpened({});

  PathText work_path;
  if (!ProjectFilePath(pf.work_file, work_path)) return NotOpened("Error initializing project");
  const std::string work_native = NativePath(work_path.View());
  const std::string project_native = NativePath(project_path.View());
  std::string work_bytes;
  std::string project_bytes;
  bool keep = false;
  // Nothing at the working copy's name is replaced unasked unless it holds nothing but blanks:
  // a file without a project's records only after a question whose default is No; a working
  // copy that differs from the project file and is newer than it (a session ended without
  // Update, or a crash) or holds a line the project file lacks, after "Keep it?".
  const std::string no_records = ProjectRecordsMissing(work_native, pf.work_file.Str());
  const bool work_read = ReadWholeFile(work_native, work_bytes);
  const bool blank = work_read && HoldsNothingToLose(work_bytes);
  if (!no_records.empty() && !blank) {
    const std::string question = "The working copy " + no_records + ". Replace it with a copy of the project file " +
                                 pf.project_file.Str() + "? (No: do not open the project; the file stays as it is)";
    if (AskYesNo(kNoRecordsCaption, question, BoxDefault::kNo) != kAnswerYes) {
      return NotOpened("Project not opened: the working copy " + no_records + "; it is left as it is");
    }
  }
  const bool project_read = ReadWholeFile(project_native, project_bytes);
  const bool both_records = no_records.empty() && work_read && project_read;
  const std::string lost = both_records ? RecordWriteRefusal(work_bytes, project_bytes) : std::string();
  // A working copy whose records only stand otherwise holds nothing to keep.
  if (both_records && !SameRecordFileValues(work_bytes, project_bytes) &&
      (ModifiedLater(work_native, project_native) || !lost.empty())) {
    const std::string why =
        lost.empty() ? " and is newer than it" : ", and starting again from the project file would lose a line: " + lost;
    const std::string question = "The working copy " + pf.work_file.Str() + " differs from " + pf.project_file.Str() +
                                 why + ". Keep it as the working copy? (No: start again from the "
                                 "project file; Cancel: do not open the project)";
    switch (AskYesNoCancel("Working copy", question)) {
      case kAnswerYes:
        keep = true;
        break;
      case kAnswerNo:
        break;
      default:
        return NotOpened("Project not opened: " + pf.project_file.Str());
    }
  }
  if (keep) {
    // The project file's content is what the kept copy is measured against; the title shown is
    // the kept copy's own.
    SavedCopy() = SavedWorkingCopy{true, project_bytes, true};
    if (LoadRecordFile(work_path) >= 1) TakeProjectTitle();
  } else {
    if (CopyFileOver(project_path, work_path) != 1) return NotOpened("Error initializing project");
    NoteWorkingCopySaved();
  }
  NoteProjectFileSeen();
  BeginProjectSession();
  if (keep) LogStatus("Working copy kept: " + pf.work_file.Str());
  if (!no_records.empty()) LogStatus("Working copy made again from " + pf.project_file.Str() + ": " + no_records);
  return 0;
}

void OpenProject() {
  OpenChosenProject([](PathText& directory, PathText& name) {
    directory = g_project_files.project_dir;
    if (AskOpenFileName(directory, kProjectFilter, "rec", "Open Project File", name) == 1) return true;
    LogStatus("Invalid file selection");
    CloseProject();
    return false;
  });
}

void OpenRecentProject() {
  OpenChosenProject([](PathText& directory, PathText& name) {
    const int chosen = g_recent_projects.chosen;
    if (chosen < 1 || chosen > g_recent_projects.count) return false;
    return SplitProjectPath(g_recent_projects.paths[chosen].View(), directory, name);
  });
}

void OpenProjectPath(const std::string& path) {
  OpenChosenProject([&path](PathText& directory, PathText& name) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error).lexically_normal();
    // A name that ends with a separator ("runs/quartz/") names the last folder, not a blank
    // name in it; a file there ("quartz.rec/") is not opened as if the name were its own.
    if (!full.has_filename() && full.has_relative_path()) {
      const std::string named_folder = full.string();
      full = full.parent_path();
      if (!error && !std::filesystem::is_directory(full, error)) {
        NotLoaded(named_folder, OpenFailure(named_folder));
        return false;
      }
      error.clear();
    }
    if (!error && SplitProjectPath(full.string(), directory, name)) return true;
    LogStatus(" Error opening project file.");
    CloseProject();
    return false;
  });
}

void SaveProjectAs() {
  // The copy is made from the project file: changes of the working copy go with it only
  // through an Update first.
  if (!OfferUpdateFirst(WorkingCopyUse::kCopied)) return;
  ResetPatternPlotView();
  ProjectFiles& pf = g_project_files;
  PathText old_path;
  if (!ProjectFilePath(pf.project_file, old_path)) return;
  PathText directory = old_path;
  PathText name;
  if (AskSaveFileName(directory, kProjectFilter, "rec", "Save Project File As", name) != 1) {
    LogStatus("Invalid file selection");
    CloseProject();
    TileWindows();
    return;
  }
  FixedText<3> extension;
  extension.Assign("rec");
  if (EnsureFileExtension(name, extension) != 1) return;
  PathText new_path = name;
  if (PrefixDirectory(new_path, directory) != 1) return;
  if (new_path.Trimmed().ends_with('/')) {
    LogStatus("Error saving project as " + new_path.Str() + ": " + std::string(kEndsInSeparator) + "; " +
              pf.project_file.Str() + " stays open");
    return;
  }
  if (SameFileObject(NativePath(old_path.View()), NativePath(new_path.View()))) {
    LogStatus("The project cannot be saved over its own file: " + new_path.Str());
    return;
  }
  // The new directory is claimed before anything is written there.
  DirectoryClaim claim;
  if (!claim.Take(directory.View(), "the project is not saved there") || CopyFileOver(old_path, new_path) != 1) {
    LogStatus("Error saving project as " + new_path.Str() + "; " + pf.project_file.Str() + " stays open");
    return;
  }
  pf.project_dir = directory;
  pf.project_file = name;
  if (SetWorkingDirectory(directory) != 1) {
    LogStatus("Error setting new working directory");
    CloseProject();
    return;
  }
  if (InitProject() != 0) {
    LogStatus("Error initializing project");
    return;
  }
  claim.Adopt();
  UpdateRecentProjects();
  ShowFullPatternPlot();
  EnableProjectMenus(1);
}


void BackupProject() {
  PathText backup;
  PathText work_path;
  PathText backup_path;
  const bool named = backup.Assign("%" + g_project_files.base_name.Str() + ".bck") &&
                     ProjectFilePath(g_project_files.work_file, work_path) && ProjectFilePath(backup, backup_path);
  if (!named) {
    LogStatus("Error backing up project");
    return;
  }
  // A working copy without records would take the place of a good backup, and the backup is
  // replaced as every record file is: only when no line of it but records is lost. The bytes
  // checked are the bytes written.
  const std::string work_native = NativePath(work_path.View());
  const std::string backup_native = NativePath(backup_path.View());
  std::string refusal = ProjectRecordsMissing(work_native, g_project_files.work_file.Str());
  std::string bytes;
  std::string old;
  if (refusal.empty() && !ReadWholeFile(work_native, bytes)) {
    refusal = g_project_files.work_file.Str() + " cannot be read as a record file";
  } else if (refusal.empty() && !ReadFileToReplace(backup_native, old)) {
    refusal = backup.Str() + " cannot be read as a record file";
  } else if (refusal.empty()) {
    const std::string lost = RecordWriteRefusal(old, bytes);
    if (!lost.empty()) refusal = backup.Str() + ": " + lost;
  }
  if (!refusal.empty()) {
    LogStatus("Error backing up project: " + refusal + "; " + backup.Str() + " is as it was");
    return;
  }
  std::string failure;
  if (!SameFileObject(work_native, backup_native) && WriteWholeFile(backup_native, bytes, &failure)) {
    LogStatus("Project backed up");
    return;
  }
  LogStatus("Error backing up project" + FailureSuffix(failure));
}

void RestoreProject() {
  ResetPatternPlotView();
  PathText backup;
  PathText chosen;
  PathText chosen_name;
  if (!backup.Assign("%" + g_project_files.base_name.Str() + ".bck") || !ProjectFilePath(backup, chosen)) return;
  if (ShowFileDialog(true, chosen, chosen_name, "Backup File (*.bck);;All Files (*)", "Restore Project File") != 1) {
    return;
  }
  // The chosen file itself, wherever it lies, when it holds the records of a project and
  // nothing of the working copy but records is lost; the bytes checked are the bytes written.
  PathText work_path;
  const std::string chosen_native = NativePath(chosen.View());
  std::string refusal = ProjectRecordsMissing(chosen_native, chosen.Str());
  std::string bytes;
  const bool placed = ProjectFilePath(g_project_files.work_file, work_path);
  if (refusal.empty() && placed) {
    refusal = ReadWholeFile(chosen_native, bytes)
                  ? RecordsPutOverRefusal(bytes, NativePath(work_path.View()), chosen.Str(), g_project_files.work_file.Str())
                  : chosen.Str() + " cannot be read as a record file";
  }
  if (!refusal.empty()) {
    LogStatus("Error restoring project: " + refusal + "; the working copy " + g_project_files.work_file.Str() +
              " is as it was");
    return;
  }
  std::string failure;
  if (placed && !SameFileObject(chosen_native, NativePath(work_path.View())) &&
      WriteWholeFile(NativePath(work_path.View()), bytes, &failure)) {
    LogStatus("Project restored");
    RefreshStatusTitle();
    return;
  }
  LogStatus("Error restoring project" + FailureSuffix(failure));
}

void EditAllInEditor() {
  RunEditorOn(g_project_files.work_file);
  // The editor may have changed the title.
  RefreshStatusTitle();
}

void ViewOutput() {
  if (FileNameUsable(g_project_files.list_file)) RunEditorOn(g_project_files.list_file);
}

bool RunEditorCommand(int id) {
  if (RunRegisteredHandler(id)) return true;
  LogStatus(CommandName(id) + ": not available in this version");
  return false;
}

void RegisterProjectCommands() {
  RegisterCommandHandler(kCmdNewFromDefaults, CreateNewProject);
  RegisterCommandHandler(kCmdNewFromShelx, CreateNewProject);
  RegisterCommandHandler(kCmdNewFromCif, CreateNewProject);
  RegisterCommandHandler(kCmdNewFromExpo, CreateNewProject);
  RegisterCommandHandler(kCmdOpenProject, OpenProject);
  RegisterCommandHandler(kCmdRecentProject1, kCmdRecentProject4, OpenRecentProject);
  RegisterCommandHandler(kCmdSaveProjectAs, SaveProjectAs);
  RegisterCommandHandler(kCmdSaveProject, [] { UpdateProject(); });
  RegisterCommandHandler(kCmdUpdateProject, [] { UpdateProject(); });
  RegisterCommandHandler(kCmdBackupProject, BackupProject);
  RegisterCommandHandler(kCmdRestoreProject, RestoreProject);
  RegisterCommandHandler(kCmdEditAll, EditAllInEditor);
  RegisterCommandHandler(kCmdViewOutput, ViewOutput);

  RegisterCommandHandler(kCmdRefine, RefineFromMenu);
  RegisterCommandHandler(kCmdUpdateAndRun, UpdateAndRun);
  RegisterCommandHandler(kCmdDebugMode, ToggleDebugMode);

  RegisterCommandHandler(kCmdDistances, RunDistances);
  RegisterCommandHandler(kCmdDistancesFull, RunDistancesFull);
  RegisterCommandHandler(kCmdAddPeaksAndDistances, AddPeaksAndDistances);
  RegisterCommandHandler(kCmdTable, RunTable);
  RegisterCommandHandler(kCmdTablePlus, RunTable);
  RegisterCommandHandler(kCmdCif, RunCif);
  RegisterCommandHandler(kCmdCifRawData, RunRawDataCif);
  RegisterCommandHandler(kCmdAtoms, RunAtomsInput);
  RegisterCommandHandler(kCmdFourier, RunFourier);

  RegisterCommandHandler(kCmdAddPhase, AddPhase);
  RegisterCommandHandler(kCmdDeletePhase1, kCmdDeletePhase10, DeletePhase);

  SetPlotHooks(GraphicsWindowPlotHooks());
  SetProjectArgumentHandler([](const std::string& path) {
    const RunGuard guard;
    OpenProjectPath(path);
  });
}

}  // namespace torval
