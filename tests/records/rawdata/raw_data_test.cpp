/*
 * Runs the raw data reader on small input files and checks what comes back. A test names a format
 * code and up to three files, Read or ReadPaths runs the reader, and the result then sits in two
 * places: the returned Outcome has the start, step, weighting scheme and console lines, while the
 * shared rawdata_test::Pattern() has the point count and the point arrays, indexed from 1. Since
 * the next read replaces that pattern, its values must be checked before another read. A read that
 * fails shows as a point count of 0 and an exact console text, so the wording of the messages is
 * under test too.
 */
#include "records/rawdata/raw_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/rawdata/raw_data_fixture.h"
#include "support/test_support.h"

namespace torval {
namespace {

using rawdata_test::Outcome;
using rawdata_test::PlaceFolder;
using rawdata_test::Read;
using rawdata_test::ReadPaths;
using rawdata_test::Slice;
using rawdata_test::ExpectedSlitFactor;

// The margins are half a unit in the last digit of the expected values: 13.42 has two decimals and
// gets 0.005, while 3.485 and 1.421 have three and get 0.0005. A new example should carry a margin
// that fits its digits in the same way.
TEST(ReadRawData, SlitFactorExamples) {
  EXPECT_NEAR(DivergenceSlitFactor(10.0f), 13.42f, 0.005f);
  EXPECT_NEAR(DivergenceSlitFactor(40.0f), 3.485f, 0.0005f);
  EXPECT_NEAR(DivergenceSlitFactor(120.0f), 1.421f, 0.0005f);
}

// The data file named here does not exist, so a reader that tried to open it would report a failed
// open. A lone line about the format selection therefore shows that the code is checked first.
TEST(ReadRawData, InvalidFormatCodeTouchesNoFile) {
  for (const int code : {0, 9, -1}) {
    const Outcome out = Read({.format = code, .data = "missing.file"});
    // The count has to be reset even on this early exit, otherwise the points of an earlier read
    // would pass for the result of this one.
    EXPECT_EQ(rawdata_test::Pattern().point_count, 0);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], " Invalid file format selection");
  }
}

TEST(ReadRawData, StdCountsAndRange) {
  const Outcome out = Read({.format = kFormatStd, .data = "sample.std"});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 20);
  EXPECT_FLOAT_EQ(out.start, 10.0f);
  EXPECT_FLOAT_EQ(out.step, 0.02f);
  // The second count line is comma-separated and short: six points of 0 follow.
  // A count below 0 stays as read: the run lifts the counts of the points it keeps.
  const std::vector<float> raw = {100, 120, -12, 200, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 0, 0, 0, 0, 0, 0};
  // With neither a weights file nor a background, the observed counts, the counts as read and the
  // variances are the same numbers, so one list serves for the three arrays. That includes the
  // -12, which stays below 0 as a variance too.
  EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), raw);
  EXPECT_EQ(Slice(rawdata_test::Pattern().y_read), raw);
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), raw);
  EXPECT_TRUE(out.lines.empty());
  // The request sets no scheme, and the reader still hands back 2.
  EXPECT_EQ(out.weighting, 2);
  // The range is kept from index 1 as start, end and step. The end comes from 20 points, which
  // have 19 steps between them: 10 + 19 · 0.02 = 10.38.
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().data_range[1], 10.0f);
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().data_range[2], 10.0f + 19.0f * 0.02f);
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().data_range[3], 0.02f);
}

TEST(ReadRawData, WeightingComesBackTwoUnlessOne) {
  // Each pair is the scheme asked for and the scheme handed back: 0 turns into 2, while 1 and 2
  // come back unchanged.
  const int cases[][2] = {{0, 2}, {1, 1}, {2, 2}};
  for (const auto& c : cases) {
    const Outcome out = Read({.format = kFormatStd, .data = "sample.std", .weights = "sample_weights.std", .weighting = c[0]});
    EXPECT_EQ(out.weighting, c[1]) << c[0];
  }
}

