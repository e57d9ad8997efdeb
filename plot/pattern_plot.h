// The pattern plot: observed, calculated, difference and background curves, each phase's
// curve, the Bragg tick rows, frame, axes, the project's name, the timestamp and the agreement
// values, drawn from g_pattern_plot_data for the view in g_graph_view.
#pragma once

#include <string>
#include <string_view>

#include "plot/pen_device.h"

namespace torval {

// Layout of the pattern plot, centimetres.
constexpr float kPatternTick = 0.15f;        // tick length of the axes
constexpr float kPatternTextHeight = 0.27f;  // axis text and zero mark

// Colours, 0x00BBGGRR.
constexpr int PlotColour(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }
constexpr int kBlack = PlotColour(0, 0, 0);
constexpr int kCalculatedGreen = PlotColour(0, 128, 0);
constexpr int kBackgroundRed = PlotColour(192, 0, 0);
constexpr int kBraggNavy = PlotColour(0, 0, 128);

// Pen style and colour of phase p's own curve (p from 1).
int PhaseCurveStyle(int phase);
int PhaseCurveColour(int phase);

// The agreement line of the footer: "Rp =", Rp, " Rwp =", Rwp, " GOF =", χ², then "RB =",
// Bragg R, the parameter and point counts.
std::string AgreementLine(float rp, float rwp, float chi2, float bragg_r, int params, int points);

// Draws the pattern plot on `device` (nothing when fewer than 2 points are loaded), on paper
// when g_graph_view.printing is set. `project_name`: the project's base name. Reads the view
// (requested range, rubber band) and writes back the ranges drawn, the frame and an empty
// rubber band. A view request that holds fewer than 2 points keeps the previous range (or, when
// that holds fewer too, the whole pattern).
void DrawPatternPlot(PenDevice& device, std::string_view project_name);

}  // namespace torval
