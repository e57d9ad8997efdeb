// The project commands end to end from the menu, on scratch copies of the example project,
// with scripted answers to every dialog.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "editors/dialog_button_ids.h"
#include "editors/phase/atom_dialog_ids.h"
#include "editors/phase/phase_dialog_ids.h"
#include "editors/project/files_ids.h"
#include "fourier/peak_dialog_ids.h"
#include "import/add_phase_dialog_ids.h"
#include "plot/graph_view.h"
#include "plot/pattern_data.h"
#include "records/record_test_support.h"
#include "workbench/command_dispatch.h"
#include "workbench/dialog_answers.h"
#include "workbench/dialog_items.h"
#include "workbench/menu_table.h"
#include "workbench/modal_dialogs.h"
#include "workbench/notes_window.h"
#include "workbench/project_argument.h"
#include "workbench/project_commands.h"
#include "workbench/status_bar_text.h"
#include "workbench/dialog_input.h"
#include "workbench_fixture.h"

namespace torval::test {
namespace {

namespace fs = std::filesystem;

// Answers the "Add new phase" dialog with "From defaults" and OK.
void QueueAddPhaseFromDefaults(AnswererScope& answers) {
  answers.QueueDialog([](QDialog& dialog) {
    qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kAddPhaseFromDefaultsId))->click();
    qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
  });
}

class ProjectCommandsTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    project_dir_ = CopyExampleProject();
    original_ = ReadFileBytes(project_dir_ / "quartz.rec");
    // An editor that writes its arguments, one line per start, into edits.txt.
    editor_ = scratch_ / "editor.sh";
    WriteFileBytes(editor_, "#!/bin/sh\nprintf '%s|' \"$@\" >> " + (scratch_ / "edits.txt").string() + "\necho >> " +
                                (scratch_ / "edits.txt").string() + "\n");
    fs::permissions(editor_, fs::perms::owner_all);
    g_app_settings.editor_program.Assign(editor_.string());
  }

  void OpenQuartz() {
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir_ / "quartz.rec").string());
    DispatchMenuCommand(kCmdOpenProject);
    ASSERT_FALSE(g_project_files.project_file.IsBlank());
  }

  // Edit Project > Add Phase from defaults.
  void AddDefaultPhase() {
    AnswererScope answers;
    QueueAddPhaseFromDefaults(answers);
    DispatchMenuCommand(kCmdAddPhase);
    ASSERT_EQ(g_job_control.phase_count, 2);
  }

  // A SHELX file, an EXPO listing and a CIF that read whole but give P 4 on a cell with a and b
  // apart: p4.ins, p4.out and p4.cif.
  void WriteP4Misfits() const {
    WriteFileBytes(project_dir_ / "p4.ins", "TITL t in P4\nCELL 1.5406 5 5.1 7 90 90 90\nSFAC C\n"
                                            "C1 1 0.1 0.2 0.3 11 0.01\nEND\n");
    WriteFileBytes(project_dir_ / "p4.out", " ****\nT\nWAVE 1.5406\nSPACE P4\n"
                                            "Refined cell           5.000   5.100   7.000  90.000  90.000  90.000\n"
                                            " Serial\n ------\n   1)  C1        0.10000     0.20000     0.30000"
                                            "     1.00000     1.00000\n");
    WriteFileBytes(project_dir_ / "p4.cif", "data_p4\n_symmetry_space_group_name_H-M 'P 4'\n_cell_length_a 5\n"
                                            "_cell_length_b 5.1\n_cell_length_c 7\n_cell_angle_alpha 90\n"
                                            "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n"
                                            "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                                            "_atom_site_fract_z\nC1 C 0.1 0.2 0.3\n");
  }

  // The example with a second phase of one atom C1 after its records, each line that begins
  // with an `edits` pair's first text replaced by its second.
  std::string TwoPhaseQuartz(const std::vector<std::pair<std::string, std::string>>& edits) const {
    std::vector<std::string> lines = test::TrimmedLines(original_);
    lines.insert(lines.end() - 1, {"PHTI      Second", "PHNA          1", "SPGR      P 1", kSecondAtom,
                                   "SCAL      0.001", "CELL      5.0  6.0  7.0  90  90  90"});
    lines[3] = "JOBT          0    1    2   -1    0    0    0    1";
    for (const auto& [from, to] : edits) {
      const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(from); });
      EXPECT_NE(at, lines.end()) << from;
      if (at != lines.end()) *at = to;
    }
    return RecordFileText(lines);
  }
  static constexpr const char* kSecondAtom = "XYZ       C1     6  0.1000   0.2000   0.3000   1.0  1.00   1  0  0  0";

  std::string Work() const { return ReadFileBytes(project_dir_ / "%quartz.par"); }
  std::string Project() const { return ReadFileBytes(project_dir_ / "quartz.rec"); }
  std::string Edits() const { return ReadFileBytes(scratch_ / "edits.txt"); }

  fs::path project_dir_;
  fs::path editor_;
  std::string original_;
};

TEST_F(ProjectCommandsTest, OpenMakesTheWorkingCopyAndEnablesTheProjectMenus) {
  EXPECT_FALSE(frame_->IsCommandEnabled(kCmdRefine));
  OpenQuartz();
  EXPECT_EQ(Work(), original_);
  EXPECT_EQ(g_project_files.base_name.Str(), "quartz");
  EXPECT_EQ(g_project_files.list_file.Str(), "%quartz.out");
  EXPECT_EQ(g_project_files.fourier_file.Str(), "%quartz.fou");
  EXPECT_EQ(g_job_control.point_step, 1);
  EXPECT_EQ(g_job_control.background_type, -1);
  EXPECT_TRUE(NotesHold("Started project: Quartz, synthetic Cu Ka1/Ka2 pattern (example project)"));
  EXPECT_EQ(StatusBarText(1), "Quartz, synthetic Cu");
  EXPECT_TRUE(frame_->IsCommandEnabled(kCmdRefine));
  EXPECT_TRUE(frame_->IsCommandEnabled(kCmdEditPhase1));
  EXPECT_FALSE(frame_->IsCommandEnabled(kCmdEditPhase1 + 1));
  EXPECT_EQ(fs::current_path(), project_dir_);
  EXPECT_EQ(g_recent_projects.paths[1].Str(), (project_dir_ / "quartz.rec").string());
  EXPECT_NE(ReadFileBytes(scratch_ / "torval.ini").find((project_dir_ / "quartz.rec").string()), std::string::npos);
}

