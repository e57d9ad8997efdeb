/*
 * Fills the shared table of inverse absorption factors for a cylindrical sample of a given μR, one
 * entry per 0.1° of θ. SetCylinderAbsorption first interpolates the tabulated A* in μR at each θ
 * node, then passes that column to InterpolateInTheta, whose spline spreads it over the fine θ
 * grid, and stores the reciprocals. A μR past the last node is extrapolated with a warning; the
 * call fails only when the result is unusable, and the table is then all zeros.
 */
#include "engine/model/absorption.h"

#include <cmath>
#include <span>
#include <string>

#include "console/console.h"
#include "engine/state.h"
#include "records/field_ranges.h"
#include "records/fixed_layout.h"
#include "records/geometry.h"

namespace torval {
namespace {

constexpr int kFineNodes = 81;  // nodes 1-81 step 0.1; 82-93 step 1.0

// Natural cubic spline through (θ node, A*) evaluated at θ = 0.0°, 0.1°, …, 90.0°.
// Returns 0, or 1 when the spline routines refuse the table.
int InterpolateInTheta(const std::array<float, kCylinderThetaNodeCount>& a_star,
                       std::array<float, kAbsorptionEntries>& values) {
  // The node functions count from 1 and these arrays from 0, hence the j - 1 and k - 1.
  std::array<float, kCylinderThetaNodeCount> nodes{};
  for (int j = 1; j <= kCylinderThetaNodeCount; ++j) nodes[static_cast<std::size_t>(j - 1)] = CylinderThetaNode(j);
  std::array<float, kCylinderThetaNodeCount> second{};
  if (ComputeSplineCoefficients(nodes, a_star, kNaturalSplineEnd, kNaturalSplineEnd, second) != 0) return 1;
  std::array<float, kAbsorptionEntries> angles{};
  for (int k = 1; k <= kAbsorptionEntries; ++k) angles[static_cast<std::size_t>(k - 1)] = static_cast<float>(k - 1) * 0.1f;
  return EvaluateSpline(nodes, a_star, second, angles, values);
}

}  // namespace

float CylinderMuRNode(int i) {
  if (i <= kFineNodes) return static_cast<float>(i - 1) * 0.1f;
  // Joins the fine part without a gap: node 81 is 8.0 and node 82 is 82 - 81 + 8 = 9.0.
  return static_cast<float>(i - kFineNodes + 8);
}

float CylinderThetaNode(int j) { return static_cast<float>(5 * (j - 1)); }

int SetCylinderAbsorption(float mu_r) {
  // The first node not below μR, at least node 3; past the last node the last three serve.
  int top = 3;
  // For μR = 0.25 the search stops at top = 4 (0.3), so nodes 0.1, 0.2 and 0.3 serve. Starting at
  // 3 keeps top - 2 a valid node.
  if (mu_r > CylinderMuRNode(3)) {
    while (top <= kCylinderMuRNodeCount && CylinderMuRNode(top) < mu_r) ++top;
  }
  if (top > kCylinderMuRNodeCount) {
    WriteConsoleLine(" *** WARNING mu*R above tabulated values");
    top = kCylinderMuRNodeCount;
  }

  // Newton's parabola through nodes top-2, top-1, top, in single precision.
  const float x0 = CylinderMuRNode(top - 2);
  const float x1 = CylinderMuRNode(top - 1);
  const float x2 = CylinderMuRNode(top);
  const float d1 = x1 - x0;
  const float d2 = x2 - x0;
  std::array<float, kCylinderThetaNodeCount> a_star{};
  for (int j = 1; j <= kCylinderThetaNodeCount; ++j) {
    const auto& column = kCylinderAStar[static_cast<std::size_t>(j)];
    const float y0 = column[static_cast<std::size_t>(top - 2)];
    const float y1 = column[static_cast<std::size_t>(top - 1)];
    const float y2 = column[static_cast<std::size_t>(top)];
    const float s = y1 - y0;
    // Second divided difference, which allows unequal spacing: at top = 82 the nodes are 7.9, 8.0
    // and 9.0.
    const float c = ((y2 - y0) * d1 - s * d2) / ((x2 - x1) * d2 * d1);
    const float value = (mu_r - x0) * s / d1 + y0 + (mu_r - x0) * c * (mu_r - x1);
    a_star[static_cast<std::size_t>(j - 1)] = value;
  }

  std::array<float, kAbsorptionEntries> values{};
  bool valid = InterpolateInTheta(a_star, values) == 0;
  auto& table = g_absorption_table.inverse_absorption;
  for (int k = 1; k <= kAbsorptionEntries && valid; ++k) {
    // Entry k belongs to θ = (k - 1) · 0.1°, so entry 451 is 45.0°.
    const float entry = 1.0f / values[static_cast<std::size_t>(k - 1)];
    // A transmission factor lies in (0, 1]; far beyond the table the extrapolation breaks down.
    if (!(entry > 0.0f && entry <= 1.0f)) valid = false;
    table[static_cast<std::size_t>(k)] = entry;
  }
  // Entries before the bad one are already stored, so the whole table is cleared rather than left
  // half new. A NaN also ends here, since it fails both comparisons.
  if (!valid) {
    for (int k = 1; k <= kAbsorptionEntries; ++k) table[static_cast<std::size_t>(k)] = 0.0f;
    WriteConsoleLine(" *** ERROR mu*R =" + FittedNumber("F10.4", mu_r) +
                     " gives no valid absorption correction");
    const FoundRecord& record = g_value_records.instrument;
    const std::string last = std::to_string(static_cast<int>(CylinderMuRNode(kCylinderMuRNodeCount)));
    WriteValueCause(record, "RLIM",
                    "the cylinder muR " + TypedRecordValue(record.line.View(), 2, mu_r, false) +
                        " (field 3) lies beyond the absorption table, which ends at " + last +
                        "; give a muR of at most " + last);
    return 1;
  }
  return 0;
}

}  // namespace torval
