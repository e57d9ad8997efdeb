/*
 * Drives the auxiliary controls dialog from a lambda in place of user input: EditAuxiliaryRecords
 * hands it an AuxiliaryDialog, and the lambda types into d.state, presses buttons with Command and
 * ends with Finish or Cancel. Finish returns an empty message when it accepts the input; a refusal
 * names the field and leaves the dialog open for another try. Afterwards the working copy is read
 * back as text through Line, Lines and Work, so the expectations pin exact columns. The global
 * g_project_files names the project's title and summary file, and a test that needs them sets them
 * before it opens the dialog.
 */
#include "editors/project/auxiliaries_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/auxiliaries_ids.h"

namespace torval {
namespace {

using test::DataPath;
using test::EditorFixture;
using test::ExampleLines;
using test::ReadFileBytes;
using test::WriteFileBytes;

class AuxiliaryEditorTest : public EditorFixture {};

// An empty plot title writes no record, the first time (the block appended) as every later time
// (the block in place): OK again leaves the file as it is.
TEST_F(AuxiliaryEditorTest, WithoutRecordsTheDefaultsAreShownAndAppended) {
  // The example has none of this dialog's records, so the values seen inside the lambda are the
  // editor's defaults.
  const int result = EditAuxiliaryRecords([](AuxiliaryDialog& d) {
    EXPECT_TRUE(d.state.Checked(auxiliaries_ids::kTypeLast));  // Difference
    EXPECT_TRUE(d.state.Checked(auxiliaries_ids::kBeta));  // beta:s
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kScanPositive), "500");
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kSigmaCutoff), "-2");
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kF000), "999");
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kMinX), "-0.04");
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kMaxDistance), "3");
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kMaxAngleDistance), "2");
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kCoordinateDecimals), "4");
    EXPECT_FALSE(d.state.Enabled(auxiliaries_ids::kValue));
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  EXPECT_EQ(result, kDialogOk);
  std::vector<std::string> expected;
  // END is left out here and put back after the new records, because the block goes in before END
  // and not behind it.
  for (const std::string& line : ExampleLines()) {
    if (line != "END") expected.push_back(line);
  }
  // FORD carries the defaults checked above: type 6 for the last type radio, 500 positive peaks,
  // F000 as "999." and the cutoff as -2.00. No PTIT is listed, since the title is empty.
  expected.insert(expected.end(), {"FORD          6  500    0      999.      1.00      0.00     -2.00",
                                   "FLIM           -0.04      1.04     -0.04      1.04     -0.04      1.04",
                                   "DIST            3.00      2.00      0.00      0.00", "TABL          4    1    4    1",
                                   "CRYS            0.00      0.00      0.00", "END"});
  EXPECT_EQ(Lines(), expected);
  const std::string first = Work();
  // The second session reads the records just written instead of falling back on defaults, so this
  // also checks that written values read back to the same text.
  EXPECT_EQ(EditAuxiliaryRecords([](AuxiliaryDialog& d) {
              EXPECT_EQ(d.state.Text(auxiliaries_ids::kTitle), "");
              EXPECT_TRUE(d.Finish(kOkButton).Empty());
            }),
            kDialogOk);
  EXPECT_EQ(Work(), first);
}

