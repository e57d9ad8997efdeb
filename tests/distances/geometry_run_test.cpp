/*
 * Drives the geometry calculation at several depths: whole runs that write a listing, the chain of
 * readers, position generation and distance search called step by step, and single pieces such as
 * the cell classifier and the neighbour sort. Results are compared with reference files, with
 * values worked out by hand and with exact listing or console text. The steps hand their results
 * on through global tables, so the helpers that call them load a record file, clear that state,
 * and read the cell before the symmetry and the symmetry before generating positions. Pointers to
 * local streams put into the global control block are taken out again before a helper returns.
 */
#include "distances/geometry_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "distances/distance_list.h"
#include "distances/distance_search.h"
#include "distances/geometry_input.h"
#include "distances/geometry_state.h"
#include "distances/geometry_symmetry.h"
#include "distances/position_generation.h"
#include "records/record_table.h"
#include "records/record_test_support.h"
#include "support/test_support.h"

namespace torval {
namespace {

using test::DataPath;
using test::ScratchDir;

// A failed Assign is reported as a test failure but does not stop the caller, since EXPECT_TRUE
// goes on and the text is returned as it is.
PathText MakePath(const std::filesystem::path& p) {
  PathText t;
  EXPECT_TRUE(t.Assign(p.string()));
  return t;
}

// One row of either side of the comparison: SearchPhase fills it from scratch records,
// LoadReference from D lines. SearchPhase initialises it by position, so the order of the fields
// matters.
struct Distance {
  std::string central, neighbour;
  float d = 0, esd = 0;
};
// The apex is c; a and b are the two ends. Swapping the ends gives the same angle, so both sides
// of a comparison are brought to a <= b before they are sorted.
struct Angle {
  std::string a, c, b;
  float theta = 0, esd = 0;
};

std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  // A text of blanks only must leave here: substr with npos as its start would throw.
  if (first == std::string_view::npos) return {};
  return std::string(TrimRight(s.substr(first)));
}

// Runs phase 1 of a record file through the CIF form of the pipeline and returns every
// distance of the scratch file, and the CIF text.
std::vector<Distance> SearchPhase(const std::filesystem::path& file, std::string* cif = nullptr) {
  EXPECT_GE(LoadRecordFile(file.string()), 1);
  // The tables are global and keep what an earlier phase or test left in them, so they are emptied
  // before the first reader runs.
  ClearGeometryState();
  std::ostringstream out;
  KaldenControl& k = g_kalden_control;
  k.output = &out;
  int phases = 0, error = 0;
  ReadGeometryLimits(GeometryForm::kCif, phases, 2, error);
  ReadGeometryAtoms(GeometryForm::kCif, phases, error);
  ReadGeometryCell(GeometryForm::kCif, error);
  // One error variable goes through all the readers; testing it here and again after the symmetry
  // tells a symmetry failure from an earlier one.
  EXPECT_EQ(error, 0);
  ReadGeometrySymmetry(GeometryForm::kCif, error);
  EXPECT_EQ(error, 0);
  GenerateAtomPositions(GeometryForm::kCif, 1);
  ScratchFile scratch;
  EXPECT_TRUE(scratch.Open(""));
  k.scratch = &scratch;
  SearchDistancesAngles(GeometryForm::kCif);
  std::vector<Distance> found;
  // Scratch records are read back one after another without a seek; neighbour_counts, indexed by
  // atom from 1, says how many belong to each atom, so its sum is the number of reads.
  for (int i = 1; i <= k.atom_count; ++i) {
    for (int e = 0; e < k.neighbour_counts[i]; ++e) {
      DistanceScratchRecord r;
      scratch.Read(r);
      found.push_back({r.central_label.Str(), r.neighbour_label.Str(), r.distance, r.distance_esd});
    }
  }
  EXPECT_FALSE(scratch.Failed());
  // Both pointers refer to locals of this function; left in the global control block they would
  // dangle after the return.
  k.scratch = nullptr;
  k.output = nullptr;
  if (cif != nullptr) *cif = out.str();
  return found;
}

// The angle lines of a listing in its short form.
std::vector<Angle> ParseAngles(const std::string& listing) {
  std::vector<Angle> angles;
  std::istringstream in(listing);
  std::string line;
  // Distance lines also carry an e.s.d. in parentheses, so the form of a line is not enough to
  // know an angle; the section headings switch this flag on and off.
  bool in_angles = false;
  while (std::getline(in, line)) {
    if (line.find("* Angles *") != std::string::npos) in_angles = true;
    if (line.find("* Distances *") != std::string::npos) in_angles = false;
    if (!in_angles || line.find(" (") == std::string::npos || line.size() < 40) continue;
    // With the parentheses turned into blanks, a value and its e.s.d. such as "90.000 (0.002)"
    // read as two plain numbers.
    std::replace(line.begin(), line.end(), '(', ' ');
    std::replace(line.begin(), line.end(), ')', ' ');
    std::istringstream f(line);
    Angle a;
    f >> a.a >> a.c >> a.b >> a.theta >> a.esd;
    // A line that does not yield three labels and two numbers leaves the stream failed and is
    // dropped; this keeps out headings that pass the test above.
    if (f) angles.push_back(a);
  }
  return angles;
}

std::string ReadText(const std::filesystem::path& p) { return test::ReadFileBytes(p); }

// Reads the reference file word by word: # starts a remark to the end of its line, D a distance,
// and any other word an angle. Results go out through parameters because the ASSERT needs a void
// function. That ASSERT leaves only this helper, so after a missing file the caller goes on with
// empty lists.
void LoadReference(const std::string& name, std::vector<Distance>& distances, std::vector<Angle>& angles) {
  std::ifstream in(DataPath("distances/" + name + "_reference.txt"));
  ASSERT_TRUE(in) << name;
  std::string kind;
  while (in >> kind) {
    if (kind == "#") {
      std::string rest;
      std::getline(in, rest);
    } else if (kind == "D") {
      Distance d;
      in >> d.central >> d.neighbour >> d.d >> d.esd;
      distances.push_back(d);
    } else {
      Angle a;
      in >> a.a >> a.c >> a.b >> a.theta >> a.esd;
      // The ends are put in alphabetical order, as the test does with those from the listing: Si
      // and O become O and Si.
      if (a.a > a.b) std::swap(a.a, a.b);
      angles.push_back(a);
    }
  }
}

// Distances, angles and their e.s.d.s of four structures against the reference computation
// (symmetry from gemmi, brute-force search and numerical error propagation in double).
TEST(GeometryRun, MatchesTheReferenceComputation) {
  ConsoleCapture console;
  for (const std::string name : {"nacl", "quartz", "corundum", "ortho_esd"}) {
    SCOPED_TRACE(name);
    std::vector<Distance> ref_d;
    std::vector<Angle> ref_a;
    LoadReference(name, ref_d, ref_a);
    std::vector<Distance> found = SearchPhase(DataPath("distances/" + name + ".rec"));
    // This has to stop the test on a mismatch, because the loop below indexes ref_d by the size of
    // found.
    ASSERT_EQ(found.size(), ref_d.size());
    // The search and the reference list contacts in their own orders. Sorting by labels and then
    // by distance brings the same contact to the same index in both.
    const auto order = [](const Distance& x, const Distance& y) {
      if (x.central != y.central) return x.central < y.central;
      if (x.neighbour != y.neighbour) return x.neighbour < y.neighbour;
      return x.d < y.d;
    };
    std::sort(found.begin(), found.end(), order);
    std::sort(ref_d.begin(), ref_d.end(), order);
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].central, ref_d[i].central);
      EXPECT_EQ(found[i].neighbour, ref_d[i].neighbour);
      EXPECT_NEAR(found[i].d, ref_d[i].d, 2e-4) << found[i].central << "-" << found[i].neighbour;
      // The tolerance is 0.2 % of the reference plus a floor of 1e-6, so that a reference of zero
      // still leaves room for rounding. For 0.0015 it is 1e-6 + 3e-6 = 4e-6.
      EXPECT_NEAR(found[i].esd, ref_d[i].esd, 1e-6 + 2e-3 * ref_d[i].esd) << found[i].central << "-" << found[i].neighbour;
    }

    ScratchDir dir;
    // The scratch records read by SearchPhase give distances only, so the angles come from a full
    // run of the same file and are parsed from its listing.
    ASSERT_EQ(RunKalden(MakePath(DataPath("distances/" + name + ".rec")), MakePath(dir / "out.dis"), 2), 0);
    std::vector<Angle> angles = ParseAngles(ReadText(dir / "out.dis"));
    // The swap must come before the sort, because the end labels are sort keys.
    for (auto& a : angles) {
      if (a.a > a.b) std::swap(a.a, a.b);
    }
    ASSERT_EQ(angles.size(), ref_a.size());
    const auto angle_order = [](const Angle& x, const Angle& y) {
      if (x.c != y.c) return x.c < y.c;
      if (x.a != y.a) return x.a < y.a;
      if (x.b != y.b) return x.b < y.b;
      return x.theta < y.theta;
    };
    std::sort(angles.begin(), angles.end(), angle_order);
    std::sort(ref_a.begin(), ref_a.end(), angle_order);
    for (std::size_t i = 0; i < angles.size(); ++i) {
      EXPECT_EQ(angles[i].c, ref_a[i].c);
      EXPECT_NEAR(angles[i].theta, ref_a[i].theta, 0.002) << angles[i].a << "-" << angles[i].c << "-" << angles[i].b;
      EXPECT_NEAR(angles[i].esd, ref_a[i].esd, 0.0015) << angles[i].a << "-" << angles[i].c << "-" << angles[i].b;
    }
    // The scratch file is never left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    // The one file is out.dis: the record file is read from the data directory, so a second entry
    // here would be a leftover of the run.
    EXPECT_EQ(files, 1);
  }
}

