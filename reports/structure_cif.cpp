#include "reports/structure_cif.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>
#include <initializer_list>
#include <sstream>
#include <string>

#include "console/console.h"
#include "distances/cif_bond_loop.h"
#include "distances/geometry_run.h"
#include "distances/value_with_esd.h"
#include "engine/model/elements.h"
#include "project/project.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/geometry.h"
#include "records/record_table.h"
#include "records/text_utils.h"
#include "spacegroup/laue_class.h"
#include "spacegroup/site_count.h"
#include "spacegroup/spacegroup_library.h"

namespace torval {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegreesPerRadian = kGeometryDegreesPerRadian;

using AtomTypeSymbol = FixedText<4>;
using PhaseDataText = FixedText<kRecordWidth>;

// Status of one record look-up.
enum class Lookup { kMissing, kRead, kBad };

// Finds the next record of `keyword` and reads its data with `layout`. A record whose data
// do not read is reported on the console; the caller then keeps its defaults.
Lookup ReadRecord(std::string_view keyword, std::string_view layout, std::initializer_list<FieldTarget> targets,
                  RecordLine* data_out = nullptr) {
  RecordLine data;
  if (FindRecord(keyword, data) == 0) return Lookup::kMissing;
  if (data_out != nullptr) *data_out = data;
  if (ReadFields(data.View(), Layout(layout), targets)) return Lookup::kRead;
  WriteConsoleLine(std::string(" ") + std::string(keyword) + " record does not read: " + data.Str());
  return Lookup::kBad;
}

// Nearest integer, halves away from zero; values beyond the integer range are held at its
// ends, so that the printed field shows an overflow instead of a wrapped number.
int NearestInt(double value) {
  if (!std::isfinite(value)) return 0;
  value = std::clamp(value, -2.0e9, 2.0e9);
  return static_cast<int>(std::lround(value));
}

std::string Padded(std::string_view tag, std::size_t width) {
  std::string text(tag);
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::string Field(std::string_view layout, std::initializer_list<FieldArg> values) {
  return FormatFields(Layout(layout), values);
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

int ClampInt(int value, int low, int high) { return std::clamp(value, low, high); }

// The CIF text being written, line by line.
class CifText {
 public:
  void Line(std::string_view text = {}) {
    out_ << text << '\n';
    PumpMessages();
  }
  void Item(std::string_view tag, std::size_t width, std::string_view value) { Line(Padded(tag, width) + std::string(value)); }
  std::ostream& Stream() { return out_; }
  std::string Text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// What the global block reads and the phase blocks use as well.
struct GlobalValues {
  int coordinate_decimals = 4;
  int decimal_selector = 1;
  int aniso_decimals = 4;
  int aniso_type = 1;
  std::array<int, 8> job{0, 1, 1, -1, 0, 0, 0, 1};  // job code .. point step, 0-based
  std::array<AtomTypeSymbol, kMaxAtomTypes + 1> type_symbol{};  // 1-based
  int type_symbols_kept = 0;
  float temperature = 295.0f;
  float t_min = 1.0f;
  float t_max = 1.0f;

  int PhaseCount() const { return job[2]; }
  int AtomTypeCount() const { return job[5]; }
};

constexpr const char* kScatteringSource = "International Tables for Crystallography (Vol. IV)";

constexpr std::array<const char*, 3> kMountingWords = {"", "'reflection'   ", "'transmission' "};
constexpr std::array<const char*, 4> kShapeWords = {"", "'flat_sheet'   ", "'cylinder'     ", "'irregular'    "};
constexpr std::array<const char*, 5> kMonochromatorWords = {"", "'none'         ", "'quartz'       ",
                                                            "'graphite'     ", "'Si(111)'      "};
constexpr std::array<const char*, 8> kProfileWords = {
    "",
    "'pseudo-Voigt'        ",
    "'Pearson VII'         ",
    "'Voigt'               ",
    "'pseudo-Voigt'        ",
    "'Voigt'               ",
    "'split pseudo-Voigt'  ",
    "'pseudo-Voigt'        "};

// A loop without rows is no loop in CIF: a loop that would have none is left out.

// A semicolon text field holding one question mark, as " ? ".
void UnknownTextField(CifText& cif) {
  cif.Line(";");
  cif.Line(" ? ");
  cif.Line(";");
}

// True when `quote` may enclose `text` as a CIF string: inside the text the quote character
// must not be followed by a blank, and the text must not end with it.
bool CanQuote(std::string_view text, char quote) {
  if (!text.empty() && text.back() == quote) return false;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == quote && (text[i + 1] == ' ' || text[i + 1] == '\t')) return false;
  }
  return true;
}

// The title as the user typed it, without its trailing blanks: between single quotes, or
// double quotes, or as a text field when neither quote can enclose it.
void WriteTitle(CifText& cif, std::string_view title) {
  if (CanQuote(title, '\'')) {
    cif.Line("_publ_section_title    " + Quoted(title));
  } else if (CanQuote(title, '"')) {
    cif.Line("_publ_section_title    \"" + std::string(title) + "\"");
  } else {
    cif.Line("_publ_section_title");
    cif.Line(";" + std::string(title));
    cif.Line(";");
  }
}

void WritePublication(CifText& cif) {
  RecordLine data;
  TitleText title;
  if (FindRecord("TITL", data) != 0) {
    title.AssignCut(data.View());
  } else {
    title.Assign("Untitled");
  }
  cif.Line("data_global");
  cif.Line();
  WriteTitle(cif, title.Trimmed());
  cif.Line();
  cif.Line("loop_");
  cif.Line("   _publ_author_name");
  cif.Line("   _publ_author_address");
  for (const char* line : {"?", ";", "?", ";"}) cif.Line(line);
  cif.Line();
}

void ReadTablAndJobt(GlobalValues& g) {
  std::array<int, 4> tabl{4, 1, 4, 1};
  {
    auto v = tabl;
    if (ReadRecord("TABL", "4I5", {&v[0], &v[1], &v[2], &v[3]}) == Lookup::kRead) tabl = v;
  }
  g.coordinate_decimals = ClampInt(tabl[0], 2, 5);
  g.decimal_selector = ClampInt(tabl[1], 1, 2);
  g.aniso_decimals = ClampInt(tabl[2], 2, 5);
  g.aniso_type = ClampInt(tabl[3], 1, 2);

  std::array<int, 8> job = g.job;
  if (ReadRecord("JOBT", "8I5", {&job[0], &job[1], &job[2], &job[3], &job[4], &job[5], &job[6], &job[7]}) ==
      Lookup::kRead) {
    g.job = job;
  }
}

void WriteAtomTypes(CifText& cif, GlobalValues& g) {
  cif.Line();
  static const Layout row("3X,A2,1X,A2,2F8.4,1X,A");
  const std::string source = Quoted(kScatteringSource);
  int rows = 0;
  for (;;) {
    AtomTypeSymbol symbol;
    float first = 0.0f;
    float second = 0.0f;
    const Lookup found = ReadRecord("CNOM", "A4,6X,2F10.0", {&symbol, &first, &second});
    if (found == Lookup::kMissing) break;
    if (found == Lookup::kBad) first = second = 0.0f;
    RemoveBlanks(symbol.Span());
    if (g.type_symbols_kept < kMaxAtomTypes) g.type_symbol[static_cast<std::size_t>(++g.type_symbols_kept)] = symbol;
    const std::string two(symbol.View().substr(0, 2));
    if (rows == 0) {
      for (const char* line : {"loop_", "   _atom_type_symbol", "   _atom_type_description",
                               "   _atom_type_scat_dispersion_real", "   _atom_type_scat_dispersion_imag",
                               "   _atom_type_scat_source"}) {
        cif.Line(line);
      }
    }
    cif.Line(FormatFields(row, {two, two, first, second, source}));
    ++rows;
  }
}

// The wavelengths of ELAM; copper Kα1 twice without it.
std::array<float, 2> ReadWavelengths() {
  std::array<float, 2> lambda{1.54051f, 1.54051f};
  {
    auto v = lambda;
    if (ReadRecord("ELAM", "2F10.0", {&v[0], &v[1]}) == Lookup::kRead) lambda = v;
  }
  return lambda;
}

// The specimen of SAMP, its choices held to the words there are.
struct Specimen {
  float temperature = 295.0f;
  float axial = 10.0f;
  float equatorial = 10.0f;
  float thickness = 0.1f;
  int monochromator = 1;
  int mounting = 2;
  int shape = 1;
};

Specimen ReadSpecimen() {
  Specimen r;
  {
    Specimen v = r;
    float unused = 0.0f;
    if (ReadRecord("SAMP", "2F10.0,3I10,3F10.0", {&v.temperature, &unused, &v.monochromator, &v.mounting, &v.shape,
                                                 &v.axial, &v.equatorial, &v.thickness}) == Lookup::kRead) {
      r = v;
    }
  }
  r.monochromator = ClampInt(r.monochromator, 1, 4);
  r.mounting = ClampInt(r.mounting, 1, 2);
  r.shape = ClampInt(r.shape, 1, 3);
  return r;
}

void WriteSpecimenItems(CifText& cif, const Specimen& specimen) {
  cif.Line();
  cif.Item("_pd_spec_size_axial", 30, Field("F10.3", {specimen.axial}));
  cif.Item("_pd_spec_size_equat", 30, Field("F10.3", {specimen.equatorial}));
  cif.Item("_pd_spec_size_thick", 30, Field("F10.3", {specimen.thickness}));
  cif.Item("_pd_spec_mounting", 30, "?");
  cif.Item("_pd_spec_mount_mode", 30, kMountingWords[static_cast<std::size_t>(specimen.mounting)]);
  cif.Item("_pd_spec_shape", 30, kShapeWords[static_cast<std::size_t>(specimen.shape)]);
  cif.Line();
  cif.Item("_pd_char_particle_morphology", 30, "?");
  cif.Item("_pd_char_colour", 30, "?");
  cif.Line();
  cif.Item("_pd_prep_temperature", 30, "?");
  cif.Item("_pd_prep_cool_rate", 30, "?");
  cif.Item("_pd_prep_pressure", 30, "?");
  cif.Line();
}

// CIF1: the largest and mean shift/e.s.d. and the transmission bounds; CIF2: the measured
// and the processed 2θ ranges (start, end, step each).
struct RangeRecords {
  std::array<float, 4> cif1{0.0f, 0.0f, 1.0f, 1.0f};
  std::array<float, 6> cif2{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
};

RangeRecords ReadRangeRecords() {
  RangeRecords r;
  {
    auto v = r.cif1;
    if (ReadRecord("CIF1", "4F10.0", {&v[0], &v[1], &v[2], &v[3]}) == Lookup::kRead) r.cif1 = v;
  }
  {
    auto v = r.cif2;
    if (ReadRecord("CIF2", "6F10.0", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]}) == Lookup::kRead) r.cif2 = v;
  }
  return r;
}

// The step the pattern was measured at: the refined points' measured step (CIF2 field 6) over the
// points each of them merges (JOBT field 8), not the file's mean step of field 3, which a gap
// widens; field 3 when the run wrote no step.
float MeasuredStep(const std::array<float, 6>& cif2, int point_step) {
  return cif2[5] > 0.0f ? cif2[5] / static_cast<float>(std::max(point_step, 1)) : cif2[2];
}

void WriteDiffractionItems(CifText& cif, const Specimen& specimen, const std::array<float, 6>& cif2, int point_step) {
  cif.Item("_diffrn_ambient_temperature", 34, Field("I4", {NearestInt(specimen.temperature)}));
  cif.Item("_diffrn_source", 34, "'sealed X-ray tube'");
  cif.Item("_diffrn_source_target", 34, "?");
  cif.Item("_diffrn_measurement_device_type", 34, "?");
  cif.Item("_diffrn_detector", 34, "?");
  cif.Item("_diffrn_detector_type", 34, "?");
  cif.Item("_diffrn_radiation_monochromator", 34, kMonochromatorWords[static_cast<std::size_t>(specimen.monochromator)]);
  cif.Line(Padded("_pd_instr_location", 34));
  UnknownTextField(cif);
  cif.Line();
  cif.Line(Padded("_pd_meas_special_details", 34));
  UnknownTextField(cif);
  cif.Line();
  cif.Item("_pd_meas_scan_method", 34, "'step'");
  // Both ends of the measured range are points. A step of zero gives no count: the value is
  // then unknown.
  const float span = cif2[1] - cif2[0];
  if (cif2[2] != 0.0f && std::isfinite(span / cif2[2])) {
    cif.Item("_pd_meas_number_of_points", 34, Field("I5", {NearestInt(span / cif2[2]) + 1}));
  } else {
    cif.Item("_pd_meas_number_of_points", 34, "?");
  }
  cif.Item("_pd_meas_2theta_range_min", 34, Field("F10.3", {cif2[0]}));
  cif.Item("_pd_meas_2theta_range_max", 34, Field("F10.3", {cif2[1]}));
  cif.Item("_pd_meas_2theta_range_inc", 34, Field("F10.3", {MeasuredStep(cif2, point_step)}));
}

// The refinement's figures of RVAL.
struct RefinementValues {
  int parameters = 0, points = 1, reflections = 0, restraints = 0;
  float rp = 0.0f, rwp = 0.0f, chi2 = 0.0f, bragg_r = 0.0f, restraint_r = 0.0f;
};

RefinementValues ReadRefinementValues() {
  RefinementValues r;
  RefinementValues v = r;
  if (ReadRecord("RVAL", "3I10,5F10.0,I10",
                 {&v.parameters, &v.points, &v.reflections, &v.rp, &v.rwp, &v.chi2, &v.bragg_r, &v.restraint_r,
                  &v.restraints}) == Lookup::kRead) {
    r = v;
  }
  return r;
}

void WriteRefinementItems(CifText& cif, const GlobalValues& g, const RangeRecords& ranges,
                          const std::array<float, 2>& lambda) {
  const auto& cif1 = ranges.cif1;
  const auto& cif2 = ranges.cif2;
  const int profile = g.job[1];
  const char* profile_word = (profile >= 1 && profile <= 7) ? kProfileWords[static_cast<std::size_t>(profile)] : "?";
  cif.Item("_pd_proc_ls_profile_function", 32, profile_word);
  cif.Item("_pd_proc_ls_background_function", 32, g.job[3] < 0 ? "'Chebyshev'    " : "'Polynomial'   ");
  cif.Line();
  cif.Line(Padded("_pd_proc_ls_special_details", 32));
  UnknownTextField(cif);
  cif.Line();

  const RefinementValues r = ReadRefinementValues();
  const float goodness = r.chi2 > 0.0f ? std::sqrt(r.chi2) : 0.0f;
  cif.Item("_pd_proc_ls_prof_R_factor", 34, Field("F6.4", {r.rp / 100.0f}));
  cif.Item("_pd_proc_ls_prof_wR_factor", 34, Field("F6.4", {r.rwp / 100.0f}));
  if (r.chi2 > 0.0f) cif.Item("_pd_proc_ls_prof_wR_expected", 34, Field("F6.4", {(r.rwp / 100.0f) / goodness}));
  cif.Line(Padded("_refine_special_details", 34));
  UnknownTextField(cif);
  cif.Line();
  cif.Item("_pd_proc_2theta_range_min", 34, Field("F10.3", {cif2[3]}));
  cif.Item("_pd_proc_2theta_range_max", 34, Field("F10.3", {cif2[4]}));
  cif.Item("_pd_proc_2theta_range_inc", 34, Field("F10.3", {cif2[5]}));
  cif.Line("loop_");
  cif.Item("     _pd_proc_wavelength", 34, Field("2F10.6", {lambda[0], lambda[1]}));
  cif.Line();
  cif.Line(Padded("_pd_proc_info_data_reduction", 34));
  UnknownTextField(cif);
  cif.Line();
  cif.Line();
  cif.Line("_pd_calibration_special_details");
  cif.Line(";");
  cif.Line("?");
  cif.Line(";");
  cif.Line();
  cif.Item("_refine_ls_structure_factor_coef", 34, "'Inet'");
  cif.Item("_refine_ls_matrix_type", 34, "'full'");
  cif.Item("_refine_ls_weighting_scheme", 34, "'sigma'");
  cif.Item("_refine_ls_hydrogen_treatment", 34, "'noref'");
  cif.Item("_refine_ls_extinction_method", 34, "'none'");
  cif.Item("_refine_ls_extinction_coef", 34, "?");
  cif.Item("_refine_ls_number_parameters", 34, Field("I5", {r.parameters}));
  cif.Item("_refine_ls_number_restraints", 34, Field("I5", {r.restraints}));
  cif.Item("_refine_ls_number_constraints", 34, "0");
  cif.Item("_refine_ls_goodness_of_fit_all", 34, Field("F7.2", {goodness}));
  cif.Item("_refine_ls_shift/su_max", 34, Field("F7.4", {std::fabs(cif1[0])}));
  cif.Item("_refine_ls_shift/su_mean", 34, Field("F7.4", {cif1[1]}));
}

void WriteComputingItems(CifText& cif) {
  cif.Line();
  cif.Item("_computing_data_collection", 32, "?");
  cif.Item("_computing_cell_refinement", 32, "'TORVAL, local Rietveld program'");
  cif.Item("_computing_data_reduction", 32, "'NORDAX, local program'");
  cif.Item("_computing_structure_solution", 32, "?");
  cif.Item("_computing_structure_refinement", 32, "'TORVAL, local Rietveld program'");
  cif.Item("_computing_molecular_graphics", 32, "?");
  cif.Item("_computing_publication_material", 32, "'TORVAL, local Rietveld program'");
  cif.Line();
}

void WriteSpecimenAndDiffraction(CifText& cif, GlobalValues& g) {
  const std::array<float, 2> lambda = ReadWavelengths();
  const Specimen specimen = ReadSpecimen();
  g.temperature = specimen.temperature;
  WriteSpecimenItems(cif, specimen);

  const RangeRecords ranges = ReadRangeRecords();
  g.t_min = ranges.cif1[2];
  g.t_max = ranges.cif1[3];
  WriteDiffractionItems(cif, specimen, ranges.cif2, g.job[7]);
  WriteRefinementItems(cif, g, ranges, lambda);
  WriteComputingItems(cif);
}

// ---------------------------------------------------------------------------------------
// Phase blocks.

struct SiteAtom {
  LabelText label;
  int type = 0;
  // x, y, z, occupancy, B.
  std::array<float, 5> value{};
  std::array<float, 5> esd{};
  // b11, b22, b33, b12, b13, b23.
  std::array<float, 6> beta{};
  std::array<float, 6> beta_esd{};
  bool anisotropic = false;
};

struct PhaseAtoms {
  std::array<SiteAtom, kMaxAtoms + 1> atom{};          // 1-based
};

// Fatal end of a phase block.
constexpr int kPhaseFailed = 1;

// The text of a value with its e.s.d. at `decimals`.
std::string EsdText(float value, float esd, int decimals) { return ValueWithEsdText(value, esd, decimals); }

void ReadPhaseAtoms(PhaseAtoms& table, int& atom_count) {
  for (int i = 1; i <= atom_count; ++i) {
    RecordLine data;
    if (FindRecord("XYZ ", data) == 0) {
      atom_count = i - 1;
      WriteConsoleLine(Field("I5,' XYZ records read'", {atom_count}));
      break;
    }
    SiteAtom& atom = table.atom[static_cast<std::size_t>(i)];
    atom = SiteAtom{};
    int site = 0;
    if (!ReadFields(data.View(), Layout("A4,6X,I3,5F9.0,I3"),
                    {&atom.label, &atom.type, &atom.value[0], &atom.value[1], &atom.value[2], &atom.value[3],
                     &atom.value[4], &site})) {
      WriteConsoleLine(" XYZ record does not read: " + data.Str());
    }
    float b = atom.value[4];
    if (ReadRecord("BISO", "10X,F10.0", {&b}) == Lookup::kRead) atom.value[4] = b;
    auto& beta = atom.beta;
    if (ReadRecord("BETA", "10X,6F9.0", {&beta[0], &beta[1], &beta[2], &beta[3], &beta[4], &beta[5]}) !=
        Lookup::kRead) {
      beta = {};
    }
  }
  for (int i = 1; i <= atom_count; ++i) {
    SiteAtom& atom = table.atom[static_cast<std::size_t>(i)];
    auto& e = atom.esd;
    if (ReadRecord("SDXY", "10X,5F10.0", {&e[0], &e[1], &e[2], &e[3], &e[4]}) != Lookup::kRead) e = {};
    float sb = e[4];
    if (ReadRecord("SDBI", "10X,F10.0", {&sb}) == Lookup::kRead) e[4] = sb;
    auto& be = atom.beta_esd;
    if (ReadRecord("SDBE", "10X,6F10.0", {&be[0], &be[1], &be[2], &be[3], &be[4], &be[5]}) != Lookup::kRead) {
      be = {};
    }
  }
}

// Equivalent isotropic B of the anisotropic atoms, with its e.s.d., from the metric tensor
// g (g11, g22, g33, g12, g13, g23).
void SetEquivalentB(SiteAtom& atom, const std::array<float, 6>& g) {
  if (!(atom.beta[0] != 0.0f && atom.beta[1] != 0.0f)) return;
  atom.anisotropic = true;
  float sum = 0.0f;
  float esd_sum = 0.0f;
  for (int k = 0; k < 6; ++k) {
    const float weight = k < 3 ? 1.0f : 2.0f;  // off-diagonal pairs stand twice
    sum += weight * atom.beta[static_cast<std::size_t>(k)] * g[static_cast<std::size_t>(k)];
    const float t = atom.beta_esd[static_cast<std::size_t>(k)] * g[static_cast<std::size_t>(k)];
    esd_sum += weight * t * t;
  }
  atom.value[4] = atom.value[4] + (4.0f / 3.0f) * sum;
  const float aniso_esd = (4.0f / 3.0f) * std::sqrt(esd_sum);
  atom.esd[4] = std::sqrt(atom.esd[4] * atom.esd[4] + aniso_esd * aniso_esd);
}

// The type symbol of an atom-site row: the element of the atom type when the project lists
// no atom types, else the CNOM symbol of the type (blank when there is none).
ElementSymbol AtomTypeSymbolOf(const GlobalValues& g, const SiteAtom& atom) {
  ElementSymbol type;
  if (g.AtomTypeCount() < 1) {
    GetElementSymbol(type, atom.type);
  } else if (atom.type >= 1 && atom.type <= g.type_symbols_kept) {
    type.AssignCut(g.type_symbol[static_cast<std::size_t>(atom.type)].View());
  }
  return type;
}

// The element entry of a type symbol ("Si", "O", "O2-", "Fe3+"); 0 when it names none.
int ElementNumberOf(const ElementSymbol& type) {
  const char first = type[0];
  const char second = type[1];
  if (second >= 'a' && second <= 'z') {
    const char two[2] = {first, second};
    const int n = GetElementNumber(std::string_view(two, 2));
    if (n > 0) return n;
  }
  const char one[2] = {first, ' '};
  return GetElementNumber(std::string_view(one, 2));
}

// The number of distinct positions that the operators make of (x, y, z) in the cell: the
// operators over the order of the site's symmetry, as the special-position search counts it
// (SiteSymmetryCount).
int SiteMultiplicity(const OperatorTable& ops, int count, const std::array<float, 3>& site, const CellMetric& metric) {
  const int order = SiteSymmetryCount(site[0], site[1], site[2], ops, count, metric);
  return order < 1 ? count : count / order;
}

// The cell contents of a phase from its sites (occupancy times site multiplicity), as Z
// formula units of the formula `formula` (Hill order) weighing `formula_weight`.
struct CellContents {
  bool known = false;  // false without atoms, operators, a valid cell or a known element of every atom
  int z = 1;
  std::string formula;
  float formula_weight = 0.0f;
};

CellContents ComputeCellContents(const SymbolText& symbol, const std::array<float, 6>& cell, const PhaseAtoms& table,
                                 int atom_count, const GlobalValues& g) {
  CellContents out;
  if (atom_count < 1) return out;
  const CellMetric metric = MakeCellMetric({0.0f, cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]});
  SymbolText text = symbol;
  int count = 0;
  static OperatorTable ops;
  BuildSpaceGroupOperators(text, count, ops);
  if (count < 1) return out;
  std::array<double, 101> per_element{};  // by element entry
  int site_gcd = 0;
  for (int i = 1; i <= atom_count; ++i) {
    const SiteAtom& atom = table.atom[static_cast<std::size_t>(i)];
    const int element = ElementNumberOf(AtomTypeSymbolOf(g, atom));
    if (element < 1 || element > 100 || !std::isfinite(atom.value[3])) return out;
    const int multiplicity = SiteMultiplicity(ops, count, {atom.value[0], atom.value[1], atom.value[2]}, metric);
    per_element[static_cast<std::size_t>(element)] += static_cast<double>(atom.value[3]) * multiplicity;
    if (atom.value[3] > 0.0f) site_gcd = std::gcd(site_gcd, multiplicity);
  }
  // Z: the greatest common divisor of the element counts when they are whole numbers, else
  // of the site multiplicities.
  int z = 0;
  bool whole = true;
  for (const double n : per_element) {
    if (n <= 0.0) continue;
    const double r = std::round(n);
    if (std::fabs(n - r) > 0.01 || r < 1.0) whole = false;
    if (whole) z = std::gcd(z, static_cast<int>(r));
  }
  if (!whole) z = site_gcd;
  out.z = std::max(z, 1);
  // Hill order: C and H first when there is carbon, then the others alphabetically.
  std::vector<std::pair<std::string, int>> order;
  for (int e = 1; e <= 100; ++e) {
    if (per_element[static_cast<std::size_t>(e)] <= 0.0) continue;
    ElementSymbol sym;
    GetElementSymbol(sym, e);
    order.emplace_back(std::string(sym.Trimmed()), e);
  }
  const bool carbon = per_element[6] > 0.0;
  std::sort(order.begin(), order.end(), [carbon](const auto& a, const auto& b) {
    const auto rank = [carbon](const std::string& s) { return carbon ? (s == "C" ? 0 : s == "H" ? 1 : 2) : 2; };
    if (rank(a.first) != rank(b.first)) return rank(a.first) < rank(b.first);
    return a.first < b.first;
  });
  double weight = 0.0;
  for (const auto& [name, e] : order) {
    const double n = per_element[static_cast<std::size_t>(e)] / out.z;
    weight += n * GetAtomicWeight(e);
    if (!out.formula.empty()) out.formula += ' ';
    out.formula += name;
    if (std::fabs(n - std::round(n)) < 0.0005) {
      if (std::lround(n) != 1) out.formula += std::to_string(std::lround(n));
    } else {
      char digits[32];
      std::snprintf(digits, sizeof digits, "%.3f", n);
      std::string t = digits;
      while (t.back() == '0') t.pop_back();
      out.formula += t;
    }
  }
  out.formula_weight = static_cast<float>(weight);
  out.known = true;
  return out;
}

