#include "editors/project/multiple_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "editor_fixture.h"
#include "editors/dialog_button_ids.h"
#include "editors/project/multiple_run_ids.h"
#include "records/file_ops.h"
#include "records/record_test_support.h"

// Fault injection: a rename onto the file named here fails, as on a disk that refuses it; every
// other rename is done. Writers rename within the folder they opened (renameat).
namespace {
std::string g_failing_rename_target;
}  // namespace

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
  if (!g_failing_rename_target.empty() && std::string_view(to).ends_with(g_failing_rename_target)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_renameat2, from_folder, from, to_folder, to, 0));
}

namespace torval {
namespace {

using test::EditorFixture;
using test::ExampleLines;
using test::ReadFileBytes;
using test::RecordFileText;
using test::SplitRecordLines;
using test::WriteFileBytes;

const std::string kZeros = "       0.0       0.0       0.0       0.0       0.0";
const std::string kZeroCodewords = "     0.000     0.000     0.000     0.000     0.000";

class MultipleRunTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    g_project_files.project_type = kProjectList;
    g_project_files.project_file.Assign("batch.mlt");
    WriteFileBytes(dir_ / "a.rec", ReadFileBytes(dir_ / "quartz.rec"));
    WriteFileBytes(dir_ / "b.dat", RecordFileText({"TITL      b", "BKGR      12.34 2 3 4 5", "BKGR      6 7 8 9 10",
                                                   "CBKG      11 21 31 41 51", "ZETT      0.5 0.001", "END"}));
    WriteFileBytes(dir_ / "c.rec", RecordFileText({"TITL      c"}));
    WriteFileBytes(dir_ / "batch.mlt", "a\r\nb.dat\r\n\r\nc\r\n");
  }
  std::vector<std::string> File(std::string_view name) const { return SplitRecordLines(ReadFileBytes(dir_ / name)); }
};

void Type(MultipleRunDialog& d, const std::vector<std::pair<int, const char*>>& fields) {
  for (const auto& [id, text] : fields) d.state.SetText(id, text);
}

// The fields show what the listed projects hold alike (nothing here: b.dat holds no RELX and
// another zero); each value typed is written into every listed project in place of its record,
// the box once clicked too (a codeword read stays), and every other value keeps its text.
TEST_F(MultipleRunTest, WritesTheValuesIntoEveryListedProject) {
  const std::string c_before = ReadFileBytes(dir_ / "c.rec");
  const int result = EditMultipleRunControl([](MultipleRunDialog& d) {
    for (int id : {multiple_run_ids::kAtomic, multiple_run_ids::kProfile, multiple_run_ids::kOthers,
                   multiple_run_ids::kThermal, multiple_run_ids::kZero, multiple_run_ids::kTerms}) {
      EXPECT_EQ(d.state.Text(id), "");
    }
    EXPECT_FALSE(d.state.Checked(multiple_run_ids::kRefine));
    Type(d, {{multiple_run_ids::kAtomic, "0.5"},
             {multiple_run_ids::kThermal, "0.6"},
             {multiple_run_ids::kProfile, "0.7"},
             {multiple_run_ids::kOthers, "0.8"},
             {multiple_run_ids::kZero, "-0.01"},
             {multiple_run_ids::kTerms, "2.7"}});
    d.Command(multiple_run_ids::kRefine);
    EXPECT_TRUE(d.Finish(multiple_run_ids::kApply).Empty());
  });
  EXPECT_EQ(result, kDialogRun);

  std::vector<std::string> expected;
  for (const std::string& line : ExampleLines()) {
    const std::string key = line.substr(0, 4);
    if (key == "RELX") {
      expected.push_back("RELX         20 0.05 0.50 0.60 0.70 0.80  15.00000   0.02000  90.00000");
    } else if (key == "ZETT") {
      expected.push_back("ZETT        -0.01000   0.00000");
    } else if (key == "CBKG") {
      expected.push_back("CBKG          51.000    61.000     0.000     0.000     0.000");
    } else {
      expected.push_back(line);  // CZET keeps its codeword 41, BKGR its zeros
    }
  }
  EXPECT_EQ(File("a.rec"), expected);

  // No RELX and no CZET: they are appended; the kept coefficients and the second zero term keep
  // their values, and the second BKGR stays a record, of zeros.
  EXPECT_EQ(File("b.dat"), (std::vector<std::string>{
                               "TITL      b", "BKGR           12.34       2.0       0.0       0.0       0.0",
                               "BKGR      " + kZeros, "CBKG          11.000    21.000     0.000     0.000     0.000",
                               "ZETT        -0.01000   0.00100",
                               "RELX          6 0.30 0.50 0.60 0.70 0.80  10.00000   0.02000 100.00000",
                               "CZET           1.000     0.000", "END"}));
  // The list ends at its blank line.
  EXPECT_EQ(ReadFileBytes(dir_ / "c.rec"), c_before);
}

