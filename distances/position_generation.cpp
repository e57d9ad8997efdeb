/*
 * Applies the operators in g_geometry_operators to the atoms of one phase and stores the positions
 * in g_geometry_positions, so the symmetry of that phase must be read first. Entries are laid out
 * atom by atom with operator_count places each, and repeated positions keep their place so that
 * the numbering holds. OwnPosition finds an atom's first entry by the same formula and therefore
 * needs the operator count unchanged since generation.
 */
#include "distances/position_generation.h"

#include <cmath>

#include "console/console.h"
#include "records/fixed_layout.h"

namespace torval {
namespace {

void WriteInputPositionsHead() {
  WriteGeometryLine("");
  WriteGeometryLine("   List of atomic input positions");
  WriteGeometryLine("   ==============================");
  WriteGeometryLine("");
  WriteGeometryLine("      Atom          x                 y                 z                 g      Biso");
}

// The label comes from the phase's own numbering and the numbers from the list of all phases, so
// phase_label must be filled before this is called.
void WriteInputPositionLine(int atom, int phase_atom) {
  const GeometryAtoms& a = g_geometry_atoms;
  static const Layout kLine("(7X,A4,2X,3(F10.5,'(',F6.5,')'),2F10.5)");
  WriteGeometryLine(FormatFields(kLine, {a.phase_label[phase_atom], a.x[atom], a.x_esd[atom], a.y[atom],
                                         a.y_esd[atom], a.z[atom], a.z_esd[atom], a.occupancy[atom],
                                         a.b_iso[atom]}));
}

void WriteDistanceBanner() {
  WriteGeometryLine("");
  WriteGeometryLine(std::string(52, ' ') + "*************");
  WriteGeometryLine(std::string(52, ' ') + "* Distances *");
  WriteGeometryLine(std::string(52, ' ') + "*************");
  WriteGeometryLine("");
  WriteGeometryLine("");
}

}  // namespace

void GenerateAtomPositions(GeometryForm form, int phase) {
  KaldenControl& k = g_kalden_control;
  GeometryAtoms& a = g_geometry_atoms;
  GeometryPositions& pos = g_geometry_positions;
  const GeometryOperators& o = g_geometry_operators;
  const bool listing = form == GeometryForm::kListing;

  // Atoms of all phases lie one after another, so those of this phase start behind the counts of
  // the earlier ones: counts 3 and 4 put the first atom of phase 3 at 8.
  int offset = 0;
  for (int p = 1; p < phase; ++p) offset += k.phase_atom_count[p];
  const int count = k.phase_atom_count[phase];
  const int n = o.operator_count;

  if (listing) WriteInputPositionsHead();
  // The shifts are built up with += and -= below, so they must start from zero for every phase.
  for (auto& s : pos.shift) s = {0, 0, 0, 0};
  pos.generated = 0;

  for (int i = 1; i <= count; ++i) {
    const int atom = offset + i;
    a.phase_label[i] = a.label[atom];
    a.phase_occupancy[i] = a.occupancy[atom];
    a.phase_b_iso[i] = a.b_iso[atom];
    a.phase_x_esd[i] = a.x_esd[atom];
    a.phase_y_esd[i] = a.y_esd[atom];
    a.phase_z_esd[i] = a.z_esd[atom];
    if (listing) WriteInputPositionLine(atom, i);
    const float r[4] = {0.0f, a.x[atom], a.y[atom], a.z[atom]};
    for (int j = 1; j <= n; ++j) {
      const int q = (i - 1) * n + j;
      if (q > kGeometryMaxPositions) {
        WriteConsoleLine("Too many positions generated");
        // This leaves only the operator loop. Later atoms still get their phase fields and input
        // line, and each of them meets the same limit and message.
        break;
      }
      float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int row = 1; row <= 3; ++row) {
        v[row] = o.rotation[j][row][1] * r[1] + o.rotation[j][row][2] * r[2] + o.rotation[j][row][3] * r[3] +
                 o.translation[j][row];
        // The shift records what was added to reach the cell: -0.25 becomes 0.75 with +1, and 1.25
        // becomes 0.25 with -1. The order of the two tests matters, because a tiny negative value
        // can round to exactly 1.0 here and the second test then returns it to 0 with no net
        // shift. Each test moves by one cell, so the raw value must lie from -1 to below 2.
        if (v[row] < 0.0f) {
          v[row] += 1.0f;
          pos.shift[q][row] += 1;
        }
        if (v[row] >= 1.0f) {
          v[row] -= 1.0f;
          pos.shift[q][row] -= 1;
        }
      }
      // Positions that coincide up to a whole cell are the same site (x = 0.000001 and its
      // image 0.999999 included): a site is listed once, or its bonds would be listed twice.
      const auto same = [](float a, float b) {
        const float d = std::fabs(a - b);
        return std::fabs(d - std::round(d)) <= 0.00001f;
      };
      // Only earlier entries of the same atom are compared, so different atoms on one site are
      // both kept. The mark goes into x alone, and operator 1 can never be marked.
      for (int e = (i - 1) * n + 1; e < q; ++e) {
        if (pos.x[e] != kDuplicatePosition && same(pos.x[e], v[1]) && same(pos.y[e], v[2]) && same(pos.z[e], v[3])) {
          v[1] = kDuplicatePosition;
          break;
        }
      }
      pos.x[q] = v[1];
      pos.y[q] = v[2];
      pos.z[q] = v[3];
      pos.operator_number[q] = j;
      pos.generated = q;
    }
  }
  k.atom_count = count;
  if (listing && k.full_listing == 1) WriteDistanceBanner();
}

// The bounds test also covers an atom number past the phase and an operator count of 0, since q
// then lies beyond the generated entries.
std::array<float, 3> OwnPosition(int atom) {
  const GeometryPositions& pos = g_geometry_positions;
  const int q = (atom - 1) * g_geometry_operators.operator_count + 1;
  if (atom < 1 || q < 1 || q > pos.generated) return {0.0f, 0.0f, 0.0f};
  const std::size_t k = static_cast<std::size_t>(q);
  return {pos.x[k], pos.y[k], pos.z[k]};
}

}  // namespace torval
