// The powder-data CIF of the last refinement: one data block named after the project whose
// loops list every point of the pattern summary file: its corrected 2θ, observed total counts
// and least-squares weight, and (second loop, by point number) its calculated total counts.
#pragma once

#include <array>

#include "engine/capacities.h"
#include "records/fixed_text.h"

namespace torval {

// The eight JOBT integers in record order: job code, profile code, phase count, background
// type, excluded-region count, atom-type count, weighting, point step.
using JobIntegers = std::array<int, 8>;
// Their values when the working copy has no JOBT record.
constexpr JobIntegers kRawDataCifJobDefaults = {0, 1, 1, -1, 0, 0, 0, 1};

// Writes "%" + base name + ".rcf" (in the current directory, the project's) from the JOBT
// record of the working copy `work_file` and the pattern summary file `summary_file` (created
// empty when it does not exist), and puts the file's name in `rcf_file`. `job_control`
// receives the JOBT integers (the defaults without a JOBT record; unchanged when the record
// does not read). Returns 0 when the file is written, so that the caller shows it in the
// editor (a summary line that does not read only ends the rows); 1 with a console line when
// the working copy cannot be loaded, JOBT does not read, the summary file cannot be opened,
// the phase count exceeds the phase columns of a weighted summary line, or the ".rcf" file
// cannot be written.
int WriteRawDataCif(const PathText& work_file, const PathText& summary_file, const PathText& base_name,
                    JobIntegers& job_control, PathText& rcf_file);

}  // namespace torval
