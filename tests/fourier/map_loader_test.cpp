/*
 * These tests build Fourier map files, let LoadFourierMaps read them back, and check what it
 * leaves in the shared globals. MapText composes a small file out of the library's own line
 * formatters, and the fixture places it in a scratch directory under the name the loader derives
 * from the project globals. Loader results arrive in g_fourier_map_data and g_map_view_request, so
 * both are reset before a test uses them. The later tests go on to PaintFourierMap, which takes no
 * map argument and must follow a successful load. The last test replaces the composed text with
 * the output of a real synthesis.
 */
#include "fourier/map_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <string>
#include <vector>

#include "console/console.h"
#include "fourier/fourier_synthesis.h"
#include "fourier/map_file.h"
#include "plot/plotter.h"
#include "plot/recording_device.h"
#include "support/test_support.h"
#include "project/project.h"

namespace torval {
namespace {

// A map file as the synthesis writes it: nx × ny × nz points with the default limits, value
// 10 i + j − k at point (i, j, k) (kept inside -999..999), RMAX 2.5.
struct MapText {
  int nx = 4, ny = 3, nz = 2;
  int marks = 2;
  // Set apart from nz so that the grid line can promise a different number of sections than the
  // file holds.
  int sections = -1;  // sections written; -1: nz
  bool end_line = true;
  std::string title = "Quartz map";

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // The cell array is 1-based like the loaded data, so slot 0 is padding and the 5.4 is read
    // back as cell[3].
    lines.push_back(FormatMapHeadLine(marks, {0, 4.9f, 4.9f, 5.4f, 0.0f, 0.0f, -0.5f}));
    for (int m = 1; m <= marks; ++m) {
      LabelText label;
      label.Assign("Si" + std::to_string(m));
      lines.push_back(FormatMapMarkLine(label, 0.1f * m, 0.2f, 0.3f));
    }
    lines.push_back(FormatMapTitleLine(title));
    const int written = sections < 0 ? nz : sections;
    for (int k = 1; k <= written; ++k) {
      lines.push_back(FormatMapSectionLine(0.0f, 2.5f));
      // The grid line appears once, right after the first section line; later sections go straight
      // to their rows.
      if (k == 1) {
        // The limits stay fixed whatever the counts are. From -0.04 to 1.04 in steps of 0.04 is 28
        // points, yet a file with nx = 4 still has to load, so the counts decide how much is read.
        lines.push_back(FormatMapGridLine({0, -0.04f, 1.04f, -0.04f, 1.04f, -0.04f, 1.04f}, {0, 0.04f, 0.04f, 0.04f},
                                          {0, nx, ny, nz}));
      }
      for (int j = 1; j <= ny; ++j) {
        std::string row;
        for (int i = 1; i <= nx; ++i) {
          const std::string v = std::to_string(10 * i + j - k);
          // Right-aligns the value in four columns. A longer value would wrap the unsigned
          // subtraction and make the string constructor throw, so keep 10 i + j - k within four
          // characters; the largest here is 307.
          row += std::string(4 - v.size(), ' ') + v;
        }
        lines.push_back(row);
      }
    }
    // The end of the map is an ordinary section line carrying -100 as its section value.
    if (end_line) lines.push_back(FormatMapSectionLine(-100.0f, 2.5f));
    return lines;
  }
  std::string Text() const {
    std::string text;
    for (const std::string& line : Lines()) text += line + "\n";
    return text;
  }
};

class MapLoaderTest : public ::testing::Test {
 protected:
  // The globals outlive a test, so leftovers from an earlier load could satisfy the checks. The
  // directory is given with its trailing slash.
  void SetUp() override {
    ResetProjectState();
    ResetFourierMapData();
    ResetMapViewRequest();
    ASSERT_TRUE(g_project_files.project_dir.Assign(dir_.path().string() + "/"));
    ASSERT_TRUE(g_project_files.base_name.Assign("quartz"));
  }
  // The name must agree with the base name assigned in SetUp. Writing again within a test replaces
  // the file, which the reload tests rely on.
  void WriteMap(const std::string& text) { ASSERT_TRUE(test::WriteFileBytes(dir_ / "%quartz.plo", text)); }

