// The Controls editor and its list editors through their windows.
#include <QAction>
#include <QListWidget>
#include <filesystem>

#include "editor_windows_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/controls_ids.h"
#include "editors/project/list_editor_ids.h"
#include "engine/run/run_engine.h"
#include "workbench/dialog_answers.h"

namespace torval::test {
namespace {

// The example with its pattern, which a refinement reads its range at.
class ControlsWindowTest : public EditorWindowTest {
 protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), project_ / "quartz.xy");
  }
};

TEST_F(ControlsWindowTest, RadiosGreyAndTheBlockIsWritten) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_2210");
    EXPECT_TRUE(Checked(d, controls_ids::kXrays));
    EXPECT_TRUE(Checked(d, controls_ids::kJobFirst));
    EXPECT_TRUE(Checked(d, controls_ids::kPseudoVoigt));
    EXPECT_TRUE(Checked(d, controls_ids::kRietveld));
    EXPECT_EQ(Text(d, controls_ids::kCycles), "20");
    EXPECT_EQ(Text(d, controls_ids::kAlpha1), "1.5406");
    EXPECT_FALSE(Enabled(d, controls_ids::kRestraintWeight));  // no restraints
    EXPECT_FALSE(Enabled(d, controls_ids::kEnterData));  // calibration from file
    EXPECT_FALSE(Enabled(d, controls_ids::kAddPhase));
    // Voigt with split asymmetry moves to 5-peak and greys split and axial div.
    Click(d, controls_ids::kSplit);
    EXPECT_FALSE(Enabled(d, controls_ids::kLimit));
    Click(d, controls_ids::kVoigt);
    EXPECT_TRUE(Checked(d, controls_ids::kFivePeak));
    EXPECT_FALSE(Checked(d, controls_ids::kSplit));
    EXPECT_FALSE(Enabled(d, controls_ids::kSplit));
    EXPECT_FALSE(Enabled(d, controls_ids::kAxial));
    Click(d, controls_ids::kXrays + 1);  // neutrons
    Click(d, controls_ids::kJobLast);  // comparison
    Type(d, controls_ids::kCycles, "1");
    Type(d, controls_ids::kMuT, "0.12345");
    Click(d, kOkButton);
  });
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(Lines("JOBT"), std::vector<std::string>{"JOBT          5    5    1   -1    0    0    0    1"});
  EXPECT_EQ(Lines("RELX"),
            std::vector<std::string>{"RELX          1 0.05 1.00 1.00 1.00 1.00  15.00000   0.02000  90.00000"});
  // Item 8 of RLIM stands in columns 74-80 with every digit typed.
  ASSERT_EQ(Lines("RLIM").size(), 1u);
  EXPECT_EQ(Lines("RLIM")[0].substr(73), " .12345");
  EXPECT_EQ(events_, std::vector<std::string>{});
}

