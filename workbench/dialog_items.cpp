/*
 * Reads and writes the controls of a dialog by numeric id. Nearly every function here goes through
 * FindDialogItem, which turns an id into a widget, and then casts to the kinds of control it can
 * handle; a missing control leads to an empty text, a zero or no action. Text passes between Qt
 * strings and Latin-1 bytes on the way. The number readers collect refusals in a string that the
 * caller shares among several fields, so one check after the last field tells whether any was
 * refused.
 */
#include "workbench/dialog_items.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextEdit>
#include <algorithm>
#include <string>

#include "project/dialog_numbers.h"
#include "workbench/latin1_text.h"

namespace torval {
namespace {

constexpr int kItemTextWidth = 79;
constexpr int kFieldTextWidth = 80;

// A null `item` fails every cast and gives an empty text, so callers pass the result of
// FindDialogItem on unchecked.
QString ItemText(const QWidget* item) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(item)) return edit->text();
  if (const auto* combo = qobject_cast<const QComboBox*>(item)) return combo->currentText();
  if (const auto* button = qobject_cast<const QAbstractButton*>(item)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(item)) return label->text();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(item)) return plain->toPlainText();
  if (const auto* rich = qobject_cast<const QTextEdit*>(item)) return rich->toPlainText();
  return {};
}

void SetItemText(QWidget* item, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(item)) {
    ShowFieldText(edit, text);
  } else if (auto* combo = qobject_cast<QComboBox*>(item)) {
    if (combo->isEditable()) {
      combo->setEditText(text);
    } else {
      // A fixed list can only select an entry it has: for an unknown text findText gives -1, which
      // leaves nothing selected.
      combo->setCurrentIndex(combo->findText(text));
    }
  } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(item)) {
    label->setText(text);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(item)) {
    plain->setPlainText(text);
  } else if (auto* rich = qobject_cast<QTextEdit*>(item)) {
    rich->setPlainText(text);
  }
}

}  // namespace

// Assumes the worst case, every character as wide as the widest one, and then lets the style add
// its frame. With a widest character of 8 pixels, 10 characters and no text margins, the text part
// is 80 + 4 + 1 = 85 pixels. `edit` must not be null.
int NumberFieldWidth(const QLineEdit* edit, int characters) {
  const QFontMetrics metrics(edit->font());
  int widest = 0;
  for (const QChar c : QStringLiteral("0123456789+-.E")) widest = std::max(widest, metrics.horizontalAdvance(c));
  // The line edit keeps a margin of 2 pixels on either side of its text, and the cursor's pixel.
  constexpr int kTextMargin = 2;
  const QMargins margins = edit->textMargins();
  const int text = widest * std::max(characters, 1) + 2 * kTextMargin + 1 + margins.left() + margins.right();
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, metrics.height()), edit).width();
}

void ShowFieldText(QLineEdit* edit, const QString& text) {
  if (edit == nullptr) return;
  edit->setText(text);
  // setText leaves the cursor at the end, which would scroll a long text so that its start is
  // hidden. A field with the focus is left alone.
  if (!edit->hasFocus()) edit->setCursorPosition(0);
}

QString DialogItemName(int id) { return QStringLiteral("id_%1").arg(id); }

// The exact name wins over the longer form. For id 40, "id_12_40" matches, but "id_12_140" does
// not, because the suffix includes the underscore; names with more than two underscores are passed
// over.
QWidget* FindDialogItem(QWidget* dialog, int id) {
  if (dialog == nullptr) return nullptr;
  if (auto* item = dialog->findChild<QWidget*>(DialogItemName(id))) return item;
  const QString suffix = QStringLiteral("_%1").arg(id);
  for (QWidget* item : dialog->findChildren<QWidget*>()) {
    const QString name = item->objectName();
    if (name.startsWith(QLatin1String("id_")) && name.endsWith(suffix) && name.count(QLatin1Char('_')) == 2) return item;
  }
  return nullptr;
}

void EnableDialogItems(QWidget* dialog, int first, int last, int flag) {
  for (int id = first; id <= last; ++id) {
    if (QWidget* item = FindDialogItem(dialog, id)) item->setEnabled(flag != 0);
  }
}

