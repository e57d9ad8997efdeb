// The whole-file buffer: a file read into one fixed buffer with a single read, then cut into
// lines here, whatever the line ends (CR, LF, CR LF, LF CR).
#pragma once

#include <array>
#include <span>

#include "records/fixed_text.h"

namespace torval {

constexpr int kWholeFileBufferSize = 600000;
// At most this many bytes are read; a file holding more is refused (kFileTooLarge).
constexpr int kMaxWholeFileBytes = kWholeFileBufferSize - 1;
// Result of ReadWholeFileBuffer and LoadFileBuffer for a file larger than kMaxWholeFileBytes.
constexpr int kFileTooLarge = -3;

struct WholeFileBuffer {
  int file_handle = -1;   // open descriptor until ReadWholeFileBuffer closes it
  int byte_count = 0;     // bytes read by the last read (0 after a failed read)
  int read_position = 1;  // 1-based index of the next byte the splitter looks at
  std::array<char, kWholeFileBufferSize + 1> data{};  // bytes from index 1
};

extern WholeFileBuffer g_whole_file_buffer;

// Closes any open handle and empties the buffer.
void ResetWholeFileBuffer();

// Sets the read position to 1, then opens `name` (a '\' read as '/'):
//   mode 1: read only, existing file only; 2: write only, new file only (fails when it
//   exists); 3 or any other: read and write, created or replaced.
// The access mode and the creation mode take the same values. Returns 1 when open, else 0.
int OpenFileHandle(const char* name, int access_mode, int creation_mode);

// Reads the open file into the buffer (bytes from index 1) and closes it. Returns the byte
// count, 0 when the read fails, kFileTooLarge (byte count 0) when the file holds more than
// kMaxWholeFileBytes.
int ReadWholeFileBuffer();

// Opens the named file (trailing blanks removed) for reading and reads it whole.
// Returns the byte count; -1 when it cannot be opened; 0 when empty or unreadable;
// kFileTooLarge when it does not fit.
int LoadFileBuffer(std::string_view path);
inline int LoadFileBuffer(const PathText& path) { return LoadFileBuffer(path.View()); }

// The line splitter itself, over bytes held anywhere: the next line of `bytes` from
// `position` (0-based; moved past the line and its line end) into `line`, without its line end.
// CR LF and LF CR are one line end each; any other CR or LF ends one line, so that an empty
// line is a line whatever the line ends. Returns false when no bytes are left. A record file is
// read through RecordFileLines (records/record_lines.h), which uses this splitter.
bool SplitNextLine(std::string_view bytes, std::size_t& position, std::string_view& line);

// Takes the next line into `line` (blank-padded, at most its width; the rest of a longer
// line is skipped). Returns the characters stored when the line had a line end, 0 for a last
// line without one, -1 (line blank) when no bytes are left.
int ReadNextBufferedLine(std::span<char> line);

}  // namespace torval
