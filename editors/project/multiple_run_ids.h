// Control ids of the Multiple run dialog (dialog 816). OK and Cancel are in
// editors/dialog_button_ids.h.
#pragma once

#include "editors/dialog_button_ids.h"

namespace torval::multiple_run_ids {

// Relaxation factors.
constexpr int kAtomic = 811;
constexpr int kProfile = 812;
constexpr int kOthers = 813;
constexpr int kThermal = 814;
constexpr int kApply = 815;
// Two-theta zero with its refine box, and the number of background parameters.
constexpr int kZero = 818;
constexpr int kRefine = 819;
constexpr int kTerms = 820;

}  // namespace torval::multiple_run_ids
