#include "import/expo_import.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_test_util.h"

namespace torval::test {
namespace {

using ExpoImportTest = ImportTest;

// One row of the atom table: serial, ")", name in columns 8 to 12, five numbers of width 12.
std::string Row(int serial, const char* name, double x, double y, double z, double b, double occ) {
  char text[120];
  std::snprintf(text, sizeof text, "%4d)  %-5s%12.5f%12.5f%12.5f%12.5f%12.5f\n", serial, name, x, y, z, b, occ);
  return text;
}

std::string Table(const std::string& rows) { return " Serial  Atom   x   y   z   B   occ\n ------\n" + rows + "\n"; }

TEST_F(ExpoImportTest, QuartzListing) {
  const auto reference = LoadImportReference();
  ASSERT_FALSE(reference.empty());
  const ReferenceStructure& quartz = reference[0];
  ConsoleCapture capture;
  ASSERT_EQ(ImportExpoOutput(1, PathOf(DataPath("import/quartz_expo.out"))), 0);
  EXPECT_TRUE(StatusTexts(capture).empty());
  EXPECT_EQ(g_project_files.title.Str(), "Quartz listing for t");  // first 20 characters
  EXPECT_EQ(g_project_controls.alpha1, 1.54056f);
  EXPECT_EQ(g_project_controls.alpha2, 1.54056f);
  EXPECT_EQ(g_project_controls.alpha_ratio, 1.0f);
  // The symbol after the cue, as the library reads it.
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "P 32 2 1");
  for (std::size_t i = 1; i <= 6; ++i) EXPECT_NEAR(g_phase_table.cell[1][i], quartz.cell[i - 1], 1e-4) << i;
  ASSERT_EQ(g_phase_table.atom_count[1], 2);
  EXPECT_EQ(g_job_control.phase_count, 1);
  EXPECT_EQ(g_atom_list.label[1].Str(), "Si1");
  EXPECT_EQ(g_atom_list.atom_type[1], 14);
  EXPECT_EQ(g_atom_list.label[2].Str(), "O1");
  EXPECT_EQ(g_atom_list.atom_type[2], 8);
  for (std::size_t a = 1; a <= 2; ++a) {
    for (std::size_t k = 1; k <= 3; ++k) EXPECT_NEAR(g_atom_list.params[a][k], quartz.atoms[a - 1].values[k - 1], 1e-6);
    for (std::size_t k = 6; k <= 11; ++k) EXPECT_EQ(g_atom_list.params[a][k], 0.0f);
  }
  // Fourth number B, fifth the occupancy: the share of the general position, 0.5 for Si on the
  // twofold axis (site symmetry order 2), which fills its site as in quartz.cif.
  EXPECT_NEAR(g_atom_list.params[1][5], 0.48163f, 1e-6f);
  for (std::size_t a = 1; a <= 2; ++a) EXPECT_EQ(g_atom_list.params[a][4], quartz.atoms[a - 1].values[3]) << a;
  EXPECT_EQ(g_atom_list.params[1][4], 1.0f);
}

// A listing of forsterite's whole cell under its symbol alone, each atom listed with
// occupancy 1 (tools/make_whole_cell_fixtures.py): each place is kept once, with the full site,
// and no atom is taken past it.
TEST_F(ExpoImportTest, WholeCellUnderItsSymbolKeepsEachPlaceOnce) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportExpoOutput(1, PathOf(DataPath("import/olivine_cell.out"))), 0);
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "P N M A");
  ExpectPhaseAtoms(OlivineFirstOfEachOrbit());
  const std::vector<std::string> lines{
                SharesAsSiteFractions(22, "P N M A", "listed occupancy"),
                " Space group P N M A puts 22 of the 28 atoms of the file on atoms of their element before them, as their images: each place is kept once, 6 atoms stand for the cell; images left out: Mg1b, Mg1c, Mg1d of Mg1a; Mg2b, Mg2c, Mg2d of Mg2a; Si1b, Si1c, Si1d of Si1a; O1b, O1c, "
                "O1d of O1a; O2b, O2c, O2d of O2a; O3b, O3c, O3d, O3e, O3f, O3g, O3h of O3a"};
  EXPECT_EQ(capture.Lines(), lines);
}

