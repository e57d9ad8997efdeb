#include "records/record_lines.h"

#include "records/file_buffer.h"
#include "records/record_table.h"

namespace torval {
namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes of the UTF-8 character that begins with `c`; 0 when `c` begins none.
std::size_t SequenceLength(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0xC2 && u <= 0xDF) return 2;
  if (u >= 0xE0 && u <= 0xEF) return 3;
  if (u >= 0xF0 && u <= 0xF4) return 4;
  return 0;
}

}  // namespace

RecordLineKind KindOfLine(std::string_view line) {
  if (IsProjectRecordLine(line)) return RecordLineKind::kRecord;
  if (IsEndLine(line)) return RecordLineKind::kEnd;
  return RecordLineKind::kProse;
}

RecordFileLines::RecordFileLines(std::string_view bytes) : bytes_(bytes) {
  byte_order_mark_ = bytes.starts_with(kByteOrderMark);
  if (byte_order_mark_) position_ = kByteOrderMark.size();
}

bool RecordFileLines::Next(RecordFileLine& line) {
  const std::size_t start = position_;
  std::string_view text;
  if (!SplitNextLine(bytes_, position_, text)) return false;
  line.number = ++number_;
  line.text = text;
  line.start = start;
  line.next = position_;
  line.kind = KindOfLine(text);
  line.keyword = line.IsRecord() ? UpperKeywordOf(text) : std::array<char, 4>{' ', ' ', ' ', ' '};
  return true;
}

std::string_view CutBetweenCharacters(std::string_view line, std::size_t width) {
  if (line.size() <= width) return line;
  if (!IsContinuationByte(line[width])) return line.substr(0, width);
  // The character that holds the byte at `width` begins at most three bytes before it.
  for (std::size_t back = 1; back <= 3 && back <= width; ++back) {
    const std::size_t p = width - back;
    if (IsContinuationByte(line[p])) continue;
    const std::size_t length = SequenceLength(line[p]);
    if (length == 0 || p + length <= width || p + length > line.size()) break;
    for (std::size_t c = p + 1; c < p + length; ++c) {
      if (!IsContinuationByte(line[c])) return line.substr(0, width);
    }
    return line.substr(0, p);
  }
  return line.substr(0, width);
}

}  // namespace torval
