#include "plot/fourier_map_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "plot/plotter.h"
#include "plot/recording_device.h"

namespace torval {
namespace {

// A map of n1 × n2 × n3 points from 0 in steps of 1/(n − 1), values from `value`.
void MakeMap(int n1, int n2, int n3, const std::function<int(int, int, int)>& value,
             std::array<float, 6 + 1> cell = {0, 10, 10, 10, 0, 0, 0}, float scale = 0.01f) {
  ResetFourierMapData();
  FourierMapData& d = g_fourier_map_data;
  d.grid_count = {0, n1, n2, n3};
  const int counts[4] = {0, n1, n2, n3};
  for (int a = 1; a <= 3; ++a) {
    d.grid_start[a] = 0.0f;
    d.grid_step[a] = counts[a] > 1 ? 1.0f / static_cast<float>(counts[a] - 1) : 0.0f;
  }
  d.cell = cell;
  d.value_scale = scale;
  d.map_max = -1000;
  d.map_min = 1000;
  for (int i = 1; i <= n1; ++i) {
    for (int j = 1; j <= n2; ++j) {
      for (int k = 1; k <= n3; ++k) {
        d.map[i][j][k] = value(i, j, k);
        d.map_max = std::max(d.map_max, d.map[i][j][k]);
        d.map_min = std::min(d.map_min, d.map[i][j][k]);
      }
    }
  }
  ResetMapViewRequest();
}

// A section grid of n × n points given directly, with its contour extent.
void MakeGrid(int n, const std::function<float(int, int)>& value) {
  MapPlotState& s = g_map_plot_state;
  s = MapPlotState{};
  s.h_count = s.v_count = n;
  s.h_units = s.v_units = 10 * (n - 1);
  s.unit_h = s.unit_v = 0.1f;
  s.cos_angle = 0.0f;
  s.sin_angle = 1.0f;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) s.grid[i][j] = value(i, j);
  }
}

void SetLevels(const std::vector<float>& levels, int style) {
  MapPlotState& s = g_map_plot_state;
  s.level_count = static_cast<int>(levels.size());
  for (int k = 1; k <= s.level_count; ++k) {
    s.level_value[k] = levels[static_cast<std::size_t>(k - 1)];
    s.level_style[k] = style;
    s.level_colour[k] = 0x123456;
  }
}

double PackedX(int p) { return p / kMapContourPointFactor; }
double PackedY(int p) { return p % kMapContourPointFactor; }

// Polylines drawn by the recording device: a move starts a new one.
std::vector<std::vector<std::pair<int, int>>> Polylines(const RecordingPenDevice& device) {
  std::vector<std::vector<std::pair<int, int>>> lines;
  for (const RecordedOp& op : device.ops) {
    if (!op.draw || lines.empty()) lines.emplace_back();
    lines.back().emplace_back(op.x, op.y);
  }
  std::erase_if(lines, [](const auto& l) { return l.size() < 2; });
  return lines;
}

// True when the segments pq and rs cross at a point inside both.
bool ProperlyCross(std::pair<int, int> p, std::pair<int, int> q, std::pair<int, int> r, std::pair<int, int> s) {
  const auto orient = [](std::pair<int, int> a, std::pair<int, int> b, std::pair<int, int> c) {
    const long long v = static_cast<long long>(b.first - a.first) * (c.second - a.second) -
                        static_cast<long long>(b.second - a.second) * (c.first - a.first);
    return (v > 0) - (v < 0);
  };
  const int o1 = orient(p, q, r), o2 = orient(p, q, s), o3 = orient(r, s, p), o4 = orient(r, s, q);
  return o1 * o2 < 0 && o3 * o4 < 0;
}

class MapPlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlotterState();
    BeginPlot(device_, 1);
  }
  void TearDown() override { EndPlot(); }
  RecordingPenDevice device_;
  ConsoleCapture console_;
};

