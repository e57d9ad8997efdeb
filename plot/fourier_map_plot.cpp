/*
 * Turns one plane of a three-dimensional integer grid into a contour drawing. PlotFourierMap picks
 * the axes and runs the stages in a fixed order: ExtractMapSection copies the plane and sets up
 * the levels, InterpolateMapGrid refines the grid, DrawMapFrame scales the drawing and adds frame,
 * texts and atom marks, and ContourMap comes last. The stages hand their results on through
 * g_map_plot_state, so each relies on the earlier ones having run for the same section.
 */
#include "plot/fourier_map_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "console/console.h"
#include "plot/plotter.h"
#include "plot/stroke_text.h"
#include "records/fixed_layout.h"

namespace torval {

FourierMapData g_fourier_map_data;
MapViewRequest g_map_view_request;
MapPlotState g_map_plot_state;

// Sets the grid counts back to 0 too, which makes PlotFourierMap return kMapPlotNothing until a
// map is loaded.
void ResetFourierMapData() { g_fourier_map_data = FourierMapData{}; }
void ResetMapViewRequest() { g_map_view_request = MapViewRequest{}; }

namespace {

constexpr float kMaxUsableWidth = 15.0f;   // cm of the drawing area the map uses at most
constexpr float kMaxUsableHeight = 11.0f;
constexpr float kFrameMargin = 1.8f;       // cm left for the texts beside the frame
constexpr float kTextHeight = 0.3f;        // cm
constexpr float kFrameTop = 0.75f;         // cm above the frame, for the section coordinate
// cm below the frame: the caption "LEVELS AT" hangs 4.5 text heights below it, with a
// little room beneath, so that the caption shows whole in the drawing area.
constexpr float kFrameBottom = 4.5f * kTextHeight + 0.1f;
constexpr float kMarkDistance = 2.0f;      // Å from the section plane
constexpr float kMarkInPlane = 0.03f;      // Å: closer marks show only their circle

// Truncation toward zero of a finite value kept inside the int range.
int TruncCount(float v) {
  if (!std::isfinite(v)) return 0;
  // A float beyond the int range has no defined conversion. Two counts at this limit plus one,
  // 2000000001, still fit an int, as the sum in ChooseMapLevelStep needs.
  if (v >= 1.0e9f) return 1000000000;
  if (v <= -1.0e9f) return -1000000000;
  return static_cast<int>(v);
}

// 2 to the power of the refinements done.
float RefineFactor(int ninte) { return std::ldexp(1.0f, std::max(ninte, 0)); }

const char kAxisLetter[3] = {'X', 'Y', 'Z'};

std::string PlotNumber(float value) {
  char text[12];
  int decimals = 3;
  FormatPlotNumber(value, decimals, text);
  return std::string(TrimRight(std::string_view(text, sizeof text)));
}

}  // namespace

// Rounds a twentieth of the map's range to one significant digit and doubles it until the levels
// fit. With map_max 999, map_min -200 and value_scale 0.01, the range 11.99 gives 0.5995, rounded
// to 0.6: 16 levels above zero, 3 below and the zero level make 20, which just fits.
float ChooseMapLevelStep(int map_max, int map_min, float value_scale) {
  const float step0 = static_cast<float>(map_max - map_min) * value_scale / 20.0f;
  // The negated test also catches NaN. A zero range must stop here: its logarithm is minus
  // infinity, and the loop below would never end.
  if (!(step0 > 0.0f) || !std::isfinite(step0)) return 0.0f;
  float l = std::log10(step0);
  int k = 0;
  // Lifts the logarithm above 0 so that its fraction f is not negative; k keeps the shift. For
  // 0.5995, -0.222 becomes 0.778 with k = 1, so e = -1 and m = 6.
  while (l <= 0.0f) {
    l += 1.0f;
    ++k;
  }
  const float whole = std::trunc(l);
  const int e = static_cast<int>(whole) - k;
  const float f = l - whole;
  const int m = static_cast<int>(std::floor(std::pow(10.0f, f) + 0.5f));
  float step = static_cast<float>(m) * std::pow(10.0f, static_cast<float>(e));
  const float top = static_cast<float>(map_max) * value_scale;
  const float bottom = -static_cast<float>(map_min) * value_scale;
  // Doubling the step always ends: the level counts halve each time.
  for (;;) {
    // When all values have one sign, the count on the other side is held at 0. Such a map can
    // start with far too many levels: extremes 999 and 900 at scale 1 begin with step 5 and 199
    // levels, and end at step 80 with 12.
    const int p = std::max(TruncCount(top / step), 0);
    const int n = std::max(TruncCount(bottom / step), 0);
    if (p + n + 1 <= kMapLevelsByStep) return step;
    step *= 2.0f;
  }
}

void ExtractMapSection() {
  MapPlotState& s = g_map_plot_state;
  const FourierMapData& d = g_fourier_map_data;
  s.ninte = 1;
  const int section_axis = s.axes[2];
  // The angle between the two axes in the plane is the one numbered like the third axis: for
  // sections along z, cell[6] is cos γ, between x and y. The clamp keeps the square root below
  // real.
  float c = d.cell[4 + section_axis];
  if (!std::isfinite(c)) c = 0.0f;
  c = std::clamp(c, -1.0f, 1.0f);
  s.cos_angle = c;
  s.sin_angle = std::sqrt(1.0f - c * c);

  // Taken from the extremes of the whole map, not of this section, so that every section of a map
  // has the same level spacing.
  s.level_step = ChooseMapLevelStep(d.map_max, d.map_min, d.value_scale);

  const int h_axis = s.axes[0], v_axis = s.axes[1];
  s.section_count = d.grid_count[section_axis + 1];
  s.h_count = d.grid_count[h_axis + 1];
  s.v_count = d.grid_count[v_axis + 1];
  // Wraps to the opposite end, however far the number overshoots: of 20 sections, 0 gives 20 and
  // 21 gives 1.
  if (s.section < 1) s.section = s.section_count;
  if (s.section > s.section_count) s.section = 1;

  // Extremes of this section alone, in stored units; they decide how many levels are listed below.
  int lo = 1000000, hi = -1000000;
  const int sec = s.section;
  for (int h = 1; h <= s.h_count; ++h) {
    for (int v = 1; v <= s.v_count; ++v) {
      int value = 0;
      if (section_axis == 0) {
        value = d.map[sec][h][v];  // grid (j, k) = map (section, j, k)
      } else if (section_axis == 1) {
        value = d.map[v][sec][h];  // grid (k, i) = map (i, section, k)
      } else {
        value = d.map[h][v][sec];  // grid (i, j) = map (i, j, section)
      }
      s.grid[h][v] = static_cast<float>(value) * d.value_scale;
      lo = std::min(lo, value);
      hi = std::max(hi, value);
    }
  }
  s.h_start = d.grid_start[h_axis + 1];
  s.v_start = d.grid_start[v_axis + 1];
  s.h_step = d.grid_step[h_axis + 1];
  s.v_step = d.grid_step[v_axis + 1];
  s.section_value = d.grid_start[section_axis + 1] + static_cast<float>(sec - 1) * d.grid_step[section_axis + 1];

  // Cleared before the early return, so that a flat map does not keep the levels of an earlier
  // drawing.
  s.level_colour.fill(0);
  s.level_count = 0;
  if (s.level_step <= 0.0f) return;  // a flat map has no contours
  const int p = std::max(TruncCount(static_cast<float>(hi) * d.value_scale / s.level_step), 0);
  const int n = std::max(TruncCount(-static_cast<float>(lo) * d.value_scale / s.level_step), 0);
  int k = 0;
  const auto add = [&](float value, int colour, int style) {
    if (k >= kMapMaxLevels) return;
    ++k;
    s.level_value[k] = value;
    s.level_colour[k] = colour;
    s.level_style[k] = style;
  };
  add(0.0f, kZeroLevelColour, kContourDotted);
  for (int i = 1; i <= p; ++i) add(static_cast<float>(i) * s.level_step, kPositiveLevelColour, kContourSolid);
  for (int i = 1; i <= n; ++i) add(-static_cast<float>(i) * s.level_step, kNegativeLevelColour, kContourDashed);
  s.level_count = k;
}

MapFrame ComputeMapFrame() {
  MapPlotState& s = g_map_plot_state;
  const FourierMapData& d = g_fourier_map_data;
  const float r = RefineFactor(s.ninte);
  const float edge_h = d.cell[s.axes[0] + 1];
  const float edge_v = d.cell[s.axes[1] + 1];
  s.h_units = 10 * (s.h_count - 1);
  s.v_units = 10 * (s.v_count - 1);
  MapFrame f;
  f.width = static_cast<float>(s.h_count - 1) * s.h_step * edge_h / r;
  f.height = static_cast<float>(s.v_count - 1) * s.v_step * edge_v * s.sin_angle / r;
  if (!std::isfinite(f.width)) f.width = 0.0f;
  if (!std::isfinite(f.height)) f.height = 0.0f;
  // Height times the cotangent of the axis angle; negative for an obtuse angle, when the frame
  // leans left.
  f.offset = s.sin_angle > 0.0f ? f.height * s.cos_angle / s.sin_angle : 0.0f;
  s.unit_h = s.h_units > 0 ? f.width / static_cast<float>(s.h_units) : 0.0f;
  // The height is upright, while this unit runs along the slanted edge, so the sine is divided out
  // again.
  s.unit_v = s.v_units > 0 && s.sin_angle > 0.0f ? f.height / s.sin_angle / static_cast<float>(s.v_units) : 0.0f;
  return f;
}

// Distances from the frame are multiples of t, so they stay the same on paper at any map scale.
std::vector<MapFrameText> BuildMapFrameTexts(const MapFrame& frame, float t) {
  const MapPlotState& s = g_map_plot_state;
  const float r = RefineFactor(s.ninte);
  const float w = frame.width, h = frame.height, off = frame.offset;
  const float h_end = s.h_start + static_cast<float>(s.h_count - 1) * s.h_step / r;
  const float v_end = s.v_start + static_cast<float>(s.v_count - 1) * s.v_step / r;
  static const Layout kSectionText("(A1,' =',F6.3)");
  static const Layout kLevelText("('LEVELS AT',F6.3)");
  const std::string section_letter(1, kAxisLetter[s.axes[2]]);
  std::vector<MapFrameText> texts;
  texts.push_back({0.0f, -1.75f * t, PlotNumber(s.h_start), 1});
  texts.push_back({w, -1.75f * t, PlotNumber(h_end), 3});
  texts.push_back({-t, 0.0f, PlotNumber(s.v_start), 3});
  texts.push_back({off - t, h - t, PlotNumber(v_end), 3});
  texts.push_back({w / 2.0f, -2.25f * t, std::string(1, kAxisLetter[s.axes[0]]), 2});
  texts.push_back({off / 2.0f - t, h / 2.0f, std::string(1, kAxisLetter[s.axes[1]]), 4});
  texts.push_back({off + w / 2.0f, h + t, FormatFields(kSectionText, {section_letter, s.section_value}), 2});
  texts.push_back({-4.0f * t, -4.5f * t, g_fourier_map_data.title.Str(), 1});
  texts.push_back({w, -4.5f * t, FormatFields(kLevelText, {s.level_step}), 3});
  return texts;
}

// Tests each atom in oblique coordinates u and v along the frame edges, then converts to upright x
// and y: with cosine -0.5, u = 1 and v = 2 give x = 0 and y = 1.73. Coordinates are used as
// stored, without cell translations.
std::vector<MapAtomMark> FindMapAtomMarks(const MapFrame& frame) {
  const MapPlotState& s = g_map_plot_state;
  const FourierMapData& d = g_fourier_map_data;
  const int ha = s.axes[0], va = s.axes[1], sa = s.axes[2];
  const float edge_h = d.cell[ha + 1], edge_v = d.cell[va + 1], edge_s = d.cell[sa + 1];
  const float v_extent = s.sin_angle > 0.0f ? frame.height / s.sin_angle : 0.0f;
  std::vector<MapAtomMark> marks;
  const int count = std::clamp(d.mark_count, 0, kMapMaxMarks);
  for (int m = 1; m <= count; ++m) {
    const auto& xyz = d.mark_xyz[m];
    const float dist = (xyz[sa + 1] - s.section_value) * edge_s;
    // Written as a negated comparison, here and below, so that a NaN coordinate drops the mark.
    if (!(std::fabs(dist) <= kMarkDistance)) continue;
    const float v = (xyz[va + 1] - s.v_start) * edge_v;
    if (!(v >= 0.0f && v <= v_extent)) continue;
    const float u = (xyz[ha + 1] - s.h_start) * edge_h;
    if (!(u >= 0.0f && u <= frame.width)) continue;
    MapAtomMark mark;
    mark.x = u + v * s.cos_angle;
    mark.y = v * s.sin_angle;
    if (dist != 0.0f && std::fabs(dist) >= kMarkInPlane) mark.marker = dist > 0.0f ? 7 : 8;
    marks.push_back(mark);
  }
  return marks;
}

bool DrawMapFrame(float usable_width, float usable_height) {
  const MapFrame frame = ComputeMapFrame();
  const float aw = usable_width - kFrameMargin;
  const float ah = usable_height - kFrameTop - kFrameBottom;
  // A section with a single point along an axis has a frame without width or height: the
  // other direction alone sets the scale, and such a frame is drawn as a line.
  float scale = std::numeric_limits<float>::infinity();
  // The lean adds to the width whichever way it goes.
  if (frame.width > 0.0f) scale = std::min(scale, aw / (std::fabs(frame.offset) + frame.width));
  if (frame.height > 0.0f) scale = std::min(scale, ah / frame.height);
  if (std::isinf(scale)) scale = 1.0f;
  // Returns before the origin or scale of the plot is changed.
  if (!(scale > 0.0f) || !std::isfinite(scale) || aw <= 0.0f || ah <= 0.0f) return false;

  float dx = 1.5f;
  // Moves a left-leaning frame right, so that its top left corner keeps the same margin.
  if (frame.offset < 0.0f) dx += -frame.offset * scale;
  ShiftPlotOrigin(dx, -(frame.height * scale + kFrameTop));
  float factor = scale;
  ScalePlot(factor);

  int style = 1, colour = 0;
  float width = 0.03f;
  SetPlotPen(style, width, colour);
  // Texts and circles are drawn under the map scale, so dividing by it gives 0.3 cm on paper.
  const float t = kTextHeight / scale;
  const float w = frame.width, h = frame.height, off = frame.offset;
  MovePenTo(0.0f, 0.0f);
  DrawPenTo(w, 0.0f);
  DrawPenTo(w + off, h);
  DrawPenTo(off, h);
  DrawPenTo(0.0f, 0.0f);
  for (const MapFrameText& text : BuildMapFrameTexts(frame, t)) {
    PlotStrokeText(text.x, text.y, text.text, t, 0.0f, text.anchor);
  }
  for (const MapAtomMark& mark : FindMapAtomMarks(frame)) {
    if (mark.marker != 0) PlotMarker(mark.marker, mark.x, mark.y, t);
    PlotArc(mark.x, mark.y, t / 2.0f, t / 2.0f, 0.0f, 360.0f, 0.0f, 10.0f);
  }
  style = 1;
  width = 0.02f;
  colour = 0;
  SetPlotPen(style, width, colour);
  return true;
}

int PlotFourierMap(PenDevice& device, int printing) {
  MapPlotState& s = g_map_plot_state;
  const FourierMapData& d = g_fourier_map_data;
  const MapViewRequest& request = g_map_view_request;
  // Comes before BeginPlot, so that nothing is started on the device without a map; the upper
  // bound keeps the indices inside the map array.
  for (int axis = 1; axis <= 3; ++axis) {
    if (d.grid_count[axis] < 1 || d.grid_count[axis] > kMapMaxGrid) return kMapPlotNothing;
  }
  // The axes stay in cyclic order, which the index orders in ExtractMapSection depend on. Numbers
  // below 1 act as 1, above 3 as 3.
  if (request.projection < 2) {
    s.axes = {1, 2, 0};
  } else if (request.projection == 2) {
    s.axes = {2, 0, 1};
  } else {
    s.axes = {0, 1, 2};
  }
  s.section = request.section;
  s.level_colour.fill(0);
  s.overflow_count = 0;

  BeginPlot(device, printing);
  int width = 0, height = 0;
  float width_cm = 0.0f, height_cm = 0.0f;
  GetPlotAreaSize(width, height, width_cm, height_cm);
  const float usable_width = std::min(width_cm, kMaxUsableWidth);
  const float usable_height = std::min(height_cm, kMaxUsableHeight);

  ExtractMapSection();
  if (s.ninte > 0) InterpolateMapGrid();
  int result = kMapPlotDrawn;
  // Both failures still go on to EndPlot, which closes the plot begun above.
  if (!DrawMapFrame(usable_width, usable_height)) {
    result = kMapPlotNothing;
  } else if (!ContourMap()) {
    result = kMapPlotContourOverflow;
  }
  EndPlot();
  // Hands back the wrapped number, so that stepping on from it starts at the section really shown.
  g_map_view_request.section = s.section;
  return result;
}

}  // namespace torval
