// Cell constraints of the Laue class: the angles that the class fixes (90 or 120 degrees,
// codeword 0), lengths made equal to a, and which cell fields stay editable.
#pragma once

#include <array>
#include <string>

#include "records/fixed_text.h"

namespace torval {

// The phase dialog's twelve cell fields, in control-id order: a 439, codeword of a 440, b 441,
// 442, c 443, 444, alpha 445, 446, beta 447, 448, gamma 449, 450.
constexpr int kCellFieldFirstId = 439;
constexpr int kCellFieldCount = 12;

// The cell fields as the dialog holds them: texts and enabled states, [k] for control id
// 438 + k (k = 1..12).
struct CellDialogFields {
  std::array<std::string, kCellFieldCount + 1> text{};
  std::array<bool, kCellFieldCount + 1> enabled{};
  std::string& Text(int id) { return text[static_cast<std::size_t>(id - kCellFieldFirstId + 1)]; }
  bool& Enabled(int id) { return enabled[static_cast<std::size_t>(id - kCellFieldFirstId + 1)]; }
};

// The code ApplyCellSymmetryConstraints takes for a symbol on rhombohedral axes (R 3 R, R -3 C R):
// a = b = c and alpha = beta = gamma.
constexpr int kRhombohedralAxesCode = 17;

// The constraint code of `symbol` as typed: its Laue code (1..16, lower case allowed), or
// kRhombohedralAxesCode when it names a group on rhombohedral axes.
int CellConstraintCode(const SymbolText& symbol);

// Applies the constraints of `laue_code` (1..16, from GetLaueClassFromSymbol) to the fields and
// to the angles and angle codewords of `phase` in PhaseTable. Lengths copied from a are shown
// with `length_decimals` decimals and reach PhaseTable only when the dialog reads its fields.
void ApplyCellSymmetryConstraints(CellDialogFields& fields, int length_decimals, int phase, int laue_code);

}  // namespace torval
