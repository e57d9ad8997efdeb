// OK in each project settings editor without a change leaves the working copy as it was, byte
// for byte: records written free-form, with commas, indented texts, titles made of numbers or
// commas, and notes after the end line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor_windows_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/globals_ids.h"
#include "reports/result_table.h"
#include "workbench/dialog_answers.h"
#include "workbench/dialog_items.h"

#include <QLineEdit>

namespace torval {
namespace {

using test::Click;
using test::EditorWindowTest;
using test::Type;
using test::ReadFileBytes;
using test::WriteFileBytes;

class UntouchedRecordsTest : public EditorWindowTest {};

// Every record the four editors write, in forms of their own, and records of their keywords
// that they do not read (a second TITL, ZETT, RELX and FORD, a sixth BKGR); LF line ends and no
// padding, so that any rewrite shows.
std::string OddProject(const std::string& title, const std::string& plot_title = "           plot 2024 0315") {
  const std::vector<std::string> lines = {
      "TITL      " + title,
      "JOBT      0 1 1 -1 0 0 0 1",
      "FRMT      5,0.5,1.0",
      "PWDT                 quartz.xy",
      "ENVI      0.0E+00",
      "UTPT      10 80",
      "ELAM      1.540560 1.544390 .5",
      "RLIM      12 0.8 0 0 0 0 0 0",
      "RELX      20 .05 1 1 1 1 15 0.02 90",
      "DAMP      1",
      "ICLT      0",
      "ZETT      -.0123  0",
      "AXID      0 0",
      "WAVE      1.5405600 0",
      "BKGR      120 -3.5E+01 0.1234567 0 0",
      "BKGR      0 0 0 0 0",
      "BKGR      0 0 0 0 0",
      "BKGR      0 0 0 0 0",
      "BKGR      0 0 0 0 0",
      "CZET      41 0",
      "CAXI      0 0",
      "CWAV      0",
      "CBKG      51 61 71 0 0",
      "CBKG      0 0 0 0 0",
      "CBKG      0 0 0 0 0",
      "CBKG      0 0 0 0 0",
      "CBKG      0 0 0 0 0",
      "FORD      6 500 0 999 1 0 -2",
      "FLIM      -.04 1.04 -.04 1.04 -.04 1.04",
      "PTIT      " + plot_title,
      "DIST      3 2 0 0",
      "TABL      4 1 4 1",
      "CRYS      0 0 0",
      "TITL      a second title",
      "ZETT      0.5  0.0",
      "RELX      5 .10 1 1 1 1 10 0.01 80",
      "BKGR      1 2 3 4 5",
      "FORD      5 100 0 0 1 0 -2",
      "PHTI      Quartz",
      "PHNA          2",
      "SPGR      P 32 2 1",
      "XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  0  0",
      "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0",
      "SCAL      0.0045",
      "CELL      4.9120  4.9120  5.4040  90  90  120",
      "END",
      "My notes: 2024 0315 refined with Rwp 7.3",
      "\tkept as typed,,,,",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST_F(UntouchedRecordsTest, OkWithoutAChangeLeavesTheWorkingCopyByteForByte) {
  struct Editor {
    const char* name;
    int command;
  };
  const Editor editors[] = {{"files", kCmdEditFiles},
                            {"controls", kCmdEditControls},
                            {"globals", kCmdEditGlobals},
                            {"auxiliaries", kCmdEditAuxiliaries}};
  // Titles that were lost or changed: indented past column 20, numbers, commas only, longer
  // than the title field (60 and 40 characters).
  const std::string long_text = "A title that goes on past the sixtieth column of its data, 2024";
  const std::pair<std::string, std::string> titles[] = {{"               indented title", "           plot 2024 0315"},
                                                        {"2024 0315", "2024 0315"},
                                                        {",,,,", ",,,,"},
                                                        {long_text, long_text}};
  for (const auto& [title, plot_title] : titles) {
    const std::string before = OddProject(title, plot_title);
    for (const Editor& e : editors) {
      WriteFileBytes(WorkFile(), before);
      AnswererScope answers;
      answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
      DispatchMenuCommand(e.command);
      EXPECT_EQ(answers.Unanswered(), 0) << e.name;
      EXPECT_EQ(Work(), before) << e.name << ", title \"" << title << "\"";
    }
  }
}

// `text` with the line that begins with `prefix` (followed by a line end) replaced by `line`.
std::string WithLine(std::string text, const std::string& prefix, const std::string& line) {
  const std::size_t at = text.find("\n" + prefix + " ");
  EXPECT_NE(at, std::string::npos) << prefix;
  if (at == std::string::npos) return text;
  return text.replace(at + 1, text.find('\n', at + 1) - at - 1, line);
}

// Values the dialogs show greyed are kept with their codewords: the linear zero term under
// every profile, the axial divergence under a profile other than 7. A calibration polynomial
// of zeros is taken as it stands.
TEST_F(UntouchedRecordsTest, OkKeepsWhatTheDialogShowsGreyed) {
  struct Case {
    const char* name;
    int command;
    std::vector<std::pair<std::string, std::string>> lines;
  };
  const Case cases[] = {
      {"globals, linear zero term and axial divergence under profile 1",
       kCmdEditGlobals,
       {{"ZETT", "ZETT      0.02 0.05"}, {"CZET", "CZET      41 141"}, {"AXID", "AXID      0.02 0.03"},
        {"CAXI", "CAXI      151 0"}}},
      {"globals, axial divergence under profile 6",
       kCmdEditGlobals,
       {{"JOBT", "JOBT      0 6 1 -1 0 0 0 1"}, {"AXID", "AXID      0.02 0.03"}, {"CAXI", "CAXI      151 0"}}},
      {"controls, a polynomial calibration of zeros",
       kCmdEditControls,
       {{"ICLT", "ICLT      1\nPOLY      0 0 0 0 0\nPOLY      0 0 0 0 0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = OddProject("2024 0315");
    for (const auto& [prefix, line] : c.lines) before = WithLine(before, prefix, line);
    WriteFileBytes(WorkFile(), before);
    WriteFileBytes(project_ / "quartz.rec", before);
    AnswererScope answers;
    std::string linear;
    answers.QueueDialog([&](QDialog& d) {
      if (c.command == kCmdEditGlobals) {
        auto* field = qobject_cast<QLineEdit*>(FindDialogItem(&d, globals_ids::kLinear));
        linear = field != nullptr ? field->text().toStdString() : "?";
      }
      Click(d, kOkButton);
    });
    DispatchMenuCommand(c.command);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(Work(), before);
    if (c.lines.size() == 4) {
      EXPECT_EQ(linear, "0.05");
    }
  }
}

// Under each of the seven profiles an untouched Globals OK keeps what it shows greyed: the
// linear zero term and, but under profile 7, the axial divergence, each with its codeword. (The
// phase editor's rows are in its own tests.)
TEST_F(UntouchedRecordsTest, GlobalsOkUnderEachProfileKeepsWhatIsGreyed) {
  for (int profile = 1; profile <= 7; ++profile) {
    SCOPED_TRACE(profile);
    std::string before = OddProject("2024 0315");
    for (const auto& [prefix, line] : std::vector<std::pair<std::string, std::string>>{
             {"JOBT", "JOBT      0 " + std::to_string(profile) + " 1 -1 0 0 0 1"},
             {"ZETT", "ZETT      0.02 0.05"},
             {"CZET", "CZET      41 141"},
             {"AXID", "AXID      0.02 0.03"},
             {"CAXI", "CAXI      151 161"}}) {
      before = WithLine(before, prefix, line);
    }
    WriteFileBytes(WorkFile(), before);
    AnswererScope answers;
    answers.QueueDialog([profile](QDialog& d) {
      EXPECT_EQ(test::Enabled(d, globals_ids::kSource), profile == 7);
      Click(d, kOkButton);
    });
    DispatchMenuCommand(kCmdEditGlobals);
    EXPECT_EQ(answers.Unanswered(), 0);
    EXPECT_EQ(Work(), before);
  }
}

// An edited value is written anew; the block's other records keep their text, and the notes
// after the end line stay.
TEST_F(UntouchedRecordsTest, AnEditRewritesOnlyItsRecord) {
  const std::string before = OddProject("2024 0315");
  WriteFileBytes(WorkFile(), before);
  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) {
    Type(d, globals_ids::kZero, "0.5");  // the zero point
    Click(d, kOkButton);
  });
  DispatchMenuCommand(kCmdEditGlobals);
  const std::vector<std::string> lines = test::SplitRecordLines(Work());
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("ZETT         0.50000   0.00000"));
  for (const char* kept : {"TITL      2024 0315", "WAVE      1.5405600 0", "BKGR      120 -3.5E+01 0.1234567 0 0",
                           "CZET      41 0", "CBKG      51 61 71 0 0", "PTIT                 plot 2024 0315",
                           "END", "My notes: 2024 0315 refined with Rwp 7.3", "\tkept as typed,,,,"}) {
    EXPECT_TRUE(has(kept)) << kept;
  }
}

// The lines of `text` that hold `label`.
std::vector<std::string> LinesWith(const std::string& text, std::string_view label) {
  std::vector<std::string> out;
  for (const std::string& line : test::SplitRecordLines(text)) {
    if (line.find(label) != std::string::npos) out.push_back(line);
  }
  return out;
}

// A refined project: OK keeps the zero point and the axial divergence with the e.s.d.s the
// engine wrote after them, line for line, and TABLE prints the same values and e.s.d.s after it
// as before. The block moves to the JOBT record and gains the records the file lacked.
TEST_F(UntouchedRecordsTest, OkOnARefinedProjectKeepsTheEsdsThatTableReports) {
  const std::string kJobt = "JOBT          0    1    1   -1    0    0    0    1";
  const std::string kAxid = "AXID        0.000000  0.000000  0.000000  0.000000";
  const std::string kRefinedAxid = "AXID        0.012345  0.023456  0.000120  0.000340";
  std::string refined = ReadFileBytes(test::DataPath("reports/quartz_engine.par"));
  ASSERT_NE(refined.find(kJobt), std::string::npos);
  ASSERT_NE(refined.find(kAxid), std::string::npos);
  refined.replace(refined.find(kJobt), kJobt.size(), "JOBT          0    7    1   -1    0    0    0    1");
  refined.replace(refined.find(kAxid), kAxid.size(), kRefinedAxid);
  WriteFileBytes(WorkFile(), refined);
  const auto table = [&] {
    const std::filesystem::path out = project_ / "quartz.tab";
    EXPECT_EQ(WriteResultTable(test::Path(WorkFile()), test::Path(out), kTableMode), 0);
    return ReadFileBytes(out);
  };
  const std::string table_before = table();

  AnswererScope answers;
  answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
  DispatchMenuCommand(kCmdEditGlobals);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(Lines("ZETT"), std::vector<std::string>{"ZETT       -0.000474  0.000000  0.000475  0.000000"});
  EXPECT_EQ(Lines("AXID"), std::vector<std::string>{kRefinedAxid});

  const std::string table_after = table();
  EXPECT_EQ(LinesWith(table_after, "Two-theta zero"), std::vector<std::string>{" Two-theta zero :  -0.0005(.0005)"});
  for (const char* label : {"Two-theta zero", "Axial divergence parameters"}) {
    EXPECT_EQ(LinesWith(table_after, label), LinesWith(table_before, label)) << label;
  }
  EXPECT_EQ(LinesWith(table_after, "Axial divergence parameters").size(), 1u);
}

// A record with a field that is no number (a letter typed into its first number) does not read:
// each editor that reads it says so when it opens, naming the line and why, and its untouched OK
// keeps the file byte for byte.
TEST_F(UntouchedRecordsTest, ARecordThatDoesNotReadIsToldAndKept) {
  struct Editor {
    const char* caption;
    int command;
    std::vector<const char*> keywords;
    std::vector<std::pair<std::string, std::string>> lines = {};  // WithLine
  };
  const Editor editors[] = {
      {"Edit controls",
       kCmdEditControls,
       {"EXRG", "POLY", "ANOM"},
       {{"JOBT", "JOBT      0 1 1 -1 1 2 0 1"},
        {"ICLT", "ICLT      1\nPOLY      0.1 0 0 0 0\nPOLY      0 0 0 0 0\nEXRG      5 6\nANOM      Si        0.20000   0.30000\n"
                 "ANOM      O         0.10000   0.10000"},
        {"XYZ", "XYZ       Si     1  0.4650   0.0      0.166667 1.0  0.60   2  0  0  0\n"
                "XYZ       O      2  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0"}}},
      {"Edit files", kCmdEditFiles, {"FRMT", "ENVI", "JOBT"}},
      {"Edit controls", kCmdEditControls, {"JOBT", "UTPT", "ELAM", "RLIM", "RELX", "DAMP", "ICLT"}},
      {"Edit globals (check to refine)",
       kCmdEditGlobals,
       {"JOBT", "ZETT", "CZET", "AXID", "CAXI", "WAVE", "CWAV", "BKGR", "CBKG"}},
      {"Auxiliary controls", kCmdEditAuxiliaries, {"FORD", "FLIM", "DIST", "TABL", "CRYS"}},
  };
  for (const Editor& e : editors) {
    for (const char* keyword : e.keywords) {
      SCOPED_TRACE(std::string(e.caption) + ", " + keyword);
      std::string before = OddProject("2024 0315");
      for (const auto& [prefix, text] : e.lines) before = WithLine(before, prefix, text);
      const std::size_t at = before.find(std::string("\n") + keyword + " ");
      ASSERT_NE(at, std::string::npos);
      const std::size_t end = before.find('\n', at + 1);
      std::string line = before.substr(at + 1, end - at - 1);
      // After the first number of its fields (a labelled record's label passed over).
      const std::size_t digit = line.find_first_of("0123456789", 10);
      ASSERT_NE(digit, std::string::npos);
      const std::size_t x = std::min(line.find(' ', digit), line.size());
      line.insert(x, "x");
      // The number with the x (the last of a comma list), refused as the run refuses it: its
      // text, column and field.
      const std::size_t first = line.find_last_of(" ,", digit) + 1;
      const std::size_t word = line.find_last_of(" ,", x) + 1;
      const auto field = 1 + std::count(line.begin() + static_cast<std::ptrdiff_t>(first),
                                        line.begin() + static_cast<std::ptrdiff_t>(word), ',');
      const std::string why = "\"" + line.substr(word, x + 1 - word) + "\" (column " + std::to_string(word + 1) +
                              ") in field " + std::to_string(field) + " is not a number";
      before.replace(at + 1, end - at - 1, line);
      WriteFileBytes(WorkFile(), before);
      AnswererScope answers;
      answers.QueueMessageBoxAnswer(1);
      answers.QueueDialog([](QDialog& d) { Click(d, kOkButton); });
      DispatchMenuCommand(e.command);
      EXPECT_EQ(answers.Unanswered(), 0);
      EXPECT_EQ(answers.Unused(), 0);
      ASSERT_FALSE(answers.Asked().empty());
      const std::string& box = answers.Asked().front();
      EXPECT_TRUE(box.starts_with(std::string("box: ") + e.caption + ": Line ")) << box;
      EXPECT_NE(box.find("does not read as its record's numbers: \"" + line + "\": " + why + "."), std::string::npos)
          << box;
      EXPECT_EQ(Work(), before);
    }
  }
}

// A value typed into a record that does not read writes it anew.
TEST_F(UntouchedRecordsTest, AValueTypedIntoARecordThatDoesNotReadIsWritten) {
  std::string before = OddProject("2024 0315");
  before.replace(before.find("ZETT      -.0123  0"), 19, "ZETT      0.02x 0.0");
  before.replace(before.find("CWAV      0"), 11, "CWAV      0x");
  WriteFileBytes(WorkFile(), before);
  AnswererScope answers;
  answers.QueueMessageBoxAnswer(1);
  answers.QueueDialog([](QDialog& d) {
    Type(d, globals_ids::kZero, "0.03");
    Click(d, globals_ids::kLambdaBox);
    Click(d, kOkButton);
  });
  DispatchMenuCommand(kCmdEditGlobals);
  EXPECT_EQ(answers.Unanswered(), 0);
  EXPECT_EQ(Lines("ZETT").front(), "ZETT         0.03000   0.00000");
  EXPECT_EQ(Lines("CWAV").front(), "CWAV           1.000");
}

}  // namespace
}  // namespace torval
