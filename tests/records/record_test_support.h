// Helpers for the record-library tests: files made from text, and a limit on file sizes
// that makes writes fail (works for any user, root included).
#pragma once

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "support/test_support.h"

namespace torval::test {

// While alive, any write that would make a file larger than `bytes` fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    struct rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit previous_ {};
  void (*previous_signal_)(int) = SIG_DFL;
};

// Entries of a directory (names only), sorted.
inline std::string DirectoryListing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& n : names) joined += n + "\n";
  return joined;
}

// A record line as the rewrites write it: 80 columns and CR LF.
inline std::string Row80(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row + "\r\n";
}

}  // namespace torval::test
