// Starting an external program (the settings' editor or viewer, say) and waiting for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torval {

// Starts `program` (a name looked up in PATH, or a path) with `arguments`, no shell involved,
// and waits for it to end while the windows repaint (user input waits). Returns its exit
// code; −1 when it cannot be started (status line "Cannot start <program>") or crashed.
int RunAndWait(std::string_view program, const std::vector<std::string>& arguments);

// `file` (a name from the project: a backslash read as '/', trailing blanks removed) as an
// absolute path: a relative name is joined to the current directory (the project's), so that
// no program reads it as an option.
std::string AbsoluteFilePath(std::string_view file);
// Shows `file` in `program` (the settings' editor or viewer): the program gets the file's
// absolute path (AbsoluteFilePath) as its one argument and is waited for as by RunAndWait.
// When it cannot be started the status line "Cannot start <program>; the file is <path>" names
// the file, so that the user can open it another way; when it ends with a code other than 0
// (−1: crashed), "<program> ended with code <code>; the file is <path>". Returns as RunAndWait.
int ShowFileInProgram(std::string_view program, std::string_view file);

}  // namespace torval
