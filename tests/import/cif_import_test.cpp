#include "import/cif_import.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "import/import_test_util.h"
#include "records/record_table.h"
#include "spacegroup/spacegroup_library.h"

namespace torval::test {
namespace {

using CifImportTest = ImportTest;

constexpr float kTol = 2e-5f;

// ---------------------------------------------------------------------------------------
// value(e.s.d.) numbers

TEST(ParseCifNumberWithEsd, ReadsValueAndEsdInUnitsOfTheLastPlace) {
  struct Case {
    const char* text;
    float value;
    float esd;
    int status;
  };
  const Case cases[] = {
      {"10.2345(12)", 10.2345f, 0.0012f, 0},
      {"90", 90.0f, 0.0f, 0},
      {"1234(5)", 1234.0f, 5.0f, 0},
      {" 4.91 60 ( 2 ) ", 4.916f, 0.0002f, 0},   // blanks are removed first
      {"", 0.0f, 0.0f, 0},                        // a tag with nothing after it
      {"-0.0029(3)", -0.0029f, 0.0003f, 0},
      {"12345678.9012(3)", 12345678.9012f, 0.0003f, 0},
      // Numbers are read whole, however long, with their exponents.
      {"3.70074341542e-17", 3.70074341542e-17f, 0.0f, 0},
      {"1.23456789e+01", 12.3456789f, 0.0f, 0},
      {"-1.2345678e-2", -0.012345678f, 0.0f, 0},
      {"0.123456789012(5)", 0.123456789012f, 5e-12f, 0},
      {"+.5E+1", 5.0f, 0.0f, 0},
      {"1.5e", 0.0f, 0.0f, 1},
      {"1.5.2", 0.0f, 0.0f, 1},
      {"1.23E-4(5)", 1.23e-4f, 5e-6f, 0},          // the e.s.d. scales with the exponent
      {"0.5(", 0.5f, 0.0f, 0},                     // no digits: no e.s.d.
      {"?", 0.0f, 0.0f, 1},
      {"Si", 0.0f, 0.0f, 1},
      // An e.s.d. beyond single precision is infinite, as a value is; one that is not digits, or
      // text after it, makes the text no number; a value's exponent moves the e.s.d. however far.
      {"0.5(1e400)", 0.5f, HUGE_VALF, 0},
      {"0.5(1e40)", 0.5f, HUGE_VALF, 0},  // 1e39 in units of the last place
      {"0.5(-3)", 0.0f, 0.0f, 1},
      {"0.5(x)", 0.0f, 0.0f, 1},
      {"0.5(3)x", 0.0f, 0.0f, 1},
      {"1.0e-200(5)", 0.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    FixedText<40> text;
    text.Assign(c.text);
    float value = -1.0f;
    float esd = -1.0f;
    EXPECT_EQ(ParseCifNumberWithEsd(text.Span(), &value, &esd), c.status) << c.text;
    EXPECT_NEAR(value, c.value, std::fabs(c.value) * 1e-6f + 1e-9f) << c.text;
    if (std::isinf(c.esd)) {
      EXPECT_EQ(esd, c.esd) << c.text;
    } else {
      EXPECT_NEAR(esd, c.esd, c.esd * 1e-5f + 1e-12f) << c.text;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Published structures against gemmi's reading of the same files, among them files in the
// layouts real files have: a mineral-database entry without type symbols, a journal supplement
// with tabs and wrapped rows, a publication block before two structures, a computed structure
// whose numbers run to 15 digits and exponents (tools/make_import_reference.py)

TEST_F(CifImportTest, StructuresAgreeWithGemmi) {
  const auto reference = LoadImportReference();
  ASSERT_EQ(reference.size(), 9u);
  for (const ReferenceStructure& ref : reference) {
    SCOPED_TRACE(ref.file);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportCIF(1, PathOf(DataPath("import/" + ref.file))), 0);
    const PhaseTable& ph = g_phase_table;
    for (std::size_t i = 1; i <= 6; ++i) EXPECT_NEAR(ph.cell[1][i], ref.cell[i - 1], 1e-4) << i;
    // The converted symbol names the same group: the library builds as many operators.
    SymbolText symbol = ph.space_group[1];
    int count = 0;
    OperatorTable ops{};
    BuildSpaceGroupOperators(symbol, count, ops);
    EXPECT_EQ(count, ref.operators) << ph.space_group[1].Str();
    ASSERT_EQ(ph.atom_count[1], static_cast<int>(ref.atoms.size()));
    EXPECT_EQ(ph.atom_total, static_cast<int>(ref.atoms.size()));
    for (std::size_t a = 0; a < ref.atoms.size(); ++a) {
      const ReferenceAtom& ra = ref.atoms[a];
      const std::size_t i = a + 1;
      EXPECT_EQ(g_atom_list.label[i].Str(), ra.label);
      EXPECT_EQ(g_atom_list.atom_type[i], ra.element);
      for (std::size_t k = 1; k <= 11; ++k) {
        EXPECT_NEAR(g_atom_list.params[i][k], ra.values[k - 1], 1e-5 + 2e-6 * std::fabs(ra.values[k - 1]))
            << ra.label << " parameter " << k;
      }
    }
    EXPECT_EQ(g_job_control.phase_count, 1);
  }
}

TEST_F(CifImportTest, QuartzSymbolEsdsAndPhaseDefaults) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, PathOf(DataPath("import/quartz.cif"))), 0);
  const PhaseTable& ph = g_phase_table;
  EXPECT_EQ(ph.space_group[1].Str(), "P 32 2 1");
  const float cell_esd[7] = {0, 0.0001f, 0.0001f, 0.0001f, 0, 0, 0};
  for (std::size_t i = 1; i <= 6; ++i) EXPECT_NEAR(ph.cell_esd[1][i], cell_esd[i], 1e-9f) << i;
  // Si1: x 0.4697(1); U11 0.0066(2) gives an e.s.d. of 2π²a*²·0.0002.
  const auto& e = g_atom_list.params_esd[1];
  EXPECT_NEAR(e[1], 0.0001f, 1e-9f);
  EXPECT_NEAR(e[2], 0.0f, 1e-9f);
  EXPECT_NEAR(e[5], 0.0f, 1e-9f);  // anisotropic: no B, no e.s.d.
  EXPECT_NEAR(e[6], g_atom_list.params[1][6] * 0.0002f / 0.0066f, 1e-8f);
  EXPECT_NEAR(ph.scale[1], 0.001f, 1e-9f);
  EXPECT_EQ(ph.overall_b[1], 0.0f);
  EXPECT_EQ(ph.orientation1[1], 1.0f);
  EXPECT_EQ(ph.orientation2[1], 1.0f);
  EXPECT_EQ(ph.asymmetry[1], 0.0f);
  EXPECT_EQ(ph.shape[1][1], 0.5f);
  EXPECT_NEAR(ph.profile[1][3], 0.02f, 1e-9f);
  for (std::size_t k : {1, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(ph.profile[1][k], 0.0f) << k;
  EXPECT_TRUE(HasLine(capture, "    1    2    3    4    5    6    7"));
  EXPECT_TRUE(HasStatus(capture, "Thermal parameters not found") == false);
  // One line per anisotropic row: label and six β.
  EXPECT_TRUE(HasLine(capture, "Si1    0.00719   0.00566   0.00399   0.00283  -0.00009  -0.00017"));
}

// ---------------------------------------------------------------------------------------
// Items, defaults and messages

TEST_F(CifImportTest, SpaceGroupLine) {
  struct Case {
    const char* lines;
    const char* symbol;
  };
  const Case cases[] = {
      {"_symmetry_space_group_name_H-M 'P 21/c'", "P 21/C"},
      {"_symmetry_space_group_name_H-M 'P 1 21/c 1'", "P 1 21/C 1"},
      {"_symmetry_space_group_name_H-M 'P 2(1) 2(1) 2(1)'", "P 21 21 21"},
      {"_symmetry_space_group_name_H-M \"P 21/c\"", "P 21/C"},
      {"_symmetry_space_group_name_H-M P21/c", "P 21/C"},
      {"_symmetry_space_group_name_H-M\n  'P 21/n'", "P 21/N"},
      {"_space_group_name_H-M_alt 'P 21/c'", "P 21/C"},
      {"_space_group_name_H-M_alt 'R -3 c:R'\n_symmetry_space_group_name_H-M 'P 1'", "R -3 C R"},
      {"_space_group_name_H-M_alt 'F d -3 m:2'", "F D 3 M"},
  };
  for (const Case& c : cases) {
    ResetProjectState();
    ConsoleCapture capture;
    const PathText file =
        ScratchFile(dir_, "sg.cif",
                    std::string("data_x\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 90\n"
                                "_cell_angle_beta 90\n_cell_angle_gamma 90\n") +
                        c.lines + "\n");
    ASSERT_EQ(ImportCIF(1, file), 0) << c.lines;
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.symbol) << c.lines;
    EXPECT_FALSE(HasStatus(capture, "Error in spacegroup symbol"));
  }
}

// A symbol that cannot be read, or that the file's operators contradict, refuses the file:
// status 2, a console line saying why, and the phase as it was (never a silent P 1).
TEST_F(CifImportTest, SpaceGroupRefusals) {
  const std::string ops_p21c =
      "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y+1/2, -z+1/2'\n'-x, -y, -z'\n'x, -y+1/2, z+1/2'\n";
  struct Case {
    std::string text;
    const char* why;
    // The status line: the symbol's error, or that of the operators beside a symbol that reads.
    const char* status = "Error in spacegroup symbol";
  };
  const Case cases[] = {
      {"_symmetry_space_group_name_H-M ''", "blank"},
      {"_symmetry_space_group_name_H-M 'P 21/q'", "not understood"},
      {"_symmetry_space_group_name_H-M 'P 21/c:3'", "suffix not understood"},
      {"_symmetry_space_group_name_H-M 'P 21/n'\n" + ops_p21c, "do not belong to space group P 21/N",
       "Error in symmetry operators"},
      {"_space_group_name_H-M_alt 'C c c b:1'", "Origin choice 1 of C C C B needs the symmetry operators"},
      // A Hall symbol beside the symbol stands for the operators the file does not list.
      {"_space_group_name_H-M_alt 'P 21/n'\n_space_group_name_Hall '-P 2ybc'", "do not belong to space group P 21/N"},
      // A rotation with a coefficient other than 0, 1 and -1 is no symmetry operator.
      {"_symmetry_space_group_name_H-M 'P -1'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'2x, y, z'\n",
       "Symmetry operators of the file cannot be read: 2x, y, z (it has a coefficient other than 0, 1 and -1: 2)",
       "Error in symmetry operators"},
      {"_symmetry_space_group_name_H-M 'P -1'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-2147483648x, y, z'\n",
       "cannot be read: -2147483648x, y, z (it has a coefficient other than 0, 1 and -1: -2.14748e+09)",
       "Error in symmetry operators"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetProjectState();
    g_phase_table.space_group[1].Assign("I 41/A M D");
    g_phase_table.cell[1][1] = 3.5f;
    ConsoleCapture capture;
    const PathText file = ScratchFile(dir_, "sg.cif", "data_x\n" + c.text + "\nloop_\n_atom_site_label\nC1\n");
    EXPECT_EQ(ImportCIF(1, file), 2);
    EXPECT_NE(capture.Text().find(c.why), std::string::npos) << capture.Text();
    EXPECT_TRUE(HasStatus(capture, c.status)) << capture.Text();
    EXPECT_EQ(HasStatus(capture, "Error in spacegroup symbol"), c.status == std::string("Error in spacegroup symbol"));
    EXPECT_EQ(g_phase_table.space_group[1].Str(), "I 41/A M D");
    EXPECT_EQ(g_phase_table.cell[1][1], 3.5f);
    EXPECT_EQ(g_phase_table.atom_count[1], 0);
  }
}

// A CIF that names its group only by a Hall symbol, or only by its symmetry operators, imports
// as its plain twin with gemmi's Hermann-Mauguin symbol for the same setting
// (tests/data/import/symmetry_only_reference.txt, tools/make_symmetry_only_reference.py): the
// same group, operators as many as gemmi's, the atoms moved to the library's origin alike.
// Spacing and case of the Hall symbol do not matter. A setting that is none of the Tables' is
// refused by either route, with the reason.
TEST_F(CifImportTest, HallSymbolOrOperatorsAloneGiveTheGroupOfTheirTwin) {
  struct SymmetryCase {
    std::string hall;
    std::string hm;  // "REFUSED" for a setting the library does not hold
    int order = 0;
    std::string cell;
    std::vector<std::string> ops;
  };
  std::vector<SymmetryCase> cases;
  {
    std::ifstream in(DataPath("import/symmetry_only_reference.txt"));
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t blank = line.find(' ');
      const std::string tag = line.substr(0, blank);
      const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
      if (tag == "CASE") cases.push_back({rest, "", 0, "", {}});
      if (cases.empty()) continue;
      if (tag == "HM") cases.back().hm = rest;
      if (tag == "ORDER") cases.back().order = std::stoi(rest);
      if (tag == "CELL") cases.back().cell = rest;
      if (tag == "OP") cases.back().ops.push_back(rest);
    }
  }
  ASSERT_EQ(cases.size(), 11u);
  const auto cif = [](const SymmetryCase& c, const std::string& symmetry) {
    std::istringstream cell(c.cell);
    std::string text = "data_t\n";
    for (const char* tag : {"_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha",
                            "_cell_angle_beta", "_cell_angle_gamma"}) {
      std::string value;
      cell >> value;
      text += std::string(tag) + " " + value + "\n";
    }
    return text + symmetry +
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nCa1 Ca 0.11 0.23 0.37 0.01\nO1 O 0.125 0.125 0.125 0.02\n";
  };
  for (const SymmetryCase& c : cases) {
    SCOPED_TRACE(c.hall);
    std::string spaced = "  ";
    for (const char ch : c.hall) spaced += ch == ' ' ? std::string("   ") : std::string(1, ch);
    std::string lower = c.hall;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string loop = "loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n";
    for (std::size_t i = 0; i < c.ops.size(); ++i) loop += std::to_string(i + 1) + " '" + c.ops[i] + "'\n";
    const std::vector<std::pair<const char*, std::string>> forms{
        {"Hall", "_space_group_name_Hall '" + c.hall + "'\n"},
        {"Hall spaced", "_symmetry_space_group_name_Hall\n'" + spaced + "'\n"},
        {"Hall lower case", "_space_group_name_Hall '" + lower + "'\n"},
        {"operators", loop},
    };
    if (c.hm == "REFUSED") {
      for (const auto& [name, symmetry] : forms) {
        SCOPED_TRACE(name);
        ResetProjectState();
        ConsoleCapture capture;
        EXPECT_EQ(ImportCIF(1, ScratchFile(dir_, "r.cif", cif(c, symmetry))), 2);
        EXPECT_NE(capture.Text().find("that the library holds"), std::string::npos) << capture.Text();
        EXPECT_EQ(g_phase_table.atom_count[1], 0);
      }
      continue;
    }
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "twin.cif", cif(c, "_space_group_name_H-M_alt '" + c.hm + "'\n"))), 0);
    const PhaseTable twin_phases = g_phase_table;
    const AtomList twin_atoms = g_atom_list;
    SymbolText symbol = twin_phases.space_group[1];
    int count = 0;
    OperatorTable ops{};
    BuildSpaceGroupOperators(symbol, count, ops);
    EXPECT_EQ(count, c.order) << twin_phases.space_group[1].Str();
    for (const auto& [name, symmetry] : forms) {
      SCOPED_TRACE(name);
      ResetProjectState();
      ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "s.cif", cif(c, symmetry))), 0) << capture.Text();
      EXPECT_EQ(g_phase_table.space_group[1].Str(), twin_phases.space_group[1].Str());
      ASSERT_EQ(g_phase_table.atom_count[1], 2);
      for (std::size_t a = 1; a <= 2; ++a) {
        for (std::size_t k = 1; k <= 5; ++k) {
          EXPECT_NEAR(g_atom_list.params[a][k], twin_atoms.params[a][k], 1e-6f) << a << " " << k;
        }
      }
    }
  }
}

