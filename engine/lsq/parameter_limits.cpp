#include "engine/lsq/parameter_limits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/profile.h"
#include "engine/state.h"
#include "records/fixed_layout.h"
#include "records/geometry.h"

namespace torval {

namespace {

constexpr int kStoppedMark = 1000;
constexpr int kTestedMark = 2000;

int ClampCount(int count, int capacity) { return count < 0 ? 0 : (count > capacity ? capacity : count); }

void WriteLimitWarning(int parameter, const char* side, float bound) {
  static const Layout kWarning("' ***  WARNING  ***  Parameter ',I3,A6,' limit. Reset to ',A");
  WriteConsoleLine(FormatFields(kWarning, {parameter, side, FittedNumber("F12.6", bound)}));
}

// Lowest of a0 + a1·x + a2·x² over x from `lo` to `hi`, and the x where it lies: at an end, or
// at the vertex of the quadratic when it lies between them.
float LowestQuadratic(const std::array<float, 3>& a, float lo, float hi, float& at) {
  const auto value = [&](float x) { return a[0] + a[1] * x + a[2] * x * x; };
  at = lo;
  float lowest = value(at);
  const float vertex = a[2] != 0.0f ? -a[1] / (2.0f * a[2]) : lo;
  const bool inside = vertex > lo && vertex < hi;
  for (const float x : {hi, inside ? vertex : lo}) {
    if (value(x) < lowest) {
      lowest = value(x);
      at = x;
    }
  }
  return lowest;
}

using PhaseValues = std::array<float, kPhaseSlots + 1>;

constexpr float kHalfAngle = 0.5f / kGeometryDegreesPerRadian;  // radians of θ per degree of 2θ

// The tangent of θ at 2θ.
float TangentAt(float two_theta) { return std::tan(std::min(two_theta, 179.9f) * kHalfAngle); }

// The angles of the first and last points the cycles count (no region excludes them); the
// refinement range when none does.
struct CountedRange {
  float start = 0.0f;
  float end = 0.0f;
};
CountedRange g_counted_range;

CountedRange RangeOfCountedPoints() {
  const PatternArrays& pa = g_pattern_arrays;
  const int count = ClampCount(pa.point_count, kMaxPoints);
  int first = 1;
  while (first <= count && pa.reflection_range[first] == kExcludedRange) ++first;
  int last = count;
  while (last >= first && pa.reflection_range[last] == kExcludedRange) --last;
  if (first > last) return {g_engine_controls.two_theta_start, g_engine_controls.two_theta_end};
  return {pa.two_theta[first], pa.two_theta[last]};
}

// The Pearson VII exponent η0 + η1·2θ + η2·(2θ)² over the range; `at` in 2θ.
float LowestExponent(const PhaseValues& v, float& at) {
  return LowestQuadratic({v[kPhaseEta0], v[kPhaseEta1], v[kPhaseEta2]}, g_counted_range.start, g_counted_range.end, at);
}

// The height at the peak (1 − η)·N_G + η·N_L of a pseudo-Voigt of unit FWHM whose fraction η is
// η0 + η1·2θ + η2·(2θ)² from slot `eta0` on: its lowest over the range; `at` in 2θ.
float LowestPseudoVoigtHeight(const PhaseValues& v, int eta0, float& at) {
  const float slope = kLorentzNorm - kGaussNorm;
  const auto k = static_cast<std::size_t>(eta0);
  return LowestQuadratic({kGaussNorm + slope * v[k], slope * v[k + 1], slope * v[k + 2]}, g_counted_range.start,
                         g_counted_range.end, at);
}
float LowestLeftHeight(const PhaseValues& v, float& at) { return LowestPseudoVoigtHeight(v, kPhaseEta0, at); }
float LowestRightHeight(const PhaseValues& v, float& at) { return LowestPseudoVoigtHeight(v, kPhaseEta0Right, at); }

// The Voigt Lorentzian width X + Y·|cos φ| over |cos φ| from 0 to 1; `at` in |cos φ|.
float LowestLorentzWidth(const PhaseValues& v, float& at) {
  at = v[kPhaseEta1] < 0.0f ? 1.0f : 0.0f;
  return v[kPhaseEta0] + v[kPhaseEta1] * at;
}

// The squared half-width W + V tan θ + U tan²θ over the range; `at` in 2θ.
float LowestSquaredWidth(int u, int v_slot, int w, const PhaseValues& v, float& at) {
  float t = 0.0f;
  const float lowest =
      LowestQuadratic({v[w], v[v_slot], v[u]}, TangentAt(g_counted_range.start), TangentAt(g_counted_range.end), t);
  at = 2.0f * std::atan(t) * kGeometryDegreesPerRadian;
  return lowest;
}
float LowestLeftSquaredWidth(const PhaseValues& v, float& at) {
  return LowestSquaredWidth(kPhaseU, kPhaseV, kPhaseW, v, at);
}
float LowestRightSquaredWidth(const PhaseValues& v, float& at) {
  return LowestSquaredWidth(kPhaseURight, kPhaseVRight, kPhaseWRight, v, at);
}

// The full width at half maximum √(U tan²θ + V tan θ + W) + (4ε tan θ + λ·size/cos θ)·180/π at
// 257 angles evenly over the range, at each wavelength (the model takes a squared half-width at
// or below 0 as 0.0001); `at` in 2θ.
float LowestFullWidth(const PhaseValues& v, float& at) {
  const EngineControls& ec = g_engine_controls;
  const CountedRange& range = g_counted_range;
  constexpr int kSteps = 256;
  float lowest = INFINITY;
  at = range.start;
  for (int n = 0; n <= kSteps; ++n) {
    const float two_theta = range.start + (range.end - range.start) * static_cast<float>(n) / kSteps;
    const float half = std::min(two_theta, 179.9f) * kHalfAngle;
    const float t = std::tan(half);
    float width2 = v[kPhaseU] * t * t + v[kPhaseV] * t + v[kPhaseW];
    width2 = width2 <= 0.0f ? 0.0001f : width2;
    for (int k = 1; k <= 2; ++k) {
      const float lambda = ec.wavelength[static_cast<std::size_t>(k)];
      if (!(lambda > 0.0f)) continue;
      const float broadening = 4.0f * v[kPhaseStrain] * t + lambda * v[kPhaseSize] / std::cos(half);
      const float width = std::sqrt(width2) + broadening * kGeometryDegreesPerRadian;
      if (width < lowest || !std::isfinite(width)) {
        lowest = width;
        at = two_theta;
      }
      if (!std::isfinite(lowest)) return lowest;
    }
  }
  return lowest;
}

// A value of the profile taken from phase values, and the least of it the profile computes with.
struct HeldValue {
  std::array<int, 5> slots{};  // the phase slots it takes (0: none); the first is its constant term
  float least = 0.0f;
  // The least itself is not computed with (the run takes another value at or below it): the
  // lowest is then held at half its value before the shifts, short of the least.
  bool open = false;
  // The value the run takes where it lies below the least; a value typed below an open least is
  // raised to it.
  float taken = 0.0f;
  int constant_field = 1;  // the field of the record of its constant term
  const char* keyword = "";  // the record of the values
  const char* name = "";     // "the Pearson VII exponent"
  const char* below = "";    // what the profile does below the least
  const char* where = "";    // what `at` of `lowest` is: "2theta"
  float (*lowest)(const PhaseValues& v, float& at) = nullptr;  // its lowest, and where
};

// The values a profile holds: the Pearson VII exponent (profile 2), the Voigt Lorentzian width
// (3, 5) or the height of each half of the split pseudo-Voigt (6); the squared half-width of each
// half, and the full width with strain and size.
std::vector<HeldValue> HeldValuesOf(int profile_code) {
  const char* const width_below = "at or below 0, where the run takes a half-width of 0.01";
  constexpr float kTakenSquaredWidth = 0.0001f;  // a half-width of 0.01, squared
  std::vector<HeldValue> out;
  if (profile_code == 2) {
    out.push_back({{kPhaseEta0, kPhaseEta1, kPhaseEta2}, kLeastPearsonExponent, false, kLeastPearsonExponent, 1,
                   "PKSH", "the Pearson VII exponent", "below its least 0.6, which the profile takes there", "2theta",
                   LowestExponent});
  }
  if (profile_code == 3 || profile_code == 5) {
    out.push_back({{kPhaseEta0, kPhaseEta1}, 0.0f, false, 0.0f, 1, "PKSH", "the Lorentzian width X + Y|cos(phi)|",
                   "below 0, which is no width", "|cos(phi)|", LowestLorentzWidth});
  }
  if (profile_code == 6) {
    // Each half is scaled by the other's height over the sum of both: a height at or below 0 gives
    // no peak. Typed so, the fraction is raised to that of a Lorentzian.
    const char* const below = "at or below 0, where the two halves make no peak";
    out.push_back({{kPhaseEta0, kPhaseEta1, kPhaseEta2}, 0.0f, true, kLorentzNorm, 1, "PKSH",
                   "the height (1 - eta) N_G + eta N_L of the left half", below, "2theta", LowestLeftHeight});
    out.push_back({{kPhaseEta0Right, kPhaseEta1Right, kPhaseEta2Right}, 0.0f, true, kLorentzNorm, 4, "PKSH",
                   "the height (1 - eta) N_G + eta N_L of the right half", below, "2theta", LowestRightHeight});
  }
  out.push_back({{kPhaseW, kPhaseV, kPhaseU}, 0.0f, true, kTakenSquaredWidth, 3, "HWTH",
                 "the squared half-width U tan^2(theta) + V tan(theta) + W", width_below, "2theta",
                 LowestLeftSquaredWidth});
  if (profile_code == 6) {
    out.push_back({{kPhaseWRight, kPhaseVRight, kPhaseURight}, 0.0f, true, kTakenSquaredWidth, 6, "HWTH",
                   "the squared half-width of the right half", width_below, "2theta", LowestRightSquaredWidth});
  }
  out.push_back({{kPhaseStrain, kPhaseSize, kPhaseW, kPhaseV, kPhaseU}, 0.0f, true, 0.01f, 1, "STSZ",
                 "the half-width with strain and size", width_below, "2theta", LowestFullWidth});
  return out;
}

// The terms of a held value in one phase: the least-squares parameter of each (by its place in
// `params`, -1 when not refined), its coefficient and its value as it stands; `params` lists each
// parameter once, `shift` the cycle's shift of each (NormalEquations.rhs).
struct HeldTerms {
  std::array<int, 5> param{-1, -1, -1, -1, -1};
  std::array<float, 5> coef{};
  std::array<float, 5> value{};
  std::vector<int> params;
  std::vector<float> shift;
};

// The phase values when the parameters of `terms` take the shifts `shift`, as the shifts are
// applied: value + shift · coefficient, in single precision.
PhaseValues Shifted(const PhaseValues& values, const HeldValue& held, const HeldTerms& terms,
                    const std::vector<float>& shift) {
  PhaseValues out = values;
  for (std::size_t j = 0; j < held.slots.size(); ++j) {
    const int m = terms.param[j];
    if (m >= 0) {
      const float step = shift[static_cast<std::size_t>(m)] * terms.coef[j];
      out[static_cast<std::size_t>(held.slots[j])] = terms.value[j] + step;
    }
  }
  return out;
}

// The terms of value `held` in phase `p`.
HeldTerms TermsOf(const HeldValue& held, int p) {
  const RefinableParameters& rp = g_refinable_parameters;
  const PhaseValues& values = rp.phase_value[static_cast<std::size_t>(p)];
  HeldTerms terms;
  for (std::size_t j = 0; j < held.slots.size(); ++j) {
    const int k = held.slots[j];
    if (k == 0) continue;
    terms.value[j] = values[static_cast<std::size_t>(k)];
    const int index = rp.phase_param[p][k];
    if (index < 1 || index > kMaxLsParameters || rp.phase_coef[p][k] == 0.0f) continue;
    const auto known = std::find(terms.params.begin(), terms.params.end(), index);
    terms.param[j] = static_cast<int>(known - terms.params.begin());
    if (known == terms.params.end()) {
      terms.params.push_back(index);
      terms.shift.push_back(g_normal_equations.rhs[static_cast<std::size_t>(index)]);
    }
    terms.coef[j] = rp.phase_coef[p][k];
  }
  return terms;
}

// The shift of parameter `m` of `terms` (the others keeping theirs) nearest its own that brings
// the lowest of `lowest` to `target` or above: searched outward on both sides by doubling steps,
// then the bound found by halving. False when no shift within reach does.
template <typename Lowest>
bool RaiseThrough(std::size_t m, float target, std::vector<float>& shift, const Lowest& lowest) {
  const float own = shift[m];
  const auto reaches = [&](double s) {
    std::vector<float> tried = shift;
    tried[m] = static_cast<float>(s);
    float x = 0.0f;
    return lowest(tried, x) >= target;
  };
  if (reaches(own)) return true;
  double step = std::max(1e-6, std::fabs(static_cast<double>(own)) * 1e-3);
  for (int n = 0; n < 80; ++n, step *= 2.0) {
    for (const double side : {1.0, -1.0}) {
      double bad = own;
      double good = own + side * step;
      if (!std::isfinite(good) || !reaches(good)) continue;
      for (int k = 0; k < 80; ++k) {
        const double mid = 0.5 * (good + bad);
        if (static_cast<float>(mid) == static_cast<float>(good) || static_cast<float>(mid) == static_cast<float>(bad)) break;
        (reaches(mid) ? good : bad) = mid;
      }
      shift[m] = static_cast<float>(good);
      return true;
    }
  }
  return false;
}

// Parameter `index` held at the shift `shift`: added to the parameters held so far (`params`, each
// once, with their `shifts`), or its shift replaced when it is among them.
void KeepHeldShift(int index, float shift, std::vector<int>& params, std::vector<float>& shifts) {
  const auto known = std::find(params.begin(), params.end(), index);
  if (known == params.end()) {
    params.push_back(index);
    shifts.push_back(shift);
  } else {
    shifts[static_cast<std::size_t>(known - params.begin())] = shift;
  }
}

// "the squared half-width … lies at -0.0005 at 2theta 15, at or below 0, where the run takes a
// half-width of 0.01": value `held` below its least as it stands, at `start` at `at`.
std::string LiesBelowItsLeast(const HeldValue& held, float start, float at) {
  return std::string(held.name) + " lies at " + NumberAsTyped(start) + " at " + held.where + " " + NumberAsTyped(at) +
         ", " + held.below;
}

// ": its field 3 is shifted to hold it at 0.0001": that value raised to `landed` through the
// parameter of its constant term.
std::string ShiftedToHold(const HeldValue& held, float landed) {
  return ": its field " + std::to_string(held.constant_field) + " is shifted to hold it at " + NumberAsTyped(landed);
}

// Whether value `held` keeps `value` as one the profile computes with.
bool KeepsItsLeast(const HeldValue& held, float value) { return held.open ? value > held.least : value >= held.least; }

// The shifts of the parameters that hold value `held` of phase `p` in cycle `cycle`
// (HoldShapeValues), named on the console and in the listing; false when the cycle's shifts keep
// it, and when none of its terms is refined.
bool HoldValue(const HeldValue& held, int p, int cycle, std::vector<int>& params, std::vector<float>& shifts) {
  const PhaseValues& values = g_refinable_parameters.phase_value[static_cast<std::size_t>(p)];
  HeldTerms terms = TermsOf(held, p);
  if (terms.params.empty()) return false;
  const auto lowest = [&](const std::vector<float>& shift, float& at) {
    return held.lowest(Shifted(values, held, terms, shift), at);
  };
  float at = 0.0f;
  const float reached = lowest(terms.shift, at);
  if (std::isfinite(reached) && KeepsItsLeast(held, reached)) return false;
  float start_at = 0.0f;
  const float start = held.lowest(values, start_at);
  const bool start_held = KeepsItsLeast(held, start);
  // Below an open least, the value is raised to the value the run takes there; a constant term
  // not refined leaves it where the run takes that value (named as the run read it).
  if (!start_held && held.open && terms.param[0] < 0) return false;
  const float target = !held.open ? held.least : start_held ? 0.5f * start : held.taken;
  const std::vector<float> none(terms.shift.size(), 0.0f);
  std::vector<float> kept = none;  // the shifts applied
  std::string what;
  const auto landed = [&]() {
    float x = 0.0f;
    return NumberAsTyped(lowest(kept, x)) + (held.open ? ", half its lowest before" : "");
  };
  if (start_held) {
    // The lowest value is concave in the fraction of the shifts taken: the fractions that keep it
    // at or above the target run from 0 to one bound, found by halving.
    const auto part = [&](double fraction) {
      std::vector<float> cut(terms.shift.size());
      for (std::size_t m = 0; m < cut.size(); ++m) cut[m] = static_cast<float>(terms.shift[m] * fraction);
      return cut;
    };
    double good = 0.0;
    double bad = 1.0;
    for (int n = 0; n < 60; ++n) {
      const double mid = 0.5 * (good + bad);
      float x = 0.0f;
      (lowest(part(mid), x) >= target ? good : bad) = mid;
    }
    kept = part(good);
    float x = 0.0f;
    if (!(lowest(kept, x) >= target)) kept = none;
    what = "its shifts would take " + std::string(held.name) + " to " + NumberAsTyped(reached) + " at " +
           held.where + " " + NumberAsTyped(at) + ", " + held.below + ": it is held at " + landed();
  } else {
    const std::string lies = LiesBelowItsLeast(held, start, start_at);
    kept = terms.shift;
    if (terms.param[0] >= 0 && RaiseThrough(static_cast<std::size_t>(terms.param[0]), target, kept, lowest)) {
      // Below the least as typed: the constant term's parameter takes the shift that brings the
      // lowest value to the least, every term sharing it moving with it.
      float x = 0.0f;
      what = lies + ShiftedToHold(held, lowest(kept, x));
    } else {
      kept = none;
      what = lies + ": its shifts are not applied";
    }
  }
  for (std::size_t m = 0; m < terms.params.size(); ++m) KeepHeldShift(terms.params[m], kept[m], params, shifts);
  WriteConsoleAndListingLine(" Cycle " + std::to_string(cycle) + ": " + held.keyword + " of phase " +
                             std::to_string(p) + " held: " + what);
  return true;
}

// Solves the n×n system M y = d (row-major) by elimination with row pivoting; false when M is
// singular.
bool SolveSmall(std::vector<double>& m, std::vector<double>& d, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t pivot = k;
    for (std::size_t i = k + 1; i < n; ++i) {
      if (std::fabs(m[i * n + k]) > std::fabs(m[pivot * n + k])) pivot = i;
    }
    if (!(std::fabs(m[pivot * n + k]) > 0.0) || !std::isfinite(m[pivot * n + k])) return false;
    for (std::size_t j = 0; j < n; ++j) std::swap(m[k * n + j], m[pivot * n + j]);
    std::swap(d[k], d[pivot]);
    for (std::size_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double f = m[i * n + k] / m[k * n + k];
      for (std::size_t j = k; j < n; ++j) m[i * n + j] -= f * m[k * n + j];
      d[i] -= f * d[k];
    }
  }
  for (std::size_t k = 0; k < n; ++k) d[k] /= m[k * n + k];
  return true;
}

// The cycle's shifts of the parameters `params` set to `shifts`, and the shifts of every other
// parameter solved again with them so: the joint solution `joint` (relaxed, rhs) moved along the
// inverse normal matrix (the covariance in NormalEquations.A) by the least-squares step that fixes
// the held parameters at their shifts.
void SolveWithHeldShifts(const std::vector<int>& params, const std::vector<float>& shifts,
                         const std::array<float, kMaxLsParameters + 1>& joint, int count) {
  NormalEquations& ne = g_normal_equations;
  const std::size_t n = params.size();
  std::vector<double> c(n * n);
  std::vector<double> d(n);
  bool solvable = true;
  for (std::size_t a = 0; a < n; ++a) {
    const int i = params[a];
    const double r = ne.relaxation[static_cast<std::size_t>(i)];
    solvable = solvable && r != 0.0;
    if (r != 0.0) d[a] = (static_cast<double>(shifts[a]) - joint[static_cast<std::size_t>(i)]) / r;
    for (std::size_t b = 0; b < n; ++b) c[a * n + b] = ne.A(i, params[b]);
  }
  if (solvable && SolveSmall(c, d, n)) {
    for (int i = 1; i <= count; ++i) {
      if (std::find(params.begin(), params.end(), i) != params.end()) continue;
      double moved = 0.0;
      for (std::size_t b = 0; b < n; ++b) moved += static_cast<double>(ne.A(i, params[b])) * d[b];
      const float shift = static_cast<float>(joint[static_cast<std::size_t>(i)] + ne.relaxation[static_cast<std::size_t>(i)] * moved);
      if (std::isfinite(shift)) ne.rhs[static_cast<std::size_t>(i)] = shift;
    }
  }
  for (std::size_t a = 0; a < n; ++a) ne.rhs[static_cast<std::size_t>(params[a])] = shifts[a];
}

}  // namespace

