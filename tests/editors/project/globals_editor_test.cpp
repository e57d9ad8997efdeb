#include "editors/project/globals_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/globals_ids.h"

namespace torval {
namespace {

using test::EditorFixture;
using test::ExampleLines;

class GlobalsEditorTest : public EditorFixture {};

const std::string kZeros = "       0.0       0.0       0.0       0.0       0.0";
const std::string kZeroCodewords = "     0.000     0.000     0.000     0.000     0.000";

TEST_F(GlobalsEditorTest, OkWithoutChangesKeepsTheRecordsAndAddsTheMissingOnes) {
  const int result = EditGlobalsRecords([](GlobalsDialog& d) {
    EXPECT_EQ(d.state.Text(globals_ids::kZero), "0.02");
    EXPECT_TRUE(d.state.Checked(globals_ids::kZeroBox));   // codeword 41
    EXPECT_FALSE(d.state.Enabled(globals_ids::kSource));  // profile code 1: no axial divergence
    EXPECT_EQ(d.state.Text(globals_ids::kLambda), "1.5406");  // no WAVE: the first ELAM wavelength
    EXPECT_FALSE(d.state.Enabled(globals_ids::kEsd));
    EXPECT_EQ(d.state.Text(globals_ids::kFirstCoefficient), "120.0");  // as the record writes it
    EXPECT_TRUE(d.state.Checked(globals_ids::kFirstCoefficientBox + 2));
    EXPECT_TRUE(d.state.Enabled(globals_ids::kFirstCoefficient + 24));  // Chebyshev: all 25 coefficients
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  EXPECT_EQ(result, kDialogOk);
  std::vector<std::string> expected;
  for (const std::string& line : ExampleLines()) {
    const std::string key = line.substr(0, 4);
    // The records it holds keep their text and their places; the missing ones are added after
    // the record written before them.
    expected.push_back(line);
    if (key == "ZETT") expected.insert(expected.end(), {"AXID         0.00000   0.00000", "WAVE        1.540600  0.000000"});
    if (key == "CZET") expected.insert(expected.end(), {"CAXI           0.000     0.000", "CWAV           0.000"});
    for (int k = 0; k < 4 && key == "BKGR"; ++k) expected.push_back("BKGR      " + kZeros);
    for (int k = 0; k < 4 && key == "CBKG"; ++k) expected.push_back("CBKG      " + kZeroCodewords);
  }
  EXPECT_EQ(Lines(), expected);
}

TEST_F(GlobalsEditorTest, CancelWritesNothing) {
  const std::string before = Work();
  EXPECT_EQ(EditGlobalsRecords([](GlobalsDialog& d) {
              d.state.SetText(globals_ids::kZero, "0.5");
              d.Cancel();
            }),
            kDialogCancel);
  EXPECT_EQ(Work(), before);
}

TEST_F(GlobalsEditorTest, UntouchedCoefficientsKeepTheirDigitsAndCodewordsBecomeOneOrZero) {
  UseLines({"PWDT      a.xy", "JOBT          0    7    1    0    0    1    0    1", "ZETT      0.01 0.002 0.001 0.0",
            "CZET      11 21", "AXID      0.5 0.25", "CAXI      31 0", "WAVE      1.54056 0.00002", "CWAV      2.0",
            "BKGR      12.34 -3.456 7.25 1 2", "BKGR      3.125 1 1 1 1", "CBKG      11 21 31 41 51",
            "CBKG      61 71 0 0 0"});
  EditGlobalsRecords([](GlobalsDialog& d) {
    EXPECT_EQ(d.state.Text(globals_ids::kLinear), "0.002");  // the linear term shows its value, greyed
    EXPECT_FALSE(d.state.Enabled(globals_ids::kLinear));
    EXPECT_TRUE(d.state.Enabled(globals_ids::kSource));  // profile code 7
    EXPECT_TRUE(d.state.Checked(globals_ids::kSourceBox));
    EXPECT_TRUE(d.state.Checked(globals_ids::kLambdaBox));
    EXPECT_FALSE(d.state.Enabled(globals_ids::kFirstCoefficient + 6));  // polynomial background: coefficients 7 on greyed
    EXPECT_FALSE(d.state.Checked(globals_ids::kFirstCoefficientBox + 6));
    d.state.SetText(globals_ids::kFirstCoefficient + 2, "7.75");  // typed: every digit
    d.state.SetText(globals_ids::kDetector, "0.3");
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  // The linear term and its codeword are kept as read, with the untouched constant and e.s.d.s.
  EXPECT_EQ(Line("ZETT"), "ZETT      0.01 0.002 0.001 0.0");
  EXPECT_EQ(Line("CZET"), "CZET      11 21");
  EXPECT_EQ(Line("AXID"), "AXID         0.50000   0.30000");
  EXPECT_EQ(Line("CAXI"), "CAXI      31 0");  // untouched records keep their text
  EXPECT_EQ(Line("WAVE"), "WAVE      1.54056 0.00002");
  EXPECT_EQ(Line("CWAV"), "CWAV      2.0");
  EXPECT_EQ(Lines("BKGR"), (std::vector<std::string>{"BKGR           12.34    -3.456      7.75       1.0       2.0",
                                                      "BKGR      3.125 1 1 1 1",
                                                      "BKGR      " + kZeros, "BKGR      " + kZeros,
                                                      "BKGR      " + kZeros}));
  EXPECT_EQ(Lines("CBKG")[1], "CBKG          61.000     0.000     0.000     0.000     0.000");
}

// A prose line takes no rank among the records: each coefficient shows its own record's text
// whole, the second record's too.
TEST_F(GlobalsEditorTest, ProseBeforeTheRecordsShiftsNoRank) {
  UseLines({"PWDT      a.xy", "JOBT          0    7    1    0    0    1    0    1",
            "Bkgr is flat above 60 degrees, 100.5 counts", "BKGR      212.456789 1 2 3 4",
            "BKGR      3.1234567 5 6 7 8"});
  EditGlobalsRecords([](GlobalsDialog& d) {
    EXPECT_EQ(d.state.Text(globals_ids::kFirstCoefficient), "212.456789");
    EXPECT_EQ(d.state.Text(globals_ids::kFirstCoefficient + 5), "3.1234567");
    d.Cancel();
  });
}

// A refined project: the zero point and the axial divergence with the e.s.d.s the engine wrote
// after them, and both blocks in the editor's order, so that OK without a change has nothing
// to write.
std::vector<std::string> RefinedLines() {
  std::vector<std::string> lines = {"PWDT      a.xy",
                                    "JOBT          0    7    1   -1    0    1    0    1",
                                    "ZETT       -0.000477  0.000000  0.000475  0.000000",
                                    "AXID        0.012345  0.023456  0.000120  0.000340",
                                    "WAVE        1.540560  0.000000",
                                    "BKGR           149.0     -19.8       9.8       0.0       0.0"};
  for (int k = 0; k < 4; ++k) lines.push_back("BKGR      " + kZeros);
  lines.insert(lines.end(), {"CZET           1.000     0.000", "CAXI           1.000     1.000", "CWAV           0.000"});
  for (int k = 0; k < 5; ++k) lines.push_back("CBKG      " + kZeroCodewords);
  return lines;
}

TEST_F(GlobalsEditorTest, RefinedZeroPointAndAxialDivergenceKeepTheirEsdsUnlessChanged) {
  const std::string kZett = "ZETT       -0.000477  0.000000  0.000475  0.000000";
  const std::string kAxid = "AXID        0.012345  0.023456  0.000120  0.000340";
  struct Case {
    int field;  // 0: nothing typed
    const char* typed;
    std::string zett, axid;
  };
  const Case cases[] = {
      {0, "", kZett, kAxid},
      {globals_ids::kZero, "-0.000477", kZett, kAxid},  // typed as it was: unchanged
      // A changed value loses its e.s.d.; without e.s.d.s left the record holds the two values.
      {globals_ids::kZero, "0.001", "ZETT         0.00100   0.00000", kAxid},
      {globals_ids::kSource, "0.02", kZett, "AXID         0.02000  0.023456  0.000000  0.000340"},
      {globals_ids::kDetector, "0.03", kZett, "AXID        0.012345   0.03000  0.000120  0.000000"},
  };
  for (const Case& c : cases) {
    UseLines(RefinedLines());
    const std::string before = Work();
    EXPECT_EQ(EditGlobalsRecords([&c](GlobalsDialog& d) {
                if (c.field != 0) d.state.SetText(c.field, c.typed);
                EXPECT_TRUE(d.Finish(kOkButton).Empty());
              }),
              kDialogOk);
    EXPECT_EQ(Line("ZETT"), c.zett) << c.typed;
    EXPECT_EQ(Line("AXID"), c.axid) << c.typed;
    if (c.zett == kZett && c.axid == kAxid) {
      EXPECT_EQ(Work(), before) << c.typed;
    }
  }
}

// A prose line among the records that holds a number is no coefficient: OK without a change
// leaves a file with nothing to add byte for byte.
TEST_F(GlobalsEditorTest, OkWithoutAChangePastProseLeavesTheFileByteForByte) {
  std::vector<std::string> lines = RefinedLines();
  lines.insert(lines.begin() + 5, "Bkgr is flat above 60 degrees, 100.5 counts");
  UseLines(lines);
  const std::string before = Work();
  EXPECT_EQ(EditGlobalsRecords([](GlobalsDialog& d) { EXPECT_TRUE(d.Finish(kOkButton).Empty()); }), kDialogOk);
  EXPECT_EQ(Work(), before);
}

TEST_F(GlobalsEditorTest, WithoutAxialProfileTheAxialValuesAreKept) {
  UseLines({"JOBT          0    4    1   -1    0    1    0    1", "AXID      0.5 0.25 0.01 0.02", "CAXI      31 41"});
  EditGlobalsRecords([](GlobalsDialog& d) {
    EXPECT_FALSE(d.state.Enabled(globals_ids::kSource));
    EXPECT_EQ(d.state.Text(globals_ids::kSource), "0.5");  // shows the value read
    EXPECT_TRUE(d.state.Checked(globals_ids::kSourceBox));  // its codeword, greyed
    EXPECT_FALSE(d.state.Enabled(globals_ids::kSourceBox));
    EXPECT_FALSE(d.state.Enabled(kRefineButton));  // no raw data
    EXPECT_TRUE(d.Finish(kCalculateButton).Empty());
  });
  EXPECT_EQ(g_job_control.job_code, 2);
  EXPECT_EQ(Line("AXID"), "AXID      0.5 0.25 0.01 0.02");
  EXPECT_EQ(Line("CAXI"), "CAXI      31 41");
  // No CZET in the file: the codeword block is appended at the end.
  EXPECT_EQ(Lines().back(), "CBKG      " + kZeroCodewords);
}

// Update writes ELAM at once, and Cancel does not take it back; a write that fails is named.
TEST_F(GlobalsEditorTest, UpdateRewritesElamAtOnceAndSurvivesCancel) {
  EditGlobalsRecords([&](GlobalsDialog& d) {
    d.state.SetText(globals_ids::kLambda, "1.5418");
    EXPECT_TRUE(d.Command(globals_ids::kUpdate).Empty());
    EXPECT_EQ(Line("ELAM"), "ELAM        1.541800  1.541800   1.00000");
    d.Cancel();
  });
  EXPECT_EQ(Line("ELAM"), "ELAM        1.541800  1.541800   1.00000");
  EXPECT_EQ(Line("ZETT"), "ZETT      0.02  0.0");

  UseLines({"JOBT          0    4    1   -1    0    1    0    1"});
  const std::string before = Work();
  EditGlobalsRecords([](GlobalsDialog& d) {
    d.state.SetText(globals_ids::kLambda, "1.5418");
    d.Command(globals_ids::kUpdate);
    d.Cancel();
  });
  EXPECT_EQ(Work(), before);  // no ELAM record: nothing written

  // A working copy that cannot be written: Update and OK each say why, the dialog goes on.
  UseLines({"ELAM      1.5406    1.5444    0.5"});
  const std::string read_only = Work();
  std::filesystem::permissions(WorkFile(), std::filesystem::perms::owner_read);
  EditGlobalsRecords([](GlobalsDialog& d) {
    d.state.SetText(globals_ids::kLambda, "1.5418");
    for (const DialogMessage& m : {d.Command(globals_ids::kUpdate), d.Finish(kOkButton)}) {
      EXPECT_EQ(m.caption, GlobalsDialog::kCaption);
      EXPECT_NE(m.text.find("%quartz.par is read-only; left as it is"), std::string::npos) << m.text;
      EXPECT_TRUE(m.text.ends_with("Error writing records. No update.")) << m.text;
    }
    EXPECT_EQ(g_editor_requests.dialog_result, kDialogCancel);
    EXPECT_EQ(d.state.Text(globals_ids::kLambda), "1.5418");
    d.Cancel();
  });
  std::filesystem::permissions(WorkFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(Work(), read_only);
}

TEST_F(GlobalsEditorTest, ClearEmptiesAColumnGreyedBoxesIncluded) {
  EditGlobalsRecords([](GlobalsDialog& d) {
    d.Command(globals_ids::kFirstClear);
    for (int id = globals_ids::kFirstCoefficient; id < globals_ids::kFirstCoefficient + 5; ++id) EXPECT_EQ(d.state.Text(id), "0");
    for (int id = globals_ids::kFirstCoefficientBox; id < globals_ids::kFirstCoefficientBox + 5; ++id) EXPECT_FALSE(d.state.Checked(id));
    d.Command(globals_ids::kFirstCoefficientBox);  // a box toggles
    EXPECT_TRUE(d.state.Checked(globals_ids::kFirstCoefficientBox));
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  EXPECT_EQ(Line("BKGR"), "BKGR      " + kZeros);
  EXPECT_EQ(Line("CBKG"), "CBKG          51.000     0.000     0.000     0.000     0.000");
}

TEST_F(GlobalsEditorTest, AWavelengthThatDoesNotFitIsRefused) {
  const std::string before = Work();
  EditGlobalsRecords([](GlobalsDialog& d) {
    d.state.SetText(globals_ids::kLambda, "12345678901");
    EXPECT_NE(d.Command(globals_ids::kUpdate).text.find("\"Lambda\""), std::string::npos);
    const DialogMessage m = d.Finish(kOkButton);
    EXPECT_EQ(m.caption, "Edit globals (check to refine)");
    EXPECT_NE(m.text.find("\"Lambda\" does not fit"), std::string::npos);
    d.Cancel();
  });
  EXPECT_EQ(Work(), before);
}

// ZETT's linear term is shown greyed: what stands in its field is never read, so OK keeps the
// record's value and refuses nothing there.
TEST_F(GlobalsEditorTest, TheGreyedLinearZeroTermIsKeptWhateverItsFieldHolds) {
  EditGlobalsRecords([](GlobalsDialog& d) {
    EXPECT_FALSE(d.state.Enabled(globals_ids::kLinear));
    d.state.SetText(globals_ids::kLinear, "abc");
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  EXPECT_EQ(Line("ZETT"), "ZETT      0.02  0.0");
  EXPECT_EQ(Line("CZET"), "CZET      41  0");
}

}  // namespace
}  // namespace torval
