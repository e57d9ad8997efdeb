/*
 * Checks how a run starts: the title, the JOBT codes and counts, the FRMT record, the banner and
 * the title box. ReadRunHeader shows the title on the console first and writes the listing only
 * once the job codes and counts have passed, so a refused run must leave the listing empty. The
 * refine flag is an output argument, and some tests preset it to a value the reader never gives in
 * order to see whether it was written. Two tests go through ReadEngineInput instead; the last of
 * them follows the sections in order until the phase loop finds no phase.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "input_fixture.h"

namespace torval::test {
namespace {

using HeaderTest = InputTest;

// Uses the engine's own formatter, so the expected counts get the same width and blanks as the
// listing.
std::string I4(int v) { return FormatFields(Layout("I4"), {v}); }

struct JobCase {
  const char* jobt;
  int jobtyp;
  int calculation_only;
  int comparison;
  int refine_flag;
  const char* job_line;
};

TEST_F(HeaderTest, JobCodesDecodeToJobTypeFlagsAndJobLine) {
  // Codes 0 to 3 give job types 1 to 4. Codes 4 and 5 share types 3 and 4 with codes 2 and 3 and
  // print the same job line; only the flags tell them apart, comparison in place of
  // calculation_only. Refinement is switched on for 0 and 1 alone.
  const JobCase cases[] = {
      {"0 4 1 -1 0 0 0 1", 1, 0, 0, 1, " X-RAY REFINEMENTS"},
      {"1 4 1 -1 0 0 0 1", 2, 0, 0, 1, " NEUTRON REFINEMENTS"},
      {"2 4 1 -1 0 0 0 1", 3, 1, 0, 0, " X-RAY PATTERN CALCULATION"},
      {"3 1 1 -1 0 0 0 1", 4, 1, 0, 0, " NEUTRON PATTERN CALCULATION"},
      {"4 1 1 -1 0 0 0 1", 3, 0, 1, 0, " X-RAY PATTERN CALCULATION"},
      {"5 1 1 -1 0 0 0 1", 4, 0, 1, 0, " NEUTRON PATTERN CALCULATION"},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.jobt);
    SetUp();
    listing_.Clear();
    Load({{"JOBT", c.jobt}});
    // A new state for each case, because SetUp resets the globals but does not touch state_.
    InputReaderState state;
    int refine_flag = -7;
    ASSERT_EQ(ReadRunHeader(state, refine_flag), 0);
    EXPECT_EQ(g_engine_controls.JOBTYP, c.jobtyp);
    EXPECT_EQ(state.calculation_only, c.calculation_only);
    EXPECT_EQ(state.comparison, c.comparison);
    EXPECT_EQ(refine_flag, c.refine_flag);
    const auto lines = ListingLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.job_line), lines.end());
  }
}

TEST_F(HeaderTest, WrongJobCodeIsFatalBeforeTheBanner) {
  // The two codes just outside the accepted range of 0 to 5, one at each end.
  for (const std::string jobt : {"6 1 1", "-1 1 1"}) {
    SetUp();
    console_.Clear();
    listing_.Clear();
    Load({{"JOBT", jobt}});
    int refine_flag = -7;
    ASSERT_EQ(ReadRunHeader(state_, refine_flag), 1);
    // A refused header must not write the flag, so the preset is still there.
    EXPECT_EQ(refine_flag, -7);
    // The refusal, then the record and the range of its field.
    const auto lines = ConsoleLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], " Wrong JOBTYP");
    // Cuts the first field out of the data, "6" from "6 1 1", because the message quotes both the
    // whole record and the code alone.
    EXPECT_EQ(lines.back(), " line 1, JOBT: \"JOBT      " + jobt + "\": the job code " + jobt.substr(0, jobt.find(' ')) +
                                " (field 1) is outside its range, 0 to 5");
    EXPECT_TRUE(listing_.Text().empty());
  }
}

TEST_F(HeaderTest, MissingJobtEndsTheInputAfterTheTitleLine) {
  Load({{"TITL", "Quartz"}});
  int refine_flag = -7;
  int status = -1;
  ReadEngineInput(refine_flag, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(refine_flag, -7);
  const auto lines = ConsoleLines();
  // Exactly three lines: the title and its blank line are out before JOBT is looked for, so the
  // user can see which project failed.
  ASSERT_EQ(lines.size(), 3u);
  // The title is shown at its full padded width, hence the trim.
  EXPECT_EQ(Trim(lines[0]), " Quartz");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], " JOBT record missing");
  EXPECT_TRUE(listing_.Text().empty());
}

TEST_F(HeaderTest, UnreadableJobtShowsTheData) {
  Load({{"JOBT", "0 4 X 0"}});
  int refine_flag = 0;
  ASSERT_EQ(ReadRunHeader(state_, refine_flag), 1);
  const auto lines = ConsoleLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], " Error reading 0 4 X 0");
  EXPECT_EQ(lines.back(), " line 1, JOBT: \"JOBT      0 4 X 0\": \"X\" (column 15) in field 3 is not a number");
}

TEST_F(HeaderTest, UntitledRunShowsUntitledOnConsoleAndInTheBox) {
  Load({{"JOBT", "0 4 1 -1 0 0 0 1"}});
  // The test puts PresetInput ahead of the header reader and expects the title to be UNTITLED when
  // no TITL record replaces it.
  PresetInput();
  int refine_flag = 0;
  ASSERT_EQ(ReadRunHeader(state_, refine_flag), 0);
  const auto console = ConsoleLines();
  ASSERT_GE(console.size(), 2u);
  // The title field is 70 columns wide: 8 letters and 62 blanks, after the blank that opens a
  // console line.
  EXPECT_EQ(console[0], " UNTITLED" + std::string(62, ' '));
  EXPECT_EQ(console[1], "");
  const auto lines = ListingLines();
  const std::string title_row = " * UNTITLED" + std::string(62, ' ') + " *";
  EXPECT_NE(std::find(lines.begin(), lines.end(), title_row), lines.end());
}

TEST_F(HeaderTest, TitleWithLeadingBlanksIsLeftAdjustedInTheBoxOnly) {
  Load({{"TITL", "   Corundum standard"}, {"JOBT", "0 4 1 -1 0 0 0 1"}});
  int refine_flag = 0;
  ASSERT_EQ(ReadRunHeader(state_, refine_flag), 0);
  // The console keeps the three typed blanks after its own leading one, which makes four; the
  // label and the box start at the first letter.
  EXPECT_EQ(Trim(ConsoleLines()[0]), "    Corundum standard");
  EXPECT_EQ(g_engine_labels.title.Trimmed(), "Corundum standard");
  const auto lines = ListingLines();
  // 17 letters and 53 blanks again fill the 70 columns, so the right edge of the box stays in
  // line.
  const std::string title_row = " * Corundum standard" + std::string(53, ' ') + " *";
  EXPECT_NE(std::find(lines.begin(), lines.end(), title_row), lines.end());
}

TEST_F(HeaderTest, TitleBoxLayout) {
  Load({{"JOBT", "0 4 1 -1 0 0 0 1"}});
  int refine_flag = 0;
  ASSERT_EQ(ReadRunHeader(state_, refine_flag), 0);
  const auto lines = ListingLines();
  const std::string stars = " " + std::string(74, '*');
  // The first row of stars is the top edge of the box, and the rows below are counted from it, so
  // the length of the banner above does not matter.
  auto it = std::find(lines.begin(), lines.end(), stars);
  ASSERT_NE(it, lines.end());
  const auto i = static_cast<std::size_t>(it - lines.begin());
  ASSERT_GE(lines.size(), i + 10);
  EXPECT_EQ(lines[i - 1], "");
  const std::string empty_row = " *" + std::string(72, ' ') + "*";
  EXPECT_EQ(lines[i + 1], empty_row);
  EXPECT_EQ(lines[i + 3], empty_row);
  const std::string& stamp_row = lines[i + 4];
  ASSERT_EQ(stamp_row.size(), 75u);
  // The date and time change from run to run, so only the frame and the separators are compared.
  // After 29 fixed columns come ten for the date with a dash at 33, three blanks, and five for the
  // time with a colon at 44; 27 blanks and the star close the row at 75.
  EXPECT_EQ(stamp_row.substr(0, 29), " *" + std::string(27, ' '));
  EXPECT_EQ(stamp_row[33], '-');
  EXPECT_EQ(stamp_row.substr(39, 3), "   ");
  EXPECT_EQ(stamp_row[44], ':');
  EXPECT_EQ(stamp_row.substr(47), std::string(27, ' ') + "*");
  EXPECT_EQ(lines[i + 5], empty_row);
  EXPECT_EQ(lines[i + 6], stars);
  EXPECT_EQ(lines[i + 7], "");
  EXPECT_EQ(lines[i + 8], "");
  EXPECT_EQ(lines[i + 9], " X-RAY REFINEMENTS");
}

TEST_F(HeaderTest, FrmtThatDoesNotReadTakesDefaultsAndIsNamed) {
  Load({{"FRMT", "xy 2.0"}, {"JOBT", "0 4 1 -1 0 0 0 1"}});
  int refine_flag = 0;
  ASSERT_EQ(ReadRunHeader(state_, refine_flag), 0);
  // Unlike JOBT, an unreadable FRMT does not stop the run. The record is dropped as a whole: the
  // factor 2.0 reads well by itself but still gives way to 1.0.
  EXPECT_EQ(state_.raw_format, 1);
  EXPECT_EQ(state_.background_factor, 1.0f);
  const std::vector<std::string> lines = ConsoleLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with(" line ") && line.find("FRMT") != std::string::npos &&
           line.ends_with("\" does not read (\"xy\" (column 11) in field 1 is not a number): it is taken as missing, so the pattern is read "
                          "as std (format 1) with a background-file factor of 1.0");
  })) << testing::PrintToString(lines);
}

TEST_F(HeaderTest, FrmtValuesAreKept) {
  // Fields are separated by any run of blanks, so the wide spacing makes no difference.
  Load({{"FRMT", "    5       0.5"}, {"JOBT", "0 4 1 -1 0 0 0 1"}});
  int refine_flag = 0;
  ASSERT_EQ(ReadRunHeader(state_, refine_flag), 0);
  EXPECT_EQ(state_.raw_format, 5);
  EXPECT_EQ(state_.background_factor, 0.5f);
}

// The loop compares phases and regions in each case, but sets, weighting and point_step only when
// no refusal is expected.
struct CountCase {
  const char* jobt;
  int phases;
  int regions;
  int sets;
  int weighting;
  int point_step;
  const char* refusal;  // nullptr: none
};

// A phase count of 0 is read as 1 and listed; counts below their range and beyond a capacity
// are refused, nothing listed, never cut (a run refuses the latter before it starts).
TEST_F(HeaderTest, CountsAreClampedAndListed) {
  // Refused counts stay in the globals as read: 12 phases are stored as 12, not as 10. A record
  // that ends before the eighth field gets a point step of 1, whereas a typed -4 is refused. The
  // empty record fails on its profile function, 0, although its phase count is 0 as well.
  const CountCase cases[] = {
      {"", 0, 0, 0, 0, 1, " line 1, JOBT: \"JOBT\": the profile function 0 (field 2) is outside its range, 1 to 7"},
      {"0 4 0 -1 0 0 0 1", 1, 0, 0, 0, 1, nullptr},
      {"0 4 12 -1 0 0 0 1", 12, 0, 0, 0, 1, " Too many phases (JOBT): 12, at most 10; run refused"},
      {"0 4 1 -1 -2 0 0 1", 1, -2, 0, 0, 1,
       " line 1, JOBT: \"JOBT      0 4 1 -1 -2 0 0 1\": the number of excluded regions -2 (field 5) is outside its "
       "range, 0 or more"},
      {"0 4 1 -1 31 0 0 1", 1, 31, 0, 0, 1, " Too many excluded regions (JOBT): 31, at most 30; run refused"},
      {"0 4 1 -1 0", 1, 0, 0, 0, 1, nullptr},
      {"0 4 2 -1 3 5 2 -4", 2, 3, 5, 2, 1,
       " line 1, JOBT: \"JOBT      0 4 2 -1 3 5 2 -4\": the point step -4 (field 8) is outside its range, 1 or more"},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.jobt);
    SetUp();
    console_.Clear();
    listing_.Clear();
    Load({{"JOBT", c.jobt}});
    InputReaderState state;
    int refine_flag = 0;
    const int status = ReadRunHeader(state, refine_flag);
    EXPECT_EQ(g_engine_controls.phase_count, c.phases);
    EXPECT_EQ(g_pattern_setup.excluded_count, c.regions);
    const auto console = ConsoleLines();
    if (c.refusal != nullptr) {
      EXPECT_EQ(status, 1);
      ASSERT_FALSE(console.empty());
      EXPECT_EQ(console.back(), c.refusal);
      EXPECT_TRUE(listing_.Text().empty());
      continue;
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(state.point_step, c.point_step);
    // Just the title and its blank line: raising a phase count of 0 to 1 gives no console message.
    EXPECT_EQ(console.size(), 2u);
    const auto lines = ListingLines();
    ASSERT_GE(lines.size(), 4u);
    // The counts are the last three lines, and they are indexed from the end because the banner
    // grows with some profile codes.
    const std::size_t n = lines.size();
    EXPECT_EQ(lines[n - 3], " NUMBER OF PHASES           =  " + I4(c.phases));
    EXPECT_EQ(lines[n - 2], " NUMBER OF EXCLUDED REGIONS =  " + I4(c.regions));
    EXPECT_EQ(lines[n - 1], " NUMBER OF SCATTERING SETS  =  " + I4(c.sets));
    if (c.weighting == 2) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), " WEIGHTS READ FROM FILE"), lines.end());
    }
  }
}

TEST_F(HeaderTest, BannerCitationsFollowTheProfileCode) {
  struct Case {
    const char* jobt;
    bool five_peaks;
    bool axial;
  };
  // Code 5 adds the five-peak citation, 7 the axial one and 6 neither. Both flags are checked in
  // each case, so a citation under the wrong code is caught too.
  for (const Case& c : {Case{"0 5 1", true, false}, Case{"0 7 1", false, true}, Case{"0 6 1", false, false}}) {
    SetUp();
    listing_.Clear();
    Load({{"JOBT", c.jobt}});
    int refine_flag = 0;
    ASSERT_EQ(ReadRunHeader(state_, refine_flag), 0);
    const auto lines = ListingLines();
    EXPECT_EQ(lines[0], " RIETVELD ANALYSIS PROGRAM ZEMR 1");
    EXPECT_EQ(lines[2], " ALL PUBLISHED USE SHOULD REFER TO :");
    const bool has_five = std::find(lines.begin(), lines.end(), " ASYMMETRIC PROFILE AS A SUM OF FIVE PEAKS") != lines.end();
    const bool has_axial = std::find(lines.begin(), lines.end(), " AXIAL DIVERGENCE CORRECTION ACCORDING TO:") != lines.end();
    EXPECT_EQ(has_five, c.five_peaks) << c.jobt;
    EXPECT_EQ(has_axial, c.axial) << c.jobt;
    if (c.five_peaks) {
      EXPECT_EQ(lines[7], " ASYMMETRIC PROFILE AS A SUM OF FIVE PEAKS");
    }
  }
}

}  // namespace
}  // namespace torval::test

namespace torval::test {
namespace {

// A refinement whose records stop before the first phase: every section up to the pattern
// set-up runs in order, and the phase loop then ends the input.
TEST_F(HeaderTest, SectionsRunInOrderUpToThePhaseLoop) {
  ASSERT_GT(LoadRecordFile(DataPath("run/no_phase.rec").string()), 0);
  // The pattern file is named by the test itself, before the call, because the pattern section
  // opens it during the run.
  ASSERT_TRUE(g_engine_file_names.data_file.Assign(DataPath("run/pattern.xy").string()));
  int refine_flag = -1;
  int status = -1;
  ReadEngineInput(refine_flag, status);
  EXPECT_EQ(status, 1);
  // The header had already set the flag when the phase loop failed, so here it is 1 beside a
  // status of 1.
  EXPECT_EQ(refine_flag, 1);
  const auto console = ConsoleLines();
  ASSERT_GE(console.size(), 5u);
  EXPECT_EQ(console[2], " Pattern start .gt. refinement start. Reset");
  EXPECT_EQ(console[3], " Pattern end .lt. refinement end. Reset");
  ASSERT_GE(console.size(), 2u);
  EXPECT_EQ(console[console.size() - 2], "PHNA record missing");
  EXPECT_EQ(console.back(), " phase 1 has no PHNA record: JOBT counts 1 phase, and the project holds none");
  const auto lines = ListingLines();
  // Gives the index of a line, or the size of the listing when the line is not there.
  auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  const auto wavelengths = at(" WAVELENGTHS                =  1.540600 1.544400  RATIO =  0.5000");
  const auto cycles = at(" MAXIMUM NUMBER OF CYCLES                =          5");
  // EXRG 10.10 10.12: the end shows the digits its F5.1 field would cut, apart from the dash.
  const auto region = at(" EXCLUDED REGION                                 10.1 - 10.12");
  const auto zero = at(" ZEROPOINT            0.010000       11.00    0.000000        0.00");
  const auto crys = at(" Crystallity calculation limits      10.00     11.00");
  const auto pattern = at(" PATTERN FROM 10.0000 TO  10.2200 0.02000 DEGREES");
  const auto end = static_cast<std::ptrdiff_t>(lines.size());
  EXPECT_LT(wavelengths, cycles);
  EXPECT_LT(cycles, region);
  EXPECT_LT(region, zero);
  EXPECT_LT(zero, crys);
  EXPECT_LT(crys, pattern);
  // Closes the chain: an absent line would have the index end, so these strict comparisons prove
  // that each section's line is present as well as in order.
  EXPECT_LT(pattern, end);
  EXPECT_EQ(g_engine_controls.reflection_list_range, 10);
  EXPECT_EQ(g_engine_controls.correlation_limit, 80);
  EXPECT_EQ(g_normal_equations.rhs[400], 1.0E-20f);
  // The listing shows the upper limit as typed, 11.00, and the stored one is then cut to the end
  // of the pattern.
  EXPECT_FLOAT_EQ(g_crystallinity_range.high, 10.22f);
  // Chebyshev T1 over the RELX interval 9.9 … 10.3 at 10.0 is −0.5.
  EXPECT_NEAR(g_pattern_arrays.y_background[1], -2.5f, 1e-4f);
}

}  // namespace
}  // namespace torval::test
