// The map panel "Fourier": a modeless dialog beside the graphics window that steps through
// the sections of the loaded map, switches the projection and prints the section. A command
// only records its request (ApplyMapPanelCommand), closes the panel and asks for a repaint;
// the repaint draws the section and opens a fresh panel.
#pragma once

#include <QDialog>
#include <QMargins>
#include <QRect>
#include <functional>

class QRadioButton;

namespace torval {

class FourierMapPanel : public QDialog {
  Q_OBJECT

 public:
  // `repaint` is called after each command, once the panel has closed.
  FourierMapPanel(QWidget* owner, std::function<void()> repaint);
  ~FourierMapPanel() override;  // clears WindowHandles.modeless_dialog when it is this panel

  // Moves the panel along the right edge of the visible part of the graphics window's frame
  // `graphics_frame` inside `mdi_client`, from the top of its client area `graphics_client`
  // down: the frame's title bar and its buttons stay uncovered. The panel's own title bar
  // counts as part of it, and it is never smaller than its controls need. A place that lies
  // partly off the screen (the frame window dragged beyond an edge) is then moved into the
  // available area of the screen, its bottom first cut at the area's bottom as far as its
  // controls leave room, so that the whole panel can be reached.
  void PlaceBeside(const QWidget& graphics_frame, const QWidget& graphics_client, const QWidget& mdi_client);

  void reject() override;  // close box and Escape

  // What the controls need, and at least the width in which a title bar shows the caption
  // whole beside the window's icon and three buttons, as a window manager may put them there
  // whatever the panel asks for.
  QSize minimumSizeHint() const override;

 protected:
  // Places the panel again once the window manager has framed it, and when its decorations
  // turn out other than those it was placed with.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Command(int id);

  // Applies the place asked for (a frame rectangle in screen coordinates) to a panel with the
  // window manager's `decorations` around it.
  void ApplyPlace(const QMargins& decorations);

  std::function<void()> repaint_;
  bool done_ = false;
  bool placed_ = false;
  bool framed_ = false;  // placed with decorations the window manager has shown
  QRect wanted_frame_;
  QRect bounds_;
  QMargins decorations_;  // those the place was applied with
};

}  // namespace torval
