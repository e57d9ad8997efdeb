#include "import/import_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "import/cif_import.h"
#include "import/expo_import.h"
#include "import/import_test_util.h"
#include "import/origin_choice.h"
#include "import/phase_from_project.h"
#include "import/shelx_import.h"
#include "spacegroup/spacegroup_library.h"
#include "support/test_support.h"
#include "project/project.h"

namespace torval {
namespace {

std::string Convert(std::string_view symbol, std::size_t width = 80) {
  std::string text(symbol);
  text.resize(width, ' ');
  ConvertCompactSpaceGroupSymbol(std::span<char>(text.data(), text.size()));
  return std::string(TrimRight(text));
}

TEST(CompactSpaceGroupSymbol, TableOfCompactSymbols) {
  struct Case {
    const char* compact;
    const char* result;
  };
  const Case cases[] = {
      {"P-1", "P -1"},           {"P21/c", "P 21/C"},       {"C2/c", "C 2/C"},           {"P2221", "P 2 2 21"},
      {"P212121", "P 21 21 21"}, {"Pca21", "P C A 21"},     {"Pnma", "P N M A"},         {"Cmc21", "C M C 21"},
      {"Fdd2", "F D D 2"},       {"P41212", "P 41 21 2"},   {"P43212", "P 43 21 2"},     {"P4222", "P 42 2 2"},
      {"P4212", "P 4 21 2"},     {"P-421m", "P -4 21 M"},   {"I-42d", "I -4 2 D"},       {"P42/mnm", "P 42/M N M"},
      {"Pm-3", "P M 3"},         {"Fm-3m", "F M 3 M"},      {"P4/nmm", "P 4/N M M"},     {"I41/amd", "I 41/A M D"},
      {"P3112", "P 31 1 2"},     {"P3121", "P 31 2 1"},     {"P312", "P 3 1 2"},         {"P-31m", "P -3 1 M"},
      {"R-3c", "R -3 C"},        {"P6122", "P 61 2 2"},     {"P6222", "P 62 2 2"},       {"P622", "P 6 2 2"},
      {"P6mm", "P 6 M M"},       {"P63mc", "P 63 M C"},     {"P-6m2", "P -6 M 2"},       {"P-62c", "P -6 2 C"},
      {"P63/mmc", "P 63/M M C"}, {"P213", "P 21 3"},        {"P4132", "P 41 3 2"},       {"Ia-3d", "I A 3 D"},
      {"P2(1)/c", "P 21/C"},     {"p21/n", "P 21/N"},
      // Edge cases.
      {"P2(1)2(1)2(1)", "P 21 21 21"}, {"(P21/c)", "P 21/C"}, {"p21/c", "P 21/C"}, {"X21/c", "X21/c"},
      {"H3", "H3"},              {"P121/c1", "P 1"},        {"Aea2", "A"},               {"P62", "P 62"},
      {"Pm3m", "P M 3 M"},       {"Pm-3m", "P M 3 M"},      {"R-3m", "R -3 M"},          {"P1", "P 1"},
      {"P31", "P 31"},           {"P-3", "P -3"},           {"P-43m", "P -4 3 M"},       {"P4322", "P 43 2 2"},
      {"P432", "P 4 3 2"},       {"I41", "I 41"},           {"P4mm", "P 4 M M"},         {"P42mc", "P 42 M C"},
      {"P6/mmm", "P 6/M M M"},   {"P63", "P 63"},           {"R3", "R 3"},               {"Pbca", "P B C A"},
      {"Cc", "C C"},             {"P-x", "P -"},            {"Pq", "P"},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.compact), c.result) << c.compact;
}

TEST(CompactSpaceGroupSymbol, LongOrBlankSymbolsStayAsTheyAre) {
  EXPECT_EQ(Convert("P21/cP21/cP21/cP21/cP"), "P21/cP21/cP21/cP21/cP");  // 21 characters
  EXPECT_EQ(Convert(""), "");
  // Brackets are gone and the text left-adjusted even when nothing else happens.
  EXPECT_EQ(Convert("  (x)y"), "xy");
  // The caller's text may be shorter than the result: the result is cut, nothing written past.
  EXPECT_EQ(Convert("P212121", 8), "P 21 21");
}

// Every compact symbol of the 230 standard settings converts to a symbol from which the
// space-group library builds as many operators as the reference library gives the group.
TEST(CompactSpaceGroupSymbol, AllStandardSettingsGiveTheirOperators) {
  std::ifstream in(test::DataPath("import/compact_symbols.txt"));
  ASSERT_TRUE(in.good());
  std::string line;
  int groups = 0;
  ConsoleCapture console;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int number = 0, expected = 0;
    std::string compact;
    fields >> number >> compact >> expected;
    SymbolText symbol;
    ASSERT_TRUE(symbol.Assign(Convert(compact))) << compact;
    int count = 0;
    static OperatorTable operators;
    BuildSpaceGroupOperators(symbol, count, operators);
    EXPECT_EQ(count, expected) << number << " " << compact << " -> " << Convert(compact);
    ++groups;
  }
  EXPECT_EQ(groups, 230);
}

TEST(ImportFrame, NewAtomsFollowThoseOfThePhasesPresent) {
  ResetProjectState();
  g_job_control.phase_count = 2;
  g_phase_table.atom_count[1] = 4;
  g_phase_table.atom_count[2] = 6;
  g_phase_table.atom_count[3] = 9;  // not a phase yet
  EXPECT_EQ(ImportAtomOffset(3), 10);
  EXPECT_EQ(ImportAtomOffset(1), 0);
  ConsoleCapture console;
  EXPECT_TRUE(ImportAtomRoom(500));
  EXPECT_TRUE(console.Text().empty());
  EXPECT_FALSE(ImportAtomRoom(501));
  EXPECT_FALSE(console.Text().empty());
}

TEST(ImportFrame, ProgressLinesOnlyInDebugMode) {
  ResetProjectState();
  ConsoleCapture console;
  ShowImportProgress("Spacegroup", "P 21/C");
  EXPECT_TRUE(console.Text().empty());
  g_project_files.debug_mode = 1;
  ShowImportProgress("Spacegroup", "P 21/C   ");
  EXPECT_EQ(console.Lines(), std::vector<std::string>{" Spacegroup: P 21/C"});
  ResetProjectState();
}

