#include "console/console.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace torval {
namespace {

TerminalConsole g_terminal;
ConsoleChannel* g_channel = &g_terminal;

// Whether the console shows `c` by its code: a control byte other than a tab and the line ends
// (CR, LF), and DEL.
bool ShownByCode(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 32 && c != '\t' && c != '\n' && c != '\r') || byte == 127;
}

// Passes `text` to the channel, each byte the console shows by its code in place.
void WriteShown(std::string_view text) {
  if (std::none_of(text.begin(), text.end(), ShownByCode)) {
    g_channel->Write(text);
    return;
  }
  g_channel->Write(ShownConsoleText(text));
}

}  // namespace

std::string ShownConsoleText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    if (!ShownByCode(c)) {
      shown += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    shown += '<';
    shown += kHex[byte / 16];
    shown += kHex[byte % 16];
    shown += '>';
  }
  return shown;
}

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
  WriteShown(text);
}

void TerminalConsole::Write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int TerminalConsole::ReadLine(char* buffer, int capacity) {
  std::string line;
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  return StoreConsoleLine(line, buffer, capacity);
}

ConsoleCapture::ConsoleCapture() : previous_(&CurrentConsoleChannel()) { InstallConsoleChannel(this); }

ConsoleCapture::~ConsoleCapture() { InstallConsoleChannel(previous_); }

int ConsoleCapture::ReadLine(char* buffer, int capacity) {
  std::string_view line;
  if (next_input_ < input_.size()) line = input_[next_input_++];
  return StoreConsoleLine(line, buffer, capacity);
}

std::vector<std::string> ConsoleCapture::Lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text_.size()) {
    std::size_t end = text_.find('\n', start);
    if (end == std::string::npos) end = text_.size();
    std::string line = text_.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

ConsoleRecorder::ConsoleRecorder() : previous_(&CurrentConsoleChannel()) { InstallConsoleChannel(this); }

ConsoleRecorder::~ConsoleRecorder() { InstallConsoleChannel(previous_); }

void ConsoleRecorder::Write(std::string_view text) {
  text_ += text;
  previous_->Write(text);
}

std::vector<std::string> ConsoleRecorder::Lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text_.size()) {
    std::size_t end = text_.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text_.size();
    const std::string_view line = std::string_view(text_).substr(start, end - start);
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string_view::npos) lines.emplace_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
    start = end + 1;
  }
  return lines;
}

}  // namespace torval
