#include "engine/model/peak_assignment.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/state.h"

namespace torval {
namespace {

void Range(float start, float step, float end) {
  ClearEngineCommons();
  g_engine_controls.two_theta_start = start;
  g_engine_controls.two_theta_step = step;
  g_engine_controls.two_theta_end = end;
  g_engine_controls.background_range = {0.0f, start, end};  // the range as RELX gives it
  g_engine_controls.peak_range = 4.0f;
  g_engine_controls.asymmetry_limit = 40.0f;
  g_engine_controls.profile_code = 1;
  g_engine_controls.phase_count = 1;
}

// Appends a reflection of `phase` (rows must be added phase by phase).
void AddReflection(int phase, float two_theta, float fwhm) {
  int n = 0;
  for (int p = 1; p <= kMaxPhases; ++p) n += g_reflection_list.reflections_in_phase[p];
  ++n;
  g_reflection_list.reflection_code[n] = (phase << 26) + n;  // the phase in the code's top bits
  g_reflection_list.reflection_profile[n][1] = fwhm;
  g_reflection_list.reflection_profile[n][2] = two_theta;
  ++g_reflection_list.reflections_in_phase[phase];
}

int Assign() {
  int status = -1;
  AssignPeaksToPoints(status);
  return status;
}

TEST(PeakAssignment, OneReflectionReachesItsWindow) {
  Range(10.0f, 0.02f, 12.0f);
  AddReflection(1, 10.5f, 0.1f);
  ASSERT_EQ(Assign(), 0);
  EXPECT_EQ(g_pattern_arrays.point_count, 101);
  for (int i = 1; i <= 101; ++i) EXPECT_EQ(g_pattern_arrays.reflection_range[i], (i >= 6 && i <= 46) ? 8001 : 0) << i;
  // The points the range added read 1.
  EXPECT_EQ(g_pattern_arrays.y_obs[101], 1.0f);
  EXPECT_EQ(g_pattern_arrays.y_background[50], 1.0f);
}

TEST(PeakAssignment, MergesPhasesClipsWindowsAndExcludes) {
  Range(10.0f, 0.02f, 12.0f);
  g_engine_controls.phase_count = 2;
  g_pattern_arrays.point_count = 200;  // a longer measured pattern is cut to the range
  AddReflection(1, 9.0f, 0.1f);        // window wholly before point 1: reaches nothing
  AddReflection(1, 11.0f, 0.1f);
  AddReflection(2, 10.02f, 0.1f);      // window clipped to point 1
  AddReflection(2, 11.0f, 0.1f);       // equal angle: phase 1's row stays first
  AddReflection(2, 13.0f, 0.1f);       // beyond the last point: moved onto it
  g_pattern_setup.excluded_count = 2;
  g_pattern_setup.excluded_from[1] = 11.9f;
  g_pattern_setup.excluded_to[1] = 12.0f;
  g_pattern_setup.excluded_from[2] = 11.5f;  // after a region that reaches the end: applied all the same
  g_pattern_setup.excluded_to[2] = 11.6f;
  ASSERT_EQ(Assign(), 0);
  EXPECT_EQ(g_pattern_arrays.point_count, 101);
  EXPECT_EQ(g_reflection_list.reflection_code[1], (1 << 26) + 1);
  EXPECT_EQ(g_reflection_list.reflection_code[2], (2 << 26) + 3);
  EXPECT_EQ(g_reflection_list.reflection_code[3], (1 << 26) + 2);
  EXPECT_EQ(g_reflection_list.reflection_code[4], (2 << 26) + 4);
  EXPECT_EQ(g_reflection_list.reflections_in_phase[1], 2);  // counts restored
  EXPECT_EQ(g_pattern_arrays.reflection_range[1], 2 * 8000 + 2);
  EXPECT_EQ(g_pattern_arrays.reflection_range[51], 4 * 8000 + 3);
  for (int i = 75; i <= 82; ++i) EXPECT_EQ(g_pattern_arrays.reflection_range[i], i >= 76 && i <= 81 ? 8000 : 0) << i;
  EXPECT_EQ(g_pattern_arrays.reflection_range[96], 8000);
  EXPECT_EQ(g_pattern_arrays.reflection_range[101], 8000);  // the last reflection's point is excluded
}

// A region that holds no point (wholly past the last point or before the first, or with its
// start above its end) counts for nothing: the walk goes on to the regions after it, here the
// one over the last six points (11.9-12.0, points 96-101), which a range extended past the
// pattern's end puts last.
TEST(PeakAssignment, RegionsThatHoldNoPointAreNotApplied) {
  const struct {
    const char* name;
    float from, to;
  } cases[] = {
      {"past the last point", 13.0f, 14.0f},
      {"before the first point", 8.0f, 9.0f},
      {"start above its end, past the last point", 14.0f, 13.0f},
      {"start above its end, inside", 11.0f, 10.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Range(10.0f, 0.02f, 12.0f);
    AddReflection(1, 11.0f, 0.1f);
    g_pattern_setup.excluded_count = 2;
    g_pattern_setup.excluded_from[1] = c.from;
    g_pattern_setup.excluded_to[1] = c.to;
    g_pattern_setup.excluded_from[2] = 11.9f;
    g_pattern_setup.excluded_to[2] = 12.0f;
    ASSERT_EQ(Assign(), 0);
    ASSERT_EQ(g_pattern_arrays.point_count, 101);
    // The reflection at 11 reaches 10.6-11.4: points 31-71.
    for (int i = 1; i <= 101; ++i) {
      const int expected = i >= 96 ? 8000 : (i >= 31 && i <= 71 ? 8001 : 0);
      EXPECT_EQ(g_pattern_arrays.reflection_range[i], expected) << i;
    }
    ExcludedPointSpans spans;
    ASSERT_EQ(FindExcludedPoints(2, PointScale{.start = 10.0f, .step = 0.02f}, 101, spans), 1);
    EXPECT_EQ(spans[0].region, 2);
    EXPECT_EQ(spans[0].first, 96);
    EXPECT_EQ(spans[0].last, 101);
  }
}

// Points at their own angles, 10.00-10.10 and 11.00-11.10 by 0.02 with a gap between (their
// mean step of 0.1 puts no point where one stands): a reflection at 11.04 reaches 11.00-11.08,
// points 7-11; a region over the gap holds none of them, and one from 11.085 holds points 11 and
// 12 and the points the range adds past them at 0.02.
TEST(PeakAssignment, PointsAtTheirOwnAnglesAcrossAGap) {
  Range(10.0f, 0.1f, 11.2f);
  PatternArrays& pa = g_pattern_arrays;
  for (int i = 1; i <= 12; ++i) {
    pa.two_theta[i] = (i <= 6 ? 10.0f : 11.0f) + 0.02f * static_cast<float>((i - 1) % 6);
  }
  pa.own_angle_points = 12;
  pa.point_count = 12;
  AddReflection(1, 11.04f, 0.01f);
  g_pattern_setup.excluded_count = 2;
  g_pattern_setup.excluded_from[1] = 10.2f;
  g_pattern_setup.excluded_to[1] = 10.9f;
  g_pattern_setup.excluded_from[2] = 11.085f;
  g_pattern_setup.excluded_to[2] = 11.2f;
  ASSERT_EQ(Assign(), 0);
  EXPECT_EQ(pa.point_count, 17);  // to 11.20
  for (int i = 1; i <= 17; ++i) {
    const int expected = i >= 11 ? kExcludedRange : (i >= 7 ? 8001 : 0);
    EXPECT_EQ(pa.reflection_range[i], expected) << i;
  }
}

// One rule at both ends of the points (10.00-12.00 by 0.02): a region holds the first point as
// it holds the last, when it reaches it or comes within half a step of it, a point exactly half a
// step beyond its end (10.04 for an end at 10.03) or its start (11.96 for 11.97) held too; one that
// ends short of that holds none.
TEST(PeakAssignment, ARegionHoldsTheFirstPointAsItHoldsTheLast) {
  const struct {
    float from, to;
    int first, last;  // first > last: none
  } cases[] = {
      {9.99f, 10.0f, 1, 1},    {9.0f, 10.0f, 1, 1},     {9.992f, 9.998f, 1, 1}, {9.9f, 10.03f, 1, 3},
      {12.0f, 12.01f, 101, 101}, {12.002f, 12.008f, 101, 101}, {11.97f, 13.0f, 99, 101},
      {9.96f, 9.985f, 1, 0},   {12.015f, 12.04f, 1, 0}, {10.031f, 10.049f, 3, 3},
  };
  Range(10.0f, 0.02f, 12.0f);
  const PointScale scale{.start = 10.0f, .step = 0.02f};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "-" << c.to);
    g_pattern_setup.excluded_count = 1;
    g_pattern_setup.excluded_from[1] = c.from;
    g_pattern_setup.excluded_to[1] = c.to;
    const ExcludedPointSpan span = ExcludedRegionPoints(1, scale, 101);
    if (c.first > c.last) {
      EXPECT_GT(span.first, span.last);
    } else {
      EXPECT_EQ(span.first, c.first);
      EXPECT_EQ(span.last, c.last);
    }
  }
}

// The excluded points are the same whatever order the regions are listed in, a region reaching
// the last point or past it first included.
TEST(PeakAssignment, RegionsExcludeWhateverTheirOrder) {
  const std::vector<std::array<float, 2>> regions = {{11.5f, 13.0f}, {10.3f, 10.4f}, {11.96f, 12.0f}, {9.0f, 10.02f}};
  std::vector<std::vector<std::int32_t>> marks;
  for (const bool reversed : {false, true}) {
    Range(10.0f, 0.02f, 12.0f);
    AddReflection(1, 11.0f, 0.1f);
    g_pattern_setup.excluded_count = static_cast<int>(regions.size());
    for (std::size_t r = 0; r < regions.size(); ++r) {
      const auto& region = regions[reversed ? regions.size() - 1 - r : r];
      g_pattern_setup.excluded_from[r + 1] = region[0];
      g_pattern_setup.excluded_to[r + 1] = region[1];
    }
    ASSERT_EQ(Assign(), 0);
    const auto& range = g_pattern_arrays.reflection_range;
    marks.emplace_back(range.begin() + 1, range.begin() + 102);
  }
  EXPECT_EQ(marks[0], marks[1]);
  for (int i = 1; i <= 101; ++i) {
    const bool excluded = i <= 2 || (i >= 16 && i <= 21) || i >= 76;
    EXPECT_EQ(marks[1][static_cast<std::size_t>(i - 1)] == 8000, excluded) << i;
  }
}

// The windows renewed from the widths and positions the cycles reached: none changes at the
// widths the points were given; wider peaks reach more points, taken up only when asked; peaks so
// wide that 1025 of them reach a point are said as at the start, with the widths reached, and
// the points keep the windows they have.
TEST(PeakAssignment, RenewedWindows) {
  ConsoleCapture console;
  ListingCapture listing;
  Range(10.0f, 0.02f, 12.0f);
  for (int r = 0; r < 1025; ++r) AddReflection(1, 10.1f + 0.0017f * static_cast<float>(r), 0.001f);
  ASSERT_EQ(Assign(), 0);
  const auto assigned = g_pattern_arrays.reflection_range;
  EXPECT_EQ(RenewPeakWindows(true), Renewal::kUnchanged);
  auto& rows = g_reflection_list.reflection_profile;
  rows[1][1] = 0.1f;  // 10.1 ± 0.4 now reaches point 1
  EXPECT_EQ(RenewPeakWindows(false), Renewal::kRenewed);
  EXPECT_EQ(g_pattern_arrays.reflection_range, assigned);
  EXPECT_EQ(RenewPeakWindows(true), Renewal::kRenewed);
  EXPECT_EQ(g_pattern_arrays.reflection_range[1], PackReflectionRange(1, 1));
  const auto renewed = g_pattern_arrays.reflection_range;
  for (int r = 1; r <= 1025; ++r) rows[r][1] = 1.0f;  // every window reaches over the whole range
  console.Clear();
  listing.Clear();
  EXPECT_EQ(RenewPeakWindows(true), Renewal::kCrowded);
  EXPECT_EQ(g_pattern_arrays.reflection_range, renewed);
  EXPECT_EQ(console.Text(), "EXCESSIVE PEAK OVERLAP\n RLIM: with a peak range of 4 (field 1) and the widths and "
                            "positions the cycles reached more than 1024 reflections reach the point at 2theta "
                            "10.00; give a smaller peak range, or narrower peaks (HWTH)\n");
  EXPECT_EQ(listing.Text(), " EXCESSIVE PEAK OVERLAP\n");
}

TEST(PeakAssignment, Failures) {
  ConsoleCapture console;
  ListingCapture listing;
  // 1024 reflections under one point pass; 1025 fail.
  for (int count : {1024, 1025}) {
    Range(10.0f, 0.02f, 12.0f);
    for (int r = 0; r < count; ++r) AddReflection(1, 11.0f, 0.1f);
    console.Clear();
    listing.Clear();
    EXPECT_EQ(Assign(), count == 1024 ? 0 : 1) << count;
    if (count == 1025) {
      // The first point the window of 11 +- 4 x 0.1 reaches lies at 10.60.
      EXPECT_EQ(console.Text(), "EXCESSIVE PEAK OVERLAP\n RLIM: with a peak range of 4 (field 1) more than 1024 "
                                "reflections reach the point at 2theta 10.60; give a smaller peak range, or narrower "
                                "peaks (HWTH)\n");
      EXPECT_EQ(listing.Text(), " EXCESSIVE PEAK OVERLAP\n");
    }
  }
  // Everything excluded.
  Range(10.0f, 0.02f, 12.0f);
  AddReflection(1, 11.0f, 0.01f);
  g_pattern_setup.excluded_count = 1;
  g_pattern_setup.excluded_from[1] = 10.9f;
  g_pattern_setup.excluded_to[1] = 11.1f;
  console.Clear();
  EXPECT_EQ(Assign(), 1);
  EXPECT_EQ(console.Text(), "NO REFLECTIONS FOUND\n every point that a reflection reaches lies in an excluded region "
                            "(EXRG); narrow the excluded regions, or widen the refinement range 10-12\n");
  // No point at all.
  Range(10.0f, 0.02f, 9.0f);
  AddReflection(1, 11.0f, 0.01f);
  console.Clear();
  EXPECT_EQ(Assign(), 1);
  EXPECT_EQ(console.Text(), "NO REFLECTIONS FOUND\n RELX: the refinement range 10-9 (fields 7 and 9) holds no point of "
                            "the pattern; give a start below its end\n");
  // Refined asymmetry with the lowest reflection at the limit.
  for (int profile : {1, 4}) {
    Range(30.0f, 0.02f, 50.0f);
    AddReflection(1, 40.0f, 0.1f);
    g_engine_controls.profile_code = profile;
    g_refinable_parameters.phase_param[1][kPhaseAsymmetry] = 3;
    console.Clear();
    listing.Clear();
    EXPECT_EQ(Assign(), profile == 1 ? 1 : 0);
    if (profile == 1) {
      EXPECT_EQ(console.Text(), " ASYMMETRY PARAMETER USAGE INVALID\n RLIM: an asymmetry limit of 40 (field 4) is "
                                "not above any reflection (the first at 2theta 40.00), and the asymmetry that CASY "
                                "refines acts on none; raise the limit above the low-angle reflections, or set the "
                                "asymmetry codeword in CASY (field 2) to 0\n");
      EXPECT_EQ(listing.Text(), " ASYMMETRY PARAMETER USAGE INVALID\n");
    }
  }
}

}  // namespace
}  // namespace torval
