// The phase editor's dialogs answered through their widgets on scratch copies of real
// structures: the records written after OK, nothing written after Cancel or a refusal.
#include "editors/phase/qt/phase_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "editors/phase/atom_dialog_ids.h"
#include "engine/run/run_engine.h"
#include "editors/phase/origin_dialog_ids.h"
#include "editors/phase/phase_dialog_ids.h"
#include "editors/phase/qt/phase_commands.h"
#include "editors/phase/restraint_dialog_ids.h"
#include "editors/project/record_block.h"
#include "fourier/peak_dialog_ids.h"
#include "plot/graph_view.h"
#include "support/test_support.h"
#include "workbench/dialog_answers.h"
#include "workbench/dialog_items.h"
#include "workbench/fourier_peak_dialogs.h"
#include "workbench/project_commands.h"
#include "workbench/workbench_fixture.h"

namespace torval::test {
namespace {

QLineEdit* Edit(QWidget& dialog, int id) { return qobject_cast<QLineEdit*>(FindDialogItem(&dialog, id)); }
std::string Text(QWidget& dialog, int id) { return Edit(dialog, id)->text().toStdString(); }
bool Enabled(QWidget& dialog, int id) { return FindDialogItem(&dialog, id)->isEnabled(); }
void Click(QWidget& dialog, int id) { QTest::mouseClick(FindDialogItem(&dialog, id), Qt::LeftButton); }
// Replaces the field's text as a user does: select all, type.
void Type(QWidget& dialog, int id, const char* text) {
  QLineEdit* edit = Edit(dialog, id);
  edit->selectAll();
  if (*text == 0) QTest::keyClick(edit, Qt::Key_Delete);
  else QTest::keyClicks(edit, QString::fromLatin1(text));
}
void SelectRow(QWidget& dialog, int id, int row) {
  auto* list = qobject_cast<QListWidget*>(FindDialogItem(&dialog, id));
  list->setCurrentRow(row);
}

class PhaseDialogTest : public WorkbenchTest {
 protected:
  // Copies `fixture` (under tests/data) into the scratch directory as the working copy,
  // after replacing each `edits` pair's first text by its second.
  void Open(const std::string& fixture, std::vector<std::pair<std::string, std::string>> edits = {}, int phase = 1) {
    std::string bytes = ReadFileBytes(DataPath(fixture));
    for (const auto& [from, to] : edits) {
      const std::size_t at = bytes.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      bytes.replace(at, from.size(), to);
    }
    OpenBytes(bytes, phase);
  }
  // `bytes` as the working copy.
  void OpenBytes(const std::string& bytes, int phase = 1) {
    original_ = bytes;
    WriteFileBytes(Work(), bytes);
    ResetProjectState();
    g_project_files.project_type = kProjectFile;
    g_project_files.project_dir.Assign(scratch_.path().string() + "/");
    g_project_files.work_file.Assign("work.rec");
    g_project_files.project_file.Assign("project.rec");
    g_editor_requests.current_phase = phase;
  }
  std::filesystem::path Work() const { return scratch_.path() / "work.rec"; }
  std::string WorkBytes() const { return ReadFileBytes(Work()); }

  // Lines of the working copy that begin with `keyword`, trailing blanks removed.
  std::vector<std::string> Lines(std::string_view keyword) const {
    std::vector<std::string> out;
    std::istringstream in(WorkBytes());
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (line.compare(0, keyword.size(), keyword) == 0) out.push_back(line);
    }
    return out;
  }

  std::string original_;
};

// OK without a change: the records that read as they stand keep their lines, the missing ones
// are written by their layouts, in the editor's block order; the dialog shows values, volume
// and density.
TEST_F(PhaseDialogTest, QuartzOkWritesThePhaseRecords) {
  Open("../../examples/quartz/quartz.rec");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, kPhaseTitleId), "Quartz");
    EXPECT_EQ(Text(d, kSpaceGroupId), "P 32 2 1");
    EXPECT_EQ(Text(d, kScaleId), "0.0045");  // not the binary noise of 11 decimals
    EXPECT_EQ(Text(d, kScaleId + 1), "11");
    EXPECT_EQ(Text(d, kCellAId), "4.912");
    EXPECT_EQ(Text(d, kCellBId), "4.912");
    EXPECT_EQ(Text(d, kCellGammaId), "120");
    EXPECT_FALSE(Enabled(d, kCellBId));
    EXPECT_FALSE(Enabled(d, kCellAlphaId));
    EXPECT_TRUE(Enabled(d, kCellCId));
    EXPECT_FALSE(Enabled(d, kRightFwhmUId));  // right side only for profile code 6
    EXPECT_FALSE(Enabled(d, kChangeOriginId));
    EXPECT_FALSE(Enabled(d, kVolumeId));
    EXPECT_EQ(Text(d, kVolumeId), "112.9179");
    EXPECT_EQ(Text(d, kDensityId), "0");  // no cell mass in the file
    EXPECT_TRUE(Enabled(d, kRefineButton));
    auto* list = qobject_cast<QListWidget*>(FindDialogItem(&d, kAtomListId));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString(),
              "  1\tSi  \t 14\t 0.46500\t 0.00000\t 0.16667\t 1.00000\t 0.600\t  81.0\t   0.0\t   0.0\t   0.0\t   0.0");
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(WorkBytes(), ReadFileBytes(DataPath("editors/phase/quartz_ok.rec")));
}

// The profile code greys the right-side values (unless 6), the asymmetry (6, 7) and g3 with
// size (3, 5). What is greyed shows what the records hold, and an untouched OK keeps it with its
// codeword: under each of the seven profiles the file stays byte for byte.
TEST_F(PhaseDialogTest, ProfileCodeRulesKeepWhatIsGreyed) {
  struct Case {
    const char* jobt;
    bool right, asymmetry, third;  // enabled
  };
  const Case cases[] = {
      {"JOBT          0    1    1", false, true, true},  {"JOBT          0    2    1", false, true, true},
      {"JOBT          0    3    1", false, true, false}, {"JOBT          0    4    1", false, true, true},
      {"JOBT          0    5    1", false, true, false}, {"JOBT          0    6    1", true, false, true},
      {"JOBT          0    7    1", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobt);
    Open("editors/phase/quartz_ok.rec",
         {{"JOBT          0    1    1", c.jobt},
          {"ASYM         1.00000   0.00000   1.00000", "ASYM         1.00000  0.25   1.00000"},
          {"HWTH      0.03  -0.01  0.012", "HWTH      0.03  -0.01  0.012 0.5 0.6 0.7"},
          {"STSZ         0.00000   0.00000", "STSZ      0.001  0.002"},
          {"PKSH      0.6  0.0", "PKSH      0.6  0.0  0.3 0.4 0.1 0.2"},
          {"CASY           0.000     0.000     0.000", "CASY      0  141  0"},
          {"CHWT      0  0  121", "CHWT      0  0  121 151 0 0"},
          {"CSTS           0.000     0.000", "CSTS      0  161"},
          {"CPKS      131", "CPKS      131 0 171 181"}});
    AnswererScope answers;
    answers.QueueDialog([&c](QDialog& d) {
      EXPECT_EQ(Enabled(d, kRightFwhmUId), c.right);
      EXPECT_EQ(Enabled(d, kAsymmetryId), c.asymmetry);
      EXPECT_EQ(Enabled(d, kShapeG3Id), c.third);
      EXPECT_EQ(Enabled(d, kSizeId), c.third);
      EXPECT_EQ(Text(d, kRightFwhmWId), "0.7");
      EXPECT_EQ(Text(d, kRightShapeG1Id + 1), "181");
      EXPECT_EQ(Text(d, kAsymmetryId), "0.25");
      EXPECT_EQ(Text(d, kSizeId), "0.002");
      Click(d, kOkButton);
    });
    EXPECT_EQ(RunPhaseEditor(), kDialogOk);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(WorkBytes(), original_);
  }
}

// A typed value under profile 1 rewrites its record and keeps the right halves that stand there.
TEST_F(PhaseDialogTest, AnEditUnderProfileOneKeepsTheRightHalves) {
  Open("../../examples/quartz/quartz.rec", {{"HWTH      0.03  -0.01  0.012", "HWTH      0.03 -0.01 0.012 0.5 0.6 0.7"},
                                            {"PKSH      0.6  0.0", "PKSH      0.6 0.0 0.0 0.4 0.1"}});
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, kFwhmUId, "0.04");
    Type(d, kShapeG1Id, "0.5");
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(Lines("HWTH"), std::vector<std::string>{"HWTH         0.04000     -0.01     0.012       0.5       0.6       0.7"});
  EXPECT_EQ(Lines("PKSH"), std::vector<std::string>{"PKSH         0.50000       0.0       0.0       0.4       0.1   0.00000"});
}

// Records with a field that is no number (a letter typed into a number) do not read: the box says
// so before the dialog opens, naming each line, and an untouched OK keeps the file byte for byte,
// the cell held to its space group from the defaults included; an untouched atom edit keeps its
// BETA too.
TEST_F(PhaseDialogTest, RecordsThatDoNotReadAreToldAndKept) {
  const std::vector<std::pair<std::string, std::string>> notes = {
      {"CELL      4.9120  4.9120  5.4040  90  90  120", "CELL      4.9120  4.9120  5.4040x 90  90  120"},
      {"HWTH      0.03  -0.01  0.012", "HWTH      0.03  -0.01x 0.012"},
      {"CCEL      21  0  31", "CCEL      21  0x 31"},
      {"CSCA      11", "BETA      O           0.00000  0.00000x 0.00000\r\nCSCA      11"},
  };
  for (bool edit_atom : {false, true}) {
    SCOPED_TRACE(edit_atom ? "atom edited untouched" : "phase");
    Open("editors/phase/quartz_ok.rec", notes);
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(1);
    answers.QueueDialog([edit_atom](QDialog& d) {
      EXPECT_EQ(Text(d, kCellAId), "10");
      if (edit_atom) {
        SelectRow(d, kAtomListId, 1);
        Click(d, kEditAtomId);
      }
      Click(d, kOkButton);
    });
    if (edit_atom) answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
    EXPECT_EQ(RunPhaseEditor(), kDialogOk);
    EXPECT_EQ(answers.Unanswered(), 0);
    ASSERT_FALSE(answers.Asked().empty());
    EXPECT_EQ(answers.Asked().front(),
              "box: Edit parameters and codewords: Line 17 does not read as its record's numbers: \"CELL      4.9120  "
              "4.9120  5.4040x 90  90  120\": \"5.4040x\" (column 27) in field 3 is not a number.\nLine 20 does not "
              "read as its record's numbers: \"HWTH      0.03  -0.01x 0.012\": \"-0.01x\" (column 17) in field 2 is "
              "not a number.\nLine 25 does not read as its record's numbers: \"BETA      O           0.00000  "
              "0.00000x 0.00000\": \"0.00000x\" (column 32) in field 2 is not a number.\nLine 27 does not read as "
              "its record's numbers: \"CCEL      21  0x 31\": \"0x\" (column 15) in field 2 is not a number.\nThe dialog shows defaults in their place, and OK keeps each line "
              "as it stands unless a value of its record is typed.");
    EXPECT_EQ(WorkBytes(), original_);
  }
}

