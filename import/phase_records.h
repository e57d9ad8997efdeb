// The phase records of the working copy as Add Phase and Delete Phase read and rewrite them:
// JOBT, the per-phase records and the atom records, matched to phases and atoms by their order
// in the file.
#pragma once

#include <string>

#include "records/fixed_text.h"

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
// are labelled "X". Returns true when every block was written. Returns false with a console
// line when the phases in memory do not fit the capacities, `leave_out` names no phase that can
// go, or a block cannot be written; the working copy (and JobControl) is then as it was.
bool WritePhaseRecords(int leave_out);

// The working copy's full name: ProjectFiles.work_file in ProjectFiles.project_dir; false
// when there is none.
bool PhaseWorkingCopyPath(PathText& path);

// The bytes of a file taken before a rewrite in several steps and put back when a later step
// fails, so that a failed rewrite leaves the file as it was.
class FileSnapshot {
 public:
  // False when the file cannot be read.
  bool Take(const PathText& file);
  // Writes the bytes back (temporary file and rename); false when that fails too.
  bool Restore() const;

 private:
  std::string path_;
  std::string bytes_;
};

}  // namespace torval
