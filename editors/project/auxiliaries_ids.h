// Control ids of the Auxiliaries dialog (dialog 2539). OK and Cancel are in
// editors/dialog_button_ids.h; Apply stands at the Refine button's id.
#pragma once

#include "editors/dialog_button_ids.h"

namespace torval::auxiliaries_ids {

// Fourier calculation: type of synthesis (five radio buttons), scan levels, data limits and
// scaling, summation limits and the plot title with its "Def." box.
constexpr int kTypeFirst = 540;
constexpr int kTypeLast = 544;
constexpr int kScanPositive = 545;
constexpr int kScanNegative = 546;
constexpr int kMinSinThetaLambda = 547;
constexpr int kMaxSinThetaLambda = 548;
constexpr int kSigmaCutoff = 549;
constexpr int kF000 = 550;
constexpr int kMinX = 551;
constexpr int kMaxX = 552;
constexpr int kMinY = 553;
constexpr int kMaxY = 554;
constexpr int kMinZ = 555;
constexpr int kMaxZ = 556;
constexpr int kTitle = 557;
constexpr int kDefault = 558;
// Distances and angles.
constexpr int kMinDistance = 559;
constexpr int kMaxDistance = 560;
constexpr int kMinAngleDistance = 561;
constexpr int kMaxAngleDistance = 562;
// Table program: decimals and the temperature factor type.
constexpr int kCoordinateDecimals = 563;
constexpr int kOccupancyDecimals = 564;
constexpr int kAnisotropicDecimals = 565;
constexpr int kBeta = 566;
constexpr int kU = 567;
// Crystallinity: limits, the value (always disabled) and Calculate.
constexpr int kLow = 568;
constexpr int kHigh = 569;
constexpr int kValue = 570;
constexpr int kCalculate = 571;
constexpr int kApply = kRefineButton;

}  // namespace torval::auxiliaries_ids
