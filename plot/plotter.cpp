/*
 * Keeps one global drawing state and turns plot centimetres into integer device units for moves,
 * lines, text and shapes. BeginPlot must come first, since it stores the device and sets scale,
 * origin, pen and text defaults; EndPlot flushes the device and clears the active flag. A
 * coordinate gets the origin added, is multiplied by scale and units per centimetre, and is
 * truncated to the pen position kept in the state. Shapes are built from the two pen moves, and
 * some read the pen position back to find their centre. Without a device the state is still
 * updated, but nothing is drawn.
 */
#include "plot/plotter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "records/number_text.h"
#include "records/text_utils.h"

namespace torval {

PlotterState g_plotter_state;

// Puts back the defaults: no device and a scale of 0. Until the next BeginPlot, ordinary
// coordinates therefore map to 0.
void ResetPlotterState() { g_plotter_state = PlotterState{}; }

namespace {

PlotterState& S() { return g_plotter_state; }

// Truncation toward zero, kept inside the int range; NaN gives 0.
int TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483647.0) return -2147483647;
  return static_cast<int>(v);
}

// Halves go away from zero, so -2.5 becomes -3.
int RoundHalfAway(double v) { return TruncToInt(v < 0.0 ? v - 0.5 : v + 0.5); }

// The mapping works in single precision, as the plot's reals are held: a decimal position
// such as 0.7 cm then lands on its whole device unit instead of one unit short.
float UnitsPerScaledCm() { return S().scale * S().units_per_cm; }

// The origin is added before scaling. With x = 2, an origin of 1, scale 0.5 and 1000 units per
// centimetre the result is 1500. The keep value is compared exactly and returns the stored pen
// coordinate untouched.
int ToDeviceX(float x) {
  if (x == kKeepCoordinate) return S().pen_x;
  return TruncToInt((x + S().origin_x) * UnitsPerScaledCm());
}

int ToDeviceY(float y) {
  if (y == kKeepCoordinate) return S().pen_y;
  return TruncToInt((y + S().origin_y) * UnitsPerScaledCm());
}

void SelectCurrentPen() {
  if (S().device_context == nullptr) return;
  // The plot scale is left out on purpose of the width: 0.02 cm at 1000 units per centimetre
  // selects 20 units at any scale.
  S().device_context->SelectPen(S().pen_style, TruncToInt(S().units_per_cm * S().pen_width), S().pen_colour);
  S().pen_handle = 1;
}

std::string_view Trimmed(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

double Radians(double degrees) { return degrees / kDegreesPerRadian; }

}  // namespace

// Only a pointer to the device is kept, and EndPlot does not clear it, so the device must outlive
// every later drawing call.
void BeginPlot(PenDevice& device, int printing) {
  PlotterState& s = S();
  const PenDeviceInfo info = device.Info();
  s.active = 1;
  s.pixels_per_cm = printing != 0 ? 1.0f : static_cast<float>(info.log_pixels_x / 2.54);
  s.client_width = info.client_width;
  s.client_height = info.client_height;
  s.device_context = &device;
  if (info.horz_res > 0 && info.horz_size_mm > 0) {
    // Logical pixels per centimetre times the real pixel size in centimetres. At 96 pixels per
    // inch, with 508 mm across 1920 pixels, this is 37.795 × 0.02646, or about 1, which gives 1000
    // units per centimetre.
    double factor = static_cast<double>(s.pixels_per_cm) * 0.1 * info.horz_size_mm / info.horz_res;
    if (info.horz_size_mm == 211) factor /= 0.9968504;
    s.device_factor = static_cast<float>(factor);
  } else {
    // A device that reports no size is taken to be as large as its logical pixels imply.
    s.device_factor = 1.0f;
  }
  s.units_per_cm = 1000.0f * s.device_factor;
  s.pen_x = 0;
  s.pen_y = 0;
  // Printing replaces the factor and the units computed above, so this block has to follow them.
  // The origin moves 1 cm to the right and 1 cm down.
  if (printing != 0) {
    s.origin_x = 1.0f;
    s.origin_y = -1.0f;
    s.units_per_cm = 1000.0f;
    s.device_factor = 1.045f;
  } else {
    s.origin_x = 0.0f;
    s.origin_y = 0.0f;
  }
  s.scale = 1.0f;
  s.pen_width = 0.02f;
  s.pen_colour = 0;
  s.pen_style = 1;
  s.text_height = 0.3f;
  s.text_colour = 0;
  s.tick_length = 0.1f;
  s.reserved = 0;
  // Comes last because it reads the device, the units and the three pen fields set above.
  SelectCurrentPen();
}

