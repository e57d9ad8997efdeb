// The Controls editor and its list editors through their windows.
#include <QAction>
#include <QListWidget>

#include "editor_windows_fixture.h"

namespace torval::test {
namespace {

using ControlsWindowTest = EditorWindowTest;

TEST_F(ControlsWindowTest, RadiosGreyAndTheBlockIsWritten) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_2210");
    EXPECT_TRUE(Checked(d, 211));
    EXPECT_TRUE(Checked(d, 213));
    EXPECT_TRUE(Checked(d, 216));
    EXPECT_TRUE(Checked(d, 219));
    EXPECT_EQ(Text(d, 237), "20");
    EXPECT_EQ(Text(d, 251), "1.5406");
    EXPECT_FALSE(Enabled(d, 258));  // no restraints
    EXPECT_FALSE(Enabled(d, 247));  // calibration from file
    EXPECT_FALSE(Enabled(d, 230));
    // Voigt with split asymmetry moves to 5-peak and greys split and axial div.
    Click(d, 221);
    EXPECT_FALSE(Enabled(d, 223));
    Click(d, 218);
    EXPECT_TRUE(Checked(d, 220));
    EXPECT_FALSE(Checked(d, 221));
    EXPECT_FALSE(Enabled(d, 221));
    EXPECT_FALSE(Enabled(d, 222));
    Click(d, 212);  // neutrons
    Click(d, 215);  // comparison
    Type(d, 237, "abc");
    Type(d, 257, "0.12345");
    Click(d, 1);
  });
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(Lines("JOBT"), std::vector<std::string>{"JOBT          5    5    1   -1    0    0    0    1"});
  EXPECT_EQ(Lines("RELX"),
            std::vector<std::string>{"RELX          1 0.05 1.00 1.00 1.00 1.00  15.00000   0.02000  90.00000"});
  // Item 8 of RLIM keeps seven of its nine columns.
  ASSERT_EQ(Lines("RLIM").size(), 1u);
  EXPECT_EQ(Lines("RLIM")[0].substr(73), "  0.123");
  EXPECT_EQ(events_, std::vector<std::string>{});
}

TEST_F(ControlsWindowTest, PhaseMenusFollowThePhaseCountAfterOk) {
  g_job_control.phase_count = 1;  // as opening the example left them
  EnablePhaseMenus();
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, 229, "3");
    Click(d, 2);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, 229, "3");
    Click(d, 1);
  });
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_FALSE(frame_->MenuAction(kCmdEditPhase1 + 2)->isEnabled());
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_TRUE(frame_->MenuAction(kCmdEditPhase1 + 2)->isEnabled());
  EXPECT_FALSE(frame_->MenuAction(kCmdEditPhase1 + 3)->isEnabled());
  EXPECT_EQ(Lines("JOBT"), std::vector<std::string>{"JOBT          0    1    3   -1    0    0    0    1"});
}

TEST_F(ControlsWindowTest, ListEditorsChangeTheListsOnlyThroughOk) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Click(d, 232);  // atom types
    EXPECT_EQ(Text(d, 231), "2");
    Click(d, 234);  // regions, cancelled
    EXPECT_EQ(Text(d, 233), "0");
    Click(d, 1);
  });
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_2372");
    EXPECT_EQ(d.windowTitle().toStdString(), "Atom types");
    EXPECT_FALSE(Enabled(d, 375));
    Type(d, 374, "Fe3+");
    Click(d, 376);
    Type(d, 374, "O");
    Click(d, 376);
    auto* list = Item<QListWidget>(d, 373);
    ASSERT_EQ(list->count(), 2);
    // Selecting an entry shows it and enables Change, Insert and Delete.
    list->setCurrentRow(0);
    EXPECT_EQ(Text(d, 374), "Fe");
    EXPECT_TRUE(Enabled(d, 375));
    EXPECT_TRUE(Enabled(d, 378));
    Click(d, 1);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, 392, "12.5");
    Type(d, 393, "10");
    Click(d, 395);
    Click(d, 2);
  });
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(answers.Unused(), 0);
  EXPECT_EQ(Lines("ANOM"), (std::vector<std::string>{"ANOM      Fe           0.00000   0.00000",
                                                     "ANOM      O            0.00000   0.00000"}));
  EXPECT_TRUE(Lines("EXRG").empty());
  EXPECT_EQ(Lines("JOBT"), std::vector<std::string>{"JOBT          0    1    1   -1    0    2    0    1"});
}

TEST_F(ControlsWindowTest, FullListIsRefusedAndCancelWritesNothing) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Click(d, 246);  // polynomial calibration enables "Enter data"
    EXPECT_TRUE(Enabled(d, 247));
    Click(d, 247);
    Click(d, 2);
  });
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_2381");
    for (int k = 1; k <= 11; ++k) {
      Type(d, 383, "1.5");
      Click(d, 385);
    }
    EXPECT_EQ(Item<QListWidget>(d, 382)->count(), 10);
    Click(d, 1);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(answers.Asked().back(), "box: Polynomial coefficients: Too many coefficients");
  EXPECT_EQ(Work(), example_);
}

TEST_F(ControlsWindowTest, ListLinesStandAtTheirTabStops) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Click(d, 234);
    Click(d, 2);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, 392, "20.5");
    Type(d, 393, "21.25");
    Click(d, 395);
    auto* list = Item<QListWidget>(d, 391);
    ASSERT_EQ(list->count(), 1);
    // Tab stops 12 and 55 dialog units: columns 3 and 13 (four units to a character).
    EXPECT_EQ(list->item(0)->text().toStdString(), " 1    20.50 -    21.25");
    Click(d, 1);
  });
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_EQ(Work(), example_);
}

}  // namespace
}  // namespace torval::test
