#include "workbench/fourier_commands.h"

#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QFontMetrics>
#include <QStyle>
#include <QTest>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "editors/dialog_button_ids.h"
#include "fourier/fourier_synthesis.h"
#include "fourier/map_panel.h"
#include "fourier/peak_dialog_ids.h"
#include "plot/fourier_map_plot.h"
#include "plot/graph_view.h"
#include "plot/graphics_paint.h"
#include "project/project.h"
#include "screen_layout_check.h"
#include "workbench/dialog_answers.h"
#include "workbench/dialog_items.h"
#include "workbench/fourier_map_panel.h"
#include "workbench/main_window.h"
#include "workbench/menu_table.h"
#include "workbench/project_commands.h"
#include "workbench/window_placement.h"
#include "workbench_fixture.h"

namespace torval {
namespace {

class StructureViewTest : public test::WorkbenchTest {};

TEST_F(StructureViewTest, TheViewerGetsTheCifFileAsOneArgumentFromAPathWithBlanks) {
  // The fixture's scratch directory is current: the project directory.
  const std::filesystem::path here = std::filesystem::current_path();
  ASSERT_TRUE(test::WriteFileBytes(here / "%quartz.par", test::ReadFileBytes(test::DataPath("reports/quartz_refined.par"))));
  std::filesystem::create_directory(here / "my viewer");
  const std::filesystem::path viewer = here / "my viewer" / "show cif";
  ASSERT_TRUE(test::WriteFileBytes(viewer, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\nexit 3\n"));
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  ASSERT_TRUE(g_project_files.work_file.Assign("%quartz.par"));
  ASSERT_TRUE(g_project_files.base_name.Assign("quartz"));
  ASSERT_TRUE(g_app_settings.viewer_program.Assign(viewer.string()));
  EXPECT_EQ(ShowStructureView(), 3);
  EXPECT_EQ(test::ReadFileBytes(here / "my viewer" / "args"), (here / "%quartz.cif").string() + "|");
  EXPECT_TRUE(test::ReadFileBytes(here / "%quartz.cif").starts_with("data_global\n"));
}

TEST_F(StructureViewTest, NoViewerStartsWhenTheCifCannotBeWritten) {
  const std::filesystem::path here = std::filesystem::current_path();
  ASSERT_TRUE(test::WriteFileBytes(here / "viewer", "#!/bin/sh\ntouch started\n"));
  std::filesystem::permissions(here / "viewer", std::filesystem::perms::owner_all);
  ASSERT_TRUE(g_project_files.work_file.Assign("%missing.par"));
  ASSERT_TRUE(g_project_files.base_name.Assign("missing"));
  ASSERT_TRUE(g_app_settings.viewer_program.Assign((here / "viewer").string()));
  EXPECT_EQ(ShowStructureView(), 1);
  EXPECT_FALSE(std::filesystem::exists(here / "started"));
}

// A project whose last Fourier synthesis (of a trigonal quartz-like structure) left its map
// file, with the Fourier commands registered and the graphics window shown.
class PlotMapsTest : public test::WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    ResetGraphView();
    ResetMapViewRequest();
    g_graph_view.first_show = 0;
    RegisterFourierCommands();
    const std::filesystem::path here = std::filesystem::current_path();
    for (const char* ext : {".par", ".fou"}) {
      ASSERT_TRUE(test::WriteFileBytes(here / (std::string("%quartz") + ext),
                                       test::ReadFileBytes(test::DataPath(std::string("fourier/p3221") + ext))));
    }
    ProjectFiles& f = g_project_files;
    f.project_dir.Assign(here.string() + "/");
    f.base_name.Assign("quartz");
    f.project_file.Assign("quartz.rec");
    f.work_file.Assign("%quartz.par");
    f.fourier_file.Assign("%quartz.fou");
  }
  void TearDown() override {
    SetFourierMapPainter(nullptr);
    ResetProjectFiles();
    ResetGraphView();
    WorkbenchTest::TearDown();
  }

  static QWidget* Graphics() { return g_window_handles.graphics_window; }
  // Puts the frame window with its decorations on `outer` (screen coordinates), its children
  // tiled, and waits until the window system shows it there. A frame asked to stand beyond the
  // screen's left or top edge may be shown up to its decorations' width further in (the
  // offscreen platform keeps it that far in); it is then taken where it is shown.
  static void PlaceFrame(const QRect& outer) {
    MainWindow* frame = g_window_handles.frame;
    QMargins decorations;
    ASSERT_TRUE(QTest::qWaitFor([&] { return KnownDecorations(*frame, decorations); }, test::kWindowSystemDeadlineMs));
    frame->setGeometry(outer.marginsRemoved(decorations));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto shown_there = [&] {
      const QRect shown = test::FrameOnScreen(*frame);
      const int dx = shown.left() - outer.left(), dy = shown.top() - outer.top();
      const int dx_allowed = outer.left() < screen.left() ? decorations.left() : 0;
      const int dy_allowed = outer.top() < screen.top() ? decorations.top() : 0;
      return shown.size() == outer.size() && dx >= 0 && dx <= dx_allowed && dy >= 0 && dy <= dy_allowed;
    };
    ASSERT_TRUE(QTest::qWaitFor(shown_there, test::kWindowSystemDeadlineMs))
        << "asked for " << test::Describe(outer) << ", shown at " << test::Describe(test::FrameOnScreen(*frame));
    frame->TileChildren(true);
    QApplication::processEvents();
  }
  static FourierMapPanel* Panel() { return qobject_cast<FourierMapPanel*>(g_window_handles.modeless_dialog); }
  // Paints the window as the screen would and lets the paint's follow-up run.
  static QImage PaintAndSettle() {
    const QImage image = Graphics()->grab().toImage();
    QApplication::processEvents();
    QApplication::processEvents();
    return image;
  }
  static int InkPixels(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    }
    return ink;
  }
};

TEST_F(PlotMapsTest, PlotMapsShowsTheMapWithItsPanelAndNextStepsToTheNextSection) {
  ASSERT_EQ(ComputeFourierSynthesis("%quartz.par", "%quartz.fou", "quartz"), 0);
  ASSERT_EQ(DispatchMenuCommand(kCmdPlotMaps), 1);
  EXPECT_EQ(g_graph_view.plot_kind, kPlotFourierMap);
  EXPECT_EQ(g_map_view_request.projection, 3);
  EXPECT_EQ(g_map_view_request.section, 1);
  const QImage first = PaintAndSettle();
  EXPECT_GT(InkPixels(first), 500);
  ASSERT_NE(Panel(), nullptr);
  EXPECT_TRUE(Panel()->isVisible());
  // Beside the graphics window: its right edge on the window's (visible) right edge.
  const QWidget* frame = Graphics()->parentWidget();
  EXPECT_NEAR(Panel()->frameGeometry().right(), frame->mapToGlobal(QPoint(frame->width() - 1, 0)).x(), 3);
  EXPECT_NEAR(Panel()->frameGeometry().top(), frame->mapToGlobal(QPoint(0, 23)).y(), 3);

  QTest::mouseClick(Panel()->findChild<QPushButton*>(DialogItemName(kMapPanelNext)), Qt::LeftButton);
  EXPECT_EQ(Panel(), nullptr);  // closed by the command; the repaint opens a fresh one
  const QImage second = PaintAndSettle();
  EXPECT_EQ(g_map_view_request.section, 2);
  EXPECT_NE(first, second);
  ASSERT_NE(Panel(), nullptr);
  EXPECT_TRUE(Panel()->isVisible());
}

TEST_F(PlotMapsTest, WithoutAMapFileNothingChangesAndNoPanelOpens) {
  g_graph_view.plot_kind = kPlotHalfwidth;
  ASSERT_EQ(DispatchMenuCommand(kCmdPlotMaps), 1);
  EXPECT_TRUE(NotesHold(" Error opening plotfile "));
  EXPECT_EQ(g_graph_view.plot_kind, kPlotHalfwidth);
  PaintAndSettle();
  EXPECT_EQ(Panel(), nullptr);
}

TEST_F(PlotMapsTest, AnotherPlotOrAMoveOfTheWindowClosesThePanel) {
  ASSERT_EQ(ComputeFourierSynthesis("%quartz.par", "%quartz.fou", "quartz"), 0);
  ASSERT_EQ(DispatchMenuCommand(kCmdPlotMaps), 1);
  PaintAndSettle();
  ASSERT_NE(Panel(), nullptr);
  // A repaint of the map keeps the open panel.
  QPointer<FourierMapPanel> open = Panel();
  PaintAndSettle();
  EXPECT_EQ(Panel(), open.data());

  // Moving the window closes it; the next paint of the map opens it in the new place.
  QWidget* frame = Graphics()->parentWidget();
  frame->move(frame->pos() + QPoint(7, 5));
  QApplication::processEvents();
  EXPECT_EQ(Panel(), nullptr);
  EXPECT_TRUE(open.isNull());
  PaintAndSettle();
  ASSERT_NE(Panel(), nullptr);

  // The close box leaves the map drawn and the panel closed.
  Panel()->reject();
  PaintAndSettle();
  EXPECT_EQ(Panel(), nullptr);
  ASSERT_EQ(DispatchMenuCommand(kCmdPlotMaps), 1);
  PaintAndSettle();
  ASSERT_NE(Panel(), nullptr);

  // A paint of another plot closes it, and no panel comes back.
  g_graph_view.plot_kind = kPlotHalfwidth;
  PaintAndSettle();
  EXPECT_EQ(Panel(), nullptr);
}

// The panel on the screen: at the default size of the workbench and on a 1366 x 768 screen,
// with the graphics window tiled and maximised, every control of the panel shows whole, the
// panel stays in the workspace and leaves the graphics window's title bar with its buttons
// uncovered.
TEST_F(PlotMapsTest, ThePanelShowsWholeAndLeavesTheTitleBarFree) {
  ASSERT_EQ(ComputeFourierSynthesis("%quartz.par", "%quartz.fou", "quartz"), 0);
  MainWindow* frame = g_window_handles.frame;
  struct Case {
    const char* what;
    QSize size;  // of the frame window; empty: the default
    bool maximised;
  };
  const Case cases[] = {{"default size", QSize(), false},
                        {"1366 x 768, tiled", QSize(1366, 768), false},
                        {"1366 x 768, maximised", QSize(1366, 768), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.size.isValid()) {
      // The frame window with its decorations fills the screen.
      const QRect outer = frame->frameGeometry(), inner = frame->geometry();
      frame->setGeometry(QRect(QPoint(0, 0), c.size)
                             .marginsRemoved(QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                      outer.right() - inner.right(), outer.bottom() - inner.bottom())));
    }
    frame->TileChildren(true);
    auto* sub = qobject_cast<QMdiSubWindow*>(Graphics()->parentWidget());
    ASSERT_NE(sub, nullptr);
    if (c.maximised) sub->showMaximized();
    QApplication::processEvents();
    const QRect screen = c.size.isValid() ? QRect(QPoint(0, 0), c.size) : frame->frameGeometry();
    ASSERT_EQ(DispatchMenuCommand(kCmdPlotMaps), 1);
    PaintAndSettle();
    ASSERT_NE(Panel(), nullptr);
    ASSERT_TRUE(Panel()->isVisible());
    test::ExpectControlsShowWhole(*Panel(), screen, c.what);
    // Room for the caption, set in bold, beside the icon, three buttons and the margins a
    // window manager may give the title bar, each about a title-bar button wide.
    QFont caption = QApplication::font("QMdiSubWindowTitleBar");
    caption.setBold(true);
    const int button = Panel()->style()->pixelMetric(QStyle::PM_TitleBarButtonSize, nullptr, Panel());
    EXPECT_GE(Panel()->width(), QFontMetrics(caption).horizontalAdvance(Panel()->windowTitle()) + 5 * button);
    const QRect panel = Panel()->frameGeometry();
    EXPECT_TRUE(test::GlobalRect(*g_window_handles.mdi_client).contains(panel));
    if (!c.maximised) {
      const QRect client = test::GlobalRect(*Graphics());
      const QRect title(test::GlobalRect(*sub).topLeft(), QPoint(test::GlobalRect(*sub).right(), client.top() - 1));
      EXPECT_GT(title.height(), 0);
      EXPECT_FALSE(panel.intersects(title)) << "title bar " << title.y() << "-" << title.bottom() << ", panel from "
                                            << panel.y();
    }
    CloseFourierMapPanel();
    if (c.maximised) sub->showNormal();
  }
}

