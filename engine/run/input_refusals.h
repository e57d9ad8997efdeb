// The tests by which a run refuses a project as it reads it, for the values that only a
// combination of fields, or the records of other sections, make wrong: the run's input reader
// stops on them, and an editor refuses the same values with the same routine before it writes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/point_scale.h"

namespace torval {

// The records of `keyword` in the loaded project (the record table).
int CountInputRecords(std::string_view keyword);

// The points of a pattern calculation over the refinement range from `start` to `end` in steps
// of `step` (RELX fields 7, 9 and 8), as the run places them; 0 when they make no pattern (a
// step of 0 or below, an end below the start, a value that is no finite number). A run refuses
// a count of 0 or above kMaxPoints.
int CalculatedGridPoints(float start, float step, float end);
// Whether a run takes that calculation: 1 to kMaxPoints points.
bool CalculatedGridHolds(float start, float step, float end);
// The least step of at most `decimals` decimals for which the range holds a calculation; 0 when
// none does.
float LeastCalculatedGridStep(float start, float end, int decimals);

// Whether the excluded regions (`regions`, each from its first to its second limit) hold every
// one of the `n` points on `scale`, each region as the run takes it (RegionPoints): a run refuses
// a pattern of which no point is left.
bool RegionsHoldEveryPoint(const std::vector<std::pair<float, float>>& regions, const PointScale& scale, int n);

// Whether the polarisation factor ((1 - S) + S K cos² 2θ) is 0 at every angle: a synchrotron
// polarisation S (RLIM field 5) of 1 with a monochromator polarisation K (RLIM field 2) of 0.
bool PolarisationLeavesNoIntensity(float mono_polarisation, float sync_polarisation);

// Why the atom `atom`, of atom type `type` (XYZ field 1, taken as 1 to 100 as the run takes it),
// has no scattering set among the `set_count` sets that the project lists (JOBT field 6, one
// ANOM record each): "the atom Si has the type 14 (XYZ field 1), and the project lists 2
// scattering sets (JOBT field 6, ANOM records); give it a type from 1 to 2, or 0 in JOBT field 6
// for the elements of the built-in table". Empty when the type names a listed set, or when the
// project lists none (`set_count` 0: every element of the built-in table is a set).
std::string AtomTypeBeyondSets(std::string_view atom, int type, int set_count);

}  // namespace torval
