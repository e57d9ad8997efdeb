#include "editors/project/crystallinity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "engine/model/point_scale.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "records/record_values.h"

namespace torval {

namespace {

struct ExcludedRegion {
  float low = 0.0f;
  float high = 0.0f;
};

// Columns 1-30 of a summary line: 2θ, Yobs, Ycalc (not used), Ybkg.
constexpr int kSummaryColumns = 30;

// s = 2 sin θ / λ1, with the sine's argument 2θ / 114.0 taken as radians.
double ScatteringVariable(float two_theta, double wavelength) {
  return 2.0 * std::sin(static_cast<double>(two_theta) / 114.0) / wavelength;
}

bool ReadSummaryLine(std::ifstream& file, const Layout& layout, float& two_theta, float& observed,
                     float& background) {
  std::string line;
  if (!std::getline(file, line)) return false;
  PumpMessages();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kSummaryColumns) line.resize(kSummaryColumns);
  float calculated = 0.0f;
  two_theta = observed = background = 0.0f;
  if (!ReadFields(line, layout, {&two_theta, &observed, &calculated, &background})) return false;
  return std::isfinite(two_theta) && std::isfinite(observed) && std::isfinite(background);
}

}  // namespace

int CalcCrystallinity(const PathText& project_dir, const PathText& work_file,
                      const PathText& summary_file, Reals1<3>& crystallinity) {
  PathText work_path = work_file;
  if (work_file.IsBlank() || PrefixDirectory(work_path, project_dir) != 1 ||
      LoadRecordFile(work_path) < 1) {
    WriteConsoleLine(" Error opening parfile " + std::string(work_file.Trimmed()));
    return kCrystallinityNotComputed;
  }

  // JOBT's excluded-region count: EXRG records beyond it (left in the file after the count
  // was lowered) exclude nothing. Without a JOBT that reads, every EXRG record counts.
  FoundRecord found;
  int job[5] = {0, 0, 0, 0, kProjectMaxExcludedRegions};
  if (FindRecordValues("JOBT", Layout("(5I5)"), {&job[0], &job[1], &job[2], &job[3], &job[4]}, found) != 1) {
    job[4] = kProjectMaxExcludedRegions;
  }
  const int jobt_regions = job[4];

  // Excluded regions: the n-th EXRG record is region n; a record whose numbers do not read
  // excludes nothing.
  static const Layout kRegionLayout("(2F10.0)");
  std::array<ExcludedRegion, kProjectMaxExcludedRegions + 1> regions{};
  int region_count = 0;
  for (int n = 1; n <= kProjectMaxExcludedRegions; ++n) {
    ExcludedRegion& region = regions[region_count + 1];
    const int read = FindRecordValues("EXRG", kRegionLayout, {&region.low, &region.high}, found);
    if (read == 0) continue;
    ++region_count;
    if (read < 0) region = {};
  }
  region_count = std::clamp(jobt_regions, 0, region_count);

  // λ1: a missing record, one that does not read or a wavelength that is not positive takes
  // the default; the result does not depend on the value of a positive λ1.
  static const Layout kWavelengthLayout("(3F10.0)");
  double wavelength = kDefaultCrystallinityWavelength;
  float lambda1 = 0.0f, lambda2 = 0.0f, ratio = 0.0f;
  if (FindRecordValues("ELAM", kWavelengthLayout, {&lambda1, &lambda2, &ratio}, found) == 1 && std::isfinite(lambda1) &&
      lambda1 > 0.0f) {
    wavelength = lambda1;
  }

  PathText summary_path = summary_file;
  if (summary_file.IsBlank() || PrefixDirectory(summary_path, project_dir) != 1) {
    return kCrystallinityNotComputed;
  }
  std::ifstream file(NativePath(summary_path.View()), std::ios::binary);
  if (!file) return kCrystallinityNotComputed;

  static const Layout kSummaryLayout("(F7.0,F8.0,F8.0,F7.0)");
  // The summary's points, at most kMaxPoints lines, the first included.
  static std::array<float, kMaxPoints + 1> angles;
  static std::array<float, kMaxPoints + 1> observed;
  static std::array<float, kMaxPoints + 1> background;
  if (!ReadSummaryLine(file, kSummaryLayout, angles[1], observed[1], background[1])) {
    WriteConsoleLine(" Error reading sumfile");
    return kCrystallinityNotComputed;
  }
  int points = 1;
  while (points < kMaxPoints && ReadSummaryLine(file, kSummaryLayout, angles[static_cast<std::size_t>(points + 1)],
                                                observed[static_cast<std::size_t>(points + 1)],
                                                background[static_cast<std::size_t>(points + 1)])) {
    ++points;
  }
  // A point after a gap of the pattern (a stretch without lines) stands at the pattern's step, as
  // the points of the gap would, not at the gap's width.
  const PointScale scale = points >= 3 ? ScaleOfPoints(angles, points) : PointScale{};

  const float low_limit = crystallinity[1];
  const float high_limit = crystallinity[2];
  double s_prev = ScatteringVariable(angles[1], wavelength);
  double observed_sum = 0.0;    // A: observed counts
  double background_sum = 0.0;  // B: background counts
  for (int i = 2; i <= points; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const float two_theta = angles[k];
    const double s = ScatteringVariable(two_theta, wavelength);
    const double ds = GapBeforePoint(scale, i) ? s - ScatteringVariable(two_theta - StepOfPoint(scale, i), wavelength)
                                               : s - s_prev;
    s_prev = s;
    if (two_theta < low_limit) continue;
    if (two_theta > high_limit) break;
    bool excluded = false;
    for (int n = 1; n <= region_count; ++n) {
      if (two_theta > regions[n].low && two_theta < regions[n].high) {
        excluded = true;
        break;
      }
    }
    if (excluded) continue;
    const double weight = ds * s * s;
    observed_sum += weight * observed[k];
    background_sum += weight * background[k];
  }

  double result = 0.0;
  if (observed_sum > 0.0) result = 100.0 * (observed_sum - background_sum) / observed_sum;
  if (!std::isfinite(result)) result = 0.0;
  crystallinity[3] = static_cast<float>(result);
  return kCrystallinityComputed;
}

}  // namespace torval