// No import leaves a phase whose symbol the space-group library does not build with a status
// of 0: it reads the symbol the file gives, takes the group the file means otherwise (SHELX:
// LATT 1, P -1, without a readable group and without LATT), or refuses the file and says why.
TEST(ImportFrame, NoImportLeavesASymbolTheLibraryRefuses) {
  using Import = int (*)(int, const PathText&);
  struct Case {
    const char* name;
    Import import;
    std::string text;
    int status;         // 0, or the refusal's
    const char* group;  // when read; else what the console says of it
  };
  const std::string atom_loop =
      "_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_beta 95\nloop_\n_atom_site_label\n"
      "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 C 0.1 0.2 0.3\n";
  const std::string listing_cell = "Refined cell           5.000   6.000   7.000  90.000  95.000  90.000\n"
                                   " Serial\n ------\n   1)  C1        0.10000     0.20000     0.30000     1.00000"
                                   "     1.00000\n";
  const Case cases[] = {
      {"CIF, a compact symbol", ImportCIF, "data_x\n_symmetry_space_group_name_H-M ' P21/c'\n" + atom_loop, 0,
       "P 21/C"},
      {"CIF, a symbol that does not read", ImportCIF, "data_x\n_symmetry_space_group_name_H-M 'P21/q'\n" + atom_loop,
       2, " Space group symbol not understood: 'P21/q'"},
      {"SHELX, a title symbol that does not read", ImportShelxIns,
       "TITL x in P21/q\nCELL 1.5 5 6 7 90 95 90\nSFAC C\nC1 1 0.1 0.2 0.3\nEND\n", 0, "P -1"},
      {"EXPO, a compact symbol", ImportExpoOutput, " SPACE P21/c\n" + listing_cell, 0, "P 21/C"},
      {"EXPO, a symbol that does not read", ImportExpoOutput, " SPACE P21/q\n" + listing_cell, 2,
       " Space group symbol not understood: 'P21/q', the file is not imported: SPACE P21/q"},
      {"project, an SPGR the library refuses", LoadPhaseFromRecFile,
       "PHNA          1\r\nSPGR       P21/C\r\nCELL      5 6 7 90 95 90\r\nXYZ       C1    6  0.1 0.2 0.3 1 1\r\n", 1,
       " SPGR record not read as a space group, the file is not imported: line 2, SPGR: \"SPGR       P21/C\""},
  };
  test::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProjectState();
    ConsoleCapture console;
    const int status = c.import(1, test::ScratchFile(dir, "symbol.txt", c.text));
    EXPECT_EQ(status, c.status) << console.Text();
    if (status != 0) {
      const std::vector<std::string> lines = console.Lines();
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.group), lines.end()) << console.Text();
      EXPECT_EQ(g_job_control.phase_count, 0);
      continue;
    }
    EXPECT_EQ(g_phase_table.space_group[1].Str(), c.group);
    EXPECT_TRUE(ImportSymbolBuilds(g_phase_table.space_group[1]));
    EXPECT_EQ(g_phase_table.atom_count[1], 1);
  }
  ResetProjectState();
}


// An atom of a structure file as the capacity and place tests write it: label, element,
// position, its occupancy as a CIF gives it (the fraction of the site), and as a SHELX SOF or an
// EXPO listing gives it (`share`; the occupancy when below 0).
struct ListedAtom {
  std::string label;
  std::string element;
  std::array<double, 3> xyz{};
  double occupancy = 1.0;
  double share = -1.0;
};

// `atoms` as a CIF, a SHELX instruction file and an EXPO listing under `symbol` (its SHELX and
// EXPO forms), in `cell` (a cube of 10 Angstrom unless given). The CIF has an occupancy column
// when an atom is not at full occupancy; a share of 1 is SHELX's fixed 1 (11.0).
struct ListedFiles {
  std::string cif;
  std::string ins;
  std::string listing;
};
ListedFiles WriteListedAtoms(const std::string& symbol, const std::string& compact, const std::vector<ListedAtom>& atoms,
                             const std::array<double, 6>& cell = {10, 10, 10, 90, 90, 90}) {
  std::vector<std::string> elements;
  bool occupancies = false;
  for (const ListedAtom& a : atoms) {
    if (std::find(elements.begin(), elements.end(), a.element) == elements.end()) elements.push_back(a.element);
    occupancies = occupancies || a.occupancy != 1.0;
  }
  std::array<char, 160> cell_text{};
  std::snprintf(cell_text.data(), cell_text.size(), "%.4f %.4f %.4f %.3f %.3f %.3f", cell[0], cell[1], cell[2], cell[3],
                cell[4], cell[5]);
  ListedFiles files;
  const char* tags[] = {"a", "b", "c", "alpha", "beta", "gamma"};
  files.cif = "data_t\n";
  for (std::size_t i = 0; i < 6; ++i) {
    std::array<char, 64> item{};
    std::snprintf(item.data(), item.size(), "_cell_%s_%s %.4f\n", i < 3 ? "length" : "angle", tags[i], cell[i]);
    files.cif += item.data();
  }
  files.cif += "_symmetry_space_group_name_H-M '" + symbol +
               "'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
               "_atom_site_fract_z\n" + (occupancies ? "_atom_site_occupancy\n" : "");
  files.ins = "TITL t in " + compact + "\nCELL 0.71 " + cell_text.data() + "\n" + (compact == "P1" ? "LATT -1\n" : "") +
              "SFAC";
  for (const std::string& e : elements) files.ins += " " + e;
  files.ins += "\n";
  std::array<char, 160> listed_cell{};  // six fields of 8 characters after column 20
  std::snprintf(listed_cell.data(), listed_cell.size(), "%8.4f%8.4f%8.4f%8.3f%8.3f%8.3f", cell[0], cell[1], cell[2],
                cell[3], cell[4], cell[5]);
  files.listing = " SPACE " + compact + "\nRefined cell        " + listed_cell.data() +
                  "\n Serial  Atom   x   y   z   B   occ\n ------\n";
  int serial = 0;
  for (const ListedAtom& a : atoms) {
    const double share = a.share < 0.0 ? a.occupancy : a.share;
    std::array<char, 160> xyz{};
    std::snprintf(xyz.data(), xyz.size(), " %.5f %.5f %.5f", a.xyz[0], a.xyz[1], a.xyz[2]);
    std::array<char, 32> occupancy{};
    std::snprintf(occupancy.data(), occupancy.size(), occupancies ? " %.7f" : "", a.occupancy);
    files.cif += a.label + " " + a.element + xyz.data() + occupancy.data() + "\n";
    const auto sfac = std::find(elements.begin(), elements.end(), a.element) - elements.begin() + 1;
    std::array<char, 32> sof{};
    std::snprintf(sof.data(), sof.size(), share == 1.0 ? " 11.0" : " %.7f", share);
    files.ins += a.label + " " + std::to_string(sfac) + xyz.data() + sof.data() + " 0.05\n";
    std::array<char, 160> row{};
    std::snprintf(row.data(), row.size(), "%4d)  %-5s%12.5f%12.5f%12.5f%12.5f%12.7f\n", ++serial % 10000,
                  a.label.c_str(), a.xyz[0], a.xyz[1], a.xyz[2], 1.0, share);
    files.listing += row.data();
  }
  files.ins += "END\n";
  files.listing += "\n";
  return files;
}

