// The stages of a Fourier run one by one: the input records, the reflection expansion, the
// grid and the sums, and the peak search on small hand-made maps.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "fourier/fourier_synthesis.h"
#include "fourier/fourier_work.h"
#include "fourier/map_file.h"
#include "records/cell_records.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "records/record_test_support.h"
#include "support/test_support.h"

namespace torval {
namespace {

namespace fs = std::filesystem;

// Cuts text into lines without their end marks, so a file written with "\r\n" compares equal to
// plain literals. A newline at the very end adds no extra line, and empty text gives an empty
// vector, which the failure tests use as the sign that nothing was written.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// ---------------------------------------------------------------------------------------
// Input stage

struct InputRun {
  // Starts at -1, a value none of these tests expects from a stage, so a stage that returns
  // without setting its status fails both the checks for 0 and the checks for 1.
  int status = -1;
  std::vector<std::string> map;
  std::vector<std::string> console;
};

// Runs the input stage alone on a working copy made of the given record text. The parsed values
// stay in g_fourier_work for the caller to check; the returned struct holds the status, the lines
// written to the map file and the console lines. The work area is reset first, so values from an
// earlier test cannot pass for defaults.
InputRun RunInput(const std::string& records) {
  test::ScratchDir dir;
  EXPECT_TRUE(test::WriteFileBytes(dir / "work.par", records));
  EXPECT_GE(LoadRecordFile((dir / "work.par").string()), 1);
  ResetFourierWork();
  SafeFileWriter map((dir / "map.plo").string());
  EXPECT_TRUE(map.Open());
  // The stage writes through this global pointer, which refers to a local object here. It has to
  // be set back to nullptr before the function returns, or it would dangle into the next test.
  g_fourier_files.map_file = &map;
  InputRun run;
  {
    ConsoleCapture capture;
    ReadFourierInput(run.status);
    run.console = capture.Lines();
  }
  g_fourier_files.map_file = nullptr;
  // The map is committed after a failed run too, so a failure before the first write shows up as
  // an empty file and not as a missing one. Only after the commit is the file read back under its
  // final name.
  EXPECT_TRUE(map.Commit());
  run.map = SplitLines(test::ReadFileBytes(dir / "map.plo"));
  return run;
}

// With only CELL and SPGR given, the options, limits, title and marks must all come from defaults.
// scan_levels[1] is the level for positive peaks and scan_levels[2] the one for negative peaks; a
// level of 0 leaves that search out.
TEST(FourierInput, MissingOptionalRecordsTakeTheirDefaults) {
  const InputRun run = RunInput("CELL      5 6 7\nSPGR      P 1\n");
  ASSERT_EQ(run.status, 0);
  const FourierWork& w = g_fourier_work;
  EXPECT_EQ(w.synthesis_type, 6);
  EXPECT_EQ(w.scan_levels[1], 500);
  EXPECT_EQ(w.scan_levels[2], 0);
  EXPECT_FLOAT_EQ(w.f000, 2000.0f);
  EXPECT_FLOAT_EQ(w.stol_max, 2.0f);
  EXPECT_FLOAT_EQ(w.stol_min, 0.0f);
  EXPECT_FLOAT_EQ(w.sigma_cut, -2.0f);
  // Limits are stored as low and high pairs counted from 1: elements 1 and 2 for x, 3 and 4 for y,
  // 5 and 6 for z. Element 0 is padding.
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_FLOAT_EQ(w.limits[2 * axis + 1], -0.04f);
    EXPECT_FLOAT_EQ(w.limits[2 * axis + 2], 1.04f);
  }
  EXPECT_EQ(w.operator_count, 1);
  // The head line carries the number of marks, the three cell lengths and the cosines of the
  // angles, which are 0 for the default right angles. Without a title record the second line is
  // ten blanks.
  EXPECT_EQ(run.map, (std::vector<std::string>{"    0   5.00000   6.00000   7.00000   0.00000   0.00000   0.00000",
                                               "          "}));
}

// Checks how the seven FORD fields are read, in blank-separated and comma-separated form. A record
// that is there but short differs from one that is absent: its missing fields become 0 instead of
// taking the defaults, as the case with type 9 shows.
TEST(FourierInput, OptionsAndLimits) {
  struct Case {
    const char* ford;
    // Synthesis type, positive scan level, negative scan level.
    std::array<int, 3> ints;
    // In the order of the record: f000, stol_max, stol_min, sigma_cut.
    std::array<float, 4> reals;
  };
  const Case cases[] = {
      {"FORD          4  100   50     100.0       0.5       0.1       3.0\n", {4, 100, 50}, {100, 0.5f, 0.1f, 3}},
      {"FORD      5 X\n", {6, 500, 0}, {2000, 2, 0, -2}},          // unreadable: all seven defaults
      {"FORD      2,1000,-5,0,1,0,0\n", {2, 0, 0}, {0, 1, 0, 0}},  // levels outside 0-999 become 0
      {"FORD      9\n", {9, 0, 0}, {0, 0, 0, 0}},                  // the type as read
  };
  for (const Case& c : cases) {
    const InputRun run = RunInput(std::string("CELL      5 6 7\nSPGR      P 1\n") + c.ford + "FLIM      0 1 0 0.5 0.2 0.2\n");
    ASSERT_EQ(run.status, 0) << c.ford;
    const FourierWork& w = g_fourier_work;
    EXPECT_EQ(w.synthesis_type, c.ints[0]) << c.ford;
    EXPECT_EQ(w.scan_levels[1], c.ints[1]) << c.ford;
    EXPECT_EQ(w.scan_levels[2], c.ints[2]) << c.ford;
    EXPECT_FLOAT_EQ(w.f000, c.reals[0]) << c.ford;
    EXPECT_FLOAT_EQ(w.stol_max, c.reals[1]) << c.ford;
    EXPECT_FLOAT_EQ(w.stol_min, c.reals[2]) << c.ford;
    EXPECT_FLOAT_EQ(w.sigma_cut, c.reals[3]) << c.ford;
    // FLIM gives x, y and z as pairs, so element 4 is the upper y limit and element 5 the lower z
    // limit. Checking one of each kind catches swapped pairs.
    EXPECT_FLOAT_EQ(w.limits[4], 0.5f);
    EXPECT_FLOAT_EQ(w.limits[5], 0.2f);
  }
}

// Covers the derived cell values and the two length limits. The volume is 10 * 10 * 12 * sin(120)
// = 1039.23, and the last number of the head line is cos(120) = -0.5. The title keeps twelve
// characters in memory, but its line in the map file holds ten.
TEST(FourierInput, HexagonalCellMarksAndTitle) {
  std::string records = "CELL      10 10 12 90 90 120\nSPGR      P 6\nPTIT      Title longer than twelve\n";
  // Sixty marks share ten names, M0 to M9. Repeated names are kept as separate marks, and the list
  // stops at 50, so the map has 1 head line + 50 marks + 1 title = 52 lines.
  for (int i = 1; i <= 60; ++i) records += "PXYZ      M" + std::to_string(i % 10) + "        0.1 0.2 0.3\n";
  const InputRun run = RunInput(records);
  ASSERT_EQ(run.status, 0);
  EXPECT_NEAR(g_fourier_work.cell_volume, 1039.23f, 0.01f);
  EXPECT_EQ(g_fourier_work.mark_count, 50);
  ASSERT_EQ(run.map.size(), 52u);
  EXPECT_EQ(run.map[0], "   50  10.00000  10.00000  12.00000   0.00000   0.00000  -0.50000");
  EXPECT_EQ(run.map[1], "M1          0.100000  0.200000  0.300000");
  EXPECT_EQ(run.map[51], "Title long");
  EXPECT_EQ(g_fourier_work.map_title.View(), "Title longer");

  // A mark whose coordinates are not numbers ends the list.
  const InputRun bad = RunInput("CELL      5 5 5\nSPGR      P 1\nPXYZ      A         0 0 0\nPXYZ      B         x y z\nPXYZ      C         0 0 0\n");
  EXPECT_EQ(g_fourier_work.mark_count, 1);
}

TEST(FourierInput, SymmetryRecordsBecomeIndexMatricesAndTwelfths) {
  // Only SPGR when both are present.
  RunInput("CELL      5 5 5\nSPGR      P 1 21 1\nSYMM      X,Y,Z\nSYMM      -X,-Y,-Z\nSYMM      X,-Y,Z\n");
  // Two operators come from the space group, while the three SYMM records would have given three.
  // The screw axis moves y by one half, stored as 6 twelfths.
  EXPECT_EQ(g_fourier_work.operator_count, 2);
  EXPECT_EQ(g_fourier_work.shifts[2][2], 6);

  const InputRun run = RunInput(
      "CELL      5 5 5\nSYMM      X,Y,Z\nSYMM      X-Y,X,Z\nSYMM      -X,-Y,Z\nSYMM      X+1/2,Y+1/3,Z+2/3\nSYMM      X+1/6,Y+1/4,Z-1/2\n");
  ASSERT_EQ(run.status, 0);
  const FourierWork& w = g_fourier_work;
  ASSERT_EQ(w.operator_count, 5);
  // The stored matrix acts on reflection indices and is the transposed inverse of the coordinate
  // matrix. X-Y,X has rows (1 -1) and (1 0); its inverse is (0 1), (-1 1), and transposing that
  // gives (0 -1), (1 1). This operator is used because the plain matrix, its transpose and its
  // inverse all differ from the right answer.
  const auto& hex = w.index_matrices[2];
  EXPECT_EQ((std::array<int, 4>{hex[1][1], hex[1][2], hex[2][1], hex[2][2]}), (std::array<int, 4>{0, -1, 1, 1}));
  // A twofold axis is its own transposed inverse, so the matrix comes out unchanged.
  const auto& two = w.index_matrices[3];
  EXPECT_EQ((std::array<int, 4>{two[1][1], two[1][2], two[2][1], two[2][2]}), (std::array<int, 4>{-1, 0, 0, -1}));
  // 1/2, 1/3 and 2/3 times twelve give 6, 4 and 8.
  EXPECT_EQ((std::array<int, 3>{w.shifts[4][1], w.shifts[4][2], w.shifts[4][3]}), (std::array<int, 3>{6, 4, 8}));
  // 1/6 and 1/4 give 2 and 3. The shift of -1/2 is -6 twelfths and is brought into 0 to 11 by
  // adding 12, which gives 6.
  EXPECT_EQ((std::array<int, 3>{w.shifts[5][1], w.shifts[5][2], w.shifts[5][3]}), (std::array<int, 3>{2, 3, 6}));
}

// Each case must end with status 1, an empty map and the cause as the last console line. The cell
// with an angle of 180 degrees has readable numbers but no volume: 1 - cos(180) squared is 0.
TEST(FourierInput, MissingCellOrSymmetryFails) {
  struct Case {
    const char* records;
    const char* line;
    std::vector<std::string> named{};  // lines before it that name the cause
  };
  const Case cases[] = {
      {"SPGR      P 1\n", " CELL record missing. Program terminated"},
      {"CELL      5 6 7\n", " Symmetry information missing. Program terminated"},
      {"CELL      5 6 7 90 180 90\nSPGR      P 1\n", " Invalid CELL record. Program terminated"},
      // An operator that holds no finite number is named, and no map is made from the others.
      {"CELL      5 6 7\nSYMM      X,Y,Z\nSYMM      X,99999999999999999999999999999999999999999999999Y,Z\n",
       " Invalid SYMM record. Program terminated"},
      // So is one with a piece that does not read: without it, the operator would be another.
      {"CELL      5 6 7\nSYMM      X,Y,Z\nSYMM      -X,-Y,Z+Q\n", " Invalid SYMM record. Program terminated",
       {" Cannot read 'Q' in symmetry operator -X,-Y,Z+Q: not read",
        " line 3, SYMM: \"SYMM      -X,-Y,Z+Q\": not a symmetry operator"}},
      // And one with a fourth part, which would be dropped.
      {"CELL      5 6 7\nSYMM      X,Y,Z\nSYMM      -X,-Y,Z,X\n", " Invalid SYMM record. Program terminated",
       {" Symmetry operator -X,-Y,Z,X has more than three parts: not read",
        " line 3, SYMM: \"SYMM      -X,-Y,Z,X\": not a symmetry operator"}},
      // And one of two parts, which would give a row of zeros.
      {"CELL      5 6 7\nSYMM      X,Y,Z\nSYMM      -X,-Y\n", " Invalid SYMM record. Program terminated",
       {" Symmetry operator -X,-Y has a part without x, y or z: not read",
        " line 3, SYMM: \"SYMM      -X,-Y\": not a symmetry operator"}},
  };
  for (const Case& c : cases) {
    const InputRun run = RunInput(c.records);
    EXPECT_EQ(run.status, 1) << c.records;
    EXPECT_TRUE(run.map.empty()) << c.records;
    // back() on an empty vector is undefined, so the test stops here if nothing was printed.
    ASSERT_FALSE(run.console.empty());
    EXPECT_EQ(run.console.back(), c.line);
    // The lines that name the bad operator may stand anywhere in the output; only the closing line
    // has a fixed place.
    for (const std::string& line : c.named) {
      EXPECT_NE(std::find(run.console.begin(), run.console.end(), line), run.console.end()) << line;
    }
  }
}

// Runs the whole synthesis into four failures, one for each thing it needs: the working copy, a
// cell, the reflection file and at least one stored reflection. The old map must survive each of
// them, and no peak file may appear.
TEST(FourierRun, FailuresLeaveAnExistingMapFileAsItWas) {
  struct Case {
    const char* records;  // nullptr: no working copy
    bool reflections;
    const char* line;
  };
  const Case cases[] = {
      {nullptr, true, " Error opening  project file "},
      {"SPGR      P 1\n", true, " CELL record missing. Program terminated"},
      {"CELL      5 6 7\nSPGR      P 1\n", false, " Error opening Fourier file"},
      {"CELL      5 6 7\nSPGR      P 1\nFORD      7\n", true, " No expanded reflections "},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    if (c.records != nullptr) test::WriteFileBytes(dir / "%x.par", c.records);
    // The file holds nothing but the end record, index 999. It opens and reads correctly, so the
    // last case gets as far as the reflection stage and fails there for want of reflections.
    if (c.reflections) test::WriteFileBytes(dir / "%x.fou", " 999   0   0   0\n");
    test::WriteFileBytes(dir / "%x.plo", "old map\n");
    ConsoleCapture capture;
    EXPECT_EQ(ComputeFourierSynthesis("%x.par", "%x.fou", "x", dir.path().string()), 1);
    EXPECT_EQ(capture.Lines().back(), c.line);
    EXPECT_EQ(test::ReadFileBytes(dir / "%x.plo"), "old map\n");
    EXPECT_FALSE(fs::exists(dir / "%x.prm"));
  }
}

// The working copy, the reflection file and the project have three unrelated names, which shows
// that the output names come from the project argument and not from either input file.
TEST(FourierRun, FilesAreNamedAfterTheProjectAndBothLevelsZeroEmptyThePeakFile) {
  test::ScratchDir dir;
  // The second and third FORD fields are the two scan levels. With both at 0 no peak search runs,
  // yet the rest of the synthesis must finish normally.
  test::WriteFileBytes(dir / "other.wrk", "CELL      5 6 7\nSPGR      P 1\nFORD      5,0,0,0,2,0,-2\nFLIM      0 1 0 1 0 1\n");
  std::ostringstream fou;
  WriteReflectionLine(fou, std::array<int, 4>{1, 0, 0, 1}, std::array<float, 7>{4, 1, 0.1f, 4, 1, 0, 10});
  WriteReflectionLine(fou, std::array<int, 4>{999, 0, 0, 0}, std::array<float, 7>{});
  test::WriteFileBytes(dir / "refl.fou", fou.str());
  // A peak left from an earlier run. It does not belong to the new map, so the run has to empty
  // the file even though it looks for no peaks.
  test::WriteFileBytes(dir / "%proj.prm", "XYZ       P999     1    0.1000    0.1000    0.1000    0.1000    1.0000\r\n");
  ConsoleCapture capture;
  ASSERT_EQ(ComputeFourierSynthesis("other.wrk", "refl.fou", "proj", dir.path().string()), 0);
  EXPECT_TRUE(fs::exists(dir / "%proj.plo"));
  EXPECT_EQ(test::ReadFileBytes(dir / "%proj.prm"), "");
  const auto lines = capture.Lines();
  // Both the heading and the count of a peak search contain this word, so its absence shows that
  // neither was printed.
  for (const std::string& l : lines) EXPECT_EQ(l.find("peaks"), std::string::npos) << l;
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"", "", "       Fourier calculation done", ""}));
}

