/*
 * Fills the shared geometry state from the loaded record file and, in listing form, prints the
 * header and cell block as it goes. ReadGeometryLimits comes first, because ReadGeometryAtoms
 * needs the phase count and the per-phase atom counts it sets. ReadGeometryAtoms then fits those
 * counts to the atoms found, so that consecutive runs of atoms belong to phase 1, phase 2 and so
 * on. ReadGeometryCell replaces the whole cell state and can report an error, whereas the other
 * two fall back on defaults.
 */
#include "distances/geometry_input.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "console/console.h"
#include "records/cell_records.h"
#include "records/fixed_layout.h"
#include "records/geometry.h"
#include "records/number_text.h"
#include "records/record_table.h"

namespace torval {
namespace {

constexpr float kDegrees = kGeometryDegreesPerRadian;

void WriteListingHeaderStart(const TitleText& title) {
  std::array<char, 20> stamp{};
  FormatTimestamp(stamp);
  static const Layout kLine1("(52X,'KALDEN',4X,A10)");
  static const Layout kLine2("(3X,A60)");
  WriteGeometryLine(FormatFields(kLine1, {std::string_view(stamp.data(), 10)}));
  WriteGeometryLine(FormatFields(kLine2, {title}));
}

void WriteListingHeaderLimits() {
  const KaldenControl& k = g_kalden_control;
  static const Layout kAtoms("('   Maximum number of atoms is ',I5)");
  static const Layout kDistances("('   Distances calculated within the range',F5.2,' -',F5.2,' A')");
  static const Layout kAngles("('   Angles calculated within the range   ',F5.2,' -',F5.2,' A')");
  WriteGeometryLine("");
  WriteGeometryLine(FormatFields(kAtoms, {k.atom_count}));
  WriteGeometryLine(FormatFields(kDistances, {k.dmin, k.dmax}));
  if (k.angles_wanted == 1) WriteGeometryLine(FormatFields(kAngles, {k.amin, k.amax}));
}

// Moves every per-atom field of the atoms first..last so that `middle` comes first.
void RotateAtoms(int first, int middle, int last) {
  GeometryAtoms& a = g_geometry_atoms;
  const auto rotate = [&](auto& array) {
    // Index 0 is unused, so an atom number is also its offset from begin(), and last + 1 is the
    // exclusive end. With first 4, middle 6 and last 8, atoms 4 5 6 7 8 become 6 7 8 4 5.
    std::rotate(array.begin() + first, array.begin() + middle, array.begin() + last + 1);
  };
  // Each array indexed by the overall atom number has to be rotated, or labels and values would
  // drift apart; the phase_ arrays are numbered within a phase and stay out.
  rotate(a.x);
  rotate(a.y);
  rotate(a.z);
  rotate(a.x_esd);
  rotate(a.y_esd);
  rotate(a.z_esd);
  rotate(a.b_iso);
  rotate(a.occupancy);
  rotate(a.label);
}

void WriteCellBlock(const std::array<float, 6>& esd_degrees, const std::array<float, 3>& reciprocal_angle) {
  const GeometryCell& g = g_geometry_cell;
  static const Layout kCell("(3F10.4,3F10.3)");
  static const Layout kVolume("('   Cell volume =',F12.6)");
  static const Layout kReciprocal("(1X,3F10.6,3F10.3)");
  WriteGeometryLine("");
  WriteGeometryLine("   Cell parameters");
  WriteGeometryLine("   ===============");
  WriteGeometryLine("");
  WriteGeometryLine(FormatFields(kCell, {g.cell[0], g.cell[1], g.cell[2], g.cell[3], g.cell[4], g.cell[5]}));
  WriteGeometryLine(FormatFields(kCell, {esd_degrees[0], esd_degrees[1], esd_degrees[2], esd_degrees[3],
                                         esd_degrees[4], esd_degrees[5]}));
  WriteGeometryLine(FormatFields(kVolume, {g.volume}));
  WriteGeometryLine("");
  WriteGeometryLine("   Reciprocal cell parameters");
  WriteGeometryLine(FormatFields(kReciprocal, {g.reciprocal_length[0], g.reciprocal_length[1], g.reciprocal_length[2],
                                               reciprocal_angle[0], reciprocal_angle[1], reciprocal_angle[2]}));
}

}  // namespace

void ReadGeometryLimits(GeometryForm form, int& phase_count, int mode, int& error) {
  KaldenControl& k = g_kalden_control;
  error = 0;
  RecordLine data;
  if (form == GeometryForm::kListing) {
    TitleText title;
    title.Assign("Untitled");
    if (FindRecord("TITL", data) == 1) title.AssignCut(data.View());
    WriteListingHeaderStart(title);
  }
  phase_count = 1;
  for (int p = 1; p <= kMaxPhases; ++p) {
    k.phase_title[p].Assign("untitled phase");
    k.phase_atom_count[p] = kMaxAtoms;
  }
  if (FindRecord("JOBT", data) == 1) {
    static const Layout kJob("(3I5)");
    int job = 0, profile = 0, phases = 0;
    ReadFields(data.View(), kJob, {&job, &profile, &phases});
    phase_count = std::clamp(phases, 1, kMaxPhases);
    static const Layout kCount("(I5)");
    for (int p = 1; p <= phase_count; ++p) {
      if (FindRecord("PHTI", data) == 1) k.phase_title[p].AssignCut(data.View().substr(0, kTitleWidth));
      if (FindRecord("PHNA", data) == 1) {
        int count = kMaxAtoms;
        if (!ReadFields(data.View(), kCount, {&count})) count = kMaxAtoms;
        k.phase_atom_count[p] = std::clamp(count, 0, kMaxAtoms);
      }
    }
  }
  k.dmax = 3.0f;
  k.amax = 2.0f;
  k.dmin = 0.0f;
  k.amin = 0.0f;
  if (FindRecord("DIST", data) == 1) {
    static const Layout kDist("(4F10.0)");
    float limits[4] = {0, 0, 0, 0};
    // The four limits are taken together or not at all, so one non-finite field leaves all the
    // defaults above in force.
    if (ReadFields(data.View(), kDist, {&limits[0], &limits[1], &limits[2], &limits[3]}) &&
        std::all_of(std::begin(limits), std::end(limits), [](float v) { return std::isfinite(v); })) {
      k.dmax = limits[0];
      k.amax = limits[1];
      k.dmin = limits[2];
      k.amin = limits[3];
    }
  }
  k.atom_count = kMaxAtoms;
  if (form == GeometryForm::kListing) {
    k.angles_wanted = mode >= 2 ? 1 : 0;
    k.full_listing = mode == 3 ? 1 : 0;
    WriteListingHeaderLimits();
  } else {
    k.angles_wanted = 1;
    k.full_listing = 0;
  }
}

void ReadGeometryAtoms(GeometryForm form, int phase_count, int& error) {
  KaldenControl& k = g_kalden_control;
  GeometryAtoms& a = g_geometry_atoms;
  error = 0;
  RecordLine data;
  int n = 0;
  static const Layout kBiso("(A4,6X,F10.0)");
  // The count is tested first, so once the arrays are full no further XYZ record is consumed here,
  // and the lookup after the loop can tell whether one was left over.
  while (n < kMaxAtoms && FindRecord("XYZ ", data) == 1) {
    ++n;
    CoordinateValues values;
    ReadCoordinateRecord(data.View(), values);
    a.label[n] = values.label;
    a.x[n] = values.x;
    a.y[n] = values.y;
    a.z[n] = values.z;
    a.occupancy[n] = values.fourth;
    a.b_iso[n] = values.fifth;
    a.x_esd[n] = a.y_esd[n] = a.z_esd[n] = 0.0f;
    if (FindRecord("BISO", data) == 1) {
      LabelText unused;
      float b = 0.0f;
      if (ReadFields(data.View(), kBiso, {&unused, &b})) a.b_iso[n] = b;
    }
  }
  if (n == kMaxAtoms && FindRecord("XYZ ", data) == 1) {
    static const Layout kOnly("(' Only',I5,' atoms will be used')");
    WriteConsoleLine(FormatFields(kOnly, {kMaxAtoms}));
  }
  k.atom_total = n;

  static const Layout kEsd("(10X,3F10.0)");
  for (int i = 1; i <= k.atom_total; ++i) {
    if (FindRecord("SDXY", data) != 1) break;
    float ex = 0.0f, ey = 0.0f, ez = 0.0f;
    const bool read = ReadFields(data.View(), kEsd, {&ex, &ey, &ez});
    // The negated comparison also catches NaN. The first record that fails ends the reading, and
    // this atom and those after it keep the zero e.s.d.s set above.
    if (!read || !(ex <= 1.0f) || !std::isfinite(ey) || !std::isfinite(ez)) break;
    a.x_esd[i] = ex;
    a.y_esd[i] = ey;
    a.z_esd[i] = ez;
  }

  int sum = 0;
  for (int p = 1; p <= phase_count; ++p) sum += k.phase_atom_count[p];
  if (form == GeometryForm::kListing && sum < k.atom_total) {
    // With counts 3 and 2 and 8 atoms, sum is 5: atoms 6 to 8 move ahead of 4 and 5, and phase 1
    // then counts 6. With one phase the surplus already follows its atoms, so nothing has to move.
    if (phase_count > 1) RotateAtoms(k.phase_atom_count[1] + 1, sum + 1, k.atom_total);
    k.phase_atom_count[1] += k.atom_total - sum;
  }
  // Phases whose counts reach beyond the atoms read keep only the atoms that remain.
  int offset = 0;
  for (int p = 1; p <= phase_count; ++p) {
    // With 8 atoms and counts 5 and 500, phase 1 keeps 5 and phase 2 gets 3; a third phase would
    // get 0.
    k.phase_atom_count[p] = std::clamp(k.phase_atom_count[p], 0, k.atom_total - offset);
    offset += k.phase_atom_count[p];
  }
}

void ReadGeometryCell(GeometryForm form, int& error) {
  GeometryCell& g = g_geometry_cell;
  error = 0;
  RecordLine data;
  if (FindRecord("CELL", data) != 1) {
    WriteConsoleLine(" CELL record missing");
    error = 1;
    return;
  }
  std::array<float, 6> cell{};
  ReadCellRecord(data.View(), cell);
  int volume_status = 0;
  const float volume = ComputeCellVolume(cell, &volume_status);
  // The negated test also rejects a NaN edge. A rejected cell leaves g_geometry_cell as it was.
  if (volume_status != 0 || !(cell[0] > 0.0f && cell[1] > 0.0f && cell[2] > 0.0f)) {
    WriteConsoleLine(" Invalid CELL record " + std::string(data.Trimmed()));
    error = 1;
    return;
  }
  // Starting from defaults keeps an earlier phase's e.s.d.s from surviving when this cell has no
  // usable SDCE record.
  g = GeometryCell{};
  g.cell = cell;
  if (FindRecord("SDCE", data) == 1) {
    static const Layout kSd("(6F10.0)");
    std::array<float, 6> esd{};
    if (ReadFields(data.View(), kSd, {&esd[0], &esd[1], &esd[2], &esd[3], &esd[4], &esd[5]}) &&
        std::all_of(esd.begin(), esd.end(), [](float v) { return std::isfinite(v); })) {
      g.cell_esd = esd;
    }
  }
  for (int i = 0; i < 3; ++i) {
    g.cos_angle[i] = std::cos(cell[3 + i] / kDegrees);
    // fabs keeps rounding from handing sqrt a slightly negative number when the cosine is close to
    // 1 or -1.
    g.sin_angle[i] = std::sqrt(std::fabs(1.0f - g.cos_angle[i] * g.cos_angle[i]));
  }
  const float ca = g.cos_angle[0], cb = g.cos_angle[1], cg = g.cos_angle[2];
  const float sa = g.sin_angle[0], sb = g.sin_angle[1], sg = g.sin_angle[2];
  const float a = cell[0], b = cell[1], c = cell[2];
  g.volume = volume;
  g.reciprocal_length[0] = b * c * sa / volume;
  g.reciprocal_length[1] = c * a * sb / volume;
  g.reciprocal_length[2] = a * b * sg / volume;
  // For a hexagonal cell (90, 90, 120 degrees) the third cosine is (0·0 + 0.5)/(1·1) = 0.5, a
  // reciprocal angle of 60 degrees.
  g.reciprocal_cos[0] = (cb * cg - ca) / (sb * sg);
  g.reciprocal_cos[1] = (ca * cg - cb) / (sa * sg);
  g.reciprocal_cos[2] = (ca * cb - cg) / (sa * sb);
  std::array<float, 3> reciprocal_angle{};
  for (int i = 0; i < 3; ++i) {
    g.reciprocal_sin[i] = std::sqrt(std::fabs(1.0f - g.reciprocal_cos[i] * g.reciprocal_cos[i]));
    reciprocal_angle[i] = std::atan2(g.reciprocal_sin[i], g.reciprocal_cos[i]) * kDegrees;
  }
  g.correlation = {};
  for (int i = 0; i < 3; ++i) g.correlation[i][i] = 1.0f;
  // Upper triangle, already doubled: summing t[i]·t[j]·correlation[i][j] over the whole matrix
  // takes each cross term once, with its factor 2. Two axes go with the reciprocal angle between
  // them, so a and b (0 and 1) use gamma*, index 2.
  g.correlation[0][1] = 2.0f * g.reciprocal_cos[2];
  g.correlation[0][2] = 2.0f * g.reciprocal_cos[1];
  g.correlation[1][2] = 2.0f * g.reciprocal_cos[0];
  // Cross terms are not doubled here, unlike in correlation, so a squared length needs 2·u·v·g12.
  // With a = b = 5 and gamma = 120 degrees, g12 is -12.5.
  g.metric = {a * a, b * b, c * c, a * b * cg, a * c * cb, b * c * ca};
  // The listing shows the angle e.s.d.s in degrees, so the block must be written before the next
  // line turns them into radians.
  if (form == GeometryForm::kListing) WriteCellBlock(g.cell_esd, reciprocal_angle);
  for (int i = 3; i < 6; ++i) g.cell_esd[i] /= kDegrees;
}

}  // namespace torval
