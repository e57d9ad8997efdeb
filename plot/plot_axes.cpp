/*
 * Draws graph axes and a framed curve through the pen and stroke-text routines, in plot
 * centimetres from the current origin. An axis gets its line first, then ticks and numbers, and
 * last a title set beyond the numbers. A range is turned into a whole number of steps, and a
 * tick's place is computed from its index, so rounding errors do not add up along the axis. Tick
 * lengths go by reference because the line routine replaces a zero length with the stored default.
 * The framed graph borrows the shared pen and puts it back before the curve is drawn.
 */
#include "plot/plot_axes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "plot/plotter.h"
#include "plot/stroke_text.h"
#include "records/number_text.h"
#include "records/text_utils.h"

namespace torval {
namespace {

// Clamping comes before the cast because converting an out-of-range double to int is undefined.
// Only NaN differs from itself, and it gives 0.
int TruncToInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -2147483647.0, 2147483647.0));
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundToInt(double v) { return TruncToInt(v < 0.0 ? v - 0.5 : v + 0.5); }

// The label buffers are blank-padded and carry no terminating zero, so the length has to be passed
// along.
std::string_view AsView(const char* text, std::size_t size) { return std::string_view(text, size); }

// The label text of a value axis: fixed form with decimals by magnitude and trailing zeros
// dropped, or the exponent form.
void AxisNumberText(double v, bool exponent_form, std::array<char, 20>& text) {
  std::span<char> field(text.data(), 19);
  text[19] = ' ';
  if (exponent_form) {
    FormatRealExponent(field, static_cast<float>(v), 19, 5);
    LeftAdjust(field);
    return;
  }
  int k = 1;
  // Smaller values get more decimals: 0.25 gets 3, 25 gets 1 and 2500 gets 0. Zero has no
  // logarithm and keeps the preset 1.
  if (v != 0.0) k = std::max(0, TruncToInt(3.0 - std::log10(std::fabs(v))));
  FormatReal(field, static_cast<float>(v), 19, k);
  LeftAdjust(field);
  // The scan from the right stops at the decimal point, so 25.0 becomes "25." and the zeros of the
  // whole part survive.
  for (int i = 18; i >= 0 && (text[static_cast<std::size_t>(i)] == '0' || text[static_cast<std::size_t>(i)] == ' '); --i) {
    text[static_cast<std::size_t>(i)] = ' ';
  }
  // Stripping can leave a bare point, or a minus and a point, with no digit; that label is
  // replaced by a plain 0.
  const bool zero = (text[0] == '.' && text[1] == ' ') || (text[0] == '-' && text[1] == '.' && text[2] == ' ');
  if (zero) {
    std::fill(text.begin(), text.end(), ' ');
    text[0] = '0';
  }
}

// Decimals for the end values of a framed graph's axis.
int EndValueDecimals(float start, float end) {
  // The larger magnitude decides for both ends: 60 gives 0 decimals, 5 gives 1 and 0.05 gives 3.
  // The zero test must come before the logarithm.
  const double m = std::max(std::fabs(static_cast<double>(start)), std::fabs(static_cast<double>(end)));
  if (m == 0.0) return 0;
  const double g = std::log10(m);
  int k = std::max(0, 1 - TruncToInt(g));
  if (g < 0.0) ++k;
  return k;
}

