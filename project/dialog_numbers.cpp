#include "project/dialog_numbers.h"

#include <algorithm>
#include <array>

#include "records/fixed_layout.h"
#include "records/fixed_text.h"
#include "records/number_text.h"

namespace torval {

float ReadDialogReal(std::string_view text, float fallback) {
  std::string field(text.substr(0, std::min<std::size_t>(text.size(), 19)));
  field.resize(20, ' ');
  static const Layout layout("(F15.0)");
  float value = 0.0f;
  if (!ReadFields(std::string_view(field).substr(0, 15), layout, {&value})) return fallback;
  return value;
}

std::string DialogNumberText(float value, int decimals) {
  std::array<char, 20> field{};
  FormatReal(field, value, 20, std::clamp(decimals, 0, 12));
  std::string_view text = TrimRight(std::string_view(field.data(), field.size()));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == '0') text.remove_suffix(1);
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  // A negative value that rounds to zero leaves its sign alone; the field stays empty, as for 0.
  if (text == "-") text = {};
  return std::string(text);
}

}  // namespace torval
