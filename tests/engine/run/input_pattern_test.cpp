#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/run/input_refusals.h"
#include "input_fixture.h"

namespace torval::test {
namespace {

class PatternTest : public InputTest {
 protected:
  // A refinement over the xy fixture (12 points from 10.00 by 0.02).
  void SetUpRefinement(float start, float end, int point_step = 1) {
    g_engine_controls.JOBTYP = 1;
    state_.raw_format = 5;
    state_.point_step = point_step;
    g_engine_controls.two_theta_start = start;
    g_engine_controls.two_theta_step = 0.02f;
    g_engine_controls.two_theta_end = end;
    ASSERT_TRUE(g_engine_file_names.data_file.Assign(DataPath("run/pattern.xy").string()));
  }
  void SetUpCalculation(float start, float step, float end) {
    g_engine_controls.JOBTYP = 3;
    state_.calculation_only = 1;
    g_engine_controls.two_theta_start = start;
    g_engine_controls.two_theta_step = step;
    g_engine_controls.two_theta_end = end;
  }
  int Run(const std::vector<Record>& records) {
    Load(records.empty() ? std::vector<Record>{{"TITL", "pattern"}} : records);
    if (ReadCalibrationControls(state_) != 0) return 1;
    return SetUpPattern(state_);
  }
};

TEST_F(PatternTest, CalculatedGridOverTheRefinementRange) {
  SetUpCalculation(10.0f, 0.25f, 20.0f);
  ASSERT_EQ(Run({}), 0);
  const PatternArrays& p = g_pattern_arrays;
  ASSERT_EQ(p.point_count, 41);
  EXPECT_EQ(p.two_theta[1], 10.0f);
  EXPECT_EQ(p.two_theta[2], 10.25f);
  EXPECT_EQ(p.two_theta[41], 20.0f);
  for (int i = 1; i <= 41; ++i) EXPECT_EQ(p.weight[static_cast<std::size_t>(i)], 1.0f);
  // The angle scale goes on to position 6N/5 = 49.
  EXPECT_EQ(p.two_theta[49], 22.0f);
  EXPECT_EQ(p.step_width[49], 0.25f);
  EXPECT_EQ(p.two_theta[50], 0.0f);
  EXPECT_EQ(g_engine_controls.two_theta_step, 0.25f);
  EXPECT_EQ(ListingLines(), (std::vector<std::string>{"", " PATTERN FROM 10.0000 TO  20.0000 0.25000 DEGREES"}));
  EXPECT_TRUE(console_.Text().empty());
}

TEST_F(PatternTest, BadCalculationRangeIsRefused) {
  for (float step : {0.0f, -0.25f, 0.0000001f}) {
    SetUp();
    console_.Clear();
    SetUpCalculation(10.0f, step, 20.0f);
    EXPECT_EQ(Run({}), 1);
    EXPECT_FALSE(console_.Text().empty());
  }
}

TEST_F(PatternTest, MeasuredAnglesStayAndTheRangeIsReconciled) {
  SetUpRefinement(9.9f, 10.3f);
  ASSERT_EQ(Run({}), 0);
  const PatternArrays& p = g_pattern_arrays;
  ASSERT_EQ(p.point_count, 12);
  EXPECT_FLOAT_EQ(p.two_theta[1], 10.0f);
  EXPECT_FLOAT_EQ(p.two_theta[12], 10.22f);
  EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{" Pattern start .gt. refinement start. Reset",
                                                      " Pattern end .lt. refinement end. Reset"}));
  // Variances become weights: 100 → 0.01, 4 → 0.25, 0.5 → 1.0.
  EXPECT_FLOAT_EQ(p.weight[1], 0.01f);
  EXPECT_FLOAT_EQ(p.weight[3], 0.25f);
  EXPECT_EQ(p.weight[4], 1.0f);
  EXPECT_EQ(ListingLines().back(), " PATTERN FROM 10.0000 TO  10.2200 0.02000 DEGREES");
}