// A map or peak file that cannot be written: the console line names it with its folder and
// gives the system's reason; an old map stays as it was.
TEST(FourierRun, FailedWritesNameTheFileAndTheReason) {
  // A folder standing at the output name makes opening fail, while the size limit lets the file
  // open and makes the writing fail. The two paths have different messages.
  struct Case {
    const char* folder;  // the output name that is a folder, or nullptr
    rlim_t limit;        // the file-size limit, 0 for none
    const char* what;
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"%proj.plo", 0, " Error opening Fourier plot file ", "%proj.plo", ": it is a folder"},
      {"%proj.prm", 0, " Error opening Fourier peak file ", "%proj.prm", ": it is a folder"},
      {nullptr, 100, " Error writing Fourier plot file ", "%proj.plo", ": File too large"},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    test::WriteFileBytes(dir / "other.wrk",
                         "CELL      5 6 7\nSPGR      P 1\nFORD      5,0,0,0,2,0,-2\nFLIM      0 1 0 1 0 1\n");
    std::ostringstream fou;
    WriteReflectionLine(fou, std::array<int, 4>{1, 0, 0, 1}, std::array<float, 7>{4, 1, 0.1f, 4, 1, 0, 10});
    WriteReflectionLine(fou, std::array<int, 4>{999, 0, 0, 0}, std::array<float, 7>{});
    test::WriteFileBytes(dir / "refl.fou", fou.str());
    if (c.folder != nullptr) {
      // The folder takes the place of the old map in these cases, so the check for unchanged
      // contents is made only when there is no folder.
      fs::create_directory(dir / c.folder);
    } else {
      test::WriteFileBytes(dir / "%proj.plo", "old map\n");
    }
    ConsoleCapture capture;
    int status = 0;
    {
      std::optional<test::FileSizeLimit> limit;
      // The limits 0 to 1 give 26 points a row, and a row of 26 four-character numbers is 104
      // characters, so a limit of 100 bytes is exceeded by the first row at the latest. The
      // optional creates the limit only for the case that asks for it, and the block ends it
      // before the results are checked.
      if (c.limit > 0) limit.emplace(c.limit);
      status = ComputeFourierSynthesis("other.wrk", "refl.fou", "proj", dir.path().string());
    }
    EXPECT_EQ(status, 1) << c.file;
    EXPECT_EQ(capture.Lines().back(), c.what + (dir / c.file).string() + c.reason);
    if (c.folder == nullptr) {
      EXPECT_EQ(test::ReadFileBytes(dir / "%proj.plo"), "old map\n");
    }
  }
}

