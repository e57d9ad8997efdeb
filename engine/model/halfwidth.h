// Widths of the Voigt profiles: the combined FWHM with an anisotropic Lorentzian part, and the
// per-reflection broadening factor.
#pragma once

namespace torval {

// FWHM (degrees 2θ) of reflection h k l of `phase` at tan θ: the Voigt of the Gaussian FWHM
// from U, V, W plus the strain and size terms (at the first wavelength) and the Lorentzian one
// (0 where X + Y·|cos φ| falls below 0);
// 0 0 0 asks for the width without the anisotropic part. `flag` becomes 1 when the Gaussian FWHM² was below 1e-7 and was
// replaced by 1e-4, else 0.
float CalcAnisoHalfwidth(int phase, float tan_theta, int h, int k, int l, int& flag);

// The factor applied to every reflection's widths: 1.
float CalcAnisoBroadeningFactor(int phase, int h, int k, int l);

}  // namespace torval
