#include "engine/model/background.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/state.h"

namespace torval {
namespace {

BackgroundBasis Basis(int type, float lo, float hi, float two_theta) {
  ClearEngineCommons();
  g_pattern_setup.background_type = type;
  g_engine_controls.background_range[1] = lo;
  g_engine_controls.background_range[2] = hi;
  BackgroundBasis values;
  values.fill(-999.0f);  // every element 1 … 25 must be written
  ComputeBackgroundBasis(values, two_theta);
  return values;
}

// Chebyshev values against the closed forms T_n(cos a) = cos(n·a) and T_n(cosh a) = cosh(n·a).
TEST(BackgroundBasis, ChebyshevAgainstClosedForms) {
  struct Case {
    float two_theta;  // in the range 10 … 110
    double x;
  } cases[] = {
      {10.0f, -1.0}, {110.0f, 1.0}, {60.0f, 0.0}, {85.0f, 0.5}, {22.5f, -0.75}, {135.0f, 1.5},
      {-15.0f, -1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.two_theta);
    const BackgroundBasis v = Basis(-1, 10.0f, 110.0f, c.two_theta);
    for (int m = 1; m <= kBackgroundTerms; ++m) {
      const int order = m - 1;
      double expected;
      if (std::fabs(c.x) <= 1.0) {
        expected = std::cos(order * std::acos(c.x));
      } else {
        const double sign = (c.x < 0 && order % 2 == 1) ? -1.0 : 1.0;
        expected = sign * std::cosh(order * std::acosh(std::fabs(c.x)));
      }
      EXPECT_NEAR(v[m], expected, 2e-6 * std::max(1.0, std::fabs(expected))) << "m = " << m;
    }
  }
}

TEST(BackgroundBasis, ChebyshevAtTheEndsAndTheMidpointIsExact) {
  const BackgroundBasis lo = Basis(-3, 10.0f, 110.0f, 10.0f);
  const BackgroundBasis hi = Basis(-3, 10.0f, 110.0f, 110.0f);
  const BackgroundBasis mid = Basis(-3, 10.0f, 110.0f, 60.0f);
  for (int m = 1; m <= kBackgroundTerms; ++m) {
    const int order = m - 1;
    EXPECT_EQ(lo[m], order % 2 == 0 ? 1.0f : -1.0f) << m;
    EXPECT_EQ(hi[m], 1.0f) << m;
    const float expected_mid = order % 2 == 1 ? 0.0f : (order % 4 == 0 ? 1.0f : -1.0f);
    EXPECT_EQ(mid[m], expected_mid) << m;
  }
}

TEST(BackgroundBasis, PowerBasisByHand) {
  struct Case {
    int type;
    float two_theta;
    float expected[10];  // values 1 … 9 (element 0 unused)
  } cases[] = {
      {0, 1.0f, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {0, 2.0f, {0, 0.5f, 1, 2, 4, 8, 16, 32, 64, 128}},
      {2, 2.0f, {0, 0.5f, 1, 2, 4, 8, 16, 32, 64, 128}},  // any positive type: the same basis
      {1, 10.0f, {0, 0.1f, 1, 10, 100, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f}},
      {0, 0.5f, {0, 2.0f, 1, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.two_theta);
    // The range must not matter for the power basis.
    const BackgroundBasis v = Basis(c.type, 50.0f, 50.0f, c.two_theta);
    for (int m = 1; m <= 9; ++m) EXPECT_EQ(v[m], c.expected[m]) << m;
    for (int m = 10; m <= kBackgroundTerms; ++m) EXPECT_EQ(v[m], 0.0f) << m;
  }
}

// 2θ⁷ at 37.3° is formed in double and rounded once: 1.0014e11 within float rounding.
TEST(BackgroundBasis, PowerBasisRoundsOnceFromDouble) {
  const BackgroundBasis v = Basis(0, 0.0f, 0.0f, 37.3f);
  const double t = static_cast<double>(37.3f);
  EXPECT_EQ(v[9], static_cast<float>(t * t * t * t * t * t * t));
  EXPECT_EQ(v[1], 1.0f / 37.3f);
}

// Where the basis is undefined it stays finite: an empty Chebyshev range and 1/2θ at 0.
TEST(BackgroundBasis, UndefinedPlacesStayFinite) {
  const BackgroundBasis empty = Basis(-1, 40.0f, 40.0f, 45.0f);
  for (int m = 1; m <= kBackgroundTerms; ++m) EXPECT_TRUE(std::isfinite(empty[m])) << m;
  EXPECT_EQ(empty[2], 0.0f);
  const BackgroundBasis at_zero = Basis(0, 10.0f, 100.0f, 0.0f);
  EXPECT_EQ(at_zero[1], 0.0f);
  EXPECT_EQ(at_zero[2], 1.0f);
  EXPECT_EQ(at_zero[3], 0.0f);
}

// The kept basis of a point is the computed one, and follows a new angle of the point, a new
// range and a new background type; a point number outside the pattern is computed as well.
TEST(BackgroundBasis, KeptBasisOfAPointFollowsItsInputs) {
  struct Step {
    int type;
    float lo, hi;
    int point;
    float two_theta;
  };
  const Step steps[] = {
      {-1, 10.0f, 90.0f, 7, 33.3f},  {-1, 10.0f, 90.0f, 7, 33.3f},  {-1, 10.0f, 90.0f, 7, 41.0f},
      {-1, 10.0f, 120.0f, 7, 41.0f}, {0, 10.0f, 120.0f, 7, 41.0f},  {-1, 5.0f, 120.0f, 7, 41.0f},
      {-1, 5.0f, 120.0f, 0, 12.5f},  {-1, 5.0f, 120.0f, 20001, 12.5f},
  };
  for (const Step& s : steps) {
    const BackgroundBasis expected = Basis(s.type, s.lo, s.hi, s.two_theta);
    const BackgroundBasis& kept = PointBackgroundBasis(s.point, s.two_theta);
    for (int m = 1; m <= kBackgroundTerms; ++m)
      ASSERT_EQ(kept[m], expected[m]) << s.type << " " << s.hi << " " << s.two_theta << " " << m;
  }
}

}  // namespace
}  // namespace torval
