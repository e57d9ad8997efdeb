#include "import/import_text_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "console/console.h"
#include "records/file_ops.h"

namespace torval {

ImportTextFile::~ImportTextFile() { Close(); }

bool ImportTextFile::Open(std::string_view path) {
  Close();
  const std::string name = NativePath(path);
  if (name.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec) || ec) return false;
  file_ = std::fopen(name.c_str(), "rb");
  return file_ != nullptr;
}

bool ImportTextFile::ReadLine(std::span<char> line) {
  std::fill(line.begin(), line.end(), ' ');
  if (file_ == nullptr) return false;
  PumpMessages();
  std::size_t stored = 0;
  bool any = false;
  bool cr_last = false;  // the last character kept or passed over was a CR
  int c = 0;
  while ((c = std::fgetc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    cr_last = c == '\r';
    if (stored < line.size()) {
      line[stored++] = static_cast<char>(c);
    }
  }
  if (!any) return false;
  // A CR kept as the line's last character is the CR of a CR LF line end.
  if (cr_last && stored > 0 && line[stored - 1] == '\r') line[stored - 1] = ' ';
  return true;
}

bool ImportTextFile::ReadLine(std::string& line) {
  line.clear();
  if (file_ == nullptr) return false;
  PumpMessages();
  bool any = false;
  int c = 0;
  while ((c = std::fgetc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      // CR LF is one line end; a CR on its own ends a line too.
      const int next = std::fgetc(file_);
      if (next != '\n' && next != EOF) std::ungetc(next, file_);
      break;
    }
    line += static_cast<char>(c);
  }
  return any;
}

void ImportTextFile::Rewind() {
  if (file_ != nullptr) {
    std::rewind(file_);
  }
}

void ImportTextFile::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

}  // namespace torval
