// The values of a record line, told apart as a record's readers tell them (after the data
// field's start and a labelled record's label, apart by blanks, commas or control characters),
// and what a record written anew keeps of the line it replaces: whatever follows the values it
// writes, past column 80 too, at its own columns. The run's parameter block and every rewrite of
// record blocks keep a replaced line's text by these routines.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "records/fixed_layout.h"
#include "records/record_table.h"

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

// The one rule by which every reader of a record line (the run, every editor, the phase commands,
// the imports) tells its fields from a note, and every writer keeps the note.
//
// A record's values (after its data field's start and a labelled record's label, apart by
// blanks, commas or control characters, within its 80 columns) are its fields up to the number
// of fields the record holds (RecordFieldCount, or more where a reader takes more); a value that
// begins with a character outside the numbers (a letter, "!") after the first field, unless a
// number among the fields follows it, ends them. What stands from there to column 80 is a note:
// no reader takes it, the run names it (`holds "job note" from column 61, after its fields; the
// run does not read it`), and every writer keeps it where it stood. A field that is no number (a
// word between two numbers, a lone sign, a record whose data begin with a word) is refused,
// named with its text, column and field: `"x" (column 40) in field 3 is not a number`.

// The fields of a record of `keyword` as its readers take them: the last field of the range
// table (records/field_ranges.h), or for the kinds it does not cover the fields their readers
// and writers hold (FRMT 3, PHMW 4, FORD 7, …); 0 for a text record, LRES and a kind of unknown
// fields, whose lines hold no note before column 80.
int RecordFieldCount(std::string_view keyword);

// Where the note of the record `line` (a record of its keyword, whole or its 80 columns) begins,
// its fields counted as the larger of `fields` and RecordFieldCount: the offset of its first
// character within the 80 columns; npos when the line holds none there (or the kind has no
// count of fields and `fields` is 0).
std::size_t RecordNoteStart(std::string_view line, int fields = 0);
// `line`, a record written anew, with the blanks between its values narrowed (the widest first,
// from its first value on, one blank kept between them) where it reaches offset `at` (a note's
// or kept values' start in the line it replaces) and they can so end before it; else as it is.
void NarrowValuesBefore(std::string& line, std::size_t at);
// The values of the record `line` within its 80 columns (a labelled record's label not counted).
int CountRecordValues(std::string_view line);
// `line` with its note (RecordNoteStart) blanked, within the 80 columns; `line` as it stands
// when it holds none.
std::string WithoutRecordNote(std::string_view line, int fields = 0);

// A record line as the one reader reads it (ReadRecordLine).
struct RecordReading {
  // Why its fields do not read: `"-" (column 21) in field 2 is not a number`,
  // `"2.5" (column 60) in field 7 is not a whole number`, or NumbersNotAsTyped; empty when they
  // read.
  std::string refusal;
  // Its note: the offset in the line (npos for none) and the text, trailing blanks dropped.
  std::size_t note_at = std::string_view::npos;
  std::string note;
  // The working text read (RecordTextOf of the line without its note).
  RecordLine text;
  bool Read() const { return refusal.empty(); }
};

// Finds and consumes the next record of `keyword` (FindRecord), giving it in `found`, and reads
// it by ReadRecordLine: 1 when its fields read, 0 when no record is left, -1 when it does not
// read (`refusal`, when given, receiving why).
int FindRecordValues(std::string_view keyword, const Layout& layout, std::span<const FieldTarget> targets,
                     FoundRecord& found, std::string* refusal = nullptr);
inline int FindRecordValues(std::string_view keyword, const Layout& layout, std::initializer_list<FieldTarget> targets,
                            FoundRecord& found, std::string* refusal = nullptr) {
  return FindRecordValues(keyword, layout, std::span<const FieldTarget>(targets.begin(), targets.size()), found,
                          refusal);
}

// Why the working text `text` of a record is not read as it stands by `layout` into `targets`: a
// number wider than its field ("\"-99999\" is wider than field 1 (5 columns); field 1 reads
// \"-9999\", and the rest begins field 2"); empty when none is. Fields are numbered as the range
// table numbers them: the numeric targets in order, a label not counted.
std::string SplitNumberReason(std::string_view text, const Layout& layout, std::span<const FieldTarget> targets);

// Reads the record `line` (as found: its 80 columns) by `layout` into `targets` (a labelled
// record's label first): its note blanked, its fields as a free list of numbers (RecordTextOf),
// each field a number. The targets may hold part of the record when it does not read; a number
// wider than its field that shifts the fields after it leads the refusal (SplitNumberReason).
RecordReading ReadRecordLine(std::string_view line, const Layout& layout, std::span<const FieldTarget> targets);

// What a writer of record blocks writes for `written`, a record of 80 columns that replaces
// the record `old` of the same keyword (whole, past column 80 too): `written` followed, as
// KeepValuesOf places it, by the note of `old` (RecordNoteStart, its fields counted as those of
// `written` at least) and everything it holds past its 80 columns, at their own columns. A
// `written` that holds a note of its own keeps only what `old` holds past its 80 columns. Where
// the values of `written` reach the note's column, the blanks between them give way (the widest
// first) so that the note keeps its column; where they cannot, the note follows them after one
// blank, and `moved_to`, when given, receives its new offset (npos while it keeps its column).
std::string RecordWrittenOver(std::string_view written, std::string_view old, std::size_t* moved_to = nullptr);

}  // namespace torval
