// Line-by-line reading of a structure file for the importers: the file is opened once, read
// into a fixed-width line buffer line by line, rewound between items and closed at the end.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace torval {

class ImportTextFile {
 public:
  ImportTextFile() = default;
  ~ImportTextFile();
  ImportTextFile(const ImportTextFile&) = delete;
  ImportTextFile& operator=(const ImportTextFile&) = delete;

  // Opens an existing regular file for reading (trailing blanks of the name dropped, '\'
  // read as '/'). Devices, pipes and directories are refused, so that a read can neither
  // wait for a writer nor run without end. Returns true when open.
  bool Open(std::string_view path);
  // Reads the next line into `line`: at most its width, the rest of a longer line skipped,
  // a trailing CR removed, the end padded with blanks. False (line blank) at the end of the
  // file.
  bool ReadLine(std::span<char> line);
  // Reads the next line whole, at any length, without its line end (CR LF, CR or LF). False
  // (line empty) at the end of the file.
  bool ReadLine(std::string& line);
  // Back to the first line.
  void Rewind();
  void Close();

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace torval