void GetCheckStates(QWidget* dialog, int first, int last, float* values) {
  for (int id = first; id <= last; ++id) {
    bool set = false;
    if (const auto* box = qobject_cast<QCheckBox*>(FindDialogItem(dialog, id))) {
      set = box->checkState() != Qt::Unchecked;
    } else if (const auto* button = qobject_cast<QAbstractButton*>(FindDialogItem(dialog, id))) {
      set = button->isChecked();
    }
    // A missing control still writes 0, so no element keeps an old value: with `first` 10, id 12
    // fills values[2].
    values[id - first] = set ? 1.0f : 0.0f;
  }
}

// Neither cuts nor trims, unlike GetDialogText, so the number readers judge the whole input. Only
// line edits are read.
std::string RawDialogText(QWidget* dialog, int id) {
  if (auto* edit = qobject_cast<QLineEdit*>(FindDialogItem(dialog, id))) return edit->text().toLatin1().toStdString();
  return {};
}

float ReadNumberField(QWidget* dialog, int id, std::string_view label, std::string& problem) {
  float value = 0.0f;
  const std::string refused = ReadFieldReal(RawDialogText(dialog, id), label, value);
  // The first refusal stays; later fields are still read but cannot replace it.
  if (problem.empty()) problem = refused;
  return value;
}

float ReadNumberField(QWidget* dialog, int id, std::string_view label, std::string& problem, const RecordPlace& place,
                      RefusalOffer* offer) {
  float value = 0.0f;
  RefusalOffer offered;
  const std::string refused = ReadFieldReal(RawDialogText(dialog, id), label, value, place, &offered);
  // The offer is taken only together with the message, so both belong to the same field, the first
  // one refused.
  if (problem.empty() && !refused.empty()) {
    problem = refused;
    if (offer != nullptr) *offer = offered;
  }
  return value;
}

int ReadWholeField(QWidget* dialog, int id, std::string_view label, std::string& problem, const RecordPlace& place) {
  int value = 0;
  const std::string refused = ReadFieldWhole(RawDialogText(dialog, id), label, value, place);
  if (problem.empty()) problem = refused;
  return value;
}

int ReadWholeField(QWidget* dialog, int id, std::string_view label, std::string& problem) {
  int value = 0;
  const std::string refused = ReadFieldWhole(RawDialogText(dialog, id), label, value);
  if (problem.empty()) problem = refused;
  return value;
}

float GetDialogReal(QWidget* dialog, int id, float old_value) {
  // Only the first 19 characters count; a missing control reads like an empty field.
  return ReadDialogReal(Latin1(ItemText(FindDialogItem(dialog, id)).left(19)), old_value);
}

int GetDialogText(QWidget* dialog, int id, std::span<char> text, int maximum) {
  // Blanks go in first, so the caller's buffer is padded even on the early return.
  std::fill(text.begin(), text.end(), ' ');
  const int m = std::min({maximum, kItemTextWidth, static_cast<int>(text.size())});
  if (m <= 0) return 0;
  // The cut comes before the trimming, so blanks exposed by the cut go too. The comparison is
  // unsigned because accented Latin-1 letters may be negative as plain char and would be trimmed
  // as control characters.
  std::string value = Latin1(ItemText(FindDialogItem(dialog, id)).left(m));
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.pop_back();
  std::copy(value.begin(), value.end(), text.begin());
  return static_cast<int>(value.size());
}

int SetDialogText(QWidget* dialog, int id, std::string_view text) {
  const std::string_view shown = TrimRight(text.substr(0, kFieldTextWidth));
  if (QWidget* item = FindDialogItem(dialog, id)) SetItemText(item, Latin1(shown));
  // The length is that of the prepared text, even when the control was not found.
  return static_cast<int>(shown.size());
}

int SetDialogReal(QWidget* dialog, int id, float value, int decimals) {
  const std::string text = DialogNumberText(value, decimals);
  if (QWidget* item = FindDialogItem(dialog, id)) SetItemText(item, Latin1(text));
  return static_cast<int>(text.size());
}

int AddListBoxString(QWidget* dialog, int id, std::string_view text) {
  auto* list = qobject_cast<QListWidget*>(FindDialogItem(dialog, id));
  if (list == nullptr) return -1;
  // Passing `list` to the constructor appends the item and gives the list ownership of it.
  auto* item = new QListWidgetItem(Latin1(TrimRight(text)), list);
  if (list->isSortingEnabled()) list->sortItems(Qt::AscendingOrder);
  // The row is asked for after the sort, which may have moved the new entry away from the end.
  return list->row(item);
}

}  // namespace torval
