// torval-screenshots: writes PNG pictures of the workbench's main views for review.
//   torval-screenshots <output directory>
// Runs on the offscreen platform unless another one is asked for. Each view is a function in
// the table below; a new view is one more entry.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>
#include <string>

#include "apps/screenshots_project_editors.h"
#include "console/console.h"
#include "editors/phase/phase_editor.h"
#include "editors/phase/qt/atom_dialogs.h"
#include "editors/phase/qt/phase_dialog.h"
#include "fourier/fourier_synthesis.h"
#include "plot/fourier_map_plot.h"
#include "plot/graph_view.h"
#include "plot/pattern_data.h"
#include "project/project.h"
#include "project/status_line.h"
#include "records/file_ops.h"
#include "records/record_lines.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "workbench/application.h"
#include "workbench/dialog_items.h"
#include "workbench/dialog_answers.h"
#include "workbench/file_dialogs.h"
#include "workbench/fourier_peak_dialogs.h"
#include "workbench/fourier_commands.h"
#include "workbench/graphics_window.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/notes_window.h"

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
// run of torval-engine on examples/quartz wrote them, the start of a line selected.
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
      " Max. shift/e.s.d.:  0.4386E-02 (PHASE  1 HWTH 3      )  Average:   0.1393E-02\r\n"
      " Peak windows and intensity factors renewed from the refined values: the cycles go on\r\n"
      " CYCLE NUMBER =  6\r\n"
      " Rp =  5.54   Rwp =  7.31  CHI2 =  1.03   Rp (-Background) = 22.98\r\n"
      " Max. shift/e.s.d.:  0.2197E+00 (         BKGR 1      )  Average:   0.5308E-01\r\n"
      " CYCLE NUMBER =  7\r\n"
      " Rp =  5.54   Rwp =  7.31  CHI2 =  1.03   Rp (-Background) = 22.99\r\n"
      " Max. shift/e.s.d.: -0.3396E-02 (PHASE  1 CELL 3      )  Average:   0.7056E-03\r\n"
      " Peak windows and intensity factors renewed from the refined values: the cycles go on\r\n"
      " CYCLE NUMBER =  8\r\n"
      " Rp =  5.54   Rwp =  7.31  CHI2 =  1.03   Rp (-Background) = 22.99\r\n"
      " Max. shift/e.s.d.: -0.4129E-02 (         ZETT 1      )  Average:   0.6386E-03\r\n"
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

// The bundled example refined by torval-engine (next to this program) in a scratch copy, and
// opened as the project commands leave it: the pattern plot of the refined pattern.
QTemporaryDir* g_example_dir = nullptr;

bool OpenRefinedExample() {
  static int state = 0;  // 0 not tried, 1 open, −1 failed
  if (state != 0) return state > 0;
  state = -1;
  g_example_dir = new QTemporaryDir();
  const QString dir = g_example_dir->path();
  const QDir examples(QStringLiteral(TORVAL_EXAMPLE_DIR));
  for (const char* name : {"quartz.rec", "quartz.xy"}) {
    if (!QFile::copy(examples.filePath(QString::fromLatin1(name)), dir + QLatin1Char('/') + QString::fromLatin1(name))) {
      std::fprintf(stderr, "torval-screenshots: cannot copy the example's %s\n", name);
      return false;
    }
  }
  QProcess engine;
  engine.setWorkingDirectory(dir);
  engine.setProcessChannelMode(QProcess::MergedChannels);
  engine.start(QCoreApplication::applicationDirPath() + QStringLiteral("/torval-engine"), {QStringLiteral("quartz.rec")});
  if (!engine.waitForFinished(300000) || engine.exitStatus() != QProcess::NormalExit || engine.exitCode() != 0) {
    std::fprintf(stderr, "torval-screenshots: the example's refinement failed\n%s\n", engine.readAll().constData());
    return false;
  }
  ProjectFiles& files = g_project_files;
  files.project_dir.Assign((dir + QLatin1Char('/')).toStdString());
  files.base_name.Assign("quartz");
  files.project_file.Assign("quartz.rec");
  files.work_file.Assign("%quartz.par");
  files.summary_file.Assign("%quartz.sum");
  files.fourier_file.Assign("%quartz.fou");
  files.list_file.Assign("%quartz.out");
  g_graph_view.status_title.AssignCut("Quartz, synthetic Cu");
  g_job_control.phase_count = 1;
  EnableProjectMenus(1);
  SetPatternPlotDefaults(1);
  g_graph_view.reload = 1;
  ShowFullPattern();
  if (g_pattern_plot_data.plotted_count < 2) return false;
  state = 1;
  return true;
}