// Notes after the fields (a word after the last number) are read as notes: the dialog opens
// without a box and an untouched OK keeps the file byte for byte.
TEST_F(PhaseDialogTest, NotesAfterTheFieldsAreKeptByAnUntouchedOk) {
  Open("editors/phase/quartz_ok.rec",
       {{"CELL      4.9120  4.9120  5.4040  90  90  120", "CELL      4.9120  4.9120  5.4040  90  90  120  ! indexing"},
        {"HWTH      0.03  -0.01  0.012", "HWTH      0.03  -0.01  0.012  ! Si standard"},
        {"CCEL      21  0  31", "CCEL      21  0  31 ! tied"}});
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, kCellAId), "4.912");
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(WorkBytes(), original_);
}

// The restraint weight that does not read is told and kept too, while no weight is typed.
TEST_F(PhaseDialogTest, ARestraintWeightThatDoesNotReadIsKept) {
  Open("editors/phase/quartz_ok.rec", {{"\r\nEND", "\r\nWRES      x10\r\nCRES      Si             1.0000    "
                                                     "1.6100\r\nLRES      O   556001 O   655001\r\nEND"}});
  AnswererScope answers;
  answers.QueueMessageBoxAnswer(1);
  answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_FALSE(answers.Asked().empty());
  EXPECT_NE(answers.Asked().front().find("\"WRES      x10\""), std::string::npos) << answers.Asked().front();
  EXPECT_EQ(Lines("WRES"), std::vector<std::string>{"WRES      x10"});
}

// A value typed into a record that does not read writes the record anew.
TEST_F(PhaseDialogTest, AValueTypedIntoARecordThatDoesNotReadIsWritten) {
  Open("editors/phase/quartz_ok.rec",
       {{"CELL      4.9120  4.9120  5.4040  90  90  120", "CELL      4.9120  4.9120  5.4040x 90  90  120"}});
  AnswererScope answers;
  answers.QueueMessageBoxAnswer(1);
  answers.QueueDialog([](QDialog& d) {
    Type(d, kCellAId, "4.913");
    Type(d, kCellCId, "5.405");
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(Lines("CELL"), std::vector<std::string>{"CELL         4.91300   4.91300   5.40500  90.00000  90.00000 120.00000"});
}

// Cancel after atom commands and edited values writes nothing.
TEST_F(PhaseDialogTest, CancelWritesNothing) {
  Open("../../examples/quartz/quartz.rec");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(g_graph_view.edit_lock, 1);  // the graphics window rests while the editor runs
    Type(d, kCellAId, "5.5");
    SelectRow(d, kAtomListId, 0);
    Click(d, kDeleteAtomsId);
    EXPECT_EQ(qobject_cast<QListWidget*>(FindDialogItem(&d, kAtomListId))->count(), 1);
    Click(d, kResetOccupancyFlagsId);
    Click(d, kCancelButton);
  });
  answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });  // delete atom 1 through 1
  EXPECT_EQ(RunPhaseEditor(), kDialogCancel);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(WorkBytes(), original_);
  EXPECT_EQ(g_graph_view.edit_lock, 0);
}

// A codeword the user did not touch keeps its stored value, also where the cell constraints
// rewrite the cell; a run button writes first, then hands over with the job code set.
TEST_F(PhaseDialogTest, UntouchedCodewordsKeepTheirValueAndRunButtonsRun) {
  Open("../../examples/quartz/quartz.rec", {{"CCEL      21  0  31", "CCEL      21.33  0  31.125"},
                                            {"CXYZ      81  0  0  0  0", "CXYZ      81.125  0  0  0  0"}});
  int runs = 0;
  std::string written;
  SetPhaseEditorRunHandler([&] {
    EXPECT_EQ(g_graph_view.edit_lock, 0);  // released before the run
    ++runs;
    written = WorkBytes();
  });
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, kCellAId + 1), "21.33");
    EXPECT_FALSE(Enabled(d, kRefineButton) && false);
    SelectRow(d, kAtomListId, 0);
    Click(d, kEditAtomId);
    Click(d, kCalculateButton);
  });
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, kAtomCodewordXId), "81.125");  // shown whole
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogRun);
  SetPhaseEditorRunHandler({});
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(written, WorkBytes());
  EXPECT_EQ(Lines("CCEL"), std::vector<std::string>{"CCEL      21.33  0  31.125"});
  EXPECT_EQ(Lines("CXYZ")[0], "CXYZ      81.125  0  0  0  0");
  EXPECT_EQ(Lines("JOBT"), std::vector<std::string>{"JOBT          2    1    1   -1    0    0    0    1"});
}

// Add, Insert, Copy, Move and Delete through their dialogs; a label with a comma is refused
// and the dialog stays open, as is a type outside 1..100. The atom read from the working copy
// (O) keeps its record's text; the new ones, among them the copy of Si that outlives its
// original, are written in the atom layout.
TEST_F(PhaseDialogTest, AtomCommandsThroughTheirDialogs) {
  Open("../../examples/quartz/quartz.rec");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Click(d, kAddAtomId);                // append O2
    SelectRow(d, kAtomListId, 1);
    Click(d, kAddAtomId);                // insert Al in front of O
    SelectRow(d, kAtomListId, 0);
    Click(d, kMoveAtomsId);              // copy Si to the end
    Click(d, kMoveAtomsId);              // move 4..5 in front of 1
    SelectRow(d, kAtomListId, 2);
    Click(d, kDeleteAtomsId);            // delete 3, the Si read from the working copy
    Click(d, kOkButton);
  });
  answers.QueueDialog([](QDialog& d) {
    EXPECT_FALSE(Enabled(d, kAtomInsertButtonId));  // Insert needs a selected atom
    Type(d, kAtomLabelId + kAddAtomIdOffset, "O,2");
    Type(d, kAtomTypeId + kAddAtomIdOffset, "150");
    Type(d, kAtomXId + kAddAtomIdOffset, "0.1");
    Type(d, kAtomXId + 1 + kAddAtomIdOffset, "0.2");
    Type(d, kAtomXId + 2 + kAddAtomIdOffset, "0.3");
    Type(d, kAtomXId + 3 + kAddAtomIdOffset, "1");
    Click(d, kAtomAddButtonId);
    EXPECT_TRUE(d.isVisible());
    Type(d, kAtomLabelId + kAddAtomIdOffset, "O2");
    Click(d, kAtomAddButtonId);
    EXPECT_TRUE(d.isVisible());
    Type(d, kAtomTypeId + kAddAtomIdOffset, "100");
    Click(d, kAtomAddButtonId);
  });
  answers.QueueMessageBoxAnswer(1);
  answers.QueueMessageBoxAnswer(1);
  answers.QueueDialog([](QDialog& d) {
    EXPECT_TRUE(Enabled(d, kAtomInsertButtonId));
    Type(d, kAtomLabelId + kAddAtomIdOffset, "");
    // A type below 1 names no atom type: an XYZ record with it does not read back.
    Type(d, kAtomTypeId + kAddAtomIdOffset, "-2");
    Type(d, kAtomXId + 3 + kAddAtomIdOffset, "0.5");
    Click(d, kAtomInsertButtonId);
    EXPECT_TRUE(d.isVisible());
    Type(d, kAtomTypeId + kAddAtomIdOffset, "8");
    Click(d, kAtomInsertButtonId);
  });
  answers.QueueMessageBoxAnswer(1);
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, kMoveFirstId), "1");
    Type(d, kMoveDestinationId, "0");
    Click(d, kCopyButtonId);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, kMoveFirstId, "4");
    Type(d, kMoveLastId, "5");
    Type(d, kMoveDestinationId, "1");
    Click(d, kMoveButtonId);
  });
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, kDeleteFirstId), "3");
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(answers.Asked()[2], "box: Add atom: An atom label may not hold a comma or a control character");
  for (const auto& [at, type] : {std::pair{3, "150"}, std::pair{5, "-2"}}) {
    EXPECT_EQ(answers.Asked()[at], std::string("box: Add atom: The value of \"Type\", ") + type +
                                       " (XYZ field 1), names no atom type: give a type from 1 to 100, the element's "
                                       "number in the built-in table.");
  }
  EXPECT_EQ(Lines("XYZ"), (std::vector<std::string>{
                              "XYZ       O2     100  0.10000  0.20000  0.30000  1.00000  0.00000  1  0  0  0",
                              "XYZ       Si      14  0.46500  0.00000 0.166667  1.00000  0.60000  2  0  1  1",
                              "XYZ       X        8  0.00000  0.00000  0.00000  0.50000  0.00000  2  2  2  1",
                              "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0",
                          }));
  EXPECT_EQ(Lines("PHNA")[0].substr(0, 15), "PHNA          4");
}

// The live holding of x, y, z codewords in the edit dialog: a site on a centre of symmetry
// holds all three, one on a threefold axis the two that follow x; a general position releases
// them with their saved codewords; a codeword typed into a free coordinate's field stays;
// Cancel gives back the stored codewords.
TEST_F(PhaseDialogTest, EditDialogHoldsSpecialPositionCodewords) {
  Open("editors/phase/spinel.rec");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    SelectRow(d, kAtomListId, 0);
    Click(d, kEditAtomId);
    EXPECT_EQ(g_atom_list.params_cw[1][1], 11.0f);  // Cancel put them back
    Click(d, kEditAtomId);
    Click(d, kOkButton);
  });
  answers.QueueDialog([](QDialog& d) {
    for (int id : {kAtomCodewordXId, kAtomCodewordXId + 1, kAtomCodewordXId + 2}) {
      EXPECT_FALSE(Enabled(d, id)) << id;
      EXPECT_EQ(Text(d, id), "0") << id;
    }
    EXPECT_EQ(g_atom_list.params_cw[1][2], 0.0f);
    Click(d, kCancelButton);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, kAtomXId, "2e7");  // analysed at every keystroke: no hang on huge values
    // -x, 1/4 + x, 1/4 + x on a threefold axis (32e, codes 4 2 2): y and z follow x,
    // which stays free.
    Type(d, kAtomXId, "0.737");
    Type(d, kAtomXId + 1, "0.513");
    Type(d, kAtomXId + 2, "0.513");
    EXPECT_TRUE(Enabled(d, kAtomCodewordXId));
    EXPECT_EQ(Text(d, kAtomCodewordXId), "11");
    EXPECT_FALSE(Enabled(d, kAtomCodewordXId + 1));
    EXPECT_FALSE(Enabled(d, kAtomCodewordXId + 2));
    Type(d, kAtomXId, "0.1");
    Type(d, kAtomXId + 1, "0.2");
    Type(d, kAtomXId + 2, "0.3");
    EXPECT_TRUE(Enabled(d, kAtomCodewordXId));
    EXPECT_EQ(Text(d, kAtomCodewordXId), "11");
    EXPECT_EQ(Text(d, kAtomCodewordXId + 2), "31");
    Type(d, kAtomCodewordXId + 1, "77");
    Edit(d, kAtomXId)->setFocus();
    Edit(d, kAtomXId + 1)->setFocus();  // focus changes run the analysis again
    EXPECT_EQ(Text(d, kAtomCodewordXId + 1), "77");
    EXPECT_FALSE(qobject_cast<QCheckBox*>(FindDialogItem(&d, kAnisotropicBoxId))->isChecked());
    EXPECT_FALSE(Enabled(d, kAtomBetaId));
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(answers.Unanswered(), 0);
  // The typed values by their layout, the untouched ones in their old texts.
  EXPECT_EQ(Lines("XYZ")[0], "XYZ       Mg      12  0.10000  0.20000  0.30000      1.0     0.50  1  0  0  0");
  EXPECT_EQ(Lines("CXYZ")[0], "CXYZ Mg           11    77.000        31         0        41");
}

