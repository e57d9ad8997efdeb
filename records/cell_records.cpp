/*
 * Converts fixed-column text to numbers and back for cell records, coordinate records and
 * reflection lines. Each reader sets defaults before it parses, so outputs do not carry over
 * values from an earlier record. The coordinate reader tries a second layout when the first does
 * not suit. The reflection writer checks its values, then chooses fixed or exponent form field by
 * field, so that the columns stay where the reader expects them. Failures come back as a result
 * code or a type of -1, and all but those of the cell reader also give console lines.
 */
#include "records/cell_records.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"

namespace torval {
namespace {

// Record data never holds more than one record line.
std::string_view RecordData(std::string_view text) { return text.substr(0, std::min<std::size_t>(text.size(), kRecordWidth)); }

// Decimals of the seven reals in file order. They must agree with line_layout in
// WriteReflectionLine, because the width test uses this table while ordinary lines are written
// with that layout.
constexpr int kReflectionDecimals[7] = {1, 1, 5, 1, 5, 5, 4};
constexpr int kReflectionRealWidth = 9;

// The exponent field of 9 columns that keeps the most digits of `value`.
std::string ExponentItem(float value) {
  // Decimals count down, and a one-digit exponent is tried before a two-digit one, so the first
  // field that is not starred has the most decimals that fit.
  for (int decimals = 5; decimals >= 1; --decimals) {
    for (int exponent_digits = 1; exponent_digits <= 2; ++exponent_digits) {
      const std::string field = FormatExponentField(value, kReflectionRealWidth, decimals, exponent_digits);
      if (field.front() != '*') {
        return "E9." + std::to_string(decimals) + "E" + std::to_string(exponent_digits);
      }
    }
  }
  return {};  // not reached for finite floats
}

}  // namespace

int ReadCellRecord(std::string_view text, std::span<float, 6> cell, float* code) {
  static const Layout layout("(7F10.0)");
  float v[7] = {0, 0, 0, 0, 0, 0, 0};
  const bool read = ReadFields(RecordData(text), layout, {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]});
  // A first value below 2.5 is always a leading code, never a cell edge.
  const int first = v[0] < 2.5f ? 1 : 0;
  if (first == 1 && code != nullptr) *code = v[0];
  // With 1.5, 5.4, 5.4, 6.1 the 1.5 is the code, first is 1 and the edges are 5.4, 5.4, 6.1. With
  // 5.4 in front, first is 0 and v[6] goes unused. An empty record has v[0] = 0, which counts as a
  // code, and its edges stay 0.
  for (int i = 0; i < 6; ++i) cell[static_cast<std::size_t>(i)] = v[first + i];
  for (std::size_t i = 3; i < 6; ++i) {
    if (cell[i] == 0.0f) cell[i] = 90.0f;
  }
  return read ? 0 : 1;
}

void ReadCoordinateRecord(std::string_view text, CoordinateValues& values) {
  // Reals read as the engine reads an XYZ record: a value without a decimal point is taken
  // whole ("1" is 1), never with implied decimals.
  static const Layout with_type("(A4,6X,I4,5F9.0)");
  static const Layout type_as_real("(A4,6X,6F10.0)");
  static const Layout error_line("(' *** error reading coordinate record ')");
  static const Layout record_line("(A80)");
  const std::string_view data = RecordData(text);
  values = CoordinateValues{};
  values.type = 0;
  if (ReadFields(data, with_type,
                 {&values.label, &values.type, &values.x, &values.y, &values.z, &values.fourth, &values.fifth}) &&
      values.type >= 1) {
    return;
  }
  float t = 0.0f;
  // The bound keeps the rounded type within int, since converting a larger float would be
  // undefined; a NaN fails the comparison too. Types below 1 are accepted here, unlike in the
  // first layout.
  if (ReadFields(data, type_as_real, {&values.label, &values.x, &values.y, &values.z, &values.fourth, &t, &values.fifth}) &&
      std::fabs(t) < 1.0e9f) {
    values.type = static_cast<int>(std::round(t));  // halves away from zero
    return;
  }
  RecordLine echo;
  echo.AssignCut(data);
  WriteConsoleLine(FormatFields(error_line, {}));
  WriteConsoleLine(FormatFields(record_line, {echo}));
  values.type = -1;
}

