// The pen-plotting library: plots are drawn in plot centimetres, y up, relative to a movable
// origin and at a scale, on a PenDevice in integer device units. One plot at a time, between
// BeginPlot and EndPlot; all state is in g_plotter_state. Arguments that the routines may hand
// back (a value that "asks" or is corrected) are references; nothing reports a status.
#pragma once

#include <span>
#include <string_view>

#include "plot/pen_device.h"

namespace torval {

struct PlotterState {
  PenDevice* device_context = nullptr;  // device being drawn on
  int pen_handle = 0;                   // 1 while a plot pen is selected
  float units_per_cm = 0.0f;            // device units per plot centimetre at scale 1
  float scale = 0.0f;
  float pixels_per_cm = 0.0f;
  int client_width = 0;                 // pixels
  int client_height = 0;
  int pen_style = 0;                    // 1..5
  int pen_colour = 0;                   // 0x00BBGGRR
  float pen_width = 0.0f;               // cm
  float tick_length = 0.0f;             // cm, may be negative
  int reserved = 0;
  float origin_x = 0.0f;                // scaled cm
  float origin_y = 0.0f;
  int pen_x = 0;                        // device units
  int pen_y = 0;
  float text_height = 0.0f;             // stroke-font default, cm
  int text_colour = 0;
  int active = 0;
  float device_factor = 0.0f;
};

extern PlotterState g_plotter_state;
void ResetPlotterState();

// Keeps the pen's coordinate on that axis when given to a pen move.
inline constexpr float kKeepCoordinate = 999.0f;
// Degrees per radian as the plots convert angles.
inline constexpr double kDegreesPerRadian = 57.29578;

void BeginPlot(PenDevice& device, int printing);
void EndPlot();
// flag −1 clears the active flag; any other value receives it.
void QueryPlotActive(int& flag);
void GetPlotAreaSize(int& width, int& height, float& width_cm, float& height_cm);
void ShiftPlotOrigin(float dx, float dy);
// factor > 0 scales; otherwise the current scale is returned in it.
void ScalePlot(float& factor);
void GetPenPosition(float& x, float& y);
// Each argument either sets its field or asks for it: height <= 0, colour < 0, tick exactly 0,
// reserved < 0 ask.
void SetPlotTextDefaults(float& height, int& colour, float& tick, int& reserved);
// style <= 0, width <= 0, colour < 0 keep and return the current value; a pen is made only
// when something changed.
void SetPlotPen(int& style, float& width, int& colour);
void MovePenTo(float x, float y);
void DrawPenTo(float x, float y);
// length exactly 0 takes tick_length, which is returned in it.
void PlotPolarLine(float x, float y, float& length, float angle);
// Device-font text without its trailing blanks; anchors 1..9 (bottom left, bottom centre,
// bottom right, middle right, top right, top centre, top left, middle left, centre); any
// other anchor becomes 1 and is returned.
void PlotText(float x, float y, std::string_view text, int& anchor);
// Label text of a number in the first min(size, 12) characters of `text`; the decimals used
// are returned.
void FormatPlotNumber(float value, int& decimals, std::span<char> text);
// values: n data values followed by three elements that receive the start value, the cm per
// unit and the end value. Arrays shorter than n + 3 are left alone.
void AutoscaleData(std::span<float> values, int n, float length);
// The polyline of n points scaled by the three elements after each array's n values.
void PlotLine(std::span<const float> x, std::span<const float> y, int n);
// Elliptic arc as chords; step 0 means 5 degrees, a negative step draws every other chord.
void PlotArc(float cx, float cy, float a, float b, float start, float end, float rotation, float step);
// Marker types 1..9: square, triangle, circle, hexagon, diamond, diagonal cross, upright
// cross, horizontal bar, vertical bar.
void PlotMarker(int type, float x, float y, float size);
void PlotRect(float x, float y, float width, float height, float angle);
float PlotTextWidth(std::string_view text);
float PlotTextHeight(std::string_view text);

}  // namespace torval