// A label of at most four characters: the element and two base-36 digits, the first a decimal
// digit, so that the element stands alone at its front.
std::string ListedLabel(const std::string& element, int k) {
  constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return element + kDigits[static_cast<std::size_t>(k / 36)] + kDigits[static_cast<std::size_t>(k % 36)];
}

// The images of general positions (each its 192 images under F m -3 m, as the library's
// operators give them, within one cell), orbit after orbit.
std::vector<ListedAtom> WholeOrbits(const std::vector<ListedAtom>& firsts) {
  SymbolText symbol;
  symbol.Assign("F M -3 M");
  int count = 0;
  OperatorTable ops{};
  BuildSpaceGroupOperators(symbol, count, ops);
  std::vector<ListedAtom> atoms;
  for (const ListedAtom& first : firsts) {
    for (int k = 1; k <= count; ++k) {
      const auto& op = ops[static_cast<std::size_t>(k)];
      ListedAtom image{ListedLabel(first.element, k), first.element, {}};
      for (std::size_t r = 0; r < 3; ++r) {
        const double v = op[4 * r + 1] * first.xyz[0] + op[4 * r + 2] * first.xyz[1] + op[4 * r + 3] * first.xyz[2] +
                         op[4 * r + 4];
        image.xyz[r] = v - std::floor(v);
      }
      atoms.push_back(image);
    }
  }
  return atoms;
}

// The atoms of a file count against the atom list's 500 only once each place is kept once: a
// whole cell of 576 atoms under F m -3 m (three orbits of 192 general positions) imports as its
// three atoms in every format, as does a P 1 file of 2000 rows, the most an import reads, that
// lists four places 500 times each. 501 atoms on distinct places are refused naming the
// capacity, 2001 rows as more than an import reads; either refusal changes nothing.
TEST(ImportFrame, AtomsCountAgainstTheCapacityOnceEachPlaceIsKeptOnce) {
  const std::vector<ListedAtom> firsts{{"", "Na", {0.11, 0.23, 0.37}},
                                       {"", "Cl", {0.07, 0.19, 0.41}},
                                       {"", "K", {0.31, 0.13, 0.03}}};
  const std::vector<ListedAtom> whole = WholeOrbits(firsts);
  ASSERT_EQ(whole.size(), 576u);
  const auto places = [](int rows) {
    std::vector<ListedAtom> atoms;
    for (int k = 0; k < rows; ++k) {
      const double x = 0.1 + 0.2 * (k % 4);
      atoms.push_back({ListedLabel("C", k % 360), "C", {x, 0.3, 0.4}});
    }
    return atoms;
  };
  std::vector<ListedAtom> distinct;
  for (int k = 0; k <= 500; ++k) {
    distinct.push_back({ListedLabel("C", k % 360), "C", {0.1 * (k % 10), 0.1 * (k / 10 % 10), 0.1 * (k / 100)}});
  }
  const std::string too_many =
      " Too many atoms: the file gives 501 atoms, each place kept once, and the atom list holds 500: the file is not "
      "imported";
  const std::string beyond = " The file lists more than 2000 atoms, the most an import reads: the file is not imported";
  struct Case {
    const char* name;
    ListedFiles files;
    int status;
    std::string box;                  // the head of the box a workbench command shows; empty for none
    std::vector<std::string> labels;  // of the atoms kept
    std::string line;                 // a line the console holds
  };
  const Case cases[] = {
      {"whole cell of F m -3 m", WriteListedAtoms("F m -3 m", "Fm-3m", whole), 0, "", {"Na01", "Cl01", "K01"},
       " Space group F M 3 M puts 573 of the 576 atoms of the file on atoms of their element before them, as their images: each place is kept once, 3 atoms stand for the cell; images left out: Na02, Na03, Na04, Na05, Na06, "
       "Na07, Na08, Na09 and 183 more of Na01; Cl02, Cl03, Cl04, Cl05, Cl06, Cl07, Cl08, Cl09 and 183 more of Cl01; "
       "K02, K03, K04, K05, K06, K07, K08, K09 and 183 more of K01"},
      {"2000 rows of four places", WriteListedAtoms("P 1", "P1", places(2000)), 0, "", {"C00", "C01", "C02", "C03"},
       ""},
      {"501 places", WriteListedAtoms("P 1", "P1", distinct), 2,
       "cell.txt holds more atoms than the atom list has room for.", {}, too_many},
      {"2001 rows of four places", WriteListedAtoms("P 1", "P1", places(2001)), 2, "cell.txt cannot be read as ", {},
       beyond},
      // One place listed on either side of a face of the cell, and of an edge, is one place.
      {"places across the cell's faces",
       WriteListedAtoms("P 1", "P1",
                        {{"C1", "C", {0.00001, 0.5, 0.5}},
                         {"C2", "C", {0.99999, 0.5, 0.5}},
                         {"C3", "C", {0.5, 0.99999, 0.00001}},
                         {"C4", "C", {0.5, 0.00001, 0.99999}}}),
       0, "", {"C1", "C3"}, ""},
  };
  using Import = int (*)(int, const PathText&);
  const std::pair<Import, const char*> formats[] = {{ImportCIF, "CIF"}, {ImportShelxIns, "SHELX"}, {ImportExpoOutput, "EXPO"}};
  test::ScratchDir dir;
  for (const Case& c : cases) {
    for (const auto& [import, format] : formats) {
      SCOPED_TRACE(std::string(c.name) + " in " + format);
      ResetProjectState();
      const std::string& text =
          import == ImportCIF ? c.files.cif : import == ImportShelxIns ? c.files.ins : c.files.listing;
      ConsoleCapture console;
      const PathText path = test::ScratchFile(dir, "cell.txt", text);
      int status = -1;
      const std::string box = ImportPhaseFailure([&] { return status = import(1, path); }, 1, "cell.txt", format);
      EXPECT_EQ(box.substr(0, c.box.size()), c.box) << box.substr(0, 2000);
      EXPECT_EQ(box.empty(), c.box.empty()) << box.substr(0, 2000);
      EXPECT_EQ(status, c.status) << console.Text().substr(0, 2000);
      if (status != c.status) continue;
      // SHELX labels are read in lower case.
      const auto lower = [](std::string text) {
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return text;
      };
      if (!c.line.empty()) {
        const std::vector<std::string> lines = console.Lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return lower(l) == lower(c.line); }))
            << console.Text().substr(0, 2000);
      }
      if (status != 0) {
        EXPECT_EQ(g_phase_table.atom_count[1], 0);
        EXPECT_EQ(g_job_control.phase_count, 0);
        for (const std::size_t a : {std::size_t{1}, std::size_t{4}, std::size_t{500}}) {
          EXPECT_TRUE(g_atom_list.label[a].IsBlank()) << a;
          EXPECT_EQ(g_atom_list.params[a], (Reals1<kAtomParams>{})) << a;
        }
        continue;
      }
      ASSERT_EQ(g_phase_table.atom_count[1], static_cast<int>(c.labels.size()));
      for (std::size_t a = 1; a <= c.labels.size(); ++a) {
        EXPECT_EQ(lower(g_atom_list.label[a].Str()), lower(c.labels[a - 1]));
        EXPECT_EQ(g_atom_list.params[a][4], 1.0f) << a;
      }
      if (c.labels.size() == 3) {
        for (std::size_t a = 1; a <= 3; ++a) {
          for (std::size_t k = 1; k <= 3; ++k) EXPECT_NEAR(g_atom_list.params[a][k], firsts[a - 1].xyz[k - 1], 1e-5);
        }
      }
    }
  }
  ResetProjectState();
}

