#include "engine/listing.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "console/console.h"

namespace torval {
namespace {

std::FILE* g_file = nullptr;
std::string g_path;
bool g_failed = false;
int g_captures = 0;
std::string g_capture;

void Put(std::string_view text) {
  if (g_captures > 0) {
    g_capture.append(text);
    return;
  }
  if (g_file == nullptr) return;
  PumpMessages();
  if (std::fwrite(text.data(), 1, text.size(), g_file) != text.size()) g_failed = true;
}

}  // namespace

bool OpenListing(const std::string& path) {
  CloseListing();
  g_file = std::fopen(path.c_str(), "wb");
  g_failed = false;
  if (g_file == nullptr) {
    WriteConsoleLine(" Cannot create listing file " + path);
    return false;
  }
  g_path = path;
  return true;
}

bool CloseListing() {
  if (g_file == nullptr) return true;
  // The listing is one of the files the user keeps: synced once, as it is closed.
  // (EINVAL: a device such as /dev/null, which has nothing to sync).
  const bool synced = std::fflush(g_file) == 0 && (::fsync(::fileno(g_file)) == 0 || errno == EINVAL);
  const bool ok = std::fclose(g_file) == 0 && synced && !g_failed;
  g_file = nullptr;
  if (!ok) WriteConsoleLine(" Error writing listing file " + g_path);
  return ok;
}

bool ListingIsOpen() { return g_file != nullptr; }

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

}  // namespace torval