// Na at 0,0,0 and Cl at 1/2,1/2,1/2 in a cubic cell: Na-Cl = a/2 and, with a tied cell and
// no coordinate e.s.d.s, its e.s.d. is sigma(a)/2 by hand.
TEST(GeometryRun, RockSaltDistanceAndEsdByHand) {
  ConsoleCapture console;
  const std::vector<Distance> found = SearchPhase(DataPath("distances/nacl.rec"));
  int na_cl = 0;
  for (const auto& d : found) {
    if (d.central == "Na" && d.neighbour == "Cl") {
      ++na_cl;
      // By the rule above, 2.8201 stands for a = 5.6402, and the e.s.d. of 0.0001 for sigma(a) =
      // 0.0002.
      EXPECT_NEAR(d.d, 2.8201f, 1e-5f);
      EXPECT_NEAR(d.esd, 0.0001f, 1e-7f);
    }
  }
  // Each Na has Cl at plus and minus a/2 along the three axes, which makes six contacts.
  EXPECT_EQ(na_cl, 6);
}

TEST(GeometryRun, CifLoopsOfRockSalt) {
  ConsoleCapture console;
  std::ostringstream cif;
  WriteCifGeometry(MakePath(DataPath("distances/nacl.rec")), cif);
  const std::string text = cif.str();
  // The column names are searched as one string because their order matters: the values of a CIF
  // loop are matched to the names by position.
  EXPECT_NE(text.find("\nloop_\n_geom_angle_atom_site_label_1\n_geom_angle_atom_site_label_2\n"
                      "_geom_angle_atom_site_label_3\n_geom_angle\n_geom_angle_site_symmetry_1\n"
                      "_geom_angle_site_symmetry_3\n_geom_angle_publ_flag\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nloop_\n_geom_bond_atom_site_label_1\n_geom_bond_atom_site_label_2\n"
                      "_geom_bond_distance\n_geom_bond_site_symmetry_2\n_geom_bond_publ_flag\n"),
            std::string::npos);
  // Every Na-Cl bond; the e.s.d. 0.0001 has the leading digit 1 and so gets two digits.
  std::istringstream in(text);
  std::string line;
  int bonds = 0, angles = 0;
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line. In 2.82010(10) the e.s.d.
    // counts units of the last decimal, 10 x 0.00001 = 0.0001, which is why the distance is
    // written with five decimals.
    if (line.rfind("Na Cl 2.82010(10) ", 0) == 0) {
      ++bonds;
      EXPECT_EQ(line.size(), 60u);
      // The last column is the publication flag; a question mark is CIF's sign for an unknown
      // value.
      EXPECT_EQ(Trim(line).substr(Trim(line).size() - 2), " ?");
    }
    if (line.rfind("Cl Na Cl 90.000 ", 0) == 0 || line.rfind("Cl Na Cl 180.000 ", 0) == 0) ++angles;
  }
  EXPECT_EQ(bonds, 6);
  // Six Cl around one Na make 6 x 5 / 2 = 15 pairs, so the count also shows that no angle is
  // listed a second time with its ends exchanged.
  EXPECT_EQ(angles, 15);  // 12 right angles and 3 straight ones around Na
  EXPECT_EQ(text.substr(text.size() - 2), " \n");
}

