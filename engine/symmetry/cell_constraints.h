// The cell of the phase being set up, made to agree with its Laue class, and its reciprocal
// metric (g11 g22 g33 g12 g13 g23 in the upper triangle of CurrentPhaseSymmetry.gstar).
#pragma once

#include <array>

namespace torval {

// The cell a, b, c, alpha, beta, gamma (`cell`[1..6]) held to the Laue code `laue_code` (with the
// monoclinic `unique_axis`) as a run holds it, and its reciprocal metric g11 g22 g33 g12 g13 g23
// (`metric`[1..6]). False when it describes no cell (a cell needs finite edges above 0, angles
// between 0 and 180 and a volume above 0): `cell` then holds the values the Laue class leaves,
// as a message shows them, and `metric` is left as it was.
bool ConstrainCell(std::array<float, 7>& cell, int laue_code, int unique_axis, std::array<float, 7>& metric);

// status 0: constrained; 1: the symbol was rejected ("Error K.GT.3" on the console) or the
// cell describes no cell (a listing line); nothing is changed on failure.
void ConstrainCellToLaueClass(int& status);

}  // namespace torval
