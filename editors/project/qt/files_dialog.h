// Dialog 2400 "Edit files", the window of the Files editor.
#pragma once

#include "editors/project/files_editor.h"
#include "editors/project/qt/state_dialog.h"

namespace torval {

class FilesDialogWindow : public StateDialog {
 public:
  explicit FilesDialogWindow(FilesDialog& model, QWidget* parent = nullptr);

 protected:
  void Command(int id) override;
  DialogMessage Finish(int button) override;
  void CancelModel() override { model_.Cancel(); }

 private:
  FilesDialog& model_;
};

// Runs the Files editor with this window; returns what EditFilesRecords returns.
int RunFilesEditor();

}  // namespace torval
