/*
 * Checks cell volumes, reciprocal cells, metric lengths and cubic splines against hand-worked
 * numbers and two reference tables read from the test data. The cell functions return their result
 * and report through a status, 0 for success and 1 for a refused cell; the spline functions return
 * that code themselves. A spline takes two calls: the first fills the second derivatives y2 from
 * the knots and the end slopes, the second evaluates with the same x and y and that y2. Outputs
 * are often preset to odd values such as -1, 7 or 99, so that a result left unwritten shows up.
 */
#include "records/geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace torval {
namespace {

using Cell = std::array<float, 6>;

// ---------------------------------------------------------------------------------------
// Cells

TEST(CellGeometry, VolumesOfKnownCells) {
  // The tolerance grows with the volume because float spacing does: about 1.2e-7 at 1 but 7.6e-6
  // near 83, so 1e-6 would be too tight for the larger cells.
  struct Case {
    Cell cell;
    float volume;
    float tolerance;
  };
  const Case cases[] = {
      {{1, 1, 1, 90, 90, 90}, 1.0f, 1e-6f},                    // cos 90° is not exactly 0 here
      {{1, 1, 1, 90, 90, 120}, 0.8660254f, 1e-6f},             // sqrt(3)/2
      {{2, 2, 2, 90, 90, 90}, 8.0f, 1e-5f},
      {{4.0f, 4.0f, 6.0f, 90, 90, 120}, 83.138439f, 1e-4f},    // 16·6·sqrt(3)/2
      {{3, 4, 5, 90, 120, 90}, 51.961524f, 1e-4f},             // 60·sin 120°
  };
  for (const Case& c : cases) {
    // -1 is neither success nor refusal, so a status that is never written fails the check below.
    int status = -1;
    EXPECT_NEAR(ComputeCellVolume(c.cell, &status), c.volume, c.tolerance);
    EXPECT_EQ(status, 0);
  }
}

TEST(CellGeometry, CubicReciprocalCell) {
  const Cell cell = {2, 2, 2, 90, 90, 90};
  Cell reciprocal{};
  int status = -1;
  // The return value is the reciprocal volume, 1/(2·2·2) = 0.125, while the six cell values go to
  // the second argument: edges 1/2 and right angles.
  EXPECT_NEAR(ComputeReciprocalCell(cell, reciprocal, &status), 0.125f, 1e-7f);
  EXPECT_EQ(status, 0);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(reciprocal[i], 0.5f, 1e-7f);
  for (std::size_t i = 3; i < 6; ++i) EXPECT_NEAR(reciprocal[i], 90.0f, 1e-4f);
}

TEST(CellGeometry, ReciprocalCellsAgreeWithGemmi) {
  std::ifstream in(test::DataPath("records/reciprocal_cells.txt"));
  ASSERT_TRUE(in.is_open());
  std::string line;
  int cells = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Cell cell{};
    Cell expected{};
    // A data line holds thirteen numbers: the six cell values, the six expected reciprocal values
    // and the direct volume.
    double volume = 0;
    for (float& v : cell) fields >> v;
    for (float& v : expected) fields >> v;
    fields >> volume;
    // A line with too few or unreadable numbers stops the test here, before half-read values are
    // compared.
    ASSERT_FALSE(fields.fail()) << line;
    ++cells;
    Cell reciprocal{};
    int status = -1;
    const float inverse = ComputeReciprocalCell(cell, reciprocal, &status);
    EXPECT_EQ(status, 0) << line;
    // Volumes and edges are compared relative to their size, 2e-6 being some 17 float epsilons;
    // the angles further down get a fixed 2e-3 degrees.
    EXPECT_NEAR(inverse, 1.0 / volume, 2e-6 / volume) << line;
    EXPECT_NEAR(ComputeCellVolume(cell), volume, 2e-6 * volume) << line;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(reciprocal[i], expected[i], 2e-6 * expected[i]) << line << " edge " << i;
    for (std::size_t i = 3; i < 6; ++i) EXPECT_NEAR(reciprocal[i], expected[i], 2e-3) << line << " angle " << i;
  }
  // Without this count a table holding nothing but comments would pass with no cell compared.
  EXPECT_GE(cells, 10);
}

