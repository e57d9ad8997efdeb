/*
 * Checks WriteCycleResults, the step that closes a least-squares cycle: it takes shifts and
 * variances from the normal equations, moves the refined values in the engine's global state,
 * lists them, and rewrites the temporary parameter file from its SCAL record on. The tests fill
 * one small crystal state into those globals, change what a case needs, run a cycle and then read
 * the listing, the console, the file and the globals. The file has to be claimed, and written once
 * through its holder, before a cycle may rewrite it. A cycle changes the state it starts from, so
 * the state is filled again before a further cycle whose numbers depend on the start. The last
 * test loads the written file through the record library to show that the numbers survive the
 * round trip.
 */
#include "engine/lsq/parameter_records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/elements.h"
#include "engine/state.h"
#include "records/record_table.h"
#include "support/test_support.h"

namespace torval {
namespace {

// One phase (cubic, a = 5 Å) with one oxygen atom on a twofold site; four least-squares
// parameters: x of the atom, the scale, the cubic metric (A = B = C) and the zero point.
void FillSmallState() {
  // The state lives in globals, so whatever an earlier cycle or test left there is cleared first.
  // The engine arrays are used from index 1; a parameter number of 0 marks a value that is not
  // refined.
  ClearEngineCommons();
  EngineControls& ec = g_engine_controls;
  RefinableParameters& rp = g_refinable_parameters;
  NormalEquations& ne = g_normal_equations;
  ec.JOBTYP = 1;
  ec.profile_code = 1;
  ec.phase_count = 1;
  ec.ls_param_count = 4;
  ec.wavelength[1] = ec.wavelength[2] = 1.54056f;
  g_pattern_setup.atoms_in_phase[1] = 1;
  g_pattern_setup.background_type = 1;
  g_engine_labels.phase_title[1].Assign("Test phase");
  g_engine_labels.atom_label[1].Assign("O1");
  g_engine_labels.scattering_set_name[1].Assign("O");
  g_scattering_factors.form_factor[1][1] = 3.0485f;
  g_scattering_factors.f_prime[1] = 0.047f;
  g_scattering_factors.f_double_prime[1] = 0.032f;
  g_phase_operators.operator_count[1] = 48;
  g_phase_cells.laue_code[1] = 14;
  for (int m = 1; m <= 3; ++m) {
    g_phase_cells.cell_direct[1][m] = 5.0f;
    g_phase_cells.cell_direct[1][m + 3] = 90.0f;
    // The metric terms are reciprocal: 0.04 = 1 / 5², which matches the 5 Å cell set above. All
    // three point to parameter 3 with coefficient 1, so one shift moves them together and the cell
    // stays cubic. The three angular terms get no parameter.
    rp.phase_value[1][kPhaseG11 - 1 + m] = 0.04f;
    rp.phase_param[1][kPhaseG11 - 1 + m] = 3;
    rp.phase_coef[1][kPhaseG11 - 1 + m] = 1.0f;
  }
  rp.NTYP[1] = 1;
  // The first code, 2, is the site count: the records carry the engine's occupancy times this
  // number, so 0.25 is written as 0.50000.
  rp.site_code[1] = {0, 2, 0, 0, 0};
  // Slot 0 is padding, so that the indices match the engine's slots: x, y, z, B, occupancy, then
  // the betas 11, 22, 33, 12, 13, 23. B comes before the occupancy here, while the XYZ record has
  // them the other way round.
  const float atom[12] = {0, 0.1f, 0.2f, 0.3f, 0.5f, 0.25f, 0.01f, 0.02f, 0.03f, 0.001f, 0.002f, 0.003f};
  for (int k = 1; k <= 11; ++k) rp.atom_value[1][k] = atom[k];
  rp.atom_param[1][kAtomX] = 1;
  rp.atom_coef[1][kAtomX] = 1.0f;
  rp.phase_value[1][kPhaseScale] = 1.5f;
  rp.phase_param[1][kPhaseScale] = 2;
  rp.phase_coef[1][kPhaseScale] = 1.0f;
  rp.phase_value[1][kPhaseOverallB] = 0.8f;
  rp.phase_value[1][kPhaseU] = 0.01f;
  rp.phase_value[1][kPhaseV] = -0.005f;
  rp.phase_value[1][kPhaseW] = 0.002f;
  rp.phase_value[1][kPhaseEta0] = 0.5f;
  rp.global_value[kGlobalZero] = 0.01f;
  rp.global_param[kGlobalZero] = 4;
  rp.global_coef[kGlobalZero] = 1.0f;
  rp.global_value[kGlobalSOverL] = 0.02f;
  // Shifts and covariance diagonal.
  ne.rhs[1] = 0.001f;
  // The diagonal holds variances, so the e.s.d. is the square root times the coefficient.
  // Parameter 1 has √1e-8 = 0.0001, and its shift of 0.001 is listed as a ratio of 10.00;
  // parameter 2 has √0.0004 = 0.02, and 0.1 / 0.02 gives 5.00.
  ne.A(1, 1) = 1e-8f;
  ne.rhs[2] = 0.1f;
  ne.A(2, 2) = 0.0004f;
  ne.rhs[3] = 0.0f;
  // The shift of parameter 3 is 0 but its e.s.d. is 1e-5, so the cell stays at 5 Å and still gets
  // an e.s.d.: σ(a) = 1e-5 × 5³ / 2 = 0.000625, as the SDCE record shows.
  ne.A(3, 3) = 1e-10f;
  ne.rhs[4] = -0.002f;
  ne.A(4, 4) = 1e-6f;
  FitStatistics& fit = g_fit_statistics;
  fit.rp = 10.5f;
  fit.rwp = 12.25f;
  fit.rp_net = 15.0f;
  fit.sum_w_residual2 = 980.0f;
  fit.sum_w_obs2 = 6531.0f;
  fit.durbin_watson = 1.234f;
  fit.durbin_watson_w = 1.5f;
  // With four parameters this gives the listed CHI2: 980 / (100 − 4) = 10.21.
  g_cycle_context.observation_count = 100;
}

using Lines = std::vector<std::string>;

// The record line as written: 80 columns and CR LF.
std::string Row(std::string_view line) {
  std::string row(line);
  // Pads a shorter line with blanks; a line longer than 80 characters would be cut without notice,
  // so expected lines have to stay within the width.
  row.resize(80, ' ');
  return row + "\r\n";
}

std::string Rows(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) bytes += Row(line);
  return bytes;
}

// Lines of the temporary parameter file that the record block ends with, without line ends
// and trailing blanks.
Lines BlockLines(const std::string& bytes) {
  Lines out;
  // The first "SCAL" anywhere in the bytes starts the block, even inside another line, so text
  // placed before the block must not contain it. Without a match the position is npos, the loop
  // does not run and the result is empty.
  std::size_t start = bytes.find("SCAL");
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    // A last line without a line end runs to the end of the bytes; the start then lies past the
    // size and the loop stops.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    // On a line of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole line is erased and an empty string is kept. Blank lines therefore still count in the
    // indices.
    line.erase(line.find_last_not_of(' ') + 1);
    out.push_back(line);
    start = end + 2;
  }
  return out;
}

