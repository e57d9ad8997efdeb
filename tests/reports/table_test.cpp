// Result table: whole pages on the fixtures (tests/data/reports) and the sections' rules on
// small record files made by the tests. Expected figures are hand computations from the
// fixture records (noted beside them).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/fixed_text.h"
#include "records/number_text.h"
#include "records/record_table.h"
#include "records/record_test_support.h"
#include "reports/result_table.h"
#include "support/test_support.h"

namespace torval {
namespace {

using test::DataPath;
using test::ReadFileBytes;
using test::ScratchDir;
using test::WriteFileBytes;

// Wraps a path in the PathText type that WriteResultTable takes for its input and output
// arguments, so the tests can go on building paths as plain strings.
PathText P(const std::string& s) {
  PathText p;
  p.Assign(s);
  return p;
}

// The date of the page heading. FormatTimestamp fills the buffer and the first ten characters are
// kept, so the expected heading depends on the day of the run but not on its time.
std::string Today() {
  char stamp[20];
  FormatTimestamp(stamp);
  return std::string(stamp, 10);
}

// The three fixed lines that open a page. The title is padded or cut to 60 columns, the date takes
// 10, and the page number is set right in 3 columns, so page 2 ends in "Page  2" and page 12 in
// "Page 12". With the three line ends this makes 83 characters, the length the missing-title test
// cuts off.
std::string Header(std::string title, int page) {
  title.resize(60, ' ');
  return title + Today() + "   Page" + (page < 10 ? "  " : " ") + std::to_string(page) + "\n\n\n";
}

// A record line: keyword in columns 1-4, data from column 11.
std::string Rec(std::string keyword, std::string_view data) {
  // Padding to ten columns puts the data at column 11 whatever the keyword's length, so "XYZ " and
  // "XYZ" give the same line. A keyword longer than ten characters would be cut.
  keyword.resize(10, ' ');
  return keyword + std::string(data) + "\r\n";
}

// Joins the records in the order given. That order matters where a keyword occurs more than once,
// because the phases take such records one after another.
std::string Records(std::initializer_list<std::pair<const char*, const char*>> records) {
  std::string text;
  for (const auto& [k, d] : records) text += Rec(k, d);
  return text;
}

// Writes the records to a scratch file and loads them into the record table.
void LoadRecords(const ScratchDir& dir, const std::string& text) {
  // A failed ASSERT leaves this helper but not the calling test, which would then run on with
  // whatever the record table holds. The loader must return more than 0, which is why callers that
  // want an empty project pass a lone TITL record.
  ASSERT_TRUE(WriteFileBytes(dir / "page.par", text));
  ASSERT_GT(LoadRecordFile((dir / "page.par").string()), 0);
}

// Writes the table to out.tab in the scratch directory and returns its bytes. The status is
// checked with EXPECT, so the text is still read and compared after a failed run, and the test
// then shows both failures.
std::string RunTable(const std::filesystem::path& input, const ScratchDir& dir, int mode, std::string_view base = {}) {
  const std::filesystem::path out = dir / "out.tab";
  EXPECT_EQ(WriteResultTable(P(input.string()), P(out.string()), mode, base), 0);
  return ReadFileBytes(out);
}

// ---------------------------------------------------------------------------------------------
// Whole pages on the fixtures.

// Page frame, agreement values and run settings of mixture.par.
const char* const kMixtureSettings =
    " Rp =  8.12   Rwp = 10.57  Chi2 =   1.23   25 parameters,  4501 observations\n"
    "\n"
    " Rrestraints =  2.50  from    1 restraints\n"
    "\n"
    " Parameter file                    : @PATH@\n"
    " Raw data file                     : mix.xy\n"
    " Background file                   : mix.bgr\n"
    "\n"
    " Wavelength(s)                     :   1.540560 A\n"
    "                                   :   1.544390 A\n"
    " Diagonal damping factor           :   2.500000\n"
    " Overall restraints weighting      :   0.500000\n"
    " Monochromator polarisation factor :   0.800000\n"
    " Asymmetry correction limit        :  30.000000\n"
    " Profile function                  : Voigt\n"
    " No. of halfwidths in peak         :  12.000000\n"
    // CIF2 values 4 and 5 as 4-byte reals (99.9877 is 99.987701 in single precision).
    " Two-theta range                   :   9.987700 -  99.987701 deg.\n"
    "     in steps of                   :                0.020000 deg.\n"
    "     in steps of                   :   0.020000 deg.\n"
    " Excluded region                   :   0.000000 -  10.000000 deg.\n"
    "\n"
    " Anomalous dispersion corrections  : \n"
    "     Al      0.213000    0.246000\n"
    "     O       0.049000    0.032000\n"
    "     Si      0.244000    0.330000\n";

// Corundum: V = a^2 c sin 120 = 254.839 A^3, sigma V = V (2*0.0001/4.7591 + 0.0003/12.9923)
// = 0.017; density 1223.544 / 254.839 / 0.6023 = 7.972; Voigt size 1.54056 * 57.29578 /
// 0.0456 = 1936 (51), by 1.54056 * 57.29578 / 0.0579 = 1524 (38).
// Al: Beq = 4/3 (2*0.0038 a^2 + 0.0004 c^2 + 2*0.0019 a^2 cos 120) = 0.262; U11 = 0.0038 /
// (2 pi^2 a*^2) with a* = 2 / (a sqrt 3): 0.00327; U33 = 0.0004 / (2 pi^2 / c^2) = 0.00342.
// E.s.d.s that would show as 0 at the table's decimals get more decimals: Al z 0.35218(2),
// its Beq e.s.d. 4/3 sqrt(2 (0.0001 a^2)^2 + (0.00001 c^2)^2 + 2 (0.00005 a^2 cos 120)^2) =
// 0.0049, O's B 0.32(4), U12 0.00164 with e.s.d. 0.00005 / (2 pi^2 a*^2) = 0.000043.
const char* const kCorundum =
    "\n"
    "\n"
    " Phase no.  1     Corundum                                                    \n"
    "\n"
    " RB =  4.57     120 Bragg reflections.\n"
    "\n"
    " Space group   :    R -3 c              \n"
    "\n"
    " Unit cell     :   4.759100(.000100)  4.759100(.000100) 12.992300(.000300) A\n"
    "                  90.00000(0.00000)  90.00000(0.00000) 120.00000(0.00000) deg.\n"
    "    Volume     :                    254.839(  0.017) A**3\n"
    "\n"
    " Scale factor                :  0.00012345(.00000045)\n"
    " Overall temp. fact. coeff.  :  0.0000(0.0000) A**2\n"
    " Absorption coefficient      :      125.120  /cm\n"
    " Density                     :        7.972  g/cm**3\n"
    " Halfwidth parameters        :  0.01234(.00056)-0.00456(.00034) 0.00789(.00012)\n"
    " Asymmetry parameter         :  0.12340(.00230)\n"
    " Lorentzian parameters       :  0.04560(.00120) 0.01230(.00080) 0.00000(.00000)\n"
    " Voigt particle size         :    1936.(  51.) A\n"
    "                  by         :    1524.(  38.) A\n"
    "        in direction         :  0.000 0.000 1.000\n"
    " Pref. orientation parameter :  0.95000(.00450)\n"
    "                   direction :  0.000 0.000 1.000\n"
    "\n"
    "\n"
    " *10**4      x/a            y/b            z/c           SOF         B(A**2)\n"
    "\n"
    " Al   *        0(   0)        0(   0)   3521.8(   2)   0.333(  0) 0.262(5)\n"
    " O    *     3062(   1)        0(   0)     2500(   0)   0.500(  0)  0.32(4)\n"
    "\n"
    "\n"
    " Temperature factor expression : exp(-2pi**2(...+U(ij)H(i)H(j)A*(i)A*(j)+...))     \n"
    "\n"
    "\n"
    " *10**4    U11         U22         U33         U12         U13         U23\n"
    "\n"
    " Al        33(   1)    33(   1)    34(   1)  16.4(   4)     0(   0)     0(   0)\n";

// Quartz: V = 113.007 A^3, density 180.252 / 113.007 / 0.6023 = 2.648; anisotropy direction
// from PHNA 5-7 (1 1 0).
const char* const kQuartz =
    "\n"
    "\n"
    " Phase no.  2     Quartz                                                      \n"
    "\n"
    " RB =  6.79      85 Bragg reflections.\n"
    "\n"
    " Space group   :    P 32 2 1            \n"
    "\n"
    " Unit cell     :   4.913400(.000200)  4.913400(.000200)  5.405200(.000200) A\n"
    "                  90.00000(0.00000)  90.00000(0.00000) 120.00000(0.00000) deg.\n"
    "    Volume     :                    113.007(  0.013) A**3\n"
    "\n"
    " Scale factor                :  0.00045600(.00000123)\n"
    " Overall temp. fact. coeff.  :  0.0000(0.0000) A**2\n"
    " Absorption coefficient      :       97.050  /cm\n"
    " Density                     :        2.648  g/cm**3\n"
    " Halfwidth parameters        :  0.02000(.00100)-0.01000(.00050) 0.00500(.00020)\n"
    " Asymmetry parameter         :  0.10000(.00500)\n"
    " Lorentzian parameters       :  0.06000(.00200) 0.00000(.00000) 0.00000(.00000)\n"
    " Voigt particle size         :    1471.(  49.) A\n"
    "        in direction         :  1.000 1.000 0.000\n"
    "\n"
    "\n"
    " *10**4      x/a            y/b            z/c           SOF         B(A**2)\n"
    "\n"
    " Si         4697(   3)        0(   0)        0(   0)   0.500(  0)  0.45(3)\n"
    " O          4135(   5)     2669(   4)     1191(   3)   1.000(  0)   0.6(1)\n";

// W = M S V: 38.49 and 9.289; Q = S V^2: 8.017 and 5.823; mu_c = (57.93*125.12 +
// 42.07*97.05) / 100 = 113.31.
const char* const kMixtureClosing =
    "\n"
    "Quantitative analysis:    Phase  1 :    80.56( 0.38) wgt%;      57.93( 0.25) vol%\n"
    "                          Phase  2 :    19.44( 0.08) wgt%;      42.07( 0.15) vol%\n"
    "\n"
    "Combined absorption coefficien     :   113.31 /cm\n"
    "\n"
    "\n"
    " Two-theta zero :   0.0123(.0004)\n"
    "\n"
    " Background parameters (Chebyshev type i) :\n"
    "\n"
    "    1234(   5)    -457(   4)      78(   3)     -13(   2)       3(   1)\n"
    "\n"
    " Crystallinity  \n"
    "\n"
    "         85.43   20.00   80.00\n";

// d = 1.54056 / (2 sin(2theta / 2)); Rel(I) = Iobs * 999 / 1000 (499.5 rounds to 500).
const char* const kMixtureBragg =
    " Extracted Bragg intensities : \n"
    "\n"
    "   h   k   l     2-Th        d      Rel(I)    Iobs     Icalc     esd\n"
    "\n"
    "\n"
    "   0   1   2    25.578    3.4797      500      500      480       12\n"
    "   1   0   4    40.000    2.2521      999     1000     1013       21\n"
    "   1   1   0    37.776    2.3795        0        0        3        0\n"
    "   1   0   0    20.860    4.2549      250      250      261        9\n";

// Replaces all occurrences of `from`. The search resumes behind the inserted text, so a
// replacement that itself contains `from` does not loop: "a" to "aa" turns "aba" into "aabaa".
// `from` must not be empty, since an empty string is found at any position.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Compares the page as one string, so that a lost blank line, a shifted column or a changed order
// of sections fails as surely as a wrong figure.
TEST(ResultTable, TablePlusPageOfTheMixture) {
  ScratchDir dir;
  ConsoleCapture console;
  const std::filesystem::path input = DataPath("reports/mixture.par");
  const std::string text = RunTable(input, dir, kTablePlusMode, "mixture");
  // The settings block names the parameter file as it was passed in, here with the directory of
  // the test data. That differs between machines, hence the @PATH@ mark in the constant.
  const std::string settings = Replace(kMixtureSettings, "@PATH@", input.string());
  EXPECT_EQ(text, Header("Corundum and quartz test mixture", 1) + settings + kCorundum + kQuartz + kMixtureClosing +
                      kMixtureBragg);
  EXPECT_EQ(console.Text(), "");
}

// Same project and same expected blocks as the test above, but in kTableMode the page must end
// with the crystallinity lines of the closing section.
TEST(ResultTable, TablePageHasNoBraggSection) {
  ScratchDir dir;
  const std::filesystem::path input = DataPath("reports/mixture.par");
  const std::string text = RunTable(input, dir, kTableMode, "mixture");
  EXPECT_EQ(text, Header("Corundum and quartz test mixture", 1) + Replace(kMixtureSettings, "@PATH@", input.string()) +
                      kCorundum + kQuartz + kMixtureClosing);
}

// The list names mixture.par, a blank line, a project that does not exist and "nacl" (loaded
// as nacl.rec): two pages numbered 1 and 2, no Bragg section in TABLE+ mode, and the second
// page has no background-file line.
const char* const kNaclPage =
    "\n"
    " Parameter file                    : nacl.rec\n"
    " Raw data file                     : nacl.xy\n"
    " Weighting file                    : nacl.wgt\n"
    "\n"
    " Wavelength                        :   1.540600(.000120) A\n"
    " Profile function                  : pseudo-Voigt\n"
    " No. of halfwidths in peak         :  10.000000\n"
    "\n"
    "\n"
    " Phase no.  1     Halite                                                      \n"
    " Space group   :    F m -3 m            \n"
    "\n"
    " Unit cell     :   5.640000(.000000)  5.640000(.000000)  5.640000(.000000) A\n"
    "                  90.00000(0.00000)  90.00000(0.00000)  90.00000(0.00000) deg.\n"
    "    Volume     :                    179.406(  0.000) A**3\n"
    "\n"
    " Halfwidth parameters        :  0.00000(.00000) 0.00000(.00000) 0.00000(.00000)\n"
    " Asymmetry parameter         :  0.00000(.00000)\n"
    " Lorentzian parameters       :  0.00000(.00000) 0.00000(.00000) 0.00000(.00000)\n"
    "\n"
    "\n"
    " *10**4      x/a            y/b            z/c           SOF         B(A**2)\n"
    "\n"
    " Na            0(   0)        0(   0)        0(   0)   0.021(  0)   1.2(0)\n"
    " Cl         5000(   0)     5000(   0)     5000(   0)   0.021(  0)   1.0(0)\n"
    " Background parameters (polynomial) : \n"
    "\n"
    "       0(   0)\n";

// Page numbers count the projects that loaded, not the entries of the list: nacl comes after a
// blank line and a missing project and is still page 2. The parameter-file line shows the name as
// listed, "mixture.par", without a directory.
TEST(ResultTable, ProjectListGivesOnePagePerLoadableProject) {
  ScratchDir dir;
  ConsoleCapture console;
  const std::string text = RunTable(DataPath("reports/two_projects.mlt"), dir, kTablePlusMode, "mixture");
  const std::string expected = Header("Corundum and quartz test mixture", 1) +
                               Replace(kMixtureSettings, "@PATH@", "mixture.par") + kCorundum + kQuartz +
                               kMixtureClosing + Header("Rock salt", 2) + kNaclPage;
  EXPECT_EQ(text, expected);
  // A listed project that cannot be loaded is passed over without a message, unlike a single
  // project, whose failure is reported and returned as 1.
  EXPECT_EQ(console.Text(), "");
}

TEST(ResultTable, UnloadableSingleProjectFailsAndKeepsTheOldTable) {
  ScratchDir dir;
  ConsoleCapture console;
  // The old table is planted first so that the test can tell an untouched file from one that was
  // emptied or removed before the load failed.
  ASSERT_TRUE(WriteFileBytes(dir / "out.tab", "old contents\n"));
  EXPECT_EQ(WriteResultTable(P((dir / "nothing.par").string()), P((dir / "out.tab").string()), kTableMode), 1);
  EXPECT_EQ(ReadFileBytes(dir / "out.tab"), "old contents\n");
  EXPECT_NE(console.Text().find("error loading project"), std::string::npos);
}

// The number after `label` on the table line that holds it, and the e.s.d. in brackets.
std::pair<double, double> TableValue(const std::string& text, std::string_view label) {
  // Reads one "label : value(esd)" line. The line must hold a colon and a bracket after the label;
  // otherwise the searches below would run on into later lines and pick up another entry's
  // figures.
  const std::size_t at = text.find(label);
  // A label that is not found gives -1 for both numbers, which lies far outside the tolerances
  // used below, so a missing line fails the comparison instead of passing as zero.
  if (at == std::string::npos) return {-1.0, -1.0};
  const std::size_t colon = text.find(':', at);
  const std::size_t open = text.find('(', colon);
  // std::stod skips the leading blanks and stops at the closing bracket, and it accepts a number
  // without a leading zero: "  0.00012345(.00000045)" gives 0.00012345 and 0.00000045.
  return {std::stod(text.substr(colon + 1, open - colon - 1)), std::stod(text.substr(open + 1))};
}

// The engine writes small scale factors in exponent form ("0.49977E-02"); the table shows the
// value written, and the overall B from the same record.
TEST(ResultTable, EngineExponentFormsAreReadAsWritten) {
  // The expected figures come from a side file of "name value" lines, so the test compares the
  // table with the numbers as the engine listed them, not with a copy typed in here.
  std::map<std::string, double> expected;
  std::ifstream in(DataPath("reports/quartz_engine_table.txt"));
  std::string name;
  double value = 0.0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    // For an empty line line[0] is the terminating null character, so the test for '#' is valid
    // there; the extraction then fails and the line is skipped.
    if (line[0] != '#' && fields >> name >> value) expected[name] = value;
  }
  // Checked before the lookups because operator[] gives 0.0 for a name that is not in the map. A
  // side file that could not be opened stops the test here with a count of 0.
  ASSERT_EQ(expected.size(), 4u);
  ScratchDir dir;
  const std::string text = RunTable(DataPath("reports/quartz_engine.par"), dir, kTableMode);
  const auto [scale, scale_esd] = TableValue(text, " Scale factor ");
  // The tolerance is one unit of the last decimal shown: the scale factor has eight decimals, and
  // the overall B further down has four.
  EXPECT_NEAR(scale, expected["scale"], 1e-8);
  EXPECT_NEAR(scale_esd, expected["scale_esd"], 1e-8);
  const auto [b, b_esd] = TableValue(text, " Overall temp. fact. coeff. ");
  EXPECT_NEAR(b, expected["overall_b"], 1e-4);
  EXPECT_NEAR(b_esd, expected["overall_b_esd"], 1e-4);
}

// Three ways to fail, all returning 1: a list that does not exist, a table in a directory that
// does not exist, and a table that outgrows the file size allowed. None of them may leave a
// partial table behind.
TEST(ResultTable, MissingListOrUnwritableTableFails) {
  ScratchDir dir;
  ConsoleCapture console;
  EXPECT_EQ(WriteResultTable(P((dir / "none.MLT").string()), P((dir / "out.tab").string()), 1), 1);
  // The failed list must not leave an empty out.tab. The check has to come before the old table is
  // written to the same name further down.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.tab"));
  EXPECT_EQ(WriteResultTable(P(DataPath("reports/nacl.rec").string()), P((dir / "no/such/dir/out.tab").string()), 1), 1);
  // Compares the last console line alone, so messages from the earlier calls in this test do not
  // matter. The text after the colon is the system's own wording for the error.
  EXPECT_EQ(console.Lines().back(),
            " error writing result table " + (dir / "no/such/dir/out.tab").string() + ": No such file or directory");
  // A table the disk cannot take leaves the old one, and the system's reason is given.
  ASSERT_TRUE(WriteFileBytes(dir / "out.tab", "old\n"));
  {
    // 100 bytes is less than the page needs: its heading alone takes 83, and the settings, the
    // phase and the atoms follow. The braces end the limit before the old table is read back.
    test::FileSizeLimit limit(100);
    EXPECT_EQ(WriteResultTable(P(DataPath("reports/nacl.rec").string()), P((dir / "out.tab").string()), 1), 1);
  }
  EXPECT_EQ(console.Lines().back(), " error writing result table " + (dir / "out.tab").string() + ": File too large");
  EXPECT_EQ(ReadFileBytes(dir / "out.tab"), "old\n");
}

// ---------------------------------------------------------------------------------------------
// Page frame and run settings.

struct TablCase {
  // `data` is the text of the TABL record and the four numbers are the page settings expected from
  // it, in the record's order: coordinate digits, occupancy digits, anisotropic digits and kind of
  // anisotropic table.
  const char* data;
  int dx, db, da, kind;
};

// Shows the difference between a bad number and no number. Out-of-range digits move to the nearest
// limit: 9 0 1 5 becomes 5 1 2 2. Digits left blank behind a valid 3 end at the lower limits 1 2
// 1, while a record that cannot be read as numbers gives the defaults 4 1 4 1.
TEST(ResultTableHeader, TableDigitsAreClampedOrDefaulted) {
  const TablCase cases[] = {
      {"    3", 3, 1, 2, 1},
      {"    9    0    1    5", 5, 1, 2, 2},
      {"four one", 4, 1, 4, 1},
      {"    2    2    5    2", 2, 2, 5, 2},
  };
  for (const TablCase& c : cases) {
    SCOPED_TRACE(c.data);
    ScratchDir dir;
    ConsoleCapture console;
    // The second number of JOBT is the profile code. The data stands in fixed five-column fields
    // here, while most other tests separate the numbers with commas; both forms are accepted.
    LoadRecords(dir, Records({{"TABL", c.data}, {"JOBT", "    0    4    0"}}));
    TablePage page;
    WriteTableHeader(page, 1, "2024-05-06");
    EXPECT_EQ(page.coord_digits, c.dx);
    EXPECT_EQ(page.sof_digits, c.db);
    EXPECT_EQ(page.aniso_digits, c.da);
    EXPECT_EQ(page.aniso_kind, c.kind);
  }
}

TEST(ResultTableHeader, MissingTitleAndRecordsGiveDefaults) {
  ScratchDir dir;
  // The loader needs at least one record, so a PWDT line stands in for a project that has neither
  // title, JOBT nor RVAL.
  LoadRecords(dir, Records({{"PWDT", "x.dat"}}));
  TablePage page;
  // The date argument is longer than ten characters on purpose: the heading must cut it, or the
  // page number would move out of its columns.
  WriteTableHeader(page, 7, "2024-05-06xxxxx");
  // "Untitled" has 8 characters and 52 blanks fill the title field to 60. The 83 characters are 60
  // for the title, 10 for the date, 7 for "   Page", 3 for the number and 3 line ends.
  EXPECT_EQ(page.text.substr(0, 83), std::string("Untitled") + std::string(52, ' ') + "2024-05-06   Page  7\n\n\n");
  EXPECT_EQ(page.profile_code, 4);
  EXPECT_EQ(page.phase_count, 1);
  EXPECT_EQ(page.text.find("Rp ="), std::string::npos);
}

struct RestraintCase {
  // `wres` is the restraint weight and `ares` holds the data of one ARES record per entry.
  // `marked` lists the atom numbers that must carry a mark, and the two flags say whether the
  // weighting line and the Rrestraints line must appear.
  const char* wres;
  std::vector<const char*> ares;
  int count;
  std::vector<int> marked;
  bool weighting_line;
  bool restraint_line;
};

// The count is not the number of ARES records: a single record gives 18 in the third case. A
// weight of 0.0 switches off counting, marks and both lines. A weight of 0.00005 still counts and
// marks, but is too small for the weighting line. A first number of 5000001 marks atom 5.
TEST(ResultTableHeader, RestraintsAreCountedAndMarked) {
  const RestraintCase cases[] = {
      {"0.0", {"5000001,7,0,0,0,0,0"}, 0, {}, false, false},
      {"0.00005", {"5000001,7,0,0,0,0,0"}, 1, {5, 7}, false, true},
      {"1.0", {"1,2,3,4,0,0,9"}, 18, {1, 2, 3, 4, 9}, true, true},
      {"1.0", {"1,2,3,4,5,0,0", "201,0,0,0,0,0,0"}, 11, {1, 2, 3, 4, 5}, true, true},
  };
  for (const RestraintCase& c : cases) {
    SCOPED_TRACE(c.wres);
    ScratchDir dir;
    // The last number of the RVAL record, 2.5000, is the value shown in the " Rrestraints =  2.50"
    // line. It is the same in all cases, so that line's presence depends on the restraints alone.
    std::string records = Rec("WRES", c.wres) + Rec("JOBT", "0,4,0") +
                          Rec("RVAL", "  25  4501  120    8.1234   10.5678    1.2345    4.5678    2.5000");
    for (const char* a : c.ares) records += Rec("ARES", a);
    LoadRecords(dir, records);
    TablePage page;
    WriteTableHeader(page, 1, "2024-05-06");
    EXPECT_EQ(page.restraint_count, c.count);
    // Atoms are numbered from 1. The loop goes over the whole range of marks, not just the
    // expected ones, so that a mark set on a wrong atom fails as well.
    for (int n = 1; n <= kTableMarkedAtoms; ++n) {
      const bool expect = std::find(c.marked.begin(), c.marked.end(), n) != c.marked.end();
      EXPECT_EQ(page.marks[static_cast<std::size_t>(n)], expect) << n;
    }
    EXPECT_EQ(page.text.find(" Overall restraints weighting      : ") != std::string::npos, c.weighting_line);
    EXPECT_EQ(page.text.find(" Rrestraints =  2.50  from ") != std::string::npos, c.restraint_line);
  }
}

struct SettingsCase {
  // `present` and `absent` are pieces of page text that must or must not occur, and `console` is
  // the complete console output expected. An empty `console` therefore demands that nothing is
  // reported.
  const char* name;
  std::string records;
  std::vector<std::string> present;
  std::vector<std::string> absent;
  std::string console;
};

// Checks single lines of the settings block, one rule to a case. Where a `present` string spans
// several lines, it also fixes their order and that nothing stands between them, such as the
// asymmetry limit directly before the Pearson VII profile line.
TEST(ResultTableHeader, RunSettingLines) {
  // Positions used below: JOBT 2 is the profile, JOBT 5 the number of excluded regions, and a 2 in
  // JOBT 7 asks for a weighting file. RLIM 1 is half the halfwidths figure shown, so 3.5 prints
  // 7.000000; RLIM 3 and 8 are the two absorption values, 4 the asymmetry limit, 5 the synchrotron
  // factor, 6 the Guinier angle and 7 the foot-print. With two regions announced and one EXRG
  // record, the first is listed and the second reported as missing.
  const SettingsCase cases[] = {
      {"one wavelength when both are equal",
       Rec("JOBT", "0,4,0") + Rec("ELAM", "1.5406,1.5406,0.5"),
       {"\n Wavelength(s)                     :   1.540600 A\n"},
       {"                                   :   1.540600 A"},
       ""},
      {"WAVE wins over ELAM",
       Rec("JOBT", "0,4,0") + Rec("ELAM", "1.5406,1.5444,0.5") + Rec("WAVE", "1.54100,0.00012"),
       {"\n Wavelength                        :   1.541000(.000120) A\n"},
       {"Wavelength(s)", "1.544400"},
       ""},
      {"no range when RELX 7 equals RELX 9",
       Rec("JOBT", "0,4,0") + Rec("RELX", "10,0.0001,1,1,1,1,20,0.02,20") + Rec("CIF2", "20,30,0.02,20.1,29.9,0.02"),
       {},
       {"Two-theta range", "in steps of"},
       ""},
      {"range from RELX without CIF2",
       Rec("JOBT", "0,4,0") + Rec("RELX", "10,0.0001,1,1,1,1,20,0.02,80"),
       {" Two-theta range                   :  20.000000 -  80.000000 deg.\n"},
       {"in steps of"},
       ""},
      {"one excluded region of two",
       Rec("JOBT", "0,4,0,0,2") + Rec("EXRG", "5,10"),
       {" Excluded region                   :   5.000000 -  10.000000 deg.\n"},
       {},
       "EXRG record missing\n"},
      {"profile 8 has neither profile nor limit line",
       Rec("JOBT", "0,8,0") + Rec("RLIM", "3.5,0,0,25"),
       {" No. of halfwidths in peak         :   7.000000\n"},
       {"Profile function", "Asymmetry correction limit"},
       ""},
      {"Pearson VII with its limit line",
       Rec("JOBT", "0,2,0") + Rec("RLIM", "0,0,0,25"),
       {" Asymmetry correction limit        :  25.000000\n Profile function                  : Pearson VII\n"},
       {},
       ""},
      {"split pseudo-Voigt, absorption, synchrotron, Guinier and foot-print",
       Rec("JOBT", "0,6,0") + Rec("RLIM", "0,0,1.25,0,0.95,12.5,20,0.5"),
       {" Absorption correction (mu*R)      :   1.250000\n Absorption correction (mu*T)      :   0.500000\n",
        " Synchrotron polarisation factor   :   0.950000\n Guinier tangent angle             :  12.500000\n"
        " Autodivergence foot-print         :  20.000000 mm\n Profile function                  : split pseudo-Voigt\n"},
       {"Asymmetry correction limit"},
       ""},
      {"no calibration without ICLT", Rec("JOBT", "0,4,0") + Rec("POLY", "0,0.02"), {}, {"in steps of"}, ""},
      {"polynomial calibration without POLY", Rec("JOBT", "0,4,0") + Rec("ICLT", "1"), {}, {"in steps of"},
       "POLY record missing\n"},
      {"damping of 1 or less is not listed", Rec("JOBT", "0,4,0") + Rec("DAMP", "1.0"), {}, {"damping"}, ""},
      {"weighting file named blank when missing", Rec("JOBT", "0,4,0,0,0,0,2"),
       {" Raw data file                     : \n Weighting file                    : \n"}, {}, ""},
      {"a file name longer than its record shown whole, a note after it not",
       Rec("JOBT", "0,4,0") + Rec("PWDT", std::string(72, 'd') + " note"),
       {" Raw data file                     : " + std::string(72, 'd') + "\n"}, {}, ""},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ConsoleCapture console;
    LoadRecords(dir, c.records);
    // A new page for each case, so that no setting or text from the case before can satisfy or
    // spoil a search.
    TablePage page;
    WriteTableHeader(page, 1, "2024-05-06");
    for (const std::string& s : c.present) EXPECT_NE(page.text.find(s), std::string::npos) << s << "\n" << page.text;
    for (const std::string& s : c.absent) EXPECT_EQ(page.text.find(s), std::string::npos) << s << "\n" << page.text;
    EXPECT_EQ(console.Text(), c.console);
  }
}

// ---------------------------------------------------------------------------------------------
// Phase parameters.

std::string PhasePage(const std::string& records, int profile, float lambda, int phases = 1,
                      std::string* console_text = nullptr) {
  // Runs the phase section without the header. The profile code, wavelength and phase count that
  // WriteTableHeader would otherwise leave on the page are set by hand, so a test can pair any
  // profile with any records.
  ScratchDir dir;
  ConsoleCapture console;
  LoadRecords(dir, records.empty() ? Rec("TITL", "x") : records);
  TablePage page;
  page.profile_code = profile;
  page.wavelength = lambda;
  page.phase_count = phases;
  // The phases are written in ascending order because repeated records such as PHNA are taken in
  // turn: the first goes to phase 1, the next to phase 2.
  for (int p = 1; p <= phases; ++p) WriteTablePhase(page, p);
  if (console_text != nullptr) *console_text = console.Text();
  return page.text;
}

// Three absent records are reported, in the order they are looked for. The halfwidth, asymmetry
// and Lorentzian lines appear with zeros and no message, while the lines for R value, space group,
// cell, scale and density are left out. The default name has 18 characters, so 42 blanks fill its
// field of 60.
TEST(ResultTablePhase, MissingRecordsAreReportedAndDefaulted) {
  std::string console;
  const std::string text = PhasePage("", 1, 1.54f, 1, &console);
  EXPECT_EQ(console, "PHNA record missing\nSPGR record missing\nCELL record missing\n");
  EXPECT_EQ(text,
            "\n\n Phase no.  1     Unknown phase name" + std::string(42, ' ') +
                "\n"
                " Halfwidth parameters        :  0.00000(.00000) 0.00000(.00000) 0.00000(.00000)\n"
                " Asymmetry parameter         :  0.00000(.00000)\n"
                " Lorentzian parameters       :  0.00000(.00000) 0.00000(.00000) 0.00000(.00000)\n");
}

TEST(ResultTablePhase, CubicCellVolumeDensityAndTitleOfSixtyCharacters) {
  const std::string title(60, 'T');
  // The second PHMW number, 1000, is the mass in the density. The volume is 1000 as well, so the
  // two cancel and 1 / 0.6023 = 1.660 remains.
  const std::string text = PhasePage(Rec("PHNA", "0") + Rec("PHTI", title) + Rec("SPGR", "P m -3 m") +
                                         Rec("CELL", "10,10,10,90,90,90") + Rec("SDCE", "0.001,0.001,0.001") +
                                         Rec("SCAL", "0.001") + Rec("PHMW", "48,1000,50"),
                                     1, 1.54f);
  // A title that fills the field is followed directly by the line end, which shows that all 60
  // characters are kept and none are added.
  EXPECT_NE(text.find(" Phase no.  1     " + title + "\n"), std::string::npos);
  // V = 1000, sigma V = 1000 * 3 * 0.001 / 10 = 0.3; density 1000 / 1000 / 0.6023 = 1.660.
  EXPECT_NE(text.find("    Volume     :                   1000.000(  0.300) A**3\n"), std::string::npos);
  EXPECT_NE(text.find(" Density                     :        1.660  g/cm**3\n"), std::string::npos);
}

// Lines that depend on the profile code or on a value being set. Zero values do not always hide a
// line: the strain and size line appears for an e.s.d. of 0.0001 although both values are 0.
TEST(ResultTablePhase, ProfileSpecificLines) {
  struct Case {
    const char* name;
    int profile;
    std::string records;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // ASYM 1 and 3 are the two preferred orientation parameters, with their directions in PHNA 2-4
  // and 8-10. A value of 1.0 means no line, so 0.9 with 1.0 shows the first direction alone and
  // 1.0 with 0.8 the second. For profile 6 the six HWTH and PKSH values split into three for the
  // left side and three for the right.
  const Case cases[] = {
      {"Voigt without Lorentzian terms keeps the direction line", 5,
       Rec("PHNA", "0,0,0,1") + Rec("PKSH", "0,0,0"),
       {"        in direction         :  0.000 0.000 1.000\n"},
       {"Voigt particle size", "by"}},
      {"strain and size line for an e.s.d. alone", 1, Rec("PHNA", "0") + Rec("SDTZ", "0,0.0001"),
       {" Strain and size parameters  :  0.00000(.00000) 0.00000(.00010)\n"},
       {}},
      {"one preferred orientation", 1, Rec("PHNA", "0,1,0,0,0,0,0,0,1,0") + Rec("ASYM", "0.9,0,1.0"),
       {" Pref. orientation parameter :  0.90000(.00000)\n                   direction :  1.000 0.000 0.000\n"},
       {"direction :  0.000 1.000 0.000"}},
      {"second preferred orientation", 1, Rec("PHNA", "0,1,0,0,0,0,0,0,1,0") + Rec("ASYM", "1.0,0,0.8"),
       {" Pref. orientation parameter :  0.80000(.00000)\n                   direction :  0.000 1.000 0.000\n"},
       {"direction :  1.000 0.000 0.000"}},
      {"no preferred orientation", 1, Rec("PHNA", "0") + Rec("ASYM", "1.0,0.05,1.0"), {}, {"Pref. orientation"}},
      {"split pseudo-Voigt", 6,
       Rec("PHNA", "0") + Rec("HWTH", "0.1,0.2,0.3,0.4,0.5,0.6") + Rec("PKSH", "0.01,0.02,0.03,0.04,0.05,0.06"),
       {" Halfwidth parameters (left) :  0.10000(.00000) 0.20000(.00000) 0.30000(.00000)\n"
        " Halfwidth parameters (right):  0.40000(.00000) 0.50000(.00000) 0.60000(.00000)\n"
        " Lorentzian parametrs (left) :  0.01000(.00000) 0.02000(.00000) 0.03000(.00000)\n"
        " Lorentzian parametrs (right):  0.04000(.00000) 0.05000(.00000) 0.06000(.00000)\n"},
       {"Asymmetry parameter", " Halfwidth parameters        :"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = PhasePage(c.records, c.profile, 1.54056f);
    for (const std::string& s : c.present) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    for (const std::string& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
  }
}

TEST(ResultTablePhase, AxialDivergenceServesEveryPhase) {
  // One AXID record serves two PHNA records. Its first two numbers are the values and the last two
  // their e.s.d.s, so 0.012 and 0.001 are printed together as 0.01200(.00100).
  const std::string records = Rec("AXID", "0.012,0.034,0.001,0.002") + Rec("PHNA", "0") + Rec("PHNA", "0");
  const std::string text = PhasePage(records, 7, 1.54f, 2);
  const std::string line = " Axial divergence parameters :  0.01200(.00100) 0.03400(.00200)\n";
  const std::size_t first = text.find(line);
  ASSERT_NE(first, std::string::npos);
  // The second search starts one character behind the first hit, so it can succeed only if the
  // line is printed again for phase 2. If the record were used up by phase 1, it would fail here.
  EXPECT_NE(text.find(line, first + 1), std::string::npos);
  // With profile 7 the axial divergence line takes the place of the asymmetry line, which the
  // other phases on this profile must not show either.
  EXPECT_EQ(text.find("Asymmetry parameter"), std::string::npos);
}

// Without RVAL records the " RB = " line is left out for both phases rather than printed with
// zeros.
TEST(ResultTablePhase, BraggRLinesOnlyWhereRvalRecordsExist) {
  TablePage page;
  ScratchDir dir;
  ConsoleCapture console;
  LoadRecords(dir, Rec("PHNA", "0") + Rec("PHNA", "0"));
  page.phase_count = 2;
  WriteTablePhase(page, 1);
  WriteTablePhase(page, 2);
  EXPECT_EQ(page.text.find(" RB = "), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Atom tables.

std::string AtomPage(const std::string& records, int phases, int kind = 1, std::string* console_text = nullptr) {
  // Like PhasePage, but with the atom tables. The profile code, the wavelength and the digit
  // settings keep the values of a new TablePage.
  ScratchDir dir;
  ConsoleCapture console;
  LoadRecords(dir, records);
  TablePage page;
  page.aniso_kind = kind;
  page.phase_count = phases;
  for (int p = 1; p <= phases; ++p) {
    // The phase parameters come before the atoms of the same phase, as on a real page; calling the
    // two for all phases separately would change both the page order and the order in which
    // records are taken.
    WriteTablePhase(page, p);
    WriteTableAtoms(page, p);
  }
  if (console_text != nullptr) *console_text = console.Text();
  return page.text;
}

// A 10 A cell in space group P 1. The CELL data stops after the lengths, and the U values expected
// below come out only if the omitted angles count as 90 degrees.
const std::string kCubicCell = Rec("SPGR", "P 1") + Rec("CELL", "10,10,10");

// 0.03125 is exact in binary, so 312.5 is a true half and must give 313, and -312.5 must give
// -313. The e.s.d.s 0.5 and 1.5 become 1 and 2 in the same way. A2 has no SDXY record and shows
// zeros in all brackets.
TEST(ResultTableAtoms, HalvesRoundAwayFromZeroAndMissingEsdsAreZero) {
  const std::string text =
      AtomPage(Rec("PHNA", "2") + kCubicCell + Rec("XYZ ", "A1     1  0.03125 -0.03125  0.50000  1.00000  1.50000  1") +
                   Rec("XYZ ", "A2     1  0.10000  0.20000  0.30000  0.50000  0.00000  1") +
                   Rec("SDXY", "A1        0.00005  0.00015  0.00000  0.01000  0.05000"),
               1);
  EXPECT_NE(text.find(" A1          313(   1)     -313(   2)     5000(   0)   1.000( 10)   1.5(1)\n"
                      " A2         1000(   0)     2000(   0)     3000(   0)   0.500(  0)   0.0(0)\n"),
            std::string::npos)
      << text;
  // No BETA record was given, so the anisotropic table must be missing altogether, heading
  // included.
  EXPECT_EQ(text.find("Temperature factor"), std::string::npos);
}

// A non-zero e.s.d. never shows as 0: the value takes the decimals that the e.s.d.'s first
// significant digit needs (the coordinates stay in units of 10^-dx and gain decimals there),
// and a value too wide for its field then takes the columns it needs.
TEST(ResultTableAtoms, NonZeroEsdsNeverShowAsZero) {
  struct Case {
    // The first setting is the power of ten for the coordinates. The second sets occupancy and B
    // together: 1 gives three and one decimals, 2 gives four and two, before any decimals added
    // for a small e.s.d.
    int coord_digits, sof_digits;
    const char* xyz;   // data of the XYZ record after the label
    const char* sdxy;  // data of the SDXY record after the label
    const char* line;
  };
  // The test for more decimals is whether the rounded e.s.d. would be 0. In the first case 0.046
  // is 0.46 units of the first decimal and rounds to 0, so B takes a second decimal, where 4.6
  // rounds to 5. An e.s.d. of exactly 0, as for y and z there, adds no decimals.
  const Case cases[] = {
      // B 0.6 with e.s.d. 0.046 at one decimal: 0.60(5).
      {4, 1, "1  0.12340  0.25000  0.75000  1.00000  0.60000  1", "0.00010  0.00000  0.00000  0.00000  0.04600",
       " A1         1234(   1)     2500(   0)     7500(   0)   1.000(  0)  0.60(5)"},
      // Occupancy e.s.d. 0.0004 at three decimals, coordinate e.s.d. 0.00004 at four.
      {4, 1, "1  0.12340  0.25000  0.75000  0.87650  0.60000  1", "0.00004  0.00000  0.00000  0.00040  0.10000",
       " A1       1234.0(   4)     2500(   0)     7500(   0)  0.8765(  4)   0.6(1)"},
      // Two coordinate decimals: x = 0.1234(4) shows as 12.34(4) in units of 10^-2, y as 25.0(3).
      {2, 2, "1  0.12340  0.25000  0.75000  1.00000  2.50000  1", "0.00040  0.00300  0.00000  0.00000  0.00400",
       " A1        12.34(   4)     25.0(   3)       75(   0)  1.0000(   0) 2.500( 4)"},
      // B 12.3456 with e.s.d. 0.0004 needs four decimals and a wider field.
      {4, 1, "1  0.12340  0.25000  0.75000  1.00000 12.34560  1", "0.00000  0.00000  0.00000  0.00000  0.00040",
       " A1         1234(   0)     2500(   0)     7500(   0)   1.000(  0) 12.3456(4)"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ConsoleCapture console;
    // The label is padded differently for the two records because their numbers start in different
    // columns: an XYZ record has a further entry between the label and the coordinates.
    LoadRecords(dir, Rec("PHNA", "1") + kCubicCell + Rec("XYZ ", std::string("A1     ") + c.xyz) +
                         Rec("SDXY", std::string("A1        ") + c.sdxy));
    TablePage page;
    page.coord_digits = c.coord_digits;
    page.sof_digits = c.sof_digits;
    WriteTablePhase(page, 1);
    WriteTableAtoms(page, 1);
    // The added line end makes sure that the B column is the last thing on the line, so extra
    // digits behind the bracket would fail.
    EXPECT_NE(page.text.find(std::string(c.line) + "\n"), std::string::npos) << c.line << "\n" << page.text;
  }
}

// Five coordinate digits change both the heading, *10**5, and the figures: 0.12345(12) shows as
// 12345(12). With the second digit at 2, the occupancy e.s.d. 0.00123 is 12 units of the fourth
// decimal and the B e.s.d. 0.01234 is 1 unit of the second.
TEST(ResultTableAtoms, SecondDigitLayouts) {
  ScratchDir dir;
  ConsoleCapture console;
  LoadRecords(dir, Rec("PHNA", "1") + kCubicCell + Rec("XYZ ", "A1     1  0.12345  0.00000  0.00000  0.87654  2.34567  1") +
                       Rec("SDXY", "A1        0.00012  0.00000  0.00000  0.00123  0.01234"));
  TablePage page;
  page.coord_digits = 5;
  page.sof_digits = 2;
  WriteTablePhase(page, 1);
  WriteTableAtoms(page, 1);
  EXPECT_NE(page.text.find(" *10**5      x/a"), std::string::npos);
  EXPECT_NE(page.text.find(" A1        12345(  12)        0(   0)        0(   0)  0.8765(  12)  2.35( 1)\n"), std::string::npos)
      << page.text;
}

// Four atoms that differ in their betas. A1 has all three diagonal terms and shows an equivalent
// B. A2, with b33 alone, keeps its own B of 0.7 but is listed in the anisotropic table. A3, with
// b12 alone, keeps its B and is not listed, and A4 has no BETA record.
TEST(ResultTableAtoms, EquivalentBAndTheAnisotropicTable) {
  // Cubic 10 A cell: Beq = B + 4/3 (b11 + b22 + b33) 100; sigma = 4/3 sqrt(3 (0.0001*100)^2).
  const std::string records =
      Rec("PHNA", "4") + kCubicCell +
      Rec("XYZ ", "A1     1  0.00000  0.00000  0.00000  1.00000  0.50000  1") +
      Rec("BETA", "A1        0.00300  0.00300  0.00300  0.00000  0.00000  0.00000") +
      Rec("XYZ ", "A2     1  0.00000  0.00000  0.00000  1.00000  0.70000  1") +
      Rec("BETA", "A2        0.00000  0.00000  0.00200  0.00000  0.00000  0.00000") +
      Rec("XYZ ", "A3     1  0.00000  0.00000  0.00000  1.00000  0.90000  1") +
      Rec("BETA", "A3        0.00000  0.00000  0.00000  0.00100  0.00000  0.00000") +
      Rec("XYZ ", "A4     1  0.00000  0.00000  0.00000  1.00000  1.10000  1") +
      Rec("SDXY", "A1        0.00000  0.00000  0.00000  0.00000  0.00000") +
      Rec("SDBE", "A1        0.00010  0.00010  0.00010  0.00000  0.00000  0.00000");
  const std::string text = AtomPage(records, 1);
  // A1: 0.5 + 4/3 * 0.9 = 1.7, e.s.d. 4/3 * sqrt(3) * 0.01 = 0.023: 0 at one decimal, so
  // two decimals.
  EXPECT_NE(text.find(" A1            0(   0)        0(   0)        0(   0)   1.000(  0)  1.70(2)\n"
                      " A2            0(   0)        0(   0)        0(   0)   1.000(  0)   0.7(0)\n"
                      " A3            0(   0)        0(   0)        0(   0)   1.000(  0)   0.9(0)\n"
                      " A4            0(   0)        0(   0)        0(   0)   1.000(  0)   1.1(0)\n"),
            std::string::npos)
      << text;
  // The 24 blanks fill the expression from 26 to 50 characters, the same width as the longer U
  // form with its trailing blanks in kCorundum. The betas are shown times 10**4, so 0.00300(10)
  // becomes 30(1).
  EXPECT_NE(text.find("\n\n\n Temperature factor expression : exp(...-B(ij)H(i)H(j)-...)" + std::string(24, ' ') +
                      "\n\n\n *10**4    b11         b22         b33         b12         b13         b23\n\n"
                      " A1        30(   1)    30(   1)    30(   1)     0(   0)     0(   0)     0(   0)\n"
                      " A2         0(   0)     0(   0)    20(   0)     0(   0)     0(   0)     0(   0)\n"),
            std::string::npos)
      << text;
  // The search starts at the heading of the anisotropic table because A3 does appear in the
  // coordinate table above it.
  EXPECT_EQ(text.find(" A3", text.find("b23")), std::string::npos);
}

TEST(ResultTableAtoms, SmallBetasGiveEquivalentBButNoTable) {
  // In units of 10**-4 these betas are 0.1 and would show as 0, so the table has nothing to list
  // and its heading must not appear either.
  const std::string text = AtomPage(Rec("PHNA", "1") + kCubicCell +
                                        Rec("XYZ ", "A1     1  0.00000  0.00000  0.00000  1.00000  0.00000  1") +
                                        Rec("BETA", "A1        0.00001  0.00001  0.00001  0.00000  0.00000  0.00000"),
                                    1);
  // Beq = 4/3 * 3 * 0.00001 * 100 = 0.004 -> 0.0, yet computed (no table either way).
  EXPECT_EQ(text.find("Temperature factor"), std::string::npos);
}

// Kind 2 asks for U values, which need the reciprocal cell lengths. Without a CELL record the
// heading stays that of the U table, but the betas are listed unconverted: 0.01974 times 10**4 is
// 197.
TEST(ResultTableAtoms, UValuesNeedACell) {
  const std::string atom = Rec("XYZ ", "A1     1  0.00000  0.00000  0.00000  1.00000  0.00000  1") +
                           Rec("BETA", "A1        0.01974  0.01974  0.01974  0.00000  0.00000  0.00000");
  // With a 10 A cubic cell U = beta / (2 pi^2 / 100) = 0.1000.
  const std::string with_cell = AtomPage(Rec("PHNA", "1") + kCubicCell + atom, 1, 2);
  EXPECT_NE(with_cell.find(" A1      1000(   0)  1000(   0)  1000(   0)     0(   0)     0(   0)     0(   0)\n"),
            std::string::npos)
      << with_cell;
  std::string console;
  const std::string without = AtomPage(Rec("PHNA", "1") + Rec("SPGR", "P 1") + atom, 1, 2, &console);
  EXPECT_NE(without.find("    U11         U22"), std::string::npos);
  EXPECT_NE(without.find(" A1       197(   0)   197(   0)   197(   0)     0(   0)     0(   0)     0(   0)\n"),
            std::string::npos)
      << without;
  // One message is expected although both the phase lines and the atom table have a use for the
  // cell.
  EXPECT_EQ(console, "CELL record missing\n");
}

TEST(ResultTableAtoms, ShortPhaseStillTakesItsEsdRecordsAndMarksFollowTheOffset) {
  // Phase 1 claims 2 atoms but only 1 XYZ record is left: it lists that one and still takes
  // both SDXY records.
  const std::string records = Rec("PHNA", "2") + Rec("PHNA", "1") + Rec("CELL", "10,10,10") + Rec("CELL", "10,10,10") +
                              Rec("SPGR", "P 1") + Rec("SPGR", "P 1") +
                              Rec("XYZ ", "A1     1  0.10000  0.00000  0.00000  1.00000  0.00000  1") +
                              Rec("SDXY", "A1        0.00010  0.00000  0.00000  0.00000  0.00000") +
                              Rec("SDXY", "B1        0.00020  0.00000  0.00000  0.00000  0.00000");
  ScratchDir dir;
  ConsoleCapture console;
  LoadRecords(dir, records);
  TablePage page;
  page.phase_count = 2;
  // Atom 2 is marked although just one atom exists. A1 is atom 1, so its line must stay without an
  // asterisk; the search at the end of the test contains blanks where the asterisk would stand.
  page.marks[2] = true;
  WriteTablePhase(page, 1);
  WriteTableAtoms(page, 1);
  // Both SDXY records went to phase 1, which claimed two atoms.
  RecordLine data;
  // Looking up a record changes the state of the global record table. A copy is taken first and
  // put back after the probe, so that phase 2 is written from the table exactly as phase 1 left
  // it.
  RecordTable saved = g_record_table;
  EXPECT_EQ(FindRecord("SDXY", data), 0);
  g_record_table = saved;
  WriteTablePhase(page, 2);
  WriteTableAtoms(page, 2);
  EXPECT_NE(page.text.find(" A1         1000(   1)"), std::string::npos) << page.text;
  // The offset counts atoms that were listed, not claimed: one from phase 1 and none from phase 2.
  // Adding up the PHNA counts would give 3 and shift the marks of later phases.
  EXPECT_EQ(page.atom_offset, 1);
}

TEST(ResultTableAtoms, MarksUseTheProjectWideAtomNumber) {
  // Each phase has one atom. B1 is the first atom of phase 2 but the second of the project, so
  // marks[2] belongs to it and A1 stays unmarked.
  const std::string records = Rec("PHNA", "1") + Rec("PHNA", "1") + Rec("CELL", "10,10,10") + Rec("CELL", "10,10,10") +
                              Rec("SPGR", "P 1") + Rec("SPGR", "P 1") +
                              Rec("XYZ ", "A1     1  0.10000  0.00000  0.00000  1.00000  0.00000  1") +
                              Rec("XYZ ", "B1     1  0.20000  0.00000  0.00000  1.00000  0.00000  1");
  ScratchDir dir;
  ConsoleCapture console;
  LoadRecords(dir, records);
  TablePage page;
  page.phase_count = 2;
  page.marks[2] = true;
  for (int p = 1; p <= 2; ++p) {
    WriteTablePhase(page, p);
    WriteTableAtoms(page, p);
  }
  EXPECT_NE(page.text.find(" A1         1000("), std::string::npos) << page.text;
  EXPECT_NE(page.text.find(" B1   *     2000("), std::string::npos) << page.text;
}

// ---------------------------------------------------------------------------------------------
// Closing sections.

std::string ClosingPage(const std::string& records, int phases, int background_type, int calibration,
                        const std::vector<TablePhaseValues>& values = {}) {
  // Runs the closing section alone. The phase values that the phase and atom sections would have
  // gathered are passed in, so the expected figures do not depend on cells or scale factors.
  ScratchDir dir;
  ConsoleCapture console;
  LoadRecords(dir, records.empty() ? Rec("TITL", "x") : records);
  TablePage page;
  page.phase_count = phases;
  page.background_type = background_type;
  page.calibration_type = calibration;
  // The vector counts from 0 and the page's phases from 1, so the first entry goes to phases[1].
  for (std::size_t i = 0; i < values.size(); ++i) page.phases[i + 1] = values[i];
  WriteTableClosing(page);
  return page.text;
}

// The terms of one phase for the quantitative analysis: `w` is its share of the weight, `q` its
// share of the volume and `mu` its absorption coefficient. No e.s.d.s are set, which is why the
// expected lines show 0.00 in brackets.
TablePhaseValues PhaseTerms(bool phmw, float w, float q, float mu) {
  TablePhaseValues v;
  v.has_phmw = phmw;
  v.weight_term = w;
  v.volume_term = q;
  v.absorption = mu;
  return v;
}

// The weight shares are 300 and 100 of 400, so 75 and 25 %; the volume shares are 1 and 3 of 4, so
// 25 and 75 %. The absorption is weighted by volume: 0.25 * 40 + 0.75 * 80 = 70. Weighting by mass
// would give 50.
TEST(ResultTableClosing, QuantitativeAnalysisAndCombinedAbsorption) {
  const std::string text =
      ClosingPage("", 2, 0, 0, {PhaseTerms(true, 300.0f, 1.0f, 40.0f), PhaseTerms(true, 100.0f, 3.0f, 80.0f)});
  EXPECT_EQ(text,
            "\n"
            "Quantitative analysis:    Phase  1 :    75.00( 0.00) wgt%;      25.00( 0.00) vol%\n"
            "                          Phase  2 :    25.00( 0.00) wgt%;      75.00( 0.00) vol%\n"
            "\n"
            "Combined absorption coefficien     :    70.00 /cm\n"
            " Background parameters (polynomial) : \n"
            "\n"
            "       0(   0)\n");
}

// Three reasons to leave the section out: one phase lacks its PHMW record, there is just one
// phase, or all terms are 0, so that the percentages would have a zero divisor.
TEST(ResultTableClosing, NoQuantitativeAnalysisWithoutEveryPhmwOrWithOnePhase) {
  EXPECT_EQ(ClosingPage("", 2, 0, 0, {PhaseTerms(false, 0.0f, 0.0f, 0.0f), PhaseTerms(true, 100.0f, 3.0f, 80.0f)})
                .find("Quantitative"),
            std::string::npos);
  EXPECT_EQ(ClosingPage("", 1, 0, 0, {PhaseTerms(true, 100.0f, 3.0f, 80.0f)}).find("Quantitative"), std::string::npos);
  EXPECT_EQ(ClosingPage("", 2, 0, 0, {PhaseTerms(true, 0.0f, 0.0f, 1.0f), PhaseTerms(true, 0.0f, 0.0f, 80.0f)})
                .find("Quantitative"),
            std::string::npos);
}

// The list runs to the last significant coefficient, five pairs to a line. Zeros before that point
// are kept, since leaving them out would change which coefficient a figure belongs to. If none is
// significant, a single 0(0) is printed. Halves round away from zero, 10.5 to 11, and an e.s.d. of
// 0.4 shows as 0 here, without the added decimals of the atom tables.
TEST(ResultTableClosing, BackgroundPairs) {
  struct Case {
    const char* name;
    std::string records;
    int type;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing significant", Rec("BKGR", "0.00005,-0.0001"), 0,
       " Background parameters (polynomial) : \n\n       0(   0)\n"},
      {"seven coefficients, a zero inside", Rec("BKGR", "10.5,-10.5,0,3.4,0.00005") + Rec("BKGR", "6,7.2") +
                                                Rec("SDBK", "1,2,3,4,5") + Rec("SDBK", "0,0.4"),
       -1,
       " Background parameters (Chebyshev type i) :\n\n"
       "      11(   1)     -11(   2)       0(   3)       3(   4)       0(   5)\n"
       "       6(   0)       7(   0)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole text is compared, so these cases also show that the zero-point, crystallinity and
    // spline parts stay out when their records and settings are absent.
    EXPECT_EQ(ClosingPage(c.records, 1, c.type, 0), c.expected);
  }
}

TEST(ResultTableClosing, ZeroPointCrystallinityAndSpline) {
  // CRYS is printed in another order than it is stored: the third number, 85.432, comes first. In
  // ZETT the first number is the zero point and the third its e.s.d.
  std::string records = Rec("ZETT", "-0.0123,0.1,0.00045,0.01") + Rec("CRYS", "20,80,85.432");
  // 51 points are written, one more than the table lists. The X value is the point's number, so
  // the checks below can tell by X that point 50 is there and point 51 is not.
  for (int i = 1; i <= 51; ++i) records += Rec("SPLC", std::to_string(i) + ".0,0.0125,-1.5E+02");
  const std::string text = ClosingPage(records, 1, 0, -1);
  // rfind with position 0 can match at the start of the text alone, so this asks whether the page
  // begins with the zero-point line and goes straight on to the background.
  EXPECT_EQ(text.rfind("\n\n Two-theta zero :  -0.0123(.0004)\n\n Background", 0), 0u);
  EXPECT_NE(text.find("       0(   0)\n\n Crystallinity  \n\n         85.43   20.00   80.00\n"
                      "\n Cubic spline calibration coefficients (X,Y,P) : \n\n"
                      "  0.1000000E+01  0.1250000E-01 -0.1500000E+03\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  0.5000000E+02  0.1250000E-01 -0.1500000E+03\n"), std::string::npos);
  EXPECT_EQ(text.find("0.5100000E+02"), std::string::npos);
}

TEST(ResultTableClosing, SplineHeadingWithoutPoints) {
  const std::string text = ClosingPage(Rec("TITL", "x"), 1, 0, -1);
  // The text is cut from the heading to the end of the page, so nothing may follow the blank
  // lines. If the heading were missing, substr would throw and the test would fail as well.
  EXPECT_EQ(text.substr(text.find("\n Cubic")), "\n Cubic spline calibration coefficients (X,Y,P) : \n\n\n");
}

// ---------------------------------------------------------------------------------------------
// Bragg intensities.

const char* const kBraggHeading =
    " Extracted Bragg intensities : \n"
    "\n"
    "   h   k   l     2-Th        d      Rel(I)    Iobs     Icalc     esd\n"
    "\n"
    "\n";

std::string BraggPage(const ScratchDir& dir, const std::string& records, float lambda, std::string* console_text) {
  // The caller passes the directory because it has to place the Fourier files there first.
  // `console_text` must not be null here, unlike in PhasePage and AtomPage, where it is optional.
  ConsoleCapture console;
  LoadRecords(dir, records.empty() ? Rec("TITL", "x") : records);
  TablePage page;
  // The project directory is given with its closing slash. The record file name is the one
  // LoadRecords writes and is set by hand because the message about a bad file name starts with
  // it.
  page.project_dir.Assign(dir.path().string() + "/");
  page.record_file.Assign("page.par");
  page.wavelength = lambda;
  WriteTableBraggIntensities(page, "proj");
  *console_text = console.Text();
  return page.text;
}

// Follows the choice of the Fourier file: "%proj.fou" from the base name without a PWFO record,
// and otherwise the named file in the project directory.
TEST(ResultTableBragg, EndLineOnlyPwfoAndMissingFile) {
  ScratchDir dir;
  const std::string end_line = " 999   0   0   0      0.0      0.0  0.00000      0.0  0.00000  0.00000   0.0000\n";
  // A reflection stands behind the 999 line on purpose. It must not appear on the page, since 999
  // ends the list; without that rule the first check would find a line for 1 1 1.
  ASSERT_TRUE(WriteFileBytes(dir / "%proj.fou", end_line + "   1   1   1   1    100.0      1.0  0.10000    100.0  1.00000  0.00000  30.0000\n"));
  std::string console;
  EXPECT_EQ(BraggPage(dir, "", 1.54056f, &console), kBraggHeading);
  EXPECT_EQ(console, "");

  std::filesystem::copy_file(DataPath("reports/other.fou"), dir / "other.fou");
  // The one reflection is also the strongest, so its 77 is scaled to 999. The spacing follows from
  // 1.54056 / (2 sin 30) = 1.5406.
  EXPECT_EQ(BraggPage(dir, Rec("PWFO", "other.fou"), 1.54056f, &console),
            std::string(kBraggHeading) + "   2   2   2    60.000    1.5406      999       77       70        3\n");

  // When the file cannot be opened the section is left out completely, heading included, and the
  // reason goes to the console.
  EXPECT_EQ(BraggPage(dir, Rec("PWFO", "absent.fou"), 1.54056f, &console), "");
  EXPECT_EQ(console, " Error opening Fourier file\n");

  // A name that runs on past its record's field is refused, never cut to another file's name; a
  // blank one names the default file, as a run reads it.
  ASSERT_TRUE(WriteFileBytes(dir / std::string(70, 'f'), end_line));
  EXPECT_EQ(BraggPage(dir, Rec("PWFO", std::string(71, 'f')), 1.54056f, &console), "");
  EXPECT_EQ(console, " page.par: line 1, PWFO: \"PWFO      " + std::string(70, 'f') +
                         "\": its file name is longer than 70 characters, the most a file-name record holds\n"
                         " Error opening Fourier file\n");
  EXPECT_EQ(BraggPage(dir, Rec("PWFO", ""), 1.54056f, &console), kBraggHeading);
  EXPECT_EQ(console, "");
}

// Covers two divisions by zero. The largest intensity is 0, so Rel(I) is printed as 0 instead of
// being scaled, and the angle and wavelength are 0, so d is printed as 0.0000. The calculated
// intensity is still rounded as usual, 12.6 to 13.
TEST(ResultTableBragg, NoPositiveIntensityAndNoWavelength) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / "%proj.fou",
                             "   1   0   0   1      0.0      0.0  0.10000     12.6  1.00000  0.00000   0.0000\n"
                             " 999   0   0   0      0.0      0.0  0.00000      0.0  0.00000  0.00000   0.0000\n"));
  std::string console;
  EXPECT_EQ(BraggPage(dir, "", 0.0f, &console),
            std::string(kBraggHeading) + "   1   0   0     0.000    0.0000        0        0       13        0\n");
}

}  // namespace
}  // namespace torval