void EndPlot() {
  PlotterState& s = S();
  if (s.device_context != nullptr) s.device_context->Flush();
  s.pen_handle = 0;
  s.active = 0;
}

void QueryPlotActive(int& flag) {
  if (flag == -1) {
    // Clears only the flag; unlike EndPlot it does not flush the device.
    S().active = 0;
  } else {
    flag = S().active;
  }
}

void GetPlotAreaSize(int& width, int& height, float& width_cm, float& height_cm) {
  width = S().client_width;
  height = S().client_height;
  // The size ignores the plot scale: 800 pixels at 37.795 per centimetre are about 21.2 cm. When
  // printing, the factor is 1 and the centimetres equal the pixel counts. Before any plot has
  // begun the results are 0.
  const float ppcm = S().pixels_per_cm;
  width_cm = ppcm > 0.0f ? static_cast<float>(width) / ppcm : 0.0f;
  height_cm = ppcm > 0.0f ? static_cast<float>(height) / ppcm : 0.0f;
}

// The shift is in centimetres at the current scale. It affects later coordinates, while the stored
// pen position stays where it is.
void ShiftPlotOrigin(float dx, float dy) {
  S().origin_x += dx;
  S().origin_y += dy;
}

void ScalePlot(float& factor) {
  if (factor > 0.0f) {
    // Dividing the origin keeps it at the same device point: an origin of 2 at scale 1 becomes 1
    // at scale 2. Factors accumulate, so scaling twice by 2 gives 4.
    S().origin_x /= factor;
    S().origin_y /= factor;
    S().scale *= factor;
  } else {
    factor = S().scale;
  }
}

void GetPenPosition(float& x, float& y) {
  // Before BeginPlot the units and scale are 0, and the inverse mapping below would divide by
  // zero.
  if (UnitsPerScaledCm() == 0.0f) {
    x = 0.0f;
    y = 0.0f;
    return;
  }
  // Undoes ToDeviceX. The pen is held in whole units, so the result can differ from the coordinate
  // last given by up to one device unit.
  x = static_cast<float>(S().pen_x) / S().scale / S().units_per_cm - S().origin_x;
  y = static_cast<float>(S().pen_y) / S().scale / S().units_per_cm - S().origin_y;
}

void SetPlotTextDefaults(float& height, int& colour, float& tick, int& reserved) {
  if (height <= 0.0f) height = S().text_height; else S().text_height = height;
  if (colour < 0) colour = S().text_colour; else S().text_colour = colour;
  // Only exactly 0 asks, so a negative tick length, which reverses the tick's direction, can be
  // stored.
  if (tick == 0.0f) tick = S().tick_length; else S().tick_length = tick;
  if (reserved < 0) reserved = S().reserved; else S().reserved = reserved;
}

void SetPlotPen(int& style, float& width, int& colour) {
  PlotterState& s = S();
  bool changed = false;
  if (style <= 0) {
    style = s.pen_style;
  } else if (style != s.pen_style) {
    s.pen_style = style;
    changed = true;
  }
  if (width <= 0.0f) {
    width = s.pen_width;
  } else if (width != s.pen_width) {
    s.pen_width = width;
    changed = true;
  }
  if (colour < 0) {
    colour = s.pen_colour;
  } else if (colour != s.pen_colour) {
    s.pen_colour = colour;
    changed = true;
  }
  // The device is called once, after all three fields are merged, and not at all when nothing
  // differs. Values set before BeginPlot are lost, because it writes its own defaults.
  if (changed) SelectCurrentPen();
}

void MovePenTo(float x, float y) {
  PlotterState& s = S();
  s.pen_x = ToDeviceX(x);
  s.pen_y = ToDeviceY(y);
  if (s.device_context != nullptr) s.device_context->MoveTo(s.pen_x, s.pen_y);
}

void DrawPenTo(float x, float y) {
  PlotterState& s = S();
  s.pen_x = ToDeviceX(x);
  s.pen_y = ToDeviceY(y);
  if (s.device_context != nullptr) s.device_context->LineTo(s.pen_x, s.pen_y);
}

