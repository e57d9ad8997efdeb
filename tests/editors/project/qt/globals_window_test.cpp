// The Globals, Auxiliaries and Multiple-run windows on scratch copies of the example.
#include "editor_windows_fixture.h"

namespace torval::test {
namespace {

using GlobalsWindowTest = EditorWindowTest;

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const std::string kZeroBkgr = "BKGR             0.0       0.0       0.0       0.0       0.0";
const std::string kZeroCbkg = "CBKG           0.000     0.000     0.000     0.000     0.000";

TEST_F(GlobalsWindowTest, BoxesBecomeCodewordsAndBothBlocksAreWritten) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_2260");
    EXPECT_EQ(Text(d, 261), "0.02");
    EXPECT_TRUE(Checked(d, 263));
    EXPECT_FALSE(Enabled(d, 262));
    EXPECT_FALSE(Enabled(d, 265));  // profile code 1: no axial divergence
    EXPECT_FALSE(Enabled(d, 307));
    EXPECT_EQ(Text(d, 306), "1.5406");
    EXPECT_EQ(Text(d, 269), "120");
    EXPECT_TRUE(Checked(d, 2286));
    EXPECT_TRUE(Enabled(d, 293));  // Chebyshev: all 25
    Type(d, 270, "12.34");
    Click(d, 2287);
    Type(d, 275, "7");
    Click(d, 2310);  // Clear of column 2: coefficients 6-10
    EXPECT_EQ(Text(d, 275), "0");
    Click(d, 1);
  });
  DispatchMenuCommand(kCmdEditGlobals);
  const std::vector<std::string> lines = SplitRecordLines(example_);
  const std::vector<std::string> expected = Concat({
      {lines.begin(), lines.begin() + 3},  // TITL, PWDT, FRMT
      {"JOBT          0    1    1   -1    0    0    0    1", "ZETT      0.02  0.0",
       "AXID         0.00000   0.00000", "WAVE        1.540600  0.000000",
       "BKGR           120.0      12.3       0.0       0.0       0.0", kZeroBkgr, kZeroBkgr, kZeroBkgr, kZeroBkgr},
      {lines.begin() + 4, lines.begin() + 8},  // UTPT, ELAM, RLIM, RELX
      {"CZET      41  0", "CAXI           0.000     0.000", "CWAV           0.000",
       "CBKG          51.000    61.000    71.000     1.000     0.000", kZeroCbkg, kZeroCbkg, kZeroCbkg, kZeroCbkg},
      ExampleFrom("PHTI"),
  });
  EXPECT_EQ(Work(), RecordFileText(expected));
}

TEST_F(GlobalsWindowTest, UpdateRewritesElamAtOnceEvenWhenCancelled) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, 306, "1.5418");
    Click(d, 309);
    Type(d, 269, "55");
    Click(d, 2);
  });
  DispatchMenuCommand(kCmdEditGlobals);
  std::vector<std::string> expected = SplitRecordLines(example_);
  expected[5] = "ELAM        1.541800  1.541800   1.00000";
  EXPECT_EQ(Work(), RecordFileText(expected));
}

TEST_F(GlobalsWindowTest, AuxiliaryApplyAppendsTheBlockAndUpdates) {
  // As opening the project left it.
  g_project_files.title.Assign("Quartz, synthetic Cu Ka1/Ka2 pattern (example project)");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_2539");
    EXPECT_TRUE(Checked(d, 544));  // Difference
    EXPECT_TRUE(Checked(d, 566));
    EXPECT_EQ(Text(d, 549), "-2");
    EXPECT_FALSE(Enabled(d, 570));
    Click(d, 558);  // "Def."
    EXPECT_FALSE(Enabled(d, 557));
    Type(d, 560, "2.346");
    Type(d, 550, "999.6");
    Type(d, 545, "abc");
    Click(d, 541);
    Click(d, 567);
    Click(d, 704);
  });
  DispatchMenuCommand(kCmdEditAuxiliaries);
  const std::vector<std::string> lines = SplitRecordLines(example_);
  const std::vector<std::string> expected = Concat({
      {lines.begin(), lines.end() - 1},
      {"FORD          3  500    0     1000.      1.00      0.00     -2.00",
       "FLIM           -0.04      1.04     -0.04      1.04     -0.04      1.04",
       "PTIT      Quartz, synthetic Cu Ka1/Ka2 pattern (ex", "DIST            2.35      2.00      0.00      0.00",
       "TABL          4    1    4    2", "CRYS            0.00      0.00      0.00", "END"},
  });
  EXPECT_EQ(Work(), RecordFileText(expected));
  EXPECT_EQ(events_, std::vector<std::string>{"update, lock 1"});
}

