// Dialog 2539 "Auxiliary controls", the window of the Auxiliaries editor.
#pragma once

#include "editors/project/auxiliaries_editor.h"
#include "editors/project/qt/state_dialog.h"

namespace torval {

class AuxiliaryDialogWindow : public StateDialog {
 public:
  explicit AuxiliaryDialogWindow(AuxiliaryDialog& model, QWidget* parent = nullptr);

 protected:
  void Command(int id) override { ShowMessage(model_.Command(id)); }
  DialogMessage Finish(int button) override { return model_.Finish(button); }
  void CancelModel() override { model_.Cancel(); }

 private:
  AuxiliaryDialog& model_;
};

// Runs the Auxiliaries editor with this window; returns what EditAuxiliaryRecords returns.
int RunAuxiliariesEditor();

}  // namespace torval
