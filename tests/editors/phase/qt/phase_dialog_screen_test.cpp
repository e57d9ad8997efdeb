// The phase dialog on a 1366 x 768 screen, with the desktop font sizes users have; the
// dialogs of the workbench placed on their owners.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editors/phase/phase_dialog_ids.h"
#include "editors/phase/phase_editor.h"
#include "editors/phase/qt/phase_dialog.h"
#include "fourier/add_atoms.h"
#include "support/test_support.h"
#include "workbench/command_dispatch.h"
#include "workbench/dialog_answers.h"
#include "workbench/dialog_items.h"
#include "workbench/fourier_peak_dialogs.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/pattern_options_dialog.h"
#include "workbench/project_commands.h"
#include "workbench/screen_layout_check.h"
#include "workbench/window_placement.h"
#include "workbench/workbench_fixture.h"

namespace torval::test {
namespace {

class PhaseDialogScreenTest : public WorkbenchTest {
 protected:
  void TearDown() override {
    QApplication::setFont(font_);
    WorkbenchTest::TearDown();
  }
  QFont font_ = QApplication::font();
};

// The example's phase in the phase dialog, centred on the workbench that fills the screen:
// the dialog stays on the screen and every control shows whole, at the font sizes of the
// usual desktops.
TEST_F(PhaseDialogScreenTest, FitsA1366By768ScreenWithEveryControlWhole) {
  ASSERT_TRUE(WriteFileBytes(scratch_.path() / "work.rec", ReadFileBytes(DataPath("../../examples/quartz/quartz.rec"))));
  const QRect screen(0, 0, 1366, 768);
  MainWindow* frame = g_window_handles.frame;
  for (const int points : {9, 10, 11}) {
    SCOPED_TRACE(std::to_string(points) + " pt");
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(points);
    QApplication::setFont(font);
    frame->setGeometry(screen);
    ResetProjectState();
    g_project_files.project_type = kProjectFile;
    g_project_files.project_dir.Assign(scratch_.path().string() + "/");
    g_project_files.work_file.Assign("work.rec");
    g_project_files.project_file.Assign("project.rec");
    g_editor_requests.current_phase = 1;
    ASSERT_TRUE(ReadPhaseEditorRecords());
    PhaseDialog dialog(frame);
    dialog.show();
    QApplication::processEvents();
    CenterWindow(&dialog, frame);
    QApplication::processEvents();
    ExpectControlsShowWhole(dialog, screen, "phase dialog");
    dialog.hide();
  }
}

std::string Text(QWidget& dialog, int id) { return qobject_cast<QLineEdit*>(FindDialogItem(&dialog, id))->text().toStdString(); }
void Click(QWidget& dialog, int id) { QTest::mouseClick(FindDialogItem(&dialog, id), Qt::LeftButton); }

// A refined PbSO4 project (values with a sign and six decimals, an E-format scale factor)
// opened on the 1366 x 768 screen of the widget tests.
class RefinedProjectTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1366, 768));
    const std::filesystem::path folder = scratch_.path() / "pbso4";
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(WriteFileBytes(folder / "pbso4.rec", ReadFileBytes(DataPath("editors/phase/pbso4_refined.rec"))));
    OpenProjectPath((folder / "pbso4.rec").string());
    ASSERT_FALSE(g_project_files.project_file.IsBlank());
  }
  void TearDown() override {
    ResetProjectFiles();
    WorkbenchTest::TearDown();
  }

  // Presses `key` as a user does, in the notes window of the active frame (a dialog that has
  // closed leaves no window active on the offscreen platform).
  void Press(Qt::Key key) {
    QApplication::setActiveWindow(frame_);
    Notes()->setFocus();
    QTest::keyClick(Notes(), key);
  }
};

// F8 opens the phase editor through the application's handler. Wherever the frame stands (it
// fills the screen, or a settings file has put it lower, ORY=150), every value shows whole from
// its first character, and the dialog stands centred on the frame, inside the screen.
TEST_F(RefinedProjectTest, F8ShowsEveryValueWholeCentredOnTheFrame) {
  for (const QRect& frame : {QRect(0, 0, 1366, 768), QRect(150, 150, 1000, 600), QRect(300, 150, 1000, 618)}) {
    SCOPED_TRACE(std::to_string(frame.x()) + "," + std::to_string(frame.y()));
    frame_->setGeometry(frame);
    QApplication::processEvents();
    AnswererScope answers;
    bool shown = false;
    answers.QueueDialog([&](QDialog& d) {
      shown = true;
      EXPECT_EQ(Text(d, kCellAId), "8.465175");
      EXPECT_EQ(Text(d, kCellCId), "6.955812");
      EXPECT_EQ(Text(d, kFwhmVId), "-0.432921");
      EXPECT_EQ(Text(d, kFwhmVId + 1), "-251.125");
      EXPECT_EQ(Text(d, kScaleId), "0.0001234567");
      EXPECT_EQ(Text(d, kStrainId), "-0.012345");
      ExpectFieldTextsShowWhole(d, "phase editor");
      ExpectCentredOn(d, *frame_, "phase editor");
      Click(d, kCancelButton);
    });
    Press(Qt::Key_F8);
    EXPECT_TRUE(shown);
    EXPECT_EQ(answers.Unanswered(), 0);
  }
}

