// The surface a plot is drawn on: a pen that moves and draws in integer device units
// (0.01 mm nominally, x to the right, y upward, the origin at the top-left corner of the
// visible area), pens by style, width and colour, and text in the device's own font.
#pragma once

#include <string_view>

namespace torval {

// What a plot reads of its device when it starts.
struct PenDeviceInfo {
  double log_pixels_x = 96.0;   // logical pixels per inch across
  int horz_res = 1920;          // device width in pixels
  int horz_size_mm = 508;       // device width in millimetres
  int client_width = 800;       // drawing area in pixels
  int client_height = 600;
};

// Pen styles as the plots number them.
enum PenStyle : int { kPenSolid = 1, kPenDash = 2, kPenDot = 3, kPenDashDot = 4, kPenDashDotDot = 5 };

class PenDevice {
 public:
  virtual ~PenDevice() = default;
  virtual PenDeviceInfo Info() const = 0;
  // Selects a pen: style 1..5 (anything else solid), width in device units (0: thinnest),
  // colour as 0x00BBGGRR.
  virtual void SelectPen(int style, int width, int colour) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  // Extent of the text in the device font, device units.
  virtual void TextExtent(std::string_view text, int& width, int& height) = 0;
  // Draws the text with its top-left corner at (x, y); y grows upward, so the text hangs
  // below y.
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  // Called when a plot ends: a device that batches draws hands them on.
  virtual void Flush() {}
};

}  // namespace torval
