// LATT and SYMM records: symmetry given as a lattice and explicit operators instead of a
// space-group symbol.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace torval {

// LATT results.
constexpr int kCentricNone = 0, kCentricNo = 1, kCentricYes = 2;
// Lattice codes: 0 none, 1 P, 2 I, 3 R, 4 F, 5 A, 6 B, 7 C.

// Reads the 70 characters of a LATT record (either case): a lattice letter and a word that
// begins with N (non-centrosymmetric) or CE (centrosymmetric), separated by a comma, in either
// order. Never fails; what is not found stays 0.
void ParseLatticeRecord(std::string_view text, int& centric, int& lattice);

// One operator row r = 0, 1, 2 (new x, y, z): coefficients of x, y, z and the translation as
// numerator / denominator (both 0 when there is none).
using SymmetryRowValues = std::array<float, 3>;

// Reads an operator such as "-x+1/2,y,-z" (the data of a SYMM record, which its reader cuts to
// the record's 70 characters, or a file's operator, read whole however long) into three rows
// separated by commas. Translations may be fractions or decimals, with an exponent too
// ("y+5E-1" is y+1/2); whole cells are dropped (keeping the sign: "x+5/4" gives 1/4, "x-1/2"
// -1/2) and the rest is rounded to twelfths and reduced ("x+0.5" gives 1/2, "1/12+x" gives
// 1/12); a number directly before a letter multiplies it. Returns 0; 1, with
// every row 0 and a console line naming the operator, when a piece of it cannot be read (" Cannot
// read 'Q' in symmetry operator X,Y+Q,Z: not read", the first such piece) or a translation or
// coefficient is no finite number in single precision, or when a fourth part follows the third
// (" Symmetry operator X,Y,Z,X has more than three parts: not read"; blanks after a third comma
// are no part), or when a part holds no x, y or z (missing, blank or a number alone: " Symmetry
// operator X,Y has a part without x, y or z: not read") or the rotation has no inverse
// ("X,X,Z … has a rotation without an inverse"). With `problem` given, what does not read is
// said there as SymmetryOperatorProblem says it, and nothing goes to the console.
int ParseSymmetryOperator(std::string_view text, SymmetryRowValues& numerator, SymmetryRowValues& denominator,
                          SymmetryRowValues& xcoef, SymmetryRowValues& ycoef, SymmetryRowValues& zcoef,
                          std::string* problem = nullptr);

// Why the operator `text` does not read as ParseSymmetryOperator reads it ("cannot read 'Q'",
// the first such piece, "it holds a number that is not finite", "it has more than three parts",
// "it has a part without x, y or z" or "it has a rotation without an inverse"); empty when it
// reads. Writes nothing on the console.
std::string SymmetryOperatorProblem(std::string_view text);

}  // namespace torval
