// A crystal structure from an EXPO output listing into one phase slot of the project-side
// shared types: title, wavelength, space group, refined cell and the atom table, each found
// by a fixed text cue and read from fixed columns.
#pragma once

#include "records/fixed_text.h"

namespace torval {

// Reads `file` into phase slot n (1 to 10) and the atom-list entries after the atoms of the
// phases present; for slot 1 also the title and the wavelengths. An R symbol that names no
// axes is taken on rhombohedral axes when the cell is on them (a console line says so). Atoms
// the group makes one with an earlier atom (its images) are named and left out, each place kept
// once (KeepEachPlaceOnce); only in a listing of the whole cell under its group's symbol, every
// image of every atom listed (ImportSharesOfFile), are the listed occupancies the sites'
// fractions, and elsewhere SHELXL's shares. Every row of the table is
// read, up to kMaxImportAtomRows, and the atoms kept then count against the atom list
// (StoreImportedAtoms).
// Returns 0 when the file was read (missing items defaulted and logged), 1 when it cannot be
// opened (" Error opening EXPO output file"; nothing changed), 2 when its "Refined cell" line
// does not read, gives a cell without a metric or one that the space group cannot have, its
// table lists more rows than an import reads, or the atoms kept do not fit the atom list (a
// console line says why; nothing changed).
int ImportExpoOutput(int n, const PathText& file);

}  // namespace torval
