// Fixed-width, blank-padded texts: the one type behind every path, title, symbol, label and
// record line of the system. A blank text means that the value is absent.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace torval {

// Column of the last non-blank character (1-based), 0 for an all-blank text.
inline int TrimmedLength(std::string_view text) {
  int n = static_cast<int>(text.size());
  while (n > 0 && text[static_cast<std::size_t>(n - 1)] == ' ') --n;
  return n;
}

inline std::string_view TrimRight(std::string_view text) {
  return text.substr(0, static_cast<std::size_t>(TrimmedLength(text)));
}

template <int N>
class FixedText {
  static_assert(N > 0);

 public:
  static constexpr int kWidth = N;

  FixedText() { chars_.fill(' '); }

  // Sets the text; refuses (returns false, text unchanged) a value whose trimmed length
  // exceeds the width, since cutting it would silently change it.
  bool Assign(std::string_view value) {
    value = TrimRight(value);
    if (value.size() > static_cast<std::size_t>(N)) return false;
    chars_.fill(' ');
    value.copy(chars_.data(), value.size());
    return true;
  }
  // Sets the text, keeping at most the first N characters (for fields that are cut by design).
  void AssignCut(std::string_view value) {
    chars_.fill(' ');
    value.substr(0, N).copy(chars_.data(), std::min<std::size_t>(value.size(), N));
  }
  void Clear() { chars_.fill(' '); }

  std::string_view View() const { return {chars_.data(), static_cast<std::size_t>(N)}; }
  std::string_view Trimmed() const { return TrimRight(View()); }
  std::string Str() const { return std::string(Trimmed()); }
  int Length() const { return TrimmedLength(View()); }
  bool IsBlank() const { return Length() == 0; }

  std::span<char> Span() { return {chars_.data(), static_cast<std::size_t>(N)}; }
  char* Data() { return chars_.data(); }
  const char* Data() const { return chars_.data(); }
  // 0-based access.
  char& operator[](int i) { return chars_[static_cast<std::size_t>(i)]; }
  char operator[](int i) const { return chars_[static_cast<std::size_t>(i)]; }

  friend bool operator==(const FixedText& a, const FixedText& b) { return a.chars_ == b.chars_; }

 private:
  std::array<char, N> chars_;
};

// The widths the system uses.
constexpr int kPathWidth = 260;
constexpr int kTitleWidth = 60;
constexpr int kSymbolWidth = 20;
constexpr int kLabelWidth = 4;
constexpr int kRecordWidth = 80;

using PathText = FixedText<kPathWidth>;
using TitleText = FixedText<kTitleWidth>;
using SymbolText = FixedText<kSymbolWidth>;
using LabelText = FixedText<kLabelWidth>;
using RecordLine = FixedText<kRecordWidth>;

}  // namespace torval
