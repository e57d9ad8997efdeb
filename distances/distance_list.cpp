/*
 * Reads one central atom's distances back from the scratch file, sorts them and prints them as a
 * table. WriteDistanceList takes the atoms in the order in which the search wrote them, and its
 * static table is refilled for each atom. The sort works on the copy in memory, so the file keeps
 * its order for other readers.
 */
#include "distances/distance_list.h"

#include <algorithm>
#include <string>
#include <utility>

#include "records/fixed_layout.h"

namespace torval {

void ReadNeighbourTable(ScratchFile& scratch, int count, NeighbourTable& table) {
  // The clamp keeps the 1-based index inside entries; a count of zero or less reads nothing and
  // leaves the previous central label in place.
  table.count = std::clamp(count, 0, kGeometryMaxNeighbours);
  DistanceScratchRecord record;
  for (int e = 1; e <= table.count; ++e) {
    scratch.Read(record);
    NeighbourEntry& entry = table.entries[static_cast<std::size_t>(e)];
    entry.label = record.neighbour_label;
    entry.distance = record.distance;
    entry.esd = record.distance_esd;
    entry.symmetry_code = record.symmetry_code;
    table.central_label = record.central_label;
  }
}

void SortNeighbourTable(NeighbourTable& table) {
  auto& e = table.entries;
  for (int p = 1; p <= table.count; ++p) {
    for (int q = p; q <= table.count; ++q) {
      // With distances 2.0 (A), 2.0 (B) and 1.0 (C), p = 1 exchanges A and C, giving C, B, A:
      // equal distances can change order.
      if (e[static_cast<std::size_t>(q)].distance < e[static_cast<std::size_t>(p)].distance) {
        std::swap(e[static_cast<std::size_t>(p)], e[static_cast<std::size_t>(q)]);
      }
    }
  }
}

void WriteDistanceList() {
  const KaldenControl& k = g_kalden_control;
  const std::string indent(17, ' ');
  WriteGeometryLine("");
  WriteGeometryLine("");
  WriteGeometryLine("");
  WriteGeometryLine(indent + "*************");
  WriteGeometryLine("");
  WriteGeometryLine(indent + "* Distances *");
  WriteGeometryLine("");
  WriteGeometryLine(indent + "*************");
  WriteGeometryLine("");
  WriteGeometryLine("");
  static NeighbourTable table;
  static const Layout kEntry("(3X,A4,3X,A4,F10.4,' (',F6.4,')',2I8)");
  for (int i = 1; i <= k.atom_count; ++i) {
    WriteGeometryLine(" atom1  atom2        distance       code1   code2");
    const int n = k.neighbour_counts[static_cast<std::size_t>(i)];
    if (n == 0 || k.scratch == nullptr) continue;
    ReadNeighbourTable(*k.scratch, n, table);
    SortNeighbourTable(table);
    for (int e = 1; e <= table.count; ++e) {
      const NeighbourEntry& entry = table.entries[static_cast<std::size_t>(e)];
      WriteGeometryLine(FormatFields(kEntry, {table.central_label, entry.label, entry.distance, entry.esd, 1555,
                                              entry.symmetry_code}));
    }
    WriteGeometryLine("");
  }
  if (k.scratch != nullptr) k.scratch->Rewind();
}

}  // namespace torval