// Ticks on the whole degrees lo … hi (and their fractions) and the numbers below them.
void DrawDegreeTicksAndNumbers(int lo, int hi, double a, double f, float& tick, double h, float height) {
  const int span = hi - lo;
  // Major interval in degrees and minor ticks per degree.
  int major = 1, per_degree = 10;
  if (span > 80) { major = 10; per_degree = 0; }
  else if (span >= 40) { major = 5; per_degree = 1; }
  else if (span >= 20) { major = 2; per_degree = 1; }
  else if (span >= 10) { major = 1; per_degree = 2; }
  else if (span >= 5) { major = 1; per_degree = 5; }
  // The minor step is 2 degrees above 80; otherwise 1 / per_degree.
  const double step = per_degree == 0 ? 2.0 : 1.0 / per_degree;
  // Minor steps per major tick. A span of 6 degrees has a step of 0.2, so every fifth tick is a
  // long one; rounding removes the error of the division.
  const int ratio = RoundToInt(major / step);
  float minor_tick = tick / 2.0f;
  int majors = 0;
  // Tick i stands at i·step degrees; i runs over lo/step .. hi/step, computed with the exact
  // ticks per degree so that 25 / 0.1 is 250.
  const int first = per_degree == 0 ? TruncToInt(lo / 2.0 + 0.999) : TruncToInt(lo * per_degree + 0.999);
  const int last = per_degree == 0 ? TruncToInt(hi / 2.0) : hi * per_degree;
  for (int i = first; i <= last; ++i) {
    const double deg = per_degree == 0 ? i * 2.0 : static_cast<double>(i) / per_degree;
    const float x = static_cast<float>((deg - a) * f);
    // The line routine may overwrite the length it is given, so each call gets a fresh copy.
    float t2 = minor_tick;
    PlotPolarLine(x, 0.0f, t2, -90.0f);
    if (i % ratio == 0) {
      float t1 = tick;
      PlotPolarLine(x, 0.0f, t1, -90.0f);
      ++majors;
    }
  }
  // Numbers are thinned by the count of major ticks actually drawn. From 10 to 120 degrees there
  // are 12 majors, 10 degrees apart, so numbers stand only on multiples of 20.
  int d = 1;
  switch (major) {
    case 1: d = majors < 8 ? 1 : (majors <= 14 ? 2 : 5); break;
    case 2: d = majors < 10 ? 2 : 10; break;
    case 5: d = majors <= 3 ? 5 : (majors <= 15 ? 10 : 20); break;
    default: d = majors < 6 ? 10 : 20; break;
  }
  std::array<char, 10> text{};
  for (int v = lo; v <= hi; ++v) {
    if (v % d != 0) continue;
    int decimals = 0;
    FormatPlotNumber(static_cast<float>(v), decimals, std::span<char>(text));
    double x = (v - a) * f;
    int anchor = 6;
    // The end numbers change anchor and move a quarter text height outward. When lo equals hi both
    // shifts apply and cancel, and the second anchor wins.
    if (v == lo) {
      anchor = 7;
      x -= h / 4.0;
    }
    if (v == hi) {
      anchor = 5;
      x += h / 4.0;
    }
    PlotStrokeText(static_cast<float>(x), -2.0f * tick, AsView(text.data(), text.size()), height, 0.0f, anchor);
  }
}

// How far an axis title stands from its axis: past the numbers, which stand 2·tick from the axis
// and reach one text height further, by another text height, so that the title never touches
// a number under it.
double TitleDistance(double tick, double h) { return 2.0 * tick + 2.0 * h; }

}  // namespace

void PlotXAxis(float length, float start, float end, float cm_per_degree, float& tick, float height,
               std::string_view title) {
  const double h = height;
  MovePenTo(0.0f, 0.0f);
  DrawPenTo(length, 0.0f);
  // This call also turns a tick length of 0 into the default. It must precede the code below,
  // which halves and doubles the tick.
  PlotPolarLine(0.0f, 0.0f, tick, -90.0f);
  PlotPolarLine(length, 0.0f, tick, -90.0f);
  // Rounds a positive start up to the next whole degree, 10.2 to 11, while 10 stays 10. The end is
  // cut down, so ticks stay inside the range.
  const int lo = TruncToInt(start + 0.9999);
  const int hi = TruncToInt(end);
  // A range of whole degrees far beyond any pattern would take ages of ticks: it gets the axis,
  // the end ticks and the title only.
  // So does a reversed range, or one whose ticks would not count in integers.
  constexpr double kMaxDegreeSpan = 36000.0;
  constexpr int kMaxDegree = 1000000;
  // The span is taken in double because the difference of two clamped ends could overflow an int.
  // The degree bound keeps the tick index, at most ten times a degree, well inside the int range.
  if (hi >= lo && static_cast<double>(hi) - lo <= kMaxDegreeSpan && lo >= -kMaxDegree && hi <= kMaxDegree) {
    DrawDegreeTicksAndNumbers(lo, hi, start, cm_per_degree, tick, h, height);
  }
  PlotStrokeText(length / 2.0f, static_cast<float>(-TitleDistance(tick, h)), title, 1.2f * height, 0.0f, 6);
}

