/*
 * Runs the final output step on a small hand-made refinement held in the engine's global state and
 * compares what it leaves in the listing, on the console and in three files. The results come in a
 * fixed order: correlations, reflections with their Fourier lines, RVAL and CIF records, the
 * pattern summary, then the crystallinity. The failure tests rely on that order, since a stop at
 * one stage must leave the later outputs absent. Because the state is global, the fixture rebuilds
 * it before each test, and loops over cases call SetUp again to undo the case before.
 */
#include "engine/run/final_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/state.h"
#include "records/record_table.h"
#include "support/test_support.h"

namespace torval::test {
namespace {

std::string Pad(std::string text, std::size_t width) {
  // Text longer than the width is kept whole, as resizing to the width alone would cut it.
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

// A record is 80 columns plus CR LF, 82 bytes in all; the crystallinity test counts back that many
// bytes to find the last record.
std::string Record(const std::string& text) { return Pad(text, 80) + "\r\n"; }

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not the test
// that called it.
void SetPath(PathText& field, const std::filesystem::path& path) { ASSERT_TRUE(field.Assign(path.string())); }

// Packs a reflection code as the reflection generation does.
int Code(int phase, int wavelength, int h, int k, int l) {
  // Each index takes one byte with an offset of 128, so −128 to 127 fit, and the wavelength takes
  // the two bits below the phase. Phase 1, wavelength 2 and 1 0 0 give 6, 129, 128, 128, that is
  // 0x06818080. An index outside its byte would carry into its neighbour.
  return (((phase * 4 + wavelength) * 256 + 128 + h) * 256 + 128 + k) * 256 + 128 + l;
}

struct Reflection {
  int phase, wavelength, h, k, l;
  // obs and calc form a ratio that serves as the observed F², so with calc = 1 the obs value is
  // that F² itself. phase_angle is in radians: 0.5 yields the cosine 0.87758 and sine 0.47943 of
  // the Fourier line.
  float two_theta, fwhm, lp, eta, f_squared, obs, calc, var, phase_angle;
};

// One phase: a refinement from 10 to 12 degrees in steps of 0.5 (the
// reflection generation extended the end to 14), one user excluded region from 11.0 to 11.3,
// zero-point shift 0.05, five points and five reflections (one of the second wavelength, one
// excluded, one beyond the restored end).
class FinalOutputTest : public ::testing::Test {
 protected:
  // Also called in the middle of tests, so it has to work on a used state as well as on a fresh
  // one. The captured listing and console text are not cleared here; tests that repeat it clear
  // them when they compare the whole text.
  void SetUp() override {
    ClearEngineCommons();
    EngineControls& c = g_engine_controls;
    // 1 is a refinement; the tests of a calculation job set 3, which drops the correlations and
    // changes how missing counts are written.
    c.JOBTYP = 1;
    c.profile_code = 2;
    c.phase_count = 1;
    c.ls_param_count = 1;
    c.two_theta_start = 10.0f;
    c.two_theta_end = 14.0f;
    c.two_theta_step = 0.5f;
    c.wavelength[1] = 1.5406f;
    // A positive value lists the first so many reflections; 25 is more than the three that
    // qualify, so all of them appear.
    c.reflection_list_range = 25;
    c.correlation_limit = 90;
    PatternSetup& setup = g_pattern_setup;
    setup.excluded_count = 2;
    setup.excluded_from[1] = 11.0f;
    setup.excluded_to[1] = 11.3f;
    // This last region stands for the extension of the range. The final output puts the end back
    // to 12.0, one step before 12.5, which leaves (12 − 10)/0.5 + 1 = 5 points.
    setup.excluded_from[2] = 12.5f;
    setup.excluded_to[2] = 14.0f;
    setup.weighting = 0;
    // The shift is subtracted from the grid: the first point at 10.0 is reported as 9.950, and
    // with a crystallinity range from 10.0 it falls just outside.
    g_refinable_parameters.global_value[kGlobalZero] = 0.05f;
    g_refinable_parameters.phase_value[1][kPhaseScale] = 0.01f;
    g_engine_labels.phase_title[1].Assign("Quartz");

    SetReflections({
        {1, 1, 1, 0, 0, 10.5f, 0.1f, 20.0f, 0.5f, 100.0f, 110.0f, 1.0f, 4.0f, 0.0f},
        {1, 2, 1, 0, 0, 10.53f, 0.1f, 10.0f, 0.5f, 100.0f, 50.0f, 1.0f, 1.0f, 0.0f},
        {1, 1, 1, 0, 1, 11.1f, 0.1f, 10.0f, 0.5f, 100.0f, 50.0f, 1.0f, 1.0f, 0.0f},
        {1, 1, 1, 1, 0, 11.8f, 0.12f, 5.0f, 0.6f, 60.0f, -6.0f, 1.0f, 0.0f, 0.5f},
        {1, 1, 2, 0, 0, 13.0f, 0.12f, 5.0f, 0.6f, 60.0f, 5.0f, 1.0f, 0.0f, 0.5f},
    });

    PatternArrays& pattern = g_pattern_arrays;
    pattern.point_count = 8;  // the extended range; the final output recomputes it
    const float obs[] = {100, 1000, 300, 200, 2000};
    const float bkg[] = {40, 500, 100, 100, 1000};
    // The summary writes calculated plus background, so point 1 gives 55 + 40 = 95. The half in
    // the last value checks the rounding: 950.5 + 1000 = 1950.5 is written as 1951.
    const float calc[] = {55, 480, 150, 90, 950.5f};
    for (int i = 1; i <= 5; ++i) {
      pattern.y_obs[i] = obs[i - 1];
      pattern.y_background[i] = bkg[i - 1];
      pattern.y_calc[i][1] = calc[i - 1];
      // With weighting 2 the summary also shows the variance 1/weight, here 100.
      pattern.weight[i] = 0.01f;
    }
    // The last three values open the CIF2 record, ahead of the corrected start 9.95, the corrected
    // end 11.95 and the step 0.5.
    pattern.data_range = {0.0f, 5.0f, 100.0f, 0.02f};
    // The excluded region 11.0-11.3 holds points 3 and 4 (11.0 and 11.5), as the peak assignment
    // marked them.
    pattern.reflection_range[3] = kExcludedRange;
    pattern.reflection_range[4] = kExcludedRange;

    FitStatistics& fit = g_fit_statistics;
    fit.rp = 12.3456f;
    fit.rwp = 15.5f;
    fit.chi2 = 1.25f;
    fit.restr_sum_abs = 0.2f;
    // The restraint R in the RVAL record is 100·0.2/4.0 = 5.0000, and the restraint count closes
    // that record.
    fit.restr_sum_target = 4.0f;
    fit.max_shift_esd = -0.123f;
    fit.mean_shift_esd = 0.05f;
    g_engine_restraints.restraint_count = 2;
    g_absorption_table.transmission_min = 0.8f;
    g_absorption_table.transmission_max = 0.95f;
    // The third member is an old crystallinity of 33. It is replaced by the new result, or left
    // standing when no crystallinity is calculated.
    g_crystallinity_range = {10.0f, 12.0f, 33.0f};

    SetPath(g_engine_file_names.params_file, dir_ / "%par.tmp");
    SetPath(g_engine_file_names.fourier_file, dir_ / "run.fou");
    SetPath(g_engine_file_names.summary_file, dir_ / "run.sum");
    ASSERT_EQ(g_temp_parameter_file.Claim((dir_ / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
    // Puts the parameter file back to two known records, so a run that fails early can be
    // recognised by a file equal to kParamStart.
    ASSERT_TRUE(g_temp_parameter_file.Replace(kParamStart, false));
  }

  void TearDown() override {
    // The claim on the parameter file is given up while dir_ still exists, since the members are
    // destroyed only after TearDown.
    g_temp_parameter_file.Release();
    g_crystallinity_range = {};
    g_absorption_table = {};
    g_fit_statistics = {};
  }

  // Fills entries from 1 upward. The count per phase is added to, not set, so a test that replaces
  // the list must first reset g_reflection_list, or the old reflections would still be counted.
  static void SetReflections(const std::vector<Reflection>& list) {
    ReflectionList& rl = g_reflection_list;
    int r = 0;
    for (const Reflection& x : list) {
      ++r;
      rl.reflection_code[r] = Code(x.phase, x.wavelength, x.h, x.k, x.l);
      rl.reflection_profile[r] = {0.0f, x.fwhm, x.two_theta, x.lp, x.eta, 0.0f, 0.0f, 1.0f};
      rl.f_squared[r] = x.f_squared;
      g_bragg_intensities.bragg_obs[r] = x.obs;
      g_bragg_intensities.bragg_calc[r] = x.calc;
      g_bragg_intensities.bragg_var[r] = x.var;
      g_reflection_phases.phase_angle[r] = x.phase_angle;
      ++rl.reflections_in_phase[x.phase];
    }
  }

  // Reads the bytes on disk at each call, so the CR LF endings and the padding take part in the
  // comparisons.
  std::string Params() const { return ReadFileBytes(dir_ / "%par.tmp"); }
  std::string Fourier() const { return ReadFileBytes(dir_ / "run.fou"); }
  std::string Summary() const { return ReadFileBytes(dir_ / "run.sum"); }

  static constexpr const char* kParamStart = "TITL      test\r\nSCAL      0.01\r\n";
  ScratchDir dir_;
  ListingCapture listing_;
  ConsoleCapture console_;
};

// Heading for profile code 2. The Voigt heading below has no SHAPE column, as profile code 3 lists
// the combined width instead.
const std::string kOtherHeading = "   NO   H   K   L       HW   SHAPE   POSN     ICALC      COBS     DIFF    ESD";
const std::string kVoigtHeading = "   NO      H   K   L       HW   POSN     ICALC      COBS     DIFF     ESD";

// Traces the whole output of a successful run. ICALC of the first reflection is 2·0.01·20·100 = 40
// and COBS is 2·0.01·20·110 = 44. The second wavelength's line is marked with an asterisk and
// counts in the R-factor: 100·(4 + 10 + 6.6)/(44 + 10 − 0.6) = 38.58. In the Fourier file the
// observed and calculated F² are divided by 50, a negative observed one is written as 0, and the
// third value is sin θ/λ, sin(5.25°)/1.5406 = 0.05939.
TEST_F(FinalOutputTest, RefinementWritesListingFilesAndRecords) {
  // Starting from −1 makes sure the status is set by the call, on success as well as on failure.
  int status = -1;
  WriteFinalResults(status);
  ASSERT_EQ(status, 0);

  // The end and the point count are changed in the global state itself, so a second run in the
  // same test needs the extended end set again.
  EXPECT_FLOAT_EQ(g_engine_controls.two_theta_end, 12.0f);
  EXPECT_EQ(g_pattern_arrays.point_count, 5);

  const std::vector<std::string> expected_listing = {
      "",
      " CORRELATIONS LARGER THAN 90 %",
      "",
      "",
      Pad(" PHASE  1: Quartz", 81),
      "",
      kOtherHeading,
      "",
      "    1   1   0   0    0.100   0.500  10.500       40.       44.       4.     1.",
      "    2   1   0   0*   0.100   0.500  10.530       20.       10.     -10.     0.",
      "    3   1   1   0    0.120   0.600  11.800        6.       -1.      -7.     0.",
      "",
      " DERIVED BRAGG R-FACTOR =  38.58",
      " Crystallinity           Interval",
      "",
      "         50.00   10.00   12.00    0.14    0.28",
      "         50.00   10.00   12.00",
  };
  EXPECT_EQ(listing_.Lines(), expected_listing);
  EXPECT_EQ(console_.Lines(), std::vector<std::string>{" BRAGG R-FACTOR =  38.58"});

  // The second-wavelength reflection is listed but not written; the end line repeats the
  // values of the last selected reflection.
  EXPECT_EQ(Fourier(),
            "   1   0   0   1      2.2      0.6  0.05939      2.0  1.00000  0.00000  10.5000\n"
            "   1   1   0   1      0.0      0.0  0.06672      1.2  0.87758  0.47943  11.8000\n"
            " 999   1   0   1      0.0      0.0  0.06672      1.2  0.87758  0.47943  11.8000\n");

  // Grid angles corrected by the zero shift; points 3 and 4 lie in the excluded region; the
  // reflections mark points 2 and 5.
  EXPECT_EQ(Summary(),
            "  9.950     100      95     40 0\n"
            " 10.450    1000     980    500 1\n"
            " 10.950       0       0    100 0\n"
            " 11.450       0       0    100 0\n"
            " 11.950    2000    1951   1000 1\n");

  // New records follow the two that were there. RVAL starts with 1 parameter, 5 points and 3
  // reflections; the three include the second-wavelength one, while the excluded reflection and
  // the one past the end are left out.
  EXPECT_EQ(Params(), std::string(kParamStart) +
                          Record("RVAL         1     5    3   12.3456   15.5000    1.2500   38.5768    5.0000    2") +
                          Record("CIF1          -0.123     0.050     0.800     0.950") +
                          Record("CIF2         5.00000 100.00000   0.02000   9.95000  11.95000   0.50000") +
                          Record("CRYS           10.00     12.00     50.00"));
  // Only points 2 and 5 count: point 1 lies at 9.95, before the range, and points 3 and 4 are
  // excluded. Net over observed counts is (500 + 1000)/(1000 + 2000) = 50 %.
  EXPECT_FLOAT_EQ(g_crystallinity_range.crystallinity, 50.0f);
}

// The observed F² is a quotient with the calculated intensity below the line. Putting 1.0e6 there
// avoids a division by zero and gives 110/1.0e6, which is printed as 0.0.
TEST_F(FinalOutputTest, ZeroCalculatedBraggIntensityIsReplaced) {
  g_bragg_intensities.bragg_calc[1] = 0.0f;
  int status = -1;
  WriteFinalResults(status);
  ASSERT_EQ(status, 0);
  EXPECT_FLOAT_EQ(g_bragg_intensities.bragg_calc[1], 1.0e6f);
  // Observed F² and its error term are then near 0.
  EXPECT_EQ(Fourier().substr(0, 34), "   1   0   0   1      0.0      0.0");
}

TEST_F(FinalOutputTest, FourierFileThatCannotBeOpenedEndsAfterTheCorrelations) {
  SetPath(g_engine_file_names.fourier_file, dir_ / "missing" / "run.fou");
  int status = -1;
  WriteFinalResults(status);
  EXPECT_EQ(status, 1);
  // The message's own words, then the file and the reason, as the listing's failure names them.
  EXPECT_EQ(console_.Lines(), std::vector<std::string>{" Error opening Fourier file " +
                                                       (dir_ / "missing" / "run.fou").string() +
                                                       ": No such file or directory"});
  // The correlation heading is written before the Fourier file is opened, so it survives the
  // failure, while the records and the summary come later and must not appear.
  EXPECT_EQ(listing_.Lines(), (std::vector<std::string>{"", " CORRELATIONS LARGER THAN 90 %", ""}));
  EXPECT_EQ(Params(), kParamStart);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "run.sum"));
}

TEST_F(FinalOutputTest, TooHighIntensityEndsTheRunWithTheLinesSoFar) {
  struct Case {
    int reflection;
    float f_squared;
    float obs;
    const char* message;
    const char* fourier;
  };
  const Case cases[] = {
      // Second reflection of the first wavelength: observed F² = 2.0e7.
      {4, 60.0f, 1.0e9f, " Observed intensty too high for output",
       "   1   0   0   1      2.2      0.6  0.05939      2.0  1.00000  0.00000  10.5000\n"},
      // The second-wavelength reflection fails although it would not be written.
      {2, 1.0e9f, 50.0f, " Calculated intensty too high for output",
       "   1   0   0   1      2.2      0.6  0.05939      2.0  1.00000  0.00000  10.5000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Brings back the intensities spoiled by the case before and the parameter file's starting
    // records, which the checks below compare with.
    SetUp();
    listing_.Clear();
    console_.Clear();
    g_reflection_list.f_squared[c.reflection] = c.f_squared;
    g_bragg_intensities.bragg_obs[c.reflection] = c.obs;
    int status = -1;
    WriteFinalResults(status);
    EXPECT_EQ(status, 1);
    // The project holds no SCAL record here: the scale is named by its phase.
    EXPECT_EQ(console_.Lines(), (std::vector<std::string>{
                                    c.message, " SCAL of phase 1: the scale of phase 1, 0.01 once refined, does not fit "
                                               "the pattern's counts; give a scale that does, and check the phase's "
                                               "other values"}));
    EXPECT_EQ(listing_.Lines().back(), c.message);
    // The lines written before the failing reflection stay in the file, but the closing 999 line
    // is missing. RVAL records would come after the reflections, so the parameter file is
    // unchanged.
    EXPECT_EQ(Fourier(), c.fourier);
    EXPECT_EQ(Params(), kParamStart);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "run.sum"));
  }
}

// A background beyond the counts an output holds names the background records, whatever the
// scale.
TEST_F(FinalOutputTest, TooHighBackgroundNamesTheBackground) {
  // 2e8 has nine digits, while a count column holds at most 99999999. The message quotes this
  // value and blames the coefficients, not the scale.
  g_pattern_arrays.y_background[2] = 2.0e8f;
  int status = -1;
  WriteFinalResults(status);
  EXPECT_EQ(status, 1);
  const auto lines = console_.Lines();
  ASSERT_GE(lines.size(), 2u);
  // The last two lines are compared because the Bragg R-factor has already reached the console by
  // the time the summary fails.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{" Calculated or observed intensty too high for output file",
                                      " BKGR: its background coefficients give a background of 2e8 counts, beyond "
                                      "what the pattern and its outputs hold; give coefficients near the pattern's "
                                      "background counts"}));
}

