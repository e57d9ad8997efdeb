// Area-normalised Gaussian, Lorentzian and pseudo-Voigt peaks of one reflection at one 2θ,
// with their derivatives: the unit peak that the axial-divergence convolution shifts and sums.
//
// x is the 2θ at which the peak is evaluated, x0 the peak position, h the full width at half
// maximum (degrees, positive), eta the Lorentzian fraction (not clamped). Position derivatives
// are taken by x0, so they are positive where x lies above x0. Arithmetic is in double; each
// routine computes at most one exponential and allocates nothing.
#pragma once

namespace torval {

// Unit-area Gaussian, cut off beyond six full widths (|x − x0| > 6h gives 0 and 0 slopes).
float CalcGaussDerivatives(float x, float x0, float h, float& d_x0, float& d_h);

// Unit-area Lorentzian, no cut-off.
float CalcLorentz(float x, float x0, float h, float& d_x0, float& d_h);

// eta·Lorentzian + (1 − eta)·Gaussian, with the derivatives by x0, h and eta.
float PseudoVoigt(float x, float x0, float eta, float h, float& d_x0, float& d_h, float& d_eta);

}  // namespace torval
