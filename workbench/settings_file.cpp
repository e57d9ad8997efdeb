#include "workbench/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/fixed_text.h"
#include "workbench/directories.h"
#include "project/project.h"
#include "project/status_line.h"

namespace torval {
namespace {

constexpr int kMaxSettingsTries = 5;

bool StartsWith(std::string_view line, std::string_view lower, std::string_view upper) {
  return line.substr(0, lower.size()) == lower || line.substr(0, upper.size()) == upper;
}

bool IsBlockStart(std::string_view line) { return StartsWith(line, "old p", "OLD P"); }
bool IsBlockEnd(std::string_view line) { return StartsWith(line, "end p", "END P"); }

// Results of ReadLines.
enum class ReadResult { kRead, kMissing, kUnreadable };

// The lines of an open settings file, without their line ends. A file larger than
// kMaxWholeFileBytes is refused with a console line.
bool ReadOpenLines(int fd, const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
    if (bytes.size() > static_cast<std::size_t>(kMaxWholeFileBytes)) {
      WriteConsoleLine(" error loading " + path + ": file larger than " + std::to_string(kMaxWholeFileBytes) + " bytes");
      return false;
    }
  }
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// Whole file as lines without their line ends. Only a regular file (or a link to one) is read,
// never a FIFO or a device.
ReadResult ReadLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    // A link that leads nowhere cannot be read; a file that another workbench has made since
    // the stat is read on the next try.
    struct stat link {};
    return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? ReadResult::kUnreadable : ReadResult::kMissing;
  }
  const int fd = OpenRegularFile(path);
  if (fd < 0) return ReadResult::kUnreadable;
  const bool read = ReadOpenLines(fd, path, lines);
  ::close(fd);
  return read ? ReadResult::kRead : ReadResult::kUnreadable;
}

// Opens the settings file and takes its lock, waiting a while for another workbench that holds
// it. The file is replaced by a rename, so the lock is taken again when the name leads to a
// newer version than the one locked. The descriptor, or -1 (`busy` set when the lock was not
// had).
int OpenLockedSettings(const std::string& path, bool& busy) {
  busy = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return -1;
    bool locked = false;
    for (int wait = 0; wait < 1000 && !locked; ++wait) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        locked = true;
      } else if (errno == EWOULDBLOCK || errno == EINTR) {
        ::usleep(5000);
      } else {
        break;
      }
    }
    if (!locked) {
      busy = true;
      ::close(fd);
      return -1;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return fd;
    }
    ::close(fd);
  }
  busy = true;
  return -1;
}

// Writes all of `bytes` to `fd`; false on any failure.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Creates the settings file with its default lines when no file of that name exists. Returns
// 1 when it was created, 0 when a file already exists, -1 when it cannot be created.
int CreateDefaultSettings(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? 0 : -1;
  const bool written = WriteAll(fd, DefaultSettingsText(HomeDirectory())) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written) {
    ::unlink(path.c_str());
    return -1;
  }
  return 1;
}

// The value of a key line: everything after the first '=', trailing blanks removed.
std::string_view KeyValue(std::string_view line) { return TrimRight(line.substr(line.find('=') + 1)); }

// A geometry value: its first five characters, blanks ignored, as an integer; false when they
// do not read as one (a blank value reads as 0).
bool ReadGeometryValue(std::string_view value, int& result) {
  std::string digits;
  for (char c : value.substr(0, 5)) {
    if (c != ' ') digits.push_back(c);
  }
  std::size_t i = 0;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) i = 1;
  int number = 0;
  for (; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    number = number * 10 + (digits[i] - '0');
  }
  result = negative ? -number : number;
  return true;
}

bool AssignSetting(PathText& target, std::string_view value, std::string_view key) {
  if (target.Assign(value)) return true;
  LogStatus("Value of " + std::string(key) + " in the ini-file too long; default kept");
  return false;
}

