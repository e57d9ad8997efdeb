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
  EXPECT_EQ(RewriteRecentBlock("/p/a.rec"), 0);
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
  for (const char* project : {"/p/a.rec", "/p/b c.rec"}) {
    AddRecentProject(project);
    ASSERT_EQ(RewriteRecentBlock(project), 1);
  }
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
  ASSERT_EQ(RewriteRecentBlock("/p/a.rec"), 1);
  EXPECT_EQ(Ini(), "EDT=gedit\nOLD PROJECT FILES\n/p/a.rec\nEND PROJECT FILES\n");
}

TEST_F(SettingsFileTest, RewriteFailuresLeaveTheSettingsFileAsItWas) {
  const std::string text = "EDT=gedit\n";
  ReadWith(text);
  AddRecentProject("/p/a.rec");
  int rewritten = 1;
  {
    FileSizeLimit limit(4);  // the new version cannot be written
    rewritten = RewriteRecentBlock("/p/a.rec");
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
    ASSERT_EQ(RewriteRecentBlock("/new"), 1);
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
    EXPECT_EQ(RewriteRecentBlock("/p/a.rec"), 0);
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
  ASSERT_EQ(RewriteRecentBlock("/p/a.rec"), 1);
  EXPECT_TRUE(fs::is_symlink(dir_ / "torval.ini"));
  EXPECT_EQ(ReadFileBytes(dir_ / "real" / "shared.ini"), "EDT=gedit\nOLD PROJECT FILES\n/p/a.rec\nEND PROJECT FILES\n");
  EXPECT_EQ(DirectoryListing(dir_ / "real"), "shared.ini\n");
}

// The recent list as a text, newest first, one path a line.
std::string RecentList() {
  std::string list;
  for (int i = 1; i <= g_recent_projects.count; ++i) (list += g_recent_projects.paths[static_cast<std::size_t>(i)].Str()) += '\n';
  return list;
}

// Two workbenches started from one directory, each opening projects after the other has
// rewritten the list: each rewrite merges its project into the list the file holds then, not
// the list read at start, and the list in memory follows the merged one.
TEST_F(SettingsFileTest, RewriteMergesIntoTheListTheFileHoldsNow) {
  struct Case {
    const char* what;
    const char* text;  // the settings file at start; none when null
    const char* merged;
    const char* reopened;  // after the first workbench opens its newest project again
  };
  const Case cases[] = {
      {"no file", nullptr, "/a.rec\n/b.rec\n", "/b.rec\n/a.rec\n"},
      {"no block", "EDT=gedit\n", "/a.rec\n/b.rec\n", "/b.rec\n/a.rec\n"},
      {"one path", "EDT=gedit\nOLD PROJECT FILES\n/old.rec\nEND PROJECT FILES\n", "/a.rec\n/b.rec\n/old.rec\n",
       "/b.rec\n/a.rec\n/old.rec\n"},
      {"full list", "OLD PROJECT FILES\n/1.rec\n/2.rec\n/3.rec\n/4.rec\nEND PROJECT FILES\n",
       "/a.rec\n/b.rec\n/1.rec\n/2.rec\n", "/b.rec\n/a.rec\n/1.rec\n/2.rec\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "torval.ini");
    if (c.text != nullptr) {
      ASSERT_TRUE(WriteFileBytes(dir_ / "torval.ini", c.text));
    }
    // Both start before either opens a project.
    ResetProjectState();
    ASSERT_EQ(ReadIniFile(dir_.path().string()), kSettingsRead);
    const RecentProjects first = g_recent_projects;
    ResetProjectState();
    ASSERT_EQ(ReadIniFile(dir_.path().string()), kSettingsRead);
    const std::string ini_path = g_app_settings.ini_path.Str();

    // The second opens /b.rec, then the first opens /a.rec.
    AddRecentProject("/b.rec");
    ASSERT_EQ(RewriteRecentBlock("/b.rec"), 1);
    const RecentProjects second = g_recent_projects;
    g_recent_projects = first;
    AddRecentProject("/a.rec");
    ASSERT_EQ(RewriteRecentBlock("/a.rec"), 1);
    EXPECT_EQ(RecentList(), c.merged);
    EXPECT_NE(Ini().find(std::string("OLD PROJECT FILES\n") + c.merged + "END PROJECT FILES\n"), std::string::npos)
        << Ini();

    // The second opens /b.rec again: the newest in its own list, but not in the file's.
    g_recent_projects = second;
    EXPECT_FALSE(AddRecentProject("/b.rec"));
    ASSERT_EQ(RewriteRecentBlock("/b.rec"), 1);
    EXPECT_EQ(RecentList(), c.reopened);
    // Once more: the newest in the file too, which is then not rewritten.
    struct stat before {};
    struct stat after {};
    ASSERT_EQ(::stat((dir_ / "torval.ini").c_str(), &before), 0);
    ASSERT_EQ(RewriteRecentBlock("/b.rec"), 1);
    ASSERT_EQ(::stat((dir_ / "torval.ini").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);

    ResetProjectState();
    ASSERT_EQ(ReadIniFile(dir_.path().string()), kSettingsRead);
    EXPECT_EQ(g_app_settings.ini_path.Str(), ini_path);
    EXPECT_EQ(RecentList(), c.reopened);
    if (c.text != nullptr && std::string(c.text).find("EDT=gedit") != std::string::npos) {
      EXPECT_EQ(g_app_settings.editor_program.Str(), "gedit");
    }
  }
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

// Two workbench processes started from one directory, both reading the settings file (or
// finding none) before either opens a project, then opening one each at the same moment: the
// list keeps both projects.
TEST_F(SettingsFileTest, TwoProcessesStartedTogetherKeepBothProjects) {
  for (const bool file_at_start : {false, true}) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(std::string(file_at_start ? "file at start" : "no file") + ", round " + std::to_string(round));
      fs::remove(dir_ / "torval.ini");
      if (file_at_start) {
        ASSERT_TRUE(WriteFileBytes(dir_ / "torval.ini", "EDT=gedit\n"));
      }
      StartTogether(dir_.path(), [](int child) {
        const std::string project = "/p/" + std::to_string(child) + ".rec";
        AddRecentProject(project);
        return RewriteRecentBlock(project) == 1 ? 0 : 1;
      });
      ResetProjectState();
      ASSERT_EQ(ReadIniFile(dir_.path().string()), kSettingsRead);
      const std::string list = RecentList();
      EXPECT_TRUE(list == "/p/0.rec\n/p/1.rec\n" || list == "/p/1.rec\n/p/0.rec\n") << list;
      EXPECT_EQ(DirectoryListing(dir_.path()), "torval.ini\n");
    }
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
        const std::string project = "/p/" + std::to_string(child) + "-" + std::to_string(k) + ".rec";
        AddRecentProject(project);
        if (RewriteRecentBlock(project) != 1) ++bad;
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
