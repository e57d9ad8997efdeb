/*
 * Prints a value at a fixed width, then trims the padding and the fraction's trailing zeros.
 */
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
  // Zeros are cut only after a point, so 120 does not become 12.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  // A zero printed as .00 is trimmed to nothing and -.00 to a lone minus.
  if (text.empty() || text == "-") text = "0";
  if (text.rfind("-.", 0) == 0) text.insert(1, "0");
  if (text[0] == '.') text.insert(0, "0");
  return text;
}

}  // namespace torval
