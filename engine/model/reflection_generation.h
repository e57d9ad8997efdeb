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
// Whether the refined values give the merged list's rows other peak windows or intensity
// factors than they hold: the width, position and intensity factor of each row computed by the
// rule of GenerateReflections from the phase's refined metric, half-widths, size and strain, the
// refined zero point, displacement and wavelengths, and the windows packed from them by the rule
// of AssignPeaksToPoints (RenewPeakWindows). With `adopt`, the points and rows then take them.
// Columns 1 and 2, which the cycles compute, stay as they were, and so do the transmission
// extremes of the generation; nothing is said.
bool RenewReflectionRows(bool adopt);

}  // namespace torval
