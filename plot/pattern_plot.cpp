#include "plot/pattern_plot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "plot/graph_view.h"
#include "plot/pattern_data.h"
#include "plot/plot_axes.h"
#include "plot/plotter.h"
#include "plot/stroke_text.h"
#include "records/number_text.h"

namespace torval {

namespace {

constexpr std::size_t kWorkSize = kPatternPointCapacity + 3;

// The view's points and what PlotLine draws them with, in fixed storage.
struct PatternWork {
  std::array<float, kWorkSize> x;
  std::array<float, kWorkSize> obs;
  std::array<float, kWorkSize> calc;
  std::array<float, kWorkSize> diff;
  std::array<float, kWorkSize> bkg;
  std::array<float, kWorkSize> phase;
};
PatternWork g_work;

constexpr std::array<int, 6> kPhaseColours{PlotColour(255, 128, 0), PlotColour(255, 0, 255), PlotColour(197, 128, 64),
                                           PlotColour(64, 128, 0),  PlotColour(0, 0, 255),   PlotColour(255, 0, 0)};

int RoundToInt(double v) {
  if (!std::isfinite(v)) return 0;
  v = v < 0.0 ? v - 0.5 : v + 0.5;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483647.0) return -2147483647;
  return static_cast<int>(v);
}

void SetPen(int style, float width, int colour) { SetPlotPen(style, width, colour); }

// The points of `d` with lo <= 2θ <= hi, walked from the first: `first` points are skipped,
// the count is returned.
int ViewPoints(const PatternPlotData& d, float lo, float hi, int& first) {
  first = 0;
  int n = 0;
  for (int i = 0; i < d.plotted_count; ++i) {
    const float t = d.two_theta[static_cast<std::size_t>(i)];
    if (t < lo) {
      first = i + 1;
      continue;
    }
    if (t > hi) break;
    ++n;
  }
  return n;
}

// The data's own range, narrowed by a request whose bounds lie inside the data.
void ClipRequest(const PatternPlotData& d, float vlo, float vhi, float& lo, float& hi) {
  lo = d.two_theta_start;
  hi = d.two_theta_end;
  if (d.two_theta_start < vlo && vlo < d.two_theta_end) lo = vlo;
  if (lo < vhi && vhi < d.two_theta_end) hi = vhi;
}

// The requested 2θ range: the rubber band's left and right edges, clipped to the frame, when it
// meets the plot area; the view's range otherwise.
void RequestedRange(const GraphView& v, double s, float width, float& vlo, float& vhi) {
  vlo = v.x_range[0];
  vhi = v.x_range[1];
  const auto& z = v.zoom_rect;
  if (z[0] == z[2] || z[1] == z[3] || s <= 0.0 || width <= 0.0f) return;
  const int left = v.plot_frame[0], right = v.plot_frame[1], bottom = v.plot_frame[2], top = v.plot_frame[3];
  const int x0 = std::max(std::min(z[0], z[2]), left);
  const int x1 = std::min(std::max(z[0], z[2]), right);
  const int y0 = std::max(-std::max(z[1], z[3]), bottom);
  const int y1 = std::min(-std::min(z[1], z[3]), top);
  if (x0 >= right || x1 <= left || y0 >= top || y1 <= bottom) return;
  const double lo = v.x_range[0], hi = v.x_range[1];
  vlo = static_cast<float>(lo + (x0 - left) / s * (hi - lo) / width);
  vhi = static_cast<float>(lo + (x1 - left) / s * (hi - lo) / width);
}

void StoreScale(std::array<float, kWorkSize>& a, int n, float start, float per_unit, float end) {
  const auto k = static_cast<std::size_t>(n);
  a[k] = start;
  a[k + 1] = per_unit;
  a[k + 2] = end;
}

std::string RField(float value) {
  std::string field(10, ' ');
  FormatReal(std::span<char>(field).first(6), value, 6, 2);
  return field;
}

std::string Trimmed(std::string text) {
  text.resize(static_cast<std::size_t>(TrimmedLength(text)));
  return text;
}

}  // namespace

int PhaseCurveStyle(int phase) { return (2 * phase) / 6 + 1; }

int PhaseCurveColour(int phase) {
  int entry = phase % 6;
  if (entry == 0) entry = 6;
  return kPhaseColours[static_cast<std::size_t>(entry - 1)];
}

std::string AgreementLine(float rp, float rwp, float chi2, float bragg_r, int params, int points) {
  std::string line1 = "Rp =" + RField(rp) + " Rwp =" + RField(rwp) + " GOF =" + RField(chi2);
  std::string line2 = "RB =" + RField(bragg_r) + IntegerText(params, 4, 0) + " prm." + IntegerText(points, 7, 0) + " obs.";
  return Trimmed(line1) + Trimmed(line2);
}

