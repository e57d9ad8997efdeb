// The Globals, Auxiliaries and Multiple-run windows on scratch copies of the example.
#include "editor_windows_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/auxiliaries_ids.h"
#include "editors/project/globals_ids.h"
#include "editors/project/multiple_run_ids.h"
#include "engine/run/run_engine.h"
#include "workbench/dialog_answers.h"

namespace torval::test {
namespace {

using GlobalsWindowTest = EditorWindowTest;

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const std::string kZeroBkgr = "BKGR             0.0       0.0       0.0       0.0       0.0";
const std::string kZeroCbkg = "CBKG           0.000     0.000     0.000     0.000     0.000";

TEST_F(GlobalsWindowTest, BoxesBecomeCodewordsAndBothBlocksAreWritten) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_2260");
    EXPECT_EQ(Text(d, globals_ids::kZero), "0.02");
    EXPECT_TRUE(Checked(d, globals_ids::kZeroBox));
    EXPECT_FALSE(Enabled(d, globals_ids::kLinear));
    EXPECT_FALSE(Enabled(d, globals_ids::kSource));  // profile code 1: no axial divergence
    EXPECT_FALSE(Enabled(d, globals_ids::kEsd));
    EXPECT_EQ(Text(d, globals_ids::kLambda), "1.5406");
    EXPECT_EQ(Text(d, globals_ids::kFirstCoefficient), "120.0");  // as the record writes it
    EXPECT_TRUE(Checked(d, globals_ids::kFirstCoefficientBox + 2));
    EXPECT_TRUE(Enabled(d, globals_ids::kFirstCoefficient + 24));  // Chebyshev: all 25
    Type(d, globals_ids::kFirstCoefficient + 1, "12.34");
    Click(d, globals_ids::kFirstCoefficientBox + 3);
    Type(d, globals_ids::kFirstCoefficient + 6, "7");
    Click(d, globals_ids::kFirstClear + 1);  // Clear of column 2: coefficients 6-10
    EXPECT_EQ(Text(d, globals_ids::kFirstCoefficient + 6), "0");
    Click(d, kOkButton);
  });
  DispatchMenuCommand(kCmdEditGlobals);
  const std::vector<std::string> lines = SplitRecordLines(example_);
  const std::vector<std::string> expected = Concat({
      {lines.begin(), lines.begin() + 8},  // TITL … RELX
      {"ZETT      0.02  0.0", "AXID         0.00000   0.00000", "WAVE        1.540600  0.000000", "CZET      41  0",
       "CAXI           0.000     0.000", "CWAV           0.000",
       "BKGR           120.0     12.34       0.0       0.0       0.0", kZeroBkgr, kZeroBkgr, kZeroBkgr, kZeroBkgr,
       "CBKG          51.000    61.000    71.000     1.000     0.000", kZeroCbkg, kZeroCbkg, kZeroCbkg, kZeroCbkg},
      ExampleFrom("PHTI"),
  });
  EXPECT_EQ(Work(), RecordFileText(expected));
}

// A typed text is written with every digit where its field holds them, or refused with the
// field named.
TEST_F(GlobalsWindowTest, TypedNumbersAreWrittenWholeOrRefused) {
  using namespace globals_ids;
  const TypedCase cases[] = {
      {kZero, "abc", "", "The value of \"Two-theta zero\" does not read as a number (ZETT field 1)."},
      {kZero, "0.000186", "ZETT", "ZETT        0.000186   0.00000"},
      {kZero, "-0.083215", "ZETT", "ZETT       -0.083215   0.00000"},
      {kZero, "1e39", "", "The value of \"Two-theta zero\" does not fit its record field (ZETT field 1). It holds numbers from -99999992 to 999999936."},
      {kZero, "-99999992", "ZETT", "ZETT      -99999992.   0.00000"},
      {kZero, "-0.00018612345", "", "The value of \"Two-theta zero\" does not fit its record field (ZETT field 1). -0.00018612 can be written."},
      {kFirstCoefficient, "212.4568", "BKGR", "BKGR        212.4568       0.0       0.0       0.0       0.0"},
      {kFirstCoefficient, "212.456789", "", "The value of \"Background 1\" does not fit its record field (BKGR field 1). 212.45679 can be written."},
      {kFirstCoefficient + 1, "-12.345678", "", "The value of \"Background 2\" does not fit its record field (BKGR field 2). -12.34568 can be written."},
      {kFirstCoefficient + 1, "-12.34568", "BKGR", "BKGR           120.0 -12.34568       0.0       0.0       0.0"},
      {kFirstCoefficient + 4, "x1", "", "The value of \"Background 5\" does not read as a number (BKGR field 5)."},
  };
  // Only the first BKGR record changes: the other four stand as written.
  CheckTypedCases(kCmdEditGlobals, "Edit globals (check to refine)", std::span(cases).first(4), kOkButton);
  for (const TypedCase& c : std::span(cases).subspan(4)) {
    CheckTypedCases(kCmdEditGlobals, "Edit globals (check to refine)", {&c, 1}, kOkButton);
    if (*c.keyword != 0) {
      EXPECT_EQ(Lines("BKGR").size(), 5u);
    }
  }
}

