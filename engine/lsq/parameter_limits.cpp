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

namespace torval {

HeldShapes g_held_shapes;

void ResetHeldShapes() { g_held_shapes.held.fill(false); }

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

// A value of the profile that is a quadratic a0 + a1·x + a2·x² in phase values, over a range of
// x, and the least of it the profile computes with.
struct HeldValue {
  std::array<int, 3> slots{};  // the phase slots of a0, a1, a2 (0: none)
  float lo = 0.0f;             // the range of x
  float hi = 0.0f;
  float least = 0.0f;
  // The least itself is not computed with (the run takes another value at or below it): the
  // lowest is then held at half its value before the shifts, short of the least.
  bool open = false;
  const char* keyword = "";  // the record of the values
  const char* name = "";     // "the Pearson VII exponent"
  const char* below = "";    // what the profile does below the least
  bool tangent = false;      // x is tan θ, told as 2θ
};

// The values of phase `p` that a profile holds: the Pearson VII exponent (profile 2) or the Voigt
// Lorentzian width (3, 5), and the squared half-width of each half.
std::vector<HeldValue> HeldValuesOf(int profile_code) {
  const EngineControls& ec = g_engine_controls;
  const float t_lo = std::tan(ec.two_theta_start * 0.00872664626f);
  const float t_hi = std::tan(std::min(ec.two_theta_end, 179.9f) * 0.00872664626f);
  const char* const width_name = "the squared half-width U tan^2(theta) + V tan(theta) + W";
  const char* const width_below = "at or below 0, where the run takes a half-width of 0.01";
  std::vector<HeldValue> out;
  if (profile_code == 2) {
    out.push_back({{kPhaseEta0, kPhaseEta1, kPhaseEta2}, ec.two_theta_start, ec.two_theta_end, kLeastPearsonExponent,
                   false, "PKSH", "the Pearson VII exponent", "below its least 0.6, which the profile takes there",
                   false});
  }
  if (profile_code == 3 || profile_code == 5) {
    out.push_back({{kPhaseEta0, kPhaseEta1, 0}, 0.0f, 1.0f, 0.0f, false, "PKSH",
                   "the Lorentzian width X + Y|cos(phi)|", "below 0, which is no width", false});
  }
  out.push_back({{kPhaseW, kPhaseV, kPhaseU}, t_lo, t_hi, 0.0f, true, "HWTH", width_name, width_below, true});
  if (profile_code == 6) {
    out.push_back({{kPhaseWRight, kPhaseVRight, kPhaseURight}, t_lo, t_hi, 0.0f, true, "HWTH",
                   "the squared half-width of the right half", width_below, true});
  }
  return out;
}

// The terms of a held value in one phase: their parameters and coefficients, their values as
// they stand, and the cycle's shifts of their parameters.
struct HeldTerms {
  std::array<int, 3> index{};  // 0: not refined by a parameter of its own
  std::array<float, 3> coef{};
  std::array<float, 3> value{};
  std::array<float, 3> rhs{};
};

// The terms when their parameters take the shifts `rhs`, as the shifts are applied:
// value + rhs · coefficient, in single precision.
std::array<float, 3> ShiftedTerms(const HeldTerms& terms, const std::array<float, 3>& rhs) {
  std::array<float, 3> out = terms.value;
  for (std::size_t j = 0; j < 3; ++j) {
    if (terms.index[j] != 0) out[j] = terms.value[j] + rhs[j] * terms.coef[j];
  }
  return out;
}

// "2theta 15" or "|cos(phi)| 0": where the lowest value lies.
std::string Where(const HeldValue& held, float x) {
  if (held.tangent) return "2theta " + NumberAsTyped(std::atan(x) * 114.591559f);
  if (held.slots[2] == 0) return "|cos(phi)| " + NumberAsTyped(x);
  return "2theta " + NumberAsTyped(x);
}

// Holds value `held` of phase `p` in cycle `cycle` (HoldShapeValues).
void HoldValue(const HeldValue& held, int p, int cycle) {
  RefinableParameters& rp = g_refinable_parameters;
  NormalEquations& ne = g_normal_equations;
  HeldTerms terms;
  bool refined = false;
  for (std::size_t j = 0; j < 3; ++j) {
    const int k = held.slots[j];
    if (k == 0) continue;
    const int index = rp.phase_param[p][k];
    terms.value[j] = rp.phase_value[p][k];
    if (index < 1 || index > kMaxLsParameters || rp.phase_coef[p][k] == 0.0f) continue;
    terms.index[j] = index;
    terms.coef[j] = rp.phase_coef[p][k];
    terms.rhs[j] = ne.rhs[static_cast<std::size_t>(index)];
    refined = refined || terms.rhs[j] != 0.0f;
  }
  if (!refined) return;
  const auto lowest = [&](const std::array<float, 3>& a, float& at) { return LowestQuadratic(a, held.lo, held.hi, at); };
  float at = 0.0f;
  const float reached = lowest(ShiftedTerms(terms, terms.rhs), at);
  if (std::isfinite(reached) && (held.open ? reached > held.least : reached >= held.least)) return;
  float start_at = 0.0f;
  const float start = lowest(terms.value, start_at);
  const bool start_held = held.open ? start > held.least : start >= held.least;
  // An open least is not raised to: a value typed at or below it was named as the run read it.
  if (!start_held && held.open) return;
  const float target = held.open ? 0.5f * start : held.least;
  std::array<float, 3> kept{};  // the shifts applied
  std::string what;
  if (start_held) {
    // The lowest value is concave in the fraction of the shifts taken: the fractions that keep it
    // at or above the target run from 0 to one bound, found by halving.
    double good = 0.0;
    double bad = 1.0;
    for (int n = 0; n < 60; ++n) {
      const double mid = 0.5 * (good + bad);
      std::array<float, 3> cut{};
      for (std::size_t j = 0; j < 3; ++j) cut[j] = static_cast<float>(terms.rhs[j] * mid);
      float x = 0.0f;
      (lowest(ShiftedTerms(terms, cut), x) >= target ? good : bad) = mid;
    }
    for (std::size_t j = 0; j < 3; ++j) kept[j] = static_cast<float>(terms.rhs[j] * good);
    what = "its shifts would take " + std::string(held.name) + " to " + NumberAsTyped(reached) + " at " +
           Where(held, at) + ", " + held.below + ": it is held at " + NumberAsTyped(target) +
           (held.open ? ", half its lowest before" : "");
  } else if (terms.index[0] != 0) {
    // Below the least as typed: the constant term takes the shift that brings the lowest value to
    // the least, the others theirs.
    kept = terms.rhs;
    for (int n = 0; n < 8; ++n) {
      float x = 0.0f;
      const float now = lowest(ShiftedTerms(terms, kept), x);
      if (now >= target) break;
      const float raised = kept[0] + (target - now) / terms.coef[0];
      kept[0] = raised != kept[0] ? raised : std::nextafter(kept[0], terms.coef[0] > 0.0f ? INFINITY : -INFINITY);
    }
    what = std::string(held.name) + " lies at " + NumberAsTyped(start) + " at " + Where(held, start_at) + ", " +
           held.below + ": its field 1 is shifted to hold it at " + NumberAsTyped(target);
  } else {
    what = std::string(held.name) + " lies at " + NumberAsTyped(start) + " at " + Where(held, start_at) + ", " +
           held.below + ": its shifts are not applied";
  }
  float x = 0.0f;
  if (start_held && !(lowest(ShiftedTerms(terms, kept), x) >= target)) kept = {};
  // The constant term last: a raise through it stands when another term shares its parameter.
  for (std::size_t j = 3; j-- > 0;) {
    if (terms.index[j] == 0) continue;
    ne.rhs[static_cast<std::size_t>(terms.index[j])] = kept[j];
    g_held_shapes.held[static_cast<std::size_t>(terms.index[j])] = true;
  }
  WriteConsoleAndListingLine(" Cycle " + std::to_string(cycle) + ": " + held.keyword + " of phase " +
                             std::to_string(p) + " held: " + what);
}

}  // namespace

float LowestShapeOverRange(float eta0, float eta1, float eta2, float& at) {
  const EngineControls& ec = g_engine_controls;
  return LowestQuadratic({eta0, eta1, eta2}, ec.two_theta_start, ec.two_theta_end, at);
}

void HoldShapeValues(int cycle) {
  const EngineControls& ec = g_engine_controls;
  const int phases = ClampCount(ec.phase_count, kMaxPhases);
  const std::vector<HeldValue> values = HeldValuesOf(ec.profile_code);
  for (int p = 1; p <= phases; ++p) {
    for (const HeldValue& held : values) HoldValue(held, p, cycle);
  }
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
