/*
 * Keeps pens, pen operations and texts in three lists. Each operation stores the index of the pen
 * selected last, and Segments replays the operations in order to turn them into lines.
 */
#include "plot/recording_device.h"

namespace torval {

RecordingPenDevice::RecordingPenDevice(const PenDeviceInfo& device_info, int cell_width, int cell_height)
    : info(device_info), char_width(cell_width), char_height(cell_height) {}

void RecordingPenDevice::SelectPen(int style, int width, int colour) {
  pens.push_back({style, width, colour});
  pen_ = static_cast<int>(pens.size()) - 1;
}

void RecordingPenDevice::MoveTo(int x, int y) { ops.push_back({false, x, y, pen_}); }

void RecordingPenDevice::LineTo(int x, int y) { ops.push_back({true, x, y, pen_}); }

void RecordingPenDevice::TextExtent(std::string_view text, int& width, int& height) {
  width = static_cast<int>(text.size()) * char_width;
  height = char_height;
}

void RecordingPenDevice::TextOut(int x, int y, std::string_view text) { texts.push_back({x, y, std::string(text)}); }

void RecordingPenDevice::Clear() {
  pens.clear();
  ops.clear();
  texts.clear();
  // An old index would point past the emptied pens; operations carry -1 until a pen is selected
  // again.
  pen_ = -1;
}

std::vector<RecordedSegment> RecordingPenDevice::Segments() const {
  std::vector<RecordedSegment> out;
  // A draw with no move before it starts at (0, 0). A move to (1, 2) and a draw to (5, 2) give one
  // segment.
  int x = 0, y = 0;
  for (const RecordedOp& op : ops) {
    if (op.draw) out.push_back({x, y, op.x, op.y, op.pen});
    x = op.x;
    y = op.y;
  }
  return out;
}

int RecordingPenDevice::MoveCount() const {
  int n = 0;
  for (const RecordedOp& op : ops) n += op.draw ? 0 : 1;
  return n;
}

int RecordingPenDevice::DrawCount() const { return static_cast<int>(ops.size()) - MoveCount(); }

}  // namespace torval
