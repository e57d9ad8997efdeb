// The account of one least-squares cycle in the listing (and its cycle number and residuals on
// the console): new values beside their shift/e.s.d. ratios, phase by phase, then the global
// parameters and the agreement values. WriteCycleResults calls these groups in order.
#pragma once

#include <array>

#include "engine/state.h"

namespace torval {

// Per-slot values of the item being listed (an atom, a phase or the globals), slot k at index k.
using SlotValues = std::array<float, kPhaseSlots + 1>;

// The shift/e.s.d. ratio: shift / esd, 0 when the e.s.d. is 0, held within ±99.99.
float ShiftEsdRatio(float shift, float esd);

// Rule, empty line and cycle number on the listing; the cycle number on the console.
void ListCycleHeader(int cycle);

// The phase header with the phase title and the heading of the atom table.
void ListPhaseHeader(int phase);
// One atom line: x, y, z, B, occupancy (slots 1–5) with their ratios.
void ListAtomLine(int atom, const SlotValues& value, const SlotValues& ratio);
// The two headings of the anisotropic table.
void ListAnisotropicHeading();
// The two lines of an atom's β11 … β23 (slots 6–11) with their ratios.
void ListAnisotropicLines(int atom, const SlotValues& value, const SlotValues& ratio);

// Scale, overall B, the six cell constants (slots 6–11 of `value` hold a, b, c, α, β, γ),
// the two preferred-orientation parameters and the asymmetry.
void ListPhaseParameters(const SlotValues& value, const SlotValues& ratio);

// The profile block for EngineControls.profile_code. `esd` and `wavelength` (λ1 as it stood
// when the cycle's output began) serve the equivalent particle sizes of the Voigt profiles.
void ListProfileParameters(const SlotValues& value, const SlotValues& ratio, const SlotValues& esd, float wavelength);

// The global-parameter lines (slots as in RefinableParameters.global_value); the wavelength
// line when the wavelength is refined, the background lines when the coefficients are.
void ListGlobalParameters(const SlotValues& value, const SlotValues& ratio);

// Forms and stores FitStatistics.chi2, then lists the residuals (the Rp line and, with
// restraints in use, the restraint line also on the console) and the Durbin–Watson line.
void ListResiduals();

// True when the wavelength is refined (a non-zero codeword coefficient in global slot 30).
bool WavelengthRefined();

}  // namespace torval
