// Shared pieces of the fuzz harnesses: a scratch directory made once per process, files written
// into it from the fuzzer's bytes, and the console sent nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torval::fuzz {

// The scratch directory of this process, with its final '/'; made on the first call.
const std::string& ScratchDirectory();

// Writes `bytes` to the scratch file `name` and returns its full path.
std::string WriteScratchFile(const std::string& name, std::string_view bytes);

// Console output is dropped (the harnesses run millions of inputs).
void SilenceConsole();

// The fuzzer's input as text.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Splits the input at the first occurrence of `separator`: the part before it in `first`, the
// rest in `second` (all of it in `first` when there is none).
void SplitInput(std::string_view input, std::string_view separator, std::string_view& first, std::string_view& second);

}  // namespace torval::fuzz
