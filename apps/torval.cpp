// torval: the workbench. `torval [project file]`.
#include "records/file_ops.h"
#include "workbench/application.h"

int main(int argc, char** argv) {
  torval::IgnoreFileSizeSignal();
  return torval::RunWorkbench(argc, argv);
}
