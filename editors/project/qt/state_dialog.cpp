/*
 * Builds a dialog's controls and keeps them in step with the model behind it. The builder methods
 * create a widget, register it under its id and connect its signal. A user action changes the
 * model first, and Refresh then copies the whole model back, so a rule in the model that alters
 * other controls shows at once. Builders do not fill their widgets; these take the model's state
 * at the next Refresh.
 */
#include "editors/project/qt/state_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "workbench/dialog_items.h"
#include "workbench/main_window.h"
#include "workbench/modal_dialogs.h"
#include "workbench/window_placement.h"

namespace torval {

namespace {

QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// The dialog holds only a reference to the model, so the model must outlive it.
StateDialog::StateDialog(int template_id, std::string_view caption, DialogState& state, QWidget* parent)
    : QDialog(parent), state_(state) {
  setObjectName(QStringLiteral("dialog_%1").arg(template_id));
  setWindowTitle(Latin1(caption));
  // An editor opens centred on the frame; a dialog opened from another, on that one.
  CenterWindow(this, parent != nullptr ? parent : g_window_handles.frame);
}

void StateDialog::Register(int id, QWidget* widget) {
  widget->setObjectName(DialogItemName(id));
  // The map does not own the widgets. A second widget under the same id replaces the first here,
  // and Refresh no longer reaches the first.
  widgets_[id] = widget;
}

QLineEdit* StateDialog::Edit(int id, int chars) {
  auto* edit = new QLineEdit(this);
  Register(id, edit);
  if (chars > 0) edit->setFixedWidth(NumberFieldWidth(edit, chars));
  connect(edit, &QLineEdit::textChanged, this, [this, id](const QString& text) {
    // textChanged fires for changes made by code too; without the flag, a field filled by Refresh
    // would write back to the model and start a nested Refresh.
    if (refreshing_ || !state_.Has(id)) return;
    state_.SetText(id, text.toLatin1().toStdString());
    Refresh();
  });
  return edit;
}

QCheckBox* StateDialog::Check(int id, const char* text) {
  auto* box = new QCheckBox(QString::fromLatin1(text), this);
  Register(id, box);
  // clicked, unlike toggled, is not emitted by setChecked or setCheckState, so Refresh can set the
  // box without running Command.
  connect(box, &QCheckBox::clicked, this, [this, id] { Clicked(id); });
  return box;
}

QRadioButton* StateDialog::Radio(int id, const char* text) {
  auto* radio = new QRadioButton(QString::fromLatin1(text), this);
  // The model decides which button of a group is checked.
  radio->setAutoExclusive(false);
  Register(id, radio);
  connect(radio, &QRadioButton::clicked, this, [this, id] { Clicked(id); });
  return radio;
}

QPushButton* StateDialog::Button(int id, const char* text) {
  auto* button = new QPushButton(QString::fromLatin1(text), this);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
  // the focused one.
  button->setAutoDefault(false);
  Register(id, button);
  connect(button, &QPushButton::clicked, this, [this, id] { Clicked(id); });
  return button;
}

QPushButton* StateDialog::FinishButton(int id, const char* text) {
  auto* button = new QPushButton(QString::fromLatin1(text), this);
  button->setAutoDefault(false);
  if (!default_set_) {
    button->setDefault(true);
    default_set_ = true;
  }
  Register(id, button);
  connect(button, &QPushButton::clicked, this, [this, id] { Finished(id); });
  return button;
}

QPushButton* StateDialog::CancelButton() {
  auto* button = new QPushButton(QStringLiteral("Cancel"), this);
  button->setAutoDefault(false);
  Register(kCancelButton, button);
  connect(button, &QPushButton::clicked, this, &StateDialog::reject);
  return button;
}

QHBoxLayout* StateDialog::ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* button : buttons) row->addWidget(button);
  return row;
}

QHBoxLayout* StateDialog::RunButtonRow() {
  // A braced list is evaluated left to right, so OK is made first and becomes the default button
  // unless a finishing button already exists.
  return ButtonRow({FinishButton(kOkButton, "OK"), FinishButton(kRefineButton, "Refine"), FinishButton(kCompareButton, "Compare"),
                    FinishButton(kCalculateButton, "Calculate"), CancelButton()});
}

QLabel* StateDialog::Label(const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromLatin1(text), this);
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

QGroupBox* StateDialog::Group(const char* title, QGridLayout*& grid, QWidget* parent) {
  auto* box = new QGroupBox(QString::fromLatin1(title), parent != nullptr ? parent : this);
  grid = new QGridLayout(box);
  return box;
}

void StateDialog::AddField(QGridLayout* grid, int row, int column, const char* label, QWidget* field) {
  grid->addWidget(Label(label, field), row, column);
  // The column is a plain grid index: 2 puts the label in column 2 and the field in 3, so the next
  // pair starts at 4.
  grid->addWidget(field, row, column + 1);
}

void StateDialog::Refresh() {
  refreshing_ = true;
  for (const auto& [id, widget] : widgets_) {
    if (!state_.Has(id)) continue;
    widget->setEnabled(state_.Enabled(id));
    switch (state_.KindOf(id)) {
      case DialogState::Kind::kEdit:
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
          const QString text = Latin1(state_.Text(id));
          // A field that already shows the model's text is left alone, so typing is not disturbed
          // by the Refresh it causes.
          if (edit->text() != text) ShowFieldText(edit, text);
        }
        break;
      case DialogState::Kind::kCheck:
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
          box->setTristate(state_.HasThirdState(id));
          // The partly checked state wins over the checked one.
          box->setCheckState(state_.PartlyChecked(id) ? Qt::PartiallyChecked
                             : state_.Checked(id)     ? Qt::Checked
                                                      : Qt::Unchecked);
          break;
        }
        // Reached when the widget is not a QCheckBox; another kind of button can show only on or
        // off.
        [[fallthrough]];
      case DialogState::Kind::kRadio:
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setChecked(state_.Checked(id));
        break;
      case DialogState::Kind::kButton:
        break;
    }
  }
  refreshing_ = false;
}

void StateDialog::Clicked(int id) {
  Command(id);
  Refresh();
}

void StateDialog::Finished(int id) {
  // Any message that is not Empty keeps the dialog open, and the Refresh below shows whatever
  // Finish changed in the model.
  const DialogMessage message = Finish(id);
  if (message.Empty()) {
    accept();
    return;
  }
  ShowMessage(message);
  Refresh();
}

void StateDialog::ShowOpeningNotice(const std::string& notice) {
  if (!notice.empty()) ShowMessage({windowTitle().toStdString(), notice});
}

void StateDialog::ShowMessage(const DialogMessage& message) {
  if (!message.text.empty()) ShowWarningBox(message.caption, message.text);
}

void StateDialog::reject() {
  // The model is told before the base class closes the dialog.
  CancelModel();
  QDialog::reject();
}

}  // namespace torval