void PlotPolarLine(float x, float y, float& length, float angle) {
  PlotterState& s = S();
  // Writing the default back lets the caller go on with the length really drawn.
  if (length == 0.0f) length = s.tick_length;
  MovePenTo(x, y);
  const float l = UnitsPerScaledCm() * length;
  const float a = angle / static_cast<float>(kDegreesPerRadian);
  // The end is offset from the pen position MovePenTo has just stored, in device units, so a kept
  // coordinate works as a start here. A negative length draws the opposite way.
  s.pen_x = TruncToInt(static_cast<float>(s.pen_x) + l * std::cos(a));
  s.pen_y = TruncToInt(static_cast<float>(s.pen_y) + l * std::sin(a));
  if (s.device_context != nullptr) s.device_context->LineTo(s.pen_x, s.pen_y);
}

void PlotText(float x, float y, std::string_view text, int& anchor) {
  PlotterState& s = S();
  MovePenTo(x, y);
  const int px = s.pen_x;
  const int py = s.pen_y;
  const std::string_view shown = Trimmed(text);
  // Without a device the extent stays 0; the pen still moves and a bad anchor is still corrected.
  int w = 0, h = 0;
  if (s.device_context != nullptr) s.device_context->TextExtent(shown, w, h);
  if (anchor < 1 || anchor > 9) anchor = 1;
  int tx = px, ty = py;
  // TextOut takes the top-left corner and y grows upward, so bottom anchors add the height. For a
  // text of 400 by 300 at (1000, 1000), anchor 1 gives (1000, 1300) and anchor 9 gives (800,
  // 1150). The stored pen stays at the given point.
  switch (anchor) {
    case 1: ty = py + h; break;
    case 2: tx = px - w / 2; ty = py + h; break;
    case 3: tx = px - w; ty = py + h; break;
    case 4: tx = px - w; ty = py + h / 2; break;
    case 5: tx = px - w; break;
    case 6: tx = px - w / 2; break;
    case 7: break;
    case 8: ty = py + h / 2; break;
    default: tx = px - w / 2; ty = py + h / 2; break;
  }
  if (s.device_context != nullptr) s.device_context->TextOut(tx, ty, shown);
}

void FormatPlotNumber(float value, int& decimals, std::span<char> text) {
  std::fill(text.begin(), text.end(), ' ');
  const int w = std::min(static_cast<int>(text.size()), 12);
  // An empty field must leave here, since clamp below needs its lower bound not to exceed the
  // upper one; from a width of 1 on it does not.
  if (w < 1) return;
  decimals = std::clamp(decimals, -w, w - 2);
  if (decimals >= 1) {
    FormatReal(text, value, w - 2, decimals);
  } else {
    // Negative decimals scale the rounded value by a negative power of ten in integers: 0.
    const int rounded = decimals == 0 ? RoundHalfAway(value) : 0;
    FormatInteger(text, rounded, w, 1);
  }
  // Must run before the tests below, which look for the sign and the leading zero in the first
  // characters. They turn 0.50 into .50 and -0.50 into -.50, while a lone 0 is kept because a
  // blank follows it.
  LeftAdjust(text);
  if (text.size() >= 2) {
    if (text[0] == '0' && text[1] != ' ') {
      std::copy(text.begin() + 1, text.end(), text.begin());
      text.back() = ' ';
    }
    if (text[0] == '-' && text[1] == '0') {
      std::copy(text.begin() + 2, text.end(), text.begin() + 1);
      text.back() = ' ';
    }
  }
}

