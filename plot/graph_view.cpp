/*
 * Keeps the one shared record of what the graphics window shows and does the arithmetic on it. The
 * option functions turn the option word into dialog flags and back, the range function pans and
 * zooms the requested 2θ range, and the read-out turns a client pixel into data values through the
 * frame and ranges of the last pattern plot. Requests to the window go through one installed
 * callback.
 */
#include "plot/graph_view.h"

#include <algorithm>
#include <cmath>

#include "records/number_text.h"

namespace torval {

GraphView g_graph_view;

void ResetGraphView() { g_graph_view = GraphView{}; }

namespace {

GraphicsWindowNotifier g_notifier = nullptr;

// Nearest whole number, halves away from zero, kept inside the int range.
int RoundToInt(double v) {
  // NaN and infinity become 0. The clamps come before the cast because converting a double outside
  // the int range is undefined. For example, 2.5 becomes 3 and -2.5 becomes -3.
  if (!std::isfinite(v)) return 0;
  v = v < 0.0 ? v - 0.5 : v + 0.5;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483647.0) return -2147483647;
  return static_cast<int>(v);
}

}  // namespace

bool PatternOptionSet(int options, int bit) {
  switch (bit) {
    // Remainders pick out the bits: 29 is 16 + 8 + 4 + 1, so 29 % 4 = 1 fails the calculated test
    // while 29 % 8 = 5 passes the difference test. A negative word sets no option.
    case kShowObserved: return options % 2 == 1;
    case kShowCalculated: return options % 4 >= 2;
    case kShowDifference: return options % 8 >= 4;
    case kShowBackground: return options % 16 >= 8;
    case kShowBragg: return options >= 16;
    default: return false;
  }
}

void SetPatternPlotDefaults(int phase_count) {
  GraphView& v = g_graph_view;
  v.pattern_options = kAllPatternOptions;
  // With a single phase the marks are not touched and keep their earlier values.
  if (phase_count > 1) {
    v.pattern_options = kMultiPhaseOptions;
    for (int p = 1; p <= kMaxPhases; ++p) v.phase_marks[static_cast<std::size_t>(p)] = 1;
  }
}

PatternOptionFlags PatternOptionFlagsFromView(int phase_count) {
  const GraphView& v = g_graph_view;
  PatternOptionFlags flags;
  for (std::size_t k = 0; k < kPatternOptionBits.size(); ++k) {
    flags.options[k] = PatternOptionSet(v.pattern_options, kPatternOptionBits[k]) ? 1 : 0;
  }
  for (int i = 1; i <= kMaxPhases; ++i) {
    const auto k = static_cast<std::size_t>(i);
    flags.phase_enabled[k] = phase_count >= 2 && i <= phase_count;
    flags.phases[k] = flags.phase_enabled[k] && v.phase_marks[k] >= 1 ? 1 : 0;
  }
  return flags;
}

void StorePatternOptionFlags(const PatternOptionFlags& flags, int phase_count) {
  GraphView& v = g_graph_view;
  int options = 0;
  for (std::size_t k = 0; k < kPatternOptionBits.size(); ++k) options += flags.options[k] != 0 ? kPatternOptionBits[k] : 0;
  v.pattern_options = options;
  // Marks above the phase count keep their values; the min keeps the index inside the array.
  for (int i = 1; i <= std::min(phase_count, kMaxPhases); ++i) {
    v.phase_marks[static_cast<std::size_t>(i)] = flags.phases[static_cast<std::size_t>(i)];
  }
}

void MoveViewRange(int key) {
  const double lo = g_graph_view.x_range[0];
  const double hi = g_graph_view.x_range[1];
  // A range of 0 and 0 has no width, so no key moves it. From 20 to 40, right gives 40 to 60, left
  // 0 to 20 and zoom out 10 to 50.
  const double w = hi - lo;
  double new_lo = lo, new_hi = hi;
  switch (key) {
    case kViewRight:
      new_lo = hi;
      new_hi = hi + w;
      break;
    case kViewLeft:
      new_hi = lo;
      new_lo = lo - w;
      break;
    case kViewZoomOut: {
      const double m = RoundToInt((lo + hi) / 2.0);
      new_lo = m - w;
      new_hi = m + w;
      break;
    }
    case kViewZoomIn: {
      // From 20 to 30 the halved bounds 22.5 and 27.5 become 22 and 28.
      const double c = (lo + hi) / 2.0;
      new_lo = c - w / 4.0;
      new_hi = c + w / 4.0;
      // Out to whole degrees, unless the bound lies within 0.01 above one.
      if (std::fmod(new_lo, 1.0) > 0.01) new_lo = std::trunc(new_lo);
      if (std::fmod(new_hi, 1.0) > 0.01) new_hi = std::trunc(new_hi) + 1.0;
      break;
    }
    default: return;
  }
  g_graph_view.x_range = {static_cast<float>(new_lo), static_cast<float>(new_hi)};
}

bool PatternReadOut(int x, int y, float& two_theta, int& intensity) {
  two_theta = 0.0f;
  intensity = 0;
  const GraphView& v = g_graph_view;
  const int left = v.plot_frame[0], right = v.plot_frame[1], bottom = v.plot_frame[2], top = v.plot_frame[3];
  // The frame counts y upward from the client top, so pixels below that edge have negative
  // heights.
  const int up = -y;
  if (right <= left || top <= bottom) return false;
  if (x < left || x > right || up < bottom || up > top) return false;
  // With left 100, right 500 and a range of 10 to 50, x = 200 reads 10 + 100 * 40 / 400 = 20.
  two_theta = static_cast<float>(v.x_range[0] + static_cast<double>(x - left) * (v.x_range[1] - v.x_range[0]) /
                                                      (right - left));
  intensity = RoundToInt(v.y_range[0] + static_cast<double>(up - bottom) * (v.y_range[1] - v.y_range[0]) /
                                            (top - bottom));
  return true;
}

void PatternReadOutTexts(int x, int y, std::string& two_theta_text, std::string& intensity_text) {
  two_theta_text.assign(20, ' ');
  intensity_text.assign(20, ' ');
  float two_theta = 0.0f;
  int intensity = 0;
  if (!PatternReadOut(x, y, two_theta, intensity)) return;
  FormatReal(two_theta_text, two_theta, 7, 3);
  FormatInteger(intensity_text, intensity, 7, 0);
}

void SetGraphicsWindowNotifier(GraphicsWindowNotifier notifier) { g_notifier = notifier; }

void NotifyGraphicsWindow(int requests) {
  if (g_notifier != nullptr && requests != 0) g_notifier(requests);
}

}  // namespace torval
