// Timestamped status lines for the notes window.
#pragma once

#include <string_view>

namespace torval {

// Writes one status line through the console channel: an empty line, " * ", the date and time
// as "yyyy-mm-dd   hh:mm", five blanks and the text without its trailing blanks, then an
// empty line.
void LogStatus(std::string_view text);

}  // namespace torval
