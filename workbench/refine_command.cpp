// The refinement from the workbench, the debug switch and the hooks into the graphics window.
#include <QThread>
#include <QWidget>
#include <string>

#include "console/console.h"
#include "engine/interrupt.h"
#include "engine/run/run_engine.h"
#include "plot/graph_view.h"
#include "plot/pattern_data.h"
#include "plot/plotter.h"
#include "project/project.h"
#include "project/status_line.h"
#include "records/file_ops.h"
#include "workbench/directory_lock.h"
#include "workbench/graphics_window.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/project_commands.h"
#include "workbench/project_paths.h"
#include "workbench/status_bar_text.h"
#include "workbench/working_copy.h"

namespace torval {
namespace {

// RunRefinement starts and kills its timer by this one number, so both calls must keep using it.
constexpr int kRefinementTimer = 113;
constexpr int kRefinementTimerMs = 1000;

// Constructed on first use, so SetPlotHooks can be called at any point of start-up and still find
// a finished object.
PlotHooks& Hooks() {
  static PlotHooks hooks;
  return hooks;
}

// Calling an empty std::function throws, so a hook that was not set is skipped.
void CallHook(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

void SetPlotHooks(PlotHooks hooks) { Hooks() = std::move(hooks); }

PlotHooks GraphicsWindowPlotHooks() {
  PlotHooks hooks;
  hooks.show_full_pattern = [] { ShowFullPattern(); };
  hooks.show_refined_pattern = [] {
    // Kinds up to kPlotHalfwidth stay as chosen; a higher one falls back to the pattern plot.
    if (g_graph_view.plot_kind > kPlotHalfwidth) g_graph_view.plot_kind = kPlotPattern;
    g_graph_view.reload = 1;
    ShowFullPattern();
  };
  hooks.reset_pattern_plot = [] {
    g_graph_view.edit_lock = 0;
    ResetPatternPlot();
    ClearPatternReadOut();
  };
  hooks.project_opened = [] {
    g_graph_view.status_title.AssignCut(g_project_files.title.View());
    g_graph_view.pattern_options = kAllPatternOptions;
    if (g_job_control.phase_count > 1) {
      g_graph_view.pattern_options = kMultiPhaseOptions;
      // Marks count from 1. With a single phase they keep their earlier values.
      for (int p = 1; p <= kMaxPhases; ++p) g_graph_view.phase_marks[p] = 1;
    }
    g_graph_view.printing = 0;
    int active = 0;
    QueryPlotActive(active);
    if (active != 0) EndPlot();
  };
  return hooks;
}

void ShowFullPatternPlot() { CallHook(Hooks().show_full_pattern); }
void ResetPatternPlotView() { CallHook(Hooks().reset_pattern_plot); }
void NotifyProjectOpened() { CallHook(Hooks().project_opened); }

void RepaintGraphicsWindow() {
  if (g_window_handles.graphics_window != nullptr) g_window_handles.graphics_window->update();
}

void RequestPatternPlot() {
  // Tested before the pause, so without a hook the caller does not lose a second.
  if (!Hooks().show_refined_pattern) return;
  // A plain pause before the plot, as after every refinement.
  QThread::msleep(1000);
  Hooks().show_refined_pattern();
}

// `path` is overwritten even on failure, so use it only when the result is true.
bool ProjectFilePath(const PathText& name, PathText& path) {
  path = name;
  return PrefixDirectory(path, g_project_files.project_dir) == 1;
}

void StepRefinementProgress() { StepProgressBar(); }

void RunRefinement() {
  g_interrupt_flag.interrupt_flag = 0;
  SetWaitCursor(true);
  // A timer that fails to start costs only the progress steps; the refinement still runs.
  if (SetTimerCallback(kRefinementTimer, kRefinementTimerMs, StepRefinementProgress) != 1) LogStatus("Timer problem");
  const int debug = g_project_files.debug_mode != 0 ? 1 : 0;
  PathText project_path;
  // Starts as a failure, so a project path that cannot be built is logged as an interrupted run
  // without starting the engine.
  int status = 1;
  bool open = true;
  // The engine checks the names of the files it writes before it writes any.
  if (ProjectFilePath(g_project_files.project_file, project_path)) {
    std::string before;
    // Read before the run for the comparison afterwards. If there was no copy then, any readable
    // one counts as newly saved.
    const bool had_copy = ReadWorkingCopy(before);
    // The engine takes the directory's lock itself.
    LendProjectDirectoryToRun();
    status = RunEngine(debug, project_path);
    // When closing was requested the directory is not taken back and `open` stays true, so the
    // steps below still run.
    if (g_main_loop_state.close_requested == 0) open = TakeBackProjectDirectory();
    std::string after;
    if (open && ReadWorkingCopy(after) && (!had_copy || after != before)) NoteWorkingCopySaved();
    // The run's working copy may hold another title than the one shown (a run from the project
    // file replaces an edit of the title).
    if (open) RefreshStatusTitle();
  }
  // A run that succeeds but does not get the directory back neither logs here nor plots.
  if (status != 0) {
    LogStatus("Refinement interupted");
  } else if (open) {
    RequestPatternPlot();
  }
  // Every path through the function ends here, so the cursor, bar and timer are restored after a
  // failed run too.
  SetWaitCursor(false);
  ResetProgressBar();
  KillTimerCallback(kRefinementTimer);
}

void RefineFromMenu() {
  if (OfferUpdateFirst(WorkingCopyUse::kUsed)) RunRefinement();
}

// The order matters: the project is updated only once the working copy is ready, and the run
// starts only if that update returns 1.
void UpdateAndRun() {
  if (OfferWorkingCopyMadeAgain(WorkingCopyUse::kUsed) == WorkingCopyOffer::kReady && UpdateProject() == 1) {
    RunRefinement();
  }
}

void ToggleDebugMode() {
  // Any nonzero value counts as on and becomes 0.
  g_project_files.debug_mode = g_project_files.debug_mode == 0 ? 1 : 0;
  SetMenuItemChecked(kCmdDebugMode, g_project_files.debug_mode != 0);
  RepaintGraphicsWindow();
}

}  // namespace torval
