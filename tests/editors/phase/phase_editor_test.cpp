#include "editors/phase/phase_editor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "editors/phase/atom_commands.h"
#include "import/phase_records.h"
#include "records/record_test_support.h"
#include "support/test_support.h"
#include "project/project.h"

namespace torval {
namespace {

using test::DataPath;
using test::ReadFileBytes;
using test::ScratchDir;
using test::WriteFileBytes;
using test::RecordFileText;

std::vector<std::string> WithKeyword(const std::filesystem::path& path, std::string_view keyword) {
  std::vector<std::string> out;
  std::istringstream in(ReadFileBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.compare(0, keyword.size(), keyword) == 0) out.push_back(line);
  }
  return out;
}

class PhaseEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProjectState();
    g_project_files.project_dir.Assign(dir_.path().string() + "/");
    g_project_files.project_file.Assign("two.rec");
    g_project_files.work_file.Assign("%two.par");
  }
  std::filesystem::path WorkFile() const { return dir_ / "%two.par"; }
  void UseFixture() { WriteFileBytes(WorkFile(), ReadFileBytes(DataPath("editors/phase/two_phase.par"))); }
  void UseLines(const std::vector<std::string>& lines) { WriteFileBytes(WorkFile(), RecordFileText(lines)); }
  ScratchDir dir_;
};

TEST_F(PhaseEditorTest, ReadsPhasesAtomsRestraintsAndCountsTheCurrentPhase) {
  UseFixture();
  g_editor_requests.current_phase = 1;
  ASSERT_TRUE(ReadPhaseEditorRecords());
  EXPECT_EQ(g_project_files.raw_data_present, 1);
  EXPECT_EQ(g_job_control.phase_count, 2);
  EXPECT_EQ(g_phase_table.atom_total, 4);
  EXPECT_EQ(g_phase_table.space_group[2].Str(), "R -3 C");
  // Quartz, P 32 2 1: Si on the two-fold axis (x, 0, 0) and O1 in the general position.
  // Quartz, P 32 2 1: Si at (x, 0, 0) and O1 are both in the general position (gemmi agrees;
  // the two-fold axes lie at z = 1/3 and 2/3), whatever the records said.
  EXPECT_EQ(g_atom_list.site[1][1], 1);
  EXPECT_EQ(g_atom_list.site[2][1], 1);
  EXPECT_EQ(g_atom_list.site[1][3], 1);  // the flags stay as the record said
  EXPECT_EQ(g_atom_list.site[3][1], 6);  // phase 2 keeps its stored counts
  EXPECT_EQ(g_atom_list.site[4][1], 2);
  const RestraintList& r = g_restraint_list;
  EXPECT_EQ(r.restraint_weight, 10.0f);
  ASSERT_EQ(r.restraint_count, 1);
  EXPECT_EQ(r.atom_labels[1][1].Str(), "Si");
  EXPECT_EQ(r.values[1][1], 1.0f);
  EXPECT_EQ(r.values[1][2], 1.61f);
  EXPECT_EQ(r.atom_labels[1][3].Str(), "O1");
  EXPECT_EQ(r.symmetry_codes[1][1], 0);
  EXPECT_EQ(r.symmetry_codes[1][2], 556001);
  EXPECT_EQ(r.symmetry_codes[1][5], 455001);
  EXPECT_TRUE(r.atom_labels[1][6].IsBlank());
  EXPECT_EQ(r.symmetry_codes[1][7], 0);
}

TEST_F(PhaseEditorTest, DefaultAtomClampedTypesAndIncompleteRestraints) {
  UseLines({"JOBT          0    4    1", "PHNA          1", "BETA      Q           0.1", "CXYZ Q        11.0",
            "CRES      A             1.0       2.0", "LRES      B        1 ", "CRES      C             1.0       2.0"});
  ASSERT_TRUE(ReadPhaseEditorRecords());
  EXPECT_EQ(g_project_files.raw_data_present, 0);
  ASSERT_EQ(g_phase_table.atom_total, 1);
  EXPECT_EQ(g_atom_list.label[1].Str(), "H");
  EXPECT_EQ(g_atom_list.atom_type[1], 1);
  EXPECT_EQ(g_atom_list.params[1][4], 1.0f);
  EXPECT_EQ(g_atom_list.params[1][5], 1.0f);
  EXPECT_EQ(g_atom_list.params[1][6], 0.1f);
  EXPECT_EQ(g_atom_list.params_cw[1][1], 11.0f);
  EXPECT_EQ(g_atom_list.site[1][1], 1);
  EXPECT_EQ(g_restraint_list.restraint_count, 1);  // the second CRES has no LRES

  UseLines({"JOBT          0    4    1", "PHNA          2", "XYZ       A,0,0.1,0.2,0.3", "XYZ       B,250,0.1,0.2,0.3"});
  ASSERT_TRUE(ReadPhaseEditorRecords());
  EXPECT_EQ(g_atom_list.atom_type[1], 1);
  EXPECT_EQ(g_atom_list.atom_type[2], 100);
  EXPECT_EQ(g_atom_list.params[1][4], 0.0f);  // occupancy, B and site integers not given
  EXPECT_EQ(g_phase_table.atom_total, 2);
}

