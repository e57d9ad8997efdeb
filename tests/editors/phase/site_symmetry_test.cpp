#include "editors/phase/site_symmetry.h"
#include "project/site_integers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/test_support.h"
#include "project/project.h"

namespace torval {
namespace {

void SetPhase(int phase, const std::string& symbol, const Reals1<6>& cell) {
  g_phase_table.space_group[static_cast<std::size_t>(phase)].Assign(symbol);
  g_phase_table.cell[static_cast<std::size_t>(phase)] = cell;
}

struct Detected {
  int fx, fy, fz, count;
};

Detected Detect(float x, float y, float z) {
  Reals1<3> site{0.0f, x, y, z};
  Ints1<4> result{};
  FindSpecialPositionCodewords(site, result);
  return {result[1], result[2], result[3], result[4]};
}

class SiteSymmetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProjectState();
    g_editor_requests.current_phase = 1;
  }
};

// Every Wyckoff position of every setting the library names, rhombohedral axes included,
// against gemmi's operators: the order of the site's stabiliser and the free, fixed and tied
// coordinates it leaves.
TEST_F(SiteSymmetryTest, WyckoffPositionsMatchGemmi) {
  struct Row {
    std::string line;
    float x, y, z;
    int order;
    std::string fx, fy, fz;
  };
  // The rows of one setting, read together: its sites are then counted as the atoms of one
  // phase, as the phase editor counts them when it opens.
  std::map<std::pair<std::string, std::string>, std::vector<Row>> settings;
  std::vector<std::pair<std::string, std::string>> order;
  std::ifstream in(test::DataPath("editors/phase/site_symmetry_reference.txt"));
  ASSERT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("SITE ", 0) != 0) continue;
    std::istringstream f(line.substr(5));
    std::string symbol, cell;
    Row row{line, 0, 0, 0, 0, "", "", ""};
    int multiplicity = 0;
    f >> symbol;
    for (int k = 0; k < 6; ++k) {
      std::string value;
      f >> value;
      cell += value + " ";
    }
    f >> row.x >> row.y >> row.z >> row.order >> multiplicity >> row.fx >> row.fy >> row.fz;
    const auto key = std::make_pair(symbol, cell);
    if (settings.find(key) == settings.end()) order.push_back(key);
    settings[key].push_back(row);
  }
  ASSERT_GT(order.size(), 400u);
  int checked = 0;
  for (const auto& key : order) {
    std::string symbol = key.first;
    std::replace(symbol.begin(), symbol.end(), '_', ' ');
    Reals1<6> cell{};
    std::istringstream c(key.second);
    c >> cell[1] >> cell[2] >> cell[3] >> cell[4] >> cell[5] >> cell[6];
    ResetProjectState();
    g_editor_requests.current_phase = 1;
    SetPhase(1, symbol, cell);
    const std::vector<Row>& rows = settings[key];
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const Row& row = rows[k];
      SCOPED_TRACE(row.line);
      const Detected d = Detect(row.x, row.y, row.z);
      EXPECT_EQ(d.count, row.order);
      if (row.fx != "-") {
        EXPECT_EQ(d.fx, std::stoi(row.fx));
        EXPECT_EQ(d.fy, std::stoi(row.fy));
        EXPECT_EQ(d.fz, std::stoi(row.fz));
      }
      const int atom = static_cast<int>(k) + 1;
      g_atom_list.params[static_cast<std::size_t>(atom)][1] = row.x;
      g_atom_list.params[static_cast<std::size_t>(atom)][2] = row.y;
      g_atom_list.params[static_cast<std::size_t>(atom)][3] = row.z;
      ++checked;
    }
    // The phase editor's site-symmetry count of an atom there is the same order.
    g_phase_table.atom_count[1] = static_cast<int>(rows.size());
    CountSiteSymmetry();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(g_atom_list.site[k + 1][1], rows[k].order) << rows[k].line;
    }
  }
  EXPECT_GT(checked, 3000);
}

struct WorkedCase {
  const char* symbol;
  Reals1<6> cell;
  float x, y, z;
  Detected expected;
};