// The same for a listing of spinel's whole cell in origin choice 1 under 'Fd-3m', which names no
// origin: origin choice 1 is taken, and each place kept once.
TEST_F(ExpoImportTest, WholeCellInTheOriginChoiceItsAtomsTell) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportExpoOutput(1, PathOf(DataPath("import/spinel_cell_origin1.out"))), 0);
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "F D 3 M");
  ExpectPhaseAtoms(SpinelFirstOfEachOrbit());
  EXPECT_EQ(capture.Lines(),
            SpinelWholeCellNotes(" The symbol Fd-3m names no origin choice of the two of F D 3 M, and the atoms of "
                                 "the file are a cell written out in origin choice 1, not in origin choice 2: origin "
                                 "choice 1 taken",
                                 "Mg", "Al", "O", "listed occupancy"));
}

TEST_F(ExpoImportTest, NamesGiveLabelsAndElements) {
  ConsoleCapture capture;
  const std::string text = Table(Row(1, "Ca1", 0.1, 0.2, 0.3, 1.5, 0.5) + Row(2, "CA1", 0, 0, 0, 1, 1) +
                                 Row(3, "O1", 0.1, 0, 0, 1, 1) + Row(4, "C 12", 0.2, 0, 0, 1, 1) +
                                 Row(5, "Xx9", 0.3, 0, 0, 1, 1));
  ASSERT_EQ(ImportExpoOutput(1, ScratchFile(dir_, "n.out", text)), 0);
  ASSERT_EQ(g_phase_table.atom_count[1], 5);
  const char* labels[] = {"Ca1", "CA1", "O1", "C12", "Xx9"};
  const int types[] = {20, 6, 8, 6, 0};
  for (std::size_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(g_atom_list.label[i].Str(), labels[i - 1]);
    EXPECT_EQ(g_atom_list.atom_type[i], types[i - 1]) << labels[i - 1];
  }
  EXPECT_NEAR(g_atom_list.params[1][5], 1.5f, 1e-6f);
  EXPECT_NEAR(g_atom_list.params[1][4], 0.5f, 1e-6f);
  // A name in capitals whose two letters name another element is read by its first letter, and said so.
  EXPECT_TRUE(HasLine(capture, " Elements taken from the first letter of the atom names, as the listing writes the "
                               "second letter of an element in lower case: CA1 C (not Ca)"))
      << capture.Text();
}

TEST_F(ExpoImportTest, CuesAreSearchedOnwardsAndFromTheStartAfterAMiss) {
  ConsoleCapture capture;
  // WAVE stands before the title cue: not found after it; the space group is then searched
  // from the start of the file, and read past the word GROUP.
  const std::string text = "SPACE GROUP P 21/C\nWAVE 0.7\n *****\n   A title\nRefined cell        " +
                           std::string("  5.0000  6.0000  7.0000  90.000  95.000  90.000\n") +
                           Table(Row(1, "Na1", 0, 0, 0, 1, 1));
  ASSERT_EQ(ImportExpoOutput(1, ScratchFile(dir_, "c.out", text)), 0);
  EXPECT_EQ(g_project_files.title.Str(), "A title");
  EXPECT_EQ(StatusTexts(capture), std::vector<std::string>{"Wavelength not found"});
  EXPECT_EQ(g_project_controls.alpha1, 1.54051f);
  EXPECT_EQ(g_project_controls.alpha2, 1.54433f);
  EXPECT_EQ(g_project_controls.alpha_ratio, 0.5f);
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "P 21/C");
  const float cell[] = {5, 6, 7, 90, 95, 90};
  for (std::size_t i = 1; i <= 6; ++i) EXPECT_EQ(g_phase_table.cell[1][i], cell[i - 1]);
  EXPECT_EQ(g_phase_table.atom_count[1], 1);
}

TEST_F(ExpoImportTest, MissingCuesAreLoggedAndDefaulted) {
  ConsoleCapture capture;
  ASSERT_EQ(ImportExpoOutput(1, ScratchFile(dir_, "m.out", "nothing of use\n")), 0);
  const std::vector<std::string> expected{"Title line not found", "Wavelength not found", "Spacegroup not found",
                                          "Unit cell not found",  "Atom not found",       "No atoms found"};
  EXPECT_EQ(StatusTexts(capture), expected);
  EXPECT_EQ(g_project_files.title.Str(), "EXPO data");
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "P 1");
  EXPECT_EQ(g_phase_table.cell[1][1], 10.0f);
  EXPECT_EQ(g_phase_table.cell[1][4], 90.0f);
  EXPECT_EQ(g_project_controls.alpha1, 1.54051f);
  EXPECT_EQ(g_phase_table.atom_count[1], 0);
  EXPECT_EQ(g_job_control.phase_count, 1);
}