  test::ScratchDir dir_;
  ConsoleCapture console_;
};

TEST_F(MapLoaderTest, LoadsTheWholeMapAndAsksForTheFirstZSection) {
  // Starts from a different value in each field, so the checks at the end prove that the load set
  // them.
  g_map_view_request = {kMapRequestClosePanel, 1, 5};
  WriteMap(MapText{}.Text());
  ASSERT_EQ(LoadFourierMaps(), 0);
  EXPECT_EQ(console_.Text(), "");
  const FourierMapData& d = g_fourier_map_data;
  EXPECT_EQ(d.grid_count, (std::array<int, 4>{0, 4, 3, 2}));
  EXPECT_FLOAT_EQ(d.grid_start[2], -0.04f);
  EXPECT_FLOAT_EQ(d.grid_step[3], 0.04f);
  EXPECT_FLOAT_EQ(d.value_scale, 0.0025f);  // RMAX / 1000
  // The extremes lie at opposite corners: 42 at point (4, 3, 1) and 9 at point (1, 1, 2), because
  // the value falls as k rises.
  EXPECT_EQ(d.map_max, 10 * 4 + 3 - 1);
  EXPECT_EQ(d.map_min, 10 + 1 - 2);
  EXPECT_EQ(d.map[3][2][2], 30 + 2 - 2);
  EXPECT_FLOAT_EQ(d.cell[3], 5.4f);
  EXPECT_FLOAT_EQ(d.cell[6], -0.5f);
  ASSERT_EQ(d.mark_count, 2);
  EXPECT_EQ(d.mark_label[2].Str(), "Si2");
  EXPECT_FLOAT_EQ(d.mark_xyz[2][1], 0.2f);
  EXPECT_EQ(d.title.Str(), "Quartz map");
  EXPECT_EQ(g_map_view_request.projection, 3);
  EXPECT_EQ(g_map_view_request.section, 1);
  EXPECT_EQ(g_map_view_request.request, kMapRequestShowPanel);
}

TEST_F(MapLoaderTest, AFileWithoutMarksHasItsTitleNextAndASecondLoadReplacesTheFirst) {
  WriteMap(MapText{}.Text());
  ASSERT_EQ(LoadFourierMaps(), 0);
  MapText second;
  second.marks = 0;
  second.nx = 28;
  second.ny = 28;
  second.nz = 1;
  second.title = "";
  WriteMap(second.Text());
  // Section 4 does not exist in the new one-section map, so the load has to put the request back
  // to 1.
  g_map_view_request.section = 4;
  ASSERT_EQ(LoadFourierMaps(), 0);
  const FourierMapData& d = g_fourier_map_data;
  EXPECT_EQ(d.mark_count, 0);
  EXPECT_TRUE(d.title.IsBlank());
  EXPECT_EQ(d.grid_count, (std::array<int, 4>{0, 28, 28, 1}));
  EXPECT_EQ(d.map_max, 280 + 28 - 1);
  EXPECT_EQ(g_map_view_request.section, 1);
}

TEST_F(MapLoaderTest, AMissingFileIsReportedAndChangesNothing) {
  g_map_view_request = {kMapRequestClosePanel, 2, 3};
  EXPECT_EQ(LoadFourierMaps(), 1);
  EXPECT_EQ(console_.Text(), " Error opening plotfile \n");
  EXPECT_EQ(g_map_view_request.projection, 2);
  EXPECT_EQ(g_fourier_map_data.grid_count[1], 0);
}

TEST_F(MapLoaderTest, TruncatedOrOversizedFilesAreRefusedWholeAndTheOldMapStays) {
  WriteMap(MapText{}.Text());
  ASSERT_EQ(LoadFourierMaps(), 0);
  // Projection 1 and section 2 differ from the 3 and 1 that a successful load sets, so a refused
  // load that touched the request would show.
  g_map_view_request = {kMapRequestShowPanel, 1, 2};

  struct Case {
    const char* what;
    std::string text;
  };
  std::vector<Case> cases;
  MapText m;
  {
    // What a synthesis that failed after its input stage leaves.
    std::vector<std::string> lines = m.Lines();
    // One head line, the two default marks and the title.
    lines.resize(1 + 2 + 1);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    cases.push_back({"head, marks and title only", text});
  }
  {
    MapText t = m;
    t.end_line = false;
    cases.push_back({"no end line", t.Text()});
  }
  {
    MapText t = m;
    t.sections = 1;
    cases.push_back({"fewer sections than the grid names", t.Text()});
  }
  {
    std::string text = m.Text();
    text.erase(text.size() - 40);  // cuts into the last row
    cases.push_back({"cut inside a row", text});
  }
  {
    MapText t = m;
    // One more than the 28 points that load in the test above. Rows and grid line still agree, so
    // only the size can cause the refusal.
    t.nx = 29;
    cases.push_back({"29 points along x", t.Text()});
  }
  {
    MapText t = m;
    t.nz = 29;
    t.sections = 1;
    cases.push_back({"29 sections named", t.Text()});
  }
  {
    MapText t = m;
    t.nz = 28;
    t.sections = 29;
    cases.push_back({"29 sections written", t.Text()});
  }
  {
    MapText t = m;
    t.marks = 51;
    cases.push_back({"51 marks", t.Text()});
  }
  cases.push_back({"an unreadable first line", "  two\n"});
  {
    std::string text = m.Text();
    // The generator gives 11 at point (1, 2, 1), since 10 + 2 - 1 = 11. The replacement is equally
    // wide, so the columns after it do not shift.
    const std::size_t row = text.find("  11");
    text.replace(row, 4, "  x1");
    cases.push_back({"an unreadable value", text});
  }

  // A copy, not a reference, because the loads below work on the global itself.
  const FourierMapData before = g_fourier_map_data;
  for (const Case& c : cases) {
    console_.Clear();
    WriteMap(c.text);
    EXPECT_EQ(LoadFourierMaps(), 1) << c.what;
    EXPECT_EQ(console_.Text(), " Error reading Fourier plot file \n") << c.what;
    EXPECT_EQ(g_fourier_map_data.grid_count, before.grid_count) << c.what;
    EXPECT_EQ(g_fourier_map_data.map, before.map) << c.what;
    EXPECT_EQ(g_fourier_map_data.mark_count, before.mark_count) << c.what;
    EXPECT_EQ(g_map_view_request.projection, 1) << c.what;
    EXPECT_EQ(g_map_view_request.section, 2) << c.what;
  }
}

TEST_F(MapLoaderTest, TheLoadedMapIsDrawnByThePaint) {
  MapText m;
  m.nx = 6;
  m.ny = 6;
  m.nz = 3;
  WriteMap(m.Text());
  ASSERT_EQ(LoadFourierMaps(), 0);
  ResetPlotterState();
  RecordingPenDevice device;
  EXPECT_EQ(PaintFourierMap(device, 0), kMapPlotDrawn);
  EXPECT_GT(device.DrawCount(), 0);
  bool contour_drawn = false;
  for (const RecordedPen& pen : device.pens) contour_drawn |= pen.colour == kPositiveLevelColour;
  EXPECT_TRUE(contour_drawn);
  EXPECT_EQ(console_.Text(), "");
}

}  // namespace
}  // namespace torval

