// What the user typed is never lost and nothing is overwritten unasked: the question about the
// working copy's changes, a working copy left by an earlier session, New Project through its
// box and the real editors, files that are no projects, output names that would overwrite,
// and the directory lock against a second program. On scratch copies of the example project,
// with the handlers the application installs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editors/dialog_button_ids.h"
#include "editors/phase/phase_dialog_ids.h"
#include "editors/phase/qt/phase_commands.h"
#include "editors/project/auxiliaries_ids.h"
#include "editors/project/controls_ids.h"
#include "editors/project/files_ids.h"
#include "editors/project/globals_ids.h"
#include "editors/project/record_block.h"
#include "editors/project/qt/project_editor_commands.h"
#include "fourier/peak_dialog_ids.h"
#include "import/add_phase_dialog_ids.h"
#include "records/rawdata/raw_data.h"
#include "records/record_table.h"
#include "records/record_test_support.h"
#include "workbench/application.h"
#include "workbench/command_dispatch.h"
#include "workbench/dialog_answers.h"
#include "workbench/dialog_items.h"
#include "workbench/directory_lock.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/modal_dialogs.h"
#include "workbench/project_commands.h"
#include "workbench/status_bar_text.h"
#include "workbench/working_copy.h"
#include "workbench/dialog_input.h"
#include "workbench_fixture.h"

namespace torval::test {
namespace {

namespace fs = std::filesystem;

// The question about the working copy's changes as asked before a run, and before a command
// that leaves the project; each says what No does.
const std::string kRunQuestion =
    "The working copy holds changes that are not in the project file. Update the project file first? No runs from "
    "the project file as it is: the run's working copy replaces these changes.";
const std::string kLeaveQuestion =
    "The working copy holds changes that are not in the project file. Update the project file first? No leaves "
    "these changes in the working copy only; opening this project again asks whether to keep them.";
const std::string kSaveAsQuestion =
    "The working copy holds changes that are not in the project file. Update the project file first? No saves a "
    "copy of the project file as it is, without these changes; they stay in this project's working copy, and "
    "opening this project again asks whether to keep them.";
const std::string kRunQuestionAsked = "box: Unsaved changes: " + kRunQuestion;
const std::string kLeaveQuestionAsked = "box: Unsaved changes: " + kLeaveQuestion;
const std::string kSaveAsQuestionAsked = "box: Unsaved changes: " + kSaveAsQuestion;
// What opening the project again asks of a working copy that holds changes, however it is
// opened: the question of a fresh start.
const std::string kKeepQuestionAsked =
    "box: Working copy: The working copy %quartz.par differs from quartz.rec and is newer than it. Keep it as the "
    "working copy? (No: start again from the project file; Cancel: do not open the project)";

// ---- Filling live dialogs as a user does ----

int ListCount(QDialog& dialog, int id) {
  auto* list = qobject_cast<QListWidget*>(FindDialogItem(&dialog, id));
  return list == nullptr ? -1 : list->count();
}

// Dialog ids of the editors used here.
constexpr int kFilesTitle = files_ids::kTitle, kFilesData = files_ids::kData;
constexpr int kFilesXy = files_ids::kFormatFirst - 1 + kFormatXy;
constexpr int kControlsRefinement = controls_ids::kJobFirst, kControlsCycles = controls_ids::kCycles;
constexpr int kControlsStart = controls_ids::kTwoThetaStart, kControlsEnd = controls_ids::kTwoThetaEnd;
constexpr int kControlsStep = controls_ids::kTwoThetaStep;
constexpr int kPhaseScale = kScaleId, kPhaseScaleCodeword = kScaleId + 1;
constexpr int kPhaseU = kFwhmUId, kPhaseV = kFwhmVId, kPhaseW = kFwhmWId;
constexpr int kPhaseSpaceGroup = kSpaceGroupId, kPhaseAtoms = kAtomListId;

int CountOf(const std::vector<std::string>& asked, const std::string& text) {
  int n = 0;
  for (const std::string& a : asked) n += a == text ? 1 : 0;
  return n;
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines of a record file that begin with `keyword`, without their line ends; a byte-order
// mark before the first line is passed over.
std::vector<std::string> LinesOf(const std::string& file, std::string_view keyword) {
  std::vector<std::string> lines;
  for (std::size_t at = file.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0; at < file.size();) {
    std::size_t end = file.find('\n', at);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, keyword.size(), keyword) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// The first of them, or empty.
std::string LineOf(const std::string& file, std::string_view keyword) {
  const std::vector<std::string> lines = LinesOf(file, keyword);
  return lines.empty() ? std::string() : lines[0];
}

// Whether `line` stands whole in a record file, as a line of its own ended by CR LF.
bool HoldsLine(const std::string& file, const std::string& line) { return Holds("\n" + file, "\n" + line + "\r\n"); }

// Every regular file of `dir` with its bytes.
std::map<std::string, std::string> FilesIn(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFileBytes(entry.path());
  }
  return files;
}

// The names of the files made, removed or changed between two FilesIn, one a line.
std::string ChangedFiles(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after) {
  std::string changed;
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    if (found == after.end()) {
      changed += "removed " + name + "\n";
    } else if (found->second != bytes) {
      changed += "changed " + name + "\n";
    }
  }
  for (const auto& [name, bytes] : after) {
    if (before.count(name) == 0) changed += "made " + name + "\n";
  }
  return changed;
}

// What a working copy may hold instead of records: nothing (a crash of another program, a full
// disk, a slip in a shell), or another file's bytes: notes, comments, a binary file.
struct NoRecordCopy {
  const char* name;
  std::string bytes;
};
const NoRecordCopy kNoRecordCopies[] = {
    {"emptied", ""},
    {"notes", "my notes\nno records here\n"},
    {"comments", "! my notes\n# no records here\n"},
    {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0PWDT\0\x89PNG", 20)},
};

// Notes and a table written over a working copy, each with one line that reads as a record:
// they hold a project record, but also lines that are neither records nor comments, which the
// project file lacks; `line` is the first of them as the refusal names it.
struct NotesCopy {
  const char* name;
  std::string bytes;
  std::string line;
};
const NotesCopy kNotesWithARecordLine[] = {
    {"lab notes", "Lab notes\nCell, a = 4.913\nkeep me\n", "line 1 \"Lab notes\""},
    {"table", "Cell,a,b,c\n4.913,4.913,5.405\n", "line 2 \"4.913,4.913,5.405\""},
    {"note with a tab", "my note\nscal\t0.0045\n", "line 1 \"my note\""},
};

// Answers the "Add new phase" dialog with "From defaults" and OK.
void QueueAddPhaseFromDefaults(AnswererScope& answers) {
  answers.QueueDialog([](QDialog& d) {
    Click(d, kAddPhaseFromDefaultsId);
    Click(d, kOkButton);
  });
}

class ProjectSafetyTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    SetPlotHooks({});  // no pattern plot (and no pause before it) after the runs
    project_dir_ = CopyExampleProject();
    original_ = ReadFileBytes(project_dir_ / "quartz.rec");
    pattern_ = ReadFileBytes(project_dir_ / "quartz.xy");
  }

  // The example opened afresh: project file as shipped, no working copy before.
  void OpenFreshQuartz() {
    WriteFileBytes(project_dir_ / "quartz.rec", original_);
    fs::remove(project_dir_ / "%quartz.par");
    fs::remove(project_dir_ / "%quartz.out");
    AnswererScope answers;
    OpenProjectPath((project_dir_ / "quartz.rec").string());
    ASSERT_EQ(g_project_files.project_file.Str(), "quartz.rec");
    ASSERT_EQ(answers.Asked().size(), 0u);
  }

  // Controls editor: the number of cycles typed, OK. (Answerer scopes do not nest: call it
  // outside one.)
  void EditCycles(const char* cycles) {
    AnswererScope answers;
    answers.QueueDialog([cycles](QDialog& d) {
      Type(d, kControlsCycles, cycles);
      Click(d, kOkButton);
    });
    DispatchMenuCommand(kCmdEditControls);
    ASSERT_EQ(answers.Unanswered(), 0);
  }

  // The notes lines from line `from` (0-based) on, one string.
  std::string NotesFrom(std::size_t from) const {
    std::string notes;
    const std::vector<std::string> lines = NotesLines();
    for (std::size_t k = from; k < lines.size(); ++k) notes += lines[k] + "\n";
    return notes;
  }

  bool ProjectOpen() const { return !g_project_files.project_file.IsBlank() && frame_->IsCommandEnabled(kCmdRefine); }

  std::string Work() const { return ReadFileBytes(project_dir_ / "%quartz.par"); }
  std::string Project() const { return ReadFileBytes(project_dir_ / "quartz.rec"); }

  fs::path project_dir_;
  std::string original_;
  std::string pattern_;
};

// ---- The working copy's changes ---------------------------------------------------------

// Before a menu run, Open, a recent project, New Project and Exit the user is asked once, the
// question saying what No does; Yes updates the project file and goes on, No goes on without
// (a run's working copy replaces the changes, the same project opened again asks whether to
// keep them, here kept, the others leave the working copy as it is), Cancel does nothing.
TEST_F(ProjectSafetyTest, ChangesOfTheWorkingCopyAreOfferedForUpdateOnce) {
  enum Command { kRefine, kOpen, kRecent, kNew, kExit };
  for (const Command command : {kRefine, kOpen, kRecent, kNew, kExit}) {
    for (const int answer : {kAnswerYes, kAnswerNo, kAnswerCancel}) {
      SCOPED_TRACE("command " + std::to_string(command) + ", answer " + std::to_string(answer));
      OpenFreshQuartz();
      EditCycles("7");
      const std::string edited = Work();
      ASSERT_NE(edited, original_);
      ASSERT_TRUE(WorkingCopyChanged());
      fs::last_write_time(project_dir_ / "%quartz.par",
                          fs::last_write_time(project_dir_ / "quartz.rec") + std::chrono::seconds(5));

      AnswererScope answers;
      answers.QueueMessageBoxAnswer(answer);
      const bool reopened = (command == kOpen || command == kRecent) && answer == kAnswerNo;
      if (reopened) answers.QueueMessageBoxAnswer(kAnswerYes);  // "Keep it?"
      switch (command) {
        case kRefine:
          DispatchMenuCommand(kCmdRefine);
          break;
        case kOpen:
          answers.QueueFileAnswer((project_dir_ / "quartz.rec").string());
          DispatchMenuCommand(kCmdOpenProject);
          break;
        case kRecent:
          DispatchMenuCommand(kCmdRecentProject1);
          break;
        case kNew:
          answers.QueueFileAnswer("");  // the name box cancelled
          DispatchMenuCommand(kCmdNewFromDefaults);
          break;
        case kExit:
          frame_->MenuAction(kCmdExit)->trigger();
          break;
      }
      ASSERT_FALSE(answers.Asked().empty());
      const std::string& asked = command == kRefine ? kRunQuestionAsked : kLeaveQuestionAsked;
      EXPECT_EQ(answers.Asked()[0], asked);
      EXPECT_EQ(CountOf(answers.Asked(), asked), 1);
      EXPECT_EQ(answers.Unanswered(), 0);

      EXPECT_EQ(Project(), answer == kAnswerYes ? edited : original_);
      const bool went_on = answer != kAnswerCancel;
      switch (command) {
        case kRefine:
          EXPECT_EQ(fs::exists(project_dir_ / "%quartz.out"), went_on);
          // The run starts from the project file: with No the edit is replaced.
          if (answer == kAnswerYes) {
            EXPECT_EQ(LineOf(Work(), "RELX"), LineOf(edited, "RELX"));
          } else if (answer == kAnswerNo) {
            EXPECT_EQ(LineOf(Work(), "RELX"), LineOf(original_, "RELX"));
          } else {
            EXPECT_EQ(Work(), edited);
          }
          break;
        case kOpen:
        case kRecent:
          EXPECT_EQ(answers.Asked().size(), (command == kOpen && went_on ? 2u : 1u) + (reopened ? 1u : 0u));
          EXPECT_EQ(answers.Asked().back(), reopened ? kKeepQuestionAsked : answers.Asked().back());
          EXPECT_EQ(Work(), edited);
          EXPECT_TRUE(ProjectOpen());
          break;
        case kNew:
          EXPECT_EQ(answers.Asked().size(), went_on ? 2u : 1u);
          EXPECT_TRUE(ProjectOpen());  // the cancelled name box leaves the project open
          EXPECT_EQ(Work(), edited);
          break;
        case kExit:
          EXPECT_EQ(Work(), edited);
          EXPECT_EQ(frame_->isVisible(), !went_on);
          EXPECT_EQ(g_main_loop_state.close_requested, went_on ? 1 : 0);
          frame_->show();
          g_main_loop_state.close_requested = 0;
          break;
      }
    }
  }
}

// OK in an editor without an edit writes the records of its block that the project lacks in the
// form a run reads as their absence, and may move records: leaving then asks nothing, and opening
// the project again asks nothing of the working copy. A value a run reads changed still asks.
// So too with prose between the records (a note after the last atom, a line after CELL), which
// stays after the record it followed when the phase editor moves the atoms to the phase's end.
TEST_F(ProjectSafetyTest, OkWithoutAnEditLeavesNothingToAskAbout) {
  const std::string o_atom = "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0           \r\n";
  const std::string cell = "CELL      4.9120  4.9120  5.4040  90  90  120                                   \r\n";
  const std::string note = "# note between atoms\r\n";
  const std::string prose = "Measured cell, lab book p. 12\r\n";
  std::string with_prose = original_;
  ASSERT_NE(with_prose.find(o_atom), std::string::npos);
  ASSERT_NE(with_prose.find(cell), std::string::npos);
  with_prose.insert(with_prose.find(o_atom) + o_atom.size(), note);
  with_prose.insert(with_prose.find(cell) + cell.size(), prose);
  // And a comment after every other record.
  std::string commented;
  for (std::size_t at = 0, end = 0; at < with_prose.size(); at = end) {
    end = with_prose.find("\r\n", at) + 2;
    const std::string line = with_prose.substr(at, end - at);
    commented += line;
    if (line.size() > 4 && line[0] >= 'A' && line[0] <= 'Z' && line.rfind("END", 0) != 0 && line != o_atom && line != cell) {
      commented += "! after " + line.substr(0, 4) + "\r\n";
    }
  }
  with_prose = commented;
  const std::vector<std::string> projects = {original_, with_prose};
  using Fill = std::function<void(QDialog&)>;
  const Fill ok = [](QDialog& d) { Click(d, kOkButton); };
  const auto typed = [](int id, const char* text) {
    return Fill([id, text](QDialog& d) {
      Type(d, id, text);
      Click(d, kOkButton);
    });
  };
  const struct {
    const char* name;
    int command;
    Fill fill;
    bool asks;
  } cases[] = {
      {"Files", kCmdEditFiles, ok, false},
      {"Controls", kCmdEditControls, ok, false},
      {"Globals", kCmdEditGlobals, ok, false},
      {"Auxiliaries", kCmdEditAuxiliaries, ok, false},
      {"Phase 1", kCmdEditPhase1, ok, false},
      {"Controls, cycles 20 to 7", kCmdEditControls, typed(kControlsCycles, "7"), true},
      {"Files, environmental info", kCmdEditFiles, typed(files_ids::kEnvironment, "2"), true},
      {"Globals, zero point", kCmdEditGlobals, typed(globals_ids::kZero, "0.5"), true},
      {"Auxiliaries, largest distance", kCmdEditAuxiliaries, typed(auxiliaries_ids::kMaxDistance, "3.5"), true},
      {"Phase 1, scale", kCmdEditPhase1, typed(kPhaseScale, "0.005"), true},
  };
  for (const std::string& project : projects) {
    original_ = project;
    const bool prosed = project == with_prose;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (prosed ? ", with prose" : ""));
      OpenFreshQuartz();
      {
        AnswererScope answers;
        answers.QueueDialog(c.fill);
        DispatchMenuCommand(c.command);
        ASSERT_EQ(answers.Unanswered(), 0);
      }
      const std::string edited = Work();
      ASSERT_NE(edited, original_);  // the editor wrote its block
      EXPECT_EQ(WorkingCopyChanged(), c.asks) << edited;
      if (prosed) {
        // Each line right after the record it followed; the note after the O atom's records, of
        // which the phase editor writes a new BETA.
        EXPECT_NE(edited.find(cell + prose), std::string::npos) << edited;
        const std::size_t atom = edited.find(o_atom);
        const std::size_t noted = edited.find(note);
        ASSERT_NE(atom, std::string::npos);
        ASSERT_NE(noted, std::string::npos);
        ASSERT_GT(noted, atom);
        const std::string between = edited.substr(atom + o_atom.size(), noted - atom - o_atom.size());
        const bool one_beta = between.rfind("BETA      O ", 0) == 0 && between.find("\r\n") == between.size() - 2;
        EXPECT_TRUE(between.empty() || one_beta) << edited;
      }
      {
        AnswererScope answers;
        answers.QueueMessageBoxAnswer(kAnswerCancel);
        frame_->MenuAction(kCmdExit)->trigger();
        const std::vector<std::string> leaving_asks = {kLeaveQuestionAsked};
        EXPECT_EQ(answers.Asked(), c.asks ? leaving_asks : std::vector<std::string>{}) << edited;
        frame_->show();
        g_main_loop_state.close_requested = 0;
      }
      // A working copy newer than the project file is kept without a question when it holds
      // nothing the project file lacks.
      fs::last_write_time(project_dir_ / "%quartz.par",
                          fs::last_write_time(project_dir_ / "quartz.rec") + std::chrono::seconds(5));
      AnswererScope answers;
      answers.QueueMessageBoxAnswer(kAnswerNo);   // "Unsaved changes": not into the project file
      answers.QueueMessageBoxAnswer(kAnswerYes);  // "Keep it?"
      DispatchMenuCommand(kCmdRecentProject1);
      const std::vector<std::string> reopening_asks = {kLeaveQuestionAsked, kKeepQuestionAsked};
      EXPECT_EQ(answers.Asked(), c.asks ? reopening_asks : std::vector<std::string>{});
      EXPECT_EQ(Project(), original_);
    }
  }
}

