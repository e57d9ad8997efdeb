/*
 * Checks the readers that turn control records into engine settings: output controls, wavelengths,
 * instrument constants, refinement controls, and the damping, limits, blocks and excluded regions.
 * A test loads its records through the fixture, calls one reader with state_, and compares the
 * engine globals, state_ and the captured listing or console. A reader returns 0 when the run may
 * go on and 1 when it has to stop, so the status is asserted before the values. SetUp clears the
 * globals and the record table but not the captures or state_; a loop that compares output clears
 * its capture itself.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "input_fixture.h"

namespace torval::test {
namespace {

using ControlsTest = InputTest;

// Compares whole lines, so the leading blank and the column spacing have to match too.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(ControlsTest, OutputControlsDefaultsAndClamps) {
  struct Case {
    const char* utpt;  // nullptr: no record
    int range;
    int limit;
  };
  // Zeros in UTPT give the same 25 and 90 as no record at all. A negative range is kept (-40),
  // while a limit of 120 or 49 goes back to 90 rather than to the nearest bound; 75 is taken as
  // typed.
  for (const Case& c : {Case{nullptr, 25, 90}, Case{"0 0", 25, 90}, Case{"-40 120", -40, 90}, Case{"10 75", 10, 75},
                        Case{"10 49", 10, 90}}) {
    // Runs again for each case so that a value left by the case before cannot pass for a default.
    SetUp();
    if (c.utpt != nullptr) {
      Load({{"UTPT", c.utpt}});
    }
    ASSERT_EQ(ReadOutputControls(state_), 0);
    EXPECT_EQ(g_engine_controls.reflection_list_range, c.range);
    EXPECT_EQ(g_engine_controls.correlation_limit, c.limit);
  }
}

TEST_F(ControlsTest, TrackedParametersCountStopsAtTheFirstBelowOne) {
  Load({{"DSPL", "3 5 0 7"}});
  ASSERT_EQ(ReadOutputControls(state_), 0);
  const auto& t = g_engine_controls.tracked_params;
  // Slot 0 holds the count and the numbers follow from slot 1. Here 3 and 5 are counted and the 0
  // ends the count at 2; the 7 is still stored in t[4], so a loop over the numbers has to go by
  // t[0].
  EXPECT_EQ(t[0], 2);
  EXPECT_EQ(t[1], 3);
  EXPECT_EQ(t[2], 5);
  EXPECT_EQ(t[3], 0);
  EXPECT_EQ(t[4], 7);
  EXPECT_TRUE(listing_.Text().empty());
}

struct WaveCase {
  std::vector<Record> records;
  float l1, l2, ratio;
  float codeword;
};

TEST_F(ControlsTest, WavelengthsFromElamOrWave) {
  // ELAM's second line counts only with a ratio: "1.5406 1.5444 0" drops 1.5444 and gives 1.5406
  // twice with weight 1. A CWAV record switches the reader to WAVE, so 1.54 wins over the ELAM
  // beside it and 11 becomes the codeword.
  const WaveCase cases[] = {
      {{{"ELAM", "1.5406 1.5444 0.5"}}, 1.5406f, 1.5444f, 0.5f, 0.0f},
      {{{"ELAM", "1.5406 0 0"}}, 1.5406f, 1.5406f, 1.0f, 0.0f},
      {{{"ELAM", "1.5406 1.5444 0"}}, 1.5406f, 1.5406f, 1.0f, 0.0f},
      {{{"CWAV", "11"}, {"WAVE", "1.54"}, {"ELAM", "1.5406 1.5444 0.5"}}, 1.54f, 1.54f, 1.0f, 11.0f},
  };
  for (const WaveCase& c : cases) {
    SetUp();
    listing_.Clear();
    Load(c.records);
    ASSERT_EQ(ReadWavelengths(state_), 0);
    EXPECT_EQ(g_engine_controls.wavelength[1], c.l1);
    EXPECT_EQ(g_engine_controls.wavelength[2], c.l2);
    EXPECT_EQ(g_refinable_parameters.wavelength_weight[1], 1.0f);
    EXPECT_EQ(g_refinable_parameters.wavelength_weight[2], c.ratio);
    EXPECT_EQ(state_.wavelength_codeword, c.codeword);
  }
  // The last case left ELAM unread.
  RecordLine data;
  // A record that a reader has taken is not found again, so finding ELAM shows that WAVE was used
  // instead of it.
  EXPECT_TRUE(FindInputRecord("ELAM", data));
}

TEST_F(ControlsTest, WavelengthLine) {
  Load({{"ELAM", "1.5406 1.5444 0.5"}});
  ASSERT_EQ(ReadWavelengths(state_), 0);
  EXPECT_EQ(ListingLines(), std::vector<std::string>{" WAVELENGTHS                =  1.540600 1.544400  RATIO =  0.5000"});
}

TEST_F(ControlsTest, WavelengthFailures) {
  struct Case {
    std::vector<Record> records;
    const char* message;
  };
  // CWAV commits the reader to WAVE: the ELAM in the first case does not serve as a fallback. The
  // third case fails on CWAV itself, before a wavelength is needed.
  const Case cases[] = {
      {{{"CWAV", "11"}, {"ELAM", "1.5406"}}, " WAVE record missing"},
      {{}, " ELAM record missing"},
      {{{"CWAV", "eleven"}, {"ELAM", "1.5406"}}, " Error reading eleven"},
  };
  for (const Case& c : cases) {
    SetUp();
    console_.Clear();
    // Load insists on at least one loaded record, so the case without records gets a title, which
    // this reader does not look for.
    Load(c.records.empty() ? std::vector<Record>{{"TITL", "x"}} : c.records);
    EXPECT_EQ(ReadWavelengths(state_), 1);
    const auto lines = ConsoleLines();
    // A record that does not read is named with its line.
    const bool read_error = std::string_view(c.message).starts_with(" Error reading");
    ASSERT_GE(lines.size(), read_error ? 2u : 1u);
    // An unreadable record prints two lines, the data and then the place, which puts the message
    // second from the end; for a missing record it is the last line.
    EXPECT_EQ(lines[lines.size() - (read_error ? 2 : 1)], c.message);
    if (read_error) {
      EXPECT_EQ(lines.back(), " line 1, CWAV: \"CWAV      eleven\": \"eleven\" (column 11) in field 1 is not a number");
    }
  }
}

TEST_F(ControlsTest, InstrumentConstantsListing) {
  g_engine_controls.profile_code = 2;
  Load({{"RLIM", "4.0 0.8 0 45.0 0.1 2.5 0.3 0.05"}});
  ASSERT_EQ(ReadInstrumentConstants(state_), 0);
  EXPECT_EQ(state_.autodivergence, 0.3f);
  EXPECT_EQ(g_engine_controls.mu_t, 0.05f);
  // The listing does not follow the order of the RLIM fields. The third field, 0, is muR and
  // appears fifth; the fourth, 45.0, is the asymmetry angle and closes the list; the seventh and
  // eighth, 0.3 and 0.05, change places.
  const std::vector<std::string> expected = {
      " BASE OF PEAK               =  4.00000  *2.0*HW",
      " MONOCHROMATOR CORRECTION   =  0.80000",
      " SYNCHROTRON POLARISATION   =  0.10000",
      " GUINIER CORRECTION ANGLE   =  2.50000",
      " Cylinder absorption muR    =  0.00000",
      " Flat plate absorption muT  =  0.05000",
      " AUTODIVERGENCE FOOT-PRINT  =  0.30000",
      " ASYMMETRY CORRECTION FOR",
      " ANGLES LESS THAN             45.000 DEGREES ",
  };
  EXPECT_EQ(ListingLines(), expected);
}

TEST_F(ControlsTest, CylinderAbsorptionBuildsTheTable) {
  g_engine_controls.profile_code = 5;
  // The third field is muR, and 1.2 instead of 0 makes the reader build the absorption table. The
  // record stops after three of its eight fields and is still accepted.
  Load({{"RLIM", "4.0 0 1.2"}});
  ASSERT_EQ(ReadInstrumentConstants(state_), 0);
  const auto lines = ListingLines();
  EXPECT_TRUE(Has(lines, " ABSORPTION CORRECTION"));
  EXPECT_TRUE(Has(lines, " FOR CYLINDER USING  MU*RS  =  1.20000"));
  EXPECT_FALSE(Has(lines, " ASYMMETRY CORRECTION FOR"));
  // Shows that the table was filled without tying the test to its numbers.
  EXPECT_GT(g_absorption_table.inverse_absorption[1], 0.0f);
}

TEST_F(ControlsTest, MissingRlimIsFatal) {
  Load({{"TITL", "x"}});
  EXPECT_EQ(ReadInstrumentConstants(state_), 1);
  EXPECT_EQ(ConsoleLines().back(), " RLIM record missing");
}

TEST_F(ControlsTest, RefinementControls) {
  g_engine_controls.JOBTYP = 1;
  // Type -1 brings the Chebyshev line into the listing; the next test uses 0 and must not get it.
  g_pattern_setup.background_type = -1;
  // The fields are 5 cycles, EPS 0.01, the relaxation factors 0 1 1 1 for atomic, thermal, profile
  // and other parameters, then start 10, step 0.02 and end 100. The atomic 0 has to survive as 0
  // and not turn into a default.
  Load({{"RELX", "5 0.01 0 1 1 1 10 0.02 100"}});
  ASSERT_EQ(ReadRefinementControls(state_), 0);
  EXPECT_EQ(state_.relax_atomic, 0.0f);
  EXPECT_EQ(g_engine_controls.background_range[1], 10.0f);
  EXPECT_EQ(g_engine_controls.background_range[2], 100.0f);
  EXPECT_EQ(g_engine_controls.two_theta_step, 0.02f);
  const std::vector<std::string> expected = {
      "",
      " CHEBYSHEV POLYNOMIALS WILL BE SCALED TO THE INTERVAL  10.00 - 100.00",
      "",
      " MAXIMUM NUMBER OF CYCLES                =          5",
      " RELAXATION FACTORS",
      " FOR ATOMIC PARAMETERS                    =     0.0000",
      " FOR THERMAL PARAMETERS                   =     1.0000",
      " FOR PROFILE PARAMETERS                   =     1.0000",
      " FOR OTHER PARAMETERS                     =     1.0000",
      " EPS-VALUE                                =     0.0100",
  };
  EXPECT_EQ(ListingLines(), expected);
}

TEST_F(ControlsTest, CalculationRunsOneCycleWithoutChebyshevLine) {
  // Job type 3 calculates a pattern and refines nothing, so the 5 cycles of the record become 1.
  g_engine_controls.JOBTYP = 3;
  g_pattern_setup.background_type = 0;
  Load({{"RELX", "5 0.01 1 1 1 1 10 0.02 100"}});
  ASSERT_EQ(ReadRefinementControls(state_), 0);
  EXPECT_EQ(g_engine_controls.cycle_count, 1);
  EXPECT_EQ(g_engine_controls.background_range[2], 100.0f);
  // Without the Chebyshev line and its blank the cycle count moves up from index 3 to index 1.
  EXPECT_EQ(ListingLines()[1], " MAXIMUM NUMBER OF CYCLES                =          1");
}

TEST_F(ControlsTest, DampingLimitsBlocksAndRegions) {
  g_pattern_setup.excluded_count = 1;
  Load({{"DAMP", "0.5"},
        {"LIMP", "-12 0.0"},
        {"LIMP", "12 0.5"},
        {"LIMP", "30 1.2"},
        {"BLOK", "7 0.05 3"},
        {"EXRG", "20 22.5"},
        {"EXRG", "40 45"}});
  ASSERT_EQ(ReadDampingLimitsAndRegions(state_), 0);
  EXPECT_EQ(g_refinable_parameters.damping, 1.0f);
  // Slot 0 is the number of limits, and the LIMP records fill the slots from 1 in their order, so
  // the third, "30 1.2", gives limit_value[3]. The sign of -12 is kept.
  EXPECT_EQ(g_refinable_parameters.limit_param[0], 3);
  EXPECT_EQ(g_refinable_parameters.limit_param[1], -12);
  EXPECT_EQ(g_refinable_parameters.limit_value[3], 1.2f);
  EXPECT_EQ(state_.block_count, 1);
  // BLOK "7 0.05 3" names the blocked parameter, the threshold and the controlling parameter, in
  // that order; the 3 is what block_control keeps.
  EXPECT_EQ(state_.block_control[1], 3);
  const std::vector<std::string> expected = {
      " line 1 \"DAMP      0.5\" gives a damping of 0.5, below 1: the run damps with 1",
      " DIAGONAL DAMPING                         =     1.0000",
      " LIMIT FOR PARAMETER      -12                 =     0.0000",
      "    12                 =     0.5000",
      "    30                 =     1.2000",
      " BLOCK PARAMETER         7 WHEN PARAMETER   3 IS BELOW   0.0500",
      " EXCLUDED REGION                                 20.0 - 22.5",
  };
  EXPECT_EQ(ListingLines(), expected);
  // The second region record is beyond the count and stays unread.
  RecordLine data;
  EXPECT_TRUE(FindInputRecord("EXRG", data));
}

// A damping its listing field cannot hold is listed as it was typed, never as stars.
TEST_F(ControlsTest, DampingListedAsTypedWhenItsFieldCannotHoldIt) {
  // The field is ten columns wide with four decimals. 99999.0000 fills it exactly, while
  // 123456.0000 would need eleven, so the typed text is set right-adjusted in the same ten
  // columns.
  const struct {
    const char* typed;
    const char* listed;
  } cases[] = {
      {"2.5", " DIAGONAL DAMPING                         =     2.5000"},
      {"99999", " DIAGONAL DAMPING                         = 99999.0000"},
      {"123456", " DIAGONAL DAMPING                         =     123456"},
      {"1e30", " DIAGONAL DAMPING                         =       1e30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    listing_.Clear();
    Load({{"DAMP", c.typed}});
    ASSERT_EQ(ReadDampingLimitsAndRegions(state_), 0);
    EXPECT_EQ(ListingLines(), std::vector<std::string>{c.listed});
  }
}

TEST_F(ControlsTest, NoDampNoLine) {
  Load({{"TITL", "x"}});
  ASSERT_EQ(ReadDampingLimitsAndRegions(state_), 0);
  // The value is the same 1 that a typed 0.5 is raised to, but here nothing is listed.
  EXPECT_EQ(g_refinable_parameters.damping, 1.0f);
  EXPECT_TRUE(listing_.Text().empty());
}

TEST_F(ControlsTest, AtMostFiftyLimits) {
  std::vector<Record> records;
  for (int i = 1; i <= 51; ++i) records.push_back({"LIMP", std::to_string(i) + " 1.0"});
  Load(records);
  ASSERT_EQ(ReadDampingLimitsAndRegions(state_), 0);
  EXPECT_EQ(g_refinable_parameters.limit_param[0], 50);
  RecordLine data;
  ASSERT_TRUE(FindInputRecord("LIMP", data));
  // The 51st limit is left in the table without stopping the run. It was written as "51 1.0" and
  // comes back with a comma between its fields.
  EXPECT_EQ(data.Trimmed(), "51,1.0");
}

TEST_F(ControlsTest, MissingRegionIsFatalAfterTheFirstIsListed) {
  // The reader looks for as many EXRG records as were announced. The first is read and listed
  // before the search for the second fails, so its line stays although the status is 1.
  g_pattern_setup.excluded_count = 2;
  Load({{"EXRG", "20 22.5"}});
  EXPECT_EQ(ReadDampingLimitsAndRegions(state_), 1);
  EXPECT_EQ(ListingLines().back(), " EXCLUDED REGION                                 20.0 - 22.5");
  EXPECT_EQ(ConsoleLines().back(), " EXRG record missing");
}

}  // namespace
}  // namespace torval::test
