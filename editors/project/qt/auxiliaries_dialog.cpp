/*
 * Lays out the auxiliary settings window and opens it over an AuxiliaryDialog model. The
 * constructor creates the controls under the ids in auxiliaries_ids, groups them in nested grids
 * and ends with Refresh. From then on the window holds no settings logic of its own: commands,
 * finishing and cancelling are passed on to the model. RunAuxiliariesEditor hands
 * EditAuxiliaryRecords a callback that shows the window for the model it receives.
 */
#include "editors/project/qt/auxiliaries_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/project/auxiliaries_ids.h"
#include "workbench/modal_dialogs.h"

namespace torval {

namespace {

using namespace auxiliaries_ids;

constexpr int kNumberWidth = 8;

}  // namespace

// The window keeps a reference to the model, so the model must outlive it.
AuxiliaryDialogWindow::AuxiliaryDialogWindow(AuxiliaryDialog& model, QWidget* parent)
    : StateDialog(AuxiliaryDialog::kTemplate, AuxiliaryDialog::kCaption, model.state, parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  // Group points its second argument at the layout of the box it makes, so later lines fill
  // whichever group was made last. Two pointers are kept because groups are nested here: inner can
  // move on while grid or fourier_layout still names the outer layout.
  QGridLayout* grid = nullptr;
  QGridLayout* inner = nullptr;

  // Fourier calculation: type, scan levels, data limits, summation limits and the plot title.
  auto* fourier = new QGroupBox(QStringLiteral("Fourier calculation"), this);
  auto* fourier_layout = new QGridLayout(fourier);
  layout->addWidget(fourier);
  fourier_layout->addWidget(Group("Type of synthesis", inner, fourier), 0, 0, 2, 1);
  static constexpr const char* kTypes[] = {"Patterson (Fobs)", "Patterson (Fcalc)", "Fobs with Fcalc signs", "Fcalc",
                                           "Difference"};
  // Radio ids run on from kTypeFirst, so the order of kTypes must follow the ids: k = 4 puts
  // "Difference" on kTypeFirst + 4, in row 4. The stretch on row 5 then keeps the buttons packed
  // at the top.
  for (int k = 0; k < 5; ++k) inner->addWidget(Radio(kTypeFirst + k, kTypes[k]), k, 0);
  inner->setRowStretch(5, 1);
  fourier_layout->addWidget(Group("Scan levels", inner, fourier), 0, 1);
  AddField(inner, 0, 0, "Positive peaks", Edit(kScanPositive, kNumberWidth));
  AddField(inner, 1, 0, "Negative peaks", Edit(kScanNegative, kNumberWidth));
  // Spans two rows, so that it stands beside both "Scan levels" in row 0 and "Summation limits" in
  // row 1.
  fourier_layout->addWidget(Group("Data limits and scaling", inner, fourier), 0, 2, 2, 1);
  AddField(inner, 0, 0, "Minimum sin(th)/l", Edit(kMinSinThetaLambda, kNumberWidth));
  AddField(inner, 1, 0, "Maximum sin(th)/l", Edit(kMaxSinThetaLambda, kNumberWidth));
  AddField(inner, 2, 0, "Sigma cut-off", Edit(kSigmaCutoff, kNumberWidth));
  AddField(inner, 3, 0, "F(000)", Edit(kF000, kNumberWidth));
  inner->setRowStretch(4, 1);
  fourier_layout->addWidget(Group("Summation limits", inner, fourier), 1, 1);
  AddField(inner, 0, 0, "Minimum x", Edit(kMinX, kNumberWidth));
  AddField(inner, 0, 2, "Maximum x", Edit(kMaxX, kNumberWidth));
  AddField(inner, 1, 0, "Minimum y", Edit(kMinY, kNumberWidth));
  AddField(inner, 1, 2, "Maximum y", Edit(kMaxY, kNumberWidth));
  AddField(inner, 2, 0, "Minimum z", Edit(kMinZ, kNumberWidth));
  AddField(inner, 2, 2, "Maximum z", Edit(kMaxZ, kNumberWidth));
  auto* title_row = new QHBoxLayout;
  QLineEdit* title = Edit(kTitle);
  title_row->addWidget(Label("Plot title", title));
  title_row->addWidget(title, 1);
  title_row->addWidget(Check(kDefault, "Def."));
  fourier_layout->addLayout(title_row, 2, 0, 1, 3);

  auto* bottom = new QHBoxLayout;
  layout->addLayout(bottom);
  bottom->addWidget(Group("Distances and angles calculation", grid));
  AddField(grid, 0, 0, "Minimum distance", Edit(kMinDistance, kNumberWidth));
  AddField(grid, 1, 0, "Maximum distance", Edit(kMaxDistance, kNumberWidth));
  AddField(grid, 2, 0, "Minimum distance for angles", Edit(kMinAngleDistance, kNumberWidth));
  AddField(grid, 3, 0, "Maximum distance for angles", Edit(kMaxAngleDistance, kNumberWidth));
  grid->setRowStretch(4, 1);
  bottom->addWidget(Group("Table program", grid));
  AddField(grid, 0, 0, "No. of decimals in coordinates", Edit(kCoordinateDecimals, 3));
  AddField(grid, 1, 0, "occupancy factors", Edit(kOccupancyDecimals, 3));
  AddField(grid, 2, 0, "anisotropic thermal factors", Edit(kAnisotropicDecimals, 3));
  // This group sits inside the table group, so its layout comes back in inner.
  grid->addWidget(Group("Temperature factor type", inner), 3, 0, 1, 2);
  inner->addWidget(Radio(kBeta, "beta:s"), 0, 0);
  inner->addWidget(Radio(kU, "U:s"), 0, 1);
  bottom->addWidget(Group("Crystallinity calculation", grid));
  // One heading spans both columns because the low and high limits below it have no labels of
  // their own.
  grid->addWidget(Label("Calculation limits"), 0, 0, 1, 2);
  grid->addWidget(Edit(kLow, kNumberWidth), 1, 0);
  grid->addWidget(Edit(kHigh, kNumberWidth), 1, 1);
  QLineEdit* value = Edit(kValue, kNumberWidth);
  grid->addWidget(Label("Crystallinity", value), 2, 0);
  grid->addWidget(value, 2, 1);
  grid->addWidget(Button(kCalculate, "Calculate"), 3, 1);
  grid->setRowStretch(4, 1);

  layout->addLayout(ButtonRow({FinishButton(kOkButton, "OK"), FinishButton(kApply, "Apply"), CancelButton()}));
  // Has to come last, when the controls it brings in line with the model's state have been
  // created.
  Refresh();
}

int RunAuxiliariesEditor() {
  return EditAuxiliaryRecords([](AuxiliaryDialog& model) {
    // The window is local to the callback, so it is gone before EditAuxiliaryRecords resumes. The
    // notice must be given before RunModalDialog, which returns only when the dialog has closed.
    AuxiliaryDialogWindow window(model);
    window.ShowOpeningNotice(UnreadRecordsNotice());
    RunModalDialog(window);
  });
}

}  // namespace torval