// A phase on rhombohedral axes, whose group ties the cell's edges and angles (Si on the
// threefold axis, one sixth of the general position): OK in its editor without an edit leaves
// nothing to ask about at Exit.
TEST_F(ProjectSafetyTest, OkOnAPhaseOnRhombohedralAxesAsksNothing) {
  std::string project = original_;
  const auto replace = [&](const std::string& from, const std::string& to) {
    ASSERT_NE(project.find(from), std::string::npos) << from;
    project.replace(project.find(from), from.size(), to);
  };
  replace("SPGR      P 32 2 1", "SPGR      R -3 m R");
  replace("CELL      4.9120  4.9120  5.4040  90  90  120   ", "CELL      5.4300  5.4300  5.4300  55.3  55.3  55.3");
  replace("XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1",
          "XYZ       Si    14  0.3553   0.3553   0.3553   1.0  0.60   6  0  0  0");
  replace("CCEL      21  0  31", "CCEL      21  0  0 ");
  original_ = project;
  OpenFreshQuartz();
  {
    AnswererScope answers;
    answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
    DispatchMenuCommand(kCmdEditPhase1);
    ASSERT_EQ(answers.Unanswered(), 0);
  }
  EXPECT_FALSE(WorkingCopyChanged()) << Work();
  AnswererScope answers;
  answers.QueueMessageBoxAnswer(kAnswerCancel);
  frame_->MenuAction(kCmdExit)->trigger();
  EXPECT_EQ(answers.Asked(), std::vector<std::string>{}) << Work();
  frame_->show();
  g_main_loop_state.close_requested = 0;
}

// An edit left out of the project file (No to the question before leaving) is the same working
// copy however the project is opened again: File > Open, the recent list, and a fresh start of
// the workbench after Exit each ask "Keep it?"; Yes keeps the edit, No starts again from the
// project file.
TEST_F(ProjectSafetyTest, ReopeningAsksToKeepTheEditAsAFreshStartDoes) {
  enum Way { kOpen, kRecent, kFreshStart };
  for (const Way way : {kOpen, kRecent, kFreshStart}) {
    for (const int keep : {kAnswerYes, kAnswerNo}) {
      SCOPED_TRACE("way " + std::to_string(way) + ", keep " + std::to_string(keep));
      OpenFreshQuartz();
      EditCycles("7");
      const std::string edited = Work();
      // Newer than the project file, as an edit a while after opening is.
      fs::last_write_time(project_dir_ / "%quartz.par",
                          fs::last_write_time(project_dir_ / "quartz.rec") + std::chrono::seconds(5));
      std::vector<std::string> asked;
      {
        AnswererScope answers;
        answers.QueueMessageBoxAnswer(kAnswerNo);  // "Unsaved changes": not into the project file
        if (way == kOpen) answers.QueueFileAnswer((project_dir_ / "quartz.rec").string());
        if (way != kFreshStart) answers.QueueMessageBoxAnswer(keep);
        if (way == kOpen) DispatchMenuCommand(kCmdOpenProject);
        if (way == kRecent) DispatchMenuCommand(kCmdRecentProject1);
        if (way == kFreshStart) frame_->MenuAction(kCmdExit)->trigger();
        EXPECT_EQ(answers.Unanswered(), 0);
        asked = answers.Asked();
      }
      if (way == kFreshStart) {
        fs::current_path(scratch_.path());
        DestroyWorkbenchWindows();
        ClearCommandHandlers();
        frame_ = StartWorkbench(std::string());
        ASSERT_NE(frame_, nullptr);
        SetPlotHooks({});
        g_main_loop_state.close_requested = 0;
        AnswererScope answers;
        answers.QueueMessageBoxAnswer(keep);
        DispatchMenuCommand(kCmdRecentProject1);
        EXPECT_EQ(answers.Unanswered(), 0);
        asked.insert(asked.end(), answers.Asked().begin(), answers.Asked().end());
      }
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(asked.front(), kLeaveQuestionAsked);
      EXPECT_EQ(asked.back(), kKeepQuestionAsked);
      EXPECT_EQ(CountOf(asked, kKeepQuestionAsked), 1);
      ASSERT_TRUE(ProjectOpen());
      EXPECT_EQ(Work(), keep == kAnswerYes ? edited : original_);
      EXPECT_EQ(Project(), original_);
      EXPECT_EQ(WorkingCopyChanged(), keep == kAnswerYes);
    }
  }
}

// Nothing is asked while the working copy holds what Open, Update or a run's end left in it.
TEST_F(ProjectSafetyTest, NoQuestionWithoutChanges) {
  OpenFreshQuartz();
  {
    AnswererScope answers;
    DispatchMenuCommand(kCmdRefine);  // the run rewrites the working copy
    EXPECT_EQ(answers.Asked().size(), 0u);
  }
  EXPECT_NE(Work(), original_);
  EXPECT_FALSE(WorkingCopyChanged());
  EditCycles("9");
  AnswererScope answers;
  DispatchMenuCommand(kCmdUpdateProject);
  EXPECT_FALSE(WorkingCopyChanged());
  answers.QueueFileAnswer("");
  DispatchMenuCommand(kCmdNewFromDefaults);
  EXPECT_EQ(answers.Asked().size(), 1u);  // the name box only
  EXPECT_EQ(answers.Asked()[0].rfind("file: New Project File", 0), 0u);
}

