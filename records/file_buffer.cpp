/*
 * Loads a whole file into one global buffer and hands it out line by line. LoadFileBuffer opens
 * the file, then ReadWholeFileBuffer fills the buffer and closes the descriptor, so the later line
 * calls work from memory alone. ReadNextBufferedLine keeps its place in the shared read_position,
 * which OpenFileHandle sets back to 1, and leaves the cutting to SplitNextLine, which has no state
 * of its own.
 */
#include "records/file_buffer.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"
#include "records/file_ops.h"

namespace torval {

WholeFileBuffer g_whole_file_buffer;

namespace {

void CloseHandle() {
  WholeFileBuffer& b = g_whole_file_buffer;
  if (b.file_handle >= 0) {
    ::close(b.file_handle);
    // With -1 stored, a second call does nothing and cannot close a descriptor number that has
    // since been reused.
    b.file_handle = -1;
    PumpMessages();
  }
}

// Reads up to `size` bytes, retrying short reads; -1 on a read error.
long ReadUpTo(int fd, char* data, long size) {
  long total = 0;
  while (total < size) {
    const ssize_t n = ::read(fd, data + total, static_cast<std::size_t>(size - total));
    if (n < 0) {
      // total is unchanged here, so the read resumes at the same offset.
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

}  // namespace

void ResetWholeFileBuffer() {
  CloseHandle();
  g_whole_file_buffer.byte_count = 0;
  g_whole_file_buffer.read_position = 1;
  g_whole_file_buffer.data.fill(0);
}

int OpenFileHandle(const char* name, int access_mode, int creation_mode) {
  WholeFileBuffer& b = g_whole_file_buffer;
  b.read_position = 1;
  CloseHandle();
  int flags = O_CLOEXEC;
  switch (access_mode) {
    case 1: flags |= O_RDONLY; break;
    case 2: flags |= O_WRONLY; break;
    default: flags |= O_RDWR; break;
  }
  switch (creation_mode) {
    case 1: break;
    // O_EXCL makes the open fail when the name already exists, so an existing file is not touched.
    case 2: flags |= O_CREAT | O_EXCL; break;
    default: flags |= O_CREAT | O_TRUNC; break;
  }
  const std::string native = NativePath(name == nullptr ? "" : name);
  if (native.empty()) return 0;
  if (access_mode == 1 && creation_mode == 1) {
    // Reading an existing file: a device or a FIFO is refused before it is read.
    const int fd = OpenRegularFile(native);
    if (fd < 0) return 0;
    b.file_handle = fd;
    PumpMessages();
    return 1;
  }
  int fd;
  do {
    fd = ::open(native.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return 0;
  }
  b.file_handle = fd;
  PumpMessages();
  return 1;
}

int ReadWholeFileBuffer() {
  WholeFileBuffer& b = g_whole_file_buffer;
  if (b.file_handle < 0) {
    b.byte_count = 0;
    return 0;
  }
  // At most 599999 bytes land in indexes 1 to 599999; index 0 stays unused.
  const long n = ReadUpTo(b.file_handle, b.data.data() + 1, kMaxWholeFileBytes);
  int result = n < 0 ? 0 : static_cast<int>(n);
  // A file of exactly 599999 bytes gives no extra byte and is accepted; one of 600000 gives
  // kFileTooLarge.
  if (n == kMaxWholeFileBytes) {
    // One byte more than the buffer takes means the file does not fit.
    char extra = 0;
    const long more = ReadUpTo(b.file_handle, &extra, 1);
    if (more != 0) result = more < 0 ? 0 : kFileTooLarge;
  }
  CloseHandle();
  // A negative result becomes count 0, so ReadNextBufferedLine finds no line although data may
  // hold bytes.
  b.byte_count = result > 0 ? result : 0;
  return result;
}

int LoadFileBuffer(std::string_view path) {
  const std::string native = NativePath(path);
  if (OpenFileHandle(native.c_str(), 1, 1) != 1) return -1;
  return ReadWholeFileBuffer();
}

bool SplitNextLine(std::string_view bytes, std::size_t& position, std::string_view& line) {
  if (position >= bytes.size()) return false;
  std::size_t end = bytes.find_first_of("\r\n", position);
  if (end == std::string_view::npos) {
    line = bytes.substr(position);
    position = bytes.size();
    return true;
  }
  line = bytes.substr(position, end - position);
  // CR LF and LF CR are one line end; a second CR after a CR (or LF after an LF) ends an empty line.
  position = end + 1;
  // For "a\r\n\r\nb" the first call ends at 1 and moves to 3, the second gives an empty line and
  // moves to 5, the third gives "b".
  const char pair = bytes[end] == '\r' ? '\n' : '\r';
  if (position < bytes.size() && bytes[position] == pair) ++position;
  return true;
}

int ReadNextBufferedLine(std::span<char> line) {
  WholeFileBuffer& b = g_whole_file_buffer;
  std::fill(line.begin(), line.end(), ' ');
  if (b.read_position < 1 || b.read_position > b.byte_count) return -1;
  PumpMessages();
  const std::string_view bytes(b.data.data() + 1, static_cast<std::size_t>(b.byte_count));
  std::size_t position = static_cast<std::size_t>(b.read_position - 1);
  const std::size_t start = position;
  std::string_view text;
  SplitNextLine(bytes, position, text);
  const std::size_t stored = std::min(text.size(), line.size());
  std::copy_n(text.begin(), stored, line.begin());
  // Back to 1-based: after "ab\r\n" position is 4 and read_position 5.
  b.read_position = static_cast<int>(position) + 1;
  // A last line without a line end gives 0.
  if (start + text.size() == bytes.size()) return 0;
  // An empty line with a line end also gives 0, so only -1 tells that the buffer is used up.
  return static_cast<int>(stored);
}

}  // namespace torval
