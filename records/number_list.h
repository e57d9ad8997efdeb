// Free-form numbers turned into comma lists, so that fixed fields (which end at a comma) can
// read numbers written with any spacing.
#pragma once

#include <span>
#include <string>

namespace torval {

// The number class: digits, '+', ',', '-', '.', '/', 'E', 'e' and the blank.
bool IsNumberClass(char c);

// Turns a whole line into a comma list: every character outside the number class becomes a
// blank, then the numbers are joined. Returns 1 (text unchanged) for a blank text, else 0.
int NormalizeNumberList(std::span<char> text);
int NormalizeNumberList(std::string& text);

// Normalises a record's working text from column 10·n + 1 on, when everything there (control
// characters aside, which become blanks) is in the number class; otherwise the text is left
// as typed from the first character outside the class.
void CleanNumericFields(std::span<char> text, int n);

}  // namespace torval
