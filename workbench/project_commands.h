// The project commands of the workbench: opening, saving under another name, creating,
// updating, backing up and restoring a project; the refinement; the result tools; adding and
// deleting phases. Each reports through status lines in the notes window.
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

// No project open: project_file blank, project menus greyed, status title cleared, the
// project directory's lock given up.
void CloseProject();

// ---------------------------------------------------------------------------------------
// The working copy against the project file (project_commands.cpp)
//
// The working copy's content is remembered whenever it and the project file are made equal
// (Open, Update, and a run that rewrote the working copy); it holds changes that are not in
// the project file while its content differs from the one remembered.

constexpr std::string_view kUnsavedChangesQuestion =
    "The working copy holds changes that are not in the project file. Update the project file first?";

// Remembers the working copy's present content.
void NoteWorkingCopySaved();
// True while a project is open and its working copy differs from the content remembered.
bool WorkingCopyChanged();
// The working copy of the open project, whole; false when there is none to read.
bool ReadWorkingCopy(std::string& bytes);
// Before a command that replaces the working copy or leaves the project: while the working
// copy holds changes, asks kUnsavedChangesQuestion once. Yes updates the project file first
// (false when that failed), No goes on without, Cancel returns false. True when nothing is to
// be asked.
bool OfferUpdateFirst();

// Before a run writes the files the project file's records name: loads the project file and
// checks those names as opening does (in the project directory, never the project file or
// an input file). False after a status line.
bool CheckNamesBeforeRun();

// ---------------------------------------------------------------------------------------
// The project directory's lock (project_commands.cpp)
//
// While a project is open the workbench holds the lock that every run takes on its directory
// ("%par.tmp"'s), so that a second workbench or a run there is refused. A run inside this
// program takes that lock itself: the workbench lends it for the run and takes it back.

void ReleaseProjectDirectory();
void LendProjectDirectoryToRun();
// False when another program took the directory meanwhile (the project is then closed, with a
// status line).
bool TakeBackProjectDirectory();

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