TEST(MapLevelStep, KeepsOneDigitAndDoublesUntilTwentyLevels) {
  struct Case {
    int max, min;
    float scale, step;
  };
  const Case cases[] = {
      {999, -400, 0.01f, 0.7f},   // 14 positive, 5 negative levels
      {999, -360, 0.002f, 0.2f},  // 0.1 would give 27 levels
      {999, 0, 1.0f, 50.0f},      // step0 49.95: one digit kept
      {999, -999, 0.001f, 0.1f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ChooseMapLevelStep(c.max, c.min, c.scale), c.step, c.step * 1e-5) << c.max << " " << c.min;
  }
  // A flat map has no step (and no level loop that could run for ever).
  EXPECT_EQ(ChooseMapLevelStep(0, 0, 0.01f), 0.0f);
  EXPECT_EQ(ChooseMapLevelStep(500, 500, 0.01f), 0.0f);
  EXPECT_EQ(ChooseMapLevelStep(999, -999, 0.0f), 0.0f);
}

TEST(MapSection, ProjectionsTakeTheirAxesAndTheSectionWraps) {
  // Value 100 i + 10 j + k tells where each grid value came from.
  MakeMap(3, 4, 5, [](int i, int j, int k) { return 100 * i + 10 * j + k; });
  struct Case {
    int projection, section;
    std::array<int, 3> axes;
    int wrapped, h_count, v_count;
    std::function<int(int, int, int)> expected;  // (h, v, section) -> stored value
  };
  const Case cases[] = {
      {1, 2, {1, 2, 0}, 2, 4, 5, [](int h, int v, int s) { return 100 * s + 10 * h + v; }},
      {2, 0, {2, 0, 1}, 4, 5, 3, [](int h, int v, int s) { return 100 * v + 10 * s + h; }},
      {3, 6, {0, 1, 2}, 1, 3, 4, [](int h, int v, int s) { return 100 * h + 10 * v + s; }},
  };
  for (const Case& c : cases) {
    MapPlotState& s = g_map_plot_state;
    s.axes = c.axes;
    s.section = c.section;
    ExtractMapSection();
    EXPECT_EQ(s.section, c.wrapped) << c.projection;
    ASSERT_EQ(s.h_count, c.h_count) << c.projection;
    ASSERT_EQ(s.v_count, c.v_count) << c.projection;
    for (int h = 1; h <= s.h_count; ++h) {
      for (int v = 1; v <= s.v_count; ++v) {
        EXPECT_NEAR(s.grid[h][v], 0.01f * static_cast<float>(c.expected(h, v, c.wrapped)), 1e-3) << c.projection;
      }
    }
  }
}

TEST(MapSection, LevelTableHoldsZeroThenPositiveThenNegativeLevels) {
  // Section 1 holds -400 and -300, section 5 599 and 699, the others 0; at 0.01 the map's
  // step is 1.0 (0.5 would give 22 levels).
  MakeMap(2, 2, 5, [](int i, int, int k) { return k == 1 ? -400 + 100 * (i - 1) : k == 5 ? 599 + 100 * (i - 1) : 0; });
  MapPlotState& s = g_map_plot_state;
  s.axes = {0, 1, 2};
  s.section = 5;
  ExtractMapSection();
  EXPECT_NEAR(s.level_step, 1.0f, 1e-6);
  ASSERT_EQ(s.level_count, 7);  // zero and 6 positive: values above one step draw no negatives
  EXPECT_EQ(s.level_style[1], kContourDotted);
  EXPECT_EQ(s.level_colour[1], kZeroLevelColour);
  EXPECT_EQ(s.level_value[1], 0.0f);
  EXPECT_NEAR(s.level_value[7], 6.0f, 1e-5);
  EXPECT_EQ(s.level_colour[7], kPositiveLevelColour);
  EXPECT_EQ(s.level_style[7], kContourSolid);

  s.section = 1;
  ExtractMapSection();
  ASSERT_EQ(s.level_count, 5);  // zero and 4 negative
  EXPECT_NEAR(s.level_value[2], -1.0f, 1e-6);
  EXPECT_EQ(s.level_style[5], kContourDashed);
  EXPECT_EQ(s.level_colour[5], kNegativeLevelColour);
}

