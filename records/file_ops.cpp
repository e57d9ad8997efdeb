#include "records/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "records/file_buffer.h"
#include "records/text_utils.h"

namespace torval {
namespace {

void ReportTooLong(std::string_view path) {
  WriteConsoleLine(std::string(" Path too long: ") + std::string(path));
}

// Copies `value` into `field`, blank-padded, cut to the field's width.
void SetField(std::span<char> field, std::string_view value) {
  const std::size_t n = std::min(field.size(), value.size());
  for (std::size_t i = 0; i < field.size(); ++i) field[i] = i < n ? value[i] : ' ';
}

// 0-based index just after the last separator of `path` (0 when there is none).
std::size_t FileNameStart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return i;
  }
  return 0;
}

// Writes all of `bytes`, retrying short writes and interruptions.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}


// The directory part of a native path with its final '/' ("" when it has none).
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path a write to `path` replaces: symbolic links followed to the file they lead to (a
// link to a missing file leads to that name). False for a loop or a chain longer than 40.
bool FollowLinks(const std::string& path, std::string& resolved) {
  resolved = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(resolved.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
    const std::string link(buffer, static_cast<std::size_t>(n));
    resolved = link[0] == '/' ? link : DirectoryOf(resolved) + link;
  }
  return false;
}

// Reads `text` as a decimal number of one to 18 digits; false for anything else.
bool ReadDecimal(std::string_view text, long& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// When `name` is the temporary name a writer gives a new version of `base` (".<base>.tmp<pid>.<n>";
// any base when `base` is empty), its pid; otherwise -1.
long TemporaryFileOwner(std::string_view name, std::string_view base) {
  if (name.size() < 2 || name[0] != '.') return -1;
  const std::size_t marker = name.rfind(".tmp");
  if (marker == std::string_view::npos || marker < 2) return -1;
  if (!base.empty() && name.substr(1, marker - 1) != base) return -1;
  const std::string_view tail = name.substr(marker + 4);
  const std::size_t dot = tail.find('.');
  long pid = 0, n = 0;
  if (dot == std::string_view::npos || !ReadDecimal(tail.substr(0, dot), pid) || !ReadDecimal(tail.substr(dot + 1), n)) {
    return -1;
  }
  return pid;
}

// The moment process `pid` started, in seconds since the epoch; false when it cannot be had.
bool ProcessStartTime(long pid, double& seconds) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat_file, text)) return false;
  const std::size_t close = text.rfind(')');  // the command name may hold blanks and brackets
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // After the name: state is field 3, the start time (clock ticks after boot) field 22.
  for (int k = 3; k <= 22; ++k) {
    if (!(fields >> field)) return false;
  }
  long ticks = 0;
  if (!ReadDecimal(field, ticks)) return false;
  std::ifstream proc_stat("/proc/stat");
  std::string line;
  long boot = -1;
  while (std::getline(proc_stat, line)) {
    if (line.rfind("btime ", 0) == 0 && ReadDecimal(line.substr(6), boot)) break;
  }
  const long per_second = ::sysconf(_SC_CLK_TCK);
  if (boot < 0 || per_second <= 0) return false;
  seconds = static_cast<double>(boot) + static_cast<double>(ticks) / static_cast<double>(per_second);
  return true;
}

// Whether the writer that made a temporary file (status `st`) may still be at work on it: its
// process is alive and started before the file was last changed (a process started later
// merely took over the number of a dead one).
bool WriterMayBeAlive(long pid, const struct stat& st) {
  if (pid <= 0 || pid > INT_MAX) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  double started = 0.0;
  if (!ProcessStartTime(pid, started)) return true;  // alive, and nothing more to be learnt
  const double changed = static_cast<double>(st.st_ctim.tv_sec) + 1e-9 * static_cast<double>(st.st_ctim.tv_nsec);
  // The boot time is known to the second: a margin keeps a writer that started just before.
  return started <= changed + 2.0;
}

