// The sections of ReadEngineInput, in the order the reader runs them, and the record protocol
// they share. Every section returns 0 when the input goes on and 1 after a fatal error, whose
// console line it has written.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run/input_reader.h"
#include "records/fixed_layout.h"
#include "records/fixed_text.h"
#include "records/record_table.h"

namespace torval {

// ---------------------------------------------------------------------------------------
// Record protocol

// Finds (and consumes) the next record of `keyword`; true with its data text when found.
bool FindInputRecord(std::string_view keyword, RecordLine& data);
// The record FindInputRecord found last in this run (line number 0 before the first).
const FoundRecord& LastInputRecord();
// When a record of `keyword` is missing: the console line of UnreadRecordNote (a line that
// begins with the keyword but is carried as prose), when there is one.
void WriteUnreadRecordNote(std::string_view keyword);
// For the codeword record found last (FindInputRecord), `data` its text, whose first `count`
// codewords (F10.0 fields) the run does not take (`why`: "RELX's relaxation factor for other
// parameters (field 6) is 0"): the record is named once, as not read, when one of them is not 0
// or they do not read; a record of zeros (the editors' neutral form) draws no note.
void NameCodewordsNotTaken(const RecordLine& data, int count, std::string_view why);

// For the codeword record found last (FindInputRecord): its `what` codeword `code`, field `field`,
// which the run does not take (`why` as for NameCodewordsNotTaken) while it takes the others of
// the record. When `code` is not 0 the record is named once, as read in part:
// `line 22 "CXYZ      81  0  0  0  151" is read in part: its B codeword 151 (field 5) is not
// taken, RELX's relaxation factor for thermal parameters (field 4) is 0; kept as it is`.
void NameCodewordNotTaken(float code, int field, std::string_view what, std::string_view why);

// Why the codewords of a group are not taken when RELX gives the group a relaxation factor of
// 0, for RELX's field 3 (atomic), 4 (thermal), 5 (profile) or 6 (other parameters): "RELX's
// relaxation factor for profile parameters (field 5) is 0".
std::string ZeroRelaxationReason(int field);

// Where a codeword of this run was read: the record and its field (1-based, as the range table
// numbers them). ReadRecordValues notes every codeword it reads (the C… records, CWAV) by the
// address of its target.
struct CodewordSource {
  const float* slot = nullptr;
  FoundRecord record;
  int field = 0;
};
// The record the codeword now in `slot` was read from; nullptr when no record of this run filled
// it (or `slot` is nullptr).
const CodewordSource* FindCodewordSource(const float* slot);
// `to` holds the codeword read into `from` (copied there after the read).
void NoteCodewordCopy(const float* to, const float* from);

// The layouts by which a run reads the records that decide where a project's reflections lie;
// the editors' reflection trial reads them by the same (ReflectionReachOfFile).
inline constexpr std::string_view kJobLayout = "8I5";                     // JOBT
inline constexpr std::string_view kFormatLayout = "I5,F10.0";             // FRMT
inline constexpr std::string_view kOneRealLayout = "F10.0";               // CWAV, WAVE
inline constexpr std::string_view kWavelengthsLayout = "3F10.0";          // ELAM
inline constexpr std::string_view kInstrumentLayout = "8F9.0";            // RLIM
inline constexpr std::string_view kRefinementLayout = "I5,5F5.0,3F10.0";  // RELX
inline constexpr std::string_view kCalibrationLayout = "I5";              // ICLT
inline constexpr std::string_view kRegionLayout = "2F10.0";               // EXRG
inline constexpr std::string_view kPhaseCountsLayout = "I5,9F5.0";        // PHNA
inline constexpr std::string_view kSymbolLayout = "A20";                  // SPGR
inline constexpr std::string_view kSixRealsLayout = "6F10.0";             // ZETT, CELL, HWTH, STSZ, PKSH

// Console line " <keyword> record missing" ("PHNA record missing" without the blank), then, when
// given, the line " " + `whose` (PhaseRecordMissing, AtomRecordMissing), then
// WriteUnreadRecordNote.
void WriteRecordMissing(std::string_view keyword, std::string_view whose = {});
// Whose record of `keyword` is missing, when phase `phase` finds none left (each phase before it
// read one): "phase 2 has no PHNA record: JOBT counts 2 phases, and the project holds 1 PHNA
// record, read for the phase before it" ("the project holds none" for phase 1).
std::string PhaseRecordMissing(std::string_view keyword, int phase);
// The same for atom `rank` of the `count` atoms of phase `phase`, after the `atoms_before` atoms
// of the phases before it: "atom 3 of phase 1 has no XYZ record: PHNA counts 3 atoms in phase 1,
// and the project holds 2 XYZ records, read for the atoms before it".
std::string AtomRecordMissing(std::string_view keyword, int rank, int count, int phase, int atoms_before);
// A note on the record read last, on the console and in the listing: ` line 17 "XYZ       O
// 0 …" ` and `what` ("gives the atom type 0, …").
void WriteInputRecordNote(std::string_view what);
// The same note on record `record`; for a record the project does not hold (line number 0),
// `absent` ("phase 1 has no PKSH record"), a colon and `what`.
void WriteRecordNote(const FoundRecord& record, std::string_view absent, std::string_view what);
// After a console line that ends the input for a record read earlier (`found`): the line of that
// record and why (` line 20, CELL: "CELL      -4.9120 …": a cell needs …`), as WriteValueCause
// writes it. Nothing for no record.
void WriteStopRecordLine(const FoundRecord& found, std::string_view why);
// Console line " Error reading " and the data text without its trailing blanks, then the line
// of the record read (its FoundRecord::Text) and, when given, why it does not read:
// `line 18, SCAL: "SCAL      nan": "nan" is not a number`.
void WriteReadError(const RecordLine& data, std::string_view reason = {});
// Reads the data text by `layout` into `targets`; on failure writes the read error, with the
// field that does not read (ReadFieldsFailure), and returns false. A number wider than its field
// (FirstSplitNumber), which the read splits, is named (WriteInputRecordNote: `is not read as it
// stands: "-99999" is wider than field 1 (5 columns); field 1 reads "-9999", and the rest begins
// field 2`); when `not_as_it_stands` is given, the reason after the colon goes there instead
// (empty for none), for a caller that names the record itself.
// A value outside its field's range (the range table, records/field_ranges.h) is refused as
// well: `Value out of range: -5`, then `line 6, ELAM: "ELAM      1.5406    1.5444    -5": the
// intensity ratio -5 (field 3) is outside its range, 0 or more` (CheckFieldRanges).
bool ReadRecordValues(const RecordLine& data, std::string_view layout, std::span<const FieldTarget> targets,
                      std::string* not_as_it_stands = nullptr);
bool ReadRecordValues(const RecordLine& data, std::string_view layout, std::initializer_list<FieldTarget> targets,
                      std::string* not_as_it_stands = nullptr);
// Names the record found last, which does not read by `layout` into `targets` (ReadRecordLine)
// and which the run takes as missing, with the field that does not read and what the run takes:
// `line 3 "FRMT          5       nan" does not read ("nan" (column 25) in field 2 is not a number):
// …` (on the console and in the listing, after its header for a header record).
void NameRecordTakenAsMissing(std::string_view layout, std::span<const FieldTarget> targets, std::string_view taken);
// Tests the values just read into `targets` from the record found last against the range
// table, field by field (its numeric targets in order are its fields 1, 2, …): the first value
// outside its field's range writes the console lines of ReadRecordValues and gives false; a 0
// that the table takes as another value is named once for the record (WriteInputRecordNote:
// `gives the point step 0 (field 8): it is taken as 1`). A field the table does not cover is
// noted (NoteFieldReadWithoutRange, engine/state.h).
bool CheckFieldRanges(std::span<const FieldTarget> targets);
bool CheckFieldRanges(std::initializer_list<FieldTarget> targets);
// A required record: finds it and reads it by `layout`. Returns 0, or 1 after writing the
// missing-record line (naming the phase that misses it, when `phase` is given) or the read error.
int ReadRequiredRecord(std::string_view keyword, std::string_view layout, std::initializer_list<FieldTarget> targets,
                       int phase = 0);

// The console line of a project beyond a capacity of the run: " Too many `what`: `count`, at
// most `limit`; run refused".
std::string CapacityRefusal(std::string_view what, int count, int limit);

// Writes `values` by `layout` to the listing; a layout ending in '$' leaves the line open. A
// number too wide for its field is shown whole, never as stars, and one its field would cut to
// fewer than five significant digits with them (FormatFieldsShown).
void ListFields(std::string_view layout, std::initializer_list<FieldArg> values);
// The same on the console.
void ConsoleFields(std::string_view layout, std::initializer_list<FieldArg> values);

// ---------------------------------------------------------------------------------------
// Sections

// Entry presets: the right-hand side at 1.0E-20 and the title "UNTITLED".
void PresetInput();
// TITL, FRMT, JOBT: title, raw-data format, job integers; banner, title box, job lines.
int ReadRunHeader(InputReaderState& state, int& refine_flag);
// UTPT, DSPL: final-listing controls and the parameters reported each cycle.
int ReadOutputControls(InputReaderState& state);
// CWAV, then ELAM or WAVE: the wavelengths and their ratio.
int ReadWavelengths(InputReaderState& state);
// The second wavelength a run takes from ELAM's two wavelengths and their intensity ratio: the
// first (one wavelength) when the second or the ratio is 0.
inline float TakenSecondWavelength(float first, float second, float ratio) {
  return second == 0.0f || ratio == 0.0f ? first : second;
}
// RLIM: peak base, polarisation, absorption, asymmetry limit; the cylinder absorption table.
int ReadInstrumentConstants(InputReaderState& state);
// RELX: cycles, convergence limit, relaxation factors, 2θ range, Chebyshev interval.
int ReadRefinementControls(InputReaderState& state);
// DAMP, LIMP, BLOK, EXRG.
int ReadDampingLimitsAndRegions(InputReaderState& state);
// ANOM with AXTB, BXTB, CXTB; or every built-in element.
int ReadScatteringSets(InputReaderState& state);
// ZETT, CZET, AXID, CAXI, CBKG, BKGR: the global slots and their codewords.
int ReadGlobalParameters(InputReaderState& state);
// CRYS: the crystallinity range.
int ReadCrystallinityRange(InputReaderState& state);
// ICLT, then SPLC or POLY.
int ReadCalibrationControls(InputReaderState& state);
// The measured pattern (or the calculated grid): range, calibration, merging, weights,
// background.
int SetUpPattern(InputReaderState& state);
// Stores the pattern read and calibrated in the engine's pattern arrays.
void StorePattern(const RawPattern& raw);
// The pattern that SetUpPattern read (PatternArrays, the range's points, calibrated and cut)
// made into the run's points: merged by the point step (InputReaderState.point_step), the
// range's start, end and step set from them, the excluded regions that hold no point dropped.
// `first_angle` and `last_angle` are the pattern file's own ends, for the messages. Returns 1,
// with its lines, when the merging leaves fewer than two points or the regions leave none.
int PlaceStoredPoints(InputReaderState& state, float first_angle, float last_angle);

// Every phase in turn: header, space group, atoms, profile records, cell, codewords,
// decoding and the per-phase set-up.
int ReadPhaseLoop(InputReaderState& state);
// After the last phase: restraints, global decoding, refined-parameter count, couplings.
int CompleteInput(InputReaderState& state);


}  // namespace torval
