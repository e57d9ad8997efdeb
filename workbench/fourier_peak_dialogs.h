// The dialogs of Fourier > Add Atoms: "Fourier peaks" chooses a peak of the peak file, and
// "Add Fourier peaks to atom list" completes the atom that AddAtomsFromPeaks adds.
#pragma once

#include "fourier/add_atoms.h"

namespace torval {

// Shows the peaks of FourierPeakList; returns the chosen peak (1 to peak_count), 0 when
// cancelled.
int ChooseFourierPeak();

// Lets the user complete `atom`; true when Add was pressed (the atom then holds the fields).
bool EditFourierPeakAtom(PeakAtom& atom);

// The command: reads the peak file, asks for a peak and adds it as an atom of phase 1.
void AddFourierPeakAtom();

}  // namespace torval
