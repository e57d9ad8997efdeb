// Refinement of a map section's grid and the contour lines of its levels.
#include <algorithm>
#include <cmath>

#include "console/console.h"
#include "plot/fourier_map_plot.h"
#include "plot/plotter.h"
#include "records/fixed_layout.h"

namespace torval {

namespace {

MapPlotState& S() { return g_map_plot_state; }

constexpr float kDotSize = 0.015f;  // Å

// The value halfway between known points at even position p of a line of n points, g(k)
// giving the value at k: four-point interpolation inside, three-point at both ends, and the
// mean of the two neighbours on a line too short for either.
template <typename Value>
float MidValue(int p, int n, Value g) {
  if (n < 5) return (g(p - 1) + g(p + 1)) / 2.0f;
  if (p == 2) return (3.0f * g(1) + 6.0f * g(3) - g(5)) / 8.0f;
  if (p == n - 1) return (3.0f * g(n) + 6.0f * g(n - 2) - g(n - 4)) / 8.0f;
  return (9.0f * (g(p - 1) + g(p + 1)) - g(p - 3) - g(p + 3)) / 16.0f;
}

// Plot position in ångström of a packed contour point.
void ContourPosition(int packed, float& x, float& y) {
  const MapPlotState& s = S();
  const float cx = static_cast<float>(packed / kMapContourPointFactor);
  const float cy = static_cast<float>(packed % kMapContourPointFactor);
  x = cx * s.unit_h + cy * s.cos_angle * s.unit_v;
  y = cy * s.sin_angle * s.unit_v;
}

// Adds one crossing; false once the list has overflowed (the count then stays one past it).
bool AddCrossing(int x, int y) {
  MapPlotState& s = S();
  ++s.crossing_count;
  if (s.crossing_count > kMapMaxCrossings) return false;
  s.crossings[s.crossing_count] = x * kMapContourPointFactor + y;
  return true;
}

// Tenths of the edge from the first corner to the level, cut toward zero.
int EdgeFraction(float first, float second) {
  const float t = 10.0f * first / (first - second);
  if (!(t > 0.0f)) return 0;
  if (t >= 10.0f) return 10;
  return static_cast<int>(t);
}

// Follows the line through packed point `start`, taking crossings from index `from` on, and
// draws it when it has more than one point.
void TraceFrom(int start, int from) {
  MapPlotState& s = S();
  int p = start;
  s.points[1] = p;
  s.point_count = 1;
  for (;;) {
    int m = 0;
    for (int i = std::max(from, 1); i <= s.crossing_count; ++i) {
      if (s.crossings[i] == p) {
        m = i;
        break;
      }
    }
    if (m == 0) break;
    s.used_count += 2;
    const int q = (m % 2 == 1) ? m + 1 : m - 1;
    if (s.crossings[q] != p && s.point_count < kMapMaxCrossings) {
      p = s.crossings[q];
      s.points[++s.point_count] = p;
    }
    s.crossings[m] = -1;
    s.crossings[q] = -1;
  }
  if (s.point_count < 2) return;
  int style = 1, colour = s.level_colour[s.level];
  float width = 0.02f;
  SetPlotPen(style, width, colour);
  switch (s.level_style[s.level]) {
    case kContourDotted:
      DrawContourDotted();
      break;
    case kContourDashed:
      DrawContourDashed();
      break;
    default:
      DrawContourSolid();
      break;
  }
}

// Steps along the line in equal lengths of max(h_count, v_count) / 10 contour units, measured
// in contour units and carried from one point of the line to the next; `at_step` is called
// with the plot position of each step.
template <typename Step>
void StepAlongContour(Step at_step) {
  const MapPlotState& s = S();
  const double spacing = static_cast<double>(std::max(s.h_count, s.v_count)) / 10.0;
  if (!(spacing > 0.0)) return;
  double cx = static_cast<double>(s.points[1] / kMapContourPointFactor);
  double cy = static_cast<double>(s.points[1] % kMapContourPointFactor);
  for (int k = 2; k <= s.point_count; ++k) {
    const double px = static_cast<double>(s.points[k] / kMapContourPointFactor);
    const double py = static_cast<double>(s.points[k] % kMapContourPointFactor);
    double dist = std::hypot(px - cx, py - cy);
    // Each step shortens the distance by the spacing; the bound keeps rounding from adding a
    // step.
    long steps_left = static_cast<long>(dist / spacing) + 1;
    while (dist >= spacing && steps_left-- > 0) {
      cx += spacing * (px - cx) / dist;
      cy += spacing * (py - cy) / dist;
      const float x = static_cast<float>(cx) * s.unit_h + static_cast<float>(cy) * s.cos_angle * s.unit_v;
      const float y = static_cast<float>(cy) * s.sin_angle * s.unit_v;
      at_step(x, y);
      dist = std::hypot(px - cx, py - cy);
    }
  }
}

}  // namespace

float InterpolateMidX(int i, int j) {
  const MapPlotState& s = S();
  return MidValue(i, s.h_count, [&s, j](int k) { return s.grid[k][j]; });
}

float InterpolateMidY(int i, int j) {
  const MapPlotState& s = S();
  return MidValue(j, s.v_count, [&s, i](int k) { return s.grid[i][k]; });
}

void InterpolateMapGrid() {
  MapPlotState& s = S();
  float m = -0.000001f;
  for (int i = 1; i <= s.h_count; ++i) {
    for (int j = 1; j <= s.v_count; ++j) m = std::min(m, s.grid[i][j]);
  }
  for (int i = 1; i <= s.h_count; ++i) {
    for (int j = 1; j <= s.v_count; ++j) s.grid[i][j] = std::log(s.grid[i][j] - m + 1.0f);
  }
  for (int pass = 0; pass < s.ninte; ++pass) {
    const int nh = 2 * s.h_count - 1;
    const int nv = 2 * s.v_count - 1;
    if (nh > kMapPlotMaxGrid || nv > kMapPlotMaxGrid) {
      WriteConsoleLine(" Array too small for interpolation");
      WriteConsoleLine(" NINTE reset to 0");
      s.ninte = 0;
      break;
    }
    for (int i = s.h_count; i >= 1; --i) {
      for (int j = s.v_count; j >= 1; --j) s.grid[2 * i - 1][2 * j - 1] = s.grid[i][j];
    }
    s.h_count = nh;
    s.v_count = nv;
    for (int i = 1; i <= nh; i += 2) {
      for (int j = 2; j <= nv; j += 2) s.grid[i][j] = InterpolateMidY(i, j);
    }
    for (int i = 2; i <= nh; i += 2) {
      for (int j = 1; j <= nv; j += 2) s.grid[i][j] = InterpolateMidX(i, j);
    }
    for (int i = 2; i <= nh; i += 2) {
      for (int j = 2; j <= nv; j += 2) s.grid[i][j] = (InterpolateMidX(i, j) + InterpolateMidY(i, j)) / 2.0f;
    }
  }
  for (int i = 1; i <= s.h_count; ++i) {
    for (int j = 1; j <= s.v_count; ++j) s.grid[i][j] = std::exp(s.grid[i][j]) + m - 1.0f;
  }
}

void FindContourCrossings() {
  MapPlotState& s = S();
  const float level = s.level_value[s.level];
  for (int i = 1; i < s.h_count; ++i) {
    for (int j = 1; j < s.v_count; ++j) {
      const float a = s.grid[i][j] - level;
      const float b = s.grid[i][j + 1] - level;
      const float c = s.grid[i + 1][j] - level;
      const float d = s.grid[i + 1][j + 1] - level;
      const bool pa = a >= 0.0f, pb = b >= 0.0f, pc = c >= 0.0f, pd = d >= 0.0f;
      if (pa == pb && pa == pc && pa == pd) continue;
      const int x0 = 10 * (i - 1), y0 = 10 * (j - 1);
      if (pa != pb && !AddCrossing(x0, y0 + EdgeFraction(a, b))) return;
      if (pa != pc && !AddCrossing(x0 + EdgeFraction(a, c), y0)) return;
      if (pc != pd && !AddCrossing(x0 + 10, y0 + EdgeFraction(c, d))) return;
      if (pb != pd && !AddCrossing(x0 + EdgeFraction(b, d), y0 + 10)) return;
    }
  }
}

void FindBoundaryStarts() {
  MapPlotState& s = S();
  for (int m = 1; m <= s.crossing_count && s.start_count < kMapMaxStarts; ++m) {
    const int p = s.crossings[m];
    const int x = p / kMapContourPointFactor, y = p % kMapContourPointFactor;
    if (x == 0 || x == s.h_units || y == 0 || y == s.v_units) s.starts[++s.start_count] = p;
  }
}

void TraceOpenContours() {
  MapPlotState& s = S();
  for (int k = 1; k <= s.start_count; ++k) TraceFrom(s.starts[k], 1);
}

void TraceClosedContours() {
  MapPlotState& s = S();
  int m = std::max(s.search_start, 1);
  while (m <= s.crossing_count && s.crossings[m] == -1) ++m;
  if (m > s.crossing_count) return;
  s.search_start = m;
  TraceFrom(s.crossings[m], m);
}

bool ContourMap() {
  MapPlotState& s = S();
  bool complete = true;
  for (int k = 1; k <= s.level_count; ++k) {
    s.level = k;
    s.crossing_count = 0;
    FindContourCrossings();
    if (s.crossing_count % 2 != 0) {
      // Only this level is left out; the levels after it are drawn.
      static const Layout kOverflowLine("(' Error in contouring, NUM = ',I8)");
      WriteConsoleLine(FormatFields(kOverflowLine, {s.crossing_count}));
      s.overflow_count = s.crossing_count;
      complete = false;
      continue;
    }
    if (s.crossing_count <= 0) continue;
    s.start_count = 0;
    FindBoundaryStarts();
    s.used_count = 0;
    if (s.start_count > 0) TraceOpenContours();
    s.search_start = 1;
    while (s.used_count < s.crossing_count) {
      const int before = s.used_count;
      TraceClosedContours();
      if (s.used_count == before) break;
    }
  }
  return complete;
}

void DrawContourSolid() {
  const MapPlotState& s = S();
  float x = 0.0f, y = 0.0f;
  ContourPosition(s.points[1], x, y);
  MovePenTo(x, y);
  for (int k = 2; k <= s.point_count; ++k) {
    ContourPosition(s.points[k], x, y);
    DrawPenTo(x, y);
  }
}

void DrawContourDotted() {
  const MapPlotState& s = S();
  float x = 0.0f, y = 0.0f;
  ContourPosition(s.points[1], x, y);
  PlotMarker(1, x, y, kDotSize);
  StepAlongContour([](float px, float py) { PlotMarker(1, px, py, kDotSize); });
}

void DrawContourDashed() {
  const MapPlotState& s = S();
  float x = 0.0f, y = 0.0f;
  ContourPosition(s.points[1], x, y);
  MovePenTo(x, y);
  bool draw = true;
  StepAlongContour([&draw](float px, float py) {
    if (draw) {
      DrawPenTo(px, py);
    } else {
      MovePenTo(px, py);
    }
    draw = !draw;
  });
}

}  // namespace torval