// A value too small for its field's fixed form is written in exponent form where that holds
// every digit typed, and a run reads it; a value that the exponent form cannot hold whole either
// is refused with the most digits that stand in the field, which are taken typed back.
TEST_F(GlobalsWindowTest, ASmallValueKeepsItsDigitsInExponentForm) {
  using namespace globals_ids;
  struct Case {
    int field;
    const char* typed;
    const char* refusal;  // empty: taken at once
    const char* offered;  // typed back after the refusal
    const char* keyword;
    const char* line;     // written
  };
  std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), project_ / "quartz.xy");
  const Case cases[] = {
      {kZero, "3.14159e-9", "", "", "ZETT", "ZETT      3.14159e-9   0.00000"},
      {kZero, "-3.14159e-9",
       "The value of \"Two-theta zero\" does not fit its record field (ZETT field 1). -3.1416e-9 can be written.",
       "-3.1416e-9", "ZETT", "ZETT      -3.1416e-9   0.00000"},
      {kFirstCoefficient, "3.14159e-9", "", "", "BKGR", "BKGR      3.14159e-9       0.0       0.0       0.0       0.0"},
      // Nine columns after the blank that parts it from the first value.
      {kFirstCoefficient + 1, "3.14159e-9",
       "The value of \"Background 2\" does not fit its record field (BKGR field 2). 3.1416e-9 can be written.",
       "3.1416e-9", "BKGR", "BKGR           120.0 3.1416e-9       0.0       0.0       0.0"},
      {kZero, "1.23456789e-30",
       "The value of \"Two-theta zero\" does not fit its record field (ZETT field 1). 1.2346e-30 can be written.",
       "1.2346e-30", "ZETT", "ZETT      1.2346e-30   0.00000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    WriteFileBytes(WorkFile(), example_);
    const bool refused = *c.refusal != 0;
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      Type(d, c.field, c.typed);
      Click(d, kOkButton);
      if (!refused) return;
      ASSERT_TRUE(d.isVisible());
      Type(d, c.field, c.offered);
      Click(d, kOkButton);
    });
    if (refused) answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(kCmdEditGlobals);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(answers.Unused(), 0);
    if (refused) {
      ASSERT_FALSE(answers.Asked().empty());
      EXPECT_EQ(answers.Asked().back(), std::string("box: Edit globals (check to refine): ") + c.refusal);
    }
    ASSERT_FALSE(Lines(c.keyword).empty());
    EXPECT_EQ(Lines(c.keyword).front(), c.line);
    // One cycle of the project as written runs.
    std::string work = Work();
    work.replace(work.find("RELX         20"), 15, "RELX          1");
    WriteFileBytes(WorkFile(), work);
    ConsoleCapture console;
    PathText path;
    path.Assign(WorkFile().string());
    EXPECT_EQ(RunEngine(0, path), 0) << console.Text();
  }
}

// The fields show the records' values with every digit they hold.
TEST_F(GlobalsWindowTest, FieldsShowTheRecordsValuesWhole) {
  for (const char* zero : {"0.000186", "-0.083215"}) {
    std::string project = example_;
    project.replace(project.find("ZETT      0.02  0.0"), 19, std::string("ZETT      ") + zero + "  0.0");
    project.replace(project.find("BKGR      120.0  0.0"), 20, "BKGR      212.456789 -12.345678");
    WriteFileBytes(WorkFile(), project);
    AnswererScope answers;
    answers.QueueDialog([zero](QDialog& d) {
      EXPECT_EQ(Text(d, globals_ids::kZero), zero);
      EXPECT_EQ(Text(d, globals_ids::kFirstCoefficient), "212.456789");
      EXPECT_EQ(Text(d, globals_ids::kFirstCoefficient + 1), "-12.345678");
      Click(d, kOkButton);
    });
    DispatchMenuCommand(kCmdEditGlobals);
    EXPECT_EQ(answers.Unanswered(), 0);
    // Untouched, the records keep their text.
    EXPECT_EQ(Lines("BKGR")[0], "BKGR      212.456789 -12.345678  0.0  0.0  0.0");
    EXPECT_EQ(Lines("ZETT")[0], std::string("ZETT      ") + zero + "  0.0");
  }
}

