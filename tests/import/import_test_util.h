// Helpers of the import tests: fixture paths, scratch files and the status lines logged.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "records/fixed_text.h"
#include "support/test_support.h"
#include "project/project.h"

namespace torval::test {

inline PathText PathOf(const std::filesystem::path& path) {
  PathText text;
  text.Assign(path.string());
  return text;
}

// The bytes of a string literal, embedded NULs included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// A file `name` in the scratch directory holding `bytes`.
inline PathText ScratchFile(const ScratchDir& dir, std::string_view name, std::string_view bytes) {
  const auto path = dir / name;
  WriteFileBytes(path, bytes);
  return PathOf(path);
}

// The texts of the timestamped status lines (" * date   time     text") written.
inline std::vector<std::string> StatusTexts(const ConsoleCapture& capture) {
  std::vector<std::string> out;
  for (const std::string& line : capture.Lines()) {
    if (line.rfind(" * ", 0) == 0 && line.size() > 26) out.push_back(line.substr(26));
  }
  return out;
}

// Files an import cannot open, each with the end of the line that names it and says why: a
// missing file, a folder, an empty file, and a file named with a '/' at its end (which names a
// folder), in the scratch directory.
struct UnopenableFile {
  PathText path;
  std::string why;
};
inline std::vector<UnopenableFile> UnopenableFiles(const ScratchDir& scratch, std::string_view extension) {
  const std::filesystem::path dir = scratch.path();
  const std::string missing = "missing" + std::string(extension);
  const std::string empty = "empty" + std::string(extension);
  const std::string file = "file" + std::string(extension);
  ScratchFile(scratch, file, "a file\n");
  return {
      {PathOf(dir / missing), missing + " in " + dir.string() + ": there is no such file"},
      {PathOf(dir), dir.filename().string() + " in " + dir.parent_path().string() + ": it is a folder"},
      {ScratchFile(scratch, empty, ""), empty + " in " + dir.string() + ": it is empty"},
      {PathOf((dir / file).string() + "/"),
       file + "/ in " + dir.string() + ": it ends in '/', which names a folder, but it is a file"},
  };
}

inline bool HasLine(const ConsoleCapture& capture, std::string_view text) {
  const auto lines = capture.Lines();
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

inline bool HasStatus(const ConsoleCapture& capture, std::string_view text) {
  const auto texts = StatusTexts(capture);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Reference data written by tools/make_import_reference.py.
struct ReferenceAtom {
  std::string label;
  int element = 0;
  std::vector<double> values;  // x, y, z, occupancy, B, b11, b22, b33, b12, b13, b23
};
struct ReferenceStructure {
  std::string file;
  std::vector<double> cell;
  int operators = 0;
  std::vector<ReferenceAtom> atoms;
};

inline std::vector<ReferenceStructure> LoadImportReference() {
  std::vector<ReferenceStructure> out;
  std::ifstream in(DataPath("import/cif_reference.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "FILE") {
      out.emplace_back();
      fields >> out.back().file;
    } else if (out.empty()) {
      continue;
    } else if (tag == "CELL") {
      double v = 0;
      while (fields >> v) out.back().cell.push_back(v);
    } else if (tag == "OPERATORS") {
      fields >> out.back().operators;
    } else if (tag == "ATOM") {
      ReferenceAtom atom;
      fields >> atom.label >> atom.element;
      double v = 0;
      while (fields >> v) atom.values.push_back(v);
      out.back().atoms.push_back(atom);
    }
  }
  return out;
}

// An atom a phase should hold: label (compared without regard to case, as SHELX lower-cases
// it), position and occupancy.
struct ExpectedAtom {
  std::string label;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float occupancy = 1.0f;
};

// The six atoms of forsterite's asymmetric unit in P n m a, each the first of its orbit in the
// whole-cell fixtures olivine_cell.cif, .ins and .out and labelled as they label it
// (tools/make_whole_cell_fixtures.py).
inline std::vector<ExpectedAtom> OlivineFirstOfEachOrbit() {
  return {{"Mg1a", 0.0f, 0.0f, 0.0f},          {"Mg2a", 0.2774f, 0.25f, 0.9915f}, {"Si1a", 0.094f, 0.25f, 0.4262f},
          {"O1a", 0.0913f, 0.25f, 0.7657f},    {"O2a", 0.4474f, 0.25f, 0.2215f},  {"O3a", 0.1628f, 0.0331f, 0.2777f}};
}

// The line of a SHELX or EXPO file whose atoms are a whole cell written out: every image of its
// atoms under `group` listed, `images` of them, its occupancies (`shares`: "SOF", "listed
// occupancy") the fractions of the sites.
inline std::string SharesAsSiteFractions(int images, const std::string& group, const std::string& shares) {
  return " The atoms of the file list every image of their atoms under space group " + group + " (" +
         std::to_string(images) + (images == 1 ? " image" : " images") + "), a whole cell written out: each " + shares +
         " is read as the fraction of its site, as P 1 has it, not as the share of the general position";
}

// The first atoms of the three orbits of the spinel cell written out in origin choice 1 of
// F d -3 m (spinel_cell_origin1.cif, .ins and .out), moved to origin choice 2, the library's
// (tools/make_whole_cell_fixtures.py).
inline std::vector<ExpectedAtom> SpinelFirstOfEachOrbit() {
  return {{"Mg1", -0.125f, -0.125f, -0.125f}, {"Al1", 0.5f, 0.5f, 0.5f}, {"O1", 0.2624f, 0.2624f, 0.2624f}};
}

// The notes of a whole cell of spinel in origin choice 1 under a symbol that names no origin,
// after the note of the origin (`origin_note`), with its labels (`mg`, `al`, `o`: their case).
// `shares` names what a SHELX or EXPO file calls its occupancies ("SOF", "listed occupancy"),
// which a cell written out gives as the fractions of the sites; empty for a CIF.
inline std::vector<std::string> SpinelWholeCellNotes(const std::string& origin_note, const std::string& mg,
                                                     const std::string& al, const std::string& o,
                                                     const std::string& shares = {}) {
  std::vector<std::string> notes{origin_note, " Origin moved by -0.12500 -0.12500 -0.12500 to the setting of F D 3 M"};
  if (!shares.empty()) notes.push_back(SharesAsSiteFractions(53, "F D 3 M", shares));
  notes.push_back(
          " Space group F D 3 M puts 53 of the 56 atoms of the file on atoms of their element before them, as their images: each place is kept once, 3 atoms stand for the cell; images left out: " +
              mg + "2, " + mg + "3, " + mg + "4, " + mg + "5, " + mg + "6, " + mg + "7, " + mg + "8 of " + mg + "1; " +
              al + "2, " + al + "3, " + al + "4, " + al + "5, " + al + "6, " + al + "7, " + al + "8, " + al +
              "9 and 7 more of " + al + "1; " + o + "2, " + o + "3, " + o + "4, " + o + "5, " + o + "6, " + o + "7, " +
              o + "8, " + o + "9 and 23 more of " + o + "1");
  return notes;
}

// `text` without its first line that begins with `start` (at the start of the text or after a
// line end).
inline std::string WithoutLine(std::string text, const std::string& start) {
  const std::size_t at = text.rfind(start, 0) == 0 ? 0 : text.find("\n" + start);
  EXPECT_NE(at, std::string::npos) << start;
  if (at == std::string::npos) return text;
  const std::size_t from = at == 0 ? 0 : at + 1;
  const std::size_t end = text.find('\n', from);
  text.erase(from, end == std::string::npos ? std::string::npos : end - from + 1);
  return text;
}

// True when a line of the console begins with `start`.
inline bool HasLineStarting(const ConsoleCapture& capture, std::string_view start) {
  const auto lines = capture.Lines();
  return std::any_of(lines.begin(), lines.end(), [start](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// Phase slot 1 holds `expected`, in order, and no other atom.
inline void ExpectPhaseAtoms(const std::vector<ExpectedAtom>& expected) {
  ASSERT_EQ(g_phase_table.atom_count[1], static_cast<int>(expected.size()));
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (std::size_t a = 0; a < expected.size(); ++a) {
    const auto& p = g_atom_list.params[a + 1];
    EXPECT_EQ(lower(g_atom_list.label[a + 1].Str()), lower(expected[a].label)) << a + 1;
    EXPECT_NEAR(p[1], expected[a].x, 1e-5f) << expected[a].label;
    EXPECT_NEAR(p[2], expected[a].y, 1e-5f) << expected[a].label;
    EXPECT_NEAR(p[3], expected[a].z, 1e-5f) << expected[a].label;
    EXPECT_NEAR(p[4], expected[a].occupancy, 1e-6f) << expected[a].label;
  }
}

// A clean project state for each test.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProjectState(); }
  void TearDown() override { ResetProjectState(); }
  ScratchDir dir_;
};

}  // namespace torval::test
