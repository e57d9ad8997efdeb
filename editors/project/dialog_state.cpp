#include "editors/project/dialog_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "project/dialog_numbers.h"
#include "records/fixed_layout.h"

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

void DialogState::AddPartlyChecked(int id) {
  AddCheck(id, false);
  Control& c = At(id);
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

// The ends of the range that `refusal`, of the field `label`, names ("It holds numbers from 0
// to 180." or "is outside its range, 0 to 180 ("), with where the high end stands; empty texts
// when it names none with two closed ends.
struct NamedRange {
  std::string low;
  std::string high;
  std::size_t high_at = 0;
};

NamedRange RangeNamed(std::string_view refusal, std::string_view label) {
  if (!refusal.starts_with("The value of \"" + std::string(label) + "\"")) return {};
  for (const std::string_view lead : {std::string_view("It holds numbers from "), std::string_view("is outside its range, ")}) {
    const std::size_t from = refusal.find(lead);
    if (from == std::string_view::npos) continue;
    const std::size_t low_at = from + lead.size();
    const std::size_t to = refusal.find(" to ", low_at);
    if (to == std::string_view::npos) return {};
    const std::size_t high_at = to + 4;
    std::size_t end = refusal.find(' ', high_at);
    if (end == std::string_view::npos) end = refusal.size();
    std::string high(refusal.substr(high_at, end - high_at));
    if (high.ends_with('.')) high.pop_back();
    std::string low(refusal.substr(low_at, to - low_at));
    float value = 0.0f;
    if (!ParseRealField(low, 0, &value) || !ParseRealField(high, 0, &value)) return {};
    return {std::move(low), std::move(high), high_at};
  }
  return {};
}

// Narrows the range that `message` names for `field` to the ends the dialog takes, as above.
void CheckRangeNamed(DialogState& state, const LabelledField& field, DialogMessage& message,
                     const std::function<DialogMessage(bool write)>& attempt) {
  const NamedRange range = RangeNamed(message.text, field.label);
  if (range.high.empty() || !state.Has(field.id)) return;
  const DialogState typed = state;
  const auto refusal = [&](const std::string& text) {
    state.SetText(field.id, text);
    std::string why = attempt(false).text;
    state = typed;
    return why;
  };
  const std::string low_why = refusal(range.low);
  const std::string high_why = refusal(range.high);
  if (low_why.empty() && high_why.empty()) return;
  const std::string& refused = low_why.empty() ? range.high : range.low;
  // The ends as whole numbers: the one taken and the one refused, the latter below the stop.
  const double taken_end = std::strtod((low_why.empty() ? range.low : range.high).c_str(), nullptr);
  double refused_end = std::strtod(refused.c_str(), nullptr);
  const bool upward = low_why.empty();
  if (upward && field.below != 0 && state.Has(field.below)) {
    const double stop = std::strtod(state.Text(field.below).c_str(), nullptr);
    if (std::isfinite(stop)) refused_end = std::min(refused_end, std::ceil(stop));
  }
  auto good = static_cast<long long>(upward ? std::ceil(taken_end) : std::floor(taken_end));
  auto bad = static_cast<long long>(upward ? std::ceil(refused_end) : std::floor(refused_end));
  const bool narrow = (field.whole || field.below != 0) && (low_why.empty() != high_why.empty()) &&
                      std::fabs(refused_end) < 1e9 && (upward ? good < bad : good > bad) &&
                      (static_cast<double>(good) == taken_end || refusal(std::to_string(good)).empty());
  if (narrow) {
    while (std::llabs(bad - good) > 1) {
      const long long mid = good + (bad - good) / 2;
      (refusal(std::to_string(mid)).empty() ? good : bad) = mid;
    }
    const std::string end = std::to_string(good);
    std::string& text = message.text;
    if (upward) {
      text.replace(range.high_at, range.high.size(), end);
    } else {
      text.replace(range.high_at - 4 - range.low.size(), range.low.size(), end);
    }
    return;
  }
  std::string& text = message.text;
  while (text.ends_with(' ')) text.pop_back();
  if (low_why == high_why) {
    text += " The ends " + range.low + " and " + range.high + " of that range are refused too: " + low_why;
    return;
  }
  for (const auto& [end, why] : {std::pair{range.low, low_why}, std::pair{range.high, high_why}}) {
    if (!why.empty()) text += " The end " + end + " of that range is refused too: " + why;
  }
}

}  // namespace

DialogMessage WithOfferChecked(DialogState& state, std::span<const LabelledField> fields,
                               const std::function<DialogMessage(bool write)>& attempt) {
  DialogMessage message = attempt(true);
  for (const LabelledField& field : fields) {
    CheckRangeNamed(state, field, message, attempt);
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
