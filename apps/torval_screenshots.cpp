// torval-screenshots: writes PNG pictures of the workbench's main views for review.
//   torval-screenshots <output directory>
// Runs on the offscreen platform unless another one is asked for. Each view is a function in
// the table below; a new view is one more entry.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "editors/phase/phase_editor.h"
#include "editors/phase/qt/atom_dialogs.h"
#include "editors/phase/qt/phase_dialog.h"
#include "workbench/application.h"
#include "workbench/dialog_helpers.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/notes_window.h"
#include "workbench/project.h"
#include "workbench/status_line.h"

namespace torval {
namespace {

// Lets pending layout and paint events run.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

QPixmap MainWindowView() {
  Settle();
  return g_window_handles.frame->grab();
}

// The frame with its File menu open.
QPixmap FileMenuView() {
  MainWindow* frame = g_window_handles.frame;
  QMenu* menu = frame->Menu(kMenuFile);
  const QRect title = frame->menuBar()->actionGeometry(menu->menuAction());
  const QPoint at = frame->menuBar()->mapTo(frame, title.bottomLeft());
  menu->popup(frame->mapToGlobal(at));
  Settle();
  QPixmap picture = frame->grab();
  {
    QPainter painter(&picture);
    painter.drawPixmap(at, menu->grab());
  }
  menu->hide();
  return picture;
}

// The example project's working copy read for the phase editor, from a scratch copy in the
// current directory. False when the example cannot be read.
QString g_example_project;

bool ReadExamplePhase() {
  QFile::remove(QStringLiteral("quartz.rec"));
  if (!QFile::copy(g_example_project, QStringLiteral("quartz.rec"))) return false;
  ResetProjectState();
  g_project_files.project_type = kProjectFile;
  g_project_files.project_dir.Assign(QDir::currentPath().toStdString() + "/");
  g_project_files.work_file.Assign("quartz.rec");
  g_editor_requests.current_phase = 1;
  return ReadPhaseEditorRecords();
}

QPixmap DialogPicture(QDialog& dialog) {
  dialog.show();
  Settle();
  QPixmap picture = dialog.grab();
  dialog.hide();
  return picture;
}

// The phase dialog of the example with its first atom selected.
QPixmap PhaseDialogView() {
  if (!ReadExamplePhase()) return {};
  PhaseDialog dialog(g_window_handles.frame);
  FindDialogItem(&dialog, kAtomListId)->setFocus();
  if (auto* list = dialog.findChild<QListWidget*>(DialogItemName(kAtomListId))) list->setCurrentRow(0);
  return DialogPicture(dialog);
}

// The atom dialog on the example's Si atom, which sits on a twofold axis.
QPixmap AtomDialogView() {
  if (!ReadExamplePhase()) return {};
  g_editor_requests.edit_atom = 1;
  EditAtomDialog dialog(g_window_handles.frame);
  return DialogPicture(dialog);
}

struct View {
  const char* name;
  QPixmap (*make)();
};

const View kViews[] = {
    {"main_window", MainWindowView},
    {"file_menu", FileMenuView},
    {"phase_dialog", PhaseDialogView},
    {"atom_dialog", AtomDialogView},
};

// The workbench as a user sees it after start-up in `directory`, whose settings file lists two
// recent projects; the status lines of a session in the notes window.
void PrepareWorkbench(const QString& directory) {
  const std::string ini = directory.toStdString() + "/torval.ini";
  if (std::FILE* file = std::fopen(ini.c_str(), "wb")) {
    std::fputs("EXX=1000\nEXY=700\nOLD PROJECT FILES\n/home/user/projects/quartz/quartz.rec\n"
               "/home/user/projects/pbso4/pbso4.rec\nEND PROJECT FILES\n", file);
    std::fclose(file);
  }
  QDir::setCurrent(directory);
  MainWindow* frame = StartWorkbench(std::string());
  LogStatus("TORVAL workbench started");
  WriteConsoleLine(" Open a project with File > Open Project, or start one with File > New Project.");
  frame->activateWindow();
}

}  // namespace
}  // namespace torval

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: torval-screenshots <output directory>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  torval::InstallConsoleChannel(&torval::WorkbenchConsole());
  QApplication app(argc, argv);
  const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  if (!QDir().mkpath(output)) {
    std::fprintf(stderr, "torval-screenshots: cannot make %s\n", argv[1]);
    return 1;
  }
  const QString start = QDir::currentPath();
  torval::g_example_project = QDir(start).filePath(QStringLiteral("examples/quartz/quartz.rec"));
  QTemporaryDir settings;
  torval::PrepareWorkbench(settings.path());
  int failures = 0;
  for (const torval::View& view : torval::kViews) {
    const QString file = QDir(output).filePath(QString::fromLatin1(view.name) + QStringLiteral(".png"));
    if (view.make().save(file)) {
      std::printf("%s\n", file.toLocal8Bit().constData());
    } else {
      std::fprintf(stderr, "torval-screenshots: cannot write %s\n", file.toLocal8Bit().constData());
      ++failures;
    }
  }
  torval::DestroyWorkbenchWindows();
  torval::InstallConsoleChannel(nullptr);
  QDir::setCurrent(start);
  return failures == 0 ? 0 : 1;
}
