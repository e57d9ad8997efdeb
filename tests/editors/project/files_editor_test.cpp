#include "editors/project/files_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/files_ids.h"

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
    EXPECT_EQ(d.state.Text(files_ids::kTitle), "Quartz, synthetic Cu Ka1/Ka2 pattern (example project)");
    EXPECT_TRUE(d.state.Checked(files_ids::kFormatFirst + 4));  // xy
    EXPECT_EQ(d.state.Text(files_ids::kData), "quartz.xy");
    EXPECT_EQ(d.state.Text(files_ids::kFactor), "1.0");  // as the record writes it
    for (int box : {files_ids::kListDefault, files_ids::kParameterDefault, files_ids::kSummaryDefault, files_ids::kFourierDefault}) EXPECT_TRUE(d.state.Checked(box));
    EXPECT_FALSE(d.state.Enabled(files_ids::kParameterFile));
    EXPECT_FALSE(d.state.Enabled(files_ids::kBrowseParameter));
    EXPECT_TRUE(d.Finish(kOkButton, kNeverAsked).Empty());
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
              d.state.SetText(files_ids::kTitle, "changed");
              d.Cancel();
            }),
            kDialogCancel);
  EXPECT_EQ(Work(), before);
  EXPECT_EQ(g_project_files.work_file.Str(), "%quartz.par");
}

TEST_F(FilesEditorTest, OutputNamesFormatsAndTheRunButton) {
  const int result = EditFilesRecords([](FilesDialog& d) {
    d.Command(files_ids::kListDefault);  // "Def." off: the field stays empty, so the default stands
    EXPECT_TRUE(d.state.Enabled(files_ids::kListFile));
    d.Command(files_ids::kSummaryDefault);
    d.state.SetText(files_ids::kSummaryFile, "run1.sum");
    d.Command(files_ids::kFourierDefault);
    d.state.SetText(files_ids::kFourierFile, "%quartz.fou");  // typed equal to the default
    d.Command(files_ids::kFormatFirst + 5);                       // xyw: weights in the data file
    EXPECT_FALSE(d.state.Enabled(files_ids::kWeight));
    d.state.SetText(files_ids::kData, "");
    d.state.SetText(files_ids::kBackground, "bg.dat");
    d.state.SetText(files_ids::kFactor, "abc");
    d.state.SetText(files_ids::kEnvironment, "293.15");
    const DialogMessage refused = d.Finish(kRefineButton, kNeverAsked);
    EXPECT_EQ(refused.text, "The value of \"Background factor\" does not read as a number (FRMT field 2).");
    EXPECT_EQ(g_editor_requests.dialog_result, kDialogCancel);
    d.state.SetText(files_ids::kFactor, "0.123456");
    EXPECT_TRUE(d.Finish(kRefineButton, kNeverAsked).Empty());  // Refine without raw data: calculation
  });
  EXPECT_EQ(result, kDialogRun);
  EXPECT_EQ(g_job_control.job_code, 2);
  EXPECT_EQ(g_project_files.raw_data_present, 0);
  EXPECT_TRUE(Lines("PWUT").empty());
  EXPECT_TRUE(Lines("PWDT").empty());
  EXPECT_TRUE(Lines("PWFO").empty());
  EXPECT_EQ(Line("PWSM"), "PWSM      run1.sum");
  EXPECT_EQ(Line("PWBG"), "PWBG      bg.dat");
  EXPECT_EQ(Line("FRMT"), "FRMT          6  0.123456     1.000");
  EXPECT_EQ(Line("ENVI"), "ENVI         293.150");
  EXPECT_EQ(Line("JOBT"), "JOBT          2    1    1   -1    0    0    0    1");
}

// A missing or unreadable FRMT gives the engine's background factor, 1.0, so that an OK keeps a
// background file in the pattern; the unreadable record stays as it stands while nothing of it is
// typed.
TEST_F(FilesEditorTest, MissingAndUnreadableRecords) {
  UseLines({"PWDT      data.xy", "FRMT      abc", "PWWG      w.dat", "JOBT          1    1    1   -1    0    0    0    1"});
  EditFilesRecords([](FilesDialog& d) {
    EXPECT_TRUE(d.state.Checked(files_ids::kFormatFirst));
    EXPECT_EQ(d.state.Text(files_ids::kFactor), "1");
    EXPECT_EQ(d.state.Text(files_ids::kWeight), "w.dat");
    EXPECT_TRUE(d.Finish(kCompareButton, kNeverAsked).Empty());  // Compare with raw data
  });
  EXPECT_EQ(g_job_control.job_code, 5);
  // A blank value whose keyword the file lacks writes no record (the blank title, the default
  // output names): a second OK finds the same file.
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"JOBT          5    1    1   -1    0    0    0    1",
                                             "FRMT      abc", "PWDT      data.xy",
                                             "PWWG      w.dat", "ENVI           0.000"}));
  const std::string first = Work();
  EditFilesRecords([](FilesDialog& d) { EXPECT_TRUE(d.Finish(kCompareButton, kNeverAsked).Empty()); });
  EXPECT_EQ(Work(), first);
}

