// The map panel "Fourier" beside the graphics window: what its buttons ask of the next paint,
// where it stands, and what the paint does after drawing the map. The window side only shows
// the panel and passes its commands here.
#pragma once

namespace torval {

// Command ids of the panel.
constexpr int kMapPanelNext = 312;
constexpr int kMapPanelPrevious = 313;
constexpr int kMapPanelPrint = 314;
constexpr int kMapPanelProjectionX = 317;
constexpr int kMapPanelProjectionY = 318;
constexpr int kMapPanelProjectionZ = 319;
constexpr int kMapPanelClose = 2;  // close box, Escape

// Records what the command asks in g_map_view_request: Next and Previous step the section
// (the plot wraps it), a projection button starts that projection at section 1, Print asks
// for a print, anything else closes the panel until the map is loaded again. The caller then
// closes the panel and repaints the graphics window.
void ApplyMapPanelCommand(int command_id);

// The radio button of the current projection.
int MapPanelProjectionButton(int projection);

// Screen rectangles in pixels.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The panel's place: along the right edge of the visible part of the graphics window, from
// its title bar's height (`title_bar_height` pixels) below its top edge down to its visible
// bottom, at most `panel_width` wide.
ScreenRect PlaceMapPanel(const ScreenRect& graphics_window, const ScreenRect& mdi_client, int panel_width,
                         int title_bar_height = 23);

// What the paint of the graphics window does after drawing the map.
constexpr int kMapPaintDone = 0;
constexpr int kMapPaintOpenPanel = 1;
constexpr int kMapPaintPrint = 2;  // the request is set back to showing the panel
int MapPaintFollowUp(bool panel_open);

}  // namespace torval
