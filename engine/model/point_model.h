// The model of one pattern point in a cycle: the calculated counts of every phase, their
// derivatives by the least-squares parameters, the point's terms of the normal equations and
// the partition of its observed counts among its reflections.
#pragma once

namespace torval {

// Models point `point` (1 … PatternArrays.point_count). The caller has set CycleContext for
// the point (its measured 2θ and the first and last reflection under it, 0 and 0 for none),
// the point's background for the cycle, and has computed every reflection up to the last one
// under the point in this cycle (ReflectionList row, F², DerivativeWindow slot).
//
// Writes PatternArrays.y_calc(point, 1 … phase_count); in a refinement (JOBTYP 1, 2) adds the
// point's terms to the upper triangle of the single-precision normal matrix and to its
// right-hand side (weighting scheme 1 with more than one cycle first sets the weight from the
// calculated counts); in a calculation (JOBTYP 3, 4) at a point with reflections sets the
// weight to 1/(background + calculated); in every job adds to BraggIntensities of the point's
// reflections. Also leaves in ProfileWork the inputs of the last reflection handled.
//
// status 0 on success; 1 when the profile function refused the run's profile code, in which
// case the point's counts, weight, normal-equation terms and partition are not written.
void CalcPointModel(int point, int& status);

}  // namespace torval
