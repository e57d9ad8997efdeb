/*
 * Formats the peaks of g_fourier_peak_list for display and checks an atom before it is added, with
 * PeakAtomLabel handed to AtomRecordsRefusal to name the values in its messages.
 */
#include "fourier/peak_dialogs.h"

#include "import/phase_records.h"
#include "records/fixed_layout.h"
#include "records/fixed_text.h"
#include "project/project.h"

namespace torval {

std::string FormatPeakListLine(int k) {
  const FourierPeakList& peaks = g_fourier_peak_list;
  // Peaks count from 1; a number outside the list gives an empty line.
  if (k < 1 || k > peaks.peak_count) return {};
  static const Layout kLine("(I3,A1,A4,3(A1,F10.5))");
  const std::string line = FormatFields(kLine, {k, "\t", peaks.peak_label[k], "\t", peaks.peak_x[k], "\t",
                                                peaks.peak_y[k], "\t", peaks.peak_z[k]});
  return std::string(TrimRight(line));
}

std::string PeakAtomLabel(int k, bool codeword) {
  // Value 4 is named here; AtomValueLabel supplies the others.
  if (k == 4) return codeword ? "g codeword" : "g";
  return AtomValueLabel(k, codeword);
}

std::string CheckPeakAtom(const PeakAtom& atom) {
  if (atom.atom_type < 1) return "The atom type must be 1 or more.";
  return AtomRecordsRefusal({atom.atom_type, atom.params, atom.params_cw}, nullptr, PeakAtomLabel);
}

}  // namespace torval
