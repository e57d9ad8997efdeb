// The settings file: creation with the default lines, the key and block rules, the recent list,
// the rewrite of its block through a temporary file under a lock, and the refusals that leave
// the file alone.
#include "workbench/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/record_test_support.h"
#include "support/test_support.h"
#include "workbench/directories.h"
#include "project/project.h"

namespace torval::test {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public testing::Test {
 protected:
  void SetUp() override { ResetProjectState(); }
  void TearDown() override { ResetProjectState(); }

  // Writes the settings file and reads it.
  int ReadWith(const std::string& text) {
    EXPECT_TRUE(WriteFileBytes(dir_ / "torval.ini", text));
    return ReadIniFile(dir_.path().string());
  }
  std::string Ini() const { return ReadFileBytes(dir_ / "torval.ini"); }
  std::string Recent(int i) const { return g_recent_projects.paths[static_cast<std::size_t>(i)].Str(); }

  ConsoleCapture console_;
  ScratchDir dir_;
};

TEST_F(SettingsFileTest, AbsentFileIsCreatedWithTheDefaultLines) {
  ASSERT_EQ(ReadIniFile(dir_.path().string()), kSettingsRead);
  const std::string home = HomeDirectory();
  EXPECT_EQ(Ini(), "! ini-file for TORVAL\n\n! Starting directory\n\nDIR=" + home +
                       "\n\n! Editor\n\nEDT=xdg-open\n\n! Structure plot program\n\nVIS=xdg-open\n\n"
                       "! Main window origin and extension\n\nORX=20\nORY=20\nEXX=900\nEXY=700\n\n");
  EXPECT_EQ(g_app_settings.ini_path.Str(), (dir_ / "torval.ini").string());
  EXPECT_EQ(g_project_files.project_dir.Str(), home);
  EXPECT_EQ(g_app_settings.editor_program.Str(), "xdg-open");
  EXPECT_EQ(g_app_settings.viewer_program.Str(), "xdg-open");
  EXPECT_EQ(g_app_settings.frame_origin[1], 20);
  EXPECT_EQ(g_app_settings.frame_origin[2], 20);
  EXPECT_EQ(g_app_settings.frame_extent[1], 900);
  EXPECT_EQ(g_app_settings.frame_extent[2], 700);
  EXPECT_EQ(g_recent_projects.count, 0);
  EXPECT_FALSE(fs::exists(dir_ / "temp.ini"));
}

TEST_F(SettingsFileTest, KeyLinesByTheirFirstThreeCharacters) {
  struct Case {
    const char* line;
    const char* dir;
    const char* editor;
    int orx, exx, exy;
  };
  const Case cases[] = {
      {"EXX=901", nullptr, nullptr, 20, 900, 700},       // an odd width loses one
      {"EXY=701", nullptr, nullptr, 20, 900, 701},
      {"ORX=  35", nullptr, nullptr, 35, 900, 700},      // blanks ignored
      {"EXY=1234567", nullptr, nullptr, 20, 900, 12345},  // five characters read
      {"exx=-3", nullptr, nullptr, 20, -4, 700},
      {"ORX=abc", nullptr, nullptr, 20, 900, 700},       // not a number: default kept
      {"ORX 35", nullptr, nullptr, 20, 900, 700},        // no equals sign
      {"Edt=gedit", nullptr, "xdg-open", 20, 900, 700},  // mixed case is no key
      {"EDT = gedit  ", nullptr, " gedit", 20, 900, 700},
      {"edt=/opt/my editor/edit", nullptr, "/opt/my editor/edit", 20, 900, 700},
      {"DIR=/data", "/data/", nullptr, 20, 900, 700},
      {"DIR=/data/", "/data/", nullptr, 20, 900, 700},
      {"DIRECTORY=/srv", "/srv/", nullptr, 20, 900, 700},
      {"DIR=", "/", nullptr, 20, 900, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetProjectState();
    ASSERT_EQ(ReadWith(std::string("! comment\n") + c.line + "\r\n"), kSettingsRead);
    if (c.dir != nullptr) {
      EXPECT_EQ(g_project_files.project_dir.Str(), c.dir);
    }
    if (c.editor != nullptr) {
      EXPECT_EQ(std::string(g_app_settings.editor_program.Trimmed()), c.editor);
    }
    EXPECT_EQ(g_app_settings.frame_origin[1], c.orx);
    EXPECT_EQ(g_app_settings.frame_extent[1], c.exx);
    EXPECT_EQ(g_app_settings.frame_extent[2], c.exy);
  }
}

TEST_F(SettingsFileTest, RecentBlockHoldsAtMostFourPaths) {
  ReadWith("OLD PROJECT FILES\n/p/1.rec\n\n /skipped.rec\n/p/2.rec\n/p/3.rec\n/p/4.rec\n/p/5.rec\n/p/6.rec\n"
           "END PROJECT FILES\nVIS=viewer\n");
  ASSERT_EQ(g_recent_projects.count, 4);
  EXPECT_EQ(Recent(1), "/p/1.rec");
  EXPECT_EQ(Recent(4), "/p/4.rec");
  EXPECT_EQ(g_app_settings.viewer_program.Str(), "viewer");

  ResetProjectState();
  ReadWith("old projects\n/p/1.rec  \n/p/2.rec\n[section]\n/p/3.rec\nend p\n");
  ASSERT_EQ(g_recent_projects.count, 2);
  EXPECT_EQ(Recent(1), "/p/1.rec");
}

TEST_F(SettingsFileTest, ExistingFileThatCannotBeReadIsNeverReplaced) {
  // A dangling link cannot be read, yet a file of that name exists.
  fs::create_symlink(dir_ / "missing" / "torval.ini", dir_ / "torval.ini");
  EXPECT_EQ(ReadIniFile(dir_.path().string()), kSettingsUnreadable);
  EXPECT_TRUE(fs::is_symlink(dir_ / "torval.ini"));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_EQ(g_app_settings.editor_program.Str(), "xdg-open");
  EXPECT_EQ(g_app_settings.frame_extent[1], 900);

  // Nor is it rewritten when a project is added to the list.
  AddRecentProject("/p/a.rec");
  EXPECT_EQ(RewriteRecentBlock(), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "torval.ini"));
  EXPECT_EQ(console_.Lines()[1].substr(26), "Error opening ini-file");
  EXPECT_FALSE(fs::exists(dir_ / "temp.ini"));
}

TEST_F(SettingsFileTest, SettingsInADirectoryAreRefused) {
  fs::create_directory(dir_ / "torval.ini");
  EXPECT_EQ(ReadIniFile(dir_.path().string()), kSettingsUnreadable);
  EXPECT_TRUE(fs::is_directory(dir_ / "torval.ini"));
}

TEST_F(SettingsFileTest, RecentListMovesTheProjectToTheTop) {
  for (const char* path : {"/p/1.rec", "/p/2.rec", "/p/3.rec", "/p/4.rec"}) EXPECT_TRUE(AddRecentProject(path));
  EXPECT_EQ(g_recent_projects.count, 4);
  EXPECT_EQ(Recent(1), "/p/4.rec");
  EXPECT_FALSE(AddRecentProject("/p/4.rec"));  // already the newest: nothing changes
  EXPECT_TRUE(AddRecentProject("/p/2.rec"));
  EXPECT_EQ(Recent(1), "/p/2.rec");
  EXPECT_EQ(Recent(2), "/p/4.rec");
  EXPECT_EQ(Recent(3), "/p/3.rec");
  EXPECT_EQ(Recent(4), "/p/1.rec");
  EXPECT_TRUE(AddRecentProject("/p/5.rec"));  // a fifth project drops the oldest
  EXPECT_EQ(g_recent_projects.count, 4);
  EXPECT_EQ(Recent(1), "/p/5.rec");
  EXPECT_EQ(Recent(4), "/p/3.rec");
  EXPECT_TRUE(AddRecentProject("/P/5.rec"));  // letter case counts
}

TEST_F(SettingsFileTest, RewriteReplacesTheBlockAndReadsBackTheSameList) {
  ReadWith("! mine\nEDT=gedit   \nOLD PROJECT FILES\n/old.rec\nEND PROJECT FILES\nORX=35\n");
  AddRecentProject("/p/a.rec");
  AddRecentProject("/p/b c.rec");
  ASSERT_EQ(RewriteRecentBlock(), 1);
  EXPECT_EQ(Ini(), "! mine\nEDT=gedit\nOLD PROJECT FILES\n/p/b c.rec\n/p/a.rec\n/old.rec\nEND PROJECT FILES\nORX=35\n");
  EXPECT_FALSE(fs::exists(dir_ / "temp.ini"));

  ResetProjectState();
  ReadIniFile(dir_.path().string());
  EXPECT_EQ(g_recent_projects.count, 3);
  EXPECT_EQ(Recent(1), "/p/b c.rec");
  EXPECT_EQ(Recent(3), "/old.rec");
  EXPECT_EQ(g_app_settings.frame_origin[1], 35);
}

TEST_F(SettingsFileTest, FirstRewriteAppendsTheBlockAndEndsBeforeAnEndLine) {
  ReadWith("EDT=gedit\n!END of my settings\nEXX=500\n");
  AddRecentProject("/p/a.rec");
  ASSERT_EQ(RewriteRecentBlock(), 1);
  EXPECT_EQ(Ini(), "EDT=gedit\nOLD PROJECT FILES\n/p/a.rec\nEND PROJECT FILES\n");
}

TEST_F(SettingsFileTest, RewriteFailuresLeaveTheSettingsFileAsItWas) {
  const std::string text = "EDT=gedit\n";
  ReadWith(text);
  AddRecentProject("/p/a.rec");
  int rewritten = 1;
  {
    FileSizeLimit limit(4);  // the new version cannot be written
    rewritten = RewriteRecentBlock();
  }
  EXPECT_EQ(rewritten, 0);
  EXPECT_EQ(Ini(), text);
  EXPECT_EQ(console_.Lines()[1].substr(26), "Error updating ini-file");
  EXPECT_EQ(DirectoryListing(dir_.path()), "torval.ini\n");
}

// The rewrite replaces just the lines the reader takes for the block: settings after a block
// that a "!" or "[" line or a full list ends are kept, and read the same afterwards.
TEST_F(SettingsFileTest, RewriteKeepsTheLinesAfterTheBlockAsTheReaderEndsIt) {
  struct Case {
    const char* text;
    const char* rewritten;
    const char* editor;  // after reading the file, before and after the rewrite
  };
  const Case cases[] = {
      {"OLD PROJECT FILES\n/a\n! Editor\nEDT=vim\n",
       "OLD PROJECT FILES\n/new\n/a\nEND PROJECT FILES\n! Editor\nEDT=vim\n", "vim"},
      {"OLD PROJECT FILES\n/a\n[tools]\nEDT=vim\nend p\n",
       "OLD PROJECT FILES\n/new\n/a\nEND PROJECT FILES\n[tools]\nEDT=vim\nend p\n", "vim"},
      {"old p\n/a\n/b\n\n/c\n/d\nEDT=vim\nEND PROJECT FILES\nVIS=v\n",
       "OLD PROJECT FILES\n/new\n/a\n/b\n/c\nEND PROJECT FILES\nEDT=vim\nEND PROJECT FILES\nVIS=v\n", "vim"},
      {"OLD PROJECT FILES\n/a\n/b\n/c\n/d\n\nEND PROJECT FILES\nEDT=vim\n",
       "OLD PROJECT FILES\n/new\n/a\n/b\n/c\nEND PROJECT FILES\nEDT=vim\n", "vim"},
      {"OLD PROJECT FILES\n/a\n EDT=indented\nEND PROJECT FILES\nEDT=vim\n",
       "OLD PROJECT FILES\n/new\n/a\nEND PROJECT FILES\nEDT=vim\n", "vim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetProjectState();
    ReadWith(c.text);
    EXPECT_EQ(g_app_settings.editor_program.Str(), c.editor);
    AddRecentProject("/new");
    ASSERT_EQ(RewriteRecentBlock(), 1);
    EXPECT_EQ(Ini(), c.rewritten);
    const int count = g_recent_projects.count;
    ResetProjectState();
    ReadIniFile(dir_.path().string());
    EXPECT_EQ(g_app_settings.editor_program.Str(), c.editor);
    EXPECT_EQ(g_recent_projects.count, count);
    EXPECT_EQ(Recent(1), "/new");
  }
}

// A project path holding a line break would write settings lines of its own into the file.
TEST_F(SettingsFileTest, PathWithAControlCharacterIsNotListed) {
  const std::string text = "EDT=gedit\nOLD PROJECT FILES\n/a\nEND PROJECT FILES\n";
  ReadWith(text);
  for (const char* path : {"/p/x\nEDT=evil\n.rec", "/p/x\r.rec", "/p/\tx.rec"}) {
    EXPECT_FALSE(AddRecentProject(path));
  }
  EXPECT_EQ(g_recent_projects.count, 1);
  EXPECT_EQ(Recent(1), "/a");
  ASSERT_GE(console_.Lines().size(), 2u);
  EXPECT_EQ(console_.Lines()[1].substr(26), "Project path with a control character not added to the recent list");
  EXPECT_EQ(Ini(), text);
}

// A FIFO, a device or a file far too large is never waited for or read whole: the workbench
// starts on the defaults with a line naming the file, and the rewrite leaves it alone.
TEST_F(SettingsFileTest, SettingsThatAreNoRegularFileStartOnTheDefaults) {
  const fs::path ini = dir_ / "torval.ini";
  struct Case {
    const char* what;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"fifo", " Not a regular file: " + ini.string()},
      {"zero", " Not a regular file: " + ini.string()},
      {"large", " error loading " + ini.string() + ": file larger than 599999 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProjectState();
    fs::remove(ini);
    if (std::string(c.what) == "fifo") {
      ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    } else if (std::string(c.what) == "zero") {
      fs::create_symlink("/dev/zero", ini);
    } else {
      ASSERT_TRUE(WriteFileBytes(ini, "EDT=big\n" + std::string(700000, '!')));
    }
    ConsoleCapture console;
    EXPECT_EQ(ReadIniFile(dir_.path().string()), kSettingsUnreadable);
    EXPECT_EQ(g_app_settings.editor_program.Str(), "xdg-open");
    ASSERT_FALSE(console.Lines().empty());
    EXPECT_EQ(console.Lines()[0], c.line);
    AddRecentProject("/p/a.rec");
    EXPECT_EQ(RewriteRecentBlock(), 0);
    EXPECT_EQ(fs::symlink_status(ini).type(), std::string(c.what) == "fifo"   ? fs::file_type::fifo
                                              : std::string(c.what) == "zero" ? fs::file_type::symlink
                                                                                : fs::file_type::regular);
  }
  EXPECT_EQ(DirectoryListing(dir_.path()), "torval.ini\n");
}

// A settings file that is a link: the rewrite goes to the file it leads to, the link stays.
TEST_F(SettingsFileTest, RewriteWritesThroughALink) {
  fs::create_directory(dir_ / "real");
  ASSERT_TRUE(WriteFileBytes(dir_ / "real" / "shared.ini", "EDT=gedit\n"));
  fs::create_symlink("real/shared.ini", dir_ / "torval.ini");
  ASSERT_EQ(ReadIniFile(dir_.path().string()), kSettingsRead);
  AddRecentProject("/p/a.rec");
  ASSERT_EQ(RewriteRecentBlock(), 1);
  EXPECT_TRUE(fs::is_symlink(dir_ / "torval.ini"));
  EXPECT_EQ(ReadFileBytes(dir_ / "real" / "shared.ini"), "EDT=gedit\nOLD PROJECT FILES\n/p/a.rec\nEND PROJECT FILES\n");
  EXPECT_EQ(DirectoryListing(dir_ / "real"), "shared.ini\n");
}

// Two workbench processes started from one directory at once: each reads the settings file
// (ReadIniFile), and once both have read it each runs `then` (its exit status: 0 for success).
// Expects both to read the file and to end with 0.
void StartTogether(const fs::path& dir, const std::function<int(int child)>& then) {
  int start[2];  // closed by the parent once both children run: they start together
  int ready[2];  // one byte from each child that has read the settings file
  int go[2];     // closed by the parent once both have read it
  ASSERT_EQ(::pipe(start), 0);
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(start[1]);
      ::close(ready[0]);
      ::close(go[1]);
      char byte = 'r';
      if (::read(start[0], &byte, 1) != 0) ::_exit(2);
      ResetProjectState();
      const bool read = ReadIniFile(dir.string()) == kSettingsRead;
      if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 0) ::_exit(2);
      ::_exit(!read ? 3 : then(child));
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(ready[1]);
  ::close(go[0]);
  ::close(start[1]);
  char bytes[2];
  EXPECT_EQ(::read(ready[0], bytes, 1) + ::read(ready[0], bytes + 1, 1), 2);
  ::close(go[1]);
  ::close(ready[0]);
  for (pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

// Two workbenches started at once where there is no settings file: one makes it, and both
// start with it, neither on the defaults with "Error opening ini-file".
TEST_F(SettingsFileTest, TwoProcessesStartedWithoutAFileBothReadTheNewOne) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(dir_ / "torval.ini");
    StartTogether(dir_.path(), [](int) { return g_app_settings.editor_program.Str() == "xdg-open" ? 0 : 1; });
    EXPECT_EQ(Ini(), DefaultSettingsText(HomeDirectory()));
  }
}

// Two workbenches in one directory rewriting the file at once: each rewrite leaves a whole file
// with every settings line, and no temporary file stays behind.
TEST_F(SettingsFileTest, TwoProcessesRewritingAtOnceKeepTheFileWhole) {
  const std::string text = "! mine\nEDT=gedit\nOLD PROJECT FILES\nEND PROJECT FILES\nVIS=viewer\nORX=35\n";
  ReadWith(text);
  constexpr int kRewrites = 150;
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int bad = 0;
      for (int k = 0; k < kRewrites; ++k) {
        ResetProjectState();
        if (ReadIniFile(dir_.path().string()) != kSettingsRead) ++bad;
        if (g_app_settings.editor_program.Str() != "gedit" || g_app_settings.viewer_program.Str() != "viewer" ||
            g_app_settings.frame_origin[1] != 35) {
          ++bad;
        }
        AddRecentProject("/p/" + std::to_string(child) + "-" + std::to_string(k) + ".rec");
        if (RewriteRecentBlock() != 1) ++bad;
      }
      ::_exit(bad == 0 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ResetProjectState();
  ASSERT_EQ(ReadIniFile(dir_.path().string()), kSettingsRead);
  EXPECT_EQ(g_app_settings.editor_program.Str(), "gedit");
  EXPECT_EQ(g_app_settings.viewer_program.Str(), "viewer");
  EXPECT_EQ(g_recent_projects.count, 4);
  EXPECT_EQ(Recent(1).substr(0, 3), "/p/");
  EXPECT_EQ(DirectoryListing(dir_.path()), "torval.ini\n");
}

}  // namespace
}  // namespace torval::test
