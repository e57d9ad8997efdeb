// Readers of the CELL and coordinate records, and the writer and reader of the lines of the
// Fourier reflection file.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

#include "records/fixed_text.h"

namespace torval {

// Reads the data of a CELL record (numbers from column 1, usually a comma list; at most 80
// characters are looked at) as seven reals of 10 columns. A first value below 2.5 is a
// leading code: it is passed over (and stored in *code when given; *code is left alone
// otherwise) and the cell is values 2 to 7; otherwise the cell is values 1 to 6. An angle
// of 0 becomes 90, so missing angles are right angles.
// Returns 0, or 1 when the text does not read as numbers; the cell is filled in either case
// (fields after the one that failed read as 0).
int ReadCellRecord(std::string_view text, std::span<float, 6> cell, float* code = nullptr);

// Reads the data of a coordinate record ("XYZ " and the like: the label in columns 1-4,
// numbers from column 11): first as label, atom type (I4) and five reals of 9 columns, each
// taken whole as the engine takes it (a value without a decimal point has no implied
// decimals: "1" is 1); when that fails or gives a type below 1, as label and six reals of
// 10 columns, the fifth of which is the type (rounded half away from zero) and the sixth the
// fifth value. When neither reads, two console lines report the record and type is -1.
struct CoordinateValues {
  LabelText label;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float fourth = 0.0f;  // occupancy in "XYZ " records
  float fifth = 0.0f;   // isotropic B in "XYZ " records
  int type = -1;
};
void ReadCoordinateRecord(std::string_view text, CoordinateValues& values);

// Appends one line of the Fourier reflection file: the four integers in 4 columns each and
// the seven reals in 9 columns with 1, 1, 5, 1, 5, 5 and 4 decimals (79 characters), then
// LF. A real too wide for its fixed-point field is written in an exponent form of the same
// 9 columns, so that the reader gets it back. Returns 0; 1 (with a console line, nothing
// written) for an integer that does not fit 4 columns or a real that is not finite, and 1
// when the stream fails.
int WriteReflectionLine(std::ostream& file, std::span<const int, 4> integers, std::span<const float, 7> reals);

// Whether `line` (without its line end) is a line as WriteReflectionLine writes it: four
// integers in 4 columns, then seven reals in 9 columns each with its point, 79 characters.
bool IsReflectionLine(std::string_view line);

// Results of ReadReflectionLine.
constexpr int kReflectionLineRead = 0;   // a line was read (integers[0] is 999 on the end line)
constexpr int kReflectionFileEnd = 1;    // the file has no further line; integers[0] is 999
constexpr int kReflectionLineBad = -2;   // the line does not read; integers[0] is 999

// Reads the next line of a Fourier reflection file with (4I4,12F9.0): four integers and the
// first seven reals; the point written in each real field decides its value. A trailing CR
// is removed. `line_number` counts the lines read (start it at 0). At the end of the file
// and for a line that does not read, integers[0] becomes 999, so that loops that run until
// h = 999 stop; a line that does not read also gives a console line with its number and the
// result kReflectionLineBad, so that callers can tell it from the end.
int ReadReflectionLine(std::istream& file, int& line_number, std::span<int, 4> integers, std::span<float, 7> reals);

}  // namespace torval
