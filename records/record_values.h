// The values of a record line, told apart as a record's readers tell them (after the data
// field's start and a labelled record's label, apart by blanks, commas or control characters),
// and what a record written anew keeps of the line it replaces: whatever follows the values it
// writes, past column 80 too, at its own columns. The run's parameter block and every rewrite of
// record blocks keep a replaced line's text by these routines.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "records/fixed_layout.h"

namespace torval {

// An `owned` count that covers every value: only a note (a value that is no number, or one
// that stands past column 80) is kept.
constexpr int kEveryValue = std::numeric_limits<int>::max();

// The offset in `line`, a record of `keyword`, at which its value `index` (0-based) begins;
// npos when the line holds no such value.
std::size_t RecordValueStart(std::string_view line, std::string_view keyword, int index);
// The offset just after the value that begins at `at`; a value that begins within the record's
// 80 columns ends where they end at the latest (what follows is no value of the record).
std::size_t RecordValueEnd(std::string_view line, std::size_t at);
// Whether the value of `line` at `at` is one a record's reader may have read: a number within
// the record's 80 columns.
bool IsRecordNumberAt(std::string_view line, std::size_t at);

// Where what a record written anew keeps of `old`, a line of `keyword`, begins: at its value
// `owned` (0-based), or at an earlier value that is no number (a note, never one of the values
// written), and at the latest where the record's 80 columns end, when anything stands past them
// (all of it is kept); npos when there is nothing to keep. The first `texts` values are texts
// the record written anew holds in place of them (CNOM's scattering-set name), never a note.
std::size_t KeptValuesStart(std::string_view old, std::string_view keyword, int owned, int texts = 0);
// The columns that the values of `old` from `at` on (KeptValuesStart), within the record's 80
// columns, take at the least: one blank between them.
std::size_t KeptValuesWidth(std::string_view old, std::size_t at);
// `line`, a record written anew (without its line end), followed by what `old` holds from `at`
// on (KeptValuesStart; nothing for npos), trailing blanks aside: the values within the record's
// 80 columns at their own column when `line` ends before it, else after one blank, the blanks
// between them narrowed so that they end within the 80 columns; what stands past the 80 columns
// at its own columns (right after a kept value that ends in column 80), so that kept values never
// move a note. The result is filled with blanks to 80 columns.
void KeepValuesOf(std::string& line, std::string_view old, std::size_t at);

// The 1-based column of `text` in the record `line`, looked for from its data field on (where
// `at`, its offset in the working text, puts it when the record cannot tell: the working text
// begins in column 11).
std::size_t ColumnOf(std::string_view line, std::string_view text, std::size_t at);

// Why a record gives other numbers than those typed when it is read by `layout` into `count`
// values from its working text `text` (RecordTextOf of the record `line`, which leaves its values
// as typed when a word stands among them, so that they are read in their fixed columns): a field
// that holds more than one number, or a number that runs past its field
// (FirstFixedColumnsFault). A word among the values leads the reason: `"bg" (column 63) is not a
// number, so the values are read in their fixed columns, where field 1 (columns 11-20) holds "51
// 61 71 0"`; else the number split: `"4.912000000" (column 11) is wider than field 1 (10
// columns), which reads "4.91200000", and the rest begins field 2`. Empty when the record gives
// the numbers typed. Every reader of records (the run, an editor that asks whether a record
// reads) tells a record so.
std::string NumbersNotAsTyped(std::string_view line, std::string_view text, const Layout& layout, std::size_t count);

// What a writer of record blocks writes for `written`, a record of 80 columns that replaces
// the record `old` of the same keyword (whole, past column 80 too): `written` followed, as
// KeepValuesOf places it, by everything `old` holds past its 80 columns (a note that no reader
// takes), at its own columns.
std::string RecordWrittenOver(std::string_view written, std::string_view old);

}  // namespace torval
