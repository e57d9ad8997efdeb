#include "editors/project/dialog_state.h"

#include <cmath>
#include <limits>

#include "project/dialog_numbers.h"

namespace torval {

DialogState::Control& DialogState::At(int id) {
  Control& c = controls_[id];
  return c;
}

const DialogState::Control& DialogState::At(int id) const {
  static const Control kNone{};
  const auto it = controls_.find(id);
  return it == controls_.end() ? kNone : it->second;
}

void DialogState::AddEdit(int id, std::string_view text) {
  Control& c = At(id);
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
  c.value = value;
  c.has_value = true;
}

void DialogState::AddCheck(int id, bool checked) {
  Control& c = At(id);
  c = Control{};
  c.kind = Kind::kCheck;
  c.checked = checked;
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
  if (Has(id)) At(id).text = std::string(text);
}

void DialogState::SetReal(int id, float value) {
  if (!Has(id)) return;
  Control& c = At(id);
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

void FieldReader::Refuse(std::string text) {
  if (problem_.empty() && !text.empty()) problem_ = std::move(text);
}

float FieldReader::ReadReal(int id, std::string_view label, const RecordPlace* place) {
  if (state_.HasOwnValue(id)) return state_.OwnValue(id);
  float value = 0.0f;
  Refuse(place != nullptr ? ReadFieldReal(state_.Text(id), label, value, *place)
                          : ReadFieldReal(state_.Text(id), label, value));
  return value;
}

int FieldReader::ReadWhole(int id, std::string_view label, const RecordPlace* place) {
  // A field's own value is a whole number already.
  const float own = state_.OwnValue(id);
  if (state_.HasOwnValue(id) && std::fabs(own) < 2.0e9f) return static_cast<int>(own);
  int value = 0;
  Refuse(place != nullptr ? ReadFieldWhole(state_.Text(id), label, value, *place)
                          : ReadFieldWhole(state_.Text(id), label, value));
  return value;
}

namespace {

// The text of the value that `refusal`, of the field `label`, offers ("... 1.2346e-30 can be
// written."); empty when it names another field or offers none.
std::string OfferedValueText(std::string_view refusal, std::string_view label) {
  const std::string head = "The value of \"" + std::string(label) + "\"";
  constexpr std::string_view kOffer = " can be written.";
  if (!refusal.starts_with(head) || !refusal.ends_with(kOffer)) return {};
  refusal.remove_suffix(kOffer.size());
  const std::size_t blank = refusal.find_last_of(' ');
  return blank == std::string_view::npos ? std::string() : std::string(refusal.substr(blank + 1));
}

}  // namespace

DialogMessage WithOfferChecked(DialogState& state, std::span<const LabelledField> fields,
                               const std::function<DialogMessage(bool write)>& attempt) {
  DialogMessage message = attempt(true);
  for (const LabelledField& field : fields) {
    const std::string offered = OfferedValueText(message.text, field.label);
    if (offered.empty() || !state.Has(field.id)) continue;
    const DialogState typed = state;
    state.SetText(field.id, offered);
    const DialogMessage tried = attempt(false);
    state = typed;
    if (tried.text.empty()) break;
    // The offer gives way to why the value it named is refused.
    std::string text = message.text.substr(0, message.text.size() - offered.size() - 16);
    // "It holds whole numbers:" named the offer alone.
    if (text.ends_with(':')) text.erase(text.rfind(". ") + 1);
    while (text.ends_with(' ')) text.pop_back();
    message.text = text + " The nearest value it holds, " + offered + ", is refused too: " + tried.text;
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
  if (Has(id)) At(id).checked = checked;
}

void DialogState::CheckRadio(int id) {
  if (!Has(id)) return;
  const int group = At(id).group;
  for (auto& [other, c] : controls_) {
    if (c.kind == Kind::kRadio && c.group == group) c.checked = other == id;
  }
}

int DialogState::CheckedIndex(int first, int last) const {
  for (int id = first; id <= last; ++id) {
    if (Checked(id)) return id - first + 1;
  }
  return 0;
}

bool DialogState::Enabled(int id) const { return At(id).enabled; }

void DialogState::Enable(int id, bool enabled) {
  if (Has(id)) At(id).enabled = enabled;
}

void DialogState::EnableRange(int first, int last, bool enabled) {
  for (int id = first; id <= last; ++id) Enable(id, enabled);
}

std::string TooLongText(std::string_view field, int width) {
  return "The text of \"" + std::string(field) + "\" is longer than " + std::to_string(width) +
         " characters; shorten it.";
}

int RadiationOf(int job_code) { return ((job_code % 2) + 2) % 2; }

int RunButtonJobCode(int button, int radiation, int raw_data_present) {
  const bool raw = raw_data_present != 0;
  if (button == kRefineButton && raw) return radiation;
  if (button == kCompareButton && raw) return radiation + 4;
  return radiation + 2;
}

}  // namespace torval
