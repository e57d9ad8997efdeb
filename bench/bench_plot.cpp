// Drawing a full pattern plot's curves: four curves of 20 000 points through the recording
// device and, when Qt is there, through the QPainter device on a raster image.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plot/plotter.h"
#include "plot/recording_device.h"

#ifdef TORVAL_BENCH_QT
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

}  // namespace

BENCHMARK_MAIN();
