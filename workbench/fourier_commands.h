// The Fourier and structure commands of the workbench: Fourier > Plot Maps, Fourier > Add
// Atoms and Plot > Structure, and the map panel that the graphics window's paint opens.
#pragma once

namespace torval {

// Plot > Structure: writes the structure CIF of the working copy and, when it is complete,
// starts the structure viewer (settings key VIS) on it by argument list and waits for it.
// Returns the viewer's exit code, −1 when it cannot be started, 1 when no CIF was written.
int ShowStructureView();

// Fourier > Plot Maps: loads the map of the last synthesis and, when it is loaded, shows it
// (plot kind 3) with the graphics window raised and repainted. Returns LoadFourierMaps' result.
int PlotFourierMaps();

// Destroys the map panel when it is open (the graphics window does this on a paint of another
// plot and when it is moved or resized).
void CloseFourierMapPanel();

// Registers Plot Maps (649), Add Atoms (657) and Structure (641), and installs the drawing of
// the map in the graphics window's paint.
void RegisterFourierCommands();

}  // namespace torval