// The crystal system of the space group in lower case ("trigonal" for the trigonal groups on
// either axes); from the cell when the symbol has no Laue class.
std::string CellSetting(const SymbolText& symbol, const std::array<float, 6>& cell) {
  SymbolText upper = symbol;
  for (int i = 0; i < SymbolText::kWidth; ++i) UpperCaseChar(upper[i]);
  static constexpr std::array<const char*, 17> kSystems = {
      "",           "triclinic",  "monoclinic", "monoclinic", "monoclinic", "orthorhombic",
      "tetragonal", "tetragonal", "trigonal",   "trigonal",   "trigonal",   "trigonal",
      "trigonal",   "hexagonal",  "hexagonal",  "cubic",      "cubic"};
  const int laue = GetLaueClassFromSymbol(upper);
  if (laue >= 1 && laue <= 16) return kSystems[static_cast<std::size_t>(laue)];
  CrystalSystemWord system;
  GetCrystalSystemFromCell(cell, system);
  std::string word(system.Trimmed());
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word == "rhombohedral" ? "trigonal" : word;
}

// The block's data name: PHTI without its blanks, else the phase number.
void WriteBlockName(CifText& cif, int phase) {
  PhaseDataText name;
  RecordLine data;
  if (FindRecord("PHTI", data) != 0) {
    name.AssignCut(data.View());
  } else {
    name.Assign(Field("I3", {phase}));
  }
  RemoveBlanks(name.Span());
  cif.Line();
  cif.Line("data_" + name.Str());
  cif.Line();
}