// The block FillSmallState leads to after one cycle: scale 1.5 + 0.1, x 0.1 + 0.001, zero point
// 0.01 − 0.002. Tests address its lines by position from 0: SCAL 0, CELL 2, PHMW 4, HWTH 5, CNOM
// 13, XYZ 14, SDXY 16, ZETT 17, AXID 18; WAVE or the background records follow from 19. PHMW
// counts 48 operators × 0.25 = 12 oxygens, hence 96 electrons. ZETT and AXID hold two values and
// then their two e.s.d.s.
const std::string kSmallBlock = Rows({
    "SCAL       0.16000E+01     0.800",
    "SDSC       0.20000E-01     0.000",
    "CELL        5.000000  5.000000  5.000000  90.00000  90.00000  90.00000",
    "SDCE        0.000625  0.000625  0.000625   0.00000   0.00000   0.00000",
    "PHMW         48   191.993    26.672    96.000",
    "HWTH        0.010000 -0.005000  0.002000",
    "SDHW        0.000000  0.000000  0.000000",
    "STSZ        0.000000  0.000000",
    "SDTZ        0.000000  0.000000",
    "ASYM        0.000000  0.000000  0.000000",
    "SDAS        0.000000  0.000000  0.000000",
    "PKSH        0.500000  0.000000  0.000000",
    "SDPK        0.000000  0.000000  0.000000",
    "CNOM      O             0.0470    0.0320",
    "XYZ       O1       1  0.10100  0.20000  0.30000  0.50000  0.50000  2  0  0  0",
    "BETA      O1          0.01000  0.02000  0.03000  0.00100  0.00200  0.00300",
    "SDXY      O1          0.00010  0.00000  0.00000  0.00000  0.00000",
    // No SDBE: the atom's betas are not refined, and the project gave it none.
    "ZETT        0.008000  0.000000  0.001000  0.000000",
    "AXID        0.020000  0.000000  0.000000  0.000000",
});

// Gives each test a scratch directory, a claimed parameter file in it and captures of listing and
// console. The captures collect over the whole test, so a test that runs several cycles looks at
// the last line, takes a copy early or clears the capture.
class CycleResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillSmallState();
    path_ = (dir_ / "%par.tmp").string();
    g_engine_file_names.params_file.Assign(path_);
    // The claim must hold before anything is written through the file holder. If it fails, the
    // assertion ends SetUp and the test body is not run.
    ASSERT_EQ(g_temp_parameter_file.Claim(path_), HeldFile::ClaimResult::kClaimed);
  }
  void TearDown() override {
    // The holder is global, so the claim is given up here; otherwise it would carry over into the
    // next test, which claims a path of its own.
    g_temp_parameter_file.Release();
    ClearEngineCommons();
  }

  // Runs cycle 1 on a parameter file holding `before`; returns the file afterwards.
  std::string RunCycle(const std::string& before) {
    // Writing `before` through the holder makes it the run's own version, which WriteCycleResults
    // requires. EXPECT is used because gtest's ASSERT macros cannot stand in a function that
    // returns a value.
    EXPECT_TRUE(g_temp_parameter_file.Replace(before, false));
    EXPECT_EQ(WriteCycleResults(1), 0);
    return test::ReadFileBytes(path_);
  }

  test::ScratchDir dir_;
  std::string path_;
  ListingCapture listing_;
  ConsoleCapture console_;
};

