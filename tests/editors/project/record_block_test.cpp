#include "editors/project/record_block.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/dialog_state.h"
#include "records/record_table.h"

namespace torval {
namespace {

// Each numeric field after the first stands apart from the one before it; a kept or given value
// reads back as the number it is, and a given one that its field cannot hold so fails the
// record with what the field can hold.
struct FieldCase {
  const char* name;
  float value;
  int width;
  int decimals;
  Digits digits;
  const char* expected;  // the second field's text, or when the record fails the hint
};

class RecordBuilderField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RecordBuilderField, SecondFieldOfALine) {
  const FieldCase& c = GetParam();
  RecordBuilder r("TEST");
  r.Fixed(1.0f, 5, 2, "first", Digits::kLayout).Fixed(c.value, c.width, c.decimals, "second", c.digits);
  if (!r.Ok()) {
    EXPECT_EQ(r.FailedField(), "second");
    EXPECT_EQ(r.FailedHint(), c.expected);
    return;
  }
  EXPECT_EQ(std::string(r.Line().View().substr(15, static_cast<std::size_t>(c.width))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordBuilderField,
    ::testing::Values(FieldCase{"fits", 1.25f, 5, 2, Digits::kLayout, " 1.25"},
                      FieldCase{"rounds_by_the_layout", 12.34f, 10, 1, Digits::kLayout, "      12.3"},
                      FieldCase{"given_keeps_its_digits", 12.34f, 10, 1, Digits::kGiven, "     12.34"},
                      FieldCase{"given_with_the_layout_decimals", 0.5f, 10, 5, Digits::kGiven, "   0.50000"},
                      FieldCase{"given_not_the_binary_digits", 123.4f, 10, 6, Digits::kGiven, " 123.40000"},
                      FieldCase{"kept_keeps_its_digits", 12.34f, 10, 1, Digits::kKept, "     12.34"},
                      FieldCase{"kept_layout_suffices", 12.5f, 10, 1, Digits::kKept, "      12.5"},
                      FieldCase{"fills_drops_a_decimal", 10.0f, 5, 2, Digits::kLayout, " 10.0"},
                      FieldCase{"given_fills_drops_a_zero", 10.0f, 5, 2, Digits::kGiven, " 10.0"},
                      FieldCase{"negative_fills", -1.0f, 5, 2, Digits::kLayout, " -1.0"},
                      FieldCase{"no_decimals_left", 123.0f, 5, 2, Digits::kGiven, " 123."},
                      FieldCase{"does_not_fit", 12345.0f, 5, 2, Digits::kLayout, "It holds numbers from -99 to 999."},
                      FieldCase{"given_does_not_fit", 12345.0f, 5, 2, Digits::kGiven, "It holds numbers from -99 to 999."},
                      // "999." and "-99." fill the four characters after the blank.
                      FieldCase{"largest_that_fits", 999.0f, 5, 2, Digits::kGiven, " 999."},
                      FieldCase{"smallest_that_fits", -99.0f, 5, 2, Digits::kGiven, " -99."},
                      FieldCase{"given_1e30", 1e30f, 10, 5, Digits::kGiven, "It holds numbers from -9999999 to 99999992."},
                      FieldCase{"given_point_makes_room", 0.005f, 5, 2, Digits::kGiven, " .005"},
                      FieldCase{"negative_point_makes_room", -0.05f, 5, 2, Digits::kGiven, " -.05"},
                      FieldCase{"given_too_many_digits", 0.00512f, 5, 2, Digits::kGiven, "0.005 can be written."},
                      FieldCase{"kept_small_weight", 0.004f, 10, 2, Digits::kKept, "     0.004"},
                      FieldCase{"given_nearest_the_field_holds", 0.123456789f, 9, 5, Digits::kGiven,
                                "0.1234568 can be written."},
                      FieldCase{"given_nearest_without_trailing_zeros", 0.009000001f, 9, 5, Digits::kGiven,
                                "0.009 can be written."}),
    [](const auto& info) { return std::string(info.param.name); });

// What a field can hold is said as every message writes a number, and the field takes it.
TEST(RecordBuilder, AHintNamesAValueTheFieldTakesInTheFormOfTheOthers) {
  const auto second = [](float value) {
    RecordBuilder r("POLY");
    r.Exponent(1.5f, 14, 6, 2, "first", Digits::kLayout).Exponent(value, 14, 6, 2, "second", Digits::kGiven);
    return r;
  };
  EXPECT_EQ(second(-1.2345678e-5f).FailedHint(), "-1.234568e-5 can be written.");
  EXPECT_EQ(second(-1.234568e-5f).Line().Str(), "POLY        0.150000E+01 -.1234568E-04");
  // 1e30 has one digit: its exponent field holds it.
  EXPECT_EQ(second(1e30f).Line().Str(), "POLY        0.150000E+01  0.100000E+31");
}

TEST(RecordBuilder, IntegersTextsAndTheColumn80Cut) {
  RecordBuilder r("UTPT");  // fields that take any number
  r.Integer(12345, 5, "first").Integer(-1, 5, "second");
  EXPECT_TRUE(r.Ok());  // the keyword's blanks stand before the first field
  EXPECT_EQ(r.Line().Str(), "UTPT      12345   -1");
  r.Integer(12345, 5, "third");
  EXPECT_EQ(r.FailedField(), "third");
  EXPECT_FALSE(RecordBuilder("X").Integer(123456, 5, "cut").Ok());  // never cut to 12345
  EXPECT_EQ(RecordBuilder("X").Integer(123456, 5, "cut").FailedText(),
            "The value of \"cut\" does not fit its record field (X field 1). It holds numbers from -9999 to 99999.");
  EXPECT_EQ(RecordBuilder("X").Integer(-10000, 5, "cut").FailedHint(), "It holds numbers from -9999 to 99999.");

  RecordBuilder a("ANOM");
  a.Text("Fe", 2).Blanks(8).Fixed(-1.5f, 10, 5, "f'", Digits::kLayout);
  EXPECT_EQ(a.Line().Str(), "ANOM      Fe          -1.50000");
  // No field goes past column 80.
  RecordBuilder long_line("RLIM");
  for (int i = 0; i < 8; ++i) long_line.Fixed(0.12345f, 9, 5, "item " + std::to_string(i + 1), Digits::kLayout);
  EXPECT_EQ(long_line.FailedField(), "item 8");

  // A kept value wider than its field (as a free-form record holds it) takes the room it needs;
  // past column 80 it keeps the most decimals its field holds.
  RecordBuilder wide("BKGR");
  wide.Fixed(212.456789f, 10, 1, "first", Digits::kKept).Fixed(-12.345678f, 10, 1, "second", Digits::kKept);
  EXPECT_TRUE(wide.Ok());
  EXPECT_EQ(wide.Line().Str(), "BKGR       212.45679 -12.345678");
  RecordBuilder full("BKGR");
  full.Text(std::string(49, 'x')).Fixed(-12.345678f, 10, 1, "near", Digits::kKept);
  full.Fixed(-12.345678f, 10, 1, "last", Digits::kKept);
  EXPECT_TRUE(full.Ok());
  EXPECT_EQ(full.Line().Str().substr(59), " -12.345678 -12.34568");
}

TEST(RunButtons, JobCodeByButtonRadiationAndRawData) {
  struct Case {
    int button, radiation, raw, expected;
  };
  for (const Case& c : {Case{kRefineButton, 0, 1, 0}, Case{kRefineButton, 1, 1, 1}, Case{kRefineButton, 1, 0, 3},
                        Case{kCompareButton, 0, 1, 4}, Case{kCompareButton, 1, 1, 5}, Case{kCompareButton, 0, 0, 2},
                        Case{kCalculateButton, 1, 1, 3}, Case{kCalculateButton, 0, 0, 2}}) {
    EXPECT_EQ(RunButtonJobCode(c.button, c.radiation, c.raw), c.expected) << c.button << " " << c.radiation;
  }
  EXPECT_EQ(RadiationOf(5), 1);
  EXPECT_EQ(RadiationOf(-1), 1);
}

// A field shows its value whole, or as its record writes it; OK takes an unchanged field's own
// value and a typed text as one number, or names the field.
TEST(DialogState, FieldsShowTheirValueWholeAndReadTypedTextsStrictly) {
  DialogState s;
  s.AddReal(1, 0.000186f);
  s.AddReal(2, 212.456789f, "212.456789");  // the record's digits, beyond what the real keeps
  s.AddReal(3, 7.0f, "7.5");                // a record text of another value is not shown
  s.AddReal(4, 20.0f);
  EXPECT_EQ(s.Text(1), "0.000186");
  EXPECT_EQ(s.Text(2), "212.456789");
  EXPECT_EQ(s.Text(3), "7");
  {
    FieldReader read(s);
    EXPECT_EQ(read.Real(2, "B"), 212.456789f);
    EXPECT_EQ(read.Whole(4, "N"), 20);
    EXPECT_TRUE(read.Ok());
  }
  struct Case {
    const char* text;
    float value;           // when read
    const char* problem;   // else the message
  };
  const Case cases[] = {
      {"0.005", 0.005f, ""},
      {"  1e-3 ", 0.001f, ""},
      {"-2.5D1", -25.0f, ""},
      {"", 0.0f, ""},  // an empty field reads 0
      {"abc", 0, "The value of \"Zero\" does not read as a number."},
      {"2,5", 0, "The value of \"Zero\" does not read as a number."},
      {"1 5", 0, "The value of \"Zero\" does not read as a number."},
      {"12.5x", 0, "The value of \"Zero\" does not read as a number."},
      {"212.456789", 0, "The value of \"Zero\" does not fit its record field. 212.45679 can be written."},
      {"1e50", 0, "The value of \"Zero\" does not fit its record field."},
  };
  for (const Case& c : cases) {
    s.SetText(1, c.text);
    FieldReader read(s);
    const float value = read.Real(1, "Zero");
    EXPECT_EQ(read.Problem(), c.problem) << c.text;
    if (read.Ok()) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  for (const auto& [text, problem] : std::vector<std::pair<const char*, const char*>>{
           {"2.5", "The value of \"N\" does not fit its record field. It holds whole numbers: 3 can be written."},
           {"1e30", "The value of \"N\" does not fit its record field."},
           {"30.", ""}}) {
    s.SetText(4, text);
    FieldReader read(s);
    const int value = read.Whole(4, "N");
    EXPECT_EQ(read.Problem(), problem) << text;
    if (read.Ok()) {
      EXPECT_EQ(value, 30);
    }
  }
  // The first refusal is the one named.
  s.SetText(1, "x");
  s.SetText(4, "y");
  FieldReader read(s);
  read.Real(1, "first");
  read.Whole(4, "second");
  EXPECT_EQ(read.Problem(), "The value of \"first\" does not read as a number.");

  s.AddRadio(10, 1, true);
  s.AddRadio(11, 1, false);
  s.AddRadio(20, 2, true);
  s.CheckRadio(11);
  EXPECT_FALSE(s.Checked(10));
  EXPECT_TRUE(s.Checked(20));
  EXPECT_EQ(s.CheckedIndex(10, 11), 2);
}

// A number outside the range a run holds its field to fails the record, kept or given, with the
// range the run names; a 0 that the run takes as 1 is written, and a field without a range, or
// a record the run does not read, takes any number.
TEST(RecordBuilder, ValuesOutsideTheirRunRangeFailTheRecord) {
  struct Case {
    const char* keyword;
    std::vector<float> values;
    Digits digits;
    const char* failed;  // FailedText, empty when the record is written
  };
  const Case cases[] = {
      {"ELAM", {1.5406f, 1.5444f, -5.0f}, Digits::kKept,
       "The value of \"v3\", -5, is outside its range, 0 or more (ELAM field 3)."},
      {"ELAM", {1.5406f, 0.0f, 0.0f}, Digits::kKept, ""},  // one wavelength
      {"ELAM", {0.0f, 1.5444f, 0.5f}, Digits::kGiven, "The value of \"v1\", 0, is outside its range, above 0 (ELAM field 1)."},
      {"RLIM", {10.0f, 2.0f}, Digits::kGiven, "The value of \"v2\", 2, is outside its range, 0 to 1 (RLIM field 2)."},
      {"RLIM", {10.0f, 0.9f, 0.0f, 40.0f, 0.0f, 90.0f}, Digits::kGiven,
       "The value of \"v6\", 90, is outside its range, from 0 to below 90 (RLIM field 6)."},
      {"RELX", {1.0f, 0.3f, -1.0f}, Digits::kGiven,
       "The value of \"v3\", -1, is outside its range, 0 or more (RELX field 3)."},
      {"CRYS", {-5.0f, 200.0f}, Digits::kGiven,
       "The value of \"v1\", -5, is outside its range, 0 to 180 (CRYS field 1)."},
      {"FRMT", {1.0f, -0.5f}, Digits::kGiven,
       "The value of \"v2\", -0.5, is outside its range, 0 or more (FRMT field 2)."},
      {"FORD", {-5.0f, 1e6f}, Digits::kGiven, ""},  // no run reads it
      {"ZETT", {-5.0f}, Digits::kGiven, ""},        // any number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    RecordBuilder r(c.keyword);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      r.Fixed(c.values[i], 10, 3, "v" + std::to_string(i + 1), c.digits);
    }
    EXPECT_EQ(r.FailedText(), c.failed);
    RecordBlock block;
    block.Add(r);
    EXPECT_EQ(block.failed_text, c.failed);
  }
  // The point step: 0 is taken (as 1 by the run), below 0 refused.
  EXPECT_TRUE(JobControlRecord({0, 1, 1, -1, 0, 0, 0, 0}, kDefaultJobControl).Ok());
  EXPECT_EQ(JobControlRecord({0, 1, 1, -1, 0, 0, 0, -1}, kDefaultJobControl).FailedText(),
            "The value of \"Refine every ... point\", -1, is outside its range, 0 or more (0 is taken as 1) (JOBT field 8).");
  EXPECT_EQ(JobControlRecord({0, 1, 11, -1, 0, 0, 0, 1}, kDefaultJobControl).FailedText(),
            "The value of \"Number of phases\", 11, is outside its range, 0 to 10 (JOBT field 3).");
}

// Two record lines hold the same values when the readers would take the same numbers (or the
// same text) from them.
TEST(SameRecordValues, NumbersAsTheReadersTakeThemTextsAsTheyStand) {
  struct Case {
    const char* old_line;
    const char* new_line;
    bool same;
  };
  const Case cases[] = {
      {"ZETT      0.02  0.0", "ZETT         0.02000   0.00000", true},
      {"zett,0.02,0", "ZETT         0.02000   0.00000", true},        // keyword case, comma form
      {"ZETT      0.02", "ZETT         0.02000   0.00000", true},       // a missing number reads 0
      {"ZETT      0.02 0.001", "ZETT         0.02000   0.00000", false},
      {"BKGR      -3.5E+01", "BKGR           -35.0", true},
      {"CELL      4.913304", "CELL        4.91330", false},               // digits lost
      {"ZETT      0.02,,0", "ZETT         0.02000   0.00000", false},     // an empty field: not compared
      {"TITL      2024 0315", "TITL      2024 0315", true},
      {"TITL      2024 0315", "TITL      2024,0315", false},
      {"TITL                late", "TITL      late", false},               // a text keeps its columns
      {"PWDT      a.xy", "PWDT      b.xy", false},
      {"ANOM      Fe        -1.1799   3.1969", "ANOM      Fe          -1.17990   3.19690", true},
      {"ANOM      Fe        -1.1799   3.1969", "ANOM      Co          -1.17990   3.19690", false},
      {"SCAL      1.0", "CELL      1.0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameRecordValues(c.old_line, c.new_line), c.same) << c.old_line << " | " << c.new_line;
  }
}

// Two record files hold the same values when each keyword's records, in their order, hold the
// same values and every other line stands as it was; where a record stands among those of
// other keywords does not count.
TEST(SameRecordFileValues, RecordsByKeywordInTheirOrderOtherLinesAsTheyStand) {
  const std::string base = "TITL      t\r\nSCAL      1.0\r\nCELL      5.0\r\nPHMW      6 60.1\r\n"
                           "SCAL      2.0\r\nCELL      6.0\r\nPHMW      4 40.2\r\nEND\r\nnote\r\n";
  struct Case {
    const char* what;
    std::string other;
    bool same;
  };
  const Case cases[] = {
      {"the same bytes", base, true},
      {"PHMW records moved after TITL",
       "TITL      t\r\nPHMW      6 60.1\r\nPHMW      4 40.2\r\nSCAL      1.0\r\nCELL      5.0\r\n"
       "SCAL      2.0\r\nCELL      6.0\r\nEND\r\nnote\r\n",
       true},
      {"numbers written otherwise, LF ends",
       "TITL      t\nSCAL         1.00000\nCELL      5\nPHMW          6  60.10000\nSCAL      2.0\nCELL      6.0\n"
       "PHMW      4 40.2\nEND\nnote\n",
       true},
      {"two records of one keyword swapped",
       "TITL      t\r\nSCAL      2.0\r\nCELL      5.0\r\nPHMW      6 60.1\r\n"
       "SCAL      1.0\r\nCELL      6.0\r\nPHMW      4 40.2\r\nEND\r\nnote\r\n",
       false},
      {"a value changed",
       "TITL      t\r\nSCAL      1.0\r\nCELL      5.0\r\nPHMW      6 60.2\r\n"
       "SCAL      2.0\r\nCELL      6.0\r\nPHMW      4 40.2\r\nEND\r\nnote\r\n",
       false},
      {"a record less", "TITL      t\r\nSCAL      1.0\r\nCELL      5.0\r\nPHMW      6 60.1\r\n"
       "SCAL      2.0\r\nCELL      6.0\r\nEND\r\nnote\r\n", false},
      {"the note after the end line changed",
       "TITL      t\r\nSCAL      1.0\r\nCELL      5.0\r\nPHMW      6 60.1\r\n"
       "SCAL      2.0\r\nCELL      6.0\r\nPHMW      4 40.2\r\nEND\r\nnote 2\r\n",
       false},
      {"a record moved after the end line",
       "TITL      t\r\nSCAL      1.0\r\nCELL      5.0\r\nPHMW      6 60.1\r\n"
       "SCAL      2.0\r\nCELL      6.0\r\nEND\r\nPHMW      4 40.2\r\nnote\r\n",
       false},
      {"a prose line added", "! a comment\r\n" + base, false},
      // A line that is no record goes with the record it follows.
      {"a comment after the first CELL, which moved with it",
       "TITL      t\r\nSCAL      1.0\r\nPHMW      6 60.1\r\nSCAL      2.0\r\nCELL      5.0\r\n! cell\r\n"
       "CELL      6.0\r\nPHMW      4 40.2\r\nEND\r\nnote\r\n",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameRecordFileValues(base, c.other), c.same) << c.what;
    EXPECT_EQ(SameRecordFileValues(c.other, base), c.same) << c.what;
  }
}

// A line that is no record is the same where it stands after the same record, wherever that
// record now stands; after another record, or in another order after one, it is a change.
TEST(SameRecordFileValues, ProseLinesGoWithTheRecordTheyFollow) {
  const std::string base = "! project\r\nXYZ       Si    14  0.4650\r\nXYZ       O      8  0.4200\r\n"
                           "# note between atoms\r\nSCAL      1.0\r\nCELL      4.9 4.9 5.4 90 90 120\r\n"
                           "cell from the lab book\r\nPKSH      0.6\r\nEND\r\nnote\r\n";
  const struct {
    const char* what;
    std::string other;
    bool same;
  } cases[] = {
      {"the atoms moved after PKSH with the note after the O atom",
       "! project\r\nSCAL      1.0\r\nCELL      4.9 4.9 5.4 90 90 120\r\ncell from the lab book\r\n"
       "PKSH      0.6\r\nXYZ       Si    14  0.4650\r\nXYZ       O      8  0.4200\r\n# note between atoms\r\n"
       "END\r\nnote\r\n",
       true},
      {"the note after a BETA of the O atom in its neutral form, read as none",
       "! project\r\nXYZ       Si    14  0.4650\r\nXYZ       O      8  0.4200\r\nBETA      O         0 0 0 0 0 0\r\n"
       "# note between atoms\r\nSCAL      1.0\r\nCELL      4.9 4.9 5.4 90 90 120\r\ncell from the lab book\r\n"
       "ASYM      1.0 0.0 1.0\r\nPKSH      0.6\r\nEND\r\nnote\r\n",
       true},
      {"the prose line after CELL moved after PKSH",
       "! project\r\nXYZ       Si    14  0.4650\r\nXYZ       O      8  0.4200\r\n# note between atoms\r\n"
       "SCAL      1.0\r\nCELL      4.9 4.9 5.4 90 90 120\r\nPKSH      0.6\r\ncell from the lab book\r\n"
       "END\r\nnote\r\n",
       false},
      {"the note after the Si atom",
       "! project\r\nXYZ       Si    14  0.4650\r\n# note between atoms\r\nXYZ       O      8  0.4200\r\n"
       "SCAL      1.0\r\nCELL      4.9 4.9 5.4 90 90 120\r\ncell from the lab book\r\nPKSH      0.6\r\n"
       "END\r\nnote\r\n",
       false},
      {"the line before the first record after it",
       "XYZ       Si    14  0.4650\r\n! project\r\nXYZ       O      8  0.4200\r\n# note between atoms\r\n"
       "SCAL      1.0\r\nCELL      4.9 4.9 5.4 90 90 120\r\ncell from the lab book\r\nPKSH      0.6\r\n"
       "END\r\nnote\r\n",
       false},
      {"two lines after CELL swapped",
       "! project\r\nXYZ       Si    14  0.4650\r\nXYZ       O      8  0.4200\r\n# note between atoms\r\n"
       "SCAL      1.0\r\nCELL      4.9 4.9 5.4 90 90 120\r\n\r\ncell from the lab book\r\nPKSH      0.6\r\n"
       "END\r\nnote\r\n",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameRecordFileValues(base, c.other), c.same) << c.what;
    EXPECT_EQ(SameRecordFileValues(c.other, base), c.same) << c.what;
  }
}

// A record that one file holds and the other lacks is no change in its keyword's neutral form
// (what the editors write for a missing record, read as no record), in any other form it is;
// a neutral record never stands for a record of other values before it.
TEST(SameRecordFileValues, NeutralRecordsReadAsNoRecord) {
  const std::string base = "TITL      2024 0315\r\nFRMT          5       1.0\r\nELAM      1.5406 1.5444 0.5\r\n"
                           "BKGR      120.0 0 0 0 0\r\nPHNA          2\r\nSCAL      1.0\r\n"
                           "XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60\r\nEND\r\n";
  const auto added = [&](const std::string& lines) { return lines + base; };
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string other = base;
    return other.replace(other.find(from), from.size(), to);
  };
  struct Case {
    const char* what;
    std::string other;
    bool same;
  };
  const Case cases[] = {
      {"damping 1", added("DAMP         1.00000\r\n"), true},
      {"damping 2", added("DAMP         2.00000\r\n"), false},
      {"no calibration, no environmental info", added("ICLT          0\r\nENVI         0.000\r\n"), true},
      {"zero shift, axial divergence, codewords 0",
       added("ZETT         0.00000   0.00000\r\nAXID         0.00000   0.00000\r\nCZET      0 0\r\nCAXI      0 0\r\n"
             "CWAV          0.000\r\n"),
       true},
      {"a zero shift", added("ZETT         0.01000   0.00000\r\n"), false},
      {"the wavelength ELAM gives", added("WAVE        1.540600  0.000000\r\n"), true},
      {"another wavelength", added("WAVE        1.540560  0.000000\r\n"), false},
      {"four more background records of zeros",
       replaced("END\r\n", "BKGR      0 0 0 0 0\r\nBKGR      0 0 0 0 0\r\nBKGR      0 0 0 0 0\r\n"
                            "BKGR      0 0 0 0 0\r\nCBKG      0 0 0 0 0\r\nEND\r\n"),
       true},
      {"a second background record with a coefficient", replaced("END\r\n", "BKGR      0 0 1 0 0\r\nEND\r\n"),
       false},
      {"a zero background record before the one of the project",
       replaced("BKGR      120.0", "BKGR      0 0 0 0 0\r\nBKGR      120.0"), false},
      // Numbers read otherwise than they stand: the third FRMT number, which nothing reads, and
      // PHNA directions of 0 0 0 that read as their defaults.
      {"FRMT with its third number", replaced("FRMT          5       1.0", "FRMT          5   1.00000     1.000"), true},
      {"another format", replaced("FRMT          5       1.0", "FRMT          1   1.00000     1.000"), false},
      {"the default directions written out", replaced("PHNA          2", "PHNA          2 0 0 1 0 0 1 0 1 0"), true},
      {"another second direction", replaced("PHNA          2", "PHNA          2 0 0 1 0 0 1 0 0 1"), false},
      {"a title of the same numbers written otherwise", replaced("TITL      2024 0315", "TITL      2024 315"), false},
      {"an anisotropy direction of its own", replaced("PHNA          2", "PHNA          2 0 0 1 1 0 0 0 1 0"), false},
      {"an atom renamed", replaced("XYZ       Si ", "XYZ       Si1"), false},
      {"the Auxiliaries editor's defaults",
       added("FORD          6  500    0     999.0      1.00      0.00     -2.00\r\n"
             "FLIM         -0.04      1.04     -0.04      1.04     -0.04      1.04\r\n"
             "DIST          3.00      2.00      0.00      0.00\r\nTABL          4    1    4    1\r\n"
             "CRYS          0.00      0.00      0.00\r\n"),
       true},
      {"another F(000)", added("FORD          6  500    0    2000.0      1.00      0.00     -2.00\r\n"), false},
      {"a phase and an atom without orientation, asymmetry, strain or betas",
       added("PHMW          0      0.00      0.00      0.00\r\nASYM      1.0 0.0 1.0\r\nCASY      0 0 0\r\n"
             "STSZ      0 0\r\nCSTS      0 0\r\nBETA      Si        0 0 0 0 0 0\r\nCBET  Si  0 0 0 0 0 0\r\n"),
       true},
      {"an asymmetry", added("ASYM      1.0 0.1 1.0\r\n"), false},
      {"a beta", added("BETA      Si        0.001 0 0 0 0 0\r\n"), false},
      {"a record without a neutral form", added("RELX         20 0.05\r\n"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameRecordFileValues(base, c.other), c.same) << c.what;
    EXPECT_EQ(SameRecordFileValues(c.other, base), c.same) << c.what;
  }
  // An anisotropy direction left at 0 0 0 reads as the preferred orientation, whatever that is.
  const std::string oriented = replaced("PHNA          2", "PHNA          2 1 0 0 0 0 0");
  EXPECT_TRUE(SameRecordFileValues(oriented, replaced("PHNA          2", "PHNA          2 1 0 0 1 0 0 0 1 0")));
  EXPECT_FALSE(SameRecordFileValues(oriented, replaced("PHNA          2", "PHNA          2 1 0 0 0 0 1 0 1 0")));
}

class BlockWriteTest : public test::EditorFixture {};

// Texts are read as they stand: numbers are not joined into a list, commas and leading blanks
// stay.
TEST_F(BlockWriteTest, TextRecordsAreTakenAsTheyStand) {
  UseLines({"TITL      2024 0315", "PTIT      ,,,,", "PWDT                 a.xy", "TITL      second"});
  ASSERT_TRUE(LoadWorkingCopy());
  RecordLine text;
  ASSERT_TRUE(TakeTextRecord("titl", text));
  EXPECT_EQ(text.Str(), "2024 0315");
  ASSERT_TRUE(TakeTextRecord("PTIT", text));
  EXPECT_EQ(text.Str(), ",,,,");
  ASSERT_TRUE(TakeTextRecord("PWDT", text));
  EXPECT_EQ(text.Str(), "           a.xy");
  ASSERT_TRUE(TakeTextRecord("TITL", text));  // the first was consumed
  EXPECT_EQ(text.Str(), "second");
  EXPECT_FALSE(TakeTextRecord("TITL", text));
  EXPECT_EQ(text.Str(), "second");
}

TEST_F(BlockWriteTest, ABlockWithoutItsAnchorGoesToTheEndWithoutLosingTheFile) {
  UseLines({"PWDT      a.xy", "FRMT          5"});
  RecordBlock block;
  block.Add(RecordBuilder("TITL").Text("t"));
  block.Add(RecordBuilder("PWDT").Text("b.xy"));
  block.Add(RecordBuilder("FRMT").Integer(6, 5, "format"));
  PathText path;
  ASSERT_TRUE(WorkingCopyPath(path));
  EXPECT_TRUE(WriteRecordBlock(path, block));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"TITL      t", "PWDT      b.xy", "FRMT          6"}));
}

// An old record in lower or mixed case is the record of its keyword: a block replaces it in
// place, an unchanged value beside a changed one keeps its text under the keyword in capitals,
// and the file keeps one record per keyword.
TEST_F(BlockWriteTest, OldRecordsInAnyCaseAreReplacedInPlace) {
  struct Case {
    const char* name;
    std::vector<std::string> old_lines;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"unchanged value in lower case", {"TITL      t", "zett      0.02  0.0", "axid      0.1", "PWDT      a.xy"},
       {"TITL      t", "ZETT      0.02  0.0", "AXID          0.5000    0.0000", "PWDT      a.xy"}},
      {"unchanged value in mixed case", {"TITL      t", "Zett,0.02,0", "AxId      0.1"},
       {"TITL      t", "ZETT,0.02,0", "AXID          0.5000    0.0000"}},
      {"both changed, in lower case", {"zett      0.05", "TITL      t", "axid      0.1"},
       {"ZETT          0.0200    0.0000", "TITL      t", "AXID          0.5000    0.0000"}},
      {"nothing changed: the lines stand", {"zett      0.02", "axid      0.5  0"},
       {"zett      0.02", "axid      0.5  0"}},
  };
  PathText path;
  ASSERT_TRUE(WorkingCopyPath(path));
  for (const Case& c : cases) {
    UseLines(c.old_lines);
    RecordBlock block;
    block.Add(RecordBuilder("ZETT").Fixed(0.02f, 10, 4, "zero", Digits::kLayout).Fixed(0.0f, 10, 4, "shift", Digits::kLayout));
    block.Add(RecordBuilder("AXID").Fixed(0.5f, 10, 4, "s/L", Digits::kLayout).Fixed(0.0f, 10, 4, "h/L", Digits::kLayout));
    ASSERT_TRUE(WriteRecordBlock(path, block)) << c.name;
    EXPECT_EQ(Lines(), c.expected) << c.name;
  }
}

