// The model of one reflection in a least-squares cycle: ideal 2θ, widths, peak shape,
// preferred-orientation correction, F² with its phase angle, and the derivatives of the
// reflection's term with respect to every refined parameter.
#pragma once

namespace torval {

// Rebuilds reflection `reflection` (1 to 8000) of ReflectionList from the current parameter
// values: columns 1, 2 and 4 (5 and 6 for profile 6) of its profile row, its F², its phase
// angle in ReflectionPhases, and tan θ and (when parameters are refined) the derivative
// entries 1 to ls_param_count in its slot (reflection mod 1024) + 1 of DerivativeWindow.
// Copies the phase's peak-shape parameters, strain and size into EngineControls.
//
// A reflection whose model is undefined in this cycle (sin²θ not inside 0 to 1, a
// preferred-orientation parameter of 0 or below, a refined scale of 0) gets F² = 0 and zero
// derivative entries, with a line in the listing.
//
// Between calls the routine keeps, per phase, a set-up derived from the phase's atoms, its
// operator table and its scattering sets, and per reflection its angle and form factors while
// its Q and wavelength stay the same. Calls come in passes over the reflections in increasing
// order: a call for a reflection not above the previous call's starts a new pass, and each
// phase's set-up is compared with the live atoms' values, coefficients, indices and sets, the
// operators and the form-factor coefficients once per pass (the atom range and ls_param_count
// on every call), and rebuilt when they differ. A call also computes the reflections after its
// own that belong to the same phase (up to 15 of them); the calls for these within the pass
// then publish what was computed, provided the code, the atom range, ls_param_count and the
// profile code are still those it was computed with. Derivative entries of a reflection whose
// slot may still hold an earlier reflection of the run wait for its call. Callers therefore
// need not announce a new cycle, but must not change any other input (parameter values,
// coefficients, indices, wavelengths, operators, form factors) in the middle of an increasing
// run of calls.
void CalcReflection(int reflection);

// The phase angle of reflection `reflection` as last computed (ReflectionPhases::phase_angle,
// worked out from the kept sums when still pending).
float ReflectionPhaseAngle(int reflection);

// Uses no instructions above `level` (0 portable, 1 AVX2, 2 AVX-512) from the next call on,
// even where the processor has them. Results are the same at every level.
void LimitInstructionLevel(int level);

}  // namespace torval