// Records the editor cannot take are refused with a message, never completed with made-up
// atoms (which OK would write as the user's) and never analysed without end; an atom line that
// does not read is an atom all the same, told and kept as it stands.
TEST_F(PhaseEditorTest, AtomsTheRecordsDoNotHoldAreRefused) {
  struct Case {
    std::vector<std::string> lines;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"JOBT          0    4    1", "PHNA          3", "XYZ       A,1,0.1,0.2,0.3", "XYZ       B,1,0.1,0.2,0.3"},
       " Phase records not taken: the PHNA records count   3 atoms, the XYZ records give   2"},
      {{"JOBT          0    4    1", "PHNA          2  0.0 x 0.0 1.0", "XYZ       A,1,0.1,0.2,0.3",
        "XYZ       B,1,0.1,0.2,0.3"},
       " Phase records not taken: line 2 does not read as its record's numbers: \"PHNA          2  0.0 x 0.0 1.0\": "
       "\"x\" (column 22) in field 3 is not a number; without every phase's atom count it is not known which atoms "
       "belong to which phase"},
  };
  {
    // Beyond a float: no number. The atom stands with its label and the defaults, and OK keeps
    // its line.
    UseLines({"JOBT          0    4    1", "PHNA          1", "XYZ       A,1,0.1,1e39,0.3"});
    EXPECT_EQ(EditPhaseRecords([] {
                const std::string notice = PhaseRecordsUnreadNotice();
                EXPECT_EQ(notice.substr(0, notice.find('\n')),
                          "Line 3 does not read as its record's numbers: \"XYZ       A,1,0.1,1e39,0.3\": \"1e39\" (column "
                          "19) in field 3 is out of range.");
                EXPECT_EQ(g_phase_table.atom_total, 1);
                EXPECT_EQ(g_atom_list.label[1].Str(), "A");
                EXPECT_EQ(g_atom_list.params[1][4], 1.0f);
                g_editor_requests.dialog_result = kDialogOk;
              }),
              kDialogOk);
    EXPECT_EQ(WithKeyword(WorkFile(), "XYZ "), std::vector<std::string>{"XYZ       A,1,0.1,1e39,0.3"});
  }
  for (const Case& c : cases) {
    UseLines(c.lines);
    const std::string before = ReadFileBytes(WorkFile());
    ConsoleCapture capture;
    bool ran = false;
    EXPECT_EQ(EditPhaseRecords([&] {
                ran = true;
                g_editor_requests.dialog_result = kDialogOk;
              }),
              -1);
    EXPECT_FALSE(ran);
    EXPECT_NE(capture.Text().find(c.message), std::string::npos) << capture.Text();
    EXPECT_EQ(ReadFileBytes(WorkFile()), before);
  }
}

// A PWDT record without a file name (left by an emptied block) names no raw data.
TEST_F(PhaseEditorTest, RawDataNeedsAFileName) {
  for (const auto& [pwdt, present] : {std::pair{"PWDT      quartz.xy", 1}, std::pair{"PWDT", 0}}) {
    UseLines({"JOBT          0    4    1", pwdt, "PHNA          1", "XYZ       A,1,0.1,0.2,0.3"});
    ASSERT_TRUE(ReadPhaseEditorRecords());
    EXPECT_EQ(g_project_files.raw_data_present, present) << pwdt;
  }
}

TEST_F(PhaseEditorTest, RefusedInputs) {
  {
    ConsoleCapture capture;
    g_project_files.work_file.Clear();
    EXPECT_EQ(EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; }), -1);
    EXPECT_NE(capture.Text().find(" Error opening parfile \n"), std::string::npos);
  }
  g_project_files.work_file.Assign("%two.par");
  UseLines({"JOBT          0    4    1", "PHNA          2", "XYZ       A   -3 0.1 0.2 0.3", "XYZ       B   1 0.1 0.2 0.3"});
  const std::string before = ReadFileBytes(WorkFile());
  g_project_files.project_type = kProjectList;
  EXPECT_EQ(EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; }), -1);
  EXPECT_EQ(ReadFileBytes(WorkFile()), before);
}