// Every layout CIF allows, and every way a file may give its symbol, reads as the plain file
// it stands for: the same group, cell and atoms with their e.s.d.s, and the notes that say what
// the import made of it. None of them says "Thermal parameters not found" (U and β are read).
TEST_F(CifImportTest, EachKindOfFileGivesThePhaseOfItsPlainTwin) {
  const std::string cell =
      "_cell_length_a 5.1(1)\n_cell_length_b 6.2\n_cell_length_c 7.3\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 101.5(2)\n_cell_angle_gamma 90\n";
  const std::string group = "_symmetry_space_group_name_H-M 'P 1 21/c 1'\n";
  const std::string atom_tags =
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n";
  const std::string atom_rows =
      "Fe1 Fe 0.1(1) 0.2 0.3 0.010(1)\nO-H9 O 0.4 0.5 0.6 0.02\nCa Ca 0.7 0.8 0.9 0.03\nOW O 0.15 0.25 0.35 0.04\n";
  const std::string aniso_tags =
      "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
      "_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n";
  const std::string aniso_rows = "Fe1 0.011(2) 0.012 0.013 0.001 0.002 0.003\n";
  const std::string plain = "data_plain\n" + cell + group + atom_tags + atom_rows + aniso_tags + aniso_rows;
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string ops_p21c = "'x, y, z' '-x, y+1/2, -z+1/2' '-x, -y, -z' 'x, -y+1/2, z+1/2'";
  struct Case {
    const char* kind;
    std::string text;
    std::string twin;  // empty for a file that is refused
    std::vector<std::string> notes;
    bool near = false;  // the values agree to rounding (a B table against U), not bit for bit
    std::vector<std::string> absent = {};  // beginnings of lines the notes must not hold
  };
  const std::string hexagonal_cell =
      "_cell_length_a 5.1(1)\n_cell_length_b 5.1\n_cell_length_c 7.3\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 120\n";
  const std::string cubic_cell =
      "_cell_length_a 5.1(1)\n_cell_length_b 5.1\n_cell_length_c 5.1\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\n";
  const std::string aniso_b_tags =
      "loop_\n_atom_site_aniso_label\n_atom_site_aniso_B_11\n_atom_site_aniso_B_22\n_atom_site_aniso_B_33\n"
      "_atom_site_aniso_B_12\n_atom_site_aniso_B_13\n_atom_site_aniso_B_23\n";
  // The 16 operators of F d d 2 (F-centring included), as a real file lists them under 'Fddd';
  // the four atoms lie on general positions of F d d 2 (16 each) and of F d d d (32 each), and
  // the operators are F d d d's in origin choice 1 without a shift
  // (tools/check_group_choice_fixtures.py).
  const std::string orthorhombic_cell = replaced(cell, "_cell_angle_beta 101.5(2)\n", "_cell_angle_beta 90\n");
  const std::string fdd2_under_fddd =
      "_symmetry_space_group_name_H-M 'Fddd'\nloop_\n_space_group_symop_operation_xyz\n"
      "'x,y,z' '-x,-y,z' 'x+1/4,-y+1/4,z+1/4' '-x+1/4,y+1/4,z+1/4' 'x,y+1/2,z+1/2' '-x,-y+1/2,z+1/2' "
      "'x+1/4,-y+3/4,z+3/4' '-x+1/4,y+3/4,z+3/4' 'x+1/2,y,z+1/2' '-x+1/2,-y,z+1/2' 'x+3/4,-y+1/4,z+3/4' "
      "'-x+3/4,y+1/4,z+3/4' 'x+1/2,y+1/2,z' '-x+1/2,-y+1/2,z' 'x+3/4,-y+3/4,z+1/4' '-x+3/4,y+3/4,z+1/4'\n"
      "_chemical_formula_sum 'Fe Ca O2'\n";
  const std::string fddd_origin_one =
      replaced(replaced(plain, cell, orthorhombic_cell), group, "_symmetry_space_group_name_H-M 'F d d d:1'\n");
  const std::string rhombohedral_cell =
      "_cell_length_a 5.1(1)\n_cell_length_b 5.1\n_cell_length_c 5.1\n_cell_angle_alpha 80\n"
      "_cell_angle_beta 80\n_cell_angle_gamma 80\n";
  const std::string r3_on_rhombohedral_axes =
      replaced(replaced(plain, cell, rhombohedral_cell), group, "_symmetry_space_group_name_H-M 'R -3:R'\n");
  const std::string half = "0.5" + std::string(29, '0');  // a long decimal of 1/2
  // The plain file's atoms and their images by the inversion: a cell of P -1 written out whole.
  const std::string inverted_rows =
      "Fe2 Fe -0.1 -0.2 -0.3 0.01\nO2 O -0.4 -0.5 -0.6 0.02\nCa2 Ca -0.7 -0.8 -0.9 0.03\nOW2 O -0.15 -0.25 -0.35 0.04\n";
  const std::string p1_cell_of_p_1 = replaced(replaced(plain, group, "_symmetry_space_group_name_H-M 'P 1'\n"),
                                              atom_rows, atom_rows + inverted_rows);
  // Fe1 and Ca with their images by the operators of P 1 21/c 1: a cell written out whole.
  const std::string p21c_cell_rows =
      "Fe1 Fe 0.1(1) 0.2 0.3 0.010(1)\nFe2 Fe -0.1 0.7 0.2 0.01\nFe3 Fe -0.1 -0.2 -0.3 0.01\nFe4 Fe 0.1 0.3 0.8 0.01\n"
      "Ca Ca 0.7 0.8 0.9 0.03\nCa2 Ca -0.7 1.3 -0.4 0.03\nCa3 Ca -0.7 -0.8 -0.9 0.03\nCa4 Ca 0.7 -0.3 1.4 0.03\n";
  // The same rows at a quarter occupancy each: no place of P 1 21/c 1 holds more than the full site.
  std::string quarter_p21c_cell_rows = p21c_cell_rows;
  for (std::size_t at = quarter_p21c_cell_rows.find('\n'); at != std::string::npos;
       at = quarter_p21c_cell_rows.find('\n', at + 6)) {
    quarter_p21c_cell_rows.insert(at, " 0.25");
  }
  // Fe1 and Ca with their images by the screw axis of P 1 21/c 1 alone: a cell of P -1 written
  // out from it, whose atoms P 1 21/c 1 puts on one another and P -1 does not.
  const std::string p21c_screw_rows =
      "Fe1 Fe 0.1(1) 0.2 0.3 0.010(1)\nFe2 Fe -0.1 0.7 0.2 0.01\nCa Ca 0.7 0.8 0.9 0.03\nCa2 Ca -0.7 1.3 -0.4 0.03\n";
  // Fe1 and Ca on centres of symmetry, each a site of multiplicity 1 in P -1, P 1 and P 1 2/m 1.
  const std::string centred_rows = "Fe1 Fe 0 0 0 0.010(1)\nCa Ca 0.5 0.5 0.5 0.03\n";
  const std::string whole_cell_of_p1 =
      " The file lists x, y, z alone, which forms space group P 1, part of P -1 that the symbol 'P -1' names: P -1 "
      "puts atoms of the file on one another, their occupancies there summing to more than the full site (4 places), "
      "and P 1 does not; P 1 is taken";
  const std::string tetragonal_cell = replaced(cubic_cell, "_cell_length_c 5.1\n", "_cell_length_c 7.3\n");
  // Two operators of P n -3 that both of its origin choices hold unshifted; the eight operators
  // of P n n n in origin choice 1 (tools/check_group_choice_fixtures.py).
  const std::string pn3_part = "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'z, x, y'\n";
  const std::string pnnn_origin_one =
      "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z' '-x,-y,z' '-x,y,-z' 'x,-y,-z' '-x+1/2,-y+1/2,-z+1/2' "
      "'x+1/2,y+1/2,-z+1/2' 'x+1/2,-y+1/2,z+1/2' '-x+1/2,y+1/2,z+1/2'\n";
  // Fe1 on the centre of symmetry at the origin: a site of multiplicity 2 in P 1 21/c 1, 1 in P -1.
  const std::string centred_fe = replaced(plain, "Fe1 Fe 0.1(1) 0.2 0.3", "Fe1 Fe 0 0 0");
  // The cell of a real file under 'P 31', refined without the group's constraint: each value
  // within 3 e.s.d.s of the constrained cell (tools/check_group_choice_fixtures.py computes it).
  const std::string loose_hexagonal_cell =
      "_cell_length_a 14.231(10)\n_cell_length_b 14.227(9)\n_cell_length_c 7.3\n_cell_angle_alpha 90.07(9)\n"
      "_cell_angle_beta 90.15(9)\n_cell_angle_gamma 120.04(3)\n";
  const std::vector<Case> cases{
      {"no type symbols",
       "data_x\n" + cell + group +
           "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
           "_atom_site_U_iso_or_equiv\nFe1 0.1(1) 0.2 0.3 0.010(1)\nO-H9 0.4 0.5 0.6 0.02\nCa 0.7 0.8 0.9 0.03\n"
           "OW 0.15 0.25 0.35 0.04\n" +
           aniso_tags + aniso_rows,
       plain,
       {" No _atom_site_type_symbol column: the elements are taken from the labels (Fe, O, Ca)"}},
      {"type symbols not given",
       replaced(replaced(plain, "O-H9 O ", "O-H9 ? "), "Ca Ca ", "Ca . "), plain,
       {" No _atom_site_type_symbol value: the elements are taken from the labels (O, Ca)"}},
      {"anisotropic loop first", "data_x\n" + cell + group + aniso_tags + aniso_rows + atom_tags + atom_rows, plain, {}},
      {"rows wrapped",
       "data_x\n" + cell + group + atom_tags +
           "Fe1 Fe\n0.1(1) 0.2\n  0.3 0.010(1)\nO-H9\nO 0.4 0.5 0.6\n0.02 Ca Ca 0.7 0.8 0.9 0.03\nOW O\n0.15\n0.25\n"
           "0.35\n0.04\n" +
           aniso_tags + "Fe1 0.011(2) 0.012\n0.013 0.001 0.002\n0.003\n",
       plain, {}},
      {"loops on one line",
       "data_x\n" + cell + group + "loop_ _symmetry_equiv_pos_as_xyz " + ops_p21c +
           "\nloop_ _atom_site_label _atom_site_type_symbol _atom_site_fract_x _atom_site_fract_y "
           "_atom_site_fract_z _atom_site_U_iso_or_equiv Fe1 Fe 0.1(1) 0.2 0.3 0.010(1) O-H9 O 0.4 0.5 0.6 0.02 "
           "Ca Ca 0.7 0.8 0.9 0.03 OW O 0.15 0.25 0.35 0.04\nloop_ _atom_site_aniso_label _atom_site_aniso_U_11 "
           "_atom_site_aniso_U_22 _atom_site_aniso_U_33 _atom_site_aniso_U_12 _atom_site_aniso_U_13 "
           "_atom_site_aniso_U_23 Fe1 0.011(2) 0.012 0.013 0.001 0.002 0.003\n",
       plain, {}},
      {"tabs",
       "data_x\n_cell_length_a\t5.1(1)\n_cell_length_b\t\t6.2\n_cell_length_c \t7.3\n_cell_angle_alpha\t90\n"
       "_cell_angle_beta\t101.5(2)\n_cell_angle_gamma\t90\n_symmetry_space_group_name_H-M\t'P 1 21/c 1'\n" +
           atom_tags +
           "Fe1\tFe\t0.1(1)\t0.2\t0.3\t0.010(1)\nO-H9\tO\t0.4\t0.5\t0.6\t0.02\n\tCa\tCa\t0.7\t0.8\t0.9\t0.03\n"
           "OW\tO\t0.15\t0.25\t0.35\t0.04\n" +
           aniso_tags + "Fe1\t0.011(2)\t0.012\t0.013\t0.001\t0.002\t0.003\n",
       plain, {}},
      {"comments",
       "data_x\n# _cell_length_a 9.99\n" + replaced(cell, "6.2\n", "6.2 # from the powder pattern\n") +
           "# _symmetry_space_group_name_H-M 'P 63 m c'\n" + group + atom_tags +
           "Fe1 Fe 0.1(1) 0.2 0.3 0.010(1)\n# O-H8 O 0 0 0 0.01\nO-H9 O 0.4 0.5 0.6 0.02 # water\n"
           "Ca Ca 0.7 0.8 0.9 0.03\nOW O 0.15 0.25 0.35 0.04\n" +
           aniso_tags + aniso_rows,
       plain, {}},
      {"quoted values with blanks and text fields",
       "data_x\n" + cell + "_symmetry_space_group_name_H-M \"P 1 21/c 1\"\n" +
           "loop_\n_atom_site_label\n_atom_site_note\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nFe1 'on a mirror' Fe 0.1(1) 0.2 0.3 0.010(1)\n"
           "'O-H9' \"two words\" O 0.4 0.5 0.6 0.02\nCa\n;\nfirst line\nsecond line\n;\nCa 0.7 0.8 0.9 0.03\n"
           "OW word O 0.15 0.25 0.35 0.04\n" +
           aniso_tags + aniso_rows,
       plain, {}},
      {"tags in any case",
       "data_x\n_CELL_LENGTH_A 5.1(1)\n_Cell_Length_B 6.2\n_cell_length_C 7.3\n_cell_angle_ALPHA 90\n"
       "_cell_angle_beta 101.5(2)\n_cell_angle_gamma 90\n_SYMMETRY_SPACE_GROUP_NAME_H-M 'P 1 21/c 1'\n"
       "loop_\n_symmetry_equiv_pos_as_XYZ\n'x, y, z'\n'-x, y+1/2, -z+1/2'\n'-x, -y, -z'\n'x, -y+1/2, z+1/2'\n"
       "loop_\n_ATOM_SITE_LABEL\n_atom_site_TYPE_SYMBOL\n_atom_site_fract_X\n_atom_site_fract_y\n_atom_site_fract_z\n"
       "_atom_site_u_iso_or_equiv\n" +
           atom_rows + replaced(aniso_tags, "_atom_site_aniso_U_11", "_ATOM_SITE_ANISO_u_11") + aniso_rows,
       plain, {}},
      {"operators alone under a tag in capitals",
       replaced(plain, group, "loop_\n_SYMMETRY_EQUIV_POS_AS_XYZ\n" + ops_p21c + "\n"), plain, {}},
      {"tags of the newer dictionaries",
       "data_x\n_cell.length_a 5.1(1)\n_cell.length_b 6.2\n_cell.length_c 7.3\n_cell.angle_alpha 90\n"
       "_cell.angle_beta 101.5(2)\n_cell.angle_gamma 90\n_space_group.name_H-M_alt 'P 1 21/c 1'\n"
       "loop_\n_atom_site.label\n_atom_site.type_symbol\n_atom_site.fract_x\n_atom_site.fract_y\n_atom_site.fract_z\n"
       "_atom_site.U_iso_or_equiv\n" +
           atom_rows +
           "loop_\n_atom_site_aniso.label\n_atom_site_aniso.U_11\n_atom_site_aniso.U_22\n_atom_site_aniso.U_33\n"
           "_atom_site_aniso.U_12\n_atom_site_aniso.U_13\n_atom_site_aniso.U_23\n" +
           aniso_rows,
       plain, {}},
      {"a block without atoms first",
       "data_global\n_journal_name_full 'Acta'\n_cell_length_a 99\n_symmetry_space_group_name_H-M 'P 1'\n" +
           replaced(plain, "data_plain", "data_quartz-like"),
       plain, {" The file holds 2 data blocks: data_quartz-like, the first with atom sites, is read"}},
      {"a second structure after it",
       plain + "data_other\n_cell_length_a 3\n_cell_length_b 3\n_cell_length_c 3\n"
               "_symmetry_space_group_name_H-M 'F m -3 m'\nloop_\n_atom_site_label\n_atom_site_fract_x\nNa1 0\n",
       plain, {" The file holds 2 data blocks: data_plain, the first with atom sites, is read"}},
      {"symbols not given beside operators",
       replaced(plain, group,
                "_symmetry_space_group_name_H-M ?\n_space_group_name_Hall .\nloop_\n_space_group_symop_operation_xyz\n" +
                    ops_p21c + "\n"),
       plain, {}},
      {"Hall symbol without blanks", replaced(plain, group, "_space_group_name_Hall '-P2ybc'\n"), plain, {}},
      {"H-M symbol with a comment in braces",
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P 1 21/c 1 {unique axis b}'\n"), plain, {}},
      {"H-M symbol with a blank inside an axis", replaced(plain, group, "_symmetry_space_group_name_H-M 'P 21 /c'\n"),
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P 21/c'\n"), {}},
      {"H-M symbol that does not read beside a Hall symbol",
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P 21/q'\n_space_group_name_Hall '-P 2ybc'\n"), plain,
       {" Space group symbol not understood: 'P 21/q': the Hall symbol gives the group"}},
      {"operators with decimal translations",
       replaced(plain, group, "loop_\n_symmetry_equiv_pos_as_xyz\n'X, Y, Z'\n'-X, .5+Y, 0.5000-Z'\n-x,-y,-z\nx,0.50-y,.5+z\n"),
       plain, {}},
      {"operators with translations of a third in decimals",
       replaced(replaced(plain, cell, hexagonal_cell), group,
                "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-y,x-y,0.3333+z\n-x+y,-x,0.6667+z\n"),
       replaced(replaced(plain, cell, hexagonal_cell), group, "_symmetry_space_group_name_H-M 'P 31'\n"), {}},
      {"operators not beginning with x,y,z",
       replaced(plain, group, "loop_\n_space_group_symop_operation_xyz\n'-x, -y, -z' 'x, -y+1/2, z+1/2' 'x, y, z' "
                              "'-x, y+1/2, -z+1/2'\n"),
       plain, {}},
      {"a symbol of a group with two origins",
       replaced(replaced(plain, cell, cubic_cell), group, "_symmetry_space_group_name_H-M Fd-3m\n"),
       replaced(replaced(plain, cell, cubic_cell), group, "_symmetry_space_group_name_H-M 'F d -3 m:2'\n"),
       {" The symbol Fd-3m names no origin choice of the two of F D 3 M, nor do operators or a Hall symbol: origin "
        "choice 2 (the centre of symmetry at the origin) taken"}},
      {"labels whose first four characters collide",
       replaced(replaced(plain, "OW O", "O-H91 O"), aniso_rows, aniso_rows + "O-H91 0.02 0.02 0.02 0 0 0\n"),
       replaced(replaced(plain, "OW O", "OH91 O"), aniso_rows, aniso_rows + "OH91 0.02 0.02 0.02 0 0 0\n"),
       {" Atom O-H91 is labelled OH91: its first four characters, O-H9, are an earlier atom's",
        " B set to 0 for 2 atoms with anisotropic displacement parameters, which replace it"}},
      {"cell angles not given",
       replaced(replaced(plain, "_cell_angle_alpha 90\n", ""), "_cell_angle_gamma 90\n", ""), plain,
       {" Unit cell alpha and gamma not found: 90 degrees taken"}},
      // Bytes above 127 in free text, unquoted as well (UTF-8 and Latin-1), and a tag given twice.
      {"accented names in free text",
       replaced(plain, group, group + "_chemical_name_mineral K\xC3\xB6ttigite\n_publ_author_name 'M\xFCller'\n"), plain,
       {}},
      {"a tag given twice", replaced(plain, group, group + "_cell_Length_a 9.9(9)\n"), plain,
       {" Tag _cell_Length_a is given more than once in data_plain: its first value is read"}},
      // Numbers are read whole, as CIF writes them; fractions as their values.
      {"long numbers",
       replaced(replaced(plain, "_cell_length_b 6.2\n", "_cell_length_b 0.620000000000000e+01\n"), "Fe1 Fe 0.1(1) 0.2 0.3",
                "Fe1 Fe 0.1(1) 0.2000000000000001 3.000000000000000e-1"),
       plain, {}},
      {"a fraction", replaced(plain, "OW O 0.15 0.25 0.35", "OW O 0.15 1/4 0.35"), plain,
       {" Values read as fractions: OW 1/4"}},
      {"a dummy atom", replaced(plain, "OW O 0.15", "Q1 . ? ? ? ?\nOW O 0.15"), plain,
       {" Atom Q1 has no position (? ? ?): it is left out"}},
      {"a missing z column",
       "data_x\n" + cell + group +
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_U_iso_or_equiv\nFe1 Fe 0.1 0.2 0.01\n",
       "",
       {" The atom-site loop has no _atom_site_fract_z column: the file is not imported"}},
      {"Cartesian coordinates alone",
       "data_x\n" + cell + group +
           "loop_\n_atom_site_label\n_atom_site_Cartn_x\n_atom_site_Cartn_y\n_atom_site_Cartn_z\nFe1 0.5 1.2 2.1\n",
       "",
       {" The atom-site loop has no _atom_site_fract_x, _atom_site_fract_y, _atom_site_fract_z columns (it gives "
        "Cartesian coordinates, _atom_site_Cartn_x, y and z, which the import does not read): the file is not "
        "imported"}},
      // No atom with a position gives the phase of a file without an atom-site loop.
      {"no atom with a position",
       "data_x\n" + cell + group + atom_tags + "? ? ? ? ? ?\n" + aniso_tags + aniso_rows,
       "data_x\n" + cell + group + aniso_tags + aniso_rows,
       {" The atom of row 1, which has no label (?), has no position (? ? ?): it is left out",
        " No atom of the atom-site loop has a position: the phase has no atoms",
        " Anisotropic row Fe1 is no atom of the atom-site loop: not used"},
       false,
       {" Atom X "}},
      {"a cell angle not given", replaced(plain, "_cell_angle_alpha 90\n", "_cell_angle_alpha ?\n"), plain,
       {" Unit cell alpha not found: 90 degrees taken"}},
      {"type symbols in any case",
       replaced(replaced(replaced(plain, "Fe1 Fe ", "Fe1 FE3+ "), "Ca Ca ", "Ca cA "), "O-H9 O ", "O-H9 o2- "), plain,
       {}},
      // β from B_ij = 8π²U_ij of the twin's U, to eight places.
      {"a B table against its U twin",
       replaced(plain, aniso_tags + aniso_rows,
                aniso_b_tags +
                    "Fe1 0.86852518(15791367) 0.94748202 1.02643885 0.07895684 0.15791367 0.23687051\n"),
       plain, {}, true},
      // The two operators form P -1 of their own: the cell content (4 atoms of each on general
      // positions, twice P -1's) decides for the symbol's group.
      {"operators that list part of the group",
       replaced(plain, group,
                group + "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, -y, -z'\n_cell_formula_units_Z 4\n"
                        "_chemical_formula_sum 'Fe Ca O2'\n"),
       plain,
       {" The 2 symmetry operators of the file form space group P -1, part of P 1 21/C 1 that the symbol 'P 1 21/c 1' "
        "names: the atoms give _cell_formula_units_Z 4 of _chemical_formula_sum 'Fe Ca O2' under P 1 21/C 1, not "
        "under P -1; P 1 21/C 1 is taken"}},
      {"a part list of the operators of a centred group",
       replaced(plain, group, "_symmetry_space_group_name_H-M 'C c'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"
                              "'x, -y, z+1/2'\n"),
       replaced(plain, group, "_symmetry_space_group_name_H-M 'C c'\n"),
       {" The file lists 2 of the 4 symmetry operators of space group C C: the list is incomplete, the group's "
        "operators are taken"}},
      {"the identity alone", replaced(plain, group, "_symmetry_space_group_name_H-M 'P c'\nloop_\n"
                                                    "_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"),
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P c'\n"),
       {" The file lists 1 of the 2 symmetry operators of space group P C: the list is incomplete, the group's "
        "operators are taken"}},
      // A typing slip in a real file: 0.6667+y for 0.6667-x+y.
      {"an operator astray beside agreeing Hermann-Mauguin and Hall symbols of R 3",
       replaced(replaced(plain, cell, hexagonal_cell), group,
                "_symmetry_space_group_name_H-M 'R 3'\n_symmetry_space_group_name_Hall 'R 3'\nloop_\n"
                "_symmetry_equiv_pos_as_xyz\nx,y,z\n-y,x-y,z\n-x+y,-x,z\n0.6667+x,0.3333+y,0.3333+z\n"
                "0.6667-y,0.3333+x-y,0.3333+z\n0.6667+y,0.3333-x,0.3333+z\n0.3333+x,0.6667+y,0.6667+z\n"
                "0.3333-y,0.6667+x-y,0.6667+z\n0.3333-x+y,0.6667-x,0.6667+z\n"),
       replaced(replaced(plain, cell, hexagonal_cell), group, "_symmetry_space_group_name_H-M 'R 3'\n"),
       {" Symmetry operators of the file that do not belong to space group R 3, which its Hermann-Mauguin and Hall "
        "symbols name, are not used: 0.6667+y,0.3333-x,0.3333+z"}},
      {"an operator astray beside agreeing Hermann-Mauguin and Hall symbols",
       replaced(plain, group,
                group + "_space_group_name_Hall '-P 2ybc'\nloop_\n_symmetry_equiv_pos_as_xyz\n" +
                    "'x, y, z' '-x, y+1/2, -z+1/2' '-x, -y, -z' 'x+1/3, -y+1/2, z+1/2'\n"),
       plain,
       {" Symmetry operators of the file that do not belong to space group P 1 21/C 1, which its Hermann-Mauguin and "
        "Hall symbols name, are not used: x+1/3, -y+1/2, z+1/2"}},
      {"an operator astray beside the symbol alone",
       replaced(plain, group,
                group + "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z' '-x, y+1/2, -z+1/2' '-x, -y, -z' "
                        "'x+1/3, -y+1/2, z+1/2'\n"),
       "",
       {" Symmetry operators of the file do not belong to space group P 1 21/C 1: x+1/3, -y+1/2, z+1/2"}},
      {"a cell that the group's lattice cannot have",
       replaced(replaced(plain, cell,
                         "_cell_length_a 3.81\n_cell_length_b 3.81\n_cell_length_c 3.81\n_cell_angle_alpha 60\n"
                         "_cell_angle_beta 60\n_cell_angle_gamma 60\n"),
                group, "_symmetry_space_group_name_H-M 'F d -3 m'\n"),
       "",
       {" The cell a = 3.81, b = 3.81, c = 3.81, alpha = 60, beta = 60, gamma = 60 does not fit space group F D 3 M (a "
        "cubic cell needs a = b = c and alpha = beta = gamma = 90): the file is not imported"}},
      // An operator's number with an exponent is a number; an operator that still does not read
      // is astray, passed over only where the Hermann-Mauguin and Hall symbols agree.
      {"an operator with an exponent",
       replaced(plain, group, "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y+5e-1,-z'\n"),
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P 1 21 1'\n"), {}},
      {"an operator with a number that is not finite beside agreeing Hermann-Mauguin and Hall symbols",
       replaced(plain, group,
                "_symmetry_space_group_name_H-M 'P 1 21 1'\n_space_group_name_Hall 'P 2yb'\nloop_\n"
                "_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x+1e400,y+1/2,-z'\n"),
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P 1 21 1'\n"),
       {" Symmetry operators of the file that cannot be read are not used (its Hermann-Mauguin and Hall symbols name "
        "space group P 1 21 1): -x+1e400,y+1/2,-z (it holds a number that is not finite)"}},
      // A group number alone names no setting; P 1 would drop the symmetry the file means.
      {"a space-group number without a symbol", replaced(plain, group, "_space_group_IT_number 167\n"), "",
       {" The file gives space group number 167 but no Hermann-Mauguin symbol, Hall symbol or symmetry operators, so "
        "the setting it means is not known (the library holds R -3 C or R -3 C R): give the symbol "
        "(_space_group_name_H-M_alt)"}},
      {"an operator that does not read, no symbols to decide",
       replaced(plain, group, "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y+5q-1,-z'\n"), "",
       {" Symmetry operators of the file cannot be read: -x,y+5q-1,-z (cannot read 'q')"}},
      // Values as the number rules have them: a negative fraction, a fraction over 0 and a number
      // beyond the range of a double (named, the default kept), Fortran D exponents, z alone not given.
      {"a negative fraction", replaced(plain, "OW O 0.15", "OW O -2/3"),
       replaced(plain, "OW O 0.15", "OW O -0.66666666666666667"), {" Values read as fractions: OW -2/3"}},
      {"a fraction over 0", replaced(plain, "OW O 0.15", "OW O 1/0"), replaced(plain, "OW O 0.15", "OW O 0"),
       {" Value not read for atom OW: 1/0"}},
      {"a number beyond the range of a double", replaced(plain, "OW O 0.15", "OW O 1e400"),
       replaced(plain, "OW O 0.15", "OW O 0"), {" Value not read for atom OW: 1e400"}},
      {"operators longer than 70 characters",
       replaced(plain, group,
                "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z' '-x, " + half + "+y, " + half + "-z' '-x, -y, -z' 'x, " +
                    half + "-y, " + half + "+z'\n"),
       plain, {}},
      {"e.s.d.s beyond the range of a double",
       replaced(plain, "OW O 0.15 0.25", "OW O 0.15(1e400) 0.25(" + std::string(330, '9') + ")"),
       replaced(plain, "OW O 0.15 0.25", "OW O 0 0"),
       {" Value not read for atom OW: 0.15(1e400)", " Value not read for atom OW: 0.25(" + std::string(330, '9') + ")"}},
      {"Fortran D exponents", replaced(plain, "Fe1 Fe 0.1(1) 0.2 0.3 0.010(1)", "Fe1 Fe 1D-1(1) 0.2 0.3 1.0d-2(1)"),
       plain, {}},
      {"a position without z", replaced(plain, "OW O 0.15", "Q1 O 0.1 0.2 ? 0.01\nOW O 0.15"), plain,
       {" Atom Q1 has no position (0.1 0.2 ?): it is left out"}},
      // Operators of a group of their own under a larger symbol: the cell content decides.
      {"operators of F d d 2 under 'Fddd', Z fitting F d d 2",
       replaced(replaced(plain, cell, orthorhombic_cell), group, fdd2_under_fddd + "_cell_formula_units_Z 16\n"),
       replaced(replaced(plain, cell, orthorhombic_cell), group, "_symmetry_space_group_name_H-M 'F d d 2'\n"),
       {" The 16 symmetry operators of the file form space group F D D 2, part of F D D D that the symbol 'Fddd' "
        "names: the atoms give _cell_formula_units_Z 16 of _chemical_formula_sum 'Fe Ca O2' under F D D 2, not under "
        "F D D D; F D D 2 is taken"}},
      {"operators of F d d 2 under 'Fddd', Z fitting F d d d",
       replaced(replaced(plain, cell, orthorhombic_cell), group, fdd2_under_fddd + "_cell_formula_units_Z 32\n"),
       fddd_origin_one,
       {" The 16 symmetry operators of the file form space group F D D 2, part of F D D D that the symbol 'Fddd' "
        "names: the atoms give _cell_formula_units_Z 32 of _chemical_formula_sum 'Fe Ca O2' under F D D D, not under "
        "F D D 2; F D D D is taken",
        " Origin moved by -0.12500 -0.12500 -0.12500 to the setting of F D D D"}},
      {"operators of F d d 2 under 'Fddd' with the Hall symbol of F d d d",
       replaced(replaced(plain, cell, orthorhombic_cell), group,
                fdd2_under_fddd + "_space_group_name_Hall 'F 2 2 -1d'\n"),
       fddd_origin_one,
       {" The file lists 16 of the 32 symmetry operators of space group F D D D, which its Hermann-Mauguin and Hall "
        "symbols name: the group's operators are taken"}},
      {"operators of F d d 2 under 'Fddd:2' with the Hall symbol of F d d d in origin choice 1",
       replaced(replaced(plain, cell, orthorhombic_cell), group,
                replaced(fdd2_under_fddd, "'Fddd'", "'Fddd:2'") + "_space_group_name_Hall 'F 2 2 -1d'\n"),
       "",
       {" The Hall symbol 'F 2 2 -1d' gives origin choice 1 of space group F D D D, the Hermann-Mauguin symbol "
        "'Fddd:2' origin choice 2: the two place the atoms differently, name the origin they are given in"}},
      {"operators of F d d 2 under 'Fddd' without Z",
       replaced(replaced(plain, cell, orthorhombic_cell), group, fdd2_under_fddd), "",
       {" The 16 symmetry operators of the file form space group F D D 2, part of F D D D that the symbol 'Fddd' "
        "names, and the file gives no _cell_formula_units_Z to weigh the atoms against: name the group meant by its "
        "symbol and operators"}},
      // Z = 4 fits C c and not P c, yet the list leaves out the centring alone, which decides.
      {"a part list of the operators of a centred group beside Z",
       replaced(plain, group, "_space_group_name_H-M_alt 'Cc'\nloop_\n_space_group_symop_operation_xyz\n"
                              "'x, y, z'\n'x, -y, z+1/2'\n_cell_formula_units_Z 4\n_chemical_formula_sum 'Fe Ca O2'\n"),
       replaced(plain, group, "_symmetry_space_group_name_H-M 'C c'\n"),
       {" The file lists 2 of the 4 symmetry operators of space group C C: the list is incomplete, the group's "
        "operators are taken"}},
      // An R symbol without its axes on a rhombohedral cell, Hall symbol or operators.
      {"an R symbol on a rhombohedral cell",
       replaced(replaced(plain, cell, rhombohedral_cell), group, "_symmetry_space_group_name_H-M 'R -3'\n"),
       r3_on_rhombohedral_axes,
       {" The symbol 'R -3' names no axes, and its cell a = 5.1, b = 5.1, c = 5.1, alpha = 80, beta = 80, gamma = 80 "
        "is on rhombohedral axes: R -3 R taken"}},
      {"an R symbol with a Hall symbol on rhombohedral axes",
       replaced(replaced(plain, cell, rhombohedral_cell), group,
                "_symmetry_space_group_name_H-M 'R -3'\n_symmetry_space_group_name_Hall '-P 3*'\n"),
       r3_on_rhombohedral_axes,
       {" The symbol 'R -3' names no axes, and its Hall symbol '-P 3*' is on rhombohedral axes: R -3 R taken"}},
      {"an R symbol with operators on rhombohedral axes",
       replaced(replaced(plain, cell, rhombohedral_cell), group,
                "_symmetry_space_group_name_H-M 'R -3'\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\nz,x,y\ny,z,x\n"
                "-x,-y,-z\n-z,-x,-y\n-y,-z,-x\n"),
       r3_on_rhombohedral_axes,
       {" The symbol 'R -3' names no axes, and its symmetry operators are on rhombohedral axes: R -3 R taken"}},
      // The identity alone tells no origin: the Hall symbol beside it does.
      {"the identity alone beside a Hall symbol of origin choice 1",
       replaced(replaced(plain, cell, cubic_cell), group,
                "_symmetry_space_group_name_H-M 'Fd-3m'\n_space_group_name_Hall 'F 4d 2 3 -1d'\nloop_\n"
                "_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"),
       replaced(replaced(plain, cell, cubic_cell), group, "_symmetry_space_group_name_H-M 'F d -3 m:1'\n"),
       {" The file lists 1 of the 192 symmetry operators of space group F D 3 M: the list is incomplete, the group's "
        "operators are taken",
        " Origin moved by -0.12500 -0.12500 -0.12500 to the setting of F D 3 M"}},
      // A whole group of the identity alone (a file expanded to every atom of the cell under
      // its old symbols): the named group puts atoms on one another, the identity does not, so
      // the identity is the file's group, whatever else the file names. An asymmetric unit
      // under the identity alone: the Hall symbol, else the cell content, decides; else the
      // symbol holds.
      {"a cell written out under 'P -1' with the identity alone",
       replaced(p1_cell_of_p_1, "_symmetry_space_group_name_H-M 'P 1'\n",
                "_symmetry_space_group_name_H-M 'P -1'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"),
       p1_cell_of_p_1, {whole_cell_of_p1},
       false,
       {" Atoms that space group", " The file lists 1 of"}},
      {"a cell written out under 'P -1' with the Hall symbol '-P 1', Z and formula, and the identity alone",
       replaced(p1_cell_of_p_1, "_symmetry_space_group_name_H-M 'P 1'\n",
                "_space_group_name_H-M_alt 'P -1'\n_space_group_name_Hall '-P 1'\nloop_\n"
                "_space_group_symop_operation_xyz\n'x, y, z'\n_cell_formula_units_Z 2\n"
                "_chemical_formula_sum 'Fe Ca O2'\n"),
       p1_cell_of_p_1, {whole_cell_of_p1},
       false,
       {" Atoms that space group", " The file lists 1 of"}},
      {"a cell written out under the Hall symbol '-P 1' alone with the identity alone",
       replaced(p1_cell_of_p_1, "_symmetry_space_group_name_H-M 'P 1'\n",
                "_space_group_name_Hall '-P 1'\nloop_\n_space_group_symop_operation_xyz\n'x, y, z'\n"),
       p1_cell_of_p_1,
       {" The file lists x, y, z alone, which forms space group P 1, part of P -1 that the Hall symbol '-P 1' names: "
        "P -1 puts atoms of the file on one another, their occupancies there summing to more than the full site (4 "
        "places), and P 1 does not; P 1 is taken"},
       false,
       {" Atoms that space group"}},
      {"an asymmetric unit under 'P -1' with the identity alone",
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P -1'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"),
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P -1'\n"),
       {" The file lists 1 of the 2 symmetry operators of space group P -1: the list is incomplete, the group's "
        "operators are taken"},
       false,
       {" Atoms that space group"}},
      {"an asymmetric unit under the Hall symbol '-P 1' alone with the identity alone",
       replaced(plain, group, "_space_group_name_Hall '-P 1'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"),
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P -1'\n"),
       {" The file lists 1 of the 2 symmetry operators of space group P -1: the list is incomplete, the group's "
        "operators are taken"}},
      {"an asymmetric unit under 'P -1' with the Hall symbol 'P 1' and the identity alone",
       replaced(plain, group,
                "_space_group_name_H-M_alt 'P -1'\n_space_group_name_Hall 'P 1'\nloop_\n_space_group_symop_operation_xyz\n"
                "'x, y, z'\n"),
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P 1'\n"),
       {" The file lists x, y, z alone, which forms space group P 1, part of P -1 that the symbol 'P -1' names, and "
        "the Hall symbol 'P 1' names P 1: P 1 is taken"},
       false,
       {" The file lists 1 of"}},
      // A cell of quarter atoms: no place holds more than the full site, Z tells the group.
      {"a cell of quarter atoms written out under 'P 1 21/c 1' with the identity alone, Z deciding",
       "data_x\n" + cell + group + "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n_cell_formula_units_Z 1\n"
       "_chemical_formula_sum 'Fe Ca'\n" + atom_tags + "_atom_site_occupancy\n" + quarter_p21c_cell_rows + aniso_tags +
           aniso_rows,
       "data_x\n" + cell + "_symmetry_space_group_name_H-M 'P 1'\n" + atom_tags + "_atom_site_occupancy\n" +
           quarter_p21c_cell_rows + aniso_tags + aniso_rows,
       {" The file lists x, y, z alone, which forms space group P 1, part of P 1 21/C 1 that the symbol 'P 1 21/c 1' "
        "names: the atoms give _cell_formula_units_Z 1 of _chemical_formula_sum 'Fe Ca' under P 1, not under "
        "P 1 21/C 1; P 1 is taken"}},
      // Atoms on centres of symmetry give Z times the formula under either group.
      {"atoms on centres of symmetry under 'P -1' with the identity alone, Z fitting both",
       "data_x\n" + cell + "_symmetry_space_group_name_H-M 'P -1'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"
       "_cell_formula_units_Z 1\n_chemical_formula_sum 'Fe Ca'\n" + atom_tags + centred_rows + aniso_tags + aniso_rows,
       "data_x\n" + cell + "_symmetry_space_group_name_H-M 'P -1'\n" + atom_tags + centred_rows + aniso_tags +
           aniso_rows,
       {" The file lists 1 of the 2 symmetry operators of space group P -1: the list is incomplete, the group's "
        "operators are taken"}},
      {"atoms on centres of symmetry under 'P 1 2/m 1' with the operators of P -1, Z fitting both",
       "data_x\n" + cell + "_symmetry_space_group_name_H-M 'P 1 2/m 1'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"
       "'-x, -y, -z'\n_cell_formula_units_Z 1\n_chemical_formula_sum 'Fe Ca'\n" + atom_tags + centred_rows +
           aniso_tags + aniso_rows,
       "",
       {" The 2 symmetry operators of the file form space group P -1, part of P 1 2/M 1 that the symbol 'P 1 2/m 1' "
        "names, and the atoms give _cell_formula_units_Z 1 of _chemical_formula_sum 'Fe Ca' under both: name the "
        "group meant by its symbol and operators"}},
      // A cell of P -1 written out from P 1 21/c 1 under its old symbols: the listed group holds.
      {"a cell of P -1 written out under 'P 1 21/c 1' and '-P 2ybc' with the operators of P -1",
       "data_x\n" + cell + group + "_space_group_name_Hall '-P 2ybc'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"
       "'-x, -y, -z'\n" + atom_tags + p21c_screw_rows + aniso_tags + aniso_rows,
       "data_x\n" + cell + "_symmetry_space_group_name_H-M 'P -1'\n" + atom_tags + p21c_screw_rows + aniso_tags +
           aniso_rows,
       {" The 2 symmetry operators of the file form space group P -1, part of P 1 21/C 1 that the symbol 'P 1 21/c 1' "
        "names: P 1 21/C 1 puts atoms of the file on one another, their occupancies there summing to more than the "
        "full site (2 places), and P -1 does not; P -1 is taken"},
       false,
       {" Atoms that space group", " The file lists 2 of"}},
      {"a cell of the centring alone under 'C 1 2/c 1', Z fitting the centred cell",
       replaced(plain, group, "_symmetry_space_group_name_H-M 'C 1 2/c 1'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
                              "'x, y, z'\n'x+1/2, y+1/2, z'\n_cell_formula_units_Z 2\n_chemical_formula_sum 'Fe Ca O2'\n"),
       "",
       {" The file lists the identity and centring translations alone, which form a group of no setting the library "
        "holds, part of C 1 2/C 1 that the symbol 'C 1 2/c 1' names: the atoms give _cell_formula_units_Z 2 of "
        "_chemical_formula_sum 'Fe Ca O2' under these operators, not under C 1 2/C 1, and the library holds no "
        "setting of their group"}},
      // Atoms on one place: the later named and left out where their occupancies sum to more than
      // the full site.
      {"atoms that the group puts on each other",
       replaced(replaced(plain, group, "_symmetry_space_group_name_H-M 'P -1'\n_space_group_name_Hall '-P 1'\nloop_\n"
                                       "_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, -y, -z'\n"),
                atom_rows, atom_rows + "Fe2 Fe -0.1 -0.2 -0.3 0.01\n"),
       replaced(replaced(plain, group, "_symmetry_space_group_name_H-M 'P -1'\n"), atom_rows,
                atom_rows + "Fe2 Fe -0.1 -0.2 -0.3 0.01\n"),
       {" Space group P -1 puts 1 of the 5 atoms of the file on atoms of their element before them, as their images: each place is kept once, 4 atoms stand for the cell; images left out: Fe2 of Fe1"}},
      {"atoms on one place named by the labels the phase holds",
       replaced(replaced(plain, group, "_symmetry_space_group_name_H-M 'P -1'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
                                       "'x, y, z'\n'-x, -y, -z'\n"),
                atom_rows, atom_rows + "Na1_1 Na 0.05 0.05 0.05 0.01\nNa1_2 Na -0.05 -0.05 -0.05 0.01\n"),
       replaced(replaced(plain, group, "_symmetry_space_group_name_H-M 'P -1'\n"), atom_rows,
                atom_rows + "Na1_ Na 0.05 0.05 0.05 0.01\nNa12 Na -0.05 -0.05 -0.05 0.01\n"),
       {" Atom Na1_2 is labelled Na12: its first four characters, Na1_, are an earlier atom's",
        " Space group P -1 puts 1 of the 6 atoms of the file on atoms of their element before them, as their images: each place is kept once, 5 atoms stand for the cell; images left out: Na12 of Na1_"}},
      {"a mixed site",
       replaced(replaced(replaced(plain, group, "_symmetry_space_group_name_H-M 'P -1'\n"), atom_tags,
                         atom_tags + "_atom_site_occupancy\n"),
                atom_rows,
                "Fe1 Fe 0.1(1) 0.2 0.3 0.010(1) 0.5\nO-H9 O 0.4 0.5 0.6 0.02 1\nCa Ca 0.7 0.8 0.9 0.03 1\n"
                "OW O 0.15 0.25 0.35 0.04 1\nMg1 Mg -0.1 -0.2 -0.3 0.01 0.5\n"),
       replaced(replaced(replaced(plain, group, "_symmetry_space_group_name_H-M 'P -1'\n"), atom_tags,
                         atom_tags + "_atom_site_occupancy\n"),
                atom_rows,
                "Fe1 Fe 0.1(1) 0.2 0.3 0.010(1) 0.5\nO-H9 O 0.4 0.5 0.6 0.02 1\nCa Ca 0.7 0.8 0.9 0.03 1\n"
                "OW O 0.15 0.25 0.35 0.04 1\nMg1 Mg -0.1 -0.2 -0.3 0.01 0.5\n"),
       {}, false, {" Atoms that space group"}},
      // A symbol and a Hall symbol that name different origins of a group with two.
      {"'P n -3:1' with the Hall symbol of origin choice 2",
       replaced(replaced(plain, cell, cubic_cell), group,
                "_symmetry_space_group_name_H-M 'P n -3:1'\n_space_group_name_Hall '-P 2ab 2bc 3'\n"),
       "",
       {" The Hall symbol '-P 2ab 2bc 3' gives origin choice 2 of space group P N 3, the Hermann-Mauguin symbol "
        "'P n -3:1' origin choice 1: the two place the atoms differently, name the origin they are given in"}},
      {"'F d -3 m:2' with the Hall symbol of origin choice 1",
       replaced(replaced(plain, cell, cubic_cell), group,
                "_symmetry_space_group_name_H-M 'F d -3 m:2'\n_space_group_name_Hall 'F 4d 2 3 -1d'\n"),
       "",
       {" The Hall symbol 'F 4d 2 3 -1d' gives origin choice 1 of space group F D 3 M, the Hermann-Mauguin symbol "
        "'F d -3 m:2' origin choice 2: the two place the atoms differently, name the origin they are given in"}},
      {"'P 4/n m m:1' with the Hall symbol of origin choice 2",
       replaced(replaced(plain, cell, tetragonal_cell), group,
                "_symmetry_space_group_name_H-M 'P 4/n m m:1'\n_space_group_name_Hall '-P 4a 2a'\n"),
       "",
       {" The Hall symbol '-P 4a 2a' gives origin choice 2 of space group P 4/N M M, the Hermann-Mauguin symbol "
        "'P 4/n m m:1' origin choice 1: the two place the atoms differently, name the origin they are given in"}},
      {"'F d -3 m:1' with the Hall symbol of origin choice 1",
       replaced(replaced(plain, cell, cubic_cell), group,
                "_symmetry_space_group_name_H-M 'F d -3 m:1'\n_space_group_name_Hall 'F 4d 2 3 -1d'\n"),
       replaced(replaced(plain, cell, cubic_cell), group, "_symmetry_space_group_name_H-M 'F d -3 m:1'\n"), {}},
      // Files that say their group plainly.
      {"an operator listed twice, no symbol",
       replaced(plain, group, "loop_\n_symmetry_equiv_pos_as_xyz\n" + ops_p21c + " 'x+1, y, z'\n"), plain,
       {" Symmetry operators that the file lists more than once are read once: x+1, y, z"}},
      {"an operator listed twice beside the symbol",
       replaced(plain, group, group + "loop_\n_symmetry_equiv_pos_as_xyz\n" + ops_p21c + " 'x, y, z'\n"), plain,
       {" Symmetry operators that the file lists more than once are read once: x, y, z"},
       false,
       {" The file lists"}},
      {"a number in brackets after the symbol",
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P 1 21/c 1 (No. 14)'\n"), plain, {}},
      {"a bare number in brackets after a compact symbol",
       replaced(replaced(plain, cell, orthorhombic_cell), group, "_symmetry_space_group_name_H-M 'Pnma (62)'\n"),
       replaced(replaced(plain, cell, orthorhombic_cell), group, "_symmetry_space_group_name_H-M 'P n m a'\n"), {}},
      {"the number of a group with one setting", replaced(plain, group, "_space_group_IT_number 2\n"),
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P -1'\n"),
       {" The file gives space group number 2 but no Hermann-Mauguin symbol, Hall symbol or symmetry operators: its "
        "one setting, P -1, is taken"}},
      {"the number of a trigonal group with one setting",
       replaced(replaced(plain, cell, hexagonal_cell), group, "_symmetry_Int_Tables_number 158\n"),
       replaced(replaced(plain, cell, hexagonal_cell), group, "_symmetry_space_group_name_H-M 'P 3 c 1'\n"),
       {" The file gives space group number 158 but no Hermann-Mauguin symbol, Hall symbol or symmetry operators: "
        "its one setting, P 3 C 1, is taken"}},
      {"the number of a group with two origin choices", replaced(plain, group, "_space_group_IT_number 227\n"), "",
       {" The file gives space group number 227 but no Hermann-Mauguin symbol, Hall symbol or symmetry operators, so "
        "the setting it means is not known (the library holds F D 3 M:1 or F D 3 M:2): give the symbol "
        "(_space_group_name_H-M_alt)"}},
      {"a cell within 3 e.s.d.s of the group's constraint",
       replaced(replaced(plain, cell, loose_hexagonal_cell), group, "_symmetry_space_group_name_H-M 'P 31'\n"),
       replaced(replaced(plain, cell,
                         "_cell_length_a 14.229(10)\n_cell_length_b 14.229(9)\n_cell_length_c 7.3\n"
                         "_cell_angle_alpha 90.00(9)\n_cell_angle_beta 90.00(9)\n_cell_angle_gamma 120.00(3)\n"),
                group, "_symmetry_space_group_name_H-M 'P 31'\n"),
       {" The cell a = 14.231, b = 14.227, c = 7.3, alpha = 90.07, beta = 90.15, gamma = 120.04 does not keep the "
        "symmetry of space group P 31 (a trigonal or hexagonal cell needs a = b, alpha = beta = 90 and gamma = 120), "
        "but each value lies within 3 e.s.d.s of it: the cell a = 14.229, b = 14.229, c = 7.3, alpha = 90, beta = 90, "
        "gamma = 120 is taken"}},
      {"a cell beyond 3 e.s.d.s of the group's constraint",
       replaced(replaced(plain, cell, replaced(loose_hexagonal_cell, "120.04(3)", "120.04(1)")), group,
                "_symmetry_space_group_name_H-M 'P 31'\n"),
       "",
       {" The cell a = 14.231, b = 14.227, c = 7.3, alpha = 90.07, beta = 90.15, gamma = 120.04 does not fit space "
        "group P 31 (a trigonal or hexagonal cell needs a = b, alpha = beta = 90 and gamma = 120): the file is not "
        "imported"}},
      // The e.s.d. test on the numbers as the file writes them: exactly 3 e.s.d.s is within.
      {"a cell exactly 3 e.s.d.s from the group's constraint",
       replaced(replaced(plain, cell, replaced(orthorhombic_cell, "_cell_angle_gamma 90\n", "_cell_angle_gamma 90.15(5)\n")),
                group, "_symmetry_space_group_name_H-M 'P n m a'\n"),
       replaced(replaced(plain, cell, replaced(orthorhombic_cell, "_cell_angle_gamma 90\n", "_cell_angle_gamma 90.00(5)\n")),
                group, "_symmetry_space_group_name_H-M 'P n m a'\n"),
       {" The cell a = 5.1, b = 6.2, c = 7.3, alpha = 90, beta = 90, gamma = 90.15 does not keep the symmetry of space "
        "group P N M A (an orthorhombic cell needs alpha = beta = gamma = 90), but each value lies within 3 e.s.d.s of "
        "it: the cell a = 5.1, b = 6.2, c = 7.3, alpha = 90, beta = 90, gamma = 90 is taken"}},
      {"a cell just beyond 3 e.s.d.s of the group's constraint",
       replaced(replaced(plain, cell, replaced(orthorhombic_cell, "_cell_angle_gamma 90\n", "_cell_angle_gamma 90.15(4)\n")),
                group, "_symmetry_space_group_name_H-M 'P n m a'\n"),
       "",
       {" The cell a = 5.1, b = 6.2, c = 7.3, alpha = 90, beta = 90, gamma = 90.15 does not fit space group P N M A (an "
        "orthorhombic cell needs alpha = beta = gamma = 90): the file is not imported"}},
      // Angles not given are the group's own.
      {"a hexagonal cell without angles",
       replaced(replaced(plain, cell, "_cell_length_a 5.1(1)\n_cell_length_b 5.1\n_cell_length_c 7.3\n"), group,
                "_symmetry_space_group_name_H-M 'P 63/m m c'\n"),
       replaced(replaced(plain, cell, hexagonal_cell), group, "_symmetry_space_group_name_H-M 'P 63/m m c'\n"),
       {" Unit cell alpha, beta and gamma not found: 90, 90 and 120 degrees taken, as space group P 63/M M C has them"}},
      {"a trigonal cell without gamma",
       replaced(replaced(plain, cell, replaced(hexagonal_cell, "_cell_angle_gamma 120\n", "_cell_angle_gamma ?\n")),
                group, "_symmetry_space_group_name_H-M 'P 31'\n"),
       replaced(replaced(plain, cell, hexagonal_cell), group, "_symmetry_space_group_name_H-M 'P 31'\n"),
       {" Unit cell gamma not found: 120 degrees taken, as space group P 31 has it"}},
      {"a rhombohedral cell with alpha alone",
       replaced(replaced(plain, cell, replaced(replaced(rhombohedral_cell, "_cell_angle_beta 80\n", ""),
                                               "_cell_angle_gamma 80\n", "")),
                group, "_symmetry_space_group_name_H-M 'R -3:R'\n"),
       r3_on_rhombohedral_axes,
       {" Unit cell beta and gamma not found: 80 and 80 degrees taken, as space group R -3 R has them"}},
      // Rows that hold more or fewer values than the loop has columns read values under the
      // wrong tags: a coordinate as a label, a label as a coordinate.
      {"an atom loop whose rows hold a value more than its columns",
       replaced(plain, atom_tags + atom_rows,
                "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                "N1 0.0594(19) 0.1234(2) 0.3456(3) 0.05\nC1 0 0.25 -0.1 0.04\nC2 0.1 0.2 0.3 0.03\n"
                "O1 0.5 0.5 0.5 0.02\n"),
       "",
       {" The rows of the atom-site loop do not fit its 4 columns (the label of row 2, 0.05, reads as a number): the "
        "file is not imported"}},
      {"an atom loop whose rows hold a value fewer than its columns",
       replaced(plain, atom_tags + atom_rows,
                "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                "_atom_site_fract_z\nA1 0.1 0.2 0.3\nA2 0.4 0.5 0.6\nA3 0.7 0.8 0.9\nA4 0.15 0.25 0.35\n"
                "A5 0.45 0.55 0.65\n"),
       "",
       {" The rows of the atom-site loop do not fit its 5 columns (the z of row 1, A2, does not read as a number): "
        "the file is not imported"}},
      // A row a value short and a later row a value over make the count come out whole; the
      // rows between stand under the wrong tags, a coordinate as a type symbol, a label as an
      // occupancy or a U.
      {"an atom loop with a type column, a row a value short and a later row a value over",
       replaced(plain, atom_tags + atom_rows,
                "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                "_atom_site_fract_z\n_atom_site_occupancy\nMg1 Mg 0 0 0\nMg2 Mg 0.2774 0.25 0.9915 1\n"
                "Si1 Si 0.0940 0.25 0.4262 1\nO1 O 0.0913 0.25 0.7657 1 1\nO2 O 0.4474 0.25 0.2215 1\n"),
       "",
       {" The rows of the atom-site loop do not fit its 6 columns (the occupancy of row 1, Mg2, does not read as a "
        "number): the file is not imported"}},
      {"an atom loop with a type column last, a row a value over and a later row a value short",
       replaced(plain, atom_tags + atom_rows,
                "loop_\n_atom_site_label\n_atom_site_occupancy\n_atom_site_fract_x\n_atom_site_fract_y\n"
                "_atom_site_fract_z\n_atom_site_adp_type\n_atom_site_U_iso_or_equiv\n_atom_site_type_symbol\n"
                "Mg1 1.0 0 0 0 Uiso 0.01 Mg Mg\nMg2 1.0 0.2774 0.25 0.9915 Uiso 0.01 Mg\n"
                "Si1 1.0 0.0940 0.25 0.4262 Uiso 0.01\nO1 1.0 0.0913 0.25 0.7657 Uiso 0.01 O\n"),
       "",
       {" The rows of the atom-site loop do not fit its 8 columns (the type symbol of row 2, 0.01, reads as a "
        "number): the file is not imported"}},
      {"an anisotropic loop, a row a value short and the next a value over",
       replaced(plain, aniso_rows, "Fe1 0.011(2) 0.012 0.013 0.001 0.002\nCa 0.02 0.02 0.02 0 0 0 0\n"), "",
       {" The rows of the anisotropic loop do not fit its 7 columns (the U23 of row 1, Ca, does not read as a "
        "number): the file is not imported"}},
      // Columns of words and of numbers as real files give them, with '?' and '.' in either.
      {"columns of words and numbers beside those the import reads",
       replaced(replaced(plain, atom_tags + atom_rows,
                         atom_tags +
                             "_atom_site_adp_type\n_atom_site_occupancy\n_atom_site_symmetry_multiplicity\n"
                             "_atom_site_calc_flag\n_atom_site_Wyckoff_symbol\n_atom_site_refinement_flags\n"
                             "Fe1 Fe3+ 0.1(1) 0.2 0.3 0.010(1) Uani 1 4 d e .\n"
                             "O-H9 O2- 0.4 0.5 0.6 0.02 Uiso . 4 calc e P\nCa Ca2+ 0.7 0.8 0.9 0.03 ? 1.0 ? . ? ?\n"
                             "O1' O 0.15 0.25 0.35 0.04 Uiso ? . d e G\n"),
                aniso_tags + aniso_rows,
                "loop_\n_atom_site_aniso_label\n_atom_site_aniso_type_symbol\n" +
                    aniso_tags.substr(std::string("loop_\n_atom_site_aniso_label\n").size()) +
                    "Fe1 Fe3+ 0.011(2) 0.012 0.013 0.001 0.002 0.003\n"),
       replaced(plain, "OW O ", "O1' O "), {}},
      // What the operators overrule is named.
      {"a Hall symbol that disagrees with a complete operator list",
       replaced(plain, group, group + "_space_group_name_Hall '-P 2yn'\nloop_\n_symmetry_equiv_pos_as_xyz\n" +
                                  ops_p21c + "\n"),
       plain,
       {" The Hall symbol '-P 2yn' (space group P 1 21/N 1) disagrees with the symmetry operators of the file: they "
        "are those of space group P 1 21/C 1, which is taken"}},
      {"an origin choice in braces",
       replaced(replaced(plain, cell, cubic_cell), group,
                "_symmetry_space_group_name_H-M 'F d -3 m {origin choice 1}'\n"),
       replaced(replaced(plain, cell, cubic_cell), group, "_symmetry_space_group_name_H-M 'F d -3 m:1'\n"),
       {" Origin moved by -0.12500 -0.12500 -0.12500 to the setting of F D 3 M"}, false, {" The symbol"}},
      {"':2' with the operators of origin choice 1",
       replaced(replaced(plain, cell, orthorhombic_cell), group,
                "_symmetry_space_group_name_H-M 'P n n n:2'\n" + pnnn_origin_one),
       replaced(replaced(plain, cell, orthorhombic_cell), group,
                "_symmetry_space_group_name_H-M 'P n n n:1'\n" + pnnn_origin_one),
       {" The symbol 'P n n n:2' names origin choice 2 of P N N N, but the symmetry operators of the file are those "
        "of origin choice 1: they overrule its ':2', and the atoms are moved by them"}},
      // The rules of the group's choice, each held by a row.
      {"operators that list part of the group, a special position in the cell content",
       replaced(centred_fe, group,
                group + "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, -y, -z'\n_cell_formula_units_Z 2\n"
                        "_chemical_formula_sum 'Fe Ca2 O4'\n"),
       centred_fe,
       {" The 2 symmetry operators of the file form space group P -1, part of P 1 21/C 1 that the symbol 'P 1 21/c 1' "
        "names: the atoms give _cell_formula_units_Z 2 of _chemical_formula_sum 'Fe Ca2 O4' under P 1 21/C 1, not "
        "under P -1; P 1 21/C 1 is taken"}},
      {"operators that list part of the group beside the Hall symbol of the listed group",
       replaced(plain, group, group + "_space_group_name_Hall '-P 1'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"
                                      "'-x, -y, -z'\n"),
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P -1'\n"),
       {" The 2 symmetry operators of the file form space group P -1, part of P 1 21/C 1 that the symbol 'P 1 21/c 1' "
        "names, and the Hall symbol '-P 1' names P -1: P -1 is taken"}},
      {"a part list fitting both origins under ':1'",
       replaced(replaced(plain, cell, cubic_cell), group, "_symmetry_space_group_name_H-M 'P n -3:1'\n" + pn3_part),
       replaced(replaced(plain, cell, cubic_cell), group, "_symmetry_space_group_name_H-M 'P n -3:1'\n"),
       {" The file lists 2 of the 24 symmetry operators of space group P N 3: the list is incomplete, the group's "
        "operators are taken"}},
      {"a part list fitting both origins under ':2'",
       replaced(replaced(plain, cell, cubic_cell), group, "_symmetry_space_group_name_H-M 'P n -3:2'\n" + pn3_part),
       replaced(replaced(plain, cell, cubic_cell), group, "_symmetry_space_group_name_H-M 'P n -3:2'\n"), {}, false,
       {" Origin moved"}},
      {"a part list fitting both origins, no origin choice",
       replaced(replaced(plain, cell, cubic_cell), group, "_symmetry_space_group_name_H-M 'P n -3'\n" + pn3_part), "",
       {" The file lists 2 of the 24 symmetry operators of space group P N 3, and they fit it at origins that give "
        "different structures (shifts  0.00000  0.00000  0.00000 and  0.25000  0.25000  0.25000): name the origin "
        "choice or list the group's operators"}},
      {"an R symbol on a cell with a = b = c and angles of 90",
       replaced(replaced(plain, cell, cubic_cell), group, "_symmetry_space_group_name_H-M 'R -3'\n"), "",
       {" The cell a = 5.1, b = 5.1, c = 5.1, alpha = 90, beta = 90, gamma = 90 does not fit space group R -3 (a "
        "trigonal or hexagonal cell needs a = b, alpha = beta = 90 and gamma = 120): the file is not imported"}},
      {"the identity alone under an R symbol on a hexagonal cell",
       replaced(replaced(plain, cell, hexagonal_cell), group,
                "_symmetry_space_group_name_H-M 'R -3'\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n"),
       replaced(replaced(plain, cell, hexagonal_cell), group, "_symmetry_space_group_name_H-M 'R -3'\n"),
       {" The file lists 1 of the 18 symmetry operators of space group R -3: the list is incomplete, the group's "
        "operators are taken"}},
      {"the identity alone under an R symbol on a rhombohedral cell",
       replaced(replaced(plain, cell, rhombohedral_cell), group,
                "_symmetry_space_group_name_H-M 'R -3'\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n"),
       r3_on_rhombohedral_axes,
       {" The symbol 'R -3' names no axes, and its cell a = 5.1, b = 5.1, c = 5.1, alpha = 80, beta = 80, gamma = 80 "
        "is on rhombohedral axes: R -3 R taken",
        " The file lists 1 of the 6 symmetry operators of space group R -3 R: the list is incomplete, the group's "
        "operators are taken"}},
      // The notes name what the file holds.
      {"an anisotropic row of an atom left out",
       replaced(replaced(plain, "OW O 0.15", "Ow9 O ? ? ? ?\nOW O 0.15"), aniso_rows,
                aniso_rows + "Ow9 0.02 0.02 0.02 0 0 0\n"),
       plain, {" Atom Ow9 has no position (? ? ?): it is left out"}, false, {"Ow9 ", " Anisotropic row Ow9"}},
      {"a second anisotropic row of a label", replaced(plain, aniso_rows, aniso_rows + "Fe1 0.5 0.5 0.5 0 0 0\n"),
       plain, {" Anisotropic row Fe1 repeats the label of an earlier row: not used"}},
      {"dotted tags of two items that read alike without their dots",
       replaced(plain, group, group + "_diffrn_radiation.wavelength_id 1\n_diffrn_radiation_wavelength.id 1\n"),
       plain, {}, false, {" Tag "}},
      {"a tag given dotted and undotted", replaced(plain, group, group + "_cell.length_A 9.9(9)\n"), plain,
       {" Tag _cell.length_A is given more than once in data_plain: its first value is read"}},
      {"a Hall symbol that disagrees with the symbol, without operators",
       replaced(plain, group, "_symmetry_space_group_name_H-M 'P 21/c'\n_space_group_name_Hall '-P 2yn'\n"), "",
       {" The Hall symbol '-P 2yn' (space group P 1 21/N 1) disagrees with the Hermann-Mauguin symbol 'P 21/c': its "
        "operators do not belong to space group P 21/C"}},
      // Labels made up for atoms without one: element and number, none of them a label of the file.
      {"no label column",
       "data_x\n" + cell + group +
           "loop_\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
           "_atom_site_U_iso_or_equiv\nFe 0.1(1) 0.2 0.3 0.010(1)\nO 0.4 0.5 0.6 0.02\nCa 0.7 0.8 0.9 0.03\n"
           "O 0.15 0.25 0.35 0.04\n" +
           aniso_tags + aniso_rows,
       "data_x\n" + cell + group + atom_tags +
           "Fe1 Fe 0.1(1) 0.2 0.3 0.010(1)\nO1 O 0.4 0.5 0.6 0.02\nCa1 Ca 0.7 0.8 0.9 0.03\nO2 O 0.15 0.25 0.35 0.04\n" +
           aniso_tags + "Zz1 0.011(2) 0.012 0.013 0.001 0.002 0.003\n",
       {" Atoms without a label in the file are labelled Fe1 (row 1), O1 (row 2), Ca1 (row 3), O2 (row 4)",
        " Anisotropic row Fe1 is no atom of the atom-site loop: not used"},
       false,
       {" Atom X"}},
      {"a row without a label beside labelled rows", replaced(replaced(plain, "O-H9 O ", "? O "), "OW O ", "O1 O "),
       replaced(replaced(plain, "O-H9 O ", "O2 O "), "OW O ", "O1 O "),
       {" Atoms without a label in the file are labelled O2 (row 2)"}},
      {"a row without a label or a type symbol", replaced(plain, "Ca Ca ", ". ? "),
       replaced(plain, "Ca Ca ", "X1 H "),
       {" Atoms without a label in the file are labelled X1 (row 3)",
        " Atoms without a label or a type symbol take type 1 (H): X1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto holds_none_of_absent = [&c](const ConsoleCapture& capture) {
      for (const std::string& line : capture.Lines()) {
        for (const std::string& start : c.absent) EXPECT_NE(line.rfind(start, 0), 0u) << line;
      }
    };
    if (c.twin.empty()) {
      ResetProjectState();
      g_phase_table.space_group[1].Assign("I 41/A M D");
      ConsoleCapture capture;
      EXPECT_EQ(ImportCIF(1, ScratchFile(dir_, "kind.cif", c.text)), 2);
      for (const std::string& note : c.notes) EXPECT_TRUE(HasLine(capture, note)) << note << "\n" << capture.Text();
      EXPECT_EQ(g_phase_table.space_group[1].Str(), "I 41/A M D");
      EXPECT_EQ(g_phase_table.atom_count[1], 0);
      continue;
    }
    ResetProjectState();
    ConsoleCapture twin_console;
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "twin.cif", c.twin)), 0) << twin_console.Text();
    const PhaseTable twin_phases = g_phase_table;
    const AtomList twin_atoms = g_atom_list;
    ResetProjectState();
    ConsoleCapture capture;
    const PathText file = ScratchFile(dir_, "kind.cif", c.text);
    const int status = ImportCIF(1, file);
    EXPECT_EQ(status, 0) << capture.Text();
    // The notes of an import begin with the file they are about.
    const std::vector<std::string> statuses = StatusTexts(capture);
    EXPECT_EQ(statuses.empty() ? std::string() : statuses.front(), "Reading CIF " + file.Str());
    const PhaseTable& ph = g_phase_table;
    EXPECT_EQ(ph.space_group[1].Str(), twin_phases.space_group[1].Str());
    for (std::size_t i = 1; i <= 6; ++i) {
      EXPECT_EQ(ph.cell[1][i], twin_phases.cell[1][i]) << i;
      EXPECT_EQ(ph.cell_esd[1][i], twin_phases.cell_esd[1][i]) << i;
    }
    EXPECT_EQ(ph.atom_count[1], twin_phases.atom_count[1]);
    if (status != 0 || ph.atom_count[1] != twin_phases.atom_count[1]) continue;
    for (std::size_t a = 1; a <= static_cast<std::size_t>(ph.atom_count[1]); ++a) {
      EXPECT_EQ(g_atom_list.label[a].Str(), twin_atoms.label[a].Str()) << a;
      EXPECT_EQ(g_atom_list.atom_type[a], twin_atoms.atom_type[a]) << a;
      for (std::size_t k = 1; k <= 11; ++k) {
        if (c.near) {
          EXPECT_NEAR(g_atom_list.params[a][k], twin_atoms.params[a][k], 1e-6f * std::fabs(twin_atoms.params[a][k]))
              << a << " " << k;
          EXPECT_NEAR(g_atom_list.params_esd[a][k], twin_atoms.params_esd[a][k],
                      1e-6f * std::fabs(twin_atoms.params_esd[a][k]))
              << a << " " << k;
          continue;
        }
        EXPECT_EQ(g_atom_list.params[a][k], twin_atoms.params[a][k]) << a << " " << k;
        EXPECT_EQ(g_atom_list.params_esd[a][k], twin_atoms.params_esd[a][k]) << a << " " << k;
      }
    }
    for (const std::string& note : c.notes) EXPECT_TRUE(HasLine(capture, note)) << note << "\n" << capture.Text();
    // An operator is named once, in a note of the import, never by each comparison that reads it.
    EXPECT_EQ(capture.Text().find("Cannot read"), std::string::npos) << capture.Text();
    holds_none_of_absent(capture);
    EXPECT_FALSE(HasStatus(capture, "Thermal parameters not found"));
    EXPECT_TRUE(HasLine(capture, "Atom    beta11    beta22    beta33    beta12    beta13    beta23"));
    if (c.notes.empty() || c.notes.size() == 1) {
      EXPECT_TRUE(HasLine(capture, " B set to 0 for 1 atom with anisotropic displacement parameters, which replace it"));
    }
  }
}

// The rutile cell written out whole by a program that keeps the old group's symbols, Hall symbol,
// Z and formula beside the identity (tools/check_group_choice_fixtures.py: the six rows are the
// whole cell of P 42/m n m): the atoms as P 1 gives them, and the note of why. Under the
// Hermann-Mauguin symbol or the Hall symbol alone likewise.
TEST_F(CifImportTest, RutileCellUnderItsOldSymbols) {
  const std::string cell =
      "data_rutile\n_cell_length_a 4.5937\n_cell_length_b 4.5937\n_cell_length_c 2.9587\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\n";
  const std::string symbol = "_symmetry_space_group_name_H-M 'P 42/m n m'\n";
  const std::string hall = "_symmetry_space_group_name_Hall '-P 4n 2n'\n";
  const std::string rest =
      "_cell_formula_units_Z 2\n_chemical_formula_sum 'O2 Ti'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nTi1_1 Ti 0 0 0 0.006\nTi1_2 Ti 0.5 0.5 0.5 0.006\n"
      "O1_1 O 0.3048 0.3048 0 0.007\nO1_2 O 0.6952 0.6952 0 0.007\nO1_3 O 0.8048 0.1952 0.5 0.007\n"
      "O1_4 O 0.1952 0.8048 0.5 0.007\n";
  const std::string stacked =
      ": P 42/M N M puts atoms of the file on one another, their occupancies there summing to more than the full "
      "site (2 places), and P 1 does not; P 1 is taken";
  const std::pair<std::string, std::string> forms[] = {
      {symbol + hall, "the symbol 'P 42/m n m'"}, {symbol, "the symbol 'P 42/m n m'"}, {hall, "the Hall symbol '-P 4n 2n'"}};
  for (const auto& [symmetry, namer] : forms) {
    SCOPED_TRACE(symmetry);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "rutile_p1.cif", cell + symmetry + rest)), 0) << capture.Text();
    EXPECT_EQ(g_phase_table.space_group[1].Str(), "P 1");
    ASSERT_EQ(g_phase_table.atom_count[1], 6);
    const char* labels[] = {"Ti1_", "Ti12", "O1_1", "O1_2", "O1_3", "O1_4"};
    for (std::size_t a = 1; a <= 6; ++a) {
      EXPECT_EQ(g_atom_list.label[a].Str(), labels[a - 1]);
      EXPECT_EQ(g_atom_list.params[a][4], 1.0f);
    }
    EXPECT_EQ(g_atom_list.params[6][1], 0.1952f);
    EXPECT_TRUE(HasLine(capture, " The file lists x, y, z alone, which forms space group P 1, part of P 42/M N M that " +
                                     namer + " names" + stacked))
        << capture.Text();
    EXPECT_EQ(capture.Text().find(" Atoms that space group"), std::string::npos);
  }
}

