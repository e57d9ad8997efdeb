/*
 * Checks how a peak of the global list is written as a tab-separated line, and which atom types
 * are refused.
 */
#include "fourier/peak_dialogs.h"

#include <gtest/gtest.h>

#include "project/project.h"

namespace torval {
namespace {

TEST(PeakDialogs, PeakListLinesShowNumberLabelAndCoordinates) {
  // Peak 12 gets no coordinates below, so its expected zeros rely on this reset.
  ResetFourierPeakList();
  FourierPeakList& peaks = g_fourier_peak_list;
  peaks.peak_count = 12;
  peaks.peak_label[1].Assign("P  1");
  peaks.peak_x[1] = 0.25f;
  peaks.peak_y[1] = -0.125f;
  peaks.peak_z[1] = 1.0f;
  peaks.peak_label[12].Assign("N");
  EXPECT_EQ(FormatPeakListLine(1), "  1\tP  1\t   0.25000\t  -0.12500\t   1.00000");
  EXPECT_EQ(FormatPeakListLine(12), " 12\tN   \t   0.00000\t   0.00000\t   0.00000");
  // Number 13 lies past the peak_count of 12, so the line is empty.
  EXPECT_EQ(FormatPeakListLine(13), "");
}

TEST(PeakDialogs, AnAtomTypeBelowOneIsRefused) {
  PeakAtom atom;
  for (int type : {0, -3}) {
    atom.atom_type = type;
    EXPECT_FALSE(CheckPeakAtom(atom).empty()) << type;
  }
  // 1 is the lowest type accepted, shown by an empty message.
  atom.atom_type = 1;
  EXPECT_TRUE(CheckPeakAtom(atom).empty());
}

}  // namespace
}  // namespace torval