void AutoscaleData(std::span<float> values, int n, float length) {
  if (n < 0 || values.size() < static_cast<std::size_t>(n) + 3) return;
  double lo = 1.0e30, hi = -1.0e30;
  for (int i = 0; i < n; ++i) {
    lo = std::min(lo, static_cast<double>(values[static_cast<std::size_t>(i)]));
    hi = std::max(hi, static_cast<double>(values[static_cast<std::size_t>(i)]));
  }
  double big, small, sign;
  // The end with the larger magnitude sets the rounding unit, and sign tells which way is outward
  // from zero.
  if (std::fabs(lo) <= std::fabs(hi)) {
    big = hi;
    small = lo;
    sign = 1.0;
  } else {
    big = lo;
    small = hi;
    sign = -1.0;
  }
  // Equal negative values pass the test above with sign +1, which would round them toward zero;
  // the sign is corrected here.
  if (lo == hi && lo < 0.0) sign = -1.0;
  double lo2 = 0.0, hi2 = 0.0, p = 0.0;
  if (big != 0.0) {
    const double g = std::log10(std::fabs(big));
    // One unit in the second significant digit of the larger end. Data from 3.4 to 47.2 gives p =
    // 1 and rounds outward to 3 and 48; over 9 cm that is 0.2 cm per unit. Truncated negative
    // logarithms come out one too high, hence the extra division.
    p = std::pow(10.0, std::trunc(g) - 1.0);
    if (g < 0.0) p /= 10.0;
    const double big2 = std::trunc(big / p + 0.99999 * sign) * p;
    const bool same_sign = (small < 0.0 && sign < 0.0) || (small > 0.0 && sign > 0.0);
    const double small2 = same_sign ? std::trunc(small / p) * p : std::trunc(small / p - 0.99999 * sign) * p;
    if (sign > 0.0) {
      lo2 = small2;
      hi2 = big2;
    } else {
      lo2 = big2;
      hi2 = small2;
    }
  }
  float& start = values[static_cast<std::size_t>(n)];
  float& per_unit = values[static_cast<std::size_t>(n) + 1];
  float& end = values[static_cast<std::size_t>(n) + 2];
  start = static_cast<float>(lo2);
  end = static_cast<float>(hi2);
  if (hi2 - lo2 != 0.0) {
    per_unit = static_cast<float>(length / (hi2 - lo2));
  } else if (hi2 == 0.0) {
    // The values are all zero: there is no extent to scale, and a factor of 0 puts every point at
    // 0.
    per_unit = 0.0f;
  } else {
    // Equal values would divide by zero, so the range is widened by p on both sides. For data all
    // equal to 5, p is 0.1, the range becomes 4.9 to 5.1, and 10 cm gives 50 cm per unit.
    start = static_cast<float>(lo2 - p);
    end = static_cast<float>(hi2 + p);
    per_unit = static_cast<float>(length / (2.0 * p));
  }
}

void PlotLine(std::span<const float> x, std::span<const float> y, int n) {
  if (n < 0 || x.size() < static_cast<std::size_t>(n) + 2 || y.size() < static_cast<std::size_t>(n) + 2) return;
  const std::size_t k = static_cast<std::size_t>(n);
  const float x0 = x[k], fx = x[k + 1], y0 = y[k], fy = y[k + 1];
  const auto point_x = [&](std::size_t i) { return (x[i] - x0) * fx; };
  const auto point_y = [&](std::size_t i) { return (y[i] - y0) * fy; };
  // With n = 0 index 0 is the start value itself, which the size check guarantees, so the pen just
  // goes to the plot origin.
  MovePenTo(point_x(0), point_y(0));
  for (std::size_t i = 0; i < k; ++i) DrawPenTo(point_x(i), point_y(i));
}

void PlotArc(float cx, float cy, float a, float b, float start, float end, float rotation, float step) {
  // Moving first and reading the position back resolves a kept coordinate into a real centre.
  MovePenTo(cx, cy);
  float centre_x = 0.0f, centre_y = 0.0f;
  GetPenPosition(centre_x, centre_y);
  // The order of the two angles does not matter, and equal angles mean the full ellipse.
  double t0 = std::min(start, end);
  double t1 = std::max(start, end);
  if (start == end) {
    t0 = 0.0;
    t1 = 360.0;
  }
  double st = step;
  if (st == 0.0) st = 5.0;
  const bool dashed = st < 0.0;
  st = std::fabs(st);
  const double span = t1 - t0;
  // A step wider than the arc is cut to just under it, so at least two points result and the
  // division by m - 1 below is never by zero.
  if (st > span) st = span * 0.999999;
  // Also stops NaN and infinite angles before they reach the point count.
  if (!(st > 0.0) || !std::isfinite(span)) return;
  // At most one chord per hundredth of a degree: a vanishing step must not hang the plot.
  constexpr int kMaxArcPoints = 36001;
  // The points are spread evenly so that the last one lands on the end angle: 90 degrees with step
  // 20 gives 5 points, 22.5 degrees apart.
  const int m = std::min(TruncToInt(span / st + 1.0), kMaxArcPoints);
  const double r = Radians(rotation);
  const double cos_r = std::cos(r), sin_r = std::sin(r);
  for (int k = 0; k < m; ++k) {
    const double t = Radians(t0 + k * span / (m - 1));
    const double ct = std::cos(t), stt = std::sin(t);
    const float px = static_cast<float>(centre_x + a * ct * cos_r - b * stt * sin_r);
    const float py = static_cast<float>(centre_y + b * stt * cos_r + a * ct * sin_r);
    if (dashed) {
      // Even points only move and odd ones draw, so chords 0-1 and 2-3 appear and 1-2 is a gap.
      if (k % 2 == 0) MovePenTo(px, py); else DrawPenTo(px, py);
    } else {
      if (k == 0) MovePenTo(px, py);
      DrawPenTo(px, py);
    }
  }
}

