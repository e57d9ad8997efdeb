// The pattern plot's data: the agreement values of the working copy's first RVAL record, the
// points of the pattern summary file and the Bragg positions of the Fourier reflection file,
// loaded into one instance in static storage.
#pragma once

#include <array>
#include <string_view>

#include "engine/capacities.h"
#include "records/rawdata/raw_data.h"  // kMaxPoints

namespace torval {

constexpr int kMaxPatternPoints = 19995;  // points a summary file may hold
// Bragg positions of phase row r are stored as 2θ + kBraggRowOffset × (r − 1).
constexpr float kBraggRowOffset = 200.0f;

struct PatternPlotData {
  int param_count = 0;      // RVAL: least-squares parameters
  int point_count = 0;      // RVAL, then the points of the summary file
  int bragg_count = 0;      // Bragg positions read
  int plotted_count = 0;    // points loaded; below 2 nothing is drawn
  int bragg_row_count = 0;  // phase rows of the Bragg positions
  int phase_count = 1;      // per-phase columns read (0 or 2..10 used; 1 means none)
  std::array<float, 5> r_values{};  // Rp, Rwp, χ², Bragg R of phase 1, restraint R
  // Point i (1-based) in element i − 1.
  std::array<float, kMaxPoints> two_theta{};
  std::array<float, kMaxPoints> y_obs{};
  std::array<float, kMaxPoints> y_calc{};      // all phases and background
  std::array<float, kMaxPoints> background{};
  // [phase − 1][point − 1]: the phase's calculated profile without background.
  std::array<std::array<float, kMaxPoints>, kMaxPhases> y_calc_phase{};
  std::array<float, kMaxReflections> bragg_position{};  // position k in element k − 1
  float two_theta_start = 0.0f;
  float two_theta_end = 0.0f;
};

extern PatternPlotData g_pattern_plot_data;
void ResetPatternPlotData();

// JOBT values taken when the working copy has no JOBT record.
constexpr std::array<int, 8> kPatternDefaultJobControl{0, 1, 1, -1, 0, 0, 0, 1};

// Results of LoadPatternPlotData.
constexpr int kPatternLoaded = 0;
constexpr int kPatternNoWorkFile = 1;     // " Error opening parfile " + name
constexpr int kPatternBadJobt = 2;        // " ios JOBT " + field number
constexpr int kPatternBadRval = 3;        // " ios RVAL " + field number
constexpr int kPatternNoSummary = 4;      // no summary file (never refined): no message
constexpr int kPatternBadSummary = 5;     // a console line names the fault and its line
constexpr int kPatternBadReflections = 6; // pattern loaded; the reflection file's line named,
                                          // no Bragg positions shown

// Loads the working copy (`work_file`, as named for messages, and its path `work_path`),
// the summary file and the Fourier reflection file (full paths). The JOBT integers (or the
// defaults) are handed back in `job_control`; the summary file's phase columns are read by its
// phase count. While it loads, and after any failure, plotted_count is 0, so a repaint never
// shows a partial pattern or the one loaded before. A summary file that cannot be read to its
// end (a line that does not read, a 2θ not above the one before, more than kMaxPatternPoints
// lines, fewer than 2) is refused whole; a Fourier reflection file that is missing leaves the pattern without Bragg positions.
int LoadPatternPlotData(std::string_view work_file, std::string_view work_path, std::string_view summary_path,
                        std::string_view fourier_path, std::array<int, 8>& job_control);

// Forgets the loaded pattern and asks for a reload: the pattern plot, the whole pattern, the
// window raised and repainted (it shows nothing until the next load).
void ResetPatternPlot();
// Shows the pattern in memory whole: the pattern plot, ranges and rubber band cleared, the
// window raised and repainted.
void ShowWholePattern();

}  // namespace torval