TEST(CellGeometry, RefusesCellsWithoutAVolume) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // The angles 150, 150, 150 add up to more than 360°: 1 - 3cos² + 2cos³ is about -2.55, which has
  // no real root. Edges of 1e30 multiply to 1e90, far beyond the float limit of about 3.4e38.
  const Cell cells[] = {
      {0, 1, 1, 90, 90, 90},         // zero edge
      {-1, 1, 1, 90, 90, 90},        // negative volume
      {1, 1, 1, 150, 150, 150},      // angles that close no cell
      {1, 1, 1, 0, 90, 90},          // flat
      {1, 1, 1, 180, 90, 90},
      {1e30f, 1e30f, 1e30f, 90, 90, 90},  // volume overflows
      {kNaN, 1, 1, 90, 90, 90},
      {1, 1, 1, 90, kNaN, 90},
  };
  for (const Cell& cell : cells) {
    int status = -1;
    EXPECT_EQ(ComputeCellVolume(cell, &status), 0.0f);
    EXPECT_EQ(status, 1);
    Cell reciprocal;
    // Starting from 7 shows that a refusal clears all six values and does not leave the old ones
    // in place.
    reciprocal.fill(7.0f);
    status = -1;
    EXPECT_EQ(ComputeReciprocalCell(cell, reciprocal, &status), 0.0f);
    EXPECT_EQ(status, 1);
    for (float r : reciprocal) EXPECT_EQ(r, 0.0f);
  }
}

TEST(CellGeometry, DSpacingFromMetric) {
  // Reciprocal metric of the cubic 2 Å cell: 1/d² = (h² + k² + l²)/4.
  const std::array<float, 6> g = {0.25f, 0.25f, 0.25f, 0, 0, 0};
  // The expected values are 1/d, the root of the quadratic form, and not d itself: for (1,1,1) the
  // form is 3·0.25 = 0.75 and its root 0.8660254. The reflection (0,0,0) gives 0.
  EXPECT_NEAR(DSpacingFromMetric(g, 1, 1, 1), 0.8660254f, 1e-7f);
  EXPECT_NEAR(DSpacingFromMetric(g, 2, 0, 0), 1.0f, 1e-7f);
  EXPECT_EQ(DSpacingFromMetric(g, 0, 0, 0), 0.0f);
  // Hexagonal a = 1: 1/d² = 4/3 (h² + k² + hk) for l = 0.
  const std::array<float, 6> hex = {4.0f / 3, 4.0f / 3, 1, 4.0f / 3, 0, 0};
  // The fourth metric entry is the whole factor of hk, with no extra 2: 4/3 + 4/3 + 4/3 = 4, whose
  // root is 2.
  EXPECT_NEAR(DSpacingFromMetric(hex, 1, 1, 0), 2.0f, 1e-6f);
  const std::array<float, 6> negative = {-1, 0, 0, 0, 0, 0};
  // Here the form is -1, which has no real root; the result must be 0 and not NaN.
  EXPECT_EQ(DSpacingFromMetric(negative, 1, 0, 0), 0.0f);
}

// ---------------------------------------------------------------------------------------
// Splines

TEST(Spline, HandComputedTables) {
  // (0,0), (1,1), (2,0) with natural ends: y2 = 0, -3, 0.
  const std::vector<float> x = {0, 1, 2};
  const std::vector<float> y = {0, 1, 0};
  std::vector<float> y2(3, 99.0f);
  // For the middle knot the spline condition is (2/3)·y2 = -1 - 1, the change of slope, hence -3.
  ASSERT_EQ(ComputeSplineCoefficients(x, y, kNaturalSplineEnd, kNaturalSplineEnd, y2), 0);
  EXPECT_NEAR(y2[0], 0.0f, 1e-6f);
  EXPECT_NEAR(y2[1], -3.0f, 1e-6f);
  EXPECT_NEAR(y2[2], 0.0f, 1e-6f);
  // The points -1 and 3 lie outside the table and are taken on the first and last cubic. At 0.5
  // the line gives 0.5 and the curvature adds 0.375·3/6 = 0.1875, together 0.6875.
  const std::vector<float> t = {-1.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f};
  const std::vector<float> expected = {-1.0f, 0.0f, 0.6875f, 1.0f, 0.6875f, 0.0f, -1.0f};
  std::vector<float> s(t.size());
  ASSERT_EQ(EvaluateSpline(x, y, y2, t, s), 0);
  for (std::size_t j = 0; j < t.size(); ++j) EXPECT_NEAR(s[j], expected[j], 1e-6f) << "t = " << t[j];

  // Two points clamped to zero slopes: the cubic 3t² - 2t³, y2 = 6, -6.
  const std::vector<float> x2 = {0, 1};
  const std::vector<float> yh = {0, 1};
  std::vector<float> y2h(2);
  ASSERT_EQ(ComputeSplineCoefficients(x2, yh, 0.0f, 0.0f, y2h), 0);
  EXPECT_NEAR(y2h[0], 6.0f, 1e-5f);
  EXPECT_NEAR(y2h[1], -6.0f, 1e-5f);
  const std::vector<float> th = {0.25f, 0.5f, 0.75f};
  std::vector<float> sh(3);
  ASSERT_EQ(EvaluateSpline(x2, yh, y2h, th, sh), 0);
  EXPECT_NEAR(sh[0], 0.15625f, 1e-6f);
  EXPECT_NEAR(sh[1], 0.5f, 1e-6f);
  EXPECT_NEAR(sh[2], 0.84375f, 1e-6f);
}

