// The graphics window on a refined project: the Plot commands, the rubber band, the arrow
// keys, the read-out, the paint guards, the options dialog and printing into a PDF file.
#include "workbench/graphics_window.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QRubberBand>
#include <QTest>

#include "editors/dialog_button_ids.h"
#include "plot/graph_view.h"
#include "plot/pattern_data.h"
#include "plot/pattern_fixture.h"
#include "plot/pattern_options_ids.h"
#include "workbench/dialog_answers.h"
#include "workbench/dialog_items.h"
#include "workbench/menu_table.h"
#include "workbench/pattern_options_dialog.h"
#include "workbench/status_bar_text.h"
#include "workbench_fixture.h"

namespace torval::test {
namespace {

// True when no printer is known: the print dialog then prints to a file.
bool NoPrinterKnown() { return QPrinterInfo::availablePrinterNames().isEmpty(); }

// The last three numbers match the pattern that OpenRefinedProject writes: 50 points from 10.0 in
// steps of 0.2 end at 10.0 + 49 * 0.2 = 19.8.
const char* const kRelx = "RELX         20 0.05    1    1    1    1      10.0      0.2      19.8";

// Fixture for tests on a small project written to the scratch directory. The window, the menu
// commands and these tests all work on the same globals, above all g_graph_view, so SetUp and
// TearDown both reset them.
class GraphicsWindowTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    ResetGraphView();
    ResetPatternPlotData();
    ResetHalfwidthPlotData();
    g_graph_view.first_show = 0;
  }
  void TearDown() override {
    // The project's names are cleared while the window still exists; the base class takes down its
    // own part last.
    ResetProjectFiles();
    ResetGraphView();
    WorkbenchTest::TearDown();
  }

  // A refined project of `phases` phases in the scratch directory, opened as the project
  // commands leave it, then Full Pattern.
  void OpenRefinedProject(int phases = 1) {
    // The phase count takes a one-digit place in the record. A count of 10 or more would push the
    // later columns one place to the right.
    const std::string jobt = "JOBT          0    1    " + std::to_string(phases) + "   -1    0    0    0    1";
    std::vector<std::string> records{jobt, kRelx, "RVAL        45    50  120      8.53     12.34      1.50      5.67"};
    for (int p = 1; p <= phases; ++p) {
      records.push_back("PHTI      phase");
      records.push_back("HWTH      0.03 -0.01 0.012");
      records.push_back("PKSH      0.6 0.001");
    }
    records.push_back("END");
    // An ASSERT in this helper returns from the helper only; the calling test would go on with no
    // project open.
    ASSERT_TRUE(WriteFileBytes(scratch_ / "%quartz.par", RecordFileText(records)));
    ASSERT_TRUE(WriteFileBytes(scratch_ / "%quartz.sum", SummaryText(PeakPattern(50, 10.0f, 0.2f, phases))));
    ASSERT_TRUE(WriteFileBytes(scratch_ / "%quartz.fou", ReflectionText({{1, 12.0f}, {1, 15.0f}})));
    ProjectFiles& f = g_project_files;
    // The directory carries its closing slash, while the file names below are given without a
    // directory.
    f.project_dir.Assign(scratch_.path().string() + "/");
    f.base_name.Assign("quartz");
    f.project_file.Assign("quartz.rec");
    f.work_file.Assign("%quartz.par");
    f.summary_file.Assign("%quartz.sum");
    f.fourier_file.Assign("%quartz.fou");
    SetPatternPlotDefaults(phases);
    // Asks the next Full Pattern to read the files. Without it the command shows the data already
    // held, and here none has been read yet.
    g_graph_view.reload = 1;
    EXPECT_EQ(DispatchMenuCommand(kCmdFullPattern), 1);
    // The first paint fills in plot_frame, which PointAt needs. A test that calls PointAt must
    // therefore open the project first.
    Paint();
  }

  GraphicsWindow* Graphics() const { return static_cast<GraphicsWindow*>(g_window_handles.graphics_window); }
  // Paints the window and returns the picture.
  QImage Paint() const { return Graphics()->grab().toImage(); }
  // Counts every pixel that is not pure white, so 0 means a blank window. The tests ask for more
  // than 500 to tell a drawn plot from a few stray marks.
  static int InkPixels(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    }
    return ink;
  }
  // The client point of 2θ `two_theta` at the middle height of the last pattern plot's frame.
  static QPoint PointAt(float two_theta) {
    const GraphView& v = g_graph_view;
    // Places the angle by its share of the visible range. With a range of 10 to 20 and a frame
    // from x = 100 to 600, 15 gives f = 0.5 and x = 100 + 250 = 350; the 0.5 added below rounds to
    // the nearest pixel.
    const double f = (two_theta - v.x_range[0]) / (v.x_range[1] - v.x_range[0]);
    const int x = v.plot_frame[0] + static_cast<int>(f * (v.plot_frame[1] - v.plot_frame[0]) + 0.5);
    // The frame holds its heights with the opposite sign to client coordinates, so the mean of the
    // two is negated.
    return QPoint(x, -(v.plot_frame[2] + v.plot_frame[3]) / 2);
  }
};

