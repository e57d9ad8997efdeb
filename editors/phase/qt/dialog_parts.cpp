/*
 * Makes the controls of the phase dialogs, moves numbers between fields and stored values, and
 * draws tabbed list lines. Controls are looked up again by the object name made from their id, so
 * an id has to be unique within its dialog. A KeptFields value comes back unchanged only after
 * Show has recorded it; otherwise Read parses the field. TabStopDelegate converts its stops with
 * the font of its parent list, both to draw and to size a line.
 */
#include "editors/phase/qt/dialog_parts.h"

#include <QApplication>
#include <algorithm>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QTextOption>

#include <array>
#include <charconv>
#include <cmath>

#include "editors/phase/dialog_fields.h"
#include "project/dialog_numbers.h"
#include "workbench/dialog_items.h"

namespace torval {

QLineEdit* MakeEdit(QWidget* parent, int id, int width_chars) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(DialogItemName(id));
  edit->setMinimumWidth(NumberFieldWidth(edit, width_chars));
  return edit;
}

QPushButton* MakeButton(QWidget* parent, int id, const char* text) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(DialogItemName(id));
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter would press the focused
  // one; the dialog picks its own default button.
  button->setAutoDefault(false);
  return button;
}

QListWidget* MakeList(QWidget* parent, int id) {
  auto* list = new QListWidget(parent);
  list->setObjectName(DialogItemName(id));
  return list;
}

void ShowDialogReal(QWidget* dialog, int id, float value, int decimals) {
  std::string text = DialogRealText(value, decimals);
  // Many decimals would show the single-precision value's binary noise (0.0045 as
  // 0.00449999981); the shortest text that reads back as the same value is shown when it fits.
  std::array<char, 64> shortest{};
  // Without a precision, to_chars gives the shortest text that reads back as the same float; 64
  // characters hold any finite float in fixed form.
  const auto [end, error] = std::to_chars(shortest.data(), shortest.data() + shortest.size(), value, std::chars_format::fixed);
  if (error == std::errc() && std::isfinite(value)) {
    std::string candidate(shortest.data(), end);
    const std::size_t point = candidate.find('.');
    const int shown_decimals = point == std::string::npos ? 0 : static_cast<int>(candidate.size() - point - 1);
    // With 11 decimals, 0.0045 swaps 0.00449999981 for the shorter 0.0045. With 4 decimals,
    // 0.123456 needs 6, so the rounded text stays.
    if (shown_decimals <= decimals && candidate.size() < text.size()) text = candidate;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(FindDialogItem(dialog, id))) {
    const QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (edit->text() != shown) ShowFieldText(edit, shown);
  }
}

void KeptFields::Show(QWidget* dialog, int id, float value) {
  const std::string text = WholeNumberText(value);
  if (auto* edit = qobject_cast<QLineEdit*>(FindDialogItem(dialog, id))) {
    const QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (edit->text() != shown) ShowFieldText(edit, shown);
  }
  // The text is read back from the field, so that Read later compares like with like. A second
  // Show for the same id replaces the first entry.
  kept_[id] = {RawDialogText(dialog, id), value};
}

float KeptFields::Read(QWidget* dialog, int id, std::string_view label, std::string& problem) const {
  const auto it = kept_.find(id);
  // The comparison is by text, so typing a change and then undoing it also gives back the stored
  // value. An id that was never shown goes straight to parsing.
  if (it != kept_.end() && it->second.text == RawDialogText(dialog, id)) return it->second.value;
  return ReadNumberField(dialog, id, label, problem);
}

float KeptFields::Read(QWidget* dialog, int id, std::string_view label, std::string& problem,
                       const RecordPlace& place, RefusalOffer* offer) const {
  const auto it = kept_.find(id);
  // A kept value returns before `place` is looked at, so only a changed field is checked against
  // its record's room.
  if (it != kept_.end() && it->second.text == RawDialogText(dialog, id)) return it->second.value;
  return ReadNumberField(dialog, id, label, problem, place, offer);
}

int DialogUnitsToPixels(const QWidget* widget, int units) {
  // Multiplying first keeps the precision: 20 units at a width of 7 give 140 / 4 = 35 pixels,
  // while 7 / 4 would round to 1 and give 20.
  return units * widget->fontMetrics().averageCharWidth() / 4;
}

TabStopDelegate::TabStopDelegate(QWidget* list, std::vector<int> stops_dialog_units)
    : QStyledItemDelegate(list), stops_(std::move(stops_dialog_units)) {}

void TabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem plain = option;
  initStyleOption(&plain, index);
  const QString text = plain.text;
  // The style then draws only the background, selection and focus; with the text left in, it would
  // be drawn a second time under the pieces.
  plain.text.clear();
  const QWidget* view = plain.widget;
  QStyle* style = view != nullptr ? view->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, view);
  const auto* owner = qobject_cast<const QWidget*>(parent());
  painter->save();
  painter->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                         : option.palette.text().color());
  // Each piece after a tab starts at its stop (or right after the text before it when that is
  // longer than the stop allows).
  const QStringList pieces = text.split(QLatin1Char('\t'));
  const QFontMetrics metrics(option.font);
  int x = option.rect.left() + 2;
  for (qsizetype k = 0; k < pieces.size(); ++k) {
    if (k > 0) {
      const std::size_t stop = static_cast<std::size_t>(k - 1);
      const int at = stop < stops_.size() ? option.rect.left() + 2 + DialogUnitsToPixels(owner, stops_[stop]) : x;
      // With the left edge at 0, a stop of 20 units at a width of 8 lies at 42. Text ending at 30
      // continues at 42; text ending at 50 continues one blank further on. A tab beyond the last
      // stop also advances by one blank.
      x = std::max(x + metrics.horizontalAdvance(QLatin1Char(' ')), at);
    }
    const QRect box(x, option.rect.top(), metrics.horizontalAdvance(pieces[k]) + 1, option.rect.height());
    painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, pieces[k]);
    x += metrics.horizontalAdvance(pieces[k]);
  }
  painter->restore();
}

QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  const auto* owner = qobject_cast<const QWidget*>(parent());
  // The last stop counts as the rightmost, so stops must be given in ascending order; 40 units are
  // left for the column after it. The height stays the base class's.
  if (!stops_.empty()) size.setWidth(DialogUnitsToPixels(owner, stops_.back() + 40));
  return size;
}

}  // namespace torval
