#include "editors/project/auxiliaries_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"

namespace torval {
namespace {

using test::DataPath;
using test::EditorFixture;
using test::ExampleLines;
using test::ReadFileBytes;
using test::WriteFileBytes;

class AuxiliaryEditorTest : public EditorFixture {};

TEST_F(AuxiliaryEditorTest, WithoutRecordsTheDefaultsAreShownAndAppended) {
  const int result = EditAuxiliaryRecords([](AuxiliaryDialog& d) {
    EXPECT_TRUE(d.state.Checked(544));  // Difference
    EXPECT_TRUE(d.state.Checked(566));  // beta:s
    EXPECT_EQ(d.state.Text(545), "500");
    EXPECT_EQ(d.state.Text(549), "-2");
    EXPECT_EQ(d.state.Text(550), "999");
    EXPECT_EQ(d.state.Text(551), "-0.04");
    EXPECT_EQ(d.state.Text(560), "3");
    EXPECT_EQ(d.state.Text(562), "2");
    EXPECT_EQ(d.state.Text(563), "4");
    EXPECT_FALSE(d.state.Enabled(570));
    EXPECT_TRUE(d.Finish(1).Empty());
  });
  EXPECT_EQ(result, kDialogOk);
  std::vector<std::string> expected;
  for (const std::string& line : ExampleLines()) {
    if (line != "END") expected.push_back(line);
  }
  expected.insert(expected.end(), {"FORD          6  500    0      999.      1.00      0.00     -2.00",
                                   "FLIM           -0.04      1.04     -0.04      1.04     -0.04      1.04", "PTIT",
                                   "DIST            3.00      2.00      0.00      0.00", "TABL          4    1    4    1",
                                   "CRYS            0.00      0.00      0.00", "END"});
  EXPECT_EQ(Lines(), expected);
}

TEST_F(AuxiliaryEditorTest, ReadRecordsFieldsAndTheDefaultTitle) {
  g_project_files.title.Assign("Quartz, synthetic Cu Ka1/Ka2 pattern (example project)");
  UseLines({"FORD          1  200  abc", "FLIM      0 1 0 1 0 0.5", "DIST      2.5 2.1 0.5 0.25", "TABL      3 2 2 2",
            "PTIT      A map", "CRYS      10 20 55.5"});
  const int result = EditAuxiliaryRecords([](AuxiliaryDialog& d) {
    EXPECT_EQ(d.state.Text(545), "500");  // the unreadable FORD takes all its defaults
    EXPECT_TRUE(d.state.Checked(567));
    EXPECT_EQ(d.state.Text(559), "0.5");  // minimum distance is DIST item 3
    EXPECT_EQ(d.state.Text(557), "A map");
    d.Command(541);
    d.Command(566);
    d.state.SetText(545, "xyz");
    d.state.SetText(563, "abc");
    d.state.SetText(560, "2.346");
    d.state.SetText(550, "999.6");
    d.Command(558);
    EXPECT_FALSE(d.state.Enabled(557));
    EXPECT_EQ(d.state.Text(557), "");
    EXPECT_TRUE(d.Finish(704).Empty());  // Apply
  });
  EXPECT_EQ(result, kDialogRun);
  EXPECT_EQ(Line("FORD"), "FORD          3  500    0     1000.      1.00      0.00     -2.00");
  EXPECT_EQ(Line("PTIT"), "PTIT      Quartz, synthetic Cu Ka1/Ka2 pattern (ex");
  EXPECT_EQ(Line("DIST"), "DIST            2.35      2.10      0.50      0.25");
  EXPECT_EQ(Line("TABL"), "TABL          4    2    2    1");
  // Untouched records keep their text.
  EXPECT_EQ(Line("CRYS"), "CRYS      10 20 55.5");
  EXPECT_EQ(Line("FLIM"), "FLIM      0 1 0 1 0 0.5");
}

TEST_F(AuxiliaryEditorTest, CalculateShowsTheCrystallinityAndOnlyOkKeepsIt) {
  // The regions count as JOBT says.
  WriteFileBytes(WorkFile(), test::RecordFileText({"JOBT          0    1    1   -1    2    0    0    1"}) +
                                 ReadFileBytes(DataPath("editors/project/crystallinity.rec")));
  WriteFileBytes(dir_ / "c.sum", ReadFileBytes(DataPath("editors/project/crystallinity.sum")));
  g_project_files.summary_file.Assign("c.sum");
  const std::string before = Work();
  for (const bool ok : {false, true}) {
    EditAuxiliaryRecords([&](AuxiliaryDialog& d) {
      d.state.SetText(568, "12");
      d.state.SetText(569, "18");
      d.Command(571);
      EXPECT_EQ(d.state.Text(570), "60");
      EXPECT_FALSE(d.state.Enabled(570));
      if (ok) {
        EXPECT_TRUE(d.Finish(1).Empty());
      } else {
        d.Cancel();
      }
    });
    if (!ok) {
      EXPECT_EQ(Work(), before);
    }
  }
  EXPECT_EQ(Line("CRYS"), "CRYS           12.00     18.00     60.00");
}

TEST_F(AuxiliaryEditorTest, DefTwiceLeavesABlankTitleAndLongTitlesAreRefused) {
  UseLines({"PTIT      Old title", "FORD          4"});
  const std::string before = Work();
  EditAuxiliaryRecords([](AuxiliaryDialog& d) {
    d.state.SetText(557, std::string(41, 'x'));
    const DialogMessage m = d.Finish(1);
    EXPECT_EQ(m.caption, "Auxiliary controls");
    EXPECT_NE(m.text.find("longer than 40"), std::string::npos);
    d.Cancel();
  });
  EXPECT_EQ(Work(), before);
  EditAuxiliaryRecords([](AuxiliaryDialog& d) {
    d.Command(558);
    d.Command(558);
    EXPECT_TRUE(d.state.Enabled(557));
    EXPECT_EQ(d.state.Text(557), "");
    EXPECT_TRUE(d.Finish(1).Empty());
  });
  // A blank title goes with its record.
  EXPECT_TRUE(Lines("PTIT").empty());
  EXPECT_EQ(Line("FORD").substr(0, 15), "FORD          4");
}

}  // namespace
}  // namespace torval
