#include "workbench/file_dialogs.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <memory>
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

// Splits a chosen path into its directory (with the final '/') and its name. A path that ends
// in '/' keeps it in its name ("quartz.rec/"), which names a folder: the file of the name
// without it is not taken for it, and the command that reads it names the fault.
void SplitChosenPath(std::string_view path, PathText& directory, PathText& name) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  const std::string_view dir = slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash + 1);
  directory.Assign(dir);
  name.Assign(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Calls `shown` each time the watched widget is shown, once the show has been handled.
class ShowWatcher : public QObject {
 public:
  ShowWatcher(QObject* parent, std::function<void()> shown) : QObject(parent), shown_(std::move(shown)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) QTimer::singleShot(0, this, shown_);
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> shown_;
};

// The Size, Type and Date Modified columns of the dialog's detail list are widened to their
// heading and to every entry of the folder shown, as each folder is read; the dialog grows by
// what the columns then need beyond the list's width, as far as the screen allows, and never
// shrinks. A native dialog holds no such list and is left as it is.
void KeepDetailColumnsWhole(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>();
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (view == nullptr || model == nullptr) return;
  QDialog* box = &dialog;
  const auto fit = [view, box] {
    if (view->model() == nullptr) return;
    for (int column = 1; column < view->model()->columnCount(); ++column) {
      if (view->isColumnHidden(column)) continue;
      const int wanted = std::max(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column),
                                  view->header()->sectionSizeHint(column));
      if (view->columnWidth(column) < wanted) view->setColumnWidth(column, wanted);
    }
    const int missing = view->header()->length() - view->viewport()->width();
    if (missing <= 0) return;
    const QScreen* screen = box->screen();
    const int room = screen != nullptr ? screen->availableGeometry().width() - box->frameGeometry().width() : missing;
    if (room > 0) box->resize(box->width() + std::min(missing, room), box->height());
  };
  QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [fit](const QString&) { fit(); });
  QObject::connect(model, &QAbstractItemModel::rowsInserted, view, fit);
  QObject::connect(model, &QAbstractItemModel::dataChanged, view, fit);
  // A folder read before the dialog shows sends nothing more: fitted once it is shown.
  dialog.installEventFilter(new ShowWatcher(view, fit));
}

// ShowFileDialog with the dialog's options (the answerers take no notice of them).
int ShowFileBox(bool open, QFileDialog::Options options, PathText& file, PathText& file_title, std::string_view filter,
                std::string_view title) {
  const FileDialogRequest request{open, std::string(TrimRight(title)), std::string(filter), file.Str()};
  QString chosen;
  if (AnswerersInstalled()) {
    chosen = FromPath(QueuedFileAnswer(request));
  } else {
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(DialogOwner(), open, Latin1(request.title),
                                                               FromPath(request.proposed), Latin1(request.filter), options);
    if (dialog->exec() == QDialog::Accepted) chosen = ChosenFileName(*dialog);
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

namespace {

// The property that holds the text of the name field as it stood when the dialog was accepted
// (the dialog rewrites the field as it takes a name).
constexpr const char* kTypedNameProperty = "torval_typed_name";

// A file dialog that remembers what its name field held when it was accepted.
class TypedNameFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  void accept() override {
    const auto* typed = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    setProperty(kTypedNameProperty, typed != nullptr ? typed->text() : QString());
    QFileDialog::accept();
  }
};

}  // namespace

QString ChosenFileName(const QFileDialog& dialog) {
  const QStringList selected = dialog.selectedFiles();
  if (selected.isEmpty()) return {};
  QString chosen = selected.front();
  // The dialog hands back a name typed with a final '/' without it; kept, it names a folder, and
  // the command refuses it as it refuses such a name from the command line.
  const QString typed = dialog.property(kTypedNameProperty).toString().trimmed();
  if (typed.endsWith(QLatin1Char('/')) && !chosen.endsWith(QLatin1Char('/'))) chosen += QLatin1Char('/');
  return chosen;
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, bool open, const QString& title, const QString& proposed,
                                            const QString& filter, QFileDialog::Options options) {
  auto dialog = std::make_unique<TypedNameFileDialog>(owner, title, proposed, filter);
  dialog->setOptions(options);
  dialog->setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog->setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  KeepDetailColumnsWhole(*dialog);
  return dialog;
}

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