// A cell written out whole under its group's symbol alone, or with the group's operators, keeps
// each place once: the first atom of each orbit, the others named as its images (the fixtures
// and their orbits: tools/make_whole_cell_fixtures.py). Under the identity alone it is the cell
// of P 1. One stray image added to an asymmetric unit is no whole cell: the named group holds,
// and the image is named and left out. Where both the listed and the named group put atoms on
// one another, the named group holds; atoms of one element listed on one place are one atom
// (thirds of a place, rounded either way), the first standing for it.
TEST_F(CifImportTest, WholeCellsAndStrayImages) {
  const std::string olivine = ReadFileBytes(DataPath("import/olivine_cell.cif"));
  const std::string symbol = "_symmetry_space_group_name_H-M 'P n m a'\n";
  const std::string identity = symbol + "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n";
  const std::string pnma_operators =
      symbol + "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z' '-x+1/2, -y, z+1/2' '-x, y+1/2, -z' "
               "'x+1/2, -y+1/2, -z+1/2' '-x, -y, -z' 'x+1/2, y, -z+1/2' 'x, -y+1/2, z' '-x+1/2, y+1/2, z+1/2'\n";
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // The asymmetric unit, with an occupancy column, and rows to add to it.
  const std::string head = olivine.substr(0, olivine.find("loop_"));
  const std::string asymmetric_rows =
      "Mg1a Mg 0 0 0 0.0063 1\nMg2a Mg 0.2774 0.25 0.9915 0.0063 1\nSi1a Si 0.0940 0.25 0.4262 0.0063 1\n"
      "O1a O 0.0913 0.25 0.7657 0.0063 1\nO2a O 0.4474 0.25 0.2215 0.0063 1\n";
  const auto asymmetric = [&](const std::string& symmetry, const std::string& o3_rows) {
    return replaced(head, symbol, symmetry) +
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n" +
           asymmetric_rows + o3_rows;
  };
  const std::vector<ExpectedAtom> unit = OlivineFirstOfEachOrbit();
  std::vector<ExpectedAtom> thirds(unit.begin(), unit.end() - 1);
  std::vector<ExpectedAtom> rounded_thirds = thirds;
  for (const char* label : {"O3a", "O3b", "O3c"}) {
    thirds.push_back({label, 0.1628f, 0.0331f, 0.2777f, 0.334f});
    rounded_thirds.push_back({label, 0.1628f, 0.0331f, 0.2777f, 0.34f});
  }
  const std::string kept =
      " Space group P N M A puts 22 of the 28 atoms of the file on atoms of their element before them, as their images: each place is kept once, 6 atoms stand for the cell; images left out: Mg1b, "
      "Mg1c, Mg1d of Mg1a; Mg2b, Mg2c, Mg2d of Mg2a; Si1b, Si1c, Si1d of Si1a; O1b, O1c, O1d of O1a; O2b, O2c, O2d "
      "of O2a; O3b, O3c, O3d, O3e, O3f, O3g, O3h of O3a";
  const std::string incomplete =
      " The file lists 1 of the 8 symmetry operators of space group P N M A: the list is incomplete, the group's "
      "operators are taken";
  struct Case {
    const char* name;
    std::string text;
    const char* group;
    std::vector<ExpectedAtom> atoms;  // empty: the file's 28 atoms as it gives them
    std::vector<std::string> notes;
    std::vector<std::string> absent;  // beginnings of lines the notes must not hold
  };
  const std::vector<Case> cases{
      {"the cell under its symbol alone", olivine, "P N M A", unit, {kept}, {" Atoms that space group"}},
      {"the cell with the group's operators", replaced(olivine, symbol, pnma_operators), "P N M A", unit, {kept},
       {" Atoms that space group"}},
      {"the cell with the identity alone", replaced(olivine, symbol, identity), "P 1", {},
       {" The file lists x, y, z alone, which forms space group P 1, part of P N M A that the symbol 'P n m a' names: "
        "P N M A puts atoms of the file on one another, their occupancies there summing to more than the full site (6 "
        "places), and P 1 does not; P 1 is taken"},
       {" The 28 atoms", " Atoms that space group"}},
      {"an asymmetric unit and a stray image with the identity alone",
       asymmetric(identity, "O3a O 0.1628 0.0331 0.2777 0.0063 1\nO3b O 0.1628 0.4669 0.2777 0.0063 1\n"), "P N M A",
       unit,
       {incomplete,
        " Space group P N M A puts 1 of the 7 atoms of the file on atoms of their element before them, as their images: each place is kept once, 6 atoms stand for the cell; images left out: O3b of O3a"},
       {" The file lists x, y, z alone", " The 7 atoms"}},
      {"an asymmetric unit and a stray image under the symbol alone",
       asymmetric(symbol, "O3a O 0.1628 0.0331 0.2777 0.0063 1\nO3b O 0.1628 0.4669 0.2777 0.0063 1\n"), "P N M A",
       unit,
       {" Space group P N M A puts 1 of the 7 atoms of the file on atoms of their element before them, as their images: each place is kept once, 6 atoms stand for the cell; images left out: O3b of O3a"},
       {" The 7 atoms"}},
      // The identity puts the repeated Mg1a on itself too: the named group holds, and keeps each
      // place of the cell once.
      {"the cell and a repeated atom with the identity alone",
       replaced(replaced(olivine, symbol, identity), "Mg1b Mg", "Mg1x Mg 0.0000 0.0000 0.0000 0.0063\nMg1b Mg"),
       "P N M A", unit,
       {incomplete,
        " Space group P N M A puts 23 of the 29 atoms of the file on atoms of their element before them, as their images: each place is kept once, 6 atoms stand for the cell; images left out: Mg1x, "
        "Mg1b, Mg1c, Mg1d of Mg1a; Mg2b, Mg2c, Mg2d of Mg2a; Si1b, Si1c, Si1d of Si1a; O1b, O1c, O1d of O1a; O2b, "
        "O2c, O2d of O2a; O3b, O3c, O3d, O3e, O3f, O3g, O3h of O3a"},
       {" The file lists x, y, z alone"}},
      {"thirds rounded up in the third place on one place",
       asymmetric(symbol, "O3a O 0.1628 0.0331 0.2777 0.0063 0.334\nO3b O 0.1628 0.0331 0.2777 0.0063 0.334\n"
                          "O3c O 0.1628 0.0331 0.2777 0.0063 0.334\n"),
       "P N M A", std::vector<ExpectedAtom>(thirds.begin(), thirds.end() - 2),
       {" Space group P N M A puts 2 of the 8 atoms of the file on atoms of their element before them, as their "
        "images: each place is kept once, 6 atoms stand for the cell; images left out: O3b, O3c of O3a"},
       {" Atoms that space group", " Atoms of one place whose", " The 8 atoms"}},
      {"thirds rounded up in the second place on one place",
       asymmetric(symbol, "O3a O 0.1628 0.0331 0.2777 0.0063 0.34\nO3b O 0.1628 0.0331 0.2777 0.0063 0.34\n"
                          "O3c O 0.1628 0.0331 0.2777 0.0063 0.34\n"),
       "P N M A", std::vector<ExpectedAtom>(rounded_thirds.begin(), rounded_thirds.end() - 2),
       {" Space group P N M A puts 2 of the 8 atoms of the file on atoms of their element before them, as their "
        "images: each place is kept once, 6 atoms stand for the cell; images left out: O3b, O3c of O3a"},
       {" Atoms that space group", " Atoms of one place whose", " The 8 atoms"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "olivine.cif", c.text)), 0) << capture.Text();
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.group);
    if (c.atoms.empty()) {
      EXPECT_EQ(g_phase_table.atom_count[1], 28);
    } else {
      ExpectPhaseAtoms(c.atoms);
    }
    EXPECT_EQ(g_phase_table.atom_total, g_phase_table.atom_count[1]);
    for (const std::string& note : c.notes) EXPECT_TRUE(HasLine(capture, note)) << note << "\n" << capture.Text();
    for (const std::string& line : c.absent) {
      EXPECT_EQ(capture.Text().find(line), std::string::npos) << line << "\n" << capture.Text();
    }
  }
}

