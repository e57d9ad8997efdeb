#include "editors/project/qt/auxiliaries_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "workbench/dialog_helpers.h"

namespace torval {

namespace {

constexpr int kNumberWidth = 8;

}  // namespace

AuxiliaryDialogWindow::AuxiliaryDialogWindow(AuxiliaryDialog& model, QWidget* parent)
    : StateDialog(AuxiliaryDialog::kTemplate, AuxiliaryDialog::kCaption, model.state, parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  QGridLayout* grid = nullptr;
  QGridLayout* inner = nullptr;

  // Fourier calculation: type, scan levels, data limits, summation limits and the plot title.
  auto* fourier = new QGroupBox(QStringLiteral("Fourier calculation"), this);
  auto* fourier_layout = new QGridLayout(fourier);
  layout->addWidget(fourier);
  fourier_layout->addWidget(Group("Type of synthesis", inner, fourier), 0, 0, 2, 1);
  static constexpr const char* kTypes[] = {"Patterson (Fobs)", "Patterson (Fcalc)", "Fobs with Fcalc signs", "Fcalc",
                                           "Difference"};
  for (int k = 0; k < 5; ++k) inner->addWidget(Radio(540 + k, kTypes[k]), k, 0);
  inner->setRowStretch(5, 1);
  fourier_layout->addWidget(Group("Scan levels", inner, fourier), 0, 1);
  AddField(inner, 0, 0, "Positive peaks", Edit(545, kNumberWidth));
  AddField(inner, 1, 0, "Negative peaks", Edit(546, kNumberWidth));
  fourier_layout->addWidget(Group("Data limits and scaling", inner, fourier), 0, 2, 2, 1);
  AddField(inner, 0, 0, "Minimum sin(th)/l", Edit(547, kNumberWidth));
  AddField(inner, 1, 0, "Maximum sin(th)/l", Edit(548, kNumberWidth));
  AddField(inner, 2, 0, "Sigma cut-off", Edit(549, kNumberWidth));
  AddField(inner, 3, 0, "F(000)", Edit(550, kNumberWidth));
  inner->setRowStretch(4, 1);
  fourier_layout->addWidget(Group("Summation limits", inner, fourier), 1, 1);
  AddField(inner, 0, 0, "Minimum x", Edit(551, kNumberWidth));
  AddField(inner, 0, 2, "Maximum x", Edit(552, kNumberWidth));
  AddField(inner, 1, 0, "Minimum y", Edit(553, kNumberWidth));
  AddField(inner, 1, 2, "Maximum y", Edit(554, kNumberWidth));
  AddField(inner, 2, 0, "Minimum z", Edit(555, kNumberWidth));
  AddField(inner, 2, 2, "Maximum z", Edit(556, kNumberWidth));
  auto* title_row = new QHBoxLayout;
  QLineEdit* title = Edit(557);
  title_row->addWidget(Label("Plot title", title));
  title_row->addWidget(title, 1);
  title_row->addWidget(Check(558, "Def."));
  fourier_layout->addLayout(title_row, 2, 0, 1, 3);

  auto* bottom = new QHBoxLayout;
  layout->addLayout(bottom);
  bottom->addWidget(Group("Distances and angles calculation", grid));
  AddField(grid, 0, 0, "Minimum distance", Edit(559, kNumberWidth));
  AddField(grid, 1, 0, "Maximum distance", Edit(560, kNumberWidth));
  AddField(grid, 2, 0, "Minimum distance for angles", Edit(561, kNumberWidth));
  AddField(grid, 3, 0, "Maximum distance for angles", Edit(562, kNumberWidth));
  grid->setRowStretch(4, 1);
  bottom->addWidget(Group("Table program", grid));
  AddField(grid, 0, 0, "No. of decimals in coordinates", Edit(563, 3));
  AddField(grid, 1, 0, "occupancy factors", Edit(564, 3));
  AddField(grid, 2, 0, "anisotropic thermal factors", Edit(565, 3));
  grid->addWidget(Group("Temperature factor type", inner), 3, 0, 1, 2);
  inner->addWidget(Radio(566, "beta:s"), 0, 0);
  inner->addWidget(Radio(567, "U:s"), 0, 1);
  bottom->addWidget(Group("Crystallinity calculation", grid));
  grid->addWidget(Label("Calculation limits"), 0, 0, 1, 2);
  grid->addWidget(Edit(568, kNumberWidth), 1, 0);
  grid->addWidget(Edit(569, kNumberWidth), 1, 1);
  QLineEdit* value = Edit(570, kNumberWidth);
  grid->addWidget(Label("Crystallinity", value), 2, 0);
  grid->addWidget(value, 2, 1);
  grid->addWidget(Button(571, "Calculate"), 3, 1);
  grid->setRowStretch(4, 1);

  layout->addLayout(ButtonRow({FinishButton(1, "OK"), FinishButton(704, "Apply"), CancelButton()}));
  Refresh();
}

int RunAuxiliariesEditor() {
  return EditAuxiliaryRecords([](AuxiliaryDialog& model) {
    AuxiliaryDialogWindow window(model);
    RunModalDialog(window);
  });
}

}  // namespace torval
