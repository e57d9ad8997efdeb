// The workbench program: `torval [project]`.
#pragma once

#include <string>

namespace torval {

// Runs the workbench: installs the notes console, reads the settings, makes the frame with its
// windows and menus, installs the command handlers and runs the event loop until the frame is
// closed. A start-up failure writes a line to standard error and returns a nonzero code.
int RunWorkbench(int argc, char** argv);

class MainWindow;

// The start-up steps after the QApplication exists: settings (with the "File Error" box when
// the settings file cannot be read or made), the frame with the notes and graphics windows,
// the recent projects, the command handlers, and the project argument (when not empty) opened
// once events are processed. Returns the frame, or nullptr on failure.
MainWindow* StartWorkbench(const std::string& project_argument);

// Registers the handler of every command that is built (see RegisterCommandHandler). Called
// once the frame exists; each group of commands registers itself here.
void InstallCommandHandlers();

}  // namespace torval
