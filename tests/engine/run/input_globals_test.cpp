/*
 * Checks how scattering sets, global parameters with their codewords, and the crystallinity range
 * get from records into the engine arrays. An announced set count of 0 fills the built-in table,
 * while a positive one reads ANOM records, with AXTB, BXTB and CXTB for labels the table does not
 * know. Global values and codewords sit in two arrays under the same kGlobal indices, and the
 * relaxation factors and the profile code affect which codewords are cleared. The readers take job
 * type, wavelength, counts and factors from globals and state_, so a test sets those it needs
 * before the call.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/model/scattering.h"
#include "input_fixture.h"

namespace torval::test {
namespace {

using ScatteringTest = InputTest;
using GlobalsTest = InputTest;

TEST_F(ScatteringTest, BuiltInSetsForXraysAndNeutrons) {
  // Job type 1 takes the X-ray values and 2 the neutron values; both fill the same arrays under
  // the same set numbers.
  for (int job : {1, 2}) {
    SetUp();
    g_engine_controls.JOBTYP = job;
    g_engine_controls.wavelength[1] = 1.54052f;
    g_pattern_setup.scattering_set_count = 0;
    Load({{"ANOM", "Fe        -1.1 3.2"}});
    // Starts at a value other than 0, so that the check below proves the reader clears the count.
    state_.set_atom_count[3] = 9;
    ASSERT_EQ(ReadScatteringSets(state_), 0);
    EXPECT_EQ(g_pattern_setup.scattering_set_count, 0);
    // Names are held in four columns padded with blanks, and the comparison includes the padding.
    EXPECT_EQ(g_engine_labels.scattering_set_name[1].View(), "H   ");
    EXPECT_EQ(g_engine_labels.scattering_set_name[26].View(), "Fe  ");
    EXPECT_EQ(g_engine_labels.scattering_set_name[99].View(), "Ow  ");
    EXPECT_EQ(g_engine_labels.scattering_set_name[100].View(), "D   ");
    EXPECT_EQ(state_.set_atom_count[3], 0);
    const auto& f = g_scattering_factors;
    if (job == 2) {
      // In a neutron job f_prime carries the scattering length, and the form factor and
      // f_double_prime are 0.
      EXPECT_FLOAT_EQ(f.f_prime[1], -3.739f);
      EXPECT_FLOAT_EQ(f.f_prime[6], 6.646f);
      EXPECT_FLOAT_EQ(f.f_prime[99], 5.803f);  // Ow scatters neutrons as its oxygen alone
      EXPECT_EQ(f.form_factor[6][1], 0.0f);
      EXPECT_EQ(f.f_double_prime[26], 0.0f);
    } else {
      // The expected X-ray numbers come from the library function at the same wavelength: v[1] to
      // v[9] are the form factor coefficients, v[10] is f_prime and v[11] f_double_prime.
      ScatteringValues v{};
      ASSERT_EQ(GetScatteringFactors(1.54052f, "Fe", v), 1);
      EXPECT_EQ(f.form_factor[26][1], v[1]);
      EXPECT_EQ(f.form_factor[26][9], v[9]);
      EXPECT_EQ(f.f_prime[26], v[10]);
      EXPECT_EQ(f.f_double_prime[26], v[11]);
    }
    EXPECT_TRUE(console_.Text().empty());
    RecordLine data;
    EXPECT_TRUE(FindInputRecord("ANOM", data));  // not read in built-in mode
  }
}

TEST_F(ScatteringTest, AnomRecordsWithTableAndHandCoefficients) {
  g_engine_controls.JOBTYP = 1;
  g_engine_controls.wavelength[1] = 1.54052f;
  g_pattern_setup.scattering_set_count = 3;
  // An f_prime of 0 asks for the table's pair, so the 3.2 typed beside it is dropped as well. The
  // second record gives -1.1 and keeps both of its numbers, taking just the form factor from the
  // table. The O2- coefficients stand before their ANOM record, since records are found by keyword
  // and not by position.
  Load({{"ANOM", "Fe        0 3.2"},
        {"ANOM", "Fe3+      -1.1 3.2"},
        {"AXTB", "O2-       1 2 3 4"},
        {"BXTB", "O2-       5 6 7 8"},
        {"CXTB", "O2-       0.5"},
        {"ANOM", "O2-"}});
  ASSERT_EQ(ReadScatteringSets(state_), 0);
  ScatteringValues fe{};
  ASSERT_EQ(GetScatteringFactors(1.54052f, "Fe", fe), 1);
  const auto& f = g_scattering_factors;
  EXPECT_EQ(f.f_prime[1], fe[10]);
  EXPECT_EQ(f.f_double_prime[1], fe[11]);
  EXPECT_EQ(f.form_factor[2][3], fe[3]);
  EXPECT_EQ(f.f_prime[2], -1.1f);
  EXPECT_EQ(f.f_double_prime[2], 3.2f);
  EXPECT_EQ(g_engine_labels.scattering_set_name[3].View(), "O2- ");
  // The A and B records are interleaved, A first, and C comes last: 1 2 3 4 and 5 6 7 8 become 1 5
  // 2 6 3 7 4 8, then 0.5. The engine's slots start at 1 and this array at 0, hence the j - 1
  // below.
  const std::array<float, 9> hand = {1, 5, 2, 6, 3, 7, 4, 8, 0.5f};
  for (int j = 1; j <= 9; ++j) EXPECT_EQ(f.form_factor[3][static_cast<std::size_t>(j)], hand[static_cast<std::size_t>(j - 1)]);
  EXPECT_EQ(g_pattern_setup.scattering_set_count, 3);
  EXPECT_TRUE(console_.Text().empty());
}

// In a neutron job an ANOM length replaces the table's, Ow's water length for its oxygen's; 0
// keeps the table's.
TEST_F(ScatteringTest, NeutronLengthOfAnAnomRecord) {
  g_engine_controls.JOBTYP = 2;
  g_pattern_setup.scattering_set_count = 2;
  Load({{"ANOM", "Ow        -1.675"}, {"ANOM", "Ow        0"}});
  ASSERT_EQ(ReadScatteringSets(state_), 0);
  const auto& f = g_scattering_factors;
  EXPECT_FLOAT_EQ(f.f_prime[1], -1.675f);
  EXPECT_FLOAT_EQ(f.f_prime[2], 5.803f);
  // A typed length changes nothing here: the X-ray quantities of a neutron set stay 0.
  EXPECT_EQ(f.form_factor[1][1], 0.0f);
  EXPECT_EQ(f.f_double_prime[1], 0.0f);
}

TEST_F(ScatteringTest, RecordModeFailuresAndWarnings) {
  struct Case {
    int job;
    int announced;
    std::vector<Record> records;
    int status;
    const char* message;  // last console line, nullptr: none
  };
  // In the first case Xx uses up the only coefficient records, so the search for AXTB fails at Yy.
  // Fewer sets than announced (2 of 3) give just a warning. In the neutron case the unknown labels
  // need no coefficient records, and a blank length is accepted.
  const Case cases[] = {
      {1, 2, {{"ANOM", "Xx"}, {"ANOM", "Yy"}, {"AXTB", "Xx        1 2 3 4"}, {"BXTB", "Xx"}, {"CXTB", "Xx"}}, 1,
       " AXTB missing"},
      {1, 1, {{"ANOM", "Xx"}, {"AXTB", "Xx        1 2 3 4"}}, 1, " BXTB missing"},
      {1, 1, {{"ANOM", "Xx"}, {"AXTB", "Xx"}, {"BXTB", "Xx"}}, 1, " CXTB missing"},
      {1, 1, {{"TITL", "none"}}, 1, " No scattering sets given"},
      {1, 3, {{"ANOM", "Fe"}, {"ANOM", "O "}}, 0, " ** Warning: Too few scattering sets **"},
      {2, 1, {{"ANOM", "Xx        0.5"}, {"ANOM", "Yy"}}, 0, nullptr},
      {1, 1, {{"ANOM", "Fe        abc"}}, 1, " Error reading Fe        abc"},
  };
  for (const Case& c : cases) {
    SetUp();
    console_.Clear();
    g_engine_controls.JOBTYP = c.job;
    g_engine_controls.wavelength[1] = 1.54052f;
    g_pattern_setup.scattering_set_count = c.announced;
    Load(c.records);
    EXPECT_EQ(ReadScatteringSets(state_), c.status) << c.records.front().second;
    if (c.message != nullptr) {
      auto lines = ConsoleLines();
      // A record that does not read is followed by the line it stands on.
      if (lines.size() > 1 && lines.back().starts_with(" line ")) lines.pop_back();
      EXPECT_EQ(lines.back(), c.message);
    } else {
      EXPECT_TRUE(console_.Text().empty());
      // One set was announced and two records were given: the count follows the records, without a
      // warning.
      EXPECT_EQ(g_pattern_setup.scattering_set_count, 2);
      EXPECT_EQ(g_scattering_factors.f_prime[1], 0.5f);
    }
  }
}

TEST_F(ScatteringTest, At101stAnomRecordTheRunIsRefused) {
  g_engine_controls.JOBTYP = 2;
  g_pattern_setup.scattering_set_count = 1;
  // Equal labels are not merged, so 101 copies of Fe go one past the hundred sets that fit. The
  // surplus record stops the run, even though just one set was announced.
  std::vector<Record> records(101, Record{"ANOM", "Fe"});
  Load(records);
  EXPECT_EQ(ReadScatteringSets(state_), 1);
  EXPECT_FALSE(console_.Text().empty());
}

TEST_F(GlobalsTest, EmptyFileListsZerosAndNoWavelengthLine) {
  Load({{"TITL", "x"}});
  state_.relax_other = 1.0f;
  ASSERT_EQ(ReadGlobalParameters(state_), 0);
  const auto lines = ListingLines();
  // The wavelength line is printed only for a codeword other than 0. Without it the background
  // rows start at index 5, the place where the next test finds the wavelength.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[1], " GLOBAL PARAMETERS AND CODEWORDS ");
  EXPECT_EQ(lines[3], " ZEROPOINT            0.000000        0.00    0.000000        0.00");
  EXPECT_EQ(lines[4], " AXIAL DIVERGENCE     0.000000        0.00    0.000000        0.00");
  EXPECT_EQ(lines[5], " BACKGROUND             0.0         0.0         0.0         0.0         0.0");
  // The fifteen blanks take the place of the BACKGROUND label, so the columns of the later rows
  // line up with the first.
  EXPECT_EQ(lines[6], std::string(15, ' ') + "         0.0         0.0         0.0         0.0         0.0");
}

TEST_F(GlobalsTest, ValuesCodewordsAndClearingRules) {
  g_engine_controls.profile_code = 4;
  g_engine_controls.wavelength[1] = 1.5406f;
  state_.relax_other = 1.0f;
  state_.relax_profile = 1.0f;
  state_.wavelength_codeword = 41.0f;
  // Only the first two fields are wanted here; the 7 and 8 are passed over without an error.
  Load({{"ZETT", "0.01 -0.02 7 8"},
        {"CZET", "11 21"},
        {"AXID", "0.03 0.04"},
        {"CAXI", "31 41"},
        {"BKGR", "1 2 3 4 5"},
        {"BKGR", "6 7 8"},
        {"BKGR", "11 12 13 14 15"},
        {"CBKG", "51 61 71 81 91"},
        {"CBKG", "101 111"}});
  ASSERT_EQ(ReadGlobalParameters(state_), 0);
  const auto& v = g_refinable_parameters.global_value;
  const auto& c = g_refinable_parameters.global_coef;
  EXPECT_EQ(v[kGlobalZero], 0.01f);
  EXPECT_EQ(v[kGlobalDisplacement], -0.02f);
  EXPECT_EQ(c[kGlobalDisplacement], 21.0f);
  EXPECT_EQ(v[kGlobalSOverL], 0.03f);
  // Profile code 4 clears both axial codewords, 31 and 41, while the values 0.03 and 0.04 are
  // kept.
  EXPECT_EQ(c[kGlobalSOverL], 0.0f);  // profile code 4
  EXPECT_EQ(c[kGlobalHOverL], 0.0f);
  // The wavelength has no record in this section: its value comes from the engine controls and its
  // codeword from state_.
  EXPECT_EQ(v[kGlobalWavelength], 1.5406f);
  EXPECT_EQ(c[kGlobalWavelength], 41.0f);
  // Each BKGR record owns five slots, however few numbers it holds. The 6 that opens the second
  // record is at offset 5, the short record leaves offsets 8 and 9 at 0, and the third starts at
  // 10, which puts 15 at 14. CBKG counts the same way, so 111 is at offset 6.
  EXPECT_EQ(v[kGlobalBackgroundFirst + 5], 6.0f);
  EXPECT_EQ(v[kGlobalBackgroundFirst + 8], 0.0f);
  EXPECT_EQ(v[kGlobalBackgroundFirst + 14], 15.0f);
  EXPECT_EQ(v[kGlobalBackgroundFirst + 15], 0.0f);
  EXPECT_EQ(c[kGlobalBackgroundFirst + 4], 91.0f);
  EXPECT_EQ(c[kGlobalBackgroundFirst + 6], 111.0f);
  EXPECT_EQ(c[kGlobalBackgroundFirst + 10], 0.0f);
  const auto lines = ListingLines();
  EXPECT_EQ(lines[3], " ZEROPOINT            0.010000       11.00   -0.020000       21.00");
  EXPECT_EQ(lines[4], " AXIAL DIVERGENCE     0.030000        0.00    0.040000        0.00");
  // 1.5406 in single precision.
  EXPECT_EQ(lines[5], " Wavelength will be refined 1.5405999     41.00");
}

TEST_F(GlobalsTest, ZeroRelaxationConsumesTheCodewordRecords) {
  g_engine_controls.profile_code = 7;
  // With both factors at 0 the codewords 11, 31 and 51 end as 0, while the background value 3 is
  // still read and kept.
  state_.relax_other = 0.0f;
  state_.relax_profile = 0.0f;
  state_.wavelength_codeword = -41.0f;
  Load({{"CZET", "11 21"}, {"CAXI", "31 41"}, {"CBKG", "51"}, {"BKGR", "3"}});
  ASSERT_EQ(ReadGlobalParameters(state_), 0);
  const auto& c = g_refinable_parameters.global_coef;
  EXPECT_EQ(c[kGlobalZero], 0.0f);
  EXPECT_EQ(c[kGlobalSOverL], 0.0f);
  EXPECT_EQ(c[kGlobalBackgroundFirst], 0.0f);
  EXPECT_EQ(c[kGlobalWavelength], 0.0f);
  EXPECT_EQ(g_refinable_parameters.global_value[kGlobalBackgroundFirst], 3.0f);
  RecordLine data;
  // The codeword records are taken from the table even though their numbers are discarded.
  EXPECT_FALSE(FindInputRecord("CZET", data));
  EXPECT_FALSE(FindInputRecord("CBKG", data));
  EXPECT_EQ(listing_.Text().find("Wavelength"), std::string::npos);
}

TEST_F(GlobalsTest, UnreadableRecordIsFatal) {
  state_.relax_other = 1.0f;
  Load({{"BKGR", "1 2 x 4"}});
  EXPECT_EQ(ReadGlobalParameters(state_), 1);
  const auto lines = ConsoleLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], " Error reading 1 2 x 4");
  // The data start in column 11, after the padded keyword, so the x, fifth character of "1 2 x 4",
  // is in column 15.
  EXPECT_EQ(lines.back(), " line 1, BKGR: \"BKGR      1 2 x 4\": \"x\" (column 15) in field 3 is not a number");
}

TEST_F(GlobalsTest, CrystallinityRange) {
  struct Case {
    const char* crys;  // nullptr: no record
    float low, high, value;
    bool listed;
    std::vector<std::string> stop = {};  // the console lines of a record that does not read
  };
  // No record and an unreadable one both leave the range at zero, but only the unreadable one
  // stops the run. The text "nan" is refused as not being a number, although common float parsers
  // accept it.
  for (const Case& c :
       {Case{"20 60 35", 20, 60, 35, true}, Case{nullptr, 0, 0, 0, false},
        Case{"twenty", 0, 0, 0, false, {" Error reading twenty", " line 1, CRYS: \"CRYS      twenty\": \"twenty\" (column 11) in field 1 is not a number"}},
        Case{"nan 60 35", 0, 0, 0, false,
             {" Error reading nan 60 35", " line 1, CRYS: \"CRYS      nan 60 35\": \"nan\" (column 11) in field 1 is not a number"}}}) {
    SCOPED_TRACE(c.crys != nullptr ? c.crys : "none");
    SetUp();
    listing_.Clear();
    console_.Clear();
    // SetUp has just zeroed the range, so it is filled again to prove that the reader clears it
    // before it looks for a record.
    g_crystallinity_range = {1, 2, 3};
    Load(c.crys != nullptr ? std::vector<Record>{{"CRYS", c.crys}} : std::vector<Record>{{"TITL", "x"}});
    EXPECT_EQ(ReadCrystallinityRange(state_), c.stop.empty() ? 0 : 1);
    EXPECT_EQ(g_crystallinity_range.low, c.low);
    EXPECT_EQ(g_crystallinity_range.high, c.high);
    EXPECT_EQ(g_crystallinity_range.crystallinity, c.value);
    EXPECT_EQ(ConsoleLines(), c.stop);
    if (c.listed) {
      // Only the two limits are listed; the third number, 35, goes to the global without a line.
      EXPECT_EQ(ListingLines(), (std::vector<std::string>{"", " Crystallity calculation limits      20.00     60.00"}));
    } else {
      EXPECT_TRUE(listing_.Text().empty());
    }
  }
}

}  // namespace
}  // namespace torval::test
