#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "distances/value_with_esd.h"
#include "reports/powder_cif.h"
#include "reports/structure_cif.h"
#include "support/test_support.h"

namespace torval {
namespace {

using test::DataPath;
using test::ReadFileBytes;
using test::ScratchDir;
using test::WriteFileBytes;

PathText Path(const std::filesystem::path& p) {
  PathText text;
  EXPECT_TRUE(text.Assign(p.string()));
  return text;
}

std::string Records(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text + "END\r\n";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Makes a directory the current one while alive.
class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDir() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

struct CifRun {
  int status = -1;
  std::string file;
  std::vector<std::string> lines;
  std::vector<std::string> console;
};

CifRun WriteCif(const ScratchDir& dir, const std::vector<std::string>& records) {
  EXPECT_TRUE(WriteFileBytes(dir / "work.par", Records(records)));
  ConsoleCapture capture;
  CifRun run;
  run.status = WriteStructureCif(Path(dir / "work.par"), Path(dir / "out.cif"));
  run.file = ReadFileBytes(dir / "out.cif");
  run.lines = SplitLines(run.file);
  run.console = capture.Lines();
  return run;
}

// The line that starts with `tag` followed by a blank (or ends there); empty when absent.
std::string ItemLine(const CifRun& run, std::string_view tag) {
  for (const auto& line : run.lines) {
    if (line.starts_with(tag) && (line.size() == tag.size() || line[tag.size()] == ' ')) return line;
  }
  return {};
}

bool HasLine(const CifRun& run, std::string_view text) {
  for (const auto& line : run.lines) {
    if (line == text) return true;
  }
  return false;
}

// The global block and the phase block of the refined quartz working copy, as far as the
// bond and angle loops.
const char* const kQuartzCif =
    "data_global\n"
    "\n"
    "_publ_section_title    'Quartzrefinement1'\n"
    "\n"
    "loop_\n"
    "   _publ_author_name\n"
    "   _publ_author_address\n"
    "?\n"
    ";\n"
    "?\n"
    ";\n"
    "\n"
    "\n"
    "loop_\n"
    "   _atom_type_symbol\n"
    "   _atom_type_description\n"
    "   _atom_type_scat_dispersion_real\n"
    "   _atom_type_scat_dispersion_imag\n"
    "   _atom_type_scat_source\n"
    "   ?  ?  ?  ?  ?\n"
    "\n"
    "_pd_spec_size_axial               12.000\n"
    "_pd_spec_size_equat                8.000\n"
    "_pd_spec_size_thick                0.500\n"
    "_pd_spec_mounting             ?\n"
    "_pd_spec_mount_mode           'reflection'   \n"
    "_pd_spec_shape                'cylinder'     \n"
    "\n"
    "_pd_char_particle_morphology  ?\n"
    "_pd_char_colour               ?\n"
    "\n"
    "_pd_prep_temperature          ?\n"
    "_pd_prep_cool_rate            ?\n"
    "_pd_prep_pressure             ?\n"
    "\n"
    "_diffrn_ambient_temperature        293\n"
    "_diffrn_source                    'sealed X-ray tube'\n"
    "_diffrn_source_target             '?'\n"
    "_diffrn_measurement_device_type   '?'\n"
    "_diffrn_detector                  '?'\n"
    "_diffrn_detector_type             '?'\n"
    "_diffrn_radiation_monochromator   'graphite'     \n"
    "_pd_instr_location                \n"
    ";\n"
    " ? \n"
    ";\n"
    "\n"
    "_pd_meas_special_details          \n"
    ";\n"
    " ? \n"
    ";\n"
    "\n"
    "_pd_meas_scan_method              'step'\n"
    "_pd_meas_number_of_points          4251\n"
    "_pd_meas_2theta_range_min             15.000\n"
    "_pd_meas_2theta_range_max            100.000\n"
    "_pd_meas_2theta_range_inc              0.020\n"
    "_pd_proc_ls_profile_function    'split pseudo-Voigt'  \n"
    "_pd_proc_ls_background_function 'Chebyshev'    \n"
    "\n"
    "_pd_proc_ls_special_details     \n"
    ";\n"
    " ? \n"
    ";\n"
    "\n"
    "_pd_proc_ls_prof_R_factor         0.0812\n"
    "_pd_proc_ls_prof_wR_factor        0.1057\n"
    "_pd_proc_ls_prof_wR_expected      0.0705\n"
    "_refine_special_details           \n"
    ";\n"
    " ? \n"
    ";\n"
    "\n"
    "_pd_proc_2theta_range_min             15.012\n"
    "_pd_proc_2theta_range_max             99.980\n"
    "_pd_proc_2theta_range_inc              0.020\n"
    "loop_\n"
    "     _pd_proc_wavelength            1.540560  1.544390\n"
    "\n"
    "_pd_proc_info_data_reduction      \n"
    ";\n"
    " ? \n"
    ";\n"
    "\n"
    "\n"
    "_pd_calibration_special_details\n"
    ";\n"
    "?\n"
    ";\n"
    "\n"
    "_refine_ls_structure_factor_coef  'Inet'\n"
    "_refine_ls_matrix_type            'full'\n"
    "_refine_ls_weighting_scheme       'sigma'\n"
    "_refine_ls_hydrogen_treatment     'noref'\n"
    "_refine_ls_extinction_method      'none'\n"
    "_refine_ls_extinction_coef        '?'\n"
    "_refine_ls_number_parameters         12\n"
    "_refine_ls_number_restraints          0\n"
    "_refine_ls_number_constraints     0\n"
    "_refine_ls_goodness_of_fit_all       1.50\n"
    "_refine_ls_shift/su_max            0.1200\n"
    "_refine_ls_shift/su_mean           0.0300\n"
    "\n"
    "_computing_data_collection      ?\n"
    "_computing_cell_refinement      'TORVAL, local Rietveld program'\n"
    "_computing_data_reduction       'NORDAX, local program'\n"
    "_computing_structure_solution   ?\n"
    "_computing_structure_refinement 'TORVAL, local Rietveld program'\n"
    "_computing_molecular_graphics   ?\n"
    "_computing_publication_material 'TORVAL, local Rietveld program'\n"
    "\n"
    "\n"
    "data_Quartzlow\n"
    "\n"
    "_chemical_name_systematic\n"
    ";\n"
    "?\n"
    ";\n"
    "\n"
    "_chemical_name_common           ?\n"
    "_chemical_melting_point         ?\n"
    "_chemical_formula_moiety        ?\n"
    "_chemical_formula_sum           ?\n"
    "_chemical_formula_weight            180.25\n"
    "\n"
    "\n"
    "_symmetry_cell_setting            'Hexagonal'\n"
    "_symmetry_space_group_name_H-M    'P3221'\n"
    "_symmetry_int_tables_number       ?\n"
    "_symmetry_space_group_name_Hall   ?\n"
    "\n"
    "loop_\n"
    " _symmetry_equiv_pos_as_xyz\n"
    "@OPERATORS@"
    "\n"
    "_cell_length_a                        4.91340(12)\n"
    "_cell_length_b                        4.91340(12)\n"
    "_cell_length_c                        5.40520(15)\n"
    "_cell_angle_alpha                     @ALPHA@\n"
    "_cell_angle_beta                      @BETA@\n"
    "_cell_angle_gamma                     @GAMMA@\n"
    "_cell_volume                          @VOLUME@\n"
    "_cell_formula_units_Z                 6\n"
    "_cell_measurement_temperature       293.00\n"
    "\n"
    "_pd_proc_ls_pref_orient_corr\n"
    ";\n"
    "I~corr~ = I~obs~/[P^2^cos^2^\\a + P^-1^sin^2^\\a]^3/2^\n"
    "(Dollase (1986) J. Appl. Cryst. 19, 267)\n"
    ";\n"
    "_exptl_crystal_density_meas      ?\n"
    "_exptl_crystal_density_diffrn      @DENSITY@\n"
    "_exptl_crystal_density_method    ?\n"
    "_exptl_crystal_F_000                90.0\n"
    "_exptl_absorpt_coefficient_mu       9.71\n"
    "_exptl_absorpt_correction_type   cylinder\n"
    "_exptl_absorpt_correction_T_min  0.950\n"
    "_exptl_absorpt_correction_T_max  0.990\n"
    "\n"
    "\n"
    "loop_\n"
    "     _atom_site_label         \n"
    "     _atom_site_fract_x       \n"
    "     _atom_site_fract_y       \n"
    "     _atom_site_fract_z       \n"
    "     _atom_site_occupancy     \n"
    "     _atom_site_U_iso_or_equiv\n"
    "     _atom_site_adp_type      \n"
    "     _atom_site_type_symbol   \n"
    "@ATOMS@"
    " \n"
    " \n"
    " \n"
    "\n"
    "loop_\n"
    "     _atom_site_aniso_label       \n"
    "     _atom_site_aniso_U_11        \n"
    "     _atom_site_aniso_U_22        \n"
    "     _atom_site_aniso_U_33        \n"
    "     _atom_site_aniso_U_12        \n"
    "     _atom_site_aniso_U_13        \n"
    "     _atom_site_aniso_U_23        \n"
    "@ANISO@"
    " \n"
    " \n"
    " \n";

void Replace(std::string& text, std::string_view key, std::string_view value) {
  const auto at = text.find(key);
  ASSERT_NE(at, std::string::npos) << key;
  text.replace(at, key.size(), value);
}

TEST(StructureCifTest, RefinedQuartzBlocksAsFarAsTheGeometryLoops) {
  ScratchDir dir;
  ConsoleCapture capture;
  ASSERT_EQ(WriteStructureCif(Path(DataPath("reports/quartz_refined.par")), Path(dir / "quartz.cif")), 0);
  const std::string file = ReadFileBytes(dir / "quartz.cif");
  std::string expected = kQuartzCif;
  // The operators of P 32 2 1 in the order of the space-group library (the set is checked
  // against gemmi by tools/check_report_cifs.py).
  Replace(expected, "@OPERATORS@",
          "  'x,y,z'\n  '-y,x-y,z+2/3'\n  '-x+y,-x,z+1/3'\n  'y,x,-z'\n  'x-y,-y,-z+1/3'\n  '-x,-x+y,-z+2/3'\n");
  // Angles without e.s.d.s are the value alone at five decimals.
  for (const char* key : {"@ALPHA@", "@BETA@"}) Replace(expected, key, ValueWithEsdText(90.0f, 0.0f, 5));
  Replace(expected, "@GAMMA@", ValueWithEsdText(120.0f, 0.0f, 5));
  // V = a^2 c sin(120) = 113.007; sigma(V)/V = 2(0.00012/4.9134) + 0.00015/5.4052.
  Replace(expected, "@VOLUME@", "113.007(9)");
  // 180.253 / 113.007 / 0.6023.
  Replace(expected, "@DENSITY@", "2.648");
  // U(Si) = 0.6 / (8 pi^2) with an e.s.d. below the third decimal; U(O) from the betas
  // through the metric (values and e.s.d.s: tools/check_report_cifs.py).
  Replace(expected, "@ATOMS@",
          "Si1   .4697(2)  .0000  .6667  .500  .008 Uiso  Si\n"
          "O1    .4135(3)  .2669(4)  .2142(2)  1.000  .009 Uani  O \n");
  // TABL asks for U: U_jk = beta_jk / (2 pi^2 a*_j a*_k).
  Replace(expected, "@ANISO@", "O1      .0101(5) .0083(4) .0089(4) .00459(18) -.0012(2) -.0023(2) \n");
  EXPECT_EQ(file.substr(0, expected.size()), expected);
  if (const char* dump = std::getenv("TORVAL_CIF_DUMP")) {
    std::ofstream(dump, std::ios::binary) << file;
  }
}

}  // namespace
}  // namespace torval
