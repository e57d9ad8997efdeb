/*
 * Checks the calibration of 2-theta scales by a polynomial and by a spline. Both work in place on
 * one shared pattern: they set the angles, keep the points inside the range, move these to the
 * front and work out step widths. Success returns 0; failure returns 1, empties the pattern and
 * prints one line, which the tests read through a console capture created before the call. Point
 * arrays, coefficients and knots are all filled from index 1. Each case has to refill the pattern
 * first, because a calibration changes it.
 */
#include "records/rawdata/calibration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "records/rawdata/raw_data.h"

namespace torval {
namespace {

// The pattern calibrated.
RawPattern& Pattern() {
  // The single instance outlives each test, so a case sees what the one before it left until
  // SetPattern replaces it.
  static RawPattern pattern;
  return pattern;
}

// A pattern of `angles.size()` points with counts 100·i and variances i.
void SetPattern(const std::vector<float>& angles) {
  // The whole pattern is reset first. Counts and variances then differ from point to point, so the
  // kept values tell which points survived: counts 200, 300, 400 mean points 2 to 4.
  Pattern() = RawPattern{};
  RawPattern& p = Pattern();
  p.point_count = static_cast<int>(angles.size());
  for (int i = 1; i <= p.point_count; ++i) {
    p.two_theta[i] = angles[static_cast<std::size_t>(i - 1)];
    p.y_obs[i] = 100.0f * static_cast<float>(i);
    p.weight[i] = static_cast<float>(i);
    p.y_background[i] = 7.0f;
  }
}

// Element 0 is skipped, and the length is the shared pattern's current point count, so this has to
// be called after the calibration.
std::vector<float> Kept(const RawPattern::Points& a) {
  return std::vector<float>(a.begin() + 1, a.begin() + 1 + Pattern().point_count);
}

CalibrationCoefficients Coefficients(std::initializer_list<double> values) {
  CalibrationCoefficients c{};
  int i = 1;
  // The first value goes to index 1, which is the constant term; index 0 stays 0.
  for (const double v : values) c[static_cast<std::size_t>(i++)] = v;
  return c;
}

TEST(CalibrateTwoThetaPolynomial, EvenScaleFromStartAndStep) {
  SetPattern(std::vector<float>(5, 0.0f));
  ConsoleCapture capture;
  // The polynomial runs over x = i - 1, so point 1 lies at the constant term 10 and point 5 at
  // 10.08. The 2 is the number of coefficients used.
  ASSERT_EQ(CalibrateTwoThetaPolynomial(Pattern(), Coefficients({10.0f, 0.02f}), 2, 0.0f, 100.0f, kFormatStd, 0, 0), 0);
  ASSERT_EQ(Pattern().point_count, 5);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_FLOAT_EQ(Pattern().two_theta[i], 10.0f + 0.02f * static_cast<float>(i - 1)) << i;
    EXPECT_NEAR(Pattern().step_width[i], 0.02f, 1e-5f) << i;
  }
  EXPECT_TRUE(capture.Text().empty());
}

TEST(CalibrateTwoThetaPolynomial, MeasuredAnglesStayOnlyForXyFormatsOfKindZero) {
  // Uneven measured angles, and the nominal scale 10 + 0.025·x: either way 10.0 is dropped
  // (below 10.02), the next three kept and 10.1 ends the calibration.
  const std::vector<float> measured = {10.0f, 10.03f, 10.04f, 10.08f, 10.10f};
  // The input is the same in each case. Only the combination of an XY-type format, kind 0 and no
  // calculation-only flag keeps the measured angles; changing any one of the three gives the
  // nominal scale.
  struct Case {
    int format;
    int kind;
    int calculation_only;
    std::vector<float> angles;
  };
  const std::vector<float> nominal = {10.025f, 10.05f, 10.075f};
  const Case cases[] = {
      {kFormatXy, 0, 0, {10.03f, 10.04f, 10.08f}}, {kFormatXyw, 0, 0, {10.03f, 10.04f, 10.08f}},
      {kFormatEpf, 0, 0, {10.03f, 10.04f, 10.08f}}, {kFormatTxt, 0, 0, nominal},
      {kFormatXy, 1, 0, nominal},                   {kFormatXy, 0, 1, nominal},
  };
  for (const Case& c : cases) {
    SetPattern(measured);
    ASSERT_EQ(CalibrateTwoThetaPolynomial(Pattern(), Coefficients({10.0, 0.025}), 2, 10.02f, 10.08f, c.format, c.kind,
                                          c.calculation_only),
              0);
    ASSERT_EQ(Pattern().point_count, 3) << c.format;
    EXPECT_EQ(Kept(Pattern().two_theta), c.angles) << c.format << " " << c.kind;
    EXPECT_EQ(Kept(Pattern().y_obs), (std::vector<float>{200, 300, 400}));
    EXPECT_EQ(Kept(Pattern().weight), (std::vector<float>{2, 3, 4}));
    // A step width is the distance to the point before. The first point has none before it and
    // takes over the width of the second.
    EXPECT_FLOAT_EQ(Pattern().step_width[3], c.angles[2] - c.angles[1]);
    EXPECT_FLOAT_EQ(Pattern().step_width[1], Pattern().step_width[2]);
    EXPECT_EQ(Pattern().y_background[1], 7.0f);
  }
}

// Measured angles decide the range: an odd first and last angle (10 and 100 before and after
// 15 ... 15.06) stretch the nominal scale to steps of 18, which would keep 15 and 15.02 alone
// in the range 15-60.
TEST(CalibrateTwoThetaPolynomial, MeasuredAnglesDecideTheRange) {
  SetPattern({10.0f, 15.0f, 15.02f, 15.04f, 15.06f, 100.0f});
  // The nominal angles are 10, 28, 46, 64 and so on, so judged by them only points 2 and 3 would
  // lie in the range. Judged by the measured angles, points 2 to 5 do.
  ASSERT_EQ(CalibrateTwoThetaPolynomial(Pattern(), Coefficients({10.0, 18.0}), 2, 15.0f, 60.0f, kFormatXy, 0, 0), 0);
  EXPECT_EQ(Kept(Pattern().two_theta), (std::vector<float>{15.0f, 15.02f, 15.04f, 15.06f}));
  EXPECT_EQ(Kept(Pattern().y_obs), (std::vector<float>{200, 300, 400, 500}));
}

// Angles within rounding of the grid from the first to the last stand on it; a gap or an uneven
// step does not.
TEST(PointsOnGrid, EvenAnglesWithinRounding) {
  const struct {
    const char* name;
    std::vector<float> angles;
    bool on_grid;
  } cases[] = {
      {"written with three decimals", {15.0f, 15.02f, 15.04f, 15.06f, 15.08f}, true},
      {"two points", {15.0f, 17.0f}, true},
      {"a gap", {15.0f, 15.02f, 15.04f, 16.0f, 16.02f}, false},
      {"one step a fifth longer", {15.0f, 15.02f, 15.044f, 15.064f, 15.084f}, false},
  };
  // The grid is spread evenly between the first and last angle, so two points always fit. In the
  // last case the grid step is 0.021 and the third point should be at 15.042; 15.044 is off by far
  // more than float rounding.
  for (const auto& c : cases) {
    SetPattern(c.angles);
    EXPECT_EQ(PointsOnGrid(Pattern().two_theta, Pattern().point_count), c.on_grid) << c.name;
  }
}

TEST(CalibrateTwoThetaPolynomial, EndsAtFirstPointBeyondRange) {
  // t = 10x − x²: 0, 9, 16, 21, 24, 25, 24, 21, ... in [5, 22] keeps x = 1, 2, 3 only.
  SetPattern(std::vector<float>(10, 0.0f));
  // The scale turns back and reaches 21 again at x = 7, but x = 4 with 24 has already ended the
  // calibration. The falling part is therefore neither kept nor reported as a bad step.
  ASSERT_EQ(CalibrateTwoThetaPolynomial(Pattern(), Coefficients({0.0, 10.0, -1.0}), 3, 5.0f, 22.0f, kFormatStd, 1, 0), 0);
  EXPECT_EQ(Kept(Pattern().two_theta), (std::vector<float>{9, 16, 21}));
  EXPECT_EQ(Kept(Pattern().step_width), (std::vector<float>{7, 7, 5}));
}

TEST(CalibrateTwoThetaPolynomial, Failures) {
  struct Case {
    CalibrationCoefficients c;
    int count;
    float start;
    float end;
    const char* line;
  };
  const Case cases[] = {
      {Coefficients({20.0, -1.0}), 2, 0.0f, 100.0f, " Calibrated 2-theta step not positive at point     2 2-theta     19.0000"},
      {Coefficients({10.0, 1.0}), 2, 0.0f, 10.5f, " Less than two data points in the refinement range"},
      {Coefficients({10.0, 1.0}), 2, 50.0f, 60.0f, " Less than two data points in the refinement range"},
  };
  // The first scale is 20 - x, falling to 19 at point 2. The second gives 10 and 11, of which only
  // 10 is below 10.5. In the third all five points, 10 to 14, lie before the range.
  for (const Case& c : cases) {
    SetPattern(std::vector<float>(5, 0.0f));
    ConsoleCapture capture;
    EXPECT_EQ(CalibrateTwoThetaPolynomial(Pattern(), c.c, c.count, c.start, c.end, kFormatStd, 1, 0), 1);
    // SetPattern left five points, so the zero comes from the failed calibration.
    EXPECT_EQ(Pattern().point_count, 0);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{c.line});
  }
}

