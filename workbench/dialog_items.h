// The controls of a dialog, found by their object name: name each control DialogItemName(id)
// ("id_<id>"); a name of the form "id_<dialog>_<id>" is found as well. Their texts, numbers,
// check states and list entries, read and set by control id.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "project/dialog_numbers.h"
#include "records/fixed_text.h"

class QLineEdit;
class QString;
class QWidget;

namespace torval {

QString DialogItemName(int id);
// The control of `id` in `dialog`, or nullptr.
QWidget* FindDialogItem(QWidget* dialog, int id);

// Enables (flag ≠ 0) or disables the controls first..last.
void EnableDialogItems(QWidget* dialog, int first, int last, int flag);
// values[k] := 1.0 when the k-th button first..last is checked (or partly checked), else 0.0;
// last − first + 1 values are written.
void GetCheckStates(QWidget* dialog, int first, int last, float* values);
// The field read leniently (ReadDialogReal): `old_value` when it is not a number, 0 when empty.
float GetDialogReal(QWidget* dialog, int id, float old_value);
// The text of field `id` (a line edit) as it stands (no trimming), Latin-1.
std::string RawDialogText(QWidget* dialog, int id);
// A number field's text as OK takes it (ReadFieldReal, ReadFieldWhole of
// project/dialog_numbers.h: empty reads 0, a typed number must be one number whose digits a
// 4-byte real keeps). The first field refused is named by its label in `problem`, and later
// reads leave `problem` as it is; a refused field reads 0.
float ReadNumberField(QWidget* dialog, int id, std::string_view label, std::string& problem);
int ReadWholeField(QWidget* dialog, int id, std::string_view label, std::string& problem);
// The same for a field whose number is written at `place`: a refusal names its record and field,
// and `offer`, when given, gets what the refusal that `problem` takes offers (RefusalOffer).
float ReadNumberField(QWidget* dialog, int id, std::string_view label, std::string& problem, const RecordPlace& place,
                      RefusalOffer* offer = nullptr);
int ReadWholeField(QWidget* dialog, int id, std::string_view label, std::string& problem, const RecordPlace& place);
// The field's text, at most min(maximum, 79) characters, trailing blanks and control
// characters removed, blank-padded into `text`; returns its length.
int GetDialogText(QWidget* dialog, int id, std::span<char> text, int maximum);
template <int N>
int GetDialogText(QWidget* dialog, int id, FixedText<N>& text, int maximum = N) {
  return GetDialogText(dialog, id, text.Span(), maximum);
}
// The width a line edit needs to show a number of `characters` characters (digits, sign,
// point, exponent) whole in its font, with its frame and margins.
int NumberFieldWidth(const QLineEdit* edit, int characters);
// Sets the line edit's text and shows it from its first character (unless the user is typing
// in it).
void ShowFieldText(QLineEdit* edit, const QString& text);

// Sets the field to the text without trailing blanks (at most 80 characters); returns the
// length shown.
int SetDialogText(QWidget* dialog, int id, std::string_view text);
// Sets the field to the value with `decimals` decimals and no superfluous zeros
// (DialogNumberText); returns the length shown.
int SetDialogReal(QWidget* dialog, int id, float value, int decimals);
// Adds the text (trailing blanks removed) to the list box `id` (a QListWidget; sorted when its
// sorting is on); returns the new entry's index, or −1.
int AddListBoxString(QWidget* dialog, int id, std::string_view text);

}  // namespace torval