// A working copy newer than the project file and different from it is kept or replaced as the
// user says; Cancel opens nothing and writes nothing.
TEST_F(ProjectSafetyTest, WorkingCopyLeftByAnEarlierSessionIsReplacedOnlyWhenAsked) {
  const std::string stale = original_ + "REMK      left by an earlier session\r\n";
  const std::string question =
      "box: Working copy: The working copy %quartz.par differs from quartz.rec and is newer than it. Keep it as the "
      "working copy? (No: start again from the project file; Cancel: do not open the project)";
  struct Case {
    std::string name;
    std::string work;
    int age;  // seconds the working copy is newer than the project file
    int answer;
    bool asked;
    std::string work_after;
    bool open;
    std::string asked_text = {};  // the question, when it is not `question`
  };
  // A working copy with a comment the user typed is a working copy too; one older than the
  // project file that holds such a line is not replaced unasked either.
  const std::string commented = "! my hand edit\r\n" + original_;
  const std::string would_lose =
      "box: Working copy: The working copy %quartz.par differs from quartz.rec, and starting again from the project "
      "file would lose a line: line 1 \"! my hand edit\" is not a record and would be lost. Keep it as the working "
      "copy? (No: start again from the project file; Cancel: do not open the project)";
  const Case cases[] = {
      {"newer, kept", stale, 10, kAnswerYes, true, stale, true},
      {"newer, replaced", stale, 10, kAnswerNo, true, original_, true},
      {"newer, cancelled", stale, 10, kAnswerCancel, true, stale, false},
      {"older", stale, -10, kAnswerYes, false, original_, true},
      {"newer but equal", original_, 10, kAnswerYes, false, original_, true},
      {"newer with a comment, kept", commented, 10, kAnswerYes, true, commented, true, would_lose},
      {"older with a comment, kept", commented, -10, kAnswerYes, true, commented, true, would_lose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseProject();
    WriteFileBytes(project_dir_ / "quartz.rec", original_);
    WriteFileBytes(project_dir_ / "%quartz.par", c.work);
    const auto when = fs::last_write_time(project_dir_ / "quartz.rec");
    fs::last_write_time(project_dir_ / "%quartz.par", when + std::chrono::seconds(c.age));
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(c.answer);
    OpenProjectPath((project_dir_ / "quartz.rec").string());
    const std::string asked = c.asked_text.empty() ? question : c.asked_text;
    EXPECT_EQ(answers.Asked(), c.asked ? std::vector<std::string>{asked} : std::vector<std::string>{});
    EXPECT_EQ(Work(), c.work_after);
    EXPECT_EQ(Project(), original_);
    EXPECT_EQ(ProjectOpen(), c.open);
    if (c.answer == kAnswerYes && c.asked) {
      EXPECT_TRUE(NotesHold("Working copy kept: %quartz.par"));
      EXPECT_TRUE(WorkingCopyChanged());  // and so offered for Update before leaving
    }
    if (!c.open) {
      EXPECT_TRUE(NotesHold("Project not opened: quartz.rec"));
    }
  }
}

// A project file changed in another program while the project is open is replaced by the
// working copy only when the user says so: by Update, by a run button (Update + Run) and by
// the Yes to "Unsaved changes" before a menu run.
TEST_F(ProjectSafetyTest, ProjectFileChangedOutsideIsReplacedOnlyWhenAsked) {
  const std::string outside = original_ + "REMK      typed in another editor\r\n";
  const std::string question = "box: Project file changed: quartz.rec was changed outside the workbench since it was "
                               "opened. Replace it with the working copy?";
  enum Command { kUpdate, kUpdateAndRun, kRefineYes };
  for (const Command command : {kUpdate, kUpdateAndRun, kRefineYes}) {
    for (const int answer : {kAnswerYes, kAnswerNo, kAnswerCancel}) {
      SCOPED_TRACE("command " + std::to_string(command) + ", answer " + std::to_string(answer));
      OpenFreshQuartz();
      EditCycles("7");
      const std::string edited = Work();
      WriteFileBytes(project_dir_ / "quartz.rec", outside);

      const std::string refused = "Project not updated: quartz.rec was changed outside the workbench";
      const auto refusals = [&] {
        int n = 0;
        for (const std::string& line : NotesLines()) n += Holds(line, refused) ? 1 : 0;
        return n;
      };
      const int before = refusals();
      AnswererScope answers;
      if (command == kRefineYes) answers.QueueMessageBoxAnswer(kAnswerYes);  // "Unsaved changes"
      answers.QueueMessageBoxAnswer(answer);
      DispatchMenuCommand(command == kUpdate ? kCmdUpdateProject : command == kUpdateAndRun ? kCmdUpdateAndRun : kCmdRefine);
      EXPECT_EQ(CountOf(answers.Asked(), question), 1);
      EXPECT_EQ(answers.Unanswered(), 0);
      const bool replaced = answer == kAnswerYes;
      EXPECT_EQ(Project(), replaced ? edited : outside);
      EXPECT_EQ(refusals() - before, replaced ? 0 : 1);
      if (command != kUpdate) {
        EXPECT_EQ(fs::exists(project_dir_ / "%quartz.out"), replaced);
      }
      EXPECT_TRUE(ProjectOpen());
    }
  }
  // Once replaced, the project file is what the workbench wrote: the next Update asks nothing.
  OpenFreshQuartz();
  WriteFileBytes(project_dir_ / "quartz.rec", outside);
  {
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(kAnswerYes);
    DispatchMenuCommand(kCmdUpdateProject);
    EXPECT_EQ(answers.Asked(), std::vector<std::string>{question});
  }
  EditCycles("8");
  AnswererScope answers;
  DispatchMenuCommand(kCmdUpdateProject);
  EXPECT_TRUE(answers.Asked().empty());
  EXPECT_EQ(Project(), Work());
}

// Enter at the question about a project file changed outside keeps that file: the real boxes
// of Update, Update + Run and a run from the menu (whose "Unsaved changes" Enter answers Yes),
// answered from the keyboard. Nothing runs.
TEST_F(ProjectSafetyTest, EnterKeepsAProjectFileChangedOutside) {
  const std::string outside = original_ + "REMK      typed in another editor\r\n";
  const std::string question =
      "quartz.rec was changed outside the workbench since it was opened. Replace it with the working copy?";
  for (const int command : {kCmdUpdateProject, kCmdUpdateAndRun, kCmdRefine}) {
    SCOPED_TRACE(command);
    OpenFreshQuartz();
    EditCycles("7");
    const std::string edited = Work();
    WriteFileBytes(project_dir_ / "quartz.rec", outside);
    std::vector<std::string> texts;
    {
      KeyOnMessageBoxes enter(Qt::Key_Return);
      DispatchMenuCommand(command);
      texts = enter.Texts();
    }
    const std::vector<std::string> expected =
        command == kCmdRefine ? std::vector<std::string>{kRunQuestion, question}
                              : std::vector<std::string>{question};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(Project(), outside);
    EXPECT_EQ(Work(), edited);
    EXPECT_FALSE(fs::exists(project_dir_ / "%quartz.out"));
    EXPECT_TRUE(NotesHold("Project not updated: quartz.rec was changed outside the workbench"));
  }
}

// The other questions whose Yes replaces a file the user edited keep it at Enter: Delete Phase
// (the phase records of both files), and the Files editor's question before a new working-copy
// name replaces the file there.
TEST_F(ProjectSafetyTest, EnterKeepsTheFilesOtherQuestionsWouldReplace) {
  OpenFreshQuartz();
  {
    AnswererScope answers;
    QueueAddPhaseFromDefaults(answers);
    DispatchMenuCommand(kCmdAddPhase);  // the phase editor that follows is cancelled
  }
  ASSERT_EQ(g_job_control.phase_count, 2);
  // An earlier working copy of this project under that name: its PWPR record names it.
  const std::string mine = "PWPR      mine.par\r\n" + original_ + "REMK      my earlier working copy\r\n";
  WriteFileBytes(project_dir_ / "mine.par", mine);
  const auto before = FilesIn(project_dir_);
  AnswererScope answers;
  answers.QueueMessageBoxDefault();
  DispatchMenuCommand(kCmdDeletePhase1 + 1);
  EXPECT_EQ(answers.Asked().back(), "box: Delete Phase: Delete phase 2 (Default phase)?");
  answers.QueueDialog([](QDialog& d) {
    Click(d, files_ids::kParameterDefault);
    Type(d, files_ids::kParameterFile, "mine.par");
    Click(d, kOkButton);
  });
  answers.QueueMessageBoxDefault();
  DispatchMenuCommand(kCmdEditFiles);
  EXPECT_EQ(answers.Asked().back(), "box: Edit files: " + (project_dir_ / "mine.par").string() + " exists. Replace it?");
  EXPECT_EQ(answers.Unused(), 0);
  EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
  EXPECT_EQ(g_job_control.phase_count, 2);
  EXPECT_EQ(g_project_files.work_file.Str(), "%quartz.par");
}

// Update writes the bytes it checked: a working copy that changes while the question about the
// project file waits (notes written over it, or more edits) is not put over the project file;
// asked again with nothing changed meanwhile, the working copy goes there.
TEST_F(ProjectSafetyTest, UpdateWritesTheWorkingCopyItChecked) {
  const std::string outside = original_ + "REMK      typed in another editor\r\n";
  OpenFreshQuartz();
  EditCycles("7");
  const std::string edited = Work();
  WriteFileBytes(project_dir_ / "quartz.rec", outside);
  for (const std::string& meanwhile :
       {std::string("Lab notes\nCell, a = 4.913\nkeep me\n"), edited + "REMK      typed while asked\r\n"}) {
    SCOPED_TRACE(meanwhile);
    const std::size_t from = NotesLines().size() - 1;
    AnswererScope answers;
    answers.QueueMessageBox([&](const MessageBoxRequest&) {
      WriteFileBytes(project_dir_ / "%quartz.par", meanwhile);
      return kAnswerYes;
    });
    DispatchMenuCommand(kCmdUpdateProject);
    EXPECT_EQ(answers.Unused(), 0);
    EXPECT_EQ(Project(), outside);
    EXPECT_EQ(Work(), meanwhile);
    EXPECT_TRUE(Holds(NotesFrom(from), "Error updating project: %quartz.par changed while the question was open; the "
                                       "project file is as it was"))
        << NotesFrom(from);
    WriteFileBytes(project_dir_ / "%quartz.par", edited);
  }
  AnswererScope answers;
  answers.QueueMessageBoxAnswer(kAnswerYes);
  DispatchMenuCommand(kCmdUpdateProject);
  EXPECT_EQ(Project(), edited);
  EXPECT_FALSE(WorkingCopyChanged());
}

// ---- Working copies without project records ------------------------------------------------

// A project file may carry comments, a byte-order mark and prose beside its records, a line
// longer than 80 columns, UTF-8 text and prose that begins with a keyword among them: it opens
// without a question, its title shown, its working copy is edited in the Files, Controls and
// Globals editors, refined from the menu and updated, and the line stays whole, byte for byte,
// in the working copy and in the project file, which opens again as before. The title typed
// in the Files editor replaces the one TITL record, behind a byte-order mark too.
TEST_F(ProjectSafetyTest, ProjectLinesThatAreNotRecordsStayThroughAWholePath) {
  const std::string mark(kByteOrderMark);
  const struct {
    const char* name;
    std::string line;          // the line kept whole
    std::string project = {};  // when not the example with `line` as its second line
  } cases[] = {
      {"a comment", "! refined on the lab machine", "! refined on the lab machine\r\n" + original_},
      {"a hash comment", "# second sample"},
      {"a line beginning with a blank", "  measured twice",
       original_.substr(0, original_.find("END")) + "  measured twice\r\nEND\r\n"},
      {"a byte-order mark", "", mark + original_},
      {"prose", "Notes: second sample, keep this", "Notes: second sample, keep this\r\n" + original_},
      {"a comment longer than 80 columns",
       "! sample: quartz sand, ground 10 min in agate, sieved below 45 um; see lab book p.12"},
      // 78 characters in 88 bytes, the 80th byte inside a character.
      {"a UTF-8 comment",
       "! \xC3\x85ngstr\xC3\xB6m scale seen: \xC2\xB5-beam by Ren\xC3\xA9" "e and Jos\xC3\xA9, grain 5 \xC2\xB5m at 25 "
       "\xC2\xB0" "C, Zo\xC3\xAB, L\xC3\xBC\xC3\xA9"},
      {"prose beginning with CELL", "Cell from indexing run 3, see lab book"},
      {"prose beginning with SCAL", "Scale factor checked by hand against run 12"},
      {"prose beginning with CELL and a blank", "Cell volume matches the literature"},
      {"prose beginning with WAVE", "Wavelength checked with the Si standard"},
  };
  const std::size_t second_line = original_.find('\n') + 1;
  const std::string title = "Quartz, 2nd sample";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string project = !c.project.empty() ? c.project
                                                   : original_.substr(0, second_line) + c.line + "\r\n" +
                                                         original_.substr(second_line);
    // The line whole, one TITL record with the title typed, and a mark kept before it.
    const auto check = [&](const std::string& file, const char* what) {
      SCOPED_TRACE(what);
      if (!c.line.empty()) {
        EXPECT_TRUE(HoldsLine(file, c.line)) << file;
      }
      EXPECT_EQ(file.starts_with(mark), project.starts_with(mark));
      if (project.starts_with(mark)) {
        EXPECT_TRUE(file.starts_with(mark + "TITL      " + title)) << file;
      }
      const std::vector<std::string> titles = LinesOf(file, "TITL");
      ASSERT_EQ(titles.size(), 1u) << file;
      EXPECT_EQ(titles[0].substr(0, 10 + title.size()), "TITL      " + title);
    };
    CloseProject();
    WriteFileBytes(project_dir_ / "quartz.rec", project);
    fs::remove(project_dir_ / "%quartz.par");
    fs::remove(project_dir_ / "%quartz.out");
    {
      AnswererScope answers;
      OpenProjectPath((project_dir_ / "quartz.rec").string());
      EXPECT_TRUE(answers.Asked().empty());
    }
    ASSERT_TRUE(ProjectOpen());
    EXPECT_EQ(StatusBarText(1), "Quartz, synthetic Cu");
    const std::size_t edits_from = NotesLines().size() - 1;
    {
      AnswererScope answers;
      answers.QueueDialog([&title](QDialog& d) {
        Type(d, kFilesTitle, title.c_str());
        Click(d, kOkButton);
      });
      DispatchMenuCommand(kCmdEditFiles);
      answers.QueueDialog([](QDialog& d) {
        Type(d, globals_ids::kZero, "0.03");
        Click(d, kOkButton);
      });
      DispatchMenuCommand(kCmdEditGlobals);
      EXPECT_EQ(answers.Unanswered(), 0);
    }
    EditCycles("7");
    EXPECT_FALSE(Holds(NotesFrom(edits_from), std::string(kWriteFailedStatus))) << NotesFrom(edits_from);
    EXPECT_TRUE(Holds(LineOf(Work(), "ZETT"), "0.03")) << LineOf(Work(), "ZETT");
    check(Work(), "edited");
    {
      AnswererScope answers;
      answers.QueueMessageBoxAnswer(kAnswerYes);  // the edits go to the project file first
      DispatchMenuCommand(kCmdRefine);
      EXPECT_EQ(answers.Unanswered(), 0);
    }
    EXPECT_TRUE(Holds(ReadFileBytes(project_dir_ / "%quartz.out"), " Rp ="));
    check(Project(), "project file before the run");
    check(Work(), "refined");
    const std::size_t from = NotesLines().size() - 1;
    DispatchMenuCommand(kCmdUpdateProject);
    EXPECT_TRUE(Holds(NotesFrom(from), "Project updated")) << NotesFrom(from);
    EXPECT_EQ(Project(), Work());
    check(Project(), "updated");
    CloseProject();
    AnswererScope answers;
    OpenProjectPath((project_dir_ / "quartz.rec").string());
    EXPECT_TRUE(answers.Asked().empty());
    EXPECT_TRUE(ProjectOpen());
    EXPECT_EQ(StatusBarText(1), title);
  }
}

// A working copy that holds no project record never replaces the project file: not by Update,
// Save (Update), Update + Run, nor the editors' run buttons and Apply (the hooks the application
// installs). The status line names the file and the reason; every file of the project stays as
// it was, nothing runs and the project stays open. (A run offers to make such a working copy
// again first, and stops on No: here; a run from the menu, Open and Exit: below.)
TEST_F(ProjectSafetyTest, WorkingCopyWithoutRecordsNeverReplacesTheProjectFile) {
  const std::string refused =
      "Error updating project: %quartz.par holds no project record; the project file is as it was";
  enum Command { kUpdate, kSave, kUpdateAndRun, kEditorRun, kEditorApply };
  const auto Run = [](Command command) {
    switch (command) {
      case kUpdate:
        DispatchMenuCommand(kCmdUpdateProject);
        break;
      case kSave:
        DispatchMenuCommand(kCmdSaveProject);
        break;
      case kUpdateAndRun:
        DispatchMenuCommand(kCmdUpdateAndRun);
        break;
      case kEditorRun:
        GetProjectEditorHooks().update_and_run();
        break;
      case kEditorApply:
        GetProjectEditorHooks().update_project();
        break;
    }
  };
  // Copies without project records (a run first offers to make the working copy again, and
  // stops when that is not answered Yes), and notes with a line that reads as a record (nothing
  // is asked, the line is named).
  struct Copy {
    std::string name;
    std::string bytes;
    std::string refused;      // by Update, Save and Apply
    std::string run_refused;  // by the run commands, after a question when `run_asks`
    bool run_asks;
  };
  std::vector<Copy> copies;
  for (const NoRecordCopy& copy : kNoRecordCopies) {
    copies.push_back({copy.name, copy.bytes, refused,
                      "Not done: the working copy %quartz.par holds no project record", true});
  }
  for (const NotesCopy& copy : kNotesWithARecordLine) {
    const std::string named = "Error updating project: %quartz.par: " + copy.line + " is not a record and is not in " +
                              (project_dir_ / "quartz.rec").string() + "; the project file is as it was";
    copies.push_back({copy.name, copy.bytes, named, named, false});
  }
  for (const Copy& copy : copies) {
    for (const Command command : {kUpdate, kSave, kUpdateAndRun, kEditorRun, kEditorApply}) {
      SCOPED_TRACE(copy.name + ", command " + std::to_string(command));
      OpenFreshQuartz();
      WriteFileBytes(project_dir_ / "%quartz.par", copy.bytes);
      const auto before = FilesIn(project_dir_);
      const std::size_t from = NotesLines().size() - 1;
      AnswererScope answers;
      Run(command);
      const bool run = command == kUpdateAndRun || command == kEditorRun;
      EXPECT_EQ(answers.Asked().size(), run && copy.run_asks ? 1u : 0u);
      EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
      const std::string notes = NotesFrom(from);
      EXPECT_TRUE(Holds(notes, run ? copy.run_refused : copy.refused)) << notes;
      EXPECT_FALSE(Holds(notes, "Project updated")) << notes;
      EXPECT_TRUE(ProjectOpen());
    }
  }
  // The refusal comes before the question about a project file changed outside: nothing is
  // asked that could not be done.
  OpenFreshQuartz();
  const std::string outside = original_ + "REMK      typed in another editor\r\n";
  WriteFileBytes(project_dir_ / "quartz.rec", outside);
  WriteFileBytes(project_dir_ / "%quartz.par", "");
  AnswererScope answers;
  DispatchMenuCommand(kCmdUpdateProject);
  EXPECT_TRUE(answers.Asked().empty());
  EXPECT_EQ(Project(), outside);
  EXPECT_EQ(Work(), "");
}