// The values of the weights file take the place of the counts as variances: point 1 has the count
// 100 but the variance 50. The six blank fields are allowed because the data have no counts there
// either.
TEST(ReadRawData, StdWeightsFileGivesVariances) {
  // The data write 14 counts, the blank fields of their last line are points of 0; the weights
  // leave the same fields blank.
  const Outcome out =
      Read({.format = kFormatStd, .data = "sample.std", .weights = "sample_weights.std", .weighting = 2});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 20);
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight),
            (std::vector<float>{50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(out.weighting, 2);
}

TEST(ReadRawData, StdBackgroundVarianceExample) {
  // Count 100, background 40, factor 0.5: count 80, variance 100 + 0.25 · 40 = 110.
  const Outcome out =
      Read({.format = kFormatStd, .data = "sample.std", .background = "sample_background.std", .background_factor = 0.5f});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 20);
  // Point 3: −12 − 20 = −32, left as it is; the counts and background counts as read are kept.
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_obs[1], 80.0f);
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().weight[1], 110.0f);
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_obs[3], -32.0f);
  // The background adds 0.5² · 40 = 10 to the variance, so a count of -12 ends at -2. Nothing
  // lifts the variance to 0 or above at this stage.
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().weight[3], -12.0f + 10.0f);
  // The background is stored before the factor is applied: 40, not the 20 that was taken off the
  // count.
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_background[1], 40.0f);
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_read[1], 100.0f);
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().background_read[1], 40.0f);
  EXPECT_TRUE(out.lines.empty());
}

// The number in these messages tells how far the header got: 1 for an empty file, 2 for a blank
// field, 3 for values that cannot be used. A step left out counts as 0 and is refused as not
// positive, which is why "  10.0" alone gives another text than a step that does not read.
TEST(ReadRawData, StdHeaderFailures) {
  test::ScratchDir dir;
  struct Case {
    const char* content;
    // An '@' in the text stands for the scratch folder, whose path is known only at run time;
    // PlaceFolder puts it in before the comparison.
    const char* message;
  };
  // Each names the file, its folder and what is wrong in it.
  const Case cases[] = {
      {"", " Error reading standard data file 1 bad.std in @: it is empty"},
      {"                                        10.0 0.02\n     100\n",
       " Error reading standard data file 2 bad.std in @: line 1, which gives the start and the step, is blank in "
       "columns 1-30"},
      {"  10.0 0.0.2\n     100\n",
       " Error reading standard data file 3 bad.std in @: line 1 \"  10.0 0.0.2\" does not give the start and the step "
       "in columns 1-30: \"0.0.2\" is not a number"},
      {"  10.0 1e300\n     100\n",
       " Error reading standard data file 3 bad.std in @: line 1 \"  10.0 1e300\" does not give the start and the step "
       "in columns 1-30: \"1e300\" is out of range"},
      {"  10.0\n     100\n", " Error reading standard data file 3 bad.std in @: the step 0 in line 1 is not positive"},
      {"  10.0  nan\n     100\n",
       " Error reading standard data file 3 bad.std in @: line 1 \"  10.0  nan\" does not give the start and the step "
       "in columns 1-30: \"nan\" is not a number"},
      {"  10.0 -0.02\n     100\n",
       " Error reading standard data file 3 bad.std in @: the step -0.02 in line 1 is not positive"},
      // A mark where the start stands would read as 0, or be passed over for the step.
      {"  --  0.02\n     100\n",
       " Error reading standard data file 3 bad.std in @: line 1 \"  --  0.02\" does not give the start and the step "
       "in columns 1-30: \"--\" is not a number"},
      {"  *  0.02\n     100\n",
       " Error reading standard data file 3 bad.std in @: line 1 \"  *  0.02\" does not give the start and the step "
       "in columns 1-30: \"*\" is not a number"},
  };
  // The cases share the name bad.std and overwrite each other's file, so each must be read before
  // the next is written.
  for (const Case& c : cases) {
    ASSERT_TRUE(test::WriteFileBytes(dir / "bad.std", c.content));
    const Outcome out = ReadPaths({.format = kFormatStd, .data = (dir / "bad.std").string()});
    EXPECT_EQ(rawdata_test::Pattern().point_count, 0);
    ASSERT_EQ(out.lines.size(), 1u) << c.content;
    EXPECT_EQ(out.lines[0], PlaceFolder(c.message, dir.path().string()));
  }
  // Only the first line: no points and no message.
  ASSERT_TRUE(test::WriteFileBytes(dir / "head.std", "10.0 0.02\n"));
  const Outcome head = ReadPaths({.format = kFormatStd, .data = (dir / "head.std").string()});
  // A header without counts is not an error of the file: the caller has to look at the point
  // count, as no message tells of it.
  EXPECT_EQ(rawdata_test::Pattern().point_count, 0);
  EXPECT_TRUE(head.lines.empty());
}