// Opens the folder `native_dir` ("" for the current one) for the at-calls of a writer, to be
// named only: a folder that may be written but not listed is opened too. -1 on failure.
int OpenFolder(const std::string& native_dir) {
  const std::string dir = native_dir.empty() ? std::string(".") : native_dir;
  int fd;
  do {
    fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The holders that hold names resolved in their folders (HeldFile::ResolveName), the latest
// last. Never destroyed: a HeldFile that a static holds leaves it when the program ends, after
// the statics made later are gone.
std::vector<const HeldFile*>& ResolvingHolders() {
  static auto* holders = new std::vector<const HeldFile*>;
  return *holders;
}

// The key by which a resolved name is known: the path made absolute from the current directory,
// without "." parts and doubled or final separators ("./A//p.rec" and "A/p.rec" are one name).
// A ".." stays: what it leads to depends on the links before it.
std::string SpellingKey(const std::string& native_path) {
  std::string path = native_path;
  if (path.empty() || path[0] != '/') {
    char current[PATH_MAX];
    if (::getcwd(current, sizeof current) == nullptr) return native_path;
    path = std::string(current) + "/" + path;
  }
  std::string key;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + at, end - at);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    at = end + 1;
  }
  return key.empty() ? "/" : key;
}

FileStepHook& StepHook() {
  static auto* hook = new FileStepHook;
  return *hook;
}

// Calls the step hook, when set, once at a time (what it does runs no step of its own).
void AtFileStep(std::string_view step, const std::string& path) {
  static bool running = false;
  if (running || !StepHook()) return;
  running = true;
  StepHook()(step, path);
  running = false;
}

}  // namespace

void SetFileStepHook(FileStepHook hook) { StepHook() = std::move(hook); }

