#include "import/shelx_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "import/cif_import.h"
#include "import/import_frame.h"
#include "import/import_test_util.h"
#include "records/record_table.h"
#include "spacegroup/spacegroup_library.h"

namespace torval::test {
namespace {

using ShelxImportTest = ImportTest;

constexpr float kEightPiSquared = 78.956835f;
constexpr float kTwoPiSquared = 19.739209f;

// An instruction file with a 10 Å cubic cell (a* = 0.1) around `atoms`.
std::string Ins(const std::string& atoms) {
  return "TITL test in P-1\nCELL 1.5406 10 10 10 90 90 90\nSFAC C H N O CL\nUNIT 1 1 1 1 1\n" + atoms + "HKLF 4\nEND\n";
}

// quartz.cif and the instruction file give the same structure in the library's P 32 2 1, with
// Si on 3a (x, 0, 2/3); both give each atom the whole of its site.
TEST_F(ShelxImportTest, QuartzAgreesWithTheCifReference) {
  const auto reference = LoadImportReference();
  ASSERT_FALSE(reference.empty());
  const ReferenceStructure& quartz = reference[0];
  ASSERT_EQ(quartz.file, "quartz.cif");
  ConsoleCapture capture;
  ASSERT_EQ(ImportShelxIns(1, PathOf(DataPath("import/quartz.ins"))), 0);
  EXPECT_EQ(std::string(g_project_files.title.View().substr(0, 16)), "quartz in P3221 ");
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "P 32 2 1");
  EXPECT_EQ(g_project_controls.alpha1, 0.71073f);
  EXPECT_EQ(g_project_controls.alpha2, 0.71073f);
  EXPECT_EQ(g_project_controls.alpha_ratio, 1.0f);
  for (std::size_t i = 1; i <= 6; ++i) EXPECT_NEAR(g_phase_table.cell[1][i], quartz.cell[i - 1], 1e-4) << i;
  ASSERT_EQ(g_phase_table.atom_count[1], 2);
  EXPECT_EQ(g_job_control.phase_count, 1);
  const char* labels[] = {"si1", "o1"};
  for (std::size_t a = 1; a <= 2; ++a) {
    const ReferenceAtom& ra = quartz.atoms[a - 1];
    EXPECT_EQ(g_atom_list.label[a].Str(), labels[a - 1]);
    EXPECT_EQ(g_atom_list.atom_type[a], ra.element);
    EXPECT_EQ(ra.values[3], 1.0);
    for (std::size_t k = 1; k <= 11; ++k) {
      EXPECT_NEAR(g_atom_list.params[a][k], ra.values[k - 1], 1e-5 + 2e-6 * std::fabs(ra.values[k - 1]))
          << ra.label << " parameter " << k;
    }
  }
  EXPECT_TRUE(StatusTexts(capture).empty());
}

// A site occupation factor is the atom's share of the general position; the atom list holds
// the fraction of the site, which the engine divides by the site-symmetry count. Every atom of
// quartz, rutile and anglesite fills its site; quartz-F and the second rutile share sites by a
// free variable, and two of the rutile's atoms lie just off a cell edge. On the inversion
// centres of special_sof.ins a fixed SOF of 1 (written or left out) is the whole site, as
// SHELXL takes it, while 10.5, 10.25 and a free variable are shares. The orders and
// multiplicities are gemmi's (tools/make_shelx_site_reference.py).
TEST_F(ShelxImportTest, EveryAtomOfTheFixturesFillsItsSite) {
  std::ifstream in(DataPath("import/shelx_site_reference.txt"));
  ASSERT_TRUE(in.good());
  std::map<std::string, std::vector<std::pair<std::string, float>>> files;  // label, occupancy
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string tag, file, label;
    float sof = 0.0f, occupancy = 0.0f;
    int order = 0, multiplicity = 0;
    if (!(f >> tag >> file >> label >> sof >> order >> multiplicity >> occupancy) || tag != "SITE") continue;
    std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::tolower(c); });
    files[file].emplace_back(label, occupancy);
  }
  ASSERT_EQ(files.size(), 6u);
  const std::map<std::string, std::string> groups{{"quartz.ins", "P 32 2 1"},
                                                  {"rutile.ins", "P 42/M N M"},
                                                  {"pbso4.ins", "P N M A"},
                                                  {"quartz_f.ins", "P 32 2 1"},
                                                  {"rutile_fv.ins", "P 42/M N M"},
                                                  {"special_sof.ins", "P 21/C"}};
  const std::set<std::string> full_sites{"quartz.ins", "rutile.ins", "pbso4.ins"};
  for (const auto& [file, atoms] : files) {
    SCOPED_TRACE(file);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, PathOf(DataPath("import/" + file))), 0);
    EXPECT_EQ(g_phase_table.space_group[1].Str(), groups.at(file));
    ASSERT_EQ(g_phase_table.atom_count[1], static_cast<int>(atoms.size()));
    for (std::size_t a = 1; a <= atoms.size(); ++a) {
      EXPECT_EQ(g_atom_list.label[a].Str(), atoms[a - 1].first);
      if (full_sites.count(file) != 0) {
        EXPECT_EQ(atoms[a - 1].second, 1.0f);
      }
      EXPECT_NEAR(g_atom_list.params[a][4], atoms[a - 1].second, 1e-6f) << atoms[a - 1].first;
    }
    EXPECT_EQ(capture.Text(), "");
  }
}

// The fraction of the site: the SOF (less 10 when fixed) times the order of the site symmetry,
// 16 / 2 = 8 on 2a of P 42/m n m, 16 / 4 = 4 on 4f, 1 on a general position; every site of
// P 1 is general.
TEST_F(ShelxImportTest, OccupancyIsTheFractionOfTheSite) {
  struct Case {
    const char* title;
    const char* atom;
    float occupancy;
  };
  const char* rutile = "TITL r in P4(2)/mnm\nCELL 1.5406 4.5937 4.5937 2.9587 90 90 90\nSFAC TI O\n";
  const Case cases[] = {
      {rutile, "TI1 1 0.0 0.0 0.0 10.0625 0.0063", 0.5f},   // half of 2a
      {rutile, "TI1 1 0.0 0.0 0.0 0.0625 0.0063", 0.5f},    // a free SOF alike
      {rutile, "TI1 1 1.0 -1.0 2.0 10.125 0.0063", 1.0f},   // 2a a cell away
      {rutile, "O1 2 0.3048 0.3048 0.0 10.125 0.0075", 0.5f},  // half of 4f
      {rutile, "O1 2 0.13 0.29 0.41 10.5 0.0075", 0.5f},      // 16k
      {"TITL p1 in P1\nCELL 1.5406 4.5937 4.5937 2.9587 90 90 90\nSFAC TI O\n", "TI1 1 0.0 0.0 0.0 10.125 0.0063",
       0.125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atom);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "o.ins", std::string(c.title) + c.atom + "\nEND\n")), 0);
    ASSERT_EQ(g_phase_table.atom_count[1], 1);
    EXPECT_NEAR(g_atom_list.params[1][4], c.occupancy, 1e-6f);
    EXPECT_EQ(capture.Text(), "");
  }
}

// Values coded with free variables: 10·m + p is p·fv(m), −(10·m + p) is p·(1 − fv(m)), fv(1)
// being the overall scale; m = 1 fixes p. Occupancies are then the fraction of the site as for
// any SOF (rutile's 2a has order 8, 4f order 4; quartz's 3a order 2).
TEST_F(ShelxImportTest, FreeVariables) {
  struct Value {
    const char* label;
    int parameter;  // 1 to 4: x, y, z, occupancy; 5: B
    float value;
  };
  struct Case {
    const char* name;
    std::string file;
    std::vector<Value> values;
    std::vector<std::string> console;
  };
  const Case cases[] = {
      {"quartz-F: O 21.0 and F -21.0 share a site with FVAR 1.0 0.7",
       test::ReadFileBytes(DataPath("import/quartz_f.ins")),
       {{"si1", 4, 1.0f}, {"o1", 4, 0.7f}, {"f1", 4, 0.3f}, {"si1", 3, 0.66667f}, {"f1", 1, 0.4135f}},
       {}},
      {"rutile: Ti1 -20.125 and V2 20.125 on 2a, O 10.25 at z -0.0002",
       test::ReadFileBytes(DataPath("import/rutile_fv.ins")),
       {{"ti1", 4, 0.3f}, {"v2", 4, 0.7f}, {"o1", 4, 1.0f}, {"o1", 3, -0.0002f}},
       {}},
      {"coordinates and U: both signs, a fixed negative value, fv(3)",
       Ins("FVAR 1.0 0.7 0.4\n"
           "C1 1 20.5 -20.5 9.75 11.0 20.0625\n"
           "C2 1 -10.5 30.25 -30.25 31.0 0.05\n"),
       {{"c1", 1, 0.35f},
        {"c1", 2, 0.15f},
        {"c1", 3, -0.25f},
        {"c1", 4, 1.0f},
        {"c1", 5, kEightPiSquared * 0.0625f * 0.7f},
        {"c2", 1, -0.5f},
        {"c2", 2, 0.1f},
        {"c2", 3, 0.15f},
        {"c2", 4, 0.4f}},
       {}},
      {"free variables on two FVAR lines, the second continued",
       Ins("FVAR 1.0\nFVAR 0.6 =\n  0.2\nC1 1 0.1 0.2 0.3 -21.0 0.01\nC2 1 0.3 0.1 0.2 30.5 0.01\n"),
       {{"c1", 4, 0.4f}, {"c2", 4, 0.1f}},
       {}},
      {"a free variable the FVAR line does not hold",
       Ins("FVAR 1.0 0.7\nO1 4 0.1 0.2 0.3 -31.0 0.02\nO2 4 40.25 0.2 0.3 11.0 0.02\n"
           "O3 4 0.3 0.1 0.2 11.0 30.125 30.0625 =\n  0.04 0 0 0\n"),
       {{"o1", 4, 1.0f}, {"o2", 1, 0.25f}, {"o3", 6, kTwoPiSquared * 0.125f * 0.01f}},
       {" Free variable 3 of atom o1 is not on the FVAR line: occupancy 1 stored",
        " Free variable 4 of atom o2 is not on the FVAR line: x 0.25 stored",
        " Free variable 3 of atom o3 is not on the FVAR line: b11 0.024674 stored",
        " Free variable 3 of atom o3 is not on the FVAR line: b22 0.012337 stored"}},
      {"an FVAR value that does not read ends the free variables",
       Ins("FVAR 1.0 1.2.3 0.5\nC1 1 0.1 0.2 0.3 21.0 0.01\n"),
       {{"c1", 4, 1.0f}},
       {" Free variables not read from 1.2.3 on",
        " Free variable 2 of atom c1 is not on the FVAR line: occupancy 1 stored"}},
      {"no FVAR line at all",
       Ins("C1 1 0.1 0.2 0.3 21.0 0.01\n"),
       {{"c1", 4, 1.0f}},
       {" Free variable 2 of atom c1 is not on the FVAR line: occupancy 1 stored"}},
      {"a TITL line without a space group: the group of LATT and SYMM, 2/m on the origin, m on z = 0",
       "TITL rutile\nCELL 1.5406 4.5937 4.5937 2.9587 90 90 90\nLATT 1\nSYMM -X, -Y, Z\nSFAC TI O\n"
       "TI1 1 0.0 0.0 0.0 10.125 0.0063\nO1 2 0.3048 0.3048 0.0 10.25 0.0075\nEND\n",
       {{"ti1", 4, 0.5f}, {"o1", 4, 0.5f}},
       {" The TITL line names no space group: LATT and SYMM form space group P 1 1 2/M, taken for the phase"}},
      {"a free variable missing for U23 on a continuation line names b23",
       Ins("FVAR 1.0\nO4 4 0.1 0.2 0.3 11.0 0.01 0.01 =\n   0.01 31.0 0 0\n"),
       {{"o4", 11, kTwoPiSquared * 0.01f}},
       {" Free variable 3 of atom o4 is not on the FVAR line: b23 0.19739 stored"}},
      {"a free variable missing for an isotropic U names B",
       Ins("FVAR 1.0\nO5 4 0.1 0.2 0.3 11.0 30.05\n"),
       {{"o5", 5, kEightPiSquared * 0.05f}},
       {" Free variable 3 of atom o5 is not on the FVAR line: B 3.9478 stored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "v.ins", c.file)), 0);
    for (const Value& v : c.values) {
      std::size_t a = 1;
      while (a <= static_cast<std::size_t>(g_phase_table.atom_count[1]) && g_atom_list.label[a].Str() != v.label) ++a;
      ASSERT_LE(a, static_cast<std::size_t>(g_phase_table.atom_count[1])) << v.label;
      EXPECT_NEAR(g_atom_list.params[a][static_cast<std::size_t>(v.parameter)], v.value, 2e-6f)
          << v.label << " parameter " << v.parameter;
    }
    EXPECT_EQ(capture.Lines(), c.console);
  }
}

// The space group is the text after the word "in" of the TITL line, not after the letters "in"
// inside a word; a file that names none, without LATT, is P -1 of the LATT 1 that SHELX takes
// then, and says so.
TEST_F(ShelxImportTest, SpaceGroupFollowsTheWordIn) {
  const std::string no_group =
      " The TITL line names no space group and the file has neither LATT nor SYMM: LATT 1 (primitive, "
      "centrosymmetric) taken, as SHELX takes it, so the phase is P -1";
  const std::string no_title =
      " The file has no TITL line to name a space group and neither LATT nor SYMM: LATT 1 (primitive, "
      "centrosymmetric) taken, as SHELX takes it, so the phase is P -1";
  struct Case {
    const char* line;
    const char* symbol;
    std::string said;  // the console line, empty when none
    const char* cell = "1.5 4 4 4 90 90 90";  // one the group can have
  };
  const Case cases[] = {
      {"TITL olivine in Pnma", "P N M A", ""},
      {"TITL spinel in Fd-3m", "F D 3 M", ""},
      {"TITL mineral in P21/c", "P 21/C", ""},
      {"TITL kaolinite in C1", "C 1", ""},
      {"TITL sample in P2(1)/c", "P 21/C", ""},
      {"TITL rutile in P42/mnm", "P 42/M N M", ""},
      {"TITL\tquartz\tin\tP3221", "P 32 2 1", "", "1.5 4 4 5 90 90 120"},
      {"TITL in P-1", "P -1", ""},
      {"TITL kaolin in C2/m", "C 2/M", ""},  // not the "in" that ends kaolin
      {"TITL SAMPLE IN P21/C", "P 21/C", ""},
      {"TITL x In P21/c", "P 21/C", ""},
      {"TITL In in I4/mmm", "I 4/M M M", ""},  // the element In before the word in
      {"TITL x in P21/c, data collected in 2019", "P 21/C", ""},
      {"TITL x in Pnma; twinned", "P N M A", ""},
      {"TITL t in P 1 21/c 1", "P 1 21/C 1", ""},
      {"TITL t in P121/c1", "P 1 21/C 1", ""},
      {"TITL t in F d -3 m:2", "F D 3 M", ""},
      {"TITL x in Aem2", "A B M 2", ""},
      {"TITL x in Aea2", "A B A 2", ""},
      {"TITL x in Cmce", "C M C A", ""},
      {"TITL x in Cmme", "C M M A", ""},
      {"TITL x in Ccce", "C C C A", ""},
      {"TITL monoclinic sample, no group", "P -1", no_group},
      {"TITL inside Pnma", "P -1", no_group},
      {"TITL olivine", "P -1", no_group},
      {"TITL rutile", "P -1", no_group},
      {"TITL ends in", "P -1", no_group},
      {"REM no title line", "P -1", no_title},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetProjectState();
    ConsoleCapture capture;
    const std::string text = std::string(c.line) + "\nCELL " + c.cell + "\n";
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "g.ins", text)), 0) << capture.Text();
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.symbol);
    EXPECT_EQ(HasLine(capture, no_group), c.said == no_group) << capture.Text();
    EXPECT_EQ(HasLine(capture, no_title), c.said == no_title) << capture.Text();
  }
}