// A listed project's records with notes after their fields: a relaxation factor typed writes RELX
// anew with its note where it stood; the zero, not typed, keeps its record byte for byte.
TEST_F(MultipleRunTest, ATypedValueKeepsTheNotesOfTheListedProjects) {
  const std::string relx = "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0     ok";
  const std::string zett = "ZETT      0.02  0.0                      ! from Si standard";
  std::vector<std::string> lines = ExampleLines();
  for (std::string& line : lines) {
    if (line.starts_with("RELX")) line = relx;
    if (line.starts_with("ZETT")) line = zett;
  }
  WriteFileBytes(dir_ / "a.rec", RecordFileText(lines));
  WriteFileBytes(dir_ / "batch.mlt", "a\r\n");
  EXPECT_EQ(EditMultipleRunControl([](MultipleRunDialog& d) {
              Type(d, {{multiple_run_ids::kAtomic, "0.5"}});
              EXPECT_TRUE(d.Finish(kOkButton).Empty());
            }),
            kDialogOk);
  for (const std::string& line : File("a.rec")) {
    if (line.starts_with("RELX")) {
      EXPECT_NE(line.find(" 0.50 "), std::string::npos) << line;
      EXPECT_EQ(line.substr(relx.find("ok")), "ok") << line;
    }
    if (line.starts_with("ZETT")) {
      EXPECT_EQ(line, zett);
    }
  }
}

// A number of background parameters of 25 or more keeps them all, and an OK with nothing typed
// changes no listed file.
TEST_F(MultipleRunTest, ManyTermsKeepAllAndAnUntouchedOkChangesNothing) {
  const std::string a_before = ReadFileBytes(dir_ / "a.rec");
  const std::string b_before = ReadFileBytes(dir_ / "b.dat");
  EditMultipleRunControl([](MultipleRunDialog& d) {
    d.state.SetText(multiple_run_ids::kTerms, "30");
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  EXPECT_EQ(g_multiple_run_controls.result, kDialogOk);
  EditMultipleRunControl([](MultipleRunDialog& d) { EXPECT_TRUE(d.Finish(kOkButton).Empty()); });
  EXPECT_EQ(g_multiple_run_controls.result, kDialogOk);
  EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), a_before);
  EXPECT_EQ(ReadFileBytes(dir_ / "b.dat"), b_before);
}

