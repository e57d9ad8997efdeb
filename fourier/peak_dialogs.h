// What the two dialogs of Fourier > Add Atoms show and accept: the lines of the peak list
// ("Fourier peaks") and the check of the completed atom ("Add Fourier peaks to atom list").
#pragma once

#include <string>

#include "fourier/add_atoms.h"

namespace torval {

// Line k of the peak list from FourierPeakList: k right-adjusted in 3 columns, a tab, the
// 4-character label, then a tab and each of x, y, z in 10 columns with 5 decimals; trailing
// blanks dropped.
std::string FormatPeakListLine(int k);

// The label of the atom's value k in the dialog's messages: 0 "Type", 1 to 11 "x", "y", "z",
// "g", "B", "b11" … "b23"; with `codeword` "x codeword" and so on.
std::string PeakAtomLabel(int k, bool codeword);

// Empty when the atom may be added; otherwise the message that refuses it. An atom type
// below 1 would not read back from its XYZ record as written, and a value that its record
// field cannot hold with every digit is refused with what the field can hold
// (AtomRecordsRefusal).
std::string CheckPeakAtom(const PeakAtom& atom);

}  // namespace torval
