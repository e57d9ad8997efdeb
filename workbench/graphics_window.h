// The graphics window: the MDI child in which every plot is drawn. Each paint hands a pen
// device on the window to PaintGraphicsWindow (plot/graphics_paint.h), which draws the plot
// the view asks for. Around it the window gives the pattern plot its interaction: a rubber
// band dragged with the left button zooms to a 2θ range, the arrow keys move the range (right,
// left) or zoom out (up) and in (down), and the pointer's 2θ and counts are shown in the
// status bar. While a record editor runs (the edit lock) mouse and keys do nothing. The map
// panel beside the window is closed by a paint of another plot and when the window is moved
// or resized; the next paint of the map opens it again in its new place.
#pragma once

#include <QPoint>
#include <QWidget>

class QPainter;
class QRubberBand;

namespace torval {

class GraphicsWindow : public QWidget {
  Q_OBJECT

 public:
  explicit GraphicsWindow(QWidget* parent = nullptr);

  // The rubber band while a drag is in progress (hidden otherwise).
  QRubberBand* RubberBand() const { return band_; }
  bool Dragging() const { return dragging_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Moving or resizing the window's MDI frame closes the map panel beside it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AbandonDrag();

  QRubberBand* band_ = nullptr;
  bool dragging_ = false;
  bool skip_next_move_ = false;
  QPoint anchor_;
  QPoint corner_;
};

// Makes the graphics window in the frame's MDI area, titled "Graphics", and tiles the
// children one above the other (Tile Horizontal). Logs "Error initializing graphics window"
// when there is no frame or the window exists already.
void CreateGraphicsWindow();

// Draws what the graphics window shows onto `painter`, a drawing area of width × height
// pixels of the window: the window's paint, and the printout with GraphView.printing set.
void PaintGraphicsWindow(QPainter& painter, int width, int height);

// Prints what the graphics window shows on one page, on a printer or into a PDF file chosen in
// the print dialog, while the "Printing..." box offers Cancel. A job that cannot be started
// or finished is reported ("Printing failed") and closed. Returns 1 when printed.
int PrintGraphics(QWidget* owner);

// Blanks the pointer's 2θ and counts in the status bar: the plot they were read from is gone
// (reset for another project or a run, or no project open).
void ClearPatternReadOut();

// Plot > Full Pattern: reads the project's pattern files again when a reload was asked for,
// then shows the whole pattern. A failed reload leaves the window blank.
void ShowFullPattern();
// Plot > Halfwidth: the half-width plot, the window raised and repainted.
void ShowHalfwidthPlot();

// The plot commands of the Plot menu and File > Print for the graphics window: Full Pattern,
// Pattern Options, Halfwidth.
void RegisterGraphicsCommands();

}  // namespace torval