// x holds nominal angles, y the calibrated ones and p the second derivatives at the knots. No
// number of knots is passed along: a p of 0 after the first knot marks the last one in use.
struct Knots {
  SplineKnots x{}, y{}, p{};
};

Knots MakeKnots(std::initializer_list<double> x, std::initializer_list<double> y, std::initializer_list<double> p) {
  Knots k;
  std::size_t i = 1;
  // Each list starts again at index 1, and the entries after it stay 0.
  for (const double v : x) k.x[i++] = v;
  i = 1;
  for (const double v : y) k.y[i++] = v;
  i = 1;
  for (const double v : p) k.p[i++] = v;
  return k;
}

TEST(CalibrateTwoThetaSpline, CubicKnotsAndCountRescaling) {
  // Knot 3 has P = 0: knot 4 is never used, and 12.5 takes the cubic of the second interval.
  // By hand: t = t0 + (b³ − b)/6 on [10, 11] (b = t0 − 10), and t = t0 + (a³ − a)/6 on [11, 12]
  // and beyond (a = 12 − t0): 10, 10.4375, 11, 11.4375, 12, 12.5625.
  const Knots k = MakeKnots({10, 11, 12, 13}, {10, 11, 12, 100}, {0, 1, 0, 5});
  SetPattern(std::vector<float>(8, 0.0f));
  for (int i = 1; i <= 8; ++i) Pattern().y_obs[i] = 100.0f;
  // The nominal angle starts at 10 and grows by 0.5 per point. At 10.5, b = 0.5 gives (0.125 -
  // 0.5)/6 = -0.0625, hence 10.4375. The seventh point comes to 13, beyond 12.9, so six of the
  // eight remain.
  ASSERT_EQ(CalibrateTwoThetaSpline(Pattern(), k.x, k.y, k.p, 10.0f, 12.9f, 0.5f), 0);
  ASSERT_EQ(Pattern().point_count, 6);
  EXPECT_EQ(Kept(Pattern().two_theta), (std::vector<float>{10, 10.4375f, 11, 11.4375f, 12, 12.5625f}));
  EXPECT_EQ(Kept(Pattern().step_width),
            (std::vector<float>{0.4375f, 0.4375f, 0.5625f, 0.4375f, 0.5625f, 0.5625f}));
  // Mean step (0.4375 + 2.5625)/6 = 0.5: counts × 0.5/0.4375 or × 0.5/0.5625.
  const float wide = 100.0f * 0.5f / 0.5625f;
  const float narrow = 100.0f * 0.5f / 0.4375f;
  EXPECT_EQ(Kept(Pattern().y_obs), (std::vector<float>{narrow, narrow, wide, narrow, wide, wide}));
  EXPECT_NEAR(narrow, 114.285714f, 1e-4f);
  EXPECT_NEAR(wide, 88.888889f, 1e-4f);
  EXPECT_EQ(Kept(Pattern().weight), (std::vector<float>{1, 2, 3, 4, 5, 6}));  // not rescaled
}