// OK on a working copy that cannot take the restraint block (1999 lines at most): the phase
// records already rewritten are put back, and the editor reports the failure instead of
// success.
TEST_F(PhaseEditorTest, AFailedWriteLeavesTheWorkingCopyAndReportsIt) {
  UseFixture();
  std::string work = ReadFileBytes(WorkFile());
  const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  while (lines(work) < 1998) work += "NOTE      padding\r\n";
  ASSERT_TRUE(WriteFileBytes(WorkFile(), work));
  ConsoleCapture capture;
  const int result = EditPhaseRecords([] {
    g_phase_table.scale[1] = 0.00123456f;
    RestraintList& r = g_restraint_list;
    r.restraint_count = 3;
    for (int k = 2; k <= 3; ++k) {
      r.values[static_cast<std::size_t>(k)] = {0, 1.0f, 1.62f};
      r.atom_labels[static_cast<std::size_t>(k)][1].Assign("Al");
      r.atom_labels[static_cast<std::size_t>(k)][2].Assign("O2");
    }
    g_editor_requests.dialog_result = kDialogRun;
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(ReadFileBytes(WorkFile()), work);
  EXPECT_NE(capture.Text().find("Error writing phase records"), std::string::npos) << capture.Text();
}

TEST_F(PhaseEditorTest, CancelLeavesTheWorkingCopyAlone) {
  UseFixture();
  const std::string before = ReadFileBytes(WorkFile());
  EXPECT_EQ(EditPhaseRecords([] {
              g_phase_table.atom_count[1] = 1;
              g_editor_requests.dialog_result = kDialogCancel;
            }),
            kDialogCancel);
  EXPECT_EQ(ReadFileBytes(WorkFile()), before);
}

TEST_F(PhaseEditorTest, OkWritesEveryPhaseAndTheRestraintsAndReadsBack) {
  UseFixture();
  g_editor_requests.current_phase = 2;
  const int result = EditPhaseRecords([] {
    g_phase_table.cell[1][1] = 5.4309123f;
    g_phase_table.cell_cw[1][1] = 11.00001f;
    g_phase_table.scale[1] = 0.00123456f;
    g_atom_list.label[4].Clear();
    RestraintList& r = g_restraint_list;
    r.restraint_count = 2;
    r.values[2] = {0, 10000.0f, 1.62f};
    r.atom_labels[2][1].Assign("Al");
    r.atom_labels[2][2].Assign("O2");
    r.symmetry_codes[2][2] = 565012;
    g_editor_requests.dialog_result = kDialogRun;
  });
  EXPECT_EQ(result, kDialogRun);
  EXPECT_EQ(WithKeyword(WorkFile(), "XYZ ").size(), 4u);
  const auto cres = WithKeyword(WorkFile(), "CRES");
  ASSERT_EQ(cres.size(), 2u);
  EXPECT_EQ(cres[0], "CRES      Si             1.0000    1.6100");  // untouched: as it stood
  EXPECT_EQ(cres[1], "CRES      Al            10000.     1.620");
  const auto lres = WithKeyword(WorkFile(), "LRES");
  ASSERT_EQ(lres.size(), 2u);
  EXPECT_EQ(lres[0], "LRES      O1  556001 O1  655001 O1  566001 O1  455001");
  EXPECT_EQ(lres[1].substr(0, 31), "LRES      O2  565012          0");
  EXPECT_EQ(WithKeyword(WorkFile(), "WRES")[0], "WRES          10.0");

  ResetProjectState();
  g_project_files.project_dir.Assign(dir_.path().string() + "/");
  g_project_files.work_file.Assign("%two.par");
  g_editor_requests.current_phase = 2;
  ASSERT_TRUE(ReadPhaseEditorRecords());
  // Changed values come back with every digit they held; the blank label is "X" everywhere.
  EXPECT_EQ(g_phase_table.cell[1][1], 5.4309123f);
  EXPECT_EQ(g_phase_table.cell_cw[1][1], 11.00001f);
  EXPECT_EQ(g_phase_table.scale[1], 0.00123456f);
  EXPECT_EQ(g_atom_list.label[4].Str(), "X");
  EXPECT_EQ(WithKeyword(WorkFile(), "CXYZ")[3].substr(0, 10), "CXYZ X    ");
  EXPECT_EQ(WithKeyword(WorkFile(), "CBET")[3].substr(0, 10), "CBET X    ");
  ASSERT_EQ(g_restraint_list.restraint_count, 2);
  EXPECT_EQ(g_restraint_list.symmetry_codes[2][2], 565012);
  EXPECT_EQ(g_restraint_list.values[2][1], 10000.0f);
  // R -3 c: Al on the three-fold axis (0, 0, z), O2 on the two-fold axis (x, 0, 1/4).
  EXPECT_EQ(g_atom_list.site[3][1], 3);
  EXPECT_EQ(g_atom_list.site[4][1], 2);
}

// A phase as an import writes it (no scale, half-widths or peak shape; b typed a digit off a in
// a tetragonal group): the records an untouched OK writes, b held to a and the site integers
// set from the cell so held (rutile: Ti on 2a, O on 4f at x, x, 0). A second write changes
// nothing.
TEST_F(PhaseEditorTest, UneditedWriteGivesTheRecordsOfAnUntouchedOk) {
  UseLines({
      "TITL      rutile",
      "PHTI      Phase no. 1",
      "PHNA          2",
      "SPGR      P 42/m n m",
      "CELL         4.59370   4.59380   2.95870  90.00000  90.00000  90.00000",
      "XYZ       Ti      22  0.00000  0.00000  0.00000  1.00000  0.49743  0  0  0  0",
      "XYZ       O        8  0.30480  0.30480  0.00000  1.00000  0.59218  0  0  0  0",
  });
  g_editor_requests.current_phase = 1;
  ASSERT_TRUE(WritePhaseEditorRecordsUnedited());
  EXPECT_EQ(WithKeyword(WorkFile(), "SCAL"), std::vector<std::string>{"SCAL        0.1000E-02     0.000"});
  EXPECT_EQ(WithKeyword(WorkFile(), "HWTH"),
            std::vector<std::string>{"HWTH         0.00000   0.00000   0.02000   0.00000   0.00000   0.00000"});
  EXPECT_EQ(WithKeyword(WorkFile(), "PKSH"),
            std::vector<std::string>{"PKSH         0.50000   0.00000   0.00000   0.00000   0.00000   0.00000"});
  EXPECT_EQ(WithKeyword(WorkFile(), "CELL"),
            std::vector<std::string>{"CELL         4.59370   4.59370   2.95870  90.00000  90.00000  90.00000"});
  EXPECT_EQ(WithKeyword(WorkFile(), "XYZ "),
            (std::vector<std::string>{"XYZ       Ti      22  0.00000  0.00000  0.00000  1.00000  0.49743  8  1  1  1",
                                      "XYZ       O        8  0.30480  0.30480  0.00000  1.00000  0.59218  4  2  2  1"}));
  const std::string written = ReadFileBytes(WorkFile());
  ASSERT_TRUE(WritePhaseEditorRecordsUnedited());
  EXPECT_EQ(ReadFileBytes(WorkFile()), written);
}

// OK with no edit keeps the integers the special-position search gave each atom: the count at
// opening is the search's, with its tolerance and across the cell faces. A split atom 0.04 Å
// beside a twofold axis (its image 0.08 Å away) stays on a general position, whose content is
// not halved; rutile's O a hair below the face z = 1 keeps the count of 4f (16 / 4).
TEST_F(PhaseEditorTest, OkWithoutAnEditKeepsTheIntegersOfTheSearch) {
  const struct {
    const char* symbol;
    const char* cell;
    const char* xyz;  // as an import writes it
  } cases[] = {
      {"P 1 2 1", "5.0 6.0 7.0 90 100 90", "XYZ       Si      14  0.00800  0.30000  0.00000  1.00000  0.50000  1  0  0  0"},
      {"P 42/m n m", "4.5937 4.5937 2.9587 90 90 90",
       "XYZ       O        8  0.30480  0.30480  0.99980  1.00000  0.50000  4  2  2  1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    UseLines({"TITL      split atom", "PHNA          1", std::string("SPGR      ") + c.symbol,
              std::string("CELL      ") + c.cell, c.xyz});
    g_editor_requests.current_phase = 1;
    ASSERT_EQ(EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; }), kDialogOk);
    const std::vector<std::string> xyz = WithKeyword(WorkFile(), "XYZ ");
    ASSERT_EQ(xyz.size(), 1u);
    EXPECT_EQ(xyz[0].substr(xyz[0].size() - 12), std::string(c.xyz).substr(std::string(c.xyz).size() - 12));
  }
}

