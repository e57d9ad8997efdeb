/*
 * Runs the readers of cell and coordinate records, and the writer and reader of reflection lines,
 * over tables of texts and expected values. The record readers take one text at a time and, on
 * failure, still leave a result that callers can recognise. Reflection lines go through streams:
 * each successful read advances the stream and the caller's line number together. A list ends with
 * a line whose first integer is 999, and the reader sets the same 999 at end of file or on a bad
 * line, so a loop testing that integer stops in all three cases.
 */
#include "records/cell_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/test_support.h"

namespace torval {
namespace {

// ---------------------------------------------------------------------------------------
// CELL records

TEST(ReadCellRecord, ReadsCellsCodesAndRightAngles) {
  // Preset in the code argument before each read. No case has -7 as its code, so finding it
  // afterwards proves that the reader left the argument untouched.
  constexpr float kUnset = -7.0f;
  struct Case {
    const char* text;
    std::array<float, 6> cell;
    float code;  // kUnset: no code, the argument is left alone
  };
  // A first number taken as a code moves the rest one place forward: "2.4,5,6,7" gives code 2.4
  // and edges 5, 6 and 7. Angles that are missing or 0 become 90, while missing edges stay 0, as
  // "5.43" shows.
  const Case cases[] = {
      {"5.43,5.43,5.43,90,90,90", {5.43f, 5.43f, 5.43f, 90, 90, 90}, kUnset},
      {"5.43", {5.43f, 0, 0, 90, 90, 90}, kUnset},
      {"1.5406,5.43,5.43,5.43", {5.43f, 5.43f, 5.43f, 90, 90, 90}, 1.5406f},
      {"2.4,5,6,7", {5, 6, 7, 90, 90, 90}, 2.4f},
      {"2.5,5,6,7", {2.5f, 5, 6, 7, 90, 90}, kUnset},  // 2.5 is an edge, and 7 an angle
      {"-1,4.9134,4.9134,5.4052,0,0,120", {4.9134f, 4.9134f, 5.4052f, 90, 90, 120}, -1.0f},
      {"8.56,12.96,7.21,0,116.1,0", {8.56f, 12.96f, 7.21f, 90, 116.1f, 90}, kUnset},
      // Fixed columns of 10, no commas; no implied decimals in this layout.
      {"    4.9134    4.9134    5.4052       90.       90.      120.", {4.9134f, 4.9134f, 5.4052f, 90, 90, 120}, kUnset},
      {"       543       543       543", {543, 543, 543, 90, 90, 90}, kUnset},
  };
  for (const Case& c : cases) {
    std::array<float, 6> cell{};
    float code = kUnset;
    EXPECT_EQ(ReadCellRecord(c.text, cell, &code), 0) << c.text;
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(cell[i], c.cell[i]) << c.text << " value " << i + 1;
    EXPECT_FLOAT_EQ(code, c.code) << c.text;
  }
  // The code argument is optional.
  std::array<float, 6> cell{};
  // The leading 1.5406 must be recognised and dropped even with nowhere to store it; otherwise it
  // would end up as the first edge.
  EXPECT_EQ(ReadCellRecord("1.5406,5.43,5.43,5.43", cell), 0);
  EXPECT_FLOAT_EQ(cell[0], 5.43f);
}

TEST(ReadCellRecord, TextThatIsNotNumericFailsButStillGivesACell) {
  struct Case {
    const char* text;
    float a;
  };
  // The result 1 reports the failure, yet a readable first number is kept. The last text ends in
  // the letter O, not a zero, so a fault in the sixth value alone is enough to fail the record.
  const Case cases[] = {{"5.43,abc,5.43", 5.43f}, {"five", 0.0f}, {"5.43,5.43,5.43,90,90,9O", 5.43f}};
  for (const Case& c : cases) {
    std::array<float, 6> cell{};
    EXPECT_EQ(ReadCellRecord(c.text, cell), 1) << c.text;
    EXPECT_FLOAT_EQ(cell[0], c.a) << c.text;
    // Only NaN is ruled out here; which angles a failed record leaves behind is not fixed by this
    // test.
    for (std::size_t i = 3; i < 6; ++i) EXPECT_FALSE(std::isnan(cell[i])) << c.text;
  }
}

// ---------------------------------------------------------------------------------------
// Coordinate records

TEST(ReadCoordinateRecord, ReadsBothLayouts) {
  struct Case {
    const char* text;
    const char* label;
    int type;
    float x, y, z, fourth, fifth;
  };
  // The label fills the first ten columns. The first layout is type, x, y, z, fourth, fifth; the
  // second is x, y, z, fourth, type, fifth. So "0,0.1,0.2,0.3,1.0,0.5" gives x = 0, y = 0.1, z =
  // 0.2, fourth = 0.3 and type 1. The second layout reads the type as a real and rounds halves
  // away from zero: 2.5 becomes 3 and -0.5 becomes -1.
  const Case cases[] = {
      {"O1        1,0.1,0.2,0.3,1.0,0.5", "O1", 1, 0.1f, 0.2f, 0.3f, 1.0f, 0.5f},
      // No type in front: the integer field holds '0.1', so the second layout reads it.
      {"O1        0.1,0.2,0.3,1.0,8,0.5", "O1", 8, 0.1f, 0.2f, 0.3f, 1.0f, 0.5f},
      // A type of 0 in front sends the text to the second layout as well.
      {"O1        0,0.1,0.2,0.3,1.0,0.5", "O1", 1, 0.0f, 0.1f, 0.2f, 0.3f, 0.5f},
      {"O1        0.1,0.2,0.3,1.0,2.5,0.5", "O1", 3, 0.1f, 0.2f, 0.3f, 1.0f, 0.5f},
      {"O1        0.1,0.2,0.3,1.0,-0.5,0.5", "O1", -1, 0.1f, 0.2f, 0.3f, 1.0f, 0.5f},
      // A value without a decimal point is read whole, as the engine reads the record: an
      // occupancy written "1" is 1 for the tools too, not 1E-05.
      {"O1        1,0.1,0.2,0.3,1,0.5", "O1", 1, 0.1f, 0.2f, 0.3f, 1.0f, 0.5f},
      // Fixed columns.
      {"Si1          1  0.46970  0.00000  0.33333  0.50000  0.50000", "Si1", 1, 0.4697f, 0.0f, 0.33333f, 0.5f, 0.5f},
      {"Ca12      14,.25,-.125,1.5E-1,1.,.75", "Ca12", 14, 0.25f, -0.125f, 0.15f, 1.0f, 0.75f},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    CoordinateValues v;
    ReadCoordinateRecord(c.text, v);
    EXPECT_EQ(v.label.Str(), c.label) << c.text;
    EXPECT_EQ(v.type, c.type) << c.text;
    EXPECT_FLOAT_EQ(v.x, c.x) << c.text;
    EXPECT_FLOAT_EQ(v.y, c.y) << c.text;
    EXPECT_FLOAT_EQ(v.z, c.z) << c.text;
    EXPECT_FLOAT_EQ(v.fourth, c.fourth) << c.text;
    EXPECT_FLOAT_EQ(v.fifth, c.fifth) << c.text;
    // Falling back to the second layout is normal, so the failed try with the first must not print
    // anything.
    EXPECT_EQ(console.Text(), "") << c.text;
  }
}

TEST(ReadCoordinateRecord, UnreadableRecordIsReportedWithTypeMinusOne) {
  // Both texts fail in both layouts: 0.1 is no integer type for the first, and the second then
  // meets the "x" or the oversized type.
  const char* texts[] = {
      "O1        0.1,0.2,x,1.0,1,0.5",
      "O1        0.1,0.2,0.3,1.0,1e20,0.5",  // a type that no integer holds
  };
  for (const char* text : texts) {
    ConsoleCapture console;
    CoordinateValues v;
    ReadCoordinateRecord(text, v);
    EXPECT_EQ(v.type, -1) << text;
    std::string echo(text);
    // The message repeats the record as a full 80-column line, so the expected text needs the same
    // trailing blanks.
    echo.resize(80, ' ');
    const std::vector<std::string> expected = {" *** error reading coordinate record ", echo};
    EXPECT_EQ(console.Lines(), expected) << text;
  }
}

// ---------------------------------------------------------------------------------------
// Reflection lines

struct ReflectionCase {
  // Four integers of 4 columns and seven reals of 9 make 16 + 63 = 79 columns.
  std::array<int, 4> integers;
  std::array<float, 7> reals;
  // Expected text without the line end; the cases generated for the round trip leave it empty,
  // since they are checked by reading back.
  const char* line;
};

// The reals have 1, 1, 5, 1, 5, 5 and 4 decimals in fixed point. 1234.5 in the third field would
// need the ten characters of 1234.50000, so it becomes .12345E+4. A minus sign and a two-digit
// exponent each cost a digit, which leaves -3.4e38 with three: -.340E+39. Neighbouring fields may
// touch, so only their columns tell them apart.
const ReflectionCase kReflectionCases[] = {
    {{1, 2, 3, 1},
     {812.4f, 815.0f, 0.12345f, 27.5f, 0.5f, 0.25f, 3.3424f},
     "   1   2   3   1    812.4    815.0  0.12345     27.5  0.50000  0.25000   3.3424"},
    {{-12, 0, 7, 10},
     {0.0f, -0.04f, 0.98765f, 9999999.0f, -1.0f, -0.00001f, 159.9999f},
     " -12   0   7  10      0.0     -0.0  0.98765" "9999999.0 -1.00000 -0.00001 159.9999"},
    // Too wide for fixed point: an exponent form of the same 9 columns.
    {{0, 0, 2, 2},
     {12345678.0f, -98765432.0f, 1234.5f, 1.5e20f, -3.4e38f, -512.0f, 12345.6789f},
     "   0   0   2   2.12346E+8-.9877E+8.12345E+4.1500E+21-.340E+39-.5120E+3.12346E+5"},
    {{999, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, " 999   0   0   0      0.0      0.0  0.00000      0.0  0.00000  0.00000   0.0000"},
};

TEST(ReflectionLine, WritesTheFileLayout) {
  for (const ReflectionCase& c : kReflectionCases) {
    std::ostringstream out;
    EXPECT_EQ(WriteReflectionLine(out, c.integers, c.reals), 0);
    EXPECT_EQ(out.str(), std::string(c.line) + "\n");
    EXPECT_EQ(out.str().size(), 80u);  // 79 columns and the line end
  }
}

TEST(ReflectionLine, WrittenLinesReadBackToTheDigitsWritten) {
  std::ostringstream out;
  // The last table entry is the 999 line; it is left out here and written once after all other
  // cases, so that it ends the list.
  std::vector<ReflectionCase> cases(std::begin(kReflectionCases), std::end(kReflectionCases) - 1);
  // Values all over the range of each field.
  const float magnitudes[] = {0.0f, 3.0e-6f, 0.4f, 7.25f, 81.5f, 999.5f, 1.0e4f, 5.5e6f, 1.0e7f, 2.5e9f, 7.0e15f, 2.5e38f};
  for (float m : magnitudes) {
    for (float sign : {1.0f, -1.0f}) {
      const float v = sign * m;
      // The factors must keep the values finite, because the writer refuses infinity: the largest,
      // 2.5e38 times 1.3, is 3.25e38, below the float limit of about 3.4e38.
      cases.push_back({{4, -5, 6, 3}, {v, v * 1.1f, v, v * 0.9f, v, v * 1.3f, v}, ""});
    }
  }
  for (const ReflectionCase& c : cases) ASSERT_EQ(WriteReflectionLine(out, c.integers, c.reals), 0);
  const int end_line[4] = {999, 0, 0, 0};
  const float zeros[7] = {};
  ASSERT_EQ(WriteReflectionLine(out, end_line, zeros), 0);

  const std::string text = out.str();
  std::istringstream in(text);
  int line_number = 0;
  constexpr int kDecimals[7] = {1, 1, 5, 1, 5, 5, 4};
  for (const ReflectionCase& c : cases) {
    std::array<int, 4> integers{};
    std::array<float, 7> reals{};
    ASSERT_EQ(ReadReflectionLine(in, line_number, integers, reals), kReflectionLineRead);
    EXPECT_EQ(integers, c.integers);
    const std::string line = text.substr(static_cast<std::size_t>(line_number - 1) * 80, 79);
    for (std::size_t i = 0; i < 7; ++i) {
      const float v = c.reals[i];
      // Half a unit of the last fixed-point decimal written, or, for a field written in the
      // exponent form, of the third significant digit (the least that form keeps).
      const bool exponent_form = line.substr(16 + 9 * i, 9).find('E') != std::string::npos;
      // The share of 1e-7 of the value covers float rounding, which outweighs the decimals for
      // larger numbers: 81.5 with 5 decimals gets about 5.0e-6 + 8.2e-6 = 1.3e-5.
      const double fixed = 0.5 * std::pow(10.0, -kDecimals[i]) * 1.0001 + std::fabs(v) * 1.0e-7;
      // Three digits are relatively coarsest at .100, where half a unit is .0005, or 5e-3 of the
      // value.
      const double tolerance = exponent_form ? std::fabs(v) * 5.0e-3 : fixed;
      EXPECT_NEAR(reals[i], v, tolerance) << "line " << line_number << " field " << i + 1;
    }
  }
  std::array<int, 4> integers{};
  std::array<float, 7> reals{};
  EXPECT_EQ(ReadReflectionLine(in, line_number, integers, reals), kReflectionLineRead);
  EXPECT_EQ(integers[0], 999);
  EXPECT_EQ(line_number, static_cast<int>(cases.size()) + 1);
}

TEST(ReflectionLine, RefusesValuesThatCannotBeReadBack) {
  struct Case {
    std::array<int, 4> integers;
    float real;
  };
  // 10000 and -1000 need five characters in a 4-column field; NaN and infinity have no digits to
  // write.
  const Case cases[] = {
      {{10000, 0, 0, 1}, 1.0f},
      {{1, -1000, 0, 1}, 1.0f},
      {{1, 0, 0, 1}, std::numeric_limits<float>::quiet_NaN()},
      {{1, 0, 0, 1}, std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    std::ostringstream out;
    const std::array<float, 7> reals = {1, 2, 0.5f, 3, c.real, 0.5f, 20};
    EXPECT_EQ(WriteReflectionLine(out, c.integers, reals), 1);
    // A refused line must leave nothing in the stream, since a partial one would shift the columns
    // of whatever follows.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(console.Lines().size(), 1u);
  }
}

TEST(ReflectionLine, FailedWriteIsReported) {
  ConsoleCapture console;
  std::ostringstream out;
  // The values themselves are valid, so the failure can only come from the stream.
  out.setstate(std::ios::badbit);
  const std::array<int, 4> integers = {1, 0, 0, 1};
  const std::array<float, 7> reals = {1, 2, 0.5f, 3, 1, 0, 20};
  EXPECT_EQ(WriteReflectionLine(out, integers, reals), 1);
  EXPECT_EQ(console.Lines(), std::vector<std::string>{" *** error writing the reflection file"});
}

TEST(ReflectionLine, ReadsAFileWrittenByTheEngine) {
  std::ifstream in(test::DataPath("records/reflections.fou"));
  ASSERT_TRUE(in.is_open());
  int line_number = 0;
  std::array<int, 4> integers{};
  std::array<float, 7> reals{};
  std::vector<std::array<int, 4>> indices;
  while (true) {
    ASSERT_EQ(ReadReflectionLine(in, line_number, integers, reals), kReflectionLineRead);
    // The 999 line is read with the same status as a reflection, so it has to be tested before the
    // indices are stored.
    if (integers[0] == 999) break;
    indices.push_back(integers);
    if (indices.size() == 3) {
      // '   1   1   1   1  47120.3    412.8  0.16247  46987.1  1.00000  0.00000  28.4430'
      const std::array<float, 7> expected = {47120.3f, 412.8f, 0.16247f, 46987.1f, 1.0f, 0.0f, 28.443f};
      for (std::size_t i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(reals[i], expected[i]);
    }
  }
  const std::vector<std::array<int, 4>> expected = {{1, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}, {2, 0, 0, 1}, {1, 1, 0, 2}};
  EXPECT_EQ(indices, expected);
  // Five reflections and the 999 line, which is counted too.
  EXPECT_EQ(line_number, 6);
}

TEST(ReflectionLine, EndOfFileEndsTheList) {
  const char* texts[] = {
      "",
      "   1   0   0   1    100.0      1.0  0.10000     99.0  1.00000  0.00000  20.0000\n",
      "   1   0   0   1    100.0      1.0  0.10000     99.0  1.00000  0.00000  20.0000",  // no line end
  };
  for (const char* text : texts) {
    ConsoleCapture console;
    std::istringstream in(text);
    int line_number = 0;
    std::array<int, 4> integers{};
    std::array<float, 7> reals{};
    int status = kReflectionLineRead;
    int read = 0;
    while ((status = ReadReflectionLine(in, line_number, integers, reals)) == kReflectionLineRead) {
      ASSERT_NE(integers[0], 999);
      ++read;
    }
    EXPECT_EQ(status, kReflectionFileEnd) << text;
    // No text here contains a 999 line; the reader supplies the value itself.
    EXPECT_EQ(integers[0], 999);
    EXPECT_EQ(read, *text ? 1 : 0);
    // Reading again stays at the end.
    EXPECT_EQ(ReadReflectionLine(in, line_number, integers, reals), kReflectionFileEnd);
    EXPECT_EQ(console.Text(), "");
  }
}

TEST(ReflectionLine, CarriageReturnsAreRemoved) {
  // The carriage return sits in column 80, directly behind the last real, where it must not spoil
  // that number.
  std::istringstream in(
      "   2   1   0   1    512.5     20.0  0.25000    498.0 -1.00000  0.00000  45.1234\r\n"
      " 999   0   0   0      0.0      0.0  0.00000      0.0  0.00000  0.00000   0.0000\r\n");
  int line_number = 0;
  std::array<int, 4> integers{};
  std::array<float, 7> reals{};
  ASSERT_EQ(ReadReflectionLine(in, line_number, integers, reals), kReflectionLineRead);
  EXPECT_EQ(integers, (std::array<int, 4>{2, 1, 0, 1}));
  EXPECT_FLOAT_EQ(reals[6], 45.1234f);
  ASSERT_EQ(ReadReflectionLine(in, line_number, integers, reals), kReflectionLineRead);
  EXPECT_EQ(integers[0], 999);
}

TEST(ReflectionLine, UnreadableLineIsAFailureWithItsLineNumber) {
  struct Case {
    const char* bad;
    const char* why;
  };
  const Case cases[] = {
      {"   1   0   1   1    4x0.0      1.0  0.10000     99.0  1.00000  0.00000  20.0000", "letter in a real"},
      {"   1 0.5   1   1    400.0      1.0  0.10000     99.0  1.00000  0.00000  20.0000", "point in an integer"},
      {"h   k   l   p", "header text"},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    // The bad line stands between two good ones, so the reported number 2 shows that lines read
    // successfully before it were counted.
    std::istringstream in(std::string("   1   0   0   1    100.0      1.0  0.10000     99.0  1.00000  0.00000  20.0000\n") +
                          c.bad + "\n   2   0   0   1    100.0      1.0  0.10000     99.0  1.00000  0.00000  30.0000\n");
    int line_number = 0;
    std::array<int, 4> integers{};
    std::array<float, 7> reals{};
    ASSERT_EQ(ReadReflectionLine(in, line_number, integers, reals), kReflectionLineRead);
    EXPECT_EQ(ReadReflectionLine(in, line_number, integers, reals), kReflectionLineBad) << c.why;
    EXPECT_EQ(integers[0], 999) << c.why;  // loops that stop at h = 999 still stop
    EXPECT_EQ(console.Lines(), std::vector<std::string>{" *** error reading the reflection file at line       2"}) << c.why;
  }
}

}  // namespace
}  // namespace torval