// Values and their codewords in two blocks, as the globals editor writes them: a process killed
// at any moment while writing them over and over leaves the working copy wholly as one of the
// two versions it writes, never the values of one with the codewords of the other.
TEST_F(BlockWriteTest, AKillDuringTheWriteLeavesOneWholeVersion) {
  const auto blocks = [](int version) {
    RecordBlock values;
    values.Add(RecordBuilder("AXID").Fixed(version == 0 ? 0.01f : 0.02f, 10, 4, "displacement", Digits::kLayout));
    values.Add(RecordBuilder("WAVE").Fixed(version == 0 ? 1.5406f : 1.5444f, 10, 5, "lambda", Digits::kLayout));
    RecordBlock codewords;
    codewords.Add(RecordBuilder("CAXI").Fixed(version == 0 ? 0.0f : 11.0f, 10, 2, "displacement code", Digits::kLayout));
    codewords.Add(RecordBuilder("CWAV").Fixed(version == 0 ? 0.0f : 21.0f, 10, 2, "lambda code", Digits::kLayout));
    return std::pair{values, codewords};
  };
  PathText path;
  ASSERT_TRUE(WorkingCopyPath(path));
  std::string versions[2];
  for (int v : {1, 0}) {
    const auto [values, codewords] = blocks(v);
    ASSERT_TRUE(WriteRecordBlocks(path, {&values, &codewords}));
    versions[v] = Work();
  }
  ASSERT_NE(versions[0], versions[1]);

  std::mt19937 random(38);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const auto even = blocks(0);
      const auto odd = blocks(1);
      for (int i = 1;; ++i) {
        const auto& b = i % 2 == 0 ? even : odd;
        if (!WriteRecordBlocks(path, {&b.first, &b.second})) ::_exit(1);
      }
    }
    // The kill comes at a random moment after the writer's first version is in place.
    while (Work() != versions[1]) {
      int ended = 0;
      ASSERT_NE(::waitpid(child, &ended, WNOHANG), child) << "the writer ended before its first version, round " << round;
      ::usleep(100);
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself in round " << round;
    const std::string work = Work();
    ASSERT_TRUE(work == versions[0] || work == versions[1]) << "round " << round << ":\n" << work;
    if (work != versions[0]) {
      const auto [values, codewords] = blocks(0);
      ASSERT_TRUE(WriteRecordBlocks(path, {&values, &codewords}));
    }
  }
}

}  // namespace
}  // namespace torval