TEST(GeometryRun, ListingFrameOfOnePhase) {
  ConsoleCapture console;
  ScratchDir dir;
  ASSERT_EQ(RunKalden(MakePath(DataPath("distances/quartz.rec")), MakePath(dir / "q.dis"), 2), 0);
  const std::string text = ReadText(dir / "q.dis");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Stops the test when the listing is too short, since fixed line numbers are indexed below.
  ASSERT_GT(lines.size(), 30u);
  EXPECT_EQ(lines[0].substr(0, 58), std::string(52, ' ') + "KALDEN");
  EXPECT_EQ(lines[0].size(), 72u);
  // The title stands after three blanks in a field of 60 characters: 38 of text and 22 blanks.
  EXPECT_EQ(lines[1], "   Quartz (origin shifted by 2/3 along c)" + std::string(22, ' '));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "   Maximum number of atoms is   500");
  EXPECT_EQ(lines[4], "   Distances calculated within the range 0.00 - 3.20 A");
  EXPECT_EQ(lines[5], "   Angles calculated within the range    0.00 - 1.70 A");
  // With a single phase there is no phase banner; the test with two phases below expects one for
  // each.
  EXPECT_EQ(text.find("PHASE NO."), std::string::npos);
  // The volume follows from the cell as a x a x c x sin(120°): 4.9134 x 4.9134 x 5.4052 x 0.866025
  // = 113.0073.
  EXPECT_NE(text.find("\n   Cell parameters\n   ===============\n\n    4.9134    4.9134    5.4052    90.000    90.000   120.000\n"
                      "    0.0000    0.0000    0.0000     0.000     0.000     0.000\n   Cell volume =  113.007339\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n   Symmetry information\n   ====================\n\n   Hexagonal      \n\n"), std::string::npos);
  EXPECT_NE(text.find("\n   Space group symbol: P 32 2 1            \n\n   The symmetry operations are:\n\n    1  'x,y,z'\n"),
            std::string::npos);
  EXPECT_NE(text.find("       Si       0.46970(.00000)   0.00000(.00000)   0.66667(.00000)   1.00000   0.50000\n"),
            std::string::npos);
  EXPECT_NE(text.find(" atom1  atom2        distance       code1   code2\n"), std::string::npos);
  // Modes 1 and 3.
  ASSERT_EQ(RunKalden(MakePath(DataPath("distances/quartz.rec")), MakePath(dir / "q.dis"), 1), 0);
  // The runs share the name q.dis, so each listing is read before the next run replaces it.
  const std::string mode1 = ReadText(dir / "q.dis");
  // Mode 1 must drop both traces of the angles, the range line at the top and the section itself.
  EXPECT_EQ(mode1.find("Angles calculated"), std::string::npos);
  EXPECT_EQ(mode1.find("* Angles *"), std::string::npos);
  ASSERT_EQ(RunKalden(MakePath(DataPath("distances/quartz.rec")), MakePath(dir / "q.dis"), 3), 0);
  const std::string mode3 = ReadText(dir / "q.dis");
  EXPECT_NE(mode3.find(std::string(52, ' ') + "* Distances *\n"), std::string::npos);
  EXPECT_NE(mode3.find(std::string(54, ' ') + "* Angles *\n"), std::string::npos);
}

