// torval-engine: runs the refinement engine on a project file, or on a batch list (.mlt, .exp,
// .edt), without a window. Console lines go to standard output; the batch question about
// updating the project files reads standard input.
//
//   torval-engine PROJECT.rec
//
// Exit code 0 when every run ended normally, 1 on failure, 2 on a wrong command line.
#include <string>

#include "console/console.h"
#include "engine/run/run_engine.h"
#include "records/file_ops.h"
#include "records/fixed_text.h"

int main(int argc, char** argv) {
  using namespace torval;
  IgnoreFileSizeSignal();
  if (argc != 2) {
    WriteConsoleLine(" Usage: torval-engine PROJECT.rec | LIST.mlt | CHAIN.exp | EDITS.edt");
    return 2;
  }
  PathText project;
  if (!project.Assign(argv[1])) {
    WriteConsoleLine(std::string(" Project path too long: ") + argv[1]);
    return 1;
  }
  return RunEngine(0, project) == 0 ? 0 : 1;
}
