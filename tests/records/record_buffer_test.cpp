/*
 * Loads files whole into one shared buffer and checks what comes back out line by line.
 * LoadFileBuffer fills the buffer, and ReadNextBufferedLine then takes no file argument, so it
 * hands out whatever the last load left until it returns -1. SplitFile joins the two steps for the
 * line tests. The remaining tests look at load results, the size limit and the open modes.
 */
#include "records/file_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_test_support.h"

namespace torval {
namespace {

using test::ScratchDir;
using test::WriteFileBytes;

struct Line {
  std::string text;
  // Number of characters stored, -1 at the end. 0 is ambiguous: an empty line gives it, and so
  // does a last line without a line end, such as "AB".
  int result;
};

// Every line of `bytes` at width `width`, up to and including the -1.
std::vector<Line> SplitFile(const ScratchDir& dir, std::string_view bytes, int width = 80) {
  const auto path = dir / "lines.txt";
  EXPECT_TRUE(WriteFileBytes(path, bytes));
  // EXPECT, not ASSERT: a fatal assertion needs a void function, so after a failed load the loop
  // below still runs.
  EXPECT_EQ(LoadFileBuffer(path.string()), static_cast<int>(bytes.size()));
  std::vector<Line> lines;
  // The '?' fill shows up in the text if the reader fails to blank the rest of the field, since
  // TrimRight removes only blanks.
  std::string buffer(static_cast<std::size_t>(width), '?');
  for (int guard = 0; guard < 100; ++guard) {
    const int result = ReadNextBufferedLine(buffer);
    lines.push_back({std::string(TrimRight(buffer)), result});
    if (result < 0) break;
  }
  return lines;
}

TEST(WholeFileBuffer, SplitsLinesWithAnyLineEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Line> lines;
  };
  const std::string long_line(100, 'x');
  // Two different end characters in a row are one line end, two equal ones are two: "A\n\rB" gives
  // A and B, "A\n\nB" has an empty line between them.
  const Case cases[] = {
      {"CR LF", "A\r\nB\r\n", {{"A", 1}, {"B", 1}, {"", -1}}},
      {"empty line with LF", "A\n\nB", {{"A", 1}, {"", 0}, {"B", 0}, {"", -1}}},
      {"empty line with CR LF", "A\r\n\r\nB", {{"A", 1}, {"", 0}, {"B", 0}, {"", -1}}},
      {"empty line with lone CR", "A\r\rB", {{"A", 1}, {"", 0}, {"B", 0}, {"", -1}}},
      {"LF CR", "A\n\rB", {{"A", 1}, {"B", 0}, {"", -1}}},
      {"empty line with LF CR", "A\n\r\n\rB\n\r", {{"A", 1}, {"", 0}, {"B", 1}, {"", -1}}},
      {"lone CR", "A\rB\r", {{"A", 1}, {"B", 1}, {"", -1}}},
      {"two empty lines at the end with LF", "A\n\n\n", {{"A", 1}, {"", 0}, {"", 0}, {"", -1}}},
      {"no line end", "AB", {{"AB", 0}, {"", -1}}},
      {"long line cut", long_line + "\r\nC\r\n", {{std::string(80, 'x'), 80}, {"C", 1}, {"", -1}}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::vector<Line> got = SplitFile(dir, c.bytes);
    // Fatal, so that the loop below never indexes past the expected lines.
    ASSERT_EQ(got.size(), c.lines.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.lines[i].text) << c.name << " line " << i;
      EXPECT_EQ(got[i].result, c.lines[i].result) << c.name << " line " << i;
    }
  }
}

TEST(WholeFileBuffer, BytesPassThroughUnchanged) {
  ScratchDir dir;
  // The length 7 is needed because the literal holds a NUL, where a plain conversion would stop.
  const std::string bytes("K\t\0\xe9z\r\n", 7);
  const std::vector<Line> got = SplitFile(dir, bytes, 10);
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0].text, std::string("K\t\0\xe9z", 5));
  EXPECT_EQ(got[0].result, 5);
}

TEST(WholeFileBuffer, LoadResults) {
  ScratchDir dir;
  EXPECT_EQ(LoadFileBuffer((dir / "missing.txt").string()), -1);
  ASSERT_TRUE(WriteFileBytes(dir / "empty.txt", ""));
  EXPECT_EQ(LoadFileBuffer((dir / "empty.txt").string()), 0);
  EXPECT_EQ(LoadFileBuffer(dir.path().string()), -1);  // a directory is not a file

  // Trailing blanks of the path field are not part of the name.
  ASSERT_TRUE(WriteFileBytes(dir / "a.txt", "abc"));
  PathText path;
  ASSERT_TRUE(path.Assign((dir / "a.txt").string()));
  EXPECT_EQ(LoadFileBuffer(path), 3);
}

TEST(WholeFileBuffer, LargestFileFitsAndOneByteMoreIsRefused) {
  ScratchDir dir;
  std::string bytes(kMaxWholeFileBytes, 'a');
  bytes[kMaxWholeFileBytes - 1] = 'z';
  ASSERT_TRUE(WriteFileBytes(dir / "full.txt", bytes));
  EXPECT_EQ(LoadFileBuffer((dir / "full.txt").string()), kMaxWholeFileBytes);
  // The data counts from 1: the byte at bytes[kMaxWholeFileBytes - 1] is found one index higher.
  EXPECT_EQ(g_whole_file_buffer.data[kMaxWholeFileBytes], 'z');

  ASSERT_TRUE(WriteFileBytes(dir / "over.txt", bytes + "b"));
  // The full file was loaded just before, so the refusal must also drop those old contents.
  EXPECT_EQ(LoadFileBuffer((dir / "over.txt").string()), kFileTooLarge);
  std::string line(80, ' ');
  EXPECT_EQ(ReadNextBufferedLine(line), -1);  // nothing of it is handed out
}

TEST(WholeFileBuffer, OpenModes) {
  ScratchDir dir;
  const std::string name = (dir / "m.txt").string();
  // The steps build on each other: each open depends on whether the earlier ones left m.txt in
  // place.
  EXPECT_EQ(OpenFileHandle(name.c_str(), 1, 1), 0);  // existing only
  EXPECT_EQ(OpenFileHandle(name.c_str(), 2, 2), 1);  // new file
  EXPECT_EQ(ReadWholeFileBuffer(), 0);               // write only: nothing to read, closed
  EXPECT_EQ(OpenFileHandle(name.c_str(), 2, 2), 0);  // exists now
  ASSERT_TRUE(WriteFileBytes(dir / "m.txt", "old"));
  EXPECT_EQ(OpenFileHandle(name.c_str(), 3, 3), 1);  // replaced
  EXPECT_EQ(ReadWholeFileBuffer(), 0);
  EXPECT_EQ(test::ReadFileBytes(dir / "m.txt"), "");
  EXPECT_EQ(g_whole_file_buffer.file_handle, -1);
}

}  // namespace
}  // namespace torval
