// The run's cylinder absorption table: transmission factors 1/A* of a cylindrical sample for
// θ = 0.0° to 90.0° in steps of 0.1°, interpolated from a constant table of A* on a grid of
// μR and θ.
#pragma once

#include <array>

namespace torval {

constexpr int kCylinderMuRNodeCount = 93;
constexpr int kCylinderThetaNodeCount = 19;

// μR of node i (1-93): 0.0, 0.1, …, 8.0 (nodes 1-81), then 9.0, 10.0, …, 20.0.
float CylinderMuRNode(int i);
// θ (degrees) of node j (1-19): 5·(j − 1).
float CylinderThetaNode(int j);

// A* = 1/A of an infinitely long cylinder, incident and diffracted beams perpendicular to its
// axis, A the mean of exp(−μ(l1 + l2)) over the cross-section. Indexed [θ node j][μR node i],
// both from 1 (index 0 unused).
extern const std::array<std::array<float, kCylinderMuRNodeCount + 1>, kCylinderThetaNodeCount + 1>
    kCylinderAStar;

// Fills g_absorption_table.inverse_absorption for the run's μR: A* of each θ node is
// interpolated quadratically in μR through three neighbouring nodes (extrapolated above the
// last node, with the console warning " *** WARNING mu*R above tabulated values"), a natural
// cubic spline in θ is fitted through the 19 values and evaluated at every 0.1°. Every entry
// must lie in (0, 1]: otherwise the entries are set to 0.0, a console line says so and the
// result is 1 (the run must not go on). Returns 0 on success. Leaves the two transmission
// extremes alone.
int SetCylinderAbsorption(float mu_r);

}  // namespace torval
