// The project directory's lock.
//
// While a project is open the workbench holds the lock that every run takes on its directory
// ("%par.tmp"'s), so that a second workbench or a run there is refused. A run inside this
// program takes that lock itself: the workbench lends it for the run and takes it back.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "records/file_ops.h"

namespace torval {

// A claim on a project directory, taken before a project there is opened or made and adopted
// as the workbench's lock once it is; a claim not adopted is given up at its end.
class DirectoryClaim {
 public:
  // True when the directory is held: by the workbench already, or by this claim. Otherwise a
  // status line names the directory and ends with `refused` (what does not happen).
  bool Take(std::string_view directory, std::string_view refused);

  // The claim becomes the workbench's lock; a lock on another directory is given up.
  void Adopt();

 private:
  std::string directory_;
  std::unique_ptr<HeldFile> fresh_;
};

void ReleaseProjectDirectory();
// The directory stays open while its lock is lent, and the lock is taken back through it, never
// by the directory's name.
void LendProjectDirectoryToRun();
// False when another program took the directory meanwhile, or when the directory's name no
// longer leads to the folder lent (renamed, moved or replaced during the run; that other folder
// is not locked): the project is then closed, with a status line.
bool TakeBackProjectDirectory();

}  // namespace torval
