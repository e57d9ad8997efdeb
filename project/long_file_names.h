// The names of the open project's files that their records give longer than a file-name record
// holds (ReadRecordFileName): the project opens, told why, and no file is opened or written under
// such a name until the Files editor changes it.
#pragma once

#include <string>

#include "records/fixed_text.h"

namespace torval {

// Forgets the names of the project opened before.
void ForgetLongFileNames();
// Remembers the name `name`, read whole from a record longer than its field, with `refusal`, the
// status line that names the record, its line and why.
void RememberLongFileName(const PathText& name, std::string refusal);
// Whether a file may be opened or written under `name`, one of the open project's names (a
// ProjectFiles field): false, after the status line of its record, when it is longer than a
// file-name record holds.
bool FileNameUsable(const PathText& name);

}  // namespace torval