TEST_F(PatternTest, RangeInsideTheDataCutsThePattern) {
  SetUpRefinement(10.05f, 10.15f);
  ASSERT_EQ(Run({}), 0);
  EXPECT_TRUE(console_.Text().empty());
  ASSERT_EQ(g_pattern_arrays.point_count, 5);
  EXPECT_FLOAT_EQ(g_pattern_arrays.two_theta[1], 10.06f);
  EXPECT_FLOAT_EQ(g_pattern_arrays.y_obs[1], 0.5f);
}

TEST_F(PatternTest, MergingPairsOfPoints) {
  SetUpRefinement(10.0f, 10.22f, 2);
  ASSERT_EQ(Run({}), 0);
  const PatternArrays& p = g_pattern_arrays;
  ASSERT_EQ(p.point_count, 6);
  EXPECT_FLOAT_EQ(p.y_obs[1], 110.0f);
  EXPECT_FLOAT_EQ(p.weight[1], 1.0f / (220.0f / 4.0f));
  EXPECT_FLOAT_EQ(p.two_theta[1], 10.01f);
  EXPECT_NEAR(p.step_width[2], 0.04f, 1e-6f);
  EXPECT_FLOAT_EQ(p.y_obs[6], 65.0f);
}

TEST_F(PatternTest, ShortLastGroupAveragesItsOwnPoints) {
  SetUpRefinement(10.0f, 10.085f, 2);  // five points 10.00 … 10.08
  ASSERT_EQ(Run({}), 0);
  const PatternArrays& p = g_pattern_arrays;
  ASSERT_EQ(p.point_count, 3);
  EXPECT_FLOAT_EQ(p.y_obs[3], 200.0f);
  EXPECT_FLOAT_EQ(p.weight[3], 1.0f / 200.0f);
  EXPECT_FLOAT_EQ(p.two_theta[3], 10.08f);
}

TEST_F(PatternTest, MergingDownToOnePointIsRefused) {
  SetUpRefinement(10.0f, 10.04f, 3);  // three points into one
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(ConsoleLines().back(), " Less than two data points in the refinement range");
}

TEST_F(PatternTest, MissingDataFileEndsTheInput) {
  SetUpRefinement(10.0f, 10.2f);
  ASSERT_TRUE(g_engine_file_names.data_file.Assign((dir_ / "none.xy").string()));
  EXPECT_EQ(Run({}), 1);
}

// A count above the 99999995 a point of the pattern holds (its 4-byte real rounds above the
// 99999999 a line of the summary holds) stops the input when it lies in the refinement range
// outside the excluded regions, naming its line as written.
TEST_F(PatternTest, CountsBeyondWhatAPointHoldsAreNamed) {
  std::string text = ReadFileBytes(DataPath("run/pattern.xy"));
  const std::string line5 = "   10.08        200";
  const std::size_t at = text.find(line5);
  ASSERT_NE(at, std::string::npos);
  struct Case {
    const char* count;
    float end;
    float excluded_from, excluded_to;  // no region when equal
    int status;
  };
  const Case cases[] = {
      {"2e8", 10.22f, 0.0f, 0.0f, 1},
      {"1e38", 10.22f, 0.0f, 0.0f, 1},
      {"99999990", 10.22f, 0.0f, 0.0f, 0},  // read as 99999992, which a point holds
      // At the limit the message names: 99999995 is held (as 99999992); from 99999996 on a
      // 4-byte real reads 1e8, which is refused.
      {"99999995", 10.22f, 0.0f, 0.0f, 0},
      {"99999996", 10.22f, 0.0f, 0.0f, 1},
      {"99999999", 10.22f, 0.0f, 0.0f, 1},
      {"2e8", 10.06f, 0.0f, 0.0f, 0},       // beyond the range
      {"2e8", 10.22f, 10.07f, 10.09f, 0},   // in an excluded region
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.count) + " to " + std::to_string(c.end));
    SetUp();
    console_.Clear();
    std::string data = text;
    const std::string line = "   10.08 " + std::string(c.count);
    data.replace(at, line5.size(), line);
    ASSERT_TRUE(WriteFileBytes(dir_ / "big.xy", data));
    SetUpRefinement(10.0f, c.end);
    ASSERT_TRUE(g_engine_file_names.data_file.Assign((dir_ / "big.xy").string()));
    if (c.excluded_from != c.excluded_to) {
      g_pattern_setup.excluded_count = 1;
      g_pattern_setup.excluded_from[1] = c.excluded_from;
      g_pattern_setup.excluded_to[1] = c.excluded_to;
    }
    EXPECT_EQ(Run({}), c.status) << console_.Text();
    if (c.status == 1) {
      EXPECT_EQ(ConsoleLines(), std::vector<std::string>{" The pattern file big.xy in " + dir_.path().string() +
                                                         ", line 5 \"" + line +
                                                         "\": the count is above the 99999995 counts a point of the "
                                                         "pattern holds; correct the count, or exclude its angle (EXRG)"});
    }
  }
}