// The first `wanted` distinct images of `atom` under the library's operators of `symbol`, within
// one cell (the atom itself first), labelled by the atom's label and a, b, c, ...
std::vector<ListedAtom> ImagesOf(const std::string& symbol, const ListedAtom& atom, std::size_t wanted) {
  SymbolText text;
  text.Assign(symbol);
  int count = 0;
  OperatorTable ops{};
  BuildSpaceGroupOperators(text, count, ops);
  std::vector<ListedAtom> images;
  for (int k = 1; k <= count && images.size() < wanted; ++k) {
    const auto& op = ops[static_cast<std::size_t>(k)];
    ListedAtom image = atom;
    for (std::size_t r = 0; r < 3; ++r) {
      const double v = op[4 * r + 1] * atom.xyz[0] + op[4 * r + 2] * atom.xyz[1] + op[4 * r + 3] * atom.xyz[2] +
                       op[4 * r + 4];
      image.xyz[r] = v - std::floor(v + 1e-9);
    }
    const bool listed = std::any_of(images.begin(), images.end(), [&](const ListedAtom& a) {
      return std::fabs(a.xyz[0] - image.xyz[0]) + std::fabs(a.xyz[1] - image.xyz[1]) + std::fabs(a.xyz[2] - image.xyz[2]) <
             1e-6;
    });
    if (listed) continue;
    image.label = atom.label + static_cast<char>('a' + images.size());
    images.push_back(image);
  }
  return images;
}

