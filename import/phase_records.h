// The phase records of the working copy as Add Phase and Delete Phase read and rewrite them:
// JOBT, the per-phase records and the atom records, matched to phases and atoms by their order
// in the file.
#pragma once

namespace torval {

// Loads the working copy (ProjectFiles.work_file in ProjectFiles.project_dir) and fills
// JobControl, PhaseTable (phases 1 to JobControl.phase_count, atom_total) and AtomList (atoms 1
// to atom_total), every value missing from the file taking its default. Returns false when the
// working copy cannot be loaded (status line " Error opening project file.", no project open
// afterwards) or cannot be taken (a phase count outside 1..10, atom counts beyond the atom
// list, a JOBT or XYZ record whose numbers do not read: a console line names the problem).
bool ReadPhaseRecords();

// Rewrites JOBT and the phase records of phases 1 to JobControl.phase_count into the working
// copy in two blocks (PHTI … CPKS with CXYZ and CBET of the atoms, in place of the first old
// PHTI record; SCAL … PKSH with XYZ and BETA, in place of the first old SCAL record; each
// appended when its anchor is missing). `leave_out` is 0 to write every phase or the phase whose
// records and atoms are dropped, the phase count being lowered by one. Atoms with a blank label
// are labelled "X". Nothing is written (console line) when the phases in memory do not fit the
// capacities or `leave_out` names no phase that can go.
void WritePhaseRecords(int leave_out);

}  // namespace torval