TEST_F(CycleResultsTest, SmallStateListingConsoleAndRecords) {
  // Lines before the first SCAL record stay byte for byte, whatever their line ends.
  const std::string head = "TITL      t\xe9st  \nJOBT      1\r\nNCY       5\r\n\r\n";
  // The old SCAL, CELL and XYZ records are dropped, not merged: the numbers of the new block come
  // from the engine state alone. The head has a bare LF, a byte outside ASCII and an empty line,
  // so any conversion of text or line ends would show.
  const std::string after = RunCycle(head + "SCAL      1.5 0.8\r\nCELL      5 5 5 90 90 90\r\nXYZ       old\r\n");
  EXPECT_EQ(after, head + kSmallBlock);

  const std::string title = std::string(" #### PHASE  1: Test phase") + std::string(60, ' ');
  // Each S/D is the applied shift over its e.s.d. and is 0.00 where nothing is refined. The
  // listing shows the occupancy as the engine holds it, 0.250, while the XYZ record carries
  // 0.50000.
  EXPECT_EQ(listing_.Lines(), (Lines{
                                  " " + std::string(74, '+'),
                                  "",
                                  " CYCLE NUMBER =  1",
                                  "",
                                  title,
                                  "",
                                  " NEW PARAMETERS AND SHIFTS/E.S.D ",
                                  "",
                                  " ATOM       X     S/D     Y     S/D     Z     S/D     B    S/D    G     S/D",
                                  "",
                                  " O1     0.10100 10.00 0.20000  0.00 0.30000  0.00   0.50  0.00  0.250  0.00",
                                  "",
                                  "           B11    S/D    B22    S/D    B33    S/D",
                                  "           B12    S/D    B13    S/D    B23    S/D",
                                  "",
                                  " O1     0.01000  0.00 0.02000  0.00 0.03000  0.00",
                                  "        0.00100  0.00 0.00200  0.00 0.00300  0.00",
                                  "",
                                  " OVERALL SCALE FACTOR            =   1.6000000    5.00",
                                  " OVERALL TEMP. FACTOR            =     0.80000    0.00",
                                  " CELL PARAMETERS                 =     5.00000    0.00",
                                  "                                 =     5.00000    0.00",
                                  "                                 =     5.00000    0.00",
                                  "                                 =    90.00000    0.00",
                                  "                                 =    90.00000    0.00",
                                  "                                 =    90.00000    0.00",
                                  " PREFERRED ORIENTATION PARAMETER =     0.00000    0.00",
                                  " PREFERRED ORIENTATION PARAMETER =     0.00000    0.00",
                                  " ASYMMETRY PARAMETER             =     0.00000    0.00",
                                  " HALFWIDTH PARAMETERS            =     0.01000    0.00",
                                  "                                 =    -0.00500    0.00",
                                  "                                 =     0.00200    0.00",
                                  " STRAIN                          =     0.00000    0.00",
                                  " SIZE                            =     0.00000    0.00",
                                  " PEAK SHAPE PARAMETERS           =     0.50000    0.00",
                                  "                                 =     0.00000    0.00",
                                  "                                 =     0.00000    0.00",
                                  "",
                                  " GLOBAL PARAMETERS:",
                                  " ZEROPOINT 1                     =     0.00800   -2.00",
                                  " ZEROPOINT 2                     =     0.00000    0.00",
                                  " AXIAL DIVERGENCE 1              =     0.02000    0.00",
                                  " AXIAL DIVERGENCE 2              =     0.00000    0.00",
                                  "",
                                  " RESIDUALS:",
                                  "",
                                  " Rp = 10.50   Rwp = 12.25  CHI2 = 10.21   Rp (-Background) = 15.00",
                                  "",
                                  " DURBIN-WATSON D STATISTICS :   UNWEIGHTED =   1.234   WEIGHTED =   1.500",
                              }));
  // The console gets the cycle number and the residual line only; warnings and tracked parameters
  // come between these two, which is why other tests look at index 1.
  EXPECT_EQ(console_.Lines(), (Lines{" CYCLE NUMBER =  1",
                                     " Rp = 10.50   Rwp = 12.25  CHI2 = 10.21   Rp (-Background) = 15.00"}));
  // The new values stand in the engine state.
  EXPECT_FLOAT_EQ(g_refinable_parameters.atom_value[1][kAtomX], 0.101f);
  EXPECT_FLOAT_EQ(g_refinable_parameters.phase_value[1][kPhaseScale], 1.6f);
  EXPECT_FLOAT_EQ(g_refinable_parameters.global_value[kGlobalZero], 0.008f);
  // No codeword refines the wavelength here, so it must keep its exact value, hence the comparison
  // without tolerance.
  EXPECT_EQ(g_engine_controls.wavelength[1], 1.54056f);
  // Only the file itself is left in its directory: no temporary file.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// The block starts at the first line that begins with SCAL in any mix of cases, and everything
// from there to the end is replaced. An indented " SCAL" does not count, and a missing line end is
// added before the block is appended.
TEST_F(CycleResultsTest, BlockPlacement) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"SCAL first: everything rewritten", "SCAL      1\r\nTITL      t\r\n", kSmallBlock},
      {"no SCAL: appended", "TITL      t\r\n SCAL\r\n", "TITL      t\r\n SCAL\r\n" + kSmallBlock},
      {"lower-case scal: rewritten from it", "TITL      t\r\nscal      1\r\nxyz       O1\r\n", "TITL      t\r\n" + kSmallBlock},
      {"mixed-case SCal: rewritten from it", "TITL      t\r\nSCal      1\r\nXyz       O1\r\n", "TITL      t\r\n" + kSmallBlock},
      {"last line without line end", "TITL      t", "TITL      t\r\n" + kSmallBlock},
      {"second SCAL goes with the block", "A\r\nSCAL      1\r\nB\r\nSCAL      2\r\n", "A\r\n" + kSmallBlock},
      {"empty file", "", kSmallBlock},
  };
  for (const Case& c : cases) {
    // The cycle before has already moved the values: without the refill the scale would go on from
    // 1.6 to 1.7 and kSmallBlock would no longer match. The refill clears the engine commons, so
    // the file name is assigned again.
    FillSmallState();
    g_engine_file_names.params_file.Assign(path_);
    EXPECT_EQ(RunCycle(c.before), c.after) << c.name;
  }
}

// The run rewrites only its own file: one removed, or replaced by another file (even with the
// same bytes), or never written, fails the cycle and is left as it is.
TEST_F(CycleResultsTest, ParameterFileNotTheRunsOwnIsNotRewritten) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    int action;  // 0 never written, 1 removed, 2 replaced by a copy, 3 a directory in its place
  } cases[] = {{"never written", 0}, {"removed", 1}, {"replaced", 2}, {"directory", 3}};
  for (const auto& c : cases) {
    // Clears what the case before left at the path, be it a file or a directory, and claims it
    // afresh, so no case inherits the holder's knowledge of an earlier version.
    fs::remove_all(path_);
    g_temp_parameter_file.Release();
    ASSERT_EQ(g_temp_parameter_file.Claim(path_), HeldFile::ClaimResult::kClaimed);
    if (c.action != 0) {
      ASSERT_TRUE(g_temp_parameter_file.Replace("TITL      t\r\nSCAL\r\n", false));
    }
    if (c.action >= 1) fs::remove(path_);
    // The copy has the same bytes as the version the run wrote, so a comparison of contents alone
    // would accept it; the cycle must still refuse.
    if (c.action == 2) test::WriteFileBytes(path_, "TITL      t\r\nSCAL\r\n");
    if (c.action == 3) fs::create_directory(path_);
    // The return value 1 stands for the failed cycle. The console is shared by all four cases, so
    // the message is taken from its last line.
    EXPECT_EQ(WriteCycleResults(1), 1) << c.name;
    EXPECT_EQ(console_.Lines().back(), " " + path_ + " was removed or replaced during the run") << c.name;
    if (c.action == 2) {
      EXPECT_EQ(test::ReadFileBytes(path_), "TITL      t\r\nSCAL\r\n");
    } else if (c.action == 3) {
      EXPECT_TRUE(fs::is_directory(path_));
    } else {
      // For the first two cases nothing may appear at the path: the refused cycle does not create
      // the file anew.
      EXPECT_FALSE(fs::exists(path_)) << c.name;
    }
  }
}

