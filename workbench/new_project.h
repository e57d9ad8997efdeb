// File > New Project: a new project file from defaults or from the first phase of a SHELX, CIF
// or EXPO file, made through the editors in turn and put in place whole.
#pragma once

namespace torval {

void CreateNewProject();

}  // namespace torval
