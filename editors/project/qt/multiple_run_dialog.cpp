/*
 * Builds the small window for relaxation factors, the two-theta zero and the number of background
 * parameters, and runs it on the model that EditMultipleRunControl provides. Entries and buttons
 * are tied to the model by control id.
 */
#include "editors/project/qt/multiple_run_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/project/multiple_run_ids.h"
#include "workbench/modal_dialogs.h"

namespace torval {

namespace {
using namespace multiple_run_ids;
}  // namespace

MultipleRunDialogWindow::MultipleRunDialogWindow(MultipleRunDialog& model, QWidget* parent)
    : StateDialog(MultipleRunDialog::kTemplate, MultipleRunDialog::kCaption, model.state, parent), model_(model) {
  constexpr int kNumberWidth = 9;
  auto* layout = new QVBoxLayout(this);
  QGridLayout* grid = nullptr;
  // Group returns the box and points grid at its layout. The box is kept in a variable because
  // grid moves on to the second group below.
  QGroupBox* relax = Group("Parameter Relaxation Factors", grid);
  AddField(grid, 0, 0, "Atomic", Edit(kAtomic, kNumberWidth));
  AddField(grid, 0, 2, "Thermal", Edit(kThermal, kNumberWidth));
  AddField(grid, 1, 0, "Profile", Edit(kProfile, kNumberWidth));
  AddField(grid, 1, 2, "Others", Edit(kOthers, kNumberWidth));
  layout->addWidget(relax);
  QGroupBox* globals = Group("Global parameters", grid);
  AddField(grid, 0, 0, "Two-theta zero", Edit(kZero, kNumberWidth));
  // The refine box has no text; its place in row 0 ties it to the two-theta zero.
  grid->addWidget(Check(kRefine), 0, 2);
  AddField(grid, 1, 0, "No. of background parameters", Edit(kTerms, kNumberWidth));
  grid->setColumnStretch(3, 1);
  layout->addWidget(globals);
  layout->addLayout(ButtonRow({FinishButton(kOkButton, "OK"), FinishButton(kApply, "Apply"), CancelButton()}));
  Refresh();
}

int RunMultipleRunControl() {
  return EditMultipleRunControl([](MultipleRunDialog& model) {
    MultipleRunDialogWindow window(model);
    // The opening notice comes from this model, so it must be read while the model is at hand in
    // the callback.
    window.ShowOpeningNotice(model.Notice());
    RunModalDialog(window);
  });
}

}  // namespace torval
