// The close of every least-squares cycle: the shifts applied to every refined value with their
// e.s.d.s, the cell derived from the refined metric, the PHMW quantities, coupled values
// refreshed, the cycle listed, and the parameter-record block of the temporary parameter file
// rewritten.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state.h"
#include "records/file_ops.h"
#include "records/fixed_text.h"
#include "records/record_values.h"

namespace torval {

// A record of the project among the parameter records that the block does not write (one the
// run did not read, or read but does not write back, or the e.s.d.s of a phase or an atom it did
// not read): the block carries it as it stood, whole, after the last record it writes for phase
// `phase` (its atoms' e.s.d.s), or after its last record for phase 0.
// `lines_after`: the project's lines that are not records and followed it (TakesLinesAfter),
// each whole with CR LF, which the block carries right after it.
struct KeptParameterRecord {
  int phase = 0;
  std::string line;
  std::string lines_after;
};

// A record of the project that the block writes anew: the `slot`-th record of its kind (the
// record of phase, atom or background record `slot`; 1 for a single record), whole. The run
// reads the records of a kind in file order, so the n-th of a kind in the project is the one
// read for the n-th slot, and the block's record of that slot carries the label under which it
// was read. `lines_after`: the project's lines that are not records and followed it
// (TakesLinesAfter), each whole with CR LF, which the block carries right after its record of
// that slot (before the e.s.d. record that follows it there); `placed`: whether the block
// written last did (those it did not are carried after its records, with the kept records of
// phase 0). `line_number`: its line in the project; `moved_named`: whether the values it holds
// after those the block writes were named as pushed past column 80 (KeepValuesAfter), once.
struct ReplacedParameterRecord {
  std::array<char, 4> keyword{};
  int slot = 0;
  std::string line;
  std::string lines_after;
  bool placed = false;
  int line_number = 0;
  bool moved_named = false;
};

// The records the parameter block of this run keeps, in file order, and those it writes anew;
// set once the input is read.
struct KeptParameterRecords {
  std::vector<KeptParameterRecord> records;
  std::vector<ReplacedParameterRecord> replaced;
};
extern KeptParameterRecords g_kept_parameter_records;
void ResetKeptParameterRecords();

// The atoms whose B the input read from a BISO record: the block writes a BISO record after
// their BETA, so that a BISO the run did not read is still read after theirs. Set for every
// atom the input reads.
struct AtomBisoRecords {
  std::array<bool, kMaxAtoms + 1> read{};
};
extern AtomBisoRecords g_atom_biso_records;

// The atoms of phases 1 … `phases` as the input read their counts (PHNA; none below 0): the
// atoms of phase p are AtomsOfPhases(p - 1) + 1 … AtomsOfPhases(p).
int AtomsOfPhases(int phases);

// Whether the block that WriteCycleResults writes, with the state the input reader left, holds
// records of `keyword` (four characters, upper case), as the table of record kinds has it
// (RunWrites::kBlock, kBlockWhenAsked): per phase SCAL, SDSC, CELL, SDCE, PHMW,
// HWTH, SDHW, STSZ, SDTZ, ASYM, SDAS, PKSH, SDPK; with atoms XYZ, BETA, SDXY, SDBE, and BISO for
// the atoms that read one; CNOM for the scattering sets in use; ZETT and AXID; WAVE
// when the wavelength comes from WAVE or is refined; BKGR and SDBK when JOBT asks for a
// background model.
bool ParameterBlockWrites(std::string_view keyword);

// The kept records of phase `phase` (0: those after the block), each whole (a shorter one
// filled to 80 columns) with CR LF and followed by its lines_after; for phase 0 then the
// lines_after of the records written anew that the block written last did not place.
std::string KeptParameterRecordsText(int phase);

// The project's line that the block's record `keyword` (four characters, upper case) of slot
// `slot` replaces; nullptr when the project held none.
const std::string* ReplacedRecordLine(std::string_view keyword, int slot);

// A record that the block writes anew keeps what it does not write of the project's line it
// replaces (ReplacedRecordLine), as it stood: its values after the first `owned` that the
// record just added at the end of `block` writes (or from an earlier value that is no number or
// stands past column 80: a note, never a value the block writes), whole, past column 80 too, at
// their own column when the new line ends before it, else after one blank (KeptValuesStart and
// KeepValuesOf, which every rewrite of record blocks shares). The lines that followed the
// project's line (ReplacedParameterRecord::lines_after) then follow the record: it is called
// last for each record. Values that stood within column 80 and that the values written push
// past it, where no reader takes them, are named once on the console and in the listing.
void KeepValuesAfter(std::string& block, std::string_view keyword, int slot, int owned);

// The value `index` (0-based) of that record, which the run read but did not take (the
// asymmetry of a profile without it), as it stood in the project's line: it takes the place
// of the `width` columns from column `column` (0-based) of the record just added, right-adjusted
// in them when it fits, else whole between blanks.
void KeepValueAt(std::string& block, std::string_view keyword, int slot, int index, std::size_t column,
                 std::size_t width);

// Applies the cycle's shifts (NormalEquations.rhs, with the covariance matrix in
// NormalEquations already scaled), lists cycle `cycle` and rewrites the parameter records of
// the run's temporary parameter file, g_temp_parameter_file, the kept records
// (g_kept_parameter_records) among them (nothing is written to a file when
// EngineFileNames.params_file is blank). NormalEquations.rhs is left with the shifts applied:
// cut by the parameter limits, and for a parameter that refines only background coefficients
// that were set to 0 (below 0.1 in magnitude), the shift that took them there. Returns 0, or 1
// when the parameter file could not be rewritten (a console line says so and the file keeps
// its previous contents). A cycle that gives an e.s.d. that is no finite number rewrites nothing:
// a console line names its parameter, and the file keeps the records of the cycle before.
int WriteCycleResults(int cycle);

// The lines the run's temporary parameter file would hold after a refinement, its block written
// with the values as they stand and `result_records` result records after it: the lines before
// its first SCAL record, which stay, and those of the block (the records it writes anew, one
// for each phase, atom or set as WriteCycleResults writes them, and the kept records). -1 after a
// console line when the file cannot be read. So a run refuses, before any cycle, a project whose
// refined records a project could not hold.
int RefinedRecordsLines(int result_records);

// Replaces everything from the first SCAL record (keyword in either case) on by
// `block` (appended after the last line when there is no such line); the lines before it are
// kept byte for byte (the lines that followed a parameter record are not among them: the block
// carries them after its records, KeepValuesAfter and KeptParameterRecordsText). Returns 1, or
// 0 with a console line when the held file was removed or replaced by someone else, or cannot
// be read or written (file unchanged).
int RewriteParameterBlock(HeldFile& file, std::string_view block);

// The held temporary parameter file as it stands; false after a console line when it is gone,
// was replaced by another file, or cannot be read.
bool ReadHeldParameterFile(const HeldFile& file, std::string& bytes);

// Puts `bytes` in place as the held file's new version, through a temporary file renamed over
// it but not synced (the run syncs what it keeps at its end); false after a console line.
bool ReplaceHeldParameterFile(HeldFile& file, std::string_view bytes);

}  // namespace torval
