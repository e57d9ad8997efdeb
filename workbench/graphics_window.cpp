/*
 * Shows the plots in a child window of the workbench, prints them, and turns mouse and arrow keys
 * into changes of the view. The input handlers do not draw the plot: they change the shared
 * g_graph_view and request an update, and paintEvent then draws from that state. Window and
 * printer go through the same PaintGraphicsWindow overload, which wraps a QPainter in a pen
 * device. Plot commands reach the window through NotifyWindow, which CreateGraphicsWindow
 * registers once the window handle is set.
 */
#include "workbench/graphics_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRubberBand>
#include <array>
#include <string>

#include "plot/graph_view.h"
#include "plot/graphics_paint.h"
#include "plot/pattern_data.h"
#include "plot/plotter.h"
#include "project/long_file_names.h"
#include "project/project.h"
#include "project/status_line.h"
#include "records/file_ops.h"
#include "workbench/command_dispatch.h"
#include "workbench/fourier_commands.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/modal_dialogs.h"
#include "workbench/pattern_options_dialog.h"
#include "workbench/print_abort.h"
#include "workbench/qtpen/qt_pen_device.h"
#include "workbench/status_bar_text.h"

namespace torval {

namespace {

// Status-bar parts of the read-out (after "Twotheta" and "Intensity").
constexpr int kTwoThetaPart = 5;
constexpr int kIntensityPart = 7;

// The project's file `name` in the project directory; blank when no project is open.
PathText ProjectPath(const PathText& name) {
  // The path is cleared when the directory cannot be put in front, so that a bare file name is
  // never passed on as if it were a full path.
  PathText path = name;
  if (name.IsBlank() || PrefixDirectory(path, g_project_files.project_dir) != 1) path.Clear();
  return path;
}

// What the plot commands ask of the window.
void NotifyWindow(int requests) {
  // The requests are bits and may be combined. Without a window they are dropped; the update is
  // only queued, so several requests in a row can end in one paint.
  QWidget* graphics = g_window_handles.graphics_window;
  if (graphics == nullptr) return;
  if ((requests & kRaiseGraphicsWindow) != 0) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(graphics->parentWidget())) {
      if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    }
    graphics->setFocus();
  }
  if ((requests & kRepaintGraphicsWindow) != 0) graphics->update();
}

// The view shown, as a file name proposed for printing it names it.
std::string_view GraphicsViewName() {
  switch (g_graph_view.plot_kind) {
    case kPlotPattern: return "pattern";
    case kPlotHalfwidth: return "halfwidth";
    case kPlotFourierMap: return "map";
    default: return "graphics";
  }
}

void ShowReadOut(const QPoint& at) {
  std::string two_theta, intensity;
  PatternReadOutTexts(at.x(), at.y(), two_theta, intensity);
  SetStatusBarText(kTwoThetaPart, kStatusSunken, two_theta);
  SetStatusBarText(kIntensityPart, kStatusSunken, intensity);
}

}  // namespace

GraphicsWindow::GraphicsWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("graphics_window"));
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
  setMinimumSize(100, 80);
  // Without tracking, moves would arrive only while a button is held, and the read-out could not
  // follow the free pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::ArrowCursor);
  band_ = new QRubberBand(QRubberBand::Rectangle, this);
  band_->setObjectName(QStringLiteral("zoom_band"));
}

// The map panel belongs to the map view alone, so a paint of another plot kind closes it first.
void GraphicsWindow::paintEvent(QPaintEvent* /*event*/) {
  if (g_graph_view.plot_kind != kPlotFourierMap) CloseFourierMapPanel();
  QPainter painter(this);
  PaintGraphicsWindow(painter, width(), height());
}

void GraphicsWindow::resizeEvent(QResizeEvent* event) {
  CloseFourierMapPanel();
  QWidget::resizeEvent(event);
}

// Moving the surrounding sub-window sends this widget no resize, so the sub-window is watched as
// well; the panel was placed beside the old frame and would be left standing there.
bool GraphicsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    CloseFourierMapPanel();
  }
  return QWidget::eventFilter(watched, event);
}

