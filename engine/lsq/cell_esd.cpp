/*
 * Turns a phase's six reciprocal metric values into direct cell edges and angles, carrying their
 * covariance through to e.s.d.s by first-order error propagation. CalcCellEsd gathers the values
 * and covariances from the shared refinement state and hands them to CalcCellFromMetric, which
 * builds a gradient for each edge and angle and has CalcFunctionEsd reduce it to one number. The
 * normal-equation matrix must already have been inverted and scaled to a covariance when
 * CalcCellEsd runs. `cov` and `cell` are both input and output, so results collect in local arrays
 * and are stored only at the end.
 */
#include "engine/lsq/cell_esd.h"

#include <cmath>

#include "engine/state.h"
#include "spacegroup/symbol_interpreter.h"

namespace torval {

namespace {

constexpr float kDegreesPerRadian = 57.2957763671875f;  // 180/π in single precision

bool Finite(float x) { return std::isfinite(x); }

}  // namespace

// Sums over the upper triangle only, counting off-diagonal terms twice, so just the elements with
// j >= i need to be filled.
float CalcFunctionEsd(const CellMatrix& cov, const CellVector& gradient, float variance_scale) {
  float q = 0.0f;
  for (int i = 1; i <= 6; ++i) {
    for (int j = i; j <= 6; ++j) {
      const float w = i == j ? 1.0f : 2.0f;
      q += cov(i, j) * gradient[static_cast<std::size_t>(i)] * gradient[static_cast<std::size_t>(j)] * w;
    }
  }
  // Rounding can push a tiny variance below 0; its root would be NaN, and CalcCellFromMetric would
  // then reject the whole cell.
  if (q < 0.0f) q = 0.0f;
  return std::sqrt(variance_scale * q);
}

bool CalcCellFromMetric(CellMatrix& cov, CellVector& cell, float variance_scale, int laue_code) {
  const CellVector g = cell;  // A … F
  auto G = [&g](int k) { return g[static_cast<std::size_t>(k)]; };
  CellVector result{};
  CellVector esd{};
  bool valid = true;

  for (int i = 1; i <= 3 && valid; ++i) {
    // Cyclic indices: i = 1, 2, 3 gives (j, k) = (2, 3), (3, 1), (1, 2), so one set of formulas
    // serves all three axes. Slot i + 3 holds the cross term of axes j and k.
    const int j = i % 3 + 1;
    const int k = j % 3 + 1;
    const float gi = G(i), gj = G(j), gk = G(k);
    const float di = G(i + 3), dj = G(j + 3), dk = G(k + 3);
    CellVector grad{};

    // Edge i: edge² = n / Δ, Δ four times the determinant of the reciprocal metric.
    const float n = 4.0f * gj * gk - di * di;
    const float delta = dj * di * dk + 4.0f * gi * gj * gk - gi * di * di - gj * dj * dj - gk * dk * dk;
    // Written as negated comparisons so that a NaN fails too. With A = B = C = 0.04 and no cross
    // terms, n = 0.0064 and delta = 0.000256, giving edge² = 25 and an edge of 5.
    if (!(delta > 0.0f) || !(n > 0.0f)) {
      valid = false;
      break;
    }
    const float edge2 = n / delta;
    const float edge = std::sqrt(edge2);
    const float delta2 = delta * delta;
    // These are derivatives of edge², not of the edge.
    grad[static_cast<std::size_t>(i)] = -(edge2 * edge2);
    grad[static_cast<std::size_t>(j)] = (4.0f * gk * delta - (4.0f * gi * gk - dj * dj) * n) / delta2;
    grad[static_cast<std::size_t>(k)] = (4.0f * gj * delta - (4.0f * gi * gj - dk * dk) * n) / delta2;
    grad[static_cast<std::size_t>(i + 3)] = -(2.0f * di * delta - (2.0f * gi * di - dj * dk) * n) / delta2;
    grad[static_cast<std::size_t>(j + 3)] = (2.0f * gj * dj - di * dk) * n / delta2;
    grad[static_cast<std::size_t>(k + 3)] = (2.0f * gk * dk - di * dj) * n / delta2;
    result[static_cast<std::size_t>(i)] = edge;
    // Since d(edge²) = 2 · edge · d(edge), dividing by 2 · edge gives the e.s.d. of the edge
    // itself.
    esd[static_cast<std::size_t>(i)] = CalcFunctionEsd(cov, grad, variance_scale) / (2.0f * edge);

    // Angle i: its squared cosine c2 = m² / M.
    const float m = dj * dk - 2.0f * gi * di;
    // Equals (4AC - E²)(4AB - F²) for i = 1, the product of two principal minors.
    const float big_m = dj * dj * dk * dk + 16.0f * gi * gi * gj * gk - 4.0f * (gi * gk * dk * dk + gj * gi * dj * dj);
    if (!(big_m > 0.0f)) {
      valid = false;
      break;
    }
    const float m2 = m * m;
    const float big_m2 = big_m * big_m;
    const float c2 = m2 / big_m;
    if (!(c2 < 1.0f)) {
      valid = false;
      break;
    }
    // All six slots are overwritten here, so nothing of the edge gradient remains.
    grad[static_cast<std::size_t>(i)] =
        -4.0f * m * ((8.0f * gi * gj * gk - gj * dj * dj - gk * dk * dk) * m + di * big_m) / big_m2;
    grad[static_cast<std::size_t>(j)] = -4.0f * m2 * (4.0f * gi * gi * gk - gi * dj * dj) / big_m2;
    grad[static_cast<std::size_t>(k)] = -4.0f * m2 * (4.0f * gi * gi * gj - gi * dk * dk) / big_m2;
    grad[static_cast<std::size_t>(i + 3)] = -4.0f * m * gi / big_m;
    grad[static_cast<std::size_t>(j + 3)] = 2.0f * m * (dk * big_m - (dj * dk * dk - 4.0f * gi * gj * dj) * m) / big_m2;
    grad[static_cast<std::size_t>(k + 3)] = 2.0f * m * (dj * big_m - (dj * dj * dk - 4.0f * gi * gk * dk) * m) / big_m2;
    const float sigma_c = CalcFunctionEsd(cov, grad, variance_scale);
    float angle = 90.0f;
    float sigma_angle = 0.0f;
    // At a squared cosine of 0 both formulas would divide by zero, so the preset 90 without e.s.d.
    // stands.
    if (c2 != 0.0f) {
      sigma_angle = sigma_c / (2.0f * std::sqrt((1.0f - c2) * c2)) * kDegreesPerRadian;
      angle = std::atan(std::sqrt((1.0f - c2) / c2)) * kDegreesPerRadian;
    }
    // Squaring lost the sign of the cosine, which m still has. With A = B = C = D = 0.04 and E = F
    // = 0, m = -0.0032 and c2 = 0.25, so atan gives 60 and the angle is 120.
    if (m < 0.0f) angle = 180.0f - angle;
    if (cov(i + 3, i + 3) == 0.0f) sigma_angle = 0.0f;
    result[static_cast<std::size_t>(i + 3)] = angle;
    esd[static_cast<std::size_t>(i + 3)] = sigma_angle;
  }
  for (int k = 1; k <= 6 && valid; ++k) {
    if (!Finite(result[static_cast<std::size_t>(k)]) || !Finite(esd[static_cast<std::size_t>(k)])) valid = false;
  }
  if (!valid) {
    for (int k = 1; k <= 6; ++k) {
      cov(k, k) = 0.0f;
      cell[static_cast<std::size_t>(k)] = 0.0f;
    }
    return false;
  }

  // Compares the edges as computed, before any tie makes them equal.
  if (std::fabs(result[1] - result[2]) < 0.00008f) esd[1] = esd[2];
  // The values the class ties come out of the formulas above in different orders of rounding:
  // each tied value is the one it follows (its e.s.d. stays its own), and a fixed angle is its
  // own value, without e.s.d.
  const auto tie = [&](int k, int leader) {
    result[static_cast<std::size_t>(k)] = result[static_cast<std::size_t>(leader)];
  };
  const auto fix_angle = [&](int k, float angle) {
    result[static_cast<std::size_t>(k)] = angle;
    esd[static_cast<std::size_t>(k)] = 0.0f;
  };
  switch (laue_code) {
    case kLaueOrthorhombic:
      for (int k = 4; k <= 6; ++k) fix_angle(k, 90.0f);
      break;
    case kLaueTetragonalLow:
    case kLaueTetragonalHigh:
      tie(2, 1);
      for (int k = 4; k <= 6; ++k) fix_angle(k, 90.0f);
      break;
    case kLaueRhombohedralLow:
    case kLaueRhombohedralHigh:
      tie(2, 1);
      tie(3, 1);
      tie(5, 4);
      tie(6, 4);
      break;
    case kLaueCubicLow:
    case kLaueCubicHigh:
      tie(2, 1);
      tie(3, 1);
      for (int k = 4; k <= 6; ++k) fix_angle(k, 90.0f);
      break;
    default:
      break;
  }
  if (laue_code >= kLaueTrigonalLow && laue_code <= kLaueHexagonalHigh) {
    // 1.1547005 is 2/√3: A = 0.04 gives a = 5.7735. The loop above has passed, so A and C are
    // positive here.
    result[1] = result[2] = 1.1547005f / std::sqrt(G(1));
    result[3] = 1.0f / std::sqrt(G(3));
    result[4] = result[5] = 90.0f;
    result[6] = 120.0f;
  }
  for (int k = 1; k <= 6; ++k) {
    cov(k, k) = esd[static_cast<std::size_t>(k)];
    cell[static_cast<std::size_t>(k)] = result[static_cast<std::size_t>(k)];
  }
  return true;
}

bool CalcCellEsd(CellMatrix& cov, CellVector& cell, int phase) {
  if (phase < 1 || phase > kMaxPhases) {
    cov = CellMatrix{};
    cell = CellVector{};
    return false;
  }
  const RefinableParameters& rp = g_refinable_parameters;
  std::array<int, 6 + 1> index{};
  CellVector coef{};
  for (int i = 1; i <= 6; ++i) {
    const int s = kPhaseG11 - 1 + i;
    cell[static_cast<std::size_t>(i)] = rp.phase_value[phase][s];
    const int n = rp.phase_param[phase][s];
    // A number outside the parameter range becomes 0, which marks the value as fixed.
    index[static_cast<std::size_t>(i)] = n >= 1 && n <= kMaxLsParameters ? n : 0;
    coef[static_cast<std::size_t>(i)] = index[static_cast<std::size_t>(i)] != 0 ? rp.phase_coef[phase][s] : 0.0f;
  }
  for (int i = 1; i <= 6; ++i) {
    const int pi = index[static_cast<std::size_t>(i)];
    for (int j = i; j <= 6; ++j) {
      const int pj = index[static_cast<std::size_t>(j)];
      float v = 0.0f;
      if (pi != 0 && pj != 0) {
        // Values sharing one parameter are fully correlated: coefficients 1 and 0.5 on a variance
        // of 4e-6 give a covariance of 2e-6.
        v = g_normal_equations.A(pj, pi) * coef[static_cast<std::size_t>(i)] * coef[static_cast<std::size_t>(j)];
      }
      cov(j, i) = v;
      cov(i, j) = v;
    }
  }
  // The scale is 1 because the matrix already carries the residual variance.
  return CalcCellFromMetric(cov, cell, 1.0f, g_phase_cells.laue_code[phase]);
}

}  // namespace torval
