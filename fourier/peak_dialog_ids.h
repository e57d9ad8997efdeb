// Control ids of the two dialogs of Fourier > Add Atoms: "Fourier peaks" and "Add Fourier peaks
// to atom list". OK (1; the second dialog's Add) and Cancel (2) are the editors' shared buttons.
#pragma once

namespace torval {

// "Fourier peaks".
constexpr int kPeakListId = 696;
constexpr int kPeakFirstHeadingId = 101;  // "No.", "peak", "x", "y", "z": 101..105

// "Add Fourier peaks to atom list".
constexpr int kPeakAtomLabelId = 721;
constexpr int kPeakAtomTypeId = 722;
constexpr int kPeakAtomFirstParamId = 723;  // x, y, z, occupancy, B: 723..727; codewords 728..732
constexpr int kPeakAtomAnisotropicId = 733;
constexpr int kPeakAtomFirstBetaId = 734;  // b11..b23: 734..739; codewords 740..745
constexpr int kPeakAtomLastBetaId = 745;

}  // namespace torval
