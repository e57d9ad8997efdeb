/*
 * Checks the half-width plot at four levels: the width and shape formulas at single angles, the
 * loading of a working copy into g_halfwidth_plot_data, the drawing, and the choice of plot in
 * PaintGraphicsWindow. Most tests write records to a working file, load or draw from it, then look
 * at the global data, the console text or the operations kept by a recording device. The plot data
 * and plotter state are global and outlive a call, so they are reset before each test and again
 * before each paint case.
 */
#include "plot/halfwidth_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "pattern_fixture.h"
#include "plot/graphics_paint.h"
#include "plot/pattern_plot.h"

namespace torval::test {
namespace {

// The load test finds 15.0 again as two_theta_start and 90.0 as two_theta_end, so a change to
// these fields must be made there too.
const char* const kRelx = "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0";

class HalfwidthTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlotStates(); }
  int Load() { return LoadHalfwidthData(files.Work(), "quartz"); }
  std::set<int> DrawColours() const {
    std::set<int> colours;
    for (const RecordedOp& op : device.ops) {
      if (op.draw && op.pen >= 0) colours.insert(device.pens[static_cast<std::size_t>(op.pen)].colour);
    }
    return colours;
  }
  PatternFiles files;
  RecordingPenDevice device{ScreenInfo(1600, 1000)};
};

// The phase is built by hand, so no file or device takes part. Elements 0 to 2 of hwth and pksh
// serve the left side, 3 to 5 the right. The first check gives √0.0144 = 0.12 at each angle.
TEST_F(HalfwidthTest, WidthAndShapeFollowTheProfileFormulas) {
  HalfwidthPhase phase;
  phase.hwth = {0.0f, 0.0f, 0.0144f, 0.04f, -0.02f, 0.01f};
  phase.pksh = {0.5f, 0.01f, 0.0001f, 0.7f, 0.0f, 0.0f};
  // U = V = 0: a horizontal line at √W.
  for (double t : {10.0, 45.0, 120.0}) EXPECT_NEAR(HalfwidthAt(phase, t, false), 0.12, 1e-6) << t;
  // Strain and size: + strain·tan θ + size/cos θ, on the left side only.
  phase.strain = 0.1f;
  phase.size = 0.05f;
  // At 2θ = 90°, θ is 45°, so tan θ = 1 and cos θ ≈ 0.7071: 0.12 + 0.1 + 0.0707 ≈ 0.2907.
  EXPECT_NEAR(HalfwidthAt(phase, 90.0, false), 0.12 + 0.1 + 0.05 / std::cos(M_PI / 4.0), 1e-5);
  // Right side at 90°: √(0.04 − 0.02 + 0.01).
  EXPECT_NEAR(HalfwidthAt(phase, 90.0, true), std::sqrt(0.03), 1e-6);
  // F² below zero: the root term is 0, the strain and size terms stay.
  phase.hwth[2] = -1.0f;
  // With U = V = 0 and W = −1, F² is −1 and its plain square root would be NaN. Cut off at zero,
  // it leaves 0.1 + 0.0707 ≈ 0.1707.
  EXPECT_NEAR(HalfwidthAt(phase, 90.0, false), 0.1 + 0.05 / std::cos(M_PI / 4.0), 1e-5);
  // The shape is a polynomial in 2θ itself, not in tan θ: 0.5 + 0.01·50 + 0.0001·50² = 1.25. On
  // the right side just the constant 0.7 is set.
  EXPECT_NEAR(PeakShapeAt(phase, 50.0, false), 0.5 + 0.5 + 0.25, 1e-6);
  EXPECT_NEAR(PeakShapeAt(phase, 50.0, true), 0.7, 1e-6);
}