// Each cycle's version replaces the last through a new file (a killed run leaves a whole one).
TEST_F(CycleResultsTest, EachCyclePutsANewVersionInPlace) {
  ASSERT_TRUE(g_temp_parameter_file.Replace("TITL      t\r\nSCAL\r\n", false));
  struct stat first {};
  ASSERT_EQ(::stat(path_.c_str(), &first), 0);
  EXPECT_EQ(WriteCycleResults(1), 0);
  struct stat second {};
  ASSERT_EQ(::stat(path_.c_str(), &second), 0);
  // Rewriting the file in place would keep its inode number; a different one shows that another
  // file was put under the name.
  EXPECT_NE(first.st_ino, second.st_ino);
  // The 14 bytes are the TITL line with its CR LF (13) and the first letter of the block, so the
  // head was carried into the new file.
  EXPECT_EQ(test::ReadFileBytes(path_).substr(0, 14), "TITL      t\r\nS");
  // The holder must take the new file as its own, or the next cycle would refuse it as replaced.
  EXPECT_TRUE(g_temp_parameter_file.IsOwnVersion());
}

// An e.s.d. that is no finite number (a diverged cycle) is never written: the file keeps the
// records of the cycle before, and the console names the parameter.
TEST_F(CycleResultsTest, AnEsdThatIsNoFiniteNumberWritesNoRecord) {
  const std::string before = "TITL      t\r\nSCAL      1.5 0.8\r\nSDXY      O1   0.0001\r\n";
  ASSERT_TRUE(g_temp_parameter_file.Replace(before, false));
  // Only the variance is infinite; the shift of x stays finite, so the e.s.d. alone has to stop
  // the records.
  g_normal_equations.A(1, 1) = std::numeric_limits<float>::infinity();
  // The cycle still reports success: a bad e.s.d. costs the records of this cycle but does not end
  // the run.
  EXPECT_EQ(WriteCycleResults(1), 0);
  EXPECT_EQ(test::ReadFileBytes(path_), before);
  ASSERT_FALSE(console_.Lines().empty());
  // rfind with position 0 tests for a prefix, so the rest of the message may change freely.
  EXPECT_EQ(console_.Lines().back().rfind(" Warning: the e.s.d. of PHASE  1 XYZ  1 O1 is no finite number", 0), 0u)
      << console_.Text();
}

TEST_F(CycleResultsTest, NoFileNameWritesNoFile) {
  // An empty file name switches off the file alone: the cycle succeeds and its listing is still
  // made.
  g_engine_file_names.params_file.Clear();
  EXPECT_EQ(WriteCycleResults(1), 0);
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_FALSE(listing_.Lines().empty());
}

TEST_F(CycleResultsTest, SplitProfileRecordsCarrySixValues) {
  g_engine_controls.profile_code = 6;
  RefinableParameters& rp = g_refinable_parameters;
  // Each slot gets a hundredth of its own index, so a number in a record tells which slot it came
  // from: 0.18 and 0.19 are slots 18 and 19, while slot 20 is refined from 0.20 to 0.25.
  for (int k = kPhaseURight; k <= kPhaseSize; ++k) rp.phase_value[1][k] = 0.01f * static_cast<float>(k);
  rp.phase_param[1][kPhaseWRight] = 2;  // shares the scale's parameter: W′ moves by 0.5 × 0.1
  rp.phase_coef[1][kPhaseWRight] = 0.5f;
  const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  EXPECT_EQ(lines[5], "HWTH        0.010000 -0.005000  0.002000  0.180000  0.190000  0.250000");
  // The last e.s.d. follows the coefficient as the shift does: 0.5 × 0.02 = 0.01.
  EXPECT_EQ(lines[6], "SDHW        0.000000  0.000000  0.000000  0.000000  0.000000  0.010000");
  EXPECT_EQ(lines[7], "STSZ        0.240000  0.250000");
  EXPECT_EQ(lines[11], "PKSH        0.500000  0.000000  0.000000  0.210000  0.220000  0.230000");
  EXPECT_EQ(lines[12], "SDPK        0.000000  0.000000  0.000000  0.000000  0.000000  0.000000");
}

TEST_F(CycleResultsTest, RefinedWavelengthIsWrittenAndTakenAfterTheSizes) {
  g_engine_controls.profile_code = 3;
  RefinableParameters& rp = g_refinable_parameters;
  rp.phase_value[1][kPhaseEta0] = 0.05f;
  rp.global_value[kGlobalWavelength] = 1.54056f;
  rp.global_param[kGlobalWavelength] = 4;  // moves with the zero point: −0.002
  rp.global_coef[kGlobalWavelength] = 1.0f;
  const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  // The wavelength shares parameter 4 and so takes its shift and e.s.d.: 1.54056 − 0.002 =
  // 1.53856, with √1e-6 = 0.001.
  EXPECT_EQ(lines[19], "WAVE        1.538560  0.001000");
  EXPECT_EQ(lines.size(), 20u);  // ZETT, AXID and WAVE close the block
  // Both wavelength slots of the engine take the refined value, so that later calculations see one
  // wavelength.
  EXPECT_EQ(g_engine_controls.wavelength[1], rp.global_value[kGlobalWavelength]);
  EXPECT_EQ(g_engine_controls.wavelength[2], rp.global_value[kGlobalWavelength]);
  // The size uses the wavelength from before the update: 1.54056 × 57.29578 / 0.05.
  const Lines listed = listing_.Lines();
  EXPECT_NE(std::find(listed.begin(), listed.end(), " EQUIVALENT PARTICLE SIZE OF   1765.(   0.) A"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), " Wavelength                      =   1.5385600   -2.00"), listed.end());

  // A negative coefficient refines the wavelength as well.
  FillSmallState();
  g_engine_file_names.params_file.Assign(path_);
  // `rp` refers to the global object, so it stays valid over the refill. With coefficient −1 the
  // same shift raises the value: 1.54056 + 0.002 = 1.54256.
  rp.global_value[kGlobalWavelength] = 1.54056f;
  rp.global_param[kGlobalWavelength] = 4;
  rp.global_coef[kGlobalWavelength] = -1.0f;
  EXPECT_EQ(BlockLines(RunCycle("SCAL\r\n"))[19], "WAVE        1.542560  0.001000");
  EXPECT_FLOAT_EQ(g_engine_controls.wavelength[1], 1.54256f);

  // A shift that would take the wavelength to 0 or below (0.001 - 0.002) leaves it where it
  // was, and says so: WAVE takes no such value.
  FillSmallState();
  g_engine_file_names.params_file.Assign(path_);
  rp.global_value[kGlobalWavelength] = 0.001f;
  rp.global_param[kGlobalWavelength] = 4;
  rp.global_coef[kGlobalWavelength] = 1.0f;
  // Cleared so that the search for the warning covers this cycle only.
  console_.Clear();
  // The refused shift leaves the value at 0.001, yet the record is written and still carries the
  // e.s.d. of 0.001.
  EXPECT_EQ(BlockLines(RunCycle("SCAL\r\n"))[19], "WAVE        0.001000  0.001000");
  EXPECT_EQ(g_engine_controls.wavelength[1], 0.001f);
  const Lines said = console_.Lines();
  EXPECT_NE(std::find(said.begin(), said.end(),
                      " Warning: the refined wavelength would be -0.001, not above 0; wavelength kept at 0.001"),
            said.end())
      << console_.Text();
}