TEST(Spline, StraightLinesHaveNoCurvature) {
  // y = 2x - 1 on uneven knots; natural ends and ends clamped to the slope 2 give y2 = 0.
  const std::vector<float> x = {-1.0f, 0.5f, 0.75f, 2.0f, 4.5f};
  std::vector<float> y;
  for (float v : x) y.push_back(2.0f * v - 1.0f);
  // The third pair mixes a natural start with a clamped end, so each end must be handled on its
  // own.
  const std::pair<float, float> ends[] = {{kNaturalSplineEnd, kNaturalSplineEnd}, {2.0f, 2.0f}, {kNaturalSplineEnd, 2.0f}};
  for (const auto& [start, end] : ends) {
    std::vector<float> y2(x.size(), 99.0f);
    ASSERT_EQ(ComputeSplineCoefficients(x, y, start, end, y2), 0);
    for (float v : y2) EXPECT_NEAR(v, 0.0f, 1e-5f) << start << " " << end;
    const std::vector<float> t = {-2.0f, 0.6f, 3.0f, 6.0f};
    std::vector<float> s(t.size());
    ASSERT_EQ(EvaluateSpline(x, y, y2, t, s), 0);
    for (std::size_t j = 0; j < t.size(); ++j) EXPECT_NEAR(s[j], 2.0f * t[j] - 1.0f, 1e-5f);
  }
  // Two natural points: y2 is 0 and the spline is the straight line through them.
  const std::vector<float> x2 = {1.0f, 3.0f};
  // These are ordinates in spite of the name; the second derivatives go to c. The line has slope
  // (1 - 5)/(3 - 1) = -2, so y = 7 - 2t gives 7, 3 and -1.
  const std::vector<float> y2pts = {5.0f, 1.0f};
  std::vector<float> c(2, 99.0f);
  ASSERT_EQ(ComputeSplineCoefficients(x2, y2pts, kNaturalSplineEnd, kNaturalSplineEnd, c), 0);
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[1], 0.0f);
  const std::vector<float> t = {0.0f, 2.0f, 4.0f};
  std::vector<float> s(3);
  ASSERT_EQ(EvaluateSpline(x2, y2pts, c, t, s), 0);
  EXPECT_NEAR(s[0], 7.0f, 1e-6f);
  EXPECT_NEAR(s[1], 3.0f, 1e-6f);
  EXPECT_NEAR(s[2], -1.0f, 1e-6f);
}

TEST(Spline, SlopeAboveTheLimitMeansANaturalEnd) {
  const std::vector<float> x = {0, 1, 2};
  const std::vector<float> y = {0, 1, 0};
  std::vector<float> y2(3);
  // The limit itself already counts as natural: 1.0e30 gives a zero second derivative, while
  // 9.9e29 is used as a slope and drives y2 at that end to about 3.4e30. The second call swaps the
  // ends.
  ASSERT_EQ(ComputeSplineCoefficients(x, y, 1.0e30f, 9.9e29f, y2), 0);
  EXPECT_EQ(y2[0], 0.0f);     // natural start
  EXPECT_GT(std::fabs(y2[2]), 1.0e29f);  // 9.9e29 is a slope: the end is clamped to it
  ASSERT_EQ(ComputeSplineCoefficients(x, y, 9.9e29f, 1.0e30f, y2), 0);
  EXPECT_GT(std::fabs(y2[0]), 1.0e29f);
  EXPECT_EQ(y2[2], 0.0f);
}

TEST(Spline, SearchOnlyMovesRight) {
  const std::vector<float> x = {0, 1, 2};
  const std::vector<float> y = {0, 1, 0};
  const std::vector<float> y2 = {0, -3, 0};
  // After 1.5 the interval is (1, 2); 0.5 is then taken on that interval's cubic.
  const std::vector<float> t = {1.5f, 0.5f};
  std::vector<float> s(2);
  ASSERT_EQ(EvaluateSpline(x, y, y2, t, s), 0);
  EXPECT_NEAR(s[0], 0.6875f, 1e-6f);
  EXPECT_NEAR(s[1], 0.5625f, 1e-6f);
  // Every call starts again at the first interval; no abscissae, nothing evaluated.
  std::vector<float> one(1);
  ASSERT_EQ(EvaluateSpline(x, y, y2, std::vector<float>{0.5f}, one), 0);
  EXPECT_NEAR(one[0], 0.6875f, 1e-6f);
  std::vector<float> none;
  EXPECT_EQ(EvaluateSpline(x, y, y2, std::vector<float>{}, none), 0);
}