void PlotMarker(int type, float x, float y, float size) {
  MovePenTo(x, y);
  float cx = 0.0f, cy = 0.0f;
  GetPenPosition(cx, cy);
  const float s = size, h = size / 2.0f;
  const auto draw = [&](float dx, float dy) { DrawPenTo(cx + dx, cy + dy); };
  const auto move = [&](float dx, float dy) { MovePenTo(cx + dx, cy + dy); };
  switch (type) {
    case 1:
      // The pen starts in the centre, so the outline begins with a stroke down to the bottom edge
      // and ends where that stroke met it.
      draw(0, -h); draw(-h, -h); draw(-h, h); draw(h, h); draw(h, -h); draw(0, -h);
      break;
    case 2: {
      // An equilateral triangle of height s, with its centroid on the marker's point: the base
      // lies s / 3 below and the tip 2s / 3 above.
      const float q = static_cast<float>(s / std::sqrt(3.0)), r = s / 3.0f;
      draw(0, -r); draw(-q, -r); draw(0, 2 * r); draw(q, -r); draw(0, -r);
      break;
    }
    case 3:
    case 4: {
      // This radius gives the circle the area s² of the square marker. Steps of 60 degrees make 7
      // points, which close a hexagon.
      const float r = static_cast<float>(s / std::sqrt(3.14159265358979));
      draw(0, -r);
      PlotArc(cx, cy, r, r, 0.0f, 360.0f, 0.0f, type == 3 ? 10.0f : 60.0f);
      break;
    }
    case 5: {
      const float r = static_cast<float>(s / std::sqrt(2.0));
      draw(0, -r); draw(-r, 0); draw(0, r); draw(r, 0); draw(0, -r);
      break;
    }
    case 6: move(h, h); draw(-h, -h); move(h, -h); draw(-h, h); break;
    case 7: move(0, h); draw(0, -h); move(-h, 0); draw(h, 0); break;
    case 8: move(-h, 0); draw(h, 0); break;
    case 9: move(0, h); draw(0, -h); break;
    // An unknown type draws nothing and leaves the pen on the given point.
    default: return;
  }
  MovePenTo(cx, cy);
}

void PlotRect(float x, float y, float width, float height, float angle) {
  const double a = Radians(angle);
  // (c, d) points along the width and (-d, c) along the height. A 4 by 2 rectangle at the origin
  // turned by 90 degrees has its other corners at (0, 4), (-2, 4) and (-2, 0).
  const double c = std::cos(a), d = std::sin(a);
  MovePenTo(x, y);
  DrawPenTo(static_cast<float>(x + width * c), static_cast<float>(y + width * d));
  DrawPenTo(static_cast<float>(x + width * c - height * d), static_cast<float>(y + width * d + height * c));
  DrawPenTo(static_cast<float>(x - height * d), static_cast<float>(y + height * c));
  DrawPenTo(x, y);
}

namespace {

float TextExtentCm(std::string_view text, bool height) {
  PlotterState& s = S();
  const float k = UnitsPerScaledCm();
  if (s.device_context == nullptr || k == 0.0f) return 0.0f;
  int w = 0, h = 0;
  s.device_context->TextExtent(Trimmed(text), w, h);
  // On screen the device factor is also part of k and cancels, so 500 units at scale 1 are 0.5 cm.
  // When printing it does not cancel and enlarges the result.
  return static_cast<float>(height ? h : w) * s.device_factor / k;
}

}  // namespace

float PlotTextWidth(std::string_view text) { return TextExtentCm(text, false); }
float PlotTextHeight(std::string_view text) { return TextExtentCm(text, true); }

}  // namespace torval
