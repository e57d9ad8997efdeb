#include "engine/model/reflection_generation.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/halfwidth.h"
#include "engine/model/lp_factor.h"
#include "engine/model/multiplicity.h"
#include "engine/model/peak_assignment.h"
#include "engine/model/point_scale.h"
#include "engine/model/profile.h"
#include "engine/model/reflection_sort.h"
#include "engine/model/scattering.h"
#include "engine/state.h"
#include "engine/symmetry/laue_reduction.h"
#include "engine/symmetry/reflection_symmetry.h"
#include "records/field_ranges.h"
#include "records/fixed_layout.h"

namespace torval {
namespace {

constexpr float kDegreesPerRadian = 57.2958f;
constexpr float kHalfAngleRadians = 0.008726646f;  // π/360: degrees of 2θ to radians of θ
constexpr int kMaxStoredReflections = kMaxReflections - 1;  // positions 1..7999 can be packed
// The console line of a range holding more reflections than the rows: the run stops.
const std::string kTooManyReflections =
    "Too many reflections: more than " + std::to_string(kMaxStoredReflections) + " in the range; run stopped";
// The relative change of an intensity factor that counts as a change (rounding of single
// precision stays below it).
constexpr float kFactorTolerance = 1e-5f;
constexpr int kMaxIndex = kMaxReflectionIndex;  // eight bits per index in the code

constexpr const char* kLaueSymmetryNames[15] = {"        ", "1BAR    ", "2/M     ", "MMM     ", "4/M     ",
                                                "4/MMM   ", "3BAR   R", "3BAR M R", "3BAR    ", "3BAR M 1",
                                                "3BAR 1 M", "6/M     ", "6/MMM   ", "M3      ", "M3M     "};

// Floor division and a non-negative remainder, so that loop starts below zero keep the
// lattice's parity.
int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
int Mod(int a, int b) { return ((a % b) + b) % b; }

// Nearest integer, halves away from zero, kept within int range.
int NearestInt(float x) {
  if (!(std::fabs(x) < 1.0e9f)) return 0;
  return static_cast<int>(std::lround(x));
}

// Whether the last GenerateReflections wrote the warning of an imaginary half-width.
bool g_halfwidth_reset = false;
// What stopped the last GenerateReflections.
GenerationStopCause g_generation_stop;

struct Warnings {
  bool written = false;
  bool quiet = false;  // the rows are renewed, not generated: nothing is said
  void Raise(int n) {
    if (written || quiet) return;
    written = true;
    g_halfwidth_reset = true;
    static const Layout layout("' **** WARNING',I2,' ','HALFWITH IMAGINARY, RESET TO 0.01'");
    WriteConsoleLine(FormatFields(layout, {n}));
  }
};

// Squared width U t² + V t + W with the floor of the generation: below 1e-7 it becomes 1e-4.
float SquaredWidth(const std::array<float, 4>& uvw, float t, Warnings& warnings, int warning) {
  float h2 = uvw[1] * t * t + uvw[2] * t + uvw[3];
  if (h2 < 1.0e-7f) {
    h2 = 1.0e-4f;
    warnings.Raise(warning);
  }
  return h2;
}

// The full width at half maximum √h2 + (λ·size/cos θ + 4·strain·tan θ)·180/π from the squared
// half-width `h2`, times the anisotropic broadening factor `f`; 0.01 where it is not above 0.
float BroadenedWidth(float lambda, float size, float strain, float tan_theta, float cos_theta, float h2, float f) {
  const float width = ((lambda * size / cos_theta + 4.0f * strain * tan_theta) * kDegreesPerRadian + std::sqrt(h2)) * f;
  return width <= 0.0f ? 0.01f : width;
}

// Full width at the end angle `e` (degrees 2θ) for the extension of the range. `first_phase`
// selects the warning numbers (1–3 for phase 1, 4–6 later).
float EndWidth(int phase, float e, bool first_phase, Warnings& warnings) {
  const EngineControls& ec = g_engine_controls;
  const float half = e * kHalfAngleRadians;
  const float t = std::tan(half);
  const float c = std::cos(half);
  const int base = first_phase ? 0 : 3;
  const float h2 = SquaredWidth(ec.uvw, t, warnings, base + 1);
  float h = BroadenedWidth(ec.wavelength[1], ec.size, ec.strain, t, c, h2, 1.0f);
  if (ec.profile_code == 6) {
    const float right = std::sqrt(SquaredWidth(ec.uvw_right, t, warnings, base + 2));
    h = first_phase ? right : 0.5f * (h + right);
  } else if (ec.profile_code == 3 || ec.profile_code == 5) {
    int flag = 0;
    h = CalcAnisoHalfwidth(phase, t, 0, 0, 0, flag);
    if (flag != 0) warnings.Raise(base + 3);
  }
  return h;
}

bool Fail(int& status, const std::string& console_line) {
  WriteConsoleLine(console_line);
  status = 1;
  return false;
}

// The wavelength the range's end is reached at (the shorter one) and its field in the record.
struct ShorterWavelength {
  float lambda;
  int field;
};
ShorterWavelength ShorterWavelengthOf(const EngineControls& ec) {
  const float lambda1 = ec.wavelength[1];
  const float lambda2 = ec.wavelength[2];
  if (lambda2 > 0.0f && lambda2 < lambda1) return {lambda2, 2};
  return {lambda1, 1};
}

// The CELL record of phase `phase` as the cause of a stop: `what` ("the cell of phase 1 gives
// more than 20000 reflections in"), the refinement range as RELX gives it and the wavelength that
// reaches its end (the shorter), then `change` ("; narrow the range …").
void WriteCellCause(int phase, const std::string& what, std::string_view change) {
  const EngineControls& ec = g_engine_controls;
  WriteValueCause(g_value_records.phase[static_cast<std::size_t>(std::clamp(phase, 0, kMaxPhases))][kCellRecord],
                  "CELL of phase " + std::to_string(phase),
                  what + " the refinement range " + NumberAsTyped(ec.background_range[1]) + "-" +
                      NumberAsTyped(ec.background_range[2]) + " at the wavelength " +
                      NumberAsTyped(ShorterWavelengthOf(ec).lambda) +
                      std::string(change));
}

// The stop of a range holding more reflections than the rows, with the phase's CELL record.
bool FailTooMany(int phase, int& status) {
  g_generation_stop = {GenerationStop::kTooManyReflections, false, ShorterWavelengthOf(g_engine_controls).field};
  Fail(status, kTooManyReflections);
  WriteCellCause(phase,
                 "the cell of phase " + std::to_string(phase) + " gives more than " +
                     std::to_string(kMaxStoredReflections) + " reflections in",
                 "; narrow the range (RELX fields 7 and 9), or check the cell");
  return false;
}

// Rounds a direction to integers and reduces it to the unique set; a direction that rounds to
// 0 0 0 takes `fallback` (the input's default for a zero vector).
void ReduceDirection(float* v, const float* fallback) {
  int h = NearestInt(v[0]), k = NearestInt(v[1]), l = NearestInt(v[2]);
  if (h == 0 && k == 0 && l == 0) {
    h = NearestInt(fallback[0]);
    k = NearestInt(fallback[1]);
    l = NearestInt(fallback[2]);
  }
  ReduceHklToLaueUnique(h, k, l);
  v[0] = static_cast<float>(h);
  v[1] = static_cast<float>(k);
  v[2] = static_cast<float>(l);
}

// Which index combinations the loops produce: the steps of k and l and the parities that
// their starts keep.
struct Centring {
  int k_step = 1, k_mod = 1, l_step = 1, l_mod_h = 1, l_mod_k = 1, r_mod = 1, r_mult = 1;
};

// The centring of the phase's lattice from its generators. With unique axis c (`swap_kl`) the
// loops' k and l become the stored l and k, so the parity of a C lattice (h + k stored) falls
// on the loops' h + l and that of a B lattice (h + l stored) on the loops' h + k.
Centring FindCentring(const CurrentPhaseSymmetry& ps, bool swap_kl) {
  Centring c;
  int centrings = 0;
  for (int i = 1; i <= kMaxGenerators && ps.generators[i] != 0; ++i) {
    int g = ps.generators[i];
    if (swap_kl && (g == 0x44 || g == 0x204)) g = g == 0x44 ? 0x204 : 0x44;
    if (g == 0x44) {
      c.k_step = 2, c.k_mod = 2, ++centrings;
    } else if (g == 0x240) {
      c.l_step = 2, c.l_mod_k = 2, ++centrings;
    } else if (g == 0x204) {
      c.l_step = 2, c.l_mod_h = 2, ++centrings;
    } else if (g == 0x244) {
      c.l_step = 2, c.r_mod = 2;
    } else if (g == 0x2000) {
      c.l_step = 3, c.r_mult = 2, c.r_mod = 3;
      break;
    }
  }
  if (centrings >= 2) {  // F: h, k, l all even or all odd
    c.k_step = 2, c.k_mod = 2, c.l_step = 2, c.l_mod_k = 2, c.l_mod_h = 1;
  }
  return c;
}

// Widens the range at its end by the whole window a peak's rows are cut at (peak_range full
// widths on either side), so that every reflection whose window still reaches into the range
// contributes to it: phase 1 adds the excluded region past the end, from the point after the
// last, later phases widen it when their peaks are wider. The range is then held to 19999 points.
void ExtendRangeEnd(int phase, Warnings& warnings) {
  EngineControls& ec = g_engine_controls;
  PatternSetup& setup = g_pattern_setup;
  const PointScale scale = PatternPointScale();
  if (phase == 1) {
    if (setup.excluded_count > kMaxExcludedRegions) setup.excluded_count = kMaxExcludedRegions;
    const float e = ec.two_theta_end;
    const float h = EndWidth(phase, e, true, warnings);
    const int r = ++setup.excluded_count;
    setup.added_region = r;
    setup.excluded_from[r] = AngleAfterEnd(scale, e);
    setup.excluded_to[r] = e + h * ec.peak_range;
    ec.two_theta_end = setup.excluded_to[r];
  } else if (setup.excluded_count >= 1) {
    const int r = setup.excluded_count;
    const float e0 = EndBefore(scale, setup.excluded_from[r]);
    const float h = EndWidth(phase, e0, false, warnings);
    const float end = e0 + h * ec.peak_range;
    if (end > ec.two_theta_end) {
      ec.two_theta_end = end;
      setup.excluded_to[r] = end;
    }
  }
  if (!std::isfinite(ec.two_theta_end) || LastPointTo(scale, ec.two_theta_end) > 19999) {
    ec.two_theta_end = AngleOfPoint(scale, 19991);
  }
}

// The range in s² = sin²θ/λ², over both wavelengths.
struct S2Window {
  float min;
  float max;
};

S2Window RangeInS2(const EngineControls& ec) {
  const float lambda1 = ec.wavelength[1];
  const float lambda2 = ec.wavelength[2];
  float s2_min = std::sin(ec.two_theta_start * kHalfAngleRadians) / lambda1;
  s2_min *= s2_min;
  // The end at the shorter wavelength, taken from it directly: a ratio of the two would
  // overflow for a first wavelength far beyond the second.
  const float s2_max = RangeEndS2(ec.two_theta_end, ShorterWavelengthOf(ec).lambda);
  if (lambda1 < lambda2) s2_min *= (lambda1 / lambda2) * (lambda1 / lambda2);
  return {s2_min, s2_max};
}

// The phase's direction vectors (preferred orientation, its second direction, anisotropic
// broadening): rounded, defaulted when they round to 0 0 0, reduced to the unique set.
void ReduceDirections(PatternSetup& setup, int phase) {
  static const float kDefaultFirst[3] = {0.0f, 0.0f, 1.0f};
  static const float kDefaultSecond[3] = {0.0f, 1.0f, 0.0f};
  auto& po = setup.pref_orientation[phase];
  ReduceDirection(&po[1], kDefaultFirst);
  ReduceDirection(&po[4], kDefaultSecond);
  ReduceDirection(&setup.halfwidth_aniso[phase][1], &po[1]);
}

// The largest h and the limits of the loops' k and l (swapped with unique axis c).
struct IndexLimits {
  int h_max;
  int k_limit;
  int l_limit;
};

// A value for a message: as a 4-byte real within its range (the digits a user reads), else as it is.
FieldArg Shown(double value) {
  return std::fabs(value) <= FLT_MAX ? FieldArg(static_cast<float>(value)) : FieldArg(value);
}

// The stop of index limits beyond 127 (`limits` in double, never beyond the real range). The
// wavelength is the cause when it is shorter than every wavelength of the scattering tables and
// the cell would be indexed within 127 at the shortest of them; else the cell is.
void ReportIndexLimits(int phase, const CurrentPhaseSymmetry& ps, const std::array<double, 3>& limits) {
  const EngineControls& ec = g_engine_controls;
  const ShorterWavelength shorter = ShorterWavelengthOf(ec);
  const double shortest_table = kDispersionWavelengths[0];
  const double at_table = 2.0 * std::sin(static_cast<double>(ec.two_theta_end) * kHalfAngleRadians) / shortest_table;
  const double longest_edge = std::max({ps.cell[1], ps.cell[2], ps.cell[3]});
  const bool wavelength = shorter.lambda < shortest_table && longest_edge * at_table < kMaxIndex + 1.0;
  g_generation_stop = {GenerationStop::kIndexLimits, wavelength, shorter.field};
  const Layout listing_layout(std::string("' INDEX LIMITS',3F10.1,' EXCEED 127: ") +
                              (wavelength ? "THE WAVELENGTH IS TOO SHORT FOR THE CELL'"
                                          : "THE CELL IS TOO LARGE FOR THE RANGE'"));
  WriteListingLine(FormatFieldsWhole(listing_layout, {Shown(limits[0]), Shown(limits[1]), Shown(limits[2])}));
  const Layout console_layout(std::string("' Phase',I3,' index limits',3F10.1,' exceed 127: ") +
                              (wavelength ? "wavelength too short for the cell'" : "cell too large for the range'"));
  WriteConsoleLine(
      FormatFieldsWhole(console_layout, {phase, Shown(limits[0]), Shown(limits[1]), Shown(limits[2])}));
  if (!wavelength) {
    WriteCellCause(phase,
                   "the cell edges of phase " + std::to_string(phase) +
                       " (fields 1 to 3) need indices beyond 127 to reach the end of",
                   "; check the cell edges, or end the range lower (RELX field 9)");
    return;
  }
  const FoundRecord& record = g_value_records.wavelength;
  WriteValueCause(record, "ELAM, not in the project",
                  "a wavelength of " + TypedRecordValue(record.line.View(), shorter.field - 1, shorter.lambda, false) +
                      " (field " + std::to_string(shorter.field) + ") is shorter than every wavelength of the "
                      "scattering tables (" + NumberAsTyped(shortest_table) + " A) and needs indices beyond 127 in "
                      "the cell of phase " + std::to_string(phase) + " to reach the end of the refinement range " +
                      NumberAsTyped(ec.background_range[1]) + "-" + NumberAsTyped(ec.background_range[2]) +
                      "; give the wavelength in Angstrom");
}

// The index limits that reach s2_max; false after the listing and console lines when one
// exceeds what the reflection code holds.
bool FindIndexLimits(int phase, const CurrentPhaseSymmetry& ps, float s2_max, bool swap_kl, IndexLimits& limits) {
  const float hl = IndexReach(ps.cell[1], s2_max), kl = IndexReach(ps.cell[2], s2_max), ll = IndexReach(ps.cell[3], s2_max);
  if (!(hl < static_cast<float>(kMaxIndex + 1) && kl < static_cast<float>(kMaxIndex + 1) && ll < static_cast<float>(kMaxIndex + 1))) {
    // Taken again in double, where a wavelength next to 0 still gives a number.
    const EngineControls& ec = g_engine_controls;
    const double reach =
        2.0 * std::sin(static_cast<double>(ec.two_theta_end) * kHalfAngleRadians) / ShorterWavelengthOf(ec).lambda;
    ReportIndexLimits(phase, ps, {ps.cell[1] * reach, ps.cell[2] * reach, ps.cell[3] * reach});
    return false;
  }
  limits.h_max = static_cast<int>(hl);
  limits.k_limit = static_cast<int>(kl);
  limits.l_limit = static_cast<int>(ll);
  if (swap_kl) std::swap(limits.k_limit, limits.l_limit);
  return true;
}

// The start of the k loop at h for the loops' class `cls` (the Laue code, 15 and 16 for the
// cubic classes of an F lattice).
int FirstK(int cls, int h, int k_max) {
  switch (cls) {
    case 1: return h == 0 ? 0 : -k_max;
    case 4: return h == 0 ? 0 : 1;
    case 5: case 10: case 12: case 13: case 14: case 15: case 16: return h;
    case 6: return -2 * h;
    case 7: return -(h / 2);
    case 8: return h <= 1 ? 0 : 1 - h;
    default: return 0;
  }
}

// The start of the l loop at h, k for class `cls`.
int FirstL(int cls, int h, int k, int l_max, int l_step) {
  switch (cls) {
    case 1: case 2: case 10: return (h == 0 && k == 0) ? 0 : -l_max;
    case 6: case 7: return -h - k;
    case 13: return std::min(h + l_step, k);
    case 14: return k;
    case 15: return (k == h && h % 2 == 0) ? h : h + 2 - (k % 2);
    case 16: return k + (h % 2);
    default: return 0;
  }
}

// The Bragg angle of a row from sin²θ (0 < x < 1): tan θ, θ in degrees and cos θ.
struct BraggAngle {
  float tan_theta;
  float theta;
  float cos_theta;
};

BraggAngle BraggAngleOf(float x) {
  const float tan_theta = std::sqrt(x / (1.0f - x));
  return {tan_theta, std::atan(tan_theta) * 180.0f / 3.14159f, std::sqrt(1.0f - x)};
}

// The width of a row of phase `phase` (column 1) from the half-width terms `uvw`, the size and
// the strain of the phase, λ1 and the Bragg angle of the row.
float StartingWidth(int phase, float lambda1, const std::array<float, 4>& uvw, float size, float strain, int h, int k,
                    int l, float tan_theta, float cos_theta, Warnings& warnings) {
  const float f = CalcAnisoBroadeningFactor(phase, h, k, l);
  const float h2 = SquaredWidth(uvw, tan_theta, warnings, 7);
  float width = BroadenedWidth(lambda1, size, strain, tan_theta, cos_theta, h2, f);
  if (g_engine_controls.profile_code == 3 || g_engine_controls.profile_code == 5) {
    int flag = 0;
    width = CalcAnisoHalfwidth(phase, tan_theta, h, k, l, flag);
    if (flag != 0) warnings.Raise(8);
  }
  return width;
}

// What every row of the phase's list shares.
struct RowInputs {
  int phase;
  float zero;
  float displacement;
  S2Window s2;
  float lambda[3];  // 1, 2: the wavelengths
  int wavelengths;  // 1, or 2 with a second wavelength of its own
  const IntensityFactorSetup& factors;
};

// Writes list row `row` for stored indices (h, k, l) at wavelength `w`: the packed code, the
// multiplicity, the anisotropic broadening factor, the starting width, the position, the
// intensity factor and the shape parameters of the profile code.
void StoreRow(int row, const RowInputs& in, int w, int h, int k, int l, float tan_theta, float cos_theta,
              float position, float factor, Warnings& warnings) {
  const EngineControls& ec = g_engine_controls;
  ReflectionList& list = g_reflection_list;
  list.reflection_code[row] = (((in.phase * 4 + w) * 256 + 128 + h) * 256 + 128 + k) * 256 + 128 + l;
  list.multiplicity[row] = NearestInt(GetMultiplicity(h, k, l));
  const float f = CalcAnisoBroadeningFactor(in.phase, h, k, l);
  auto& col = list.reflection_profile[row];
  col[7] = f;
  col[1] = StartingWidth(in.phase, in.lambda[1], ec.uvw, ec.size, ec.strain, h, k, l, tan_theta, cos_theta, warnings);
  col[2] = position;
  col[3] = factor;
  if (ec.profile_code != 3 && ec.profile_code != 5) {
    col[4] = ec.eta[1] + ec.eta[2] * position + ec.eta[3] * position * position;
  }
  if (ec.profile_code == 6) {
    col[4] = SplitPseudoVoigtFraction(col[4]);
    col[5] = std::sqrt(SquaredWidth(ec.uvw_right, tan_theta, warnings, 9)) * f;
    col[6] = SplitPseudoVoigtFraction(ec.eta_right[1] + ec.eta_right[2] * position +
                                      ec.eta_right[3] * position * position);
  }
}

// Adds the rows of stored indices (h, k, l), one per wavelength whose position lies in the
// range, unless s² is outside the window or the space group makes the reflection absent. `n`
// is the last row used. false when the run stops (status 1).
bool AddReflection(const RowInputs& in, int h, int k, int l, int& n, Warnings& warnings, int& status) {
  const EngineControls& ec = g_engine_controls;
  const auto& g = g_current_phase_symmetry.gstar;
  ReflectionSymmetryWork& rs = g_reflection_symmetry_work;
  const float fh = static_cast<float>(h), fk = static_cast<float>(k), fl = static_cast<float>(l);
  const float s2 = (fh * fh * g[1][1] + fk * fk * g[2][2] + fl * fl * g[3][3] + fh * fk * g[1][2] + fh * fl * g[1][3] +
                    fk * fl * g[2][3]) *
                   0.25f;
  if (!(s2 > 0.0f) || s2 < in.s2.min || s2 > in.s2.max) return true;
  if (n >= kMaxStoredReflections) return FailTooMany(in.phase, status);
  rs.equivalents[1][1] = h;
  rs.equivalents[2][1] = k;
  rs.equivalents[3][1] = l;
  rs.phase_shift[1] = 0.0f;
  rs.absent = 0;
  if (ExpandReflection() != 0) {
    status = 1;
    return false;
  }
  if (rs.absent != 0) return true;
  for (int w = 1; w <= in.wavelengths; ++w) {
    const float x = in.lambda[w] * in.lambda[w] * s2;
    if (x >= 1.0f) continue;
    const BraggAngle a = BraggAngleOf(x);
    const float position = 2.0f * a.theta + in.zero + in.displacement * a.cos_theta;
    if (position < ec.two_theta_start || position > ec.two_theta_end) {
      const float angle = 2.0f * a.theta;
      if (angle >= ec.two_theta_start && angle <= ec.two_theta_end) ++g_reflection_list.moved_out_of_range[in.phase];
      continue;
    }
    if (n >= kMaxStoredReflections) return FailTooMany(in.phase, status);
    float factor = 0.0f;
    if (CalcIntensityFactor(in.factors, x, a.cos_theta, a.theta, factor) != 0) continue;
    StoreRow(++n, in, w, h, k, l, a.tan_theta, a.cos_theta, position, factor, warnings);
  }
  return true;
}

// Runs h, k, l over the unique set of Laue class `laue` within the limits, the centring's
// steps and parities kept, and adds the rows of each triple. false when the run stops.
bool AddUniqueSet(int laue, const IndexLimits& limits, const Centring& c, bool swap_kl, const RowInputs& in, int& n,
                  Warnings& warnings, int& status) {
  const CurrentPhaseSymmetry& ps = g_current_phase_symmetry;
  int cls = laue;
  if ((cls == 13 || cls == 14) && ps.generators[1] == 0x244) cls += 2;
  const bool rhombohedral = cls == 6 || cls == 7;
  for (int h = 0; h <= limits.h_max; ++h) {
    const int k_max = rhombohedral ? h : limits.k_limit;
    const int k0 = FloorDiv(FirstK(cls, h, k_max), c.k_step) * c.k_step + Mod(h, c.k_mod);
    for (int k = k0; k <= k_max; k += c.k_step) {
      int l_max = limits.l_limit;
      if (cls == 6) l_max = k == h ? h : h - 1;
      if (cls == 7) l_max = k;
      int l0 = FirstL(cls, h, k, l_max, c.l_step);
      if (cls != 15 && cls != 16) {
        l0 = FloorDiv(l0, c.l_step) * c.l_step + Mod(c.r_mult * k + h, c.r_mod) + Mod(h, c.l_mod_h) + Mod(k, c.l_mod_k);
      }
      for (int l = l0; l <= l_max; l += c.l_step) {
        const int sk = swap_kl ? l : k, sl = swap_kl ? k : l;
        if (!AddReflection(in, h, sk, sl, n, warnings, status)) return false;
      }
    }
  }
  return true;
}

}  // namespace

float RangeEndS2(float two_theta_end, float lambda) {
  const float s = std::sin(two_theta_end * kHalfAngleRadians) / lambda;
  return s * s;
}

float IndexReach(float edge, float s2_max) { return 2.0f * edge * std::sqrt(s2_max); }

bool HalfwidthWasReset() { return g_halfwidth_reset; }

GenerationStopCause LastGenerationStop() { return g_generation_stop; }

void GenerateReflections(int phase, float zero, float displacement, int& status) {
  status = 0;
  const EngineControls& ec = g_engine_controls;
  ReflectionList& list = g_reflection_list;
  const CurrentPhaseSymmetry& ps = g_current_phase_symmetry;
  Warnings warnings;
  g_halfwidth_reset = false;
  g_generation_stop = {};

  IntensityFactorSetup factors;
  if (BeginIntensityFactors(factors) != 0) {
    status = 1;
    return;
  }
  if (ps.unique_axis > 3) {
    Fail(status, "Error K.GT.3");
    return;
  }
  if (phase < 1 || phase > kMaxPhases || !(ec.two_theta_step > 0.0f)) {
    WriteConsoleAndListingLine(" INVALID 2THETA STEP OR PHASE FOR THE REFLECTION LIST");
    status = 1;
    return;
  }

  const bool swap_kl = ps.unique_axis == 3;
  const Centring centring = FindCentring(ps, swap_kl);
  ExtendRangeEnd(phase, warnings);

  list.moved_out_of_range[phase] = 0;
  int offset = 0;
  for (int p = 1; p < phase; ++p) offset += list.reflections_in_phase[p];
  int n = offset;

  const S2Window s2 = RangeInS2(ec);
  if (PrepareReflectionSymmetry() != 0) {
    status = 1;
    return;
  }
  const int laue = ps.laue_code >= 1 && ps.laue_code <= 14 ? ps.laue_code : 1;
  WriteListingLine("");
  WriteListingLine(std::string(" LAUE SYMMETRY ") + kLaueSymmetryNames[laue] + " WILL BE USED TO GENERATE INDICES");
  ReduceDirections(g_pattern_setup, phase);

  IndexLimits limits;
  if (!FindIndexLimits(phase, ps, s2.max, swap_kl, limits)) {
    status = 1;
    return;
  }
  const float lambda1 = ec.wavelength[1];
  const float lambda2 = ec.wavelength[2];
  const int wavelengths = (lambda2 == 0.0f || lambda2 == lambda1) ? 1 : 2;
  const RowInputs in{phase, zero, displacement, s2, {0.0f, lambda1, lambda2}, wavelengths, factors};
  if (!AddUniqueSet(laue, limits, centring, swap_kl, in, n, warnings, status)) return;
  list.reflections_in_phase[phase] = n - offset;
  SortReflections(phase);
}

Renewal RenewReflectionRows(bool adopt) {
  ReflectionList& list = g_reflection_list;
  const EngineControls& ec = g_engine_controls;
  const auto& global = g_refinable_parameters.global_value;
  AbsorptionTable& absorption = g_absorption_table;
  const float kept_min = absorption.transmission_min;
  const float kept_max = absorption.transmission_max;
  const int total = MergedReflectionCount();
  // Columns 1 and 2 as the cycles left them, back after the windows are packed.
  static std::vector<std::array<float, 2>> kept_columns;
  kept_columns.resize(static_cast<std::size_t>(total) + 1);
  static std::vector<float> renewed_factors;
  renewed_factors.assign(static_cast<std::size_t>(total) + 1, 0.0f);
  bool factors_moved = false;
  bool finite = true;  // values that are no numbers give no rows to renew
  IntensityFactorSetup factors;
  const bool with_factors = BeginIntensityFactors(factors) == 0;
  Warnings warnings;
  warnings.quiet = true;
  for (int r = 1; r <= total; ++r) {
    auto& col = list.reflection_profile[r];
    kept_columns[static_cast<std::size_t>(r)] = {col[1], col[2]};
    renewed_factors[static_cast<std::size_t>(r)] = col[3];
    const std::int32_t code = list.reflection_code[r];
    if (code < 0) continue;
    const ReflectionCodeParts row = DecodeReflectionCode(code);
    const int p = row.phase;
    const int w = row.wavelength;
    if (p < 1 || p > kMaxPhases || w < 1 || w > 2) continue;
    const float fh = static_cast<float>(row.h), fk = static_cast<float>(row.k), fl = static_cast<float>(row.l);
    const auto& v = g_refinable_parameters.phase_value[p];
    const float s2 = (fh * fh * v[kPhaseG11] + fk * fk * v[kPhaseG22] + fl * fl * v[kPhaseG33] + fh * fk * v[kPhaseG12] +
                      fh * fl * v[kPhaseG13] + fk * fl * v[kPhaseG23]) *
                     0.25f;
    const float x = ec.wavelength[w] * ec.wavelength[w] * s2;
    if (!(x > 0.0f && x < 1.0f)) continue;
    const BraggAngle a = BraggAngleOf(x);
    const std::array<float, 4> uvw{0.0f, v[kPhaseU], v[kPhaseV], v[kPhaseW]};
    col[1] = StartingWidth(p, ec.wavelength[1], uvw, v[kPhaseSize], v[kPhaseStrain], row.h, row.k, row.l, a.tan_theta,
                           a.cos_theta, warnings);
    col[2] = 2.0f * a.theta + global[kGlobalZero] + global[kGlobalDisplacement] * a.cos_theta;
    finite = finite && std::isfinite(col[1]) && std::isfinite(col[2]);
    float factor = 0.0f;
    if (!with_factors || CalcIntensityFactor(factors, x, a.cos_theta, a.theta, factor) != 0) continue;
    const float renewed = factor * static_cast<float>(list.multiplicity[r]);
    finite = finite && std::isfinite(renewed);
    if (std::fabs(renewed - col[3]) > kFactorTolerance * std::fabs(col[3])) factors_moved = true;
    renewed_factors[static_cast<std::size_t>(r)] = renewed;
  }
  const Renewal windows = finite ? RenewPeakWindows(adopt) : Renewal::kNoNumbers;
  const bool renewed = windows == Renewal::kRenewed || (windows == Renewal::kUnchanged && factors_moved);
  if (renewed && adopt) {
    for (int r = 1; r <= total; ++r) list.reflection_profile[r][3] = renewed_factors[static_cast<std::size_t>(r)];
  }
  for (int r = 1; r <= total; ++r) {
    list.reflection_profile[r][1] = kept_columns[static_cast<std::size_t>(r)][0];
    list.reflection_profile[r][2] = kept_columns[static_cast<std::size_t>(r)][1];
  }
  absorption.transmission_min = kept_min;
  absorption.transmission_max = kept_max;
  return renewed ? Renewal::kRenewed : windows;
}

}  // namespace torval
