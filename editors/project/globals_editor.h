// The Globals editor without its window: zero point, axial divergence, refinable wavelength and
// background coefficients with their codewords, the model of dialog 2260 "Edit globals (check
// to refine)" and the two blocks JOBT … BKGR and CZET … CBKG written back after OK or a run
// button.
#pragma once

#include <functional>
#include <string_view>

#include "editors/project/dialog_state.h"
#include "editors/project/record_block.h"
#include "engine/run/input_refusals.h"

namespace torval {

// Reads JOBT (0 1 1 −1 0 1 0 1 when missing), raw-data presence (PWDT), ZETT and AXID (two
// values and the two e.s.d.s a refinement writes after them), CZET, CAXI, WAVE (without it the
// first ELAM value, or 1.54051, and e.s.d. 0), CWAV and five BKGR and CBKG records from the
// loaded working copy into JobControl and GlobalParameters; a missing or unreadable record
// gives zeros.
void ReadGlobalsRecords();

// The model of dialog 2260: zero point, axial divergence and wavelength with their boxes,
// Update, 25 background coefficients with their boxes and a Clear per column of five, OK, the
// run buttons and Cancel. Its control ids are in editors/project/globals_ids.h.
class GlobalsDialog {
 public:
  static constexpr int kTemplate = 2260;
  static constexpr std::string_view kCaption = "Edit globals (check to refine)";

  // Fills the dialog from the shared types as ReadGlobalsRecords left them; without profile
  // code 7 the axial-divergence values and codewords become 0 in GlobalParameters.
  GlobalsDialog();

  DialogState state;

  // A click on a check box, Clear or Update. Update writes the working copy's ELAM record at
  // once with the wavelength of field 306 as both wavelengths and ratio 1 (nothing when the
  // file holds no ELAM record); a wavelength that does not fit its field is refused with the
  // message.
  DialogMessage Command(int id);

  // OK or a run button: stores the fields and the boxes (as codewords: 0, or for
  // a checked box the codeword read when it was not 0, else 1) and writes both blocks into the
  // working copy (WriteEditorBlocks), with EditorRequests.dialog_result 1 or 2 and, for a run
  // button, the job code. An empty message means the dialog ends; otherwise nothing is stored
  // or written (also when the working copy cannot be written).
  DialogMessage Finish(int button);
  void Cancel();

  const RecordBlock& ValueBlock() const { return values_; }
  const RecordBlock& CodewordBlock() const { return codewords_; }

 private:
  // Finish's checks, and with `write` its write; without, nothing is written or kept.
  DialogMessage Attempt(int button, bool write);
  GlobalParameters read_;
  JobControl read_job_;
  RecordBlock values_;
  RecordBlock codewords_;
};

// Block 1 (JOBT, ZETT, AXID, WAVE, five BKGR) and block 2 (CZET, CAXI, CWAV, five CBKG) from the
// shared types; values equal to those of `read` (and JOBT's to `read_job`) are written so that
// they read back unchanged.
// ZETT and AXID carry the e.s.d.s of `read` after their two values, each kept while its value
// equals the one read and 0 once it differs; with both 0 the record holds the two values only.
RecordBlock BuildGlobalValueBlock(const GlobalParameters& read, const JobControl& read_job);
RecordBlock BuildGlobalCodewordBlock(const GlobalParameters& read);

// The refusal of a value with which a run finds no reflection (`found`, kNoneListed or
// kNoneReached): "The value of
// \"Two-theta zero\", -80 (ZETT field 1), moves every reflection out of the refinement range
// (RELX fields 7 and 9), and a run finds none (NO REFLECTIONS FOUND): give the zero shift in
// degrees 2theta." With `lambda` the value is the wavelength ("Lambda"); `place` names its
// record and field, and `project`, when given, the project it is refused for (" in …" after
// the range).
std::string NoReflectionText(const ReflectionTrial& found, bool lambda, float value, std::string_view place,
                             std::string_view project = {});

using GlobalsDialogRunner = std::function<void(GlobalsDialog&)>;

// The Globals command: acts only for a project file; loads and reads the working copy and runs
// the dialog, whose OK or run button writes both blocks in one rewrite. Returns kEditorNotRun,
// 0 Cancel, 1 OK or 2 run (the caller goes on with Update + Run).
int EditGlobalsRecords(const GlobalsDialogRunner& run_dialog);

}  // namespace torval
