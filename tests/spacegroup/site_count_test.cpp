#include "spacegroup/site_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "console/console.h"
#include "spacegroup/sg_test_util.h"
#include "spacegroup/spacegroup_library.h"

namespace torval {
namespace {

using test::Build;
using test::Group;

// Orders of site symmetry worked out by hand: the general multiplicity of the group over the
// multiplicity of the Wyckoff position.
TEST(SiteSymmetryCount, OrderOfTheSiteSymmetry) {
  struct Case {
    const char* symbol;
    std::array<float, 7> cell;
    float x, y, z;
    int order;
  };
  const std::array<float, 7> rutile{0, 4.5937f, 4.5937f, 2.9587f, 90, 90, 90};
  const std::array<float, 7> anglesite{0, 8.482f, 5.398f, 6.959f, 90, 90, 90};
  const std::array<float, 7> quartz{0, 4.916f, 4.916f, 5.4054f, 90, 90, 120};
  const Case cases[] = {
      {"P 42/M N M", rutile, 0.0f, 0.0f, 0.0f, 8},           // 2a, 16 / 2
      {"P 42/M N M", rutile, 0.3048f, 0.3048f, 0.0f, 4},     // 4f, 16 / 4
      {"P 42/M N M", rutile, 1.3048f, -0.6952f, 2.0f, 4},    // the same site a cell away
      {"P 42/M N M", rutile, 0.13f, 0.29f, 0.41f, 1},        // 16k
      // Just off a cell edge the images lie a cell away from the site as reduced: 0.0006 Å from
      // 4f, 0.0005 Å from 2a, and likewise at the far edge and about the half cell.
      {"P 42/M N M", rutile, 0.3048f, 0.3048f, -0.0002f, 4},
      {"P 42/M N M", rutile, 0.3048f, 0.3048f, 0.9998f, 4},
      {"P 42/M N M", rutile, 0.0001f, 0.0f, 0.0f, 8},
      {"P 42/M N M", rutile, -0.0001f, 0.0001f, 0.0f, 8},
      {"P 42/M N M", rutile, 0.4999f, 0.5f, 0.5001f, 8},
      {"P 42/M N M", rutile, 0.8048f, 0.1952f, 0.5002f, 4},  // 4f about (1/2, 1/2, 1/2)
      {"P N M A", anglesite, 0.1879f, 0.25f, 0.1673f, 2},    // 4c, 8 / 4
      {"P N M A", anglesite, 0.081f, 0.0272f, 0.8086f, 1},   // 8d
      {"P 32 2 1", quartz, 0.4697f, 0.0f, 2.0f / 3.0f, 2},   // 3a (x, 0, 2/3), 6 / 3
      {"P 32 2 1", quartz, 0.4697f, 0.0f, 1.0f / 6.0f, 2},   // 3b (x, 0, 1/6)
      {"P 32 2 1", quartz, 0.4697f, -0.0001f, -1.0f / 3.0f, 2},  // 3a a cell below
      {"F M 3 M", {0, 5.64f, 5.64f, 5.64f, 90, 90, 90}, 0.5f, 0.5f, 0.5f, 48},  // 4b, 192 / 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const Group g = Build(c.symbol, c.cell);
    EXPECT_EQ(SiteSymmetryCount(c.x, c.y, c.z, g.operators, g.count, g.metric), c.order)
        << c.x << " " << c.y << " " << c.z;
  }
}

TEST(SiteSymmetryCount, SiteThatIsNoNumberAndGroupWithoutOperators) {
  const Group g = Build("P 42/M N M", {0, 4.5937f, 4.5937f, 2.9587f, 90, 90, 90});
  EXPECT_EQ(SiteSymmetryCount(std::nanf(""), 0.0f, 0.0f, g.operators, g.count, g.metric), 1);
  EXPECT_EQ(SiteSymmetryCount(0.0f, std::numeric_limits<float>::infinity(), 0.0f, g.operators, g.count, g.metric), 1);
  EXPECT_EQ(SiteSymmetryCount(0.0f, 0.0f, 0.0f, g.operators, 0, g.metric), 0);
}

// MapsOnto measures in double precision up to 1024 cells from the origin and weighs a point
// beyond, or one that is no number, against none: a copy 1023 cells away is the place itself
// (1023.1 in single precision is 0.00002 of a cell, 0.0002 Angstrom, off 0.1), one 1024 or
// 2^21 cells away is no place, though it would be in exact arithmetic.
TEST(MapsOnto, DoublePrecisionWithinTheFarthestCoordinate) {
  const Group g = Build("F M 3 M", {0, 10.0f, 10.0f, 10.0f, 90, 90, 90});
  const auto& identity = g.operators[1];
  const std::array<float, 4> place{0.0f, 0.1f, 0.05f, 0.02f};
  EXPECT_TRUE(MapsOnto(identity, {0.0f, 1023.1f, 0.05f, 0.02f}, place, g.metric));
  EXPECT_TRUE(MapsOnto(identity, place, {0.0f, 0.1f, -1023.95f, 0.02f}, g.metric));
  EXPECT_FALSE(MapsOnto(identity, {0.0f, 1024.1f, 0.05f, 0.02f}, place, g.metric));
  EXPECT_FALSE(MapsOnto(identity, place, {0.0f, 0.1f, 0.05f, -1024.0f}, g.metric));
  EXPECT_FALSE(MapsOnto(identity, {0.0f, 2097152.0f, 2097152.0f, 2097152.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, g.metric));
  EXPECT_FALSE(MapsOnto(identity, {0.0f, std::nanf(""), 0.05f, 0.02f}, place, g.metric));
  // 0.0199 Angstrom off across the cell's face is on the place; 0.0201 is not.
  EXPECT_TRUE(MapsOnto(identity, {0.0f, 0.1f, 0.05f, 0.99901f}, {0.0f, 0.1f, 0.05f, 0.001f}, g.metric));
  EXPECT_FALSE(MapsOnto(identity, {0.0f, 0.1f, 0.05f, 0.99899f}, {0.0f, 0.1f, 0.05f, 0.001f}, g.metric));
}

}  // namespace
}  // namespace torval