// PHNA's atom count and PHMW's operator count, cell mass, absorption and F(000).
struct PhaseCounts {
  int atom_count = kMaxAtoms;
  int op_count = 1;
  float mass = 1.0f;
  float mu = 0.0f;
  float f000 = 0.0f;
};

PhaseCounts ReadPhaseCounts() {
  PhaseCounts r;
  {
    int n = r.atom_count;
    if (ReadRecord("PHNA", "I5", {&n}) == Lookup::kRead) r.atom_count = n;
  }
  {
    PhaseCounts v = r;
    if (ReadRecord("PHMW", "I5,3F10.0", {&v.op_count, &v.mass, &v.mu, &v.f000}) == Lookup::kRead) r = v;
  }
  return r;
}

// The chemical items: the formula unit from the sites; without it `formula_weight` is the
// cell's mass from PHMW, the weight of one unit per cell.
void WriteChemicalItems(CifText& cif, const CellContents& contents, float formula_weight) {
  cif.Line("_chemical_name_systematic");
  cif.Line(";");
  cif.Line("?");
  cif.Line(";");
  cif.Line();
  cif.Item("_chemical_name_common", 32, "?");
  cif.Item("_chemical_melting_point", 32, "?");
  cif.Item("_chemical_formula_moiety", 32, "?");
  cif.Item("_chemical_formula_sum", 32, contents.known ? Quoted(contents.formula) : std::string("?"));
  cif.Item("_chemical_formula_weight", 32, Field("F10.2", {formula_weight}));
  cif.Line();
}