// A working copy without project records met by a run from the menu, Exit, Open or an editor:
// the question says so and offers to make it again from the project file, No its default. Yes
// makes it again (the project file is only read) and the command goes on. A run or an editor
// stops on No, and Enter, with every file as it was, the project open, and a line that says how
// to mend the working copy. Exit and Open need nothing of it: No, and Enter, go on and leave it
// as it is (Open then makes it again, as it always does); Cancel stops them.
TEST_F(ProjectSafetyTest, WorkingCopyWithoutRecordsIsOfferedToBeMadeAgain) {
  const std::string question = "box: " + std::string(kNoRecordsCaption) +
                               ": The working copy %quartz.par holds no project record. Make it again from the "
                               "project file quartz.rec?";
  const std::string mend = "the working copy %quartz.par holds no project record. To mend it, make it "
                           "again from quartz.rec (answer Yes, or open the project again) or put a backup in its "
                           "place (Restore Project)";
  enum Command { kRefine, kExit, kOpen, kFiles, kPhase };
  constexpr int kEnter = -1;
  for (const NoRecordCopy& copy : kNoRecordCopies) {
    for (const Command command : {kRefine, kExit, kOpen, kFiles, kPhase}) {
      const bool leaves = command == kExit || command == kOpen;
      for (const int answer : {kAnswerYes, kAnswerNo, kEnter, kAnswerCancel}) {
        if (answer == kAnswerCancel && !leaves) continue;  // a Yes/No question
        SCOPED_TRACE(std::string(copy.name) + ", command " + std::to_string(command) + ", answer " +
                     std::to_string(answer));
        OpenFreshQuartz();
        WriteFileBytes(project_dir_ / "%quartz.par", copy.bytes);
        fs::remove(project_dir_ / "%quartz.out");
        const auto before = FilesIn(project_dir_);
        const std::size_t from = NotesLines().size() - 1;
        bool editor_shown = false;
        AnswererScope answers;
        if (answer == kEnter) {
          answers.QueueMessageBoxDefault();
        } else {
          answers.QueueMessageBoxAnswer(answer);
        }
        switch (command) {
          case kRefine:
            DispatchMenuCommand(kCmdRefine);
            break;
          case kExit:
            frame_->MenuAction(kCmdExit)->trigger();
            break;
          case kOpen:
            answers.QueueFileAnswer((project_dir_ / "quartz.rec").string());
            DispatchMenuCommand(kCmdOpenProject);
            break;
          case kFiles:
          case kPhase:
            answers.QueueDialog([&editor_shown](QDialog&) { editor_shown = true; });  // then cancelled
            DispatchMenuCommand(command == kFiles ? kCmdEditFiles : kCmdEditPhase1);
            break;
        }
        ASSERT_FALSE(answers.Asked().empty());
        EXPECT_EQ(answers.Asked()[0], question + (leaves ? std::string(kLeaveItQuestion) : std::string()));
        EXPECT_EQ(CountOf(answers.Asked(), kRunQuestionAsked) + CountOf(answers.Asked(), kLeaveQuestionAsked), 0);
        EXPECT_EQ(Project(), original_);
        const std::string notes = NotesFrom(from);
        if (answer == kAnswerCancel || (answer != kAnswerYes && !leaves)) {
          EXPECT_EQ(answers.Asked().size(), 1u);  // no file box, no editor
          EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
          EXPECT_TRUE(Holds(notes, "Not done: " + mend)) << notes;
          EXPECT_TRUE(ProjectOpen());
          EXPECT_TRUE(frame_->isVisible());
          EXPECT_EQ(g_main_loop_state.close_requested, 0);
          continue;
        }
        EXPECT_EQ(answers.Unused(), 0);
        if (answer == kAnswerYes) {
          EXPECT_TRUE(Holds(notes, "Working copy made again from quartz.rec")) << notes;
        } else {
          EXPECT_TRUE(Holds(notes, "Working copy left as it was: " + mend)) << notes;
        }
        switch (command) {
          case kRefine:
            EXPECT_TRUE(Holds(ReadFileBytes(project_dir_ / "%quartz.out"), " Rp =")) << notes;
            EXPECT_TRUE(HoldsProjectRecords(Work()));
            break;
          case kExit:
            EXPECT_EQ(Work(), answer == kAnswerYes ? original_ : std::string(copy.bytes));
            EXPECT_FALSE(frame_->isVisible());
            EXPECT_EQ(g_main_loop_state.close_requested, 1);
            frame_->show();
            g_main_loop_state.close_requested = 0;
            break;
          case kOpen:
            // Opening it again: a file that is not blank is replaced only on Yes to the question
            // of Open itself, which is not answered here.
            if (answer == kAnswerYes || copy.bytes.empty()) {
              EXPECT_EQ(Work(), original_);
              EXPECT_TRUE(ProjectOpen());
            } else {
              EXPECT_EQ(Work(), copy.bytes);
              EXPECT_FALSE(ProjectOpen());
            }
            break;
          case kFiles:
          case kPhase:
            EXPECT_TRUE(editor_shown);
            EXPECT_EQ(Work(), original_);
            break;
        }
      }
    }
  }
}

// On Open, a working copy newer than the project file but without project records is not
// offered to be kept. One that holds nothing but blanks is made again from the project file at
// once; anything else is replaced only on Yes to a question whose default is No (Enter: the
// project is not opened and the file stays as it is). The notes say what was done.
TEST_F(ProjectSafetyTest, WorkingCopyWithoutRecordsIsMadeAgainOnOpen) {
  std::vector<NoRecordCopy> copies(std::begin(kNoRecordCopies), std::end(kNoRecordCopies));
  copies.push_back({"blanks and tabs", "  \r\n\t\r\n"});
  copies.push_back({"only the end line", "END\r\n"});
  for (const NoRecordCopy& copy : copies) {
    for (const bool enter : {true, false}) {
    SCOPED_TRACE(std::string(copy.name) + (enter ? ", Enter" : ", Yes"));
    // Blanks and an end line hold nothing to lose: nothing is asked.
    const bool blank = copy.bytes.find_first_not_of(" \t\r\n") == std::string::npos || copy.bytes == "END\r\n";
    if (blank && enter) continue;
    CloseProject();
    WriteFileBytes(project_dir_ / "quartz.rec", original_);
    WriteFileBytes(project_dir_ / "%quartz.par", copy.bytes);
    fs::last_write_time(project_dir_ / "%quartz.par",
                        fs::last_write_time(project_dir_ / "quartz.rec") + std::chrono::seconds(10));
    const std::size_t from = NotesLines().size() - 1;
    {
      AnswererScope answers;
      answers.QueueFileAnswer((project_dir_ / "quartz.rec").string());
      if (!blank) {
        if (enter) {
          answers.QueueMessageBoxDefault();
        } else {
          answers.QueueMessageBoxAnswer(kAnswerYes);
        }
      }
      DispatchMenuCommand(kCmdOpenProject);
      ASSERT_EQ(answers.Asked().size(), blank ? 1u : 2u) << answers.Asked().back();
      EXPECT_EQ(answers.Asked()[0].rfind("file: Open Project File", 0), 0u);
      if (!blank) {
        EXPECT_EQ(answers.Asked()[1], "box: " + std::string(kNoRecordsCaption) +
                                          ": The working copy %quartz.par holds no project record. Replace it with a "
                                          "copy of the project file quartz.rec? (No: do not open the project; the file "
                                          "stays as it is)");
      }
    }
    if (enter) {
      EXPECT_FALSE(ProjectOpen());
      EXPECT_EQ(Work(), copy.bytes);
      EXPECT_EQ(Project(), original_);
      EXPECT_TRUE(Holds(NotesFrom(from), "Project not opened: the working copy %quartz.par holds no project record; it "
                                         "is left as it is"))
          << NotesFrom(from);
      continue;
    }
    EXPECT_TRUE(ProjectOpen());
    EXPECT_EQ(Work(), original_);
    EXPECT_EQ(Project(), original_);
    EXPECT_TRUE(Holds(NotesFrom(from), "Working copy made again from quartz.rec: %quartz.par holds no project record"))
        << NotesFrom(from);
    EXPECT_FALSE(WorkingCopyChanged());
    DispatchMenuCommand(kCmdUpdateProject);
    EXPECT_EQ(Project(), original_);
    }
  }
}

// A project list holds project names, not records: its working copy replaces it when it holds
// names, never when it was emptied, and an emptied one is made again on Open.
TEST_F(ProjectSafetyTest, AnEmptiedWorkingCopyNeverReplacesAProjectList) {
  CloseProject();
  const std::string list = "quartz\r\n";
  WriteFileBytes(project_dir_ / "batch.mlt", list);
  {
    AnswererScope answers;
    OpenProjectPath((project_dir_ / "batch.mlt").string());
  }
  ASSERT_TRUE(ProjectOpen());
  ASSERT_EQ(g_project_files.project_type, kProjectList);
  const fs::path work = project_dir_ / g_project_files.work_file.Str();
  ASSERT_EQ(ReadFileBytes(work), list);

  WriteFileBytes(work, "");
  const auto before = FilesIn(project_dir_);
  const std::size_t from = NotesLines().size() - 1;
  DispatchMenuCommand(kCmdUpdateProject);
  EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
  EXPECT_TRUE(Holds(NotesFrom(from), "Error updating project: " + g_project_files.work_file.Str() +
                                         " is empty; the project file is as it was"))
      << NotesFrom(from);

  // Newer than the list and empty: made again from the list, nothing asked.
  fs::last_write_time(work, fs::last_write_time(project_dir_ / "batch.mlt") + std::chrono::seconds(10));
  CloseProject();
  {
    AnswererScope answers;
    OpenProjectPath((project_dir_ / "batch.mlt").string());
    EXPECT_TRUE(answers.Asked().empty());
  }
  ASSERT_TRUE(ProjectOpen());
  EXPECT_EQ(ReadFileBytes(work), list);

  // A working copy that holds names replaces the list.
  const std::string edited = "quartz\r\nquartz2\r\n";
  WriteFileBytes(work, edited);
  DispatchMenuCommand(kCmdUpdateProject);
  EXPECT_EQ(ReadFileBytes(project_dir_ / "batch.mlt"), edited);
}

// A default working-copy name that is a link to a file without project records is refused on
// Open, as a run refuses it: no working copy is made through the link, and the file it leads
// to stays as it was.
TEST_F(ProjectSafetyTest, WorkingCopyLinkToAFileWithoutRecordsIsRefused) {
  CloseProject();
  WriteFileBytes(project_dir_ / "notes.txt", "my notes\n");
  fs::remove(project_dir_ / "%quartz.par");
  fs::create_symlink("notes.txt", project_dir_ / "%quartz.par");
  AnswererScope answers;
  OpenProjectPath((project_dir_ / "quartz.rec").string());
  EXPECT_TRUE(NotesHold("Output file refused: PWPR %quartz.par: holds no project record"));
  EXPECT_FALSE(ProjectOpen());
  EXPECT_EQ(ReadFileBytes(project_dir_ / "notes.txt"), "my notes\n");
  EXPECT_TRUE(fs::is_symlink(project_dir_ / "%quartz.par"));
  EXPECT_EQ(Project(), original_);
}

// An editor does not write its records into a working copy that holds other bytes (its records
// would pass the file off as a project, which Update would then put over the project file): the
// editors, OK pressed where a dialog opens, leave the working copy and the project file as they
// were, and the notes name the file. The editors are started past the offer to make the working
// copy again (above), as New Project starts them, so that their own guard is what is tested.
TEST_F(ProjectSafetyTest, EditorsLeaveAWorkingCopyWithoutRecordsAsItWas) {
  const std::pair<const char*, std::function<void()>> editors[] = {
      {"Files", EditFilesCommand},
      {"Controls", EditControlsCommand},
      {"Globals", EditGlobalsCommand},
      {"Auxiliaries", EditAuxiliariesCommand},
      {"Phase 1",
       [] {
         g_editor_requests.current_phase = 1;
         RunPhaseEditor();
       }},
      {"Pattern options", [] { DispatchMenuCommand(kCmdPatternOptions); }},
  };
  for (const NoRecordCopy& copy : kNoRecordCopies) {
    for (const auto& [name, editor] : editors) {
      SCOPED_TRACE(std::string(copy.name) + ", " + name);
      OpenFreshQuartz();
      WriteFileBytes(project_dir_ / "%quartz.par", copy.bytes);
      const auto before = FilesIn(project_dir_);
      const std::size_t from = NotesLines().size() - 1;
      {
        AnswererScope answers;
        answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
        editor();
      }
      EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
      if (!copy.bytes.empty()) {
        EXPECT_TRUE(Holds(NotesFrom(from), "%quartz.par: it holds no project record")) << NotesFrom(from);
      }
    }
  }
}

