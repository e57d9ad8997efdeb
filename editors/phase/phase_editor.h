// The phase editor without its window: every phase, atom and restraint of the working copy
// read into PhaseTable, AtomList and RestraintList, the phase dialog run on them, and all of
// them written back after OK or a run button.
#pragma once

#include <functional>
#include <string>

namespace torval {

// Atom types are clamped into this range when read.
constexpr int kMaxAtomTypeNumber = 100;

// Reads the working copy (ProjectFiles.work_file in the project directory) for the phase
// editor: JobControl, PhaseTable and AtomList through ReadPhaseRecords, then what the editor
// needs beyond them: ProjectFiles.raw_data_present (a PWDT record naming a file), the default
// atom "H" when the file holds no XYZ record, atom types clamped to 1..100, RestraintList
// (WRES, CRES, LRES), and the site-symmetry counts of the current phase (CountSiteSymmetry).
// False, with a console line, when the working copy cannot be loaded (" Error opening
// parfile ") or cannot be taken (also when the PHNA counts exceed the XYZ records).
bool ReadPhaseEditorRecords();

// Writes every phase and atom (WritePhaseRecords) and, when RestraintList holds at least one
// restraint, the restraint block WRES, CRES, LRES in place of the first old WRES record (or
// appended at the end). True when all was written; false with a console line, the working
// copy then as it was.
bool WritePhaseEditorRecords();

// The records written as the phase dialog's OK writes them for EditorRequests.current_phase
// when nothing was typed in the dialog: the working copy read (ReadPhaseEditorRecords), the
// phase's cell held to its space group as the dialog shows it
// (ApplyCellSymmetryConstraintsUnedited) with the site integers set again when that moved the
// cell, the site counts, and every phase written (WritePhaseEditorRecords). A phase read from
// records without a scale, half-widths or peak shape gets those records with the editor's
// defaults, so that Cancel in an editor that follows leaves a project that can run. False as
// those two say; the working copy is then as it was.
bool WritePhaseEditorRecordsUnedited();

// The refusal of the phase records as the dialog would write them with which a refinement
// stops once the reflections are assigned, for fewer points than refined parameters, where the
// working copy as it stands refines on (FewerPointsLostBy: the run's own input reader, which
// counts the parameters as the run decodes their codewords); empty when a run refines on.
std::string PhaseFewerPointsRefusal();
// The same for a refined asymmetry that acts on no reflection below the asymmetry limit
// (AsymmetryUnusedLostBy), with the run's reason: "A refinement of these values stops: ASYMMETRY
// PARAMETER USAGE INVALID: line 7, RLIM: "…": an asymmetry limit of 0 (field 4) is not above any
// reflection …".
std::string PhaseAsymmetryRefusal();

// WritePhaseEditorRecords at the phase dialog's OK or run button, while the dialog is still
// open, so that a write that fails leaves it open with what was typed. Empty when written;
// otherwise the text of the box that says so (DialogWriteFailure: what the failed write told
// the notes, such as "<file> is read-only; left as it is", then "Error writing phase
// records", which the notes get too), the working copy as it was.
std::string WritePhaseEditorRecordsFromDialog();

// Stands in for the phase dialog: edits PhaseTable, AtomList and RestraintList in place and
// leaves 0 (Cancel), 1 (OK) or 2 (a run button, the job code set in JobControl) in
// EditorRequests.dialog_result.
using PhaseDialogRunner = std::function<void()>;

// The Phase n command for EditorRequests.current_phase: acts only for a project file, reads
// the records, runs `run_dialog`, and writes all phases, atoms and restraints back after OK or
// a run button (nothing after Cancel) unless the dialog has written them itself
// (WritePhaseEditorRecordsFromDialog). Returns -1 when the records were not read (nothing
// else happened) or could not be written (status line "Error writing phase records", the
// working copy as it was), else the dialog's result; for 2 the caller goes on with Update +
// Run.
int EditPhaseRecords(const PhaseDialogRunner& run_dialog);

}  // namespace torval
