// Distance restraints: the restraint groups read once per run, their expansion into pair rows
// at the start of every cycle, and the rows' terms in the normal equations.
#pragma once

#include <array>

#include "engine/state.h"

namespace torval {

// Reads WRES, CRES and LRES into g_engine_restraints, derives the ligand–ligand targets,
// builds each phase's metric from the cell as read and lists the groups. status: 0 success;
// 1 after a console line (unreadable record, CRES without LRES, more than 500 groups or pair
// rows, or a group position that names no atom or no operator of its phase).
void ReadRestraints(int phase_count, int ls_param_count, int& status);

// Rebuilds the pair rows of every group at the current coordinates; restraint_count becomes
// the number of rows.
void ExpandRestraintPairs();

// The group being expanded: positions 1 (centre) to 7 (ligand 6).
using RestraintPositionReals = std::array<float, 7 + 1>;
using RestraintPositionNumbers = std::array<int, 7 + 1>;
using RestraintPairTable = std::array<std::array<float, 12 + 1>, kMaxRestraintPairs + 1>;

// Writes row `row` of `table` from positions `first` and `second` of the group.
void StoreRestraintPair(int row, int first, int second, RestraintPairTable& table,
                        const RestraintPositionReals& x, const RestraintPositionReals& y,
                        const RestraintPositionReals& z, const RestraintPositionNumbers& operator_,
                        const RestraintPositionNumbers& atom, float distance, float weight);

// Distance d (Å) of pair row `row` and its derivatives 1–6 by x, y, z of the first and of the
// second atom before their operators. Coinciding positions give d = 0 and zero derivatives.
void ComputeRestraintDistance(int row, std::array<float, 6 + 1>& derivatives, float& distance);

// Adds every pair row to the normal matrix and right-hand side as an observation of its
// target distance, and sets the four restraint sums of g_fit_statistics.
void AddRestraintsToNormalEquations();

}  // namespace torval