// A note after a record's fields (a word after its last number, or what follows its last field
// within column 80): an OK with nothing changed keeps every phase and atom record byte for byte,
// and a value changed in the dialog writes its record anew with the note where it stood.
TEST_F(PhaseEditorTest, NotesAfterTheFieldsStayWhereTheyStood) {
  std::vector<std::string> lines;
  {
    std::istringstream in(ReadFileBytes(DataPath("../../examples/quartz/quartz.rec")));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (line != "END") lines.push_back(line);
    }
  }
  lines.push_back("ASYM      1.0  0.0  1.0");
  lines.push_back("CASY      0  0  0");
  g_editor_requests.current_phase = 1;
  UseLines(lines);
  ASSERT_EQ(EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; }), kDialogOk);
  // Each record the phase editor writes, as it writes it, with a note: "!n" and its rank at
  // column 72, or "  7  8" after the site integers of Si.
  std::vector<std::string> noted;
  std::map<std::string, std::pair<std::string, std::size_t>> notes;  // the first of each keyword
  {
    std::istringstream in(ReadFileBytes(WorkFile()));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      while (!line.empty() && line.back() == ' ') line.pop_back();
      const std::string keyword = line.substr(0, 4);
      const bool values = line.size() > 10 && keyword != "TITL" && keyword != "PWDT" && keyword != "PHTI" &&
                          keyword != "SPGR" && keyword != "END";
      if (values) {
        const std::size_t column = std::max<std::size_t>(line.size() + 3, 72);
        const std::string note = line.starts_with("XYZ       Si") ? "7  8" : "!n" + std::to_string(noted.size());
        line.resize(column - 1, ' ');
        line += note;
        notes.emplace(keyword, std::make_pair(note, column));
      }
      noted.push_back(line);
    }
  }
  WriteFileBytes(WorkFile(), RecordFileText(noted));
  const std::string before = ReadFileBytes(WorkFile());
  ASSERT_EQ(EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; }), kDialogOk);
  EXPECT_EQ(ReadFileBytes(WorkFile()), before);
  // Values changed: the scale, the cell's a, Si's x, the asymmetry, the atoms of the phase's
  // direction; each record keeps its note at its own column.
  ASSERT_EQ(EditPhaseRecords([] {
              g_phase_table.scale[1] = 0.005f;
              g_phase_table.cell[1][1] = 4.95f;
              g_phase_table.asymmetry[1] = 0.25f;
              g_phase_table.scale_cw[1] = 0.0f;
              g_phase_table.orientation_vectors[1][1] = 1.0f;
              g_atom_list.params[1][1] = 0.47f;
              g_editor_requests.dialog_result = kDialogOk;
            }),
            kDialogOk);
  for (const char* keyword : {"SCAL", "CELL", "ASYM", "CSCA", "PHNA", "XYZ "}) {
    SCOPED_TRACE(keyword);
    const std::vector<std::string> written = WithKeyword(WorkFile(), keyword);
    ASSERT_FALSE(written.empty());
    const auto& [note, column] = notes.at(keyword);
    EXPECT_EQ(written[0].substr(std::min(written[0].size(), column - 1)), note) << written[0];
  }
  EXPECT_NE(WithKeyword(WorkFile(), "SCAL")[0].find("0.5000E-02"), std::string::npos);
  EXPECT_NE(WithKeyword(WorkFile(), "XYZ       Si")[0].find("0.47"), std::string::npos);
}

// A lone sign is no number: the phase editor names the line and why when it opens and keeps it as
// it stands at OK.
TEST_F(PhaseEditorTest, ALoneSignIsNamedAndKept) {
  const std::string hwth = "HWTH      0.03 - 0.012";
  UseLines({"JOBT          0    4    1", "PHNA          1", "XYZ       A   1 0.1 0.2 0.3", "SCAL      0.01", hwth});
  g_editor_requests.current_phase = 1;
  std::string notice;
  ASSERT_EQ(EditPhaseRecords([&] {
              notice = PhaseRecordsUnreadNotice();
              g_editor_requests.dialog_result = kDialogOk;
            }),
            kDialogOk);
  EXPECT_EQ(notice.substr(0, notice.find('\n')), "Line 5 does not read as its record's numbers: \"" + hwth +
                                                     "\": \"-\" (column 16) in field 2 is not a number.");
  EXPECT_EQ(WithKeyword(WorkFile(), "HWTH"), std::vector<std::string>{hwth});
}

// Restraint records the editor does not read (a CRES without its LRES, one after it, a second
// WRES) stay byte for byte at OK, after the restraints it writes; with no restraint
// read the records are left alone.
TEST_F(PhaseEditorTest, RestraintRecordsNotReadStayAndNoRestraintsLeaveThemAlone) {
  std::vector<std::string> lines = {"JOBT          0    4    1", "PHNA          1", "XYZ       A   1 0.1 0.2 0.3",
                                    "SCAL      0.001", "WRES      5.0"};
  for (int n = 0; n < 5; ++n) {
    lines.push_back("CRES      A" + std::to_string(n) + "            1.0       2.0");
    if (n < 3) lines.push_back("LRES      B        1 ");
  }
  lines.push_back("WRES      7.5   second weight");
  UseLines(lines);
  EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; });
  const std::vector<std::string> cres = WithKeyword(WorkFile(), "CRES");
  ASSERT_EQ(cres.size(), 5u);
  EXPECT_EQ(cres[3], "CRES      A3            1.0       2.0");
  EXPECT_EQ(cres[4], "CRES      A4            1.0       2.0");
  const std::vector<std::string> wres = WithKeyword(WorkFile(), "WRES");
  ASSERT_EQ(wres.size(), 2u);
  EXPECT_EQ(wres[1], "WRES      7.5   second weight");
  EXPECT_EQ(WithKeyword(WorkFile(), "LRES").size(), 3u);

  UseLines({"JOBT          0    4    1", "PHNA          1", "XYZ       A   1 0.1 0.2 0.3", "WRES      5.0",
            "CRES      A             1.0       2.0"});
  EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; });
  EXPECT_EQ(WithKeyword(WorkFile(), "CRES").size(), 1u);
  EXPECT_EQ(WithKeyword(WorkFile(), "WRES")[0], "WRES      5.0");
}

