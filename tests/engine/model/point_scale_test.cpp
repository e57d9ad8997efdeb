#include "engine/model/point_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace torval {
namespace {

// Points 1..n at `angles`.
std::array<float, kMaxPoints + 1>& Angles(const std::vector<float>& angles) {
  static std::array<float, kMaxPoints + 1> a;
  a.fill(0.0f);
  for (std::size_t i = 0; i < angles.size(); ++i) a[i + 1] = angles[i];
  return a;
}

// Evenly spaced angles, as an xy file writes them, stand on the grid: every angle lands on the
// nearest point, INT((angle − 10)/0.02 + 1.5).
TEST(PointScale, EvenAnglesStandOnTheGrid) {
  const PointScale scale = ScaleOfPoints(Angles({10.0f, 10.02f, 10.04f, 10.06f, 10.08f}), 5);
  EXPECT_EQ(scale.angles, nullptr);
  EXPECT_EQ(scale.start, 10.0f);
  EXPECT_NEAR(scale.step, 0.02f, 1e-5f);
  const struct {
    float angle;
    int point;
  } cases[] = {{9.9f, -3}, {9.995f, 1}, {10.029f, 2}, {10.031f, 3}, {10.2f, 11}};
  for (const auto& c : cases) {
    EXPECT_EQ(FirstPointFrom(scale, c.angle), c.point) << c.angle;
    EXPECT_EQ(LastPointTo(scale, c.angle), c.point) << c.angle;
  }
  EXPECT_FLOAT_EQ(AngleOfPoint(scale, 4), 10.06f);
  EXPECT_FLOAT_EQ(AngleOfPoint(scale, 4, 0.05f), 10.01f);
}

// A gap from 10.04 to 11.00: each point holds half its nearer step on either side, and an angle
// in the gap lies in no point; past the last the points carry on at its step.
TEST(PointScale, PointsAcrossAGapHoldTheirOwnAngles) {
  const PointScale scale = ScaleOfPoints(Angles({10.0f, 10.02f, 10.04f, 11.0f, 11.02f, 11.04f}), 6);
  ASSERT_NE(scale.angles, nullptr);
  ASSERT_EQ(scale.count, 6);
  const struct {
    float angle;
    int first_from, last_to, holding;
  } cases[] = {
      {9.9f, 1, 0, 0},        // before the first point
      {10.025f, 2, 2, 2},     // 10.01-10.03 is point 2's
      {10.045f, 3, 3, 3},     // point 3 holds up to 10.05
      {10.5f, 4, 3, 0},       // in the gap
      {10.995f, 4, 4, 4},     // point 4 holds from 10.99
      {11.065f, 7, 7, 7},     // the point after the last, at 11.06
      {11.5f, 29, 29, 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_EQ(FirstPointFrom(scale, c.angle), c.first_from);
    EXPECT_EQ(LastPointTo(scale, c.angle), c.last_to);
    EXPECT_EQ(PointHolding(scale, c.angle, 0.0f), c.holding);
  }
  EXPECT_EQ(PointHolding(scale, 10.98f, 0.02f), 4);  // the angle less a zero shift
  EXPECT_FLOAT_EQ(AngleOfPoint(scale, 4), 11.0f);
  EXPECT_FLOAT_EQ(AngleOfPoint(scale, 8), 11.08f);
  EXPECT_FLOAT_EQ(AngleOfPoint(scale, 5, 0.01f), 11.01f);
  EXPECT_NEAR(StepOfPoint(scale, 1), 0.02f, 1e-5f);
  EXPECT_NEAR(StepOfPoint(scale, 4), 0.96f, 1e-5f);
  EXPECT_NEAR(StepOfPoint(scale, 9), 0.02f, 1e-5f);
  EXPECT_FLOAT_EQ(AngleAfterEnd(scale, 11.04f), 11.06f);
  EXPECT_FLOAT_EQ(EndBefore(scale, 11.06f), 11.04f);
}

}  // namespace
}  // namespace torval
