// The console channel: every line the engine and the tools write, every line they read,
// and the moments at which a window system may process pending messages.
//
// The channel has one implementation installed at a time. The terminal channel (standard
// output and standard input) is the default and serves torval-engine and the tests; the
// workbench installs its notes-window channel at start-up through InstallConsoleChannel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torval {

class ConsoleChannel {
 public:
  virtual ~ConsoleChannel() = default;
  // Appends `text` (one or more lines, each with its line end; a prompt may have none).
  virtual void Write(std::string_view text) = 0;
  // Stores at most `capacity` characters: the line read, then CR (13) and LF (10).
  // Returns the number stored.
  virtual int ReadLine(char* buffer, int capacity) = 0;
  // Lets pending window messages through; never waits.
  virtual void Pump() = 0;
  // Returns when the program may end.
  virtual void WaitQuit() = 0;
};

// Installs `channel` (not owned); nullptr reinstalls the terminal channel.
void InstallConsoleChannel(ConsoleChannel* channel);
ConsoleChannel& CurrentConsoleChannel();

// The four operations. WriteConsoleText returns `length`; what it writes is ShownConsoleText.
int WriteConsoleText(const char* text, int length);
int WriteConsoleText(std::string_view text);
int ReadConsoleLine(char* buffer, int capacity);
// Called from every record and file operation; passes to the channel at most every few
// milliseconds, so that it costs nothing measurable in loops.
void PumpMessages();
void WaitForQuit();

// One console record: `line` followed by its line end.
void WriteConsoleLine(std::string_view line);

// The bytes of the UTF-8 character that begins at `text[at]`: 2 to 4 for a lead byte followed by
// the continuation bytes it calls for, in the ranges UTF-8 allows (no overlong form, no
// surrogate, nothing past U+10FFFF); 0 when none begins there (an ASCII or a Latin-1 byte, a
// continuation byte, a character cut short).
std::size_t Utf8CharacterLength(std::string_view text, std::size_t at);

// Whether CR and LF are shown by their code: a console write passes its line ends on; a note
// quotes one line, in which they are bytes like any other.
enum class LineEnds { kPass, kShownByCode };

// The offsets of the bytes of `text` that are shown by their code: a control byte other than a
// tab (CR and LF as `line_ends` says), DEL, a C1 byte (0x80 to 0x9F) that is not part of a
// UTF-8 character, and both bytes of a C1 control written as UTF-8 (C2 80 to C2 9F, U+0080 to
// U+009F). A terminal or a window would take any of them for a command.
std::vector<std::size_t> BytesShownByCode(std::string_view text, LineEnds line_ends);

// `text` with each byte of BytesShownByCode shown by its hex code in angle brackets ("Quartz
// <1B>[31m red", "<9B>2J", "<C2><9B>2J"); every other byte, each other UTF-8 character whole,
// passes as it is.
std::string ShownByCode(std::string_view text, LineEnds line_ends);

// `text` as every console write passes it on (WriteConsoleText, WriteConsoleLine):
// ShownByCode with the line ends passed, so that no console line drives the terminal or the
// notes window with a byte it holds (a title, a record echoed in a message).
std::string ShownConsoleText(std::string_view text);

// What a console read stores: `line` (its own line end removed) cut to capacity − 2
// characters, then CR and LF. Returns the number stored (0 when capacity < 2).
int StoreConsoleLine(std::string_view line, char* buffer, int capacity);

// Terminal channel: standard output and standard input.
class TerminalConsole final : public ConsoleChannel {
 public:
  void Write(std::string_view text) override;
  int ReadLine(char* buffer, int capacity) override;
  void Pump() override {}
  void WaitQuit() override {}
};

// Capture channel for tests: collects everything written, answers reads from a script of
// lines (an empty line once the script is used up), and counts pumps. Installed for its
// lifetime; the previous channel comes back when it goes.
class ConsoleCapture final : public ConsoleChannel {
 public:
  ConsoleCapture();
  ~ConsoleCapture() override;
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  void Write(std::string_view text) override { text_ += text; }
  int ReadLine(char* buffer, int capacity) override;
  void Pump() override { ++pumps_; }
  void WaitQuit() override { ++quits_; }

  void AddInput(std::string_view line) { input_.emplace_back(line); }
  const std::string& Text() const { return text_; }
  // The text split into lines (line ends removed).
  std::vector<std::string> Lines() const;
  void Clear() { text_.clear(); }
  int Pumps() const { return pumps_; }
  int Quits() const { return quits_; }

 private:
  ConsoleChannel* previous_;
  std::string text_;
  std::vector<std::string> input_;
  std::size_t next_input_ = 0;
  int pumps_ = 0;
  int quits_ = 0;
};

// Keeps what is written while it lives and passes everything on to the channel installed
// before it: the lines a step gave the notes, for a box that tells why the step failed.
// Installed for its lifetime; the previous channel comes back when it goes.
class ConsoleRecorder final : public ConsoleChannel {
 public:
  ConsoleRecorder();
  ~ConsoleRecorder() override;
  ConsoleRecorder(const ConsoleRecorder&) = delete;
  ConsoleRecorder& operator=(const ConsoleRecorder&) = delete;

  void Write(std::string_view text) override;
  int ReadLine(char* buffer, int capacity) override { return previous_->ReadLine(buffer, capacity); }
  void Pump() override { previous_->Pump(); }
  void WaitQuit() override { previous_->WaitQuit(); }

  // The lines written, each without its line end and its leading and trailing blanks; empty
  // lines left out.
  std::vector<std::string> Lines() const;

 private:
  ConsoleChannel* previous_;
  std::string text_;
};

// Drops what is written while it lives and passes reads and pumps on to the channel installed
// before it: a step taken only for what it finds (a pattern read for its step, a trial of a
// run's routines) says nothing of its own. The previous channel comes back when it goes.
class QuietConsole final : public ConsoleChannel {
 public:
  QuietConsole() : previous_(&CurrentConsoleChannel()) { InstallConsoleChannel(this); }
  ~QuietConsole() override { InstallConsoleChannel(previous_); }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

  void Write(std::string_view) override {}
  int ReadLine(char* buffer, int capacity) override { return previous_->ReadLine(buffer, capacity); }
  void Pump() override { previous_->Pump(); }
  void WaitQuit() override { previous_->WaitQuit(); }

 private:
  ConsoleChannel* previous_;
};

}  // namespace torval