TEST_F(HalfwidthTest, EachPhaseTakesTheRecordsOfItsOwnBlock) {
  // Phase 1 has no STSZ; phase 2's must not be taken for it.
  files.WriteWork({"JOBT          0    6    2", kRelx, "PHTI      first", "PHNA          2", "HWTH      0.01 0.02 0.03",
                   "PKSH      0.5", "PHTI      second", "PHNA          1", "HWTH      0.04 0.05 0.06 0.07 0.08 0.09",
                   "STSZ      0.2 0.3", "PKSH      0.6 0.001"});
  ASSERT_EQ(Load(), kHalfwidthLoaded);
  const HalfwidthPlotData& d = g_halfwidth_plot_data;
  // The second and third integers of JOBT give the profile code and the phase count. Phases are
  // stored from index 1, so phases[1] is the first block.
  EXPECT_EQ(d.profile_code, 6);
  EXPECT_EQ(d.phase_count, 2);
  EXPECT_FLOAT_EQ(d.two_theta_start, 15.0f);
  EXPECT_FLOAT_EQ(d.two_theta_end, 90.0f);
  EXPECT_FLOAT_EQ(d.phases[1].hwth[2], 0.03f);
  // STSZ is optional: a block without it gets zero strain and size, whereas a missing HWTH or PKSH
  // makes the load fail.
  EXPECT_FLOAT_EQ(d.phases[1].strain, 0.0f);
  EXPECT_FLOAT_EQ(d.phases[1].size, 0.0f);
  EXPECT_FLOAT_EQ(d.phases[2].hwth[5], 0.09f);
  EXPECT_FLOAT_EQ(d.phases[2].strain, 0.2f);
  EXPECT_FLOAT_EQ(d.phases[2].size, 0.3f);
  EXPECT_FLOAT_EQ(d.phases[2].pksh[1], 0.001f);
}

// A JOBT count of 0 is raised to 1 and a count of 12 is cut to 10; neither is treated as an error.
TEST_F(HalfwidthTest, PhaseCountIsKeptBetweenOneAndTen) {
  for (const auto& [jobt, phases] : std::vector<std::pair<std::string, int>>{{"JOBT          0    1    0", 1},
                                                                            {"JOBT          0    1   12", 10}}) {
    std::vector<std::string> records{jobt, kRelx};
    // Ten blocks are written in both cases, because the count cut to 10 still needs an HWTH and a
    // PKSH for each phase. The count raised to 1 loads with nine blocks to spare.
    for (int p = 1; p <= 10; ++p) {
      records.push_back("PHTI      phase");
      records.push_back("HWTH      0.01 0.02 0.03");
      records.push_back("PKSH      0.5");
    }
    files.WriteWork(records);
    ASSERT_EQ(Load(), kHalfwidthLoaded);
    EXPECT_EQ(g_halfwidth_plot_data.phase_count, phases);
  }
}

