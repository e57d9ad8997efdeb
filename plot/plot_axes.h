// Axes of the plots: the 2θ axis, a value axis at any angle and the framed graph, drawn in
// plot centimetres from the plot origin with the stroke font.
#pragma once

#include <span>
#include <string_view>

namespace torval {

// The axis from (0, 0) to (length, 0) over start..end degrees at cm_per_degree: ticks
// pointing down on the whole degrees, whole-degree numbers below, the title under them, a text
// height clear of them. A tick length of exactly 0 takes the plot's tick length and returns it.
void PlotXAxis(float length, float start, float end, float cm_per_degree, float& tick, float height,
               std::string_view title);
// The axis from (0, 0) at `angle` degrees over start..end at cm_per_unit, ticks, numbers and
// title turned with it; on the clockwise side for angle >= 0, on the other side below. The title
// stands a text height clear of the numbers.
void PlotYAxis(float length, float start, float end, float cm_per_unit, float& tick, float height, float angle,
               std::string_view title);
// A width × height frame with end ticks, the end values of both axes and their titles, then
// the curve of n points; x and y hold n values and the three scaling elements of
// AutoscaleData.
void PlotFramedGraph(float width, float height, std::span<const float> x, std::span<const float> y, int n,
                     std::string_view x_title, std::string_view y_title);

}  // namespace torval
