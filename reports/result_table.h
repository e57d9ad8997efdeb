// The result table: a plain-text report of refined projects, one page per project, built from
// the records of each project's record file (and, for TABLE+, its Fourier reflection file).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/capacities.h"
#include "records/fixed_layout.h"
#include "records/fixed_text.h"

namespace torval {

// Modes of WriteResultTable.
constexpr int kTableMode = 1;      // TABLE
constexpr int kTablePlusMode = 2;  // TABLE+ (2 or more): with the extracted Bragg intensities

// Writes the result table `output` (created or replaced) for `input`: a record file (the
// working copy), or a project list when the three characters after the last '.' of `input`
// are "MLT" or "mlt" (one project file name per line; a name without extension gets ".rec";
// a relative name is taken in the list's directory). `base_name` is the project's base name;
// TABLE+ reads "%" + base_name + ".fou" (in the record file's directory) when the project
// has no PWFO record. Returns 0, also when a listed project cannot be loaded (it gets no
// page); 1 with a console line when the single project cannot be loaded (the table is then
// left as it was), the list cannot be opened or the table cannot be written.
int WriteResultTable(const PathText& input, const PathText& output, int mode, std::string_view base_name = {});

// ---- The sections of a page, for the table's own source files and their tests. ----

// Restraint marks exist for the project-wide atom numbers 1..kTableMarkedAtoms.
constexpr int kTableMarkedAtoms = 200;
// Atom count taken for a phase without PHNA record.
constexpr int kTableDefaultPhaseAtoms = 200;

// What a phase section leaves for the atom tables and the closing sections.
struct TablePhaseValues {
  bool cell_known = false;
  std::array<std::array<float, 3>, 3> metric{};  // direct metric tensor G
  std::array<float, 6> reciprocal{};             // a*, b*, c*, alpha*, beta*, gamma*
  float volume = 0.0f;                           // V (A^3), 0 without a cell
  int atom_count = 0;                            // PHNA value 1 (default 200)
  bool has_phmw = false;
  float weight_term = 0.0f;      // W = M S V
  float weight_variance = 0.0f;  // (M V sigma(S))^2
  float volume_term = 0.0f;      // Q = S V^2
  float volume_variance = 0.0f;  // (sigma(S) V^2)^2
  float absorption = 0.0f;       // mu (1/cm)
};

// The state of one page: what the page frame reads and hands to the sections.
struct TablePage {
  std::string text;  // the lines written so far, each ended by LF
  PathText record_file;  // as the page names it
  PathText project_dir;  // directory of the record file ("" when none)
  TitleText title;
  int coord_digits = 4;   // dx
  int sof_digits = 1;     // dB
  int aniso_digits = 4;   // da
  int aniso_kind = 1;     // 1 betas, 2 U
  float restraint_weight = 0.0f;
  int restraint_count = 0;
  std::array<bool, kTableMarkedAtoms + 1> marks{};  // 1-based
  bool has_rval = false;
  std::array<float, 9> rval{};  // first RVAL record
  int profile_code = 4;
  int phase_count = 1;
  int background_type = 0;
  int excluded_count = 0;
  int weighting = 0;
  std::array<float, 8> rlim{};
  std::array<float, 9> relx{};
  int calibration_type = 0;
  float wavelength = 0.0f;
  bool axid_read = false;
  std::array<float, 4> axid{};
  int atom_offset = 0;  // atoms listed for the earlier phases
  std::array<TablePhaseValues, kMaxPhases + 1> phases{};       // 1-based
  bool list_mode = false;
  int mode = kTableMode;
};

// Appends the text of `layout` with `values` and a line end to the page.
void PutTableLine(TablePage& page, std::string_view layout, std::initializer_list<FieldArg> values);

// Reads the numbers of a record's data in order into `values` (absent ones 0). False, with
// every value 0 and a console line naming `keyword`, when the data do not read as numbers.
bool ReadTableValues(std::string_view keyword, std::string_view data, float* values, int count);
// The next record of `keyword` read into `values` (all 0 when there is none); true when found.
bool FindTableValues(std::string_view keyword, float* values, int count);

// The nearest integer, halves away from zero; 0 for a value that is not finite, and the
// int range's ends for values beyond it.
int RoundTableInt(float value);

// The page header, agreement values and run settings (everything before the first phase).
void WriteTableHeader(TablePage& page, int page_number, std::string_view date);
// The parameters of phase p (1..kMaxPhases).
void WriteTablePhase(TablePage& page, int p);
// The atom tables of phase p, right after its parameters.
void WriteTableAtoms(TablePage& page, int p);
// Quantitative analysis, zero point, background, crystallinity and spline calibration.
void WriteTableClosing(TablePage& page);
// The extracted Bragg intensities (TABLE+ on a single project).
void WriteTableBraggIntensities(TablePage& page, std::string_view base_name);

}  // namespace torval