// A zero shift or a wavelength with which a run of the project finds no reflection is refused,
// the dialog open and the working copy as it was, exactly where the run finds none; a project
// whose run finds none already is not the dialog's to refuse. Quartz's first reflection lies at
// 20.86; the region from 15.011 leaves the point at 15.00, which its window reaches from a zero
// shift of -4.6 down.
TEST_F(GlobalsWindowTest, OkAndUpdateRefuseValuesWithWhichARunFindsNoReflection) {
  using namespace globals_ids;
  std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), project_ / "quartz.xy");
  const std::string one_region = "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      15.011    95";
  const std::string jobt = "JOBT          0    1    1   -1    0    0    0    1";
  const std::string wave = "CZET      41  0\r\nCWAV      1\r\nWAVE      1.5406";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;  // of the working copy
    int field;
    const char* typed;
    int button;
    const char* refusal;  // empty: taken
  };
  const std::vector<Case> cases = {
      {"a zero shift past the range", {}, kZero, "-80", kOkButton,
       "The value of \"Two-theta zero\", -80 (ZETT field 1), moves every reflection out of the refinement range (RELX "
       "fields 7 and 9), and a run finds none (NO REFLECTIONS FOUND): give the zero shift in degrees 2theta."},
      {"a zero shift into the regions", {{jobt, one_region}, {"ZETT      0.02", "ZETT      -5.0"}}, kZero, "-4.58",
       kOkButton,
       "The value of \"Two-theta zero\", -4.58 (ZETT field 1), moves every reflection to where its peak reaches only "
       "points that the excluded regions (EXRG) hold, and a run finds none (NO REFLECTIONS FOUND): give the zero shift "
       "in degrees 2theta."},
      {"a zero shift that reaches a point", {{jobt, one_region}, {"ZETT      0.02", "ZETT      -5.0"}}, kZero, "-4.6",
       kOkButton, ""},
      {"a refined wavelength too long", {{"CZET      41  0", wave}}, kLambda, "100", kOkButton,
       "The value of \"Lambda\", 100 (WAVE field 1), moves every reflection out of the refinement range (RELX fields "
       "7 and 9), and a run finds none (NO REFLECTIONS FOUND): give the wavelength in Angstrom."},
      {"a wavelength too long for ELAM", {}, kLambda, "100", kUpdate,
       "The value of \"Lambda\", 100 (ELAM fields 1 and 2), moves every reflection out of the refinement range (RELX "
       "fields 7 and 9), and a run finds none (NO REFLECTIONS FOUND): give the wavelength in Angstrom."},
      // The run of the file as it stands finds none: the zero shift is not the cause.
      {"a project whose run finds none already", {{jobt, one_region}, {"RLIM      12.0", "RLIM      1.0 "}}, kZero,
       "-80", kOkButton, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = EditedExample(c.edits);
    WriteFileBytes(WorkFile(), file);
    const bool refused = *c.refusal != 0;
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      Type(d, c.field, c.typed);
      Click(d, c.button);
      EXPECT_EQ(d.isVisible(), refused || c.button == kUpdate);
      if (d.isVisible()) Click(d, kCancelButton);
    });
    if (refused) answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(kCmdEditGlobals);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(answers.Unused(), 0);
    if (refused) {
      ASSERT_FALSE(answers.Asked().empty());
      EXPECT_EQ(answers.Asked().back(), std::string("box: Edit globals (check to refine): ") + c.refusal);
      EXPECT_EQ(Work(), file);
    } else {
      EXPECT_NE(Work(), file);
    }
  }
}

// OK refuses a refined wavelength or a zero shift with which a run stops as it lists and assigns
// the reflections, with the run's reason, and a run of the project with it stops so too: a
// wavelength too short for the cell, one that gives more reflections than the list holds, a zero
// shift that moves every reflection past the points (named as the zero shift, with no region).
TEST_F(GlobalsWindowTest, OkRefusesAValueWithWhichARunStops) {
  using namespace globals_ids;
  std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), project_ / "quartz.xy");
  const std::string wave = "CZET      41  0\r\nCWAV      1\r\nWAVE      1.5406";
  const std::string file = EditedExample({{"CZET      41  0", wave}});
  const auto index = [](const char* lambda, const char* limits) {
    return std::string("The value of \"Lambda\", ") + lambda +
           " (WAVE field 1), needs indices beyond 127 in the cell of phase 1 (CELL fields 1 to 3) to reach the end of "
           "the refinement range, and a run stops (Phase 1 index limits " + limits +
           " exceed 127: wavelength too short for the cell): give the wavelength in Angstrom.";
  };
  const auto zero = [](const char* shift) {
    return std::string("The value of \"Two-theta zero\", ") + shift +
           " (ZETT field 1), moves every reflection out of the refinement range (RELX fields 7 and 9), and a run "
           "finds none (NO REFLECTIONS FOUND): give the zero shift in degrees 2theta.";
  };
  const std::vector<RefusedThenRunStops> cases = {
      {kLambda, "0.001", index("0.001", "7075.5 7075.5 7784.2"), {"WAVE      1.5406", "WAVE      0.001 "}, "index limits"},
      {kLambda, "0.01", index("0.01", "707.6 707.6 778.4"), {"WAVE      1.5406", "WAVE      0.01  "}, "index limits"},
      {kLambda, "0.03", index("0.03", "235.9 235.9 259.5"), {"WAVE      1.5406", "WAVE      0.03  "}, "index limits"},
      {kLambda, "0.05", index("0.05", "141.5 141.5 155.7"), {"WAVE      1.5406", "WAVE      0.05  "}, "index limits"},
      {kLambda, "0.06", index("0.06", "117.9 117.9 129.7"), {"WAVE      1.5406", "WAVE      0.06  "}, "index limits"},
      {kLambda, "0.0605", index("0.0605", "117.0 117.0 128.7"), {"WAVE      1.5406", "WAVE      0.0605"}, "index limits"},
      {kLambda, "0.1",
       "The value of \"Lambda\", 0.1 (WAVE field 1), gives the cell of phase 1 more than 7999 reflections in the "
       "refinement range (RELX fields 7 and 9), and a run stops (Too many reflections): give the wavelength in "
       "Angstrom.",
       {"WAVE      1.5406", "WAVE      0.1   "},
       "Too many reflections"},
      {kZero, "70.5", zero("70.5"), {"ZETT      0.02", "ZETT      70.5"}, "a zero shift of 70.5 (field 1)"},
      {kZero, "71.2", zero("71.2"), {"ZETT      0.02", "ZETT      71.2"}, "a zero shift of 71.2 (field 1)"},
  };
  for (const RefusedThenRunStops& c : cases) {
    SCOPED_TRACE(c.typed);
    CheckRefusedThenRunStops(kCmdEditGlobals, "Edit globals (check to refine)", file, c);
  }
}

