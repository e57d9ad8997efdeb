// Dialog 816 "Multiple Run Control", the window of the Multiple-run control.
#pragma once

#include "editors/project/multiple_run.h"
#include "editors/project/qt/state_dialog.h"

namespace torval {

class MultipleRunDialogWindow : public StateDialog {
 public:
  explicit MultipleRunDialogWindow(MultipleRunDialog& model, QWidget* parent = nullptr);

 protected:
  void Command(int id) override { model_.Command(id); }
  DialogMessage Finish(int button) override { return model_.Finish(button); }
  void CancelModel() override { model_.Cancel(); }

 private:
  MultipleRunDialog& model_;
};

// Runs the Multiple-run control with this window; returns what EditMultipleRunControl returns.
int RunMultipleRunControl();

}  // namespace torval
