#include "distances/angle_geometry.h"

#include <array>
#include <cmath>
#include <vector>

#include "distances/position_generation.h"
#include "spacegroup/site_count.h"

namespace torval {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;  // [row][column]

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// a, b, c (Å), alpha, beta, gamma (degrees).
using CellParameters = std::array<double, 6>;

CellParameters CurrentCell() {
  const auto& c = g_geometry_cell.cell;
  return {c[0], c[1], c[2], c[3], c[4], c[5]};
}

// Fractional to Cartesian: a along x, b in the x-y plane. False for a cell without volume.
bool Orthogonalization(const CellParameters& cell, Mat3& m) {
  const double ca = std::cos(cell[3] * kRadiansPerDegree), cb = std::cos(cell[4] * kRadiansPerDegree);
  const double cg = std::cos(cell[5] * kRadiansPerDegree), sg = std::sin(cell[5] * kRadiansPerDegree);
  const double root = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  if (!(root > 0.0) || !(std::fabs(sg) > 0.0)) return false;
  m = {{{cell[0], cell[1] * cg, cell[2] * cb},
        {0.0, cell[1] * sg, cell[2] * (ca - cb * cg) / sg},
        {0.0, 0.0, cell[2] * std::sqrt(root) / sg}}};
  return true;
}

Vec3 Times(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

// The angle between two fractional vectors, in radians, from their cross and dot products.
double AngleBetween(const Mat3& orth, const Vec3& fa, const Vec3& fb) {
  const Vec3 a = Times(orth, fa), b = Times(orth, fb);
  const Vec3 cross = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  return std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]), dot);
}

Vec3 BondVector(const DistanceScratchRecord& bond) {
  return {static_cast<double>(bond.neighbour_xyz[0]) - bond.central_xyz[0],
          static_cast<double>(bond.neighbour_xyz[1]) - bond.central_xyz[1],
          static_cast<double>(bond.neighbour_xyz[2]) - bond.central_xyz[2]};
}

Mat3 Rotation(int op) {
  const auto& r = g_geometry_operators.rotation[static_cast<std::size_t>(op)];
  Mat3 m{};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) m[row][col] = r[row + 1][col + 1];
  }
  return m;
}

bool IsIdentity(const Mat3& m) {
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (m[row][col] != (row == col ? 1.0 : 0.0)) return false;
    }
  }
  return true;
}

// The projector onto the displacements that the site symmetry of phase atom `atom` allows:
// the mean of the rotations of the operators that map its position onto itself, as the
// special-position search tells them (MapsSiteOntoItself, in the current phase's cell).
Mat3 SiteProjector(int atom) {
  const GeometryOperators& o = g_geometry_operators;
  const std::array<float, 3> own = OwnPosition(atom);
  const std::array<float, 4> site = {0.0f, own[0], own[1], own[2]};
  const auto& c = g_geometry_cell.cell;
  const CellMetric metric = MakeCellMetric({0.0f, c[0], c[1], c[2], c[3], c[4], c[5]});
  Mat3 sum{};
  int count = 0;
  for (int k = 1; k <= o.operator_count; ++k) {
    const Mat3 r = Rotation(k);
    std::array<float, kOperatorNumbers + 1> op{};
    for (std::size_t row = 0; row < 3; ++row) {
      for (std::size_t col = 0; col < 3; ++col) op[4 * row + col + 1] = o.rotation[k][row + 1][col + 1];
      op[4 * row + 4] = o.translation[k][row + 1];
    }
    if (!MapsSiteOntoItself(op, site, metric)) continue;
    ++count;
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) sum[row][col] += r[row][col];
    }
  }
  if (count == 0) return {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
  for (auto& row : sum) {
    for (double& v : row) v /= count;
  }
  return sum;
}

