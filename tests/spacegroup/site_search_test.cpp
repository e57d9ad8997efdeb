#include "spacegroup/site_search.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "spacegroup/sg_test_util.h"
#include "spacegroup/spacegroup_library.h"
#include "support/test_support.h"

namespace torval {
namespace {

using test::Build;
using test::Group;

struct Integers {
  int count, fx, fy, fz;
  bool operator==(const Integers&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Integers& i) {
  return out << i.count << " " << i.fx << " " << i.fy << " " << i.fz;
}

Integers Search(const Group& g, float x, float y, float z) {
  const SiteSymmetry s = FindSiteSymmetry({0.0f, x, y, z}, g.operators, g.count, g.metric);
  return {s.count, s.flags[1], s.flags[2], s.flags[3]};
}

// Sites a few hundredths of the cell from a point of higher symmetry on their line or plane,
// where a step of 0.03 lands on that point: the integers of each site's own symmetry, worked
// out from its Wyckoff position (F d -3 m 32e x, x, x and 48f x, 1/8, 1/8; P 63/m m c 6h
// x, 2x, 1/4; P 42/m n m 4f x, x, 0; P 4/n m m 8j 1/4, y, z on the mirror x = 1/4). Then
// sites a hair across a cell face from their special position, whose images lie across the
// face, a cell from the site as given: they have the count of that position (the Wyckoff
// orders by hand: P 42/m n m 4f 16 / 4, P -1 1h 2 / 1, F m -3 m 4a and 4b 192 / 4).
TEST(SiteSearch, SitesNearAPointOfHigherSymmetryOrAcrossACellFace) {
  const struct {
    const char* symbol;
    std::array<float, 7> cell;
    float x, y, z;
    Integers expected;
  } cases[] = {
      {"F D -3 M", {0, 10.1f, 10.1f, 10.1f, 90, 90, 90}, 0.110f, 0.110f, 0.110f, {6, 2, 2, 2}},
      {"F D -3 M", {0, 10.1f, 10.1f, 10.1f, 90, 90, 90}, 0.155f, 0.125f, 0.125f, {4, 0, 1, 1}},
      {"P 63/M M C", {0, 5.3f, 5.3f, 4.2f, 90, 90, 120}, 0.3124f, 0.6248f, 0.25f, {4, 2, 3, 1}},
      {"P 42/M N M", {0, 4.59f, 4.59f, 2.96f, 90, 90, 90}, 0.486f, 0.486f, 0.0f, {4, 2, 2, 1}},
      {"P 4/N M M", {0, 6.0f, 6.0f, 8.5f, 90, 90, 90}, 0.25f, 0.2784f, 0.4381f, {2, 1, 0, 0}},
      {"P 42/M N M", {0, 4.5937f, 4.5937f, 2.9587f, 90, 90, 90}, 0.3048f, 0.3048f, 0.9998f, {4, 2, 2, 1}},
      {"P 42/M N M", {0, 4.5937f, 4.5937f, 2.9587f, 90, 90, 90}, 0.3048f, 0.3048f, 0.0002f, {4, 2, 2, 1}},
      {"P -1", {0, 5, 6, 7, 80, 95, 105}, 0.5f, 0.0002f, 0.0f, {2, 1, 1, 1}},
      {"F M -3 M", {0, 5.64f, 5.64f, 5.64f, 90, 90, 90}, 0.5f, 0.99972f, 0.99972f, {48, 1, 1, 1}},
      {"F M -3 M", {0, 5.64f, 5.64f, 5.64f, 90, 90, 90}, 0.0002f, 0.0f, 0.0f, {48, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    const Group g = Build(c.symbol, c.cell);
    EXPECT_EQ(Search(g, c.x, c.y, c.z), c.expected) << c.x << " " << c.y << " " << c.z;
  }
}

// Sites stepped along every special line and plane of every setting the library names, each
// with the integers of its exact stabiliser as tools/make_site_symmetry_reference.py finds them
// from gemmi's operators; with them their images coded with other ties (-x, x, x; 2x, x) and
// the sites a hair across each cell face they lie on, which keep the integers of the face.
TEST(SiteSearch, SweepsAlongSpecialLinesAndPlanesMatchGemmi) {
  std::ifstream in(test::DataPath("spacegroup/site_sweep_reference.txt"));
  ASSERT_TRUE(in.good());
  std::string line, setting;
  Group group;
  int sites = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    if (line.rfind("SETTING ", 0) == 0) {
      std::string word;
      std::array<float, 7> cell{};
      f >> word >> setting >> cell[1] >> cell[2] >> cell[3] >> cell[4] >> cell[5] >> cell[6];
      for (char& ch : setting) ch = ch == '_' ? ' ' : ch;
      group = Build(setting, cell);
      ASSERT_GT(group.count, 0) << setting;
      continue;
    }
    float x = 0, y = 0, z = 0;
    Integers expected{};
    f >> x >> y >> z >> expected.count >> expected.fx >> expected.fy >> expected.fz;
    ASSERT_FALSE(f.fail()) << line;
    EXPECT_EQ(Search(group, x, y, z), expected) << setting << ": " << line;
    ++sites;
  }
  EXPECT_GT(sites, 5000);
}

// A general position, a group without operators and a cell without volume leave every
// coordinate free.
TEST(SiteSearch, GeneralPositionsAndDegenerateInput) {
  const Group cubic = Build("P M -3 M", {0, 4, 4, 4, 90, 90, 90});
  EXPECT_EQ(Search(cubic, 0.13f, 0.27f, 0.36f), (Integers{1, 0, 0, 0}));
  const Group flat = Build("P M -3 M", {0, 0, 0, 0, 90, 90, 90});
  EXPECT_EQ(Search(flat, 0.13f, 0.27f, 0.36f), (Integers{48, 0, 0, 0}));
  Group none = cubic;
  none.count = 0;
  EXPECT_EQ(Search(none, 0.1f, 0.1f, 0.1f), (Integers{0, 0, 0, 0}));
}

}  // namespace
}  // namespace torval