TEST(MapGridRefinement, DoublesTheDensityAndKeepsTheMapValues) {
  MakeGrid(28, [](int i, int j) { return std::sin(0.3f * static_cast<float>(i)) * 3.0f + 0.1f * static_cast<float>(j); });
  const auto before = g_map_plot_state.grid;
  g_map_plot_state.ninte = 1;
  InterpolateMapGrid();
  const MapPlotState& s = g_map_plot_state;
  ASSERT_EQ(s.h_count, 55);
  ASSERT_EQ(s.v_count, 55);
  for (int i = 1; i <= 28; ++i) {
    for (int j = 1; j <= 28; ++j) EXPECT_NEAR(s.grid[2 * i - 1][2 * j - 1], before[i][j], 1e-4) << i << " " << j;
  }
  // Midpoints lie between their neighbours on this smooth surface.
  EXPECT_GT(s.grid[2][1], std::min(before[1][1], before[2][1]) - 0.05f);
  EXPECT_LT(s.grid[2][1], std::max(before[1][1], before[2][1]) + 0.05f);

  // Two points along an axis: the midpoint is the mean of its neighbours (in the logarithm).
  MakeGrid(2, [](int i, int) { return i == 1 ? 0.0f : 0.0f; });
  g_map_plot_state.ninte = 1;
  InterpolateMapGrid();
  EXPECT_EQ(g_map_plot_state.h_count, 3);
  EXPECT_NEAR(g_map_plot_state.grid[2][2], 0.0f, 1e-6);
}

TEST(MapGridRefinement, AGridTooLargeToRefineIsContouredAsItIs) {
  ConsoleCapture console;
  MakeGrid(80, [](int i, int j) { return static_cast<float>(i - j); });
  g_map_plot_state.ninte = 1;
  InterpolateMapGrid();
  EXPECT_EQ(g_map_plot_state.h_count, 80);
  EXPECT_EQ(g_map_plot_state.ninte, 0);
  EXPECT_NEAR(g_map_plot_state.grid[80][1], 79.0f, 1e-3);
  EXPECT_EQ(console.Text(), " Array too small for interpolation\n NINTE reset to 0\n");
}

TEST_F(MapPlotTest, AGaussianPeakGivesOneClosedContourPerLevelAtItsRadius) {
  // exp(−r²/(2σ²)) with σ = 5 grid steps, centred on grid point 15: contour unit radius
  // 10 σ √(−2 ln L).
  const double sigma = 5.0;
  MakeGrid(29, [sigma](int i, int j) {
    const double r2 = (i - 15) * (i - 15) + (j - 15) * (j - 15);
    return static_cast<float>(std::exp(-r2 / (2 * sigma * sigma)));
  });
  MapPlotState& s = g_map_plot_state;
  const std::vector<float> levels = {0.2f, 0.4f, 0.6f, 0.8f};
  SetLevels(levels, kContourSolid);
  double last_radius = 1e9;
  for (int k = 1; k <= 4; ++k) {
    s.level = k;
    s.crossing_count = 0;
    FindContourCrossings();
    ASSERT_GT(s.crossing_count, 0);
    ASSERT_EQ(s.crossing_count % 2, 0);
    s.start_count = 0;
    FindBoundaryStarts();
    EXPECT_EQ(s.start_count, 0) << "level " << levels[k - 1] << " reaches the border";
    s.used_count = 0;
    s.search_start = 1;
    TraceClosedContours();
    // One line takes every piece of the level; the line may pass a grid point that lies on
    // the level without taking the piece of no length there, which draws nothing.
    for (int m = 1; m < s.crossing_count; m += 2) {
      EXPECT_EQ(s.crossings[m], s.crossings[m + 1]) << "a piece not on the line, level " << levels[k - 1];
    }
    ASSERT_GT(s.point_count, 8);
    EXPECT_EQ(s.points[1], s.points[s.point_count]) << "the line closes";
    const double expected = 10.0 * sigma * std::sqrt(-2.0 * std::log(static_cast<double>(levels[k - 1])));
    for (int p = 1; p <= s.point_count; ++p) {
      const double r = std::hypot(PackedX(s.points[p]) - 140.0, PackedY(s.points[p]) - 140.0);
      EXPECT_NEAR(r, expected, 3.0) << "level " << levels[k - 1] << " point " << p;
    }
    EXPECT_LT(expected, last_radius);
    last_radius = expected;
  }
}