// Every file a reader cannot open is named with the folder it was looked for in, after the
// format's own words; the reader then gives no points.
TEST(ReadRawData, MissingFilesAreNamedWithTheirFolder) {
  // Says which of the three files is missing in a case; the other files named in the request are
  // present.
  enum Role { kData, kWeights, kBackground };
  const struct {
    int format;
    const char* sample;
    Role role;
    // The start of the message up to the file name. The double blank in some of the xy texts is
    // part of what the reader prints, so it must be kept here.
    const char* words;
  } cases[] = {
      {kFormatStd, "sample.std", kData, " Error opening standard data file"},
      {kFormatStd, "sample.std", kWeights, " Error opening standard weights file"},
      {kFormatStd, "sample.std", kBackground, " Error opening standard background file"},
      {kFormatUdf, "sample.udf", kData, " Error opening udf data file"},
      {kFormatUdf, "sample.udf", kBackground, " Error opening udf background file"},
      {kFormatXrdml, "sample.xrdml", kData, " Error opening xrdml data file"},
      {kFormatXrdml, "sample.xrdml", kBackground, " Error opening xrdml background file"},
      {kFormatGdf, "sample.gdf", kData, " Error opening gdf data file"},
      {kFormatGdf, "sample.gdf", kWeights, " Error opening gdf weighting file"},
      {kFormatGdf, "sample.gdf", kBackground, " Error opening gdf background file"},
      {kFormatXy, "sample.xy", kData, " Error opening xy data file"},
      {kFormatXy, "sample.xy", kWeights, " Error opening  xy weighting file"},
      {kFormatXy, "sample.xy", kBackground, " Error opening  xy background file"},
      {kFormatTxt, "sample.txt", kData, " Error opening xy data file"},
      {kFormatTxt, "sample.txt", kWeights, " Error opening  xy weighting file"},
      {kFormatTxt, "sample.txt", kBackground, " Error opening  xy background file"},
      {kFormatXyw, "sample.xyw", kData, " Error opening xyw/epf data file"},
      {kFormatXyw, "sample.xyw", kBackground, " Error opening xyw/epf background file"},
      {kFormatEpf, "sample.epf", kData, " Error opening xyw/epf data file"},
      {kFormatEpf, "sample.epf", kBackground, " Error opening xyw/epf background file"},
  };
  // Read looks for bare names in the fixture folder, so this is the folder the messages have to
  // give.
  const std::string folder = test::DataPath("rawdata").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.words) + " of format " + std::to_string(c.format));
    // Starts from a request whose data file can be read; the lines below then put a missing name
    // in the one place the role tells.
    rawdata_test::Request r{.format = c.format, .data = c.sample};
    if (c.role == kData) r.data = "nothere.bgr";
    if (c.role == kWeights) r.weights = "nothere.bgr";
    // Scheme 2 is what makes the reader want a weights file, as the unnamed case at the end of
    // this test shows, so the name and the scheme are set together.
    if (c.role == kWeights) r.weighting = 2;
    if (c.role == kBackground) r.background = "nothere.bgr";
    const Outcome out = Read(r);
    EXPECT_EQ(rawdata_test::Pattern().point_count, 0);
    // The samples' own unreadable lines are named before it.
    ASSERT_FALSE(out.lines.empty());
    // The data are read before the weights and the background, so warnings about the data come
    // first and the failed open has to be the last line.
    EXPECT_EQ(out.lines.back(), std::string(c.words) + " nothere.bgr in " + folder + ": there is no such file");
    // Whatever stands before the last line must be a warning; a second error would mean the reader
    // went on after a failure. Comparing i + 1 with the size keeps the unsigned arithmetic from
    // going below 0.
    for (std::size_t i = 0; i + 1 < out.lines.size(); ++i) EXPECT_TRUE(out.lines[i].starts_with(" Warning: ")) << out.lines[i];
  }
  // A weights file no record names has no name to give.
  const Outcome unnamed = Read({.format = kFormatStd, .data = "sample.std", .weighting = 2});
  EXPECT_EQ(unnamed.lines, std::vector<std::string>{" Error opening standard weights file: no file is named"});
}

