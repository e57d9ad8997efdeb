#include "spacegroup/site_count.h"

#include <cmath>
#include <cstddef>

namespace torval {

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

// v - floor(v), so that any size of value ends at once; a value just below 0 gives 1 in
// single precision (-1e-9 + 1), which is taken to 0. A value that is not finite gives 0 and
// false.
bool ReduceOne(float& v) {
  if (!std::isfinite(v)) {
    v = 0.0f;
    return false;
  }
  v -= std::floor(v);
  if (v >= 1.0f) v = 0.0f;
  return true;
}

// The operators whose image of `site` lies within `tolerance` of it. With `whole_cells` the
// image is compared with the nearest copy of the site, a whole number of cells away: at a cell
// edge the image of 0.0001 is -0.0001, one cell from 0.9999, and stays so after reduction.
// Without it the image, reduced into [0, 1), is compared with the site as it stands.
int CountImagesNearSite(const std::array<float, 4>& site, const OperatorTable& operators, int count,
                        const CellMetric& m, float tolerance, bool whole_cells) {
  int n = 0;
  for (int k = 1; k <= count; ++k) {
    const auto& r = operators[static_cast<std::size_t>(k)];
    float px = r[1] * site[1] + r[2] * site[2] + r[3] * site[3] + r[4];
    float py = r[5] * site[1] + r[6] * site[2] + r[7] * site[3] + r[8];
    float pz = r[9] * site[1] + r[10] * site[2] + r[11] * site[3] + r[12];
    ReduceToUnitCell(px, py, pz);
    float dx = site[1] - px;
    float dy = site[2] - py;
    float dz = site[3] - pz;
    if (whole_cells) {
      dx -= std::nearbyint(dx);
      dy -= std::nearbyint(dy);
      dz -= std::nearbyint(dz);
    }
    const float ax = m.a * dx;
    const float by = m.b * dy;
    const float cz = m.c * dz;
    const float d2 = ax * ax + by * by + cz * cz + 2.0f * m.a * m.b * m.cos_gamma * dx * dy +
                     2.0f * m.a * m.c * m.cos_beta * dx * dz + 2.0f * m.b * m.c * m.cos_alpha * dy * dz;
    if (d2 < tolerance) ++n;
  }
  return n;
}

}  // namespace

CellMetric MakeCellMetric(const std::array<float, 7>& cell) {
  CellMetric m;
  m.a = cell[1];
  m.b = cell[2];
  m.c = cell[3];
  m.cos_alpha = std::cos(cell[4] / kDegreesPerRadian);
  m.cos_beta = std::cos(cell[5] / kDegreesPerRadian);
  m.cos_gamma = std::cos(cell[6] / kDegreesPerRadian);
  return m;
}

bool ReduceToUnitCell(float& x, float& y, float& z) {
  const bool fx = ReduceOne(x);
  const bool fy = ReduceOne(y);
  const bool fz = ReduceOne(z);
  return fx && fy && fz;
}

int CountSiteInvariantOperators(const std::array<float, 4>& site, const OperatorTable& operators, int count,
                                const CellMetric& metric, float tolerance) {
  return CountImagesNearSite(site, operators, count, metric, tolerance, false);
}

int SiteSymmetryCount(float x, float y, float z, const OperatorTable& operators, int count, const CellMetric& metric) {
  std::array<float, 4> site{0.0f, x, y, z};
  if (!ReduceToUnitCell(site[1], site[2], site[3])) return 1;
  return CountImagesNearSite(site, operators, count, metric, kSiteSymmetryTolerance, true);
}

}  // namespace torval