float LowestShapeOverRange(float eta0, float eta1, float eta2, float& at) {
  const EngineControls& ec = g_engine_controls;
  return LowestQuadratic({eta0, eta1, eta2}, ec.two_theta_start, ec.two_theta_end, at);
}

namespace {

// Under profile 7, the axial-divergence ratios S/L and H/L (AXID) at or above 0: a shift that would
// take a ratio below 0 is cut so that it lands on 0, and a ratio that lies below 0 (as typed) is
// raised to 0 through its own parameter. Each ratio held is named; its parameter joins `params`.
// True when one was held.
bool HoldAxialRatios(int cycle, std::vector<int>& params, std::vector<float>& shifts) {
  if (g_engine_controls.profile_code != 7) return false;
  const RefinableParameters& rp = g_refinable_parameters;
  NormalEquations& ne = g_normal_equations;
  bool any = false;
  const struct {
    int slot;
    const char* name;
  } ratios[] = {{kGlobalSOverL, "the S/L (field 1)"}, {kGlobalHOverL, "the H/L (field 2)"}};
  for (const auto& r : ratios) {
    const int index = rp.global_param[static_cast<std::size_t>(r.slot)];
    const float coef = rp.global_coef[static_cast<std::size_t>(r.slot)];
    if (index < 1 || index > kMaxLsParameters || coef == 0.0f) continue;
    const float value = rp.global_value[static_cast<std::size_t>(r.slot)];
    float& shift = ne.rhs[static_cast<std::size_t>(index)];
    const float reached = value + shift * coef;
    if (reached >= 0.0f || !std::isfinite(shift)) continue;
    float kept = -value / coef;
    for (int n = 0; n < 4 && value + kept * coef < 0.0f; ++n) {
      kept = std::nextafter(kept, coef > 0.0f ? INFINITY : -INFINITY);
    }
    const std::string what =
        value >= 0.0f ? "its shift would take " + std::string(r.name) + " to " + NumberAsTyped(reached) +
                            ", below 0, which no instrument gives: it is held at " + NumberAsTyped(value + kept * coef)
                      : std::string(r.name) + " lies at " + NumberAsTyped(value) +
                            ", below 0, which no instrument gives: its shift raises it to " +
                            NumberAsTyped(value + kept * coef);
    shift = kept;
    KeepHeldShift(index, kept, params, shifts);
    WriteConsoleAndListingLine(" Cycle " + std::to_string(cycle) + ": AXID held: " + what);
    any = true;
  }
  return any;
}

}  // namespace