TEST_F(HalfwidthTest, MissingRecordsDrawNothing) {
  struct Case {
    std::vector<std::string> work;  // empty: no working copy
    int result;
    std::string message;
  };
  // In the third case phase 1 has an HWTH and phase 2 has none, so the record of an earlier block
  // must not stand in for it. The last case shows that an unreadable number is reported by quoting
  // its text.
  const std::vector<Case> cases{
      {{}, kHalfwidthNoWorkFile, " Error opening project file \n"},
      {{"JOBT          0    1    1", "PHTI      a", "HWTH      0.01", "PKSH      0.5"}, kHalfwidthMissingRecord,
       " RELX record missing\n"},
      {{"JOBT          0    1    2", kRelx, "PHTI      a", "HWTH      0.01", "PKSH      0.5", "PHTI      b", "PKSH      0.5"},
       kHalfwidthMissingRecord, " HWTH record missing\n"},
      {{"JOBT          0    1    1", kRelx, "PHTI      a", "HWTH      0.01"}, kHalfwidthMissingRecord,
       " PKSH record missing\n"},
      {{"JOBT          0    1    1", kRelx, "PHTI      a", "HWTH      0.0x", "PKSH      0.5"}, kHalfwidthBadRecord,
       " Error reading 0.0x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A good load first: a failure must not leave it to be drawn.
    files.WriteWork({"JOBT          0    1    1", kRelx, "HWTH      0.01", "PKSH      0.5"});
    ASSERT_EQ(Load(), kHalfwidthLoaded);
    // The good copy has to go before the case's own records are written; otherwise the case with
    // an empty list would still find a file to read.
    std::filesystem::remove(files.Work());
    if (!c.work.empty()) files.WriteWork(c.work);
    ConsoleCapture console;
    device.Clear();
    // The last argument asks for a fresh read of the working copy. The failed read must clear the
    // loaded flag, which the good load has just set, and leave the device untouched.
    DrawHalfwidthPlot(device, 0, files.Work(), "quartz", true);
    EXPECT_EQ(console.Text(), c.message);
    EXPECT_EQ(g_halfwidth_plot_data.loaded, 0);
    EXPECT_TRUE(device.ops.empty());
  }
}

TEST_F(HalfwidthTest, LayoutAndCurvesFollowTheWindowAndTheProfile) {
  struct Case {
    int width_px, height_px, profile;
    double caption_centre_cm;  // from the left edge
    // Each case supplies six HWTH values, so the dark red depends on the profile code being 6 and
    // not on whether right-side values are present.
    bool dark_red;
  };
  // 1600 × 1000: side by side, w = (16 − 1.92)/2 = 7.04, caption in the gap at 0.72 + 7.04 +
  // 0.36; 1000 × 1600 (and a square): stacked, w = 8, caption over the graph at 0.72 + 4.
  const std::vector<Case> cases{
      {1600, 1000, 6, 8.12, true}, {1000, 1600, 1, 4.72, false}, {1200, 1200, 1, 4.72, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width_px);
    files.WriteWork({"JOBT          0    " + std::to_string(c.profile) + "    1", kRelx, "HWTH      0.01 0.02 0.03 0.01 0.02 0.04",
                     "PKSH      0.5 0.01 0 0.6"});
    RecordingPenDevice screen(ScreenInfo(c.width_px, c.height_px));
    DrawHalfwidthPlot(screen, 0, files.Work(), "quartz", true);
    ASSERT_EQ(screen.texts.size(), 1u);
    const std::string& caption = screen.texts[0].text;
    // The name is padded to 11 characters and 18 more follow, so the centring below works with a
    // caption of 29 characters.
    EXPECT_EQ(caption.substr(0, 11), "quartz     ");
    EXPECT_EQ(caption.size(), 11u + 18u);
    const int width = static_cast<int>(caption.size()) * screen.char_width;
    // The recorded x is the left end of the text, so half its width is added to reach the centre.
    // Positions are in thousandths of a centimetre: 8.12 cm is 8120, and 3 units are allowed for
    // rounding.
    EXPECT_NEAR(screen.texts[0].x + width / 2, c.caption_centre_cm * 1000.0, 3);
    std::set<int> colours;
    for (const RecordedOp& op : screen.ops) {
      // Moves and operations without a pen are skipped; a pen number below zero would also be no
      // valid index into pens.
      if (op.draw && op.pen >= 0) colours.insert(screen.pens[static_cast<std::size_t>(op.pen)].colour);
    }
    EXPECT_TRUE(colours.count(kCalculatedGreen));
    EXPECT_EQ(colours.count(kBackgroundRed) == 1, c.dark_red);
  }
}

TEST_F(HalfwidthTest, DuringARunTheLastPictureIsDrawnWithoutReading) {
  files.WriteWork({"JOBT          0    1    1", kRelx, "HWTH      0.01", "PKSH      0.5"});
  DrawHalfwidthPlot(device, 0, files.Work(), "quartz", true);
  const std::size_t drawn = device.ops.size();
  // Two empty pictures would also have equal counts, so the first must be shown to hold real
  // drawing.
  ASSERT_GT(drawn, 100u);
  // With the file gone, an attempt to read it would print an error and draw nothing, which the
  // checks below would notice.
  std::filesystem::remove(files.Work());
  ConsoleCapture console;
  device.Clear();
  DrawHalfwidthPlot(device, 0, files.Work(), "quartz", false);
  EXPECT_EQ(device.ops.size(), drawn);
  EXPECT_EQ(console.Text(), "");
}

// The paint dispatcher's guards, in their order, and its choice of plot.
int g_map_paints = 0;
// Counts its calls and leaves the device alone, which is why the map case expects a result of
// kPlotFourierMap but no operations.
void PaintMap(PenDevice&, int) { ++g_map_paints; }

TEST_F(HalfwidthTest, PaintDrawsOnlyWhenAllowedAndThePlotOfTheKind) {
  files.WriteWork({"JOBT          0    1    1", kRelx, "HWTH      0.01", "PKSH      0.5"});
  // The pattern is loaded once, before the loop, and the cases do not reset it. The half-width
  // data is reset for each case, so that plot must be read from the working copy.
  files.WriteSummary(SummaryText(PeakPattern(20, 10.0f, 0.1f)));
  ASSERT_EQ(files.Load(), kPatternLoaded);
  const std::string work = files.Work();
  struct Case {
    const char* name;
    bool project_open, running, plot_active;
    int kind, edit_lock;
    bool map_painter;
    int result;
    bool draws;
  };
  const std::vector<Case> cases{
      {"no project", false, false, false, kPlotPattern, 0, true, kPlotNone, false},
      {"plot being drawn", true, false, true, kPlotPattern, 0, true, kPlotNone, false},
      {"no plot chosen", true, false, false, kPlotNone, 0, true, kPlotNone, false},
      {"editor running", true, false, false, kPlotPattern, 1, true, kPlotNone, false},
      {"pattern", true, false, false, kPlotPattern, 0, true, kPlotPattern, true},
      {"pattern during a run", true, true, false, kPlotPattern, 0, true, kPlotPattern, true},
      {"half-width", true, false, false, kPlotHalfwidth, 0, true, kPlotHalfwidth, true},
      {"map", true, false, false, kPlotFourierMap, 0, true, kPlotFourierMap, false},
      {"map without its painter", true, false, false, kPlotFourierMap, 0, false, kPlotNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This also clears the active flag set by the "plot being drawn" case, which would otherwise
    // block the cases after it.
    ResetPlotterState();
    ResetHalfwidthPlotData();
    g_graph_view.plot_kind = c.kind;
    g_graph_view.edit_lock = c.edit_lock;
    SetFourierMapPainter(c.map_painter ? PaintMap : nullptr);
    g_map_paints = 0;
    if (c.plot_active) g_plotter_state.active = 1;
    device.Clear();
    const PaintContext context{c.project_open, c.running, "quartz", work};
    EXPECT_EQ(PaintGraphicsWindow(device, context), c.result);
    EXPECT_EQ(!device.ops.empty(), c.draws);
    // The painter must run exactly once when the map is chosen and not at all otherwise, even
    // though it is registered in nearly every case.
    EXPECT_EQ(g_map_paints, c.result == kPlotFourierMap ? 1 : 0);
  }
  // The painter is held globally, so it is taken out before later tests can reach it.
  SetFourierMapPainter(nullptr);

  // The half-width plot during a run, never loaded: nothing, and no file read.
  ResetPlotterState();
  ResetHalfwidthPlotData();
  g_graph_view.plot_kind = kPlotHalfwidth;
  g_graph_view.edit_lock = 0;
  device.Clear();
  // The second true marks a run in progress. The working copy exists and is good, so the loaded
  // flag staying 0 shows that it was not read.
  PaintGraphicsWindow(device, PaintContext{true, true, "quartz", work});
  EXPECT_TRUE(device.ops.empty());
  EXPECT_EQ(g_halfwidth_plot_data.loaded, 0);
}

}  // namespace
}  // namespace torval::test