// Starts a zoom drag with an empty band at the pressed point. While edit_lock is set, no drag can
// begin.
void GraphicsWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || g_graph_view.edit_lock != 0) {
    QWidget::mousePressEvent(event);
    return;
  }
  anchor_ = corner_ = event->position().toPoint();
  band_->setGeometry(QRect(anchor_, corner_).normalized());
  band_->show();
  setCursor(Qt::CrossCursor);
  dragging_ = true;
  skip_next_move_ = true;
}

void GraphicsWindow::mouseMoveEvent(QMouseEvent* event) {
  if (g_graph_view.edit_lock != 0) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  corner_ = event->position().toPoint();
  if (dragging_) {
    band_->setGeometry(QRect(anchor_, corner_).normalized());
    return;
  }
  // Moves during a drag return before this test, so the flag lasts until the first move after the
  // release, and that one move does not change the read-out.
  if (skip_next_move_) {
    skip_next_move_ = false;
    return;
  }
  ShowReadOut(corner_);
}

void GraphicsWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // The lock is tested before dragging_ because it may have been set in the middle of a drag; the
  // band is then taken down and no zoom is recorded.
  if (g_graph_view.edit_lock != 0) {
    AbandonDrag();
    QWidget::mouseReleaseEvent(event);
    return;
  }
  if (!dragging_) return;
  const QPoint end = event->position().toPoint();
  // The corners are stored as pressed and released, not sorted: a drag from (200, 150) to (50, 40)
  // gives 200, 150, 50, 40. Only the band on the screen is normalized.
  g_graph_view.zoom_rect = {anchor_.x(), anchor_.y(), end.x(), end.y()};
  AbandonDrag();
  update();
}

// Also ends a completed drag, so the zoom rectangle has to be recorded by the caller, as it is not
// touched here.
void GraphicsWindow::AbandonDrag() {
  band_->hide();
  setCursor(Qt::ArrowCursor);
  dragging_ = false;
}

// Up zooms out and Down zooms in. Other keys go to the base class and return at once, without
// moving the view or repainting.
void GraphicsWindow::keyPressEvent(QKeyEvent* event) {
  if (g_graph_view.edit_lock != 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  int key = 0;
  switch (event->key()) {
    case Qt::Key_Right: key = kViewRight; break;
    case Qt::Key_Left: key = kViewLeft; break;
    case Qt::Key_Up: key = kViewZoomOut; break;
    case Qt::Key_Down: key = kViewZoomIn; break;
    default: QWidget::keyPressEvent(event); return;
  }
  MoveViewRange(key);
  update();
}

// Needs the main window and may succeed only once: a second call finds the handle set, logs the
// error and leaves the existing window alone.
void CreateGraphicsWindow() {
  MainWindow* frame = g_window_handles.frame;
  if (frame == nullptr || g_window_handles.graphics_window != nullptr) {
    LogStatus("Error initializing graphics window");
    return;
  }
  // Ranges are reset only when no plot kind is set; a view chosen before the window existed is
  // kept.
  if (g_graph_view.plot_kind <= kPlotNone) {
    g_graph_view.plot_kind = kPlotNone;
    g_graph_view.x_range = {};
    g_graph_view.y_range = {};
    g_graph_view.zoom_rect = {};
  }
  auto* graphics = new GraphicsWindow();
  QMdiSubWindow* sub = frame->AddChildWindow(graphics, QString::fromLatin1(kGraphicsTitle));
  sub->setGeometry(100, 15, 645, 470);
  sub->installEventFilter(graphics);
  g_window_handles.graphics_window = graphics;
  SetGraphicsWindowNotifier(NotifyWindow);
  int active = 0;
  QueryPlotActive(active);
  if (active != 0) EndPlot();
  frame->TileChildren(true);
  g_graph_view.first_show = 0;
}

// Collects the project's state for the painting code. The size is passed in rather than taken from
// the painter, which lets printing use the window's size on a printer.
void PaintGraphicsWindow(QPainter& painter, int width, int height) {
  QtPenDevice device(painter, width, height);
  const PathText work = ProjectPath(g_project_files.work_file);
  PaintContext context;
  context.project_open = !g_project_files.project_file.IsBlank();
  context.command_running = CommandRunning();
  context.base_name = g_project_files.base_name.Trimmed();
  context.work_path = work.Trimmed();
  PaintGraphicsWindow(device, context);
}

// Returns 1 only when the page was drawn and finished; no window, a cancelled dialog, an abort and
// a failure all give 0, and only a failure is logged.
int PrintGraphics(QWidget* owner) {
  QWidget* graphics = g_window_handles.graphics_window;
  if (graphics == nullptr) return 0;
  // Set anew for each print, since a 0 left by an earlier abort would stop this one.
  g_print_abort_state.continue_printing = 1;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QStringLiteral("KOVALDIS Graphic"));
  printer.setCopyCount(1);
  printer.setFromTo(1, 1);
  ProposePdfFile(printer, GraphicsViewName());
  QPrintDialog dialog(&printer, owner);
  dialog.setObjectName(QStringLiteral("print_dialog"));
  dialog.setMinMax(1, 32767);
  if (RunModalDialog(dialog) != QDialog::Accepted) return 0;

  PrintAbortBox box(owner);
  box.show();
  QApplication::processEvents();
  QPainter painter;
  bool printed = painter.begin(&printer);
  if (printed) {
    // The flag is raised only around the drawing, so it is down again before waiting events, among
    // them paints of the window, are processed.
    g_graph_view.printing = 1;
    PaintGraphicsWindow(painter, graphics->width(), graphics->height());
    g_graph_view.printing = 0;
    // Lets clicks waiting on the abort box take effect before the flag is read; the job is then
    // dropped before the painter is ended, which would otherwise finish it.
    QApplication::processEvents();
    if (g_print_abort_state.continue_printing == 0) {
      printer.abort();
      painter.end();
      return 0;
    }
    printed = painter.end();
  }
  if (!printed) LogStatus("Printing failed");
  return printed ? 1 : 0;
}