// Atoms on one place in each format. Atoms of different elements are never images of one
// another: each is kept at its own occupancy, and a place whose atoms sum to more than the full
// site is named with them and the sum in four digits (1.02 of a published mixed site, the first
// listed the minor element or not; 2 of two elements without occupancies, or of K on one of the
// four cation places of rock salt; 1.235 of 1.23456). Atoms of one element on one place are
// images, whatever their occupancies and by whatever operator: a copy one cell away of a
// half-occupied Ti of rutile; so are atoms of a CIF whose type symbol has no charge beside one of
// the element with a charge (O beside O2-, Fe beside Fe3+), while Fe2+ and Fe3+ are two species.
// A SHELX or EXPO file reads its occupancies as SHELXL's shares unless it writes out a whole
// cell: an asymmetric unit with one stray image, a half-occupied olivine cell that lists 17 of
// its 28 atoms, a mixed rock-salt cell one image short and rock salt with K on a place of Na keep
// the shares. Atoms of one element nearer than 0.5 Angstrom are named with their distance (hand
// computed: fractional offsets times the 10 Angstrom edge), in as many digits as show it below
// 0.5: two kept 0.05 and 0.499 apart, an image 0.019 off across a cell face (the face of every
// bucket of the place index) and across a face between buckets, an atom on two earlier kept
// atoms, taken as the first one's image. Coordinates beyond 1024 cells are weighed against no
// atom; one 1000 cells away is weighed in double precision.
TEST(ImportFrame, AtomsOfOnePlaceInEachFormat) {
  constexpr int kCif = 1, kShelx = 2, kExpo = 4, kAll = 7;
  const ListedAtom cl{"Cl1a", "Cl", {0.5, 0.5, 0.5}, 1.0, 1.0 / 48.0};
  const auto cation = [](const std::string& label, const std::string& element, double occupancy) {
    return ListedAtom{label, element, {0.0, 0.0, 0.0}, occupancy, occupancy / 48.0};
  };
  // Olivine, each atom at half occupancy, as a cell written out without 11 of its 28 atoms; the
  // shares of SHELX and EXPO are half the sites' 4/8 on the special positions.
  std::vector<ListedAtom> olivine;
  const std::pair<ListedAtom, std::size_t> olivine_orbits[] = {
      {{"Mg1", "Mg", {0.0, 0.0, 0.0}, 0.5, 0.25}, 4},       {{"Mg2", "Mg", {0.2774, 0.25, 0.9915}, 0.5, 0.25}, 4},
      {{"Si1", "Si", {0.094, 0.25, 0.4262}, 0.5, 0.25}, 4}, {{"O1", "O", {0.0913, 0.25, 0.7657}, 0.5, 0.25}, 2},
      {{"O2", "O", {0.4474, 0.25, 0.2215}, 0.5, 0.25}, 1},  {{"O3", "O", {0.1628, 0.0331, 0.2777}, 0.5}, 2}};
  for (const auto& [first, wanted] : olivine_orbits) {
    for (const ListedAtom& a : ImagesOf("P N M A", first, wanted)) olivine.push_back(a);
  }
  // Rock salt with Na and K at half occupancy on each cation place, one chloride image short.
  std::vector<ListedAtom> mixed_salt;
  const std::vector<ListedAtom> na = ImagesOf("F M -3 M", cation("Na1", "Na", 0.5), 4);
  const std::vector<ListedAtom> k = ImagesOf("F M -3 M", cation("K1", "K", 0.5), 4);
  for (std::size_t i = 0; i < 4; ++i) {
    mixed_salt.push_back(na[i]);
    mixed_salt.push_back(k[i]);
  }
  for (const ListedAtom& a : ImagesOf("F M -3 M", {"Cl1", "Cl", {0.5, 0.5, 0.5}, 1.0, 1.0 / 48.0}, 3)) {
    mixed_salt.push_back(a);
  }
  ASSERT_EQ(olivine.size(), 17u);
  ASSERT_EQ(mixed_salt.size(), 11u);
  const std::string sum_line =
      " Atoms that space group %s puts on one place, their occupancies there summing to more than the full site, are "
      "kept as the file gives them: ";
  const auto summed = [&sum_line](const std::string& group, const std::string& places) {
    std::string line = sum_line;
    line.replace(line.find("%s"), 2, group);
    return line + places;
  };
  const std::string images = " as their images: each place is kept once, ";
  struct Kept {
    std::string label;
    double occupancy;
  };
  struct Case {
    const char* name;
    int formats;
    ListedFiles files;
    std::vector<Kept> kept;
    std::vector<std::string> lines;        // lines the console holds, in every format
    std::vector<std::string> share_lines;  // and in SHELX and EXPO
    std::vector<std::string> absent;       // beginnings of lines it does not hold
  };
  const std::array<double, 6> rutile_cell{4.5937, 4.5937, 2.9587, 90, 90, 90};
  const std::array<double, 6> batio3_cell{3.9945, 3.9945, 4.0335, 90, 90, 90};
  const std::array<double, 6> olivine_cell{10.1902, 5.9783, 4.7534, 90, 90, 90};
  const std::vector<ListedAtom> batio3{{"Ba1", "Ba", {0, 0, 0}, 1.0, 0.125},
                                       {"Ti1", "Ti", {0.5, 0.5, 0.518}, 1.0, 0.125},
                                       {"O1", "O", {0.5, 0.5, 0.975}, 1.0, 0.125},
                                       {"O2", "O", {0.5, 0, 0.493}, 1.0, 0.25},
                                       {"O3", "O", {0, 0.5, 0.493}, 1.0, 0.25}};
  // The same with LATT -1 and the seven SYMM of P4mm beside the identity.
  ListedFiles batio3_symm = WriteListedAtoms("P 4 m m", "P4mm", batio3, batio3_cell);
  batio3_symm.ins.replace(batio3_symm.ins.find("SFAC"), 4,
                          "LATT -1\nSYMM -X, -Y, Z\nSYMM -Y, X, Z\nSYMM Y, -X, Z\nSYMM X, -Y, Z\nSYMM -X, Y, Z\n"
                          "SYMM -Y, -X, Z\nSYMM Y, X, Z\nSFAC");
  const Case cases[] = {
      {"Fe, Ti and Al summing to 1.02 on a general place of P b c a", kAll,
       WriteListedAtoms("P b c a", "Pbca",
                        {{"Fe1", "Fe", {0.11, 0.23, 0.37}, 0.70}, {"Ti1", "Ti", {0.11, 0.23, 0.37}, 0.26},
                         {"Al1", "Al", {0.11, 0.23, 0.37}, 0.06}}),
       {{"Fe1", 0.70}, {"Ti1", 0.26}, {"Al1", 0.06}},
       {summed("P B C A", "Fe1, Ti1, Al1 (1.02)")},
       {},
       {" Space group"}},
      {"the same with the minor element first", kAll,
       WriteListedAtoms("P b c a", "Pbca",
                        {{"Al1", "Al", {0.11, 0.23, 0.37}, 0.06}, {"Fe1", "Fe", {0.11, 0.23, 0.37}, 0.70},
                         {"Ti1", "Ti", {0.11, 0.23, 0.37}, 0.26}}),
       {{"Al1", 0.06}, {"Fe1", 0.70}, {"Ti1", 0.26}},
       {summed("P B C A", "Al1, Fe1, Ti1 (1.02)")},
       {},
       {" Space group"}},
      {"three elements at 0.34 on the cation place of rock salt", kAll,
       WriteListedAtoms("F m -3 m", "Fm-3m",
                        {cation("Na01", "Na", 0.34), cation("K01", "K", 0.34), cation("Rb01", "Rb", 0.34), cl}),
       {{"Na01", 0.34}, {"K01", 0.34}, {"Rb01", 0.34}, {"Cl1a", 1.0}},
       {summed("F M 3 M", "Na01, K01, Rb01 (1.02)")},
       {},
       {" Space group"}},
      {"two elements without occupancies on the cation place", kAll,
       WriteListedAtoms("F m -3 m", "Fm-3m", {cation("Na1", "Na", 1.0), cation("K1", "K", 1.0), cl}),
       {{"Na1", 1.0}, {"K1", 1.0}, {"Cl1a", 1.0}},
       {summed("F M 3 M", "Na1, K1 (2)")},
       {},
       {" Space group"}},
      // A CIF's type symbols tell two species of one element apart.
      {"Fe2+ and Fe3+ on one general place of P b c a", kCif,
       WriteListedAtoms("P b c a", "Pbca",
                        {{"Fe1", "Fe2+", {0.11, 0.23, 0.37}, 0.3}, {"Fe2", "Fe3+", {0.11, 0.23, 0.37}, 0.7},
                         {"Fe3", "Fe3+", {0.61, 0.27, 0.63}, 0.7}}),
       {{"Fe1", 0.3}, {"Fe2", 0.7}},
       {" Space group P B C A puts 1 of the 3 atoms of the file on atoms of their element before them," + images +
        "2 atoms stand for the cell; images left out: Fe3 of Fe2"},
       {},
       {" Atoms of one place whose", " Atoms that space group", " Atoms of one element"}},
      // Na is not listed on the place K takes: no whole cell, and the shares stay shares.
      {"K on one of the four cation places of rock salt", kAll,
       WriteListedAtoms("F m -3 m", "Fm-3m",
                        {{"Na1a", "Na", {0, 0, 0}, 1.0, 1.0 / 48.0}, {"Na1b", "Na", {0, 0.5, 0.5}, 1.0, 1.0 / 48.0},
                         {"K1c", "K", {0.5, 0, 0.5}, 1.0, 1.0 / 48.0}, {"Na1d", "Na", {0.5, 0.5, 0}, 1.0, 1.0 / 48.0},
                         {"Cl1a", "Cl", {0.5, 0.5, 0.5}, 1.0, 1.0 / 48.0}, {"Cl1b", "Cl", {0.5, 0, 0}, 1.0, 1.0 / 48.0},
                         {"Cl1c", "Cl", {0, 0.5, 0}, 1.0, 1.0 / 48.0}, {"Cl1d", "Cl", {0, 0, 0.5}, 1.0, 1.0 / 48.0}}),
       {{"Na1a", 1.0}, {"K1c", 1.0}, {"Cl1a", 1.0}},
       {" Space group F M 3 M puts 5 of the 8 atoms of the file on atoms of their element before them," + images +
            "3 atoms stand for the cell; images left out: Na1b, Na1d of Na1a; Cl1b, Cl1c, Cl1d of Cl1a",
        summed("F M 3 M", "Na1a, K1c (2)")},
       {},
       {" The atoms of the file list"}},
      {"Fe and Ti summing to 1.23456 on a general place of P b c a", kAll,
       WriteListedAtoms("P b c a", "Pbca",
                        {{"Fe1", "Fe", {0.11, 0.23, 0.37}, 0.61728}, {"Ti1", "Ti", {0.11, 0.23, 0.37}, 0.61728}}),
       {{"Fe1", 0.61728}, {"Ti1", 0.61728}},
       {summed("P B C A", "Fe1, Ti1 (1.235)")},
       {},
       {" Space group"}},
      // A symbol without a charge is one species with every charge of its element.
      {"O2- and O at an F-centring image of it", kCif,
       WriteListedAtoms("F m -3 m", "Fm-3m", {{"O1", "O2-", {0.5, 0.5, 0.5}}, {"O2", "O", {0, 0, 0.5}}}),
       {{"O1", 1.0}},
       {" Space group F M 3 M puts 1 of the 2 atoms of the file on atoms of their element before them," + images +
        "1 atom stands for the cell; images left out: O2 of O1"},
       {},
       {" Atoms that space group", " Atoms of one place whose"}},
      {"Fe3+ and Fe at half occupancy on an inversion image of it", kCif,
       WriteListedAtoms("P -1", "P-1",
                        {{"Fe1", "Fe3+", {0.11, 0.23, 0.37}, 0.5}, {"Fe2", "Fe", {0.89, 0.77, 0.63}, 0.5}}),
       {{"Fe1", 0.5}},
       {" Space group P -1 puts 1 of the 2 atoms of the file on atoms of their element before them," + images +
        "1 atom stands for the cell; images left out: Fe2 of Fe1"},
       {},
       {" Atoms that space group", " Atoms of one place whose"}},
      {"the same with Fe first", kCif,
       WriteListedAtoms("P -1", "P-1",
                        {{"Fe1", "Fe", {0.11, 0.23, 0.37}, 0.5}, {"Fe2", "Fe3+", {0.89, 0.77, 0.63}, 0.5}}),
       {{"Fe1", 0.5}},
       {" Space group P -1 puts 1 of the 2 atoms of the file on atoms of their element before them," + images +
        "1 atom stands for the cell; images left out: Fe2 of Fe1"},
       {},
       {" Atoms that space group", " Atoms of one place whose"}},
      {"a half-occupied Ti of rutile and its copy one cell away", kAll,
       WriteListedAtoms("P 42/m n m", "P42/mnm",
                        {{"Ti1", "Ti", {0, 0, 0}, 0.5, 0.0625}, {"Ti2", "Ti", {1, 0, 0}, 0.5, 0.0625}}, rutile_cell),
       {{"Ti1", 0.5}},
       {" Space group P 42/M N M puts 1 of the 2 atoms of the file on atoms of their element before them," + images +
        "1 atom stands for the cell; images left out: Ti2 of Ti1"},
       {},
       {" Atoms of one place whose", " The atoms of the file list"}},
      {"SHELXL's shares with a stray image", kAll,
       WriteListedAtoms("P 4 m m", "P4mm", batio3, batio3_cell),
       {{"Ba1", 1.0}, {"Ti1", 1.0}, {"O1", 1.0}, {"O2", 1.0}},
       {" Space group P 4 M M puts 1 of the 5 atoms of the file on atoms of their element before them," + images +
        "4 atoms stand for the cell; images left out: O3 of O2"},
       {},
       {" The atoms of the file list", " Atoms of one place whose"}},
      {"SHELXL's shares with a stray image, with LATT -1 and seven SYMM", kShelx, batio3_symm,
       {{"Ba1", 1.0}, {"Ti1", 1.0}, {"O1", 1.0}, {"O2", 1.0}},
       {" Space group P 4 M M puts 1 of the 5 atoms of the file on atoms of their element before them," + images +
        "4 atoms stand for the cell; images left out: O3 of O2"},
       {},
       {" The atoms of the file list", " Atoms of one place whose"}},
      // An asymmetric unit with a stray image of each atom is no whole cell: SHELXL's shares
      // read as shares.
      {"rutile's asymmetric unit with a stray image of each atom", kAll,
       WriteListedAtoms("P 42/m n m", "P42/mnm",
                        {{"Ti1", "Ti", {0, 0, 0}, 1.0, 0.125}, {"Ti2", "Ti", {0.5, 0.5, 0.5}, 1.0, 0.125},
                         {"O1", "O", {0.3048, 0.3048, 0}, 1.0, 0.25}, {"O2", "O", {0.6952, 0.6952, 0}, 1.0, 0.25}},
                        rutile_cell),
       {{"Ti1", 1.0}, {"O1", 1.0}},
       {" Space group P 42/M N M puts 2 of the 4 atoms of the file on atoms of their element before them," + images +
        "2 atoms stand for the cell; images left out: Ti2 of Ti1; O2 of O1"},
       {},
       {" The atoms of the file list", " Atoms of one place whose"}},
      {"the same with Ti and Sn sharing the cation place", kAll,
       WriteListedAtoms("P 42/m n m", "P42/mnm",
                        {{"Ti1", "Ti", {0, 0, 0}, 0.6, 0.075}, {"Sn1", "Sn", {0, 0, 0}, 0.4, 0.05},
                         {"Ti2", "Ti", {0.5, 0.5, 0.5}, 0.6, 0.075}, {"Sn2", "Sn", {0.5, 0.5, 0.5}, 0.4, 0.05},
                         {"O1", "O", {0.3048, 0.3048, 0}, 1.0, 0.25}, {"O2", "O", {0.6952, 0.6952, 0}, 1.0, 0.25}},
                        rutile_cell),
       {{"Ti1", 0.6}, {"Sn1", 0.4}, {"O1", 1.0}},
       {" Space group P 42/M N M puts 3 of the 6 atoms of the file on atoms of their element before them," + images +
        "3 atoms stand for the cell; images left out: Ti2 of Ti1; Sn2 of Sn1; O2 of O1"},
       {},
       {" The atoms of the file list", " Atoms of one place whose", " Atoms that space group"}},
      {"a half-occupied olivine cell listing as many images as it leaves out", kAll,
       WriteListedAtoms("P n m a", "Pnma", olivine, olivine_cell),
       {{"Mg1a", 0.5}, {"Mg2a", 0.5}, {"Si1a", 0.5}, {"O1a", 0.5}, {"O2a", 0.5}, {"O3a", 0.5}},
       {" Space group P N M A puts 11 of the 17 atoms of the file on atoms of their element before them," + images +
        "6 atoms stand for the cell; images left out: Mg1b, Mg1c, Mg1d of Mg1a; Mg2b, Mg2c, Mg2d of Mg2a; Si1b, Si1c, "
        "Si1d of Si1a; O1b of O1a; O3b of O3a"},
       {},
       {" Atoms that space group", " The atoms of the file list"}},
      {"a mixed rock-salt cell one image short", kAll, WriteListedAtoms("F m -3 m", "Fm-3m", mixed_salt),
       {{"Na1a", 0.5}, {"K1a", 0.5}, {"Cl1a", 1.0}},
       {" Space group F M 3 M puts 8 of the 11 atoms of the file on atoms of their element before them," + images +
        "3 atoms stand for the cell; images left out: Na1b, Na1c, Na1d of Na1a; K1b, K1c, K1d of K1a; Cl1b, Cl1c of "
        "Cl1a"},
       {},
       {" Atoms that space group", " The atoms of the file list"}},
      {"two Si 0.05 Angstrom apart under P -1", kAll,
       WriteListedAtoms("P -1", "P-1", {{"Si1", "Si", {0.1, 0.2, 0.3}}, {"Si2", "Si", {0.905, 0.8, 0.7}}}),
       {{"Si1", 1.0}, {"Si2", 1.0}},
       {" Atoms of one element closer than 0.5 Angstrom (under space group P -1): Si2 0.05 Angstrom from Si1"},
       {},
       {" Space group"}},
      {"two C 0.499 Angstrom apart under P 1", kAll,
       WriteListedAtoms("P 1", "P1", {{"C1", "C", {0.1, 0.2, 0.3}}, {"C2", "C", {0.1499, 0.2, 0.3}}}),
       {{"C1", 1.0}, {"C2", 1.0}},
       {" Atoms of one element closer than 0.5 Angstrom (under space group P 1): C2 0.499 Angstrom from C1"},
       {},
       {" Space group"}},
      {"an image 0.019 Angstrom off across a cell face", kAll,
       WriteListedAtoms("P -1", "P-1", {{"C1", "C", {0.1, 0.2, 0.0005}}, {"C2", "C", {0.9, 0.8, 0.0014}}}),
       {{"C1", 1.0}},
       {" Space group P -1 puts 1 of the 2 atoms of the file on atoms of their element before them," + images +
            "1 atom stands for the cell; images left out: C2 of C1",
        " Atoms of one element closer than 0.5 Angstrom (under space group P -1): C2 0.019 Angstrom from C1, taken as "
        "its image"},
       {},
       {}},
      // Two atoms give an index of three buckets along each axis, their faces at 1/3 and 2/3.
      {"an image 0.019 Angstrom off across a face between the index's buckets", kAll,
       WriteListedAtoms("P 1", "P1", {{"C1", "C", {0.3325, 0.5, 0.5}}, {"C2", "C", {0.3344, 0.5, 0.5}}}),
       {{"C1", 1.0}},
       {" Space group P 1 puts 1 of the 2 atoms of the file on atoms of their element before them," + images +
            "1 atom stands for the cell; images left out: C2 of C1",
        " Atoms of one element closer than 0.5 Angstrom (under space group P 1): C2 0.019 Angstrom from C1, taken as "
        "its image"},
       {},
       {}},
      {"an atom on two earlier kept atoms", kAll,
       WriteListedAtoms("P 1", "P1",
                        {{"C1", "C", {0.5, 0.5, 0.5}}, {"C2", "C", {0.503, 0.5, 0.5}}, {"C3", "C", {0.5015, 0.5, 0.5}}}),
       {{"C1", 1.0}, {"C2", 1.0}},
       {" Space group P 1 puts 1 of the 3 atoms of the file on atoms of their element before them," + images +
            "2 atoms stand for the cell; images left out: C3 of C1",
        " Atoms of one element closer than 0.5 Angstrom (under space group P 1): C2 0.03 Angstrom from C1; C3 0.015 "
        "Angstrom from C1, taken as its image"},
       {},
       {}},
      {"a coordinate beyond 1024 cells", kCif | kExpo,
       WriteListedAtoms("F m -3 m", "Fm-3m", {{"Si1", "Si", {2097152, 2097152, 2097152}}, {"Si2", "Si", {0.1, 0.2, 0.3}}}),
       {{"Si1", 1.0}, {"Si2", 1.0}},
       {" Atoms with a coordinate 1024 cells or more from the origin (or not a number) are weighed against no other "
        "atom: Si1"},
       {},
       {" Space group", " Atoms of one element"}},
      {"a copy 1000 cells away", kCif | kExpo,
       WriteListedAtoms("F m -3 m", "Fm-3m", {{"Si1", "Si", {1000.1, 0.2, 0.3}}, {"Si2", "Si", {0.1, 0.2, 0.3}}}),
       {{"Si1", 1.0}},
       {" Space group F M 3 M puts 1 of the 2 atoms of the file on atoms of their element before them," + images +
        "1 atom stands for the cell; images left out: Si2 of Si1"},
       {},
       {}},
  };
  using Import = int (*)(int, const PathText&);
  struct Format {
    int bit;
    Import import;
    const char* name;
    const char* shares;  // what the file calls its occupancies
  };
  const Format formats[] = {{kCif, ImportCIF, "CIF", ""},
                            {kShelx, ImportShelxIns, "SHELX", "SOF"},
                            {kExpo, ImportExpoOutput, "EXPO", "listed occupancy"}};
  // SHELX labels are read in lower case.
  const auto lower = [](std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
  };
  test::ScratchDir dir;
  for (const Case& c : cases) {
    for (const Format& format : formats) {
      if ((c.formats & format.bit) == 0) continue;
      SCOPED_TRACE(std::string(c.name) + " in " + format.name);
      ResetProjectState();
      const std::string& text = format.bit == kCif ? c.files.cif : format.bit == kShelx ? c.files.ins : c.files.listing;
      ConsoleCapture console;
      const int status = format.import(1, test::ScratchFile(dir, "place.txt", text));
      EXPECT_EQ(status, 0) << console.Text();
      EXPECT_EQ(g_phase_table.atom_count[1], static_cast<int>(c.kept.size())) << console.Text();
      for (std::size_t a = 1; a <= c.kept.size() && g_phase_table.atom_count[1] == static_cast<int>(c.kept.size()); ++a) {
        EXPECT_EQ(lower(g_atom_list.label[a].Str()), lower(c.kept[a - 1].label));
        EXPECT_NEAR(g_atom_list.params[a][4], c.kept[a - 1].occupancy, 1e-5) << c.kept[a - 1].label;
      }
      std::vector<std::string> lines;
      for (const std::string& l : console.Lines()) lines.push_back(lower(l));
      std::vector<std::string> expected = c.lines;
      if (format.bit != kCif) {
        for (std::string line : c.share_lines) {
          line.replace(line.find("%s"), 2, format.shares);
          expected.push_back(line);
        }
      } else {
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [&](const std::string& l) {
          return l.rfind(" the atoms of the file list", 0) == 0;
        })) << console.Text();
      }
      for (const std::string& line : expected) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), lower(line)), lines.end()) << line << "\n" << console.Text();
      }
      for (const std::string& start : c.absent) {
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [&](const std::string& l) {
          return l.rfind(lower(start), 0) == 0;
        })) << start << "\n" << console.Text();
      }
    }
  }
  ResetProjectState();
}

