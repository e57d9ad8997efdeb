// The workbench's project-side shared types: one global instance each. The editor types are
// filled from the working copy by the command that needs them and hold nothing between
// commands; the settings and the recent-project list live for the whole session.
//
// Conventions of this file:
// - Arrays are indexed from 1; element 0 is unused, so an array of capacity C has C + 1
//   elements. Per-phase and per-atom arrays take the phase or atom first.
// - Every field has its initial value as a default member initializer; the Reset routines
//   assign T{} to the instance, so a field added here is cleared without further code.
// - Window handles and the graphics window's view state belong to the platform layer and are
//   not held here. The interrupt flag is engine/interrupt.h.
#pragma once

#include <array>

#include "engine/capacities.h"
#include "records/fixed_text.h"
#include "records/rawdata/calibration.h"

namespace torval {

// ---------------------------------------------------------------------------------------
// Capacities

constexpr int kRestraintAtoms = 7;            // centre and up to six ligands
constexpr int kMaxAtomTypes = 20;             // atom types of a project (ANOM, CNOM, SFAC)
constexpr int kProjectMaxExcludedRegions = 20;
constexpr int kMaxRecentProjects = 4;
constexpr int kMaxFourierPeaks = 500;
constexpr int kAtomParams = 11;               // x, y, z, occupancy, B, b11, b22, b33, b12, b13, b23
constexpr int kAtomSiteIntegers = 4;          // site-symmetry count, special flags of x, y, z

// Project kinds, told by the project file's extension.
constexpr int kProjectFile = 0;       // rec
constexpr int kProjectList = 1;       // mlt
constexpr int kChainedRunFile = 2;    // exp
constexpr int kEditRunFile = 3;       // edt

// Dialog results.
constexpr int kDialogCancel = 0;
constexpr int kDialogOk = 1;
constexpr int kDialogRun = 2;

// Sources of Add Phase and New Project.
constexpr int kPhaseFromDefaults = 1;
constexpr int kPhaseFromProject = 2;
constexpr int kPhaseFromCif = 3;

template <int N>
using Reals1 = std::array<float, N + 1>;  // 1-based real array of capacity N
template <int N>
using Ints1 = std::array<int, N + 1>;     // 1-based integer array of capacity N

using ElementText = FixedText<2>;
using PlotTitleText = FixedText<40>;

// ---------------------------------------------------------------------------------------
// Types

// The open project and the names of its files. Every name except project_dir is relative to
// the project directory.
struct ProjectFiles {
  int project_type = kProjectFile;  // 0 project file, 1 project list, 2 chained-run, 3 edit-run
  PathText project_dir;             // the project directory, with its trailing separator
  PathText base_name;               // the project file's name up to its last "."
  PathText project_file;            // name without directory; blank when no project is open
  TitleText title;                  // TITL
  PathText data_file;               // PWDT (Files editor only)
  PathText weight_file;             // PWWG (Files editor only)
  PathText background_file;         // PWBG (Files editor only)
  PathText work_file;               // PWPR: the working copy
  PathText list_file;               // PWUT: the engine listing
  PathText fourier_file;            // PWFO: the Fourier reflection file
  PathText summary_file;            // PWSM: the pattern summary file
  int debug_mode = 0;               // 0 or 1
  int raw_data_present = 0;         // 1 when the project names a raw-data file (PWDT)
};

// Up to four recently used projects, newest first.
struct RecentProjects {
  int count = 0;   // 0–4 paths held
  int chosen = 0;  // the entry chosen from the File menu, 1–4
  int shown = 0;   // recent items currently in the File menu
  std::array<PathText, kMaxRecentProjects + 1> paths{};
};

// The eight integers of the JOBT record, in record order.
struct JobControl {
  int job_code = 0;               // radiation + 2 × job (0/1 refinement, 2/3 calculation, 4/5 comparison)
  int profile_code = 0;           // 1–7
  int phase_count = 0;            // 1–10
  int background_type = 0;        // negative Chebyshev, 0 polynomial
  int excluded_region_count = 0;
  int atom_type_count = 0;
  int weighting = 0;              // 0 1/Yobs, 1 1/Ycalc, 2 from file
  int point_step = 0;
};

// JOBT values taken when the record is missing: on opening a project and in the phase
// records, and in the Files and Controls editors.
constexpr JobControl kDefaultJobControl{0, 1, 1, -1, 0, 1, 0, 1};
constexpr JobControl kDefaultEditorJobControl{2, 4, 1, -1, 0, 0, 0, 1};

// Refinement controls of the Files and Controls editors.
struct ProjectControls {
  // Files editor
  int raw_data_format = 1;        // FRMT 1: 1 std, 2 udf, 3 xrdml, 4 gdf, 5 xy, 6 xyw, 7 epf, 8 txt
  float background_factor = 0.0f;  // FRMT 2
  float environment_info = 0.0f;   // ENVI
  // Controls editor
  float alpha1 = 1.54051f;         // ELAM 1, Å
  float alpha2 = 1.54433f;         // ELAM 2, Å
  float alpha_ratio = 0.5f;        // ELAM 3: intensity ratio α2/α1
  float damping = 1.0f;            // DAMP
  float relax_atomic = 1.0f;       // RELX 3
  float relax_thermal = 1.0f;      // RELX 4
  float relax_profile = 1.0f;      // RELX 5
  float relax_others = 1.0f;       // RELX 6
  float peak_range = 10.0f;        // RLIM 1
  float mono_polarisation = 0.9f;  // RLIM 2
  float mu_r = 0.0f;               // RLIM 3
  float mu_t = 0.0f;               // RLIM 8
  float asymmetry_limit = 40.0f;   // RLIM 4
  float sync_polarisation = 0.0f;  // RLIM 5
  float incidence_angle = 0.0f;    // RLIM 6
  float divergence_slit = 0.0f;    // RLIM 7
  int cycle_count = 6;             // RELX 1
  float convergence_limit = 0.3f;  // RELX 2
  float two_theta_start = 10.0f;   // RELX 7
  float two_theta_step = 0.02f;    // RELX 8
  float two_theta_end = 100.0f;    // RELX 9
  int calibration_kind = 0;        // ICLT: −1 spline, 0 as in the raw-data file, 1 polynomial
  int reflection_list_range = 25;  // UTPT 1
  int correlation_limit = 1;       // UTPT 2
  std::array<ElementText, kMaxAtomTypes + 1> atom_type_symbols{};  // ANOM labels
  // Excluded regions: [region][1] low and [region][2] high 2θ.
  std::array<Reals1<2>, kProjectMaxExcludedRegions + 1> excluded{};
  Reals1<kMaxCalibrationCoefficients> calibration_coefficients{};  // POLY
};

// Global parameters of the Globals editor, each with its codeword.
struct GlobalParameters {
  Reals1<2> zero_point{};                  // ZETT 1-2: constant and linear term
  Reals1<2> zero_point_esd{};              // ZETT 3-4, written by the engine
  Reals1<2> zero_point_codewords{};        // CZET
  Reals1<2> axial_divergence{};            // AXID 1-2: source, detector
  Reals1<2> axial_divergence_esd{};        // AXID 3-4, written by the engine
  Reals1<2> axial_divergence_codewords{};  // CAXI
  float wavelength = 0.0f;                 // WAVE 1
  float wavelength_esd = 0.0f;             // WAVE 2
  float wavelength_codeword = 0.0f;        // CWAV
  Reals1<kBackgroundTerms> background{};            // BKGR
  Reals1<kBackgroundTerms> background_codewords{};  // CBKG
};

// Up to ten phases. Per-phase arrays take the phase first.
struct PhaseTable {
  std::array<TitleText, kMaxPhases + 1> phase_title{};          // PHTI
  Ints1<kMaxPhases> atom_count{};                                // PHNA 1
  // PHNA 2–4 (preferred-orientation vector 1) in columns 1–3, PHNA 8–10 (vector 2) in 4–6.
  std::array<Reals1<6>, kMaxPhases + 1> orientation_vectors{};
  std::array<Reals1<3>, kMaxPhases + 1> anisotropy_vector{};         // PHNA 5–7
  Ints1<kMaxPhases> operator_count{};                            // PHMW 1
  Reals1<kMaxPhases> cell_mass{};                                // PHMW 2
  Reals1<kMaxPhases> absorption_coefficient{};                   // PHMW 3, 1/cm
  Reals1<kMaxPhases> f000{};                                     // PHMW 4
  std::array<SymbolText, kMaxPhases + 1> space_group{};          // SPGR
  int atom_total = 0;                                            // atoms of all phases in AtomList
  Reals1<kMaxPhases> scale{};                                    // SCAL 1
  Reals1<kMaxPhases> overall_b{};                                // SCAL 2
  Reals1<kMaxPhases> orientation1{};                             // ASYM 1
  Reals1<kMaxPhases> asymmetry{};                                // ASYM 2
  Reals1<kMaxPhases> orientation2{};                             // ASYM 3
  std::array<Reals1<6>, kMaxPhases + 1> cell{};                  // CELL a, b, c, α, β, γ
  std::array<Reals1<6>, kMaxPhases + 1> cell_esd{};
  std::array<Reals1<8>, kMaxPhases + 1> profile{};               // HWTH u, v, w, u′, v′, w′; STSZ strain, size
  std::array<Reals1<6>, kMaxPhases + 1> shape{};                 // PKSH g1, g2, g3, g1′, g2′, g3′
  Reals1<kMaxPhases> scale_cw{};                                 // CSCA 1
  Reals1<kMaxPhases> overall_b_cw{};                             // CSCA 2
  Reals1<kMaxPhases> orientation1_cw{};                          // CASY 1
  Reals1<kMaxPhases> asymmetry_cw{};                             // CASY 2
  Reals1<kMaxPhases> orientation2_cw{};                          // CASY 3
  std::array<Reals1<6>, kMaxPhases + 1> cell_cw{};               // CCEL
  std::array<Reals1<8>, kMaxPhases + 1> profile_cw{};            // CHWT, CSTS
  std::array<Reals1<6>, kMaxPhases + 1> shape_cw{};              // CPKS
};

// One list of atoms for all phases, phase 1's atoms first.
struct AtomList {
  std::array<LabelText, kMaxAtoms + 1> label{};
  Ints1<kMaxAtoms> atom_type{};
  std::array<Reals1<kAtomParams>, kMaxAtoms + 1> params{};             // x … b23
  std::array<Reals1<kAtomParams>, kMaxAtoms + 1> params_cw{};          // CXYZ, CBET
  std::array<Reals1<kAtomParams>, kMaxAtoms + 1> params_esd{};
  std::array<Ints1<kAtomSiteIntegers>, kMaxAtoms + 1> site{};
  // The atom records (XYZ, BETA, CXYZ, CBET) the atom was read from: their place among the
  // working copy's records of each keyword; 0 for an atom that was not read (added, copied,
  // imported). Moves with the atom's other fields; a rewrite gives an atom its old records'
  // texts only through it.
  Ints1<kMaxAtoms> record{};
};

// Puts atom entry `from` over entry `to`, every field with it, its records included.
inline void CopyAtomEntry(AtomList& list, int to, int from) {
  list.label[to] = list.label[from];
  list.atom_type[to] = list.atom_type[from];
  list.params[to] = list.params[from];
  list.params_cw[to] = list.params_cw[from];
  list.params_esd[to] = list.params_esd[from];
  list.site[to] = list.site[from];
  list.record[to] = list.record[from];
}

// Distance restraints: [n][1] weight 1/σ², [n][2] ideal distance; seven labels and codes.
struct RestraintList {
  float restraint_weight = 0.0f;  // WRES
  int restraint_count = 0;
  std::array<Reals1<2>, kMaxRestraintGroups + 1> values{};
  std::array<std::array<LabelText, kRestraintAtoms + 1>, kMaxRestraintGroups + 1> atom_labels{};
  std::array<Ints1<kRestraintAtoms>, kMaxRestraintGroups + 1> symmetry_codes{};
};

// Settings of the tools (FORD, FLIM, PTIT, DIST, TABL, CRYS).
struct AuxiliaryControls {
  int fourier_type = 6;            // FORD 1
  int scan_positive = 500;         // FORD 2
  int scan_negative = 0;           // FORD 3
  float f000 = 999.0f;             // FORD 4
  float max_sin_theta_lambda = 1.0f;  // FORD 5
  float min_sin_theta_lambda = 0.0f;  // FORD 6
  float sigma_cutoff = -2.0f;      // FORD 7
  Reals1<6> summation_limits{0.0f, -0.04f, 1.04f, -0.04f, 1.04f, -0.04f, 1.04f};  // FLIM
  PlotTitleText plot_title;        // PTIT
  Reals1<4> distance_limits{0.0f, 3.0f, 2.0f, 0.0f, 0.0f};  // DIST
  Ints1<4> table_options{0, 4, 1, 4, 1};                     // TABL
  Reals1<3> crystallinity{};                                 // CRYS: low, high 2θ, percent
};

// Map peaks read from the peak file.
struct FourierPeakList {
  int peak_count = 0;
  int chosen_peak = 0;
  std::array<LabelText, kMaxFourierPeaks + 1> peak_label{};
  Reals1<kMaxFourierPeaks> peak_x{};
  Reals1<kMaxFourierPeaks> peak_y{};
  Reals1<kMaxFourierPeaks> peak_z{};
};

// Request and answer slots between menu commands, editors and dialogs.
struct EditorRequests {
  int new_project_source = 1;  // 1 defaults, 2 SHELX, 3 CIF, 4 EXPO
  int add_phase_source = kPhaseFromProject;  // 1 defaults, 2 another project file, 3 a CIF
  PathText add_phase_file;
  int dialog_result = kDialogCancel;  // 0 Cancel, 1 OK, 2 OK and run
  int current_phase = 1;              // the phase the phase editor edits
  int delete_phase = 0;               // the phase to delete
  int table_mode = 1;                 // 1 TABLE, 2 TABLE+
  int edit_atom = 0;
  int add_atom = 0;
  int move_atoms = 0;
  int delete_atoms = 0;
};

// The settings file's values.
struct AppSettings {
  PathText ini_path;
  PathText editor_program;  // EDT
  PathText viewer_program;  // VIS
  Ints1<2> frame_origin{0, 20, 20};    // ORX, ORY
  Ints1<2> frame_extent{0, 900, 700};  // EXX, EXY
};

// ---------------------------------------------------------------------------------------
// Instances

extern ProjectFiles g_project_files;
extern RecentProjects g_recent_projects;
extern JobControl g_job_control;
extern ProjectControls g_project_controls;
extern GlobalParameters g_global_parameters;
extern PhaseTable g_phase_table;
extern AtomList g_atom_list;
extern RestraintList g_restraint_list;
extern AuxiliaryControls g_auxiliary_controls;
extern FourierPeakList g_fourier_peak_list;
extern EditorRequests g_editor_requests;
extern AppSettings g_app_settings;

// Each instance back to its initial values.
void ResetProjectFiles();
void ResetRecentProjects();
void ResetJobControl();
void ResetProjectControls();
void ResetGlobalParameters();
void ResetPhaseTable();
void ResetAtomList();
void ResetRestraintList();
void ResetAuxiliaryControls();
void ResetFourierPeakList();
void ResetEditorRequests();
void ResetAppSettings();

// Every instance above back to its initial values (for tests and a fresh start).
void ResetProjectState();

}  // namespace torval
