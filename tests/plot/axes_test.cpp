#include "plot/plot_axes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "plot/plotter.h"
#include "plot/recording_device.h"
#include "plot/stroke_text.h"
#include "plot_fixture.h"

namespace torval::test {
namespace {

struct Label {
  float x, y;
  std::string text;
  float height, angle;
  int anchor;
};

class AxesTest : public PlotTest {
 protected:
  // The ops of one stroke text drawn on its own.
  std::vector<RecordedOp> TextOps(const Label& l) {
    RecordingPenDevice probe;
    PlotterState saved = g_plotter_state;
    g_plotter_state.device_context = &probe;
    PlotStrokeText(l.x, l.y, l.text, l.height, l.angle, l.anchor);
    g_plotter_state = saved;
    return probe.ops;
  }
  bool Drawn(const Label& l) { return ContainsOps(device.ops, TextOps(l)); }

  // x positions (cm) of the segments that start on the line y = 0 and run straight down by
  // `length` cm.
  std::vector<double> TicksDown(double length) {
    std::vector<double> xs;
    for (const RecordedSegment& s : device.Segments()) {
      if (s.x0 == s.x1 && s.y0 == DevY(0) && Near(s.y0 - s.y1, static_cast<int>(std::lround(length * 1000)))) {
        xs.push_back((s.x0 - 1000) / 1000.0);
      }
    }
    return xs;
  }
};

TEST_F(AxesTest, XAxisTenToEightyDegrees) {
  float t = 0.15f;
  PlotXAxis(20.0f, 10.0f, 80.0f, 20.0f / 70.0f, t, 0.27f, "2|q");
  // Minor ticks every degree, major every 5.
  EXPECT_EQ(TicksDown(0.075).size(), 71u);
  EXPECT_EQ(TicksDown(0.15).size(), 15u + 2u);
  EXPECT_TRUE(Drawn({-0.0675f, -0.3f, "10", 0.27f, 0, 7}));
  EXPECT_TRUE(Drawn({20.0675f, -0.3f, "80", 0.27f, 0, 5}));
  for (int v = 20; v <= 70; v += 10) {
    EXPECT_TRUE(Drawn({static_cast<float>((v - 10) * 20.0 / 70.0), -0.3f, std::to_string(v), 0.27f, 0, 6})) << v;
  }
  EXPECT_FALSE(Drawn({static_cast<float>(5 * 20.0 / 70.0), -0.3f, "15", 0.27f, 0, 6}));
  EXPECT_TRUE(Drawn({10.0f, -0.84f, "2|q", 0.324f, 0, 6}));
}

TEST_F(AxesTest, XAxisTickAndLabelSteps) {
  struct Case {
    float a, b;
    std::vector<int> labels;
    int minor_ticks;  // ticks of half length
    double first_minor;
  };
  const Case cases[] = {
      {5.0f, 100.0f, {20, 40, 60, 80, 100}, 48, 6.0},   // every 2 degrees from 6, numbers every 20
      {20.3f, 25.7f, {21, 22, 23, 24, 25}, 41, 21.0},   // every 0.1 degree from 21 to 25
      {20.3f, 20.9f, {}, 0, 0.0},                       // no whole degree: axis, end ticks and title
      {-5.0f, 30.0f, {0, 10, 20, 30}, 34, -3.0},        // lo = −4; numbers every 10
      {10.0f, 90.0f, {20, 40, 60, 80}, 81, 10.0},       // span 80: minor 1, 17 majors
      {10.0f, 91.0f, {20, 40, 60, 80}, 41, 10.0},       // span 81: minor 2
  };
  for (const Case& c : cases) {
    device.Clear();
    const float f = 20.0f / (c.b - c.a);
    float t = 0.15f;
    PlotXAxis(20.0f, c.a, c.b, f, t, 0.27f, "T");
    const auto minor = TicksDown(0.075);
    EXPECT_EQ(static_cast<int>(minor.size()), c.minor_ticks) << c.a << " " << c.b;
    if (!minor.empty()) {
      EXPECT_NEAR(minor.front(), (c.first_minor - c.a) * f, 0.002) << c.a;
    }
    const int lo = static_cast<int>(c.a + 0.9999f), hi = static_cast<int>(c.b);
    for (int v = lo; v <= hi; ++v) {
      const bool expected = std::find(c.labels.begin(), c.labels.end(), v) != c.labels.end();
      int anchor = 6;
      float x = static_cast<float>((v - c.a) * f);
      if (v == lo) anchor = 7, x -= 0.0675f;
      if (v == hi) anchor = 5, x += 0.0675f;
      EXPECT_EQ(Drawn({x, -0.3f, std::to_string(v), 0.27f, 0, anchor}), expected) << c.a << ": " << v;
    }
    // The axis line, the two end ticks and the title are always there.
    EXPECT_TRUE(Drawn({10.0f, -0.84f, "T", 0.324f, 0, 6})) << c.a;
  }
}

TEST_F(AxesTest, XAxisWithASingleDegreeEndsItTopRight) {
  float t = 0.15f;
  PlotXAxis(5.0f, 12.0f, 12.5f, 10.0f, t, 0.27f, "");
  EXPECT_TRUE(Drawn({0.0f, -0.3f, "12", 0.27f, 0, 5}));
}

TEST_F(AxesTest, XAxisOverAnAbsurdRangeDrawsLineEndTicksAndTitleOnly) {
  float t = 0.15f;
  PlotXAxis(20.0f, -1.0e9f, 1.0e9f, 1.0e-8f, t, 0.27f, "T");
  int title_draws = 0;
  for (const RecordedOp& op : TextOps({10.0f, -0.84f, "T", 0.324f, 0, 6})) title_draws += op.draw;
  EXPECT_EQ(static_cast<int>(device.Segments().size()), 3 + title_draws);
}

// A reversed range, or one beyond the integers' reach, gets no ticks or numbers either.
TEST_F(AxesTest, XAxisOverAReversedOrHugeRangeDrawsLineEndTicksAndTitleOnly) {
  const float ranges[][2] = {{80.0f, 10.0f}, {3.0e9f, -3.0e9f}, {2.0e9f, 2.0e9f + 256.0f}, {-5.0e9f, -5.0e9f}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(range[0]);
    device.Clear();
    float t = 0.15f;
    PlotXAxis(20.0f, range[0], range[1], 0.1f, t, 0.27f, "T");
    int title_draws = 0;
    for (const RecordedOp& op : TextOps({10.0f, -0.84f, "T", 0.324f, 0, 6})) title_draws += op.draw;
    EXPECT_EQ(static_cast<int>(device.Segments().size()), 3 + title_draws);
  }
}

TEST_F(AxesTest, XAxisTickLengthZeroTakesThePlotDefault) {
  float t = 0.0f;
  PlotXAxis(20.0f, 10.0f, 80.0f, 20.0f / 70.0f, t, 0.27f, "");
  EXPECT_FLOAT_EQ(t, 0.1f);
  EXPECT_EQ(TicksDown(0.05).size(), 71u);
}

// The pattern plot's intensity axis: θ = −270, t = 0.15, h = 0.27; numbers at x = −0.3 with
// anchor 2, the first with anchor 1 at y − 0.0675; the title at x = −0.84.
struct YCase {
  float length, a, b;
  double first_tick;  // the start moved onto the label grid when no tick hit it
  std::vector<std::pair<double, std::string>> labels;  // value, text
  std::vector<std::string> absent;
};

void PrintTo(const YCase& c, std::ostream* os) { *os << c.length << " cm over " << c.a << " to " << c.b; }

class YAxisTest : public AxesTest, public ::testing::WithParamInterface<YCase> {};

TEST_P(YAxisTest, PatternPlotIntensityAxis) {
  const YCase& c = GetParam();
  const float f = c.length / (c.b - c.a);
  float t = 0.15f;
  PlotYAxis(c.length, c.a, c.b, f, t, 0.27f, -270.0f, "Counts");
  for (const auto& [v, text] : c.labels) {
    const bool at_start = std::fabs(v - c.first_tick) < 1e-6;
    const float y = static_cast<float>((v - c.a) * f) - (at_start ? 0.0675f : 0.0f);
    EXPECT_TRUE(Drawn({-0.3f, y, text, 0.27f, -270.0f, at_start ? 1 : 2})) << text;
  }
  for (const std::string& text : c.absent) {
    for (double d = 0; d <= c.length; d += 0.01) {
      ASSERT_FALSE(Drawn({-0.3f, static_cast<float>(d), text, 0.27f, -270.0f, 2})) << text;
    }
  }
  EXPECT_TRUE(Drawn({-0.84f, c.length / 2.0f, "Counts", 0.324f, -270.0f, 2}));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, YAxisTest,
    ::testing::Values(
        YCase{10, 0, 1000, 0, {{0, "0"}, {200, "200."}, {400, "400."}, {600, "600."}, {800, "800."}, {1000, "1000."}},
              {"100."}},
        YCase{10, 0, 12345, 0, {{0, "0"}, {5000, "5000."}, {10000, "10000."}}, {"1000."}},
        YCase{10, -500, 3000, -500, {{0, "0"}, {1000, "1000."}, {2000, "2000."}, {3000, "3000."}}, {"500."}},
        YCase{5, 0, 0.35f, 0, {{0, "0"}, {0.1, ".1"}, {0.2, ".2"}, {0.3, ".3"}}, {".15"}},
        YCase{10, 3, 1000, 50, {{250, "250."}, {500, "500."}, {750, "750."}, {1000, "1000."}}, {"100."}},
        YCase{10, -3, 1000, 0, {{0, "0"}, {200, "200."}, {400, "400."}, {1000, "1000."}}, {"100."}},
        YCase{10, 0, 10000000, 0, {{0, "0.e0"}, {2000000, "2.e6"}, {10000000, "1.e7"}}, {}},
        YCase{10, -1000, 0, -1000, {{-1000, "-1.e3"}, {0, "0.e0"}}, {"0"}}));

TEST_F(AxesTest, YAxisTicksAreOnTheClockwiseSideAtNinetyDegrees) {
  float t = 0.15f;
  PlotYAxis(10.0f, 0.0f, 1000.0f, 0.01f, t, 0.27f, 90.0f, "Counts");
  // Ticks point to the right (0 degrees); the minor ones every 100, the major ones every 200.
  int right = 0;
  for (const RecordedSegment& s : device.Segments()) {
    if (s.x0 == DevX(0) && s.x1 > s.x0 && Near(s.y0, s.y1)) ++right;
  }
  EXPECT_EQ(right, 11 + 6);
  EXPECT_TRUE(Drawn({0.3f, -0.0675f, "0", 0.27f, 90.0f, 7}));
  EXPECT_TRUE(Drawn({0.3f, 2.0f, "200.", 0.27f, 90.0f, 6}));
  EXPECT_TRUE(Drawn({0.84f, 5.0f, "Counts", 0.324f, 90.0f, 6}));
}

TEST_F(AxesTest, YAxisWithoutARangeDrawsLineAndTitle) {
  float t = 0.15f;
  PlotYAxis(10.0f, 5.0f, 5.0f, 1.0f, t, 0.27f, -270.0f, "Counts");
  EXPECT_TRUE(Drawn({-0.84f, 5.0f, "Counts", 0.324f, -270.0f, 2}));
  int title_draws = 0;
  for (const RecordedOp& op : TextOps({-0.84f, 5.0f, "Counts", 0.324f, -270.0f, 2})) title_draws += op.draw;
  EXPECT_EQ(static_cast<int>(device.Segments().size()), 1 + title_draws);  // no tick
}

// The title of an axis stands a whole text height clear of its numbers, on every side an axis
// takes: the gap, across the axis, between the farthest stroke of a number and the nearest
// stroke of the title (the last text drawn).
TEST_F(AxesTest, TheTitleStandsATextHeightClearOfTheNumbers) {
  struct Case {
    const char* what;
    float angle;  // 0: the 2θ axis
    float a, b;
  };
  const Case cases[] = {
      {"2θ axis", 0.0f, 10.0f, 80.0f},
      {"counts axis, pattern plot", -270.0f, 0.0f, 5.0f},
      {"counts axis, turned the other way", 90.0f, 0.0f, 5000.0f},
  };
  const float h = 0.27f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device.Clear();
    float t = 0.15f;
    if (c.angle == 0.0f) {
      PlotXAxis(10.0f, c.a, c.b, 10.0f / (c.b - c.a), t, h, "2|q");
    } else {
      PlotYAxis(10.0f, c.a, c.b, 10.0f / (c.b - c.a), t, h, c.angle, "Counts");
    }
    // Distance (device units) from the axis line, on the side of the numbers.
    const auto across = [&](int x, int y) {
      if (c.angle == 0.0f) return DevY(0) - y;
      return c.angle < 0.0f ? DevX(0) - x : x - DevX(0);
    };
    int title_draws = 0;
    for (const RecordedOp& op : TextOps({0.0f, 0.0f, c.angle == 0.0f ? "2|q" : "Counts", 1.2f * h, c.angle, 2})) {
      title_draws += op.draw;
    }
    const std::vector<RecordedSegment> segments = device.Segments();
    ASSERT_GT(static_cast<int>(segments.size()), title_draws);
    const std::size_t title_from = segments.size() - static_cast<std::size_t>(title_draws);
    int numbers_end = 0, title_start = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const RecordedSegment& s = segments[i];
      const int near = std::min(across(s.x0, s.y0), across(s.x1, s.y1));
      const int far = std::max(across(s.x0, s.y0), across(s.x1, s.y1));
      if (i >= title_from) {
        title_start = std::min(title_start, near);
      } else if (near > static_cast<int>(t * 1000.0f) + 2) {  // beyond the ticks: a number
        numbers_end = std::max(numbers_end, far);
      }
    }
    ASSERT_GT(numbers_end, 0);
    EXPECT_GE(title_start - numbers_end, static_cast<int>(h * 1000.0f) - 2)
        << "numbers end " << numbers_end << ", title starts " << title_start;
  }
}