TEST_F(AuxiliaryEditorTest, ReadRecordsFieldsAndTheDefaultTitle) {
  // This title is what the default button puts into PTIT at the end of the test; the dialog must
  // not show it while the file has a PTIT of its own.
  g_project_files.title.Assign("Quartz, synthetic Cu Ka1/Ka2 pattern (example project)");
  UseLines({"FORD          1  200  abc 7", "FLIM      0 1 0 1 0 0.5", "DIST      2.5 2.1 0.5 0.25", "TABL      3 2 2 2",
            "PTIT      A map", "CRYS      10 20 55.5"});
  const int result = EditAuxiliaryRecords([](AuxiliaryDialog& d) {
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kScanPositive), "500");  // FORD, a word among its fields, takes all its defaults
    // The fourth TABL item selects this radio: 2 is U, 1 is beta.
    EXPECT_TRUE(d.state.Checked(auxiliaries_ids::kU));
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kMinDistance), "0.5");  // minimum distance is DIST item 3
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kTitle), "A map");
    // The offset of a type radio is not its code in the file: this one is written as type 3 in
    // FORD below.
    d.Command(auxiliaries_ids::kTypeFirst + 1);
    d.Command(auxiliaries_ids::kBeta);
    // Letters are named, nothing is stored; a value keeps every digit typed.
    d.state.SetText(auxiliaries_ids::kCoordinateDecimals, "abc");
    EXPECT_EQ(d.Finish(kOkButton).text, "The value of \"No. of decimals in coordinates\" does not read as a number (TABL field 1).");
    // The decimals field still holds "abc", so two fields are now wrong. The FORD one is reported,
    // as FORD comes before TABL.
    d.state.SetText(auxiliaries_ids::kScanPositive, "xyz");
    EXPECT_EQ(d.Finish(kOkButton).text, "The value of \"Positive peaks\" does not read as a number (FORD field 2).");
    // A refused Finish must leave the result at Cancel, or closing the dialog afterwards would
    // count as accepted.
    EXPECT_EQ(g_editor_requests.dialog_result, kDialogCancel);
    d.state.SetText(auxiliaries_ids::kScanPositive, "500");
    d.state.SetText(auxiliaries_ids::kCoordinateDecimals, "4");
    d.state.SetText(auxiliaries_ids::kMaxDistance, "2.346");
    d.state.SetText(auxiliaries_ids::kF000, "999.6");
    // Pressed once, the default button blanks and greys the title field; the project's title is
    // filled in when the records are written.
    d.Command(auxiliaries_ids::kDefault);
    EXPECT_FALSE(d.state.Enabled(auxiliaries_ids::kTitle));
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kTitle), "");
    EXPECT_TRUE(d.Finish(auxiliaries_ids::kApply).Empty());  // Apply
  });
  // Apply writes like OK but ends with kDialogRun, which lets the caller tell the two apart.
  EXPECT_EQ(result, kDialogRun);
  EXPECT_EQ(Line("FORD"), "FORD          3  500    0     999.6      1.00      0.00     -2.00");
  // The project title is cut to the 40 characters a plot title may have, ending in "(ex". A typed
  // title over that length is refused instead.
  EXPECT_EQ(Line("PTIT"), "PTIT      Quartz, synthetic Cu Ka1/Ka2 pattern (ex");
  // One changed field rewrites the whole record: 2.346 keeps its third decimal, while the
  // untouched 2.1 becomes 2.10.
  EXPECT_EQ(Line("DIST"), "DIST           2.346      2.10      0.50      0.25");
  EXPECT_EQ(Line("TABL"), "TABL          4    2    2    1");
  // Untouched records keep their text.
  EXPECT_EQ(Line("CRYS"), "CRYS      10 20 55.5");
  EXPECT_EQ(Line("FLIM"), "FLIM      0 1 0 1 0 0.5");
}

TEST_F(AuxiliaryEditorTest, CalculateShowsTheCrystallinityAndOnlyOkKeepsIt) {
  // The regions count as JOBT says.
  WriteFileBytes(WorkFile(), test::RecordFileText({"JOBT          0    1    1   -1    2    0    0    1"}) +
                                 ReadFileBytes(DataPath("editors/project/crystallinity.rec")));
  // The summary file goes into the test's directory and is named below without a path.
  WriteFileBytes(dir_ / "c.sum", ReadFileBytes(DataPath("editors/project/crystallinity.sum")));
  g_project_files.summary_file.Assign("c.sum");
  const std::string before = Work();
  // Cancel has to come first: it is compared with the text taken before the loop, which the OK
  // round then changes.
  for (const bool ok : {false, true}) {
    EditAuxiliaryRecords([&](AuxiliaryDialog& d) {
      d.state.SetText(auxiliaries_ids::kLow, "12");
      d.state.SetText(auxiliaries_ids::kHigh, "18");
      d.Command(auxiliaries_ids::kCalculate);
      // The points that count have a background of 0.4 times the observed value, so the share is
      // 100 * (1 - 0.4) = 60.
      EXPECT_EQ(d.state.Text(auxiliaries_ids::kValue), "60");
      EXPECT_FALSE(d.state.Enabled(auxiliaries_ids::kValue));
      if (ok) {
        EXPECT_TRUE(d.Finish(kOkButton).Empty());
      } else {
        d.Cancel();
      }
    });
    if (!ok) {
      EXPECT_EQ(Work(), before);
    }
  }
  EXPECT_EQ(Line("CRYS"), "CRYS           12.00     18.00     60.00");
}

