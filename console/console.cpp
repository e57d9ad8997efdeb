/*
 * Sends the program's text output, line input and message pumping through one replaceable channel,
 * held in a file-wide pointer that starts at the terminal and is never null. Written text first
 * goes through a scan for control bytes, which are replaced by visible hex codes before the
 * channel sees them. Reads end in a shared routine that lays the line out with CR and LF in the
 * caller's buffer. The capture and recorder channels install themselves on construction and put
 * back the channel they found, so nested ones must be destroyed in reverse order.
 */
#include "console/console.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace torval {
namespace {

TerminalConsole g_terminal;
ConsoleChannel* g_channel = &g_terminal;

// Passes `text` to the channel, each byte the console shows by its code in place.
void WriteShown(std::string_view text) {
  // Text with nothing to replace goes on without a copy; otherwise the scan runs a second time
  // inside ShownConsoleText.
  if (BytesShownByCode(text, LineEnds::kPass).empty()) {
    g_channel->Write(text);
    return;
  }
  g_channel->Write(ShownConsoleText(text));
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t Utf8CharacterLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  // The range of the second byte, narrower after E0, ED, F0 and F4.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // `at` is below the size here, so the subtraction cannot wrap; the check also keeps the reads
  // below inside the text.
  if (text.size() - at < length) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  // For example ED A0 80, a surrogate, gives 0 because A0 is above the limit 9F set for ED, while
  // E2 82 AC passes and gives 3.
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!IsContinuation(static_cast<unsigned char>(text[at + k]))) return 0;
  }
  return length;
}

std::vector<std::size_t> BytesShownByCode(std::string_view text, LineEnds line_ends) {
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xC2) {
      // A whole UTF-8 character passes, its continuation bytes in 0x80 to 0x9F too, but for a C1
      // control written as UTF-8 (U+0080 to U+009F: C2 80 to C2 9F), which a terminal reading
      // UTF-8 takes for a command as it takes the single byte.
      const std::size_t length = Utf8CharacterLength(text, i);
      // A length of 2 also guarantees that text[i + 1] exists.
      if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        shown.push_back(i);
        shown.push_back(i + 1);
      }
      // The loop adds the last step itself. With length 0 only this byte passes, and the next is
      // judged on its own: in C3 1B the 1B is still reported.
      if (length > 0) i += length - 1;
      continue;
    }
    const bool line_end = c == '\n' || c == '\r';
    if ((byte < 32 && c != '\t' && (!line_end || line_ends == LineEnds::kShownByCode)) || byte == 127 ||
        (byte >= 0x80 && byte <= 0x9F)) {
      shown.push_back(i);
    }
  }
  return shown;
}

std::string ShownByCode(std::string_view text, LineEnds line_ends) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::vector<std::size_t> coded = BytesShownByCode(text, line_ends);
  std::string shown;
  // Each coded byte grows from one character to four, hence three extra apiece.
  shown.reserve(text.size() + 3 * coded.size());
  std::size_t from = 0;
  for (const std::size_t at : coded) {
    shown.append(text.substr(from, at - from));
    const auto byte = static_cast<unsigned char>(text[at]);
    shown += '<';
    // The two halves of the byte pick the digits: 27 gives 1 and 11, so "<1B>".
    shown += kHex[byte / 16];
    shown += kHex[byte % 16];
    shown += '>';
    from = at + 1;
  }
  shown.append(text.substr(from));
  return shown;
}

std::string ShownConsoleText(std::string_view text) { return ShownByCode(text, LineEnds::kPass); }

// With capacity 6, "Quartz\n" is stored as "Quar", CR, LF and 6 is returned. No terminating zero
// is written, so callers must use the returned count.
int StoreConsoleLine(std::string_view line, char* buffer, int capacity) {
  if (capacity < 2 || buffer == nullptr) return 0;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const int n = static_cast<int>(std::min<std::size_t>(line.size(), static_cast<std::size_t>(capacity - 2)));
  if (n > 0) std::memcpy(buffer, line.data(), static_cast<std::size_t>(n));  // an empty line may have no data
  buffer[n] = '\r';
  buffer[n + 1] = '\n';
  return n + 2;
}