// The restraint records stay byte for byte at an untouched OK, notes and all; a value typed
// rewrites its own record only, the note after its fields kept where it stood.
TEST_F(PhaseEditorTest, UntouchedRestraintRecordsStayByteForByte) {
  const auto lines_of = [](const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find_last_not_of(" \r") + 1));
    return lines;
  };
  const std::string wres = "WRES      10                    ! strong";
  const std::string cres = "CRES      Si             1.0000    1.6100   ! Si-O";
  const std::string lres = "LRES      O1  556001 O1  655001 O1  566001 O1  455001";
  const std::string cres2 = "CRES      Al,1,1.9";
  const std::string lres2 = "LRES      O2  000001 O2 -000001";
  const struct {
    const char* name;
    std::string wres;
    std::function<void()> edit;
    std::vector<std::string> written;  // the restraint records after OK: WRES, then CRES and LRES
  } rows[] = {
      {"untouched", wres, [] {}, {wres, cres, lres, cres2, lres2}},
      {"WRES without a note", "WRES      10", [] {}, {"WRES      10", cres, lres, cres2, lres2}},
      {"weight typed",
       wres,
       [] { g_restraint_list.restraint_weight = 20.0f; },
       {"WRES           20.00            ! strong", cres, lres, cres2, lres2}},
      {"weight typed as it stood", wres, [] { g_restraint_list.restraint_weight = 10.0f; },
       {wres, cres, lres, cres2, lres2}},
      {"second distance typed",
       wres,
       [] { g_restraint_list.values[2][2] = 1.95f; },
       {wres, cres, lres, "CRES      Al                1.     1.950", lres2}},
      {"first ligand code typed",
       wres,
       [] { g_restraint_list.symmetry_codes[1][3] = 655002; },
       {wres, cres, "LRES      O1  556001 O1  655002 O1  566001 O1  455001          0          0", cres2, lres2}},
  };
  // The two phases as an untouched OK leaves them (the site integers as the search finds them).
  UseFixture();
  g_editor_requests.current_phase = 1;
  ASSERT_EQ(EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; }), kDialogOk);
  const std::string settled = ReadFileBytes(WorkFile());
  const auto padded = [](std::string line) { return line.append(80 - line.size(), ' '); };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string fixture = settled;
    const auto replace = [&](const std::string& from, const std::string& to) {
      const std::size_t at = fixture.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      fixture.replace(at, fixture.find('\r', at) - at, to);
    };
    replace("WRES          10.0", padded(row.wres));
    replace("CRES      Si", padded(cres));
    replace("LRES      O1", padded(lres) + "\r\n" + padded(cres2) + "\r\n" + padded(lres2));
    WriteFileBytes(WorkFile(), fixture);
    g_editor_requests.current_phase = 1;
    ASSERT_EQ(EditPhaseRecords([&] {
                row.edit();
                g_editor_requests.dialog_result = kDialogOk;
              }),
              kDialogOk);
    const std::string after = ReadFileBytes(WorkFile());
    if (row.written.front() == row.wres && row.written[2] == lres && row.written[3] == cres2) {
      EXPECT_EQ(after, fixture);
    }
    std::vector<std::string> written;
    std::vector<std::string> others_after;
    for (const std::string& line : lines_of(after)) {
      (line.starts_with("WRES") || line.starts_with("CRES") || line.starts_with("LRES") ? written : others_after)
          .push_back(line);
    }
    EXPECT_EQ(written, row.written);
    std::vector<std::string> others_before = lines_of(fixture);
    std::erase_if(others_before, [](const std::string& line) {
      return line.starts_with("WRES") || line.starts_with("CRES") || line.starts_with("LRES");
    });
    EXPECT_EQ(others_after, others_before);
  }
}

// A negative atom type reads as 1 with a status line (0 and 250 are clamped as before); OK
// writes the 1 and keeps the other values' texts.
TEST_F(PhaseEditorTest, NegativeAtomTypeReadsAsOne) {
  UseLines({"JOBT          0    4    1", "PHNA          2", "SCAL      0.01", "XYZ       A   -3 0.1 0.2 0.3 1 1",
            "XYZ       B    1 0.1 0.2 0.3"});
  ConsoleCapture capture;
  int type = 0;
  EXPECT_EQ(EditPhaseRecords([&] {
              type = g_atom_list.atom_type[1];
              g_editor_requests.dialog_result = kDialogOk;
            }),
            kDialogOk);
  EXPECT_EQ(type, 1);
  EXPECT_NE(capture.Text().find("Atom   1 (A): atom type   -3 read as 1"), std::string::npos) << capture.Text();
  EXPECT_NE(capture.Text().find(" * "), std::string::npos);  // a status line
  EXPECT_EQ(WithKeyword(WorkFile(), "XYZ ")[0], "XYZ       A        1      0.1      0.2      0.3        1        1  1  0  0  0");
}