TEST_F(MapPlotTest, ASaddleTracesOpenLinesOnceWithoutCrossing) {
  // (x − c)(y − c) with the saddle between grid points: at level 0 the cell around it has
  // corners alternating in sign, and the lines must turn away from each other there.
  MakeGrid(20, [](int i, int j) { return (static_cast<float>(i) - 10.5f) * (static_cast<float>(j) - 10.5f); });
  SetLevels({0.0f, 4.0f, -4.0f}, kContourSolid);
  ASSERT_TRUE(ContourMap());
  const auto lines = Polylines(device_);
  ASSERT_EQ(lines.size(), 6u) << "two open lines per level, each drawn once";
  for (std::size_t a = 0; a < lines.size(); ++a) {
    for (std::size_t b = a + 1; b < lines.size(); ++b) {
      for (std::size_t p = 1; p < lines[a].size(); ++p) {
        for (std::size_t q = 1; q < lines[b].size(); ++q) {
          ASSERT_FALSE(ProperlyCross(lines[a][p - 1], lines[a][p], lines[b][q - 1], lines[b][q]))
              << "lines " << a << " and " << b;
        }
      }
    }
  }
}

TEST_F(MapPlotTest, AValueOnTheLevelCountsAboveItAndTheCrossingLiesOnTheGridPoint) {
  MakeGrid(3, [](int i, int) { return static_cast<float>(i - 2); });  // -1, 0, 1 along h
  SetLevels({0.0f}, kContourSolid);
  MapPlotState& s = g_map_plot_state;
  s.level = 1;
  s.crossing_count = 0;
  FindContourCrossings();
  // Only the first column of cells changes sign; its right edge lies on the level.
  ASSERT_EQ(s.crossing_count, 4);
  EXPECT_EQ(s.crossings[1], 10 * kMapContourPointFactor + 0);
  EXPECT_EQ(s.crossings[2], 10 * kMapContourPointFactor + 10);
}

TEST_F(MapPlotTest, DotsAndDashesFollowARealSpacingOnSmallGrids) {
  // A refined grid of 3 points has spacing 0.3 contour units, which whole numbers make 0.
  MapPlotState& s = g_map_plot_state;
  s = MapPlotState{};
  s.h_count = s.v_count = 3;
  s.unit_h = s.unit_v = 0.1f;
  s.sin_angle = 1.0f;
  s.point_count = 2;
  s.points[1] = 0;
  s.points[2] = 20 * kMapContourPointFactor + 0;
  PlotMarker(1, 0.0f, 0.0f, 0.015f);
  const int dot_moves = device_.MoveCount(), dot_draws = device_.DrawCount();
  device_.Clear();
  DrawContourDotted();
  EXPECT_EQ(device_.MoveCount(), dot_moves * (1 + 66));  // a dot at the start and one every 0.3 units
  EXPECT_EQ(device_.DrawCount(), dot_draws * (1 + 66));

  device_.Clear();
  s.h_count = 20;  // spacing 2 units: ten steps, drawn and skipped in turn
  DrawContourDashed();
  EXPECT_EQ(device_.MoveCount(), 1 + 5);
  EXPECT_EQ(device_.DrawCount(), 5);
}

// The frame of a section of a 28-point map with the default limits.
void MakeDefaultLimitsMap(std::array<float, 6 + 1> cell) {
  // Extremes 999 and -360 at 0.002: level step 0.2.
  MakeMap(28, 28, 28, [](int i, int j, int k) { return i + j + k == 3 ? 999 : i + j + k == 4 ? -360 : 0; }, cell, 0.002f);
  FourierMapData& d = g_fourier_map_data;
  for (int a = 1; a <= 3; ++a) {
    d.grid_start[a] = -0.04f;
    d.grid_step[a] = 0.04f;
  }
  ASSERT_TRUE(d.title.Assign("Quartz"));
}

