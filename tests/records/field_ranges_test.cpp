#include "records/field_ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "records/record_kinds.h"
#include "support/test_support.h"

namespace torval {
namespace {

// Each row names a record kind that a run reads, covers fields in order, and no field is
// covered twice; a 0 taken as another value lies outside its range.
TEST(FieldRanges, RowsNameRecordsTheRunReadsAndCoverEachFieldOnce) {
  for (const FieldRange& range : kFieldRanges) {
    SCOPED_TRACE(std::string(range.keyword) + " " + std::to_string(range.first_field));
    const RecordKind* kind = FindRecordKind(range.keyword);
    ASSERT_NE(kind, nullptr);
    EXPECT_TRUE(kind->IsRead());
    EXPECT_GE(range.first_field, 1);
    EXPECT_LE(range.first_field, range.last_field);
    for (int field = range.first_field; field <= range.last_field; ++field) {
      EXPECT_EQ(FindFieldRange(range.keyword, field), &range);
    }
    if (!range.zero_taken_as.empty()) {
      EXPECT_FALSE(range.Holds(0.0));
    }
  }
  EXPECT_EQ(FindFieldRange("RLIM", 9), nullptr);
  EXPECT_EQ(FindFieldRange("TITL", 1), nullptr);
}

// The one reader that takes a value outside its range as another value (the atom type, held to
// 1-100 and named) says so in its row; a reader with its own refusal does not.
TEST(FieldRanges, TheRowSaysWhichReaderTakesAValueOutsideAsAnother) {
  int taking = 0;
  for (const FieldRange& range : kFieldRanges) {
    if (!range.outside_taken_as_other) continue;
    ++taking;
    EXPECT_TRUE(range.reader_tests);
    EXPECT_NE(range.low_end, RangeEnd::kNone);
  }
  EXPECT_EQ(taking, 1);
  EXPECT_TRUE(FindFieldRange("XYZ ", 1)->outside_taken_as_other);
  EXPECT_FALSE(FindFieldRange("ELAM", 1)->outside_taken_as_other);
  EXPECT_FALSE(FindFieldRange("JOBT", 3)->outside_taken_as_other);
}

// The ends of a range, open and closed, on both sides; what is no finite number lies in none.
TEST(FieldRanges, HoldsTheValuesOfItsRangeOnly) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::string_view keyword;
    int field;
    double value;
    bool holds;
  } cases[] = {
      {"RLIM", 1, 0.0, false},   {"RLIM", 1, 1e-30, true},  {"RLIM", 1, 12.0, true},  // above 0
      {"RLIM", 2, 0.0, true},    {"RLIM", 2, 1.0, true},    {"RLIM", 2, 1.0001, false},  // 0 to 1
      {"RLIM", 6, 89.99, true},  {"RLIM", 6, 90.0, false},  {"RLIM", 6, -0.01, false},  // from 0 to below 90
      {"JOBT", 2, 0.0, false},   {"JOBT", 2, 7.0, true},    {"JOBT", 2, 8.0, false},  // 1 to 7
      {"LIMP", 1, -400.0, true}, {"LIMP", 1, -401.0, false},                           // -400 to 400
      // An occupancy below 0, as a refinement may write it, is read (and named by the run).
      {"XYZ ", 5, -1.0, true},   {"XYZ ", 8, 5.0, true},    {"XYZ ", 10, 9.0, false},
      {"BKGR", 3, -1e30, true},  {"BKGR", 3, inf, false},   {"BKGR", 3, std::nan(""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " " + std::to_string(c.field) + " " + std::to_string(c.value));
    const FieldRange* range = FindFieldRange(c.keyword, c.field);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->Holds(c.value), c.holds);
  }
}

TEST(FieldRanges, RangeTextSaysEachKindOfRange) {
  const struct {
    std::string_view keyword;
    int field;
    std::string text;
  } cases[] = {
      {"JOBT", 2, "1 to 7"},          {"LIMP", 1, "-400 to 400"},        {"RLIM", 1, "above 0"},
      {"RLIM", 3, "0 or more"},       {"RLIM", 6, "from 0 to below 90"}, {"CELL", 4, "above 0 and below 180"},
      {"BKGR", 1, "any number"},
  };
  for (const auto& c : cases) {
    const FieldRange* range = FindFieldRange(c.keyword, c.field);
    ASSERT_NE(range, nullptr) << c.keyword;
    EXPECT_EQ(RangeText(*range), c.text) << c.keyword;
  }
}

// The records reference states every row: its record, fields, what, range and what else it does.
TEST(FieldRanges, TheRecordsReferenceStatesEveryRow) {
  const std::string docs = test::ReadFileBytes(test::DataPath("../../docs/records.md"));
  for (const FieldRange& range : kFieldRanges) {
    const std::string fields = range.first_field == range.last_field
                                   ? std::to_string(range.first_field)
                                   : std::to_string(range.first_field) + "-" + std::to_string(range.last_field);
    std::string also;
    if (!range.zero_taken_as.empty()) also = "0 is taken as " + std::string(range.zero_taken_as) + ", and named";
    if (!range.note.empty()) also += (also.empty() ? "" : "; ") + std::string(range.note);
    const std::string row = "| `" + std::string(range.keyword) + "` | " + fields + " | " + std::string(range.what) +
                            " | " + RangeText(range) + " | " + also + " |";
    EXPECT_NE(docs.find(row), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace torval