void PlotYAxis(float length, float start, float end, float cm_per_unit, float& tick, float height, float angle,
               std::string_view title) {
  const double theta = angle / kDegreesPerRadian;
  const double c = std::cos(theta), s = std::sin(theta);
  // Sign of the side that carries ticks, numbers and title. At 90 degrees they point right, and at
  // -90 degrees the flipped sign makes them point right too.
  const double sigma = angle < 0.0f ? -1.0 : 1.0;
  const double a = start, b = end, f = cm_per_unit, h = height, len = length;
  MovePenTo(0.0f, 0.0f);
  DrawPenTo(static_cast<float>(len * c), static_cast<float>(len * s));

  const double range = std::fabs(b - a);
  // A range without extent has no decade: only the axis line and the title are drawn.
  if (range > 0.0 && std::isfinite(range)) {
    const int quarter_cms = std::max(1, RoundToInt(len * 4.0));
    const int max_numbers = std::min(RoundToInt(len / 2.0), 10) + 1;
    // Power of ten at or below the range. Truncation rounds negative logarithms up, hence the
    // extra division: a range of 0.5 first gives 1, then 0.1.
    double p = std::pow(10.0, std::trunc(std::log10(range)));
    if (range < 1.0) p /= 10.0;
    // Range per quarter centimetre in units of p. For 0 to 100 over 10 cm it is 1 / 40 = 0.025, so
    // the step is 10. That makes n 10, and with 6 numbers allowed c2 is about 1.67, so every
    // second tick is numbered: 0, 20, 40.
    const double c1 = range / p / quarter_cms;
    double step;
    if (c1 >= 10.0) step = 10.0 * p;
    else if (c1 >= 5.0) step = 5.0 * p;
    else if (c1 >= 2.0) step = 2.0 * p;
    else if (c1 >= 0.5) step = p;
    else if (c1 >= 0.2) step = p / 2.0;
    else if (c1 >= 0.1) step = p / 5.0;
    else step = p / 10.0;
    // The small addition keeps a quotient such as 9.9999 from losing its last tick.
    int n = TruncToInt(range / step + 0.001);
    const double c2 = static_cast<double>(n) / max_numbers;
    double label_step;
    if (c2 >= 10.0) label_step = 20.0 * step;
    else if (c2 >= 5.0) label_step = 10.0 * step;
    else if (c2 >= 2.0) label_step = 5.0 * step;
    else if (c2 >= 1.0) label_step = 2.0 * step;
    else label_step = step / 20.0;
    const double eps = step / 1000.0;
    // Rounding can leave a value just under a multiple, where the remainder is nearly label_step,
    // so both ends of the remainder are tested.
    const auto is_label = [&](double v) {
      const double r = std::fabs(std::fmod(v, label_step));
      return r < eps || label_step - r < eps;
    };
    bool any_label = false;
    for (int i = 0; i <= n && !any_label; ++i) any_label = is_label(a + i * step);
    double o = 0.0;
    if (!any_label) {
      // No tick counted from the start falls on a number, so the ticks move to multiples of the
      // step. A start of 3 with step 10 shifts by 7 to 10. fmod keeps the sign of a negative
      // start, hence the correction. The shift may push the last tick past the end, which drops
      // it.
      double rem = std::fmod(a, step);
      if (rem < 0.0) rem += step;
      o = step - rem;
      if (a + o + n * step > b) --n;
    }
    const double tick_angle = angle - 90.0 * sigma;
    // The last tick decides the form for the whole axis, so numbers in fixed and exponent form are
    // not mixed.
    const double last = std::fabs(a + o + n * step);
    const bool exponent_form = last > 1000000.0 || last < 0.001;
    const float minor_length = tick / 2.0f;
    std::array<char, 20> text{};
    for (int i = 0; i <= n; ++i) {
      const double d = (i * step + o) * f;
      double px = d * c, py = d * s;
      float t2 = minor_length;
      PlotPolarLine(static_cast<float>(px), static_cast<float>(py), t2, static_cast<float>(tick_angle));
      const double v = a + o + i * step;
      if (!is_label(v)) continue;
      float t1 = tick;
      PlotPolarLine(static_cast<float>(px), static_cast<float>(py), t1, static_cast<float>(tick_angle));
      AxisNumberText(v, exponent_form, text);
      int anchor = sigma > 0.0 ? 6 : 2;
      if (i == 0) {
        anchor = sigma > 0.0 ? 7 : 1;
        px -= h / 4.0 * c;
        py -= h / 4.0 * s;
      }
      // (s, -c) is the axis direction turned a quarter clockwise; sigma flips it, which keeps the
      // number on the same side as its tick.
      px += 2.0 * sigma * tick * s;
      py -= 2.0 * sigma * tick * c;
      PlotStrokeText(static_cast<float>(px), static_cast<float>(py), AsView(text.data(), text.size()), height,
                     angle, anchor);
    }
  }
  const double dist = TitleDistance(tick, h);
  const double tx = len / 2.0 * c + sigma * dist * s;
  const double ty = len / 2.0 * s - sigma * dist * c;
  PlotStrokeText(static_cast<float>(tx), static_cast<float>(ty), title, 1.2f * height, angle, sigma >= 0.0 ? 6 : 2);
}

