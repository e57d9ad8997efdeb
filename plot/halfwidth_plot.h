// The half-width plot: for every phase of the project, the full width at half maximum and the
// peak-shape parameter of the profile model against 2θ over the refined range, computed from
// the phase's profile records in the working copy.
#pragma once

#include <array>
#include <string_view>

#include "engine/capacities.h"
#include "plot/pen_device.h"
#include "records/fixed_text.h"

namespace torval {

constexpr int kHalfwidthPoints = 201;

struct HalfwidthPhase {
  std::array<float, 6> hwth{};   // U, V, W, U′, V′, W′
  std::array<float, 6> pksh{};   // g1, g2, g3, g1′, g2′, g3′
  float strain = 0.0f;           // STSZ
  float size = 0.0f;
};

// The values of the last load: what the plot draws, and what it draws again while the
// working copy may not be read (a refinement or a tool runs).
struct HalfwidthPlotData {
  int loaded = 0;           // 1 after a good load
  int profile_code = 1;
  int phase_count = 1;      // 1..10
  float two_theta_start = 0.0f;
  float two_theta_end = 0.0f;
  PathText caption_name;    // the project's base name
  std::array<HalfwidthPhase, kMaxPhases + 1> phases{};        // [1..phase_count]
};

extern HalfwidthPlotData g_halfwidth_plot_data;
void ResetHalfwidthPlotData();

// Results of LoadHalfwidthData.
constexpr int kHalfwidthLoaded = 0;
constexpr int kHalfwidthNoWorkFile = 1;     // " Error opening project file "
constexpr int kHalfwidthMissingRecord = 2;  // " RELX record missing", " HWTH record missing", …
constexpr int kHalfwidthBadRecord = 3;      // " Error reading " + the record's data

// Reads JOBT, RELX and, per phase, the HWTH, PKSH and STSZ records of that phase's own block
// (a phase block starts at its PHTI record, or at a PHNA record where the block already has
// one). A phase without STSZ gets strain and size 0. On failure the data is marked not loaded.
int LoadHalfwidthData(std::string_view work_path, std::string_view base_name);

// FWHM and shape of one side at 2θ (degrees): the left side with the strain and size terms,
// the right side (right = true, primed values) without them.
float HalfwidthAt(const HalfwidthPhase& phase, double two_theta, bool right);
float PeakShapeAt(const HalfwidthPhase& phase, double two_theta, bool right);

// Draws the plot of g_halfwidth_plot_data on `device` (nothing when not loaded or when the
// window leaves no room for a graph), on paper when `printing` is set.
void DrawHalfwidthCurves(PenDevice& device, int printing);

// Loads the working copy when `may_load` (else draws the last values loaded) and draws.
void DrawHalfwidthPlot(PenDevice& device, int printing, std::string_view work_path, std::string_view base_name,
                       bool may_load);

}  // namespace torval
