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

constexpr std::size_t kWorkSize = kMaxPoints + 3;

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

// The plot area: W × H cm above the 2θ axis (the difference band of H/3 below it comes on top),
// and the device units per cm.
struct PatternArea {
  float width = 0.0f;
  float height = 0.0f;
  double units_per_cm = 0.0;
};

// The plot area of the current plot: the drawing area less the margins for the labels, at most
// 16 × 7.5 cm on paper. Below the difference band the 2θ numbers and title take 1.17 cm
// (PlotXAxis); 1.26 cm are left there.
PatternArea MeasurePatternArea(int printing) {
  int width_units = 0, height_units = 0;
  float width_cm = 0.0f, height_cm = 0.0f;
  GetPlotAreaSize(width_units, height_units, width_cm, height_cm);
  PatternArea area;
  area.width = width_cm - 2.0f;
  area.height = (height_cm - 1.8f) * 0.75f;
  if (printing != 0) {
    area.width = std::min(area.width, 16.0f);
    area.height = std::min(area.height, 7.5f);
  }
  area.units_per_cm = width_cm > 0.0f ? width_units / static_cast<double>(width_cm) : 0.0;
  return area;
}

// The view: the request, else the previous range, else the whole pattern, whichever first
// holds two points. Returns the number of points, `first` the index of the first.
int SelectViewPoints(const PatternPlotData& d, GraphView& v, const PatternArea& area, int& first) {
  float vlo = 0.0f, vhi = 0.0f;
  RequestedRange(v, area.units_per_cm, area.width, vlo, vhi);
  v.zoom_rect = {};
  const std::array<std::array<float, 2>, 3> requests{{{vlo, vhi}, {v.x_range[0], v.x_range[1]}, {0.0f, 0.0f}}};
  int n = 0;
  first = 0;
  for (const auto& request : requests) {
    float lo = 0.0f, hi = 0.0f;
    ClipRequest(d, request[0], request[1], lo, hi);
    n = ViewPoints(d, lo, hi, first);
    if (n >= 2) break;
  }
  return n;
}

void CopyViewPoints(const PatternPlotData& d, int first, int n, PatternWork& w) {
  for (int j = 0; j < n; ++j) {
    const auto i = static_cast<std::size_t>(first + j);
    const auto k = static_cast<std::size_t>(j);
    w.x[k] = d.two_theta[i];
    w.obs[k] = d.y_obs[i];
    w.calc[k] = d.y_calc[i];
    w.diff[k] = d.y_obs[i] - d.y_calc[i];
    w.bkg[k] = d.background[i];
  }
}

// The axes' ends and scales (cm per unit).
struct PatternScales {
  double xlo = 0.0;
  double xhi = 0.0;
  float xs = 0.0f;
  float y0 = 0.0f;
  float y1 = 0.0f;
  float ys = 0.0f;
};

// Scales: 2θ in whole degrees; counts from the observed bounds, lowered in steps of a tenth
// of the top's decade until the background fits or zero is reached. Stored behind the points
// for PlotLine and as the view's ranges.
PatternScales ScaleViewPoints(PatternWork& w, int n, const PatternArea& area, GraphView& v) {
  const float W = area.width;
  const float H = area.height;
  AutoscaleData(w.obs, n, H);
  AutoscaleData(w.x, n, W);
  const auto kn = static_cast<std::size_t>(n);
  PatternScales sc;
  sc.xlo = std::trunc(static_cast<double>(w.x[kn]) + 0.001);
  sc.xhi = std::trunc(static_cast<double>(w.x[kn + 2]) + 0.999);
  if (!(sc.xhi > sc.xlo)) sc.xhi = sc.xlo + 1.0;
  sc.xs = static_cast<float>(W / (sc.xhi - sc.xlo));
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
  sc.ys = static_cast<float>(H / (yhi - ylo));
  sc.y0 = static_cast<float>(ylo);
  sc.y1 = static_cast<float>(yhi);
  StoreScale(w.obs, n, sc.y0, sc.ys, sc.y1);
  StoreScale(w.calc, n, sc.y0, sc.ys, sc.y1);
  StoreScale(w.bkg, n, sc.y0, sc.ys, sc.y1);
  StoreScale(w.diff, n, 0.0f, sc.ys, 0.0f);
  StoreScale(w.phase, n, sc.y0, sc.ys, sc.y1);
  StoreScale(w.x, n, static_cast<float>(sc.xlo), sc.xs, static_cast<float>(sc.xhi));
  v.x_range = {static_cast<float>(sc.xlo), static_cast<float>(sc.xhi)};
  v.y_range = {sc.y0, sc.y1};
  return sc;
}