TEST_F(MapPlotTest, FrameTextsGiveCornersAxesSectionTitleAndLevelStep) {
  MakeDefaultLimitsMap({0, 5.0f, 6.0f, 7.0f, 0.0f, 0.0f, -0.5f});  // gamma 120 degrees
  MapPlotState& s = g_map_plot_state;
  s.axes = {0, 1, 2};
  s.section = 14;
  ExtractMapSection();
  InterpolateMapGrid();
  const MapFrame frame = ComputeMapFrame();
  EXPECT_NEAR(frame.width, 27 * 0.04 * 5.0, 1e-4);
  EXPECT_NEAR(frame.height, 27 * 0.04 * 6.0 * std::sqrt(0.75), 1e-4);
  EXPECT_NEAR(frame.offset, -27 * 0.04 * 6.0 * 0.5, 1e-4);  // the top edge leans left
  const auto texts = BuildMapFrameTexts(frame, 0.1f);
  const std::vector<std::string> expected = {"-.040", "1.040", "-.040", "1.040", "X", "Y",
                                             "Z = 0.480", "Quartz", "LEVELS AT 0.200"};
  ASSERT_EQ(texts.size(), expected.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].text, expected[i]) << i;
  EXPECT_NEAR(texts[3].x, frame.offset - 0.1f, 1e-5);
  EXPECT_EQ(texts[6].anchor, 2);
}

TEST_F(MapPlotTest, EachProjectionDrawsItsAxesAtTheirCellAngle) {
  // a 5, b 6, c 7; cos alpha 0.1, cos beta -0.2, cos gamma -0.5. Frame edges span 27 steps of
  // 0.04; the top edge is shifted by its length times the cosine.
  MakeDefaultLimitsMap({0, 5.0f, 6.0f, 7.0f, 0.1f, -0.2f, -0.5f});
  struct Case {
    int projection;
    float width, edge_v, cosine;
    std::vector<std::string> letters;  // h, v, section
  };
  const Case cases[] = {
      {1, 6.0f, 7.0f, 0.1f, {"Y", "Z", "X"}},
      {2, 7.0f, 5.0f, -0.2f, {"Z", "X", "Y"}},
      {3, 5.0f, 6.0f, -0.5f, {"X", "Y", "Z"}},
  };
  for (const Case& c : cases) {
    EndPlot();
    device_.Clear();
    g_map_view_request.projection = c.projection;
    g_map_view_request.section = 1;
    ASSERT_EQ(PlotFourierMap(device_, 0), kMapPlotDrawn) << c.projection;
    const MapFrame frame = ComputeMapFrame();
    const float sine = std::sqrt(1.0f - c.cosine * c.cosine);
    EXPECT_NEAR(frame.width, 1.08f * c.width, 1e-4) << c.projection;
    EXPECT_NEAR(frame.height, 1.08f * c.edge_v * sine, 1e-4) << c.projection;
    EXPECT_NEAR(frame.offset, 1.08f * c.edge_v * c.cosine, 1e-4) << c.projection;
    const auto texts = BuildMapFrameTexts(frame, 0.1f);
    EXPECT_EQ(texts[4].text, c.letters[0]) << c.projection;
    EXPECT_EQ(texts[5].text, c.letters[1]) << c.projection;
    EXPECT_EQ(texts[6].text.substr(0, 1), c.letters[2]) << c.projection;
    // A top edge leaning left moves the origin right: nothing is drawn left of the area.
    for (const RecordedOp& op : device_.ops) EXPECT_GE(op.x, 0) << c.projection;
  }
}

