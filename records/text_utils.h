// Small routines that change or search fixed-width, blank-padded texts in place.
// Columns in the comments are 1-based; letter case concerns the 26 ASCII letters only.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torval {

// A control character: a byte below the blank (a tab, CR, LF among them).
inline bool IsControl(char c) { return static_cast<unsigned char>(c) < 32; }

void UpperCaseChar(char& c);
void LowerCaseChar(char& c);
// Exactly four characters are changed, whatever the field that holds them.
void UpperCaseKeyword(char* keyword);
void LowerCaseKeyword(char* keyword);
// Columns 1 to the trimmed length upper-cased.
void UpperCaseString(std::span<char> text);
// Every blank up to the trimmed length removed, the rest closing up; texts shorter than 2
// are unchanged.
void RemoveBlanks(std::span<char> text);
void LeftAdjust(std::span<char> text);
void RightAdjust(std::span<char> text);
// Column where `pattern` (trailing blanks ignored) starts in `text`, 0 when absent.
int FindSubstring(std::string_view text, std::string_view pattern);
// The text becomes its n-th blank-separated word, cut after a ')' met before a blank.
void ExtractWord(int n, std::span<char> text);
// The words of `text` between blanks and tabs.
std::vector<std::string> BlankSeparatedWords(std::string_view text);
// Shell sort of the first |n| entries: ascending for n > 0, descending for n < 0.
void ShellSortIntegers(std::span<int> values, int n);

}  // namespace torval
