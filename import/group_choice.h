// The space group of a structure file, decided from what the file gives of it: its
// Hermann-Mauguin and Hall symbols, its symmetry operators, its cell, its atoms and the cell
// content that Z times the formula gives. Each import reads its own format into a GroupEvidence
// and leaves the choice to this unit: between the named group and a list of operators that
// gives part of it (stacking of the atoms, closure of the named group on them, a Hall symbol,
// Z times the formula), the origin, and what becomes of atoms that the group puts on one
// another (each place kept once, the images named); and the test of
// the file's cell against the group it takes (ImportCellFitsGroup, with its 3 e.s.d.s), with the
// angles the group gives a cell that leaves them out.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/cif_space_group.h"
#include "import/import_frame.h"
#include "records/fixed_text.h"
#include "spacegroup/library_state.h"

namespace torval {

// The atoms a cell holds by element (the element list's entry), hydrogen left out: what Z times
// the formula gives, or what a file's atoms give under a space group.
using CellContent = std::map<int, double>;

// An atom of the file as the group's choice weighs it: position (entries 1 to 3, as the file
// gives it), occupancy (the fraction of its site as a cell listed whole under P 1 gives it; 1
// when not given) and element entry (0 for none).
struct GroupChoiceAtom {
  std::array<float, 4> position{};
  float occupancy = 1.0f;
  int element = 0;
  int charge = 0;  // ImportAtom::charge
};

// The setting of the library that the file's Hall symbol names (FindSettingOfHallSymbol).
struct HallGroup {
  bool found = false;
  SymbolText symbol;
  std::vector<std::string> operators;  // those the Hall symbol generates
  std::string reason;                  // why no setting was found
};

// What a file gives of its space group, as its import reads it.
struct GroupEvidence {
  bool has_symbol = false;
  std::string symbol;  // the Hermann-Mauguin symbol as the file writes it
  bool has_hall = false;
  std::string hall;
  std::vector<std::string> operators;  // those that read
  std::vector<std::string> unread;     // those that do not, each with why: "-x,y+Q,-z (cannot read 'Q')"
  std::vector<std::string> repeated;   // those that an earlier one is, read once
  // The cell as the choice needs it: an angle the file leaves out is the one the group whose
  // operators are 1..count of `ops` has (ImportGroupAngles); false when a length is not given,
  // an item does not read or the cell has no metric. Empty for a file without a cell.
  std::function<bool(const OperatorTable& ops, int count, std::array<float, 7>& cell)> cell;
  std::vector<GroupChoiceAtom> atoms;  // those with a position, in the file's order
  // Z times the formula: `formula_read` true with the content and how the file tells it
  // ("_cell_formula_units_Z 4 of _chemical_formula_sum 'Mg2 O4 Si'"), else why not.
  bool formula_read = false;
  CellContent formula;
  std::string formula_told;
  std::string formula_why = "the file gives no cell content to weigh the atoms against";
  // The setting the Hall symbol names, looked up on first need: the search runs through the
  // library's settings, and several of the group's choices ask for it.
  mutable std::optional<HallGroup> hall_group;
};

// What refuses a space group (ChooseSpaceGroup): its symbols (a symbol that does not read,
// symbols that disagree, a group that nothing decides) or the file's symmetry operators beside a
// symbol that reads (operators that do not read or do not belong, a list that tells no origin).
constexpr int kGroupSymbolRefused = 1;
constexpr int kGroupOperatorsRefused = 2;

// Decides the space group of `file`: 0 with `group` (its symbol blank when the file names none)
// and the origin shift its atoms need (x_library = x_file + shift); kGroupSymbolRefused or
// kGroupOperatorsRefused with `group.reason` when refused. `named` gets the group the file's
// symbols name, which gives the lattice (the cell angles a file leaves out) also where the
// listed operators' group is taken.
//
// The group is the Hermann-Mauguin symbol's; without one (or when it does not read and a Hall
// symbol or operators stand beside it), the Hall symbol's; without either, the group the
// operators form. An operator list that gives part of the named group gives the group, with a
// note; a list that forms a group of its own (the identity alone included) is the file's group
// when the named group puts the atoms on one another with more than the full site, the listed
// group does not, and the named group maps the atoms onto the atoms the listed group gives (a
// whole cell written under the old symbols; one stray image is no whole cell); else a Hall
// symbol or the cell content decides between the two, or the named group holds. The origin of
// a group with two that nothing in the file names is origin choice 2, the library's, unless the
// atoms list the images of their atoms in origin choice 1 and not in origin choice 2 (a cell
// written out whole in origin choice 1), said in the note of the origin.
int ChooseSpaceGroup(const GroupEvidence& file, CifSymbol& group, std::array<float, 3>& shift, SymbolText& named);

// Empty when `cell` keeps the symmetry of the group whose operators are 1..count of `ops`
// (every rotation keeps its metric, to within the rounding of the values in real files);
// otherwise what the group's crystal system needs of a cell: "a cubic cell needs a = b = c and
// alpha = beta = gamma = 90", with the lengths and angles of the group's setting ("a monoclinic
// cell with unique axis a needs beta = gamma = 90"). The system is that of the group's distinct
// rotations: a centring's copies of a rotation do not count again.
std::string ImportCellMisfit(const std::array<float, 7>& cell, const OperatorTable& ops, int count);

// A cell as the file's text gives it, read in double precision: the values a, b, c, alpha,
// beta, gamma and their e.s.d.s (entries 1 to 6; an e.s.d. of 0 for none).
struct ImportTypedCell {
  std::array<double, 7> cell{};
  std::array<double, 7> esd{};
};

// True when the cell of phase slot n keeps the symmetry of the slot's space group
// (ImportCellMisfit), or when the library reads no group from its symbol. A cell that does not,
// but each value of which lies within 3 of its e.s.d.s (the slot's cell e.s.d.s, at least one
// given; 3 e.s.d.s included) of the cell that does (its metric averaged over the group's
// rotations; a value without an e.s.d. within the rounding ImportCellMisfit allows), is
// replaced by that cell, in a console line naming both, and true is returned. The e.s.d. test is
// made on `typed`, the numbers as the file writes them, when given (a value exactly 3 e.s.d.s
// off, 90.15(5) against 90, is within), else on the slot's values. Otherwise false, and
// the console names the cell and what the group's crystal system needs of it (" The cell a = 5,
// b = 5.1, c = 7, alpha = 90, beta = 90, gamma = 90 does not fit space group P 4 (a tetragonal
// cell needs a = b and alpha = beta = gamma = 90): the file is not imported").
bool ImportCellFitsGroup(int n, const ImportTypedCell* typed = nullptr);

// The files ImportCellFitsGroup has refused since the program started: read, but their cell does
// not fit their space group.
int ImportCellMisfitCount();

// The angles that a file leaves out, as the group whose operators are 1..count of `ops` has
// them: entries 4 to 6 of `cell` for which `given` is false are set, 120 for the angle between
// the two axes at right angles to a threefold or sixfold axis along a, b or c (hexagonal axes),
// the value of a given angle that a rotation ties them to (rhombohedral axes), else 90. Returns
// true when an angle other than 90 was taken.
bool ImportGroupAngles(std::array<float, 7>& cell, const std::array<bool, 7>& given, const OperatorTable& ops,
                       int count);

// The angles that a file leaves out which the group whose operators are 1..count of `ops` does
// not fix: entry k (4 to 6, alpha to gamma) is true when `given[k]` is false and the metrics the
// group's rotations keep hold other values of the angle for the same lengths and angles given
// (beta of a monoclinic cell with unique axis b; each angle of a triclinic cell; the three of
// rhombohedral axes when none is given). An angle fixed at 90 or 120, or tied to one given, is
// not free. Without operators every angle left out is free.
std::array<bool, 7> ImportAnglesLeftFree(const std::array<bool, 7>& given, const OperatorTable& ops, int count);

// The atoms of a file read for phase slot n (`atoms`, at the library's origin) that its group
// puts on an earlier kept atom of their species are taken out and named in a console line as its
// images: an atom that any operator of the group (the identity and a lattice translation
// included) puts within the tolerance of the site counts of such an atom, whatever the
// occupancies (a cell written out whole under its group's symbol, whole or some images short; a
// stray image beside an asymmetric unit; a molecule grown across a centre; an atom listed again
// one cell away). Each place is thus kept once for each species, by the first atom of the file
// there, at its own occupancy; an image whose occupancy disagrees with the kept atom's is named
// with both values in a second line. A species is an element with its charge
// (ImportAtom::charge), a symbol without a charge matching every charge of its element (O beside
// O2-); atoms of different elements or of two charges (Fe2+, Fe3+) are never images of one
// another: each stays at its own
// occupancy, and a place whose kept atoms sum to more than the full site is named with the atoms
// and the sum (" Atoms that space group F M 3 M puts on one place, their occupancies there
// summing to more than the full site, are kept as the file gives them: Na1a, K1c (2)"). Atoms of
// one species nearer one another than 0.5 Angstrom (under the group) are named with their
// distance, an image too when it lies 0.005 Angstrom or more from its atom, and so is a kept atom
// nearer than 0.5 Angstrom to an image of itself that does not lie on it (just off a mirror or an
// axis), with the atoms it puts in the cell (its site's multiplicity times its occupancy): "H1
// 0.22 Angstrom from an image of itself, putting 6 atoms in the cell". A distance is given in two
// significant digits, or in as many more as show it below 0.5 (0.499). Atoms with a coordinate
// kFarthestCoordinate cells or more from the origin, weighed against none, are named too. The
// file's atoms are all weighed before the atom list's capacity is counted (StoreImportedAtoms).
// False when no atom is taken out (nothing changed).
bool KeepEachPlaceOnce(int n, ImportAtoms& atoms);

// The occupancies of a SHELX or EXPO file read for phase slot n (`atoms`, at the library's
// origin, their SOF or listed occupancy as read, `name` naming it: "SOF", "listed occupancy")
// made the fractions of their sites, one reading for the whole file. They are SHELXL's share of
// the general position (times the order of the site's symmetry; `full_site` marks those that
// stand for the whole site, SOF 11) unless the file writes out a whole cell under the slot's
// group: some atom is an image of another, and every image of every atom under the group's
// operators is listed too (an atom of its species within the tolerance of the site counts); and
// their shares do not fill every place exactly with some on a special position
// (SharesFillEverySite: SHELXL's SOFs of full or mixed sites written out whole). Then each is the
// fraction of its site as P 1 has it, and a console line says so (ImportSharesToSites either
// way). A grown fragment (a molecule listed with its copy across an inversion centre), stray
// images and a cell some images short keep the shares; their images are left out as images
// (KeepEachPlaceOnce).
void ImportSharesOfFile(int n, ImportAtoms& atoms, const std::vector<bool>& full_site, std::string_view name);

// `atoms` as the group's choice weighs them (position, occupancy as read, element).
std::vector<GroupChoiceAtom> ChoiceAtomsOf(const ImportAtoms& atoms);

// For the group of phase slot n when it has two origin choices and nothing in the file names
// one (the library's, origin choice 2, taken): true, with the shift of origin choice 1
// (x_library = x_file + shift), when the file's atoms (as the file gives them) list the images
// of their atoms in origin choice 1 and not in origin choice 2, as a cell written out in origin
// choice 1, whole or some images short, shows: two images or more, and at least as many as the
// cell's images they leave out. One stray image, or one image left out of a cell, does not
// change the reading.
bool OriginChoiceOneOfWholeCell(int n, const ImportAtoms& atoms, std::array<float, 3>& shift);

// The console line of a group with two origin choices that nothing in the file names, `none`
// saying so (" The symbol P n -3 n names no origin choice of the two of P N -3 N"): origin
// choice 1 taken when `choice_one` (the atoms are a cell written out there and not in
// origin choice 2: OriginChoiceOneOfWholeCell), else origin choice 2, the library's.
void NameOriginChoiceTaken(const std::string& none, bool choice_one);

// A text of the file for a console line: control characters (the line ends of a text field)
// become blanks.
std::string ImportTextOnOneLine(std::string text);

// The first eight of `names` joined by `separator`, then " and 3 more" with `more_what` after
// it: a long list is cut, as a place may hold every atom of a file.
std::string ImportCutList(const std::vector<std::string>& names, std::string_view separator,
                          std::string_view more_what = {});

}  // namespace torval