// A whole cell of spinel in origin choice 1 of F d -3 m under the identity alone, 'F d -3 m'
// (which names no origin) and a Hall symbol (tools/make_whole_cell_fixtures.py): the named
// group is held against the atoms at the origin the Hall symbol gives, whatever the list tells.
// At origin choice 1 the atoms are whole orbits of F d -3 m, the cell of P 1; at origin choice 2
// they are not, and the named group holds: the atoms it puts on earlier atoms are named and left
// out.
TEST_F(CifImportTest, TheHallSymbolGivesTheOriginTheAtomsAreWeighedAt) {
  const std::string origin1 = ReadFileBytes(DataPath("import/spinel_cell_origin1.cif"));
  std::string origin2 = origin1;
  origin2.replace(origin2.find("'F 4d 2 3 -1d'"), 14, "'-F 4vw 2vw 3'");
  {
    ConsoleCapture capture;
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "spinel1.cif", origin1)), 0) << capture.Text();
    EXPECT_EQ(g_phase_table.space_group[1].Str(), "P 1");
    EXPECT_EQ(g_phase_table.atom_count[1], 56);
    EXPECT_TRUE(HasLine(capture,
                        " The file lists x, y, z alone, which forms space group P 1, part of F D 3 M that the symbol "
                        "'F d -3 m' names: F D 3 M puts atoms of the file on one another, their occupancies there "
                        "summing to more than the full site (3 places), and P 1 does not; P 1 is taken"))
        << capture.Text();
  }
  ResetProjectState();
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "spinel2.cif", origin2)), 0) << capture.Text();
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "F D 3 M");
  EXPECT_EQ(g_phase_table.atom_count[1], 8);
  EXPECT_TRUE(HasLine(capture, " The file lists 1 of the 192 symmetry operators of space group F D 3 M: the list is "
                               "incomplete, the group's operators are taken"))
      << capture.Text();
  EXPECT_TRUE(HasLineStarting(capture, " Space group F D 3 M puts 48 of the 56 atoms of the file on atoms of their element before them"))
      << capture.Text();
  EXPECT_EQ(capture.Text().find("P 1 is taken"), std::string::npos);
}

