// Control ids of the Controls dialog's list editors: polynomial calibration coefficients
// (dialog 2381), atom types (2372) and excluded regions (2390). OK and Cancel are in
// editors/dialog_button_ids.h.
#pragma once

#include "editors/dialog_button_ids.h"

namespace torval {

// The ids of one list editor.
struct ListEditorIds {
  int dialog;
  int list;
  int value;        // the edit field (the low limit for regions)
  int high;         // regions: the high limit; 0 otherwise
  int change, add, insert, remove;
};

constexpr ListEditorIds kCoefficientIds{2381, 382, 383, 0, 384, 385, 386, 387};
constexpr ListEditorIds kAtomTypeIds{2372, 373, 374, 0, 375, 376, 377, 378};
constexpr ListEditorIds kRegionIds{2390, 391, 392, 393, 394, 395, 396, 397};

}  // namespace torval
