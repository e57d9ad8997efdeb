// Reading the settings records of the working copy and writing them back in blocks, shared by
// the project settings editors.
//
// Record lines are built field by field with the fixed-layout formatter. The readers take a
// record's numbers free-form, so a field's width bounds a value but its decimals need not.
// Three rules hold for every numeric field:
// - Every field stands apart from the one before it by at least one blank, so that records
//   read free-form give back the numbers written (a zero before the point gives way to that
//   blank when the field is full).
// - A value the user gave, and a value kept as read, is written with every digit it holds and
//   at least the layout's decimals where the field has room for them, so that it reads back as
//   the same number. A given value that the field cannot hold so fails the record: the builder
//   names the field and what it can hold, and nothing is rounded or cut. A kept value that the
//   field cannot hold (a free-form record may hold more than the layout) takes the room it
//   needs within column 80, pushing the fields after it to the right; only past column 80 is it
//   written with the most decimals its field holds.
// - No field goes past column 80: such a field fails the record.
// - A value the editor makes itself is written with the layout's decimals, fewer when it would
//   fill its field.
// - A number outside the range that a run holds its field to (records/field_ranges.h, the
//   fields counted in the record's order) fails the record too, whether given or kept: the
//   editor writes nothing that the next run refuses, and says the range the run would name.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/fixed_layout.h"
#include "records/fixed_text.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "project/dialog_numbers.h"
#include "project/project.h"

namespace torval {

// Results of the editors beyond the dialog results 0 (Cancel), 1 (OK) and 2 (run or Apply).
constexpr int kEditorNotRun = -1;       // not a project file (list), or nothing could be loaded

// Status line of a failed block write.
constexpr std::string_view kWriteFailedStatus = "Error writing records. No update.";

// How a number is written into its field (see the rules above).
enum class Digits {
  kLayout,  // a value the editor makes itself
  kKept,    // a value read from the file and left as it was
  kGiven,   // a value the user typed or chose
};

// kKept for a value equal to the one read, else kGiven.
inline Digits KeptOrGiven(bool unchanged) { return unchanged ? Digits::kKept : Digits::kGiven; }

// Where a RecordBuilder writes field `field` (counted as the range table counts a record's
// numbers) of `keyword` in `width` columns: the first right after the keyword's blanks, any
// other after the blank that parts it from the field before. For a field's refusal at reading.
inline RecordPlace BuiltFieldPlace(std::string_view keyword, int field, int width, bool point = true) {
  return {keyword, field, field == 1 ? width : width - 1, point};
}

class RecordBuilder {
 public:
  // Starts the line with the keyword padded with blanks to ten columns.
  explicit RecordBuilder(std::string_view keyword);

  // `text` cut or blank-padded to `width` columns; the text as it stands for width 0.
  RecordBuilder& Text(std::string_view text, int width = 0);
  RecordBuilder& Blanks(int n);
  // An integer: `digits` tells only whether the user gave it (kGiven) or it stands as read or
  // made (kKept, kLayout).
  RecordBuilder& Integer(long long value, int width, std::string_view field, Digits digits = Digits::kGiven);
  // Fw.d.
  RecordBuilder& Fixed(float value, int width, int decimals, std::string_view field, Digits digits);
  // Ew.dEe.
  RecordBuilder& Exponent(float value, int width, int decimals, int exponent_digits, std::string_view field,
                          Digits digits);

