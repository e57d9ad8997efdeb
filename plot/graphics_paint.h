// The graphics window's drawing callback: decides from the view whether anything may be drawn
// and which plot, on the screen or (with GraphView.printing set) on the printer.
#pragma once

#include <string_view>

#include "plot/pen_device.h"

namespace torval {

struct PaintContext {
  bool project_open = false;     // a project is open
  bool command_running = false;  // a refinement or a tool runs: no record file may be loaded
  std::string_view base_name;    // the project's base name
  std::string_view work_path;    // the working copy
};

// Draws the Fourier map (plot kind 3): installed by the map's side; nullptr draws nothing.
using FourierMapPainter = void (*)(PenDevice& device, int printing);
void SetFourierMapPainter(FourierMapPainter painter);

// Draws nothing when no project is open, a plot is being drawn, no plot is chosen or a record
// editor runs (tested in that order); else the plot of GraphView.plot_kind. The half-width
// plot draws its last picture while a command runs. Returns the plot kind drawn (0: none).
int PaintGraphicsWindow(PenDevice& device, const PaintContext& context);

}  // namespace torval
