#include "plot/graph_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torval::test {
namespace {

TEST(GraphViewTest, ArrowKeysMoveAndZoomTheRange) {
  struct Case {
    float lo, hi;
    int key;
    float new_lo, new_hi;
  };
  const std::vector<Case> cases{
      {10, 20, kViewRight, 20, 30},  {10, 20, kViewLeft, 0, 10},      {10, 20, kViewZoomOut, 5, 25},
      {10, 20, kViewZoomIn, 12, 18},  // 12.5 to 17.5, out to whole degrees
      {0, 1, kViewZoomIn, 0, 1},      // 0.25 to 0.75: the view does not change
      {10.2f, 19.6f, kViewZoomOut, 5.6f, 24.4f},  // the centre 14.9 rounds to 15
      {20.0f, 20.02f, kViewZoomIn, 20.005f, 21.0f},  // 20.005 keeps its small fraction; 20.015 goes up
      {-4, 2, kViewZoomIn, -2.5f, 1.0f},  // a negative bound keeps its fraction
      {0, 0, kViewRight, 0, 0},  {0, 0, kViewLeft, 0, 0},  {0, 0, kViewZoomOut, 0, 0},  {0, 0, kViewZoomIn, 0, 0},
      {10, 20, 99, 10, 20},  // not a view key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " key " << c.key);
    ResetGraphView();
    g_graph_view.x_range = {c.lo, c.hi};
    MoveViewRange(c.key);
    EXPECT_NEAR(g_graph_view.x_range[0], c.new_lo, 1e-4);
    EXPECT_NEAR(g_graph_view.x_range[1], c.new_hi, 1e-4);
  }
}

TEST(GraphViewTest, ReadOutMapsThePointerThroughTheLastFrame) {
  ResetGraphView();
  std::string t, i;
  // No pattern plot yet: the frame is zero and every point is outside.
  PatternReadOutTexts(0, 0, t, i);
  EXPECT_EQ(t, std::string(20, ' '));
  EXPECT_EQ(i, std::string(20, ' '));

  g_graph_view.plot_frame = {100, 600, -500, -100};  // y upward: rows 100 to 500 downward
  g_graph_view.x_range = {10.0f, 60.0f};
  g_graph_view.y_range = {0.0f, 4000.0f};
  struct Case {
    int x, y;
    bool inside;
    float two_theta;
    int counts;
    const char* text_t;
    const char* text_i;
  };
  const std::vector<Case> cases{
      {100, 500, true, 10.0f, 0, " 10.000", "      0"},         // bottom-left corner, on the frame line
      {600, 100, true, 60.0f, 4000, " 60.000", "   4000"},      // top-right corner
      {350, 301, true, 35.0f, 1990, " 35.000", "   1990"},
      {123, 400, true, 12.3f, 1000, " 12.300", "   1000"},
      {99, 300, false, 0, 0, "", ""},
      {601, 300, false, 0, 0, "", ""},
      {300, 501, false, 0, 0, "", ""},
      {300, 99, false, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    float two_theta = -1.0f;
    int counts = -1;
    EXPECT_EQ(PatternReadOut(c.x, c.y, two_theta, counts), c.inside);
    EXPECT_NEAR(two_theta, c.two_theta, 1e-4);
    EXPECT_EQ(counts, c.counts);
    PatternReadOutTexts(c.x, c.y, t, i);
    std::string expected_t = c.text_t, expected_i = c.text_i;
    expected_t.resize(20, ' ');
    expected_i.resize(20, ' ');
    EXPECT_EQ(t, expected_t);
    EXPECT_EQ(i, expected_i);
  }
}

TEST(GraphViewTest, OptionBitsFollowTheWordsRules) {
  const std::vector<std::pair<int, std::vector<bool>>> cases{
      {31, {true, true, true, true, true}},
      {29, {true, false, true, true, true}},
      {0, {false, false, false, false, false}},
      {8, {false, false, false, true, false}},
      {16, {false, false, false, false, true}},
  };
  for (const auto& [word, expected] : cases) {
    for (std::size_t k = 0; k < kPatternOptionBits.size(); ++k) {
      EXPECT_EQ(PatternOptionSet(word, kPatternOptionBits[k]), expected[k]) << word << " bit " << kPatternOptionBits[k];
    }
  }
}

TEST(GraphViewTest, ProjectDefaultsAndDialogFlags) {
  // One phase: everything, the phase boxes disabled and cleared.
  ResetGraphView();
  SetPatternPlotDefaults(1);
  EXPECT_EQ(g_graph_view.pattern_options, 31);
  PatternOptionFlags flags = PatternOptionFlagsFromView(1);
  EXPECT_EQ(flags.options, (std::array<int, 5>{1, 1, 1, 1, 1}));
  for (int p = 1; p <= 10; ++p) {
    EXPECT_FALSE(flags.phase_enabled[static_cast<std::size_t>(p)]);
    EXPECT_EQ(flags.phases[static_cast<std::size_t>(p)], 0);
  }
  // OK after clearing the background stores 23 and phase 1's switch 0.
  flags.options[3] = 0;
  StorePatternOptionFlags(flags, 1);
  EXPECT_EQ(g_graph_view.pattern_options, 23);
  EXPECT_EQ(g_graph_view.phase_marks[1], 0);

  // Three phases opened fresh: no sum, phases 1 to 3 ticked and enabled, 4 to 10 disabled.
  ResetGraphView();
  SetPatternPlotDefaults(3);
  EXPECT_EQ(g_graph_view.pattern_options, 29);
  flags = PatternOptionFlagsFromView(3);
  EXPECT_EQ(flags.options, (std::array<int, 5>{1, 0, 1, 1, 1}));
  for (int p = 1; p <= 10; ++p) {
    EXPECT_EQ(flags.phase_enabled[static_cast<std::size_t>(p)], p <= 3) << p;
    EXPECT_EQ(flags.phases[static_cast<std::size_t>(p)], p <= 3 ? 1 : 0) << p;
  }
  flags.phases[2] = 0;
  flags.options[1] = 1;
  StorePatternOptionFlags(flags, 3);
  EXPECT_EQ(g_graph_view.pattern_options, 31);
  EXPECT_EQ(g_graph_view.phase_marks[2], 0);
  EXPECT_EQ(g_graph_view.phase_marks[4], 1);  // beyond the phase count: left alone
}

}  // namespace
}  // namespace torval::test
