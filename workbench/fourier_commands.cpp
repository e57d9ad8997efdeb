#include "workbench/fourier_commands.h"

#include <string>
#include <vector>

#include "records/fixed_text.h"
#include "reports/structure_cif.h"
#include "workbench/command_dispatch.h"
#include "workbench/dialog_helpers.h"
#include "workbench/fourier_peak_dialogs.h"
#include "workbench/menu_table.h"
#include "workbench/project.h"

namespace torval {

int ShowStructureView() {
  PathText cif_file;
  if (ShowStructure(g_project_files.work_file, g_project_files.base_name, cif_file) != 0) return 1;
  // The program path is taken whole (it may hold blanks) and the file is one argument.
  return RunAndWait(g_app_settings.viewer_program.Str(), std::vector<std::string>{cif_file.Str()});
}

void RegisterFourierCommands() {
  RegisterCommandHandler(kCmdAddAtoms, [] { AddFourierPeakAtom(); });
  RegisterCommandHandler(kCmdStructure, [] { ShowStructureView(); });
}

}  // namespace torval
