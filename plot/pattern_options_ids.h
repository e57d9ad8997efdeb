// Control ids of "Pattern plot options" (dialog 2573), what the pattern plot draws (GraphView's
// options). OK and Cancel are the editors' shared buttons (editors/dialog_button_ids.h).
#pragma once

namespace torval {

constexpr int kIdRawData = 574;
constexpr int kIdSum = 575;
constexpr int kIdDifference = 576;
constexpr int kIdBackground = 577;
constexpr int kIdBraggPositions = 578;
constexpr int kIdCalculatedGroup = 105;
constexpr int kIdPhase1 = 350;  // Phase 1 … Phase 10: 350 … 359

}  // namespace torval
