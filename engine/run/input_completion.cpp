// The phase pass of the codeword decoding, the per-phase set-up (scattering-set listing,
// reflections, operators) and the end of the input: restraints, the global pass, the count of
// refined parameters, the tied values and the scattering sets that no atom uses.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/lsq/parameter_description.h"
#include "engine/lsq/restraints.h"
#include "engine/model/elements.h"
#include "engine/model/peak_assignment.h"
#include "engine/model/point_scale.h"
#include "engine/model/reflection_generation.h"
#include "engine/run/codewords.h"
#include "engine/run/input_reader.h"
#include "engine/run/input_refusals.h"
#include "engine/run/input_sections.h"
#include "engine/run/phase_sections.h"
#include "engine/symmetry/phase_operators.h"
#include "records/record_table.h"
#include "spacegroup/spacegroup_library.h"

namespace torval {

// Returns the phase slot whose parameter this metric slot shares, or 0 when the slot is free to
// use its own codeword. The result depends only on the lattice class, not on whether the leader is
// refined; DecodePhaseCodewords settles that.
int LeadingMetricSlot(int slot, int laueflag, int engine_laue) {
  if (IsRhombohedralAxes(engine_laue)) {
    // On rhombohedral axes the three diagonal terms share G11 and the three off-diagonal terms
    // share G23, so only two of the six stay independent.
    if (slot == kPhaseG22 || slot == kPhaseG33) return kPhaseG11;
    if (slot == kPhaseG13 || slot == kPhaseG12) return kPhaseG23;
    return 0;
  }
  // Outside rhombohedral axes the ties build up: laueflag 1 ties G22 to G11, laueflag 2 ties G33
  // as well, and G12 follows only for Laue codes 8 to 12. With laueflag 2 and code 7, for example,
  // G22 and G33 return G11 while G12 returns 0.
  if ((slot == kPhaseG22 && laueflag >= 1) || (slot == kPhaseG33 && laueflag == 2) ||
      (slot == kPhaseG12 && laueflag >= 1 && engine_laue >= 8 && engine_laue <= 12)) {
    return kPhaseG11;
  }
  return 0;
}

// Turns the codewords of one phase into coefficients and parameter indices, slot by slot in
// ascending order. A tied metric slot reads the entries its leader has already stored, so a leader
// must have a lower slot number than its followers.
int DecodePhaseCodewords(InputReaderState& state, int phase) {
  const auto p = static_cast<std::size_t>(phase);
  RefinableParameters& rp = g_refinable_parameters;
  for (int slot = 1; slot <= kPhaseSlots; ++slot) {
    const auto k = static_cast<std::size_t>(slot);
    float coefficient = 0.0f;
    int index = 0;
    if (DecodeCodeword(rp.phase_coef[p][k], SlotFamily::kPhase, coefficient, index, &rp.phase_coef[p][k]) != 0) {
      return 1;
    }
    const int leading = LeadingMetricSlot(slot, state.laueflag, g_phase_cells.laue_code[p]);
    if (leading != 0) {
      const auto m = static_cast<std::size_t>(leading);
      // The leader's index replaces the one decoded from the slot's own codeword, even when it is
      // 0; a follower is then not refined, whatever its codeword says.
      index = rp.phase_param[p][m];
      // The same coefficient as the leading term, so that the metric keeps the symmetry of the class.
      if (index != 0) coefficient = rp.phase_coef[p][m];
    }
    rp.phase_coef[p][k] = coefficient;
    rp.phase_param[p][k] = index;
    FinishDecodedValue(index, coefficient, RelaxationFactor(state, PhaseSlotClass(slot)), PhaseSlotLimitChecked(slot),
                       rp.phase_value[p][k]);
  }
  return 0;
}

namespace {

void ListScatteringSets(const InputReaderState& state) {
  // Job types 1 and 3 are the X-ray ones; the others list a single scattering length per set,
  // which is held in f_prime.
  const bool xray = g_engine_controls.JOBTYP == 1 || g_engine_controls.JOBTYP == 3;
  ListFields(xray ? "/,' X-RAY FORM FACTORS',/" : "/,' NEUTRON SCATTERING LENGTHS',/", {});
  const ScatteringFactors& sf = g_scattering_factors;
  for (std::size_t s = 1; s <= kMaxScatteringSets; ++s) {
    // Sets that ReadPhaseAtoms has counted no atom for are left out of the listing.
    if (state.set_atom_count[s] < 1) continue;
    const LabelText& name = g_engine_labels.scattering_set_name[s];
    if (!xray) {
      ListFields("1X,A4,'   =',F10.6", {name, sf.f_prime[s]});
      continue;
    }
    const auto& ff = sf.form_factor[s];
    ListFields("1X,A4,4X,6F10.6", {name, ff[1], ff[2], ff[3], ff[4], ff[5], ff[6]});
    ListFields("9X,3F10.6,$", {ff[7], ff[8], ff[9]});
    ListFields("'   ANOM = ',2F10.6", {sf.f_prime[s], sf.f_double_prime[s]});
    ListFields("11X,'Atomic weight = ',F10.4", {GetAtomicWeight(GetElementNumber(name.View()))});
  }
}

// Copies the phase's profile values into the engine controls. Each group of three is read from
// consecutive slots, so U, eta0 and their right-hand counterparts must each stay directly followed
// by the other two terms of their group.
void CopyCurrentProfile(int phase) {
  const auto& v = g_refinable_parameters.phase_value[static_cast<std::size_t>(phase)];
  EngineControls& ec = g_engine_controls;
  for (std::size_t i = 1; i <= 3; ++i) {
    ec.uvw[i] = v[kPhaseU - 1 + i];
    ec.eta[i] = v[kPhaseEta0 - 1 + i];
    ec.uvw_right[i] = v[kPhaseURight - 1 + i];
    ec.eta_right[i] = v[kPhaseEta0Right - 1 + i];
  }
  ec.strain = v[kPhaseStrain];
  ec.size = v[kPhaseSize];
}

// Column 3 of the phase's reflections becomes the Lorentz–polarisation factor times the
// multiplicity.
void FoldMultiplicities(int phase) {
  ReflectionList& rl = g_reflection_list;
  int last = 0;
  // Reflections of all phases lie one after another in a single list. With 100 in phase 1 and 40
  // in phase 2, phase 2 gives last = 140 and first = 101.
  for (int q = 1; q <= phase; ++q) last += rl.reflections_in_phase[static_cast<std::size_t>(q)];
  const int first = last - rl.reflections_in_phase[static_cast<std::size_t>(phase)] + 1;
  for (int i = std::max(first, 1); i <= last && i <= kMaxReflections; ++i) {
    const auto r = static_cast<std::size_t>(i);
    // The product is stored in place, so a second call for the same phase without regenerating its
    // reflections would apply the multiplicity twice.
    rl.reflection_profile[r][3] *= static_cast<float>(rl.multiplicity[r]);
  }
}

void ListSymmetryOperators(InputReaderState& state, int phase) {
  // One buffer serves every call, so its texts hold only until the next phase is listed.
  static OperatorTexts texts;
  FormatSymmetryOperators(state.working_symbol, texts);
  ListFields("/,'Symmetry operators:',/", {});
  const int count = std::min(g_phase_operators.operator_count[static_cast<std::size_t>(phase)], kMaxOperators);
  for (int n = 1; n <= count; ++n) {
    ListFields("2X,A,A,A", {"'", texts[static_cast<std::size_t>(n)].Trimmed(), "'"});
  }
}

}  // namespace

int SetUpPhase(InputReaderState& state, int phase) {
  ListScatteringSets(state);
  CopyCurrentProfile(phase);
  int status = 0;
  const auto& g = g_refinable_parameters.global_value;
  GenerateReflections(phase, g[kGlobalZero], g[kGlobalDisplacement], status);
  // This is tested before the status, so the width record is named whether or not the generation
  // also failed; the reset by itself does not end the set-up.
  if (HalfwidthWasReset()) {
    WriteStopRecordLine(g_value_records.phase[static_cast<std::size_t>(phase)][kWidthRecord],
                        "its half-width terms U tan^2(theta) + V tan(theta) + W fall below 0 within the range, and "
                        "the run takes a half-width of 0.01 there; give U, V and W that keep them above 0");
  }
  if (status != 0) return 1;
  BuildPhaseOperators(phase, status);
  if (status != 0) return 1;
  FoldMultiplicities(phase);
  ListSymmetryOperators(state, phase);
  return 0;
}

namespace {

// The value of a tied entry from its master; `index` holds the coupling number 501–900 on entry.
void SetTiedValue(int& index, float coefficient, float& value) {
  // Coupling number 537 means user parameter 37. If param_map gives 5 for it, the index becomes
  // 505 and the value is computed from refined parameter 5. A number outside the map's range
  // counts as not refined.
  const int user = index - 500;
  const int master = user >= 1 && user <= kMaxLsParameters ? g_refinable_parameters.param_map[static_cast<std::size_t>(user)] : 0;
  if (master == 0) {
    // No value of the run refines the parameter: the tied value keeps its starting value.
    ConsoleFields("' ***  WARNING  ***  Parameter ',I3,' is not refined; the value tied to it is kept fixed'", {user});
    // Clearing the index cuts the tie, so the entry no longer points at a parameter that does not
    // exist.
    index = 0;
    return;
  }
  index = master + 500;
  value = GetCoupledParameterValue(index, coefficient);
}

}  // namespace

// Finishes the input once the phases are read. The order matters: the count is reported after the
// global codewords are decoded, and ties are resolved last, when the parameter map can be looked
// up in its final form. Returns 1 on the first failure.
int CompleteInput(InputReaderState& state) {
  EngineControls& ec = g_engine_controls;
  RefinableParameters& rp = g_refinable_parameters;
  const bool least_squares = IsLeastSquaresJob();
  if (least_squares) {
    int status = 0;
    ReadRestraints(ec.phase_count, ec.ls_param_count, status);
    if (status != 0) return 1;
  }

  for (int slot = 1; slot <= kGlobalSlots; ++slot) {
    const auto g = static_cast<std::size_t>(slot);
    float coefficient = 0.0f;
    int index = 0;
    if (DecodeCodeword(rp.global_coef[g], SlotFamily::kGlobal, coefficient, index, &rp.global_coef[g]) != 0) {
      return 1;
    }
    rp.global_coef[g] = coefficient;
    rp.global_param[g] = index;
    FinishDecodedValue(index, coefficient, RelaxationFactor(state, GlobalSlotClass(slot)), true, rp.global_value[g]);
  }

  if (least_squares) {
    ConsoleFields("I4,' PARAMETERS WILL BE REFINED'", {ec.ls_param_count});
  }

  const int phases = std::min(ec.phase_count, kMaxPhases);
  // A negative phase count is raised to 0 before the cast, which would otherwise wrap it to a huge
  // unsigned bound.
  for (std::size_t p = 1; p <= static_cast<std::size_t>(std::max(phases, 0)); ++p) {
    for (std::size_t k = 1; k <= kPhaseSlots; ++k) {
      if (rp.phase_param[p][k] > 400) SetTiedValue(rp.phase_param[p][k], rp.phase_coef[p][k], rp.phase_value[p][k]);
    }
  }
  for (std::size_t n = 1; n <= kMaxAtoms; ++n) {
    for (std::size_t k = 1; k <= kAtomSlots; ++k) {
      if (rp.atom_param[n][k] > 400) SetTiedValue(rp.atom_param[n][k], rp.atom_coef[n][k], rp.atom_value[n][k]);
    }
  }

  ScatteringFactors& sf = g_scattering_factors;
  // Sets without atoms get zero form factors and anomalous terms; the counts cover the atoms read
  // by ReadPhaseAtoms.
  for (std::size_t s = 1; s <= kMaxScatteringSets; ++s) {
    if (state.set_atom_count[s] >= 1) continue;
    for (std::size_t i = 1; i <= 9; ++i) sf.form_factor[s][i] = 0.0f;
    sf.f_prime[s] = 0.0f;
    sf.f_double_prime[s] = 0.0f;
  }
  return 0;
}

// Returns the refusal text when the points are too few for the refined parameters, and an empty
// string otherwise or when the job is not least squares.
std::string FewerPointsOfRun() {
  if (!IsLeastSquaresJob()) return {};
  const EngineControls& ec = g_engine_controls;
  const PatternSetup& setup = g_pattern_setup;
  const PatternArrays& pa = g_pattern_arrays;
  // The points the cycles fit, by their rule: not excluded, and reached by a reflection where
  // the background is not refined with them. Those the range's extension past its end adds are
  // none of the pattern's.
  const bool fixed_background = setup.background_type > 0;
  PointsToFit fit;
  fit.parameters = ec.ls_param_count;
  fit.start = ec.background_range[1];
  fit.end = ec.background_range[2];
  fit.file_points = setup.file_points;
  fit.range_points = setup.range_points;
  fit.point_step = ec.point_step;
  fit.merged_points = setup.placed_points;
  // The bound stays within both the filled part and the size of the pattern arrays, since it
  // limits the indexing below.
  const int placed = std::clamp(std::min(setup.placed_points, pa.point_count), 0, kMaxPoints);
  // The user's regions, in order, each with the points it takes first.
  const int regions = std::clamp(setup.excluded_count - (setup.added_region > 0 ? 1 : 0), 0, kMaxExcludedRegions);
  const PointScale scale = PatternPointScale();
  std::vector<ExcludedPointSpan> spans;
  for (int r = 1; r <= regions; ++r) {
    spans.push_back(ExcludedRegionPoints(r, scale, placed));
    const FoundRecord& record = setup.excluded_records[static_cast<std::size_t>(r)];
    // Spans and fit regions grow together, so the same zero-based index means the same region in
    // both.
    fit.regions.push_back({record.line_number, ShownLineText(record.line.View()), 0});
  }
  for (int i = 1; i <= placed; ++i) {
    const int range = pa.reflection_range[i];
    if (range == kExcludedRange) {
      for (std::size_t r = 0; r < spans.size(); ++r) {
        // The first region that contains the point takes it, so overlapping regions do not count
        // it twice; an excluded point in none of them is not counted at all.
        if (i < spans[r].first || i > spans[r].last) continue;
        ++fit.regions[r].points;
        break;
      }
    } else if (range == 0 && fixed_background) {
      ++fit.unreached;
    } else {
      ++fit.points;
    }
  }
  // Empty regions go only after the counting, because removing them earlier would break the shared
  // index with the spans.
  std::erase_if(fit.regions, [](const PointsToFit::Region& region) { return region.points == 0; });
  const std::string few = FewerPointsText(fit);
  if (few.empty()) return {};
  WriteConsoleLine(" Too few points for the refined parameters: " + std::to_string(fit.points) + " for " +
                   std::to_string(fit.parameters));
  return few;
}

// Returns 1 after naming the range record as the reason to stop, and 0 when the run may go on.
int RefuseFewerPoints() {
  const std::string few = FewerPointsOfRun();
  if (few.empty()) return 0;
  WriteStopRecordLine(g_value_records.range, few);
  return 1;
}

}  // namespace torval
