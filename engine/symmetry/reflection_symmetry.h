// Reciprocal-space symmetry of the phase being set up: the generators split into the fields that
// act on indices, the rotation codes of all operations, and for each reflection its equivalents,
// their phase shifts and whether the reflection is systematically absent.
#pragma once

namespace torval {

// Fills ReflectionSymmetryWork.generator_fields/generator_count, PositionGenerationWork
// .rotation_codes, CurrentPhaseSymmetry.operator_count and .acentric from the phase's
// generators. Returns 0, or 1 (with a listing line) when the group would exceed 192 operations.
int PrepareReflectionSymmetry();

// Expands the reflection in column 1 of ReflectionSymmetryWork.equivalents (the caller sets it,
// phase_shift[1] = 0 and absent = 0) into its equivalents; sets `absent` when the group
// extinguishes it. Returns 0, or 1 (with a listing line) when more than 24 positions are needed.
int ExpandReflection();

}  // namespace torval