// A wavelength taken from WAVE whose codeword refines nothing (CWAV -41, or a coefficient of 0)
// keeps its record, so that the refined project still runs.
TEST_F(CycleResultsTest, WavelengthFromWaveIsWrittenWhenNotRefined) {
  g_engine_controls.profile_code = 3;
  // This flag alone asks for the WAVE record; no parameter is attached to the wavelength, so its
  // e.s.d. is written as 0 and the engine's value stays as it is.
  g_engine_controls.wavelength_from_wave = 1;
  g_engine_controls.wavelength[1] = g_engine_controls.wavelength[2] = 1.2345f;
  const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[19], "WAVE        1.234500  0.000000");
  EXPECT_EQ(g_engine_controls.wavelength[1], 1.2345f);
}

TEST_F(CycleResultsTest, RefinedBackgroundCoefficientsAndSmallValues) {
  g_pattern_setup.background_type = 0;
  RefinableParameters& rp = g_refinable_parameters;
  NormalEquations& ne = g_normal_equations;
  // Coefficient n sits in slot n + 2, so n gets the value 100 × n and each number in a BKGR record
  // names its coefficient.
  for (int k = kGlobalBackgroundFirst; k <= kGlobalBackgroundLast; ++k) rp.global_value[k] = 100.0f * static_cast<float>(k - 2);
  // Coefficient 3 (slot 5) and the zero point both go from 0.3 by −0.25.
  rp.global_value[kGlobalBackgroundFirst + 2] = 0.3f;
  rp.global_param[kGlobalBackgroundFirst + 2] = 4;
  rp.global_coef[kGlobalBackgroundFirst + 2] = 125.0f;
  rp.global_value[kGlobalZero] = 0.3f;
  rp.global_coef[kGlobalZero] = 125.0f;
  ne.rhs[4] = -0.002f;
  const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  // Both values come to 0.3 − 125 × 0.002 = 0.05. The zero point keeps that, while a background
  // coefficient so small is set to 0: the rule belongs to the background only.
  EXPECT_FLOAT_EQ(rp.global_value[kGlobalZero], 0.05f);
  EXPECT_EQ(rp.global_value[kGlobalBackgroundFirst + 2], 0.0f);
  // The 19 usual records are followed by 25 coefficients, five to a line: BKGR at 19 to 23 and
  // SDBK at 24 to 28.
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines[17], "ZETT        0.050000  0.000000  0.125000  0.000000");
  EXPECT_EQ(lines[19], "BKGR           100.0     200.0       0.0     400.0     500.0");
  EXPECT_EQ(lines[23], "BKGR          2100.0    2200.0    2300.0    2400.0    2500.0");
  // The e.s.d. is 125 × 0.001 = 0.125; it keeps its digits although the coefficient itself was set
  // to 0.
  EXPECT_EQ(lines[24], "SDBK             0.0       0.0     0.125       0.0       0.0");  // not cut to 0.1
  EXPECT_EQ(lines[28], "SDBK             0.0       0.0       0.0       0.0       0.0");
}

// A coefficient set to 0 lists, reports and leaves for the convergence test the shift applied
// (the new value 0 less the old), when its parameter refines nothing else: coefficient 3 goes
// from 0.3 to 0 (−0.3, e.s.d. 125 × 0.001), coefficient 4 stays at 0 (a computed shift of 0.05,
// applied 0). A parameter that also moves a value by the whole shift keeps the shift computed.
TEST_F(CycleResultsTest, ACoefficientSetToZeroReportsTheShiftApplied) {
  g_pattern_setup.background_type = 0;
  g_engine_controls.ls_param_count = 6;
  RefinableParameters& rp = g_refinable_parameters;
  NormalEquations& ne = g_normal_equations;
  const int third = kGlobalBackgroundFirst + 2;
  rp.global_value[third] = 0.3f;
  rp.global_param[third] = 5;
  rp.global_coef[third] = 125.0f;
  rp.global_param[third + 1] = 6;
  rp.global_coef[third + 1] = 1.0f;
  ne.rhs[5] = -0.002f;
  ne.A(5, 5) = 1e-6f;
  ne.rhs[6] = 0.05f;
  ne.A(6, 6) = 0.04f;
  RunCycle("SCAL\r\n");
  EXPECT_EQ(rp.global_value[third], 0.0f);
  EXPECT_EQ(rp.global_value[third + 1], 0.0f);
  // The shift is stored per unit of the parameter, so the applied change of −0.3 is divided by the
  // coefficient: −0.0024 in place of the computed −0.002.
  EXPECT_FLOAT_EQ(ne.rhs[5], -0.3f / 125.0f);
  EXPECT_EQ(ne.rhs[6], 0.0f);
  const Lines listed = listing_.Lines();
  const auto background = std::find_if(listed.begin(), listed.end(),
                                       [](const std::string& l) { return l.starts_with(" BACKGROUND PARAMETERS"); });
  // The distance is 0 when the heading is not found, so this also guards the two accesses below.
  ASSERT_GE(listed.end() - background, 4);
  // Coefficient 3 stands two lines below the first: −0.3 / 0.125 = −2.40. Coefficient 4 was 0 and
  // stays 0, so its ratio is 0.00 despite the computed shift of 0.05.
  EXPECT_EQ(background[2], "                                           0.0   -2.40");
  EXPECT_EQ(background[3], "                                           0.0    0.00");

  // Shared with the zero point, which moves by the whole shift.
  FillSmallState();
  g_pattern_setup.background_type = 0;
  rp.global_value[third] = 0.3f;
  rp.global_param[third] = 4;
  rp.global_coef[third] = 125.0f;
  RunCycle("SCAL\r\n");
  EXPECT_EQ(rp.global_value[third], 0.0f);
  // The zero point really moves by −0.002, so replacing the shift by −0.0024 would misreport it;
  // the comparison is exact because the stored shift must not be touched. The checks after this
  // refill read the engine state, not the file.
  EXPECT_EQ(ne.rhs[4], -0.002f);
}