// A typed text is written with every digit where its field holds them, or refused with the
// field named: letters, more decimals than the layout prints, values too wide or too precise.
TEST_F(ControlsWindowTest, TypedNumbersAreWrittenWholeOrRefused) {
  using namespace controls_ids;
  const std::string relx = "  15.00000   0.02000  90.00000";
  const std::string rlim = "RLIM       12.00000  0.80000  0.00000  0.00000  0.00000  0.00000  0.00000";
  const std::string relx_convergence = "RELX         20 .005 1.00 1.00 1.00 1.00" + relx;
  const std::string rlim_mut = rlim + " .12345";
  const std::string rlim_mut3 = rlim + "  0.123";
  const TypedCase cases[] = {
      {kCycles, "abc", "", "The value of \"Number of cycles\" does not read as a number (RELX field 1)."},
      {kCycles, "2.5", "", "The value of \"Number of cycles\" does not fit its record field (RELX field 1). It holds whole numbers: 3 can be written."},
      {kCycles, "123456", "", "The value of \"Number of cycles\" does not fit its record field (RELX field 1). It holds numbers from 1 to 99999."},
      // The numbers a refusal names are those the record field takes, each one taken.
      {kCycles, "100000", "", "The value of \"Number of cycles\" does not fit its record field (RELX field 1). It holds numbers from 1 to 99999."},
      {kCycles, "99999", "RELX", "RELX      99999 0.05 1.00 1.00 1.00 1.00  15.00000   0.02000  90.00000"},
      {kCycles, "1", "RELX", "RELX          1 0.05 1.00 1.00 1.00 1.00  15.00000   0.02000  90.00000"},
      {kDamping, "1e39", "", "The value of \"Diagonal damping factor\" does not fit its record field (DAMP field 1). It holds numbers from -99999992 to 999999936."},
      {kAlpha1, "1e39", "", "The value of \"Alpha 1\" does not fit its record field (ELAM field 1). It holds numbers above 0 up to 999999936."},
      {kAlpha1, "999999936", "ELAM", "ELAM      999999936.  1.544400  0.500000"},
      {kAlpha1, "abc", "", "The value of \"Alpha 1\" does not read as a number (ELAM field 1)."},
      {kAlpha1, "1.540598", "ELAM", "ELAM        1.540598  1.544400  0.500000"},
      {kAlpha1, "1.54059812", "", "The value of \"Alpha 1\" does not fit its record field (ELAM field 1). 1.5405982 can be written."},
      {kConvergence, "0.005", "RELX", relx_convergence.c_str()},
      {kConvergence, "0.0051", "", "The value of \"Terminate when shift .lt. sigma\" does not fit its record field (RELX field 2). 0.005 can be written."},
      {kConvergence, "123456", "", "The value of \"Terminate when shift .lt. sigma\" does not fit its record field (RELX field 2). It holds numbers from 0 to 999."},
      {kMuT, "0.12345", "RLIM", rlim_mut.c_str()},
      {kMuT, "0.123", "RLIM", rlim_mut3.c_str()},
      {kMuT, "0.1234567", "", "The value of \"Flat plate muT\" does not fit its record field (RLIM field 8). 0.12346 can be written."},
      {kMuT, "1,5", "", "The value of \"Flat plate muT\" does not read as a number (RLIM field 8)."},
      {kDamping, "", "DAMP", "DAMP         0.00000"},  // an empty field reads 0
      {kDamping, "2e-3", "DAMP", "DAMP         0.00200"},
      // A value too large for its field is refused with the numbers the field holds, each one
      // that a single-precision real keeps; a hint names a value that the field then takes.
      {kDamping, "1e30", "", "The value of \"Diagonal damping factor\" does not fit its record field (DAMP field 1). It holds numbers from -99999992 to 999999936."},
      {kDamping, "1000000000", "", "The value of \"Diagonal damping factor\" does not fit its record field (DAMP field 1). It holds numbers from -99999992 to 999999936."},
      {kDamping, "999999999", "", "The value of \"Diagonal damping factor\" does not fit its record field (DAMP field 1). 999999936 can be written."},
      {kDamping, "999999936", "DAMP", "DAMP      999999936."},
      {kDamping, "-99999999", "", "The value of \"Diagonal damping factor\" does not fit its record field (DAMP field 1). -99999992 can be written."},
      {kDamping, "-99999992", "DAMP", "DAMP      -99999992."},
      // A value too small for the fixed form keeps its digits in exponent form.
      {kDamping, "1e-30", "DAMP", "DAMP           1e-30"},
      {kDamping, "-1e-30", "DAMP", "DAMP          -1e-30"},
      {kDamping, "-1.2345678e-30", "", "The value of \"Diagonal damping factor\" does not fit its record field (DAMP field 1). -1.235e-30 can be written."},
      {kDamping, "0.000000001", "DAMP", "DAMP      .000000001"},
      {kDamping, "99999", "DAMP", "DAMP      99999.0000"},
      {kDamping, "-9999999", "DAMP", "DAMP      -9999999.0"},
      // Each field is held to the range the run holds it to, with the range the run names.
      {kAlphaRatio, "-5", "", "The value of \"Alpha2/Alpha1\", -5, is outside its range, 0 or more (ELAM field 3)."},
      {kAlpha1, "0", "", "The value of \"Alpha 1\", 0, is outside its range, above 0 (ELAM field 1)."},
      {kMonoPolarisation, "2", "", "The value of \"Mono polarization\", 2, is outside its range, 0 to 1 (RLIM field 2)."},
      {kPeakRange, "0", "", "The value of \"No. of halfwidths in peak\", 0, is outside its range, above 0 (RLIM field 1)."},
      {kIncidenceAngle, "90", "", "The value of \"Guinier tangent angle\", 90, is outside its range, from 0 to below 90 (RLIM field 6)."},
      {kRelaxAtomic, "-1", "", "The value of \"Atomic\", -1, is outside its range, 0 or more (RELX field 3)."},
      {kRelaxOthers, "-1", "", "The value of \"Others\", -1, is outside its range, 0 or more (RELX field 6)."},
      {kCycles, "0", "", "The value of \"Number of cycles\", 0, is outside its range, 1 or more (RELX field 1)."},
      {kPointStep, "-1", "", "The value of \"Refine every ... point\", -1, is outside its range, 0 or more (0 is taken as 1) (JOBT field 8)."},
      // A point step and a phase count of 0 the run takes as 1: taken.
      {kPointStep, "0", "JOBT", "JOBT          0    1    1   -1    0    0    0    0"},
      // A step that merges the 3751 points of the range (15 to 90 by 0.02) into one is refused.
      {kPointStep, "3751", "", "The value of \"Refine every ... point\", 3751, merges the 3751 points of the refinement range into one (JOBT field 8). It holds numbers from 0 to 288 for this range."},
      // A refinement of the two points that 3750 leaves is refused too: it refines 13 parameters.
      {kPointStep, "3750", "", "A refinement of these values stops (Too few points for the refined parameters): the refinement range 15-90 (RELX fields 7 and 9) holds all 3751 points of the pattern, and merged by 3750 (JOBT field 8) they make 2 (3749 fewer), which leaves 2 points to fit, no more than the 13 parameters refined (a fit needs more points than parameters): merge fewer points, or refine fewer parameters."},
      {kPointStep, "250", "JOBT", "JOBT          0    1    1   -1    0    0    0  250"},
      {kPhases, "0", "JOBT", "JOBT          0    1    0   -1    0    0    0    1"},
      {kPhases, "11", "", "The value of \"Number of phases\", 11, is outside its range, 0 to 1 (JOBT field 3)."},
      // The refinement range holds at least two points, as the run holds it: at the pattern's
      // step in a refinement.
      {kTwoThetaStart, "90", "", "\"Two-theta start\" 90 and \"Two-theta stop\" 90 (RELX fields 7 and 9) make a refinement range less than the pattern's step of 0.02, which holds one point at most: give a stop at least a step above the start."},
      {kTwoThetaEnd, "15.01", "", "\"Two-theta start\" 15 and \"Two-theta stop\" 15.01 (RELX fields 7 and 9) make a refinement range less than the pattern's step of 0.02, which holds one point at most: give a stop at least a step above the start."},
      {kTwoThetaStep, "80", "RELX", "RELX         20 0.05 1.00 1.00 1.00 1.00  15.00000  80.00000  90.00000"},
      {kTwoThetaEnd, "10", "", "\"Two-theta start\" 15 and \"Two-theta stop\" 10 (RELX fields 7 and 9) make a refinement range that runs backwards, which holds one point at most: give a stop at least a step above the start."},
      {kTwoThetaEnd, "20.02", "RELX", "RELX         20 0.05 1.00 1.00 1.00 1.00  15.00000   0.02000  20.02000"},
      {kTwoThetaStart, "200", "", "The value of \"Two-theta start\", 200, is outside its range, 0 to 89 (RELX field 7)."},
  };
  CheckTypedCases(kCmdEditControls, "Edit controls", cases, kOkButton);
  // A calculation merges the points of the range's grid (15 to 90 by "Two-theta step" 0.02).
  const TypedCase calculated[] = {
      {kPointStep, "3751", "", "The value of \"Refine every ... point\", 3751, merges the 3751 points of the refinement range into one (JOBT field 8). It holds numbers from 0 to 3750 for this range."},
      {kPointStep, "3750", "JOBT", "JOBT          2    1    1   -1    0    0    0 3750"},
  };
  CheckTypedCases(kCmdEditControls, "Edit controls", calculated, kCalculateButton);
}