// Print on the panel prints the section and brings the panel back where it was: its frame
// from the top of the graphics window's client area down, its title bar and its bottom inside
// the workspace, on the default workbench and on a 1366 x 768 screen. A window system may
// frame the panel some time after it is shown (X11 with a window manager), so each place is
// waited for a while.
TEST_F(PlotMapsTest, ThePanelComesBackWhereItWasAfterPrinting) {
  ASSERT_EQ(ComputeFourierSynthesis("%quartz.par", "%quartz.fou", "quartz"), 0);
  MainWindow* frame = g_window_handles.frame;
  const auto placed_below_the_title_bar = [] {
    return Panel() != nullptr && test::ShownOnScreen(*Panel()) &&
           test::FrameOnScreen(*Panel()).top() == test::GlobalRect(*Graphics()).top() &&
           test::GlobalRect(*g_window_handles.mdi_client).contains(test::FrameOnScreen(*Panel()));
  };
  for (const bool small_screen : {false, true}) {
    SCOPED_TRACE(small_screen ? "1366 x 768" : "default size");
    if (small_screen) {
      ASSERT_NO_FATAL_FAILURE(PlaceFrame(QRect(0, 0, 1366, 768)));
    } else {
      frame->TileChildren(true);
      QApplication::processEvents();
    }
    ASSERT_EQ(DispatchMenuCommand(kCmdPlotMaps), 1);
    PaintAndSettle();
    ASSERT_TRUE(QTest::qWaitFor(placed_below_the_title_bar, test::kWindowSystemDeadlineMs))
        << "panel " << (Panel() != nullptr ? test::Describe(test::FrameOnScreen(*Panel())) : "closed") << ", client area "
        << test::Describe(test::GlobalRect(*Graphics())) << ", workspace "
        << test::Describe(test::GlobalRect(*g_window_handles.mdi_client));
    const QRect placed = test::FrameOnScreen(*Panel());

    const std::filesystem::path pdf = std::filesystem::current_path() / "map.pdf";
    std::filesystem::remove(pdf);
    AnswererScope answers;
    answers.QueueDialog([&pdf](QDialog& dialog) {
      auto* print = qobject_cast<QPrintDialog*>(&dialog);
      ASSERT_NE(print, nullptr);
      print->printer()->setOutputFormat(QPrinter::PdfFormat);
      print->printer()->setOutputFileName(QString::fromStdString(pdf.string()));
      dialog.done(QDialog::Accepted);
    });
    QTest::mouseClick(Panel()->findChild<QPushButton*>(DialogItemName(kMapPanelPrint)), Qt::LeftButton);
    EXPECT_EQ(Panel(), nullptr);  // closed by the command; the print's paint opens a fresh one
    PaintAndSettle();
    EXPECT_EQ(test::ReadFileBytes(pdf).substr(0, 4), "%PDF");
    static_cast<void>(QTest::qWaitFor(
        [&placed] { return Panel() != nullptr && test::ShownOnScreen(*Panel()) && test::FrameOnScreen(*Panel()) == placed; },
        test::kWindowSystemDeadlineMs));
    ASSERT_NE(Panel(), nullptr);
    EXPECT_TRUE(Panel()->isVisible());
    EXPECT_EQ(test::FrameOnScreen(*Panel()), placed);
    EXPECT_TRUE(placed_below_the_title_bar());
    CloseFourierMapPanel();
  }
}

