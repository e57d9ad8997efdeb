/*
 * Runs the controls dialog through EditControlsRecords, whose lambda works the radios, fields and
 * list editors of a ControlsDialog and closes it with Finish or Cancel. The button given to Finish
 * matters: together with the raw data it decides the job code written to JOBT. Accepted input
 * reaches the working copy and the globals such as g_job_control; refused input, a failed write or
 * Cancel must leave both as they were. The tests therefore compare the record text before and
 * after, and look at the globals while the dialog is still open.
 */
#include "editors/project/controls_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/controls_ids.h"
#include "editors/project/list_editor_ids.h"

namespace torval {
namespace {

using test::EditorFixture;
using test::ExampleLines;

class ControlsEditorTest : public EditorFixture {};

// The example's lines with the block in place of JOBT … RELX.
std::vector<std::string> ExampleWithBlock(const std::vector<std::string>& block) {
  std::vector<std::string> out;
  for (const std::string& line : ExampleLines()) {
    // The first four characters are the record's key. The block goes in where JOBT stood and the
    // old records are dropped wherever they stand, so lines without a JOBT would come back without
    // the block.
    const std::string key = line.substr(0, 4);
    if (key == "JOBT") out.insert(out.end(), block.begin(), block.end());
    if (key == "JOBT" || key == "UTPT" || key == "ELAM" || key == "RLIM" || key == "RELX") continue;
    out.push_back(line);
  }
  return out;
}

TEST_F(ControlsEditorTest, OkWithoutChangesKeepsTheRecordsAndAddsTheMissingOnes) {
  const int result = EditControlsRecords([](ControlsDialog& d) {
    EXPECT_TRUE(d.state.Checked(controls_ids::kXrays));  // X-rays
    EXPECT_TRUE(d.state.Checked(controls_ids::kJobFirst));  // refinement
    EXPECT_TRUE(d.state.Checked(controls_ids::kPseudoVoigt));  // pseudo-Voigt
    EXPECT_TRUE(d.state.Checked(controls_ids::kRietveld));  // Rietveld asymmetry
    EXPECT_TRUE(d.state.Checked(controls_ids::kChebyshev));  // Chebyshev
    EXPECT_TRUE(d.state.Checked(controls_ids::kFromFile));  // calibration from file
    EXPECT_EQ(d.state.Text(controls_ids::kCycles), "20");
    EXPECT_EQ(d.state.Text(controls_ids::kConvergence), "0.05");
    EXPECT_EQ(d.state.Text(controls_ids::kAlpha1), "1.5406");
    EXPECT_EQ(d.state.Text(controls_ids::kPeakRange), "12.0");  // as the record writes it
    EXPECT_EQ(d.state.Text(controls_ids::kReflections), "10");
    EXPECT_EQ(d.state.Text(controls_ids::kDamping), "1");  // no DAMP: its default
    // "Limit" is available with the Rietveld asymmetry; the split and five-peak choices grey it in
    // the tests below.
    EXPECT_TRUE(d.state.Enabled(controls_ids::kLimit));
    // "Enter data" belongs to the polynomial calibration and stays greyed while the calibration
    // comes from a file.
    EXPECT_FALSE(d.state.Enabled(controls_ids::kEnterData));
    EXPECT_FALSE(d.state.Enabled(controls_ids::kRestraintWeight));  // no restraints
    EXPECT_TRUE(d.state.Enabled(kRefineButton));
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  EXPECT_EQ(result, kDialogOk);
  // JOBT to RELX keep their own uneven spacing, which shows that unchanged records are not
  // reformatted. The missing DAMP and ICLT follow directly after RELX, inside the block and not at
  // the end of the file.
  EXPECT_EQ(Lines(), ExampleWithBlock({
                         "JOBT          0    1    1   -1    0    0    0    1",
                         "UTPT         10   80",
                         "ELAM      1.5406    1.5444    0.5",
                         "RLIM      12.0 0.8 0 0 0 0 0 0",
                         "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0",
                         "DAMP         1.00000",
                         "ICLT          0",
                     }));
}

TEST_F(ControlsEditorTest, CancelWritesNothing) {
  const std::string before = Work();
  EXPECT_EQ(EditControlsRecords([](ControlsDialog& d) {
              // A radio and a text field are both changed, so that neither kind of edit can slip
              // through to the file on Cancel.
              d.Command(controls_ids::kXrays + 1);
              d.state.SetText(controls_ids::kCycles, "3");
              d.Cancel();
            }),
            kDialogCancel);
  EXPECT_EQ(Work(), before);
}

TEST_F(ControlsEditorTest, RadioRulesJobCodeAndFieldsReadBack) {
  const int result = EditControlsRecords([](ControlsDialog& d) {
    d.Command(controls_ids::kXrays + 1);  // neutrons
    d.Command(controls_ids::kSplit);  // split asymmetry greys "limit"
    EXPECT_FALSE(d.state.Enabled(controls_ids::kLimit));
    // Voigt excludes the split and axial asymmetries. As split was checked, the choice has to
    // move, or the dialog would hold a greyed radio as its selection.
    d.Command(controls_ids::kVoigt);  // Voigt moves split to five-peak
    EXPECT_TRUE(d.state.Checked(controls_ids::kFivePeak));
    EXPECT_FALSE(d.state.Enabled(controls_ids::kSplit));
    EXPECT_FALSE(d.state.Enabled(controls_ids::kAxial));
    // Command takes an id directly, so the dialog itself has to ignore a press on a greyed radio.
    d.Command(controls_ids::kSplit);  // greyed: no effect
    EXPECT_TRUE(d.state.Checked(controls_ids::kFivePeak));
    d.Command(controls_ids::kPolynomialBackground);  // polynomial background
    d.Command(controls_ids::kWeightFirst + 1);  // 1/Ycalc
    d.Command(controls_ids::kPolynomialCalibration);  // polynomial calibration enables "Enter data"
    EXPECT_TRUE(d.state.Enabled(controls_ids::kEnterData));
    d.state.SetText(controls_ids::kCycles, "abc");  // named, and nothing is stored
    const DialogMessage refused = d.Finish(kCompareButton);
    EXPECT_EQ(refused.text, "The value of \"Number of cycles\" does not read as a number (RELX field 1).");
    // The refused Compare must not leave a run requested; the same button is pressed again once
    // the field is corrected.
    EXPECT_EQ(g_editor_requests.dialog_result, kDialogCancel);
    d.state.SetText(controls_ids::kCycles, "1");
    d.state.SetText(controls_ids::kMuT, "0.12345");    // µt: every digit within column 80
    d.state.SetText(controls_ids::kPeakRange, "120");  // the first item may fill its field
    d.state.SetText(controls_ids::kMuR, "120");        // the others are written with one decimal fewer
    d.state.SetText(controls_ids::kPhases, "0");  // taken as 1
    EXPECT_TRUE(d.Finish(kCompareButton).Empty());  // Compare with raw data: comparison
  });
  EXPECT_EQ(result, kDialogRun);
  // Comparison is job code 4 with X-rays; neutrons make it 5.
  EXPECT_EQ(g_job_control.job_code, 5);
  EXPECT_EQ(g_job_control.profile_code, 5);
  // Fields 1 to 3 are the job code 5, the profile code 5 for Voigt and the phase count. The count
  // is written as the 0 that was typed, although it is taken as 1.
  EXPECT_EQ(Line("JOBT"), "JOBT          5    5    0    0    0    0    1    1");
  // After the ten columns of the key come seven fields of nine columns and one of seven: 10 + 63 +
  // 7 = 80. So 120.00000 fills the first field, 120.0000 in the third gives up a decimal to keep a
  // blank before it, and 0.12345 loses its leading zero to end at column 80.
  EXPECT_EQ(Line("RLIM"), "RLIM      120.00000  0.80000 120.0000  0.00000  0.00000  0.00000  0.00000 .12345");
  // The changed cycle count rewrites the whole record: the relaxation factors that stood as 1 now
  // read 1.00.
  EXPECT_EQ(Line("RELX"), "RELX          1 0.05 1.00 1.00 1.00 1.00  15.00000   0.02000  90.00000");
  EXPECT_EQ(Line("ICLT"), "ICLT          1");
  // A polynomial calibration writes its two POLY records, zeros here.
  EXPECT_EQ(Lines("POLY").size(), 2u);
  EXPECT_EQ(Line("POLY"), "POLY        0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00");
}

// Job code by button and raw data, whatever job radio is checked (the job radio is Comparison).
struct JobCase {
  const char* name;
  // Whether the working copy names raw data; without it the test swaps in lines that have no PWDT.
  bool raw;
  int button;
  int expected;
};

class ControlsJobCode : public EditorFixture, public ::testing::WithParamInterface<JobCase> {};

TEST_P(ControlsJobCode, FollowsTheButtonAndTheRawData) {
  const JobCase& c = GetParam();
  // JOBT still says 4, comparison, but nothing can be compared without data, so the expected code
  // is 2 and not the one in the file.
  if (!c.raw) UseLines({"JOBT          4    1    1   -1    0    0    0    1", "RELX         20 0.05 1 1 1 1 15 0.02 90"});
  EditControlsRecords([&](ControlsDialog& d) {
    // The radio is Comparison in each case. OK follows it and gives 4 when there is data, while
    // Refine gives 0 and Calculate 2 in spite of it.
    d.Command(controls_ids::kJobLast);
    // Refine and Compare need observed data, which is why the cases without it press just OK and
    // Calculate.
    EXPECT_EQ(d.state.Enabled(kRefineButton), c.raw);
    EXPECT_EQ(d.state.Enabled(kCompareButton), c.raw);
    EXPECT_TRUE(d.Finish(c.button).Empty());
  });
  EXPECT_EQ(g_job_control.job_code, c.expected);
  // Columns 11 to 15 hold the job code, right-aligned in five characters; the four blanks put in
  // front fit codes of one digit.
  EXPECT_EQ(Line("JOBT").substr(10, 5), std::string("    ") + std::to_string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Buttons, ControlsJobCode,
                         ::testing::Values(JobCase{"ok_raw", true, kOkButton, 4}, JobCase{"refine_raw", true, kRefineButton, 0},
                                           JobCase{"compare_raw", true, kCompareButton, 4},
                                           JobCase{"calculate_raw", true, kCalculateButton, 2}, JobCase{"ok_no_raw", false, kOkButton, 2},
                                           JobCase{"calculate_no_raw", false, kCalculateButton, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlsEditorTest, MissingRecordsGiveTheEditorDefaults) {
  // A blank PWDT names no raw data.
  UseLines({"TITL      x", "PWDT", "ELAM      1.5406 0 0"});
  // With no JOBT or RELX to read, the radios and numbers below come from the editor's defaults;
  // the wavelengths still come from ELAM.
  EditControlsRecords([](ControlsDialog& d) {
    EXPECT_TRUE(d.state.Checked(controls_ids::kXrays));
    EXPECT_TRUE(d.state.Checked(controls_ids::kJobFirst + 1));  // calculation
    EXPECT_TRUE(d.state.Checked(controls_ids::kPseudoVoigt));  // pseudo-Voigt
    EXPECT_TRUE(d.state.Checked(controls_ids::kFivePeak));  // five-peak
    EXPECT_FALSE(d.state.Enabled(controls_ids::kLimit));
    EXPECT_FALSE(d.state.Enabled(kRefineButton));
    EXPECT_EQ(d.state.Text(controls_ids::kCycles), "6");
    EXPECT_EQ(d.state.Text(controls_ids::kPeakRange), "10");
    EXPECT_EQ(d.state.Text(controls_ids::kReflections), "25");
    EXPECT_EQ(d.state.Text(controls_ids::kAlphaRatio), "0");  // one wavelength, as the file holds it
    EXPECT_EQ(d.state.Text(controls_ids::kAlpha2), "0");
    EXPECT_EQ(d.state.Text(controls_ids::kPhases), "1");
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  // Job code 2 is calculation, the choice left without raw data, and profile code 4 is
  // pseudo-Voigt with the five-peak asymmetry.
  EXPECT_EQ(Line("JOBT"), "JOBT          2    4    1   -1    0    0    0    1");
  // No JOBT in the file: the block is appended at the end.
  EXPECT_EQ(Lines().back(), "ICLT          0");
}

TEST_F(ControlsEditorTest, ListsWriteAnomExrgPolyAndTheCounts) {
  // Atoms of the types 1 and 2, which the two types listed name.
  std::string work = test::ReadFileBytes(WorkFile());
  // Each replacement has the same eight characters as the text it replaces, so the columns after
  // it stay in place.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"Si    14", "Si     1"}, {"O      8", "O      2"}}) {
    const std::size_t at = work.find(from);
    // Stops the test if the example no longer has these atoms; replace at npos would throw
    // instead.
    ASSERT_NE(at, std::string::npos);
    work.replace(at, from.size(), to);
  }
  test::WriteFileBytes(WorkFile(), work);
  const int result = EditControlsRecords([](ControlsDialog& d) {
    // Has to come before the list of coefficients is opened, since "Enter data" is greyed until
    // the calibration is polynomial.
    d.Command(controls_ids::kPolynomialCalibration);
    // The list editor is an object of its own: what is added to it reaches the dialog when
    // ListEditorClosed is called with true.
    ListEditor atoms = d.OpenListEditor(controls_ids::kEnterAtoms);
    for (const char* symbol : {"Si", "O"}) {
      atoms.state.SetText(kAtomTypeIds.value, symbol);
      EXPECT_TRUE(atoms.Command(kAtomTypeIds.add).Empty());
    }
    d.ListEditorClosed(atoms, true);
    EXPECT_EQ(d.state.Text(controls_ids::kAtomTypes), "2");
    ListEditor regions = d.OpenListEditor(controls_ids::kEnterRegions);
    // The limits are entered high first on purpose; EXRG below has them in ascending order, 10.000
    // then 12.500.
    regions.state.SetText(kRegionIds.value, "12.5");
    regions.state.SetText(kRegionIds.high, "10");
    regions.Command(kRegionIds.add);
    d.ListEditorClosed(regions, true);
    ListEditor dropped = d.OpenListEditor(controls_ids::kEnterRegions);
    dropped.Command(kRegionIds.add);
    d.ListEditorClosed(dropped, false);  // Cancel hands nothing back
    EXPECT_EQ(d.state.Text(controls_ids::kRegions), "1");
    ListEditor poly = d.OpenListEditor(controls_ids::kEnterData);
    poly.state.SetText(kCoefficientIds.value, "1.5");
    poly.Command(kCoefficientIds.add);
    poly.state.SetText(kCoefficientIds.value, "-0.00012");
    poly.Command(kCoefficientIds.add);
    d.ListEditorClosed(poly, true);
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  EXPECT_EQ(result, kDialogOk);
  // Field 5 counts the excluded regions and field 6 the atom types. Both follow the lists, 1 and
  // 2, without the counts being typed.
  EXPECT_EQ(Line("JOBT"), "JOBT          0    1    1   -1    1    2    0    1");
  // Just the symbols were entered, so the two numbers of each record are written as zeros.
  EXPECT_EQ(Lines("ANOM"), (std::vector<std::string>{"ANOM      Si           0.00000   0.00000",
                                                      "ANOM      O            0.00000   0.00000"}));
  EXPECT_EQ(Lines("EXRG"), std::vector<std::string>{"EXRG          10.000    12.500"});
  // The two records hold five coefficients each and the unused places are zero. The mantissa
  // starts with 0, so 1.5 becomes 0.150000E+01 and -0.00012 becomes -0.120000E-03.
  EXPECT_EQ(Lines("POLY"),
            (std::vector<std::string>{
                "POLY        0.150000E+01 -0.120000E-03  0.000000E+00  0.000000E+00  0.000000E+00",
                "POLY        0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00"}));
}

TEST_F(ControlsEditorTest, UntouchedValuesKeepTheirDigitsAndRestraintsKeepTheirWeight) {
  // DAMP has more digits than the editor writes for its default of 1.00000, and ANOM separates its
  // items with commas; both forms have to survive reading.
  UseLines({"JOBT          0    1    1   -1    0    1    0    1", "DAMP      0.1234567", "ANOM      Fe,-1.1799,3.1969",
            "WRES      0.004", "CRES      Si        1.0       1.61", "LRES      O1       0"});
  EditControlsRecords([](ControlsDialog& d) {
    // The weight is enabled here because the file has restraint records, CRES and LRES.
    EXPECT_TRUE(d.state.Enabled(controls_ids::kRestraintWeight));
    EXPECT_EQ(d.state.Text(controls_ids::kRestraintWeight), "0.004");  // shown whole …
    EXPECT_EQ(d.state.Text(controls_ids::kDamping), "0.1234567");
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  EXPECT_EQ(Line("WRES"), "WRES      0.004");  // … and kept as it stood
  EXPECT_EQ(Line("DAMP"), "DAMP      0.1234567");
  // ANOM is laid out anew in columns, unlike DAMP and WRES, but its values stay the same: -1.1799
  // becomes -1.17990.
  EXPECT_EQ(Line("ANOM"), "ANOM      Fe          -1.17990   3.19690");
}

TEST_F(ControlsEditorTest, RefusalsLeaveTheWorkingCopyAsItWas) {
  const std::string before = Work();
  struct Refusal {
    int field;
    const char* text;
    // A part of the expected message, looked up with find, so the rest of the wording may change.
    const char* message;
  };
  // 123456 has six digits, while RELX gives the convergence limit five columns. The other two are
  // numbers that read well but lie outside the range of their field.
  for (const Refusal& r : {Refusal{controls_ids::kConvergence, "123456", "Terminate when shift .lt. sigma"},
                           Refusal{controls_ids::kPhases, "11", "outside its range, 0 to 1 (JOBT field 3)"},
                           Refusal{controls_ids::kPointStep, "-1", "0 or more (0 is taken as 1)"}}) {
    SCOPED_TRACE(r.text);
    const int result = EditControlsRecords([&](ControlsDialog& d) {
      d.state.SetText(r.field, r.text);
      const DialogMessage m = d.Finish(kOkButton);
      EXPECT_EQ(m.caption, "Edit controls");
      EXPECT_NE(m.text.find(r.message), std::string::npos) << m.text;
      // Checked before Cancel, while the dialog is open: the globals must still hold the example's
      // values, not the refused ones.
      EXPECT_EQ(g_job_control.phase_count, 1);
      EXPECT_EQ(g_project_controls.convergence_limit, 0.05f);
      d.Cancel();
    });
    EXPECT_EQ(result, kDialogCancel);
    EXPECT_EQ(Work(), before);
  }
}

// The refinement range holds more than one point at the step a run reads it at: the pattern's
// own (quartz.xy: 0.02) in a refinement or comparison, "Two-theta step" in a calculation, or a
// project without data. A phase count of 0, which a run reads as 1, is taken.
TEST_F(ControlsEditorTest, RangeAndPhaseCountAsTheRunTakesThem) {
  // The step of 0.02 named in the refusals comes from this pattern, so it has to be in the test's
  // directory before the dialog opens.
  std::filesystem::copy_file(test::DataPath("../../examples/quartz/quartz.xy"), dir_ / "quartz.xy");
  // The RELX record expected of each accepted case: start 50, step 0.5, stop 50.4.
  const std::string narrow = "RELX         20 0.05 1.00 1.00 1.00 1.00  50.00000   0.50000  50.40000";
  // From 50 to 50.01 is 0.01, less than one step of 0.02. From 50 to 50.4 there are 21 points at
  // 0.02, but just one at a step of 0.5, so the same range is taken for a refinement and refused
  // for a calculation.
  const std::string one_point = "\"Two-theta start\" 50 and \"Two-theta stop\" 50.01 (RELX fields 7 and 9) make a refinement range less than ";
  const std::string tail = ", which holds one point at most: give a stop at least a step above the start.";
  const struct {
    const char* name;
    int button;
    const char* stop;
    const char* phases;
    std::string refusal;  // empty: taken
  } cases[] = {
      {"refinement, 21 points at the pattern's step", kOkButton, "50.4", "1", ""},
      {"comparison", kCompareButton, "50.4", "1", ""},
      {"refinement, less than the pattern's step", kRefineButton, "50.01", "1",
       one_point + "the pattern's step of 0.02" + tail},
      {"calculation, less than its own step", kCalculateButton, "50.4", "1",
       "\"Two-theta start\" 50 and \"Two-theta stop\" 50.4 (RELX fields 7 and 9) make a refinement range less than its \"Two-theta step\" of "
       "0.5" + tail},
      {"phase count 0", kOkButton, "50.4", "0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Accepted cases write to the working copy, so each round starts again from the example.
    UseLines(ExampleLines());
    const std::string before = Work();
    EditControlsRecords([&](ControlsDialog& d) {
      d.state.SetText(controls_ids::kTwoThetaStart, "50");
      d.state.SetText(controls_ids::kTwoThetaStep, "0.5");
      d.state.SetText(controls_ids::kTwoThetaEnd, c.stop);
      d.state.SetText(controls_ids::kPhases, c.phases);
      const DialogMessage m = d.Finish(c.button);
      EXPECT_EQ(m.text, c.refusal);
      // A refusal leaves the dialog open and it still has to be closed; an accepted Finish has
      // closed it already.
      if (!m.Empty()) d.Cancel();
    });
    if (!c.refusal.empty()) {
      EXPECT_EQ(Work(), before);
      continue;
    }
    EXPECT_EQ(Line("RELX"), narrow);
    // The 15 characters after the key are the job code, the profile code 1 and the phase count,
    // five columns each. A typed phase count of 0 is written as 0.
    EXPECT_EQ(Line("JOBT").substr(10, 15), std::string(c.button == kCompareButton ? "    4" : "    0") + "    1    " + c.phases);
  }
  // Without data every job is a calculation, read at its own step.
  UseLines({"JOBT          0    1    1   -1    0    0    0    1", "RELX         20 0.05 1 1 1 1 15 0.02 90"});
  // JOBT asks for a refinement and OK is pressed, yet the range is measured by the typed step of
  // 0.5: with no PWDT, the pattern copied above is not used.
  EditControlsRecords([](ControlsDialog& d) {
    d.state.SetText(controls_ids::kTwoThetaStart, "50");
    d.state.SetText(controls_ids::kTwoThetaStep, "0.5");
    d.state.SetText(controls_ids::kTwoThetaEnd, "50.4");
    EXPECT_NE(d.Finish(kOkButton).text.find("less than its \"Two-theta step\" of 0.5"), std::string::npos);
    d.Cancel();
  });
}

// A working copy that cannot be written: the box says why and the dialog stays open with what
// was typed; nothing is stored, written or run, also after Cancel.
TEST_F(ControlsEditorTest, AFailedWriteKeepsTheDialogAndNothingRuns) {
  const std::string before = Work();
  const std::filesystem::perms kReadOnly =
      std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  // Takes away the write permission so that reading the records works and writing them fails.
  std::filesystem::permissions(WorkFile(), kReadOnly);
  ConsoleCapture capture;
  int job_code = -1;
  const int result = EditControlsRecords([&](ControlsDialog& d) {
    // Read inside the lambda, when the records have been loaded, and compared again after the
    // failed write.
    job_code = g_job_control.job_code;
    d.state.SetText(controls_ids::kCycles, "9");
    const DialogMessage m = d.Finish(kRefineButton);
    EXPECT_EQ(m.caption, ControlsDialog::kCaption);
    // rfind with position 0 tests for a prefix: the message starts with the reason, and the
    // general line about the failed update comes last.
    EXPECT_EQ(m.text.rfind(WorkFile().string() + " is read-only; left as it is\n", 0), 0u) << m.text;
    EXPECT_TRUE(m.text.ends_with("\nError writing records. No update.")) << m.text;
    EXPECT_EQ(g_editor_requests.dialog_result, kDialogCancel);
    EXPECT_EQ(g_job_control.job_code, job_code);
    EXPECT_EQ(d.state.Text(controls_ids::kCycles), "9");
    d.Cancel();
  });
  EXPECT_EQ(result, kDialogCancel);
  // The failure is reported on the console as well as in the dialog's message.
  EXPECT_NE(capture.Text().find("Error writing records. No update."), std::string::npos);
  // This call replaces the whole mode, so read permission is given along with write; Work() below
  // needs it.
  std::filesystem::permissions(WorkFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(Work(), before);
}

TEST_F(ControlsEditorTest, NotAProjectFileOrNoWorkingCopy) {
  bool ran = false;
  g_project_files.project_type = kProjectList;
  EXPECT_EQ(EditControlsRecords([&](ControlsDialog&) { ran = true; }), kEditorNotRun);
  // Set back so that the second refusal can come from nothing but the cleared name of the working
  // copy.
  g_project_files.project_type = kProjectFile;
  g_project_files.work_file.Clear();
  // Created after the first call, so the exact text compared below covers just the attempt without
  // a working copy.
  ConsoleCapture capture;
  EXPECT_EQ(EditControlsRecords([&](ControlsDialog&) { ran = true; }), kEditorNotRun);
  // Both calls share the flag: neither may open a dialog, whatever the reason for not running.
  EXPECT_FALSE(ran);
  EXPECT_EQ(capture.Text(), " Error opening parfile \n");
}

}  // namespace
}  // namespace torval
