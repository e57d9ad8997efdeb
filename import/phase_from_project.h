// The first phase of another project file as a new phase of the project in memory.
#pragma once

#include "records/fixed_text.h"

namespace torval {

// Copies the first phase of the record file `file` (title, atom count and first
// preferred-orientation vector, operator count and cell mass, space group, scale and overall
// B, asymmetry and orientation parameters, cell, peak shape, half-widths, strain and size, and
// its atoms with their anisotropic values) into phase slot n, its atoms after those of the
// phases present. Records that are missing or do not read take their defaults. Returns 0, or 1
// when the file cannot be loaded or is empty (" Error opening rec-file quartz.rec in /home/u/runs:
// it is a folder", the reason as RecordFileLoadFailure gives it) or n is no phase slot;
// nothing is changed then. The record table keeps the file afterwards.
int LoadPhaseFromRecFile(int n, const PathText& file);

}  // namespace torval
