#include "workbench/external_programs.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "project/status_line.h"
#include "records/file_ops.h"
#include "workbench/latin1_text.h"

namespace torval {

namespace {

// Starts the program and waits for its end; `started` tells whether it could be started.
int RunProcess(std::string_view program, const std::vector<std::string>& arguments, bool& started) {
  started = false;
  if (program.empty()) return -1;
  QProcess process;
  process.setProgram(FromPath(program));
  QStringList list;
  for (const std::string& argument : arguments) list.push_back(FromPath(argument));
  process.setArguments(list);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.start();
  if (!process.waitForStarted(-1)) return -1;
  started = true;
  if (process.state() != QProcess::NotRunning) {
    // The windows repaint meanwhile; what the user types waits until the program has ended.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (process.exitStatus() != QProcess::NormalExit) return -1;
  return process.exitCode();
}

}  // namespace

int RunAndWait(std::string_view program, const std::vector<std::string>& arguments) {
  bool started = false;
  const int code = RunProcess(program, arguments, started);
  if (!started) LogStatus("Cannot start " + std::string(program));
  return code;
}

std::string AbsoluteFilePath(std::string_view file) {
  std::string path = NativePath(file);
  if (path.empty() || path.front() == '/') return path;
  std::error_code error;
  std::string directory = std::filesystem::current_path(error).string();
  if (error) directory = ".";
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory + path;
}

int ShowFileInProgram(std::string_view program, std::string_view file) {
  const std::string path = AbsoluteFilePath(file);
  bool started = false;
  const int code = RunProcess(program, {path}, started);
  if (!started) {
    LogStatus("Cannot start " + std::string(program) + "; the file is " + path);
  } else if (code != 0) {
    // A launcher that found nothing to show the file with ends so (xdg-open among them).
    LogStatus(std::string(program) + " ended with code " + std::to_string(code) + "; the file is " + path);
  }
  return code;
}

}  // namespace torval