TEST(Spline, AgreesWithScipy) {
  std::ifstream in(test::DataPath("records/spline_values.txt"));
  ASSERT_TRUE(in.is_open());
  std::vector<float> x, y;
  std::string line;
  int cases = 0;
  float start = 0, end = 0;
  std::vector<float> y2_expected, t;
  // Each line is a key followed by numbers, and its values stay in force until the same key comes
  // again, so several cases can share one x and y table. The key s holds the expected values and
  // triggers the run, so it must come after the other lines of its case.
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    std::vector<float> values;
    for (float v; fields >> v;) values.push_back(v);
    if (key == "x") x = values;
    if (key == "y") y = values;
    if (key == "case") {
      ASSERT_EQ(values.size(), 2u);
      start = values[0];
      end = values[1];
    }
    if (key == "y2") y2_expected = values;
    if (key == "t") t = values;
    if (key != "s") continue;
    ++cases;
    std::vector<float> y2(x.size());
    ASSERT_EQ(ComputeSplineCoefficients(x, y, start, end, y2), 0);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y2[i], y2_expected[i], 2e-5f) << "case " << cases << " knot " << i;
    std::vector<float> s(t.size());
    ASSERT_EQ(EvaluateSpline(x, y, y2, t, s), 0);
    // The sizes must agree before values is indexed by the positions of t.
    ASSERT_EQ(values.size(), t.size());
    for (std::size_t j = 0; j < t.size(); ++j) EXPECT_NEAR(s[j], values[j], 5e-6f) << "case " << cases << " t = " << t[j];
  }
  EXPECT_EQ(cases, 4);
}

TEST(Spline, RefusesTablesThatAreNotStrictlyIncreasing) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // The knots hold an equal pair, one step back, a falling table, a NaN, and an infinite last
  // knot, which is increasing but still refused.
  const std::vector<std::vector<float>> knots = {
      {0, 1, 1, 2}, {0, 2, 1, 3}, {3, 2, 1, 0}, {0, kNaN, 2, 3}, {0, 1, 2, std::numeric_limits<float>::infinity()}};
  for (const auto& x : knots) {
    const std::vector<float> y(x.size(), 1.0f);
    std::vector<float> y2(x.size(), 7.0f);
    EXPECT_EQ(ComputeSplineCoefficients(x, y, kNaturalSplineEnd, kNaturalSplineEnd, y2), 1);
    // Unlike the cell functions, which write zeros, a refused spline call leaves its output as it
    // was.
    EXPECT_EQ(y2, std::vector<float>(x.size(), 7.0f));
    std::vector<float> s(1, 7.0f);
    // The evaluation checks the knots itself, so it refuses them even when given a y2 of the right
    // size.
    EXPECT_EQ(EvaluateSpline(x, y, std::vector<float>(x.size(), 0.0f), std::vector<float>{0.5f}, s), 1);
    EXPECT_EQ(s[0], 7.0f);
  }
  // Too few points, sizes that differ, and a slope that is not a number.
  const std::vector<float> one = {1.0f};
  std::vector<float> y2(1);
  EXPECT_EQ(ComputeSplineCoefficients(one, one, kNaturalSplineEnd, kNaturalSplineEnd, y2), 1);
  const std::vector<float> x = {0, 1, 2};
  std::vector<float> short_y2(2);
  EXPECT_EQ(ComputeSplineCoefficients(x, x, kNaturalSplineEnd, kNaturalSplineEnd, short_y2), 1);
  std::vector<float> y2ok(3);
  // A NaN slope is refused and not taken for a natural end.
  EXPECT_EQ(ComputeSplineCoefficients(x, x, kNaN, kNaturalSplineEnd, y2ok), 1);
  std::vector<float> s(1);
  EXPECT_EQ(EvaluateSpline(x, x, short_y2, std::vector<float>{0.5f}, s), 1);
  // Two abscissae with room for only one result.
  EXPECT_EQ(EvaluateSpline(x, x, y2ok, std::vector<float>{0.5f, 1.0f}, s), 1);
}

TEST(Spline, LargestTable) {
  std::vector<float> x(kMaxSplinePoints), y(kMaxSplinePoints), y2(kMaxSplinePoints);
  for (int i = 0; i < kMaxSplinePoints; ++i) {
    x[static_cast<std::size_t>(i)] = static_cast<float>(i);
    y[static_cast<std::size_t>(i)] = static_cast<float>(i % 7);
  }
  EXPECT_EQ(ComputeSplineCoefficients(x, y, kNaturalSplineEnd, kNaturalSplineEnd, y2), 0);
  // The added knot continues the rising sequence and all three tables grow together, so the size
  // is the only reason left for the refusal.
  x.push_back(static_cast<float>(kMaxSplinePoints));
  y.push_back(0.0f);
  y2.push_back(0.0f);
  EXPECT_EQ(ComputeSplineCoefficients(x, y, kNaturalSplineEnd, kNaturalSplineEnd, y2), 1);
}

}  // namespace
}  // namespace torval
