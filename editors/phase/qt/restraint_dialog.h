// "Setup restraints" (dialog 2520): distance restraints around a central atom of the phase,
// built from the images found in a distance window, on a working copy of RestraintList that OK
// keeps and Cancel drops.
#pragma once

#include <QDialog>

class QListWidget;

namespace torval {

class SetupRestraintsDialog : public QDialog {
 public:
  explicit SetupRestraintsDialog(QWidget* parent = nullptr);

 private:
  void ListRestraints();
  void Search();
  void Add();
  void Delete();
  void Report(int result);

  QListWidget* centres_ = nullptr;
  QListWidget* candidates_ = nullptr;
  QListWidget* restraints_ = nullptr;
};

}  // namespace torval
