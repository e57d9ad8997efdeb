#include "editors/project/files_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor_fixture.h"

namespace torval {
namespace {

using test::EditorFixture;
using test::ExampleLines;
using test::ReadFileBytes;
using test::WriteFileBytes;

class FilesEditorTest : public EditorFixture {};

const AskOverwrite kNeverAsked = [](std::string_view) {
  ADD_FAILURE() << "asked";
  return false;
};

TEST_F(FilesEditorTest, OkWithoutChangesWritesTheElevenRecordsAtTitl) {
  const int result = EditFilesRecords([](FilesDialog& d) {
    EXPECT_EQ(d.state.Text(401), "Quartz, synthetic Cu Ka1/Ka2 pattern (example project)");
    EXPECT_TRUE(d.state.Checked(415));  // xy
    EXPECT_EQ(d.state.Text(402), "quartz.xy");
    EXPECT_EQ(d.state.Text(405), "1");
    for (int box : {419, 420, 421, 422}) EXPECT_TRUE(d.state.Checked(box));
    EXPECT_FALSE(d.state.Enabled(407));
    EXPECT_FALSE(d.state.Enabled(679));
    EXPECT_TRUE(d.Finish(1, kNeverAsked).Empty());
  });
  EXPECT_EQ(result, kDialogOk);
  std::vector<std::string> expected = {"TITL      Quartz, synthetic Cu Ka1/Ka2 pattern (example project)",
                                       "JOBT          0    1    1   -1    0    0    0    1",
                                       "FRMT          5   1.00000     1.000", "PWDT      quartz.xy",
                                       "ENVI           0.000"};
  for (const std::string& line : ExampleLines()) {
    const std::string key = line.substr(0, 4);
    if (key != "TITL" && key != "JOBT" && key != "FRMT" && key != "PWDT") expected.push_back(line);
  }
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(g_project_files.list_file.Str(), "%quartz.out");
  EXPECT_EQ(g_project_files.raw_data_present, 1);
}

TEST_F(FilesEditorTest, CancelWritesNothing) {
  const std::string before = Work();
  EXPECT_EQ(EditFilesRecords([](FilesDialog& d) {
              d.state.SetText(401, "changed");
              d.Cancel();
            }),
            kDialogCancel);
  EXPECT_EQ(Work(), before);
  EXPECT_EQ(g_project_files.work_file.Str(), "%quartz.par");
}

TEST_F(FilesEditorTest, OutputNamesFormatsAndTheRunButton) {
  const int result = EditFilesRecords([](FilesDialog& d) {
    d.Command(419);  // "Def." off: the field stays empty, so the default stands
    EXPECT_TRUE(d.state.Enabled(406));
    d.Command(421);
    d.state.SetText(408, "run1.sum");
    d.Command(422);
    d.state.SetText(410, "%quartz.fou");  // typed equal to the default
    d.Command(416);                       // xyw: weights in the data file
    EXPECT_FALSE(d.state.Enabled(403));
    d.state.SetText(402, "");
    d.state.SetText(404, "bg.dat");
    d.state.SetText(405, "abc");
    d.state.SetText(423, "293.15");
    EXPECT_TRUE(d.Finish(704, kNeverAsked).Empty());  // Refine without raw data: calculation
  });
  EXPECT_EQ(result, kDialogRun);
  EXPECT_EQ(g_job_control.job_code, 2);
  EXPECT_EQ(g_project_files.raw_data_present, 0);
  EXPECT_TRUE(Lines("PWUT").empty());
  EXPECT_TRUE(Lines("PWDT").empty());
  EXPECT_TRUE(Lines("PWFO").empty());
  EXPECT_EQ(Line("PWSM"), "PWSM      run1.sum");
  EXPECT_EQ(Line("PWBG"), "PWBG      bg.dat");
  EXPECT_EQ(Line("FRMT"), "FRMT          6   0.00000     1.000");
  EXPECT_EQ(Line("ENVI"), "ENVI         293.150");
  EXPECT_EQ(Line("JOBT"), "JOBT          2    1    1   -1    0    0    0    1");
}

TEST_F(FilesEditorTest, MissingAndUnreadableRecords) {
  UseLines({"PWDT      data.xy", "FRMT      abc", "PWWG      w.dat", "JOBT          1    1    1   -1    0    0    0    1"});
  EditFilesRecords([](FilesDialog& d) {
    EXPECT_TRUE(d.state.Checked(411));
    EXPECT_EQ(d.state.Text(405), "0");
    EXPECT_EQ(d.state.Text(403), "w.dat");
    EXPECT_TRUE(d.Finish(705, kNeverAsked).Empty());  // Compare with raw data
  });
  EXPECT_EQ(g_job_control.job_code, 5);
  // No TITL: the block goes to the end, its blank-data lines included.
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "TITL");
  EXPECT_EQ(lines[2], "FRMT          1   0.00000     1.000");
  EXPECT_EQ(lines[5], "PWWG      w.dat");
  EXPECT_EQ(lines[6], "PWUT");
}

TEST_F(FilesEditorTest, BrowseStoresANameThatFindsTheFile) {
  std::filesystem::create_directories(dir_ / "sub");
  EditFilesRecords([&](FilesDialog& d) {
    EXPECT_EQ(d.Browse(680).extension, "raw");
    EXPECT_EQ(d.Browse(680).title, "Output Data Summary File");
    d.Command(411);
    EXPECT_EQ(d.Browse(675).extension, "dat");
    EXPECT_EQ(d.Browse(675).directory, g_project_files.project_dir.Str());
    EXPECT_TRUE(d.Browsed(675, (dir_ / "quartz.xy").string()).Empty());
    EXPECT_EQ(d.state.Text(402), "quartz.xy");
    EXPECT_TRUE(d.Browsed(677, (dir_ / "sub" / "bg.dat").string()).Empty());
    EXPECT_EQ(d.state.Text(404), "sub/bg.dat");
    EXPECT_TRUE(d.Browsed(676, "/srv/data/w.dat").Empty());
    EXPECT_EQ(d.state.Text(403), "/srv/data/w.dat");
    const std::string long_path = "/srv/" + std::string(70, 'a') + ".dat";
    const DialogMessage m = d.Browsed(676, long_path);
    EXPECT_EQ(m.caption, "Edit files");
    EXPECT_NE(m.text.find("longer than 70"), std::string::npos);
    EXPECT_EQ(d.state.Text(403), "/srv/data/w.dat");
    d.Cancel();
  });
}

TEST_F(FilesEditorTest, RefusalsLeaveTheWorkingCopyAsItWas) {
  const std::string before = Work();
  struct Refusal {
    int field;
    std::string text;
    const char* message;
  };
  const std::vector<Refusal> cases = {
      {401, std::string(61, 't'), "\"Title\" is longer than 60"},
      {402, std::string(71, 'd'), "\"Input raw data file\" is longer than 70"},
      {407, "quartz.rec", "cannot be the project file"},
      {407, "./quartz.xy", "cannot be the project file"},
      {423, "12345678901", "\"Environmental info\" does not fit"},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.text);
    EditFilesRecords([&](FilesDialog& d) {
      if (r.field == 407) d.Command(420);
      d.state.SetText(r.field, r.text);
      const DialogMessage m = d.Finish(1, kNeverAsked);
      EXPECT_NE(m.text.find(r.message), std::string::npos) << m.text;
      d.Cancel();
    });
    EXPECT_EQ(Work(), before);
    EXPECT_EQ(ReadFileBytes(dir_ / "quartz.rec"), before);
    EXPECT_EQ(g_project_files.work_file.Str(), "%quartz.par");
  }
}

