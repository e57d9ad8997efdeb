// A crystal structure from a Crystallographic Information File (CIF) into one phase slot of
// the project-side shared types: space group, cell with e.s.d.s, the atom-site loop with
// e.s.d.s and the anisotropic loop converted to β values.
#pragma once

#include <array>
#include <span>

#include "import/cif_space_group.h"
#include "import/import_frame.h"
#include "records/fixed_text.h"

namespace torval {

// Reads `file` into phase slot n (1 to 10) and the atom-list entries after the atoms of the
// phases present. The file is read as CIF (CIF 1.1 and 2.0 syntax; lines split as a project
// file's), every item from one data block: the first with atom sites, else the first. Returns
// 0 when the file was read (missing items defaulted and logged), 1 when it cannot be opened
// (" Error opening CIF"; nothing changed), 2 when the file is refused, a console line saying why
// and nothing changed: its syntax (the parser's reason with the file and line) or no data
// block, its space group (a symbol that cannot be read, that names a group to which one of the
// file's symmetry operators does not belong, unless a Hall symbol names the same setting, or a
// group the library does not hold), its cell (a length not given, an item that is there but
// does not read, a cell without a metric or one that the group's lattice cannot have) or its
// atom sites (a column of the fractional coordinates missing, rows that do not fit the columns:
// a label that reads as a number or a coordinate that reads as none, more rows than an import
// reads, kMaxImportAtomRows) or atoms that, each place kept once, do not fit the atom list
// (StoreImportedAtoms). The file heads the notes
// as a status line; numbers are read whole, simple fractions (1/4) of atom values as their
// values, '?' and '.' as "not given"; an angle not given is the one the named group has (120
// between hexagonal axes); an atom without a position is left out (a loop without any gives a
// phase without atoms). An operator list that gives part of the symbol's group gives the
// group, with a note; a list that forms a group of its own (the identity alone included) is the
// file's group when the named group puts its atoms on one another with more than the full site,
// the list does not, and the named group maps the atoms onto the atoms the list gives (a whole
// cell written under the old symbols), else it is decided between the two by a Hall symbol or
// the cell content (ChooseSpaceGroup). Atoms the group makes one with an earlier atom (its
// images of its element, whether the file lists a whole cell, one short of it, one stray image or
// a copy a cell away) are named by the labels the phase holds and left out: each place is kept
// once for each element (KeepEachPlaceOnce); atoms of other elements on it stay.
// The group is the Hermann-Mauguin symbol's;
// without one (or when it does not read and a Hall symbol or operators stand beside it), the
// Hall symbol's; without either, the group the symmetry operators form. Atoms given in another
// origin than the library's setting of the group are moved to it: by the shift that makes the
// file's (or the Hall symbol's) operators the library's, or, without them, for origin choice 1
// (":1") of a standard setting by the origin table's shift (another setting of origin choice 1
// without operators is refused). An atom's element is its type symbol's, without one the one
// its label begins with (named when _chemical_formula_sum does not hold it), the type symbol
// read in any case; anisotropic rows (U, or B without U) go to the atom of the same whole
// label; atoms whose labels cut to four characters collide get distinct labels, named on the
// console.
int ImportCIF(int n, const PathText& file);

// The file's operators are the library's with the origin moved by `origin_shift`: so are its
// atoms, said in a console line naming the setting of `group`. Nothing happens for a zero
// shift.
void MoveAtomsToLibraryOrigin(ImportAtoms& atoms, const std::array<float, 3>& origin_shift, const CifSymbol& group);

// One CIF number in value(e.s.d.) notation, as 10.2345(12) for 10.2345 with e.s.d. 0.0012,
// read whole by CIF's number grammar (3.70074341542e-17; an empty text is 0). The text loses
// its blanks. Returns 0 when read (a value or an e.s.d. beyond single precision is infinite:
// 0.5(1e400)); 1 when the text is no number (value and e.s.d. then 0), an e.s.d. that is not
// digits (0.5(-3), 0.5(x)) or text after its parenthesis included.
int ParseCifNumberWithEsd(std::span<char> text, float* value, float* esd);

}  // namespace torval
