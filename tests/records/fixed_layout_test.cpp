#include "records/fixed_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace torval {
namespace {

TEST(FixedLayout, ParsesTheLayoutsInUse) {
  const char* good[] = {
      "(A4,6X,I4,5F9.5)", "(4I4,2F9.1,F9.5,F9.1,2F9.5,6F9.4)", "(4I4,12F9.0)", "1X,A4,2X,3(F8.5,F6.2)",
      "' OVERALL SCALE FACTOR            =',F12.7,F8.2", "5E14.6E2", "I2,G12.5E2", "A,I8,F10.0,A", "6(A4,I6,1X)",
      "/,' X',$", "I5.3",
  };
  for (const char* spec : good) EXPECT_TRUE(Layout(spec).Valid()) << spec << ": " << Layout(spec).Error();
  const char* bad[] = {"(I4", "F9", "F9.", "Q4", "I4)", "'open", "$,I4", "E10.3E", "0I4"};
  for (const char* spec : bad) EXPECT_FALSE(Layout(spec).Valid()) << spec;
  EXPECT_EQ(FormatFields(Layout("(I4"), {1}), "?");
}

TEST(FixedLayout, WritesFields) {
  struct Case {
    const char* layout;
    FieldArg value;
    const char* text;
  };
  const Case cases[] = {
      {"I4", 12, "  12"},
      {"I4", -123, "-123"},
      {"I3", -123, "***"},
      {"I5.3", 7, "  007"},
      {"F8.3", 1.5, "   1.500"},
      {"F5.2", 0.5, " 0.50"},      // a zero before the point when there is room
      {"F4.2", 0.5, "0.50"},
      {"F3.2", 0.5, ".50"},
      {"F4.2", -0.5, "-.50"},
      {"F4.0", 2.5, "  3."},       // halves away from zero
      {"F4.0", -2.5, " -3."},
      {"F6.2", 0.125, "  0.13"},
      {"F6.2", -0.125, " -0.13"},
      {"F5.1", 0.25, "  0.3"},
      {"F6.2", 999.999, "******"}, // never a wider field
      {"F9.5", 1.0f / 3.0f, "  0.33333"},
      {"F9.5", std::numeric_limits<double>::quiet_NaN(), "*********"},
      {"E12.5", 1234.5, " 0.12345E+04"},
      {"E11.5", -1234.5, "-.12345E+04"},
      {"E10.3", 0.0, " 0.000E+00"},
      {"E10.3", 1.0e-120, " 0.100-119"},
      {"E14.6E2", -2.5e-3, " -0.250000E-02"},
      {"E9.2E3", 5.0e5, "0.50E+006"},
      {"E10.2", 0.125, "  0.13E+00"},
      {"E10.3", 9.9996, " 0.100E+02"},
      {"G12.5", 1.5, "  1.5000    "},
      {"G12.5", 12345.6, "  12346.    "},
      {"G12.5", 123456.0, " 0.12346E+06"},
      {"G12.5", 0.05, " 0.50000E-01"},
      {"G12.5E2", 0.25, " 0.25000    "},
      {"G12.5", 0.0, "  0.0000    "},
      {"A4", "XYZ", " XYZ"},
      {"A2", "XYZ", "XY"},
      {"A", "free", "free"},
      {"I4", 1.5, "****"},         // a real in an integer field is a mistake: stars
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFields(Layout(c.layout), {c.value}), c.text) << c.layout;
}

TEST(FixedLayout, WritesLines) {
  EXPECT_EQ(FormatFields(Layout("(4I4,2F9.1,F9.5,F9.1,2F9.5,6F9.4)"), {1, 0, -2, 1, 812.4, 815.0, 0.12345, 27.5, 0.5, 0.25, 3.3424}),
            "   1   0  -2   1    812.4    815.0  0.12345     27.5  0.50000  0.25000   3.3424");
  EXPECT_EQ(FormatFields(Layout("' OVERALL SCALE FACTOR =',F12.7,F8.2"), {0.0012345, 1.0}),
            " OVERALL SCALE FACTOR =   0.0012345    1.00");
  // Literals up to the first field that has no value.
  EXPECT_EQ(FormatFields(Layout("' A=',I2,' B=',I2,' end'"), {1}), " A= 1 B=");
  EXPECT_EQ(FormatFields(Layout("' A=',I2,' end'"), {1}), " A= 1 end");
  // Values left over start a new line at the last group.
  EXPECT_EQ(FormatFields(Layout("' X',3(I3)"), {1, 2, 3, 4, 5}), " X  1  2  3\n  4  5");
  EXPECT_EQ(FormatFields(Layout("I2,/,I2"), {1, 2}), " 1\n 2");
  EXPECT_EQ(FormatFields(Layout("1X,A4,2X,3(F8.5,F6.2)"), {"O1", 0.1, 1.0, 0.2, 0.0, 0.3, 0.5}),
            "   O1   0.10000  1.00 0.20000  0.00 0.30000  0.50");
  EXPECT_TRUE(Layout("' prompt : ',$").KeepsLineOpen());
  EXPECT_EQ(FormatFreeList({" SPGP-ERR = ", 6}), "  SPGP-ERR =            6");
  EXPECT_EQ(FormatFreeList({" SPGP-ERR = ", 6}).size(), 25u);
  EXPECT_EQ(FormatFreeList({1.5f}), "    1.500000    ");
}

TEST(FixedLayout, ReadsNumbers) {
  struct Case {
    const char* layout;
    const char* line;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"F9.5", "        1", true, 0.00001},  // implied decimals
      {"F9.5", "       1.", true, 1.0},      // a written point overrides them
      {"F9.0", "   1.5E3 ", true, 1500.0},
      {"F9.2", "  15E1", true, 1.5},         // 15 with 2 implied decimals, times 10
      {"F9.0", "  1.5D-2", true, 0.015},
      {"F9.0", "  1.5-2", true, 0.015},
      {"F9.0", " - 1 2.5", true, -12.5},     // blanks ignored
      {"F9.0", "", true, 0.0},               // blank field
      {"F9.0", "   ", true, 0.0},
      {"F9.0", "  1.2.3", false, 0.0},
      {"F9.0", "  1x", false, 0.0},
      {"F9.0", "  12O", false, 0.0},
      {"F9.0", "1E99999", false, 0.0},
      {"I5", "  -42", true, -42.0},
      {"I5", "  1.5", false, 0.0},           // an integer field takes sign and digits only
      {"I5", "    +", true, 0.0},
      {"I12", "99999999999", false, 0.0},
  };
  for (const Case& c : cases) {
    double d = -7.0;
    int i = -7;
    const Layout layout(c.layout);
    const bool integer = layout.Items()[0].kind == FieldKind::kInteger;
    const bool ok = integer ? ReadFields(c.line, layout, {&i}) : ReadFields(c.line, layout, {&d});
    EXPECT_EQ(ok, c.ok) << c.layout << " '" << c.line << "'";
    if (ok && c.ok) {
      EXPECT_DOUBLE_EQ(integer ? i : d, c.value) << c.layout << " '" << c.line << "'";
    }
  }
}

