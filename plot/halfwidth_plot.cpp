/*
 * Loads the profile records of each phase from the working copy and draws two graphs per phase,
 * half-width and peak shape against 2θ. The loader first maps the records to phase blocks, then
 * reads them into a local copy that replaces the shared plot data only when the whole load
 * succeeds. The curves are drawn from that shared data alone, so the last picture can be repeated
 * without reading the file. Each curve is sampled at 201 points and scaled to its graph before it
 * is plotted.
 */
#include "plot/halfwidth_plot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "plot/pattern_plot.h"
#include "plot/plot_axes.h"
#include "plot/plotter.h"
#include "records/fixed_layout.h"
#include "records/number_text.h"
#include "records/record_table.h"

namespace torval {

HalfwidthPlotData g_halfwidth_plot_data;

void ResetHalfwidthPlotData() { g_halfwidth_plot_data = HalfwidthPlotData{}; }

namespace {

constexpr float kCaptionHeight = 0.24f;  // s: text height and unit of the margins

bool ReadRecordValues(const RecordLine& data, std::string_view layout, std::initializer_list<FieldTarget> targets) {
  if (ReadFields(data.View(), Layout(layout), targets)) return true;
  WriteConsoleLine(" Error reading " + std::string(data.Trimmed()));
  return false;
}

// For each record of the three per-phase keywords, in file order, the phase block it lies in.
struct PhaseBlocks {
  std::vector<int> hwth, pksh, stsz;
};

// Numbers the blocks from 1. The sequence PHTI, PHNA, HWTH, PHNA, HWTH puts the two HWTH records
// in blocks 1 and 2, because the second PHNA meets a block that already has one. When headers
// exist, a record ahead of the first gets block 0, which TakeBlockRecords does not keep.
PhaseBlocks FindPhaseBlocks() {
  PhaseBlocks blocks;
  int block = 0;
  bool block_has_phna = false;
  ForEachLoadedLine([&](const NumberedLine& line) {
    const std::string_view keyword(line.keyword.data(), line.keyword.size());
    if (keyword == "PHTI") {
      ++block;
      block_has_phna = false;
    } else if (keyword == "PHNA") {
      if (block == 0 || block_has_phna) ++block;
      block_has_phna = true;
    } else if (keyword == "HWTH") {
      blocks.hwth.push_back(block);
    } else if (keyword == "PKSH") {
      blocks.pksh.push_back(block);
    } else if (keyword == "STSZ") {
      blocks.stsz.push_back(block);
    }
    return true;
  });
  // A file without phase headers: the records belong to the phases in file order.
  if (block == 0) {
    for (auto* list : {&blocks.hwth, &blocks.pksh, &blocks.stsz}) {
      for (std::size_t k = 0; k < list->size(); ++k) (*list)[k] = static_cast<int>(k) + 1;
    }
  }
  return blocks;
}

// Consumes every record of `keyword` and keeps, for each phase 1..phases, the first of its
// own block. found[p] tells whether phase p has one.
void TakeBlockRecords(std::string_view keyword, const std::vector<int>& blocks, int phases,
                      std::array<RecordLine, kMaxPhases + 1>& records, std::array<bool, kMaxPhases + 1>& found) {
  found.fill(false);
  for (int block : blocks) {
    RecordLine data;
    // Each find is paired with the next entry of `blocks`, so records that are not kept must still
    // be taken, or later ones would be matched to the wrong block.
    if (FindRecord(keyword, data) != 1) break;
    if (block >= 1 && block <= phases && !found[static_cast<std::size_t>(block)]) {
      records[static_cast<std::size_t>(block)] = data;
      found[static_cast<std::size_t>(block)] = true;
    }
  }
}

// Clears only the flag; while it is 0, DrawHalfwidthCurves draws nothing.
int Fail(int status) {
  g_halfwidth_plot_data.loaded = 0;
  return status;
}

// Autoscales `a` and `b` (n values each) over `length` to one common scale.
void CommonScale(std::array<float, kHalfwidthPoints + 3>& a, std::array<float, kHalfwidthPoints + 3>& b, float length) {
  // The three slots after the points hold the low value, the scale and the high value. If `a`
  // spans 0 to 2 and `b` 1 to 4, both get 0 to 4 and a scale of length / 4. When the joint span is
  // empty, the scale of `a` is used, which avoids a division by zero.
  constexpr auto n = static_cast<std::size_t>(kHalfwidthPoints);
  AutoscaleData(a, kHalfwidthPoints, length);
  AutoscaleData(b, kHalfwidthPoints, length);
  const float lo = std::min(a[n], b[n]);
  const float hi = std::max(a[n + 2], b[n + 2]);
  const float scale = hi > lo ? length / (hi - lo) : a[n + 1];
  for (auto* c : {&a, &b}) {
    (*c)[n] = lo;
    (*c)[n + 1] = scale;
    (*c)[n + 2] = hi;
  }
}

void SetPen(int style, float width, int colour) { SetPlotPen(style, width, colour); }

}  // namespace

int LoadHalfwidthData(std::string_view work_path, std::string_view base_name) {
  HalfwidthPlotData& d = g_halfwidth_plot_data;
  if (LoadRecordFile(work_path) < 1) {
    WriteConsoleLine(" Error opening project file ");
    return Fail(kHalfwidthNoWorkFile);
  }
  const PhaseBlocks blocks = FindPhaseBlocks();

  HalfwidthPlotData next;
  next.caption_name.AssignCut(base_name);
  RecordLine data;
  // A missing or unreadable JOBT does not stop the load: profile code 1 and one phase are used.
  if (FindRecord("JOBT", data) == 1) {
    int job = 0, profile = 1, phases = 1;
    if (ReadRecordValues(data, "3I5", {&job, &profile, &phases})) {
      next.profile_code = profile;
      next.phase_count = phases;
    }
  }
  next.phase_count = std::clamp(next.phase_count, 1, kMaxPhases);

  if (FindRecord("RELX", data) != 1) {
    WriteConsoleLine(" RELX record missing");
    return Fail(kHalfwidthMissingRecord);
  }
  int cycles = 0;
  std::array<float, 8> relx{};
  if (!ReadRecordValues(data, "I5,8F10.0",
                        {&cycles, &relx[0], &relx[1], &relx[2], &relx[3], &relx[4], &relx[5], &relx[6], &relx[7]})) {
    return Fail(kHalfwidthBadRecord);
  }
  // By the layout, the start is the sixth real, in columns 56 to 65, and the end is the eighth, in
  // columns 76 to 85.
  next.two_theta_start = relx[5];
  next.two_theta_end = relx[7];

  std::array<RecordLine, kMaxPhases + 1> hwth{}, pksh{}, stsz{};
  std::array<bool, kMaxPhases + 1> has_hwth{}, has_pksh{}, has_stsz{};
  TakeBlockRecords("HWTH", blocks.hwth, next.phase_count, hwth, has_hwth);
  TakeBlockRecords("PKSH", blocks.pksh, next.phase_count, pksh, has_pksh);
  TakeBlockRecords("STSZ", blocks.stsz, next.phase_count, stsz, has_stsz);
  for (int p = 1; p <= next.phase_count; ++p) {
    const auto i = static_cast<std::size_t>(p);
    HalfwidthPhase& phase = next.phases[i];
    if (!has_hwth[i]) {
      WriteConsoleLine(" HWTH record missing");
      return Fail(kHalfwidthMissingRecord);
    }
    auto& u = phase.hwth;
    if (!ReadRecordValues(hwth[i], "6F10.0", {&u[0], &u[1], &u[2], &u[3], &u[4], &u[5]})) {
      return Fail(kHalfwidthBadRecord);
    }
    if (!has_pksh[i]) {
      WriteConsoleLine(" PKSH record missing");
      return Fail(kHalfwidthMissingRecord);
    }
    auto& g = phase.pksh;
    if (!ReadRecordValues(pksh[i], "6F10.0", {&g[0], &g[1], &g[2], &g[3], &g[4], &g[5]})) {
      return Fail(kHalfwidthBadRecord);
    }
    if (has_stsz[i] && !ReadRecordValues(stsz[i], "2F10.0", {&phase.strain, &phase.size})) {
      return Fail(kHalfwidthBadRecord);
    }
  }
  next.loaded = 1;
  d = next;
  return kHalfwidthLoaded;
}

// At 2θ = 90 the tangent is 1, so U + V + W = 0.09 with strain 0.1 and size 0 gives a left width
// of 0.3 + 0.1 = 0.4. A negative square counts as width 0 instead of giving NaN; the strain and
// size terms are still added.
float HalfwidthAt(const HalfwidthPhase& phase, double two_theta, bool right) {
  const double theta = two_theta / 2.0 / kDegreesPerRadian;
  const double t = std::tan(theta);
  const double c = std::cos(theta);
  const auto& u = phase.hwth;
  const std::size_t o = right ? 3 : 0;
  const double f2 = u[o] * t * t + u[o + 1] * t + u[o + 2];
  double fwhm = f2 > 0.0 ? std::sqrt(f2) : 0.0;
  if (!right) fwhm += phase.strain * t + (c != 0.0 ? phase.size / c : 0.0);
  return static_cast<float>(fwhm);
}

float PeakShapeAt(const HalfwidthPhase& phase, double two_theta, bool right) {
  const auto& g = phase.pksh;
  const std::size_t o = right ? 3 : 0;
  // The polynomial runs in 2θ in degrees, not in the tangent as the width does: coefficients 0.5,
  // 0.01 and 0 give 0.8 at 30.
  return static_cast<float>(g[o] + g[o + 1] * two_theta + g[o + 2] * two_theta * two_theta);
}

void DrawHalfwidthCurves(PenDevice& device, int printing) {
  const HalfwidthPlotData& d = g_halfwidth_plot_data;
  if (d.loaded == 0) return;
  const float s = kCaptionHeight;
  BeginPlot(device, printing);
  int width_units = 0, height_units = 0;
  float W = 0.0f, H = 0.0f;
  GetPlotAreaSize(width_units, height_units, W, H);
  // The margins must match the origin shifts below. Side by side, 3s at the left, 3s between the
  // graphs and 2s at the right make up the 8s of width; stacked, the 8s of height are 5s above the
  // first graph and 3s between the two.
  const bool side_by_side = W > H;
  float w = 0.0f, h = 0.0f;
  if (side_by_side) {
    w = std::min((W - 8.0f * s) / 2.0f, 8.0f);
    h = std::min(H - 6.0f * s, 4.0f);
  } else {
    w = std::min(W - 6.0f * s, 8.0f);
    h = std::min((H - 8.0f * s) / 2.0f, 4.0f);
  }
  // A window that leaves no room for a graph draws nothing.
  if (!(w > 0.0f) || !(h > 0.0f)) {
    // BeginPlot has already run, so this exit must still end the plot.
    EndPlot();
    return;
  }
  ShiftPlotOrigin(3.0f * s, 0.0f);
  float text_height = 0.24f, tick = 0.1f;
  int colour = 0, reserved = 0;
  SetPlotTextDefaults(text_height, colour, tick, reserved);

  std::array<char, 18> stamp{};
  FormatTimestamp(stamp);
  std::string caption = std::string(d.caption_name.Trimmed()) + "     " + std::string(stamp.data(), stamp.size());
  if (caption.size() > 100) caption.resize(100);
  int anchor = 6;
  PlotText(side_by_side ? w + 1.5f * s : w / 2.0f, -1.5f * s, caption, anchor);
  ShiftPlotOrigin(0.0f, -(h + 5.0f * s));

  const bool split = d.profile_code == 6;
  constexpr auto n = static_cast<std::size_t>(kHalfwidthPoints);
  static std::array<float, kHalfwidthPoints + 3> x, fwhm, shape, fwhm_right, shape_right;
  const double start = d.two_theta_start, end = d.two_theta_end;
  for (int p = 1; p <= d.phase_count; ++p) {
    const HalfwidthPhase& phase = d.phases[static_cast<std::size_t>(p)];
    for (std::size_t i = 0; i < n; ++i) {
      // 201 points make 200 steps: a range of 20 to 100 is sampled every 0.4 degrees, both ends
      // included.
      const double t = start + static_cast<double>(i) * (end - start) / 200.0;
      x[i] = static_cast<float>(t);
      fwhm[i] = HalfwidthAt(phase, t, false);
      shape[i] = PeakShapeAt(phase, t, false);
      fwhm_right[i] = HalfwidthAt(phase, t, true);
      shape_right[i] = PeakShapeAt(phase, t, true);
    }
    AutoscaleData(x, kHalfwidthPoints, w);

    const auto graph = [&](std::array<float, kHalfwidthPoints + 3>& left, std::array<float, kHalfwidthPoints + 3>& right,
                           std::string_view y_title) {
      if (split) {
        // With profile code 6 the right side has its own curve. One scale for both keeps them
        // comparable in the same frame, and the left curve is drawn second, over the right.
        CommonScale(left, right, h);
        SetPen(kPenSolid, 0.02f, kBackgroundRed);
        PlotFramedGraph(w, h, x, right, kHalfwidthPoints, "2|q", y_title);
      } else {
        AutoscaleData(left, kHalfwidthPoints, h);
      }
      SetPen(kPenSolid, 0.02f, kCalculatedGreen);
      PlotFramedGraph(w, h, x, left, kHalfwidthPoints, "2|q", y_title);
    };
    graph(fwhm, fwhm_right, "FWHM");
    if (side_by_side) {
      ShiftPlotOrigin(w + 3.0f * s, 0.0f);
    } else {
      ShiftPlotOrigin(0.0f, -(h + 3.0f * s));
    }
    graph(shape, shape_right, "|g");
    if (side_by_side) {
      // Returns to the left column and goes down one row for the next phase; stacked graphs only
      // go down.
      ShiftPlotOrigin(-(w + 3.0f * s), -(h + 3.0f * s));
    } else {
      ShiftPlotOrigin(0.0f, -(h + 3.0f * s));
    }
  }
  EndPlot();
}

void DrawHalfwidthPlot(PenDevice& device, int printing, std::string_view work_path, std::string_view base_name,
                       bool may_load) {
  // The test of `may_load` comes first, so the file is not opened when loading is barred.
  if (may_load && LoadHalfwidthData(work_path, base_name) != kHalfwidthLoaded) return;
  DrawHalfwidthCurves(device, printing);
}

}  // namespace torval
