// Capacities that the engine, the project and the tools share: each is defined here once and
// used under this name everywhere. The pattern's points (kMaxPoints) and calibration
// coefficients (kMaxCalibrationCoefficients) are set with the raw-data readers in records/rawdata.
#pragma once

namespace torval {

constexpr int kMaxPhases = 10;
constexpr int kMaxAtoms = 500;  // all phases together
constexpr int kMaxReflections = 8000;     // rows of all phases; generation stops at 7999
constexpr int kBackgroundTerms = 25;      // background coefficients (BKGR)
constexpr int kMaxRestraintGroups = 500;  // distance restraints, one a restraint record

}  // namespace torval
