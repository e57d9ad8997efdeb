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
using rawdata_test::Read;
using rawdata_test::ReadPaths;
using rawdata_test::Slice;

TEST(ReadGdf, CountsAndScale) {
  for (const char* name : {"sample.gdf", "sample_crlf.gdf"}) {
    const Outcome out = Read({.format = kFormatGdf, .data = name});
    ASSERT_EQ(rawdata_test::Pattern().point_count, 4) << name;
    EXPECT_FLOAT_EQ(out.start, 10.0f);
    EXPECT_FLOAT_EQ(out.step, 0.02f);
    EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{400, 500, 0, 700})) << name;
    EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{100, 200, -300, 400})) << name;
    // Line 22, " 1.5", is no whole count: the counts end there, the lines from it on unread.
    EXPECT_EQ(out.lines, (std::vector<std::string>{
                             " Warning: gdf data file " + std::string(name) + " in " + test::DataPath("rawdata").string() +
                                 ", line 22 \" 1.5\", does not read as numbers; the points end there, 2 lines from it "
                                 "on not read",
                             " Intensity below or equal to zero at       3      300. added to all intensities."}));
    EXPECT_EQ(out.weighting, 2);
  }
}

TEST(ReadGdf, WeightingFileCutsAndReplacesScale) {
  const Outcome out = Read({.format = kFormatGdf, .data = "sample.gdf", .weights = "sample_weights.gdf", .weighting = 2});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 2);
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{50, 60}));
  EXPECT_FLOAT_EQ(out.start, 12.0f);
  EXPECT_FLOAT_EQ(out.step, 0.01f);
}

TEST(ReadGdf, Background) {
  Read({.format = kFormatGdf, .data = "sample.gdf", .background = "sample_background.gdf", .background_factor = 0.5f});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 4);
  // Variances c²·B + Y from the gross counts; the counts lose c·B, then rise by 310.
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{105, 205, -295, 405}));
  EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{400, 500, 0, 700}));
  // With a weighting file its values stay the variances.
  Read({.format = kFormatGdf, .data = "sample.gdf", .weights = "sample_weights.gdf",
        .background = "sample_background.gdf", .weighting = 2, .background_factor = 0.5f});
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{50, 60}));
}

TEST(ReadGdf, Failures) {
  struct Case {
    const char* data;
    const char* weights;
    const char* background;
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
    const int weighting = std::string(c.weights).empty() ? 0 : 2;
    const Outcome out = Read({.format = kFormatGdf, .data = c.data, .weights = c.weights, .background = c.background,
                              .weighting = weighting});
    EXPECT_EQ(rawdata_test::Pattern().point_count, 0) << c.message;
    std::string message = c.message;
    message.replace(message.find('@'), 1, in);
    // The sample's own unread line is named before it.
    ASSERT_FALSE(out.lines.empty());
    EXPECT_EQ(out.lines.back(), message);
  }
}

TEST(ReadGdf, HeaderLinesAndCapacity) {
  test::ScratchDir dir;
  const std::string head = "1\n2\n3\n4\n5\n6\n7\n8\n9\n<endc>\n";
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"1\n2\n3\n", " Error reading gdf data file 1 bad.gdf@it ends within its first 9 lines"},
      {head + "\n  10.06\n  0.02\na\nb\nc\n  5\n",
       " Error reading gdf data file 3 bad.gdf@line 11, where the scan's start stands, is blank in columns 1-10"},
      {head + "  10.0\n\n  0.02\na\nb\nc\n  5\n",
       " Error reading gdf data file 4 bad.gdf@line 12, where the scan's end stands, is blank in columns 1-10"},
      {head + "  10.0\n  10.06\n -0.02\na\nb\nc\n  5\n",
       " Error reading gdf data file 5 bad.gdf@the step -0.02 in line 13 is not positive"},
      {head + "  10.0\n  nan\n  0.02\na\nb\nc\n  5\n",
       " Error reading gdf data file 4 bad.gdf@line 12 \"  nan\" does not give the scan's end in columns 1-10"},
      {head + "  10.0\n  10.06\n  0.02\na\nb\n", " Error reading gdf data file 6 bad.gdf@it ends within the 3 lines after the scan's step"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(test::WriteFileBytes(dir / "bad.gdf", c.text));
    const Outcome out = ReadPaths({.format = kFormatGdf, .data = (dir / "bad.gdf").string()});
    std::string message = c.message;
    message.replace(message.find('@'), 1, " in " + dir.path().string() + ": ");
    EXPECT_EQ(out.lines, std::vector<std::string>{message});
  }
  std::string big = head + "  10.0\n  210.0\n  0.01\na\nb\nc\n";
  for (int i = 0; i < 20005; ++i) big += "      7\n";
  ASSERT_TRUE(test::WriteFileBytes(dir / "big.gdf", big));
  const Outcome cut = ReadPaths({.format = kFormatGdf, .data = (dir / "big.gdf").string()});
  EXPECT_EQ(rawdata_test::Pattern().point_count, 19990);
  EXPECT_EQ(cut.lines, std::vector<std::string>{" Warning: More than 19990 points, the first 19990 are kept"});
}

