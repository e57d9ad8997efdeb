/*
 * Gives the points of a pattern their final 2θ, from a polynomial, a cubic spline or the measured
 * angles, and compacts the pattern's arrays in place to the refinement range. Both calibrations
 * walk the points in index order, skip those before the range, stop at the first one beyond it,
 * store the rest through KeepPoint and end in FinishCalibration. CutPatternToRange prepares
 * coefficients and limits, then hands over to the polynomial. The range and grid tests share one
 * tolerance. Because the arrays are overwritten, a second pass would number the points from the
 * first kept one.
 */
#include "records/rawdata/calibration.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "console/console.h"
#include "records/fixed_layout.h"
#include "records/rawdata/raw_data.h"

namespace torval {
namespace {

// Stores the kept point n (source point i) at 2θ `two_theta`; false with a console line when
// its local step is not positive.
bool KeepPoint(RawPattern& p, int n, int i, float two_theta) {
  p.two_theta[n] = two_theta;
  if (n > 1) {
    p.step_width[n] = p.two_theta[n] - p.two_theta[n - 1];
    // Written as a negated comparison so that a NaN step fails as well as a zero or negative one.
    if (!(p.step_width[n] > 0.0f)) {
      static const Layout layout("(A,I6,A,F12.4)");
      WriteConsoleLine(FormatFields(layout, {" Calibrated 2-theta step not positive at point", n, " 2-theta",
                                             two_theta}));
      p.point_count = 0;
      return false;
    }
  }
  // The callers keep n <= i, so moving values forward never overwrites a source point still to be
  // read.
  p.weight[n] = p.weight[i];
  p.y_obs[n] = p.y_obs[i];
  p.file_line[n] = p.file_line[i];
  p.file_point[n] = p.file_point[i];
  return true;
}

// The common end of both calibrations: the count of kept points and the first local step.
bool FinishCalibration(RawPattern& p, int n) {
  if (n < 2) {
    WriteConsoleLine(" Less than two data points in the refinement range");
    p.point_count = 0;
    return false;
  }
  p.point_count = n;
  // Point 1 has no predecessor, so it borrows the step of point 2; this needs the check for n >= 2
  // above.
  p.step_width[1] = p.step_width[2];
  return true;
}

// For limit 10 and step 0.02 the step term wins: 0.0002 against about 0.0000048. With step 0 only
// the rounding term is left.
double RangeLimitTolerance(double limit, double step) {
  return std::max(0.01 * std::fabs(step), 4.0 * FLT_EPSILON * std::fabs(limit));
}

}  // namespace

bool BeforeRangeStart(double two_theta, double range_start, double step) {
  return two_theta < range_start - RangeLimitTolerance(range_start, step);
}

bool BeyondRangeEnd(double two_theta, double range_end, double step) {
  return two_theta > range_end + RangeLimitTolerance(range_end, step);
}

// The first and last points define the step, so only those between are tested. Angles 10, 10.11,
// 10.2 give step 0.1 and grid value 10.1; the deviation 0.01 exceeds the tolerance 0.001, so the
// result is false.
bool PointsOnGrid(const RawPattern::Points& angles, int n) {
  if (n < 3) return true;
  const float start = angles[1];
  const float step = (angles[static_cast<std::size_t>(n)] - start) / static_cast<float>(n - 1);
  for (int i = 2; i < n; ++i) {
    const float grid = start + static_cast<float>(i - 1) * step;
    const float angle = angles[static_cast<std::size_t>(i)];
    if (!(std::fabs(static_cast<double>(angle) - grid) <= RangeLimitTolerance(grid, step))) return false;
  }
  return true;
}

// Gaps and repeated angles pass: with step 0.1, the angles 10, 10.1, 10.5 give m = 1 and 5.
bool PointsOnSteps(const RawPattern::Points& angles, int n, float step) {
  if (!(step > 0.0f)) return false;
  const float start = angles[1];
  for (int i = 2; i <= n; ++i) {
    const float angle = angles[static_cast<std::size_t>(i)];
    const double m = std::round(static_cast<double>((angle - start) / step));
    // Rejects NaN as well as angles a step or more below the first.
    if (!(m >= 0.0 && m <= 1.0e9)) return false;
    const float grid = start + static_cast<float>(m) * step;
    if (!(std::fabs(static_cast<double>(angle) - grid) <= RangeLimitTolerance(grid, step))) return false;
  }
  return true;
}

int CalibrateTwoThetaPolynomial(RawPattern& p, const CalibrationCoefficients& coefficients, int coefficient_count,
                                float range_start, float range_end, int format_code, int calibration_kind,
                                int calculation_only) {
  const int k = coefficient_count < 1 ? 1 : (coefficient_count > kMaxCalibrationCoefficients ? kMaxCalibrationCoefficients
                                                                                                : coefficient_count);
  const bool measured = (format_code == kFormatXy || format_code == kFormatXyw || format_code == kFormatEpf) &&
                        calibration_kind == 0 && calculation_only == 0;
  const int count = p.point_count;
  // Serves only as the nominal step for the range tolerance; a constant polynomial has none.
  const double step = k >= 2 ? coefficients[2] : 0.0;
  // Angles the polynomial computes are not written.
  if (!measured) p.angle_decimals = -1;
  int n = 0;
  for (int i = 1; i <= count; ++i) {
    // x is 0 at point 1, so c1 is its angle; c1 = 10 and c2 = 0.02 put point 3 at 10.04.
    const double x = static_cast<double>(i - 1);
    double t = coefficients[1];
    double power = 1.0;
    for (int j = 2; j <= k; ++j) {
      power = power * x;
      t = t + coefficients[static_cast<std::size_t>(j)] * power;
    }
    // Measured angles stand where they were measured: the range test takes them too.
    const double tested = measured ? static_cast<double>(p.two_theta[i]) : t;
    if (BeforeRangeStart(tested, range_start, step)) continue;
    // Stopping here relies on ascending angles: later points are dropped even if their angle falls
    // back into the range.
    if (BeyondRangeEnd(tested, range_end, step)) break;
    ++n;
    if (!KeepPoint(p, n, i, measured ? p.two_theta[i] : static_cast<float>(t))) return 1;
  }
  return FinishCalibration(p, n) ? 0 : 1;
}

int CutPatternToRange(RawPattern& p, const CalibrationCoefficients& poly, int poly_count, int calibration_kind,
                      int format_code, int calculation_only, bool measured, float data_start, float data_step,
                      float& start, float& end, RangeOnPattern& range) {
  CalibrationCoefficients coefficients = poly;
  int coefficient_count = poly_count;
  // Kind 0 replaces the given polynomial with the straight line data_start + data_step·x.
  if (calibration_kind == 0) {
    coefficients = {};
    coefficients[1] = data_start;
    coefficients[2] = data_step;
    coefficient_count = 2;
  }
  range = RangeOnPattern{};
  if (measured) {
    // The roles are swapped here: the refinement start is tested against the pattern's first
    // angle. The caller's start and end are changed through their references.
    if (BeforeRangeStart(start, coefficients[1], coefficients[2])) {
      range.start_reset = true;
      WriteConsoleLine(" Pattern start .gt. refinement start. Reset");
      start = static_cast<float>(coefficients[1]);
    }
    const double last = static_cast<double>(p.point_count - 1) * coefficients[2] + coefficients[1];
    if (BeyondRangeEnd(end, last, coefficients[2])) {
      range.end_reset = true;
      WriteConsoleLine(" Pattern end .lt. refinement end. Reset");
      end = static_cast<float>(last);
    }
  }
  return CalibrateTwoThetaPolynomial(p, coefficients, coefficient_count, start, end, format_code, calibration_kind,
                                     calculation_only);
}

int CalibrateTwoThetaSpline(RawPattern& p, const SplineKnots& knot_x, const SplineKnots& knot_y,
                            const SplineKnots& knot_p, float range_start, float range_end, float range_step) {
  std::size_t lo = 1;
  std::size_t hi = 2;
  float sum = 0.0f;
  const int count = p.point_count;
  p.angle_decimals = -1;  // the spline computes the angles
  int n = 0;
  for (int i = 1; i <= count; ++i) {
    const double t0 = static_cast<double>(range_start) + static_cast<double>(i - 1) * static_cast<double>(range_step);
    // The segment only moves forward, which suits nominal angles that rise with i. A zero P at
    // knot hi ends the list, so angles past it are extrapolated from the last segment.
    while (knot_x[hi] < t0 && knot_p[hi] != 0.0 && hi < kMaxSplineKnots) {
      ++lo;
      ++hi;
    }
    const double h = knot_x[hi] - knot_x[lo];
    const double a = (knot_x[hi] - t0) / h;
    const double b = (t0 - knot_x[lo]) / h;
    // a and b are linear weights with a + b = 1. The cubic terms vanish at both knots, so the
    // curve passes through each Y there. Neighbouring knots must differ in X, since h is a
    // divisor.
    const double t = a * knot_y[lo] + b * knot_y[hi] +
                     ((a * a * a - a) * knot_p[lo] + (b * b * b - b) * knot_p[hi]) * (h * h) / 6.0;
    if (BeforeRangeStart(t, range_start, range_step)) continue;
    if (BeyondRangeEnd(t, range_end, range_step)) break;
    ++n;
    if (!KeepPoint(p, n, i, static_cast<float>(t))) return 1;
    if (n > 1) sum = sum + p.step_width[n];
  }
  if (!FinishCalibration(p, n)) return 1;
  // The sum starts at point 2; the first step is added here because FinishCalibration has only
  // just set it.
  const float mean = (p.step_width[1] + sum) / static_cast<float>(n);
  // A local step of 0.02 with a mean of 0.01 turns 100 counts into 50. KeepPoint has ensured that
  // the divisors are positive.
  for (int i = 1; i <= n; ++i) p.y_obs[i] = p.y_obs[i] * mean / p.step_width[i];
  return 0;
}

}  // namespace torval