// ---------------------------------------------------------------------------------------
// Reflection stage

TEST(PhaseShiftCosSin, ExactTwelfthsReducedInPlace) {
  // m is a phase shift in twelfths of a turn, 30 degrees each. The function returns its cosine and
  // sine and also writes m back reduced to 0 to 11: -1 becomes 11, 25 becomes 1 and -24 becomes 0.
  struct Case {
    int m, reduced;
    float c, s;
  };
  const Case cases[] = {{0, 0, 1, 0},         {1, 1, 0.866025f, 0.5f},   {3, 3, 0, 1},      {4, 4, -0.5f, 0.866025f},
                        {6, 6, -1, 0},        {8, 8, -0.5f, -0.866025f}, {11, 11, 0.866025f, -0.5f},
                        {-1, 11, 0.866025f, -0.5f}, {25, 1, 0.866025f, 0.5f}, {-24, 0, 1, 0}};
  for (const Case& c : cases) {
    int m = c.m;
    // 9 can be neither a cosine nor a sine, so an output left unset is noticed.
    float co = 9, si = 9;
    PhaseShiftCosSin(co, si, m);
    EXPECT_EQ(m, c.reduced);
    // Compared for exact equality on purpose: the results are six-digit constants such as
    // 0.866025, not computed cosines, and 0.8660254 would fail here.
    EXPECT_EQ(co, c.c) << c.m;
    EXPECT_EQ(si, c.s) << c.m;
  }
}

