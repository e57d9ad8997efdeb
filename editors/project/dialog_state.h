// The controls of one editor dialog as the window shows them, by design id: the texts of the
// edit fields, the check states of radio buttons and check boxes, and which controls are
// enabled. The editors' dialog models keep their whole state here, so that a window only
// copies texts and states between its widgets and this object.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "editors/dialog_button_ids.h"

namespace torval {

// What stands in the way of ending a dialog: a message box to show (exclamation icon, OK
// button), or only `keep_open` when the user has already answered a question. Empty: the
// dialog ends.
struct DialogMessage {
  std::string caption;
  std::string text;
  bool keep_open = false;
  bool Empty() const { return text.empty() && !keep_open; }
};

// The message for a value that does not fit its record field, and for a text longer than its
// field, naming the field by its label.
std::string NotFittingText(std::string_view field);
std::string TooLongText(std::string_view field, int width);

class DialogState {
 public:
  enum class Kind { kEdit, kCheck, kRadio, kButton };

  // An edit field showing `text`.
  void AddEdit(int id, std::string_view text);
  // An edit field showing `value` with `decimals` decimals (trailing zeros dropped); while its
  // text stays as shown, Real and Rounded give `value` itself, not the shown digits.
  void AddReal(int id, float value, int decimals);
  void AddCheck(int id, bool checked);
  // A radio button of `group` (any number shared by the buttons of one group).
  void AddRadio(int id, int group, bool checked);
  void AddButton(int id);

  bool Has(int id) const { return controls_.count(id) != 0; }
  Kind KindOf(int id) const;
  std::vector<int> Ids() const;

  const std::string& Text(int id) const;
  // The text as typed or pasted (or set by a rule of the dialog).
  void SetText(int id, std::string_view text);
  // Shows a new value, which becomes the field's value while the text stays unchanged.
  void SetReal(int id, float value, int decimals);
  // The text differs from the one the field was given by AddEdit, AddReal or SetReal.
  bool Changed(int id) const;
  // The field read as a real: its own value while unchanged, else the text read leniently
  // (`fallback` when it does not read as a number; a blank text reads 0).
  float Real(int id, float fallback) const;
  // The same, rounded to the nearest integer (`fallback` for a value beyond the int range).
  int Rounded(int id, int fallback) const;

  bool Checked(int id) const;
  void SetChecked(int id, bool checked);
  // Checks the radio button and clears the others of its group.
  void CheckRadio(int id);
  // 1 + the offset from `first` of the checked one among first..last, 0 when none is checked.
  int CheckedIndex(int first, int last) const;

  bool Enabled(int id) const;
  void Enable(int id, bool enabled);
  void EnableRange(int first, int last, bool enabled);

 private:
  struct Control {
    Kind kind = Kind::kEdit;
    std::string text;
    std::string shown;
    float value = 0.0f;
    bool has_value = false;
    bool checked = false;
    bool enabled = true;
    int group = 0;
  };
  Control& At(int id);
  const Control& At(int id) const;

  std::map<int, Control> controls_;
};

// The job code that a run button sets (Refine 704, Compare 705, Calculate 706): `radiation`
// (0 X-rays, 1 neutrons) plus 0 for a refinement, 2 for a calculation, 4 for a comparison; a
// refinement or comparison only with raw data present, else a calculation.
int RunButtonJobCode(int button, int radiation, int raw_data_present);

// The radiation part of a job code: 0 X-rays, 1 neutrons.
int RadiationOf(int job_code);

}  // namespace torval