TEST_F(GraphicsWindowTest, FullPatternDrawsTheWholePatternInTheWindow) {
  OpenRefinedProject();
  EXPECT_EQ(g_graph_view.plot_kind, kPlotPattern);
  EXPECT_EQ(g_pattern_plot_data.plotted_count, 50);
  // The data end at 19.8, but the range shown is rounded out to whole degrees, hence 20.
  EXPECT_EQ(g_graph_view.x_range, (std::array<float, 2>{10.0f, 20.0f}));
  EXPECT_GT(g_graph_view.plot_frame[1], g_graph_view.plot_frame[0]);
  EXPECT_GT(InkPixels(Paint()), 500);
}

TEST_F(GraphicsWindowTest, AFailedReloadLeavesTheWindowBlankInsteadOfTheOldPattern) {
  OpenRefinedProject();
  ASSERT_GT(InkPixels(Paint()), 500);
  // A new run asked for a reload, and its summary file is unreadable.
  ASSERT_TRUE(WriteFileBytes(scratch_ / "%quartz.sum", " 10.000     abc\r\n 10.200     100     100    100\r\n"));
  g_graph_view.reload = 1;
  // The command still counts as handled when the read fails; the failure shows in the notes and in
  // the blank window.
  EXPECT_EQ(DispatchMenuCommand(kCmdFullPattern), 1);
  EXPECT_TRUE(NotesHold("Error reading sumfile line 1"));
  EXPECT_EQ(InkPixels(Paint()), 0);
}

TEST_F(GraphicsWindowTest, PaintDrawsNothingUnderTheEditLockOrWithoutAProject) {
  OpenRefinedProject();
  g_graph_view.edit_lock = 1;
  EXPECT_EQ(InkPixels(Paint()), 0);
  // The lock is lifted before the project name is cleared, so that the second blank picture can
  // only come from the missing project.
  g_graph_view.edit_lock = 0;
  g_project_files.project_file.Clear();
  EXPECT_EQ(InkPixels(Paint()), 0);
}

TEST_F(GraphicsWindowTest, ArrowKeysMoveTheRangeUnlessAnEditorRuns) {
  OpenRefinedProject();
  QTest::keyClick(Graphics(), Qt::Key_Down);
  // Down cuts a fifth of the width from each side: the range of 10 to 20 is 10 wide and becomes 12
  // to 18.
  EXPECT_EQ(g_graph_view.x_range, (std::array<float, 2>{12.0f, 18.0f}));
  Paint();  // drawn, and rounded out to the data's whole degrees
  QTest::keyClick(Graphics(), Qt::Key_Right);
  // Right moves on by one full width: 12 to 18 is 6 wide, so the next range is 18 to 24, even
  // though the data end before 20.
  EXPECT_EQ(g_graph_view.x_range, (std::array<float, 2>{18.0f, 24.0f}));
  g_graph_view.edit_lock = 1;
  QTest::keyClick(Graphics(), Qt::Key_Left);
  EXPECT_EQ(g_graph_view.x_range, (std::array<float, 2>{18.0f, 24.0f}));
}

