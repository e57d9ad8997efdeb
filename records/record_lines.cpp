/*
 * Walks a file's bytes with a single forward-moving offset, classifying each line as it is split
 * off, and separately shortens text without splitting a UTF-8 character.
 */
#include "records/record_lines.h"

#include "console/console.h"
#include "records/file_buffer.h"
#include "records/record_table.h"

namespace torval {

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
  // Saved before SplitNextLine moves position_; the rewrite cuts the file's tail from this offset
  // at the end line.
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
  // A character that holds the byte at `width` begins at most three bytes before it.
  for (std::size_t back = 1; back <= 3 && back <= width; ++back) {
    const std::size_t p = width - back;
    // With width 80, a three-byte character at offset 79 gives 3 > 1, so 79 bytes remain; a
    // two-byte one at 78 ends exactly at 80 and stays.
    if (Utf8CharacterLength(line, p) > back) return line.substr(0, p);
  }
  return line.substr(0, width);
}

}  // namespace torval