// A failed or cancelled open leaves no project open: name blank, menus greyed, title gone, and
// the status bar's 2θ and counts of the last plot gone with the plot.
TEST_F(ProjectCommandsTest, FailedOrCancelledOpenClosesTheProject) {
  struct Case {
    int command;  // 0: the name given on the command line
    std::string answer;  // empty: Cancel
    std::string line;
  };
  // A file that does not load is named with the reason.
  const fs::path folder = project_dir_ / "folder.rec";
  const fs::path empty = project_dir_ / "empty.rec";
  const fs::path unreadable = project_dir_ / "unreadable.rec";
  const fs::path random = project_dir_ / "random.rec";
  fs::create_directory(folder);
  fs::create_directory(project_dir_ / "named.rec");
  WriteFileBytes(empty, "");
  WriteFileBytes(unreadable, original_);
  fs::permissions(unreadable, fs::perms::none);
  std::string bytes(4096, '\0');
  std::mt19937 generator(17);
  for (char& b : bytes) b = static_cast<char>(generator() & 0xFF);
  WriteFileBytes(random, bytes);
  const std::string not_opened = "Project not opened: ";
  std::vector<Case> cases = {
      Case{kCmdOpenProject, "", "Invalid file selection"},
      Case{kCmdOpenProject, (project_dir_ / "missing.rec").string(), " Error opening project file."},
      Case{kCmdOpenProject, (project_dir_ / "missing.rec").string(),
           not_opened + (project_dir_ / "missing.rec").string() + ": there is no such file"},
      Case{kCmdOpenProject, folder.string(), not_opened + folder.string() + ": it is a folder"},
      Case{0, folder.string(), not_opened + folder.string() + ": it is a folder"},
      Case{0, "quartz/named.rec/", not_opened + (project_dir_ / "named.rec").string() + ": it is a folder"},
      // A name that ends in '/' names a folder, not the file of the name without it.
      Case{kCmdOpenProject, (project_dir_ / "quartz.rec").string() + "/",
           not_opened + (project_dir_ / "quartz.rec").string() + "/: it ends in '/', which names a folder, but it is a file"},
      Case{0, "quartz/quartz.rec/",
           not_opened + (project_dir_ / "quartz.rec").string() + "/: it ends in '/', which names a folder, but it is a file"},
      Case{kCmdOpenProject, empty.string(), not_opened + empty.string() + ": it is empty"},
      Case{0, "quartz/empty.rec", not_opened + empty.string() + ": it is empty"},
      Case{kCmdOpenProject, random.string(), "Not a project file (it holds no project record): " + random.string()},
      Case{0, "quartz/random.rec", "Not a project file (it holds no project record): " + random.string()},
      Case{kCmdSaveProjectAs, "", "Invalid file selection"}};
  // A process that may read anything (root) reads the file without permission too.
  if (::access(unreadable.c_str(), R_OK) != 0) {
    cases.push_back(
        Case{kCmdOpenProject, unreadable.string(), not_opened + unreadable.string() + ": it cannot be read: Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    OpenQuartz();
    // The read-out as the pointer over the plot left it (parts 5 and 7, after "Twotheta" and
    // "Intensity").
    SetStatusBarText(5, kStatusSunken, " 26.640");
    SetStatusBarText(7, kStatusSunken, "  1234");
    AnswererScope answers;
    const std::size_t before = NotesLines().size();
    if (c.command == 0) {
      fs::current_path(project_dir_.parent_path());
      OpenProjectArgument(c.answer);
    } else {
      answers.QueueFileAnswer(c.answer);
      DispatchMenuCommand(c.command);
    }
    // Among the lines of this case.
    const std::vector<std::string> lines = NotesLines();
    std::string added;
    for (std::size_t k = before; k < lines.size(); ++k) added += lines[k] + "\n";
    EXPECT_NE(added.find(c.line), std::string::npos) << c.line << "\n" << added;
    EXPECT_TRUE(g_project_files.project_file.IsBlank());
    EXPECT_FALSE(frame_->IsCommandEnabled(kCmdRefine));
    EXPECT_EQ(StatusBarText(1), "");
    EXPECT_EQ(TrimRight(StatusBarText(5)), "");
    EXPECT_EQ(TrimRight(StatusBarText(7)), "");
    EXPECT_EQ(StatusBarText(4), "Twotheta");
    EXPECT_EQ(StatusBarText(6), "Intensity");
  }
  EXPECT_EQ(Project(), original_);
}

// A working copy that cannot be written (PWPR naming the project file itself) is no open
// project either, and the project file stays whole.
TEST_F(ProjectCommandsTest, WorkingCopyNamedAsTheProjectFileIsRefused) {
  const std::string bytes = RecordFileText({"TITL      SELF", "PWPR      self.rec"});
  WriteFileBytes(project_dir_ / "self.rec", bytes);
  OpenProjectPath((project_dir_ / "self.rec").string());
  EXPECT_TRUE(NotesHold("Error initializing project"));
  EXPECT_TRUE(g_project_files.project_file.IsBlank());
  EXPECT_FALSE(frame_->IsCommandEnabled(kCmdUpdateProject));
  EXPECT_EQ(ReadFileBytes(project_dir_ / "self.rec"), bytes);
}

// `torval quartz/quartz.rec`: the name is taken in the directory current at start-up.
TEST_F(ProjectCommandsTest, ProjectArgumentOpensTheProject) {
  OpenProjectArgument("quartz/quartz.rec");
  EXPECT_EQ(g_project_files.project_file.Str(), "quartz.rec");
  EXPECT_EQ(Work(), original_);
  EXPECT_TRUE(frame_->IsCommandEnabled(kCmdRefine));
}

// A project beside the summary and reflection files of an earlier run, opened on a workbench
// just started, by each way there is: Plot > Full Pattern (F1) then plots the earlier run's
// pattern at once, whichever way opened it.
TEST_F(ProjectCommandsTest, EveryWayOfOpeningPlotsTheEarlierRunAtOnce) {
  WriteFileBytes(project_dir_ / "%quartz.sum", ReadFileBytes(DataPath("reports/quartz.sum")));
  WriteFileBytes(project_dir_ / "%quartz.fou", ReadFileBytes(DataPath("reports/other.fou")));
  const std::string path = (project_dir_ / "quartz.rec").string();
  struct Case {
    const char* way;
    std::string argument;  // the command line's
    std::function<void()> open;
  };
  const Case cases[] = {
      {"File > Open", "",
       [&path] {
         AnswererScope answers;
         answers.QueueFileAnswer(path);
         DispatchMenuCommand(kCmdOpenProject);
       }},
      {"the recent list", "", [] { DispatchMenuCommand(kCmdRecentProject1); }},
      {"the command line", "quartz/quartz.rec", [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    // The program started afresh in the scratch directory (where its settings file lies), with
    // nothing plotted yet.
    DestroyWorkbenchWindows();
    ClearCommandHandlers();
    fs::current_path(scratch_.path());
    ResetGraphView();
    ResetPatternPlotData();
    frame_ = StartWorkbench(c.argument);
    ASSERT_NE(frame_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_, kWindowSystemDeadlineMs));
    QApplication::processEvents();
    c.open();
    ASSERT_EQ(g_project_files.project_file.Str(), "quartz.rec");

    EXPECT_EQ(DispatchMenuCommand(kCmdFullPattern), 1);
    EXPECT_EQ(g_graph_view.plot_kind, kPlotPattern);
    EXPECT_EQ(g_pattern_plot_data.plotted_count, 4);
    EXPECT_EQ(g_pattern_plot_data.bragg_count, 1);
    const QImage plot = g_window_handles.graphics_window->grab().toImage();
    int ink = 0;
    for (int y = 0; y < plot.height(); ++y) {
      for (int x = 0; x < plot.width(); ++x) ink += plot.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    }
    EXPECT_GT(ink, 100);
  }
}

// The pattern of an earlier run, plotted, stays in the graphics window after Files OK and
// after Backup: the window draws the same picture, with the same view, as before each.
TEST_F(ProjectCommandsTest, ThePlotStaysAfterFilesOkAndBackup) {
  WriteFileBytes(project_dir_ / "%quartz.sum", ReadFileBytes(DataPath("reports/quartz.sum")));
  WriteFileBytes(project_dir_ / "%quartz.fou", ReadFileBytes(DataPath("reports/other.fou")));
  // The picture the graphics window draws, and whether the screen shows it: a window manager
  // shows what lay under a closed dialog or box in its own time.
  const auto drawn = [] { return g_window_handles.graphics_window->grab().toImage(); };
  const auto shown = [](const QImage& picture) {
    return QTest::qWaitFor(
        [&] {
          const QWidget* graphics = g_window_handles.graphics_window;
          const QPoint at = graphics->mapToGlobal(QPoint(0, 0));
          return graphics->screen()->grabWindow(0, at.x(), at.y(), graphics->width(), graphics->height()).toImage() ==
                 picture;
        },
        kWindowSystemDeadlineMs);
  };
  struct Case {
    const char* command;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"Files OK",
       [] {
         AnswererScope answers;
         answers.QueueDialog([](QDialog& dialog) {
           qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
         });
         DispatchMenuCommand(kCmdEditFiles);
         EXPECT_EQ(answers.Unanswered(), 0);
       }},
      {"Backup", [] { DispatchMenuCommand(kCmdBackupProject); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    OpenQuartz();
    EXPECT_EQ(DispatchMenuCommand(kCmdFullPattern), 1);
    const QImage before = drawn();
    int ink = 0;
    for (int y = 0; y < before.height(); ++y) {
      for (int x = 0; x < before.width(); ++x) ink += before.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    }
    ASSERT_GT(ink, 100);
    ASSERT_TRUE(shown(before));
    c.run();
    EXPECT_EQ(g_graph_view.plot_kind, kPlotPattern);
    EXPECT_EQ(g_pattern_plot_data.plotted_count, 4);
    EXPECT_TRUE(drawn() == before);
    EXPECT_TRUE(shown(before));
  }
}

// Opened again from the recent list, a changed working copy is offered for Update and then, as
// at a fresh start, to be kept; No to both starts again from the project file.
TEST_F(ProjectCommandsTest, RecentProjectOpensAgain) {
  OpenQuartz();
  WriteFileBytes(project_dir_ / "%quartz.par", "TITL      changed\r\n");
  fs::last_write_time(project_dir_ / "%quartz.par", fs::last_write_time(project_dir_ / "quartz.rec") + std::chrono::seconds(5));
  AnswererScope answers;
  answers.QueueMessageBoxAnswer(kAnswerNo);  // not into the project file
  answers.QueueMessageBoxAnswer(kAnswerNo);  // not kept
  DispatchMenuCommand(kCmdRecentProject1);
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[0].rfind("box: Unsaved changes: ", 0), 0u);
  EXPECT_EQ(answers.Asked()[1].rfind("box: Working copy: The working copy %quartz.par differs from quartz.rec", 0), 0u);
  EXPECT_EQ(Work(), original_);
  EXPECT_TRUE(frame_->IsCommandEnabled(kCmdRefine));
}

// A working copy whose records hold the project file's values, some placed otherwise, holds no
// change: opened again, nothing is asked, and it is made again from the project file.
TEST_F(ProjectCommandsTest, RecordsPlacedOtherwiseAreNoChange) {
  OpenQuartz();
  std::string moved = original_;
  const std::size_t at = moved.find("UTPT ");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = moved.find("\r\n", at) + 2;
  const std::string utpt = moved.substr(at, end - at);
  moved.erase(at, end - at);
  moved.insert(moved.find("PHTI "), utpt);
  WriteFileBytes(project_dir_ / "%quartz.par", moved);
  fs::last_write_time(project_dir_ / "%quartz.par", fs::last_write_time(project_dir_ / "quartz.rec") + std::chrono::seconds(5));
  AnswererScope answers;
  DispatchMenuCommand(kCmdRecentProject1);
  EXPECT_EQ(answers.Asked(), std::vector<std::string>{});
  EXPECT_EQ(Work(), original_);
  EXPECT_EQ(Project(), original_);
  EXPECT_TRUE(frame_->IsCommandEnabled(kCmdRefine));
}

TEST_F(ProjectCommandsTest, UpdateBackupAndRestore) {
  OpenQuartz();
  const std::string edited = original_ + "REMK      edited\r\n";
  WriteFileBytes(project_dir_ / "%quartz.par", edited);
  DispatchMenuCommand(kCmdBackupProject);
  EXPECT_TRUE(NotesHold("Project backed up"));
  EXPECT_EQ(ReadFileBytes(project_dir_ / "%quartz.bck"), edited);

  // Restore takes the chosen file from wherever it lies.
  fs::create_directory(scratch_ / "elsewhere");
  const std::string elsewhere = RecordFileText({"TITL      from elsewhere"});
  WriteFileBytes(scratch_ / "elsewhere" / "%quartz.bck", elsewhere);
  {
    AnswererScope answers;
    answers.QueueFileAnswer((scratch_ / "elsewhere" / "%quartz.bck").string());
    DispatchMenuCommand(kCmdRestoreProject);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].rfind("file: Restore Project File", 0), 0u);
  }
  EXPECT_TRUE(NotesHold("Project restored"));
  EXPECT_EQ(Work(), elsewhere);
  EXPECT_EQ(Project(), original_);

  DispatchMenuCommand(kCmdUpdateProject);
  EXPECT_TRUE(NotesHold("Project updated"));
  EXPECT_EQ(Project(), elsewhere);

  fs::remove(project_dir_ / "%quartz.par");
  DispatchMenuCommand(kCmdSaveProject);
  EXPECT_TRUE(NotesHold("Error updating project"));
  EXPECT_EQ(Project(), elsewhere);
}

TEST_F(ProjectCommandsTest, EditAllAndViewOutputPassTheFileAsOneArgument) {
  OpenQuartz();
  DispatchMenuCommand(kCmdEditAll);
  DispatchMenuCommand(kCmdViewOutput);
  EXPECT_EQ(Edits(), (project_dir_ / "%quartz.par").string() + "|\n" + (project_dir_ / "%quartz.out").string() + "|\n");
  g_app_settings.editor_program.Assign((scratch_ / "no such editor").string());
  DispatchMenuCommand(kCmdEditAll);
  EXPECT_TRUE(NotesHold("Cannot start " + (scratch_ / "no such editor").string()));
}

TEST_F(ProjectCommandsTest, SaveAsCopiesAndOpensTheNewFile) {
  OpenQuartz();
  fs::create_directory(scratch_ / "copy");
  AnswererScope answers;
  answers.QueueFileAnswer((scratch_ / "copy" / "copy").string());
  DispatchMenuCommand(kCmdSaveProjectAs);
  EXPECT_EQ(ReadFileBytes(scratch_ / "copy" / "copy.rec"), original_);
  EXPECT_EQ(ReadFileBytes(scratch_ / "copy" / "%copy.par"), original_);
  EXPECT_EQ(g_project_files.project_file.Str(), "copy.rec");
  EXPECT_EQ(fs::current_path(), scratch_ / "copy");
  EXPECT_TRUE(frame_->IsCommandEnabled(kCmdRefine));
}

// Onto the open file itself, onto a place that cannot be written, and onto a name that ends in
// '/' (a folder's): refused, the old project stays open and every file stays as it was.
TEST_F(ProjectCommandsTest, SaveAsRefusalsKeepTheOldProjectOpen) {
  OpenQuartz();
  const std::string listing_before = DirectoryListing(project_dir_);
  for (const std::string& target :
       {(project_dir_ / "quartz.rec").string(), (project_dir_ / "." / "quartz.rec").string(),
        (scratch_ / "no such dir" / "x.rec").string(), (scratch_ / "copy.rec").string() + "/"}) {
    AnswererScope answers;
    answers.QueueFileAnswer(target);
    DispatchMenuCommand(kCmdSaveProjectAs);
    EXPECT_EQ(g_project_files.project_file.Str(), "quartz.rec") << target;
    EXPECT_TRUE(frame_->IsCommandEnabled(kCmdRefine)) << target;
  }
  EXPECT_TRUE(NotesHold("The project cannot be saved over its own file"));
  EXPECT_TRUE(NotesHold("Error saving project as " + (scratch_ / "no such dir" / "x.rec").string() +
                        "; quartz.rec stays open"));
  EXPECT_TRUE(NotesHold("Error saving project as " + (scratch_ / "copy.rec").string() +
                        "/: it ends in '/', which names a folder; quartz.rec stays open"));
  EXPECT_FALSE(fs::exists(scratch_ / "copy.rec"));
  EXPECT_EQ(Project(), original_);
  EXPECT_EQ(Work(), original_);
  EXPECT_EQ(DirectoryListing(project_dir_), listing_before);
}

// From defaults: the working copy with the default phase, its records as the phase editor's OK
// writes them when nothing is typed (here the editors are cancelled), copied over the project
// file at the end.
TEST_F(ProjectCommandsTest, NewProjectFromDefaultsWritesTheDefaultPhase) {
  // Leftovers of an earlier command must not reach the new project.
  g_atom_list.params[1][6] = 0.5f;
  g_phase_table.atom_count[1] = 3;
  AnswererScope answers;
  answers.QueueFileAnswer((project_dir_ / "test").string());
  DispatchMenuCommand(kCmdNewFromDefaults);
  std::vector<std::string> lines = {"TITL      UNTITLED", "JOBT          0    1    1   -1    0    1    0    1"};
  lines.insert(lines.end(), kNewProjectPhaseLines.begin(), kNewProjectPhaseLines.end());
  const std::string want = RecordFileText(lines);
  EXPECT_EQ(ReadFileBytes(project_dir_ / "%test.par"), want);
  EXPECT_EQ(ReadFileBytes(project_dir_ / "test.rec"), want);
  EXPECT_TRUE(NotesHold("Started project: UNTITLED"));
  EXPECT_TRUE(NotesHold("Project updated"));
  EXPECT_TRUE(frame_->IsCommandEnabled(kCmdRefine));
}

// The editors run in turn when registered: Files, Controls, Globals and every phase after the
// Globals editor has set the phase count.
TEST_F(ProjectCommandsTest, NewProjectRunsTheEditorsInTurn) {
  std::vector<std::string> calls;
  RegisterCommandHandler(kCmdEditFiles, [&] { calls.push_back("files"); });
  RegisterCommandHandler(kCmdEditControls, [&] { calls.push_back("controls"); });
  RegisterCommandHandler(kCmdEditGlobals, [&] {
    calls.push_back("globals");
    g_job_control.phase_count = 3;
  });
  RegisterCommandHandler(kCmdEditPhase1, kCmdEditPhase10,
                         [&] { calls.push_back("phase " + std::to_string(g_editor_requests.current_phase)); });
  AnswererScope answers;
  answers.QueueFileAnswer((project_dir_ / "three.rec").string());
  DispatchMenuCommand(kCmdNewFromDefaults);
  EXPECT_EQ(calls, (std::vector<std::string>{"files", "controls", "globals", "phase 1", "phase 2", "phase 3"}));
}

// An import dialog cancelled: the default phase.
TEST_F(ProjectCommandsTest, NewProjectFallsBackToDefaultsWhenNoFileIsChosen) {
  AnswererScope answers;
  answers.QueueFileAnswer((project_dir_ / "new.rec").string());
  answers.QueueFileAnswer(std::string());
  DispatchMenuCommand(kCmdNewFromShelx);
  EXPECT_TRUE(NotesHold("Invalid file selection"));
  EXPECT_TRUE(NotesHold("Input with defaults"));
  EXPECT_NE(ReadFileBytes(project_dir_ / "%new.par").find("XYZ       H        1  0.00000"), std::string::npos);
  EXPECT_EQ(g_editor_requests.new_project_source, 1);
}

// A chosen file that gives no phase with atoms makes no project and writes nothing: a box says
// why, and the project that was open is closed as at every New Project. No project is started:
// neither the notes nor the status bar, while the box is up or after, name one.
TEST_F(ProjectCommandsTest, NewProjectFromAnUnreadableFileMakesNothing) {
  struct Case {
    int command;
    const char* file;
    std::string box;
  };
  const std::string p4_misfit =
      "The cell a = 5, b = 5.1, c = 7, alpha = 90, beta = 90, gamma = 90 does not fit space group P 4 (a tetragonal "
      "cell needs a = b and alpha = beta = gamma = 90): the file is not imported";
  WriteP4Misfits();
  const Case cases[] = {
      {kCmdNewFromShelx, "missing.ins",
       "box: New Project: missing.ins cannot be read as a SHELX file.\nError opening SHELX file missing.ins in " +
           project_dir_.string() + ": there is no such file\nNo project is made."},
      {kCmdNewFromCif, "empty.cif",
       "box: New Project: empty.cif cannot be read as a CIF.\nError opening CIF empty.cif in " + project_dir_.string() +
           ": it is empty\nNo project is made."},
      {kCmdNewFromCif, "quartz.rec",
       "box: New Project: quartz.rec cannot be read as a CIF.\nNot read as a CIF, the file is not imported: " +
           (project_dir_ / "quartz.rec").string() +
           ":1:1: expected block header (data_)\nLine 1: TITL      Quartz, synthetic Cu Ka1/Ka2 pattern (example "
           "project)\nNo project is made."},
      // Its one line with SPACE gives no symbol.
      {kCmdNewFromExpo, "quartz.cif",
       "box: New Project: quartz.cif cannot be read as an EXPO output file.\nSpace group symbol has more than three "
       "axis fields: '_group_name_H-M    'P 32 2 1'', the file is not imported: _symmetry_space_group_name_H-M    "
       "'P 32 2 1'\nNo project is made."},
      // Read as a CIF, but no atom has a position.
      {kCmdNewFromCif, "allq.cif",
       "box: New Project: allq.cif holds no atoms that can be read as a CIF.\nAtom Q1 has no position (? ? ?): it "
       "is left out\nNo atom of the atom-site loop has a position: the phase has no atoms\nNo project is made."},
      {kCmdNewFromCif, "quartz.cif/",
       "box: New Project: quartz.cif/ cannot be read as a CIF.\nError opening CIF quartz.cif/ in " +
           project_dir_.string() + ": it ends in '/', which names a folder, but it is a file\nNo project is made."},
      // Read, but the cell does not fit the group: the box says so, whatever the kind of file.
      {kCmdNewFromShelx, "p4.ins",
       "box: New Project: p4.ins gives a cell that does not fit its space group.\n" + p4_misfit + "\nNo project is made."},
      {kCmdNewFromExpo, "p4.out",
       "box: New Project: p4.out gives a cell that does not fit its space group.\n" + p4_misfit + "\nNo project is made."},
      {kCmdNewFromCif, "p4.cif",
       "box: New Project: p4.cif gives a cell that does not fit its space group.\n" + p4_misfit + "\nNo project is made."},
      // More atoms than the atom list holds, each place kept once: the file is refused, and no
      // project is made.
      {kCmdNewFromCif, "big.cif",
       "box: New Project: big.cif holds more atoms than the atom list has room for.\nNo _atom_site_type_symbol "
       "column: the elements are taken from the labels (C)\nToo many atoms: the file gives 501 atoms, each place "
       "kept once, and the atom list holds 500: the file is not imported\nNo project is made."},
      {kCmdNewFromShelx, "big.ins",
       "box: New Project: big.ins holds more atoms than the atom list has room for.\nToo many atoms: the file gives "
       "501 atoms, each place kept once, and the atom list holds 500: the file is not imported\nNo project is made."},
  };
  fs::copy_file(DataPath("import/quartz.cif"), project_dir_ / "quartz.cif");
  WriteFileBytes(project_dir_ / "empty.cif", "");
  // 501 carbon atoms a tenth of the cell apart.
  std::string big_cif = "data_big\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
                        "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                        "_atom_site_fract_y\n_atom_site_fract_z\n";
  std::string big_ins = "TITL big in P1\nCELL 1.54 10 10 10 90 90 90\nLATT -1\nSFAC C\n";
  for (int k = 0; k <= 500; ++k) {
    const std::string xyz = " 0." + std::to_string(k % 10) + " 0." + std::to_string(k / 10 % 10) + " 0." +
                            std::to_string(k / 100);
    big_cif += "C" + std::to_string(k + 1) + xyz + "\n";
    big_ins += "C" + std::to_string(k + 1) + " 1" + xyz + " 11.0 0.05\n";
  }
  WriteFileBytes(project_dir_ / "big.cif", big_cif);
  WriteFileBytes(project_dir_ / "big.ins", big_ins + "END\n");
  WriteFileBytes(project_dir_ / "allq.cif",
                 "data_allq\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 90\n"
                 "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                 "_atom_site_fract_y\n_atom_site_fract_z\nQ1 ? ? ?\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OpenQuartz();
    const std::string listing = DirectoryListing(project_dir_);
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir_ / "new.rec").string());
    answers.QueueFileAnswer((project_dir_ / c.file).string());
    std::string title_with_box = "not asked";
    answers.QueueMessageBox([&title_with_box](const MessageBoxRequest&) {
      title_with_box = StatusBarText(1);
      return 1;
    });
    DispatchMenuCommand(c.command);
    EXPECT_EQ(answers.Unused(), 0);
    ASSERT_EQ(answers.Asked().size(), 3u);
    EXPECT_EQ(answers.Asked()[2], c.box);
    EXPECT_TRUE(NotesHold("No project is made"));
    EXPECT_FALSE(NotesHold("Started project: UNTITLED"));
    EXPECT_EQ(title_with_box, "");
    EXPECT_EQ(StatusBarText(1), "");
    EXPECT_EQ(DirectoryListing(project_dir_), listing);
    EXPECT_EQ(Project(), original_);
    EXPECT_EQ(Work(), original_);
    EXPECT_TRUE(g_project_files.project_file.IsBlank());
    EXPECT_FALSE(frame_->IsCommandEnabled(kCmdRefine));
  }
}

