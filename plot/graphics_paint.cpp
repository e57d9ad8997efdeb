/*
 * Chooses and draws the plot for one repaint of the graphics window. The guards return before the
 * device is touched; after them the shared view's plot kind picks the pattern, half-width or map
 * painter, and the last draws only once it has been installed.
 */
#include "plot/graphics_paint.h"

#include "plot/graph_view.h"
#include "plot/halfwidth_plot.h"
#include "plot/pattern_plot.h"
#include "plot/plotter.h"

namespace torval {

namespace {
FourierMapPainter g_map_painter = nullptr;
}  // namespace

void SetFourierMapPainter(FourierMapPainter painter) { g_map_painter = painter; }

int PaintGraphicsWindow(PenDevice& device, const PaintContext& context) {
  const GraphView& v = g_graph_view;
  if (!context.project_open) return kPlotNone;
  int active = 0;
  QueryPlotActive(active);
  if (active != 0) return kPlotNone;
  if (v.plot_kind <= kPlotNone || v.edit_lock != 0) return kPlotNone;
  switch (v.plot_kind) {
    case kPlotPattern:
      DrawPatternPlot(device, context.base_name);
      return kPlotPattern;
    case kPlotHalfwidth:
      // A running command turns loading off, so the working copy is left unread.
      DrawHalfwidthPlot(device, v.printing, context.work_path, context.base_name, !context.command_running);
      return kPlotHalfwidth;
    case kPlotFourierMap:
      if (g_map_painter == nullptr) return kPlotNone;
      g_map_painter(device, v.printing);
      return kPlotFourierMap;
    default:
      return kPlotNone;
  }
}

}  // namespace torval
