/*
 * Keeps the controls of a dialog in a table by id, reads its fields back as numbers and checks
 * what a refusal message offers before it is shown. An edit field holds its current text beside
 * the text it was last given by the program; while the two agree, FieldReader takes the stored
 * float instead of parsing the text. Fields that do not read leave their first refusal in the
 * reader. WithOfferChecked runs the dialog's own attempt and then repeats it without writing, on
 * trial texts put into the shared state and taken out again, to correct the range or value the
 * message names. The last functions turn buttons and radiation into job codes.
 */
#include "editors/project/dialog_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "project/dialog_numbers.h"
#include "records/fixed_layout.h"

namespace torval {

// Adds an entry for an unknown id, so methods that change an existing control test Has first and
// only the Add methods rely on the insertion.
DialogState::Control& DialogState::At(int id) {
  Control& c = controls_[id];
  return c;
}

const DialogState::Control& DialogState::At(int id) const {
  // Unknown ids read as this one default control. Being static, it outlives the call, so
  // references into it, such as the one Text returns, stay valid.
  static const Control kNone{};
  const auto it = controls_.find(id);
  return it == controls_.end() ? kNone : it->second;
}

void DialogState::AddEdit(int id, std::string_view text) {
  Control& c = At(id);
  // Adding an id again starts from a fresh control, so no value or state of the earlier one
  // survives.
  c = Control{};
  c.text = c.shown = std::string(text);
}

namespace {

// The text a field shows for `value`: `record_text` when it reads as the value, else the
// value's own digits.
std::string ShownText(float value, std::string_view record_text) {
  const TypedNumber read = ReadTypedNumber(record_text);
  const bool number = read.kind == TypedNumberKind::kNumber ||
                      (read.kind == TypedNumberKind::kTooManyDigits && !read.nearest.empty());
  // The record's own spelling is kept only while it still means the value: " 1.500 " with 1.5
  // shows "1.500", but with 2 the field shows the digits of 2.
  if (number && read.value == value) {
    while (!record_text.empty() && record_text.front() == ' ') record_text.remove_prefix(1);
    while (!record_text.empty() && record_text.back() == ' ') record_text.remove_suffix(1);
    return std::string(record_text);
  }
  return WholeNumberText(value);
}

}  // namespace

void DialogState::AddReal(int id, float value, std::string_view record_text) {
  AddEdit(id, ShownText(value, record_text));
  Control& c = At(id);
  // Set after AddEdit, which resets the whole control. The exact float is kept so that an
  // untouched field gives it back without a round trip through its text.
  c.value = value;
  c.has_value = true;
}

void DialogState::AddCheck(int id, bool checked) {
  Control& c = At(id);
  c = Control{};
  c.kind = Kind::kCheck;
  c.checked = checked;
}

void DialogState::AddPartlyChecked(int id) {
  AddCheck(id, false);
  Control& c = At(id);
  // third_state stays set after the box leaves the partly checked state, which lets CycleCheck
  // come back to it.
  c.partly = c.third_state = true;
}

void DialogState::AddRadio(int id, int group, bool checked) {
  Control& c = At(id);
  c = Control{};
  c.kind = Kind::kRadio;
  c.group = group;
  c.checked = checked;
}

void DialogState::AddButton(int id) {
  Control& c = At(id);
  c = Control{};
  c.kind = Kind::kButton;
}

DialogState::Kind DialogState::KindOf(int id) const { return At(id).kind; }

std::vector<int> DialogState::Ids() const {
  std::vector<int> ids;
  for (const auto& [id, c] : controls_) ids.push_back(id);
  return ids;
}

const std::string& DialogState::Text(int id) const { return At(id).text; }

void DialogState::SetText(int id, std::string_view text) {
  // Leaves `shown` alone, so the new text counts as typed: Changed turns true and the stored value
  // is no longer used, unless the text equals the one shown.
  if (Has(id)) At(id).text = std::string(text);
}

void DialogState::SetReal(int id, float value) {
  if (!Has(id)) return;
  Control& c = At(id);
  // Unlike SetText, this moves `shown` along, so the field counts as unchanged and holds `value`
  // as its own.
  c.text = c.shown = WholeNumberText(value);
  c.value = value;
  c.has_value = true;
}

bool DialogState::Changed(int id) const {
  const Control& c = At(id);
  return c.text != c.shown;
}

bool DialogState::HasOwnValue(int id) const {
  const Control& c = At(id);
  return c.has_value && c.text == c.shown;
}

float DialogState::OwnValue(int id) const { return At(id).value; }

void FieldReader::Refuse(std::string text, const RefusalOffer& offer) {
  // The first refusal wins; an empty text means that the field read well. A caller can therefore
  // read all fields in a row and still report the earliest problem.
  if (!problem_.empty() || text.empty()) return;
  problem_ = std::move(text);
  offer_ = offer;
}

float FieldReader::ReadReal(int id, std::string_view label, const RecordPlace* place) {
  if (state_.HasOwnValue(id)) return state_.OwnValue(id);
  float value = 0.0f;
  RefusalOffer offer;
  // Refuse takes `offer` by reference, so it sees what ReadFieldReal filled in while the arguments
  // were evaluated.
  Refuse(place != nullptr ? ReadFieldReal(state_.Text(id), label, value, *place, &offer)
                          : ReadFieldReal(state_.Text(id), label, value),
         offer);
  return value;
}

int FieldReader::ReadWhole(int id, std::string_view label, const RecordPlace* place) {
  // A field's own value is a whole number already.
  const float own = state_.OwnValue(id);
  // The bound keeps the cast within int, whose largest value is 2147483647. A larger own value, or
  // a NaN, goes through the text below and can be refused there.
  if (state_.HasOwnValue(id) && std::fabs(own) < 2.0e9f) return static_cast<int>(own);
  int value = 0;
  RefusalOffer offer;
  Refuse(place != nullptr ? ReadFieldWhole(state_.Text(id), label, value, *place, &offer)
                          : ReadFieldWhole(state_.Text(id), label, value),
         offer);
  return value;
}

namespace {

// Where `number` stands in `text` as a number of its own (after a blank, before a blank, a point
// or the end), the last such place before `before`; npos for none.
std::size_t NumberAt(const std::string& text, const std::string& number, std::size_t before = std::string::npos) {
  std::size_t at = before;
  while (true) {
    // rfind looks for a match starting at or before `at`, blank included. A hit inside a longer
    // number, such as "20" in " 200", fails the test on the next character and the search moves
    // left.
    at = text.rfind(" " + number, at);
    if (at == std::string::npos) return at;
    const std::size_t end = at + 1 + number.size();
    if (end == text.size() || text[end] == ' ' || text[end] == '.' || text[end] == ')') return at + 1;
    // Without this stop, --at would wrap round to npos and the search would begin again from the
    // end.
    if (at == 0) return std::string::npos;
    --at;
  }
}

// Narrows the range that `message` names for `field` (its offer's two ends) to the ends the
// dialog takes, as WithOfferChecked says.
void CheckRangeNamed(DialogState& state, const LabelledField& field, DialogMessage& message,
                     const std::function<DialogMessage(bool write)>& attempt) {
  const RefusalOffer& offer = message.offer;
  if (offer.high.empty() || offer.low.empty() || !state.Has(field.id)) return;
  const std::size_t high_at = NumberAt(message.text, offer.high);
  // The low end is looked for only to the left of the high one, as the message names them in that
  // order.
  const std::size_t low_at = high_at == std::string::npos ? high_at : NumberAt(message.text, offer.low, high_at - 1);
  if (low_at == std::string::npos) return;
  const DialogState typed = state;
  // Tries `text` in the field and returns the refusal, empty when accepted. The whole state is put
  // back each time, so no trial shows in the dialog or affects the next one.
  const auto refusal = [&](const std::string& text) {
    state.SetText(field.id, text);
    std::string why = attempt(false).text;
    state = typed;
    return why;
  };
  const std::string low_why = refusal(offer.low);
  const std::string high_why = refusal(offer.high);
  if (low_why.empty() && high_why.empty()) return;
  // With both ends refused this picks the low one, but `narrow` is then false and the numbers
  // derived from it go unused.
  const std::string& refused = low_why.empty() ? offer.high : offer.low;
  // The ends as whole numbers: the one taken and the one refused, the latter below the stop.
  const double taken_end = std::strtod((low_why.empty() ? offer.low : offer.high).c_str(), nullptr);
  double refused_end = std::strtod(refused.c_str(), nullptr);
  const bool upward = low_why.empty();
  // Where the field is tied to the one in `below`, the search need not go past that field's value:
  // with a refused end of 100 and a stop of 37.5 it starts from 38.
  if (upward && field.below != 0 && state.Has(field.below)) {
    const double stop = std::strtod(state.Text(field.below).c_str(), nullptr);
    if (std::isfinite(stop)) refused_end = std::min(refused_end, std::ceil(stop));
  }
  auto good = static_cast<long long>(upward ? std::ceil(taken_end) : std::floor(taken_end));
  auto bad = static_cast<long long>(upward ? std::ceil(refused_end) : std::floor(refused_end));
  // Narrowing needs one end taken and one refused, and a whole number known to be accepted to
  // start from. A taken end of 0.5 rounds to 1, which is a different value and so has to pass a
  // trial of its own.
  const bool narrow = (field.whole || field.below != 0) && (low_why.empty() != high_why.empty()) &&
                      std::fabs(refused_end) < 1e9 && (upward ? good < bad : good > bad) &&
                      (static_cast<double>(good) == taken_end || refusal(std::to_string(good)).empty());
  std::string& text = message.text;
  if (narrow) {
    // Bisection: `good` stays accepted and `bad` stays refused until they are neighbours. From 0
    // and 100, with 30 the largest value taken, the trials are 50, 25, 37, 31, 28, 29, 30. It
    // works downward too, since the halved difference carries its sign, and it relies on
    // acceptance changing once between the ends.
    while (std::llabs(bad - good) > 1) {
      const long long mid = good + (bad - good) / 2;
      (refusal(std::to_string(mid)).empty() ? good : bad) = mid;
    }
    // Only the text is changed; message.offer keeps the ends it came with.
    const std::string end = std::to_string(good);
    if (upward) {
      text.replace(high_at, offer.high.size(), end);
    } else {
      text.replace(low_at, offer.low.size(), end);
    }
    return;
  }
  while (text.ends_with(' ')) text.pop_back();
  // Both ends are refused here for one and the same reason, which is given once.
  if (low_why == high_why) {
    text += " The ends " + offer.low + " and " + offer.high + " of that range are refused too: " + low_why;
    return;
  }
  for (const auto& [end, why] : {std::pair{offer.low, low_why}, std::pair{offer.high, high_why}}) {
    if (!why.empty()) text += " The end " + end + " of that range is refused too: " + why;
  }
}

// Tries the value `message` offers for `field` as if typed into it; where the dialog refuses it
// too, the offer gives way to why: the sentence that offered it goes ("It holds whole numbers:"
// with it), the sentence before keeps its period.
void CheckValueOffered(DialogState& state, const LabelledField& field, DialogMessage& message,
                       const std::function<DialogMessage(bool write)>& attempt) {
  const std::string& offered = message.offer.value;
  if (offered.empty() || !state.Has(field.id)) return;
  // The last occurrence is taken; if the text does not hold the offer in this wording, the message
  // stays as it is.
  const std::size_t at = message.text.rfind(OfferText(offered));
  if (at == std::string::npos) return;
  const DialogState typed = state;
  state.SetText(field.id, offered);
  const DialogMessage tried = attempt(false);
  state = typed;
  if (tried.text.empty()) return;
  // A decimal point has no blank after it, so ". " finds the end of a sentence and not a number
  // like 0.5.
  const std::size_t sentence = message.text.rfind(". ", at);
  std::string text = message.text.substr(0, sentence == std::string::npos ? at : sentence + 1);
  while (text.ends_with(' ')) text.pop_back();
  message.text = text + " The nearest value it holds, " + offered + ", is refused too: " + tried.text +
                 message.text.substr(at + OfferText(offered).size());
  // Cleared last, because `offered` refers to this very string.
  message.offer.value.clear();
}

}  // namespace

DialogMessage WithOfferChecked(DialogState& state, std::span<const LabelledField> fields,
                               const std::function<DialogMessage(bool write)>& attempt) {
  // The only call that may write. If it succeeds or its offer names none of `fields`, the message
  // is returned untouched.
  DialogMessage message = attempt(true);
  for (const LabelledField& field : fields) {
    if (message.offer.field != field.label) continue;
    CheckRangeNamed(state, field, message, attempt);
    CheckValueOffered(state, field, message, attempt);
    break;
  }
  return message;
}

float FieldReader::Real(int id, std::string_view label) { return ReadReal(id, label, nullptr); }
int FieldReader::Whole(int id, std::string_view label) { return ReadWhole(id, label, nullptr); }
float FieldReader::Real(int id, std::string_view label, const RecordPlace& place) {
  return ReadReal(id, label, &place);
}
int FieldReader::Whole(int id, std::string_view label, const RecordPlace& place) {
  return ReadWhole(id, label, &place);
}

bool DialogState::Checked(int id) const { return At(id).checked; }

void DialogState::SetChecked(int id, bool checked) {
  if (!Has(id)) return;
  Control& c = At(id);
  c.checked = checked;
  c.partly = false;
}

bool DialogState::PartlyChecked(int id) const { return At(id).partly; }

bool DialogState::HasThirdState(int id) const { return At(id).third_state; }

void DialogState::CycleCheck(int id) {
  if (!Has(id)) return;
  Control& c = At(id);
  // A three-state box goes from partly checked to checked, to unchecked and back to partly
  // checked; a two-state box just toggles.
  if (c.partly) {
    SetChecked(id, true);
  } else if (c.checked || !c.third_state) {
    SetChecked(id, !c.checked);
  } else {
    c.partly = true;
  }
}

void DialogState::CheckRadio(int id) {
  if (!Has(id)) return;
  const int group = At(id).group;
  for (auto& [other, c] : controls_) {
    // Clears the other radio buttons of the group in the same pass, so one at most stays checked.
    if (c.kind == Kind::kRadio && c.group == group) c.checked = other == id;
  }
}

int DialogState::CheckedIndex(int first, int last) const {
  for (int id = first; id <= last; ++id) {
    // Counts from 1, leaving 0 for none: with 214 checked in 213 to 215 the result is 2.
    if (Checked(id)) return id - first + 1;
  }
  return 0;
}

bool DialogState::Enabled(int id) const { return At(id).enabled; }

void DialogState::Enable(int id, bool enabled) {
  if (Has(id)) At(id).enabled = enabled;
}

void DialogState::EnableRange(int first, int last, bool enabled) {
  // Gaps in the id range do no harm, since Enable skips ids without a control.
  for (int id = first; id <= last; ++id) Enable(id, enabled);
}

std::string TooLongText(std::string_view field, int width) {
  return "The text of \"" + std::string(field) + "\" is longer than " + std::to_string(width) +
         " characters; shorten it.";
}

// % keeps the sign of a negative code, so -1 gives -1, and adding 2 before the second % brings it
// to 1.
int RadiationOf(int job_code) { return ((job_code % 2) + 2) % 2; }

int RunButtonJobCode(int button, int radiation, int raw_data_present) {
  const bool raw = raw_data_present != 0;
  if (button == kRefineButton && raw) return radiation;
  if (button == kCompareButton && raw) return radiation + 4;
  // Also reached by Refine and Compare when there is no raw data. For radiation 1 the codes are 1,
  // 5 and 3; the added amounts are even, so RadiationOf recovers the radiation from each.
  return radiation + 2;
}

}  // namespace torval