// The pattern fixture with each line numbered in `lines` replaced.
std::string PatternWith(const std::vector<std::pair<int, std::string>>& lines) {
  const std::string text = ReadFileBytes(DataPath("run/pattern.xy"));
  std::string out;
  std::size_t from = 0;
  for (int number = 1; from < text.size(); ++number) {
    const std::size_t end = text.find('\n', from);
    std::string line = text.substr(from, end - from);
    for (const auto& [n, replaced] : lines) {
      if (n == number) line = replaced;
    }
    out += line + "\n";
    from = end + 1;
  }
  return out;
}

// A background of 10 at each angle of the fixture, with line `number` replaced by `line`.
std::string BackgroundWithLine(int number, const std::string& line) {
  std::string text;
  for (int i = 1; i <= 12; ++i) {
    char angle[16];
    std::snprintf(angle, sizeof angle, "%.2f", 10.0 + 0.02 * (i - 1));
    text += (i == number ? line : std::string(angle) + " 10") + "\n";
  }
  return text;
}

// Only the counts the run takes, those of the refinement range outside the excluded regions,
// lift the pattern when the lowest lies below 0: the note names that count's line as written,
// and the background file's line when a background was taken off. A count too large or too
// small for a point of the pattern is named at its own file and line, as written, before any
// subtraction or lift moves it.
TEST_F(PatternTest, CountsOfTheRangeAloneAreLiftedAndChecked) {
  const std::string at = " in " + dir_.path().string() + ", line ";
  const std::string holds = "the 99999995 counts a point of the pattern holds; correct the count, or exclude its angle "
                            "(EXRG)";
  const std::string low3 = PatternWith({{3, "   10.04        -50"}});
  struct Case {
    std::string data;
    std::string background;  // no background file when empty
    float start, end;
    float excluded_from, excluded_to;  // no region when equal
    int status;
    float first;  // the count of the first point kept, after a run that ends well
    std::vector<std::string> lines;
    float factor = 1.0f;  // FRMT field 2, by which the background counts are taken off
  };
  const Case cases[] = {
      {low3, "", 10.0f, 10.22f, 0.0f, 0.0f, 0, 150.0f,
       {" Intensity below or equal to zero at d.xy" + at + "3 \"   10.04        -50\": 50 added to all intensities."}},
      // Below the range, or in an excluded region, a count lifts nothing, however low.
      {low3, "", 10.06f, 10.22f, 0.0f, 0.0f, 0, 0.5f, {}},
      {low3, "", 10.0f, 10.22f, 10.03f, 10.05f, 0, 100.0f, {}},
      {PatternWith({{3, "   10.04      -1e20"}}), "", 10.06f, 10.22f, 0.0f, 0.0f, 0, 0.5f, {}},
      {PatternWith({{5, "   10.08      -1e20"}}), "", 10.0f, 10.22f, 0.0f, 0.0f, 1, 0.0f,
       {" The pattern file d.xy" + at + "5 \"   10.08      -1e20\": the count is below -99999995, and lifting the "
        "pattern's lowest count to 0 would carry the other counts above " + holds}},
      // At the limit named: -99999996 reads as -1e8.
      {PatternWith({{5, "   10.08  -99999996"}}), "", 10.0f, 10.22f, 0.0f, 0.0f, 1, 0.0f,
       {" The pattern file d.xy" + at + "5 \"   10.08  -99999996\": the count is below -99999995, and lifting the "
        "pattern's lowest count to 0 would carry the other counts above " + holds}},
      // A background count above the count, and one too large.
      {"", BackgroundWithLine(5, "10.08 500"), 10.0f, 10.22f, 0.0f, 0.0f, 0, 390.0f,
       {" Intensity below or equal to zero at d.xy" + at + "5 \"   10.08        200\", less the background of b.xy" + at +
        "5 \"10.08 500\": 300 added to all intensities."}},
      {"", BackgroundWithLine(5, "10.08 1e20"), 10.0f, 10.22f, 0.0f, 0.0f, 1, 0.0f,
       {" The background file b.xy" + at + "5 \"10.08 1e20\": the count is above " + holds}},
      {"", BackgroundWithLine(5, "10.08 -1e20"), 10.0f, 10.22f, 0.0f, 0.0f, 1, 0.0f,
       {" The background file b.xy" + at + "5 \"10.08 -1e20\": the count is below -99999995, and taken off the "
        "data's count it would carry it above " + holds}},
      {"", BackgroundWithLine(5, "10.08 1e20"), 10.1f, 10.22f, 0.0f, 0.0f, 0, 140.0f, {}},
      // The background count is checked as it is taken off: times the FRMT factor.
      {"", BackgroundWithLine(5, "10.08 2e7"), 10.0f, 10.22f, 0.0f, 0.0f, 1, 0.0f,
       {" The background file b.xy" + at + "5 \"10.08 2e7\": the count times the FRMT factor 10 is above " + holds},
       10.0f},
      {"", BackgroundWithLine(5, "10.08 2e7"), 10.0f, 10.22f, 0.0f, 0.0f, 0, 9999895.0f,
       {" Intensity below or equal to zero at d.xy" + at + "5 \"   10.08        200\", less 0.5 times the background of b.xy" +
        at + "5 \"10.08 2e7\": 9.9998e6 added to all intensities."},
       0.5f},
      // Counts a point holds, carried beyond it by the lift: named with what moved it.
      {PatternWith({{1, "   10.00        9e7"}, {3, "   10.04       -2e7"}}), "", 10.0f, 10.22f, 0.0f, 0.0f, 1, 0.0f,
       {" Intensity below or equal to zero at d.xy" + at + "3 \"   10.04       -2e7\": 2e7 added to all intensities.",
        " The pattern file d.xy" + at + "1 \"   10.00        9e7\": lifted by 2e7, the count comes to 1.1e8, above " +
            holds}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.substr(0, 60) + "|" + c.background.substr(0, 60));
    SetUp();
    console_.Clear();
    SetUpRefinement(c.start, c.end);
    if (!c.data.empty()) {
      ASSERT_TRUE(WriteFileBytes(dir_ / "d.xy", c.data));
    } else {
      ASSERT_TRUE(WriteFileBytes(dir_ / "d.xy", ReadFileBytes(DataPath("run/pattern.xy"))));
    }
    ASSERT_TRUE(g_engine_file_names.data_file.Assign((dir_ / "d.xy").string()));
    state_.background_factor = c.factor;
    g_engine_units.unit_background = c.background.empty() ? 0 : 1;
    if (!c.background.empty()) {
      ASSERT_TRUE(WriteFileBytes(dir_ / "b.xy", c.background));
      ASSERT_TRUE(g_engine_file_names.background_file.Assign((dir_ / "b.xy").string()));
    }
    if (c.excluded_from != c.excluded_to) {
      g_pattern_setup.excluded_count = 1;
      g_pattern_setup.excluded_from[1] = c.excluded_from;
      g_pattern_setup.excluded_to[1] = c.excluded_to;
    }
    EXPECT_EQ(Run({}), c.status) << console_.Text();
    EXPECT_EQ(ConsoleLines(), c.lines);
    if (c.status == 0) {
      EXPECT_EQ(g_pattern_arrays.y_obs[1], c.first);
    }
  }
  g_engine_units.unit_background = 0;
}