// A symbol after "in" that the library does not read names no group: without LATT the phase is
// P -1, the SOF on its inversion centre half the site (0.125 of the general position, twice
// over), and the console says why.
TEST_F(ShelxImportTest, UnknownSpaceGroupWithoutLattIsCentrosymmetric) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "u.ins", "TITL x in Q99\nCELL 1.5406 4 4 4 90 90 90\nSFAC C\n"
                                                          "C1 1 0 0 0 10.125 0.01\nEND\n")),
            0);
  ASSERT_EQ(g_phase_table.atom_count[1], 1);
  EXPECT_NEAR(g_atom_list.params[1][4], 0.25f, 1e-6f);
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "P -1");
  EXPECT_TRUE(HasLine(capture, " TITL line: Space group symbol not understood: 'Q99'")) << capture.Text();
  EXPECT_TRUE(HasLine(capture, " The TITL line names no space group and the file has neither LATT nor SYMM: LATT 1 "
                               "(primitive, centrosymmetric) taken, as SHELX takes it, so the phase is P -1"))
      << capture.Text();
}

// The same rutile from a CIF and from an instruction file as SHELX writes it (names followed by
// one blank, SOF 10.125 on 2a and 10.25 on 4f) gives the same atoms.
TEST_F(ShelxImportTest, RutileAsFromItsCif) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportCIF(1, PathOf(DataPath("import/rutile.cif"))), 0);
  const PhaseTable cif_phases = g_phase_table;
  const AtomList cif_atoms = g_atom_list;
  ResetProjectState();
  ASSERT_EQ(ImportShelxIns(1, PathOf(DataPath("import/rutile.ins"))), 0);
  EXPECT_EQ(g_phase_table.space_group[1].Str(), cif_phases.space_group[1].Str());
  for (std::size_t i = 1; i <= 6; ++i) EXPECT_NEAR(g_phase_table.cell[1][i], cif_phases.cell[1][i], 1e-5f) << i;
  ASSERT_EQ(cif_phases.atom_count[1], 2);
  ASSERT_EQ(g_phase_table.atom_count[1], 2);
  const char* labels[] = {"ti1", "o1"};
  for (std::size_t a = 1; a <= 2; ++a) {
    SCOPED_TRACE(labels[a - 1]);
    EXPECT_EQ(g_atom_list.label[a].Str(), labels[a - 1]);
    EXPECT_EQ(g_atom_list.atom_type[a], cif_atoms.atom_type[a]);
    EXPECT_EQ(g_atom_list.params[a][4], 1.0f);
    for (std::size_t k = 1; k <= 11; ++k) {
      EXPECT_NEAR(g_atom_list.params[a][k], cif_atoms.params[a][k], 1e-5f) << "parameter " << k;
    }
  }
}

TEST_F(ShelxImportTest, TitleLineGivesTitleAndSpaceGroup) {
  struct Case {
    const char* line;
    const char* title;  // the title's first characters
    const char* symbol;
  };
  const Case cases[] = {
      {"TITL sample in P2(1)/c", "sample in P2(1)/c", "P 21/C"},
      {"titl x in Fm-3m", "x in Fm-3m", "F M 3 M"},
      {"TITL no group named", "no group named", "P -1"},  // LATT 1 without LATT
      {"TITL ends in", "ends in", "P -1"},  // nothing after "in"
      {"TITL mineral in P21/c", "mineral in P21/c", "P 21/C"},  // not the "in" of mineral
      {"TITL       rutile in P42/mnm", "rutile in P42/mnm", "P 42/M N M"},  // from its first character
      {"TITL\t rutile", "rutile", "P -1"},
  };
  for (const Case& c : cases) {
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "t.ins", std::string(c.line) + "\n")), 0);
    EXPECT_EQ(g_project_files.title.Str(), c.title) << c.line;
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.symbol) << c.line;
  }
}

TEST_F(ShelxImportTest, CellLine) {
  struct Case {
    const char* line;
    float cell[6];
    float lambda[3];
    const char* status;
  };
  const Case cases[] = {
      {"CELL 0.71073 10.0 11.0 12.0 90 100.5 90", {10, 11, 12, 90, 100.5f, 90}, {0.71073f, 0.71073f, 1.0f}, nullptr},
      {"CELL 0.71073, 10.0,11.0 12.0 90 100.5 90 ", {10, 11, 12, 90, 100.5f, 90}, {0.71073f, 0.71073f, 1.0f}, nullptr},
      {"REM no cell", {10, 10, 10, 90, 90, 90}, {1.54051f, 1.54433f, 0.5f}, "Unit cell not found"},
      // A title that ends in "=" is text: the CELL line after it is read as such.
      {"TITL sample, x =\nCELL 1.5406 5 6 7 90 90 90", {5, 6, 7, 90, 90, 90}, {1.5406f, 1.5406f, 1.0f}, nullptr},
      {"CELL 1.5406 5 6 7 90 90 90 ! a comment", {5, 6, 7, 90, 90, 90}, {1.5406f, 1.5406f, 1.0f}, nullptr},
  };
  for (const Case& c : cases) {
    ResetProjectState();
    g_project_controls.alpha1 = 2.0f;
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "c.ins", std::string(c.line) + "\n")), 0);
    for (std::size_t i = 1; i <= 6; ++i) EXPECT_EQ(g_phase_table.cell[1][i], c.cell[i - 1]) << c.line;
    EXPECT_EQ(g_project_controls.alpha1, c.lambda[0]) << c.line;
    EXPECT_EQ(g_project_controls.alpha2, c.lambda[1]) << c.line;
    EXPECT_EQ(g_project_controls.alpha_ratio, c.lambda[2]) << c.line;
    if (c.status != nullptr) {
      EXPECT_TRUE(HasStatus(capture, c.status)) << c.line;
    }
  }
}

TEST_F(ShelxImportTest, ElementListAndAtomTypes) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "s.ins",
                                          Ins("C1    1  0.1 0.1 0.1 11 0.01\nH1    2  0.2 0.1 0.1 11 0.01\nN1    3  0.3 0.1 0.1 11 0.01\n"
                                              "O1    4  0.4 0.1 0.1 11 0.01\nCL1   5  0.1 0.2 0.1 11 0.01\n"))),
            0);
  const int types[] = {6, 1, 7, 8, 17};
  ASSERT_EQ(g_phase_table.atom_count[1], 5);
  for (std::size_t i = 1; i <= 5; ++i) EXPECT_EQ(g_atom_list.atom_type[i], types[i - 1]) << i;
  EXPECT_EQ(g_atom_list.label[5].Str(), "cl1");

  ResetProjectState();
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "s2.ins", "SFAC c h\nC1    1  0.1 0.1 0.1 11 0.01\nH1    2  0.2 0.1 0.1 11 0.01\n")), 0);
  EXPECT_EQ(g_atom_list.atom_type[1], 0);  // the first letter keeps its case: "c " is no symbol
  EXPECT_EQ(g_atom_list.atom_type[2], 0);
}

TEST_F(ShelxImportTest, AtomLines) {
  ConsoleCapture capture;
  const std::string atoms =
      "C1    1    0.1234    0.2345    0.3456    11.0    0.05\n"
      "C2    1    10.5      0.2       0.3       10.5    0.02\n"
      "O1    4    0.1 0.2 0.3 11.0 0.02 0.03 =\n"
      "   0.04 0.001 0.002 0.003\n"
      "O2    4    0.15 0.25 0.35 11.0 0.02 0.03 =\n"
      "   10.05 0 0 0\n"
      "FVAR 1.0\n"
      "REM C9 1 0 0 0 11 0.01\n"
      " C8 1 0 0 0 11 0.01\n"
      "C7   abc\n";
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "a.ins", Ins(atoms))), 0);
  ASSERT_EQ(g_phase_table.atom_count[1], 4);
  const auto& p = g_atom_list.params;
  EXPECT_EQ(g_atom_list.label[1].Str(), "c1");
  EXPECT_NEAR(p[1][1], 0.1234f, 1e-7f);
  EXPECT_EQ(p[1][4], 1.0f);
  EXPECT_NEAR(p[1][5], 3.9478f, 1e-4f);
  EXPECT_NEAR(p[2][1], 0.5f, 1e-6f);   // 10.5: a fixed 0.5
  EXPECT_NEAR(p[2][4], 0.5f, 1e-6f);
  // O1: u1 0.02, u2 0.03 then U33, U23, U13, U12; a* = b* = c* = 0.1.
  const float f = kTwoPiSquared * 0.01f;
  EXPECT_EQ(p[3][5], 0.0f);
  EXPECT_NEAR(p[3][6], f * 0.02f, 1e-9f);
  EXPECT_NEAR(p[3][7], f * 0.03f, 1e-9f);
  EXPECT_NEAR(p[3][8], f * 0.04f, 1e-9f);
  EXPECT_NEAR(p[3][11], f * 0.001f, 1e-10f);
  EXPECT_NEAR(p[3][10], f * 0.002f, 1e-10f);
  EXPECT_NEAR(p[3][9], f * 0.003f, 1e-10f);
  EXPECT_NEAR(p[4][8], f * 0.05f, f * 1e-6f);  // 10.05 is a fixed 0.05, as on the atom line
}

// The values of a continuation line are coded as those of the atom line: 10 + p a fixed p, a
// free variable the same on both lines. U33, U23, U13 and U12 are read in the SHELX order.
TEST_F(ShelxImportTest, ContinuationValuesAreDecoded) {
  struct Case {
    const char* atom;          // after "O3 4 0.1 0.2 0.3 11.0 "
    const char* continuation;
    float u[6];                // U11, U22, U33, U23, U13, U12
    std::vector<std::string> console;
  };
  const Case cases[] = {
      {"0.01 0.01 =", "10.04 10.002 0.003 0.001", {0.01f, 0.01f, 0.04f, 0.002f, 0.003f, 0.001f}, {}},
      {"0.01 0.01 =", "0.04 0.002 0.003 0.001", {0.01f, 0.01f, 0.04f, 0.002f, 0.003f, 0.001f}, {}},
      {"0.01 0.01 =", "0.04 -10.002 -0.003 10.0", {0.01f, 0.01f, 0.04f, -0.002f, -0.003f, 0.0f}, {}},
      // fv(2) = 0.7: p·0.7, and p·(1 − 0.7) for a negative value
      {"20.02 10.01 =", "20.04 -20.01 0.003 0.001", {0.014f, 0.01f, 0.028f, 0.003f, 0.003f, 0.001f}, {}},
      {"0.01 0.01 =",
       "0.04 0 -30.0625 0",
       {0.01f, 0.01f, 0.04f, 0.0f, 0.0625f, 0.0f},
       {" Free variable 3 of atom o3 is not on the FVAR line: b13 0.012337 stored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.atom) + " / " + c.continuation);
    ResetProjectState();
    ConsoleCapture capture;
    const std::string atom = std::string("FVAR 1.0 0.7\nO3 4 0.1 0.2 0.3 11.0 ") + c.atom + "\n   " + c.continuation + "\n";
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "k.ins", Ins(atom))), 0);
    ASSERT_EQ(g_phase_table.atom_count[1], 1);
    const auto& p = g_atom_list.params[1];
    const float f = kTwoPiSquared * 0.01f;  // a* = b* = c* = 0.1
    const float tolerance = f * 2e-6f;       // a coded value keeps the digits of a float near 10 to 30
    EXPECT_EQ(p[5], 0.0f);
    EXPECT_NEAR(p[6], f * c.u[0], tolerance);
    EXPECT_NEAR(p[7], f * c.u[1], tolerance);
    EXPECT_NEAR(p[8], f * c.u[2], tolerance);
    EXPECT_NEAR(p[11], f * c.u[3], tolerance);
    EXPECT_NEAR(p[10], f * c.u[4], tolerance);
    EXPECT_NEAR(p[9], f * c.u[5], tolerance);
    EXPECT_EQ(capture.Lines(), c.console);
  }
}