// Add Phase, Delete Phase and Add Atoms read the working copy's phases to rewrite them: one that
// holds no project record is refused before anything is written (the project is then closed, as
// after a working copy that cannot be loaded), and every file stays as it was.
TEST_F(ProjectSafetyTest, PhaseCommandsLeaveAWorkingCopyWithoutRecordsAsItWas) {
  const std::string peaks = "XYZ       P  1    1    0.2500    0.5000    0.7500    0.1000    1.0000\r\n";
  struct Command {
    const char* name;
    int id;
    std::function<void(AnswererScope&)> answer;
  };
  const Command commands[] = {
      {"Add Phase", kCmdAddPhase, QueueAddPhaseFromDefaults},
      {"Delete Phase", kCmdDeletePhase1 + 1, [](AnswererScope& answers) { answers.QueueMessageBoxAnswer(1); }},
      {"Add Atoms", kCmdAddAtoms,
       [](AnswererScope& answers) {
         answers.QueueDialog([](QDialog& d) {
           qobject_cast<QListWidget*>(FindDialogItem(&d, kPeakListId))->setCurrentRow(0);
           Click(d, kOkButton);
         });
       }},
  };
  for (const NoRecordCopy& copy : kNoRecordCopies) {
    for (const Command& command : commands) {
      SCOPED_TRACE(std::string(copy.name) + ", " + command.name);
      OpenFreshQuartz();
      WriteFileBytes(project_dir_ / "%quartz.prm", peaks);
      if (command.id != kCmdAddPhase) {
        // A second phase, so that Delete Phase 2 is offered.
        AnswererScope answers;
        QueueAddPhaseFromDefaults(answers);
        DispatchMenuCommand(kCmdAddPhase);
        ASSERT_EQ(g_job_control.phase_count, 2);
      }
      ASSERT_TRUE(frame_->IsCommandEnabled(command.id));
      WriteFileBytes(project_dir_ / "%quartz.par", copy.bytes);
      const auto before = FilesIn(project_dir_);
      const std::size_t from = NotesLines().size() - 1;
      {
        AnswererScope answers;
        command.answer(answers);
        DispatchMenuCommand(command.id);
      }
      EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
      if (!copy.bytes.empty()) {
        EXPECT_TRUE(Holds(NotesFrom(from), "%quartz.par: it holds no project record")) << NotesFrom(from);
      }
      fs::remove(project_dir_ / "%quartz.prm");
    }
  }
}

// Backup Project keeps a good backup from a working copy without records; Restore Project
// takes only a file that holds project records (the box offers all files), and leaves the
// working copy as it was otherwise.
TEST_F(ProjectSafetyTest, BackupAndRestoreTakeOnlyFilesWithProjectRecords) {
  OpenFreshQuartz();
  DispatchMenuCommand(kCmdBackupProject);
  ASSERT_EQ(ReadFileBytes(project_dir_ / "%quartz.bck"), original_);
  for (const NoRecordCopy& copy : kNoRecordCopies) {
    SCOPED_TRACE(std::string("backup of ") + copy.name);
    WriteFileBytes(project_dir_ / "%quartz.par", copy.bytes);
    const auto before = FilesIn(project_dir_);
    const std::size_t from = NotesLines().size() - 1;
    DispatchMenuCommand(kCmdBackupProject);
    EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
    EXPECT_TRUE(Holds(NotesFrom(from), "Error backing up project: %quartz.par holds no project record; %quartz.bck is "
                                       "as it was"))
        << NotesFrom(from);
  }

  const std::string edited = original_ + "REMK      edited\r\n";
  WriteFileBytes(project_dir_ / "%quartz.par", edited);
  fs::create_directory(scratch_ / "elsewhere");
  // The pattern, chosen under "All Files", is longer than a project.
  std::vector<std::pair<fs::path, std::string>> chosen = {
      {project_dir_ / "quartz.xy", " holds more than the 1999 lines of a project before its end line"}};
  for (const NoRecordCopy& copy : kNoRecordCopies) {
    chosen.emplace_back(scratch_ / "elsewhere" / (std::string(copy.name) + ".bck"), " holds no project record");
    WriteFileBytes(chosen.back().first, copy.bytes);
  }
  // Notes with a line that reads as a record: their other lines are not in the working copy.
  for (const NotesCopy& copy : kNotesWithARecordLine) {
    const fs::path file = scratch_ / "elsewhere" / (std::string(copy.name) + ".bck");
    chosen.emplace_back(file, ": " + copy.line + " is not a record and is not in %quartz.par");
    WriteFileBytes(file, copy.bytes);
  }
  for (const auto& [file, reason] : chosen) {
    SCOPED_TRACE("restore of " + file.string());
    const auto before = FilesIn(project_dir_);
    const std::size_t from = NotesLines().size() - 1;
    AnswererScope answers;
    answers.QueueFileAnswer(file.string());
    DispatchMenuCommand(kCmdRestoreProject);
    EXPECT_EQ(answers.Unused(), 0);
    EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
    EXPECT_TRUE(Holds(NotesFrom(from), "Error restoring project: " + file.string() + reason +
                                           "; the working copy %quartz.par is as it was"))
        << NotesFrom(from);
    EXPECT_FALSE(Holds(NotesFrom(from), "Project restored"));
  }
  EXPECT_EQ(Work(), edited);
  EXPECT_EQ(Project(), original_);
}

// Backup replaces %quartz.bck as every write of records replaces a record file: nothing there
// yet, or an earlier backup whose lines that are not records all stand in the working copy, is
// replaced by the working copy; a backup with a line or a byte-order mark that the working copy
// lacks, or without project records, stays as it is, and the status line says why.
TEST_F(ProjectSafetyTest, BackupReplacesOnlyAnEarlierBackup) {
  const std::string refused = "Error backing up project: %quartz.bck: ";
  const struct {
    const char* name;
    std::string backup;  // empty: none there
    std::string refusal;  // empty: backed up
  } cases[] = {
      {"none there", "", ""},
      {"an earlier backup", original_, ""},
      {"an earlier backup with the working copy's comment", "! my note\r\n" + original_, ""},
      {"a comment the working copy lacks", "! Monday's backup\r\n" + original_,
       refused + "line 1 \"! Monday's backup\" is not a record and would be lost"},
      {"a byte-order mark the working copy lacks", std::string(kByteOrderMark) + original_,
       refused + "the byte-order mark before line 1 would be lost"},
      {"notes", "my notes\n", refused + "holds no project record"},
  };
  const std::string work = "! my note\r\n" + original_.substr(0, original_.find("END")) + "REMK      edited\r\nEND\r\n";
  const fs::path backup = project_dir_ / "%quartz.bck";
  OpenFreshQuartz();
  WriteFileBytes(project_dir_ / "%quartz.par", work);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(backup);
    if (!c.backup.empty()) WriteFileBytes(backup, c.backup);
    const auto before = FilesIn(project_dir_);
    const std::size_t from = NotesLines().size() - 1;
    DispatchMenuCommand(kCmdBackupProject);
    const std::string notes = NotesFrom(from);
    if (c.refusal.empty()) {
      EXPECT_TRUE(Holds(notes, "Project backed up")) << notes;
      EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)),
                (c.backup.empty() ? "made" : "changed") + std::string(" %quartz.bck\n"));
      EXPECT_EQ(ReadFileBytes(backup), work);
    } else {
      EXPECT_TRUE(Holds(notes, c.refusal + "; %quartz.bck is as it was")) << notes;
      EXPECT_FALSE(Holds(notes, "Project backed up")) << notes;
      EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
    }
  }
}

// Update and Restore lose no line of the file they replace: a line of the project file that is
// not a record (a comment, a byte-order mark) and that the working copy lacks keeps Update from
// replacing it; a comment of the working copy that the chosen backup lacks keeps Restore from
// replacing the working copy. Every file stays as it was, and the status line names the line.
TEST_F(ProjectSafetyTest, UpdateAndRestoreLoseNoLineOfTheFileTheyReplace) {
  const std::string commented = "! my note\r\n" + original_;
  const std::string project_path = (project_dir_ / "quartz.rec").string();
  const struct {
    const char* name;
    int command;
    std::string project;  // opened, so that the working copy holds it too
    std::string work;     // then written over the working copy, unless empty
    std::string refusal;
  } cases[] = {
      {"Update", kCmdUpdateProject, commented, original_,
       "Error updating project: " + project_path +
           ": line 1 \"! my note\" is not a record and would be lost; the project file is as it was"},
      {"Update, a byte-order mark", kCmdUpdateProject, std::string(kByteOrderMark) + original_, original_,
       "Error updating project: " + project_path +
           ": the byte-order mark before line 1 would be lost; the project file is as it was"},
      {"Restore", kCmdRestoreProject, commented, "",
       "Error restoring project: %quartz.par: line 1 \"! my note\" is not a record and would be lost; the working "
       "copy %quartz.par is as it was"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloseProject();
    WriteFileBytes(project_dir_ / "quartz.rec", c.project);
    fs::remove(project_dir_ / "%quartz.par");
    WriteFileBytes(project_dir_ / "%quartz.bck", original_);
    AnswererScope answers;
    OpenProjectPath(project_path);
    ASSERT_TRUE(ProjectOpen());
    if (!c.work.empty()) WriteFileBytes(project_dir_ / "%quartz.par", c.work);
    const auto before = FilesIn(project_dir_);
    const std::size_t from = NotesLines().size() - 1;
    if (c.command == kCmdRestoreProject) answers.QueueFileAnswer((project_dir_ / "%quartz.bck").string());
    DispatchMenuCommand(c.command);
    EXPECT_EQ(answers.Unused(), 0);
    EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
    EXPECT_TRUE(Holds(NotesFrom(from), c.refusal)) << NotesFrom(from);
  }
}

// A file without write permission is never replaced, whatever the process may write: Update
// leaves the project file, a run from the menu, an editor and Restore leave the working copy,
// Backup leaves the backup as it is, and the notes say so.
TEST_F(ProjectSafetyTest, ReadOnlyFilesAreLeftAsTheyAre) {
  const struct {
    const char* name;
    const char* file;
    std::function<void()> command;
    std::string line;
  } cases[] = {
      {"Update", "quartz.rec", [] { DispatchMenuCommand(kCmdUpdateProject); }, "quartz.rec is read-only; left as it is"},
      {"a run from the menu", "%quartz.par", [] { DispatchMenuCommand(kCmdRefine); },
       "PWPR %quartz.par: is read-only; left as it is"},
      {"the Controls editor", "%quartz.par",
       [] {
         AnswererScope answers;
         answers.QueueDialog([](QDialog& d) {
           Type(d, kControlsCycles, "9");
           Click(d, kOkButton);
         });
         answers.QueueMessageBoxAnswer(1);  // the box that says why
         DispatchMenuCommand(kCmdEditControls);
       },
       "%quartz.par is read-only; left as it is"},
      {"Restore", "%quartz.par",
       [this] {
         AnswererScope answers;
         answers.QueueFileAnswer((project_dir_ / "%quartz.bck").string());
         DispatchMenuCommand(kCmdRestoreProject);
       },
       "%quartz.par is read-only; left as it is"},
      {"Backup", "%quartz.bck", [] { DispatchMenuCommand(kCmdBackupProject); }, "%quartz.bck is read-only; left as it is"},
  };
  constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFreshQuartz();
    WriteFileBytes(project_dir_ / "%quartz.bck", original_ + "REMK      backed up\r\n");
    if (std::string(c.file) == "quartz.rec") EditCycles("7");  // something to update
    const fs::path file = project_dir_ / c.file;
    fs::permissions(file, kReadOnly);
    const auto before = FilesIn(project_dir_);
    const std::size_t from = NotesLines().size() - 1;
    c.command();
    EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
    EXPECT_EQ(fs::status(file).permissions(), kReadOnly);
    EXPECT_TRUE(Holds(NotesFrom(from), c.line)) << NotesFrom(from);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
}

// An editor whose records cannot be written (the working copy made read-only) says why in a box
// at OK and stays open with what was typed, so that nothing typed is lost; Cancel then leaves
// every file as it was. Each editor through its own dialog, as the menu opens it.
TEST_F(ProjectSafetyTest, EditorsThatCannotWriteStayOpenWithWhatWasTyped) {
  const struct {
    const char* name;
    int command;
    int field;
    const char* typed;
  } cases[] = {
      {"Files", kCmdEditFiles, kFilesTitle, "A new title"},
      {"Controls", kCmdEditControls, kControlsCycles, "9"},
      {"Globals", kCmdEditGlobals, globals_ids::kZero, "0.0312345"},
      {"Auxiliaries", kCmdEditAuxiliaries, auxiliaries_ids::kTitle, "My plot"},
      {"the phase editor", kCmdEditPhase1, kCellCId, "5.40456"},
  };
  constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFreshQuartz();
    const fs::path work = project_dir_ / "%quartz.par";
    fs::permissions(work, kReadOnly);
    const auto before = FilesIn(project_dir_);
    const std::size_t from = NotesLines().size() - 1;
    bool open_after_ok = false;
    std::string shown;
    {
      AnswererScope answers;
      answers.QueueDialog([&](QDialog& d) {
        Type(d, c.field, c.typed);
        Click(d, kOkButton);
        open_after_ok = d.isVisible();
        shown = Text(d, c.field);
      });
      answers.QueueMessageBoxAnswer(1);
      DispatchMenuCommand(c.command);
      EXPECT_EQ(answers.Unanswered(), 0);
      EXPECT_EQ(answers.Unused(), 0);
      ASSERT_EQ(answers.Asked().size(), 2u);
      const std::string& box = answers.Asked()[1];
      EXPECT_EQ(box.rfind("box: ", 0), 0u) << box;
      // Files names the working copy among its output names before it writes; the others at the
      // write.
      EXPECT_TRUE(Holds(box, "%quartz.par") && Holds(box, "is read-only; left as it is")) << box;
    }
    EXPECT_TRUE(open_after_ok);
    EXPECT_EQ(shown, c.typed);
    EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
    if (c.command != kCmdEditFiles) {
      EXPECT_TRUE(Holds(NotesFrom(from), "%quartz.par is read-only; left as it is")) << NotesFrom(from);
    }
    fs::permissions(work, fs::perms::owner_read | fs::perms::owner_write);

    // Made writable again, the same OK writes what was typed and ends the dialog.
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      Type(d, c.field, c.typed);
      Click(d, kOkButton);
      open_after_ok = d.isVisible();
    });
    DispatchMenuCommand(c.command);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_FALSE(open_after_ok);
    EXPECT_TRUE(Holds(Work(), c.typed)) << c.typed;
  }
}

