// Every writer of record blocks, from the menu with its dialogs answered (and the blocks of an
// edit run and a chained run), keeps the records it did not read: a second record of a keyword
// it writes (or one beyond the count that says how many it reads) stands after its write as it
// stood, once, in its place; and a note past column 80 stands at its columns on every record,
// written or not.
#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "editors/dialog_button_ids.h"
#include "editors/phase/phase_dialog_ids.h"
#include "editors/project/auxiliaries_ids.h"
#include "editors/project/controls_ids.h"
#include "editors/project/files_ids.h"
#include "editors/project/globals_ids.h"
#include "editors/project/list_editor_ids.h"
#include "editors/project/multiple_run_ids.h"
#include "editors/project/qt/project_editor_commands.h"
#include "engine/run/batch.h"
#include "engine/run/run_engine.h"
#include "fourier/peak_dialog_ids.h"
#include "import/add_phase_dialog_ids.h"
#include "records/record_test_support.h"
#include "workbench/command_dispatch.h"
#include "workbench/dialog_answers.h"
#include "workbench/dialog_items.h"
#include "workbench/directory_lock.h"
#include "workbench/menu_table.h"
#include "workbench/project_commands.h"
#include "workbench/dialog_input.h"
#include "workbench_fixture.h"

namespace torval::test {
namespace {

namespace fs = std::filesystem;

// A writer as the user meets it: its command, the answers to its dialogs with one edit that
// makes it write, and a text that the edit writes into some line.
struct Writer {
  int command;
  std::function<void(AnswererScope&)> answer;
  std::string written;
  bool into_project_file = false;  // Multiple refinement and the batches write the project files
  std::function<void()> prepare = {};  // commands before it, on the project just opened
  // In place of a command: a run or a batch run in the project's folder.
  std::function<void(const fs::path&)> run = {};
  // A second text it writes into some line; a refinement writes refined values into any record
  // it writes anew.
  std::string also_written = {};
  bool refines = false;
  // The beginnings of consecutive lines that stand so after the write.
  std::vector<std::string> in_order = {};
};

void OkAfter(AnswererScope& answers, int field, const char* text) {
  answers.QueueDialog([=](QDialog& d) {
    Type(d, field, text);
    Click(d, kOkButton);
  });
}

const Writer kFiles{kCmdEditFiles, [](AnswererScope& a) { OkAfter(a, files_ids::kTitle, "Quartz edited"); },
                    "TITL      Quartz edited"};
const Writer kControls{kCmdEditControls, [](AnswererScope& a) { OkAfter(a, controls_ids::kCycles, "9"); },
                       "RELX          9"};
const Writer kRegionList{kCmdEditControls,
                         [](AnswererScope& a) {
                           a.QueueDialog([](QDialog& d) {
                             Click(d, controls_ids::kEnterRegions);
                             Click(d, kOkButton);
                           });
                           a.QueueDialog([](QDialog& d) {
                             Type(d, kRegionIds.value, "20.5");
                             Type(d, kRegionIds.high, "21.25");
                             Click(d, kRegionIds.add);
                             Click(d, kOkButton);
                           });
                         },
                         "20.500"};
const Writer kAtomTypeList{kCmdEditControls,
                           [](AnswererScope& a) {
                             a.QueueDialog([](QDialog& d) {
                               Click(d, controls_ids::kEnterAtoms);
                               Click(d, kOkButton);
                             });
                             a.QueueDialog([](QDialog& d) {
                               Type(d, kAtomTypeIds.value, "Si");
                               Click(d, kAtomTypeIds.add);
                               Click(d, kOkButton);
                             });
                           },
                           "ANOM      Si",
                           false,
                           // The atoms of type 1, which the one type listed names.
                           [] {
                             const fs::path work = std::string(g_project_files.project_dir.Trimmed()) +
                                                   std::string(g_project_files.work_file.Trimmed());
                             std::string bytes = ReadFileBytes(work);
                             for (const char* type : {"Si    14", "O      8"}) {
                               const std::size_t at = bytes.find(type);
                               if (at != std::string::npos) bytes.replace(at + 6, 2, " 1");
                             }
                             WriteFileBytes(work, bytes);
                           }};
const Writer kGlobals{kCmdEditGlobals, [](AnswererScope& a) { OkAfter(a, globals_ids::kZero, "0.5"); },
                      "ZETT         0.50000"};
void OkAlone(AnswererScope& answers) {
  answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
}
// OK alone: the example lacks WAVE, which the block then adds.
const Writer kGlobalsOk{kCmdEditGlobals, OkAlone, "WAVE        1.540600"};
// OK alone in the other editors: what they write, if anything, holds the title's text.
const Writer kFilesOk{kCmdEditFiles, OkAlone, "TITL      Quartz"};
const Writer kControlsOk{kCmdEditControls, OkAlone, "TITL      Quartz"};
const Writer kAuxiliariesOk{kCmdEditAuxiliaries, OkAlone, "TITL      Quartz"};
const Writer kPhaseEditorOk{kCmdEditPhase1, OkAlone, "TITL      Quartz"};
const Writer kAuxiliaries{kCmdEditAuxiliaries,
                          [](AnswererScope& a) { OkAfter(a, auxiliaries_ids::kTitle, "My plot"); },
                          "PTIT      My plot"};
const Writer kMultiple{kCmdMultipleRefinement,
                       [](AnswererScope& a) {
                         a.QueueDialog([](QDialog& d) {
                           Type(d, multiple_run_ids::kZero, "0.01");
                           Click(d, multiple_run_ids::kApply);
                         });
                       },
                       "ZETT         0.01000", true};
const Writer kPhaseEditor{kCmdEditPhase1, [](AnswererScope& a) { OkAfter(a, kCellCId, "5.40456"); }, "5.40456"};
const Writer kAddPhase{kCmdAddPhase,
                       [](AnswererScope& a) {
                         a.QueueDialog([](QDialog& d) {
                           Click(d, kAddPhaseFromDefaultsId);
                           Click(d, kOkButton);
                         });
                         // The new phase's editor, which the command opens next.
                         a.QueueDialog([](QDialog& d) { Click(d, kCancelButton); });
                       },
                       "PHTI      Default phase"};
// Phase 2 added from defaults, then deleted.
const Writer kDeletePhase{kCmdDeletePhase1 + 1, [](AnswererScope& a) { a.QueueMessageBoxAnswer(1); },
                          "JOBT          0    1    1", false, [] {
                            AnswererScope answers;
                            kAddPhase.answer(answers);
                            DispatchMenuCommand(kCmdAddPhase);
                            EXPECT_EQ(g_job_control.phase_count, 2);
                          }};
const Writer kAddAtoms{kCmdAddAtoms,
                       [](AnswererScope& a) {
                         a.QueueDialog([](QDialog& d) {
                           qobject_cast<QListWidget*>(FindDialogItem(&d, kPeakListId))->setCurrentRow(0);
                           Click(d, kOkButton);
                         });
                         a.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
                       },
                       "XYZ       Q1"};

// A batch file of `kind` in the project's folder whose block is `block`, run with runs that
// write nothing, the workbench's lock lent to it: only the block reaches the project file. The
// closing question is answered None.
void RunBatchBlock(const fs::path& folder, int kind, const char* name, const std::string& block = "DAMP      1.0") {
  WriteFileBytes(folder / name, "quartz\r\n" + block + "\r\n\r\n");
  ConsoleCapture console;
  console.AddInput("N");
  PathText path;
  ASSERT_TRUE(path.Assign((folder / name).string()));
  LendProjectDirectoryToRun();
  RunBatch(kind, path, [](PathText&, std::span<const std::string>, WrittenWorkingCopy&) { return 0; });
  EXPECT_TRUE(TakeBackProjectDirectory());
}
const Writer kEditRun{0, [](AnswererScope&) {}, "DAMP      1.0", true, {},
                      [](const fs::path& folder) { RunBatchBlock(folder, kRunEditRunFile, "quartz.edt"); }};
const Writer kChainedRun{0, [](AnswererScope&) {}, "DAMP      1.0", true, {},
                         [](const fs::path& folder) { RunBatchBlock(folder, kRunChainedFile, "quartz.exp"); }};

// A block whose first keyword the example lacks, the DAMP line with a note of its own past
// column 80: the block takes the place of the example's ZETT, which keeps its note.
const std::string kDampNoted = std::string("DAMP      1.0") + std::string(69, ' ') + "! damped after run 3";
const std::string kDampZettBlock = kDampNoted + "\r\nZETT      0.01  0.0";
const Writer kEditRunBlock{0,  [](AnswererScope&) {}, kDampNoted, true, {},
                           [](const fs::path& folder) {
                             RunBatchBlock(folder, kRunEditRunFile, "quartz.edt", kDampZettBlock);
                           },
                           "ZETT      0.01  0.0", false, {"RELX", kDampNoted, "ZETT      0.01  0.0"}};
const Writer kChainedRunBlock{0,  [](AnswererScope&) {}, kDampNoted, true, {},
                              [](const fs::path& folder) {
                                RunBatchBlock(folder, kRunChainedFile, "quartz.exp", kDampZettBlock);
                              },
                              "ZETT      0.01  0.0", false, {"RELX", kDampNoted, "ZETT      0.01  0.0"}};

// The engine run on `name` in the project's folder, the workbench's lock lent to it, the
// closing question answered All.
void RunInFolder(const fs::path& folder, const std::string& name) {
  ConsoleCapture console;
  console.AddInput("A");
  PathText path;
  ASSERT_TRUE(path.Assign((folder / name).string()));
  LendProjectDirectoryToRun();
  EXPECT_EQ(RunEngine(0, path), 0) << console.Text();
  EXPECT_TRUE(TakeBackProjectDirectory());
}
// A batch of `kind` whose block is kDampZettBlock, its project refined and updated.
void RunBatchWithRuns(const fs::path& folder, const char* name) {
  WriteFileBytes(folder / name, "quartz\r\n" + kDampZettBlock + "\r\n\r\n");
  RunInFolder(folder, name);
}
// Refinements: from the menu, and in a list, a chained run and an edit run, each updating the
// project file.
const Writer kRefine{kCmdRefine, [](AnswererScope&) {}, "RVAL", false, {}, {}, {}, true};
const Writer kListRun{0,  [](AnswererScope&) {}, "RVAL", true, {},
                      [](const fs::path& folder) {
                        WriteFileBytes(folder / "runs.mlt", "quartz\r\n");
                        RunInFolder(folder, "runs.mlt");
                      },
                      {}, true};
const Writer kEditRunRefined{0,  [](AnswererScope&) {}, kDampNoted, true, {},
                             [](const fs::path& folder) { RunBatchWithRuns(folder, "runs.edt"); }, "RVAL", true};
const Writer kChainedRunRefined{0,  [](AnswererScope&) {}, kDampNoted, true, {},
                                [](const fs::path& folder) { RunBatchWithRuns(folder, "runs.exp"); }, "RVAL", true};

// One peak for Add Atoms, as the peak search writes it.
constexpr const char* kPeakFile = "XYZ       Q1       1   0.12340   0.00000   0.33300   0.10000   1.00000\r\n";

// A comment line after the record that is not read, which no writer touches: the record is in
// its place when this line still follows it.
constexpr const char* kMark = "! kept in place";

// `record` filled to 80 columns and followed by a note past column 80.
std::string WithNote(const std::string& record, const char* note) {
  std::string line = record;
  line.resize(82, ' ');
  return line + note;
}
// A second ZETT, which no writer reads, with a note past column 80.
const std::string kSecondZett = WithNote("ZETT      0.5  0.0", "! second zero, 2019 alignment");

class UnreadLinesTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    SetPlotHooks({});
    folder_ = CopyExampleProject();
    example_ = TrimmedLines(ReadFileBytes(folder_ / "quartz.rec"));
    ASSERT_EQ(example_.back(), "END");
    // The editors' updates and runs are not wanted here: only what the writers write.
    hooks_ = GetProjectEditorHooks();
    SetProjectEditorHooks({[] {}, [] {}});
  }
  void TearDown() override {
    SetProjectEditorHooks(hooks_);
    WorkbenchTest::TearDown();
  }