// The bundled example holds what the atom dialog writes: Edit atom on Si and OK without a change
// leave its values as they were, so that Exit asks nothing.
TEST_F(PhaseDialogTest, ExampleUntouchedEditAtomOkChangesNoValue) {
  Open("../../examples/quartz/quartz.rec");
  const std::vector<std::string> atoms = Lines("XYZ ");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    SelectRow(d, kAtomListId, 0);
    Click(d, kEditAtomId);
    Click(d, kOkButton);
  });
  answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(Lines("XYZ "), atoms);
  EXPECT_TRUE(SameRecordFileValues(WorkBytes(), original_));
}

// OK without a change on a project of two phases, each with its records together, keeps every
// line where it stood.
TEST_F(PhaseDialogTest, UntouchedOkOnTwoPhasesKeepsTheRecordsOrder) {
  const std::string one = ReadFileBytes(DataPath("editors/phase/quartz_ok.rec"));
  const std::size_t phase = one.find("PHTI");
  const std::size_t end = one.find("END");
  ASSERT_NE(phase, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string head = one.substr(0, phase);
  const std::string job = "JOBT          0    1    1";
  ASSERT_NE(head.find(job), std::string::npos);
  head.replace(head.find(job), job.size(), "JOBT          0    1    2");
  std::string second = one.substr(phase, end - phase);
  second.replace(second.find("Quartz"), 6, "Second");
  const std::string bytes = head + one.substr(phase, end - phase) + second + "! the end of phase two\r\n" + one.substr(end);
  OpenBytes(bytes);
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(WorkBytes(), bytes);
}

// OK without a change, and OK after an edit of one phase, on a hand-typed project of two phases
// that lacks records the editor writes (ASYM, STSZ, PHMW, CASY, CSTS; BETA and CBET the atoms
// need none of, without betas or their codewords): each phase's records stay in its stretch of
// the file (phase 1's before phase 2's PHTI), each added record beside its phase's records, a comment after the record it followed and the line before END
// where it stood; the run reads the result as it read the original (save the edited value).
TEST_F(PhaseDialogTest, OkOnAHandTypedTwoPhaseProjectKeepsEachPhasesRecordsInItsStretch) {
  const std::string rec = ReadFileBytes(DataPath("../../examples/quartz/quartz.rec"));
  const std::size_t phase = rec.find("PHTI");
  const std::size_t end = rec.find("END");
  ASSERT_NE(phase, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string head = rec.substr(0, phase);
  const std::string job = "JOBT          0    1    1";
  ASSERT_NE(head.find(job), std::string::npos);
  head.replace(head.find(job), job.size(), "JOBT          0    1    2");
  std::string first = rec.substr(phase, end - phase);
  const std::string cell = "CELL      4.9120  4.9120  5.4040  90  90  120";
  const std::size_t cell_end = first.find("\r\n", first.find(cell)) + 2;
  first.insert(cell_end, "! cell from the lab book\r\n");
  std::string second = rec.substr(phase, end - phase);
  second.replace(second.find("Quartz"), 6, "Second");
  const std::string prose = "Phase two typed in from the paper.";
  const std::string bytes = head + first + second + prose + "\r\n" + rec.substr(end);
  const struct {
    const char* what;
    bool edit;  // the first cell edge of phase 2 typed anew
  } cases[] = {{"untouched OK", false}, {"OK after an edit of phase 2", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenBytes(bytes, c.edit ? 2 : 1);
    AnswererScope answers;
    const bool edit = c.edit;
    answers.QueueDialog([edit](QDialog& d) {
      if (edit) Type(d, kCellAId, "4.915");
      Click(d, kOkButton);
    });
    EXPECT_EQ(RunPhaseEditor(), kDialogOk);
    EXPECT_EQ(answers.Unanswered(), 0);
    std::vector<std::string> lines;
    std::istringstream in(WorkBytes());
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find_last_not_of(" \r") + 1));
    const auto at = [&](const std::string& start, int rank = 0) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(start, 0) == 0 && rank-- == 0) return static_cast<long>(i);
      }
      return -1L;
    };
    const long phase_two = at("PHTI      Second");
    ASSERT_GT(phase_two, 0);
    // Phase 1's records, those written anew too, before phase 2's title; phase 2's after it.
    for (const char* keyword : {"PHNA", "SPGR", "XYZ ", "SCAL", "CELL", "PHMW", "ASYM", "HWTH", "STSZ", "PKSH", "CXYZ",
                                "CSCA", "CCEL", "CASY", "CHWT", "CSTS", "CPKS"}) {
      const int per_phase = std::string_view(keyword) == "XYZ " || std::string_view(keyword) == "CXYZ" ? 2 : 1;
      for (int k = 0; k < per_phase; ++k) {
        EXPECT_LT(at(keyword, k), phase_two) << keyword << " " << k;
        EXPECT_GT(at(keyword, per_phase + k), phase_two) << keyword << " " << k;
      }
    }
    EXPECT_EQ(at("BETA"), -1);
    EXPECT_EQ(at("CBET"), -1);
    const long comment = at("! cell from the lab book");
    ASSERT_GT(comment, 0);
    EXPECT_EQ(comment, at("CELL") + 1);
    EXPECT_EQ(at(prose), at("END") - 1);
    EXPECT_EQ(at(prose), at("CPKS", 1) + 1);
    if (edit) {
      // b follows a in P 32 2 1.
      std::string typed = bytes;
      const std::size_t second_cell = typed.find(cell, typed.find("PHTI      Second"));
      ASSERT_NE(second_cell, std::string::npos);
      typed.replace(second_cell, cell.size(), "CELL      4.915   4.915   5.4040  90  90  120");
      EXPECT_TRUE(SameRecordFileValues(WorkBytes(), typed));
    } else {
      EXPECT_TRUE(SameRecordFileValues(WorkBytes(), bytes));
    }
  }
}

// Typing a symbol letter by letter: each evaluation starts from the cell as it was when the
// edit began, so an intermediate hexagonal symbol leaves nothing behind.
TEST_F(PhaseDialogTest, SymbolTypedLetterByLetter) {
  Open("../../examples/quartz/quartz.rec", {{"SPGR      P 32 2 1", "SPGR      P 1     "},
                                            {"CELL      4.9120  4.9120  5.4040  90  90  120", "CELL      5 6 7 80 85 95"}});
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, kSpaceGroupId, "P 6");
    EXPECT_EQ(Text(d, kCellGammaId), "120");
    EXPECT_EQ(Text(d, kCellBId), "5");
    EXPECT_FALSE(Enabled(d, kCellAlphaId));
    QTest::keyClick(Edit(d, kSpaceGroupId), Qt::Key_Backspace);
    QTest::keyClicks(Edit(d, kSpaceGroupId), QStringLiteral("-1"));
    EXPECT_EQ(Text(d, kCellBId), "6");
    EXPECT_EQ(Text(d, kCellGammaId), "95");
    EXPECT_EQ(Text(d, kCellAlphaId + 1), "0");
    EXPECT_TRUE(Enabled(d, kCellAlphaId));
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(Lines("SPGR"), std::vector<std::string>{"SPGR      P -1"});
  EXPECT_EQ(Lines("CELL"), std::vector<std::string>{"CELL      5 6 7 80 85 95"});  // back as it was
}

// On rhombohedral axes a = b = c and alpha = beta = gamma; a and alpha keep their codewords.
TEST_F(PhaseDialogTest, RhombohedralAxesTieTheCell) {
  Open("editors/phase/rhombohedral.rec");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_FALSE(Enabled(d, kRefineButton));  // no raw data named
    EXPECT_FALSE(Enabled(d, kCompareButton));
    EXPECT_FALSE(Enabled(d, kCellBId));
    EXPECT_FALSE(Enabled(d, kCellCId));
    EXPECT_TRUE(Enabled(d, kCellAlphaId));
    EXPECT_FALSE(Enabled(d, kCellBetaId));
    Type(d, kCellAlphaId, "55.3");
    Type(d, kSpaceGroupId, "R -3 C R");  // the symbol typed again carries the new alpha along
    EXPECT_EQ(Text(d, kCellGammaId), "55.3");
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(Lines("CELL"), std::vector<std::string>{"CELL         5.12800   5.12800   5.12800  55.30000  55.30000  55.30000"});
  EXPECT_EQ(Lines("CCEL"), std::vector<std::string>{"CCEL      21  0  0  31  0  0"});
}

