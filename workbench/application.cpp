/*
 * Carries the program from its command line to the event loop and back down again. RunWorkbench
 * turns away wrong usage with code 2 and a missing display or failed start-up with code 1, and
 * StartWorkbench builds the windows, fills the recent projects and registers the handlers before
 * the first event is handled. After the loop the windows go first, then the command handlers, then
 * the console channel, and the loop's own code becomes the exit code.
 */
#include "workbench/application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "project/project.h"
#include "project/status_line.h"
#include "workbench/command_dispatch.h"
#include "workbench/directory_lock.h"
#include "workbench/graphics_window.h"
#include "workbench/main_window.h"
#include "workbench/modal_dialogs.h"
#include "workbench/notes_window.h"
#include "workbench/project_argument.h"
#include "workbench/project_commands.h"
#include "workbench/settings_file.h"

namespace torval {

MainWindow* StartWorkbench(const std::string& project_argument) {
  ReleaseProjectDirectory();
  ResetProjectState();
  g_main_loop_state = MainLoopState{};
  const int settings = ReadIniFile();
  MainWindow* frame = CreateWorkbenchWindows();
  if (frame == nullptr || g_window_handles.notes_window == nullptr) return nullptr;
  // A failed settings read does not stop the start. Its result is held back until here so that the
  // box comes up after the windows are made.
  if (settings != kSettingsRead) ShowWarningBox("File Error", "Error opening ini-file");
  g_recent_projects.shown = 0;
  UpdateRecentProjects();
  CreateGraphicsWindow();
  InstallCommandHandlers();
  if (!project_argument.empty()) {
    // The zero timer fires from the event loop, after this function has returned, so the lambda
    // keeps its own copy of the argument. With the frame as context, the call is dropped if the
    // frame is destroyed first.
    QTimer::singleShot(0, frame, [project_argument] { OpenProjectArgument(project_argument); });
  }
  return frame;
}

int RunWorkbench(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: torval [project file]\n");
    return 2;
  }
  const std::string project_argument = argc == 2 ? std::string(argv[1]) : std::string();

  // Tested before the QApplication is made, because Qt ends the process itself when it finds no
  // display. A QT_QPA_PLATFORM that is set passes the test, so an offscreen run needs no display
  // variable.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "torval: no display to show the workbench on (DISPLAY is not set)\n");
    return 1;
  }
  // From here on each return path has to take the channel out again with nullptr.
  InstallConsoleChannel(&WorkbenchConsole());
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TORVAL"));
  if (QGuiApplication::primaryScreen() == nullptr) {
    InstallConsoleChannel(nullptr);
    std::fprintf(stderr, "torval: no screen to show the workbench on\n");
    return 1;
  }

  if (StartWorkbench(project_argument) == nullptr) {
    InstallConsoleChannel(nullptr);
    std::fprintf(stderr, "torval: the main window could not be made\n");
    return 1;
  }
  g_main_loop_state.main_loop_running = 1;
  const int code = QApplication::exec();
  DestroyWorkbenchWindows();
  ClearCommandHandlers();
  InstallConsoleChannel(nullptr);
  return code;
}

}  // namespace torval
