/*
 * Supplies tests with data paths, throwaway directories, whole-file reads and writes, and text in
 * fixed-width record form. TrimmedLines strips the padding and line ends that RecordFileText adds.
 * The only state kept between calls is the counter that numbers scratch directories.
 */
#include "support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

namespace torval::test {

std::filesystem::path DataPath(std::string_view name) {
  const char* root = std::getenv("TORVAL_TEST_DATA");
  // The environment variable, when set, takes precedence over the directory compiled in.
  const std::filesystem::path base = root != nullptr ? std::filesystem::path(root) : std::filesystem::path(TORVAL_TEST_DATA_DIR);
  return base / name;
}

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  std::ostringstream name;
  name << "torval-test-" << ::getpid() << "-" << counter++;
  path_ = std::filesystem::temp_directory_path() / name.str();
  // Process ids recur, so a killed run may have left a directory of this name.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // A test may have taken away its own write permission here, which would block the removal. The
  // error code keeps the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

PathText Path(std::string_view text) {
  PathText path;
  // A failed expectation does not stop the test, so the path is still returned.
  EXPECT_TRUE(path.Assign(text)) << text;
  return path;
}

std::string RecordFileText(const std::vector<std::string>& lines) {
  std::string out;
  for (std::string line : lines) {
    // The check matters because resize would cut a longer line to 80.
    if (line.size() < 80) line.resize(80, ' ');
    out += line + "\r\n";
  }
  return out;
}

std::vector<std::string> TrimmedLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line end adds no empty line: "a\r\n\nb\n" gives "a", "" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace torval::test
