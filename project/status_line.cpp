/*
 * Formats a timestamped status line for the console channel and turns a failed write into text for
 * a dialog. A failure is told twice: LogStatus writes the status, and the caller gets the recorded
 * lines with that status at the end.
 */
#include "project/status_line.h"

#include <array>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/fixed_layout.h"
#include "records/fixed_text.h"
#include "records/number_text.h"

namespace torval {

void LogStatus(std::string_view text) {
  static const Layout layout("(/,' * ',A18,5X,A,/)");
  std::array<char, 20> stamp{};
  FormatTimestamp(stamp);
  const std::string_view time(stamp.data(), 18);
  const std::string lines = FormatFields(layout, {time, TrimRight(text)});
  // The layout gives the empty line before, the status line and the empty line after.
  std::size_t start = 0;
  // The <= lets the empty piece after a final newline go out as an empty line; the break then ends
  // the loop.
  while (start <= lines.size()) {
    const std::size_t end = lines.find('\n', start);
    WriteConsoleLine(std::string_view(lines).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

std::string DialogWriteFailure(const std::function<bool()>& write, std::string_view status) {
  std::vector<std::string> lines;
  {
    ConsoleRecorder recorder;
    if (write()) return {};
    lines = recorder.Lines();
  }
  LogStatus(status);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text + std::string(status);
}

}  // namespace torval