TEST(ReadXy, PointsSpecialLinesAndWindowsLineEnds) {
  for (const auto& [format, name] : {std::pair{kFormatXy, "sample.xy"}, std::pair{kFormatXy, "sample_crlf.xy"},
                                     std::pair{kFormatTxt, "sample.txt"}}) {
    const Outcome out = Read({.format = format, .data = name});
    ASSERT_EQ(rawdata_test::Pattern().point_count, 4) << name;
    EXPECT_EQ(Slice(rawdata_test::Pattern().two_theta), (std::vector<float>{10.00f, 10.02f, 10.04f, 10.06f})) << name;
    EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{105, 125, 0, 135})) << name;
    EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{100, 120, -5, 130})) << name;
    EXPECT_FLOAT_EQ(out.start, 10.0f);
    EXPECT_EQ(out.step, (10.06f - 10.0f) / 3.0f);
    EXPECT_EQ(out.lines, (std::vector<std::string>{
                             " Warning: xy data file " + std::string(name) + " in " + test::DataPath("rawdata").string() +
                                 ", line 5 \"garbage 1.2.3 4\", does not read as numbers; 1 such line skipped",
                             " Intensity below or equal to zero at       3        5. added to all intensities."}));
  }
}

TEST(ReadXy, WeightsFileReplacesAnglesAndCuts) {
  Read({.format = kFormatXy, .data = "sample.xy", .weights = "sample_weights.xy", .weighting = 2});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 3);
  EXPECT_EQ(Slice(rawdata_test::Pattern().two_theta), (std::vector<float>{20.00f, 20.02f, 20.04f}));
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{50, 60, 70}));
}

TEST(ReadXy, Background) {
  Read({.format = kFormatXy, .data = "sample.xy", .background = "sample_background.xy", .background_factor = 0.5f});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 4);
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{102.5f, 122.5f, -2.5f, 132.5f}));
  EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{105, 125, 0, 135}));  // −5 each, then +10
  EXPECT_EQ(Slice(rawdata_test::Pattern().y_background), (std::vector<float>{10, 10, 10, 10}));
}

TEST(ReadXy, SlitCorrectionAtNominalAngles) {
  const Outcome out = Read({.format = kFormatXy, .data = "sample.xy", .footprint = 1.0f});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 4);
  const float raw[] = {100, 120, -5, 130};
  for (int i = 1; i <= 4; ++i) {
    const float f = ExpectedSlitFactor(out.start + static_cast<float>(i - 1) * out.step);
    EXPECT_NEAR(rawdata_test::Pattern().weight[i], raw[i - 1] * f, 1e-3f) << i;
  }
}

TEST(ReadXy, RestartLinesSinglePointAndCapacity) {
  test::ScratchDir dir;
  struct Case {
    std::string text;
    int points;
    std::vector<std::string> lines;
  };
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
    const char* tail;
    int format;
    std::vector<std::string> lines;
  };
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
  std::string data_folder = test::DataPath("").string();
  while (data_folder.ends_with('/')) data_folder.pop_back();
  const std::pair<std::string, std::string> missing[] = {
      {rawdata_test::Fixture("no_such.xy"),
       "no_such.xy in " + test::DataPath("rawdata").string() + ": there is no such file"},
      {"no_such.xy", "no_such.xy in " + here + ": there is no such file"},
      {"sub/no_such.xy", "no_such.xy in " + here + "/sub: there is no such file"},
      {test::DataPath("rawdata").string(), "rawdata in " + data_folder + ": it is a folder"},
  };
  for (const auto& [path, named] : missing) {
    const Outcome data = ReadPaths({.format = kFormatXy, .data = path});
    EXPECT_EQ(data.lines, std::vector<std::string>{" Error opening xy data file " + named});
  }
}

TEST(ReadXyw, VariancesFromThirdColumn) {
  struct Case {
    int format;
    const char* name;
    std::vector<float> variances;
  };
  const Case cases[] = {
      {kFormatXyw, "sample.xyw", {100, 0, 9}},
      {kFormatEpf, "sample.epf", {100, 121, 9}},
  };
  for (const Case& c : cases) {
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
  Read({.format = kFormatXyw, .data = "sample.xyw", .background = "sample_background.xyw"});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 2);
  EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{70, 90}));
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{100, 0}));
  test::ScratchDir dir;
  ASSERT_TRUE(test::WriteFileBytes(dir / "lead.xyw", "\n10 1 1\n10.1 2 2\n"));
  const Outcome lead = ReadPaths({.format = kFormatXyw, .data = (dir / "lead.xyw").string()});
  EXPECT_EQ(rawdata_test::Pattern().point_count, 0);
  EXPECT_TRUE(lead.lines.empty());
}

}  // namespace
}  // namespace torval
