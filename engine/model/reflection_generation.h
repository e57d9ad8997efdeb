// The reflection list of one phase: every index triple of its Laue class inside the 2θ range
// that the space group allows, for each wavelength, with its fixed values and starting widths.
#pragma once

#include "engine/model/peak_assignment.h"

namespace torval {

// The largest index a reflection's code holds: a cell that needs more to reach the range's end
// stops the run ("wavelength too short for the cell", "cell too large for the range").
constexpr int kMaxReflectionIndex = 127;
// s² = sin²θ/λ² at the 2θ end `two_theta_end` (degrees) of the range at wavelength `lambda`, as
// the generation takes it.
float RangeEndS2(float two_theta_end, float lambda);
// The index that a cell edge of `edge` needs to reach s² `s2_max`: the generation stops when it
// is kMaxReflectionIndex + 1 or more (or no number) for one of the cell's edges.
float IndexReach(float edge, float s2_max);

// Generates phase `phase`'s rows of ReflectionList (appended after the earlier phases' rows and
// sorted by 2θ), widens the 2θ range at its end by a whole peak window (one excluded region
// added), and reduces the phase's direction vectors to the unique set. `zero` and
// `displacement` are the zero-point shift and the displacement coefficient (global slots 1, 2).
// status 0, or 1 after its console or listing line.
void GenerateReflections(int phase, float zero, float displacement, int& status);
// Whether the last GenerateReflections wrote " **** WARNING 1 HALFWITH IMAGINARY, RESET TO
// 0.01": a squared half-width of the phase (its HWTH values) fell below 1e-7 and was replaced.
bool HalfwidthWasReset();

// What stopped the last GenerateReflections, for a trial of the run's routines that names the
// cause as the run does: a cell that needs indices beyond kMaxReflectionIndex at the end of the
// range (the run names the wavelength, not the cell, when `wavelength`), or more reflections than
// the list holds; `wavelength_field`, 1 or 2, is the field of the shorter wavelength, which reaches
// the end of the range and which the run names.
enum class GenerationStop { kNone, kIndexLimits, kTooManyReflections };
struct GenerationStopCause {
  GenerationStop stop = GenerationStop::kNone;
  bool wavelength = false;
  int wavelength_field = 1;
};
GenerationStopCause LastGenerationStop();
// Whether the refined values give the merged list's rows other peak windows or intensity
// factors than they hold: the width, position and intensity factor of each row computed by the
// rule of GenerateReflections from the phase's refined metric, half-widths, size and strain, the
// refined zero point, displacement and wavelengths, and the windows packed from them by the rule
// of AssignPeaksToPoints (RenewPeakWindows). kRenewed when a window or a factor moves; with
// `adopt`, the points and rows then take them. Columns 1 and 2, which the cycles compute, stay as
// they were, and so do the transmission extremes of the generation; nothing is said but the
// excessive overlap of kCrowded.
Renewal RenewReflectionRows(bool adopt);

}  // namespace torval