TEST(FixedLayout, ReadsLines) {
  // A comma ends a numeric field early; the next field starts after it.
  int a = 0, b = 0, c = 0;
  float x = 0, y = 0;
  ASSERT_TRUE(ReadFields("1,-2,3,0.5,7", Layout("3I5,2F10.2"), {&a, &b, &c, &x, &y}));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 3);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0.07f);
  // A value that fills its field exactly is separated from the next by its comma, as a
  // free-form record joined into a comma list gives it.
  float f1 = 0, f2 = 0, f3 = 0;
  ASSERT_TRUE(ReadFields("0.1666667,0.5,,7", Layout("4F9.0"), {&f1, &f2, &f3, &y}));
  EXPECT_FLOAT_EQ(f1, 0.1666667f);
  EXPECT_FLOAT_EQ(f2, 0.5f);
  EXPECT_EQ(f3, 0.0f);
  EXPECT_FLOAT_EQ(y, 7.0f);
  // A short line reads as blank-padded; missing values read 0.
  ASSERT_TRUE(ReadFields("   12", Layout("8I5"), {&a, &b, &c}));
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0);
  // A bad character anywhere fails the line.
  EXPECT_FALSE(ReadFields("    1    2    x", Layout("3I5"), {&a, &b, &c}));
  // Text, skipped columns and integers as the coordinate record lays them out.
  FixedText<4> label;
  int set = 0;
  float xyz[3] = {};
  ASSERT_TRUE(ReadFields("SI1         3  0.12500  0.25", Layout("(A4,6X,I4,5F9.5)"), {&label, &set, &xyz[0], &xyz[1]}));
  EXPECT_EQ(label.View(), "SI1 ");
  EXPECT_EQ(set, 3);
  EXPECT_FLOAT_EQ(xyz[0], 0.125f);
  EXPECT_FLOAT_EQ(xyz[1], 0.25f);
  // A text field wider than its target keeps the rightmost characters; narrower pads.
  FixedText<2> two;
  std::string s;
  ASSERT_TRUE(ReadFields("ABCDEF", Layout("A4,A"), {&two, &s}));
  EXPECT_EQ(two.View(), "CD");
  EXPECT_EQ(s, "EF");
  // More targets than the layout has fields.
  EXPECT_FALSE(ReadFields("1 2", Layout("I2"), {&a, &b}));
}