// The records of an imported phase: TITL and ELAM from SHELX, the e.s.d.s from a CIF, BETA
// for anisotropic structures (and zeros for a CIF without them); then the phase's records as
// the phase editor's OK writes them (here the editors are cancelled), the e.s.d. records, which
// it does not write, standing before them.
TEST_F(ProjectCommandsTest, NewProjectFromImportedStructures) {
  const std::string cif = ReadFileBytes(DataPath("import/quartz.cif"));
  WriteFileBytes(scratch_ / "iso.cif", cif.substr(0, cif.find("loop_\n_atom_site_aniso_label")));
  struct Case {
    int command;
    fs::path file;
    std::vector<std::string> keywords;
  };
  const Case cases[] = {
      {kCmdNewFromCif, DataPath("import/quartz.cif"), {"TITL", "SDCE", "SDXY", "SDBE", "SDXY", "SDBE"}},
      {kCmdNewFromCif, scratch_ / "iso.cif", {"TITL", "SDCE", "SDXY", "SDXY"}},
      {kCmdNewFromShelx, DataPath("import/quartz.ins"), {"TITL", "ELAM"}},
  };
  const std::vector<std::string> phase_records = {
      "JOBT", "PHTI", "PHNA", "SPGR", "CSCA", "CCEL", "CASY", "CHWT", "CSTS", "CPKS", "CXYZ", "CXYZ",
      "SCAL", "CELL", "PHMW", "ASYM", "HWTH", "STSZ", "PKSH", "XYZ ", "BETA", "XYZ ", "BETA"};  // no beta codewords
  for (const Case& c : cases) {
    fs::remove(project_dir_ / "imp.rec");
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir_ / "imp.rec").string());
    answers.QueueFileAnswer(c.file.string());
    DispatchMenuCommand(c.command);
    const std::string work = ReadFileBytes(project_dir_ / "%imp.par");
    std::vector<std::string> keywords;
    for (std::size_t at = 0; at < work.size(); at = work.find('\n', at) + 1) keywords.push_back(work.substr(at, 4));
    std::vector<std::string> want = c.keywords;
    want.insert(want.end(), phase_records.begin(), phase_records.end());
    EXPECT_EQ(keywords, want) << c.file;
    EXPECT_EQ(ReadFileBytes(project_dir_ / "imp.rec"), work);
  }
  const std::string work = ReadFileBytes(project_dir_ / "%imp.par");
  EXPECT_NE(work.substr(0, 80).find("quartz in P3221"), std::string::npos);
  EXPECT_EQ(g_editor_requests.new_project_source, 2);
}

