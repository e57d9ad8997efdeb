#include "project/site_integers.h"

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "project/status_line.h"
#include "records/fixed_layout.h"
#include "spacegroup/laue_class.h"
#include "spacegroup/spacegroup_library.h"

namespace torval {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// The Laue code of the phase's symbol for the first trace line; a symbol too short to classify
// counts as triclinic.
int LaueCodeOf(const SymbolText& symbol) {
  const int code = GetLaueClassFromSymbol(symbol);
  return code == kLaueClassNone ? 1 : code;
}

void LogTrace(const char* tag, const std::array<int, 4>& flags, std::initializer_list<int> numbers) {
  if (g_project_files.debug_mode == 0) return;
  static const Layout layout("(A5,5I5)");
  std::vector<FieldArg> values{FieldArg(std::string_view(tag)), flags[1], flags[2], flags[3]};
  for (const int n : numbers) values.emplace_back(n);
  LogStatus(FormatFields(layout, std::span<const FieldArg>(values)));
}

}  // namespace

void FindSpecialPositionCodewords(Reals1<3>& site, Ints1<4>& result) {
  result = {0, 0, 0, 0, 1};
  const int phase = g_editor_requests.current_phase;
  if (phase < 1 || phase > kMaxPhases) {
    ReduceToUnitCell(site[1], site[2], site[3]);
    return;
  }
  const SymbolText& symbol = g_phase_table.space_group[U(phase)];
  static OperatorTable operators;  // rebuilt at every call
  int count = 0;
  SymbolText copy = symbol;
  BuildSpaceGroupOperators(copy, count, operators);
  const CellMetric metric = MakeCellMetric(g_phase_table.cell[U(phase)]);

  // A coordinate that is no number has no site symmetry: a general position.
  if (!ReduceToUnitCell(site[1], site[2], site[3])) return;
  const SiteSymmetry s = FindSiteSymmetry(site, operators, count, metric);
  result[4] = s.count;
  LogTrace("0flag", {}, {s.count, LaueCodeOf(symbol)});
  if (s.count == 1) return;
  // The flags before and after the ties are coded, with the size of the site's stabiliser.
  LogTrace("Gflag", s.factors, {s.count});
  LogTrace("Hflag", s.flags, {s.count});
  for (int i = 1; i <= 3; ++i) result[U(i)] = s.flags[U(i)];
}

void StoreSiteIntegers(int atom) {
  if (atom < 1 || atom > kMaxAtoms) return;
  Reals1<3> site{0.0f, g_atom_list.params[U(atom)][1], g_atom_list.params[U(atom)][2], g_atom_list.params[U(atom)][3]};
  Ints1<4> result{};
  FindSpecialPositionCodewords(site, result);
  g_atom_list.site[U(atom)] = {0, result[4], result[1], result[2], result[3]};
}

}  // namespace torval