TEST_F(FilesEditorTest, BrowseStoresANameThatFindsTheFile) {
  std::filesystem::create_directories(dir_ / "sub");
  EditFilesRecords([&](FilesDialog& d) {
    EXPECT_EQ(d.Browse(files_ids::kBrowseSummary).extension, "raw");
    EXPECT_EQ(d.Browse(files_ids::kBrowseSummary).title, "Output Data Summary File");
    d.Command(files_ids::kFormatFirst);
    EXPECT_EQ(d.Browse(files_ids::kBrowseData).extension, "dat");
    EXPECT_EQ(d.Browse(files_ids::kBrowseData).directory, g_project_files.project_dir.Str());
    EXPECT_TRUE(d.Browsed(files_ids::kBrowseData, (dir_ / "quartz.xy").string()).Empty());
    EXPECT_EQ(d.state.Text(files_ids::kData), "quartz.xy");
    EXPECT_TRUE(d.Browsed(files_ids::kBrowseBackground, (dir_ / "sub" / "bg.dat").string()).Empty());
    EXPECT_EQ(d.state.Text(files_ids::kBackground), "sub/bg.dat");
    EXPECT_TRUE(d.Browsed(files_ids::kBrowseWeight, "/srv/data/w.dat").Empty());
    EXPECT_EQ(d.state.Text(files_ids::kWeight), "/srv/data/w.dat");
    const std::string long_path = "/srv/" + std::string(70, 'a') + ".dat";
    const DialogMessage m = d.Browsed(files_ids::kBrowseWeight, long_path);
    EXPECT_EQ(m.caption, "Edit files");
    EXPECT_NE(m.text.find("longer than 70"), std::string::npos);
    EXPECT_EQ(d.state.Text(files_ids::kWeight), "/srv/data/w.dat");
    d.Cancel();
  });
}

TEST_F(FilesEditorTest, RefusalsLeaveTheWorkingCopyAsItWas) {
  const std::string before = Work();
  const test::ScratchDir outside;
  const std::string outside_name = outside.path().filename().string();
  WriteFileBytes(dir_ / "notes.txt", "my notes\n");
  WriteFileBytes(dir_ / "other.rec", before);  // another project in the folder
  struct Refusal {
    int field;
    std::string text;  // typed into the field; with `record`, the field's text as read
    std::string message;
    std::string record = {};  // in place of the working copy's PWDT line, when given
  };
  const std::string long_summary = std::string(71, 's');
  // The output names a run would refuse, refused with its words; what OK refuses, or keeps, of
  // the records as read.
  const std::vector<Refusal> cases = {
      {files_ids::kTitle, std::string(61, 't'), "\"Title\" is longer than 60"},
      {files_ids::kData, std::string(71, 'd'), "\"Input raw data file\" is longer than 70"},
      {files_ids::kParameterFile, "quartz.rec", "Output file refused: PWPR quartz.rec: is the project file"},
      {files_ids::kParameterFile, "./quartz.xy", "Output file refused: PWPR ./quartz.xy: is the raw data file (PWDT)"},
      {files_ids::kParameterFile, "notes.txt", "Output file refused: PWPR notes.txt: holds no project record"},
      {files_ids::kParameterFile, "other.rec",
       "Output file refused: PWPR other.rec: holds another project's records, not a working copy of this project"},
      {files_ids::kListFile, "quartz.rec", "Output file refused: PWUT quartz.rec: is the project file"},
      {files_ids::kSummaryFile, (outside / "x.sum").string(),
       "Output file refused: PWSM " + (outside / "x.sum").string() + ": lies outside the project directory"},
      {files_ids::kFourierFile, "../" + outside_name + "/x.fou",
       "Output file refused: PWFO ../" + outside_name + "/x.fou: lies outside the project directory"},
      {files_ids::kFourierFile, "%quartz.out", "Output file refused: PWFO %quartz.out: is also named by PWUT"},
      {files_ids::kEnvironment, "12345678901", "\"Environmental info\" does not fit"},
      // A name that runs on past its record's field is shown whole, and OK refuses it as typed;
      // a note after a blank beyond column 80 is no part of it.
      {files_ids::kData, std::string(75, 'd'), "\"Input raw data file\" is longer than 70",
       "PWDT      " + std::string(75, 'd') + " note"},
      {files_ids::kSummaryFile, long_summary, "\"Output data summary file\" is longer than 70",
       "PWDT      quartz.xy\r\nPWSM      " + long_summary},
      // One that fills the field, a note after it: OK keeps the record byte for byte.
      {files_ids::kData, std::string(70, 'd'), "", "PWDT      " + std::string(70, 'd') + " note"},
  };
  const std::map<int, int> default_box = {{files_ids::kListFile, files_ids::kListDefault},
                                          {files_ids::kParameterFile, files_ids::kParameterDefault},
                                          {files_ids::kSummaryFile, files_ids::kSummaryDefault},
                                          {files_ids::kFourierFile, files_ids::kFourierDefault}};
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.text);
    std::string work = before;
    if (!r.record.empty()) {
      const std::size_t at = work.find("\nPWDT") + 1;
      work.replace(at, work.find('\r', at) - at, r.record);
      WriteFileBytes(WorkFile(), work);
    }
    EditFilesRecords([&](FilesDialog& d) {
      if (r.record.empty()) {
        if (default_box.count(r.field) != 0) d.Command(default_box.at(r.field));
        d.state.SetText(r.field, r.text);
      }
      EXPECT_EQ(d.state.Text(r.field), r.text);
      const DialogMessage m = d.Finish(kOkButton, kNeverAsked);
      EXPECT_NE(m.text.find(r.message), std::string::npos) << m.text;
      EXPECT_EQ(d.state.Text(r.field), r.text);
      if (r.message.empty()) {
        EXPECT_TRUE(m.Empty()) << m.text;
      }
      d.Cancel();
    });
    if (r.message.empty()) {
      EXPECT_NE(Work().find("\n" + r.record + "\r\n"), std::string::npos) << Work();
    } else {
      EXPECT_EQ(Work(), work);
    }
    WriteFileBytes(WorkFile(), before);
    EXPECT_EQ(ReadFileBytes(dir_ / "quartz.rec"), before);
    EXPECT_EQ(ReadFileBytes(dir_ / "notes.txt"), "my notes\n");
    EXPECT_EQ(ReadFileBytes(dir_ / "other.rec"), before);
    EXPECT_EQ(g_project_files.work_file.Str(), "%quartz.par");
    EXPECT_EQ(g_project_files.list_file.Str(), "%quartz.out");
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