TEST(GeometryRun, PhaseBannersAndFailures) {
  ConsoleCapture console;
  ScratchDir dir;
  // There are two PHNA, SPGR, XYZ and CELL records but only one PHTI, which goes to phase 1; phase
  // 2 is therefore the case without a title. The lines end with CR LF here and with a bare LF in
  // the files below, so both endings are covered.
  const std::string two =
      "TITL      Two phases\r\nJOBT         0    1    2\r\nPHTI      Oxide\r\nPHNA         1\r\nPHNA         1\r\n"
      "SPGR      P 1\r\nSPGR      P 1\r\nXYZ       A     1  0.1      0.1      0.1      1.0  1.0\r\n"
      "XYZ       B     1  0.2      0.2      0.2      1.0  1.0\r\nCELL      3.0 4.0 5.0\r\nCELL      3.0 4.0 5.0\r\nEND\r\n";
  ASSERT_TRUE(test::WriteFileBytes(dir / "two.rec", two));
  ASSERT_EQ(RunKalden(MakePath(dir / "two.rec"), MakePath(dir / "two.dis"), 2), 0);
  const std::string text = ReadText(dir / "two.dis");
  // The frame is as wide as its banner: 18 characters around the title plus the title, 18 + 5 = 23
  // for "Oxide" and 18 + 14 = 32 for "untitled phase".
  EXPECT_NE(text.find("\n\n   " + std::string(23, '*') + "\n\n   * PHASE NO.  1: Oxide *\n\n   " + std::string(23, '*') + "\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n   * PHASE NO.  2: untitled phase *\n\n   " + std::string(32, '*') + "\n"), std::string::npos);
  // An atom with its own copy one cell along a (3.0 Å) within the 3.2 Å limit: codes 1655, 1455.
  ASSERT_TRUE(test::WriteFileBytes(dir / "short.rec",
                                   "DIST      3.2\nSPGR      P 1\nXYZ       A     1  0.1      0.1      0.1      1.0  1.0\n"
                                   "CELL      3.0 4.0 5.0\nEND\n"));
  ASSERT_EQ(RunKalden(MakePath(dir / "short.rec"), MakePath(dir / "short.dis"), 2), 0);
  const std::string shortlist = ReadText(dir / "short.dis");
  // A code is the operator number followed by 5 plus the cell shift along each axis, so 1555 is
  // the atom itself and 1455 the copy at -1 along a. The copies along b and c, 4.0 and 5.0 Å away,
  // lie beyond the limit.
  EXPECT_NE(shortlist.find("   A      A       3.0000 (0.0000)    1555    1455\n"), std::string::npos);
  EXPECT_NE(shortlist.find("   A      A       3.0000 (0.0000)    1555    1655\n"), std::string::npos);

  // Failures: no CELL record, no symmetry, a missing project, a missing list entry.
  ASSERT_TRUE(test::WriteFileBytes(dir / "nocell.rec", "SPGR      P 1\nXYZ       A     1  0.1 0.1 0.1 1.0 1.0\nEND\n"));
  // Cleared before each failing run, so that a message found afterwards can only come from that
  // run.
  console.Clear();
  EXPECT_EQ(RunKalden(MakePath(dir / "nocell.rec"), MakePath(dir / "nocell.dis"), 2), 1);
  EXPECT_NE(console.Text().find(" CELL record missing"), std::string::npos);
  // A run that fails on its records still leaves a listing file behind.
  EXPECT_TRUE(std::filesystem::exists(dir / "nocell.dis"));
  ASSERT_TRUE(test::WriteFileBytes(dir / "nosym.rec", "CELL      3.0 4.0 5.0\nEND\n"));
  console.Clear();
  EXPECT_EQ(RunKalden(MakePath(dir / "nosym.rec"), MakePath(dir / "nosym.dis"), 2), 1);
  EXPECT_NE(console.Text().find("LATT or SPGR missing"), std::string::npos);
  console.Clear();
  EXPECT_EQ(RunKalden(MakePath(dir / "missing.rec"), MakePath(dir / "m.dis"), 2), 1);
  EXPECT_NE(console.Text().find(" Error opening project file "), std::string::npos);
  // A list run: a missing project is skipped, a name without a point gets ".rec".
  ASSERT_TRUE(test::WriteFileBytes(dir / "all.mlt", (dir / "nothere.rec").string() + "\n" + (dir / "short").string() + "\n"));
  // The status is 0 although the first entry does not exist: one missing project does not fail a
  // list run.
  EXPECT_EQ(RunKalden(MakePath(dir / "all.mlt"), MakePath(dir / "all.dis"), 2), 0);
  // Code 1655 appears only if the second entry, written as "short", was opened as short.rec and
  // calculated.
  EXPECT_NE(ReadText(dir / "all.dis").find("1655"), std::string::npos);
  // The extension Mlt is no list: the file is read as a (useless) record file.
  std::filesystem::copy_file(dir / "all.mlt", dir / "all.Mlt");
  EXPECT_EQ(RunKalden(MakePath(dir / "all.Mlt"), MakePath(dir / "all2.dis"), 2), 1);
  // A listing that cannot be written names the file and the system's reason; an old one stays.
  std::filesystem::create_directory(dir / "folder.dis");
  console.Clear();
  EXPECT_EQ(RunKalden(MakePath(dir / "short.rec"), MakePath(dir / "folder.dis"), 2), 1);
  EXPECT_EQ(console.Lines().back(),
            " Error opening kalden list file " + (dir / "folder.dis").string() + ": it is a folder");
  ASSERT_TRUE(test::WriteFileBytes(dir / "full.dis", "old\n"));
  {
    // The limit makes the write fail once the file passes 100 bytes. The inner scope lifts it
    // again before the checks below.
    test::FileSizeLimit limit(100);
    EXPECT_EQ(RunKalden(MakePath(dir / "short.rec"), MakePath(dir / "full.dis"), 2), 1);
  }
  EXPECT_EQ(console.Lines().back(),
            " Error writing kalden list file " + (dir / "full.dis").string() + ": File too large");
  // The old text is shorter than the limit, so a listing written straight over the file would have
  // changed it even though the run failed.
  EXPECT_EQ(ReadText(dir / "full.dis"), "old\n");
}