TEST_F(AxesTest, FramedGraphExample) {
  // W = 8, H = 5, t = 0.1, h = 0.3 (the plot's defaults), x 10 … 100, y 0.05 … 0.31.
  std::vector<float> x = {10.0f, 100.0f, 10.0f, 8.0f / 90.0f, 100.0f};
  std::vector<float> y = {0.05f, 0.31f, 0.05f, 5.0f / 0.26f, 0.31f};
  int style = kPenDash, colour = 0x00ff00;
  float width = 0.05f;
  SetPlotPen(style, width, colour);
  PlotFramedGraph(8.0f, 5.0f, x, y, 2, "2|q   ", "FWHM");
  EXPECT_TRUE(Drawn({-0.075f, -0.2f, "10", 0.3f, 0, 7}));
  EXPECT_TRUE(Drawn({8.075f, -0.2f, "100", 0.3f, 0, 5}));
  EXPECT_TRUE(Drawn({-0.2f, 5.075f, ".31", 0.3f, 90, 3}));
  EXPECT_TRUE(Drawn({-0.2f, -0.075f, ".05", 0.3f, 90, 1}));
  EXPECT_TRUE(Drawn({-0.3f, 2.5f, "FWHM", 0.36f, 90, 2}));
  EXPECT_TRUE(Drawn({4.0f, -0.3f, "2|q", 0.36f, 0, 6}));
  // The frame in a solid black pen of 0.03 cm; the curve in the caller's pen, which is back.
  const auto segments = device.Segments();
  ASSERT_GE(segments.size(), 4u);
  const RecordedPen& frame_pen = device.pens[static_cast<std::size_t>(segments.front().pen)];
  EXPECT_EQ(frame_pen.style, 1);
  EXPECT_EQ(frame_pen.width, 30);
  EXPECT_EQ(frame_pen.colour, 0);
  const RecordedSegment& curve = segments.back();
  EXPECT_EQ(curve.x1, DevX(8));
  EXPECT_EQ(curve.y1, DevY(5));
  EXPECT_EQ(device.pens[static_cast<std::size_t>(curve.pen)].colour, 0x00ff00);
  EXPECT_EQ(g_plotter_state.pen_style, kPenDash);
}

