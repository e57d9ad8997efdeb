// Site symmetry of an atom: how many operators of the phase's space group map its site onto
// itself, and which of its coordinates symmetry fixes or ties together.
#pragma once

#include "spacegroup/library_state.h"
#include "project/project.h"

namespace torval {

// Squared-distance tolerances, Å²: the special-position detection and the site-symmetry count.
constexpr float kSpecialPositionTolerance = 0.0004f;
constexpr float kSiteSymmetryTolerance = 0.01f;

// Special-position flags of a coordinate.
constexpr int kCoordinateFree = 0;
constexpr int kCoordinateFixed = 1;
constexpr int kCoordinateTiedPlusOne = 2;
constexpr int kCoordinateTiedPlusTwo = 3;
constexpr int kCoordinateTiedMinusOne = 4;
constexpr int kCoordinateTiedMinusTwo = 5;

// a, b, c in Å and the cosines of alpha, beta, gamma.
struct CellMetric {
  float a = 0.0f, b = 0.0f, c = 0.0f;
  float cos_alpha = 0.0f, cos_beta = 0.0f, cos_gamma = 0.0f;
};

// The metric of a cell a, b, c, alpha, beta, gamma (degrees; cell[1..6]).
CellMetric MakeCellMetric(const Reals1<6>& cell);

// Brings each value into [0, 1) as v - floor(v) in single precision; a value just below 0
// (which gives 1) becomes 0. A value that is not finite becomes 0 and the result is false.
bool ReduceToUnitCell(float& x, float& y, float& z);

// Number of operators 1..count whose image of `site` (site[1..3], in [0, 1)), reduced into
// [0, 1) without a lattice translation, lies within `tolerance` (squared distance, Å², strict)
// of the site.
int CountSiteInvariantOperators(const Reals1<3>& site, const OperatorTable& operators, int count,
                                const CellMetric& metric, float tolerance);

// The special-position flags of x, y, z (result[1..3]) and the site-symmetry count (result[4])
// of `site` in the current phase (EditorRequests.current_phase: its space group and cell).
// `site` is worked on in place and comes back reduced into [0, 1). In debug mode the trace
// lines go to the status log.
void FindSpecialPositionCodewords(Reals1<3>& site, Ints1<4>& result);

// The site-symmetry count (AtomList.site first integer) of every atom of the current phase,
// from its stored coordinates; nothing else changes.
void CountSiteSymmetry();

}  // namespace torval
