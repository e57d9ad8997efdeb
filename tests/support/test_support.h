// Helpers shared by the tests: test data files and scratch directories.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/fixed_text.h"

namespace torval::test {

// Path of a file in tests/data.
std::filesystem::path DataPath(std::string_view name);

// A fresh, empty directory under the system's temporary directory, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// Writes bytes to a file, replacing it; returns false on failure.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// A path as the record library takes it; fails the test when it does not fit.
PathText Path(std::string_view text);
inline PathText Path(const char* text) { return Path(std::string_view(text)); }
inline PathText Path(const std::string& text) { return Path(std::string_view(text)); }
inline PathText Path(const std::filesystem::path& path) { return Path(path.string()); }

// The text of a record file: each line blank-padded to 80 columns (a longer one whole) and ended
// by CR LF.
std::string RecordFileText(const std::vector<std::string>& lines);

}  // namespace torval::test