// Every field whose refusal offers a value offers one that OK takes when typed back: a zero shift
// with which a run finds no reflection is not offered (212.45679 for 212.456789).
TEST_F(GlobalsWindowTest, AValueOfferedIsTakenTypedBack) {
  using namespace globals_ids;
  std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), project_ / "quartz.xy");
  const int fields[] = {kZero, kLambda, kFirstCoefficient, kFirstCoefficient + 5};
  const char* const texts[] = {"1.23456789e-30", "212.456789", "999999999", "-0.123456789"};
  EXPECT_FALSE(CheckOffersTypedBack(kCmdEditGlobals, fields, texts, kOkButton).empty());
  const std::string zero = CheckRangeTypedBack(kCmdEditGlobals, kZero, "1e20", kOkButton);
  // The zero's range, every end of which moves every reflection out, says so of each end.
  EXPECT_NE(zero.find("The end -99999992 of that range is refused too: The value of \"Two-theta zero\", -99999992 "
                      "(ZETT field 1), moves every reflection out"),
            std::string::npos)
      << zero;
  EXPECT_NE(zero.find("The end 999999936 of that range is refused too: "), std::string::npos) << zero;
  WriteFileBytes(WorkFile(), example_);
  AnswererScope answers;
  answers.QueueDialog([&](QDialog& d) {
    Type(d, kZero, "212.456789");
    Click(d, kOkButton);
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdEditGlobals);
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1],
            "box: Edit globals (check to refine): The value of \"Two-theta zero\" does not fit its record field (ZETT "
            "field 1). The nearest value it holds, 212.45679, is refused too: The value of \"Two-theta zero\", "
            "212.45679 (ZETT field 1), moves every reflection out of the refinement range (RELX fields 7 and 9), and a "
            "run finds none (NO REFLECTIONS FOUND): give the zero shift in degrees 2theta.");
}

TEST_F(GlobalsWindowTest, UpdateRewritesElamAtOnceEvenWhenCancelled) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, globals_ids::kLambda, "1.5418");
    Click(d, globals_ids::kUpdate);
    Type(d, globals_ids::kFirstCoefficient, "55");
    Click(d, kCancelButton);
  });
  DispatchMenuCommand(kCmdEditGlobals);
  std::vector<std::string> expected = SplitRecordLines(example_);
  expected[5] = "ELAM        1.541800  1.541800   1.00000";
  EXPECT_EQ(Work(), RecordFileText(expected));
}

TEST_F(GlobalsWindowTest, AuxiliaryApplyAppendsTheBlockAndUpdates) {
  // As opening the project left it.
  g_project_files.title.Assign("Quartz, synthetic Cu Ka1/Ka2 pattern (example project)");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_2539");
    EXPECT_TRUE(Checked(d, auxiliaries_ids::kTypeLast));  // Difference
    EXPECT_TRUE(Checked(d, auxiliaries_ids::kBeta));
    EXPECT_EQ(Text(d, auxiliaries_ids::kSigmaCutoff), "-2");
    EXPECT_FALSE(Enabled(d, auxiliaries_ids::kValue));
    Click(d, auxiliaries_ids::kDefault);  // "Def."
    EXPECT_FALSE(Enabled(d, auxiliaries_ids::kTitle));
    Type(d, auxiliaries_ids::kMaxDistance, "2.346");
    Type(d, auxiliaries_ids::kF000, "999.6");
    Type(d, auxiliaries_ids::kScanPositive, "abc");
    Click(d, auxiliaries_ids::kTypeFirst + 1);
    Click(d, auxiliaries_ids::kU);
    Click(d, auxiliaries_ids::kApply);  // refused: letters
    EXPECT_TRUE(d.isVisible());
    Type(d, auxiliaries_ids::kScanPositive, "500");
    Click(d, auxiliaries_ids::kApply);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdEditAuxiliaries);
  EXPECT_EQ(answers.Asked().back(),
            "box: Auxiliary controls: The value of \"Positive peaks\" does not read as a number (FORD field 2).");
  const std::vector<std::string> lines = SplitRecordLines(example_);
  const std::vector<std::string> expected = Concat({
      {lines.begin(), lines.end() - 1},
      {"FORD          3  500    0     999.6      1.00      0.00     -2.00",
       "FLIM           -0.04      1.04     -0.04      1.04     -0.04      1.04",
       "PTIT      Quartz, synthetic Cu Ka1/Ka2 pattern (ex", "DIST           2.346      2.00      0.00      0.00",
       "TABL          4    1    4    2", "CRYS            0.00      0.00      0.00", "END"},
  });
  EXPECT_EQ(Work(), RecordFileText(expected));
  EXPECT_EQ(events_, std::vector<std::string>{"update, lock 1"});
}