  bool Ok() const { return failed_field_.empty(); }
  // Whether a value of the record was given (Digits::kGiven): a record that the reading could
  // not read (UnreadRecords) is written over only then.
  bool Given() const { return given_; }
  // Counts the record as one with a value given when `given`: a value that a command of the
  // dialog made at the user's asking (a calculated crystallinity), written with its layout.
  RecordBuilder& AsGiven(bool given) {
    given_ = given_ || given;
    return *this;
  }
  // The name of the first field that could not be written; empty when all were.
  const std::string& FailedField() const { return failed_field_; }
  // What that field can hold: "0.005 can be written." or "It holds numbers from -99 to 999.",
  // within the range a run holds the field to ("It holds numbers from 1 to 99999.").
  const std::string& FailedHint() const { return failed_hint_; }
  // What the refusal offers (RefusalOffer).
  const RefusalOffer& FailedOffer() const { return failed_offer_; }
  // Whether that field failed for a value outside its range rather than for its room.
  bool FailedOutOfRange() const { return !out_of_range_.empty(); }
  // The message that refuses that field: its value outside its range (OutOfRangeText), or
  // NotFittingText with the hint, naming the record and the field's number.
  std::string FailedText() const;
  // The line (at most 80 columns unless a field failed).
  RecordLine Line() const;

 private:
  bool NeedsBlank() const { return text_.empty() || text_.back() != ' '; }
  // Appends the field by the rules above: `whole` (the value with every digit, empty when the
  // field cannot hold it so) for a kept or given value, else format(d) for the decimals d
  // from the layout's down to `least` that the rules choose; nearest() gives what the field
  // holds of a value it cannot hold whole.
  RecordBuilder& Number(const std::function<std::string(int)>& format, const std::string& whole,
                        const std::function<std::string()>& nearest, int decimals, int least,
                        std::string_view field, Digits digits);
  // `whole_in(width)` for a kept or given value, wider for a kept one that needs it (empty for
  // kLayout, and when the value cannot be written whole).
  std::string Whole(const std::function<std::string(int)>& whole_in, int width, Digits digits) const;
  // Fails the record, naming `field`, when the line now goes past column 80.
  void EndsByColumn80(std::string_view field);
  void Fail(std::string_view field, std::string_view hint, const RefusalOffer& offer = {});
  // Where the record's next number stands, in `room` characters.
  RecordPlace Place(int room, bool point) const;
  // Counts the record's next number and fails the record when `value` lies outside its range
  // (after its field's own failure: a value that does not fit is named so first).
  void CheckRange(float value, std::string_view field);

  std::string text_;
  int numbers_ = 0;  // the numbers written so far, as the range table counts a record's fields
  std::string failed_field_;
  std::string failed_hint_;
  RefusalOffer failed_offer_;
  int failed_number_ = 0;  // the failed field's number, as the range table counts them
  std::string out_of_range_;
  bool given_ = false;
};

// The records of one block in their order, and the first field of them that failed with what
// it can hold (or the range it lies outside: failed_text says which).
struct RecordBlock {
  std::vector<RecordLine> lines;
  std::vector<char> given;  // per line: RecordBuilder::Given
  std::string failed_field;
  std::string failed_hint;
  std::string failed_text;  // the refusal of that field, as RecordBuilder::FailedText
  bool failed_out_of_range = false;  // as RecordBuilder::FailedOutOfRange
  RefusalOffer failed_offer;  // as RecordBuilder::FailedOffer

