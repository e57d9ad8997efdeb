// The Auxiliaries editor without its window: the settings of the Fourier synthesis, distances
// and angles, TABLE and crystallinity tools, the model of dialog 2539 "Auxiliary controls" and
// the block FORD, FLIM, PTIT, DIST, TABL, CRYS written back after OK or Apply.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "editors/project/dialog_state.h"
#include "editors/project/record_block.h"

namespace torval {

// Reads FORD, FLIM, PTIT, DIST, TABL and CRYS (the first of each) from the loaded working copy
// into AuxiliaryControls; a missing record, or one that does not read, gives every item of that
// record its default.
void ReadAuxiliaryRecords();

// The model of dialog 2539: radios for the type of synthesis 2–6 and the temperature-factor
// type 1–2, edit fields (the crystallinity always disabled), the plot title's "Def." box,
// Calculate, OK, Apply and Cancel. Its control ids are in editors/project/auxiliaries_ids.h.
class AuxiliaryDialog {
 public:
  static constexpr int kTemplate = 2539;
  static constexpr std::string_view kCaption = "Auxiliary controls";

  // Fills the dialog from AuxiliaryControls; the default plot title is the first 40
  // characters of ProjectFiles.title.
  AuxiliaryDialog();

  DialogState state;

  // A click on a radio button, the "Def." box or Calculate (the crystallinity between the
  // limits of fields 568 and 569, shown in 570). A limit that does not read as a number, or
  // lies outside the range a run holds it to, is named in the message, and nothing is
  // calculated.
  DialogMessage Command(int id);

  // OK or Apply: stores the dialog into AuxiliaryControls and writes the block into the
  // working copy (WriteEditorBlocks), with EditorRequests.dialog_result 1 or 2. An empty
  // message means the dialog ends; otherwise nothing is stored or written (a plot title longer
  // than 40 characters, a field that does not read as a number, a value that does not fit, a
  // working copy that cannot be written).
  DialogMessage Finish(int button);
  void Cancel();

  const RecordBlock& Block() const { return block_; }

 private:
  AuxiliaryControls read_;
  PlotTitleText default_title_;
  bool use_default_title_ = false;
  std::string long_title_;  // the plot title as read when longer than its field
  float crystallinity_ = 0.0f;
  RecordBlock block_;
};

// The block of six records from AuxiliaryControls; values equal to those of `read` are
// written so that they read back unchanged.
// `whole_title`, when not empty, is written as the plot title (one read longer than its field
// and left as it was).
RecordBlock BuildAuxiliaryBlock(const AuxiliaryControls& read, std::string_view whole_title = {});

using AuxiliaryDialogRunner = std::function<void(AuxiliaryDialog&)>;

// The Auxiliaries command: acts only for a project file; loads and reads the working copy and
// runs the dialog, whose OK or Apply writes the block. Returns kEditorNotRun, 0 Cancel, 1 OK or
// 2 Apply (the caller goes on with Update Project).
int EditAuxiliaryRecords(const AuxiliaryDialogRunner& run_dialog);

}  // namespace torval