TEST_F(ExpoImportTest, SecondSlot) {
  g_job_control.phase_count = 1;
  g_phase_table.atom_count[1] = 4;
  g_project_files.title.Assign("first");
  g_project_controls.alpha1 = 1.2f;
  ConsoleCapture capture;
  ASSERT_EQ(ImportExpoOutput(2, PathOf(DataPath("import/quartz_expo.out"))), 0);
  EXPECT_EQ(g_project_files.title.Str(), "first");
  EXPECT_EQ(g_project_controls.alpha1, 1.2f);
  EXPECT_EQ(g_atom_list.label[5].Str(), "Si1");
  EXPECT_EQ(g_atom_list.label[6].Str(), "O1");
  EXPECT_EQ(g_phase_table.atom_count[2], 2);
  EXPECT_EQ(g_job_control.phase_count, 2);
  EXPECT_TRUE(StatusTexts(capture).empty());
}

TEST_F(ExpoImportTest, FileThatCannotBeOpenedChangesNothing) {
  g_project_files.title.Assign("before");
  // The line names the file and says why.
  for (const UnopenableFile& c : UnopenableFiles(dir_, ".out")) {
    ConsoleCapture capture;
    EXPECT_EQ(ImportExpoOutput(1, c.path), 1);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{" Error opening EXPO output file " + c.why});
  }
  EXPECT_EQ(g_project_files.title.Str(), "before");
  EXPECT_EQ(g_job_control.phase_count, 0);
}

TEST_F(ExpoImportTest, UnreadableValuesAreLoggedAndDefaulted) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> status;
    int atoms;
    int result = 0;
  };
  const std::string cell = "Refined cell           5.000   5.000   5.000  90.000  90.000  90.000\n";
  const Case cases[] = {
      {"wavelength word", " ****\nT\n  WAVELENGTH 1.54\n SPACE P 1\n" + cell,
       {"Wavelength not read", "Atom not found", "No atoms found"}, 0},
      // A cell that does not read, or reads without a metric, refuses the file.
      {"cell text", " ****\nT\nWAVE 1.0\nSPACE P 1\nRefined cell params: a=5.0 b=5.0\n", {"Unit cell not read"}, 0, 2},
      {"cell of ones", " ****\nT\nWAVE 1.0\nSPACE P 1\nRefined cell        " + std::string(48, '1') + "\n", {}, 0, 2},
      {"blank cell", " ****\nT\nWAVE 1.0\nSPACE P 1\nRefined cell        \nSerial", {}, 0, 2},
      {"end after title cue", "WAVE 1.0\nSPACE P 1\n ****",
       {"Title line not found", "Unit cell not found", "Atom not found", "No atoms found"}, 0},
      {"end after Serial", " ****\nT\nWAVE 1.0\nSPACE P 1\n" + cell + "Serial", {"No atoms found"}, 0},
      {"bad row", " ****\nT\nWAVE 1.0\nSPACE P 1\n" + cell + Table("   1)  C1    abc\n" +
       Row(2, "O1", 0, 0, 0, 1, 1)), {}, 1},
      {"blank symbol", " ****\nT\nWAVE 1.0\nSPACE\n" + cell, {"Spacegroup not read", "Atom not found", "No atoms found"}, 0},
      {"binary", Bytes("\0 ****\n\xff\x01\n)))))\nSerial\n\0\n\0\0\0\0)\n"), {}, 1},
  };
  for (const Case& c : cases) {
    ResetProjectState();
    ConsoleCapture capture;
    g_phase_table.cell[1][1] = 3.5f;
    ASSERT_EQ(ImportExpoOutput(1, ScratchFile(dir_, "u.out", c.text)), c.result) << c.name;
    auto status = StatusTexts(capture);
    if (c.result != 0) {
      // Refused: the reason on the console, the slot as it was.
      EXPECT_NE(capture.Text().find("the file is not imported"), std::string::npos) << c.name;
      EXPECT_EQ(g_phase_table.cell[1][1], 3.5f) << c.name;
    }
    // The binary file logs what it lacks; the others are checked line by line.
    if (c.name != "binary") {
      EXPECT_EQ(status, c.status) << c.name;
    }
    EXPECT_EQ(g_phase_table.atom_count[1], c.atoms) << c.name;
    if (c.result == 0) {
      EXPECT_FALSE(g_phase_table.space_group[1].IsBlank()) << c.name;
    }
    for (std::size_t i = 1; i <= 6; ++i) EXPECT_TRUE(std::isfinite(g_phase_table.cell[1][i])) << c.name;
  }
}

