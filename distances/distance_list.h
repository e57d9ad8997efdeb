// The short distance list that ends each phase's section of the KALDEN listing, and the
// table of one central atom's distances that it and the CIF bond loop read from the
// scratch file.
#pragma once

#include <array>

#include "distances/geometry_state.h"

namespace torval {

// One central atom's distances as the list writers use them.
struct NeighbourEntry {
  LabelText label;
  float distance = 0.0f;
  float esd = 0.0f;
  int symmetry_code = 0;
};
struct NeighbourTable {
  LabelText central_label;
  int count = 0;
  std::array<NeighbourEntry, kGeometryMaxNeighbours + 1> entries{};  // 1..count
};

// Reads the next `count` records (at most 500) of the scratch file into `table`.
void ReadNeighbourTable(ScratchFile& scratch, int count, NeighbourTable& table);

// Sorts the table by distance with the exchange scheme of the lists: for p = 1..n, q = p..n,
// entries p and q are exchanged when q is strictly nearer (not a stable sort).
void SortNeighbourTable(NeighbourTable& table);

// Writes the title block and, for each central atom 1..atom_count, its column header and its
// distances nearest first, read from the rewound scratch file (KaldenControl.scratch) by the
// counts of KaldenControl.neighbour_counts; leaves the scratch file rewound.
void WriteDistanceList();

}  // namespace torval
