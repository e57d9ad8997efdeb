// The engine's shared state: one global instance of each type, cleared by ClearEngineCommons
// at the start of every run.
//
// Conventions of this file:
// - Arrays follow the engine's numbering and are indexed from 1; element 0 is unused, so an
//   array of capacity C has C + 1 elements.
// - Every field has its initial value as a default member initializer. ClearEngineCommons
//   re-initialises the instances in place at the start of a run; the few values that the run's
//   reset keeps (they are set again before use) are listed in state.cpp. A field added to a
//   type is cleared without further code, except in PatternArrays, whose fields are cleared
//   one by one. A new type needs its instance defined in state.cpp and a visit line in
//   VisitRunState (or VisitReflectionSetupState), which ClearEngineCommons resets.
// - Per-phase arrays take the phase first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/capacities.h"
#include "records/file_ops.h"
#include "records/fixed_text.h"
#include "records/rawdata/raw_data.h"  // kMaxPoints
#include "records/record_table.h"     // FoundRecord
#include "spacegroup/library_state.h"  // kMaxOperators, GeneratorList

namespace torval {

// ---------------------------------------------------------------------------------------
// Capacities

constexpr int kMaxExcludedRegions = 30;
constexpr int kPhaseSlots = 35;
constexpr int kAtomSlots = 11;
constexpr int kGlobalSlots = 30;
constexpr int kMaxLsParameters = 400;
constexpr int kMaxEquivalents = 24;
constexpr int kMaxGenerators = 8;  // generator codes applied per phase
constexpr int kDerivativeSlots = 1024;
constexpr int kMaxLimits = 50;         // LIMP records
constexpr int kMaxTrackedParams = 14;  // DSPL entries

// The base of the reflection range packed for each point: positions 1 to 7999 fit below it.
constexpr int kReflectionRangeBase = kMaxReflections;
// The packed range of a point in an excluded region.
constexpr int kExcludedRange = kReflectionRangeBase;

// The packed range of reflections first … last, and its first and last reflection.
constexpr int PackReflectionRange(int first, int last) { return last * kReflectionRangeBase + first; }
constexpr int FirstReflectionOf(int range) { return range % kReflectionRangeBase; }
constexpr int LastReflectionOf(int range) { return range / kReflectionRangeBase % kReflectionRangeBase; }

// A reflection's packed code (ReflectionList.reflection_code) taken apart: its phase, its
// wavelength (1 or 2) and its indices h, k, l.
struct ReflectionCodeParts {
  int phase = 0;
  int wavelength = 0;
  int h = 0;
  int k = 0;
  int l = 0;
};
constexpr ReflectionCodeParts DecodeReflectionCode(std::int32_t code) {
  const auto bits = static_cast<std::uint32_t>(code);
  return {static_cast<int>(bits >> 26), static_cast<int>((bits >> 24) & 3u),
          static_cast<int>((bits >> 16) & 255u) - 128, static_cast<int>((bits >> 8) & 255u) - 128,
          static_cast<int>(bits & 255u) - 128};
}

// ---------------------------------------------------------------------------------------
// Types

// The run's file names (each resolved in the project directory).
struct EngineFileNames {
  PathText project_file;     // the project file of the run
  PathText parameter_file;   // PWPR: the working copy, replaced by "%par.tmp" after a refinement
  PathText listing_file;     // PWUT: the listing
  PathText data_file;        // PWDT
  PathText weights_file;     // PWWG
  PathText background_file;  // PWBG
  PathText params_file;      // the temporary parameter file "%par.tmp", rewritten every cycle
  PathText summary_file;     // PWSM: the pattern summary file, written by the final output
  PathText fourier_file;     // PWFO: the Fourier reflection file, written by the final output
};

// The run's streams by role, assigned when the run's files are opened; 0 for the background
// when no background file is named. The reset leaves them.
struct EngineUnits {
  int unit_list = 0;  // the listing file
  int unit_data = 0;
  int unit_weights = 0;
  int unit_background = 0;
  int unit_params = 0;   // the temporary parameter file "%par.tmp"
  int unit_summary = 0;  // the pattern summary file
  int unit_fourier = 0;  // the Fourier reflection file
  int unit_spare = 0;    // assigned, never used
};

struct EngineControls {
  int JOBTYP = 0;          // 1 X-ray refinement, 2 neutron refinement, 3 X-ray calculation, 4 neutron calculation
  int profile_code = 0;    // 1–7
  int phase_count = 0;     // 1–10
  int ls_param_count = 0;  // 0–400
  // Refinement range of the RELX record, degrees.
  float two_theta_start = 0.0f;
  float two_theta_end = 0.0f;
  float two_theta_step = 0.0f;
  float peak_range = 0.0f;       // RLIM 1: peak extent on each side, in FWHMs
  float asymmetry_limit = 0.0f;  // RLIM 4: 2θ up to which the asymmetry of profiles 1–3 applies
  std::array<float, 2 + 1> wavelength{};  // Å; a second value of 0 or equal to the first: one wavelength
  int wavelength_from_wave = 0;  // 1 when the run took the wavelength from the WAVE record (CWAV nonzero)
  float mu_r = 0.0f;               // RLIM 3: μR of a cylindrical sample
  float mu_t = 0.0f;               // μt of a flat sample
  float incidence_angle = 0.0f;    // α, degrees; > 0 selects fixed-incidence geometry
  float mono_polarisation = 0.0f;  // monochromator polarisation term M
  float sync_polarisation = 0.0f;  // synchrotron polarisation fraction S
  // Widths and peak shape of the phase being computed: U, V, W and those of the right half;
  // η0, η1, η2 and those of the right half; strain; size.
  std::array<float, 3 + 1> uvw{};
  std::array<float, 3 + 1> uvw_right{};
  std::array<float, 3 + 1> eta{};
  std::array<float, 3 + 1> eta_right{};
  float strain = 0.0f;
  float size = 0.0f;
  int cycle_count = 0;              // RELX 1: most least-squares cycles; 1 for a calculation
  float convergence_limit = 0.0f;   // RELX 2: converged when every |shift/e.s.d.| is below it
  // Element 0 the number T (0–14) of parameters named in DSPL; 1…T their user parameter
  // numbers, negated once reported in the current cycle.
  std::array<int, kMaxTrackedParams + 1> tracked_params{};
  // UTPT: reflections listed per phase in the final listing (n first, or every |n|-th when
  // negative) and the smallest correlation in percent that it shows.
  int reflection_list_range = 0;
  int correlation_limit = 0;
  // RELX start and end as read: the interval the Chebyshev background is scaled to.
  std::array<float, 2 + 1> background_range{};
  int point_step = 1;  // JOBT 8: the points of the pattern merged into one
};

struct PatternSetup {
  // 0 weights 1/Yobs, 1 weights from the calculated pattern, 2 variances from a file or column.
  int weighting = 0;
  // Degrees 2θ; the user's 30 regions and the one the reflection generation adds at the end.
  std::array<float, kMaxExcludedRegions + 1 + 1> excluded_from{};
  std::array<float, kMaxExcludedRegions + 1 + 1> excluded_to{};
  int excluded_count = 0;
  // The region the reflection generation added past the range's end (its number; 0 none).
  int added_region = 0;
  // Per phase: components 1–3 the first preferred-orientation direction, 4–6 the second.
  std::array<std::array<float, 6 + 1>, kMaxPhases + 1> pref_orientation{};
  std::array<std::array<float, 3 + 1>, kMaxPhases + 1> halfwidth_aniso{};
  std::array<int, kMaxPhases + 1> atoms_in_phase{};
  // JOBT 4: < 0 Chebyshev, 0 polynomial (both refined coefficients, global slots 3–27);
  // >= 1 the background set before the cycles, unchanged.
  int background_type = 0;
  // JOBT 6: scattering sets announced; after the ANOM records the number read.
  int scattering_set_count = 0;
  // The EXRG record of each excluded region of the project, numbered as the regions above. For
  // messages.
  std::array<FoundRecord, kMaxExcludedRegions + 1> excluded_records{};
  // The points of the pattern file (0 in a calculation), those of the refinement range before
  // the point step (JOBT field 8) merges them, and the run's points they make (before the range
  // is extended past its end). For messages.
  int file_points = 0;
  int range_points = 0;
  int placed_points = 0;
};

struct PatternArrays {
  int point_count = 0;
  std::array<float, kMaxPoints + 1> two_theta{};
  // Points 1..own_angle_points stand at their own angles in two_theta, not evenly spaced (a gap,
  // uneven steps, a spline calibration); 0 when every point stands on the grid from
  // EngineControls.two_theta_start by two_theta_step (PointScale).
  int own_angle_points = 0;
  // Those own angles stand on the grid from two_theta_start by two_theta_step at whole steps, with
  // stretches left out (PointScale.on_steps).
  bool own_angles_on_steps = false;
  // The own angles' written resolution (PointScale.resolution).
  float own_angle_resolution = 0.0f;
  std::array<float, kMaxPoints + 1> y_obs{};
  std::array<float, kMaxPoints + 1> weight{};  // variances while read and calibrated
  std::array<float, kMaxPoints + 1> y_background{};
  // Calculated counts of each phase at each point, background not included (point first).
  std::array<std::array<float, kMaxPhases + 1>, kMaxPoints + 1> y_calc{};
  std::array<float, kMaxPoints + 1> step_width{};
  std::array<float, 3 + 1> data_range{};  // first 2θ, last 2θ, step
  int data_end_line = 0;  // the line of the data file that holds its last point (0 for none)
  // Reflections under each point, packed by PackReflectionRange; 0 none, kExcludedRange
  // excluded.
  std::array<std::int32_t, kMaxPoints + 1> reflection_range{};
};

// The slots of RefinableParameters: what each slot of a phase's, an atom's and the global
// values (and of their coefficients and indices) holds.
//
// Phase slots (phase_value, phase_coef, phase_param); 26–35 are not used.
constexpr int kPhaseScale = 1;
constexpr int kPhaseOverallB = 2;  // Å²
constexpr int kPhaseU = 3;         // Gaussian width law FWHM² = U tan²θ + V tan θ + W
constexpr int kPhaseV = 4;
constexpr int kPhaseW = 5;
// The reciprocal metric (Å⁻²): a*², b*², c*², 2b*c* cos α*, 2a*c* cos β*, 2a*b* cos γ*.
constexpr int kPhaseG11 = 6;
constexpr int kPhaseG22 = 7;
constexpr int kPhaseG33 = 8;
constexpr int kPhaseG23 = 9;
constexpr int kPhaseG13 = 10;
constexpr int kPhaseG12 = 11;
constexpr int kPhasePreferred1 = 12;  // the first preferred-orientation parameter
constexpr int kPhasePreferred2 = 13;  // the second
constexpr int kPhaseAsymmetry = 14;
constexpr int kPhaseEta0 = 15;  // peak shape η0, η1, η2
constexpr int kPhaseEta1 = 16;
constexpr int kPhaseEta2 = 17;
constexpr int kPhaseURight = 18;  // U′, V′, W′ of the right half
constexpr int kPhaseVRight = 19;
constexpr int kPhaseWRight = 20;
constexpr int kPhaseEta0Right = 21;  // η0′, η1′, η2′ of the right half
constexpr int kPhaseEta1Right = 22;
constexpr int kPhaseEta2Right = 23;
constexpr int kPhaseStrain = 24;
constexpr int kPhaseSize = 25;
// Atom slots (atom_value, atom_coef, atom_param).
constexpr int kAtomX = 1;  // fractional x, y, z
constexpr int kAtomY = 2;
constexpr int kAtomZ = 3;
constexpr int kAtomB = 4;          // isotropic B, Å²
constexpr int kAtomOccupancy = 5;  // divided by the site-symmetry count
constexpr int kAtomBeta11 = 6;     // anisotropic β11, β22, β33, β12, β13, β23
constexpr int kAtomBeta22 = 7;
constexpr int kAtomBeta33 = 8;
constexpr int kAtomBeta12 = 9;
constexpr int kAtomBeta13 = 10;
constexpr int kAtomBeta23 = 11;
// Global slots (global_value, global_coef, global_param).
constexpr int kGlobalZero = 1;          // zero-point shift, degrees 2θ
constexpr int kGlobalDisplacement = 2;  // displacement coefficient, degrees 2θ (times cos θ)
constexpr int kGlobalBackgroundFirst = 3;  // the refined background coefficients: slots 3–27
constexpr int kGlobalBackgroundLast = 27;
constexpr int kGlobalSOverL = 28;  // axial divergence S/L and H/L
constexpr int kGlobalHOverL = 29;
constexpr int kGlobalWavelength = 30;

// Every refinable value with its codeword coefficient and least-squares index (0 fixed,
// 1–400 refined, master + 500 when coupled to another parameter), by the slots above.
struct RefinableParameters {
  std::array<std::array<float, kPhaseSlots + 1>, kMaxPhases + 1> phase_value{};
  std::array<std::array<float, kPhaseSlots + 1>, kMaxPhases + 1> phase_coef{};
  std::array<std::array<int, kPhaseSlots + 1>, kMaxPhases + 1> phase_param{};
  std::array<std::array<float, kAtomSlots + 1>, kMaxAtoms + 1> atom_value{};
  std::array<std::array<float, kAtomSlots + 1>, kMaxAtoms + 1> atom_coef{};
  std::array<std::array<int, kAtomSlots + 1>, kMaxAtoms + 1> atom_param{};
  std::array<float, kGlobalSlots + 1> global_value{};
  std::array<float, kGlobalSlots + 1> global_coef{};
  std::array<int, kGlobalSlots + 1> global_param{};
  std::array<int, kMaxAtoms + 1> NTYP{};  // scattering set 1–100 of each atom
  // Per atom: 1 site-symmetry count (at least 1), 2–4 special-position codes of x, y, z.
  std::array<std::array<int, 4 + 1>, kMaxAtoms + 1> site_code{};
  std::array<float, 2 + 1> wavelength_weight{};
  float damping = 0.0f;  // DAMP: factor on every diagonal element of the normal matrix (1 when DAMP is missing)
  // Element 0 the number L of limits (0–50); 1…L ±N for user parameter N (negative a lower,
  // positive an upper bound). While a cycle runs an entry carries +1000 when its parameter
  // was stopped at the bound and +2000 when the bound was tested and kept.
  std::array<int, kMaxLimits + 1> limit_param{};
  std::array<float, kMaxLimits + 1> limit_value{};
  // Least-squares index of user parameter number N (0 while no value uses it).
  std::array<int, kMaxLsParameters + 1> param_map{};
};

// The reflection rows of all phases: per-phase blocks in phase order while the input is read,
// one list in ascending 2θ once every phase is read.
// Packed code: ((((p × 4 + w) × 256 + 128 + h) × 256 + 128 + k) × 256 + 128 + l).
// Profile columns: 1 FWHM; 2 2θ; 3 Lorentz–polarisation and absorption factor (times the
// multiplicity once the input is read); 4 η; 5 right-half width; 6 right-half η; 7 anisotropic
// broadening factor.
struct ReflectionList {
  std::array<std::int32_t, kMaxReflections + 1> reflection_code{};
  std::array<std::array<float, 7 + 1>, kMaxReflections + 1> reflection_profile{};
  std::array<std::int32_t, kMaxReflections + 1> multiplicity{};
  std::array<float, kMaxReflections + 1> f_squared{};
  std::array<int, kMaxPhases + 1> reflections_in_phase{};
  // Per phase: the reflections the generation left out of the list only because the zero shift
  // and the displacement term moved them out of the range their angle lies in.
  std::array<int, kMaxPhases + 1> moved_out_of_range{};
};

// Reciprocal-space symmetry of the phase being set up and the reflection under test.
struct ReflectionSymmetryWork {
  std::array<std::array<int, kMaxEquivalents + 1>, 3 + 1> equivalents{};  // (index 1–3, equivalent)
  std::array<float, kMaxEquivalents + 1> phase_shift{};                    // turns
  // Per generator row: 1 kind, 2 x_code, 3 x_translation, 4 y_code, 5 y_translation, 6 z_sign
  // (the threefold's variant for kind 2), 7 z_translation.
  std::array<std::array<int, 7 + 1>, 10 + 1> generator_fields{};
  int equivalent_count = 0;
  int generator_count = 0;
  int absent = 0;
};

// The orbit work area of the phase being set up.
struct PositionGenerationWork {
  int next_position = 0;
  std::array<float, kMaxOperators + 1> x{};
  std::array<float, kMaxOperators + 1> y{};
  std::array<float, kMaxOperators + 1> z{};
  float site_fraction = 0.0f;
  std::array<std::int32_t, kMaxOperators + 1> rotation_codes{};
};

// Per phase: the full operator table of the space group (operator 1 the identity).
// Components 1–12: R11 R12 R13 t1 R21 R22 R23 t2 R31 R32 R33 t3.
struct PhaseOperators {
  std::array<int, kMaxPhases + 1> operator_count{};
  std::array<int, kMaxPhases + 1> centric_factor{};  // 1 acentric, 2 centrosymmetric
  std::array<std::array<std::array<float, 12 + 1>, kMaxOperators + 1>, kMaxPhases + 1> operator_{};
};

// A ring of 1024 slots (reflection r in slot (r mod 1024) + 1) with tan θ and the derivative
// entries of the least-squares parameters of the reflection last computed in each slot; each
// slot's entries are contiguous.
struct DerivativeWindow {
  std::array<float, kDerivativeSlots + 1> tan_theta{};
  std::array<std::array<float, kMaxLsParameters + 1>, kDerivativeSlots + 1> derivative{};
};

// Phase of each reflection's calculated structure factor, radians in [0, 2π). The reflection
// model leaves the real parts A and B of the structure factor and marks the angle pending;
// ReflectionPhaseAngle works it out when it is read.
struct ReflectionPhases {
  std::array<float, kMaxReflections + 1> phase_angle{};
  std::array<float, kMaxReflections + 1> sum_a{}, sum_b{};
  std::array<bool, kMaxReflections + 1> pending{};
};

// The partition of the observed counts among the reflections, per reflection of the merged
// list, summed over the modelled points under it in the current cycle: the reflection's share
// of the observed counts (net of a fixed background), its peak terms (scale × Lp × asymmetry ×
// profile value, without F²) and share² × variance.
struct BraggIntensities {
  std::array<float, kMaxReflections + 1> bragg_obs{};
  std::array<float, kMaxReflections + 1> bragg_calc{};
  std::array<float, kMaxReflections + 1> bragg_var{};
};

// Labels of the run.
struct EngineLabels {
  FixedText<72> title;  // TITL, left-adjusted once listed
  std::array<SymbolText, kMaxPhases + 1> space_group{};  // SPGR, upper-cased
  std::array<LabelText, kMaxAtoms + 1> atom_label{};      // XYZ labels, phase 1's atoms first
  std::array<FixedText<72>, kMaxPhases + 1> phase_title{};
  // Per scattering set: an element symbol in the first two characters, or the ANOM name.
  std::array<LabelText, 100 + 1> scattering_set_name{};
};

// Per phase, what outlives the set-up of the phase.
struct PhaseCells {
  std::array<int, kMaxPhases + 1> laue_code{};
  // a, b, c (Å), α, β, γ (degrees) after the Laue-class constraints; the cycles replace a
  // constant by the one derived from the refined metric when its metric term is refined.
  std::array<std::array<float, 6 + 1>, kMaxPhases + 1> cell_direct{};
  // a, b, c (Å), α, β, γ (degrees) as the CELL record gives them, before any constraint.
  std::array<std::array<float, 6 + 1>, kMaxPhases + 1> cell_as_read{};
};

// The phase being set up while the input is read: its cell, reciprocal metric, Laue class and
// generators; overwritten phase by phase.
struct CurrentPhaseSymmetry {
  std::array<float, 6 + 1> cell{};                 // a, b, c (Å), α, β, γ (degrees)
  std::array<std::array<float, 3 + 1>, 3 + 1> gstar{};  // upper triangle: g11 g22 g33, g12 g13 g23 (Å⁻²)
  int laue_code = 0;                               // 1–14
  int unique_axis = 0;                             // 0; 1–3 monoclinic a, b, c; 4 rejected symbol
  GeneratorList generators{};                      // generator codes, ended by the first 0
  int acentric = 0;
  int operator_count = 0;
};

// What passes between the point model and the profile functions for one reflection at one
// point: the reflection's inputs, and the relative derivatives (1/V)·∂V/∂p of the profile value
// V that the last call returned. A field that a profile code does not write keeps its value.
struct ProfileWork {
  float tan_theta = 0.0f;         // in: tan θk
  float fwhm = 0.0f;              // in: H (degrees 2θ); for the Voigt codes the Gaussian width
  float eta = 0.0f;               // in: η, the Pearson VII exponent m, or the Voigt Lorentzian X
  float asymmetry = 0.0f;         // in: P
  float d_fwhm = 0.0f;            // out
  float d_eta = 0.0f;             // out
  float d_asymmetry = 0.0f;       // out
  float d_position = 0.0f;        // out: by 2θk, sub-peak shift held fixed
  float d_position_total = 0.0f;  // out: by 2θk, sub-peak shift following the angle
  float d_fwhm_right = 0.0f;      // out
  float d_eta_right = 0.0f;       // out
  float fwhm_right = 0.0f;        // in: H_R (split profile)
  float eta_right = 0.0f;         // in: η_R (split profile)
  float d_s_over_l = 0.0f;        // out, formed by the point model
  float d_h_over_l = 0.0f;        // out, formed by the point model
  float s_over_l = 0.0f;          // in: axial divergence S/L
  float h_over_l = 0.0f;          // in: axial divergence H/L
};

// Profile evaluations that were left out (a width or height scale that gives no profile):
// each kind is reported once per run.
struct ProfileNotices {
  int bad_width_reported = 0;
  int bad_height_scale_reported = 0;
};

// The run's scattering sets (up to 100, numbered as RefinableParameters.NTYP holds them).
// form_factor slots 1–8 a1 b1 … a4 b4, slot 9 c, slot 10 unused; for a neutron job the
// coefficients and f″ are 0 and f_prime holds the coherent scattering length in fm.
constexpr int kMaxScatteringSets = 100;
struct ScatteringFactors {
  std::array<std::array<float, 10 + 1>, kMaxScatteringSets + 1> form_factor{};
  std::array<float, kMaxScatteringSets + 1> f_prime{};
  std::array<float, kMaxScatteringSets + 1> f_double_prime{};
};

// The run's cylinder transmission factors 1/A* for θ = 0.0°, 0.1°, …, 90.0° (entry k at
// θ = (k − 1)/10), and the smallest and largest absorption factor applied to the reflections
// of the last phase generated. The reset zeroes the entries and keeps the two extremes.
constexpr int kAbsorptionEntries = 901;
struct AbsorptionTable {
  std::array<float, kAbsorptionEntries + 1> inverse_absorption{};
  float transmission_min = 0.0f;
  float transmission_max = 0.0f;
};

// The normal equations of up to 400 least-squares parameters. The matrix storage is one block
// seen two ways, both column after column with leading dimension 400 (0-based storage, 1-based
// accessors):
// - single: 400 × 800 floats; columns 1–400 are the single-precision matrix A, columns 401–800
//   scratch for the inversion;
// - wide: 400 × 400 doubles D, the working matrix of the inversion. D(i,j) lies at or beyond
//   the place of A(i,j).
constexpr int kNormalLeading = kMaxLsParameters;
union NormalMatrixStorage {
  std::array<double, kNormalLeading * kMaxLsParameters> wide{};
  std::array<float, kNormalLeading * 2 * kMaxLsParameters> single;
};
struct NormalEquations {
  NormalMatrixStorage matrix{};
  std::array<float, kMaxLsParameters + 1> rhs{};         // right-hand side, then the shifts
  std::array<float, kMaxLsParameters + 1> relaxation{};  // relaxation factor per parameter

