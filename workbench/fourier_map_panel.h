// The map panel "Fourier": a modeless dialog beside the graphics window that steps through
// the sections of the loaded map, switches the projection and prints the section. A command
// only records its request (ApplyMapPanelCommand), closes the panel and asks for a repaint;
// the repaint draws the section and opens a fresh panel.
#pragma once

#include <QDialog>
#include <functional>

class QRadioButton;

namespace torval {

class FourierMapPanel : public QDialog {
  Q_OBJECT

 public:
  // `repaint` is called after each command, once the panel has closed.
  FourierMapPanel(QWidget* owner, std::function<void()> repaint);

  // Moves the panel along the right edge of the visible part of `graphics_window` inside
  // `mdi_client` (screen coordinates).
  void PlaceBeside(const QWidget& graphics_window, const QWidget& mdi_client);

  void reject() override;  // close box and Escape

 private:
  void Command(int id);

  std::function<void()> repaint_;
  bool done_ = false;
};

}  // namespace torval
