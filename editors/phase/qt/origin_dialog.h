// "Change Origin" (dialog 850): the shift added to every atom of the phase, shown from
// OriginShift.origin_shift and editable; EditorRequests.dialog_result 1 after OK, 0 after Cancel.
#pragma once

#include <QDialog>

namespace torval {

class ChangeOriginDialog : public QDialog {
 public:
  explicit ChangeOriginDialog(QWidget* parent = nullptr);
  void done(int result) override;

 private:
  bool accepted_ = false;
};

}  // namespace torval
