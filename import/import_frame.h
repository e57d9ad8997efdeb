// What the structure importers share: the opening of the file for a phase slot, where a new
// phase's atoms go in the atom list, the refusal of atoms beyond its capacity, the reciprocal
// cell lengths for the anisotropic parameters, the debug-mode progress lines, and the
// conversion of compact space-group symbols (P21/c, P2(1)/c, P6322) to the blank-separated
// form (P 21/C, P 63 2 2).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/project.h"
#include "records/fixed_text.h"
#include "spacegroup/library_state.h"

#include "project/status_line.h"  // LogStatus, for the importers' missing-item lines

namespace torval {

class ImportTextFile;

// Opens `path` for an import into phase slot n. When n is no phase slot, writes `open_error` as
// a console line and returns false; when the file does not open or is empty, the line goes on
// with the file and the reason (" Error opening CIF quartz.cif in /home/u/runs: it is empty")
// and false is returned.
bool OpenImportFile(int n, std::string_view path, std::string_view open_error, ImportTextFile& file);

// Runs `import`, an importer reading `file` into phase slot n, and says why it gave no phase:
// empty when it returned 0 with at least one atom in the slot and none refused for want of
// room (ImportAtomRoom); otherwise the text of a box, "<file> cannot be read as <kind>." (kind
// such as "a CIF"), "<file> gives a cell that does not fit its space group." (refused by
// ImportCellFitsGroup), "<file> holds more atoms than the atom list has room for." or "<file>
// holds no atoms that can be read as <kind>.", then the console lines of the import other than its
// status lines (" Error opening CIF", why a space group or a cell is refused), one a line. The
// import's lines reach the console as always.
std::string ImportPhaseFailure(const std::function<int()>& import, int n, std::string_view file, std::string_view kind);

// The number of atoms that come before the atoms of phase slot n: 0 for n = 1, otherwise the
// atom counts of phases 1 to JobControl.phase_count as they stand (counts outside 0..500 count
// as 0, a sum beyond the atom list's capacity is held at it).
int ImportAtomOffset(int n);

// True when atom-list entry `index` (1-based) exists; otherwise writes a console line that the
// atom is refused and returns false. A phase taken from a project file stops storing atoms at
// the first refusal.
bool ImportAtomRoom(int index);

// The most atom rows a structure import reads from one file. A cell written out whole lists
// each atom with all its images, several times the atoms that stand for it once each place is
// kept once (KeepEachPlaceOnce), and only those count against the atom list; a file that lists
// more rows than this is refused as it is read.
constexpr int kMaxImportAtomRows = 4 * kMaxAtoms;

// An atom of a structure file as its import reads it, before the atom list takes it: label,
// element entry, x … b23 and their e.s.d.s.
struct ImportAtom {
  LabelText label;
  int type = 0;
  // The charge a CIF's type symbol gives (3 for Fe3+, -2 for O2-), 0 for none: atoms of one
  // element with different charges on one place (Fe2+ and Fe3+) are two species, not images.
  int charge = 0;
  Reals1<kAtomParams> params{};
  Reals1<kAtomParams> esd{};
};
using ImportAtoms = std::vector<ImportAtom>;

// True when a file's atom rows, `rows` of them, are within kMaxImportAtomRows; otherwise the
// console line " The file lists more than 2000 atoms, the most an import reads: the file is not
// imported" and false.
bool ImportAtomRowsWithinLimit(int rows);

// Puts `atoms`, each place kept once, into atom-list entries offset + 1 on (codewords, site
// integers and records cleared: an imported atom was read from no record) and counts them as
// the atoms of phase slot n. When they do not fit the atom list beside the `offset` atoms of
// the phases before, nothing is stored, the console says so naming the capacity (" Too many
// atoms: the file gives 501 atoms, each place kept once, and the atom list holds 500: the file
// is not imported"), ImportPhaseFailure tells the file holds more atoms than the atom list has
// room for, and false is returned.
bool StoreImportedAtoms(int n, int offset, const ImportAtoms& atoms);

// The reciprocal lengths a*, b*, c* of `cell` (entries 1 to 6: a, b, c, α, β, γ). A cell
// without a positive volume gives zeros and a console line that the anisotropic displacement
// parameters are set to 0.
std::array<float, 3> ImportReciprocalLengths(const std::array<float, 7>& cell);

// Empty when `cell` (entries 1 to 6: a, b, c in Å, α, β, γ in degrees) is a cell the program
// can compute with: finite lengths above 0, angles between 0 and 180 that span a volume, and a
// direct and reciprocal metric that single precision holds (a², a*² and the like finite and
// above 0). Otherwise the reason, naming the six values: "The cell a = 1e+30, b = 1e-30, c =
// 7, alpha = 90, beta = 90, gamma = 90 has no metric".
std::string ImportCellFault(const std::array<float, 7>& cell);

// The six values of `cell` for a message: "a = 4.5937, b = 4.5937, c = 2.9587, alpha = 90,
// beta = 90, gamma = 90".
std::string ImportCellText(const std::array<float, 7>& cell);

// True when the symbol interpreter refuses `symbol` (a character it does not take, or a symbol
// it rejects), which it tells without the library's console lines.
bool ImportSymbolRefused(const SymbolText& symbol);

// True when the space-group library builds the operators of `symbol` (at least the identity):
// a phase whose symbol it refuses has no symmetry to refine with.
bool ImportSymbolBuilds(const SymbolText& symbol);

// Turns the occupancies of `atoms`, which the file gives as each
// atom's share of the general position (the occupancy of its site times the site's
// multiplicity over the general multiplicity, as SHELX's SOF and an EXPO listing's occupancy
// column hold it), into the fraction of the site that the atom list holds: each is multiplied
// by the order of its site's symmetry (SiteSymmetryCount) in the space group and cell of phase
// slot n. An atom whose `full_site` is true (counted from the first; missing ones are false)
// stands for its whole site as it is. A fraction above the full site cannot be meant:
// the atom takes the full site, and the console names it, its value under `name` (such as
// "SOF") and what it would have been (" Atom ti1: SOF 1 on a site of symmetry order 8 is
// occupancy 8, more than the full site: occupancy 1 taken"; for one that stands for its site as
// it is, " Atom c1: SOF 1.2 is more than the full site: occupancy 1 taken").
void ImportSharesToSites(int n, ImportAtoms& atoms, const std::vector<bool>& full_site, std::string_view name);

// True when the atoms of each place of `atoms` (`place`: the first kept atom of each atom's
// place; `one_with`: the kept atom each is an image of, itself when kept), the kept ones with
// their occupancies read as the share of the general position (ImportSharesToSites), fill the
// place exactly, and some atom stands on a special position (its share below 1): the shares
// SHELXL writes for a structure of full sites, mixed ones too, which no cell written out means
// as the fractions of its sites.
bool SharesFillEverySite(int n, const ImportAtoms& atoms, const std::vector<bool>& full_site,
                         const std::vector<std::size_t>& place, const std::vector<std::size_t>& one_with);

// A number of an import message, in at most `digits` significant digits (0.0063, 1e+30).
std::string ImportNumberText(double value, int digits = 6);

// The shared types an importer fills (phase table, atom list, title, wavelengths, phase
// count), as they stood when it was made; put back when it goes unless Keep() was called, so
// that an import that refuses its file changes nothing.
class ImportRollback {
 public:
  ImportRollback();
  ~ImportRollback();
  ImportRollback(const ImportRollback&) = delete;
  ImportRollback& operator=(const ImportRollback&) = delete;
  void Keep() { keep_ = true; }

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
  bool keep_ = false;
};

// In debug mode (ProjectFiles.debug_mode 1) writes "caption: text" as one console line, the
// headless stand-in for the import's debug message box; otherwise does nothing.
void ShowImportProgress(std::string_view caption, std::string_view text);

// Rewrites a compact Hermann-Mauguin symbol in place (blanks already removed by the caller),
// upper-cased and with a blank between the fields; a symbol it cannot read is left with its
// brackets removed and left-adjusted, or with only the part that it can read.
void ConvertCompactSpaceGroupSymbol(std::span<char> symbol);

}  // namespace torval