void DrawPatternPlot(PenDevice& device, std::string_view project_name) {
  PatternPlotData& d = g_pattern_plot_data;
  GraphView& v = g_graph_view;
  if (d.plotted_count <= 1) return;

  const bool show_observed = PatternOptionSet(v.pattern_options, kShowObserved);
  const bool show_calculated = PatternOptionSet(v.pattern_options, kShowCalculated);
  const bool show_difference = PatternOptionSet(v.pattern_options, kShowDifference);
  const bool show_background = PatternOptionSet(v.pattern_options, kShowBackground);
  const bool show_bragg = PatternOptionSet(v.pattern_options, kShowBragg);

  BeginPlot(device, v.printing);
  int width_units = 0, height_units = 0;
  float width_cm = 0.0f, height_cm = 0.0f;
  GetPlotAreaSize(width_units, height_units, width_cm, height_cm);
  float W = width_cm - 2.0f;
  float H = (height_cm - 1.6f) * 0.75f;
  if (v.printing != 0) {
    W = std::min(W, 16.0f);
    H = std::min(H, 7.5f);
  }
  // A window too small for a frame draws nothing.
  if (!(W > 0.0f) || !(H > 0.0f)) {
    EndPlot();
    return;
  }
  const float t = kPatternTick;
  const float h = kPatternTextHeight;
  ShiftPlotOrigin(5.0f * h, -(2.0f * h + H));
  const double s = width_cm > 0.0f ? width_units / static_cast<double>(width_cm) : 0.0;
  v.plot_frame = {RoundToInt(1.35 * s), RoundToInt((1.35 + W) * s), RoundToInt(-(0.54 + H) * s), RoundToInt(-0.54 * s)};

  // The view: the request, else the previous range, else the whole pattern, whichever first
  // holds two points.
  float vlo = 0.0f, vhi = 0.0f;
  RequestedRange(v, s, W, vlo, vhi);
  v.zoom_rect = {};
  const std::array<std::array<float, 2>, 3> requests{{{vlo, vhi}, {v.x_range[0], v.x_range[1]}, {0.0f, 0.0f}}};
  int first = 0, n = 0;
  for (const auto& request : requests) {
    float lo = 0.0f, hi = 0.0f;
    ClipRequest(d, request[0], request[1], lo, hi);
    n = ViewPoints(d, lo, hi, first);
    if (n >= 2) break;
  }
  PatternWork& w = g_work;
  for (int j = 0; j < n; ++j) {
    const auto i = static_cast<std::size_t>(first + j);
    const auto k = static_cast<std::size_t>(j);
    w.x[k] = d.two_theta[i];
    w.obs[k] = d.y_obs[i];
    w.calc[k] = d.y_calc[i];
    w.diff[k] = d.y_obs[i] - d.y_calc[i];
    w.bkg[k] = d.background[i];
  }

  // Scales: 2θ in whole degrees; counts from the observed bounds, lowered in steps of a tenth
  // of the top's decade until the background fits or zero is reached.
  AutoscaleData(w.obs, n, H);
  AutoscaleData(w.x, n, W);
  const auto kn = static_cast<std::size_t>(n);
  const double xlo = std::trunc(static_cast<double>(w.x[kn]) + 0.001);
  double xhi = std::trunc(static_cast<double>(w.x[kn + 2]) + 0.999);
  if (!(xhi > xlo)) xhi = xlo + 1.0;
  const float xs = static_cast<float>(W / (xhi - xlo));
  double ylo = w.obs[kn];
  double yhi = w.obs[kn + 2];
  AutoscaleData(w.bkg, n, H);
  const double bl = w.bkg[kn];
  const double u = yhi >= 1.0 ? std::max(1.0, std::pow(10.0, std::trunc(std::log10(yhi)) - 1.0)) : 1.0;
  if (bl < ylo) {
    do {
      ylo -= u;
    } while (!(ylo <= 0.0) && bl < ylo);
  }
  if (!(yhi > ylo)) yhi = ylo + 1.0;
  const float ys = static_cast<float>(H / (yhi - ylo));
  const auto y0 = static_cast<float>(ylo), y1 = static_cast<float>(yhi);
  StoreScale(w.obs, n, y0, ys, y1);
  StoreScale(w.calc, n, y0, ys, y1);
  StoreScale(w.bkg, n, y0, ys, y1);
  StoreScale(w.diff, n, 0.0f, ys, 0.0f);
  StoreScale(w.phase, n, y0, ys, y1);
  StoreScale(w.x, n, static_cast<float>(xlo), xs, static_cast<float>(xhi));
  v.x_range = {static_cast<float>(xlo), static_cast<float>(xhi)};
  v.y_range = {y0, y1};

  // Frame around the plot area and the lower band, the axes and the difference curve's zero.
  SetPen(kPenSolid, 0.03f, kBlack);
  PlotRect(0.0f, -H / 3.0f, W, 4.0f * H / 3.0f, 0.0f);
  float tick = t;
  ShiftPlotOrigin(0.0f, -H / 3.0f);
  PlotXAxis(W, static_cast<float>(xlo), static_cast<float>(xhi), xs, tick, h, "2|q                 ");
  ShiftPlotOrigin(0.0f, H / 3.0f);
  tick = t;
  PlotYAxis(H, y0, y1, ys, tick, h, -270.0f, "Counts              ");
  PlotStrokeText(-1.5f * t, -H / 6.0f, "0", h, 90.0f, 2);

  if (show_observed) {
    SetPen(kPenSolid, 0.02f, kBlack);
    PlotLine(w.x, w.obs, n);
  }
  if (show_calculated) {
    SetPen(kPenSolid, 0.02f, kCalculatedGreen);
    PlotLine(w.x, w.calc, n);
  }
  if (show_difference) {
    ShiftPlotOrigin(0.0f, -H / 6.0f);
    SetPen(kPenSolid, 0.02f, kBlack);
    PlotLine(w.x, w.diff, n);
    SetPen(kPenSolid, 0.02f, kCalculatedGreen);
    MovePenTo(W, 0.0f);
    DrawPenTo(0.0f, 0.0f);
    ShiftPlotOrigin(0.0f, H / 6.0f);
  }
  if (show_background) {
    SetPen(kPenDot, 0.02f, kBackgroundRed);
    PlotLine(w.x, w.bkg, n);
  }
  if (d.phase_count >= 2) {
    for (int p = 1; p <= std::min(d.phase_count, kPatternPhases); ++p) {
      if (v.phase_marks[static_cast<std::size_t>(p)] != 1) continue;
      const auto& profile = d.y_calc_phase[static_cast<std::size_t>(p - 1)];
      for (int j = 0; j < n; ++j) {
        const auto i = static_cast<std::size_t>(first + j);
        w.phase[static_cast<std::size_t>(j)] = d.background[i] + profile[i];
      }
      SetPen(PhaseCurveStyle(p), 0.02f, PhaseCurveColour(p));
      PlotLine(w.x, w.phase, n);
    }
  }

  // Bragg ticks: one row per phase, hanging from 0.1 cm under the plot area.
  if (show_bragg && d.bragg_count > 0) {
    SetPen(kPenSolid, 0.02f, kBraggNavy);
    const float band = std::min(0.3f, 0.05f * H);
    const float length = band / static_cast<float>(std::max(d.bragg_row_count, 1));
    float row = -0.1f, next_row = -0.1f - length;
    float offset = 0.0f, previous = 0.0f;
    for (int k = 0; k < std::min(d.bragg_count, kMaxBraggPositions); ++k) {
      float position = d.bragg_position[static_cast<std::size_t>(k)] - offset;
      if (k >= 1 && position - previous > 100.0f) {
        offset += kBraggRowOffset;
        position -= kBraggRowOffset;
        row = next_row;
        next_row -= length;
      }
      previous = position;
      if (position >= xlo && position <= xhi) {
        float l = length;
        PlotPolarLine(static_cast<float>((position - xlo) * xs), row, l, -90.0f);
      }
    }
  }

  // Footer: the project's name inside the top-right corner; the timestamp and the agreement
  // values under the 2θ axis (below the window's client area on the screen).
  SetPen(kPenSolid, 0.03f, kBlack);
  PlotStrokeText(W - 0.4f, H - 0.4f, TrimRight(project_name), 1.2f * h, 0.0f, 5);
  std::array<char, 18> stamp{};
  FormatTimestamp(stamp);
  int anchor = 6;
  PlotText(W / 2.0f, -H / 3.0f - 2.0f * t - 2.0f, std::string_view(stamp.data(), stamp.size()), anchor);
  anchor = 6;
  const auto& r = d.r_values;
  PlotText(W / 2.0f, -H / 3.0f - 2.8f, AgreementLine(r[0], r[1], r[2], r[3], d.param_count, d.point_count), anchor);
  EndPlot();
}

}  // namespace torval