  void Add(const RecordBuilder& record);
  bool Ok() const { return failed_field.empty(); }
  int Count() const { return static_cast<int>(lines.size()); }
};

// The working copy's path (ProjectFiles.work_file in ProjectFiles.project_dir); false when no
// name is set or the joined path does not fit.
bool WorkingCopyPath(PathText& path);

// Loads the working copy into the record table; false with the console line
// " Error opening parfile " when it is not named or does not load.
bool LoadWorkingCopy();

// Remembers the records of the working copy that the editor's reading left (RecordLinesNotRead:
// a second ZETT, a sixth BKGR, a JOBT after the first), for its writes to keep them: every
// write of an editor's blocks (WriteEditorBlocks, WriteDialogBlocks) keeps these lines as they
// stand, in their place when that lies after the block's, else just after the block, so that
// they are still read after the block's records of their keyword. An editor's reading calls it
// when it has taken its records; LoadWorkingCopy forgets the lines of an earlier reading.
void RememberLinesNotRead();
std::span<const KeptRecordLine> LinesNotRead();

// The records that the editor's reading found but could not read as its layout takes them (a
// note within column 80, a word among the numbers), each with its line number and its line as
// the file holds it, and why it does not read: TakeRecord gathers them, LoadWorkingCopy and ForgetUnreadRecords forget
// those of an earlier reading. Every write of blocks (WriteRecordBlocks and those built on it)
// keeps such a record as it stands, in place of the block's record of its keyword and rank,
// unless a value of that record was given (RecordBuilder::Given).
std::span<const UnreadRecordLine> UnreadRecords();
void ForgetUnreadRecords();
// Adds the record `found` to UnreadRecords, with why it does not read (ReadRecordLine's
// refusal): for a reading of its own that could not read it.
void RememberUnreadRecord(const FoundRecord& found, std::string_view refusal);

// What an editor says when it opens over UnreadRecords (UnreadRecordsText); empty for none.
std::string UnreadRecordsNotice();

// Number `item` (1..) of the `rank`-th (0..) record of `keyword` in the working copy as
// LoadWorkingCopy loaded it, as the record writes it ("212.456789"); empty when there is no
// such record or number, or when the record's data are not all numbers. The dialogs show a
// value so when the text reads as the value.
std::string RecordNumberText(std::string_view keyword, int rank, int item);

// The next record of `keyword` read by `layout`; false when it is missing or does not read
// (targets may then hold part of the record; a record that does not read joins UnreadRecords).
bool TakeRecord(std::string_view keyword, const Layout& layout, std::initializer_list<FieldTarget> targets);
bool TakeRecord(std::string_view keyword, const Layout& layout, std::span<const FieldTarget> targets);

// The data (columns 11-80) of the next record of `keyword` as they stand, never joined into
// a list of numbers: for texts such as titles and file names. Consumes the record; false when
// none is left (text unchanged).
bool TakeTextRecord(std::string_view keyword, RecordLine& text);
// The same, giving the record in `found` (FindRecord).
bool TakeTextRecord(std::string_view keyword, RecordLine& text, FoundRecord& found);

// A text record whose data may be longer than the dialog field that holds it (TITL, PTIT):
// TakeTextRecord, `field` getting the first N characters of the data and `whole` all of them.
// False when no record is left (both as they were).
template <int N>
bool TakeLongTextRecord(std::string_view keyword, FixedText<N>& field, std::string& whole) {
  RecordLine data;
  if (!TakeTextRecord(keyword, data)) return false;
  field.AssignCut(data.View().substr(0, N));
  whole = data.Str();
  return true;
}

// The text a dialog shows, and writes back, whole: `whole` as read when it is longer than
// `field` and `field` still holds its start; else empty.
template <int N>
std::string WholeTextShown(const std::string& whole, const FixedText<N>& field) {
  return whole.size() > static_cast<std::size_t>(N) && whole.compare(0, N, field.View()) == 0 ? whole : std::string();
}

// Whether two record lines of one keyword hold the same values: the same data text, or, except
// for the text records (TITL, PTIT and the file names), the same numbers (each as a float field
// reads it; a missing one reads as 0) where both data are numbers separated by blanks or single
// commas (after the label of a labelled keyword, which must match).
bool SameRecordValues(std::string_view old_line, std::string_view new_line);

// Whether the record `old_line` holds in its fields the values of `new_line`, a record of the same
// keyword written without a note: SameRecordValues, or the same of `old_line` without its note
// (WithoutRecordNote, its fields counted as those of `new_line` at least). Such an old record is
// written as it stands, its note too.
bool SameFieldValues(std::string_view old_line, std::string_view new_line);

// Whether two record files (whole, as their bytes) hold the same values: every line that is no
// record the same and after the same record (the same rank of the same keyword, or none), those
// after one record in the same order, every line from the end line on the same and in the same
// order, and for each
// keyword the n-th record of one holding the values of the n-th of the other (SameRecordValues),
// or, where the other holds no n-th record, its keyword's neutral form (records/neutral_records.h),
// which reads as no record. A record's place among those of other keywords does not count, nor
// does that of a line that moved with the record it follows: every reader takes a keyword's
// records in their order.
bool SameRecordFileValues(std::string_view a, std::string_view b);

// The raw-data file that the first PWDT record of the working copy as LoadWorkingCopy loaded it
// names, as a run reads the name (its field, trailing blanks dropped); empty for none.
std::string RawDataName();

// 1 when the loaded working copy holds a PWDT record with a name, else 0. A PWDT record with
// blank data names no raw data.
int FindRawDataPresent();

// JobControl from the next JOBT record (8I5); `defaults` when it is missing or does not read.
// Returns the values read, which an editor holds to write its JOBT record.
JobControl ReadJobControl(const JobControl& defaults);
// The JOBT record of `job`; a value that differs from the one in `read` (what the editor read)
// is given.
RecordBuilder JobControlRecord(const JobControl& job, const JobControl& read);

// Writes one block into `file`: in place of the first old record of its first keyword, or
// appended at the end when that keyword is missing. False when the block could not be
// written (the rewrite has written its console line and left the file as it was).
bool WriteRecordBlock(const PathText& file, const RecordBlock& block);

// Writes the blocks in order, each as WriteRecordBlock would, in one rewrite of the file: it
// holds either all of them or, on failure, none (then the status line kWriteFailedStatus is
// written and the result is false). The `kept` records (lines the reading did not read, as
// RecordLinesNotRead gave them) stay as they stand although a block carries their keyword, and
// take no part in what follows. What the user did not change keeps its text: a block record
// whose old record (same keyword, same rank) holds the same values (SameRecordValues) is
// written as the old line, byte for byte; a block whose records all stand in the file so, one
// old record for each, is not written at all, and when no block is left the file is not
// touched. A record without a value (the keyword alone, which drops its keyword's old records)
// is left out when the file holds no record of its keyword: a block appended at the end then
// writes no empty record, and every OK writes the same. The notes after the end line are kept.
bool WriteRecordBlocks(const PathText& file, std::initializer_list<const RecordBlock*> blocks,
                       std::span<const KeptRecordLine> kept = {});
// WriteRecordBlocks without the status line of a failure (the rewrite's console line only).
bool WriteRecordBlocksUnlogged(const PathText& file, std::initializer_list<const RecordBlock*> blocks,
                               std::span<const KeptRecordLine> kept = {});
// WriteRecordBlocksUnlogged up to the write (PrepareRecordBlocks): the rewrite made ready and
// checked, for WritePreparedRewrites to write together with others. False after the rewrite's
// console line.
bool PrepareRecordBlocksWrite(const PathText& file, std::initializer_list<const RecordBlock*> blocks,
                              PreparedRewrite& rewrite, std::span<const KeptRecordLine> kept = {});
bool PrepareRecordBlocksWrite(const PathText& file, std::span<const RecordBlock* const> blocks,
                              PreparedRewrite& rewrite, std::span<const KeptRecordLine> kept = {});

// WriteRecordBlocks for an editor whose dialog is still open (at its OK, a run button or
// Apply), so that a write that fails leaves the dialog open with what was typed. Empty when the
// file holds the blocks; otherwise the text of the box that says so (DialogWriteFailure: what
// the failed write told the notes, such as "<file> is read-only; left as it is", then
// kWriteFailedStatus, which the notes get too), the file as it was. `before`, when given, runs
// first as part of the write (a copy the blocks go into), its false failing it. The lines the
// editor's reading left (LinesNotRead) are kept.
std::string WriteDialogBlocks(const PathText& file, std::initializer_list<const RecordBlock*> blocks,
                              const std::function<bool()>& before = {});
// WriteDialogBlocks into the working copy.
std::string WriteEditorBlocks(std::initializer_list<const RecordBlock*> blocks);

// The end of an editor whose dialog has run: EditorRequests.dialog_result when OK or a run
// button ended it (the dialog has then written its blocks), else kDialogCancel.
int EditorResult();

}  // namespace torval
