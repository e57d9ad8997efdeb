/*
 * Checks how a project's working copy, summary file and reflection file become
 * g_pattern_plot_data, and what remains of it when one of them is absent or damaged. Tests write
 * the files through the fixture, call its Load, and compare the result code, the console text and
 * the global data. A bad working copy or summary leaves no points to plot, while a bad reflection
 * file costs only the ticks. The last test turns to the view and to the repaint requests sent
 * through a notifier.
 */
#include "plot/pattern_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "pattern_fixture.h"

namespace torval::test {
namespace {

// The third integer is the phase count, the one field in which this record and the next differ.
const char* const kJobt1 = "JOBT          0    1    1   -1    0    0    0    1";
const char* const kJobt3 = "JOBT          0    1    3   -1    0    0    0    1";
// 45 is read as the parameter count, 4000 is the point count that the summary file overrides, and
// the five decimals from 8.53 on fill r_values in order.
const char* const kRval = "RVAL        45  4000  120      8.53     12.34      1.50      5.67      0.25";

class PatternDataTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlotStates(); }
  // Loads a good one-phase pattern of 50 points with two phase rows of reflections.
  void LoadGood() {
    files.WriteWork({kJobt1, kRval});
    files.WriteSummary(SummaryText(PeakPattern(50, 10.0f, 0.02f)));
    files.WriteFourier(ReflectionText({{1, 10.2f}, {1, 10.5f}, {2, 10.1f}}));
    ASSERT_EQ(files.Load(), kPatternLoaded);
  }
  PatternFiles files;
};

TEST_F(PatternDataTest, LoadsAgreementValuesPointsAndBraggRows) {
  ConsoleCapture console;
  std::array<int, 8> job{};
  files.WriteWork({kJobt3, kRval});
  std::vector<SummaryPoint> points = PeakPattern(40, 5.0f, 0.05f, 3);
  files.WriteSummary(SummaryText(points));
  // Phase 1 rises to 10.5; 9.6 is less than 1° below it and stays in the row; 8.0 starts row 2,
  // 6.5 row 3.
  files.WriteFourier(ReflectionText({{1, 9.0f}, {1, 10.5f}, {2, 9.6f}, {2, 8.0f}, {3, 6.5f}}));
  ASSERT_EQ(files.Load(job), kPatternLoaded);
  const PatternPlotData& d = g_pattern_plot_data;
  // The caller gets all eight JOBT integers back, in the order of the record.
  EXPECT_EQ(job, (std::array<int, 8>{0, 1, 3, -1, 0, 0, 0, 1}));
  EXPECT_EQ(d.param_count, 45);
  EXPECT_EQ(d.point_count, 40);  // the summary file's count replaces the record's
  EXPECT_EQ(d.plotted_count, 40);
  EXPECT_EQ(d.phase_count, 3);
  EXPECT_FLOAT_EQ(d.r_values[0], 8.53f);
  EXPECT_FLOAT_EQ(d.r_values[2], 1.50f);
  EXPECT_FLOAT_EQ(d.r_values[4], 0.25f);
  EXPECT_FLOAT_EQ(d.two_theta_start, 5.0f);
  // The end angle is that of the last point, 39 steps after the first: 5.0 + 39·0.05 = 6.95.
  EXPECT_FLOAT_EQ(d.two_theta_end, 5.0f + 39 * 0.05f);
  EXPECT_FLOAT_EQ(d.y_obs[20], static_cast<float>(points[20].obs));
  // Phase columns count from 0 here, so index 2 is the third phase.
  EXPECT_FLOAT_EQ(d.y_calc_phase[2][20], static_cast<float>(points[20].phases[2]));
  EXPECT_EQ(d.bragg_count, 5);
  EXPECT_EQ(d.bragg_row_count, 3);
  // A position carries its row as an offset of 200 for each row after the first: 8.0 in row 2
  // becomes 208.0 and 6.5 in row 3 becomes 406.5. The drop from 10.5 to 9.6 is 0.9° and keeps the
  // row; the drops of 1.6° and 1.5° start new ones.
  const std::vector<float> expected{9.0f, 10.5f, 9.6f, 208.0f, 406.5f};
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_FLOAT_EQ(d.bragg_position[k], expected[k]) << k;
  EXPECT_EQ(console.Text(), "");
}

TEST_F(PatternDataTest, MissingRecordsTakeDefaults) {
  // No JOBT: one phase, only the first four columns read; no RVAL: zeros.
  files.WriteWork({"TITL      no results"});
  // Two phase columns are written though one phase is assumed, so a surplus column must not upset
  // the reading of a line.
  files.WriteSummary(SummaryText(PeakPattern(5, 10.0f, 0.1f, 2)));
  std::array<int, 8> job{};
  ASSERT_EQ(files.Load(job), kPatternLoaded);
  EXPECT_EQ(job, kPatternDefaultJobControl);
  EXPECT_EQ(g_pattern_plot_data.phase_count, 1);
  EXPECT_EQ(g_pattern_plot_data.param_count, 0);
  EXPECT_EQ(g_pattern_plot_data.r_values, (std::array<float, 5>{}));
  EXPECT_EQ(g_pattern_plot_data.point_count, 5);
  // No Fourier reflection file: no ticks, no message.
  EXPECT_EQ(g_pattern_plot_data.bragg_count, 0);
}