// The cell is held against the space group: one the group cannot have refuses the file, named
// with what the group's crystal system needs, while rounding within 2 parts in 1000 passes; an
// R symbol without axes on a cell with rhombohedral axes is taken on those axes.
TEST_F(ExpoImportTest, CellIsHeldAgainstTheSpaceGroup) {
  struct Case {
    std::string symbol;  // after "SPACE" (the cue's line is read in capitals)
    std::string cell;    // six fields of 8 characters
    int result;
    std::string group;  // the phase's symbol when imported, as the slot holds it
    std::vector<std::string> lines;
  };
  const auto refused = [](const std::string& cell, const std::string& group, const std::string& need) {
    return std::vector<std::string>{" The cell " + cell + " does not fit space group " + group + " (" + need +
                                    "): the file is not imported"};
  };
  const Case cases[] = {
      {"P 4", "   5.000   5.100   7.000  90.000  90.000  90.000", 2, "",
       refused("a = 5, b = 5.1, c = 7, alpha = 90, beta = 90, gamma = 90", "P 4",
               "a tetragonal cell needs a = b and alpha = beta = gamma = 90")},
      {"F m -3 m", "   5.000   5.000   5.000 100.000  90.000  90.000", 2, "",
       refused("a = 5, b = 5, c = 5, alpha = 100, beta = 90, gamma = 90", "F M 3 M",
               "a cubic cell needs a = b = c and alpha = beta = gamma = 90")},
      {"C 1 2/c 1", "   9.000   6.000   7.000 100.000  95.000  90.000", 2, "",
       refused("a = 9, b = 6, c = 7, alpha = 100, beta = 95, gamma = 90", "C 1 2/C 1",
               "a monoclinic cell with unique axis b needs alpha = gamma = 90")},
      {"P 4", "   5.000   5.004   7.000  90.000  90.000  90.000", 0, "P 4", {}},
      {"R -3", "   5.000   5.000   5.000  80.000  80.000  80.000", 0, "R -3 R",
       {" The symbol 'R -3' names no axes, and the cell a = 5, b = 5, c = 5, alpha = 80, beta = 80, gamma = 80 is "
        "on rhombohedral axes: R -3 R taken"}},
      {"R -3", "   5.000   5.000  14.000  90.000  90.000 120.000", 0, "R -3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol + " on" + c.cell);
    ResetProjectState();
    g_phase_table.cell[1][1] = 3.5f;
    ConsoleCapture capture;
    const std::string text = " ****\nT\nWAVE 1.0\nSPACE " + c.symbol + "\nRefined cell        " + c.cell + "\n" +
                             Table(Row(1, "Na1", 0.1, 0.2, 0.3, 1, 1));
    ASSERT_EQ(ImportExpoOutput(1, ScratchFile(dir_, "g.out", text)), c.result);
    EXPECT_EQ(capture.Lines(), c.lines);
    if (c.result != 0) {
      EXPECT_EQ(g_phase_table.cell[1][1], 3.5f);
      EXPECT_EQ(g_phase_table.atom_count[1], 0);
      continue;
    }
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.group);
    EXPECT_EQ(g_phase_table.atom_count[1], 1);
  }
}

