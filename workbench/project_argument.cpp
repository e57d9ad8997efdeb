/*
 * Passes a project path to whichever handler is registered, or logs it when there is none.
 */
#include "workbench/project_argument.h"

#include "project/status_line.h"

namespace torval {
namespace {

// Built on first use, so a handler can be registered even during static initialization.
ProjectArgumentHandler& ArgumentHandler() {
  static ProjectArgumentHandler handler;
  return handler;
}

}  // namespace

void SetProjectArgumentHandler(ProjectArgumentHandler handler) { ArgumentHandler() = std::move(handler); }

void OpenProjectArgument(const std::string& path) {
  if (ArgumentHandler()) {
    ArgumentHandler()(path);
  } else {
    LogStatus("Opening a project is not available in this version: " + path);
  }
}

}  // namespace torval
