// The project commands of the workbench: opening, saving under another name, backing up and
// restoring a project; the refinement; the result tools; adding and deleting phases. Each
// reports through status lines in the notes window. Creating a project (new_project.h),
// updating it (working_copy.h), the names of its files (project_names.h) and the directory
// lock (directory_lock.h) have headers of their own.
//
// RegisterProjectCommands installs all of them with the command dispatcher and the
// project-argument handler of `torval [project]`.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace torval {

// Registers the handlers of every command below (and the project argument).
void RegisterProjectCommands();

// ---------------------------------------------------------------------------------------
// Opening and saving (project_commands.cpp; New Project in new_project.h, Update in
// working_copy.h)

constexpr std::string_view kProjectFilter = "Project File (*.rec)";

// Makes the project named by ProjectFiles (project_dir current, project_file, project_type)
// the open one: names from its records, title, JOBT, the working copy written over (one left
// newer by an earlier session kept when the user says so, unless it holds no project record),
// the "Started project: " line and the title in the status bar. Returns 0, or −1 after a failure,
// when no project is open any more (name blank, menus greyed, status title cleared).
int InitProject();
// File > Open, a recent project and OpenProjectPath open a project in one way: an update of the
// open project offered first, the pattern plot forgotten (its files are read afresh for the
// project opened), then the project opened and its pattern plotted.
void OpenProject();
void OpenRecentProject();
// Opens `path` (absolute, or relative to the current directory) as File > Open does: the
// project named on the command line.
void OpenProjectPath(const std::string& path);
void SaveProjectAs();

// The working copy to "%base.bck", and a chosen file back over the working copy; a file
// without project records takes the place of neither (ProjectRecordsMissing): the status line
// names it and says why, and the backup or the working copy stays as it was.
void BackupProject();
void RestoreProject();
void EditAllInEditor();
void ViewOutput();

// No project open: project_file blank, project menus greyed, status title cleared, the
// project directory's lock given up.
void CloseProject();

// The project's title (its first 20 characters) in the status bar.
void ShowStatusTitle(std::string_view title);
// After a command that replaced the working copy (a run, Restore, the working copy made again,
// the external editor): ProjectFiles.title from the working copy as it now stands (TITL, as
// Open takes it from the project file), shown in the status bar. Nothing when no project is
// open or the working copy does not load.
void RefreshStatusTitle();
// What an opened or new project starts with: the status line "Started project: <title>", its
// title in the status bar, no phase to add yet, no interrupt pending, and the windows told.
void BeginProjectSession();

// ---------------------------------------------------------------------------------------
// Refinement (refine_command.cpp)

// Refine > Refine: wait cursor, progress bar stepping once a second, the engine on the
// project file, "Refinement interupted" after a failure, otherwise the pattern plot request.
void RunRefinement();
// Refine > Refine from the menu: OfferUpdateFirst, then the refinement.
void RefineFromMenu();
void StepRefinementProgress();
// Refine > Update + Run, and the run buttons of the editors: UpdateProject, then the
// refinement when the copy succeeded.
void UpdateAndRun();
void ToggleDebugMode();

// Hooks of the graphics window. Each is called when set; none is needed for the commands.
struct PlotHooks {
  // File > Open, a recent project, Save As: draw the pattern plot of the project just opened.
  std::function<void()> show_full_pattern;
  // After a refinement that ended normally (and a one-second pause): show the pattern plot
  // again, its files read afresh (a Fourier map on show gives way to it).
  std::function<void()> show_refined_pattern;
  // Before a project is opened, saved under another name, created or restored: edit lock off,
  // the pattern plot forgotten.
  std::function<void()> reset_pattern_plot;
  // A project was opened (its JobControl read): per-project plot options, printing off.
  std::function<void()> project_opened;
};
void SetPlotHooks(PlotHooks hooks);
// The hooks that drive the workbench's graphics window (installed by RegisterProjectCommands).
PlotHooks GraphicsWindowPlotHooks();
// The pattern plot request after a refinement (what RunRefinement calls).
void RequestPatternPlot();

// ---------------------------------------------------------------------------------------
// Tools (tool_commands.cpp)

void RunDistances();
void RunDistancesFull();
void AddPeaksAndDistances();
void RunTable();
void RunCif();
void RunRawDataCif();
void RunAtomsInput();
void RunFourier();

// ---------------------------------------------------------------------------------------
// Phases (phase_commands.cpp)

void AddPhase();
void DeletePhase();

// Runs the registered handler of an editor command (Files 620, Controls 621, Globals 622,
// Phase 661–670) directly, inside the running command; without one, a status line says that
// the editor is not available. Returns true when a handler ran.
bool RunEditorCommand(int id);

}  // namespace torval
