#include "fourier/add_atoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "import/phase_records.h"
#include "support/test_support.h"

namespace torval {
namespace {

// Peak lines as the peak search writes them (four decimals).
const std::string kPeaks =
    "XYZ       P  1    1    0.2500    0.5000    0.7500    0.1000    1.0000\r\n"
    "XYZ       P  2    1    0.1234    0.0000    0.3330    0.1000    1.0000\r\n"
    "XYZ       N  1    1    0.9000    0.1000    0.5000    0.1000    1.0000\r\n";

// A project with the two-phase working copy (quartz 2 atoms, corundum 2 atoms) and a peak file.
class AddAtomsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProjectState();
    std::filesystem::copy_file(test::DataPath("editors/phase/two_phase.par"), dir_ / "two.par");
    SetPaths();
  }
  void SetPaths() {
    ASSERT_TRUE(g_project_files.project_dir.Assign(dir_.path().string() + "/"));
    ASSERT_TRUE(g_project_files.base_name.Assign("two"));
    ASSERT_TRUE(g_project_files.project_file.Assign("two.rec"));
    ASSERT_TRUE(g_project_files.work_file.Assign("two.par"));
  }
  void WritePeaks(const std::string& text) { ASSERT_TRUE(test::WriteFileBytes(dir_ / "%two.prm", text)); }
  std::string Peaks() const { return test::ReadFileBytes(dir_ / "%two.prm"); }
  std::string WorkCopy() const { return test::ReadFileBytes(dir_ / "two.par"); }

  test::ScratchDir dir_;
  ConsoleCapture capture_;
};

TEST_F(AddAtomsTest, ThePeakBecomesTheLastAtomOfPhaseOneAndLeavesThePeakFile) {
  WritePeaks(kPeaks);
  ASSERT_EQ(AddAtomsFromPeaks(2), kPeakAtomAdded);
  EXPECT_EQ(Peaks(),
            "XYZ       P  1     1   0.25000   0.50000   0.75000   0.10000   1.00000\r\n"
            "XYZ       N  1     1   0.90000   0.10000   0.50000   0.10000   1.00000\r\n");
  EXPECT_NE(capture_.Text().find("One atom added to phase 1"), std::string::npos);

  ResetProjectState();
  SetPaths();
  ASSERT_TRUE(ReadPhaseRecords());
  ASSERT_EQ(g_job_control.phase_count, 2);
  EXPECT_EQ(g_phase_table.atom_count[1], 3);
  EXPECT_EQ(g_phase_table.atom_count[2], 2);
  const AtomList& atoms = g_atom_list;
  const std::vector<std::string> labels = {"Si", "O1", "P  2", "Al", "O2"};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(atoms.label[i].Str(), labels[i - 1]) << i;
  EXPECT_EQ(atoms.atom_type[3], 1);
  const float expected[] = {0.1234f, 0.0f, 0.333f, 0.1f, 1.0f};
  for (int j = 1; j <= 5; ++j) EXPECT_FLOAT_EQ(atoms.params[3][j], expected[j - 1]) << j;
  for (int j = 6; j <= kAtomParams; ++j) EXPECT_EQ(atoms.params[3][j], 0.0f) << j;
  for (int j = 1; j <= kAtomParams; ++j) EXPECT_EQ(atoms.params_cw[3][j], 0.0f) << j;
  // The atoms of phase 2 keep their values, site integers and codewords.
  EXPECT_FLOAT_EQ(atoms.params[4][3], 0.35216f);
  EXPECT_EQ(atoms.site[4][1], 6);
  EXPECT_EQ(atoms.site[4][3], 1);
  EXPECT_EQ(atoms.params_cw[4][3], 161.0f);
  EXPECT_EQ(atoms.params_cw[5][1], 171.0f);
  EXPECT_FLOAT_EQ(atoms.params[2][6], 0.0125f);
  EXPECT_EQ(atoms.params_cw[2][5], 151.0f);
}

