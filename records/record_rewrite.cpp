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

// An old record's keyword, upper-cased: old records are matched whatever their case.
Keyword RowKeyword(const RecordLine& row) { return UpperKeywordOf(row.View()); }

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

// A record file as loaded: the records before the first end line, and the bytes from the start
// of that line to the end of the file (empty when the file has no end line).
struct FileImage {
  std::vector<RecordLine> records;
  std::string tail;
  int tail_lines = 0;
  std::string loaded;  // the file's bytes as loaded
};

// Loads the file into the record table and takes its image from there. False when it does not
// load.
bool LoadImage(const std::string& name, FileImage& image) {
  const int n = LoadRecordFile(name);
  if (n < 1) return false;
  image.records.clear();
  image.tail.clear();
  image.tail_lines = 0;
  // The table was read from the whole-file buffer, which still holds the file's bytes.
  const WholeFileBuffer& b = g_whole_file_buffer;
  const std::string_view bytes(b.data.data() + 1, static_cast<std::size_t>(b.byte_count));
  image.loaded.assign(bytes);
  int end_row = 0;
  for (int r = 1; r <= n; ++r) {
    const RecordLine& row = g_record_table.rows[static_cast<std::size_t>(r)];
    if (IsEndLine(row.View())) {
      end_row = r;
      break;
    }
    image.records.push_back(row);
  }
  if (end_row == 0) return true;
  std::size_t position = 0;
  std::string_view line;
  for (int r = 1; r < end_row; ++r) SplitNextLine(bytes, position, line);
  image.tail.assign(bytes.substr(position));
  image.tail_lines = n - end_row + 1;
  return true;
}

// `records` with the block in place of the first record of its first keyword; `written`: the
// block records written (0 when the block was not placed).
std::vector<RecordLine> PlaceBlock(const std::vector<RecordLine>& records, std::span<const RecordLine> block,
                                   BlankTest blank_test, int& written) {
  written = 0;
  std::vector<RecordLine> out;
  out.reserve(records.size() + block.size());
  const std::vector<Keyword> keywords = KeywordsOf(block);
  const bool has_block = !block.empty();
  const Keyword first = has_block ? BlockKeyword(block[0]) : Keyword{};
  bool placed = false;
  for (const RecordLine& row : records) {
    const Keyword k = RowKeyword(row);
    if (has_block && !placed && k == first) {
      placed = true;
      for (const RecordLine& record : block) {
        if (HasBlankData(record, blank_test)) continue;
        out.push_back(record);
        ++written;
      }
    }
    if (!Carries(keywords, k)) out.push_back(row);
  }
  return out;
}

// `records` without the block's keywords, the block appended.
std::vector<RecordLine> AppendBlock(const std::vector<RecordLine>& records, std::span<const RecordLine> block) {
  std::vector<RecordLine> out;
  out.reserve(records.size() + block.size());
  const std::vector<Keyword> keywords = KeywordsOf(block);
  for (const RecordLine& row : records) {
    if (!Carries(keywords, RowKeyword(row))) out.push_back(row);
  }
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

// Writes the image over the file. False (with its console line) on failure.
bool WriteImage(const std::string& name, const FileImage& image, const std::string& opening_error) {
  if (image.records.size() + static_cast<std::size_t>(image.tail_lines) >
      static_cast<std::size_t>(kMaxRecordFileLines)) {
    WriteConsoleLine(" error writing " + name + ": more than 1999 lines; file not changed");
    return false;
  }
  std::string bytes;
  bytes.reserve(image.records.size() * (kRecordWidth + 2) + image.tail.size());
  for (const RecordLine& line : image.records) {
    bytes += line.View();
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
  image.records = mode == Mode::kUpdate ? PlaceBlock(image.records, block, BlankTest::kColumns11To20, written) : AppendBlock(image.records, block);
  if (!WriteImage(name, image, opening_error)) return 0;
  return mode == Mode::kUpdate ? written : static_cast<int>(image.records.size()) + image.tail_lines;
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
  const std::vector<RecordLine> loaded = image.records;
  for (const RecordBlockEdit& edit : blocks) {
    if (edit.records.empty()) continue;
    int written = 0;
    std::vector<RecordLine> placed = PlaceBlock(image.records, edit.records, BlankTest::kWholeData, written);
    if (written >= 1) {
      image.records = std::move(placed);
      continue;
    }
    const std::size_t add = edit.add_count < 0 ? edit.records.size()
                                               : std::min(edit.records.size(), static_cast<std::size_t>(edit.add_count));
    image.records = AppendBlock(placed, edit.records.first(add));
  }
  if (image.records == loaded) return true;  // nothing to change: the file is left as it is
  return WriteImage(name, image, opening_error);
}

bool IsDropLine(const RecordLine& record) { return HasBlankData(record, BlankTest::kWholeData); }

}  // namespace torval
