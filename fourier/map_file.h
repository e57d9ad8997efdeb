// The lines of the Fourier map file ("%" + project base name + ".plo"): the head with the
// cell, the marked points, the title, then per section a section line (the first followed by
// the grid line) and its rows of scaled map values, and the end line.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "records/fixed_text.h"

namespace torval {

// Mark count (I5), a, b, c and the cosines of alpha, beta, gamma (6F10.5).
std::string FormatMapHeadLine(int mark_count, const std::array<float, 6 + 1>& cell);
// Label (A4), 6 blanks, x, y, z (3F10.6).
std::string FormatMapMarkLine(const LabelText& label, float x, float y, float z);
// The first 10 characters of the title.
std::string FormatMapTitleLine(std::string_view title);
// Section flag and RMAX (2F10.5): flag 0.0 for a section, -100.0 for the end line. An RMAX
// too large for 5 decimals is written with as many decimals as the 10 columns hold, and
// beyond that in exponent form, so that it always reads back as a number.
std::string FormatMapSectionLine(float flag, float rmax);
// The six limits, the three steps (9F10.4) and nx, ny, nz (3I5).
std::string FormatMapGridLine(const std::array<float, 6 + 1>& limits, const std::array<float, 3 + 1>& steps,
                              const std::array<int, 3 + 1>& points);
// The layout of one row: "(" + nx as I3 + "I4)", e.g. "( 28I4)".
std::string BuildRowLayout(int nx);

}  // namespace torval