// The refinement range is held to the pattern's measured points (quartz.xy: 15 to 90 in steps of
// 0.02) by the run's own cut: a range that keeps fewer than two of them, or lies beyond the
// pattern, is refused and nothing is written; a range that reaches past an end of the pattern
// but keeps two points is written as typed. So is the point step (JOBT field 8): one that merges
// the points the range keeps into one is refused, as the run refuses it.
TEST_F(ControlsWindowTest, TheRangeIsHeldToThePatternsPointsAsTheRunHoldsThem) {
  const std::string relx = "RELX         20 0.05 1.00 1.00 1.00 1.00";
  const auto one_point = [](const char* start, const char* stop) {
    return std::string("\"Two-theta start\" ") + start + " and \"Two-theta stop\" " + stop +
           " (RELX fields 7 and 9) make a refinement range that holds one of the pattern's points at most (its step is 0.02): give a "
           "range that holds two of its points at least.";
  };
  const auto beyond = [](const char* start, const char* stop) {
    return std::string("\"Two-theta start\" ") + start + " and \"Two-theta stop\" " + stop +
           " (RELX fields 7 and 9) make a refinement range beyond the pattern, whose points run from 15 to 90, and holds none of them: give "
           "a range over the pattern.";
  };
  const auto merged = [](const char* step, const char* points, const char* most) {
    return std::string("The value of \"Refine every ... point\", ") + step + ", merges the " + points +
           " points of the refinement range into one (JOBT field 8). It holds numbers from 0 to " + most +
           " for this range.";
  };
  // The example refines 13 parameters: a refinement of fewer points stops.
  const auto few = [](const char* range, int points) {
    return std::string("A refinement of these values stops (Too few points for the refined parameters): the "
                       "refinement range ") +
           range + " (RELX fields 7 and 9) holds " + std::to_string(points) + " of the 3751 points of the pattern (" +
           std::to_string(3751 - points) + " lie outside it), which leaves " + std::to_string(points) +
           " points to fit, no more than the 13 parameters refined (a fit needs more points than parameters): widen "
           "the range, or refine fewer parameters.";
  };
  const struct {
    const char* start;
    const char* stop;
    std::string result;  // the RELX written, or the refusal
    const char* point_step = "1";
  } cases[] = {
      {"50.01", "50.03", one_point("50.01", "50.03")},  // 50.02 alone
      {"50.011", "50.031", one_point("50.011", "50.031")},
      {"89.99", "95", one_point("89.99", "95")},  // 90 alone
      {"91", "95", beyond("91", "95")},
      {"0", "10", beyond("0", "10")},
      {"50.01", "50.05", few("50.01-50.05", 2)},
      {"50.01", "50.29", relx + "  50.01000   0.02000  50.29000"},
      {"89.98", "95", relx + "  89.98000   0.02000  95.00000"},
      {"10", "20.02", relx + "  10.00000   0.02000  20.02000"},
      // The points 15 and 15.02 that a start before the pattern leaves hold no reflection.
      {"10", "15.02",
       "No reflection of the phases lies in the refinement range from 10 to 15.02 (RELX fields 7 and 9) at the "
       "wavelength 1.5406, and a run finds none (NO REFLECTIONS FOUND): widen the range, or check the wavelength and "
       "the cells."},
      // 50.02 and 50.04, merged into one by a step of 2; the whole pattern's 3751 points by 3751.
      // Neither end is taken: two points are no more than the parameters refined.
      {"50.01", "50.05",
       merged("2", "2", "1") + " The ends 0 and 1 of that range are refused too: " + few("50.01-50.05", 2), "2"},
      {"50.01", "50.05", few("50.01-50.05", 2), "0"},
      {"10", "95", merged("3751", "3751", "288"), "3751"},
      {"10", "95", relx + "  10.00000   0.02000  95.00000", "250"},
  };
  // The start and the point step stand in the file, the stop is typed, and Refine pressed.
  const std::string example = example_;
  const std::string kStart = "      15.0";
  ASSERT_NE(example.find(kStart), std::string::npos);
  ASSERT_NE(example.find("JOBT"), std::string::npos);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("point step ") + c.point_step);
    std::string start(c.start);
    example_ = example;
    example_.replace(example_.find(kStart), kStart.size(), std::string(kStart.size() - start.size(), ' ') + start);
    // JOBT field 8, columns 46-50.
    const std::size_t jobt = example_.find("JOBT");
    const std::string step(c.point_step);
    example_.replace(jobt + 45, 5, std::string(5 - step.size(), ' ') + step);
    const bool refused = c.result.rfind("RELX", 0) != 0;
    const TypedCase typed{controls_ids::kTwoThetaEnd, c.stop, refused ? "" : "RELX", c.result.c_str()};
    CheckTypedCases(kCmdEditControls, "Edit controls", {&typed, 1}, kRefineButton);
    EXPECT_EQ(events_, refused ? std::vector<std::string>{} : std::vector<std::string>{"update and run, lock 0"});
    events_.clear();
  }
}

// A note after FRMT's fields is no value: the pattern is read in the format the run reads it in
// (5, xy), so the range is held to its points as without the note.
TEST_F(ControlsWindowTest, ANoteAfterTheFormatLeavesThePatternReadAsTheRunReadsIt) {
  const std::string frmt = "FRMT          5       1.0" + std::string(8, ' ');
  ASSERT_NE(example_.find(frmt), std::string::npos);
  example_.replace(example_.find(frmt), frmt.size(), "FRMT          5       1.0   ! xy ");
  const std::string kStart = "      15.0";
  ASSERT_NE(example_.find(kStart), std::string::npos);
  example_.replace(example_.find(kStart), kStart.size(), "     50.01");
  const std::string refusal =
      "A refinement of these values stops (Too few points for the refined parameters): the refinement range "
      "50.01-50.05 (RELX fields 7 and 9) holds 2 of the 3751 points of the pattern (3749 lie outside it), which "
      "leaves 2 points to fit, no more than the 13 parameters refined (a fit needs more points than parameters): "
      "widen the range, or refine fewer parameters.";
  const TypedCase typed{controls_ids::kTwoThetaEnd, "50.05", "", refusal.c_str()};
  CheckTypedCases(kCmdEditControls, "Edit controls", {&typed, 1}, kRefineButton);
  EXPECT_TRUE(events_.empty());
}

// With 30 to 40 degrees cut out of quartz.xy its mean step is 0.021422…, but its points stand 0.02
// apart: the refusal of a range that holds one of them names the step they were measured at.
TEST_F(ControlsWindowTest, TheRangeRefusalNamesTheStepThePointsWereMeasuredAt) {
  const std::string pattern = ReadFileBytes(project_ / "quartz.xy");
  std::string cut;
  for (std::size_t from = 0; from < pattern.size();) {
    const std::size_t end = pattern.find('\n', from) + 1;
    const double angle = std::atof(pattern.c_str() + from);
    if (angle < 29.99 || angle > 40.01) cut += pattern.substr(from, end - from);
    from = end;
  }
  WriteFileBytes(project_ / "quartz.xy", cut);
  const TypedCase typed{controls_ids::kTwoThetaEnd, "50.03", "",
                        "\"Two-theta start\" 50.01 and \"Two-theta stop\" 50.03 (RELX fields 7 and 9) make a refinement "
                        "range that holds one of the pattern's points at most (its step is 0.02): give a range that holds two of its points "
                        "at least."};
  const std::string kStart = "      15.0";
  example_.replace(example_.find(kStart), kStart.size(), "     50.01");
  CheckTypedCases(kCmdEditControls, "Edit controls", {&typed, 1}, kRefineButton);
}

// A field shows its record's value with every digit; OK without a touch writes nothing new.
TEST_F(ControlsWindowTest, FieldsShowTheRecordsValuesWhole) {
  example_.replace(example_.find("RLIM      12.0 0.8 0"), 20, "RLIM      12.0 0.955");
  WriteFileBytes(WorkFile(), example_);
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, controls_ids::kMonoPolarisation), "0.955");
    EXPECT_EQ(Text(d, controls_ids::kPeakRange), "12.0");
    EXPECT_EQ(Text(d, controls_ids::kTwoThetaStep), "0.02");
    Click(d, kOkButton);
  });
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(Lines("RLIM"), std::vector<std::string>{"RLIM      12.0 0.955 0 0 0 0 0"});
}

