// A plot on the recording device, started as on a printer page: one plot centimetre is 1000
// device units and the plot origin lies at (1000, −1000), so plot (x, y) cm is device
// (trunc((x + 1)·1000), trunc((y − 1)·1000)).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "plot/plotter.h"
#include "plot/recording_device.h"

namespace torval::test {

class PlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlotterState();
    BeginPlot(device, 1);
  }
  void TearDown() override { EndPlot(); }

  // Device units of a plot position on the printer page.
  static int DevX(double x) { return static_cast<int>((x + 1.0) * 1000.0); }
  static int DevY(double y) { return static_cast<int>((y - 1.0) * 1000.0); }

  RecordingPenDevice device;
};

inline bool Near(int a, int b, int tolerance = 1) { return std::abs(a - b) <= tolerance; }

// True when the moves and draws of `needle` appear, in order and one after another, in
// `haystack`, each coordinate within three device units (positions computed along different
// roads differ in their last bits, and a glyph point adds the rounding of its origin).
inline bool ContainsOps(const std::vector<RecordedOp>& haystack, const std::vector<RecordedOp>& needle) {
  if (needle.empty()) return true;
  for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    bool match = true;
    for (std::size_t i = 0; i < needle.size() && match; ++i) {
      const RecordedOp& a = haystack[start + i];
      const RecordedOp& b = needle[i];
      match = a.draw == b.draw && Near(a.x, b.x, 3) && Near(a.y, b.y, 3);
    }
    if (match) return true;
  }
  return false;
}

}  // namespace torval::test
