// A whole engine run: the input, split at the first "\n@@\n", is a project file and the file
// "data.xy" it may name as its raw data (PWDT data.xy); the engine runs on it from start to end
// (files, input, peaks, cycles, final output, working copy) in the scratch directory, which is
// also the current directory of the run ("%par.tmp" lives there).
//
// Every file an input can name stays in the scratch directory: inputs whose file-name records
// name a directory are skipped. So are inputs that ask for more than a few least-squares
// cycles, which would only slow the fuzzer down.
#include <cstddef>
#include <cstdint>

#include "engine/run/run_engine.h"
#include "fuzz/fuzz_support.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"

namespace {

constexpr int kMostCycles = 3;

// The number of cycles the project asks for, read as the engine reads it (0 when it does not
// read).
int RequestedCycles(const std::string& project_path) {
  using namespace torval;
  int cycles = 0;
  if (LoadRecordFile(project_path) >= 1) {
    RecordLine data;
    if (FindRecord("RELX", data) != 1 || !ReadFields(data.View(), Layout("I5"), {&cycles})) cycles = 0;
  }
  ResetRecordTable();
  return cycles;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  torval::fuzz::KeepArtifactsInStartDirectory(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torval;
  fuzz::SilenceConsole();
  std::string_view project, pattern;
  fuzz::SplitInput(fuzz::AsText(data, size), "\n@@\n", project, pattern);
  if (!fuzz::FileNamesStayInDirectory(project)) return -1;
  fuzz::ClearScratchDirectory();
  const std::string project_path = fuzz::WriteScratchFile("fuzz.rec", project);
  fuzz::WriteScratchFile("data.xy", pattern);
  if (RequestedCycles(project_path) > kMostCycles) return -1;
  fuzz::InScratchDirectory here;
  if (!here.Ok()) return -1;
  PathText path;
  path.Assign("fuzz.rec");
  RunEngine(0, path);
  ResetRecordTable();
  return 0;
}