TEST_F(GlobalsWindowTest, AuxiliaryCancelWritesNothing) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, 557, std::string(41, 't').c_str());
    Click(d, 1);  // refused: longer than 40 characters
    EXPECT_TRUE(d.isVisible());
    Click(d, 2);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdEditAuxiliaries);
  EXPECT_EQ(answers.Unused(), 0);
  EXPECT_EQ(Work(), example_);
  EXPECT_EQ(events_, std::vector<std::string>{});
}

class MultipleRunWindowTest : public EditorWindowTest {
 protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    WriteFileBytes(project_ / "second.rec", example_);
    WriteFileBytes(project_ / "batch.mlt", "quartz\nsecond.rec\n\nmissing.rec\n");
    g_project_files.project_type = kProjectList;
    g_project_files.project_file.Assign("batch.mlt");
  }
};

TEST_F(MultipleRunWindowTest, ApplyWritesEveryListedProjectAndRuns) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_816");
    for (int id : {811, 812, 813, 814, 818, 820}) EXPECT_EQ(Text(d, id), "0");
    EXPECT_FALSE(Checked(d, 819));
    Type(d, 811, "0.5");
    Type(d, 814, "0.6");
    Type(d, 812, "0.7");
    Type(d, 813, "0.8");
    Type(d, 818, "0.01");
    Click(d, 819);
    Type(d, 820, "2.7");
    Click(d, 815);
  });
  DispatchMenuCommand(kCmdMultipleRefinement);
  const std::vector<std::string> lines = SplitRecordLines(example_);
  const std::vector<std::string> expected = Concat({
      {lines.begin(), lines.begin() + 7},  // TITL … RLIM
      {"RELX         20 0.05 0.50 0.60 0.70 0.80  15.00000   0.02000  90.00000", "ZETT         0.01000   0.00000",
       "BKGR      120.0  0.0  0.0  0.0  0.0", kZeroBkgr, kZeroBkgr, kZeroBkgr, kZeroBkgr},
      {"CZET           1.000     0.000", "CBKG          51.000    61.000     0.000     0.000     0.000", kZeroCbkg,
       kZeroCbkg, kZeroCbkg, kZeroCbkg},
      ExampleFrom("PHTI"),
  });
  const std::string text = RecordFileText(expected);
  EXPECT_EQ(ReadFileBytes(project_ / "quartz.rec"), text);
  EXPECT_EQ(ReadFileBytes(project_ / "second.rec"), text);
  EXPECT_EQ(Work(), example_);  // a working copy is not changed
  EXPECT_EQ(events_, std::vector<std::string>{"update and run, lock 0"});
}

TEST_F(MultipleRunWindowTest, CancelAndOtherProjectsChangeNothing) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, 811, "0.5");
    Click(d, 2);
  });
  DispatchMenuCommand(kCmdMultipleRefinement);
  g_project_files.project_file.Assign("batch.Mlt");
  DispatchMenuCommand(kCmdMultipleRefinement);
  EXPECT_EQ(answers.Asked().size(), 1u);
  EXPECT_TRUE(NotesHold(" No mlt-file."));
  EXPECT_EQ(ReadFileBytes(project_ / "quartz.rec"), example_);
  EXPECT_EQ(ReadFileBytes(project_ / "second.rec"), example_);
  for (const std::string& event : events_) EXPECT_EQ(event.find("update and run"), std::string::npos);
}

}  // namespace
}  // namespace torval::test
