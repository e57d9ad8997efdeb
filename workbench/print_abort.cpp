#include "workbench/print_abort.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace torval {

PrintAbortState g_print_abort_state;

PrintAbortBox::PrintAbortBox(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("dialog_200"));
  setWindowTitle(QStringLiteral("Printing..."));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Printing..."), this));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("id_2"));
  layout->addWidget(cancel);
  connect(cancel, &QPushButton::clicked, this, [] { g_print_abort_state.continue_printing = 0; });
  g_print_abort_state.continue_printing = 1;
  g_print_abort_state.abort_dialog = this;
}

PrintAbortBox::~PrintAbortBox() {
  if (g_print_abort_state.abort_dialog == this) g_print_abort_state.abort_dialog = nullptr;
}

}  // namespace torval