// One line of the reflection file, with the members in the order in which WriteReflectionLine
// takes its integers and reals. The tests fill it by position, so the order matters.
struct Line {
  int h, k, l, phase;
  float iobs, sigma, stol, icalc, cos_phase, sin_phase, two_theta;
};

// Operators given as (matrix rows, shifts in twelfths); cell volume 100.
void SetUpReflectionStage(int type, float f000, const std::vector<std::array<int, 12>>& ops) {
  // Sets the state that the input stage would leave, so the reflection stage can run alone. The
  // window and the sigma cut are wide enough to let ordinary reflections through, and a volume of
  // 100 makes the factor 2/V equal to 0.02, which the expected coefficients contain.
  ResetFourierWork();
  FourierWork& w = g_fourier_work;
  w.synthesis_type = type;
  w.f000 = f000;
  w.stol_max = 2.0f;
  w.stol_min = 0.0f;
  w.sigma_cut = -2.0f;
  w.cell_volume = 100.0f;
  w.operator_count = static_cast<int>(ops.size());
  for (std::size_t n = 0; n < ops.size(); ++n) {
    for (int i = 1; i <= 3; ++i) {
      // Each operator is packed as three rows of four numbers: three matrix elements, then the
      // shift of that row. The work arrays count operators, rows and columns from 1, the packed
      // array from 0.
      for (int j = 1; j <= 3; ++j) w.index_matrices[n + 1][i][j] = ops[n][static_cast<std::size_t>(4 * (i - 1) + j - 1)];
      w.shifts[n + 1][i] = ops[n][static_cast<std::size_t>(4 * (i - 1) + 3)];
    }
  }
}

const std::array<int, 12> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const std::array<int, 12> kInversion = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0};
// The operator -x, y+1/2, -z: the 6 in the second row is half a cell in twelfths.
const std::array<int, 12> kScrewB = {-1, 0, 0, 0, 0, 1, 0, 6, 0, 0, -1, 0};

// Writes the lines with the closing 999 record to a memory stream and runs the reading and
// expansion on it. SetUpReflectionStage must be called before each run, since nothing here clears
// the reflections stored by an earlier one.
std::vector<std::string> RunReflections(const std::vector<Line>& lines, int& status) {
  std::stringstream file;
  for (const Line& l : lines) {
    WriteReflectionLine(file, std::array<int, 4>{l.h, l.k, l.l, l.phase},
                        std::array<float, 7>{l.iobs, l.sigma, l.stol, l.icalc, l.cos_phase, l.sin_phase, l.two_theta});
  }
  WriteReflectionLine(file, std::array<int, 4>{999, 0, 0, 0}, std::array<float, 7>{});
  g_fourier_files.reflection_file = &file;
  // The line counter is global like the stream, so it is put back to the start together with it.
  g_fourier_files.reflection_line = 0;
  ConsoleCapture capture;
  ReadExpandReflections(status);
  g_fourier_files.reflection_file = nullptr;
  return capture.Lines();
}

// The screw axis turns 1 1 1 into -1 1 -1, which is stored as its Friedel mate 1 -1 1 in the half
// with h not negative. The shift is k * 6 = 6 twelfths, half a turn, so the coefficient changes
// sign from 0.02 to -0.02.
TEST(ReadExpandReflections, ScrewAxisGivesTheShiftedEquivalent) {
  SetUpReflectionStage(5, 0.0f, {kIdentity, kScrewB});
  int status = -1;
  const auto console = RunReflections({{1, 1, 1, 1, 1, 1, 0.1f, 1, 1, 0, 10}}, status);
  ASSERT_EQ(status, 0);
  const FourierWork& w = g_fourier_work;
  ASSERT_EQ(w.expanded_count, 2);
  EXPECT_EQ((std::array<int, 3>{w.expanded_hkl[1][1], w.expanded_hkl[1][2], w.expanded_hkl[1][3]}), (std::array<int, 3>{1, 1, 1}));
  EXPECT_EQ((std::array<int, 3>{w.expanded_hkl[2][1], w.expanded_hkl[2][2], w.expanded_hkl[2][3]}), (std::array<int, 3>{1, -1, 1}));
  EXPECT_FLOAT_EQ(w.coef_a[1], 0.02f);
  EXPECT_FLOAT_EQ(w.coef_a[2], -0.02f);
  EXPECT_FLOAT_EQ(w.coef_b[1], 0.0f);
  EXPECT_FLOAT_EQ(w.coef_b[2], 0.0f);
  // Pairs of highest and lowest index counted from 1: h from 0 to 1, k from -1 to 1, l from 0 to
  // 1. The range includes 0 even where no stored reflection has that index.
  EXPECT_EQ(w.index_range, (std::array<int, 7>{0, 1, 0, 1, -1, 1, 0}));
  EXPECT_EQ(console, (std::vector<std::string>{"     1 reflections read", "     2 expanded reflections"}));
}

