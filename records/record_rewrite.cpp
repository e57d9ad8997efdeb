#include "records/record_rewrite.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/file_buffer.h"
#include "records/file_ops.h"
#include "records/record_kinds.h"
#include "records/record_lines.h"
#include "records/record_table.h"
#include "records/record_values.h"
#include "records/text_utils.h"

namespace torval {
namespace {

using Keyword = std::array<char, 4>;

// The lines of a record file as they are rewritten: each as RecordFileLines gave it (a record
// written as 80 columns, any other line carried whole), or a block record (its text the
// block's 80 columns, which outlive the rewrite).
using FileLines = std::vector<RecordFileLine>;

RecordFileLine BlockLine(std::string_view text) {
  RecordFileLine line;
  line.text = text;
  line.kind = RecordLineKind::kRecord;
  line.keyword = UpperKeywordOf(text);
  return line;
}

// The keyword of an old line as a block's keywords are matched with it: upper-cased for a
// record, blank for any other line (never matched).
Keyword RowKeyword(const RecordFileLine& row) { return row.keyword; }

// A record of a block: its 80 columns, and the line whole when the block gave it with a text of
// its own past column 80 (a batch file's line; empty otherwise).
struct BlockRecord {
  RecordLine record;
  std::string_view whole;
};
using Block = std::vector<BlockRecord>;

// A block of 80-column records.
Block BlockOf(std::span<const RecordLine> records) {
  Block block;
  block.reserve(records.size());
  for (const RecordLine& record : records) block.push_back({record, {}});
  return block;
}

// A block given as whole lines: each one's 80 columns, and the line itself when anything but
// blanks stands past them.
Block BlockOfLines(std::span<const std::string> lines) {
  Block block;
  block.reserve(lines.size());
  for (const std::string& line : lines) {
    BlockRecord& b = block.emplace_back();
    AssignRecordCut(b.record, line);
    if (TrimRight(line).size() > CutBetweenCharacters(line, kRecordWidth).size()) b.whole = line;
  }
  return block;
}

// A block keyword as written (not case-converted).
Keyword BlockKeyword(const RecordLine& record) { return {record[0], record[1], record[2], record[3]}; }
Keyword BlockKeyword(const BlockRecord& b) { return BlockKeyword(b.record); }

// Whether records of `k` belong to one atom, and whether they go on with the atom of the record
// before them (BETA after XYZ, CBET after CXYZ): every atom's kind but the first of each list.
bool OfAnAtom(const Keyword& k) {
  return RecordKindIs(std::string_view(k.data(), k.size()),
                      [](const RecordKind& kind) { return kind.scope == RecordScope::kAtom; });
}
bool GoesOnWithAnAtom(const Keyword& k) {
  const std::string_view keyword(k.data(), k.size());
  return OfAnAtom(k) && keyword != "XYZ " && keyword != "CXYZ";
}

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
std::vector<Keyword> KeywordsOf(std::span<const BlockRecord> records) {
  std::vector<Keyword> keywords;
  for (const BlockRecord& record : records) {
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
  // The texts of the block records written over old records (the lines refer to them).
  std::deque<std::string> texts;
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

// The bytes of the image as written: every line whole (a record of the file as it stood, a
// block record as it is written), a record shorter than 80 columns filled with blanks, each
// with CR LF; then the tail.
std::string ImageBytes(const FileImage& image) {
  std::string bytes;
  bytes.reserve(image.loaded.size() + image.lines.size() * (kRecordWidth + 2));
  if (image.byte_order_mark) bytes += kByteOrderMark;
  for (const RecordFileLine& line : image.lines) {
    bytes += line.text;
    if (line.IsRecord() && line.text.size() < static_cast<std::size_t>(kRecordWidth)) {
      bytes.append(kRecordWidth - line.text.size(), ' ');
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

// Whether a block repeats the old records of its keywords (those not kept), keyword by keyword in
// file order, each within its 80 columns: written in place it would change nothing but their
// order, which a block that changes nothing keeps.
bool RepeatsOldRecords(const FileLines& lines, const Block& block, std::span<const KeptRecordLine> kept) {
  std::vector<std::pair<Keyword, std::vector<std::string_view>>> texts;
  const auto texts_of = [&](const Keyword& k) -> std::vector<std::string_view>& {
    for (auto& [key, list] : texts) {
      if (key == k) return list;
    }
    return texts.emplace_back(k, std::vector<std::string_view>{}).second;
  };
  std::vector<Keyword> keywords;
  for (const BlockRecord& b : block) {
    if (!b.whole.empty() || IsDropLine(b.record)) return false;
    const Keyword k = UpperKeywordOf(b.record.View());
    if (!Carries(keywords, k)) keywords.push_back(k);
    texts_of(k).push_back(TrimRight(b.record.View()));
  }
  std::vector<std::pair<Keyword, std::size_t>> ranks;
  for (const Keyword& k : keywords) ranks.emplace_back(k, 0);
  for (const RecordFileLine& row : lines) {
    if (!row.IsRecord() || !Carries(keywords, RowKeyword(row)) || IsKept(row, kept)) continue;
    auto& [key, rank] = *std::find_if(ranks.begin(), ranks.end(), [&](const auto& r) { return r.first == row.keyword; });
    const std::vector<std::string_view>& list = texts_of(key);
    if (rank >= list.size()) return false;
    RecordLine old;
    AssignRecordCut(old, row.text);
    if (old.Trimmed() != list[rank++]) return false;
  }
  for (const auto& [key, rank] : ranks) {
    if (rank != texts_of(key).size()) return false;
  }
  return true;
}

// The old records that a block replaces (each record of its keywords that is not kept, in file
// order) and, for each record the block writes, the old record it is written over (MatchPass).
struct BlockMatch {
  std::vector<int> replaced;       // the rows that are dropped
  std::vector<int> over;           // per written block record: its old row, or -1
  std::vector<bool> repeats;       // per written block record: it repeats that row
  std::vector<int> block_of_row;   // per row: the written block record over it, or -1
};

bool Repeats(const RecordLine& record, const RecordFileLine& row) {
  RecordLine cut;
  AssignRecordCut(cut, row.text);
  return UpperKeywordOf(cut.View()) == UpperKeywordOf(record.View()) &&
         cut.View().substr(4) == record.View().substr(4);
}

// The label of a labelled record (an atom's, a scattering set's: IsLabelledKeyword) as its
// readers take it, trimmed; empty for any other record.
std::string LabelOf(std::string_view line) {
  const Keyword k = UpperKeywordOf(line);
  if (!IsLabelledKeyword(std::string_view(k.data(), k.size()))) return {};
  RecordLine record;
  AssignRecordCut(record, line);
  RecordLine text;
  RecordTextOf(record, text);
  const std::string_view label = TrimRight(text.View().substr(0, 10));
  return std::string(label.substr(std::min(label.size(), label.find_first_not_of(' '))));
}

// How a block record finds the old record it is written over, pass by pass (each pass over the
// records the earlier ones left unmatched, each old record taken once), among the old records of
// its keyword that the block replaces; a record's rank is its place among those of its keyword,
// in the block and in the file alike.
enum class MatchPass {
  kRepeatsItsRank,  // the old record of its rank, which it repeats (the same text within 80 columns)
  kRepeatsAnother,  // the first old record it repeats
  kSameLabel,       // a labelled record: the old record of its rank, else the first, with its label
  kItsRank,         // the old record of its rank
};
constexpr MatchPass kMatchPasses[] = {MatchPass::kRepeatsItsRank, MatchPass::kRepeatsAnother, MatchPass::kSameLabel,
                                      MatchPass::kItsRank};
bool PassRepeats(MatchPass pass) { return pass == MatchPass::kRepeatsItsRank || pass == MatchPass::kRepeatsAnother; }

BlockMatch MatchBlock(const FileLines& records, std::span<const BlockRecord> written,
                      const std::vector<Keyword>& keywords, std::span<const KeptRecordLine> kept) {
  BlockMatch match;
  match.block_of_row.assign(records.size(), -1);
  match.over.assign(written.size(), -1);
  match.repeats.assign(written.size(), false);
  // The replaced rows of each keyword, in file order (a row's rank is its place there).
  std::vector<std::pair<Keyword, std::vector<int>>> rows_of;
  const auto rows_of_keyword = [&](const Keyword& k) -> std::vector<int>& {
    for (auto& [key, rows] : rows_of) {
      if (key == k) return rows;
    }
    return rows_of.emplace_back(k, std::vector<int>{}).second;
  };
  // The labels of the replaced rows (empty for a record that has none).
  std::vector<std::string> label_of_row(records.size());
  for (std::size_t r = 0; r < records.size(); ++r) {
    const RecordFileLine& row = records[r];
    if (!row.IsRecord() || !Carries(keywords, RowKeyword(row)) || IsKept(row, kept)) continue;
    match.replaced.push_back(static_cast<int>(r));
    rows_of_keyword(RowKeyword(row)).push_back(static_cast<int>(r));
    label_of_row[r] = LabelOf(row.text);
  }
  std::vector<std::pair<Keyword, int>> counts;
  std::vector<std::size_t> block_rank(written.size(), 0);
  for (std::size_t i = 0; i < written.size(); ++i) {
    const Keyword k = UpperKeywordOf(written[i].record.View());
    auto at = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == k; });
    if (at == counts.end()) at = counts.insert(counts.end(), {k, 0});
    block_rank[i] = static_cast<std::size_t>(at->second++);
  }
  const auto unmatched = [&](int r) { return match.block_of_row[static_cast<std::size_t>(r)] < 0; };
  const auto label_of = [&](int r) -> const std::string& { return label_of_row[static_cast<std::size_t>(r)]; };
  // The old row that pass `pass` gives block record `i`, or -1.
  const auto row_for = [&](MatchPass pass, std::size_t i) {
    const RecordLine& record = written[i].record;
    const std::vector<int>& rows = rows_of_keyword(UpperKeywordOf(record.View()));
    const std::size_t q = block_rank[i];
    const int same_rank = q < rows.size() && unmatched(rows[q]) ? rows[q] : -1;
    const auto repeated = [&](int r) { return Repeats(record, records[static_cast<std::size_t>(r)]); };
    switch (pass) {
      case MatchPass::kRepeatsItsRank:
        return same_rank >= 0 && repeated(same_rank) ? same_rank : -1;
      case MatchPass::kRepeatsAnother:
        for (int r : rows) {
          if (unmatched(r) && repeated(r)) return r;
        }
        return -1;
      case MatchPass::kSameLabel: {
        const std::string label = LabelOf(record.View());
        if (label.empty()) return -1;
        if (same_rank >= 0 && label_of(same_rank) == label) return same_rank;
        for (int r : rows) {
          if (unmatched(r) && label_of(r) == label) return r;
        }
        return -1;
      }
      case MatchPass::kItsRank:
        return same_rank;
    }
    return -1;
  };
  for (const MatchPass pass : kMatchPasses) {
    for (std::size_t i = 0; i < written.size(); ++i) {
      if (match.over[i] >= 0) continue;
      const int r = row_for(pass, i);
      if (r < 0) continue;
      match.over[i] = r;
      match.repeats[i] = PassRepeats(pass);
      match.block_of_row[static_cast<std::size_t>(r)] = static_cast<int>(i);
    }
  }
  return match;
}

// The line written for block record `i`: the block's line whole where it holds a text of its own
// past column 80, the old record whole (past column 80 too) where it repeats one, the record with
// what the old record it is written over held past column 80 (RecordWrittenOver), or the record
// alone.
RecordFileLine WrittenLine(const FileLines& records, std::span<const BlockRecord> written, const BlockMatch& match,
                           std::size_t i, std::deque<std::string>& texts) {
  if (!written[i].whole.empty()) return BlockLine(written[i].whole);
  const std::string_view record = written[i].record.View();
  const int r = match.over[i];
  if (r < 0) {
    texts.emplace_back(record);
    return BlockLine(texts.back());
  }
  const std::string_view old = records[static_cast<std::size_t>(r)].text;
  if (match.repeats[i]) {
    // The keyword as the block writes it, in capitals.
    if (old.substr(0, 4) == record.substr(0, 4)) return BlockLine(old);
    texts.push_back(std::string(record.substr(0, 4)) + std::string(old.substr(std::min<std::size_t>(4, old.size()))));
    return BlockLine(texts.back());
  }
  std::size_t moved_to = std::string_view::npos;
  texts.push_back(RecordWrittenOver(record, old, &moved_to));
  if (moved_to != std::string_view::npos) {
    const std::size_t at = RecordNoteStart(old, CountRecordValues(record));
    const std::string_view note = TrimRight(old.substr(at, std::min(old.size(), static_cast<std::size_t>(kRecordWidth)) - std::min(at, old.size())));
    WriteConsoleLine(" line " + std::to_string(records[static_cast<std::size_t>(r)].number) + " \"" +
                     ShownLineText(old) + "\" holds \"" + ShownLineText(note) + "\" after its fields, in column " +
                     std::to_string(at + 1) + ": the values written anew reach it, so it now begins in column " +
                     std::to_string(moved_to + 1));
  }
  return BlockLine(texts.back());
}

// Where a block is placed: in place of the first old record of its first keyword (UpdateRecords
// and the editors' blocks), or of the first old record of any of its keywords (a batch's block,
// which so takes the place where its records stood).
enum class BlockPlace { kFirstKeyword, kAnyKeyword };

// The row in whose place the block goes: the first record of its keyword(s) that is not kept,
// else the first kept one; none when the file holds no record of them.
std::optional<std::size_t> PlaceRow(const FileLines& records, std::span<const BlockRecord> block, BlockPlace where,
                                    std::span<const KeptRecordLine> kept) {
  const std::vector<Keyword> keywords =
      where == BlockPlace::kFirstKeyword ? std::vector<Keyword>{BlockKeyword(block[0])} : KeywordsOf(block);
  for (bool kept_too : {false, true}) {
    for (std::size_t r = 0; r < records.size(); ++r) {
      const RecordFileLine& row = records[r];
      if (row.IsRecord() && Carries(keywords, RowKeyword(row)) && (kept_too || !IsKept(row, kept))) return r;
    }
  }
  return std::nullopt;
}

// The kept records that go with a placed block, by the place each takes there: before the
// block's first record, or after its record `i` (and after the kept records put there before).
class KeptWithBlock {
 public:
  // After block record `after`; none: before the block's first record.
  using Spot = std::optional<std::size_t>;
  explicit KeptWithBlock(std::size_t block_records) : after_(block_records) {}
  void Put(Spot spot, std::size_t row) { (spot ? after_[*spot] : before_first_).push_back(row); }
  const std::vector<std::size_t>& BeforeFirst() const { return before_first_; }
  const std::vector<std::size_t>& After(std::size_t i) const { return after_[i]; }

 private:
  std::vector<std::size_t> before_first_;
  std::vector<std::vector<std::size_t>> after_;
};

// A line of a rewritten file: block record `index`, or old line `index`.
struct LineSource {
  bool block = false;
  std::size_t index = 0;
};
using Arrangement = std::vector<LineSource>;

// The block written in place: each block record over the old record it is written over, where
// that stood, and each new one after the block record before it (the block's first records,
// when new, before the first one written over an old record). A new record that goes on with the
// atom of the record before it (BETA after its XYZ) follows that record right away; any other
// follows the lines that are no record right after it (a comment stays right after the CELL it
// followed, before a new ASYM). The old records of the block's keywords that are not kept and
// that no block record is written over go; every other line keeps its place.
Arrangement InPlace(const FileLines& records, std::span<const BlockRecord> lines, const BlockMatch& match,
                    const std::vector<Keyword>& keywords, std::span<const KeptRecordLine> kept) {
  Arrangement order;
  order.reserve(records.size() + lines.size());
  std::size_t first_over = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (match.over[i] >= 0) {
      first_over = i;
      break;
    }
  }
  std::vector<std::size_t> pending;  // new records waiting for the next record line
  const auto flush = [&] {
    for (std::size_t i : pending) order.push_back({true, i});
    pending.clear();
  };
  for (std::size_t r = 0; r < records.size(); ++r) {
    const RecordFileLine& row = records[r];
    if (row.IsRecord()) flush();
    const int i = match.block_of_row[r];
    if (i >= 0) {
      const std::size_t b = static_cast<std::size_t>(i);
      if (b == first_over) {
        for (std::size_t k = 0; k < first_over; ++k) order.push_back({true, k});
      }
      order.push_back({true, b});
      const bool after_atom = OfAnAtom(UpperKeywordOf(lines[b].record.View()));
      bool together = true;
      for (std::size_t next = b + 1; next < lines.size() && match.over[next] < 0; ++next) {
        together = together && after_atom && GoesOnWithAnAtom(UpperKeywordOf(lines[next].record.View()));
        if (together) order.push_back({true, next});
        else pending.push_back(next);
      }
      continue;
    }
    if (!row.IsRecord() || !Carries(keywords, RowKeyword(row)) || IsKept(row, kept)) order.push_back({false, r});
  }
  flush();
  return order;
}

// Whether an arrangement writes every block record, each keyword's in the block's order, with
// every kept record of the block's keywords after all block records of its keyword, so that each
// keyword's records are read as the block gives them.
bool KeepsKeywordOrder(const Arrangement& order, const FileLines& records, std::span<const BlockRecord> lines,
                       std::span<const KeptRecordLine> kept) {
  // Per keyword: the block's last record of it, and the last of its records placed so far.
  std::vector<std::pair<Keyword, std::size_t>> last_in_block;
  std::vector<std::pair<Keyword, std::size_t>> last_placed;
  const auto find = [](std::vector<std::pair<Keyword, std::size_t>>& list, const Keyword& k) {
    return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == k; });
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Keyword k = UpperKeywordOf(lines[i].record.View());
    const auto at = find(last_in_block, k);
    if (at == last_in_block.end()) last_in_block.emplace_back(k, i);
    else at->second = i;
  }
  std::size_t placed = 0;
  for (const LineSource& source : order) {
    if (source.block) {
      const Keyword k = UpperKeywordOf(lines[source.index].record.View());
      const auto at = find(last_placed, k);
      if (at == last_placed.end()) {
        last_placed.emplace_back(k, source.index);
      } else {
        if (at->second > source.index) return false;
        at->second = source.index;
      }
      ++placed;
      continue;
    }
    const RecordFileLine& row = records[source.index];
    if (!row.IsRecord() || !IsKept(row, kept)) continue;
    const auto in_block = find(last_in_block, RowKeyword(row));
    if (in_block == last_in_block.end()) continue;
    const auto at = find(last_placed, RowKeyword(row));
    if (at == last_placed.end() || at->second != in_block->second) return false;
  }
  return placed == lines.size();
}

// `records` with the block in place of the first record of its first keyword, or of any of its
// keywords (`where`); `written`: the block records written (0 when the block was not placed:
// `records` then come back as they are). A kept record that stands among the records the block
// replaces (of a keyword of this block or of one written before it, `earlier_keywords`), and a
// kept record of the block's keywords before them or in the block's place, follows the block
// record written over the old record before it, the block's records of its keyword and the new
// records written right after those. Every other line that is not replaced stays after the record it followed: one among the
// records the block replaces after the block record written over the last of them before it, a
// line that is no record (a comment, prose, a blank line) right after a record the block
// replaces before its place or after the last of them after the block record written over that
// one; a record after the new records written right after that block record, a line that is no
// record right after it or after the new records of its atom written right after it; a line that
// is no record right after a record that goes with the block right after that record. A record
// that goes with the block stays after
// every record of its keyword that stood before it, so that each keyword's records are read in
// their old order. Every other line keeps its place. A block to be written `in_place` is written
// so (InPlace) instead when that keeps each keyword's records in the block's order
// (KeepsKeywordOrder).
FileLines PlaceBlock(const FileLines& records, std::span<const BlockRecord> block, BlankTest blank_test,
                     BlockPlace where, std::span<const KeptRecordLine> kept,
                     const std::vector<Keyword>& earlier_keywords, std::deque<std::string>& texts, int& written,
                     bool in_place = false) {
  written = 0;
  if (block.empty()) return records;
  const std::optional<std::size_t> place_row = PlaceRow(records, block, where, kept);
  Block lines;
  for (const BlockRecord& record : block) {
    if (!HasBlankData(record.record, blank_test)) lines.push_back(record);
  }
  if (!place_row || lines.empty()) return records;
  const std::size_t place = *place_row;
  const std::vector<Keyword> keywords = KeywordsOf(block);
  const BlockMatch match = MatchBlock(records, lines, keywords, kept);
  const int last_replaced = match.replaced.empty() ? -1 : match.replaced.back();
  KeptWithBlock with_block(lines.size());
  std::vector<bool> goes_with_block(records.size(), false);
  // Whether block record `i`, written over an old record after row `r` that it does not repeat,
  // goes before a record of its keyword that stood between the two (one kept, or one that a
  // later block record is written over): it is then a new record there (a new atom written over
  // a line that goes), not the record that followed row `r`.
  const auto written_ahead = [&](std::size_t i, std::size_t r) {
    const int over = match.over[i];
    if (over <= static_cast<int>(r) || match.repeats[i]) return false;
    const Keyword k = UpperKeywordOf(lines[i].record.View());
    for (std::size_t s = r + 1; s < static_cast<std::size_t>(over); ++s) {
      const RecordFileLine& row = records[s];
      if (!row.IsRecord() || RowKeyword(row) != k) continue;
      const int by = match.block_of_row[s];
      if (by > static_cast<int>(i) || (by < 0 && IsKept(row, kept))) return true;
    }
    return false;
  };
  // Past the block records right after `spot` that are new there, for row `r`: an old line never
  // stands between a new atom's records. A line that is no record passes only the new records
  // that go on with the atom of the block record it follows (a new BETA after its XYZ), and
  // stays right after any other record it followed (a CELL before a new ASYM).
  const auto past_new = [&](KeptWithBlock::Spot spot, std::size_t r) {
    const bool prose = !records[r].IsRecord();
    const bool after_atom = spot && OfAnAtom(UpperKeywordOf(lines[*spot].record.View()));
    for (std::size_t next = spot ? *spot + 1 : 0; next < lines.size(); spot = next++) {
      if (match.over[next] >= 0 && !written_ahead(next, r)) break;
      if (prose && spot && !(after_atom && GoesOnWithAnAtom(UpperKeywordOf(lines[next].record.View())))) break;
    }
    return spot;
  };
  // Per keyword, the place of the last record of it that goes with the block (1 + the block
  // record it follows; 0 before the first).
  std::vector<std::pair<Keyword, std::size_t>> last_of_keyword;
  const auto in_keyword_order = [&](const Keyword& k, KeptWithBlock::Spot spot) -> KeptWithBlock::Spot {
    auto at = std::find_if(last_of_keyword.begin(), last_of_keyword.end(), [&](const auto& e) { return e.first == k; });
    if (at == last_of_keyword.end()) at = last_of_keyword.insert(last_of_keyword.end(), {k, 0});
    const std::size_t rank = std::max(at->second, spot ? *spot + 1 : 0);
    at->second = rank;
    return rank == 0 ? KeptWithBlock::Spot{} : KeptWithBlock::Spot{rank - 1};
  };
  KeptWithBlock::Spot over_last_passed;  // the block record over the last replaced row passed
  KeptWithBlock::Spot over_last_record;  // the block record over the last record passed, if any
  // Where the last record passed went with the block, when it did (a record of another keyword
  // among those the block replaces): a line that is no record right after it goes right after it.
  std::optional<KeptWithBlock::Spot> last_record_put;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const RecordFileLine& row = records[r];
    const bool carried = row.IsRecord() && Carries(keywords, RowKeyword(row));
    if (match.block_of_row[r] >= 0) over_last_passed = static_cast<std::size_t>(match.block_of_row[r]);
    if (row.IsRecord()) {
      over_last_record.reset();
      last_record_put.reset();
      if (match.block_of_row[r] >= 0) over_last_record = static_cast<std::size_t>(match.block_of_row[r]);
    } else if (last_record_put) {
      with_block.Put(*last_record_put, r);
      goes_with_block[r] = true;
      continue;
    }
    const bool between = r > place && static_cast<int>(r) < last_replaced;
    const bool among = between && row.IsRecord() && (carried || Carries(earlier_keywords, RowKeyword(row)));
    const bool kept_row = IsKept(row, kept);
    KeptWithBlock::Spot spot = over_last_passed;
    if (kept_row && (among || (carried && r <= place))) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (UpperKeywordOf(lines[i].record.View()) == RowKeyword(row) && (!spot || *spot < i)) spot = i;
      }
      if (carried && !spot) spot = lines.size() - 1;
    } else if (!row.IsRecord() && over_last_record && !between) {
      // Right after a replaced record before the block's place, or after the last of them.
      spot = over_last_record;
    } else if (!between || (carried && !kept_row)) {
      continue;
    }
    spot = past_new(spot, r);
    if (row.IsRecord()) {
      spot = in_keyword_order(RowKeyword(row), spot);
      last_record_put = spot;
    }
    with_block.Put(spot, r);
    goes_with_block[r] = true;
  }
  Arrangement order;
  order.reserve(records.size() + lines.size());
  for (std::size_t r = 0; r < records.size(); ++r) {
    const RecordFileLine& row = records[r];
    if (r == place) {
      for (std::size_t k : with_block.BeforeFirst()) order.push_back({false, k});
      for (std::size_t i = 0; i < lines.size(); ++i) {
        order.push_back({true, i});
        for (std::size_t k : with_block.After(i)) order.push_back({false, k});
      }
    }
    if (goes_with_block[r]) continue;
    if (!row.IsRecord() || !Carries(keywords, RowKeyword(row)) || IsKept(row, kept)) order.push_back({false, r});
  }
  if (in_place) {
    Arrangement where_they_stand = InPlace(records, lines, match, keywords, kept);
    if (KeepsKeywordOrder(where_they_stand, records, lines, kept)) order = std::move(where_they_stand);
  }
  written = static_cast<int>(lines.size());
  FileLines out;
  out.reserve(order.size());
  for (const LineSource& source : order) {
    out.push_back(source.block ? WrittenLine(records, lines, match, source.index, texts) : records[source.index]);
  }
  return out;
}