void PlotFramedGraph(float width, float height, std::span<const float> x, std::span<const float> y, int n,
                     std::string_view x_title, std::string_view y_title) {
  // Start, scale and end follow the n values, so both arrays need n + 3 elements. The sign test
  // comes first because a negative n would turn into a huge size.
  if (n < 0 || x.size() < static_cast<std::size_t>(n) + 3 || y.size() < static_cast<std::size_t>(n) + 3) return;
  const std::size_t k = static_cast<std::size_t>(n);
  const float t = g_plotter_state.tick_length;
  const float h = g_plotter_state.text_height;
  const float x0 = x[k], x1 = x[k + 2], y0 = y[k], y1 = y[k + 2];

  // Negative values ask SetPlotPen for the current pen, which is kept for the restore at the end.
  int saved_style = -1, saved_colour = -1;
  float saved_width = -1.0f;
  SetPlotPen(saved_style, saved_width, saved_colour);
  {
    int style = kPenSolid, colour = 0;
    float pen_width = 0.03f;
    SetPlotPen(style, pen_width, colour);
  }
  MovePenTo(0.0f, 0.0f);
  DrawPenTo(0.0f, height);
  DrawPenTo(width, height);
  DrawPenTo(width, 0.0f);
  DrawPenTo(0.0f, 0.0f);
  float tick = t;
  PlotPolarLine(width, 0.0f, tick, -90.0f);
  PlotPolarLine(0.0f, 0.0f, tick, -90.0f);
  PlotPolarLine(0.0f, 0.0f, tick, 180.0f);
  PlotPolarLine(0.0f, height, tick, 180.0f);

  // Outward ticks need extra room: a tick of 0.1 puts the numbers at -0.2, while a tick of -0.1
  // points into the frame and leaves them at -0.1.
  const float e1 = -std::fabs(t) - std::max(t, 0.0f);
  const float e2 = e1 - std::fabs(t);
  std::array<char, 40> text{};
  const std::span<char> field(text);
  const auto title_view = [](std::string_view title) {
    std::size_t m = title.size();
    while (m > 0 && title[m - 1] == ' ') --m;
    return title.substr(0, std::min<std::size_t>(m, 40));
  };
  // This view looks into the shared buffer, so each number must be drawn before the next one is
  // formatted.
  const std::string_view shown(text.data(), text.size());

  // Both ends share one count. FormatPlotNumber may limit it and write it back, and the second
  // number then uses the limited count.
  int decimals = EndValueDecimals(y0, y1);
  FormatPlotNumber(y1, decimals, field);
  PlotStrokeText(e1, height + h / 4.0f, shown, h, 90.0f, 3);
  FormatPlotNumber(y0, decimals, field);
  PlotStrokeText(e1, -h / 4.0f, shown, h, 90.0f, 1);
  PlotStrokeText(e2, height / 2.0f, title_view(y_title), 1.2f * h, 90.0f, 2);

  decimals = EndValueDecimals(x0, x1);
  FormatPlotNumber(x0, decimals, field);
  PlotStrokeText(-h / 4.0f, e1, shown, h, 0.0f, 7);
  FormatPlotNumber(x1, decimals, field);
  PlotStrokeText(width + h / 4.0f, e1, shown, h, 0.0f, 5);
  PlotStrokeText(width / 2.0f, e2, title_view(x_title), 1.2f * h, 0.0f, 6);

  // The restore must come before the curve, which would otherwise take the frame's pen.
  SetPlotPen(saved_style, saved_width, saved_colour);
  PlotLine(x, y, n);
}

}  // namespace torval
