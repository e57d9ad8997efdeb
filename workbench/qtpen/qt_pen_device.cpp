/*
 * Turns pen moves in device units into QPainter calls. LineTo gathers pixel points, and Flush
 * hands them to the painter as one polyline. Whatever would break the run or change the painter's
 * pen flushes first, so lines keep the pen they were drawn with and their order relative to text.
 * The painter is held by reference and must outlive the device.
 */
#include "workbench/qtpen/qt_pen_device.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QString>
#include <cmath>

namespace torval {
namespace {

// A polyline is handed on at this length at the latest, so that the painter's stroker works
// on pieces of bounded size; the next piece starts at the last point.
constexpr std::size_t kMaxPolylinePoints = 4096;

Qt::PenStyle QtStyle(int style) {
  switch (style) {
    case kPenDash: return Qt::DashLine;
    case kPenDot: return Qt::DotLine;
    case kPenDashDot: return Qt::DashDotLine;
    case kPenDashDotDot: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
  }
}

// Casting a double outside the range of int is undefined, so large values are capped at two
// thousand million either way; NaN, which differs from itself, gives 0.
int ClampToInt(double v) {
  if (!(v == v)) return 0;
  if (v > 2.0e9) return 2000000000;
  if (v < -2.0e9) return -2000000000;
  return static_cast<int>(v);
}

}  // namespace

// Red is the low byte: 0x0000c0 gives red 192, green 0, blue 0.
QColor ColourFromPlotColour(int colour) { return QColor(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff); }

QtPenDevice::QtPenDevice(QPainter& painter, int client_width, int client_height) : painter_(painter) {
  const QPaintDevice* device = painter.device();
  if (device != nullptr) {
    info_.log_pixels_x = device->logicalDpiX();
    info_.horz_res = device->width();
    info_.horz_size_mm = device->widthMM();
  }
  info_.client_width = client_width;
  info_.client_height = client_height;
  // Device units are hundredths of the millimetres that the device's size in pixels and in
  // millimetres implies.
  if (info_.horz_res > 0 && info_.horz_size_mm > 0) {
    // An image 2016 pixels and 320 mm wide gives 2016 / 32000 = 0.063 pixels per unit, or 63 per
    // centimetre. This horizontal scale serves both axes.
    pixels_per_unit_ = static_cast<double>(info_.horz_res) / (info_.horz_size_mm * 100.0);
  } else {
    // An inch is 2540 hundredths of a millimetre.
    pixels_per_unit_ = info_.log_pixels_x / 2540.0;
  }
  polyline_.reserve(kMaxPolylinePoints);
  pen_ = QPen(Qt::black, 0.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter_.setPen(pen_);
  painter_.setBrush(Qt::NoBrush);
}

QtPenDevice::~QtPenDevice() { Flush(); }

// Pixel rows grow downwards, hence the sign change: at 0.063 pixels per unit, y = -1000 lands on
// row 63.
QPointF QtPenDevice::ToPixels(int x, int y) const { return QPointF(x * pixels_per_unit_, -y * pixels_per_unit_); }

// A single point draws nothing and is not counted, but is still cleared.
void QtPenDevice::Flush() {
  if (polyline_.size() >= 2) {
    painter_.drawPolyline(polyline_.data(), static_cast<int>(polyline_.size()));
    ++polylines_;
  }
  polyline_.clear();
}

void QtPenDevice::SelectPen(int style, int width, int colour) {
  Flush();
  pen_ = QPen(ColourFromPlotColour(colour), width * pixels_per_unit_, QtStyle(style), Qt::RoundCap, Qt::RoundJoin);
  painter_.setPen(pen_);
}

void QtPenDevice::MoveTo(int x, int y) {
  Flush();
  current_ = ToPixels(x, y);
}

void QtPenDevice::LineTo(int x, int y) {
  // After a move, a pen change or text the list is empty, so the line starts from the remembered
  // position and carries on across a pen change.
  if (polyline_.empty()) polyline_.push_back(current_);
  current_ = ToPixels(x, y);
  polyline_.push_back(current_);
  if (polyline_.size() >= kMaxPolylinePoints) {
    Flush();
    // If no further line follows, this lone point is dropped by the next flush.
    polyline_.push_back(current_);
  }
}

void QtPenDevice::TextExtent(std::string_view text, int& width, int& height) {
  const QFontMetricsF metrics(painter_.font(), painter_.device());
  const QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  // Rounded up so that the reported box is not smaller than the text.
  width = ClampToInt(std::ceil(metrics.horizontalAdvance(s) / pixels_per_unit_));
  height = ClampToInt(std::ceil(metrics.height() / pixels_per_unit_));
}

void QtPenDevice::TextOut(int x, int y, std::string_view text) {
  Flush();
  const QFontMetricsF metrics(painter_.font(), painter_.device());
  const QPointF corner = ToPixels(x, y);
  painter_.setPen(QPen(ColourFromPlotColour(text_colour_)));
  // drawText expects the baseline, so adding the ascent makes (x, y) the top-left corner of the
  // text.
  painter_.drawText(QPointF(corner.x(), corner.y() + metrics.ascent()),
                    QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  painter_.setPen(pen_);
}

}  // namespace torval