TEST_F(GraphicsWindowTest, RubberBandZoomsToItsTwoThetaEdges) {
  OpenRefinedProject();
  // The second point lies 20 pixels lower so that the band has a height as well as a width.
  const QPoint from = PointAt(12.1f), to = PointAt(14.9f) + QPoint(0, 20);
  QTest::mousePress(Graphics(), Qt::LeftButton, Qt::NoModifier, from);
  // Built by hand so that the event says the left button is held during the move, which is what
  // makes it a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), Graphics()->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(Graphics(), &move);
  EXPECT_TRUE(Graphics()->Dragging());
  EXPECT_TRUE(Graphics()->RubberBand()->isVisible());
  EXPECT_EQ(Graphics()->RubberBand()->geometry(), QRect(from, to).normalized());
  QTest::mouseRelease(Graphics(), Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_FALSE(Graphics()->RubberBand()->isVisible());
  // Release only stores the corners, in the order they were dragged. The range changes at the next
  // paint, which also clears the rectangle so that the zoom is not applied twice.
  EXPECT_EQ(g_graph_view.zoom_rect, (std::array<int, 4>{from.x(), from.y(), to.x(), to.y()}));
  Paint();
  // The edges round outwards to whole degrees: 12.1 goes down to 12 and 14.9 up to 15.
  EXPECT_EQ(g_graph_view.x_range, (std::array<float, 2>{12.0f, 15.0f}));
  EXPECT_EQ(g_graph_view.zoom_rect, (std::array<int, 4>{}));

  // Full Pattern (no reload asked for) undoes the zoom without reading a file.
  std::filesystem::remove(scratch_ / "%quartz.sum");
  EXPECT_EQ(DispatchMenuCommand(kCmdFullPattern), 1);
  Paint();
  EXPECT_EQ(g_graph_view.x_range, (std::array<float, 2>{10.0f, 20.0f}));
}

TEST_F(GraphicsWindowTest, ReadOutFollowsThePointerAfterTheMoveThatEndsAClick) {
  OpenRefinedProject();
  const QPoint at = PointAt(15.0f);
  std::string two_theta, counts;
  PatternReadOutTexts(at.x(), at.y(), two_theta, counts);
  // Twenty blanks are the answer for a point with no read-out. Ruling them out here keeps the
  // later comparison from passing on two empty texts.
  ASSERT_NE(two_theta, std::string(20, ' '));
  QTest::mouseClick(Graphics(), Qt::LeftButton, Qt::NoModifier, at);  // repaints, range unchanged
  Paint();
  EXPECT_EQ(g_graph_view.x_range, (std::array<float, 2>{10.0f, 20.0f}));
  QTest::mouseMove(Graphics(), at);
  EXPECT_EQ(TrimRight(StatusBarText(5)), "");  // the first move after the click shows nothing
  // One pixel aside and back makes a real move that ends on the same point, so the texts fetched
  // above are the ones to expect.
  QTest::mouseMove(Graphics(), at + QPoint(1, 0));
  QTest::mouseMove(Graphics(), at);
  EXPECT_EQ(StatusBarText(5), std::string(TrimRight(two_theta)));
  EXPECT_EQ(StatusBarText(7), std::string(TrimRight(counts)));
  // Outside the frame both parts are blank.
  QTest::mouseMove(Graphics(), QPoint(2, 2));
  EXPECT_EQ(TrimRight(StatusBarText(5)), "");
  EXPECT_EQ(TrimRight(StatusBarText(7)), "");
}

TEST_F(GraphicsWindowTest, PatternOptionsDialogEditsBitsAndPhaseSwitches) {
  // With three phases, only the first three of the ten phase boxes are enabled, and they start
  // ticked.
  OpenRefinedProject(3);
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Pattern plot options");
    const auto box = [&](int id) { return dialog.findChild<QCheckBox*>(DialogItemName(id)); };
    EXPECT_TRUE(box(kIdRawData)->isChecked());
    EXPECT_FALSE(box(kIdSum)->isChecked());
    for (int p = 1; p <= 10; ++p) {
      EXPECT_EQ(box(kIdPhase1 + p - 1)->isEnabled(), p <= 3) << p;
      EXPECT_EQ(box(kIdPhase1 + p - 1)->isChecked(), p <= 3) << p;
    }
    // Unticks phase 2. The marks count from 1, so the result is checked in phase_marks[2].
    QTest::mouseClick(box(kIdPhase1 + 1), Qt::LeftButton);
    QTest::mouseClick(box(kIdBackground), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QWidget*>(DialogItemName(kOkButton)), Qt::LeftButton);
  });
  EXPECT_EQ(DispatchMenuCommand(kCmdPatternOptions), 1);
  EXPECT_EQ(answers.Unanswered(), 0);
  // The options are a sum of bits, here 16 + 4 + 1 = 21. The phase boxes are kept apart from it,
  // in phase_marks.
  EXPECT_EQ(g_graph_view.pattern_options, 21);
  EXPECT_EQ(g_graph_view.phase_marks[2], 0);
  // Hiding a phase in the plot leaves the project's own phase count alone.
  EXPECT_EQ(g_job_control.phase_count, 3);

  // Cancel stores nothing.
  answers.QueueDialog([](QDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QCheckBox*>(DialogItemName(kIdRawData)), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QWidget*>(DialogItemName(kCancelButton)), Qt::LeftButton);
  });
  EXPECT_EQ(DispatchMenuCommand(kCmdPatternOptions), 1);
  EXPECT_EQ(g_graph_view.pattern_options, 21);
}

