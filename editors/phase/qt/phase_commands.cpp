#include "editors/phase/qt/phase_commands.h"

#include "editors/phase/phase_editor.h"
#include "editors/phase/qt/phase_dialog.h"
#include "import/phase_records.h"
#include "plot/graph_view.h"
#include "project/project.h"
#include "project/status_line.h"
#include "workbench/command_dispatch.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/modal_dialogs.h"

namespace torval {

namespace {

std::function<void()>& RunHandler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

void SetPhaseEditorRunHandler(std::function<void()> handler) { RunHandler() = std::move(handler); }

int RunPhaseEditor() {
  EditLock lock;
  const int result = EditPhaseRecords([] {
    // What the reading could not read is told before the dialog opens.
    const std::string notice = PhaseRecordsUnreadNotice();
    if (!notice.empty()) ShowWarningBox("Edit parameters and codewords", notice);
    PhaseDialog dialog(g_window_handles.frame);
    RunModalDialog(dialog);
  });
  lock.Release();
  // Records that cannot be taken (a phase's atom count that does not read) are told in a box.
  const std::string refusal = result == -1 ? PhaseRecordsRefusal() : std::string();
  if (!refusal.empty()) ShowWarningBox("Edit parameters and codewords", refusal);
  if (result == kDialogRun) {
    if (RunHandler()) RunHandler()();
    else LogStatus("Phase records written; Update + Run is not available");
  }
  return result;
}

void RegisterPhaseEditorCommands() {
  RegisterCommandHandler(kCmdEditPhase1, kCmdEditPhase10, [] { RunPhaseEditor(); });
}

}  // namespace torval