// Every pair whose correlation reaches the limit in magnitude is listed, with its sign: the
// exactly dependent pair at -100 % as the one at 100 %. The magnitude is rounded half up.
TEST_F(FinalOutputTest, CorrelationsAtOrAboveTheLimitInMagnitudeWithTheirSign) {
  g_engine_controls.ls_param_count = 3;
  // These numbers tie the matrix indices to names: parameter 1 is printed as ZETT 1 and parameter
  // 2 as SCAL 1 of phase 1, which gives the expected pair text.
  g_refinable_parameters.global_param[kGlobalZero] = 1;
  g_refinable_parameters.phase_param[1][kPhaseScale] = 2;
  g_refinable_parameters.phase_param[1][kPhaseG11] = 3;
  const std::string pair = " BETWEEN            ZETT 1      AND      PHASE  1 SCAL 1     ";
  struct Case {
    float correlation;  // of parameters 1 and 2
    const char* listed;  // the value listed, empty for none
  };
  const Case cases[] = {
      {0.896f, "   90"},   // 89.6 %: trunc(90.1) = 90, at the limit
      {0.894f, ""},       // 89.4 %: just below it
      {-0.896f, "  -90"},  // at the limit in magnitude
      {-0.894f, ""},      // just below it
      {-0.97f, "  -97"},
      {-1.0f, " -100"},   // exactly dependent
      {1.0f, "  100"},
  };
  NormalEquations& n = g_normal_equations;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.correlation);
    n.A(1, 1) = 4.0f;
    n.A(2, 2) = 1.0f;
    n.A(3, 3) = 0.0f;
    // The correlation is A(1,2)/sqrt(A(1,1)·A(2,2)), and the root is sqrt(4·1) = 2, so this
    // product puts exactly the wanted correlation into the matrix.
    n.A(1, 2) = c.correlation * 2.0f;
    n.A(1, 3) = -1.0f;  // no variance of parameter 3: never listed
    n.A(2, 3) = -0.98f;
    // Read by mistake, this would be a correlation of −100 % and would list the pair in the cases
    // that expect none.
    n.A(2, 1) = -2.0f;  // the lower triangle is not read
    listing_.Clear();
    ListCorrelations();
    std::vector<std::string> expected{"", " CORRELATIONS LARGER THAN 90 %", ""};
    if (*c.listed != '\0') expected.push_back(c.listed + pair);
    EXPECT_EQ(listing_.Lines(), expected);
  }

  // A calculation job lists nothing.
  g_engine_controls.JOBTYP = 3;
  listing_.Clear();
  // Called alone, ListCorrelations must not even print its heading for this job type.
  ListCorrelations();
  EXPECT_TRUE(listing_.Text().empty());
}

