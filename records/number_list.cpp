/*
 * Rewrites loosely spaced numbers as comma lists inside the caller's buffer, which keeps its
 * length. Both ways in blank unwanted characters first and then join what remains, but the
 * whole-line one blanks every foreign character while the record one gives up at the first and
 * skips the join.
 */
#include "records/number_list.h"

#include "records/fixed_text.h"
#include "records/text_utils.h"

namespace torval {
namespace {


// Joins columns s..e (0-based, inclusive) in place: blanks go, numbers separated by blanks
// get one comma between them, commas already there stay, a leading comma is dropped.
void JoinColumns(std::span<char> text, std::size_t s, std::size_t e) {
  std::size_t out = s;
  bool blank_before = false;
  for (std::size_t i = s; i <= e; ++i) {
    const char c = text[i];
    if (c == ' ') {
      blank_before = true;
      continue;
    }
    if (c == ',') {
      if (out > s) text[out++] = ',';
      blank_before = false;
      continue;
    }
    // A comma goes in only where blanks were skipped, so writing never overtakes reading: "1  2 ,
    // 3" becomes "1,2,3".
    if (blank_before && out > s && text[out - 1] != ',') text[out++] = ',';
    text[out++] = c;
    blank_before = false;
  }
  for (std::size_t i = out; i <= e; ++i) text[i] = ' ';
}

}  // namespace

bool IsNumberClass(char c) {
  return (c >= '+' && c <= '9') || c == 'E' || c == 'e' || c == ' ';
}

int NormalizeNumberList(std::span<char> text) {
  const int e = TrimmedLength(std::string_view(text.data(), text.size()));
  if (e == 0) return 1;
  for (int i = 0; i < e; ++i) {
    char& c = text[static_cast<std::size_t>(i)];
    if (!IsNumberClass(c)) c = ' ';
  }
  JoinColumns(text, 0, static_cast<std::size_t>(e - 1));
  return 0;
}

int NormalizeNumberList(std::string& text) { return NormalizeNumberList(std::span<char>(text.data(), text.size())); }

void CleanNumericFields(std::span<char> text, int n) {
  const int s = 10 * n;  // 0-based first column
  const int e = TrimmedLength(std::string_view(text.data(), text.size()));
  if (e <= s) return;
  for (int i = s; i < e; ++i) {
    char& c = text[static_cast<std::size_t>(i)];
    // Control characters blanked before a foreign one is met stay blanked, even though the join is
    // then skipped.
    if (IsControl(c)) {
      c = ' ';
    } else if (!IsNumberClass(c)) {
      return;
    }
  }
  JoinColumns(text, static_cast<std::size_t>(s), static_cast<std::size_t>(e - 1));
}

}  // namespace torval