// The symbol after SPACE is read as the CIF and SHELX imports read symbols, past a line of
// prose that holds the word; a symbol the library does not build refuses the file with the
// reason and the line. The occupancy column
// is the atom's share of the general position, as SHELX's SOF: times the order of the site's
// symmetry it is the fraction of the site (2 on an inversion centre of P 21/c, 24 on 8a of
// F d -3 m), a fraction above the full site is named and taken as 1.
TEST_F(ExpoImportTest, SymbolsAndOccupanciesAsTheListingMeansThem) {
  struct Case {
    std::string symbol;  // after "SPACE"
    std::string cell;    // six fields of 8 characters
    std::string rows;
    int result;
    std::string group;
    std::vector<float> occupancies;
    std::vector<std::string> lines;  // the console's, status lines aside
    std::string before = "";  // lines before the SPACE line
  };
  const std::string monoclinic = "   5.000   6.000   7.000  90.000  95.000  90.000";
  const std::string cubic = "   8.083   8.083   8.083  90.000  90.000  90.000";
  const std::string centres = Row(1, "C1", 0.1, 0.2, 0.3, 1, 1) + Row(2, "C2", 0, 0, 0, 1, 0.5) +
                              Row(3, "C3", 0.5, 0, 0.5, 1, 0.25);
  const Case cases[] = {
      {"P21/c", monoclinic, centres, 0, "P 21/C", {1.0f, 1.0f, 0.5f}, {}},
      {"P2(1)/c", monoclinic, centres, 0, "P 21/C", {1.0f, 1.0f, 0.5f}, {}},
      {"P 1 21/c 1", monoclinic, centres, 0, "P 1 21/C 1", {1.0f, 1.0f, 0.5f}, {}},
      {"P21/c", monoclinic, centres, 0, "P 21/C", {1.0f, 1.0f, 0.5f}, {},
       "  Solved in direct space by simulated annealing\n"},
      {"group: P21/c", monoclinic, centres, 0, "P 21/C", {1.0f, 1.0f, 0.5f}, {}},
      {"P21/c", monoclinic, Row(1, "C2", 0, 0, 0, 1, 1), 0, "P 21/C", {1.0f},
       {" Atom C2: listed occupancy 1 on a site of symmetry order 2 is occupancy 2, more than the full site: "
        "occupancy 1 taken"}},
      // A row cut before its occupancy: the atom stands for its whole site, not for none of it.
      {"P21/c", monoclinic, centres.substr(0, centres.find('\n') - 12) + "\n" + Row(2, "C2", 0, 0, 0, 1, 0).substr(0, 60) + "\n",
       0, "P 21/C", {1.0f, 1.0f},
       {" Atoms without a listed occupancy stand for their whole sites: C1, C2"}},
      {"Fd-3m", cubic, Row(1, "Mg1", 0.125, 0.125, 0.125, 1, 0.04167), 0, "F D 3 M", {1.00008f},
       {" The symbol Fd-3m names no origin choice of the two of F D 3 M: origin choice 2 (the centre of symmetry at "
        "the origin) taken"}},
      {"F d -3 m:1", cubic, Row(1, "Mg1", 0, 0, 0, 1, 0.04167), 0, "F D 3 M", {1.00008f},
       {" Origin moved by -0.12500 -0.12500 -0.12500 to the setting of F D 3 M"}},
      {"P21/q", monoclinic, centres, 2, "", {},
       {" Space group symbol not understood: 'P21/q', the file is not imported: SPACE P21/q"}},
      {"P21/c:1", monoclinic, centres, 2, "", {},
       {" The symbol P21/c:1 names origin choice 1, but P 21/C is none of the 24 groups with two origin choices: the "
        "file is not imported"}},
      {"P21/q", monoclinic, centres, 2, "", {},
       {" Space group symbol not understood: 'P21/q', the file is not imported: SPACE P21/q"},
       "  Solved in direct space by simulated annealing\n"},
      {"P 21/c 1 1 1", monoclinic, centres, 2, "", {},
       {" Space group symbol has more than three axis fields: 'P 21/c 1 1 1', the file is not imported: SPACE P 21/c "
        "1 1 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol + ": " + c.rows);
    ResetProjectState();
    g_phase_table.space_group[1].Assign("I 41/A M D");
    ConsoleCapture capture;
    const std::string text = " ****\nT\nWAVE 1.0\n" + c.before + "SPACE " + c.symbol + "\nRefined cell        " +
                             c.cell + "\n" + Table(c.rows);
    ASSERT_EQ(ImportExpoOutput(1, ScratchFile(dir_, "s.out", text)), c.result);
    if (c.result != 0) {
      // The reason, after what the space-group library says of the symbol.
      for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(capture, line)) << line << "\n" << capture.Text();
      EXPECT_TRUE(HasStatus(capture, "Error in spacegroup symbol"));
      EXPECT_EQ(g_phase_table.space_group[1].Str(), "I 41/A M D");
      EXPECT_EQ(g_phase_table.atom_count[1], 0);
      continue;
    }
    EXPECT_EQ(capture.Lines(), c.lines);
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.group);
    ASSERT_EQ(g_phase_table.atom_count[1], static_cast<int>(c.occupancies.size()));
    for (std::size_t a = 1; a <= c.occupancies.size(); ++a) {
      EXPECT_NEAR(g_atom_list.params[a][4], c.occupancies[a - 1], 1e-6f) << a;
    }
  }
}

