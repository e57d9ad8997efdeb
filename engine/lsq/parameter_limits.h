// Bounds on refined parameters (LIMP records) and the per-cycle report of the parameters
// named in the DSPL record.
#pragma once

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

}  // namespace torval