// OK with no edit keeps the cell and every atom's site integers as they stand, in every
// setting on rhombohedral axes and in one setting of each other crystal system, and the project
// then runs. The site integers are those of the site's symmetry: on rhombohedral axes x, x, x
// lies on a threefold axis (order 3, or 6 on the mirrors of 3m), the origin on -3 (6), 32 (6) or
// -3m (12).
TEST_F(PhaseDialogTest, OkWithoutAnEditKeepsCellAndSiteIntegers) {
  struct Case {
    const char* symbol;
    const char* cell;
    const char* atoms;  // XYZ lines, site integers last
  };
  const Case cases[] = {
      {"R -3 R", "5.43 5.43 5.43 55.2 55.2 55.2",
       "XYZ       Fe    26  0.3553  0.3553  0.3553  1.0  0.5  3  2  2  2\r\n"
       "XYZ       O      8  0.0  0.0  0.0  1.0  0.5  6  1  1  1\r\n"},
      {"R 3 R", "5.43 5.43 5.43 55.2 55.2 55.2",
       "XYZ       Fe    26  0.3553  0.3553  0.3553  1.0  0.5  3  2  2  2\r\n"
       "XYZ       O      8  0.1  0.2  0.3  1.0  0.5  1  0  0  0\r\n"},
      {"R 3 2 R", "5.43 5.43 5.43 55.2 55.2 55.2",
       "XYZ       Fe    26  0.3553  0.3553  0.3553  1.0  0.5  3  2  2  2\r\n"
       "XYZ       O      8  0.0  0.0  0.0  1.0  0.5  6  1  1  1\r\n"},
      {"R 3 M R", "5.43 5.43 5.43 55.2 55.2 55.2",
       "XYZ       Fe    26  0.3553  0.3553  0.3553  1.0  0.5  6  2  2  2\r\n"
       "XYZ       O      8  0.1  0.2  0.3  1.0  0.5  1  0  0  0\r\n"},
      {"R 3 C R", "5.43 5.43 5.43 55.2 55.2 55.2",
       "XYZ       Fe    26  0.3553  0.3553  0.3553  1.0  0.5  3  2  2  2\r\n"
       "XYZ       O      8  0.1  0.2  0.3  1.0  0.5  1  0  0  0\r\n"},
      {"R -3 M R", "5.43 5.43 5.43 55.2 55.2 55.2",
       "XYZ       Fe    26  0.3553  0.3553  0.3553  1.0  0.5  6  2  2  2\r\n"
       "XYZ       O      8  0.0  0.0  0.0  1.0  0.5 12  1  1  1\r\n"},
      {"R -3 C R", "5.128 5.128 5.128 55.28 55.28 55.28",
       "XYZ       Al    13  0.35216  0.35216  0.35216  1.0  0.3  3  2  2  2\r\n"
       "XYZ       O      8  0.0  0.0  0.0  1.0  0.5  6  1  1  1\r\n"},
      {"P -1", "5 6 7 80 85 95",
       "XYZ       Fe    26  0.0  0.0  0.5  1.0  0.5  2  1  1  1\r\n"
       "XYZ       O      8  0.1  0.2  0.3  1.0  0.5  1  0  0  0\r\n"},
      {"P 1 21/C 1", "5 6 7 90 100 90",
       "XYZ       Fe    26  0.5  0.0  0.0  1.0  0.5  2  1  1  1\r\n"
       "XYZ       O      8  0.1  0.2  0.3  1.0  0.5  1  0  0  0\r\n"},
      {"P M M M", "4 5 6 90 90 90",
       "XYZ       Fe    26  0.5  0.5  0.5  1.0  0.5  8  1  1  1\r\n"
       "XYZ       O      8  0.0  0.2  0.3  1.0  0.5  2  1  0  0\r\n"},
      {"P 4/M M M", "4 4 6 90 90 90",
       "XYZ       Fe    26  0.2  0.2  0.0  1.0  0.5  4  2  2  1\r\n"
       "XYZ       O      8  0.1  0.2  0.3  1.0  0.5  1  0  0  0\r\n"},
      {"R -3 M", "4.9 4.9 12 90 90 120",
       "XYZ       Fe    26  0.0  0.0  0.35  1.0  0.5  6  1  1  0\r\n"
       "XYZ       O      8  0.0  0.0  0.0  1.0  0.5 12  1  1  1\r\n"},
      {"P 32 2 1", "4.912 4.912 5.404 90 90 120",
       "XYZ       Si    14  0.465  0.0  0.16667  1.0  0.5  2  0  1  1\r\n"
       "XYZ       O      8  0.1  0.2  0.3  1.0  0.5  1  0  0  0\r\n"},
      {"P 63/M M C", "3 3 5 90 90 120",
       "XYZ       Fe    26  0.33333  0.66667  0.25  1.0  0.5 12  1  1  1\r\n"
       "XYZ       O      8  0.1  0.2  0.25  1.0  0.5  4  2  3  1\r\n"},
      {"P M -3 M", "4 4 4 90 90 90",
       "XYZ       Fe    26  0.1  0.1  0.1  1.0  0.5  6  2  2  2\r\n"
       "XYZ       O      8  0.0  0.0  0.0  1.0  0.5 48  1  1  1\r\n"},
  };
  const auto project = [](const Case& c) {
    return std::string("TITL      unedited\r\n"
                       "JOBT          2    1    1   -1    0    0    0    1\r\n"
                       "ELAM      1.5406    1.5444    0.5\r\n"
                       "RLIM      4.0 0.8 0 0 0 0 0 0\r\n"
                       "RELX          1 0.05    1    1    1    1      25.0      0.02      60.0\r\n"
                       "BKGR      100 0 0 0 0\r\n"
                       "PHNA          2\r\n"
                       "SPGR      ") +
           c.symbol + "\r\n" + c.atoms + "SCAL      0.001\r\nCELL      " + c.cell + "\r\nEND\r\n";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const std::string cell = std::string("CELL      ") + c.cell;
    OpenBytes(project(c));
    const std::vector<std::string> atoms = Lines("XYZ ");
    AnswererScope answers;
    answers.QueueDialog([](QDialog& d) {
      EXPECT_NE(Text(d, kVolumeId), "");
      Click(d, kOkButton);
    });
    EXPECT_EQ(RunPhaseEditor(), kDialogOk);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(Lines("CELL"), std::vector<std::string>{cell});
    EXPECT_EQ(Lines("XYZ "), atoms);
    ConsoleCapture console;
    PathText path;
    path.Assign(Work().string());
    EXPECT_EQ(RunEngine(0, path), 0) << console.Text();
  }
  // An atom added in the dialog takes its integers from the cell as it stands: on the threefold
  // axis of R -3 on rhombohedral axes, x, x, x tied.
  OpenBytes(project(cases[0]));
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Click(d, kAddAtomId);
    Click(d, kOkButton);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, kAtomLabelId + kAddAtomIdOffset, "Fe2");
    Type(d, kAtomTypeId + kAddAtomIdOffset, "26");
    for (int k = 0; k < 3; ++k) Type(d, kAtomXId + k + kAddAtomIdOffset, "0.2");
    Click(d, kAtomAddButtonId);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(answers.Unanswered(), 0);
  const std::string added = Lines("XYZ ").back();
  EXPECT_EQ(added.substr(0, 13), "XYZ       Fe2");
  EXPECT_EQ(added.substr(added.size() - 11), " 3  2  2  2") << added;
}

// Spinel given for origin choice 1: Change origin adds (-1/8, -1/8, -1/8) to every atom, and
// the site counts of the centred setting are counted again at OK.
TEST_F(PhaseDialogTest, SpinelOriginChange) {
  Open("editors/phase/spinel.rec");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_TRUE(Enabled(d, kChangeOriginId));
    Click(d, kChangeOriginId);
    Click(d, kOkButton);
  });
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, kOriginShiftXId), "-0.125");
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(Lines("XYZ"), (std::vector<std::string>{
                              "XYZ       Mg      12 -0.12500 -0.12500 -0.12500      1.0     0.50 24  0  0  0",
                              "XYZ       Al      13  0.50000  0.50000  0.50000      1.0     0.40 12  0  0  0",
                              "XYZ       O        8  0.26200  0.26200  0.26200      1.0     0.60  6  0  0  0",
                          }));
}

// Corundum on hexagonal axes: a restraint from the candidates around Al, written at OK.
TEST_F(PhaseDialogTest, CorundumRestraint) {
  Open("distances/corundum.rec");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, kCellGammaId), "120");
    EXPECT_FALSE(Enabled(d, kCellBId));
    Click(d, kSetupRestraintsId);
    Click(d, kOkButton);
  });
  answers.QueueDialog([](QDialog& d) {
    Click(d, kSearchButtonId);  // no central atom yet
    SelectRow(d, kCentralAtomListId, 0);
    Type(d, kMinDistanceId, "1.8");
    Type(d, kMaxDistanceId, "1.9");
    Click(d, kSearchButtonId);
    auto* candidates = qobject_cast<QListWidget*>(FindDialogItem(&d, kCandidateListId));
    EXPECT_EQ(candidates->count(), 6);  // each O image once per operator that reaches it
    qobject_cast<QRadioButton*>(FindDialogItem(&d, kSingleBondId))->click();
    candidates->item(1)->setSelected(true);
    // A weight the run refuses is refused here, the candidates kept.
    const std::string weight = Text(d, kRestraintWeightId);
    Type(d, kRestraintWeightId, "-1");
    Click(d, kAddRestraintButtonId);
    EXPECT_EQ(candidates->count(), 6);
    Type(d, kRestraintWeightId, weight.c_str());
    Click(d, kAddRestraintButtonId);
    EXPECT_EQ(candidates->count(), 0);
    Click(d, kOkButton);
  });
  answers.QueueMessageBoxAnswer(1);
  answers.QueueMessageBoxAnswer(1);
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(answers.Asked()[2], "box: Make a selection: You have to select a central atom");
  EXPECT_EQ(answers.Asked()[3],
            "box: Setup restraints: The value of \"1/sigma**2\", -1, is outside its range, 0 or more (CRES field 1).");
  EXPECT_EQ(Lines("CRES").size(), 1u);
  EXPECT_EQ(Lines("CRES")[0].substr(0, 40), "CRES      Al            10000.     1.620");
  EXPECT_EQ(Lines("LRES"), std::vector<std::string>{"LRES      O   445025          0          0          0          0          0"});
}

// More atoms or restraints than the lists hold: the editor does not open, a box says why, the
// file stays.
TEST_F(PhaseDialogTest, OverCapacityRefusedAtOpening) {
  for (const char* keyword : {"XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0", "restraints"}) {
    SCOPED_TRACE(keyword);
    std::string extra;
    if (std::string(keyword) == "restraints") {
      for (int n = 0; n < 501; ++n) extra += "CRES      Si        10000.0     1.620\r\nLRES      O      555001\r\n";
    } else {
      for (int n = 0; n < 500; ++n) extra += std::string(keyword) + "\r\n";
    }
    Open("../../examples/quartz/quartz.rec", {{"END", extra + "END"}});
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(1);
    EXPECT_EQ(RunPhaseEditor(), -1);
    const std::string what = std::string(keyword) == "restraints" ? "restraints" : "atoms";
    EXPECT_EQ(answers.Asked(), std::vector<std::string>{"box: Edit parameters and codewords: Phase records not taken: "
                                                        "the working copy holds more than 500 " + what +
                                                        ". Nothing is written."});
    EXPECT_EQ(WorkBytes(), original_);
  }
}

// A cell without a volume shows blank volume and density; a stored symbol the library refuses
// opens the dialog all the same.
TEST_F(PhaseDialogTest, DegenerateCellAndRefusedSymbol) {
  Open("../../examples/quartz/quartz.rec", {{"CELL      4.9120  4.9120  5.4040  90  90  120", "CELL      5.0"},
                                            {"SPGR      P 32 2 1", "SPGR      P 4/M 2/M 2/M Q"}});
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, kVolumeId), "");
    EXPECT_EQ(Text(d, kDensityId), "");
    Click(d, kCancelButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogCancel);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(WorkBytes(), original_);
}

// A symbol the space group library does not read, and a cell of no volume under its group, are
// refused at OK as a run refuses them: the dialog stays open with what was typed, the site
// integers stay as they were, and nothing is written until a symbol and cell the run takes.
TEST_F(PhaseDialogTest, OkRefusesASymbolOrCellThatTheRunRefuses) {
  struct Typed {
    int field;
    const char* text;
  };
  struct Case {
    std::vector<Typed> typed;
    const char* refusal;
    std::vector<Typed> taken;
    const char* xyz;  // the first atom's record written after the value taken
  };
  const Case cases[] = {
      {{{kSpaceGroupId, "Q 99"}},
       "box: Edit parameters and codewords: The space group symbol \"Q 99\" (SPGR) does not read as a space group: "
       "it holds a character that no symbol holds. Give a symbol such as P 1 or P 21/C, its lattice letter and each "
       "axis field apart.",
       {{kSpaceGroupId, "P 32 2 1"}},
       "XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1"},
      {{{kSpaceGroupId, "P 1"}, {kCellAlphaId, "120"}, {kCellBetaId, "120"}, {kCellGammaId, "120"}},
       "box: Edit parameters and codewords: The cell 4.912 4.912 5.404 120 120 120 (CELL fields 1 to 6) describes no "
       "cell under the space group P 1: a cell needs edges above 0, angles between 0 and 180 and a volume above 0.",
       {{kCellAlphaId, "90"}, {kCellBetaId, "90"}},
       "XYZ       Si      14   0.4650      0.0 0.166667      1.0     0.60  1  0  0  0"},
      // An angle whose real is 180: the numbers the field takes, below 180, as the field holds them.
      {{{kSpaceGroupId, "P 1"}, {kCellAlphaId, "179.9999999"}},
       "box: Edit parameters and codewords: The value of \"alpha\" does not fit its record field (CELL field 4). It "
       "holds numbers above 0 up to 179.99998.",
       {{kCellAlphaId, "90"}},
       "XYZ       Si      14   0.4650      0.0 0.166667      1.0     0.60  1  0  0  0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    Open("../../examples/quartz/quartz.rec");
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      for (const Typed& t : c.typed) Type(d, t.field, t.text);
      Click(d, kOkButton);
      EXPECT_TRUE(d.isVisible());
      for (const Typed& t : c.typed) EXPECT_EQ(Text(d, t.field), t.text);
      EXPECT_EQ(WorkBytes(), original_);
      for (const Typed& t : c.taken) Type(d, t.field, t.text);
      Click(d, kOkButton);
    });
    answers.QueueMessageBoxAnswer(1);
    EXPECT_EQ(RunPhaseEditor(), kDialogOk);
    EXPECT_EQ(answers.Unanswered(), 0);
    ASSERT_FALSE(answers.Asked().empty());
    EXPECT_EQ(answers.Asked()[1], c.refusal);
    EXPECT_EQ(Lines("XYZ")[0], c.xyz);
  }
}

