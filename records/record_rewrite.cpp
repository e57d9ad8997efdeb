#include "records/record_rewrite.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/record_table.h"
#include "records/text_utils.h"

namespace torval {
namespace {

using Keyword = std::array<char, 4>;

// One line of a record file as loaded: a record (80 columns, its keyword matched whatever its
// case) or any other line, carried whole as it stood.
struct FileLine {
  RecordLine record;
  std::string carried;
  bool is_record = true;

  bool operator==(const FileLine&) const = default;
};

FileLine RecordFileLine(const RecordLine& record) { return FileLine{record, {}, true}; }

// A line of the file as it is held: a record (IsProjectRecordLine) as 80 columns, any other
// line whole.
FileLine FileLineOf(std::string_view line) {
  if (!IsProjectRecordLine(line)) return FileLine{{}, std::string(line), false};
  RecordLine record;
  record.AssignCut(line);
  return RecordFileLine(record);
}

// The keyword of an old line as a block's keywords are matched with it: upper-cased for a
// record, blank for any other line (never matched).
Keyword RowKeyword(const FileLine& row) {
  return row.is_record ? UpperKeywordOf(row.record.View()) : Keyword{' ', ' ', ' ', ' '};
}

// A block keyword as written (not case-converted).
Keyword BlockKeyword(const RecordLine& record) { return {record[0], record[1], record[2], record[3]}; }

bool IsBlankKeyword(const Keyword& k) { return k[0] == ' ' && k[1] == ' ' && k[2] == ' ' && k[3] == ' '; }

// Which columns of a block record tell whether it carries a value.
enum class BlankTest {
  kColumns11To20,  // UpdateRecords: blank columns 11-20 mean no value
  kWholeData,      // RewriteRecordBlocks: only blank columns 11-80 do (a text may start late)
};

bool HasBlankData(const RecordLine& record, BlankTest test) {
  const int last = test == BlankTest::kColumns11To20 ? 20 : kRecordWidth;
  for (int c = 10; c < last; ++c) {
    if (record[c] != ' ') return false;
  }
  return true;
}

// The non-blank keywords of a block, as written.
std::vector<Keyword> KeywordsOf(std::span<const RecordLine> records) {
  std::vector<Keyword> keywords;
  for (const RecordLine& record : records) {
    const Keyword k = BlockKeyword(record);
    if (!IsBlankKeyword(k)) keywords.push_back(k);
  }
  return keywords;
}

bool Carries(const std::vector<Keyword>& keywords, const Keyword& upper_row_keyword) {
  for (const Keyword& k : keywords) {
    if (k == upper_row_keyword) return true;
  }
  return false;
}

// A record file as loaded: its lines before the first end line, the bytes from the start of
// that line to the end of the file (empty when the file has no end line), and whether a
// byte-order mark stood before its first line.
struct FileImage {
  std::vector<FileLine> lines;
  std::string tail;
  int tail_lines = 0;
  bool byte_order_mark = false;
  std::string loaded;  // the file's bytes as loaded
};

// Loads the file into the record table and takes its image (FileLineOf each line) from the
// bytes the table was read from. False when it does not load.
bool LoadImage(const std::string& name, FileImage& image) {
  const int n = LoadRecordFile(name);
  if (n < 1) return false;
  image = FileImage{};
  // The table was read from the whole-file buffer, which still holds the file's bytes.
  const WholeFileBuffer& b = g_whole_file_buffer;
  image.loaded.assign(b.data.data() + 1, static_cast<std::size_t>(b.byte_count));
  const std::string_view bytes = WithoutByteOrderMark(image.loaded);
  image.byte_order_mark = bytes.size() != image.loaded.size();
  std::size_t position = 0;
  std::string_view line;
  for (int r = 1; r <= n; ++r) {
    const std::size_t start = position;
    SplitNextLine(bytes, position, line);
    if (IsEndLine(line)) {
      image.tail.assign(bytes.substr(start));
      image.tail_lines = n - r + 1;
      break;
    }
    image.lines.push_back(FileLineOf(line));
  }
  return true;
}

// `records` with the block in place of the first record of its first keyword; `written`: the
// block records written (0 when the block was not placed).
std::vector<FileLine> PlaceBlock(const std::vector<FileLine>& records, std::span<const RecordLine> block,
                                 BlankTest blank_test, int& written) {
  written = 0;
  std::vector<FileLine> out;
  out.reserve(records.size() + block.size());
  const std::vector<Keyword> keywords = KeywordsOf(block);
  const bool has_block = !block.empty();
  const Keyword first = has_block ? BlockKeyword(block[0]) : Keyword{};
  bool placed = false;
  for (const FileLine& row : records) {
    const Keyword k = RowKeyword(row);
    if (has_block && !placed && row.is_record && k == first) {
      placed = true;
      for (const RecordLine& record : block) {
        if (HasBlankData(record, blank_test)) continue;
        out.push_back(RecordFileLine(record));
        ++written;
      }
    }
    if (!Carries(keywords, k)) out.push_back(row);
  }
  return out;
}

// `records` without the block's keywords, the block appended.
std::vector<FileLine> AppendBlock(const std::vector<FileLine>& records, std::span<const RecordLine> block) {
  std::vector<FileLine> out;
  out.reserve(records.size() + block.size());
  const std::vector<Keyword> keywords = KeywordsOf(block);
  for (const FileLine& row : records) {
    if (!Carries(keywords, RowKeyword(row))) out.push_back(row);
  }
  for (const RecordLine& record : block) out.push_back(RecordFileLine(record));
  return out;
}

// Writes the image over the file. False (with its console line) on failure.
bool WriteImage(const std::string& name, const FileImage& image, const std::string& opening_error) {
  if (image.lines.size() + static_cast<std::size_t>(image.tail_lines) > static_cast<std::size_t>(kMaxRecordFileLines)) {
    WriteConsoleLine(" error writing " + name + ": more than 1999 lines; file not changed");
    return false;
  }
  std::string bytes;
  bytes.reserve(image.loaded.size() + image.lines.size() * (kRecordWidth + 2));
  if (image.byte_order_mark) bytes += kByteOrderMark;
  for (const FileLine& line : image.lines) {
    bytes += line.is_record ? line.record.View() : std::string_view(line.carried);
    bytes += "\r\n";
  }
  bytes += image.tail;
  // Records may change; every other line of the file stays.
  const std::string refusal = RecordWriteRefusal(image.loaded, bytes);
  if (!refusal.empty()) {
    WriteConsoleLine(" error writing " + name + ": " + refusal + "; file not changed");
    return false;
  }
  SafeFileWriter writer(NativePath(name));
  if (!writer.Open()) {
    WriteConsoleLine(opening_error);
    return false;
  }
  if (!writer.Write(bytes) || !writer.Commit()) {
    WriteConsoleLine(" error writing " + name + "; file not changed");
    return false;
  }
  return true;
}

std::string OpeningError(const std::string& name, bool adding) {
  return " error opening " + name + (adding ? " for adding records" : " for updating");
}

enum class Mode { kUpdate, kAdd };

int Rewrite(Mode mode, std::string_view file, int count, std::span<const RecordLine> records) {
  const std::string name(TrimRight(file));
  const std::string opening_error = OpeningError(name, mode == Mode::kAdd);
  if (count < 0 || static_cast<std::size_t>(count) > records.size()) {
    WriteConsoleLine(" error writing " + name + ": bad record count; file not changed");
    return 0;
  }
  FileImage image;
  if (!LoadImage(name, image)) {
    WriteConsoleLine(opening_error);
    return 0;
  }
  // These two end the file at its end line, dropping it and what follows.
  image.tail.clear();
  image.tail_lines = 0;
  const std::span<const RecordLine> block = records.first(static_cast<std::size_t>(count));
  int written = 0;
  image.lines = mode == Mode::kUpdate ? PlaceBlock(image.lines, block, BlankTest::kColumns11To20, written)
                                      : AppendBlock(image.lines, block);
  if (!WriteImage(name, image, opening_error)) return 0;
  return mode == Mode::kUpdate ? written : static_cast<int>(image.lines.size()) + image.tail_lines;
}

}  // namespace

int UpdateRecords(std::string_view file, int count, std::span<const RecordLine> records) {
  return Rewrite(Mode::kUpdate, file, count, records);
}

int AddRecords(std::string_view file, int count, std::span<const RecordLine> records) {
  return Rewrite(Mode::kAdd, file, count, records);
}

bool RewriteRecordBlocks(std::string_view file, std::span<const RecordBlockEdit> blocks) {
  const std::string name(TrimRight(file));
  const std::string opening_error = OpeningError(name, false);
  FileImage image;
  if (!LoadImage(name, image)) {
    WriteConsoleLine(opening_error);
    return false;
  }
  const std::vector<FileLine> loaded = image.lines;
  for (const RecordBlockEdit& edit : blocks) {
    if (edit.records.empty()) continue;
    int written = 0;
    std::vector<FileLine> placed = PlaceBlock(image.lines, edit.records, BlankTest::kWholeData, written);
    if (written >= 1) {
      image.lines = std::move(placed);
      continue;
    }
    const std::size_t add = edit.add_count < 0 ? edit.records.size()
                                               : std::min(edit.records.size(), static_cast<std::size_t>(edit.add_count));
    image.lines = AppendBlock(placed, edit.records.first(add));
  }
  if (image.lines == loaded) return true;  // nothing to change: the file is left as it is
  return WriteImage(name, image, opening_error);
}

bool IsDropLine(const RecordLine& record) { return HasBlankData(record, BlankTest::kWholeData); }

}  // namespace torval
