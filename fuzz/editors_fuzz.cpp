// The editors' record logic: any bytes as the working copy, read by the Globals and the phase
// editor and written back as after OK.
#include <cstddef>
#include <cstdint>

#include "editors/phase/phase_editor.h"
#include "editors/project/globals_editor.h"
#include "fuzz/fuzz_support.h"
#include "project/project.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torval;
  fuzz::SilenceConsole();
  ResetProjectState();
  g_project_files.project_dir.Assign(fuzz::ScratchDirectory());
  g_project_files.project_file.Assign("fuzz.rec");
  g_project_files.base_name.Assign("fuzz");
  g_project_files.work_file.Assign("%fuzz.par");
  const std::string_view input = fuzz::AsText(data, size);
  fuzz::WriteScratchFile("%fuzz.par", input);
  EditGlobalsRecords([](GlobalsDialog& dialog) { dialog.Finish(1); });
  fuzz::WriteScratchFile("%fuzz.par", input);
  g_editor_requests.current_phase = 1;
  EditPhaseRecords([] { g_editor_requests.dialog_result = 1; });
  ResetProjectState();
  return 0;
}
