// The space-group library's state: one symbol's interpretation and the operators last
// generated, each one global instance, with the reset used at the start of a run and by tests.
//
// Arrays follow the library's numbering and are indexed from 1 (element 0 unused).
#pragma once

#include <array>
#include <cstdint>

#include "records/fixed_text.h"

namespace torval {

// ---------------------------------------------------------------------------------------
// Capacities

constexpr int kGeneratorSlots = 10;   // a generator list: at most 9 codes and the closing 0
constexpr int kMaxOperators = 192;    // operators of a space group (and points of an orbit)
constexpr int kOperatorNumbers = 12;  // R11 R12 R13 T1 R21 R22 R23 T2 R31 R32 R33 T3

// Generator codes in slots 1 to 10; the first 0 ends the list, later slots are never read.
using GeneratorList = std::array<std::int32_t, kGeneratorSlots + 1>;

// Operators n = 1..192, numbers k = 1..12 in the order R11 R12 R13 T1 R21 R22 R23 T2 R31 R32
// R33 T3: x' = R11 x + R12 y + R13 z + T1 and so on; R entries -1, 0, +1, T in [0, 1).
using OperatorTable = std::array<std::array<float, kOperatorNumbers + 1>, kMaxOperators + 1>;

// The test point that the orbit follows: 2/108, 3/108 and 4/108, so that every image can be
// read back as the rotation and the translation that produced it.
constexpr float kTestPointX = 1.0f / 54.0f;
constexpr float kTestPointY = 1.0f / 36.0f;
constexpr float kTestPointZ = 1.0f / 27.0f;

// ---------------------------------------------------------------------------------------
// Types

// The symbol being processed.
struct LibrarySymbolSymmetry {
  int laue_code = 0;     // 1-14, set by the interpreter
  int unique_axis = 0;   // 0; 1-3 monoclinic a, b, c; 4 rejected symbol
  GeneratorList generators{};
  int operator_count = 0;  // operators of the last successful generation
};

// The operators of the last successful generation.
struct LibraryOperators {
  int operator_count = 0;
  OperatorTable operators{};
};

// An orbit work area: points 1..count, each coordinate in [0, 1).
struct OrbitPoints {
  int count = 0;
  std::array<float, kMaxOperators + 1> x{};
  std::array<float, kMaxOperators + 1> y{};
  std::array<float, kMaxOperators + 1> z{};
};

// ---------------------------------------------------------------------------------------
// Instances

extern LibrarySymbolSymmetry g_library_symbol_symmetry;
extern LibraryOperators g_library_operators;
extern OrbitPoints g_library_orbit;

// Sets the library state to its initial values.
void ResetSpaceGroupLibrary();

// Upper-cases the 20 characters, drops leading blanks, makes every run of blanks between
// fields one blank and, when the second axis field is -3 after a first axis field that holds
// a plane (M -3, N -3, D -3, A -3, 4/M -3 2/M), removes its minus: F M -3 M becomes F M 3 M.
void NormalizeSpaceGroupSymbol(SymbolText& symbol);

}  // namespace torval
