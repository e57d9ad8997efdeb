/*
 * Locates a phase's atoms by summing the counts before it.
 */
#include "editors/phase/phase_atoms.h"

#include <cstddef>

#include "project/project.h"

namespace torval {

bool PhaseAtomRange(int phase, int& first, int& count) {
  first = 0;
  count = 0;
  if (phase < 1 || phase > kMaxPhases) return false;
  int before = 0;
  for (int p = 1; p <= phase; ++p) {
    const int n = g_phase_table.atom_count[static_cast<std::size_t>(p)];
    // Comparing with the room left avoids overflow. Counts 3 and 5 put phase 2 at atom 4.
    if (n < 0 || n > kMaxAtoms - before) return false;
    if (p < phase) before += n;
    else count = n;
  }
  first = before + 1;
  return true;
}

}  // namespace torval