// The fields show the values the file holds, a second wavelength and a ratio of 0 too; OK
// keeps them, and refuses a value that lies outside its field's range, the file unchanged.
TEST_F(ControlsWindowTest, FieldsShowTheFilesValuesAndOkRefusesOneOutOfRange) {
  struct Case {
    const char* elam;
    const char* alpha2;
    const char* ratio;
    const char* refusal;  // empty: OK takes the record as it stands
  };
  const Case cases[] = {
      {"ELAM      1.5406 1.5444 -5", "1.5444", "-5",
       "The value of \"Alpha2/Alpha1\", -5, is outside its range, 0 or more (ELAM field 3)."},
      {"ELAM      1.5406 0 0", "0", "0", ""},  // one wavelength
  };
  const std::size_t at = example_.find("ELAM ");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = example_.find_first_of("\r\n", at);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elam);
    const std::string file = example_.substr(0, at) + c.elam + example_.substr(end);
    WriteFileBytes(WorkFile(), file);
    AnswererScope answers;
    const bool refused = *c.refusal != 0;
    answers.QueueDialog([&](QDialog& d) {
      EXPECT_EQ(Text(d, controls_ids::kAlpha1), "1.5406");
      EXPECT_EQ(Text(d, controls_ids::kAlpha2), c.alpha2);
      EXPECT_EQ(Text(d, controls_ids::kAlphaRatio), c.ratio);
      Click(d, kOkButton);
      if (!refused) return;
      EXPECT_TRUE(d.isVisible());
      Click(d, kCancelButton);
    });
    if (refused) answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(kCmdEditControls);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(answers.Unused(), 0);
    if (refused) {
      EXPECT_EQ(answers.Asked().back(), std::string("box: Edit controls: ") + c.refusal);
      EXPECT_EQ(Work(), file);
    } else {
      EXPECT_EQ(Lines("ELAM"), std::vector<std::string>{c.elam});
    }
  }
}

// What a run refuses when it reads the project, refused by OK or a run button with the record,
// field and the value needed named, the dialog open and the working copy as it was; the value
// named, typed back, is taken.
TEST_F(ControlsWindowTest, OkRefusesWhatTheRunRefusesAndTakesTheValueItNames) {
  struct Typed {
    int field;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;  // of the working copy
    std::vector<Typed> typed;
    int button;
    const char* refusal;
    std::vector<Typed> taken;  // typed after the refusal, then taken
    std::string pattern = {};  // quartz.xy, when not the example's
    bool run = false;          // a run of the project as taken (one cycle) runs
  };
  // Six points 0.02 apart with a gap of five after the third.
  const std::string gapped = "  50.000  192\n  50.020  174\n  50.040  184\n  50.160  190\n  50.180  185\n  50.200  180\n";
  const std::string jobt = "JOBT          0    1    1   -1    0    0    0    1";
  const std::string relx = "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0";
  const std::vector<Case> cases = {
      {"two phases on a one-phase project",
       {},
       {{controls_ids::kPhases, "2"}},
       kOkButton,
       "The value of \"Number of phases\", 2, asks for more phases than the project holds (JOBT field 3): it holds 1 "
       "PHNA record, one for each phase. It holds numbers from 0 to 1 for this project; add a phase in a phase "
       "editor.",
       {{controls_ids::kPhases, "1"}}},
      {"a calculation step of 0",
       {},
       {{controls_ids::kTwoThetaStep, "0"}},
       kCalculateButton,
       "The value of \"Two-theta step\", 0 (RELX field 8), with \"Two-theta start\" 15 and \"Two-theta stop\" 90 "
       "(RELX fields 7 and 9) makes no pattern of at most 20000 points. It holds numbers from 0.00376 up for this "
       "range.",
       {{controls_ids::kTwoThetaStep, "0.00376"}}},
      {"a calculation step of 0.001",
       {},
       {{controls_ids::kTwoThetaStep, "0.001"}},
       kCalculateButton,
       "The value of \"Two-theta step\", 0.001 (RELX field 8), with \"Two-theta start\" 15 and \"Two-theta stop\" 90 "
       "(RELX fields 7 and 9) makes no pattern of at most 20000 points. It holds numbers from 0.00376 up for this "
       "range.",
       {}},
      {"a calculation step of 0.00375 (20001 points)",
       {},
       {{controls_ids::kTwoThetaStep, "0.00375"}},
       kCalculateButton,
       "The value of \"Two-theta step\", 0.00375 (RELX field 8), with \"Two-theta start\" 15 and \"Two-theta stop\" "
       "90 (RELX fields 7 and 9) makes no pattern of at most 20000 points. It holds numbers from 0.00376 up for this "
       "range.",
       {}},
      // A step too wide for its field is offered as one that merges none of the points into one.
      {"a point step of 99999",
       {},
       {{controls_ids::kPointStep, "99999"}},
       kOkButton,
       "The value of \"Refine every ... point\", 99999, merges the 3751 points of the refinement range into one "
       "(JOBT field 8). It holds numbers from 0 to 288 for this range.",
       {{controls_ids::kPointStep, "250"}}},
      {"a synchrotron polarisation of 1 with no monochromator polarisation",
       {},
       {{controls_ids::kMonoPolarisation, "0"}, {controls_ids::kSyncPolarisation, "1"}},
       kOkButton,
       "The value of \"Synchrotron polarization\", 1 (RLIM field 5), with \"Mono polarization\" 0 (RLIM field 2) "
       "makes every intensity 0: give a \"Mono polarization\" above 0, or a \"Synchrotron polarization\" below 1.",
       {{controls_ids::kSyncPolarisation, "0.99"}}},
      {"atom types Si and O for atoms of types 14 and 8",
       {{jobt, "JOBT          0    1    1   -1    0    2    0    1\r\nANOM      Si\r\nANOM      O"}},
       {},
       kOkButton,
       "With the atom types list, the atom Si has the type 14 (XYZ field 1), and the project lists 2 scattering sets "
       "(JOBT field 6, ANOM records); give it a type from 1 to 2, or 0 in JOBT field 6 for the elements of the "
       "built-in table (an empty list).",
       {}},
      // PHNA read as the run reads it: its count, then a note (no fixed columns).
      {"atom types Si and O, PHNA with a note",
       {{jobt, "JOBT          0    1    1   -1    0    2    0    1\r\nANOM      Si\r\nANOM      O"},
        {"PHNA          2", "PHNA      2 ! q"}},
       {},
       kOkButton,
       "With the atom types list, the atom Si has the type 14 (XYZ field 1), and the project lists 2 scattering sets "
       "(JOBT field 6, ANOM records); give it a type from 1 to 2, or 0 in JOBT field 6 for the elements of the "
       "built-in table (an empty list).",
       {}},
      {"a region over the whole pattern",
       {{jobt, "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      10        95"}},
       {},
       kOkButton,
       "The excluded regions (EXRG fields 1 and 2) hold every point of the refinement range, from 15 to 90 (a region "
       "holds each point it reaches within half a step of), and a run refuses a pattern of which no point is left: "
       "narrow or delete a region.",
       {}},
      {"a region over the whole calculation",
       {{jobt, "JOBT          2    1    1   -1    1    0    0    1\r\nEXRG      10        95"}},
       {},
       kCalculateButton,
       "The excluded regions (EXRG fields 1 and 2) hold every point of the refinement range, from 15 to 90 (a region "
       "holds each point it reaches within half a step of), and a run refuses a pattern of which no point is left: "
       "narrow or delete a region.",
       {}},
      {"a wavelength too short for the cell",
       {{relx, "RELX          1 0.05    1    1    1    1      15.0      0.02      90.0"}},
       {{controls_ids::kAlpha1, "1e-9"}},
       kOkButton,
       "The value of \"Alpha 1\", 1e-9 (ELAM field 1), with \"Two-theta stop\" 90 (RELX field 9) needs indices "
       "beyond 127 in the cell of phase 1 (CELL fields 1 to 3) to reach the end of the refinement range, and a run "
       "stops: the wavelength is too short for the cell; give the wavelength in Angstrom.",
       {{controls_ids::kAlpha1, "0.7093"}},
       {},
       true},
      {"a second wavelength too short for the cell",
       {{relx, "RELX          1 0.05    1    1    1    1      15.0      0.02      90.0"}},
       {{controls_ids::kAlpha2, "0.01"}},
       kCalculateButton,
       "The value of \"Alpha 2\", 0.01 (ELAM field 2), with \"Two-theta stop\" 90 (RELX field 9) needs indices "
       "beyond 127 in the cell of phase 1 (CELL fields 1 to 3) to reach the end of the refinement range, and a run "
       "stops: the wavelength is too short for the cell; give the wavelength in Angstrom.",
       {{controls_ids::kAlpha2, "1.5444"}},
       {},
       true},
      // The count of merged points is the run's: three points after a gap make one merged point
      // of a step of 3 (the gap never leaves fewer than two over the whole range, one on either
      // side of it).
      {"a point step that merges the points after a gap into one",
       {{relx, "RELX          1 0.05    1    1    1    1      50.1      0.02      50.2"}},
       {{controls_ids::kPointStep, "3"}},
       kOkButton,
       "The value of \"Refine every ... point\", 3, merges the 3 points of the refinement range into one (JOBT field "
       "8). It holds numbers from 0 to 2 for this range.",
       {{controls_ids::kPointStep, "2"}},
       gapped},
      // 50.01 lies half a step above 50.00: the region holds all three points of 50-50.04.
      {"a region over every point of a narrow range",
       {{jobt, "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      50.01     50.05"},
        {relx, "RELX         20 0.05    1    1    1    1      50.0      0.02      50.04"}},
       {},
       kOkButton,
       "The excluded regions (EXRG fields 1 and 2) hold every point of the refinement range, from 50 to 50.04 (a "
       "region holds each point it reaches within half a step of), and a run refuses a pattern of which no point is "
       "left: narrow or delete a region.",
       {}},
      // Quartz's first reflection lies at 20.86, its window reaching 12 widths of about 0.105 down
      // to 19.6: with a region from 15.011 the point at 15.00 is left, which the working copy's
      // window of 60 widths reaches and one of 12 does not.
      {"a region that leaves only points no reflection reaches",
       {{jobt, "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      15.011    95"},
        {"RLIM      12.0", "RLIM      60.0"}},
       {{controls_ids::kPeakRange, "12"}},
       kOkButton,
       "The excluded regions (EXRG fields 1 and 2) hold every point of the refinement range from 15 to 90 that a "
       "reflection reaches, and a run finds no reflection (NO REFLECTIONS FOUND): narrow or delete a region.",
       {{controls_ids::kPeakRange, "60"}}},
      {"a region that leaves only calculated points no reflection reaches",
       {{jobt, "JOBT          2    1    1   -1    1    0    0    1\r\nEXRG      15.011    95"},
        {"RLIM      12.0", "RLIM      60.0"}},
       {{controls_ids::kPeakRange, "12"}},
       kCalculateButton,
       "The excluded regions (EXRG fields 1 and 2) hold every point of the refinement range from 15 to 90 that a "
       "reflection reaches, and a run finds no reflection (NO REFLECTIONS FOUND): narrow or delete a region.",
       {}},
      {"a range below the first reflection",
       {},
       {{controls_ids::kTwoThetaEnd, "19"}},
       kCalculateButton,
       "No reflection of the phases lies in the refinement range from 15 to 19 (RELX fields 7 and 9) at the "
       "wavelength 1.5406, and a run finds none (NO REFLECTIONS FOUND): widen the range, or check the wavelength and "
       "the cells.",
       {{controls_ids::kTwoThetaEnd, "21"}},
       {},
       true},
  };
  const std::string quartz = ReadFileBytes(project_ / "quartz.xy");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = EditedExample(c.edits);
    WriteFileBytes(WorkFile(), file);
    WriteFileBytes(project_ / "quartz.xy", c.pattern.empty() ? quartz : c.pattern);
    events_.clear();
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      for (const Typed& t : c.typed) Type(d, t.field, t.text);
      Click(d, c.button);
      EXPECT_TRUE(d.isVisible());
      for (const Typed& t : c.typed) EXPECT_EQ(Text(d, t.field), t.text);
      if (c.taken.empty()) {
        Click(d, kCancelButton);
        return;
      }
      for (const Typed& t : c.taken) Type(d, t.field, t.text);
      Click(d, c.button);
    });
    answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(kCmdEditControls);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(answers.Unused(), 0);
    ASSERT_FALSE(answers.Asked().empty());
    EXPECT_EQ(answers.Asked().back(), std::string("box: Edit controls: ") + c.refusal);
    if (c.taken.empty()) EXPECT_EQ(Work(), file);
    else EXPECT_NE(Work(), file);
    if (c.run) {
      ConsoleCapture console;
      PathText path;
      path.Assign(WorkFile().string());
      EXPECT_EQ(RunEngine(0, path), 0) << console.Text();
    }
  }
}

