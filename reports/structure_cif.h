// The structure CIF of a project: a global block (publication, atom types, specimen,
// diffraction and refinement items), one data block per phase (symmetry, cell with e.s.d.s,
// atom sites, anisotropic displacements) and the bond and angle loops, all read from the
// records of the working copy.
#pragma once

#include <string_view>

#include "engine/capacities.h"
#include "records/fixed_text.h"

namespace torval {

// Writes the structure CIF `cif_file` (created or replaced) from the working copy
// `parameter_file`. Returns 0 when the file is complete; 1 when the working copy cannot be
// loaded (" Error opening parfile "; the CIF file is then left as it was), when the CIF file
// cannot be written (console line; an existing file stays as it was), or when a phase lacks
// its CELL or SPGR record or holds a cell without volume (console line ending in
// "Program terminated"; the file is kept with the lines written up to that point).
int WriteStructureCif(const PathText& parameter_file, const PathText& cif_file);

// The structure file of Plot > Structure: writes "%" + base name + ".cif" (in the current
// directory, the project's) from the working copy with WriteStructureCif and returns its
// status, with the file's name in `cif_file`. The caller starts the structure viewer on
// that file when the status is 0. A base name too long for the path width gives 1 with a
// console line and writes nothing.
int ShowStructure(const PathText& work_file, const PathText& base_name, PathText& cif_file);

}  // namespace torval