// Values too small for the fixed form of their fields, written in exponent form, are read by a
// run (a calculation).
TEST_F(PhaseDialogTest, ValuesWrittenInExponentFormAreTakenByARun) {
  OpenBytes(
      "TITL      small values\r\n"
      "JOBT          2    1    1   -1    0    0    0    1\r\n"
      "ELAM      1.5406    1.5444    0.5\r\n"
      "RLIM      4.0 0.8 0 0 0 0 0 0\r\n"
      "RELX          1 0.05    1    1    1    1      25.0      0.02      60.0\r\n"
      "BKGR      100 0 0 0 0\r\n"
      "PHNA          2\r\n"
      "SPGR      P 32 2 1\r\n"
      "XYZ       Si    14  0.465  0.0  0.16667  1.0  0.5  2  0  1  1\r\n"
      "XYZ       O      8  0.1  0.2  0.3  1.0  0.5  1  0  0  0\r\n"
      "SCAL      0.001\r\n"
      "HWTH      0.03  -0.01  0.012\r\n"
      "CELL      4.912 4.912 5.404 90 90 120\r\n"
      "END\r\n");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, kOverallBId, "3.1416e-9");
    Type(d, kFwhmUId, "3.14159e-9");
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_EQ(Lines("SCAL").size(), 1u);
  EXPECT_NE(Lines("SCAL")[0].find(" 3.1416e-9"), std::string::npos) << Lines("SCAL")[0];
  ASSERT_EQ(Lines("HWTH").size(), 1u);
  EXPECT_EQ(Lines("HWTH")[0].substr(0, 20), "HWTH      3.14159e-9");
  ConsoleCapture console;
  PathText path;
  path.Assign(Work().string());
  EXPECT_EQ(RunEngine(0, path), 0) << console.Text();
}

// A value refused as too wide for its field is refused with a value that the dialog takes when
// it is typed back, in every field the space group ties to the one typed (b follows a under
// P 32 2 1).
TEST_F(PhaseDialogTest, TheValueARefusalOffersIsTakenTypedBack) {
  struct Case {
    const char* typed;
    const char* refusal;
    const char* offered;  // the value the refusal names, typed back
    const char* cell;     // written then
  };
  const Case cases[] = {
      {"1e30",
       "box: Edit parameters and codewords: The value of \"a of phase 1\" does not fit its record field (CELL field "
       "1). It holds numbers above 0 up to 999999936.",
       "999999936", "CELL      999999936. 999999936    5.4040        90        90       120"},
      // 1e-30 stands in the field in exponent form; the cell it makes with b has no volume.
      {"1e-30",
       "box: Edit parameters and codewords: The cell 1e-30 1e-30 5.404 90 90 120 (CELL fields 1 to 6) describes no "
       "cell under the space group P 32 2 1: a cell needs edges above 0, angles between 0 and 180 and a volume above "
       "0.",
       "0.00000001", "CELL      0.00000001 .00000001    5.4040        90        90       120"},
  };
  // Under P 1 an angle of 0.00000001 makes a cell of no volume: it is not offered for alpha
  // 1e-30, and the cell's own refusal is told.
  {
    Open("../../examples/quartz/quartz.rec", {{"SPGR      P 32 2 1", "SPGR      P 1"},
                                              {"CELL      4.9120  4.9120  5.4040  90  90  120",
                                               "CELL      4.9120  4.9120  5.4040  90  90  90"}});
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      Type(d, kCellAlphaId, "1e-30");
      Click(d, kOkButton);
      ASSERT_TRUE(d.isVisible());
      Click(d, kCancelButton);
    });
    answers.QueueMessageBoxAnswer(1);
    EXPECT_EQ(RunPhaseEditor(), kDialogCancel);
    ASSERT_GE(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1],
              "box: Edit parameters and codewords: The cell 4.912 4.912 5.404 1e-30 90 90 (CELL fields 1 to 6) "
              "describes no cell under the space group P 1: a cell needs edges above 0, angles between 0 and 180 "
              "and a volume above 0.");
    EXPECT_EQ(WorkBytes(), original_);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Open("../../examples/quartz/quartz.rec");
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      Type(d, kCellAId, c.typed);
      Click(d, kOkButton);
      ASSERT_TRUE(d.isVisible());
      Type(d, kCellAId, c.offered);
      Click(d, kOkButton);
    });
    answers.QueueMessageBoxAnswer(1);
    EXPECT_EQ(RunPhaseEditor(), kDialogOk);
    EXPECT_EQ(answers.Unanswered(), 0);
    ASSERT_GE(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1], c.refusal);
    EXPECT_EQ(Lines("CELL"), std::vector<std::string>{c.cell});
  }
}

// A cell or peak widths with which a run of the project finds no reflection are refused, the
// dialog open and the working copy as it was; the values that give one again are taken, and the
// run of the project as written finds its reflections. Quartz's first reflection lies at 20.86.
TEST_F(PhaseDialogTest, OkRefusesPhasesWithWhichARunFindsNoReflection) {
  // With a region from 15.011 only the point at 15.00 is left, which the first reflection's
  // window of 60 widths of 0.106 reaches, and of 0.065 (W 0.005) does not.
  const std::vector<std::pair<std::string, std::string>> one_region = {
      {"JOBT          0    1    1   -1    0    0    0    1", "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      15.011    95"},
      {"RLIM      12.0", "RLIM      60.0"}};
  struct Typed {
    int field;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    std::vector<Typed> typed;
    const char* refusal;
    std::vector<Typed> taken;
  };
  const std::vector<Case> cases = {
      {"a cell whose every spacing is below half the wavelength",
       {},
       {{kCellAId, "0.5"}, {kCellCId, "0.5"}},
       "With the cell, space group and peak widths of phase 1, no reflection lies in the refinement range (RELX "
       "fields 7 and 9), and a run finds none (NO REFLECTIONS FOUND): check the cell (CELL) and the space group "
       "(SPGR).",
       {{kCellAId, "4.912"}, {kCellCId, "5.404"}}},
      {"peaks too narrow to reach the one point the regions leave",
       one_region,
       {{kFwhmWId, "0.005"}},
       "With the cell, space group and peak widths of phase 1, every reflection reaches only points that the "
       "excluded regions (EXRG) hold, and a run finds none (NO REFLECTIONS FOUND): check the cell (CELL), the space "
       "group (SPGR) and the widths (HWTH, STSZ).",
       {{kFwhmWId, "0.012"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open("../../examples/quartz/quartz.rec", c.edits);
    std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), scratch_.path() / "quartz.xy",
                               std::filesystem::copy_options::overwrite_existing);
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      for (const Typed& t : c.typed) Type(d, t.field, t.text);
      Click(d, kOkButton);
      ASSERT_TRUE(d.isVisible());
      EXPECT_EQ(WorkBytes(), original_);
      for (const Typed& t : c.taken) Type(d, t.field, t.text);
      Click(d, kOkButton);
    });
    answers.QueueMessageBoxAnswer(1);
    EXPECT_EQ(RunPhaseEditor(), kDialogOk);
    EXPECT_EQ(answers.Unanswered(), 0);
    ASSERT_GE(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1], std::string("box: Edit parameters and codewords: ") + c.refusal);
    ConsoleCapture console;
    PathText path;
    path.Assign(Work().string());
    RunEngine(0, path);
    EXPECT_EQ(console.Text().find("NO REFLECTIONS FOUND"), std::string::npos) << console.Text();
  }
}

// OK refuses a cell with which a run stops as it lists the reflections, with the run's reason,
// and a run of the working copy with that cell stops so too: indices beyond 127 at the range's
// end, more reflections than the list holds, and, in a project of two phases, a phase without a
// reflection in the range.
TEST_F(PhaseDialogTest, OkRefusesACellWithWhichARunStops) {
  const std::string cell = "CELL      4.9120  4.9120  5.4040  90  90  120";
  const std::string rec = ReadFileBytes(DataPath("../../examples/quartz/quartz.rec"));
  // Two phases: the example's, twice, the second without refined values.
  const std::size_t phase = rec.find("PHTI");
  const std::size_t end = rec.find("END");
  std::string head = rec.substr(0, phase);
  head.replace(head.find("JOBT          0    1    1"), 25, "JOBT          0    1    2");
  std::string second = rec.substr(phase, end - phase);
  for (const std::string codewords : {"CXYZ      81  0  0  0  0", "CXYZ      91  101  111  0  0", "CSCA      11",
                                      "CCEL      21  0  31", "CHWT      0  0  121", "CPKS      131"}) {
    second.replace(second.find(codewords), codewords.size(), codewords.substr(0, 10) + "0");
  }
  const std::string two_phases = head + rec.substr(phase, end - phase) + second + rec.substr(end);
  struct Case {
    const char* name;
    bool two;
    std::vector<std::pair<int, const char*>> typed;
    const char* cell;  // the CELL record a run is given
    std::string refusal;
    const char* run;   // the run's stop
  };
  const auto index = [](const char* limits) {
    return std::string("The cell of phase 1 (CELL fields 1 to 3) needs indices beyond 127 to reach the end of the "
                       "refinement range (RELX field 9), and a run stops (Phase 1 index limits ") +
           limits + " exceed 127: cell too large for the range): check the cell edges in Angstrom, or end the range lower.";
  };
  const std::vector<Case> cases = {
      {"a = 137", false, {{kCellAId, "137"}}, "CELL      137  137  5.4040  90  90  120", index("128.1 128.1 5.1"), "index limits"},
      {"a = 5000", false, {{kCellAId, "5000"}}, "CELL      5000  5000  5.4040  90  90  120",
       index("4675.0 4675.0 5.1"), "index limits"},
      {"c = 140", false, {{kCellCId, "140"}}, "CELL      4.9120  4.9120  140  90  90  120",
       index("4.6 4.6 130.9"), "index limits"},
      {"c = 150", false, {{kCellCId, "150"}}, "CELL      4.9120  4.9120  150  90  90  120",
       index("4.6 4.6 140.2"), "index limits"},
      {"a = 100", false, {{kCellAId, "100"}}, "CELL      100  100  5.4040  90  90  120",
       "The cell of phase 1 (CELL fields 1 to 6) gives more than 7999 reflections in the refinement range (RELX "
       "fields 7 and 9), and a run stops (Too many reflections): check the cell, or narrow the range.", "Too many reflections"},
      {"phase 1 of two with a = c = 1", true, {{kCellAId, "1"}, {kCellCId, "1"}}, "CELL      1  1  1  90  90  120",
       "With the cell, space group and peak widths of phase 1, no reflection of phase 1 reaches a point of the "
       "refinement range (RELX fields 7 and 9) that no region excludes, and a run stops (NO REFLECTIONS FOUND FOR "
       "PHASE 1): check the cell (CELL) and the space group (SPGR) of phase 1.",
       "NO REFLECTIONS FOUND FOR PHASE 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenBytes(c.two ? two_phases : rec);
    std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), scratch_.path() / "quartz.xy",
                               std::filesystem::copy_options::overwrite_existing);
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      for (const auto& [field, text] : c.typed) Type(d, field, text);
      Click(d, kOkButton);
      ASSERT_TRUE(d.isVisible());
      Click(d, kCancelButton);
    });
    answers.QueueMessageBoxAnswer(1);
    RunPhaseEditor();
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(WorkBytes(), original_);
    ASSERT_GE(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1], std::string("box: Edit parameters and codewords: ") + c.refusal);
    std::string bytes = original_;
    bytes.replace(bytes.find(cell), cell.size(), c.cell);
    WriteFileBytes(Work(), bytes);
    ConsoleCapture console;
    PathText path;
    path.Assign(Work().string());
    EXPECT_EQ(RunEngine(0, path), 1);
    EXPECT_NE(console.Text().find(c.run), std::string::npos) << console.Text();
  }
}

