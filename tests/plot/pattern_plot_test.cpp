#include "plot/pattern_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "pattern_fixture.h"

namespace torval::test {
namespace {

// The screen: 2100 × 980 pixels at 100 pixels per cm, so W = 19 cm and H = 6 cm; the plot
// area's bottom-left corner lies at (1.35, −6.54) cm, device (1350, −6540).
constexpr int kWidthPx = 2100;
constexpr int kHeightPx = 980;

using PenKey = std::tuple<int, int, int>;  // style, width, colour

class PatternPlotTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlotStates(); }

  void Load(const std::vector<SummaryPoint>& points, const std::string& fourier = "",
            const char* jobt = "JOBT          0    1    1   -1    0    0    0    1") {
    files.WriteWork({jobt, "RVAL        45  4000  120      8.53     12.34      1.50      5.67      0.25"});
    files.WriteSummary(SummaryText(points));
    if (!fourier.empty()) files.WriteFourier(fourier);
    ASSERT_GE(files.Load(), kPatternLoaded);
    ASSERT_GE(g_pattern_plot_data.plotted_count, 2);
  }
  void Draw() {
    device.Clear();
    DrawPatternPlot(device, "quartz");
  }
  // Draws per pen.
  std::map<PenKey, int> DrawsByPen() const {
    std::map<PenKey, int> counts;
    for (const RecordedOp& op : device.ops) {
      if (!op.draw || op.pen < 0) continue;
      const RecordedPen& p = device.pens[static_cast<std::size_t>(op.pen)];
      ++counts[{p.style, p.width, p.colour}];
    }
    return counts;
  }
  std::vector<RecordedSegment> SegmentsIn(int colour) const {
    std::vector<RecordedSegment> out;
    for (const RecordedSegment& s : device.Segments()) {
      if (s.pen >= 0 && device.pens[static_cast<std::size_t>(s.pen)].colour == colour) out.push_back(s);
    }
    return out;
  }

  PatternFiles files;
  RecordingPenDevice device{ScreenInfo(kWidthPx, kHeightPx)};
};

TEST_F(PatternPlotTest, NothingIsDrawnBeforeAPatternIsLoaded) {
  Draw();
  EXPECT_TRUE(device.ops.empty());
  EXPECT_TRUE(device.pens.empty());
  EXPECT_EQ(g_plotter_state.active, 0);
}

TEST_F(PatternPlotTest, WholePatternRoundsTheAxisOutAndLeavesFrameAndRanges) {
  Load(PeakPattern(50, 10.0f, 0.02f));  // 10.00 to 10.98
  Draw();
  EXPECT_EQ(g_graph_view.x_range, (std::array<float, 2>{10.0f, 11.0f}));
  // Observed 100 to 1001 rounds to 100..1100; the flat background at 100 rounds below it, so
  // the counts axis is lowered in steps of 100 down to 0.
  EXPECT_EQ(g_graph_view.y_range, (std::array<float, 2>{0.0f, 1100.0f}));
  EXPECT_EQ(g_graph_view.plot_frame, (std::array<int, 4>{135, 2035, -654, -54}));
  // Every stroke, the axes' numbers and titles included, lies inside the window.
  for (const RecordedSegment& s : device.Segments()) {
    for (const auto& [x, y] : {std::pair{s.x0, s.y0}, std::pair{s.x1, s.y1}}) {
      EXPECT_TRUE(x >= 0 && x <= kWidthPx * 10 && y <= 0 && y >= -kHeightPx * 10) << x << ", " << y;
    }
  }
  EXPECT_EQ(g_pattern_plot_data.plotted_count, 50);
  EXPECT_EQ(g_plotter_state.active, 0);
}