// `records` without the block's keywords, the block's first `count` records appended, then the
// kept records of its keywords. A line that is no record right after an old record that an
// appended record is written over follows that record, after the new records appended right
// after it.
FileLines AppendBlock(const FileLines& records, std::span<const BlockRecord> block, std::size_t count,
                      std::span<const KeptRecordLine> kept, std::deque<std::string>& texts) {
  FileLines out;
  out.reserve(records.size() + block.size());
  const std::vector<Keyword> keywords = KeywordsOf(block);
  const std::span<const BlockRecord> appended = block.first(std::min(count, block.size()));
  const BlockMatch match = MatchBlock(records, appended, keywords, kept);
  FileLines moved;
  // The lines that are no record right after an old record that an appended record is written
  // over go with it, after the new records written right after it.
  std::vector<std::vector<std::size_t>> after(appended.size());
  std::optional<std::size_t> over_last_record;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const RecordFileLine& row = records[r];
    if (row.IsRecord()) {
      over_last_record.reset();
      if (match.block_of_row[r] >= 0) over_last_record = static_cast<std::size_t>(match.block_of_row[r]);
    }
    if (!row.IsRecord() && over_last_record) {
      std::size_t i = *over_last_record;
      while (i + 1 < appended.size() && match.over[i + 1] < 0) ++i;
      after[i].push_back(r);
    } else if (!Carries(keywords, RowKeyword(row))) {
      out.push_back(row);
    } else if (IsKept(row, kept)) {
      moved.push_back(row);
    }
  }
  for (std::size_t i = 0; i < appended.size(); ++i) {
    out.push_back(WrittenLine(records, appended, match, i, texts));
    for (std::size_t r : after[i]) out.push_back(records[r]);
  }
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
  if (bytes.size() > static_cast<std::size_t>(kMaxWholeFileBytes)) {
    WriteConsoleLine(" error writing " + name + ": " + RecordBytesExcess(bytes.size()) + "; file not changed");
    return false;
  }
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