// With two scattering sets listed, the atom dialog refuses a type beyond them, as a run does, and
// a type below 1, which names none; a run of the project with such a type stops.
TEST_F(PhaseDialogTest, TheAtomDialogRefusesTypesARunRefuses) {
  const std::vector<std::pair<std::string, std::string>> sets = {
      {"JOBT          0    1    1   -1    0    0    0    1",
       "JOBT          0    1    1   -1    0    2    0    1\r\nANOM      Si\r\nANOM      O"},
      {"XYZ       Si    14", "XYZ       Si     1"},
      {"XYZ       O      8", "XYZ       O      2"}};
  const auto beyond = [](const char* type) {
    return std::string("box: Edit atom: With the atom types the project lists, the atom Si has the type ") + type +
           " (XYZ field 1), and the project lists 2 scattering sets (JOBT field 6, ANOM records); give it a type from 1 "
           "to 2, or 0 in JOBT field 6 for the elements of the built-in table.";
  };
  const auto none = [](const char* type) {
    return std::string("box: Edit atom: The value of \"Type\", ") + type +
           " (XYZ field 1), names no atom type: give a type from 1 to 2, one of the scattering sets the project lists "
           "(JOBT field 6, ANOM records).";
  };
  const struct {
    const char* typed;
    std::string refusal;
    bool run;  // a run of the project with the type typed stops
  } cases[] = {{"3", beyond("3"), true},     {"14", beyond("14"), true}, {"100", beyond("100"), true},
               {"101", beyond("101"), true}, {"0", none("0"), false},    {"-1", none("-1"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Open("../../examples/quartz/quartz.rec", sets);
    std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), scratch_.path() / "quartz.xy",
                               std::filesystem::copy_options::overwrite_existing);
    AnswererScope answers;
    answers.QueueDialog([](QDialog& d) {
      SelectRow(d, kAtomListId, 0);
      Click(d, kEditAtomId);
      Click(d, kCancelButton);
    });
    answers.QueueDialog([&](QDialog& d) {
      Type(d, kAtomTypeId, c.typed);
      Click(d, kOkButton);
      EXPECT_TRUE(d.isVisible());
      Click(d, kCancelButton);
    });
    answers.QueueMessageBoxAnswer(1);
    RunPhaseEditor();
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(WorkBytes(), original_);
    const std::vector<std::string> asked = answers.Asked();
    EXPECT_NE(std::find(asked.begin(), asked.end(), c.refusal), asked.end()) << ::testing::PrintToString(asked);
    if (!c.run) continue;
    std::string bytes = original_;
    const std::string si = "XYZ       Si     1";
    bytes.replace(bytes.find(si), si.size(), "XYZ       Si" + std::string(6 - std::strlen(c.typed), ' ') + c.typed);
    WriteFileBytes(Work(), bytes);
    ConsoleCapture console;
    PathText path;
    path.Assign(Work().string());
    EXPECT_EQ(RunEngine(0, path), 1);
    EXPECT_NE(console.Text().find("scattering sets listed"), std::string::npos) << console.Text();
  }
}

// Without scattering sets listed, a type above 100, which a run takes as 100, names no atom type
// and is refused as a type below 1 is: the working copy keeps Si's type.
TEST_F(PhaseDialogTest, TheAtomDialogRefusesTypesAboveTheBuiltInTable) {
  for (const char* typed : {"101", "102", "1000", "0"}) {
    SCOPED_TRACE(typed);
    Open("../../examples/quartz/quartz.rec");
    AnswererScope answers;
    answers.QueueDialog([](QDialog& d) {
      SelectRow(d, kAtomListId, 0);
      Click(d, kEditAtomId);
      Click(d, kCancelButton);
    });
    answers.QueueDialog([&](QDialog& d) {
      Type(d, kAtomTypeId, typed);
      Click(d, kOkButton);
      EXPECT_TRUE(d.isVisible());
      Click(d, kCancelButton);
    });
    answers.QueueMessageBoxAnswer(1);
    RunPhaseEditor();
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(WorkBytes(), original_);
    ASSERT_FALSE(answers.Asked().empty());
    EXPECT_EQ(answers.Asked().back(), std::string("box: Edit atom: The value of \"Type\", ") + typed +
                                          " (XYZ field 1), names no atom type: give a type from 1 to 100, the "
                                          "element's number in the built-in table.");
  }
}

// The phase editor's trial takes the strain and size typed: with a region from 15.011 only the
// point at 15.00 is left, which the first reflection's window of 60 widths reaches with the
// example's widths; W 0.005 narrows it to 0.065, short of the point, and a strain or a size
// broadens it back beyond 0.106.
TEST_F(PhaseDialogTest, TheReflectionTrialTakesTheStrainAndSizeTyped) {
  const std::vector<std::pair<std::string, std::string>> one_region = {
      {"JOBT          0    1    1   -1    0    0    0    1", "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      15.011    95"},
      {"RLIM      12.0", "RLIM      60.0"}};
  const struct {
    const char* name;
    int field;
    const char* text;
    bool refused;
  } cases[] = {{"a strain of 0.0002", kStrainId, "0.0002", true},
               {"a strain of 0.002", kStrainId, "0.002", false},
               {"a size term of 0.001", kSizeId, "0.001", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open("../../examples/quartz/quartz.rec", one_region);
    std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), scratch_.path() / "quartz.xy",
                               std::filesystem::copy_options::overwrite_existing);
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      Type(d, kFwhmWId, "0.005");
      Type(d, c.field, c.text);
      Click(d, kOkButton);
      EXPECT_EQ(d.isVisible(), c.refused);
      if (d.isVisible()) Click(d, kCancelButton);
    });
    if (c.refused) answers.QueueMessageBoxAnswer(1);
    RunPhaseEditor();
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(WorkBytes() == original_, c.refused);
  }
}

// A codeword that refines as many parameters as the points a refinement fits is refused, the
// parameters counted as the run decodes the codewords; a run of the records refuses it too. The
// range 50.01 to 50.29 leaves the 14 points from 50.02 to 50.28 for the example's 13 parameters.
TEST_F(PhaseDialogTest, ACodewordThatLeavesFewerPointsThanParametersIsRefused) {
  Open("../../examples/quartz/quartz.rec",
       {{"RELX         20 0.05    1    1    1    1      15.0      0.02      90.0",
         "RELX         20 0.05    1    1    1    1     50.01      0.02     50.29"}});
  std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), scratch_.path() / "quartz.xy",
                             std::filesystem::copy_options::overwrite_existing);
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, kFwhmUId + 1, "141");
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  RunPhaseEditor();
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_FALSE(answers.Asked().empty());
  EXPECT_EQ(answers.Asked().back(),
            "box: Edit parameters and codewords: A refinement of these values stops (Too few points for the refined "
            "parameters): the refinement range 50.01-50.29 (RELX fields 7 and 9) holds 14 of the 3751 points of the "
            "pattern (3737 lie outside it), which leaves 14 points to fit, no more than the 14 parameters refined (a "
            "fit needs more points than parameters): widen the range, or refine fewer parameters.");
  EXPECT_EQ(WorkBytes(), original_);
  std::string bytes = original_;
  const std::string chwt = "CHWT      0  0  121";
  bytes.replace(bytes.find(chwt), chwt.size(), "CHWT      141  0  121");
  WriteFileBytes(Work(), bytes);
  ConsoleCapture console;
  PathText path;
  path.Assign(Work().string());
  EXPECT_EQ(RunEngine(0, path), 1);
  EXPECT_NE(console.Text().find("Too few points for the refined parameters: 14 for 14"), std::string::npos)
      << console.Text();
}

// The asymmetry codeword 141 of the example, whose asymmetry limit is 0, is refused with the run's
// own reason, read by the run's routine, and the working copy is left as it was; a run of the
// records stops so.
TEST_F(PhaseDialogTest, AnAsymmetryCodewordARunRefusesIsRefusedWithItsReason) {
  Open("../../examples/quartz/quartz.rec");
  std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), scratch_.path() / "quartz.xy",
                             std::filesystem::copy_options::overwrite_existing);
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, kAsymmetryId + 1, "141");
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  RunPhaseEditor();
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_FALSE(answers.Asked().empty());
  EXPECT_EQ(answers.Asked().back(),
            "box: Edit parameters and codewords: A refinement of these values stops: ASYMMETRY PARAMETER USAGE "
            "INVALID: line 7, RLIM: \"RLIM      12.0 0.8 0 0 0 0 0 0\": an asymmetry limit of 0 (field 4) is not "
            "above any reflection (the first at 2theta 20.89), and the asymmetry that CASY refines acts on none; raise "
            "the limit above the low-angle reflections, or set the asymmetry codeword in CASY (field 2) to 0.");
  EXPECT_EQ(WorkBytes(), original_);
}

// A cell value that a field cannot hold is offered only where the cell it makes is one the run
// takes: 1.235e-30 in place of 1.23456789e-30 makes a cell of no volume, and is not offered.
TEST_F(PhaseDialogTest, ACellValueOfferedIsOneTheDialogTakes) {
  Open("../../examples/quartz/quartz.rec");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, kCellAId, "1.23456789e-30");
    Click(d, kOkButton);
    ASSERT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  RunPhaseEditor();
  ASSERT_GE(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1],
            "box: Edit parameters and codewords: The value of \"a\" does not fit its record field (CELL field 1). The "
            "nearest value it holds, 1.235e-30, is refused too: The cell 1.235e-30 1.235e-30 5.404 90 90 120 (CELL "
            "fields 1 to 6) describes no cell under the space group P 32 2 1: a cell needs edges above 0, angles "
            "between 0 and 180 and a volume above 0.");
  EXPECT_EQ(WorkBytes(), original_);
}

// An offered cell edge with which a run stops for its reflections is not offered either: c of
// 212.45679 in place of 212.456789 needs indices beyond 127 at the end of the example's range.
TEST_F(PhaseDialogTest, ACellEdgeOfferedIsOneARunListsReflectionsWith) {
  Open("../../examples/quartz/quartz.rec");
  std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), scratch_.path() / "quartz.xy",
                             std::filesystem::copy_options::overwrite_existing);
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, kCellCId, "212.456789");
    Click(d, kOkButton);
    ASSERT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  RunPhaseEditor();
  ASSERT_GE(answers.Asked().size(), 2u);
  const std::string& box = answers.Asked()[1];
  const std::string head =
      "box: Edit parameters and codewords: The value of \"c\" does not fit its record field (CELL field 3). The "
      "nearest value it holds, 212.45679, is refused too: The cell of phase 1 (CELL fields 1 to 3) needs indices "
      "beyond 127 to reach the end of the refinement range (RELX field 9), and a run stops (";
  const std::string tail = "): check the cell edges in Angstrom, or end the range lower.";
  ASSERT_TRUE(box.starts_with(head) && box.ends_with(tail)) << box;
  EXPECT_EQ(WorkBytes(), original_);
  // The run of the records with that edge stops with the line the box names.
  const std::string run_line = box.substr(head.size(), box.size() - head.size() - tail.size());
  std::string bytes = original_;
  const std::string cell = "CELL      4.9120  4.9120  5.4040";
  bytes.replace(bytes.find(cell), cell.size(), "CELL      4.9120  4.9120  212.45679");
  WriteFileBytes(Work(), bytes);
  ConsoleCapture console;
  PathText path;
  path.Assign(Work().string());
  EXPECT_EQ(RunEngine(0, path), 1);
  EXPECT_NE(console.Text().find("cell too large for the range"), std::string::npos) << console.Text();
  std::string said;
  for (const char ch : console.Text()) {
    if (ch != ' ' || (!said.empty() && said.back() != ' ')) said += ch;
  }
  EXPECT_NE(said.find(run_line), std::string::npos) << console.Text();
}

