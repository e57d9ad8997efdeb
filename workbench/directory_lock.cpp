// The project directory's lock.
#include "workbench/directory_lock.h"

#include <string>

#include "engine/run/engine_files.h"
#include "project/project.h"
#include "project/status_line.h"
#include "workbench/project_commands.h"

namespace torval {
namespace {

// The lock that every workbench and every run takes on the directory of its "%par.tmp" (the
// project directory) while it works there.
struct DirectoryLock {
  std::unique_ptr<HeldFile> held;
  std::string directory;  // native, with its final '/'
  bool lent = false;      // given up for a run inside this program
};

DirectoryLock& Lock() {
  static DirectoryLock lock;
  return lock;
}

std::string DirectoryText(std::string_view directory) {
  std::string dir = NativePath(directory);
  if (dir.empty()) dir = "./";
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

bool DirectoryClaim::Take(std::string_view directory, std::string_view refused) {
  directory_ = DirectoryText(directory);
  const DirectoryLock& lock = Lock();
  if (lock.held != nullptr && lock.held->IsClaimed() && SameFileObject(lock.directory, directory_)) return true;
  fresh_ = std::make_unique<HeldFile>();
  switch (fresh_->Claim(directory_ + std::string(kTempParameterFile))) {
    case HeldFile::ClaimResult::kClaimed:
      return true;
    case HeldFile::ClaimResult::kBusy:
      LogStatus("Another workbench or a run is using the directory " + directory_ + "; " + std::string(refused));
      break;
    case HeldFile::ClaimResult::kFailed:
      LogStatus("Cannot lock the directory " + directory_ + "; " + std::string(refused));
      break;
  }
  fresh_.reset();
  return false;
}

void DirectoryClaim::Adopt() {
  if (fresh_ == nullptr) return;
  DirectoryLock& lock = Lock();
  lock.held = std::move(fresh_);
  lock.directory = directory_;
  lock.lent = false;
}

void ReleaseProjectDirectory() { Lock() = DirectoryLock{}; }

void LendProjectDirectoryToRun() {
  DirectoryLock& lock = Lock();
  if (lock.held == nullptr || !lock.held->IsClaimed()) return;
  lock.held->Lend();
  lock.lent = true;
}

bool TakeBackProjectDirectory() {
  DirectoryLock& lock = Lock();
  if (!lock.lent) return true;
  lock.lent = false;
  if (lock.held == nullptr) return true;
  if (g_project_files.project_file.IsBlank()) {
    lock.held->Release();
    return true;
  }
  // The very folder lent is locked again, through the descriptor kept of it across the run: a
  // folder made under its name meanwhile, or one its link leads to now, is never locked.
  switch (lock.held->Reclaim()) {
    case HeldFile::ClaimResult::kClaimed:
      if (lock.held->LocksDirectory(lock.directory)) return true;
      LogStatus("The directory " + lock.directory +
                " was renamed or replaced during the run, and its name leads to another folder or none; the project "
                "is closed");
      break;
    case HeldFile::ClaimResult::kBusy:
      LogStatus("Another workbench or a run took the directory " + lock.directory + " during the run; the project is closed");
      break;
    case HeldFile::ClaimResult::kFailed:
      LogStatus("Cannot lock the directory " + lock.directory + " again after the run; the project is closed");
      break;
  }
  CloseProject();
  return false;
}

}  // namespace torval