// The cell of CELL, which must be a cell with a positive volume, and its e.s.d.s of SDCE
// (zeros without them). Empty when it is one; else the console line that ends the phase.
std::string ReadPhaseCell(std::array<float, 6>& cell, std::array<float, 6>& cell_esd) {
  const Lookup found = ReadRecord("CELL", "6F10.0", {&cell[0], &cell[1], &cell[2], &cell[3], &cell[4], &cell[5]});
  if (found == Lookup::kMissing) return " CELL record missing. Program terminated";
  int status = 0;
  const float volume = ComputeCellVolume(std::span<const float, 6>(cell), &status);
  if (found == Lookup::kBad || status != 0 || !(volume > 0.0f) || !(cell[0] > 0.0f && cell[1] > 0.0f && cell[2] > 0.0f)) {
    return " CELL record without a valid cell. Program terminated";
  }
  {
    auto v = cell_esd;
    if (ReadRecord("SDCE", "6F10.0", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]}) == Lookup::kRead) cell_esd = v;
  }
  return {};
}

// The symmetry items and the loop of the operators that the symbol yields (`op_count` of
// them at most; entries past those the symbol yields hold "?").
void WriteSymmetryItems(CifText& cif, SymbolText& symbol, const RecordLine& spgr, const std::array<float, 6>& cell,
                        int op_count, OperatorTexts& operators) {
  cif.Line();
  cif.Item("_symmetry_cell_setting", 34, CellSetting(symbol, cell));
  cif.Item("_symmetry_space_group_name_H-M", 34, Quoted(spgr.Trimmed()));
  cif.Item("_symmetry_int_tables_number", 34, "?");
  cif.Item("_symmetry_space_group_name_Hall", 34, "?");
  cif.Line();
  for (auto& text : operators) text.Assign("?");
  FormatSymmetryOperators(symbol, operators);
  const int op_lines = std::min(op_count, kMaxOperators);
  if (op_lines >= 1) {
    cif.Line("loop_");
    cif.Line(" _symmetry_equiv_pos_as_xyz");
  }
  for (int k = 1; k <= op_lines; ++k) {
    const std::string_view text = operators[static_cast<std::size_t>(k)].Trimmed();
    cif.Line(text == "?" ? std::string("  ?") : "  " + Quoted(text));
  }
}