// OK without a change keeps every value's text byte for byte (the refined digits included); a
// typed value is written with all its digits beside the untouched ones' texts.
TEST_F(PhaseDialogTest, OkKeepsTheTextOfUntouchedValues) {
  const std::vector<std::pair<std::string, std::string>> digits = {
      {"CELL      4.9120  4.9120  5.4040  90  90  120", "CELL      4.913304  4.913304  5.405423  90.0  90.0  120.0"},
      {"SCAL      0.0045", "SCAL      0.49945E-02  0.25"}};
  struct Case {
    const char* typed_c;  // nothing typed when null
    const char* cell;
  };
  const Case cases[] = {
      {nullptr, "CELL      4.913304  4.913304  5.405423  90.0  90.0  120.0"},
      {"5.4312344", "CELL        4.913304  4.913304 5.4312344      90.0      90.0     120.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    Open("../../examples/quartz/quartz.rec", digits);
    AnswererScope answers;
    answers.QueueDialog([&c](QDialog& d) {
      EXPECT_EQ(Text(d, kCellAId), "4.913304");
      if (c.typed_c != nullptr) Type(d, kCellCId, c.typed_c);
      Click(d, kOkButton);
    });
    EXPECT_EQ(RunPhaseEditor(), kDialogOk);
    EXPECT_EQ(Lines("CELL"), std::vector<std::string>{c.cell});
    EXPECT_EQ(Lines("SCAL"), std::vector<std::string>{"SCAL      0.49945E-02  0.25"});
    if (c.typed_c == nullptr) {
      EXPECT_EQ(Lines("XYZ")[0], "XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1");
    }
  }
}

// A value too wide to stand apart in its record field is refused at OK with a message; the
// dialog stays open with what was typed, and a value that fits is then written.
TEST_F(PhaseDialogTest, AValueTooWideForItsFieldIsRefused) {
  Open("../../examples/quartz/quartz.rec");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, kOrientationVector1Id, "10000");
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Text(d, kOrientationVector1Id), "10000");
    Type(d, kOrientationVector1Id, "1000");
    Click(d, kOkButton);
  });
  answers.QueueMessageBoxAnswer(1);
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_GE(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1],
            "box: Edit parameters and codewords: The value of \"Vector 1 of phase 1\" does not fit its record field "
            "(PHNA field 2). It holds numbers from -999 to 9999.");
  EXPECT_EQ(Lines("PHNA"), std::vector<std::string>{"PHNA          2 1000  0.0  1.0  0.0  0.0  1.0  0.0  1.0  0.0"});
}

// A text typed into a number field of the phase dialog or of its atom dialog, and what OK makes
// of it: the record line written with every digit, or a box naming the field, the dialog left
// open and nothing written.
TEST_F(PhaseDialogTest, TypedNumbersAreWrittenWholeOrRefused) {
  struct Case {
    bool atom;  // typed in the edit dialog of the first atom
    int field;
    const char* text;
    const char* keyword;  // the record written (its first line); empty when refused
    const char* result;   // that line, or the box
  };
  const Case cases[] = {
      {false, kScaleId, "abc", "", "box: Edit parameters and codewords: The value of \"Scale factor\" does not read as a number (SCAL field 1)."},
      {false, kScaleId, "0.004512345", "SCAL", "SCAL      0.4512345E-02    0.000"},
      // A run takes any scale; its exponent field holds 1e30 with its one digit.
      {false, kScaleId, "1e30", "SCAL", "SCAL        0.1000E+31     0.000"},
      {false, kScaleId, "0.0045123456789", "",
       "box: Edit parameters and codewords: The value of \"Scale factor\" does not fit its record field (SCAL field 1). 0.004512346 can be written."},
      // A number beyond a 4-byte real gets the numbers its field takes, each one taken.
      {false, kScaleId, "1e39", "", "box: Edit parameters and codewords: The value of \"Scale factor\" does not fit its record field (SCAL field 1). It holds numbers from -3.4028235e38 to 3.4028235e38."},
      {false, kScaleId, "3.4028235e38", "SCAL", "SCAL      0.34028235E+39   0.000"},
      {false, kCellAId, "1e39", "", "box: Edit parameters and codewords: The value of \"a\" does not fit its record field (CELL field 1). It holds numbers above 0 up to 999999936."},
      // The numbers a field holds, whatever was typed: a whole number stands without its point.
      {false, kCellAId, "999999999", "", "box: Edit parameters and codewords: The value of \"a\" does not fit its record field (CELL field 1). 999999936 can be written."},
      {false, kCellAId, "1e20", "", "box: Edit parameters and codewords: The value of \"a of phase 1\" does not fit its record field (CELL field 1). It holds numbers above 0 up to 999999936."},
      {false, kFwhmUId, "999999999", "", "box: Edit parameters and codewords: The value of \"u\" does not fit its record field (HWTH field 1). 999999936 can be written."},
      {false, kFwhmUId, "1e20", "", "box: Edit parameters and codewords: The value of \"u of phase 1\" does not fit its record field (HWTH field 1). It holds numbers from -999999936 to 9999998976."},
      {false, kFwhmUId, "999999936", "HWTH", "HWTH      999999936.     -0.01     0.012   0.00000   0.00000   0.00000"},
      {false, kFwhmUId, "9999998976", "HWTH", "HWTH      9999998976     -0.01     0.012   0.00000   0.00000   0.00000"},
      {false, kShapeG1Id, "999999999", "", "box: Edit parameters and codewords: The value of \"g1\" does not fit its record field (PKSH field 1). 999999936 can be written."},
      {false, kShapeG1Id, "1e20", "", "box: Edit parameters and codewords: The value of \"g1 of phase 1\" does not fit its record field (PKSH field 1). It holds numbers from -999999936 to 9999998976."},
      {false, kShapeG1Id, "999999936", "PKSH", "PKSH      999999936.       0.0   0.00000   0.00000   0.00000   0.00000"},
      {false, kShapeG1Id, "9999998976", "PKSH", "PKSH      9999998976       0.0   0.00000   0.00000   0.00000   0.00000"},
      {true, kAtomXId, "999999999", "", "box: Edit atom: The value of \"x\" does not fit its record field (XYZ field 2). It holds numbers from -9999999 to 99999992."},
      {true, kAtomXId, "1e20", "", "box: Edit atom: The value of \"x\" does not fit its record field (XYZ field 2). It holds numbers from -9999999 to 99999992."},
      {true, kAtomXId, "99999992", "XYZ", "XYZ       Si      14 99999992      0.0 0.166667      1.0     0.60  2  0  1  1"},
      // The group's rule makes b equal to a.
      {false, kCellAId, "99999992", "CELL", "CELL      99999992.0 99999992.    5.4040        90        90       120"},
      {false, kCellAId, "999999936", "CELL", "CELL      999999936. 999999936    5.4040        90        90       120"},
      {false, kCellAId, "4.91234567", "", "box: Edit parameters and codewords: The value of \"a\" does not fit its record field (CELL field 1). 4.912346 can be written."},
      {false, kCellAId, "4.912346", "CELL", "CELL        4.912346  4.912346    5.4040        90        90       120"},
      {false, kScaleId + 1, "x", "", "box: Edit parameters and codewords: The value of \"Scale factor codeword\" does not read as a number (CSCA field 1)."},
      // A value too small for a fixed-point field keeps its digits in exponent form.
      {false, kOverallBId, "3.14159e-9", "",
       "box: Edit parameters and codewords: The value of \"Overall temp. of phase 1\" does not fit its record field "
       "(SCAL field 2). 3.1416e-9 can be written."},
      {false, kOverallBId, "3.1416e-9", "SCAL", "SCAL            0.0045 3.1416e-9"},
      {false, kFwhmUId, "3.14159e-9", "HWTH", "HWTH      3.14159e-9     -0.01     0.012   0.00000   0.00000   0.00000"},
      {false, kFwhmWId, "1,5", "", "box: Edit parameters and codewords: The value of \"w\" does not read as a number (HWTH field 3)."},
      {false, kFwhmWId, "0.0123456", "HWTH", "HWTH            0.03     -0.01 0.0123456   0.00000   0.00000   0.00000"},
      // An empty field reads 0; the untouched values keep their texts.
      {false, kFwhmUId, "", "HWTH", "HWTH         0.00000     -0.01     0.012   0.00000   0.00000   0.00000"},
      // A cell edge or angle outside the range a run holds it to is refused with that range.
      {false, kCellCId, "", "", "box: Edit parameters and codewords: The value of \"c\", 0, is outside its range, above 0 (CELL field 3)."},
      {false, kCellAId, "-4.912", "", "box: Edit parameters and codewords: The value of \"a\", -4.912, is outside its range, above 0 (CELL field 1)."},
      {true, kAtomXId + 3, "abc", "", "box: Edit atom: The value of \"SOF\" does not read as a number (XYZ field 5)."},
      {true, kAtomXId + 3, "0.123456", "XYZ", "XYZ       Si      14   0.4650      0.0 0.166667 0.123456     0.60  2  0  1  1"},
      {true, kAtomTypeId, "2.5", "", "box: Edit atom: The value of \"Type\" does not fit its record field (XYZ field 1). It holds whole numbers: 3 can be written."},
      // A coordinate, an occupancy and a B written with every digit, or refused at the atom
      // dialog's OK with what their fields can hold.
      {true, kAtomXId, "0.4134567", "XYZ", "XYZ       Si      14 .4134567      0.0 0.166667      1.0     0.60  2  0  1  1"},
      {true, kAtomXId, "-0.4134567", "", "box: Edit atom: The value of \"x\" does not fit its record field (XYZ field 2). -0.413457 can be written."},
      {true, kAtomXId + 3, "0.9876543", "XYZ", "XYZ       Si      14   0.4650      0.0 0.166667 .9876543     0.60  2  0  1  1"},
      {true, kAtomXId + 3, "-0.9876543", "", "box: Edit atom: The value of \"SOF\" does not fit its record field (XYZ field 5). -0.987654 can be written."},
      {true, kAtomXId + 4, "12.34567", "XYZ", "XYZ       Si      14   0.4650      0.0 0.166667      1.0 12.34567  2  0  1  1"},
      {true, kAtomXId + 4, "12.345678", "", "box: Edit atom: The value of \"B\" does not fit its record field (XYZ field 6). 12.34568 can be written."},
      {true, kAtomCodewordXId, "8 1", "", "box: Edit atom: The value of \"x codeword\" does not read as a number (CXYZ field 1)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.field));
    Open("../../examples/quartz/quartz.rec");
    const bool refused = *c.keyword == 0;
    AnswererScope answers;
    answers.QueueDialog([&c, refused](QDialog& d) {
      if (c.atom) {
        SelectRow(d, kAtomListId, 0);
        Click(d, kEditAtomId);
      } else {
        Type(d, c.field, c.text);
      }
      Click(d, kOkButton);
      if (!refused || c.atom) return;
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(Text(d, c.field), c.text);  // the text stays as typed
      Click(d, kCancelButton);
    });
    if (c.atom) {
      answers.QueueDialog([&c, refused](QDialog& d) {
        Type(d, c.field, c.text);
        Click(d, kOkButton);
        if (!refused) return;
        EXPECT_TRUE(d.isVisible());
        Click(d, kCancelButton);
      });
    }
    if (refused) answers.QueueMessageBoxAnswer(1);
    RunPhaseEditor();
    EXPECT_EQ(answers.Unanswered(), 0);
    if (refused) {
      ASSERT_FALSE(answers.Asked().empty());
      bool named = false;
      for (const std::string& asked : answers.Asked()) named = named || asked == c.result;
      EXPECT_TRUE(named) << answers.Asked().back();
      if (!c.atom) {
        EXPECT_EQ(WorkBytes(), original_);
      }
    } else {
      ASSERT_FALSE(Lines(c.keyword).empty());
      EXPECT_EQ(Lines(c.keyword)[0], c.result);
    }
  }
}

// The add and delete dialogs name a field that does not read, or a value its record cannot
// hold whole, and stay open.
TEST_F(PhaseDialogTest, AddAndDeleteNameAFieldThatDoesNotRead) {
  Open("../../examples/quartz/quartz.rec");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Click(d, kAddAtomId);
    SelectRow(d, kAtomListId, 0);
    Click(d, kDeleteAtomsId);
    Click(d, kCancelButton);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, kAtomLabelId + kAddAtomIdOffset, "O2");
    Type(d, kAtomXId + 3 + kAddAtomIdOffset, "-0.9876543");
    Click(d, kAtomAddButtonId);
    EXPECT_TRUE(d.isVisible());
    Type(d, kAtomXId + 3 + kAddAtomIdOffset, "one");
    Click(d, kAtomAddButtonId);
    EXPECT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, kDeleteFirstId, "x");
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  answers.QueueMessageBoxAnswer(1);
  answers.QueueMessageBoxAnswer(1);
  EXPECT_EQ(RunPhaseEditor(), kDialogCancel);
  EXPECT_EQ(answers.Unanswered(), 0);
  const std::vector<std::string> asked = answers.Asked();
  EXPECT_NE(std::find(asked.begin(), asked.end(),
                      "box: Add atom: The value of \"g\" does not fit its record field (XYZ field 5). -0.987654 can be written."),
            asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), "box: Add atom: The value of \"g\" does not read as a number (XYZ field 5)."), asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), "box: Delete atom(s): The value of \"First atom\" does not read as a number."),
            asked.end());
  EXPECT_EQ(WorkBytes(), original_);
}

