#include "records/record_rewrite.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/record_lines.h"
#include "records/record_table.h"
#include "records/text_utils.h"

namespace torval {
namespace {

using Keyword = std::array<char, 4>;

// The lines of a record file as they are rewritten: each as RecordFileLines gave it (a record
// written as 80 columns, any other line carried whole), or a block record (its text the
// block's 80 columns, which outlive the rewrite).
using FileLines = std::vector<RecordFileLine>;

RecordFileLine BlockLine(const RecordLine& record) {
  RecordFileLine line;
  line.text = record.View();
  line.kind = RecordLineKind::kRecord;
  line.keyword = UpperKeywordOf(record.View());
  return line;
}

// The keyword of an old line as a block's keywords are matched with it: upper-cased for a
// record, blank for any other line (never matched).
Keyword RowKeyword(const RecordFileLine& row) { return row.keyword; }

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
// byte-order mark stood before its first line. The lines are views into `loaded`.
struct FileImage {
  FileLines lines;
  std::string tail;
  int tail_lines = 0;
  bool byte_order_mark = false;
  std::string loaded;  // the file's bytes as loaded
};

// Loads the file into the record table and takes its image from the bytes the table was read
// from. False when it does not load.
bool LoadImage(const std::string& name, FileImage& image) {
  const int n = LoadRecordFile(name);
  if (n < 1) return false;
  image = FileImage{};
  // The table was read from the whole-file buffer, which still holds the file's bytes.
  const WholeFileBuffer& b = g_whole_file_buffer;
  image.loaded.assign(b.data.data() + 1, static_cast<std::size_t>(b.byte_count));
  RecordFileLines lines(image.loaded);
  image.byte_order_mark = lines.HasByteOrderMark();
  RecordFileLine line;
  while (lines.Next(line) && line.number <= n) {
    if (line.IsEnd()) {
      image.tail.assign(std::string_view(image.loaded).substr(line.start));
      image.tail_lines = n - line.number + 1;
      break;
    }
    image.lines.push_back(line);
  }
  return true;
}

// The bytes of the image as written: records as 80 columns, every other line whole, each with
// CR LF; then the tail.
std::string ImageBytes(const FileImage& image) {
  std::string bytes;
  bytes.reserve(image.loaded.size() + image.lines.size() * (kRecordWidth + 2));
  if (image.byte_order_mark) bytes += kByteOrderMark;
  RecordLine record;
  for (const RecordFileLine& line : image.lines) {
    if (line.IsRecord()) {
      AssignRecordCut(record, line.text);
      bytes += record.View();
    } else {
      bytes += line.text;
    }
    bytes += "\r\n";
  }
  bytes += image.tail;
  return bytes;
}

// Whether an old line is one that the rewrite keeps although a block carries its keyword.
bool IsKept(const RecordFileLine& row, std::span<const KeptRecordLine> kept) {
  if (row.number < 1 || !row.IsRecord()) return false;
  RecordLine line;
  AssignRecordCut(line, row.text);
  return std::any_of(kept.begin(), kept.end(),
                     [&](const KeptRecordLine& k) { return k.number == row.number && k.line == line; });
}

// `records` with the block in place of the first record of its first keyword; `written`: the
// block records written (0 when the block was not placed). A kept record of the block's
// keywords before that place follows the block (at the end when it is not placed).
FileLines PlaceBlock(const FileLines& records, std::span<const RecordLine> block, BlankTest blank_test,
                     std::span<const KeptRecordLine> kept, int& written) {
  written = 0;
  FileLines out;
  out.reserve(records.size() + block.size());
  const std::vector<Keyword> keywords = KeywordsOf(block);
  const bool has_block = !block.empty();
  const Keyword first = has_block ? BlockKeyword(block[0]) : Keyword{};
  bool placed = false;
  FileLines moved;
  for (const RecordFileLine& row : records) {
    const Keyword k = RowKeyword(row);
    if (has_block && !placed && row.IsRecord() && k == first) {
      placed = true;
      for (const RecordLine& record : block) {
        if (HasBlankData(record, blank_test)) continue;
        out.push_back(BlockLine(record));
        ++written;
      }
      out.insert(out.end(), moved.begin(), moved.end());
      moved.clear();
    }
    if (!Carries(keywords, k)) {
      out.push_back(row);
    } else if (IsKept(row, kept)) {
      (placed ? out : moved).push_back(row);
    }
  }
  out.insert(out.end(), moved.begin(), moved.end());
  return out;
}

// `records` without the block's keywords, the block appended, then the kept records of its
// keywords.
FileLines AppendBlock(const FileLines& records, std::span<const RecordLine> block,
                      std::span<const KeptRecordLine> kept = {}) {
  FileLines out;
  out.reserve(records.size() + block.size());
  const std::vector<Keyword> keywords = KeywordsOf(block);
  FileLines moved;
  for (const RecordFileLine& row : records) {
    if (!Carries(keywords, RowKeyword(row))) {
      out.push_back(row);
    } else if (IsKept(row, kept)) {
      moved.push_back(row);
    }
  }
  for (const RecordLine& record : block) out.push_back(BlockLine(record));
  out.insert(out.end(), moved.begin(), moved.end());
  return out;
}

// The bytes of the image when they may be written over the file; false (with its console
// line) when not.
bool CheckImage(const std::string& name, const FileImage& image, std::string& bytes) {
  if (image.lines.size() + static_cast<std::size_t>(image.tail_lines) > static_cast<std::size_t>(kMaxRecordFileLines)) {
    WriteConsoleLine(" error writing " + name + ": more than 1999 lines; file not changed");
    return false;
  }
  bytes = ImageBytes(image);
  // Records may change; every other line of the file stays.
  const std::string refusal = RecordWriteRefusal(image.loaded, bytes);
  if (!refusal.empty()) {
    WriteConsoleLine(" error writing " + name + ": " + refusal + "; file not changed");
    return false;
  }
  return true;
}

std::string OpeningError(const std::string& name, bool adding) {
  return " error opening " + name + (adding ? " for adding records" : " for updating");
}

std::string WritingError(const std::string& name) { return " error writing " + name + "; file not changed"; }

// Opens the writer of the file and writes `bytes` into its temporary file, whole and closed.
// False (with its console lines) on failure.
bool MakeReady(SafeFileWriter& writer, const std::string& name, std::string_view bytes,
               const std::string& opening_error) {
  if (!writer.Open()) {
    WriteConsoleLine(opening_error);
    return false;
  }
  if (!writer.Write(bytes) || !writer.Ready()) {
    WriteConsoleLine(WritingError(name));
    return false;
  }
  return true;
}

// Writes the image over the file. False (with its console line) on failure.
bool WriteImage(const std::string& name, const FileImage& image, const std::string& opening_error) {
  std::string bytes;
  if (!CheckImage(name, image, bytes)) return false;
  SafeFileWriter writer(NativePath(name));
  if (!MakeReady(writer, name, bytes, opening_error)) return false;
  if (!writer.Commit()) {
    WriteConsoleLine(WritingError(name));
    return false;
  }
  return true;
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
  image.lines = mode == Mode::kUpdate ? PlaceBlock(image.lines, block, BlankTest::kColumns11To20, {}, written)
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

bool RewriteRecordBlocks(std::string_view file, std::span<const RecordBlockEdit> blocks,
                         std::span<const KeptRecordLine> kept) {
  PreparedRewrite rewrite;
  return PrepareRecordBlocks(file, blocks, rewrite, kept) && WritePreparedRewrites({&rewrite, 1});
}

bool PrepareRecordBlocks(std::string_view file, std::span<const RecordBlockEdit> blocks, PreparedRewrite& rewrite,
                         std::span<const KeptRecordLine> kept) {
  rewrite = PreparedRewrite{};
  rewrite.name.assign(TrimRight(file));
  const std::string& name = rewrite.name;
  const std::string opening_error = OpeningError(name, false);
  FileImage image;
  if (!LoadImage(name, image)) {
    WriteConsoleLine(opening_error);
    return false;
  }
  const std::string loaded = ImageBytes(image);
  for (const RecordBlockEdit& edit : blocks) {
    if (edit.records.empty()) continue;
    int written = 0;
    FileLines placed = PlaceBlock(image.lines, edit.records, BlankTest::kWholeData, kept, written);
    if (written >= 1) {
      image.lines = std::move(placed);
      continue;
    }
    const std::size_t add = edit.add_count < 0 ? edit.records.size()
                                               : std::min(edit.records.size(), static_cast<std::size_t>(edit.add_count));
    image.lines = AppendBlock(placed, edit.records.first(add), kept);
  }
  if (ImageBytes(image) == loaded) return true;  // nothing to change: the file is left as it is
  const std::string native = NativePath(name);
  if (IsReadOnlyFile(native)) {
    WriteConsoleLine(" " + ReadOnlyRefusal(native));
    WriteConsoleLine(opening_error);
    return false;
  }
  if (!CheckImage(name, image, rewrite.bytes)) return false;
  rewrite.loaded = std::move(image.loaded);
  rewrite.changes = true;
  return true;
}

bool WritePreparedRewrites(std::span<const PreparedRewrite> rewrites) {
  std::vector<std::unique_ptr<SafeFileWriter>> writers(rewrites.size());
  for (std::size_t i = 0; i < rewrites.size(); ++i) {
    const PreparedRewrite& r = rewrites[i];
    if (!r.changes) continue;
    writers[i] = std::make_unique<SafeFileWriter>(NativePath(r.name));
    // A writer not renamed removes its temporary file: the files stay as they were.
    if (!MakeReady(*writers[i], r.name, r.bytes, OpeningError(r.name, false))) return false;
  }
  for (std::size_t i = 0; i < rewrites.size(); ++i) {
    if (writers[i] == nullptr || writers[i]->Commit()) continue;
    WriteConsoleLine(WritingError(rewrites[i].name));
    // The files renamed before it get their old bytes back.
    for (std::size_t k = 0; k < i; ++k) {
      if (writers[k] == nullptr) continue;
      const std::string& name = rewrites[k].name;
      WriteConsoleLine(WriteWholeFile(NativePath(name), rewrites[k].loaded)
                           ? " " + name + " put back as it was"
                           : " error putting back " + name + ": it holds the new records");
    }
    return false;
  }
  return true;
}

std::vector<KeptRecordLine> RecordLinesNotRead() {
  std::vector<KeptRecordLine> lines;
  // A consumed row reads as prose: only the records no search took are visited as records.
  ForEachLoadedLine([&](const NumberedLine& line) {
    if (line.IsRecord()) lines.push_back({line.number, g_record_table.rows[static_cast<std::size_t>(line.number)]});
    return true;
  });
  return lines;
}

bool IsDropLine(const RecordLine& record) { return HasBlankData(record, BlankTest::kWholeData); }

}  // namespace torval