// An atom line that holds all six U is anisotropic, the same atom as the one continued over two
// lines; with fewer the atom is isotropic (a Q peak's height after its U is not read). In a
// monoclinic cell, so that each beta has its own factor.
TEST_F(ShelxImportTest, AtomWithAllSixUOnItsLine) {
  ConsoleCapture capture;
  const std::string file =
      "TITL m in P21/c\nCELL 1.5406 5.0 8.0 10.0 90 100 90\nSFAC C H\nFVAR 1.0 0.5\n"
      "C1 1 0.31 0.23 0.13 11.0 0.018 0.019 0.017 0.001 0.002 0.003\n"
      "C2 1 0.12 0.44 0.34 11.0 0.018 0.019 =\n   0.017 0.001 0.002 0.003\n"
      "C3 1 0.43 0.05 0.27 11.0 10.018 0.019 20.034 -10.001 0.002 0.003\n"
      "H3 2 0.1 0.2 0.3 11.0 -1.5\n"
      "C4 1 0.5 0.5 0.5 11.0 0.05 1.23\n"
      "END\n";
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "l.ins", file)), 0);
  ASSERT_EQ(g_phase_table.atom_count[1], 5);
  const auto& p = g_atom_list.params;
  // a* = 1/(a sin beta), b* = 1/b, c* = 1/(c sin beta)
  const double sin_beta = std::sin(100.0 * M_PI / 180.0);
  const double as = 1.0 / (5.0 * sin_beta), bs = 1.0 / 8.0, cs = 1.0 / (10.0 * sin_beta);
  const double f = 2.0 * M_PI * M_PI;
  const double betas[6] = {f * 0.018 * as * as, f * 0.019 * bs * bs, f * 0.017 * cs * cs,
                           f * 0.003 * as * bs, f * 0.002 * as * cs, f * 0.001 * bs * cs};
  for (std::size_t a = 1; a <= 2; ++a) {
    SCOPED_TRACE(g_atom_list.label[a].Str());
    EXPECT_EQ(p[a][5], 0.0f);
    for (std::size_t k = 6; k <= 11; ++k) EXPECT_NEAR(p[a][k], betas[k - 6], 1e-6 * betas[k - 6]) << k;
  }
  for (std::size_t k = 4; k <= 11; ++k) EXPECT_EQ(p[1][k], p[2][k]) << k;  // all but the position
  // Coded values on the one line: a fixed 0.018, 0.034·fv(2) = 0.017, a fixed −0.001 (each
  // to the digits of a float near 10 or 20).
  for (std::size_t k = 6; k <= 10; ++k) EXPECT_NEAR(p[3][k], p[1][k], 1e-4f * std::fabs(p[1][k])) << k;
  EXPECT_NEAR(p[3][11], -p[1][11], 1e-3f * std::fabs(p[1][11]));
  // H3 rides on C3: B = 1.5 · 8π² Ueq, Ueq = (U22 + (U11 + U33 + 2 U13 cos beta) / sin² beta) / 3.
  const double ueq = (0.019 + (0.018 + 0.017 + 2.0 * 0.002 * std::cos(100.0 * M_PI / 180.0)) / (sin_beta * sin_beta)) / 3.0;
  EXPECT_NEAR(p[4][5], 1.5 * 8.0 * M_PI * M_PI * ueq, 1e-5);
  EXPECT_NEAR(p[5][5], kEightPiSquared * 0.05f, 1e-5f);
  for (std::size_t k = 6; k <= 11; ++k) EXPECT_EQ(p[5][k], 0.0f) << k;
  EXPECT_EQ(capture.Text(), "");
}

// The name is the first word of the line, of at most four characters; the fields after it are
// separated by any blanks.
TEST_F(ShelxImportTest, AtomLinesAsShelxWritesThem) {
  struct Case {
    const char* line;
    const char* label;
    int type;
    float x, y, occupancy;
  };
  const Case cases[] = {
      {"O1 4 0.3048 0.3048 0.0 10.25 0.0075", "o1", 8, 0.3048f, 0.3048f, 0.25f},
      {"O1\t4\t0.3048\t0.3048\t0.0\t10.25\t0.0075", "o1", 8, 0.3048f, 0.3048f, 0.25f},
      {"CL1A 5 0.1 0.2 0.3 11.0 0.02", "cl1a", 17, 0.1f, 0.2f, 1.0f},
      {"C 1 0.1 0.2 0.3 11 0.02", "c", 6, 0.1f, 0.2f, 1.0f},
      {"N1  \t 3    0.1     0.2 0.3   11.00000    0.02", "n1", 7, 0.1f, 0.2f, 1.0f},
      {"H1 2 0.1 0.2 0.3 11 -1.2", "h1", 1, 0.1f, 0.2f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "w.ins", Ins(std::string(c.line) + "\n"))), 0);
    ASSERT_EQ(g_phase_table.atom_count[1], 1);
    EXPECT_EQ(g_atom_list.label[1].Str(), c.label);
    EXPECT_EQ(g_atom_list.atom_type[1], c.type);
    EXPECT_NEAR(g_atom_list.params[1][1], c.x, 1e-6f);
    EXPECT_NEAR(g_atom_list.params[1][2], c.y, 1e-6f);
    EXPECT_NEAR(g_atom_list.params[1][4], c.occupancy, 1e-6f);
  }
}

// A line that is neither an instruction nor an atom it can read is named on the console, and
// the atoms around it are kept; so is a continuation line that does not read, which ends the
// atom lines.
TEST_F(ShelxImportTest, LinesThatCannotBeReadAreNamed) {
  ConsoleCapture capture;
  const std::string atoms =
      "C1 1 0.1 0.2 0.3 11 0.01\n"
      "C7   abc\n"
      "CL101 5 0.1 0.2 0.3 11 0.01\n"
      "C2 1.5 0.1 0.2 0.3 11 0.01\n"
      "C3 1 0.4 0.2 0.3 11 0.01\n"
      "C4 1 0.1 0.2 0.3 11 0.01 0.01 0.01 1.2.3 0 0\n"
      "O1 4 0.1 0.4 0.3 11 0.02 0.03 =\n"
      "   none\n"
      "O2 4 0.1 0.2 0.3 11 0.01\n";
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "n.ins", Ins(atoms))), 0);
  ASSERT_EQ(g_phase_table.atom_count[1], 3);
  EXPECT_EQ(g_atom_list.label[1].Str(), "c1");
  EXPECT_EQ(g_atom_list.label[2].Str(), "c3");
  EXPECT_EQ(g_atom_list.label[3].Str(), "o1");
  const std::vector<std::string> expected{
      " Atom line not read: C7   abc",
      " Atom line not read: CL101 5 0.1 0.2 0.3 11 0.01",  // a name of five characters
      " Atom line not read: C2 1.5 0.1 0.2 0.3 11 0.01",   // no whole number for the type
      " Atom line not read: C4 1 0.1 0.2 0.3 11 0.01 0.01 0.01 1.2.3 0 0",  // six U, one unreadable
      " Continuation line of atom o1 not read: the atom lines end there",
  };
  EXPECT_EQ(capture.Lines(), expected);
}

// A negative U of a riding atom is that multiple of the Ueq of the last atom with a U of its
// own (the atom it rides on), never a negative B. In the cubic cell Ueq is the mean of the
// diagonal U.
TEST_F(ShelxImportTest, RidingAtomsTakeAMultipleOfTheirParentsUeq) {
  ConsoleCapture capture;
  const std::string atoms =
      "H0    2    0.1 0.2 0.3 11.0 -1.2\n"  // nothing to ride on
      "C1    1    0.15 0.25 0.35 11.0 0.05\n"
      "H1A   2    0.2 0.3 0.4 11.0 -1.2\n"
      "H1B   2    0.25 0.35 0.45 11.0 -1.5\n"  // rides on C1, not on H1A
      "O1    4    0.3 0.4 0.1 11.0 0.02 0.03 =\n"
      "   0.04 0.001 0.002 0.003\n"
      "H2    2    0.35 0.45 0.15 11.0 -1.5\n";
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "h.ins", Ins(atoms))), 0);
  ASSERT_EQ(g_phase_table.atom_count[1], 6);
  const auto& p = g_atom_list.params;
  EXPECT_EQ(p[1][5], 3.0f);
  EXPECT_TRUE(HasLine(capture, " Riding atom h0 without an atom before it: B = 3.0")) << capture.Text();
  EXPECT_NEAR(p[3][5], 1.2f * kEightPiSquared * 0.05f, 1e-4f);
  EXPECT_NEAR(p[4][5], 1.5f * kEightPiSquared * 0.05f, 1e-4f);
  EXPECT_NEAR(p[6][5], 1.5f * kEightPiSquared * 0.03f, 1e-4f);
}

TEST_F(ShelxImportTest, EndStopsTheAtomPassAndMissingContinuationEndsIt) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "e.ins", "SFAC C\nC1    1 0 0 0 11 0.01\nEND\nC2    1 0 0 0 11 0.01\n")), 0);
  EXPECT_EQ(g_phase_table.atom_count[1], 1);

  ResetProjectState();
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "f.ins", "SFAC C\nC1    1 0 0 0 11 0.01 0.02 =\nabc\nC2    1 0 0 0 11 0.01\n")), 0);
  ASSERT_EQ(g_phase_table.atom_count[1], 1);
  EXPECT_EQ(g_atom_list.params[1][5], 0.0f);
  EXPECT_EQ(g_atom_list.params[1][6], 0.0f);

  ResetProjectState();
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "g.ins", "SFAC C\nC1    1 0 0 0 11 0.01 0.02 =")), 0);
  EXPECT_EQ(g_phase_table.atom_count[1], 1);

  // A FRAG block without its FEND holds the rest of the file.
  ResetProjectState();
  ConsoleCapture frag_capture;
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "h.ins", "SFAC C\nC1    1 0 0 0 11 0.01\nFRAG 17 1 1 1 90 90 90\n"
                                                          "C2    1 0 0 0 11 0.01\nEND\n")),
            0);
  EXPECT_EQ(g_phase_table.atom_count[1], 1);
  EXPECT_TRUE(HasLine(frag_capture, " FRAG without FEND: the lines after it are not read as atoms"))
      << frag_capture.Text();
}

TEST_F(ShelxImportTest, MissingItemsAreLoggedAndDefaulted) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "m.ins", "REM nothing here\n")), 0);
  const std::vector<std::string> expected{"Title line not found", "Unit cell not found", "Form factor types not found",
                                          "No atoms found"};
  EXPECT_EQ(StatusTexts(capture), expected);
  EXPECT_EQ(g_project_files.title.Str(), "SHELX data");
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "P -1");  // LATT 1 without LATT
  EXPECT_EQ(g_project_controls.alpha1, 1.54051f);
  EXPECT_EQ(g_project_controls.alpha2, 1.54433f);
  EXPECT_EQ(g_project_controls.alpha_ratio, 0.5f);
  EXPECT_EQ(g_phase_table.cell[1][1], 10.0f);
  EXPECT_EQ(g_phase_table.cell[1][6], 90.0f);
  EXPECT_EQ(g_phase_table.atom_count[1], 0);
  EXPECT_EQ(g_job_control.phase_count, 1);
}

TEST_F(ShelxImportTest, FileThatCannotBeOpenedChangesNothing) {
  g_project_files.title.Assign("before");
  // The line names the file and says why.
  for (const UnopenableFile& c : UnopenableFiles(dir_, ".ins")) {
    ConsoleCapture capture;
    EXPECT_EQ(ImportShelxIns(1, c.path), 1);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{" Error opening SHELX file " + c.why});
  }
  EXPECT_EQ(g_project_files.title.Str(), "before");
  EXPECT_EQ(g_job_control.phase_count, 0);
}

TEST_F(ShelxImportTest, SecondSlotLeavesTitleAndWavelengthsAlone) {
  g_job_control.phase_count = 1;
  g_phase_table.atom_count[1] = 3;
  g_project_files.title.Assign("first");
  ConsoleCapture capture;
  ASSERT_EQ(ImportShelxIns(2, PathOf(DataPath("import/quartz.ins"))), 0);
  EXPECT_EQ(g_project_files.title.Str(), "first");
  EXPECT_EQ(g_project_controls.alpha1, 1.54051f);
  EXPECT_EQ(g_atom_list.label[4].Str(), "si1");
  EXPECT_EQ(g_phase_table.atom_count[2], 2);
  EXPECT_EQ(g_job_control.phase_count, 2);
}