  fs::path folder_;
  std::vector<std::string> example_;
  ProjectEditorHooks hooks_;
};

TEST_F(UnreadLinesTest, EveryWriterKeepsTheRecordsItDidNotRead) {
  const std::vector<std::string> kZeroBkgr(4, "BKGR      0.0  0.0  0.0  0.0  0.0");
  const std::vector<std::string> kZeroCbkg(4, "CBKG      0  0  0  0  0");
  // The Auxiliaries block takes the place of the first FORD: without one it is appended, and
  // the records of its keywords that it did not read follow it there.
  const std::string kFord = "FORD      6 500 0 999 1 0 -2";
  struct Case {
    const char* what;
    const Writer* writer;
    std::vector<std::string> read;  // records before it that the writer reads
    std::string extra;              // the record it does not read
    // Empty: the records stand at the end, before a comment. Else they stand right after the
    // example's first record of this keyword, and the extra is to stay after the records
    // written of it and before every record of the keyword of the line that followed it.
    std::string follows = {};
    // Else, for a line of the user's after the example's first line that begins with `follows`:
    // the beginning of the line it is to stand right after, the record it followed or the last
    // of the new records written right after that one.
    std::string right_after = {};
  };
  std::vector<Case> cases = {
      {"a second TITL", &kFiles, {}, "TITL      A second title"},
      {"a second JOBT", &kFiles, {}, "JOBT          0    1    1   -1    0    0    0    2"},
      {"a second FRMT", &kFiles, {}, "FRMT          1       2.0"},
      {"a second PWDT", &kFiles, {}, "PWDT      second.xy"},
      {"a second ENVI", &kFiles, {"ENVI      1.0"}, "ENVI      5.0"},
      {"a second RELX", &kControls, {}, "RELX          5 0.10    1    1    1    1      10.0      0.01      80.0"},
      {"a second ELAM", &kControls, {}, "ELAM      1.7890    1.7929    0.5"},
      {"a second UTPT", &kControls, {}, "UTPT          5   40"},
      {"a second RLIM", &kControls, {}, "RLIM      10.0 0.9 0 0 0 0 0 0"},
      {"a second DAMP", &kControls, {"DAMP      1.0"}, "DAMP      2.0"},
      {"an EXRG beyond JOBT's count", &kControls, {}, "EXRG      30.0      31.0"},
      {"an ANOM beyond JOBT's count", &kControls, {}, "ANOM      O         0.1       0.2"},
      {"an EXRG beyond the regions listed", &kRegionList, {}, "EXRG      30.0      31.0"},
      {"an ANOM beyond the atom types listed", &kAtomTypeList, {}, "ANOM      O         0.1       0.2"},
      {"a second ZETT", &kGlobals, {}, "ZETT      0.5  0.0"},
      {"a second ZETT with the text of the first", &kGlobals, {}, "ZETT      0.02  0.0"},
      {"a second ZETT, OK without an edit", &kGlobalsOk, {}, "ZETT      0.5  0.0"},
      {"a second CZET", &kGlobals, {}, "CZET      7  0"},
      {"a sixth BKGR", &kGlobals, kZeroBkgr, "BKGR      1.0  2.0  3.0  4.0  5.0"},
      {"a sixth CBKG", &kGlobals, kZeroCbkg, "CBKG      1  2  3  4  5"},
      {"a second JOBT", &kGlobals, {}, "JOBT          0    1    1   -1    0    0    0    2"},
      {"a second FORD", &kAuxiliaries, {kFord}, "FORD      5 100 0 0 1 0 -2"},
      {"a second FLIM", &kAuxiliaries, {kFord, "FLIM      0 1 0 1 0 1"}, "FLIM      0 0.5 0 0.5 0 0.5"},
      {"a second PTIT", &kAuxiliaries, {kFord, "PTIT      First plot"}, "PTIT      Second plot"},
      {"a second DIST", &kAuxiliaries, {kFord, "DIST      3 2 0 0"}, "DIST      4 3 0 0"},
      {"a second TABL", &kAuxiliaries, {kFord, "TABL      4 1 4 1"}, "TABL      2 2 2 2"},
      {"a second CRYS", &kAuxiliaries, {kFord, "CRYS      0 0 0"}, "CRYS      10 20 30"},
      {"a second RELX", &kMultiple, {}, "RELX          5 0.10    1    1    1    1      10.0      0.01      80.0"},
      {"a second ZETT", &kMultiple, {}, "ZETT      0.5  0.0"},
      {"a second ZETT with the text of the first", &kMultiple, {}, "ZETT      0.02  0.0"},
      {"a second CZET", &kMultiple, {}, "CZET      7  0"},
      {"a sixth BKGR", &kMultiple, kZeroBkgr, "BKGR      1.0  2.0  3.0  4.0  5.0"},
      {"a sixth CBKG", &kMultiple, kZeroCbkg, "CBKG      1  2  3  4  5"},
      {"a second SCAL", &kPhaseEditor, {}, "SCAL      0.0099"},
      {"an XYZ beyond PHNA's count", &kPhaseEditor, {}, "XYZ       P1     1  0.1  0.2  0.3  0.1  1.0"},
      {"a second SCAL", &kAddPhase, {}, "SCAL      0.0099"},
      {"a second PHTI", &kAddPhase, {}, "PHTI      Not counted"},
      {"a second CELL", &kAddPhase, {}, "CELL      5.0  5.0  5.0  90  90  90"},
      {"a second JOBT", &kAddPhase, {}, "JOBT          0    1    1   -1    0    0    0    2"},
      {"a third SCAL", &kDeletePhase, {}, "SCAL      0.0099"},
      {"a third PHTI", &kDeletePhase, {}, "PHTI      Not counted"},
      {"an XYZ beyond PHNA's count", &kAddAtoms, {}, "XYZ       P1     1  0.1  0.2  0.3  0.1  1.0"},
      {"a CXYZ beyond PHNA's count", &kAddAtoms, {}, "CXYZ P1   0  0  0  0  0"},
      {"a second PHNA", &kAddAtoms, {}, "PHNA          1"},
  };
  // Every writer, with a second ZETT that carries a note past column 80.
  for (const Writer* writer : {&kFiles, &kFilesOk, &kControls, &kControlsOk, &kRegionList, &kAtomTypeList, &kGlobals,
                               &kGlobalsOk, &kAuxiliaries, &kAuxiliariesOk, &kMultiple, &kPhaseEditor, &kPhaseEditorOk,
                               &kAddPhase, &kDeletePhase, &kAddAtoms, &kEditRun, &kChainedRun}) {
    cases.push_back({"a second ZETT with a note past column 80", writer, {}, kSecondZett});
  }
  // A user's own atom beyond PHNA's count, with a note past column 80.
  const std::string kOwnAtom = WithNote("XYZ       P1     1  0.1  0.2  0.3  0.1  1.0", "! my own atom, see notebook");
  for (const Writer* writer : {&kPhaseEditor, &kAddAtoms}) {
    cases.push_back({"an XYZ beyond PHNA's count with a note past column 80", writer, {}, kOwnAtom});
  }
  // Records kept among those a block writes stay in place where the block allows: after the
  // record written of their keyword.
  const std::string kSecondRelx = "RELX          5 0.10    1    1    1    1      10.0      0.01      80.0";
  const std::string kSixthBkgr = "BKGR      1.0  2.0  3.0  4.0  5.0";
  const std::vector<Case> in_place = {
      {"a second JOBT after the first", &kFiles, {}, "JOBT          0    1    1   -1    0    0    0    2", "JOBT"},
      {"a second RELX after the first", &kControls, {}, kSecondRelx, "RELX"},
      {"a second ZETT after the first", &kGlobals, {}, kSecondZett, "ZETT"},
      {"a sixth BKGR before CBKG", &kGlobals, kZeroBkgr, kSixthBkgr, "BKGR"},
      {"a second RELX after the first", &kMultiple, {}, kSecondRelx, "RELX"},
      {"a second ZETT after the first", &kMultiple, {}, kSecondZett, "ZETT"},
      {"a sixth BKGR before CBKG", &kMultiple, kZeroBkgr, kSixthBkgr, "BKGR"},
      {"a second SCAL after the first", &kPhaseEditor, {}, "SCAL      0.0099", "SCAL"},
  };
  cases.insert(cases.end(), in_place.begin(), in_place.end());
  // A comment among the records a writer writes stays after the record it followed, right
  // after it where the writer adds a record of its own after that one (ASYM after CELL, AXID
  // and WAVE after ZETT), after the new records of the same atom (a new BETA after its XYZ; the
  // example's atoms, without betas, take none).
  const std::vector<Case> comments = {
      {"a comment after CELL", &kPhaseEditor, {}, "! cell refined from the Si standard", "CELL", "CELL"},
      {"a comment after an atom's XYZ", &kPhaseEditor, {}, "! Si from the neutron data", "XYZ       Si", "XYZ       Si"},
      {"a comment after an atom's XYZ", &kAddAtoms, {}, "! Si from the neutron data", "XYZ       Si", "XYZ       Si"},
      {"a comment after ZETT", &kGlobals, {}, "! zero refined in run 3", "ZETT", "ZETT"},
      {"a comment after ZETT", &kMultiple, {}, "! zero refined in run 3", "ZETT", "ZETT"},
      {"a comment after CELL", &kAddPhase, {}, "! cell refined from the Si standard", "CELL", "CELL"},
      // A refinement writes its parameter block anew in every cycle: a comment after a record it
      // writes stays right after the refined record, one after a record it keeps as it stood
      // right after that, one after a control record or a result where it stood; one after a
      // record it writes in an order of its own (CNOM) last, with the records it keeps after
      // its own.
      {"a comment after SCAL", &kRefine, {}, "! scale from the first run", "SCAL", "SCAL"},
      {"a comment past column 80 after CELL", &kRefine, {}, WithNote("! cell from the Si standard", "lab book p.12"),
       "CELL", "CELL"},
      {"a comment after an atom's XYZ", &kRefine, {}, "! Si on the 2-fold axis", "XYZ       Si", "XYZ       Si"},
      {"a comment after an atom's XYZ", &kListRun, {}, "! Si on the 2-fold axis", "XYZ       Si", "XYZ       Si"},
      {"a comment after an atom's XYZ", &kEditRunRefined, {}, "! Si on the 2-fold axis", "XYZ       Si",
       "XYZ       Si"},
      {"a comment after a control record", &kRefine, {}, "! setting of the tables", "SPGR", "SPGR"},
      {"a comment after a WAVE that is not read", &kRefine, {"WAVE      1.5406"}, "! wave of the old tube", "ELAM",
       "WAVE"},
      {"a comment after an RVAL", &kRefine, {"RVAL        13  3751   98    5.5395"}, "! residuals of run 2", "ELAM",
       "ELAM"},
      {"a comment after a CNOM", &kRefine, {"CNOM      Si            0.2566    0.3302"}, "! Si terms", "ELAM", "CNOM"},
  };
  cases.insert(cases.end(), comments.begin(), comments.end());
  // The runs, and the blocks that take the place of the records they replace, with a second
  // title that no run reads.
  const std::string kSecondTitle = WithNote("TITL      A second title", "! second title, not read");
  for (const Writer* writer :
       {&kRefine, &kListRun, &kEditRunRefined, &kChainedRunRefined, &kEditRunBlock, &kChainedRunBlock}) {
    cases.push_back({"a second TITL with a note past column 80", writer, {}, kSecondTitle});
  }
  // Every record of the example carries a note past column 80 in every case: on a record the
  // writer writes anew (a line that holds what it writes, any record a refinement writes anew)
  // it follows the new values at its columns, on any other it stands with the record byte for
  // byte. The CELL's and the first ZETT's are told apart by the writers that do not refine.
  std::vector<std::string> example = example_;
  std::vector<std::string> noted;
  for (auto& [keyword, note] : {std::pair{"CELL", "! cell from lab book p.12"}, {"ZETT", "! zero from the Si standard"}}) {
    const auto at = std::find_if(example.begin(), example.end(),
                                 [&](const std::string& line) { return line.rfind(keyword, 0) == 0; });
    ASSERT_NE(at, example.end()) << keyword;
    *at = WithNote(*at, note);
    noted.push_back(*at);
  }
  const std::size_t told_apart = noted.size();
  for (std::size_t i = 0; i + 1 < example.size(); ++i) {
    if (example[i].size() > 80) continue;
    example[i] = WithNote(example[i], ("! note of line " + std::to_string(i + 1)).c_str());
    noted.push_back(example[i]);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.writer->command) + ", " + c.what);
    CloseProject();
    std::vector<std::string> lines = example;
    std::string next;  // the keyword of the line after the extra
    if (c.follows.empty()) {
      lines.insert(lines.end() - 1, c.read.begin(), c.read.end());
      lines.insert(lines.end() - 1, {c.extra, kMark});
    } else {
      auto at = std::find_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(c.follows, 0) == 0; }) + 1;
      at = lines.insert(at, c.read.begin(), c.read.end()) + static_cast<std::ptrdiff_t>(c.read.size());
      next = at->substr(0, 4);
      lines.insert(at, c.extra);
    }
    WriteFileBytes(folder_ / "quartz.rec", RecordFileText(lines));
    fs::remove(folder_ / "%quartz.par");
    WriteFileBytes(folder_ / "%quartz.prm", kPeakFile);
    const bool list = c.writer->into_project_file;
    if (list) WriteFileBytes(folder_ / "batch.mlt", "quartz\r\n");
    {
      AnswererScope answers;
      OpenProjectPath((folder_ / (list ? "batch.mlt" : "quartz.rec")).string());
      ASSERT_FALSE(g_project_files.project_file.IsBlank());
    }
    if (c.writer->prepare) c.writer->prepare();
    if (c.writer->run) {
      c.writer->run(folder_);
    } else {
      AnswererScope answers;
      c.writer->answer(answers);
      DispatchMenuCommand(c.writer->command);
      EXPECT_EQ(answers.Unanswered(), 0);
    }
    const std::vector<std::string> after =
        TrimmedLines(ReadFileBytes(folder_ / (list ? fs::path("quartz.rec") : fs::path("%quartz.par"))));
    const auto holds = [&](const std::string& text) {
      return [&text](const std::string& line) { return line.find(text) != std::string::npos; };
    };
    for (const std::string& text : {c.writer->written, c.writer->also_written}) {
      EXPECT_TRUE(text.empty() || std::any_of(after.begin(), after.end(), holds(text))) << "not written: " << text;
    }
    if (!c.writer->in_order.empty()) {
      const std::vector<std::string>& order = c.writer->in_order;
      const auto begins = [](const std::string& line, const std::string& start) { return line.rfind(start, 0) == 0; };
      EXPECT_TRUE(after.size() >= order.size() &&
                  std::any_of(after.begin(), after.end() - static_cast<std::ptrdiff_t>(order.size() - 1),
                              [&](const std::string& first) {
                                const std::size_t at = static_cast<std::size_t>(&first - after.data());
                                for (std::size_t k = 0; k < order.size(); ++k) {
                                  if (!begins(after[at + k], order[k])) return false;
                                }
                                return true;
                              }))
          << "not in this order: " << order.front() << " ...";
    }
    EXPECT_EQ(std::count(after.begin(), after.end(), c.extra), 1);
    const auto at = std::find(after.begin(), after.end(), c.extra);
    if (!c.right_after.empty()) {
      EXPECT_TRUE(at != after.end() && at != after.begin() && (at - 1)->rfind(c.right_after, 0) == 0)
          << "not right after " << c.right_after;
    } else if (c.follows.empty()) {
      EXPECT_TRUE(at != after.end() && at + 1 != after.end() && *(at + 1) == kMark) << "not in its place";
    } else {
      const auto of = [](const std::string& keyword) {
        return [keyword](const std::string& line) { return line.rfind(keyword, 0) == 0; };
      };
      EXPECT_TRUE(at != after.end() && std::none_of(at + 1, after.end(), of(c.follows)) &&
                  std::none_of(after.begin(), at, of(next)))
          << "not between the records written of its keyword and the " << next << " after it";
    }
    for (std::size_t n = 0; n < noted.size(); ++n) {
      const std::string& line = noted[n];
      const bool anew_anywhere = c.writer->refines || n >= told_apart;
      const auto written_anew = [&](const std::string& a) {
        return anew_anywhere || a.find(c.writer->written) != std::string::npos ||
               (!c.writer->also_written.empty() && a.find(c.writer->also_written) != std::string::npos);
      };
      EXPECT_EQ(std::count_if(after.begin(), after.end(),
                              [&](const std::string& a) {
                                return a == line || (a.size() == line.size() && a.compare(0, 4, line, 0, 4) == 0 &&
                                                     a.compare(80, std::string::npos, line, 80) == 0 &&
                                                     written_anew(a));
                              }),
                1)
          << "note lost: " << line;
    }
  }
  CloseProject();
}

}  // namespace
}  // namespace torval::test