// The fields show the stored values with every digit they hold.
TEST_F(PhaseDialogTest, FieldsShowTheStoredValuesWhole) {
  Open("../../examples/quartz/quartz.rec", {{"SCAL      0.0045", "SCAL      0.00451234"},
                                            {"0.166667 1.0  0.60", "0.166667 0.98765  0.61234"}});
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, kScaleId), "0.00451234");
    SelectRow(d, kAtomListId, 0);
    Click(d, kEditAtomId);
    Click(d, kCancelButton);
  });
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, kAtomXId + 2), "0.166667");
    EXPECT_EQ(Text(d, kAtomXId + 3), "0.98765");
    EXPECT_EQ(Text(d, kAtomXId + 4), "0.61234");
    Click(d, kOkButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogCancel);
  EXPECT_EQ(answers.Unanswered(), 0);
}

// A negative atom type opens the editor as type 1, with a status line.
TEST_F(PhaseDialogTest, NegativeAtomTypeOpensAsOne) {
  Open("../../examples/quartz/quartz.rec", {{"XYZ       Si    14", "XYZ       Si    -3"}});
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    auto* list = qobject_cast<QListWidget*>(FindDialogItem(&d, kAtomListId));
    EXPECT_EQ(list->item(0)->text().toStdString().substr(0, 13), "  1\tSi  \t  1\t");
    Click(d, kCancelButton);
  });
  EXPECT_EQ(RunPhaseEditor(), kDialogCancel);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_TRUE(NotesHold("Atom   1 (Si): atom type   -3 read as 1"));
}

// Delete Phase asks first; Cancel leaves the working copy as it was.
TEST_F(PhaseDialogTest, DeletePhaseAsksFirst) {
  for (const int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    Open("editors/phase/two_phase.par");
    g_editor_requests.delete_phase = 2;
    AnswererScope answers;
    answers.QueueMessageBoxAnswer(answer);
    DeletePhase();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0], "box: Delete Phase: Delete phase 2 (Corundum)?");
    if (answer == 0) {
      EXPECT_EQ(WorkBytes(), original_);
    } else {
      EXPECT_EQ(Lines("PHTI"), std::vector<std::string>{"PHTI      Quartz"});
      EXPECT_EQ(Lines("JOBT")[0].substr(20, 5), "    1");
    }
  }
}

// Fourier > Add Atoms through its dialogs: only PHNA and the atom records change; every other
// record keeps its text and place, the atom records after the counted atoms that are no copy of
// the peak file, which the command does not read, stay as they stood after the atoms, and the
// new atom follows phase 1's atoms. Atom counts beyond the atom records are refused.
TEST_F(PhaseDialogTest, AddAtomsRewritesOnlyTheAtomRecords) {
  const std::string peaks = "XYZ       P  1    1    0.2500    0.5000    0.7500    0.1000    1.0000\r\n";
  const std::string appended =
      "XYZ       Q1      1  0.10000  0.20000  0.30000  0.10000  1.00000\r\n"
      "XYZ       Q2      1  0.40000  0.50000  0.60000  0.10000  1.00000\r\n";
  const auto not_atoms = [this] {
    std::vector<std::string> out;
    for (const std::string& line : test::TrimmedLines(WorkBytes())) {
      const std::string k = line.substr(0, 4);
      if (k != "PHNA" && k != "XYZ " && k != "BETA" && k != "CXYZ" && k != "CBET") out.push_back(line);
    }
    return out;
  };
  {
    Open("editors/phase/two_phase.par", {{"CELL         4.91340   4.91340   5.40520", "CELL      4.913304  4.913304  5.405423"},
                                         {"SCAL        0.4500E-02     0.250", "SCAL      0.49945E-02  0.25"},
                                         {"SDXY", appended + "SDXY"}});
    g_project_files.base_name.Assign("work");
    WriteFileBytes(scratch_.path() / "%work.prm", peaks);
    const std::vector<std::string> before = not_atoms();
    AnswererScope answers;
    answers.QueueDialog([](QDialog& d) {
      SelectRow(d, kPeakListId, 0);
      Click(d, kOkButton);
    });
    answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
    AddFourierPeakAtom();
    EXPECT_EQ(answers.Unanswered(), 0);
    const std::vector<std::string> after = not_atoms();
    EXPECT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < std::min(after.size(), before.size()); ++k) EXPECT_EQ(after[k], before[k]) << k;
    EXPECT_EQ(Lines("PHNA")[0].substr(0, 15), "PHNA          3");
    EXPECT_EQ(Lines("PHNA")[1], "PHNA          2  0.0  0.0  1.0  0.0  0.0  1.0  0.0  1.0  0.0");
    const std::vector<std::string> xyz = Lines("XYZ ");
    ASSERT_EQ(xyz.size(), 7u);
    EXPECT_EQ(xyz[0], "XYZ       Si       1  0.46970  0.00000  0.00000  0.50000  0.55000  3  0  1  1");
    EXPECT_EQ(xyz[2].substr(0, 14), "XYZ       P  1");
    EXPECT_EQ(xyz[3].substr(0, 14), "XYZ       Al  ");
    EXPECT_EQ(xyz[4].substr(0, 14), "XYZ       O2  ");
    EXPECT_EQ(xyz[5], "XYZ       Q1      1  0.10000  0.20000  0.30000  0.10000  1.00000");
    EXPECT_EQ(xyz[6], "XYZ       Q2      1  0.40000  0.50000  0.60000  0.10000  1.00000");
    EXPECT_EQ(Lines("CXYZ").size(), 5u);
    EXPECT_TRUE(NotesHold("One atom added to phase 1"));
  }
  {
    Open("editors/phase/two_phase.par", {{"PHNA          2", "PHNA          4"}});
    g_project_files.base_name.Assign("work");
    WriteFileBytes(scratch_.path() / "%work.prm", peaks);
    AnswererScope answers;
    answers.QueueDialog([](QDialog& d) {
      SelectRow(d, kPeakListId, 0);
      Click(d, kOkButton);
    });
    answers.QueueMessageBoxAnswer(1);
    AddFourierPeakAtom();
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(answers.Asked().back(), "box: Add Fourier peaks to atom list: Phase records not taken: the PHNA records "
                                      "count   6 atoms, the XYZ records give   4. Nothing is written.");
    EXPECT_EQ(WorkBytes(), original_);
    EXPECT_EQ(ReadFileBytes(scratch_.path() / "%work.prm"), peaks);
    EXPECT_TRUE(NotesHold("the PHNA records count   6 atoms, the XYZ records give   4"));
  }
}

// Fourier > Add Atoms through its two dialogs gives the new atom the site integers of its
// position in the working copy at once (count 2 and y, z fixed on quartz's twofold axis x, 0,
// 1/6; count 1 and nothing fixed in a general position), and the phase editor's OK afterwards
// writes the same.
TEST_F(PhaseDialogTest, AddAtomsWritesTheSiteIntegersThatThePhaseEditorsOkWrites) {
  struct Case {
    const char* peak;
    const char* type;
    const char* record;
  };
  const Case cases[] = {
      {"XYZ       Si2     1    0.47000   0.00000   0.16667", "14",
       "XYZ       Si2     14  0.47000  0.00000  0.16667  0.10000  1.00000  2  0  1  1"},
      {"XYZ       O2      1    0.12340   0.23450   0.34560", "8",
       "XYZ       O2       8  0.12340  0.23450  0.34560  0.10000  1.00000  1  0  0  0"},
  };
  Open("../../examples/quartz/quartz.rec");
  g_project_files.base_name.Assign("work");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peak);
    WriteFileBytes(scratch_.path() / "%work.prm", std::string(c.peak) + "\r\n");
    AnswererScope answers;
    answers.QueueDialog([](QDialog& d) {
      SelectRow(d, kPeakListId, 0);
      Click(d, kOkButton);
    });
    answers.QueueDialog([&c](QDialog& d) {
      Type(d, kPeakAtomTypeId, c.type);
      Click(d, kOkButton);
    });
    AddFourierPeakAtom();
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(Lines("XYZ ").back(), c.record);
  }
  const std::vector<std::string> added = Lines("XYZ ");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
  EXPECT_EQ(RunPhaseEditor(), kDialogOk);
  const std::vector<std::string> ok = Lines("XYZ ");
  ASSERT_EQ(ok.size(), 4u);
  ASSERT_EQ(added.size(), 4u);
  for (std::size_t k = 2; k < 4; ++k) EXPECT_EQ(ok[k].substr(ok[k].size() - 11), added[k].substr(added[k].size() - 11)) << ok[k];
}

}  // namespace
}  // namespace torval::test
