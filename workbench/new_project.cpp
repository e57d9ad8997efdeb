// File > New Project.
#include "workbench/new_project.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/phase/phase_editor.h"
#include "engine/capacities.h"
#include "import/cif_import.h"
#include "import/expo_import.h"
#include "import/import_frame.h"
#include "import/shelx_import.h"
#include "project/project.h"
#include "project/site_integers.h"
#include "project/status_line.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "records/text_utils.h"
#include "workbench/command_dispatch.h"
#include "workbench/directories.h"
#include "workbench/directory_lock.h"
#include "workbench/file_dialogs.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/modal_dialogs.h"
#include "workbench/project_commands.h"
#include "workbench/project_names.h"
#include "workbench/project_paths.h"
#include "workbench/working_copy.h"

namespace torval {
namespace {

struct NewProjectSource {
  std::string_view filter;
  std::string_view extension;
  std::string_view title;
  std::string_view kind;  // what the file is read as, in the box of a failed import
  int (*import)(int, const PathText&);
};

const NewProjectSource* SourceOf(int source) {
  static const NewProjectSource kSources[] = {
      {"SHELX File (*.ins)", "ins", "SHELX File", "a SHELX file", &ImportShelxIns},
      {"CIF (*.cif)", "cif", "Crystallographic Information File", "a CIF", &ImportCIF},
      {"EXPO output file (*.out)", "out", "EXPO Output File", "an EXPO output file", &ImportExpoOutput},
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
    std::string xyz = label + "   " + FormatIntegerField(al.atom_type[a], 3);
    if (source == 1) {
      xyz += Reals105(&al.params[a][1], 5);
    } else {
      // An imported atom carries its site integers (StartNewProject), after values nine
      // columns wide, so that the record keeps to 80 columns as the phase editor writes it.
      for (int k = 1; k <= 5; ++k) xyz += FormatFixedField(al.params[a][k], 9, 5);
      for (int k = 1; k <= kAtomSiteIntegers; ++k) xyz += FormatIntegerField(al.site[a][k], 3);
    }
    block.push_back(MakeRecord("XYZ ", xyz));
    if (source == 3) block.push_back(MakeRecord("SDXY", label + "      " + Reals105(&al.params_esd[a][1], 5)));
    if (anisotropic || source == 3) block.push_back(MakeRecord("BETA", label + "      " + Reals105(&al.params[a][6], 6)));
    if (anisotropic && source == 3) {
      block.push_back(MakeRecord("SDBE", label + "      " + Reals105(&al.params_esd[a][6], 6)));
    }
  }
  return block;
}

// How phase 1 was taken from the source's file.
enum class PhaseOneImport { kImported, kCancelled, kFailed };

// Fills phase 1 from the source's file. kCancelled when no file was chosen (the defaults are
// then taken); kFailed, after a box that says why, when the file gave no phase with atoms.
PhaseOneImport ImportPhaseOne(int source) {
  const NewProjectSource* from = SourceOf(source);
  PathText directory = g_project_files.project_dir;
  PathText name;
  if (AskOpenFileName(directory, from->filter, from->extension, from->title, name) != 1) {
    LogStatus("Invalid file selection");
    return PhaseOneImport::kCancelled;
  }
  PathText file = name;
  ClearPhaseOne();
  // A name too long to be joined to its directory is told by PrefixDirectory's line.
  const std::string failure = ImportPhaseFailure(
      [&] { return PrefixDirectory(file, directory) == 1 ? from->import(1, file) : 1; }, 1, name.Str(), from->kind);
  if (!failure.empty()) {
    ShowWarningBox("New Project", failure + "\nNo project is made.");
    return PhaseOneImport::kFailed;
  }
  g_job_control.phase_count = 1;
  return PhaseOneImport::kImported;
}

// The open state of a new project named `name` (in the current project directory): the
// default names (checked as Open checks them), the title "UNTITLED" (a SHELX or EXPO file
// gives its own), the default JOBT, phase 1 from the source, and its working copy written whole:
// the line "TITL      UNTITLED" (unless the source gives a title) and the phase of the
// source. The project file itself is not written here. 0, or −1 after a status line.
int StartNewProject(const PathText& name) {
  ProjectFiles& pf = g_project_files;
  pf.project_file = name;
  GetBaseName(pf.project_file, pf.base_name);
  for (const OutputName& out : kOutputNames) {
    if (!(pf.*out.field).Assign("%" + pf.base_name.Str() + std::string(out.extension))) {
      LogStatus("Error opening new project file");
      return -1;
    }
  }
  // The names are checked as Open checks them before the working copy is made.
  PathText project_path;
  if (!ProjectFilePath(pf.project_file, project_path) || CheckNewProjectNames(project_path) != 0) {
    LogStatus("No project is made");
    return -1;
  }
  pf.raw_data_present = 0;
  pf.title.Assign("UNTITLED");
  g_job_control = kDefaultJobControl;

  int source = g_editor_requests.new_project_source;
  if (SourceOf(source) != nullptr) {
    const PhaseOneImport imported = ImportPhaseOne(source);
    if (imported == PhaseOneImport::kFailed) {
      LogStatus("No project is made");
      return -1;
    }
    if (imported == PhaseOneImport::kCancelled) source = 1;
  }
  // The project is started only once its phase is settled: an import that fails leaves no
  // project to name in the notes or the status bar.
  BeginProjectSession();
  if (source == 1) {
    if (g_editor_requests.new_project_source != 1) LogStatus("Input with defaults");
    g_editor_requests.new_project_source = 1;
    SetDefaultPhaseOne();
  }
  if (source != 1) {
    // Neither a CIF, a SHELX nor an EXPO file brings site integers: they are set from the
    // phase's group and cell as the phase editor's OK sets them, so that the working copy holds
    // the right model even when the editor that follows is cancelled.
    g_editor_requests.current_phase = 1;
    for (int a = 1; a <= g_phase_table.atom_count[1]; ++a) StoreSiteIntegers(a);
  }
  g_phase_table.phase_title[1].Assign("Phase no. 1");
  g_phase_table.orientation_vectors[1] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
  g_phase_table.anisotropy_vector[1] = {0.0f, 0.0f, 0.0f, 1.0f};

  std::vector<RecordLine> lines;
  const std::vector<RecordLine> block = NewProjectBlock(source);
  const bool titled = std::any_of(block.begin(), block.end(), [](const RecordLine& r) { return r.View().substr(0, 4) == "TITL"; });
  if (!titled) lines.push_back(MakeRecord("TITL", "UNTITLED"));
  lines.insert(lines.end(), block.begin(), block.end());
  if (lines.size() > static_cast<std::size_t>(kMaxRecordFileLines)) {
    LogStatus("The new project would need " + std::to_string(lines.size()) + " records, more than " +
              std::to_string(kMaxRecordFileLines) + "; no project is made");
    return -1;
  }
  PathText work_path;
  if (!ProjectFilePath(pf.work_file, work_path)) return -1;
  SafeFileWriter writer(NativePath(work_path.View()));
  bool ok = writer.Open();
  for (const RecordLine& line : lines) ok = ok && writer.Write(line.View()) && writer.Write("\r\n");
  if (!ok || !writer.Commit()) {
    LogStatus("Error opening new project file");
    return -1;
  }
  // Nothing of it is in a project file yet.
  SavedCopy() = SavedWorkingCopy{true, std::string()};
  NoteProjectFileAbsent();
  return 0;
}

}  // namespace

void CreateNewProject() {
  if (!OfferUpdateFirst(WorkingCopyUse::kLeft)) return;
  ProjectFiles& pf = g_project_files;
  PathText directory;
  {
    const std::string_view dir = pf.project_dir.Trimmed();
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string_view::npos || !directory.Assign(dir.substr(0, slash + 1))) {
      GetWorkingDirectory(directory);
      if (!directory.IsBlank() && directory.Trimmed().back() != '/') directory.Assign(directory.Str() + "/");
    }
  }
  // Until a name is settled the open project stays as it is.
  PathText name;
  if (AskNewFileName(directory, kProjectFilter, "rec", "New Project File", name) != 1) return;
  FixedText<3> extension;
  extension.Assign("rec");
  if (EnsureFileExtension(name, extension) != 1) return;
  PathText project_path = name;
  if (PrefixDirectory(project_path, directory) != 1) return;
  std::error_code error;
  const bool exists = std::filesystem::exists(NativePath(project_path.View()), error);
  if (exists && AskOkCancel("File already exists", name.Str() + " already exists. Do you want to use it?") != 1) return;