// Inversion gives -2 1 -3, the Friedel mate of 2 -1 3. Both stand for the same term of the sum, so
// storing the second would count it twice.
TEST(ReadExpandReflections, CentreOfSymmetryGivesOneReflectionAndPattersonIgnoresShifts) {
  SetUpReflectionStage(5, 0.0f, {kIdentity, kInversion});
  int status = -1;
  RunReflections({{2, -1, 3, 1, 4, 1, 0.1f, 4, 0, 1, 10}}, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(g_fourier_work.expanded_count, 1);

  SetUpReflectionStage(3, 0.0f, {kIdentity, kScrewB});
  RunReflections({{1, 1, 1, 1, 4, 1, 0.1f, 9, 0, 1, 10}}, status);
  ASSERT_EQ(g_fourier_work.expanded_count, 2);
  // Type 3 takes the calculated intensity itself, 9 * 0.02 = 0.18, and ignores the phase given as
  // cosine 0 and sine 1. The screw shift would have made the second value negative.
  EXPECT_FLOAT_EQ(g_fourier_work.coef_a[1], 0.18f);
  EXPECT_FLOAT_EQ(g_fourier_work.coef_a[2], 0.18f);
  EXPECT_FLOAT_EQ(g_fourier_work.coef_b[2], 0.0f);
}

// F(000) is its own Friedel mate, so it enters with half weight against the factor 2/V. For type 4
// that is 2000 / 2 * 0.02 = 20, equal to F(000)/V; type 2 uses the square, 2000 * 2000 / 2. Type 6
// has no such term, and a lower window limit above 0 shuts it out too.
TEST(ReadExpandReflections, TheF000Term) {
  struct Case {
    int type;
    float stol_min;
    float a;  // of the first stored reflection (0 0 0), before the factor 2/V
    int count;
  };
  const Case cases[] = {{4, 0.0f, 1000.0f, 2}, {2, 0.0f, 2000000.0f, 2}, {6, 0.0f, 0.0f, 1}, {4, 0.05f, 0.0f, 1}};
  for (const Case& c : cases) {
    SetUpReflectionStage(c.type, 2000.0f, {kIdentity});
    g_fourier_work.stol_min = c.stol_min;
    int status = -1;
    const auto console = RunReflections({{1, 0, 0, 1, 4, 1, 0.1f, 1, 1, 0, 10}}, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(g_fourier_work.expanded_count, c.count) << c.type;
    // An expected value of 0 marks the cases without the term, where the first stored reflection
    // is 1 0 0 instead.
    if (c.a != 0.0f) {
      EXPECT_EQ(g_fourier_work.expanded_hkl[1], (std::array<int, 4>{0, 0, 0, 0}));
      EXPECT_FLOAT_EQ(g_fourier_work.coef_a[1], c.a * 0.02f) << c.type;
    }
    // F(000) comes from the options and not from the file, so it counts as expanded but not as
    // read.
    EXPECT_EQ(console.front(), "     1 reflections read");
  }
}

TEST(ReadExpandReflections, FiltersAndTheEndOfPhaseOne) {
  SetUpReflectionStage(4, 0.0f, {kIdentity});
  // Three filters act together here: intensity against sigma, the window, and the order of 2theta
  // that marks the end of a phase. The last compares with the previous line read, even a rejected
  // one: 12.8 ends the phase because the rejected line before it has 13.0, although the last line
  // used had 11.95.
  g_fourier_work.sigma_cut = 3.0f;
  g_fourier_work.stol_min = 0.1f;
  g_fourier_work.stol_max = 0.3f;
  int status = -1;
  const auto console = RunReflections(
      {
          {1, 0, 0, 1, 30, 10, 0.1f, 1, 1, 0, 10.0f},     // at the lower limit, I = 3 sigma: used
          {2, 0, 0, 1, 29.9f, 10, 0.2f, 1, 1, 0, 11.0f},  // below 3 sigma
          {3, 0, 0, 1, 30, 0, 0.2f, 1, 1, 0, 12.0f},      // sigma term 0
          {4, 0, 0, 1, 90, 10, 0.3f, 1, 1, 0, 11.95f},    // at the upper limit, 2theta a little lower: used
          {5, 0, 0, 1, 90, 10, 0.31f, 1, 1, 0, 13.0f},    // beyond the window
          {6, 0, 0, 1, 90, 10, 0.2f, 1, 1, 0, 12.8f},     // 2theta 0.2 below the previous: phase 1 ends
          {7, 0, 0, 1, 90, 10, 0.2f, 1, 1, 0, 14.0f},
      },
      status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(g_fourier_work.expanded_count, 2);
  EXPECT_EQ(g_fourier_work.expanded_hkl[1][1], 1);
  EXPECT_EQ(g_fourier_work.expanded_hkl[2][1], 4);
  // Rejected lines count as read. The line that ends the phase does not, nor does the one after
  // it, which leaves five of seven.
  EXPECT_EQ(console, (std::vector<std::string>{"     5 reflections read", "     2 expanded reflections"}));

  // The second phase ends the reading too.
  SetUpReflectionStage(5, 0.0f, {kIdentity});
  // 2theta rises from 10 to 11 here, so it is the phase number 2 alone that stops the reading.
  RunReflections({{1, 0, 0, 1, 1, 1, 0.1f, 1, 1, 0, 10}, {2, 0, 0, 2, 1, 1, 0.1f, 1, 1, 0, 11}}, status);
  EXPECT_EQ(g_fourier_work.expanded_count, 1);
}

TEST(ReadExpandReflections, NothingStoredOrTooMuch) {
  SetUpReflectionStage(5, 0.0f, {kIdentity});
  int status = -1;
  // The file holds only the end record and f000 is 0, so there is nothing to store.
  EXPECT_EQ(RunReflections({}, status), (std::vector<std::string>{" No expanded reflections "}));
  EXPECT_EQ(status, 1);
  // Type 8 stores neither the reflection in the file nor the F(000) of 2000.
  SetUpReflectionStage(8, 2000.0f, {kIdentity});
  EXPECT_EQ(RunReflections({{1, 0, 0, 1, 1, 1, 0.1f, 1, 1, 0, 10}}, status), (std::vector<std::string>{" No expanded reflections "}));
  EXPECT_EQ(status, 1);

  // 24 distinct equivalents in the half space per general reflection in m-3m: 834 reflections
  // overflow 20000.
  std::vector<std::array<int, 12>> ops;
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& p : perms) {
    // The three bits of signs choose which rows are negated; 5, for example, negates the first and
    // the third. Six permutations times eight sign sets give 48 operators, and Friedel mates halve
    // that to 24 stored equivalents.
    for (int signs = 0; signs < 8; ++signs) {
      std::array<int, 12> op{};
      for (int i = 0; i < 3; ++i) op[static_cast<std::size_t>(4 * i + p[i])] = (signs >> i) & 1 ? -1 : 1;
      ops.push_back(op);
    }
  }
  SetUpReflectionStage(5, 0.0f, ops);
  std::vector<Line> lines;
  // Keeping h > k > l > 0 makes the three indices different and not zero, so no two operators give
  // the same equivalent and each reflection fills 24 places. All lines share one 2theta and one
  // phase, so the reading is not ended early by either.
  for (int h = 3; h < 60 && lines.size() < 840; ++h)
    for (int k = 2; k < h && lines.size() < 840; ++k)
      for (int l = 1; l < k && lines.size() < 840; ++l) lines.push_back({h, k, l, 1, 1, 1, 0.1f, 1, 1, 0, 10});
  const auto console = RunReflections(lines, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console.back(), " Too many expanded reflections");
  // The store is filled to its last place and no further; the reflection that does not fit ends
  // the run with an error.
  EXPECT_EQ(g_fourier_work.expanded_count, 20000);
}

// ---------------------------------------------------------------------------------------
// Summation

struct SumRun {
  int status = -1;
  std::vector<std::string> map;
  std::vector<std::string> console;
};

SumRun RunSum() {
  test::ScratchDir dir;
  SafeFileWriter map((dir / "map.plo").string());
  EXPECT_TRUE(map.Open());
  g_fourier_files.map_file = &map;
  SumRun run;
  {
    ConsoleCapture capture;
    SumFourierMap(run.status);
    run.console = capture.Lines();
  }
  g_fourier_files.map_file = nullptr;
  EXPECT_TRUE(map.Commit());
  run.map = SplitLines(test::ReadFileBytes(dir / "map.plo"));
  return run;
}

// Each reflection is h, k, l and its two coefficients, stored directly without the factor 2/V, so
// the map values follow from the numbers in the test. The index ranges must be kept in step with
// the reflections, as the expansion would do; they start from 0 and so include it.
void SetUpSum(std::array<float, 6> limits, const std::vector<std::array<float, 5>>& reflections) {
  ResetFourierWork();
  FourierWork& w = g_fourier_work;
  for (int i = 1; i <= 6; ++i) w.limits[i] = limits[static_cast<std::size_t>(i - 1)];
  for (const auto& r : reflections) {
    const int n = ++w.expanded_count;
    for (int i = 1; i <= 3; ++i) {
      const int v = static_cast<int>(r[static_cast<std::size_t>(i - 1)]);
      w.expanded_hkl[n][i] = v;
      w.index_range[2 * i - 1] = std::max(w.index_range[2 * i - 1], v);
      w.index_range[2 * i] = std::min(w.index_range[2 * i], v);
    }
    w.coef_a[n] = r[3];
    w.coef_b[n] = r[4];
  }
}

// The number of points is the range divided by the step, plus one: 1.08 / 0.04 + 1 = 28, and 0.5 /
// 0.02 + 1 = 26. Equal or reversed limits give a single point with step 1. The row layout and the
// width of the written rows have to follow that count.
TEST(SumFourierMap, GridFromTheLimits) {
  struct Case {
    float lo, hi, step;
    int points;
    const char* layout;
  };
  const Case cases[] = {{-0.04f, 1.04f, 0.04f, 28, "( 28I4)"}, {0.0f, 1.0f, 0.04f, 26, "( 26I4)"},
                        {0.0f, 0.5f, 0.02f, 26, "( 26I4)"},    {0.3f, 0.3f, 1.0f, 1, "(  1I4)"},
                        {0.5f, 0.2f, 1.0f, 1, "(  1I4)"}};
  for (const Case& c : cases) {
    SetUpSum({c.lo, c.hi, 0, 0, 0, 0}, {{1, 0, 0, 1, 0}});
    const SumRun run = RunSum();
    ASSERT_EQ(run.status, 0);
    EXPECT_FLOAT_EQ(g_fourier_work.steps[1], c.step) << c.lo << " " << c.hi;
    EXPECT_EQ(g_fourier_work.points[1], c.points) << c.lo << " " << c.hi;
    EXPECT_EQ(g_fourier_work.row_layout.Trimmed(), c.layout);
    EXPECT_EQ(run.map[2].size(), static_cast<std::size_t>(4 * c.points));
  }
}

// The sum is 0.5 * cos(2 pi x), whose maximum of 0.5 at x = 0 is scaled to 999. No grid point
// falls on x = 0.5, so the minimum is the value at 0.48, 0.5 * -0.99211 = -0.49606.
TEST(SumFourierMap, OneReflectionGivesACosineWave) {
  SetUpSum({0, 1, 0, 0, 0, 0}, {{1, 0, 0, 0.5f, 0}});
  const SumRun run = RunSum();
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.console, (std::vector<std::string>{"", "       Fourier summation done", "", "       RMAX =    0.50000",
                                                   "       RMIN =   -0.49606"}));
  // Section line, grid line, one row, end line.
  ASSERT_EQ(run.map.size(), 4u);
  EXPECT_EQ(run.map[0], "   0.00000   0.50000");
  EXPECT_EQ(run.map[1], "    0.0000    1.0000    0.0000    0.0000    0.0000    0.0000    0.0400    1.0000    1.0000   26    1    1");
  for (int ix = 1; ix <= 26; ++ix) {
    const int expected = static_cast<int>(std::lround(999.0 * std::cos(2.0 * M_PI * 0.04 * (ix - 1))));
    // Allows one unit for the cosine table and for the conversion to whole numbers.
    EXPECT_NEAR(std::atoi(run.map[2].substr(static_cast<std::size_t>(4 * (ix - 1)), 4).c_str()), expected, 1) << ix;
  }
  EXPECT_EQ(run.map[2].substr(0, 4), " 999");
  EXPECT_EQ(run.map[2].substr(48, 4), "-991");  // x = 0.48 is not 0.5: cos is -0.9921
  EXPECT_EQ(run.map[3], "-100.00000   0.50000");
}

TEST(SumFourierMap, ZeroAndNegativeMaps) {
  // No reflections give a map of zeros, which has no largest value to scale by. The section line
  // then carries 10 instead of 0.
  SetUpSum({0, 0, 0, 0, 0, 0}, {});
  SumRun run = RunSum();
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.map[0], "   0.00000  10.00000");
  EXPECT_EQ(run.map[2], "   0");

  // The deepest minimum outweighs the highest maximum.
  SetUpSum({0, 0, 0, 0, 0, 0}, {{0, 0, 0, -2.0f, 0}});
  run = RunSum();
  EXPECT_EQ(run.console[3], "       RMAX =    0.00000");
  EXPECT_EQ(run.console[4], "       RMIN =   -2.00000");
  EXPECT_EQ(run.map[0], "   0.00000   2.00000");
  EXPECT_EQ(run.map[2], "-999");

  // A value too large for five decimals still reads back as a number.
  SetUpSum({0, 0, 0, 0, 0, 0}, {{0, 0, 0, 123456.0f, 0}});
  run = RunSum();
  // With five decimals the number would need twelve columns, so it is written with three and fills
  // its ten columns exactly. No blank is left between the two fields, and a reader has to go by
  // columns.
  EXPECT_EQ(run.map[0], "   0.00000123456.000");
  float flag = 0, rmax = 0;
  EXPECT_TRUE(ReadFields(run.map[0], Layout("(2F10.0)"), {&flag, &rmax}));
  EXPECT_FLOAT_EQ(rmax, 123456.0f);
}

