// The command handlers as the application installs them at start-up: every menu command has
// its handler, and the commands that show a file in the external editor or viewer hand it the
// file's absolute path and name that path when the program cannot be started.
#include <QAction>
#include <filesystem>
#include <string>
#include <vector>

#include "workbench/command_dispatch.h"
#include "workbench/dialog_answers.h"
#include "workbench/menu_table.h"
#include "workbench/project_commands.h"
#include "workbench_fixture.h"

namespace torval::test {
namespace {

namespace fs = std::filesystem;

// The fixture's start-up installs the handlers exactly as the application does
// (StartWorkbench → InstallCommandHandlers); nothing here registers one of its own.
class CommandHandlersTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    project_dir_ = CopyExampleProject();
    // A program that writes its arguments, each followed by '|', one line per start.
    editor_ = scratch_ / "editor.sh";
    WriteFileBytes(editor_, "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + Args().string() + "'\necho >> '" +
                                Args().string() + "'\n");
    fs::permissions(editor_, fs::perms::owner_all);
    g_app_settings.editor_program.Assign(editor_.string());
    g_app_settings.viewer_program.Assign(editor_.string());
  }

  void TearDown() override {
    ResetProjectFiles();
    WorkbenchTest::TearDown();
  }

  fs::path Args() const { return scratch_ / "args.txt"; }
  std::string ArgsText() const { return fs::exists(Args()) ? ReadFileBytes(Args()) : std::string(); }

  void OpenQuartz() {
    OpenProjectPath((project_dir_ / "quartz.rec").string());
    ASSERT_FALSE(g_project_files.project_file.IsBlank());
    ASSERT_EQ(fs::current_path(), project_dir_);
  }

  // Chooses the menu item as a user does (it must be enabled).
  void Choose(int id) {
    QAction* action = frame_->MenuAction(id);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(frame_->IsCommandEnabled(id)) << CommandName(id);
    action->trigger();
  }

  fs::path project_dir_;
  fs::path editor_;
};

TEST_F(CommandHandlersTest, EveryMenuCommandHasTheApplicationsHandler) {
  for (const MenuEntry& entry : MainMenuTable()) {
    if (entry.kind != MenuKind::kItem || entry.owner == CommandOwner::kNone) continue;
    EXPECT_TRUE(HasCommandHandler(entry.id)) << entry.id << " " << CommandName(entry.id);
  }
  for (int id = kCmdRecentProject1; id <= kCmdRecentProject4; ++id) {
    EXPECT_TRUE(HasCommandHandler(id)) << CommandName(id);
  }
}

// Every command a user can choose on an open project runs its handler: none answers that it is
// not available. Every dialog, box and file box is cancelled; the editor is the script.
TEST_F(CommandHandlersTest, EveryEnabledMenuCommandRunsOnAnOpenProject) {
  OpenQuartz();
  AnswererScope answers;
  for (const MenuEntry& entry : MainMenuTable()) {
    if (entry.kind != MenuKind::kItem || entry.owner == CommandOwner::kNone || entry.id == kCmdExit) continue;
    if (g_project_files.project_file.IsBlank()) OpenQuartz();  // a cancelled Open or New closes it
    if (!frame_->IsCommandEnabled(entry.id)) continue;
    Notes()->clear();
    frame_->MenuAction(entry.id)->trigger();
    EXPECT_FALSE(NotesHold("not available in this version")) << CommandName(entry.id);
  }
  EXPECT_TRUE(frame_->isVisible());
}

TEST_F(CommandHandlersTest, CifRawDataWritesTheProfileAndShowsItInTheEditor) {
  OpenQuartz();
  WriteFileBytes(project_dir_ / "%quartz.sum", ReadFileBytes(DataPath("reports/quartz.sum")));
  Choose(kCmdCifRawData);
  EXPECT_FALSE(NotesHold("not available in this version"));
  const fs::path rcf = project_dir_ / "%quartz.rcf";
  ASSERT_TRUE(fs::exists(rcf));
  const std::string text = ReadFileBytes(rcf);
  EXPECT_TRUE(text.starts_with("data_quartz\n")) << text;
  EXPECT_NE(text.find("     1  15.000       400  0.2500E-02\n"), std::string::npos) << text;
  EXPECT_EQ(ArgsText(), rcf.string() + "|\n");
  // No start or error lines of the other output commands.
  EXPECT_FALSE(NotesHold("Starting"));
}

// Names from the project that begin with '-' or '+' reach the editor and the viewer as absolute
// paths, never as options.
TEST_F(CommandHandlersTest, EditorAndViewerGetAbsolutePaths) {
  OpenQuartz();
  WriteFileBytes(project_dir_ / "-quartz.par", ReadFileBytes(project_dir_ / "%quartz.par"));
  ASSERT_TRUE(g_project_files.work_file.Assign("-quartz.par"));
  ASSERT_TRUE(g_project_files.list_file.Assign("+!touch X"));
  Choose(kCmdEditAll);
  Choose(kCmdViewOutput);
  ASSERT_TRUE(g_project_files.work_file.Assign("%quartz.par"));
  Choose(kCmdDistances);
  Choose(kCmdStructure);
  const std::string dir = project_dir_.string() + "/";
  EXPECT_EQ(ArgsText(), dir + "-quartz.par|\n" + dir + "+!touch X|\n" + dir + "%quartz.dis|\n" + dir +
                            "%quartz.cif|\n");
  EXPECT_FALSE(fs::exists(project_dir_ / "X"));
}

// An editor or viewer that cannot be started: the status line names the file's full path.
TEST_F(CommandHandlersTest, ProgramThatCannotStartNamesTheFile) {
  OpenQuartz();
  const std::string missing = (scratch_ / "no such program").string();
  g_app_settings.editor_program.Assign(missing);
  g_app_settings.viewer_program.Assign(missing);
  const struct {
    int id;
    const char* file;
  } cases[] = {
      {kCmdEditAll, "%quartz.par"}, {kCmdViewOutput, "%quartz.out"}, {kCmdTable, "%quartz.tab"},
      {kCmdCifRawData, "%quartz.rcf"}, {kCmdStructure, "%quartz.cif"},
  };
  for (const auto& c : cases) {
    Choose(c.id);
    EXPECT_TRUE(NotesHold("Cannot start " + missing + "; the file is " + (project_dir_ / c.file).string()))
        << CommandName(c.id);
  }
  EXPECT_FALSE(fs::exists(Args()));
  // A launcher that starts but finds nothing to show the file with.
  const fs::path failing = scratch_ / "failing launcher";
  WriteFileBytes(failing, "#!/bin/sh\nexit 3\n");
  fs::permissions(failing, fs::perms::owner_all);
  g_app_settings.editor_program.Assign(failing.string());
  Choose(kCmdEditAll);
  EXPECT_TRUE(NotesHold(failing.string() + " ended with code 3; the file is " + (project_dir_ / "%quartz.par").string()));
}

}  // namespace
}  // namespace torval::test