// No list, a list that does not open, a listed project that does not load, a listed project
// that cannot be written after one that could, and one whose rename fails after the one before
// it was renamed (that one is put back): the box names what failed, the dialog stays open, and
// no listed project is changed (all are written or none).
TEST_F(MultipleRunTest, NoListOrABadListChangesNothing) {
  struct Case {
    const char* project_file;
    std::string list;  // written as the list when given
    std::vector<std::string> lines;  // the console's, which the box shows
    const char* read_only = nullptr;
    const char* failing_rename = nullptr;
  };
  const std::string a_path = (dir_ / "a.rec").string();
  const std::string b_path = (dir_ / "b.dat").string();
  const std::string a_before = ReadFileBytes(dir_ / "a.rec");
  const std::string b_before = ReadFileBytes(dir_ / "b.dat");
  const Case cases[] = {
      {"batch.Mlt", {}, {" No mlt-file."}},
      {"quartz.rec", {}, {" No mlt-file."}},
      {"missing.mlt", {}, {"Error opening mlt file missing.mlt in " + dir_.path().string() + ": there is no such file"}},
      {"bad.mlt", "nothere\r\na\r\n",
       {" Error opening recfile nothere.rec in " + dir_.path().string() + ": there is no such file"}},
      {"batch.mlt", {}, {" " + b_path + " is read-only; left as it is", " error opening " + b_path + " for updating"},
       "b.dat"},
      {"batch.mlt",
       {},
       {" error writing " + b_path + ": Input/output error; file not changed", " " + a_path + " put back as it was"},
       nullptr, "b.dat"},
      // A name with a control byte is shown by its code, never written raw.
      {"nul.mlt", std::string("a\r\nb\0x\r\n", 8),
       {" Batch file refused: " + (dir_ / "nul.mlt").string() + ": line 2 \"b<00>x\" holds a control byte (hex 00) in column 2; a project name "
        "holds none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project_file);
    if (!c.list.empty()) WriteFileBytes(dir_ / c.project_file, c.list);
    if (c.read_only != nullptr) std::filesystem::permissions(dir_ / c.read_only, std::filesystem::perms::owner_read);
    g_project_files.project_file.Assign(c.project_file);
    if (c.failing_rename != nullptr) g_failing_rename_target = c.failing_rename;
    ConsoleCapture capture;
    bool ran = false;
    const int result = EditMultipleRunControl([&](MultipleRunDialog& d) {
      ran = true;
      d.state.SetText(multiple_run_ids::kAtomic, "0.5");
      // The box names what failed and the dialog stays open.
      const DialogMessage m = d.Finish(multiple_run_ids::kApply);
      std::string box;
      for (std::string line : c.lines) {
        line.erase(0, line.find_first_not_of(' '));
        line.erase(line.find_last_not_of(' ') + 1);
        box += line + "\n";
      }
      EXPECT_EQ(m.text, box + "Error writing records. No update.");
      EXPECT_EQ(d.state.Text(multiple_run_ids::kAtomic), "0.5");
      d.Cancel();
    });
    if (c.read_only != nullptr) {
      std::filesystem::permissions(dir_ / c.read_only, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    g_failing_rename_target.clear();
    EXPECT_EQ(result, ran ? kDialogCancel : kEditorNotRun);
    std::vector<std::string> lines = capture.Lines();
    ASSERT_GE(lines.size(), c.lines.size());
    lines.resize(c.lines.size());
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), a_before);
    EXPECT_EQ(ReadFileBytes(dir_ / "b.dat"), b_before);
    EXPECT_EQ(test::DirectoryListing(dir_.path()).find(".tmp"), std::string::npos);
  }
}

// A listed project whose file is a link into a folder that another run or workbench holds: no
// listed project is written, and the box names the folder; once the folder is free both are. As
// a batch reads the list, blanks and a tab before a name are no part of it, and a line of a tab
// ends the list.
TEST_F(MultipleRunTest, AProjectLinkedIntoAHeldFolderIsNotWritten) {
  std::filesystem::create_directory(dir_ / "B");
  WriteFileBytes(dir_ / "B" / "long.rec", ReadFileBytes(dir_ / "quartz.rec"));
  std::filesystem::create_symlink("B/long.rec", dir_ / "sl.rec");
  WriteFileBytes(dir_ / "link.mlt", "a\r\n \tsl\r\n\t\r\nc\r\n");
  g_project_files.project_file.Assign("link.mlt");
  const std::string a_before = ReadFileBytes(dir_ / "a.rec");
  const std::string long_before = ReadFileBytes(dir_ / "B" / "long.rec");
  HeldFile other;
  ASSERT_EQ(other.Claim((dir_ / "B" / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
  EditMultipleRunControl([&](MultipleRunDialog& d) {
    d.state.SetText(multiple_run_ids::kAtomic, "0.5");
    const std::string text = d.Finish(kOkButton).text;
    EXPECT_TRUE(text.starts_with("Another run or workbench is using the directory ")) << text;
    EXPECT_NE(text.find("/B/; no project of the list is written\nError writing records. No update."), std::string::npos)
        << text;
    d.Cancel();
  });
  EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), a_before);
  EXPECT_EQ(ReadFileBytes(dir_ / "B" / "long.rec"), long_before);
  other.Release();
  EditMultipleRunControl([&](MultipleRunDialog& d) {
    d.state.SetText(multiple_run_ids::kAtomic, "0.5");
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  EXPECT_NE(ReadFileBytes(dir_ / "a.rec"), a_before);
  EXPECT_NE(ReadFileBytes(dir_ / "B" / "long.rec"), long_before);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "sl.rec"));
  EXPECT_EQ(ReadFileBytes(dir_ / "c.rec"), RecordFileText({"TITL      c"}));
}

// Three projects, two of which refine their zero point (CZET 41) and one not (CZET 0): the box
// opens partly checked and each click takes it on, checked, unchecked, partly checked again. It
// is written only when it ends checked or unchecked: checked keeps the codeword 41 and gives the
// other 1, unchecked gives all 0, partly checked (three clicks) writes nothing; a box the
// projects agree on, clicked twice, writes nothing either.
TEST_F(MultipleRunTest, TheRefineBoxOpensPartlyCheckedWhereTheProjectsDiffer) {
  const std::string example = ReadFileBytes(dir_ / "quartz.rec");
  std::string no_refine = example;
  no_refine.replace(no_refine.find("CZET      41  0"), 15, "CZET      0   0");
  WriteFileBytes(dir_ / "three.mlt", "p1\np2\np3\n");
  g_project_files.project_file.Assign("three.mlt");
  const struct {
    const char* name;
    bool agree;  // every project refines its zero point
    int clicks;
    const char* p1;  // CZET of p1 (and p2) and of p3 after OK, as they stand when not written
    const char* p3;
  } cases[] = {
      {"no click", false, 0, "CZET      41  0", "CZET      0   0"},
      {"checked", false, 1, "CZET      41  0", "CZET           1.000     0.000"},
      {"unchecked", false, 2, "CZET           0.000     0.000", "CZET      0   0"},
      {"partly checked again", false, 3, "CZET      41  0", "CZET      0   0"},
      {"agreed, clicked twice", true, 2, "CZET      41  0", "CZET      41  0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir_ / "p1.rec", example);
    WriteFileBytes(dir_ / "p2.rec", example);
    WriteFileBytes(dir_ / "p3.rec", c.agree ? example : no_refine);
    EditMultipleRunControl([&](MultipleRunDialog& d) {
      EXPECT_EQ(d.state.PartlyChecked(multiple_run_ids::kRefine), !c.agree);
      EXPECT_EQ(d.state.Checked(multiple_run_ids::kRefine), c.agree);
      for (int k = 0; k < c.clicks; ++k) d.Command(multiple_run_ids::kRefine);
      // A value typed, so that OK writes the projects.
      d.state.SetText(multiple_run_ids::kAtomic, "0.5");
      EXPECT_TRUE(d.Finish(kOkButton).Empty());
    });
    const auto czet = [&](const char* name) {
      for (const std::string& line : File(name)) {
        if (line.starts_with("CZET")) return line;
      }
      return std::string();
    };
    EXPECT_EQ(czet("p1.rec"), c.p1);
    EXPECT_EQ(czet("p2.rec"), c.p1);
    EXPECT_EQ(czet("p3.rec"), c.p3);
  }
}

// A listed project without RELX given a thermal factor gets RELX with the values its run is given
// by the editors' defaults (6 cycles, limit 0.3, factors 1, 10 to 100 by 0.02) beside the one
// typed: no factor of 0 fixes its parameters. A list line that ends in a tab names the project
// as the batch reads it ("a" is a.rec). Clearing a field that shows the projects' common factor
// gives no value, and changes no project.
TEST_F(MultipleRunTest, AMissingRelxTakesTheDefaultsAndAListLineReadsAsTheBatchReadsIt) {
  WriteFileBytes(dir_ / "batch.mlt", "a\t\r\nb.dat\t \r\n");
  EditMultipleRunControl([](MultipleRunDialog& d) {
    d.state.SetText(multiple_run_ids::kThermal, "0.5");
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  std::vector<std::string> relx;
  for (const char* name : {"a.rec", "b.dat"}) {
    for (const std::string& line : File(name)) {
      if (line.starts_with("RELX")) relx.push_back(line);
    }
  }
  EXPECT_EQ(relx, (std::vector<std::string>{
                      "RELX         20 0.05 1.00 0.50 1.00 1.00  15.00000   0.02000  90.00000",
                      "RELX          6 0.30 1.00 0.50 1.00 1.00  10.00000   0.02000 100.00000",
                  }));

  WriteFileBytes(dir_ / "b.dat", ReadFileBytes(dir_ / "a.rec"));
  const std::string a_before = ReadFileBytes(dir_ / "a.rec");
  EditMultipleRunControl([](MultipleRunDialog& d) {
    EXPECT_EQ(d.state.Text(multiple_run_ids::kThermal), "0.5");
    d.state.SetText(multiple_run_ids::kThermal, "");
    EXPECT_TRUE(d.Finish(kOkButton).Empty());
  });
  EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), a_before);
  EXPECT_EQ(ReadFileBytes(dir_ / "b.dat"), a_before);
}

// Reading the listed projects for the dialog leaves the workbench's own values as they were: raw
// data present stays so after the dialog is cancelled, or has written, over projects without.
TEST_F(MultipleRunTest, TheWorkbenchKeepsItsOwnValues) {
  WriteFileBytes(dir_ / "batch.mlt", "c\n");
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    g_project_files.raw_data_present = 1;
    g_job_control.phase_count = 3;
    EditMultipleRunControl([ok](MultipleRunDialog& d) {
      d.state.SetText(multiple_run_ids::kAtomic, "0.5");
      if (ok) EXPECT_TRUE(d.Finish(kOkButton).Empty());
      else d.Cancel();
    });
    EXPECT_EQ(g_project_files.raw_data_present, 1);
    EXPECT_EQ(g_job_control.phase_count, 3);
  }
}

TEST_F(MultipleRunTest, RefusalsAndCancelWriteNothing) {
  const std::string a_before = ReadFileBytes(dir_ / "a.rec");
  EXPECT_EQ(EditMultipleRunControl([](MultipleRunDialog& d) {
              const std::string counts =
                  " It counts the background coefficients kept in each project (BKGR and CBKG fields 1 to 5, five to "
                  "a record, 25 in all): it takes numbers from 0 up, and 25 or more keeps all of them.";
              d.state.SetText(multiple_run_ids::kTerms, "-1");
              DialogMessage m = d.Finish(kOkButton);
              EXPECT_EQ(m.caption, "Multiple Run Control");
              EXPECT_EQ(m.text, "The number of background parameters cannot be negative." + counts);
              d.state.SetText(multiple_run_ids::kTerms, "1e39");
              EXPECT_EQ(d.Finish(kOkButton).text,
                        "The value of \"No. of background parameters\" lies beyond the numbers it takes." + counts);
              d.state.SetText(multiple_run_ids::kTerms, "1.99999999999");
              EXPECT_EQ(d.Finish(kOkButton).text,
                        "The value of \"No. of background parameters\" has more digits than a number of it keeps: 2 "
                        "can be written." + counts);
              d.state.SetText(multiple_run_ids::kTerms, "0");
              // A zero too wide for its ten columns, with the numbers they hold.
              d.state.SetText(multiple_run_ids::kZero, "1e30");
              EXPECT_EQ(d.Finish(kOkButton).text,
                        "The value of \"Two-theta zero\" does not fit its record field (ZETT field 1). It holds "
                        "numbers from -99999992 to 999999936.");
              d.state.SetText(multiple_run_ids::kZero, "");
              d.state.SetText(multiple_run_ids::kAtomic, "1000");
              m = d.Finish(kOkButton);
              EXPECT_NE(m.text.find("\"Atomic\" does not fit"), std::string::npos);
              d.Cancel();
            }),
            kDialogCancel);
  EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), a_before);
}

}  // namespace
}  // namespace torval
