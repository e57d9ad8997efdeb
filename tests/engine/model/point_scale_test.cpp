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


// Angles 10.00 to `last` by 0.02, as an xy file writes them, less those `left_out` says.
std::vector<float> Lines(float last, bool (*left_out)(float angle)) {
  std::vector<float> angles;
  for (int i = 0; 10.0f + 0.02f * static_cast<float>(i) <= last + 0.001f; ++i) {
    const float angle = static_cast<float>(1000 + 2 * i) / 100.0f;
    if (!left_out(angle)) angles.push_back(angle);
  }
  return angles;
}

// Points measured at 0.02 with a stretch cut out, or every second line kept past 12, take the
// step they were measured on, to the bit what the whole pattern's ends give; points at uneven
// steps take their mean step.
TEST(PointScale, PointsTakeTheStepTheyWereMeasuredOn) {
  const float whole = (14.0f - 10.0f) / 200.0f;
  const struct {
    const char* name;
    std::vector<float> angles;
    float step;
  } cases[] = {
      {"a gap", Lines(14.0f, [](float a) { return a > 11.01f && a < 12.99f; }), whole},
      {"every second line past 12", Lines(14.0f, [](float a) { return a > 12.01f && static_cast<int>(a * 50.0f + 0.5f) % 2 == 1; }),
       whole},
      {"a gap and a stray last line", Lines(14.0f, [](float a) { return a > 13.01f && a < 13.99f; }), whole},
      {"uneven steps", {10.0f, 10.02f, 10.05f, 10.07f, 10.1f}, (10.1f - 10.0f) / 4.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.angles.size());
    const PointScale scale = ScaleOfPoints(Angles(c.angles), n);
    ASSERT_NE(scale.angles, nullptr);
    EXPECT_EQ(scale.step, c.step);
  }
}

// A stretch without points between two points whose step is more than one and a half times the
// steps beside it is a gap, as an excluded region is: an angle there lies in a gap, and the points
// it leaves out are counted in. Where the points only grow sparser (every second line kept past
// 12), the angle no point holds where the step of 0.02 turns to 0.04 is no gap. A stray last line
// after a gap holds half the pattern's step about it, and the points after it carry on at that
// step; a stray first line before a gap likewise.
TEST(PointScale, GapsAreStretchesWithoutPoints) {
  const std::vector<float> gap = Lines(14.0f, [](float a) { return a > 11.01f && a < 12.99f; });
  const PointScale scale = ScaleOfPoints(Angles(gap), static_cast<int>(gap.size()));
  const struct {
    float angle;
    bool in_gap;
  } cases[] = {{11.005f, false}, {11.015f, true}, {12.0f, true}, {12.985f, true}, {12.995f, false},
               {10.5f, false},   {9.0f, false},   {15.0f, false}};
  for (const auto& c : cases) EXPECT_EQ(InGapOfPoints(scale, c.angle), c.in_gap) << c.angle;
  EXPECT_EQ(static_cast<int>(gap.size()), 102);
  EXPECT_EQ(PointsWithGaps(scale, 102), 201);
  EXPECT_EQ(PointsWithGaps(scale, 50), 50);  // the gap lies past point 50

  const std::vector<float> sparse =
      Lines(14.0f, [](float a) { return a > 12.01f && static_cast<int>(a * 50.0f + 0.5f) % 2 == 1; });
  const PointScale sparser = ScaleOfPoints(Angles(sparse), static_cast<int>(sparse.size()));
  EXPECT_EQ(LastPointTo(sparser, 12.015f), 101);  // 12.00 holds to 12.01, 12.04 from 12.02
  EXPECT_EQ(FirstPointFrom(sparser, 12.015f), 102);
  EXPECT_FALSE(InGapOfPoints(sparser, 12.015f));
  EXPECT_EQ(PointsWithGaps(sparser, static_cast<int>(sparse.size())), static_cast<int>(sparse.size()));

  const std::vector<float> stray = Lines(14.0f, [](float a) { return a > 13.01f && a < 13.99f; });
  const int n = static_cast<int>(stray.size());
  const PointScale last = ScaleOfPoints(Angles(stray), n);
  EXPECT_TRUE(InGapOfPoints(last, 13.5f));
  EXPECT_TRUE(InGapOfPoints(last, 13.985f));
  EXPECT_FALSE(InGapOfPoints(last, 13.995f));
  EXPECT_EQ(PointHolding(last, 13.995f, 0.0f), n);
  EXPECT_EQ(PointsWithGaps(last, n), 201);
  EXPECT_FLOAT_EQ(AngleOfPoint(last, n + 1), 14.02f);
  EXPECT_FLOAT_EQ(AngleAfterEnd(last, 14.0f), 14.02f);
  EXPECT_NEAR(StepOfPoint(last, n + 1), 0.02f, 1e-5f);

  const std::vector<float> first = Lines(14.0f, [](float a) { return a > 10.01f && a < 11.99f; });
  const PointScale stray_first = ScaleOfPoints(Angles(first), static_cast<int>(first.size()));
  EXPECT_FALSE(InGapOfPoints(stray_first, 10.005f));
  EXPECT_TRUE(InGapOfPoints(stray_first, 10.015f));
  EXPECT_EQ(PointHolding(stray_first, 10.015f, 0.0f), 0);
  EXPECT_NEAR(StepOfPoint(stray_first, 1), 0.02f, 1e-5f);
  EXPECT_FLOAT_EQ(AngleOfPoint(stray_first, 0), 9.98f);

  const PointScale grid{.start = 10.0f, .step = 0.02f};
  EXPECT_FALSE(InGapOfPoints(grid, 12.0f));
  EXPECT_EQ(PointsWithGaps(grid, 7), 7);
}

}  // namespace
}  // namespace torval
