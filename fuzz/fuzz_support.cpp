#include "fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "console/console.h"

namespace torval::fuzz {

const std::string& ScratchDirectory() {
  static const std::string dir = [] {
    char name[] = "/tmp/torval-fuzz-XXXXXX";
    const char* made = ::mkdtemp(name);
    return std::string(made != nullptr ? made : "/tmp") + "/";
  }();
  return dir;
}

std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
  const std::string path = ScratchDirectory() + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  return path;
}

namespace {

// A console that keeps nothing and reads empty lines.
class NullConsole : public ConsoleChannel {
 public:
  void Write(std::string_view) override {}
  int ReadLine(char* buffer, int capacity) override { return StoreConsoleLine("", buffer, capacity); }
  void Pump() override {}
  void WaitQuit() override {}
};

}  // namespace

void SilenceConsole() {
  static NullConsole console;
  InstallConsoleChannel(&console);
}

void SplitInput(std::string_view input, std::string_view separator, std::string_view& first, std::string_view& second) {
  const std::size_t at = input.find(separator);
  if (at == std::string_view::npos) {
    first = input;
    second = {};
  } else {
    first = input.substr(0, at);
    second = input.substr(at + separator.size());
  }
}

}  // namespace torval::fuzz