TEST(GeometrySymmetry, CrystalSystemsByExactComparison) {
  struct Case {
    std::array<float, 6> cell;
    int system;
  };
  // Edges and angles are compared without a tolerance: 5.0001 against 5 already gives orthorhombic
  // where equal edges give tetragonal. With three equal edges, angles of 75 give rhombohedral and
  // angles of 90 cubic.
  const Case cases[] = {
      {{5, 5, 5, 90, 90, 90}, kCubic},         {{5, 5, 5, 75, 75, 75}, kRhombohedral},
      {{5, 5, 5, 90, 90, 120}, kCubic},        {{5, 5, 7, 90, 90, 120}, kHexagonal},
      {{5, 5, 7, 90, 90, 90}, kTetragonal},    {{5, 6, 7, 90, 100, 90}, kMonoclinic},
      {{5, 6, 7, 100, 90, 90}, kTriclinic},    {{5, 6, 7, 90, 95, 100}, kMonoclinic},
      {{5.0001f, 5, 7, 90, 90, 90}, kOrthorhombic},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyGeometryCell(c.cell), c.system);
}

// Runs the symmetry reader on a record text holding CELL, LATT and SYMM records.
int BuildFromRecords(const std::string& records, std::string* listing = nullptr) {
  ScratchDir dir;
  EXPECT_TRUE(test::WriteFileBytes(dir / "s.rec", records + "END\n"));
  EXPECT_GE(LoadRecordFile((dir / "s.rec").string()), 1);
  ClearGeometryState();
  std::ostringstream out;
  g_kalden_control.output = &out;
  int error = 0;
  ReadGeometryCell(GeometryForm::kCif, error);
  // The cell has to be read first, because the meaning of lattice R depends on it: 90, 90, 120
  // gives hexagonal axes with centring, 80, 80, 80 rhombohedral axes without. The listing form is
  // used so that the symmetry text reaches `out`.
  ReadGeometrySymmetry(GeometryForm::kListing, error);
  // `out` ends with this function, so the global pointer to it is taken back.
  g_kalden_control.output = nullptr;
  if (listing != nullptr) *listing = out.str();
  return error;
}