TEST_F(AddAtomsTest, TheAtomEditorCompletesTheAtom) {
  WritePeaks(kPeaks);
  const auto edit = [](PeakAtom& atom) {
    EXPECT_EQ(atom.label.Str(), "P  1");
    EXPECT_FLOAT_EQ(atom.params[3], 0.75f);
    EXPECT_FLOAT_EQ(atom.params[4], 0.1f);
    EXPECT_FLOAT_EQ(atom.params[5], 1.0f);
    EXPECT_TRUE(atom.label.Assign("O3"));
    atom.atom_type = 2;
    atom.params[4] = 1.0f;
    // Values as a user types them (0.009, not the product 0.001f * 9 = 0.009000001).
    for (int j = 6; j <= kAtomParams; ++j) atom.params[j] = static_cast<float>(0.001 * j);
    for (int j = 1; j <= kAtomParams; ++j) atom.params_cw[j] = 10.0f * static_cast<float>(j);
    return true;
  };
  ASSERT_EQ(AddAtomsFromPeaks(1, edit), kPeakAtomAdded);
  ResetProjectState();
  SetPaths();
  ASSERT_TRUE(ReadPhaseRecords());
  const AtomList& atoms = g_atom_list;
  EXPECT_EQ(atoms.label[3].Str(), "O3");
  EXPECT_EQ(atoms.atom_type[3], 2);
  EXPECT_FLOAT_EQ(atoms.params[3][4], 1.0f);
  for (int j = 6; j <= kAtomParams; ++j) EXPECT_EQ(atoms.params[3][j], static_cast<float>(0.001 * j)) << j;
  for (int j = 1; j <= kAtomParams; ++j) EXPECT_FLOAT_EQ(atoms.params_cw[3][j], 10.0f * static_cast<float>(j)) << j;
}

TEST_F(AddAtomsTest, LinesAfterOneThatDoesNotReadStayAsTheyStood) {
  const std::string tail =
      "XYZ       P  3    1    0.x500    0.5000    0.7500    0.1000    1.0000\r\n"
      "XYZ       P  4    1    0.1000    0.2000    0.3000    0.1000    1.0000\r\n";
  WritePeaks(kPeaks.substr(0, kPeaks.find("XYZ       N")) + tail);
  ASSERT_EQ(AddAtomsFromPeaks(1), kPeakAtomAdded);
  EXPECT_EQ(Peaks(), "XYZ       P  2     1   0.12340   0.00000   0.33300   0.10000   1.00000\r\n" + tail);
}

TEST_F(AddAtomsTest, TheOnlyPeakLeavesAnEmptyFileAndTheNextRunReadsNoAtoms) {
  WritePeaks(kPeaks.substr(0, kPeaks.find("XYZ       P  2")));
  ASSERT_EQ(AddAtomsFromPeaks(1), kPeakAtomAdded);
  EXPECT_EQ(Peaks(), "");
  capture_.Clear();
  const std::string before = WorkCopy();
  EXPECT_EQ(AddAtomsFromPeaks(1), kPeakAtomNotAdded);
  EXPECT_NE(capture_.Text().find("No atoms read"), std::string::npos);
  EXPECT_EQ(WorkCopy(), before);
}

TEST_F(AddAtomsTest, OnlyTheFirst500LinesAreOffered) {
  std::string text;
  for (int i = 1; i <= 520; ++i) text += "XYZ       P  1    1    0.2500    0.5000    0.7500    0.1000    1.0000\r\n";
  WritePeaks(text);
  EXPECT_EQ(ReadFourierPeaks(), 500);
  ASSERT_EQ(AddAtomsFromPeaks(500), kPeakAtomAdded);
  const std::string peaks = Peaks();
  const std::string listed = "XYZ       P  1     1   0.25000   0.50000   0.75000   0.10000   1.00000\r\n";
  std::string expected;
  for (int i = 1; i <= 499; ++i) expected += listed;
  expected += text.substr(500 * (text.size() / 520));
  EXPECT_EQ(peaks, expected);
}

struct NothingCase {
  const char* name;
  bool peak_file;
  int chosen;
  bool cancel;
  const char* message;  // expected in the console text, "" for none
};