// The cell changes that the crystal system allows, each as a step of the six parameters.
std::vector<CellParameters> CellSteps(const CellParameters& cell) {
  constexpr double kLength = 1e-3;  // relative
  constexpr double kAngle = 0.1;    // degrees
  const double a = cell[0] * kLength, b = cell[1] * kLength, c = cell[2] * kLength;
  switch (g_geometry_operators.crystal_system) {
    case kCubic:
      return {{a, b, c, 0, 0, 0}};
    case kRhombohedral:
      return {{a, b, c, 0, 0, 0}, {0, 0, 0, kAngle, kAngle, kAngle}};
    case kHexagonal:
    case kTetragonal:
      return {{a, b, 0, 0, 0, 0}, {0, 0, c, 0, 0, 0}};
    case kOrthorhombic:
      return {{a, 0, 0, 0, 0, 0}, {0, b, 0, 0, 0, 0}, {0, 0, c, 0, 0, 0}};
    case kMonoclinic: {
      std::vector<CellParameters> steps = {{a, 0, 0, 0, 0, 0}, {0, b, 0, 0, 0, 0}, {0, 0, c, 0, 0, 0}};
      for (int k = 3; k < 6; ++k) {
        if (cell[static_cast<std::size_t>(k)] != 90.0 || k == 4) {
          CellParameters step{};
          step[static_cast<std::size_t>(k)] = kAngle;
          steps.push_back(step);
        }
      }
      return steps;
    }
    default:
      return {{a, 0, 0, 0, 0, 0}, {0, b, 0, 0, 0, 0}, {0, 0, c, 0, 0, 0},
              {0, 0, 0, kAngle, 0, 0}, {0, 0, 0, 0, kAngle, 0}, {0, 0, 0, 0, 0, kAngle}};
  }
}

}  // namespace

BondAngle ComputeBondAngle(const DistanceScratchRecord& bond_a, const DistanceScratchRecord& bond_b) {
  BondAngle result;
  Mat3 orth{};
  if (!Orthogonalization(CurrentCell(), orth)) return result;
  const double theta = AngleBetween(orth, BondVector(bond_a), BondVector(bond_b));
  result.theta = theta / kRadiansPerDegree;
  result.cos_theta = std::cos(theta);
  result.sin_theta = std::sin(theta);
  return result;
}

bool IsAngleFixedBySymmetry(const DistanceScratchRecord& bond_a, const DistanceScratchRecord& bond_b) {
  const GeometryOperators& o = g_geometry_operators;
  if (o.operator_count < 1 || !IsIdentity(Rotation(1))) return false;
  const CellParameters cell = CurrentCell();
  Mat3 orth{};
  if (!Orthogonalization(cell, orth)) return false;
  const Vec3 va = BondVector(bond_a), vb = BondVector(bond_b);
  const double theta = AngleBetween(orth, va, vb);

  // Largest change of the angle over a step either way; the cusp of a straight angle that
  // symmetry does not fix changes it on both sides.
  constexpr double kTolerance = 1e-7;  // radians, for steps of 1e-3
  const auto changes = [&](const CellParameters& cell_step, const Vec3& move_c, const Vec3& move_a,
                           const Vec3& move_b) {
    for (const double sign : {1.0, -1.0}) {
      CellParameters moved = cell;
      for (int k = 0; k < 6; ++k) moved[static_cast<std::size_t>(k)] += sign * cell_step[static_cast<std::size_t>(k)];
      Mat3 m{};
      if (!Orthogonalization(moved, m)) return true;
      Vec3 a{}, b{};
      for (int k = 0; k < 3; ++k) {
        a[k] = va[k] + sign * (move_a[k] - move_c[k]);
        b[k] = vb[k] + sign * (move_b[k] - move_c[k]);
      }
      if (std::fabs(AngleBetween(m, a, b) - theta) > kTolerance) return true;
    }
    return false;
  };

  for (const CellParameters& step : CellSteps(cell)) {
    if (changes(step, {}, {}, {})) return false;
  }
  // Each atom of the angle moved along its allowed directions; an atom that stands at two
  // corners of the angle moves at both.
  const int atoms[3] = {bond_a.central_atom, bond_a.neighbour_atom, bond_b.neighbour_atom};
  const Mat3 rotations[3] = {Rotation(1), Rotation(bond_a.operator_number), Rotation(bond_b.operator_number)};
  constexpr double kStep = 1e-3;
  for (int which = 0; which < 3; ++which) {
    const int atom = atoms[which];
    if (atom < 1) return false;
    bool seen = false;
    for (int earlier = 0; earlier < which; ++earlier) seen = seen || atoms[earlier] == atom;
    if (seen) continue;
    const Mat3 projector = SiteProjector(atom);
    for (int axis = 0; axis < 3; ++axis) {
      const Vec3 direction = {projector[0][axis] * kStep, projector[1][axis] * kStep, projector[2][axis] * kStep};
      Vec3 moves[3] = {};
      for (int corner = 0; corner < 3; ++corner) {
        if (atoms[corner] == atom) moves[corner] = Times(rotations[corner], direction);
      }
      if (changes({}, moves[0], moves[1], moves[2])) return false;
    }
  }
  return true;
}

}  // namespace torval