TEST_F(SiteSymmetryTest, WorkedExamples) {
  const Reals1<6> cubic4{0, 4, 4, 4, 90, 90, 90};
  const Reals1<6> hex{0, 3, 3, 5, 90, 90, 120};
  const Reals1<6> mono{0, 5, 6, 7, 90, 100, 90};
  const Reals1<6> rhombohedral{0, 5.43f, 5.43f, 5.43f, 55.3f, 55.3f, 55.3f};
  const std::vector<WorkedCase> cases = {
      {"P m -3 m", cubic4, 0.1f, 0.1f, 0.1f, {2, 2, 2, 6}},
      {"P m -3 m", cubic4, 0.2f, 0.3f, 0.3f, {0, 2, 2, 2}},
      {"P m -3 m", cubic4, 0.2f, 0.3f, 0.7f, {0, 2, 4, 2}},
      {"P 63/m m c", hex, 0.1f, 0.2f, 0.3f, {2, 3, 0, 2}},
      {"P 63/m", hex, 1.0f / 3.0f, 2.0f / 3.0f, 0.25f, {1, 1, 1, 6}},
      {"P 1 21/m 1", mono, 0.98f, 0.25f, 0.3f, {0, 1, 0, 2}},
      // 0.0004 Å from the mirror at x = 0: the mirror image, at x = -0.0001 across the cell
      // face, lies on the site; so is 0.9999's at 1.0001.
      {"P m m m", cubic4, 0.0001f, 0.3f, 0.4f, {1, 0, 0, 2}},
      {"P m m m", cubic4, 0.9999f, 0.3f, 0.4f, {1, 0, 0, 2}},
      {"P m m m", cubic4, 0.13f, 0.27f, 0.36f, {0, 0, 0, 1}},
      {"P m -3 m", Reals1<6>{0, 0, 0, 0, 90, 90, 90}, 0.13f, 0.27f, 0.36f, {0, 0, 0, 48}},
      // x, x, x on the threefold axis: tied whatever the class the symbol names, rhombohedral
      // axes too.
      {"R -3 R", rhombohedral, 0.3553f, 0.3553f, 0.3553f, {2, 2, 2, 3}},
      {"R 3 R", rhombohedral, 0.3553f, 0.3553f, 0.3553f, {2, 2, 2, 3}},
      {"R -3 m R", rhombohedral, 0.3553f, 0.3553f, 0.3553f, {2, 2, 2, 6}},
      {"P 21 3", cubic4, 0.3553f, 0.3553f, 0.3553f, {2, 2, 2, 3}},
      {"P 2 3", cubic4, 0.3553f, 0.3553f, 0.3553f, {2, 2, 2, 3}},
      // The inversion centre of R -3 on rhombohedral axes stays fixed.
      {"R -3 R", rhombohedral, 0.5f, 0.5f, 0.5f, {1, 1, 1, 6}},
  };
  for (const WorkedCase& c : cases) {
    SCOPED_TRACE(c.symbol);
    SetPhase(1, c.symbol, c.cell);
    const Detected d = Detect(c.x, c.y, c.z);
    EXPECT_EQ(d.fx, c.expected.fx);
    EXPECT_EQ(d.fy, c.expected.fy);
    EXPECT_EQ(d.fz, c.expected.fz);
    EXPECT_EQ(d.count, c.expected.count);
  }
}

// The editor's site-symmetry count takes an atom just inside a cell edge to the special
// position it is on, whichever side of the edge its images fall.
TEST_F(SiteSymmetryTest, CountOfAnAtomAtACellEdge) {
  struct Case {
    const char* symbol;
    Reals1<6> cell;
    float x, y, z;
    int count;
  };
  const Case cases[] = {
      {"P m m m", Reals1<6>{0, 4, 4, 4, 90, 90, 90}, 0.0001f, 0.3f, 0.4f, 2},        // mirror x = 0
      {"P m m m", Reals1<6>{0, 4, 4, 4, 90, 90, 90}, 0.9999f, 0.3f, 0.4f, 2},
      {"P 42/m n m", Reals1<6>{0, 4.5937f, 4.5937f, 2.9587f, 90, 90, 90}, 0.3048f, 0.3048f, -0.0002f, 4},  // 4f
      {"P 42/m n m", Reals1<6>{0, 4.5937f, 4.5937f, 2.9587f, 90, 90, 90}, 0.0001f, 0.0f, 0.0f, 8},          // 2a
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    SetPhase(1, c.symbol, c.cell);
    g_phase_table.atom_count[1] = 1;
    g_atom_list.params[1][1] = c.x;
    g_atom_list.params[1][2] = c.y;
    g_atom_list.params[1][3] = c.z;
    CountSiteSymmetry();
    EXPECT_EQ(g_atom_list.site[1][1], c.count) << c.x << " " << c.y << " " << c.z;
  }
}

TEST_F(SiteSymmetryTest, RejectedSymbolGivesCountZeroAndFreeCoordinates) {
  ConsoleCapture capture;
  SetPhase(1, "Q 9 9 9", Reals1<6>{0, 4, 4, 4, 90, 90, 90});
  const Detected d = Detect(0.1f, 0.1f, 0.1f);
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.fx + d.fy + d.fz, 0);
  g_phase_table.atom_count[1] = 2;
  g_atom_list.site[1][1] = 7;
  g_atom_list.site[2][1] = 7;
  CountSiteSymmetry();
  EXPECT_EQ(g_atom_list.site[1][1], 0);
  EXPECT_EQ(g_atom_list.site[2][1], 0);
}

TEST_F(SiteSymmetryTest, SiteComesBackReduced) {
  SetPhase(1, "P m -3 m", Reals1<6>{0, 4, 4, 4, 90, 90, 90});
  Reals1<3> site{0.0f, -0.9f, 1.1f, 0.1f};
  Ints1<4> result{};
  FindSpecialPositionCodewords(site, result);
  EXPECT_NEAR(site[1], 0.1f, 1e-6f);
  EXPECT_NEAR(site[2], 0.1f, 1e-6f);
  EXPECT_NEAR(site[3], 0.1f, 1e-6f);
  EXPECT_EQ(result[4], 6);
}

