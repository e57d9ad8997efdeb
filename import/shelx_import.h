// A crystal structure from a SHELX instruction file (.ins) into one phase slot of the
// project-side shared types: title, space group of the TITL line, wavelength and cell of the
// CELL instruction, element list of SFAC and the atom lines. An anisotropic atom gives its six
// U either all on its line or, on a line that holds "=", U11 and U22 there and U33, U23, U13,
// U12 on the continuation line that follows. An atom's occupancy is the fraction of its site that it fills: the
// site occupation factor of the file (its share of the general position) times the order of
// the site's symmetry in the space group read, so that a full special position reads 1.
//
// Every number of an atom after its type, on its line and its continuation line, may be coded
// as SHELX codes it: 10·m + p with m = 1 fixes p (11.0 is 1.0), with m ≥ 2 means p·fv(m) and
// −(10·m + p) means p·(1 − fv(m)), fv(m) being the m-th value of the FVAR lines (the first is
// the overall scale). A free variable that they do not hold leaves p, named on the console.
// The space group is the one that follows the word "in" on the TITL line ("TITL olivine in
// Pnma"); LATT and SYMM are not read, so a file whose TITL line names no symbol, or that has
// none, gives P 1, said on the console.
#pragma once

#include "records/fixed_text.h"

namespace torval {

// Reads `file` into phase slot n (1 to 10) and the atom-list entries after the atoms of the
// phases present; for slot 1 also the title and the wavelengths. Returns 0 when the file was
// read (missing items defaulted and logged, lines that do not read named on the console), 1
// when it cannot be opened (" Error opening SHELX file"; nothing changed).
int ImportShelxIns(int n, const PathText& file);

}  // namespace torval
