// The one place where the command groups register their handlers.
#include "workbench/application.h"
#include "workbench/graphics_window.h"
#include "workbench/project_commands.h"

namespace torval {

void InstallCommandHandlers() {
  // Each command group adds its registration call here.
  RegisterGraphicsCommands();
  RegisterProjectCommands();
}

}  // namespace torval
