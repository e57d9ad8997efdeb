// A CIF as its syntax gives it: data blocks, each a list of items, an item a tag with its
// value or a loop of tags with rows of values. Values are kept as the file writes them (quotes
// and text-field semicolons included); CifValueText gives the text a value stands for.
//
// The parser itself is gemmi's (header-only, on PEGTL). Its headers do not compile as C++20
// with Clang 14 and libstdc++ 12 (a vector of a class declared later is instantiated too
// early), so they are included by cif_document.cpp alone, which is compiled as C++17; this
// header holds plain standard types only, so that every other file stays C++20 with either
// compiler.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace torval {

struct CifItem {
  bool loop = false;                // a loop; else one tag and its value
  std::vector<std::string> tags;    // as written (case kept)
  std::vector<std::string> values;  // raw values, row after row for a loop
  // The rows of a loop (values / tags); 1 for a tag and its value.
  std::size_t Rows() const { return loop ? (tags.empty() ? 0 : values.size() / tags.size()) : 1; }
};

struct CifBlock {
  std::string name;  // without "data_"
  std::vector<CifItem> items;
};

struct CifDocument {
  std::vector<CifBlock> blocks;
};

// Reads `text` (lines ended by LF) as CIF 1.1 or 2.0. `source` names the file in the reason.
// False when the text is no CIF: `error` then holds the reason ("<source>:5:39: unterminated
// 'string'", or "<source>:5 in data_t: _cell_angle_beta has no value"), `error_line` the line
// the parser stopped in (0 when the reason names none).
bool ParseCifDocument(const std::string& text, const std::string& source, CifDocument& doc, std::string& error,
                      std::size_t& error_line);

// The text a raw value stands for: without its quotes or text-field semicolons.
std::string CifValueText(const std::string& raw);

// True for CIF's null values ? and . written without quotes.
bool CifIsNull(const std::string& raw);

}  // namespace torval
