// The reflection list of one phase: every index triple of its Laue class inside the 2θ range
// that the space group allows, for each wavelength, with its fixed values and starting widths.
#pragma once

namespace torval {

// Generates phase `phase`'s rows of ReflectionList (appended after the earlier phases' rows and
// sorted by 2θ), widens the 2θ range at its end by a whole peak window (one excluded region
// added), and reduces the phase's direction vectors to the unique set. `zero` and
// `displacement` are the zero-point shift and the displacement coefficient (global slots 1, 2).
// status 0, or 1 after its console or listing line.
void GenerateReflections(int phase, float zero, float displacement, int& status);
// Whether the last GenerateReflections wrote " **** WARNING 1 HALFWITH IMAGINARY, RESET TO
// 0.01": a squared half-width of the phase (its HWTH values) fell below 1e-7 and was replaced.
bool HalfwidthWasReset();
// Whether the intensity factor of some row of the merged list (column 3: the factor times the
// multiplicity), computed by the rule of GenerateReflections from the phase's refined metric
// and the refined wavelengths, differs from the one it holds by more than rounding; with
// `adopt`, the rows then take them (a row with no factor there keeps its own). The transmission
// extremes stay those of the generation.
bool RenewIntensityFactors(bool adopt);

}  // namespace torval
