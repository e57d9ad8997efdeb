// The one place where the command groups register their handlers.
#include "workbench/application.h"
#include "workbench/notes_commands.h"

namespace torval {

void InstallCommandHandlers() {
  // Each command group adds its registration call here, for instance
  // RegisterProjectCommands() for the File and Edit Project commands.
  RegisterNotesCommands();
}

}  // namespace torval
