/*
 * Loads a calculated powder pattern from three text sources into one global instance, from which
 * the pattern plot draws. A load runs in a fixed order: the job control and agreement values from
 * the work file, then the point table, then the tick positions of the reflections. The phase count
 * from the first step decides how many columns the second one reads. Arrays are filled in place,
 * so plotted_count alone says whether they may be drawn: it is zeroed first and set last. The two
 * small functions at the end change the view's state and notify the graphics window.
 */
#include "plot/pattern_data.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "plot/graph_view.h"
#include "records/cell_records.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/number_text.h"
#include "records/record_table.h"

namespace torval {

PatternPlotData g_pattern_plot_data;

void ResetPatternPlotData() { g_pattern_plot_data = PatternPlotData{}; }

namespace {

// Reads `targets` from a record's data by the fields of `fields`, one layout item each. 0 when
// all read, else the number (from 1) of the first field that does not read.
int ReadRecordFields(std::string_view data, std::initializer_list<std::string_view> fields,
                     std::span<const FieldTarget> targets) {
  // The layout grows by one field per round and the record is read again from its start, so the
  // first round that fails names the bad field. With an unreadable third I5, "I5" and "I5,I5"
  // succeed, "I5,I5,I5" fails and 3 is returned. `targets` must hold at least as many entries as
  // `fields`.
  std::string spec;
  int count = 0;
  for (std::string_view field : fields) {
    if (count > 0) spec += ',';
    spec += field;
    ++count;
    if (!ReadFields(data, Layout(spec), targets.first(static_cast<std::size_t>(count)))) return count;
  }
  return 0;
}

void WriteReadStatus(std::string_view keyword, int status) {
  WriteConsoleLine(std::string(" ios ") + std::string(keyword) + " " + IntegerText(status, 5, 0));
}

// Blank lines at the end of a file end it.
bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The summary file into the data's point arrays; the number of points, or −1 after the
// console line of the fault.
int ReadSummaryFile(std::ifstream& file, int phase_columns) {
  PatternPlotData& d = g_pattern_plot_data;
  std::string spec = "F7.0,2F8.0,F7.0";
  if (phase_columns > 0) spec += "," + std::to_string(phase_columns) + "F8.0";
  const Layout layout(spec);
  // The four fixed columns take 7 + 8 + 8 + 7 = 30 characters and each phase adds 8, so two phases
  // give 46. This must stay in step with the layout above.
  const std::size_t width = 30 + 8 * static_cast<std::size_t>(phase_columns);
  std::array<float, 4 + kMaxPhases> values{};
  std::vector<FieldTarget> targets;
  // The targets point into `values`, which every line reuses. `phase_columns` must not exceed
  // kMaxPhases, or the pointers run past the array; the caller clamps it.
  for (int k = 0; k < 4 + phase_columns; ++k) targets.emplace_back(&values[static_cast<std::size_t>(k)]);

  int points = 0;
  int line_number = 0;
  bool ended = false;  // a blank line was met: only blank lines may follow
  std::string line;
  while (std::getline(file, line)) {
    PumpMessages();
    ++line_number;
    // The stream is opened in binary mode, so a CR LF line end leaves its CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsBlankLine(line)) {
      ended = true;
      continue;
    }
    if (ended || points >= kMaxPatternPoints) {
      if (points >= kMaxPatternPoints) {
        WriteConsoleLine(" Error reading sumfile: more than " + std::to_string(kMaxPatternPoints) + " points");
      } else {
        WriteConsoleLine(" Error reading sumfile line " + std::to_string(line_number));
      }
      return -1;
    }
    // Text beyond the expected columns is dropped, so further phase columns in the file do no
    // harm.
    if (line.size() > width) line.resize(width);
    values.fill(0.0f);
    bool good = ReadFields(line, layout, targets);
    // Infinities and NaN are refused here, before they can reach the ordering test or the scales.
    for (int k = 0; good && k < 4 + phase_columns; ++k) good = std::isfinite(values[static_cast<std::size_t>(k)]);
    if (!good) {
      WriteConsoleLine(" Error reading sumfile line " + std::to_string(line_number));
      return -1;
    }
    // 2θ rises from point to point: the axes and the ranges of the plot rely on it.
    if (points > 0 && !(values[0] > d.two_theta[static_cast<std::size_t>(points - 1)])) {
      WriteConsoleLine(" Error reading sumfile line " + std::to_string(line_number) +
                       ": 2theta not above the line before");
      return -1;
    }
    const auto i = static_cast<std::size_t>(points);
    d.two_theta[i] = values[0];
    d.y_obs[i] = values[1];
    d.y_calc[i] = values[2];
    d.background[i] = values[3];
    for (int p = 0; p < phase_columns; ++p) d.y_calc_phase[static_cast<std::size_t>(p)][i] = values[4 + static_cast<std::size_t>(p)];
    ++points;
  }
  if (points < 2) {
    WriteConsoleLine(" Error reading sumfile");
    return -1;
  }
  return points;
}

// The Fourier reflection file's 2θ into the Bragg positions, a new phase row at every drop of
// more than 1° below the previous reflection. kPatternLoaded, or kPatternBadReflections after
// the console line of the fault (no positions kept).
int ReadBraggPositions(std::ifstream& file) {
  PatternPlotData& d = g_pattern_plot_data;
  std::array<int, 4> integers{};
  std::array<float, 7> reals{};
  int line_number = 0;
  int count = 0;
  float offset = 0.0f;
  float previous = 0.0f;
  for (;;) {
    const int result = ReadReflectionLine(file, line_number, integers, reals);
    if (result == kReflectionLineBad) return kPatternBadReflections;
    if (integers[0] >= 999) break;
    if (count >= kMaxReflections) {
      WriteConsoleLine(" Error reading Fourier file: more than " + std::to_string(kMaxReflections) +
                       " reflections");
      return kPatternBadReflections;
    }
    const float p = reals[6];
    // `previous` keeps the 2θ without the offset, so rows already shifted do not disturb the test.
    // Reflections at 10, 50, 90, 12 are stored as 10, 50, 90, 212; a drop of 1° or less stays in
    // its row.
    if (count >= 1 && p < previous - 1.0f) offset += kBraggRowOffset;
    previous = p;
    d.bragg_position[static_cast<std::size_t>(count)] = p + offset;
    ++count;
  }
  d.bragg_count = count;
  // The offset grows by one kBraggRowOffset per new row, so 200 / 200 + 1 gives 2 rows; with no
  // reflections the result is 1.
  d.bragg_row_count = static_cast<int>(std::lround(offset / kBraggRowOffset)) + 1;
  return kPatternLoaded;
}

}  // namespace

