// The settings file: any bytes as torval.ini, read, then a project added and the recent block
// rewritten, and the rewritten file read again.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "project/project.h"
#include "workbench/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torval;
  fuzz::SilenceConsole();
  fuzz::WriteScratchFile("torval.ini", fuzz::AsText(data, size));
  ResetProjectState();
  if (ReadIniFile(fuzz::ScratchDirectory()) == kSettingsRead) {
    AddRecentProject("/p/fuzz.rec");
    RewriteRecentBlock("/p/fuzz.rec");
    ResetProjectState();
    ReadIniFile(fuzz::ScratchDirectory());
  }
  ResetProjectState();
  return 0;
}
