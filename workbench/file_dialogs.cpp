#include "workbench/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <string>

#include "project/status_line.h"
#include "workbench/dialog_answers.h"
#include "workbench/latin1_text.h"
#include "workbench/window_placement.h"

namespace torval {
namespace {

// "Description (*.ext);;All Files (*)".
std::string FilterText(std::string_view description, std::string_view extension) {
  const std::string pattern = "*." + std::string(TrimRight(extension));
  std::string filter(TrimRight(description));
  if (filter.find('(') == std::string::npos) filter += " (" + pattern + ")";
  return filter + ";;All Files (*)";
}

// Splits a chosen path into its directory (with the final '/') and its name.
void SplitChosenPath(std::string_view path, PathText& directory, PathText& name) {
  const std::size_t slash = path.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash + 1);
  directory.Assign(dir);
  name.Assign(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// ShowFileDialog with the dialog's options (the answerers take no notice of them).
int ShowFileBox(bool open, QFileDialog::Options options, PathText& file, PathText& file_title, std::string_view filter,
                std::string_view title) {
  const FileDialogRequest request{open, std::string(TrimRight(title)), std::string(filter), file.Str()};
  QString chosen;
  if (AnswerersInstalled()) {
    chosen = FromPath(QueuedFileAnswer(request));
  } else if (open) {
    chosen = QFileDialog::getOpenFileName(DialogOwner(), Latin1(request.title), FromPath(request.proposed),
                                          Latin1(request.filter), nullptr, options);
  } else {
    chosen = QFileDialog::getSaveFileName(DialogOwner(), Latin1(request.title), FromPath(request.proposed),
                                          Latin1(request.filter), nullptr, options);
  }
  if (chosen.isEmpty()) return 0;
  const std::string path = ToPath(QDir::current().absoluteFilePath(chosen));
  PathText full;
  if (!full.Assign(path)) {
    LogStatus("File name too long: " + path);
    return 0;
  }
  file = full;
  const std::size_t slash = path.rfind('/');
  file_title.Assign(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1));
  return 1;
}

int AskFileName(bool open, PathText& start, std::string_view description, std::string_view extension,
                std::string_view title, PathText& file_name, QFileDialog::Options options = {}) {
  PathText file = start;
  PathText file_title;
  file_name.Clear();
  if (ShowFileBox(open, options, file, file_title, FilterText(description, extension), title) == 0) return 0;
  PathText directory;
  SplitChosenPath(file.Trimmed(), directory, file_name);
  start = directory;
  return 1;
}

}  // namespace

int ShowFileDialog(bool open, PathText& file, PathText& file_title, std::string_view filter, std::string_view title) {
  return ShowFileBox(open, {}, file, file_title, filter, title);
}

int AskOpenFileName(PathText& directory, std::string_view description, std::string_view extension,
                    std::string_view title, PathText& file_name) {
  return AskFileName(true, directory, description, extension, title, file_name);
}

int AskSaveFileName(PathText& path, std::string_view description, std::string_view extension, std::string_view title,
                    PathText& file_name) {
  return AskFileName(false, path, description, extension, title, file_name);
}

int AskNewFileName(PathText& path, std::string_view description, std::string_view extension, std::string_view title,
                   PathText& file_name) {
  return AskFileName(false, path, description, extension, title, file_name, QFileDialog::DontConfirmOverwrite);
}

}  // namespace torval
