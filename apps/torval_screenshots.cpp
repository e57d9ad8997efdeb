// torval-screenshots: writes PNG pictures of the workbench's main views for review.
//   torval-screenshots <output directory>
// Runs on the offscreen platform unless another one is asked for. Each view is a function in
// the table below; a new view is one more entry.
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "workbench/application.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/notes_window.h"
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

struct View {
  const char* name;
  QPixmap (*make)();
};

const View kViews[] = {
    {"main_window", MainWindowView},
    {"file_menu", FileMenuView},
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
