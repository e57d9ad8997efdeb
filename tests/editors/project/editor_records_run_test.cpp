// What the settings editors write when OK is pressed with nothing edited, and the run that
// follows: every record they write in its neutral form is read, or passed over, without a note.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/auxiliaries_editor.h"
#include "editors/project/controls_editor.h"
#include "editors/project/files_editor.h"
#include "editors/project/globals_editor.h"
#include "engine/run/run_engine.h"
#include "records/fixed_text.h"
#include "records/record_table.h"

namespace torval {
namespace {

namespace fs = std::filesystem;
using test::EditorFixture;

class EditorRecordsRunTest : public EditorFixture {
 protected:
  // Runs the working copy as a project of its own in the scratch directory; the console's notes
  // (" line N ..." lines) and the run's status.
  std::vector<std::string> RunNotes(int& status) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir_.path());
    fs::copy_file(test::DataPath("../../examples/quartz/quartz.xy"), dir_ / "quartz.xy",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(WorkFile(), dir_ / "edited.rec", fs::copy_options::overwrite_existing);
    ResetRecordTable();
    ConsoleCapture console;
    PathText path;
    path.Assign("edited.rec");
    status = RunEngine(0, path);
    fs::current_path(previous);
    std::vector<std::string> notes;
    for (const std::string& line : console.Lines()) {
      if (line.starts_with(" line ")) notes.push_back(line);
    }
    return notes;
  }
};

TEST_F(EditorRecordsRunTest, OkWithoutAnEditLeavesNothingToNote) {
  const auto never_asked = [](std::string_view) { return false; };
  const struct {
    const char* editor;
    std::function<int()> ok;
  } editors[] = {
      {"Files", [&] { return EditFilesRecords([&](FilesDialog& d) { d.Finish(kOkButton, never_asked); }); }},
      {"Controls", [] { return EditControlsRecords([](ControlsDialog& d) { d.Finish(kOkButton); }); }},
      {"Globals", [] { return EditGlobalsRecords([](GlobalsDialog& d) { d.Finish(kOkButton); }); }},
      {"Auxiliaries", [] { return EditAuxiliaryRecords([](AuxiliaryDialog& d) { d.Finish(kOkButton); }); }},
  };
  // The example as it is, with a fixed background (positive type, no background codewords), as a
  // calculation, and with its wavelength from WAVE.
  const struct {
    const char* project;
    std::string jobt;
    std::string cbkg;
    std::vector<std::string> added = {};
  } projects[] = {
      {"refinement", "", ""},
      {"fixed background", "JOBT          0    1    1    1    0    0    0    1", "CBKG      0  0  0  0  0"},
      {"calculation", "JOBT          2    1    1   -1    0    0    0    1", ""},
      {"wavelength from WAVE", "", "", {"WAVE      1.5406", "CWAV      141"}},
  };
  for (const auto& p : projects) {
    SCOPED_TRACE(p.project);
    const auto start = [&] {
      SetUp();
      std::vector<std::string> lines = test::ExampleLines();
      for (std::string& line : lines) {
        if (!p.jobt.empty() && line.starts_with("JOBT")) line = p.jobt;
        if (!p.cbkg.empty() && line.starts_with("CBKG")) line = p.cbkg;
      }
      lines.insert(lines.end() - 1, p.added.begin(), p.added.end());
      UseLines(lines);
    };
    // Each editor alone, then all of them in turn.
    for (const auto& e : editors) {
      SCOPED_TRACE(e.editor);
      start();
      ASSERT_EQ(e.ok(), kDialogOk);
      int status = 1;
      EXPECT_EQ(RunNotes(status), std::vector<std::string>{});
      EXPECT_EQ(status, 0);
    }
    start();
    for (const auto& e : editors) ASSERT_EQ(e.ok(), kDialogOk) << e.editor;
    int status = 1;
    EXPECT_EQ(RunNotes(status), std::vector<std::string>{});
    EXPECT_EQ(status, 0);
  }
}

// A new project from the defaults, as File > New Project writes it, given its pattern, its format
// and its atom type: after the editors' OK in turn, its first run names nothing.
TEST_F(EditorRecordsRunTest, NewProjectAndTheEditorsLeaveNothingToNote) {
  std::vector<std::string> lines = {
      "TITL      UNTITLED",
      "JOBT          0    1    1   -1    0    1    0    1",
      "PWDT      quartz.xy",
      "FRMT          5",
      "ANOM      H",
  };
  lines.insert(lines.end(), test::kNewProjectPhaseLines.begin(), test::kNewProjectPhaseLines.end());
  UseLines(lines);
  ASSERT_EQ(EditFilesRecords([](FilesDialog& d) { d.Finish(kOkButton, [](std::string_view) { return false; }); }),
            kDialogOk);
  ASSERT_EQ(EditControlsRecords([](ControlsDialog& d) { d.Finish(kOkButton); }), kDialogOk);
  ASSERT_EQ(EditGlobalsRecords([](GlobalsDialog& d) { d.Finish(kOkButton); }), kDialogOk);
  ASSERT_EQ(EditAuxiliaryRecords([](AuxiliaryDialog& d) { d.Finish(kOkButton); }), kDialogOk);
  int status = 1;
  EXPECT_EQ(RunNotes(status), std::vector<std::string>{}) << Work();
  EXPECT_EQ(status, 0) << Work();
}

}  // namespace
}  // namespace torval
