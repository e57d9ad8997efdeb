// The least-squares refinement loop of a run.
#pragma once

namespace torval {

// Runs up to EngineControls.cycle_count refinement cycles (JOBTYP 1, 2), or the single point
// pass of a pattern calculation (JOBTYP 3, 4). Each refinement cycle rebuilds the pattern and
// the normal equations at the current values, adds the restraint terms, damps, inverts, forms
// the covariance and the relaxed shifts, has them applied, listed and written, and reports
// the largest shift/e.s.d. At each convergence the peak windows and intensity factors are
// computed again from the values reached (RenewReflectionRows): when none changes the loop ends,
// else the cycles go on with them. The loop also ends on the interrupt flag (after a complete
// cycle) or after the last cycle allowed; a run that ends so short of a convergence on windows and
// factors of its own values says " Not converged: …" on the console and in the listing.
// status: 0 on a normal end; 1 when a cycle is abandoned (a zero diagonal element, a singular
// normal matrix, or a failure of the point model).
void RunLeastSquaresCycles(int& status);

}  // namespace torval
