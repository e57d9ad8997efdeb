// Built-in scattering data by element entry number (see elements.h): X-ray form-factor
// coefficients, dispersion corrections at five wavelengths, coherent neutron lengths.
#pragma once

#include <array>
#include <string_view>

#include "engine/model/elements.h"

namespace torval {

constexpr int kDispersionWavelengthCount = 5;

// Wavelengths (Å) at which the dispersion corrections are tabulated, ascending.
constexpr std::array<float, kDispersionWavelengthCount> kDispersionWavelengths = {
    0.215947f, 0.55941f, 0.70926f, 1.54052f, 1.788965f};

// a1 b1 a2 b2 a3 b3 a4 b4 c of f0(s) = c + sum ai·exp(−bi·s²), s = sin θ/λ in Å⁻¹; by entry
// number (index 0 unused).
extern const std::array<std::array<float, 9>, kElementCount + 1> kFormFactorCoefficients;
// (f′, f″) in electrons at each of kDispersionWavelengths; by entry number.
extern const std::array<std::array<std::array<float, 2>, kDispersionWavelengthCount>, kElementCount + 1>
    kDispersionCorrections;
// Coherent neutron scattering length in fm; 0 where none is held. By entry number.
extern const std::array<float, kElementCount + 1> kNeutronScatteringLengths;

// Slots 1-11 (index 0 unused) filled by GetScatteringFactors.
using ScatteringValues = std::array<float, 11 + 1>;

// The scattering data of the element named by the first two characters of `name` (a
// scattering-set name; see GetElementNumber). For wavelength > 0 (X-rays): slots 1-9 the
// form-factor coefficients, slot 10 f′ and slot 11 f″ interpolated linearly in wavelength
// between the tabulated ones and clamped outside them. Otherwise (neutrons): slot 10 the
// scattering length, slot 11 0.0, slots 1-9 untouched. Returns 1, or 0 with nothing written
// when the element is not in the table.
int GetScatteringFactors(float wavelength, std::string_view name, ScatteringValues& values);

}  // namespace torval
