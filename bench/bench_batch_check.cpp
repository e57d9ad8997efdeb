// The check a batch makes of its whole file before its first run: batch files of 10 000 lines
// (one project named on every line, 10 000 projects each named once, an edit run of 3 333
// groups, the same naming one project near the bytes a record file may hold), worked through by RunBatch with a runner that stops at the first run, so that each
// iteration times the check, the folder locks and the stop. The time grows with the lines.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "engine/run/batch.h"
#include "engine/run/run_engine.h"
#include "records/fixed_text.h"

namespace {

using namespace torval;
namespace fs = std::filesystem;

constexpr int kLines = 10000;

// Discards the console text.
class QuietConsole final : public ConsoleChannel {
 public:
  void Write(std::string_view) override {}
  int ReadLine(char* buffer, int capacity) override { return StoreConsoleLine({}, buffer, capacity); }
  void Pump() override {}
  void WaitQuit() override {}
};

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The batch file of each kind: its name, its run kind and its text, in a folder that holds its
// projects.
enum class Shape { kOneProject, kManyProjects, kEditRun, kEditRunOfALargeProject };

void CheckBatch(benchmark::State& state, Shape shape) {
  const fs::path scratch = fs::temp_directory_path() / ("torval-bench-batch-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  const fs::path previous = fs::current_path();
  fs::current_path(scratch);
  const std::string records = "TITL      bench\r\nSCAL      1.0\r\nEND\r\n";
  std::string text;
  std::string name;
  int kind = kRunProjectList;
  switch (shape) {
    case Shape::kOneProject:
      WriteText("a.rec", records);
      for (int k = 0; k < kLines; ++k) text += "a\r\n";
      name = "l.mlt";
      break;
    case Shape::kManyProjects:
      for (int k = 0; k < kLines; ++k) {
        const std::string project = "p" + std::to_string(k);
        WriteText(project + ".rec", records);
        text += project + "\r\n";
      }
      name = "l.mlt";
      break;
    case Shape::kEditRun:
    case Shape::kEditRunOfALargeProject:
      if (shape == Shape::kEditRun) {
        WriteText("a.rec", records);
      } else {
        // Prose lines that the record reader carries, to 590 000 bytes.
        std::string large = "TITL      bench\r\nSCAL      1.0\r\n";
        while (large.size() < 590000) large += "Prose note " + std::string(1950, 'x') + "\r\n";
        WriteText("a.rec", large + "END\r\n");
      }
      for (int k = 0; k < kLines / 3; ++k) text += "a\r\nZETT      0.01 0.0\r\n\r\n";
      name = "e.edt";
      kind = kRunEditRunFile;
      break;
  }
  WriteText(name, text);
  PathText batch;
  batch.Assign(name);
  QuietConsole console;
  InstallConsoleChannel(&console);
  const ProjectRunner stop = [](PathText&, std::span<const std::string>, WrittenWorkingCopy&) { return 1; };
  for (auto _ : state) {
    if (RunBatch(kind, batch, stop) != 1) state.SkipWithError("the batch did not stop at its first run");
  }
  InstallConsoleChannel(nullptr);
  fs::current_path(previous);
  fs::remove_all(scratch);
}

void BM_BatchNamingOneProject(benchmark::State& state) { CheckBatch(state, Shape::kOneProject); }
void BM_BatchNamingManyProjects(benchmark::State& state) { CheckBatch(state, Shape::kManyProjects); }
void BM_EditRunOfManyGroups(benchmark::State& state) { CheckBatch(state, Shape::kEditRun); }
void BM_EditRunOfALargeProject(benchmark::State& state) { CheckBatch(state, Shape::kEditRunOfALargeProject); }

BENCHMARK(BM_BatchNamingOneProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchNamingManyProjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditRunOfManyGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditRunOfALargeProject)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