TEST_F(ShelxImportTest, MalformedFilesAreReadSafely) {
  std::string many = "SFAC C\n";
  // 510 atoms 0.4 A apart, none an image of another under the inversion of P -1.
  for (int i = 1; i <= 510; ++i) {
    many += "A" + std::to_string(i % 1000) + (i < 10 ? "   " : i < 100 ? "  " : " ") + "1 " +
            std::to_string(0.01 + 0.04 * (i % 10)) + " " + std::to_string(0.01 + 0.04 * (i / 10 % 10)) + " " +
            std::to_string(0.01 + 0.04 * (i / 100)) + " 11 0.01\n";
  }
  struct Case {
    std::string name;
    std::string text;
    int atoms;
    int status;
  };
  const Case cases[] = {
      {"binary", Bytes("\0\xff\x01\x02TITL\r\nCELL\x80\x81\n=\n"), 0, 2},  // a CELL line that does not read
      {"binary atoms", Bytes("\0\xff\x01\x02TITL\r\nSFAC C\x80\n=\nC1 1\x80 0 0 0\n"), 0, 0},
      {"long lines", "TITL " + std::string(3000, 'x') + " in P-1\nSFAC C\nC1    1 " + std::string(3000, '0') + " 0 0\n", 1, 0},
      // A number beyond the range of a float is no number: the line is named and left out.
      {"huge numbers", "SFAC C\nC1    1 1e39 0 0 11 1e39 =\n1e39 0 0 0\n", 0, 0},
      {"large numbers", "SFAC C\nC1    1 1e30 0 0 11 1e30 =\n1e30 0 0 0 0 0\n", 1, 0},
      {"too many atoms", many, 0, 2},  // more atoms than the atom list holds: refused
  };
  for (const Case& c : cases) {
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "bad.ins", c.text)), c.status) << c.name;
    EXPECT_EQ(g_phase_table.atom_count[1], c.atoms) << c.name;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(c.atoms); ++i) {
      for (std::size_t k = 1; k <= 11; ++k) EXPECT_TRUE(std::isfinite(g_atom_list.params[i][k])) << c.name;
    }
  }
}

// A SHELX file and its twin, the same structure written the plain way, import to the same
// values: the SOF and U that SHELX takes when left out, numbers of many digits, lines of any
// length, continuation lines, the instructions of SHELXL, the title's symbol, a byte-order mark
// and the symmetry of LATT and SYMM. Coordinates agree to a whole cell.
TEST_F(ShelxImportTest, EachFileImportsAsItsPlainTwin) {
  struct Value {
    std::size_t atom;  // 1-based
    std::size_t parameter;
    float value;
  };
  struct Case {
    const char* name;
    std::string file;
    std::string twin;
    const char* symbol;
    int atoms;
    std::vector<Value> values;
    const char* said;  // a console line of the file, or nullptr
  };
  const std::string head = "TITL t in P2(1)/c\nCELL 0.71073 10 10 10 90 90 90\nSFAC C H N O\nFVAR 1.0\n";
  const std::string body = "C1 1 0.21345 0.31234 0.61234 11.0 0.05\nH1 2 0.1 0.2 0.3 11.0 -1.2\nEND\n";
  const std::string aniso =
      "C1 1 0.21345 0.31234 0.61234 11.00000 0.03450 0.03670 =\n   0.03890 -0.00230 0.00780 -0.00110\n";
  const std::string one_line =
      "C1    1    0.213450    0.312340    0.612340    11.00000    0.03450    0.03670    0.03890   -0.00230    0.00780"
      "   -0.00110\n";
  const std::string instructions =
      "ABIN\nANSC 0.001 0.002 0.003 0.004 0.005 0.006\nANSR 0.001\nBEDE 0.1 0.2 N1 O2\nDANG 2.5 0.04 C1 N1\n"
      "HTAB N1 O2\nLONE 0.1 N1\nNCSY 2 0.1 C1 C2\nNEUT\nPRIG 0.01\nRIGU C1 > C12\nSTIR 5.0 0.01\nTWST 1\n"
      "WIGL 0.2 0.2\nXNPD 0.001\n";
  const float b = kEightPiSquared * 0.05f;
  const float f = kTwoPiSquared * 0.01f;  // a* = b* = c* = 0.1
  const std::string three_types =
      "C1 1 0.1 0.2 0.3 11.0 0.02\nN1 3 0.2 0.2 0.3 11.0 0.02\nO1 4 0.3 0.2 0.1 11.0 0.02\nEND\n";
  std::string lf_cr = head + aniso + body.substr(body.find("H1"));
  for (std::size_t at = lf_cr.find('\n'); at != std::string::npos; at = lf_cr.find('\n', at + 2)) {
    lf_cr.insert(at + 1, "\r");
  }
  const std::string spinel_origin1 = ReadFileBytes(DataPath("import/spinel_origin1.ins"));
  const std::string spinel_origin2 = ReadFileBytes(DataPath("import/spinel_origin2.ins"));
  const std::string ilmenite = ReadFileBytes(DataPath("import/ilmenite_rhombohedral.ins"));
  std::string ilmenite_axes = ilmenite;
  ilmenite_axes.replace(ilmenite_axes.find("R-3"), 3, "R-3:R");
  // A result file as refinement writes it, its title free text: the group is that of LATT and
  // SYMM, Cu on an inversion centre (10.5) fills it, the water there (10.25) half of it.
  const std::string result = ReadFileBytes(DataPath("import/copper_complex.res"));
  std::string result_titled = result;
  result_titled.insert(result_titled.find('\n'), " in P121/n1");
  const Case cases[] = {
      {"a result file whose title names no group", result, result_titled, "P 1 21/N 1", 8,
       {{1, 4, 1.0f}, {6, 4, 0.71234f}, {7, 4, 0.28766f}, {8, 4, 0.5f}},
       " The TITL line names no space group: LATT and SYMM form space group P 1 21/N 1, taken for the phase"},
      {"SOF and U left out: 11 and 0.05; the riding H takes its U from them",
       head + "C1 1 0.21345 0.31234 0.61234\nH1 2 0.1 0.2 0.3 11.0 -1.2\nEND\n", head + body, "P 21/C", 2,
       {{1, 4, 1.0f}, {1, 5, b}, {2, 5, 1.2f * b}}, nullptr},
      {"U left out after the SOF", head + "C1 1 0.21345 0.31234 0.61234 10.5\nEND\n",
       head + "C1 1 0.21345 0.31234 0.61234 10.5 0.05\nEND\n", "P 21/C", 1, {{1, 4, 0.5f}, {1, 5, b}}, nullptr},
      {"numbers of nine digits read whole",
       head + "C1 1 0.333333333 0.666666667 0.123456789 11.0 0.025\nEND\n",
       head + "C1 1 0.333333 0.666667 0.123457 11.0 0.025\nEND\n", "P 21/C", 1,
       {{1, 2, 0.666667f}, {1, 3, 0.123457f}, {1, 4, 1.0f}, {1, 5, kEightPiSquared * 0.025f}}, nullptr},
      {"an anisotropic atom on one line of 118 characters", head + one_line + "END\n", head + aniso + "END\n", "P 21/C",
       1, {{1, 5, 0.0f}, {1, 6, f * 0.0345f}, {1, 8, f * 0.0389f}, {1, 11, f * -0.0023f}, {1, 9, f * -0.0011f}},
       nullptr},
      {"three lines joined by =",
       head + "C1 1 0.21345 0.31234 0.61234 =\n   11.00000 0.03450 0.03670 =\n"
                "   0.03890 -0.00230 0.00780 -0.00110\nEND\n",
       head + aniso + "END\n", "P 21/C", 1, {{1, 4, 1.0f}, {1, 7, f * 0.0367f}, {1, 8, f * 0.0389f}}, nullptr},
      {"instructions of SHELXL", head + instructions + body, head + body, "P 21/C", 2, {{1, 1, 0.21345f}}, nullptr},
      {"a byte-order mark before TITL", std::string(kByteOrderMark) + head + body, head + body, "P 21/C", 2,
       {{1, 4, 1.0f}}, nullptr},
      {"lines ended by CR alone and by CR LF",
       "TITL t in P2(1)/c\rCELL 0.71073 10 10 10 90 90 90\r\nSFAC C H N O\rFVAR 1.0\r" + aniso.substr(0, aniso.find('\n')) +
           "\r" + aniso.substr(aniso.find('\n') + 1) + "END\r",
       head + aniso + "END\n", "P 21/C", 1, {{1, 8, f * 0.0389f}}, nullptr},
      {"the word IN in capitals", "TITL SAMPLE IN P21/C\n" + head.substr(18) + body, head + body, "P 21/C", 2, {},
       nullptr},
      {"the symbol ends at a comma", "TITL x in P21/c, data collected in 2019\n" + head.substr(18) + body, head + body,
       "P 21/C", 2, {}, nullptr},
      {"the e-glide symbol", "TITL x in Cmce\n" + head.substr(18) + body, "TITL x in Cmca\n" + head.substr(18) + body,
       "C M C A", 2, {}, nullptr},
      {"the full symbol with LATT and SYMM",
       "TITL t in P 1 21/c 1\nCELL 0.71073 10 10 10 90 100 90\nLATT 1\nSYMM -X, 1/2+Y, 1/2-Z\nSFAC C H\n" + body,
       "TITL t in P121/c1\nCELL 0.71073 10 10 10 90 100 90\nLATT 1\nSYMM -X, 1/2+Y, 1/2-Z\nSFAC C H\n" + body,
       "P 1 21/C 1", 2, {}, nullptr},
      {"spinel in origin choice 1 as in origin choice 2", spinel_origin1, spinel_origin2, "F D 3 M", 3,
       {{1, 1, 0.875f}, {2, 1, 0.5f}, {3, 1, 0.2623f}, {1, 4, 1.00008f}},
       " Origin moved by -0.12500 -0.12500 -0.12500 to the setting of F D 3 M"},
      {"spinel of origin choice 1 named by its suffix, without LATT and SYMM",
       "TITL spinel in Fd-3m:1\nCELL 0.71073 8.0832 8.0832 8.0832 90 90 90\nSFAC MG AL O\n" +
           spinel_origin1.substr(spinel_origin1.find("MG1")),
       spinel_origin2, "F D 3 M", 3, {{1, 1, 0.875f}, {3, 1, 0.2623f}},
       " Origin moved by -0.12500 -0.12500 -0.12500 to the setting of F D 3 M"},
      {"R-3 on rhombohedral axes with and without its suffix", ilmenite, ilmenite_axes, "R -3 R", 3,
       {{1, 4, 0.99999f}, {3, 4, 1.0f}}, nullptr},
      {"a fixed SOF of 1 on an inversion centre, written and left out, is the whole site",
       head + "O1 4 0 0 0 11.0 0.03\nO3 4 0.5 0.5 0\nEND\n",
       head + "O1 4 0 0 0 10.5 0.03\nO3 4 0.5 0.5 0 10.5 0.05\nEND\n", "P 21/C", 2,
       {{1, 4, 1.0f}, {2, 4, 1.0f}, {1, 5, kEightPiSquared * 0.03f}}, nullptr},
      {"a comment after ! on atom lines",
       head + "C1 1 0.21345 0.31234 0.61234 ! carbon\nH1 2 0.1 0.2 0.3 11.0 -1.2 !riding on C1\nEND\n", head + body,
       "P 21/C", 2, {{1, 4, 1.0f}, {1, 5, b}, {2, 5, 1.2f * b}}, nullptr},
      {"a comment after the = of an anisotropic atom",
       head + "C1 1 0.21345 0.31234 0.61234 11.00000 0.03450 0.03670 = ! anisotropic\n"
              "   0.03890 -0.00230 0.00780 -0.00110 ! U33 U23 U13 U12\nEND\n",
       head + aniso + "END\n", "P 21/C", 1, {{1, 5, 0.0f}, {1, 8, f * 0.0389f}, {1, 9, f * -0.0011f}}, nullptr},
      {"words after = without !",
       head + "C1 1 0.21345 0.31234 0.61234 11.00000 0.03450 0.03670 = anisotropic\n"
              "   0.03890 -0.00230 0.00780 -0.00110\nEND\n",
       head + aniso + "END\n", "P 21/C", 1, {{1, 5, 0.0f}, {1, 8, f * 0.0389f}}, nullptr},
      {"= followed by blanks and a tab",
       head + "C1 1 0.21345 0.31234 0.61234 11.00000 0.03450 0.03670 = \t \n"
              "   0.03890 -0.00230 0.00780 -0.00110\nEND\n",
       head + aniso + "END\n", "P 21/C", 1, {{1, 5, 0.0f}, {1, 8, f * 0.0389f}}, nullptr},
      {"two SFAC lines add to one list",
       "TITL t in P2(1)/c\nCELL 0.71073 10 10 10 90 90 90\nSFAC C H\nSFAC N O\nFVAR 1.0\n" + three_types,
       head + three_types, "P 21/C", 3, {{3, 1, 0.3f}}, nullptr},
      {"the long form of SFAC adds its element",
       "TITL t in P2(1)/c\nCELL 0.71073 10 10 10 90 90 90\n"
       "SFAC Fe 11.7695 4.7611 7.3573 0.3072 3.5222 15.3535 2.3045 76.8805 1.0369 =\n"
       "     0.3463 0.8444 0.0000 0.0000 1.0000 55.845\nSFAC O\nFE1 1 0.1 0.2 0.3 11.0 0.01\n"
       "O1 2 0.3 0.2 0.1 11.0 0.02\nEND\n",
       "TITL t in P2(1)/c\nCELL 0.71073 10 10 10 90 90 90\nSFAC FE O\nFE1 1 0.1 0.2 0.3 11.0 0.01\n"
       "O1 2 0.3 0.2 0.1 11.0 0.02\nEND\n",
       "P 21/C", 2, {{2, 5, kEightPiSquared * 0.02f}}, nullptr},
      {"lines ended by LF CR", lf_cr, head + aniso + body.substr(body.find("H1")), "P 21/C", 2,
       {{1, 8, f * 0.0389f}, {2, 4, 1.0f}}, nullptr},
      {"a FRAG block holds no atoms",
       head + "FRAG 17 1.39 1.39 1.39 90 90 90\nC1 1 1.2 0 0\nC2 1 0 0 0\nC3 1 -1.2 0 0\nFEND\n" + body,
       head + body, "P 21/C", 2, {{1, 1, 0.21345f}}, nullptr},
      {"# ends the symbol", "TITL mo_a.res in P2(1)/n #14\n" + head.substr(18) + body,
       "TITL x in P21/n\n" + head.substr(18) + body, "P 21/N", 2, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture twin_capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "twin.ins", c.twin)), 0);
    const PhaseTable twin_phases = g_phase_table;
    const AtomList twin_atoms = g_atom_list;
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "file.ins", c.file)), 0);
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.symbol);
    EXPECT_EQ(twin_phases.space_group[1].Str(), c.symbol);
    ASSERT_EQ(g_phase_table.atom_count[1], c.atoms);
    ASSERT_EQ(twin_phases.atom_count[1], c.atoms);
    for (std::size_t a = 1; a <= static_cast<std::size_t>(c.atoms); ++a) {
      EXPECT_EQ(g_atom_list.label[a].Str(), twin_atoms.label[a].Str());
      EXPECT_EQ(g_atom_list.atom_type[a], twin_atoms.atom_type[a]);
      for (std::size_t k = 1; k <= 3; ++k) {
        const float d = g_atom_list.params[a][k] - twin_atoms.params[a][k];
        EXPECT_NEAR(d, std::round(d), 1e-6f) << "atom " << a << " parameter " << k;
      }
      for (std::size_t k = 4; k <= 11; ++k) {
        EXPECT_NEAR(g_atom_list.params[a][k], twin_atoms.params[a][k], 1e-6f) << "atom " << a << " parameter " << k;
      }
    }
    for (const Value& v : c.values) {
      const float got = g_atom_list.params[v.atom][v.parameter];
      const float d = v.parameter <= 3 ? got - v.value - std::round(got - v.value) : got - v.value;
      EXPECT_NEAR(d, 0.0f, 2e-6f) << "atom " << v.atom << " parameter " << v.parameter << ": " << got;
    }
    if (c.said != nullptr) {
      EXPECT_TRUE(HasLine(capture, c.said)) << capture.Text();
    }
    for (const std::string& line : capture.Lines()) {
      EXPECT_EQ(line.find("not read"), std::string::npos) << line;
    }
  }
  EXPECT_GT(one_line.size(), 80u);
  EXPECT_NE(lf_cr.find("\n\r"), std::string::npos);
}