int RemoveStaleTemporaryFilesIn(int folder_fd, std::string_view base) {
  AtFileStep("sweep", std::string(base));
  // A folder opened to be named only (O_PATH) cannot be listed: the listing opens it anew.
  const int listed = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return 0;
  DIR* listing = ::fdopendir(listed);
  if (listing == nullptr) {
    ::close(listed);
    return 0;
  }
  std::vector<std::pair<std::string, long>> candidates;
  while (const dirent* entry = ::readdir(listing)) {
    const long pid = TemporaryFileOwner(entry->d_name, base);
    if (pid >= 0) candidates.emplace_back(entry->d_name, pid);
  }
  ::closedir(listing);
  int removed = 0;
  for (const auto& [name, pid] : candidates) {
    struct stat st {};
    // Only regular files: a link or a directory of that name is not a writer's.
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (WriterMayBeAlive(pid, st)) continue;
    if (::unlinkat(folder_fd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

int RemoveStaleTemporaryFiles(std::string_view directory, std::string_view base) {
  const int fd = OpenFolder(std::string(directory));
  if (fd < 0) return 0;
  const int removed = RemoveStaleTemporaryFilesIn(fd, base);
  ::close(fd);
  return removed;
}

bool ResolvedNameOf(const std::string& native_path, ResolvedName& resolved) {
  const std::vector<const HeldFile*>& holders = ResolvingHolders();
  if (holders.empty()) return false;
  const std::string key = SpellingKey(native_path);
  for (auto at = holders.rbegin(); at != holders.rend(); ++at) {
    if ((*at)->ResolvedPlaceOf(key, resolved)) return true;
  }
  return false;
}

bool StillLeadsWhereResolved(const std::string& native_path) {
  ResolvedName resolved;
  if (!ResolvedNameOf(native_path, resolved)) return true;
  const std::string written = WrittenFilePath(native_path);
  const std::size_t slash = written.rfind('/');
  const std::string name = slash == std::string::npos ? written : written.substr(slash + 1);
  struct stat held {};
  struct stat named {};
  return name == resolved.name && ::fstat(resolved.folder, &held) == 0 &&
         ::stat(WrittenFileFolder(native_path).c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

namespace {

// Opens `native_path` for reading without waiting (opening a FIFO would block until a writer
// comes): a resolved name in its folder, no link followed there.
int OpenForReading(const std::string& native_path) {
  AtFileStep("read", native_path);
  ResolvedName resolved;
  const bool placed = ResolvedNameOf(native_path, resolved);
  int fd;
  do {
    fd = placed ? ::openat(resolved.folder, resolved.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW)
                : ::open(native_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int OpenRegularFile(const std::string& native_path) {
  if (native_path.empty()) return -1;
  const int fd = OpenForReading(native_path);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (!S_ISDIR(st.st_mode)) WriteConsoleLine(" Not a regular file: " + native_path);
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool IsRegularFile(const std::string& native_path) {
  const int fd = OpenRegularFile(native_path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool ReadLineCut(std::istream& in, std::string& line, std::size_t max_length) {
  line.clear();
  std::istream::sentry ok(in, true);
  if (!ok) return false;
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
      if (!any) return false;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (line.size() <= max_length) line.push_back(static_cast<char>(c));  // one more, for a CR
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > max_length) line.resize(max_length);
  return true;
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string NativePath(std::string_view path) {
  std::string native(TrimRight(path));
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

int EnsureFileExtension(PathText& path, std::span<char> extension) {
  const std::string_view trimmed = path.Trimmed();
  const std::size_t name_start = FileNameStart(trimmed);
  const std::size_t first_dot = trimmed.find('.', name_start);
  // A path that ends in a separator names a folder: no file name to extend.
  if (!trimmed.empty() && name_start == trimmed.size()) return 1;
  if (first_dot == std::string_view::npos) {
    const std::string_view ext = TrimRight(std::string_view(extension.data(), extension.size()));
    std::string extended(trimmed);
    extended += '.';
    extended += ext;
    if (!path.Assign(extended)) {
      ReportTooLong(extended);
      return 0;
    }
    return 1;
  }
  // A '.' in one of the field's last two columns leaves no room for an extension.
  if (first_dot + 2 >= static_cast<std::size_t>(kPathWidth)) {
    SetField(extension, "");
    return 1;
  }
  const std::size_t last_dot = trimmed.rfind('.');
  SetField(extension, trimmed.substr(last_dot + 1));
  return 1;
}

void GetDirectoryPart(std::string_view path, std::span<char> directory) {
  const std::string_view trimmed = TrimRight(path);
  SetField(directory, trimmed.substr(0, FileNameStart(trimmed)));
}

std::string NameInFolderText(std::string_view path) {
  const std::string_view trimmed = TrimRight(path);
  // A name that ends in a separator ("quartz.cif/") is shown with it, in the folder it stands in.
  std::size_t end = trimmed.size();
  while (end > 1 && IsPathSeparator(trimmed[end - 1])) --end;
  const std::size_t start = FileNameStart(trimmed.substr(0, end));
  std::string folder(trimmed.substr(0, start));
  while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.pop_back();
  if (folder.empty() || folder[0] != '/') {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) != nullptr) {
      folder = folder.empty() ? std::string(current) : std::string(current) + "/" + folder;
    } else if (folder.empty()) {
      folder = ".";
    }
  }
  return std::string(trimmed.substr(start)) + " in " + folder;
}

void GetBaseName(std::string_view path, std::span<char> name) {
  const std::string_view trimmed = TrimRight(path);
  std::string_view file = trimmed.substr(FileNameStart(trimmed));
  const std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  SetField(name, file);
}

int PrefixDirectory(PathText& name, std::string_view directory) {
  const std::string_view file = name.Trimmed();
  const std::size_t first = file.find_first_not_of(' ');
  if (first != std::string_view::npos && IsPathSeparator(file[first])) return 1;
  std::string dir = NativePath(directory);
  const std::size_t dir_first = dir.find_first_not_of(' ');
  if (dir_first == std::string::npos) return 1;
  dir.erase(0, dir_first);
  if (dir.back() == '/') dir.pop_back();  // only one separator dropped
  std::string joined = dir + '/' + NativePath(file);
  if (!name.Assign(joined)) {
    ReportTooLong(joined);
    return 0;
  }
  return 1;
}

int AppendTextFile(std::string_view source, std::string_view target) {
  const std::string source_path = NativePath(source);
  const std::string target_path = NativePath(target);
  std::string source_bytes;
  if (!ReadWholeFile(source_path, source_bytes)) {
    WriteConsoleLine(" error opening " + std::string(TrimRight(source)));
    return 0;
  }
  std::string target_bytes;
  if (!ReadWholeFile(target_path, target_bytes)) {
    WriteConsoleLine(" error opening " + std::string(TrimRight(target)));
    return 0;
  }
  if (source_bytes.empty()) return 0;

  // The target keeps its own line ends: LF when its first line ends with a lone LF.
  std::string_view line_end = "\r\n";
  const std::size_t first_lf = target_bytes.find('\n');
  if (first_lf != std::string::npos && (first_lf == 0 || target_bytes[first_lf - 1] != '\r')) line_end = "\n";

  SafeFileWriter writer(target_path);
  bool ok = writer.Open() && writer.Write(target_bytes);
  // A last line without its line end is ended first, so no appended line joins it.
  if (ok && !target_bytes.empty() && target_bytes.back() != '\n' && target_bytes.back() != '\r') {
    ok = writer.Write(line_end);
  }
  int count = 0;
  std::size_t pos = 0;
  while (ok && pos < source_bytes.size()) {
    PumpMessages();
    std::size_t end = source_bytes.find('\n', pos);
    const std::size_t next = end == std::string::npos ? source_bytes.size() : end + 1;
    if (end == std::string::npos) end = source_bytes.size();
    std::string_view line(source_bytes.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > static_cast<std::size_t>(kPathWidth)) {
      WriteConsoleLine(" error appending " + std::string(TrimRight(source)) + ": line longer than 260 characters");
      writer.Abandon();
      return 0;
    }
    ok = writer.Write(TrimRight(line)) && writer.Write(line_end);
    ++count;
    pos = next;
  }
  if (!ok || !writer.Commit()) {
    WriteConsoleLine(" error writing " + std::string(TrimRight(target)) + FailureSuffix(writer.Failure()));
    return 0;
  }
  return count;
}

bool WriteWholeFile(const std::string& native_path, std::string_view bytes, std::string* failure) {
  SafeFileWriter writer(native_path);
  if (writer.Open() && writer.Write(bytes) && writer.Commit()) return true;
  if (failure != nullptr) *failure = writer.Failure();
  return false;
}

std::string FailureSuffix(const std::string& failure) { return failure.empty() ? "" : ": " + failure; }

bool ReadFileStart(const std::string& native_path, std::size_t limit, std::string& bytes) {
  bytes.clear();
  const int fd = OpenForReading(native_path);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char chunk[65536];
  while (ok && bytes.size() < limit) {
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

bool ReadWholeFile(const std::string& native_path, std::string& bytes) {
  // One byte past the most a record file holds tells a file that is too large from one that fits.
  const std::size_t limit = static_cast<std::size_t>(kMaxWholeFileBytes);
  if (!ReadFileStart(native_path, limit + 1, bytes)) return false;
  if (bytes.size() <= limit) return true;
  bytes.clear();
  return false;
}

namespace {

// Why the regular file `native_path` cannot be opened for reading, or empty when it can; `size`
// gets its size then.
std::string OpenFailureAndSize(const std::string& native_path, off_t& size) {
  struct stat st {};
  if (::stat(native_path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOTDIR && !native_path.empty() && native_path.back() == '/') {
      // "quartz.rec/": the path names a folder, but what stands there is a file.
      std::string file = native_path;
      while (file.size() > 1 && file.back() == '/') file.pop_back();
      if (::stat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return std::string(kEndsInSeparator) + ", but it is a file";
    }
    if (error == ENOENT || error == ENOTDIR) return "there is no such file";
    return std::string("it cannot be read: ") + std::strerror(error);
  }
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  size = st.st_size;
  int fd;
  do {
    fd = ::open(native_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::string("it cannot be read: ") + std::strerror(errno);
  ::close(fd);
  return "";
}

}  // namespace

std::string OpenFailure(const std::string& native_path) {
  off_t size = 0;
  const std::string failure = OpenFailureAndSize(native_path, size);
  return failure.empty() ? "it cannot be read" : failure;
}

std::string WholeFileFailure(const std::string& native_path, std::size_t limit, std::string_view kind) {
  off_t size = 0;
  const std::string failure = OpenFailureAndSize(native_path, size);
  if (!failure.empty()) return failure;
  if (static_cast<std::uintmax_t>(size) > limit) {
    return "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) + " " +
           std::string(kind) + " may hold";
  }
  return "it cannot be read whole";
}

std::string RecordBytesExcess(std::size_t size) {
  return "it would hold " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaxWholeFileBytes) +
         " a record file may hold";
}

bool IsReadOnlyFile(const std::string& native_path) {
  struct stat st {};
  if (::stat(native_path.c_str(), &st) != 0) return false;
  // The permission bits first: a process that may write anything (root) is still kept from a
  // file its owner made read-only.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(native_path.c_str(), W_OK) != 0;
}

bool IsReadOnlyEntry(int folder_fd, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::faccessat(folder_fd, name.c_str(), W_OK, 0) != 0;
}

std::string ReadOnlyRefusal(std::string_view name) {
  name = TrimRight(name);
  return (name.empty() ? std::string() : std::string(name) + " ") + "is read-only; left as it is";
}

bool ReadFileToReplace(const std::string& native_path, std::string& bytes) {
  if (ReadWholeFile(native_path, bytes)) return true;
  struct stat st {};
  return ::stat(native_path.c_str(), &st) != 0 && errno == ENOENT;
}

bool SameFileObject(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IdentifyFile(const std::string& native_path, FileIdentity& identity) {
  struct stat st {};
  if (native_path.empty() || ::stat(native_path.c_str(), &st) != 0) return false;
  identity.device = static_cast<unsigned long long>(st.st_dev);
  identity.inode = static_cast<unsigned long long>(st.st_ino);
  return true;
}

std::string WrittenFilePath(const std::string& native_path) {
  std::string resolved;
  return FollowLinks(native_path, resolved) ? resolved : native_path;
}

std::string WrittenFileFolder(const std::string& native_path) {
  const std::string folder = DirectoryOf(WrittenFilePath(native_path));
  return folder.empty() ? std::string(".") : folder;
}

bool IsLinkLoop(const std::string& native_path) {
  std::string resolved;
  if (!FollowLinks(native_path, resolved)) return true;
  struct stat st {};
  return ::stat(native_path.c_str(), &st) != 0 && errno == ELOOP;
}

namespace {

// KeyOfFile of the name as it leads now, whether it was resolved or not.
FileKey KeyOfFileByName(const std::string& native_path) {
  FileKey key;
  key.exists = IdentifyFile(native_path, key.identity);
  namespace fs = std::filesystem;
  const fs::path written = WrittenFilePath(native_path);
  std::error_code error;
  fs::path entry = fs::absolute(written, error);
  if (!error) {
    const fs::path folder = fs::weakly_canonical(entry.parent_path(), error);
    if (!error) entry = folder / entry.filename();
  }
  key.entry = (error ? written : entry).lexically_normal().string();
  return key;
}

}  // namespace

FileKey KeyOfFile(const std::string& native_path) {
  ResolvedName place;
  if (!ResolvedNameOf(native_path, place)) return KeyOfFileByName(native_path);
  FileKey key;
  struct stat st {};
  key.exists = ::fstatat(place.folder, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode);
  if (key.exists) {
    key.identity = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  }
  key.entry = place.entry;
  return key;
}

bool SameFile(const FileKey& a, const FileKey& b) {
  if (a.exists && b.exists) return a.identity == b.identity;
  return a.entry == b.entry;
}

bool SameFile(const std::string& a, const std::string& b) { return SameFile(KeyOfFile(a), KeyOfFile(b)); }

bool IsMountedFile(const std::string& native_path) {
  struct statx info {};
  return ::statx(AT_FDCWD, native_path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) == 0 &&
         (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0 && !S_ISDIR(info.stx_mode);
}

bool SameDirectoryEntry(const std::string& a, const std::string& b) {
  std::error_code error_a;
  std::error_code error_b;
  const std::filesystem::path entry_a = std::filesystem::canonical(a, error_a);
  const std::filesystem::path entry_b = std::filesystem::canonical(b, error_b);
  if (error_a || error_b) return false;
  if (entry_a == entry_b) return true;
  return entry_a.filename() == entry_b.filename() &&
         SameFileObject(entry_a.parent_path().string(), entry_b.parent_path().string());
}

int CopyFileOver(std::string_view source, std::string_view target) {
  // A copy of a file onto itself (the same file under two names, or a link) is refused: the
  // rename would do no harm, but the caller would take the old file for a fresh copy.
  if (SameFileObject(NativePath(source), NativePath(target))) {
    WriteConsoleLine(" cannot copy " + std::string(TrimRight(source)) + " onto itself");
    return 0;
  }
  const int fd = OpenRegularFile(NativePath(source));
  if (fd < 0) {
    WriteConsoleLine(" error opening " + std::string(TrimRight(source)));
    return 0;
  }
  // Chunk by chunk: the copy holds no more of the file than the writer's buffer.
  SafeFileWriter writer(NativePath(target));
  bool read_ok = true;
  bool ok = writer.Open();
  char chunk[65536];
  while (ok) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      read_ok = n == 0;
      break;
    }
    ok = writer.Write(std::string_view(chunk, static_cast<std::size_t>(n)));
    PumpMessages();
  }
  ::close(fd);
  if (!read_ok) {
    writer.Abandon();
    WriteConsoleLine(" error opening " + std::string(TrimRight(source)));
    return 0;
  }
  if (!ok || !writer.Commit()) {
    WriteConsoleLine(" error writing " + std::string(TrimRight(target)) + FailureSuffix(writer.Failure()));
    return 0;
  }
  return 1;
}

int DeleteFileByName(std::string_view path) {
  const std::string native = NativePath(path);
  if (native.empty()) return 0;
  PumpMessages();
  return ::unlink(native.c_str()) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

SafeFileWriter::SafeFileWriter(std::string target) : target_(std::move(target)) {}

SafeFileWriter::SafeFileWriter(int folder_fd, std::string name, std::string target)
    : target_(std::move(target)), given_folder_(folder_fd), given_name_(std::move(name)) {}

SafeFileWriter::~SafeFileWriter() { Abandon(); }

void SafeFileWriter::NoteSystemFailure() {
  if (failure_.empty()) failure_ = std::strerror(errno);
}

std::string SafeFileWriter::FailureLine(std::string_view what) const {
  return std::string(what) + " " + target_ + FailureSuffix(failure_);
}

void SafeFileWriter::CloseFolder() {
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
}

bool SafeFileWriter::Open() {
  Abandon();
  failed_ = false;
  failure_.clear();
  AtFileStep("write", target_);
  // The folder is taken once, open, and every step after goes through it: a folder renamed or
  // a link re-pointed meanwhile can neither move the new version elsewhere nor strand the
  // temporary file.
  ResolvedName resolved;
  if (given_folder_ >= 0) {
    resolved = {given_folder_, given_name_, {}};
  } else if (!ResolvedNameOf(target_, resolved)) {
    if (target_.empty() || target_.back() == '/') {
      failure_ = "it names a folder";
      return false;
    }
    // A link is written through: the file it leads to gets the new version, the link stays.
    std::string replaced;
    if (!FollowLinks(target_, replaced)) {
      failure_ = "its links cannot be followed";
      return false;
    }
    const std::string dir = DirectoryOf(replaced);
    folder_fd_ = OpenFolder(dir);
    name_ = replaced.substr(dir.size());
  }
  if (resolved.folder >= 0) {
    folder_fd_ = ::fcntl(resolved.folder, F_DUPFD_CLOEXEC, 0);
    name_ = resolved.name;
  }
  if (folder_fd_ < 0) {
    NoteSystemFailure();
    return false;
  }
  const char* name = name_.c_str();

  // New files get the usual mode (0666 less the umask); a replaced file keeps its own. Only a
  // regular file is replaced: a directory, a device or a FIFO is never renamed over. The entry
  // is taken as it stands in the folder, no link followed: the links of the name were followed
  // as the folder was taken, and a link put there since leads nowhere the writer goes.
  struct stat st {};
  const bool exists = ::fstatat(folder_fd_, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    failure_ = S_ISDIR(st.st_mode)   ? "it is a folder"
               : S_ISLNK(st.st_mode) ? "a symbolic link was put in its place"
                                     : "it is not a regular file";
    CloseFolder();
    return false;
  }
  if (exists && IsReadOnlyEntry(folder_fd_, name_)) {
    WriteConsoleLine(" " + ReadOnlyRefusal(target_));
    failure_ = "it is read-only";
    CloseFolder();
    return false;
  }

  // Temporary files that killed writers left of this file go first.
  RemoveStaleTemporaryFilesIn(folder_fd_, name_);

  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp%ld.%u", static_cast<long>(::getpid()), counter++);
    temp_ = "." + name_ + suffix;
    // A new file, never one a link leads to: a name taken meanwhile, link or file, is passed by.
    fd_ = ::openat(folder_fd_, temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    if (errno != EEXIST && errno != EINTR) break;
  }
  if (fd_ < 0) {
    NoteSystemFailure();
    temp_.clear();
    CloseFolder();
    return false;
  }
  PumpMessages();
  if (exists && ::fchmod(fd_, st.st_mode & 07777) != 0) {
    NoteSystemFailure();
    Abandon();
    return false;
  }
  return true;
}

bool SafeFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) failed_ = true;
  if (failed_) return false;
  pending_.append(bytes);
  if (pending_.size() >= 65536) return Flush();
  return true;
}

bool SafeFileWriter::Flush() {
  if (failed_ || fd_ < 0) return false;
  if (!WriteAll(fd_, pending_)) {
    failed_ = true;
    NoteSystemFailure();
  }
  pending_.clear();
  return !failed_;
}

bool SafeFileWriter::Commit() { return Finish(true, nullptr); }

bool SafeFileWriter::CommitKeepingOpen(bool sync, int& kept) {
  kept = -1;
  return Finish(sync, &kept);
}

bool SafeFileWriter::Settle(bool sync, int* kept) {
  if (fd_ < 0 || failed_ || !Flush() || (sync && ::fsync(fd_) != 0)) {
    NoteSystemFailure();
    Abandon();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  PumpMessages();
  if (kept != nullptr) {
    *kept = fd;
    return true;
  }
  if (::close(fd) != 0) {
    NoteSystemFailure();
    Abandon();
    return false;
  }
  return true;
}

bool SafeFileWriter::Ready() {
  if (ready_) return true;
  if (!Settle(true, nullptr)) return false;
  ready_ = true;
  return true;
}

bool SafeFileWriter::Finish(bool sync, int* kept) {
  int fd = -1;
  if (ready_) {
    // Made ready: closed already, nothing left open to hand back.
    if (kept != nullptr) {
      Abandon();
      return false;
    }
    ready_ = false;
  } else if (!Settle(sync, kept != nullptr ? &fd : nullptr)) {
    return false;
  }
  AtFileStep("rename", target_);
  if (::renameat(folder_fd_, temp_.c_str(), folder_fd_, name_.c_str()) != 0) {
    NoteSystemFailure();
    if (kept != nullptr) ::close(fd);
    Abandon();
    return false;
  }
  temp_.clear();
  if (sync) {
    // The new entry is made durable with the folder, through a descriptor that may be synced
    // (the writer's own, opened to name the folder only, may not).
    const int folder = ::openat(folder_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  CloseFolder();
  if (kept != nullptr) *kept = fd;
  return true;
}

void SafeFileWriter::Abandon() {
  ready_ = false;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty() && folder_fd_ >= 0) ::unlinkat(folder_fd_, temp_.c_str(), 0);
  temp_.clear();
  CloseFolder();
  pending_.clear();
}

// ---------------------------------------------------------------------------------------

HeldFile::~HeldFile() { Release(); }

namespace {

// The directory whose lock a HeldFile of `path` takes: "." for a bare name, "/" at the root.
std::string LockedDirectory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Takes the exclusive lock of the open folder `fd` without waiting: kBusy while another holder
// has it; kFailed, with the reason in `failure`, when it cannot be taken.
HeldFile::ClaimResult LockExclusively(int fd, std::string& failure) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return HeldFile::ClaimResult::kClaimed;
  if (errno == EWOULDBLOCK) return HeldFile::ClaimResult::kBusy;
  failure = std::strerror(errno);
  return HeldFile::ClaimResult::kFailed;
}

}  // namespace

HeldFile::ClaimResult HeldFile::Claim(std::string native_path) {
  Release();
  path_ = std::move(native_path);
  AtFileStep("lock", path_);
  const std::string dir = LockedDirectory(path_);
  int fd;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  failure_.clear();
  if (fd < 0) {
    failure_ = std::strerror(errno);
    return ClaimResult::kFailed;
  }
  if (const ClaimResult locked = LockExclusively(fd, failure_); locked != ClaimResult::kClaimed) {
    ::close(fd);
    return locked;
  }
  lock_fd_ = fd;
  return ClaimResult::kClaimed;
}

HeldFile::ClaimResult HeldFile::Share(std::string native_path, const HeldFile& holder) {
  Release();
  path_ = std::move(native_path);
  failure_.clear();
  AtFileStep("lock", path_);
  const std::string dir = LockedDirectory(path_);
  struct stat held {};
  struct stat named {};
  if (holder.lock_fd_ < 0 || ::fstat(holder.lock_fd_, &held) != 0 || ::stat(dir.c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    failure_ = "its lock is not held here";
    return ClaimResult::kFailed;
  }
  // A duplicate descriptor refers to the same lock, which stays while any of them is open.
  const int fd = ::fcntl(holder.lock_fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    failure_ = std::strerror(errno);
    return ClaimResult::kFailed;
  }
  lock_fd_ = fd;
  return ClaimResult::kClaimed;
}

bool HeldFile::LocksDirectory(const std::string& native_dir) const {
  struct stat held {};
  struct stat named {};
  return lock_fd_ >= 0 && ::fstat(lock_fd_, &held) == 0 && ::stat(native_dir.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool HeldFile::Replace(std::string_view bytes, bool sync) {
  failure_.clear();
  if (lock_fd_ < 0) {
    failure_ = "it is not held";
    return false;
  }
  // Through the locked directory itself, whatever its name leads to now.
  const std::size_t slash = path_.rfind('/');
  SafeFileWriter writer(lock_fd_, slash == std::string::npos ? path_ : path_.substr(slash + 1), path_);
  int kept = -1;
  if (!writer.Open() || !writer.Write(bytes) || !writer.CommitKeepingOpen(sync, kept)) {
    failure_ = writer.Failure();
    return false;
  }
  if (file_fd_ >= 0) ::close(file_fd_);
  file_fd_ = kept;
  return true;
}

bool HeldFile::IsOwnVersion() const {
  if (file_fd_ < 0) return false;
  struct stat held {};
  struct stat named {};
  if (::fstat(file_fd_, &held) != 0 || ::stat(path_.c_str(), &named) != 0) return false;
  // The held descriptor keeps its inode from being reused, so equal numbers mean this file.
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool HeldFile::Read(std::string& bytes) const {
  bytes.clear();
  if (file_fd_ < 0) return false;
  char chunk[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(file_fd_, chunk, sizeof chunk, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    bytes.append(chunk, static_cast<std::size_t>(n));
    offset += n;
    PumpMessages();
  }
}

bool HeldFile::Sync() const { return file_fd_ >= 0 && ::fsync(file_fd_) == 0; }

bool HeldFile::MakeReadOnly() const {
  if (file_fd_ < 0) return false;
  AtFileStep("mode", path_);
  struct stat st {};
  return ::fstat(file_fd_, &st) == 0 && ::fchmod(file_fd_, st.st_mode & 07555) == 0;
}

void HeldFile::ResolveName(const std::string& native_path, std::string name) {
  if (lock_fd_ < 0) return;
  const std::string key = SpellingKey(native_path);
  std::erase_if(resolved_, [&](const Resolved& entry) { return entry.key == key; });
  resolved_.push_back({key, std::move(name), KeyOfFileByName(native_path).entry});
  std::vector<const HeldFile*>& holders = ResolvingHolders();
  if (std::find(holders.begin(), holders.end(), this) == holders.end()) holders.push_back(this);
}

bool HeldFile::ResolvedPlaceOf(const std::string& key, ResolvedName& resolved) const {
  if (lock_fd_ < 0) return false;
  for (const Resolved& entry : resolved_) {
    if (entry.key != key) continue;
    resolved = {lock_fd_, entry.name, entry.entry};
    return true;
  }
  return false;
}

void HeldFile::Release() {
  if (file_fd_ >= 0) {
    ::close(file_fd_);
    file_fd_ = -1;
  }
  if (!resolved_.empty()) {
    resolved_.clear();
    std::erase(ResolvingHolders(), this);
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);  // closing the descriptor gives up the lock
    lock_fd_ = -1;
  }
  if (lent_fd_ >= 0) {
    ::close(lent_fd_);
    lent_fd_ = -1;
  }
}

void HeldFile::Lend() {
  // A description of its own, which the lock (held by the locked description) never is on.
  int kept = -1;
  if (lock_fd_ >= 0) {
    do {
      kept = ::openat(lock_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (kept < 0 && errno == EINTR);
  }
  Release();
  lent_fd_ = kept;
}

HeldFile::ClaimResult HeldFile::Reclaim() {
  failure_.clear();
  if (lent_fd_ < 0) {
    failure_ = "no lock was lent";
    return ClaimResult::kFailed;
  }
  AtFileStep("lock", path_);
  if (const ClaimResult locked = LockExclusively(lent_fd_, failure_); locked != ClaimResult::kClaimed) return locked;
  lock_fd_ = lent_fd_;
  lent_fd_ = -1;
  return ClaimResult::kClaimed;
}

}  // namespace torval
