#include "distances/cif_bond_loop.h"

#include <array>

#include "distances/distance_list.h"
#include "distances/geometry_state.h"
#include "distances/value_with_esd.h"
#include "records/fixed_text.h"
#include "records/number_text.h"
#include "records/text_utils.h"

namespace torval {

std::string CifSiteSymmetry(int code) {
  if (code == 1555) return ".";
  std::array<char, 7> text{};
  FormatInteger(std::span<char>(text.data(), 3), code / 1000, 3, 0);
  text[3] = '_';
  FormatInteger(std::span<char>(text.data() + 4, 3), code % 1000, 3, 0);
  LeftAdjust(text);
  return std::string(TrimRight(std::string_view(text.data(), text.size())));
}

void WriteCifBondLoop() {
  const KaldenControl& k = g_kalden_control;
  WriteGeometryLine("");
  WriteGeometryLine("loop_");
  WriteGeometryLine("_geom_bond_atom_site_label_1");
  WriteGeometryLine("_geom_bond_atom_site_label_2");
  WriteGeometryLine("_geom_bond_distance");
  WriteGeometryLine("_geom_bond_site_symmetry_2");
  WriteGeometryLine("_geom_bond_publ_flag");
  static NeighbourTable table;
  for (int i = 1; i <= k.atom_count; ++i) {
    const int n = k.neighbour_counts[static_cast<std::size_t>(i)];
    if (n == 0 || k.scratch == nullptr) continue;
    ReadNeighbourTable(*k.scratch, n, table);
    SortNeighbourTable(table);
    for (int e = 1; e <= table.count; ++e) {
      const NeighbourEntry& entry = table.entries[static_cast<std::size_t>(e)];
      FixedText<60> row;
      row.AssignCut(table.central_label.Str() + " " + entry.label.Str() + " " +
                    ValueWithEsdText(entry.distance, entry.esd, 4) + " " + CifSiteSymmetry(entry.symmetry_code) +
                    " ?");
      WriteGeometryLine(row.View());
    }
  }
  WriteGeometryLine(" ");
  if (k.scratch != nullptr) k.scratch->Rewind();
}

}  // namespace torval
