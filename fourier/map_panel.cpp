/*
 * Holds no state of its own: a button command is written into the shared g_map_view_request, and
 * after the map is drawn MapPaintFollowUp reads the same request to choose the next step. A print
 * request therefore lasts until a paint has answered it. The placement is plain arithmetic on the
 * rectangles passed in.
 */
#include "fourier/map_panel.h"

#include <algorithm>
#include <cstdlib>

#include "plot/fourier_map_plot.h"

namespace torval {

void ApplyMapPanelCommand(int command_id) {
  MapViewRequest& r = g_map_view_request;
  switch (command_id) {
    case kMapPanelNext:
      r.request = kMapRequestShowPanel;
      ++r.section;
      break;
    case kMapPanelPrevious:
      r.request = kMapRequestShowPanelBack;
      --r.section;
      break;
    case kMapPanelPrint:
      r.request = kMapRequestPrint;
      break;
    case kMapPanelProjectionX:
    case kMapPanelProjectionY:
    case kMapPanelProjectionZ:
      // The three ids are consecutive: 318 gives 318 - 317 + 1 = 2.
      r.projection = command_id - kMapPanelProjectionX + 1;
      r.section = 1;
      r.request = kMapRequestShowPanel;
      break;
    default:
      r.request = kMapRequestClosePanel;
      break;
  }
}

int MapPanelProjectionButton(int projection) {
  if (projection < 2) return kMapPanelProjectionX;
  if (projection == 2) return kMapPanelProjectionY;
  return kMapPanelProjectionZ;
}

ScreenRect PlaceMapPanel(const ScreenRect& graphics_window, const ScreenRect& mdi_client, int panel_width,
                         int title_bar_height) {
  const int top = std::max(graphics_window.top + title_bar_height, mdi_client.top);
  const int bottom = std::min(graphics_window.bottom, mdi_client.bottom);
  const int left = std::max(graphics_window.left, mdi_client.left);
  const int right = std::min(graphics_window.right, mdi_client.right);
  // An empty overlap (right below left) gives width 0, not a negative one.
  const int width = std::max(std::min(panel_width, right - left), 0);
  return {right - width, top, right, std::max(bottom, top)};
}

int MapPaintFollowUp(bool panel_open) {
  MapViewRequest& r = g_map_view_request;
  if (std::abs(r.request) <= 1) return panel_open ? kMapPaintDone : kMapPaintOpenPanel;
  if (r.request == kMapRequestPrint) {
    // Reset before returning, or each later paint would ask for another print.
    r.request = kMapRequestShowPanel;
    return kMapPaintPrint;
  }
  return kMapPaintDone;
}

}  // namespace torval
