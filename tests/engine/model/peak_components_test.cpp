/*
 * Checks the Gaussian and Lorentzian parts of a peak shape and their slopes at a given offset. The
 * outputs are xl = x/√(ln 2), g = exp(−x²), l = 1/(1 + xl²) and two slopes, where dg is taken by x
 * but dl by xl. Known values, symmetry with numerical slopes, and far offsets are tested in turn.
 */
#include "engine/model/peak_components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace torval {
namespace {

struct ComponentCase {
  float x;
  float xl, g, l, dg, dl;
};

// Values rounded to single precision; the tolerance allows one or two units in the last place.
TEST(PseudoVoigtComponents, KnownOffsets) {
  const ComponentCase cases[] = {
      {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
      {1.0f, 1.2011224f, 0.36787945f, 0.40938389f, -0.73575890f, -0.40260464f},
      {-1.0f, -1.2011224f, 0.36787945f, 0.40938389f, 0.73575890f, 0.40260464f},
      // sqrt(ln 2): both shapes at half height, xl = 1.
      {0.8325546f, 1.0f, 0.49999997f, 0.5f, -0.83255455f, -0.5f},
  };
  for (const ComponentCase& c : cases) {
    // No expected value is −9, so an output left unwritten fails.
    float xl = -9, g = -9, l = -9, dg = -9, dl = -9;
    PseudoVoigtComponents(c.x, xl, g, l, dg, dl);
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(xl, c.xl, 2e-7f);
    EXPECT_NEAR(g, c.g, 1e-7f);
    EXPECT_NEAR(l, c.l, 1e-7f);
    EXPECT_NEAR(dg, c.dg, 2e-7f);
    EXPECT_NEAR(dl, c.dl, 2e-7f);
  }
}

TEST(PseudoVoigtComponents, SymmetryAndSlopesAgreeWithDifferences) {
  for (float x : {0.1f, 0.37f, 0.9f, 1.7f, 2.5f}) {
    float xl, g, l, dg, dl, xl2, g2, l2, dg2, dl2;
    PseudoVoigtComponents(x, xl, g, l, dg, dl);
    PseudoVoigtComponents(-x, xl2, g2, l2, dg2, dl2);
    EXPECT_EQ(g, g2);
    EXPECT_EQ(l, l2);
    EXPECT_EQ(dg, -dg2);
    EXPECT_EQ(dl, -dl2);
    // Central differences in double of the defining formulas.
    const double h = 1e-4, xd = x, xld = 1.2011224 * xd;
    const double dg_num = (std::exp(-(xd + h) * (xd + h)) - std::exp(-(xd - h) * (xd - h))) / (2 * h);
    // The step is made in xl, not x, because dl = −2·xl·l². At x = 1 that is −0.4026.
    const double dl_num = (1 / (1 + (xld + h) * (xld + h)) - 1 / (1 + (xld - h) * (xld - h))) / (2 * h);
    EXPECT_NEAR(dg, dg_num, 1e-6);
    EXPECT_NEAR(dl, dl_num, 1e-6);
    // L is 1/(1 + x²/ln 2).
    EXPECT_NEAR(l, 1.0 / (1.0 + xd * xd / std::log(2.0)), 1e-6);
  }
}

TEST(PseudoVoigtComponents, LargeOffsetsUnderflowQuietly) {
  for (float x : {12.0f, 100.0f, 1.0e4f}) {
    float xl, g, l, dg, dl;
    PseudoVoigtComponents(x, xl, g, l, dg, dl);
    EXPECT_EQ(g, 0.0f);
    // −0 and 0 compare equal, so the sign of the zero is not tested.
    EXPECT_EQ(dg, -0.0f);
    EXPECT_TRUE(std::isfinite(l));
    EXPECT_NEAR(l * x * x / std::log(2.0f), 1.0f, 1e-2f);
    // The product equals (xl²/(1 + xl²))², which at x = 12 is 0.9904, so a smaller first offset
    // such as 11 would miss the tolerance.
    EXPECT_NEAR(dl * xl * xl * xl / -2.0f, 1.0f, 1e-2f);
  }
}

}  // namespace
}  // namespace torval
