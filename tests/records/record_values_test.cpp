#include "records/record_values.h"

#include <gtest/gtest.h>

#include <string>

#include "records/fixed_layout.h"
#include "records/record_table.h"

namespace torval {
namespace {

// Whether a record reads as the numbers typed, as any reader (the run, an editor) asks it: the
// reason it does not, from the record's working text read by its layout.
TEST(NumbersNotAsTyped, FixedColumnsAreTakenOnlyWhereTheyGiveTheNumbersTyped) {
  struct Case {
    std::string line;
    const char* layout;
    std::size_t count;
    const char* reason;
  };
  const Case cases[] = {
      // Numbers in any spacing read as a list.
      {"CBKG      51 61 71 0 0", "5F10.0", 5, ""},
      // A word after values in their own fixed columns leaves them as typed.
      {"CBKG              51        61        71         0         0  bg", "5F10.0", 5, ""},
      {"CBKG      51 61 71 0 0" + std::string(40, ' ') + "bg", "5F10.0", 5,
       "\"bg\" (column 63) is not a number, so the values are read in their fixed columns, where field 1 (columns "
       "11-20) holds \"51 61 71 0\""},
      {"UTPT      10 80                         listing", "2I5", 2,
       "\"listing\" (column 41) is not a number, so the values are read in their fixed columns, where field 1 "
       "(columns 11-15) holds \"10 80\""},
      {"BKGR      120.000001  0.00000001  0.0  0.0  0.0    ! n", "5F10.0", 5,
       "\"!\" (column 52) is not a number, so the values are read in their fixed columns, where \"0.00000001\" "
       "(column 23) runs past field 2 (columns 21-30), which reads \"0.000000\", and the rest begins field 3"},
      // A number its field splits; the zeros a last field drops leave the number as typed.
      {"CELL      4.912000000  4.9120  5.4040  90  90  120", "6F10.0", 6,
       "\"4.912000000\" (column 11) runs past field 1 (10 columns), which reads \"4.91200000\", and the rest begins "
       "field 2"},
      {"UTPT      10 -99999", "2I5", 2,
       "\"-99999\" (column 14) runs past field 2 (5 columns), which reads \"-9999\", and the rest is not read"},
      {"ELAM      1.5406 1.5444 0.50000000000", "3F10.0", 3, ""},
      // A label is no field; the name CNOM writes in fixed columns reads.
      {"BETA      Si        0.001 0.002 0.003 0 0 0", "A4,6X,6F9.0", 7, ""},
      {"CNOM      O         0.04920444 0.0322038", "A2,8X,2F10.0", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RecordLine record;
    AssignRecordCut(record, c.line);
    RecordLine text;
    RecordTextOf(record, text);
    EXPECT_EQ(NumbersNotAsTyped(c.line, text.View(), Layout(c.layout), c.count), c.reason);
  }
}

}  // namespace
}  // namespace torval
