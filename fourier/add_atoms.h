// Fourier > Add Atoms: one peak of the Fourier peak file becomes a new atom of phase 1 in the
// working copy, and leaves the peak file.
#pragma once

#include <functional>

#include "records/fixed_text.h"
#include "project/project.h"

namespace torval {

// Results of AddAtomsFromPeaks.
constexpr int kPeakAtomAdded = 1;
constexpr int kPeakAtomNotAdded = 0;
// The working copy could not be loaded (console line " Error opening parfile "): the caller
// closes the project.
constexpr int kPeakAtomNoWorkingCopy = -1;
// The phase records of the working copy cannot be taken (PhaseRecordsRefusal says why, for the
// caller's box); nothing is written.
constexpr int kPeakAtomRecordsNotTaken = -2;

// The new atom as the atom dialog completes it.
struct PeakAtom {
  LabelText label;
  int atom_type = 1;
  Reals1<kAtomParams> params{};     // x, y, z, occupancy, B, b11, b22, b33, b12, b13, b23
  Reals1<kAtomParams> params_cw{};  // their codewords
};

// Completes the atom (it arrives with the peak's label and x, y, z, occupancy 0.1, B 1.0 and
// zeros elsewhere); true adds it, false cancels.
using PeakAtomEditor = std::function<bool(PeakAtom&)>;

// Reads the peak file "%" + ProjectFiles.base_name + ".prm" in ProjectFiles.project_dir into
// FourierPeakList (at most kMaxFourierPeaks lines, up to the first line that does not read).
// Returns the number of peaks, or -1 when the file cannot be opened.
int ReadFourierPeaks();

// Adds peak `chosen_peak` (1 to the peak count of the peak file; 0 means the choice was
// cancelled) as the last atom of phase 1: reads the peak file, the phases and atoms of the
// working copy (ReadPhaseRecords: atom counts beyond the atom records are refused), lets
// `edit_atom` complete the atom (none: the peak's values as they come), gives it the site
// integers of its x, y, z in phase 1 (StoreSiteIntegers), rewrites PHNA, XYZ,
// BETA, CXYZ and CBET in one rewrite (every other record kept; the atoms the atom counts hold,
// each read atom with its own records' texts where its values stand, the new one in the atom
// layouts; the atom records beyond the counted atoms kept as they stand, except the copy of
// the peak file that Add Peaks and Distances appended, which is taken out: the last place where
// every line of the peak file stands, in order, on consecutive lines, and the whole copies
// directly before it) and then the peak file without the peak, keeping the lines it did not
// list as they stood. Messages go to the console and the status line. An atom type below 1
// (or above the project's atom types) is refused, and a failed rewrite of the phase records
// leaves the working copy and the peak file as they were (status line "Error in Add Atoms").
// Returns kPeakAtomAdded when the atom was written and the peak removed,
// kPeakAtomNoWorkingCopy when the working copy could not be loaded, kPeakAtomRecordsNotTaken
// when its phase records could not be taken, otherwise kPeakAtomNotAdded. Records that do not
// read (PhaseRecordsUnreadKeptNotice, for `edit_atom` to tell) are kept as they stand.
int AddAtomsFromPeaks(int chosen_peak, const PeakAtomEditor& edit_atom = {});

}  // namespace torval