// Save Project As copies the project file: changes of the working copy are offered for Update
// first, as before Open; Cancel saves nothing.
TEST_F(ProjectSafetyTest, SaveAsOffersTheWorkingCopysChangesFirst) {
  for (const int answer : {kAnswerYes, kAnswerNo, kAnswerCancel}) {
    SCOPED_TRACE("answer " + std::to_string(answer));
    OpenFreshQuartz();
    EditCycles("7");
    const std::string edited = Work();
    const fs::path saved = project_dir_ / "saved.rec";
    fs::remove(saved);
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(answer);
    answers.QueueFileAnswer(saved.string());
    DispatchMenuCommand(kCmdSaveProjectAs);
    ASSERT_FALSE(answers.Asked().empty());
    EXPECT_EQ(answers.Asked()[0], kSaveAsQuestionAsked);
    if (answer == kAnswerCancel) {
      EXPECT_FALSE(fs::exists(saved));
      EXPECT_EQ(Project(), original_);
      EXPECT_EQ(g_project_files.project_file.Str(), "quartz.rec");
      continue;
    }
    EXPECT_EQ(ReadFileBytes(saved), answer == kAnswerYes ? edited : original_);
    EXPECT_EQ(g_project_files.project_file.Str(), "saved.rec");
    // Back to the example's own directory state for the next round.
    CloseProject();
  }
}

// ---- New Project ----------------------------------------------------------------------------

// The name box is a save box; Cancel there, or at the question about an existing file, leaves
// the open project as it was.
TEST_F(ProjectSafetyTest, NewProjectBoxTakesANewNameAndCancelKeepsTheProject) {
  OpenFreshQuartz();
  {
    AnswererScope answers;
    answers.QueueFileDialog([](const FileDialogRequest& request) {
      EXPECT_FALSE(request.open);
      EXPECT_EQ(request.title, "New Project File");
      return std::string();
    });
    DispatchMenuCommand(kCmdNewFromDefaults);
    answers.QueueFileAnswer((project_dir_ / "quartz.rec").string());
    answers.QueueMessageBoxAnswer(0);
    DispatchMenuCommand(kCmdNewFromCif);
    EXPECT_EQ(answers.Asked().back(), "box: File already exists: quartz.rec already exists. Do you want to use it?");
  }
  EXPECT_EQ(g_project_files.project_file.Str(), "quartz.rec");
  EXPECT_TRUE(ProjectOpen());
  EXPECT_FALSE(NotesHold("No active project"));
  EXPECT_FALSE(NotesHold("Invalid file selection"));
  EXPECT_EQ(Project(), original_);
  {
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir_ / "fresh").string());  // a name that does not exist yet
    DispatchMenuCommand(kCmdNewFromDefaults);
  }
  EXPECT_EQ(g_project_files.project_file.Str(), "fresh.rec");
  EXPECT_TRUE(fs::exists(project_dir_ / "fresh.rec"));
  EXPECT_TRUE(ProjectOpen());
}

// An existing file chosen in New Project is opened unchanged: a working copy kept from an earlier
// session (Yes to keeping it) does not replace it; its changes wait for an Update.
TEST_F(ProjectSafetyTest, NewProjectOnAnExistingFileKeepsItWhenTheWorkingCopyIsKept) {
  CloseProject();
  const std::string stale = original_ + "REMK      left by an earlier session\r\n";
  WriteFileBytes(project_dir_ / "%quartz.par", stale);
  fs::last_write_time(project_dir_ / "%quartz.par",
                      fs::last_write_time(project_dir_ / "quartz.rec") + std::chrono::seconds(10));
  AnswererScope answers;
  answers.QueueFileAnswer((project_dir_ / "quartz.rec").string());
  answers.QueueMessageBoxAnswer(1);           // use the existing file
  answers.QueueMessageBoxAnswer(kAnswerYes);  // keep the working copy
  DispatchMenuCommand(kCmdNewFromDefaults);
  EXPECT_EQ(answers.Unused(), 0);
  EXPECT_TRUE(ProjectOpen());
  EXPECT_EQ(Project(), original_);
  EXPECT_EQ(Work(), stale);
  EXPECT_TRUE(WorkingCopyChanged());
}

// Each source through the real box and editors: the editors show the new project, the
// project file does not exist before it is whole (so an interruption leaves no stub), and the
// project refines against the pattern. Cancel in the phase editor leaves the records that its
// OK writes when nothing is typed (a scale, half-widths and a peak shape among them), written
// before it opened, and the project runs all the same.
TEST_F(ProjectSafetyTest, NewProjectFromEachSourceOpensAndRefines) {
  enum class PhaseEditor { kTyped, kUntouchedOk, kCancel };
  struct Case {
    int command;
    std::string structure;  // empty: defaults
    std::string title;  // as the Files editor shows it: a CIF brings no title
    int atoms;
    PhaseEditor phase;  // after an untouched OK no run: its project is what Cancel must leave
  };
  const std::string cif = DataPath("import/quartz.cif").string();
  const std::string ins = DataPath("import/quartz.ins").string();
  const std::string expo = DataPath("import/quartz_expo.out").string();
  const Case cases[] = {
      {kCmdNewFromDefaults, "", "UNTITLED", 1, PhaseEditor::kTyped},
      {kCmdNewFromCif, cif, "UNTITLED", 2, PhaseEditor::kTyped},
      {kCmdNewFromShelx, ins, "quartz in P3221", 2, PhaseEditor::kTyped},
      {kCmdNewFromExpo, expo, "Quartz listing for t", 2, PhaseEditor::kTyped},
      {kCmdNewFromCif, cif, "UNTITLED", 2, PhaseEditor::kUntouchedOk},
      {kCmdNewFromCif, cif, "UNTITLED", 2, PhaseEditor::kCancel},
      {kCmdNewFromShelx, ins, "quartz in P3221", 2, PhaseEditor::kUntouchedOk},
      {kCmdNewFromShelx, ins, "quartz in P3221", 2, PhaseEditor::kCancel},
      {kCmdNewFromExpo, expo, "Quartz listing for t", 2, PhaseEditor::kUntouchedOk},
      {kCmdNewFromExpo, expo, "Quartz listing for t", 2, PhaseEditor::kCancel},
  };
  std::string untouched;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(static_cast<int>(c.phase)));
    for (const char* name : {"new.rec", "%new.par", "%new.out"}) fs::remove(project_dir_ / name);
    const fs::path project = project_dir_ / "new.rec";
    std::vector<std::string> shown;
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir_ / "new").string());
    if (!c.structure.empty()) answers.QueueFileAnswer(c.structure);
    answers.QueueDialog([&](QDialog& d) {
      EXPECT_EQ(d.objectName().toStdString(), "dialog_2400");
      EXPECT_FALSE(fs::exists(project));
      shown.push_back("files: " + Text(d, kFilesTitle));
      Type(d, kFilesData, "quartz.xy");
      Click(d, kFilesXy);
      Click(d, kOkButton);
    });
    answers.QueueDialog([&](QDialog& d) {
      EXPECT_EQ(d.objectName().toStdString(), "dialog_2210");
      EXPECT_FALSE(fs::exists(project));
      Click(d, kControlsRefinement);
      Type(d, kControlsStart, "15");
      Type(d, kControlsEnd, "90");
      Type(d, kControlsStep, "0.02");
      Type(d, kControlsCycles, "3");
      Click(d, kOkButton);
    });
    answers.QueueDialog([&](QDialog& d) {
      EXPECT_FALSE(fs::exists(project));
      Click(d, kOkButton);
    });
    answers.QueueDialog([&](QDialog& d) {
      EXPECT_FALSE(fs::exists(project));
      shown.push_back("phase: " + Text(d, kPhaseSpaceGroup) + ", " + std::to_string(ListCount(d, kPhaseAtoms)));
      if (c.phase != PhaseEditor::kTyped) {
        const std::string work = ReadFileBytes(project_dir_ / "%new.par");
        for (const char* keyword : {"SCAL", "HWTH", "PKSH"}) EXPECT_NE(LineOf(work, keyword), "") << keyword;
        Click(d, c.phase == PhaseEditor::kCancel ? kCancelButton : kOkButton);
        return;
      }
      Type(d, kPhaseScale, "0.0045");
      Type(d, kPhaseScaleCodeword, "11");
      Type(d, kPhaseU, "0.03");
      Type(d, kPhaseV, "-0.01");
      Type(d, kPhaseW, "0.012");
      Click(d, kOkButton);
    });
    DispatchMenuCommand(c.command);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(answers.Unused(), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "files: " + c.title);
    if (c.structure.empty()) {
      EXPECT_EQ(shown[1], "phase: P 1, 1");
    } else {
      EXPECT_NE(shown[1].find(", " + std::to_string(c.atoms)), std::string::npos) << shown[1];
      EXPECT_EQ(shown[1].find("P 1,"), std::string::npos) << shown[1];
    }
    ASSERT_TRUE(fs::exists(project));
    const std::string made = ReadFileBytes(project);
    EXPECT_EQ(ReadFileBytes(project_dir_ / "%new.par"), made);
    EXPECT_TRUE(Holds(made, "PWDT      quartz.xy"));
    EXPECT_TRUE(ProjectOpen());
    EXPECT_EQ(g_project_files.project_file.Str(), "new.rec");
    if (c.phase == PhaseEditor::kUntouchedOk) {
      untouched = made;
      continue;
    }
    if (c.phase == PhaseEditor::kCancel) {
      EXPECT_EQ(made, untouched);
    }

    DispatchMenuCommand(kCmdRefine);
    EXPECT_EQ(answers.Unanswered(), 0);
    const std::string listing = ReadFileBytes(project_dir_ / "%new.out");
    std::string notes;
    for (const std::string& line : NotesLines()) notes += line + "\n";
    EXPECT_TRUE(Holds(listing, " Rp =")) << notes.substr(notes.size() > 3000 ? notes.size() - 3000 : 0);
    EXPECT_NE(ReadFileBytes(project_dir_ / "%new.par"), made);  // refined values written back
  }
  EXPECT_FALSE(NotesHold("Refinement interupted"));
  EXPECT_FALSE(NotesHold("Missing scale factor for TRVPAR"));
  EXPECT_EQ(ReadFileBytes(project_dir_ / "quartz.xy"), pattern_);
}

// New Project makes its working copy only where Open would: a name a run refuses (a folder's
// name among them), and a working copy name that leads to a file without project records, make
// no project and write nothing; a listing name a run would refuse is told, and the project is
// made.
TEST_F(ProjectSafetyTest, NewProjectChecksItsNamesAsOpenDoes) {
  WriteFileBytes(project_dir_ / "notes.txt", "my notes\n");
  const std::string long_name(66, 'q');
  struct Case {
    std::string name;     // typed in the name box
    std::string link;     // the default working copy name made a link to notes.txt first
    std::string listing;  // notes written at the default listing name first
    std::string line;
    bool made;
  };
  const Case cases[] = {
      {"new", "%new.par", "", "Output file refused: PWPR %new.par: holds no project record", false},
      {long_name, "", "",
       "its name is too long for its output names (\"%" + long_name + ".par\" has more than 70 characters)", false},
      {"%par.tmp", "", "", "has the name of the run's scratch file %par.tmp", false},
      {"new", "", "%new.out", "Output file refused: PWUT %new.out: is not a listing of this program", true},
      // A name that ends in '/' names a folder, whether a file of the name without it exists or not.
      {"quartz.rec/", "", "", "quartz.rec/: it ends in '/', which names a folder; give the name of a file", false},
      {"new.rec/", "", "", "new.rec/: it ends in '/', which names a folder; give the name of a file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFreshQuartz();
    for (const char* name : {"new.rec", "%new.par", "%new.out"}) fs::remove(project_dir_ / name);
    if (!c.link.empty()) fs::create_symlink("notes.txt", project_dir_ / c.link);
    if (!c.listing.empty()) WriteFileBytes(project_dir_ / c.listing, "Listing from the lab notebook\n");
    const auto before = FilesIn(project_dir_);
    const std::size_t from = NotesLines().size() - 1;
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir_ / c.name).string());
    DispatchMenuCommand(kCmdNewFromDefaults);  // the editors, unanswered, are cancelled
    EXPECT_TRUE(Holds(NotesFrom(from), c.line)) << NotesFrom(from);
    EXPECT_EQ(ReadFileBytes(project_dir_ / "notes.txt"), "my notes\n");
    if (!c.listing.empty()) {
      EXPECT_EQ(ReadFileBytes(project_dir_ / c.listing), "Listing from the lab notebook\n");
    }
    EXPECT_EQ(ProjectOpen(), c.made);
    if (!c.made) {
      EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "");
      EXPECT_TRUE(Holds(NotesFrom(from), "No project is made"));
      EXPECT_EQ(answers.Asked().size(), 1u);  // the name box only: no editor
    } else {
      EXPECT_EQ(g_project_files.project_file.Str(), "new.rec");
      EXPECT_TRUE(HoldsProjectRecords(ReadFileBytes(project_dir_ / "new.rec")));
    }
    if (!c.link.empty()) fs::remove(project_dir_ / c.link);
  }
}