TEST(CalibrateTwoThetaSpline, TwoKnotsAreAStraightLine) {
  const Knots k = MakeKnots({10, 20}, {10.5, 20.5}, {0, 0});
  SetPattern(std::vector<float>(6, 0.0f));
  // With both second derivatives 0 only the line through the knots is left, which adds 0.5. The
  // end of 30 cuts nothing off.
  ASSERT_EQ(CalibrateTwoThetaSpline(Pattern(), k.x, k.y, k.p, 11.0f, 30.0f, 1.0f), 0);
  // Nominal 11 .. 16 become 11.5 .. 16.5; equal steps leave the counts as they are.
  EXPECT_EQ(Kept(Pattern().two_theta), (std::vector<float>{11.5f, 12.5f, 13.5f, 14.5f, 15.5f, 16.5f}));
  EXPECT_EQ(Kept(Pattern().y_obs), (std::vector<float>{100, 200, 300, 400, 500, 600}));
}

TEST(CalibrateTwoThetaSpline, Failures) {
  struct Case {
    Knots k;
    float start;
    float end;
    const char* line;
  };
  // Falling knots: t = 30 − t0 gives 20, 19, ...
  const Case cases[] = {
      {MakeKnots({10, 20}, {20, 10}, {0, 0}), 10.0f, 100.0f, " Calibrated 2-theta step not positive at point     2 2-theta     19.0000"},
      {MakeKnots({10, 20}, {10, 20}, {0, 0}), 14.5f, 14.5f, " Less than two data points in the refinement range"},
  };
  // In the second case the knots leave angles unchanged and the range is the single angle 14.5:
  // point 1 is kept, point 2 at 15.5 ends the calibration, and one point is too few.
  for (const Case& c : cases) {
    SetPattern(std::vector<float>(5, 0.0f));
    ConsoleCapture capture;
    EXPECT_EQ(CalibrateTwoThetaSpline(Pattern(), c.k.x, c.k.y, c.k.p, c.start, c.end, 1.0f), 1);
    EXPECT_EQ(Pattern().point_count, 0);
    // The whole output is compared, so a second message would fail as well.
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace torval
