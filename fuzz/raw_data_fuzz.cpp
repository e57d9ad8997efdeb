// The raw-data readers: the first byte picks the format (and whether a background file is
// named); the rest, split at the first "\n@@\n", is the data file and the background file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "records/rawdata/raw_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torval;
  fuzz::SilenceConsole();
  if (size < 1) return 0;
  const int format = 1 + data[0] % 8;
  const bool background = (data[0] & 0x10) != 0;
  const bool weights = (data[0] & 0x20) != 0;
  std::string_view main_part, side_part;
  fuzz::SplitInput(fuzz::AsText(data + 1, size - 1), "\n@@\n", main_part, side_part);
  RawDataFiles files;
  files.data.Assign(fuzz::WriteScratchFile("data.raw", main_part));
  files.weights.Assign(weights ? fuzz::WriteScratchFile("weights.raw", side_part) : std::string());
  files.background.Assign(background ? fuzz::WriteScratchFile("back.raw", side_part) : std::string());
  files.background_named = background;
  static RawPattern pattern;
  pattern = RawPattern{};
  int weighting = weights ? 2 : 0;
  float start = 0.0f, step = 0.0f;
  ReadRawData(files, pattern, weighting, format, 1.0f, (data[0] & 0x40) != 0 ? 1.0f : -1.0f, start, step);
  return 0;
}