// A project of as many atoms as a project holds is edited: OK writes each atom's XYZ and CXYZ,
// and BETA and CBET only for the atoms that have betas or their codewords (the example's Si
// here), so the 500 atoms stay within the lines of a project.
TEST_F(PhaseEditorTest, OkWritesAPhaseOfFiveHundredAtoms) {
  std::string rec = ReadFileBytes(DataPath("../../examples/quartz/quartz.rec"));
  const auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = rec.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    rec.replace(at, from.size(), to);
  };
  replace("PHNA          2", "PHNA        500");
  std::string atoms = "BETA      Si        0.001    0.001    0.002    0.0      0.0      0.0\r\n";
  for (int a = 3; a <= 500; ++a) {
    char line[96];
    std::snprintf(line, sizeof line, "XYZ       H%03d   1  0.%03d    0.2      0.3      0.0  1.0   1  0  0  0\r\n", a, a);
    atoms += line;
  }
  rec.insert(rec.find("XYZ       O"), atoms);
  WriteFileBytes(WorkFile(), rec);
  g_editor_requests.current_phase = 1;
  ConsoleCapture console;
  ASSERT_EQ(EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; }), kDialogOk) << console.Text();
  std::istringstream in(ReadFileBytes(WorkFile()));
  std::map<std::string, int> counts;
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) ++counts[line.substr(0, 4)];
  EXPECT_EQ(counts["XYZ "], 500);
  EXPECT_EQ(counts["CXYZ"], 500);
  EXPECT_EQ(counts["BETA"], 1);
  EXPECT_EQ(counts["CBET"], 0);
  EXPECT_LE(lines, 1999);
}

// OK writes the blocks as the editor lays them out: JOBT, then per phase PHTI PHNA SPGR and the
// codeword records with the phase's CXYZ, CBET, in place of JOBT; SCAL CELL PHMW ASYM HWTH STSZ
// PKSH with XYZ, BETA in place of the first SCAL; every other record where it stood, after the
// record it followed (the second block among the first one's records, as the example's SCAL
// stood between SPGR and CXYZ). The example project, OK without a change: its atoms have no
// betas and no beta codewords, so neither BETA nor CBET is written.
TEST_F(PhaseEditorTest, OkWritesTheBlocksInTheEditorsOrder) {
  WriteFileBytes(WorkFile(), ReadFileBytes(DataPath("../../examples/quartz/quartz.rec")));
  g_editor_requests.current_phase = 1;
  ASSERT_EQ(EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; }), kDialogOk);
  std::vector<std::string> keywords;
  std::istringstream in(ReadFileBytes(WorkFile()));
  std::string line;
  while (std::getline(in, line) && line.compare(0, 3, "END") != 0) keywords.push_back(line.substr(0, 4));
  const std::vector<std::string> expected = {
      "TITL", "PWDT", "FRMT", "JOBT", "UTPT", "ELAM", "RLIM", "RELX", "ZETT", "CZET", "BKGR", "CBKG",
      "PHTI", "PHNA", "SPGR", "SCAL", "CELL", "PHMW", "ASYM", "HWTH", "STSZ", "PKSH", "XYZ ",
      "XYZ ", "CSCA", "CCEL", "CASY", "CHWT", "CSTS", "CPKS", "CXYZ", "CXYZ"};
  EXPECT_EQ(keywords, expected);
}

// A line of the user's among the records OK writes (a comment, a record of another keyword)
// stays after the record it followed (a comment after the new records of that record's atom
// written right after it, but before a record of the phase written new there), and before the
// record that followed it; so it does when those records change. The two-phase
// working copy (atoms after SCAL) and the example (atoms before SCAL, whose block then takes
// them and the comment after them to its place).
TEST_F(PhaseEditorTest, OkKeepsTheUsersLinesAfterTheRecordsTheyFollowed) {
  struct Case {
    const char* what;
    bool example;             // the example project, else the two-phase working copy
    std::string after;        // the line is put after the first line that begins so
    std::string line;
    std::string right_after;  // after OK it stands right after the line that begins so
    std::string before;       // and right before the one that begins so
    bool edit = false;        // OK after a change of phase 1's first cell edge and its second atom's x
  };
  const Case cases[] = {
      {"a comment after an atom's XYZ", false, "XYZ       Si", "! Si from the neutron data", "XYZ       Si",
       "BETA      Si"},
      {"a comment after an atom's XYZ, the atoms changed", false, "XYZ       Si", "! Si from the neutron data",
       "XYZ       Si", "BETA      Si", true},
      {"a comment before a changed atom", false, "BETA      Si", "! the oxygen next", "BETA      Si", "XYZ       O1",
       true},
      // PHMW stays after PHNA, where it stood: the cell's next record is ASYM.
      {"a comment after CELL, the cell changed", false, "CELL", "! cell from lab book p.12", "CELL", "ASYM", true},
      {"a comment after CXYZ", false, "CXYZ O1", "! O1 refined", "CXYZ O1", "CBET O1"},
      {"a record of another keyword among the atoms", false, "XYZ       O1", "ANOM      P          0.1000    0.2000",
       "XYZ       O1", "BETA      O1"},
      {"a comment after an atom's XYZ before SCAL", true, "XYZ       Si", "! Si from the neutron data", "XYZ       Si",
       "XYZ       O"},
      {"a comment after CELL", true, "CELL", "! cell from lab book p.12", "CELL", "PHMW"},
      {"a comment after CELL, the cell changed", true, "CELL", "! cell from lab book p.12", "CELL", "PHMW", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = ReadFileBytes(DataPath(c.example ? "../../examples/quartz/quartz.rec" : "editors/phase/two_phase.par"));
    const std::size_t at = text.find("\n", text.find("\n" + c.after) + 1) + 1;
    ASSERT_NE(at, 0u);
    text.insert(at, c.line + "\r\n");
    WriteFileBytes(WorkFile(), text);
    g_editor_requests.current_phase = 1;
    const bool edit = c.edit;
    ASSERT_EQ(EditPhaseRecords([edit] {
                if (edit) {
                  g_phase_table.cell[1][1] = 4.9135f;
                  g_atom_list.params[2][1] = 0.4143f;
                }
                g_editor_requests.dialog_result = kDialogOk;
              }),
              kDialogOk);
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(WorkFile()));
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find_last_not_of(" \r") + 1));
    const auto it = std::find(lines.begin(), lines.end(), c.line);
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 1);
    ASSERT_TRUE(it != lines.begin() && it + 1 != lines.end());
    EXPECT_EQ((it - 1)->rfind(c.right_after, 0), 0u) << *(it - 1);
    EXPECT_EQ((it + 1)->rfind(c.before, 0), 0u) << *(it + 1);
    if (edit) {
      EXPECT_NE(ReadFileBytes(WorkFile()).find("0.4143"), std::string::npos);
    }
  }
}