// What follows from the cell: its volume with the e.s.d., the reciprocal lengths and the
// direct metric (g11, g22, g33, g12, g13, g23).
struct CellGeometry {
  float volume = 0.0f;
  float volume_esd = 0.0f;
  float a_star = 0.0f;
  float b_star = 0.0f;
  float c_star = 0.0f;
  std::array<float, 6> metric{};
};

CellGeometry ComputeCellGeometry(const std::array<float, 6>& cell, const std::array<float, 6>& cell_esd) {
  CellGeometry r;
  r.volume = ComputeCellVolume(std::span<const float, 6>(cell));
  float relative = 0.0f;
  for (int k = 0; k < 6; ++k) relative += cell_esd[static_cast<std::size_t>(k)] / cell[static_cast<std::size_t>(k)];
  r.volume_esd = r.volume * relative;
  const float alpha = cell[3] / kDegreesPerRadian;
  const float beta = cell[4] / kDegreesPerRadian;
  const float gamma = cell[5] / kDegreesPerRadian;
  r.a_star = cell[1] * cell[2] * std::sin(alpha) / r.volume;
  r.b_star = cell[0] * cell[2] * std::sin(beta) / r.volume;
  r.c_star = cell[0] * cell[1] * std::sin(gamma) / r.volume;
  r.metric = {cell[0] * cell[0],
              cell[1] * cell[1],
              cell[2] * cell[2],
              cell[0] * cell[1] * std::cos(gamma),
              cell[0] * cell[2] * std::cos(beta),
              cell[1] * cell[2] * std::cos(alpha)};
  return r;
}

