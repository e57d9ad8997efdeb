// Record files and the record table: a record file is loaded whole into the one table, and
// records are found (and consumed) by their four-character keyword.
//
// Record line: keyword in columns 1-4 (case-blind), data field of 70 characters from column
// 11, or from just after the first comma or control character in columns 5-10. The end line
// (IsEndLine) ends the record set. The lines of a record file are read by RecordFileLines
// (records/record_lines.h).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "records/file_buffer.h"
#include "records/fixed_text.h"
#include "records/record_kinds.h"
#include "records/record_lines.h"

namespace torval {

constexpr int kRecordTableRows = 2000;
// A record file holds at most this many lines, so that the end line still fits the table.
constexpr int kMaxRecordFileLines = kRecordTableRows - 1;

// Results of LoadRecordFile below 1 (every one of them is a failure).
constexpr int kRecordFileUnreadable = -2;  // missing, unreadable or empty (no message)
constexpr int kRecordFileTooLong = -3;     // more than kMaxRecordFileLines lines (message)
constexpr int kRecordFileTooLarge = -4;    // more bytes than the whole-file buffer (message)
constexpr int kRecordFileHoldsNoRecord = -5;  // LoadRecordFileToRewrite: no project record (message)

struct RecordTable {
  // Rows 1..kRecordTableRows (row 0 unused). After a load of n lines, rows 1..n hold them and
  // row n + 1 the end line "END".
  std::array<RecordLine, kRecordTableRows + 1> rows;
  RecordTable();
};

extern RecordTable g_record_table;

// Empties the table: row 1 becomes the end line, every other row blank.
void ResetRecordTable();

// The keywords whose data begin with a label, as the table of record kinds marks them.
constexpr bool IsLabelledKind(const RecordKind& kind) { return kind.Has(kLabelledRecord); }
constexpr auto kLabelledKeywords = RecordKeywords<CountRecordKinds(IsLabelledKind)>(IsLabelledKind);
// `keyword`: four characters (a shorter one is read blank-padded), compared case-blind.
bool IsLabelledKeyword(std::string_view keyword);

// The keyword of a record line: its first four characters (blank-padded), in upper case.
std::array<char, 4> UpperKeywordOf(std::string_view line);
// Whether a line is the end line, which ends the record set. It passes the layout test of every
// record: "END" in any case in columns 1-3, then columns 4-10 blank up to the first comma or
// control character, or the line ends there ("END", "end", "END   ", "END,"). "Endmember ...",
// "End of the refined values", "ENDS" and "END of records" are prose.
bool IsEndLine(std::string_view line);

// The 0-based column at which the data field of a record line begins: just after the first
// comma or control character in columns 5-10 (for CXYZ and CBET in column 5 or 10 only, their
// columns 6-9 holding the label whatever it is), else 10. The same layout rule as
// IsProjectRecordLine.
std::size_t RecordDataStart(std::string_view line);
// For a labelled keyword (upper case): the offset in its data field at which the values after
// the label begin: just after the first control character or comma among the field's first ten
// characters; for XYZ at the atom type number (with its minus sign) where a digit stands after
// the fourth character; else 10.
std::size_t LabelledValueStart(std::string_view keyword, std::string_view data);

// Loads the named file (trailing blanks removed; '\' read as '/') into the table, its lines as
// RecordFileLines gives them (a byte-order mark passed over, empty lines kept); each row holds
// its line's first 80 bytes, cut between UTF-8 characters (AssignRecordCut). Returns
// the number of lines (1..1999; 0 for a file of a byte-order mark alone) or a result below 0:
// kRecordFileUnreadable, kRecordFileTooLong, kRecordFileTooLarge. A failed load leaves the
// table as it was.
int LoadRecordFile(std::string_view path);
inline int LoadRecordFile(const PathText& path) { return LoadRecordFile(path.View()); }
// The loaded records and the whole-file buffer, kept while this lives: a load for a trial (of
// a file as an editor would write it) leaves the project loaded as it was.
class KeptLoadedRecords {
 public:
  KeptLoadedRecords();
  ~KeptLoadedRecords();
  KeptLoadedRecords(const KeptLoadedRecords&) = delete;
  KeptLoadedRecords& operator=(const KeptLoadedRecords&) = delete;

