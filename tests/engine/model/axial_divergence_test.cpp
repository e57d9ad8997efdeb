#include "engine/model/axial_divergence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/model/quadrature_tables.h"
#include "engine/model/unit_peaks.h"

namespace torval {
namespace {

constexpr double kDeg = M_PI / 180.0;

float Axial(float x, float peak, float h, float eta, float a, float b) {
  float dp, dh, de;
  return ProfileWithAxialDivergence(eta, h, a, b, x, peak, dp, dh, de, 1);
}

// The convolution written out in double: the weight function of the two ratios times the unit
// peak centred at 2φ, integrated over 2φ from 2φmin to 2θk by a fine midpoint rule after the
// substitution 2φ = 2θk − R·s², which removes the weight's inverse-root singularity at 2θk.
double ReferenceProfile(double x, double peak, double h, double eta, double a, double b) {
  const double c0 = std::cos(peak * kDeg);
  const double v = c0 * std::sqrt(1 + (a + b) * (a + b));
  const double phi_min = std::fabs(v) <= 1 ? std::acos(v) / kDeg : (v > 0 ? 0.0 : 180.0);
  const double u = c0 * std::sqrt(1 + (a - b) * (a - b));
  const double phi_infl = (a == 0 || b == 0 || std::fabs(u) > 1) ? peak : std::acos(u) / kDeg;
  const double range = peak - phi_min;
  double s0 = 0, s1 = 0;
  const int n = 40000;
  for (int i = 0; i < n; ++i) {
    const double s = (i + 0.5) / n;
    const double phi = peak - range * s * s;
    const double c = std::cos(phi * kDeg);
    const double delta = c * c - c0 * c0;
    const double w0 = delta > 0 ? std::fabs(c0) / std::sqrt(delta) : 0.0;
    const double wt = std::fabs(phi - phi_min) <= std::fabs(phi_infl - phi_min)
                          ? ((a + b) * w0 - 1) / c
                          : 2 * std::min(a, b) * w0 / c;
    const double jac = 2 * std::fabs(range) * s / n;
    const double d = x - phi;
    const double g = std::fabs(d) / h > 6 ? 0.0
                                          : 0.93943727 / h * std::exp(-4 * std::log(2.0) * d * d / (h * h));
    const double l = 0.63661975 * h / (4 * d * d + h * h);
    s0 += wt * jac;
    s1 += wt * jac * (eta * l + (1 - eta) * g);
  }
  return s1 / s0;
}

TEST(AxialDivergence, OrderTable) {
  struct Case {
    int n, points;
  } cases[] = {{-50, 6}, {0, 6}, {6, 6}, {7, 10}, {10, 10}, {11, 20}, {399, 400},
               {401, 600}, {1000, 1000}, {1001, 1000}, {50000, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(kLegendreOrders[AxialQuadratureOrderIndex(c.n)], c.points) << c.n;
  }
  // n = 7: the five nodes of the 10-point rule, entries 4 to 8.
  const int i = AxialQuadratureOrderIndex(7);
  EXPECT_EQ(kLegendreOffsets[i] + 1, 4);
  EXPECT_EQ(kLegendreOffsets[i] + kLegendreOrders[i] / 2, 8);
}

// The half rules integrate even polynomials over [0, 1] exactly: Σ w·X^(2k) = 1/(2k + 1).
TEST(AxialDivergence, QuadratureTablesAreGaussLegendre) {
  for (int i = 1; i <= kLegendreOrderCount; ++i) {
    const int n = kLegendreOrders[i];
    SCOPED_TRACE(n);
    for (int k : {0, 1, 2, n / 2 - 1}) {
      double sum = 0;
      float previous = 0;
      for (int j = kLegendreOffsets[i] + 1; j <= kLegendreOffsets[i] + n / 2; ++j) {
        sum += double(kLegendreWeights[j]) * std::pow(double(kLegendreAbscissae[j]), 2 * k);
        EXPECT_GT(kLegendreAbscissae[j], previous);
        previous = kLegendreAbscissae[j];
      }
      EXPECT_LT(previous, 1.0f);
      EXPECT_NEAR(sum, 1.0 / (2 * k + 1), 3e-6) << "k=" << k;
    }
  }
}

TEST(AxialDivergence, PlainPeakWithoutRatios) {
  for (int apply : {0, 1}) {
    for (float d : {-0.3f, 0.0f, 0.05f, 0.6f}) {
      const float peak = 40.0f, h = 0.12f, eta = 0.4f;
      const float a = apply ? 0.0f : 0.02f, b = apply ? 0.0f : 0.01f;
      float dp, dh, de, qp, qh, qe;
      const float v = ProfileWithAxialDivergence(eta, h, a, b, peak + d, peak, dp, dh, de, apply);
      const float p = PseudoVoigt(peak + d, peak, eta, h, qp, qh, qe);
      EXPECT_EQ(v, p);
      EXPECT_EQ(dp, qp);
      EXPECT_EQ(dh, qh);
      EXPECT_EQ(de, qe);
    }
  }
}

struct Geometry {
  float peak, a, b;
};
const Geometry kGeometries[] = {
    {8.0f, 0.02f, 0.02f},    // 2φmin at 0: the range reaches down to 0°
    {20.0f, 0.01f, 0.01f},   // α = β
    {35.0f, 0.03f, 0.008f},  // both regions
    {60.0f, 0.0f, 0.02f},    // one ratio zero
    {89.5f, 0.01f, 0.01f},   // range shrinking to nothing
    {120.0f, 0.02f, 0.01f},
    {150.0f, 0.01f, 0.01f},
    {165.0f, 0.03f, 0.008f},
};

// A weighted mean of unit-area peaks: the area over x is 1; the centroid moves to the side of
// the tail (below 2θk under 90°, above it over 90°).
TEST(AxialDivergence, UnitAreaAndSideOfTheTail) {
  const float h = 0.08f, eta = 0.5f;
  for (const Geometry& g : kGeometries) {
    SCOPED_TRACE(g.peak);
    double area = 0, moment = 0;
    const int n = 400000;
    for (int i = 0; i < n; ++i) {
      const double t = -M_PI / 2 + (i + 0.5) * M_PI / n;
      const double d = 0.5 * h * std::tan(t);
      if (std::fabs(d) > 2000) continue;
      const double jac = 0.5 * h / (std::cos(t) * std::cos(t)) * M_PI / n;
      const float v = Axial(static_cast<float>(g.peak + d), g.peak, h, eta, g.a, g.b);
      EXPECT_GE(v, 0.0f);
      area += v * jac;
      if (std::fabs(d) < 2) moment += v * jac * d;
    }
    EXPECT_NEAR(area, 1.0, 2e-3);
    if (g.peak < 89.0f) {
      EXPECT_LT(moment, -1e-4);
    } else if (g.peak > 91.0f) {
      EXPECT_GT(moment, 1e-4);
    }
  }
}

// The quadrature against the convolution written out, on both sides of 90°: the order follows
// the width of the asymmetric range wherever it lies.
TEST(AxialDivergence, AgreesWithTheConvolutionWrittenOut) {
  const float h = 0.08f, eta = 0.5f;
  for (const Geometry& g : kGeometries) {
    const double peak_value = ReferenceProfile(g.peak, g.peak, h, eta, g.a, g.b);
    for (float d : {-1.0f, -0.3f, -0.1f, -0.04f, 0.0f, 0.04f, 0.1f, 0.3f, 1.0f}) {
      SCOPED_TRACE(::testing::Message() << "peak " << g.peak << " d " << d);
      const double ref = ReferenceProfile(g.peak + d, g.peak, h, eta, g.a, g.b);
      const float v = Axial(g.peak + d, g.peak, h, eta, g.a, g.b);
      EXPECT_NEAR(v, ref, 0.02 * peak_value);
    }
  }
}

TEST(AxialDivergence, DerivativesMatchDifferences) {
  for (const Geometry& g : kGeometries) {
    for (float h : {0.05f, 0.2f}) {
      for (float d : {-0.2f, -0.05f, 0.0f, 0.03f, 0.15f}) {
        SCOPED_TRACE(::testing::Message() << "peak " << g.peak << " h " << h << " d " << d);
        const float eta = 0.35f;
        const float x = g.peak + d;
        float dp, dh, de;
        const float v = ProfileWithAxialDivergence(eta, h, g.a, g.b, x, g.peak, dp, dh, de, 1);
        const double scale = v / h + 1.0 / (h * h) * 1e-2;
        // Rigid shift: ∂V/∂2θk = −∂V/∂x.
        const float xp = x + 2e-3f * h, xm = x - 2e-3f * h;
        const double num_pos = -(double(Axial(xp, g.peak, h, eta, g.a, g.b)) -
                                 Axial(xm, g.peak, h, eta, g.a, g.b)) / (double(xp) - xm);
        const float hp = h * 1.002f, hm = h * 0.998f;
        const double num_h = (double(Axial(x, g.peak, hp, eta, g.a, g.b)) -
                              Axial(x, g.peak, hm, eta, g.a, g.b)) / (double(hp) - hm);
        const double num_eta = (double(Axial(x, g.peak, h, eta + 0.01f, g.a, g.b)) -
                                Axial(x, g.peak, h, eta - 0.01f, g.a, g.b)) /
                               (double(eta + 0.01f) - double(eta - 0.01f));
        EXPECT_NEAR(dp, num_pos, 0.01 * std::fabs(num_pos) + 0.05 * scale);
        EXPECT_NEAR(dh, num_h, 0.01 * std::fabs(num_h) + 0.05 * scale);
        EXPECT_NEAR(de, num_eta, 0.01 * std::fabs(num_eta) + 1e-3 * scale * h);
      }
    }
  }
}

// S/L and H/L enter alike: swapped, they give the same profile and the same derivatives, so a
// refinement of both from equal values has two equal columns.
TEST(AxialDivergence, TheTwoRatiosEnterAlike) {
  for (const Geometry& g : kGeometries) {
    for (float d : {-0.4f, -0.05f, 0.0f, 0.1f}) {
      SCOPED_TRACE(::testing::Message() << "peak " << g.peak << " d " << d);
      float p1, h1, e1, p2, h2, e2;
      const float v1 = ProfileWithAxialDivergence(0.4f, 0.08f, g.a, g.b, g.peak + d, g.peak, p1, h1, e1, 1);
      const float v2 = ProfileWithAxialDivergence(0.4f, 0.08f, g.b, g.a, g.peak + d, g.peak, p2, h2, e2, 1);
      EXPECT_EQ(v1, v2);
      EXPECT_EQ(p1, p2);
      EXPECT_EQ(h1, h2);
      EXPECT_EQ(e1, e2);
    }
  }
}

// The forward difference by S/L that the point model forms, with the raised evaluation held at
// the order of the first, follows S/L smoothly: over a scan of S/L that crosses the orders 80,
// 100 and 150 (the range grows with S/L), neighbouring differences stay close everywhere.
TEST(AxialDivergence, ForwardDifferenceByARatioIsSmooth) {
  const float peak = 20.0f, beta = 0.02f, step = 1.0e-4f;
  for (float x : {19.85f, 19.95f, 20.0f}) {
    SCOPED_TRACE(x);
    std::vector<float> slope;
    for (int i = 0; i <= 400; ++i) {
      const float alpha = 0.02f + static_cast<float>(i) * 5.0e-5f;
      const float v = Axial(x, peak, 0.1f, 0.5f, alpha, beta);
      float raised;
      {
        const AxialQuadratureOrderPin pin(LastAxialQuadratureOrder());
        raised = Axial(x, peak, 0.1f, 0.5f, alpha + step, beta);
      }
      slope.push_back((raised - v) / ((alpha + step) - alpha) / v);
    }
    float largest = 0.0f;
    for (float d : slope) largest = std::max(largest, std::fabs(d));
    for (std::size_t i = 1; i < slope.size(); ++i) {
      EXPECT_LT(std::fabs(slope[i] - slope[i - 1]), 0.05f * largest) << "step " << i;
    }
  }
  // A pin holds the order for its scope only; a plain peak uses none.
  {
    const AxialQuadratureOrderPin pin(1);
    Axial(19.9f, peak, 0.1f, 0.5f, 0.03f, beta);
    EXPECT_EQ(LastAxialQuadratureOrder(), 1);
  }
  Axial(19.9f, peak, 0.1f, 0.5f, 0.03f, beta);
  EXPECT_EQ(kLegendreOrders[LastAxialQuadratureOrder()], 80);  // 2θk − 2φmin = 0.198°: n = 79
  Axial(19.9f, peak, 0.1f, 0.5f, 0.0f, 0.0f);
  EXPECT_EQ(LastAxialQuadratureOrder(), 0);
}

TEST(AxialDivergence, NearNinetyDegreesApproachesThePlainPeak) {
  const float h = 0.1f, eta = 0.3f;
  for (float d : {-0.1f, 0.0f, 0.05f}) {
    float a, b, c;
    const float plain = PseudoVoigt(90.0f + d, 90.0f, eta, h, a, b, c);
    EXPECT_NEAR(Axial(90.0f + d, 90.0f, h, eta, 0.01f, 0.01f), plain, 1e-3f * plain);
  }
}

}  // namespace
}  // namespace torval