// OK refuses the values with which a run stops as it lists the reflections, with the run's
// reason, and a run of the project with them stops so too: a wavelength too short for the cell
// where the range's end is widened by a peak's window (Alpha 1 from 0.0598 to 0.0605, Alpha 2),
// more reflections than the list holds, and a phase count raised to a phase without a reflection.
TEST_F(ControlsWindowTest, OkRefusesValuesWithWhichARunStopsAsItListsTheReflections) {
  const std::string elam = "ELAM      1.5406    1.5444    0.5";
  const std::string rec = example_;
  // A second phase that JOBT does not count yet, of a cell without a reflection in the range.
  const std::size_t end = rec.find("END");
  std::string second = rec.substr(rec.find("PHTI"), end - rec.find("PHTI"));
  second.replace(second.find("CELL      4.9120  4.9120  5.4040"), 32, "CELL      1.0     1.0     1.0   ");
  for (const std::string codewords : {"CXYZ      81  0  0  0  0", "CXYZ      91  101  111  0  0", "CSCA      11",
                                      "CCEL      21  0  31", "CHWT      0  0  121", "CPKS      131"}) {
    second.replace(second.find(codewords), codewords.size(), codewords.substr(0, 10) + "0");
  }
  const std::string two_phases = rec.substr(0, end) + second + rec.substr(end);
  const auto index = [](const char* field, const char* value) {
    return std::string("The value of \"") + field + "\", " + value + " (ELAM field " + field[6] +
           "), with \"Two-theta stop\" 90 (RELX field 9) needs indices beyond 127 in the cell of phase 1 (CELL fields "
           "1 to 3) to reach the end of the refinement range, and a run stops: the wavelength is too short for the "
           "cell; give the wavelength in Angstrom.";
  };
  struct Case {
    const char* name;
    bool two;
    RefusedThenRunStops value;
  };
  const std::string relx = "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0";
  const auto few = [](const std::string& causes, const char* points) {
    return "A refinement of these values stops (Too few points for the refined parameters): the refinement range " +
           causes + ", which leaves " + points +
           " points to fit, no more than the 13 parameters refined (a fit needs more points than parameters): ";
  };
  const std::vector<Case> cases = {
      {"Alpha 1 0.0598", false, {controls_ids::kAlpha1, "0.0598", index("Alpha 1", "0.0598"),
       {elam, "ELAM      0.0598    1.5444    0.5"}, "index limits"}},
      {"Alpha 1 0.06", false, {controls_ids::kAlpha1, "0.06", index("Alpha 1", "0.06"),
       {elam, "ELAM      0.06      1.5444    0.5"}, "index limits"}},
      {"Alpha 1 0.0605", false, {controls_ids::kAlpha1, "0.0605", index("Alpha 1", "0.0605"),
       {elam, "ELAM      0.0605    1.5444    0.5"}, "index limits"}},
      {"Alpha 2 0.06", false, {controls_ids::kAlpha2, "0.06", index("Alpha 2", "0.06"),
       {elam, "ELAM      1.5406    0.06      0.5"}, "index limits"}},
      {"Alpha 1 0.1", false, {controls_ids::kAlpha1, "0.1",
       "With the wavelength 0.1 and the refinement range from 15 to 90 (RELX fields 7 and 9) the cell of phase 1 "
       "gives more than 7999 reflections, and a run stops (Too many reflections): narrow the range, or check the "
       "wavelength.",
       {elam, "ELAM      0.1       1.5444    0.5"},
       "Too many reflections"}},
      // The shorter wavelength reaches the end of the range: the dialog and the run name it.
      {"Alpha 2 0.1", false, {controls_ids::kAlpha2, "0.1",
       "With the wavelength 0.1 (\"Alpha 2\", ELAM field 2) and the refinement range from 15 to 90 (RELX fields 7 "
       "and 9) the cell of phase 1 gives more than 7999 reflections, and a run stops (Too many reflections): narrow "
       "the range, or check the wavelength.",
       {elam, "ELAM      1.5406    0.1       0.5"},
       "reflections in the refinement range 15-90 at the wavelength 0.1;"}},
      {"two phases", true, {controls_ids::kPhases, "2",
       "No reflection of phase 2 reaches a point of the refinement range from 15 to 90 (RELX fields 7 and 9) at the "
       "wavelength 1.5406 that no region excludes, and a run stops (NO REFLECTIONS FOUND FOR PHASE 2): widen the "
       "range, or check the wavelength, the regions and the cell of phase 2.",
       {"JOBT          0    1    1", "JOBT          0    1    2"}, "NO REFLECTIONS FOUND FOR PHASE 2"}},
      // The parameters counted by the run's own reading of the codewords: 13 in the example.
      {"a range of 50.01 to 50.05", false, {controls_ids::kTwoThetaStart, "50.01",
       few("50.01-50.05 (RELX fields 7 and 9) holds 2 of the 3751 points of the pattern (3749 lie outside it)", "2") +
           "widen the range, or refine fewer parameters.",
       {relx, "RELX         20 0.05    1    1    1    1     50.01      0.02     50.05"},
       "Too few points for the refined parameters: 2 for 13", controls_ids::kTwoThetaEnd, "50.05"}},
      {"points merged by 1499", false, {controls_ids::kPointStep, "1499",
       few("15-90 (RELX fields 7 and 9) holds all 3751 points of the pattern, and merged by 1499 (JOBT field 8) they "
           "make 3 (3748 fewer)",
           "3") +
           "merge fewer points, or refine fewer parameters.",
       {"JOBT          0    1    1   -1    0    0    0    1", "JOBT          0    1    1   -1    0    0    0 1499"},
       "Too few points for the refined parameters: 3 for 13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckRefusedThenRunStops(kCmdEditControls, "Edit controls", c.two ? two_phases : rec, c.value);
  }
}

// OK refuses the values with which a run finds no reflection exactly where a run ends so: at the
// edges of what a peak's window, a zero shift, merged points and the gaps between regions reach.
// Quartz's first reflection lies at 20.86; a region from 15.011 leaves the point at 15.00 alone.
// The working copy as it stands reaches it with a window of 60 widths; the window typed decides.
TEST_F(ControlsWindowTest, OkRefusesNoReflectionExactlyWhereTheRunFindsNone) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;  // of the working copy
    const char* peak_range;                                  // typed
    bool refused;
  };
  const std::string jobt = "JOBT          0    1    1   -1    0    0    0    1";
  const std::string rlim = "RLIM      12.0 0.8 0 0 0 0 0 0";
  const std::string wide = "RLIM      60.0 0.8 0 0 0 0 0 0";
  const std::string one_region = "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      15.011    95";
  const std::string calculated = "JOBT          2    1    1   -1    1    0    0    1\r\nEXRG      15.011    95";
  const std::string merged = "JOBT          0    1    1   -1    1    0    0    3\r\nEXRG      15.07     95";
  const std::string gap = "JOBT          0    1    1   -1    2    0    0    1\r\nEXRG      15.011    20.5\r\nEXRG      21.3      95";
  const std::vector<Case> cases = {
      {"a window of 55.56 widths", {{jobt, one_region}, {rlim, wide}}, "55.56", true},
      {"a window of 55.58 widths", {{jobt, one_region}, {rlim, wide}}, "55.58", false},
      {"a zero shift of -4.58", {{jobt, one_region}, {rlim, wide}, {"ZETT      0.02", "ZETT      -4.58"}}, "12.0", true},
      {"a zero shift of -4.6", {{jobt, one_region}, {rlim, wide}, {"ZETT      0.02", "ZETT      -4.6 "}}, "12.0", false},
      {"calculated points, a window of 55.56 widths", {{jobt, calculated}, {rlim, wide}}, "55.56", true},
      {"calculated points, a window of 55.58 widths", {{jobt, calculated}, {rlim, wide}}, "55.58", false},
      {"points merged by three, a window of 55.1 widths", {{jobt, merged}, {rlim, wide}}, "55.1", true},
      {"points merged by three, a window of 55.2 widths", {{jobt, merged}, {rlim, wide}}, "55.2", false},
      {"a gap between two regions that the first reflection reaches", {{jobt, gap}}, "12.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = EditedExample(c.edits);
    WriteFileBytes(WorkFile(), file);
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      Type(d, controls_ids::kPeakRange, c.peak_range);
      Click(d, kOkButton);
      if (d.isVisible()) Click(d, kCancelButton);
    });
    if (c.refused) answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(kCmdEditControls);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(answers.Unused(), 0);
    const bool asked = !answers.Asked().empty() && answers.Asked().back().find("NO REFLECTIONS FOUND") != std::string::npos;
    EXPECT_EQ(asked, c.refused);
    // The run of the project with the window typed finds no reflection exactly when OK refused it.
    const std::size_t at = file.find("RLIM      ");
    ASSERT_NE(at, std::string::npos);
    file.replace(at + 10, std::string_view(file).substr(at + 10).find(' '), c.peak_range);
    WriteFileBytes(WorkFile(), file);
    ConsoleCapture console;
    PathText path;
    path.Assign(WorkFile().string());
    RunEngine(0, path);
    EXPECT_EQ(console.Text().find("NO REFLECTIONS FOUND") != std::string::npos, c.refused) << console.Text();
  }
}

