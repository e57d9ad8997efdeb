// Control ids of the phase dialog, "Edit parameters and codewords" (dialog 2426). A value with
// a codeword has its codeword field at the next id. OK, Cancel and the run buttons are in
// editors/dialog_button_ids.h.
#pragma once

#include "editors/dialog_button_ids.h"

namespace torval {

constexpr int kPhaseTitleId = 486;
constexpr int kSpaceGroupId = 488;

// Values with their codewords.
constexpr int kScaleId = 431;
constexpr int kOverallBId = 433;
constexpr int kAsymmetryId = 435;
constexpr int kOrientationPar1Id = 437;
constexpr int kOrientationPar2Id = 831;

// The twelve cell fields in id order: a 439, its codeword 440, b 441, 442, c 443, 444,
// alpha 445, 446, beta 447, 448, gamma 449, 450.
constexpr int kCellAId = 439;
constexpr int kCellBId = 441;
constexpr int kCellCId = 443;
constexpr int kCellAlphaId = 445;
constexpr int kCellBetaId = 447;
constexpr int kCellGammaId = 449;
constexpr int kCellFieldFirstId = kCellAId;
constexpr int kCellFieldCount = 12;

// Full width at half maximum.
constexpr int kFwhmUId = 451;
constexpr int kFwhmVId = 453;
constexpr int kFwhmWId = 455;
constexpr int kRightFwhmUId = 457;
constexpr int kRightFwhmVId = 459;
constexpr int kRightFwhmWId = 461;
constexpr int kStrainId = 427;
constexpr int kSizeId = 429;

// Peak shape (Lorentzian fraction).
constexpr int kShapeG1Id = 463;
constexpr int kShapeG2Id = 465;
constexpr int kShapeG3Id = 467;
constexpr int kRightShapeG1Id = 469;
constexpr int kRightShapeG2Id = 471;
constexpr int kRightShapeG3Id = 473;
constexpr int kMoreShapeId = 686;

// Vectors of three fields at consecutive ids.
constexpr int kOrientationVector1Id = 483;
constexpr int kOrientationVector2Id = 833;
constexpr int kVoigtVectorId = 790;

// Shown only.
constexpr int kFormulaWeightId = 684;
constexpr int kMultiplicityId = 685;
constexpr int kVolumeId = 836;
constexpr int kDensityId = 837;

// The atom list and its commands.
constexpr int kAtomListId = 475;
constexpr int kEditAtomId = 476;
constexpr int kAddAtomId = 477;
constexpr int kMoveAtomsId = 478;
constexpr int kDeleteAtomsId = 479;
constexpr int kResetOccupanciesId = 425;
constexpr int kResetOccupancyFlagsId = 426;
constexpr int kChangeOriginId = 838;
constexpr int kSetupRestraintsId = 489;

// Group boxes.
constexpr int kUnitCellGroupId = 167;
constexpr int kFwhmGroupId = 168;
constexpr int kPeakShapeGroupId = 169;
constexpr int kAtomsGroupId = 174;
constexpr int kOrientationGroupId = 176;

}  // namespace torval