// The numbers a layout reads with its implied decimals are those of its real fields with
// decimals written without a point, whose value then differs from what they show.
TEST(FixedLayout, NumbersReadWithImpliedDecimals) {
  const struct {
    std::string_view line;
    std::string_view layout;
    std::size_t count;
    std::vector<ImpliedDecimalNumber> found;
  } cases[] = {
      {"15,0.02", "5E14.7E2", 5, {{"15", 1.5E-6}}},
      {"15.,0.02", "5E14.7E2", 5, {}},
      {"0,0.02,-0", "5E14.7E2", 5, {}},
      {"10,10.1,3", "3E16.7E2", 3, {{"10", 1.0E-6}, {"3", 3.0E-7}}},
      {"2E3,-4", "5E14.7E2", 5, {{"2E3", 2.0E-4}, {"-4", -4.0E-7}}},
      {"          1 5", "E14.7E2", 1, {{"1 5", 1.5E-6}}},
      {"3,150,150", "I5,F10.2,F10.0", 3, {{"150", 1.5}}},
      {"15,0.02", "5F10.0", 5, {}},
      // Up to the first field that does not read, and no further than `count`.
      {"15,x,7", "5E14.7E2", 5, {{"15", 1.5E-6}}},
      {"1.0,7", "5E14.7E2", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " by " + std::string(c.layout));
    const auto found = ImpliedDecimalNumbers(c.line, Layout(c.layout), c.count);
    ASSERT_EQ(found.size(), c.found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].text, c.found[i].text);
      EXPECT_DOUBLE_EQ(found[i].value, c.found[i].value);
    }
  }
}

// A line that does not read names its first field that does not, and why; a number of a comma
// list wider than its field is found where the read splits it.
TEST(FixedLayout, FieldsThatDoNotReadAsTheyStand) {
  int whole = 0;
  float single = 0.0f;
  double real = 0.0;
  const struct {
    const char* line;
    const char* layout;
    std::vector<FieldTarget> targets;
    std::string failure;
  } failures[] = {
      {"nan", "F15.0", {&single}, "\"nan\" is not a number"},
      {"1.0,inf", "2F10.0", {&single, &single}, "\"inf\" is not a number"},
      {"1e300", "F10.0", {&single}, "\"1e300\" is out of range"},
      {"1e300", "F10.0", {&real}, ""},
      {"1e400", "F10.0", {&real}, "\"1e400\" is out of range"},
      {"2.5", "I5", {&whole}, "\"2.5\" is not a whole number"},
      {"99999999999", "I15", {&whole}, "\"99999999999\" is out of range"},
      {"  12", "I5", {&whole}, ""},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ReadFieldsFailure(c.line, Layout(c.layout), c.targets), c.failure);
    EXPECT_EQ(ReadFields(c.line, Layout(c.layout), c.targets), c.failure.empty());
  }
  const struct {
    const char* line;
    const char* layout;
    std::size_t count;
    std::string text;
    std::size_t field;
  } splits[] = {
      {"-99999,-5", "2I5", 2, "-99999", 1},
      {"1.5406,1.5444,0.50000000000", "3F10.0", 3, "0.50000000000", 3},
      {"12345,-5", "2I5", 2, "", 0},                  // fills its field, and the comma follows
      {"1 2345678", "I5,I5", 2, "", 0},               // a blank in the field: read by columns
      {"Si        0.1234567890123", "A4,6X,F9.0", 2, "0.1234567890123", 2},  // after a label
  };
  for (const auto& c : splits) {
    SCOPED_TRACE(c.line);
    const SplitNumber split = FirstSplitNumber(c.line, Layout(c.layout), c.count);
    EXPECT_EQ(split.text, c.text);
    EXPECT_EQ(split.field, c.field);
  }
}