// A typed text is written with every digit where its field holds them, or refused with the
// field named.
TEST_F(GlobalsWindowTest, AuxiliaryTypedNumbersAreWrittenWholeOrRefused) {
  using namespace auxiliaries_ids;
  const TypedCase cases[] = {
      {kMaxSinThetaLambda, "0.625", "FORD", "FORD          6  500    0      999.     0.625      0.00     -2.00"},
      {kF000, "1234.5", "FORD", "FORD          6  500    0    1234.5      1.00      0.00     -2.00"},
      {kF000, "abc", "", "The value of \"F(000)\" does not read as a number (FORD field 4)."},
      {kMinDistance, "1.234", "DIST", "DIST            3.00      2.00     1.234      0.00"},
      {kMinX, "-0.0412345", "FLIM", "FLIM      -0.0412345      1.04     -0.04      1.04     -0.04      1.04"},
      {kMaxX, "1.041234567", "", "The value of \"Maximum x\" does not fit its record field (FLIM field 2). 1.0412346 can be written."},
      {kMaxX, "-0.0412345", "FLIM", "FLIM           -0.04 -.0412345     -0.04      1.04     -0.04      1.04"},
      {kMaxX, "-123456.78", "", "The value of \"Maximum x\" does not fit its record field (FLIM field 2). -123456.8 can be written."},
      {kScanPositive, "12.5", "", "The value of \"Positive peaks\" does not fit its record field (FORD field 2). It holds whole numbers: 13 can be written."},
      {kCoordinateDecimals, "four", "", "The value of \"No. of decimals in coordinates\" does not read as a number (TABL field 1)."},
  };
  CheckTypedCases(kCmdEditAuxiliaries, "Auxiliary controls", cases, kOkButton);
}

TEST_F(GlobalsWindowTest, AuxiliaryCancelWritesNothing) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, auxiliaries_ids::kTitle, std::string(41, 't').c_str());
    Click(d, kOkButton);  // refused: longer than 40 characters
    EXPECT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdEditAuxiliaries);
  EXPECT_EQ(answers.Unused(), 0);
  EXPECT_EQ(Work(), example_);
  EXPECT_EQ(events_, std::vector<std::string>{});
}

class MultipleRunWindowTest : public EditorWindowTest {
 protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    WriteFileBytes(project_ / "second.rec", example_);
    WriteFileBytes(project_ / "batch.mlt", "quartz\nsecond.rec\n\nmissing.rec\n");
    g_project_files.project_type = kProjectList;
    g_project_files.project_file.Assign("batch.mlt");
  }
};

// The fields show the values both projects hold; what is typed, and the box once clicked, is
// written into both, each record in place of its old one, and Apply runs the list.
TEST_F(MultipleRunWindowTest, ApplyWritesEveryListedProjectAndRuns) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(d.objectName().toStdString(), "dialog_816");
    for (int id : {multiple_run_ids::kAtomic, multiple_run_ids::kProfile, multiple_run_ids::kOthers,
                   multiple_run_ids::kThermal}) {
      EXPECT_EQ(Text(d, id), "1");
    }
    EXPECT_EQ(Text(d, multiple_run_ids::kZero), "0.02");
    EXPECT_EQ(Text(d, multiple_run_ids::kTerms), "");
    EXPECT_TRUE(Checked(d, multiple_run_ids::kRefine));
    Type(d, multiple_run_ids::kAtomic, "0.5");
    Type(d, multiple_run_ids::kThermal, "0.6");
    Type(d, multiple_run_ids::kProfile, "0.7");
    Type(d, multiple_run_ids::kOthers, "0.8");
    Type(d, multiple_run_ids::kZero, "0.01");
    Click(d, multiple_run_ids::kRefine);
    Type(d, multiple_run_ids::kTerms, "1");
    Click(d, multiple_run_ids::kApply);
  });
  DispatchMenuCommand(kCmdMultipleRefinement);
  EXPECT_EQ(answers.Unanswered(), 0);
  const std::vector<std::string> lines = SplitRecordLines(example_);
  const std::vector<std::string> expected = Concat({
      {lines.begin(), lines.begin() + 7},  // TITL … RLIM
      {"RELX         20 0.05 0.50 0.60 0.70 0.80  15.00000   0.02000  90.00000", "ZETT         0.01000   0.00000",
       "CZET           0.000     0.000", "BKGR      120.0  0.0  0.0  0.0  0.0",
       "CBKG          51.000     0.000     0.000     0.000     0.000"},
      ExampleFrom("PHTI"),
  });
  const std::string text = RecordFileText(expected);
  EXPECT_EQ(ReadFileBytes(project_ / "quartz.rec"), text);
  EXPECT_EQ(ReadFileBytes(project_ / "second.rec"), text);
  EXPECT_EQ(Work(), example_);  // a working copy is not changed
  EXPECT_EQ(events_, std::vector<std::string>{"update and run, lock 0"});
}

