// The one reader of a record file's lines (a project, a working copy, a batch file): it passes
// over a byte-order mark before the first line and remembers it, splits the bytes into numbered
// lines and says of each line whether it is a record, the end line or prose. Every reader of a
// record file takes its lines from here.
//
// Line ends: CR LF and LF CR are one line end each; any other CR or LF ends one line. An empty
// line is a line (in a file with lone LF or lone CR line ends too). A file that ends with a line
// end gives no extra empty line; a last line without a line end is a line. Lines are given
// whole, at any length, byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace torval {

// What a line of a record file is (IsProjectRecordLine, IsEndLine): a record, the end line, or
// any other line (prose, a comment, a table row, a blank line), carried whole and never read.
enum class RecordLineKind { kRecord, kEnd, kProse };

// The kind of one line.
RecordLineKind KindOfLine(std::string_view line);

// One numbered line of records, as a reader gives it: a line of a record file's bytes, or a row
// of the loaded record table (ForEachLoadedLine, records/record_table.h).
struct NumberedLine {
  int number = 0;                  // 1-based line number in the file
  std::string_view text;           // the line without its line end
  RecordLineKind kind = RecordLineKind::kProse;
  std::array<char, 4> keyword{' ', ' ', ' ', ' '};  // upper case for a record; blank otherwise

  bool IsRecord() const { return kind == RecordLineKind::kRecord; }
  bool IsEnd() const { return kind == RecordLineKind::kEnd; }
  bool IsProse() const { return kind == RecordLineKind::kProse; }
};

// One line of a record file's bytes (RecordFileLines): its text whole, and where it stands.
struct RecordFileLine : NumberedLine {
  std::size_t start = 0;           // offset of its first byte in the file's bytes
  std::size_t next = 0;            // offset of the byte after its line end
};

// Reads the lines of a record file held whole in `bytes` (which must outlive the reader).
class RecordFileLines {
 public:
  explicit RecordFileLines(std::string_view bytes);

  // Whether a byte-order mark stood before the first line.
  bool HasByteOrderMark() const { return byte_order_mark_; }
  // The next line; false when no bytes are left.
  bool Next(RecordFileLine& line);
  // The offset in the file's bytes where the next line begins.
  std::size_t Position() const { return position_; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  int number_ = 0;
  bool byte_order_mark_ = false;
};

// The first `width` bytes of `line` at most, cut between UTF-8 characters: a character whose
// bytes would be cut at `width` is left out whole. Bytes that are no UTF-8 sequence (Latin-1
// text) are cut at `width`.
std::string_view CutBetweenCharacters(std::string_view line, std::size_t width);

}  // namespace torval