// The records the editor does not read among the keywords its blocks write (an atom beyond its
// phase's count, a phase beyond JOBT's count, a second JOBT) stand after OK as they stood, once,
// after the records the blocks write of their keyword; a second OK changes nothing.
TEST_F(PhaseEditorTest, OkKeepsTheRecordsItDidNotRead) {
  const struct {
    const char* kind;
    std::vector<std::string> extra;  // lines added before END
    std::string kept;
  } cases[] = {
      {"XYZ beyond the atom count", {}, "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0"},
      {"CXYZ beyond the atom count", {}, "CXYZ      91  101  111  0  0"},
      {"BETA beyond the atom count", {"BETA      Si        0.0 0.0 0.0 0.0 0.0 0.0", "BETA      O         0.001"},
       "BETA      O         0.001"},
      {"CBET beyond the atom count", {"CBET      0 0 0 0 0 0", "CBET      0 0 0 0 0 1"}, "CBET      0 0 0 0 0 1"},
      {"a second JOBT", {"JOBT          2    1    1   -1"}, "JOBT          2    1    1   -1"},
      {"PHTI of a second phase", {"PHTI      Cristobalite"}, "PHTI      Cristobalite"},
      {"PHNA of a second phase", {"PHNA          3"}, "PHNA          3"},
      {"SPGR of a second phase", {"SPGR      F d -3 m"}, "SPGR      F d -3 m"},
      {"PHMW of a second phase", {"PHMW          6   180.254    90.968    90.000", "PHMW          8   200.0"},
       "PHMW          8   200.0"},
      {"SCAL of a second phase", {"SCAL      0.0012"}, "SCAL      0.0012"},
      {"CELL of a second phase", {"CELL      7.1     7.1     7.1     90 90 90"}, "CELL      7.1     7.1     7.1     90 90 90"},
      {"HWTH of a second phase", {"HWTH      0.02  0.0  0.011"}, "HWTH      0.02  0.0  0.011"},
      {"PKSH of a second phase", {"PKSH      0.4  0.0"}, "PKSH      0.4  0.0"},
      {"ASYM of a second phase", {"ASYM      1.0 0.0 1.0", "ASYM      1.0 0.1 1.0"}, "ASYM      1.0 0.1 1.0"},
      {"STSZ of a second phase", {"STSZ      0.0 0.0", "STSZ      0.1 0.0"}, "STSZ      0.1 0.0"},
      {"CSCA of a second phase", {"CSCA      141"}, "CSCA      141"},
      {"CCEL of a second phase", {"CCEL      151"}, "CCEL      151"},
      {"CHWT of a second phase", {"CHWT      0 0 161"}, "CHWT      0 0 161"},
      {"CPKS of a second phase", {"CPKS      171"}, "CPKS      171"},
      {"CASY of a second phase", {"CASY      0 0 0", "CASY      0 181 0"}, "CASY      0 181 0"},
      {"CSTS of a second phase", {"CSTS      0 0", "CSTS      191 0"}, "CSTS      191 0"},
  };
  const auto padded = [](const std::string& line) { return line + std::string(80 - line.size(), ' ') + "\r\n"; };
  std::string rec = ReadFileBytes(DataPath("../../examples/quartz/quartz.rec"));
  const std::string two = padded("PHNA          2");
  ASSERT_NE(rec.find(two), std::string::npos);
  rec.replace(rec.find(two), two.size(), padded("PHNA          1"));
  std::string extra;
  for (const auto& c : cases) {
    for (const std::string& line : c.extra) extra += padded(line);
  }
  rec.insert(rec.find("END"), extra);
  WriteFileBytes(WorkFile(), rec);
  g_editor_requests.current_phase = 1;
  ASSERT_EQ(EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; }), kDialogOk);
  const std::string bytes = ReadFileBytes(WorkFile());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::size_t at = bytes.find(padded(c.kept));
    ASSERT_NE(at, std::string::npos) << bytes;
    EXPECT_EQ(bytes.find(padded(c.kept), at + 1), std::string::npos);
    const std::string keyword = "\n" + c.kept.substr(0, 4);
    for (std::size_t other = bytes.find(keyword, at); other != std::string::npos; other = bytes.find(keyword, other + 1)) {
      const std::string line = bytes.substr(other + 1, bytes.find('\r', other) - other - 1);
      EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const auto& k) { return padded(k.kept) == line + "\r\n"; }))
          << "\"" << line << "\" follows it";
    }
  }
  ASSERT_EQ(EditPhaseRecords([] { g_editor_requests.dialog_result = kDialogOk; }), kDialogOk);
  EXPECT_EQ(ReadFileBytes(WorkFile()), bytes);
}

