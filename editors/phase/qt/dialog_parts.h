// Pieces the phase editor's dialogs share: controls named by their ids, number fields shown
// as the editor shows them, codeword fields that give back the stored codeword while the user
// has not changed them, and list boxes with tab stops in dialog units.
#pragma once

#include <QStyledItemDelegate>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/dialog_items.h"

class QDialog;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace torval {

// A line edit named by `id` (DialogItemName), at least wide enough for a number of
// `width_chars` characters (NumberFieldWidth).
QLineEdit* MakeEdit(QWidget* parent, int id, int width_chars = 10);
QPushButton* MakeButton(QWidget* parent, int id, const char* text);
QListWidget* MakeList(QWidget* parent, int id);

// Sets field `id` to `value` with `decimals` decimals, trailing zeros dropped (0 shows "0").
void ShowDialogReal(QWidget* dialog, int id, float value, int decimals);

// Fields that show their stored value whole and give it back while their text is the one
// shown for it, so that a value the user did not touch stays as stored.
class KeptFields {
 public:
  // Shows `value` in field `id` with every digit it holds (WholeNumberText) and remembers it.
  void Show(QWidget* dialog, int id, float value);
  // The remembered value while the field shows the remembered text, else ReadNumberField.
  float Read(QWidget* dialog, int id, std::string_view label, std::string& problem) const;
  // The same for a field whose number is written at `place` (its record and field named); `offer`,
  // when given, gets what the refusal that `problem` takes offers.
  float Read(QWidget* dialog, int id, std::string_view label, std::string& problem, const RecordPlace& place,
             RefusalOffer* offer = nullptr) const;

 private:
  struct Kept {
    std::string text;
    float value = 0.0f;
  };
  std::map<int, Kept> kept_;
};

// Draws list lines whose tab characters stop at the given dialog-unit positions (a dialog unit
// is a quarter of the font's average character width).
class TabStopDelegate : public QStyledItemDelegate {
 public:
  TabStopDelegate(QWidget* list, std::vector<int> stops_dialog_units);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  std::vector<int> stops_;
};

// Pixels of `units` horizontal dialog units in `widget`'s font.
int DialogUnitsToPixels(const QWidget* widget, int units);

}  // namespace torval
