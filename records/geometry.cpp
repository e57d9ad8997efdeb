/*
 * Works out a cell's volume, its reciprocal cell and the root of a metric sum, and builds and
 * evaluates cubic splines over tables. The reciprocal cell takes its volume, and the verdict on
 * whether the cell is usable, from the volume function. A spline needs the coefficient pass first;
 * the evaluator then reads its y2 with the same x and y. Each coefficient pass overwrites one
 * file-level work array, so two passes must not run at once.
 */
#include "records/geometry.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace torval {
namespace {

float Cosine(float degrees) { return std::cos(degrees / kGeometryDegreesPerRadian); }

float ArcCosineDegrees(float cosine) {
  // Rounding can carry the cosine of a nearly flat angle just past ±1.
  if (cosine > 1.0f) cosine = 1.0f;
  if (cosine < -1.0f) cosine = -1.0f;
  return std::acos(cosine) * kGeometryDegreesPerRadian;
}

// x finite and strictly increasing, 2 to kMaxSplinePoints points.
bool ValidKnots(std::span<const float> x) {
  if (x.size() < 2 || x.size() > static_cast<std::size_t>(kMaxSplinePoints)) return false;
  if (!std::isfinite(x[0])) return false;
  for (std::size_t i = 1; i < x.size(); ++i) {
    // The negated comparison refuses equal neighbours as well as falling ones, since interval
    // widths are divisors later.
    if (!std::isfinite(x[i]) || !(x[i] > x[i - 1])) return false;
  }
  return true;
}

// Elimination factors of the coefficient pass.
std::array<float, kMaxSplinePoints - 1> g_spline_work{};

}  // namespace

float ComputeCellVolume(std::span<const float, 6> cell, int* status) {
  const float ca = Cosine(cell[3]);
  const float cb = Cosine(cell[4]);
  const float cg = Cosine(cell[5]);
  // Angles that cannot close a cell make the radicand negative: 30, 30 and 90 degrees give about 1
  // - 0.75 - 0.75 = -0.5. The root is then NaN, which fails the test volume > 0.
  const float root = std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg);
  const float volume = cell[0] * cell[1] * cell[2] * root;
  const bool good = volume > 0.0f && std::isfinite(volume);
  if (status != nullptr) *status = good ? 0 : 1;
  return good ? volume : 0.0f;
}

float ComputeReciprocalCell(std::span<const float, 6> cell, std::span<float, 6> reciprocal, int* status) {
  const float ca = Cosine(cell[3]);
  const float cb = Cosine(cell[4]);
  const float cg = Cosine(cell[5]);
  const float sa = std::sqrt(1.0f - ca * ca);
  const float sb = std::sqrt(1.0f - cb * cb);
  const float sg = std::sqrt(1.0f - cg * cg);
  int volume_status = 0;
  const float volume = ComputeCellVolume(cell, &volume_status);
  const float inverse = volume_status == 0 ? 1.0f / volume : 0.0f;
  // A positive volume can still be so small that 1 / volume overflows to infinity, so the inverse
  // is tested too.
  if (volume_status != 0 || !std::isfinite(inverse)) {
    for (float& r : reciprocal) r = 0.0f;
    if (status != nullptr) *status = 1;
    return 0.0f;
  }
  reciprocal[0] = cell[1] * cell[2] * sa / volume;
  reciprocal[1] = cell[0] * cell[2] * sb / volume;
  reciprocal[2] = cell[0] * cell[1] * sg / volume;
  // A positive volume implies that no sine is 0.
  reciprocal[3] = ArcCosineDegrees((cb * cg - ca) / (sb * sg));
  reciprocal[4] = ArcCosineDegrees((ca * cg - cb) / (sa * sg));
  reciprocal[5] = ArcCosineDegrees((ca * cb - cg) / (sa * sb));
  if (status != nullptr) *status = 0;
  return inverse;
}

float DSpacingFromMetric(std::span<const float, 6> g, int h, int k, int l) {
  const auto product = [](int p, int q) { return static_cast<float>(static_cast<std::int64_t>(p) * q); };
  const float q = product(h, h) * g[0] + product(k, k) * g[1] + product(l, l) * g[2] + product(h, k) * g[3] +
                  product(h, l) * g[4] + product(k, l) * g[5];
  return q > 0.0f ? std::sqrt(q) : 0.0f;
}

int ComputeSplineCoefficients(std::span<const float> x, std::span<const float> y, float start_slope, float end_slope,
                              std::span<float> y2) {
  if (!ValidKnots(x) || y.size() != x.size() || y2.size() != x.size()) return 1;
  // A NaN slope would fail the limit test below and be taken as a clamped end.
  if (std::isnan(start_slope) || std::isnan(end_slope)) return 1;
  const std::size_t n = x.size();
  std::array<float, kMaxSplinePoints - 1>& u = g_spline_work;
  if (start_slope > kSplineSlopeLimit) {
    y2[0] = 0.0f;
    u[0] = 0.0f;
  } else {
    y2[0] = -0.5f;
    u[0] = (3.0f / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - start_slope);
  }
  // Forward elimination: until the back substitution, y2[i] holds a factor and u[i] a constant
  // such that the second derivative at i is y2[i] times the one at i + 1, plus u[i]. The factors
  // stay between -0.5 and 0, which keeps the divisor p well above 0.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const float p = sig * y2[i - 1] + 2.0f;
    y2[i] = (sig - 1.0f) / p;
    const float bend = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6.0f * bend / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  float q = 0.0f;
  float w = 0.0f;
  // A natural end leaves q and w at 0, which makes the last second derivative 0.
  if (!(end_slope > kSplineSlopeLimit)) {
    q = 0.5f;
    w = (3.0f / (x[n - 1] - x[n - 2])) * (end_slope - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
  }
  y2[n - 1] = (w - q * u[n - 2]) / (q * y2[n - 2] + 1.0f);
  for (std::size_t k = n - 1; k-- > 0;) y2[k] = y2[k] * y2[k + 1] + u[k];
  return 0;
}

int EvaluateSpline(std::span<const float> x, std::span<const float> y, std::span<const float> y2,
                   std::span<const float> t, std::span<float> s) {
  if (!ValidKnots(x) || y.size() != x.size() || y2.size() != x.size() || s.size() != t.size()) return 1;
  const std::size_t last = x.size() - 1;
  std::size_t lo = 0;
  std::size_t hi = 1;
  for (std::size_t j = 0; j < t.size(); ++j) {
    const float tj = t[j];
    // The interval carries over from one abscissa to the next. With knots 0, 1, 2, the value 1
    // stays in the first interval and 1.5 moves to the second, where 5 also ends up.
    while (x[hi] < tj && hi != last) {
      ++lo;
      ++hi;
    }
    const float h = x[hi] - x[lo];
    const float a = (x[hi] - tj) / h;
    const float b = (tj - x[lo]) / h;
    // At a knot one weight is 1 and the other 0, so the cubic terms vanish and the tabulated y
    // remains.
    s[j] = a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0f;
  }
  return 0;
}

}  // namespace torval
