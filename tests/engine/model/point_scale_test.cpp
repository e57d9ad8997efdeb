#include "engine/model/point_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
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
// in the gap lies in no point; past the last the points carry on at its step, and the point
// after the gap stands at the pattern's step.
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
  EXPECT_NEAR(StepOfPoint(scale, 4), 0.02f, 1e-5f);  // the pattern's step, not the gap's width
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
// steps take their mean step, as written with the fewest decimals the rounding of their ends
// leaves it.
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
      {"uneven steps", {10.0f, 10.02f, 10.05f, 10.07f, 10.1f}, 0.025f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.angles.size());
    const PointScale scale = ScaleOfPoints(Angles(c.angles), n);
    ASSERT_NE(scale.angles, nullptr);
    EXPECT_EQ(scale.step, c.step);
  }
}

// The step most points were measured at, whatever the rounding of the written angles, angles that
// wander within a step, an added line or a gap do to the steps between them; and none of those
// makes a gap but the gap, whose missing points alone are counted in.
TEST(PointScale, TheMeasuredStepIsThatOfMostPoints) {
  const auto rounded = [](double angle, double unit) { return static_cast<float>(std::round(angle / unit) * unit); };
  std::vector<float> two_decimals;  // 0.025 from 10, written with two decimals
  for (int i = 0; i <= 200; ++i) two_decimals.push_back(rounded(10.0 + 0.025 * i + 1e-9, 0.01));
  std::vector<float> wandering;  // 0.02 from 10, each angle moved by -0.004 to 0.004
  for (int i = 0; i <= 200; ++i) wandering.push_back(rounded(10.0 + 0.02 * i + ((i * 5) % 9 - 4) * 0.001, 0.001));
  std::vector<float> added = Lines(14.0f, [](float) { return false; });
  added.insert(added.begin() + 51, 11.01f);
  std::vector<float> wandering_gap;
  for (float a : wandering) {
    if (a < 11.0f || a > 12.5f) wandering_gap.push_back(a);
  }
  std::vector<float> thinned;  // every second line of the whole pattern
  for (int i = 0; i <= 100; ++i) thinned.push_back(static_cast<float>(1000 + 4 * i) / 100.0f);
  const struct {
    const char* name;
    std::vector<float> angles;
    float step;
    float within;  // the rounding of the angles, or their wander over the span of the pattern
    int points_with_gaps;
  } cases[] = {
      {"0.025 written with two decimals", two_decimals, 0.025f, 2e-6f, 201},
      {"angles within a step", wandering, 0.02f, 1e-4f, 201},
      {"an added line", added, 0.02f, 2e-6f, 202},
      {"a gap among angles within a step", wandering_gap, 0.02f, 1e-4f, 201},
      {"thinned as a whole", thinned, 0.04f, 2e-6f, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.angles.size());
    EXPECT_NEAR(MeasuredStepOfPoints(Angles(c.angles), n), c.step, c.within);
    const PointScale scale = ScaleOfPoints(Angles(c.angles), n);
    EXPECT_NEAR(scale.step, c.step, c.within);
    EXPECT_EQ(PointsWithGaps(scale, n), c.points_with_gaps);
  }
}