// The same cell under 'F d -3 m' alone, which names no origin: the atoms are whole orbits in
// origin choice 1 and not in origin choice 2, so origin choice 1 is taken and each place kept
// once. Under the identity alone it is the cell of P 1, at either origin.
TEST_F(CifImportTest, WholeCellInTheOriginChoiceItsAtomsTell) {
  std::string text = ReadFileBytes(DataPath("import/spinel_cell_origin1.cif"));
  text.erase(text.find("_symmetry_space_group_name_Hall"), std::string("_symmetry_space_group_name_Hall 'F 4d 2 3 -1d'\n").size());
  const std::string identity = "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n";
  std::string symbol_alone = text;
  symbol_alone.erase(symbol_alone.find(identity), identity.size());
  {
    ConsoleCapture capture;
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "spinel1.cif", symbol_alone)), 0) << capture.Text();
    EXPECT_EQ(g_phase_table.space_group[1].Str(), "F D 3 M");
    ExpectPhaseAtoms(SpinelFirstOfEachOrbit());
    for (const std::string& note : SpinelWholeCellNotes(
             " The symbol F d -3 m names no origin choice of the two of F D 3 M, nor do operators or a Hall symbol, and "
             "the atoms of the file are a cell written out in origin choice 1, not in origin choice 2: origin choice 1 "
             "taken",
             "Mg", "Al", "O")) {
      EXPECT_TRUE(HasLine(capture, note)) << note << "\n" << capture.Text();
    }
  }
  ResetProjectState();
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "spinel2.cif", text)), 0) << capture.Text();
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "P 1");
  EXPECT_EQ(g_phase_table.atom_count[1], 56);
}

