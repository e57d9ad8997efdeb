/*
 * Forces a unit cell to obey the equalities and fixed angles of its Laue class, then derives the
 * reciprocal-space quadratic coefficients from it. ConstrainCellToLaueClass takes the cell, class
 * and axis from the current phase, lets ConstrainCell do the arithmetic on copies, and stores the
 * results only on success. Arrays of seven leave slot 0 unused: 1 to 3 are edges, 4 to 6 angles in
 * degrees.
 */
#include "engine/symmetry/cell_constraints.h"

#include <cmath>
#include <string>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/state.h"
#include "records/fixed_layout.h"

namespace torval {
namespace {

constexpr float kDegreesPerRadian = 57.29578f;

struct AngleTrig {
  // The defaults are the cosine and sine of 90 degrees.
  float c = 0.0f;
  float s = 1.0f;
};

AngleTrig Trig(float degrees) {
  const float x = degrees / kDegreesPerRadian;
  return {std::cos(x), std::sin(x)};
}

void ReportBadCell(const std::array<float, 7>& cell) {
  static const Layout layout("' CELL PARAMETERS DO NOT DESCRIBE A CELL:',3F10.5,3F10.4");
  WriteConsoleAndListingLine(FormatFieldsWhole(layout, {cell[1], cell[2], cell[3], cell[4], cell[5], cell[6]}));
}

}  // namespace

void ConstrainCellToLaueClass(int& status) {
  CurrentPhaseSymmetry& ps = g_current_phase_symmetry;
  status = 0;
  if (ps.unique_axis > 3) {
    WriteConsoleLine("Error K.GT.3");
    status = 1;
    return;
  }
  // Working on a copy keeps the phase's cell and gstar unchanged when the constraint fails.
  std::array<float, 7> cell = ps.cell;
  std::array<float, 7> g{};
  if (!ConstrainCell(cell, ps.laue_code, ps.unique_axis, g)) {
    ReportBadCell(cell);
    status = 1;
    return;
  }
  ps.cell = cell;
  ps.gstar[1][1] = g[1];
  ps.gstar[2][2] = g[2];
  ps.gstar[3][3] = g[3];
  // Only the upper triangle is written, and these cross terms already carry their factor of 2.
  ps.gstar[1][2] = g[4];
  ps.gstar[1][3] = g[5];
  ps.gstar[2][3] = g[6];
}

// On failure, given still receives the constrained cell, so the caller reports the values that
// were rejected, while metric is left untouched. Codes without a branch below keep all six
// parameters as supplied.
bool ConstrainCell(std::array<float, 7>& given, int laue_code, int unique_axis, std::array<float, 7>& metric) {
  std::array<float, 7> cell = given;
  const int code = laue_code;
  // Which angles are fixed at 90 (exact cos 0, sin 1) or at 120 (stored constants).
  bool right[4] = {false, false, false, false};
  bool hexagonal_gamma = false;
  bool rhombohedral = false;
  if (code == 2) {
    // With unique_axis 2, angles 1 and 3 become 90 and the second stays free.
    for (int i = 1; i <= 3; ++i) right[i] = unique_axis != i;
  } else if (code == 3) {
    right[1] = right[2] = right[3] = true;
  } else if (code == 4 || code == 5) {
    cell[2] = cell[1];
    right[1] = right[2] = right[3] = true;
  } else if (code == 6 || code == 7) {
    cell[2] = cell[3] = cell[1];
    cell[5] = cell[6] = cell[4];
    rhombohedral = true;
  } else if (code >= 8 && code <= 12) {
    cell[2] = cell[1];
    right[1] = right[2] = true;
    hexagonal_gamma = true;
  } else if (code == 13 || code == 14) {
    cell[2] = cell[3] = cell[1];
    right[1] = right[2] = right[3] = true;
  }
  for (int i = 1; i <= 3; ++i) {
    if (right[i]) cell[3 + i] = 90.0f;
  }
  if (hexagonal_gamma) cell[6] = 120.0f;

  AngleTrig t[4];
  for (int i = 1; i <= 3; ++i) {
    if (right[i]) {
      t[i] = {0.0f, 1.0f};
    } else if (i == 3 && hexagonal_gamma) {
      t[i] = {-0.5f, 0.8660254f};
    } else {
      t[i] = Trig(rhombohedral ? cell[4] : cell[3 + i]);
    }
  }
  const double ca = t[1].c, cb = t[2].c, cg = t[3].c;
  const double sa = t[1].s, sb = t[2].s, sg = t[3].s;
  const double a = cell[1], b = cell[2], c = cell[3];

  // A cell needs positive finite edges, angles strictly between 0 and 180 degrees and a
  // positive-definite metric; anything else would divide by zero or take a negative root.
  bool valid = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && a > 0.0 && b > 0.0 && c > 0.0;
  for (int i = 4; i <= 6; ++i) valid = valid && std::isfinite(cell[i]) && cell[i] > 0.0f && cell[i] < 180.0f;
  // The last term is the squared volume of a cell with unit edges. Three angles of 130 degrees
  // each pass the range test but give about -0.77, so they cannot close into a cell.
  valid = valid && sa > 0.0 && sb > 0.0 && sg > 0.0 && 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg > 0.0;
  if (!valid) {
    given = cell;
    return false;
  }

  // Cosines of the reciprocal angles. For a = b = 10 and gamma 120, cgs is 0.5 and as is about
  // 0.11547, so g[1], g[2] and g[4] all come to about 0.01333.
  const double cas = (cb * cg - ca) / (sb * sg);
  const double cbs = (ca * cg - cb) / (sa * sg);
  const double cgs = (ca * cb - cg) / (sa * sb);
  const double sas = std::sqrt(1.0 - cas * cas);
  const double sbs = std::sqrt(1.0 - cbs * cbs);
  const double as = 1.0 / (a * sg * sbs);
  const double bs = 1.0 / (b * sg * sas);
  const double cs = 1.0 / (c * sa * sbs);
  const float g[7] = {0.0f,
                      static_cast<float>(as * as),
                      static_cast<float>(bs * bs),
                      static_cast<float>(cs * cs),
                      static_cast<float>(2.0 * as * bs * cgs),
                      static_cast<float>(2.0 * as * cs * cbs),
                      static_cast<float>(2.0 * bs * cs * cas)};
  // Valid but tiny edges can still overflow on narrowing to float: an edge of 1e-20 gives about
  // 1e40, which becomes infinity.
  for (int i = 1; i <= 6; ++i) {
    if (!std::isfinite(g[i])) {
      given = cell;
      return false;
    }
  }
  given = cell;
  for (int i = 1; i <= 6; ++i) metric[static_cast<std::size_t>(i)] = g[i];
  return true;
}

}  // namespace torval
