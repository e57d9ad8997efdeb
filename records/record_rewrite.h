// Rewriting record files with blocks of records: in place of the first old record of the
// block's first keyword (UpdateRecords), at the end (AddRecords), or in place of the first old
// record of any of its keywords, else at the end (ReplaceRecordBlock). In each, every old record
// of a keyword the block carries is dropped. RewriteRecordBlocks applies several blocks, each
// in place or else at the end, in one rewrite.
//
// Each loads the file first, so afterwards the record table holds the file as it stood before
// the rewrite. The file is rewritten through a temporary file in its directory and renamed
// over it, so that a reader (or a kill at any moment) finds either the whole old or the whole
// new file. Every line up to the first end line that no block replaces (a record, prose, a
// comment, a blank line) is carried whole, byte for byte at any length, with CR LF (a record
// shorter than 80 columns filled with blanks), and a byte-order mark before the first line
// stays. Such a line stays after the record it followed: one among the records a block
// replaces after the block record written over the last of them before it (a record after the
// new records written right after that one), a line that is no record right after a replaced
// record (before the block's place, among the replaced records or after the last of them) right
// after the block record written over that one, or after the new records written right after it
// that go on with its atom (never between an atom's XYZ and its new BETA), and one right after a
// record that goes with the block right after that record; a record keeps its order among those
// of its keyword.
// A block of RewriteRecordBlocks marked `in_place` is written in place instead, where that keeps
// each keyword's records in the block's order and every kept record of its keywords after the
// block's records of its keyword: each block record over its old record, where that stood, and
// each new one after the block record before it (right after it when it goes on with that
// record's atom, a BETA after its XYZ; else after the lines that are no record right after it),
// new records at the block's start before the first one written over an old record.
// A line that is no record right after an old record that an appended block record is written
// over follows it there. Every other line keeps its place. A block record is written as its 80
// columns: one that repeats the old record it replaces (the same text within 80 columns) as that old line
// whole; one written over an old record of its keyword (the one it repeats, else the one of the
// same rank; for a labelled record that changed, the one of its label) followed by what that
// record held past column 80, at its own columns (RecordWrittenOver). A block given as whole
// lines (ReplaceRecordBlock) writes a line that holds a text of its own past column 80 whole.
// UpdateRecords, AddRecords and ReplaceRecordBlock end the file there, without an end line;
// RewriteRecordBlocks keeps the end line and every line after it (notes of the user) byte for
// byte, and places its blocks before it. The write must pass RecordWriteRefusal with what is written. On any failure
// (file not loadable, result longer than 1999 lines, a line lost, a write failing) one console
// line names the file, the file is left as it was and the result is 0 (false).
//
// Usual pattern: UpdateRecords, and when it returns 0 or less, AddRecords with the same block.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Writes a block given as whole lines (a batch file's: what stands past column 80 of a line is
// the user's text, and is written with its record) in place of the first old record of any of
// its keywords: a block that gives ZETT after a keyword the file lacks still takes the place
// where the old ZETT stood, and its note. Records whose columns 11-20 are blank are not written
// there but still drop their keyword. When the block is not placed (the
// file holds none of its keywords, or every record of it has blank columns 11-20), the old
// records of its keywords are dropped and every block record is appended. The file ends at its
// end line, as with UpdateRecords. True when the file holds the block (an empty block changes
// nothing); false after the rewrite's console line, the file as it was.
bool ReplaceRecordBlock(std::string_view file, std::span<const std::string> lines);

// One block of RewriteRecordBlocks.
struct RecordBlockEdit {
  std::span<const RecordLine> records;
  // When the block is not written in place: every old record of its keywords is dropped and
  // its first `add_count` records are appended; a negative count stands for all of them.
  int add_count = -1;
  // Placed, the block is written in place (each record over its old record where that stands,
  // each new one after the record before it in the block) where that keeps each keyword's
  // records in the block's order: for blocks whose records belong to sections of the file (the
  // phases of a project), which no record may leave.
  bool in_place = false;
};

// An old record that a rewrite keeps as it stands although a block carries its keyword (a
// record the editor did not read): its line number in the file and its line as loaded. It keeps
// its place when it stands after every record the block replaces. One that stands among them
// (whatever its keyword), or before them with a keyword of the block, follows the block record
// written over the old record before it (a second ZETT after the new first ZETT, a sixth BKGR
// after the fifth, a sixth BKGR that stood between CZET and CBKG after the new CZET), and at
// least the block's records of its keyword, so that it is still read after them, and after the
// new records written next to those (never between a new atom's XYZ and its BETA). An appended
// block takes the kept records of its keywords after it. A line that no longer stands so in the
// file is not kept.
struct KeptRecordLine {
  int number = 0;
  RecordLine line;
};

// A record line that a reading could not read: its line number and line, and why
// (ReadRecordLine's refusal: `"x" (column 17) in field 2 is not a number`).
struct UnreadRecordLine : KeptRecordLine {
  std::string refusal;
};

// The records of the loaded record table, before its end line, that no search has consumed
// (FindRecord and the readers built on it), each with its line number and line: the records a
// reading did not read, for a rewrite of the same file to keep.
std::vector<KeptRecordLine> RecordLinesNotRead();

// Applies the blocks in order to the file as the earlier ones left it, in one load and one
// rewrite: each block as UpdateRecords would write it, followed, when that wrote none of its
// records, by AddRecords with its first `add_count` records. Empty blocks are skipped. One
// difference to UpdateRecords: only a record whose whole data field (columns 11-80) is blank
// counts as carrying no value (such a line, the keyword alone, deletes its keyword), so that a
// text beginning after column 20 (an indented title or file name) is written.
// When the blocks change no record the file is not written at all. True when the file holds
// the blocks; false on failure (console line, file unchanged).
bool RewriteRecordBlocks(std::string_view file, std::span<const RecordBlockEdit> blocks,
                         std::span<const KeptRecordLine> kept = {});
// Whether RewriteRecordBlocks takes a block record as carrying no value (its whole data
// field, columns 11-80, blank): the keyword alone, which deletes its keyword's old records.
bool IsDropLine(const RecordLine& record);
inline bool RewriteRecordBlocks(const PathText& file, std::span<const RecordBlockEdit> blocks,
                                std::span<const KeptRecordLine> kept = {}) {
  return RewriteRecordBlocks(file.View(), blocks, kept);
}

// A rewrite made ready and checked, not yet written: the file's bytes as loaded and as they are
// to be written.
struct PreparedRewrite {
  std::string name;    // the file as named (trimmed)
  std::string loaded;  // its bytes as loaded
  std::string bytes;   // the new version, whole
  bool changes = false;  // false: the blocks change no record and the file is not written
};

// RewriteRecordBlocks up to the write: the file loaded (into the record table), the blocks
// applied and the result checked as RewriteRecordBlocks checks it, a file without write
// permission refused too. False, with the console lines RewriteRecordBlocks would write, when
// the file does not load or the result may not be written.
bool PrepareRecordBlocks(std::string_view file, std::span<const RecordBlockEdit> blocks, PreparedRewrite& rewrite,
                         std::span<const KeptRecordLine> kept = {});

// Writes prepared rewrites all or none: every new version goes whole into a temporary file
// beside its file before any of them is renamed over its file, in order. A file that cannot
// take its temporary file (one made read-only since) stops it with every file as it was. Should
// a rename fail after earlier ones succeeded, those files get their loaded bytes back (a
// console line names each one put back, or one that could not be). False on failure, after a
// console line naming the file that failed.
bool WritePreparedRewrites(std::span<const PreparedRewrite> rewrites);

}  // namespace torval
