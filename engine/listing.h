// The run's listing file ("%" + base + ".out"). Lines are written whole or in pieces (a
// piece leaves the line open for the next write). With no file open the text is dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torval {

// The first line of every listing: the banner line, or in debug mode the milestone line that
// comes before it (a run that fails before its banner writes the banner line itself, so that
// its listing is never empty and is replaced by the next run's).
constexpr std::string_view kListingBannerLine = " RIETVELD ANALYSIS PROGRAM ZEMR 1";
constexpr std::string_view kListingOpenedLine = " File opened";

// Whether `bytes` (the start of a file) begin as a listing of this program begins: with
// kListingBannerLine or kListingOpenedLine as the first line (CR LF or LF).
bool BytesBeginAsListing(std::string_view bytes);

// Opens the listing file, whose new version replaces the old one when it is closed; false
// with a console line when it cannot be created.
bool OpenListing(const std::string& path);
// Closes it and puts it in place; false with a console line (the old listing then unchanged)
// when a write failed. After CommitListing: closes the listing in place, false when a line
// written since could not be added.
bool CloseListing();
// Puts it in place as CloseListing does, but keeps it open: the lines written from then on (the
// end of a run that comes after its listing is whole) are added to the file in place, until
// CloseListing. False, as CloseListing, with the listing closed.
bool CommitListing();
bool ListingIsOpen();
// The bytes written to the listing since it was opened (to a capture too).
std::size_t ListingBytesWritten();

// One line: `line` and its line end.
void WriteListingLine(std::string_view line);
// Part of a line: no line end.
void WriteListingText(std::string_view text);
// A line that says why a run stops, or warns of what it could not read: on the console and in
// the listing alike.
void WriteConsoleAndListingLine(std::string_view line);

// For tests: collects the listing in memory for its lifetime (the previous sink comes back).
class ListingCapture {
 public:
  ListingCapture();
  ~ListingCapture();
  ListingCapture(const ListingCapture&) = delete;
  ListingCapture& operator=(const ListingCapture&) = delete;
  const std::string& Text() const;
  std::vector<std::string> Lines() const;
  void Clear();
};

// Keeps the listing as it is while it lives: a trial of a run's routines outside a run (an
// editor asking what a run would find) writes nothing there and counts no byte.
class ListingSilence {
 public:
  ListingSilence();
  ~ListingSilence();
  ListingSilence(const ListingSilence&) = delete;
  ListingSilence& operator=(const ListingSilence&) = delete;
};

}  // namespace torval