// An atom nearer than 0.5 Angstrom to an image of itself that does not lie on it is named with
// the distance and the atoms it puts in the cell, and kept as the file gives it, in each format:
// brucite's H on the mirror of P -3 m 1, 0.22 Angstrom from images under the threefold axis (6 H
// per cell), and atoms 0.05 to 0.499 Angstrom across the mirror of P 1 21/m 1 at occupancy 1 and
// 0.5; an atom less than 0.01 Angstrom off the mirror stands on it. The distances, multiplicities
// and shares are gemmi's (tools/make_self_image_reference.py).
TEST(ImportFrame, AtomsNearAnImageOfThemselvesAreNamed) {
  struct Case {
    std::string name, compact, library;
    std::array<double, 6> cell{};
    std::vector<ListedAtom> atoms;
    std::vector<std::string> near;  // "H1 0.22 Angstrom from an image of itself, putting 6 atoms in the cell"
  };
  std::vector<Case> cases;
  std::ifstream in(test::DataPath("import/self_image_reference.txt"));
  ASSERT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string tag;
    f >> tag;
    if (tag == "CASE") {
      Case c;
      std::string gemmi_symbol;
      f >> c.name >> gemmi_symbol >> c.compact >> c.library;
      for (double& v : c.cell) f >> v;
      std::replace(c.library.begin(), c.library.end(), '_', ' ');
      ASSERT_TRUE(f) << line;
      cases.push_back(c);
    } else if (tag == "ATOM") {
      ASSERT_FALSE(cases.empty());
      std::string name, distance, in_cell;
      ListedAtom atom;
      f >> name >> atom.label >> atom.element >> atom.xyz[0] >> atom.xyz[1] >> atom.xyz[2] >> atom.occupancy >>
          atom.share >> distance >> in_cell;
      ASSERT_TRUE(f) << line;
      cases.back().atoms.push_back(atom);
      if (distance != "-") {
        cases.back().near.push_back(atom.label + " " + distance + " Angstrom from an image of itself, putting " +
                                    in_cell + " atoms in the cell");
      }
    }
  }
  ASSERT_EQ(cases.size(), 5u);
  using Import = int (*)(int, const PathText&);
  const std::pair<Import, const char*> formats[] = {{ImportCIF, "CIF"}, {ImportShelxIns, "SHELX"}, {ImportExpoOutput, "EXPO"}};
  const auto lower = [](std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
  };
  test::ScratchDir dir;
  for (const Case& c : cases) {
    const ListedFiles files = WriteListedAtoms(c.compact, c.compact, c.atoms, c.cell);
    for (const auto& [import, format] : formats) {
      SCOPED_TRACE(c.name + " in " + format);
      ResetProjectState();
      const std::string& text = import == ImportCIF ? files.cif : import == ImportShelxIns ? files.ins : files.listing;
      ConsoleCapture console;
      ASSERT_EQ(import(1, test::ScratchFile(dir, "near.txt", text)), 0) << console.Text();
      EXPECT_EQ(g_phase_table.space_group[1].Str(), c.library);
      ASSERT_EQ(g_phase_table.atom_count[1], static_cast<int>(c.atoms.size()));
      for (std::size_t a = 1; a <= c.atoms.size(); ++a) {
        EXPECT_NEAR(g_atom_list.params[a][4], c.atoms[a - 1].occupancy, 1e-5) << c.atoms[a - 1].label;
      }
      std::vector<std::string> expected;
      if (!c.near.empty()) {
        std::string near;
        for (const std::string& entry : c.near) near += (near.empty() ? "" : "; ") + entry;
        expected.push_back(" Atoms of one element closer than 0.5 Angstrom (under space group " + c.library + "): " + near);
      }
      std::vector<std::string> lines;
      for (const std::string& l : console.Lines()) {
        if (!l.empty() && l.rfind(" * ", 0) != 0) lines.push_back(lower(l));  // status lines aside
      }
      for (std::string& l : expected) l = lower(l);
      EXPECT_EQ(lines, expected) << console.Text();
    }
  }
  ResetProjectState();
}

