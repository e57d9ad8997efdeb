/*
 * Tests the readers of the text formats in detail: gdf, xy, txt, xyw and epf first, then tables of
 * cases that send bad values and ill-fitting weights or background files through std, udf and
 * xrdml as well. A case goes through Read for fixture files or ReadPaths for files written on the
 * spot, and its result is taken from the returned Outcome and from the shared pattern, which the
 * next read replaces. The tables run through ReadPatternCases, which writes up to three files for
 * a case, reads them together and compares the count, the values and the full list of console
 * lines. Expected messages name line and point numbers, so they depend on the exact layout of the
 * file heads they are built from.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/rawdata/raw_data.h"
#include "records/rawdata/raw_data_fixture.h"
#include "support/test_support.h"

namespace torval {
namespace {

using rawdata_test::ExpectedSlitFactor;
using rawdata_test::Outcome;
using rawdata_test::PlaceFolder;
using rawdata_test::Read;
using rawdata_test::ReadPaths;
using rawdata_test::Slice;

TEST(ReadGdf, CountsAndScale) {
  for (const char* name : {"sample.gdf", "sample_crlf.gdf"}) {
    const Outcome out = Read({.format = kFormatGdf, .data = name});
    ASSERT_EQ(rawdata_test::Pattern().point_count, 4) << name;
    EXPECT_FLOAT_EQ(out.start, 10.0f);
    EXPECT_FLOAT_EQ(out.step, 0.02f);
    // A count below 0 stays as read: the run lifts the counts of the points it keeps.
    EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{100, 200, -300, 400})) << name;
    EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{100, 200, -300, 400})) << name;
    // Line 22, " 1.5", is no whole count: the counts end there, the lines from it on unread.
    EXPECT_EQ(out.lines, (std::vector<std::string>{
                             " Warning: gdf data file " + std::string(name) + " in " + test::DataPath("rawdata").string() +
                                 ", line 22 \" 1.5\", does not read as numbers; the points end there, 2 lines from it "
                                 "on not read"}));
    // No scheme was asked for, and 2 comes back, as for std.
    EXPECT_EQ(out.weighting, 2);
  }
}

TEST(ReadGdf, WeightingFileGivesVariancesOnTheDataScan) {
  // Scheme 2 goes with the weights name: it is the scheme under which the reader takes variances
  // from a file.
  const Outcome out = Read({.format = kFormatGdf, .data = "sample.gdf", .weights = "sample_weights.gdf", .weighting = 2});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 4);
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{50, 60, 70, 80}));
  // Start and step are still those of the data after a second file has been read, although a gdf
  // weighting file has a scan head of its own.
  EXPECT_FLOAT_EQ(out.start, 10.0f);
  EXPECT_FLOAT_EQ(out.step, 0.02f);
}

// The fixture has a background of 20 at each of the four points: 0.25 · 20 = 5 goes onto the
// variance and 0.5 · 20 = 10 comes off the count.
TEST(ReadGdf, Background) {
  Read({.format = kFormatGdf, .data = "sample.gdf", .background = "sample_background.gdf", .background_factor = 0.5f});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 4);
  // Variances c²·B + Y from the gross counts; the counts lose c·B.
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{105, 205, -295, 405}));
  // The count below 0 gets the same treatment as the others: -300 - 10 = -310, without a floor at
  // 0.
  EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{90, 190, -310, 390}));
  // With a weighting file its values stay the variances.
  Read({.format = kFormatGdf, .data = "sample.gdf", .weights = "sample_weights.gdf",
        .background = "sample_background.gdf", .weighting = 2, .background_factor = 0.5f});
  // Variances from a file are taken as final, so the 5 from the background is not added to them.
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{50, 60, 70, 80}));
}

// The digit after the file kind tells the stage that failed, 2 for the missing <endc> and 5 for
// the step, and it is the same for data, weighting and background files.
TEST(ReadGdf, Failures) {
  struct Case {
    const char* data;
    const char* weights;
    const char* background;
    // '@' stands for " in ", the folder and ": ", so the text on both sides of it joins without
    // further blanks.
    const char* message;
  };
  const std::string in = " in " + test::DataPath("rawdata").string() + ": ";
  const Case cases[] = {
      {"early_marker.gdf", "", "", " Error reading gdf data file 2 early_marker.gdf@it has no line holding <endc>"},
      {"blank_step.gdf", "", "",
       " Error reading gdf data file 5 blank_step.gdf@line 13, where the scan's step stands, is blank in columns 1-10"},
      {"sample.gdf", "blank_step.gdf", "",
       " Error reading gdf weighting file 5 blank_step.gdf@line 13, where the scan's step stands, is blank in "
       "columns 1-10"},
      {"sample.gdf", "", "early_marker.gdf",
       " Error reading gdf background file 2 early_marker.gdf@it has no line holding <endc>"},
  };
  for (const Case& c : cases) {
    // Scheme 2 without a weights name would fail for that reason alone, so it is set only in the
    // case that has a weights file.
    const int weighting = std::string(c.weights).empty() ? 0 : 2;
    const Outcome out = Read({.format = kFormatGdf, .data = c.data, .weights = c.weights, .background = c.background,
                              .weighting = weighting});
    EXPECT_EQ(rawdata_test::Pattern().point_count, 0) << c.message;
    // The sample's own unread line is named before it.
    ASSERT_FALSE(out.lines.empty());
    EXPECT_EQ(out.lines.back(), PlaceFolder(c.message, in));
  }
}

TEST(ReadGdf, HeaderLinesAndCapacity) {
  test::ScratchDir dir;
  const std::string head = "1\n2\n3\n4\n5\n6\n7\n8\n9\n<endc>\n";
  struct Case {
    std::string text;
    const char* message;
  };
  // The cases go through the head from top to bottom, and the digit in the message rises with the
  // place: 1 for the first nine lines, 3 for the start, 4 for the end, 5 for the step and 6 for
  // the lines after it. A mark such as "-" has to be refused, not read as a 0.
  const Case cases[] = {
      {"1\n2\n3\n", " Error reading gdf data file 1 bad.gdf@it ends within its first 9 lines"},
      {head + "\n  10.06\n  0.02\na\nb\nc\n  5\n",
       " Error reading gdf data file 3 bad.gdf@line 11, where the scan's start stands, is blank in columns 1-10"},
      {head + "  10.0\n\n  0.02\na\nb\nc\n  5\n",
       " Error reading gdf data file 4 bad.gdf@line 12, where the scan's end stands, is blank in columns 1-10"},
      {head + "  10.0\n  10.06\n -0.02\na\nb\nc\n  5\n",
       " Error reading gdf data file 5 bad.gdf@the step -0.02 in line 13 is not positive"},
      {head + "  10.0\n  nan\n  0.02\na\nb\nc\n  5\n",
       " Error reading gdf data file 4 bad.gdf@line 12 \"  nan\" does not give the scan's end in columns 1-10: \"nan\" is "
       "not a number"},
      {head + "  -\n  10.06\n  0.02\na\nb\nc\n  5\n",
       " Error reading gdf data file 3 bad.gdf@line 11 \"  -\" does not give the scan's start in columns 1-10: \"-\" is "
       "not a number"},
      {head + "  10.0\n  10.06\n  0.02\na\nb\n", " Error reading gdf data file 6 bad.gdf@it ends within the 3 lines after the scan's step"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(test::WriteFileBytes(dir / "bad.gdf", c.text));
    const Outcome out = ReadPaths({.format = kFormatGdf, .data = (dir / "bad.gdf").string()});
    EXPECT_EQ(out.lines, std::vector<std::string>{PlaceFolder(c.message, " in " + dir.path().string() + ": ")});
  }
  std::string big = head + "  10.0\n  210.0\n  0.01\na\nb\nc\n";
  // One count a line, 20005 in all, which is 15 past the 19990 that gdf keeps. The std and xrdml
  // readers stop at 20000, so the two limits must not be mixed up in new cases.
  for (int i = 0; i < 20005; ++i) big += "      7\n";
  ASSERT_TRUE(test::WriteFileBytes(dir / "big.gdf", big));
  const Outcome cut = ReadPaths({.format = kFormatGdf, .data = (dir / "big.gdf").string()});
  EXPECT_EQ(rawdata_test::Pattern().point_count, 19990);
  EXPECT_EQ(cut.lines, std::vector<std::string>{" Warning: More than 19990 points, the first 19990 are kept"});
}

TEST(ReadXy, PointsSpecialLinesAndWindowsLineEnds) {
  // The same four points come from an xy file, its copy with Windows line ends and a txt file,
  // which also shows that txt shares the xy messages: they say "xy data file" for it too.
  for (const auto& [format, name] : {std::pair{kFormatXy, "sample.xy"}, std::pair{kFormatXy, "sample_crlf.xy"},
                                     std::pair{kFormatTxt, "sample.txt"}}) {
    const Outcome out = Read({.format = format, .data = name});
    ASSERT_EQ(rawdata_test::Pattern().point_count, 4) << name;
    EXPECT_EQ(Slice(rawdata_test::Pattern().two_theta), (std::vector<float>{10.00f, 10.02f, 10.04f, 10.06f})) << name;
    EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{100, 120, -5, 130})) << name;
    EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{100, 120, -5, 130})) << name;
    EXPECT_FLOAT_EQ(out.start, 10.0f);
    // For xy the step is not written in the file but worked out from the first and last angle over
    // the intervals, 0.06 / 3 for four points.
    EXPECT_EQ(out.step, (10.06f - 10.0f) / 3.0f);
    EXPECT_EQ(out.lines, (std::vector<std::string>{
                             " Warning: xy data file " + std::string(name) + " in " + test::DataPath("rawdata").string() +
                                 ", line 5 \"garbage 1.2.3 4\", does not read as numbers; 1 such line skipped" +
                                 (format == kFormatTxt ? ", and the points after a skipped line moved, as txt spaces "
                                                         "the points evenly from the first angle to the last"
                                                       : "")}));
  }
}

TEST(ReadXy, WeightsFileGivesVariancesAtTheDataAngles) {
  // Its restart line drops the point before it, and its blank line ends its points.
  for (const int format : {kFormatXy, kFormatTxt}) {
    // The txt data take their weights from the same xy file, as both formats read their side files
    // in one layout.
    Read({.format = format, .data = format == kFormatXy ? "sample.xy" : "sample.txt", .weights = "sample_weights.xy",
          .weighting = 2});
    ASSERT_EQ(rawdata_test::Pattern().point_count, 4);
    // The angles stay those of the data file; the weights file supplies the variances and nothing
    // else of the pattern.
    EXPECT_EQ(Slice(rawdata_test::Pattern().two_theta), (std::vector<float>{10.00f, 10.02f, 10.04f, 10.06f}));
    EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{50, 60, 70, 80}));
  }
}

// The background is 10 throughout, so with the factor 0.5 each variance gains 0.25 · 10 = 2.5 and
// each count loses 5. For point 3 that is -5 + 2.5 = -2.5 and -5 - 5 = -10.
TEST(ReadXy, Background) {
  Read({.format = kFormatXy, .data = "sample.xy", .background = "sample_background.xy", .background_factor = 0.5f});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 4);
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{102.5f, 122.5f, -2.5f, 132.5f}));
  EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{95, 115, -10, 125}));  // −5 each
  // The stored background is the one read, 10, and not the 5 that was subtracted.
  EXPECT_EQ(Slice(rawdata_test::Pattern().y_background), (std::vector<float>{10, 10, 10, 10}));
}

// For xy the variance is expected to carry the slit factor once, raw · f. The udf and xrdml tests
// expect f three times, so the two expectations are not interchangeable.
TEST(ReadXy, SlitCorrectionAtNominalAngles) {
  const Outcome out = Read({.format = kFormatXy, .data = "sample.xy", .footprint = 1.0f});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 4);
  const float raw[] = {100, 120, -5, 130};
  for (int i = 1; i <= 4; ++i) {
    // The points of sample.xy are evenly spaced, so the angles from start and step agree with
    // those in the file and either could be used here.
    const float f = ExpectedSlitFactor(out.start + static_cast<float>(i - 1) * out.step);
    EXPECT_NEAR(rawdata_test::Pattern().weight[i], raw[i - 1] * f, 1e-3f) << i;
  }
}

// Points with a gap between them (10.00-10.04, then 20.00 and 20.02) are corrected at their own
// angles, not at the even steps of 2.505 from the first to the last; txt spaces its points
// evenly and is corrected there.
TEST(ReadXy, SlitCorrectionAtTheAnglesOfAPatternWithAGap) {
  test::ScratchDir dir;
  ASSERT_TRUE(test::WriteFileBytes(dir / "gap.xy", "10.00 100\n10.02 100\n10.04 100\n20.00 100\n20.02 100\n"));
  for (const int format : {kFormatXy, kFormatTxt}) {
    // The same file is read under both codes: the format comes from the code in the request, not
    // from the extension of the name.
    const Outcome out = ReadPaths({.format = format, .data = (dir / "gap.xy").string(), .footprint = 1.0f});
    ASSERT_EQ(rawdata_test::Pattern().point_count, 5);
    const float angles[] = {10.0f, 10.02f, 10.04f, 20.0f, 20.02f};
    for (int i = 1; i <= 5; ++i) {
      // For txt the second point is corrected at 10 + 2.505 = 12.505, although its line says
      // 10.02. For xy the angle is the written one.
      const float t = format == kFormatXy ? angles[i - 1] : out.start + static_cast<float>(i - 1) * out.step;
      EXPECT_NEAR(rawdata_test::Pattern().y_obs[i], 100.0f * ExpectedSlitFactor(t), 0.01f) << format << " " << i;
    }
  }
}

// The decimals most angles of an xy, xyw or epf file are written with, an exponent counted, make
// the angles' written resolution (15.020 has three however its value reads), whatever one line
// carries; txt spaces its points evenly and tells none.
TEST(ReadXy, AnglesTellTheDecimalsTheyAreWrittenWith) {
  test::ScratchDir dir;
  const struct {
    int format;
    const char* text;
    // -1 means that the format gives no written resolution; the resolution is then 0.
    int decimals;
    float resolution;
  } cases[] = {
      {kFormatXy, "15.020 100\n15.040 100\n15.06 100\n", 3, 0.001f},
      // One line written with more decimals than the others, at the start, in the middle, at the end.
      {kFormatXy, "15.005 100\n15.02 100\n15.03 100\n15.05 100\n", 2, 0.01f},
      {kFormatXy, "15.01 100\n15.02 100\n15.035 100\n15.05 100\n", 2, 0.01f},
      {kFormatXy, "15.01 100\n15.02 100\n15.03 100\n15.045 100\n", 2, 0.01f},
      {kFormatXy, "15 100\n15.5 100\n16 100\n16.5 100\n", 1, 0.1f},  // as many with one as with none
      {kFormatXy, "15.0200 100\n     Angle\n15.02 100\n15.04 100\n", 2, 0.01f},  // from the restart on
      {kFormatXy, "1.5020E1 100\n1.5035e+1 100\n150.60e-1 100\n", 3, 0.001f},
      {kFormatXyw, "15.0200 100 100\n15.04 100 100\n", 4, 0.0001f},
      {kFormatTxt, "15.020 100\n15.04 100\n15.06 100\n", -1, 0.0f},
  };
  // An exponent shifts the decimals it is written with: 1.5020E1 has 4 - 1 = 3 and 150.60e-1 has 2
  // + 1 = 3. When two numbers of decimals are equally frequent the larger wins, so 15.0200 and
  // 15.04 give 4, and the four angles with one or no decimal give 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(test::WriteFileBytes(dir / "d.xy", c.text));
    ReadPaths({.format = c.format, .data = (dir / "d.xy").string()});
    // The file with the restart line keeps the two points after it; the decimals are taken from
    // those, so the 15.0200 in front of it has no say.
    ASSERT_GE(rawdata_test::Pattern().point_count, 2);
    EXPECT_EQ(rawdata_test::Pattern().angle_decimals, c.decimals);
    // The resolution is one unit in the last written decimal: 3 decimals make 0.001.
    EXPECT_FLOAT_EQ(rawdata_test::Pattern().AngleResolution(), c.resolution);
  }
}

TEST(ReadXy, RestartLinesSinglePointAndCapacity) {
  test::ScratchDir dir;
  struct Case {
    std::string text;
    int points;
    // The full list of console lines; an empty list requires silence.
    std::vector<std::string> lines;
  };
  // A line with Angle throws away the points before it, so the first case keeps 20, 20.5 and 20.75
  // out of five. The steps there are uneven, which xy allows. A file that ends right after such a
  // line has no points and gives no message, while a single point or two equal angles are reported
  // as errors.
  const Case cases[] = {
      {"10 1\n10.1 2\n     Angle\n20 5\n20.5 6\n20.75 7\n", 3, {}},
      {"10 1\n10.1 2\n     Angle\n", 0, {}},
      {"12.5 340\n", 0,
       {" Error reading xy data file d.xy in " + dir.path().string() + ": it holds one data point, and a pattern needs two"}},
      {"12.5 340\n12.5 350\n", 0,
       {" Error reading xy data file d.xy in " + dir.path().string() +
        ": its angles run from 12.5 (point 1) to 12.5 (point 2), and they must rise"}},
      {"Counts\n", 0, {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(test::WriteFileBytes(dir / "d.xy", c.text));
    const Outcome out = ReadPaths({.format = kFormatXy, .data = (dir / "d.xy").string()});
    EXPECT_EQ(rawdata_test::Pattern().point_count, c.points) << c.text;
    EXPECT_EQ(out.lines, c.lines) << c.text;
  }
  // Past the capacity the first points are kept and the console says so; a file that ends at
  // the capacity (an end marker, text or blank lines after it) says nothing.
  const std::string cut_line = " Warning: More than 19990 points, the first 19990 are kept";
  struct Big {
    int points;
    // Text put after the numbered points, to see whether the reader takes what follows the last
    // point it can hold for a further point.
    const char* tail;
    int format;
    std::vector<std::string> lines;
  };
  // The warning depends on whether a further point really follows. In xy, words and blank lines
  // are passed over, so the 30000 after them is point 19991 and the cut is reported; after the
  // line ceo nothing more is looked at. In xyw a blank line ends the points, so the 30000 behind
  // it does not count.
  const Big bigs[] = {
      {25000, "", kFormatXy, {cut_line}},
      {19991, "", kFormatXy, {cut_line}},
      {19990, "\n\nend of scan\n", kFormatXy, {}},
      {19990, "ceo\n1 2\n", kFormatXy, {}},
      {19990, "no number\n\n30000 1\n", kFormatXy, {cut_line}},
      {19991, "", kFormatXyw, {cut_line}},
      {19990, "\n30000 1 1\n", kFormatXyw, {}},
  };
  for (const Big& b : bigs) {
    std::string big;
    // The angles rise by 1 from 10, so point 19990 is at 19999 and the 30000 in the tails still
    // lies above it. xyw lines need a third number, or they would be skipped as giving no
    // variance.
    for (int i = 0; i < b.points; ++i) big += std::to_string(10 + i) + (b.format == kFormatXyw ? " 5 5\n" : " 5\n");
    big += b.tail;
    ASSERT_TRUE(test::WriteFileBytes(dir / "big.xy", big));
    const Outcome out = ReadPaths({.format = b.format, .data = (dir / "big.xy").string()});
    EXPECT_EQ(rawdata_test::Pattern().point_count, 19990) << b.points << b.tail;
    EXPECT_EQ(out.lines, b.lines) << b.points << b.tail;
  }
}

TEST(ReadXy, OpenFailures) {
  // The data file that does not open is named with the folder it was looked for in (its own
  // directory, or the current one before a relative name) and the reason.
  const std::string here = std::filesystem::current_path().string();
  // DataPath of an empty name can end in a slash, while the message names the folder without one;
  // the loop below takes it off. The last entry of the table needs this, as it gives a folder in
  // place of a file.
  std::string data_folder = test::DataPath("").string();
  while (data_folder.ends_with('/')) data_folder.pop_back();
  // First the path as handed to the reader, then the rest of the message. A relative path is
  // completed with the current folder, also when it has a folder of its own in front:
  // sub/no_such.xy is looked for in the sub folder of the current one.
  const std::pair<std::string, std::string> missing[] = {
      {rawdata_test::Fixture("no_such.xy"),
       "no_such.xy in " + test::DataPath("rawdata").string() + ": there is no such file"},
      {"no_such.xy", "no_such.xy in " + here + ": there is no such file"},
      {"sub/no_such.xy", "no_such.xy in " + here + "/sub: there is no such file"},
      {test::DataPath("rawdata").string(), "rawdata in " + data_folder + ": it is a folder"},
  };
  for (const auto& [path, named] : missing) {
    // ReadPaths passes the names on as they are, which the relative ones here need; Read would
    // look for them among the fixtures.
    const Outcome data = ReadPaths({.format = kFormatXy, .data = path});
    EXPECT_EQ(data.lines, std::vector<std::string>{" Error opening xy data file " + named});
  }
}

// The third column means different things: a variance in xyw, which is taken as it stands, and an
// e.s.d. in epf, which is squared. The variance 121 of the epf sample belongs to an e.s.d. of 11.
TEST(ReadXyw, VariancesFromThirdColumn) {
  struct Case {
    int format;
    const char* name;
    std::vector<float> variances;
  };
  const Case cases[] = {
      {kFormatXyw, "sample.xyw", {100, 144, 9}},
      {kFormatEpf, "sample.epf", {100, 121, 9}},
  };
  for (const Case& c : cases) {
    // Scheme 0 is asked for on purpose: these files bring their own variances, and 2 must still
    // come back.
    const Outcome out = Read({.format = c.format, .data = c.name, .weighting = 0});
    ASSERT_EQ(rawdata_test::Pattern().point_count, 3) << c.name;
    EXPECT_EQ(Slice(rawdata_test::Pattern().two_theta), (std::vector<float>{10.00f, 10.02f, 10.04f}));
    EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{100, 120, 130}));
    EXPECT_EQ(Slice(rawdata_test::Pattern().weight), c.variances) << c.name;
    EXPECT_EQ(out.step, (10.04f - 10.0f) / 2.0f);
    EXPECT_EQ(out.weighting, 2);
  }
}

TEST(ReadXyw, BackgroundAndFailures) {
  // The background's third number may be left out; it is not used.
  Read({.format = kFormatXyw, .data = "sample.xyw", .background = "sample_background.xyw"});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 3);
  EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{70, 90, 100}));
  // The variances stay those of the third column although 30 was taken off each count; unlike xy
  // without a weights file, nothing is added for the background.
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{100, 144, 9}));
  test::ScratchDir dir;
  // A blank line ends the points of an xyw file, so one at the very top leaves none, and the two
  // good lines below it are not reached. The result is an empty pattern without a message.
  ASSERT_TRUE(test::WriteFileBytes(dir / "lead.xyw", "\n10 1 1\n10.1 2 2\n"));
  const Outcome lead = ReadPaths({.format = kFormatXyw, .data = (dir / "lead.xyw").string()});
  EXPECT_EQ(rawdata_test::Pattern().point_count, 0);
  EXPECT_TRUE(lead.lines.empty());
}

// One pattern read from files a case writes into a scratch folder, and what the read gives.
struct PatternCase {
  // Also picks the extension of the files, and so the names that the expected lines must use.
  int format;
  std::string data;
  std::string weights;  // weighting scheme 2 when given
  std::string background;
  // 0 for a read that is refused, also when some points of the data file had been read by then.
  int points;
  std::vector<float> y_obs;  // checked when given
  std::vector<std::string> lines;  // '@' stands for the scratch folder
};

// Writes the files of each case as d, w and b with the extension of the format, reads them in one
// go and compares the result. The scratch folder is shared by the cases, so files of earlier cases
// may still lie there; they do no harm because a request names only the files its own case has
// written.
void ReadPatternCases(const std::vector<PatternCase>& cases) {
  test::ScratchDir dir;
  // Indexed by the format code, with nothing at 0, which is no format. The two entries of xyw and
  // of xy are there because epf and txt files are written under those extensions: an epf case has
  // to expect d.xyw and a txt case d.xy. A new format code needs an entry here, or the lookup runs
  // past the end.
  const char* extension[] = {"", "std", "udf", "xrdml", "gdf", "xy", "xyw", "xyw", "xy"};
  for (const PatternCase& c : cases) {
    // The texts of the three files are the only name a case has, so they are shown with a failure.
    SCOPED_TRACE(c.data + "|" + c.weights + "|" + c.background);
    const std::string ext = extension[c.format];
    rawdata_test::Request r{.format = c.format, .data = (dir / ("d." + ext)).string()};
    ASSERT_TRUE(test::WriteFileBytes(r.data, c.data));
    // An empty text means that the case has no such file, so a file that exists but is empty
    // cannot be expressed through this table.
    if (!c.weights.empty()) {
      r.weights = (dir / ("w." + ext)).string();
      // Without scheme 2 the weights would not be asked for, and the case would pass or fail on
      // the data alone.
      r.weighting = 2;
      ASSERT_TRUE(test::WriteFileBytes(r.weights, c.weights));
    }
    if (!c.background.empty()) {
      r.background = (dir / ("b." + ext)).string();
      ASSERT_TRUE(test::WriteFileBytes(r.background, c.background));
    }
    const Outcome out = ReadPaths(r);
    EXPECT_EQ(rawdata_test::Pattern().point_count, c.points);
    // An empty list skips the check, so a case that expects no points relies on the point count.
    if (!c.y_obs.empty()) {
      EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), c.y_obs);
    }
    // A copy, as the cases are const and the folder differs from run to run.
    std::vector<std::string> lines = c.lines;
    for (std::string& line : lines) line = PlaceFolder(line, dir.path().string());
    // The whole list is compared, so a warning too many, one missing or two in the wrong order
    // fail the case as well.
    EXPECT_EQ(out.lines, lines);
  }
}

// The files of the tables below.
const std::string kStdTen = "10 0.02\n     100     110     120     130     140     150     160     170     180     190\n";
const std::string kUdfHead = "DataAngleRange,  10.0000,  10.1400,/\nScanStepSize, 0.020,/\nRawScan\n";
const std::string kUdfEight = "     100,     200,     300,     400,     500,     600,     700,     800,\n";
const std::string kGdfHead = "1\n2\n3\n4\n5\n6\n7\n8\n9\n<endc>\n  10.0\n  10.06\n  0.02\na\nb\nc\n";
// One point a line without a head, so point n stands on line n. It serves as good data in cases
// where a weights or background file is at fault.
const std::string kXyFour = "10.00 100\n10.02 110\n10.04 120\n10.06 130\n";
const std::string kXrdmlHead =
    "<xrdMeasurement>\n <positions axis=\"2Theta\" unit=\"deg\">\n  <startPosition>10.00</startPosition>\n"
    "  <endPosition>10.06</endPosition>\n </positions>\n <intensities unit=\"counts\">";
const std::string kXrdmlTail = "</intensities>\n</xrdMeasurement>\n";
// Begins at the comma after the quoted line and ends before the consequence, which differs by
// format: lines skipped, or the points ending there.
const std::string kSkipped = ", does not read as numbers; ";
// Follows the number of skipped lines for txt data. Leaving out a line of an evenly spaced format
// shifts the angles of the points after it, which does not happen in xy, where each point has its
// own angle.
const std::string kTxtMoved =
    ", and the points after a skipped line moved, as txt spaces the points evenly from the first angle to the last";

// An xyw file of four lines whose third is `line`.
std::string XywWithThirdLine(const std::string& line) { return "10.00 100 100\n10.02 120 144\n" + line + "\n10.06 140 16\n"; }
// The console line of that third line, which is passed over.
std::string XywThirdLineSkipped(const std::string& line, const std::string& why) {
  // The '@' is left in place for ReadPatternCases to fill in. The line number is fixed at 3 and
  // the number of skipped lines at 1, so this fits the files of XywWithThirdLine and no others.
  return " Warning: xyw/epf data file d.xyw in @, line 3 \"" + line + "\", " + why + "; 1 such line skipped";
}

// A count or an angle written as nan, inf, a word or a mark ("*", "--", "1.#QNAN"), a count left
// out, or a variance or an e.s.d. below 0, makes its line one that does not read, in every format
// and every file of a pattern: the format's rule for such lines holds (skipped in xy, txt, xyw and
// epf data, the end of the points elsewhere), the first is named with its file, line number and
// text, and the lines passed over are counted. A pattern left with fewer than two points, and a
// weights or background file left shorter than the data, stop with the file named.
TEST(ReadRawData, ValuesThatAreNotNumbers) {
  // The reason for a line with a mark or word in it; a value that is missing or below 0 gets its
  // own reason in the cases.
  const std::string no_number = "does not read as numbers";
  const std::vector<PatternCase> cases = {
      // xy and txt data: the line is skipped, whatever the word.
      {kFormatXy, "10.00 100\n10.02 nan\n10.04 130\n", "", "", 2, {100, 130},
       {" Warning: xy data file d.xy in @, line 2 \"10.02 nan\"" + kSkipped + "1 such line skipped"}},
      {kFormatTxt, "10.00 100\n10.02 inf\n10.03 -inf\n10.04 abc\n10.05 NaN\n10.06 130\n", "", "", 2, {100, 130},
       {" Warning: xy data file d.xy in @, line 2 \"10.02 inf\"" + kSkipped + "4 such lines skipped" + kTxtMoved}},
      {kFormatXy, "nan 100\n10.00 100\n10.02 110\n", "", "", 2, {100, 110},
       {" Warning: xy data file d.xy in @, line 1 \"nan 100\"" + kSkipped + "1 such line skipped"}},
      {kFormatXy, "10.00 100\n10.01 \x1B[31mnan\n10.02 110\n", "", "", 2, {100, 110},
       {" Warning: xy data file d.xy in @, line 2 \"10.01 <1B>[31mnan\"" + kSkipped + "1 such line skipped"}},
      {kFormatXy, "10.00 nan\n10.02 nan\n10.04 nan\n", "", "", 0, {},
       {" Warning: xy data file d.xy in @, line 1 \"10.00 nan\"" + kSkipped + "3 such lines skipped"}},
      // A count left out, or written as a mark of some program: no count of 0, 1 or -1.
      {kFormatXy, "10.00 100\n10.01\n10.02 *\n10.03 --\n10.04 1.#QNAN\n10.05 1.#INF\n10.06 -1.#IND\n10.07 - 5\n10.08 130\n",
       "", "", 2, {100, 130},
       {" Warning: xy data file d.xy in @, line 2 \"10.01\"" + kSkipped + "7 such lines skipped"}},
      {kFormatXy, "10.00 100\n10.02 1e39\n10.04 130\n", "", "", 2, {100, 130},
       {" Warning: xy data file d.xy in @, line 2 \"10.02 1e39\", does not read as numbers: \"1e39\" is out of range; 1 "
        "such line skipped"}},
      {kFormatStd, kStdTen + "     200    1e39     220\n", "", "", 10, {},
       {" Warning: standard data file d.std in @, line 3 \"     200    1e39     220\", does not read as numbers: "
        "\"1e39\" is out of range; the points end there, 1 line from it on not read"}},
      {kFormatTxt, "10.00 100\n10.02 130\n10.04 1.#INF\n10.06 140\n", "", "", 3, {100, 130, 140},
       {" Warning: xy data file d.xy in @, line 3 \"10.04 1.#INF\"" + kSkipped + "1 such line skipped" + kTxtMoved}},
      // xy weights and background files: the points end at the line, and a file left shorter
      // than the data is refused.
      {kFormatXy, kXyFour, "10.00 100\n10.02 110\n10.04 120\nnan nan\n10.06 130\n", "", 0, {},
       {" Warning: xy weighting file w.xy in @, line 4 \"nan nan\"" + kSkipped +
            "the points end there, 2 lines from it on not read",
        " Error reading xy weighting file w.xy in @: its points end at line 3 with its point 3, before the data's "
        "point 4 at 2theta 10.06 (the data hold 4)"}},
      {kFormatXy, kXyFour, "10.00 nan\n10.02 nan\n10.04 nan\n10.06 nan\n", "", 0, {},
       {" Warning: xy weighting file w.xy in @, line 1 \"10.00 nan\"" + kSkipped +
        "the points end there, 4 lines from it on not read"}},
      {kFormatXy, kXyFour, "", "10.00 10\n10.02 10\n10.04 10\n10.06 abc\n", 0, {},
       {" Warning: xy background file b.xy in @, line 4 \"10.06 abc\"" + kSkipped +
            "the points end there, 1 line from it on not read",
        " Error reading xy background file b.xy in @: its points end at line 3 with its point 3, before the data's "
        "point 4 at 2theta 10.06 (the data hold 4)"}},
      {kFormatXy, kXyFour, "", "10.00 10\n10.02 -inf\n10.04 10\n10.06 10\n", 0, {},
       {" Warning: xy background file b.xy in @, line 2 \"10.02 -inf\"" + kSkipped +
            "the points end there, 3 lines from it on not read",
        " Error reading xy background file b.xy in @: its points end at line 1 with its point 1, before the data's "
        "point 2 at 2theta 10.02 (the data hold 4)"}},
      {kFormatXy, kXyFour, "", "10.00 10\n10.02 --\n10.04 10\n10.06 10\n", 0, {},
       {" Warning: xy background file b.xy in @, line 2 \"10.02 --\"" + kSkipped +
            "the points end there, 3 lines from it on not read",
        " Error reading xy background file b.xy in @: its points end at line 1 with its point 1, before the data's "
        "point 2 at 2theta 10.02 (the data hold 4)"}},
      // A variance of a weights file is a number, 0 (the variance of a count of 0) or above.
      {kFormatXy, kXyFour, "10.00 100\n10.02 0\n10.04 120\n10.06 130\n", "", 4, {}, {}},
      {kFormatTxt, kXyFour, "10.00 100\n10.02 110\n10.04 -50\n10.06 130\n", "", 0, {},
       {" Warning: xy weighting file w.xy in @, line 3 \"10.04 -50\", gives a variance of -50, and a variance must "
        "be 0 or above; the points end there, 2 lines from it on not read",
        " Error reading xy weighting file w.xy in @: its points end at line 2 with its point 2, before the data's "
        "point 3 at 2theta 10.04 (the data hold 4)"}},
      {kFormatXy, kXyFour, "10.00 100\n10.02\n10.04 120\n10.06 130\n", "", 0, {},
       {" Warning: xy weighting file w.xy in @, line 2 \"10.02\", gives no variance; the points end there, 3 lines "
        "from it on not read",
        " Error reading xy weighting file w.xy in @: its points end at line 1 with its point 1, before the data's "
        "point 2 at 2theta 10.02 (the data hold 4)"}},
      {kFormatXy, kXyFour, "10.00 100\n10.02 1.#QNAN\n10.04 120\n10.06 130\n", "", 0, {},
       {" Warning: xy weighting file w.xy in @, line 2 \"10.02 1.#QNAN\"" + kSkipped +
            "the points end there, 3 lines from it on not read",
        " Error reading xy weighting file w.xy in @: its points end at line 1 with its point 1, before the data's "
        "point 2 at 2theta 10.02 (the data hold 4)"}},
      // xyw and epf: a line whose count, variance or e.s.d. is not a number, or whose variance or
      // e.s.d. lies below 0, is passed over, and the points after it are read; a variance or an
      // e.s.d. of 0 is that of a count of 0, and its point is read.
      {kFormatXyw, "10.00 100 100\n10.02 120 144\n10.04 130 nan\n10.06 140 16\n", "", "", 3, {100, 120, 140},
       {" Warning: xyw/epf data file d.xyw in @, line 3 \"10.04 130 nan\"" + kSkipped + "1 such line skipped"}},
      {kFormatEpf, "10.00 nan 10\n10.02 nan 11\n", "", "", 0, {},
       {" Warning: xyw/epf data file d.xyw in @, line 1 \"10.00 nan 10\"" + kSkipped + "2 such lines skipped"}},
      {kFormatXyw, XywWithThirdLine("10.04 130"), "", "", 3, {100, 120, 140},
       {XywThirdLineSkipped("10.04 130", "gives no variance")}},
      {kFormatXyw, XywWithThirdLine("10.04 130 *"), "", "", 3, {100, 120, 140},
       {XywThirdLineSkipped("10.04 130 *", no_number)}},
      {kFormatXyw, XywWithThirdLine("10.04 -- 9"), "", "", 3, {100, 120, 140},
       {XywThirdLineSkipped("10.04 -- 9", no_number)}},
      {kFormatXyw, XywWithThirdLine("10.04 1.#QNAN 9"), "", "", 3, {100, 120, 140},
       {XywThirdLineSkipped("10.04 1.#QNAN 9", no_number)}},
      {kFormatEpf, XywWithThirdLine("10.04 130 1.#INF"), "", "", 3, {100, 120, 140},
       {XywThirdLineSkipped("10.04 130 1.#INF", no_number)}},
      {kFormatEpf, XywWithThirdLine("10.04 -1.#IND 3"), "", "", 3, {100, 120, 140},
       {XywThirdLineSkipped("10.04 -1.#IND 3", no_number)}},
      {kFormatXyw, XywWithThirdLine("10.04 130 0"), "", "", 4, {100, 120, 130, 140}, {}},
      {kFormatEpf, XywWithThirdLine("10.04 130 0.0"), "", "", 4, {100, 120, 130, 140}, {}},
      {kFormatXyw, XywWithThirdLine("10.04 130 -50"), "", "", 3, {100, 120, 140},
       {XywThirdLineSkipped("10.04 130 -50", "gives a variance of -50, and a variance must be 0 or above")}},
      {kFormatEpf, XywWithThirdLine("10.04 130 -5"), "", "", 3, {100, 120, 140},
       {XywThirdLineSkipped("10.04 130 -5", "gives an e.s.d. of -5, and an e.s.d. must be 0 or above")}},
      // Each such line is counted, the first named.
      {kFormatXyw, "10.00 100 100\n10.02 120 -1\n10.04 130 nan\n10.06 140 16\n10.08 150\n", "", "", 2, {100, 140},
       {" Warning: xyw/epf data file d.xyw in @, line 2 \"10.02 120 -1\", gives a variance of -1, and a variance must "
        "be 0 or above; 3 such lines skipped"}},
      {kFormatXyw, "10.00 100 100\n10.02 120 144\n10.04 130 9\n", "", "10.00 10 0\n10.02 10 0\n10.04 inf 0\n", 0, {},
       {" Warning: xyw/epf background file b.xyw in @, line 3 \"10.04 inf 0\"" + kSkipped +
            "the points end there, 1 line from it on not read",
        " Error reading xyw/epf background file b.xyw in @: its points end at line 2 with its point 2, before the "
        "data's point 3 at 2theta 10.04 (the data hold 3)"}},
      // std: the counts end at the line.
      {kFormatStd, kStdTen + "     200     nan     220     230     240     250     260     270     280     290\n", "", "",
       10, {100, 110, 120, 130, 140, 150, 160, 170, 180, 190},
       {" Warning: standard data file d.std in @, line 3 \"     200     nan     220     230     240     250     260     "
        "270     280     290\"" + kSkipped + "the points end there, 1 line from it on not read"}},
      {kFormatStd, "10 0.02\n     nan\n     nan\n", "", "", 0, {},
       {" Warning: standard data file d.std in @, line 2 \"     nan\"" + kSkipped +
        "the points end there, 2 lines from it on not read"}},
      {kFormatStd, kStdTen + "     200      --     220\n", "", "", 10, {100, 110, 120, 130, 140, 150, 160, 170, 180, 190},
       {" Warning: standard data file d.std in @, line 3 \"     200      --     220\", count 2 of the line, \"--\", is "
        "not a number; the points end there, 1 line from it on not read"}},
      {kFormatStd, kStdTen + "     200       .     220\n", "", "", 10, {},
       {" Warning: standard data file d.std in @, line 3 \"     200       .     220\", count 2 of the line, \".\", is "
        "not a number; the points end there, 1 line from it on not read"}},
      {kFormatStd, kStdTen + "     200       *     220\n", "", "", 10, {},
       {" Warning: standard data file d.std in @, line 3 \"     200       *     220\"" + kSkipped +
        "the points end there, 1 line from it on not read"}},
      {kFormatStd, kStdTen + "     200  1.#INF     220\n", "", "", 10, {},
       {" Warning: standard data file d.std in @, line 3 \"     200  1.#INF     220\"" + kSkipped +
        "the points end there, 1 line from it on not read"}},
      {kFormatStd, kStdTen, "weights\n     inf\n", "", 0, {},
       {" Warning: standard weights file w.std in @, line 2 \"     inf\"" + kSkipped +
        "the points end there, 1 line from it on not read"}},
      {kFormatStd, kStdTen, "", "background\n     nan\n", 0, {},
       {" Warning: standard background file b.std in @, line 2 \"     nan\"" + kSkipped +
        "the points end there, 1 line from it on not read"}},
      // A std variance is 0 or above; a blank field gives none where the data give a count.
      {kFormatStd, kStdTen, "weights\n      50      60       0      80      90     100     110     120     130     140\n",
       "", 10, {}, {}},
      {kFormatStd, kStdTen + "     200\n", "weights\n" + kStdTen.substr(8) + "     -50\n", "", 0, {},
       {" Warning: standard weights file w.std in @, line 3 \"     -50\", count 1 of the line, \"-50\", is a variance "
        "below 0; the points end there, 1 line from it on not read",
        " Error reading standard weights file 1 w.std in @: its points end at line 2 with its point 10, before the "
        "data's point 11 at 2theta 10.2 (the data hold 11)"}},
      {kFormatStd, kStdTen, "weights\n      50      60              80      90     100     110     120     130     140\n",
       "", 0, {},
       {" Warning: standard weights file w.std in @, line 2 \"      50      60              80      90     100     110 "
        "    120     130     140\", count 3 of the line is blank, and the data give a count there; give its variance "
        "(0 or above); the points end there, 1 line from it on not read"}},
      // On the last line too, up to the data's last count; the blank fields after it need none.
      {kFormatStd, kStdTen + "     200     210\n", "weights\n" + kStdTen.substr(8) + "      50\n", "", 0, {},
       {" Warning: standard weights file w.std in @, line 3 \"      50\", count 2 of the line is blank, and the data "
        "give a count there; give its variance (0 or above); the points end there, 1 line from it on not read",
        " Error reading standard weights file 1 w.std in @: its points end at line 2 with its point 10, before the "
        "data's point 11 at 2theta 10.2 (the data hold 12)"}},
      {kFormatStd, kStdTen + "     200     210\n", "weights\n" + kStdTen.substr(8) + "      50      60\n", "", 20, {},
       {}},
      // udf: the counts end at the line.
      {kFormatUdf, kUdfHead + kUdfEight + "     900,     nan,    1100,\n", "", "", 8,
       {100, 200, 300, 400, 500, 600, 700, 800},
       {" Warning: udf data file d.udf in @, line 5 \"     900,     nan,    1100,\"" + kSkipped +
        "the points end there, 1 line from it on not read"}},
      {kFormatUdf, kUdfHead + kUdfEight + "     900,      --,    1100,\n", "", "", 8, {},
       {" Warning: udf data file d.udf in @, line 5 \"     900,      --,    1100,\", count 2 of the line, \"--\", is "
        "not a number; the points end there, 1 line from it on not read"}},
      {kFormatUdf, kUdfHead + kUdfEight, "", kUdfHead + "     abc\n", 0, {},
       {" Warning: udf background file b.udf in @, line 4 \"     abc\"" + kSkipped +
        "the points end there, 1 line from it on not read"}},
      // gdf: the counts end at the line; one count left is no pattern.
      {kFormatGdf, kGdfHead + "     100\n     nan\n     300\n", "", "", 0, {},
       {" Warning: gdf data file d.gdf in @, line 18 \"     nan\"" + kSkipped +
            "the points end there, 2 lines from it on not read",
        " The raw data file d.gdf in @ leaves the pattern one point; a pattern needs at least two"}},
      {kFormatGdf, kGdfHead + "     100\n     200\n        \n     300\n", "", "", 2, {100, 200},
       {" Warning: gdf data file d.gdf in @, line 19 \"\"" + kSkipped + "the points end there, 2 lines from it on not read"}},
      {kFormatGdf, kGdfHead + "     100\n     200\n       -\n     300\n", "", "", 2, {100, 200},
       {" Warning: gdf data file d.gdf in @, line 19 \"       -\"" + kSkipped +
        "the points end there, 2 lines from it on not read"}},
      {kFormatGdf, kGdfHead + "     100\n     200\n     300\n", kGdfHead + "     100\n     200\n    -inf\n", "", 0, {},
       {" Warning: gdf weighting file w.gdf in @, line 19 \"    -inf\"" + kSkipped +
            "the points end there, 1 line from it on not read",
        " Error reading gdf weighting file w.gdf in @: its points end at line 18 with its point 2, before the data's "
        "point 3 at 2theta 10.04 (the data hold 3)"}},
      {kFormatGdf, kGdfHead + "     100\n     200\n     300\n", kGdfHead + "     100\n       0\n     300\n", "", 3, {},
       {}},
      {kFormatGdf, kGdfHead + "     100\n     200\n     300\n", kGdfHead + "     100\n      -5\n     300\n", "", 0, {},
       {" Warning: gdf weighting file w.gdf in @, line 18 \"      -5\", gives a variance of -5, and a variance must be "
        "0 or above; the points end there, 2 lines from it on not read",
        " Error reading gdf weighting file w.gdf in @: its points end at line 17 with its point 1, before the data's "
        "point 2 at 2theta 10.02 (the data hold 3)"}},
      // xrdml: a count that is not a number, or beyond a 4-byte real, fails the file.
      {kFormatXrdml, kXrdmlHead + "100 110 120 130" + kXrdmlTail, "", kXrdmlHead + "10 nan 10 10" + kXrdmlTail, 0, {},
       {" Error reading xrdml background file b.xrdml in @: count 2 of line 6, \"nan\", is not a number"}},
      {kFormatXrdml, kXrdmlHead + "100 -- 120 130" + kXrdmlTail, "", "", 0, {},
       {" Error reading xrdml data file d.xrdml in @: count 2 of line 6, \"--\", is not a number"}},
      {kFormatXrdml, kXrdmlHead + "100 1e39 120 130" + kXrdmlTail, "", "", 0, {},
       {" Error reading xrdml data file d.xrdml in @: count 2 of line 6, \"1e39\", is a number beyond the range of a "
        "4-byte real"}},
  };
  ReadPatternCases(cases);
}

// The angles of an xyw or epf file rise from line to line, as those of an xy file do.
TEST(ReadXyw, AnglesMustRise) {
  ReadPatternCases({{kFormatXyw, "10.00 100 100\n10.04 120 144\n10.02 130 9\n10.06 140 16\n", "", "", 0, {},
                     {" Error reading xyw/epf data file d.xyw in @: line 3 \"10.02 130 9\" gives 2theta 10.02, not above "
                      "the 10.04 of line 2; the angles of the points must rise"}}});
}

// The angles of a pattern are its data file's: a weights or background file gives a value at
// each of them, and one that gives another angle, another scan or ends before the data do is
// refused, naming the file, its line and the data's angle there.
TEST(ReadRawData, SideFilesGiveAValueAtEachDataPoint) {
  // The margin for an angle is a tenth of the step, 0.002 for steps of 0.02. The background at
  // 10.001 and 10.019 is off by 0.001 and accepted, while 10.06 against 10.04 is refused. That
  // accepted file also has a fifth line at 10.08 which the data lack: a side file may be longer
  // than the data, but not shorter. No factor is set there, and the full 10 comes off each count,
  // 100 to 90. The substr(8) takes the 8 characters of the first line off kStdTen, so that its
  // counts can follow another title line.
  const std::vector<PatternCase> cases = {
      {kFormatXy, kXyFour, "10.10 100\n10.12 110\n10.14 120\n10.16 130\n", "", 0, {},
       {" Error reading xy weighting file w.xy in @: line 1 \"10.10 100\" gives 2theta 10.1, and the data's point 1 "
        "is at 2theta 10; give the data's angles, one line a point"}},
      {kFormatTxt, kXyFour, "", "10.00 10\n10.02 10\n10.06 10\n10.08 10\n", 0, {},
       {" Error reading xy background file b.xy in @: line 3 \"10.06 10\" gives 2theta 10.06, and the data's point 3 "
        "is at 2theta 10.04; give the data's angles, one line a point"}},
      // Within a tenth of a step the angle is the data's.
      {kFormatXy, kXyFour, "", "10.001 10\n10.019 10\n10.04 10\n10.06 10\n10.08 10\n", 4, {90, 100, 110, 120}, {}},
      {kFormatXy, kXyFour, "10.00 100\n10.02 110\n", "", 0, {},
       {" Error reading xy weighting file w.xy in @: its points end at line 2 with its point 2, before the data's "
        "point 3 at 2theta 10.04 (the data hold 4)"}},
      {kFormatXy, kXyFour, "", "10.00 10\n10.02 10\n10.04 10\n", 0, {},
       {" Error reading xy background file b.xy in @: its points end at line 3 with its point 3, before the data's "
        "point 4 at 2theta 10.06 (the data hold 4)"}},
      {kFormatXyw, "10.00 100 100\n10.02 120 144\n10.04 130 9\n", "", "9.00 10\n10.02 10\n10.04 10\n", 0, {},
       {" Error reading xyw/epf background file b.xyw in @: line 1 \"9.00 10\" gives 2theta 9, and the data's point 1 "
        "is at 2theta 10; give the data's angles, one line a point"}},
      {kFormatStd, kStdTen + "     200\n", "weights\n" + kStdTen.substr(8), "", 0, {},
       {" Error reading standard weights file 1 w.std in @: its points end at line 2 with its point 10, before the "
        "data's point 11 at 2theta 10.2 (the data hold 11)"}},
      {kFormatStd, kStdTen + "     200     210\n", "", "background\n" + kStdTen.substr(8), 0, {},
       {" Error reading standard background file 1 b.std in @: its points end at line 2 with its point 10, before "
        "the data's point 11 at 2theta 10.2 (the data hold 12)"}},
      {kFormatUdf, kUdfHead + kUdfEight + "     900,\n", "", kUdfHead + kUdfEight, 0, {},
       {" Error reading udf background udf file b.udf in @: its points end at line 4 with its point 8, before the "
        "data's point 9 at 2theta 10.16 (the data hold 9)"}},
      {kFormatGdf, kGdfHead + "     100\n     200\n     300\n",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n<endc>\n  12.0\n  12.04\n  0.02\na\nb\nc\n      50\n      60\n      70\n", "", 0, {},
       {" Error reading gdf weighting file 3 w.gdf in @: its scan starts at 2theta 12 in steps of 0.02 (lines 11 and "
        "13), and the data's starts at 2theta 10 in steps of 0.02; give the data's scan"}},
      {kFormatGdf, kGdfHead + "     100\n     200\n     300\n", "", kGdfHead + "      10\n      10\n", 0, {},
       {" Error reading gdf background file b.gdf in @: its points end at line 18 with its point 2, before the data's "
        "point 3 at 2theta 10.04 (the data hold 3)"}},
  };
  // What counts as the end of the data is the last written count, not the last field: the std data
  // with 11 counts need 11 variances, and the blank rest of that line asks for none. For std, udf
  // and gdf, which have no angle at each count, the messages work out the angle from start and
  // step, so point 11 is at 10 + 10 · 0.02 = 10.2. A gdf side file has a scan of its own, and its
  // start is compared before its counts matter.
  ReadPatternCases(cases);
}

}  // namespace
}  // namespace torval
