// The editors' record logic: any bytes as the working copy, read by the Globals and the phase
// editor and written back as after OK, with the reflection trial of their OK on the way. After
// "\n@@\n" the rest is the pattern file "data.xy" that the working copy may name (PWDT), over
// whose points the trial assigns the reflections; the phase editor's trial and its refusal of
// an atom type run on what the phase records read.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "editors/phase/atom_commands.h"
#include "editors/phase/cell_constraints.h"
#include "editors/phase/phase_editor.h"
#include "editors/project/globals_editor.h"
#include "fuzz/fuzz_support.h"
#include "project/project.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torval;
  fuzz::SilenceConsole();
  std::string_view input, pattern;
  fuzz::SplitInput(fuzz::AsText(data, size), "\n@@\n", input, pattern);
  if (!fuzz::FileNamesStayInDirectory(input)) return -1;
  fuzz::ClearScratchDirectory();
  ResetProjectState();
  g_project_files.project_type = kProjectFile;
  g_project_files.project_dir.Assign(fuzz::ScratchDirectory());
  g_project_files.project_file.Assign("fuzz.rec");
  g_project_files.base_name.Assign("fuzz");
  g_project_files.work_file.Assign("%fuzz.par");
  fuzz::WriteScratchFile("data.xy", pattern);
  fuzz::WriteScratchFile("%fuzz.par", input);
  EditGlobalsRecords([](GlobalsDialog& dialog) { dialog.Finish(1); });
  fuzz::WriteScratchFile("%fuzz.par", input);
  g_editor_requests.current_phase = 1;
  EditPhaseRecords([] {
    const int phases = std::max(g_job_control.phase_count, 1);
    for (int phase = 1; phase <= std::min(phases, kMaxPhases); ++phase) {
      if (CellRefusal(phase).empty()) PhaseReachRefusal(phase);
    }
    AtomTypeRefusal(g_atom_list.label[1].Trimmed(), g_atom_list.atom_type[1]);
    g_editor_requests.dialog_result = 1;
  });
  ResetProjectState();
  return 0;
}