// The caption "LEVELS AT" and every other stroke stay inside the drawing area, whatever its
// size: the graphics window maximised, tiled and small on a 1366 x 768 screen, and large.
TEST_F(MapPlotTest, EveryStrokeAndTheCaptionStayInsideTheDrawingArea) {
  struct Case {
    int width, height;  // pixels at 96 per inch
  };
  const Case cases[] = {{1366, 640}, {1366, 300}, {683, 640}, {683, 300}, {420, 260}, {1920, 1000}};
  for (const int projection : {1, 2, 3}) {
    for (const Case& c : cases) {
      MakeDefaultLimitsMap({0, 5.0f, 6.0f, 7.0f, 0.1f, -0.2f, -0.5f});
      EndPlot();
      device_.Clear();
      device_.info.client_width = c.width;
      device_.info.client_height = c.height;
      g_map_view_request.projection = projection;
      g_map_view_request.section = 1;
      ASSERT_EQ(PlotFourierMap(device_, 0), kMapPlotDrawn) << c.width << " x " << c.height;
      // Device units of 0.01 mm, y up from the area's top edge.
      const double right = c.width / 96.0 * 2540.0, bottom = -c.height / 96.0 * 2540.0;
      int lowest = 0;
      for (const RecordedOp& op : device_.ops) {
        EXPECT_GE(op.x, 0) << c.width << " x " << c.height;
        EXPECT_LE(op.x, right) << c.width << " x " << c.height;
        EXPECT_LE(op.y, 0) << c.width << " x " << c.height;
        lowest = std::min(lowest, op.y);
      }
      // The lowest strokes, the caption's, end inside the area.
      EXPECT_GE(lowest, bottom) << c.width << " x " << c.height << " projection " << projection;
    }
  }
}

TEST_F(MapPlotTest, AtomsNearTheSectionAreMarkedAboveBelowOrInThePlane) {
  MakeDefaultLimitsMap({0, 10.0f, 10.0f, 10.0f, 0.0f, 0.0f, 0.0f});
  FourierMapData& d = g_fourier_map_data;
  struct Mark {
    float x, y, z;
  };
  // Section 14 lies at z 0.48.
  const Mark marks[] = {{0.5f, 0.5f, 0.48f}, {0.2f, 0.3f, 0.58f}, {0.2f, 0.3f, 0.38f},
                        {0.5f, 0.5f, 0.73f}, {1.2f, 0.5f, 0.48f}, {0.5f, -0.1f, 0.48f}};
  d.mark_count = 6;
  for (int m = 1; m <= 6; ++m) d.mark_xyz[m] = {0, marks[m - 1].x, marks[m - 1].y, marks[m - 1].z};
  MapPlotState& s = g_map_plot_state;
  s.axes = {0, 1, 2};
  s.section = 14;
  ExtractMapSection();
  InterpolateMapGrid();
  const auto found = FindMapAtomMarks(ComputeMapFrame());
  ASSERT_EQ(found.size(), 3u);  // 2.5 Å away and outside the frame are left out
  EXPECT_EQ(found[0].marker, 0);
  EXPECT_NEAR(found[0].x, 5.4f, 1e-4);
  EXPECT_EQ(found[1].marker, 7);
  EXPECT_EQ(found[2].marker, 8);
  EXPECT_NEAR(found[2].y, 3.4f, 1e-4);
}

TEST_F(MapPlotTest, AFlatMapDrawsItsFrameAndNoContours) {
  EndPlot();
  MakeMap(10, 10, 3, [](int, int, int) { return 0; }, {0, 10, 10, 10, 0, 0, 0}, 0.01f);
  ASSERT_EQ(PlotFourierMap(device_, 0), kMapPlotDrawn);
  EXPECT_EQ(g_map_plot_state.level_count, 0);
  EXPECT_GT(device_.DrawCount(), 4);  // frame and texts
  for (const RecordedPen& pen : device_.pens) {
    EXPECT_NE(pen.colour, kZeroLevelColour);
    EXPECT_NE(pen.colour, kPositiveLevelColour);
  }
  const auto texts = BuildMapFrameTexts(ComputeMapFrame(), 0.1f);
  EXPECT_EQ(texts.back().text, "LEVELS AT 0.000");
}