// The spinel in both origin choices and ilmenite on rhombohedral axes against gemmi: the
// setting of their LATT and SYMM, the atoms in the library's setting, occupancy the fraction of
// the site (tools/make_shelx_symmetry_reference.py).
// Files that hold something the structure is not made of, or that overfill a site, against
// their plain twins: an atom whose SFAC number names no element and the difference peaks of a
// solution are left out and named, SFAC lists longer than the atom types are kept whole, a SOF
// of 1.0 takes the full site where it would overfill it (and stays 1.0 on a general position),
// the title begins at its first character. A file whose title names no group takes the group
// of its LATT and SYMM, as its twin that names it after "in", with a note. A file whose cell
// does not read or has no metric, whose atoms use more elements than a phase has atom types,
// or whose LATT and SYMM form no group while its title names none, is refused with the reason
// and changes nothing; its twin imports.
TEST_F(ShelxImportTest, FilesAgainstTheirPlainTwins) {
  const auto ins = [](const std::string& title, const std::string& cell, const std::string& sfac,
                      const std::string& atoms) {
    return "TITL " + title + "\nCELL " + cell + "\n" + sfac + "UNIT 2 4\n" + atoms + "HKLF 4\nEND\n";
  };
  const std::string rutile_cell = "0.71073 4.5937 4.5937 2.9587 90 90 90";
  const std::string sfac = "SFAC TI O\n";
  const std::string plain = "TI1 1 0 0 0 11.0 0.006\nO1 2 0.3048 0.3048 0 11.0 0.007\n";
  const auto rutile = [&](const std::string& atoms) { return ins("rutile in P42/mnm", rutile_cell, sfac, atoms); };
  std::string twenty_one;  // 21 elements, one atom each
  std::string twenty_one_atoms;
  for (int z = 1; z <= 21; ++z) {
    static const char* kSymbols[] = {"H", "HE", "LI", "BE", "B", "C", "N", "O", "F", "NE", "NA",
                                     "MG", "AL", "SI", "P", "S", "CL", "AR", "K", "CA", "SC"};
    twenty_one += std::string(" ") + kSymbols[z - 1];
    twenty_one_atoms += "A" + std::to_string(z) + " " + std::to_string(z) + " 0.1 0.2 0.3 11 0.01\n";
  }
  const std::string twenty = twenty_one_atoms.substr(0, twenty_one_atoms.rfind("A21"));
  // Files whose title names no group: LATT and SYMM give it. In P 21/c a general atom, atoms on
  // inversion centres with a fixed SOF of 1, with half the site and with a SOF of 1.0 that would
  // overfill it; in I 4 and C 2/c atoms on the axes and centres of the centred cells.
  const auto formed = [](const std::string& symbol) {
    return " The TITL line names no space group: LATT and SYMM form space group " + symbol + ", taken for the phase";
  };
  const std::string p21c_cell = "0.71073 7.1234 10.5678 9.8765 90 104.56 90";
  const std::string p21c = "LATT 1\nSYMM -X, 1/2+Y, 1/2-Z\nSFAC C H\n";
  const std::string p21c_atoms =
      "C1 1 0.1234 0.2345 0.3456 11.0 0.02\nC2 1 0.5 0 0.5 10.5 0.02\nC3 1 0 0.5 0 10.25 0.02\n"
      "C4 1 0 0 0.5 1.0 0.02\nH1 2 0.5 0.5 0 0.5 0.03\n";
  const std::string i4 = "LATT -2\nSYMM -X, -Y, Z\nSYMM -Y, X, Z\nSYMM Y, -X, Z\nSFAC C H\n";
  const std::string i4_atoms = "C1 1 0 0 0.1 10.125 0.02\nC2 1 0 0.5 0.3 10.25 0.02\nC3 1 0.1 0.2 0.3 11 0.02\n";
  const std::string c2c = "LATT 7\nSYMM -X, Y, 1/2-Z\nSFAC C H\n";
  const std::string c2c_atoms = "C1 1 0 0.1 0.25 10.5 0.02\nC2 1 0.25 0.25 0 10.25 0.02\nC3 1 0.1 0.2 0.3 11 0.02\n";
  const std::string spinel = ReadFileBytes(DataPath("import/spinel_origin1.ins"));
  std::string spinel_untitled = spinel;
  spinel_untitled.replace(spinel_untitled.find(" in Fd-3m"), 9, "");
  const std::string ilmenite = ReadFileBytes(DataPath("import/ilmenite_rhombohedral.ins"));
  std::string ilmenite_untitled = ilmenite;
  ilmenite_untitled.replace(ilmenite_untitled.find(" in R-3"), 7, "");
  std::string ilmenite_axes = ilmenite;
  ilmenite_axes.replace(ilmenite_axes.find("R-3"), 3, "R-3:R");
  std::string ilmenite_without_symmetry = ilmenite;
  const std::string ilmenite_symmetry = "LATT 1\nSYMM Z, X, Y\nSYMM Y, Z, X\n";
  std::string ilmenite_hexagonal_symmetry = ilmenite;  // the operators of R -3 on hexagonal axes
  ilmenite_hexagonal_symmetry.replace(ilmenite_hexagonal_symmetry.find(ilmenite_symmetry), ilmenite_symmetry.size(),
                                      "LATT 3\nSYMM -Y, X-Y, Z\nSYMM -X+Y, -X, Z\n");
  ilmenite_without_symmetry.erase(ilmenite_without_symmetry.find(ilmenite_symmetry), ilmenite_symmetry.size());
  struct Case {
    const char* name;
    std::string file;
    std::string twin;
    int status;
    std::vector<std::string> lines;  // console lines the file gives
  };
  const Case cases[] = {
      {"SFAC numbers outside the list", rutile(plain + "X3 3 0.3 0.1 0.2 11 0.02\nX0 0 0.35 0.15 0.25 11 0.02\n"),
       rutile(plain), 0,
       {" Atom line not read, its SFAC number 3 names none of the 2 elements of SFAC: X3 3 0.3 0.1 0.2 11 0.02",
        " Atom line not read, its SFAC number 0 names none of the 2 elements of SFAC: X0 0 0.35 0.15 0.25 11 0.02"}},
      {"25 SFAC entries on two lines",
       ins("in P-1", "1.5406 10 10 10 90 90 90",
           "SFAC H He Li Be B C N O F Ne Na Mg Al Si P S\nSFAC Ar K Ca Sc Ti V Cl Cr Mn\n",
           "C1 6 0.1 0.2 0.3 11 0.01\nCL1 23 0.2 0.3 0.4 11 0.01\nMN1 25 0.3 0.4 0.1 11 0.01\n"),
       ins("in P-1", "1.5406 10 10 10 90 90 90", "SFAC C CL MN\n",
           "C1 1 0.1 0.2 0.3 11 0.01\nCL1 2 0.2 0.3 0.4 11 0.01\nMN1 3 0.3 0.4 0.1 11 0.01\n"),
       0, {}},
      {"atoms of 21 elements", ins("in P1", "1.5406 10 10 10 90 90 90", "SFAC" + twenty_one + "\n", twenty_one_atoms),
       ins("in P1", "1.5406 10 10 10 90 90 90", "SFAC" + twenty_one + "\n", twenty), 2,
       {" The atoms use 21 elements, more than the 20 atom types of a phase: the file is not imported"}},
      {"difference peaks", rutile(plain + "Q1 1 0.4 0.4 0.4 11.00000 0.05 1.23\nq2 1 0.1 0.4 0.2 11.00000 0.05 0.97\n"),
       rutile(plain), 0, {" 2 difference peaks (Q lines) left out: no atoms of the structure"}},
      {"SOF 1.0 on special positions", rutile("TI1 1 0 0 0 1.0 0.006\nO1 2 0.3048 0.3048 0 1.0 0.007\n"),
       rutile(plain), 0,
       {" Atom ti1: SOF 1 on a site of symmetry order 8 is occupancy 8, more than the full site: occupancy 1 taken",
        " Atom o1: SOF 1 on a site of symmetry order 4 is occupancy 4, more than the full site: occupancy 1 taken"}},
      {"SOF 1.0 on a general position", rutile("O1 2 0.13 0.29 0.41 1.0 0.007\n"),
       rutile("O1 2 0.13 0.29 0.41 11.0 0.007\n"), 0, {}},
      {"blanks before the title", ins("      rutile in P42/mnm", rutile_cell, sfac, plain), rutile(plain), 0, {}},
      {"cell without a metric", ins("rutile in P42/mnm", "0.71073 1e30 1e-30 7 90 90 90", sfac, plain), rutile(plain), 2,
       {" The cell a = 1e+30, b = 1e-30, c = 7, alpha = 90, beta = 90, gamma = 90 has no metric, the file is not "
        "imported: CELL 0.71073 1e30 1e-30 7 90 90 90"}},
      {"flat cell", ins("rutile in P42/mnm", "0.71073 5 5 5 90 90 180", sfac, plain), rutile(plain), 2,
       {" The cell a = 5, b = 5, c = 5, alpha = 90, beta = 90, gamma = 180 has no metric, the file is not imported: "
        "CELL 0.71073 5 5 5 90 90 180"}},
      // A cell the group cannot have: the cell keeps none of the symmetry the atoms are given.
      {"tetragonal group on a cell with a and b apart",
       ins("rutile in P42/mnm", "0.71073 4.5937 4.6937 2.9587 90 90 90", sfac, plain), rutile(plain), 2,
       {" The cell a = 4.5937, b = 4.6937, c = 2.9587, alpha = 90, beta = 90, gamma = 90 does not fit space group "
        "P 42/M N M (a tetragonal cell needs a = b and alpha = beta = gamma = 90): the file is not imported"}},
      {"cubic group on a cell with alpha 100", ins("t in Fm-3m", "1.5406 5 5 5 100 90 90", sfac, plain),
       rutile(plain), 2,
       {" The cell a = 5, b = 5, c = 5, alpha = 100, beta = 90, gamma = 90 does not fit space group F M 3 M (a "
        "cubic cell needs a = b = c and alpha = beta = gamma = 90): the file is not imported"}},
      {"P 21/c of LATT and SYMM on a cell with alpha 95",
       ins("compound 7 at 100 K", "0.71073 7.1234 10.5678 9.8765 95 104.56 90", p21c, p21c_atoms),
       ins("compound 7 at 100 K", p21c_cell, p21c, p21c_atoms), 2,
       {formed("P 1 21/C 1"),
        " The cell a = 7.1234, b = 10.5678, c = 9.8765, alpha = 95, beta = 104.56, gamma = 90 does not fit space "
        "group P 1 21/C 1 (a monoclinic cell with unique axis b needs alpha = gamma = 90): the file is not imported"}},
      {"R-3 of LATT 3 on a cell of rhombohedral axes", ilmenite_hexagonal_symmetry, ilmenite_axes, 2,
       {" The cell a = 5.5375, b = 5.5375, c = 5.5375, alpha = 54.693, beta = 54.693, gamma = 54.693 does not fit "
        "space group R -3 (a trigonal or hexagonal cell needs a = b, alpha = beta = 90 and gamma = 120): the file "
        "is not imported"}},
      // A SYMM line of four parts: the fourth would be dropped.
      {"a SYMM line of four parts",
       ins("compound 7 at 100 K", p21c_cell, "LATT 1\nSYMM -X, 1/2+Y, 1/2-Z, X\nSFAC C H\n", p21c_atoms),
       ins("compound 7 at 100 K", p21c_cell, p21c, p21c_atoms), 2,
       {" SYMM line not read, the file is not imported: SYMM -X, 1/2+Y, 1/2-Z, X (it has more than three parts)"}},
      {"cell that does not read", ins("rutile in P42/mnm", "0.71073 nan 4.5937 2.9587 90 90 90", sfac, plain),
       rutile(plain), 2, {" CELL line not read, the file is not imported: CELL 0.71073 nan 4.5937 2.9587 90 90 90"}},
      {"cell of one number", ins("rutile in P42/mnm", "1.2.3", sfac, plain), rutile(plain), 2,
       {" CELL line not read, the file is not imported: CELL 1.2.3"}},
      // Without LATT, SHELX takes LATT 1: the inversion doubles the atoms, and the atom on an
      // inversion centre (SOF 10.5) fills it.
      {"a triclinic file without LATT or SYMM",
       ins("compound 5, 150 K", "0.71073 5.1234 6.2345 7.3456 81.23 77.45 68.9", "SFAC C O\n",
           "C1 1 0.1234 0.2345 0.3456 11.0 0.02\nO1 2 0.5 0 0.5 10.5 0.03\n"),
       ins("compound 5, 150 K in P-1", "0.71073 5.1234 6.2345 7.3456 81.23 77.45 68.9", "SFAC C O\n",
           "C1 1 0.1234 0.2345 0.3456 11.0 0.02\nO1 2 0.5 0 0.5 11.0 0.03\n"),
       0,
       {" The TITL line names no space group and the file has neither LATT nor SYMM: LATT 1 (primitive, "
        "centrosymmetric) taken, as SHELX takes it, so the phase is P -1"}},
      {"P 21/c of LATT and SYMM, the title free text", ins("compound 7 at 100 K", p21c_cell, p21c, p21c_atoms),
       ins("compound 7 at 100 K in P121/c1", p21c_cell, p21c, p21c_atoms), 0,
       {formed("P 1 21/C 1"),
        " Atom c4: SOF 1 on a site of symmetry order 2 is occupancy 2, more than the full site: occupancy 1 taken"}},
      {"I 4 of LATT -2 and SYMM", ins("t", "1.5406 6 6 4 90 90 90", i4, i4_atoms),
       ins("t in I4", "1.5406 6 6 4 90 90 90", i4, i4_atoms), 0, {formed("I 4")}},
      {"C 2/c of LATT 7 and SYMM", ins("t", "1.5406 9 6 7 90 100 90", c2c, c2c_atoms),
       ins("t in C12/c1", "1.5406 9 6 7 90 100 90", c2c, c2c_atoms), 0, {formed("C 1 2/C 1")}},
      {"spinel in origin choice 1, the origin moved", spinel_untitled, spinel, 0,
       {formed("F D 3 M"), " Origin moved by -0.12500 -0.12500 -0.12500 to the setting of F D 3 M"}},
      {"ilmenite on rhombohedral axes", ilmenite_untitled, ilmenite_axes, 0, {formed("R -3 R")}},
      {"R-3 titled without LATT and SYMM on a rhombohedral cell", ilmenite_without_symmetry, ilmenite_axes, 0,
       {" The symbol 'R-3' of the TITL line names no axes, and the cell a = 5.5375, b = 5.5375, c = 5.5375, alpha = "
        "54.693, beta = 54.693, gamma = 54.693 is on rhombohedral axes: R -3 R taken"}},
      {"a fourfold axis without its twofold forms no group",
       ins("t", "1.5406 6 6 4 90 90 90", "LATT -1\nSYMM -Y, X, Z\nSFAC C H\n", i4_atoms),
       ins("t in I4", "1.5406 6 6 4 90 90 90", i4, i4_atoms), 2,
       {" The 2 symmetry operators of LATT and SYMM form no setting of a space group that the library holds: the "
        "file is not imported"}},
      // A SYMM number with an exponent is a number; a SYMM line that does not read would leave
      // another group.
      {"P 21/c of a SYMM line with exponents",
       ins("compound 7 at 100 K", p21c_cell, "LATT 1\nSYMM -X, 5E-1+Y, 0.5e0-Z\nSFAC C H\n", p21c_atoms),
       ins("compound 7 at 100 K in P121/c1", p21c_cell, p21c, p21c_atoms), 0,
       {formed("P 1 21/C 1"),
        " Atom c4: SOF 1 on a site of symmetry order 2 is occupancy 2, more than the full site: occupancy 1 taken"}},
      // A SYMM instruction is read whole, past 70 characters too.
      {"P 21/c of a SYMM instruction of two lines",
       ins("compound 7 at 100 K", p21c_cell, "LATT 1\nSYMM -X, 0.5000000000000000000000000000000+Y, =\n   0.5000000000000000000000000000000-Z\nSFAC C H\n", p21c_atoms),
       ins("compound 7 at 100 K in P121/c1", p21c_cell, p21c, p21c_atoms), 0,
       {formed("P 1 21/C 1"),
        " Atom c4: SOF 1 on a site of symmetry order 2 is occupancy 2, more than the full site: occupancy 1 taken"}},
      {"a SYMM line that does not read",
       ins("compound 7 at 100 K", p21c_cell, "LATT 1\nSYMM -X, 5Q-1+Y, 1/2-Z\nSFAC C H\n", p21c_atoms),
       ins("compound 7 at 100 K", p21c_cell, p21c, p21c_atoms), 2,
       {" SYMM line not read, the file is not imported: SYMM -X, 5Q-1+Y, 1/2-Z (cannot read 'Q')"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture twin_capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "twin.ins", c.twin)), 0) << twin_capture.Text();
    const PhaseTable phases = g_phase_table;
    const AtomList atoms = g_atom_list;
    const std::string title = g_project_files.title.Str();
    ResetProjectState();
    g_phase_table.space_group[1].Assign("I 41/A M D");
    g_phase_table.cell[1][1] = 3.5f;
    g_project_files.title.Assign("before");
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "file.ins", c.file)), c.status) << capture.Text();
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(capture, line)) << line << "\n" << capture.Text();
    if (c.status != 0) {
      EXPECT_EQ(g_phase_table.space_group[1].Str(), "I 41/A M D");
      EXPECT_EQ(g_phase_table.cell[1][1], 3.5f);
      EXPECT_EQ(g_project_files.title.Str(), "before");
      EXPECT_EQ(g_phase_table.atom_count[1], 0);
      EXPECT_EQ(g_job_control.phase_count, 0);
      continue;
    }
    // Nothing said of the file but what is said of its twin (status lines aside, as timed).
    const auto said = [](const ConsoleCapture& console) {
      std::vector<std::string> lines = console.Lines();
      std::erase_if(lines, [](const std::string& line) { return line.rfind(" * ", 0) == 0; });
      return lines;
    };
    if (c.lines.empty()) {
      EXPECT_EQ(said(capture), said(twin_capture));
    }
    // The twin's title may add the group after "in".
    EXPECT_TRUE(title.starts_with(g_project_files.title.Str())) << title;
    EXPECT_EQ(g_phase_table.space_group[1].Str(), phases.space_group[1].Str());
    for (std::size_t i = 1; i <= 6; ++i) EXPECT_EQ(g_phase_table.cell[1][i], phases.cell[1][i]) << i;
    ASSERT_EQ(g_phase_table.atom_count[1], phases.atom_count[1]);
    for (std::size_t a = 1; a <= static_cast<std::size_t>(phases.atom_count[1]); ++a) {
      EXPECT_EQ(g_atom_list.label[a].Str(), atoms.label[a].Str());
      EXPECT_EQ(g_atom_list.atom_type[a], atoms.atom_type[a]) << a;
      for (std::size_t k = 1; k <= 11; ++k) EXPECT_EQ(g_atom_list.params[a][k], atoms.params[a][k]) << a << " " << k;
    }
  }
}