void HoldShapeValues(int cycle) {
  const EngineControls& ec = g_engine_controls;
  const int phases = ClampCount(ec.phase_count, kMaxPhases);
  const int count = ClampCount(ec.ls_param_count, kMaxLsParameters);
  const std::vector<HeldValue> values = HeldValuesOf(ec.profile_code);
  g_counted_range = RangeOfCountedPoints();
  static std::array<float, kMaxLsParameters + 1> joint;
  joint = g_normal_equations.rhs;
  std::vector<int> params;   // the parameters held so far, each once
  std::vector<float> shifts;  // and their shifts
  // A value held moves the others' shifts, which may then carry another value past its least.
  std::vector<bool> done(static_cast<std::size_t>(phases + 1) * values.size(), false);
  int passes = 0;
  for (bool moved = true; moved && passes < 8; ++passes) {
    moved = false;
    if (HoldAxialRatios(cycle, params, shifts)) {
      moved = true;
      SolveWithHeldShifts(params, shifts, joint, count);
    }
    for (int p = 1; p <= phases; ++p) {
      for (std::size_t v = 0; v < values.size(); ++v) {
        const std::size_t slot = static_cast<std::size_t>(p) * values.size() + v;
        if (done[slot] || !HoldValue(values[v], p, cycle, params, shifts)) continue;
        done[slot] = true;
        moved = true;
        SolveWithHeldShifts(params, shifts, joint, count);
      }
    }
  }
}

