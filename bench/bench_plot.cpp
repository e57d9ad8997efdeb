// Drawing a full pattern plot's curves: four curves of 20 000 points through the recording
// device and, when Qt is there, through the QPainter device on a raster image.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plot/graph_view.h"
#include "plot/pattern_data.h"
#include "plot/pattern_plot.h"
#include "plot/plotter.h"
#include "plot/recording_device.h"

#ifdef TORVAL_BENCH_QT
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "workbench/qtpen/qt_pen_device.h"
#endif

namespace {

constexpr int kPoints = 20000;
constexpr int kCurves = 4;

struct Curves {
  std::vector<float> x;
  std::vector<std::vector<float>> y;
};

// A pattern-like curve: peaks on a slowly varying background, scaled to a 24 × 15 cm frame.
const Curves& TestCurves() {
  static const Curves curves = [] {
    Curves c;
    c.x.resize(kPoints + 3);
    for (int i = 0; i < kPoints; ++i) c.x[static_cast<std::size_t>(i)] = 5.0f + 0.005f * static_cast<float>(i);
    torval::AutoscaleData(c.x, kPoints, 24.0f);
    for (int k = 0; k < kCurves; ++k) {
      std::vector<float> y(kPoints + 3);
      for (int i = 0; i < kPoints; ++i) {
        const double t = 0.005 * i;
        const double peak = std::fmod(t, 2.5) - 1.25;
        y[static_cast<std::size_t>(i)] =
            static_cast<float>(100.0 + 20.0 * k + 5000.0 / (1.0 + 400.0 * peak * peak) + 10.0 * std::sin(7.0 * t));
      }
      torval::AutoscaleData(y, kPoints, 15.0f);
      c.y.push_back(std::move(y));
    }
    return c;
  }();
  return curves;
}

void DrawCurves(torval::PenDevice& device) {
  const Curves& c = TestCurves();
  torval::BeginPlot(device, 0);
  float shift_x = 2.0f, shift_y = -17.0f;
  torval::ShiftPlotOrigin(shift_x, shift_y);
  for (int k = 0; k < kCurves; ++k) {
    int style = 1, colour = 0x40 * k;
    float width = 0.02f;
    torval::SetPlotPen(style, width, colour);
    torval::PlotLine(c.x, c.y[static_cast<std::size_t>(k)], kPoints);
  }
  torval::EndPlot();
}

void BM_CurvesRecordingDevice(benchmark::State& state) {
  torval::RecordingPenDevice device;
  device.ops.reserve(kPoints * kCurves + 16);
  for (auto _ : state) {
    device.Clear();
    DrawCurves(device);
    benchmark::DoNotOptimize(device.ops.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kCurves);
}
BENCHMARK(BM_CurvesRecordingDevice)->Unit(benchmark::kMillisecond);

#ifdef TORVAL_BENCH_QT
// Argument: 1 with antialiasing.
void BM_CurvesRasterDevice(benchmark::State& state) {
  QImage image(1200, 800, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, state.range(0) != 0);
    torval::QtPenDevice device(painter, image.width(), image.height());
    DrawCurves(device);
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kCurves);
}
BENCHMARK(BM_CurvesRasterDevice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

// A refined pattern of lead-sulphate size: 6 000 points from 10° in steps of 0.02°, about 400
// reflections, all five option bits: observed, calculated, difference and background curves
// and one row of Bragg ticks, with frame, axes and footer.
constexpr int kPatternPoints = 6000;
constexpr int kReflections = 400;

void LoadBenchPattern() {
  torval::PatternPlotData& d = torval::g_pattern_plot_data;
  d = torval::PatternPlotData{};
  for (int i = 0; i < kPatternPoints; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double t = 10.0 + 0.02 * i;
    // A reflection every 0.3°, their heights spread as in a real pattern: a few strong, most weak.
    const int reflection = static_cast<int>((t - 10.0) / 0.3);
    const double spread = std::fmod(0.6180339887 * reflection * reflection, 1.0);
    const double height = 8000.0 * (0.02 + 0.98 * spread * spread * spread);
    const double peak = std::fmod(t - 10.0, 0.3) - 0.15;
    const double y = 200.0 + 300.0 * std::exp(-t / 40.0) + height / (1.0 + 4000.0 * peak * peak);
    d.two_theta[k] = static_cast<float>(t);
    d.y_calc[k] = static_cast<float>(y);
    d.y_obs[k] = static_cast<float>(y + 30.0 * std::sin(3.7 * i));
    d.background[k] = static_cast<float>(200.0 + 300.0 * std::exp(-t / 40.0));
  }
  for (int r = 0; r < kReflections; ++r) d.bragg_position[static_cast<std::size_t>(r)] = static_cast<float>(10.15 + 0.3 * r);
  d.plotted_count = d.point_count = kPatternPoints;
  d.bragg_count = kReflections;
  d.bragg_row_count = 1;
  d.two_theta_start = d.two_theta[0];
  d.two_theta_end = d.two_theta[kPatternPoints - 1];
  torval::ResetGraphView();
}

void BM_PatternPlotRecordingDevice(benchmark::State& state) {
  LoadBenchPattern();
  torval::RecordingPenDevice device(torval::PenDeviceInfo{96.0, 1920, 508, 1200, 800});
  device.ops.reserve(4 * kPatternPoints + 4096);
  for (auto _ : state) {
    device.Clear();
    torval::g_graph_view.x_range = {};
    torval::DrawPatternPlot(device, "pbso4");
    benchmark::DoNotOptimize(device.ops.data());
  }
}
BENCHMARK(BM_PatternPlotRecordingDevice)->Unit(benchmark::kMillisecond);

#ifdef TORVAL_BENCH_QT
// One repaint of the whole pattern on a 1200 × 800 raster image. Arguments: 1 with
// antialiasing; the option bits.
void BM_PatternPlotRasterDevice(benchmark::State& state) {
  LoadBenchPattern();
  QImage image(1200, 800, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, state.range(0) != 0);
    torval::QtPenDevice device(painter, image.width(), image.height());
    torval::g_graph_view.x_range = {};
    torval::g_graph_view.pattern_options = static_cast<int>(state.range(1));
    torval::DrawPatternPlot(device, "pbso4");
  }
}
BENCHMARK(BM_PatternPlotRasterDevice)->Args({0, 31})->Args({1, 31})->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// The device font needs a GUI application; it runs without a display.
int main(int argc, char** argv) {
#ifdef TORVAL_BENCH_QT
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