TEST_F(FilesEditorTest, ANewParameterFileNameCopiesTheWorkingCopyFirst) {
  const std::string before = Work();
  EditFilesRecords([](FilesDialog& d) {
    d.Command(420);
    d.state.SetText(407, "new.par");
    EXPECT_TRUE(d.Finish(1, kNeverAsked).Empty());
  });
  EXPECT_EQ(g_project_files.work_file.Str(), "new.par");
  EXPECT_EQ(Work(), before);  // the old working copy stays as it was
  const std::vector<std::string> lines = test::SplitRecordLines(ReadFileBytes(dir_ / "new.par"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "PWPR      new.par"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ELAM      1.5406    1.5444    0.5"), lines.end());
}

TEST_F(FilesEditorTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
  WriteFileBytes(dir_ / "other.par", "keep me\r\n");
  std::vector<std::string> asked;
  for (const bool answer : {false, true}) {
    EditFilesRecords([&](FilesDialog& d) {
      d.Command(420);
      d.state.SetText(407, "other.par");
      const DialogMessage m = d.Finish(1, [&](std::string_view path) {
        asked.emplace_back(path);
        return answer;
      });
      EXPECT_EQ(m.Empty(), answer);
      EXPECT_TRUE(m.text.empty());  // the question was the message
      if (!answer) d.Cancel();
    });
    if (!answer) {
      EXPECT_EQ(ReadFileBytes(dir_ / "other.par"), "keep me\r\n");
    }
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], (dir_ / "other.par").string());
  EXPECT_NE(ReadFileBytes(dir_ / "other.par").find("PWPR      other.par"), std::string::npos);
}

TEST_F(FilesEditorTest, AFailedCopyKeepsTheOldNameAndWritesNothing) {
  const std::string before = Work();
  ConsoleCapture capture;
  const int result = EditFilesRecords([](FilesDialog& d) {
    d.Command(420);
    d.state.SetText(407, "missing-dir/new.par");
    d.state.SetText(401, "changed");
    EXPECT_TRUE(d.Finish(704, kNeverAsked).Empty());
  });
  EXPECT_EQ(result, kEditorWriteFailed);
  EXPECT_NE(capture.Text().find("Error copying file. No file update."), std::string::npos);
  EXPECT_EQ(g_project_files.work_file.Str(), "%quartz.par");
  EXPECT_EQ(g_project_files.title.Str(), "Quartz, synthetic Cu Ka1/Ka2 pattern (example project)");
  EXPECT_EQ(Work(), before);
}

}  // namespace
}  // namespace torval
