/*
 * Presses the Fourier map panel's real buttons and then reads g_map_view_request, the global
 * record through which the panel hands on its request. A press changes that record, runs the
 * repaint callback once and closes the panel, which then deletes itself. Because the record is
 * shared, each test sets it before it makes a panel.
 */
#include "workbench/fourier_map_panel.h"

#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "fourier/map_panel.h"
#include "plot/fourier_map_plot.h"
#include "workbench/dialog_items.h"
#include "workbench_fixture.h"

namespace torval {
namespace {

class FourierMapPanelTest : public test::WorkbenchTest {};

TEST_F(FourierMapPanelTest, ButtonsRecordTheirRequestCloseThePanelAndRepaint) {
  struct Case {
    int id;
    MapViewRequest before, after;
  };
  // Stepping moves the section by one and gives the direction in request: from section 2, Next
  // goes to 3 with 1 and Previous to 1 with -1. Print keeps section 2. A projection button starts
  // again at section 1, even Z, which is already the current projection 3.
  const Case cases[] = {
      {kMapPanelNext, {1, 3, 2}, {1, 3, 3}},
      {kMapPanelPrevious, {1, 3, 2}, {-1, 3, 1}},
      {kMapPanelPrint, {1, 3, 2}, {-10, 3, 2}},
      {kMapPanelProjectionX, {1, 3, 2}, {1, 1, 1}},
      {kMapPanelProjectionY, {1, 3, 2}, {1, 2, 1}},
      {kMapPanelProjectionZ, {1, 3, 2}, {1, 3, 1}},
  };
  for (const Case& c : cases) {
    g_map_view_request = c.before;
    int repaints = 0;
    QPointer<FourierMapPanel> panel = new FourierMapPanel(nullptr, [&repaints] { ++repaints; });
    panel->show();
    ASSERT_FALSE(panel->isModal());
    auto* control = panel->findChild<QAbstractButton*>(DialogItemName(c.id));
    ASSERT_NE(control, nullptr) << c.id;
    // On the radio buttons' indicator, the push buttons' face alike.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(6, control->height() / 2));
    EXPECT_EQ(repaints, 1) << c.id;
    EXPECT_EQ(g_map_view_request.request, c.after.request) << c.id;
    EXPECT_EQ(g_map_view_request.projection, c.after.projection) << c.id;
    EXPECT_EQ(g_map_view_request.section, c.after.section) << c.id;
    // A deferred delete waits for the event loop, so it is delivered by hand here; the QPointer
    // then turns null, which shows that the panel is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.isNull()) << c.id;
  }
}

TEST_F(FourierMapPanelTest, OpensWithTheCurrentProjectionAndEscapeLeavesItClosed) {
  g_map_view_request = {1, 2, 4};
  int repaints = 0;
  QPointer<FourierMapPanel> panel = new FourierMapPanel(nullptr, [&repaints] { ++repaints; });
  panel->show();
  EXPECT_EQ(panel->windowTitle(), "Fourier");
  EXPECT_TRUE(panel->findChild<QRadioButton*>(DialogItemName(kMapPanelProjectionY))->isChecked());
  EXPECT_FALSE(panel->findChild<QRadioButton*>(DialogItemName(kMapPanelProjectionZ))->isChecked());
  EXPECT_TRUE(panel->findChild<QPushButton*>(DialogItemName(kMapPanelNext))->isDefault());
  QTest::keyClick(panel.data(), Qt::Key_Escape);
  EXPECT_EQ(g_map_view_request.request, kMapRequestClosePanel);
  EXPECT_EQ(g_map_view_request.section, 4);
  EXPECT_EQ(repaints, 1);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(panel.isNull());
}

}  // namespace
}  // namespace torval
