// Batch runs: the first byte picks the kind of batch file (project list .mlt, chained run .exp,
// edit run .edt); the rest, split at "\n@@\n", is the batch file, the projects "a.rec" and
// "b.rec", the raw data "data.xy" they may name, and the lines answered to the closing
// question about updating the project files. The engine runs every listed project in the
// scratch directory, which is also the current directory of the runs.
//
// Every file an input can name stays in the scratch directory: the batch file may list only
// a.rec and b.rec, and inputs whose file-name records (in the projects or in the record blocks
// of the batch file) name a directory are skipped, as are inputs that list more than a few
// projects or ask for more than a few least-squares cycles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/run/batch.h"
#include "engine/run/run_engine.h"
#include "fuzz/fuzz_support.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"

namespace {

using namespace torval;

constexpr int kMostRuns = 4;
constexpr int kMostCycles = 3;

// The least-squares cycles the next RELX record of the loaded table asks for (0 without one).
int TableCycles() {
  int cycles = 0;
  RecordLine data;
  if (FindRecord("RELX", data) != 1 || !ReadFields(data.View(), Layout("I5"), {&cycles})) cycles = 0;
  return cycles;
}

bool FewCycles(const std::string& project_path) {
  const bool few = LoadRecordFile(project_path) < 1 || TableCycles() <= kMostCycles;
  ResetRecordTable();
  return few;
}

// Reads the batch file as the batch run reads it: true when it lists only a.rec and b.rec, at
// most kMostRuns times, and its record blocks ask for few cycles.
bool ListsOwnProjects(std::string_view batch_text, int kind) {
  RecordFileLines batch(batch_text);
  PathText path;
  int runs = 0;
  while (ReadBatchProjectLine(batch, path) == 1) {
    if (path.Trimmed() != "a.rec" && path.Trimmed() != "b.rec") return false;
    if (++runs > kMostRuns) return false;
    if (kind == kRunProjectList) continue;
    for (const std::string& line : ReadRecordBlock(batch)) {
      int cycles = 0;
      const std::string_view data = line.size() > 10 ? std::string_view(line).substr(10) : std::string_view();
      if (line.starts_with("RELX") && ReadFields(data, Layout("I5"), {&cycles}) && cycles > kMostCycles) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::KeepArtifactsInStartDirectory(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SilenceConsole();
  if (size < 1) return 0;
  static constexpr std::array<int, 3> kKinds{kRunProjectList, kRunChainedFile, kRunEditRunFile};
  static constexpr std::array<const char*, 3> kNames{"runs.mlt", "runs.exp", "runs.edt"};
  const std::size_t pick = data[0] % kKinds.size();
  std::string_view batch, rest, project_a, project_b, pattern, answers;
  fuzz::SplitInput(fuzz::AsText(data + 1, size - 1), "\n@@\n", batch, rest);
  fuzz::SplitInput(rest, "\n@@\n", project_a, rest);
  fuzz::SplitInput(rest, "\n@@\n", project_b, rest);
  fuzz::SplitInput(rest, "\n@@\n", pattern, answers);
  for (std::string_view text : {batch, project_a, project_b}) {
    if (!fuzz::FileNamesStayInDirectory(text)) return -1;
  }
  if (!ListsOwnProjects(batch, kKinds[pick])) return -1;
  fuzz::ClearScratchDirectory();
  fuzz::WriteScratchFile(kNames[pick], batch);
  const std::string a = fuzz::WriteScratchFile("a.rec", project_a);
  const std::string b = fuzz::WriteScratchFile("b.rec", project_b);
  fuzz::WriteScratchFile("data.xy", pattern);
  if (!FewCycles(a) || !FewCycles(b)) return -1;
  fuzz::SetConsoleAnswers(answers);
  {
    fuzz::InScratchDirectory here;
    if (!here.Ok()) return -1;
    PathText path;
    path.Assign(kNames[pick]);
    RunEngine(0, path);
  }
  fuzz::SetConsoleAnswers({});
  ResetRecordTable();
  return 0;
}
