/*
 * Looks up an element by name and fills one set of scattering values for either neutrons or
 * X-rays, the sign of the wavelength choosing the branch. The neutron branch reads the length
 * table here; the X-ray branch copies form-factor coefficients and interpolates the dispersion
 * pair. Both index their tables by the same entry number, so the rows must stay in element order.
 */
#include "engine/model/scattering.h"

namespace torval {

// Po, At, Rn, Fr, Ac, Bk and Cf hold no length; Ow has oxygen's, D deuterium's.
const std::array<float, kElementCount + 1> kNeutronScatteringLengths = {
    0.0f,
    -3.739f, 3.26f, -1.9f, 7.79f, 5.3f, 6.646f, 9.36f, 5.803f, 5.654f, 4.547f,
    3.63f, 5.375f, 3.449f, 4.149f, 5.13f, 2.847f, 9.577f, 1.909f, 3.71f, 4.65f,
    12.29f, -3.438f, -0.3824f, 3.635f, -3.73f, 9.54f, 2.5f, 10.3f, 7.718f, 5.689f,
    7.2879f, 8.1929f, 6.58f, 7.97f, 6.795f, 7.8f, 7.08f, 7.02f, 7.75f, 7.16f,
    7.054f, 6.95f, 6.8f, 7.21f, 5.88f, 5.91f, 5.922f, 5.1f, 4.065f, 6.2257f,
    5.57f, 5.8f, 5.28f, 4.85f, 5.42f, 5.06f, 8.24f, 4.84f, 4.45f, 7.69f,
    12.6f, 4.2f, 6.73f, 9.5f, 7.38f, 16.9f, 8.08f, 8.03f, 7.07f, 12.41f,
    7.21f, 7.77f, 6.91f, 4.77f, 9.2f, 11.0f, 10.6f, 9.6f, 7.63f, 12.692f,
    8.776f, 9.4017f, 8.5307f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 10.63f,
    9.1f, 8.417f, 10.55f, 14.1f, 8.3f, 9.5f, 0.0f, 0.0f, 5.803f, 6.671f,
};

int GetScatteringFactors(float wavelength, std::string_view name, ScatteringValues& values) {
  const bool xray = wavelength > 0.0f;
  const int z = GetElementNumber(name);
  if (z == 0) return 0;
  const auto entry = static_cast<std::size_t>(z);

  // Zero counts as neutrons too. An element with no length held still returns 1, with 0 in slot
  // 10.
  if (!xray) {
    values[10] = kNeutronScatteringLengths[entry];
    values[11] = 0.0f;
    return 1;
  }

  // Shifts by one: coefficient 0 goes to slot 1, and c, coefficient 8, to slot 9.
  for (std::size_t i = 0; i < 9; ++i) values[i + 1] = kFormFactorCoefficients[entry][i];

  const auto& pairs = kDispersionCorrections[entry];
  constexpr int last = kDispersionWavelengthCount - 1;
  if (wavelength <= kDispersionWavelengths[0]) {
    values[10] = pairs[0][0];
    values[11] = pairs[0][1];
  } else if (wavelength >= kDispersionWavelengths[last]) {
    values[10] = pairs[last][0];
    values[11] = pairs[last][1];
  } else {
    // A wavelength on an interior node starts the next interval (t = 0): the node's own values.
    std::size_t k = 0;
    while (k + 1 < static_cast<std::size_t>(last) && wavelength >= kDispersionWavelengths[k + 1]) ++k;
    // For 1.0 Å the loop stops at k = 2, so t = (1.0 − 0.70926) / (1.54052 − 0.70926), about 0.35.
    const float t = (wavelength - kDispersionWavelengths[k]) /
                    (kDispersionWavelengths[k + 1] - kDispersionWavelengths[k]);
    values[10] = pairs[k][0] + t * (pairs[k + 1][0] - pairs[k][0]);
    values[11] = pairs[k][1] + t * (pairs[k + 1][1] - pairs[k][1]);
  }
  return 1;
}

}  // namespace torval