// Atoms that the group puts on earlier atoms are one atom with the first: its images, whether the
// file lists a whole cell or one an image short (spinel in origin choice 1, under the symbol alone
// or with three of the four centrings of F d -3 m, the origin told by the atoms), whatever their
// occupancy (a half-occupied whole cell of P -1), and an atom of another element on a place it
// shares with Na at full occupancy (K on one of the four cation places of rock salt) stays, the
// place named with its sum of 2: atoms of different elements are never images of one another; a
// mixed site of Na and K keeps both. An image whose occupancy disagrees is named with both values.
TEST_F(CifImportTest, AtomsThatTheGroupPutsOnEarlierAtomsAreOne) {
  std::string spinel = ReadFileBytes(DataPath("import/spinel_cell_origin1.cif"));
  spinel = WithoutLine(WithoutLine(spinel, "_symmetry_space_group_name_Hall"), "O9 ");
  const std::string identity = "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n";
  const std::size_t at = spinel.find(identity);
  ASSERT_NE(at, std::string::npos);
  std::string spinel_alone = spinel;
  spinel_alone.erase(at, identity.size());
  std::string three_centrings = spinel;
  three_centrings.replace(at, identity.size(),
                          "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'x, y+1/2, z+1/2'\n'x+1/2, y, z+1/2'\n");
  const std::string origin_one =
      " The symbol F d -3 m names no origin choice of the two of F D 3 M, nor do operators or a Hall symbol, and the "
      "atoms of the file are a cell written out in origin choice 1, not in origin choice 2: origin choice 1 taken";
  const std::string spinel_images =
      " Space group F D 3 M puts 52 of the 55 atoms of the file on atoms of their element before them, as their images: each place is kept once, 3 atoms stand for the cell; images left out: Mg2, Mg3, Mg4, Mg5, Mg6, Mg7, "
      "Mg8 of Mg1; Al2, Al3, Al4, Al5, Al6, Al7, Al8, Al9 and 7 more of Al1; O2, O3, O4, O5, O6, O7, O8, O10 and 22 "
      "more of O1";
  const auto cif = [](const std::string& cell, const std::string& symbol, const std::string& rows) {
    return "data_x\n" + cell + "_symmetry_space_group_name_H-M '" + symbol +
           "'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n_atom_site_occupancy\n" + rows;
  };
  const std::string triclinic = "_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_alpha 80\n"
                                "_cell_angle_beta 85\n_cell_angle_gamma 95\n";
  const std::string cubic = "_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n";
  const std::string half = "C1a C .11 .23 .31 0.5\nC1b C .89 .77 .69 0.5\nO1a O .31 .33 .17 0.5\nO1b O .69 .67 .83 0.5\n";
  const std::string chloride = "Cl1a Cl .5 .5 .5 1\nCl1b Cl .5 0 0 1\nCl1c Cl 0 .5 0 1\nCl1d Cl 0 0 .5 1\n";
  struct Case {
    const char* name;
    std::string text;
    const char* group;
    std::vector<ExpectedAtom> atoms;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases{
      {"spinel in origin choice 1, one image short, under the symbol alone", spinel_alone, "F D 3 M",
       SpinelFirstOfEachOrbit(), {origin_one, spinel_images}},
      {"the same with three of the four centrings", three_centrings, "F D 3 M", SpinelFirstOfEachOrbit(),
       {" The file lists 3 of the 192 symmetry operators of space group F D 3 M: the list is incomplete, the group's "
        "operators are taken",
        origin_one, spinel_images}},
      {"a half-occupied whole cell of P -1", cif(triclinic, "P -1", half), "P -1",
       {{"C1a", 0.11f, 0.23f, 0.31f, 0.5f}, {"O1a", 0.31f, 0.33f, 0.17f, 0.5f}},
       {" Space group P -1 puts 2 of the 4 atoms of the file on atoms of their element before them, as their images: each place is kept once, 2 atoms stand for the cell; images left out: C1b of C1a; O1b of O1a"}},
      {"the same with a full pair", cif(triclinic, "P -1", half + "N1a N .2 .1 .4 1\nN1b N .8 .9 .6 1\n"), "P -1",
       {{"C1a", 0.11f, 0.23f, 0.31f, 0.5f}, {"O1a", 0.31f, 0.33f, 0.17f, 0.5f}, {"N1a", 0.2f, 0.1f, 0.4f, 1.0f}},
       {" Space group P -1 puts 3 of the 6 atoms of the file on atoms of their element before them, as their images: each place is kept once, 3 atoms stand for the cell; images left out: C1b of C1a; O1b of O1a; N1b of "
        "N1a"}},
      {"an image with another occupancy", cif(triclinic, "P -1", "C1a C .11 .23 .31 1\nC1b C .89 .77 .69 0.5\n"), "P -1",
       {{"C1a", 0.11f, 0.23f, 0.31f, 1.0f}},
       {" Space group P -1 puts 1 of the 2 atoms of the file on atoms of their element before them, as their images: each place is kept once, 1 atom stands for the cell; images left out: C1b of C1a",
        " Atoms of one place whose occupancies disagree, the first kept at its own: C1b 0.5 and C1a 1"}},
      {"rock salt with Na and K on each cation place", cif(cubic, "F m -3 m",
                                                           "Na1a Na 0 0 0 .5\nK1a K 0 0 0 .5\nNa1b Na 0 .5 .5 .5\n"
                                                           "K1b K 0 .5 .5 .5\nNa1c Na .5 0 .5 .5\nK1c K .5 0 .5 .5\n"
                                                           "Na1d Na .5 .5 0 .5\nK1d K .5 .5 0 .5\n" + chloride),
       "F M 3 M", {{"Na1a", 0.0f, 0.0f, 0.0f, 0.5f}, {"K1a", 0.0f, 0.0f, 0.0f, 0.5f}, {"Cl1a", 0.5f, 0.5f, 0.5f, 1.0f}},
       {" Space group F M 3 M puts 9 of the 12 atoms of the file on atoms of their element before them, as their images: each place is kept once, 3 atoms stand for the cell; images left out: Na1b, Na1c, Na1d of Na1a; "
        "K1b, K1c, K1d of K1a; Cl1b, Cl1c, Cl1d of Cl1a"}},
      {"rock salt with K on one of the four cation places",
       cif(cubic, "F m -3 m", "Na1a Na 0 0 0 1\nNa1b Na 0 .5 .5 1\nK1c K .5 0 .5 1\nNa1d Na .5 .5 0 1\n" + chloride),
       "F M 3 M", {{"Na1a", 0.0f, 0.0f, 0.0f, 1.0f}, {"K1c", 0.5f, 0.0f, 0.5f, 1.0f}, {"Cl1a", 0.5f, 0.5f, 0.5f, 1.0f}},
       {" Space group F M 3 M puts 5 of the 8 atoms of the file on atoms of their element before them, as their "
        "images: each place is kept once, 3 atoms stand for the cell; images left out: Na1b, Na1d of Na1a; Cl1b, Cl1c, "
        "Cl1d of Cl1a",
        " Atoms that space group F M 3 M puts on one place, their occupancies there summing to more than the full "
        "site, are kept as the file gives them: Na1a, K1c (2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "one.cif", c.text)), 0) << capture.Text();
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.group);
    ExpectPhaseAtoms(c.atoms);
    const std::vector<std::string> lines = capture.Lines();
    auto line = lines.begin();
    for (const std::string& note : c.notes) {
      line = std::find(line, lines.end(), note);
      EXPECT_NE(line, lines.end()) << note << "\n" << capture.Text();
    }
  }
}

// The rock-salt cell written out whole under 'F m -3 m' with the group's 192 operators: one
// sodium and one chloride atom stand for the cell.
TEST_F(CifImportTest, WholeCellWithItsGroupsOperatorsKeepsEachPlaceOnce) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, PathOf(DataPath("import/nacl_cell.cif"))), 0) << capture.Text();
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "F M 3 M");
  ExpectPhaseAtoms({{"Na1a", 0.0f, 0.0f, 0.0f}, {"Cl1a", 0.5f, 0.5f, 0.5f}});
  EXPECT_TRUE(HasLine(capture,
                      " Space group F M 3 M puts 6 of the 8 atoms of the file on atoms of their element before them, as their images: each place is kept once, 2 atoms stand for the cell; images left out: Na1b, Na1c, Na1d of Na1a; Cl1b, Cl1c, Cl1d of Cl1a"))
      << capture.Text();
}

// Operators that are the library's with the origin moved bring the atoms along: origin
// choice 1 of Fd-3m given with its operators is read in origin choice 2.
TEST_F(CifImportTest, OriginChoiceOneWithOperatorsMovesTheAtoms) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, PathOf(DataPath("import/spinel_origin1.cif"))), 0);
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "F D 3 M");
  EXPECT_TRUE(HasLine(capture, " Origin moved by -0.12500 -0.12500 -0.12500 to the setting of F D 3 M"));
}

// Without the operator loop the ":1" of the symbol moves the atoms the same way (the atom
// values are those of StructuresAgreeWithGemmi's spinel entry).
TEST_F(CifImportTest, OriginChoiceOneWithoutOperatorsMovesTheAtoms) {
  std::string text = ReadFileBytes(DataPath("import/spinel_origin1.cif"));
  const std::size_t loop = text.find("loop_\n_space_group_symop_operation_xyz");
  const std::size_t next = text.find("loop_", loop + 1);
  ASSERT_NE(loop, std::string::npos);
  text.erase(loop, next - loop);
  ASSERT_EQ(text.find("symop"), std::string::npos);
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "spinel.cif", text)), 0);
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "F D 3 M");
  EXPECT_NEAR(g_atom_list.params[1][1], -0.125f, 1e-6f);  // Mg
  EXPECT_NEAR(g_atom_list.params[3][1], 0.2623f, 1e-6f);  // O: 0.3873 - 1/8
}

// A Hall symbol beside a symbol without its origin choice tells the origin as the operators
// would: spinel's symbol without ":1" and its Hall symbol of origin choice 1 give the atoms of
// OriginChoiceOneWithoutOperatorsMovesTheAtoms. A Hall symbol that does not read is named and
// the symbol alone holds (origin choice 2, the atoms as written).
TEST_F(CifImportTest, HallSymbolBesideTheSymbolTellsTheOrigin) {
  std::string text = ReadFileBytes(DataPath("import/spinel_origin1.cif"));
  const std::size_t loop = text.find("loop_\n_space_group_symop_operation_xyz");
  text.erase(loop, text.find("loop_", loop + 1) - loop);
  const std::size_t symbol = text.find("'F d -3 m:1'");
  ASSERT_NE(symbol, std::string::npos);
  const std::pair<const char*, float> cases[] = {{"'F d -3 m'\n_space_group_name_Hall 'F 4d 2 3 -1d'", 0.2623f},
                                                 {"'F d -3 m'\n_space_group_name_Hall 'F 4d 2 3 -1q'", 0.3873f}};
  for (const auto& [value, oxygen_x] : cases) {
    SCOPED_TRACE(value);
    ResetProjectState();
    std::string file = text;
    file.replace(symbol, std::string("'F d -3 m:1'").size(), value);
    ConsoleCapture capture;
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "spinel.cif", file)), 0);
    EXPECT_EQ(g_phase_table.space_group[1].Str(), "F D 3 M");
    EXPECT_NEAR(g_atom_list.params[3][1], oxygen_x, 1e-6f);
    EXPECT_EQ(capture.Text().find("Hall symbol 'F 4d 2 3 -1q' not read: the character 'q' in matrix symbol '-1q': the "
                                  "Hermann-Mauguin symbol alone gives the group") != std::string::npos,
              oxygen_x > 0.3f)
        << capture.Text();
  }
}

// Cell angles that are not given are 90 degrees, said in a status line and a console line; a
// file without symmetry items is P 1 and one without atom sites gives no atoms. Displacement
// parameters are "not found" only when the file gives none at all.
TEST_F(CifImportTest, MissingItemsKeepDefaultsAndAreLogged) {
  ConsoleCapture capture;
  const PathText file =
      ScratchFile(dir_, "empty.cif", "data_empty\n_cell_length_a 6\n_cell_length_b 7.5(3)\n_cell_length_c 8\n");
  ASSERT_EQ(ImportCIF(1, file), 0);
  const auto& cell = g_phase_table.cell[1];
  EXPECT_EQ(cell[1], 6.0f);
  EXPECT_EQ(cell[2], 7.5f);
  EXPECT_NEAR(g_phase_table.cell_esd[1][2], 0.3f, 1e-7f);
  EXPECT_EQ(cell[4], 90.0f);
  EXPECT_EQ(cell[5], 90.0f);
  EXPECT_EQ(cell[6], 90.0f);
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "P 1");
  const std::vector<std::string> expected{"Reading CIF " + file.Str(),   "Spacegroup symbol not found", "Unit cell alpha not found",
                                          "Unit cell beta not found",    "Unit cell gamma not found",
                                          "Atomic parameters not found", "Thermal parameters not found"};
  EXPECT_EQ(StatusTexts(capture), expected);
  EXPECT_TRUE(HasLine(capture, " Unit cell alpha, beta and gamma not found: 90 degrees taken"));
  EXPECT_TRUE(HasLine(capture, " data_empty has no atom-site loop (_atom_site_fract_x, y and z): the phase has no atoms"));
  EXPECT_EQ(g_phase_table.atom_count[1], 0);
  EXPECT_EQ(g_job_control.phase_count, 1);
}

