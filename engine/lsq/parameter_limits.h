// Bounds on refined parameters (LIMP records) and the per-cycle report of the parameters
// named in the DSPL record.
#pragma once

#include <array>

#include "engine/state.h"

namespace torval {

// Keeps a refined value inside its bounds. ls_index: the least-squares index refining the
// value; value_shift: the shift about to be added to the value (in/out); ls_shift: that
// parameter's shift, NormalEquations.rhs(ls_index) (in/out); value: the value before the
// shift. When the shifted value would reach or pass a bound, the shifts are cut so that the
// value lands on the bound, a console warning is written and the limit entry is marked +1000;
// a bound tested and kept is marked +2000. Marked entries are passed over.
void ApplyParameterLimits(const int& ls_index, float& value_shift, float& ls_shift, const float& value);

// Writes the console line of every tracked parameter (EngineControls.tracked_params) that
// least-squares parameter ls_index refines and that has not been reported in this cycle, and
// negates its entry.
void ReportFlaggedParameter(const int& ls_index, const float& new_value, const float& esd, const float& shift);

// The lowest value of the shape η0 + η1·2θ + η2·(2θ)² over the refinement range
// (EngineControls.two_theta_start … two_theta_end: at an end, or at the vertex of the
// quadratic when it lies between them), and the angle `at` where it lies.
float LowestShapeOverRange(float eta0, float eta1, float eta2, float& at);

// A step of cycle `cycle`'s solution, before its shifts are applied: keeps every phase's refined
// profile values where the profile computes with them, from the first to the last point the
// cycles count: under profile 2 the Pearson VII exponent η0 + η1·2θ + η2·(2θ)² at or above
// kLeastPearsonExponent, as the profile takes the least where the exponent lies below it and the
// pattern then tells nothing of it; under profiles 3 and 5 the Lorentzian width X + Y·|cos φ| at
// or above 0 for every |cos φ| from 0 to 1; under every profile the squared half-width
// U tan²θ + V tan θ + W (of each half under profile 6) above 0, and the half-width with its strain
// and size terms (STSZ) above 0 at 257 angles evenly over the range, as the run takes a half-width
// of 0.01 where they are not. Every value is free in every cycle: only when the joint shifts of its
// terms' parameters (NormalEquations.rhs) would take it below its least are they cut, so that its
// lowest lands on the least (a half-width on half its lowest before); an exponent or a Lorentzian
// width that already lay below its least (as typed) is raised to it through the parameter of its
// field 1 when that is refined (every term sharing that parameter moving with it), else keeps its
// values. The shifts of every other parameter are then solved again with those held (through the
// inverse normal matrix in NormalEquations.A), and each value held is named on the console and in
// the listing with its record, phase, the cycle and the value it lands on. Under profile 7 the
// axial-divergence ratios (AXID) are held at or above 0 alike, and named.
void HoldShapeValues(int cycle);

// Before cycle `cycle` is solved, once its normal matrix is formed: a value HoldShapeValues keeps
// above a least that the profile does not compute with (a squared half-width above 0, a half of
// the split pseudo-Voigt's height above 0, the half-width with strain and size above 0), which
// lies at or below it as it stands, so that the profile takes another value there, and whose
// constant term's parameter moves the pattern nowhere (its diagonal element is 0): a squared
// half-width at or below 0 over the whole range. Each is raised through that parameter, every
// value sharing it moving with it, to the value the profile takes there (a squared half-width of
// 0.0001), and named on the console and in the listing as HoldShapeValues names it. True when one
// was raised: the cycle's pattern and normal matrix are then formed again from the values raised.
bool RaiseValuesWithoutDerivative(int cycle);
}  // namespace torval
