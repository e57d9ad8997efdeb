/*
 * Edits fixed-width texts inside the caller's buffer, so a text keeps its size and the columns it
 * frees are filled with blanks. Several routines first take the trimmed length, which leaves
 * trailing padding out of the work, and word extraction builds on the left shift. The word
 * splitter returns copies instead, and the integer sort stands apart from the text routines.
 */
#include "records/text_utils.h"

#include <algorithm>
#include <cstdlib>

#include "records/fixed_text.h"

namespace torval {
namespace {

std::string_view AsView(std::span<char> text) { return {text.data(), text.size()}; }

}  // namespace

void UpperCaseChar(char& c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void LowerCaseChar(char& c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// `keyword` must point at four writable characters, as no end mark is looked for.
void UpperCaseKeyword(char* keyword) {
  for (int i = 0; i < 4; ++i) UpperCaseChar(keyword[i]);
}

void LowerCaseKeyword(char* keyword) {
  for (int i = 0; i < 4; ++i) LowerCaseChar(keyword[i]);
}

void UpperCaseString(std::span<char> text) {
  const int n = TrimmedLength(AsView(text));
  for (int i = 0; i < n; ++i) UpperCaseChar(text[static_cast<std::size_t>(i)]);
}

void RemoveBlanks(std::span<char> text) {
  const int n = TrimmedLength(AsView(text));
  if (n < 2) return;
  int out = 0;
  for (int i = 0; i < n; ++i) {
    const char c = text[static_cast<std::size_t>(i)];
    // `out` never passes `i`, so only characters already read are overwritten: " A B" closes up to
    // "AB" and two blanks.
    if (c != ' ') text[static_cast<std::size_t>(out++)] = c;
  }
  std::fill(text.begin() + out, text.begin() + n, ' ');
}

void LeftAdjust(std::span<char> text) {
  std::size_t lead = 0;
  while (lead < text.size() && text[lead] == ' ') ++lead;
  if (lead == 0 || lead == text.size()) return;
  std::copy(text.begin() + static_cast<std::ptrdiff_t>(lead), text.end(), text.begin());
  std::fill(text.end() - static_cast<std::ptrdiff_t>(lead), text.end(), ' ');
}

void RightAdjust(std::span<char> text) {
  const int n = TrimmedLength(AsView(text));
  if (n == 0) return;
  const std::size_t shift = text.size() - static_cast<std::size_t>(n);
  if (shift == 0) return;
  // The target lies to the right and may overlap the source, so the copy runs from the last
  // character back: "AB  " becomes "ABAB", then the fill blanks the first two columns.
  std::copy_backward(text.begin(), text.begin() + n, text.end());
  std::fill(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(shift), ' ');
}

int FindSubstring(std::string_view text, std::string_view pattern) {
  const int lt = TrimmedLength(text);
  const int lp = TrimmedLength(pattern);
  if (lt < lp) return 0;
  // A pattern of trimmed length 0 matches at once and gives 1, even in an empty text.
  for (int i = 0; i <= lt - lp; ++i) {
    if (text.compare(static_cast<std::size_t>(i), static_cast<std::size_t>(lp), pattern.substr(0, static_cast<std::size_t>(lp))) == 0) {
      return i + 1;
    }
  }
  return 0;
}

void ExtractWord(int n, std::span<char> text) {
  const int length = TrimmedLength(AsView(text));
  const auto limit = static_cast<std::size_t>(std::min<int>(length, static_cast<int>(text.size())));
  LeftAdjust(text);
  for (int word = 1; word < n; ++word) {
    std::size_t blank = 0;
    while (blank < limit && text[blank] != ' ') ++blank;
    if (blank == limit) continue;
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(blank), text.end(), text.begin());
    std::fill(text.end() - static_cast<std::ptrdiff_t>(blank), text.end(), ' ');
    LeftAdjust(text);
  }
  // Words are skipped by blanks alone; a ')' counts only in this final cut. "A(1)B C" gives "A(1)"
  // for n = 1 and "C" for n = 2.
  for (std::size_t i = 0; i < limit; ++i) {
    if (text[i] == ' ') {
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), ' ');
      return;
    }
    if (text[i] == ')') {
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(i + 1), text.end(), ' ');
      return;
    }
  }
}

void ShellSortIntegers(std::span<int> values, int n) {
  const int count = std::min<int>(std::abs(n), static_cast<int>(values.size()));
  if (count < 2) return;
  const bool ascending = n > 0;
  for (int gap = count / 2; gap >= 1; gap /= 2) {
    for (int i = gap; i < count; ++i) {
      // Entries `gap` apart before `i` are already in order, so the first pair that needs no swap
      // ends the walk. The last pass, with gap 1, is a plain insertion sort and settles the order.
      for (int j = i - gap; j >= 0; j -= gap) {
        int& a = values[static_cast<std::size_t>(j)];
        int& b = values[static_cast<std::size_t>(j + gap)];
        if (ascending ? a > b : a < b) {
          std::swap(a, b);
        } else {
          break;
        }
      }
    }
  }
}

std::vector<std::string> BlankSeparatedWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Trailing blanks leave `i` equal to `start`, and no empty word is added.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace torval
