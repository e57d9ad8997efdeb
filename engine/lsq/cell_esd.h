// Direct cell constants and their e.s.d.s from a phase's refined reciprocal metric.
//
// The metric values are A = a*², B = b*², C = c*², D = 2b*c*cos α*, E = 2a*c*cos β*,
// F = 2a*b*cos γ* (Å⁻², phase slots 6–11). All arithmetic is in single precision.
#pragma once

#include <array>

namespace torval {

// A 6 × 6 matrix of 32-bit floats stored column by column; (i, j) is row i, column j, 1-based.
struct CellMatrix {
  std::array<float, 36> values{};
  float& operator()(int i, int j) { return values[static_cast<std::size_t>((j - 1) * 6 + (i - 1))]; }
  float operator()(int i, int j) const { return values[static_cast<std::size_t>((j - 1) * 6 + (i - 1))]; }
};

// Six values, elements 1–6 (element 0 unused).
using CellVector = std::array<float, 6 + 1>;

// Gathers the six metric values of `phase` and their covariance (from the covariance matrix
// in NormalEquations, with the codeword coefficients; fixed and coupled values carry none) and
// turns them into a, b, c (Å), α, β, γ (degrees) in `cell`, with the e.s.d.s on the diagonal of
// `cov` (its other elements: the covariances of the metric values). Returns false, with `cell`
// and the diagonal of `cov` zero, when the metric describes no cell.
bool CalcCellEsd(CellMatrix& cov, CellVector& cell, int phase);

// In: `cell` the metric values A–F, `cov` their covariance. Out: the cell constants in `cell`
// and their e.s.d.s on the diagonal of `cov` (other elements unchanged). The values the Laue
// class ties are equal to the last bit: b = a (tetragonal), b = c = a and β = γ = α
// (rhombohedral axes), b = c = a (cubic); its right angles are 90 without e.s.d. For the Laue
// classes on hexagonal axes (codes 8–12) a = b = 2/√3/√A, c = 1/√C and the angles 90, 90, 120.
// Returns false, with `cell` and the diagonal zero, for a metric that is not positive definite.
bool CalcCellFromMetric(CellMatrix& cov, CellVector& cell, float variance_scale, int laue_code);

// The e.s.d. √(s · gᵀ V g) of a function of the metric values with gradient `gradient`
// (a negative variance counts as 0).
float CalcFunctionEsd(const CellMatrix& cov, const CellVector& gradient, float variance_scale);

}  // namespace torval
