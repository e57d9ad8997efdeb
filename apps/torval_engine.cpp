// torval-engine: runs the refinement engine on a project file, or on a batch list (.mlt, .exp,
// .edt), without a window. Console lines go to standard output; the batch question about
// updating the project files reads standard input.
//
//   torval-engine PROJECT.rec
//   torval-engine PROJECT          (a file name without a point takes ".rec", as in a batch)
//   torval-engine --help | -h      (the usage line)
//
// Exit code 0 when every run ended normally (and after --help), 1 on failure, 2 on a wrong
// command line.
#include <string>
#include <string_view>

#include "console/console.h"
#include "engine/run/batch.h"
#include "engine/run/run_engine.h"
#include "records/file_ops.h"
#include "records/fixed_text.h"

int main(int argc, char** argv) {
  using namespace torval;
  IgnoreFileSizeSignal();
  constexpr std::string_view kUsage = " Usage: torval-engine PROJECT.rec | LIST.mlt | CHAIN.exp | EDITS.edt";
  if (argc != 2) {
    WriteConsoleLine(kUsage);
    return 2;
  }
  const std::string_view argument = argv[1];
  if (argument == "--help" || argument == "-h") {
    WriteConsoleLine(kUsage);
    return 0;
  }
  PathText project;
  if (!project.Assign(argument)) {
    WriteConsoleLine(" Project path too long: " + std::string(argument));
    return 1;
  }
  if (!AddRecExtension(project)) return 1;
  return RunEngine(0, project) == 0 ? 0 : 1;
}
