#include "records/record_values.h"

#include <array>

#include "records/fixed_text.h"
#include "records/number_list.h"
#include "records/record_table.h"
#include "records/text_utils.h"

namespace torval {
namespace {

bool IsValueSeparator(char c) { return c == ' ' || c == ',' || IsControl(c); }

// Whether `value` reads as a number: characters of a number only, a digit among them.
bool IsNumberText(std::string_view value) {
  bool digit = false;
  for (char c : value) {
    if (!IsNumberClass(c)) return false;
    digit = digit || (c >= '0' && c <= '9');
  }
  return digit;
}

constexpr std::size_t kWidth = kRecordWidth;

}  // namespace

std::size_t RecordValueEnd(std::string_view line, std::size_t at) {
  while (at < line.size() && !IsValueSeparator(line[at])) ++at;
  return at;
}

bool IsRecordNumberAt(std::string_view line, std::size_t at) {
  return at < kWidth && IsNumberText(line.substr(at, RecordValueEnd(line, at) - at));
}

std::size_t RecordValueStart(std::string_view line, std::string_view keyword, int index) {
  std::size_t at = RecordDataStart(line);
  if (at > line.size()) return std::string_view::npos;
  if (IsLabelledKeyword(keyword)) at += LabelledValueStart(keyword, line.substr(at));
  int n = -1;
  while (at < line.size()) {
    if (IsValueSeparator(line[at])) {
      ++at;
      continue;
    }
    if (++n == index) return at;
    at = RecordValueEnd(line, at);
  }
  return std::string_view::npos;
}

std::size_t KeptValuesStart(std::string_view old, std::string_view keyword, int owned) {
  for (int k = 0; k <= owned; ++k) {
    const std::size_t at = RecordValueStart(old, keyword, k);
    if (at == std::string_view::npos || k == owned || !IsRecordNumberAt(old, at)) return at;
  }
  return std::string_view::npos;
}

void KeepValuesOf(std::string& line, std::string_view old, std::size_t at) {
  line.resize(TrimRight(line).size());
  const std::string_view rest = at < old.size() ? TrimRight(old.substr(at)) : std::string_view();
  if (!rest.empty()) {
    if (line.size() < at) {
      line.resize(at, ' ');
    } else {
      line += ' ';
    }
    line += rest;
  }
  if (line.size() < kWidth) line.resize(kWidth, ' ');
}

std::string RecordWrittenOver(std::string_view written, std::string_view old) {
  const std::array<char, 4> upper = UpperKeywordOf(written);
  const std::string_view keyword(upper.data(), upper.size());
  std::size_t at = std::string_view::npos;
  for (int k = 0; (at = RecordValueStart(old, keyword, k)) != std::string_view::npos && at < kWidth; ++k) {
  }
  std::string line(written);
  KeepValuesOf(line, old, at);
  return line;
}

}  // namespace torval
