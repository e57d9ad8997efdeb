#include "engine/lsq/cycle_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "console/console.h"
#include "engine/interrupt.h"
#include "engine/listing.h"
#include "engine/lsq/agreement.h"
#include "engine/lsq/cell_esd.h"
#include "engine/lsq/matrix_inversion.h"
#include "engine/lsq/parameter_description.h"
#include "engine/lsq/parameter_limits.h"
#include "engine/lsq/parameter_records.h"
#include "engine/lsq/restraints.h"
#include "engine/model/background.h"
#include "engine/model/point_model.h"
#include "engine/model/reflection_generation.h"
#include "engine/model/reflection_model.h"
#include "engine/state.h"
#include "records/field_ranges.h"
#include "records/fixed_layout.h"

namespace torval {

namespace {

constexpr int kStoppedMark = 1000;
constexpr int kTestedMark = 2000;

// The largest shift/e.s.d. of the last complete cycle: its parameter, and the value of the first
// value it refines before and after that cycle's shifts. Cycle 0: no cycle complete yet.
struct CycleShift {
  int cycle = 0;
  int index = 0;
  float ratio = 0.0f;
  float before = 0.0f;
  float after = 0.0f;
  // The parameter whose value that cycle moved farthest against its size and e.s.d.
  // (|after − before| / max(|before|, e.s.d.)), and its values before and after.
  int runaway = 0;
  float runaway_before = 0.0f;
  float runaway_after = 0.0f;
};
CycleShift g_last_shift;

// `text` without the blanks before and after it.
std::string WithoutBlanksAround(std::string_view text) {
  text = TrimRight(text);
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return std::string(text);
}

// " (field 3)" when the value of `source` stands in a numbered field of its record, else empty.
std::string FieldOf(const ParameterSource& source) {
  return source.field > 0 ? " (field " + std::to_string(source.field) + ")" : "";
}

// WriteValueCause for the record of the value of `source`.
void WriteSourceCause(const ParameterSource& source, std::string_view why) {
  WriteValueCause(*source.record, std::string(source.keyword) + " of the " + source.what + ", not in the project",
                  why);
}

// After a complete cycle: " at 87.57, where cycle 3 left it,", the value the run holds of the
// first value that parameter `i` refines; empty before the first cycle is complete, when the
// values are those typed.
std::string HeldAfterCycle(int i) {
  if (g_last_shift.cycle == 0) return {};
  return " at " + NumberAsTyped(HeldParameterValue(i)) + ", where cycle " + std::to_string(g_last_shift.cycle) +
         " left it,";
}

// Whether `source` is a cell constant of a phase whose metric (the reciprocal metric the cycles
// refine) describes no cell.
bool MetricGivesNoCell(const ParameterSource& source) {
  if (source.keyword != "CELL" || source.phase < 1 || source.phase > kMaxPhases) return false;
  const auto& v = g_refinable_parameters.phase_value[static_cast<std::size_t>(source.phase)];
  CellMatrix cov;
  CellVector cell{};
  for (int m = 1; m <= 6; ++m) cell[static_cast<std::size_t>(m)] = v[static_cast<std::size_t>(kPhaseG11 - 1 + m)];
  return !CalcCellFromMetric(cov, cell, 0.0f, g_phase_cells.laue_code[static_cast<std::size_t>(source.phase)]);
}

// After a stop once a cycle is complete: the parameter whose shift carried the run to the values
// it holds, the largest shift/e.s.d. of the last complete cycle, by the record of its value (as
// typed), with the values it took that cycle.
void NameShiftThatCarriedTheRun() {
  const CycleShift& last = g_last_shift;
  if (last.cycle == 0 || last.index == 0) return;
  const ParameterSource source = FindParameterSource(last.index);
  if (source.record == nullptr) return;
  ParameterText text;
  DescribeParameter(last.index, text);
  const std::string name = WithoutBlanksAround(text.View());
  const std::string field = FieldOf(source);
  const std::string cycle = std::to_string(last.cycle);
  std::string moved = "took the " + source.what + field + " from " + NumberAsTyped(last.before) + " to " +
                      NumberAsTyped(last.after);
  if (last.before == last.after) {
    // A cell constant stands where it was when the metric its shift reached gives no cell.
    moved = MetricGivesNoCell(source) ? "took the metric of phase " + std::to_string(source.phase) +
                                            " to one that gives no cell, and the " + source.what + field +
                                            " is kept at " + NumberAsTyped(last.after)
                                      : "left the " + source.what + field + " at " + NumberAsTyped(last.after) +
                                            ", a shift below its last digit";
  }
  WriteSourceCause(source, "the shifts of cycle " + cycle +
                               " carried the run to the values it holds, their largest shift/e.s.d., " +
                               NumberAsTyped(last.ratio) + " (" + name + "), " + moved +
                               "; start from values nearer the fit, refine fewer parameters in the first cycles, or "
                               "give smaller relaxation factors (RELX fields 3 to 6)");
}

// After a stop once a cycle is complete where the calculated counts of a phase vanished: the
// parameter whose value the last cycle moved farthest (CycleShift.runaway), by the record of its
// value, with its values before and after that cycle, unless it is the one of the largest
// shift/e.s.d. that NameShiftThatCarriedTheRun names. False when none is named.
bool NameValueThatRanAway() {
  const CycleShift& last = g_last_shift;
  if (last.cycle == 0 || last.runaway == 0 || last.runaway == last.index) return false;
  const ParameterSource source = FindParameterSource(last.runaway);
  if (source.record == nullptr) return false;
  WriteSourceCause(source, "the shifts of cycle " + std::to_string(last.cycle) + " took the " + source.what +
                               FieldOf(source) + " from " + NumberAsTyped(last.runaway_before) + " to " +
                               NumberAsTyped(last.runaway_after) +
                               ", the farthest any value moved against its size and e.s.d., and the calculated "
                               "counts of the phase no longer follow the pattern; start from values nearer the fit, "
                               "refine fewer parameters in the first cycles, or give smaller relaxation factors "
                               "(RELX fields 3 to 6)");
  return true;
}

void DebugLine(const char* text) {
  if (g_engine_debug_flag.debug_mode != 0) WriteListingLine(text);
}

// Column j (1-based) of the single-precision matrix; element i of it is col[i - 1].
inline float* Column(int j) {
  return g_normal_equations.matrix.single.data() + static_cast<std::ptrdiff_t>(j - 1) * kNormalLeading;
}

// Recomputes the coefficient background at every point of the pattern; excluded points get 0.
void ComputeCoefficientBackground() {
  PatternArrays& pa = g_pattern_arrays;
  for (int i = 1; i <= pa.point_count; ++i) {
    g_cycle_context.point_two_theta = pa.two_theta[i];
    pa.y_background[i] = 0.0f;
    if (pa.reflection_range[i] == kExcludedRange) continue;
    const BackgroundBasis& basis = PointBackgroundBasis(i, g_cycle_context.point_two_theta);
    float sum = 0.0f;
    for (int k = 1; k <= kBackgroundTerms; ++k)
      sum += g_refinable_parameters.global_value[kGlobalBackgroundFirst - 1 + k] * basis[k];
    pa.y_background[i] = sum;
  }
}

// Models every point of the pattern in ascending 2θ, computing each reflection once, when the
// first point that needs it is reached. Returns the point model's status.
int PointPass(bool calculation) {
  PatternArrays& pa = g_pattern_arrays;
  CycleContext& cc = g_cycle_context;
  const bool fixed_background = g_pattern_setup.background_type > 0;
  int next_reflection = 1;
  for (int i = 1; i <= pa.point_count; ++i) {
    cc.point_two_theta = pa.two_theta[i];
    const int rr = pa.reflection_range[i];
    if (rr == kExcludedRange || (rr == 0 && fixed_background)) continue;
    cc.first_reflection = FirstReflectionOf(rr);
    cc.last_reflection = LastReflectionOf(rr);
    ++cc.observation_count;
    for (int r = next_reflection; r <= cc.last_reflection; ++r) CalcReflection(r);
    if (cc.last_reflection + 1 > next_reflection) next_reflection = cc.last_reflection + 1;
    if (pa.weight[i] > 0.0f || calculation) {
      int status = 0;
      CalcPointModel(i, status);
      if (status != 0) return 1;
    }
  }
  return 0;
}

// Damps the diagonal and copies the accumulated upper triangle into the lower one. False
// after the console lines when the damping carries a diagonal element past the largest real:
// no shift could then be solved for, and the damping is named as the cause.
bool DampAndSymmetrise(int p) {
  const float damping = g_refinable_parameters.damping;
  NormalEquations& ne = g_normal_equations;
  bool overflow = false;
  for (int i = 1; i <= p; ++i) {
    const float diagonal = ne.A(i, i);
    ne.A(i, i) = diagonal * damping;
    if (std::isfinite(diagonal) && !std::isfinite(ne.A(i, i))) overflow = true;
    for (int j = i; j <= p; ++j) ne.A(j, i) = ne.A(i, j);
  }
  if (!overflow) return true;
  WriteConsoleLine(" Refinement stopped: the damping carries the diagonal of the normal matrix past the largest "
                   "real number, and no shift can be solved for");
  WriteValueCause(g_value_records.damping, "DAMP",
                  "the damping (field 1) multiplies every diagonal element of the normal matrix; give a smaller "
                  "damping (1 for none)");
  return false;
}

// The value `value` of field `field` of `record` as it is typed there.
std::string TypedValue(const FoundRecord& record, int field, float value) {
  return TypedRecordValue(record.line.View(), field - 1, value, false);
}

// The largest observed count in magnitude over the pattern.
float LargestObservedCount() {
  const PatternArrays& pa = g_pattern_arrays;
  float observed = 0.0f;
  for (int i = 1; i <= pa.point_count; ++i) observed = std::max(observed, std::fabs(pa.y_obs[i]));
  return observed;
}

// The largest calculated count of phase `ph` in magnitude over the pattern; infinity when one is
// no finite number.
float LargestCalculatedCount(int ph) {
  const PatternArrays& pa = g_pattern_arrays;
  float calculated = 0.0f;
  for (int i = 1; i <= pa.point_count; ++i) {
    const float y = std::fabs(pa.y_calc[i][ph]);
    calculated = std::isfinite(y) ? std::max(calculated, y) : std::numeric_limits<float>::infinity();
  }
  return calculated;
}

// Whether phase `ph` holds no scattering matter: no atom, or every atom of occupancy 0.
bool PhaseHoldsNoMatter(int ph) {
  const RefinableParameters& rp = g_refinable_parameters;
  for (int a = AtomsOfPhases(ph - 1) + 1; a <= AtomsOfPhases(ph) && a <= kMaxAtoms; ++a) {
    if (rp.atom_value[static_cast<std::size_t>(a)][kAtomOccupancy] != 0.0f) return false;
  }
  return true;
}

// The exponent of a change of scattering by a million times: ln 1e6.
constexpr float kMillionFold = 13.8155f;

// Names by the record of its B each atom of phase `ph` whose B, with the phase's overall B, changes
// its scattering more than a million times at s² = `s2`: falling for `sign` 1 (an atom's B above
// 0), growing for `sign` -1 (below 0). `effect` says what it does and what to give. Returns how
// many atoms it named.
int NameAtomBsBeyond(int ph, float overall, float s2, float sign, const char* effect) {
  const RefinableParameters& rp = g_refinable_parameters;
  int named = 0;
  for (int a = AtomsOfPhases(ph - 1) + 1; a <= AtomsOfPhases(ph) && a <= kMaxAtoms; ++a) {
    const auto n = static_cast<std::size_t>(a);
    const float b = rp.atom_value[n][kAtomB];
    if (!(sign * (b + overall) * s2 > kMillionFold) || !(sign * b > 0.0f)) continue;
    const FoundRecord& record = g_value_records.atom_b[n];
    const bool biso = UpperKeywordOf(record.line.View())[0] == 'B';
    const std::string label(g_engine_labels.atom_label[n].Trimmed());
    WriteValueCause(record, "XYZ of atom " + label,
                    "the B of atom " + label + ", " + TypedValue(record, biso ? 1 : 6, b) + " (field " +
                        std::string(biso ? "1" : "6") + "), " + effect);
    ++named;
  }
  return named;
}

// Before a cycle is complete, where the calculated counts of phase `ph` lie a million times below
// the observed ones: a typed value that spreads or damps every peak of the phase to next to
// nothing, named by its record: an overall B (SCAL field 2) or an atom's B that makes the
// scattering fall more than a million times at the start of the range, or a half-width (HWTH
// fields 1 to 3) wider than the whole range at every angle of it. False when none is.
bool NameTypedValueThatFadesThePhase(int ph) {
  const EngineControls& ec = g_engine_controls;
  const RefinableParameters& rp = g_refinable_parameters;
  const auto& v = rp.phase_value[static_cast<std::size_t>(ph)];
  const std::string phase = std::to_string(ph);
  // s² = (sin θ / λ)² at the start of the range, at the longer wavelength.
  const float lambda = std::max(ec.wavelength[1], ec.wavelength[2]);
  const float sine = lambda > 0.0f ? std::sin(std::max(ec.two_theta_start, 0.0f) * 0.00872665f) / lambda : 0.0f;
  const float s2 = sine * sine;
  const FoundRecord& scale_record = g_value_records.phase[static_cast<std::size_t>(ph)][kScaleRecord];
  const float overall = v[kPhaseOverallB];
  if (overall * s2 > kMillionFold) {
    WriteValueCause(scale_record, "SCAL of phase " + phase,
                    "the overall B of phase " + phase + ", " + TypedValue(scale_record, 2, overall) +
                        " (field 2), makes every atom's scattering fall as exp(-B sin^2(theta)/lambda^2) to less "
                        "than a millionth over the range, so that the phase adds next to nothing to the pattern; "
                        "give an overall B near that of the atoms (0 to 5 for most)");
    return true;
  }
  if (NameAtomBsBeyond(ph, overall, s2, 1.0f,
                       "makes its scattering fall as exp(-B sin^2(theta)/lambda^2) to less than a millionth over the "
                       "range; give a B near that of the other atoms (0 to 5 for most)") > 0) {
    return true;
  }
  // The squared half-width U tan²θ + V tan θ + W at 65 angles over the pattern's first to last
  // angle within the refinement range.
  const PatternArrays& pa = g_pattern_arrays;
  const float first = std::max(ec.two_theta_start, pa.data_range[1]);
  const float span = std::min(ec.two_theta_end, pa.data_range[2]) - first;
  float narrowest = INFINITY;
  for (int k = 0; k <= 64; ++k) {
    const float two_theta = first + span * static_cast<float>(k) / 64.0f;
    const float t = std::tan(std::min(two_theta, 179.9f) * 0.00872665f);
    const float width2 = v[kPhaseU] * t * t + v[kPhaseV] * t + v[kPhaseW];
    narrowest = std::min(narrowest, width2 > 0.0f ? std::sqrt(width2) : 0.0f);
  }
  if (!(span > 0.0f) || !(narrowest > span)) return false;
  const FoundRecord& width_record = g_value_records.phase[static_cast<std::size_t>(ph)][kWidthRecord];
  WriteValueCause(width_record, "HWTH of phase " + phase,
                  "the half-width of phase " + phase + " from U, V and W (fields 1 to 3) is at least " +
                      NumberAsTyped(narrowest) + " degrees over the range, wider than the range of " +
                      NumberAsTyped(span) + " degrees itself, and spreads every peak to next to nothing; give U, V "
                      "and W of the observed peak widths (squared, in degrees^2)");
  return true;
}

// Under the Voigt profiles (3, 5), for the Y of the Lorentzian width X + Y|cos(phi)| (PKSH field
// 2) whose derivative vanishes: when the width lies below 0 at every |cos(phi)| from 0 to 1, the
// run takes it as 0 at every reflection, and Y changes nothing; X, below 0 and fixed (X refined
// is raised to 0 as the run reads it), is the cause, named by the PKSH record. False otherwise.
bool NameFixedLorentzWidthBelowZero(const ParameterSource& source) {
  const int profile = g_engine_controls.profile_code;
  if ((profile != 3 && profile != 5) || source.keyword != "PKSH" || source.field != 2) return false;
  if (source.phase < 1 || source.phase > kMaxPhases) return false;
  const auto& v = g_refinable_parameters.phase_value[static_cast<std::size_t>(source.phase)];
  const float x = v[kPhaseEta0];
  const float y = v[kPhaseEta1];
  if (!(x < 0.0f && x + y < 0.0f)) return false;
  const std::string phase = std::to_string(source.phase);
  WriteSourceCause(source, "the Lorentzian width X + Y|cos(phi)| of phase " + phase + " lies below 0 at every "
                           "reflection, from X " + TypedValue(*source.record, 1, x) + " (field 1) with Y " +
                           NumberAsTyped(y) + " (field 2), and the run takes it as 0 there: the calculated pattern "
                           "does not change with the Y; give X 0 or more, or refine X (its codeword in CPKS)");
  return true;
}

// After the lines of the parameters with a zero diagonal element: that the refinement stopped,
// and why. A phase whose scale is 0, whose calculated counts lie a million times below the
// observed ones, or that holds no scattering matter (no atom, or every occupancy 0), adds
// (next to) nothing to the pattern, so that none of its values (nor a global value, when every
// phase adds nothing) changes it: its SCAL or PHNA record is named. Every other such parameter
// is named by the record of its value and the record of its codeword; once a cycle is complete,
// with the value the run holds (HeldAfterCycle) in place of the codeword.
void ExplainZeroDiagonals(int p) {
  WriteConsoleLine(" Refinement stopped: the calculated pattern does not change with the parameters above, and no "
                   "shift can be solved for them");
  const RefinableParameters& rp = g_refinable_parameters;
  const int phases = std::clamp(g_engine_controls.phase_count, 1, kMaxPhases);
  std::array<bool, kMaxPhases + 1> adds_nothing{};
  // The largest counts of a phase a million times fainter than the observed ones, 0 among them
  // (`is_faint`).
  std::array<float, kMaxPhases + 1> faint{};
  std::array<bool, kMaxPhases + 1> is_faint{};
  bool ran_away = false;
  const float observed = LargestObservedCount();
  bool every_phase_adds_nothing = true;
  for (int ph = 1; ph <= phases; ++ph) {
    const float calculated = LargestCalculatedCount(ph);
    if (calculated < 1.0e-6f * std::max(observed, 1.0f)) {
      // Once a cycle is complete the values that faded the phase are those the cycles took.
      if (g_last_shift.cycle > 0) {
        ran_away = true;
      } else {
        faint[static_cast<std::size_t>(ph)] = calculated;
        is_faint[static_cast<std::size_t>(ph)] = true;
      }
    }
    adds_nothing[static_cast<std::size_t>(ph)] = rp.phase_value[ph][kPhaseScale] == 0.0f || PhaseHoldsNoMatter(ph) ||
                                                 is_faint[static_cast<std::size_t>(ph)];
    every_phase_adds_nothing = every_phase_adds_nothing && adds_nothing[static_cast<std::size_t>(ph)];
  }
  // The phases that a parameter of a zero diagonal element belongs to (every phase for a global one).
  std::array<bool, kMaxPhases + 1> concerned{};
  for (int i = 1; i <= p; ++i) {
    if (g_normal_equations.A(i, i) != 0.0f) continue;
    const ParameterSource source = FindParameterSource(i);
    if (source.record == nullptr) continue;
    if (source.phase == 0) concerned.fill(true);
    concerned[static_cast<std::size_t>(source.phase)] = true;
  }
  for (int ph = 1; ph <= phases; ++ph) {
    if (!adds_nothing[static_cast<std::size_t>(ph)] || !concerned[static_cast<std::size_t>(ph)]) continue;
    const std::string phase = std::to_string(ph);
    if (rp.phase_value[ph][kPhaseScale] == 0.0f) {
      WriteValueCause(g_value_records.phase[ph][kScaleRecord], "SCAL of phase " + phase,
                      "the scale of phase " + phase +
                          " is 0 (field 1): the phase adds nothing to the pattern, so none of its values can be "
                          "refined; give the phase a scale above 0");
      continue;
    }
    if (is_faint[static_cast<std::size_t>(ph)] && !PhaseHoldsNoMatter(ph)) {
      if (NameTypedValueThatFadesThePhase(ph)) continue;
      const FoundRecord& scale_record = g_value_records.phase[static_cast<std::size_t>(ph)][kScaleRecord];
      WriteValueCause(scale_record, "SCAL of phase " + phase,
                      "the scale of phase " + phase + ", " +
                          TypedValue(scale_record, 1, rp.phase_value[ph][kPhaseScale]) +
                          " (field 1), gives calculated counts up to " +
                          NumberAsTyped(faint[static_cast<std::size_t>(ph)]) + ", against observed counts up to " +
                          NumberAsTyped(observed) +
                          ": the phase adds next to nothing to the pattern, so none of its values can be refined; "
                          "give a scale that brings them near the observed counts");
      continue;
    }
    const bool no_atom = AtomsOfPhases(ph) == AtomsOfPhases(ph - 1);
    WriteValueCause(g_value_records.phase[ph][kAtomCountRecord], "PHNA of phase " + phase,
                    (no_atom ? "phase " + phase + " counts no atom (field 1)"
                             : "every atom of phase " + phase + " has the occupancy 0") +
                        ": the phase holds no scattering matter and adds nothing to the pattern, so none of its "
                        "values can be refined; " +
                        (no_atom ? "give the number of its atoms and their XYZ records"
                                 : "give its atoms occupancies above 0"));
  }
  std::array<bool, kMaxAtoms + 1> atom_named{};
  for (int i = 1; i <= p; ++i) {
    if (g_normal_equations.A(i, i) != 0.0f) continue;
    const ParameterSource source = FindParameterSource(i);
    if (source.record == nullptr) continue;
    if (source.phase == 0 ? every_phase_adds_nothing : adds_nothing[static_cast<std::size_t>(source.phase)]) continue;
    // An atom of occupancy 0 adds nothing to the pattern: its XYZ record is named once.
    const auto atom = static_cast<std::size_t>(source.atom);
    if (atom > 0 && rp.atom_value[atom][kAtomOccupancy] == 0.0f) {
      if (atom_named[atom]) continue;
      atom_named[atom] = true;
      const std::string label(g_engine_labels.atom_label[atom].Trimmed());
      WriteValueCause(g_value_records.atom_xyz[atom], "XYZ of atom " + label,
                      "the occupancy of atom " + label +
                          " is 0: the atom adds nothing to the pattern, so none of its values can be refined; give "
                          "it an occupancy above 0, or set its codewords in CXYZ and CBET to 0");
      continue;
    }
    if (NameFixedLorentzWidthBelowZero(source)) continue;
    const std::string field = FieldOf(source);
    const std::string held = HeldAfterCycle(i);
    WriteSourceCause(source,
                     "the calculated pattern does not change with the " + source.what + field +
                         (held.empty() ? ", so it cannot be refined; set its codeword in " +
                                             std::string(source.codeword_keyword) + " to 0"
                                       : held.substr(0, held.size() - 1)));
  }
  if (ran_away) NameValueThatRanAway();
}

// One console line per parameter with a zero diagonal element, then why the refinement stops;
// true when there was one.
bool ReportZeroDiagonals(int p) {
  static const Layout kLine("' Zero derivative for  ',A20");
  bool any = false;
  ParameterText text;
  for (int i = 1; i <= p; ++i) {
    if (g_normal_equations.A(i, i) != 0.0f) continue;
    DescribeParameter(i, text);
    WriteConsoleLine(FormatFields(kLine, {text}));
    any = true;
  }
  if (any) ExplainZeroDiagonals(p);
  return any;
}

using RowMarks = std::array<bool, kMaxLsParameters + 1>;

// Marks the parameters whose own derivatives are no finite numbers: their diagonal element or
// their right-hand side is none. One such parameter spoils every row through its column, so the
// other rows are marked only when no parameter is marked by its own terms: then every row that
// holds a value that is no finite number. True when a row is marked. Taken before the inversion,
// which overwrites the matrix.
bool MarkNonFiniteRows(int p, RowMarks& marks) {
  const NormalEquations& ne = g_normal_equations;
  bool any = false;
  for (int i = 1; i <= p; ++i) {
    const bool finite = std::isfinite(ne.rhs[i]) && std::isfinite(ne.A(i, i));
    marks[static_cast<std::size_t>(i)] = !finite;
    any = any || !finite;
  }
  if (any) return true;
  for (int i = 1; i <= p; ++i) {
    bool finite = true;
    for (int j = 1; j <= p && finite; ++j) finite = std::isfinite(ne.A(i, j));
    marks[static_cast<std::size_t>(i)] = !finite;
    any = any || !finite;
  }
  return any;
}

// After the lines of the parameters whose rows are no finite numbers: that the refinement
// stopped, and the values that carry the calculated pattern past the largest real number. An
// intensity ratio of the second wavelength above a million is named by its ELAM record. An atom
// whose B, with its phase's overall B, lies so far below 0 that its scattering grows more than a
// million times over the range is named by the record of its B, a phase's overall B likewise by its
// SCAL record; else a phase whose calculated counts reach a million times the largest observed
// count is named by its scale; else every such parameter by the record of its value.
void ExplainNonFiniteRows(int p, const RowMarks& marks) {
  WriteConsoleLine(" Refinement stopped: the calculated pattern or its derivatives with respect to the parameters "
                   "above go beyond the largest real number, and no shift can be solved for them");
  const EngineControls& ec = g_engine_controls;
  const RefinableParameters& rp = g_refinable_parameters;
  const int phases = std::clamp(ec.phase_count, 1, kMaxPhases);
  // s² = (sin θ / λ)² at the end of the range, at the shorter wavelength.
  const float lambda = ec.wavelength[2] > 0.0f ? std::min(ec.wavelength[1], ec.wavelength[2]) : ec.wavelength[1];
  const float sine = std::sin(std::min(ec.two_theta_end, 180.0f) * 0.00872665f) / lambda;
  const float s2 = sine * sine;
  int named = 0;
  if (WriteIntensityRatioCause()) ++named;
  for (int ph = 1; ph <= phases; ++ph) {
    const auto& scale_record = g_value_records.phase[static_cast<std::size_t>(ph)][kScaleRecord];
    const float overall = rp.phase_value[static_cast<std::size_t>(ph)][kPhaseOverallB];
    if (-overall * s2 > kMillionFold) {
      WriteValueCause(scale_record, "SCAL of phase " + std::to_string(ph),
                      "the overall B of phase " + std::to_string(ph) + ", " + TypedValue(scale_record, 2, overall) +
                          " (field 2), makes every atom's scattering grow as exp(-B sin^2(theta)/lambda^2) over the "
                          "range, more than a million times; give an overall B of 0 or more");
      ++named;
    }
    named += NameAtomBsBeyond(ph, overall, s2, -1.0f,
                              "makes its scattering grow as exp(-B sin^2(theta)/lambda^2) over the range, more than "
                              "a million times; give a B of 0 or more");
  }
  if (named > 0) return;
  const float observed = LargestObservedCount();
  for (int ph = 1; ph <= phases; ++ph) {
    const float calculated = LargestCalculatedCount(ph);
    if (!(calculated > 1.0e6f * std::max(observed, 1.0f))) continue;
    const auto& scale_record = g_value_records.phase[static_cast<std::size_t>(ph)][kScaleRecord];
    const float scale = rp.phase_value[static_cast<std::size_t>(ph)][kPhaseScale];
    WriteValueCause(scale_record, "SCAL of phase " + std::to_string(ph),
                    "the scale of phase " + std::to_string(ph) + ", " + TypedValue(scale_record, 1, scale) +
                        " (field 1), gives calculated counts up to " + NumberAsTyped(calculated) +
                        ", against observed counts up to " + NumberAsTyped(observed) +
                        "; give a scale that brings them near the observed counts");
    ++named;
  }
  if (named > 0) return;
  for (int i = 1; i <= p; ++i) {
    if (!marks[static_cast<std::size_t>(i)]) continue;
    const ParameterSource source = FindParameterSource(i);
    if (source.record == nullptr) continue;
    const std::string field = FieldOf(source);
    WriteSourceCause(source,
                     "the derivatives of the calculated pattern with respect to the " + source.what + field +
                         HeldAfterCycle(i) +
                         " go beyond the largest real number; check the value, or set its codeword in " +
                         std::string(source.codeword_keyword) + " to 0");
  }
}

// After a failed inversion: one console line per parameter whose row of the normal equations
// held a value that is no finite number (`marks`), then why the refinement stops.
void ReportNonFiniteRows(int p, const RowMarks& marks) {
  static const Layout kLine("' No finite derivative for  ',A20");
  ParameterText text;
  for (int i = 1; i <= p; ++i) {
    if (!marks[static_cast<std::size_t>(i)]) continue;
    DescribeParameter(i, text);
    WriteConsoleLine(FormatFields(kLine, {text}));
  }
  ExplainNonFiniteRows(p, marks);
}

// After " Singular normal matrix": the parameter whose pivot vanished, by the record of its
// value; its effect on the pattern is that of the parameters refined before it.
void NameDependentParameter(int i) {
  const ParameterSource source = FindParameterSource(i);
  if (source.record == nullptr) return;
  ParameterText text;
  DescribeParameter(i, text);
  const std::string field = FieldOf(source);
  WriteSourceCause(source,
                   "the calculated pattern changes with the " + source.what + field + " (" +
                       std::string(TrimRight(text.View())) + ")" + HeldAfterCycle(i) +
                       " as it does with the parameters refined before it, and its row of the normal matrix vanishes "
                       "with theirs; set its codeword in " + std::string(source.codeword_keyword) +
                       " to 0, or tie it to them");
}

// Clears the row and column of parameter k (of p) but for the diagonal: it is solved apart from
// the others, and they as with it fixed.
void SolveApart(int k, int p) {
  float* const col = Column(k);
  const float d = col[k - 1];
  for (int m = 1; m <= p; ++m) {
    col[m - 1] = 0.0f;
    g_normal_equations.A(k, m) = 0.0f;
  }
  col[k - 1] = d;
}

// Removes the limit marks left by the last parameter update; a parameter stopped at its
// bound is solved apart from the others in this cycle (its row and column cleared but for the
// diagonal).
void DecoupleHeldParameters(int p) {
  RefinableParameters& rp = g_refinable_parameters;
  const int count = rp.limit_param[0] < 0 ? 0 : (rp.limit_param[0] > kMaxLimits ? kMaxLimits : rp.limit_param[0]);
  for (int n = 1; n <= count; ++n) {
    const int v = rp.limit_param[n];
    const int held = v - kStoppedMark;
    if (std::abs(held) <= kMaxLsParameters) {
      const int k = rp.param_map[std::abs(held)];
      if (k >= 1 && k <= p) SolveApart(k, p);
      rp.limit_param[n] = held;
    } else if (held > kMaxLsParameters) {
      rp.limit_param[n] = v - kTestedMark;
    }
  }
}

// Covariance from the inverse: scaled by Σ w d² / (observations − P). With no more
// observations than parameters the divisor is taken as 1.
void ScaleToCovariance(int p) {
  int dof = g_cycle_context.observation_count - p;
  if (dof < 1) dof = 1;
  const float q = g_fit_statistics.sum_w_residual2 / static_cast<float>(dof);
  for (int j = 1; j <= p; ++j) {
    float* const col = Column(j);
    for (int i = 0; i < p; ++i) col[i] = col[i] * q;
  }
}

// Halves a shift that reverses the previous one with a similar magnitude.
void DampOscillations(int p, std::array<float, kMaxLsParameters + 1>& previous) {
  std::array<float, kMaxLsParameters + 1>& b = g_normal_equations.rhs;
  for (int i = 1; i <= p; ++i) {
    const float s = b[i];
    const float prev = previous[i];
    const bool sign_differs = (s >= 0.0f) != (prev >= 0.0f);
    const float as = std::fabs(s);
    const float ap = std::fabs(prev);
    if (sign_differs && 0.8f * ap <= as && as <= 1.2f * ap) b[i] = s * 0.5f;
    previous[i] = b[i];
  }
}

// The e.s.d. of parameter `i` once the normal matrix is its covariance (ScaleToCovariance).
float ParameterEsd(int i) { return std::sqrt(std::fabs(g_normal_equations.A(i, i))); }

// The largest shift/e.s.d. (with its sign) and the mean magnitude, to FitStatistics and the
// console. A parameter whose e.s.d. is 0 counts with the ratio 0. Returns the parameter named
// (0 for none).
int ReportLargestShift(int p) {
  const NormalEquations& ne = g_normal_equations;
  float largest = 0.0f;
  float mean = 0.0f;
  int index = 0;
  for (int i = 1; i <= p; ++i) {
    const float esd = ParameterEsd(i);
    const float r = esd != 0.0f ? ne.rhs[i] / esd : 0.0f;
    mean = mean + std::fabs(r);
    if (std::fabs(r) > std::fabs(largest)) {
      largest = r;
      index = i;
    }
  }
  mean = p > 0 ? mean / static_cast<float>(p) : 0.0f;
  g_fit_statistics.max_shift_esd = largest;
  g_fit_statistics.mean_shift_esd = mean;

  static const Layout kLine("' Max. shift/e.s.d.:',E12.4,' (',A20,' )  Average: ',E12.4");
  // Every ratio 0: the first parameter holds the largest; none refined: none is named.
  if (index == 0 && p > 0) index = 1;
  ParameterText text;
  if (index > 0) {
    DescribeParameter(index, text);
  } else {
    text.Assign("no parameter refined");
  }
  WriteConsoleLine(FormatFields(kLine, {largest, text, mean}));
  return index;
}

// At a convergence: the peak windows and intensity factors of the values reached
// (RenewReflectionRows), taken up with `adopt`; kNoNumbers when a refined value is none.
Renewal RenewAtConvergence(int p, bool adopt) {
  for (int i = 1; i <= p; ++i) {
    if (!std::isfinite(HeldParameterValue(i))) return Renewal::kNoNumbers;
  }
  return RenewReflectionRows(adopt);
}

// The largest shift/e.s.d. of the last complete cycle as a message quotes it: "0.4386E-02
// (PHASE  1 HWTH 3)".
std::string LastLargestShift() {
  static const Layout kRatio("E12.4");
  ParameterText text;
  if (g_last_shift.index > 0) DescribeParameter(g_last_shift.index, text);
  const std::string ratio = WithoutBlanksAround(FormatFields(kRatio, {g_last_shift.ratio}));
  const std::string name = g_last_shift.index > 0 ? WithoutBlanksAround(text.View()) : std::string();
  return ratio + (name.empty() ? "" : " (" + name + ")");
}

// When the cycles end with the last cycle's largest shift/e.s.d. not below the convergence limit:
// " Not converged", with that shift and its parameter, on the console and in the listing.
void ReportNotConverged() {
  WriteConsoleAndListingLine(" Not converged: the largest shift/e.s.d. of cycle " + std::to_string(g_last_shift.cycle) +
                             ", " + LastLargestShift() + ", is not below the convergence limit " +
                             NumberAsTyped(g_engine_controls.convergence_limit) +
                             " (RELX field 2); run again from the working copy, or give more cycles (RELX field 1)");
}

// When the user stopped the run (the interrupt flag) before its cycles ran out, and it had not
// converged: the cycle it stopped after, of how many, with that cycle's largest shift/e.s.d.
void ReportStoppedByUser() {
  const std::string cycle = std::to_string(g_last_shift.cycle);
  WriteConsoleAndListingLine(" Not converged: the user stopped the run at cycle " + cycle + " of " +
                             std::to_string(g_engine_controls.cycle_count) + " (RELX field 1); the largest "
                             "shift/e.s.d. of cycle " + cycle + ", " + LastLargestShift() +
                             ", is not below the convergence limit " +
                             NumberAsTyped(g_engine_controls.convergence_limit) +
                             " (RELX field 2); run again from the working copy to go on");
}

}  // namespace

void RunLeastSquaresCycles(int& status) {
  status = 0;
  const EngineControls& ec = g_engine_controls;
  const int p = ec.ls_param_count < 0 ? 0 : (ec.ls_param_count > kMaxLsParameters ? kMaxLsParameters : ec.ls_param_count);
  std::array<float, kMaxLsParameters + 1> previous_shift;
  for (int i = 0; i <= kMaxLsParameters; ++i) previous_shift[i] = 0.0f;
  std::array<float, kMaxLsParameters + 1> values_before{};
  if (ec.cycle_count <= 0) return;

  const bool calculation = ec.JOBTYP >= 3;
  g_last_shift = {};
  NormalEquations& ne = g_normal_equations;
  int raised_in = 0;  // the cycle formed again once its values were raised
  for (int cycle = 1;; ++cycle) {
    DebugLine(" L.S. cycles started");
    if (!calculation) ExpandRestraintPairs();
    for (int i = 1; i <= p; ++i) ne.rhs[i] = 0.0f;
    for (int j = 1; j <= p; ++j) {
      float* const col = Column(j);
      for (int i = 0; i < p; ++i) col[i] = 0.0f;
    }
    g_bragg_intensities.bragg_obs.fill(0.0f);
    g_bragg_intensities.bragg_calc.fill(0.0f);
    g_bragg_intensities.bragg_var.fill(0.0f);
    g_cycle_context.observation_count = 0;

    if (g_pattern_setup.background_type <= 0) ComputeCoefficientBackground();
    if (PointPass(calculation) != 0) {
      status = 1;
      return;
    }
    if (calculation) return;

    DebugLine(" Matrix calculations done");
    AddRestraintsToNormalEquations();
    if (!DampAndSymmetrise(p)) {
      status = 1;
      return;
    }
    // A value the profile takes otherwise over the whole range moves the pattern nowhere: it is
    // raised to where it does, once, and the cycle formed again.
    if (raised_in != cycle && RaiseValuesWithoutDerivative(cycle)) {
      raised_in = cycle--;
      continue;
    }
    if (ReportZeroDiagonals(p)) {
      NameShiftThatCarriedTheRun();
      status = 1;
      return;
    }
    DecoupleHeldParameters(p);
    static RowMarks non_finite;
    const bool any_non_finite = MarkNonFiniteRows(p, non_finite);
    int vanished = 0;
    if (InvertNormalMatrix(p, &vanished) != 0) {
      // Rows that are no numbers are the cause; else a parameter depends on those before it.
      if (any_non_finite) {
        ReportNonFiniteRows(p, non_finite);
      } else {
        WriteConsoleLine(" Singular normal matrix: parameters depend on each other");
        NameDependentParameter(vanished);
      }
      NameShiftThatCarriedTheRun();
      status = 1;
      return;
    }
    CalcAgreementIndices();
    ScaleToCovariance(p);
    DebugLine(" Matrix inversion done");

    DampOscillations(p, previous_shift);
    // The value of each parameter (HeldParameterValue) before the shifts of this cycle.
    for (int i = 1; i <= p; ++i) values_before[static_cast<std::size_t>(i)] = HeldParameterValue(i);
    HoldShapeValues(cycle);
    // A parameter file that could not be rewritten would leave the refined values behind.
    if (WriteCycleResults(cycle) != 0) {
      status = 1;
      return;
    }
    const int largest = ReportLargestShift(p);
    g_last_shift = {cycle, largest, g_fit_statistics.max_shift_esd,
                    values_before[static_cast<std::size_t>(largest)], HeldParameterValue(largest)};
    float farthest = 0.0f;
    for (int i = 1; i <= p; ++i) {
      const float before = values_before[static_cast<std::size_t>(i)];
      const float after = HeldParameterValue(i);
      const float size = std::max(std::fabs(before), ParameterEsd(i));
      const float moved = size > 0.0f ? std::fabs(after - before) / size : 0.0f;
      if (moved > farthest) {
        farthest = moved;
        g_last_shift.runaway = i;
        g_last_shift.runaway_before = before;
        g_last_shift.runaway_after = after;
      }
    }

    // The peak windows and the intensity factors were set from the starting values. At each
    // convergence they are computed again from the values reached: when none changes, the run
    // ends as converged, and a run of its working copy starts where this one ends; else the
    // cycles go on with them.
    // The user's stop counts as the cause only while cycles were left to run.
    const bool out_of_cycles = cycle >= ec.cycle_count;
    const bool by_user = g_interrupt_flag.interrupt_flag != 0 && !out_of_cycles;
    const bool stopping = by_user || out_of_cycles;
    if (std::fabs(g_fit_statistics.max_shift_esd) < ec.convergence_limit) {
      switch (RenewAtConvergence(p, !stopping)) {
        case Renewal::kUnchanged:
          return;
        case Renewal::kRenewed:
          if (by_user) {
            WriteConsoleAndListingLine(" Not converged: the user stopped the run at cycle " + std::to_string(cycle) +
                                       " of " + std::to_string(ec.cycle_count) +
                                       " (RELX field 1), and the peak windows and intensity factors of the refined "
                                       "values differ from those used; run again from the working copy to go on");
            return;
          }
          if (stopping) {
            WriteConsoleAndListingLine(" Not converged: the peak windows and intensity factors of the refined values "
                                       "differ from those used; run again from the working copy, or give more "
                                       "cycles (RELX field 1)");
            return;
          }
          WriteConsoleAndListingLine(
              " Peak windows and intensity factors renewed from the refined values: the cycles go on");
          break;
        case Renewal::kCrowded:
          WriteConsoleAndListingLine(" Not converged: the peak windows of the refined values cannot be made, and the "
                                     "cycles ended on those of earlier values");
          return;
        case Renewal::kNoneReached:
          WriteConsoleAndListingLine(" Not converged: the peak windows of the refined values reach no point that is "
                                     "not excluded, and the cycles ended on those of earlier values");
          return;
        case Renewal::kNoNumbers:
          WriteConsoleAndListingLine(" Not converged: a refined value is no number, and gives no peak windows");
          return;
      }
    } else if (by_user) {
      ReportStoppedByUser();
    } else if (stopping) {
      ReportNotConverged();
    }
    if (g_interrupt_flag.interrupt_flag != 0) return;
    DebugLine(" Shifts applied");
    if (cycle >= ec.cycle_count) return;
  }
}

}  // namespace torval
