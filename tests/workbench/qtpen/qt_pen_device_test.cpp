/*
 * Checks the plotter routines through a QtPenDevice, which draws with a QPainter onto either a
 * QImage or a PDF page, and checks that WritePlotSpecimen produces a usable PNG. The plotter calls
 * take no device after BeginPlot and share the global g_plotter_state, so each device test resets
 * that state, begins a plot, draws and ends it. Results are judged by sampling pixels, by the
 * device's polyline count, or by the written file.
 */
#include "workbench/qtpen/qt_pen_device.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <vector>

#include "plot/plotter.h"
#include "workbench/qtpen/plot_specimen.h"

namespace torval::test {
namespace {

// Text measuring needs a GUI application; tests run without a display.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The platform plugin is chosen while QGuiApplication is constructed, so the variable must be
    // set first; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so they are static to outlive this call.
    static int argc = 1;
    static char name[] = "test_workbench_qtpen";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QGuiApplication* app_ = nullptr;
};

// Registered during static initialisation, ahead of the test run; googletest takes ownership of
// the environment, so nothing here deletes it.
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// The coordinates must lie inside the image. A blended edge pixel counts as dark only when its
// grey falls in the lower half of 0 to 255.
bool Dark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

QImage WhiteImage() {
  QImage image(400, 300, QImage::Format_RGB32);
  // 3780 dots per metre is 37.8 per centimetre, the factor behind the pixel positions tested
  // below.
  image.setDotsPerMeterX(3780);  // 96 dots per inch
  image.setDotsPerMeterY(3780);
  image.fill(Qt::white);
  return image;
}

TEST(QtPenDeviceTest, PlotCentimetresAreLogicalCentimetresWithYUp) {
  QImage image = WhiteImage();
  {
    // The inner block ends the painter before the image is sampled.
    QPainter painter(&image);
    QtPenDevice device(painter, 400, 300);
    ResetPlotterState();
    BeginPlot(device, 0);
    int style = 1, colour = 0;
    float width = 0.1f;
    SetPlotPen(style, width, colour);
    MovePenTo(1.0f, -1.0f);
    DrawPenTo(5.0f, -1.0f);
    EndPlot();
  }
  // 96 dpi: one centimetre is 37.8 pixels; y = −1 cm lies 37.8 pixels below the top.
  EXPECT_TRUE(Dark(image, 100, 38));
  // The stroke runs from 37.8 to 189 pixels across, so 185 is inside it while 30 and 195 lie
  // beyond its ends. At 0.1 cm it is about 3.8 pixels thick, so rows 31 and 45 stay white.
  EXPECT_TRUE(Dark(image, 185, 38));
  EXPECT_FALSE(Dark(image, 30, 38));
  EXPECT_FALSE(Dark(image, 195, 38));
  EXPECT_FALSE(Dark(image, 100, 45));
  EXPECT_FALSE(Dark(image, 100, 31));
}

TEST(QtPenDeviceTest, ConsecutiveDrawsGoOutAsOnePolyline) {
  QImage image = WhiteImage();
  QPainter painter(&image);
  QtPenDevice device(painter, 400, 300);
  ResetPlotterState();
  BeginPlot(device, 0);
  std::vector<float> x(1003), y(1003);
  for (int i = 0; i < 1000; ++i) {
    x[static_cast<std::size_t>(i)] = static_cast<float>(i);
    y[static_cast<std::size_t>(i)] = static_cast<float>(i % 7);
  }
  AutoscaleData(x, 1000, 10.0f);
  AutoscaleData(y, 1000, -5.0f);
  PlotLine(x, y, 1000);
  EXPECT_EQ(device.PolylineCount(), 0);  // still being gathered
  int style = 2, colour = 0xff;
  float width = -1.0f;
  SetPlotPen(style, width, colour);  // a pen change hands the polyline on
  EXPECT_EQ(device.PolylineCount(), 1);
  DrawPenTo(1.0f, -1.0f);
  MovePenTo(2.0f, -2.0f);
  // The single draw after the pen change forms the second polyline, and the move closes it.
  // Nothing is pending at EndPlot, so the count stays at 2.
  EXPECT_EQ(device.PolylineCount(), 2);
  EndPlot();
  EXPECT_EQ(device.PolylineCount(), 2);
}

TEST(QtPenDeviceTest, DeviceTextHangsBelowItsCorner) {
  QImage image = WhiteImage();
  {
    QPainter painter(&image);
    painter.setFont(QFont("DejaVu Sans", 12));
    QtPenDevice device(painter, 400, 300);
    ResetPlotterState();
    BeginPlot(device, 0);
    int anchor = 7;  // top left at (1, −1) cm
    PlotText(1.0f, -1.0f, "MMMM", anchor);
    EXPECT_GT(PlotTextWidth("MMMM"), 0.5f);
    EndPlot();
  }
  // The corner falls at row 37.8: rows 0 to 35 must be blank and rows 39 to 69 must hold ink, with
  // the rows between left untested as tolerance.
  bool above = false, below = false;
  for (int x = 30; x < 200; ++x) {
    for (int y = 0; y < 36; ++y) above = above || Dark(image, x, y);
    for (int y = 39; y < 70; ++y) below = below || Dark(image, x, y);
  }
  EXPECT_FALSE(above);
  EXPECT_TRUE(below);
}

TEST(QtPenDeviceTest, PrinterPagesTakeTrueHundredthsOfAMillimetre) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "torval_qtpen_page.pdf";
  {
    QPdfWriter writer(QString::fromStdString(path.string()));
    writer.setResolution(1200);
    QPainter painter(&writer);
    QtPenDevice device(painter, 600, 400);
    // An inch is 2540 hundredths of a millimetre, so 1200 dots per inch gives about 0.472 pixels
    // per unit.
    EXPECT_NEAR(device.PixelsPerUnit(), 1200 / 2540.0, 0.002);
    ResetPlotterState();
    BeginPlot(device, 1);
    EXPECT_FLOAT_EQ(g_plotter_state.units_per_cm, 1000.0f);
    PlotRect(0.0f, -5.0f, 10.0f, 5.0f, 0.0f);
    EndPlot();
  }
  // Measured after the block, once painter and writer are destroyed and the PDF is complete.
  EXPECT_GT(std::filesystem::file_size(path), 100u);
  std::filesystem::remove(path);
}

TEST(PlotSpecimenTest, WritesAReadablePng) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "torval_plot_specimen.png";
  // Clears any leftover from an earlier run, which could otherwise pass for fresh output.
  std::filesystem::remove(path);
  ASSERT_EQ(WritePlotSpecimen(QString::fromStdString(path.string())), 1);
  QImage image(QString::fromStdString(path.string()));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 2016);
  int dark = 0;
  // Samples every third pixel both ways, about one in nine, so the threshold counts samples rather
  // than all dark pixels.
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) dark += Dark(image, x, y) ? 1 : 0;
  }
  EXPECT_GT(dark, 1000);
  // A directory that does not exist: no file, failure.
  EXPECT_EQ(WritePlotSpecimen("/nonexistent-directory/specimen.png"), 0);
}

}  // namespace
}  // namespace torval::test
