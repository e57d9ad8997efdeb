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
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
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

// The notes window after a refinement of the example project: the engine's console lines as a
// run of torval-engine on examples/quartz wrote them, the last word of a line selected.
QPixmap NotesAfterRefinementView() {
  LogStatus("Refine: examples/quartz/quartz.rec");
  WriteConsoleText(
      " Quartz, synthetic Cu Ka1/Ka2 pattern (example project)\r\n\r\n"
      "  13 PARAMETERS WILL BE REFINED\r\n"
      " CYCLE NUMBER =  1\r\n"
      " Rp = 20.07   Rwp = 23.93  CHI2 = 11.03   Rp (-Background) = 53.48\r\n"
      " Max. shift/e.s.d.:  0.3588E+02 (         BKGR 1      )  Average:   0.8902E+01\r\n"
      " CYCLE NUMBER =  2\r\n"
      " Rp =  7.48   Rwp =  9.83  CHI2 =  1.86   Rp (-Background) = 31.12\r\n"
      " Max. shift/e.s.d.: -0.3276E+02 (PHASE  1 HWTH 3      )  Average:   0.4656E+01\r\n"
      " CYCLE NUMBER =  3\r\n"
      " Rp =  5.67   Rwp =  7.36  CHI2 =  1.04   Rp (-Background) = 23.42\r\n"
      " Max. shift/e.s.d.:  0.3928E+01 (PHASE  1 HWTH 3      )  Average:   0.7034E+00\r\n"
      " CYCLE NUMBER =  4\r\n"
      " Rp =  5.54   Rwp =  7.32  CHI2 =  1.03   Rp (-Background) = 22.96\r\n"
      " Max. shift/e.s.d.:  0.1903E+00 (PHASE  1 HWTH 3      )  Average:   0.3182E-01\r\n"
      " CYCLE NUMBER =  5\r\n"
      " Rp =  5.54   Rwp =  7.32  CHI2 =  1.03   Rp (-Background) = 22.96\r\n"
      " Max. shift/e.s.d.:  0.4388E-02 (PHASE  1 HWTH 3      )  Average:   0.1389E-02\r\n"
      " BRAGG R-FACTOR =   0.70\r\n"
      "      1 seconds elapsed\r\n");
  LogStatus("Refinement finished");
  NotesWindow* notes = g_window_handles.notes_window;
  QTextCursor cursor = notes->textCursor();
  const QTextBlock line = notes->document()->findBlockByNumber(notes->LineCount() - 8);
  cursor.setPosition(line.position() + 1);
  cursor.setPosition(line.position() + 6, QTextCursor::KeepAnchor);
  notes->setTextCursor(cursor);
  notes->verticalScrollBar()->setValue(notes->verticalScrollBar()->maximum());
  Settle();
  return g_window_handles.frame->grab();
}

struct View {
  const char* name;
  QPixmap (*make)();
};

const View kViews[] = {
    {"main_window", MainWindowView},
    {"file_menu", FileMenuView},
    {"notes_after_refinement", NotesAfterRefinementView},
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