// Elements by their SFAC numbers, each from its own line of a list longer than the atom types
// (H to S on the first line, Ar to Mn on the second): C is 6, Cl 17, Mn 25.
TEST_F(ShelxImportTest, SfacListsLongerThanTheAtomTypesAreKept) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "s.ins",
                                          "SFAC H He Li Be B C N O F Ne Na Mg Al Si P S\nSFAC Ar K Ca Sc Ti V Cl Cr Mn\n"
                                          "C1 6 0.1 0.2 0.3 11 0.01\nCL1 23 0.2 0.3 0.4 11 0.01\nMN1 25 0.3 0.4 0.1 11 0.01\n")),
            0);
  ASSERT_EQ(g_phase_table.atom_count[1], 3);
  EXPECT_EQ(g_atom_list.atom_type[1], 6);
  EXPECT_EQ(g_atom_list.atom_type[2], 17);
  EXPECT_EQ(g_atom_list.atom_type[3], 25);
}

TEST_F(ShelxImportTest, SymmetryOfLattAndSymmAgreesWithGemmi) {
  std::ifstream in(DataPath("import/shelx_symmetry_reference.txt"));
  ASSERT_TRUE(in.good());
  const std::map<std::string, std::string> symbols{{"spinel_origin1.ins", "F D 3 M"},
                                                   {"spinel_origin2.ins", "F D 3 M"},
                                                   {"ilmenite_rhombohedral.ins", "R -3 R"}};
  std::string line;
  std::string file;
  int files = 0;
  std::size_t atom = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "FILE") {
      fields >> file;
      SCOPED_TRACE(file);
      ResetProjectState();
      ConsoleCapture capture;
      ASSERT_EQ(ImportShelxIns(1, PathOf(DataPath("import/" + file))), 0);
      EXPECT_EQ(g_phase_table.space_group[1].Str(), symbols.at(file));
      ++files;
      atom = 0;
    } else if (tag == "OPERATORS") {
      int expected = 0;
      fields >> expected;
      SymbolText symbol = g_phase_table.space_group[1];
      int count = 0;
      static OperatorTable ops;
      BuildSpaceGroupOperators(symbol, count, ops);
      EXPECT_EQ(count, expected) << file;
    } else if (tag == "ATOM") {
      ++atom;
      std::string label;
      double x = 0, y = 0, z = 0, occupancy = 0, b = 0;
      fields >> label >> x >> y >> z >> occupancy >> b;
      std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::tolower(c); });
      ASSERT_LE(atom, static_cast<std::size_t>(g_phase_table.atom_count[1])) << file;
      const auto& p = g_atom_list.params[atom];
      EXPECT_EQ(g_atom_list.label[atom].Str(), label) << file;
      const double xyz[3] = {x, y, z};
      for (std::size_t k = 0; k < 3; ++k) {
        const double d = p[k + 1] - xyz[k];
        EXPECT_NEAR(d, std::round(d), 1e-6) << file << " " << label << " coordinate " << k;
      }
      EXPECT_NEAR(p[4], occupancy, 2e-6) << file << " " << label;
      EXPECT_NEAR(p[5], b, 1e-5) << file << " " << label;
    }
  }
  EXPECT_EQ(files, 3);
}

