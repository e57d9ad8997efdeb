// The settings file: creation with the default lines, the key and block rules, the recent list,
// the rewrite of its block through temp.ini, and the refusals that leave the file alone.
#include "workbench/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/console.h"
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
  fs::create_directory(dir_ / "temp.ini");  // the temporary file cannot be made
  EXPECT_EQ(RewriteRecentBlock(), 0);
  EXPECT_EQ(Ini(), text);
  EXPECT_EQ(console_.Lines()[1].substr(26), "Error opening temporary ini-file");
}

}  // namespace
}  // namespace torval::test