void WriteCellItems(CifText& cif, const std::array<float, 6>& cell, const std::array<float, 6>& cell_esd,
                    const CellGeometry& geometry, int z, float temperature) {
  cif.Line();
  static constexpr std::array<const char*, 6> kCellTags = {"_cell_length_a",    "_cell_length_b",
                                                           "_cell_length_c",    "_cell_angle_alpha",
                                                           "_cell_angle_beta",  "_cell_angle_gamma"};
  for (int k = 0; k < 6; ++k) {
    const auto i = static_cast<std::size_t>(k);
    cif.Item(kCellTags[i], 38, EsdText(cell[i], cell_esd[i], 5));
  }
  cif.Item("_cell_volume", 38, EsdText(geometry.volume, geometry.volume_esd, 3));
  cif.Item("_cell_formula_units_Z", 35, Field("I4", {z}));
  cif.Item("_cell_measurement_temperature", 35, Field("F7.2", {temperature}));
}

// The note on the preferred-orientation correction, when ASYM gives one.
void WritePreferredOrientation(CifText& cif) {
  float g1 = 1.0f;
  if (ReadRecord("ASYM", "2F10.0", {&g1}) != Lookup::kRead) g1 = 1.0f;
  if (g1 != 1.0f) {
    cif.Line();
    cif.Line("_pd_proc_ls_pref_orient_corr");
    cif.Line(";");
    cif.Line("I~corr~ = I~obs~/[P^2^cos^2^\\a + P^-1^sin^2^\\a]^3/2^");
    cif.Line("(Dollase (1986) J. Appl. Cryst. 19, 267)");
    cif.Line(";");
  }
}

