// Fourier > Plot Maps: the map file of the last synthesis loaded whole into memory, and the
// drawing of the requested section inside the graphics window's paint.
#pragma once

#include <string>

#include "plot/fourier_map_plot.h"
#include "plot/pen_device.h"

namespace torval {

// Results of ReadFourierMapFile.
constexpr int kMapFileRead = 0;
constexpr int kMapFileNotOpened = 1;
constexpr int kMapFileUnreadable = 2;

// Reads the map file at `path` (native) into `map`. The file must hold every line up to its
// end line, with counts inside the capacities (1 to 28 points per axis, no more sections than
// that and no fewer than the grid line names, 0 to 50 marks); a file that does not is
// unreadable, and `map` then holds a partial map that the caller must not use.
int ReadFourierMapFile(const std::string& path, FourierMapData& map);

// Loads "%" + ProjectFiles.base_name + ".plo" of the project directory into
// g_fourier_map_data and asks for section 1 of the z projection. On failure the console line
// " Error opening plotfile " or " Error reading Fourier plot file " is written and the map and
// the view request in memory stay as they were. Returns 0 when loaded, otherwise 1; the
// caller then shows the map (plot kind 3) and repaints.
int LoadFourierMaps();

// Draws the requested section (PlotFourierMap) for the graphics window's paint or a print.
// A level with more crossings than the contour list holds stops the drawing there and
// leaves a status line; the paint never waits for input. Returns PlotFourierMap's result.
int PaintFourierMap(PenDevice& device, int printing);

}  // namespace torval
