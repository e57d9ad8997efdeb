// The project settings editors' record logic: the first byte picks the editor (Files,
// Controls, Auxiliaries, Multiple run) and the answer to "replace the existing file?"; the
// rest, split at "\n@@\n", is the working copy, a script of what the user does in the dialog,
// and a third file: the project list "runs.mlt" of the Multiple-run control, which may name
// "a.rec" (a copy of the working copy) and the other scratch files, and the pattern summary
// "%fuzz.sum" that the Auxiliaries' crystallinity reads; after a fourth separator, the pattern
// file "data.xy" that the working copy may name (PWDT), over whose points the editors' reflection
// trial assigns the reflections.
//
// The script has one step a line: the first byte says what is done, the second picks among the
// enabled controls of that kind, the rest is the text typed:
//   T  types the text into an edit field       C  clicks a check box or radio button
//   B  presses a button: OK or a run button ends the dialog unless it answers with a message;
//      Cancel ends it; Browse chooses the scratch file named by the text; a list-editor button
//      of the Controls opens that list editor, which takes the following steps (T, B for its
//      buttons, S selects an entry) up to K (OK) or X (Cancel).
// After the script the dialog ends with OK.
//
// Every file an input can name stays in the scratch directory: inputs whose typed texts, list
// or file-name records name a directory are skipped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editors/project/auxiliaries_editor.h"
#include "editors/project/controls_editor.h"
#include "editors/project/files_editor.h"
#include "editors/project/files_ids.h"
#include "editors/project/multiple_run.h"
#include "editors/project/multiple_run_ids.h"
#include "fuzz/fuzz_support.h"
#include "project/project.h"
#include "records/record_table.h"

namespace {

using namespace torval;
using Kind = DialogState::Kind;

struct Step {
  char action = 0;
  unsigned char pick = 0;
  std::string_view text;
};

std::vector<Step> ReadScript(std::string_view script) {
  std::vector<Step> steps;
  std::string_view line, rest = script;
  while (!rest.empty()) {
    fuzz::SplitInput(rest, "\n", line, rest);
    if (line.size() >= 2) steps.push_back({line[0], static_cast<unsigned char>(line[1]), line.substr(2)});
  }
  return steps;
}

// The enabled control of one of `kinds` that `pick` chooses; 0 when there is none.
int PickControl(const DialogState& state, std::initializer_list<Kind> kinds, unsigned char pick) {
  std::vector<int> ids;
  for (int id : state.Ids()) {
    for (Kind kind : kinds) {
      if (state.KindOf(id) == kind && state.Enabled(id)) ids.push_back(id);
    }
  }
  return ids.empty() ? 0 : ids[pick % ids.size()];
}

// OK, the run buttons, and `apply` (the Apply button of a dialog that gives it its own id).
bool EndsDialog(int id, int apply) {
  return id == kOkButton || id == kRefineButton || id == kCompareButton || id == kCalculateButton || id == apply;
}

// Runs the script on `dialog`: `finish(id)` for OK, the run buttons and `apply` (true when the
// dialog ended), `other(id, steps, i)` for the dialog's own buttons (returns the index of the
// last step it took). Ends with OK, or Cancel when OK is answered with a message.
template <class Dialog, class Finish, class Other>
void RunScript(Dialog& dialog, const std::vector<Step>& steps, Finish finish, Other other, int apply = 0) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.action == 'T') {
      if (const int id = PickControl(dialog.state, {Kind::kEdit}, step.pick)) dialog.state.SetText(id, step.text);
    } else if (step.action == 'C') {
      if (const int id = PickControl(dialog.state, {Kind::kCheck, Kind::kRadio}, step.pick)) dialog.Command(id);
    } else if (step.action == 'B') {
      const int id = PickControl(dialog.state, {Kind::kButton}, step.pick);
      if (id == kCancelButton) {
        dialog.Cancel();
        return;
      }
      if (EndsDialog(id, apply)) {
        if (finish(id)) return;
      } else if (id != 0) {
        i = other(id, steps, i);
      }
    }
  }
  if (!finish(kOkButton)) dialog.Cancel();
}