TEST_F(FinalOutputTest, VoigtProfilesListTheCombinedWidth) {
  g_engine_controls.profile_code = 3;
  // Limits the list to one reflection. The R-factor is still 38.58, as it is summed over all that
  // qualify and not just over those listed.
  g_engine_controls.reflection_list_range = 1;
  // The listed width is computed from the phase's parameters here: sqrt(0.01) = 0.1.
  g_refinable_parameters.phase_value[1][kPhaseW] = 0.01f;  // W: Gaussian FWHM 0.1, no Lorentzian part
  int status = -1;
  WriteFinalResults(status);
  ASSERT_EQ(status, 0);
  const std::vector<std::string> lines = listing_.Lines();
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[6], kVoigtHeading);
  // The ESD has one more decimal than in the other layout: 2·0.01·20·sqrt(4) = 0.8, which was
  // rounded to 1 there.
  EXPECT_EQ(lines[8], "    1      1   0   0    0.100  10.500       40.       44.       4.     0.8");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10], " DERIVED BRAGG R-FACTOR =  38.58");
}

TEST_F(FinalOutputTest, ReflectionListRangeSelectsStrideAndHeadings) {
  // Seven first-wavelength reflections inside the range.
  g_reflection_list = {};
  std::vector<Reflection> list;
  for (int i = 0; i < 7; ++i) {
    // The angles run from 10.0 to 11.5 in steps of 0.25, all before the restored end of 12.0. With
    // the user region gone, none of them is excluded.
    list.push_back({1, 1, i + 1, 0, 0, 10.0f + 0.25f * static_cast<float>(i), 0.1f, 20.0f, 0.5f, 100.0f, 100.0f,
                    1.0f, 0.0f, 0.0f});
  }
  g_pattern_setup.excluded_count = 1;
  g_pattern_setup.excluded_from[1] = 12.5f;
  g_pattern_setup.excluded_to[1] = 14.0f;
  SetReflections(list);
  g_engine_controls.correlation_limit = 0;
  // A range starting at 0 turns the crystallinity off, which keeps its lines out of the listing
  // that is scanned below.
  g_crystallinity_range = {};

  struct Case {
    int range;
    std::vector<int> numbers;
  };
  // A negative value is a stride: −3 lists 1, 4 and 7. A positive one lists the first so many, and
  // 0 lists none and drops the phase heading too.
  const Case cases[] = {{-3, {1, 4, 7}}, {2, {1, 2}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    listing_.Clear();
    g_engine_controls.reflection_list_range = c.range;
    // The run before has put the end back to 12.0; each run expects to start from the extended
    // end.
    g_engine_controls.two_theta_end = 14.0f;
    int status = -1;
    WriteFinalResults(status);
    ASSERT_EQ(status, 0);
    std::vector<int> numbers;
    int headings = 0;
    for (const std::string& line : listing_.Lines()) {
      if (line.rfind(" PHASE  1: ", 0) == 0) ++headings;
      // Reflection numbers are right-aligned in the first five columns, so a digit in the fifth
      // marks a reflection line. The size is tested first because blank lines are shorter than
      // that.
      if (line.size() > 5 && std::isdigit(static_cast<unsigned char>(line[4]))) {
        numbers.push_back(std::stoi(line.substr(0, 5)));
      }
    }
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(headings, c.numbers.empty() ? 0 : 1);
    // Every selected reflection counts in the RVAL record.
    EXPECT_NE(Params().find("RVAL         1     5    7"), std::string::npos);
  }
}

// COBS here is 40·obs/100. An obs of 0.01 gives 0.004, so the true R would be near 1 000 000 % and
// is capped at 999.99. An obs of −1 gives the sum of −0.40 named in the message.
TEST_F(FinalOutputTest, BraggRFactorEdgeValues) {
  struct Case {
    float obs;
    const char* line;
  };
  // One reflection: ICALC 40; COBS 0 gives ΣCOBS := Σ|DIFF| and R 100; a tiny COBS gives R
  // beyond 999.99.
  // Observed intensities that sum below 0 give no R at all: the listing says so.
  const Case cases[] = {{0.0f, " DERIVED BRAGG R-FACTOR = 100.00"},
                        {0.01f, " DERIVED BRAGG R-FACTOR = 999.99"},
                        {-1.0f,
                         " DERIVED BRAGG R-FACTOR: none, the observed intensities of phase 1 sum to -0.40, below 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    // SetUp has just stored its five reflections, so the list and its counts are emptied before
    // the single one goes in.
    g_reflection_list = {};
    SetReflections({{1, 1, 1, 0, 0, 10.5f, 0.1f, 20.0f, 0.5f, 100.0f, c.obs, 1.0f, 0.0f, 0.0f}});
    listing_.Clear();
    int status = -1;
    WriteFinalResults(status);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> lines = listing_.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << listing_.Text();
  }
}

// An empty phase still gets its R-factor line and its own RVAL record, with 0 reflections and an R
// of 0 instead of a division of zero by zero. The CIF records follow once, after the RVAL records
// of both phases.
TEST_F(FinalOutputTest, PhaseWithoutReflectionsGetsNoHeading) {
  g_engine_controls.phase_count = 2;
  g_engine_labels.phase_title[2].Assign("Empty");
  int status = -1;
  WriteFinalResults(status);
  ASSERT_EQ(status, 0);
  const std::string text = listing_.Text();
  EXPECT_EQ(text.find("PHASE  2"), std::string::npos);
  EXPECT_NE(text.find("\n DERIVED BRAGG R-FACTOR =  38.58\n\n DERIVED BRAGG R-FACTOR =   0.00\n"), std::string::npos);
  const std::string params = Params();
  EXPECT_NE(params.find(Record("RVAL         1     5    3   12.3456   15.5000    1.2500   38.5768    5.0000    2") +
                        Record("RVAL         1     5    0   12.3456   15.5000    1.2500    0.0000    5.0000    2") +
                        Record("CIF1          -0.123     0.050     0.800     0.950")),
            std::string::npos);
}

TEST_F(FinalOutputTest, SummaryWithTwoPhasesAndVariances) {
  g_engine_controls.phase_count = 2;
  // Weighting 2 adds a variance column to the summary.
  g_pattern_setup.weighting = 2;
  // Phase 1's reflection marks point 2, phase 2's point 5; weights of 0 and 1e-8 give the
  // largest variance.
  g_reflection_list = {};
  SetReflections({
      {1, 1, 1, 0, 0, 10.5f, 0.1f, 20.0f, 0.5f, 100.0f, 110.0f, 1.0f, 4.0f, 0.0f},
      {2, 1, 0, 0, 1, 11.9f, 0.1f, 20.0f, 0.5f, 100.0f, 110.0f, 1.0f, 4.0f, 0.0f},
  });
  // With two phases the summary adds a column per phase. Point 1 then totals 55 + 10 + 40 = 105,
  // and point 5 gives 950.5 + 50 + 1000 = 2000.5, written as 2001.
  for (int i = 1; i <= 5; ++i) g_pattern_arrays.y_calc[i][2] = 10.0f * static_cast<float>(i);
  // A weight of 0 would make 1/weight infinite. This point and the next, with 1e-8, are both
  // written with 9090909, about 1/1.1e-7.
  g_pattern_arrays.weight[3] = 0.0f;
  g_pattern_arrays.weight[4] = 1.0e-8f;
  int status = -1;
  WriteFinalResults(status);
  ASSERT_EQ(status, 0);
  // After the angle come observed, total, background, one column per phase, the variance and one
  // mark per phase. Excluded points have 0 for the observed and total counts but keep their
  // background and phase columns. Fourier lines are 80 bytes with the line end, so the offsets 80
  // and 160 below are the starts of lines two and three.
  EXPECT_EQ(Summary(),
            "  9.950     100     105     40      55      10     100 0 0\n"
            " 10.450    1000    1000    500     480      20     100 1 0\n"
            " 10.950       0       0    100     150      30 9090909 0 0\n"
            " 11.450       0       0    100      90      40 9090909 0 0\n"
            " 11.950    2000    2001   1000     951      50     100 0 1\n");
  // Both phases' lines in phase order, then the end line.
  EXPECT_EQ(Fourier().substr(0, 16) + "|" + Fourier().substr(80, 16) + "|" + Fourier().substr(160, 4),
            "   1   0   0   1|   0   0   1   2| 999");
}

TEST_F(FinalOutputTest, CalculationJobTakesTheCalculatedPatternForMissingCounts) {
  g_engine_controls.JOBTYP = 3;
  // A missing count at one point: the summary must show 95, the calculated 55 plus the background
  // 40, in the observed column as well.
  g_pattern_arrays.y_obs[1] = 0.0f;
  int status = -1;
  WriteFinalResults(status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Summary().substr(0, 33), "  9.950      95      95     40 0\n");
  // No correlation lines at all in a calculation.
  EXPECT_EQ(listing_.Lines().front(), "");
  EXPECT_EQ(listing_.Lines()[1], Pad(" PHASE  1: Quartz", 81));
}

TEST_F(FinalOutputTest, TooHighPointCountsEndBeforeTheCrystallinity) {
  // One more than the 99999999 that fits the column. The scale and the background are left alone,
  // so the message has to name the pattern file.
  g_pattern_arrays.y_obs[2] = 1.0e8f;
  SetPath(g_engine_file_names.data_file, dir_ / "quartz.xy");
  int status = -1;
  WriteFinalResults(status);
  EXPECT_EQ(status, 1);
  const char* message = " Calculated or observed intensty too high for output file";
  // The measured count itself: the pattern file is named, at the point's angle 10 - 0.05 + 0.5.
  const auto lines = console_.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{message, " the count at 2theta 10.450 of the pattern file "
                                                                 "quartz.xy in " + dir_.path().string() +
                                                                 " is 100000000, more than the 99999999 a line of "
                                                                 "the summary file holds"}));
  EXPECT_EQ(listing_.Lines().back(), message);
  // Point 1 was written before the failure at point 2 and stays in the file.
  EXPECT_EQ(Summary(), "  9.950     100      95     40 0\n");
  const std::string params = Params();
  // The CIF records come before the summary and the crystallinity after it, so this failure leaves
  // the one and not the other.
  EXPECT_NE(params.find("CIF2"), std::string::npos);
  EXPECT_EQ(params.find("CRYS"), std::string::npos);
}

