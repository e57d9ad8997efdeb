#include "reports/powder_cif.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"

namespace torval {
namespace {

// Status printed after " ios JOBT " for a JOBT record whose data do not read.
constexpr int kJobtReadStatus = 1;

// One pattern point as the summary file gives it.
struct SummaryPoint {
  float two_theta = 0.0f;
  int observed = 0;
  int calculated = 0;
  int variance = 0;
};

// The layout of the fields read from a summary line: 2θ, Yobs, Ycalc and, with weights from a
// file, the background, the phase columns (two or more phases only) and the variance.
std::string SummaryLayout(bool weighted, int phases) {
  if (!weighted) return "F7.3,2I8";
  std::string layout = "F7.3,2I8,I7";
  if (phases >= 2) layout += "," + std::to_string(phases) + "I8";
  return layout + ",I8";
}

bool ReadSummaryLine(std::string_view line, const Layout& layout, bool weighted, int phases, SummaryPoint& point) {
  int background = 0;
  std::vector<int> phase_counts(static_cast<std::size_t>(phases >= 2 ? phases : 0), 0);
  std::vector<FieldTarget> targets = {&point.two_theta, &point.observed, &point.calculated};
  if (weighted) {
    targets.emplace_back(&background);
    for (int& c : phase_counts) targets.emplace_back(&c);
    targets.emplace_back(&point.variance);
  }
  return ReadFields(line, layout, std::span<const FieldTarget>(targets));
}

}  // namespace

int WriteRawDataCif(const PathText& work_file, const PathText& summary_file, const PathText& base_name,
                    JobIntegers& job_control, PathText& rcf_file) {
  rcf_file.Clear();
  if (LoadRecordFile(work_file) < 1) {
    WriteConsoleLine(" Error opening parfile " + work_file.Str());
    return 1;
  }
  RecordLine data;
  if (FindRecord("JOBT", data) == 0) {
    job_control = kRawDataCifJobDefaults;
  } else {
    JobIntegers job{};
    if (!ReadFields(data.View(), Layout("8I5"),
                    {&job[0], &job[1], &job[2], &job[3], &job[4], &job[5], &job[6], &job[7]})) {
      WriteConsoleLine(FormatFields(Layout("' ios JOBT ',I5"), {kJobtReadStatus}));
      return 1;
    }
    job_control = job;
  }
  const int phases = job_control[2];
  const bool weighted = job_control[6] == 2;
  if (weighted && phases > kMaxPhases) {
    WriteConsoleLine(FormatFields(Layout("' Too many phases for the summary file:',I5"), {phases}));
    return 1;
  }

  const std::string summary_name = NativePath(summary_file.View());
  std::error_code error;
  if (!std::filesystem::exists(summary_name, error) && !error) {
    std::ofstream create(summary_name);
  }
  std::ifstream summary(summary_name, std::ios::binary);
  if (!summary) {
    WriteConsoleLine(" Error opening sumfile " + summary_file.Str());
    return 1;
  }

  const std::string block = base_name.Str();
  if (!rcf_file.Assign("%" + block + ".rcf")) {
    WriteConsoleLine(" Error opening ciffile %" + block + ".rcf");
    rcf_file.Clear();
    return 1;
  }
  SafeFileWriter file(NativePath(rcf_file.View()));
  if (!file.Open()) {
    WriteConsoleLine(file.FailureLine(" Error opening ciffile"));
    return 1;
  }
  std::string text;
  // The identifier stands inside the block: an item before the first "data_" line would
  // make the file unreadable as CIF.
  text += "data_" + block + "\n\n";
  text += "_pd_block_diffractogram_id     " + block + "\n\n";
  text += "_pd_block_id     " + block + "\n\n";
  // The summary's counts include the background: they are totals. The observed points and
  // the calculated ones are two categories, so two loops joined by the point number.
  text += "loop_\n";
  for (const char* tag : {"_pd_proc_point_id", "_pd_proc_2theta_corrected", "_pd_proc_intensity_total",
                          "_pd_proc_ls_weight"}) {
    text += tag;
    text += '\n';
  }
  std::string calculated = "\nloop_\n_pd_calc_point_id\n_pd_calc_intensity_total\n";

  const Layout layout(SummaryLayout(weighted, phases));
  static const Layout row("I6,F8.3,I10,E12.4E2");
  static const Layout calculated_row("I6,I10");
  std::string line;
  int points = 0;
  for (int k = 1; std::getline(summary, line); ++k) {
    PumpMessages();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A blank line holds no point (it would read as zeros).
    if (line.find_first_not_of(' ') == std::string::npos) break;
    SummaryPoint point;
    if (!ReadSummaryLine(line, layout, weighted, phases, point)) break;
    const int divisor = weighted ? point.variance : point.observed;
    const float weight = divisor < 1 ? 0.0f : 1.0f / static_cast<float>(divisor);
    text += FormatFields(row, {k, point.two_theta, point.observed, weight});
    text += '\n';
    calculated += FormatFields(calculated_row, {k, point.calculated});
    calculated += '\n';
    points = k;
  }
  // A loop without rows is no loop: an empty summary gives the block without its loops.
  if (points == 0) {
    text.resize(text.rfind("loop_\n"));
  } else {
    text += calculated;
  }
  if (!file.Write(text) || !file.Commit()) {
    WriteConsoleLine(file.FailureLine(" Error writing ciffile"));
    return 1;
  }
  return 0;
}

}  // namespace torval