// A variance of 0 in an xyw file, or an e.s.d. of 0 in an epf file, is that of a count of 0: the
// point is read and weighs as every variance below 1 does.
TEST_F(PatternTest, AVarianceOfZeroWeighsOne) {
  for (const int format : {kFormatXyw, kFormatEpf}) {
    SetUp();
    console_.Clear();
    SetUpRefinement(10.0f, 10.06f);
    state_.raw_format = format;
    ASSERT_TRUE(WriteFileBytes(dir_ / "d.xyw", "10.00 100 100\n10.02 0 0\n10.04 130 4\n10.06 90 9\n"));
    ASSERT_TRUE(g_engine_file_names.data_file.Assign((dir_ / "d.xyw").string()));
    ASSERT_EQ(Run({}), 0) << console_.Text();
    ASSERT_EQ(g_pattern_arrays.point_count, 4);
    const float weight3 = format == kFormatXyw ? 0.25f : 1.0f / 16.0f;
    EXPECT_EQ((std::vector<float>{g_pattern_arrays.weight[1], g_pattern_arrays.weight[2], g_pattern_arrays.weight[3]}),
              (std::vector<float>{format == kFormatXyw ? 0.01f : 1e-4f, 1.0f, weight3}));
    EXPECT_TRUE(console_.Text().empty()) << console_.Text();
  }
}

