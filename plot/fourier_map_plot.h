// Contour plots of Fourier map sections: the loaded map (FourierMapData), the view the map
// panel asks for (MapViewRequest), and the drawing of one section (PlotFourierMap) as a frame
// on oblique axes with its coordinates, title, level step, atom marks and contour lines.
//
// Arrays are indexed from 1 (element 0 unused). Plot positions inside the frame are in
// ångström from the frame's lower left corner.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "plot/pen_device.h"
#include "records/fixed_text.h"

namespace torval {

// ---------------------------------------------------------------------------------------
// The loaded map

constexpr int kMapMaxGrid = 28;   // grid points along each axis
constexpr int kMapMaxMarks = 50;  // marked atoms

using MapLabel = FixedText<4>;
using MapTitle = FixedText<10>;

struct FourierMapData {
  // Stored values -999..999, map[i][j][k]: i along x, j along y, k along z, each from 1.
  std::array<std::array<std::array<int, kMapMaxGrid + 1>, kMapMaxGrid + 1>, kMapMaxGrid + 1> map{};
  std::array<int, 3 + 1> grid_count{};     // n1, n2, n3 (0 while no map is loaded)
  std::array<float, 3 + 1> grid_start{};   // fractional coordinate of the first point
  std::array<float, 3 + 1> grid_step{};    // step as a fraction of the cell edge
  float value_scale = 0.0f;                // map units per stored unit (RMAX / 1000)
  int map_max = 0;                         // extremes of the stored values
  int map_min = 0;
  std::array<float, 6 + 1> cell{};         // a, b, c (Å), cos α, cos β, cos γ
  int mark_count = 0;
  std::array<MapLabel, kMapMaxMarks + 1> mark_label{};
  std::array<std::array<float, 3 + 1>, kMapMaxMarks + 1> mark_xyz{};
  MapTitle title;
};

extern FourierMapData g_fourier_map_data;
void ResetFourierMapData();

// What the paint does after drawing the map.
constexpr int kMapRequestShowPanel = 1;       // after loading, Next, a projection button
constexpr int kMapRequestShowPanelBack = -1;  // after Previous
constexpr int kMapRequestPrint = -10;
constexpr int kMapRequestClosePanel = 10;

struct MapViewRequest {
  int request = kMapRequestShowPanel;
  int projection = 3;  // axis perpendicular to the sections: 1 x, 2 y, 3 z
  int section = 1;     // from 1; wrapped by the plot
};

extern MapViewRequest g_map_view_request;
void ResetMapViewRequest();

// ---------------------------------------------------------------------------------------
// One drawing of a section

constexpr int kMapPlotMaxGrid = 151;      // section grid points per axis after refinement
constexpr int kMapMaxLevels = 40;
constexpr int kMapLevelsByStep = 20;      // levels the step rule allows for the whole map
constexpr int kMapMaxCrossings = 5000;
constexpr int kMapMaxStarts = 50;
constexpr int kMapContourPointFactor = 100000;  // packed point = X × factor + Y

// Level styles and colours (0x00BBGGRR).
constexpr int kContourSolid = 1;
constexpr int kContourDotted = 2;
constexpr int kContourDashed = 3;
constexpr int kZeroLevelColour = 0x008000;      // green
constexpr int kPositiveLevelColour = 0x800000;  // dark blue
constexpr int kNegativeLevelColour = 0x0000C0;  // dark red

struct MapPlotState {
  std::array<int, 3> axes{};  // horizontal, vertical, section axis: 0 x, 1 y, 2 z
  int section = 1;
  std::array<std::array<float, kMapPlotMaxGrid + 1>, kMapPlotMaxGrid + 1> grid{};  // grid[h][v]
  int h_count = 0;
  int v_count = 0;
  int section_count = 0;
  float h_start = 0.0f;
  float v_start = 0.0f;
  float h_step = 0.0f;
  float v_step = 0.0f;
  float section_value = 0.0f;
  float cos_angle = 0.0f;
  float sin_angle = 1.0f;
  int ninte = 1;
  float level_step = 0.0f;  // 0 for a map whose values are all equal
  int level_count = 0;
  std::array<float, kMapMaxLevels + 1> level_value{};
  std::array<int, kMapMaxLevels + 1> level_colour{};
  std::array<int, kMapMaxLevels + 1> level_style{};
  int h_units = 0;
  int v_units = 0;
  float unit_h = 0.0f;  // Å per contour unit along h
  float unit_v = 0.0f;  // Å per contour unit along the oblique vertical axis

  // Contouring of the current level.
  int level = 0;
  int crossing_count = 0;
  std::array<int, kMapMaxCrossings + 1 + 1> crossings{};  // −1: used by a traced line
  int start_count = 0;
  std::array<int, kMapMaxStarts + 1> starts{};
  int used_count = 0;
  int search_start = 1;
  int point_count = 0;
  std::array<int, kMapMaxCrossings + 1> points{};
  // The crossing count of the level whose crossings overflowed the list; 0 when none did.
  int overflow_count = 0;
};

extern MapPlotState g_map_plot_state;

// Results of PlotFourierMap.
constexpr int kMapPlotDrawn = 0;
constexpr int kMapPlotNothing = 1;           // no map loaded, or no room in the drawing area
constexpr int kMapPlotContourOverflow = 2;   // a level with too many crossings was left out

// Draws the section that g_map_view_request names on the device and writes the wrapped
// section number back. A level with more crossings than the list holds is left out with the
// console line " Error in contouring, NUM = " and the count; the other levels are drawn.
int PlotFourierMap(PenDevice& device, int printing);

// The stages of PlotFourierMap, on g_map_plot_state and g_fourier_map_data.
// Step between contour levels for the map's extremes; 0 when the map is flat.
float ChooseMapLevelStep(int map_max, int map_min, float value_scale);
void ExtractMapSection();
void InterpolateMapGrid();
float InterpolateMidX(int i, int j);
float InterpolateMidY(int i, int j);
// Frame geometry in ångström; sets the contour units and their lengths. A section with a
// single point along an axis has width or height 0.
struct MapFrame {
  float width = 0.0f;   // W
  float height = 0.0f;  // H
  float offset = 0.0f;  // horizontal shift of the top edge
};
MapFrame ComputeMapFrame();
// Texts of the frame: position in ångström, text, anchor; t is the text height in ångström.
struct MapFrameText {
  float x = 0.0f;
  float y = 0.0f;
  std::string text;
  int anchor = 1;
};
std::vector<MapFrameText> BuildMapFrameTexts(const MapFrame& frame, float t);
// Marks of the atoms near the section: position in ångström and the marker (7 above the
// plane, 8 below, 0 none); every mark also gets its circle.
struct MapAtomMark {
  float x = 0.0f;
  float y = 0.0f;
  int marker = 0;
};
std::vector<MapAtomMark> FindMapAtomMarks(const MapFrame& frame);
// Sets the scale and origin and draws frame, texts and marks; false when the drawing area
// leaves no room for the frame.
bool DrawMapFrame(float usable_width, float usable_height);
// Contours every level in turn; false when a level overflowed the crossing list (that level
// is left out, the others are drawn).
bool ContourMap();
void FindContourCrossings();
void FindBoundaryStarts();
void TraceOpenContours();
void TraceClosedContours();
void DrawContourSolid();
void DrawContourDotted();
void DrawContourDashed();

}  // namespace torval
