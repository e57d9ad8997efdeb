/*
 * Checks that a cell is forced to the shape its Laue class demands and that the reciprocal metric
 * in gstar follows from the forced cell. Constrain loads the shared g_current_phase_symmetry and
 * runs the engine once; G, Cell and InvD2 then read the result from that same global, so they
 * describe the latest Constrain call. Refused input is recognised by status 1 and a metric still
 * at zero.
 */
#include "engine/symmetry/cell_constraints.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/state.h"

namespace torval {
namespace {

// Clearing first leaves gstar at zero, which lets the tests tell entries that were never written.
// The cell moves from index 0 to 5 here to index 1 to 6 in the engine, and status starts at -1 so
// that a 0 must come from the call.
int Constrain(int code, int axis, std::array<float, 6> cell) {
  ClearEngineCommons();
  g_current_phase_symmetry.laue_code = code;
  g_current_phase_symmetry.unique_axis = axis;
  for (int i = 0; i < 6; ++i) g_current_phase_symmetry.cell[i + 1] = cell[i];
  int status = -1;
  ConstrainCellToLaueClass(status);
  return status;
}

float G(int r, int c) { return g_current_phase_symmetry.gstar[r][c]; }
float Cell(int i) { return g_current_phase_symmetry.cell[i]; }

// 1/d² of (h, k, l) from the metric.
double InvD2(int h, int k, int l) {
  // Each cross term is added once, so the off-diagonal entries of gstar already hold the factor 2,
  // as in G(1,2) = 2 a* b* cos γ*.
  return G(1, 1) * h * h + G(2, 2) * k * k + G(3, 3) * l * l + G(1, 2) * h * k + G(1, 3) * h * l + G(2, 3) * k * l;
}

TEST(CellConstraints, ConstrainsByLaueClass) {
  ASSERT_EQ(Constrain(5, 0, {4.0f, 4.3f, 6.0f, 90.0f, 90.0f, 91.0f}), 0);
  EXPECT_EQ(Cell(2), 4.0f);
  EXPECT_EQ(Cell(6), 90.0f);
  EXPECT_FLOAT_EQ(G(1, 1), 0.0625f);
  EXPECT_FLOAT_EQ(G(2, 2), 0.0625f);
  EXPECT_FLOAT_EQ(G(3, 3), 1.0f / 36.0f);
  EXPECT_EQ(G(1, 2), 0.0f);
  EXPECT_EQ(G(2, 1), 0.0f);  // lower triangle never written

  ASSERT_EQ(Constrain(9, 0, {4.9f, 5.0f, 5.4f, 90.0f, 90.0f, 90.0f}), 0);
  EXPECT_EQ(Cell(6), 120.0f);
  // With γ* = 60 degrees and a* = b*, the doubled cross term 2 a* b* cos 60 equals a*², hence
  // equal entries.
  EXPECT_NEAR(G(1, 2), G(1, 1), 1e-7);
  EXPECT_NEAR(G(1, 1), 4.0 / (3.0 * 4.9 * 4.9), 1e-7);
  EXPECT_NEAR(G(1, 3), 0.0, 1e-8);

  // One length and one angle survive: a = 5 replaces b and c, and α = 80 replaces β and γ.
  ASSERT_EQ(Constrain(7, 0, {5.0f, 6.0f, 7.0f, 80.0f, 70.0f, 60.0f}), 0);
  EXPECT_EQ(Cell(3), 5.0f);
  EXPECT_EQ(Cell(5), 80.0f);
  EXPECT_FLOAT_EQ(G(1, 2), G(1, 3));
  EXPECT_FLOAT_EQ(G(1, 3), G(2, 3));

  ASSERT_EQ(Constrain(14, 0, {5.43f, 1.0f, 2.0f, 70.0f, 80.0f, 100.0f}), 0);
  EXPECT_NEAR(InvD2(1, 2, 3), 14.0 / (5.43 * 5.43), 1e-6);

  // Only the angle at the unique axis is kept: axis 2 keeps β = 110 and resets 95 and 85 to 90.
  // Axis 3 below keeps γ instead, which makes G(1,3) and G(2,3) vanish.
  ASSERT_EQ(Constrain(2, 2, {5.0f, 6.0f, 7.0f, 95.0f, 110.0f, 85.0f}), 0);
  EXPECT_EQ(Cell(4), 90.0f);
  EXPECT_EQ(Cell(5), 110.0f);
  EXPECT_EQ(Cell(6), 90.0f);
  EXPECT_EQ(G(1, 2), 0.0f);
  EXPECT_EQ(G(2, 3), 0.0f);
  EXPECT_NEAR(G(1, 3), 2.0 * std::sqrt(G(1, 1) * G(3, 3)) * std::cos(70.0 * M_PI / 180.0), 1e-6);  // cos β* = −cos β
  ASSERT_EQ(Constrain(2, 3, {5.0f, 6.0f, 7.0f, 95.0f, 110.0f, 85.0f}), 0);
  EXPECT_EQ(G(1, 3), 0.0f);
  EXPECT_EQ(G(2, 3), 0.0f);

  ASSERT_EQ(Constrain(1, 0, {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}), 0);
  EXPECT_NEAR(G(1, 2), 0.0, 1e-8);
}

TEST(CellConstraints, TriclinicMetricMatchesTheDirectCell) {
  // d-spacings from the metric against the volume formula of the direct cell.
  ASSERT_EQ(Constrain(1, 0, {5.1f, 6.2f, 7.3f, 81.0f, 97.0f, 104.0f}), 0);
  const double d2r = M_PI / 180.0;
  const double a = 5.1, b = 6.2, c = 7.3, al = 81 * d2r, be = 97 * d2r, ga = 104 * d2r;
  const double v = a * b * c * std::sqrt(1 - std::cos(al) * std::cos(al) - std::cos(be) * std::cos(be) - std::cos(ga) * std::cos(ga) +
                                         2 * std::cos(al) * std::cos(be) * std::cos(ga));
  // a*² = (b c sin α / V)²
  EXPECT_NEAR(G(1, 1), std::pow(b * c * std::sin(al) / v, 2), 1e-6);
  EXPECT_NEAR(G(3, 3), std::pow(a * b * std::sin(ga) / v, 2), 1e-6);
}

TEST(CellConstraints, RefusesRejectedSymbolsAndDegenerateCells) {
  ConsoleCapture console;
  ListingCapture listing;
  ASSERT_EQ(Constrain(2, 4, {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f}), 1);
  EXPECT_EQ(console.Text(), "Error K.GT.3\n");
  EXPECT_EQ(G(1, 1), 0.0f);
  // In order: a zero length, a zero angle, angles that add up to 450 degrees, a length that is not
  // a number, and a flat angle of 180.
  const std::array<float, 6> bad[] = {
      {0.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f},   {5.0f, 5.0f, 5.0f, 0.0f, 90.0f, 90.0f},
      {5.0f, 5.0f, 5.0f, 150.0f, 150.0f, 150.0f}, {5.0f, 5.0f, NAN, 90.0f, 90.0f, 90.0f},
      {5.0f, 5.0f, 5.0f, 180.0f, 90.0f, 90.0f},
  };
  for (const auto& cell : bad) {
    // Emptied for each cell, so that a message left by the previous one cannot satisfy the search.
    listing.Clear();
    EXPECT_EQ(Constrain(1, 0, cell), 1);
    EXPECT_EQ(G(1, 1), 0.0f);
    EXPECT_NE(listing.Text().find("CELL PARAMETERS DO NOT DESCRIBE A CELL"), std::string::npos);
  }
  // Rhombohedral axes with α = 120 admit no cell.
  EXPECT_EQ(Constrain(6, 0, {5.0f, 5.0f, 5.0f, 120.0f, 0.0f, 0.0f}), 1);
}

}  // namespace
}  // namespace torval
