// Index triples brought to the unique set of the Laue class of the phase being set up.
#pragma once

namespace torval {

// Replaces (h, k, l) by the one member of its equivalence set, under the Laue class in
// CurrentPhaseSymmetry (laue_code, unique_axis), that lies in the class's unique set.
void ReduceHklToLaueUnique(int& h, int& k, int& l);

}  // namespace torval
