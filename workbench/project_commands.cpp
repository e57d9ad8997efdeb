// Opening, saving under another name, creating, updating, backing up and restoring projects,
// and the external editor on the working copy and the listing.
#include "workbench/project_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/interrupt.h"
#include "import/cif_import.h"
#include "import/expo_import.h"
#include "import/shelx_import.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "workbench/application.h"
#include "workbench/command_dispatch.h"
#include "workbench/dialog_helpers.h"
#include "workbench/directories.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/project.h"
#include "workbench/project_paths.h"
#include "workbench/status_line.h"

namespace torval {
namespace {

constexpr std::string_view kProjectFilter = "Project File (*.rec)";
constexpr std::string_view kNewProjectTitleLine = "TITL      UNTITLED";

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

// A name from a record (its first 70 characters), or "%" + base + extension when blank.
bool TakeFileName(std::string_view keyword, std::string_view extension, PathText& field) {
  field.Clear();
  RecordLine data;
  if (FindRecord(keyword, data) == 1) field.AssignCut(data.View().substr(0, 70));
  if (!field.IsBlank()) return true;
  if (field.Assign("%" + g_project_files.base_name.Str() + std::string(extension))) return true;
  WriteConsoleLine(" file name too long for " + g_project_files.base_name.Str());
  return false;
}

void ReadJobControl() {
  RecordLine data;
  if (FindRecord("JOBT", data) != 1) {
    g_job_control = kDefaultJobControl;
    return;
  }
  JobControl job;
  static const Layout kJobLayout("(8I5)");
  if (!ReadFields(data.View(), kJobLayout,
                  {&job.job_code, &job.profile_code, &job.phase_count, &job.background_type,
                   &job.excluded_region_count, &job.atom_type_count, &job.weighting, &job.point_step})) {
    WriteConsoleLine(" JOBT record does not read: the job defaults are taken");
    job = kDefaultJobControl;
  }
  g_job_control = job;
}

void ShowStatusTitle(std::string_view title) { SetStatusBarText(1, kStatusNoBorder, title.substr(0, 20)); }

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
  if (InitProject() != 0) return;
  UpdateRecentProjects();
  EnableProjectMenus(1);
  ShowFullPatternPlot();
}

void TileWindows() {
  if (g_window_handles.frame != nullptr) g_window_handles.frame->TileChildren(true);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Starts the settings' editor on `file` (its absolute path as the one argument, no shell) and
// waits for it.
void RunEditorOn(const PathText& file) { ShowFileInProgram(g_app_settings.editor_program.Trimmed(), file.Trimmed()); }

// ---- New Project ----------------------------------------------------------------------

struct NewProjectSource {
  std::string_view filter;
  std::string_view extension;
  std::string_view title;
  int (*import)(int, const PathText&);
};

const NewProjectSource* SourceOf(int source) {
  static const NewProjectSource kSources[] = {
      {"SHELX File (*.ins)", "ins", "SHELX File", &ImportShelxIns},
      {"CIF (*.cif)", "cif", "Crystallographic Information File", &ImportCIF},
      {"EXPO output file (*.out)", "out", "EXPO Output File", &ImportExpoOutput},
  };
  if (source < 2 || source > 4) return nullptr;
  return &kSources[source - 2];
}

// Phase 1 and its atoms emptied, so that nothing of an earlier project reaches the new one.
void ClearPhaseOne() {
  ResetPhaseTable();
  ResetAtomList();
  g_job_control.phase_count = 1;
}

void SetDefaultPhaseOne() {
  ClearPhaseOne();
  g_phase_table.atom_count[1] = 1;
  g_phase_table.atom_total = 1;
  g_phase_table.space_group[1].Assign("P 1");
  for (int i = 1; i <= 3; ++i) g_phase_table.cell[1][i] = 10.0f;
  for (int i = 4; i <= 6; ++i) g_phase_table.cell[1][i] = 90.0f;
  g_atom_list.label[1].Assign("H");
  g_atom_list.atom_type[1] = 1;
  g_atom_list.params[1][4] = 1.0f;
  g_atom_list.params[1][5] = 1.0f;
}

RecordLine MakeRecord(std::string_view keyword, std::string_view data) {
  RecordLine line;
  std::string text(keyword);
  text.resize(10, ' ');
  text += data;
  line.AssignCut(text);
  return line;
}

std::string Reals105(const float* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += FormatFixedField(values[i], 10, 5);
  return text;
}

std::string AtomHead(int atom) { return std::string(g_atom_list.label[atom].View()); }

// The records of phase 1 for the new project's working copy.
std::vector<RecordLine> NewProjectBlock(int source) {
  std::vector<RecordLine> block;
  const PhaseTable& pt = g_phase_table;
  const AtomList& al = g_atom_list;
  if (source == 2 || source == 4) {
    block.push_back(MakeRecord("TITL", g_project_files.title.Trimmed()));
    const float lambda[3] = {g_project_controls.alpha1, g_project_controls.alpha2, g_project_controls.alpha_ratio};
    block.push_back(MakeRecord("ELAM", Reals105(lambda, 3)));
  }
  block.push_back(MakeRecord("PHTI", pt.phase_title[1].Trimmed()));
  std::string phna = FormatIntegerField(pt.atom_count[1], 5);
  const float vectors[9] = {pt.orientation_vectors[1][1], pt.orientation_vectors[1][2], pt.orientation_vectors[1][3],
                            pt.anisotropy_vector[1][1],   pt.anisotropy_vector[1][2],   pt.anisotropy_vector[1][3],
                            pt.orientation_vectors[1][4], pt.orientation_vectors[1][5], pt.orientation_vectors[1][6]};
  for (float v : vectors) phna += FormatFixedField(v, 5, 1);
  block.push_back(MakeRecord("PHNA", phna));
  block.push_back(MakeRecord("SPGR", pt.space_group[1].Trimmed()));
  block.push_back(MakeRecord("CELL", Reals105(&pt.cell[1][1], 6)));
  if (source == 3) block.push_back(MakeRecord("SDCE", Reals105(&pt.cell_esd[1][1], 6)));

  const int atoms = pt.atom_count[1];
  bool anisotropic = false;
  for (int a = 1; a <= atoms; ++a) {
    for (int k = 6; k <= 11; ++k) anisotropic = anisotropic || al.params[a][k] != 0.0f;
  }
  for (int a = 1; a <= atoms; ++a) {
    const std::string label = AtomHead(a);
    block.push_back(MakeRecord("XYZ ", label + "   " + FormatIntegerField(al.atom_type[a], 3) + Reals105(&al.params[a][1], 5)));
    if (source == 3) block.push_back(MakeRecord("SDXY", label + "      " + Reals105(&al.params_esd[a][1], 5)));
    if (anisotropic || source == 3) block.push_back(MakeRecord("BETA", label + "      " + Reals105(&al.params[a][6], 6)));
    if (anisotropic && source == 3) {
      block.push_back(MakeRecord("SDBE", label + "      " + Reals105(&al.params_esd[a][6], 6)));
    }
  }
  return block;
}

// Fills phase 1 from the source's file; false when the dialog was cancelled or the import
// failed (the defaults are then taken).
bool ImportPhaseOne(int source) {
  const NewProjectSource* from = SourceOf(source);
  PathText directory = g_project_files.project_dir;
  PathText name;
  if (AskOpenFileName(directory, from->filter, from->extension, from->title, name) != 1) {
    LogStatus("Invalid file selection");
    return false;
  }
  PathText file = name;
  if (PrefixDirectory(file, directory) != 1) return false;
  ClearPhaseOne();
  if (from->import(1, file) != 0) return false;
  g_job_control.phase_count = 1;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------

void CloseProject() {
  g_project_files.project_file.Clear();
  EnableProjectMenus(0);
  ShowStatusTitle({});
}

int InitProject() {
  ProjectFiles& pf = g_project_files;
  PathText project_path;
  if (!ProjectFilePath(pf.project_file, project_path) || LoadRecordFile(project_path) < 1) {
    LogStatus(" Error opening project file.");
    CloseProject();
    return -1;
  }
  GetBaseName(pf.project_file, pf.base_name);
  if (!TakeFileName("PWPR", ".par", pf.work_file) || !TakeFileName("PWUT", ".out", pf.list_file) ||
      !TakeFileName("PWSM", ".sum", pf.summary_file) || !TakeFileName("PWFO", ".fou", pf.fourier_file)) {
    LogStatus("Error initializing project");
    CloseProject();
    return -1;
  }
  RecordLine data;
  pf.raw_data_present = FindRecord("PWDT", data) == 1 ? 1 : 0;
  pf.title.Clear();
  if (FindRecord("TITL", data) == 1) pf.title.AssignCut(data.View().substr(0, 60));
  if (pf.title.IsBlank()) pf.title.Assign("UNTITLED");
  ReadJobControl();

  PathText work_path;
  if (!ProjectFilePath(pf.work_file, work_path) || CopyFileOver(project_path, work_path) != 1) {
    LogStatus("Error initializing project");
    CloseProject();
    return -1;
  }
  LogStatus("Started project: " + pf.title.Str());
  ShowStatusTitle(pf.title.Trimmed());
  g_editor_requests.add_phase_file.Clear();
  g_editor_requests.add_phase_source = kPhaseFromProject;
  g_interrupt_flag.interrupt_flag = 0;
  NotifyProjectOpened();
  return 0;
}

void OpenProject() {
  ResetPatternPlotView();
  PathText directory = g_project_files.project_dir;
  PathText name;
  if (AskOpenFileName(directory, kProjectFilter, "rec", "Open Project File", name) != 1) {
    LogStatus("Invalid file selection");
    CloseProject();
    return;
  }
  OpenProjectIn(directory, name);
}

void OpenRecentProject() {
  ResetPatternPlotView();
  const int chosen = g_recent_projects.chosen;
  if (chosen < 1 || chosen > g_recent_projects.count) return;
  PathText directory;
  PathText name;
  if (!SplitProjectPath(g_recent_projects.paths[chosen].View(), directory, name)) return;
  OpenProjectIn(directory, name);
}

void OpenProjectPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  PathText directory;
  PathText name;
  if (error || !SplitProjectPath(full.lexically_normal().string(), directory, name)) {
    LogStatus(" Error opening project file.");
    return;
  }
  OpenProjectIn(directory, name);
}

void SaveProjectAs() {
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
  if (SameFile(NativePath(old_path.View()), NativePath(new_path.View()))) {
    LogStatus("The project cannot be saved over its own file: " + new_path.Str());
    return;
  }
  if (CopyFileOver(old_path, new_path) != 1) {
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
  UpdateRecentProjects();
  ShowFullPatternPlot();
  EnableProjectMenus(1);
}

void CreateNewProject() {
  ResetPatternPlotView();
  ProjectFiles& pf = g_project_files;
  CloseProject();
  pf.project_type = kProjectFile;
  PathText directory;
  {
    const std::string_view dir = pf.project_dir.Trimmed();
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string_view::npos || !directory.Assign(dir.substr(0, slash + 1))) {
      GetWorkingDirectory(directory);
      if (!directory.IsBlank() && directory.Trimmed().back() != '/') directory.Assign(directory.Str() + "/");
    }
  }
  PathText name;
  if (AskOpenFileName(directory, kProjectFilter, "rec", "New Project File", name) != 1) {
    LogStatus("Invalid file selection");
    RepaintGraphicsWindow();
    LogStatus("No active project");
    return;
  }
  FixedText<3> extension;
  extension.Assign("rec");
  if (EnsureFileExtension(name, extension) != 1) {
    LogStatus("No active project");
    return;
  }
  pf.project_dir = directory;
  if (SetWorkingDirectory(directory) != 1) {
    LogStatus("Error setting working directory");
    return;
  }
  PathText project_path;
  if (!ProjectFilePath(name, project_path)) return;

  std::error_code error;
  if (std::filesystem::exists(NativePath(project_path.View()), error)) {
    if (AskOkCancel("File already exists", name.Str() + " already exists. Do you want to use it?") != 1) {
      RepaintGraphicsWindow();
      LogStatus("No active project");
      return;
    }
    pf.project_file = name;
    if (InitProject() != 0) return;
    UpdateProject();
    UpdateRecentProjects();
    EnableProjectMenus(1);
    return;
  }

  {
    SafeFileWriter writer(NativePath(project_path.View()));
    if (!writer.Open() || !writer.Write(std::string(kNewProjectTitleLine) + "\r\n") || !writer.Commit()) {
      LogStatus("Error opening new project file");
      return;
    }
  }
  pf.project_file = name;
  if (InitProject() != 0) return;

  int source = g_editor_requests.new_project_source;
  if (SourceOf(source) != nullptr && !ImportPhaseOne(source)) source = 1;
  if (source == 1) {
    if (g_editor_requests.new_project_source != 1) LogStatus("Input with defaults");
    g_editor_requests.new_project_source = 1;
    SetDefaultPhaseOne();
  }
  g_phase_table.phase_title[1].Assign("Phase no. 1");
  g_phase_table.orientation_vectors[1] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
  g_phase_table.anisotropy_vector[1] = {0.0f, 0.0f, 0.0f, 1.0f};

  const std::vector<RecordLine> block = NewProjectBlock(source);
  PathText work_path;
  if (ProjectFilePath(pf.work_file, work_path)) AddRecords(work_path, static_cast<int>(block.size()), block);

  RunEditorCommand(kCmdEditFiles);
  RunEditorCommand(kCmdEditControls);
  RunEditorCommand(kCmdEditGlobals);
  const int phases = std::clamp(g_job_control.phase_count, 1, kProjectMaxPhases);
  for (int p = 1; p <= phases; ++p) {
    g_editor_requests.current_phase = p;
    RunEditorCommand(kCmdEditPhase1 - 1 + p);
  }
  UpdateProject();
  UpdateRecentProjects();
  EnableProjectMenus(1);
}

// ---------------------------------------------------------------------------------------

int UpdateProject() {
  PathText work_path;
  PathText project_path;
  if (ProjectFilePath(g_project_files.work_file, work_path) &&
      ProjectFilePath(g_project_files.project_file, project_path) && CopyFileOver(work_path, project_path) == 1) {
    LogStatus("Project updated");
    return 1;
  }
  LogStatus("Error updating project");
  return 0;
}

void BackupProject() {
  PathText backup;
  PathText work_path;
  PathText backup_path;
  if (backup.Assign("%" + g_project_files.base_name.Str() + ".bck") &&
      ProjectFilePath(g_project_files.work_file, work_path) && ProjectFilePath(backup, backup_path) &&
      CopyFileOver(work_path, backup_path) == 1) {
    LogStatus("Project backed up");
    return;
  }
  LogStatus("Error backing up project");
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
  // The chosen file itself, wherever it lies.
  PathText work_path;
  if (ProjectFilePath(g_project_files.work_file, work_path) && CopyFileOver(chosen, work_path) == 1) {
    LogStatus("Project restored");
    return;
  }
  LogStatus("Error restoring project");
}

void EditAllInEditor() { RunEditorOn(g_project_files.work_file); }

void ViewOutput() { RunEditorOn(g_project_files.list_file); }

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

  RegisterCommandHandler(kCmdRefine, RunRefinement);
  RegisterCommandHandler(kCmdUpdateAndRun, UpdateAndRun);
  RegisterCommandHandler(kCmdDebugMode, ToggleDebugMode);

  RegisterCommandHandler(kCmdDistances, RunDistances);
  RegisterCommandHandler(kCmdDistancesFull, RunDistancesFull);
  RegisterCommandHandler(kCmdAddPeaksAndDistances, AddPeaksAndDistances);
  RegisterCommandHandler(kCmdTable, RunTable);
  RegisterCommandHandler(kCmdTablePlus, RunTable);
  RegisterCommandHandler(kCmdCif, RunCif);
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
