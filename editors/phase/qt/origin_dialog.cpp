/*
 * Shows the three shifts as text and settles the dialog through the origin change functions. The
 * opener sets the shift before constructing the dialog, and OK closes it only once
 * AcceptOriginShiftFields reports no problem. Any other way of closing ends in done, which cancels
 * the shift.
 */
#include "editors/phase/qt/origin_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/phase/origin_change.h"
#include "editors/phase/origin_dialog_ids.h"
#include "editors/phase/qt/dialog_parts.h"
#include "workbench/dialog_items.h"
#include "workbench/modal_dialogs.h"
#include "workbench/window_placement.h"

namespace torval {

ChangeOriginDialog::ChangeOriginDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dialog_850"));
  setWindowTitle(QStringLiteral("Change Origin"));
  CenterWindow(this, parent);
  auto* top = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("Add to coordinates"), this);
  heading->setObjectName(DialogItemName(kOriginHeadingId));
  top->addWidget(heading);
  auto* grid = new QGridLayout();
  const char* names[] = {"x", "y", "z"};
  const std::array<std::string, 4> texts = OriginShiftFieldTexts();
  for (int k = 0; k < 3; ++k) {
    grid->addWidget(new QLabel(QString::fromLatin1(names[k]), this), k, 0);
    grid->addWidget(MakeEdit(this, kOriginShiftXId + k, 10), k, 1);
    // Element 0 of the texts is unused: x, y and z stand at 1 to 3, so k = 0 takes texts[1]. The
    // edit must already exist, as it is found by its id.
    SetDialogText(this, kOriginShiftXId + k, texts[static_cast<std::size_t>(k + 1)]);
  }
  top->addLayout(grid);
  auto* buttons = new QHBoxLayout();
  auto* ok = MakeButton(this, kOkButton, "OK");
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(MakeButton(this, kCancelButton, "Cancel"));
  top->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] {
    std::array<std::string, 4> fields{};
    for (int k = 1; k <= 3; ++k) fields[static_cast<std::size_t>(k)] = RawDialogText(this, kOriginShiftXId - 1 + k);
    const std::string problem = AcceptOriginShiftFields(fields);
    if (!problem.empty()) {
      ShowWarningBox("Change Origin", problem);
      // The dialog stays open with the typed texts, and accepted_ stays false, so a later Cancel
      // still counts as one.
      return;
    }
    // Set before accept(), which calls done; the other order would cancel the shift just taken.
    accepted_ = true;
    accept();
  });
  connect(qobject_cast<QPushButton*>(FindDialogItem(this, kCancelButton)), &QPushButton::clicked, this, &QDialog::reject);
}

void ChangeOriginDialog::done(int result) {
  if (!accepted_) CancelOriginShiftDialog();
  QDialog::done(result);
}

}  // namespace torval
