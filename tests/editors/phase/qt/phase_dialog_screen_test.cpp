// The phase dialog on a 1366 x 768 screen, with the desktop font sizes users have.
#include <QApplication>
#include <QFont>
#include <string>

#include "editors/phase/phase_editor.h"
#include "editors/phase/qt/phase_dialog.h"
#include "support/test_support.h"
#include "workbench/dialog_helpers.h"
#include "workbench/main_window.h"
#include "workbench/screen_layout_check.h"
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

}  // namespace
}  // namespace torval::test
