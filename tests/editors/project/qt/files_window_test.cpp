// The Files editor through its window: Edit Project > Files on a scratch copy of the example.
#include <QCheckBox>

#include "editor_windows_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/files_ids.h"
#include "workbench/dialog_answers.h"
#include "workbench/status_bar_text.h"

namespace torval::test {
namespace {

using FilesWindowTest = EditorWindowTest;

TEST_F(FilesWindowTest, OkWritesTheBlockInPlaceOfTitl) {
  AnswererScope answers;
  answers.QueueDialog([this](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_2400");
    EXPECT_EQ(g_graph_view.edit_lock, 1);
    EXPECT_EQ(Text(d, files_ids::kTitle), "Quartz, synthetic Cu Ka1/Ka2 pattern (example project)");
    EXPECT_EQ(Text(d, files_ids::kData), "quartz.xy");
    EXPECT_TRUE(Checked(d, files_ids::kFormatFirst + 4));  // xy
    EXPECT_TRUE(Checked(d, files_ids::kListDefault));
    EXPECT_FALSE(Enabled(d, files_ids::kListFile));
    EXPECT_FALSE(Enabled(d, files_ids::kBrowseList));
    Type(d, files_ids::kTitle, "Quartz test");
    Type(d, files_ids::kEnvironment, "2.5");
    // Format xyw greys the weighting file.
    Click(d, files_ids::kFormatFirst + 5);
    EXPECT_FALSE(Enabled(d, files_ids::kWeight));
    EXPECT_FALSE(Checked(d, files_ids::kFormatFirst + 4));
    Click(d, files_ids::kFormatFirst + 4);
    EXPECT_TRUE(Enabled(d, files_ids::kWeight));
    // The listing gets its own name.
    Click(d, files_ids::kListDefault);
    EXPECT_TRUE(Enabled(d, files_ids::kListFile));
    Type(d, files_ids::kListFile, "quartz.lst");
    Click(d, kOkButton);
  });
  DispatchMenuCommand(kCmdEditFiles);
  EXPECT_EQ(answers.Unanswered(), 0);
  std::vector<std::string> expected = {
      "TITL      Quartz test",
      "JOBT          0    1    1   -1    0    0    0    1",
      "FRMT          5   1.00000     1.000",
      "PWDT      quartz.xy",
      "PWUT      quartz.lst",
      "ENVI           2.500",
  };
  // The rest as it stood, with the end line.
  const std::vector<std::string> rest = ExampleFrom("UTPT");
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(Work(), RecordFileText(expected));
  EXPECT_EQ(g_project_files.list_file.Str(), "quartz.lst");
  EXPECT_EQ(events_, std::vector<std::string>{});
  EXPECT_EQ(g_graph_view.edit_lock, 0);
  // The project file itself waits for Update.
  EXPECT_EQ(ReadFileBytes(project_ / "quartz.rec"), example_);
}

// A typed text is written with every digit where its field holds them, or refused with the
// field named.
TEST_F(FilesWindowTest, TypedNumbersAreWrittenWholeOrRefused) {
  using namespace files_ids;
  const TypedCase cases[] = {
      {kFactor, "abc", "", "The value of \"Background factor\" does not read as a number (FRMT field 2)."},
      {kFactor, "0.123456", "FRMT", "FRMT          5  0.123456     1.000"},
      {kFactor, "1.2345678", "FRMT", "FRMT          5 1.2345678     1.000"},
      {kFactor, "1e6", "FRMT", "FRMT          5 1000000.0     1.000"},
      {kFactor, "12345.678901", "", "The value of \"Background factor\" does not fit its record field (FRMT field 2). 12345.679 can be written."},
      {kFactor, "-1234567.8", "", "The value of \"Background factor\" does not fit its record field (FRMT field 2). It holds numbers from 0 to 99999992."},
      // The run holds the background factor to 0 or more.
      {kFactor, "-1", "", "The value of \"Background factor\", -1, is outside its range, 0 or more (FRMT field 2)."},
      {kFactor, "0", "FRMT", "FRMT          5   0.00000     1.000"},
      {kEnvironment, "293.15", "ENVI", "ENVI         293.150"},
      {kEnvironment, "2 93", "", "The value of \"Environmental info\" does not read as a number (ENVI field 1)."},
  };
  CheckTypedCases(kCmdEditFiles, "Edit files", cases, kOkButton);
}

// Without FRMT the background factor is the engine's, 1.0: an OK that only changes the title
// keeps a background file in the pattern. The status bar shows the new title at once.
TEST_F(FilesWindowTest, WithoutFrmtTheBackgroundFactorIsOneAndTheTitleReachesTheStatusBar) {
  example_.erase(example_.find("FRMT"), example_.find("JOBT") - example_.find("FRMT"));
  WriteFileBytes(WorkFile(), example_);
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, files_ids::kFactor), "1");
    Type(d, files_ids::kTitle, "Quartz again");
    Click(d, kOkButton);
  });
  DispatchMenuCommand(kCmdEditFiles);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(Lines("FRMT"), std::vector<std::string>{"FRMT          1   1.00000     1.000"});
  EXPECT_EQ(StatusBarText(1), "Quartz again");
}