TEST_F(ControlsWindowTest, PhaseMenusFollowThePhaseCountAfterOk) {
  // A project of three phases, of which Controls counts one.
  const std::size_t end = example_.find("END");
  ASSERT_NE(end, std::string::npos);
  WriteFileBytes(WorkFile(), example_.substr(0, end) + "PHNA          0\r\nPHNA          0\r\n" + example_.substr(end));
  g_job_control.phase_count = 1;  // as opening the example left them
  EnablePhaseMenus();
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, controls_ids::kPhases, "3");
    Click(d, kCancelButton);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, controls_ids::kPhases, "3");
    Click(d, kOkButton);
  });
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_FALSE(frame_->MenuAction(kCmdEditPhase1 + 2)->isEnabled());
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_TRUE(frame_->MenuAction(kCmdEditPhase1 + 2)->isEnabled());
  EXPECT_FALSE(frame_->MenuAction(kCmdEditPhase1 + 3)->isEnabled());
  EXPECT_EQ(Lines("JOBT"), std::vector<std::string>{"JOBT          0    1    3   -1    0    0    0    1"});
}

TEST_F(ControlsWindowTest, ListEditorsChangeTheListsOnlyThroughOk) {
  // Atoms of the types 1 and 2, which the two types listed below name; an XYZ beyond PHNA's
  // count, which a run does not read, may give any type.
  std::string file = example_;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"Si    14", "Si     1"}, {"O      8", "O      2"},
                                 {"SCAL", "XYZ       P1    99  0.1  0.2  0.3  1.0  1.0\r\nSCAL"}}) {
    const std::size_t at = file.find(from);
    ASSERT_NE(at, std::string::npos);
    file.replace(at, from.size(), to);
  }
  WriteFileBytes(WorkFile(), file);
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Click(d, controls_ids::kEnterAtoms);  // atom types
    EXPECT_EQ(Text(d, controls_ids::kAtomTypes), "2");
    Click(d, controls_ids::kEnterRegions);  // regions, cancelled
    EXPECT_EQ(Text(d, controls_ids::kRegions), "0");
    Click(d, kOkButton);
  });
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_2372");
    EXPECT_EQ(d.windowTitle().toStdString(), "Atom types");
    EXPECT_FALSE(Enabled(d, kAtomTypeIds.change));
    Type(d, kAtomTypeIds.value, "Fe3+");
    Click(d, kAtomTypeIds.add);
    Type(d, kAtomTypeIds.value, "O");
    Click(d, kAtomTypeIds.add);
    auto* list = Item<QListWidget>(d, kAtomTypeIds.list);
    ASSERT_EQ(list->count(), 2);
    // Selecting an entry shows it and enables Change, Insert and Delete.
    list->setCurrentRow(0);
    EXPECT_EQ(Text(d, kAtomTypeIds.value), "Fe");
    EXPECT_TRUE(Enabled(d, kAtomTypeIds.change));
    EXPECT_TRUE(Enabled(d, kAtomTypeIds.remove));
    Click(d, kOkButton);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, kRegionIds.value, "12.5");
    Type(d, kRegionIds.high, "10");
    Click(d, kRegionIds.add);
    Click(d, kCancelButton);
  });
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(answers.Unused(), 0);
  EXPECT_EQ(Lines("ANOM"), (std::vector<std::string>{"ANOM      Fe           0.00000   0.00000",
                                                     "ANOM      O            0.00000   0.00000"}));
  EXPECT_TRUE(Lines("EXRG").empty());
  EXPECT_EQ(Lines("JOBT"), std::vector<std::string>{"JOBT          0    1    1   -1    0    2    0    1"});
}

