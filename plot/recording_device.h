// A pen device that records what is drawn: moves and draws in device units (0.01 mm, y up)
// with the pen they were drawn with, and the device-font texts. Tests read the record; the
// device's sizes and its font's character cell are set by the caller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot/pen_device.h"

namespace torval {

struct RecordedPen {
  int style = 1;
  int width = 0;
  int colour = 0;
};

struct RecordedOp {
  bool draw = false;  // false: a move
  int x = 0;
  int y = 0;
  int pen = -1;       // index into pens, −1 before any pen was selected
};

struct RecordedText {
  int x = 0;          // top-left corner of the text
  int y = 0;
  std::string text;
};

struct RecordedSegment {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int pen = -1;
};

class RecordingPenDevice : public PenDevice {
 public:
  explicit RecordingPenDevice(const PenDeviceInfo& device_info = PenDeviceInfo{}, int cell_width = 200,
                              int cell_height = 400);

  PenDeviceInfo Info() const override { return info; }
  void SelectPen(int style, int width, int colour) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void TextExtent(std::string_view text, int& width, int& height) override;
  void TextOut(int x, int y, std::string_view text) override;

  void Clear();
  // The drawn segments in order, each from the pen position before the draw.
  std::vector<RecordedSegment> Segments() const;
  int MoveCount() const;
  int DrawCount() const;

  PenDeviceInfo info;
  int char_width;
  int char_height;
  std::vector<RecordedPen> pens;
  std::vector<RecordedOp> ops;
  std::vector<RecordedText> texts;

 private:
  int pen_ = -1;
};

}  // namespace torval
