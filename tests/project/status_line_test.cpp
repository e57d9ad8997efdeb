/*
 * Captures the console around one LogStatus call and checks its three lines: the stamped message
 * between two empty ones.
 */
#include "project/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"

namespace torval {
namespace {

TEST(StatusLine, TimestampedBetweenEmptyLines) {
  ConsoleCapture console;
  LogStatus("Project updated   ");
  const std::vector<std::string> lines = console.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[2], "");
  // Prefix, stamp, gap and text; the text counts 15 because its three trailing blanks are dropped.
  ASSERT_EQ(lines[1].size(), 3u + 18u + 5u + 15u);
  EXPECT_EQ(lines[1].substr(0, 3), " * ");
  EXPECT_EQ(lines[1][7], '-');
  EXPECT_EQ(lines[1].substr(13, 3), "   ");
  EXPECT_EQ(lines[1][18], ':');
  EXPECT_EQ(lines[1].substr(21), "     Project updated");
}

}  // namespace
}  // namespace torval
