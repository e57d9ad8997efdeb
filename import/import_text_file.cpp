/*
 * Holds a structure file whole in memory and hands it out line by line. Open fills the buffer and
 * sets the line splitter at its start, both ReadLine forms copy out what NextLine yields, and
 * Rewind restarts the splitter over the same bytes without going back to the disk.
 */
#include "import/import_text_file.h"

#include <algorithm>

#include "console/console.h"
#include "records/file_ops.h"

namespace torval {

bool ImportTextFile::Open(std::string_view path) {
  // Dropping the previous file first means that a failed Open leaves nothing of it to read.
  Close();
  const std::string name = NativePath(path);
  if (name.empty()) return false;
  // One byte past the most a structure file holds tells a file that is too large.
  if (!ReadFileStart(name, kMaxBytes + 1, bytes_) || bytes_.size() > kMaxBytes) {
    bytes_.clear();
    return false;
  }
  open_ = true;
  Rewind();
  return true;
}

bool ImportTextFile::NextLine(std::string_view& text) {
  if (!open_) return false;
  PumpMessages();
  RecordFileLine line;
  if (!lines_.Next(line)) return false;
  text = line.text;
  return true;
}

bool ImportTextFile::ReadLine(std::span<char> line) {
  std::fill(line.begin(), line.end(), ' ');
  std::string_view text;
  if (!NextLine(text)) return false;
  std::copy_n(text.begin(), std::min(text.size(), line.size()), line.begin());
  return true;
}

bool ImportTextFile::ReadLine(std::string& line) {
  line.clear();
  std::string_view text;
  if (!NextLine(text)) return false;
  line.assign(text);
  return true;
}

void ImportTextFile::Rewind() { lines_ = RecordFileLines(bytes_); }

void ImportTextFile::Close() {
  open_ = false;
  bytes_.clear();
  lines_ = RecordFileLines(std::string_view());
}

}  // namespace torval