// Each dialog opens centred on its owner, within the screen: the editors and the dialogs the
// commands open on the frame, the atom and restraint dialogs on the phase editor.
TEST_F(RefinedProjectTest, DialogsOpenCentredOnTheirOwner) {
  frame_->setGeometry(QRect(150, 150, 1000, 600));
  QApplication::processEvents();
  struct Case {
    const char* name;
    std::function<void()> open;
  };
  const auto press = [this](Qt::Key key) { return [this, key] { Press(key); }; };
  PeakAtom atom;
  atom.label.Assign("Q1");
  const std::vector<Case> frame_owned = {
      {"Files", press(Qt::Key_F5)},
      {"Controls", press(Qt::Key_F6)},
      {"Globals", press(Qt::Key_F7)},
      {"Auxiliaries", press(Qt::Key_F12)},
      {"Pattern options", [] { EditPatternOptions(); }},
      {"Add phase", [] { AddPhase(); }},
      {"Fourier peaks", [] { ChooseFourierPeak(); }},
      {"Add Fourier peak", [&atom] { EditFourierPeakAtom(atom); }},
  };
  for (const Case& c : frame_owned) {
    AnswererScope answers;
    bool shown = false;
    answers.QueueDialog([&](QDialog& d) {
      shown = true;
      ExpectCentredOn(d, *frame_, c.name);
      ExpectFieldTextsShowWhole(d, c.name);
    });
    c.open();
    EXPECT_TRUE(shown) << c.name;
  }

  // The phase editor's own dialogs, on the phase editor.
  const std::vector<std::pair<const char*, int>> phase_owned = {
      {"Edit atom", kEditAtomId}, {"Add atom", kAddAtomId}, {"Move/copy atoms", kMoveAtomsId},
      {"Delete atoms", kDeleteAtomsId}, {"Setup restraints", kSetupRestraintsId}};
  AnswererScope answers;
  int shown = 0;
  answers.QueueDialog([&](QDialog& editor) {
    // The editor stands at its place; its dialogs are centred on it, wherever that is.
    editor.move(editor.pos() + QPoint(-120, 40));
    QApplication::processEvents();
    qobject_cast<QListWidget*>(FindDialogItem(&editor, kAtomListId))->setCurrentRow(2);
    for (const auto& [name, button] : phase_owned) {
      answers.QueueDialog([&, name = name](QDialog& d) {
        ++shown;
        ExpectCentredOn(d, editor, name);
        ExpectFieldTextsShowWhole(d, name);
      });
      Click(editor, button);
    }
    Click(editor, kCancelButton);
  });
  Press(Qt::Key_F8);
  EXPECT_EQ(shown, static_cast<int>(phase_owned.size()));
}

// The example refined from the menu, then F8: the phase editor opens on the engine's own
// refined records and shows each value whole.
TEST_F(PhaseDialogScreenTest, F8AfterAMenuRefinementShowsTheRefinedValuesWhole) {
  SetPlotHooks({});
  const std::filesystem::path folder = CopyExampleProject();
  OpenProjectPath((folder / "quartz.rec").string());
  ASSERT_FALSE(g_project_files.project_file.IsBlank());
  DispatchMenuCommand(kCmdRefine);
  ASSERT_TRUE(ReadFileBytes(folder / "%quartz.out").find(" Rp =") != std::string::npos);
  AnswererScope answers;
  bool shown = false;
  answers.QueueDialog([&](QDialog& d) {
    shown = true;
    const std::string a = Text(d, kCellAId);
    EXPECT_EQ(a.substr(0, 4), "4.91") << a;
    EXPECT_GT(a.size(), 5u) << a;  // the refined value, not the example's 4.912
    ExpectFieldTextsShowWhole(d, "phase editor");
    ExpectCentredOn(d, *frame_, "phase editor");
    Click(d, kCancelButton);
  });
  QApplication::setActiveWindow(frame_);
  Notes()->setFocus();
  QTest::keyClick(Notes(), Qt::Key_F8);
  EXPECT_TRUE(shown);
  EXPECT_EQ(answers.Unanswered(), 0);
  ResetProjectFiles();
}

}  // namespace
}  // namespace torval::test