class AddAtomsNothing : public AddAtomsTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(AddAtomsNothing, ChangesNeitherTheWorkingCopyNorThePeakFile) {
  const NothingCase& c = GetParam();
  if (c.peak_file) WritePeaks(kPeaks);
  const std::string before = WorkCopy();
  const auto cancel = [](PeakAtom&) { return false; };
  EXPECT_EQ(AddAtomsFromPeaks(c.chosen, c.cancel ? PeakAtomEditor(cancel) : PeakAtomEditor()), kPeakAtomNotAdded);
  EXPECT_EQ(WorkCopy(), before);
  if (c.peak_file) {
    EXPECT_EQ(Peaks(), kPeaks);
  }
  if (*c.message != '\0') {
    EXPECT_NE(capture_.Text().find(c.message), std::string::npos) << capture_.Text();
  } else {
    EXPECT_EQ(capture_.Text(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddAtomsNothing,
    ::testing::Values(NothingCase{"no_peak_file", false, 1, false, "Error opening Fourier peak file"},
                      NothingCase{"choice_cancelled", true, 0, false, ""},
                      NothingCase{"atom_cancelled", true, 2, true, ""},
                      NothingCase{"no_such_peak", true, 4, false, " No such Fourier peak:    4"}),
    [](const auto& info) { return std::string(info.param.name); });

// A working copy of 1997 lines takes the two codeword lines of the new atom but not its two
// value lines (1999 at most): the half-done rewrite is undone and the peak stays.
TEST_F(AddAtomsTest, AFailedRewriteLeavesTheWorkingCopyAndThePeakFile) {
  WritePeaks(kPeaks);
  std::string work = WorkCopy();
  const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  while (lines(work) < 1997) work += "NOTE      padding\r\n";
  ASSERT_TRUE(test::WriteFileBytes(dir_ / "two.par", work));
  EXPECT_EQ(AddAtomsFromPeaks(2), kPeakAtomNotAdded);
  EXPECT_EQ(WorkCopy(), work);
  EXPECT_EQ(Peaks(), kPeaks);
  EXPECT_NE(capture_.Text().find("Error in Add Atoms"), std::string::npos) << capture_.Text();
  EXPECT_EQ(capture_.Text().find("One atom added"), std::string::npos);
}

// A peak file that cannot be rewritten keeps the peak; the console line names the file and
// the reason.
TEST_F(AddAtomsTest, APeakFileThatCannotBeRewrittenSaysWhy) {
  WritePeaks(kPeaks);
  std::filesystem::permissions(dir_ / "%two.prm", std::filesystem::perms::owner_read);
  EXPECT_EQ(AddAtomsFromPeaks(2), kPeakAtomNotAdded);
  const std::string line = " Error opening Fourier peak file " + (dir_ / "%two.prm").string() + ": it is read-only\n";
  EXPECT_NE(capture_.Text().find(line), std::string::npos) << capture_.Text();
  EXPECT_EQ(capture_.Text().find("One atom added"), std::string::npos);
  EXPECT_EQ(Peaks(), kPeaks);
}

// A type below 1 would make the record read back in another layout: refused, nothing changes.
TEST_F(AddAtomsTest, AnAtomTypeBelowOneIsRefused) {
  WritePeaks(kPeaks);
  const std::string before = WorkCopy();
  for (const int type : {0, -2}) {
    const auto edit = [type](PeakAtom& atom) {
      atom.atom_type = type;
      return true;
    };
    EXPECT_EQ(AddAtomsFromPeaks(1, edit), kPeakAtomNotAdded) << type;
    EXPECT_EQ(WorkCopy(), before);
    EXPECT_EQ(Peaks(), kPeaks);
  }
  EXPECT_NE(capture_.Text().find(" Atom type   0 does not exist; no atom added."), std::string::npos) << capture_.Text();
}

// A working copy that cannot be loaded is said on the console and answered so, for the
// workbench to close the project; the peak stays in the peak file.
TEST_F(AddAtomsTest, AMissingWorkingCopyIsReportedAndKeepsThePeak) {
  WritePeaks(kPeaks);
  std::filesystem::remove(dir_ / "two.par");
  EXPECT_EQ(AddAtomsFromPeaks(1), kPeakAtomNoWorkingCopy);
  EXPECT_NE(capture_.Text().find(" Error opening parfile \n"), std::string::npos) << capture_.Text();
  EXPECT_EQ(capture_.Text().find("Error opening project file"), std::string::npos) << capture_.Text();
  EXPECT_EQ(Peaks(), kPeaks);
}

// Lines of a text with `keyword` in columns 1-4, without line ends and trailing blanks.
std::vector<std::string> KeywordLines(const std::string& text, const std::string& keyword) {
  std::vector<std::string> out;
  for (std::string& line : test::TrimmedLines(text)) {
    if (line.compare(0, 4, keyword) == 0) out.push_back(std::move(line));
  }
  return out;
}

// The peak lines appended to the working copy (as Add Peaks and Distances does) are atom
// records that no PHNA count holds: the new atom does not take the text of the one with its
// label and values but is written in the atom layout, and the atoms of both phases keep their
// own records' texts (phase 2's one place further on). The appended copy of the peak file
// leaves the working copy with the atom; every other line it holds stays, a user's own XYZ
// line beyond PHNA too, even one that reads as a peak line. A line of the user's among the
// atom records stays after the record it followed, and never parts the new atom's records.
struct AppendedCase {
  const char* name;
  std::string tail;   // lines after the atoms of the working copy
  std::string stays;  // those of them that stay after Add Atoms
  // A line put into the working copy after the line that begins with `after`; after Add Atoms
  // it stands right after the line that begins with `follows`.
  std::string after = "";
  std::string inserted = "";
  std::string follows = "";
  // Phase 2 counts no atoms: its atom records are the user's, beyond PHNA.
  bool phase_two_uncounted = false;
};

// `text` with `line` (and CR LF) after its line that begins with `after`.
std::string InsertedAfter(const std::string& text, const std::string& after, const std::string& line) {
  const std::size_t at = text.find("\n", text.find("\n" + after) + 1) + 1;
  return text.substr(0, at) + line + "\r\n" + text.substr(at);
}

// The trimmed line of `text` right after its first line that begins with `prefix`; "" when none.
std::string LineAfter(const std::string& text, const std::string& prefix) {
  const std::vector<std::string> lines = test::TrimmedLines(text);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].starts_with(prefix)) return lines[i + 1];
  }
  return {};
}

