/*
 * Runs the project settings editors as menu commands and carries out what their result codes call
 * for. Each command holds an EditLock while its dialog is open; most then end in FinishEditor,
 * which releases the lock and starts the run hook on kDialogRun. The hooks live in g_hooks and are
 * looked up at the time of use, so they may be set after the commands are registered.
 */
#include "editors/project/qt/project_editor_commands.h"

#include <utility>

#include "editors/project/qt/auxiliaries_dialog.h"
#include "editors/project/qt/controls_dialog.h"
#include "editors/project/qt/files_dialog.h"
#include "editors/project/qt/globals_dialog.h"
#include "editors/project/qt/multiple_run_dialog.h"
#include "plot/graph_view.h"
#include "workbench/command_dispatch.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/project_commands.h"
#include "project/status_line.h"

namespace torval {

namespace {

// Both members start empty and are tested before use, since calling an empty std::function throws.
ProjectEditorHooks g_hooks;

void UpdateProjectHook() {
  if (g_hooks.update_project) {
    g_hooks.update_project();
  } else {
    LogStatus("Update Project: not available in this version");
  }
}

void UpdateAndRunHook() {
  if (g_hooks.update_and_run) {
    g_hooks.update_and_run();
  } else {
    LogStatus("Update + Run: not available in this version");
  }
}

// The end common to the editors with run buttons: the lock is released before the run.
void FinishEditor(EditLock& lock, int result) {
  // The caller's lock object lives until its command returns, so without this call it would still
  // be held during the run.
  lock.Release();
  if (result == kDialogRun) UpdateAndRunHook();
}

}  // namespace

void SetProjectEditorHooks(ProjectEditorHooks hooks) { g_hooks = std::move(hooks); }
const ProjectEditorHooks& GetProjectEditorHooks() { return g_hooks; }

void EditFilesCommand() {
  EditLock lock;
  const int result = RunFilesEditor();
  // The status bar shows the title as the dialog left it.
  if (result == kDialogOk || result == kDialogRun) ShowStatusTitle(g_project_files.title.Trimmed());
  FinishEditor(lock, result);
}

void EditControlsCommand() {
  EditLock lock;
  const int result = RunControlsEditor();
  // Done before FinishEditor, so that the menus are up to date before a run starts.
  if (result == kDialogOk || result == kDialogRun) EnablePhaseMenus();
  FinishEditor(lock, result);
}

void EditGlobalsCommand() {
  EditLock lock;
  // The editor runs while the argument is evaluated, so the lock is still held for the whole
  // dialog.
  FinishEditor(lock, RunGlobalsEditor());
}

void EditAuxiliariesCommand() {
  // FinishEditor is not used here: kDialogRun stands for Apply in this editor and must not start a
  // run.
  EditLock lock;
  // Apply makes the settings permanent without a run.
  if (RunAuxiliariesEditor() == kDialogRun) UpdateProjectHook();
}

void MultipleRunCommand() {
  EditLock lock;
  FinishEditor(lock, RunMultipleRunControl());
}

void RegisterProjectEditorCommands() {
  RegisterCommandHandler(kCmdEditFiles, EditFilesCommand);
  RegisterCommandHandler(kCmdEditControls, EditControlsCommand);
  RegisterCommandHandler(kCmdEditGlobals, EditGlobalsCommand);
  RegisterCommandHandler(kCmdEditAuxiliaries, EditAuxiliariesCommand);
  RegisterCommandHandler(kCmdMultipleRefinement, MultipleRunCommand);
}

}  // namespace torval