void WriteExperimentalItems(CifText& cif, const GlobalValues& g, const PhaseCounts& counts, int z, float formula_weight,
                            float volume) {
  cif.Item("_exptl_crystal_density_meas", 33, "?");
  cif.Item("_exptl_crystal_density_diffrn", 33, Field("F7.3", {static_cast<float>(z) * formula_weight / volume / 0.6023f}));
  cif.Item("_exptl_crystal_density_method", 33, "?");
  cif.Item("_exptl_crystal_F_000", 33, Field("F7.1", {counts.f000}));
  cif.Item("_exptl_absorpt_coefficient_mu", 33, Field("F7.2", {counts.mu / 10.0f}));
  cif.Item("_exptl_absorpt_correction_type", 33, "cylinder");
  cif.Item("_exptl_absorpt_correction_T_min", 33, Field("F5.3", {g.t_min}));
  cif.Item("_exptl_absorpt_correction_T_max", 33, Field("F5.3", {g.t_max}));
  cif.Line();
}

// The atom-site loop: a row for each atom, U of an anisotropic atom its equivalent from the
// betas and `metric`.
void WriteAtomSiteLoop(CifText& cif, const GlobalValues& g, PhaseAtoms& table, int atom_count,
                       const std::array<float, 6>& metric) {
  cif.Line();
  if (atom_count >= 1) cif.Line("loop_");
  for (const char* tag : {"_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z",
                          "_atom_site_occupancy", "_atom_site_U_iso_or_equiv", "_atom_site_adp_type",
                          "_atom_site_type_symbol"}) {
    if (atom_count >= 1) cif.Line(Padded(std::string("     ") + tag, 30));
  }

  for (int i = 1; i <= atom_count; ++i) SetEquivalentB(table.atom[static_cast<std::size_t>(i)], metric);

  const float eight_pi2 = 8.0f * kPi * kPi;
  const int d1 = g.coordinate_decimals;
  const int d2 = g.decimal_selector + 2;
  for (int i = 1; i <= atom_count; ++i) {
    SiteAtom& atom = table.atom[static_cast<std::size_t>(i)];
    const float u = atom.value[4] / eight_pi2;
    const float u_esd = atom.esd[4] / eight_pi2;
    atom.label = CloseUpAtomLabel(atom.label);
    const ElementSymbol type = AtomTypeSymbolOf(g, atom);
    // A blank label or symbol would drop a value from the loop row.
    const std::string label = atom.label.IsBlank() ? std::string("?   ") : std::string(atom.label.View());
    const std::string symbol_field = type.IsBlank() ? std::string("   ?") : "  " + std::string(type.View());
    std::string row = label;
    row += "  " + EsdText(atom.value[0], atom.esd[0], d1);
    row += "  " + EsdText(atom.value[1], atom.esd[1], d1);
    row += "  " + EsdText(atom.value[2], atom.esd[2], d1);
    row += "  " + EsdText(atom.value[3], atom.esd[3], d2);
    row += "  " + EsdText(u, u_esd, d2);
    row += atom.anisotropic ? " Uani" : " Uiso";
    row += symbol_field;
    cif.Line(row);
  }
  for (int k = 0; k < 3; ++k) cif.Line(" ");
}