TEST(ReadRawData, StdCountsEndAtUnreadableLineAndAtCapacity) {
  test::ScratchDir dir;
  // The first count line gives ten points, two counts and eight blank fields of 0. The second
  // fails at its x, and the 3 in front of it is dropped with the rest of the line, so the count
  // stays at 10.
  ASSERT_TRUE(test::WriteFileBytes(dir / "letter.std", "10 0.02\n       1       2\n       3       x\n       5\n"));
  ReadPaths({.format = kFormatStd, .data = (dir / "letter.std").string()});
  EXPECT_EQ(rawdata_test::Pattern().point_count, 10);
  std::string big = "10 0.02\n";
  // A line is ten fields of 8 characters and a line end, 81 in all. 2001 lines hold 20010 counts,
  // one line more than the 20000 the pattern can take.
  for (int i = 0; i < 2001; ++i) big += "       1       1       1       1       1       1       1       1       1       1\n";
  ASSERT_TRUE(test::WriteFileBytes(dir / "big.std", big));
  const Outcome cut = ReadPaths({.format = kFormatStd, .data = (dir / "big.std").string()});
  EXPECT_EQ(rawdata_test::Pattern().point_count, 20000);
  EXPECT_EQ(cut.lines, std::vector<std::string>{" Warning: More than 20000 points, the first 20000 are kept"});
  // Exactly at the capacity, with a blank line after: nothing was left out, nothing said.
  std::string full = big.substr(0, big.size() - 81) + "\n";
  // The cut of 81 characters above takes off exactly one line, which leaves 2000 lines of ten
  // counts. If the width of the lines in big changes, that number has to change with it.
  ASSERT_TRUE(test::WriteFileBytes(dir / "full.std", full));
  const Outcome whole = ReadPaths({.format = kFormatStd, .data = (dir / "full.std").string()});
  EXPECT_EQ(rawdata_test::Pattern().point_count, 20000);
  EXPECT_TRUE(whole.lines.empty());
}

// A footprint of 0 leaves the choice to the data file, and sample.udf asks for the correction. The
// 16 points are two lines of eight fields; the second holds four counts and four blanks, which are
// read as 0.
TEST(ReadRawData, UdfSlitCorrectedByFileFlag) {
  const Outcome out = Read({.format = kFormatUdf, .data = "sample.udf", .footprint = 0.0f});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 16);
  EXPECT_FLOAT_EQ(out.start, 10.0f);
  EXPECT_FLOAT_EQ(out.step, 0.02f);
  const float counts[] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 0, 0, 0, 0};
  for (int i = 1; i <= 16; ++i) {
    const float f = ExpectedSlitFactor(10.0f + static_cast<float>(i - 1) * 0.02f);
    const float y = counts[i - 1] * f;
    // The margin grows with the value, as single precision has a relative error, and the 1 in it
    // keeps the margin above 0 for the four points whose count is 0.
    EXPECT_NEAR(rawdata_test::Pattern().y_obs[i], y, 1e-5f * (1.0f + y)) << i;
    // A count Y turned into f · Y has the variance f² times the corrected count, so the raw count
    // is multiplied by f three times in all. For a raw count of 100 that is 100 · f³.
    EXPECT_NEAR(rawdata_test::Pattern().weight[i], y * f * f, 1e-5f * (1.0f + y * f * f)) << i;
  }
  EXPECT_TRUE(out.lines.empty());
}