// A zero shift that a diverged run carried away leaves 2θ values that the summary's column
// (F7.3) does not hold: the file is not written, and the console says why.
TEST_F(FinalOutputTest, SummaryAngleBeyondItsColumnIsNotWritten) {
  // A shift of −5000 puts point 1 at 10 + 5000 = 5010.000, eight characters for a column of seven.
  // NaN is the case that a plain comparison with an upper limit would let through, since
  // comparisons with NaN are false.
  const float shifts[] = {std::numeric_limits<float>::quiet_NaN(), -5000.0f};
  for (const float shift : shifts) {
    SCOPED_TRACE(shift);
    SetUp();
    g_refinable_parameters.global_value[kGlobalZero] = shift;
    int status = -1;
    WriteFinalResults(status);
    EXPECT_EQ(status, 1);
    // rfind from position 0 is a prefix test; the angle that follows differs between the two
    // shifts and is not compared.
    EXPECT_EQ(console_.Lines().back().rfind(" Pattern summary file not written: the 2theta of point 1 is ", 0), 0u)
        << console_.Text();
    EXPECT_FALSE(std::filesystem::exists(g_engine_file_names.summary_file.Str()));
  }
}

TEST_F(FinalOutputTest, SummaryFileThatCannotBeOpened) {
  // The directory does not exist, so opening fails after the reflections have been listed, and the
  // crystallinity step is never reached.
  SetPath(g_engine_file_names.summary_file, dir_ / "missing" / "run.sum");
  int status = -1;
  WriteFinalResults(status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console_.Lines().back(), " Error opening pattern summary file " + (dir_ / "missing" / "run.sum").string() +
                                         ": No such file or directory");
  EXPECT_EQ(Params().find("CRYS"), std::string::npos);
}

