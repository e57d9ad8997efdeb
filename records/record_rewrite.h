// Rewriting record files with a block of records: in place of the first old record of the
// block's first keyword (UpdateRecords) or at the end (AddRecords). In both, every old record
// of a keyword the block carries is dropped.
//
// Both load the file first, so afterwards the record table holds the file as it stood before
// the rewrite. The file is rewritten through a temporary file in its directory and renamed
// over it; lines are written as 80 characters and CR LF, without an end line. On any failure
// (file not loadable, result longer than 1999 lines, a write failing) one console line names
// the file, the file is left as it was and the result is 0.
//
// Usual pattern: UpdateRecords, and when it returns 0 or less, AddRecords with the same block.
#pragma once

#include <span>
#include <string_view>

#include "records/fixed_text.h"

namespace torval {

// Writes the block in place; records whose columns 11-20 are blank are not written but still
// drop their keyword. Returns the block records written; 0 when the block was not placed,
// when count is 0, or on failure.
int UpdateRecords(std::string_view file, int count, std::span<const RecordLine> records);
inline int UpdateRecords(const PathText& file, int count, std::span<const RecordLine> records) {
  return UpdateRecords(file.View(), count, records);
}

// Keeps the old lines (minus the block's keywords) and appends every block record.
// Returns the lines written; 0 on failure.
int AddRecords(std::string_view file, int count, std::span<const RecordLine> records);
inline int AddRecords(const PathText& file, int count, std::span<const RecordLine> records) {
  return AddRecords(file.View(), count, records);
}

}  // namespace torval