void InstallConsoleChannel(ConsoleChannel* channel) { g_channel = channel ? channel : &g_terminal; }

ConsoleChannel& CurrentConsoleChannel() { return *g_channel; }

// Returns `length` unchanged even when null text or a length of zero or less means nothing is
// written.
int WriteConsoleText(const char* text, int length) {
  if (text != nullptr && length > 0) WriteShown(std::string_view(text, static_cast<std::size_t>(length)));
  return length;
}

int WriteConsoleText(std::string_view text) {
  if (!text.empty()) WriteShown(text);
  return static_cast<int>(text.size());
}

int ReadConsoleLine(char* buffer, int capacity) { return g_channel->ReadLine(buffer, capacity); }

void PumpMessages() {
  // Checking the clock on every call would cost more than the pump itself; look at it on
  // every 64th call and pass on at most every 20 ms.
  static unsigned calls = 0;
  static std::chrono::steady_clock::time_point last{};
  // True on calls 1, 65, 129 and so on; the pattern survives wrap-around of the unsigned counter.
  if ((++calls & 63u) != 1u) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last < std::chrono::milliseconds(20)) return;
  last = now;
  g_channel->Pump();
}

void WaitForQuit() { g_channel->WaitQuit(); }

void WriteConsoleLine(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  // The line end is added first so that the channel gets the record in a single write.
  WriteShown(text);
}

void TerminalConsole::Write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushing makes a prompt without a line end appear before the program waits for input.
  std::fflush(stdout);
}

int TerminalConsole::ReadLine(char* buffer, int capacity) {
  std::string line;
  // An int, so that EOF stays distinct from every byte value.
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  // The whole input line has been consumed by now, so what exceeds the capacity is dropped and not
  // left for the next read. End of input looks like an empty line.
  return StoreConsoleLine(line, buffer, capacity);
}

ConsoleCapture::ConsoleCapture() : previous_(&CurrentConsoleChannel()) { InstallConsoleChannel(this); }

ConsoleCapture::~ConsoleCapture() { InstallConsoleChannel(previous_); }

int ConsoleCapture::ReadLine(char* buffer, int capacity) {
  std::string_view line;
  if (next_input_ < input_.size()) line = input_[next_input_++];
  return StoreConsoleLine(line, buffer, capacity);
}

// Keeps empty lines, but a final line end adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> ConsoleCapture::Lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text_.size()) {
    std::size_t end = text_.find('\n', start);
    if (end == std::string::npos) end = text_.size();
    std::string line = text_.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // Without a last line end this is one past the size, which ends the loop.
    start = end + 1;
  }
  return lines;
}

ConsoleRecorder::ConsoleRecorder() : previous_(&CurrentConsoleChannel()) { InstallConsoleChannel(this); }

ConsoleRecorder::~ConsoleRecorder() { InstallConsoleChannel(previous_); }

void ConsoleRecorder::Write(std::string_view text) {
  // Text arriving through the write functions already has its control bytes replaced, so the
  // record matches what the previous channel receives.
  text_ += text;
  previous_->Write(text);
}

std::vector<std::string> ConsoleRecorder::Lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text_.size()) {
    // Splitting at either character leaves an empty piece between CR and LF, which the blank test
    // below discards.
    std::size_t end = text_.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text_.size();
    const std::string_view line = std::string_view(text_).substr(start, end - start);
    const std::size_t first = line.find_first_not_of(' ');
    // Only spaces are trimmed, not tabs: "  ab " has its first other character at 2 and its last
    // at 3, so 2 characters are kept.
    if (first != std::string_view::npos) lines.emplace_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
    start = end + 1;
  }
  return lines;
}

}  // namespace torval