// New Project from the SHELX instruction file of rutile writes the atom records that its CIF
// gives: every atom at the whole of its site (occupancy 1), labels aside.
TEST_F(ProjectCommandsTest, NewProjectFromShelxWritesTheAtomsOfTheCif) {
  const auto records_of = [&](int command, const fs::path& structure, const std::string& project) {
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir_ / project).string());
    answers.QueueFileAnswer(structure.string());
    DispatchMenuCommand(command);
    std::vector<std::string> kept;
    std::istringstream lines(ReadFileBytes(project_dir_ / project));
    for (std::string line; std::getline(lines, line);) {
      const std::string keyword = line.substr(0, 4);
      if (keyword == "XYZ ") {
        for (std::size_t i = 10; i < 14; ++i) {
          line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
        }
      }
      if (keyword == "XYZ " || keyword == "SPGR" || keyword == "CELL") kept.push_back(line);
    }
    return kept;
  };
  const std::vector<std::string> cif = records_of(kCmdNewFromCif, DataPath("import/rutile.cif"), "cif.rec");
  const std::vector<std::string> shelx = records_of(kCmdNewFromShelx, DataPath("import/rutile.ins"), "ins.rec");
  ASSERT_EQ(cif.size(), 4u);
  EXPECT_EQ(shelx, cif);
  // B = 8 pi^2 U: 0.0063 and 0.0075. The site integers follow, though the phase editor was
  // cancelled: of the 16 operators of P 42/mnm, 8 keep Ti at 2a and 4 keep O at 4f (x, x, 0:
  // x and y tied, z fixed).
  EXPECT_EQ(shelx[2].substr(0, 77), "XYZ       ti1     22  0.00000  0.00000  0.00000  1.00000  0.49743  8  1  1  1");
  EXPECT_EQ(shelx[3].substr(0, 77), "XYZ       o1       8  0.30480  0.30480  0.00000  1.00000  0.59218  4  2  2  1");
}

// An existing name answered with OK is opened unchanged; Cancel leaves the open project open.
TEST_F(ProjectCommandsTest, NewProjectOnAnExistingFile) {
  {
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir_ / "quartz.rec").string());
    answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(kCmdNewFromCif);
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1], "box: File already exists: quartz.rec already exists. Do you want to use it?");
  }
  EXPECT_EQ(Project(), original_);
  EXPECT_EQ(Work(), original_);
  EXPECT_TRUE(NotesHold("Project updated"));
  {
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir_ / "quartz.rec").string());
    answers.QueueMessageBoxAnswer(0);
    DispatchMenuCommand(kCmdNewFromDefaults);
  }
  EXPECT_FALSE(NotesHold("No active project"));
  EXPECT_EQ(g_project_files.project_file.Str(), "quartz.rec");
  EXPECT_TRUE(frame_->IsCommandEnabled(kCmdRefine));
  EXPECT_EQ(Project(), original_);
}

