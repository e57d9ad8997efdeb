#include "engine/model/voigt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace torval {
namespace {

std::complex<double> W(double x, double y) {
  float u, v;
  ComplexErrorFunction(static_cast<float>(x), static_cast<float>(y), u, v);
  return {u, v};
}

TEST(ComplexErrorFunction, KnownValues) {
  float k, kx, ky;
  CalcVoigt(0.0f, 0.0f, k, kx, ky);
  EXPECT_FLOAT_EQ(k, 1.0f);
  EXPECT_EQ(kx, 0.0f);
  EXPECT_FLOAT_EQ(ky, -1.1283792f);

  const std::complex<double> w = W(0.5, 0.7);
  EXPECT_NEAR(w.real(), 0.46752093659378, 1.5e-7);
  EXPECT_NEAR(w.imag(), 0.17912253437764, 1.5e-7);
}

// Every region of the method choice against scipy.special.wofz (tools/make_wofz_reference.py).
// In the upper half-plane each method is good to about 1e-7 in each part; below the real axis
// the symmetry step adds 2·exp(−z²), which grows, so the error there is relative.
TEST(ComplexErrorFunction, MatchesIndependentReference) {
  std::ifstream in(test::DataPath("wofz_reference.txt"));
  ASSERT_TRUE(in.good());
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double x, y, re, im;
    ASSERT_TRUE(fields >> x >> y >> re >> im) << line;
    const std::complex<double> w = W(x, y);
    const double tol = y >= 0 ? 2.5e-7 : 1e-6 * std::abs(std::complex<double>(re, im));
    EXPECT_NEAR(w.real(), re, tol) << "x=" << x << " y=" << y;
    EXPECT_NEAR(w.imag(), im, tol) << "x=" << x << " y=" << y;
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

// Across each border of |z| and of Im z the value moves no more than its slope allows.
TEST(ComplexErrorFunction, ContinuousAcrossRegionBorders) {
  const double eps = 1e-5;
  auto check = [&](double x0, double y0, double dx, double dy) {
    const std::complex<double> lo = W(x0 - dx, y0 - dy), hi = W(x0 + dx, y0 + dy);
    const std::complex<double> z(x0, y0);
    const std::complex<double> slope = -2.0 * z * lo + std::complex<double>(0, 2 / std::sqrt(M_PI));
    const double allowed = 2.0 * std::abs(slope) * std::hypot(dx, dy) * 1.5 + 4e-7;
    EXPECT_LE(std::abs(hi - lo), allowed) << "x=" << x0 << " y=" << y0;
  };
  for (double r : {0.9, 1.1, 3.9, 4.1, 5.8, 6.2}) {
    for (double deg : {10.0, 30.0, 45.0, 60.0, 85.0}) {
      const double c = std::cos(deg * M_PI / 180), s = std::sin(deg * M_PI / 180);
      check(r * c, r * s, eps * c, eps * s);
    }
  }
  for (double b : {1.3, 1.5, 1.8, 2.0, 2.5, 2.7, 3.75, 3.85}) {
    for (double a : {0.3, 1.0, 1.9, 3.0, 3.5}) check(a, b, 0.0, eps);
  }
}

TEST(ComplexErrorFunction, RealAxisAndFarField) {
  for (double x : {0.0, 0.3, 0.95, 1.5, 2.4, 3.2, 4.0}) {
    float k, kx, ky;
    CalcVoigt(static_cast<float>(x), 0.0f, k, kx, ky);
    EXPECT_NEAR(k, std::max(std::exp(-x * x), 0.00001), 2.5e-7) << x;
  }
  for (float x : {4.5f, 6.0f, 9.0f}) {
    float k, kx, ky;
    CalcVoigt(x, 0.0f, k, kx, ky);
    EXPECT_EQ(k, 0.00001f) << x;
    // The floor is a constant: no slope in x or y.
    EXPECT_EQ(kx, 0.0f) << x;
    EXPECT_EQ(ky, 0.0f) << x;
  }
  for (double ang : {0.2, 0.8, 1.4}) {
    const std::complex<double> z = 30.0 * std::complex<double>(std::cos(ang), std::sin(ang));
    const std::complex<double> far = std::complex<double>(0, 1) / (std::sqrt(M_PI) * z);
    EXPECT_LT(std::abs(W(z.real(), z.imag()) - far), 1e-3 * std::abs(far));
  }
}

TEST(CalcVoigt, MirrorAndDerivatives) {
  const float xs[] = {0.2f, 0.95f, 1.7f, 3.0f, 4.0f};
  const float ys[] = {0.1f, 0.6f, 1.4f, 2.2f, 3.3f};
  for (float x : xs) {
    for (float y : ys) {
      SCOPED_TRACE(::testing::Message() << "x=" << x << " y=" << y);
      float k, kx, ky, km, kxm, kym;
      CalcVoigt(x, y, k, kx, ky);
      CalcVoigt(-x, y, km, kxm, kym);
      EXPECT_EQ(k, km);
      EXPECT_EQ(kx, -kxm);
      if (k < 1e-3f) continue;  // the floor of 0.00001 and float rounding dominate there
      const float h = 2e-3f;
      float a, b, c, d2, e, f;
      CalcVoigt(x + h, y, a, b, c);
      CalcVoigt(x - h, y, d2, e, f);
      const double num_x = (double(a) - d2) / (double(x + h) - double(x - h));
      CalcVoigt(x, y + h, a, b, c);
      CalcVoigt(x, y - h, d2, e, f);
      const double num_y = (double(a) - d2) / (double(y + h) - double(y - h));
      EXPECT_NEAR(kx, num_x, 5e-4);
      EXPECT_NEAR(ky, num_y, 5e-4);
    }
  }
}

}  // namespace
}  // namespace torval
