// The space group of a CIF: the Hermann-Mauguin symbol as CIF files write it (short or full,
// with or without blanks, with an origin or axes suffix) turned into the symbol the
// space-group library reads, and the file's own symmetry operators compared with the
// library's operators for that symbol.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "records/fixed_text.h"
#include "spacegroup/library_state.h"

namespace torval {

// Results of NormalizeCifSymbol.
constexpr int kCifSymbolOk = 0;
constexpr int kCifSymbolRefused = 1;

struct CifSymbol {
  SymbolText symbol;      // blank-separated, upper case, as the library reads it
  int origin_choice = 0;  // 1 or 2 when the value gave one (":1", ":2"), else 0
  char axes = ' ';        // 'H' or 'R' when the value named the axes of an R lattice, else ' '
  std::string reason;     // why a symbol was refused
};

// Turns a CIF symbol value into the library's form and checks that the library builds its
// operators. A comment in braces is dropped ("F d -3 m {origin at centre (-3m)}"; one that names
// an origin choice, "{origin choice 1}", gives it, and refuses a suffix naming the other), as is
// a space-group number in brackets after a blank at the end ("P 21/c (No. 14)", "Pnma (62)"),
// and so are blanks beside a "/" ("P 21 /c"): "P 1 21/c 1", "P121/c1", "P 21/c", "P21/c", "P 2_1/c", "F d -3 m:2",
// "R -3 m:R", "P 4/n 21/m 2/m", "F 4/m -3 2/m" are all read. Suffixes ":1", ":2" (and the
// words "S", "Z" that some databases append) give the origin choice, ":H" and ":R" (and a
// last word "H" or "R" after an R lattice, also after a compact symbol) the axes of a
// rhombohedral group. The double glide e of Aem2, Aea2, Cmce, Cmme and Ccce (and of their
// other settings) is read as the older Abm2, Aba2, Cmca, Cmma and Ccca. Returns kCifSymbolOk,
// or kCifSymbolRefused with `reason` set; a symbol that would lose characters on the way (so
// naming another group) is refused, never shortened.
int NormalizeCifSymbol(std::string_view value, CifSymbol& result);

// A Hall symbol as the library reads it: one written without blanks between its parts
// ("-P2ybc", "F4d23-1d") gets them ("-P 2ybc", "F 4d 2 3 -1d"); a new matrix symbol begins at a
// "-" or at an order digit that is not the screw digit right after an order. A symbol with a
// blank before its change of basis is returned as it is.
std::string ReadableHallSymbol(std::string_view hall);

// Compares the operators of a CIF (texts such as "-x+1/2, y, -z") with operators 1..count of
// `ops` (the library's, translations in [0, 1)). True when they are the same set after moving
// the origin by `shift` (x_library = x_cif + shift, searched among the multiples of 1/8 and
// of 1/12 between -1/2 and 1/2, the shorter first). False when no shift makes them agree.
bool MatchCifOperators(const std::vector<std::string>& texts, const OperatorTable& ops, int count,
                       std::array<float, 3>& shift);

// The CIF operators set against operators 1..count of `ops` when they are not the same set:
// after the origin shift that leaves the fewest of them outside the library's (searched as by
// MatchCifOperators, the first such shift), the texts of those outside (`strays`) and the
// number of the library's operators that the others are (`met`; below count for a list that
// gives part of the group).
struct CifOperatorComparison {
  std::array<float, 3> shift{};
  std::vector<std::string> strays;
  int met = 0;
};
CifOperatorComparison CompareCifOperators(const std::vector<std::string>& texts, const OperatorTable& ops, int count);

// The same comparison after the origin shift `shift`.
CifOperatorComparison CompareCifOperatorsAtShift(const std::vector<std::string>& texts, const OperatorTable& ops,
                                                 int count, const std::array<float, 3>& shift);

// True when the CIF operators are operators 1..count of `ops` after the origin moves by
// `shift` (x_library = x_cif + shift).
bool CifOperatorsAgreeAfterShift(const std::vector<std::string>& texts, const OperatorTable& ops, int count,
                                 const std::array<float, 3>& shift);

// Every origin shift, among those MatchCifOperators searches and in its order, after which each
// CIF operator is one of operators 1..count of `ops`: the origins at which a list that gives
// part of the group fits it.
std::vector<std::array<float, 3>> ShiftsFittingCifOperators(const std::vector<std::string>& texts,
                                                            const OperatorTable& ops, int count);

// True when operators 1..count of `ops` are the same set after the origin moves by `shift`: two
// origins that far apart give the same structure, moved as a whole.
bool ShiftKeepsOperators(const OperatorTable& ops, int count, const std::array<float, 3>& shift);

// True when the CIF operators form a group of their own: the product of any two is one of them
// (translations taken modulo whole cells).
bool CifOperatorsFormGroup(const std::vector<std::string>& texts);

// The number of distinct rotations (point operations) among the CIF operators, and among
// operators 1..count of `ops`.
int CifRotationCount(const std::vector<std::string>& texts);
int LibraryRotationCount(const OperatorTable& ops, int count);

// True when the cell a, b, c, alpha, beta, gamma (cell[1..6]) is on rhombohedral axes: a = b = c
// to 2 parts in 1000 and alpha = beta = gamma to 0.1 degree, other than 90.
bool RhombohedralAxesCell(const std::array<float, 7>& cell);

// `group` read on rhombohedral axes when it is an R symbol that names no axes: the symbol with
// " R" after it (axes 'R') in `rhombohedral`, its operators in rows 1..count of `ops`. False for
// any other symbol, or when the library does not build that one.
bool RhombohedralAxesSetting(const CifSymbol& group, CifSymbol& rhombohedral, OperatorTable& ops, int& count);

// Takes an R symbol that names no axes on rhombohedral axes when `cell` is on them
// (RhombohedralAxesCell), and says so on the console, `written` being the symbol as the file
// gives it and `where` what follows it in the line (" of the TITL line", or nothing): " The
// symbol 'R-3' of the TITL line names no axes, and the cell a = 5.5375, b = 5.5375, c = 5.5375,
// alpha = 54.693, beta = 54.693, gamma = 54.693 is on rhombohedral axes: R -3 R taken". True
// when `group` was changed.
bool TakeRhombohedralAxesOfCell(std::string_view written, std::string_view where, const std::array<float, 7>& cell,
                                CifSymbol& group);

// The setting of the library (SettingSymbols) whose operators are the CIF operators after an
// origin shift: its symbol, as the library normalises it, in `symbol`, and, when `shift` is
// given, that origin shift (as MatchCifOperators finds it) there. False when the library has no
// such setting.
bool FindSettingOfOperators(const std::vector<std::string>& texts, SymbolText& symbol,
                            std::array<float, 3>* shift = nullptr);

// Why the operator `text` of a file does not read as a symmetry operator: what
// SymmetryOperatorProblem says, else, for a rotation with a coefficient other than 0, 1 and -1
// (2x, -2147483648x), "it has a coefficient other than 0, 1 and -1: 2". Empty when it reads.
std::string ImportOperatorProblem(std::string_view text);

// Takes out of `texts` each operator that an earlier one is (the same rotation, translations
// the same modulo whole cells: "x,y,z" and "x+1,y,z"), and returns those taken out, in order.
std::vector<std::string> RemoveRepeatedCifOperators(std::vector<std::string>& texts);

// The CIF operators as rows 1..n of `ops` in the library's layout (translations in [0, 1)):
// returns n, at most kMaxOperators.
int CifOperatorTable(const std::vector<std::string>& texts, OperatorTable& ops);

// The setting of the library that Hall symbol `hall` names: the setting of the Hall-symbol
// table (SettingHallSymbols) whose Hall symbol generates the same operators, else the setting
// whose operators they are after an origin shift (FindSettingOfOperators). Its symbol, as the
// library normalises it, goes to `symbol` and the operators the Hall symbol generates to
// `texts`. False with `reason` when the symbol does not read or names a setting the library
// does not hold.
bool FindSettingOfHallSymbol(std::string_view hall, SymbolText& symbol, std::vector<std::string>& texts,
                             std::string& reason);

}  // namespace torval
