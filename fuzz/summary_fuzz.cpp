// The pattern plot's loaders: a working copy, the summary file and the Fourier reflection file
// from one input (parts separated by "\n@@\n").
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "plot/pattern_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torval;
  fuzz::SilenceConsole();
  std::string_view work, rest, summary, fourier;
  fuzz::SplitInput(fuzz::AsText(data, size), "\n@@\n", work, rest);
  fuzz::SplitInput(rest, "\n@@\n", summary, fourier);
  const std::string work_path = fuzz::WriteScratchFile("%work.par", work);
  const std::string summary_path = fuzz::WriteScratchFile("%work.sum", summary);
  const std::string fourier_path = fuzz::WriteScratchFile("%work.fou", fourier);
  std::array<int, 8> job{};
  LoadPatternPlotData("%work.par", work_path, summary_path, fourier_path, job);
  return 0;
}