TEST_F(ExpoImportTest, TooManyAtomsAreRefused) {
  std::string rows;
  for (int i = 1; i <= 505; ++i) rows += Row(i % 1000, "O1", i % 10 * 0.1, i / 10 % 10 * 0.1, i / 100 * 0.1, 1, 1);
  ConsoleCapture capture;
  ASSERT_EQ(ImportExpoOutput(1, ScratchFile(dir_, "big.out", Table(rows))), 2);
  EXPECT_EQ(g_phase_table.atom_count[1], 0);
  EXPECT_TRUE(g_atom_list.label[1].IsBlank());
  EXPECT_TRUE(HasLine(capture, " Too many atoms: the file gives 505 atoms, each place kept once, and the atom list "
                               "holds 500: the file is not imported"))
      << capture.Text();
}

// Atoms that the group puts on earlier atoms are one atom with the first: a stray image beside
// an asymmetric unit (its listed occupancies then shares of the general position), a listing of
// spinel in origin choice 1 one image short (the origin still told by the atoms; no whole cell,
// so that each listed 1 is a share, more than the full site, taken as 1 and named), a
// half-occupied whole cell of P -1 (the fractions of the sites), each kept once at its own
// occupancy; an image whose occupancy disagrees is named with both values.
TEST_F(ExpoImportTest, AtomsThatTheGroupPutsOnEarlierAtomsAreOne) {
  const auto listing = [](const std::string& symbol, const std::string& cell, const std::string& rows) {
    return " ****\nT\nWAVE 1.0\nSPACE " + symbol + "\nRefined cell        " + cell + "\n" + Table(rows);
  };
  const std::string triclinic = "   5.000   6.000   7.000  80.000  85.000  95.000";
  const std::string half = Row(1, "C1a", 0.11, 0.23, 0.31, 1, 0.5) + Row(2, "C1b", 0.89, 0.77, 0.69, 1, 0.5) +
                           Row(3, "O1a", 0.31, 0.33, 0.17, 1, 0.5) + Row(4, "O1b", 0.69, 0.67, 0.83, 1, 0.5);
  const std::string olivine =
      Row(1, "Mg1a", 0, 0, 0, 0.5, 0.5) + Row(2, "Mg2a", 0.2774, 0.25, 0.9915, 0.5, 0.5) +
      Row(3, "Si1a", 0.094, 0.25, 0.4262, 0.5, 0.5) + Row(4, "O1a", 0.0913, 0.25, 0.7657, 0.5, 0.5) +
      Row(5, "O2a", 0.4474, 0.25, 0.2215, 0.5, 0.5) + Row(6, "O3a", 0.1628, 0.0331, 0.2777, 0.5, 1) +
      Row(7, "O3b", 0.1628, 0.4669, 0.2777, 0.5, 1);
  struct Case {
    const char* name;
    std::string text;
    const char* group;
    std::vector<ExpectedAtom> atoms;
    std::vector<std::string> lines;  // the console's, those of atoms taken at the full site aside
    int full = 0;                    // atoms taken at the full site: " Atom …: occupancy 1 taken"
  };
  const std::vector<Case> cases{
      {"an asymmetric unit and a stray image",
       listing("Pnma", "  10.190   5.978   4.753  90.000  90.000  90.000", olivine), "P N M A", OlivineFirstOfEachOrbit(),
       {" Space group P N M A puts 1 of the 7 atoms of the file on atoms of their element before them, as their images: each place is kept once, 6 atoms stand for the cell; images left out: O3b of O3a"}},
      // Not a whole cell: each listed occupancy of 1 is a share, more than the full site.
      {"spinel in origin choice 1, one image short",
       WithoutLine(ReadFileBytes(DataPath("import/spinel_cell_origin1.out")), "  33)"), "F D 3 M",
       SpinelFirstOfEachOrbit(),
       {" The symbol Fd-3m names no origin choice of the two of F D 3 M, and the atoms of the file are a cell written "
        "out in origin choice 1, not in origin choice 2: origin choice 1 taken",
        " Origin moved by -0.12500 -0.12500 -0.12500 to the setting of F D 3 M",
        " Space group F D 3 M puts 52 of the 55 atoms of the file on atoms of their element before them, as their images: each place is kept once, 3 atoms stand for the cell; images left out: Mg2, Mg3, Mg4, Mg5, Mg6, "
        "Mg7, Mg8 of Mg1; Al2, Al3, Al4, Al5, Al6, Al7, Al8, Al9 and 7 more of Al1; O2, O3, O4, O5, O6, O7, O8, O10 "
        "and 22 more of O1"},
       55},
      {"a half-occupied whole cell of P -1", listing("P-1", triclinic, half), "P -1",
       {{"C1a", 0.11f, 0.23f, 0.31f, 0.5f}, {"O1a", 0.31f, 0.33f, 0.17f, 0.5f}},
       {SharesAsSiteFractions(2, "P -1", "listed occupancy"),
        " Space group P -1 puts 2 of the 4 atoms of the file on atoms of their element before them, as their images: each place is kept once, 2 atoms stand for the cell; images left out: C1b of C1a; O1b of O1a"}},
      {"an image with another occupancy",
       listing("P-1", triclinic, Row(1, "C1a", 0.11, 0.23, 0.31, 1, 1) + Row(2, "C1b", 0.89, 0.77, 0.69, 1, 0.5)),
       "P -1", {{"C1a", 0.11f, 0.23f, 0.31f, 1.0f}},
       {SharesAsSiteFractions(1, "P -1", "listed occupancy"),
        " Space group P -1 puts 1 of the 2 atoms of the file on atoms of their element before them, as their images: each place is kept once, 1 atom stands for the cell; images left out: C1b of C1a",
        " Atoms of one place whose occupancies disagree, the first kept at its own: C1b 0.5 and C1a 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportExpoOutput(1, ScratchFile(dir_, "one.out", c.text)), 0) << capture.Text();
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.group);
    ExpectPhaseAtoms(c.atoms);
    std::vector<std::string> lines = capture.Lines();
    const auto full = std::erase_if(lines, [](const std::string& line) {
      return line.starts_with(" Atom ") && line.ends_with(", more than the full site: occupancy 1 taken");
    });
    EXPECT_EQ(static_cast<int>(full), c.full);
    EXPECT_EQ(lines, c.lines);
  }
}

// A listing's occupancy is the share of the general position, as SHELXL's SOF, unless the
// listing writes out a whole cell: the molecule grown across the inversion centre of P -1 (N1A,
// C1A the copies of N1, C1) around Cu on the centre listed 0.5, beside a water listed once, gives
// Cu the full centre (0.5 times its order 2), with a disordered pair grown too (C2 0.6, C3 0.4)
// and with a partial Cu (0.45, 0.9 of the centre); rutile's asymmetric unit beside a stray image
// of each atom gives Ti listed 0.1 on 2a (order 8) 0.8 and O 0.225 on 4f (order 4) 0.9. The
// images are left out, named. A whole cell of P -1 is read as the fractions of its sites, one
// above the full site taken as 1, named.
TEST_F(ExpoImportTest, SharesOfAGrownMoleculeOrStrayImagesStayShares) {
  const auto listing = [](const std::string& symbol, const std::string& cell, const std::string& rows) {
    return " ****\nT\nWAVE 1.0\nSPACE " + symbol + "\nRefined cell        " + cell + "\n" + Table(rows);
  };
  const std::string triclinic = "   7.512   8.457   9.346  85.120  79.340  75.560";
  const std::string tetragonal = "   4.594   4.594   2.959  90.000  90.000  90.000";
  const auto grown = [](double copper) {
    return Row(1, "Cu1", 0, 0, 0, 1.5, copper) + Row(2, "N1", 0.1812, 0.0934, 0.1156, 1.5, 1) +
           Row(3, "C1", 0.3121, 0.1845, 0.0876, 1.5, 1) + Row(4, "N1A", -0.1812, -0.0934, -0.1156, 1.5, 1) +
           Row(5, "C1A", -0.3121, -0.1845, -0.0876, 1.5, 1);
  };
  const std::string water = Row(10, "O1W", 0.4123, 0.3456, 0.6789, 2.4, 0.5);
  const std::string pair = Row(6, "C2", 0.2512, 0.3023, 0.1934, 2.4, 0.6) + Row(7, "C3", 0.2687, 0.2345, 0.2501, 2.4, 0.4) +
                           Row(8, "C2A", -0.2512, -0.3023, -0.1934, 2.4, 0.6) +
                           Row(9, "C3A", -0.2687, -0.2345, -0.2501, 2.4, 0.4);
  const auto rutile = [](double ti, double o) {
    return Row(1, "Ti1", 0, 0, 0, 0.5, ti) + Row(2, "O1", 0.3048, 0.3048, 0, 0.5, o) +
           Row(3, "Ti2", 0.5, 0.5, 0.5, 0.5, ti) + Row(4, "O2", 0.6952, 0.6952, 0, 0.5, o);
  };
  const std::string images = " as their images: each place is kept once, ";
  const std::string molecule = " Space group P -1 puts 2 of the 6 atoms of the file on atoms of their element before them," +
                               images + "4 atoms stand for the cell; images left out: N1A of N1; C1A of C1";
  const std::string rutile_images = " Space group P 42/M N M puts 2 of the 4 atoms of the file on atoms of their element "
                                    "before them," + images + "2 atoms stand for the cell; images left out: Ti2 of Ti1; "
                                    "O2 of O1";
  struct Case {
    const char* name;
    std::string text;
    std::vector<ExpectedAtom> atoms;
    std::vector<std::string> lines;  // the console's
  };
  const std::vector<Case> cases{
      {"a grown molecule with Cu on the centre", listing("P-1", triclinic, grown(0.5) + water),
       {{"Cu1", 0, 0, 0, 1.0f}, {"N1", 0.1812f, 0.0934f, 0.1156f, 1.0f}, {"C1", 0.3121f, 0.1845f, 0.0876f, 1.0f},
        {"O1W", 0.4123f, 0.3456f, 0.6789f, 0.5f}},
       {molecule}},
      {"the grown molecule with a disordered pair", listing("P-1", triclinic, grown(0.5) + pair + water),
       {{"Cu1", 0, 0, 0, 1.0f}, {"N1", 0.1812f, 0.0934f, 0.1156f, 1.0f}, {"C1", 0.3121f, 0.1845f, 0.0876f, 1.0f},
        {"C2", 0.2512f, 0.3023f, 0.1934f, 0.6f}, {"C3", 0.2687f, 0.2345f, 0.2501f, 0.4f},
        {"O1W", 0.4123f, 0.3456f, 0.6789f, 0.5f}},
       {" Space group P -1 puts 4 of the 10 atoms of the file on atoms of their element before them," + images +
        "6 atoms stand for the cell; images left out: N1A of N1; C1A of C1; C2A of C2; C3A of C3"}},
      {"the grown molecule with a partial Cu", listing("P-1", triclinic, grown(0.45) + water),
       {{"Cu1", 0, 0, 0, 0.9f}, {"N1", 0.1812f, 0.0934f, 0.1156f, 1.0f}, {"C1", 0.3121f, 0.1845f, 0.0876f, 1.0f},
        {"O1W", 0.4123f, 0.3456f, 0.6789f, 0.5f}},
       {molecule}},
      {"rutile with stray images and Ti at 0.1", listing("P42/mnm", tetragonal, rutile(0.1, 0.25)),
       {{"Ti1", 0, 0, 0, 0.8f}, {"O1", 0.3048f, 0.3048f, 0, 1.0f}}, {rutile_images}},
      {"rutile with stray images and O at 0.225", listing("P42/mnm", tetragonal, rutile(0.125, 0.225)),
       {{"Ti1", 0, 0, 0, 1.0f}, {"O1", 0.3048f, 0.3048f, 0, 0.9f}}, {rutile_images}},
      {"a whole cell of P -1 with a fraction above the full site",
       listing("P-1", triclinic, Row(1, "C1a", 0.11, 0.23, 0.31, 1, 1.2) + Row(2, "C1b", 0.89, 0.77, 0.69, 1, 1.2)),
       {{"C1a", 0.11f, 0.23f, 0.31f, 1.0f}},
       {SharesAsSiteFractions(1, "P -1", "listed occupancy"),
        " Atom C1a: listed occupancy 1.2 is more than the full site: occupancy 1 taken",
        " Atom C1b: listed occupancy 1.2 is more than the full site: occupancy 1 taken",
        " Space group P -1 puts 1 of the 2 atoms of the file on atoms of their element before them," + images +
            "1 atom stands for the cell; images left out: C1b of C1a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture capture;
    ASSERT_EQ(ImportExpoOutput(1, ScratchFile(dir_, "grown.out", c.text)), 0) << capture.Text();
    ExpectPhaseAtoms(c.atoms);
    EXPECT_EQ(capture.Lines(), c.lines);
  }
}

}  // namespace
}  // namespace torval::test
