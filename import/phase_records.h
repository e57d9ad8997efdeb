// The phase records of the working copy as Add Phase, Delete Phase, Add Atoms and the phase
// editor read and rewrite them: JOBT, the per-phase records and the atom records, matched to
// phases and atoms by their order in the file.
//
// A rewrite keeps what nobody changed: a record whose values all stand as they were read is
// written back as its old line, byte for byte; in a record with changed values each unchanged
// value keeps its old text and a changed one is written with every digit its value holds
// (at least the decimals of the record's layout), in the layout's columns. An atom's old
// records are those it was read from (AtomList.record), wherever it now stands; an atom that
// was not read (added, copied, imported) has none, whatever its label and values. A record the working
// copy did not hold is written the same way, or with its layout's decimals where its values
// are the command's own (NewRecordValues). A value that cannot stand apart in its field with
// every digit it holds is refused with a message that says what the field can hold, never
// rounded or written wider.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "project/dialog_numbers.h"
#include "project/project.h"
#include "records/fixed_text.h"
#include "records/record_table.h"
#include "records/record_rewrite.h"

namespace torval {

// How the records are taken. The phase editor reads a negative atom type as 1 (with a status
// line) and leaves the atom-count check to itself (it supplies a default atom for a working
// copy without atoms); the phase commands end the atom list at a negative type and refuse
// phases whose atom counts exceed the atoms read.
enum class PhaseReading { kPhaseCommands, kPhaseEditor };

// Loads the working copy (ProjectFiles.work_file in ProjectFiles.project_dir) and fills
// JobControl, PhaseTable (phases 1 to JobControl.phase_count, atom_total) and AtomList (atoms 1
// to atom_total, each with its place in the file in AtomList.record), every value missing from
// the file taking its default, and remembers the records' lines and values for the rewrite.
// Returns false when the working copy cannot be loaded (status line " Error opening project
// file.", no project open afterwards) or cannot be taken (RefusePhaseRecords names the problem:
// a phase count outside 1..10, atom counts beyond the atom list or beyond the atoms read, a
// JOBT or PHNA record of a phase that does not read, so that it is not known which atoms belong
// to which phase). This is the one reading of every phase's atom count and atom records for the
// phase editor, Add Phase, Delete Phase and Add Atoms alike: an XYZ record that does not read is
// an atom all the same, its label as the line holds it and the defaults for its values (type 1,
// occupancy 1, B 1, the rest 0), told with the other records that do not read
// (PhaseRecordsUnreadNotice) and kept as it stands while none of its values is typed.
bool ReadPhaseRecords(PhaseReading reading = PhaseReading::kPhaseCommands);

// Why the records are not taken: the console line " Phase records not taken: REASON", the
// reason kept for PhaseRecordsRefusal until the next reading begins.
void RefusePhaseRecords(std::string_view reason);
// Forgets the last refusal: for a reading that begins otherwise than with ReadPhaseRecords.
void ClearPhaseRecordsRefusal();
// What a box says when the last reading did not take the records (RefusePhaseRecords):
// "Phase records not taken: line 14 does not read as its record's numbers: "PHNA      2  0.0 x
// 0.0 1.0"; without every phase's atom count it is not known which atoms belong to which
// phase. Nothing is written."; empty when it took them, or when the working copy could not be
// loaded.
std::string PhaseRecordsRefusal();

// The records of the working copy that the reading left (a record of a phase beyond JOBT's
// phase count, of an atom beyond the PHNA counts, a second JOBT) among the keywords the blocks
// write: WritePhaseRecordBlocks keeps them as they stand, after the blocks' records of their
// keywords. Set by ReadPhaseRecords, for the phase editor and the phase commands alike.
std::span<const KeptRecordLine> PhaseRecordsKept();
// Adds `lines` to PhaseRecordsKept: records of a block that a reader after ReadPhaseRecords
// (the phase editor's restraints) did not take.
void KeepPhaseRecordLines(std::span<const KeptRecordLine> lines);
// Takes the lines numbered `numbers` out of PhaseRecordsKept, for the rewrite to drop them: the
// copy of the peak file that Add Peaks and Distances appended, which Add Atoms takes out.
void DropKeptPhaseRecordLines(std::span<const int> numbers);

// The records of the working copy that ReadPhaseRecords found but could not read (a note within
// column 80, a word among the numbers), told as UnreadRecordsText tells them; empty for none.
// They take their defaults, and the rewrite keeps each such line as it stands while its values
// stand as read, or while KeepUnreadPhaseRecord keeps it.
std::string PhaseRecordsUnreadNotice();
// The same lines for a command that writes the phase records without a dialog of their values
// (Add Atoms, Delete Phase), each said to be kept as it stands, those of phase `leave_out` (which
// go with it) aside: "Line 17 does not read as its record's numbers: "…": "x" (column 28) in
// field 3 is not a number.\nThe line is kept as it stands."; empty for none.
std::string PhaseRecordsUnreadKeptNotice(int leave_out = 0);
// Adds the record `found` to those told, with why it does not read (ReadRecordLine's refusal):
// for a reading of its own after ReadPhaseRecords that could not read it (which keeps it itself).
void RememberUnreadPhaseRecord(const FoundRecord& found, std::string_view refusal);
// Whether the record `keyword` of phase `phase` is one that did not read.
bool PhaseRecordUnread(std::string_view keyword, int phase);
// Keeps that record as it stands in every rewrite until the next reading, whatever the values
// (for an editor in which no value of it was typed), or, with `keep` false, no longer so.
void KeepUnreadPhaseRecord(std::string_view keyword, int phase, bool keep = true);

// True when the phases' atom counts (`counted` atoms together) do not exceed the atoms read;
// else false with the console line " Phase records not taken: the PHNA records count …".
bool AtomCountsCovered(int counted, int read);

// The arrangements of the rewrite.
enum class PhaseBlockLayout {
  // JOBT, then per phase PHTI PHNA SPGR CSCA CCEL CASY CHWT CSTS CPKS and the CXYZ, CBET of its
  // atoms, in place of the first JOBT; per phase SCAL CELL PHMW ASYM HWTH STSZ PKSH and the XYZ,
  // BETA of its atoms, in place of the first SCAL.
  kPhaseEditor,
  // Per phase PHTI PHNA PHMW SPGR CSCA CCEL CASY CHWT CSTS CPKS with CXYZ, CBET in place of the
  // first PHTI; per phase SCAL CELL ASYM HWTH STSZ PKSH with XYZ, BETA in place of the first
  // SCAL; JOBT alone in place of the first JOBT.
  kPhaseCommands,
  // Only PHNA (per phase), XYZ with BETA and CXYZ with CBET (per atom), each in place of the
  // first old record of its first keyword; a new atom's records follow those of the atom before
  // it. Like the other
  // arrangements it writes the atoms the atom counts hold and no others: atom records that the
  // old counts did not hold stay as they stand, after the atoms (PhaseRecordsKept; Add Atoms
  // takes the appended peak lines out).
  kAddAtoms,
};

// Blocks of record lines for one rewrite of the working copy.
struct PhaseRecordBlocks {
  std::vector<std::vector<RecordLine>> lines;
  // Per block: the lines appended when the block's first keyword is missing from the file
  // (the lines that only drop a keyword are not appended).
  std::vector<int> add_counts;
  // The first blocks, written in place (RecordBlockEdit.in_place): the phase editor's phase
  // blocks when it writes two or more phases, so that each phase's records stay in its stretch
  // of the file.
  std::size_t in_place_count = 0;
  void Add(std::vector<RecordLine> block, int add_count);
};

// How the values of a record that the working copy did not hold (a new phase or atom, a
// missing record's defaults) are written: with every digit they hold, as values the user typed
// or took from another project file; or with the decimals of the record's layout (F9.5 for
// XYZ and BETA, F10.5 for CELL, ...), as values a command makes itself: defaults, imports.
enum class NewRecordValues { kAllDigits, kLayout };

// Builds the blocks of phases 1 to JobControl.phase_count from PhaseTable and AtomList,
// leaving out phase `leave_out` (0: none) with its atoms and counting one phase less in JOBT.
// Atoms with a blank label are labelled "X" (in AtomList too and in all four of their records).
// False with a console line when the phases do not fit the capacities, `leave_out` names no
// phase that can go, or a changed value does not fit its field (that problem goes to
// `problem` instead of the console when it is given, for example "The value of "x of atom O"
// does not fit its record field. -0.413457 can be written."; `offer`, when given, gets what that
// refusal offers, its field named as the dialogs name it: "x").
bool BuildPhaseRecordBlocks(PhaseBlockLayout layout, int leave_out, PhaseRecordBlocks& blocks,
                            std::string* problem = nullptr,
                            NewRecordValues new_values = NewRecordValues::kAllDigits, RefusalOffer* offer = nullptr);

// The label of an atom's value k in messages, as the atom dialog names its fields: 0 "Type",
// 1 to 11 "x", "y", "z", "SOF", "B", "b11" … "b23"; with `codeword` "x codeword" and so on.
std::string AtomValueLabel(int k, bool codeword);

// Where an atom's value k (0 the type, 1 x ... 11 b23; with `codeword` its codeword) stands in
// its record, as the atom dialogs name it in a refusal: the type in XYZ's I3, x ... B in XYZ
// and b11 ... b23 in BETA in F9.5, the codewords in CXYZ and CBET in F10.3, each after the
// blank before it (the first of a record after the label's blanks).
RecordPlace AtomValuePlace(int k, bool codeword);

// An atom's values as its records (XYZ, BETA, CXYZ, CBET) hold them.
struct AtomNumbers {
  int type = 0;
  Reals1<kAtomParams> params{};     // x … b23
  Reals1<kAtomParams> codewords{};  // CXYZ, CBET
};

// Empty when every value of `now` lies in the range a run holds its record field to
// (OutOfRangeText, for the values of `before` too) and can be written into its record field as
// the rewrite writes a value it changed (with all its digits); else the message that refuses
// the first that cannot,
// naming it by `label` (AtomValueLabel when none is given) and saying what its field can hold:
// "The value of "B" does not fit its record field. 12.34568 can be written." Values equal to
// those of `before` (when given) are left as they stand: the rewrite keeps their texts.
std::string AtomRecordsRefusal(const AtomNumbers& now, const AtomNumbers* before = nullptr,
                               const std::function<std::string(int k, bool codeword)>& label = {});

// The refusal of the first value of the records of phase `phase` in `table` that the phase
// dialog edits (PHNA, SCAL … CPKS, in that order) lying outside the range a run holds its
// record field to (OutOfRangeText), named as the dialog names its field: "The value of "c", 0,
// is outside its range, above 0 (CELL field 3)."; empty when every value lies in its range.
std::string PhaseRecordsRangeRefusal(const PhaseTable& table, int phase);

// Writes all blocks into the working copy in one rewrite (one rename): the file is wholly old
// or wholly new. False with a console line when it could not be written; the file is then as
// it was.
bool WritePhaseRecordBlocks(const PhaseRecordBlocks& blocks);
// The working copy as it stands (`old_bytes`) and as WritePhaseRecordBlocks would write `blocks`
// into it (`new_bytes`), with nothing written or said and the loaded records as they were: for
// a trial of what a run makes of the records written. False where the write would fail or
// change nothing.
bool PhaseRecordBlocksBytes(const PhaseRecordBlocks& blocks, std::string& old_bytes, std::string& new_bytes);

// BuildPhaseRecordBlocks(kPhaseCommands, leave_out, new_values) and WritePhaseRecordBlocks;
// lowers JobControl.phase_count by one when a phase was left out. False (working copy and
// JobControl as they were) as those say.
bool WritePhaseRecords(int leave_out, NewRecordValues new_values = NewRecordValues::kLayout);

// The working copy's full name: ProjectFiles.work_file in ProjectFiles.project_dir; false
// when there is none.
bool PhaseWorkingCopyPath(PathText& path);

}  // namespace torval
