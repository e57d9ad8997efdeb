// The phase editor as workbench commands: Edit Project > Phase 1 to Phase 10.
#pragma once

#include <functional>

namespace torval {

// Registers the handlers of the Phase n commands (661-670) with the command dispatcher.
void RegisterPhaseEditorCommands();

// The Phase n command for EditorRequests.current_phase: reads the working copy, runs the phase
// dialog and writes the phase records after OK or a run button; after a run button hands over
// to Update + Run. Returns EditPhaseRecords' result (-1, 0, 1 or 2).
int RunPhaseEditor();

// What a run button does once the records are written (Update + Run of the project commands).
// Until one is installed, a status line says that the run was not started.
void SetPhaseEditorRunHandler(std::function<void()> handler);

}  // namespace torval
