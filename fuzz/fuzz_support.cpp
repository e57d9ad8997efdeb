#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "console/console.h"

namespace torval::fuzz {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTempRoot = "/tmp";
constexpr const char* kScratchPrefix = "torval-fuzz-";

// The scratch directory as the exit handler removes it: plain storage, which outlives the
// static objects that are destroyed before the handlers registered earlier run.
char g_scratch_path[PATH_MAX] = {};
pid_t g_scratch_owner = 0;

void RemoveScratchAtExit() {
  if (g_scratch_path[0] == '\0' || ::getpid() != g_scratch_owner) return;
  std::error_code error;
  fs::remove_all(g_scratch_path, error);
}

// Removes the scratch directories whose lock nobody holds: their process has ended without
// removing them. A directory is removed while this process holds its lock, so that a harness
// that has just made it (and waits for the lock) sees it gone and makes another.
void RemoveAbandonedScratchDirectories() {
  DIR* root = ::opendir(kTempRoot);
  if (root == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(root)) {
    if (std::strncmp(entry->d_name, kScratchPrefix, std::strlen(kScratchPrefix)) == 0) names.emplace_back(entry->d_name);
  }
  ::closedir(root);
  for (const std::string& name : names) {
    const std::string path = std::string(kTempRoot) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code error;
      fs::remove_all(path, error);
    }
    ::close(fd);
  }
}

// Makes this process's scratch directory and takes its lock for the process's life; returns the
// folder the harness works in.
std::string MakeScratchDirectory() {
  RemoveAbandonedScratchDirectories();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(kTempRoot) + "/" + kScratchPrefix + "XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) break;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Blocks only while another harness clears the directory as abandoned; then it is gone.
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino && name.size() < sizeof g_scratch_path) {
      // The descriptor stays open: the lock marks the directory as in use until the process ends.
      std::memcpy(g_scratch_path, name.c_str(), name.size() + 1);
      g_scratch_owner = ::getpid();
      std::atexit(RemoveScratchAtExit);
      // The files go into a folder inside it: the engine and the workbench lock the directory
      // they work in the same way, and must find that lock free.
      const std::string work = name + "/work";
      if (::mkdir(work.c_str(), 0700) == 0) return work + "/";
      break;
    }
    ::close(fd);
  }
  // Nothing may be written anywhere else: the harness cannot run.
  std::fprintf(stderr, "fuzz harness: cannot make a scratch directory in %s\n", kTempRoot);
  std::abort();
}

}  // namespace

const std::string& ScratchDirectory() {
  static const std::string dir = MakeScratchDirectory();
  return dir;
}

void ClearScratchDirectory() {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(ScratchDirectory(), error)) {
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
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

// A console that keeps nothing and reads the answers it was given, then empty lines.
class NullConsole : public ConsoleChannel {
 public:
  void Write(std::string_view) override {}
  int ReadLine(char* buffer, int capacity) override {
    std::string line;
    if (position_ < answers_.size()) {
      const std::size_t end = answers_.find('\n', position_);
      const std::size_t stop = end == std::string::npos ? answers_.size() : end;
      line = answers_.substr(position_, stop - position_);
      position_ = stop + 1;
    }
    return StoreConsoleLine(line, buffer, capacity);
  }
  void Pump() override {}
  void WaitQuit() override {}

  void SetAnswers(std::string_view lines) {
    answers_.assign(lines);
    position_ = 0;
  }

 private:
  std::string answers_;
  std::size_t position_ = 0;
};

NullConsole& Silent() {
  static NullConsole console;
  return console;
}

}  // namespace

void SilenceConsole() { InstallConsoleChannel(&Silent()); }

void SetConsoleAnswers(std::string_view lines) { Silent().SetAnswers(lines); }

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

bool StaysInDirectory(std::string_view text) { return text.find_first_of("/\\") == std::string_view::npos; }

bool FileNamesStayInDirectory(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.size() >= 2 && (line[0] == 'P' || line[0] == 'p') && (line[1] == 'W' || line[1] == 'w') &&
        !StaysInDirectory(line)) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

void KeepArtifactsInStartDirectory(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    const std::string_view arg = (*argv)[i];
    if (arg.starts_with("-artifact_prefix=") || arg.starts_with("-exact_artifact_path=")) return;
  }
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) return;
  static std::string prefix;
  static std::vector<char*> args;
  prefix = std::string("-artifact_prefix=") + here + "/";
  args.assign(*argv, *argv + *argc);
  args.push_back(prefix.data());
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}

InScratchDirectory::InScratchDirectory() {
  previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok_ = previous_ >= 0 && ::chdir(ScratchDirectory().c_str()) == 0;
}

InScratchDirectory::~InScratchDirectory() {
  if (previous_ < 0) return;
  if (::fchdir(previous_) != 0) {
    std::fprintf(stderr, "fuzz harness: cannot return to the starting directory\n");
    std::abort();
  }
  ::close(previous_);
}

}  // namespace torval::fuzz
