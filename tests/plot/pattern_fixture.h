// Files of a refined project for the pattern and half-width plots, written into a scratch
// directory, and a screen device of 100 pixels (and 1000 device units) per centimetre.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "plot/graph_view.h"
#include "plot/halfwidth_plot.h"
#include "plot/pattern_data.h"
#include "plot/plotter.h"
#include "plot/recording_device.h"
#include "support/test_support.h"

namespace torval::test {

// 254 dpi over a 1000-pixel, 100-mm device: 100 pixels per cm, one device unit per 0.01 mm.
inline PenDeviceInfo ScreenInfo(int width_px, int height_px) { return PenDeviceInfo{254.0, 1000, 100, width_px, height_px}; }

struct SummaryPoint {
  float two_theta;
  int obs, calc, bkg;
  std::vector<int> phases;
};

inline std::string SummaryLine(const SummaryPoint& p) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%7.3f%8d%8d%7d", p.two_theta, p.obs, p.calc, p.bkg);
  std::string line = buffer;
  for (int v : p.phases) {
    std::snprintf(buffer, sizeof buffer, "%8d", v);
    line += buffer;
  }
  return line + " 0\r\n";
}

// n points from `start` in steps of `step`: a peak at the middle over a flat background.
inline std::vector<SummaryPoint> PeakPattern(int n, float start, float step, int phases = 1) {
  std::vector<SummaryPoint> points;
  for (int i = 0; i < n; ++i) {
    const float t = start + step * static_cast<float>(i);
    const int peak = i == n / 2 ? 900 : 0;
    SummaryPoint p{t, 100 + peak + (i % 3), 100 + peak, 100, {}};
    for (int k = 1; phases >= 2 && k <= phases; ++k) p.phases.push_back(peak * k / phases);
    points.push_back(p);
  }
  return points;
}

inline std::string SummaryText(const std::vector<SummaryPoint>& points) {
  std::string text;
  for (const SummaryPoint& p : points) text += SummaryLine(p);
  return text;
}

// A Fourier reflection file line of reflection (h, 0, 0) of `phase` at `two_theta`, or the
// end line.
inline std::string ReflectionLine(int h, int phase, float two_theta) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%4d%4d%4d%4d%9.2f%9.2f%9.4f%9.2f%9.4f%9.4f%9.3f\n", h, 0, 0, phase, 10.0, 1.0,
                0.1, 10.0, 1.0, 0.0, two_theta);
  return buffer;
}

inline std::string ReflectionText(const std::vector<std::pair<int, float>>& reflections) {
  std::string text;
  int h = 1;
  for (const auto& [phase, t] : reflections) text += ReflectionLine(h++, phase, t);
  return text + ReflectionLine(999, 0, 0.0f);
}

// A project directory with the working copy, the summary and the Fourier reflection file.
class PatternFiles {
 public:
  std::string Work() const { return (dir / "work.par").string(); }
  std::string Summary() const { return (dir / "work.sum").string(); }
  std::string Fourier() const { return (dir / "work.fou").string(); }
  void WriteWork(const std::vector<std::string>& records) const {
    std::vector<std::string> lines = records;
    lines.emplace_back("END");
    ASSERT_TRUE(WriteFileBytes(dir / "work.par", RecordFileText(lines)));
  }
  void WriteSummary(const std::string& text) const { ASSERT_TRUE(WriteFileBytes(dir / "work.sum", text)); }
  void WriteFourier(const std::string& text) const { ASSERT_TRUE(WriteFileBytes(dir / "work.fou", text)); }
  int Load(std::array<int, 8>& job) const { return LoadPatternPlotData("work.par", Work(), Summary(), Fourier(), job); }
  int Load() const {
    std::array<int, 8> job{};
    return Load(job);
  }

  ScratchDir dir;
};

// Resets every plot state a test touches.
inline void ResetPlotStates() {
  ResetPlotterState();
  ResetGraphView();
  ResetPatternPlotData();
  ResetHalfwidthPlotData();
}

}  // namespace torval::test