TEST(FixedLayout, RoundTripsFloatsDigitForDigit) {
  // A float written with enough decimals reads back as the same float.
  const float values[] = {0.0f, 1.0f / 3.0f, -2.5e-3f, 123.456f, 1.54056f, -999.99994f};
  for (float v : values) {
    const std::string text = FormatFields(Layout("E16.9"), {v});
    float back = 0;
    ASSERT_TRUE(ReadFields(text, Layout("E16.9"), {&back})) << text;
    EXPECT_EQ(back, v) << text;
  }
}

// Record fields never join the number before them and never turn into stars; what the layout
// writes with a blank in front stays as it is.
TEST(FormatRecordFields, EveryNumberStandsApart) {
  struct Case {
    const char* layout;
    double first;
    double second;
    const char* written;
  };
  const Case cases[] = {
      {"'CELL      ',2F10.6", 5.0, 128.5, "CELL        5.000000 128.50000"},  // fewer decimals, same number
      {"'PHMW      ',2F10.3", 1.0, 192100.0, "PHMW           1.000 192100.00"},
      // Stars by the layout: every digit the field's width takes, after a blank.
      {"'HWTH      ',2F10.6", 0.5, -1234.5678, "HWTH        0.500000 -1234.5678"},
      {"'BKGR      ',2F10.1", 1.0, 1.234e12, "BKGR             1.0  1.234e12"},  // exponent form
      {"'ZETT      ',F10.6,F5.1", 1.0, -1.0e30, "ZETT        1.000000 -1.0e30"},  // wider than any form
      {"'SCAL      ',E12.5,F10.3", 0.0045, 0.5, "SCAL       0.45000E-02     0.500"},  // as laid out
      // A number exactly as wide as its field keeps its columns after a blank; after a number
      // it stands one column on, and the next number takes that column up.
      {"'RELX      ',F5.2,F5.2", 999.5, 1.0, "RELX      999.5 1.00"},
      {"'RELX      ',F5.2,F5.2", 99.5, 999.5, "RELX      99.50 999.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatRecordFields(Layout(c.layout), {c.first, c.second}), c.written) << c.layout;
  }
  // Integers too wide for their field are written whole after a blank.
  EXPECT_EQ(FormatRecordFields(Layout("'RVAL      ',I4,I4"), {1, 123456}), "RVAL         1 123456");
  // An integer given to a real field keeps the point of a real, in the field's six columns,
  // which are what a reader of the field takes.
  EXPECT_EQ(FormatRecordFields(Layout("'PHMW      ',I5,F6.2"), {48, 123456}), "PHMW         48 1.23e5");
}

// A record's value reads back to the digits its field holds: the layout's text when it shows five
// significant digits or the value itself, else the most digits the field's width takes; a value
// that fills its field stands after a blank rather than lose decimals, the fields after it taking
// up the column; the line keeps within 80 columns, later values giving up digits first.
TEST(FormatRecordFields, EveryValueKeepsTheDigitsItsFieldHolds) {
  struct Case {
    const char* layout;
    std::vector<float> values;
    std::string written;
  };
  const Case cases[] = {
      {"'STSZ      ',2F10.6", {0.0000123f, 0.0000045f}, "STSZ       0.0000123 0.0000045"},
      {"'STSZ      ',2F10.6", {0.012346f, 0.25f}, "STSZ        0.012346  0.250000"},  // five digits: kept
      {"'SCAL      ',E12.5,F10.3", {1.23456e-9f, 0.0f}, "SCAL       0.12346E-08     0.000"},
      {"'ZETT      ',4F10.6", {-0.000477123f, 0.0f, 0.000475f, 0.0f},
       "ZETT      -4.7712e-4  0.000000  0.000475  0.000000"},
      {"'BKGR      ',5F10.1", {149.03125f, -19.8125f, 9.84375f, 0.0f, 120.0f},
       "BKGR       149.03125  -19.8125   9.84375       0.0     120.0"},
      {"'CIF1      ',4F10.3", {0.004386f, 0.0013930456f, 1.0f, 1.0f},
       "CIF1        0.004386 0.00139305    1.000     1.000"},  // the third takes up the column
      {"'CIF1      ',2F10.3", {1e-7f, -2.5e-12f}, "CIF1       0.0000001  -2.5e-12"},
      // -10.586755 fills F9.5 after the type: a blank before it, its five decimals kept.
      {"'XYZ       ',A4,3X,I3,3F9.5", {-10.586755f, 0.5f, 0.25f},
       "XYZ       Si      14 -10.58675 0.50000  0.25000"},
      // Seven values that each fill a field of 10: the first keeps its digits, the others give
      // up one each so that the line ends in column 80.
      {"'BKGR      ',7F10.1", {-1234567.8f, -1234567.8f, -1234567.8f, -1234567.8f, -1234567.8f, -1234567.8f, -1234567.8f},
       "BKGR      -1234567.8 -1234568. -1234568. -1234568. -1234568. -1234568. -1234568."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const Layout layout(c.layout);
    std::vector<FieldArg> args;
    if (std::string_view(c.layout).starts_with("'XYZ")) {
      args.emplace_back("Si  ");
      args.emplace_back(14);
    }
    for (const float v : c.values) args.emplace_back(v);
    std::string line;
    switch (args.size()) {
      case 2: line = FormatRecordFields(layout, {args[0], args[1]}); break;
      case 4: line = FormatRecordFields(layout, {args[0], args[1], args[2], args[3]}); break;
      case 5: line = FormatRecordFields(layout, {args[0], args[1], args[2], args[3], args[4]}); break;
      case 7: line = FormatRecordFields(layout, {args[0], args[1], args[2], args[3], args[4], args[5], args[6]}); break;
      default: FAIL() << args.size();
    }
    EXPECT_EQ(line, c.written);
    EXPECT_LE(line.size(), 80u);
    // Read back as the run reads a record: a free list after the keyword, each number within
    // the width of the field the run reads it by (9 columns for the coordinates, 15 for the
    // scale, else 10).
    std::string list = line.substr(10);
    if (std::string_view(c.layout).starts_with("'XYZ")) list = list.substr(10);
    std::replace(list.begin(), list.end(), ' ', ',');
    std::vector<float> read(c.values.size() + 1, 0.0f);
    std::vector<FieldTarget> targets;
    for (std::size_t k = 0; k < c.values.size(); ++k) targets.emplace_back(&read[k]);
    while (!list.empty() && list.front() == ',') list.erase(0, 1);
    std::string joined;
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (list[k] == ',' && (joined.empty() || joined.back() == ',')) continue;
      joined += list[k];
    }
    const std::string_view key = std::string_view(c.layout).substr(1, 4);
    const std::string fields = std::to_string(c.values.size()) + (key == "XYZ " ? "F9.0" : key == "SCAL" ? "F15.0" : "F10.0");
    ASSERT_TRUE(ReadFields(joined, Layout(fields), std::span<const FieldTarget>(targets))) << joined;
    for (std::size_t k = 0; k < c.values.size(); ++k) {
      const float v = c.values[k];
      // Five significant digits at least.
      EXPECT_NEAR(read[k], v, std::fabs(v) * 5e-5) << k;
    }
  }
}
// A number given with the text it was typed with is written as that text; the numbers after it
// take up the columns it adds.
TEST(FormatRecordFields, TypedTextsAndALimit) {
  const Layout xyz("'XYZ       ',A4,3X,I3,5F9.5,4I3");
  const std::vector<FieldArg> atom = {"Si  ", FieldArg::Typed(14, "14"), 0.46921f, FieldArg::Typed(0.0f, "0.0"),
                                      FieldArg::Typed(0.166667f, "0.166667"), FieldArg::Typed(1.0f, "1.0"),
                                      FieldArg::Typed(0.6125f, "0.6125"), 2, 0, 1, 1};
  EXPECT_EQ(FormatRecordFields(xyz, std::span<const FieldArg>(atom)),
            "XYZ       Si      14  0.46921      0.0 0.166667      1.0   0.6125  2  0  1  1");
  const std::vector<FieldArg> wide = {FieldArg::Typed(0.12345678f, "0.12345678"), 0.5f};
  EXPECT_EQ(FormatRecordFields(Layout("'BETA      ',2F9.5"), std::span<const FieldArg>(wide)),
            "BETA      0.12345678 0.50000");
}

// The checked form refuses what FormatRecordFields would write wider than its field, naming
// the value, and gives the same line otherwise.
TEST(FormatRecordFields, FittingRefusesAValueWiderThanItsField) {
  struct Case {
    const char* layout;
    FieldArg first;
    FieldArg second;
    bool fits;
    std::size_t misfit;
  };
  const Case cases[] = {
      {"'CELL      ',2F10.6", 5.0, 128.5, true, 2},           // fewer decimals still fit
      {"'BKGR      ',2F10.1", 1.0, 1.234e12, true, 2},        // exponent form in the width
      {"'XYZ       ',I3,F9.5", 14, -10.586755, false, 1},     // fills its field: pushes the rest
      {"'ZETT      ',F10.6,F5.1", 1.0, -1.0e30, false, 1},    // would be wider
      {"'RVAL      ',I4,I4", 123456, 1, false, 0},            // integer past its width
      {"'PHNA      ',I5,I5", 2, 99999, false, 1},  // fills its field: apart only when wider
      {"'PHNA      ',A4,I6", "Quartz", 2, false, 0},         // text longer than its A field
      {"'PHNA      ',A4,I6", "Qz  ", 2, true, 2},            // trailing blanks do not count
  };
  for (const Case& c : cases) {
    const Layout layout(c.layout);
    std::string line;
    std::size_t misfit = 99;
    EXPECT_EQ(FormatRecordFieldsFitting(layout, {c.first, c.second}, line, misfit), c.fits) << c.layout;
    EXPECT_EQ(misfit, c.misfit) << c.layout;
    EXPECT_EQ(line, FormatRecordFields(layout, {c.first, c.second})) << c.layout;
  }
}

// Decimal numbers beyond a double's range: infinite with their sign above it, 0 below it, the
// order told by the first digit that is not 0 and the exponent together.
TEST(DecimalNumberValue, NumbersBeyondTheRangeOfADouble) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    bool read;
    double value;
  };
  const Case cases[] = {
      {"12.5e-1", true, 1.25},
      {"-.5E+1", true, -5.0},
      {"1e400", true, kInf},
      {"-1e400", true, -kInf},
      {"1e-400", true, 0.0},
      {"-1e-400", true, 0.0},
      {"1" + std::string(400, '0'), true, kInf},
      {"0." + std::string(400, '0') + "1", true, 0.0},
      {"0." + std::string(400, '0') + "1e800", true, kInf},  // 1e399
      {"100e-330", true, 0.0},                                 // 1e-328
      {"1e99999999999999999999", true, kInf},
      {"e5", false, 0.0},
      {"1.5.2", false, 0.0},
      {"1e", false, 0.0},
      {"+1", false, 0.0},
      {"inf", false, 0.0},
      {"", false, 0.0},
  };
  for (const Case& c : cases) {
    double value = 7.0;
    EXPECT_EQ(DecimalNumberValue(c.text, &value), c.read) << c.text;
    EXPECT_EQ(value, c.read ? c.value : 7.0) << c.text;
  }
}

}  // namespace
}  // namespace torval