// An angle the file leaves out is the one its group has: 120 between the axes about a threefold
// or sixfold axis, 90 where the group's rotations hold it there. One the named group does not
// fix (each of rhombohedral axes, beta of a monoclinic cell, any of a triclinic one) refuses
// the file, the console naming it. The angles are the named group's also where the listed
// operators' group is taken (tools/check_group_choice_fixtures.py checks the premises).
TEST_F(CifImportTest, AnglesTheFileLeavesOut) {
  const std::string atom = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
  const std::string equal_lengths = "_cell_length_a 5.1\n_cell_length_b 5.1\n_cell_length_c 5.1\n";
  const std::string lengths = "_cell_length_a 5.1\n_cell_length_b 6.2\n_cell_length_c 7.3\n";
  struct Case {
    const char* kind;
    std::string text;
    std::array<float, 3> angles;  // alpha, beta, gamma taken; none for a file refused
    std::string note;
  };
  const Case cases[] = {
      {"R -3 m on rhombohedral axes",
       "data_r\n" + equal_lengths + "_symmetry_space_group_name_H-M 'R -3 m :R'\n" + atom + "Bi1 0.1 0.2 0.3\n", {},
       " Unit cell alpha, beta and gamma not found, and space group R -3 M R does not fix them: the file is not "
       "imported"},
      {"an R symbol that names no axes",
       "data_r\n" + equal_lengths + "_symmetry_space_group_name_H-M 'R -3 m'\n" + atom + "Bi1 0.1 0.2 0.3\n",
       {90.0f, 90.0f, 120.0f},
       " Unit cell alpha, beta and gamma not found: 90, 90 and 120 degrees taken, as space group R -3 M has them"},
      {"a monoclinic cell without beta",
       "data_m\n" + lengths + "_cell_angle_alpha 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1 21/c 1'\n" +
           atom + "Fe1 0.1 0.2 0.3\n",
       {}, " Unit cell beta not found, and space group P 1 21/C 1 does not fix it: the file is not imported"},
      {"a triclinic cell without gamma",
       "data_t\n" + lengths + "_cell_angle_alpha 80\n_cell_angle_beta 85\n_symmetry_space_group_name_H-M 'P -1'\n" +
           atom + "Fe1 0.1 0.2 0.3\n",
       {}, " Unit cell gamma not found, and space group P -1 does not fix it: the file is not imported"},
      {"a tetragonal cell without gamma",
       "data_t\n_cell_length_a 5.1\n_cell_length_b 5.1\n_cell_length_c 7.3\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
       "_symmetry_space_group_name_H-M 'P 4/m m m'\n" +
           atom + "Fe1 0.1 0.2 0.3\n",
       {90.0f, 90.0f, 90.0f}, " Unit cell gamma not found: 90 degrees taken"},
      // The two atoms of hexagonal close packing, each the other's image in P 63/m m c.
      {"a hexagonal cell written out whole under its old symbol with the identity alone, without gamma",
       "data_h\n_cell_length_a 3.21\n_cell_length_b 3.21\n_cell_length_c 5.21\n_cell_angle_alpha 90\n"
       "_cell_angle_beta 90\n_symmetry_space_group_name_H-M 'P 63/m m c'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
       "'x, y, z'\n" +
           atom + "Mg1 1/3 2/3 1/4\nMg2 2/3 1/3 3/4\n",
       {90.0f, 90.0f, 120.0f}, " Unit cell gamma not found: 120 degrees taken, as space group P 63/M M C has it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ResetProjectState();
    g_phase_table.space_group[1].Assign("I 41/A M D");
    ConsoleCapture capture;
    const bool refused = c.angles == std::array<float, 3>{};
    EXPECT_EQ(ImportCIF(1, ScratchFile(dir_, "angles.cif", c.text)), refused ? 2 : 0) << capture.Text();
    EXPECT_TRUE(HasLine(capture, c.note)) << capture.Text();
    if (refused) {
      EXPECT_EQ(g_phase_table.space_group[1].Str(), "I 41/A M D");
      EXPECT_EQ(g_phase_table.atom_count[1], 0);
      continue;
    }
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(g_phase_table.cell[1][k + 4], c.angles[k]) << k;
  }
}

// A cell item that is there but does not read (a placeholder included), or a cell without a
// metric, refuses the file with the reason and changes nothing; rutile.cif itself imports.
TEST_F(CifImportTest, CellsThatDoNotReadRefuseTheFile) {
  const std::string plain = ReadFileBytes(DataPath("import/rutile.cif"));
  const auto edited = [](std::string text, const std::string& line, const std::string& replacement) {
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    if (at != std::string::npos) text.replace(at, line.size(), replacement);
    return text;
  };
  const auto with = [&plain, &edited](const std::string& line, const std::string& replacement) {
    return edited(plain, line, replacement);
  };
  const std::string a = "_cell_length_a                    4.5937";
  const std::string gamma = "_cell_angle_gamma                 90";
  // Rutile's atoms under another symbol and cell.
  const auto under = [&plain](const std::string& symbol, const std::array<const char*, 6>& cell) {
    static constexpr std::array<const char*, 6> kTags{"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                                      "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    std::string text = "data_t\n_symmetry_space_group_name_H-M '" + symbol + "'\n";
    for (std::size_t i = 0; i < 6; ++i) text += std::string(kTags[i]) + " " + cell[i] + "\n";
    return text + plain.substr(plain.find("loop_"));
  };
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    int status = 2;
  };
  const Case cases[] = {
      {with(a, "_cell_length_a nan"), {" Unit cell a not read, the file is not imported: _cell_length_a nan"}},
      // '?' and '.' say "not given"; the lengths not given are named in one line.
      {with(a, "_cell_length_a ?"), {" Unit cell a not found, the file is not imported"}},
      {edited(with(a, "_cell_length_a ."), "_cell_length_c                    2.9587", "_cell_length_c ?"),
       {" Unit cell a and c not found, the file is not imported"}},
      {with(gamma, "_cell_angle_gamma ."), {" Unit cell gamma not found: 90 degrees taken"}, 0},
      {with(a, "_cell_length_a 4.59x"), {" Unit cell a not read, the file is not imported: _cell_length_a 4.59x"}},
      {with(a, ""), {" Unit cell a not found, the file is not imported"}},
      {with("_cell_length_c                    2.9587", "#_cell_length_c 2.9587"),
       {" Unit cell c not found, the file is not imported"}},
      {with(a, "_cell_length_a 0"),
       {" The cell a = 0, b = 4.5937, c = 2.9587, alpha = 90, beta = 90, gamma = 90 has no metric: the file is not "
        "imported"}},
      {with(a, "_cell_length_a 1e30"),
       {" The cell a = 1e+30, b = 4.5937, c = 2.9587, alpha = 90, beta = 90, gamma = 90 has no metric: the file is "
        "not imported"}},
      {with(gamma, "_cell_angle_gamma 180"),
       {" The cell a = 4.5937, b = 4.5937, c = 2.9587, alpha = 90, beta = 90, gamma = 180 has no metric: the file is "
        "not imported"}},
      // A cell that P 42/m n m cannot have; the differences that rounding leaves are taken.
      {with(gamma, "_cell_angle_gamma 120"),
       {" The cell a = 4.5937, b = 4.5937, c = 2.9587, alpha = 90, beta = 90, gamma = 120 does not fit space group P "
        "42/M N M (a tetragonal cell needs a = b and alpha = beta = gamma = 90): the file is not imported"}},
      {with(a, "_cell_length_a 4.65"),
       {" The cell a = 4.65, b = 4.5937, c = 2.9587, alpha = 90, beta = 90, gamma = 90 does not fit space group P "
        "42/M N M (a tetragonal cell needs a = b and alpha = beta = gamma = 90): the file is not imported"}},
      {with(gamma, "_cell_angle_gamma 90.05"), {}, 0},
      {with(a, "_cell_length_a 4.5941"), {}, 0},
      // A length fits to 1 part in 1000; 1 % off in an angle is no rounding.
      {with(a, "_cell_length_a 4.597"), {}, 0},
      {with(a, "_cell_length_a 4.6"),
       {" The cell a = 4.6, b = 4.5937, c = 2.9587, alpha = 90, beta = 90, gamma = 90 does not fit space group P "
        "42/M N M (a tetragonal cell needs a = b and alpha = beta = gamma = 90): the file is not imported"}},
      {with("_cell_angle_alpha                 90", "_cell_angle_alpha 90.9"),
       {" The cell a = 4.5937, b = 4.5937, c = 2.9587, alpha = 90.9, beta = 90, gamma = 90 does not fit space group P "
        "42/M N M (a tetragonal cell needs a = b and alpha = beta = gamma = 90): the file is not imported"}},
      // The crystal system of a centred group, its centring copies of each rotation counted once.
      {under("R -3 m", {"5", "5.1", "7", "90", "90", "120"}),
       {" The cell a = 5, b = 5.1, c = 7, alpha = 90, beta = 90, gamma = 120 does not fit space group R -3 M (a "
        "trigonal or hexagonal cell needs a = b, alpha = beta = 90 and gamma = 120): the file is not imported"}},
      {under("C 1 2/c 1", {"9", "6", "7", "100", "100", "90"}),
       {" The cell a = 9, b = 6, c = 7, alpha = 100, beta = 100, gamma = 90 does not fit space group C 1 2/C 1 (a "
        "monoclinic cell with unique axis b needs alpha = gamma = 90): the file is not imported"}},
      {under("I 2/c 1 1", {"9", "6", "7", "90", "117", "90"}),
       {" The cell a = 9, b = 6, c = 7, alpha = 90, beta = 117, gamma = 90 does not fit space group I 2/C 1 1 (a "
        "monoclinic cell with unique axis a needs beta = gamma = 90): the file is not imported"}},
      // A number beyond the range of a double is no number.
      {with(a, "_cell_length_a 1e400"), {" Unit cell a not read, the file is not imported: _cell_length_a 1e400"}},
      {with(a, "_cell_length_a 4.5937(1e400)"),
       {" Unit cell a not read, the file is not imported: _cell_length_a 4.5937(1e400)"}},
  };
  {
    ConsoleCapture capture;
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "rutile.cif", plain)), 0);
    ASSERT_EQ(g_phase_table.atom_count[1], 2);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 400));
    ResetProjectState();
    g_phase_table.space_group[1].Assign("I 41/A M D");
    g_phase_table.cell[1][1] = 3.5f;
    ConsoleCapture capture;
    EXPECT_EQ(ImportCIF(1, ScratchFile(dir_, "cell.cif", c.text)), c.status) << capture.Text();
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(capture, line)) << line << "\n" << capture.Text();
    if (c.status == 0) {
      EXPECT_EQ(g_phase_table.atom_count[1], 2);
      continue;
    }
    EXPECT_EQ(g_phase_table.space_group[1].Str(), "I 41/A M D");
    EXPECT_EQ(g_phase_table.cell[1][1], 3.5f);
    EXPECT_EQ(g_phase_table.atom_count[1], 0);
    EXPECT_EQ(g_job_control.phase_count, 0);
  }
}

// A file that is not CIF by its syntax is refused with the parser's reason, naming the file and
// the line (counted as a project file counts them), and changes nothing.
TEST_F(CifImportTest, SyntaxErrorsRefuseTheFileNamingTheLine) {
  const std::string head = "data_t\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n";
  struct Case {
    std::string text;
    std::string where;  // line (and column) with the reason
  };
  const Case cases[] = {
      {head + "_symmetry_space_group_name_H-M 'P 21/c\nloop_\n_atom_site_label\nC1\n", ":5:39: unterminated 'string'"},
      {head + "_publ_section_title\n;\nA title\nloop_\n_atom_site_label\nC1\n", ":11:1: unterminated text field"},  // at the end of the file
      {head + "loop_\n_atom_site_label\n_atom_site_fract_x\nC1 0.1\nC2\n", ":5:1: Wrong number of values in the loop"},
      {"_cell_length_a 5\ndata_t\n", ":1:1: expected block header (data_)"},
      {"TITL quartz\r\nCELL 4.9 4.9 5.4\r\n", ":1:1: expected block header (data_)"},
      {head + "_cell_angle_beta\n_cell_angle_gamma 90\n", ":5 in data_t: _cell_angle_beta has no value"},
      {"\r\r" + head + "_x 'a\r\n", ":7:6: unterminated 'string'"},  // a lone CR ends a line
      {"data_t\n_x '" + std::string(300, 'a') + "\n", ":2:305: unterminated 'string'"},  // shown in part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetProjectState();
    g_phase_table.space_group[1].Assign("I 41/A M D");
    g_phase_table.cell[1][1] = 3.5f;
    ConsoleCapture capture;
    const PathText file = ScratchFile(dir_, "syntax.cif", c.text);
    EXPECT_EQ(ImportCIF(1, file), 2);
    EXPECT_TRUE(HasLine(capture, " Not read as a CIF, the file is not imported: " + file.Str() + c.where))
        << capture.Text();
    // The line the parser stopped in follows, as the file writes it.
    const std::size_t line = std::stoul(c.where.substr(1));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= c.text.size();) {
      const std::size_t end = std::min(c.text.find_first_of("\r\n", at), c.text.size());
      lines.push_back(c.text.substr(at, end - at));
      at = end + 1;
    }
    if (c.where.find(" in data_") == std::string::npos && line <= lines.size() && !lines[line - 1].empty()) {
      const std::string& written = lines[line - 1];
      EXPECT_TRUE(HasLine(capture, " Line " + std::to_string(line) + ": " +
                                       (written.size() > 200 ? written.substr(0, 200) + " ..." : written)))
          << capture.Text();
    }
    EXPECT_EQ(StatusTexts(capture), (std::vector<std::string>{"Reading CIF " + file.Str(), "Error in CIF syntax"}));
    EXPECT_EQ(g_phase_table.space_group[1].Str(), "I 41/A M D");
    EXPECT_EQ(g_phase_table.cell[1][1], 3.5f);
    EXPECT_EQ(g_phase_table.atom_count[1], 0);
    EXPECT_EQ(g_job_control.phase_count, 0);
  }
}

// A file without a data block gives no phase, and says why.
TEST_F(CifImportTest, FilesWithoutADataBlockAreRefusedWithTheReason) {
  // A file of no byte at all is refused when it is opened (FileThatCannotBeOpenedChangesNothing).
  const std::pair<std::string, const char*> cases[] = {
      {" \r\n\t\n", " The file is empty, it is not imported"},
      {"# a comment alone\n", " The file holds no data block (data_), it is not imported"},
  };
  for (const auto& [text, line] : cases) {
    SCOPED_TRACE(text);
    ResetProjectState();
    ConsoleCapture capture;
    EXPECT_EQ(ImportCIF(1, ScratchFile(dir_, "empty.cif", text)), 2);
    EXPECT_TRUE(HasLine(capture, line)) << capture.Text();
    EXPECT_EQ(g_job_control.phase_count, 0);
  }
}

TEST_F(CifImportTest, FileThatCannotBeOpenedChangesNothing) {
  g_phase_table.space_group[1].Assign("I 41/A M D");
  g_job_control.phase_count = 0;
  // The line names the file and says why.
  for (const UnopenableFile& c : UnopenableFiles(dir_, ".cif")) {
    ConsoleCapture capture;
    EXPECT_EQ(ImportCIF(1, c.path), 1);
    EXPECT_EQ(StatusTexts(capture), std::vector<std::string>{"Reading CIF " + c.path.Str()});
    EXPECT_EQ(capture.Lines().back(), " Error opening CIF " + c.why);
  }
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "I 41/A M D");
  EXPECT_EQ(g_job_control.phase_count, 0);
}

constexpr const char* kXyz = "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";

std::string AtomLoop(const std::string& header, const std::string& rows) {
  return "data_t\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\nloop_\n" + header + rows;
}

TEST_F(CifImportTest, AtomRowsTypesAndDisplacements) {
  const std::string header =
      "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
      "_atom_site_U_iso_or_equiv\n";
  const std::string rows =
      "Fe1 Fe3+ 0.1 0.2 0.3 0.010(1)\n"
      "O1 O2- 0.1 0 0 0.01\n"
      "D1 D 0.2 0 0 0.01\n"
      "Ow1 Ow 0.3 0 0 0.01\n"
      "Fe2 FE 0.4 0 0 0.01\n"
      "Fe3 fe 0.6 0 0 ?\n"
      "C10a1 C 0.5(2) 0 0 0.01\n";
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "a.cif", AtomLoop(header, rows))), 0);
  ASSERT_EQ(g_phase_table.atom_count[1], 7);
  // Type symbols are read in any case, as labels are.
  const int types[] = {26, 8, 100, 99, 26, 26, 6};
  for (std::size_t i = 1; i <= 7; ++i) EXPECT_EQ(g_atom_list.atom_type[i], types[i - 1]) << i;
  EXPECT_EQ(capture.Text().find("Type symbol"), std::string::npos) << capture.Text();
  // U 0.010(1) gives B = 8π²·0.01 with e.s.d. 8π²·0.001.
  EXPECT_NEAR(g_atom_list.params[1][5], 0.78957f, 1e-5f);
  EXPECT_NEAR(g_atom_list.params_esd[1][5], 0.078957f, 1e-6f);
  EXPECT_NEAR(g_atom_list.params[1][3], 0.3f, 1e-7f);
  EXPECT_EQ(g_atom_list.params[1][4], 1.0f);  // no occupancy column
  EXPECT_EQ(g_atom_list.params[6][5], 3.0f);  // U not given: the default B
  EXPECT_EQ(g_atom_list.label[7].Str(), "C10a");
  EXPECT_NEAR(g_atom_list.params[7][1], 0.5f, 1e-7f);
  EXPECT_NEAR(g_atom_list.params_esd[7][1], 0.2f, 1e-7f);
  EXPECT_EQ(g_atom_list.params[7][2], 0.0f);
}

// Without a type symbol an atom's element is the one its label begins with: two letters when
// they are an element of the element list (H to Cf), read without regard to case, else the
// first letter; a label that begins with no element is named and gives type 1 (element numbers
// of the element list: D is 100).
TEST_F(CifImportTest, ElementsFromLabelsWithoutTypeSymbols) {
  const std::pair<const char*, int> cases[] = {
      {"Fe1", 26}, {"O-H9", 8}, {"Ca", 20},  {"OW", 8},    {"Ow1", 8},  {"FE2", 26}, {"ca3", 20}, {"C10a", 6},
      {"Cl2", 17}, {"CL3", 17}, {"Sc", 21},  {"Nb3", 41},  {"D1", 100}, {"HO1", 67}, {"Hw", 1},   {"Q1", 1},
      {"1A", 1},   {"Xx", 1},   {"NH1", 7},  {"NO3", 7},  {"Cf1", 98},
  };
  std::string rows;
  double x = 0.0;
  for (const auto& [label, element] : cases) rows += std::string(label) + " " + std::to_string(x += 0.04) + " 0.2 0.3\n";
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "labels.cif", AtomLoop(kXyz, rows))), 0);
  std::size_t a = 1;
  for (const auto& [label, element] : cases) {
    EXPECT_EQ(g_atom_list.atom_type[a++], element) << label;
  }
  EXPECT_TRUE(HasLine(capture, " No _atom_site_type_symbol column: the elements are taken from the labels (Fe, O, Ca, "
                               "C, Cl, Sc, Nb, D, Ho, H, N, Cf)"))
      << capture.Text();
  for (const char* label : {"Q1", "1A", "Xx"}) {
    EXPECT_TRUE(HasLine(capture, " Label " + std::string(label) +
                                     " names no element and there is no type symbol: type 1 (H) taken"))
        << label;
  }
  EXPECT_FALSE(HasLine(capture, " Label Hw names no element and there is no type symbol: type 1 (H) taken"));
}

