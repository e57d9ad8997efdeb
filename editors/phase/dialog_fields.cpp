#include "editors/phase/dialog_fields.h"

#include <algorithm>

#include "records/fixed_layout.h"
#include "records/text_utils.h"

namespace torval {

std::string DialogRealText(float value, int decimals) {
  decimals = std::clamp(decimals, 0, 12);
  std::string text = FormatFixedField(static_cast<double>(value), 20, decimals);
  const auto first = text.find_first_not_of(' ');
  text = first == std::string::npos ? std::string() : text.substr(first);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  if (text.empty() || text == "-") text = "0";
  if (text.rfind("-.", 0) == 0) text.insert(1, "0");
  if (text[0] == '.') text.insert(0, "0");
  return text;
}

float ReadDialogReal(std::string_view text, float fallback) {
  std::string field(text.substr(0, std::min<std::size_t>(text.size(), 19)));
  field.resize(20, ' ');
  static const Layout layout("(F15.0)");
  float value = 0.0f;
  if (!ReadFields(std::string_view(field).substr(0, 15), layout, {&value})) return fallback;
  return value;
}

}  // namespace torval
