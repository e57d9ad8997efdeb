// The Fourier map loader: any bytes as a map file.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fourier/map_loader.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torval;
  fuzz::SilenceConsole();
  const std::string path = fuzz::WriteScratchFile("%work.plo", fuzz::AsText(data, size));
  static auto map = std::make_unique<FourierMapData>();
  ReadFourierMapFile(path, *map);
  return 0;
}
