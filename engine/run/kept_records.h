// The project's records that a run does not read, or reads but does not write back: named on
// the console and in the listing, and kept by the parameter block as they stood.
#pragma once

#include <string>
#include <string_view>

namespace torval {

// Takes the project's lines as the record table holds them once the project is loaded, before
// the run reads any (OpenEngineFiles).
void RememberLoadedProject();

// Line `line_number` of the project as RememberLoadedProject took it, whole (past column 80
// too); empty for a line it does not hold. Valid until KeepRecordsNotRead.
std::string_view LoadedProjectLine(int line_number);

// A record the input reader found (and so consumed) whose values the run does not take, line
// `line_number` of the project: KeepRecordsNotRead names it once, "is not read: " and `why`.
// Taken for the run under way (RememberLoadedProject starts afresh).
void NameRecordNotTaken(int line_number, std::string why);
// The same for a record of which the run takes some values only: named once, `what` ("is read in
// part: its B codeword 151 (field 5) is not taken, ...").
void NameRecordReadInPart(int line_number, std::string what);
// The same for every record of `keyword` (four characters, upper case) that was read: a file
// name record whose file the run does not open.
void NameRecordsNotTaken(std::string_view keyword, std::string why);

// After the input was read (ReadEngineInput): each record of the project that the run did not
// read, or read but does not write back, is named on the console and in the listing (KeptRecordNote:
// `line 17 "XYZ       O ..." is not read: PHNA counts 1 atom; kept as it is`); the e.s.d. and
// result records that a refinement writes anew are not named unless it does not write them, nor
// the codewords that a calculation or a comparison does not read. For a
// refinement (`refine_flag` 1), the parameter records among them become
// g_kept_parameter_records, which every cycle's block keeps as they stood, whole: after the last
// record it writes for their phase (a phase record beyond the phase count, an atom record beyond
// the atom counts after the last phase's), the others after the block. The e.s.d.s and PHMW of
// a phase or an atom the run did not read are among them: the block writes anew only those of
// what the run read. The project's records that the block does write anew become
// g_kept_parameter_records.replaced, whose values beyond those the block writes stay. Each
// takes as its lines_after the lines that are not records after it (TakesLinesAfter), which
// WriteParameterTempFile placed after it too.
void KeepRecordsNotRead(int refine_flag);

}  // namespace torval
