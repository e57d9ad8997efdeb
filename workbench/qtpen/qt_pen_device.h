// The pen device of the windows, the printer, PDF and PNG files: a QPainter with the plot's
// device units (0.01 mm of the paint device's nominal size, y up, the origin at the top-left
// corner of the drawing area) turned into pixels. Consecutive draws go to the painter as one
// polyline.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <vector>

#include "plot/pen_device.h"

namespace torval {

class QtPenDevice : public PenDevice {
 public:
  // client_width and client_height: the drawing area in pixels of the painter's device.
  QtPenDevice(QPainter& painter, int client_width, int client_height);
  ~QtPenDevice() override;

  PenDeviceInfo Info() const override { return info_; }
  void SelectPen(int style, int width, int colour) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void TextExtent(std::string_view text, int& width, int& height) override;
  void TextOut(int x, int y, std::string_view text) override;
  void Flush() override;

  // Colour of device-font text, 0x00BBGGRR.
  void SetTextColour(int colour) { text_colour_ = colour; }
  // Pixels per device unit.
  double PixelsPerUnit() const { return pixels_per_unit_; }
  // Number of polylines handed to the painter so far.
  long PolylineCount() const { return polylines_; }

 private:
  QPointF ToPixels(int x, int y) const;

  QPainter& painter_;
  PenDeviceInfo info_;
  double pixels_per_unit_ = 1.0;
  QPen pen_;
  int text_colour_ = 0;
  QPointF current_;
  std::vector<QPointF> polyline_;
  long polylines_ = 0;
};

QColor ColourFromPlotColour(int colour);

}  // namespace torval
