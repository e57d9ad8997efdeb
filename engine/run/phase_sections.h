// The sections of one pass of the phase loop of the input reader, in the order the loop runs
// them for phase p. Each returns 0 when the input goes on and 1 after a fatal error, whose
// console line it has written.
#pragma once

#include "engine/run/input_reader.h"
#include "spacegroup/symbol_interpreter.h"

namespace torval {

// A refinement (JOBTYP 1 or 2): the jobs that read and decode phase and atom codewords.
inline bool IsLeastSquaresJob() { return g_engine_controls.JOBTYP == 1 || g_engine_controls.JOBTYP == 2; }

// A phase on rhombohedral axes (symbol ending in R), by the engine Laue code of its symbol.
inline bool IsRhombohedralAxes(int engine_laue) {
  return engine_laue == kLaueRhombohedralLow || engine_laue == kLaueRhombohedralHigh;
}

// The metric slot whose parameter and coefficient slot `slot` takes, or 0 when it is decoded
// from its own codeword. The slots of b*² and, in a cubic phase, c*² move with a*². On
// hexagonal axes (engine Laue codes 8 to 12) so does 2a*b* cos γ*, which
// equals a*² there: left at its starting value it would hold the starting a* in the hk
// reflections, and the refined cell would depend on where the refinement started. On
// rhombohedral axes (engine Laue codes 6 and 7) b*² and c*² move with a*², and the cross terms
// 2a*c* cos β* and 2a*b* cos γ* with 2b*c* cos α*, so that a = b = c and
// α = β = γ stay.
int LeadingMetricSlot(int slot, int laueflag, int engine_laue);

// PHTI, PHNA, SPGR: title, atom count and directions, space group (interpreted into the
// current-phase symmetry).
int ReadPhaseHeader(InputReaderState& state, int phase);
// The directions of phase `phase` as PHNA gave them, a missing one (0 0 0) taken as the run takes
// it: the first preferred orientation 0 0 1, the second 0 1 0, the anisotropy the first.
void TakeMissingDirections(int phase);
// The least Lorentzian width X + Y|cos(phi)| of the Voigt profiles 3 and 5 (PKSH fields 1 and 2)
// over |cos(phi)| from 0 to 1. Below 0, a run raises a refined X by as much (named either way).
float LeastLorentzWidth(float x, float y);
// XYZ, BISO, BETA: the phase's atoms and the first block of its initial listing.
int ReadPhaseAtoms(InputReaderState& state, int phase);
// SCAL, HWTH, STSZ, CELL, ASYM, PKSH: the phase slots 1–25 with their defaults.
int ReadPhaseProfileRecords(InputReaderState& state, int phase);
// The listing of the phase's starting values, then the cell constrained by the Laue class and
// the reciprocal metric put into slots 6–11.
int SetUpPhaseCell(InputReaderState& state, int phase);
// Least-squares jobs: CXYZ, CBET with the blocking rules, their listing and the atom decoding.
int ReadAtomCodewords(InputReaderState& state, int phase);
// Least-squares jobs: CSCA, CCEL, CHWT, CASY, CPKS, CSTS and their listing; sets laueflag.
int ReadPhaseCodewords(InputReaderState& state, int phase);
// Least-squares jobs: the decoding of the phase's 35 codewords.
int DecodePhaseCodewords(InputReaderState& state, int phase);
// The scattering sets in use, the current-phase profile values, the phase's reflections and
// symmetry operators, and the operator listing.
int SetUpPhase(InputReaderState& state, int phase);

}  // namespace torval
