// The one place where the command groups register their handlers.
#include "workbench/application.h"
#include "workbench/graphics_window.h"
#include "workbench/notes_commands.h"

#include "editors/phase/qt/phase_commands.h"
#include "editors/project/qt/project_editor_commands.h"
#include "workbench/fourier_commands.h"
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
}

}  // namespace torval
