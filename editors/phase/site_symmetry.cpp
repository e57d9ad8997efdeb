/*
 * Builds the operators and the cell metric once for the current phase, then walks its contiguous
 * run of atoms and overwrites the first site integer of each.
 */
#include "editors/phase/site_symmetry.h"

#include <cstddef>

#include "editors/phase/phase_atoms.h"
#include "spacegroup/site_count.h"
#include "spacegroup/spacegroup_library.h"

namespace torval {

void CountSiteSymmetry() {
  const int phase = g_editor_requests.current_phase;
  int first = 0;
  int n = 0;
  if (!PhaseAtomRange(phase, first, n) || n == 0) return;
  // Only the first `count` operators belong to this phase; the static table is shared between
  // calls.
  static OperatorTable operators;
  int count = 0;
  SymbolText copy = g_phase_table.space_group[static_cast<std::size_t>(phase)];
  BuildSpaceGroupOperators(copy, count, operators);
  const CellMetric metric = MakeCellMetric(g_phase_table.cell[static_cast<std::size_t>(phase)]);
  for (int j = first; j < first + n; ++j) {
    const auto& p = g_atom_list.params[static_cast<std::size_t>(j)];
    g_atom_list.site[static_cast<std::size_t>(j)][1] = SiteSymmetryCount(p[1], p[2], p[3], operators, count, metric);
  }
}

}  // namespace torval