TEST(GeometrySymmetry, LatticeAndSymmetryRecords) {
  ConsoleCapture console;
  // A reference, not a copy: it shows the table as each BuildFromRecords call below leaves it.
  const GeometryOperators& o = g_geometry_operators;
  std::string listing;
  EXPECT_EQ(BuildFromRecords("CELL      5 6 7\nLATT      P,N\nSYMM      X,Y,Z\n", &listing), 0);
  EXPECT_EQ(o.operator_count, 1);
  EXPECT_NE(listing.find("   Unitcell =  Primitive\n   Non-centrosymmetric\n"), std::string::npos);
  EXPECT_NE(listing.find("\n     1 Symmetry records read\n\n     1 Symmetry operations generated\n"), std::string::npos);

  EXPECT_EQ(BuildFromRecords("CELL      5 6 7\nLATT      P,CE\nSYMM      X,Y,Z\n"), 0);
  ASSERT_EQ(o.operator_count, 2);
  // Operators, rows and columns are counted from 1. Operator 2 is the inverted copy of X,Y,Z, so
  // its diagonal is -1.
  EXPECT_EQ(o.rotation[2][1][1], -1.0f);
  EXPECT_EQ(o.translation[2][1], 0.0f);

  // I centring: the centred copy's translations are reduced into [0, 1).
  EXPECT_EQ(BuildFromRecords("CELL      5 5 7\nLATT      I,N\nSYMM      X,Y,Z-1/4\n", &listing), 0);
  ASSERT_EQ(o.operator_count, 2);
  // Z-1/4 is read as -3 twelfths, reduced to -1/4 with its sign kept, and the operator from the
  // record stays that way. Its centred copy gets -1/4 + 1/2 = 1/4 along z and 0 + 1/2 along x.
  EXPECT_FLOAT_EQ(o.translation[1][3], -0.25f);
  EXPECT_FLOAT_EQ(o.translation[2][3], 0.25f);
  EXPECT_FLOAT_EQ(o.translation[2][1], 0.5f);
  EXPECT_NE(listing.find("   Crystal system = tetragonal                      \n"
                         "   Unitcell =  I-centered        1/2,1/2,1/2 \n   Non-centrosymmetric\n"),
            std::string::npos);

  // R on hexagonal axes: two centred blocks with the single-precision thirds.
  EXPECT_EQ(BuildFromRecords("CELL      5 5 7 90 90 120\nLATT      R,N\nSYMM      X,Y,Z\n", &listing), 0);
  ASSERT_EQ(o.operator_count, 3);
  // These are exact comparisons: 0.33333331f is one step below the float nearest to 1/3, and
  // together with 0.66666669f it makes exactly 1.
  EXPECT_EQ(o.translation[2][1], 0.33333331f);
  EXPECT_EQ(o.translation[2][2], 0.66666669f);
  EXPECT_NE(listing.find("   Crystal system = trigonal           hexagonalaxes\n"), std::string::npos);
  // R on rhombohedral axes: no centring.
  EXPECT_EQ(BuildFromRecords("CELL      5 5 5 80 80 80\nLATT      R,N\nSYMM      X,Y,Z\n", &listing), 0);
  EXPECT_EQ(o.operator_count, 1);
  EXPECT_NE(listing.find("   Unitcell =  Rhombohedral\n"), std::string::npos);

  // F, centrosymmetric, 24 records: 192 operators in blocks of 48.
  std::string f = "CELL      5 5 5\nLATT      F,CE\n";
  // The records repeat X,Y,Z because only the number and the order of the generated operators
  // matter here.
  for (int i = 0; i < 24; ++i) f += "SYMM      X,Y,Z\n";
  EXPECT_EQ(BuildFromRecords(f), 0);
  // 24 records x 2 for the centre x 4 for F = 192. Operators 1 to 24 come from the records and 25
  // to 48 are their inverted copies; 49 and 97 start the next blocks of 48, each with its own
  // centring translation.
  ASSERT_EQ(o.operator_count, 192);
  EXPECT_EQ(o.rotation[25][1][1], -1.0f);
  EXPECT_EQ(o.translation[49][1], 0.0f);
  EXPECT_EQ(o.translation[49][2], 0.5f);
  EXPECT_EQ(o.translation[97][1], 0.5f);
  EXPECT_EQ(o.translation[97][2], 0.0f);
  // Twice as many records would overflow the table: refused, the previous operators kept.
  std::string g = "CELL      5 5 5\nLATT      F,CE\n";
  // 48 x 2 x 4 = 384 operators would be needed, twice the 192 of the case above.
  for (int i = 0; i < 48; ++i) g += "SYMM      X,Y,Z\n";
  console.Clear();
  EXPECT_EQ(BuildFromRecords(g), 1);
  EXPECT_EQ(o.operator_count, 0);  // state cleared by the helper; nothing written past the table
  EXPECT_NE(console.Text().find("Too many symmetry operations"), std::string::npos);
  // An operator that holds no finite number refuses the phase, named.
  console.Clear();
  // A number of 45 nines is finite as a double but beyond the largest float, about 3.4e38, so the
  // coefficient becomes infinite and is refused. The operator has 51 characters and so fits whole
  // into a record's 70.
  EXPECT_EQ(BuildFromRecords("CELL      5 6 7\nLATT      P,N\nSYMM      X,Y,Z\nSYMM      -X," +
                             std::string(45, '9') + "Y,Z\n"),
            1);
  EXPECT_NE(console.Text().find("holds a number that is not finite: not read"), std::string::npos) << console.Text();
  // So does one with a piece that does not read, naming the piece and the record.
  console.Clear();
  EXPECT_EQ(BuildFromRecords("CELL      5 6 7\nLATT      P,N\nSYMM      X,Y,Z\nSYMM      -X,Y+1/2,-Z+Q\n"), 1);
  EXPECT_EQ(console.Lines(), (std::vector<std::string>{
                                 " Cannot read 'Q' in symmetry operator -X,Y+1/2,-Z+Q: not read",
                                 " line 4, SYMM: \"SYMM      -X,Y+1/2,-Z+Q\": not a symmetry operator",
                             }));
}

