// Control ids of "Add new phase" (dialog 780): where the new phase comes from and the file it
// is read from. OK and Cancel are the editors' shared buttons (editors/dialog_button_ids.h).
#pragma once

namespace torval {

constexpr int kAddPhaseDialogId = 780;
constexpr int kAddPhaseInputFormId = 105;
constexpr int kAddPhaseFromDefaultsId = 781;
constexpr int kAddPhaseFromProjectId = 782;
constexpr int kAddPhaseFromCifId = 783;
constexpr int kAddPhaseFileId = 784;
constexpr int kAddPhaseBrowseId = 785;

}  // namespace torval
