// The Controls editor without its window: the refinement controls of the working copy read
// into JobControl, ProjectControls and RestraintList, the model of dialog 2210 "Edit controls"
// with its radio groups and greying rules, and the block JOBT … WRES written back after OK or a
// run button.
#pragma once

#include <functional>
#include <string_view>

#include "editors/project/dialog_state.h"
#include "editors/project/list_editors.h"
#include "editors/project/record_block.h"

namespace torval {

// Reads the Controls editor's records from the loaded working copy: raw-data presence (PWDT),
// JOBT (2 4 1 −1 0 0 0 1 when missing), EXRG and ANOM (20 each), UTPT, ELAM, RLIM, RELX,
// DAMP, ICLT, POLY (for a polynomial calibration), WRES and the count of CRES/LRES pairs. A
// missing record, or one whose numbers do not read, leaves its values at their defaults; the
// atom-type and region counts of JOBT are taken as 0 to 20. The values a record holds are taken
// as it holds them (an ELAM of one wavelength keeps its 0s). Returns JOBT as it read, before the
// counts were held to their ranges, for the dialog to hold.
JobControl ReadControlsRecords();

// Reads RELX from the loaded record table into `c` as the Controls editor reads it; a RELX that
// is missing or does not read gives the editors' defaults (ProjectControls: 6 cycles, limit 0.3,
// every relaxation factor 1, the range 10 to 100 by 0.02), and false.
bool TakeRelxRecord(ProjectControls& c);

// The model of dialog 2210: radio groups for radiation, job, profile function, asymmetry,
// background, weighting and calibration; edit fields (the phase, atom-type and region counts
// display only); Add phase (always greyed), the three list-editor buttons, OK, the run buttons
// and Cancel. Its control ids are in editors/project/controls_ids.h.
class ControlsDialog {
 public:
  static constexpr int kTemplate = 2210;
  static constexpr std::string_view kCaption = "Edit controls";

  // Fills the dialog from the shared types as ReadControlsRecords left them; `read_job` is JOBT
  // as it read (ReadControlsRecords' result), the ANOM terms those of AtomTypeFactors now.
  explicit ControlsDialog(const JobControl& read_job);

  DialogState state;

  // A click on a radio button: checks it and applies its rule.
  void Command(int id);

  // The list editor of button 247, 232 or 234 on the shared types. After it closes, pass it
  // back: on OK its list goes to the shared types and the count fields show the new counts.
  ListEditor OpenListEditor(int button) const;
  void ListEditorClosed(const ListEditor& editor, bool ok);

  // OK or a run button: reads every field back, stores the values into the shared types and
  // writes the block into the working copy (WriteEditorBlocks), with
  // EditorRequests.dialog_result 1 or 2 and the job code of the button; an empty message means
  // the dialog ends. A message (a field that does not read as a number, a value that does not
  // fit its record or lies outside the range a run holds its field to, a refinement range that
  // holds one point at most: in a refinement or comparison with data, of the pattern's measured
  // points as the run cuts them to the range (CutPatternToRange; a range beyond the pattern holds
  // none), else at "Two-theta step"; a working copy that cannot be written) leaves everything as
  // it was. A point step of 0 and a phase count of 0, which a run takes as 1, are
  // taken.
  DialogMessage Finish(int button);
  // Cancel: result 0, nothing stored.
  void Cancel();

  // The block built by the last accepted Finish.
  const RecordBlock& Block() const { return block_; }

 private:
  void ApplyEnabling();
  // Finish's checks, and with `write` its write; without, nothing is written or kept.
  DialogMessage Attempt(int button, bool write);

  ProjectControls read_controls_;
  float read_weight_ = 0.0f;
  JobControl read_job_;
  AtomTypeFactors read_factors_;
  RecordBlock block_;
};

// The greying of dialog 2210 as a function of its radio buttons (and of what the dialog opened
// with): "5-peak" needs a profile function other than Pearson VII, "split" and "axial div."
// need pseudo-Voigt (or none chosen), "limit" needs the Rietveld asymmetry, "Enter data" the
// polynomial calibration, "Restraints weight" restraints, Refine and Compare raw data.
void ApplyControlsEnabling(DialogState& state, int restraint_count, int raw_data_present);

// The block of JOBT, UTPT, ELAM, RLIM, RELX, DAMP, ICLT, POLY (polynomial calibration), ANOM
// (one per atom type), EXRG (one per region) and WRES (with restraints) from the shared types;
// values equal to those read (`read`, `read_weight`, `read_job`, `read_factors`) are kept, the
// others given (Digits). RLIM
// holds items 1 to 7 as F9.5 and item 8 as F7.3, so that the line ends at column 80.
RecordBlock BuildControlsBlock(const ProjectControls& read, float read_weight, const JobControl& read_job,
                               const AtomTypeFactors& read_factors);

// Stands in for the dialog: runs on `dialog` and ends with Finish or Cancel.
using ControlsDialogRunner = std::function<void(ControlsDialog&)>;

// The Controls command: acts only for a project file; loads and reads the working copy and runs
// the dialog, whose OK or run button writes the block. Returns kEditorNotRun (nothing
// happened; " Error opening parfile " when the working copy did not load), 0 Cancel, 1 OK or
// 2 run (the caller enables the phase menus and, for 2, goes on with Update + Run).
int EditControlsRecords(const ControlsDialogRunner& run_dialog);

}  // namespace torval