// A cell written out in origin choice 1 of P n n n under a symbol that names no origin, short
// only of the image of the last operator of the library's P N N N (of an atom at half occupancy
// on a general position): the atoms tell origin choice 1 in each format, and the shares of SHELX
// and EXPO stay shares, since the cell is not whole, so that the half-occupied atom on the
// twofold axis (share 0.25) takes half its site.
TEST(ImportFrame, CellInOriginChoiceOneShortOfTheLastImagesKeepsTheShares) {
  SymbolText symbol;
  symbol.Assign("P N N N");
  const int entry = FindOriginChoiceGroup(symbol);
  ASSERT_GT(entry, 0);
  std::array<float, 3> shift{};
  GetOriginShift(entry, shift[0], shift[1], shift[2]);
  // In the library's origin (origin choice 2): seven of the eight images of C1, the four of N1.
  std::vector<ListedAtom> atoms = ImagesOf("P N N N", {"C1", "C", {0.1, 0.2, 0.3}, 0.5}, 7);
  const std::vector<ListedAtom> axis = ImagesOf("P N N N", {"N1", "N", {0.1, 0.25, 0.25}, 0.5, 0.25}, 8);
  ASSERT_EQ(atoms.size(), 7u);
  ASSERT_EQ(axis.size(), 4u);
  atoms.insert(atoms.end(), axis.begin(), axis.end());
  for (ListedAtom& a : atoms) {
    for (std::size_t i = 0; i < 3; ++i) a.xyz[i] -= shift[i];
  }
  const ListedFiles files = WriteListedAtoms("P n n n", "Pnnn", atoms);
  using Import = int (*)(int, const PathText&);
  const std::pair<Import, const char*> formats[] = {{ImportCIF, "CIF"}, {ImportShelxIns, "SHELX"}, {ImportExpoOutput, "EXPO"}};
  test::ScratchDir dir;
  for (const auto& [import, format] : formats) {
    SCOPED_TRACE(format);
    ResetProjectState();
    const std::string& text = import == ImportCIF ? files.cif : import == ImportShelxIns ? files.ins : files.listing;
    ConsoleCapture console;
    ASSERT_EQ(import(1, test::ScratchFile(dir, "pnnn.txt", text)), 0) << console.Text();
    EXPECT_EQ(g_phase_table.space_group[1].Str(), "P N N N");
    test::ExpectPhaseAtoms({{"C1a", 0.1f, 0.2f, 0.3f, 0.5f}, {"N1a", 0.1f, 0.25f, 0.25f, 0.5f}});
    const std::vector<std::string> lines = console.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.ends_with("and the atoms of the file are a cell written out in origin choice 1, not in origin choice 2: "
                         "origin choice 1 taken");
    })) << console.Text();
    EXPECT_FALSE(test::HasLineStarting(console, " The atoms of the file list")) << console.Text();
    EXPECT_TRUE(test::HasLine(console, " Space group P N N N puts 9 of the 11 atoms of the file on atoms of their "
                                       "element before them, as their images: each place is kept once, 2 atoms stand "
                                       "for the cell; images left out: C1b, C1c, C1d, C1e, C1f, C1g of C1a; N1b, N1c, "
                                       "N1d of N1a") ||
                test::HasLine(console, " Space group P N N N puts 9 of the 11 atoms of the file on atoms of their "
                                       "element before them, as their images: each place is kept once, 2 atoms stand "
                                       "for the cell; images left out: c1b, c1c, c1d, c1e, c1f, c1g of c1a; n1b, n1c, "
                                       "n1d of n1a"))
        << console.Text();
  }
  ResetProjectState();
}

}  // namespace
}  // namespace torval
