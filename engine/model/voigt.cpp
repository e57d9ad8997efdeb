#include "engine/model/voigt.h"

#include <cmath>

#include "engine/model/quadrature_tables.h"

namespace torval {

namespace {

constexpr double kPi = 3.1415926535898;
const double kTwoOverSqrtPi = 2.0 / std::sqrt(kPi);
constexpr double kTermLimit = 1e-7;

// A small complex number: std::complex multiplication takes a slow checked path for inf/NaN
// that this inner loop does not need.
struct Cx {
  double re;
  double im;
};

inline Cx Mul(Cx p, Cx q) { return {p.re * q.re - p.im * q.im, p.re * q.im + p.im * q.re}; }
inline Cx Add(Cx p, Cx q) { return {p.re + q.re, p.im + q.im}; }
inline Cx Scale(Cx p, double s) { return {p.re * s, p.im * s}; }
inline bool Small(Cx p) { return std::fabs(p.re) <= kTermLimit && std::fabs(p.im) <= kTermLimit; }

// Linear blend ((hi − t)·p + (t − lo)·q)·f, f = 1/(hi − lo) as the fixed factor.
inline Cx Blend(Cx p, Cx q, double t, double lo, double hi, double f) {
  return {((hi - t) * p.re + (t - lo) * q.re) * f, ((hi - t) * p.im + (t - lo) * q.im) * f};
}

// Power series w = exp(−ζ²)·(1 + (2i/√π)·Σ ζ^(2n+1)/(n!·(2n + 1))).
Cx Series(double a, double b) {
  const double e = std::exp(b * b - a * a);
  const Cx ez = {e * std::cos(2.0 * a * b), -e * std::sin(2.0 * a * b)};
  const Cx z = {a, b};
  const Cx z2 = Mul(z, z);
  const Cx i2 = {0.0, kTwoOverSqrtPi};
  Cx tn = z;
  Cx result = Mul(ez, Add({1.0, 0.0}, Mul(i2, tn)));
  for (int n = 1; n <= 20; ++n) {
    tn = Scale(Mul(tn, z2), 1.0 / n);
    const Cx term = Mul(ez, Mul(i2, Scale(tn, 1.0 / (2 * n + 1))));
    if (Small(term)) break;
    result = Add(result, term);
  }
  return result;
}

// Taylor expansion about the nearest grid point (n + 0.5) + 0.7i, n = 0…3.
Cx Taylor(double a, double b) {
  int n = static_cast<int>(a);  // a ≥ 0 and the caller keeps it below 4.1
  if (n > 3) n = 3;
  const Cx z0 = {n + 0.5, 0.7};
  const Cx delta = {a - z0.re, b - z0.im};
  const Cx m2z0 = Scale(z0, -2.0);
  Cx c_prev = {kTaylorGridValues[n][0], kTaylorGridValues[n][1]};
  Cx c = Add(Mul(m2z0, c_prev), {0.0, kTwoOverSqrtPi});
  Cx power = delta;
  Cx result = Add(c_prev, Mul(c, delta));
  for (int k = 2; k <= 29; ++k) {
    const Cx c_next = Scale(Add(Mul(m2z0, c), Scale(c_prev, -2.0)), 1.0 / k);
    c_prev = c;
    c = c_next;
    power = Mul(power, delta);
    const Cx term = Mul(c, power);
    if (Small(term)) break;
    result = Add(result, term);
  }
  return result;
}

// Trapezoid rule with step h on w(ζ) = (i/π)·∫ exp(−t²)/(ζ − t) dt.
Cx Trapezoid(double a, double b, double h) {
  const double r2 = a * a + b * b;
  Cx result = {h * b / (kPi * r2), h * a / (kPi * r2)};
  const double eh = std::exp(h * h);
  const double e2h = std::exp(-2.0 * h * h);
  double q = 1.0;
  double e2h_n = 1.0;
  const double b2 = b * b;
  for (int n = 1; n <= 50; ++n) {
    e2h_n *= e2h;
    q = q * eh * e2h_n;
    const double t = n * h;
    const double dm = (a - t) * (a - t) + b2;
    const double dp = (a + t) * (a + t) + b2;
    const double qh = q * h;
    const Cx term = {qh * b * (1.0 / (kPi * dm) + 1.0 / (kPi * dp)),
                     qh * ((a - t) / (kPi * dm) + (a + t) / (kPi * dp))};
    result = Add(result, term);
    if (Small(term)) break;
  }
  return result;
}

// One symmetric pair of nodes ±t with weight w/π of the Gauss–Hermite form.
inline Cx HermitePair(double a, double b, double t, double w_over_pi) {
  const double e = a * a - b * b - t * t;
  const double f = 2.0 * a * b;
  const double s = 2.0 * w_over_pi / (e * e + f * f);
  return {s * (a * f - e * b), s * (e * a + b * f)};
}

Cx Hermite10(double a, double b) {
  Cx result = {0.0, 0.0};
  for (int j = 0; j < 5; ++j) {
    result = Add(result, HermitePair(a, b, kHermite10Nodes[j], kHermite10Weights[j] / kPi));
  }
  return result;
}

Cx Hermite5(double a, double b) {
  Cx result = HermitePair(a, b, kHermite5Nodes[0], kHermite5Weights[0] / kPi);
  result = Add(result, HermitePair(a, b, kHermite5Nodes[1], kHermite5Weights[1] / kPi));
  const double c = kHermite5Weights[2] / kPi / (a * a + b * b);
  return Add(result, {c * b, c * a});
}

// The method of the band 1.1 < r < 3.9, chosen by b.
Cx ByImaginaryPart(double a, double b) {
  if (b < 1.3) return Taylor(a, b);
  if (b <= 1.5) return Blend(Taylor(a, b), Trapezoid(a, b, 0.3), b, 1.3, 1.5, 5.0);
  if (b < 1.8) return Trapezoid(a, b, 0.3);
  if (b <= 2.0) return Blend(Trapezoid(a, b, 0.3), Trapezoid(a, b, 0.4), b, 1.8, 2.0, 5.0);
  if (b < 2.5) return Trapezoid(a, b, 0.4);
  if (b <= 2.7) return Blend(Trapezoid(a, b, 0.4), Trapezoid(a, b, 0.5), b, 2.5, 2.7, 5.0);
  if (b < 3.75) return Trapezoid(a, b, 0.5);
  if (b < 3.85) return Blend(Trapezoid(a, b, 0.5), Trapezoid(a, b, 0.6), b, 3.75, 3.85, 10.0);
  return Trapezoid(a, b, 0.6);
}

// The band 3.9 ≤ r ≤ 4.1: where b also lies in a blend row of ByImaginaryPart, the
// quadrature first passes through that row's blend with the band's Y as the first method.
Cx OuterBand(double a, double b, double r) {
  const Cx y = ByImaginaryPart(a, b);
  Cx g = Hermite10(a, b);
  if (b >= 1.3 && b <= 1.5) {
    g = Blend(y, g, b, 1.3, 1.5, 5.0);
  } else if (b >= 1.8 && b <= 2.0) {
    g = Blend(y, g, b, 1.8, 2.0, 5.0);
  } else if (b >= 2.5 && b <= 2.7) {
    g = Blend(y, g, b, 2.5, 2.7, 5.0);
  } else if (b >= 3.75 && b < 3.85) {
    g = Blend(y, g, b, 3.75, 3.85, 10.0);
  }
  return Blend(y, g, r, 3.9, 4.1, 5.0);
}

// w at ζ = a + ib in the first quadrant.
Cx FirstQuadrant(double a, double b) {
  const double r = std::sqrt(a * a + b * b);
  if (r < 0.9) return Series(a, b);
  if (r <= 1.1) return Blend(Series(a, b), Taylor(a, b), r, 0.9, 1.1, 5.0);
  if (r < 3.9) return ByImaginaryPart(a, b);
  if (r <= 4.1) return OuterBand(a, b, r);
  if (r <= 5.8) return Hermite10(a, b);
  if (r <= 6.2) {
    // Weighted (r − 5.8) on G_5 and (6.2 − r) on G_10.
    return Blend(Hermite10(a, b), Hermite5(a, b), r, 5.8, 6.2, 2.5);
  }
  return Hermite5(a, b);
}

}  // namespace

void ComplexErrorFunction(float x, float y, float& u, float& v) {
  const double a = std::fabs(static_cast<double>(x));
  const double b = std::fabs(static_cast<double>(y));
  Cx w = FirstQuadrant(a, b);
  if (y < 0.0f) {
    const double e = std::exp(b * b - a * a);
    const double phi = 2.0 * a * b;
    w = {2.0 * e * std::cos(phi) - w.re, -w.im - 2.0 * e * std::sin(phi)};
    if (x >= 0.0f) w.im = -w.im;
  } else if (x < 0.0f) {
    w.im = -w.im;
  }
  u = static_cast<float>(w.re);
  v = static_cast<float>(w.im);
}

void CalcVoigt(float x, float y, float& k, float& k_x, float& k_y) {
  float u, v;
  ComplexErrorFunction(x, y, u, v);
  if (u < 0.00001f) {
    // The floor is a constant: it moves with neither x nor y.
    k = 0.00001f;
    k_x = 0.0f;
    k_y = 0.0f;
    return;
  }
  k = u;
  k_x = 2.0f * y * v - 2.0f * x * k;
  k_y = 2.0f * y * k + 2.0f * x * v - 1.1283792f;
}

}  // namespace torval