// The main window dragged partly off the screen: the panel, placed beside the graphics window,
// is moved into the screen's available area as far as needed, so that all of it, Next and
// Previous included, can be reached; its controls show whole there. Beyond the right edge it
// keeps its top below the graphics window's title bar and ends at the screen's right edge;
// beyond the left or the top edge (the graphics window's right edge, or its top, off the
// screen) it starts at the screen's left edge, or its top.
TEST_F(PlotMapsTest, ThePanelStaysOnTheScreenWithTheMainWindowPartlyOffIt) {
  ASSERT_EQ(ComputeFourierSynthesis("%quartz.par", "%quartz.fou", "quartz"), 0);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* what;
    QRect frame;  // the main window's, decorations included
  };
  const Case cases[] = {
      {"beyond the right edge", QRect(QPoint(600, 0), QPoint(1501, 724))},
      {"beyond the bottom edge", QRect(QPoint(100, 400), QPoint(1001, 1124))},
      {"beyond the right and bottom edges", QRect(QPoint(700, 300), QPoint(1601, 1024))},
      {"beyond the left edge", QRect(QPoint(-841, 0), QPoint(60, 724))},
      {"beyond the top edge", QRect(QPoint(100, -550), QPoint(1001, 174))},
      {"beyond the left and top edges", QRect(QPoint(-841, -550), QPoint(60, 174))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(PlaceFrame(c.frame));
    ASSERT_EQ(DispatchMenuCommand(kCmdPlotMaps), 1);
    PaintAndSettle();
    const auto on_the_screen = [&area] {
      return Panel() != nullptr && test::ShownOnScreen(*Panel()) && area.contains(test::FrameOnScreen(*Panel()));
    };
    static_cast<void>(QTest::qWaitFor(on_the_screen, test::kWindowSystemDeadlineMs));
    ASSERT_NE(Panel(), nullptr);
    const QRect panel = test::FrameOnScreen(*Panel());
    EXPECT_TRUE(area.contains(panel)) << "panel at " << test::Describe(panel) << ", screen "
                                      << test::Describe(area);
    for (const int id : {kMapPanelNext, kMapPanelPrevious}) {
      const QWidget* button = Panel()->findChild<QPushButton*>(DialogItemName(id));
      ASSERT_NE(button, nullptr);
      EXPECT_TRUE(area.contains(test::GlobalRect(*button))) << test::Describe(*button);
    }
    test::ExpectControlsShowWhole(*Panel(), area, c.what);
    if (c.frame.right() > area.right() && c.frame.bottom() <= area.bottom()) {
      EXPECT_EQ(panel.right(), area.right());
      EXPECT_EQ(panel.top(), test::GlobalRect(*Graphics()).top());
    }
    if (c.frame.left() < area.left()) {
      EXPECT_EQ(panel.left(), area.left());
    }
    if (c.frame.top() < area.top()) {
      EXPECT_EQ(panel.top(), area.top());
    }
    CloseFourierMapPanel();
  }
}