// Reads the phase of a record text (END added) and generates its positions; the status of
// the readers.
int GeneratePositions(const std::string& records) {
  // Takes the same steps as SearchPhase but stops before the distance search, so that a test can
  // look at g_geometry_positions directly.
  ScratchDir dir;
  EXPECT_TRUE(test::WriteFileBytes(dir / "p.rec", records + "END\n"));
  EXPECT_GE(LoadRecordFile((dir / "p.rec").string()), 1);
  ClearGeometryState();
  int phases = 0, error = 0;
  ReadGeometryLimits(GeometryForm::kCif, phases, 2, error);
  ReadGeometryAtoms(GeometryForm::kCif, phases, error);
  ReadGeometryCell(GeometryForm::kCif, error);
  ReadGeometrySymmetry(GeometryForm::kCif, error);
  // Positions are built from the operators, so nothing is generated when a reader has failed; the
  // callers stop on the returned status.
  if (error == 0) GenerateAtomPositions(GeometryForm::kCif, 1);
  return error;
}

TEST(PositionGeneration, IntoTheCellAndDuplicates) {
  ConsoleCapture console;
  ASSERT_EQ(GeneratePositions("SPGR      P -1\nXYZ       A     1  0.0      0.0      0.0      1.0  1.0\n"
                              "XYZ       B     1  1.0      -0.3     2.4      1.0  1.0\nCELL      5 6 7 80 85 95\n"),
            0);
  const GeometryPositions& p = g_geometry_positions;
  EXPECT_EQ(p.x[1], 0.0f);
  // P -1 has two operators, so images 1 and 2 belong to A and 3 and 4 to B. A duplicate keeps its
  // slot and is marked in x, which leaves the numbering of later images unchanged.
  EXPECT_EQ(p.x[2], kDuplicatePosition);  // the inversion of the origin repeats it
  EXPECT_FLOAT_EQ(p.x[3], 0.0f);
  // The shift is the number of cells added: x = 1.0 becomes 0.0 with -1, y = -0.3 becomes 0.7 with
  // +1.
  EXPECT_EQ(p.shift[3][1], -1);
  EXPECT_FLOAT_EQ(p.y[3], 0.7f);
  EXPECT_EQ(p.shift[3][2], 1);
  // 2.4 - 1 = 1.4 stays outside the cell, because a coordinate is moved by at most one cell.
  EXPECT_FLOAT_EQ(p.z[3], 1.4f);  // one step only
  EXPECT_EQ(p.shift[3][3], -1);
}

