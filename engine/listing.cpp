#include "engine/listing.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "console/console.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"

namespace torval {
namespace {

// The listing is written as a new version beside the old one and put in its place as it is
// closed: a listing that cannot be written whole (a full disk, a file-size limit) leaves the
// listing of the run before as it was.
std::optional<SafeFileWriter> g_file;
// The listing once put in place by CommitListing, open for the lines of the run's end; -1 none.
int g_committed = -1;
bool g_committed_failed = false;
int g_captures = 0;
std::string g_capture;
std::size_t g_bytes_written = 0;
int g_silences = 0;

void Put(std::string_view text) {
  if (g_silences > 0) return;
  g_bytes_written += text.size();
  if (g_captures > 0) {
    g_capture.append(text);
    return;
  }
  if (g_committed >= 0) {
    while (!text.empty() && !g_committed_failed) {
      const ssize_t written = ::write(g_committed, text.data(), text.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        g_committed_failed = true;
        break;
      }
      text.remove_prefix(static_cast<std::size_t>(written));
    }
    return;
  }
  if (!g_file) return;
  PumpMessages();
  g_file->Write(text);
}

}  // namespace

bool BytesBeginAsListing(std::string_view bytes) {
  std::size_t at = 0;
  std::string_view first;
  if (!SplitNextLine(bytes, at, first)) return false;
  return first == kListingBannerLine || first == kListingOpenedLine;
}

bool OpenListing(const std::string& path) {
  CloseListing();
  g_bytes_written = 0;
  g_file.emplace(path);
  if (!g_file->Open()) {
    const std::string line = g_file->FailureLine(" Cannot create listing file");
    g_file.reset();
    WriteConsoleLine(line);
    return false;
  }
  return true;
}

bool CommitListing() {
  if (!g_file) return true;
  int kept = -1;
  const bool ok = g_file->CommitKeepingOpen(true, kept);
  const std::string line = g_file->FailureLine(" Error writing listing file");
  g_file.reset();
  if (!ok) {
    WriteConsoleLine(line);
    return false;
  }
  // Lines written from now on are added to the file in place.
  if (kept >= 0 && ::lseek(kept, 0, SEEK_END) >= 0) {
    g_committed = kept;
    g_committed_failed = false;
  } else if (kept >= 0) {
    ::close(kept);
  }
  return true;
}

bool CloseListing() {
  if (g_committed >= 0) {
    // The lines added since the listing was put in place are synced as it is.
    const bool synced = ::fsync(g_committed) == 0;
    ::close(g_committed);
    g_committed = -1;
    return synced && !g_committed_failed;
  }
  if (!g_file) return true;
  // The listing is one of the files the user keeps: synced once, as it is closed.
  const bool ok = g_file->Commit();
  const std::string line = g_file->FailureLine(" Error writing listing file");
  g_file.reset();
  if (!ok) WriteConsoleLine(line);
  return ok;
}

bool ListingIsOpen() { return g_file.has_value() || g_committed >= 0; }

std::size_t ListingBytesWritten() { return g_bytes_written; }

void WriteConsoleAndListingLine(std::string_view line) {
  WriteConsoleLine(line);
  WriteListingLine(line);
}

void WriteListingLine(std::string_view line) {
  Put(line);
  Put("\n");
}

void WriteListingText(std::string_view text) { Put(text); }

ListingCapture::ListingCapture() {
  if (g_captures++ == 0) g_capture.clear();
}

ListingCapture::~ListingCapture() { --g_captures; }

const std::string& ListingCapture::Text() const { return g_capture; }

std::vector<std::string> ListingCapture::Lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < g_capture.size()) {
    std::size_t end = g_capture.find('\n', start);
    if (end == std::string::npos) end = g_capture.size();
    lines.push_back(g_capture.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void ListingCapture::Clear() { g_capture.clear(); }

ListingSilence::ListingSilence() { ++g_silences; }

ListingSilence::~ListingSilence() { --g_silences; }

}  // namespace torval
