#include "editors/project/qt/multiple_run_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "workbench/dialog_helpers.h"

namespace torval {

MultipleRunDialogWindow::MultipleRunDialogWindow(MultipleRunDialog& model, QWidget* parent)
    : StateDialog(MultipleRunDialog::kTemplate, MultipleRunDialog::kCaption, model.state, parent), model_(model) {
  constexpr int kNumberWidth = 9;
  auto* layout = new QVBoxLayout(this);
  QGridLayout* grid = nullptr;
  QGroupBox* relax = Group("Parameter Relaxation Factors", grid);
  AddField(grid, 0, 0, "Atomic", Edit(811, kNumberWidth));
  AddField(grid, 0, 2, "Thermal", Edit(814, kNumberWidth));
  AddField(grid, 1, 0, "Profile", Edit(812, kNumberWidth));
  AddField(grid, 1, 2, "Others", Edit(813, kNumberWidth));
  layout->addWidget(relax);
  QGroupBox* globals = Group("Global parameters", grid);
  AddField(grid, 0, 0, "Two-theta zero", Edit(818, kNumberWidth));
  grid->addWidget(Check(819), 0, 2);
  AddField(grid, 1, 0, "No. of background parameters", Edit(820, kNumberWidth));
  grid->setColumnStretch(3, 1);
  layout->addWidget(globals);
  layout->addLayout(ButtonRow({FinishButton(1, "OK"), FinishButton(815, "Apply"), CancelButton()}));
  Refresh();
}

int RunMultipleRunControl() {
  return EditMultipleRunControl([](MultipleRunDialog& model) {
    MultipleRunDialogWindow window(model);
    RunModalDialog(window);
  });
}

}  // namespace torval