// A site that an operator maps onto itself up to a whole cell, as quartz's Si at x, 0, 2/3
// (written 0.66667) under -x, -x+y, -z+2/3 and -x+y, -x, z+1/3, whose images land at z just
// below 1 and just above 0: the second image is a duplicate, so that each Si-O bond is
// listed once.
TEST(PositionGeneration, ImagesThatMeetAcrossTheCellEdgeAreDuplicates) {
  ConsoleCapture console;
  ASSERT_EQ(GeneratePositions("SPGR      P 32 2 1\nXYZ       Si   14  0.4697   0.0      0.66667  1.0  1.0\n"
                              "CELL      4.9134    4.9134    5.4052    90        90        120\n"),
            0);
  const GeometryPositions& p = g_geometry_positions;
  // One atom and the six operators of P 32 2 1 give six images; duplicates are counted among them.
  ASSERT_EQ(p.generated, 6);
  int sites = 0;
  for (int q = 1; q <= 6; ++q) sites += p.x[q] != kDuplicatePosition ? 1 : 0;
  // Each site is reached by two operators, 6 / 2 = 3. For the pair described above, z is 2/3 -
  // 0.66667 = -0.0000033, moved to 0.9999967, and 0.66667 + 1/3 = 1.0000033, moved to 0.0000033.
  // The two meet only if the comparison looks across the cell edge.
  EXPECT_EQ(sites, 3);  // the three Si sites of the cell
}

TEST(DistanceList, ExchangeSortOfEqualDistances) {
  NeighbourTable t;
  const char* labels[] = {"A", "B", "C", "D"};
  const float d[] = {2.0f, 1.5f, 2.0f, 1.5f};
  t.count = 4;
  for (int i = 0; i < 4; ++i) {
    // The table is filled from entry 1, hence the i + 1.
    t.entries[i + 1].label.Assign(labels[i]);
    t.entries[i + 1].distance = d[i];
  }
  // The expected order is that of an exchange sort that swaps only for a strictly smaller
  // distance: ABCD becomes BACD when B passes A, then BDCA when D passes A. The two at 2.0 end as
  // C, A, whereas a stable sort would give BDAC, so replacing the algorithm would change the order
  // of equal distances.
  SortNeighbourTable(t);
  std::string order;
  for (int i = 1; i <= 4; ++i) order += t.entries[i].label.Str();
  EXPECT_EQ(order, "BDCA");
}

}  // namespace
}  // namespace torval
