#include "workbench/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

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

// Whole file as lines without their line ends; false when it cannot be opened or read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string bytes;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return false;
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

// Reads the recent block that starts after line `i`; returns the index of the line that ended
// it (or the last line read).
std::size_t ReadRecentBlock(const std::vector<std::string>& lines, std::size_t i) {
  while (g_recent_projects.count < kMaxRecentProjects && i + 1 < lines.size()) {
    const std::string_view line = lines[++i];
    if (!line.empty() && (line[0] == '!' || line[0] == '[')) break;
    if (IsBlockEnd(line)) break;
    if (TrimRight(line).empty() || static_cast<unsigned char>(line[0]) <= ' ') continue;
    PathText path;
    if (!path.Assign(line)) {
      LogStatus("Recent project path in the ini-file too long; left out");
      continue;
    }
    g_recent_projects.paths[static_cast<std::size_t>(++g_recent_projects.count)] = path;
  }
  return i;
}

std::string RecentBlockText() {
  std::string text = "OLD PROJECT FILES\n";
  for (int i = 1; i <= g_recent_projects.count; ++i) {
    text += g_recent_projects.paths[static_cast<std::size_t>(i)].Trimmed();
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
  std::vector<std::string> lines;
  bool read = false;
  for (int attempt = 0; attempt < kMaxSettingsTries && !read; ++attempt) {
    if (ReadLines(path, lines)) {
      read = true;
    } else if (errno != ENOENT || CreateDefaultSettings(path) < 0) {
      break;
    }
  }
  if (!read) return kSettingsUnreadable;

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (IsBlockStart(line)) {
      i = ReadRecentBlock(lines, i);
    } else {
      ApplyLine(line);
    }
  }
  int& width = g_app_settings.frame_extent[1];
  if (width % 2 != 0) width -= 1;
  return kSettingsRead;
}

bool AddRecentProject(std::string_view path) {
  PathText entry;
  if (!entry.Assign(path)) return false;
  int found = 0;
  for (int i = 1; i <= g_recent_projects.count; ++i) {
    if (g_recent_projects.paths[static_cast<std::size_t>(i)] == entry) found = i;
  }
  if (found == 1) return false;
  int last = found;
  if (found == 0) {
    g_recent_projects.count = std::min(g_recent_projects.count + 1, kMaxRecentProjects);
    last = g_recent_projects.count;
  }
  for (int i = last; i > 1; --i) {
    g_recent_projects.paths[static_cast<std::size_t>(i)] = g_recent_projects.paths[static_cast<std::size_t>(i - 1)];
  }
  g_recent_projects.paths[1] = entry;
  return true;
}

int RewriteRecentBlock() {
  const std::string path = NativePath(g_app_settings.ini_path.View());
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) {
    LogStatus("Error opening ini-file");
    LogStatus(path);
    return 0;
  }
  std::string text;
  bool block_written = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = TrimRight(lines[i]);
    if (StartsWith(line, "!end", "!END")) break;
    if (IsBlockStart(line)) {
      while (i + 1 < lines.size() && !IsBlockEnd(lines[i])) ++i;
      if (!block_written) text += RecentBlockText();
      block_written = true;
      continue;
    }
    (text += line) += '\n';
  }
  if (!block_written) text += RecentBlockText();

  PathText directory;
  GetDirectoryPart(g_app_settings.ini_path, directory);
  const std::string temp = NativePath(directory.View()) + std::string(kSettingsTempName);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    LogStatus("Error opening temporary ini-file");
    return 0;
  }
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    LogStatus("Error updating ini-file");
    return 0;
  }
  return 1;
}

}  // namespace torval
