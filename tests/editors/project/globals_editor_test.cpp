#include "editors/project/globals_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"

namespace torval {
namespace {

using test::EditorFixture;
using test::ExampleLines;

class GlobalsEditorTest : public EditorFixture {};

const std::string kZeros = "       0.0       0.0       0.0       0.0       0.0";
const std::string kZeroCodewords = "     0.000     0.000     0.000     0.000     0.000";

TEST_F(GlobalsEditorTest, OkWithoutChangesKeepsTheRecordsAndAddsTheMissingOnes) {
  const int result = EditGlobalsRecords([](GlobalsDialog& d) {
    EXPECT_EQ(d.state.Text(261), "0.02");
    EXPECT_TRUE(d.state.Checked(263));   // codeword 41
    EXPECT_FALSE(d.state.Enabled(265));  // profile code 1: no axial divergence
    EXPECT_EQ(d.state.Text(306), "1.5406");  // no WAVE: the first ELAM wavelength
    EXPECT_FALSE(d.state.Enabled(307));
    EXPECT_EQ(d.state.Text(269), "120");
    EXPECT_TRUE(d.state.Checked(2286));
    EXPECT_TRUE(d.state.Enabled(293));  // Chebyshev: all 25 coefficients
    EXPECT_TRUE(d.Finish(1).Empty());
  });
  EXPECT_EQ(result, kDialogOk);
  std::vector<std::string> expected;
  for (const std::string& line : ExampleLines()) {
    const std::string key = line.substr(0, 4);
    if (key == "JOBT") {
      // The records it holds keep their text; the missing ones are added.
      expected.insert(expected.end(), {line, "ZETT      0.02  0.0", "AXID         0.00000   0.00000",
                                       "WAVE        1.540600  0.000000", "BKGR      120.0  0.0  0.0  0.0  0.0"});
      for (int k = 0; k < 4; ++k) expected.push_back("BKGR      " + kZeros);
      continue;
    }
    if (key == "CZET") {
      expected.insert(expected.end(), {"CZET      41  0", "CAXI           0.000     0.000", "CWAV           0.000",
                                       "CBKG      51  61  71  0  0"});
      for (int k = 0; k < 4; ++k) expected.push_back("CBKG      " + kZeroCodewords);
      continue;
    }
    if (key == "ZETT" || key == "BKGR" || key == "CBKG") continue;
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(), expected);
}

TEST_F(GlobalsEditorTest, CancelWritesNothing) {
  const std::string before = Work();
  EXPECT_EQ(EditGlobalsRecords([](GlobalsDialog& d) {
              d.state.SetText(261, "0.5");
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
    EXPECT_EQ(d.state.Text(262), "0");  // the linear term always shows 0
    EXPECT_FALSE(d.state.Enabled(262));
    EXPECT_TRUE(d.state.Enabled(265));  // profile code 7
    EXPECT_TRUE(d.state.Checked(267));
    EXPECT_TRUE(d.state.Checked(308));
    EXPECT_FALSE(d.state.Enabled(275));  // polynomial background: coefficients 7 on greyed
    EXPECT_FALSE(d.state.Checked(2290));
    d.state.SetText(271, "7.75");  // typed: one decimal
    d.state.SetText(266, "0.3");
    EXPECT_TRUE(d.Finish(1).Empty());
  });
  EXPECT_EQ(Line("ZETT"), "ZETT         0.01000   0.00000");
  EXPECT_EQ(Line("CZET"), "CZET          11.000     0.000");  // a checked box keeps its codeword
  EXPECT_EQ(Line("AXID"), "AXID         0.50000   0.30000");
  EXPECT_EQ(Line("CAXI"), "CAXI      31 0");  // untouched records keep their text
  EXPECT_EQ(Line("WAVE"), "WAVE      1.54056 0.00002");
  EXPECT_EQ(Line("CWAV"), "CWAV      2.0");
  EXPECT_EQ(Lines("BKGR"), (std::vector<std::string>{"BKGR           12.34    -3.456       7.8       1.0       2.0",
                                                      "BKGR      3.125 1 1 1 1",
                                                      "BKGR      " + kZeros, "BKGR      " + kZeros,
                                                      "BKGR      " + kZeros}));
  EXPECT_EQ(Lines("CBKG")[1], "CBKG          61.000     0.000     0.000     0.000     0.000");
}

TEST_F(GlobalsEditorTest, WithoutAxialProfileTheAxialValuesAreWrittenAsZero) {
  UseLines({"JOBT          0    4    1   -1    0    1    0    1", "AXID      0.5 0.25", "CAXI      31 41"});
  EditGlobalsRecords([](GlobalsDialog& d) {
    EXPECT_FALSE(d.state.Enabled(265));
    EXPECT_EQ(d.state.Text(265), "0.5");  // shows the value read
    EXPECT_FALSE(d.state.Checked(267));
    EXPECT_FALSE(d.state.Enabled(704));  // no raw data
    EXPECT_TRUE(d.Finish(706).Empty());
  });
  EXPECT_EQ(g_job_control.job_code, 2);
  EXPECT_EQ(Line("AXID"), "AXID         0.00000   0.00000");
  EXPECT_EQ(Line("CAXI"), "CAXI           0.000     0.000");
  // No CZET in the file: the codeword block is appended at the end.
  EXPECT_EQ(Lines().back(), "CBKG      " + kZeroCodewords);
}

TEST_F(GlobalsEditorTest, UpdateRewritesElamAtOnceAndSurvivesCancel) {
  EditGlobalsRecords([&](GlobalsDialog& d) {
    d.state.SetText(306, "1.5418");
    EXPECT_TRUE(d.Command(309).Empty());
    EXPECT_EQ(Line("ELAM"), "ELAM        1.541800  1.541800   1.00000");
    d.Cancel();
  });
  EXPECT_EQ(Line("ELAM"), "ELAM        1.541800  1.541800   1.00000");
  EXPECT_EQ(Line("ZETT"), "ZETT      0.02  0.0");

  UseLines({"JOBT          0    4    1   -1    0    1    0    1"});
  const std::string before = Work();
  EditGlobalsRecords([](GlobalsDialog& d) {
    d.state.SetText(306, "1.5418");
    d.Command(309);
    d.Cancel();
  });
  EXPECT_EQ(Work(), before);  // no ELAM record: nothing written
}

TEST_F(GlobalsEditorTest, ClearEmptiesAColumnGreyedBoxesIncluded) {
  EditGlobalsRecords([](GlobalsDialog& d) {
    d.Command(2309);
    for (int id = 269; id <= 273; ++id) EXPECT_EQ(d.state.Text(id), "0");
    for (int id = 2284; id <= 2288; ++id) EXPECT_FALSE(d.state.Checked(id));
    d.Command(2284);  // a box toggles
    EXPECT_TRUE(d.state.Checked(2284));
    EXPECT_TRUE(d.Finish(1).Empty());
  });
  EXPECT_EQ(Line("BKGR"), "BKGR      " + kZeros);
  EXPECT_EQ(Line("CBKG"), "CBKG          51.000     0.000     0.000     0.000     0.000");
}

TEST_F(GlobalsEditorTest, AWavelengthThatDoesNotFitIsRefused) {
  const std::string before = Work();
  EditGlobalsRecords([](GlobalsDialog& d) {
    d.state.SetText(306, "12345678901");
    EXPECT_NE(d.Command(309).text.find("\"Lambda\""), std::string::npos);
    const DialogMessage m = d.Finish(1);
    EXPECT_EQ(m.caption, "Edit globals (check to refine)");
    EXPECT_NE(m.text.find("\"Lambda\" does not fit"), std::string::npos);
    d.Cancel();
  });
  EXPECT_EQ(Work(), before);
}

}  // namespace
}  // namespace torval