TEST_F(FilesEditorTest, ANewParameterFileNameCopiesTheWorkingCopyFirst) {
  const std::string before = Work();
  EditFilesRecords([](FilesDialog& d) {
    d.Command(files_ids::kParameterDefault);
    d.state.SetText(files_ids::kParameterFile, "new.par");
    EXPECT_TRUE(d.Finish(kOkButton, kNeverAsked).Empty());
  });
  EXPECT_EQ(g_project_files.work_file.Str(), "new.par");
  EXPECT_EQ(Work(), before);  // the old working copy stays as it was
  const std::vector<std::string> lines = test::SplitRecordLines(ReadFileBytes(dir_ / "new.par"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "PWPR      new.par"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ELAM      1.5406    1.5444    0.5"), lines.end());
}

// An earlier working copy of this project under the new name (it names itself, as every copy
// of the project did while PWPR named it) is replaced only when the user agrees.
TEST_F(FilesEditorTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
  const std::string earlier = "TITL      keep me\r\nPWPR      other.par\r\n";
  WriteFileBytes(dir_ / "other.par", earlier);
  std::vector<std::string> asked;
  for (const bool answer : {false, true}) {
    EditFilesRecords([&](FilesDialog& d) {
      d.Command(files_ids::kParameterDefault);
      d.state.SetText(files_ids::kParameterFile, "other.par");
      const DialogMessage m = d.Finish(kOkButton, [&](std::string_view path) {
        asked.emplace_back(path);
        return answer;
      });
      EXPECT_EQ(m.Empty(), answer);
      EXPECT_TRUE(m.text.empty());  // the question was the message
      if (!answer) d.Cancel();
    });
    if (!answer) {
      EXPECT_EQ(ReadFileBytes(dir_ / "other.par"), earlier);
    }
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], (dir_ / "other.par").string());
  EXPECT_NE(ReadFileBytes(dir_ / "other.par").find("PWPR      other.par"), std::string::npos);
}

// A copy under the new name that fails is named in the box, and the dialog stays open with what
// was typed: nothing is stored, written or run.
TEST_F(FilesEditorTest, AFailedCopyKeepsTheOldNameAndWritesNothing) {
  const std::string before = Work();
  ConsoleCapture capture;
  // The new name's folder is there when the names are checked and gone when the copy is made
  // (the question about the file there removes it).
  std::filesystem::create_directory(dir_ / "missing-dir");
  WriteFileBytes(dir_ / "missing-dir" / "new.par", "");
  const int result = EditFilesRecords([&](FilesDialog& d) {
    d.Command(files_ids::kParameterDefault);
    d.state.SetText(files_ids::kParameterFile, "missing-dir/new.par");
    d.state.SetText(files_ids::kTitle, "changed");
    const DialogMessage m = d.Finish(kRefineButton, [&](std::string_view) {
      std::filesystem::remove_all(dir_ / "missing-dir");
      return true;
    });
    EXPECT_NE(m.text.find("Error copying file. No file update."), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("Error writing records. No update."), std::string::npos) << m.text;
    EXPECT_EQ(g_editor_requests.dialog_result, kDialogCancel);
    EXPECT_EQ(d.state.Text(files_ids::kTitle), "changed");
    d.Cancel();
  });
  EXPECT_EQ(result, kDialogCancel);
  EXPECT_NE(capture.Text().find("Error copying file. No file update."), std::string::npos);
  EXPECT_EQ(g_project_files.work_file.Str(), "%quartz.par");
  EXPECT_EQ(g_project_files.title.Str(), "Quartz, synthetic Cu Ka1/Ka2 pattern (example project)");
  EXPECT_EQ(Work(), before);
}

}  // namespace
}  // namespace torval