// The two stores fill up for different reasons, the first with the range of indices and the second
// with h and the number of y points. With h up to 49, k from -50 to 50 is refused and k from -49
// to 49 still runs, which pins the first limit closely.
TEST(SumFourierMap, StoreLimits) {
  struct Case {
    int kmin, kmax, ny;
    const char* line;  // nullptr: the sum runs
  };
  const Case cases[] = {{-50, 50, 1, " NRSTOR TO LARGE"}, {-49, 49, 1, nullptr}, {0, 0, 28, nullptr}};
  for (const Case& c : cases) {
    // The two reflections exist only to set the index ranges: the first brings h = 49 and the
    // lowest k, the second the highest k. Any ny above 1 selects the limits -0.04 to 1.04, which
    // give 28 points.
    SetUpSum({0, 0, c.ny > 1 ? -0.04f : 0, c.ny > 1 ? 1.04f : 0, 0, 0},
             {{49, static_cast<float>(c.kmin), 0, 1, 0}, {0, static_cast<float>(c.kmax), 0, 1, 0}});
    const SumRun run = RunSum();
    if (c.line != nullptr) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.console, (std::vector<std::string>{c.line}));
      // The sizes are checked before the first line is written.
      EXPECT_TRUE(run.map.empty());
    } else {
      EXPECT_EQ(run.status, 0) << c.kmin;
    }
  }
  // h up to 200 with 28 y points: 2 * 201 * 28 values do not fit the second store.
  SetUpSum({0, 0, -0.04f, 1.04f, 0, 0}, {{200, 0, 0, 1, 0}});
  EXPECT_EQ(RunSum().console, (std::vector<std::string>{" NSSTOR TO LARGE"}));
}