TEST_F(CycleResultsTest, OccupancyAndItsEsdInTheRecordConvention) {
  RefinableParameters& rp = g_refinable_parameters;
  rp.atom_param[1][kAtomOccupancy] = 2;  // occupancy moves with the scale: 0.25 + 0.1 × 0.5
  rp.atom_coef[1][kAtomOccupancy] = 0.5f;
  const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  // Engine occupancy 0.3 on a twofold site: 0.6 in the record, e.s.d. 2 × 0.5 × 0.02.
  EXPECT_EQ(lines[14], "XYZ       O1       1  0.10100  0.20000  0.30000  0.60000  0.50000  2  0  0  0");
  EXPECT_EQ(lines[16], "SDXY      O1          0.00010  0.00000  0.00000  0.02000  0.00000");
  // PHMW counts the new occupancy: 48 × 0.3 oxygens.
  EXPECT_EQ(lines[4], "PHMW         48   230.391    32.007   115.200");
}

TEST_F(CycleResultsTest, SetNameThatIsNoElementAddsOnlyItsAbsorption) {
  g_engine_labels.scattering_set_name[1].Assign("Xx");
  const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  // Without an element there is neither a mass nor an electron count, so both are 0, while the
  // absorption of 26.672 is the same as for oxygen and so does not come from the name.
  EXPECT_EQ(lines[4], "PHMW         48     0.000    26.672     0.000");
  EXPECT_EQ(lines[13], "CNOM      Xx            0.0470    0.0320");
}

// The set's mass and electrons in PHMW: 48 operators × occupancy 0.25 = 12 atoms in the cell.
// Deuterium weighs 2.0141 and has one electron; Ow, a water molecule, 18.015 and ten.
TEST_F(CycleResultsTest, MassAndElectronsOfDeuteriumAndWater) {
  const struct {
    const char* set;
    const char* phmw;
  } cases[] = {
      {"D", "PHMW         48    24.169    26.672    12.000"},
      {"Ow", "PHMW         48   216.180    26.672   120.000"},
      {"Si", "PHMW         48   337.032    26.672   168.000"},
  };
  // The state is not refilled between the sets: scale, x and zero point move on with each cycle,
  // but the occupancy has no parameter, so the PHMW line depends on the set name alone. For Si the
  // 12 atoms give 12 × 14 = 168 electrons.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    g_engine_labels.scattering_set_name[1].Assign(c.set);
    const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
    EXPECT_EQ(lines[4], c.phmw);
  }
}

TEST_F(CycleResultsTest, SiteCountNeverSetKeepsTheOccupancy) {
  // Multiplying by a site count of 0 would wipe out the occupancy; a count of 0 therefore counts
  // as "no factor", and 0.25 is written as it is, with the 0 kept in the count column.
  g_refinable_parameters.site_code[1] = {0, 0, 0, 0, 0};
  const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  EXPECT_EQ(lines[14], "XYZ       O1       1  0.10100  0.20000  0.30000  0.25000  0.50000  0  0  0  0");
}

TEST_F(CycleResultsTest, ShiftCutAtALimitReachesLaterValuesOfTheParameter) {
  RefinableParameters& rp = g_refinable_parameters;
  rp.atom_param[1][kAtomY] = 1;  // y follows x's parameter with half its shift
  rp.atom_coef[1][kAtomY] = 0.5f;
  // The limit table names codeword 7, which param_map turns into least-squares parameter 1, the
  // one that moves x. Slot 0 of limit_param holds the number of limits.
  rp.param_map[7] = 1;
  rp.limit_param[0] = 1;
  rp.limit_param[1] = 7;
  rp.limit_value[1] = 0.1005f;
  const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  // Uncut, x would reach 0.101; the limit stops it at 0.1005, leaving a shift of 0.0005. This goes
  // back into the normal equations, so y, handled after x, moves by 0.5 × 0.0005 = 0.00025 and not
  // by 0.0005.
  EXPECT_EQ(rp.atom_value[1][kAtomX], 0.1005f);
  EXPECT_FLOAT_EQ(rp.atom_value[1][kAtomY], 0.20025f);
  EXPECT_NEAR(g_normal_equations.rhs[1], 0.0005f, 1e-8f);
  EXPECT_EQ(lines[14], "XYZ       O1       1  0.10050  0.20025  0.30000  0.50000  0.50000  2  0  0  0");
  const Lines listed = listing_.Lines();
  // The ratio comes from the cut shift: 0.0005 / 0.0001 and 0.00025 / 0.00005.
  EXPECT_NE(std::find(listed.begin(), listed.end(),
                      " O1     0.10050  5.00 0.20025  5.00 0.30000  0.00   0.50  0.00  0.250  0.00"),
            listed.end());
}

TEST_F(CycleResultsTest, CoupledValuesAreRefreshedAfterTheirListing) {
  RefinableParameters& rp = g_refinable_parameters;
  // The asymmetry follows the scale (parameter 2) with 0.5; z follows x (parameter 1).
  rp.phase_value[1][kPhaseAsymmetry] = 0.7f;
  // A codeword above 500 couples the value to parameter (code − 500), here 2. It does not take the
  // shift: it is set to the coefficient times the leading value, 0.5 × 1.6 = 0.8, where adding a
  // shift to 0.7 would give 0.75.
  rp.phase_param[1][kPhaseAsymmetry] = 502;
  rp.phase_coef[1][kPhaseAsymmetry] = 0.5f;
  rp.atom_param[1][kAtomZ] = 501;
  rp.atom_coef[1][kAtomZ] = 1.0f;
  const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  // The phase value is refreshed only after its record is written, so ASYM still shows 0.7. The
  // coupled z is refreshed earlier: the listing has the old 0.30000, but the XYZ record already
  // has 0.10100.
  EXPECT_EQ(lines[9], "ASYM        0.000000  0.700000  0.000000");
  EXPECT_EQ(lines[14], "XYZ       O1       1  0.10100  0.20000  0.10100  0.50000  0.50000  2  0  0  0");
  EXPECT_FLOAT_EQ(rp.phase_value[1][kPhaseAsymmetry], 0.8f);
  EXPECT_FLOAT_EQ(rp.atom_value[1][kAtomZ], 0.101f);
  const Lines listed = listing_.Lines();
  EXPECT_NE(std::find(listed.begin(), listed.end(), " ASYMMETRY PARAMETER             =     0.70000    0.00"),
            listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(),
                      " O1     0.10100 10.00 0.20000  0.00 0.30000  0.00   0.50  0.00  0.250  0.00"),
            listed.end());
}

