// Crystallinity of a refined sample from the pattern summary file of the last run.
#pragma once

#include "records/fixed_text.h"
#include "project/project.h"
#include "records/rawdata/raw_data.h"  // kMaxPoints

namespace torval {

// Wavelength taken when the working copy has no usable ELAM record (Å).
constexpr double kDefaultCrystallinityWavelength = 1.54051;

// Results of CalcCrystallinity.
constexpr int kCrystallinityComputed = 1;
constexpr int kCrystallinityNotComputed = 0;

// Computes the crystallinity in percent: the share of the observed intensity above the
// background, integrated over s = 2 sin θ / λ1 with the weight s², between the 2θ limits
// crystallinity[1] and crystallinity[2] (degrees), leaving out the points strictly inside the
// working copy's excluded regions: the first n EXRG records, n the smaller of their number and
// JOBT's excluded-region count (all of them without a JOBT that reads). λ1 is the first ELAM value. The result goes to
// crystallinity[3].
//
// `project_dir`, `work_file`, `summary_file`: the open project's directory and the names of the
// working copy and the pattern summary file (relative names are resolved in the directory).
// The working copy is loaded into the record table, which holds it afterwards.
//
// Returns kCrystallinityComputed, or kCrystallinityNotComputed with crystallinity[3]
// unchanged when the working copy cannot be loaded (console line " Error opening parfile "
// and its name), the summary file cannot be opened (no message) or its first line does not
// read (console line " Error reading sumfile").
int CalcCrystallinity(const PathText& project_dir, const PathText& work_file,
                      const PathText& summary_file, Reals1<3>& crystallinity);

}  // namespace torval
