// What the settings editors write when OK is pressed with nothing edited, and the run that
// follows: every record they write in its neutral form is read, or passed over, without a note.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/auxiliaries_editor.h"
#include "editors/project/auxiliaries_ids.h"
#include "editors/project/controls_editor.h"
#include "editors/project/controls_ids.h"
#include "editors/project/files_editor.h"
#include "editors/project/files_ids.h"
#include "editors/project/globals_editor.h"
#include "editors/project/globals_ids.h"
#include "editors/project/record_block.h"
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

// `lines` with a note after the fields of each record of values (a word after its last number,
// within column 80): at column 72, or two columns after a line that reaches it.
struct RecordNote {
  std::string keyword;
  std::string note;
  std::size_t column;
};

std::vector<std::string> WithNotes(std::vector<std::string> lines, std::vector<RecordNote>& notes) {
  notes.clear();
  for (std::string& line : lines) {
    const std::string keyword = line.substr(0, 4);
    if (!IsProjectRecordLine(line) || keyword == "TITL" || keyword == "PWDT" || keyword == "PHTI" || keyword == "SPGR") {
      continue;
    }
    const std::size_t column = std::max<std::size_t>(line.size() + 3, 72);
    const std::string note = "!n" + std::to_string(notes.size() + 1);
    line.resize(column - 1, ' ');
    line += note;
    notes.push_back({keyword, note, column});
  }
  return lines;
}

// Every record of values that a settings editor writes keeps what stands after its fields: an OK
// with nothing typed leaves each record as it stood, its note too, byte for byte (the records
// as an OK without notes writes them, each with a note added), and the run reads each record and
// names each note at its own column.
TEST_F(EditorRecordsRunTest, AnUntouchedOkKeepsEveryNoteByteForByte) {
  const auto never_asked = [](std::string_view) { return false; };
  const struct {
    const char* editor;
    std::function<int()> ok;
  } editors[] = {
      {"Files", [&] { return EditFilesRecords([&](FilesDialog& d) { EXPECT_TRUE(d.Finish(kOkButton, never_asked).Empty()); }); }},
      {"Controls", [] { return EditControlsRecords([](ControlsDialog& d) { EXPECT_TRUE(d.Finish(kOkButton).Empty()); }); }},
      {"Globals", [] { return EditGlobalsRecords([](GlobalsDialog& d) { EXPECT_TRUE(d.Finish(kOkButton).Empty()); }); }},
      {"Auxiliaries", [] { return EditAuxiliaryRecords([](AuxiliaryDialog& d) { EXPECT_TRUE(d.Finish(kOkButton).Empty()); }); }},
  };
  // The example with the records the editors write that it lacks (DAMP, ENVI, the tools'), as the
  // editors' OK writes them.
  std::vector<std::string> lines = test::ExampleLines();
  lines.insert(lines.end() - 1, {"ENVI      0.0", "DAMP      1.0", "FORD          6  500    0      999.      1.00      0.00     -2.00"});
  UseLines(lines);
  for (const auto& e : editors) ASSERT_EQ(e.ok(), kDialogOk) << e.editor;
  std::vector<RecordNote> notes;
  UseLines(WithNotes(Lines(), notes));
  const std::string before = Work();
  for (const auto& e : editors) {
    ASSERT_EQ(e.ok(), kDialogOk) << e.editor;
    EXPECT_EQ(Work(), before) << e.editor;
  }
  int status = 1;
  const std::vector<std::string> said = RunNotes(status);
  EXPECT_EQ(status, 0);
  int named = 0;
  for (const RecordNote& n : notes) {
    const std::string note =
        "holds \"" + n.note + "\" from column " + std::to_string(n.column) + ", after its fields; the run does not read it";
    named += std::any_of(said.begin(), said.end(), [&](const std::string& l) { return l.ends_with(note); }) ? 1 : 0;
  }
  // Every record the run reads names its note: all but FRMT, ENVI, the tools' records, and the
  // ones a run of the example passes over (its codewords of no refinement).
  EXPECT_GE(named, 20) << ::testing::PrintToString(said);
}