TEST_F(PatternPlotTest, CurvesFollowTheOptionBitsInTheirPens) {
  const std::string fourier = ReflectionText({{1, 10.3f}, {1, 10.6f}});
  Load(PeakPattern(50, 10.0f, 0.02f), fourier);
  const PenKey observed{kPenSolid, 20, kBlack}, calculated{kPenSolid, 20, kCalculatedGreen},
      background{kPenDot, 20, kBackgroundRed}, bragg{kPenSolid, 20, kBraggNavy};
  struct Case {
    int options;
    int observed_draws, calculated_draws, background_draws, bragg_draws;
  };
  // 50 points each; the difference curve is black too and its zero line green.
  const std::vector<Case> cases{
      {31, 100, 51, 50, 2}, {1, 50, 0, 0, 0}, {2, 0, 50, 0, 0}, {4, 50, 1, 0, 0}, {8, 0, 0, 50, 0},
      {16, 0, 0, 0, 2},     {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    g_graph_view.pattern_options = c.options;
    g_graph_view.x_range = {};
    Draw();
    std::map<PenKey, int> draws = DrawsByPen();
    EXPECT_EQ(draws[observed], c.observed_draws);
    EXPECT_EQ(draws[calculated], c.calculated_draws);
    EXPECT_EQ(draws[background], c.background_draws);
    EXPECT_EQ(draws[bragg], c.bragg_draws);
    // Frame and axes in the 0.03 cm black pen, always.
    EXPECT_GT((draws[{kPenSolid, 30, kBlack}]), 20);
  }
}

TEST_F(PatternPlotTest, EachMarkedPhaseHasItsOwnCurveWithSeveralPhasesOnly) {
  const char* jobt3 = "JOBT          0    1    3   -1    0    0    0    1";
  Load(PeakPattern(30, 10.0f, 0.02f, 3), "", jobt3);
  SetPatternPlotDefaults(3);
  g_graph_view.phase_marks[2] = 0;
  Draw();
  std::map<PenKey, int> draws = DrawsByPen();
  EXPECT_EQ((draws[{kPenSolid, 20, PlotColour(255, 128, 0)}]), 30);  // phase 1: orange
  EXPECT_EQ((draws[{kPenSolid, 20, PlotColour(255, 0, 255)}]), 0);   // phase 2: switched off
  EXPECT_EQ((draws[{kPenDash, 20, PlotColour(197, 128, 64)}]), 30);  // phase 3: light brown, dashed
  EXPECT_EQ((draws[{kPenSolid, 20, kCalculatedGreen}]), 1);          // no sum: the zero line only

  // The same summary file read with one phase: no phase curves, whatever the switches.
  ResetPatternPlotData();
  Load(PeakPattern(30, 10.0f, 0.02f, 3));
  Draw();
  draws = DrawsByPen();
  EXPECT_EQ((draws[{kPenSolid, 20, PlotColour(255, 128, 0)}]), 0);

  // Pens of the ten phases.
  const std::vector<std::pair<int, int>> pens{{1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5},
                                              {3, 6}, {3, 1}, {3, 2}, {4, 3}, {4, 4}};
  for (int p = 1; p <= 10; ++p) {
    EXPECT_EQ(PhaseCurveStyle(p), pens[static_cast<std::size_t>(p - 1)].first) << p;
    EXPECT_EQ(PhaseCurveColour(p), PhaseCurveColour(pens[static_cast<std::size_t>(p - 1)].second)) << p;
  }
}

TEST_F(PatternPlotTest, BraggTicksHangInOneRowPerPhaseUnderThePlotArea) {
  // 10.0 to 19.8: axis 10..20 at 1.9 cm per degree. Rows by the drops 18 → 11 and 15 → 13;
  // 25° lies beyond the axis and gets no tick.
  Load(PeakPattern(50, 10.0f, 0.2f), ReflectionText({{1, 12.0f}, {1, 18.0f}, {2, 11.0f}, {2, 15.0f}, {3, 13.0f}, {3, 25.0f}}));
  ASSERT_EQ(g_pattern_plot_data.bragg_row_count, 3);
  Draw();
  const std::vector<RecordedSegment> ticks = SegmentsIn(kBraggNavy);
  ASSERT_EQ(ticks.size(), 5u);
  // Band min(0.3, 0.05 H) = 0.3 cm, three rows of 0.1 cm from 0.1 cm below the plot area.
  const std::vector<std::pair<float, int>> expected{{12.0f, -6640}, {18.0f, -6640}, {11.0f, -6740},
                                                    {15.0f, -6740}, {13.0f, -6840}};
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    SCOPED_TRACE(k);
    const int x = static_cast<int>((1.35 + (expected[k].first - 10.0) * 1.9) * 1000.0);
    EXPECT_NEAR(ticks[k].x0, x, 2);
    EXPECT_EQ(ticks[k].x1, ticks[k].x0);
    EXPECT_NEAR(ticks[k].y0, expected[k].second, 2);
    EXPECT_NEAR(ticks[k].y0 - ticks[k].y1, 100, 2);
  }
}

