// Control ids of the Globals dialog, "Edit globals (check to refine)" (dialog 2260). OK, Cancel
// and the run buttons are in editors/dialog_button_ids.h.
#pragma once

#include "editors/dialog_button_ids.h"

namespace torval::globals_ids {

// Two-theta zero: constant and linear term with their refine boxes.
constexpr int kZero = 261;
constexpr int kLinear = 262;
constexpr int kZeroBox = 263;
constexpr int kLinearBox = 264;
// Axial divergence.
constexpr int kSource = 265;
constexpr int kDetector = 266;
constexpr int kSourceBox = 267;
constexpr int kDetectorBox = 268;
// Wavelength.
constexpr int kLambda = 306;
constexpr int kEsd = 307;
constexpr int kLambdaBox = 308;
constexpr int kUpdate = 309;
// Background coefficient i (1..25) at kFirstCoefficient - 1 + i, its box at
// kFirstCoefficientBox - 1 + i; Clear of column c (1..5, five coefficients each) at
// kFirstClear - 1 + c.
constexpr int kFirstCoefficient = 269;
constexpr int kFirstCoefficientBox = 2284;
constexpr int kFirstClear = 2309;
constexpr int kLastClear = 2313;

}  // namespace torval::globals_ids