TEST(ReadRawData, UdfSlitSwitch) {
  struct Case {
    float footprint;
    bool corrected;
  };
  // 0 follows the flag in the file, a footprint below 0 turns the correction off in spite of that
  // flag, and one above 0 turns it on.
  for (const Case c : {Case{0.0f, true}, Case{-1.0f, false}, Case{0.5f, true}}) {
    Read({.format = kFormatUdf, .data = "sample.udf", .footprint = c.footprint});
    ASSERT_EQ(rawdata_test::Pattern().point_count, 16);
    const float want = c.corrected ? 100.0f * ExpectedSlitFactor(10.0) : 100.0f;
    EXPECT_NEAR(rawdata_test::Pattern().y_obs[1], want, 1e-3f) << c.footprint;
  }
}

TEST(ReadRawData, UdfBackground) {
  // Not corrected: V = c² · B + Y, Y − c · B.
  Read({.format = kFormatUdf, .data = "sample.udf", .background = "sample_background.udf", .background_factor = 0.5f});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 16);
  // 100 - 0.5 · 40 = 80 for the count and 100 + 0.25 · 40 = 110 for the variance, as in the std
  // example.
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_obs[1], 80.0f);
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().weight[1], 110.0f);
  // Point 11 has no background count (the background's second line holds two), point 16 is 0.
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_obs[11], 1100.0f);
  // Corrected by the data file's flag: the background is corrected with the same factor.
  Read({.format = kFormatUdf, .data = "sample.udf", .background = "sample_background.udf", .background_factor = 0.5f,
        .footprint = 0.0f});
  const float f = ExpectedSlitFactor(10.0);
  // The stored background carries the slit factor but not the background factor, so it is 40 · f
  // rather than 20 · f.
  EXPECT_NEAR(rawdata_test::Pattern().y_background[1], 40.0f * f, 1e-3f);
  EXPECT_NEAR(rawdata_test::Pattern().y_obs[1], 100.0f * f - 20.0f * f, 1e-3f);
  // Both parts of the variance get f² on top of their corrected counts: 100 · f · f² from the data
  // and 0.25 · 40 · f · f² from the background. With f near 13.42 the sum is about 266000, so a
  // margin of 0.5 is about two parts in a million.
  EXPECT_NEAR(rawdata_test::Pattern().weight[1], 100.0f * f * f * f + 0.25f * f * f * 40.0f * f, 0.5f);
}

TEST(ReadRawData, UdfFailures) {
  struct Case {
    const char* data;
    const char* background;
    // Here '@' stands for the whole piece between the file name and the reason, " in ", the folder
    // and ": ", and not for the folder alone as in the std cases.
    const char* message;
  };
  const std::string in = " in " + test::DataPath("rawdata").string() + ": ";
  const Case cases[] = {
      {"no_rawscan.udf", "", " Error reading udf file no_rawscan.udf@it has no RawScan line before its counts"},
      {"lower_case_keys.udf", "",
       " Error reading udf file lower_case_keys.udf@it has no DataAngleRange line before its RawScan line"},
      {"sample.udf", "no_rawscan.udf",
       " Error reading udf background udf file no_rawscan.udf@it has no RawScan line before its counts"},
  };
  for (const Case& c : cases) {
    // An empty background means that none is asked for, so the first two cases fail in the data
    // file and the last in the background, after its data were read.
    const Outcome out = Read({.format = kFormatUdf, .data = c.data, .background = c.background});
    EXPECT_EQ(rawdata_test::Pattern().point_count, 0) << c.data;
    EXPECT_EQ(out.lines, std::vector<std::string>{PlaceFolder(c.message, in)}) << c.data << " " << c.background;
  }
}

