// The Fourier and structure commands of the workbench: Fourier > Add Atoms and
// Plot > Structure.
#pragma once

namespace torval {

// Plot > Structure: writes the structure CIF of the working copy and, when it is complete,
// starts the structure viewer (settings key VIS) on it by argument list and waits for it.
// Returns the viewer's exit code, −1 when it cannot be started, 1 when no CIF was written.
int ShowStructureView();

// Registers Add Atoms (657) and Structure (641).
void RegisterFourierCommands();

}  // namespace torval
