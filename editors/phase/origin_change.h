// Origin change for the 24 centrosymmetric space groups with two origin choices: the group is
// recognised from its symbol, and one shift, added to every atom of the phase, takes
// coordinates given for origin choice 1 to origin choice 2 (the origin at the centre of
// symmetry, the setting the space-group library builds).
#pragma once

#include <array>
#include <string>

#include "import/origin_choice.h"
#include "records/fixed_text.h"
#include "project/project.h"

namespace torval {

struct OriginShift {
  int origin_group = 0;     // entry 1..24 of the origin table; 0 when the group has one origin
  Reals1<3> origin_shift{};  // added to x, y, z
};

extern OriginShift g_origin_shift;
void ResetOriginShift();

// The Change Origin dialog without its window: the three field texts it shows for
// OriginShift.origin_shift (6 decimals, trailing zeros dropped), and its OK, which takes the
// shift from the three field texts (ReadFieldReal: an empty field reads 0) and sets
// EditorRequests.dialog_result to 1; a field that does not read as a number is named in the
// result, and nothing is taken. Cancel sets the result to 0 and reads nothing.
std::array<std::string, 4> OriginShiftFieldTexts();  // [1..3]
std::string AcceptOriginShiftFields(const std::array<std::string, 4>& fields);
void CancelOriginShiftDialog();

// Adds `shift` to x, y, z of every atom of `phase`; coordinates are not brought back into
// [0, 1) and nothing else changes. False when the phase's atoms cannot be located.
bool ShiftPhaseOrigin(int phase, const Reals1<3>& shift);

// The phase dialog's Change origin command after the dialog: when EditorRequests.dialog_result
// is 1, OriginShift.origin_shift is added to the atoms of the current phase.
void ApplyConfirmedOriginShift();

}  // namespace torval