TEST_F(PatternTest, PolynomialCalibrationOfACalculation) {
  SetUpCalculation(5.0f, 0.01f, 5.1f);
  ASSERT_EQ(Run({{"ICLT", "1"}, {"POLY", "5.0 0.01"}}), 0) << console_.Text();
  EXPECT_EQ(state_.poly_count, 2);
  const auto lines = ListingLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], " POLYNOMIAL CALIBRATION COEFFICIENTS");
  EXPECT_EQ(lines[3], FormatFields(Layout("1X,2G12.6E2"), {5.0, 0.01}));
  // 5.10 in double precision lies above the single-precision end 5.1 by rounding only: kept.
  EXPECT_EQ(g_pattern_arrays.point_count, 11);
  EXPECT_FLOAT_EQ(g_pattern_arrays.two_theta[11], 5.1f);
}

// Points that lie on the ends of the refinement range, up to the rounding of start + i·step in
// single and double precision, are kept, and a range end on the last point is no reset.
TEST_F(PatternTest, PointsOnTheRangeEndsAreKept) {
  struct Case {
    const char* name;
    double data_start, data_step;
    int data_points;
    float start, end;
    int points;
    const char* listed;
  };
  const Case cases[] = {
      {"neutron, 155.95", 10.0, 0.05, 2920, 10.0f, 155.95f, 2920, " PATTERN FROM 10.0000 TO 155.9500 0.05000 DEGREES"},
      {"X-ray, 160", 10.0, 0.025, 6001, 10.0f, 160.0f, 6001, " PATTERN FROM 10.0000 TO 160.0000 0.02500 DEGREES"},
      {"start on the second point", 10.0, 0.05, 2920, 10.05f, 155.95f, 2919,
       " PATTERN FROM 10.0500 TO 155.9500 0.05000 DEGREES"},
      {"inner end", 10.0, 0.05, 2920, 10.0f, 150.05f, 2802, " PATTERN FROM 10.0000 TO 150.0500 0.05000 DEGREES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    console_.Clear();
    listing_.Clear();
    std::string xy;
    char line[64];
    for (int i = 0; i < c.data_points; ++i) {
      std::snprintf(line, sizeof line, "%10.3f %10.1f\r\n", c.data_start + i * c.data_step, 100.0 + i % 7);
      xy += line;
    }
    ASSERT_TRUE(WriteFileBytes(dir_ / "long.xy", xy));
    SetUpRefinement(c.start, c.end);
    ASSERT_TRUE(g_engine_file_names.data_file.Assign((dir_ / "long.xy").string()));
    ASSERT_EQ(Run({}), 0) << console_.Text();
    EXPECT_EQ(g_pattern_arrays.point_count, c.points);
    EXPECT_EQ(ListingLines().back(), c.listed);
    EXPECT_TRUE(console_.Text().empty()) << console_.Text();
  }
}

TEST_F(PatternTest, PolynomialFailures) {
  struct Case {
    std::vector<Record> records;
    const char* message;
  };
  const Case cases[] = {
      {{{"ICLT", "1"}, {"POLY", "0 0 0"}}, "No polynomial coefficients found"},
      {{{"ICLT", "1"}}, " POLY record missing"},
      {{{"ICLT", "one"}}, " Error reading one"},
  };
  for (const Case& c : cases) {
    SetUp();
    console_.Clear();
    SetUpCalculation(5.0f, 0.01f, 5.1f);
    EXPECT_EQ(Run(c.records), 1);
    auto lines = ConsoleLines();
    // A record that does not read is followed by the line it stands on.
    if (lines.size() > 1 && lines.back().starts_with(" line ")) lines.pop_back();
    EXPECT_EQ(lines.back(), c.message);
  }
}

// A calibration value the run reads that is written without a decimal point is named once the
// project is loaded, and read as before: 10^-7 times itself. Records the run does not read (by
// ICLT) are not named.
TEST_F(PatternTest, CalibrationValuesWithoutAPointAreNamed) {
  const auto note = [](int line, const std::string& text, const char* number, const char* value) {
    return "line " + std::to_string(line) + " \"" + text + "\": \"" + number +
           "\" has no decimal point and is read as " + value;
  };
  const struct {
    std::vector<Record> records;
    std::vector<std::string> notes;
  } cases[] = {
      {{{"ICLT", "1"}, {"POLY", "15 0.02"}}, {note(2, "POLY      15 0.02", "15", "1.5E-06")}},
      {{{"ICLT", "1"}, {"POLY", "15.0 0.02"}}, {}},
      // One note a line, naming each such value.
      {{{"ICLT", "1"}, {"POLY", "15 2"}},
       {note(2, "POLY      15 2", "15", "1.5E-06") + "; \"2\" has no decimal point and is read as 2E-07"}},
      {{{"ICLT", "1"}, {"POLY", "15.0 0.02"}, {"POLY", "0 0 0 0 2"}},
       {note(3, "POLY      0 0 0 0 2", "2", "2E-07")}},
      {{{"ICLT", "-1"}, {"SPLC", "10 10.1 0"}, {"SPLC", "50.0 50.1 0.0"}},
       {note(2, "SPLC      10 10.1 0", "10", "1E-06")}},
      {{{"ICLT", "-1"}, {"SPLC", "10.0 10.1 0"}, {"SPLC", "50.0 50.1 0.0"}}, {}},
      {{{"ICLT", "0"}, {"POLY", "15 0.02"}, {"SPLC", "10 10.1 0"}}, {}},
      {{{"ICLT", "1"}, {"SPLC", "10 10.1 0"}, {"POLY", "15.0 0.02"}}, {}},
      {{{"POLY", "15 0.02"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(RecordText(c.records));
    SetUp();
    Load(c.records);
    EXPECT_EQ(LoadedLineNotes(), c.notes);
  }
  // The value is read as it was.
  SetUp();
  Load({{"ICLT", "1"}, {"POLY", "15 0.02"}});
  ASSERT_EQ(ReadCalibrationControls(state_), 0);
  EXPECT_DOUBLE_EQ(state_.poly[1], 1.5E-6);
  EXPECT_DOUBLE_EQ(state_.poly[2], 0.02);
}

TEST_F(PatternTest, SplineKnotsAreListedAndAtLeastTwoAreNeeded) {
  SetUpCalculation(10.0f, 0.25f, 20.0f);
  EXPECT_EQ(Run({{"ICLT", "-1"}, {"SPLC", "10.0 10.1 0.0"}}), 1);
  const auto lines = ListingLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], " CUBIC SPLINE CALIBRATION ");
  EXPECT_EQ(lines[3], FormatFields(Layout("10X,3E16.7E2"), {10.0, 10.1, 0.0}));
}

TEST_F(PatternTest, SplineCalibrationOfACalculation) {
  SetUpCalculation(10.0f, 0.25f, 20.0f);
  // A straight line through the knots: every angle moves up by 0.1.
  ASSERT_EQ(Run({{"ICLT", "-1"}, {"SPLC", "0.0 0.1 0.0"}, {"SPLC", "50.0 50.1 0.0"}}), 0);
  EXPECT_FLOAT_EQ(g_pattern_arrays.two_theta[1], 10.1f);
}

TEST_F(PatternTest, CrystallinityRangeNarrowedToTheRefinementRange) {
  struct Case {
    float low, high, want_low, want_high;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{5, 30, 10, 20}, Case{12, 18, 12, 18}}) {
    SetUp();
    SetUpCalculation(10.0f, 0.25f, 20.0f);
    g_crystallinity_range.low = c.low;
    g_crystallinity_range.high = c.high;
    ASSERT_EQ(Run({}), 0);
    EXPECT_EQ(g_crystallinity_range.low, c.want_low);
    EXPECT_EQ(g_crystallinity_range.high, c.want_high);
  }
}

TEST_F(PatternTest, BackgroundFromTheCoefficients) {
  SetUpCalculation(10.0f, 0.25f, 20.0f);
  g_pattern_setup.background_type = 0;
  g_refinable_parameters.global_value[kGlobalBackgroundFirst + 1] = 5.0f;  // the constant term
  g_refinable_parameters.global_value[kGlobalBackgroundFirst + 2] = 0.5f;  // the 2θ term
  ASSERT_EQ(Run({}), 0);
  EXPECT_FLOAT_EQ(g_pattern_arrays.y_background[1], 10.0f);
  EXPECT_FLOAT_EQ(g_pattern_arrays.y_background[41], 15.0f);
}

// The refusal of a fit of no more points than parameters names each cause that took points with
// its share, and advises only on those; more points than parameters are no refusal.
TEST(FewerPointsText, NamesEachCauseWithItsShare) {
  // A calculation: the range makes the points.
  PointsToFit calculation;
  calculation.points = 4;
  calculation.parameters = 4;
  calculation.start = 20.0f;
  calculation.end = 20.2f;
  calculation.range_points = 11;
  calculation.regions = {{12, "EXRG      20.05     20.11", 4}};
  calculation.unreached = 3;
  EXPECT_EQ(FewerPointsText(calculation),
            "the refinement range 20-20.2 (RELX fields 7 and 9) holds 11 points, the excluded regions take 4 of them "
            "(line 12 \"EXRG      20.05     20.11\": 4), and no reflection reaches 3, which the cycles leave out "
            "while the background is not refined (JOBT field 4), which leaves 4 points to fit, no more than the 4 "
            "parameters refined (a fit needs more points than parameters): widen the range, narrow the excluded "
            "region, or refine fewer parameters");
  calculation.points = 5;
  EXPECT_EQ(FewerPointsText(calculation), "");
  // A pattern of one point, all in the range: nothing took a point.
  PointsToFit one;
  one.points = one.parameters = one.file_points = one.range_points = one.merged_points = 1;
  one.start = 10.0f;
  one.end = 12.0f;
  EXPECT_EQ(FewerPointsText(one),
            "the refinement range 10-12 (RELX fields 7 and 9) holds the one point of the pattern, which leaves 1 point "
            "to fit, no more than the 1 parameter refined (a fit needs more points than parameters): refine fewer "
            "parameters");
}

}  // namespace
}  // namespace torval::test
