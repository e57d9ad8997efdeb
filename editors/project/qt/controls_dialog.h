// Dialog 2210 "Edit controls", the window of the Controls editor, and the windows of its list
// editors 2381 "Polynomial calibration coefficients", 2372 "Atom types" and 2390 "Excluded
// region(s)".
#pragma once

#include "editors/project/controls_editor.h"
#include "editors/project/list_editors.h"
#include "editors/project/qt/state_dialog.h"

class QListWidget;

namespace torval {

class ListEditorWindow : public StateDialog {
 public:
  explicit ListEditorWindow(ListEditor& model, QWidget* parent = nullptr);

  // The list box's lines as the model gives them (number, tab, value).
  QStringList ModelLines() const;

 protected:
  void Command(int id) override;
  DialogMessage Finish(int button) override;
  void CancelModel() override {}

 private:
  void FillList();

  ListEditor& model_;
  QListWidget* list_ = nullptr;
};

class ControlsDialogWindow : public StateDialog {
 public:
  explicit ControlsDialogWindow(ControlsDialog& model, QWidget* parent = nullptr);

 protected:
  void Command(int id) override;
  DialogMessage Finish(int button) override { return model_.Finish(button); }
  void CancelModel() override { model_.Cancel(); }

 private:
  ControlsDialog& model_;
};

// Runs the Controls editor with this window; returns what EditControlsRecords returns.
int RunControlsEditor();

}  // namespace torval