// " error writing NAME: <the writer's reason>; file not changed".
std::string WritingError(const std::string& name, const SafeFileWriter& writer) {
  return " error writing " + name + FailureSuffix(writer.Failure()) + "; file not changed";
}

// Opens the writer of the file and writes `bytes` into its temporary file, whole and closed.
// False (with its console lines) on failure.
bool MakeReady(SafeFileWriter& writer, const std::string& name, std::string_view bytes,
               const std::string& opening_error) {
  if (!writer.Open()) {
    WriteConsoleLine(opening_error + FailureSuffix(writer.Failure()));
    return false;
  }
  if (!writer.Write(bytes) || !writer.Ready()) {
    WriteConsoleLine(WritingError(name, writer));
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
    WriteConsoleLine(WritingError(name, writer));
    return false;
  }
  return true;
}

// How Rewrite writes its block: UpdateRecords, AddRecords, ReplaceRecordBlock.
enum class Mode {
  kUpdate,          // in place of the first old record of its first keyword, else not at all
  kAdd,             // appended
  kWhereTheyStood,  // in place of the first old record of any of its keywords, else appended
};

// Writes `block` into the file as `mode` says, the file ending at its end line. For kUpdate the
// block records written (0 when not placed), else the lines written; 0 on failure.
int Rewrite(Mode mode, std::string_view file, std::span<const BlockRecord> block) {
  const std::string name(TrimRight(file));
  const std::string opening_error = OpeningError(name, mode == Mode::kAdd);
  FileImage image;
  if (!LoadImage(name, image)) {
    WriteConsoleLine(opening_error);
    return 0;
  }
  // These end the file at its end line, dropping it and what follows.
  image.tail.clear();
  image.tail_lines = 0;
  int written = 0;
  if (mode == Mode::kAdd) {
    image.lines = AppendBlock(image.lines, block, block.size(), {}, image.texts);
  } else {
    const BlockPlace where = mode == Mode::kUpdate ? BlockPlace::kFirstKeyword : BlockPlace::kAnyKeyword;
    FileLines placed = PlaceBlock(image.lines, block, BlankTest::kColumns11To20, where, {}, {}, image.texts, written);
    // Not placed: the old records of the block's keywords are dropped all the same, and for
    // kWhereTheyStood the block appended.
    const std::size_t appended = mode == Mode::kUpdate ? 0 : block.size();
    image.lines = written >= 1 ? std::move(placed) : AppendBlock(image.lines, block, appended, {}, image.texts);
  }
  if (!WriteImage(name, image, opening_error)) return 0;
  return mode == Mode::kUpdate ? written : static_cast<int>(image.lines.size()) + image.tail_lines;
}

