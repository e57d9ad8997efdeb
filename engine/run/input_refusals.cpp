#include "engine/run/input_refusals.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/model/peak_assignment.h"
#include "engine/model/point_scale.h"
#include "records/rawdata/raw_data.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"

namespace torval {

int CountInputRecords(std::string_view keyword) {
  const std::array<char, 4> key = UpperKeywordOf(keyword);
  int count = 0;
  ForEachLoadedLine([&](const NumberedLine& line) {
    if (line.IsRecord() && line.keyword == key) ++count;
    return true;
  });
  return count;
}

int CalculatedGridPoints(float start, float step, float end) {
  if (!(step > 0.0f) || !std::isfinite(step) || !std::isfinite(start) || !std::isfinite(end) || end < start) return 0;
  return std::max(0, LastPointTo(PointScale{.start = start, .step = step}, end));
}

bool CalculatedGridHolds(float start, float step, float end) {
  const int points = CalculatedGridPoints(start, step, end);
  return points >= 1 && points <= kMaxPoints;
}

float LeastCalculatedGridStep(float start, float end, int decimals) {
  if (!std::isfinite(start) || !std::isfinite(end) || end < start) return 0.0f;
  const double unit = std::pow(10.0, -decimals);
  // From the width over the points' steps, rounded up to the decimals, on while the run's own
  // placing of the points still gives too many.
  double steps = std::ceil((static_cast<double>(end) - static_cast<double>(start)) / (kMaxPoints - 1) / unit);
  for (int tries = 0; tries < 100; ++tries, steps += 1.0) {
    const float step = static_cast<float>(std::max(steps, 1.0) * unit);
    if (CalculatedGridHolds(start, step, end)) return step;
  }
  return 0.0f;
}

bool RegionsHoldEveryPoint(const std::vector<std::pair<float, float>>& regions, const PointScale& scale, int n) {
  if (n < 1 || regions.empty()) return false;
  std::vector<char> held(static_cast<std::size_t>(n) + 1, 0);
  int region = 0;
  for (const auto& [from, to] : regions) {
    const ExcludedPointSpan span = RegionPoints(++region, from, to, scale, n);
    for (int i = span.first; i <= span.last; ++i) held[static_cast<std::size_t>(i)] = 1;
  }
  return std::find(held.begin() + 1, held.end(), 0) == held.end();
}

bool PolarisationLeavesNoIntensity(float mono_polarisation, float sync_polarisation) {
  return sync_polarisation == 1.0f && mono_polarisation == 0.0f;
}

std::string AtomTypeBeyondSets(std::string_view atom, int type, int set_count) {
  const int taken = std::clamp(type, 1, 100);
  if (set_count < 1 || taken <= set_count) return {};
  const std::string sets = std::to_string(set_count);
  return "the atom " + std::string(atom) + " has the type " + std::to_string(type) +
         " (XYZ field 1), and the project lists " + sets + " scattering set" + (set_count == 1 ? "" : "s") +
         " (JOBT field 6, ANOM records); give it a type from 1 to " + sets +
         ", or 0 in JOBT field 6 for the elements of the built-in table";
}

std::string FewerPointsText(int points, int parameters, float start, float end, int point_step) {
  if (points >= parameters || parameters < 1) return {};
  const bool merged = point_step > 1;
  return "the refinement range " + NumberAsTyped(start) + "-" + NumberAsTyped(end) + " (RELX fields 7 and 9)" +
         (merged ? " with its points merged by " + std::to_string(point_step) + " (JOBT field 8)" : std::string()) +
         " leaves " + std::to_string(points) + (points == 1 ? " point" : " points") + " to fit, fewer than the " +
         std::to_string(parameters) + " parameters refined: " +
         (merged ? "merge fewer points, " : std::string()) + "widen the range, or refine fewer parameters";
}

}  // namespace torval