// A run's values left without Update and kept when the project is opened again are no edit of
// this session: File > Open, a recent project and File > Exit ask alike, naming the kept working
// copy, and Enter (the real box's default, or the default answered through the real handlers)
// leaves the project file as it is and the kept values in the working copy; before a run from
// the menu, whose No would replace them, Enter cancels the run.
TEST_F(ProjectSafetyTest, EnterLeavesAKeptWorkingCopyOutOfTheProjectFile) {
  const std::string kept_question =
      "The working copy kept when the project was opened holds changes that are not in the project file (a run's "
      "values or edits that Update did not put there). Update the project file first? No leaves these changes in the "
      "working copy only; opening this project again asks whether to keep them.";
  const std::string kept_run_question =
      "The working copy kept when the project was opened holds changes that are not in the project file (a run's "
      "values or edits that Update did not put there). Update the project file first? No runs from the project file "
      "as it is: the run's working copy replaces these changes.";
  const std::string keep_question = kKeepQuestionAsked.substr(std::string("box: Working copy: ").size());
  // kStartExit: the workbench started afresh on the project's name, then File > Exit.
  enum Way { kOpen, kRecent, kRefine, kExit, kStartExit };
  for (const Way way : {kOpen, kRecent, kRefine, kExit, kStartExit}) {
    SCOPED_TRACE("way " + std::to_string(way));
    OpenFreshQuartz();
    {
      AnswererScope answers;
      DispatchMenuCommand(kCmdRefine);
      ASSERT_TRUE(answers.Asked().empty());
    }
    const std::string refined = Work();
    ASSERT_NE(refined, original_);
    fs::last_write_time(project_dir_ / "%quartz.par",
                        fs::last_write_time(project_dir_ / "quartz.rec") + std::chrono::seconds(5));
    {
      // Opened again, the run's working copy kept at Enter.
      KeyOnMessageBoxes enter(Qt::Key_Return);
      if (way == kStartExit) {
        DestroyWorkbenchWindows();
        ClearCommandHandlers();
        fs::current_path(scratch_.path());
        frame_ = StartWorkbench((project_dir_ / "quartz.rec").string());
        ASSERT_NE(frame_, nullptr);
        SetPlotHooks({});
        // The name is opened once the event loop runs.
        ASSERT_TRUE(QTest::qWaitFor([this] { return ProjectOpen(); }, kWindowSystemDeadlineMs));
      } else {
        DispatchMenuCommand(kCmdRecentProject1);
      }
      ASSERT_EQ(enter.Texts(), std::vector<std::string>{keep_question});
    }
    ASSERT_EQ(Work(), refined);
    ASSERT_TRUE(ProjectOpen());
    std::vector<std::string> asked;
    if (way == kOpen) {
      AnswererScope answers;
      answers.QueueMessageBoxDefault();
      answers.QueueFileAnswer((project_dir_ / "quartz.rec").string());
      answers.QueueMessageBoxDefault();  // "Keep it?"
      DispatchMenuCommand(kCmdOpenProject);
      EXPECT_EQ(answers.Unused(), 0);
      for (const std::string& box : answers.Asked()) {
        const std::size_t colon = box.find(": ", std::string("box: ").size());
        if (box.rfind("box: ", 0) == 0) asked.push_back(box.substr(colon + 2));
      }
    } else {
      KeyOnMessageBoxes enter(Qt::Key_Return);
      if (way == kRecent) DispatchMenuCommand(kCmdRecentProject1);
      if (way == kRefine) DispatchMenuCommand(kCmdRefine);
      if (way == kExit || way == kStartExit) frame_->MenuAction(kCmdExit)->trigger();
      asked = enter.Texts();
      for (const bool whole : enter.ShownWhole()) EXPECT_TRUE(whole);
    }
    const std::vector<std::string> expected =
        way >= kExit     ? std::vector<std::string>{kept_question}
        : way == kRefine ? std::vector<std::string>{kept_run_question}
                         : std::vector<std::string>{kept_question, keep_question};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(Project(), original_);
    EXPECT_EQ(Work(), refined);
    if (way >= kExit) {
      EXPECT_FALSE(frame_->isVisible());
      frame_->show();
      g_main_loop_state.close_requested = 0;
    } else {
      EXPECT_TRUE(ProjectOpen());
    }
  }
}

// ---- Files that are no projects -------------------------------------------------------------