// The frame with the graphics window filling the MDI area, the pointer's read-out of 2θ in the
// status bar.
QPixmap GraphicsView(double read_out_two_theta) {
  QWidget* graphics = g_window_handles.graphics_window;
  auto* sub = qobject_cast<QMdiSubWindow*>(graphics->parentWidget());
  sub->showMaximized();
  Settle();
  graphics->repaint();
  const GraphView& v = g_graph_view;
  if (v.x_range[1] > v.x_range[0]) {
    const double f = (read_out_two_theta - v.x_range[0]) / (v.x_range[1] - v.x_range[0]);
    const QPointF at(v.plot_frame[0] + f * (v.plot_frame[1] - v.plot_frame[0]), -(v.plot_frame[2] + 2 * v.plot_frame[3]) / 3.0);
    QMouseEvent move(QEvent::MouseMove, at, graphics->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(graphics, &move);
  }
  Settle();
  QPixmap picture = g_window_handles.frame->grab();
  sub->showNormal();
  g_window_handles.frame->TileChildren(true);
  return picture;
}

QPixmap PatternPlotView() {
  if (!OpenRefinedExample()) return QPixmap();
  ShowFullPattern();
  return GraphicsView(26.6);
}

// The pattern zoomed to 35°–55°, as a rubber band or the arrow keys leave it.
QPixmap ZoomedPatternView() {
  if (!OpenRefinedExample()) return QPixmap();
  ShowFullPattern();
  g_graph_view.x_range = {35.0f, 55.0f};
  return GraphicsView(50.1);
}

QPixmap HalfwidthPlotView() {
  if (!OpenRefinedExample()) return QPixmap();
  ShowHalfwidthPlot();
  return GraphicsView(0.0);
}

// Asks the working copy at `path` for an observed-amplitude map with every refined atom
// marked: a FORD record and one PXYZ record per XYZ record (label and x, y, z).
bool AskForObservedMapWithMarks(const QString& path) {
  const std::string name = path.toStdString();
  std::string bytes;
  if (!ReadWholeFile(name, bytes)) return false;
  std::vector<RecordLine> block(1);
  block[0].AssignCut("FORD          4    0    0      90.0       0.6       0.0      -2.0");
  RecordFileLines lines(bytes);
  for (RecordFileLine line; lines.Next(line) && !line.IsEnd();) {
    if (!line.IsRecord() || line.keyword != std::array<char, 4>{'X', 'Y', 'Z', ' '} || line.text.size() < 50) continue;
    block.emplace_back().AssignCut("PXYZ      " + std::string(line.text.substr(10, 4)) + "      " +
                                   std::string(line.text.substr(20, 30)));
  }
  return AddRecords(name, static_cast<int>(block.size()), block) > 0;
}

// Fourier > Plot Maps after an observed-amplitude synthesis of the refined example: the z
// section through the silicon atom with the atoms marked, and the map panel beside the
// graphics window.
QPixmap FourierMapView() {
  if (!OpenRefinedExample()) return QPixmap();
  const std::string dir = g_project_files.project_dir.Str();
  if (!AskForObservedMapWithMarks(QString::fromStdString(dir + "%quartz.par"))) return QPixmap();
  if (ComputeFourierSynthesis("%quartz.par", "%quartz.fou", "quartz", dir) != 0) {
    std::fprintf(stderr, "torval-screenshots: the example's Fourier synthesis failed\n");
    return QPixmap();
  }
  RegisterFourierCommands();
  if (PlotFourierMaps() != 0) return QPixmap();
  const FourierMapData& map = g_fourier_map_data;
  if (map.grid_step[3] > 0.0f) {
    g_map_view_request.section = static_cast<int>(std::lround((1.0f / 6.0f - map.grid_start[3]) / map.grid_step[3])) + 1;
  }
  QWidget* graphics = g_window_handles.graphics_window;
  auto* sub = qobject_cast<QMdiSubWindow*>(graphics->parentWidget());
  sub->showMaximized();
  Settle();
  graphics->repaint();
  Settle();
  QPixmap picture = g_window_handles.frame->grab();
  if (QWidget* panel = g_window_handles.modeless_dialog) {
    QPainter painter(&picture);
    painter.drawPixmap(g_window_handles.frame->mapFromGlobal(panel->geometry().topLeft()), panel->grab());
  }
  CloseFourierMapPanel();
  g_graph_view.plot_kind = kPlotNone;
  sub->showNormal();
  g_window_handles.frame->TileChildren(true);
  Settle();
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

// Fourier > Add Atoms' dialog for a peak, as the peak search leaves it.
QPixmap PeakAtomDialogView() {
  PeakAtom atom;
  atom.label.Assign("Q1");
  atom.params[1] = 0.4213f;
  atom.params[2] = 0.2571f;
  atom.params[3] = 0.2863f;
  atom.params[4] = 0.1f;
  atom.params[5] = 1.0f;
  QPixmap picture;
  AnswererScope answers;
  answers.QueueDialog([&picture](QDialog& dialog) {
    Settle();
    picture = dialog.grab();
    dialog.done(1);
  });
  EditFourierPeakAtom(atom);
  return picture;
}

// File > Open Project's box in the example's folder, the project file proposed.
QPixmap OpenProjectDialogView() {
  const QFileInfo example(g_example_project);
  const std::unique_ptr<QFileDialog> dialog =
      MakeFileDialog(g_window_handles.frame, true, QStringLiteral("Open Project"), example.absoluteFilePath(),
                     QStringLiteral("Project File (*.rec);;All Files (*)"), {});
  dialog->show();
  // The folder's files are listed as they are read, a little later.
  for (int i = 0; i < 20; ++i) {
    Settle();
    QThread::msleep(20);
  }
  QPixmap picture = dialog->grab();
  dialog->hide();
  return picture;
}

struct View {
  const char* name;
  QPixmap (*make)();
};

const View kViews[] = {
    {"main_window", MainWindowView},
    {"file_menu", FileMenuView},
    {"notes_after_refinement", NotesAfterRefinementView},
    {"pattern_plot", PatternPlotView},
    {"pattern_plot_zoomed", ZoomedPatternView},
    {"halfwidth_plot", HalfwidthPlotView},
    {"fourier_map", FourierMapView},
    {"phase_dialog", PhaseDialogView},
    {"atom_dialog", AtomDialogView},
    {"open_project_dialog", OpenProjectDialogView},
    {"peak_atom_dialog", PeakAtomDialogView},
    {"files_dialog", FilesDialogView},
    {"controls_dialog", ControlsDialogView},
    {"excluded_regions_dialog", RegionsListView},
    {"globals_dialog", GlobalsDialogView},
    {"auxiliaries_dialog", AuxiliaryDialogView},
    {"multiple_run_dialog", MultipleRunDialogView},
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
  // The phase and atom dialogs show the example project of the folder the program starts in.
  const QString start = QDir::currentPath();
  torval::g_example_project = QDir(start).filePath(QStringLiteral("examples/quartz/quartz.rec"));
  if (!QFileInfo(torval::g_example_project).isFile()) {
    std::fprintf(stderr,
                 "torval-screenshots: examples/quartz/quartz.rec not found in %s; start it in the "
                 "repository's root folder, as make screenshots does\n",
                 start.toLocal8Bit().constData());
    return 1;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  torval::InstallConsoleChannel(&torval::WorkbenchConsole());
  QApplication app(argc, argv);
  const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  if (!QDir().mkpath(output)) {
    std::fprintf(stderr, "torval-screenshots: cannot make %s\n", argv[1]);
    return 1;
  }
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
  delete torval::g_example_dir;
  torval::InstallConsoleChannel(nullptr);
  QDir::setCurrent(start);
  return failures == 0 ? 0 : 1;
}