namespace torval {
namespace {

TEST(MapFromSynthesis, TheMapASynthesisWritesIsLoadedAndDrawnWithItsMarks) {
  // The NaCl difference of the z = 1/2 plane, with Na (at z = 0, 2.82 Å away) and Cl (in
  // the plane) marked.
  ResetProjectState();
  ResetFourierMapData();
  test::ScratchDir dir;
  std::filesystem::copy_file(test::DataPath("fourier/nacl.par"), dir / "%nacl.par");
  std::filesystem::copy_file(test::DataPath("fourier/nacl.fou"), dir / "%nacl.fou");
  ConsoleCapture console;
  // The output name "nacl" must equal the base name assigned below, or the loader would look for
  // another file.
  ASSERT_EQ(ComputeFourierSynthesis("%nacl.par", "%nacl.fou", "nacl", dir.path().string()), 0);
  ASSERT_TRUE(g_project_files.project_dir.Assign(dir.path().string() + "/"));
  ASSERT_TRUE(g_project_files.base_name.Assign("nacl"));
  ASSERT_EQ(LoadFourierMaps(), 0);
  const FourierMapData& d = g_fourier_map_data;
  EXPECT_EQ(d.grid_count[3], 1);
  EXPECT_EQ(d.mark_count, 2);
  EXPECT_EQ(d.title.Str(), "NaCl z=1/2");

  ResetPlotterState();
  RecordingPenDevice device;
  ASSERT_EQ(PaintFourierMap(device, 0), kMapPlotDrawn);
  const MapPlotState& s = g_map_plot_state;
  EXPECT_NEAR(s.section_value, 0.5f, 1e-6);
  // The highest value of the section lies at a Cl site.
  int best_h = 0, best_v = 0;
  for (int h = 1; h <= s.h_count; ++h) {
    for (int v = 1; v <= s.v_count; ++v) {
      // The zero test seeds the search with the first point, and the strict comparison keeps the
      // earliest of equal maxima.
      if (best_h == 0 || s.grid[h][v] > s.grid[best_h][best_v]) {
        best_h = h;
        best_v = v;
      }
    }
  }
  // The painted grid has two intervals per map step, hence the halved step: best_h = 3 lies one
  // whole h_step from h_start.
  const float x = s.h_start + static_cast<float>(best_h - 1) * s.h_step / 2.0f;
  const float y = s.v_start + static_cast<float>(best_v - 1) * s.v_step / 2.0f;
  // Cl sites in this plane are the cell corners and the centre, where x and y are equally far from
  // 1/2. A maximum at (1/2, 0) would give 0 against 0.5 and fail.
  EXPECT_NEAR(std::fabs(x - 0.5f), std::fabs(y - 0.5f), 1e-4) << x << " " << y;
  const auto marks = FindMapAtomMarks(ComputeMapFrame());
  ASSERT_EQ(marks.size(), 1u);  // Na is 2.82 Å below the plane
  EXPECT_EQ(marks[0].marker, 0);
  bool contour_drawn = false;
  for (const RecordedPen& pen : device.pens) contour_drawn |= pen.colour == kPositiveLevelColour;
  EXPECT_TRUE(contour_drawn);
}

}  // namespace
}  // namespace torval
