/*
 * Tests whether a symmetry operator carries a point onto a target, whole-cell shifts ignored, and
 * counts the operators that do so for one site. The operator is applied in double precision, each
 * component of the difference is folded to within half a cell, and its squared length under the
 * metric is held against the tolerance. No state is kept between calls.
 */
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
  // Three separate calls, since a chained && would stop at a bad x and leave y and z unreduced.
  const bool fx = ReduceOne(x);
  const bool fy = ReduceOne(y);
  const bool fz = ReduceOne(z);
  return fx && fy && fz;
}

bool WithinFarthestCoordinate(const std::array<float, 4>& p) {
  for (std::size_t i = 1; i <= 3; ++i) {
    // The negated comparison also refuses a NaN, for which < is false.
    if (!(std::fabs(static_cast<double>(p[i])) < kFarthestCoordinate)) return false;
  }
  return true;
}

std::array<double, 3> ApplyOperator(const std::array<float, kOperatorNumbers + 1>& op, const std::array<float, 4>& p) {
  std::array<double, 3> image{};
  for (std::size_t i = 0; i < 3; ++i) {
    // Row i has its coefficients at 4i+1 to 4i+3 and its translation at 4i+4; the image is not
    // reduced.
    image[i] = static_cast<double>(op[4 * i + 1]) * p[1] + static_cast<double>(op[4 * i + 2]) * p[2] +
               static_cast<double>(op[4 * i + 3]) * p[3] + static_cast<double>(op[4 * i + 4]);
  }
  return image;
}

double NearestCopyDistanceSquared(const std::array<double, 3>& image, const std::array<double, 3>& to,
                                  const CellMetric& m) {
  std::array<double, 3> d{};
  for (std::size_t i = 0; i < 3; ++i) {
    d[i] = to[i] - image[i];
    // A difference of 0.9 becomes -0.1, and -1.2 becomes -0.2.
    d[i] -= std::nearbyint(d[i]);  // the nearest copy of the point, a whole number of cells away
  }
  const double a = m.a, b = m.b, c = m.c;
  const double ax = a * d[0];
  const double by = b * d[1];
  const double cz = c * d[2];
  // The cross terms carry the oblique angles: a = b = 10, gamma = 120 and d = (0.1, 0.1, 0) give 1
  // + 1 - 1 = 1 Å².
  return ax * ax + by * by + cz * cz + 2.0 * a * b * m.cos_gamma * d[0] * d[1] + 2.0 * a * c * m.cos_beta * d[0] * d[2] +
         2.0 * b * c * m.cos_alpha * d[1] * d[2];
}

bool MapsOnto(const std::array<float, kOperatorNumbers + 1>& op, const std::array<float, 4>& from,
              const std::array<float, 4>& to, const CellMetric& m) {
  if (!WithinFarthestCoordinate(from) || !WithinFarthestCoordinate(to)) return false;
  const std::array<double, 3> target{to[1], to[2], to[3]};
  return NearestCopyDistanceSquared(ApplyOperator(op, from), target, m) < kSpecialPositionTolerance;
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
  // Reduction comes first because MapsOnto refuses far coordinates: 2000.25 becomes 0.25 and can
  // be counted.
  if (!ReduceToUnitCell(site[1], site[2], site[3])) return 1;
  return CountSiteInvariantOperators(site, operators, count, metric);
}

}  // namespace torval