// Kill -9 at random moments of repeated OKs: the working copy is always the whole old or the
// whole new file (the atom count and the atom records agree).
TEST_F(PhaseEditorTest, AKilledWriteLeavesTheWholeOldOrNewFile) {
  UseFixture();
  g_editor_requests.current_phase = 1;
  // One OK adds an atom to phase 1, the next takes it away again.
  const auto toggle = [] {
    return EditPhaseRecords([] {
      const int count = g_phase_table.atom_count[1];
      g_phase_table.atom_count[1] = count == 2 ? 3 : 2;
      if (count == 2) {
        for (int j = g_phase_table.atom_total; j >= 3; --j) {
          g_atom_list.label[static_cast<std::size_t>(j + 1)] = g_atom_list.label[static_cast<std::size_t>(j)];
          g_atom_list.atom_type[static_cast<std::size_t>(j + 1)] = g_atom_list.atom_type[static_cast<std::size_t>(j)];
          g_atom_list.params[static_cast<std::size_t>(j + 1)] = g_atom_list.params[static_cast<std::size_t>(j)];
          g_atom_list.params_cw[static_cast<std::size_t>(j + 1)] = g_atom_list.params_cw[static_cast<std::size_t>(j)];
          g_atom_list.site[static_cast<std::size_t>(j + 1)] = g_atom_list.site[static_cast<std::size_t>(j)];
          g_atom_list.record[static_cast<std::size_t>(j + 1)] = g_atom_list.record[static_cast<std::size_t>(j)];
        }
        g_atom_list.label[3].Assign("N");
        g_atom_list.atom_type[3] = 2;
        g_atom_list.params[3] = {0, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f};
        g_atom_list.params_cw[3] = {};
        g_atom_list.site[3] = {0, 1, 0, 0, 0};
        g_atom_list.record[3] = 0;
      } else {
        for (int j = 3; j < g_phase_table.atom_total; ++j) {
          g_atom_list.label[static_cast<std::size_t>(j)] = g_atom_list.label[static_cast<std::size_t>(j + 1)];
          g_atom_list.atom_type[static_cast<std::size_t>(j)] = g_atom_list.atom_type[static_cast<std::size_t>(j + 1)];
          g_atom_list.params[static_cast<std::size_t>(j)] = g_atom_list.params[static_cast<std::size_t>(j + 1)];
          g_atom_list.params_cw[static_cast<std::size_t>(j)] = g_atom_list.params_cw[static_cast<std::size_t>(j + 1)];
          g_atom_list.site[static_cast<std::size_t>(j)] = g_atom_list.site[static_cast<std::size_t>(j + 1)];
          g_atom_list.record[static_cast<std::size_t>(j)] = g_atom_list.record[static_cast<std::size_t>(j + 1)];
        }
      }
      g_editor_requests.dialog_result = kDialogOk;
    });
  };
  ASSERT_EQ(toggle(), kDialogOk);
  const std::string three = ReadFileBytes(WorkFile());
  ASSERT_EQ(toggle(), kDialogOk);
  const std::string two = ReadFileBytes(WorkFile());
  ASSERT_EQ(toggle(), kDialogOk);
  ASSERT_EQ(ReadFileBytes(WorkFile()), three);  // the two states follow each other exactly
  ASSERT_EQ(toggle(), kDialogOk);
  ASSERT_EQ(ReadFileBytes(WorkFile()), two);

  std::mt19937 random(37);
  std::uniform_int_distribution<int> delay_us(0, 30000);
  for (int round = 0; round < 60; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallConsoleChannel(nullptr);
      for (;;) toggle();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string now = ReadFileBytes(WorkFile());
    ASSERT_TRUE(now == two || now == three) << "round " << round << ":\n" << now;
  }
}

// A rewrite that the disk does not take (writes refused beyond a size, as on a full disk):
// the working copy is unchanged, and the message says so.
TEST_F(PhaseEditorTest, AFullDiskLeavesTheWorkingCopyAndSaysSo) {
  UseFixture();
  const std::string before = ReadFileBytes(WorkFile());
  ConsoleCapture capture;
  int result = 0;
  {
    test::FileSizeLimit limit(1000);
    result = EditPhaseRecords([] {
      g_phase_table.cell[1][1] = 5.0f;
      g_editor_requests.dialog_result = kDialogOk;
    });
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(ReadFileBytes(WorkFile()), before);
  EXPECT_NE(capture.Text().find(" Phase records not written: the working copy could not be rewritten and is unchanged"),
            std::string::npos)
      << capture.Text();
  EXPECT_EQ(capture.Text().find("could not be put back"), std::string::npos) << capture.Text();
}

// OK after the atom commands: an atom read from the working copy keeps its own record's text
// wherever it now stands; a new atom (added, or a copy) takes no other record's text, not even
// that of a record with its label and values (a Fourier peak line that Add Peaks and Distances
// appended), and is written in the atom record's layout. The appended peak line, which no PHNA
// count holds and the editor so does not read, stays as it stood, after the atoms. The example
// project with one such peak line.
TEST_F(PhaseEditorTest, OnlyTheAtomReadFromARecordKeepsItsText) {
  const std::string si = "XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1";
  const std::string o = "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0";
  const std::string peak = "XYZ       P784     1    0.1861    0.2578    0.5000    0.1000    1.0000";
  struct Case {
    const char* name;
    void (*edit)();
    std::vector<std::string> xyz;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, {si, o}},
      {"atoms moved", [] { ASSERT_EQ(MoveCopyAtoms(1, 2, 2, 1, false), kAtomsDone); }, {o, si}},
      {"atom copied",
       [] { ASSERT_EQ(MoveCopyAtoms(1, 2, 2, 0, true), kAtomsDone); },
       {si, o, "XYZ       O        8  0.42000  0.26000  0.29000  1.00000  1.00000  1  0  0  0"}},
      {"first atom deleted", [] { ASSERT_EQ(DeleteAtoms(1, 1, 1), kAtomsDone); }, {o}},
      {"peak added as an atom",
       [] {
         ASSERT_EQ(OpenAtomPlace(1, 3), kAtomsDone);
         g_atom_list.label[3].Assign("P784");
         g_atom_list.atom_type[3] = 1;
         g_atom_list.params[3] = {0.0f, 0.1861f, 0.2578f, 0.5f, 0.1f, 1.0f};
       },
       {si, o, "XYZ       P784     1  0.18610  0.25780  0.50000  0.10000  1.00000  0  0  0  0"}},
  };
  std::string example = ReadFileBytes(DataPath("../../examples/quartz/quartz.rec"));
  example.insert(example.find("\r\nEND") + 2, peak + "\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(WorkFile(), example);
    g_editor_requests.current_phase = 1;
    ASSERT_EQ(EditPhaseRecords([&c] {
                c.edit();
                g_editor_requests.dialog_result = kDialogOk;
              }),
              kDialogOk);
    std::vector<std::string> xyz = c.xyz;
    xyz.push_back(peak);
    EXPECT_EQ(WithKeyword(WorkFile(), "XYZ "), xyz);
    EXPECT_EQ(WithKeyword(WorkFile(), "CXYZ").size(), c.xyz.size());
  }
}

}  // namespace
}  // namespace torval
