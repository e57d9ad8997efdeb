// The controls of one editor dialog as the window shows them, by design id: the texts of the
// edit fields, the check states of radio buttons and check boxes, and which controls are
// enabled. The editors' dialog models keep their whole state here, so that a window only
// copies texts and states between its widgets and this object.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editors/dialog_button_ids.h"
#include "project/dialog_numbers.h"

namespace torval {

// What stands in the way of ending a dialog: a message box to show (exclamation icon, OK
// button), or only `keep_open` when the user has already answered a question. Empty: the
// dialog ends.
struct DialogMessage {
  std::string caption;
  std::string text;
  bool keep_open = false;
  // What the refusal offers in place of the number typed into one field (WithOfferChecked).
  RefusalOffer offer{};
  bool Empty() const { return text.empty() && !keep_open; }
};

// The message for a text longer than its field, naming the field by its label. (The messages
// for numbers, NotFittingText and NotANumberText, come with the readers.)
std::string TooLongText(std::string_view field, int width);

class DialogState {
 public:
  enum class Kind { kEdit, kCheck, kRadio, kButton };

  // An edit field showing `text`.
  void AddEdit(int id, std::string_view text);
  // An edit field showing `value` whole: as `record_text` (the number as its record writes it)
  // when that reads as `value`, else with every digit the value holds (WholeNumberText). While
  // its text stays as shown, a FieldReader gives `value` itself.
  void AddReal(int id, float value, std::string_view record_text = {});
  void AddCheck(int id, bool checked);
  // A check box that opens partly checked, for a setting that differs among what it stands for
  // (the listed projects): a click takes it to checked, then unchecked, then partly checked
  // again (CycleCheck).
  void AddPartlyChecked(int id);
  // A radio button of `group` (any number shared by the buttons of one group).
  void AddRadio(int id, int group, bool checked);
  void AddButton(int id);

  bool Has(int id) const { return controls_.count(id) != 0; }
  Kind KindOf(int id) const;
  std::vector<int> Ids() const;

  const std::string& Text(int id) const;
  // The text as typed or pasted (or set by a rule of the dialog).
  void SetText(int id, std::string_view text);
  // Shows a new value whole, which becomes the field's value while the text stays unchanged.
  void SetReal(int id, float value);
  // The text differs from the one the field was given by AddEdit, AddReal or SetReal.
  bool Changed(int id) const;
  // The field's own value (AddReal, SetReal) while its text is unchanged.
  bool HasOwnValue(int id) const;
  float OwnValue(int id) const;

  bool Checked(int id) const;
  // Checked or not: no longer partly checked.
  void SetChecked(int id, bool checked);
  // Shown partly checked (AddPartlyChecked); Checked gives false then.
  bool PartlyChecked(int id) const;
  // Whether the box has the third state (AddPartlyChecked).
  bool HasThirdState(int id) const;
  // A click on a check box: with the third state partly checked, checked, unchecked in turn;
  // else checked and unchecked.
  void CycleCheck(int id);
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
    bool partly = false;
    bool third_state = false;
    bool enabled = true;
    int group = 0;
  };
  Control& At(int id);
  const Control& At(int id) const;

  std::map<int, Control> controls_;
};

// Reads edit fields of a DialogState as OK or a command takes them: a field whose text is
// unchanged gives its own value; else its text is read by ReadFieldReal or ReadFieldWhole.
// The first field refused is named, by its label, in Problem(), and nothing should be stored
// then; the reads give 0 for such a field.
class FieldReader {
 public:
  explicit FieldReader(const DialogState& state) : state_(state) {}

  float Real(int id, std::string_view label);
  // A whole number: a typed fraction, or a number beyond the int range, is refused too.
  int Whole(int id, std::string_view label);
  // The same for a field whose number the editor writes at `place`: a refusal names its record
  // and field, and the numbers the field takes where no value near the one typed can stand.
  float Real(int id, std::string_view label, const RecordPlace& place);
  int Whole(int id, std::string_view label, const RecordPlace& place);

  bool Ok() const { return problem_.empty(); }
  // The message naming the first field refused; empty while none was.
  const std::string& Problem() const { return problem_; }
  // What that message offers (RefusalOffer).
  const RefusalOffer& Offer() const { return offer_; }

 private:
  void Refuse(std::string text, const RefusalOffer& offer = {});
  float ReadReal(int id, std::string_view label, const RecordPlace* place);
  int ReadWhole(int id, std::string_view label, const RecordPlace* place);

  const DialogState& state_;
  std::string problem_;
  RefusalOffer offer_;
};

// A field of a dialog by its id and the label its messages name it by.
struct LabelledField {
  int id;
  std::string_view label;
  // A field of whole numbers, whose range a refusal names is narrowed by bisection.
  bool whole = false;
  // The id of a field whose value this one must stay below (a start below its stop); 0 for none.
  int below = 0;
};

// A dialog's OK whose refusal of a field offers a value in place of the one typed ("1 can be
// written."): `attempt(true)` is the OK, `attempt(false)` the same checks with nothing written
// or kept. What the refusal offers is taken from its DialogMessage::offer, as the field's reader
// or record builder made it from the field's room and range (RefusalOffer), never from its
// wording. The value offered is tried as if typed into its field (one of `fields`, by the label
// the offer names); where the dialog refuses it too, it is not offered, and the refusal says why
// the value nearest to the one typed is refused. A range the refusal names ("It holds numbers
// from 0 to 180.") has each end tried alike; an end refused is narrowed, for a whole field or one
// below another, to the last whole number the dialog takes (by bisection, the dialog's refusal
// being monotone there), else the refusal adds why that end is refused. The state is as it was
// after.
DialogMessage WithOfferChecked(DialogState& state, std::span<const LabelledField> fields,
                               const std::function<DialogMessage(bool write)>& attempt);

// The job code that a run button sets (Refine 704, Compare 705, Calculate 706): `radiation`
// (0 X-rays, 1 neutrons) plus 0 for a refinement, 2 for a calculation, 4 for a comparison; a
// refinement or comparison only with raw data present, else a calculation.
int RunButtonJobCode(int button, int radiation, int raw_data_present);

// The radiation part of a job code: 0 X-rays, 1 neutrons.
int RadiationOf(int job_code);

}  // namespace torval