  // Element (i, j) of the single-precision matrix, 1 ≤ i ≤ 400, 1 ≤ j ≤ 800.
  float& A(int i, int j) { return matrix.single[(j - 1) * kNormalLeading + (i - 1)]; }
  float A(int i, int j) const { return matrix.single[(j - 1) * kNormalLeading + (i - 1)]; }
};

// The pattern point being modelled in the current cycle.
struct CycleContext {
  float point_two_theta = 0.0f;  // degrees
  int first_reflection = 0;      // 0 at a point with no reflection
  int last_reflection = 0;
  int observation_count = 0;     // points entered into the current cycle
};

// Residual sums, agreement values and shift statistics of the current cycle. At a point
// d = observed − background − calculated; for a restraint pair D is the ideal distance, W its
// weight and d' the calculated distance.
struct FitStatistics {
  float sum_abs_residual = 0.0f;     // Σ|d|
  float sum_w_residual2 = 0.0f;      // Σ w d²
  float sum_obs = 0.0f;              // Σ Yo
  float sum_w_obs2 = 0.0f;           // Σ w Yo²
  float sum_obs_net = 0.0f;          // Σ (Yo − B)
  float rp_net = 0.0f;               // percent, at most 999.99
  float rp = 0.0f;
  float rwp = 0.0f;
  float chi2 = 0.0f;                 // Σ w d² / (observations − P), at most 999.99
  float durbin_watson = 0.0f;
  float durbin_watson_w = 0.0f;
  float restr_sum_abs = 0.0f;        // Σ|D − d'|
  float restr_sum_w2 = 0.0f;         // Σ W (D − d')²
  float restr_sum_target = 0.0f;     // Σ D
  float restr_sum_w_target2 = 0.0f;  // Σ W D²
  float max_shift_esd = 0.0f;        // largest |shift/e.s.d.| of the last cycle, with its sign
  float mean_shift_esd = 0.0f;       // mean |shift/e.s.d.| of the last cycle
};

// Nonzero when the run writes its debug milestones to the listing; set by the run entry.
struct EngineDebugFlag {
  int debug_mode = 0;
};

// CRYS: the 2θ interval (degrees) of the crystallinity and the crystallinity in percent. Set by
// the input reader itself; the reset leaves it.
struct CrystallinityRange {
  float low = 0.0f;
  float high = 0.0f;
  float crystallinity = 0.0f;
};

// Distance restraints: the groups read from the WRES, CRES and LRES records (a centre atom and
// up to six ligands, each an atom code) and the pair rows expanded from them every cycle.
// Atom code: atom × 1000000 + (tx+5)·100000 + (ty+5)·10000 + (tz+5)·1000 + operator; a code
// from 1 to 999 is that atom under operator 1 without translation; 0 an empty position.
// Pair columns: 1 first atom, 2–4 its transformed x, y, z, 5 its operator, 6 second atom,
// 7–9 its x, y, z, 10 its operator, 11 target distance (Å), 12 weight.
constexpr int kMaxRestraintPairs = 500;
struct RestraintTargets {
  std::array<float, kMaxRestraintGroups + 1> D1{};  // centre–ligand distance (Å)
  std::array<float, kMaxRestraintGroups + 1> D2{};  // ligand–ligand distance (Å), 0 when none
  std::array<float, kMaxRestraintGroups + 1> W1{};
  std::array<float, kMaxRestraintGroups + 1> W2{};
};
struct EngineRestraints {
  int ls_param_limit = 0;   // least-squares parameters when the restraints were read
  int restraint_count = 0;  // groups once read; pair rows of the current cycle afterwards
  // Per phase: g11 = a², g22 = b², g33 = c², g12 = ab cos γ, g13 = ac cos β, g23 = bc cos α.
  std::array<std::array<float, 6 + 1>, kMaxPhases + 1> phase_metric{};
  std::array<int, kMaxPhases + 1> atom_offset{};  // atoms of phases 1 … p together
  std::array<std::array<float, 12 + 1>, kMaxRestraintPairs + 1> pair{};
  std::array<std::array<int, 7 + 1>, kMaxRestraintGroups + 1> group_atoms{};  // 1 centre, 2–7 ligands
  RestraintTargets group_targets{};
};

// The records that hold the values a stop after the input may name as its cause, as the input
// reader found them (line number 0: the project holds none, and the run took the default).
enum PhaseValueRecord {
  kScaleRecord,       // SCAL: scale, overall B
  kWidthRecord,       // HWTH: U, V, W, and those of the right half
  kStrainSizeRecord,  // STSZ
  kCellRecord,        // CELL
  kAsymmetryRecord,   // ASYM: preferred orientation, asymmetry
  kShapeRecord,       // PKSH: η0, η1, η2, and those of the right half
  kAtomCountRecord,   // PHNA: the number of atoms
  kPhaseValueRecords
};
struct ValueRecords {
  FoundRecord wavelength;  // ELAM, or WAVE under a CWAV codeword
  FoundRecord instrument;  // RLIM
  FoundRecord range;       // RELX
  FoundRecord damping;     // DAMP
  FoundRecord zero;        // ZETT: zero shift, displacement
  FoundRecord axial;       // AXID
  std::array<FoundRecord, kBackgroundTerms / 5 + 1> background{};  // BKGR, five coefficients each
  std::array<std::array<FoundRecord, kPhaseValueRecords>, kMaxPhases + 1> phase{};
  // Per atom: its XYZ record, the record of its B (BISO when one was read, else XYZ), its BETA.
  std::array<FoundRecord, kMaxAtoms + 1> atom_xyz{};
  std::array<FoundRecord, kMaxAtoms + 1> atom_b{};
  std::array<FoundRecord, kMaxAtoms + 1> atom_beta{};
};

// The console line that names the record whose value stops the run, and why: ` line 18, SCAL:
// "SCAL      0.0": ` and `why`; for a record the project does not hold (line number 0), `absent`
// ("HWTH of phase 1, not in the project") in its place.
// Nothing is written for such a record when `absent` is empty.
void WriteValueCause(const FoundRecord& record, std::string_view absent, std::string_view why);
// A stop of counts beyond what the pattern or its outputs hold, when the intensity ratio of the
// second wavelength (ELAM field 3) lies above a million: its WriteValueCause line (`the intensity
// ratio 1e30 (field 3) makes the reflections of the second wavelength more than a million times
// as strong as those of the first; …`). False, and nothing written, for any other ratio.
bool WriteIntensityRatioCause();
struct FieldRange;  // records/field_ranges.h
// The refusal of value `field` (1-based) of the record `found`, `value` (a whole number when
// `whole`), which lies outside `range`: " Value out of range: -5", then its WriteValueCause line
// with OutOfRangeReason (`the intensity ratio -5 (field 3) is outside its range, 0 or more`).
void WriteValueOutOfRange(const FoundRecord& found, const FieldRange& range, int field, double value, bool whole);

// The fields this run read that no row of the range table covers, as "SCAL 3" (every reader of
// the run notes such a field, once); cleared when the run's input begins.
void NoteFieldReadWithoutRange(std::string_view keyword, int field);
const std::vector<std::string>& FieldsReadWithoutRange();
void ClearFieldsReadWithoutRange();

// ---------------------------------------------------------------------------------------
// Instances

extern EngineFileNames g_engine_file_names;
extern EngineUnits g_engine_units;
extern EngineControls g_engine_controls;
extern PatternSetup g_pattern_setup;
extern PatternArrays g_pattern_arrays;
extern CurrentPhaseSymmetry g_current_phase_symmetry;
extern RefinableParameters g_refinable_parameters;
extern EngineLabels g_engine_labels;
extern PhaseCells g_phase_cells;
extern ReflectionList g_reflection_list;
extern PhaseOperators g_phase_operators;
extern DerivativeWindow g_derivative_window;
extern ReflectionPhases g_reflection_phases;
extern BraggIntensities g_bragg_intensities;
extern ProfileWork g_profile_work;
extern ProfileNotices g_profile_notices;
extern ReflectionSymmetryWork g_reflection_symmetry_work;
extern PositionGenerationWork g_position_generation_work;
extern ScatteringFactors g_scattering_factors;
extern AbsorptionTable g_absorption_table;
extern NormalEquations g_normal_equations;
extern CycleContext g_cycle_context;
extern FitStatistics g_fit_statistics;
extern EngineDebugFlag g_engine_debug_flag;
extern CrystallinityRange g_crystallinity_range;
extern EngineRestraints g_engine_restraints;
extern ValueRecords g_value_records;
// The run's hold on its temporary parameter file "%par.tmp" (the stream EngineUnits.unit_params):
// claimed when the run's files are opened, so that no second run in the same directory shares
// it, and given up at the end of the run. The reset leaves it.
extern HeldFile g_temp_parameter_file;

// Visits, one instance at a time, the engine's state that placing the points and generating and
// assigning the reflections set: `visit(instance)` for each.
template <typename Visit>
void VisitReflectionSetupState(Visit&& visit) {
  visit(g_engine_controls);
  visit(g_pattern_setup);
  visit(g_pattern_arrays);
  visit(g_current_phase_symmetry);
  visit(g_refinable_parameters);
  visit(g_phase_cells);
  visit(g_reflection_list);
  visit(g_phase_operators);
  visit(g_reflection_symmetry_work);
  visit(g_position_generation_work);
  visit(g_absorption_table);
}

// Visits, one instance at a time, every part of the engine's state that a run sets as it reads
// a project and refines it: the reflection set-up state (VisitReflectionSetupState), then the
// rest. ClearEngineCommons resets what it visits (but the instances it leaves, named there), and
// a read of a project outside a run keeps what it visits: a part added here is both reset and
// kept.
template <typename Visit>
void VisitRunState(Visit&& visit) {
  VisitReflectionSetupState(visit);
  visit(g_engine_file_names);
  visit(g_engine_units);
  visit(g_engine_labels);
  visit(g_normal_equations);
  visit(g_scattering_factors);
  visit(g_fit_statistics);
  visit(g_cycle_context);
  visit(g_derivative_window);
  visit(g_reflection_phases);
  visit(g_bragg_intensities);
  visit(g_profile_work);
  visit(g_profile_notices);
  visit(g_engine_restraints);
  visit(g_value_records);
  visit(g_crystallinity_range);
}

// Sets the engine state to its initial values (blank texts, zero numbers) at the start of a
// run. Left as they are: the stream roles, the debug flag and the crystallinity range; the
// Laue code of each phase, the background range, the site integers of each atom, the
// absorption extremes and the generator decomposition (each set again by the stage that uses
// it).
void ClearEngineCommons();

}  // namespace torval