bool RaiseValuesWithoutDerivative(int cycle) {
  const EngineControls& ec = g_engine_controls;
  RefinableParameters& rp = g_refinable_parameters;
  const NormalEquations& ne = g_normal_equations;
  const int phases = ClampCount(ec.phase_count, kMaxPhases);
  const int count = ClampCount(ec.ls_param_count, kMaxLsParameters);
  g_counted_range = RangeOfCountedPoints();
  bool any = false;
  for (int p = 1; p <= phases; ++p) {
    for (const HeldValue& held : HeldValuesOf(ec.profile_code)) {
      // A value the profile takes otherwise at its least, below it as it stands, whose constant
      // term is refined and moves the pattern nowhere: no shift of it can be solved for.
      if (!held.open) continue;
      const HeldTerms terms = TermsOf(held, p);
      if (terms.param[0] < 0) continue;
      const auto m = static_cast<std::size_t>(terms.param[0]);
      const int index = terms.params[m];
      if (index > count || ne.A(index, index) != 0.0f) continue;
      const PhaseValues& values = rp.phase_value[static_cast<std::size_t>(p)];
      float start_at = 0.0f;
      const float start = held.lowest(values, start_at);
      if (KeepsItsLeast(held, start)) continue;
      const auto lowest = [&](const std::vector<float>& shift, float& at) {
        return held.lowest(Shifted(values, held, terms, shift), at);
      };
      std::vector<float> kept(terms.shift.size(), 0.0f);
      if (!RaiseThrough(m, held.taken, kept, lowest)) continue;
      const float shift = kept[m];
      float x = 0.0f;
      const float landed = lowest(kept, x);
      const std::string lies = LiesBelowItsLeast(held, start, start_at);
      // Every value the parameter refines takes the shift, as a cycle's shifts are applied.
      for (std::size_t g = 1; g <= kGlobalSlots; ++g) {
        if (rp.global_param[g] == index) rp.global_value[g] += shift * rp.global_coef[g];
      }
      for (std::size_t q = 1; q <= kMaxPhases; ++q) {
        for (std::size_t k = 1; k <= kPhaseSlots; ++k) {
          if (rp.phase_param[q][k] == index) rp.phase_value[q][k] += shift * rp.phase_coef[q][k];
        }
      }
      for (std::size_t a = 1; a <= kMaxAtoms; ++a) {
        for (std::size_t k = 1; k <= kAtomSlots; ++k) {
          if (rp.atom_param[a][k] == index) rp.atom_value[a][k] += shift * rp.atom_coef[a][k];
        }
      }
      WriteConsoleAndListingLine(" Cycle " + std::to_string(cycle) + ": " + held.keyword + " of phase " +
                                 std::to_string(p) + " held: " + lies + ShiftedToHold(held, landed));
      any = true;
    }
  }
  return any;
}