TEST_F(PatternDataTest, PhaseCountAboveTenReadsTenColumns) {
  files.WriteWork({"JOBT          0    1   12   -1    0    0    0    1"});
  files.WriteSummary(SummaryText(PeakPattern(5, 10.0f, 0.1f, 10)));
  ASSERT_EQ(files.Load(), kPatternLoaded);
  EXPECT_EQ(g_pattern_plot_data.phase_count, 10);
  // Index 9 is the tenth and last column that is kept, so this shows that the cut from 12 to 10
  // loses none of the ten.
  EXPECT_FLOAT_EQ(g_pattern_plot_data.y_calc_phase[9][2], 900.0f);
}

TEST_F(PatternDataTest, FailuresNameTheirLineAndLeaveNoPlot) {
  struct Case {
    const char* name;
    std::vector<std::string> work;  // empty: no working copy
    std::string summary;            // "-": no summary file
    int result;
    std::string message;
  };
  std::string bad_middle = SummaryText(PeakPattern(5, 10.0f, 0.1f));
  bad_middle.insert(SummaryLine({10.1f, 1, 1, 1, {}}).size() * 3, " 10.35x    12\r\n");
  std::string too_many;
  // The angle rises by 0.001 a line, so the order check has no cause to object and the one point
  // beyond the limit is what fails.
  for (int i = 0; i < kMaxPatternPoints + 1; ++i) too_many += SummaryLine({10.0f + 0.001f * i, 5, 5, 1, {}});
  const std::string falling = SummaryLine({10.0f, 5, 5, 1, {}}) + SummaryLine({10.1f, 5, 5, 1, {}}) +
                              SummaryLine({9.0f, 5, 5, 1, {}}) + SummaryLine({10.3f, 5, 5, 1, {}});
  const std::string level = SummaryLine({10.0f, 5, 5, 1, {}}) + SummaryLine({10.0f, 5, 5, 1, {}});
  // The cases with a bad JOBT or RVAL have no summary file either, yet the record's error is the
  // one reported: the working copy is checked first. A missing summary gives its own code without
  // a message, and a summary of a single point is refused.
  const std::vector<Case> cases{
      {"no working copy", {}, SummaryText(PeakPattern(5, 10.0f, 0.1f)), kPatternNoWorkFile,
       " Error opening parfile work.par\n"},
      {"JOBT field 3", {"JOBT          0    1    x   -1"}, "-", kPatternBadJobt, " ios JOBT     3\n"},
      {"RVAL field 4", {kJobt1, "RVAL        45  4000  120      8.5x"}, "-", kPatternBadRval, " ios RVAL     4\n"},
      {"no summary file", {kJobt1, kRval}, "-", kPatternNoSummary, ""},
      {"one line", {kJobt1}, SummaryLine({10.0f, 1, 1, 1, {}}), kPatternBadSummary, " Error reading sumfile\n"},
      {"bad line 4", {kJobt1}, bad_middle, kPatternBadSummary, " Error reading sumfile line 4\n"},
      {"too many points", {kJobt1}, too_many, kPatternBadSummary, " Error reading sumfile: more than 19995 points\n"},
      {"2theta falls", {kJobt1}, falling, kPatternBadSummary,
       " Error reading sumfile line 3: 2theta not above the line before\n"},
      {"2theta stays", {kJobt1}, level, kPatternBadSummary,
       " Error reading sumfile line 2: 2theta not above the line before\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with 50 points in memory, so a plotted_count of 0 afterwards proves that
    // the failed load cleared them.
    LoadGood();
    std::filesystem::remove(files.Work());
    std::filesystem::remove(files.Summary());
    if (!c.work.empty()) files.WriteWork(c.work);
    // An empty string would still create a file, so "-" is what marks a summary that must not
    // exist.
    if (c.summary != "-") files.WriteSummary(c.summary);
    ConsoleCapture console;
    EXPECT_EQ(files.Load(), c.result);
    EXPECT_EQ(console.Text(), c.message);
    // The pattern loaded before is not shown as if it were this one.
    EXPECT_EQ(g_pattern_plot_data.plotted_count, 0);
  }
}

// A summary or reflection file that is a FIFO is refused at once, never waited on.
TEST_F(PatternDataTest, FifosAreRefusedWithoutWaiting) {
  LoadGood();
  std::filesystem::remove(files.Fourier());
  // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would hang the
  // test here.
  ASSERT_EQ(::mkfifo(files.Fourier().c_str(), 0600), 0);
  ConsoleCapture console;
  // The reflections are optional, so the load still succeeds without ticks; unlike a missing file,
  // the FIFO is reported.
  EXPECT_EQ(files.Load(), kPatternLoaded);
  EXPECT_EQ(g_pattern_plot_data.bragg_count, 0);
  EXPECT_EQ(console.Text(), " Not a regular file: " + files.Fourier() + "\n");
  console.Clear();
  std::filesystem::remove(files.Summary());
  ASSERT_EQ(::mkfifo(files.Summary().c_str(), 0600), 0);
  EXPECT_EQ(files.Load(), kPatternBadSummary);
  // The reflection FIFO is still in place but is not reported again, because the load ends at the
  // summary.
  EXPECT_EQ(console.Text(), " Not a regular file: " + files.Summary() + "\n Error opening sumfile " + files.Summary() + "\n");
  EXPECT_EQ(g_pattern_plot_data.plotted_count, 0);
}

TEST_F(PatternDataTest, BlankLinesEndTheSummaryAndCarriageReturnsAreStripped) {
  files.WriteWork({kJobt1});
  // One added line holds just a line ending and the other spaces as well. Both must count as blank
  // once the carriage return is removed, leaving six points.
  files.WriteSummary(SummaryText(PeakPattern(6, 10.0f, 0.1f)) + "\r\n   \r\n");
  EXPECT_EQ(files.Load(), kPatternLoaded);
  EXPECT_EQ(g_pattern_plot_data.plotted_count, 6);
}

TEST_F(PatternDataTest, DamagedReflectionFileShowsThePatternWithoutTicks) {
  files.WriteWork({kJobt1});
  files.WriteSummary(SummaryText(PeakPattern(6, 10.0f, 0.1f)));
  struct Case {
    std::string fourier;
    int result;
    int bragg_count;
    // −1 means that the row count is not checked.
    int rows;
  };
  std::string too_many;
  // One reflection more than the limit, all at the same angle, so no new row is started and only
  // the number is at fault.
  for (int k = 0; k < kMaxReflections + 1; ++k) too_many += ReflectionLine(1, 1, 10.0f);
  const std::vector<Case> cases{
      {ReflectionLine(999, 0, 0.0f), kPatternLoaded, 0, 1},  // only the end line
      {ReflectionLine(1, 1, 10.0f) + "   1   x\n" + ReflectionLine(999, 0, 0.0f), kPatternBadReflections, 0, -1},
      {too_many + ReflectionLine(999, 0, 0.0f), kPatternBadReflections, 0, -1},
  };
  for (const Case& c : cases) {
    files.WriteFourier(c.fourier);
    ConsoleCapture console;
    EXPECT_EQ(files.Load(), c.result);
    EXPECT_EQ(g_pattern_plot_data.plotted_count, 6);
    // In the second case a good reflection comes before the bad line, and it is dropped too: a
    // damaged file gives no ticks rather than some of them.
    EXPECT_EQ(g_pattern_plot_data.bragg_count, c.bragg_count);
    if (c.rows >= 0) {
      // A file with only its end line gives no ticks but still counts one row.
      EXPECT_EQ(g_pattern_plot_data.bragg_row_count, c.rows);
    }
    EXPECT_EQ(console.Text().empty(), c.result == kPatternLoaded) << console.Text();
  }
}

int g_notified = 0;
// Requests are joined with OR, so the test sees which were made but not how often or in what
// order.
void CountNotice(int requests) { g_notified |= requests; }

TEST_F(PatternDataTest, ResetAndWholePatternClearTheViewAndAskForARepaint) {
  LoadGood();
  SetGraphicsWindowNotifier(CountNotice);
  // The view starts with another plot kind, a narrowed range and a zoom rectangle, so each has
  // something to lose.
  g_graph_view.plot_kind = kPlotHalfwidth;
  g_graph_view.x_range = {12.0f, 14.0f};
  g_graph_view.zoom_rect = {1, 2, 3, 4};
  g_notified = 0;
  ShowWholePattern();
  EXPECT_EQ(g_graph_view.plot_kind, kPlotPattern);
  EXPECT_EQ(g_graph_view.x_range, (std::array<float, 2>{}));
  EXPECT_EQ(g_graph_view.zoom_rect, (std::array<int, 4>{}));
  EXPECT_EQ(g_notified, kRaiseGraphicsWindow | kRepaintGraphicsWindow);
  // Showing the whole pattern resets only the view and keeps the loaded points. ResetPatternPlot
  // below drops them and sets reload.
  EXPECT_EQ(g_pattern_plot_data.plotted_count, 50);

  // The bits add up, so without this the requests of the first call would satisfy the check on the
  // second.
  g_notified = 0;
  ResetPatternPlot();
  EXPECT_EQ(g_pattern_plot_data.plotted_count, 0);
  EXPECT_EQ(g_graph_view.reload, 1);
  EXPECT_EQ(g_notified, kRaiseGraphicsWindow | kRepaintGraphicsWindow);
  // The notifier is global, so it is removed to keep later tests from calling it.
  SetGraphicsWindowNotifier(nullptr);
}

}  // namespace
}  // namespace torval::test