// ---------------------------------------------------------------------------------------
// Peak search on hand-made maps

struct PeakRun {
  std::vector<std::string> peaks;
  std::vector<std::string> console;
};

// values[z][y][x] of a map with limits from `origin` in steps of 0.1.
PeakRun SearchMap(const std::vector<std::vector<std::vector<int>>>& values, int positive, int negative,
                  float origin = 0.0f) {
  // The search reads its values from the map file at map_path, so the map is written as a complete
  // file with the program's own formatting functions. Points, steps, limits and row layout in the
  // work area must agree with that file, or the rows would be read wrongly.
  ResetFourierWork();
  FourierWork& w = g_fourier_work;
  const int nz = static_cast<int>(values.size()), ny = static_cast<int>(values[0].size()),
            nx = static_cast<int>(values[0][0].size());
  w.points = {0, nx, ny, nz};
  w.steps = {0, 0.1f, 0.1f, 0.1f};
  w.limits = {0,      origin, origin + 0.1f * static_cast<float>(nx - 1), origin, origin + 0.1f * static_cast<float>(ny - 1),
              origin, origin + 0.1f * static_cast<float>(nz - 1)};
  w.scan_levels = {0, positive, negative};
  w.row_layout.AssignCut(BuildRowLayout(nx));
  const std::array<float, 7> cell = {0, 5, 5, 5, 0, 0, 0};
  // The head line announces one mark, so one mark line and the title must follow. They also check
  // that the search skips them to reach the first section.
  std::string text = FormatMapHeadLine(1, cell) + "\nM1          0.000000  0.000000  0.000000\nTITLE\n";
  const Layout row(w.row_layout.Trimmed());
  for (int z = 0; z < nz; ++z) {
    text += FormatMapSectionLine(0.0f, 1.0f) + "\n";
    // The grid line stands once, after the section line of the first section. Later sections go
    // directly from their section line to the rows.
    if (z == 0) text += FormatMapGridLine(w.limits, w.steps, w.points) + "\n";
    for (const auto& r : values[static_cast<std::size_t>(z)]) {
      std::vector<FieldArg> args(r.begin(), r.end());
      text += FormatFields(row, args) + "\n";
    }
  }
  // A flag of -100 in place of the section value marks the end of the map.
  text += FormatMapSectionLine(-100.0f, 1.0f) + "\n";
  test::ScratchDir dir;
  test::WriteFileBytes(dir / "m.plo", text);
  // The search opens the file by this path, so the scratch directory has to outlive the call to
  // SearchMapPeaks.
  g_fourier_files.map_path = (dir / "m.plo").string();
  SafeFileWriter peak((dir / "p.prm").string());
  EXPECT_TRUE(peak.Open());
  g_fourier_files.peak_file = &peak;
  PeakRun run;
  {
    ConsoleCapture capture;
    SearchMapPeaks();
    run.console = capture.Lines();
  }
  g_fourier_files.peak_file = nullptr;
  EXPECT_TRUE(peak.Commit());
  run.peaks = SplitLines(test::ReadFileBytes(dir / "p.prm"));
  return run;
}

using Map = std::vector<std::vector<std::vector<int>>>;

// A 5 x 5 x 5 map of zeros with the given points set (x, y, z from 1).
Map Blank(std::initializer_list<std::array<int, 4>> points, int n = 5) {
  Map m(static_cast<std::size_t>(n), std::vector<std::vector<int>>(static_cast<std::size_t>(n), std::vector<int>(static_cast<std::size_t>(n), 0)));
  // Points are given as x, y, z from 1, while the map is indexed z first and from 0.
  for (const auto& p : points) m[static_cast<std::size_t>(p[2] - 1)][static_cast<std::size_t>(p[1] - 1)][static_cast<std::size_t>(p[0] - 1)] = p[3];
  return m;
}

TEST(SearchMapPeaks, LevelsTiesAndBorders) {
  struct Case {
    Map map;
    int positive, negative;
    std::vector<std::string> labels_and_positions;  // columns 11-50 of each peak line
  };
  // A tie between neighbours must give one peak, not two or none: the first point found is kept
  // and the fit moves it 0.0233 towards the other. In the case with 900 and 901 the same shift
  // runs from x = 0 across the cell edge, so -0.0233 is reported as 0.9767. Heights are
  // right-aligned in three columns, and negative peaks show theirs without the sign after an N.
  const Case cases[] = {
      {Blank({{3, 3, 2, 500}}), 500, 0, {}},                                               // equal to the level
      {Blank({{3, 3, 2, 501}}), 500, 0, {"P501     1    0.2000    0.2000    0.1000"}},     // sharp: at its grid point
      {Blank({{2, 3, 2, 600}, {3, 3, 2, 600}}), 500, 0, {"P600     1    0.1233    0.2000    0.1000"}},  // tie in a row: found at x = 0.1, fitted towards 0.2
      {Blank({{3, 3, 2, 600}, {3, 3, 3, 600}}), 500, 0, {"P600     1    0.2000    0.2000    0.1233"}},  // tie in z: found at z = 0.1
      {Blank({{1, 3, 2, 900}, {3, 5, 2, 900}, {3, 3, 1, 900}}), 10, 0, {}},               // borders
      {Blank({{3, 3, 4, 900}}), 10, 0, {"P900     1    0.2000    0.2000    0.3000"}},     // section nz - 1 (4 of 5)
      // A map of one period (0 to 1 in steps of 0.1): the edge points are searched with their
      // neighbours across the cell edge, and the repeated last point is not searched again.
      {Blank({{1, 1, 1, 900}}, 11), 10, 0, {"P900     1    0.0000    0.0000    0.0000"}},
      {Blank({{10, 6, 10, 900}, {1, 6, 10, 901}}, 11), 10, 0, {"P901     1    0.9767    0.5000    0.9000"}},  // 900 across the edge pulls the fit; reduced into the cell
      {Blank({{3, 2, 2, -640}}), 500, 300, {"N640     1    0.2000    0.1000    0.1000"}},
      {Blank({{3, 2, 2, 87}, {3, 4, 2, 9}}), 5, 0, {"P 87     1    0.2000    0.1000    0.1000", "P  9     1    0.2000    0.3000    0.1000"}},
  };
  for (const Case& c : cases) {
    const PeakRun run = SearchMap(c.map, c.positive, c.negative);
    std::vector<std::string> got;
    for (const std::string& line : run.peaks) {
      EXPECT_EQ(line.substr(0, 10), "XYZ       ");
      EXPECT_EQ(line.substr(50), "    0.1000    1.0000");
      // Takes the label, the 1 and the three coordinates. The text before and after them is the
      // same for each peak and is checked above.
      got.push_back(line.substr(10, 40));
    }
    EXPECT_EQ(got, c.labels_and_positions);
  }
}

