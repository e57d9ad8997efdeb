#include "editors/project/crystallinity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/fixed_layout.h"
#include "support/test_support.h"

namespace torval {
namespace {

using test::Path;

constexpr float kUnchanged = -7.5f;

std::string SummaryLine(double two_theta, double observed, double background) {
  return FormatFields(Layout("(F7.2,F8.1,F8.1,F7.1)"), {two_theta, observed, observed, background}) + "\n";
}

// Runs the calculation on the working copy and summary file of `dir`.
struct Outcome {
  int status = 0;
  float value = 0.0f;
  std::vector<std::string> lines;
};

Outcome Calculate(const std::string& dir, std::string_view work, std::string_view summary,
                  float low, float high) {
  Reals1<3> crystallinity{0.0f, low, high, kUnchanged};
  ConsoleCapture capture;
  Outcome outcome;
  outcome.status = CalcCrystallinity(Path(dir), Path(work), Path(summary), crystallinity);
  outcome.value = crystallinity[3];
  outcome.lines = capture.Lines();
  return outcome;
}

// The fixture: every point that counts has Ybkg = 0.4 Yobs, so the crystallinity is 60 % exactly
// whatever the steps in s. The first line, the point below the low limit, the point strictly
// inside the excluded region 14-16 (no background) and the points above the high limit have
// other ratios and would move the result if they were added.
struct LimitCase {
  const char* name;
  float low;
  float high;
  float expected;
};

class CrystallinityLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CrystallinityLimits, CountsOnlyThePointsBetweenTheLimitsOutsideTheRegions) {
  const LimitCase& c = GetParam();
  const Outcome outcome = Calculate(test::DataPath("editors/project").string() + "/",
                                    "crystallinity.rec", "crystallinity.sum", c.low, c.high);
  EXPECT_EQ(outcome.status, kCrystallinityComputed);
  EXPECT_NEAR(outcome.value, c.expected, 1e-4);
  EXPECT_TRUE(outcome.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, CrystallinityLimits,
    ::testing::Values(LimitCase{"limits_on_points", 12.0f, 18.0f, 60.0f},
                      LimitCase{"limits_inside_region", 14.5f, 15.5f, 0.0f},
                      LimitCase{"defaults_zero_zero", 0.0f, 0.0f, 0.0f},
                      LimitCase{"high_below_low", 18.0f, 12.0f, 0.0f},
                      LimitCase{"below_the_fixture_low", 0.0f, 11.0f, 0.0f},
                      LimitCase{"before_the_region", 12.0f, 13.5f, 60.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// Summary files made by the test, with the fixture's working copy (λ1 and the regions).
struct FileCase {
  const char* name;
  const char* elam;  // ELAM data, or "" for no ELAM record
  std::vector<std::array<double, 3>> points;  // 2θ, Yobs, Ybkg
  float expected;
};

class CrystallinityFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(CrystallinityFiles, GivesTheHandComputedShare) {
  const FileCase& c = GetParam();
  test::ScratchDir dir;
  std::string work = "TITL      made by the test\r\nEXRG      14.0      16.0\r\n";
  if (*c.elam != '\0') work += std::string("ELAM      ") + c.elam + "\r\n";
  ASSERT_TRUE(test::WriteFileBytes(dir / "work.rec", work));
  std::string summary;
  for (const auto& p : c.points) summary += SummaryLine(p[0], p[1], p[2]);
  ASSERT_TRUE(test::WriteFileBytes(dir / "run.sum", summary));
  const Outcome outcome = Calculate(dir.path().string(), "work.rec", "run.sum", 12.0f, 18.0f);
  EXPECT_EQ(outcome.status, kCrystallinityComputed);
  EXPECT_NEAR(outcome.value, c.expected, 1e-4);
}

const std::vector<std::array<double, 3>> kScaled = {
    {11.0, 1000, 1000}, {12.0, 3000, 1200}, {13.0, 5000, 2000}, {15.0, 100, 100}, {17.0, 2500, 1000}};

INSTANTIATE_TEST_SUITE_P(
    Made, CrystallinityFiles,
    ::testing::Values(
        FileCase{"scaled_counts", "1.54051 1.54433 0.5", kScaled, 60.0f},
        FileCase{"no_elam_record", "", kScaled, 60.0f},
        FileCase{"other_wavelength", "0.7093", kScaled, 60.0f},
        // A wavelength of 0 or below would make every s infinite or turn the sums' sign; it
        // takes the default.
        FileCase{"zero_wavelength", "0.0", kScaled, 60.0f},
        FileCase{"negative_wavelength", "-1.5", kScaled, 60.0f},
        FileCase{"background_equal", "1.54051",
                 {{11.0, 5, 5}, {12.0, 40, 40}, {13.0, 50, 50}, {17.0, 70, 70}}, 0.0f},
        FileCase{"zero_background", "1.54051",
                 {{11.0, 5, 5}, {12.0, 40, 0}, {13.0, 50, 0}, {17.0, 70, 0}}, 100.0f},
        FileCase{"no_observed_counts", "1.54051",
                 {{11.0, 5, 5}, {12.0, 0, 0}, {13.0, 0, 0}}, 0.0f},
        FileCase{"only_the_first_line", "1.54051", {{13.0, 50, 0}}, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// EXRG records stay in the file when JOBT's region count is lowered; only the first JOBT
// count of them exclude points (the point at 15 would lower the share below 60 if counted).
TEST(Crystallinity, JobtRegionCountLimitsTheExcludedRegions) {
  struct Case {
    const char* jobt;
    float expected;
  };
  // Sums with the point at 15 (100, 100) counted: (A - B) / A with weights ds s^2.
  const std::vector<std::array<double, 3>> points = {{11.0, 1000, 1000}, {13.0, 3000, 1200}, {15.0, 100, 100}};
  const auto s = [](double tt) { return 2.0 * std::sin(tt / 114.0) / 1.54051; };
  const double w13 = (s(13) - s(11)) * s(13) * s(13);
  const double w15 = (s(15) - s(13)) * s(15) * s(15);
  const float counted = static_cast<float>(100.0 * (w13 * 1800.0) / (w13 * 3000.0 + w15 * 100.0));
  const Case cases[] = {
      {"JOBT          0    1    1   -1    0", counted},  // count 0: the old record excludes nothing
      {"JOBT          0    1    1   -1    1", 60.0f},
      {"JOBT          0    1    1   -1    3", 60.0f},    // more than the records found
      {nullptr, 60.0f},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    std::string work = "ELAM      1.54051\r\nEXRG      14.0      16.0\r\n";
    if (c.jobt != nullptr) work += std::string(c.jobt) + "\r\n";
    ASSERT_TRUE(test::WriteFileBytes(dir / "work.rec", work));
    std::string summary;
    for (const auto& p : points) summary += SummaryLine(p[0], p[1], p[2]);
    ASSERT_TRUE(test::WriteFileBytes(dir / "run.sum", summary));
    const Outcome outcome = Calculate(dir.path().string(), "work.rec", "run.sum", 12.0f, 18.0f);
    EXPECT_EQ(outcome.status, kCrystallinityComputed);
    EXPECT_NEAR(outcome.value, c.expected, 1e-4) << (c.jobt ? c.jobt : "no JOBT");
  }
}

// A summary without the lines of a gap (14.50 to 15.50 left out of a pattern at 0.02) gives the
// crystallinity of the whole pattern's summary with EXRG over the gap, whose lines there read 0:
// the point after the gap stands at the pattern's step, not at the gap's width.
TEST(Crystallinity, APointAfterAGapStandsAtThePatternsStep) {
  std::string whole;
  std::string gap;
  for (int i = 0; i <= 300; ++i) {
    const double angle = 12.0 + 0.02 * i;
    const bool in_gap = i >= 125 && i <= 175;
    const double observed = 1000.0 + 400.0 * std::sin(0.1 * i);
    const double background = 300.0 + i;
    whole += SummaryLine(angle, in_gap ? 0.0 : observed, in_gap ? 0.0 : background);
    if (!in_gap) gap += SummaryLine(angle, observed, background);
  }
  float values[2] = {};
  for (int k = 0; k < 2; ++k) {
    test::ScratchDir dir;
    const std::string work = k == 0 ? "ELAM      1.54051\r\nEXRG      14.49     15.51\r\n" : "ELAM      1.54051\r\n";
    ASSERT_TRUE(test::WriteFileBytes(dir / "work.rec", work));
    ASSERT_TRUE(test::WriteFileBytes(dir / "run.sum", k == 0 ? whole : gap));
    const Outcome outcome = Calculate(dir.path().string(), "work.rec", "run.sum", 12.0f, 18.0f);
    ASSERT_EQ(outcome.status, kCrystallinityComputed);
    values[k] = outcome.value;
  }
  EXPECT_GT(values[0], 50.0f);
  EXPECT_NEAR(values[1], values[0], 1e-4);
}

TEST(Crystallinity, ALaterLineThatDoesNotReadEndsTheSums) {
  test::ScratchDir dir;
  ASSERT_TRUE(test::WriteFileBytes(dir / "work.rec", "ELAM      1.54051\r\n"));
  const std::string summary = SummaryLine(11, 10, 10) + SummaryLine(12, 100, 40) +
                              SummaryLine(13, 200, 80) + "  13.50   xx.x\n" +
                              SummaryLine(17, 100, 100);
  ASSERT_TRUE(test::WriteFileBytes(dir / "run.sum", summary));
  const Outcome outcome = Calculate(dir.path().string(), "work.rec", "run.sum", 12.0f, 18.0f);
  EXPECT_EQ(outcome.status, kCrystallinityComputed);
  EXPECT_NEAR(outcome.value, 60.0f, 1e-4);
  EXPECT_TRUE(outcome.lines.empty());
}

TEST(Crystallinity, ReadsNoMoreThanTwentyThousandLines) {
  test::ScratchDir dir;
  ASSERT_TRUE(test::WriteFileBytes(dir / "work.rec", "ELAM      1.54051\r\n"));
  std::string summary;
  for (int i = 0; i < kMaxPoints; ++i) summary += SummaryLine(12.0 + 0.0005 * i, 100, 40);
  summary += SummaryLine(30.0, 1.0e5, 0);  // line 20 001: would raise the share if read
  ASSERT_TRUE(test::WriteFileBytes(dir / "run.sum", summary));
  const Outcome outcome = Calculate(dir.path().string(), "work.rec", "run.sum", 12.0f, 40.0f);
  EXPECT_EQ(outcome.status, kCrystallinityComputed);
  EXPECT_NEAR(outcome.value, 60.0f, 1e-3);
}

struct FailureCase {
  const char* name;
  const char* work;      // working copy written by the test, or nullptr for none
  const char* summary;   // summary file written by the test, or nullptr for none
  std::vector<std::string> lines;
};

class CrystallinityFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CrystallinityFailures, LeaveTheResultUnchanged) {
  const FailureCase& c = GetParam();
  test::ScratchDir dir;
  if (c.work) {
    ASSERT_TRUE(test::WriteFileBytes(dir / "work.rec", c.work));
  }
  if (c.summary) {
    ASSERT_TRUE(test::WriteFileBytes(dir / "run.sum", c.summary));
  }
  const Outcome outcome = Calculate(dir.path().string(), "work.rec", "run.sum", 12.0f, 18.0f);
  EXPECT_EQ(outcome.status, kCrystallinityNotComputed);
  EXPECT_EQ(outcome.value, kUnchanged);
  EXPECT_EQ(outcome.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CrystallinityFailures,
    ::testing::Values(
        FailureCase{"no_working_copy", nullptr, "  12.00   100.0   100.0   40.0\n",
                    {" Error opening parfile work.rec"}},
        FailureCase{"no_summary_file", "ELAM      1.54051\r\n", nullptr, {}},
        FailureCase{"first_line_unreadable", "ELAM      1.54051\r\n",
                    "  1x.00   100.0   100.0   40.0\n  12.00   100.0   100.0   40.0\n",
                    {" Error reading sumfile"}},
        FailureCase{"empty_summary_file", "ELAM      1.54051\r\n", "", {" Error reading sumfile"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torval
