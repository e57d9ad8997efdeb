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

bool MapsOnto(const std::array<float, kOperatorNumbers + 1>& op, const std::array<float, 4>& from,
              const std::array<float, 4>& to, const CellMetric& m) {
  float d[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const float image = op[4 * i + 1] * from[1] + op[4 * i + 2] * from[2] + op[4 * i + 3] * from[3] + op[4 * i + 4];
    d[i] = to[i + 1] - image;
    d[i] -= std::nearbyint(d[i]);  // the nearest copy of the point, a whole number of cells away
  }
  const float ax = m.a * d[0];
  const float by = m.b * d[1];
  const float cz = m.c * d[2];
  const float d2 = ax * ax + by * by + cz * cz + 2.0f * m.a * m.b * m.cos_gamma * d[0] * d[1] +
                   2.0f * m.a * m.c * m.cos_beta * d[0] * d[2] + 2.0f * m.b * m.c * m.cos_alpha * d[1] * d[2];
  return d2 < kSpecialPositionTolerance;
}

bool MapsSiteOntoItself(const std::array<float, kOperatorNumbers + 1>& op, const std::array<float, 4>& site,
                        const CellMetric& m) {
  return MapsOnto(op, site, site, m);
}

int CountSiteInvariantOperators(const std::array<float, 4>& site, const OperatorTable& operators, int count,
                                const CellMetric& metric) {
  int n = 0;
  for (int k = 1; k <= count; ++k) {
    if (MapsSiteOntoItself(operators[static_cast<std::size_t>(k)], site, metric)) ++n;
  }
  return n;
}

int SiteSymmetryCount(float x, float y, float z, const OperatorTable& operators, int count, const CellMetric& metric) {
  std::array<float, 4> site{0.0f, x, y, z};
  if (!ReduceToUnitCell(site[1], site[2], site[3])) return 1;
  return CountSiteInvariantOperators(site, operators, count, metric);
}

}  // namespace torval
