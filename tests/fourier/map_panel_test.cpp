#include "fourier/map_panel.h"

#include <gtest/gtest.h>

#include "plot/fourier_map_plot.h"

namespace torval {
namespace {

TEST(MapPanel, CommandsRecordTheirRequest) {
  struct Case {
    int command;
    MapViewRequest before, after;
  };
  const Case cases[] = {
      {kMapPanelNext, {10, 2, 4}, {1, 2, 5}},
      {kMapPanelPrevious, {1, 2, 1}, {-1, 2, 0}},  // the plot wraps 0 to the last section
      {kMapPanelPrint, {1, 1, 3}, {-10, 1, 3}},
      {kMapPanelProjectionX, {1, 3, 7}, {1, 1, 1}},
      {kMapPanelProjectionY, {-1, 2, 7}, {1, 2, 1}},  // also the current projection restarts
      {kMapPanelProjectionZ, {1, 1, 7}, {1, 3, 1}},
      {kMapPanelClose, {1, 3, 7}, {10, 3, 7}},
      {999, {-1, 3, 7}, {10, 3, 7}},
  };
  for (const Case& c : cases) {
    g_map_view_request = c.before;
    ApplyMapPanelCommand(c.command);
    EXPECT_EQ(g_map_view_request.request, c.after.request) << c.command;
    EXPECT_EQ(g_map_view_request.projection, c.after.projection) << c.command;
    EXPECT_EQ(g_map_view_request.section, c.after.section) << c.command;
  }
  EXPECT_EQ(MapPanelProjectionButton(0), kMapPanelProjectionX);
  EXPECT_EQ(MapPanelProjectionButton(2), kMapPanelProjectionY);
  EXPECT_EQ(MapPanelProjectionButton(5), kMapPanelProjectionZ);
}

TEST(MapPanel, ThePaintOpensThePanelPrintsOrDoesNothing) {
  struct Case {
    int request;
    bool panel_open;
    int follow_up, request_after;
  };
  const Case cases[] = {
      {1, false, kMapPaintOpenPanel, 1},  {-1, false, kMapPaintOpenPanel, -1}, {1, true, kMapPaintDone, 1},
      {-10, false, kMapPaintPrint, 1},   {10, false, kMapPaintDone, 10},
  };
  for (const Case& c : cases) {
    g_map_view_request.request = c.request;
    EXPECT_EQ(MapPaintFollowUp(c.panel_open), c.follow_up) << c.request;
    EXPECT_EQ(g_map_view_request.request, c.request_after) << c.request;
  }
}

TEST(MapPanel, StandsAlongTheRightEdgeOfTheVisibleGraphicsWindow) {
  // Graphics window partly outside the MDI client on the right and at the bottom.
  const ScreenRect r = PlaceMapPanel({100, 50, 900, 700}, {0, 40, 800, 600}, 90);
  EXPECT_EQ(r.left, 710);
  EXPECT_EQ(r.top, 73);
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 600);
  // A visible part narrower than the panel takes the whole width; the top never lies above
  // the client.
  const ScreenRect narrow = PlaceMapPanel({700, 0, 900, 500}, {0, 40, 760, 600}, 90);
  EXPECT_EQ(narrow.left, 700);
  EXPECT_EQ(narrow.right, 760);
  EXPECT_EQ(narrow.top, 40);
}

}  // namespace
}  // namespace torval