// A value typed into a record that holds a note after its fields: the record is written anew
// with the value, and the note stands where it stood.
TEST_F(EditorRecordsRunTest, ATypedValueKeepsTheNoteWhereItStood) {
  const auto never_asked = [](std::string_view) { return false; };
  const struct {
    const char* keyword;
    std::string line;  // with its note
    std::string note;
    std::string value;  // the value typed
    std::string written_value;  // as the record writes it
    std::function<int(const std::string&)> edit;
  } rows[] = {
      {"JOBT", "JOBT          0    1    1   -1    0    0    0    1          job note", "job note", "2", "2",
       [](const std::string& v) {
         return EditControlsRecords([&](ControlsDialog& d) {
           d.state.SetText(controls_ids::kPointStep, v);
           EXPECT_TRUE(d.Finish(kOkButton).Empty());
         });
       }},
      {"ELAM", "ELAM      1.5406    1.5444    0.5                 Cu tube", "Cu tube", "1.5407", "1.540700",
       [](const std::string& v) {
         return EditControlsRecords([&](ControlsDialog& d) {
           d.state.SetText(controls_ids::kAlpha1, v);
           EXPECT_TRUE(d.Finish(kOkButton).Empty());
         });
       }},
      {"RELX", "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0     ok", "ok", "0.5", "0.50",
       [](const std::string& v) {
         return EditControlsRecords([&](ControlsDialog& d) {
           d.state.SetText(controls_ids::kRelaxAtomic, v);
           EXPECT_TRUE(d.Finish(kOkButton).Empty());
         });
       }},
      {"DAMP", "DAMP      1.0                                           damped", "damped", "2.5", "2.50000",
       [](const std::string& v) {
         return EditControlsRecords([&](ControlsDialog& d) {
           d.state.SetText(controls_ids::kDamping, v);
           EXPECT_TRUE(d.Finish(kOkButton).Empty());
         });
       }},
      {"ENVI", "ENVI      0.0                          room", "room", "21.5", "21.500",
       [&](const std::string& v) {
         return EditFilesRecords([&](FilesDialog& d) {
           d.state.SetText(files_ids::kEnvironment, v);
           EXPECT_TRUE(d.Finish(kOkButton, never_asked).Empty());
         });
       }},
      {"ZETT", "ZETT      0.02  0.0                      ! from Si standard", "! from Si standard", "0.03", "0.03000",
       [](const std::string& v) {
         return EditGlobalsRecords([&](GlobalsDialog& d) {
           d.state.SetText(globals_ids::kZero, v);
           EXPECT_TRUE(d.Finish(kOkButton).Empty());
         });
       }},
      {"FORD", "FORD          6  500    0      999.      1.00      0.00     -2.00   map", "map", "998.5", "998.5",
       [](const std::string& v) {
         return EditAuxiliaryRecords([&](AuxiliaryDialog& d) {
           d.state.SetText(auxiliaries_ids::kF000, v);
           EXPECT_TRUE(d.Finish(kOkButton).Empty());
         });
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keyword);
    SetUp();
    std::vector<std::string> lines = test::ExampleLines();
    bool replaced = false;
    for (std::string& line : lines) {
      if (line.starts_with(row.keyword)) {
        line = row.line;
        replaced = true;
      }
    }
    if (!replaced) lines.insert(lines.end() - 1, row.line);
    UseLines(lines);
    ASSERT_EQ(row.edit(row.value), kDialogOk);
    const std::string written = Line(row.keyword);
    EXPECT_NE(written.find(" " + row.written_value + " "), std::string::npos) << written;
    const std::size_t at = row.line.find(row.note);
    ASSERT_GE(written.size(), at + row.note.size()) << written;
    EXPECT_EQ(written.substr(at), row.note) << written;
  }
}

// A lone sign is no number: every settings editor names its line and why when it opens (defaults
// in its place) and keeps it as it stands at OK, and the run refuses it for the same reason.
TEST_F(EditorRecordsRunTest, ALoneSignIsNamedByEveryEditorAndRefusedByTheRun) {
  const auto never_asked = [](std::string_view) { return false; };
  const struct {
    const char* keyword;
    std::string line;
    std::function<int(std::string&)> ok;  // gives the notice the dialog opened with
    std::string refusal;                   // the reader's, which the box and the run give
    bool run_reads;                        // false for a record no run reads
  } rows[] = {
      {"RLIM", "RLIM      12.0 - 0 0 0 0 0 0",
       [](std::string& notice) {
         return EditControlsRecords([&](ControlsDialog& d) {
           notice = UnreadRecordsNotice();
           EXPECT_TRUE(d.Finish(kOkButton).Empty());
         });
       },
       "\"-\" (column 16) in field 2 is not a number", true},
      {"ZETT", "ZETT      -",
       [](std::string& notice) {
         return EditGlobalsRecords([&](GlobalsDialog& d) {
           notice = UnreadRecordsNotice();
           EXPECT_TRUE(d.Finish(kOkButton).Empty());
         });
       },
       "\"-\" (column 11) in field 1 is not a number", true},
      {"FRMT", "FRMT          5 +",
       [&](std::string& notice) {
         return EditFilesRecords([&](FilesDialog& d) {
           notice = UnreadRecordsNotice();
           EXPECT_TRUE(d.Finish(kOkButton, never_asked).Empty());
         });
       },
       "\"+\" (column 17) in field 2 is not a number", false},
      {"FORD", "FORD          6  -    0      999.      1.00      0.00     -2.00",
       [](std::string& notice) {
         return EditAuxiliaryRecords([&](AuxiliaryDialog& d) {
           notice = UnreadRecordsNotice();
           EXPECT_TRUE(d.Finish(kOkButton).Empty());
         });
       },
       "\"-\" (column 18) in field 2 is not a number", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keyword);
    SetUp();
    std::vector<std::string> lines = test::ExampleLines();
    bool replaced = false;
    for (std::string& line : lines) {
      if (line.starts_with(row.keyword)) {
        line = row.line;
        replaced = true;
      }
    }
    if (!replaced) lines.insert(lines.end() - 1, row.line);
    UseLines(lines);
    std::string notice;
    ASSERT_EQ(row.ok(notice), kDialogOk);
    EXPECT_NE(notice.find("does not read as its record's numbers: \"" + row.line + "\": " + row.refusal + ".\n"),
              std::string::npos)
        << notice;
    EXPECT_EQ(Line(row.keyword), row.line);
    if (!row.run_reads) continue;
    int status = 0;
    const std::vector<std::string> said = RunNotes(status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& l) { return l.ends_with(row.refusal); }))
        << ::testing::PrintToString(said);
  }
}

// A note the values typed reach follows them after one blank, and the notes say where it moved.
TEST_F(EditorRecordsRunTest, ANoteTheValuesTypedReachIsNamedWhereItMoved) {
  std::vector<std::string> lines = test::ExampleLines();
  for (std::string& line : lines) {
    if (line.starts_with("ZETT")) line = "ZETT      0.02  0.0  ! from Si standard";
  }
  UseLines(lines);
  ConsoleCapture console;
  ASSERT_EQ(EditGlobalsRecords([](GlobalsDialog& d) {
              d.state.SetText(globals_ids::kZero, "0.03");
              EXPECT_TRUE(d.Finish(kOkButton).Empty());
            }),
            kDialogOk);
  EXPECT_EQ(Line("ZETT"), "ZETT         0.03000   0.00000 ! from Si standard");
  EXPECT_NE(console.Text().find(" line 9 \"ZETT      0.02  0.0  ! from Si standard\" holds \"! from Si standard\" after "
                                "its fields, in column 22: the values written anew reach it, so it now begins in "
                                "column 32"),
            std::string::npos)
      << console.Text();
}

}  // namespace
}  // namespace torval
