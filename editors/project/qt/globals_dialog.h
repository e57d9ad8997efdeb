// Dialog 2260 "Edit globals (check to refine)", the window of the Globals editor.
#pragma once

#include "editors/project/globals_editor.h"
#include "editors/project/qt/state_dialog.h"

namespace torval {

class GlobalsDialogWindow : public StateDialog {
 public:
  explicit GlobalsDialogWindow(GlobalsDialog& model, QWidget* parent = nullptr);

 protected:
  void Command(int id) override { ShowMessage(model_.Command(id)); }
  DialogMessage Finish(int button) override { return model_.Finish(button); }
  void CancelModel() override { model_.Cancel(); }

 private:
  GlobalsDialog& model_;
};

// Runs the Globals editor with this window; returns what EditGlobalsRecords returns.
int RunGlobalsEditor();

}  // namespace torval
