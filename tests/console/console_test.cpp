#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torval {
namespace {

TEST(ConsoleChannel, CaptureKeepsEveryLineInOrder) {
  ConsoleCapture capture;
  WriteConsoleLine(" CYCLE NUMBER =   1");
  WriteConsoleText("(A)LL / (O)ne-by-one / (N)one : ");
  EXPECT_EQ(WriteConsoleText("x\n", 2), 2);
  WriteConsoleLine(" CYCLE NUMBER =   2");
  EXPECT_EQ(capture.Text(), " CYCLE NUMBER =   1\n(A)LL / (O)ne-by-one / (N)one : x\n CYCLE NUMBER =   2\n");
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "(A)LL / (O)ne-by-one / (N)one : x");
}

// Every write shows a control byte (other than a tab and the line ends), a DEL, a C1 byte
// outside a UTF-8 character and a C1 control written as UTF-8 by its code, whichever of the
// writes passes it on; other Latin-1 bytes and UTF-8 characters pass as they are.
TEST(ConsoleChannel, ControlBytesAndDelAreShownByTheirCode) {
  const struct {
    std::string written;
    std::string shown;
  } cases[] = {
      {" Quartz \x1B[31m red", " Quartz <1B>[31m red"},
      {" Error reading 0.0\x7F" "45", " Error reading 0.0<7F>45"},
      {std::string("a\0b\x07\x08\x0C", 6), "a<00>b<07><08><0C>"},
      {"tab\tkept, \xC5ngstr\xC3\xB6m \xE9", "tab\tkept, \xC5ngstr\xC3\xB6m \xE9"},
      // C1 bytes alone (a CSI, a NEL), after a character cut short, after an overlong lead or a
      // surrogate's; in a UTF-8 character (the euro sign, A with ring, U+10000) they pass.
      {"C1 \x9B" "2J \x85 \xE2\x82 \xC3", "C1 <9B>2J <85> \xE2<82> \xC3"},
      {"\xE0\x80\x80 \xED\xA0\x80", "\xE0<80><80> \xED\xA0<80>"},
      {"\xE2\x82\xAC \xC3\x85 \xF0\x90\x80\x80", "\xE2\x82\xAC \xC3\x85 \xF0\x90\x80\x80"},
      // C1 controls written as UTF-8 (a CSI, a NEL, U+0080): a terminal reading UTF-8 takes them
      // for commands as it takes the single bytes; U+00A0 after them passes.
      {"\xC2\x9B" "2J \xC2\x85 \xC2\x80 \xC2\xA0", "<C2><9B>2J <C2><85> <C2><80> \xC2\xA0"},
  };
  for (const auto& c : cases) {
    ConsoleCapture capture;
    WriteConsoleLine(c.written);
    WriteConsoleText(c.written + "\r\n");
    WriteConsoleText(c.written.data(), static_cast<int>(c.written.size()));
    EXPECT_EQ(capture.Text(), c.shown + "\n" + c.shown + "\r\n" + c.shown) << c.shown;
  }
}

TEST(ConsoleChannel, ReadLineEndsWithCarriageReturnAndLineFeed) {
  ConsoleCapture capture;
  capture.AddInput("a");
  capture.AddInput("");
  capture.AddInput("123456789012345678901234567890");
  char buffer[40];
  ASSERT_EQ(ReadConsoleLine(buffer, 40), 3);
  EXPECT_EQ(std::string(buffer, 3), "a\r\n");
  ASSERT_EQ(ReadConsoleLine(buffer, 40), 2);
  EXPECT_EQ(std::string(buffer, 2), "\r\n");
  // A line longer than capacity − 2 is cut.
  ASSERT_EQ(ReadConsoleLine(buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), "12345678\r\n");
}

TEST(ConsoleChannel, CaptureRestoresThePreviousChannel) {
  ConsoleCapture outer;
  {
    ConsoleCapture inner;
    WriteConsoleLine("inner");
    EXPECT_EQ(inner.Text(), "inner\n");
  }
  WriteConsoleLine("outer");
  EXPECT_EQ(outer.Text(), "outer\n");
}

// The recorder passes everything on and keeps the lines, trimmed, without the empty ones; the
// channel before it comes back when it goes.
TEST(ConsoleChannel, RecorderPassesEverythingOnAndKeepsTheLines) {
  ConsoleCapture outer;
  {
    ConsoleRecorder recorder;
    WriteConsoleLine(" /p/%q.par is read-only; left as it is");
    WriteConsoleText("\r\n  Error writing records. No update.  \r\n");
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"/p/%q.par is read-only; left as it is", "Error writing records. No update."}));
  }
  WriteConsoleLine("after");
  EXPECT_EQ(outer.Text(), " /p/%q.par is read-only; left as it is\n\r\n  Error writing records. No update.  \r\nafter\n");
}

TEST(ConsoleChannel, PumpIsThrottled) {
  ConsoleCapture capture;
  for (int i = 0; i < 100000; ++i) PumpMessages();
  // Far fewer pumps than calls, but the channel is reached.
  EXPECT_LT(capture.Pumps(), 1000);
  WaitForQuit();
  EXPECT_EQ(capture.Quits(), 1);
}

}  // namespace
}  // namespace torval