TEST_F(SiteSymmetryTest, ReduceToUnitCell) {
  float x = -1e-9f, y = -0.25f, z = 2.0f;
  EXPECT_TRUE(ReduceToUnitCell(x, y, z));
  EXPECT_EQ(x, 0.0f);  // -1e-9 + 1 rounds to 1 in single precision, then 1 is taken off
  EXPECT_EQ(y, 0.75f);
  EXPECT_EQ(z, 0.0f);
  // Beyond 2^24 a step of 1 no longer changes a float: the reduction still ends at once.
  x = 2.0e7f, y = -2.0e7f, z = 1.25e9f;
  EXPECT_TRUE(ReduceToUnitCell(x, y, z));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 0.0f);
  x = 0.5f, y = std::numeric_limits<float>::infinity(), z = std::nanf("");
  EXPECT_FALSE(ReduceToUnitCell(x, y, z));
  EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 0.0f);
  // The dialog's analysis of such a site: a general position, at once.
  SetPhase(1, "P m -3 m", Reals1<6>{0, 4, 4, 4, 90, 90, 90});
  Reals1<3> site{0.0f, -std::numeric_limits<float>::infinity(), 2.0e7f, 0.5f};
  Ints1<4> result{};
  FindSpecialPositionCodewords(site, result);
  EXPECT_EQ(result[4], 1);
}

TEST_F(SiteSymmetryTest, DebugTrace) {
  g_project_files.debug_mode = 1;
  SetPhase(1, "P m -3 m", Reals1<6>{0, 4, 4, 4, 90, 90, 90});
  {
    ConsoleCapture capture;
    Detect(0.13f, 0.27f, 0.36f);
    std::vector<std::string> tags;
    for (const std::string& l : capture.Lines()) {
      if (l.rfind(" * ", 0) == 0) tags.push_back(l.substr(26));
    }
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0], "0flag    0    0    0    1   16");
  }
  {
    ConsoleCapture capture;
    Detect(0.1f, 0.1f, 0.1f);
    std::vector<std::string> tags;
    for (const std::string& l : capture.Lines()) {
      if (l.rfind(" * ", 0) == 0) tags.push_back(l.substr(26));
    }
    // 0flag, then the flags of the site's stabiliser (its six operators) before and after the
    // ties are coded.
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0], "0flag    0    0    0    6   16");
    EXPECT_EQ(tags[1], "Gflag   11   11   11    6");
    EXPECT_EQ(tags[2], "Hflag    2    2    2    6");
  }
  g_project_files.debug_mode = 0;
  ConsoleCapture quiet;
  Detect(0.1f, 0.1f, 0.1f);
  EXPECT_TRUE(quiet.Text().empty());
}

// The phase editor's count takes the search's tolerance: an atom 0.03 Å from the mirror plane
// at y = 1/4 (its image 0.06 Å away) is on a general position for both, one 0.006 Å from it on
// the mirror for both. Only the current phase's counts change.
TEST_F(SiteSymmetryTest, CountTakesTheSearchsToleranceAndTouchesOnlyTheCurrentPhase) {
  SetPhase(1, "P 1", Reals1<6>{0, 5, 5, 5, 90, 90, 90});
  SetPhase(2, "P 1 21/m 1", Reals1<6>{0, 5, 6, 7, 90, 100, 90});
  g_phase_table.atom_count[1] = 1;
  g_phase_table.atom_count[2] = 3;
  g_atom_list.site[1] = {0, 9, 1, 1, 1};
  g_atom_list.params[2][1] = 0.2f;
  g_atom_list.params[2][2] = 0.255f;
  g_atom_list.params[2][3] = 0.3f;
  g_atom_list.params[3][1] = -0.25f;
  g_atom_list.params[3][2] = 0.25f;
  g_atom_list.params[3][3] = 0.1f;
  g_atom_list.site[3] = {0, 0, 3, 4, 5};
  g_atom_list.params[4][1] = 0.2f;
  g_atom_list.params[4][2] = 0.251f;
  g_atom_list.params[4][3] = 0.3f;
  g_editor_requests.current_phase = 2;
  CountSiteSymmetry();
  EXPECT_EQ(g_atom_list.site[1][1], 9);
  EXPECT_EQ(g_atom_list.site[2][1], 1);
  EXPECT_EQ(g_atom_list.site[3][1], 2);
  EXPECT_EQ(g_atom_list.site[3][2], 3);
  EXPECT_EQ(g_atom_list.site[3][4], 5);
  EXPECT_EQ(g_atom_list.params[3][1], -0.25f);
  EXPECT_EQ(g_atom_list.site[4][1], 2);
  EXPECT_EQ(Detect(0.2f, 0.255f, 0.3f).count, 1);
  EXPECT_EQ(Detect(0.2f, 0.251f, 0.3f).count, 2);
}

}  // namespace
}  // namespace torval