  // From here on the open project is closed.
  ResetPatternPlotView();
  CloseProject();
  pf.project_type = kProjectFile;
  pf.project_dir = directory;
  if (SetWorkingDirectory(directory) != 1) {
    LogStatus("Error setting working directory");
    return;
  }
  DirectoryClaim claim;
  if (!claim.Take(directory.View(), exists ? name.Str() + " is not opened" : "no project is made")) {
    LogStatus("No active project");
    return;
  }
  claim.Adopt();

  if (exists) {
    pf.project_file = name;
    if (InitProject() != 0) return;
    // A working copy kept from an earlier session holds what the project file does not: it
    // reaches the project file only through an Update the user asks for.
    if (!WorkingCopyChanged()) UpdateProject();
    UpdateRecentProjects();
    EnableProjectMenus(1);
    return;
  }
  if (StartNewProject(name) != 0) {
    CloseProject();
    return;
  }

  RunEditorCommand(kCmdEditFiles);
  RunEditorCommand(kCmdEditControls);
  RunEditorCommand(kCmdEditGlobals);
  const int phases = std::clamp(g_job_control.phase_count, 1, kMaxPhases);
  for (int p = 1; p <= phases; ++p) {
    g_editor_requests.current_phase = p;
    // The phase's records as the editor's OK would write them, before it opens: a Cancel there
    // leaves a phase that can run.
    if (!WritePhaseEditorRecordsUnedited()) LogStatus("Error writing phase records");
    RunEditorCommand(kCmdEditPhase1 - 1 + p);
  }
  // The project file appears whole, in one rename, and is then read as File > Open reads it.
  if (UpdateProject() != 1) {
    LogStatus("No active project");
    CloseProject();
    return;
  }
  const int lines = LoadRecordFile(project_path);
  if (lines < 1 || TakeProjectState(project_path, lines) != 0) {
    CloseProject();
    return;
  }
  ShowStatusTitle(pf.title.Trimmed());
  NotifyProjectOpened();
  UpdateRecentProjects();
  EnableProjectMenus(1);
}

}  // namespace torval