// Two projects that differ in some values: the fields show what both hold and stand blank where
// they differ, the refine box partly checked; an untouched OK (the box clicked back to where it
// opened) leaves both byte for byte, and a typed relaxation factor is written into both and
// nothing else.
TEST_F(MultipleRunWindowTest, OnlyWhatIsTypedIsWritten) {
  const std::string second = EditedExample({{"RELX         20 0.05    1    1    1    1",
                                             "RELX         20 0.05  0.9    1    1  0.7"},
                                            {"ZETT      0.02  0.0", "ZETT      -0.01  0.003"},
                                            {"CZET      41  0", "CZET      0  0"}});
  WriteFileBytes(project_ / "second.rec", second);
  for (const char* typed : {"", "0.5"}) {
    SCOPED_TRACE(typed);
    AnswererScope answers;
    answers.QueueDialog([typed](QDialog& d) {
      EXPECT_EQ(Text(d, multiple_run_ids::kAtomic), "");
      EXPECT_EQ(Text(d, multiple_run_ids::kThermal), "1");
      EXPECT_EQ(Text(d, multiple_run_ids::kProfile), "1");
      EXPECT_EQ(Text(d, multiple_run_ids::kOthers), "");
      EXPECT_EQ(Text(d, multiple_run_ids::kZero), "");
      EXPECT_EQ(Text(d, multiple_run_ids::kTerms), "");
      // One refines its zero point, the other not.
      EXPECT_TRUE(PartlyChecked(d, multiple_run_ids::kRefine));
      if (*typed != 0) Type(d, multiple_run_ids::kAtomic, typed);
      // Clicks take the box on: checked, unchecked, and partly checked again, which writes nothing.
      for (int k = 0; k < 3 && *typed == 0; ++k) {
        Click(d, multiple_run_ids::kRefine);
        EXPECT_EQ(Checked(d, multiple_run_ids::kRefine), k == 0);
        EXPECT_EQ(PartlyChecked(d, multiple_run_ids::kRefine), k == 2);
      }
      Click(d, kOkButton);
    });
    DispatchMenuCommand(kCmdMultipleRefinement);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(answers.Asked().size(), 1u);
    if (*typed == 0) {
      EXPECT_EQ(ReadFileBytes(project_ / "quartz.rec"), example_);
      EXPECT_EQ(ReadFileBytes(project_ / "second.rec"), second);
      continue;
    }
    // Line by line: each file as it was but for its RELX record.
    const auto with_relx = [](const std::string& file, const std::string& relx) {
      std::vector<std::string> lines = SplitRecordLines(file);
      for (std::string& line : lines) {
        if (line.compare(0, 4, "RELX") == 0) line = relx;
      }
      return lines;
    };
    EXPECT_EQ(SplitRecordLines(ReadFileBytes(project_ / "quartz.rec")),
              with_relx(example_, "RELX         20 0.05 0.50 1.00 1.00 1.00  15.00000   0.02000  90.00000"));
    EXPECT_EQ(SplitRecordLines(ReadFileBytes(project_ / "second.rec")),
              with_relx(second, "RELX         20 0.05 0.50 1.00 1.00 0.70  15.00000   0.02000  90.00000"));
  }
}

// A list that names one project file under two hard links is refused before anything is
// written, as a batch refuses it; the box names both and the files stay one file, unchanged.
TEST_F(MultipleRunWindowTest, AListNamingOneFileUnderTwoHardLinksIsRefused) {
  std::filesystem::create_hard_link(project_ / "quartz.rec", project_ / "h.rec");
  WriteFileBytes(project_ / "batch.mlt", "quartz\nh.rec\n");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, multiple_run_ids::kAtomic, "0.5");
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdMultipleRefinement);
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_EQ(answers.Asked().size(), 2u);
  const std::string h = (project_ / "h.rec").string();
  const std::string quartz = (project_ / "quartz.rec").string();
  EXPECT_EQ(answers.Asked()[1], "box: Multiple Run Control: Project file refused: " + h + ": is a hard link to " +
                                    quartz + ", which this batch names too; an update would replace the file under "
                                             "one name only; name the project under one name\nError writing records. "
                                             "No update.");
  EXPECT_EQ(ReadFileBytes(project_ / "quartz.rec"), example_);
  EXPECT_TRUE(std::filesystem::equivalent(project_ / "quartz.rec", project_ / "h.rec"));
}