// Two headers do not read as numbers, and a third reads well but starts at an angle where the slit
// factor has no value. That last one also ends without points, though no single line of the file
// is at fault.
TEST(ReadRawData, UdfBadHeaderValueAndUndefinedSlitFactor) {
  test::ScratchDir dir;
  ASSERT_TRUE(test::WriteFileBytes(dir / "bad.udf",
                                   "DataAngleRange,  10.0000,  1x.3000,/\nScanStepSize, 0.020,/\nRawScan\n     100\n"));
  Outcome out = ReadPaths({.format = kFormatUdf, .data = (dir / "bad.udf").string()});
  EXPECT_EQ(out.lines, std::vector<std::string>{" Error reading udf file bad.udf in " + dir.path().string() +
                                                ": line 1 \"DataAngleRange,  10.0000,  1x.3000,/\" does not read as "
                                                "numbers: \"1x.3000\" is not a number"});
  // A sign alone would read as 0.
  ASSERT_TRUE(test::WriteFileBytes(dir / "sign.udf",
                                   "DataAngleRange,       --,  10.3000,/\nScanStepSize, 0.020,/\nRawScan\n     100\n"));
  out = ReadPaths({.format = kFormatUdf, .data = (dir / "sign.udf").string()});
  EXPECT_EQ(out.lines, std::vector<std::string>{" Error reading udf file sign.udf in " + dir.path().string() +
                                                ": line 1 \"DataAngleRange,       --,  10.3000,/\" does not read as "
                                                "numbers: \"--\" is not a number"});
  ASSERT_TRUE(test::WriteFileBytes(dir / "zero.udf",
                                   "DataAngleRange,   0.0000,   0.0200,/\nScanStepSize, 0.020,/\nRawScan\n     100      100\n"));
  // The header has no slit flag, so the correction is forced with a footprint above 0; otherwise
  // the start at 0 would not meet the slit factor at all.
  out = ReadPaths({.format = kFormatUdf, .data = (dir / "zero.udf").string(), .footprint = 1.0f});
  EXPECT_EQ(rawdata_test::Pattern().point_count, 0);
  EXPECT_EQ(out.lines, std::vector<std::string>{" Divergence slit correction undefined at 2-theta      0.0000"});
}

TEST(ReadRawData, XrdmlCountsAndScale) {
  const Outcome out = Read({.format = kFormatXrdml, .data = "sample.xrdml"});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 5);
  EXPECT_FLOAT_EQ(out.start, 20.0f);
  // Compared exactly, so the reader must work it out in the same single-precision steps. Five
  // counts have four intervals: 0.08 / 4 = 0.02, where a division by the number of counts would
  // give 0.016.
  EXPECT_EQ(out.step, (20.08f - 20.0f) / 4.0f);
  // Counts with a decimal part and counts below 0 are both kept as written.
  EXPECT_EQ(Slice(rawdata_test::Pattern().y_obs), (std::vector<float>{100, 200, 300, -400, 500.5f}));
  EXPECT_EQ(Slice(rawdata_test::Pattern().weight), (std::vector<float>{100, 200, 300, -400, 500.5f}));
  EXPECT_TRUE(out.lines.empty());
}

// With a footprint of 0 the scan itself has to ask for the correction. The variance is checked
// because it carries the factor three times, 100 · f³, and so shows an error in f most clearly.
TEST(ReadRawData, XrdmlSlitDeclaredByIrradiatedLength) {
  const Outcome out = Read({.format = kFormatXrdml, .data = "sample.xrdml", .footprint = 0.0f});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 5);
  const float f = ExpectedSlitFactor(20.0);
  EXPECT_NEAR(rawdata_test::Pattern().weight[1], 100.0f * f * f * f, 0.05f);
}

TEST(ReadRawData, XrdmlBackground) {
  // The data declare an automatic slit, the background does not: only the data are corrected.
  Read({.format = kFormatXrdml, .data = "sample.xrdml", .background = "sample_background.xrdml",
        .background_factor = 0.5f, .footprint = 0.0f});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 5);
  const float f = ExpectedSlitFactor(20.0);
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_background[1], 40.0f);
  // The 10 is 0.5² · 40 without a slit factor, because the background was left uncorrected.
  EXPECT_NEAR(rawdata_test::Pattern().weight[1], 100.0f * f * f * f + 10.0f, 0.05f);
  // Neither corrected.
  Read({.format = kFormatXrdml, .data = "sample.xrdml", .background = "sample_background.xrdml",
        .background_factor = 0.5f});
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().weight[1], 110.0f);
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_obs[1], 80.0f);
  // Both corrected.
  Read({.format = kFormatXrdml, .data = "sample.xrdml", .background = "sample_background.xrdml",
        .background_factor = 0.5f, .footprint = 1.0f});
  // A footprint above 0 overrides what the files declare, so the background that asks for no
  // correction is corrected as well.
  EXPECT_NEAR(rawdata_test::Pattern().y_background[1], 40.0f * f, 1e-3f);
}

