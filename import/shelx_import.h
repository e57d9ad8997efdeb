// A crystal structure from a SHELX instruction file (.ins or .res) into one phase slot of the
// project-side shared types: title, space group, wavelength and cell of the CELL instruction,
// element list of the SFAC lines and the atom lines. Lines are read whole, at any length, with
// the line ends and byte-order mark of ImportTextFile. As SHELX reads an instruction, every
// character from the first "!" or "=" of a line on is a comment, and a "=" continues the
// instruction in the next line; remarks and the title are taken whole and never continued. The
// instructions of SHELX are skipped by their first four characters, and the lines of a FRAG …
// FEND block hold no atoms, and a name that begins with Q is a difference peak, which is left
// out and counted on the console. Each SFAC line adds to the element list in order, as long as
// the lines go on: its element symbols, or the one element of its long form (an element and the
// numbers of its scattering factor). An atom whose SFAC number names no element of the list is
// named on the console and left out; the atoms may use at most as many elements as a phase has
// atom types. The title is the text of the TITL line from its first character after the
// keyword.
//
// An atom is its name (at most four characters), SFAC number, x, y, z, then the site
// occupation factor (SOF; 11 when left out) and U (0.05 when left out), or the SOF and the six
// U of an anisotropic atom (U11 U22 U33 U23 U13 U12), numbers read whole as words separated
// by blanks. An atom's occupancy is the fraction of its site that it fills: the SOF (its share
// of the general position) times the order of the site's symmetry in the space group read, so
// that a full special position reads 1; a SOF that is a fixed 1 (11) is the whole site
// wherever the atom stands, as SHELX sets a full atom on a special position to its share
// itself. An occupancy above the full site (a free SOF of 1.0 on a special position) becomes
// the full site, 1, named on the console with its SOF.
//
// Every number of an atom after its type may be coded as SHELX codes it: 10·m + p with m = 1
// fixes p (11.0 is 1.0), with m ≥ 2 means p·fv(m) and −(10·m + p) means p·(1 − fv(m)), fv(m)
// being the m-th value of the FVAR lines (the first is the overall scale). A free variable that
// they do not hold leaves p, named on the console.
//
// The space group is the symbol after the word "in" of the TITL line ("TITL olivine in Pnma"),
// up to a comma, semicolon, "#" or "!", read as a CIF symbol is read (NormalizeCifSymbol). When
// the file has LATT or SYMM, the operators they give (the identity and each SYMM, the inversion
// for a positive LATT, the centring its size names) are held against the library's: an origin
// shift that makes them agree moves the atoms (a console line says so), a rhombohedral group
// given on rhombohedral axes takes those axes, operators that all belong to the group and give
// part of it are weighed with the atoms as a CIF's list is (ChooseSpaceGroup: the identity alone
// of LATT -1 with a whole cell gives P 1), and other operators of no setting of the group refuse
// the file, naming the group they do form when the library has it. Atoms the group makes one
// with an earlier atom (its images, a stray image beside an asymmetric unit among them) are named
// and left out, each place kept once (KeepEachPlaceOnce); only in a whole cell written out under
// the group, every image of every atom listed (ImportSharesOfFile), is the SOF the site's
// fraction, and a grown molecule or stray images keep SHELXL's shares. When the TITL line names
// no group, LATT and SYMM are the file's symmetry: the setting of the library they form (after
// an origin shift, which moves the atoms) is the phase's group, named on the console, and
// operators that form none refuse the file. A file without TITL group, LATT and SYMM gives
// P 1, said on the console. An R symbol of the TITL line that names no axes, in a file without
// LATT and SYMM, is taken on rhombohedral axes when the cell is on them, said on the console.
#pragma once

#include "records/fixed_text.h"

namespace torval {

// Reads `file` into phase slot n (1 to 10) and the atom-list entries after the atoms of the
// phases present; for slot 1 also the title and the wavelengths. Returns 0 when the file was
// read (missing items defaulted and logged, lines that do not read named on the console), 1
// when it cannot be opened (" Error opening SHELX file"; nothing changed), 2 when the file is
// refused, a console line saying why and nothing changed: LATT and SYMM give operators that
// belong to no setting of the space group of the TITL line, or give part of it and the atoms
// do not decide between the two (ChooseSpaceGroup's reason), or, when it names none, to no
// setting of the library ("Error in spacegroup symbol" is logged), the CELL line does not read or gives a cell without a metric or one that the space group
// cannot have, the atoms use more elements than a phase has atom types, the file has more atom
// lines than an import reads (kMaxImportAtomRows), or its atoms, each place kept once, do not
// fit the atom list (StoreImportedAtoms).
int ImportShelxIns(int n, const PathText& file);

}  // namespace torval
