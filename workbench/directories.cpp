/*
 * Wraps the POSIX calls for the working and home directories; a working-directory failure becomes
 * a status line and a 0.
 */
#include "workbench/directories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "records/file_ops.h"
#include "project/status_line.h"

namespace torval {

int GetWorkingDirectory(PathText& directory) {
  directory.Clear();
  std::string buffer(4096, '\0');
  // getcwd also fails when the path and its terminating null exceed the 4096 bytes.
  if (getcwd(buffer.data(), buffer.size()) == nullptr || !directory.Assign(buffer.c_str())) {
    directory.Clear();
    LogStatus("Error getting current directory");
    return 0;
  }
  return 1;
}

int SetWorkingDirectory(const PathText& directory) {
  const std::string path = NativePath(directory.View());
  if (path.empty() || chdir(path.c_str()) != 0) {
    LogStatus("Error setting current directory");
    return 0;
  }
  return 1;
}

std::string HomeDirectory() {
  std::string home;
  // An unset or empty HOME falls back to the real user id's password entry.
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
    home = env;
  } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    home = entry->pw_dir;
  }
  // empty() goes first because back() on an empty string is undefined; "/home/ann" becomes
  // "/home/ann/".
  if (home.empty() || home.back() != '/') home.push_back('/');
  return home;
}

}  // namespace torval
