// The cost of the workbench's console channel in an engine run: the example project refined
// once per iteration with a channel that discards everything and never pumps (as torval-engine
// pays for it), with the workbench's notes console pumping window events on a channel that
// discards the text, and with the full notes console (text appended to the notes window and
// events pumped), the windows made on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "console/console.h"
#include "engine/run/run_engine.h"
#include "records/fixed_text.h"
#include "workbench/main_window.h"
#include "workbench/notes_window.h"

#ifndef TORVAL_EXAMPLE_DIR
#error "TORVAL_EXAMPLE_DIR must name the example project's directory"
#endif

namespace {

using namespace torval;
namespace fs = std::filesystem;

// Discards the text; pumps through the workbench console when asked to.
class QuietConsole final : public ConsoleChannel {
 public:
  explicit QuietConsole(bool pump) : pump_(pump) {}
  void Write(std::string_view) override {}
  int ReadLine(char* buffer, int capacity) override { return StoreConsoleLine({}, buffer, capacity); }
  void Pump() override {
    if (pump_) WorkbenchConsole().Pump();
  }
  void WaitQuit() override {}

 private:
  bool pump_;
};

void RunExample(benchmark::State& state, ConsoleChannel& channel) {
  const fs::path scratch = fs::temp_directory_path() / ("torval-bench-pump-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  const fs::path previous = fs::current_path();
  fs::current_path(scratch);
  PathText project;
  project.Assign("quartz.rec");
  InstallConsoleChannel(&channel);
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* name : {"quartz.rec", "quartz.xy"}) {
      fs::copy_file(fs::path(TORVAL_EXAMPLE_DIR) / name, scratch / name, fs::copy_options::overwrite_existing);
    }
    state.ResumeTiming();
    if (RunEngine(0, project) != 0) state.SkipWithError("the example did not run");
  }
  InstallConsoleChannel(nullptr);
  fs::current_path(previous);
  fs::remove_all(scratch);
}

void BM_EngineRun_NoPump(benchmark::State& state) {
  QuietConsole channel(false);
  RunExample(state, channel);
}

void BM_EngineRun_WorkbenchPump(benchmark::State& state) {
  QuietConsole channel(true);
  RunExample(state, channel);
}

void BM_EngineRun_NotesWindow(benchmark::State& state) { RunExample(state, WorkbenchConsole()); }

BENCHMARK(BM_EngineRun_NoPump)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EngineRun_WorkbenchPump)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EngineRun_NotesWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  CreateWorkbenchWindows();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyWorkbenchWindows();
  return 0;
}