// A udf or xrdml background over another interval than the data's is named with its line and the
// data's.
TEST(ReadRawData, BackgroundOverAnotherIntervalIsNamed) {
  const std::string folder = " in " + test::DataPath("rawdata").string();
  // The three messages that follow share this opening and the closing advice; between them come
  // the background's line with its value and then the data's line with its own.
  const std::string mismatch = " Raw data and background data intervals do not match: the background file ";
  const std::string give = "; give the background the data's interval";
  const struct {
    int format;
    const char* data;
    const char* background;
    // A std::string and not a char pointer, because each message is put together from the folder
    // at run time.
    std::string message;
  } cases[] = {
      {kFormatUdf, "sample.udf", "step_differs.udf",
       mismatch + "step_differs.udf" + folder + ", line 4 \"ScanStepSize, 0.021,/\", gives the step 0.021, and the data "
                  "file sample.udf" + folder + ", line 5, gives 0.02" + give},
      {kFormatXrdml, "sample.xrdml", "short_background.xrdml",
       mismatch + "short_background.xrdml" + folder + ", line 10 \"\t\t\t\t<intensities unit=\"counts\">40 40 40 40\", "
                  "holds 4 counts, and the data file sample.xrdml" + folder + ", line 19, holds 5" + give},
      {kFormatXrdml, "sample.xrdml", "other_end_background.xrdml",
       mismatch + "other_end_background.xrdml" + folder + ", line 8 \"\t\t\t\t\t<endPosition>20.10</endPosition>\", "
                  "gives the end 20.1, and the data file sample.xrdml" + folder + ", line 13, gives 20.08" + give},
  };
  for (const auto& c : cases) {
    const Outcome out = Read({.format = c.format, .data = c.data, .background = c.background});
    EXPECT_EQ(rawdata_test::Pattern().point_count, 0) << c.background;
    EXPECT_EQ(out.lines, std::vector<std::string>{c.message}) << c.background;
  }
  // A background scan without a start is named for it.
  test::ScratchDir dir;
  // Five counts and the right end, as in the data, so that the absent start is the one thing that
  // can be found wrong.
  ASSERT_TRUE(test::WriteFileBytes(dir / "b.xrdml", "<endPosition>20.08</endPosition>\n<intensities>1 2 3 4 5</intensities>\n"));
  // The data come from the fixtures and the background from the scratch folder, so the message has
  // to give each file its own folder.
  const Outcome out = ReadPaths(
      {.format = kFormatXrdml, .data = rawdata_test::Fixture("sample.xrdml"), .background = (dir / "b.xrdml").string()});
  EXPECT_EQ(out.lines, std::vector<std::string>{mismatch + "b.xrdml in " + dir.path().string() +
                                                " has no startPosition line, and the data file sample.xrdml" + folder +
                                                ", line 12, gives the start 20" + give});
}

std::string XrdmlWith(const std::string& intensities) {
  return "<xrdMeasurement>\n <positions axis=\"2Theta\" unit=\"deg\">\n  <startPosition>10.00</startPosition>\n"
         "  <endPosition>30.00</endPosition>\n </positions>\n <intensities unit=\"counts\">" +
         intensities + "</intensities>\n</xrdMeasurement>\n";
}

