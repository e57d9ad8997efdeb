// Multiplicity of a listed reflection in the Laue class of the phase being set up.
#pragma once

namespace torval {

// The share of h k l in its set of equivalent reflections, a whole number from 1 to 48, by
// CurrentPhaseSymmetry.laue_code and unique_axis.
float GetMultiplicity(int h, int k, int l);

}  // namespace torval