TEST_F(AxesTest, FramedGraphNegativeTicksAndZeroCurve) {
  float h = -1.0f, tick = -0.1f;
  int colour = -1, reserved = -1;
  SetPlotTextDefaults(h, colour, tick, reserved);
  std::vector<float> zeros(6, 0.0f);
  AutoscaleData(zeros, 3, 8.0f);
  std::vector<float> y = zeros;
  AutoscaleData(y, 3, 5.0f);
  PlotFramedGraph(8.0f, 5.0f, zeros, y, 3, "x", "y");
  // Numbers 0.1 cm outside the frame, titles 0.2 cm; every end value reads "0".
  EXPECT_TRUE(Drawn({-0.075f, -0.1f, "0", 0.3f, 0, 7}));
  EXPECT_TRUE(Drawn({8.075f, -0.1f, "0", 0.3f, 0, 5}));
  EXPECT_TRUE(Drawn({-0.1f, 5.075f, "0", 0.3f, 90, 3}));
  EXPECT_TRUE(Drawn({-0.2f, 2.5f, "y", 0.36f, 90, 2}));
  EXPECT_TRUE(Drawn({4.0f, -0.2f, "x", 0.36f, 0, 6}));
  // The ticks point into the frame.
  bool inward = false;
  for (const RecordedSegment& s : device.Segments()) {
    if (s.x0 == DevX(8) && s.y0 == DevY(0) && s.x1 == s.x0 && Near(s.y1, DevY(0.1))) inward = true;
  }
  EXPECT_TRUE(inward);
}

}  // namespace
}  // namespace torval::test