namespace torval {
namespace {

// A value for a message: by its layout when it fits, else whole, never as stars.
TEST(FittedNumber, FitsTheFieldOrShowsTheValueWhole) {
  EXPECT_EQ(FittedNumber("F14.4", 5.0), "        5.0000");
  EXPECT_EQ(FittedNumber("F14.4", 1e30), "          1e30");
  EXPECT_EQ(FittedNumber("F8.4", -1e30), "   -1e30");
  EXPECT_EQ(FittedNumber("F10.1", 9.5e29f), "    9.5e29");
  EXPECT_EQ(FittedNumber("F10.1", 1.234567e29), " 1.234567e29");
  EXPECT_EQ(FittedNumber("I4", 12), "  12");
  EXPECT_EQ(FittedNumber("I4", -12345), " -12345");
}

// A line of fields whose numbers too wide for their field are shown whole; the others as the
// layout writes them.
TEST(FormatFieldsWhole, ShowsEveryNumberWholeAndTheRestByTheLayout) {
  EXPECT_EQ(FormatFieldsWhole(Layout("2F9.6,'  RATIO =',F8.4"), {100.0f, 1.5444f, 0.5f}),
            "      100 1.544400  RATIO =  0.5000");
  EXPECT_EQ(FormatFieldsWhole(Layout("I3,F6.2,A"), {12345, 1e20f, "!"}), " 12345  1e20!");
  EXPECT_EQ(FormatFieldsWhole(Layout("F10.7"), {-1.0e-3}), "-0.0010000");
}

// Two values of a listing line never touch: a number that fills its field after a value stands
// after a blank, whatever its width; a text field (a mark after an index) still follows at once.
TEST(FormatFieldsWhole, ABlankBetweenEveryTwoValues) {
  EXPECT_EQ(FormatFieldsWhole(Layout("1X,A4,1X,I4,2F10.5"), {"Si", 14, 1234.42f, 0.5f}),
            "   Si   14 1234.42004   0.50000");
  EXPECT_EQ(FormatFieldsWhole(Layout("2I3"), {-10, -12}), "-10 -12");
  EXPECT_EQ(FormatFieldsWhole(Layout("32X,F5.1,' -',F5.1"), {10.0f, 100.0f}).substr(32), " 10.0 - 100.0");
  EXPECT_EQ(FormatFieldsWhole(Layout("I4,A1"), {-100, "*"}), "-100*");
  EXPECT_EQ(FormatFieldsWhole(Layout("F8.0,'(',F5.0,')'"), {1765.0f, 1234.0f}), "   1765.(1234.)");
}

// A listing line of values shows each with five significant digits at least, or as itself: the
// layout's text where it does, else the most digits its field takes with a blank before them,
// else whole; the blanks of the next field take up what a wider value added. Figures (ratios)
// keep their layout's decimals.
TEST(FormatFieldsShown, ValuesKeepTheirSignificantDigits) {
  struct Case {
    const char* layout;
    float value;
    const char* shown;
  };
  const Case cases[] = {
      {"'=',F10.7", 1.23456e-9f, "= 1.23456e-9"},  // was 0.0000000
      {"'=',F12.7", 0.0049977f, "=   0.0049977"},  // five digits: as laid out
      {"'=',F9.5", 0.0000123f, "= 0.0000123"},     // was 0.00001
      {"'=',F9.5", 0.0000045f, "= 0.0000045"},     // was 0.00000
      {"'=',F12.5", -0.004433751f, "= -0.00443375"},
      {"'=',F12.5", 0.0050000004f, "=     0.00500"},  // 0.0050000 to five digits
      {"'=',F12.1", 149.11957f, "=   149.11957"},
      {"'=',F12.5", 1234567.0f, "=     1234567"},  // whole, as too wide for the field
      {"'=',F10.5", 1.0f / 24.0f, "= 0.0416667"},
      {"'=',F8.2", 81.0f, "=   81.00"},  // a codeword as itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFieldsShown(Layout(c.layout), {c.value}), c.shown) << c.layout << " " << c.value;
  }
  // A ratio is a figure; the value before it may take a column of its field.
  EXPECT_EQ(FormatFieldsShown(Layout("1X,A4,2X,2(F8.5,F6.2)"),
                              {"O", -10.586755f, FieldArg::Figure(0.004f), 0.25f, FieldArg::Figure(-1.5f)}),
            "    O   -10.586755 0.00 0.25000 -1.50");
  EXPECT_EQ(FormatFieldsShown(Layout("F8.5,F6.2"), {0.0012345f, FieldArg::Figure(0.0012345f)}), " 0.0012345 0.00");
}

// A number whole, as a user types it: every digit that tells the value apart, no more, and an
// exponent without "+" or leading zeros.
TEST(NumberAsTyped, ShowsTheFewestDigitsThatReadBackAsTheValue) {
  const struct {
    double value;
    bool single;
    const char* text;
  } cases[] = {
      {1.5406, true, "1.5406"},      {0.5, true, "0.5"},           {-400, false, "-400"},
      {180, false, "180"},           {0, true, "0"},               {1e20, true, "1e20"},
      {1e20, false, "1e20"},         {-1e30, true, "-1e30"},       {-2.5e-7, true, "-2.5e-7"},
      {100000, true, "100000"},      {1e6, true, "1e6"},           {1234567, true, "1234567"},
      {0.0001, true, "0.0001"},      {0.00001, true, "1e-5"},      {0.166667, true, "0.166667"},
      // A 4-byte real shows its own digits, not those of the nearest double.
      {0.1, true, "0.1"},            {0.1f, false, "0.10000000149011612"},
      {12345.678, true, "12345.678"}, {3.4028235e38, true, "3.4028235e38"},
      {std::numeric_limits<double>::infinity(), true, "inf"},
      {-std::numeric_limits<double>::infinity(), true, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), true, "nan"},
      // Beyond what a 4-byte real holds: it is an infinity there, never a 0.
      {1e39, true, "inf"},           {-1e39, true, "-inf"},        {1e39, false, "1e39"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberAsTyped(c.value, c.single), c.text);
  }
}

}  // namespace
}  // namespace torval
