// The atoms of one phase in the atom list: phase 1's atoms first, then phase 2's, and so on.
#pragma once

namespace torval {

// First atom (1-based) and number of atoms of `phase` in AtomList, from PhaseTable.atom_count
// of phases 1 to `phase`. False (first 0, count 0) when the phase lies outside 1..10 or the
// counts are negative or run past the atom list's capacity.
bool PhaseAtomRange(int phase, int& first, int& count);

}  // namespace torval
