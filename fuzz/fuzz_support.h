// Shared pieces of the fuzz harnesses: a scratch directory per process (removed at exit, and
// left-overs of processes that died cleared at the next start), files written into it from the
// fuzzer's bytes, the console sent nowhere, and the filters that keep every file a harness
// names inside its scratch directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torval::fuzz {

// The scratch directory of this process, with its final '/'; made on the first call, as the
// folder "work" in a directory /tmp/torval-fuzz-* on which the process holds a lock for its
// whole life. Such a directory whose lock nobody holds belongs to a process that has ended (a
// crash, a kill) and is removed when the next harness makes its own. The process's own
// directory is removed when it exits normally.
const std::string& ScratchDirectory();

// Removes everything inside the scratch directory (the directory itself stays).
void ClearScratchDirectory();

// Writes `bytes` to the scratch file `name` and returns its full path.
std::string WriteScratchFile(const std::string& name, std::string_view bytes);

// Console output is dropped (the harnesses run millions of inputs); console questions read
// the lines of SetConsoleAnswers, then empty lines.
void SilenceConsole();
void SetConsoleAnswers(std::string_view lines);

// The fuzzer's input as text.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Splits the input at the first occurrence of `separator`: the part before it in `first`, the
// rest in `second` (all of it in `first` when there is none).
void SplitInput(std::string_view input, std::string_view separator, std::string_view& first, std::string_view& second);

// True when `text` names no directory: no '/' and no '\' (read as '/' in names).
bool StaysInDirectory(std::string_view text);

// True when no line of `text` (lines end at CR or LF, as the record loader cuts them) whose
// keyword starts with PW in any case (the file-name records PWDT, PWBG, PWWG, PWPR, PWUT,
// PWSM, PWFO) names a directory. A record file that passes names only files of its own
// directory.
bool FileNamesStayInDirectory(std::string_view text);

// For harnesses that change the current directory while an input runs: called from
// LLVMFuzzerInitialize, adds -artifact_prefix=<starting directory>/ to the fuzzer's arguments
// when none is given, so that a crash or timeout is written where the fuzzer was started and
// not into the scratch directory, which goes at exit.
void KeepArtifactsInStartDirectory(int* argc, char*** argv);

// While it lives, the current directory is the scratch directory; the directory the process
// had is restored at its end (libFuzzer writes the corpus relative to it).
class InScratchDirectory {
 public:
  InScratchDirectory();
  ~InScratchDirectory();
  InScratchDirectory(const InScratchDirectory&) = delete;
  InScratchDirectory& operator=(const InScratchDirectory&) = delete;
  bool Ok() const { return ok_; }

 private:
  int previous_ = -1;
  bool ok_ = false;
};

}  // namespace torval::fuzz