// Refused on Open with a line naming the file; never listed as recent, never written; the
// project menus greyed.
TEST_F(ProjectSafetyTest, FileWithoutProjectRecordsIsRefused) {
  const std::string pattern = ReadFileBytes(project_dir_ / "quartz.xy");
  struct Case {
    std::string name;
    std::string bytes;
    std::string line;  // before the name of the file
  };
  const std::string refused = "Not a project file (it holds no project record): ";
  const Case cases[] = {
      {"garbage.rec", "this is no project\nat all\n", refused},
      {"binary.rec", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0PWDT\0\x89PNG", 20), refused},
      {"data.rec", pattern.substr(0, pattern.find("  20.000")), refused},
      {"shelx.rec", ReadFileBytes(DataPath("import/quartz.ins")), refused},
      {"long.rec", pattern, " error loading "},
      {"empty.rec", "", "Project not opened: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = project_dir_ / c.name;
    WriteFileBytes(file, c.bytes);
    OpenFreshQuartz();
    const std::string ini = ReadFileBytes(scratch_ / "torval.ini");
    AnswererScope answers;
    answers.QueueFileAnswer(file.string());
    DispatchMenuCommand(kCmdOpenProject);
    EXPECT_TRUE(NotesHold(c.line + file.string()));
    EXPECT_FALSE(NotesHold("Started project: UNTITLED"));
    EXPECT_FALSE(ProjectOpen());
    EXPECT_FALSE(frame_->IsCommandEnabled(kCmdUpdateProject));
    EXPECT_FALSE(frame_->IsCommandEnabled(kCmdSaveProject));
    EXPECT_EQ(g_recent_projects.paths[1].Str(), (project_dir_ / "quartz.rec").string());
    EXPECT_EQ(ReadFileBytes(scratch_ / "torval.ini"), ini);
    EXPECT_EQ(ReadFileBytes(file), c.bytes);
    EXPECT_FALSE(fs::exists(project_dir_ / ("%" + fs::path(c.name).stem().string() + ".par")));
  }
}

// ---- Output names ---------------------------------------------------------------------------

// A project whose working-copy name (the one file Open writes) names the project file's input,
// a file outside its directory, or a file that is no record file is not opened, and nothing is
// written.
TEST_F(ProjectSafetyTest, WorkingCopyNamesThatWouldOverwriteAreRefused) {
  const fs::path outside = scratch_ / "outside.par";
  WriteFileBytes(project_dir_ / "notes.txt", "my notes\n");
  WriteFileBytes(project_dir_ / "other.rec", original_);  // another project in the folder
  struct Case {
    std::string record;
    std::string line;
  };
  const Case cases[] = {
      {"PWPR      quartz.xy", "PWPR quartz.xy: is the raw data file (PWDT)"},
      {"PWPR      " + outside.string(), "PWPR " + outside.string() + ": lies outside the project directory"},
      {"PWPR      ./quartz.rec", "PWPR ./quartz.rec: is the project file"},
      {"PWPR      notes.txt", "PWPR notes.txt: holds no project record"},
      {"PWPR      other.rec", "PWPR other.rec: holds another project's records, not a working copy of this project"},
      // A name that runs on past its record's field, never cut to another name: told as such.
      {"PWPR      " + std::string(71, 'p') + ".par",
       "line 1, PWPR: \"PWPR      " + std::string(70, 'p') +
           "\": its file name is longer than 70 characters, the most a file-name record holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    CloseProject();
    const std::string bytes = RecordFileText({c.record}) + original_;
    WriteFileBytes(project_dir_ / "quartz.rec", bytes);
    fs::remove(project_dir_ / "%quartz.par");
    const std::string before = DirectoryListing(scratch_.path()) + DirectoryListing(project_dir_);
    AnswererScope answers;
    OpenProjectPath((project_dir_ / "quartz.rec").string());
    EXPECT_TRUE(NotesHold(c.line.starts_with("line ") ? c.line : "Output file refused: " + c.line));
    EXPECT_FALSE(ProjectOpen());
    EXPECT_EQ(DirectoryListing(scratch_.path()) + DirectoryListing(project_dir_), before);
    EXPECT_EQ(Project(), bytes);
  }
  EXPECT_EQ(ReadFileBytes(project_dir_ / "quartz.xy"), pattern_);
  EXPECT_EQ(ReadFileBytes(project_dir_ / "notes.txt"), "my notes\n");
  EXPECT_EQ(ReadFileBytes(project_dir_ / "other.rec"), original_);
  EXPECT_FALSE(fs::exists(outside));
}

// A listing, summary or Fourier name that a run would refuse does not keep the project from
// opening: Open writes only the working copy. The refusal is told in the notes in its own
// words, the run refuses the name before it writes anything, and the name can be changed in
// the Files editor, after which the project runs and the file under the old name is as it was.
TEST_F(ProjectSafetyTest, OutputNamesARunRefusesAreToldAtOpen) {
  struct Case {
    std::string record;
    std::string line;
    int command = 0;  // a command that would open or write the file under the name, when given
  };
  const Case cases[] = {
      {"PWUT      ../outside.out", "PWUT ../outside.out: lies outside the project directory"},
      {"PWUT      quartz.xy", "PWUT quartz.xy: is the raw data file (PWDT)"},
      {"PWSM      ./quartz.rec", "PWSM ./quartz.rec: is the project file"},
      {"PWFO      %quartz.par", "PWFO %quartz.par: is also named by PWPR"},
      // A name that runs on past its record's field is read whole, never cut to another file's
      // name: told with its record and line, and no file is opened or written under it.
      {"PWUT      " + std::string(71, 'u'), "", kCmdViewOutput},
      {"PWSM      " + std::string(72, 's') + " note", "", kCmdCifRawData},
      {"PWDT      " + std::string(75, 'd'), "", 0},
  };
  const std::string hint = "A run of quartz.rec refuses that name until it is changed (Edit Project > Files)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const std::string long_name = "line 1, " + c.record.substr(0, 4) + ": \"" + c.record.substr(0, 80) +
                                  "\": its file name is longer than 70 characters, the most a file-name record holds";
    CloseProject();
    const std::string bytes = RecordFileText({c.record}) + original_;
    WriteFileBytes(project_dir_ / "quartz.rec", bytes);
    fs::remove(project_dir_ / "%quartz.par");
    const std::string outside = DirectoryListing(scratch_.path());
    const auto before = FilesIn(project_dir_);
    const std::size_t from = NotesLines().size() - 1;
    AnswererScope answers;
    OpenProjectPath((project_dir_ / "quartz.rec").string());
    const std::string told = c.line.empty() ? long_name : "Output file refused: " + c.line + "; ";
    EXPECT_TRUE(Holds(NotesFrom(from), told)) << NotesFrom(from);
    EXPECT_TRUE(Holds(NotesFrom(from), hint)) << NotesFrom(from);
    EXPECT_TRUE(ProjectOpen());
    EXPECT_EQ(ChangedFiles(before, FilesIn(project_dir_)), "made %quartz.par\n");
    EXPECT_EQ(Work(), bytes);

    const auto opened = FilesIn(project_dir_);
    if (c.command != 0) {
      const std::size_t command_from = NotesLines().size() - 1;
      DispatchMenuCommand(c.command);
      EXPECT_TRUE(Holds(NotesFrom(command_from), long_name)) << NotesFrom(command_from);
      EXPECT_EQ(ChangedFiles(opened, FilesIn(project_dir_)), "");
    }
    const std::size_t run_from = NotesLines().size() - 1;
    DispatchMenuCommand(kCmdRefine);
    const std::string refused =
        c.line.empty() ? " " + long_name + "; run refused" : " Output file refused: " + c.line;
    EXPECT_TRUE(Holds(NotesFrom(run_from), refused)) << NotesFrom(run_from);
    EXPECT_TRUE(Holds(NotesFrom(run_from), "Refinement interupted"));
    EXPECT_EQ(ChangedFiles(opened, FilesIn(project_dir_)), "");
    EXPECT_EQ(DirectoryListing(scratch_.path()), outside);
  }
  EXPECT_EQ(ReadFileBytes(project_dir_ / "quartz.xy"), pattern_);

  // Notes at the default listing name: told at Open, kept by the run, renamed in the Files
  // editor, whose Refine then runs the project.
  CloseProject();
  WriteFileBytes(project_dir_ / "quartz.rec", original_);
  const std::string notebook = "Listing from the lab notebook\n";
  WriteFileBytes(project_dir_ / "%quartz.out", notebook);
  AnswererScope answers;
  OpenProjectPath((project_dir_ / "quartz.rec").string());
  EXPECT_TRUE(NotesHold("Output file refused: PWUT %quartz.out: is not a listing of this program; name a new file or "
                        "remove it"));
  ASSERT_TRUE(ProjectOpen());
  DispatchMenuCommand(kCmdRefine);
  EXPECT_TRUE(NotesHold("Refinement interupted"));
  EXPECT_EQ(ReadFileBytes(project_dir_ / "%quartz.out"), notebook);
  answers.QueueDialog([](QDialog& d) {
    Click(d, files_ids::kListDefault);
    Type(d, files_ids::kListFile, "quartz.lst");
    Click(d, kRefineButton);
  });
  DispatchMenuCommand(kCmdEditFiles);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_TRUE(Holds(ReadFileBytes(project_dir_ / "quartz.lst"), " Rp ="));
  EXPECT_EQ(ReadFileBytes(project_dir_ / "%quartz.out"), notebook);
  EXPECT_TRUE(Holds(Project(), "PWUT      quartz.lst"));
}

// A named working copy is read as a run reads it when the project opens; a name changed after
// opening is checked by the run.
TEST_F(ProjectSafetyTest, NamedWorkingCopiesAndNamesChangedAfterOpening) {
  // A named working copy with lone CR line ends is read line by line, as the loader reads it:
  // its project records behind a first record of another keyword make it a record file, and its
  // PWPR record, as every copy of the project carries it, this project's working copy.
  {
    CloseProject();
    WriteFileBytes(project_dir_ / "quartz.rec", RecordFileText({"PWPR      mine.par"}) + original_);
    WriteFileBytes(project_dir_ / "mine.par", "SAMP      copy\rPWPR      mine.par\rTITL      old copy\rEND\rmy notes\r");
    fs::last_write_time(project_dir_ / "mine.par",
                        fs::last_write_time(project_dir_ / "quartz.rec") - std::chrono::hours(1));
    AnswererScope answers;
    OpenProjectPath((project_dir_ / "quartz.rec").string());
    EXPECT_FALSE(NotesHold("Output file refused: PWPR mine.par"));
    EXPECT_TRUE(ProjectOpen());
  }

  // A name changed after opening (by hand, or by an editor and Update) is refused by the run
  // before it writes anything.
  OpenFreshQuartz();
  WriteFileBytes(project_dir_ / "quartz.rec", RecordFileText({"PWUT      ../outside.out"}) + original_);
  AnswererScope answers;
  DispatchMenuCommand(kCmdRefine);
  EXPECT_TRUE(NotesHold(" Output file refused: PWUT ../outside.out: lies outside the project directory"));
  EXPECT_TRUE(NotesHold("Refinement interupted"));
  EXPECT_FALSE(fs::exists(scratch_ / "outside.out"));
  EXPECT_FALSE(fs::exists(project_dir_ / "%par.tmp"));
  EXPECT_EQ(Work(), original_);
}

// A project that a run would refuse for its name (too long for its output names, or the run's
// scratch name) is not opened, and nothing is written beside it.
TEST_F(ProjectSafetyTest, ProjectNamesARunRefusesAreNotOpened) {
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {std::string(66, 'q') + ".rec",
       "its name is too long for its output names (\"%" + std::string(66, 'q') + ".par\" has more than 70 characters)"},
      {"%par.tmp", "has the name of the run's scratch file %par.tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloseProject();
    WriteFileBytes(project_dir_ / c.name, original_);
    const std::string before = DirectoryListing(project_dir_);
    AnswererScope answers;
    OpenProjectPath((project_dir_ / c.name).string());
    EXPECT_TRUE(NotesHold("Project file refused: ") && NotesHold(c.name + ": " + c.reason));
    EXPECT_FALSE(ProjectOpen());
    EXPECT_EQ(DirectoryListing(project_dir_), before);
    EXPECT_EQ(ReadFileBytes(project_dir_ / c.name), original_);
    fs::remove(project_dir_ / c.name);
  }
}

// ---- The directory lock ---------------------------------------------------------------------

// A second process that holds the directory's lock (as a run or another workbench does) until
// it is let go.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& directory) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
      const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
      (void)!::write(ready[1], &held, 1);
      char c;
      (void)!::read(release[0], &c, 1);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char held = '0';
    held_ = ::read(ready[0], &held, 1) == 1 && held == '1';
    ::close(ready[0]);
  }
  ~LockHolder() { LetGo(); }
  bool Held() const { return held_; }
  void LetGo() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// The engine program started on the open project's directory is refused and writes nothing;
// the workbench's own runs go on; once the project is closed the directory is free.
TEST_F(ProjectSafetyTest, EngineRunIsRefusedWhileTheWorkbenchHoldsTheDirectory) {
  auto run_engine = [this](std::string& output) {
    QProcess engine;
    engine.setWorkingDirectory(QString::fromStdString(project_dir_.string()));
    engine.setProcessChannelMode(QProcess::MergedChannels);
    engine.start(QStringLiteral(TORVAL_ENGINE_PROGRAM), {QStringLiteral("quartz.rec")});
    EXPECT_TRUE(engine.waitForFinished(-1));
    output = engine.readAll().toStdString();
    return engine.exitCode();
  };
  OpenFreshQuartz();
  std::string output;
  EXPECT_EQ(run_engine(output), 1);
  EXPECT_TRUE(Holds(output, " Another run or a workbench is using this directory; run refused")) << output;
  EXPECT_FALSE(fs::exists(project_dir_ / "%quartz.out"));
  EXPECT_EQ(Work(), original_);

  AnswererScope answers;
  DispatchMenuCommand(kCmdRefine);
  EXPECT_TRUE(Holds(ReadFileBytes(project_dir_ / "%quartz.out"), " Rp ="));
  const std::string refined = Work();
  EXPECT_EQ(run_engine(output), 1);  // the lock was taken back after the run
  EXPECT_EQ(Work(), refined);

  CloseProject();
  EXPECT_EQ(run_engine(output), 0) << output;
}

// The lock lent to a run is taken back on the very folder lent, never by its name. That folder
// renamed away during the run and another made under its name (another program holding that
// one or not), or the folder's link re-pointed: the project is closed with a line that says so,
// and the other folder's lock is never tried (its holder is not met). The folder renamed away
// and back: locked again, the project open. Through a menu run, the folder replaced as the lock
// is taken back: the run's files stay in the folder it ran in, nothing lands in the new one.
TEST_F(ProjectSafetyTest, TheLockIsTakenBackOnTheFolderLentNeverByItsName) {
  enum class Change { kNone, kRenamedAndBack, kReplaced, kReplacedAndHeld, kLinkRePointed };
  const fs::path scratch = project_dir_.parent_path();
  const fs::path moved = scratch / "moved";
  const fs::path link = scratch / "lnk";
  const std::string renamed = " was renamed or replaced during the run, and its name leads to another folder or none; "
                              "the project is closed";
  const struct {
    const char* what;
    Change change;
    bool open;
  } cases[] = {
      {"unchanged", Change::kNone, true},
      {"renamed and back", Change::kRenamedAndBack, true},
      {"replaced", Change::kReplaced, false},
      {"replaced, the new folder held", Change::kReplacedAndHeld, false},
      {"link re-pointed", Change::kLinkRePointed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseProject();
    fs::remove(link);
    if (fs::exists(moved)) {
      fs::remove_all(project_dir_);
      fs::rename(moved, project_dir_);
    }
    fs::create_directory(moved.string() + ".other");
    fs::create_directory_symlink("quartz", link);
    const bool through_link = c.change == Change::kLinkRePointed;
    const fs::path folder = through_link ? link : project_dir_;
    WriteFileBytes(project_dir_ / "quartz.rec", original_);
    fs::remove(project_dir_ / "%quartz.par");
    {
      AnswererScope answers;
      OpenProjectPath((folder / "quartz.rec").string());
    }
    ASSERT_TRUE(ProjectOpen());
    const std::string directory = folder.string() + "/";
    const std::size_t from = NotesLines().size();

    LendProjectDirectoryToRun();
    switch (c.change) {
      case Change::kNone:
        break;
      case Change::kRenamedAndBack:
        fs::rename(project_dir_, moved);
        fs::rename(moved, project_dir_);
        break;
      case Change::kReplaced:
      case Change::kReplacedAndHeld:
        fs::rename(project_dir_, moved);
        fs::create_directory(project_dir_);
        break;
      case Change::kLinkRePointed:
        fs::remove(link);
        fs::create_directory_symlink(moved.filename().string() + ".other", link);
        break;
    }
    LockHolder other(project_dir_);
    if (c.change != Change::kReplacedAndHeld) other.LetGo();
    EXPECT_EQ(TakeBackProjectDirectory(), c.open);
    EXPECT_EQ(ProjectOpen(), c.open);
    EXPECT_EQ(Holds(NotesFrom(from), "The directory " + directory + renamed + "\n"), !c.open) << NotesFrom(from);
    EXPECT_FALSE(Holds(NotesFrom(from), "took the directory"));
    if (c.open) {
      // Held again: another program is refused the folder.
      LockHolder refused(project_dir_);
      EXPECT_FALSE(refused.Held());
    }
  }
  CloseProject();
  fs::remove(link);

  // A menu run, the folder moved away and another made in its place as the lock is taken back
  // (the last lock step, counted in a run before).
  OpenFreshQuartz();
  const std::size_t from = NotesLines().size();
  int steps = 0;
  int replace_at = 0;
  SetFileStepHook([&](std::string_view step, const std::string&) {
    if (step != "lock" || ++steps != replace_at) return;
    fs::rename(project_dir_, moved);
    fs::create_directory(project_dir_);
  });
  {
    AnswererScope answers;
    DispatchMenuCommand(kCmdRefine);
  }
  ASSERT_TRUE(ProjectOpen());
  replace_at = steps;
  steps = 0;
  fs::remove(project_dir_ / "%quartz.out");
  {
    AnswererScope answers;
    DispatchMenuCommand(kCmdRefine);
  }
  SetFileStepHook({});
  EXPECT_EQ(steps, replace_at);
  EXPECT_FALSE(ProjectOpen());
  EXPECT_TRUE(Holds(NotesFrom(from), "The directory " + project_dir_.string() + "/" + renamed + "\n"))
      << NotesFrom(from);
  EXPECT_TRUE(fs::is_empty(project_dir_));
  EXPECT_TRUE(Holds(ReadFileBytes(moved / "%quartz.out"), " Rp ="));
}

// While another program holds the directory, neither Open nor New Project there writes a
// thing, and the line names the directory.
TEST_F(ProjectSafetyTest, OpenAndNewProjectAreRefusedWhileAnotherProgramHoldsTheDirectory) {
  const std::string directory = project_dir_.string() + "/";
  LockHolder holder(project_dir_);
  ASSERT_TRUE(holder.Held());
  const std::string before = DirectoryListing(project_dir_);
  AnswererScope answers;
  OpenProjectPath((project_dir_ / "quartz.rec").string());
  EXPECT_TRUE(NotesHold("Another workbench or a run is using the directory " + directory + "; quartz.rec is not opened"));
  EXPECT_FALSE(ProjectOpen());
  answers.QueueFileAnswer((project_dir_ / "new").string());
  DispatchMenuCommand(kCmdNewFromDefaults);
  EXPECT_TRUE(NotesHold("Another workbench or a run is using the directory " + directory + "; no project is made"));
  EXPECT_FALSE(ProjectOpen());
  EXPECT_EQ(DirectoryListing(project_dir_), before);

  holder.LetGo();
  OpenProjectPath((project_dir_ / "quartz.rec").string());
  EXPECT_TRUE(ProjectOpen());
}

// Temporary files that killed writers left in the project directory are removed when the
// project is opened; other hidden files stay.
TEST_F(ProjectSafetyTest, OpenRemovesTemporaryFilesOfKilledWriters) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string pid = std::to_string(gone);
  WriteFileBytes(project_dir_ / (".quartz.rec.tmp" + pid + ".1"), "TITL      half");
  WriteFileBytes(project_dir_ / (".%quartz.par.tmp" + pid + ".2"), "JOBT");
  WriteFileBytes(project_dir_ / ".notes", "kept");
  OpenFreshQuartz();
  EXPECT_FALSE(fs::exists(project_dir_ / (".quartz.rec.tmp" + pid + ".1")));
  EXPECT_FALSE(fs::exists(project_dir_ / (".%quartz.par.tmp" + pid + ".2")));
  EXPECT_EQ(ReadFileBytes(project_dir_ / ".notes"), "kept");
}

// ---- A whole day ------------------------------------------------------------------------------

// New Project from a CIF, edits in the phase and controls editors, Refine from the menu
// (answering the question), Exit, and the next session's open: every edit is in the project.
TEST_F(ProjectSafetyTest, WholeDaysPathKeepsEveryEdit) {
  std::vector<std::string> edits;
  {
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir_ / "day").string());
    answers.QueueFileAnswer(DataPath("import/quartz.cif").string());
    answers.QueueDialog([](QDialog& d) {  // Files
      Type(d, kFilesTitle, "My quartz day");
      Type(d, kFilesData, "quartz.xy");
      Click(d, kFilesXy);
      Click(d, kOkButton);
    });
    answers.QueueDialog([](QDialog& d) {  // Controls
      Click(d, kControlsRefinement);
      Type(d, kControlsStart, "15");
      Type(d, kControlsEnd, "90");
      Click(d, kOkButton);
    });
    answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });  // Globals
    answers.QueueDialog([](QDialog& d) {                   // Phase 1
      Type(d, kPhaseScale, "0.0045");
      Type(d, kPhaseU, "0.03");
      Type(d, kPhaseV, "-0.01");
      Type(d, kPhaseW, "0.012");
      Click(d, kOkButton);
    });
    DispatchMenuCommand(kCmdNewFromCif);
    ASSERT_EQ(answers.Unanswered(), 0);
  }
  ASSERT_TRUE(ProjectOpen());
  {
    AnswererScope answers;
    answers.QueueDialog([](QDialog& d) {
      Type(d, kControlsCycles, "4");
      Click(d, kOkButton);
    });
    DispatchMenuCommand(kCmdEditControls);
    answers.QueueDialog([](QDialog& d) {
      Type(d, kPhaseScaleCodeword, "11");
      Type(d, kPhaseW, "0.0125");
      Click(d, kOkButton);
    });
    DispatchMenuCommand(kCmdEditPhase1);
    const std::string work = ReadFileBytes(project_dir_ / "%day.par");
    edits = {LineOf(work, "TITL"), LineOf(work, "PWDT"), LineOf(work, "RELX"), LineOf(work, "HWTH"),
             LineOf(work, "CSCA"), LineOf(work, "SCAL")};
    answers.QueueMessageBoxAnswer(kAnswerYes);
    DispatchMenuCommand(kCmdRefine);
    EXPECT_EQ(CountOf(answers.Asked(), kRunQuestionAsked), 1);
    frame_->MenuAction(kCmdExit)->trigger();
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(answers.Asked().size(), 3u);  // no question at Exit: the run's end left nothing unsaved
  }
  EXPECT_TRUE(Holds(ReadFileBytes(project_dir_ / "%day.out"), " Rp ="));

  // The next session, started where the first one was.
  fs::current_path(scratch_.path());
  DestroyWorkbenchWindows();
  ClearCommandHandlers();
  frame_ = StartWorkbench(std::string());
  ASSERT_NE(frame_, nullptr);
  SetPlotHooks({});
  {
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(kAnswerNo);  // the refined working copy: start from the project file
    DispatchMenuCommand(kCmdRecentProject1);
    EXPECT_EQ(answers.Unanswered(), 0);
  }
  ASSERT_TRUE(ProjectOpen());
  EXPECT_EQ(g_project_files.project_file.Str(), "day.rec");
  const std::string project = ReadFileBytes(project_dir_ / "day.rec");
  EXPECT_EQ(ReadFileBytes(project_dir_ / "%day.par"), project);
  ASSERT_EQ(edits.size(), 6u);
  EXPECT_EQ(edits[0].substr(0, 23), "TITL      My quartz day");
  EXPECT_EQ(edits[1].substr(0, 19), "PWDT      quartz.xy");
  EXPECT_TRUE(Holds(edits[2], " 4 ") || edits[2].substr(10, 5) == "    4") << edits[2];
  EXPECT_TRUE(Holds(edits[3], "0.0125")) << edits[3];
  EXPECT_TRUE(Holds(edits[4], "11")) << edits[4];
  for (const std::string& edit : edits) EXPECT_EQ(LineOf(project, edit.substr(0, 4)), edit);
  EXPECT_EQ(g_project_files.title.Trimmed(), "My quartz day");
}

}  // namespace
}  // namespace torval::test
