#include "spacegroup/site_search.h"

#include <cmath>
#include <cstddef>

namespace torval {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// The directions along which tied coordinates move, as the flags code them: each component is
// the factor of its coordinate (a tied coordinate's flag is 2, 3, 4 or 5 for the factor 1, 2,
// -1 or -2). A tie is written with the first of these that it runs along, either way.
constexpr int kTieDirections[][3] = {
    {1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {0, 1, 1},  {1, 0, 1},
    {1, 1, 0}, {0, 1, -1}, {1, 0, -1}, {1, -1, 0}, {1, 2, 0},  {2, 1, 0},
};

int TieFlag(int factor) {
  switch (factor) {
    case 1: return kCoordinateTiedPlusOne;
    case 2: return kCoordinateTiedPlusTwo;
    case -1: return kCoordinateTiedMinusOne;
    default: return kCoordinateTiedMinusTwo;
  }
}

// False for a cell without volume (or with a length or angle that is no number).
bool HasVolume(const CellMetric& m) {
  const double ca = m.cos_alpha, cb = m.cos_beta, cg = m.cos_gamma;
  const double shape = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  const double volume2 = static_cast<double>(m.a) * m.a * m.b * m.b * m.c * m.c * shape;
  return std::isfinite(volume2) && volume2 > 1e-12;
}

// Rows R - I of the stabiliser's rotations, brought to reduced row-echelon form in place of a
// 3-column matrix: pivot[c] is the row of column c's pivot, or -1 when column c has none.
struct Echelon {
  double rows[3][3] = {};
  int pivot[3] = {-1, -1, -1};
  int rank = 0;
};

constexpr double kZero = 1e-6;

// Adds row r to the echelon form (kept reduced).
void AddRow(Echelon& e, double r[3]) {
  for (int c = 0; c < 3; ++c) {
    if (e.pivot[c] < 0) continue;
    const double f = r[c];
    if (f == 0.0) continue;
    for (int k = 0; k < 3; ++k) r[k] -= f * e.rows[e.pivot[c]][k];
  }
  int lead = -1;
  for (int c = 0; c < 3; ++c) {
    if (std::fabs(r[c]) > kZero) {
      lead = c;
      break;
    }
  }
  if (lead < 0 || e.rank == 3) return;
  const double scale = r[lead];
  for (int k = 0; k < 3; ++k) r[k] = std::fabs(r[k] / scale) > kZero ? r[k] / scale : 0.0;
  // The new pivot column is cleared from the rows already held.
  for (int c = 0; c < 3; ++c) {
    if (e.pivot[c] < 0) continue;
    double* row = e.rows[e.pivot[c]];
    const double f = row[lead];
    if (f == 0.0) continue;
    for (int k = 0; k < 3; ++k) {
      row[k] -= f * r[k];
      if (std::fabs(row[k]) <= kZero) row[k] = 0.0;
    }
  }
  for (int k = 0; k < 3; ++k) e.rows[e.rank][k] = r[k];
  e.pivot[lead] = e.rank;
  ++e.rank;
}

// The flags of the common fixed space of the rotations added to `e`; `moved[c]` tells whether
// some rotation moves coordinate c's axis (its column of R - I is not zero).
void FlagsOfFixedSpace(const Echelon& e, const bool moved[3], SiteSymmetry& out) {
  // Basis of the fixed space: one vector per column without a pivot.
  double tie[3] = {0.0, 0.0, 0.0};
  int ties = 0;
  bool in_basis[3] = {false, false, false};
  for (int f = 0; f < 3; ++f) {
    if (e.pivot[f] >= 0) continue;
    if (!moved[f]) {
      in_basis[f] = true;  // a free coordinate: its own axis stays fixed
      continue;
    }
    ++ties;
    tie[f] = 1.0;
    for (int c = 0; c < 3; ++c) {
      if (e.pivot[c] >= 0) tie[c] = -e.rows[e.pivot[c]][f];
    }
    for (int c = 0; c < 3; ++c) {
      if (std::fabs(tie[c]) > kZero) in_basis[c] = true;
    }
  }
  for (int c = 0; c < 3; ++c) {
    out.factors[U(c + 1)] = !moved[c] ? 0 : (in_basis[c] ? 0 : 1);
  }
  if (ties == 0) {
    for (int c = 0; c < 3; ++c) out.flags[U(c + 1)] = out.factors[U(c + 1)];
    return;
  }
  // The tied coordinates move along one direction; its factors, the smallest taken as 1.
  bool coded = false;
  int factor[3] = {0, 0, 0};
  if (ties == 1) {
    double smallest = 0.0;
    for (double t : tie) {
      if (std::fabs(t) > kZero && (smallest == 0.0 || std::fabs(t) < smallest)) smallest = std::fabs(t);
    }
    bool whole = true;
    for (int c = 0; c < 3; ++c) {
      const double v = tie[c] / smallest;
      factor[c] = static_cast<int>(std::lround(v));
      if (std::fabs(v - factor[c]) > 1e-4 || std::abs(factor[c]) > 2) whole = false;
    }
    for (const auto& d : kTieDirections) {
      if (!whole || coded) break;
      for (const int sign : {1, -1}) {
        if (factor[0] == sign * d[0] && factor[1] == sign * d[1] && factor[2] == sign * d[2]) {
          for (int c = 0; c < 3; ++c) factor[c] = d[c];
          coded = true;
          break;
        }
      }
    }
  }
  for (int c = 0; c < 3; ++c) {
    int& raw = out.factors[U(c + 1)];
    int& flag = out.flags[U(c + 1)];
    if (raw == 1) {
      flag = kCoordinateFixed;
    } else if (!in_basis[c] || !moved[c]) {
      flag = kCoordinateFree;
    } else if (coded) {
      raw = 11 * factor[c];
      flag = TieFlag(factor[c]);
    } else {
      raw = 1;  // tied in a way the flags cannot tell: held where it is
      flag = kCoordinateFixed;
    }
  }
}

}  // namespace

SiteSymmetry FindSiteSymmetry(const std::array<float, 4>& site, const OperatorTable& operators, int count,
                              const CellMetric& metric) {
  SiteSymmetry out;
  out.count = 0;
  Echelon echelon;
  bool moved[3] = {false, false, false};
  for (int k = 1; k <= count; ++k) {
    const auto& r = operators[U(k)];
    if (!MapsSiteOntoItself(r, site, metric)) continue;
    ++out.count;
    for (int i = 0; i < 3; ++i) {
      double row[3];
      for (int j = 0; j < 3; ++j) {
        row[j] = std::nearbyint(r[U(4 * i + j + 1)]) - (i == j ? 1.0 : 0.0);
        if (row[j] != 0.0) moved[j] = true;
      }
      AddRow(echelon, row);
    }
  }
  // A general position, or a cell in which every image lies on the site: nothing is held.
  if (out.count == 1 || !HasVolume(metric)) return out;
  FlagsOfFixedSpace(echelon, moved, out);
  return out;
}

}  // namespace torval
