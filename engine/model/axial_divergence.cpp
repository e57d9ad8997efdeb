#include "engine/model/axial_divergence.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/model/quadrature_tables.h"
#include "engine/model/unit_peaks.h"

namespace torval {

namespace {

constexpr double kDegreesPerRadian = 57.29578;
constexpr double kPointsPerDegree = 400.0;
constexpr double kSmallestCosine = 1e-15;
constexpr int kMaxNodes = 500;  // half of the largest order

// The quadrature nodes of one reflection: they depend only on the peak angle and the two
// ratios, and the point model evaluates every reflection at several points in a row (with the
// other reflections under each point in between). A small direct-mapped set keeps the nodes of
// the last reflections seen, so that a reflection's angles and weights are built once.
struct AxialNodes {
  bool valid = false;
  float peak = 0.0f, alpha = 0.0f, beta = 0.0f;
  int pinned = 0;  // the order pin the nodes were built under (0: none)
  int order = 0;   // index of the quadrature order used
  int count = 0;
  float sum = 0.0f;  // Σ w_j·Wt_j, 1 when 0
  float phi[kMaxNodes] = {};
  float weight[kMaxNodes] = {};  // w_j·Wt_j
};
constexpr int kCachedReflections = 16;
AxialNodes g_axial_nodes[kCachedReflections];

// The order pin of AxialQuadratureOrderPin and the order of the last evaluation.
int g_pinned_order = 0;
int g_last_order = 0;

std::uint32_t Bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The angles and weights are worked out in double precision: the weight function has an
// inverse-root singularity at the peak, and the nodes nearest to it lie within 1e-4 degrees of
// it, where cos²2φ − cos²2θk in single precision would keep only a digit or two and the
// weights would jitter with every small change of the ratios.
void BuildNodes(AxialNodes& nodes, float two_theta_k, float alpha, float beta) {
  const double degrees = kDegreesPerRadian;
  const double peak = two_theta_k;
  const double a = alpha, b = beta;
  const double c0 = std::cos(peak / degrees);

  // Inflection angle: where the weight function changes from its first to its second form.
  double phi_infl = peak;
  if (alpha != 0.0f && beta != 0.0f) {
    const double u = c0 * std::sqrt(1.0 + (a - b) * (a - b));
    phi_infl = std::fabs(u) <= 1.0 ? std::acos(u) * degrees : std::acos(c0) * degrees;
  }

  // Limiting angle: the far end of the asymmetric range.
  const double v = c0 * std::sqrt(1.0 + (a + b) * (a + b));
  double phi_min;
  if (std::fabs(v) <= 1.0) {
    phi_min = std::acos(v) * degrees;
  } else {
    phi_min = v > 0.0 ? 0.0 : 180.0;
  }

  // The order follows the width of the range on either side of 90°, at 400 points a degree,
  // unless a pin holds it.
  const double range = peak - phi_min;
  const double points = kPointsPerDegree * std::fabs(range);
  const int n = points < 100000.0 ? static_cast<int>(points) : 100000;
  const int order = g_pinned_order != 0 ? g_pinned_order : AxialQuadratureOrderIndex(n);
  const int first = kLegendreOffsets[order] + 1;
  const int last = kLegendreOffsets[order] + kLegendreOrders[order] / 2;

  const double infl_span = std::fabs(phi_infl - phi_min);
  const double mu = a < b ? a : b;
  const double c0_abs = std::fabs(c0);
  const double c0_sq = c0 * c0;

  double sum = 0.0;
  int count = 0;
  for (int j = first; j <= last; ++j) {
    const double phi = phi_min + range * static_cast<double>(kLegendreAbscissae[j]);
    double c = std::cos(phi / degrees);
    if (std::fabs(c) < kSmallestCosine) c = kSmallestCosine;
    const double sec = 1.0 / c;
    const double delta = c * c - c0_sq;
    const double w0 = delta > 0.0 ? c0_abs / std::sqrt(delta) : 0.0;
    const double wt = std::fabs(phi - phi_min) <= infl_span ? ((a + b) * w0 - 1.0) * sec : 2.0 * mu * w0 * sec;
    const double ww = static_cast<double>(kLegendreWeights[j]) * wt;
    nodes.phi[count] = static_cast<float>(phi);
    nodes.weight[count] = static_cast<float>(ww);
    sum += ww;
    ++count;
  }
  nodes.valid = true;
  nodes.peak = two_theta_k;
  nodes.alpha = alpha;
  nodes.beta = beta;
  nodes.pinned = g_pinned_order;
  nodes.order = order;
  nodes.count = count;
  nodes.sum = sum == 0.0 ? 1.0f : static_cast<float>(sum);
}

const AxialNodes& NodesFor(float two_theta_k, float alpha, float beta) {
  const std::uint32_t key = Bits(two_theta_k) * 2654435761u ^ Bits(alpha) * 40503u ^ Bits(beta);
  AxialNodes& nodes = g_axial_nodes[(key >> 7) % kCachedReflections];
  if (!nodes.valid || Bits(nodes.peak) != Bits(two_theta_k) || Bits(nodes.alpha) != Bits(alpha) ||
      Bits(nodes.beta) != Bits(beta) || nodes.pinned != g_pinned_order) {
    BuildNodes(nodes, two_theta_k, alpha, beta);
  }
  return nodes;
}

}  // namespace

AxialQuadratureOrderPin::AxialQuadratureOrderPin(int order_index) : previous_(g_pinned_order) {
  g_pinned_order = order_index >= 1 && order_index <= kLegendreOrderCount ? order_index : 0;
}

AxialQuadratureOrderPin::~AxialQuadratureOrderPin() { g_pinned_order = previous_; }

int LastAxialQuadratureOrder() { return g_last_order; }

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
    g_last_order = 0;
    return PseudoVoigt(x, two_theta_k, eta, h, d_position, d_h, d_eta);
  }

  const AxialNodes& nodes = NodesFor(two_theta_k, alpha, beta);
  g_last_order = nodes.order;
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
