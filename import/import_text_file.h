// Line-by-line reading of a structure file for the importers: the file is read once, whole,
// split into lines by the record reader's rule (RecordFileLines: CR LF and LF CR are one line
// end, any other CR or LF ends one line; a byte-order mark before the first line is passed
// over), handed out line by line, rewound between items and dropped at the end.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "records/record_lines.h"

namespace torval {

class ImportTextFile {
 public:
  // The most a structure file may hold; a larger file is not opened.
  static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

  ImportTextFile() = default;
  ImportTextFile(const ImportTextFile&) = delete;
  ImportTextFile& operator=(const ImportTextFile&) = delete;

  // Reads an existing regular file whole (trailing blanks of the name dropped, '\' read as
  // '/'). Devices, pipes and directories are refused, so that a read can neither wait for a
  // writer nor run without end; so is a file larger than kMaxBytes. Returns true when read.
  bool Open(std::string_view path);
  // Reads the next line into `line`: at most its width, the rest of a longer line skipped, the
  // end padded with blanks. False (line blank) at the end of the file.
  bool ReadLine(std::span<char> line);
  // Reads the next line whole, at any length, without its line end. False (line empty) at the
  // end of the file.
  bool ReadLine(std::string& line);
  // Whether the file read holds no byte (or nothing is open).
  bool Empty() const { return bytes_.empty(); }
  // Back to the first line.
  void Rewind();
  void Close();

 private:
  // The next line's text; false at the end of the file (or when nothing is open).
  bool NextLine(std::string_view& text);

  std::string bytes_;
  RecordFileLines lines_{std::string_view()};
  bool open_ = false;
};

}  // namespace torval