TEST_F(FilesWindowTest, RunButtonSetsTheJobAndRunsAfterTheLockIsReleased) {
  struct Case {
    int button;
    const char* data_file;
    const char* jobt;
  };
  const Case cases[] = {
      {kCompareButton, "quartz.xy", "JOBT          4    1    1   -1    0    0    0    1"},
      {kRefineButton, "", "JOBT          2    1    1   -1    0    0    0    1"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(WorkFile(), example_);
    events_.clear();
    AnswererScope answers;
    answers.QueueDialog([&c](QDialog& d) {
      Type(d, files_ids::kData, c.data_file);
      Click(d, c.button);
    });
    DispatchMenuCommand(kCmdEditFiles);
    EXPECT_EQ(Lines("JOBT"), std::vector<std::string>{c.jobt}) << c.button;
    EXPECT_EQ(events_, std::vector<std::string>{"update and run, lock 0"});
  }
}

TEST_F(FilesWindowTest, CancelAndRefusalsLeaveTheWorkingCopy) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, files_ids::kTitle, "changed");
    Click(d, kCancelButton);
  });
  // A name longer than its field is refused with a box; the dialog stays open until Cancel.
  answers.QueueDialog([](QDialog& d) {
    Type(d, files_ids::kBackground, std::string(71, 'b').c_str());
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  // The project file as the listing: refused with the words of a run.
  answers.QueueDialog([](QDialog& d) {
    Click(d, files_ids::kListDefault);
    Type(d, files_ids::kListFile, "quartz.rec");
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  // Esc.
  answers.QueueDialog([](QDialog& d) {
    Type(d, files_ids::kTitle, "changed");
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  for (int k = 0; k < 4; ++k) DispatchMenuCommand(kCmdEditFiles);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(answers.Unused(), 0);
  EXPECT_EQ(Work(), example_);
  EXPECT_EQ(answers.Asked()[2], "box: Edit files: " + TooLongText("Input background file", 70));
  EXPECT_EQ(answers.Asked()[4], "box: Edit files: Output file refused: PWUT quartz.rec: is the project file; name a new file");
  for (const std::string& event : events_) EXPECT_EQ(event.find("update and run"), std::string::npos);
}

// A pattern over whose points a run finds no reflection is refused, the dialog open and the
// working copy as it was; the project's own pattern is taken. low.xy holds quartz.xy's points
// from 15 to 19, below its first reflection at 20.86.
TEST_F(FilesWindowTest, APatternOverWhichARunFindsNoReflectionIsRefused) {
  const std::string pattern = ReadFileBytes(DataPath("../../examples/quartz/quartz.xy"));
  WriteFileBytes(project_ / "quartz.xy", pattern);
  std::string low;
  for (std::size_t from = 0; from < pattern.size();) {
    const std::size_t next = pattern.find('\n', from) + 1;
    const std::string line = pattern.substr(from, next - from);
    if (std::stof(line) <= 19.0f) low += line;
    from = next == 0 ? pattern.size() : next;
  }
  WriteFileBytes(project_ / "low.xy", low);
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, files_ids::kData, "low.xy");
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    Type(d, files_ids::kData, "quartz.xy");
    Click(d, kOkButton);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdEditFiles);
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1],
            "box: Edit files: Over the points of the pattern file low.xy (PWDT), no reflection lies in the refinement "
            "range (RELX fields 7 and 9), and a run finds none (NO REFLECTIONS FOUND): give the pattern the project is "
            "for.");
  EXPECT_EQ(Lines("PWDT"), std::vector<std::string>{"PWDT      quartz.xy"});
}

// A refused output name is told whole in its box: the name, the reason and what to do about it.
TEST_F(FilesWindowTest, ARefusedOutputNameIsToldWhole) {
  const std::string notes = "Lab notes\nCell, a = 4.913\nkeep me\n";
  WriteFileBytes(project_ / "notes.txt", notes);
  WriteFileBytes(project_ / "other.rec", example_);  // another project in the folder
  struct Case {
    const char* name;
    std::string told;
  };
  const Case cases[] = {
      {"notes.txt",
       "Output file refused: PWPR notes.txt: line 1 \"Lab notes\" is not a record and would be lost; name a new file, "
       "or move that line into the project file"},
      {"other.rec",
       "Output file refused: PWPR other.rec: holds another project's records, not a working copy of this project; "
       "name a new file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswererScope answers;
    answers.QueueDialog([&c](QDialog& d) {
      Click(d, files_ids::kParameterDefault);
      Type(d, files_ids::kParameterFile, c.name);
      Click(d, kOkButton);
      EXPECT_TRUE(d.isVisible());
      Click(d, kCancelButton);
    });
    answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(kCmdEditFiles);
    EXPECT_EQ(answers.Unused(), 0);
    EXPECT_EQ(answers.Asked(), (std::vector<std::string>{"dialog: dialog_2400", "box: Edit files: " + c.told}));
  }
  EXPECT_EQ(Work(), example_);
  EXPECT_EQ(ReadFileBytes(project_ / "notes.txt"), notes);
  EXPECT_EQ(ReadFileBytes(project_ / "other.rec"), example_);
}

TEST_F(FilesWindowTest, BrowseStoresANameThatResolvesToTheChosenFile) {
  AnswererScope answers;
  std::string asked_title;
  answers.QueueDialog([this](QDialog& d) {
    Click(d, files_ids::kBrowseBackground);  // background file, in the project directory
    EXPECT_EQ(Text(d, files_ids::kBackground), "bkg.xy");
    Click(d, files_ids::kBrowseWeight);  // weighting file, cancelled
    EXPECT_EQ(Text(d, files_ids::kWeight), "");
    Click(d, kOkButton);
  });
  answers.QueueFileDialog([this](const FileDialogRequest& request) {
    EXPECT_EQ(request.title, "Background File");
    EXPECT_NE(request.filter.find("*.xy"), std::string::npos);
    return (project_.path() / "bkg.xy").string();
  });
  answers.QueueFileAnswer("");
  DispatchMenuCommand(kCmdEditFiles);
  EXPECT_EQ(Lines("PWBG"), std::vector<std::string>{"PWBG      bkg.xy"});
  EXPECT_TRUE(Lines("PWWG").empty());
}

TEST_F(FilesWindowTest, NewParameterFileOverAnExistingFileAsksFirst) {
  WriteFileBytes(project_ / "other.par", "TITL      keep\r\n");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Click(d, files_ids::kParameterDefault);
    Type(d, files_ids::kParameterFile, "other.par");
    Click(d, kOkButton);  // answered Cancel: the dialog stays open
    EXPECT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(0);
  DispatchMenuCommand(kCmdEditFiles);
  EXPECT_EQ(ReadFileBytes(project_ / "other.par"), "TITL      keep\r\n");
  EXPECT_EQ(Work(), example_);
  EXPECT_EQ(g_project_files.work_file.Str(), "%quartz.par");
}

TEST_F(FilesWindowTest, OnlyForAProjectFile) {
  g_project_files.project_type = kProjectList;
  AnswererScope answers;
  DispatchMenuCommand(kCmdEditFiles);
  EXPECT_TRUE(answers.Asked().empty());
  g_project_files.project_type = kProjectFile;
  g_project_files.work_file.Assign("missing.par");
  DispatchMenuCommand(kCmdEditFiles);
  EXPECT_TRUE(answers.Asked().empty());
  EXPECT_TRUE(NotesHold(" Error opening parfile "));
  EXPECT_EQ(g_graph_view.edit_lock, 0);
}

}  // namespace
}  // namespace torval::test
