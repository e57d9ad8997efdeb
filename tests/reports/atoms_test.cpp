/*
 * Checks wAtoms by running it on small working copies written to a scratch directory and comparing
 * the whole output file, the status and the captured console lines. A helper turns a list of
 * records into the working copy, runs the writer and collects all three results in one struct. The
 * expected texts pin the column layout, how atoms and thermal parameters are shared out among
 * phases, and how much of the file remains when a later phase stops the run.
 */
#include "reports/atoms_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/test_support.h"

namespace torval {
namespace {

using test::DataPath;
using test::ReadFileBytes;
using test::ScratchDir;
using test::WriteFileBytes;
using test::Path;

// Lines end in CRLF and an END record closes the text, so an empty list still gives a file with
// one record.
std::string Records(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text + "END\r\n";
}

// Pads with blanks on the right and never cuts: text already at or beyond the width comes back as
// it is. The expected title lines need it because the writer fills them to 65 columns.
std::string Padded(const std::string& text, std::size_t width) {
  std::string out = text;
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

struct AtomsRun {
  // Starts at a value that differs from both 0 and 1, the two results the tests expect, so a
  // status that was never set cannot pass.
  int status = -1;
  std::string file;
  std::vector<std::string> console;
};

AtomsRun WriteAtoms(const ScratchDir& dir, const std::vector<std::string>& records) {
  EXPECT_TRUE(WriteFileBytes(dir / "work.par", Records(records)));
  // The capture has to exist before wAtoms runs, and its lines are taken before it goes out of
  // scope at the end of the function.
  ConsoleCapture capture;
  AtomsRun run;
  run.status = wAtoms(Path(dir / "work.par"), Path(dir / "out.inp"));
  run.file = ReadFileBytes(dir / "out.inp");
  run.console = capture.Lines();
  return run;
}

TEST(AtomsInputTest, RefinedQuartzWorkingCopy) {
  ScratchDir dir;
  ConsoleCapture capture;
  ASSERT_EQ(wAtoms(Path(DataPath("reports/quartz_refined.par")), Path(dir / "quartz.inp")), 0);
  // The title line is filled to 65 columns and the space-group symbol is written closed up and
  // followed by blanks. Si1 has a row of six zeros, so zero betas are still written as six values
  // rather than replaced by one isotropic value.
  const std::string expected = Padded("TITL Quartz refinement 1", 65) + "\n" +
                               "CELL    4.91340   4.91340   5.40520  90.00000  90.00000 120.00000\n" +
                               "SPGP P3221               \n"
                               "FIELDS LAB TYP COO TFB\n"
                               "Si1  14   0.46970   0.00000   0.66667\n"
                               "   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n"
                               "O1    8   0.41350   0.26690   0.21423\n"
                               "   0.01100   0.00900   0.00600   0.00500  -0.00100  -0.00200\n";
  EXPECT_EQ(ReadFileBytes(dir / "quartz.inp"), expected);
  EXPECT_TRUE(capture.Text().empty());
}

TEST(AtomsInputTest, WithoutTitlJobtAndPhnaOnePhaseTakesEveryAtom) {
  ScratchDir dir;
  // With no PHNA record the phase takes both atoms and the console reports the count. The BISO
  // record names Cl, yet its 2.5 is expected under Na: such records pair with atoms by order, not
  // by label, so Cl keeps the 1.4 of its own XYZ record.
  const AtomsRun run = WriteAtoms(dir, {"SPGR      F m -3 m",
                                   "CELL      5.6402 5.6402 5.6402 90 90 90",
                                   "XYZ       Na      1  0.0      0.0      0.0      1.0      1.2",
                                   "XYZ       Cl      2  0.5      0.5      0.5      1.0      1.4",
                                   "BISO      Cl        2.5"});
  EXPECT_EQ(run.status, 0);
  const std::string expected = Padded("TITL Untitled", 65) + "\n" +
                               "CELL    5.64020   5.64020   5.64020  90.00000  90.00000  90.00000\n" +
                               "SPGP Fm-3m               \n"
                               "FIELDS LAB TYP COO TFB\n"
                               "Na    1   0.00000   0.00000   0.00000\n"
                               "   2.50000\n"
                               "Cl    2   0.50000   0.50000   0.50000\n"
                               "   1.40000\n";
  EXPECT_EQ(run.file, expected);
  EXPECT_EQ(run.console, std::vector<std::string>{"    2 XYZ records read"});
}

TEST(AtomsInputTest, PhasesTakeTheirAtomsAndBetasInFileOrder) {
  ScratchDir dir;
  // BETA records are handed out by order across the whole file, whatever label or phase they stand
  // under. The record labelled A3 goes to A1, and the zero record labelled B2 goes to A2. None is
  // left for A3, B1 and B2, which fall back to the isotropic value that ends their XYZ records:
  // 0.7, 0.8 and 0.9.
  const AtomsRun run = WriteAtoms(dir, {"TITL      Two phases",
                                   "JOBT      0 1 2 -1 0 0 0 1",
                                   "PHNA      3",
                                   "SPGR      P 21/c",
                                   "CELL      5 6 7 90 100 90",
                                   "XYZ       A1      1  0.1 0.1 0.1 1.0 0.5",
                                   "XYZ       A2      1  0.2 0.2 0.2 1.0 0.6",
                                   "XYZ       A3      1  0.3 0.3 0.3 1.0 0.7",
                                   "BETA      A3        0.01 0.02 0.03 0.001 0.002 0.003",
                                   "PHNA      2",
                                   "SPGR      P 1",
                                   "CELL      3 3 3 90 90 90",
                                   "XYZ       B1      2  0.4 0.4 0.4 1.0 0.8",
                                   "XYZ       B2      2  0.5 0.5 0.5 1.0 0.9",
                                   "BETA      B2        0 0 0 0 0 0"});
  EXPECT_EQ(run.status, 0);
  const std::string expected = Padded("TITL Two phases", 65) + "\n" +
                               "CELL    5.00000   6.00000   7.00000  90.00000 100.00000  90.00000\n"
                               "SPGP P21/c               \n"
                               "FIELDS LAB TYP COO TFB\n"
                               "A1    1   0.10000   0.10000   0.10000\n"
                               "   0.01000   0.02000   0.03000   0.00100   0.00200   0.00300\n"
                               "A2    1   0.20000   0.20000   0.20000\n"
                               "   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n"
                               "A3    1   0.30000   0.30000   0.30000\n"
                               "   0.70000\n"
                               "CELL    3.00000   3.00000   3.00000  90.00000  90.00000  90.00000\n"
                               "SPGP P1                  \n"
                               "FIELDS LAB TYP COO TFB\n"
                               "B1    2   0.40000   0.40000   0.40000\n"
                               "   0.80000\n"
                               "B2    2   0.50000   0.50000   0.50000\n"
                               "   0.90000\n";
  EXPECT_EQ(run.file, expected);
  // Both PHNA counts, 3 and 2, match the atoms present, so no line about the records read is
  // printed.
  EXPECT_TRUE(run.console.empty());
}

TEST(AtomsInputTest, FewerAtomsThanAnnouncedLeaveLaterPhasesEmpty) {
  ScratchDir dir;
  // The first phase announces five atoms but only one XYZ record exists. It takes that one, and
  // nothing remains for the second phase, which still gets its cell, symbol and FIELDS line. The
  // shortfall is reported once per phase and the status stays 0.
  const AtomsRun run = WriteAtoms(dir, {"JOBT      0 1 2 -1 0 0 0 1", "PHNA      5", "SPGR      P 1", "CELL      3 3 3 90 90 90",
                                   "XYZ       A1      1  0.1 0.1 0.1 1.0 0.5", "PHNA      1", "SPGR      P 1",
                                   "CELL      4 4 4 90 90 90"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, (std::vector<std::string>{"    1 XYZ records read", "    0 XYZ records read"}));
  EXPECT_NE(run.file.find("CELL    4.00000   4.00000   4.00000  90.00000  90.00000  90.00000\n"
                          "SPGP P1                  \n"
                          "FIELDS LAB TYP COO TFB\n"),
            std::string::npos);
  EXPECT_TRUE(run.file.ends_with("FIELDS LAB TYP COO TFB\n"));
}

struct FailureCase {
  // The name becomes the test's suffix, the records are the second phase's, and the message is the
  // last console line expected.
  const char* name;
  std::vector<std::string> records;
  const char* message;
};

class AtomsFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AtomsFailureTest, StopsWithStatusOneAndKeepsEarlierPhases) {
  ScratchDir dir;
  // A complete first phase comes before the records of each case, and field 3 of JOBT announces
  // two phases. The failure therefore strikes in phase 2, after phase 1 has gone through.
  std::vector<std::string> records = {"TITL      Stop", "JOBT      0 1 2 -1 0 0 0 1", "PHNA      1", "SPGR      P 1",
                                      "CELL      3 3 3 90 90 90", "XYZ       A1      1  0.1 0.1 0.1 1.0 0.5"};
  records.insert(records.end(), GetParam().records.begin(), GetParam().records.end());
  const AtomsRun run = WriteAtoms(dir, records);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console.back(), GetParam().message);
  // The comparison covers the whole file, so it also shows that nothing of the failing phase, not
  // even its CELL line, was written.
  EXPECT_EQ(run.file, Padded("TITL Stop", 65) + "\n" +
                          "CELL    3.00000   3.00000   3.00000  90.00000  90.00000  90.00000\n"
                          "SPGP P1                  \n"
                          "FIELDS LAB TYP COO TFB\n"
                          "A1    1   0.10000   0.10000   0.10000\n"
                          "   0.50000\n");
}

// Each case breaks one condition of phase 2: no SPGR, no CELL, or a count of 501, one above the
// limit of 500. The last case has no XYZ records for it, so the announced count alone is enough to
// stop the run.
INSTANTIATE_TEST_SUITE_P(
    Phase2, AtomsFailureTest,
    ::testing::Values(FailureCase{"NoSpgr", {"PHNA      1", "CELL      3 3 3 90 90 90"}, " SPGR record missing. Program terminated"},
                      FailureCase{"NoCell", {"PHNA      1", "SPGR      P 1"}, " CELL record missing. Program terminated"},
                      FailureCase{"TooManyAtoms",
                                  {"PHNA      501", "SPGR      P 1", "CELL      3 3 3 90 90 90"},
                                  " PHNA count   501 above 500 atoms. Program terminated"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtomsInputTest, UnloadableWorkingCopyLeavesOutputAlone) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / "out.inp", "old\n"));
  ASSERT_TRUE(WriteFileBytes(dir / "empty.par", ""));
  ConsoleCapture capture;
  EXPECT_EQ(wAtoms(Path(dir / "missing.par"), Path(dir / "out.inp")), 1);
  EXPECT_EQ(wAtoms(Path(dir / "empty.par"), Path(dir / "out.inp")), 1);
  // An absent file and an empty one give the same line and code. The old output must survive both,
  // so the working copy has to be loaded before the output is opened for writing.
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{" Error opening parfile,   -2", " Error opening parfile,   -2"}));
  EXPECT_EQ(ReadFileBytes(dir / "out.inp"), "old\n");
}

TEST(AtomsInputTest, OutputThatCannotBeCreated) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / "work.par", Records({"SPGR      P 1", "CELL      3 3 3 90 90 90"})));
  ConsoleCapture capture;
  // The working copy is valid here, so the run gets as far as creating the output, whose folder
  // does not exist. The message carries the full path and the system's reason.
  EXPECT_EQ(wAtoms(Path(dir / "work.par"), Path(dir / "no-such-dir" / "out.inp")), 1);
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{" Error opening ATOMS file " +
                                                      (dir / "no-such-dir" / "out.inp").string() +
                                                      ": No such file or directory"});
}

}  // namespace
}  // namespace torval