// Refine from the menu reaches the agreement of the engine run on its own.
TEST_F(ProjectCommandsTest, RefineReachesTheFinalAgreement) {
  OpenQuartz();
  int plots = 0;
  PlotHooks hooks;
  hooks.show_refined_pattern = [&] { ++plots; };
  SetPlotHooks(hooks);
  DispatchMenuCommand(kCmdRefine);
  SetPlotHooks({});
  const std::string listing = ReadFileBytes(project_dir_ / "%quartz.out");
  const std::size_t last = listing.rfind(" Rp =");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(listing.substr(last, 66), " Rp =  5.54   Rwp =  7.31  CHI2 =  1.03   Rp (-Background) = 22.99");
  EXPECT_TRUE(NotesHold("CYCLE NUMBER =  5"));
  EXPECT_FALSE(NotesHold("Refinement interupted"));
  EXPECT_EQ(plots, 1);
  EXPECT_EQ(ProgressBarValue(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Project(), original_);
  EXPECT_NE(Work(), original_);
}

// The notes window's console, where the interrupt key (Tab) is pressed on the notes window the
// moment a line holding `line` has been written there, once: a user who interrupts on seeing
// a cycle's line, at a point of the run its own progress fixes, whatever the machine's speed.
class TabOnConsoleLine final : public ConsoleChannel {
 public:
  TabOnConsoleLine(NotesWindow* notes, std::string line) : notes_(notes), line_(std::move(line)) {
    InstallConsoleChannel(this);
  }
  ~TabOnConsoleLine() override { InstallConsoleChannel(&WorkbenchConsole()); }
  TabOnConsoleLine(const TabOnConsoleLine&) = delete;
  TabOnConsoleLine& operator=(const TabOnConsoleLine&) = delete;

  void Write(std::string_view text) override {
    WorkbenchConsole().Write(text);
    if (pressed_ || line_.empty() || text.find(line_) == std::string_view::npos) return;
    pressed_ = true;
    notes_->setFocus();
    QTest::keyClick(notes_, Qt::Key_Tab);
  }
  int ReadLine(char* buffer, int capacity) override { return WorkbenchConsole().ReadLine(buffer, capacity); }
  void Pump() override { WorkbenchConsole().Pump(); }
  void WaitQuit() override { WorkbenchConsole().WaitQuit(); }
  bool Pressed() const { return pressed_; }

 private:
  NotesWindow* notes_;
  std::string line_;
  bool pressed_ = false;
};

// The interrupt (Tab) during the run: the cycle under way, whose line the notes show, ends the
// refinement, with its full output; the project file is not touched. Each run goes on from the
// working copy the one before left; the run left alone goes on past the cycles the interrupted
// ones end with.
TEST_F(ProjectCommandsTest, InterruptStopsAfterTheCurrentCycle) {
  OpenQuartz();
  // A cycle's line, its number in three places.
  const auto cycle_line = [](int cycle) {
    const std::string number = std::to_string(cycle);
    return " CYCLE NUMBER =" + std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number;
  };
  struct Case {
    int interrupt_at;  // the cycle on whose line Tab is pressed; 0: no interrupt
    int last_cycle;    // the last cycle shown; for no interrupt, at least this one
  };
  const Case cases[] = {{1, 1}, {2, 2}, {0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("interrupt at cycle " + std::to_string(c.interrupt_at));
    fs::remove(project_dir_ / "%quartz.out");
    const std::size_t before = NotesLines().size();
    {
      TabOnConsoleLine tab(Notes(), c.interrupt_at > 0 ? cycle_line(c.interrupt_at) : std::string());
      DispatchMenuCommand(kCmdRefine);
      EXPECT_EQ(tab.Pressed(), c.interrupt_at > 0);
    }
    std::vector<std::string> cycles;
    const std::vector<std::string> lines = NotesLines();
    for (std::size_t n = before; n < lines.size(); ++n) {
      if (lines[n].find("CYCLE NUMBER =") != std::string::npos) cycles.push_back(lines[n]);
    }
    ASSERT_FALSE(cycles.empty());
    for (std::size_t k = 0; k < cycles.size(); ++k) {
      EXPECT_EQ(cycles[k], cycle_line(static_cast<int>(k) + 1));
    }
    if (c.interrupt_at > 0) {
      EXPECT_EQ(cycles.size(), static_cast<std::size_t>(c.last_cycle));
    } else {
      EXPECT_GE(cycles.size(), static_cast<std::size_t>(c.last_cycle));
    }
    EXPECT_FALSE(NotesHold("Refinement interupted"));
    const std::string listing = ReadFileBytes(project_dir_ / "%quartz.out");
    const int last = static_cast<int>(cycles.size());
    EXPECT_NE(listing.find(cycle_line(last)), std::string::npos);
    EXPECT_EQ(listing.find(cycle_line(last + 1)), std::string::npos);
    EXPECT_NE(listing.find(" Rp ="), std::string::npos);
    EXPECT_EQ(Project(), original_);
  }
}

TEST_F(ProjectCommandsTest, RefineFailureIsReported) {
  OpenQuartz();
  fs::remove(project_dir_ / "quartz.xy");
  DispatchMenuCommand(kCmdUpdateAndRun);
  EXPECT_TRUE(NotesHold("Project updated"));
  EXPECT_TRUE(NotesHold("Refinement interupted"));
  fs::remove(project_dir_ / "%quartz.par");
  DispatchMenuCommand(kCmdUpdateAndRun);
  EXPECT_TRUE(NotesHold("Error updating project"));
  EXPECT_EQ(Project(), original_);
}

// Each tool logs its start line and opens its output in the editor; a failing tool logs its
// error line and starts no editor.
TEST_F(ProjectCommandsTest, ToolsOpenTheirOutputInTheEditor) {
  OpenQuartz();
  DispatchMenuCommand(kCmdRefine);
  struct Case {
    int id;
    std::string start;
    std::string output;
  };
  const Case cases[] = {
      {kCmdDistances, "Starting KALDEN", "%quartz.dis"}, {kCmdDistancesFull, "Starting KALDEN", "%quartz.dis"},
      {kCmdTable, "Starting TABLE", "%quartz.tab"},      {kCmdTablePlus, "Starting TABLE", "%quartz.tab"},
      {kCmdCif, "Starting CIF", "%quartz.cif"},          {kCmdAtoms, "Starting wAtoms", "%quartz.inp"},
  };
  std::string want;
  for (const Case& c : cases) {
    fs::remove(project_dir_ / c.output);
    DispatchMenuCommand(c.id);
    EXPECT_TRUE(NotesHold(c.start)) << c.start;
    EXPECT_TRUE(fs::exists(project_dir_ / c.output)) << c.output;
    want += (project_dir_ / c.output).string() + "|\n";
  }
  EXPECT_EQ(Edits(), want);

  DispatchMenuCommand(kCmdFourier);
  EXPECT_TRUE(NotesHold("Starting Fourier calculation"));
  EXPECT_TRUE(NotesHold(" %quartz.fou"));
  EXPECT_EQ(Edits(), want);

  fs::remove(project_dir_ / "%quartz.par");
  for (const auto& [id, line] : std::vector<std::pair<int, std::string>>{
           {kCmdTable, "Error in TABLE"}, {kCmdCif, "Error in CIF"}, {kCmdDistances, "Error in KALDEN"}}) {
    DispatchMenuCommand(id);
    EXPECT_TRUE(NotesHold(line)) << line;
  }
  DispatchMenuCommand(kCmdFourier);
  EXPECT_TRUE(NotesHold("Fourier calculation interupted"));
  EXPECT_EQ(Edits(), want);
}

TEST_F(ProjectCommandsTest, AddPeaksCountsTheAppendedLines) {
  OpenQuartz();
  WriteFileBytes(project_dir_ / "%quartz.prm", "XYZ       Q1     0  0.1  0.2  0.3\r\nXYZ       Q2     0  0.2  0.3  0.4\r\n");
  DispatchMenuCommand(kCmdAddPeaksAndDistances);
  EXPECT_TRUE(NotesHold("    2 lines added to project file"));
  EXPECT_FALSE(NotesHold("Starting KALDEN"));
  EXPECT_NE(Work().find("XYZ       Q2"), std::string::npos);
  EXPECT_EQ(Edits(), (project_dir_ / "%quartz.dis").string() + "|\n");
}

// Add Phase from defaults, then Delete Phase of it: the phase menus follow, the project file
// equals the working copy, and the first phase is as it was.
TEST_F(ProjectCommandsTest, AddPhaseFromDefaultsThenDeleteIt) {
  OpenQuartz();
  {
    AnswererScope answers;
    answers.QueueDialog([](QDialog& dialog) {
      EXPECT_TRUE(FindDialogItem(&dialog, kAddPhaseFileId)->isEnabled());
      qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kAddPhaseFromDefaultsId))->click();
      EXPECT_FALSE(FindDialogItem(&dialog, kAddPhaseFileId)->isEnabled());
      EXPECT_FALSE(FindDialogItem(&dialog, kAddPhaseBrowseId)->isEnabled());
      qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
    });
    DispatchMenuCommand(kCmdAddPhase);
  }
  EXPECT_EQ(g_job_control.phase_count, 2);
  EXPECT_TRUE(frame_->IsCommandEnabled(kCmdEditPhase1 + 1));
  EXPECT_TRUE(frame_->IsCommandEnabled(kCmdDeletePhase1 + 1));
  const std::string added = Work();
  EXPECT_EQ(Project(), added);
  EXPECT_NE(added.find("PHTI      Default phase"), std::string::npos);
  // The default atom gets its site integers as every atom placed does.
  EXPECT_NE(added.find("XYZ       H        1  0.00000  0.00000  0.00000  1.00000  1.00000  1  0  0  0"),
            std::string::npos);

  {
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(1);  // "Delete phase 2 (Default phase)?"
    DispatchMenuCommand(kCmdDeletePhase1 + 1);
    EXPECT_EQ(answers.Asked(), std::vector<std::string>{"box: Delete Phase: Delete phase 2 (Default phase)?"});
  }
  EXPECT_TRUE(NotesHold("Phase no.  2 has been deleted"));
  EXPECT_EQ(Project(), Work());
  EXPECT_EQ(Work().find("Default phase"), std::string::npos);
  EXPECT_NE(Work().find("PHTI      Quartz"), std::string::npos);
  EXPECT_FALSE(frame_->IsCommandEnabled(kCmdDeletePhase1 + 1));
}

// File > Open with the project's name typed into the file dialog's name field with a final
// '/': the dialog hands the name back without it, the name keeps it, and Open refuses it as it
// refuses such a name on the command line.
TEST_F(ProjectCommandsTest, OpenRefusesANameTypedWithAFinalSlashInTheDialog) {
  OpenQuartz();
  const std::string refused = (project_dir_ / "quartz.rec").string() + "/";
  bool answered = false;
  // The dialog itself, not an answerer: typed into once it shows.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name != nullptr) {
      // Typed as a user types: into the field that has the focus, in the project's folder.
      QApplication::setActiveWindow(dialog);
      name->setFocus();
      QTest::keyClicks(name, QStringLiteral("quartz.rec/"));
      static_cast<QDialog*>(dialog)->accept();
      answered = true;
    }
    if (dialog->isVisible()) dialog->reject();
  });
  DispatchMenuCommand(kCmdOpenProject);
  ASSERT_TRUE(answered);
  EXPECT_TRUE(NotesHold("Project not opened: " + refused + ": it ends in '/', which names a folder, but it is a file"));
  EXPECT_TRUE(g_project_files.project_file.IsBlank());
  EXPECT_EQ(Project(), original_);
}

// After Add Phase and its phase editor's OK with nothing typed, the working copy holds the
// project file's records in their places: Exit asks nothing.
TEST_F(ProjectCommandsTest, ExitAfterAnUntouchedPhaseEditorAsksNothing) {
  OpenQuartz();
  {
    AnswererScope answers;
    QueueAddPhaseFromDefaults(answers);
    answers.QueueDialog([](QDialog& dialog) {
      EXPECT_EQ(dialog.objectName().toStdString(), "dialog_2426");
      qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
    });
    DispatchMenuCommand(kCmdAddPhase);
    EXPECT_EQ(answers.Unanswered(), 0);
  }
  ASSERT_EQ(g_job_control.phase_count, 2);
  // A phase editor of its own with nothing typed.
  {
    AnswererScope answers;
    answers.QueueDialog(
        [](QDialog& dialog) { qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click(); });
    DispatchMenuCommand(kCmdEditPhase1);
    EXPECT_EQ(answers.Unanswered(), 0);
  }
  EXPECT_EQ(Work(), Project());  // an untouched OK keeps the records where Add Phase put them
  const std::string project = Project();
  AnswererScope answers;
  frame_->MenuAction(kCmdExit)->trigger();
  EXPECT_EQ(answers.Asked(), std::vector<std::string>{});
  EXPECT_EQ(Project(), project);
}

