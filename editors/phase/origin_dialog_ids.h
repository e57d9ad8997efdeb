// Control ids of "Change Origin" (dialog 850). OK and Cancel are in editors/dialog_button_ids.h.
#pragma once

#include "editors/dialog_button_ids.h"

namespace torval {

constexpr int kOriginHeadingId = 104;
constexpr int kOriginShiftXId = 851;  // x, y, z: 851..853

}  // namespace torval
