/*
 * Turns the distance records of the scratch file into rows of CIF text. For each central atom the
 * writer reads that atom's block of records into a NeighbourTable, sorts it by distance, and
 * builds each row from closed-up labels, a value with its e.s.d. and a site symmetry. Because
 * reading is sequential, the counts must be those left by the search that filled the file.
 */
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

LabelText CloseUpAtomLabel(const LabelText& label) {
  LabelText out = label;
  // The double blank is tested first: for O, two blanks, 1 the next branch alone would leave O, a
  // blank, 1.
  if (out[1] == ' ' && out[2] == ' ') {
    out[1] = out[3];
    out[2] = ' ';
    out[3] = ' ';
  } else if (out[2] == ' ') {
    out[2] = out[3];
    out[3] = ' ';
  } else if (out[1] == ' ') {
    out[1] = out[2];
    out[2] = out[3];
    out[3] = ' ';
  }
  return out;
}

void WriteCifBondLoop() {
  const KaldenControl& k = g_kalden_control;
  bool opened = false;
  static NeighbourTable table;
  for (int i = 1; i <= k.atom_count; ++i) {
    const int n = k.neighbour_counts[static_cast<std::size_t>(i)];
    // An atom with a count of zero has no records in the file, so skipping it keeps the next read
    // at the right block.
    if (n == 0 || k.scratch == nullptr) continue;
    ReadNeighbourTable(*k.scratch, n, table);
    SortNeighbourTable(table);
    for (int e = 1; e <= table.count; ++e) {
      const NeighbourEntry& entry = table.entries[static_cast<std::size_t>(e)];
      if (!opened) {
        // A loop without rows is no loop: the header comes with the first row.
        for (const char* line : {"", "loop_", "_geom_bond_atom_site_label_1", "_geom_bond_atom_site_label_2",
                                 "_geom_bond_distance", "_geom_bond_site_symmetry_2", "_geom_bond_publ_flag"}) {
          WriteGeometryLine(line);
        }
        opened = true;
      }
      FixedText<60> row;
      row.AssignCut(CloseUpAtomLabel(table.central_label).Str() + " " + CloseUpAtomLabel(entry.label).Str() + " " +
                    ValueWithEsdText(entry.distance, entry.esd, 4) + " " + CifSiteSymmetry(entry.symmetry_code) +
                    " ?");
      WriteGeometryLine(row.View());
    }
  }
  if (opened) WriteGeometryLine(" ");
  if (k.scratch != nullptr) k.scratch->Rewind();
}

}  // namespace torval
