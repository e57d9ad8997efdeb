// The Gaussian and Lorentzian shapes that the pseudo-Voigt profiles mix, with their slopes.
#pragma once

namespace torval {

// 1/sqrt(ln 2) to single precision: turns the Gaussian's scaled offset into the Lorentzian's.
constexpr float kLorentzianScale = 1.2011224f;

// At the scaled offset x = 2·sqrt(ln 2)·Δ/H (Δ the offset from the peak in 2θ, H the full
// width at half maximum), gives both unit-height shapes and their slopes:
//   xl = 1.2011224·x          (the Lorentzian's own variable, 2Δ/H)
//   g  = exp(−x²),            dg = dg/dx  = −2·x·g
//   l  = 1/(1 + xl²),         dl = dl/dxl = −2·xl·l²   (with respect to xl, not x)
// Both shapes are 1 at x = 0 and 1/2 at |Δ| = H/2. Large |x| underflows g to 0 quietly.
void PseudoVoigtComponents(float x, float& xl, float& g, float& l, float& dg, float& dl);

}  // namespace torval