void ClearPatternReadOut() {
  SetStatusBarText(kTwoThetaPart, kStatusSunken, {});
  SetStatusBarText(kIntensityPart, kStatusSunken, {});
}

// Files are read only when a reload is due; otherwise the data already loaded is shown whole. The
// flag is cleared before loading, so a failed load is not tried again until the flag is set anew.
void ShowFullPattern() {
  GraphView& v = g_graph_view;
  if (v.reload != 0) {
    v.reload = 0;
    if (!FileNameUsable(g_project_files.summary_file) || !FileNameUsable(g_project_files.fourier_file)) {
      // No file is read under a name its record does not hold: the window goes blank.
      g_pattern_plot_data.plotted_count = 0;
      NotifyGraphicsWindow(kRepaintGraphicsWindow);
      return;
    }
    const PathText work = ProjectPath(g_project_files.work_file);
    const PathText summary = ProjectPath(g_project_files.summary_file);
    const PathText fourier = ProjectPath(g_project_files.fourier_file);
    std::array<int, 8> job{};
    const int result = LoadPatternPlotData(g_project_files.work_file.Trimmed(), work.Trimmed(), summary.Trimmed(),
                                           fourier.Trimmed(), job);
    // With these two results the job values are not taken over, and g_job_control keeps what it
    // held.
    if (result != kPatternNoWorkFile && result != kPatternBadJobt) {
      g_job_control = JobControl{job[0], job[1], job[2], job[3], job[4], job[5], job[6], job[7]};
    }
    // Bad reflections do not stop the display: the pattern is still shown.
    if (result != kPatternLoaded && result != kPatternBadReflections) {
      // Whatever was shown before is not this project's pattern: the window goes blank.
      NotifyGraphicsWindow(kRepaintGraphicsWindow);
      return;
    }
  }
  ShowWholePattern();
}

void ShowHalfwidthPlot() {
  // Set before the notification, since the paint it requests chooses what to draw by the plot
  // kind.
  g_graph_view.plot_kind = kPlotHalfwidth;
  NotifyGraphicsWindow(kRaiseGraphicsWindow | kRepaintGraphicsWindow);
}

void RegisterGraphicsCommands() {
  RegisterCommandHandler(kCmdFullPattern, [] { ShowFullPattern(); });
  RegisterCommandHandler(kCmdPatternOptions, [] { EditPatternOptions(); });
  RegisterCommandHandler(kCmdHalfwidth, [] { ShowHalfwidthPlot(); });
}

}  // namespace torval
