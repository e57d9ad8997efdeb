// The Multiple-run control without its window: for an open project list, one set of
// relaxation factors, zero point with its refine box and number of background coefficients,
// written by dialog 816 "Multiple Run Control" into every project file the list names.
#pragma once

#include <functional>
#include <string_view>

#include "editors/project/dialog_state.h"
#include "editors/project/record_block.h"

namespace torval {

// The values of dialog 816 and its result (0 Cancel, 1 OK, 2 Apply).
struct MultipleRunControls {
  float zero_point = 0.0f;
  float zero_refine = 0.0f;        // 1 when the refine box is checked
  float background_terms = 0.0f;   // coefficients kept: its integer part
  float relax_atomic = 0.0f;
  float relax_thermal = 0.0f;
  float relax_profile = 0.0f;
  float relax_others = 0.0f;
  int result = kDialogCancel;
};
extern MultipleRunControls g_multiple_run_controls;
void ResetMultipleRunControls();

// The model of dialog 816: four relaxation factors, two-theta zero with its refine box, the
// number of background parameters, OK, Apply and Cancel (ids in
// editors/project/multiple_run_ids.h). Every field opens at 0 and the box unchecked.
class MultipleRunDialog {
 public:
  static constexpr int kTemplate = 816;
  static constexpr std::string_view kCaption = "Multiple Run Control";

  MultipleRunDialog();

  DialogState state;

  // A click on the refine box.
  void Command(int id);

  // OK or Apply: stores the fields (an empty one reads 0) into MultipleRunControls with its
  // result 1 or 2 and writes the listed projects (EditMultipleRunControl). An empty message
  // means the dialog ends; otherwise nothing is stored (a field that does not read as a
  // number, a negative number of background parameters, a value that does not fit its record
  // field, a project that cannot be written).
  DialogMessage Finish(int button);
  void Cancel();
};

using MultipleRunDialogRunner = std::function<void(MultipleRunDialog&)>;

// The Multiple refinement command: needs an open project list whose name ends in ".MLT" or
// ".mlt" (else " No mlt-file."); runs the dialog, whose OK or Apply rewrites every project
// file the list names, in list order up to the first blank line: RELX, ZETT and five BKGR in
// place of its RELX record, CZET and five CBKG in place of its CZET record (each appended when
// its anchor is missing). The projects are written all or none: every one is read and its
// rewrite checked before any is written. When the list does not open ("Error opening mlt
// file"), a listed project does not load (" Error opening recfile "), a block does not fit or a
// project cannot be written (one without write permission, say), the box names it, the dialog
// stays open and no project is changed. Returns kEditorNotRun, 0 Cancel, 1 OK or 2 Apply (the
// caller goes on with Update + Run on the list).
int EditMultipleRunControl(const MultipleRunDialogRunner& run_dialog);

}  // namespace torval