TEST_F(GraphicsWindowTest, HalfwidthCommandShowsTheHalfwidthPlot) {
  OpenRefinedProject(2);
  EXPECT_EQ(DispatchMenuCommand(kCmdHalfwidth), 1);
  EXPECT_EQ(g_graph_view.plot_kind, kPlotHalfwidth);
  EXPECT_GT(InkPixels(Paint()), 500);
  // The count matches the two phases of the project, each of which was written with its own HWTH
  // record.
  EXPECT_EQ(g_halfwidth_plot_data.phase_count, 2);
}

TEST_F(GraphicsWindowTest, PrintsIntoAPdfFileAndReportsAFailedJob) {
  OpenRefinedProject();
  const std::string pdf = (scratch_ / "graphics.pdf").string();
  struct Case {
    std::string output;
    int result;
  };
  // The good path runs first, so its check finds no failure line in the notes. The second path
  // lies in a directory that does not exist, which makes the job fail after the dialog was
  // accepted.
  for (const Case& c : {Case{pdf, 1}, Case{(scratch_ / "no" / "such" / "dir.pdf").string(), 0}}) {
    SCOPED_TRACE(c.output);
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& dialog) {
      auto* print = qobject_cast<QPrintDialog*>(&dialog);
      ASSERT_NE(print, nullptr);
      print->printer()->setOutputFormat(QPrinter::PdfFormat);
      print->printer()->setOutputFileName(QString::fromStdString(c.output));
      // As Print in the dialog, without the dialog's own printer choice taking over again.
      dialog.done(QDialog::Accepted);
    });
    EXPECT_EQ(PrintGraphics(frame_), c.result);
    EXPECT_EQ(NotesHold("Printing failed"), c.result == 0);
  }
  EXPECT_EQ(ReadFileBytes(pdf).substr(0, 4), "%PDF");
  // Checked after both jobs: the flag must drop back to 0 after a failed one too.
  EXPECT_EQ(g_graph_view.printing, 0);
  // Cancelled in the print dialog: nothing printed, no message.
  AnswererScope answers;
  answers.QueueDialog([](QDialog& dialog) { dialog.reject(); });
  // The result is 0 here as for a failed job, so a caller cannot tell the two apart by the return
  // value.
  EXPECT_EQ(PrintGraphics(frame_), 0);
}

// Print > Print to File proposes the project's directory and a name after the project and the
// view; the job keeps its name.
TEST_F(GraphicsWindowTest, PrintToPdfProposesTheProjectsDirectoryAndView) {
  OpenRefinedProject();
  frame_->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Graphics()->parentWidget()));
  // The proposed name is the base name, a blank and the word for the view, placed in project_dir.
  const std::string pdf = (scratch_ / "quartz pattern.pdf").string();
  AnswererScope answers;
  answers.QueueDialog([&](QDialog& dialog) {
    auto* print = qobject_cast<QPrintDialog*>(&dialog);
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->printer()->docName(), QStringLiteral("KOVALDIS Graphic"));
    // This field belongs to Qt's own print dialog and is found by the object name Qt gives it.
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->text().toStdString(), pdf);
    dialog.accept();  // as the dialog's Print button: the proposed file when no printer is chosen
  });
  frame_->MenuAction(kCmdPrint)->trigger();
  EXPECT_EQ(answers.Unanswered(), 0);
  // With a printer known, the job may go to that printer instead, so the file is looked for only
  // when there is none.
  if (NoPrinterKnown()) {
    EXPECT_EQ(ReadFileBytes(pdf).substr(0, 4), "%PDF");
  }
}

TEST_F(GraphicsWindowTest, TheGraphicsWindowCannotBeClosed) {
  auto* sub = qobject_cast<QMdiSubWindow*>(Graphics()->parentWidget());
  ASSERT_NE(sub, nullptr);
  frame_->MdiArea()->setActiveSubWindow(sub);
  // Tries both ways of closing: Ctrl+F4, the usual key for a subwindow, and a direct close.
  // Pending events then run, so that a close or delete still waiting would take effect before the
  // checks.
  QTest::keyClick(sub, Qt::Key_F4, Qt::ControlModifier);
  sub->close();
  QApplication::processEvents();
  EXPECT_TRUE(sub->isVisible());
  EXPECT_NE(g_window_handles.graphics_window, nullptr);
}

}  // namespace
}  // namespace torval::test