TEST_F(ControlsWindowTest, FullListIsRefusedAndCancelWritesNothing) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Click(d, controls_ids::kPolynomialCalibration);  // polynomial calibration enables "Enter data"
    EXPECT_TRUE(Enabled(d, controls_ids::kEnterData));
    Click(d, controls_ids::kEnterData);
    Click(d, kCancelButton);
  });
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_2381");
    for (int k = 1; k <= 11; ++k) {
      Type(d, kCoefficientIds.value, "1.5");
      Click(d, kCoefficientIds.add);
    }
    EXPECT_EQ(Item<QListWidget>(d, kCoefficientIds.list)->count(), 10);
    Click(d, kOkButton);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(answers.Asked().back(), "box: Polynomial coefficients: Too many coefficients");
  EXPECT_EQ(Work(), example_);
}

// An entry typed into a list editor is tried in its record as the Controls block writes it: one
// that does not fit its field is refused at Add with its record and field named, and a value the
// refusal offers is taken and written (by Calculate). Entries before it stand in the list first.
TEST_F(ControlsWindowTest, ListEntriesAreHeldToTheirRecordFields) {
  struct Case {
    int button;               // Enter data (coefficients) or Enter regions
    std::vector<const char*> before;  // entries added first (a coefficient, or a region's two limits)
    const char* low;          // the value typed (a region's first limit)
    const char* high;         // a region's second limit
    const char* keyword;      // the record written; empty when the entry is refused
    const char* result;       // its first line, or the refusal
  };
  using namespace controls_ids;
  const char* const poly = "Polynomial calibration coefficients: ";
  const char* const exrg = "Excluded region(s): ";
  const Case cases[] = {
      {kEnterData, {}, "1e39", "", "", "The value of \"Coefficient\" does not fit its record field (POLY field 1). It holds numbers from -3.4028235e38 to 3.4028235e38."},
      {kEnterData, {}, "-3.4028235e38", "", "POLY", "POLY      -.34028235E+39  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00"},
      {kEnterData, {"1"}, "-1e39", "", "", "The value of \"Coefficient\" does not fit its record field (POLY field 2). It holds numbers from -3.402823e38 to 3.4028235e38."},
      {kEnterData, {"1"}, "-3.402823e38", "", "POLY", "POLY        0.100000E+01 -.3402823E+39  0.000000E+00  0.000000E+00  0.000000E+00"},
      {kEnterData, {"1"}, "-3.4028235e38", "", "", "The value of \"Coefficient\" does not fit its record field (POLY field 2). -3.402823e38 can be written."},
      {kEnterData, {"1"}, "-0.123456789", "", "", "The value of \"Coefficient\" does not fit its record field (POLY field 2). -0.1234568 can be written."},
      {kEnterData, {"1"}, "-0.1234568", "", "POLY", "POLY        0.100000E+01 -.1234568E+00  0.000000E+00  0.000000E+00  0.000000E+00"},
      {kEnterRegions, {}, "-12345.6789", "20", "", "The value of \"Excluded region from\" does not fit its record field (EXRG field 1). -12345.68 can be written."},
      {kEnterRegions, {}, "-12345.68", "20", "EXRG", "EXRG      -12345.680    20.000"},
      {kEnterRegions, {}, "-20000", "-12345.679", "", "The value of \"Excluded region to\" does not fit its record field (EXRG field 2). -12345.68 can be written."},
      {kEnterRegions, {}, "-20000", "-12345.68", "EXRG", "EXRG      -20000.000 -12345.68"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.low) + " " + c.high);
    WriteFileBytes(WorkFile(), example_);
    const bool refused = *c.keyword == 0;
    const bool regions = c.button == kEnterRegions;
    const ListEditorIds& ids = regions ? kRegionIds : kCoefficientIds;
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      if (!regions) Click(d, kPolynomialCalibration);
      Click(d, c.button);
      // A calculation: a refinement would hold its range to the pattern these coefficients
      // calibrate.
      Click(d, refused ? kCancelButton : kCalculateButton);
    });
    answers.QueueDialog([&](QDialog& d) {
      for (std::size_t k = 0; k < c.before.size(); ++k) {
        Type(d, ids.value, c.before[k]);
        if (regions) Type(d, ids.high, c.before[++k]);
        Click(d, ids.add);
      }
      Type(d, ids.value, c.low);
      if (regions) Type(d, ids.high, c.high);
      Click(d, ids.add);
      if (!refused) {
        Click(d, kOkButton);
        return;
      }
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(Text(d, ids.value), c.low);  // what was typed stays
      Click(d, kCancelButton);
    });
    if (refused) answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(kCmdEditControls);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(answers.Unused(), 0);
    if (refused) {
      ASSERT_FALSE(answers.Asked().empty());
      EXPECT_EQ(answers.Asked().back(), std::string("box: ") + (regions ? exrg : poly) + c.result);
      EXPECT_EQ(Work(), example_);
    } else {
      const std::vector<std::string> lines = Lines(c.keyword);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front(), c.result);
    }
  }
}

