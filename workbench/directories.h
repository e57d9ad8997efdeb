// The process's current directory and the user's home directory.
#pragma once

#include <string>

#include "records/fixed_text.h"

namespace torval {

// The current directory (no final '/' except for the root), blank-padded. On failure, or when
// it does not fit the path width: blank, the status line "Error getting current directory",
// result 0; otherwise 1.
int GetWorkingDirectory(PathText& directory);

// Makes the directory (trailing blanks removed) current. On failure: the status line "Error
// setting current directory", result 0; otherwise 1.
int SetWorkingDirectory(const PathText& directory);

// The user's home directory with a final '/' ("/" when none is known).
std::string HomeDirectory();

}  // namespace torval
