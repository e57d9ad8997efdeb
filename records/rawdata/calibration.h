// Calibration of the 2θ scale of a pattern: every point gets its final 2θ, only the points
// inside the refinement range are kept (moved to the front of the pattern's arrays), and the
// local step of each kept point is recorded in step_width.
#pragma once

#include <array>

#include "records/rawdata/raw_data.h"

namespace torval {

constexpr int kMaxCalibrationCoefficients = 10;
constexpr int kMaxSplineKnots = 50;

// Coefficients c1..c10 (element 0 unused), the constant first.
using CalibrationCoefficients = std::array<double, kMaxCalibrationCoefficients + 1>;
// One of the knot arrays X, Y, P (element 0 unused).
using SplineKnots = std::array<double, kMaxSplineKnots + 1>;

// Range limits compared within rounding: a 2θ that lies on the start or the end of the range up
// to a hundredth of the step (or a few single-precision units of the limit, whichever is more)
// counts as inside, so that a point computed as start + (i − 1)·step in another precision than
// the limit is not lost. `step` is the nominal step of the points (0 when unknown).
bool BeforeRangeStart(double two_theta, double range_start, double step);
bool BeyondRangeEnd(double two_theta, double range_end, double step);

// Whether points 1..n of `angles` stand evenly spaced: each within rounding (as the range limits
// above) of first + (i − 1)·(last − first)/(n − 1), computed in single precision.
bool PointsOnGrid(const RawPattern::Points& angles, int n);

// Whether each of points 1..n of `angles` stands within rounding (as above) on first + m·step for
// some whole m.
bool PointsOnSteps(const RawPattern::Points& angles, int n, float step);

// 2θ of point i from the polynomial c1 + c2·x + … + ck·x^(k−1), x = i − 1. The measured angles
// stay for the xy, xyw and epf formats when `calibration_kind` is 0 and `calculation_only` is 0,
// and the range test then uses them; otherwise it uses the polynomial (and the angles hold no
// written decimals: angle_decimals -1). Returns 0; 1 with a console line and point_count 0
// when fewer than two points are kept or a local step is not positive.
int CalibrateTwoThetaPolynomial(RawPattern& p, const CalibrationCoefficients& coefficients, int coefficient_count,
                                float range_start, float range_end, int format_code, int calibration_kind,
                                int calculation_only);

// What CutPatternToRange did to the refinement range: a start before the pattern's first angle
// and an end beyond its last are set to them.
struct RangeOnPattern {
  bool start_reset = false;
  bool end_reset = false;
  bool Reset() const { return start_reset || end_reset; }
};

// The points of the pattern `p`, read from its file at `data_start` and `data_step` (for a
// calculation: the empty grid at the range's start and step), cut to the refinement range from
// `start` to `end` as a run cuts them with an ICLT `calibration_kind` of 0 (the pattern's own
// angles) or above 0 (the polynomial `poly` of `poly_count` coefficients): for a measured
// pattern (`measured`) a start before the pattern's first angle and an end beyond its last are
// first set to them, each with its console line (" Pattern start .gt. refinement start.
// Reset"), and `range` says which were; then CalibrateTwoThetaPolynomial keeps the points of
// the range. Its result: 1 (console line, point_count 0) when fewer than two points are kept.
int CutPatternToRange(RawPattern& p, const CalibrationCoefficients& poly, int poly_count, int calibration_kind,
                      int format_code, int calculation_only, bool measured, float data_start, float data_step,
                      float& start, float& end, RangeOnPattern& range);

// 2θ of point i from the cubic spline through the knots (X nominal angle, Y true angle, P second
// derivative), at the nominal angle range_start + (i − 1)·range_step. The knot list ends at the
// first knot from the second on whose P is 0.0, or at knot 50. The counts are then rescaled by
// mean step / local step. Returns 0; 1 with a console line and point_count 0 as above.
int CalibrateTwoThetaSpline(RawPattern& p, const SplineKnots& knot_x, const SplineKnots& knot_y,
                            const SplineKnots& knot_p, float range_start, float range_end, float range_step);

}  // namespace torval