// The list editor of a Controls button, run by the steps after `i` up to K or X.
std::size_t RunListEditor(ControlsDialog& dialog, int button, const std::vector<Step>& steps, std::size_t i) {
  ListEditor editor = dialog.OpenListEditor(button);
  for (++i; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.action == 'K' || step.action == 'X') {
      dialog.ListEditorClosed(editor, step.action == 'K');
      return i;
    }
    if (step.action == 'S') {
      editor.Select(step.pick % (editor.Count() + 1));
    } else if (step.action == 'T') {
      if (const int id = PickControl(editor.state, {Kind::kEdit}, step.pick)) editor.state.SetText(id, step.text);
    } else if (step.action == 'B') {
      if (const int id = PickControl(editor.state, {Kind::kButton}, step.pick)) editor.Command(id);
    }
  }
  dialog.ListEditorClosed(editor, true);
  return i;
}

std::size_t NoOwnButtons(int, const std::vector<Step>&, std::size_t i) { return i; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SilenceConsole();
  if (size < 1) return 0;
  const int editor = data[0] % 4;
  const bool replace = (data[0] & 0x10) != 0;
  std::string_view work, rest, script, third, pattern;
  fuzz::SplitInput(fuzz::AsText(data + 1, size - 1), "\n@@\n", work, rest);
  fuzz::SplitInput(rest, "\n@@\n", script, rest);
  fuzz::SplitInput(rest, "\n@@\n", third, pattern);
  if (!fuzz::FileNamesStayInDirectory(work) || !fuzz::StaysInDirectory(script) || !fuzz::StaysInDirectory(third)) {
    return -1;
  }
  const std::vector<Step> steps = ReadScript(script);

  fuzz::ClearScratchDirectory();
  ResetProjectState();
  ResetRecordTable();
  ResetMultipleRunControls();
  ResetAtomTypeFactors();
  ProjectFiles& f = g_project_files;
  f.project_dir.Assign(fuzz::ScratchDirectory());
  f.project_file.Assign(editor == 3 ? "runs.mlt" : "fuzz.rec");
  f.base_name.Assign("fuzz");
  f.work_file.Assign("%fuzz.par");
  f.summary_file.Assign("%fuzz.sum");
  fuzz::WriteScratchFile("%fuzz.par", work);
  fuzz::WriteScratchFile("fuzz.rec", work);
  fuzz::WriteScratchFile("a.rec", work);
  fuzz::WriteScratchFile(editor == 3 ? "runs.mlt" : "%fuzz.sum", third);
  fuzz::WriteScratchFile("data.xy", pattern);

  switch (editor) {
    case 0:
      EditFilesRecords([&](FilesDialog& dialog) {
        RunScript(
            dialog, steps,
            [&](int id) { return dialog.Finish(id, [&](std::string_view) { return replace; }).Empty(); },
            [&](int id, const std::vector<Step>& all, std::size_t i) {
              dialog.Browsed(id, fuzz::ScratchDirectory() + std::string(all[i].text));
              return i;
            });
      });
      break;
    case 1:
      EditControlsRecords([&](ControlsDialog& dialog) {
        RunScript(
            dialog, steps, [&](int id) { return dialog.Finish(id).Empty(); },
            [&](int id, const std::vector<Step>& all, std::size_t i) { return RunListEditor(dialog, id, all, i); });
      });
      break;
    case 2:
      EditAuxiliaryRecords([&](AuxiliaryDialog& dialog) {
        RunScript(
            dialog, steps, [&](int id) { return dialog.Finish(id).Empty(); },
            [&](int id, const std::vector<Step>&, std::size_t i) {
              dialog.Command(id);
              return i;
            });
      });
      break;
    default:
      EditMultipleRunControl([&](MultipleRunDialog& dialog) {
        RunScript(
            dialog, steps, [&](int id) { return dialog.Finish(id).Empty(); }, NoOwnButtons, multiple_run_ids::kApply);
      });
      break;
  }
  ResetProjectState();
  ResetRecordTable();
  return 0;
}
