/*
 * Exercises listing output to an opened file and to an in-memory capture, then a failed open that
 * must report on the console.
 */
#include "engine/listing.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "support/test_support.h"

namespace torval {
namespace {

TEST(EngineListing, WritesLinesAndPiecesToTheFile) {
  test::ScratchDir dir;
  // The literal %x must survive: a path expanded as a format string would not be found on reading
  // back.
  const std::string path = (dir / "%x.out").string();
  ASSERT_TRUE(OpenListing(path));
  WriteListingText(" THE SPACE GROUP IS ");
  WriteListingLine("P 21/C");
  WriteListingLine(" END");
  ASSERT_TRUE(CloseListing());
  EXPECT_EQ(test::ReadFileBytes(path), " THE SPACE GROUP IS P 21/C\n END\n");
}

TEST(EngineListing, CaptureAndFailures) {
  {
    ListingCapture capture;
    WriteListingLine("a");
    WriteListingText("b");
    // The unterminated "b" still counts as a line.
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"a", "b"}));
  }
  ConsoleCapture console;
  EXPECT_FALSE(OpenListing("/nonexistent-dir/x.out"));
  EXPECT_NE(console.Text().find("Cannot create listing file /nonexistent-dir/x.out"), std::string::npos);
  WriteListingLine("dropped");  // no file: nothing happens
}

}  // namespace
}  // namespace torval