void ApplyParameterLimits(const int& ls_index, float& value_shift, float& ls_shift, const float& value) {
  RefinableParameters& rp = g_refinable_parameters;
  const int count = ClampCount(rp.limit_param[0], kMaxLimits);
  for (int k = 1; k <= count; ++k) {
    const int e = rp.limit_param[k];
    const int n = std::abs(e);
    if (n > kMaxLsParameters || n == 0) continue;
    if (rp.param_map[n] != ls_index) continue;
    const float shifted = value + value_shift;
    const float c = ls_shift != 0.0f ? value_shift / ls_shift : 1.0f;
    const float bound = rp.limit_value[k];
    const bool below = e < 0 && shifted <= bound;
    const bool above = e > 0 && shifted >= bound;
    if (below || above) {
      value_shift = bound - value;
      if (c != 0.0f) ls_shift = value_shift / c;
      WriteLimitWarning(n, below ? " below" : " above", bound);
      rp.limit_param[k] = e + kStoppedMark;
      return;
    }
    rp.limit_param[k] = e + kTestedMark;
  }
}

void ReportFlaggedParameter(const int& ls_index, const float& new_value, const float& esd, const float& shift) {
  EngineControls& ec = g_engine_controls;
  const int count = ClampCount(ec.tracked_params[0], kMaxTrackedParams);
  static const Layout kLine("5X,I5,E12.4,'(',E9.4,')',E12.4");
  for (int k = 1; k <= count; ++k) {
    const int n = ec.tracked_params[k];
    if (n < 1 || n > kMaxLsParameters) continue;
    if (g_refinable_parameters.param_map[n] != ls_index) continue;
    WriteConsoleLine(FormatFields(kLine, {ls_index, new_value, esd, shift}));
    ec.tracked_params[k] = -n;
  }
}

}  // namespace torval