// Operators of LATT and SYMM that belong to no setting of the TITL line's group refuse the
// file, with the reason and the group they do form when the library has it (spinel's origin
// choice 1 is an origin shift of the library's F d -3 m), and change nothing.
TEST_F(ShelxImportTest, SymmetryOfAnotherGroupRefusesTheFile) {
  const std::string spinel = ReadFileBytes(DataPath("import/spinel_origin1.ins"));
  std::string as_fm3m = spinel;
  as_fm3m.replace(as_fm3m.find("Fd-3m"), 5, "Fm-3m");
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> console;
  };
  const auto formed = [](const std::string& symbol) {
    return " LATT and SYMM form space group " + symbol + ": name it after \"in\" on the TITL line to import the file";
  };
  const Case cases[] = {
      {"spinel's operators named Fm-3m", as_fm3m,
       {" The 192 symmetry operators of LATT and SYMM do not belong to space group F M 3 M of the TITL line: the file "
        "is not imported",
        formed("F D 3 M")}},
      {"P 21/c named, Pnma given",
       "TITL t in P21/c\nCELL 1.5 5 6 7 90 90 90\nLATT 1\nSYMM 1/2-X, -Y, 1/2+Z\nSYMM -X, 1/2+Y, -Z\n"
       "SYMM 1/2+X, 1/2-Y, 1/2-Z\nSFAC C\nC1 1 0.1 0.2 0.3 11.0 0.01\nEND\n",
       {" The 8 symmetry operators of LATT and SYMM do not belong to space group P 21/C of the TITL line: the file is "
        "not imported",
        formed("P N M A")}},
      {"P 21/c named, P 21/n given",
       "TITL t in P21/c\nCELL 1.5 5 6 7 90 95 90\nLATT 1\nSYMM 1/2-X, 1/2+Y, 1/2-Z\nEND\n",
       {" The 4 symmetry operators of LATT and SYMM do not belong to space group P 21/C of the TITL line: the file is "
        "not imported",
        formed("P 1 21/N 1")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    g_project_files.title.Assign("before");
    g_phase_table.space_group[1].Assign("P 1");
    g_project_controls.alpha1 = 2.0f;
    ConsoleCapture capture;
    EXPECT_EQ(ImportShelxIns(1, ScratchFile(dir_, "r.ins", c.file)), 2);
    for (const std::string& line : c.console) EXPECT_TRUE(HasLine(capture, line)) << capture.Text();
    EXPECT_EQ(capture.Text().find(" LATT and SYMM form") != std::string::npos, c.console.size() == 2) << capture.Text();
    EXPECT_TRUE(HasStatus(capture, "Error in spacegroup symbol"));
    EXPECT_EQ(g_project_files.title.Str(), "before");
    EXPECT_EQ(g_phase_table.space_group[1].Str(), "P 1");
    EXPECT_EQ(g_project_controls.alpha1, 2.0f);
    EXPECT_EQ(g_phase_table.atom_count[1], 0);
    EXPECT_EQ(g_atom_list.label[1].Str(), "");
    EXPECT_EQ(g_job_control.phase_count, 0);
  }
}

// LATT and SYMM that give part of the group the TITL line names are weighed with the atoms, as
// the CIF import weighs such a list: an asymmetric unit takes the named group; the whole cell
// of forsterite (tools/make_whole_cell_fixtures.py) under the identity alone of LATT -1 is the
// cell of P 1, and under the symbol alone, or with the group's operators, keeps each place
// once. One stray image added to an asymmetric unit is no whole cell: it is named and left out.
TEST_F(ShelxImportTest, OperatorsThatGivePartOfTheNamedGroupAreWeighedWithTheAtoms) {
  const std::string cell = ReadFileBytes(DataPath("import/olivine_cell.ins"));
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string sfac = "SFAC MG SI O\n";
  const std::string pnma_symm = "LATT 1\nSYMM 1/2-X, -Y, 1/2+Z\nSYMM -X, 1/2+Y, -Z\nSYMM 1/2+X, 1/2-Y, 1/2-Z\n";
  const std::string asymmetric =
      "TITL olivine in Pnma\nCELL 1.54056 10.1902 5.9783 4.7534 90 90 90\nLATT -1\nSFAC MG SI O\n"
      "Mg1a 1 0 0 0 10.5 0.0063\nMg2a 1 0.2774 0.25 0.9915 10.5 0.0063\nSi1a 2 0.0940 0.25 0.4262 10.5 0.0063\n"
      "O1a 3 0.0913 0.25 0.7657 10.5 0.0063\nO2a 3 0.4474 0.25 0.2215 10.5 0.0063\n"
      "O3a 3 0.1628 0.0331 0.2777 11 0.0063\nO3b 3 0.1628 0.4669 0.2777 11 0.0063\nHKLF 4\nEND\n";
  const std::vector<ExpectedAtom> unit = OlivineFirstOfEachOrbit();
  const std::string kept =
      " Space group P N M A puts 22 of the 28 atoms of the file on atoms of their element before them, as their images: each place is kept once, 6 atoms stand for the cell; images left out: mg1b, "
      "mg1c, mg1d of mg1a; mg2b, mg2c, mg2d of mg2a; si1b, si1c, si1d of si1a; o1b, o1c, o1d of o1a; o2b, o2c, o2d "
      "of o2a; o3b, o3c, o3d, o3e, o3f, o3g, o3h of o3a";
  struct Case {
    const char* name;
    std::string text;
    const char* group;
    std::vector<ExpectedAtom> atoms;  // empty: the file's 28 atoms as it gives them
    std::vector<std::string> lines;   // the console lines, all of them
  };
  const std::vector<Case> cases{
      {"the cell under the symbol alone", cell, "P N M A", unit, {SharesAsSiteFractions(22, "P N M A", "SOF"), kept}},
      {"the cell with the group's operators", replaced(cell, sfac, pnma_symm + sfac), "P N M A", unit,
       {SharesAsSiteFractions(22, "P N M A", "SOF"), kept}},
      {"the cell with the identity alone", replaced(cell, sfac, "LATT -1\n" + sfac), "P 1", {},
       {" The file lists x,y,z alone, which forms space group P 1, part of P N M A that the symbol 'Pnma' names: "
        "P N M A puts atoms of the file on one another, their occupancies there summing to more than the full site (6 "
        "places), and P 1 does not; P 1 is taken"}},
      {"an asymmetric unit and a stray image with the identity alone", asymmetric, "P N M A", unit,
       {" The file lists 1 of the 8 symmetry operators of space group P N M A: the list is incomplete, the group's "
        "operators are taken",
        " Space group P N M A puts 1 of the 7 atoms of the file on atoms of their element before them, as their images: each place is kept once, 6 atoms stand for the cell; images left out: o3b of o3a"}},
      {"an asymmetric unit with a fourfold axis alone under P 4",
       "TITL t in P4\nCELL 1.5 5 5 7 90 90 90\nLATT -1\nSYMM -Y, X, Z\nSFAC C\nC1 1 0.1 0.2 0.3 11 0.01\nEND\n",
       "P 4", {{"C1", 0.1f, 0.2f, 0.3f}},
       {" The file lists 2 of the 4 symmetry operators of space group P 4: the list is incomplete, the group's "
        "operators are taken"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "olivine.ins", c.text)), 0) << capture.Text();
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.group);
    if (c.atoms.empty()) {
      EXPECT_EQ(g_phase_table.atom_count[1], 28);
    } else {
      ExpectPhaseAtoms(c.atoms);
    }
    EXPECT_EQ(capture.Lines(), c.lines);
  }
}

// A whole cell of spinel in origin choice 1 under 'Fd-3m' of the TITL line, which names no origin,
// without LATT and SYMM: origin choice 1 is taken, and each place kept once.
TEST_F(ShelxImportTest, WholeCellInTheOriginChoiceItsAtomsTell) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportShelxIns(1, PathOf(DataPath("import/spinel_cell_origin1.ins"))), 0) << capture.Text();
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "F D 3 M");
  ExpectPhaseAtoms(SpinelFirstOfEachOrbit());
  EXPECT_EQ(capture.Lines(),
            SpinelWholeCellNotes(" The symbol 'Fd-3m' of the TITL line names no origin choice of the two of F D 3 M, "
                                 "and the atoms of the file are a cell written out in origin choice 1, not in origin "
                                 "choice 2: origin choice 1 taken",
                                 "mg", "al", "o", "SOF"));
}

// Each centring of LATT with the SYMM of its group as the International Tables list them (the
// inversion for a positive LATT): the file's operators are those of the group the TITL line
// names, as many as the Tables give, and the atom on the group's origin fills its site.
TEST_F(ShelxImportTest, CentringsOfLattGiveTheirGroups) {
  struct Case {
    const char* title;
    const char* cell;
    const char* symmetry;
    const char* symbol;
    int operators;  // in the conventional cell
    const char* sof;  // of an atom at the origin, 1 over its multiplicity in the cell
  };
  const Case cases[] = {
      {"I4/mmm", "4 4 6 90 90 90",
       "LATT 2\nSYMM -X, -Y, Z\nSYMM -Y, X, Z\nSYMM Y, -X, Z\nSYMM -X, Y, -Z\nSYMM X, -Y, -Z\nSYMM Y, X, -Z\n"
       "SYMM -Y, -X, -Z\n",
       "I 4/M M M", 32, "10.0625"},
      {"R-3m", "4 4 12 90 90 120",
       "LATT 3\nSYMM -Y, X-Y, Z\nSYMM -X+Y, -X, Z\nSYMM Y, X, -Z\nSYMM X-Y, -Y, -Z\nSYMM -X, -X+Y, -Z\n", "R -3 M", 36,
       "10.0833333"},
      {"Amm2", "4 5 6 90 90 90", "LATT -5\nSYMM -X, -Y, Z\nSYMM X, -Y, Z\nSYMM -X, Y, Z\n", "A M M 2", 8, "10.25"},
      {"Bmm2", "4 5 6 90 90 90", "LATT -6\nSYMM -X, -Y, Z\nSYMM X, -Y, Z\nSYMM -X, Y, Z\n", "B M M 2", 8, "10.25"},
      {"C2/c", "8 5 6 90 100 90", "LATT 7\nSYMM -X, Y, 1/2-Z\n", "C 2/C", 8, "10.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ResetProjectState();
    ConsoleCapture capture;
    const std::string file = std::string("TITL t in ") + c.title + "\nCELL 1.5406 " + c.cell + "\n" + c.symmetry +
                             "SFAC C\nC1 1 0 0 0 " + c.sof + " 0.01\nEND\n";
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "z.ins", file)), 0);
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.symbol);
    SymbolText symbol = g_phase_table.space_group[1];
    int count = 0;
    static OperatorTable ops;
    BuildSpaceGroupOperators(symbol, count, ops);
    EXPECT_EQ(count, c.operators);
    ASSERT_EQ(g_phase_table.atom_count[1], 1);
    EXPECT_NEAR(g_atom_list.params[1][4], 1.0f, 1e-6f);
    EXPECT_EQ(capture.Text(), "");
  }
}

// A title that names no group takes the group that LATT and SYMM form, in a note; a file with
// neither is P -1, as SHELX takes LATT 1 without a LATT line, and so is a SYMM line without
// LATT centrosymmetric. A symbol that does not read is named first.
TEST_F(ShelxImportTest, TitleWithoutGroupTakesTheGroupOfLattAndSymm) {
  const auto formed = [](const std::string& why, const std::string& symbol) {
    return " " + why + ": LATT and SYMM form space group " + symbol + ", taken for the phase";
  };
  const std::string untitled = "The TITL line names no space group";
  const std::string no_group =
      " The TITL line names no space group and the file has neither LATT nor SYMM: LATT 1 (primitive, "
      "centrosymmetric) taken, as SHELX takes it, so the phase is P -1";
  struct Case {
    const char* name;
    std::string file;
    const char* symbol;
    std::vector<std::string> console;
  };
  const Case cases[] = {
      {"LATT -1 alone", "TITL t\nCELL 1.5 5 6 7 90 90 90\nLATT -1\nSFAC C\nC1 1 0.1 0.2 0.3\nEND\n", "P 1",
       {formed(untitled, "P 1")}},
      {"LATT 1 alone: the inversion", "TITL t\nCELL 1.5 5 6 7 90 90 90\nLATT 1\nSFAC C\nC1 1 0.1 0.2 0.3\nEND\n",
       "P -1", {formed(untitled, "P -1")}},
      {"no TITL line", "CELL 1.5 5 6 7 90 90 90\nLATT 1\nSFAC C\nC1 1 0.1 0.2 0.3\nEND\n", "P -1",
       {formed("The file has no TITL line to name a space group", "P -1")}},
      {"a symbol that does not read",
       "TITL t in Q99\nCELL 1.5 5 6 7 90 90 90\nLATT 1\nSYMM -X, Y, -Z\nSFAC C\nC1 1 0.1 0.2 0.3\nEND\n",
       "P 1 2/M 1", {" TITL line: Space group symbol not understood: 'Q99'", formed(untitled, "P 1 2/M 1")}},
      {"no LATT, no SYMM", "TITL t\nCELL 1.5 5 6 7 90 90 90\nSFAC C\nC1 1 0.1 0.2 0.3\nEND\n", "P -1", {no_group}},
      {"SYMM without LATT: centrosymmetric",
       "TITL t\nCELL 1.5 5 6 7 90 95 90\nSYMM -X, 1/2+Y, 1/2-Z\nSFAC C\nC1 1 0.1 0.2 0.3\nEND\n", "P 1 21/C 1",
       {formed(untitled, "P 1 21/C 1")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "p.ins", c.file)), 0);
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.symbol);
    for (const std::string& line : c.console) EXPECT_TRUE(HasLine(capture, line)) << line << "\n" << capture.Text();
    EXPECT_EQ(HasLine(capture, no_group), c.console.back() == no_group) << capture.Text();
  }
}

