#include "project/dialog_numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace torval {
namespace {

// The numbers a field takes: those its room holds within the range a run holds the field to
// (docs/records.md "Value ranges"); a 0 that the run takes as another value is taken too.
TEST(DialogNumbers, HoldsNumbersTextNamesTheRangeTheFieldTakes) {
  const struct {
    RecordPlace place;
    const char* text;
  } cases[] = {
      {{"RELX", 1, 4, false}, "It holds numbers from 1 to 9999."},      // cycles: 1 or more
      {{"RELX", 1, 5, false}, "It holds numbers from 1 to 99999."},
      {{"JOBT", 8, 4, false}, "It holds numbers from 0 to 9999."},      // point step: 0 taken as 1
      {{"XYZ ", 7, 3, false}, "It holds numbers from 0 to 192."},       // site count 1 to 192, 0 taken
      {{"UTPT", 1, 4, false}, "It holds numbers from -999 to 9999."},   // any number
      {{"CELL", 1, 9, true}, "It holds numbers above 0 up to 99999992."},
      // Below an open end: the largest value the room holds that a real keeps below it.
      {{"CELL", 4, 9, true}, "It holds numbers above 0 up to 179.99998."},
      {{"RLIM", 6, 8, true}, "It holds numbers from 0 to 89.99999."},
      {{"RLIM", 2, 8, true}, "It holds numbers from 0 to 1."},
      {{"DAMP", 1, 10, true}, "It holds numbers from -99999992 to 999999936."},
      {{"SCAL", 1, 1, true}, "It holds at most 1 character."},
      // An exponent field whose room bounds its digits (E14.6E2): ".34028235E+39" stands in 13
      // characters, "-.34028235E+39" in 14 only, "-.3402823E+39" in 13.
      {{"POLY", 1, 14, true, true, true}, "It holds numbers from -3.4028235e38 to 3.4028235e38."},
      {{"POLY", 2, 13, true, true, true}, "It holds numbers from -3.402823e38 to 3.4028235e38."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldsNumbersText(c.place.room, c.place.point, c.place), c.text)
        << c.place.keyword << " field " << c.place.field;
  }
}

// A refusal with the place names the record and the field; a number beyond a 4-byte real, which
// no value near it stands for, gets the numbers the field takes; a value offered lies in range.
TEST(DialogNumbers, RefusalsNameTheRecordFieldAndWhatItTakes) {
  const RecordPlace scale{"SCAL", 1, 9, true};
  const RecordPlace cycles{"RELX", 1, 4, false};
  const RecordPlace factor{"FRMT", 2, 9, true};
  float real = 7.0f;
  EXPECT_EQ(ReadFieldReal("1e39", "Scale factor", real, scale),
            "The value of \"Scale factor\" does not fit its record field (SCAL field 1). It holds numbers from "
            "-9999999 to 99999992.");
  EXPECT_EQ(ReadFieldReal("1.23456789", "Scale factor", real, scale),
            "The value of \"Scale factor\" does not fit its record field (SCAL field 1). 1.2345679 can be written.");
  EXPECT_EQ(real, 7.0f);
  EXPECT_EQ(ReadFieldReal("abc", "Scale factor", real, scale), "The value of \"Scale factor\" does not read as a number (SCAL field 1).");
  EXPECT_EQ(ReadFieldReal(" 0.5 ", "Scale factor", real, scale), "");
  EXPECT_EQ(real, 0.5f);
  int whole = 7;
  EXPECT_EQ(ReadFieldWhole("2.5", "Number of cycles", whole, cycles),
            "The value of \"Number of cycles\" does not fit its record field (RELX field 1). It holds whole numbers: 3 "
            "can be written.");
  EXPECT_EQ(ReadFieldWhole("1e10", "Number of cycles", whole, cycles),
            "The value of \"Number of cycles\" does not fit its record field (RELX field 1). It holds numbers from 1 "
            "to 9999.");
  EXPECT_EQ(whole, 7);
  EXPECT_EQ(ReadFieldWhole("12", "Number of cycles", whole, cycles), "");
  EXPECT_EQ(whole, 12);
  // A value offered instead of the one typed lies in the run's range and in the field's room:
  // else the numbers the field takes are named.
  const RecordPlace limit{"RLIM", 4, 8, true};
  EXPECT_EQ(ReadFieldWhole("0.4", "Number of cycles", whole, cycles),
            "The value of \"Number of cycles\" does not fit its record field (RELX field 1). It holds numbers from 1 "
            "to 9999.");
  EXPECT_EQ(ReadFieldReal("-0.123456789", "limit", real, limit),
            "The value of \"limit\" does not fit its record field (RLIM field 4). It holds numbers from 0 to 180.");
  EXPECT_EQ(ReadFieldReal("0.123456789", "limit", real, limit),
            "The value of \"limit\" does not fit its record field (RLIM field 4). 0.1234568 can be written.");
  // The nearest value of the field that lies outside the run's range is not offered.
  EXPECT_EQ(FieldHoldsText("-1234568", 9, true, factor), "It holds numbers from 0 to 99999992.");
  EXPECT_EQ(FieldHoldsText("12345.679", 9, true, factor), "12345.679 can be written.");
}

// A range whose 0 the run takes as another value names that 0, which the editors take.
TEST(DialogNumbers, OutOfRangeTextNamesAZeroTakenAsAnotherValue) {
  EXPECT_EQ(OutOfRangeText("Refine every ... point", "JOBT", 8, -1.0f),
            "The value of \"Refine every ... point\", -1, is outside its range, 0 or more (0 is taken as 1) (JOBT "
            "field 8).");
  EXPECT_EQ(OutOfRangeText("Refine every ... point", "JOBT", 8, 0.0f), "");
  EXPECT_EQ(OutOfRangeText("Number of cycles", "RELX", 1, 0.0f),
            "The value of \"Number of cycles\", 0, is outside its range, 1 or more (RELX field 1).");
  // A type above 100 is taken as 100 by the run; a wavelength of 0 is refused by it.
  EXPECT_EQ(OutOfRangeText("Atom type", "XYZ ", 1, 150.0f), "");
  EXPECT_EQ(OutOfRangeText("Alpha 1", "ELAM", 1, 0.0f),
            "The value of \"Alpha 1\", 0, is outside its range, above 0 (ELAM field 1).");
}

}  // namespace
}  // namespace torval

namespace torval {
namespace {

// A value below the least a field shows in fixed point is offered as the nearest text that stands
// there: its own exponent form where that fits, else the least exponent form on its side of zero
// ("1e-9" in the four columns after a blank of a five-column field), not the fixed 0.001.
TEST(NearestFixedField, ATinyValueGetsTheNearestExponentFormThatStands) {
  const struct {
    float value;
    int width;
    bool blank_before;
    const char* nearest;
  } cases[] = {
      {1e-30f, 5, true, " 1e-9"},   {1.2e-30f, 5, true, " 1e-9"}, {1e-45f, 5, true, " 1e-9"},
      {1e-30f, 5, false, "1e-30"},  {1.23456789e-30f, 10, true, " 1.235e-30"},
      {0.0045f, 5, true, " .004"},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestFixedField(c.value, c.width, c.blank_before), c.nearest) << c.value;
}

}  // namespace
}  // namespace torval