TEST(ReadRawData, XrdmlBadScans) {
  test::ScratchDir dir;
  struct Case {
    std::string counts;
    int points;
    // Null means the read must print nothing; an empty text would not say that, as it would be
    // compared with a printed line.
    const char* message;
  };
  // The order matters: the checks after the loop look at the pattern left by the last case, the
  // one with the long count. A new case belongs above it.
  const Case cases[] = {
      {"7", 0, " Error reading xrdml data file scan.xrdml in @: it holds one count, and a pattern needs two"},
      {"1 2 x3", 0, " Error reading xrdml data file scan.xrdml in @: count 3 of line 6, \"x3\", is not a number"},
      {"1 nan 3", 0, " Error reading xrdml data file scan.xrdml in @: count 2 of line 6, \"nan\", is not a number"},
      {"", 0, nullptr},                                       // no count: no points, no message
      {"1 12345678901234567890123 3", 4, nullptr},            // a long count is cut after 20 characters
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(test::WriteFileBytes(dir / "scan.xrdml", XrdmlWith(c.counts)));
    const Outcome out = ReadPaths({.format = kFormatXrdml, .data = (dir / "scan.xrdml").string()});
    EXPECT_EQ(rawdata_test::Pattern().point_count, c.points) << c.counts;
    if (c.message != nullptr) {
      EXPECT_EQ(out.lines, std::vector<std::string>{PlaceFolder(c.message, dir.path().string())}) << c.counts;
    } else {
      EXPECT_TRUE(out.lines.empty()) << c.counts;
    }
  }
  // The cut count: the 20 characters from the blank in front of it hold 19 of its digits.
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_obs[2], 1234567890123456789.0f);
  // The cut does not drop the rest of the long count. Its last four digits, 0123, are read as a
  // count of their own, which is why three written counts give four points.
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_obs[3], 123.0f);
}

TEST(ReadRawData, XrdmlLongIntensitiesLine) {
  test::ScratchDir dir;
  // Five counts more than the pattern can hold, so that the loss of the last ones shows in the
  // count, in the step and in the warning.
  const int total = 20005;
  std::string counts;
  for (int i = 1; i <= total; ++i) counts += std::to_string(i % 1000 + 1) + (i < total ? "  " : "");
  // Guards the purpose of the test: if the text built above became short, the read would no longer
  // prove that a very long line is taken whole.
  ASSERT_GT(counts.size(), 50000u);
  ASSERT_TRUE(test::WriteFileBytes(dir / "long.xrdml", XrdmlWith(counts)));
  const Outcome out = ReadPaths({.format = kFormatXrdml, .data = (dir / "long.xrdml").string()});
  ASSERT_EQ(rawdata_test::Pattern().point_count, 20000);
  // The counts run through 1 to 1000 again and again, so the last two kept ones are 1000 and 1,
  // and a shift by one place would show at once.
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_obs[20000], 20000 % 1000 + 1);
  EXPECT_FLOAT_EQ(rawdata_test::Pattern().y_obs[19999], 19999 % 1000 + 1);
  // The step spans the file's own range over all its counts.
  EXPECT_EQ(out.step, 20.0f / static_cast<float>(total - 1));
  EXPECT_EQ(out.lines, std::vector<std::string>{" Warning: Too many intensities, the first 20000 are kept"});
}

// Each point keeps the line of the data file it was read from, and a message names it there as
// written: the whole line where a line holds one point, else the count, its place on the line
// and its angle from the file's start and step.
TEST(ReadRawData, FilePointsAreNamedAsWritten) {
  const struct {
    int format;
    const char* name;
    int point;
    const char* named;
  } cases[] = {
      {kFormatXy, "sample.xy", 4, "line 9 \" 10.06   130\""},
      {kFormatXyw, "sample.xyw", 2, "line 2 \" 10.02 120 144\""},
      {kFormatGdf, "sample.gdf", 3, "line 20 \"    -300  counts\", at 2theta 10.04"},
      {kFormatStd, "sample.std", 12, "count 2 of line 3, \"120\", at 2theta 10.22"},
      {kFormatUdf, "sample.udf", 10, "count 2 of line 8, \"1000\", at 2theta 10.18"},
      {kFormatXrdml, "sample.xrdml", 4, "count 4 of line 19, \"-400\", at 2theta 20.06"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = Read({.format = c.format, .data = c.name});
    const RawPattern& p = rawdata_test::Pattern();
    ASSERT_GE(p.point_count, c.point);
    const auto k = static_cast<std::size_t>(c.point);
    // No point was dropped in these samples, so the number in the file and the number in the
    // pattern agree.
    EXPECT_EQ(p.file_point[k], c.point);
    PathText name;
    ASSERT_TRUE(name.Assign(rawdata_test::Fixture(c.name)));
    // The description is built from the line and the place kept with the point, and from the start
    // and step the read handed back, so these must belong to the same read.
    EXPECT_EQ(DescribeFilePoint(c.format, name, p.file_line[k], p.file_point[k], out.start, out.step), c.named);
  }
}

}  // namespace
}  // namespace torval