// Add Phase cancelled, or from a file that its choice cannot read (missing, another kind of
// file, a project without atoms) or that holds more atoms than the atom list has room for
// beside quartz's two: nothing is added and no file changes; a box says why.
TEST_F(ProjectCommandsTest, AddPhaseCancelledOrFromAnUnreadableFileWritesNothing) {
  OpenQuartz();
  {
    AnswererScope answers;  // the dialog cancelled
    DispatchMenuCommand(kCmdAddPhase);
  }
  EXPECT_EQ(Work(), original_);
  WriteFileBytes(project_dir_ / "empty.rec", RecordFileText({"PHTI      No atoms", "PHNA          0", "SPGR      P 1"}));
  fs::copy_file(DataPath("import/quartz.cif"), project_dir_ / "quartz.cif");
  std::string big = "data_big\n_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\nloop_\n"
                    "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
  // 499 carbon atoms 0.8 A apart, farther than the 0.5 A within which atoms of one element are named.
  for (int k = 1; k <= 499; ++k) {
    big += "C" + std::to_string(k) + " " + std::to_string(0.04 * (k % 10)) + " " + std::to_string(0.04 * (k / 10 % 10)) +
           " " + std::to_string(0.04 * (k / 100)) + "\n";
  }
  WriteFileBytes(project_dir_ / "big.cif", big);
  WriteFileBytes(project_dir_ / "empty.cif", "");
  // A symbol that reads beside an operator of another group: the operators are refused, not the symbol.
  WriteFileBytes(project_dir_ / "stray.cif",
                 "data_stray\n_cell_length_a 5.1\n_cell_length_b 6.2\n_cell_length_c 7.3\n_cell_angle_beta 101.5\n"
                 "_symmetry_space_group_name_H-M 'P 1 21/c 1'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z' "
                 "'-x, y+1/2, -z+1/2' '-x, -y, -z' 'x+1/3, -y+1/2, z+1/2'\nloop_\n_atom_site_label\n"
                 "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nFe1 0.1 0.2 0.3\n");
  fs::create_directory(project_dir_ / "folder.rec");
  WriteP4Misfits();
  WriteFileBytes(project_dir_ / "blank_group.rec",
                 RecordFileText({"PHTI      Old EXPO import", "PHNA          1", "SPGR       P21/C",
                                 "CELL      5.0 6.0 7.0 90 95 90", "XYZ       C1    6  0.1 0.2 0.3 1 1"}));
  WriteFileBytes(project_dir_ / "unread_count.rec",
                 RecordFileText({"PHTI      Two atoms", "PHNA          2  0.0 x 0.0 1.0", "SPGR      P 1",
                                 "XYZ       C1    6  0.1 0.2 0.3 1 1", "XYZ       C2    6  0.4 0.2 0.3 1 1"}));
  const std::string in = " in " + project_dir_.string() + ": ";
  struct Case {
    int source;
    const char* file;
    std::string box;
  };
  const Case cases[] = {
      {kAddPhaseFromProjectId, "missing.rec",
       "box: Add new phase: missing.rec cannot be read as a project file.\nError opening rec-file missing.rec" + in +
           "there is no such file\nNo phase is added."},
      {kAddPhaseFromProjectId, "folder.rec",
       "box: Add new phase: folder.rec cannot be read as a project file.\nError opening rec-file folder.rec" + in +
           "it is a folder\nNo phase is added."},
      {kAddPhaseFromProjectId, "quartz.cif",
       "box: Add new phase: quartz.cif holds no atoms that can be read as a project file.\nNo phase is added."},
      {kAddPhaseFromProjectId, "empty.rec",
       "box: Add new phase: empty.rec holds no atoms that can be read as a project file.\nNo phase is added."},
      {kAddPhaseFromCifId, "missing.cif",
       "box: Add new phase: missing.cif cannot be read as a CIF.\nError opening CIF missing.cif" + in +
           "there is no such file\nNo phase is added."},
      {kAddPhaseFromCifId, "empty.cif",
       "box: Add new phase: empty.cif cannot be read as a CIF.\nError opening CIF empty.cif" + in +
           "it is empty\nNo phase is added."},
      {kAddPhaseFromCifId, "quartz.rec",
       "box: Add new phase: quartz.rec cannot be read as a CIF.\nNot read as a CIF, the file is not imported: "
       "quartz.rec:1:1: expected block header (data_)\nLine 1: TITL      Quartz, synthetic Cu Ka1/Ka2 pattern "
       "(example project)\nNo phase is added."},
      {kAddPhaseFromProjectId, "quartz.rec/",
       "box: Add new phase: quartz.rec/ cannot be read as a project file.\nError opening rec-file quartz.rec/" + in +
           "it ends in '/', which names a folder, but it is a file\nNo phase is added."},
      {kAddPhaseFromCifId, "quartz.cif/",
       "box: Add new phase: quartz.cif/ cannot be read as a CIF.\nError opening CIF quartz.cif/" + in +
           "it ends in '/', which names a folder, but it is a file\nNo phase is added."},
      // Read, but the cell does not fit the group; a project whose SPGR the library does not read.
      {kAddPhaseFromCifId, "p4.cif",
       "box: Add new phase: p4.cif gives a cell that does not fit its space group.\nThe cell a = 5, b = 5.1, c = 7, "
       "alpha = 90, beta = 90, gamma = 90 does not fit space group P 4 (a tetragonal cell needs a = b and alpha = "
       "beta = gamma = 90): the file is not imported\nNo phase is added."},
      {kAddPhaseFromProjectId, "blank_group.rec",
       "box: Add new phase: blank_group.rec cannot be read as a project file.\nSPGR record not read as a space group, "
       "the file is not imported: line 3, SPGR: \"SPGR       P21/C\"\nNo phase is added."},
      // Which atoms are the phase's is not known.
      {kAddPhaseFromProjectId, "unread_count.rec",
       "box: Add new phase: unread_count.rec cannot be read as a project file.\nPHNA record not read, the file is "
       "not imported: line 2, PHNA: \"PHNA          2  0.0 x 0.0 1.0\"\nNo phase is added."},
      {kAddPhaseFromCifId, "stray.cif",
       "box: Add new phase: stray.cif cannot be read as a CIF.\nSymmetry operators of the file do not belong to space "
       "group P 1 21/C 1: x+1/3, -y+1/2, z+1/2\nNo phase is added."},
      {kAddPhaseFromCifId, "big.cif",
       "box: Add new phase: big.cif holds more atoms than the atom list has room for.\nUnit cell alpha, beta and gamma "
       "not found: 90 degrees taken\nNo _atom_site_type_symbol column: the elements are taken from the labels "
       "(C)\nToo many atoms: the file gives 499 atoms, each place kept once, and the atom list holds 500 with 2 taken "
       "by the phases before: the file is not imported\nNo phase is added."},
  };
  const std::string listing = DirectoryListing(project_dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AnswererScope answers;
    answers.QueueDialog([&c](QDialog& dialog) {
      qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, c.source))->click();
      SetDialogText(&dialog, kAddPhaseFileId, c.file);
      qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
    });
    answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(kCmdAddPhase);
    EXPECT_EQ(answers.Unused(), 0);
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1], c.box);
    EXPECT_EQ(Work(), original_);
    EXPECT_EQ(Project(), original_);
    EXPECT_EQ(DirectoryListing(project_dir_), listing);
    EXPECT_EQ(g_job_control.phase_count, 1);
    EXPECT_FALSE(frame_->IsCommandEnabled(kCmdEditPhase1 + 1));
  }
  EXPECT_TRUE(NotesHold("No phase added"));
  EXPECT_FALSE(NotesHold("Project updated"));
  // The stray operator is the operators' error; no file of the table has a symbol in error.
  EXPECT_TRUE(NotesHold("Error in symmetry operators"));
  EXPECT_FALSE(NotesHold("Error in spacegroup symbol"));
}

// A rewrite that fails stops Delete Phase before the project file is touched.
TEST_F(ProjectCommandsTest, FailedPhaseRewriteLeavesTheProjectFile) {
  OpenQuartz();
  {
    AnswererScope answers;
    answers.QueueDialog([](QDialog& dialog) {
      qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kAddPhaseFromDefaultsId))->click();
      qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
    });
    DispatchMenuCommand(kCmdAddPhase);
  }
  const std::string two_phases = Project();
  {
    FileSizeLimit limit(100);
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(kCmdDeletePhase1);
  }
  EXPECT_TRUE(NotesHold("Error writing phase records"));
  EXPECT_FALSE(NotesHold("has been deleted"));
  EXPECT_EQ(Project(), two_phases);
  EXPECT_EQ(Work(), two_phases);
}