// A region entered in the list editor that leaves only the point at 15.00, which no reflection
// of quartz reaches: OK refuses it, the dialog open and the working copy as it was.
TEST_F(ControlsWindowTest, ARegionEnteredThatLeavesNoReflectionIsRefused) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Click(d, controls_ids::kEnterRegions);
    EXPECT_EQ(Text(d, controls_ids::kRegions), "1");
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, kRegionIds.value, "15.011");
    Type(d, kRegionIds.high, "95");
    Click(d, kRegionIds.add);
    Click(d, kOkButton);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_FALSE(answers.Asked().empty());
  EXPECT_EQ(answers.Asked().back(),
            "box: Edit controls: The excluded regions (EXRG fields 1 and 2) hold every point of the refinement range "
            "from 15 to 90 that a reflection reaches, and a run finds no reflection (NO REFLECTIONS FOUND): narrow or "
            "delete a region.");
  EXPECT_EQ(Work(), example_);
}

TEST_F(ControlsWindowTest, ListLinesStandAtTheirTabStops) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Click(d, controls_ids::kEnterRegions);
    Click(d, kCancelButton);
  });
  answers.QueueDialog([](QDialog& d) {
    Type(d, kRegionIds.value, "20.5");
    Type(d, kRegionIds.high, "21.25");
    Click(d, kRegionIds.add);
    auto* list = Item<QListWidget>(d, kRegionIds.list);
    ASSERT_EQ(list->count(), 1);
    // Tab stops 12 and 55 dialog units: columns 3 and 13 (four units to a character).
    EXPECT_EQ(list->item(0)->text().toStdString(), " 1    20.50 -    21.25");
    Click(d, kOkButton);
  });
  DispatchMenuCommand(kCmdEditControls);
  EXPECT_EQ(Work(), example_);
}

// Every field whose refusal offers a value offers one that OK takes when typed back: none that
// the combination of the dialog's values refuses (a synchrotron polarisation of 1 with no
// monochromator polarisation, a wavelength too short for the cell), and, in the five columns of
// RELX, the nearest value that stands there ("1e-9" for 1e-30), not 0.001.
TEST_F(ControlsWindowTest, AValueOfferedIsTakenTypedBack) {
  using namespace controls_ids;
  const int fields[] = {kLimit,       kPeakRange,    kConvergence,      kDamping,     kTwoThetaStart,
                        kTwoThetaEnd, kTwoThetaStep, kMonoPolarisation, kMuR,         kMuT,
                        kSyncPolarisation, kIncidenceAngle, kDivergenceSlit, kRelaxAtomic, kRelaxThermal,
                        kRelaxProfile, kRelaxOthers, kAlpha1,          kAlpha2,      kAlphaRatio,
                        kCycles,      kPointStep,    kReflections,      kCorrelation};
  const char* const texts[] = {"1.23456789e-30", "0.99999999", "123.456789123", "999999999"};
  const std::vector<std::string> taken = CheckOffersTypedBack(kCmdEditControls, fields, texts, kOkButton);
  const std::string relx = std::to_string(kConvergence) + ": 1.23456789e-30 -> 0.000000001";
  EXPECT_NE(std::find(taken.begin(), taken.end(), relx), taken.end()) << ::testing::PrintToString(taken);
  // No value is offered that the dialog refuses with the others as they stand.
  WriteFileBytes(WorkFile(), example_);
  AnswererScope answers;
  answers.QueueDialog([&](QDialog& d) {
    Type(d, kMonoPolarisation, "0");
    Type(d, kSyncPolarisation, "0.99999999");
    Click(d, kOkButton);
    Type(d, kAlpha1, "1.23456789e-30");
    Type(d, kSyncPolarisation, "0.5");
    Click(d, kOkButton);
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdEditControls);
  ASSERT_EQ(answers.Asked().size(), 3u);
  EXPECT_EQ(answers.Asked()[1],
            "box: Edit controls: The value of \"Synchrotron polarization\" does not fit its record field (RLIM field 5). "
            "The nearest value it holds, 1, is refused too: The value of \"Synchrotron polarization\", 1 (RLIM field "
            "5), with \"Mono polarization\" 0 (RLIM field 2) makes every intensity 0: give a \"Mono polarization\" "
            "above 0, or a \"Synchrotron polarization\" below 1.");
  EXPECT_EQ(answers.Asked()[2],
            "box: Edit controls: The value of \"Alpha 1\" does not fit its record field (ELAM field 1). The nearest "
            "value it holds, 1.2346e-30, is refused too: The value of \"Alpha 1\", 1.2346e-30 (ELAM field 1), with "
            "\"Two-theta stop\" 90 (RELX field 9) needs indices beyond 127 in the cell of phase 1 (CELL fields 1 to 3) "
            "to reach the end of the refinement range, and a run stops: the wavelength is too short for the cell; give "
            "the wavelength in Angstrom.");
  EXPECT_EQ(Work(), example_);
}

// A range a refusal names holds only values the dialog takes: the point step stops short of
// leaving fewer points than refined parameters, the start short of the stop.
TEST_F(ControlsWindowTest, ARangeOfferedHoldsOnlyValuesTheDialogTakes) {
  using namespace controls_ids;
  const std::string step = CheckRangeTypedBack(kCmdEditControls, kPointStep, "9999", kOkButton);
  const std::string start = CheckRangeTypedBack(kCmdEditControls, kTwoThetaStart, "999", kOkButton);
  EXPECT_EQ(step,
            "box: Edit controls: The value of \"Refine every ... point\", 9999, merges the 3751 points of the refinement "
            "range into one (JOBT field 8). It holds numbers from 0 to 288 for this range.");
  EXPECT_EQ(start,
            "box: Edit controls: The value of \"Two-theta start\", 999, is outside its range, 0 to 89 (RELX field 7).");
}

}  // namespace
}  // namespace torval::test