// The record lines of a file, without their line ends and trailing blanks.
std::vector<std::string> FileLines(const std::filesystem::path& path) {
  return test::TrimmedLines(test::ReadFileBytes(path));
}

std::vector<std::string> WithKeyword(const std::vector<std::string>& lines, const std::string& keyword) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.compare(0, 4, keyword) == 0) out.push_back(line);
  }
  return out;
}

// The refined example after Fourier (its peak file written), a line of the user's own beyond
// PHNA's count, Add Peaks and Distances (the peak lines appended to the working copy as XYZ
// records) and Fourier > Add Atoms of the first peak, all from the menu with the dialogs
// answered: the working copy holds the atom records the PHNA count says, the atoms it held keep
// their record texts, the new atom's record has the atom layout (five decimals and the site
// integers of its position), the appended peak lines have gone with it and the user's line
// stays. The next run names no peak line as not read; Add Peaks and Distances brings back the
// peaks not used.
class AddAtomsCommandTest : public test::WorkbenchTest {
 protected:
  void TearDown() override {
    ResetProjectFiles();
    WorkbenchTest::TearDown();
  }
};

TEST_F(AddAtomsCommandTest, AfterAddPeaksItWritesTheCountedAtomsAndTakesOutThePeakLines) {
  SetPlotHooks({});
  const std::filesystem::path folder = CopyExampleProject();
  const std::filesystem::path editor = scratch_ / "editor.sh";
  ASSERT_TRUE(test::WriteFileBytes(editor, "#!/bin/sh\nexit 0\n"));
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  g_app_settings.editor_program.Assign(editor.string());
  OpenProjectPath((folder / "quartz.rec").string());
  ASSERT_FALSE(g_project_files.project_file.IsBlank());
  DispatchMenuCommand(kCmdRefine);
  DispatchMenuCommand(kCmdFourier);
  const std::vector<std::string> peaks = FileLines(folder / "%quartz.prm");
  ASSERT_GE(peaks.size(), 2u);
  const std::string users_line = "XYZ       S        1  0.30000  0.30000  0.30000  0.10000  1.00000  1  0  0  0";
  const std::filesystem::path work = folder / "%quartz.par";
  ASSERT_TRUE(test::WriteFileBytes(work, test::ReadFileBytes(work) + users_line + "\r\n"));
  DispatchMenuCommand(kCmdAddPeaksAndDistances);
  const std::vector<std::string> before = FileLines(work);
  const std::vector<std::string> before_xyz = WithKeyword(before, "XYZ ");
  ASSERT_EQ(before_xyz.size(), 3 + peaks.size());

  const auto add_first_peak = [] {
    AnswererScope answers;
    answers.QueueDialog([](QDialog& dialog) {
      dialog.findChild<QListWidget*>(DialogItemName(kPeakListId))->setCurrentRow(0);
      QTest::mouseClick(dialog.findChild<QPushButton*>(DialogItemName(kOkButton)), Qt::LeftButton);
    });
    answers.QueueDialog([](QDialog& dialog) {
      QTest::mouseClick(dialog.findChild<QPushButton*>(DialogItemName(kOkButton)), Qt::LeftButton);
    });
    DispatchMenuCommand(kCmdAddAtoms);
    EXPECT_EQ(answers.Unanswered(), 0);
  };
  add_first_peak();
  EXPECT_TRUE(NotesHold("One atom added to phase 1"));
  const std::vector<std::string> after = FileLines(work);

  ASSERT_EQ(WithKeyword(after, "PHNA").size(), 1u);
  EXPECT_EQ(WithKeyword(after, "PHNA")[0].substr(0, 15), "PHNA          3");
  // The atoms have no betas and no beta codewords: neither BETA nor CBET is written.
  EXPECT_TRUE(WithKeyword(after, "BETA").empty());
  EXPECT_TRUE(WithKeyword(after, "CBET").empty());
  for (const std::string keyword : {"CXYZ"}) {
    const std::vector<std::string> lines = WithKeyword(after, keyword);
    EXPECT_EQ(lines.size(), 3u) << keyword;
    // Si and O keep the lines they were read from.
    const std::vector<std::string> old = WithKeyword(before, keyword);
    for (std::size_t k = 0; k < std::min<std::size_t>(2, std::min(old.size(), lines.size())); ++k) {
      EXPECT_EQ(lines[k], old[k]) << keyword << " " << k;
    }
  }
  // The new atom: label, type 1, x, y, z of the peak with five decimals, occupancy 0.1, B 1,
  // and the site integers of a general position (count 1, nothing fixed), in the atom record's
  // columns; then the user's line, and no peak line.
  const std::string& peak = peaks[0];
  std::string expected = "XYZ       " + peak.substr(10, 4) + "     1";
  for (int k = 0; k < 5; ++k) {
    std::string value = peak.substr(20 + 10 * static_cast<std::size_t>(k), 10);
    value = value.substr(value.find_first_not_of(' ')) + "0";
    expected += std::string(9 - value.size(), ' ') + value;
  }
  expected += "  1  0  0  0";
  EXPECT_EQ(WithKeyword(after, "XYZ "), (std::vector<std::string>{before_xyz[0], before_xyz[1], expected, users_line}));
  // Every other record keeps its text and its place.
  const auto others = [](const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      const std::string k = line.substr(0, 4);
      if (k != "PHNA" && k != "XYZ " && k != "BETA" && k != "CXYZ" && k != "CBET") out.push_back(line);
    }
    return out;
  };
  EXPECT_EQ(others(after), others(before));
  const std::vector<std::string> left = FileLines(folder / "%quartz.prm");
  EXPECT_EQ(left.size(), peaks.size() - 1);

  // The run (after Update) names the user's line, and no peak line, as not read.
  {
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(1);  // Update the project file first
    DispatchMenuCommand(kCmdRefine);
    EXPECT_EQ(answers.Unanswered(), 0);
  }
  const std::string listing = test::ReadFileBytes(folder / "%quartz.out");
  EXPECT_NE(listing.find(users_line + "\" is not read"), std::string::npos);
  for (const std::string& line : peaks) EXPECT_EQ(listing.find(line + "\" is not read"), std::string::npos) << line;

  DispatchMenuCommand(kCmdAddPeaksAndDistances);
  const std::vector<std::string> again = WithKeyword(FileLines(work), "XYZ ");
  ASSERT_EQ(again.size(), 4 + left.size());
  EXPECT_EQ(again[3], users_line);
  EXPECT_EQ(std::vector<std::string>(again.begin() + 4, again.end()), left);
}

