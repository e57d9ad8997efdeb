// The space-group library's entry and its formatters: a symbol becomes the full list of its
// operators, operators become x,y,z texts, and a cell's edges and angles name its crystal
// system. The library reports problems on the console and never ends the program.
#pragma once

#include <array>
#include <string>

#include "records/fixed_text.h"
#include "spacegroup/library_state.h"

namespace torval {

constexpr int kOperatorTextWidth = 50;
using OperatorText = FixedText<kOperatorTextWidth>;
using OperatorTexts = std::array<OperatorText, kMaxOperators + 1>;  // 1-based
using FractionField = FixedText<4>;
using CrystalSystemWord = FixedText<12>;

// Upper-cases and interprets `symbol` (it comes back normalised), generates its operators and
// copies them into rows 1..count of `operators` (later rows untouched). `count` is 0 after a
// failure, which is reported on the console.
void BuildSpaceGroupOperators(SymbolText& symbol, int& count, OperatorTable& operators);

// Texts such as "-x,y+1/2,-z+1/2" for every operator of `symbol` (normalised in place).
// Returns the operator count; after a failure it returns 0 and all 192 texts read "x,y,z".
// Texts after the count keep what they held.
int FormatSymmetryOperators(SymbolText& symbol, OperatorTexts& texts);

// The text of one operator (12 numbers, 1-based). A translation that matches none of the
// fractions of FormatSymmetryFraction is written as its reduced fraction of twelfths.
std::string OperatorToText(const std::array<float, kOperatorNumbers + 1>& op);

// A translation as a sign and a fraction of 1/6, 1/4, 1/3, 1/2, 2/3, 3/4 or 5/6; four blanks
// when |t| <= 0.01; only the sign (characters 2 to 4 kept) when no fraction is within 0.01.
void FormatSymmetryFraction(float t, FractionField& field);

// One of "Triclinic", "Monoclinic", "Orthorhombic", "Hexagonal", "Rhombohedral",
// "Tetragonal", "Cubic", from exact comparisons of a, b, c, alpha, beta, gamma (cell[0..5]).
void GetCrystalSystemFromCell(const std::array<float, 6>& cell, CrystalSystemWord& word);

}  // namespace torval