// A listed project whose ZETT holds a word among its fields, which does not read: the box says so
// when the dialog opens, the zero field stands blank, and OK keeps the line as it stands while
// the zero is not typed.
TEST_F(MultipleRunWindowTest, ARecordThatDoesNotReadIsToldAndKept) {
  const std::string second = EditedExample({{"ZETT      0.02  0.0  ", "ZETT      0.02  x 0.0"}});
  WriteFileBytes(project_ / "second.rec", second);
  AnswererScope answers;
  answers.QueueMessageBoxAnswer(1);
  answers.QueueDialog([](QDialog& d) {
    EXPECT_EQ(Text(d, multiple_run_ids::kZero), "");
    Type(d, multiple_run_ids::kAtomic, "0.5");
    Click(d, kOkButton);
  });
  DispatchMenuCommand(kCmdMultipleRefinement);
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_FALSE(answers.Asked().empty());
  EXPECT_EQ(answers.Asked().front(),
            "box: Multiple Run Control: Line 9 of " + (project_ / "second.rec").string() +
                " does not read as its record's numbers: \"ZETT      0.02  x 0.0\": \"x\" (column 17) in field 2 "
                "is not a number.\nThe dialog shows defaults in its place, and OK keeps the line as it stands unless a value of its record is typed.");
  const std::vector<std::string> lines = SplitRecordLines(ReadFileBytes(project_ / "second.rec"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ZETT      0.02  x 0.0"), lines.end());
  EXPECT_NE(ReadFileBytes(project_ / "second.rec"), second);  // RELX took the factor
}

// A listed name that holds no project record (notes, say) gets no records written into it, and
// nothing runs.
TEST_F(MultipleRunWindowTest, ApplyWritesNoRecordsIntoAListedFileWithoutThem) {
  const std::string notes = "my notes\nno records here\n";
  WriteFileBytes(project_ / "notes.rec", notes);
  WriteFileBytes(project_ / "batch.mlt", "notes.rec\nsecond.rec\n");
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, multiple_run_ids::kAtomic, "0.5");
    Click(d, multiple_run_ids::kApply);
  });
  DispatchMenuCommand(kCmdMultipleRefinement);
  EXPECT_EQ(ReadFileBytes(project_ / "notes.rec"), notes);
  EXPECT_EQ(ReadFileBytes(project_ / "second.rec"), example_);
  EXPECT_TRUE(NotesHold("notes.rec: it holds no project record"));
  EXPECT_TRUE(NotesHold(" Error opening recfile "));
  for (const std::string& event : events_) EXPECT_EQ(event.find("update and run"), std::string::npos);
}

// Typed values reach every listed project with every digit, or the field is named and nothing
// is written.
TEST_F(MultipleRunWindowTest, TypedNumbersAreWrittenWholeOrRefused) {
  using namespace multiple_run_ids;
  const TypedCase cases[] = {
      {kAtomic, "0.125", "RELX", "RELX         20 0.05 .125 1.00 1.00 1.00  15.00000   0.02000  90.00000"},
      {kZero, "0.000186", "ZETT", "ZETT        0.000186   0.00000"},
      {kAtomic, "abc", "", "The value of \"Atomic\" does not read as a number (RELX field 3)."},
      {kAtomic, "0.1234", "", "The value of \"Atomic\" does not fit its record field (RELX field 3). 0.123 can be written."},
      {kZero, "0.0001861234", "", "The value of \"Two-theta zero\" does not fit its record field (ZETT field 1). 0.000186123 can be written."},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFileBytes(project_ / "quartz.rec", example_);
    WriteFileBytes(project_ / "second.rec", example_);
    const bool refused = *c.keyword == 0;
    AnswererScope answers;
    answers.QueueDialog([&](QDialog& d) {
      Type(d, c.field, c.text);
      Click(d, kOkButton);
      if (!refused) return;
      EXPECT_TRUE(d.isVisible());
      Click(d, kCancelButton);
    });
    if (refused) answers.QueueMessageBoxAnswer(1);
    DispatchMenuCommand(kCmdMultipleRefinement);
    EXPECT_EQ(answers.Unanswered(), 0);
    for (const char* name : {"quartz.rec", "second.rec"}) {
      const std::string text = ReadFileBytes(project_ / name);
      if (refused) {
        EXPECT_EQ(text, example_);
        continue;
      }
      std::vector<std::string> found;
      for (const std::string& line : SplitRecordLines(text)) {
        if (line.compare(0, 4, c.keyword) == 0) found.push_back(line);
      }
      EXPECT_EQ(found, std::vector<std::string>{c.result}) << name;
    }
    if (refused) {
      EXPECT_EQ(answers.Asked().back(), std::string("box: Multiple Run Control: ") + c.result);
    }
  }
}

