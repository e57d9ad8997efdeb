// Control ids of the buttons that the editors' dialogs share: OK and Cancel, and the three run
// buttons that close a dialog and start a run on the records just written.
#pragma once

namespace torval {

constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;
constexpr int kRefineButton = 704;
constexpr int kCompareButton = 705;
constexpr int kCalculateButton = 706;

}  // namespace torval
