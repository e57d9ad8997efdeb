// The Multiple-run control without its window: for an open project list, one set of
// relaxation factors, zero point with its refine box and number of background coefficients,
// written by dialog 816 "Multiple Run Control" into every project file the list names.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editors/project/dialog_state.h"
#include "editors/project/record_block.h"

namespace torval {

// The values of dialog 816 and its result (0 Cancel, 1 OK, 2 Apply), each with whether it was
// given: typed or changed in its field (the refine box: ended other than it opened). Only given
// values are written.
struct MultipleRunControls {
  float zero_point = 0.0f;
  float zero_refine = 0.0f;        // 1 when the refine box is checked
  float background_terms = 0.0f;   // coefficients kept: its integer part
  float relax_atomic = 0.0f;
  float relax_thermal = 0.0f;
  float relax_profile = 0.0f;
  float relax_others = 0.0f;
  bool zero_given = false;
  bool refine_given = false;
  bool terms_given = false;
  std::array<bool, 4> relax_given{};  // atomic, thermal, profile, others
  int result = kDialogCancel;
};
extern MultipleRunControls g_multiple_run_controls;
void ResetMultipleRunControls();

// What the dialog shows when it opens: each value that every listed project holds alike (the
// four relaxation factors of RELX, the zero point of ZETT), nothing where they differ, where a
// project's record does not read or where the list could not be read; the refine box checked
// when every project refines its zero point (CZET field 1 not 0), partly checked when some do;
// and what the opening could not
// read (UnreadRecordsText for each listed project). Each file is read once, however many lines
// name it.
struct MultipleRunShown {
  std::array<std::optional<float>, 4> relax{};  // atomic, thermal, profile, others
  std::optional<float> zero;
  // Whether the projects refine their zero point (CZET field 1 not 0); empty where they differ.
  std::optional<bool> refine = false;
  std::string notice;
};

// The model of dialog 816: four relaxation factors, two-theta zero with its refine box, the
// number of background parameters, OK, Apply and Cancel (ids in
// editors/project/multiple_run_ids.h). The fields open with the values `shown`, blank where the
// projects differ; the number of background parameters opens blank (no record holds it).
class MultipleRunDialog {
 public:
  static constexpr int kTemplate = 816;
  static constexpr std::string_view kCaption = "Multiple Run Control";

  explicit MultipleRunDialog(const MultipleRunShown& shown = {});

  DialogState state;

  // A click on the refine box: checked, then unchecked; one that opened partly checked (the
  // projects differ) comes back to that state at the third click.
  void Command(int id);

  // OK or Apply: stores the values given (a field typed or changed and not left blank, the box
  // when it ends checked or unchecked other than it opened) into MultipleRunControls with its result 1 or 2 and writes them into the
  // listed projects (EditMultipleRunControl); nothing else of them changes, and with nothing
  // given no project is written. An empty message means the dialog ends; otherwise nothing is
  // stored (a field that does not read as a number, a negative number of background parameters,
  // a value that does not fit its record field, a list naming one project file under two paths,
  // a project that cannot be written). A value the refusal offers in place of one typed, and each
  // end of a range it names, is one the dialog takes, or the refusal says why not
  // (WithOfferChecked).
  DialogMessage Finish(int button);
  void Cancel();

  // What the opening could not read, for the box before the dialog; empty for nothing.
  const std::string& Notice() const { return notice_; }

 private:
  // Finish's checks, and with `write` its write; without, nothing is written or kept.
  DialogMessage Attempt(int button, bool write);
  // The refine box as it opened: checked, and partly checked.
  std::pair<bool, bool> refine_opened_{false, false};
  std::string notice_;
};

using MultipleRunDialogRunner = std::function<void(MultipleRunDialog&)>;

// The Multiple refinement command: needs an open project list whose name ends in ".MLT" or
// ".mlt" (else " No mlt-file."); reads the listed projects for what the dialog shows
// (MultipleRunShown) and runs the dialog, whose OK or Apply writes the values given into every
// project file the list names, in list order up to the first blank line, each record in place
// of its old one (appended when it is missing): RELX with the relaxation factors given, ZETT
// with the zero point, CZET with the zero point's codeword (that read while it was not 0, else 1,
// when the box is checked), and, for a number of background parameters, BKGR and CBKG with the
// coefficients and codewords beyond it 0. Every other value keeps its text; a record that does
// not read stays as it stands unless a value of it is given. The projects are written all or
// none: every one is read and its rewrite checked before any is written. When the list does not
// open ("Error opening mlt file"), names one project file under two paths (another hard link, as
// a batch refuses it), a listed project does not load (" Error opening recfile "), a block does
// not fit or a project cannot be written (one without write permission, say), the box names it,
// the dialog stays open and no project is changed. Returns kEditorNotRun, 0 Cancel, 1 OK or 2
// Apply (the caller goes on with Update + Run on the list).
int EditMultipleRunControl(const MultipleRunDialogRunner& run_dialog);

}  // namespace torval