// Next pressed twice in quick succession: the panel the first press opens may not be framed by
// the window manager yet (on a busy machine) when the second press closes it. Every panel comes
// back in the first one's place and with its size, on the screen. Under a window manager the
// framing is held up over each pair of presses, with the user's pause between the presses from
// none to 0.7 s; the place is then waited for.
TEST_F(PlotMapsTest, QuickNextPressesBringThePanelBackInItsPlace) {
  ASSERT_EQ(ComputeFourierSynthesis("%quartz.par", "%quartz.fou", "quartz"), 0);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_NO_FATAL_FAILURE(PlaceFrame(screen));
  ASSERT_EQ(DispatchMenuCommand(kCmdPlotMaps), 1);
  PaintAndSettle();
  const auto shown_below_the_title_bar = [] {
    return Panel() != nullptr && test::ShownOnScreen(*Panel()) &&
           test::FrameOnScreen(*Panel()).top() == test::GlobalRect(*Graphics()).top() &&
           test::GlobalRect(*g_window_handles.mdi_client).contains(test::FrameOnScreen(*Panel()));
  };
  ASSERT_TRUE(QTest::qWaitFor(shown_below_the_title_bar, test::kWindowSystemDeadlineMs));
  const QRect first = test::FrameOnScreen(*Panel());

  // The user's pauses between the two presses, from none to 0.7 s; a fault that depends on how
  // far the window manager has got shows in some rounds only, so there are many. Without a
  // window manager to hold up the pauses change nothing and are left out.
  constexpr int kPausesMs[] = {0, 50, 0, 200, 0, 700};
  for (int round = 0; round < 24; ++round) {
    const int pause_ms = test::WindowManagerHold::Available() ? kPausesMs[round % 6] : 0;
    SCOPED_TRACE("round " + std::to_string(round + 1) + ", pause " + std::to_string(pause_ms) + " ms");
    {
      const test::WindowManagerHold hold;
      for (int press = 1; press <= 2; ++press) {
        if (press == 2) {
          PaintAndSettle();
          QTest::qWait(pause_ms);
        }
        ASSERT_NE(Panel(), nullptr);
        QTest::mouseClick(Panel()->findChild<QPushButton*>(DialogItemName(kMapPanelNext)), Qt::LeftButton);
      }
    }
    // The window manager goes on with all it was asked meanwhile while the next panel opens.
    PaintAndSettle();
    const auto back = [&first] {
      return Panel() != nullptr && test::ShownOnScreen(*Panel()) && test::FrameOnScreen(*Panel()) == first;
    };
    static_cast<void>(QTest::qWaitFor(back, test::kWindowSystemDeadlineMs));
    ASSERT_NE(Panel(), nullptr);
    const QRect panel = test::FrameOnScreen(*Panel());
    EXPECT_EQ(panel, first) << "panel at " << test::Describe(panel) << ", first at " << test::Describe(first);
    EXPECT_TRUE(screen.contains(panel));
  }
}

}  // namespace
}  // namespace torval
