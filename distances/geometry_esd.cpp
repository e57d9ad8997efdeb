/*
 * Propagates the standard deviations of cell parameters and atom coordinates into those of
 * distances and angles. SetEsdWorkingPair stores one interatomic vector in g_esd_working_pair, and
 * the term functions then multiply derivatives of that vector's length by the e.s.d. of each
 * parameter. DistanceEsdFromTerms squares and adds such terms; ComputeAngleEsd combines the terms
 * kept with two bonds with fresh ones for the third side. Parameters tied by symmetry have their
 * terms added before squaring, as they move together.
 */
#include "distances/geometry_esd.h"

#include <cmath>

#include "distances/position_generation.h"
#include "records/geometry.h"

namespace torval {
namespace {

std::array<float, 3> Column(int op, int axis) {
  const auto& r = g_geometry_operators.rotation[static_cast<std::size_t>(op)];
  return {r[1][axis], r[2][axis], r[3][axis]};
}

float DerivativeAlong(const std::array<float, 3>& r) { return ComputeDistanceDerivative(r[0], r[1], r[2]); }

// Into (0, 1]: one added, whole cells taken away while above 1.
float ReduceIntoUnit(float p) {
  // Minus infinity would never leave the last loop.
  if (!std::isfinite(p)) return 1.0f;
  float r = p + 1.0f;
  // For p = 2.25, r is 3.25, becomes 1.25 here and 0.25 in the loop. An input of 0 gives 1, so the
  // ratio in FoldSpecialPositionEsd has no zero divisor.
  if (r > 2.0f) r -= std::floor(r) - 1.0f;
  while (r > 1.0f) r -= 1.0f;
  while (r <= 0.0f) r += 1.0f;
  return r;
}

}  // namespace

EsdWorkingPair g_esd_working_pair;

void SetEsdWorkingPair(float u, float v, float w, float distance) {
  const auto& cell = g_geometry_cell.cell;
  g_esd_working_pair.delta = {u, v, w};
  g_esd_working_pair.edge_products = {u * cell[0], v * cell[1], w * cell[2]};
  g_esd_working_pair.distance = distance;
}

void ComputeCellEsdTerms(std::array<float, 6>& t) {
  const GeometryCell& g = g_geometry_cell;
  const EsdWorkingPair& w = g_esd_working_pair;
  const int system = g_geometry_operators.crystal_system;
  const float pa = w.edge_products[0], pb = w.edge_products[1], pc = w.edge_products[2];
  const float d = w.distance;
  const float ca = g.cos_angle[0], cb = g.cos_angle[1], cg = g.cos_angle[2];
  const auto& s = g.cell_esd;
  t[0] = (pa + pb * cg + pc * cb) * w.delta[0] * s[0] / d;
  t[1] = (pb + pa * cg + pc * ca) * w.delta[1] * s[1] / d;
  t[2] = (pc + pa * cb + pb * ca) * w.delta[2] * s[2] / d;
  t[3] = t[4] = t[5] = 0.0f;
  if (system == kTriclinic || system == kRhombohedral) {
    t[3] = -pb * pc * g.sin_angle[0] * s[3] / d;
    t[5] = -pa * pb * g.sin_angle[2] * s[5] / d;
  }
  if (system == kTriclinic || system == kMonoclinic || system == kRhombohedral) {
    t[4] = -pa * pc * g.sin_angle[1] * s[4] / d;
  }
  // Equal edges are one parameter, so their terms add with sign: 0.003 and 0.004 give 0.007, where
  // independent edges would give 0.005.
  if (system == kHexagonal || system == kTetragonal || system == kRhombohedral || system == kCubic) {
    t[0] += t[1];
    t[1] = 0.0f;
  }
  if (system == kRhombohedral || system == kCubic) {
    t[0] += t[2];
    t[2] = 0.0f;
  }
  if (system == kRhombohedral) {
    t[3] = t[3] + t[4] + t[5];
    t[4] = t[5] = 0.0f;
  }
}

// The metric tensor turns a shift along r into a change of length per unit shift. In an orthogonal
// cell with an edge a of 10, delta (0.1, 0, 0) and distance 1, r = (1, 0, 0) gives 100 * 0.1 / 1 =
// 10.
float ComputeDistanceDerivative(float r1, float r2, float r3) {
  const auto& m = g_geometry_cell.metric;  // g11 g22 g33 g12 g13 g23
  const EsdWorkingPair& w = g_esd_working_pair;
  const float u = w.delta[0], v = w.delta[1], z = w.delta[2];
  return (r1 * (m[0] * u + m[3] * v + m[4] * z) + r2 * (m[3] * u + m[1] * v + m[5] * z) +
          r3 * (m[4] * u + m[5] * v + m[2] * z)) /
         w.distance;
}

void FoldSpecialPositionEsd(float p, float q, float& term_p, float& term_q, float scale,
                            const std::array<float, 3>& direction) {
  const float pr = ReduceIntoUnit(p);
  const float qr = ReduceIntoUnit(q);
  float h = 2.0f * pr;
  if (h > 1.0f) h -= 1.0f;
  float k = 2.0f * qr;
  if (k > 1.0f) k -= 1.0f;
  constexpr float kTie = 0.00001f;
  // Tied means that q equals p, or that one is twice the other after removal of whole cells; the
  // forms with 1.0 catch pairs that differ by a whole cell.
  const bool tied = std::fabs(pr - qr) <= kTie || std::fabs(1.0f - pr + qr) <= kTie || std::fabs(h - qr) <= kTie ||
                    std::fabs(1.0f - h + qr) <= kTie || std::fabs(k - pr) <= kTie || std::fabs(1.0f - k + pr) <= kTie;
  if (!tied) return;
  // The tied coordinate q follows p, so its derivative joins p's term with the factor q/p, and its
  // own term is cleared. For p = 0.2 and q = 0.4 the factor is 2.
  term_p = term_p + DerivativeAlong(direction) * scale * (qr / pr);
  term_q = 0.0f;
}

void ComputeDistanceEsdTerms(int operator1, int operator2, int atom1, int atom2, const std::array<float, 3>& position1,
                             const std::array<float, 3>& position2, std::array<float, 3>& f,
                             std::array<float, 3>& s) {
  const GeometryAtoms& a = g_geometry_atoms;
  const int system = g_geometry_operators.crystal_system;
  const std::size_t i1 = static_cast<std::size_t>(atom1), i2 = static_cast<std::size_t>(atom2);
  const float esd1[3] = {a.phase_x_esd[i1], a.phase_y_esd[i1], a.phase_z_esd[i1]};
  const float esd2[3] = {a.phase_x_esd[i2], a.phase_y_esd[i2], a.phase_z_esd[i2]};
  for (int axis = 1; axis <= 3; ++axis) {
    f[axis - 1] = DerivativeAlong(Column(operator1, axis)) * esd1[axis - 1];
    s[axis - 1] = -DerivativeAlong(Column(operator2, axis)) * esd2[axis - 1];
  }
  // An atom and its own image share coordinates, so their terms add before squaring; for a pure
  // lattice translation they cancel at this step.
  if (atom1 == atom2) {
    for (int i = 0; i < 3; ++i) {
      f[i] += s[i];
      s[i] = 0.0f;
    }
  }
  if (system > kOrthorhombic) {
    FoldSpecialPositionEsd(position1[0], position1[1], f[0], f[1], esd1[0], Column(operator1, 2));
    FoldSpecialPositionEsd(position2[0], position2[1], s[0], s[1], -esd2[0], Column(operator2, 2));
  }
  if (system == kRhombohedral || system == kCubic) {
    FoldSpecialPositionEsd(position1[0], position1[2], f[0], f[2], esd1[0], Column(operator1, 3));
    FoldSpecialPositionEsd(position2[0], position2[2], s[0], s[2], -esd2[0], Column(operator2, 3));
  }
}

AngleDerivatives ComputeAngleDerivatives(float da, float db, float dab, float cos_theta, float sin_theta) {
  AngleDerivatives r;
  // The first three are derivatives of cos theta by the cosine rule, and dtheta turns a change of
  // the cosine into one of the angle. With da = db = 1 at 90 degrees, r.da and r.db are 1. Near 0
  // and 180 degrees the sine would be a vanishing divisor, so r keeps its defaults.
  if (sin_theta > 0.00001f) {
    r.da = 1.0f / db - cos_theta / da;
    r.db = 1.0f / da - cos_theta / db;
    r.dab = -dab / (da * db);
    r.dtheta = -1.0f / sin_theta;
  }
  return r;
}

float ComputeScaledDot(float p, float q, float r, float s, float x, float y, float z) {
  return (p * x + q * y + r * z) * s;
}

// The reciprocal cosines serve as correlation coefficients between the coordinates; in an
// orthogonal cell they vanish and plain squares remain.
float CorrelatedSquare(const std::array<float, 3>& t) {
  const auto& c = g_geometry_cell.reciprocal_cos;  // cos alpha*, cos beta*, cos gamma*
  return t[0] * t[0] + t[1] * t[1] + t[2] * t[2] + 2.0f * t[0] * t[1] * c[2] + 2.0f * t[0] * t[2] * c[1] +
         2.0f * t[1] * t[2] * c[0];
}

float DistanceEsdFromTerms(const std::array<float, 6>& cell_terms, const std::array<float, 3>& first,
                           const std::array<float, 3>& second) {
  float sum = 0.0f;
  for (float t : cell_terms) sum += t * t;
  sum += CorrelatedSquare(first) + CorrelatedSquare(second);
  return sum > 0.0f ? std::sqrt(sum) : 0.0f;
}

float ComputeAngleEsd(const DistanceScratchRecord& ca, const DistanceScratchRecord& cb, float cos_theta,
                      float sin_theta) {
  const int system = g_geometry_operators.crystal_system;
  std::array<float, 6> third{};
  // The caller must have set the working pair to the vector between the outer atoms; both bonds
  // bring their own terms in their records.
  ComputeCellEsdTerms(third);
  const AngleDerivatives dv =
      ComputeAngleDerivatives(ca.distance, cb.distance, g_esd_working_pair.distance, cos_theta, sin_theta);
  std::array<float, 6> at{};
  for (int t = 0; t < 6; ++t) {
    at[t] = ComputeScaledDot(dv.da, dv.db, dv.dab, dv.dtheta, ca.cell_terms[t], cb.cell_terms[t], third[t]);
  }
  if (system > kOrthorhombic) {
    at[0] += at[1];
    at[1] = 0.0f;
  }
  if (system == kRhombohedral || system == kCubic) {
    at[0] += at[2];
    at[2] = 0.0f;
  }
  if (system == kRhombohedral) {
    at[3] = at[3] + at[4] + at[5];
    at[4] = at[5] = 0.0f;
  }
  float s = 0.0f;
  for (float t : at) s += t * t;

  // The special-position ties of the two outer atoms are those of their own coordinates, to
  // which the e.s.d.s belong (as in the bonds' terms): a symmetry image may look tied (x = y)
  // where the atom is not, and its x would then count twice.
  std::array<float, 3> f{}, sb{};
  ComputeDistanceEsdTerms(cb.operator_number, ca.operator_number, cb.neighbour_atom, ca.neighbour_atom,
                          OwnPosition(cb.neighbour_atom), OwnPosition(ca.neighbour_atom), f, sb);
  std::array<float, 3> c{}, a{}, b{};
  for (int t = 0; t < 3; ++t) {
    c[t] = ComputeScaledDot(dv.da, dv.db, dv.dab, dv.dtheta, ca.central_terms[t], cb.central_terms[t], 0.0f);
    // The neighbour terms in the records carry the second atom's minus sign, so sb and f are
    // negated to bring the third side to the same convention. A mismatch would spoil the signed
    // sum in ComputeScaledDot.
    a[t] = ComputeScaledDot(dv.da, dv.db, dv.dab, dv.dtheta, ca.neighbour_terms[t], 0.0f, -sb[t]);
    b[t] = ComputeScaledDot(dv.da, dv.db, dv.dab, dv.dtheta, 0.0f, cb.neighbour_terms[t], -f[t]);
  }
  const int central = ca.central_atom;
  // An outer atom that is an image of the central atom shares its coordinates, so both terms
  // belong to one variable and add before squaring.
  if (ca.neighbour_atom == central) {
    for (int t = 0; t < 3; ++t) {
      c[t] += a[t];
      a[t] = 0.0f;
    }
  }
  if (cb.neighbour_atom == central) {
    for (int t = 0; t < 3; ++t) {
      c[t] += b[t];
      b[t] = 0.0f;
    }
  } else if (ca.neighbour_atom == cb.neighbour_atom) {
    for (int t = 0; t < 3; ++t) {
      a[t] += b[t];
      b[t] = 0.0f;
    }
  }
  s += CorrelatedSquare(c) + CorrelatedSquare(a) + CorrelatedSquare(b);
  return (s > 0.0f ? std::sqrt(s) : 0.0f) * kGeometryDegreesPerRadian;
}

}  // namespace torval
