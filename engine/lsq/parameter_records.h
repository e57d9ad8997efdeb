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

namespace torval {

// A record of the project among the parameter records that the block does not write (one the
// run did not read, or read but does not write back): the block carries it as it stood, after
// the last record it writes for phase `phase` (its atoms' e.s.d.s), or after its last record
// for phase 0.
struct KeptParameterRecord {
  int phase = 0;
  RecordLine line;
};

// The records the parameter block of this run keeps, in file order; set once the input is read.
struct KeptParameterRecords {
  std::vector<KeptParameterRecord> records;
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

// The kept records of phase `phase` (0: those after the block), each as 80 columns and CR LF.
std::string KeptParameterRecordsText(int phase);

// Applies the cycle's shifts (NormalEquations.rhs, with the covariance matrix in
// NormalEquations already scaled), lists cycle `cycle` and rewrites the parameter records of
// the run's temporary parameter file, g_temp_parameter_file, the kept records
// (g_kept_parameter_records) among them (nothing is written to a file when
// EngineFileNames.params_file is blank). Returns 0, or 1 when the parameter file could not be
// rewritten (a console line says so and the file keeps its previous contents).
int WriteCycleResults(int cycle);

// Replaces everything from the first SCAL record (keyword in either case) on by
// `block` (appended after the last line when there is no such line); the lines before it are
// kept byte for byte. Returns 1, or 0 with a console line when the held file was removed or
// replaced by someone else, or cannot be read or written (file unchanged).
int RewriteParameterBlock(HeldFile& file, std::string_view block);

// The held temporary parameter file as it stands; false after a console line when it is gone,
// was replaced by another file, or cannot be read.
bool ReadHeldParameterFile(const HeldFile& file, std::string& bytes);

// Puts `bytes` in place as the held file's new version, through a temporary file renamed over
// it but not synced (the run syncs what it keeps at its end); false after a console line.
bool ReplaceHeldParameterFile(HeldFile& file, std::string_view bytes);

}  // namespace torval
