// Control ids of the phase dialog's four atom dialogs: "Edit atomic parameters and codewords"
// (dialog 2320), "Add atomic parameters and codewords" (2490), "Delete atom(s)" (2360) and
// "Move / copy atom(s)" (2365). OK and Cancel are in editors/dialog_button_ids.h.
#pragma once

#include "editors/dialog_button_ids.h"

namespace torval {

// The edit dialog; the add dialog has the same fields at ids kAddAtomIdOffset higher.
constexpr int kAtomLabelId = 321;
constexpr int kAtomTypeId = 322;
constexpr int kAtomXId = 323;          // x, y, z, occupancy, B: 323..327
constexpr int kAtomCodewordXId = 328;  // their codewords: 328..332
constexpr int kAnisotropicBoxId = 333;
constexpr int kAtomBetaId = 334;          // b11, b22, b33, b12, b13, b23: 334..339
constexpr int kAtomCodewordBetaId = 340;  // their codewords: 340..345
constexpr int kAddAtomIdOffset = 170;
// The add dialog's buttons.
constexpr int kAtomAddButtonId = 516;
constexpr int kAtomInsertButtonId = 517;

// Delete atom(s): the range of the phase's atoms.
constexpr int kDeleteRangeGroupId = 105;
constexpr int kDeleteFirstId = 361;
constexpr int kDeleteLastId = 362;

// Move / copy atom(s): the range and the position it goes to.
constexpr int kMoveRangeGroupId = 207;
constexpr int kMoveFirstId = 366;
constexpr int kMoveLastId = 367;
constexpr int kMoveDestinationId = 368;
constexpr int kMoveButtonId = 369;
constexpr int kCopyButtonId = 370;

}  // namespace torval