// The anisotropic loop: a row for each atom with beta22 or beta33, when any beta counts; as
// betas or, by the reciprocal lengths, as U.
void WriteAnisotropicLoop(CifText& cif, const GlobalValues& g, const PhaseAtoms& table, int atom_count,
                          const CellGeometry& geometry) {
  bool any_beta = false;
  bool any_row = false;
  for (int i = 1; i <= atom_count; ++i) {
    const SiteAtom& atom = table.atom[static_cast<std::size_t>(i)];
    for (float b : atom.beta) {
      if (std::fabs(b) > 1e-5f) any_beta = true;
    }
    if (atom.beta[1] != 0.0f || atom.beta[2] != 0.0f) any_row = true;
  }
  if (!(any_beta && any_row)) return;
  cif.Line();
  cif.Line("loop_");
  // U values (A^2) under the U tags; the dimensionless betas under the beta tags.
  const char* const kind = g.aniso_type == 2 ? "U" : "beta";
  cif.Line(Padded("     _atom_site_aniso_label", 34));
  for (const char* ij : {"11", "22", "33", "12", "13", "23"}) {
    cif.Line(Padded(std::string("     _atom_site_aniso_") + kind + "_" + ij, 34));
  }
  const float two_pi2 = 2.0f * kPi * kPi;
  const float a_star = geometry.a_star;
  const float b_star = geometry.b_star;
  const float c_star = geometry.c_star;
  const std::array<float, 6> to_u = {two_pi2 * a_star * a_star, two_pi2 * b_star * b_star,
                                     two_pi2 * c_star * c_star, two_pi2 * a_star * b_star,
                                     two_pi2 * a_star * c_star, two_pi2 * b_star * c_star};
  for (int i = 1; i <= atom_count; ++i) {
    const SiteAtom& atom = table.atom[static_cast<std::size_t>(i)];
    if (!(atom.beta[1] != 0.0f || atom.beta[2] != 0.0f)) continue;
    std::string row = atom.label.IsBlank() ? std::string("?   ") : std::string(atom.label.View());
    row += "    ";
    for (std::size_t k = 0; k < 6; ++k) {
      float value = atom.beta[k];
      float esd = atom.beta_esd[k];
      if (g.aniso_type == 2) {
        value /= to_u[k];
        esd /= to_u[k];
      }
      row += EsdText(value, esd, g.aniso_decimals) + " ";
    }
    cif.Line(row);
  }
  for (int k = 0; k < 3; ++k) cif.Line(" ");
}

int WritePhaseBlock(CifText& cif, const GlobalValues& g, int phase, PhaseAtoms& table, OperatorTexts& operators) {
  WriteBlockName(cif, phase);
  const PhaseCounts counts = ReadPhaseCounts();
  int atom_count = counts.atom_count;

  // The symbol, the cell and the atoms come first: the cell contents follow from them.
  RecordLine spgr;
  const bool has_spgr = FindRecord("SPGR", spgr) != 0;
  SymbolText symbol;
  symbol.AssignCut(spgr.View());
  std::array<float, 6> cell{};
  std::array<float, 6> cell_esd{};
  const std::string cell_problem = ReadPhaseCell(cell, cell_esd);
  if (atom_count >= 0 && atom_count <= kMaxAtoms) ReadPhaseAtoms(table, atom_count);
  const CellContents contents =
      has_spgr && cell_problem.empty() ? ComputeCellContents(symbol, cell, table, atom_count, g) : CellContents{};
  const float formula_weight = contents.known ? contents.formula_weight : counts.mass;
  const int z = contents.known ? contents.z : 1;
  WriteChemicalItems(cif, contents, formula_weight);

  if (atom_count > kMaxAtoms) {
    WriteConsoleLine(Field("' Phase',I3,' has',I6,' atoms, more than',I4,'. Program terminated'",
                           {phase, atom_count, kMaxAtoms}));
    return kPhaseFailed;
  }
  if (atom_count < 0) atom_count = 0;

  if (!cell_problem.empty()) {
    WriteConsoleLine(cell_problem);
    return kPhaseFailed;
  }
  if (!has_spgr) {
    WriteConsoleLine(" SPGR record missing. Program terminated");
    return kPhaseFailed;
  }
  RemoveBlanks(spgr.Span());
  WriteSymmetryItems(cif, symbol, spgr, cell, counts.op_count, operators);

  const CellGeometry geometry = ComputeCellGeometry(cell, cell_esd);
  WriteCellItems(cif, cell, cell_esd, geometry, z, g.temperature);
  WritePreferredOrientation(cif);
  WriteExperimentalItems(cif, g, counts, z, formula_weight, geometry.volume);
  WriteAtomSiteLoop(cif, g, table, atom_count, geometry.metric);
  WriteAnisotropicLoop(cif, g, table, atom_count, geometry);
  return 0;
}

}  // namespace

int WriteStructureCif(const PathText& parameter_file, const PathText& cif_file) {
  if (LoadRecordFile(parameter_file) < 1) {
    WriteConsoleLine(" Error opening parfile ");
    return 1;
  }
  SafeFileWriter file(NativePath(cif_file.View()));
  if (!file.Open()) {
    WriteConsoleLine(file.FailureLine(" Error opening CIF file"));
    return 1;
  }

  CifText cif;
  GlobalValues g;
  WritePublication(cif);
  ReadTablAndJobt(g);
  WriteAtomTypes(cif, g);
  WriteSpecimenAndDiffraction(cif, g);

  static PhaseAtoms table;
  static OperatorTexts operators;
  int status = 0;
  for (int phase = 1; phase <= g.PhaseCount(); ++phase) {
    if (WritePhaseBlock(cif, g, phase, table, operators) != 0) {
      status = 1;
      break;
    }
  }
  if (status == 0) WriteCifGeometry(parameter_file, cif.Stream());

  if (!file.Write(cif.Text()) || !file.Commit()) {
    WriteConsoleLine(file.FailureLine(" Error writing CIF file"));
    return 1;
  }
  return status;
}

int ShowStructure(const PathText& work_file, const PathText& base_name, PathText& cif_file) {
  if (!cif_file.Assign("%" + base_name.Str() + ".cif")) {
    WriteConsoleLine(" Structure file name too long: %" + base_name.Str() + ".cif");
    cif_file.Clear();
    return 1;
  }
  return WriteStructureCif(work_file, cif_file);
}

}  // namespace torval