TEST_F(MapPlotTest, APlotWrapsTheSectionAndWritesItBack) {
  EndPlot();
  MakeMap(5, 5, 4, [](int i, int j, int k) { return 10 * i - 20 * j + k; });
  g_map_view_request.section = 0;
  g_map_view_request.projection = 1;  // x sections: 5 of them
  ASSERT_EQ(PlotFourierMap(device_, 0), kMapPlotDrawn);
  EXPECT_EQ(g_map_view_request.section, 5);
  g_map_view_request.section = 6;
  ASSERT_EQ(PlotFourierMap(device_, 0), kMapPlotDrawn);
  EXPECT_EQ(g_map_view_request.section, 1);
  int active = 0;
  QueryPlotActive(active);
  EXPECT_EQ(active, 0);
}

TEST_F(MapPlotTest, AGaussianMapIsDrawnWithClosedSolidContours) {
  EndPlot();
  MakeMap(15, 15, 1, [](int i, int j, int) {
    const double r2 = (i - 8) * (i - 8) + (j - 8) * (j - 8);
    return static_cast<int>(std::lround(999.0 * std::exp(-r2 / 8.0)));
  });
  ASSERT_EQ(PlotFourierMap(device_, 0), kMapPlotDrawn);
  ASSERT_GT(g_map_plot_state.level_count, 5);
  int blue_lines = 0;
  std::pair<int, int> first{}, last{};
  for (const RecordedOp& op : device_.ops) {
    if (op.pen < 0 || device_.pens[static_cast<std::size_t>(op.pen)].colour != kPositiveLevelColour) continue;
    if (!op.draw) {
      if (blue_lines > 0) {
        EXPECT_EQ(first, last) << "line " << blue_lines;
      }
      ++blue_lines;
      first = {op.x, op.y};
    }
    last = {op.x, op.y};
  }
  EXPECT_EQ(first, last);
  EXPECT_EQ(blue_lines, g_map_plot_state.level_count - 1);  // one closed line per positive level
}

TEST_F(MapPlotTest, ANoisyLevelIsLeftOutWithAConsoleLineAndTheOthersAreDrawn) {
  // A checkerboard of ±1 over 100 × 100 points crosses the zero level in every cell: far more
  // crossings than the list holds. Columns 51 to 100 are raised by 10, so that the level 5
  // runs as one straight line between columns 50 and 51, from border to border.
  MakeGrid(100, [](int i, int j) { return ((i + j) % 2 == 0 ? 1.0f : -1.0f) + (i > 50 ? 10.0f : 0.0f); });
  SetLevels({0.0f, 5.0f}, kContourSolid);
  device_.Clear();
  EXPECT_FALSE(ContourMap());
  EXPECT_EQ(g_map_plot_state.overflow_count, 5001);
  EXPECT_EQ(console_.Text(), " Error in contouring, NUM =     5001\n");
  // The level after the noisy one is drawn: one line at X = 495 (between columns 50 and 51),
  // from one border to the other.
  const auto lines = Polylines(device_);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_GE(lines[0].size(), 2u);
  for (const auto& point : lines[0]) EXPECT_EQ(point.first, lines[0].front().first);
  EXPECT_EQ(lines[0].size(), 100u) << "one point on each of the 100 rows of the grid";
  EXPECT_NE(lines[0].front().second, lines[0].back().second);
}

TEST_F(MapPlotTest, ASinglePointAxisDrawsTheFrameAsALineAndNoContours) {
  EndPlot();
  MakeMap(1, 6, 6, [](int, int j, int k) { return j * 100 - k * 50; });
  g_map_view_request.projection = 3;  // x along h has one point
  EXPECT_EQ(PlotFourierMap(device_, 0), kMapPlotDrawn);
  for (const RecordedPen& pen : device_.pens) EXPECT_NE(pen.colour, kPositiveLevelColour);
}

TEST_F(MapPlotTest, NoMapLoadedDrawsNothing) {
  EndPlot();
  ResetFourierMapData();
  device_.Clear();
  EXPECT_EQ(PlotFourierMap(device_, 0), kMapPlotNothing);
  EXPECT_TRUE(device_.ops.empty());
}

}  // namespace
}  // namespace torval
