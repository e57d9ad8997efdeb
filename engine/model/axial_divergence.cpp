#include "engine/model/axial_divergence.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/model/quadrature_tables.h"
#include "engine/model/unit_peaks.h"

namespace torval {

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kPointsPerDegree = 400.0f;
constexpr float kSmallestCosine = 1e-15f;
constexpr int kMaxNodes = 500;  // half of the largest order

// The quadrature nodes of one reflection: they depend only on the peak angle and the two
// ratios, and the point model evaluates every reflection at several points in a row (with the
// other reflections under each point in between). A small direct-mapped set keeps the nodes of
// the last reflections seen, so that a reflection's angles and weights are built once.
struct AxialNodes {
  bool valid = false;
  float peak = 0.0f, alpha = 0.0f, beta = 0.0f;
  int count = 0;
  float sum = 0.0f;  // Σ w_j·Wt_j, 1 when 0
  float phi[kMaxNodes] = {};
  float weight[kMaxNodes] = {};  // w_j·Wt_j
};
constexpr int kCachedReflections = 16;
AxialNodes g_axial_nodes[kCachedReflections];

std::uint32_t Bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

void BuildNodes(AxialNodes& nodes, float two_theta_k, float alpha, float beta) {
  const float c0 = std::cos(two_theta_k / kDegreesPerRadian);

  // Inflection angle: where the weight function changes from its first to its second form.
  float phi_infl = two_theta_k;
  if (alpha != 0.0f && beta != 0.0f) {
    const float u = c0 * std::sqrt(1.0f + (alpha - beta) * (alpha - beta));
    phi_infl = std::fabs(u) <= 1.0f ? std::acos(u) * kDegreesPerRadian
                                    : std::acos(c0) * kDegreesPerRadian;
  }

  // Limiting angle: the far end of the asymmetric range.
  const float q = 1.0f + (alpha + beta) * (alpha + beta);
  const float v = c0 * std::sqrt(q);
  float phi_min;
  if (std::fabs(v) <= 1.0f) {
    phi_min = std::acos(v) * kDegreesPerRadian;
  } else {
    phi_min = v > 0.0f ? 0.0f : 180.0f;
  }

  // The order follows the width of the range on either side of 90°, at 400 points a degree.
  const float range = two_theta_k - phi_min;
  const float points = kPointsPerDegree * std::fabs(range);
  const int n = points < 100000.0f ? static_cast<int>(points) : 100000;
  const int order = AxialQuadratureOrderIndex(n);
  const int first = kLegendreOffsets[order] + 1;
  const int last = kLegendreOffsets[order] + kLegendreOrders[order] / 2;

  const float infl_span = std::fabs(phi_infl - phi_min);
  const float mu = alpha < beta ? alpha : beta;
  const float c0_abs = std::fabs(c0);
  const float c0_sq = c0 * c0;

  float sum = 0.0f;
  int count = 0;
  for (int j = first; j <= last; ++j) {
    const float phi = phi_min + range * kLegendreAbscissae[j];
    float c = std::cos(phi / kDegreesPerRadian);
    if (std::fabs(c) < kSmallestCosine) c = kSmallestCosine;
    const float sec = 1.0f / c;
    const float delta = c * c - c0_sq;
    const float w0 = delta > 0.0f ? c0_abs / std::sqrt(delta) : 0.0f;
    const float wt = std::fabs(phi - phi_min) <= infl_span ? ((alpha + beta) * w0 - 1.0f) * sec
                                                           : 2.0f * mu * w0 * sec;
    const float ww = kLegendreWeights[j] * wt;
    nodes.phi[count] = phi;
    nodes.weight[count] = ww;
    sum += ww;
    ++count;
  }
  nodes.valid = true;
  nodes.peak = two_theta_k;
  nodes.alpha = alpha;
  nodes.beta = beta;
  nodes.count = count;
  nodes.sum = sum == 0.0f ? 1.0f : sum;
}

const AxialNodes& NodesFor(float two_theta_k, float alpha, float beta) {
  const std::uint32_t key = Bits(two_theta_k) * 2654435761u ^ Bits(alpha) * 40503u ^ Bits(beta);
  AxialNodes& nodes = g_axial_nodes[(key >> 7) % kCachedReflections];
  if (!nodes.valid || Bits(nodes.peak) != Bits(two_theta_k) || Bits(nodes.alpha) != Bits(alpha) ||
      Bits(nodes.beta) != Bits(beta)) {
    BuildNodes(nodes, two_theta_k, alpha, beta);
  }
  return nodes;
}

}  // namespace

int AxialQuadratureOrderIndex(int n) {
  for (int i = 1; i <= kLegendreOrderCount; ++i) {
    if (n <= kLegendreOrders[i]) return i;
  }
  return kLegendreOrderCount;
}

float ProfileWithAxialDivergence(float eta, float h, float s_over_l, float h_over_l, float x,
                                 float two_theta_k, float& d_position, float& d_h, float& d_eta,
                                 int apply_axial) {
  const float alpha = s_over_l;
  const float beta = h_over_l;
  if ((alpha == 0.0f && beta == 0.0f) || apply_axial == 0) {
    return PseudoVoigt(x, two_theta_k, eta, h, d_position, d_h, d_eta);
  }

  const AxialNodes& nodes = NodesFor(two_theta_k, alpha, beta);
  float s1 = 0.0f, g0 = 0.0f, gh = 0.0f, geta = 0.0f;
  for (int j = 0; j < nodes.count; ++j) {
    float p_pos, p_h, p_eta;
    const float p =
        PseudoVoigt(x - nodes.phi[j] + two_theta_k, two_theta_k, eta, h, p_pos, p_h, p_eta);
    const float ww = nodes.weight[j];
    s1 += ww * p;
    g0 += ww * p_pos;
    gh += ww * p_h;
    geta += ww * p_eta;
  }
  const float s0 = nodes.sum;
  d_position = g0 / s0;
  d_h = gh / s0;
  d_eta = geta / s0;
  return s1 / s0;
}

}  // namespace torval
