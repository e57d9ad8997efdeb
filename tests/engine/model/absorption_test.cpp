/*
 * Checks the tabulated A* values against published rows, then the per-angle corrections that
 * SetCylinderAbsorption derives from them. The tests share the global g_absorption_table: a test
 * clears the engine state, calls SetCylinderAbsorption with a muR, then reads the entries back.
 * Those entries hold 1/A*, so comparisons invert them or multiply by A*. Accepted, extrapolated
 * and refused muR values are told apart by the return code and the captured console text.
 */
#include "engine/model/absorption.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "console/console.h"
#include "engine/state.h"
#include "support/test_support.h"

namespace torval {
namespace {

// The constant table follows the defining integral exactly; tabulations of A* in use differ
// from it by up to 1% for μR up to 3 and 3% above.
double Bound(double mu_r) { return mu_r <= 3.0 ? 0.01 : 0.03; }

// Entries are counted from 1 and lie 0.1° apart in θ, so entry k belongs to θ = (k − 1)/10: entry
// 1 is 0°, entry 26 is 2.5° and entry 901 is 90°.
float Entry(int k) { return g_absorption_table.inverse_absorption[static_cast<std::size_t>(k)]; }

// Returns the 1-based node whose muR matches, or 0 when the value lies between nodes. The
// tolerance of 1e-4 absorbs float rounding yet is far below the smallest node spacing of 0.1, so
// two nodes cannot both match.
int NodeOf(float mu_r) {
  for (int i = 1; i <= kCylinderMuRNodeCount; ++i) {
    if (std::fabs(CylinderMuRNode(i) - mu_r) < 1e-4f) return i;
  }
  return 0;
}

TEST(CylinderAStar, GridAndShape) {
  EXPECT_FLOAT_EQ(CylinderMuRNode(3), 0.2f);
  EXPECT_FLOAT_EQ(CylinderMuRNode(81), 8.0f);
  EXPECT_FLOAT_EQ(CylinderMuRNode(82), 9.0f);
  EXPECT_FLOAT_EQ(CylinderMuRNode(93), 20.0f);
  for (int j = 1; j <= kCylinderThetaNodeCount; ++j) {
    const auto& column = kCylinderAStar[static_cast<std::size_t>(j)];
    // Node 1 is muR 0, where nothing is absorbed and A* is exactly 1 at every angle.
    EXPECT_EQ(column[1], 1.0f);
    EXPECT_NEAR(column[2], 1.18f, 0.01f);
    for (int i = 2; i <= kCylinderMuRNodeCount; ++i) {
      EXPECT_GT(column[static_cast<std::size_t>(i)], column[static_cast<std::size_t>(i - 1)]) << i << ' ' << j;
      // A* may stay equal or fall as θ grows, but must rise strictly with muR. The first θ node is
      // skipped because it has no predecessor: the nodes count from 1.
      if (j > 1) {
        EXPECT_LE(column[static_cast<std::size_t>(i)], kCylinderAStar[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i)]);
      }
    }
  }
}

// Published rows of A* (three significant figures) against the table.
TEST(CylinderAStar, AgreesWithPublishedRows) {
  const struct {
    float mu_r;
    float a_star[19];
  } rows[] = {
      {0.2f, {1.4, 1.4, 1.4, 1.4, 1.4, 1.4, 1.39, 1.39, 1.39, 1.39, 1.39, 1.38, 1.38, 1.38, 1.38, 1.38, 1.37, 1.37, 1.37}},
      {1.0f, {5.06, 5.05, 5.01, 4.92, 4.81, 4.68, 4.54, 4.39, 4.24, 4.1, 3.97, 3.84, 3.73, 3.63, 3.55, 3.48, 3.43, 3.4, 3.39}},
      {5.0f, {359, 296, 200, 135, 97.4, 73.3, 57.5, 46.6, 38.7, 32.9, 28.6, 25.2, 22.6, 20.5, 18.8, 17.6, 16.7, 16.1, 15.9}},
      {8.0f, {1530, 974, 507, 299, 200, 144, 109, 85.5, 69.6, 58, 49.5, 43.1, 38.3, 34.3, 31.3, 29, 27.3, 26.1, 25.8}},
      {9.0f, {2200, 1270, 623, 357, 236, 167, 126, 98.1, 79.6, 65.6, 56.3, 48.7, 43.2, 38.6, 35.2, 32.5, 30.6, 29.2, 28.9}},
      {18.0f, {18200, 4860, 1820, 925, 572, 387, 282, 216, 171, 140, 118, 99.7, 88.2, 78, 70.7, 64.9, 60.7, 57.8, 56.8}},
      {19.0f, {21400, 5320, 1960, 991, 610, 412, 300, 229, 181, 148, 124, 105, 93.2, 82.4, 74.7, 68.5, 64.1, 61, 60}},
      {20.0f, {25000, 5790, 2100, 1060, 649, 438, 317, 242, 192, 157, 131, 111, 98.4, 86.8, 78.7, 72.3, 67.6, 64.3, 63.1}},
      // Four-digit values at θ = 0.
      {7.0f, {1022}}, {7.6f, {1311}}, {7.9f, {1474}},
  };
  for (const auto& row : rows) {
    const int i = NodeOf(row.mu_r);
    // A muR missing from the grid would give index 0, which is no node, so the test stops here
    // instead of comparing against it.
    ASSERT_GT(i, 0);
    for (int j = 1; j <= kCylinderThetaNodeCount; ++j) {
      const float published = row.a_star[j - 1];
      // Rows with fewer than 19 values are filled up with zeros by the initializer, so a zero
      // marks the end of the row. The row for muR 7.0 is compared at θ = 0 only.
      if (published == 0.0f) break;
      const float value = kCylinderAStar[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
      // The ratio makes the tolerance relative, which one bound needs to serve values from 1.37 up
      // to 25000.
      EXPECT_NEAR(value / published, 1.0, Bound(row.mu_r)) << "muR " << row.mu_r << " theta node " << j;
    }
  }
  // The four-digit value at μR = 17, θ = 10°.
  EXPECT_NEAR(kCylinderAStar[3][static_cast<std::size_t>(NodeOf(17.0f))] / 1675.0, 1.0, 0.03);
}

TEST(SetCylinderAbsorption, WorkedExamples) {
  const struct {
    float mu_r;
    int entry;
    double a_star;  // published A*, or the value on the spline between knots
    bool warns;
  } cases[] = {
      {0.05f, 1, 1.085, false},  {0.05f, 901, 1.08875, false}, {0.2f, 1, 1.4, false},
      {0.2f, 901, 1.37, false},  {1.0f, 1, 5.06, false},       {1.0f, 451, 4.1, false},
      {1.0f, 901, 3.39, false},  {1.0f, 26, 1 / 0.197754, false}, {20.0f, 1, 25000, false},
      {20.0f, 901, 63.1, false}, {25.0f, 1, 49000, true},      {25.0f, 901, 77.1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mu_r) + " entry " + std::to_string(c.entry));
    ClearEngineCommons();
    ConsoleCapture console;
    ASSERT_EQ(SetCylinderAbsorption(c.mu_r), 0);
    EXPECT_NEAR(1.0 / Entry(c.entry) / c.a_star, 1.0, Bound(c.mu_r));
    // A muR of 25 is past the last node but still succeeds with extrapolated values, so the
    // warning is the only sign of it. Inside the table the console must stay silent.
    if (c.warns) {
      EXPECT_EQ(console.Text(), " *** WARNING mu*R above tabulated values\n");
    } else {
      EXPECT_EQ(console.Text(), "");
    }
  }
}

TEST(SetCylinderAbsorption, NodesAndRangeOfEntries) {
  // The list mixes nodes (0.2, 1.0, 20.0) with values between them, in both the 0.1 and the 1.0
  // spacing.
  for (float mu_r : {0.05f, 0.2f, 0.25f, 1.0f, 2.95f, 7.95f, 8.5f, 13.3f, 20.0f}) {
    ClearEngineCommons();
    // Arbitrary marker values, checked after the call to show that filling the entries leaves the
    // transmission limits alone.
    g_absorption_table.transmission_min = 0.25f;
    g_absorption_table.transmission_max = 0.75f;
    ConsoleCapture console;
    ASSERT_EQ(SetCylinderAbsorption(mu_r), 0);
    for (int k = 1; k <= kAbsorptionEntries; ++k) {
      EXPECT_GT(Entry(k), 0.0f) << mu_r << ' ' << k;
      EXPECT_LE(Entry(k), 1.0f) << mu_r << ' ' << k;
    }
    EXPECT_EQ(g_absorption_table.transmission_min, 0.25f);
    EXPECT_EQ(g_absorption_table.transmission_max, 0.75f);
    const int i = NodeOf(mu_r);
    if (i > 0) {  // on a node the knots are the node's row
      for (int j = 1; j <= kCylinderThetaNodeCount; ++j) {
        const float a = kCylinderAStar[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
        // The θ nodes are 5° apart, which is 50 entries: node 1 maps to entry 1, node 2 to entry
        // 51 and node 19 to entry 901.
        EXPECT_NEAR(Entry(50 * (j - 1) + 1) * a, 1.0f, 1e-5f) << mu_r << ' ' << j;
      }
    }
  }
}

// The table between nodes against the integral itself (tools/gen_cylinder_absorption.py).
TEST(SetCylinderAbsorption, OffGridAgreesWithIntegral) {
  std::ifstream in(test::DataPath("cylinder_astar_reference.txt"));
  ASSERT_TRUE(in.is_open());
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double mu_r = 0, theta = 0, a_star = 0;
    ASSERT_TRUE(fields >> mu_r >> theta >> a_star) << line;
    ClearEngineCommons();
    ASSERT_EQ(SetCylinderAbsorption(static_cast<float>(mu_r)), 0);
    const double tenths = theta * 10.0;
    const int below = static_cast<int>(std::floor(tenths));
    const double w = tenths - below;
    // Interpolates linearly between the two entries around θ. For θ = 12.34°, tenths is 123.4, so
    // entries 124 and 125 are weighted 0.6 and 0.4. At 90° the last entry is used alone, since
    // there is no entry 902 to pair it with.
    const double entry = below >= 900 ? Entry(901) : (1 - w) * Entry(below + 1) + w * Entry(below + 2);
    EXPECT_NEAR(1.0 / entry / a_star, 1.0, Bound(mu_r) / 2) << line;
    ++checked;
  }
  // Without this, a reference file holding only comments or blank lines would pass with nothing
  // compared.
  EXPECT_GT(checked, 0);
}

TEST(SetCylinderAbsorption, FarAboveTableFailsTheRun) {
  ClearEngineCommons();
  ConsoleCapture console;
  EXPECT_EQ(SetCylinderAbsorption(100.0f), 1);
  // The table's last node is muR 20 (nodes 1-81 in steps of 0.1, then 9 to 20 in steps of 1).
  EXPECT_EQ(console.Lines().size(), 3u);
  EXPECT_EQ(console.Lines()[0], " *** WARNING mu*R above tabulated values");
  EXPECT_EQ(console.Lines()[1], " *** ERROR mu*R =  100.0000 gives no valid absorption correction");
  EXPECT_EQ(console.Lines()[2],
            " RLIM: the cylinder muR 100 (field 3) lies beyond the absorption table, which ends at 20; give a muR of "
            "at most 20");
  // A refused muR must leave no partly filled or unusable corrections behind.
  for (int k = 1; k <= kAbsorptionEntries; ++k) EXPECT_EQ(Entry(k), 0.0f);

  ClearEngineCommons();
  // NaN compares false with any limit, so it needs its own case besides the too-large value.
  EXPECT_EQ(SetCylinderAbsorption(std::nanf("")), 1);
}

}  // namespace
}  // namespace torval