int WriteReflectionLine(std::ostream& file, std::span<const int, 4> integers, std::span<const float, 7> reals) {
  static const Layout line_layout("(4I4,2F9.1,F9.5,F9.1,2F9.5,6F9.4)");
  static const Layout refused("(' *** reflection line not written, a value is out of range:',4I12)");
  static const Layout write_error("(' *** error writing the reflection file')");
  PumpMessages();
  bool writable = true;
  // The limits are what four columns hold: -999 spends one on the sign, and 10000 would need five.
  for (const int n : integers) writable = writable && n >= -999 && n <= 9999;
  for (const float r : reals) writable = writable && std::isfinite(r);
  if (!writable) {
    WriteConsoleLine(FormatFields(refused, {integers[0], integers[1], integers[2], integers[3]}));
    return 1;
  }
  const FieldArg args[11] = {integers[0], integers[1], integers[2], integers[3], reals[0], reals[1],
                             reals[2],    reals[3],    reals[4],    reals[5],    reals[6]};
  // Fields too wide for fixed point take an exponent form of the same width.
  bool wide[7] = {};
  bool any_wide = false;
  for (std::size_t i = 0; i < 7; ++i) {
    // A trial format shows whether the real fits, a leading star meaning it does not. For
    // reals[2], with five decimals, 123.45678 fills the nine columns exactly, while 1234.5 would
    // need ten as 1234.50000.
    wide[i] = FormatFixedField(reals[i], kReflectionRealWidth, kReflectionDecimals[i]).front() == '*';
    any_wide = any_wide || wide[i];
  }
  std::string line;
  if (any_wide) {
    std::string items = "(4I4";
    for (std::size_t i = 0; i < 7; ++i) {
      items += wide[i] ? "," + ExponentItem(reals[i]) : ",F9." + std::to_string(kReflectionDecimals[i]);
    }
    line = FormatFields(Layout(items + ")"), args);
  } else {
    line = FormatFields(line_layout, args);
  }
  file << line << '\n';
  // This tests the state of the stream, so an earlier failure also gives 1, and text still
  // buffered can fail later.
  if (!file) {
    WriteConsoleLine(FormatFields(write_error, {}));
    return 1;
  }
  return 0;
}

bool IsReflectionLine(std::string_view line) {
  static const Layout fields("(4I4,7F9.0)");
  return LineFitsNumberLayout(line, fields);
}

int ReadReflectionLine(std::istream& file, int& line_number, std::span<int, 4> integers, std::span<float, 7> reals) {
  static const Layout line_layout("(4I4,12F9.0)");
  static const Layout bad_line("(' *** error reading the reflection file at line',I8)");
  PumpMessages();
  for (int& n : integers) n = 0;
  for (float& r : reals) r = 0.0f;
  std::string line;
  if (!ReadLineCut(file, line, kPathWidth)) {
    integers[0] = 999;
    if (file.bad()) {
      WriteConsoleLine(FormatFields(bad_line, {line_number + 1}));
      return kReflectionLineBad;
    }
    return kReflectionFileEnd;
  }
  ++line_number;
  if (!ReadFields(line, line_layout,
                  {&integers[0], &integers[1], &integers[2], &integers[3], &reals[0], &reals[1], &reals[2], &reals[3],
                   &reals[4], &reals[5], &reals[6]})) {
    WriteConsoleLine(FormatFields(bad_line, {line_number}));
    // Set after the read, which may already have stored a first integer from the bad line.
    integers[0] = 999;
    return kReflectionLineBad;
  }
  return kReflectionLineRead;
}

}  // namespace torval
