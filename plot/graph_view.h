// What the graphics window shows and how: the plot kind, the pattern plot's view (requested
// and plotted ranges, its frame, the last rubber band), the pattern plot's options, the edit
// lock and the printing flag. One instance, shared by the plots and the window; the window
// is told through a notifier when a plot command wants it raised or repainted.
#pragma once

#include <array>
#include <string>

#include "engine/capacities.h"
#include "records/fixed_text.h"

namespace torval {

// Plot kinds.
constexpr int kPlotNone = 0;
constexpr int kPlotPattern = 1;
constexpr int kPlotHalfwidth = 2;
constexpr int kPlotFourierMap = 3;

// Option bits of the pattern plot.
constexpr int kShowObserved = 1;
constexpr int kShowCalculated = 2;
constexpr int kShowDifference = 4;
constexpr int kShowBackground = 8;
constexpr int kShowBragg = 16;
constexpr int kAllPatternOptions = 31;
constexpr int kMultiPhaseOptions = 29;  // everything but the calculated sum

constexpr int kStatusTitleWidth = 20;

struct GraphView {
  int printing = 0;                  // 1 while the plot is drawn on a printer
  std::array<float, 2> x_range{};    // 2θ low and high; 0 and 0: the whole pattern
  std::array<float, 2> y_range{};    // counts low and high of the last pattern plot
  std::array<int, 4> plot_frame{};   // left, right, bottom, top: the last pattern plot's frame
                                     // in client pixels from the top-left corner, y upward
  std::array<int, 4> zoom_rect{};    // last rubber band: x, y pressed; x, y released (y down)
  FixedText<kStatusTitleWidth> status_title;
  int edit_lock = 0;                 // 1 while a record editor runs
  int plot_kind = kPlotNone;
  int first_show = 1;                // 1 until the graphics window has been made
  int pattern_options = kAllPatternOptions;
  std::array<int, kMaxPhases + 1> phase_marks{};    // [1..10]: 1 draws that phase's own curve
  int reload = 0;                    // 1: the pattern plot reads its files again when next shown
};

extern GraphView g_graph_view;
void ResetGraphView();

// Whether the option word asks for `bit` (one of kShow…), by the word's own rules: observed
// o mod 2 = 1, calculated o mod 4 >= 2, difference o mod 8 >= 4, background o mod 16 >= 8,
// Bragg positions o >= 16.
bool PatternOptionSet(int options, int bit);

// The pattern plot's options when a project is opened: everything with one phase; with more,
// everything but the calculated sum and every phase's own curve.
void SetPatternPlotDefaults(int phase_count);

// The working flags of the pattern-options dialog: the five option flags (observed,
// calculated, difference, background, Bragg positions) and phases 1..10, each 0 or 1, and
// which phase boxes may be changed (phases up to the phase count, and only with two or more).
struct PatternOptionFlags {
  std::array<int, 5> options{};
  std::array<int, kMaxPhases + 1> phases{};
  std::array<bool, kMaxPhases + 1> phase_enabled{};
};
constexpr std::array<int, 5> kPatternOptionBits{kShowObserved, kShowCalculated, kShowDifference, kShowBackground,
                                                kShowBragg};
PatternOptionFlags PatternOptionFlagsFromView(int phase_count);
// OK: the option word from the five flags, the phase switches 1..phase count (at most 10).
void StorePatternOptionFlags(const PatternOptionFlags& flags, int phase_count);

// Keys that move the pattern plot's 2θ range.
enum ViewKey : int { kViewRight = 1, kViewLeft = 2, kViewZoomOut = 3, kViewZoomIn = 4 };
// Moves g_graph_view.x_range: right and left by one width, zoom out to twice the width about
// the centre rounded to a whole degree, zoom in to half the width about the centre with the
// bounds widened to whole degrees (a fraction up to 0.01 is kept; a negative bound is kept).
// The plot clips the range to the data when it draws.
void MoveViewRange(int key);

// The 2θ and counts under the client pixel (x, y) (y downward) in the last pattern plot's
// frame; false, with both values 0, when the point is outside the frame or there is no frame.
bool PatternReadOut(int x, int y, float& two_theta, int& intensity);
// The status-bar texts of the read-out, 20 characters each: 2θ with three decimals and the
// counts, or blanks outside the frame.
void PatternReadOutTexts(int x, int y, std::string& two_theta_text, std::string& intensity_text);

// Requests of the plot commands to the graphics window.
constexpr int kRaiseGraphicsWindow = 1;    // to the top, with the focus
constexpr int kRepaintGraphicsWindow = 2;  // the whole client area, erased
using GraphicsWindowNotifier = void (*)(int requests);
// Installs the window's notifier (nullptr: none; requests are then dropped).
void SetGraphicsWindowNotifier(GraphicsWindowNotifier notifier);
void NotifyGraphicsWindow(int requests);

// The graphics window's edit lock for the lifetime of a record editor's command (released
// early with Release): the window neither paints nor takes input meanwhile, and repaints
// afterwards.
class EditLock {
 public:
  EditLock() { g_graph_view.edit_lock = 1; }
  ~EditLock() { Release(); }
  EditLock(const EditLock&) = delete;
  EditLock& operator=(const EditLock&) = delete;
  void Release() {
    if (g_graph_view.edit_lock == 0) return;
    g_graph_view.edit_lock = 0;
    NotifyGraphicsWindow(kRepaintGraphicsWindow);
  }
};

}  // namespace torval