// A map from -0.1 to 1.1 (13 points a side) holds every point of the cell edge twice, at 0
// and at 1: a peak there is reported once, reduced into the cell; peaks that are not lattice
// translations of each other (as mirror images are) are all reported.
TEST(SearchMapPeaks, APeakAtTheCellEdgeIsReportedOnceInsideTheCell) {
  // A Gaussian repeated every cell along x, y and z, centred at x = -0.02, y = 0.5, z = 1.0.
  const auto gaussian = [](double x0, double y0, double z0) {
    Map m = Blank({}, 13);
    for (int k = 1; k <= 13; ++k)
      for (int j = 1; j <= 13; ++j)
        for (int i = 1; i <= 13; ++i) {
          double v = 0.0;
          // Copies one and two cells away along x and z make the map periodic there. Along y a
          // copy would be centred at -0.5 or 1.5, four steps outside the map, and would add at
          // most 900 * exp(-8) = 0.3, which rounds to 0.
          for (int tx = -2; tx <= 2; ++tx)
            for (int tz = -2; tz <= 2; ++tz) {
              const double dx = (-0.1 + 0.1 * (i - 1) - x0 - tx) / 0.1, dy = (-0.1 + 0.1 * (j - 1) - y0) / 0.1,
                           dz = (-0.1 + 0.1 * (k - 1) - z0 - tz) / 0.1;
              v += 900.0 * std::exp(-(dx * dx + dy * dy + dz * dz) / 2.0);
            }
          m[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] +=
              static_cast<int>(std::lround(v));
        }
    return m;
  };
  // The peak appears at both ends of x and of z, four images in all, and one is to be reported.
  // Reduction into the cell turns x = -0.02 into 0.98 and z = 1.0 into 0.
  const PeakRun edge = SearchMap(gaussian(-0.02, 0.5, 1.0), 100, 0, -0.1f);
  ASSERT_EQ(edge.peaks.size(), 1u) << edge.peaks.front() << " / " << edge.peaks.back();
  EXPECT_NEAR(std::stof(edge.peaks[0].substr(20, 10)), 0.98f, 0.002f);
  EXPECT_NEAR(std::stof(edge.peaks[0].substr(30, 10)), 0.50f, 0.002f);
  EXPECT_NEAR(std::stof(edge.peaks[0].substr(40, 10)), 0.00f, 0.002f);
  EXPECT_EQ(edge.console.back(), "     1 peaks found");

  // Two peaks on the edge line x = 0, z = 0 at y = 0.2 and y = 0.8 (mirror images of each
  // other): both, once each.
  Map mirror = Blank({}, 13);
  // With the origin at -0.1, indices 2 and 12 are the coordinates 0.0 and 1.0, and 4 and 10 are
  // 0.2 and 0.8. The eight points set are four images each of two peaks.
  for (int j : {4, 10})
    for (int i : {2, 12})
      for (int k : {2, 12}) mirror[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] = 700;
  std::vector<std::string> got;
  for (const std::string& line : SearchMap(mirror, 100, 0, -0.1f).peaks) got.push_back(line.substr(10, 40));
  EXPECT_EQ(got, (std::vector<std::string>{"P700     1    0.0000    0.2000    0.0000", "P700     1    0.0000    0.8000    0.0000"}));
}

TEST(SearchMapPeaks, InterpolatedPositionOfAGaussianAndTheConsole) {
  // exp(-((x-x0)^2 + (y-y0)^2 + (z-z0)^2) / 2) on a grid of step 0.1, centred 0.3 steps from
  // grid point (3, 3, 2) along x and -0.2 along y: the fitted logarithms are exact.
  Map m = Blank({}, 5);
  for (int z = 1; z <= 5; ++z)
    for (int y = 1; y <= 5; ++y)
      for (int x = 1; x <= 5; ++x) {
        // Indices count from 1 at coordinate 0 in steps of 0.1, so the centre (3.3, 2.8, 2.0) lies
        // at 0.23, 0.18 and 0.10. The logarithm of a Gaussian is a parabola, so the small
        // tolerance only has to cover the rounding of the map to whole numbers.
        const double d2 = std::pow(x - 3.3, 2) + std::pow(y - 2.8, 2) + std::pow(z - 2.0, 2);
        m[static_cast<std::size_t>(z - 1)][static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] =
            static_cast<int>(std::lround(900.0 * std::exp(-d2 / 2.0)));
      }
  const PeakRun run = SearchMap(m, 100, 0);
  ASSERT_EQ(run.peaks.size(), 1u);
  EXPECT_NEAR(std::stof(run.peaks[0].substr(20, 10)), 0.23f, 0.0015f);
  EXPECT_NEAR(std::stof(run.peaks[0].substr(30, 10)), 0.18f, 0.0015f);
  EXPECT_NEAR(std::stof(run.peaks[0].substr(40, 10)), 0.10f, 0.0015f);
  EXPECT_EQ(run.console, (std::vector<std::string>{"", "       Positive peaks, scan level =  100", "", run.peaks[0], "",
                                                   "     1 peaks found"}));

  // Nothing found: heading and count 0; a map of fewer than three points across: the same.
  EXPECT_EQ(SearchMap(Blank({}), 0, 100).console,
            (std::vector<std::string>{"", "       Negative peaks, scan level =  100", "", "", "     0 peaks found"}));
  // With two points a side, no point has neighbours on both sides and the map is not a full
  // period, so there is nothing to search.
  EXPECT_EQ(SearchMap(Blank({}, 2), 100, 0).console,
            (std::vector<std::string>{"", "       Positive peaks, scan level =  100", "", "", "     0 peaks found"}));
}

}  // namespace
}  // namespace torval