// Points measured at 0.02 with stretches cut out place every angle as the whole pattern does, to
// the last bit at the edges between points: an angle its grid point holds lies in the point kept
// there, one in a gap in none (the stretch from it starts after the gap, the stretch to it ends
// before) and lies in the gap between the first and the last point left out, and one past the
// last point in the point the grid puts there. One line left out of lines written with two
// decimals is no gap (0.04 is not more than 0.03 by more than 0.01): its angles lie in the
// lines beside it, each up to midway. Angles within a few units in the last place of each edge,
// from below the first point to past the last.
TEST(PointScale, PointsOnStepsPlaceAnglesAsTheWholePattern) {
  const std::vector<float> whole = Lines(14.0f, [](float) { return false; });
  const PointScale grid = ScaleOfPoints(Angles(whole), static_cast<int>(whole.size()));
  ASSERT_EQ(grid.angles, nullptr);
  const struct {
    const char* name;
    bool (*left_out)(float angle);
  } cases[] = {
      {"a gap", [](float a) { return a > 11.01f && a < 12.99f; }},
      {"one line", [](float a) { return a > 11.49f && a < 11.51f; }},
      {"two gaps", [](float a) { return (a > 10.49f && a < 10.71f) || (a > 12.01f && a < 12.99f); }},
      {"a stray last line", [](float a) { return a > 13.01f && a < 13.99f; }},
      {"a stray first line", [](float a) { return a > 10.01f && a < 11.99f; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> cut = Lines(14.0f, c.left_out);
    const PointScale scale = ScaleOfPoints(Angles(cut), static_cast<int>(cut.size()));
    ASSERT_NE(scale.angles, nullptr);
    ASSERT_TRUE(scale.on_steps);
    // The point of the cut pattern that is point w of the whole, and the cut points before it.
    std::vector<int> kept(whole.size() + 2, 0);
    std::vector<int> before(whole.size() + 2, 0);
    for (std::size_t w = 1, k = 0; w <= whole.size(); ++w) {
      if (k < cut.size() && cut[k] == whole[w - 1]) kept[w] = static_cast<int>(++k);
      before[w] = static_cast<int>(k) - (kept[w] > 0 ? 1 : 0);
    }
    for (int edge = -2; edge <= 205; ++edge) {
      float angle = 9.99f + 0.02f * static_cast<float>(edge);
      for (int ulp = 0; ulp < 4; ++ulp) angle = std::nextafter(angle, 0.0f);
      for (int ulp = -4; ulp <= 4; ++ulp, angle = std::nextafter(angle, 100.0f)) {
        const int w = FirstPointFrom(grid, angle);
        ASSERT_EQ(LastPointTo(grid, angle), w);
        if (w < 1) continue;
        SCOPED_TRACE(testing::Message() << std::hexfloat << angle << " whole point " << w);
        if (w > static_cast<int>(whole.size())) {
          EXPECT_EQ(FirstPointFrom(scale, angle), w - static_cast<int>(whole.size() - cut.size()));
          EXPECT_EQ(AngleOfPoint(scale, FirstPointFrom(scale, angle)), AngleOfPoint(grid, w));
        } else if (kept[static_cast<std::size_t>(w)] > 0) {
          EXPECT_EQ(FirstPointFrom(scale, angle), kept[static_cast<std::size_t>(w)]);
          EXPECT_EQ(LastPointTo(scale, angle), kept[static_cast<std::size_t>(w)]);
        } else if (!GapBeforePoint(scale, before[static_cast<std::size_t>(w)] + 1)) {
          // Between two lines whose step is no gap: in the nearer.
          const int below = before[static_cast<std::size_t>(w)];
          const float midway = 0.5f * (AngleOfPoint(scale, below) + AngleOfPoint(scale, below + 1));
          EXPECT_EQ(FirstPointFrom(scale, angle), LastPointTo(scale, angle));
          if (std::fabs(angle - midway) > 1e-5f) {
            EXPECT_EQ(PointHolding(scale, angle, 0.0f), angle < midway ? below : below + 1);
          }
        } else {
          // In the gap between the first and the last point it leaves out, as EXRG over them.
          std::size_t first_missing = static_cast<std::size_t>(w);
          std::size_t last_missing = first_missing;
          while (kept[first_missing - 1] == 0) --first_missing;
          while (last_missing < whole.size() && kept[last_missing + 1] == 0) ++last_missing;
          EXPECT_EQ(InGapOfPoints(scale, angle), AngleOfPoint(grid, static_cast<int>(first_missing)) < angle &&
                                                     angle < AngleOfPoint(grid, static_cast<int>(last_missing)));
          EXPECT_EQ(FirstPointFrom(scale, angle), before[static_cast<std::size_t>(w)] + 1);
          EXPECT_EQ(LastPointTo(scale, angle), before[static_cast<std::size_t>(w)]);
        }
      }
    }
  }
}

// A stretch without points between two points whose step is more than one and a half times the
// pattern's step about it is a gap, as an excluded region from its first missing point to its
// last is: an angle between those lies in a gap, and the points it leaves out are counted in. Where the points only grow sparser (every second line kept past
// 12), the step of 0.02 turns to 0.04 without a gap, and the points on either side of it hold
// the angles to midway between them. A stray last line
// after a gap holds half the pattern's step about it, and the points after it carry on at that
// step; a stray first line before a gap likewise.
TEST(PointScale, GapsAreStretchesWithoutPoints) {
  const std::vector<float> gap = Lines(14.0f, [](float a) { return a > 11.01f && a < 12.99f; });
  const PointScale scale = ScaleOfPoints(Angles(gap), static_cast<int>(gap.size()));
  const struct {
    float angle;
    bool in_gap;
  } cases[] = {{11.005f, false}, {11.015f, false}, {11.025f, true}, {12.0f, true}, {12.975f, true},
               {12.985f, false}, {12.995f, false}, {10.5f, false},  {9.0f, false}, {15.0f, false}};
  for (const auto& c : cases) EXPECT_EQ(InGapOfPoints(scale, c.angle), c.in_gap) << c.angle;
  EXPECT_EQ(static_cast<int>(gap.size()), 102);
  EXPECT_EQ(PointsWithGaps(scale, 102), 201);
  EXPECT_EQ(PointsWithGaps(scale, 50), 50);  // the gap lies past point 50

  const std::vector<float> sparse =
      Lines(14.0f, [](float a) { return a > 12.01f && static_cast<int>(a * 50.0f + 0.5f) % 2 == 1; });
  const PointScale sparser = ScaleOfPoints(Angles(sparse), static_cast<int>(sparse.size()));
  EXPECT_EQ(LastPointTo(sparser, 12.015f), 101);  // 12.00 holds to 12.02, 12.04 from 12.02
  EXPECT_EQ(FirstPointFrom(sparser, 12.015f), 101);
  EXPECT_EQ(PointHolding(sparser, 12.025f, 0.0f), 102);
  EXPECT_FALSE(InGapOfPoints(sparser, 12.015f));
  EXPECT_EQ(PointsWithGaps(sparser, static_cast<int>(sparse.size())), static_cast<int>(sparse.size()));

  const std::vector<float> stray = Lines(14.0f, [](float a) { return a > 13.01f && a < 13.99f; });
  const int n = static_cast<int>(stray.size());
  const PointScale last = ScaleOfPoints(Angles(stray), n);
  EXPECT_TRUE(InGapOfPoints(last, 13.5f));
  EXPECT_TRUE(InGapOfPoints(last, 13.975f));
  EXPECT_FALSE(InGapOfPoints(last, 13.985f));  // past the last line left out, 13.98
  EXPECT_FALSE(InGapOfPoints(last, 13.995f));
  EXPECT_EQ(PointHolding(last, 13.995f, 0.0f), n);
  EXPECT_EQ(PointsWithGaps(last, n), 201);
  EXPECT_FLOAT_EQ(AngleOfPoint(last, n + 1), 14.02f);
  EXPECT_FLOAT_EQ(AngleAfterEnd(last, 14.0f), 14.02f);
  EXPECT_NEAR(StepOfPoint(last, n + 1), 0.02f, 1e-5f);

  const std::vector<float> first = Lines(14.0f, [](float a) { return a > 10.01f && a < 11.99f; });
  const PointScale stray_first = ScaleOfPoints(Angles(first), static_cast<int>(first.size()));
  EXPECT_FALSE(InGapOfPoints(stray_first, 10.005f));
  EXPECT_FALSE(InGapOfPoints(stray_first, 10.015f));  // below the first line left out, 10.02
  EXPECT_TRUE(InGapOfPoints(stray_first, 10.025f));
  EXPECT_EQ(PointHolding(stray_first, 10.015f, 0.0f), 0);
  EXPECT_NEAR(StepOfPoint(stray_first, 1), 0.02f, 1e-5f);
  EXPECT_FLOAT_EQ(AngleOfPoint(stray_first, 0), 9.98f);

  const PointScale grid{.start = 10.0f, .step = 0.02f};
  EXPECT_FALSE(InGapOfPoints(grid, 12.0f));
  EXPECT_EQ(PointsWithGaps(grid, 7), 7);
}

// Angles start + i·step for each i that `kept` keeps, i = 0..count − 1, written with `decimals`
// decimals as a file gives them.
std::vector<float> Written(double start, double step, int count, int decimals, bool (*kept)(int i) = nullptr) {
  const double unit = std::pow(10.0, -decimals);
  std::vector<float> angles;
  for (int i = 0; i < count; ++i) {
    if (kept == nullptr || kept(i)) angles.push_back(static_cast<float>(std::round((start + step * i) / unit) * unit));
  }
  return angles;
}

// Scans at steps of 0.01 to 0.05 written with two, three and four decimals, from 10 and from
// 15.005 (each angle then rounded by half a unit), take the step they were measured at, whatever
// the rounding makes of the steps between them (0.01 and 0.02 in turn for 0.0125 written with two
// decimals); no step is a gap, every point is counted once, and points merged by two and three
// lose none. With a stretch cut out the gap alone is found, its points counted in (within one where
// the rounding is more than half a step), and the point after it steps at the pattern's step.
TEST(PointScale, RoundedAnglesTakeTheStepTheyWereMeasuredAt) {
  constexpr int kCount = 401;
  for (const double step : {0.01, 0.0125, 0.015, 0.02, 0.025, 0.033, 0.05}) {
    for (const int decimals : {2, 3, 4}) {
      for (const double start : {10.0, 15.005}) {
        SCOPED_TRACE(testing::Message() << "step " << step << ", " << decimals << " decimals, from " << start);
        const std::vector<float> angles = Written(start, step, kCount, decimals);
        const double unit = std::pow(10.0, -decimals);
        const PointScale scale = ScaleOfPoints(Angles(angles), kCount);
        EXPECT_NEAR(MeasuredStepOfPoints(Angles(angles), kCount), step, 1e-4 * step);
        EXPECT_NEAR(scale.step, step, 1e-4 * step);
        if (scale.angles == nullptr) continue;  // written exactly: the grid
        EXPECT_NEAR(scale.resolution, unit, 1e-3 * unit);
        EXPECT_EQ(PointsWithGaps(scale, kCount), kCount);
        EXPECT_EQ(MergedPointCount(scale, kCount, 2), (kCount + 1) / 2);
        EXPECT_EQ(MergedPointCount(scale, kCount, 3), (kCount + 2) / 3);

        // Points 150-219 left out.
        const auto kept = [](int i) { return i < 150 || i >= 220; };
        const std::vector<float> cut = Written(start, step, kCount, decimals, kept);
        const int n = static_cast<int>(cut.size());
        const PointScale gap = ScaleOfPoints(Angles(cut), n);
        ASSERT_NE(gap.angles, nullptr);
        EXPECT_NEAR(gap.step, step, 2.0 * unit / (n - 2));  // the rounding at the gap's two ends
        int gaps = 0;
        for (int i = 2; i <= n; ++i) gaps += GapBeforePoint(gap, i) ? 1 : 0;
        EXPECT_EQ(gaps, 1);
        EXPECT_TRUE(GapBeforePoint(gap, 151));
        EXPECT_NEAR(PointsWithGaps(gap, n), kCount, unit > 0.5 * step ? 1 : 0);
        EXPECT_EQ(StepOfPoint(gap, 151), gap.step);
        EXPECT_TRUE(InGapOfPoints(gap, static_cast<float>(start + 185 * step)));
      }
    }
  }
}

// What rounding, a wander within a step, two scans laid over each other and gaps near an end do
// to the step, the gaps and the points counted: each as the regular scan has them.
TEST(PointScale, RoundingWanderAndOverlapsLeaveTheRegularScan) {
  // 0.02 from 10 with each angle moved by -0.005 to 0.005 at random, written with three decimals.
  std::vector<float> wander;
  unsigned random = 12345;
  for (int i = 0; i <= 600; ++i) {
    random = random * 1103515245u + 12345u;
    const int moved = static_cast<int>((random >> 16) % 11) - 5;
    wander.push_back(static_cast<float>((10000 + 20 * i + moved) / 1000.0));
  }
  const int nw = static_cast<int>(wander.size());
  const PointScale wandering = ScaleOfPoints(Angles(wander), nw);
  EXPECT_NEAR(wandering.step, 0.02f, 4e-5f);
  EXPECT_EQ(PointsWithGaps(wandering, nw), nw);
  EXPECT_EQ(MergedPointCount(wandering, nw, 2), (nw + 1) / 2);

  // Two scans of 0.02, 10-30 and 29.005-49, laid over each other from 29 to 30.
  std::vector<float> scans;
  for (int i = 0; i <= 1000; ++i) scans.push_back(static_cast<float>((10000 + 20 * i) / 1000.0));
  for (int i = 0; i <= 999; ++i) scans.push_back(static_cast<float>((29005 + 20 * i) / 1000.0));
  std::sort(scans.begin(), scans.end());
  const int ns = static_cast<int>(scans.size());
  const PointScale overlap = ScaleOfPoints(Angles(scans), ns);
  EXPECT_NEAR(overlap.step, 0.02f, 5e-6f);
  EXPECT_EQ(PointsWithGaps(overlap, ns), ns);

  // 10.00-12.00 by 0.02, then 12.50, 12.52 and 15.00: two gaps near the end; and its mirror.
  std::vector<float> end = Lines(12.0f, [](float) { return false; });
  end.insert(end.end(), {12.5f, 12.52f, 15.0f});
  std::vector<float> start = {10.0f, 12.48f, 12.5f};
  for (int i = 0; i <= 100; ++i) start.push_back(static_cast<float>(1300 + 2 * i) / 100.0f);
  for (const auto& [name, angles, in_gap] : {std::tuple{"end", end, 12.25f}, std::tuple{"start", start, 11.0f}}) {
    SCOPED_TRACE(name);
    const int n = static_cast<int>(angles.size());
    const PointScale scale = ScaleOfPoints(Angles(angles), n);
    EXPECT_NEAR(scale.step, 0.02f, 1e-6f);
    EXPECT_EQ(PointsWithGaps(scale, n), 251);
    EXPECT_TRUE(InGapOfPoints(scale, in_gap));
    EXPECT_TRUE(InGapOfPoints(scale, 13.5f) || InGapOfPoints(scale, 12.75f));
    for (int i = 2; i <= n; ++i) {
      if (GapBeforePoint(scale, i)) {
        EXPECT_NEAR(StepOfPoint(scale, i), 0.02f, 1e-6f) << i;
      }
    }
    EXPECT_NEAR(AngleOfPoint(scale, n + 1) - AngleOfPoint(scale, n), 0.02f, 1e-5f);
    EXPECT_NEAR(AngleOfPoint(scale, 1) - AngleOfPoint(scale, 0), 0.02f, 1e-5f);
  }
}

// Small patterns whose points, gaps and merged points can be counted by hand.
TEST(PointScale, GapsAndMergedPointsCountedByHand) {
  // 10.00-10.98 by 0.02, then 11.03, 11.05, 11.09: a gap before 11.03 (0.05, more than 0.03 and
  // the 0.01 of the rounding), two points missing (0.05 is two and a half steps, 2.5 rounded
  // away from 0), 0.04 no gap (not more than 0.03 by more than 0.01). Merged by 4: 12 groups of
  // 10.00-10.94, 10.96 and 10.98 (their places 51 and 52 missing), 11.03, 11.05 and 11.09.
  std::vector<float> a = Lines(10.98f, [](float) { return false; });
  a.insert(a.end(), {11.03f, 11.05f, 11.09f});
  const int n = static_cast<int>(a.size());
  ASSERT_EQ(n, 53);
  const PointScale scale = ScaleOfPoints(Angles(a), n);
  EXPECT_NEAR(scale.step, 0.02f, 1e-6f);
  EXPECT_TRUE(GapBeforePoint(scale, 51));
  EXPECT_FALSE(GapBeforePoint(scale, 53));
  EXPECT_EQ(PointsWithGaps(scale, n), 55);
  const MergedPoints merged = MergeGroupsOfPoints(scale, n, 4);
  EXPECT_EQ(merged.count, 14);
  EXPECT_EQ(merged.group[48], 12);
  EXPECT_EQ(merged.group[50], 13);
  EXPECT_EQ(merged.group[51], 14);
  EXPECT_EQ(merged.group[53], 14);
  // 10.96 and 10.98 hold places 49-52 of 10.96-11.02: their merged point stands at 10.99.
  EXPECT_NEAR(merged.shift[13], 0.02f, 1e-6f);
  EXPECT_EQ(merged.shift[12], 0.0f);
  EXPECT_EQ(merged.shift[14], 0.0f);  // the last group ends where the points end
  // Whatever the step, a merged point on either side of the gap; without it, 50 points merge
  // into two up to a step of 49.
  EXPECT_EQ(LargestPointStepKeepingTwo(scale, n, 9999), 9999);
  EXPECT_EQ(MergedPointCount(scale, n, 9999), 2);
  const MergedPoints by_nine = MergeGroupsOfPoints(scale, n, 9);  // places 46-54 cut by the gap
  EXPECT_EQ(by_nine.count, 8);
  EXPECT_EQ(by_nine.group[50], 6);
  EXPECT_EQ(by_nine.group[51], 7);
  EXPECT_EQ(by_nine.group[53], 8);
  // Each side of the gap holds its own places of the group, 46-50 and 53-54: midway between.
  EXPECT_EQ(by_nine.shift[6], 0.0f);
  EXPECT_EQ(by_nine.shift[7], 0.0f);
  const PointScale before_gap = ScaleOfPoints(Angles(a), 50);
  EXPECT_EQ(LargestPointStepKeepingTwo(before_gap, 50, 9999), 49);
  EXPECT_EQ(MergedPointCount(before_gap, 50, 49), 2);
  EXPECT_EQ(MergedPointCount(before_gap, 50, 50), 1);

  // Three points 10.00, 10.02, 10.50: the step 0.02, a gap of 23 missing points.
  const PointScale three = ScaleOfPoints(Angles({10.0f, 10.02f, 10.5f}), 3);
  EXPECT_NEAR(three.step, 0.02f, 1e-6f);
  EXPECT_TRUE(GapBeforePoint(three, 3));
  EXPECT_EQ(PointsWithGaps(three, 3), 26);
  EXPECT_NEAR(StepOfPoint(three, 3), 0.02f, 1e-6f);
  // The gap lies above its first missing grid angle, 10.04, as EXRG from it does.
  const float first_missing = 2.0f * three.step + three.start;
  EXPECT_FALSE(InGapOfPoints(three, first_missing));
  EXPECT_TRUE(InGapOfPoints(three, std::nextafter(first_missing, 11.0f)));

  // A first line alone before a gap, merged by 2: it makes a point of its own, in the middle of
  // its places as in the whole pattern (10.01), and so does a last line alone after a gap.
  const auto left_out = [](float x) { return (x > 10.01f && x < 11.99f) || (x > 13.01f && x < 13.99f); };
  std::vector<float> alone = Lines(14.0f, left_out);
  const int na = static_cast<int>(alone.size());
  const PointScale lone = ScaleOfPoints(Angles(alone), na);
  const MergedPoints by_two = MergeGroupsOfPoints(lone, na, 2);
  EXPECT_EQ(by_two.group[1], 1);
  EXPECT_EQ(by_two.group[2], 2);
  EXPECT_NEAR(by_two.shift[1], 0.01f, 1e-6f);
  EXPECT_EQ(by_two.group[na], by_two.count);
  EXPECT_EQ(by_two.group[na - 1], by_two.count - 1);
  EXPECT_EQ(by_two.shift[static_cast<std::size_t>(by_two.count)], 0.0f);  // 14.00 alone at the end
  EXPECT_NEAR(by_two.shift[static_cast<std::size_t>(by_two.count - 1)], 0.01f, 1e-6f);  // 13.00 of 13.00-13.02
}

// The steps past the last point follow steps that rise towards the end (by 0.0005 a step from
// 0.02, written with four decimals), where the pattern's step, their mean, lies well below them.
TEST(PointScale, StepsPastTheEndFollowRisingSteps) {
  std::vector<float> a = {10.0f};
  for (int i = 0; i < 40; ++i) a.push_back(static_cast<float>(std::round((a.back() + 0.02 + 0.0005 * i) * 1e4) / 1e4));
  const int n = static_cast<int>(a.size());
  const PointScale scale = ScaleOfPoints(Angles(a), n);
  ASSERT_NE(scale.angles, nullptr);
  const float last_steps = (a[40] - a[32]) / 8.0f;  // the mean of the last eight, 0.03775
  EXPECT_NEAR(StepOfPoint(scale, n + 1), last_steps, 1e-5f);
  EXPECT_NEAR(AngleOfPoint(scale, n + 1), a[40] + last_steps, 1e-4f);
  EXPECT_GT(StepOfPoint(scale, n + 1), scale.step + 0.005f);
  EXPECT_NEAR(StepOfPoint(scale, 1), (a[8] - a[0]) / 8.0f, 1e-5f);
}

// The last decimal the values tell, where the file tells none: the coarsest unit every angle
// stands on (15.055 needs the third decimal), no finer than single precision tells at the angles
// (50.00000 to 60.00100 every 0.10001: the fifth decimal lies below it at 60).
TEST(PointScale, WrittenResolutionIsTheCoarsestUnitEveryAngleStandsOn) {
  std::vector<float> fine;
  for (int i = 0; i <= 100; ++i) fine.push_back(static_cast<float>((5000000 + 10001 * i) / 100000.0));
  ASSERT_EQ(fine.back(), 60.001f);
  const struct {
    const char* name;
    std::vector<float> angles;
    float resolution;
  } cases[] = {
      {"15.02, 15.04, 15.055", {15.02f, 15.04f, 15.055f}, 0.001f},
      {"15.02, 15.04, 15.06", {15.02f, 15.04f, 15.06f}, 0.01f},
      {"15, 16, 17", {15.0f, 16.0f, 17.0f}, 1.0f},
      {"50.00000 to 60.00100 every 0.10001", fine, 1e-4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(WrittenResolution(Angles(c.angles), static_cast<int>(c.angles.size())), c.resolution);
  }
}

// Three steps of 0.04 in a row in a 0.02 scan from 10.005 written with three decimals (three lines
// left out, every second one) are a stretch where the points grow sparser, no gap: the 98 lines
// count as 98 points.
TEST(PointScale, ThreeLongStepsInARowAreNoGap) {
  const std::vector<float> angles = Written(10.005, 0.02, 101, 3, [](int i) { return i != 50 && i != 52 && i != 54; });
  const int n = static_cast<int>(angles.size());
  ASSERT_EQ(n, 98);
  const PointScale scale = ScaleOfPoints(Angles(angles), n, 0.0f, 0.001f);
  EXPECT_NEAR(scale.step, 0.02f, 1e-6f);
  for (int i = 2; i <= n; ++i) EXPECT_FALSE(GapBeforePoint(scale, i)) << i;
  EXPECT_EQ(PointsWithGaps(scale, n), 98);
}

// Every angle from the lowest the first point holds on lies in exactly one point, or between the
// two points beside a gap, and the point that holds it rises with it: from below the first point
// to past the last, at `samples` angles from each lowest edge found up, a few units in the last
// place about each edge included. Returns the point each own angle lies in, by own point.
std::vector<int> ExpectEveryAngleInOnePoint(const PointScale& scale, float from, float to) {
  std::vector<int> held(static_cast<std::size_t>(scale.count) + 1, 0);
  int first_before = std::numeric_limits<int>::min();
  int last_before = std::numeric_limits<int>::min();
  bool in_points = false;
  const auto check = [&](float angle) {
    const int first = FirstPointFrom(scale, angle);
    const int last = LastPointTo(scale, angle);
    EXPECT_GE(first, first_before) << std::hexfloat << angle;
    EXPECT_GE(last, last_before) << std::hexfloat << angle;
    first_before = first;
    last_before = last;
    if (last >= 1) in_points = true;
    if (!in_points) {
      EXPECT_EQ(first, 1) << std::hexfloat << angle;
      EXPECT_EQ(last, 0) << std::hexfloat << angle;
      return;
    }
    if (first != last) {
      // Beside a gap only.
      EXPECT_EQ(first, last + 1) << std::hexfloat << angle;
      EXPECT_TRUE(first >= 2 && first <= scale.count && GapBeforePoint(scale, first)) << std::hexfloat << angle;
      EXPECT_EQ(PointHolding(scale, angle, 0.0f), 0);
      return;
    }
    EXPECT_EQ(PointHolding(scale, angle, 0.0f), first) << std::hexfloat << angle;
  };
  for (int k = 0;; ++k) {
    const float angle = from + 0.0005f * static_cast<float>(k);
    if (angle > to) break;
    float near = angle;
    for (int ulp = 0; ulp < 3; ++ulp) near = std::nextafter(near, 0.0f);
    for (int ulp = -3; ulp <= 3; ++ulp, near = std::nextafter(near, 1000.0f)) check(near);
  }
  for (int i = 1; i <= scale.count; ++i) {
    const float own = AngleOfPoint(scale, i);
    held[static_cast<std::size_t>(i)] = FirstPointFrom(scale, own) == LastPointTo(scale, own) ? FirstPointFrom(scale, own) : 0;
  }
  return held;
}

// Each own point holds its own angle.
void ExpectOwnAnglesHeld(const PointScale& scale) {
  const std::vector<int> held = ExpectEveryAngleInOnePoint(scale, AngleOfPoint(scale, 1) - 0.05f,
                                                           AngleOfPoint(scale, scale.count) + 0.05f);
  for (int i = 1; i <= scale.count; ++i) EXPECT_EQ(held[static_cast<std::size_t>(i)], i) << i;
}

// A rounded scan whose steps alternate (0.0125 written with two decimals: 0.01 and 0.02), with
// a gap and without: every angle lies in one point or in the gap, and in the point nearest to it
// (the edge between two points lies midway between them), from the first point's lowest angle
// to past the last point, the points rising with the angle.
TEST(PointScale, EveryAngleOfAnAlternatingScanLiesInOnePoint) {
  const std::vector<float> whole = Written(10.0, 0.0125, 401, 2);
  const std::vector<float> gap = Written(10.0, 0.0125, 401, 2, [](int i) { return i < 150 || i >= 220; });
  for (const auto& [name, angles] : {std::pair{"whole", whole}, std::pair{"a gap", gap}}) {
    SCOPED_TRACE(name);
    const int n = static_cast<int>(angles.size());
    const PointScale scale = ScaleOfPoints(Angles(angles), n);
    ASSERT_NE(scale.angles, nullptr);
    ExpectOwnAnglesHeld(scale);
    // An angle between a point and its neighbour across the longer step lies in the nearer.
    for (int i = 1; i < n; ++i) {
      const float a = AngleOfPoint(scale, i);
      const float b = AngleOfPoint(scale, i + 1);
      if (GapBeforePoint(scale, i + 1)) continue;
      EXPECT_EQ(PointHolding(scale, a + 0.45f * (b - a), 0.0f), i) << a;
      EXPECT_EQ(PointHolding(scale, a + 0.55f * (b - a), 0.0f), i + 1) << a;
    }
  }
}

// Finer last (or first) lines than the steps before them keep their own points: 20.00-21.18 by
// 0.02, then 21.185, 21.19, 21.195 and 21.2 hold each its own angles, to the midway between each
// two, and the points past the last carry on from it; a region to 40.014 among 40.000, 40.005 …
// 40.020 holds 40.015, which lies within half a step of its end, and not 40.020.
TEST(PointScale, FinerEndLinesKeepTheirOwnPoints) {
  std::vector<float> last = Written(20.0, 0.02, 60, 2);
  last.insert(last.end(), {21.185f, 21.19f, 21.195f, 21.2f});
  std::vector<float> first = {10.0f, 10.005f, 10.01f, 10.015f};
  for (const float a : Written(10.02, 0.02, 60, 2)) first.push_back(a);
  for (const auto& [name, angles] : {std::pair{"last", last}, std::pair{"first", first}}) {
    SCOPED_TRACE(name);
    const int n = static_cast<int>(angles.size());
    const PointScale scale = ScaleOfPoints(Angles(angles), n);
    ASSERT_NE(scale.angles, nullptr);
    ExpectOwnAnglesHeld(scale);
  }
  const int n = static_cast<int>(last.size());
  const PointScale scale = ScaleOfPoints(Angles(last), n);
  EXPECT_EQ(LastPointTo(scale, 21.1974f), n - 1);
  EXPECT_EQ(FirstPointFrom(scale, 21.1976f), n);
  EXPECT_EQ(FirstPointFrom(scale, 21.1876f), n - 2);

  std::vector<float> region = Written(39.0, 0.02, 51, 2);
  region.insert(region.end(), {40.005f, 40.01f, 40.015f, 40.02f});
  const int m = static_cast<int>(region.size());
  const PointScale end = ScaleOfPoints(Angles(region), m, 0.0f, 0.001f);
  EXPECT_EQ(LastPointReached(end, 40.014f), m - 1);
  EXPECT_EQ(AngleOfPoint(end, FirstPointReached(end, 39.99f)), 39.98f);  // half a step below the start
  EXPECT_EQ(LastPointReached(end, 40.017f), m - 1);
  EXPECT_EQ(LastPointReached(end, 40.0175f), m);  // half a step below 40.020
}

// A region's end exactly half a step from a point holds it, decided on the values as written:
// the same at every angle, on the grid of the points 15-90 by 0.02 and on points at their own
// angles (the same points with a gap from 91 on): `EXRG 20.01 20.05` holds 20.00 to 20.06 as `EXRG
// 50.01 50.05` holds 50.00 to 50.06, and eight regions e to e + 0.3 each the points 0.01 below e
// and 0.01 above e + 0.3; an end a unit of the third decimal short of that holds neither.
TEST(PointScale, ARegionEndHalfAStepFromAPointHoldsItAtEveryAngle) {
  std::vector<float> angles = Written(15.0, 0.02, 3751, 2);
  const PointScale grid = ScaleOfPoints(Angles(angles), 3751);
  ASSERT_EQ(grid.angles, nullptr);
  std::vector<float> with_gap = angles;
  with_gap.insert(with_gap.end(), {92.0f, 92.02f, 92.04f});
  const PointScale own = ScaleOfPoints(Angles(with_gap), static_cast<int>(with_gap.size()));
  ASSERT_NE(own.angles, nullptr);
  // The point at `hundredths`/100 degrees.
  const auto point = [](int hundredths) { return (hundredths - 1500) / 2 + 1; };
  for (const PointScale* scale : {&grid, &own}) {
    SCOPED_TRACE(scale == &grid ? "grid" : "own angles");
    for (const int e : {1501, 2001, 2639, 3333, 4117, 5001, 6789, 8961}) {
      SCOPED_TRACE(e);
      const float from = static_cast<float>(e / 100.0);
      const float to = static_cast<float>((e + 30) / 100.0);
      EXPECT_EQ(FirstPointReached(*scale, from), point(e - 1));
      EXPECT_EQ(LastPointReached(*scale, to), point(e + 31));
      EXPECT_EQ(FirstPointReached(*scale, static_cast<float>((10 * e + 1) / 1000.0)), point(e + 1));
      EXPECT_EQ(LastPointReached(*scale, static_cast<float>((10 * e + 299) / 1000.0)), point(e + 29));
    }
  }
}

}  // namespace
}  // namespace torval
