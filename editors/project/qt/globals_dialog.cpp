/*
 * Builds the window for the global parameters, most of them a value with a refine box, and for a
 * block of 25 background coefficients. Field, box and button ids in that block are computed from
 * the position in the grid, so their numbering must stay consecutive. Commands, finishing and
 * cancelling go to the GlobalsDialog model.
 */
#include "editors/project/qt/globals_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/project/globals_ids.h"
#include "workbench/modal_dialogs.h"

namespace torval {

namespace {

using namespace globals_ids;

constexpr int kNumberWidth = 9;

}  // namespace

GlobalsDialogWindow::GlobalsDialogWindow(GlobalsDialog& model, QWidget* parent)
    : StateDialog(GlobalsDialog::kTemplate, GlobalsDialog::kCaption, model.state, parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);
  QGridLayout* grid = nullptr;

  // Each value with its refine box beside it.
  const auto value_row = [&](int row, const char* label, int field, int box) {
    // The lambda captures grid by reference, so each call fills the group made last.
    AddField(grid, row, 0, label, Edit(field, kNumberWidth));
    // A box id of 0 means that the value cannot be refined, as for "Esd".
    if (box != 0) grid->addWidget(Check(box), row, 2);
  };
  top->addWidget(Group("Two-theta zero", grid));
  value_row(0, "Constant", kZero, kZeroBox);
  value_row(1, "Linear", kLinear, kLinearBox);
  grid->setRowStretch(3, 1);
  top->addWidget(Group("Axial divergence", grid));
  value_row(0, "Source", kSource, kSourceBox);
  value_row(1, "Detector", kDetector, kDetectorBox);
  grid->setRowStretch(3, 1);
  top->addWidget(Group("Wavelength", grid));
  value_row(0, "Lambda", kLambda, kLambdaBox);
  value_row(1, "Esd", kEsd, 0);
  grid->addWidget(Button(kUpdate, "Update"), 2, 1, Qt::AlignLeft);

  layout->addWidget(Group("Background", grid));
  for (int c = 1; c <= 5; ++c) {
    const int column = 3 * (c - 1);
    for (int k = 0; k < 5; ++k) {
      // Coefficients are numbered from 1 down each column of five. For c = 3 and k = 1, i is 12:
      // the field is kFirstCoefficient + 11 and the three cells start at grid column 6.
      const int i = 5 * (c - 1) + k + 1;
      // The named QByteArray keeps the text behind constData() alive during the AddField call.
      const QByteArray label = QByteArray::number(i).rightJustified(2, ' ');
      AddField(grid, k, column, label.constData(), Edit(kFirstCoefficient - 1 + i, kNumberWidth));
      grid->addWidget(Check(kFirstCoefficientBox - 1 + i), k, column + 2);
    }
    // Each Clear button stands in row 5, under the fields of its own column of five.
    grid->addWidget(Button(kFirstClear - 1 + c, "Clear"), 5, column + 1);
  }

  layout->addLayout(RunButtonRow());
  Refresh();
}

int RunGlobalsEditor() {
  return EditGlobalsRecords([](GlobalsDialog& model) {
    GlobalsDialogWindow window(model);
    window.ShowOpeningNotice(UnreadRecordsNotice());
    RunModalDialog(window);
  });
}

}  // namespace torval
