/*
 * Decides whether a project's values can make a run, and words the refusal when they cannot. The
 * record count reads the loaded record table; the other routines work on their arguments alone.
 * The three grid routines build on one another, so the suggested step passes the same point
 * placing and limit as the test that refuses a step. The two text builders return an empty string
 * for "no refusal", so callers can test the text itself.
 */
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

// The argument is upper-cased once, while each line's keyword is compared as it stands; lines that
// are not records are skipped.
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
  // Written as !(step > 0) so that a NaN step is refused too. An end equal to the start passes on
  // to the point placing.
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
  // A float step can place a point more than the double division predicts, so each try adds one
  // unit of the last decimal (0.001 for 3 decimals). The floor of one unit keeps the step above 0
  // when start and end are equal.
  for (int tries = 0; tries < 100; ++tries, steps += 1.0) {
    const float step = static_cast<float>(std::max(steps, 1.0) * unit);
    if (CalculatedGridHolds(start, step, end)) return step;
  }
  return 0.0f;
}

bool RegionsHoldEveryPoint(const std::vector<std::pair<float, float>>& regions, const PointScale& scale, int n) {
  if (n < 1 || regions.empty()) return false;
  // Points count from 1, so slot 0 stays unused and the search below starts after it. Marking
  // points lets overlapping regions share them without being counted twice.
  std::vector<char> held(static_cast<std::size_t>(n) + 1, 0);
  int region = 0;
  for (const auto& [from, to] : regions) {
    const ExcludedPointSpan span = RegionPoints(++region, from, to, scale, n);
    for (int i = span.first; i <= span.last; ++i) held[static_cast<std::size_t>(i)] = 1;
  }
  return std::find(held.begin() + 1, held.end(), 0) == held.end();
}

bool PolarisationLeavesNoIntensity(float mono_polarisation, float sync_polarisation) {
  // With S = 1 and K = 0 both terms vanish; S = 0.9 with K = 0 still leaves 0.1.
  return sync_polarisation == 1.0f && mono_polarisation == 0.0f;
}

std::string AtomTypeBeyondSets(std::string_view atom, int type, int set_count) {
  // Type 0 is taken as 1 and so passes with any listed set, while the message quotes the type as
  // given.
  const int taken = std::clamp(type, 1, 100);
  if (set_count < 1 || taken <= set_count) return {};
  const std::string sets = std::to_string(set_count);
  return "the atom " + std::string(atom) + " has the type " + std::to_string(type) +
         " (XYZ field 1), and the project lists " + sets + " scattering set" + (set_count == 1 ? "" : "s") +
         " (JOBT field 6, ANOM records); give it a type from 1 to " + sets +
         ", or 0 in JOBT field 6 for the elements of the built-in table";
}

std::string FewerPointsText(const PointsToFit& fit) {
  // Equality is refused as well: 5 points for 5 parameters gives a text, 6 for 5 gives none.
  if (fit.points > fit.parameters || fit.parameters < 1) return {};
  const auto counted = [](int n, std::string_view what) {
    return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
  };
  std::string text = "the refinement range " + NumberAsTyped(fit.start) + "-" + NumberAsTyped(fit.end) +
                     " (RELX fields 7 and 9) holds ";
  std::vector<std::string> advice;
  if (fit.file_points < 1) {
    text += counted(fit.range_points, "point");
    advice.push_back("widen the range");
  } else if (fit.range_points < fit.file_points) {
    // With 40 of 100 points in range, 60 are named as outside. Widening is not advised in the last
    // branch, where the range cuts nothing.
    text += std::to_string(fit.range_points) + " of the " + counted(fit.file_points, "point") + " of the pattern (" +
            std::to_string(fit.file_points - fit.range_points) + " lie outside it)";
    advice.push_back("widen the range");
  } else {
    text += fit.file_points == 1 ? "the one point of the pattern"
                                 : "all " + counted(fit.file_points, "point") + " of the pattern";
  }
  std::vector<std::string> causes;
  if (fit.point_step > 1) {
    causes.push_back("merged by " + std::to_string(fit.point_step) + " (JOBT field 8) they make " +
                     std::to_string(fit.merged_points) + " (" + std::to_string(fit.range_points - fit.merged_points) +
                     " fewer)");
    advice.push_back("merge fewer points");
  }
  int excluded = 0;
  std::string regions;
  for (const PointsToFit::Region& region : fit.regions) {
    excluded += region.points;
    regions += (regions.empty() ? "" : "; ") + std::string("line ") + std::to_string(region.line_number) + " \"" +
               region.line + "\": " + std::to_string(region.points);
  }
  if (excluded > 0) {
    causes.push_back("the excluded regions take " + std::to_string(excluded) + " of them (" + regions + ")");
    advice.push_back(fit.regions.size() == 1 ? "narrow the excluded region" : "narrow the excluded regions");
  }
  if (fit.unreached > 0) {
    causes.push_back("no reflection reaches " + std::to_string(fit.unreached) +
                     ", which the cycles leave out while the background is not refined (JOBT field 4)");
  }
  // The last cause takes ", and", even a single one, because it continues the range clause already
  // in the text.
  for (std::size_t i = 0; i < causes.size(); ++i) text += (i + 1 < causes.size() ? ", " : ", and ") + causes[i];
  // Added last and without condition, so the advice is never empty: "widen the range, or refine
  // fewer parameters".
  advice.push_back("refine fewer parameters");
  std::string advised;
  for (std::size_t i = 0; i < advice.size(); ++i) {
    advised += (i == 0 ? "" : i + 1 < advice.size() ? ", " : ", or ") + advice[i];
  }
  return text + ", which leaves " + counted(fit.points, "point") + " to fit, no more than the " +
         counted(fit.parameters, "parameter") + " refined (a fit needs more points than parameters): " + advised;
}

}  // namespace torval