TEST_F(CycleResultsTest, RefinedMetricGivesTheCellAndFixedMetricKeepsIt) {
  RefinableParameters& rp = g_refinable_parameters;
  // A shift of the cubic metric to 1/16: a = 4 Å with σ(a) = 1e-5 · 64 / 2.
  g_normal_equations.rhs[3] = 0.0225f;
  Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  EXPECT_EQ(lines[2], "CELL        4.000000  4.000000  4.000000  90.00000  90.00000  90.00000");
  EXPECT_EQ(lines[3], "SDCE        0.000320  0.000320  0.000320   0.00000   0.00000   0.00000");
  EXPECT_FLOAT_EQ(g_phase_cells.cell_direct[1][1], 4.0f);
  const Lines listed = listing_.Lines();
  // The real ratio, −1 Å / 0.00032, is about −3125; the listing holds it at −99.99 so that the
  // number fits its column.
  EXPECT_NE(std::find(listed.begin(), listed.end(), " CELL PARAMETERS                 =     4.00000  -99.99"), listed.end());

  // Metric terms with the coefficient 0: the old constants stay, without e.s.d.s.
  FillSmallState();
  g_engine_file_names.params_file.Assign(path_);
  for (int m = 1; m <= 6; ++m) {
    rp.phase_param[1][kPhaseG11 - 1 + m] = 0;
    rp.phase_coef[1][kPhaseG11 - 1 + m] = 0.0f;
  }
  // Differs on purpose from the 5 Å that the metric of 0.04 stands for: a cell computed again from
  // the metric would show 5.000000 in the record.
  g_phase_cells.cell_direct[1][1] = 5.001f;
  lines = BlockLines(RunCycle("SCAL\r\n"));
  EXPECT_EQ(lines[2], "CELL        5.001000  5.000000  5.000000  90.00000  90.00000  90.00000");
  EXPECT_EQ(lines[3], "SDCE        0.000000  0.000000  0.000000   0.00000   0.00000   0.00000");
}

TEST_F(CycleResultsTest, MetricOfNoCellKeepsTheCell) {
  // A negative diagonal term has no real axis length. Parameter 3 has a shift of 0, so the term is
  // still −0.04 after the update.
  g_refinable_parameters.phase_value[1][kPhaseG11] = -0.04f;
  const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  EXPECT_EQ(lines[2], "CELL        5.000000  5.000000  5.000000  90.00000  90.00000  90.00000");
  // The kept cell has no e.s.d.s, although parameter 3 still has a variance: they would belong to
  // a metric that was not used.
  EXPECT_EQ(lines[3], "SDCE        0.000000  0.000000  0.000000   0.00000   0.00000   0.00000");
  EXPECT_EQ(console_.Lines()[1], " Warning: the refined metric of phase  1 gives no cell; cell kept");
}

TEST_F(CycleResultsTest, TrackedCellConstantIsReportedOncePerCycle) {
  RefinableParameters& rp = g_refinable_parameters;
  rp.param_map[3] = 3;
  // Slot 0 is the number of tracked codewords. A minus sign marks one as already reported, so the
  // −3 set here would silence the report if the cycle did not clear it first.
  g_engine_controls.tracked_params[0] = 1;
  g_engine_controls.tracked_params[1] = -3;  // the mark of the previous cycle is cleared
  RunCycle("SCAL\r\n");
  const Lines console = console_.Lines();
  // Three cell constants depend on parameter 3, but only one line stands between the cycle number
  // and the residuals; the mark is set again at that first report.
  ASSERT_EQ(console.size(), 3u);
  EXPECT_NE(console[1].find("0.5000E+01"), std::string::npos) << console[1];
  EXPECT_EQ(g_engine_controls.tracked_params[1], -3);
}

TEST_F(CycleResultsTest, PhaseWithoutAtomsStillListsItsTables) {
  g_pattern_setup.atoms_in_phase[1] = 0;
  const Lines lines = BlockLines(RunCycle("SCAL\r\n"));
  EXPECT_EQ(lines[13], "CNOM      O             0.0470    0.0320");
  EXPECT_EQ(lines[14], "ZETT        0.008000  0.000000  0.001000  0.000000");  // no atom records
  const Lines listed = listing_.Lines();
  EXPECT_EQ(listed[8], " ATOM       X     S/D     Y     S/D     Z     S/D     B    S/D    G     S/D");
  // The two empty lines in a row are those before and after the atom rows, which are absent here;
  // the table headings are printed all the same.
  EXPECT_EQ(listed[9], "");
  EXPECT_EQ(listed[10], "");
  EXPECT_EQ(listed[11], "           B11    S/D    B22    S/D    B33    S/D");
  EXPECT_EQ(listed[14], "");
  EXPECT_EQ(listed[15], " OVERALL SCALE FACTOR            =   1.6000000    5.00");
  // PHMW of an empty phase: no mass, no absorption, no electrons.
  EXPECT_EQ(lines[4], "PHMW         48     0.000     0.000     0.000");
}

// The numbers of the first record of `keyword` as the record library hands them over (after
// the label of a labelled keyword, or after the element name of CNOM), read as a free list.
std::vector<double> RecordNumbers(std::string_view keyword) {
  RecordLine text;
  EXPECT_EQ(FindRecord(keyword, text), 1) << keyword;
  const bool label = IsLabelledKeyword(keyword) || keyword == "CNOM";
  // The label or element name fills the first ten characters and is cut off, since it may hold
  // digits, as "O1" does.
  std::string numbers(label ? text.View().substr(10) : text.View());
  std::replace(numbers.begin(), numbers.end(), ',', ' ');
  std::istringstream in(numbers);
  std::vector<double> values;
  std::string item;
  while (in >> item) {
    char* end = nullptr;
    values.push_back(std::strtod(item.c_str(), &end));
    // The whole item must be a number: two joined numbers such as "128.5-179.9" stop strtod at the
    // second sign, and a field of stars stops it at once.
    EXPECT_EQ(*end, '\0') << keyword << ": " << item;
  }
  return values;
}

void ExpectReadBack(std::string_view keyword, const std::vector<double>& written) {
  const std::vector<double> read = RecordNumbers(keyword);
  // Ends only this helper, not the calling test, and keeps the loop from reading past the shorter
  // list.
  ASSERT_EQ(read.size(), written.size()) << keyword;
  for (std::size_t i = 0; i < read.size(); ++i) {
    // The absolute part allows for the rounding of fixed decimals, the relative part for float
    // precision in large numbers: 12345678 may differ by about 12, 0.1 by about 0.00001.
    EXPECT_NEAR(read[i], written[i], 1e-5 + 1e-6 * std::fabs(written[i])) << keyword << " value " << i + 1;
  }
}

