// torval: the workbench. `torval [project file]`.
#include "workbench/application.h"

int main(int argc, char** argv) { return torval::RunWorkbench(argc, argv); }
