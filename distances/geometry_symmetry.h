// Crystal system, search limits and symmetry operators of the current phase for the distance
// and angle calculation: from the phase's SPGR record through the space-group library, or
// from a LATT record and SYMM records expanded by inversion and lattice centring here. The
// order of the operators gives the operator numbers of the symmetry codes.
#pragma once

#include <array>

#include "distances/geometry_state.h"

namespace torval {

// Crystal-system code (kTriclinic .. kCubic) of a cell (a, b, c, alpha, beta, gamma) by exact
// comparison of the values.
int ClassifyGeometryCell(const std::array<float, 6>& cell);

// Fills GeometryOperators and the search limits of KaldenControl for the current phase
// (after ReadGeometryCell). `status` is 0, or 1 when the phase has no usable symmetry (no
// SPGR or LATT record left, a symbol the library rejects, or more operators than the table
// holds). The listing form writes the symmetry block of the listing.
void ReadGeometrySymmetry(GeometryForm form, int& status);

// Centring translations of a lattice code (1 P, 2 I, 3 R, 4 F, 5 A, 6 B, 7 C; any other
// code is primitive) on a crystal system: `centring`[c][j] for c = 1..count. The listing
// form writes the crystal-system and unit-cell lines.
void GetCentringTranslations(GeometryForm form, int crystal_system, int lattice_code,
                             std::array<std::array<float, 4>, 4>& centring, int& count);
inline void PrintLatticeInfo(int crystal_system, int lattice_code, std::array<std::array<float, 4>, 4>& centring,
                             int& count) {
  GetCentringTranslations(GeometryForm::kListing, crystal_system, lattice_code, centring, count);
}
inline void DescribeCrystalSystem(int crystal_system, int lattice_code, std::array<std::array<float, 4>, 4>& centring,
                                  int& count) {
  GetCentringTranslations(GeometryForm::kCif, crystal_system, lattice_code, centring, count);
}

}  // namespace torval
