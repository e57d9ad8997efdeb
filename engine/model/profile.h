// The peak profiles of the pattern model: for one reflection and one pattern point, the
// unit-area profile value at the offset 2θ − 2θk and its relative derivatives.
//
// Profile codes: 1 pseudo-Voigt, 2 Pearson VII, 3 Voigt, 4 pseudo-Voigt and 5 Voigt averaged
// over five sub-peaks shifted by the asymmetry, 6 split pseudo-Voigt, 7 pseudo-Voigt convolved
// with the axial-divergence weight function.
//
// The inputs of the reflection are read from g_profile_work (engine/state.h) and the outputs are
// written there, each as (1/V)·∂V/∂p of the value V returned:
//   codes 1–3, 7  d_fwhm, d_eta, d_asymmetry (0), d_position = d_position_total
//   codes 4, 5    as above with d_asymmetry, and d_position_total also following the change of
//                 the sub-peak shift with the peak angle
//   code 6        d_fwhm, d_eta, d_fwhm_right, d_eta_right (each half's height depends on both
//                 halves' widths and shapes), d_asymmetry (0), d_position = d_position_total
// Codes 3 and 5 take the Lorentzian width X (the shape value) below 0 as 0, with d_eta = 0 there;
// at X = 0 itself d_eta is the derivative toward a positive width.
// Fields a code does not write keep their values; d_s_over_l and d_h_over_l are never written.
// Where V is 0 (a tail beyond the single-precision range) the relative derivatives are 0, and so
// is one that would go beyond the float range (V next to the smallest float): every output is
// finite. Near a tail a relative derivative may still be huge; the point model then multiplies it
// by the term that holds V before anything else.
#pragma once

namespace torval {

// The least Pearson VII exponent (code 2) a reflection takes: a shape value below it is raised to
// it, as Γ(m − 0.5) and the normalisation need m well above 0.5.
constexpr float kLeastPearsonExponent = 0.6f;

// The heights at the peak of a Gaussian and a Lorentzian of unit area and unit FWHM: the
// pseudo-Voigt of fraction η has the height (1 − η)·N_G + η·N_L over its FWHM.
constexpr float kGaussNorm = 0.93943727f;   // N_G = 2·sqrt(ln 2/π)
constexpr float kLorentzNorm = 0.63661975f; // N_L = 2/π

// The Lorentzian fraction η of a half of the split pseudo-Voigt (code 6) as the profile takes it:
// where the half's height (1 − η)·N_G + η·N_L is at or below 0 the halves make no peak, and the
// fraction of a Lorentzian, 1, is taken.
inline float SplitPseudoVoigtFraction(float eta) {
  return kGaussNorm + (kLorentzNorm - kGaussNorm) * eta <= 0.0f ? 1.0f : eta;
}

// The Lorentzian width X of the Voigt profiles (codes 3, 5) as the profile takes it: a width
// below 0 is taken as 0, where the peak is the Gaussian and does not move with X.
inline float VoigtLorentzWidth(float x) { return x < 0.0f ? 0.0f : x; }

// two_theta: the point's 2θ corrected for zero shift and displacement; peak_two_theta: 2θk;
// height_scale: the factor applied to H/L by code 7 (1 unless the geometry says otherwise).
// Status 0 on success; 1 for a code outside 1–7, with "ILLEGAL PROFILE FUNCTION REQUEST" on
// the console and nothing written. A width that is not positive (or, for code 7, a height scale
// that is not positive and finite) gives V = 0 with zero derivatives and status 0; the run's
// console is told once for each kind.
float CalcProfileFunction(int profile_code, float two_theta, float peak_two_theta,
                          float height_scale, int& status);

// Γ(x) in single precision by recurrence to (1, 2] and a degree-7 polynomial: Γ(1) = 1;
// 1e−6 at or next to 0 and the negative integers; 100 above 57; the largest float where Γ
// exceeds the float range.
float GammaFunction(float x);

}  // namespace torval