int LoadPatternPlotData(std::string_view work_file, std::string_view work_path, std::string_view summary_path,
                        std::string_view fourier_path, std::array<int, 8>& job_control) {
  PatternPlotData& d = g_pattern_plot_data;
  d.plotted_count = 0;

  if (LoadRecordFile(work_path) < 1) {
    WriteConsoleLine(" Error opening parfile " + std::string(TrimRight(work_file)));
    return kPatternNoWorkFile;
  }

  RecordLine data;
  if (FindRecord("JOBT", data) == 1) {
    std::array<FieldTarget, 8> targets{&job_control[0], &job_control[1], &job_control[2], &job_control[3],
                                       &job_control[4], &job_control[5], &job_control[6], &job_control[7]};
    const int status = ReadRecordFields(data.View(), {"I5", "I5", "I5", "I5", "I5", "I5", "I5", "I5"}, targets);
    if (status != 0) {
      WriteReadStatus("JOBT", status);
      return kPatternBadJobt;
    }
  } else {
    // The default phase count, element 2, is 1, so no phase columns are read from the summary
    // file.
    job_control = kPatternDefaultJobControl;
  }

  // A missing RVAL record is no failure: the counts and agreement values then stay zero.
  int params = 0, points = 0, reflections = 0;
  std::array<float, 5> r{};
  if (FindRecord("RVAL", data) == 1) {
    std::array<FieldTarget, 8> targets{&params, &points, &reflections, &r[0], &r[1], &r[2], &r[3], &r[4]};
    const int status =
        ReadRecordFields(data.View(), {"I4", "I6", "I5", "F10.0", "F10.0", "F10.0", "F10.0", "F10.0"}, targets);
    if (status != 0) {
      WriteReadStatus("RVAL", status);
      return kPatternBadRval;
    }
  }
  d.param_count = params;
  d.point_count = points;
  d.bragg_count = reflections;
  d.r_values = r;

  const std::string summary_native = NativePath(summary_path);
  std::error_code error;
  // With the error code overload, a failed query counts as a missing file instead of throwing.
  if (!std::filesystem::exists(summary_native, error)) return kPatternNoSummary;
  // A FIFO or a device is never opened for reading (that would wait for a writer).
  std::ifstream summary;
  if (IsRegularFile(summary_native)) summary.open(summary_native, std::ios::binary);
  if (!summary.is_open()) {
    WriteConsoleLine(" Error opening sumfile " + std::string(TrimRight(summary_path)));
    return kPatternBadSummary;
  }
  const int phase_count = job_control[2];
  // A single phase needs no curve of its own, so its count of 1 gives 0 columns; 3 gives 3, and
  // larger counts stop at kMaxPhases.
  const int phase_columns = phase_count >= 2 ? std::min(phase_count, kMaxPhases) : 0;
  const int loaded = ReadSummaryFile(summary, phase_columns);
  if (loaded < 2) return kPatternBadSummary;
  d.phase_count = std::max(phase_columns, 1);
  // The first and last points are the bounds because ReadSummaryFile accepts only rising 2θ.
  d.two_theta_start = d.two_theta[0];
  d.two_theta_end = d.two_theta[static_cast<std::size_t>(loaded - 1)];
  // The counts taken from RVAL give way here to what was really read.
  d.point_count = loaded;
  d.bragg_count = 0;

  int result = kPatternLoaded;
  const std::string fourier_native = NativePath(fourier_path);
  std::ifstream reflections_file;
  if (IsRegularFile(fourier_native)) reflections_file.open(fourier_native, std::ios::binary);
  if (reflections_file.is_open()) {
    result = ReadBraggPositions(reflections_file);
    // Positions stored before the fault stay in the array, but a zero count keeps them from being
    // drawn.
    if (result != kPatternLoaded) d.bragg_count = 0;
  }
  // This is also reached with kPatternBadReflections, so a nonzero result does not always mean
  // that there is no pattern to draw.
  d.plotted_count = loaded;
  return result;
}

void ResetPatternPlot() {
  GraphView& v = g_graph_view;
  v.plot_kind = kPlotPattern;
  v.x_range = {};
  v.y_range = {};
  v.zoom_rect = {};
  // The arrays keep their contents; a zero count is enough to make DrawPatternPlot return at once.
  g_pattern_plot_data.plotted_count = 0;
  v.reload = 1;
  NotifyGraphicsWindow(kRaiseGraphicsWindow | kRepaintGraphicsWindow);
}

void ShowWholePattern() {
  GraphView& v = g_graph_view;
  v.plot_kind = kPlotPattern;
  // An empty range of 0 to 0 does not narrow data at positive 2θ, so ClipRequest keeps the full
  // extent. Unlike ResetPatternPlot, this leaves plotted_count and `reload` alone.
  v.x_range = {};
  v.y_range = {};
  v.zoom_rect = {};
  NotifyGraphicsWindow(kRaiseGraphicsWindow | kRepaintGraphicsWindow);
}

}  // namespace torval
