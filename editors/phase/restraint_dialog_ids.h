// Control ids of "Setup restraints" (dialog 2520). OK and Cancel are in
// editors/dialog_button_ids.h.
#pragma once

#include "editors/dialog_button_ids.h"

namespace torval {

// Type of restraint.
constexpr int kRestraintTypeGroupId = 101;
constexpr int kSingleBondId = 521;
constexpr int kTetrahedronId = 522;
constexpr int kOctahedronId = 523;

// The distance window, the ideal distance and the weight, each with its label.
constexpr int kMinDistanceLabelId = 105;
constexpr int kMinDistanceId = 524;
constexpr int kMaxDistanceLabelId = 107;
constexpr int kMaxDistanceId = 525;
constexpr int kIdealDistanceLabelId = 109;
constexpr int kIdealDistanceId = 526;
constexpr int kRestraintWeightLabelId = 111;
constexpr int kRestraintWeightId = 527;

// Central atom, candidates and the restraints built.
constexpr int kCentralAtomGroupId = 115;
constexpr int kCentralAtomListId = 528;
constexpr int kSearchButtonId = 529;
constexpr int kLigandGroupId = 116;
constexpr int kCandidateListId = 530;
constexpr int kAddRestraintButtonId = 531;
constexpr int kRestraintCodingGroupId = 119;
constexpr int kRestraintListId = 532;
constexpr int kDeleteRestraintButtonId = 533;

}  // namespace torval