void ApplyLine(std::string_view line) {
  if (line.find('=') == std::string_view::npos) return;
  const std::string_view value = KeyValue(line);
  if (StartsWith(line, "dir", "DIR")) {
    PathText dir;
    if (!AssignSetting(dir, value, "DIR")) return;
    const int n = dir.Length();
    if (n < PathText::kWidth && (n == 0 || !IsPathSeparator(dir[n - 1]))) dir[n] = '/';
    g_project_files.project_dir = dir;
  } else if (StartsWith(line, "edt", "EDT")) {
    AssignSetting(g_app_settings.editor_program, value, "EDT");
  } else if (StartsWith(line, "vis", "VIS")) {
    AssignSetting(g_app_settings.viewer_program, value, "VIS");
  } else {
    struct Geometry {
      const char* lower;
      const char* upper;
      int* field;
    };
    const Geometry keys[] = {{"orx", "ORX", &g_app_settings.frame_origin[1]},
                             {"ory", "ORY", &g_app_settings.frame_origin[2]},
                             {"exx", "EXX", &g_app_settings.frame_extent[1]},
                             {"exy", "EXY", &g_app_settings.frame_extent[2]}};
    for (const Geometry& key : keys) {
      int number = 0;
      if (StartsWith(line, key.lower, key.upper) && ReadGeometryValue(value, number)) *key.field = number;
    }
  }
}

// A line of a recent block that is no path and is passed over: all blank, or beginning with a
// blank or a control character.
bool IsPassedOver(std::string_view line) {
  return TrimRight(line).empty() || static_cast<unsigned char>(line[0]) <= ' ';
}

// The recent block whose "OLD P" line is lines[start]. Reader and rewrite take the same lines
// for it, so that a rewrite replaces just the lines the reader took for the block: it ends
// after a line beginning "END P", before a line beginning "!" or "[", before a path met with
// the list full (`held` paths, counted over all blocks of the file), or at the end of the
// file. Its paths are handed to `take` while the list is not full. Returns the index of the
// first line after the block.
template <typename Take>
std::size_t ScanRecentBlock(const std::vector<std::string>& lines, std::size_t start, int& held, Take take) {
  std::size_t i = start + 1;
  for (; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (!line.empty() && (line[0] == '!' || line[0] == '[')) break;
    if (IsBlockEnd(line)) return i + 1;
    if (IsPassedOver(line)) continue;
    if (held >= kMaxRecentProjects) break;
    if (take(TrimRight(line))) ++held;
  }
  return i;
}

// Takes the paths of the recent block that begins at lines[start] into `list` (count and
// paths), as the reader lists them; a path too long for a path text is left out, with a
// status line when `log` is set. Returns the index of the first line after the block.
std::size_t TakeRecentBlock(const std::vector<std::string>& lines, std::size_t start, RecentProjects& list, bool log) {
  return ScanRecentBlock(lines, start, list.count, [&list, log](std::string_view line) {
    PathText path;
    if (!path.Assign(line)) {
      if (log) LogStatus("Recent project path in the ini-file too long; left out");
      return false;
    }
    list.paths[static_cast<std::size_t>(list.count + 1)] = path;
    return true;
  });
}

// The recent list of the settings file's lines: its blocks' paths in file order, at most four.
RecentProjects RecentListOf(const std::vector<std::string>& lines) {
  RecentProjects list;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsBlockStart(lines[i])) i = TakeRecentBlock(lines, i, list, true) - 1;
  }
  return list;
}

// A line break in a listed path would end it in the settings file and make the rest settings
// lines.
bool HoldsControlCharacter(std::string_view path) {
  return std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

// Moves `entry` to the top of `list`, dropping the oldest entry of a full list. False when it
// already was the newest entry.
bool MoveToTop(RecentProjects& list, const PathText& entry) {
  int found = 0;
  for (int i = 1; i <= list.count; ++i) {
    if (list.paths[static_cast<std::size_t>(i)] == entry) found = i;
  }
  if (found == 1) return false;
  int last = found;
  if (found == 0) {
    list.count = std::min(list.count + 1, kMaxRecentProjects);
    last = list.count;
  }
  for (int i = last; i > 1; --i) list.paths[static_cast<std::size_t>(i)] = list.paths[static_cast<std::size_t>(i - 1)];
  list.paths[1] = entry;
  return true;
}

std::string RecentBlockText(const RecentProjects& list) {
  std::string text = "OLD PROJECT FILES\n";
  for (int i = 1; i <= list.count; ++i) {
    text += list.paths[static_cast<std::size_t>(i)].Trimmed();
    text += '\n';
  }
  text += "END PROJECT FILES\n";
  return text;
}

}  // namespace

std::string DefaultSettingsText(std::string_view home) {
  std::string text;
  for (std::string_view line : {"! ini-file for TORVAL", "", "! Starting directory", ""}) (text += line) += '\n';
  (text += "DIR=").append(home) += '\n';
  for (std::string_view line : {"", "! Editor", "", "EDT=xdg-open", "", "! Structure plot program", "", "VIS=xdg-open", "",
                                "! Main window origin and extension", "", "ORX=20", "ORY=20", "EXX=900", "EXY=700", ""}) {
    (text += line) += '\n';
  }
  return text;
}