// Values that fill their fields, or pass them, still read back as themselves: no number joins
// the one before it and none turns into stars.
TEST_F(CycleResultsTest, EveryRecordReadsBackWithValuesThatFillTheirFields) {
  RefinableParameters& rp = g_refinable_parameters;
  g_engine_controls.profile_code = 6;
  g_pattern_setup.background_type = 0;
  g_engine_controls.wavelength_from_wave = 1;
  g_engine_controls.wavelength[1] = g_engine_controls.wavelength[2] = 123.456f;
  for (int m = kPhaseG11; m <= kPhaseG12; ++m) rp.phase_param[1][m] = 0;  // the cell stays as given
  g_phase_cells.cell_direct[1][3] = 128.5f;                // 3F10.6: "128.500000"
  g_phase_cells.cell_direct[1][6] = -179.99999f;           // 3F10.5: "-179.99999"
  g_scattering_factors.f_prime[1] = -1234.5f;              // F10.4: "-1234.5000"
  // B and the occupancy × 2 fill F9.5; the occupancy makes the cell mass fill F10.3.
  const float atom[12] = {0, -0.12345f, 0.2f, 0.3f, 250.0f, 2001.0f, -12.5f, 0.02f, 0.03f, 0.001f, 0.002f, 0.003f};
  for (int k = 1; k <= 11; ++k) rp.atom_value[1][k] = atom[k];
  const float phase[26] = {0,    1.5e-30f, -1234.5f, -1234.5678f, 100.0f, 0.002f, 0,    0,     0,       0,
                           0,    0,        -99.999999f, 12.0f,    -12.125f, 0.5f, 999.25f, 0.5f, 1000.0f,
                           -1000.0f, 2000.0f, 1.0f,   -2.0f,    3.0f,     4.25f, 12345.678f};
  for (int k = 1; k <= 25; ++k) {
    // The metric slots hold only zeros in the array above; copying them would destroy the metric
    // set by FillSmallState.
    if (k >= kPhaseG11 && k <= kPhaseG12) continue;
    rp.phase_value[1][k] = phase[k];
  }
  // Without its parameter the scale keeps 1.5e-30; the shift of 0.1 would swamp it.
  rp.phase_param[1][kPhaseScale] = 0;
  rp.global_value[kGlobalZero] = -12.5f;  // 4F10.6: "-12.500000"
  rp.global_param[kGlobalZero] = 0;
  rp.global_value[kGlobalDisplacement] = 1000.0f;
  rp.global_value[kGlobalSOverL] = 99.999999f;
  // Both numbers take exactly ten characters, so they leave no blank between neighbours in a
  // 10-column field. With five coefficients to a record, the alternation also makes each BKGR
  // record differ from the one before.
  for (int k = kGlobalBackgroundFirst; k <= kGlobalBackgroundLast; ++k) rp.global_value[k] = k % 2 == 0 ? 12345678.0f : -1234567.0f;  // 5F10.1

  RunCycle("TITL      t\r\nSCAL\r\n");
  ASSERT_GT(LoadRecordFile(path_), 0);
  // The references are read after the cycle, so the comparison uses the values it left: x, still
  // refined, is expected at −0.12245 and not at −0.12345.
  const auto& v = rp.phase_value[1];
  const auto& cell = g_phase_cells.cell_direct[1];
  const auto& a = rp.atom_value[1];
  const auto& g = rp.global_value;
  ExpectReadBack("SCAL", {v[kPhaseScale], v[kPhaseOverallB]});
  ExpectReadBack("CELL", {cell[1], cell[2], cell[3], cell[4], cell[5], cell[6]});
  const std::vector<double> phmw = RecordNumbers("PHMW");
  ASSERT_EQ(phmw.size(), 4u);
  EXPECT_EQ(phmw[0], 48.0);
  // The count uses the engine's occupancy, 2001, and not the doubled number of the XYZ record.
  EXPECT_NEAR(phmw[1], 48.0f * 2001.0f * GetAtomicWeight(8), 0.1);  // "1536718.7" passes F10.3
  EXPECT_NEAR(phmw[3], 48.0 * 2001.0 * 8.0, 0.1);                    // "768384.000" fills it
  ExpectReadBack("HWTH", {v[kPhaseU], v[kPhaseV], v[kPhaseW], v[kPhaseURight], v[kPhaseVRight], v[kPhaseWRight]});
  ExpectReadBack("STSZ", {v[kPhaseStrain], v[kPhaseSize]});
  ExpectReadBack("ASYM", {v[kPhasePreferred1], v[kPhaseAsymmetry], v[kPhasePreferred2]});
  ExpectReadBack("PKSH", {v[kPhaseEta0], v[kPhaseEta1], v[kPhaseEta2], v[kPhaseEta0Right], v[kPhaseEta1Right], v[kPhaseEta2Right]});
  ExpectReadBack("CNOM", {-1234.5, g_scattering_factors.f_double_prime[1]});
  // After the label come the number 1, the coordinates, the occupancy times the site count of 2,
  // then B, and last the site codes.
  ExpectReadBack("XYZ ", {1, a[kAtomX], a[kAtomY], a[kAtomZ], a[kAtomOccupancy] * 2.0f, a[kAtomB], 2, 0, 0, 0});
  ExpectReadBack("BETA", {a[kAtomBeta11], a[kAtomBeta22], a[kAtomBeta33], a[kAtomBeta12], a[kAtomBeta13], a[kAtomBeta23]});
  ExpectReadBack("ZETT", {g[kGlobalZero], g[kGlobalDisplacement], 0, 0});
  ExpectReadBack("AXID", {g[kGlobalSOverL], g[kGlobalHOverL], 0, 0});
  ExpectReadBack("WAVE", {123.456f, 0});
  // Each call is expected to find the next BKGR record, not the first one again, so the five calls
  // have to run in the order of the coefficients.
  for (int k = kGlobalBackgroundFirst; k <= kGlobalBackgroundLast; k += 5) ExpectReadBack("BKGR", {g[k], g[k + 1], g[k + 2], g[k + 3], g[k + 4]});
  // Every line still fits the 80 columns the record library reads.
  for (const std::string& line : BlockLines(test::ReadFileBytes(path_))) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace torval