TEST_F(MultipleRunWindowTest, CancelAndOtherProjectsChangeNothing) {
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, multiple_run_ids::kAtomic, "0.5");
    Click(d, kCancelButton);
  });
  DispatchMenuCommand(kCmdMultipleRefinement);
  g_project_files.project_file.Assign("batch.Mlt");
  DispatchMenuCommand(kCmdMultipleRefinement);
  EXPECT_EQ(answers.Asked().size(), 1u);
  EXPECT_TRUE(NotesHold(" No mlt-file."));
  EXPECT_EQ(ReadFileBytes(project_ / "quartz.rec"), example_);
  EXPECT_EQ(ReadFileBytes(project_ / "second.rec"), example_);
  for (const std::string& event : events_) EXPECT_EQ(event.find("update and run"), std::string::npos);
}

// The second listed project without write permission: OK shows a box that names it and the
// dialog stays open with what was typed; neither project is changed, the first one included,
// and nothing runs.
TEST_F(MultipleRunWindowTest, AProjectThatCannotBeWrittenLeavesEveryProjectAsItWas) {
  const std::filesystem::path second = project_ / "second.rec";
  std::filesystem::permissions(second, std::filesystem::perms::owner_read);
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, multiple_run_ids::kAtomic, "0.5");
    Type(d, multiple_run_ids::kTerms, "2");
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Text(d, multiple_run_ids::kAtomic), "0.5");
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdMultipleRefinement);
  std::filesystem::permissions(second, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1], "box: Multiple Run Control: " + second.string() + " is read-only; left as it is\nerror opening " +
                                    second.string() + " for updating\nError writing records. No update.");
  EXPECT_EQ(ReadFileBytes(project_ / "quartz.rec"), example_);
  EXPECT_EQ(ReadFileBytes(second), example_);
  EXPECT_EQ(Work(), example_);
  EXPECT_EQ(events_, std::vector<std::string>{});
}

// A zero shift with which the run of a listed project finds no reflection is refused, naming the
// project, the dialog open and no project written; one that leaves reflections is written.
TEST_F(MultipleRunWindowTest, AZeroShiftWithWhichARunFindsNoReflectionIsRefused) {
  std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), project_ / "quartz.xy");
  const std::string quartz = (project_ / "quartz.rec").string();
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, multiple_run_ids::kZero, "-80");
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    Type(d, multiple_run_ids::kZero, "0.01");
    Click(d, kOkButton);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdMultipleRefinement);
  EXPECT_EQ(answers.Unanswered(), 0);
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1], "box: Multiple Run Control: The value of \"Two-theta zero\", -80 (ZETT field 1), moves "
                                "every reflection out of the refinement range (RELX fields 7 and 9) in " + quartz +
                                    ", and a run finds none (NO REFLECTIONS FOUND): give the zero shift in degrees "
                                    "2theta.\nError writing records. No update.");
  for (const char* name : {"quartz.rec", "second.rec"}) {
    EXPECT_NE(ReadFileBytes(project_ / name).find("ZETT         0.01000   0.00000"), std::string::npos) << name;
  }
}

// A zero too wide for its field names the numbers the field holds; with the pattern present a run
// of the listed projects finds no reflection at either end, and the refusal says so of each end.
TEST_F(MultipleRunWindowTest, TheEndsOfARangeNamedAreOnesTheDialogTakesOrSaidRefused) {
  std::filesystem::copy_file(DataPath("../../examples/quartz/quartz.xy"), project_ / "quartz.xy");
  std::string refusal;
  AnswererScope answers;
  answers.QueueDialog([&](QDialog& d) {
    Type(d, multiple_run_ids::kZero, "1e30");
    Click(d, kOkButton);
    EXPECT_TRUE(d.isVisible());
    if (!answers.Asked().empty()) refusal = answers.Asked().back();
    Click(d, kCancelButton);
  });
  answers.QueueMessageBoxAnswer(1);
  DispatchMenuCommand(kCmdMultipleRefinement);
  EXPECT_EQ(answers.Unanswered(), 0);
  const std::string quartz = (project_ / "quartz.rec").string();
  const auto end = [&](const char* value) {
    return std::string(" The end ") + value + " of that range is refused too: The value of \"Two-theta zero\", " +
           value + " (ZETT field 1), moves every reflection out of the refinement range (RELX fields 7 and 9) in " +
           quartz + ", and a run finds none (NO REFLECTIONS FOUND): give the zero shift in degrees 2theta.";
  };
  EXPECT_EQ(refusal, "box: Multiple Run Control: The value of \"Two-theta zero\" does not fit its record field (ZETT "
                     "field 1). It holds numbers from -99999992 to 999999936." +
                         end("-99999992") + end("999999936"));
  EXPECT_EQ(ReadFileBytes(project_ / "quartz.rec"), example_);
}

}  // namespace
}  // namespace torval::test