const std::string kUserLine = "XYZ       S  9    1    0.3000    0.3000    0.3000    0.1000    1.0000\r\n";
const std::string kFirstPeak = kPeaks.substr(0, kPeaks.find('\n') + 1);
// The first peak line with a note of the user's past column 80.
const std::string kNotedPeak = [] {
  std::string line = kFirstPeak.substr(0, kFirstPeak.size() - 2);
  return line + std::string(80 - line.size(), ' ') + " ! a sulphur?\r\n";
}();

// `text`'s XYZ lines whole, past column 80 too, without line ends and trailing blanks (a line
// the rewrite keeps is filled with blanks to column 80).
std::vector<std::string> XyzLines(const std::string& text) {
  std::vector<std::string> lines = KeywordLines(text, "XYZ ");
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return lines;
}

void PrintTo(const AppendedCase& c, std::ostream* os) { *os << c.name; }

class AddAtomsAppended : public AddAtomsTest, public ::testing::WithParamInterface<AppendedCase> {};

TEST_P(AddAtomsAppended, TheAppendedCopyLeavesTheWorkingCopyAndTheUsersLinesStay) {
  const AppendedCase& c = GetParam();
  WritePeaks(kPeaks);
  std::string before = WorkCopy();
  if (c.phase_two_uncounted) {
    const std::size_t second = before.find("PHNA          2", before.find("PHNA") + 1);
    ASSERT_NE(second, std::string::npos);
    before[second + 14] = '0';
  }
  if (!c.after.empty()) before = InsertedAfter(before, c.after, c.inserted);
  ASSERT_TRUE(test::WriteFileBytes(dir_ / "two.par", before + c.tail));
  ASSERT_EQ(AddAtomsFromPeaks(2), kPeakAtomAdded);
  const std::string after = WorkCopy();
  if (!c.after.empty()) {
    EXPECT_EQ(LineAfter(after, c.follows), c.inserted) << after;
  }
  // The new atom's records stand together: its BETA and CBET right after its XYZ and CXYZ where
  // it takes them (an atom after it has betas or their codewords).
  if (after.find("\nBETA      P  2") != std::string::npos) {
    EXPECT_TRUE(LineAfter(after, "XYZ       P  2").starts_with("BETA      P  2")) << after;
  }
  if (after.find("\nCBET P  2") != std::string::npos) {
    EXPECT_TRUE(LineAfter(after, "CXYZ P  2").starts_with("CBET P  2")) << after;
  }
  EXPECT_EQ(KeywordLines(after, "PHNA")[0].substr(0, 15), "PHNA          3");
  std::vector<std::string> xyz = XyzLines(after);
  ASSERT_GE(xyz.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(xyz.begin(), xyz.begin() + 5),
            (std::vector<std::string>{
                "XYZ       Si       1  0.46970  0.00000  0.00000  0.50000  0.55000  3  0  1  1",
                "XYZ       O1       2  0.41350  0.26690  0.11910  1.00000  0.80000  6  0  0  0",
                "XYZ       P  2     1  0.12340  0.00000  0.33300  0.10000  1.00000  1  0  0  0",
                "XYZ       Al       3  0.00000  0.00000  0.35216  1.00000  0.30000  6  1  1  0",
                "XYZ       O2       2  0.30624  0.00000  0.25000  1.00000  0.35000  2  0  1  1"}));
  EXPECT_EQ(std::vector<std::string>(xyz.begin() + 5, xyz.end()), XyzLines(c.stays));
  for (const std::string keyword : {"BETA", "CXYZ", "CBET"}) {
    const std::vector<std::string> old = KeywordLines(before, keyword);
    const std::vector<std::string> now = KeywordLines(after, keyword);
    ASSERT_EQ(old.size(), 4u) << keyword;
    ASSERT_EQ(now.size(), 5u) << keyword;
    EXPECT_EQ((std::vector<std::string>{now[0], now[1], now[3], now[4]}), old) << keyword;
    EXPECT_EQ(now[2].substr(0, 4), keyword);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddAtomsAppended,
    ::testing::Values(
        AppendedCase{"the_appended_copy", kPeaks, ""},
        AppendedCase{"a_copy_padded_to_80_columns", [] {
                       std::string text;
                       for (const std::string& line : KeywordLines(kPeaks, "XYZ ")) {
                         text += line + std::string(80 - line.size(), ' ') + "\r\n";
                       }
                       return text;
                     }(),
                     ""},
        AppendedCase{"two_copies_one_after_the_other", kPeaks + kPeaks, ""},
        AppendedCase{"a_users_line_before_and_after_the_copy", kUserLine + kPeaks + kUserLine, kUserLine + kUserLine},
        AppendedCase{"a_users_line_that_reads_as_a_peak_line", kFirstPeak + kPeaks, kFirstPeak},
        AppendedCase{"a_users_copy_of_one_peak_line_alone", kUserLine + kFirstPeak, kUserLine + kFirstPeak},
        AppendedCase{"a_peak_line_with_a_users_note_past_column_80", kNotedPeak + kPeaks.substr(kFirstPeak.size()),
                     kNotedPeak + kPeaks.substr(kFirstPeak.size())},
        AppendedCase{"a_users_line_inside_the_copy", kFirstPeak + kUserLine + kPeaks.substr(kFirstPeak.size()),
                     kFirstPeak + kUserLine + kPeaks.substr(kFirstPeak.size())},
        AppendedCase{"a_comment_after_the_last_atoms_xyz", kPeaks, "", "XYZ       O1", "! O1 from the neutron data",
                     "XYZ       O1"},
        AppendedCase{"a_comment_after_the_last_atoms_beta_stays_before_the_new_atom", kPeaks, "", "BETA      O1",
                     "! end of the quartz atoms", "BETA      O1"},
        AppendedCase{"users_xyz_lines_beyond_phna_among_the_block", kUserLine + kPeaks, kUserLine, "", "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torval