// Crystallinity limits outside the range a run holds them to (0 to 180) are refused by
// Calculate, which computes nothing over them, and by OK, which writes nothing; the dialog keeps
// what was typed.
TEST_F(AuxiliaryEditorTest, LimitsOutsideTheirRangeAreRefusedByCalculateAndOk) {
  WriteFileBytes(WorkFile(), test::RecordFileText({"JOBT          0    1    1   -1    2    0    0    1"}) +
                                 ReadFileBytes(DataPath("editors/project/crystallinity.rec")));
  WriteFileBytes(dir_ / "c.sum", ReadFileBytes(DataPath("editors/project/crystallinity.sum")));
  g_project_files.summary_file.Assign("c.sum");
  const std::string before = Work();
  struct Case {
    const char* low;
    const char* high;
    const char* message;
  };
  // In the first case both limits are out of range and the low one, field 1, is named. In the
  // second 12 is valid, so the message moves on to field 2.
  const Case cases[] = {
      {"-5", "200", "The value of \"Calculation limits\", -5, is outside its range, 0 to 180 (CRYS field 1)."},
      {"12", "200", "The value of \"Calculation limits\", 200, is outside its range, 0 to 180 (CRYS field 2)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.low) + " " + c.high);
    EditAuxiliaryRecords([&](AuxiliaryDialog& d) {
      // Taken before Calculate, so that a refusal can be shown to leave the displayed
      // crystallinity alone.
      const std::string shown = d.state.Text(auxiliaries_ids::kValue);
      d.state.SetText(auxiliaries_ids::kLow, c.low);
      d.state.SetText(auxiliaries_ids::kHigh, c.high);
      const DialogMessage calculated = d.Command(auxiliaries_ids::kCalculate);
      EXPECT_EQ(calculated.caption, "Auxiliary controls");
      EXPECT_EQ(calculated.text, c.message);
      EXPECT_EQ(d.state.Text(auxiliaries_ids::kValue), shown);
      const DialogMessage m = d.Finish(kOkButton);
      EXPECT_EQ(m.text, c.message);
      EXPECT_EQ(d.state.Text(auxiliaries_ids::kLow), c.low);
      d.Cancel();
    });
    // Neither case writes, so the same text serves as the reference for both rounds.
    EXPECT_EQ(Work(), before);
  }
}

TEST_F(AuxiliaryEditorTest, DefTwiceLeavesABlankTitleAndLongTitlesAreRefused) {
  UseLines({"PTIT      Old title", "FORD          4"});
  const std::string before = Work();
  EditAuxiliaryRecords([](AuxiliaryDialog& d) {
    // 41 characters is one more than the limit, the shortest title that must be refused.
    d.state.SetText(auxiliaries_ids::kTitle, std::string(41, 'x'));
    const DialogMessage m = d.Finish(kOkButton);
    EXPECT_EQ(m.caption, "Auxiliary controls");
    EXPECT_NE(m.text.find("longer than 40"), std::string::npos);
    d.Cancel();
  });
  EXPECT_EQ(Work(), before);
  EditAuxiliaryRecords([](AuxiliaryDialog& d) {
    // The first press blanks and greys the title, the second enables it again but does not bring
    // "Old title" back.
    d.Command(auxiliaries_ids::kDefault);
    d.Command(auxiliaries_ids::kDefault);
    EXPECT_TRUE(d.state.Enabled(auxiliaries_ids::kTitle));
    EXPECT_EQ(d.state.Text(auxiliaries_ids::kTitle), "");
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  // A blank title goes with its record.
  EXPECT_TRUE(Lines("PTIT").empty());
  // The 15 characters compared are the key and the type code; what follows them in the record is
  // left open.
  EXPECT_EQ(Line("FORD").substr(0, 15), "FORD          4");
}

}  // namespace
}  // namespace torval