 private:
  std::unique_ptr<RecordTable> table_;
  std::unique_ptr<WholeFileBuffer> buffer_;
};

// Loads `bytes`, a record file's whole content, as LoadRecordFile loads a file's, into the
// whole-file buffer and the table, with nothing said: the same results.
int LoadRecordBytes(std::string_view bytes);
// Why the file `native_path` did not load (`loaded`, a result of LoadRecordFile below 1), as the
// end of a message that names it: "it is empty", "it holds more than 1999 lines", "it holds no
// project record" (a byte-order mark alone), or why it
// cannot be read whole (WholeFileFailure: "there is no such file", "it is a folder", "it cannot
// be read: Permission denied").
std::string RecordFileLoadFailure(const std::string& native_path, int loaded);
// Sets `row` to the first 80 bytes of `line` at most, cut between UTF-8 characters.
void AssignRecordCut(RecordLine& row, std::string_view line);

// The one test of what a record is, used by the loader, every reader, every rewrite and every
// write check: one of the project's keywords in columns 1–4 (either case), then columns 5–10
// blank up to the first comma or control character, where a record's data may begin early
// ('CELL,5.43,5.43', a keyword and a tab). CXYZ and CBET carry their atom label in columns 6–9,
// which may hold anything. Every other line (prose, a comment, a table row, 'Cell from indexing
// run 3') is no record: it is carried whole and never read.
bool IsProjectRecordLine(std::string_view line);
// The upper-case keyword of a line that is a record (IsProjectRecordLine); four blanks for any
// other line.
std::array<char, 4> RecordKeywordOf(std::string_view line);
// A line of blanks and control characters only (an empty line too).
bool IsBlankRecordLine(std::string_view line);
// A comment line: one that begins with '!', '#' or a blank (a tab too).
bool IsCommentLine(std::string_view line);
// Whether a whole file `bytes` holds nothing a write could lose: blank lines and end lines only,
// without a byte-order mark.
bool HoldsNothingToLose(std::string_view bytes);

// The characters of a file name that a file-name record (PWDT … PWFO) holds.
constexpr int kFileNameWidth = 70;

// The file name a file-name record (PWDT … PWFO) gives, as every reader of one reads it: the
// first kFileNameWidth characters of `data`, the record's data as its reader takes them
// (FindRecord, a text record's data), trailing blanks dropped. `whole` is the record's line whole
// (past column 80 too): when it holds no blank at the field's last character and the one after
// it, the name runs on past its field and is too long, `name` then holding it whole (the field
// and what follows it up to the first blank), which no reader opens or writes. Text after a blank
// beyond the field is a note, no part of the name.
struct RecordFileName {
  std::string name;
  bool too_long = false;
};
RecordFileName ReadRecordFileName(std::string_view whole, std::string_view data);
// Why a file-name record whose name is too long (ReadRecordFileName) is refused, as the end of a
// message that names it: "its file name is longer than 70 characters, the most a file-name
// record holds".
std::string LongFileNameReason();

// The UTF-8 byte-order mark: passed over before the first line when a file is read
// (RecordFileLines), kept when it is written.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether `bytes`, cut into lines as the record loader cuts them, hold a project's records: at
// least one project record (IsProjectRecordLine) before the first end line, and no more than a
// project holds: kMaxRecordFileLines lines before that end line and kMaxWholeFileBytes bytes
// in all. Other lines (comments, prose, a byte-order mark) may stand among the records.
bool HoldsProjectRecords(std::string_view bytes);
// Why `bytes` do not hold a project's records: "holds no project record", "holds more than the
// 1999 lines of a project before its end line" or "is larger than the 599999 bytes of a record
// file"; empty when they do.
std::string ProjectRecordsFault(std::string_view bytes);
// The same test of rows 1..`lines` of the table.
bool TableHoldsProjectRecords(int lines);

// Why a write of records `written` may not replace the file that holds `old`; empty when it
// may: `old` holds nothing to lose (HoldsNothingToLose), or it holds a project's records
// (HoldsProjectRecords), its byte-order mark stands in `written` too, and every line of it
// before its end line that is neither a record (IsProjectRecordLine) nor blank stands whole
// (trailing blanks aside) in `written`, as often as it stands in `old`. Records may change;
// lines after the end line are not looked at (a rewrite drops them). The reason reads "holds no
// project record", "holds more than the 1999 lines of a project before its end line", "is
// larger than the 599999 bytes of a record file", "the byte-order mark before line 1 would be
// lost" or `line 1 "Lab notes" is not a record and would be lost`.
std::string RecordWriteRefusal(std::string_view old, std::string_view written);

// Why the file `source` may not be put whole over the file `target` (named `target_name`) as
// the records of a project (the working copy over its project file, a backup over the working
// copy); empty when it may: it holds a project's records (HoldsProjectRecords) and every line of
// it before its end line that is neither a record, nor blank, nor a comment (IsCommentLine)
// also stands in `target`; a byte-order mark before the first line is passed over. So a file of
// notes never passes for a project, while a comment added to a working copy reaches its project
// file. The reason reads as in RecordWriteRefusal, or `line 3 "Lab notes" is not a record and is
// not in quartz.rec`. The write itself must also pass RecordWriteRefusal(target, source).
std::string RecordSourceRefusal(std::string_view source, std::string_view target, std::string_view target_name);

// Loads a file whose records are to be edited and written back (a working copy, a project of
// a list) as LoadRecordFile does, and refuses one that loads but holds no project record
// (TableHoldsProjectRecords; a byte-order mark alone too) with kRecordFileHoldsNoRecord and the
// console line " error loading NAME: it holds no project record": records written into it would
// pass the file off as a project.
int LoadRecordFileToRewrite(std::string_view path);
inline int LoadRecordFileToRewrite(const PathText& path) { return LoadRecordFileToRewrite(path.View()); }

// A record that a search found and consumed: its line number in the file (0 for none) and its
// line as it stood.
struct FoundRecord {
  int line_number = 0;
  RecordLine line;
  // For a message about it: `line 20, CELL: "CELL      4.913 abc"` (the line without trailing
  // blanks); empty for none.
  std::string Text() const;
};

// Finds the first unconsumed record (IsProjectRecordLine) of `keyword` (four characters,
// case-blind; a shorter one is blank-padded), consumes it and returns 1 with its text in `text`:
//   ordinary keyword: columns 1-70 the data field, joined into a comma list when all numeric
//     (never for "LRES");
//   labelled keyword: columns 1-10 the label, columns 11-70 the data after it, joined when
//     all numeric.
// Returns 0 and leaves `text` as it was when no record is left. A search for "XXXX" (the
// mark of a consumed row) finds nothing. The second form also gives the record found in
// `found` (as it was when none is left).
int FindRecord(std::string_view keyword, RecordLine& text);
int FindRecord(std::string_view keyword, RecordLine& text, FoundRecord& found);

// The line of the record `found` whole, past column 80 too, as the file the table was loaded
// from holds it (the loader leaves the file's bytes in the whole-file buffer); found.line when
// the buffer holds no such line.
std::string LoadedWholeLine(const FoundRecord& found);
// Finds and consumes the next record of `keyword` as FindRecord does, giving it in `found`, and
// reads the file name it gives (ReadRecordFileName of its data and its line whole,
// LoadedWholeLine) into `name`. False when no record is left (both as they were).
bool FindRecordFileName(std::string_view keyword, RecordFileName& name, FoundRecord& found);

// Visits the rows of the loaded table before its end line in file order, each as a numbered line
// (`number` its row, `text` its 80 columns, its kind and keyword as the reader gives them; a
// consumed row is prose); `visit(line)` returns false to stop. The one walk over the table:
// nothing else tests its rows for the end line.
template <typename Visit>
void ForEachLoadedLine(Visit&& visit) {
  for (int r = 1; r <= kRecordTableRows; ++r) {
    NumberedLine line;
    line.number = r;
    line.text = g_record_table.rows[static_cast<std::size_t>(r)].View();
    line.kind = KindOfLine(line.text);
    if (line.IsEnd()) return;
    if (line.IsRecord()) line.keyword = UpperKeywordOf(line.text);
    if (!visit(static_cast<const NumberedLine&>(line))) return;
  }
}

// Whether row `row` of the loaded table holds a record that a search has consumed.
bool IsConsumedRow(int row);

// `line` without trailing blanks, as a note quotes it: each byte the console shows by its code
// shown so, CR and LF too (ShownByCode: a control byte other than a tab, DEL, a C1 byte outside
// a UTF-8 character, a C1 control written as UTF-8), as its hex code in angle brackets
// ("SCAL      0.0<00>45"), so that no note writes one raw.
std::string ShownLineText(std::string_view line);

// A record line holding a byte that a note shows by its code within its 80 columns (a control
// byte other than a tab, a DEL, a C1 byte outside a UTF-8 character, a C1 control written as
// UTF-8: ShownLineText), which a run names rather than read without a word; for such a line
// numbered `number`, its note, else empty:
//   `line 18 "SCAL      0.0<00>45" holds a control byte (hex 00) in column 14, read as a blank`
// (several: "control bytes (hex 00, 01) in columns 14, 20"; with a C1 control written as UTF-8,
// "a control character (hex C2 9B) in column 17", "control characters (hex C2 9B, 00) …");
// "read as a blank" only where the record's text is read with it blanked (numbers; a label's
// end), not where it is kept (a title).
std::string ControlByteNote(int number, std::string_view line);
// For line `number` of a list of project names, whose name `line` holds a byte that a note shows
// by its code (a control byte other than a tab, a DEL, a C1 byte outside a UTF-8 character, a
// C1 control written as UTF-8: ShownLineText), the first such byte named: `line 3
// "quartz<00>.rec" holds a control byte (hex 00) in column 7; a project name holds none`, or
// the first such character (`"k<C2><9B>" holds a control character (hex C2 9B) in column 2`);
// empty when it holds none.
std::string ProjectNameControlByteNote(int number, std::string_view line);

// The note by which a record that is kept as it stands is named: `line 17 "XYZ       O    8 …"
// is not read: PHNA counts 1 atom; kept as it is` (the line without trailing blanks; `why`
// "is not read: PHNA counts 1 atom").
std::string KeptRecordNote(int number, std::string_view line, std::string_view why);

// The text FindRecord gives for the record line `record` (80 columns, as the table holds it):
// from the data field's start (a labelled record's label in its first 10 columns), the values of
// columns 11-80 in any spacing, joined into a comma list when they are numbers only.
void RecordTextOf(const RecordLine& record, RecordLine& text);
// A record line numbered `number` whose values, joined one apart, still take more columns than
// its text holds (70, or 60 after a label): `line 16 "XYZ  …" is not read whole: its values, one
// apart, take 64 columns where the record holds 60; "1 1" at their end is not read`; else empty.
std::string CutValuesNote(int number, std::string_view line);

// Finds and consumes the record FindRecord would, and gives its line as it stood (keyword and
// data untouched). False when no record is left (`line` as it was).
bool TakeRecordLine(std::string_view keyword, RecordLine& line);

// When a record of `keyword` is missing: the first line of the loaded table, before its end
// line, that begins with that keyword but is carried as prose, and why it is not read
// (`line 20 "CELL 4.913 4.913" is not read as a record: its data begin before column 11`);
// empty when there is none.
std::string UnreadRecordNote(std::string_view keyword);

// A line laid out almost as a record, which a run names rather than read or drop without a word:
// - one of the project's keywords (either case) in columns 1–4 followed by a blank ('CBKG 51 61
//   71'), or a three-letter keyword in columns 1–3 followed by a blank, a comma or a control
//   character ('XYZ,Si,14', 'XYZ' and a tab), that the record test (IsProjectRecordLine) does
//   not take;
// - a record or such a line behind byte-order marks or no-break spaces (UTF-8 C2 A0, Latin-1
//   A0), which hide the keyword from the record test: prose, never read;
// - a CXYZ or CBET record whose label (columns 6–9) holds only digits, signs, points and blanks,
//   not blanks alone ('CXYZ 81 0 0 0 0', codewords typed from column 6): read as a record all
//   the same, its label "81 0".
// Returns the upper-case keyword of such a line ("XYZ " for the three-letter one); four blanks
// for any other line.
std::array<char, 4> NearRecordKeywordOf(std::string_view line);
// For such a line numbered `number`, the line without trailing blanks and why it is named:
// `line 12 "CBKG 51 61 71 0 0" is not read as a record: its data begin before column 11`,
// `... is not read as a record: a byte-order mark stands before its keyword` (or "a no-break
// space"), `line 22 "CXYZ 81 0 0 0 0" is read with the atom label "81 0" in columns 6-9: its
// codewords begin in column 11`; empty for any other line.
std::string NearRecordNote(int number, std::string_view line);

// A labelled record (kLabelledKeywords) whose values are not read as they stand, which a run
// names rather than read without a word; for such a line numbered `number`, its note (the line
// without trailing blanks), else empty:
//   a number after the label's four characters in the label field, which is passed over:
//     `line 9 "BISO      Si   0.7" is read with its numbers from column 21: "0.7" in columns
//     15-20 is not read` (the B read is 0);
//   an XYZ record whose label runs into its atom type, a digit in column 14 directly before a
//     digit in column 15, where the type begins: `line 16 "XYZ       Si 14  0.4650" is read
//     with the label "Si 1" and the atom type 4, which begins in column 15`;
//   a sign, digits or a point in the label field's last columns that run on into the numbers,
//     as a number wider than its field is named: `line 9 "ANOM      H        -3.739     0.0" is
//     not read as it stands: "-3.739" begins in the label field (columns 11-20); the label field
//     takes "-", and the numbers begin in column 21 with "3.739"` (f' read is +3.739).
// The columns are the line's own: they move with a data field that begins early.
std::string MisreadLabelNote(int number, std::string_view line);

}  // namespace torval