// A working copy that cannot be loaded when Add Phase, Delete Phase or Add Atoms reads it leaves
// no project open, as a failed Open does: the command's line, the name blank, the project
// menus greyed and the status title gone; the project file stays as it was.
TEST_F(ProjectCommandsTest, UnloadableWorkingCopyInAPhaseCommandClosesTheProject) {
  struct Case {
    const char* name;
    int command;
    bool two_phases;  // a second phase added first, so that Delete Phase 2 is offered
    bool directory;   // the working copy replaced by a directory (else removed)
    std::function<void(AnswererScope&)> answer;
    const char* line;
    const char* not_line;
  };
  const auto choose_first_peak = [](AnswererScope& answers) {
    answers.QueueDialog([](QDialog& dialog) {
      qobject_cast<QListWidget*>(FindDialogItem(&dialog, kPeakListId))->setCurrentRow(0);
      qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
    });
  };
  const Case cases[] = {
      {"Add Phase", kCmdAddPhase, false, false, QueueAddPhaseFromDefaults, " Error opening project file.", nullptr},
      {"Delete Phase", kCmdDeletePhase1 + 1, true, true, [](AnswererScope&) {}, " Error opening project file.", nullptr},
      {"Add Atoms", kCmdAddAtoms, false, true, choose_first_peak, " Error opening parfile ", " Error opening project file."},
  };
  const std::string peaks = "XYZ       P  1    1    0.2500    0.5000    0.7500    0.1000    1.0000\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(project_dir_ / "quartz.rec", original_);
    WriteFileBytes(project_dir_ / "%quartz.prm", peaks);
    OpenQuartz();
    if (c.two_phases) AddDefaultPhase();
    const std::string project = Project();
    ASSERT_TRUE(frame_->IsCommandEnabled(c.command));
    fs::remove(project_dir_ / "%quartz.par");
    if (c.directory) fs::create_directory(project_dir_ / "%quartz.par");
    // The notes' last line is where the command's first line begins.
    const std::size_t notes_before = NotesLines().size() - 1;
    {
      AnswererScope answers;
      c.answer(answers);
      DispatchMenuCommand(c.command);
      EXPECT_EQ(answers.Unanswered(), 0);
      EXPECT_EQ(answers.Unused(), 0);
    }
    std::string notes;
    const std::vector<std::string> lines = NotesLines();
    for (std::size_t k = notes_before; k < lines.size(); ++k) notes += lines[k] + "\n";
    EXPECT_NE(notes.find(c.line), std::string::npos) << notes;
    if (c.not_line != nullptr) {
      EXPECT_EQ(notes.find(c.not_line), std::string::npos) << notes;
    }
    EXPECT_TRUE(g_project_files.project_file.IsBlank());
    for (int id : {kCmdRefine, kCmdEditPhase1, kCmdAddPhase, kCmdAddAtoms, kCmdUpdateProject, kCmdSaveProjectAs}) {
      EXPECT_FALSE(frame_->IsCommandEnabled(id)) << id;
    }
    EXPECT_TRUE(frame_->IsCommandEnabled(kCmdOpenProject));
    EXPECT_EQ(StatusBarText(1), "");
    EXPECT_EQ(Project(), project);
    EXPECT_EQ(ReadFileBytes(project_dir_ / "%quartz.prm"), peaks);
    fs::remove_all(project_dir_ / "%quartz.par");
  }
}

// Add Phase, then OK in the phase editor that follows, with a value typed there. The values a
// CIF import made are written in the records' layouts (B of U 0.00254 as "0.20055", not all the
// digits the float holds), also for an atom whose label an atom of the project has; the values
// of another project file keep all their digits, as a typed value does; the first phase's
// records stay as they stood.
TEST_F(ProjectCommandsTest, AddPhaseWritesImportedValuesInTheRecordLayouts) {
  struct Case {
    int source;
    const char* file;
    std::vector<std::string> xyz;  // of the new phase, after the editor's OK
    const char* cell;
  };
  const Case cases[] = {
      {kAddPhaseFromCifId,
       "corundum.cif",
       {"XYZ       Al1     13  0.00000  0.00000  0.35216  1.00000  0.20055  3  1  1  0",
        "XYZ       O1       8  0.30624  0.00000  0.25000  1.00000  0.23608  2  0  1  1"},  // O1 as in quartz
       "CELL         4.76020   4.76020 12.991235  90.00000  90.00000 120.00000"},
      {kAddPhaseFromProjectId,
       "refined.rec",
       {"XYZ       Si      14 0.469712  0.00000  0.00000  0.50000 0.631655  1  0  0  0"},
       "CELL        4.913304  4.913304 12.991235  90.00000  90.00000 120.00000"},
  };
  const std::string refined = RecordFileText({
      "PHTI      Refined",
      "PHNA          1",
      "SPGR      P 1",
      "CELL      4.913304  4.913304  5.405423  90.0  90.0  120.0",
      "XYZ       Si    14  0.469712 0.0 0.0 0.5 0.631655",
  });
  // The quartz atom O is named O1, as corundum's second atom.
  std::string project = original_;
  project.replace(project.find("XYZ       O      8"), 18, "XYZ       O1     8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFileBytes(project_dir_ / "quartz.rec", project);
    fs::copy_file(DataPath("import/corundum.cif"), project_dir_ / "corundum.cif", fs::copy_options::overwrite_existing);
    WriteFileBytes(project_dir_ / "refined.rec", refined);
    OpenQuartz();
    {
      AnswererScope answers;
      answers.QueueDialog([&c](QDialog& dialog) {
        qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, c.source))->click();
        SetDialogText(&dialog, kAddPhaseFileId, c.file);
        qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
      });
      answers.QueueDialog([](QDialog& dialog) {  // the phase editor on the new phase
        QLineEdit* edit = qobject_cast<QLineEdit*>(FindDialogItem(&dialog, kCellCId));
        edit->selectAll();
        QTest::keyClicks(edit, "12.991235");
        qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
      });
      DispatchMenuCommand(kCmdAddPhase);
      EXPECT_EQ(answers.Unanswered(), 0);
      EXPECT_EQ(answers.Unused(), 0);
    }
    const auto lines = [this](std::string_view keyword) {
      std::vector<std::string> out;
      for (const std::string& line : test::TrimmedLines(Work())) {
        if (line.compare(0, keyword.size(), keyword) == 0) out.push_back(line);
      }
      return out;
    };
    std::vector<std::string> xyz = {"XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1",
                                    "XYZ       O1     8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0"};
    xyz.insert(xyz.end(), c.xyz.begin(), c.xyz.end());
    EXPECT_EQ(lines("XYZ "), xyz);
    EXPECT_EQ(lines("CELL"), (std::vector<std::string>{"CELL      4.9120  4.9120  5.4040  90  90  120", c.cell}));
    EXPECT_EQ(lines("SCAL").front(), "SCAL      0.0045");
    CloseProject();
    fs::remove(project_dir_ / "%quartz.par");
  }
}

// Add Phase sets the site integers of every atom of the new phase before its records are
// written, as the phase editor's OK sets them: Cancel in the editor that follows leaves the
// same right model as OK (quartz's Si on its twofold axis, corundum's Al on the threefold one),
// from another project file and from a CIF.
TEST_F(ProjectCommandsTest, AddedPhaseKeepsItsSpecialPositionsAfterCancelOrOk) {
  struct Case {
    int source;
    const char* file;
    bool ok;  // OK in the phase editor, else Cancel
    std::vector<std::string> xyz;  // of the new phase: label and the site integers
  };
  // Si at (x, 0, 1/6) of P 32 2 1 lies on a twofold axis: two operators keep it, y and z fixed.
  const std::vector<std::string> quartz = {"Si 2 0 1 1", "O 1 0 0 0"};
  const std::vector<std::string> corundum = {"Al1 3 1 1 0", "O1 2 0 1 1"};
  const Case cases[] = {
      {kAddPhaseFromProjectId, "other.rec", false, quartz},
      {kAddPhaseFromProjectId, "other.rec", true, quartz},
      {kAddPhaseFromCifId, "corundum.cif", false, corundum},
      {kAddPhaseFromCifId, "corundum.cif", true, corundum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.ok ? ", OK" : ", Cancel"));
    WriteFileBytes(project_dir_ / "quartz.rec", original_);
    WriteFileBytes(project_dir_ / "other.rec", original_);
    fs::copy_file(DataPath("import/corundum.cif"), project_dir_ / "corundum.cif", fs::copy_options::overwrite_existing);
    OpenQuartz();
    {
      AnswererScope answers;
      answers.QueueDialog([&c](QDialog& dialog) {
        qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, c.source))->click();
        SetDialogText(&dialog, kAddPhaseFileId, c.file);
        qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
      });
      answers.QueueDialog([&c](QDialog& dialog) {  // the phase editor on the new phase
        qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, c.ok ? kOkButton : kCancelButton))->click();
      });
      DispatchMenuCommand(kCmdAddPhase);
      EXPECT_EQ(answers.Unanswered(), 0);
      EXPECT_EQ(answers.Unused(), 0);
    }
    ASSERT_EQ(g_job_control.phase_count, 2);
    // Label and site integers of each XYZ record after the first phase's two.
    const auto added = [](const std::string& file) {
      std::vector<std::string> atoms;
      std::istringstream in(file);
      int n = 0;
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("XYZ ", 0) != 0 || ++n <= 2) continue;
        std::istringstream fields(line.substr(10));
        std::string entry, number;
        fields >> entry;
        for (int k = 0; k < 6 && fields >> number; ++k) {
        }
        while (fields >> number) entry += " " + number;
        atoms.push_back(entry);
      }
      return atoms;
    };
    EXPECT_EQ(added(Work()), c.xyz);
    EXPECT_EQ(added(Project()), c.xyz);  // as Add Phase made it the project file
    CloseProject();
    fs::remove(project_dir_ / "%quartz.par");
  }
}

// The status bar shows the title of the working copy as it now stands: after an edit in Files,
// and again after every command that replaces the working copy (a run from the project file,
// Restore).
TEST_F(ProjectCommandsTest, StatusTitleFollowsTheWorkingCopy) {
  OpenQuartz();
  const auto edit_title = [] {
    AnswererScope answers;
    answers.QueueDialog([](QDialog& dialog) {
      auto* edit = qobject_cast<QLineEdit*>(FindDialogItem(&dialog, files_ids::kTitle));
      edit->selectAll();
      QTest::keyClicks(edit, "Edited title");
      qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
    });
    DispatchMenuCommand(kCmdEditFiles);
    EXPECT_EQ(answers.Unanswered(), 0);
  };
  edit_title();
  EXPECT_EQ(StatusBarText(1), "Edited title");
  {
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(kAnswerNo);  // run from the project file as it is
    DispatchMenuCommand(kCmdRefine);
  }
  EXPECT_EQ(StatusBarText(1), "Quartz, synthetic Cu");
  EXPECT_EQ(g_project_files.title.Str(), "Quartz, synthetic Cu Ka1/Ka2 pattern (example project)");

  edit_title();
  std::string backup = original_;
  backup.replace(backup.find("Quartz, synthetic"), 17, "Backed-up quartz ");
  WriteFileBytes(project_dir_ / "%quartz.bck", backup);
  {
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir_ / "%quartz.bck").string());
    DispatchMenuCommand(kCmdRestoreProject);
  }
  EXPECT_TRUE(NotesHold("Project restored"));
  EXPECT_EQ(StatusBarText(1), "Backed-up quartz  Cu");

  // Opened again with the title edited and the project file not updated: the working copy made
  // again from the project file shows its title, a working copy kept shows its own.
  const struct {
    int keep;
    const char* title;
  } reopened[] = {{kAnswerNo, "Quartz, synthetic Cu"}, {kAnswerYes, "Edited title"}};
  for (const auto& r : reopened) {
    SCOPED_TRACE(r.title);
    edit_title();
    ASSERT_EQ(StatusBarText(1), "Edited title");
    fs::last_write_time(project_dir_ / "%quartz.par",
                        fs::last_write_time(project_dir_ / "quartz.rec") + std::chrono::seconds(5));
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(kAnswerNo);  // not into the project file
    answers.QueueMessageBoxAnswer(r.keep);
    DispatchMenuCommand(kCmdRecentProject1);
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1].rfind("box: Working copy: ", 0), 0u);
    EXPECT_EQ(StatusBarText(1), r.title);
  }
}

