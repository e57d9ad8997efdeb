// Control ids of the Controls dialog (dialog 2210). OK, Cancel and the run buttons are in
// editors/dialog_button_ids.h.
#pragma once

#include "editors/dialog_button_ids.h"

namespace torval::controls_ids {

// Radio groups: radiation (X-rays, neutrons), job type (refinement, calculation, comparison),
// profile function, asymmetry, background, weighting (1/Yobs, 1/Ycalc, from file) and
// calibration.
constexpr int kXrays = 211;
constexpr int kJobFirst = 213;
constexpr int kJobLast = 215;
constexpr int kPseudoVoigt = 216;
constexpr int kPearson = 217;
constexpr int kVoigt = 218;
constexpr int kRietveld = 219;
constexpr int kFivePeak = 220;
constexpr int kSplit = 221;
constexpr int kAxial = 222;
constexpr int kChebyshev = 224;
constexpr int kPolynomialBackground = 225;
constexpr int kWeightFirst = 226;
constexpr int kWeightLast = 228;
constexpr int kSpline = 244;
constexpr int kFromFile = 245;
constexpr int kPolynomialCalibration = 246;

// Counts with the buttons that open their list editors.
constexpr int kPhases = 229;
constexpr int kAddPhase = 230;
constexpr int kAtomTypes = 231;
constexpr int kEnterAtoms = 232;
constexpr int kRegions = 233;
constexpr int kEnterRegions = 234;
constexpr int kEnterData = 247;

// Number fields.
constexpr int kLimit = 223;  // the asymmetry limit
constexpr int kPointStep = 235;
constexpr int kPeakRange = 236;
constexpr int kCycles = 237;
constexpr int kDamping = 238;
constexpr int kConvergence = 239;
constexpr int kMonoPolarisation = 240;
constexpr int kMuR = 241;
constexpr int kSyncPolarisation = 242;
constexpr int kIncidenceAngle = 243;
constexpr int kTwoThetaStart = 248;
constexpr int kTwoThetaEnd = 249;
constexpr int kTwoThetaStep = 250;
constexpr int kAlpha1 = 251;
constexpr int kAlpha2 = 252;
constexpr int kAlphaRatio = 253;
constexpr int kReflections = 255;
constexpr int kCorrelation = 256;
constexpr int kMuT = 257;
constexpr int kRestraintWeight = 258;
constexpr int kDivergenceSlit = 259;
constexpr int kRelaxAtomic = 302;
constexpr int kRelaxProfile = 303;
constexpr int kRelaxOthers = 304;
constexpr int kRelaxThermal = 305;

}  // namespace torval::controls_ids
