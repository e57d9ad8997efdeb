// The intensity factor of a reflection row: sample absorption (cylinder table, flat sample in
// fixed-incidence geometry, or none) times the Lorentz factor and the polarisation.
#pragma once

namespace torval {

// Flat-sample constants of one reflection-generation pass (one phase).
struct IntensityFactorSetup {
  bool flat_sample = false;  // μt > 0.01 and α > 0
  double cos_alpha = 0.0;    // c1 = cos α
  double u1 = 0.0;           // μt / c1
  double normaliser = 0.0;   // N: the flat-sample factor at 2θ = 2°
};

// Starts a pass: sets g_absorption_table.transmission_min to 1.0 and transmission_max to 0.0
// and computes the flat-sample constants from g_engine_controls. Returns 0, or 1 with a
// listing line when the flat-sample geometry has no normaliser (α of 90° or more, or a μt so
// large that the factor underflows); the pass must not go on then.
int BeginIntensityFactors(IntensityFactorSetup& setup);

// The factor of one row (column 3 of the reflection profile, before the multiplicity) from
// sin²θ, cos θ and θ in degrees (θ the Bragg angle of the row's wavelength); updates the two
// transmission extremes. Returns 0, or 1 with a listing line when the row has no factor in
// fixed-incidence geometry (the diffracted beam at or below the sample surface,
// cos(2θ − α) <= 0): the caller leaves such a row out.
int CalcIntensityFactor(const IntensityFactorSetup& setup, float sin2_theta, float cos_theta, float theta,
                        float& factor);

}  // namespace torval