// Frame around the plot area and the lower band, the axes and the difference curve's zero.
void DrawFrameAndAxes(const PatternArea& area, const PatternScales& sc) {
  const float W = area.width;
  const float H = area.height;
  const float t = kPatternTick;
  const float h = kPatternTextHeight;
  SetPen(kPenSolid, 0.03f, kBlack);
  PlotRect(0.0f, -H / 3.0f, W, 4.0f * H / 3.0f, 0.0f);
  float tick = t;
  ShiftPlotOrigin(0.0f, -H / 3.0f);
  PlotXAxis(W, static_cast<float>(sc.xlo), static_cast<float>(sc.xhi), sc.xs, tick, h, "2|q                 ");
  ShiftPlotOrigin(0.0f, H / 3.0f);
  tick = t;
  PlotYAxis(H, sc.y0, sc.y1, sc.ys, tick, h, -270.0f, "Counts              ");
  PlotStrokeText(-1.5f * t, -H / 6.0f, "0", h, 90.0f, 2);
}

// The observed, calculated, difference and background curves that the options ask for.
void DrawPatternCurves(const GraphView& v, PatternWork& w, int n, const PatternArea& area) {
  const float W = area.width;
  const float H = area.height;
  if (PatternOptionSet(v.pattern_options, kShowObserved)) {
    SetPen(kPenSolid, 0.02f, kBlack);
    PlotLine(w.x, w.obs, n);
  }
  if (PatternOptionSet(v.pattern_options, kShowCalculated)) {
    SetPen(kPenSolid, 0.02f, kCalculatedGreen);
    PlotLine(w.x, w.calc, n);
  }
  if (PatternOptionSet(v.pattern_options, kShowDifference)) {
    ShiftPlotOrigin(0.0f, -H / 6.0f);
    SetPen(kPenSolid, 0.02f, kBlack);
    PlotLine(w.x, w.diff, n);
    SetPen(kPenSolid, 0.02f, kCalculatedGreen);
    MovePenTo(W, 0.0f);
    DrawPenTo(0.0f, 0.0f);
    ShiftPlotOrigin(0.0f, H / 6.0f);
  }
  if (PatternOptionSet(v.pattern_options, kShowBackground)) {
    SetPen(kPenDot, 0.02f, kBackgroundRed);
    PlotLine(w.x, w.bkg, n);
  }
}

// Each marked phase's curve over the background, when there are two phases or more.
void DrawPhaseCurves(const PatternPlotData& d, const GraphView& v, PatternWork& w, int first, int n) {
  if (d.phase_count < 2) return;
  for (int p = 1; p <= std::min(d.phase_count, kMaxPhases); ++p) {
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
void DrawBraggTicks(const PatternPlotData& d, const PatternArea& area, const PatternScales& sc) {
  const float H = area.height;
  const double xlo = sc.xlo;
  const double xhi = sc.xhi;
  const float xs = sc.xs;
  SetPen(kPenSolid, 0.02f, kBraggNavy);
  const float band = std::min(0.3f, 0.05f * H);
  const float length = band / static_cast<float>(std::max(d.bragg_row_count, 1));
  float row = -0.1f, next_row = -0.1f - length;
  float offset = 0.0f, previous = 0.0f;
  for (int k = 0; k < std::min(d.bragg_count, kMaxReflections); ++k) {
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
void DrawFooter(const PatternPlotData& d, const PatternArea& area, std::string_view project_name) {
  const float W = area.width;
  const float H = area.height;
  const float t = kPatternTick;
  const float h = kPatternTextHeight;
  SetPen(kPenSolid, 0.03f, kBlack);
  PlotStrokeText(W - 0.4f, H - 0.4f, TrimRight(project_name), 1.2f * h, 0.0f, 5);
  std::array<char, 18> stamp{};
  FormatTimestamp(stamp);
  int anchor = 6;
  PlotText(W / 2.0f, -H / 3.0f - 2.0f * t - 2.0f, std::string_view(stamp.data(), stamp.size()), anchor);
  anchor = 6;
  const auto& r = d.r_values;
  PlotText(W / 2.0f, -H / 3.0f - 2.8f, AgreementLine(r[0], r[1], r[2], r[3], d.param_count, d.point_count), anchor);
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

  BeginPlot(device, v.printing);
  const PatternArea area = MeasurePatternArea(v.printing);
  const float W = area.width;
  const float H = area.height;
  // A window too small for a frame draws nothing.
  if (!(W > 0.0f) || !(H > 0.0f)) {
    EndPlot();
    return;
  }
  const float h = kPatternTextHeight;
  ShiftPlotOrigin(5.0f * h, -(2.0f * h + H));
  const double s = area.units_per_cm;
  v.plot_frame = {RoundToInt(1.35 * s), RoundToInt((1.35 + W) * s), RoundToInt(-(0.54 + H) * s), RoundToInt(-0.54 * s)};

  int first = 0;
  const int n = SelectViewPoints(d, v, area, first);
  PatternWork& w = g_work;
  CopyViewPoints(d, first, n, w);
  const PatternScales scales = ScaleViewPoints(w, n, area, v);

  DrawFrameAndAxes(area, scales);
  DrawPatternCurves(v, w, n, area);
  DrawPhaseCurves(d, v, w, first, n);
  if (PatternOptionSet(v.pattern_options, kShowBragg) && d.bragg_count > 0) DrawBraggTicks(d, area, scales);
  DrawFooter(d, area, project_name);
  EndPlot();
}

}  // namespace torval
