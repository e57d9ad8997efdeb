/*
 * Reads a finished map file back into memory and prepares it for display. The parser takes the
 * lines strictly in the order they were written: head, marks, title, then sections until a
 * negative flag, with the grid line after the first section line. Loading parses into a temporary
 * object and copies it over the global map only after a complete read, so a failed load keeps the
 * earlier map; it then sets the view request. Painting hands the work to PlotFourierMap and logs a
 * contour overflow.
 */
#include "fourier/map_loader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "fourier/map_file.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "project/project.h"
#include "project/status_line.h"

namespace torval {

namespace {

// Lines of the map file with their CR stripped.
class MapLines {
 public:
  // Only a reference is kept, so the stream must outlive this object.
  explicit MapLines(std::ifstream& file) : file_(file) {}
  bool Next(std::string& line) {
    if (!std::getline(file_, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

 private:
  std::ifstream& file_;
};

bool AllFinite(const float* values, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Native path of the map file; empty when it would not fit the path width.
std::string MapFilePath() {
  PathText name;
  if (!name.Assign("%" + g_project_files.base_name.Str() + ".plo")) return {};
  if (PrefixDirectory(name, g_project_files.project_dir) != 1) return {};
  return NativePath(name.View());
}

}  // namespace

// Values go into the map as they are read, so after any status but kMapFileRead it may be partly
// filled and must not be used.
int ReadFourierMapFile(const std::string& path, FourierMapData& map) {
  std::ifstream file(path, std::ios::binary);
  if (path.empty() || !file) return kMapFileNotOpened;
  MapLines lines(file);
  std::string line;

  static const Layout kHead("(I5,6F10.0)");
  if (!lines.Next(line) ||
      !ReadFields(line, kHead, {&map.mark_count, &map.cell[1], &map.cell[2], &map.cell[3], &map.cell[4], &map.cell[5],
                                &map.cell[6]})) {
    return kMapFileUnreadable;
  }
  // The mark count is checked before the loop below uses it as an index bound. Arrays count from
  // 1, hence the address of element 1.
  if (map.mark_count < 0 || map.mark_count > kMapMaxMarks || !AllFinite(&map.cell[1], 6)) return kMapFileUnreadable;

  static const Layout kMark("(A4,6X,3F10.0)");
  for (int m = 1; m <= map.mark_count; ++m) {
    auto& xyz = map.mark_xyz[m];
    if (!lines.Next(line) || !ReadFields(line, kMark, {&map.mark_label[m], &xyz[1], &xyz[2], &xyz[3]}) ||
        !AllFinite(&xyz[1], 3)) {
      return kMapFileUnreadable;
    }
  }

  if (!lines.Next(line)) return kMapFileUnreadable;
  map.title.AssignCut(std::string_view(line).substr(0, std::min<std::size_t>(line.size(), 10)));

  // The extremes start crossed over so that the first value replaces both: a first value of 250
  // makes minimum and maximum 250.
  map.map_max = -1000;
  map.map_min = 1000;
  // The decimal point in the field decides, not the layout, so this reads RMAX with however many
  // decimals FormatMapSectionLine left it.
  static const Layout kSection("(2F10.0)");
  static const Layout kGrid("(9F10.0,3I5)");
  std::unique_ptr<Layout> row_layout;
  int k = 0;
  for (;;) {
    float flag = 0.0f, rmax = 0.0f;
    if (!lines.Next(line) || !ReadFields(line, kSection, {&flag, &rmax})) return kMapFileUnreadable;
    // Tested before k is raised, so the end line is not counted and k stays the number of sections
    // read.
    if (flag < 0.0f) break;
    // k is the third index of the map array, so it is checked before a row is stored.
    if (++k > kMapMaxGrid) return kMapFileUnreadable;
    if (k == 1) {
      // The upper limits are read only to reach the fields behind them; starts, steps and counts
      // are what the map keeps.
      float ends[3] = {};
      if (!lines.Next(line) ||
          !ReadFields(line, kGrid,
                      {&map.grid_start[1], &ends[0], &map.grid_start[2], &ends[1], &map.grid_start[3], &ends[2],
                       &map.grid_step[1], &map.grid_step[2], &map.grid_step[3], &map.grid_count[1],
                       &map.grid_count[2], &map.grid_count[3]})) {
        return kMapFileUnreadable;
      }
      // These counts bound the row buffer, the map indices and the row layout, so they are checked
      // before any of them is used.
      for (int axis = 1; axis <= 3; ++axis) {
        if (map.grid_count[axis] < 1 || map.grid_count[axis] > kMapMaxGrid) return kMapFileUnreadable;
      }
      if (!AllFinite(&map.grid_start[1], 3) || !AllFinite(&map.grid_step[1], 3) || !std::isfinite(rmax)) {
        return kMapFileUnreadable;
      }
      // Taken from the first section line alone; an RMAX of 25.0 gives 0.025 per unit of the
      // stored integers.
      map.value_scale = rmax / 1000.0f;
      row_layout = std::make_unique<Layout>(BuildRowLayout(map.grid_count[1]));
    }
    const int n1 = map.grid_count[1];
    for (int j = 1; j <= map.grid_count[2]; ++j) {
      int values[kMapMaxGrid + 1] = {};
      std::vector<FieldTarget> targets;
      // One target for each I4 field of the row layout, starting at element 1, so field i lands in
      // values[i].
      for (int i = 1; i <= n1; ++i) targets.emplace_back(&values[i]);
      if (!lines.Next(line) || !ReadFields(line, *row_layout, targets)) {
        return kMapFileUnreadable;
      }
      for (int i = 1; i <= n1; ++i) {
        map.map[i][j][k] = values[i];
        map.map_min = std::min(map.map_min, values[i]);
        map.map_max = std::max(map.map_max, values[i]);
      }
    }
    PumpMessages();
  }
  // Sections the grid names but the file does not hold would be drawn from values never read.
  if (k < 1 || k < map.grid_count[3]) return kMapFileUnreadable;
  return kMapFileRead;
}

int LoadFourierMaps() {
  auto map = std::make_unique<FourierMapData>();
  const int status = ReadFourierMapFile(MapFilePath(), *map);
  if (status == kMapFileNotOpened) {
    WriteConsoleLine(" Error opening plotfile ");
    return 1;
  }
  if (status != kMapFileRead) {
    WriteConsoleLine(" Error reading Fourier plot file ");
    return 1;
  }
  g_fourier_map_data = *map;
  g_map_view_request.projection = 3;
  g_map_view_request.section = 1;
  g_map_view_request.request = kMapRequestShowPanel;
  return 0;
}

int PaintFourierMap(PenDevice& device, int printing) {
  const int result = PlotFourierMap(device, printing);
  // An overflow is only reported; the result still goes back to the caller unchanged.
  if (result == kMapPlotContourOverflow) {
    LogStatus("Contour level left out: too many crossings");
  }
  return result;
}

}  // namespace torval