// An element taken from a label that _chemical_formula_sum does not hold is named with its
// atoms: mineral-database entries label water oxygen Wat1 or WatO, which read as tungsten.
TEST_F(CifImportTest, LabelElementsTheFormulaLacksAreNamed) {
  const std::string rows = "Ca1 0.1 0.2 0.3\nS1 0.2 0.3 0.4\nO1 0.3 0.4 0.5\nWat1 0.4 0.5 0.6\nWatO 0.5 0.6 0.7\n";
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"_chemical_formula_sum 'Ca S O6 H4'\n",
       {" Element W, taken from the labels of Wat1, WatO, is not in _chemical_formula_sum 'Ca S O6 H4': set the type "
        "in the phase editor"}},
      {"_chemical_formula_sum 'CA S W O6'\n", {}},  // capitals alone: each word an element
      {"", {}},
  };
  for (const auto& [formula, lines] : cases) {
    SCOPED_TRACE(formula);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "gypsum.cif", AtomLoop(kXyz, rows) + formula)), 0);
    EXPECT_EQ(g_atom_list.atom_type[4], 74);  // the note names it; the type stays the label's
    for (const std::string& line : lines) EXPECT_TRUE(HasLine(capture, line)) << capture.Text();
    if (lines.empty()) {
      EXPECT_EQ(capture.Text().find("_chemical_formula_sum"), std::string::npos) << capture.Text();
    }
  }
}

TEST_F(CifImportTest, BIsoWinsOverUIsoAndDefaultsWithoutColumns) {
  {
    ConsoleCapture capture;
    const std::string header = std::string(kXyz) + "_atom_site_U_iso_or_equiv\n_atom_site_B_iso_or_equiv\n";
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "b.cif", AtomLoop(header, "Na1 0 0 0 0.02 1.5(1)\n"))), 0);
    EXPECT_EQ(g_atom_list.params[1][5], 1.5f);
    EXPECT_NEAR(g_atom_list.params_esd[1][5], 0.1f, 1e-7f);
    EXPECT_EQ(g_atom_list.atom_type[1], 11);  // no type column: Na from the label
    EXPECT_TRUE(HasLine(capture, " No _atom_site_type_symbol column: the elements are taken from the labels (Na)"));
  }
  ResetProjectState();
  {
    ConsoleCapture capture;
    const std::string header = "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "c.cif", AtomLoop(header, "0.25 0 0\n"))), 0);
    // Without a label or a type symbol: X and a number, type 1 (H).
    EXPECT_EQ(g_atom_list.label[1].Str(), "X1");
    EXPECT_EQ(g_atom_list.atom_type[1], 1);
    EXPECT_EQ(g_atom_list.params[1][1], 0.25f);
    EXPECT_EQ(g_atom_list.params[1][4], 1.0f);
    EXPECT_EQ(g_atom_list.params[1][5], 3.0f);
    EXPECT_TRUE(HasStatus(capture, "Displacement parameter not found: B = 3.0 for X1")) << capture.Text();
  }
}

// A loop ends where CIF syntax ends it: at a tag, a loop_, a data block or the end of the file,
// never at a blank line or a comment; tags on one header line are columns of their own. A
// value that leaves the last row short refuses the file.
TEST_F(CifImportTest, AtomLoopEnds) {
  struct Case {
    const char* after;  // text after the two rows
    int status;
    int rows;
  };
  const Case cases[] = {
      {"\nC3 0 0 0\n", 0, 3},          // an empty line
      {"   \nC3 0 0 0\n", 0, 3},       // an all-blank line
      {"#comment\nC3 0 0 0\n", 0, 3},  // a comment
      {"loop_\n_x\n", 0, 2},
      {"_cell_volume 100\n", 0, 2},
      {"  _atom_site_dummy 1\n", 0, 2},  // an indented tag
      {"data_next\n", 0, 2},             // a new data block
      {"", 0, 2},                         // end of file
      {";\ntext\n;\n", 2, 0},            // a text field: the last row lacks three values
      {"C3 0 0\n", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    ResetProjectState();
    ConsoleCapture capture;
    const std::string text =
        AtomLoop("_atom_site_label\n_atom_site_fract_x _atom_site_fract_y\n_atom_site_fract_z\n",
                 std::string("C1 0.1 0.2 0.3\nC2 0.4 0.5 0.6\n") + c.after);
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "e.cif", text)), c.status) << capture.Text();
    EXPECT_EQ(g_phase_table.atom_count[1], c.rows);
    if (c.status == 0) {
      EXPECT_NEAR(g_atom_list.params[2][2], 0.5f, 1e-7f);
    }
    if (c.status != 0) {
      EXPECT_TRUE(HasLine(capture, " Not read as a CIF, the file is not imported: " + std::string(dir_ / "e.cif") +
                                       ":5:1: Wrong number of values in the loop"))
          << capture.Text();
    }
  }
}

// Rows of a loop with a value too few and a later row with a value too many stand under the
// wrong tags; the refusal names the row where a value shows it: a label that reads as a number
// and is no atom's, under labels that are numbers, or a label under a B column.
TEST_F(CifImportTest, MisalignedRowsAreRefusedNamingTheRowThatShowsIt) {
  const std::string cell = "data_t\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n";
  const std::string numbered = cell + "loop_\n" + kXyz + "1 0.1 0.2 0.3\n2 0.4 0.5 0.6\n3 0.7 0.8 0.9\n4 0.1 0.5 0.9\n";
  const std::string u_tags = "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
                             "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n";
  const std::string b_tags = "loop_\n_atom_site_aniso_label\n_atom_site_aniso_B_11\n_atom_site_aniso_B_22\n"
                             "_atom_site_aniso_B_33\n_atom_site_aniso_B_12\n_atom_site_aniso_B_13\n_atom_site_aniso_B_23\n";
  const std::string named = cell + "loop_\n" + kXyz + "Fe1 0.1 0.2 0.3\nCa1 0.4 0.5 0.6\nO1 0.7 0.8 0.9\n";
  struct Case {
    const char* name;
    std::string text;
    std::string line;
  };
  const std::vector<Case> cases{
      {"numbered labels, the first row short and the last long",
       WithoutLine(numbered, "4 ") + u_tags + "1 0.01 0.01 0.01 0 0\n2 0.01 0.01 0.01 0 0 0\n3 0.01 0.01 0.01 0 0 0 0\n",
       " The rows of the anisotropic loop do not fit its 7 columns (the label of row 2, 0.01, reads as a number and is "
       "no label of the atom-site loop): the file is not imported"},
      {"numbered labels, the second row short and the third long",
       numbered + u_tags + "1 0.01 0.01 0.01 0 0 0\n2 0.01 0.01 0.01 0 0\n3 0.01 0.01 0.01 0 0 0 0\n4 0.01 0.01 0.01 0 0 0\n",
       " The rows of the anisotropic loop do not fit its 7 columns (the label of row 3, 0.01, reads as a number and is "
       "no label of the atom-site loop): the file is not imported"},
      {"B rows, the first short and the second long",
       cell + "loop_\n" + kXyz + "_atom_site_B_iso_or_equiv\nFe1 0.1 0.2 0.3\nCa1 0.4 0.5 0.6 1.0 1.5\nO1 0.7 0.8 0.9 1.0\n",
       " The rows of the atom-site loop do not fit its 5 columns (the Biso of row 1, Ca1, does not read as a number): "
       "the file is not imported"},
      {"B11 rows, the first short and the second long",
       named + b_tags + "Fe1 0.5 0.5 0.5 0 0\nCa1 0.5 0.5 0.5 0 0 0 0\nO1 0.5 0.5 0.5 0 0 0\n",
       " The rows of the anisotropic loop do not fit its 7 columns (the B23 of row 1, Ca1, does not read as a number): "
       "the file is not imported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture capture;
    EXPECT_EQ(ImportCIF(1, ScratchFile(dir_, "rows.cif", c.text)), 2);
    EXPECT_TRUE(HasLine(capture, c.line)) << capture.Text();
    EXPECT_EQ(g_phase_table.atom_count[1], 0);
    EXPECT_EQ(g_job_control.phase_count, 0);
  }
}

// Anisotropic rows go to the atom of the same whole label, as the file writes it (case
// counts); the first row of a label counts, a row of no atom is named. Four-character labels
// that would collide are made distinct, each renamed atom named with its new label.
TEST_F(CifImportTest, AnisotropicRowsMatchWholeLabels) {
  const std::string text = AtomLoop(
      std::string(kXyz) + "_atom_site_U_iso_or_equiv\n",
      "C10a 0 0 0 0.01\nC10b 0.1 0 0 0.01\nC10a1 0.2 0 0 0.01\nC11 0.3 0 0 0.02\nO-H1 0.4 0 0 0.01\nO-H10 0.5 0 0 0.01\n\n"
      "loop_\n_atom_site_aniso_label\n"
      "_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n"
      "_atom_site_aniso_U_13\n_atom_site_aniso_U_23\nC10A 0.01 0.01 0.01 0 0 0\nC10a 0.02(1) 0.02 0.02 0 0 0\n"
      "C10a 0.05 0.05 0.05 0 0 0\nC11 0 0 0 0 0 0\nC12 0.03 0.03 0.03 0 0 0\nC10a1 0.04 0.04 0.04 0 0 0\n"
      "O-H10 0.06 0.06 0.06 0 0 0\n");
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "an.cif", text)), 0);
  ASSERT_EQ(g_phase_table.atom_count[1], 6);
  // a* = 0.1: β11 = 2π²·0.01·U11.
  const auto beta = [](float u) { return 19.739209f * 0.01f * u; };
  struct Expected {
    const char* label;
    float b11;
    float b;
  };
  const Expected expected[] = {
      {"C10a", beta(0.02f), 0.0f},        // the first row labelled C10a; anisotropic: B = 0
      {"C10b", 0.0f, 0.78957f},           // no row: C10A is another label
      {"C1", beta(0.04f), 0.0f},          // C10a1's own row; C10a is taken, so is C10a1 cut
      {"C11", 0.0f, 1.57914f},            // zeros keep the isotropic B
      {"O-H1", 0.0f, 0.78957f},
      {"OH10", beta(0.06f), 0.0f},        // O-H10 without its sign
  };
  for (std::size_t a = 1; a <= 6; ++a) {
    const Expected& e = expected[a - 1];
    SCOPED_TRACE(e.label);
    EXPECT_EQ(g_atom_list.label[a].Str(), e.label);
    EXPECT_NEAR(g_atom_list.params[a][6], e.b11, 1e-8f);
    EXPECT_NEAR(g_atom_list.params[a][5], e.b, 1e-4f);
  }
  EXPECT_NEAR(g_atom_list.params_esd[1][6], beta(0.01f), 1e-8f);
  for (const char* line : {" Atom C10a1 is labelled C1: its first four characters, C10a, are an earlier atom's",
                           " Atom O-H10 is labelled OH10: its first four characters, O-H1, are an earlier atom's",
                           " Anisotropic row C10A is no atom of the atom-site loop: not used",
                           " Anisotropic row C12 is no atom of the atom-site loop: not used",
                           " B set to 0 for 3 atoms with anisotropic displacement parameters, which replace it",
                           "Atom    beta11    beta22    beta33    beta12    beta13    beta23",
                           "C1     0.00790   0.00790   0.00790   0.00000   0.00000   0.00000"}) {
    EXPECT_TRUE(HasLine(capture, line)) << line << "\n" << capture.Text();
  }
}

TEST_F(CifImportTest, SecondPhaseAtomsFollowThoseOfThePhasesPresent) {
  g_job_control.phase_count = 1;
  g_phase_table.atom_count[1] = 7;
  g_atom_list.label[7].Assign("KEEP");
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(2, PathOf(DataPath("import/quartz.cif"))), 0);
  EXPECT_EQ(g_atom_list.label[7].Str(), "KEEP");
  EXPECT_EQ(g_atom_list.label[8].Str(), "Si1");
  EXPECT_EQ(g_atom_list.label[9].Str(), "O1");
  EXPECT_EQ(g_phase_table.atom_count[2], 2);
  EXPECT_EQ(g_phase_table.atom_total, 9);
  EXPECT_EQ(g_job_control.phase_count, 2);
  EXPECT_EQ(g_phase_table.space_group[2].Str(), "P 32 2 1");
}

// ---------------------------------------------------------------------------------------
// Malformed files: a clear message or a default, never a crash or a hang

TEST_F(CifImportTest, MalformedFilesAreReadSafely) {
  const std::string many = [] {
    std::string rows;
    // 520 atoms 0.4 A apart.
    for (int i = 1; i <= 520; ++i) {
      rows += "A" + std::to_string(i) + " " + std::to_string(0.04 * (i % 10)) + " " + std::to_string(0.04 * (i / 10 % 10)) +
              " " + std::to_string(0.04 * (i / 100)) + "\n";
    }
    return AtomLoop(kXyz, rows);
  }();
  struct Case {
    std::string name;
    std::string text;
    int atoms;
    int status = 0;
  };
  const std::string cell = "data_t\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n";
  const Case cases[] = {
      {"end after loop_", "data_t\nloop_", 0, 2},
      {"end inside header", cell + "loop_\n_atom_site_label\n_atom_site_fract_x\n", 0},
      {"zero cell", "data_t\n_cell_length_a 0\n_cell_angle_beta 0\nloop_\n_atom_site_label\nA1\n\nloop_\n"
                    "_atom_site_aniso_label\n_atom_site_aniso_U_11\nA1 0.01\n", 0, 2},
      {"text values", AtomLoop(std::string(kXyz) + "_atom_site_occupancy\n", "A1 0 0 0 x\n"), 0, 2},
      {"a coordinate of text", AtomLoop(std::string(kXyz) + "_atom_site_occupancy\n", "A1 abc 0 0 x\n"), 0, 2},
      {"binary", Bytes("\0\xff\x01loop_\r\n_atom_site\x80\n\0\0\n"), 0, 2},
      {"bytes above 127 in a quoted value", cell + Bytes("_publ_author_name 'Andr\xe9'\n"), 0},
      {"no data block", "_cell_length_a 5\n", 0, 2},
      {"long line", "data_t\n_cell_length_a 10." + std::string(5000, '0') + "\n_cell_length_b 10\n_cell_length_c 10\n", 0},
      {"a number beyond single precision", "data_t\n_cell_length_a " + std::string(5000, '9') + "\n", 0, 2},
      {"too many rows", many, 0, 2},  // more atoms than the atom list holds: refused
  };
  for (const Case& c : cases) {
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "bad.cif", c.text)), c.status) << c.name;
    EXPECT_EQ(g_phase_table.atom_count[1], c.atoms) << c.name;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(c.atoms); ++i) {
      for (std::size_t k = 1; k <= 11; ++k) EXPECT_TRUE(std::isfinite(g_atom_list.params[i][k])) << c.name;
    }
  }
}

// Lines end as in a project file: CR LF and LF CR one line end, a CR or LF alone another; a
// byte-order mark before the first line is passed over. Each form of rutile.cif gives the
// structure of its LF form.
TEST_F(CifImportTest, LineEndsAndByteOrderMarkAsInAProjectFile) {
  const std::string lf = ReadFileBytes(DataPath("import/rutile.cif"));
  const auto ended = [&lf](std::string_view end) {
    std::string text;
    for (const char c : lf) {
      if (c == '\n') {
        text += end;
      } else {
        text += c;
      }
    }
    return text;
  };
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "lf.cif", lf)), 0);
  const PhaseTable phases = g_phase_table;
  const AtomList atoms = g_atom_list;
  ASSERT_EQ(phases.atom_count[1], 2);
  const std::pair<const char*, std::string> forms[] = {
      {"LF CR", ended("\n\r")},
      {"CR", ended("\r")},
      {"CR LF", ended("\r\n")},
      {"a byte-order mark and LF CR", std::string(kByteOrderMark) + ended("\n\r")},
  };
  for (const auto& [name, text] : forms) {
    SCOPED_TRACE(name);
    ResetProjectState();
    ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "ends.cif", text)), 0);
    EXPECT_EQ(g_phase_table.space_group[1].Str(), phases.space_group[1].Str());
    for (std::size_t i = 1; i <= 6; ++i) EXPECT_EQ(g_phase_table.cell[1][i], phases.cell[1][i]) << i;
    ASSERT_EQ(g_phase_table.atom_count[1], 2);
    for (std::size_t a = 1; a <= 2; ++a) {
      EXPECT_EQ(g_atom_list.label[a].Str(), atoms.label[a].Str());
      for (std::size_t k = 1; k <= 11; ++k) EXPECT_EQ(g_atom_list.params[a][k], atoms.params[a][k]) << a << " " << k;
    }
  }
}

// A number that does not read (beyond single precision, a fraction over 0) keeps the default,
// named with its atom; the B of an atom whose U does not read is the default, and the status
// line names the atom with the value; an atom with none given is named alone. (A word where a
// number stands refuses the file: EachKindOfFileGivesThePhaseOfItsPlainTwin.)
TEST_F(CifImportTest, UnreadableValuesKeepDefaultsWithAMessage) {
  ConsoleCapture capture;
  const std::string text = AtomLoop(std::string(kXyz) + "_atom_site_occupancy\n_atom_site_U_iso_or_equiv\n",
                                    "A1 0 0 0 -1e39 1e40\nA2 0.1 0 0 1 ?\nA3 0.2 0 0 1/0 0.01\n");
  ASSERT_EQ(ImportCIF(1, ScratchFile(dir_, "v.cif", text)), 0);
  EXPECT_EQ(g_atom_list.params[1][1], 0.0f);
  EXPECT_EQ(g_atom_list.params[1][4], 1.0f);
  EXPECT_EQ(g_atom_list.params[1][5], 3.0f);
  EXPECT_EQ(g_atom_list.params[3][4], 1.0f);
  EXPECT_TRUE(HasLine(capture, " Value not read for atom A3: 1/0"));
  EXPECT_TRUE(HasLine(capture, " Value not read for atom A1: -1e39"));
  EXPECT_TRUE(HasStatus(capture, "Displacement parameter not found: B = 3.0 for A1 (U 1e40 not read), A2"))
      << capture.Text();
}

// Atoms beyond the room the phases before leave are refused, the file with them: no atom of it
// is stored.
TEST_F(CifImportTest, TooManyAtomsAreRefusedWithAMessage) {
  g_job_control.phase_count = 1;
  g_phase_table.atom_count[1] = 499;
  g_phase_table.atom_total = 499;
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(2, PathOf(DataPath("import/quartz.cif"))), 2);
  EXPECT_EQ(g_phase_table.atom_count[2], 0);
  EXPECT_EQ(g_phase_table.atom_total, 499);
  EXPECT_EQ(g_job_control.phase_count, 1);
  EXPECT_TRUE(g_atom_list.label[500].IsBlank());
  EXPECT_TRUE(HasLine(capture, " Too many atoms: the file gives 2 atoms, each place kept once, and the atom list holds "
                               "500 with 499 taken by the phases before: the file is not imported"))
      << capture.Text();
}

TEST_F(CifImportTest, DebugModeWritesTheProgressSteps) {
  g_project_files.debug_mode = 1;
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, PathOf(DataPath("import/quartz.cif"))), 0);
  std::vector<std::string> steps;
  for (const std::string& l : capture.Lines()) {
    if (l.rfind(" Progress: ", 0) == 0 || l.rfind(" Spacegroup: ", 0) == 0) steps.push_back(l);
  }
  const std::vector<std::string> expected{
      " Progress: ImportCIF started",        " Progress: ImportCIF file ready", " Spacegroup: P 32 2 1",
      " Progress: ImportCIF cell ready",
      " Progress: ImportCIF atoms localized", " Progress: ImportCIF coordinates ready",
      " Progress: ImportCIF aniso ready",     " Progress: ImportCIF done"};
  EXPECT_EQ(steps, expected);
}

}  // namespace
}  // namespace torval::test
