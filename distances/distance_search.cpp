/*
 * Finds the neighbours of each atom of the phase and the angles between them, then starts the
 * final list. SearchCentralAtom compares the atom's first generated position with the generated
 * positions of the phase shifted by whole cells, and writes one scratch record per accepted
 * distance while counting them in neighbour_counts. AngleStage reads the records back by those
 * counts and pairs them up. The scratch file is read strictly forward, so SearchDistancesAngles
 * rewinds it between stages. The e.s.d. routines take the current vector from a shared working
 * pair, which must be set before they are called.
 */
#include "distances/distance_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "distances/angle_geometry.h"
#include "distances/cif_bond_loop.h"
#include "distances/distance_list.h"
#include "distances/geometry_esd.h"
#include "distances/value_with_esd.h"
#include "records/fixed_layout.h"

namespace torval {
namespace {

// The arguments are coordinate differences already multiplied by the cell edges, and the result is
// the squared length in the oblique cell. With pa = pb = 1, pc = 0 and cos gamma = -0.5 it gives 1
// + 1 - 1 = 1.
float QuadraticDistance(float pa, float pb, float pc) {
  const auto& c = g_geometry_cell.cos_angle;
  return pa * pa + pb * pb + pc * pc + 2.0f * pa * pb * c[2] + 2.0f * pa * pc * c[1] + 2.0f * pb * pc * c[0];
}

void WriteDistanceHeader() {
  WriteGeometryLine("");
  WriteGeometryLine(" atom1 atom2     x,y,z of atom1      symcod        x,y,z of atom2       distance  s.d.");
}

// The stored coordinates carry an offset of 1 on each axis, added in SearchCentralAtom, which is
// taken off again for printing.
void WriteFullDistanceLine(const DistanceScratchRecord& r) {
  static const Layout kLine("(1X,A4,3X,A4,3F8.4,2X,I6,2X,3F8.4,F9.3,F6.3)");
  WriteGeometryLine(FormatFields(
      kLine, {r.neighbour_label, r.central_label, r.neighbour_xyz[0] - 1.0f, r.neighbour_xyz[1] - 1.0f,
              r.neighbour_xyz[2] - 1.0f, r.symmetry_code, r.central_xyz[0] - 1.0f, r.central_xyz[1] - 1.0f,
              r.central_xyz[2] - 1.0f, r.distance, r.distance_esd}));
}

void WriteLimitLine(GeometryForm form, const LabelText& label) {
  static const Layout kLimit("(' **** Stopped at',I5,' distances to ',A4)");
  const std::string line = FormatFields(kLimit, {kGeometryMaxNeighbours, label});
  // The notice goes to the console in both forms but stays out of CIF output, where a free text
  // line would break the loop syntax.
  if (form == GeometryForm::kListing) WriteGeometryLine(line);
  WriteConsoleLine(line);
}

void WriteAngleOpening(GeometryForm form, bool full) {
  if (form == GeometryForm::kCif) {
    WriteGeometryLine("");
    for (const char* item : {"loop_", "_geom_angle_atom_site_label_1", "_geom_angle_atom_site_label_2",
                             "_geom_angle_atom_site_label_3", "_geom_angle", "_geom_angle_site_symmetry_1",
                             "_geom_angle_site_symmetry_3", "_geom_angle_publ_flag"}) {
      WriteGeometryLine(item);
    }
    return;
  }
  const std::string indent(full ? 54 : 24, ' ');
  WriteGeometryLine("");
  WriteGeometryLine("");
  WriteGeometryLine("");
  WriteGeometryLine(indent + "**********");
  WriteGeometryLine(indent + "* Angles *");
  WriteGeometryLine(indent + "**********");
  WriteGeometryLine("");
}

void WriteAngleHeader(bool full) {
  WriteGeometryLine("");
  if (full) {
    WriteGeometryLine(
        " atom1  atom2  atom3   angle    sd     dist12  dist23  dist13       xyz of atom1       "
        "xyz of atom2       xyz of atom3   code1   code2   code3");
  } else {
    WriteGeometryLine(" atom1  atom2  atom3       angle         code1   code2   code3    dist12  dist23  dist13");
  }
}

void WriteAngle(GeometryForm form, bool full, const DistanceScratchRecord& a, const DistanceScratchRecord& b,
                float theta, float sigma, float dab) {
  if (form == GeometryForm::kCif) {
    FixedText<60> row;
    row.AssignCut(CloseUpAtomLabel(a.neighbour_label).Str() + " " + CloseUpAtomLabel(a.central_label).Str() + " " +
                  CloseUpAtomLabel(b.neighbour_label).Str() + " " +
                  ValueWithEsdText(theta, sigma, 3) + " " + CifSiteSymmetry(a.symmetry_code) + " " +
                  CifSiteSymmetry(b.symmetry_code) + " ?");
    WriteGeometryLine(row.View());
    return;
  }
  if (full) {
    static const Layout kFull("(3(3X,A4),F8.3,F6.3,2X,3F8.3,2X,3F6.3,1X,3F6.3,1X,3F6.3,3I8)");
    WriteGeometryLine(FormatFields(
        kFull, {a.neighbour_label, a.central_label, b.neighbour_label, theta, sigma, a.distance, b.distance, dab,
                a.neighbour_xyz[0] - 1.0f, a.neighbour_xyz[1] - 1.0f, a.neighbour_xyz[2] - 1.0f,
                a.central_xyz[0] - 1.0f, a.central_xyz[1] - 1.0f, a.central_xyz[2] - 1.0f,
                b.neighbour_xyz[0] - 1.0f, b.neighbour_xyz[1] - 1.0f, b.neighbour_xyz[2] - 1.0f, a.symmetry_code,
                1555, b.symmetry_code}));
  } else {
    static const Layout kShort("(3(3X,A4),F8.3,' (',F6.3,')',3I8,2X,3F8.3)");
    WriteGeometryLine(FormatFields(kShort, {a.neighbour_label, a.central_label, b.neighbour_label, theta, sigma,
                                            a.symmetry_code, 1555, b.symmetry_code, a.distance, b.distance, dab}));
  }
}

// The distance stage for central atom i.
void SearchCentralAtom(GeometryForm form, int i, const std::vector<int> (&translations)[3]) {
  KaldenControl& k = g_kalden_control;
  const GeometryPositions& pos = g_geometry_positions;
  const GeometryAtoms& atoms = g_geometry_atoms;
  const auto& cell = g_geometry_cell.cell;
  const int n = g_geometry_operators.operator_count;
  int& count = k.neighbour_counts[static_cast<std::size_t>(i)];
  // Reset before the early return, so that an atom without generated positions is read back as
  // having no records.
  count = 0;
  // Positions lie in blocks of n per atom, counted from 1, and the first of a block belongs to
  // operator 1: with n = 8, atom 3 starts at 17.
  const int c = (i - 1) * n + 1;
  if (n < 1 || c > pos.generated) return;
  const float cx = pos.x[c], cy = pos.y[c], cz = pos.z[c];
  const std::array<float, 3> central_position = {cx + 1.0f, cy + 1.0f, cz + 1.0f};
  DistanceScratchRecord record;
  for (int j = 1; j <= k.atom_count; ++j) {
    const int own = (j - 1) * n + 1;
    if (own > pos.generated) break;
    const std::array<float, 3> own_position = {pos.x[own], pos.y[own], pos.z[own]};
    for (int op = 1; op <= n; ++op) {
      const int q = (j - 1) * n + op;
      if (q > pos.generated) break;
      // Positions marked as duplicates are passed over, so that an atom on a special position is
      // not counted once per operator.
      if (pos.x[q] == kDuplicatePosition) continue;
      for (int ta : translations[0]) {
        // The limit is tested at each loop level before another candidate is tried; once it is
        // reached, the remaining neighbours of this atom are dropped and the records still fit the
        // array in AngleStage.
        if (count >= kGeometryMaxNeighbours) return WriteLimitLine(form, atoms.phase_label[i]);
        const float u = pos.x[q] + static_cast<float>(ta) - cx;
        const float pa = u * cell[0];
        if (std::fabs(pa) > k.axis_bound[1]) continue;
        for (int tb : translations[1]) {
          if (count >= kGeometryMaxNeighbours) return WriteLimitLine(form, atoms.phase_label[i]);
          const float v = pos.y[q] + static_cast<float>(tb) - cy;
          const float pb = v * cell[1];
          if (std::fabs(pb) > k.axis_bound[2]) continue;
          for (int tc : translations[2]) {
            if (count >= kGeometryMaxNeighbours) return WriteLimitLine(form, atoms.phase_label[i]);
            const float w = pos.z[q] + static_cast<float>(tc) - cz;
            const float pc = w * cell[2];
            if (std::fabs(pc) > k.axis_bound[3]) continue;
            const float d2 = QuadraticDistance(pa, pb, pc);
            // The lower bound of 0.000001, a distance of 0.001, rejects the central atom itself
            // and keeps d from zero, by which the e.s.d. terms divide.
            if (!(d2 > 0.000001f && d2 <= k.dmax_squared && d2 >= k.dmin_squared)) continue;
            const float d = std::sqrt(d2);
            // The term functions below read the pair from shared state, so this call must come
            // first.
            SetEsdWorkingPair(u, v, w, d);
            ComputeCellEsdTerms(record.cell_terms);
            ComputeDistanceEsdTerms(1, op, i, j, central_position, own_position, record.central_terms,
                                    record.neighbour_terms);
            record.distance_esd = DistanceEsdFromTerms(record.cell_terms, record.central_terms, record.neighbour_terms);
            // The digit uses the difference of the two positions' cell shifts, so that it is
            // relative to the central atom. With ta = 1 and equal shifts it is 6; with the other
            // digits at 5, operator 2 gives 2655.
            const int digit_a = 5 + ta + pos.shift[q][1] - pos.shift[c][1];
            const int digit_b = 5 + tb + pos.shift[q][2] - pos.shift[c][2];
            const int digit_c = 5 + tc + pos.shift[q][3] - pos.shift[c][3];
            record.symmetry_code = GeometrySymmetryCode(op, digit_a, digit_b, digit_c);
            record.neighbour_label = atoms.phase_label[j];
            record.central_label = atoms.phase_label[i];
            // Built from the vector that passed the limits, so neighbour minus central gives back
            // u, v, w, including the cell translation.
            record.neighbour_xyz = {central_position[0] + u, central_position[1] + v, central_position[2] + w};
            record.central_xyz = central_position;
            record.distance = d;
            record.operator_number = op;
            record.central_atom = i;
            record.neighbour_atom = j;
            k.scratch->Write(record);
            ++count;
            if (form == GeometryForm::kListing && k.full_listing == 1) WriteFullDistanceLine(record);
          }
        }
      }
    }
  }
}

void AngleStage(GeometryForm form) {
  const KaldenControl& k = g_kalden_control;
  const bool full = form == GeometryForm::kListing && k.full_listing == 1;
  // The CIF's angle loop opens with its first row: a loop without rows is no loop.
  bool opened = form == GeometryForm::kListing;
  if (opened) WriteAngleOpening(form, full);
  static std::array<DistanceScratchRecord, kGeometryMaxNeighbours + 1> bonds;
  for (int i = 1; i <= k.atom_count; ++i) {
    const int count = std::min(k.neighbour_counts[static_cast<std::size_t>(i)], kGeometryMaxNeighbours);
    if (count <= 0) continue;
    // All records of the atom are read, also those outside the angle limits, since otherwise the
    // next atom would start in the middle of this block.
    for (int e = 1; e <= count; ++e) k.scratch->Read(bonds[static_cast<std::size_t>(e)]);
    if (form == GeometryForm::kListing) WriteAngleHeader(full);
    for (int m = 1; m <= count; ++m) {
      const DistanceScratchRecord& a = bonds[static_cast<std::size_t>(m)];
      if (!(a.distance >= k.amin && a.distance <= k.amax)) continue;
      // Starting after m takes each pair once and never a bond with itself: four bonds within the
      // limits give six angles.
      for (int nb = m + 1; nb <= count; ++nb) {
        const DistanceScratchRecord& b = bonds[static_cast<std::size_t>(nb)];
        if (!(b.distance >= k.amin && b.distance <= k.amax)) continue;
        const float u = b.neighbour_xyz[0] - a.neighbour_xyz[0];
        const float v = b.neighbour_xyz[1] - a.neighbour_xyz[1];
        const float w = b.neighbour_xyz[2] - a.neighbour_xyz[2];
        const auto& cell = g_geometry_cell.cell;
        const float dab2 = QuadraticDistance(u * cell[0], v * cell[1], w * cell[2]);
        // Two outer atoms at the same place form no angle, and dab is a divisor in the e.s.d.
        // terms.
        if (dab2 <= 0.000001f) continue;
        // The angle from the two bond vectors, in double precision: the cosine rule in single
        // precision loses the angle near 180° (a straight angle came out as 179.960).
        const BondAngle angle = ComputeBondAngle(a, b);
        const float theta = static_cast<float>(angle.theta);
        const float dab = std::sqrt(dab2);
        // From here the working pair is the side between the two outer atoms; ComputeAngleEsd
        // takes its third side from it.
        SetEsdWorkingPair(u, v, w, dab);
        // An angle that the space group fixes has no e.s.d.; every other one gets the
        // propagated e.s.d.
        const float sigma = IsAngleFixedBySymmetry(a, b)
                                ? 0.0f
                                : ComputeAngleEsd(a, b, static_cast<float>(angle.cos_theta),
                                                  static_cast<float>(angle.sin_theta));
        if (!opened) {
          WriteAngleOpening(form, full);
          opened = true;
        }
        WriteAngle(form, full, a, b, theta, sigma, dab);
      }
    }
  }
}

}  // namespace

// Each digit must stay within 0 to 9 or it would carry into the next place: operator 2 with 6, 5,
// 6 gives 2000 + 600 + 50 + 6 = 2656.
int GeometrySymmetryCode(int op, int digit_a, int digit_b, int digit_c) {
  return op * 1000 + 100 * digit_a + 10 * digit_b + digit_c;
}

void SearchDistancesAngles(GeometryForm form) {
  KaldenControl& k = g_kalden_control;
  const auto& cell = g_geometry_cell.cell;
  std::vector<int> translations[3];
  for (int axis = 0; axis < 3; ++axis) {
    translations[axis] = {-1, 0, 1};
    // A cell edge shorter than dmax gets one more translation: with an edge of 3 and a dmax of 3.5
    // the steps are -1, 0, 1, 2.
    if (cell[static_cast<std::size_t>(axis)] < k.dmax) translations[axis].push_back(2);
  }
  const bool full = form == GeometryForm::kListing && k.full_listing == 1;
  for (int i = 1; i <= k.atom_count; ++i) {
    if (full) WriteDistanceHeader();
    SearchCentralAtom(form, i, translations);
  }
  k.scratch->Rewind();
  // The CIF form runs the angle stage whatever angles_wanted says.
  if (k.angles_wanted == 1 || form == GeometryForm::kCif) {
    AngleStage(form);
    k.scratch->Rewind();
  }
  if (form == GeometryForm::kListing) {
    WriteDistanceList();
  } else {
    WriteCifBondLoop();
  }
}

}  // namespace torval
