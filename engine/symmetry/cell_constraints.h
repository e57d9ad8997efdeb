// The cell of the phase being set up, made to agree with its Laue class, and its reciprocal
// metric (g11 g22 g33 g12 g13 g23 in the upper triangle of CurrentPhaseSymmetry.gstar).
#pragma once

namespace torval {

// status 0: constrained; 1: the symbol was rejected ("Error K.GT.3" on the console) or the
// cell describes no cell (a listing line); nothing is changed on failure.
void ConstrainCellToLaueClass(int& status);

}  // namespace torval
