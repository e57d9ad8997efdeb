// The one place where the command groups register their handlers.
#include "workbench/application.h"
#include "workbench/graphics_window.h"
#include "workbench/notes_commands.h"

#include "editors/phase/qt/phase_commands.h"
#include "editors/project/qt/project_editor_commands.h"
#include "project/project.h"
#include "workbench/command_dispatch.h"
#include "workbench/fourier_commands.h"
#include "workbench/menu_table.h"
#include "workbench/project_commands.h"
#include "workbench/working_copy.h"

namespace torval {

void InstallCommandHandlers() {
  // Each command group adds its registration call here.
  RegisterGraphicsCommands();
  RegisterNotesCommands();  // after the graphics commands: its Print serves both windows
  RegisterPhaseEditorCommands();
  RegisterProjectEditorCommands();
  RegisterFourierCommands();
  RegisterProjectCommands();
  // The editors' run buttons and Apply end in the project commands.
  SetProjectEditorHooks(ProjectEditorHooks{[] { UpdateProject(); }, UpdateAndRun});
  SetPhaseEditorRunHandler(UpdateAndRun);
  // An editor of a project file meets the working copy first: one without project records is
  // offered to be made again from the project file before the editor loads it.
  const auto offer_first = [](int id) {
    const CommandHandler editor = CommandHandlerOf(id);
    if (!editor) return;
    RegisterCommandHandler(id, [editor] {
      if (g_project_files.project_type != kProjectFile ||
          OfferWorkingCopyMadeAgain(WorkingCopyUse::kUsed) == WorkingCopyOffer::kReady) {
        editor();
      }
    });
  };
  for (const int id : {kCmdEditFiles, kCmdEditControls, kCmdEditGlobals, kCmdEditAuxiliaries}) offer_first(id);
  for (int id = kCmdEditPhase1; id <= kCmdEditPhase10; ++id) offer_first(id);
}

}  // namespace torval