// Atoms that the group puts on earlier atoms are one atom with the first: its images, whether
// the file lists a whole cell, one image short of it (spinel in origin choice 1, whose origin the
// atoms still tell) or a half-occupied whole cell of P -1, each kept once at its own SOF; an
// image whose SOF disagrees is named with both values.
TEST_F(ShelxImportTest, AtomsThatTheGroupPutsOnEarlierAtomsAreOne) {
  const std::string spinel_short = WithoutLine(ReadFileBytes(DataPath("import/spinel_cell_origin1.ins")), "O9 ");
  const std::string p1 = "TITL t in P-1\nCELL 1.5406 5 6 7 80 85 95\nSFAC C O N\n";
  const std::string half = "C1a 1 0.11 0.23 0.31 10.5 0.01\nC1b 1 0.89 0.77 0.69 10.5 0.01\n"
                           "O1a 2 0.31 0.33 0.17 10.5 0.01\nO1b 2 0.69 0.67 0.83 10.5 0.01\n";
  struct Case {
    const char* name;
    std::string file;
    const char* group;
    std::vector<ExpectedAtom> atoms;
    std::vector<std::string> lines;  // console lines, in order, among others
  };
  const std::vector<Case> cases{
      {"spinel in origin choice 1, one image short", spinel_short, "F D 3 M", SpinelFirstOfEachOrbit(),
       {" The symbol 'Fd-3m' of the TITL line names no origin choice of the two of F D 3 M, and the atoms of the file "
        "are a cell written out in origin choice 1, not in origin choice 2: origin choice 1 taken",
        " Space group F D 3 M puts 52 of the 55 atoms of the file on atoms of their element before them, as their images: each place is kept once, 3 atoms stand for the cell; images left out: mg2, mg3, mg4, mg5, mg6, "
        "mg7, mg8 of mg1; al2, al3, al4, al5, al6, al7, al8, al9 and 7 more of al1; o2, o3, o4, o5, o6, o7, o8, o10 "
        "and 22 more of o1"}},
      {"a half-occupied whole cell of P -1", p1 + half + "END\n", "P -1",
       {{"C1a", 0.11f, 0.23f, 0.31f, 0.5f}, {"O1a", 0.31f, 0.33f, 0.17f, 0.5f}},
       {" Space group P -1 puts 2 of the 4 atoms of the file on atoms of their element before them, as their images: each place is kept once, 2 atoms stand for the cell; images left out: c1b of c1a; o1b of o1a"}},
      {"the same with a full pair", p1 + half + "N1a 3 0.2 0.1 0.4 11 0.01\nN1b 3 0.8 0.9 0.6 11 0.01\nEND\n", "P -1",
       {{"C1a", 0.11f, 0.23f, 0.31f, 0.5f}, {"O1a", 0.31f, 0.33f, 0.17f, 0.5f}, {"N1a", 0.2f, 0.1f, 0.4f, 1.0f}},
       {" Space group P -1 puts 3 of the 6 atoms of the file on atoms of their element before them, as their images: each place is kept once, 3 atoms stand for the cell; images left out: c1b of c1a; o1b of o1a; n1b of "
        "n1a"}},
      {"an image with another SOF", p1 + "C1a 1 0.11 0.23 0.31 11 0.01\nC1b 1 0.89 0.77 0.69 10.5 0.01\nEND\n", "P -1",
       {{"C1a", 0.11f, 0.23f, 0.31f, 1.0f}},
       {" Space group P -1 puts 1 of the 2 atoms of the file on atoms of their element before them, as their images: each place is kept once, 1 atom stands for the cell; images left out: c1b of c1a",
        " Atoms of one place whose occupancies disagree, the first kept at its own: c1b 0.5 and c1a 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "one.ins", c.file)), 0) << capture.Text();
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.group);
    ExpectPhaseAtoms(c.atoms);
    const std::vector<std::string> lines = capture.Lines();
    auto at = lines.begin();
    for (const std::string& line : c.lines) {
      at = std::find(at, lines.end(), line);
      EXPECT_NE(at, lines.end()) << line << "\n" << capture.Text();
    }
  }
}

// A SYMM line whose rotation has a coefficient other than 0, 1 and -1 is no symmetry operator:
// the file is refused, the line named, also where the coefficient is the smallest or largest
// whole number a 4-byte integer holds, under LATT 1 (which adds the inversion) and LATT 4.
TEST_F(ShelxImportTest, SymmWithCoefficientsOtherThanOneRefusesTheFile) {
  struct Case {
    const char* latt;
    const char* symm;
    const char* value;
  };
  const Case cases[] = {
      {"LATT -1", "SYMM 2*X, Y, Z", "2"},
      {"LATT -1", "SYMM 2*X, Y, -Z", "2"},
      {"LATT 1", "SYMM -2147483648*X, Y, Z", "-2.14748e+09"},
      {"LATT 4", "SYMM -2147483648*X, Y, Z", "-2.14748e+09"},
      {"LATT 1", "SYMM 2147483647*X, Y, Z", "2.14748e+09"},
      {"LATT 4", "SYMM X, 2147483647*Y, Z", "2.14748e+09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.latt) + " " + c.symm);
    ResetProjectState();
    ConsoleCapture capture;
    const std::string file = std::string("TITL t in P-1\nCELL 1.5 5 6 7 90 90 90\n") + c.latt + "\n" + c.symm +
                             "\nSFAC C\nC1 1 0.1 0.2 0.3 11 0.01\nEND\n";
    EXPECT_EQ(ImportShelxIns(1, ScratchFile(dir_, "symm.ins", file)), 2);
    EXPECT_TRUE(HasLine(capture, std::string(" SYMM line not read, the file is not imported: ") + c.symm +
                                     " (it has a coefficient other than 0, 1 and -1: " + c.value + ")"))
        << capture.Text();
    EXPECT_EQ(g_phase_table.atom_count[1], 0);
    EXPECT_EQ(g_job_control.phase_count, 0);
  }
}

// The asymmetric unit of spinel under 'Fd-3m' of the TITL line, without LATT and SYMM: origin
// choice 2 is taken, and the console says so, as the CIF and EXPO imports say it.
TEST_F(ShelxImportTest, OriginChoiceTwoOfTheTitleIsNamed) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportShelxIns(1, ScratchFile(dir_, "spinel.ins",
                                          "TITL spinel in Fd-3m\nCELL 1.54 8.0832 8.0832 8.0832 90 90 90\nSFAC MG AL O\n"
                                          "Mg1 1 0.125 0.125 0.125 11 0.01\nAl1 2 0.5 0.5 0.5 11 0.01\n"
                                          "O1 3 0.2624 0.2624 0.2624 11 0.01\nEND\n")),
            0)
      << capture.Text();
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "F D 3 M");
  ExpectPhaseAtoms({{"Mg1", 0.125f, 0.125f, 0.125f, 1.0f}, {"Al1", 0.5f, 0.5f, 0.5f, 1.0f}, {"O1", 0.2624f, 0.2624f, 0.2624f, 1.0f}});
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{" The symbol 'Fd-3m' of the TITL line names no origin choice of the "
                                                      "two of F D 3 M: origin choice 2 (the centre of symmetry at the "
                                                      "origin) taken"});
}

// SHELXL's SOF is the atom's share of the general position: a file that lists images of some of
// its atoms, but not every image of every atom, keeps the shares, and its images are left out as
// images, named. A molecule grown across the inversion centre of P -1 (N1A, C1A the copies of N1,
// C1) around Cu on the centre, beside a water listed once: Cu 10.5 fills the centre (0.5 times
// its order 2), as it does under P 21/c; with a 21/-21 disordered pair grown too (FVAR 0.6: C2
// 0.6, C3 0.4), with a partial Cu (10.45, 0.9 of the centre), and read into the last phase slot.
// Rutile's asymmetric unit beside a stray image of each atom: Ti 10.1 on 2a (order 8) is 0.8, O
// 10.25 on 4f (order 4) 1.0, O 10.225 0.9. A cell written out whole (both atoms of P -1) is read
// as the fractions of its sites, and a fraction above the full site is taken as 1, named.
TEST_F(ShelxImportTest, SharesOfAGrownMoleculeOrStrayImagesStayShares) {
  const std::string triclinic = "TITL cu in P-1\nCELL 0.71073 7.5123 8.4567 9.3456 85.12 79.34 75.56\n";
  const std::string monoclinic = "TITL cu in P2(1)/c\nCELL 0.71073 7.5123 8.4567 9.3456 90 99.34 90\n";
  const std::string sfac = "SFAC C N O CU\nFVAR 1.0 0.6\n";
  const auto grown = [](const std::string& copper) {
    return "CU1 4 0 0 0 " + copper + " 0.02\nN1 2 0.1812 0.0934 0.1156 11 0.02\nC1 1 0.3121 0.1845 0.0876 11 0.02\n"
           "N1A 2 -0.1812 -0.0934 -0.1156 11 0.02\nC1A 1 -0.3121 -0.1845 -0.0876 11 0.02\n";
  };
  const std::string water = "O1W 3 0.4123 0.3456 0.6789 10.5 0.03\nHKLF 4\nEND\n";
  const std::string pair = "C2 1 0.2512 0.3023 0.1934 21.0 0.03\nC3 1 0.2687 0.2345 0.2501 -21.0 0.03\n"
                           "C2A 1 -0.2512 -0.3023 -0.1934 21.0 0.03\nC3A 1 -0.2687 -0.2345 -0.2501 -21.0 0.03\n";
  const std::string images = " as their images: each place is kept once, ";
  const std::string molecule_images = "images left out: n1a of n1; c1a of c1";
  const std::string rutile = "TITL rutile in P42/mnm\nCELL 0.71073 4.5937 4.5937 2.9587 90 90 90\nSFAC TI O\n";
  const auto rutile_atoms = [](const std::string& ti, const std::string& o) {
    return "TI1 1 0 0 0 " + ti + " 0.006\nO1 2 0.3048 0.3048 0 " + o + " 0.007\nTI2 1 0.5 0.5 0.5 " + ti +
           " 0.006\nO2 2 0.6952 0.6952 0 " + o + " 0.007\nEND\n";
  };
  const std::string rutile_images = " Space group P 42/M N M puts 2 of the 4 atoms of the file on atoms of their element "
                                    "before them," + images + "2 atoms stand for the cell; images left out: ti2 of ti1; "
                                    "o2 of o1";
  struct Kept {
    const char* label;
    float occupancy;
  };
  struct Case {
    const char* name;
    std::string file;
    int slot;
    std::vector<Kept> kept;
    std::vector<std::string> lines;  // the console's, all of them
  };
  const std::vector<Case> cases{
      {"a grown molecule with Cu on the centre", triclinic + sfac + grown("10.5") + water, 1,
       {{"cu1", 1.0f}, {"n1", 1.0f}, {"c1", 1.0f}, {"o1w", 0.5f}},
       {" Space group P -1 puts 2 of the 6 atoms of the file on atoms of their element before them," + images +
        "4 atoms stand for the cell; " + molecule_images}},
      {"the same under P 21/c", monoclinic + sfac + grown("10.5") + water, 1,
       {{"cu1", 1.0f}, {"n1", 1.0f}, {"c1", 1.0f}, {"o1w", 0.5f}},
       {" Space group P 21/C puts 2 of the 6 atoms of the file on atoms of their element before them," + images +
        "4 atoms stand for the cell; " + molecule_images}},
      {"the grown molecule with a disordered pair", triclinic + sfac + grown("10.5") + pair + water, 1,
       {{"cu1", 1.0f}, {"n1", 1.0f}, {"c1", 1.0f}, {"c2", 0.6f}, {"c3", 0.4f}, {"o1w", 0.5f}},
       {" Space group P -1 puts 4 of the 10 atoms of the file on atoms of their element before them," + images +
        "6 atoms stand for the cell; " + molecule_images + "; c2a of c2; c3a of c3"}},
      {"the grown molecule with a partial Cu", triclinic + sfac + grown("10.45") + water, 1,
       {{"cu1", 0.9f}, {"n1", 1.0f}, {"c1", 1.0f}, {"o1w", 0.5f}},
       {" Space group P -1 puts 2 of the 6 atoms of the file on atoms of their element before them," + images +
        "4 atoms stand for the cell; " + molecule_images}},
      {"the grown molecule in the last phase slot", triclinic + sfac + grown("10.5") + water, kMaxPhases,
       {{"cu1", 1.0f}, {"n1", 1.0f}, {"c1", 1.0f}, {"o1w", 0.5f}},
       {" Space group P -1 puts 2 of the 6 atoms of the file on atoms of their element before them," + images +
        "4 atoms stand for the cell; " + molecule_images}},
      {"rutile with stray images and Ti at 10.1", rutile + rutile_atoms("10.1", "10.25"), 1,
       {{"ti1", 0.8f}, {"o1", 1.0f}}, {rutile_images}},
      {"rutile with stray images and O at 10.225", rutile + rutile_atoms("10.125", "10.225"), 1,
       {{"ti1", 1.0f}, {"o1", 0.9f}}, {rutile_images}},
      {"a whole cell of P -1 with a fraction above the full site",
       triclinic + "SFAC C\nC1a 1 0.11 0.23 0.31 1.2 0.01\nC1b 1 0.89 0.77 0.69 1.2 0.01\nEND\n", 1, {{"c1a", 1.0f}},
       {SharesAsSiteFractions(1, "P -1", "SOF"), " Atom c1a: SOF 1.2 is more than the full site: occupancy 1 taken",
        " Atom c1b: SOF 1.2 is more than the full site: occupancy 1 taken",
        " Space group P -1 puts 1 of the 2 atoms of the file on atoms of their element before them," + images +
            "1 atom stands for the cell; images left out: c1b of c1a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture capture;
    const auto first = static_cast<std::size_t>(ImportAtomOffset(c.slot)) + 1;
    ASSERT_EQ(ImportShelxIns(c.slot, ScratchFile(dir_, "grown.ins", c.file)), 0) << capture.Text();
    const auto slot = static_cast<std::size_t>(c.slot);
    ASSERT_EQ(g_phase_table.atom_count[slot], static_cast<int>(c.kept.size())) << capture.Text();
    for (std::size_t a = 0; a < c.kept.size(); ++a) {
      EXPECT_EQ(g_atom_list.label[first + a].Str(), c.kept[a].label);
      EXPECT_NEAR(g_atom_list.params[first + a][4], c.kept[a].occupancy, 1e-6f) << c.kept[a].label;
    }
    EXPECT_EQ(capture.Lines(), c.lines);
  }
}

}  // namespace
}  // namespace torval::test