// Answers the peak list of Fourier > Add Atoms with its first peak.
void ChooseFirstPeak(AnswererScope& answers) {
  answers.QueueDialog([](QDialog& dialog) {
    qobject_cast<QListWidget*>(FindDialogItem(&dialog, kPeakListId))->setCurrentRow(0);
    qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
  });
}

constexpr const char* kOnePeak = "XYZ       P  1    1    0.2500    0.5000    0.7500    0.1000    1.0000\r\n";

// A phase's PHNA that does not read leaves it unknown which atoms belong to which phase: the
// phase editor, Add Phase, Delete Phase and Add Atoms refuse before they write anything, in a
// box that names the file's line, and every file stays byte for byte.
TEST_F(ProjectCommandsTest, PhaseCommandsRefuseAnAtomCountThatDoesNotRead) {
  const std::string project = TwoPhaseQuartz({{"PHNA          2", "PHNA          2  0.0 x 0.0 1.0"}});
  struct Case {
    const char* title;
    int command;
    std::function<void(AnswererScope&)> answer;  // the command's dialogs before the box
  };
  const Case cases[] = {
      {"Edit parameters and codewords", kCmdEditPhase1, [](AnswererScope&) {}},
      {"Add new phase", kCmdAddPhase, QueueAddPhaseFromDefaults},
      {"Delete Phase", kCmdDeletePhase1 + 1, [](AnswererScope&) {}},
      {"Delete Phase", kCmdDeletePhase1, [](AnswererScope&) {}},
      {"Add Fourier peaks to atom list", kCmdAddAtoms, ChooseFirstPeak},
  };
  const std::string refusal =
      "Phase records not taken: line 14 does not read as its record's numbers: \"PHNA          2  0.0 x 0.0 1.0\": "
      "\"x\" (column 22) in field 3 is not a number; without every phase's atom count it is not known which atoms "
      "belong to which phase. Nothing is written.";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.command));
    WriteFileBytes(project_dir_ / "quartz.rec", project);
    WriteFileBytes(project_dir_ / "%quartz.prm", kOnePeak);
    fs::remove(project_dir_ / "%quartz.par");
    OpenQuartz();
    const std::string work = Work();
    ASSERT_TRUE(frame_->IsCommandEnabled(c.command));
    {
      AnswererScope answers;
      c.answer(answers);
      answers.QueueMessageBoxAnswer(1);
      DispatchMenuCommand(c.command);
      EXPECT_EQ(answers.Unanswered(), 0);
      EXPECT_EQ(answers.Unused(), 0);
      ASSERT_FALSE(answers.Asked().empty());
      EXPECT_EQ(answers.Asked().back(), "box: " + std::string(c.title) + ": " + refusal);
    }
    EXPECT_TRUE(NotesHold(" Phase records not taken: line 14 does not read as its record's numbers"));
    EXPECT_EQ(Work(), work);
    EXPECT_EQ(Project(), project);
    EXPECT_EQ(ReadFileBytes(project_dir_ / "%quartz.prm"), kOnePeak);
    EXPECT_FALSE(g_project_files.project_file.IsBlank());
    CloseProject();
  }
}

// An atom line that does not read (a word between two coordinates) is an atom all the same: the
// phase editor tells it in its box before the dialog, Add Atoms before its atom dialog, Delete
// Phase in its question, Add Phase through the editor that follows; each keeps the line byte for
// byte (and the other atoms in their phases) unless a value of that atom is typed.
TEST_F(ProjectCommandsTest, AnAtomLineThatDoesNotReadIsToldAndKept) {
  const std::string si_read = "XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1";
  const std::string si = "XYZ       Si    14  0.4650 x 0.0      0.166667 1.0  0.60   2  0  1  1";
  const std::string o = "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0";
  const std::string c1 = "XYZ       C1     6  0.1000   0.2000 x 0.3000   1.0  1.00   1  0  0  0";
  const std::string si_told =
      "Line 16 does not read as its record's numbers: \"" + si + "\": \"x\" (column 28) in field 3 is not a number.\n";
  const std::string c1_told =
      "Line 31 does not read as its record's numbers: \"" + c1 + "\": \"x\" (column 37) in field 4 is not a number.\n";
  const std::string in_dialog =
      "The dialog shows defaults in its place, and OK keeps the line as it stands unless a value of its record is "
      "typed.";
  const std::string kept = "The line is kept as it stands.";
  const auto edit_phase = [](bool type_into_si) {
    return [type_into_si](AnswererScope& answers) {
      answers.QueueMessageBoxAnswer(1);
      answers.QueueDialog([type_into_si](QDialog& dialog) {
        auto* atoms = qobject_cast<QListWidget*>(FindDialogItem(&dialog, kAtomListId));
        EXPECT_EQ(atoms->count(), 2);  // Si and O: the phase's atoms as PHNA counts them
        if (type_into_si) {
          atoms->setCurrentRow(0);
          qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kEditAtomId))->click();
        }
        qobject_cast<QAbstractButton*>(FindDialogItem(&dialog, kOkButton))->click();
      });
      if (type_into_si) {
        answers.QueueDialog([](QDialog& dialog) {
          Type(dialog, kAtomXId, "0.47");
          Click(dialog, kOkButton);
        });
      }
    };
  };
  struct Case {
    const char* name;
    std::string unread;  // the atom line that does not read: Si's or C1's
    int command;
    std::function<void(AnswererScope&)> answer;
    std::string told;  // the first box: the one that tells the line, or Delete Phase's question
    std::vector<std::string> xyz;  // the XYZ lines after the command ("": a new atom's)
    bool typed = false;            // the first of them is written anew: its beginning
  };
  const Case cases[] = {
      {"phase editor, OK untouched", si, kCmdEditPhase1, edit_phase(false), si_told + in_dialog, {si, o, kSecondAtom}},
      {"phase editor, x typed into that atom", si, kCmdEditPhase1, edit_phase(true), si_told + in_dialog,
       {"XYZ       Si       1  0.47000  0.00000  0.00000  1.00000  1.00000", o, kSecondAtom}, true},
      {"Delete Phase 2", si, kCmdDeletePhase1 + 1, [](AnswererScope& a) { a.QueueMessageBoxAnswer(1); },
       si_told + kept + "\nDelete phase 2 (Second)?", {si, o}},
      {"Delete Phase 1", c1, kCmdDeletePhase1, [](AnswererScope& a) { a.QueueMessageBoxAnswer(1); },
       c1_told + kept + "\nDelete phase 1 (Quartz)?", {c1}},
      {"Delete Phase 2, which holds the line", c1, kCmdDeletePhase1 + 1,
       [](AnswererScope& a) { a.QueueMessageBoxAnswer(1); }, "Delete phase 2 (Second)?", {si_read, o}},
      {"Add Atoms", si, kCmdAddAtoms,
       [](AnswererScope& a) {
         ChooseFirstPeak(a);
         a.QueueMessageBoxAnswer(1);
         a.QueueDialog([](QDialog& dialog) { Click(dialog, kOkButton); });
       },
       si_told + kept, {si, o, "", kSecondAtom}},
      {"Add Phase", si, kCmdAddPhase,
       [](AnswererScope& a) {
         QueueAddPhaseFromDefaults(a);
         a.QueueMessageBoxAnswer(1);  // the editor of the new phase tells it
         a.QueueDialog([](QDialog& dialog) { Click(dialog, kCancelButton); });
       },
       // The editor reads the file as Add Phase wrote it, with the Si line further down.
       "Line 53" + si_told.substr(si_told.find(" does")) + in_dialog, {si, o, kSecondAtom, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string project = TwoPhaseQuartz({{c.unread.substr(0, 12), c.unread}});
    WriteFileBytes(project_dir_ / "quartz.rec", project);
    WriteFileBytes(project_dir_ / "%quartz.prm", kOnePeak);
    fs::remove(project_dir_ / "%quartz.par");
    OpenQuartz();
    {
      AnswererScope answers;
      c.answer(answers);
      DispatchMenuCommand(c.command);
      EXPECT_EQ(answers.Unanswered(), 0);
      EXPECT_EQ(answers.Unused(), 0);
      const std::vector<std::string>& asked = answers.Asked();
      const auto told = std::find_if(asked.begin(), asked.end(), [](const std::string& a) { return a.starts_with("box: "); });
      ASSERT_NE(told, asked.end());
      EXPECT_EQ(told->substr(told->find(": ", 5) + 2), c.told);
    }
    std::vector<std::string> xyz;
    for (const std::string& line : test::TrimmedLines(Work())) {
      if (line.starts_with("XYZ ")) xyz.push_back(line);
    }
    ASSERT_EQ(xyz.size(), c.xyz.size());
    for (std::size_t k = 0; k < xyz.size(); ++k) {
      if (c.typed && k == 0) {
        EXPECT_EQ(xyz[k].substr(0, c.xyz[k].size()), c.xyz[k]);
      } else if (!c.xyz[k].empty()) {
        EXPECT_EQ(xyz[k], c.xyz[k]) << k;
      }
    }
    if (c.unread == si && c.command != kCmdDeletePhase1 + 1) {
      // The phase's atom count stands as it did, or counts the atom added.
      EXPECT_NE(Work().find(c.command == kCmdAddAtoms ? "PHNA          3" : "PHNA          2"), std::string::npos);
    }
    CloseProject();
  }
}

}  // namespace
}  // namespace torval::test
