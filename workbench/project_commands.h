// The project commands of the workbench: opening, saving under another name, creating,
// updating, backing up and restoring a project; the refinement; the result tools; adding and
// deleting phases. Each reports through status lines in the notes window.
//
// RegisterProjectCommands installs all of them with the command dispatcher and the
// project-argument handler of `torval [project]`.
#pragma once

#include <functional>
#include <string>

namespace torval {

// Registers the handlers of every command below (and the project argument).
void RegisterProjectCommands();

// ---------------------------------------------------------------------------------------
// Opening and saving (project_commands.cpp)

// Makes the project named by ProjectFiles (project_dir current, project_file, project_type)
// the open one: names from its records, title, JOBT, the working copy written over, the
// "Started project: " line and the title in the status bar. Returns 0, or −1 after a failure,
// when no project is open any more (name blank, menus greyed, status title cleared).
int InitProject();
void OpenProject();
void OpenRecentProject();
// Opens `path` (absolute, or relative to the current directory) as File > Open would.
void OpenProjectPath(const std::string& path);
void SaveProjectAs();
void CreateNewProject();

// Working copy over the project file: "Project updated" (returns 1) or "Error updating
// project" (returns 0, the project file as it was).
int UpdateProject();
void BackupProject();
void RestoreProject();
void EditAllInEditor();
void ViewOutput();

// No project open: project_file blank, project menus greyed, status title cleared.
void CloseProject();

// ---------------------------------------------------------------------------------------
// Refinement (refine_command.cpp)

// Refine > Refine: wait cursor, progress bar stepping once a second, the engine on the
// project file, "Refinement interupted" after a failure, otherwise the pattern plot request.
void RunRefinement();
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