int ReadIniFile(std::string_view directory) {
  PathText dir;
  if (directory.empty()) {
    GetWorkingDirectory(dir);
  } else if (!dir.Assign(directory)) {
    LogStatus("Error getting current directory");
  }
  std::string path = dir.IsBlank() ? std::string() : dir.Str();
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path += kSettingsFileName;
  if (!g_app_settings.ini_path.Assign(path)) {
    path = std::string(kSettingsFileName);
    g_app_settings.ini_path.Assign(path);
  }

  g_project_files.project_dir.Assign(HomeDirectory());
  g_app_settings.editor_program.Assign("xdg-open");
  g_app_settings.viewer_program.Assign("xdg-open");
  g_app_settings.frame_origin = {0, 20, 20};
  g_app_settings.frame_extent = {0, 900, 700};
  g_recent_projects.count = 0;
  for (PathText& entry : g_recent_projects.paths) entry.Clear();

  // Read the file, or create it when it is absent. A file that exists but cannot be read is
  // left alone: writing the defaults over it would lose its programs and recent projects.
  // A FIFO, a device or a file of any size is refused (the defaults stay), never waited for
  // or read into memory whole.
  std::vector<std::string> lines;
  bool read = false;
  for (int attempt = 0; attempt < kMaxSettingsTries && !read; ++attempt) {
    const ReadResult result = ReadLines(path, lines);
    if (result == ReadResult::kRead) {
      read = true;
    } else if (result == ReadResult::kUnreadable || CreateDefaultSettings(path) < 0) {
      break;
    }
  }
  if (!read) return kSettingsUnreadable;

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (IsBlockStart(line)) {
      i = TakeRecentBlock(lines, i, g_recent_projects, true) - 1;
    } else {
      ApplyLine(line);
    }
  }
  int& width = g_app_settings.frame_extent[1];
  if (width % 2 != 0) width -= 1;
  return kSettingsRead;
}

bool AddRecentProject(std::string_view path) {
  if (HoldsControlCharacter(path)) {
    LogStatus("Project path with a control character not added to the recent list");
    return false;
  }
  PathText entry;
  if (!entry.Assign(path)) return false;
  return MoveToTop(g_recent_projects, entry);
}

int RewriteRecentBlock(std::string_view project) {
  PathText entry;
  if (HoldsControlCharacter(project) || !entry.Assign(project)) return 0;
  const std::string path = NativePath(g_app_settings.ini_path.View());
  // The lock is held from the read to the rename, so that two workbenches rewriting the file
  // at once each start from the other's whole version.
  bool busy = false;
  const int lock = OpenLockedSettings(path, busy);
  std::vector<std::string> lines;
  if (lock < 0 || !ReadOpenLines(lock, path, lines)) {
    if (lock >= 0) ::close(lock);
    LogStatus(busy ? "ini-file in use by another program" : "Error opening ini-file");
    LogStatus(path);
    return 0;
  }
  // The list as the file holds it now (another workbench may have rewritten it since this one
  // started), with this project on top.
  RecentProjects merged = RecentListOf(lines);
  if (!MoveToTop(merged, entry)) {
    ::close(lock);
    g_recent_projects.count = merged.count;
    g_recent_projects.paths = merged.paths;
    return 1;
  }
  std::string text;
  bool block_written = false;
  RecentProjects passed;  // the paths of the blocks passed over, counted as the reader counts them
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = TrimRight(lines[i]);
    if (StartsWith(line, "!end", "!END")) break;
    if (IsBlockStart(line)) {
      i = TakeRecentBlock(lines, i, passed, false) - 1;
      if (!block_written) text += RecentBlockText(merged);
      block_written = true;
      continue;
    }
    (text += line) += '\n';
  }
  if (!block_written) text += RecentBlockText(merged);

  // A temporary file of its own in the settings file's directory (or that of the file a link
  // leads to), renamed over it.
  SafeFileWriter writer(path);
  int result = 1;
  if (!writer.Open()) {
    LogStatus("Error opening temporary ini-file");
    result = 0;
  } else if (!writer.Write(text) || !writer.Commit()) {
    LogStatus("Error updating ini-file");
    result = 0;
  }
  ::close(lock);
  if (result == 1) {
    g_recent_projects.count = merged.count;
    g_recent_projects.paths = merged.paths;
  }
  return result;
}

}  // namespace torval
