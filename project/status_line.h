// Timestamped status lines for the notes window.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace torval {

// Writes one status line through the console channel: an empty line, " * ", the date and time
// as "yyyy-mm-dd   hh:mm", five blanks and the text without its trailing blanks, then an
// empty line.
void LogStatus(std::string_view text);

// Runs `write`, a write a dialog asks for while it is still open. Empty when it succeeded;
// otherwise `status` goes to the notes as a status line, and the text of a box that keeps the
// dialog open comes back: the lines the failed write gave the notes (the reason, such as
// "<file> is read-only; left as it is"), one a line, then `status`.
std::string DialogWriteFailure(const std::function<bool()>& write, std::string_view status);

}  // namespace torval
