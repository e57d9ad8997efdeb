// The input file of the ATOMS structure-drawing program: the title, then for every phase its
// cell, space-group symbol, field declaration and two lines per atom.
#pragma once

#include "engine/capacities.h"
#include "records/fixed_text.h"

namespace torval {

// Writes the ATOMS input file `output_file` (created or replaced) from the working copy
// `project_file`. Returns 0 when the file is complete; 1 with a console line when the working
// copy cannot be loaded (the output file is then not touched), when the output file cannot be
// written (an existing one stays as it was), or when a phase lacks its SPGR or CELL record or
// announces more than kMaxAtoms atoms ("... Program terminated"; the file is kept
// with the phases written before).
int wAtoms(const PathText& project_file, const PathText& output_file);

}  // namespace torval
