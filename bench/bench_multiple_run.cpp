// Multiple refinement's OK over a project list that names one project on every line (1 000 and
// 4 000 lines): the list read by the batch's routine, each name looked up once, the project read
// and written once. The time grows with the lines.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/multiple_run.h"
#include "editors/project/multiple_run_ids.h"
#include "project/project.h"

namespace {

using namespace torval;
namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void OkOverOneProjectListed(benchmark::State& state) {
  const fs::path scratch = fs::temp_directory_path() / ("torval-bench-multiple-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  std::ifstream example(fs::path(TORVAL_SOURCE_DIR) / "examples/quartz/quartz.rec", std::ios::binary);
  WriteText(scratch / "a.rec", std::string(std::istreambuf_iterator<char>(example), {}));
  std::string list;
  for (int k = 0; k < state.range(0); ++k) list += "a\r\n";
  WriteText(scratch / "l.mlt", list);
  const QuietConsole quiet;
  ResetProjectState();
  g_project_files.project_type = kProjectList;
  g_project_files.project_dir.Assign(scratch.string() + "/");
  g_project_files.project_file.Assign("l.mlt");
  for (auto _ : state) {
    const int result = EditMultipleRunControl([](MultipleRunDialog& d) {
      d.state.SetText(multiple_run_ids::kAtomic, "0.5");
      d.Finish(kOkButton);
    });
    benchmark::DoNotOptimize(result);
  }
  fs::remove_all(scratch);
}

BENCHMARK(OkOverOneProjectListed)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