// Covers a range starting at 0, which switches the calculation off, then no background, background
// only, and a range without usable points. In the last case the sum of observed counts is 0 and
// the result must be 0, not 0/0.
TEST_F(FinalOutputTest, CrystallinityLimits) {
  struct Case {
    CrystallinityRange range;
    float background_factor;  // background = factor × observed at points 2 and 5
    const char* record;       // nullptr: no CRYS record
  };
  const Case cases[] = {
      {{0.0f, 12.0f, 33.0f}, 0.5f, nullptr},
      {{10.0f, 12.0f, 33.0f}, 0.0f, "CRYS           10.00     12.00    100.00"},
      {{10.0f, 12.0f, 33.0f}, 1.0f, "CRYS           10.00     12.00      0.00"},
      // Only points 3 and 4, both in the excluded region: A = 0.
      {{10.7f, 11.5f, 33.0f}, 0.5f, "CRYS           10.70     11.50      0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record == nullptr ? "none" : c.record);
    SetUp();
    listing_.Clear();
    g_crystallinity_range = c.range;
    // Setting points 2 and 5 is enough to steer the result, as no other point counts in the range
    // from 10.0 to 12.0.
    g_pattern_arrays.y_background[2] = c.background_factor * g_pattern_arrays.y_obs[2];
    g_pattern_arrays.y_background[5] = c.background_factor * g_pattern_arrays.y_obs[5];
    int status = -1;
    WriteFinalResults(status);
    ASSERT_EQ(status, 0);
    const std::string params = Params();
    if (c.record == nullptr) {
      EXPECT_EQ(params.find("CRYS"), std::string::npos);
      EXPECT_EQ(listing_.Text().find("Crystallinity"), std::string::npos);
      // Without a calculation the earlier value must be left as it was.
      EXPECT_FLOAT_EQ(g_crystallinity_range.crystallinity, 33.0f);
    } else {
      // CRYS is the last record written, so it is the final 82 bytes of the file.
      EXPECT_EQ(params.substr(params.size() - 82), Record(c.record));
    }
  }
}

// Result records with values that pass their fields still read back as those values.
TEST_F(FinalOutputTest, ResultRecordsReadBackWithValuesThatPassTheirFields) {
  FinalOutputWork work;
  // The restraint R is 100·50000/4 = 1250000, which needs twelve characters with four decimals.
  g_fit_statistics.restr_sum_abs = 50000.0f;  // restraint R 1250000 % in F10.4
  g_fit_statistics.max_shift_esd = -99.99f;
  g_engine_controls.ls_param_count = 400;
  g_pattern_arrays.point_count = 20000;
  // The record writers are called directly, without a whole run, so the reflection count 7999 and
  // the R of 123456.7 can be given freely. With four decimals that R takes eleven characters, one
  // more than F10.4 has.
  ASSERT_EQ(WriteRvalRecord(work, 1, 7999, 123456.7f), 0);
  ASSERT_EQ(WriteCifRecords(work), 0);
  ASSERT_GT(LoadRecordFile((dir_ / "%par.tmp").string()), 0);
  const struct {
    const char* keyword;
    std::vector<double> values;
  } records[] = {
      {"RVAL", {400, 20000, 7999, 12.3456, 15.5, 1.25, 123456.7, 1250000.0, 2}},
      {"CIF1", {-99.99, 0.05, 0.8, 0.95}},
  };
  for (const auto& r : records) {
    RecordLine text;
    ASSERT_EQ(FindRecord(r.keyword, text), 1) << r.keyword;
    std::vector<double> read;
    std::string numbers(text.View());
    // Turning commas into blanks lets the stream read the numbers whichever of the two separates
    // them.
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    std::istringstream in(numbers);
    for (double v; in >> v;) read.push_back(v);
    // A wrong count shows that neighbouring values have run together or that a field could not be
    // read as a number; comparing value by value needs equal lengths.
    ASSERT_EQ(read.size(), r.values.size()) << r.keyword << ": " << text.Str();
    for (std::size_t i = 0; i < read.size(); ++i) {
      // The relative part is needed for large values: 123456.7 is stored in a float as about
      // 123456.703, already 0.003 off, while the tolerance there is about 0.12.
      EXPECT_NEAR(read[i], r.values[i], 1e-4 + 1e-6 * std::fabs(r.values[i])) << r.keyword << " " << i + 1;
    }
  }
}

}  // namespace
}  // namespace torval::test
