/*
 * Checks the two CIF writers, one for the structure and one for the powder pattern, from working
 * copies built in scratch directories. Layout is checked first, by comparing lines or whole files
 * with literal text; numbers are checked after that, by parsing the written CIF again and
 * comparing it with reference files within tolerances. Helpers run a writer and gather its status,
 * file and console lines, while small parsers pick out items, blocks and loop rows. Tests that
 * pass bare file names first make the scratch directory the current one, which is state shared by
 * the whole process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "distances/value_with_esd.h"
#include "reports/powder_cif.h"
#include "distances/cif_bond_loop.h"
#include "records/record_test_support.h"
#include "reports/structure_cif.h"
#include "support/test_support.h"

namespace torval {
namespace {

using test::DataPath;
using test::ReadFileBytes;
using test::ScratchDir;
using test::WriteFileBytes;
using test::Path;

// Produces CRLF lines closed by an END record, so the cases list only the records that matter to
// them.
std::string Records(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text + "END\r\n";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Blank lines are kept as empty strings, which the checks by position rely on. A final newline
  // adds no extra empty line at the end.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Makes a directory the current one while alive.
class CurrentDir {
 public:
  // The old directory is stored before the change, since the destructor needs it to go back.
  // Declare the object after its ScratchDir: locals are destroyed in reverse order, so the process
  // leaves the directory before the ScratchDir object ends.
  explicit CurrentDir(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDir() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// The member order matters, because the geometry test builds one of these by position from a
// status, a text, its lines and an empty console.
struct CifRun {
  int status = -1;
  std::string file;
  std::vector<std::string> lines;
  std::vector<std::string> console;
};

CifRun WriteCif(const ScratchDir& dir, const std::vector<std::string>& records) {
  EXPECT_TRUE(WriteFileBytes(dir / "work.par", Records(records)));
  // The capture must be in place before the writer runs, as its lines are the only record of what
  // was printed.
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
    // The blank after the tag keeps a longer tag from matching: _diffrn_source must not return the
    // line of _diffrn_source_target. Matching starts in column 1, so an indented tag has to be
    // passed with its leading blanks. The first match wins.
    if (line.starts_with(tag) && (line.size() == tag.size() || line[tag.size()] == ' ')) return line;
  }
  return {};
}

bool HasLine(const CifRun& run, std::string_view text) {
  for (const auto& line : run.lines) {
    // Compares whole lines, so trailing blanks and column widths count.
    if (line == text) return true;
  }
  return false;
}

// The global block and the phase block of the refined quartz working copy, as far as the
// bond and angle loops.
const char* const kQuartzCif =
    "data_global\n"
    "\n"
    "_publ_section_title    'Quartz refinement 1'\n"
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
    "_diffrn_source_target             ?\n"
    "_diffrn_measurement_device_type   ?\n"
    "_diffrn_detector                  ?\n"
    "_diffrn_detector_type             ?\n"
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
    "_refine_ls_extinction_coef        ?\n"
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
    "_chemical_formula_sum           'O2 Si0.5'\n"
    "_chemical_formula_weight             46.04\n"
    "\n"
    "\n"
    "_symmetry_cell_setting            trigonal\n"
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
    "_cell_formula_units_Z                 3\n"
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

// Changes the first occurrence only, and each key stands once in the expected text. ASSERT_NE
// needs a function returning void and leaves only this function, so the calling test goes on after
// a failure and then fails in its comparison as well.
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
  // The keys between @ signs are filled in below, so each computed value stands beside its
  // derivation. For the volume, the relative errors 4.88e-5 and 2.78e-5 add up to 7.66e-5; times
  // 113.007 that is 0.0087, written as (9) in the third decimal.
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
  // The cell holds 0.5 x 3 Si (site 3a) and 6 O: Z is the site multiplicities' divisor 3, the
  // formula unit Si0.5 O2 weighs 46.04 (formula and values: tools/check_report_cifs.py);
  // 3 x 46.04 / 113.007 / 0.6023.
  Replace(expected, "@DENSITY@", "2.029");
  // U(Si) = 0.6 / (8 pi^2) with an e.s.d. below the third decimal; U(O) from the betas
  // through the metric (values and e.s.d.s: tools/check_report_cifs.py).
  Replace(expected, "@ATOMS@",
          "Si1   .4697(2)  .0000  .6667  .500  .008 Uiso  Si\n"
          "O1    .4135(3)  .2669(4)  .2142(2)  1.000  .009 Uani  O \n");
  // TABL asks for U: U_jk = beta_jk / (2 pi^2 a*_j a*_k).
  Replace(expected, "@ANISO@", "O1      .0101(5) .0083(4) .0089(4) .00459(18) -.0012(2) -.0023(2) \n");
  // Only the start of the file is compared; the bond and angle loops after it are left to the
  // geometry test. If the file is shorter than the expected text, substr returns what there is and
  // the comparison fails.
  EXPECT_EQ(file.substr(0, expected.size()), expected);
  // When the variable is set, the CIF is also written to the path it names. Without it nothing is
  // written, and the test's result does not depend on it.
  if (const char* dump = std::getenv("TORVAL_CIF_DUMP")) {
    std::ofstream(dump, std::ios::binary) << file;
  }
}


TEST(StructureCifTest, GlobalDefaultsWithoutResultRecords) {
  ScratchDir dir;
  // The records hold a title, a symmetry, a cell and PHMW, but no JOBT, SAMP, RVAL, CIF1 or CIF2.
  // Every value in the table below is therefore a default of the writer.
  const CifRun run = WriteCif(dir, {"TITL      Alumina run 3", "SPGR      P 1", "CELL      3 4 5 90 90 90",
                                    "PHMW      0 1 0 0"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(ItemLine(run, "_publ_section_title"), "_publ_section_title    'Alumina run 3'");
  // An empty expected line means the item must be absent, because ItemLine returns an empty string
  // when it finds nothing. That is how the expected wR factor is checked: it has no default and no
  // line. The wavelength tag is indented in the file, so its key has the same blanks.
  const std::vector<std::pair<const char*, const char*>> items = {
      {"_pd_spec_size_axial", "_pd_spec_size_axial               10.000"},
      {"_pd_spec_size_thick", "_pd_spec_size_thick                0.100"},
      {"_pd_spec_mount_mode", "_pd_spec_mount_mode           'transmission' "},
      {"_pd_spec_shape", "_pd_spec_shape                'flat_sheet'   "},
      {"_diffrn_ambient_temperature", "_diffrn_ambient_temperature        295"},
      {"_diffrn_radiation_monochromator", "_diffrn_radiation_monochromator   'none'         "},
      {"_pd_meas_number_of_points", "_pd_meas_number_of_points             1"},
      {"_pd_meas_2theta_range_inc", "_pd_meas_2theta_range_inc              1.000"},
      {"_pd_proc_ls_profile_function", "_pd_proc_ls_profile_function    'pseudo-Voigt'        "},
      {"_pd_proc_ls_prof_R_factor", "_pd_proc_ls_prof_R_factor         0.0000"},
      {"_pd_proc_ls_prof_wR_expected", ""},
      {"_refine_ls_goodness_of_fit_all", "_refine_ls_goodness_of_fit_all       0.00"},
      {"_refine_ls_number_parameters", "_refine_ls_number_parameters          0"},
      {"     _pd_proc_wavelength", "     _pd_proc_wavelength            1.540510  1.540510"},
  };
  for (const auto& [tag, line] : items) EXPECT_EQ(ItemLine(run, tag), line) << tag;
  // No atom types, no operators and no atoms: no loops for them (a loop without rows is no loop).
  for (const char* tag : {"_atom_type_symbol", "_symmetry_equiv_pos_as_xyz", "_atom_site_label", "_geom_bond"}) {
    // This is a plain substring search over the file, so _geom_bond rules out every tag that
    // begins with it.
    EXPECT_EQ(run.file.find(tag), std::string::npos) << tag;
  }
  // Without a PHTI record the block is named after the phase number; the phase title would name it
  // otherwise, as Quartz low becomes data_Quartzlow in a later case.
  EXPECT_TRUE(HasLine(run, "data_1"));
  EXPECT_EQ(run.console, std::vector<std::string>{"    0 XYZ records read"});
}

// The title keeps its inner blanks and loses its trailing ones; a quote inside it that would
// end a quoted string chooses the other quote, or a text field when both would.
TEST(StructureCifTest, TitleKeepsItsInnerBlanks) {
  struct Case {
    const char* titl;
    std::vector<std::string> lines;  // from the title line on
  };
  // The title begins in column 11 of the record, so the two extra blanks before PbSO4 belong to
  // it. The quote in Quartz's is followed by a letter and cannot end the string, so single quotes
  // stay. In students' it is followed by a blank, which calls for double quotes. When both kinds
  // would end the string, the title becomes a text field between lines that begin with a
  // semicolon.
  const Case cases[] = {
      {"TITL        PbSO4  X-ray,  run 2      ", {"_publ_section_title    '  PbSO4  X-ray,  run 2'", ""}},
      {"TITL      ", {"_publ_section_title    ''", ""}},
      {"TITL      Quartz's 2nd run", {"_publ_section_title    'Quartz's 2nd run'", ""}},
      {"TITL      the students' quartz", {"_publ_section_title    \"the students' quartz\"", ""}},
      {"TITL      quartz 'low'", {"_publ_section_title    \"quartz 'low'\"", ""}},
      {"TITL      a'b \"c\"", {"_publ_section_title    'a'b \"c\"'", ""}},
      {"TITL      the students' \"low\" quartz", {"_publ_section_title", ";the students' \"low\" quartz", ";", ""}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const CifRun run = WriteCif(dir, {c.titl, "SPGR      P 1", "CELL      3 4 5 90 90 90"});
    ASSERT_EQ(run.status, 0) << c.titl;
    // The title is the third line, after data_global and a blank one, hence the offset of 2. The
    // size is asserted first so that the iterators below stay inside the vector.
    ASSERT_GE(run.lines.size(), 2 + c.lines.size());
    EXPECT_EQ(std::vector<std::string>(run.lines.begin() + 2, run.lines.begin() + 2 + static_cast<long>(c.lines.size())),
              c.lines)
        << c.titl;
  }
}

TEST(StructureCifTest, WordTablesAndRefinementValues) {
  struct Case {
    std::vector<std::string> records;
    std::vector<std::string> lines;
  };
  // The RVAL case ties its numbers together: 10.0000 percent becomes 0.1000, the root of 4.0000 is
  // the goodness of fit 2.00, and 0.1000 / 2.00 gives the expected 0.0500. In CIF1 the shift
  // -0.350 is written without its sign. The point count is the range over the step plus one: (100
  // - 10) / 0.02 + 1 = 4501, and (90 - 15) / 0.02142 + 1 = 3502.4, written as 3502. With two
  // points merged, the step 0.040 goes back to a measured 0.020.
  const std::vector<Case> cases = {
      {{"SAMP      295 0 0 0 0 10 10 0.1"},
       {"_diffrn_radiation_monochromator   'none'         ", "_pd_spec_mount_mode           'reflection'   ",
        "_pd_spec_shape                'flat_sheet'   "}},
      {{"SAMP      295 0 9 9 9 10 10 0.1"},
       {"_diffrn_radiation_monochromator   'Si(111)'      ", "_pd_spec_mount_mode           'transmission' ",
        "_pd_spec_shape                'irregular'    "}},
      {{"JOBT      0 6 1 0 0 0 0 1"},
       {"_pd_proc_ls_profile_function    'split pseudo-Voigt'  ", "_pd_proc_ls_background_function 'Polynomial'   "}},
      {{"RVAL        12  4501   45    8.0000   10.0000    4.0000    3.0000    0.0000    2"},
       {"_pd_proc_ls_prof_wR_factor        0.1000", "_pd_proc_ls_prof_wR_expected      0.0500",
        "_refine_ls_goodness_of_fit_all       2.00", "_refine_ls_number_restraints          2"}},
      {{"CIF1          -0.350     0.020     0.900     0.950"},
       {"_refine_ls_shift/su_max            0.3500", "_refine_ls_shift/su_mean           0.0200",
        "_exptl_absorpt_correction_T_min  0.900"}},
      {{"CIF2        10.00000 100.00000   0.02000  10.00000 100.00000   0.02000"},
       {"_pd_meas_number_of_points          4501"}},
      // A pattern at 0.02 with a gap: its mean step (field 3) counts its lines, the measured step
      // of the refined points (field 6) is the step written, over the points JOBT field 8 merges.
      {{"CIF2        15.00000  90.00000   0.02142  15.00000  90.00000   0.02000"},
       {"_pd_meas_number_of_points          3502", "_pd_meas_2theta_range_inc              0.020",
        "_pd_proc_2theta_range_inc              0.020"}},
      {{"JOBT      0 1 1 -1 0 0 0 2", "CIF2        15.00000  90.00000   0.02142  15.01000  89.99000   0.04000"},
       {"_pd_meas_2theta_range_inc              0.020", "_pd_proc_2theta_range_inc              0.040"}},
      // A zero step gives no count of points.
      {{"CIF2        10.00000 100.00000   0.00000  10.00000 100.00000   0.00000"},
       {"_pd_meas_number_of_points         ?"}},
      {{"JOBT      0 1 1 -1 0 2 0 1", "CNOM       O        0.0470    0.0320", "CNOM      Si        0.2440    0.3300",
        "XYZ       Si1     2  0.1 0.2 0.3 1.0 1.0"},
       {"   O  O   0.0470  0.0320 'International Tables for Crystallography (Vol. IV)'",
        "   Si Si  0.2440  0.3300 'International Tables for Crystallography (Vol. IV)'",
        "Si1   .1000  .2000  .3000  1.000  .013 Uiso  Si"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<std::string> records = c.records;
    // The shared phase follows the records of the case, so an XYZ record may stand before the PHNA
    // that counts it, as in the last case. The other cases announce one atom and have none, which
    // still has to end with status 0.
    records.insert(records.end(), {"PHNA      1", "SPGR      P 1", "CELL      3 4 5 90 90 90"});
    const CifRun run = WriteCif(dir, records);
    EXPECT_EQ(run.status, 0);
    // The whole file is printed on failure, since a line that is not found says nothing about what
    // was written instead.
    for (const auto& line : c.lines) EXPECT_TRUE(HasLine(run, line)) << line << "\n" << run.file;
  }
}

TEST(StructureCifTest, PhaseBlockItems) {
  struct Case {
    std::vector<std::string> records;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  };
  // A volume of 1000 keeps the arithmetic easy to follow: an e.s.d. of 0.0002 on a is 2e-5 of 10,
  // which makes 0.02 of the volume, written as 1000.00(2).
  const std::string cubic = "CELL      10 10 10 90 90 90";
  // Isotropic values are written as U = B / (8 pi^2), with 8 pi^2 = 78.96. So B of 2.0 gives .025,
  // 1.0 gives .013 and 0.5 gives .006. The fourth field of TABL picks between betas (1) and U
  // values (2) for the anisotropic loop, which is why some cases carry that record.
  const std::vector<Case> cases = {
      // Relative e.s.d.s of the cell add up: 2e-5 of 1000.
      {{"SPGR      P 1", cubic, "SDCE      0.0002 0 0 0 0 0"}, {"_cell_volume                          1000.00(2)"}, {}},
      // The crystal system of the group, in lower case; from the cell when the symbol has none.
      {{"PHTI      Quartz low", "SPGR      P 1", cubic}, {"data_Quartzlow", "_symmetry_cell_setting            triclinic"}, {}},
      {{"SPGR      R -3 M", "CELL      5 5 12 90 90 120"}, {"_symmetry_cell_setting            trigonal"}, {}},
      {{"SPGR      R -3 M R", "CELL      5 5 5 80 80 80"}, {"_symmetry_cell_setting            trigonal"}, {}},
      {{"SPGR      P 63/m m c", "CELL      5 5 12 90 90 120"}, {"_symmetry_cell_setting            hexagonal"}, {}},
      {{"SPGR      Q 9", cubic}, {"_symmetry_cell_setting            cubic"}, {}},
      // Without atoms the cell's mass from PHMW is one formula unit per cell.
      {{"SPGR      P 21/c", "CELL      5 6 7 90 100 90", "PHMW      4 100 20 50"},
       {"_symmetry_space_group_name_H-M    'P21/c'", "_symmetry_cell_setting            monoclinic",
        "_cell_formula_units_Z                 1", "_chemical_formula_weight            100.00",
        "_exptl_absorpt_coefficient_mu       2.00", "_exptl_crystal_F_000                50.0"},
       {}},
      // Sites count as the special-position search counts them: in a = 5 A, Si 0.015 A from its
      // image across the 2-fold axis lies on it (one position), O 0.025 A from its image does not.
      {{"SPGR      P 1 2 1", "CELL      5 6 7 90 100 90", "XYZ       Si     14  0.0015 0.3 0 1.0 1.0",
        "XYZ       O       8  0.0025 0.1 0 1.0 1.0"},
       {"_cell_formula_units_Z                 1", "_chemical_formula_sum           'O2 Si'"},
       {}},
      // An uninterpretable symbol gives x,y,z for every operator line.
      {{"SPGR      Q 9", cubic, "PHMW      2 1 0 0"}, {"  'x,y,z'"}, {"\n  ?\n"}},
      {{"SPGR      P 1", cubic, "ASYM      1.0"}, {}, {"_pd_proc_ls_pref_orient_corr"}},
      {{"SPGR      P 1", cubic, "ASYM      1.1"}, {"_pd_proc_ls_pref_orient_corr", "(Dollase (1986) J. Appl. Cryst. 19, 267)"}, {}},
      // Labels closed up; B of 1.0 is U 0.013 at three decimals; BISO and SDBI pair with the
      // atoms by order, so the first atom takes them.
      {{"SPGR      P 1", cubic, "XYZ       O  1    8  0.1 0.2 0.3 1.0 1.0", "XYZ       Si 1   14  0.1 0.2 0.3 1.0 1.0",
        "XYZ       O 12    8  0.1 0.2 0.3 1.0 1.0", "XYZ       Fe1    26  0.1 0.2 0.3 1.0 0.5", "BISO      Fe1        2.0",
        "SDBI      O  1       0.0"},
       {"O1    .1000  .2000  .3000  1.000  .025 Uiso  O ", "Si1   .1000  .2000  .3000  1.000  .013 Uiso  Si",
        "O12   .1000  .2000  .3000  1.000  .013 Uiso  O ", "Fe1   .1000  .2000  .3000  1.000  .006 Uiso  Fe"},
       {}},
      // beta11 = 0 with beta22 set: Uiso, yet a row in the anisotropic loop (betas as they stand).
      {{"SPGR      P 1", cubic, "TABL      4 1 4 1", "XYZ       A1      1  0.1 0.2 0.3 1.0 1.0",
        "BETA      A1         0 0.01 0 0 0 0"},
       {"A1    .1000  .2000  .3000  1.000  .013 Uiso  H ", "A1      .0000 .0100 .0000 .0000 .0000 .0000 "},
       {}},
      // Only beta11: Uiso, and no anisotropic loop, as it would have no row.
      {{"SPGR      P 1", cubic, "XYZ       A1      1  0.1 0.2 0.3 1.0 1.0", "BETA      A1         0.01 0 0 0 0 0"},
       {},
       {"_atom_site_aniso_label"}},
      // Betas (TABL asks for them) go under the beta tags, never under the U tags.
      {{"SPGR      P 1", cubic, "TABL      4 1 4 1", "XYZ       A1      1  0.1 0.2 0.3 1.0 1.0",
        "BETA      A1         0.01 0.01 0.01 0 0 0"},
       {"     _atom_site_aniso_beta_11     ", "     _atom_site_aniso_beta_23     ",
        "A1      .0100 .0100 .0100 .0000 .0000 .0000 "},
       {"_atom_site_aniso_U_"}},
      // U from beta for a cubic cell of 5 A: 0.01 * 25 / (2 pi^2).
      {{"SPGR      P 1", "CELL      5 5 5 90 90 90", "TABL      4 1 5 2", "XYZ       A1      1  0.1 0.2 0.3 1.0 0.0",
        "BETA      A1         0.01 0.01 0.01 0 0 0"},
       {"A1      .01267 .01267 .01267 .00000 .00000 .00000 "},
       {}},
      // All betas within 1e-5 of zero: no anisotropic loop.
      {{"SPGR      P 1", cubic, "XYZ       A1      1  0.1 0.2 0.3 1.0 1.0", "BETA      A1         0.000001 0 0 0 0 0"},
       {},
       {"loop_\n     _atom_site_aniso_label"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const CifRun run = WriteCif(dir, c.records);
    EXPECT_EQ(run.status, 0) << run.file;
    // Wanted lines must match in full, while unwanted texts must not occur anywhere in the file,
    // even inside a longer line. That allows a case to rule out a group of tags such as
    // _atom_site_aniso_U_ by its common start.
    for (const auto& line : c.lines) EXPECT_TRUE(HasLine(run, line)) << line << "\n" << run.file;
    for (const auto& text : c.absent) EXPECT_EQ(run.file.find(text), std::string::npos) << text << "\n" << run.file;
  }
}

TEST(StructureCifTest, FewerAtomsThanAnnounced) {
  ScratchDir dir;
  // Five atoms are announced and three exist. The first phase takes the three, and the second
  // finds none left although it announces one.
  const CifRun run = WriteCif(dir, {"JOBT      0 1 2 -1 0 0 0 1", "PHNA      5", "SPGR      P 1", "CELL      3 3 3 90 90 90",
                                    "XYZ       A1      1  0.1 0.2 0.3 1.0 1.0", "XYZ       A2      1  0.1 0.2 0.3 1.0 1.0",
                                    "XYZ       A3      1  0.1 0.2 0.3 1.0 1.0", "PHNA      1", "SPGR      P 1",
                                    "CELL      3 3 3 90 90 90"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, (std::vector<std::string>{"    3 XYZ records read", "    0 XYZ records read"}));
  // The second block shows that a shortage of atoms does not stop the file.
  EXPECT_TRUE(HasLine(run, "data_2"));
}

TEST(StructureCifTest, MissingCellOrSpgrEndsTheFileAfterTheFormulaWeight) {
  for (const char* missing : {"CELL", "SPGR"}) {
    ScratchDir dir;
    std::vector<std::string> phase2 = {"PHNA      0", "SPGR      P 1", "CELL      3 3 3 90 90 90"};
    // Removes the one record under test from an otherwise complete second phase. Phase 1 keeps
    // both records, so only phase 2 can fail.
    std::erase_if(phase2, [&](const std::string& r) { return r.starts_with(missing); });
    std::vector<std::string> records = {"JOBT      0 1 2 -1 0 0 0 1", "PHNA      0", "SPGR      P 1", "CELL      3 3 3 90 90 90"};
    records.insert(records.end(), phase2.begin(), phase2.end());
    const CifRun run = WriteCif(dir, records);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console.back(), std::string(" ") + missing + " record missing. Program terminated");
    // The second block is begun before the absent record stops the run, so the file ends inside
    // it, right after the formula weight. The weight of 1.00 and the unknown formula come from a
    // phase without atoms and without a PHMW record.
    EXPECT_TRUE(run.file.ends_with("data_2\n\n_chemical_name_systematic\n;\n?\n;\n\n"
                                   "_chemical_name_common           ?\n"
                                   "_chemical_melting_point         ?\n"
                                   "_chemical_formula_moiety        ?\n"
                                   "_chemical_formula_sum           ?\n"
                                   "_chemical_formula_weight              1.00\n\n"))
        << run.file;
    EXPECT_TRUE(HasLine(run, "data_1"));
    // Neither phase may have geometry loops: the first has no atoms, and the second stops before
    // that point.
    EXPECT_EQ(run.file.find("_geom_"), std::string::npos);
  }
}

TEST(StructureCifTest, UnloadableWorkingCopyLeavesTheCifAlone) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / "out.cif", "old\n"));
  ConsoleCapture capture;
  EXPECT_EQ(WriteStructureCif(Path(dir / "missing.par"), Path(dir / "out.cif")), 1);
  // The message is the bare text, with neither a path nor a code, and the older CIF keeps its
  // contents because the load fails before the output is touched.
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{" Error opening parfile "});
  EXPECT_EQ(ReadFileBytes(dir / "out.cif"), "old\n");
}

// A CIF that cannot be written leaves the old file as it was; the console line names the file
// and the system's reason.
TEST(StructureCifTest, UnwritableCifSaysWhy) {
  struct Case {
    const char* name;
    bool folder;   // out.cif is a folder
    rlim_t limit;  // the file-size limit, 0 for none
    std::string line;  // the console line, after the file's path
  };
  // The first case fails when the CIF is opened, the second while it is written. The limit of 1000
  // bytes lets the old four-byte file be prepared but is far below the size of the quartz CIF.
  const Case cases[] = {
      {"a folder in the way", true, 0, ": it is a folder"},
      {"the disk takes too little", false, 1000, ": File too large"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const auto out = dir / "out.cif";
    if (c.folder) {
      std::filesystem::create_directory(out);
    } else {
      ASSERT_TRUE(WriteFileBytes(out, "old\n"));
    }
    ConsoleCapture capture;
    int status = 0;
    {
      // The optional lives only in this block, so the limit covers the writer alone and is gone
      // before the checks below. It stays empty for the folder case, where a limit of 0 stands for
      // none.
      std::optional<test::FileSizeLimit> limit;
      if (c.limit > 0) limit.emplace(c.limit);
      status = WriteStructureCif(Path(DataPath("reports/quartz_refined.par")), Path(out));
    }
    EXPECT_EQ(status, 1) << c.name;
    // The two failures have different wording: a folder in the way is an opening error, and
    // running out of space is a writing error.
    const std::string what = c.folder ? " Error opening CIF file " : " Error writing CIF file ";
    EXPECT_EQ(capture.Lines().back(), what + out.string() + c.line) << c.name;
    // The old text must still be there after a write that broke off halfway, so a partly written
    // CIF must not replace it. With a folder in the way there is no old file to compare.
    if (!c.folder) {
      EXPECT_EQ(ReadFileBytes(out), "old\n") << c.name;
    }
  }
}

TEST(StructureCifTest, ShowStructureWritesThePercentFileInTheProjectDirectory) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / "%quartz.par", ReadFileBytes(DataPath("reports/quartz_refined.par"))));
  // The names passed below have no directory part, so they resolve against the scratch directory
  // only while this object is alive.
  CurrentDir here(dir.path());
  PathText work, base, cif;
  work.Assign("%quartz.par");
  base.Assign("quartz");
  ConsoleCapture capture;
  EXPECT_EQ(ShowStructure(work, base, cif), 0);
  // The CIF's name is an output of the call, built from the base name with a percent sign in
  // front, and not from the name of the working copy.
  EXPECT_EQ(cif.Str(), "%quartz.cif");
  EXPECT_TRUE(ReadFileBytes(dir / "%quartz.cif").starts_with("data_global\n"));
}

// Labels with inner blanks are closed up in the geometry loops as in the atom-site loop, so
// that every row keeps its number of values.
TEST(StructureCifTest, GeometryLoopsCloseUpLabels) {
  ScratchDir dir;
  std::string par = ReadFileBytes(DataPath("reports/quartz_refined.par"));
  // Each pair has ten characters on both sides, six blanks and a four-column label, so the
  // replacement moves nothing in the fixed columns of the records. The search goes on from at + 1,
  // and a replaced label no longer matches its old form.
  for (const auto& [from, to] : {std::pair{"      Si1 ", "      Si 1"}, std::pair{"      O1  ", "      O  1"}}) {
    for (auto at = par.find(from); at != std::string::npos; at = par.find(from, at + 1)) par.replace(at, 10, to);
  }
  // Proves that the labels really were changed. Without this check, a data file with another
  // layout would let the test pass on labels that never had blanks inside.
  ASSERT_NE(par.find("XYZ       Si 1"), std::string::npos);
  ASSERT_TRUE(WriteFileBytes(dir / "blanks.par", par));
  ConsoleCapture capture;
  ASSERT_EQ(WriteStructureCif(Path(dir / "blanks.par"), Path(dir / "blanks.cif")), 0);
  const std::string file = ReadFileBytes(dir / "blanks.cif");
  // Counting the values shows why the blanks matter: an angle row has seven and a bond row five,
  // and a label such as O  1 would split in two and shift the rest of its row.
  EXPECT_NE(file.find("\nO1 Si1 O1 109.24(11) 2_655 6_655 ?"), std::string::npos) << file;
  EXPECT_NE(file.find("\nSi1 O1 1.6132(15) 2_655 ?"), std::string::npos) << file;
  // The spaced forms must not be left anywhere in the file, the atom-site loop included.
  EXPECT_EQ(file.find("Si 1"), std::string::npos);
  EXPECT_EQ(file.find("O  1"), std::string::npos);
}

TEST(StructureCifTest, CloseUpAtomLabel) {
  // Inner blanks move to the end, so a label keeps its four columns: O 12 becomes O12 with one
  // blank after it. Labels that are all blank or completely filled stay as they are.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"O  1", "O1  "}, {"Si 1", "Si1 "}, {"O 12", "O12 "}, {"Fe1 ", "Fe1 "}, {"    ", "    "}, {"Ab12", "Ab12"}};
  for (const auto& [in, out] : cases) {
    LabelText label;
    label.Assign(in);
    EXPECT_EQ(std::string(CloseUpAtomLabel(label).View()), out) << in;
  }
}

// ---- Powder-data CIF ----

struct RawRun {
  int status = -1;
  std::string file;
  std::vector<std::string> console;
  // Shows what the writer did with the job integers, which it fills from JOBT or from defaults.
  JobIntegers job{};
};

// A null summary means that no summary file is made, which differs from an empty one: the writer
// then has to cope with its absence.
RawRun WriteRaw(const ScratchDir& dir, const std::vector<std::string>& records, const char* summary) {
  EXPECT_TRUE(WriteFileBytes(dir / "%scan.par", Records(records)));
  if (summary != nullptr) {
    EXPECT_TRUE(WriteFileBytes(dir / "%scan.sum", summary));
  }
  // The three names below are relative, so the directory has to change before the writer runs and
  // stay changed until it returns.
  CurrentDir here(dir.path());
  PathText work, sum, base, rcf;
  work.Assign("%scan.par");
  sum.Assign("%scan.sum");
  base.Assign("scan");
  ConsoleCapture capture;
  RawRun run;
  // No job record in these tests holds -7, so finding it afterwards proves that the writer left
  // the integers alone.
  run.job.fill(-7);
  run.status = WriteRawDataCif(work, sum, base, run.job, rcf);
  // The output name is checked only after success, since a refused run is not expected to have set
  // it.
  if (run.status == 0) {
    EXPECT_EQ(rcf.Str(), "%scan.rcf");
  }
  run.file = ReadFileBytes(dir / "%scan.rcf");
  run.console = capture.Lines();
  return run;
}

// Ends inside an open loop, so observed rows have to follow directly. The base name scan stands in
// it three times, and a test with another base name has to replace all three.
const char* const kRawHeader =
    "data_scan\n"
    "\n"
    "_pd_block_diffractogram_id     scan\n"
    "\n"
    "_pd_block_id     scan\n"
    "\n"
    "loop_\n"
    "_pd_proc_point_id\n"
    "_pd_proc_2theta_corrected\n"
    "_pd_proc_intensity_total\n"
    "_pd_proc_ls_weight\n";

// The file after the header: the observed rows, then the loop of the calculated counts.
std::string RawRows(std::string_view observed, std::string_view calculated) {
  // The blank line closes the observed loop, and the calculated counts follow in a loop of their
  // own with matching point numbers.
  return std::string(observed) + "\nloop_\n_pd_calc_point_id\n_pd_calc_intensity_total\n" + std::string(calculated);
}

TEST(PowderCifTest, RefinedQuartzSummary) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / "quartz.sum", ReadFileBytes(DataPath("reports/quartz.sum"))));
  CurrentDir here(dir.path());
  PathText base, rcf;
  base.Assign("quartz");
  JobIntegers job{};
  ConsoleCapture capture;
  ASSERT_EQ(WriteRawDataCif(Path(DataPath("reports/quartz_refined.par")), Path(dir / "quartz.sum"), base, job, rcf), 0);
  // The eight integers come back from the JOBT record of the working copy. The seventh is 0 here,
  // so the weights below are 1/Yobs and do not come from a variance column.
  EXPECT_EQ(job, (JobIntegers{0, 6, 1, -1, 0, 0, 0, 1}));
  std::string expected = kRawHeader;
  for (std::string_view from : {"scan"}) {
    // Each search begins again at the start of the text. It ends because quartz does not contain
    // scan, so every replacement leaves one occurrence fewer.
    for (auto at = expected.find(from); at != std::string::npos; at = expected.find(from)) expected.replace(at, from.size(), "quartz");
  }
  // The weight is 1/Yobs: 1/400 gives 0.2500E-02 and 1/123456 gives 0.8100E-05. The point with no
  // counts gets weight zero instead of a division by zero.
  expected += RawRows(
      "     1  15.000       400  0.2500E-02\n"
      "     2  15.020         0  0.0000E+00\n"
      "     3  15.040         1  0.1000E+01\n"
      "     4  15.060    123456  0.8100E-05\n",
      "     1       390\n"
      "     2        12\n"
      "     3         2\n"
      "     4    123400\n");
  EXPECT_EQ(ReadFileBytes(dir / "%quartz.rcf"), expected);
  if (const char* dump = std::getenv("TORVAL_RCF_DUMP")) {
    std::ofstream(dump, std::ios::binary) << ReadFileBytes(dir / "%quartz.rcf");
  }
}

TEST(PowderCifTest, WeightsFromTheVarianceColumn) {
  struct Case {
    const char* jobt;
    const char* summary;
    const char* rows;
    const char* calculated;
  };
  // With 2 in field 7 of JOBT the weight is one over the variance column: 1/250 gives 0.4000E-02,
  // and a variance of 0 gives weight 0. That column comes after one column per phase when there
  // are several, so with two phases the values 100 and 200 are skipped and 1/50 gives 0.2000E-01.
  // Without JOBT the 250 is ignored and 1/400 is used. Rows after an unreadable or blank line are
  // dropped without an error.
  const Case cases[] = {
      // One phase: the variance follows the background.
      {"JOBT      0 1 1 -1 0 0 2 1", " 20.000     400     390    380     250 0\n 20.020     100      90     80       0 0\n",
       "     1  20.000       400  0.4000E-02\n     2  20.020       100  0.0000E+00\n", "     1       390\n     2        90\n"},
      // Two phases: two phase columns, then the variance.
      {"JOBT      0 1 2 -1 0 0 2 1", " 20.000     400     390    380     100     200      50 0 0\n",
       "     1  20.000       400  0.2000E-01\n", "     1       390\n"},
      // Without JOBT: one phase, weights 1/Yobs.
      {nullptr, " 20.000     400     390    380     250 0\n", "     1  20.000       400  0.2500E-02\n", "     1       390\n"},
      // A line that does not read ends the rows; a blank line as well.
      {"JOBT      0 1 1 -1 0 0 0 1", " 20.000     400     390    380 0\n 20.0x0\n 20.040       4       4      4 0\n",
       "     1  20.000       400  0.2500E-02\n", "     1       390\n"},
      {"JOBT      0 1 1 -1 0 0 0 1", " 20.000     400     390    380 0\n\n 20.040       4       4      4 0\n",
       "     1  20.000       400  0.2500E-02\n", "     1       390\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<std::string> records;
    if (c.jobt != nullptr) records.push_back(c.jobt);
    const RawRun run = WriteRaw(dir, records, c.summary);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.file, std::string(kRawHeader) + RawRows(c.rows, c.calculated)) << c.summary;
    // Without a JOBT record the caller gets the writer's defaults back, and the -7 set beforehand
    // must be gone.
    if (c.jobt == nullptr) {
      EXPECT_EQ(run.job, kRawDataCifJobDefaults);
    }
  }
}

TEST(PowderCifTest, MissingSummaryFileIsCreatedEmpty) {
  ScratchDir dir;
  const RawRun run = WriteRaw(dir, {"JOBT      0 1 1 -1 0 0 0 1"}, nullptr);
  EXPECT_EQ(run.status, 0);
  // No points: the block without loops (a loop without rows is no loop).
  const std::string header = kRawHeader;
  // Cutting the header at loop_ leaves the data_ line and the two block identifiers, which is the
  // whole file expected when there are no points.
  EXPECT_EQ(run.file, header.substr(0, header.find("loop_")));
  // The summary file exists afterwards although the test never made it, so creating it is a side
  // effect of the call.
  EXPECT_TRUE(std::filesystem::exists(dir / "%scan.sum"));
}

TEST(PowderCifTest, Refusals) {
  struct Case {
    std::vector<std::string> records;
    const char* message;
  };
  // The first JOBT has a letter where a number belongs and is reported as unreadable. The second
  // asks for 11 phases with weights from the variance column, more than the summary file can
  // serve.
  const std::vector<Case> cases = {
      {{"JOBT      0 4 X"}, " ios JOBT     1"},
      {{"JOBT      0 1 11 -1 0 0 2 1"}, " Too many phases for the summary file:   11"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const RawRun run = WriteRaw(dir, c.records, " 20.000     400     390    380 0\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, std::vector<std::string>{c.message});
    // A refusal must leave no powder CIF with contents behind.
    EXPECT_TRUE(run.file.empty());
  }
  {
    // A JOBT record that does not read leaves the job integers as they were.
    ScratchDir dir;
    EXPECT_EQ(WriteRaw(dir, {"JOBT      0 4 X"}, nullptr).job[0], -7);
  }
  // From here on the writer is called directly with its own file names, because WriteRaw always
  // creates a working copy first.
  ScratchDir dir;
  CurrentDir here(dir.path());
  PathText work, sum, base, rcf;
  work.Assign("%none.par");
  sum.Assign("%none.sum");
  base.Assign("none");
  JobIntegers job{};
  ConsoleCapture capture;
  EXPECT_EQ(WriteRawDataCif(work, sum, base, job, rcf), 1);
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{" Error opening parfile %none.par"});
  // The working copy is loaded before the output is made, so a failed load must not leave even an
  // empty file.
  EXPECT_FALSE(std::filesystem::exists(dir / "%none.rcf"));
  // A file that cannot be written: the system's reason.
  ASSERT_TRUE(WriteFileBytes(dir / "%none.par", Records({"JOBT      0 1 1 -1 0 0 0 1"})));
  ASSERT_TRUE(WriteFileBytes(dir / "%none.sum", " 20.000     400     390    380 0\n"));
  // A folder with the output's name blocks the write while the working copy and the summary beside
  // it are both readable.
  std::filesystem::create_directory(dir / "%none.rcf");
  // The same capture still holds the line of the first failure. Without clearing it, the
  // comparison below would find two lines.
  capture.Clear();
  EXPECT_EQ(WriteRawDataCif(work, sum, base, job, rcf), 1);
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{" Error opening ciffile %none.rcf: it is a folder"});
}


// ---- Values against tools/check_report_cifs.py (gemmi, numpy) ----

std::vector<std::string> Tokens(const std::string& line) {
  // Splits at white space and knows nothing of quotes, so a quoted value with blanks becomes
  // several tokens. Callers that count tokens can only handle loops whose values have no blanks.
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// The lines of data block `name` of a CIF text.
std::vector<std::string> BlockLines(const std::string& text, const std::string& name) {
  std::vector<std::string> out;
  bool inside = false;
  for (const auto& line : SplitLines(text)) {
    // Every data_ line sets the state anew, so the block ends at the next one. The name has to
    // match exactly, and the data_ line itself is part of the result.
    if (line.starts_with("data_")) inside = line == "data_" + name;
    if (inside) out.push_back(line);
  }
  return out;
}

// The value text of `tag` in `block`: a single item, or with `row` the value in the loop row
// whose first value is `row` (a number: the row's position, from 1).
std::string CifValue(const std::vector<std::string>& block, const std::string& tag, const std::string& row) {
  // Looks at each line first as a single item and then as the start of a loop. An empty result
  // means that nothing was found, which the caller treats as a failure.
  for (std::size_t i = 0; i < block.size(); ++i) {
    const auto tokens = Tokens(block[i]);
    if (row.empty() && tokens.size() >= 2 && tokens[0] == tag) return tokens[1];
    if (block[i] != "loop_") continue;
    std::vector<std::string> tags;
    std::size_t j = i + 1;
    // The tags of a loop are lines with one token that begins with an underscore; their order
    // gives the column of each value. The index j stops at the first row.
    for (; j < block.size() && Tokens(block[j]).size() == 1 && Tokens(block[j])[0].starts_with("_"); ++j) {
      tags.push_back(Tokens(block[j])[0]);
    }
    const auto column = std::find(tags.begin(), tags.end(), tag);
    // The tag is not in this loop, so the outer search goes on to the next line.
    if (column == tags.end()) continue;
    int position = 0;
    for (; j < block.size(); ++j) {
      const auto values = Tokens(block[j]);
      // A line with another number of values, such as a blank one, ends the loop. Rows are
      // recognised by their count alone.
      if (values.size() != tags.size()) break;
      ++position;
      // The row is found by its first value or by its position, whichever fits first going down.
      // For a row key O1 only the label can match; for 2 it is the second row, unless an earlier
      // row begins with 2.
      if (values[0] == row || std::to_string(position) == row) return values[static_cast<std::size_t>(column - tags.begin())];
    }
  }
  return {};
}

// Drops the e.s.d., so 113.007(9) gives 113.007. Without a parenthesis find returns npos, and
// substr then keeps the whole text.
double CifNumber(const std::string& text) { return std::stod(text.substr(0, text.find('('))); }

TEST(CifValuesTest, RefinedQuartzAgreesWithIndependentValues) {
  ScratchDir dir;
  ConsoleCapture capture;
  ASSERT_EQ(WriteStructureCif(Path(DataPath("reports/quartz_refined.par")), Path(dir / "quartz.cif")), 0);
  // The same project with TABL asking for betas (K = 1).
  std::string betas = ReadFileBytes(DataPath("reports/quartz_refined.par"));
  const std::string tabl_u = "TABL          4    1    4    2";
  // The TABL record is replaced by its exact text, blanks included. The assertion stops the test
  // if the data file spells it differently, as the replacement would otherwise start from an
  // invalid position.
  ASSERT_NE(betas.find(tabl_u), std::string::npos);
  betas.replace(betas.find(tabl_u), tabl_u.size(), "TABL          4    1    4    1");
  ASSERT_TRUE(WriteFileBytes(dir / "betas.par", betas));
  ASSERT_EQ(WriteStructureCif(Path(dir / "betas.par"), Path(dir / "betas.cif")), 0);
  const std::string beta_cif = ReadFileBytes(dir / "betas.cif");
  if (const char* dump = std::getenv("TORVAL_CIF_BETA_DUMP")) {
    std::ofstream(dump, std::ios::binary) << beta_cif;
  }
  CurrentDir here(dir.path());
  // The summary is copied into the scratch directory, and the powder CIF is written under a
  // relative name, so it ends up there as well and can be read back below.
  ASSERT_TRUE(WriteFileBytes(dir / "quartz.sum", ReadFileBytes(DataPath("reports/quartz.sum"))));
  PathText base, rcf;
  base.Assign("quartz");
  JobIntegers job{};
  ASSERT_EQ(WriteRawDataCif(Path(DataPath("reports/quartz_refined.par")), Path(dir / "quartz.sum"), base, job, rcf), 0);
  const std::string structure = ReadFileBytes(dir / "quartz.cif");
  const std::string powder = ReadFileBytes(dir / "%quartz.rcf");

  std::ifstream values(DataPath("reports/quartz_cif_values.txt"));
  ASSERT_TRUE(values.is_open());
  int checked = 0;
  for (std::string line; std::getline(values, line);) {
    // Blank lines and lines beginning with # in the reference file hold no values.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string block, item;
    double expected = 0.0, tolerance = 0.0;
    in >> block >> item >> expected >> tolerance;
    // An item is either a tag alone or a tag, a colon and a row key. Without a colon the row stays
    // empty and CifValue looks for a single item.
    const auto colon = item.find(':');
    const std::string tag = item.substr(0, colon);
    const std::string row = colon == std::string::npos ? std::string() : item.substr(colon + 1);
    // "block#betas": the block of the CIF written with betas.
    const auto hash = block.find('#');
    // The block name picks the file: quartz is the block of the powder CIF, a name with # belongs
    // to the CIF written with betas, and other names belong to the structure CIF. The part after #
    // is cut off before the block is looked up; without # hash is npos and the name is kept whole.
    const std::string& cif = block == "quartz" ? powder : hash != std::string::npos ? beta_cif : structure;
    const auto lines = BlockLines(cif, block.substr(0, hash));
    const std::string text = CifValue(lines, tag, row);
    ASSERT_FALSE(text.empty()) << line;
    // The tiny addition lets an entry with a tolerance of zero pass despite rounding in the binary
    // numbers.
    EXPECT_NEAR(CifNumber(text), expected, tolerance + 1e-12) << line;
    ++checked;
  }
  // Guards against a reference file that holds only comments, which would pass without comparing a
  // single value.
  EXPECT_GT(checked, 0);
}

// A CIF number "value(esd)": the value, the e.s.d. in the value's units (negative when the
// text has none) and the value's decimals.
struct CifNumberText {
  double value = 0.0;
  // Negative means that the text had no e.s.d.; a real one cannot be negative, so the sign alone
  // tells the two apart.
  double esd = -1.0;
  int decimals = 0;
};
CifNumberText ParseCifNumber(const std::string& text) {
  CifNumberText n;
  const auto open = text.find('(');
  const std::string value = text.substr(0, open);
  n.value = std::stod(value);
  const auto point = value.find('.');
  n.decimals = point == std::string::npos ? 0 : static_cast<int>(value.size() - point - 1);
  // The digits in parentheses count units of the last decimal. For 109.24(11) there are 2
  // decimals, so the e.s.d. is 11 x 0.01 = 0.11. The conversion stops by itself at the closing
  // parenthesis.
  if (open != std::string::npos) n.esd = std::stod(text.substr(open + 1)) * std::pow(10.0, -n.decimals);
  return n;
}

// The rows of the loop whose first tag is `first_tag`, as tokens.
std::vector<std::vector<std::string>> LoopRows(const std::vector<std::string>& lines, const std::string& first_tag) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    // The tag has to stand directly under loop_ and without indentation, as the geometry tags do.
    // An indented tag would not compare equal, and the result would be empty.
    if (lines[i] != "loop_" || lines[i + 1] != first_tag) continue;
    std::size_t j = i + 1;
    while (j < lines.size() && lines[j].starts_with("_")) ++j;
    // Rows go on until a blank line, the next loop_ or the end of the text. Their lengths are not
    // checked here; the geometry test does that for each row.
    for (; j < lines.size() && !Tokens(lines[j]).empty() && lines[j] != "loop_"; ++j) rows.push_back(Tokens(lines[j]));
  }
  return rows;
}

// The title and the bond and angle loops of rutile (an angle of 180° through the centre of
// symmetry at Ti, angles of 90° fixed by the mirror planes) and of quartz against the values
// of tools/check_cif_geometry.py: the CIF read back by gemmi, its rows rebuilt from its own
// sites, operators and symmetry codes, the e.s.d.s propagated by numpy. An angle that symmetry
// fixes is written without an e.s.d.; every other row's e.s.d. is the propagated one to its
// last written digit.
TEST(CifGeometryTest, RutileAndQuartzAgainstIndependentValues) {
  for (const std::string name : {"rutile_refined", "quartz_geometry"}) {
    // Adds the structure's name to every failure below, since both run through the same checks.
    SCOPED_TRACE(name);
    ScratchDir dir;
    ConsoleCapture capture;
    ASSERT_EQ(WriteStructureCif(Path(DataPath("reports/" + name + ".par")), Path(dir / (name + ".cif"))), 0);
    const std::string text = ReadFileBytes(dir / (name + ".cif"));
    // Here the variable names a folder, because the loop writes one file for each structure.
    if (const char* dump = std::getenv("TORVAL_CIF_GEOMETRY_DUMP")) {
      std::ofstream(std::filesystem::path(dump) / (name + ".cif"), std::ios::binary) << text;
    }
    const std::vector<std::string> lines = SplitLines(text);
    const auto bonds = LoopRows(lines, "_geom_bond_atom_site_label_1");
    const auto angles = LoopRows(lines, "_geom_angle_atom_site_label_1");
    std::ifstream expected(DataPath("reports/" + name + "_geometry.txt"));
    if (!expected.is_open()) {
      ADD_FAILURE() << "no expected values";
      // Goes on with the other structure, so one absent reference file does not hide the results
      // of the second.
      continue;
    }
    std::size_t bond = 0, angle = 0;
    int fixed = 0;
    for (std::string line; std::getline(expected, line);) {
      if (line.starts_with("#")) continue;
      // A line beginning with T holds the expected title. The others are bonds, marked B, or
      // angles.
      if (line.starts_with("T ")) {
        // ItemLine needs only the lines of the run, so the struct is put together on the spot from
        // the text already read.
        EXPECT_EQ(ItemLine({0, text, lines, {}}, "_publ_section_title"), "_publ_section_title    '" + line.substr(2) + "'");
        continue;
      }
      const auto e = Tokens(line);
      const bool is_bond = e[0] == "B";
      const auto& rows = is_bond ? bonds : angles;
      // A reference to the counter of the matching kind, so bonds and angles each advance through
      // their own loop. The reference lines must therefore follow the order of the rows in the
      // CIF.
      std::size_t& at = is_bond ? bond : angle;
      ASSERT_LT(at, rows.size()) << line;
      const auto& row = rows[at++];
      // Ensures that the fixed column numbers below exist: a bond row has two labels, the
      // distance, a symmetry code and a last column, and an angle row has three labels, the angle,
      // two codes and a last column.
      ASSERT_EQ(row.size(), is_bond ? 5u : 7u) << line;
      // Labels and symmetry codes.
      if (is_bond) {
        EXPECT_EQ((std::vector<std::string>{row[0], row[1], row[3]}), (std::vector<std::string>{e[1], e[2], e[3]}));
      } else {
        EXPECT_EQ((std::vector<std::string>{row[0], row[1], row[2], row[4], row[5]}),
                  (std::vector<std::string>{e[1], e[2], e[3], e[4], e[5]}));
      }
      const CifNumberText got = ParseCifNumber(row[is_bond ? 2 : 3]);
      const double value = std::stod(e[is_bond ? 4 : 6]);
      // One unit of the last written digit. A distance such as 1.6132 has a unit of 0.0001 and may
      // differ by 0.00006: half a unit for rounding and a little more for the arithmetic.
      const double unit = std::pow(10.0, -got.decimals);
      EXPECT_NEAR(got.value, value, 0.6 * unit) << line;
      const std::string& esd_text = e[is_bond ? 6 : 8];
      if (esd_text == "fixed") {
        // Counted so that the check after the loop can tell whether any angle of this kind was
        // met.
        ++fixed;
        EXPECT_LT(got.esd, 0.0) << "an angle fixed by symmetry has no e.s.d.: " << row[3];
        continue;
      }
      const double esd = std::stod(esd_text);
      if (got.esd < 0.0) {
        // Written without an e.s.d. only when it rounds to zero at the value's decimals.
        EXPECT_LT(esd, 0.5 * unit) << line;
      } else {
        // Half a unit covers the rounding of the written e.s.d., and 3 percent covers small
        // differences in how it was propagated. For 109.24(11) and a reference of 0.11 that allows
        // 0.005 + 0.0033.
        EXPECT_NEAR(got.esd, esd, 0.5 * unit + 0.03 * esd) << line << " / " << row[is_bond ? 2 : 3];
      }
    }
    // Both counters must have reached the end of their loops, so rows in the CIF that the
    // reference file does not list are a failure too.
    EXPECT_EQ(bond, bonds.size());
    EXPECT_EQ(angle, angles.size());
    // Rutile has angles held by symmetry, so a count of zero would mean that the rule about
    // leaving out the e.s.d. had not been tested at all.
    if (name == "rutile_refined") {
      EXPECT_GT(fixed, 0);
    }
  }
}

}  // namespace
}  // namespace torval
