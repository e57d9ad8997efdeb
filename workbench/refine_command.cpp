// The refinement from the workbench, the debug switch and the hooks into the graphics window.
#include <QThread>
#include <QWidget>

#include "console/console.h"
#include "engine/interrupt.h"
#include "engine/run/run_engine.h"
#include "records/file_ops.h"
#include "workbench/dialog_helpers.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/project.h"
#include "workbench/project_commands.h"
#include "workbench/project_paths.h"
#include "workbench/status_line.h"

namespace torval {
namespace {

constexpr int kRefinementTimer = 113;
constexpr int kRefinementTimerMs = 1000;

PlotHooks& Hooks() {
  static PlotHooks hooks;
  return hooks;
}

void CallHook(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

void SetPlotHooks(PlotHooks hooks) { Hooks() = std::move(hooks); }

void ShowFullPatternPlot() { CallHook(Hooks().show_full_pattern); }
void ResetPatternPlotView() { CallHook(Hooks().reset_pattern_plot); }
void NotifyProjectOpened() { CallHook(Hooks().project_opened); }

void RepaintGraphicsWindow() {
  if (g_window_handles.graphics_window != nullptr) g_window_handles.graphics_window->update();
}

void RequestPatternPlot() {
  if (!Hooks().show_refined_pattern) return;
  // A plain pause before the plot, as after every refinement.
  QThread::msleep(1000);
  Hooks().show_refined_pattern();
}

bool ProjectFilePath(const PathText& name, PathText& path) {
  path = name;
  return PrefixDirectory(path, g_project_files.project_dir) == 1;
}

void StepRefinementProgress() { StepProgressBar(); }

void RunRefinement() {
  g_interrupt_flag.interrupt_flag = 0;
  SetWaitCursor(true);
  if (SetTimerCallback(kRefinementTimer, kRefinementTimerMs, StepRefinementProgress) != 1) LogStatus("Timer problem");
  const int debug = g_project_files.debug_mode != 0 ? 1 : 0;
  PathText project_path;
  int status = 1;
  if (ProjectFilePath(g_project_files.project_file, project_path)) status = RunEngine(debug, project_path);
  if (status != 0) {
    LogStatus("Refinement interupted");
  } else {
    RequestPatternPlot();
  }
  SetWaitCursor(false);
  ResetProgressBar();
  KillTimerCallback(kRefinementTimer);
}

void UpdateAndRun() {
  if (UpdateProject() == 1) RunRefinement();
}

void ToggleDebugMode() {
  g_project_files.debug_mode = g_project_files.debug_mode == 0 ? 1 : 0;
  SetMenuItemChecked(kCmdDebugMode, g_project_files.debug_mode != 0);
  RepaintGraphicsWindow();
}

}  // namespace torval
