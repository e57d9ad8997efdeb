#include "records/record_rewrite.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/record_table.h"
#include "records/text_utils.h"

namespace torval {
namespace {

using Keyword = std::array<char, 4>;

Keyword RowKeyword(const RecordLine& row) {
  Keyword k{row[0], row[1], row[2], row[3]};
  UpperCaseKeyword(k.data());
  return k;
}

// A block keyword as written (not case-converted).
Keyword BlockKeyword(const RecordLine& record) { return {record[0], record[1], record[2], record[3]}; }

bool IsBlankKeyword(const Keyword& k) { return k[0] == ' ' && k[1] == ' ' && k[2] == ' ' && k[3] == ' '; }

bool IsEnd(const Keyword& upper) { return upper[0] == 'E' && upper[1] == 'N' && upper[2] == 'D'; }

// Columns 11-20 blank: the record carries no value.
bool HasBlankData(const RecordLine& record) {
  for (int c = 10; c < 20; ++c) {
    if (record[c] != ' ') return false;
  }
  return true;
}

struct Block {
  std::span<const RecordLine> records;
  std::vector<Keyword> keywords;  // non-blank keywords of the block

  bool Carries(const Keyword& upper_row_keyword) const {
    for (const Keyword& k : keywords) {
      if (k == upper_row_keyword) return true;
    }
    return false;
  }
};

enum class Mode { kUpdate, kAdd };

// The lines of the rewritten file, in order, as pointers into the table or the block.
struct Plan {
  std::vector<const RecordLine*> lines;
  int block_written = 0;
};

Plan MakePlan(Mode mode, const Block& block) {
  Plan plan;
  plan.lines.reserve(kRecordTableRows + block.records.size());
  const bool has_block = !block.records.empty();
  const Keyword first = has_block ? BlockKeyword(block.records[0]) : Keyword{};
  bool placed = false;
  for (int r = 1; r <= kRecordTableRows; ++r) {
    const RecordLine& row = g_record_table.rows[static_cast<std::size_t>(r)];
    const Keyword k = RowKeyword(row);
    if (IsEnd(k)) break;
    if (mode == Mode::kUpdate && has_block && !placed && k == first) {
      placed = true;
      for (const RecordLine& record : block.records) {
        if (HasBlankData(record)) continue;
        plan.lines.push_back(&record);
        ++plan.block_written;
      }
    }
    if (!block.Carries(k)) plan.lines.push_back(&row);
  }
  if (mode == Mode::kAdd) {
    for (const RecordLine& record : block.records) plan.lines.push_back(&record);
  }
  return plan;
}

int Rewrite(Mode mode, std::string_view file, int count, std::span<const RecordLine> records) {
  const std::string name(TrimRight(file));
  const std::string opening_error =
      " error opening " + name + (mode == Mode::kUpdate ? " for updating" : " for adding records");
  if (count < 0 || static_cast<std::size_t>(count) > records.size()) {
    WriteConsoleLine(" error writing " + name + ": bad record count; file not changed");
    return 0;
  }
  if (LoadRecordFile(name) < 1) {
    WriteConsoleLine(opening_error);
    return 0;
  }

  Block block;
  block.records = records.first(static_cast<std::size_t>(count));
  for (const RecordLine& record : block.records) {
    const Keyword k = BlockKeyword(record);
    if (!IsBlankKeyword(k)) block.keywords.push_back(k);
  }
  const Plan plan = MakePlan(mode, block);
  if (plan.lines.size() > static_cast<std::size_t>(kMaxRecordFileLines)) {
    WriteConsoleLine(" error writing " + name + ": more than 1999 lines; file not changed");
    return 0;
  }

  SafeFileWriter writer(NativePath(name));
  if (!writer.Open()) {
    WriteConsoleLine(opening_error);
    return 0;
  }
  bool ok = true;
  for (const RecordLine* line : plan.lines) {
    PumpMessages();
    ok = writer.Write(line->View()) && writer.Write("\r\n");
    if (!ok) break;
  }
  if (!ok || !writer.Commit()) {
    WriteConsoleLine(" error writing " + name + "; file not changed");
    return 0;
  }
  return mode == Mode::kUpdate ? plan.block_written : static_cast<int>(plan.lines.size());
}

}  // namespace

int UpdateRecords(std::string_view file, int count, std::span<const RecordLine> records) {
  return Rewrite(Mode::kUpdate, file, count, records);
}

int AddRecords(std::string_view file, int count, std::span<const RecordLine> records) {
  return Rewrite(Mode::kAdd, file, count, records);
}

}  // namespace torval