TEST_F(PatternPlotTest, RubberBandSelectsTheTwoThetaRangeFromItsEdges) {
  Load(PeakPattern(50, 10.0f, 0.2f));
  Draw();
  ASSERT_EQ(g_graph_view.x_range, (std::array<float, 2>{10.0f, 20.0f}));
  struct Case {
    const char* name;
    std::array<int, 4> rect;
    std::array<float, 2> range;
  };
  // 190 pixels per degree from x = 135; the plot area spans rows 54 to 654.
  const std::vector<Case> cases{
      {"band 12.1 to 14.9", {1066, 300, 534, 200}, {12.0f, 15.0f}},
      {"click", {534, 300, 534, 300}, {10.0f, 20.0f}},
      {"above the plot area", {534, 10, 1066, 40}, {10.0f, 20.0f}},
      {"right of the plot area", {2040, 100, 2090, 400}, {10.0f, 20.0f}},
      {"over the left edge to 11.9", {20, 100, 496, 400}, {10.0f, 12.0f}},
      {"narrower than a point step", {700, 100, 705, 400}, {10.0f, 20.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_graph_view.x_range = {10.0f, 20.0f};
    g_graph_view.zoom_rect = c.rect;
    Draw();
    EXPECT_EQ(g_graph_view.x_range, c.range);
    EXPECT_EQ(g_graph_view.zoom_rect, (std::array<int, 4>{}));
  }
  // The counts axis follows the observed counts of the view: the peak at 15° lies outside
  // 10..12, so the axis ends far lower there.
  EXPECT_EQ(g_graph_view.y_range[1], 1100.0f);
  g_graph_view.zoom_rect = {20, 100, 496, 400};
  Draw();
  EXPECT_LT(g_graph_view.y_range[1], 200.0f);
}

TEST_F(PatternPlotTest, CountsAxisStartsLowEnoughForTheBackground) {
  struct Case {
    int obs_low, obs_high, bkg_low, bkg_high;
    std::array<float, 2> range;
  };
  const std::vector<Case> cases{
      {5000, 15000, 4500, 4800, {4000.0f, 15000.0f}},  // lowered by steps of 1000
      {5000, 15000, 5200, 5300, {5000.0f, 15000.0f}},  // background inside: unchanged
      {0, 0, 0, 0, {0.0f, 1.0f}},                      // no counts: a frame of one count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obs_low);
    ResetPlotStates();
    std::vector<SummaryPoint> points;
    for (int i = 0; i < 20; ++i) {
      const bool high = i == 10;
      points.push_back({10.0f + 0.1f * i, high ? c.obs_high : c.obs_low, c.obs_low, high ? c.bkg_high : c.bkg_low, {}});
    }
    Load(points);
    Draw();
    EXPECT_EQ(g_graph_view.y_range, c.range);
  }
}

TEST_F(PatternPlotTest, FooterShowsTimestampAndAgreementValues) {
  EXPECT_EQ(AgreementLine(8.53f, 12.34f, 1.50f, 5.67f, 45, 4000),
            "Rp =  8.53     Rwp = 12.34     GOF =  1.50RB =  5.67      45 prm.   4000 obs.");
  Load(PeakPattern(50, 10.0f, 0.02f));
  Draw();
  ASSERT_EQ(device.texts.size(), 2u);
  EXPECT_EQ(device.texts[0].text.size(), 18u);  // yyyy-mm-dd   hh:mm
  EXPECT_EQ(device.texts[0].text[4], '-');
  EXPECT_EQ(device.texts[1].text, AgreementLine(8.53f, 12.34f, 1.50f, 5.67f, 45, 50));
  // Both below the 2θ axis: 2.3 and 2.8 cm under the lower band, centred on the plot area.
  const int centre = 1350 + 9500;
  const int width = static_cast<int>(device.texts[1].text.size()) * device.char_width;
  EXPECT_NEAR(device.texts[1].x, centre - width / 2, 2);
  EXPECT_NEAR(device.texts[1].y, static_cast<int>((-6.54 - 2.0 - 2.8) * 1000.0), 2);
  EXPECT_NEAR(device.texts[0].y, static_cast<int>((-6.54 - 2.0 - 2.3) * 1000.0), 2);
}

TEST_F(PatternPlotTest, PrintedPlotAreaIsSixteenByHalfPastSeven) {
  Load(PeakPattern(50, 10.0f, 0.02f));
  g_graph_view.printing = 1;
  Draw();
  g_graph_view.printing = 0;
  // The frame: 16 cm wide, 7.5 + 2.5 cm high, its bottom-left corner on the page at
  // (1 + 1.35, −1 − 0.54 − 7.5 − 2.5) cm.
  int widest = 0, tallest = 0;
  for (const RecordedSegment& s : device.Segments()) {
    if (device.pens[static_cast<std::size_t>(s.pen)].width != 30) continue;
    widest = std::max(widest, std::abs(s.x1 - s.x0));
    tallest = std::max(tallest, std::abs(s.y1 - s.y0));
  }
  EXPECT_NEAR(widest, 16000, 2);
  EXPECT_NEAR(tallest, 10000, 2);
  EXPECT_EQ(g_graph_view.x_range, (std::array<float, 2>{10.0f, 11.0f}));
}

}  // namespace
}  // namespace torval::test