// The first `count` records of `records` as a block; false after a console line naming the file
// when there are fewer.
bool CountedBlock(std::string_view file, int count, std::span<const RecordLine> records, Block& block) {
  if (count < 0 || static_cast<std::size_t>(count) > records.size()) {
    WriteConsoleLine(" error writing " + std::string(TrimRight(file)) + ": bad record count; file not changed");
    return false;
  }
  block = BlockOf(records.first(static_cast<std::size_t>(count)));
  return true;
}

}  // namespace

int UpdateRecords(std::string_view file, int count, std::span<const RecordLine> records) {
  Block block;
  return CountedBlock(file, count, records, block) ? Rewrite(Mode::kUpdate, file, block) : 0;
}

int AddRecords(std::string_view file, int count, std::span<const RecordLine> records) {
  Block block;
  return CountedBlock(file, count, records, block) ? Rewrite(Mode::kAdd, file, block) : 0;
}

bool ReplaceRecordBlock(std::string_view file, std::span<const std::string> lines) {
  return lines.empty() || Rewrite(Mode::kWhereTheyStood, file, BlockOfLines(lines)) > 0;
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
  std::vector<Keyword> earlier_keywords;  // those of the blocks already written
  for (const RecordBlockEdit& edit : blocks) {
    if (edit.records.empty()) continue;
    const Block block = BlockOf(edit.records);
    if (RepeatsOldRecords(image.lines, block, kept)) {
      for (const Keyword& k : KeywordsOf(block)) earlier_keywords.push_back(k);
      continue;
    }
    int written = 0;
    FileLines placed = PlaceBlock(image.lines, block, BlankTest::kWholeData, BlockPlace::kFirstKeyword, kept,
                                  earlier_keywords, image.texts, written, edit.in_place);
    for (const Keyword& k : KeywordsOf(block)) earlier_keywords.push_back(k);
    if (written >= 1) {
      image.lines = std::move(placed);
      continue;
    }
    const std::size_t add = edit.add_count < 0 ? edit.records.size()
                                               : std::min(edit.records.size(), static_cast<std::size_t>(edit.add_count));
    image.lines = AppendBlock(image.lines, block, add, kept, image.texts);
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
    WriteConsoleLine(WritingError(rewrites[i].name, *writers[i]));
    // The files renamed before it get their old bytes back.
    for (std::size_t k = 0; k < i; ++k) {
      if (writers[k] == nullptr) continue;
      const std::string& name = rewrites[k].name;
      std::string failure;
      WriteConsoleLine(WriteWholeFile(NativePath(name), rewrites[k].loaded, &failure)
                           ? " " + name + " put back as it was"
                           : " error putting back " + name + FailureSuffix(failure) + "; it holds the new records");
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
