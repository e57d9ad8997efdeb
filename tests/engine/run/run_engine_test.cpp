// Tests of the engine entry, the run files and "%par.tmp", batch runs, the state reset, and an
// end-to-end refinement of the bundled example project.
#include "engine/run/run_engine.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <type_traits>
#include <functional>
#include <iterator>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/run/batch.h"
#include "engine/run/engine_files.h"
#include "engine/run/final_output.h"
#include "engine/run/input_refusals.h"
#include "engine/run/input_sections.h"
#include "engine/state.h"
#include "records/cell_records.h"
#include "records/file_buffer.h"
#include "records/field_ranges.h"
#include "records/fixed_layout.h"
#include "records/record_kinds.h"
#include "records/record_table.h"
#include "records/record_test_support.h"
#include "spacegroup/site_search.h"
#include "spacegroup/spacegroup_library.h"
#include "support/test_support.h"

namespace torval::test {
namespace {

// Replaces the first `from` in `text` by `to`; the test fails when `from` is not there.
void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

namespace fs = std::filesystem;

std::vector<std::string> FileLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::string(TrimRight(line)));
  }
  return lines;
}

// A working copy that an earlier run or the workbench left: a record file.
const std::string kOldWorkingCopy = "TITL      old working copy\r\n";

// Runs in a scratch directory made current ("%par.tmp" lives in the current directory).
class RunDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    ResetRecordTable();
  }
  void TearDown() override {
    CloseListing();
    fs::current_path(previous_);
  }
  void Write(const std::string& name, const std::string& text) { ASSERT_TRUE(WriteFileBytes(dir_ / name, text)); }

  ScratchDir dir_;
  fs::path previous_;
  ConsoleCapture console_;
};

// ---------------------------------------------------------------------------------------
// Entry

TEST(RunKind, ToldByTheThreeCharactersAfterTheLastPoint) {
  const struct {
    const char* path;
    int kind;
  } cases[] = {
      {"A.MLT", kRunProjectList},   {"a.mlt", kRunProjectList}, {"runs/b.EXP", kRunChainedFile},
      {"c.edt", kRunEditRunFile},   {"a.Mlt", kRunSingleProject}, {"a.rec", kRunSingleProject},
      {"a", kRunSingleProject},     {"a.mltx", kRunProjectList}, {"a.ml", kRunSingleProject},
      {"x.mlt/quartz", kRunSingleProject},
  };
  for (const auto& c : cases) EXPECT_EQ(GetRunKind(c.path), c.kind) << c.path;
}

TEST(ElapsedTime, OnePassageOfMidnight) {
  EXPECT_EQ(ElapsedSeconds({23, 59, 50}, {0, 0, 10}), 20);
  EXPECT_EQ(ElapsedSeconds({10, 0, 0}, {10, 0, 42}), 42);
  EXPECT_EQ(ElapsedSeconds({9, 59, 59}, {11, 0, 0}), 3601);
}

TEST(ElapsedTime, ConsoleLineRightAlignedInSevenColumns) {
  EXPECT_EQ(FormatFields(Layout("I7,' seconds elapsed',/,/"), {42}), "     42 seconds elapsed\n\n");
}

TEST(ProjectPath, CutThreeCharactersAfterTheExtensionPoint) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/runs/quartz.recx", "/runs/quartz.rec"},
      {"quartz.rec", "quartz.rec"},
      {"quartz", "quartz"},
      {"runs.v2/quartz", "runs.v2/quartz"},  // a point in a directory name does not count
  };
  for (const auto& c : cases) {
    PathText path = Path(c.in);
    CutProjectPath(path);
    EXPECT_EQ(path.Trimmed(), c.out);
  }
}

// ---------------------------------------------------------------------------------------
// "%par.tmp"

std::string TempCopyOfBytes(const std::string& project_bytes, int& status) {
  std::string text;
  status = 0;
  WriteParameterTempFile(project_bytes, text, status);
  return text;
}
std::string TempCopy(const std::vector<std::string>& project, int& status) {
  return TempCopyOfBytes(RecordFileText(project), status);
}

std::vector<std::string> Keywords(const std::string& text) {
  std::vector<std::string> keywords;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_EQ(line.size(), 81u);  // 80 columns and the CR
    keywords.push_back(line.substr(0, 4));
  }
  return keywords;
}

TEST(ParameterTempFile, ControlRecordsThenTheFirstScaleThenTheParameterRecords) {
  ConsoleCapture console;
  int status = 0;
  const std::string text = TempCopy({"TITL      two phases", "SCAL      0.1", "CELL      5 5 5", "JOBT      0",
                                     "RVAL      old", "SCAL      0.2", "CELL      6 6 6", "CRYS      1 2",
                                     "CIF1      1", "END", "SCAL      9", "PWDT      after.xy"},
                                    status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Keywords(text),
            (std::vector<std::string>{"TITL", "JOBT", "SCAL", "CELL", "SCAL", "CELL", "CRYS", "CIF1"}));
  EXPECT_NE(text.find("SCAL      0.1"), std::string::npos);
  EXPECT_EQ(text.find("SCAL      9"), std::string::npos);
  EXPECT_EQ(text.find("RVAL"), std::string::npos);
}

// Parameter records are told by their keyword in either case: a lower-case one goes to the
// parameter block (the first scale record, whatever its case, at its head); a line that only
// holds SCAL further on is no scale record.
TEST(ParameterTempFile, ParameterKeywordsInAnyCase) {
  const struct {
    const char* name;
    std::vector<std::string> project;
    int status;
    std::vector<std::string> keywords;
  } cases[] = {
      {"lower-case scale", {"scal      0.1", "JOBT      0"}, 0, {"JOBT", "scal"}},
      {"mixed case", {"Cell      5 5 5", "TITL      t", "sCaL      0.1", "xyz       O1  8  0.1", "SCAL      0.2"}, 0,
       {"TITL", "sCaL", "Cell", "xyz ", "SCAL"}},
      {"scale only after column 1", {" SCAL     0.1", "JOBT      0"}, 1, {" SCA", "JOBT"}},
  };
  for (const auto& c : cases) {
    ConsoleCapture console;
    int status = 0;
    const std::string text = TempCopy(c.project, status);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(Keywords(text), c.keywords) << c.name;
    if (c.status != 0) {
      ASSERT_FALSE(console.Lines().empty()) << c.name;
      EXPECT_EQ(console.Lines().back(), "Missing scale factor for TRVPAR") << c.name;
    }
  }
}

TEST(ParameterTempFile, ScaleAfterTheEndLineIsTakenOnce) {
  ConsoleCapture console;
  int status = 0;
  const std::string text = TempCopy({"JOBT      0", "CELL      5", "END", "SCAL      0.3"}, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Keywords(text), (std::vector<std::string>{"JOBT", "SCAL", "CELL"}));
}

// A record longer than 80 columns stays whole, byte for byte: what stands past column 80 (a note,
// the rest of a character that column 80 splits) is the user's, which the working copy keeps; a
// shorter one is filled with blanks.
TEST(ParameterTempFile, LongRecordsStayWhole) {
  ConsoleCapture console;
  for (const std::string& title :
       {"TITL      " + std::string(67, 'a') + "\xF0\x9F\x98\x80" "abc", "TITL      " + std::string(68, 'a') + "\xE2\x82\xAC" "abc",
        "TITL      Quartz" + std::string(64, ' ') + "  ! title from the lab book", std::string("TITL      short")}) {
    int status = 0;
    const std::string text = TempCopyOfBytes(title + "\r\nSCAL      1" + std::string(69, ' ') + "! scale\r\n", status);
    EXPECT_EQ(status, 0);
    const std::string row = title.size() < 80 ? title + std::string(80 - title.size(), ' ') : title;
    EXPECT_EQ(text, row + "\r\nSCAL      1" + std::string(69, ' ') + "! scale\r\n") << title.size();
  }
}

// A line that is not a record goes with the parameter record it followed (and the lines between
// them), in its order, whole; one after a control record, a result or no record stays with the
// control records, and one after the end line is not copied.
TEST(ParameterTempFile, LinesAfterAParameterRecordGoWithIt) {
  ConsoleCapture console;
  const std::string long_comment = "! cell from the Si standard" + std::string(60, ' ') + "see lab book p.12";
  std::string project;
  for (const std::string_view line : {"! head", "TITL      t", "SCAL      0.1", "! after scal", "", "JOBT      0",
                                       "! after jobt", "CELL      5 5 5", long_comment.c_str(), "RVAL      old",
                                       "! after rval", "END", "! after end"}) {
    project += std::string(line) + "\r\n";
  }
  int status = 0;
  const std::string text = TempCopyOfBytes(project, status);
  EXPECT_EQ(status, 0);
  const auto row = [](std::string record) { return record.append(80 - record.size(), ' ') + "\r\n"; };
  EXPECT_EQ(text, "! head\r\n" + row("TITL      t") + row("JOBT      0") + "! after jobt\r\n! after rval\r\n" +
                      row("SCAL      0.1") + "! after scal\r\n\r\n" + row("CELL      5 5 5") + long_comment + "\r\n");
}

// The project is cut into lines as the record loader cuts it, whatever its line ends.
TEST(ParameterTempFile, EveryLineEndOfTheLoader) {
  ConsoleCapture console;
  const struct {
    const char* name;
    const char* end;
  } cases[] = {{"CR", "\r"}, {"LF", "\n"}, {"CR LF", "\r\n"}, {"LF CR", "\n\r"}};
  for (const auto& c : cases) {
    const std::string e = c.end;
    int status = 0;
    const std::string text = TempCopyOfBytes("TITL      t" + e + "SCAL      1" + e + "CELL      5" + e + "END" + e, status);
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(Keywords(text), (std::vector<std::string>{"TITL", "SCAL", "CELL"})) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// Run files

TEST_F(RunDirTest, DefaultNamesInTheProjectDirectory) {
  fs::create_directories(dir_ / "x");
  fs::create_directories(dir_ / "x/abs");
  const std::string listing = (dir_ / "x/abs/run1.lst").string();
  Write("x/y.rec", RecordFileText({"PWDT      data.xy", "PWBG", "PWUT      " + listing, "SCAL      1", "END"}));
  PathText path = Path((dir_ / "x/y.rec").string());
  int status = -1;
  g_engine_units = EngineUnits{};
  ClearEngineCommons();
  OpenEngineFiles(path, status, {});
  ASSERT_EQ(status, 0) << console_.Text();
  const std::string dir = (dir_ / "x").string() + "/";
  const EngineFileNames& names = g_engine_file_names;
  EXPECT_EQ(path.Trimmed(), dir + "y.rec");
  EXPECT_EQ(names.project_file.Trimmed(), dir + "y.rec");
  EXPECT_EQ(names.data_file.Trimmed(), dir + "data.xy");
  EXPECT_TRUE(names.background_file.IsBlank());
  EXPECT_EQ(g_engine_units.unit_background, 0);
  EXPECT_NE(g_engine_units.unit_list, 0);
  EXPECT_EQ(names.parameter_file.Trimmed(), dir + "%y.par");
  EXPECT_EQ(names.listing_file.Trimmed(), listing);  // an absolute name is taken as it stands
  EXPECT_EQ(names.params_file.Trimmed(), "%par.tmp");
  EXPECT_EQ(names.summary_file.Trimmed(), dir + "%y.sum");
  EXPECT_EQ(names.fourier_file.Trimmed(), dir + "%y.fou");
  EXPECT_EQ(FileLines(dir_ / "%par.tmp"), (std::vector<std::string>{"PWDT      data.xy", "PWBG",
                                                                     "PWUT      " + listing, "SCAL      1"}));
  CloseEngineFiles();
  EXPECT_TRUE(fs::exists(listing));
}

TEST_F(RunDirTest, RelativeProjectNamesAndABackgroundFile) {
  Write("y.rec", RecordFileText({"PWBG      bg.dat", "PWUT      run1.lst", "SCAL      1", "END"}));
  PathText path = Path("y.rec");
  int status = -1;
  ClearEngineCommons();
  OpenEngineFiles(path, status, {});
  ASSERT_EQ(status, 0) << console_.Text();
  EXPECT_EQ(g_engine_file_names.background_file.Trimmed(), "bg.dat");
  EXPECT_NE(g_engine_units.unit_background, 0);
  EXPECT_EQ(g_engine_file_names.listing_file.Trimmed(), "run1.lst");
  EXPECT_EQ(g_engine_file_names.parameter_file.Trimmed(), "%y.par");
  CloseEngineFiles();
  EXPECT_TRUE(fs::exists(dir_ / "run1.lst"));
}

TEST_F(RunDirTest, FailuresOfTheRunFiles) {
  Write("noscale.rec", RecordFileText({"TITL      x", "END"}));
  int status = 0;
  // A project file that cannot be loaded is named with its folder and the reason.
  const std::string here = fs::current_path().string();
  fs::create_directories(dir_ / "runs" / "folder.rec");
  Write("empty.rec", "");
  std::string long_file;
  for (int k = 0; k <= kMaxRecordFileLines; ++k) long_file += "TITL      x\r\n";
  Write("long.rec", long_file);
  Write("notes.rec", "Sample from the lab, run 3\nSCAL is to be measured\n");
  Write("binary.rec", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0PWDT\0\x89PNG", 20));
  Write("mark.rec", "\xEF\xBB\xBF");
  const struct {
    const char* name;
    std::string line;
  } unloaded[] = {
      // A file that holds no project record is no project, whatever it holds.
      {"notes.rec", " Error opening or reading notes.rec in " + here + ": it holds no project record"},
      {"binary.rec", " Error opening or reading binary.rec in " + here + ": it holds no project record"},
      {"mark.rec", " Error opening or reading mark.rec in " + here + ": it holds no project record"},
      {"missing.rec", " Error opening or reading missing.rec in " + here + ": there is no such file"},
      {"runs/folder.rec", " Error opening or reading folder.rec in " + here + "/runs: it is a folder"},
      {"empty.rec", " Error opening or reading empty.rec in " + here + ": it is empty"},
      {"long.rec", " Error opening or reading long.rec in " + here + ": it holds more than " +
                       std::to_string(kMaxRecordFileLines) + " lines"},
  };
  for (const auto& c : unloaded) {
    PathText path = Path(c.name);
    console_.Clear();
    OpenEngineFiles(path, status, {});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(console_.Lines().back(), c.line) << console_.Text();
    EXPECT_FALSE(fs::exists(dir_ / "%par.tmp"));
  }

  // A file name longer than its record's 70 characters is refused, never cut to them; a note
  // after a blank past the field is no part of it.
  const std::string name70 = std::string(67, 'n') + ".xy";
  Write("long70.rec", RecordFileText({"PWDT      " + name70 + "x", "SCAL      1", "END"}));
  PathText long_name = Path("long70.rec");
  console_.Clear();
  OpenEngineFiles(long_name, status, {});
  ASSERT_EQ(status, 1);
  ASSERT_FALSE(console_.Lines().empty());
  EXPECT_EQ(console_.Lines().back(), " line 1, PWDT: \"PWDT      " + (name70 + "x").substr(0, 70) +
                                         "\": its file name is longer than 70 characters, the most a file-name "
                                         "record holds; run refused")
      << console_.Text();
  EXPECT_FALSE(fs::exists(dir_ / "%par.tmp"));
  Write("note70.rec", RecordFileText({"PWDT      " + name70 + " ! the scan of May", "SCAL      1", "END"}));
  PathText noted = Path("note70.rec");
  OpenEngineFiles(noted, status, {});
  ASSERT_EQ(status, 0) << console_.Text();
  EXPECT_TRUE(g_engine_file_names.data_file.Trimmed().ends_with(name70)) << g_engine_file_names.data_file.Str();
  CloseEngineFiles();
  ReleaseTempParameterFile(false);

  // A project of a title only: the missing scale factor, then the file and why.
  PathText noscale = Path("noscale.rec");
  console_.Clear();
  OpenEngineFiles(noscale, status, {});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console_.Lines(), (std::vector<std::string>{"Missing scale factor for TRVPAR",
                                                        " No SCAL record in noscale.rec in " + here +
                                                            ": a run needs the scale factor of phase 1"}));
  EXPECT_EQ(FileLines(dir_ / "%par.tmp"), (std::vector<std::string>{"TITL      x"}));
  EXPECT_FALSE(ListingIsOpen());
}

// ---------------------------------------------------------------------------------------
// Reset

TEST(EngineReset, KeepsWhatEachStageSetsAgain) {
  g_engine_units.unit_list = 6;
  g_engine_debug_flag.debug_mode = 1;
  g_crystallinity_range.high = 30.0f;
  g_phase_cells.laue_code[2] = 9;
  g_phase_cells.cell_direct[2][1] = 4.9f;
  g_engine_controls.background_range[2] = 90.0f;
  g_engine_controls.phase_count = 3;
  g_refinable_parameters.site_code[7][1] = 2;
  g_refinable_parameters.atom_value[7][kAtomX] = 0.3f;
  g_refinable_parameters.damping = 1.0f;
  g_pattern_arrays.y_calc[5][1] = 12.0f;
  g_pattern_arrays.y_obs[5] = 13.0f;
  g_absorption_table.transmission_min = 0.5f;
  g_absorption_table.inverse_absorption[3] = 1.5f;
  g_reflection_symmetry_work.generator_fields[1][1] = 4;
  g_reflection_symmetry_work.equivalent_count = 6;
  g_fit_statistics.max_shift_esd = 0.2f;
  g_fit_statistics.mean_shift_esd = 0.1f;
  g_fit_statistics.rwp = 8.0f;
  ASSERT_TRUE(g_engine_labels.atom_label[7].Assign("Si"));
  ClearEngineCommons();
  EXPECT_EQ(g_engine_units.unit_list, 6);
  EXPECT_EQ(g_engine_debug_flag.debug_mode, 1);
  EXPECT_EQ(g_crystallinity_range.high, 30.0f);
  EXPECT_EQ(g_phase_cells.laue_code[2], 9);
  EXPECT_EQ(g_phase_cells.cell_direct[2][1], 0.0f);
  EXPECT_EQ(g_engine_controls.background_range[2], 90.0f);
  EXPECT_EQ(g_engine_controls.phase_count, 0);
  EXPECT_EQ(g_refinable_parameters.site_code[7][1], 2);
  EXPECT_EQ(g_refinable_parameters.atom_value[7][kAtomX], 0.0f);
  EXPECT_EQ(g_refinable_parameters.damping, 0.0f);
  EXPECT_EQ(g_pattern_arrays.y_calc[5][1], 0.0f);  // no other run's counts where the model skips
  EXPECT_EQ(g_pattern_arrays.y_obs[5], 0.0f);
  EXPECT_EQ(g_absorption_table.transmission_min, 0.5f);
  EXPECT_EQ(g_absorption_table.inverse_absorption[3], 0.0f);
  EXPECT_EQ(g_reflection_symmetry_work.generator_fields[1][1], 4);
  EXPECT_EQ(g_reflection_symmetry_work.equivalent_count, 0);
  EXPECT_EQ(g_fit_statistics.max_shift_esd, 0.0f);  // a run without cycles reports 0
  EXPECT_EQ(g_fit_statistics.mean_shift_esd, 0.0f);
  EXPECT_EQ(g_fit_statistics.rwp, 0.0f);
  EXPECT_TRUE(g_engine_labels.atom_label[7].IsBlank());
  g_engine_debug_flag.debug_mode = 0;
  g_crystallinity_range = CrystallinityRange{};
}

// ---------------------------------------------------------------------------------------
// Runs

// A one-phase calculation job (no measured pattern).
std::vector<std::string> CalculationProject() {
  return {"TITL      silicon calculation",
          "JOBT          2    1    1   -1    0    0    0    1",
          "ELAM      1.5406    1.5444    0.5",
          "RLIM      4.0 0.8 0 0 0 0 0 0",
          "RELX          1 0.05    1    1    1    1      25.0      0.02      60.0",
          "BKGR      100 0 0 0 0",
          "PHNA          1",
          "SPGR      F D 3 M",
          "XYZ       Si    14  0.0  0.0  0.0  1.0  0.45  24  0  0  0",
          "SCAL      0.001",
          "CELL      5.43088  5.43088  5.43088  90  90  90",
          "END"};
}

TEST_F(RunDirTest, CalculationLeavesTheWorkingCopyAndDeletesTheTemporaryFile) {
  Write("si.rec", RecordFileText(CalculationProject()));
  Write("%si.par", kOldWorkingCopy);
  ASSERT_EQ(RunEngine(0, Path("si.rec")), 0) << console_.Text();
  EXPECT_EQ(ReadFileBytes(dir_ / "%si.par"), kOldWorkingCopy);
  EXPECT_FALSE(fs::exists(dir_ / "%par.tmp"));
  EXPECT_TRUE(fs::exists(dir_ / "%si.sum"));
  EXPECT_TRUE(fs::exists(dir_ / "%si.fou"));
  EXPECT_NE(console_.Text().find(" seconds elapsed\n\n\n"), std::string::npos);
  const auto listing = FileLines(dir_ / "%si.out");
  EXPECT_EQ(std::count(listing.begin(), listing.end(), " File opened"), 0);
}

// A run that fails before refining leaves neither "%par.tmp" (it would hold only the project's
// own records) nor a working copy nor an elapsed-time line.
TEST_F(RunDirTest, RunFailingBeforeRefiningRemovesTheTemporaryFile) {
  std::vector<std::string> missing_data = CalculationProject();
  missing_data.insert(missing_data.begin(), "PWDT      missing.xy");
  missing_data[2] = "JOBT          0    1    1   -1    0    0    0    1";  // a refinement reads PWDT
  std::vector<std::string> no_scale = CalculationProject();
  std::erase(no_scale, "SCAL      0.001");
  const struct {
    const char* name;
    std::vector<std::string> records;
    const char* message;
  } cases[] = {
      {"input error", {"TITL      no job", "SCAL      1", "END"}, " JOBT record missing"},
      {"missing data file", missing_data, " Error opening standard data file"},
      {"no scale factor", no_scale, "Missing scale factor for TRVPAR"},
  };
  for (const auto& c : cases) {
    Write("p.rec", RecordFileText(c.records));
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("p.rec")), 1) << c.name;
    EXPECT_NE(console_.Text().find(c.message), std::string::npos) << c.name << console_.Text();
    EXPECT_FALSE(fs::exists(dir_ / "%par.tmp")) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "%p.par")) << c.name;
    EXPECT_EQ(console_.Text().find("seconds elapsed"), std::string::npos) << c.name;
  }
}

TEST_F(RunDirTest, DebugMilestonesOnlyForRequestOne) {
  Write("si.rec", RecordFileText(CalculationProject()));
  for (int request : {1, 2}) {
    ASSERT_EQ(RunEngine(request, Path("si.rec")), 0) << console_.Text();
    const auto listing = FileLines(dir_ / "%si.out");
    std::vector<std::string> milestones;
    for (const auto& line : listing) {
      if (line == " File opened" || line == " Input read" || line == " Assignements done" ||
          line == " Refinements done" || line == " Output done") {
        milestones.push_back(line);
      }
    }
    if (request == 1) {
      EXPECT_EQ(milestones, (std::vector<std::string>{" File opened", " Input read", " Assignements done",
                                                      " Refinements done", " Output done"}));
      EXPECT_EQ(listing.back(), " Output done");
    } else {
      EXPECT_TRUE(milestones.empty());
    }
  }
  g_engine_debug_flag.debug_mode = 0;
}

// ---------------------------------------------------------------------------------------
// Batches, with a runner that records the projects and the batch files it is given and writes
// each project a working copy

class BatchTest : public RunDirTest {
 protected:
  // A run that writes "TITL      refined <project>" to "%<base>.work" and says so.
  static void WriteWorkingCopy(const PathText& path, const std::string& working, WrittenWorkingCopy& written) {
    written.bytes = "TITL      refined " + path.Str() + "\r\n";
    ASSERT_TRUE(WriteFileBytes(working, written.bytes));
    written.written = true;
    written.path.Assign(working);
  }
  ProjectRunner Runner(int fail_at = 0) {
    return [this, fail_at](PathText& path, std::span<const std::string> batch_files, WrittenWorkingCopy& written) {
      ran_.push_back(path.Str());
      batch_files_.assign(batch_files.begin(), batch_files.end());
      if (static_cast<int>(ran_.size()) == fail_at) return 1;
      WriteWorkingCopy(path, "%" + fs::path(path.Str()).stem().string() + ".work", written);
      return 0;
    };
  }
  std::vector<std::string> ran_;
  std::vector<std::string> batch_files_;
};

TEST_F(BatchTest, ProjectListStopsAtABlankLineAndOffersOnlyWhatRan) {
  Write("a.rec", "TITL      a\r\n");
  Write("c.rec", "TITL      c\r\n");
  Write("l.mlt", "a\r\n\r\nc.rec\r\n");
  console_.AddInput("a");
  EXPECT_EQ(RunBatch(kRunProjectList, Path("l.mlt"), Runner()), 0);
  EXPECT_EQ(ran_, (std::vector<std::string>{"a.rec"}));
  EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), "TITL      refined a.rec\r\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "c.rec"), "TITL      c\r\n");
  const auto lines = console_.Lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[lines.size() - 5], "");
  EXPECT_EQ(lines[lines.size() - 3], "Do you want to update project files");
  EXPECT_EQ(lines.back(), "(A)LL / (O)ne-by-one / (N)one : a.rec updated");
}

TEST_F(BatchTest, AnswersOfTheDialogue) {
  Write("a.rec", "TITL      a\r\n");
  Write("b.rec", "TITL      b\r\n");
  Write("l.mlt", "a.rec\r\nb.rec\r\n");
  const struct {
    std::vector<std::string> answers;
    bool a_updated;
    bool b_updated;
  } cases[] = {
      {{""}, false, false},
      {{"N"}, false, false},
      {{"x"}, false, false},
      {{"o", "n", "y"}, false, true},
      {{"O", "yes", "N"}, true, false},
      // One by one, only an answer beginning with Y updates: Enter and the end of input leave it.
      {{"o", "", "Y"}, false, true},
      {{"O", "y"}, true, false},
  };
  for (const auto& c : cases) {
    Write("a.rec", "TITL      a\r\n");
    Write("b.rec", "TITL      b\r\n");
    ConsoleCapture console;
    for (const auto& answer : c.answers) console.AddInput(answer);
    ran_.clear();
    EXPECT_EQ(RunBatch(kRunProjectList, Path("l.mlt"), Runner()), 0);
    EXPECT_EQ(ReadFileBytes(dir_ / "a.rec") != "TITL      a\r\n", c.a_updated) << c.answers[0];
    EXPECT_EQ(ReadFileBytes(dir_ / "b.rec") != "TITL      b\r\n", c.b_updated) << c.answers[0];
    if (c.answers[0] == "o") {
      EXPECT_NE(console.Text().find("Do you want to update a.rec?"), std::string::npos);
    }
  }
}

// The dialogue puts over each project only what its own run wrote: when a later project of the
// list wrote its working copy under the same name, the earlier project stays as it was.
TEST_F(BatchTest, DialogueUpdatesAProjectOnlyWithWhatItsRunWrote) {
  Write("a.rec", "TITL      a\r\n");
  Write("b.rec", "TITL      b\r\n");
  Write("l.mlt", "a.rec\r\nb.rec\r\n");
  const ProjectRunner shared_working_copy = [this](PathText& path, std::span<const std::string>,
                                                    WrittenWorkingCopy& written) {
    ran_.push_back(path.Str());
    WriteWorkingCopy(path, "common.work", written);
    return 0;
  };
  console_.AddInput("A");
  // An update refused ends the batch with 1, the project named last.
  EXPECT_EQ(RunBatch(kRunProjectList, Path("l.mlt"), shared_working_copy), 1);
  EXPECT_EQ(console_.Lines().back(), "Project files not updated: a.rec");
  EXPECT_EQ(ran_, (std::vector<std::string>{"a.rec", "b.rec"}));
  EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), "TITL      a\r\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "b.rec"), "TITL      refined b.rec\r\n");
  EXPECT_NE(console_.Text().find("Error updating a.rec: common.work no longer holds what its run wrote; the "
                                 "project file is as it was"),
            std::string::npos)
      << console_.Text();
  EXPECT_NE(console_.Text().find("b.rec updated"), std::string::npos);
}

// A project whose run wrote no working copy is neither asked about nor replaced, whatever lies
// at its working copy's name; the dialogue says so and goes on with the others.
TEST_F(BatchTest, DialogueLeavesAProjectWhoseRunWroteNoWorkingCopy) {
  Write("a.rec", "TITL      a\r\n");
  Write("b.rec", "TITL      b\r\n");
  Write("%a.work", "stale\r\n");
  Write("l.mlt", "a.rec\r\nb.rec\r\n");
  const ProjectRunner a_calculates = [this](PathText& path, std::span<const std::string>, WrittenWorkingCopy& written) {
    ran_.push_back(path.Str());
    if (path.Str() == "b.rec") WriteWorkingCopy(path, "%b.work", written);
    return 0;
  };
  console_.AddInput("O");
  console_.AddInput("y");
  EXPECT_EQ(RunBatch(kRunProjectList, Path("l.mlt"), a_calculates), 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), "TITL      a\r\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "b.rec"), "TITL      refined b.rec\r\n");
  const auto lines = console_.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"(A)LL / (O)ne-by-one / (N)one : a.rec left as it was: its run wrote no working copy",
                                      "Do you want to update b.rec?", "b.rec updated"}));
}

// A chained run puts over its project only the working copy its run wrote, checked as the
// dialogue checks it. The next step starts from the refined records: when the update was refused
// or failed (the working copy changed, the project file changed or made read-only during the
// run), from what the run wrote, and the console says so; when the run wrote none, from the
// project file as it stands. A next step, or any later one, that is the project file whose update
// failed stops the chain there; the file is named once among those not updated.
TEST_F(BatchTest, ChainedRunUpdatesAProjectOnlyWithWhatItsRunWrote) {
  const std::string a = RecordFileText({"TITL      a", "END"});
  const std::string edited = RecordFileText({"TITL      a, edited meanwhile", "END"});
  const std::string refined = "TITL      refined a.rec\r\n";
  const std::string from_run = "b.rec started from the records the run of a.rec wrote to %a.work, as a.rec was not updated";
  const std::string b_calculates = "b.rec left as it was: its run wrote no working copy";
  enum class Meanwhile { kNothing, kWorkingCopyChanged, kProjectChanged, kProjectReadOnly };
  const struct {
    const char* name;
    const char* batch;
    bool writes;  // a's run writes its working copy
    Meanwhile meanwhile;  // what happens to a's files during its run
    std::vector<std::string> lines;
    std::string b_started;  // b.rec as its run started ("" when it did not run)
    std::string a_after;
    int status;
  } cases[] = {
      {"no working copy", "a\r\n\r\nb\r\n\r\n", false, Meanwhile::kNothing,
       {"a.rec left as it was: its run wrote no working copy", "b.rec started from a.rec", b_calculates}, a, a, 0},
      {"working copy changed", "a\r\n\r\nb\r\n\r\n", true, Meanwhile::kWorkingCopyChanged,
       {"Error updating a.rec: %a.work no longer holds what its run wrote; the project file is as it was", from_run,
        b_calculates, "Project files not updated: a.rec"},
       refined, a, 1},
      {"project changed during the run", "a\r\n\r\nb\r\n\r\n", true, Meanwhile::kProjectChanged,
       {"a.rec changed during the run; left as it is", from_run, b_calculates, "Project files not updated: a.rec"},
       refined, edited, 1},
      {"project made read-only during the run", "a\r\n\r\nb\r\n\r\n", true, Meanwhile::kProjectReadOnly,
       {" a.rec is read-only; left as it is", "Error updating a.rec: it is read-only; the project file is as it was",
        from_run, b_calculates, "Project files not updated: a.rec"},
       refined, a, 1},
      {"the next step is the project not updated", "a\r\n\r\nalias\r\n\r\nb\r\n\r\n", true, Meanwhile::kProjectChanged,
       {"a.rec changed during the run; left as it is",
        " Project file refused: alias.rec: it was not updated, so this step would not start from the refined records "
        "of the one before; the batch stops",
        "Batch stopped at alias.rec; not run: b.rec", "Project files not updated: a.rec, b.rec"},
       "", edited, 1},
      // A later step of the project not updated: the batch does not write the file it left.
      {"a later step is the project not updated", "a\r\n\r\nb\r\n\r\nalias\r\nSCAL      2\r\n\r\n", true,
       Meanwhile::kProjectChanged,
       {"a.rec changed during the run; left as it is", from_run, b_calculates,
        " Project file refused: alias.rec: this batch left it as it is after an earlier step, and does not write it "
        "again; the batch stops",
        "Batch stopped at alias.rec", "Project files not updated: a.rec"},
       refined, edited, 1},
  };
  fs::create_symlink("a.rec", dir_ / "alias.rec");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "a.rec");
    Write("a.rec", a);
    Write("b.rec", RecordFileText({"TITL      b", "END"}));
    Write("%a.work", "stale\r\n");
    Write("c.exp", c.batch);
    ran_.clear();
    console_.Clear();
    std::string b_started;
    const ProjectRunner run = [&](PathText& path, std::span<const std::string>, WrittenWorkingCopy& written) {
      ran_.push_back(path.Str());
      if (path.Str() == "b.rec") b_started = ReadFileBytes(dir_ / "b.rec");
      if (path.Str() != "a.rec" || !c.writes) return 0;
      WriteWorkingCopy(path, "%a.work", written);
      if (c.meanwhile == Meanwhile::kWorkingCopyChanged) WriteFileBytes(dir_ / "%a.work", "changed\r\n");
      if (c.meanwhile == Meanwhile::kProjectChanged) WriteFileBytes(dir_ / "a.rec", edited);
      if (c.meanwhile == Meanwhile::kProjectReadOnly) fs::permissions(dir_ / "a.rec", fs::perms::owner_read);
      return 0;
    };
    EXPECT_EQ(RunBatch(kRunChainedFile, Path("c.exp"), run), c.status);
    EXPECT_EQ(console_.Lines(), c.lines);
    EXPECT_EQ(b_started, c.b_started);
    EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), c.a_after);
    if (!c.b_started.empty()) {
      EXPECT_EQ(ReadFileBytes(dir_ / "b.rec"), c.b_started);
    }
  }
}

// A chained step whose project file the batch has just made from the records of the step before
// says so when its block cannot be written (a full disk): the file holds those records, without
// its block, whether the step before was updated or its update failed.
TEST_F(BatchTest, ChainedStepWhoseNewFileCannotTakeItsBlockSaysWhatTheFileHolds) {
  const struct {
    const char* name;
    bool q2_read_only;  // q2.rec is made read-only during its run
    std::string made_from;
    std::string q3;  // q3.rec after the batch
    const char* not_updated;
  } cases[] = {
      {"q2 updated", false, "q2.rec", "TITL      refined q2.rec\r\n", "q3.rec"},
      {"q2 not updated", true, "the records the run of q2.rec wrote to %q2.work", "TITL      refined q2.rec\r\n",
       "q2.rec, q3.rec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* old : {"q2.rec", "q3.rec"}) {
      if (fs::exists(dir_ / old)) fs::permissions(dir_ / old, fs::perms::owner_all);
      fs::remove(dir_ / old);
    }
    Write("q1.rec", RecordFileText({"TITL      q1", "END"}));
    Write("c.exp", "q1\r\n\r\nq2\r\n\r\nq3\r\nSCAL      2\r\n\r\n");
    ran_.clear();
    console_.Clear();
    const ProjectRunner base = Runner();
    const ProjectRunner run = [&](PathText& path, std::span<const std::string> files, WrittenWorkingCopy& written) {
      const int status = base(path, files, written);
      if (c.q2_read_only && path.Str() == "q2.rec") fs::permissions(dir_ / "q2.rec", fs::perms::owner_read);
      return status;
    };
    // Each run's working copy and each update fit; q3.rec with its block, 80 columns a record, does not.
    FileSizeLimit limit(100);
    EXPECT_EQ(RunBatch(kRunChainedFile, Path("c.exp"), run), 1);
    EXPECT_EQ(ran_, (std::vector<std::string>{"q1.rec", "q2.rec"}));
    EXPECT_EQ(ReadFileBytes(dir_ / "q3.rec"), c.q3);
    const auto lines = console_.Lines();
    ASSERT_GE(lines.size(), 4u) << console_.Text();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{
                  " error writing q3.rec: File too large; file not changed",
                  " Project file refused: q3.rec: its block of records was not written; this batch made it from " +
                      c.made_from + ", and it holds those records without its block; the batch stops",
                  "Batch stopped at q3.rec", std::string("Project files not updated: ") + c.not_updated}))
        << console_.Text();
  }
}

TEST_F(BatchTest, EmptyListStillAsksAndFailureEndsWithoutDialogue) {
  Write("empty.mlt", "");
  EXPECT_EQ(RunBatch(kRunProjectList, Path("empty.mlt"), Runner()), 0);
  EXPECT_NE(console_.Text().find("Do you want to update project files"), std::string::npos);
  console_.Clear();
  Write("l.mlt", "a\r\nb\r\nc\r\n");
  EXPECT_EQ(RunBatch(kRunProjectList, Path("l.mlt"), Runner(2)), 1);
  EXPECT_EQ(ran_, (std::vector<std::string>{"a.rec", "b.rec"}));
  EXPECT_EQ(console_.Text().find("Do you want"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir_ / "%a.work"), "TITL      refined a.rec\r\n");
}

// A batch file that cannot be read is named with its folder and the reason, and a project line
// with a control byte is shown with the byte's code; nothing runs.
TEST_F(BatchTest, BatchFilesThatCannotBeReadAreNamed) {
  const std::string here = fs::current_path().string();
  fs::create_directory(dir_ / "folder.edt");
  Write("large.mlt", std::string(kMaxWholeFileBytes + 1, 'a'));
  Write("nul.mlt", std::string("a\r\nb\0c\r\n", 8));
  Write("esc.mlt", "a\r\nk\x1B\r\n");
  Write("del.mlt", "k\x7F\r\n");
  Write("c1.mlt", "a\r\nk\x9B\r\n");
  Write("csi.mlt", "a\r\nb\r\nk\xC2\x9B\r\n");
  Write("nel.edt", "k\xC2\x85.rec\r\nSCAL      2\r\n\r\n");
  const struct {
    int kind;
    const char* name;
    std::string line;
  } cases[] = {
      {kRunProjectList, "none.mlt", "Error opening mlt file none.mlt in " + here + ": there is no such file"},
      {kRunChainedFile, "runs/none.exp", "Error opening exp file none.exp in " + here + "/runs: there is no such file"},
      {kRunEditRunFile, "folder.edt", "Error opening edt file folder.edt in " + here + ": it is a folder"},
      {kRunProjectList, "large.mlt",
       "Error opening mlt file large.mlt in " + here + ": it holds " + std::to_string(kMaxWholeFileBytes + 1) +
           " bytes, more than the " + std::to_string(kMaxWholeFileBytes) + " a record file may hold"},
      {kRunProjectList, "nul.mlt",
       " Batch file refused: nul.mlt: line 2 \"b<00>c\" holds a control byte (hex 00) in column 2; a project name "
       "holds none"},
      // An escape, a DEL and a C1 byte outside a UTF-8 character alike.
      {kRunProjectList, "esc.mlt",
       " Batch file refused: esc.mlt: line 2 \"k<1B>\" holds a control byte (hex 1B) in column 2; a project name holds "
       "none"},
      {kRunProjectList, "del.mlt",
       " Batch file refused: del.mlt: line 1 \"k<7F>\" holds a control byte (hex 7F) in column 2; a project name holds "
       "none"},
      {kRunProjectList, "c1.mlt",
       " Batch file refused: c1.mlt: line 2 \"k<9B>\" holds a control byte (hex 9B) in column 2; a project name holds "
       "none"},
      // The C1 controls written as UTF-8 (a CSI, a NEL) are refused as the single bytes are.
      {kRunProjectList, "csi.mlt",
       " Batch file refused: csi.mlt: line 3 \"k<C2><9B>\" holds a control character (hex C2 9B) in column 2; a "
       "project name holds none"},
      {kRunEditRunFile, "nel.edt",
       " Batch file refused: nel.edt: line 1 \"k<C2><85>.rec\" holds a control character (hex C2 85) in column 2; a "
       "project name holds none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console_.Clear();
    EXPECT_EQ(RunBatch(c.kind, Path(c.name), Runner()), 1);
    EXPECT_EQ(console_.Lines(), std::vector<std::string>{c.line});
  }
  EXPECT_TRUE(ran_.empty());
  EXPECT_FALSE(fs::exists(dir_ / "k\xC2\x85.rec"));
  // A UTF-8 character whose second byte lies in 0x80 to 0x9F (U+011B) is no control byte.
  Write("k\xC4\x9B.rec", "TITL      k\r\n");
  Write("utf8.mlt", "k\xC4\x9B\r\n");
  console_.Clear();
  console_.AddInput("A");
  EXPECT_EQ(RunBatch(kRunProjectList, Path("utf8.mlt"), Runner()), 0) << console_.Text();
  EXPECT_EQ(ran_, std::vector<std::string>{"k\xC4\x9B.rec"});
  EXPECT_EQ(ReadFileBytes(dir_ / "k\xC4\x9B.rec"), "TITL      refined k\xC4\x9B.rec\r\n");
}

// The batch file is read by the record files' line reader: any line end (CR LF, LF, lone CR,
// LF CR) and a byte-order mark.
TEST_F(BatchTest, EditRunBlocksAreAppliedBeforeEachRun) {
  const std::string edt = "p\r\nscal      2\r\nCRYS\r\n\r\nq\r\n\r\nq\r\nELAM      1.54\r\n\r\n";
  for (const std::string end : {"\r\n", "\n", "\r", "\n\r", "mark"}) {
    Write("p.rec", RecordFileText({"TITL      p", "SCAL      1", "CELL      5", "CRYS      1 2", "END"}));
    Write("q.rec", RecordFileText({"TITL      q", "END"}));
    // p: SCAL replaced in place, CRYS deleted; q: an empty block; then a block for a keyword q lacks.
    std::string text = end == "mark" ? "\xEF\xBB\xBF" + edt : edt;
    for (std::size_t at = 0; end != "mark" && (at = text.find("\r\n", at)) != std::string::npos; at += end.size()) {
      text.replace(at, 2, end);
    }
    Write("e.edt", text);
    ran_.clear();
    console_.Clear();
    EXPECT_EQ(RunBatch(kRunEditRunFile, Path("e.edt"), Runner()), 0) << console_.Text();
    EXPECT_EQ(ran_, (std::vector<std::string>{"p.rec", "q.rec", "q.rec"})) << console_.Text();
    EXPECT_EQ(FileLines(dir_ / "p.rec"), (std::vector<std::string>{"TITL      p", "SCAL      2", "CELL      5"}));
    EXPECT_EQ(FileLines(dir_ / "q.rec"), (std::vector<std::string>{"TITL      q", "ELAM      1.54"}));
  }
  // A chained run with LF CR line ends, and one with lone CR.
  for (const std::string text : {"p\n\r\n\rq\n\rSCAL      3\n\r\n\r", "p\r\rq\rSCAL      3\r\r"}) {
    Write("p.rec", RecordFileText({"TITL      p", "END"}));
    Write("q.rec", RecordFileText({"TITL      q", "END"}));
    Write("c.exp", text);
    ran_.clear();
    console_.Clear();
    EXPECT_EQ(RunBatch(kRunChainedFile, Path("c.exp"), Runner()), 0) << console_.Text();
    EXPECT_EQ(ran_, (std::vector<std::string>{"p.rec", "q.rec"})) << console_.Text();
  }
}

TEST_F(BatchTest, BlockOfAHundredLinesEndsWithoutItsBlankLine) {
  Write("p.rec", RecordFileText({"TITL      p", "END"}));
  std::string edt = "p\r\n";
  for (int i = 0; i < kMaxBatchBlockLines; ++i) edt += "DIST      " + std::to_string(i + 1) + "\r\n";
  edt += "\r\nq\r\n";
  Write("e.edt", edt);
  EXPECT_EQ(RunBatch(kRunEditRunFile, Path("e.edt"), Runner()), 0);
  EXPECT_EQ(ran_, (std::vector<std::string>{"p.rec"}));
  EXPECT_EQ(FileLines(dir_ / "p.rec").size(), 101u);
}

TEST_F(BatchTest, ChainedRunCarriesEachWorkingCopyOn) {
  Write("a.rec", RecordFileText({"TITL      a", "END"}));
  Write("b.rec", RecordFileText({"TITL      b", "END"}));
  Write("c.exp", "a\r\n\r\nb\r\nSCAL      3\r\n\r\n");
  EXPECT_EQ(RunBatch(kRunChainedFile, Path("c.exp"), Runner()), 0);
  EXPECT_EQ(ran_, (std::vector<std::string>{"a.rec", "b.rec"}));
  // Each run is given the batch's files, which none of its outputs may replace.
  EXPECT_EQ(batch_files_, (std::vector<std::string>{"c.exp", "a.rec", "b.rec"}));
  EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), "TITL      refined a.rec\r\n");
  // b started from a's working copy with the block appended, ran, and took its own.
  EXPECT_EQ(ReadFileBytes(dir_ / "b.rec"), "TITL      refined b.rec\r\n");
  const auto lines = console_.Lines();
  EXPECT_EQ(lines.front(), "a.rec updated");
  EXPECT_EQ(lines.back(), "b.rec updated");
  EXPECT_EQ(console_.Text().find("Do you want"), std::string::npos);

  ran_.clear();
  Write("blank.exp", "\r\na\r\n");
  EXPECT_EQ(RunBatch(kRunChainedFile, Path("blank.exp"), Runner()), 0);
  EXPECT_TRUE(ran_.empty());
}

// A chained run writes the working copy only over a record file or a new file, and a record
// block goes only into a record file: otherwise the batch stops there with its console line,
// and the file stays as it was.
TEST_F(BatchTest, BatchesWriteRecordsOnlyIntoRecordFiles) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  const std::string refuse = " Project file refused: ";
  const struct {
    int kind;
    const char* batch;
    std::vector<std::string> ran;
    std::string line;  // empty: the batch ends normally
  } cases[] = {
      // Each project file is checked before anything runs.
      {kRunChainedFile, "a\r\n\r\nquartz.xy\r\n\r\n", {},
       refuse + "quartz.xy: holds no project record, and the batch would write records into it; name a project file or a "
                "new one"},
      {kRunChainedFile, "a\r\n\r\nnotes.txt\r\nSCAL      2\r\n\r\n", {},
       refuse + "notes.txt: holds no project record, and the batch would write records into it; name a project file or a "
                "new one"},
      {kRunChainedFile, "a\r\n\r\nfolder.rec\r\n\r\n", {},
       refuse + "folder.rec: is a folder, not a project file; name a project file"},
      {kRunChainedFile, "notes.txt\r\nSCAL      2\r\n\r\na\r\n\r\n", {},
       refuse + "notes.txt: holds no project record, and the batch would write records into it; name a project file"},
      {kRunEditRunFile, "a\r\n\r\nnotes.txt\r\nSCAL      2\r\n\r\n", {},
       refuse + "notes.txt: holds no project record, and the batch would write records into it; name a project file"},
      {kRunEditRunFile, "missing\r\nSCAL      2\r\n\r\n", {},
       refuse + "missing.rec: does not exist; name an existing project file"},
      // Records beside lines that are not records: a copy or an edit that would lose one of
      // those lines is refused.
      {kRunChainedFile, "a\r\n\r\nlab.txt\r\n\r\n", {"a.rec"},
       refuse + "lab.txt: line 1 \"Lab notes\" is not a record and would be lost; the batch stops"},
      {kRunChainedFile, "a\r\n\r\ncells.csv\r\n\r\n", {"a.rec"},
       refuse + "cells.csv: line 2 \"4.913,4.913,5.405\" is not a record and would be lost; the batch stops"},
      {kRunChainedFile, "a\r\n\r\nbig.rec\r\n\r\n", {},
       refuse + "big.rec: cannot be read whole as a record file (at most 599999 bytes); name a project file or a new one"},
      // A new next project and an empty one take the working copy.
      {kRunChainedFile, "a\r\n\r\nnew\r\n\r\nempty\r\n\r\n", {"a.rec", "new.rec", "empty.rec"}, ""},
  };
  const std::map<std::string, std::string> kept = {
      {"lab.txt", "Lab notes\nCell, a = 4.913\nkeep me\n"},
      {"cells.csv", "Cell,a,b,c\n4.913,4.913,5.405\n"},
      {"big.rec", [] {
         std::string big;
         while (big.size() < 1700000) big += "TITL      x\r\n";
         return big + "Lab notes\r\n";
       }()},
  };
  for (const auto& [name, bytes] : kept) Write(name, bytes);
  fs::create_directory(dir_ / "folder.rec");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batch);
    Write("a.rec", records);
    Write("notes.txt", "my notes\n");
    Write("quartz.xy", "  15.000       192\n");
    Write("empty.rec", "");
    fs::remove(dir_ / "new.rec");
    Write("b.batch", c.batch);
    ran_.clear();
    console_.Clear();
    const std::string name = c.kind == kRunChainedFile ? "b.exp" : "b.edt";
    fs::rename(dir_ / "b.batch", dir_ / name);
    EXPECT_EQ(RunBatch(c.kind, Path(name), Runner()), c.line.empty() ? 0 : 1);
    EXPECT_EQ(ran_, c.ran);
    if (!c.line.empty()) {
      const auto lines = console_.Lines();
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << console_.Text();
    }
    EXPECT_EQ(ReadFileBytes(dir_ / "notes.txt"), "my notes\n");
    EXPECT_EQ(ReadFileBytes(dir_ / "quartz.xy"), "  15.000       192\n");
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.rec"));
    for (const auto& [name, bytes] : kept) EXPECT_EQ(ReadFileBytes(dir_ / name), bytes) << name;
  }
}

// Before any run, a batch refuses a project line that names a run's scratch files, a name a
// run would cut to another file or a project that an earlier line names through another hard
// link, and a block line that is not a record, naming its line; a line of blanks and tabs ends a
// block as an empty line does.
TEST_F(BatchTest, LinesOfTheBatchFileAreCheckedBeforeAnyRun) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  const std::string refuse = " Project file refused: ";
  const std::string hard_linked =
      "is a hard link to a.rec, which this batch names too; an update would replace the file under one name only; "
      "name the project under one name";
  std::string long_name;
  for (int k = 0; k < 148; ++k) long_name += "a/";
  long_name += "x.sum";
  const std::string long_reason =
      "its file name is longer than 70 characters, the most a file-name record holds, and the batch would write it "
      "into ";
  const std::string long_end = ", whose run would refuse it; shorten the name";
  const struct {
    int kind;
    const char* name;
    std::string batch;
    std::string line;
  } cases[] = {
      {kRunChainedFile, "c.exp", "a\r\n\r\n%par.tmp\r\n\r\n",
       refuse + "%par.tmp: has the name of the run's scratch file %par.tmp; copy it to a project file of another name"},
      {kRunChainedFile, "c.exp", "a\r\n\r\n%par.kept\r\n\r\n",
       refuse + "%par.kept: has the name of a scratch file that a run kept (%par.kept...); copy it to a project file "
                "of another name"},
      {kRunProjectList, "l.mlt", "a\r\nquartz.record\r\n",
       refuse + "quartz.record: its extension has more than three characters, and a run reads the project by its name "
                "cut after three (quartz.rec); give the project file an extension of three characters at most"},
      {kRunEditRunFile, "e.edt", "a\r\nSCAL      2\r\nNotes: keep this\r\n\r\n",
       " Batch file refused: e.edt: line 3 \"Notes: keep this\" is not a record, and the batch would write it into "
       "a.rec; make it a record or remove it"},
      {kRunChainedFile, "c.exp", "a\r\n\r\nb\r\n1.5 2.5\r\n\r\n",
       " Batch file refused: c.exp: line 4 \"1.5 2.5\" is not a record, and the batch would write it into b.rec; make "
       "it a record or remove it"},

      {kRunProjectList, "l.mlt", "a.recx\r\n",
       refuse + "a.recx: its extension has more than three characters, and a run reads the project by its name cut "
                "after three (a.rec); give the project file an extension of three characters at most"},
      // Prose that begins with a keyword is no record.
      {kRunEditRunFile, "e.edt", "a\r\nCell from indexing run 3\r\n\r\n",
       " Batch file refused: e.edt: line 2 \"Cell from indexing run 3\" is not a record, and the batch would write it "
       "into a.rec; make it a record or remove it"},
      // A later project file that the batch may not write into refuses it before the first runs.
      {kRunEditRunFile, "e.edt", "a\r\nSCAL      2\r\n\r\nnotes.txt\r\nSCAL      2\r\n\r\n",
       refuse + "notes.txt: holds no project record, and the batch would write records into it; name a project file"},
      {kRunChainedFile, "c.exp", "a\r\n\r\nlocked\r\n\r\n",
       refuse + "locked.rec: is read-only; left as it is; make it writable or name another project file"},
      // One project under two hard links: an update, a new file renamed over one name, would
      // leave the other on the old file.
      {kRunProjectList, "l.mlt", "a\r\nh1\r\n", refuse + "h1.rec: " + hard_linked},
      {kRunEditRunFile, "e.edt", "a\r\nZETT      0.0  0.0\r\n\r\nh1\r\nCZET      0  0\r\n\r\n",
       refuse + "h1.rec: " + hard_linked},
      {kRunChainedFile, "c.exp", "h1\r\n\r\nb\r\n\r\na\r\n\r\n",
       refuse + "a.rec: is a hard link to h1.rec, which this batch names too; an update would replace the file under "
                "one name only; name the project under one name"},
      // A file name longer than its record holds, in the last block: its run would refuse it
      // after the runs before had run.
      {kRunEditRunFile, "e.edt", "a\r\nSCAL      2\r\n\r\na\r\nPWSM      " + long_name + "\r\n\r\n",
       " Batch file refused: e.edt: line 5 \"PWSM      " + long_name + "\": " + long_reason + "a.rec" + long_end},
      {kRunChainedFile, "c.exp", "a\r\n\r\nb\r\npwdt      " + long_name + "\r\n\r\n",
       " Batch file refused: c.exp: line 4 \"pwdt      " + long_name + "\": " + long_reason + "b.rec" + long_end},
  };
  Write("notes.txt", "my notes\n");
  Write("locked.rec", records);
  fs::permissions(dir_ / "locked.rec", fs::perms::owner_read | fs::perms::group_read);
  Write("a.rec", records);
  fs::create_hard_link(dir_ / "a.rec", dir_ / "h1.rec");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batch);
    Write("a.rec", records);
    Write(c.name, c.batch);
    const std::string listing = DirectoryListing(dir_.path());
    ran_.clear();
    console_.Clear();
    EXPECT_EQ(RunBatch(c.kind, Path(c.name), Runner()), 1);
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(console_.Lines().back(), c.line) << console_.Text();
    EXPECT_EQ(DirectoryListing(dir_.path()), listing);
    EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), records);
    EXPECT_TRUE(fs::equivalent(dir_ / "a.rec", dir_ / "h1.rec"));
    fs::remove(dir_ / c.name);
  }
  // Blanks and a tab between the groups of a chained run: the next project is b, and nothing of
  // its line reaches a.
  Write("a.rec", records);
  Write("c.exp", "a\r\nSCAL      2\r\n \t \r\nb\r\n\r\n");
  ran_.clear();
  EXPECT_EQ(RunBatch(kRunChainedFile, Path("c.exp"), Runner()), 0) << console_.Text();
  EXPECT_EQ(ran_, (std::vector<std::string>{"a.rec", "b.rec"}));
  // A chained run may name a project again: each step updates its project before the next runs.
  Write("a.rec", records);
  Write("c.exp", "a\r\n\r\nb\r\n\r\na\r\n\r\n");
  ran_.clear();
  EXPECT_EQ(RunBatch(kRunChainedFile, Path("c.exp"), Runner()), 0) << console_.Text();
  EXPECT_EQ(ran_, (std::vector<std::string>{"a.rec", "b.rec", "a.rec"}));
}

// An update the batch could not make ends it with 1, every such project named last; a project
// whose line the working copy lacks, or that is read-only, stays as it was. A byte-order mark
// before the first line of a batch file or a project is passed over, and a project keeps it.
TEST_F(BatchTest, UpdatesRefusedEndTheBatchWithOne) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    int kind;
    std::string batch;
    std::string project;  // a.rec before the batch
    bool read_only;
    const char* answer;
    std::vector<std::string> last;  // the last console lines
    int status;
    std::string after;  // a.rec after the batch
  } cases[] = {
      {"a line of the project that the working copy lacks", kRunProjectList, "a\r\n", "TITL      a\r\n! lab note\r\n",
       false, "A",
       {"(A)LL / (O)ne-by-one / (N)one : Error updating a.rec: line 2 \"! lab note\" is not a record and would be lost; "
        "the project file is as it was",
        "Project files not updated: a.rec"},
       1, "TITL      a\r\n! lab note\r\n"},
      {"a read-only project file", kRunProjectList, "a\r\n", "TITL      a\r\n", true, "A",
       {"(A)LL / (O)ne-by-one / (N)one :  a.rec is read-only; left as it is",
        "Error updating a.rec: it is read-only; the project file is as it was", "Project files not updated: a.rec"},
       1, "TITL      a\r\n"},
      {"answered No: nothing refused", kRunProjectList, "a\r\n", "TITL      a\r\n", false, "N",
       {"(A)LL / (O)ne-by-one / (N)one : Project files left as they were"}, 0, "TITL      a\r\n"},
      {"a byte-order mark before the list", kRunProjectList, bom + "a\r\n", "TITL      a\r\n", false, "A",
       {"(A)LL / (O)ne-by-one / (N)one : a.rec updated"}, 0, "TITL      refined a.rec\r\n"},
      {"an edit of a project that begins with a byte-order mark", kRunEditRunFile, bom + "a\r\nTITL      new\r\n\r\n",
       bom + "TITL      a\r\n", false, "N", {"(A)LL / (O)ne-by-one / (N)one : Project files left as they were"}, 0,
       bom + Row80("TITL      new")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "a.rec");
    Write("a.rec", c.project);
    if (c.read_only) fs::permissions(dir_ / "a.rec", fs::perms::owner_read);
    const std::string batch = c.kind == kRunProjectList ? "l.mlt" : "e.edt";
    Write(batch, c.batch);
    ran_.clear();
    console_.Clear();
    console_.AddInput(c.answer);
    EXPECT_EQ(RunBatch(c.kind, Path(batch), Runner()), c.status);
    EXPECT_EQ(ran_, std::vector<std::string>{"a.rec"});
    const auto lines = console_.Lines();
    ASSERT_GE(lines.size(), c.last.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.last.size()), lines.end()), c.last);
    EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), c.after);
  }

  // In a chained run no question waits: a project changed during its run is left as it is.
  Write("a.rec", "TITL      a\r\n");
  Write("c.exp", "a\r\n\r\n");
  console_.Clear();
  const ProjectRunner edits_meanwhile = [this](PathText& path, std::span<const std::string>, WrittenWorkingCopy& written) {
    WriteWorkingCopy(path, "%a.work", written);
    Write("a.rec", "TITL      edited meanwhile\r\n");
    return 0;
  };
  EXPECT_EQ(RunBatch(kRunChainedFile, Path("c.exp"), edits_meanwhile), 1);
  EXPECT_EQ(console_.Lines(), (std::vector<std::string>{"a.rec changed during the run; left as it is",
                                                        "Project files not updated: a.rec"}));
  EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), "TITL      edited meanwhile\r\n");
}

// A project that a list or an edit run names twice (under any name or link) is asked about and
// updated once, from its last run, and the earlier run says so: its working copy and its starting
// point are gone, and that is no change made while the question waited.
TEST_F(BatchTest, AProjectNamedTwiceIsUpdatedOnceFromItsLastRun) {
  const std::string earlier =
      "a.rec ran again later in this batch: only the working copy of its last run is put over it";
  const struct {
    int kind;
    const char* name;
    const char* batch;
    std::vector<std::string> answers;
    std::vector<std::string> ran;
    std::vector<std::string> said;  // the console lines after the question
    std::string after;              // a.rec after the batch
  } cases[] = {
      {kRunProjectList, "l.mlt", "a\r\nb\r\n./a\r\n", {"A"}, {"a.rec", "b.rec", "./a.rec"},
       {"(A)LL / (O)ne-by-one / (N)one : " + earlier, "b.rec updated", "./a.rec updated"}, "TITL      refined ./a.rec\r\n"},
      {kRunProjectList, "l.mlt", "a\r\nalias\r\n", {"O", "Y"}, {"a.rec", "alias.rec"},
       {"(A)LL / (O)ne-by-one / (N)one : " + earlier, "Do you want to update alias.rec?", "alias.rec updated"},
       "TITL      refined alias.rec\r\n"},
      {kRunEditRunFile, "e.edt", "a\r\nSCAL      2\r\n\r\na\r\nSCAL      3\r\n\r\n", {"A"}, {"a.rec", "a.rec"},
       {"(A)LL / (O)ne-by-one / (N)one : " + earlier, "a.rec updated"}, "TITL      refined a.rec\r\n"},
  };
  fs::create_symlink("a.rec", dir_ / "alias.rec");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batch);
    Write("a.rec", RecordFileText({"TITL      a", "END"}));
    Write("b.rec", RecordFileText({"TITL      b", "END"}));
    Write(c.name, c.batch);
    ran_.clear();
    console_.Clear();
    for (const auto& answer : c.answers) console_.AddInput(answer);
    EXPECT_EQ(RunBatch(c.kind, Path(c.name), Runner()), 0) << console_.Text();
    EXPECT_EQ(ran_, c.ran);
    const auto lines = console_.Lines();
    ASSERT_GE(lines.size(), c.said.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.said.size()), lines.end()), c.said)
        << console_.Text();
    EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), c.after);
  }
  // A batch that stops names such a project once among the files it did not update.
  Write("l.mlt", "a\r\n./a\r\nb\r\n");
  console_.Clear();
  EXPECT_EQ(RunBatch(kRunProjectList, Path("l.mlt"), Runner(3)), 1);
  EXPECT_EQ(console_.Lines().back(), "Project files not updated: a.rec, b.rec");
}

// Just before the dialogue or a chained run replaces a project file, the file must still hold
// what its run started from: one edited meanwhile stays as it is, and the console says when it
// changed: during its run, after it (while a later project ran) or while the question waited.
TEST_F(BatchTest, ProjectChangedWhileTheQuestionWaitedIsLeftAsItIs) {
  class AnsweringConsole final : public ConsoleChannel {
   public:
    explicit AnsweringConsole(std::function<void()> meanwhile)
        : meanwhile_(std::move(meanwhile)), previous_(&CurrentConsoleChannel()) {
      InstallConsoleChannel(this);
    }
    ~AnsweringConsole() override { InstallConsoleChannel(previous_); }
    void Write(std::string_view text) override { text_ += text; }
    int ReadLine(char* buffer, int size) override {
      if (size < 2) return 0;
      meanwhile_();
      buffer[0] = 'A';
      buffer[1] = '\0';
      return 1;
    }
    void Pump() override {}
    void WaitQuit() override {}
    const std::string& Text() const { return text_; }

   private:
    std::function<void()> meanwhile_;
    std::string text_;
    ConsoleChannel* previous_;
  };
  const std::string edited = RecordFileText({"TITL      a, edited meanwhile", "END"});
  const struct {
    const char* during;  // the run during which a.rec is edited; none: while the question waited
    const char* line;
  } cases[] = {
      {"a.rec", "a.rec changed during the run; left as it is"},
      {"b.rec", "a.rec changed after its run; left as it is"},
      {"", "a.rec changed while the question waited; left as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Write("a.rec", RecordFileText({"TITL      a", "END"}));
    Write("b.rec", RecordFileText({"TITL      b", "END"}));
    Write("l.mlt", "a\r\nb\r\n");
    const ProjectRunner base = Runner();
    const ProjectRunner run = [&](PathText& path, std::span<const std::string> files, WrittenWorkingCopy& written) {
      const int status = base(path, files, written);
      if (path.Str() == c.during) Write("a.rec", edited);
      return status;
    };
    AnsweringConsole console([&] {
      if (*c.during == '\0') Write("a.rec", edited);
    });
    EXPECT_EQ(RunBatch(kRunProjectList, Path("l.mlt"), run), 1);
    EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), edited);
    EXPECT_EQ(ReadFileBytes(dir_ / "b.rec"), "TITL      refined b.rec\r\n");
    EXPECT_NE(console.Text().find(c.line), std::string::npos) << console.Text();
    EXPECT_NE(console.Text().find("b.rec updated"), std::string::npos);
  }
}

// A batch never writes into its own batch file: a project line that names it, under its own
// name, another name or a link, is refused before any project runs or any file is written.
TEST_F(BatchTest, ProjectLineNamingTheBatchFileIsRefusedBeforeAnythingRuns) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  const std::string refuse = " Project file refused: ";
  const struct {
    int kind;
    const char* name;
    const char* batch;
    const char* refused;
  } cases[] = {
      {kRunChainedFile, "c.exp", "a\r\n\r\nc.exp\r\n\r\n", "c.exp"},
      {kRunChainedFile, "c.exp", "a\r\nSCAL      2\r\n\r\nself\r\n\r\n", "self.rec"},
      {kRunChainedFile, "c.exp", "a\r\nSCAL      2\r\n\r\nhard\r\n\r\n", "hard.rec"},
      {kRunChainedFile, "c.exp", "./c.exp\r\n\r\n", "./c.exp"},
      {kRunEditRunFile, "e.edt", "e.edt\r\nSCAL      2\r\n\r\n", "e.edt"},
      {kRunEditRunFile, "e.edt", "a\r\n\r\nself\r\nSCAL      2\r\n\r\n", "self.rec"},
      {kRunProjectList, "l.mlt", "a\r\nl.mlt\r\n", "l.mlt"},
      {kRunProjectList, "l.mlt", "a\r\nself\r\n", "self.rec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batch);
    Write("a.rec", records);
    Write(c.name, c.batch);
    fs::remove(dir_ / "self.rec");
    fs::remove(dir_ / "hard.rec");
    fs::create_symlink(c.name, dir_ / "self.rec");
    fs::create_hard_link(dir_ / c.name, dir_ / "hard.rec");
    const std::string listing = DirectoryListing(dir_.path());
    ran_.clear();
    console_.Clear();
    console_.AddInput("A");
    EXPECT_EQ(RunBatch(c.kind, Path(c.name), Runner()), 1);
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(console_.Lines().back(), refuse + c.refused + ": is this batch's own file " + c.name +
                                           "; name a project file")
        << console_.Text();
    EXPECT_EQ(ReadFileBytes(dir_ / c.name), c.batch);
    EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), records);
    EXPECT_EQ(DirectoryListing(dir_.path()), listing);
    fs::remove(dir_ / c.name);
  }
}

// A batch that stops at a run that was refused or failed says why, names that project and the
// projects that did not run, and names last every project file it did not update: in a list and
// an edit run all of them (no dialogue), in a chained run the one that stopped and the later ones.
TEST_F(BatchTest, ARunThatStopsTheBatchIsNamedWithWhatTheBatchDidNotDo) {
  const fs::path example = DataPath("../../examples/quartz");
  const std::string quartz = ReadFileBytes(example / "quartz.rec");
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy");
  std::string six_backgrounds;
  for (int k = 0; k < 6; ++k) six_backgrounds += "BKGR      120.0  0.0  0.0  0.0  0.0\r\n";
  const std::string right_widths = "CHWT      0  0  121  141  151  161\r\n";
  // The example with its line of the block's keyword in place of the block.
  const auto with_block = [&](const std::string& block) {
    std::string rec = quartz;
    const std::size_t at = rec.find("\n" + block.substr(0, 4)) + 1;
    rec.replace(at, rec.find('\n', at) + 1 - at, block);
    return rec;
  };
  const struct {
    const char* why;
    std::string block;  // p2's change: in its file (a list) or its block (a chained or edit run)
    std::string reason;  // the run's last word on p2
  } stops[] = {
      {"refused", six_backgrounds, " Too many BKGR records: 6, at most 5; run refused"},
      {"failed", right_widths, " Zero derivative for  PHASE  1 HWTH 4"},
  };
  const struct {
    int kind;
    const char* name;
    const char* batch;  // "@" where p2's block goes
    const char* not_updated;
  } batches[] = {
      {kRunProjectList, "l.mlt", "p1\r\np2\r\np3\r\n", "p1.rec, p2.rec, p3.rec"},
      {kRunChainedFile, "c.exp", "p1\r\n\r\np2\r\n@\r\n\r\np3\r\n\r\n", "p2.rec, p3.rec"},
      {kRunEditRunFile, "e.edt", "p1\r\n\r\np2\r\n@\r\n\r\np3\r\n\r\n", "p1.rec, p2.rec, p3.rec"},
  };
  for (const auto& stop : stops) {
    for (const auto& b : batches) {
      SCOPED_TRACE(std::string(stop.why) + " in " + b.name);
      std::string p2 = quartz;
      std::string batch = b.batch;
      if (b.kind == kRunProjectList) {
        p2 = with_block(stop.block);
      } else {
        batch.replace(batch.find('@'), 1, stop.block.substr(0, stop.block.size() - 2));
      }
      Write("p1.rec", quartz);
      Write("p2.rec", p2);
      Write("p3.rec", quartz);
      Write(b.name, batch);
      for (const char* old : {"%p1.par", "%p2.par", "%p3.par"}) fs::remove(dir_ / old);
      console_.Clear();
      console_.AddInput("A");
      EXPECT_EQ(RunBatch(b.kind, Path(b.name), RunSingleProject), 1);
      const auto lines = console_.Lines();
      ASSERT_GE(lines.size(), 3u) << console_.Text();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return TrimRight(l) == stop.reason; }))
          << console_.Text();
      EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                (std::vector<std::string>{"Batch stopped: the run of p2.rec did not end normally; not run: p3.rec",
                                          std::string("Project files not updated: ") + b.not_updated}))
          << console_.Text();
      EXPECT_EQ(console_.Text().find("Do you want"), std::string::npos);
      EXPECT_FALSE(fs::exists(dir_ / "%p3.par"));
      EXPECT_EQ(ReadFileBytes(dir_ / "p3.rec"), quartz);
      // Only a chained run puts a working copy over its project before the batch ends.
      EXPECT_EQ(ReadFileBytes(dir_ / "p1.rec") == quartz, b.kind != kRunChainedFile);
    }
  }
}

TEST_F(BatchTest, ProjectLinesTakeRecWhenTheNameHasNoPoint) {
  const std::string bytes = "quartz\nruns.v2/quartz\nquartz.old\n" + std::string(300, 'x') + "\n";
  RecordFileLines in(bytes);
  PathText path;
  ASSERT_EQ(ReadBatchProjectLine(in, path), 1);
  EXPECT_EQ(path.Trimmed(), "quartz.rec");
  ASSERT_EQ(ReadBatchProjectLine(in, path), 1);
  EXPECT_EQ(path.Trimmed(), "runs.v2/quartz.rec");
  ASSERT_EQ(ReadBatchProjectLine(in, path), 1);
  EXPECT_EQ(path.Trimmed(), "quartz.old");
  EXPECT_EQ(ReadBatchProjectLine(in, path), -1);  // too long for a path: refused, not cut
}

// A batch locks, before it writes anything, the folder where each project file it writes really
// lives, its links followed: a file linked into a folder that another run holds, in any batch
// kind, and a chain's new file behind a dangling link into such a folder, are refused as a
// project named there directly is, and nothing of either folder changes. A link into a folder
// that is not there, and a project in a folder that is not there, are refused too.
TEST_F(BatchTest, ABatchLocksTheFolderWhereItsFilesReallyLive) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  fs::create_directory(dir_ / "B");
  Write("a.rec", records);
  Write("B/long.rec", records);
  fs::create_symlink("B/long.rec", dir_ / "sl.rec");
  fs::create_symlink("B/new.rec", dir_ / "dl.rec");
  fs::create_symlink("gone/new.rec", dir_ / "gl.rec");
  fs::create_directory(dir_ / "D");
  fs::create_directory(dir_ / "E");
  fs::create_directory_symlink("../B", dir_ / "E" / "D");
  const std::string held = " Another run or workbench is using the directory B/; run refused";
  const struct {
    int kind;
    const char* name;
    const char* batch;
    std::string line;  // the last console line
  } cases[] = {
      {kRunEditRunFile, "e.edt", "a\r\n\r\nsl\r\nDAMP      1.0\r\n\r\n", held},
      {kRunProjectList, "l.mlt", "a\r\nsl\r\n", held},
      {kRunChainedFile, "c.exp", "sl\r\n\r\n", held},
      {kRunChainedFile, "c.exp", "a\r\n\r\ndl\r\n\r\n", held},
      // Outputs that a block names in the held folder, and one that a chain carries on to a
      // later step whose folder leads its name there.
      {kRunEditRunFile, "e.edt", "a\r\n\r\na\r\nPWSM      B/%a.sum\r\n\r\n", held},
      {kRunChainedFile, "c.exp", "a\r\nPWFO      B/x.fou\r\n\r\n", held},
      {kRunChainedFile, "c.exp", "a\r\nPWFO      D/x.fou\r\n\r\nE/q\r\n\r\n",
       " Another run or workbench is using the directory E/D/; run refused"},
      {kRunChainedFile, "c.exp", "a\r\n\r\ngl\r\n\r\n",
       " Project file refused: gl.rec: its folder gone/ does not exist; make the folder before the batch runs"},
      {kRunChainedFile, "c.exp", "a\r\n\r\nsub/q2\r\n\r\n",
       " Project file refused: sub/q2.rec: its folder sub/ does not exist; make the folder before the batch runs"},
  };
  HeldFile other;
  ASSERT_EQ(other.Claim((dir_ / "B" / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batch);
    Write(c.name, c.batch);
    const std::string here = DirectoryListing(dir_.path());
    const std::string there = DirectoryListing(dir_ / "B");
    ran_.clear();
    console_.Clear();
    EXPECT_EQ(RunBatch(c.kind, Path(c.name), Runner()), 1);
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(console_.Lines().back(), c.line) << console_.Text();
    EXPECT_EQ(DirectoryListing(dir_.path()), here);
    EXPECT_EQ(DirectoryListing(dir_ / "B"), there);
    EXPECT_EQ(ReadFileBytes(dir_ / "B" / "long.rec"), records);
    EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), records);
    fs::remove(dir_ / c.name);
  }
  // Once the other run has ended, the edit run writes its block through the link.
  other.Release();
  Write("e.edt", "sl\r\nDAMP      1.0\r\n\r\n");
  console_.AddInput("N");
  EXPECT_EQ(RunBatch(kRunEditRunFile, Path("e.edt"), Runner()), 0) << console_.Text();
  EXPECT_NE(ReadFileBytes(dir_ / "B" / "long.rec").find("DAMP      1.0"), std::string::npos);
}

// A link re-pointed while a chain runs, from the folder the batch locked to another: the chain's
// copy into the new folder is refused with nothing written there, and the batch stops.
TEST_F(BatchTest, AFolderChangedDuringAChainIsNotWritten) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  fs::create_directory(dir_ / "B1");
  fs::create_directory(dir_ / "B2");
  fs::create_directory_symlink("B1", dir_ / "lnk");
  Write("a.rec", records);
  Write("c.exp", "a\r\n\r\nlnk/q2\r\n\r\n");
  const ProjectRunner repoints = [this](PathText& path, std::span<const std::string>, WrittenWorkingCopy& written) {
    ran_.push_back(path.Str());
    fs::remove(dir_ / "lnk");
    fs::create_directory_symlink("B2", dir_ / "lnk");
    WriteWorkingCopy(path, "%a.work", written);
    return 0;
  };
  EXPECT_EQ(RunBatch(kRunChainedFile, Path("c.exp"), repoints), 1);
  EXPECT_EQ(ran_, std::vector<std::string>{"a.rec"});
  const auto lines = console_.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{" Project file refused: lnk/q2.rec: its folder lnk/ is not the folder this batch "
                                      "locked (a folder or a link was changed during the batch); the batch stops",
                                      "Batch stopped at lnk/q2.rec", "Project files not updated: lnk/q2.rec"}))
      << console_.Text();
  EXPECT_TRUE(fs::is_empty(dir_ / "B1"));
  EXPECT_TRUE(fs::is_empty(dir_ / "B2"));
}

// A path too long anywhere in the batch, in a later group too, refuses the batch before its
// first project runs or is written.
TEST_F(BatchTest, APathTooLongInALaterGroupRefusesTheBatchBeforeAnythingRuns) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  const std::string long_name(300, 'x');
  const std::string no_extension(258, 'y');
  const struct {
    int kind;
    const char* name;
    std::string batch;
    std::string line;
  } cases[] = {
      {kRunEditRunFile, "e.edt", "a\r\nZETT      0.01 0.0\r\n\r\n" + long_name + "\r\nZETT      0.01 0.0\r\n\r\n",
       " Path too long in batch file: " + std::string(40, 'x') + "..."},
      {kRunChainedFile, "c.exp", "a\r\n\r\n" + long_name + "\r\n\r\n",
       " Path too long in batch file: " + std::string(40, 'x') + "..."},
      {kRunProjectList, "l.mlt", "a\r\n" + long_name + "\r\n", " Path too long in batch file: " + std::string(40, 'x') + "..."},
      {kRunEditRunFile, "e.edt", "a\r\nZETT      0.01 0.0\r\n\r\n" + no_extension + "\r\n\r\n",
       " Path too long: " + no_extension + ".rec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("a.rec", records);
    Write(c.name, c.batch);
    ran_.clear();
    console_.Clear();
    EXPECT_EQ(RunBatch(c.kind, Path(c.name), Runner()), 1);
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(console_.Lines().back(), c.line) << console_.Text();
    EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), records);
  }
}

// A link re-pointed while a list runs: the run of a project behind it is refused before it
// writes anything in the folder the link now leads to, which the batch never locked.
TEST_F(BatchTest, ARunInAFolderTheBatchDidNotLockIsRefused) {
  const fs::path example = DataPath("../../examples/quartz");
  for (const char* folder : {"B1", "B2"}) {
    fs::create_directory(dir_ / folder);
    fs::copy_file(example / "quartz.rec", dir_ / folder / "q2.rec");
    fs::copy_file(example / "quartz.xy", dir_ / folder / "quartz.xy");
  }
  fs::copy_file(example / "quartz.rec", dir_ / "quartz.rec");
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy");
  fs::create_directory_symlink("B1", dir_ / "lnk");
  Write("l.mlt", "quartz\r\nlnk/q2\r\n");
  const std::string there = DirectoryListing(dir_ / "B2");
  const ProjectRunner repoints = [this](PathText& path, std::span<const std::string> files, WrittenWorkingCopy& written) {
    if (path.Trimmed() == "quartz.rec") {
      fs::remove(dir_ / "lnk");
      fs::create_directory_symlink("B2", dir_ / "lnk");
    }
    return RunSingleProject(path, files, written);
  };
  EXPECT_EQ(RunBatch(kRunProjectList, Path("l.mlt"), repoints), 1);
  const auto lines = console_.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{" Cannot lock the directory lnk/: it is not the folder this batch locked (a "
                                      "folder or a link was changed during the batch); run refused",
                                      "Batch stopped: the run of lnk/q2.rec did not end normally",
                                      "Project files not updated: quartz.rec, lnk/q2.rec"}))
      << console_.Text();
  EXPECT_EQ(DirectoryListing(dir_ / "B2"), there);
  EXPECT_FALSE(fs::exists(dir_ / "B1" / "%q2.par"));
}

// An edit run's block that would make its project pass the bytes a record file may hold is not
// written, as one past its lines is not: the project stays as it was and the batch stops.
TEST_F(BatchTest, ABlockThatWouldPassTheBytesOfARecordFileIsNotWritten) {
  const std::string records = RecordFileText({"TITL      a", "SCAL      1.0", "END"});
  Write("a.rec", records);
  const std::string title = "TITL      " + std::string(599880, 't');
  Write("e.edt", "a\r\n" + title + "\r\nDAMP      1.0\r\n\r\n");
  EXPECT_EQ(RunBatch(kRunEditRunFile, Path("e.edt"), Runner()), 1);
  EXPECT_TRUE(ran_.empty());
  const auto lines = console_.Lines();
  ASSERT_GE(lines.size(), 4u);
  const std::string& refused = lines[lines.size() - 4];
  EXPECT_TRUE(refused.starts_with(" error writing a.rec: it would hold 6") &&
              refused.ends_with(" bytes, more than the 599999 a record file may hold; file not changed"))
      << console_.Text();
  EXPECT_EQ(lines[lines.size() - 3], " Project file refused: a.rec: its block of records was not written; the batch stops");
  EXPECT_EQ(ReadFileBytes(dir_ / "a.rec"), records);
}

// The last lines of a batch that stops name each file left as it was once, and only those: a
// chain's later step of a file that an earlier step updated is not among them, and one missing
// file under two spellings is one file. Blanks and tabs before a name are no part of it.
TEST_F(BatchTest, TheLastLinesNameEachFileNotUpdatedOnce) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  const struct {
    int kind;
    const char* name;
    const char* batch;
    int fail_at;
    std::vector<std::string> ran;
    std::vector<std::string> last;
  } cases[] = {
      {kRunChainedFile, "c.exp", "p1\r\nDAMP      1.0\r\n\r\nq2\r\nRELX\r\nZETT      0.01 0.0\r\n\r\np1\r\nZETT      0.01 0.0\r\n\r\n",
       2, {"p1.rec", "q2.rec"},
       {"Batch stopped: the run of q2.rec did not end normally; not run: p1.rec", "Project files not updated: q2.rec"}},
      {kRunProjectList, "l.mlt", "zz\r\nq3\r\n./q3\r\n", 2, {"zz.rec", "q3.rec"},
       {"Batch stopped: the run of q3.rec did not end normally; not run: ./q3.rec",
        "Project files not updated: zz.rec, q3.rec"}},
      {kRunChainedFile, "c.exp", "p1\r\n\r\n \tq4\r\n\r\n", 0, {"p1.rec", "q4.rec"}, {"q4.rec updated"}},
      // A trailing tab is no part of a name, as trailing blanks are not.
      {kRunChainedFile, "c.exp", "p1\r\n\r\nq5\t \t\r\n\r\n", 0, {"p1.rec", "q5.rec"}, {"q5.rec updated"}},
      // A missing file named directly and through a dangling link to it is one file.
      {kRunProjectList, "l.mlt", "p2\r\nq\r\nlq\r\n", 1, {"p2.rec"},
       {"Batch stopped: the run of p2.rec did not end normally; not run: q.rec, lq.rec",
        "Project files not updated: p2.rec, q.rec"}},
  };
  fs::create_symlink("q.rec", dir_ / "lq.rec");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batch);
    Write("p1.rec", records);
    Write("zz.rec", records);
    Write(c.name, c.batch);
    ran_.clear();
    console_.Clear();
    console_.AddInput("A");
    EXPECT_EQ(RunBatch(c.kind, Path(c.name), Runner(c.fail_at)), c.fail_at == 0 ? 0 : 1) << console_.Text();
    EXPECT_EQ(ran_, c.ran);
    const auto lines = console_.Lines();
    ASSERT_GE(lines.size(), c.last.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.last.size()), lines.end()), c.last)
        << console_.Text();
  }
  EXPECT_TRUE(fs::exists(dir_ / "q4.rec"));
  EXPECT_EQ(DirectoryListing(dir_.path()).find(" \tq4"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "q5.rec"));
  EXPECT_EQ(DirectoryListing(dir_.path()).find('\t'), std::string::npos);
}

// A loop of symbolic links is refused at a chain's first check, before any step runs or any
// file is written.
TEST_F(BatchTest, ALoopOfLinksIsRefusedBeforeAChainRuns) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  Write("p1.rec", records);
  fs::create_symlink("loop.rec", dir_ / "loop.rec");
  Write("c.exp", "p1\r\n\r\nloop\r\n\r\n");
  const std::string here = DirectoryListing(dir_.path());
  EXPECT_EQ(RunBatch(kRunChainedFile, Path("c.exp"), Runner()), 1);
  EXPECT_TRUE(ran_.empty());
  EXPECT_EQ(console_.Lines().back(),
            " Project file refused: loop.rec: is a loop of symbolic links, where no file can stand; name a project file")
      << console_.Text();
  EXPECT_EQ(DirectoryListing(dir_.path()), here);
  EXPECT_EQ(ReadFileBytes(dir_ / "p1.rec"), records);

  // A step whose folder is a loop of links is told so, not as a folder to be made.
  fs::create_directory_symlink("L1", dir_ / "L2");
  fs::create_directory_symlink("L2", dir_ / "L1");
  Write("d.exp", "p1\r\n\r\nL2/q\r\n\r\n");
  const std::string with_loop = DirectoryListing(dir_.path());
  console_.Clear();
  EXPECT_EQ(RunBatch(kRunChainedFile, Path("d.exp"), Runner()), 1);
  EXPECT_TRUE(ran_.empty());
  EXPECT_EQ(console_.Lines().back(),
            " Project file refused: L2/q.rec: its folder L2/ is a loop of symbolic links, where no folder can stand; "
            "name a project in an existing folder")
      << console_.Text();
  EXPECT_EQ(DirectoryListing(dir_.path()), with_loop);
}

// One project named through two links to its folder is one project: its runs share the
// folder's lock, and it is updated once, from its last run.
TEST_F(BatchTest, AProjectNamedThroughTwoLinksToItsFolderIsOneProject) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  fs::create_directory(dir_ / "sub");
  Write("sub/a.rec", records);
  fs::create_directory_symlink("sub", dir_ / "l1");
  fs::create_directory_symlink("sub", dir_ / "l2");
  Write("l.mlt", "l1/a\r\nl2/a\r\n");
  console_.AddInput("A");
  EXPECT_EQ(RunBatch(kRunProjectList, Path("l.mlt"), Runner()), 0) << console_.Text();
  EXPECT_EQ(ran_, (std::vector<std::string>{"l1/a.rec", "l2/a.rec"}));
  const auto lines = console_.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"(A)LL / (O)ne-by-one / (N)one : l1/a.rec ran again later in this batch: only "
                                      "the working copy of its last run "
                                      "is put over it",
                                      "l2/a.rec updated"}))
      << console_.Text();
  EXPECT_EQ(ReadFileBytes(dir_ / "sub" / "a.rec"), "TITL      refined l2/a.rec\r\n");
}

// A project file's link flipped during a batch to the file of another folder the batch holds:
// the update is refused, and neither file is written; the batch writes only the file it
// resolved the name to as it began.
TEST_F(BatchTest, AProjectLinkFlippedToAnotherHeldFolderIsNotWritten) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  fs::create_directory(dir_ / "A");
  fs::create_directory(dir_ / "B");
  Write("A/p.rec", records);
  Write("B/p.rec", records);
  Write("B/q.rec", records);
  fs::create_symlink("A/p.rec", dir_ / "sl.rec");
  Write("l.mlt", "sl\r\nB/q\r\n");
  const ProjectRunner flips = [this](PathText& path, std::span<const std::string>, WrittenWorkingCopy& written) {
    ran_.push_back(path.Str());
    WriteWorkingCopy(path, "%" + fs::path(path.Str()).stem().string() + ".work", written);
    if (path.Trimmed() == "sl.rec") {
      fs::remove(dir_ / "sl.rec");
      fs::create_symlink("B/p.rec", dir_ / "sl.rec");
    }
    return 0;
  };
  console_.AddInput("A");
  EXPECT_EQ(RunBatch(kRunProjectList, Path("l.mlt"), flips), 1) << console_.Text();
  EXPECT_NE(console_.Text().find("Error updating sl.rec: its folder B/ is not the folder this batch locked (a folder "
                                 "or a link was changed during the batch); the project file is as it was"),
            std::string::npos)
      << console_.Text();
  EXPECT_EQ(ReadFileBytes(dir_ / "A" / "p.rec"), records);
  EXPECT_EQ(ReadFileBytes(dir_ / "B" / "p.rec"), records);
  EXPECT_EQ(ReadFileBytes(dir_ / "B" / "q.rec"), "TITL      refined B/q.rec\r\n");
}

// A project file's link flipped to another held folder after the update's checks, before its
// rename: the file the link led to as the batch began is the one updated, the other folder's
// file is untouched, and the console names the file that changed.
TEST_F(BatchTest, AnUpdateAfterItsLinkFlippedNamesTheFileItWrote) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  fs::create_directory(dir_ / "A");
  fs::create_directory(dir_ / "B");
  Write("A/p.rec", records);
  Write("B/p.rec", records);
  fs::create_symlink("A/p.rec", dir_ / "sl.rec");
  Write("l.mlt", "sl\r\nB/q\r\n");
  Write("B/q.rec", records);
  SetFileStepHook([this](std::string_view step, const std::string& path) {
    if (step != "write" || path != "sl.rec" || fs::read_symlink(dir_ / "sl.rec") == "B/p.rec") return;
    fs::remove(dir_ / "sl.rec");
    fs::create_symlink("B/p.rec", dir_ / "sl.rec");
  });
  console_.AddInput("A");
  const int status = RunBatch(kRunProjectList, Path("l.mlt"), Runner());
  SetFileStepHook({});
  EXPECT_EQ(status, 0) << console_.Text();
  EXPECT_NE(console_.Text().find("A/p.rec updated, which sl.rec led to when the batch began; it was re-pointed since, "
                                 "and what it leads to now is as it was"),
            std::string::npos)
      << console_.Text();
  EXPECT_EQ(ReadFileBytes(dir_ / "A" / "p.rec"), "TITL      refined sl.rec\r\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "B" / "p.rec"), records);
  EXPECT_EQ(("\n" + DirectoryListing(dir_ / "A") + DirectoryListing(dir_ / "B")).find("\n."), std::string::npos);
}

// A project link re-pointed to a file in another folder at any one step at which the batch
// works on a file, each step in turn (every lock, read, write, rename and sweep after the batch
// locked its folders), for good or only until the next step, in an edit run and in a list, whose
// runs load their project as a run does: every read and write of the project goes to the file
// the batch resolved the link to, or none is made; the other file stays as it was, the resolved
// one never holds its records, and the last line says truly whether the project was updated.
TEST_F(BatchTest, AProjectLinkRePointedAtAnyStepLeadsNoReadOrWriteToAnotherFile) {
  const std::string alpha = RecordFileText({"TITL      alpha", "CELL      5.0 5.0 5.0", "END"});
  const std::string beta = RecordFileText({"TITL      beta", "CELL      7.0 7.0 7.0", "END"});
  // A run that loads its project as the engine does and writes what it loaded, its title marked.
  const ProjectRunner loads = [this](PathText& path, std::span<const std::string>, WrittenWorkingCopy& written) {
    ran_.push_back(path.Str());
    if (LoadRecordFile(path) < 1) return 1;
    written.bytes.assign(g_whole_file_buffer.data.data() + 1, static_cast<std::size_t>(g_whole_file_buffer.byte_count));
    ReplaceFirst(written.bytes, "TITL      ", "TITL      refined ");
    const std::string working = "%" + fs::path(path.Str()).stem().string() + ".work";
    EXPECT_TRUE(WriteFileBytes(working, written.bytes));
    written.written = true;
    written.path.Assign(working);
    return 0;
  };
  fs::create_directory(dir_ / "A");
  fs::create_directory(dir_ / "B");
  const struct {
    int kind;
    const char* name;
    const char* text;
  } kinds[] = {{kRunEditRunFile, "e.edt", "lnk\r\nDAMP      1.0\r\n\r\n"}, {kRunProjectList, "l.mlt", "lnk\r\n"}};
  for (const auto& kind : kinds) {
    Write(kind.name, kind.text);
    // Counts the steps after the batch locked the project's folder; re-points the link at the
    // chosen one (none for 0), and back at the next one when `back`.
    int steps = 0;
    bool locked = false;
    const auto run = [&](int flip_at, bool back) {
      Write("A/p.rec", alpha);
      Write("B/other.rec", beta);
      fs::remove(dir_ / "lnk.rec");
      fs::create_symlink("A/p.rec", dir_ / "lnk.rec");
      fs::remove(dir_ / "%lnk.work");
      console_.Clear();
      console_.AddInput("A");
      steps = 0;
      locked = false;
      SetFileStepHook([&](std::string_view step, const std::string& path) {
        if (!locked) {
          locked = step == "lock" && path == "A/%par.tmp";
          return;
        }
        ++steps;
        if (steps != flip_at && (!back || steps != flip_at + 1)) return;
        fs::remove(dir_ / "lnk.rec");
        fs::create_symlink(steps == flip_at ? "B/other.rec" : "A/p.rec", dir_ / "lnk.rec");
      });
      const int status = RunBatch(kind.kind, Path(kind.name), loads);
      SetFileStepHook({});
      return status;
    };
    ASSERT_EQ(run(0, false), 0) << console_.Text();
    const int count = steps;
    ASSERT_GT(count, 3);
    const std::string updated = ReadFileBytes(dir_ / "A" / "p.rec");
    ASSERT_NE(updated.find("TITL      refined alpha"), std::string::npos) << updated;
    for (int k = 1; k <= 2 * count; ++k) {
      const bool back = k > count;
      const int at = back ? k - count : k;
      SCOPED_TRACE(std::string(kind.name) + ", step " + std::to_string(at) + (back ? ", and back" : ""));
      const int status = run(at, back);
      const std::string a = ReadFileBytes(dir_ / "A" / "p.rec");
      EXPECT_EQ(ReadFileBytes(dir_ / "B" / "other.rec"), beta);
      EXPECT_EQ(a.find("beta"), std::string::npos) << a;
      const std::vector<std::string> lines = console_.Lines();
      EXPECT_FALSE(lines.empty());
      if (lines.empty()) continue;
      if (status == 0) {
        EXPECT_EQ(a, updated);
        // The answer's prompt stands before the line.
        EXPECT_TRUE(lines.back().ends_with(" lnk.rec updated") ||
                    lines.back().ends_with(" A/p.rec updated, which lnk.rec led to when the batch began; it was "
                                           "re-pointed since, and what it leads to now is as it was"))
            << console_.Text();
      } else {
        EXPECT_EQ(a.find("refined"), std::string::npos) << a;
        EXPECT_EQ(lines.back(), "Project files not updated: lnk.rec") << console_.Text();
      }
    }
  }
}

// A list of projects in more folders than the process may hold files open at first (as 1 100
// folders under the common limit of 1 024; here fewer, under a lower limit): the batch makes room
// up to what the system allows, and locks every folder.
TEST_F(BatchTest, AListInMoreFoldersThanTheFirstLimitOfOpenFilesIsHeld) {
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  if (before.rlim_max != RLIM_INFINITY && before.rlim_max < 400) GTEST_SKIP() << "the system allows too few files";
  std::vector<std::string> projects;
  for (int k = 0; k < 300; ++k) {
    const std::string folder = "f" + std::to_string(k);
    fs::create_directory(dir_ / folder);
    projects.push_back(folder + "/p.rec");
  }
  struct rlimit low = before;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const bool held = HoldBatchDirectories(projects);
  const bool folder_taken = BatchHoldsFolderOf("f299/p.rec");
  ReleaseBatchDirectories();
  // The limit is raised for the batch only: the process has its own back at the end.
  struct rlimit after {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(after.rlim_cur, 256u);
  EXPECT_TRUE(held) << console_.Text();
  EXPECT_TRUE(folder_taken);
  EXPECT_EQ(console_.Text().find("Too many open files"), std::string::npos) << console_.Text();
  // Where the system allows no more, the batch says so, and holds none (in a child process,
  // whose lowered hard limit ends with it).
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    low.rlim_max = low.rlim_cur = 256;
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(2);
    const bool refused = !HoldBatchDirectories(projects) && !BatchHoldsFolderOf("f0/p.rec") &&
                         console_.Lines().back() ==
                             " Cannot lock the 301 folders of this batch: this system lets a run hold at most 256 "
                             "files open at once (ulimit -n), and the batch holds one for each folder besides 64 of "
                             "its runs; run refused";
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Names with control bytes are refused with each byte shown by its code, adjacent ones one by
// one; a block line holding a control character is quoted by its codes, never written raw.
TEST_F(BatchTest, ControlBytesInABatchAreShownByTheirCodes) {
  Write("a.rec", RecordFileText({"TITL      a", "END"}));
  const struct {
    int kind;
    const char* name;
    std::string batch;
    std::string line;
  } cases[] = {
      {kRunProjectList, "l.mlt", "a\r\nb\x01\x02x\r\n",
       " Batch file refused: l.mlt: line 2 \"b<01><02>x\" holds a control byte (hex 01) in column 2; a project name "
       "holds none"},
      {kRunEditRunFile, "e.edt", "a\r\nnote \xC2\x9F\x1B\r\n\r\n",
       " Batch file refused: e.edt: line 2 \"note <C2><9F><1B>\" is not a record, and the batch would write it into "
       "a.rec; make it a record or remove it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.batch);
    console_.Clear();
    EXPECT_EQ(RunBatch(c.kind, Path(c.name), Runner()), 1);
    EXPECT_EQ(console_.Lines().back(), c.line) << console_.Text();
    EXPECT_EQ(console_.Text().find('\x1B'), std::string::npos);
    EXPECT_EQ(console_.Text().find("\xC2\x9F"), std::string::npos);
  }
}

// One project file under two paths that a bind mount makes (of the file itself or of its
// folder) is refused before anything runs, and called by what it is, no hard link.
TEST_F(BatchTest, AFileMountedUnderAnotherPathIsNamedAsSuch) {
  const std::string records = RecordFileText({"TITL      a", "END"});
  Write("p1.rec", records);
  Write("p3.rec", "");
  // A hard link outside the batch makes the mounted file no hard link of the batch's.
  fs::create_directory(dir_ / "outside");
  fs::create_hard_link(dir_ / "p1.rec", dir_ / "outside" / "p1.keep");
  fs::create_directory(dir_ / "sub");
  fs::create_directory(dir_ / "sub2");
  Write("sub/a.rec", records);
  struct Mounted {
    std::vector<std::string> points;
    ~Mounted() {
      for (const std::string& point : points) ::umount(point.c_str());
    }
  } mounted;
  for (const auto& [from, to] : {std::pair{"p1.rec", "p3.rec"}, std::pair{"sub", "sub2"}}) {
    const std::string point = (dir_ / to).string();
    if (::mount((dir_ / from).c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    }
    mounted.points.push_back(point);
  }
  const struct {
    const char* batch;
    std::string line;
  } cases[] = {
      {"p1\r\np3\r\n",
       " Project file refused: p3.rec: is the file p1.rec, which this batch names too, under another path (a mount "
       "shows it there too); name the project under one path"},
      {"sub/a\r\nsub2/a\r\n",
       " Project file refused: sub2/a.rec: is the file sub/a.rec, which this batch names too, under another path "
       "(another mount of its folder); name the project under one path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batch);
    Write("l.mlt", c.batch);
    ran_.clear();
    console_.Clear();
    EXPECT_EQ(RunBatch(kRunProjectList, Path("l.mlt"), Runner()), 1);
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(console_.Lines().back(), c.line) << console_.Text();
    EXPECT_EQ(ReadFileBytes(dir_ / "p1.rec"), records);
  }
}

// ---------------------------------------------------------------------------------------
// The bundled example, refined in a scratch copy

double RecordValue(const std::vector<std::string>& lines, const std::string& keyword, int field) {
  for (const auto& line : lines) {
    if (line.compare(0, 4, keyword) != 0) continue;
    std::istringstream in(line.substr(10));
    double value = 0.0;
    for (int i = 0; i < field; ++i) in >> value;
    return value;
  }
  ADD_FAILURE() << keyword << " not found";
  return 0.0;
}

TEST_F(RunDirTest, ExampleRefinementConvergesToTheTrueCell) {
  const fs::path example = DataPath("../../examples/quartz");
  fs::copy_file(example / "quartz.rec", dir_ / "quartz.rec");
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy");
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  EXPECT_FALSE(fs::exists(dir_ / "%par.tmp"));

  std::vector<double> rwp;
  for (const auto& line : console_.Lines()) {
    const auto at = line.find("Rwp =");
    if (at != std::string::npos) rwp.push_back(std::atof(line.c_str() + at + 5));
  }
  ASSERT_GE(rwp.size(), 2u);
  EXPECT_LT(rwp.back(), 0.5 * rwp.front());

  // The true model of tools/make_example_pattern.py: a = 4.9134, c = 5.4052 Å.
  const auto par = FileLines(dir_ / "%quartz.par");
  const double a = RecordValue(par, "CELL", 1), c = RecordValue(par, "CELL", 3);
  const double sa = RecordValue(par, "SDCE", 1), sc = RecordValue(par, "SDCE", 3);
  ASSERT_GT(sa, 0.0);
  ASSERT_GT(sc, 0.0);
  EXPECT_LT(std::abs(a - 4.9134), 3.0 * sa) << a << " +- " << sa;
  EXPECT_LT(std::abs(c - 5.4052), 3.0 * sc) << c << " +- " << sc;
  // The project file itself is left as it was; the working copy holds the refined records.
  EXPECT_EQ(ReadFileBytes(dir_ / "quartz.rec"), ReadFileBytes(example / "quartz.rec"));
}

// A hexagonal cell refines to the same answer from a start further off: the cross term of the
// metric follows a*² instead of keeping the starting cell.
TEST_F(RunDirTest, ExampleRefinementDoesNotDependOnTheStartingCell) {
  const fs::path example = DataPath("../../examples/quartz");
  std::string rec = ReadFileBytes(example / "quartz.rec");
  const std::string committed = "CELL      4.9120  4.9120  5.4040";
  const std::size_t at = rec.find(committed);
  ASSERT_NE(at, std::string::npos);
  rec.replace(at, committed.size(), "CELL      4.9100  4.9100  5.4010");
  ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", rec));
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy");
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const auto par = FileLines(dir_ / "%quartz.par");
  const double a = RecordValue(par, "CELL", 1), c = RecordValue(par, "CELL", 3);
  const double sa = RecordValue(par, "SDCE", 1), sc = RecordValue(par, "SDCE", 3);
  EXPECT_LT(std::abs(a - 4.9134), 3.0 * sa) << a << " +- " << sa;
  EXPECT_LT(std::abs(c - 5.4052), 3.0 * sc) << c << " +- " << sc;
}

// A background coefficient whose refined value sits near 0 (the 15th Chebyshev term of the
// example) is set to 0 in every cycle; the shift reported and tested against the limit is the
// one applied (0 after the first time), so the refinement converges well before its 30 cycles.
TEST_F(RunDirTest, BackgroundCoefficientSetToZeroEachCycleConverges) {
  const fs::path example = DataPath("../../examples/quartz");
  std::string rec = ReadFileBytes(example / "quartz.rec");
  ReplaceFirst(rec, "RELX         20", "RELX         30");
  ReplaceFirst(rec, "CBKG      51  61  71  0  0", "CBKG      51  61  71  0  0\r\nCBKG      0  0  0  0  0\r\nCBKG      0  0  0  0  141");
  ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", rec));
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy");
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();

  int cycles = 0;
  std::string last_shift;
  for (const auto& line : console_.Lines()) {
    if (line.starts_with(" CYCLE NUMBER")) ++cycles;
    if (line.starts_with(" Max. shift/e.s.d.:")) last_shift = line;
  }
  EXPECT_LT(cycles, 10) << console_.Text();
  ASSERT_FALSE(last_shift.empty());
  EXPECT_LT(std::abs(std::atof(last_shift.c_str() + 19)), 0.05) << last_shift;
  const auto par = FileLines(dir_ / "%quartz.par");
  int background_records = 0;
  for (const auto& line : par) {
    if (line.starts_with("BKGR") && ++background_records == 3) {
      EXPECT_EQ(RecordValue({line}, "BKGR", 5), 0.0) << line;
    }
  }
}

// The final Rwp that a run wrote on the console; -1 when it wrote none.
double LastRwp(const std::vector<std::string>& lines) {
  double rwp = -1.0;
  for (const auto& line : lines) {
    const auto at = line.find("Rwp =");
    if (at != std::string::npos) rwp = std::atof(line.c_str() + at + 5);
  }
  return rwp;
}

// The example as a pure Gaussian (η = 0, not refined) refines its zero point, background, scale,
// cell, coordinates and W under the pseudo-Voigt profile (1), its five-peak form (4) and its form
// with axial divergence (7): the far tails of a Gaussian, whose values lie below the smallest
// normal float, add nothing to the normal matrix. Without asymmetry and axial ratios the three
// are the same model and end at the same agreement.
TEST_F(RunDirTest, GaussianRefinesUnderThePseudoVoigtProfiles) {
  const fs::path example = DataPath("../../examples/quartz");
  std::vector<double> final_rwp;
  for (const char* profile : {"1", "4", "7"}) {
    SCOPED_TRACE(std::string("profile ") + profile);
    ResetRecordTable();
    ConsoleCapture console;
    std::string rec = ReadFileBytes(example / "quartz.rec");
    ReplaceFirst(rec, "JOBT          0    1 ", std::string("JOBT          0    ") + profile + " ");
    ReplaceFirst(rec, "PKSH      0.6  0.0", "PKSH      0.0  0.0");
    ReplaceFirst(rec, "CPKS      131", "CPKS      0  ");
    ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", rec));
    fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy", fs::copy_options::overwrite_existing);
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console.Text();
    EXPECT_EQ(console.Text().find("Singular"), std::string::npos) << console.Text();
    const auto par = FileLines(dir_ / "%quartz.par");
    EXPECT_NE(RecordValue(par, "ZETT", 1), 0.02);
    EXPECT_NE(RecordValue(par, "HWTH", 3), 0.012);
    EXPECT_EQ(RecordValue(par, "PKSH", 1), 0.0);
    final_rwp.push_back(LastRwp(console.Lines()));
    EXPECT_GT(final_rwp.back(), 0.0);
  }
  ASSERT_EQ(final_rwp.size(), 3u);
  EXPECT_EQ(final_rwp[1], final_rwp[0]);
  EXPECT_EQ(final_rwp[2], final_rwp[0]);
}

// The example refined from a pure Gaussian, its shape refined: η0 from 0 refines as it does from
// 1e-7, under the pseudo-Voigt profile (1), its five-peak form (4), its form with axial divergence
// (7) and the split profile (6) with both halves refined. In the far tails of a Gaussian the
// relative derivative by η is huge, but its product with the peak's term is not.
TEST_F(RunDirTest, ShapeRefinesFromAPureGaussian) {
  const fs::path example = DataPath("../../examples/quartz");
  const struct {
    const char* profile;
    const char* shape;      // PKSH with η0 (and η0 of the right half) as "%s"
    const char* codewords;  // CPKS
    const char* widths;     // HWTH
  } cases[] = {
      {"1", "PKSH      %s  0.0", "CPKS      131", "HWTH      0.03  -0.01  0.012"},
      {"4", "PKSH      %s  0.0", "CPKS      131", "HWTH      0.03  -0.01  0.012"},
      {"7", "PKSH      %s  0.0", "CPKS      131", "HWTH      0.03  -0.01  0.012"},
      {"6", "PKSH      %s 0 0 %s 0 0", "CPKS      131 0 0 141 0 0",
       "HWTH      0.03  -0.01  0.012  0.03  -0.01  0.012"},
  };
  for (const auto& c : cases) {
    std::vector<double> rwp;
    std::vector<std::string> shapes;
    for (const std::string eta : {"0", "1e-7"}) {
      SCOPED_TRACE(std::string("profile ") + c.profile + ", eta0 " + eta);
      ResetRecordTable();
      console_.Clear();
      std::string rec = ReadFileBytes(example / "quartz.rec");
      std::string shape = c.shape;
      for (std::size_t at = shape.find("%s"); at != std::string::npos; at = shape.find("%s")) shape.replace(at, 2, eta);
      ReplaceFirst(rec, "JOBT          0    1 ", std::string("JOBT          0    ") + c.profile + " ");
      ReplaceFirst(rec, "PKSH      0.6  0.0", shape);
      ReplaceFirst(rec, "CPKS      131", c.codewords);
      ReplaceFirst(rec, "HWTH      0.03  -0.01  0.012", c.widths);
      ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", rec));
      fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy", fs::copy_options::overwrite_existing);
      fs::remove(dir_ / "%quartz.par");
      ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
      EXPECT_EQ(console_.Text().find("No finite derivative"), std::string::npos) << console_.Text();
      const auto par = FileLines(dir_ / "%quartz.par");
      EXPECT_GT(RecordValue(par, "PKSH", 1), 0.3);
      if (std::string(c.profile) == "6") {
        EXPECT_GT(RecordValue(par, "PKSH", 4), 0.3);
      }
      rwp.push_back(LastRwp(console_.Lines()));
    }
    ASSERT_EQ(rwp.size(), 2u);
    EXPECT_EQ(rwp[0], rwp[1]) << "profile " << c.profile;
    EXPECT_EQ(rwp[0], std::string(c.profile) == "6" ? 7.35 : 7.31) << "profile " << c.profile;
  }
}

// A Pearson VII exponent below its least (0.6) is named with its record and line and the value
// the run takes, as typed, as it falls over the range, and as the default without a PKSH record.
TEST_F(RunDirTest, PearsonExponentBelowItsLeastIsNamed) {
  const fs::path example = DataPath("../../examples/quartz");
  const struct {
    const char* shape;  // in place of the example's PKSH line
    std::string note;   // "" for none
  } cases[] = {
      {"PKSH      0.3", " line 21 \"PKSH      0.3\" gives a Pearson VII exponent of 0.3 (field 1), below its least "
                        "0.6: the run takes 0.6"},
      {"PKSH      -84.133057", " line 21 \"PKSH      -84.133057\" gives a Pearson VII exponent of -84.133057 (field "
                               "1), below its least 0.6: the run takes 0.6"},
      {"PKSH      2.0  -0.02", " line 21 \"PKSH      2.0  -0.02\" gives a Pearson VII exponent (fields 1 to 3) that "
                               "falls to 0.20000005 at 2theta 90, below its least 0.6: the run takes 0.6 where it lies "
                               "below"},
      {"! no shape", " phase 1 has no PKSH record: its Pearson VII exponent is the default 0.5, below its least 0.6: "
                     "the run takes 0.6"},
      // η = 4.25 − 0.25·2θ + 0.00390625·(2θ)²: 1.37890625 at 15, 13.390625 at 90, and
      // 4.25 − 8 + 4 at its vertex, 32.
      {"PKSH      4.25      -0.25     0.00390625",
       " line 21 \"PKSH      4.25      -0.25     0.00390625\" gives a Pearson VII exponent (fields 1 to 3) that falls "
       "to 0.25 at 2theta 32, below its least 0.6: the run takes 0.6 where it lies below"},
      {"PKSH      0.6", ""},
      {"PKSH      1.5", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    ResetRecordTable();
    console_.Clear();
    std::string rec = ReadFileBytes(example / "quartz.rec");
    ReplaceFirst(rec, "JOBT          0    1 ", "JOBT          0    2 ");
    ReplaceFirst(rec, "PKSH      0.6  0.0", c.shape);
    ReplaceFirst(rec, "CPKS      131", "CPKS      0  ");
    ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", rec));
    fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy", fs::copy_options::overwrite_existing);
    fs::remove(dir_ / "%quartz.par");
    RunEngine(0, Path("quartz.rec"));
    std::vector<std::string> notes;
    for (const std::string& line : console_.Lines()) {
      if (line.find("Pearson") != std::string::npos) notes.push_back(line);
    }
    EXPECT_EQ(notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note}) << console_.Text();
  }
}

// A refined Pearson VII exponent (profile 2) and Voigt Lorentzian width (3, 5) stay where the
// profile computes with them, and so does the half-width: the run that holds one names it with its
// cycle, the working copy holds no value the profile would take otherwise, and a run of that
// working copy reads it as written and goes no further: a value held is free again in the next
// cycle, so the run does not end held short of the fit. From an exponent of 10 or 20 the run
// reaches the fit it reaches from 1 to 3 (Rwp 7.78, 7.76 with η2 refined), from X = 0.5 the fit
// from X = 0 (7.37), and a Voigt width typed below 0 is raised to 0 as the run reads it.
TEST_F(RunDirTest, ShapeValuesAreHeldWhereTheProfileComputesWithThem) {
  const fs::path example = DataPath("../../examples/quartz");
  const struct {
    const char* profile;
    const char* shape;      // PKSH
    const char* codewords;  // CPKS
    double rwp;             // the final Rwp, or -1 when not checked
    const char* said = ": PKSH of phase 1 held: ";
  } cases[] = {
      {"2", "PKSH      0.6  0.0", "CPKS      131", -1.0},
      {"2", "PKSH      10  0.0", "CPKS      131", 7.78},
      {"2", "PKSH      20 0 0", "CPKS      131 0 141", 7.76},
      {"2", "PKSH      20 0 0", "CPKS      131 141 151", 7.76},
      {"3", "PKSH      0.5  0.0", "CPKS      131 161", -1.0},
      {"3", "PKSH      0.5  0.0", "CPKS      131 141", 7.37},
      {"3", "PKSH      -0.01 0", "CPKS      131 141", 7.37,
       " line 21 \"PKSH      -0.01 0\" gives a Lorentzian width X + Y|cos(phi)| (fields 1 and 2) of -0.01 at "
       "|cos(phi)| 0, below 0, which is no width: the run raises X (field 1) from -0.01 to 0, where the width is 0, "
       "and refines it from there\n"},
      {"5", "PKSH      0 -0.02", "CPKS      131 141", 7.37,
       " line 21 \"PKSH      0 -0.02\" gives a Lorentzian width X + Y|cos(phi)| (fields 1 and 2) of -0.02 at "
       "|cos(phi)| 1, below 0, which is no width: the run raises X (field 1) from 0 to 0.02, where the width is 0, "
       "and refines it from there\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("profile ") + c.profile + ", " + c.shape);
    ResetRecordTable();
    console_.Clear();
    std::string rec = ReadFileBytes(example / "quartz.rec");
    ReplaceFirst(rec, "JOBT          0    1 ", std::string("JOBT          0    ") + c.profile + " ");
    ReplaceFirst(rec, "PKSH      0.6  0.0", c.shape);
    ReplaceFirst(rec, "CPKS      131", c.codewords);
    ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", rec));
    fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy", fs::copy_options::overwrite_existing);
    fs::remove(dir_ / "%quartz.par");
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    const std::string said = console_.Text();
    const std::size_t held = said.find(c.said);
    ASSERT_NE(held, std::string::npos) << said;
    if (c.said[0] == ':') {
      EXPECT_EQ(said.rfind("\n Cycle ", held), said.rfind('\n', held)) << said;
    }
    const auto par = FileLines(dir_ / "%quartz.par");
    const double eta0 = RecordValue(par, "PKSH", 1);
    if (std::string(c.profile) == "2") {
      for (const double x : {15.0, 90.0}) {
        EXPECT_GE(eta0 + RecordValue(par, "PKSH", 2) * x + RecordValue(par, "PKSH", 3) * x * x, 0.6 - 1e-6);
      }
    } else {
      EXPECT_GE(eta0, 0.0);
      EXPECT_GE(eta0 + RecordValue(par, "PKSH", 2), 0.0);
    }
    // U tan^2(theta) + V tan(theta) + W with U = 0.03 and V = -0.01 is lowest at tan(theta) = 1/6,
    // within the range: W − 0.01²/(4·0.03).
    EXPECT_GT(RecordValue(par, "HWTH", 3) - 0.0001 / 0.12, 0.0);
    if (c.rwp < 0.0) continue;
    EXPECT_EQ(LastRwp(console_.Lines()), c.rwp);
    // The working copy runs as written: nothing below what the profile takes, nothing held.
    fs::create_directory(dir_ / "again");
    fs::copy_file(dir_ / "%quartz.par", dir_ / "again" / "quartz.rec", fs::copy_options::overwrite_existing);
    fs::copy_file(example / "quartz.xy", dir_ / "again" / "quartz.xy", fs::copy_options::overwrite_existing);
    ResetRecordTable();
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("again/quartz.rec")), 0) << console_.Text();
    EXPECT_EQ(console_.Text().find("below"), std::string::npos) << console_.Text();
    EXPECT_EQ(console_.Text().find(" held: "), std::string::npos) << console_.Text();
    // Within the last digit: the example's own working copy moves its first background term by a
    // few tenths of its e.s.d. in the next run.
    EXPECT_NEAR(LastRwp(console_.Lines()), c.rwp, 0.011);
  }
}

// A run that ends as converged leaves a working copy that a second run, started unchanged from
// it, barely moves: its first cycle's largest shift/e.s.d. stays below the convergence limit
// (RELX field 2, 0.05). The peak windows and intensity factors the first run began with would
// have moved the background by 0.22 e.s.d. (the example) and by 2 e.s.d. (profile 3, X and Y
// refined from X = 0.5) in that cycle. With a base of 2 half-widths (RLIM field 1) the values
// move past a window again after the first renewal: renewed once only, the working copy's first
// cycle moved the Pearson exponent by 1.28 e.s.d.
TEST_F(RunDirTest, AWorkingCopyRunAgainStartsWhereItsRunEnded) {
  const fs::path example = DataPath("../../examples/quartz");
  const struct {
    const char* profile;
    const char* shape;      // PKSH
    const char* codewords;  // CPKS
    const char* base;       // RLIM
  } cases[] = {
      {"1", "PKSH      0.6  0.0", "CPKS      131", "RLIM      12.0"},
      {"3", "PKSH      0.5  0.0", "CPKS      131 141", "RLIM      12.0"},
      {"1", "PKSH      0.6  0.0", "CPKS      131", "RLIM      2.0 "},
  };
  // The largest shift/e.s.d. of each cycle, from the console.
  const auto shifts = [](const std::vector<std::string>& lines) {
    std::vector<double> found;
    for (const auto& line : lines) {
      if (line.starts_with(" Max. shift/e.s.d.:")) found.push_back(std::atof(line.c_str() + 19));
    }
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("profile ") + c.profile + ", " + c.shape + ", " + c.base);
    const fs::path run = dir_ / (std::string("profile") + c.profile + "-" + std::string(c.base).substr(10, 2));
    const fs::path again = run / "again";
    fs::create_directories(again);
    std::string rec = ReadFileBytes(example / "quartz.rec");
    ReplaceFirst(rec, "JOBT          0    1 ", std::string("JOBT          0    ") + c.profile + " ");
    ReplaceFirst(rec, "PKSH      0.6  0.0", c.shape);
    ReplaceFirst(rec, "CPKS      131", c.codewords);
    ReplaceFirst(rec, "RLIM      12.0", c.base);
    ASSERT_TRUE(WriteFileBytes(run / "quartz.rec", rec));
    fs::copy_file(example / "quartz.xy", run / "quartz.xy");
    ResetRecordTable();
    console_.Clear();
    ASSERT_EQ(RunEngine(0, Path((run / "quartz.rec").string())), 0) << console_.Text();
    const std::vector<double> ran = shifts(console_.Lines());
    ASSERT_FALSE(ran.empty()) << console_.Text();
    ASSERT_LT(std::fabs(ran.back()), 0.05) << console_.Text();
    EXPECT_EQ(console_.Text().find("Not converged"), std::string::npos) << console_.Text();

    fs::copy_file(run / "%quartz.par", again / "quartz.rec");
    fs::copy_file(example / "quartz.xy", again / "quartz.xy");
    ResetRecordTable();
    console_.Clear();
    ASSERT_EQ(RunEngine(0, Path((again / "quartz.rec").string())), 0) << console_.Text();
    const std::vector<double> again_ran = shifts(console_.Lines());
    ASSERT_FALSE(again_ran.empty()) << console_.Text();
    EXPECT_LT(std::fabs(again_ran.front()), 0.05) << console_.Text();
    EXPECT_EQ(console_.Text().find(" renewed "), std::string::npos) << console_.Text();
  }
}

// The example converges after cycle 5, and again after cycle 7 on the windows renewed from the
// values of cycle 5, which the values of cycle 7 move once more: the windows are renewed after
// both, and the run ends after cycle 8, whose values change none. With 5 cycles the windows the
// run ends on are not those of its values, and it says so; its reflection file and Bragg R are
// those of the windows it used, the same as those of the same cycles run to a convergence limit of
// 0, which never converge and say so with the last cycle's largest shift/e.s.d.
TEST_F(RunDirTest, TheWindowsAreRenewedAtEachConvergenceUntilNoneChanges) {
  const fs::path example = DataPath("../../examples/quartz");
  const std::string renewed = " Peak windows and intensity factors renewed from the refined values: the cycles go on";
  const auto count = [](const std::vector<std::string>& lines, std::string_view start) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
  };
  std::string rec = ReadFileBytes(example / "quartz.rec");
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy");
  Write("quartz.rec", rec);
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  std::vector<std::string> lines = console_.Lines();
  EXPECT_EQ(count(lines, " CYCLE NUMBER ="), 8) << console_.Text();
  EXPECT_EQ(count(lines, " Not converged"), 0) << console_.Text();
  ASSERT_EQ(count(lines, renewed), 2) << console_.Text();
  for (const char* next : {" CYCLE NUMBER =  6", " CYCLE NUMBER =  8"}) {
    const auto at = std::find(lines.begin(), lines.end(), next);
    ASSERT_NE(at, lines.end()) << next;
    EXPECT_EQ(*(at - 1), renewed) << next;
  }
  EXPECT_EQ(count(FileLines(dir_ / "%quartz.out"), renewed), 2);

  // The last lines of each run of 5 cycles: the reflection file and the Bragg R-factor.
  std::string fourier[2];
  std::string bragg[2];
  const struct {
    const char* relx;
    const char* said;
  } cases[] = {
      {"RELX          5 0.05", " Not converged: the peak windows and intensity factors of the refined values differ "
                               "from those used; run again from the working copy, or give more cycles (RELX field 1)"},
      {"RELX          5 0   ", " Not converged: the largest shift/e.s.d. of cycle 5, 0.4386E-02 (PHASE  1 HWTH 3), "
                               "is not below the convergence limit 0 (RELX field 2); run again from the working "
                               "copy, or give more cycles (RELX field 1)"},
  };
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(cases[k].relx);
    std::string five = rec;
    ReplaceFirst(five, "RELX         20 0.05", cases[k].relx);
    Write("quartz.rec", five);
    ResetRecordTable();
    console_.Clear();
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    lines = console_.Lines();
    EXPECT_EQ(count(lines, renewed), 0) << console_.Text();
    EXPECT_EQ(count(lines, cases[k].said), 1) << console_.Text();
    EXPECT_EQ(count(FileLines(dir_ / "%quartz.out"), cases[k].said), 1);
    const auto r = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.starts_with(" BRAGG R-FACTOR");
    });
    ASSERT_NE(r, lines.end()) << console_.Text();
    bragg[k] = *r;
    fourier[k] = ReadFileBytes(dir_ / "%quartz.fou");
  }
  EXPECT_EQ(bragg[0], bragg[1]);
  EXPECT_EQ(fourier[0], fourier[1]);
}

// Every value the profile cannot compute with is raised or taken at its least in the first cycle,
// and named: W typed below 0 and refined is raised through W (U tan^2 + V tan + W is lowest at
// tan θ = 1/6 with U = 0.03, V = -0.01); the split pseudo-Voigt from a left W of 0.0005, whose first
// shifts would take the left η to where its half has no height (above N_G / (N_G − N_L) = 3.1), holds
// both heights above 0; a fixed S/L below 0 is taken as 0, the run then the same as from 0, and a
// fixed fraction whose half has no height (N_G + (N_L - N_G)·4 < 0) as that of a Lorentzian.
std::string FinalAgreement(const fs::path& listing);

TEST_F(RunDirTest, ValuesTheProfileCannotComputeWithAreHeldFromTheFirstCycle) {
  const fs::path example = DataPath("../../examples/quartz");
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy");
  const std::string one_cycle = "RELX          1";
  const auto run = [&](const std::vector<std::pair<std::string, std::string>>& replaced) {
    std::string rec = ReadFileBytes(example / "quartz.rec");
    ReplaceFirst(rec, "RELX         20", one_cycle);
    for (const auto& [from, to] : replaced) ReplaceFirst(rec, from, to);
    Write("quartz.rec", rec);
    ResetRecordTable();
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    return FileLines(dir_ / "%quartz.par");
  };
  auto par = run({{"HWTH      0.03  -0.01  0.012", "HWTH      0.03  -0.01  -0.005"}});
  EXPECT_NE(console_.Text().find(" Cycle 1: HWTH of phase 1 held: the squared half-width U tan^2(theta) + V "
                                 "tan(theta) + W lies at -0.0058333334 at 2theta 18.924644, at or below 0, where the "
                                 "run takes a half-width of 0.01: its field 3 is shifted to hold it at "),
            std::string::npos)
      << console_.Text();
  EXPECT_GT(RecordValue(par, "HWTH", 3) - 0.01 * 0.01 / (4 * 0.03), 0.0);

  par = run({{"JOBT          0    1 ", "JOBT          0    6 "},
             {"PKSH      0.6  0.0", "PKSH      0.6 0 0 0.6 0 0"},
             {"HWTH      0.03  -0.01  0.012", "HWTH      0.03  -0.01  0.0005 0.03 -0.01 0.012"},
             {"CPKS      131", "CPKS      131 0 0 141 0 0"},
             {"CHWT      0  0  121", "CHWT      0  0  121 0 0 151"}});
  EXPECT_NE(console_.Text().find(" Cycle 1: PKSH of phase 1 held: its shifts would take the height (1 - eta) N_G + "
                                 "eta N_L of the left half to "),
            std::string::npos)
      << console_.Text();
  for (const int field : {1, 4}) EXPECT_LT(RecordValue(par, "PKSH", field), 0.93943727 / (0.93943727 - 0.63661975));

  std::string agreement[2];
  for (const char* axial : {"AXID      -0.05 0.02", "AXID      0 0.02"}) {
    run({{"JOBT          0    1 ", "JOBT          0    7 "}, {"ZETT      0.02  0.0", "ZETT      0.02  0.0\r\n" + std::string(axial)}});
    agreement[axial[10] == '0' ? 1 : 0] = FinalAgreement(dir_ / "%quartz.out");
  }
  EXPECT_NE(agreement[0], "");
  EXPECT_EQ(agreement[0], agreement[1]);

  // A fixed right-half fraction of 4 gives that half no height: the run takes a Lorentzian, as from 1.
  for (const char* right : {"PKSH      0.6 0 0 4 0 0", "PKSH      0.6 0 0 1 0 0"}) {
    run({{"JOBT          0    1 ", "JOBT          0    6 "},
         {"PKSH      0.6  0.0", right},
         {"HWTH      0.03  -0.01  0.012", "HWTH      0.03  -0.01  0.012 0.03 -0.01 0.012"}});
    agreement[right[18] == '1' ? 1 : 0] = FinalAgreement(dir_ / "%quartz.out");
    if (right[18] == '4') {
      EXPECT_NE(console_.Text().find(" line 21 \"PKSH      0.6 0 0 4 0 0\" gives the right half a Lorentzian fraction "
                                     "eta (fields 4 to 6) of 4 at 2theta 15, where its height (1 - eta) N_G + eta "
                                     "N_L is at or below 0 and the two halves make no peak: the run takes a "
                                     "Lorentzian (eta 1) there\n"),
                std::string::npos)
          << console_.Text();
    }
  }
  EXPECT_NE(agreement[0], "");
  EXPECT_EQ(agreement[0], agreement[1]);
}

// A stop names what truly left a parameter without effect, or moved it. Under the Voigt profile a
// fixed X below 0 with Y refined leaves the Lorentzian width below 0 at every reflection, taken as 0
// there, so that Y changes nothing: X is the cause; with Y = 0.01 the width reaches 0 at |cos(phi)|
// 1, where Y moves it, and the cycle runs. The cell refined alone with a relaxation factor of 300 takes the metric to one that
// gives no cell in its second cycle: the cell constant kept is not a shift "from 6.9 to 6.9".
TEST_F(RunDirTest, AStopNamesTheValueThatCausedIt) {
  const fs::path example = DataPath("../../examples/quartz");
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy");
  const std::string x_below = "the Lorentzian width X + Y|cos(phi)| of phase 1 lies below 0 at every reflection";
  const struct {
    std::vector<std::pair<std::string, std::string>> replaced;
    int exit;
    const char* said;      // a line holds it; empty: none
    const char* not_said;  // no line holds it
  } cases[] = {
      {{{"JOBT          0    1 ", "JOBT          0    3 "}, {"PKSH      0.6  0.0", "PKSH      -0.01 0.0"},
        {"CPKS      131", "CPKS      0 161"}, {"RELX         20", "RELX          1"}},
       1,
       "line 21, PKSH: \"PKSH      -0.01 0.0\": the Lorentzian width X + Y|cos(phi)| of phase 1 lies below 0 at "
       "every reflection, from X -0.01 (field 1) with Y 0 (field 2), and the run takes it as 0 there: the calculated "
       "pattern does not change with the Y; give X 0 or more, or refine X (its codeword in CPKS)",
       "eta1"},
      {{{"JOBT          0    1 ", "JOBT          0    3 "}, {"PKSH      0.6  0.0", "PKSH      -0.01 0.01"},
        {"CPKS      131", "CPKS      0 161"}, {"RELX         20", "RELX          1"}},
       0, "", x_below.c_str()},
      {{{"RELX         20 0.05    1    1    1    1", "RELX         20 0.05    1    1    1  300"},
        {"CZET      41", "CZET       0"}, {"CBKG      51  61  71", "CBKG       0   0   0"}, {"CSCA      11", "CSCA       0"},
        {"CXYZ      81", "CXYZ       0"}, {"CXYZ      91  101  111", "CXYZ       0    0    0"},
        {"CHWT      0  0  121", "CHWT      0  0    0"}, {"CPKS      131", "CPKS        0"}},
       1, "(PHASE  1 CELL 1), took the metric of phase 1 to one that gives no cell, and the a of phase 1 (field 1) is kept at ",
       " to 6."},
  };
  for (const auto& c : cases) {
    std::string rec = ReadFileBytes(example / "quartz.rec");
    for (const auto& [from, to] : c.replaced) ReplaceFirst(rec, from, to);
    SCOPED_TRACE(rec);
    Write("quartz.rec", rec);
    ResetRecordTable();
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), c.exit) << console_.Text();
    if (*c.said != '\0') {
      EXPECT_NE(console_.Text().find(c.said), std::string::npos) << console_.Text();
    }
    EXPECT_EQ(console_.Text().find(c.not_said), std::string::npos) << console_.Text();
  }
}

// Each run from the working copy of the run before writes every record once: through three
// runs the working copy keeps its records, each with as many values, and every one within its
// 80 columns (a record written anew kept the old values as a note, CNOM once more each run).
// One phase under X-rays (CNOM, RVAL, CIF1, CIF2 and the refined records) and two under neutrons.
TEST_F(RunDirTest, AWorkingCopyRunThreeTimesWritesEachRecordOnce) {
  const fs::path example = DataPath("../../examples/quartz");
  std::string pattern;  // the example's first 1751 points, 15-50 degrees
  {
    std::istringstream in(ReadFileBytes(example / "quartz.xy"));
    std::string line;
    for (int n = 0; n < 1751 && std::getline(in, line); ++n) pattern += line + "\n";
  }
  std::string xray = ReadFileBytes(example / "quartz.rec");
  ReplaceFirst(xray, "PWDT      quartz.xy", "PWDT      short.xy ");
  ReplaceFirst(xray, "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0",
               "RELX          3 0.05    1    1    1    1      15.0      0.02      50.0");
  const struct {
    const char* name;
    std::string rec;
    const char* written;  // a record the run writes for the case
  } cases[] = {
      {"xray", xray, "CNOM"},
      {"neutron", ReadFileBytes(DataPath("run/two_phases_neutron.rec")), "SDSC"},
  };
  // Each record's keyword and the number of its values.
  const auto shape = [](const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::size_t>> out;
    for (const std::string& line : lines) {
      std::istringstream words(line);
      std::vector<std::string> all{std::istream_iterator<std::string>(words), {}};
      if (!all.empty()) out.emplace_back(all.front(), all.size());
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path run = dir_ / c.name;
    fs::create_directories(run);
    ASSERT_TRUE(WriteFileBytes(run / "quartz.rec", c.rec));
    ASSERT_TRUE(WriteFileBytes(run / "short.xy", pattern));
    std::vector<std::pair<std::string, std::size_t>> first;
    for (int time = 1; time <= 3; ++time) {
      SCOPED_TRACE("run " + std::to_string(time));
      ResetRecordTable();
      console_.Clear();
      ASSERT_EQ(RunEngine(0, Path((run / "quartz.rec").string())), 0) << console_.Text();
      const std::vector<std::string> lines = FileLines(run / "%quartz.par");
      for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
      const auto written = shape(lines);
      EXPECT_NE(std::find_if(written.begin(), written.end(), [&](const auto& r) { return r.first == c.written; }),
                written.end());
      if (time == 1) first = written;
      EXPECT_EQ(written, first);
      fs::copy_file(run / "%quartz.par", run / "quartz.rec", fs::copy_options::overwrite_existing);
    }
  }
}

// A project of as many atoms as the run holds refines and writes its working copy: the betas and
// e.s.d.s of atoms that have none to write are not multiplied (BETA, SDXY and SDBE for each of
// 500 atoms would pass the lines of a project). The two refined atoms come first.
TEST_F(RunDirTest, AProjectOfFiveHundredAtomsRefinesWithinTheLinesOfAProject) {
  const fs::path example = DataPath("../../examples/quartz");
  std::string pattern;  // the example's first 1751 points, 15-50 degrees
  {
    std::istringstream in(ReadFileBytes(example / "quartz.xy"));
    std::string line;
    for (int n = 0; n < 1751 && std::getline(in, line); ++n) pattern += line + "\n";
  }
  std::string rec = ReadFileBytes(example / "quartz.rec");
  ReplaceFirst(rec, "PWDT      quartz.xy", "PWDT      short.xy ");
  ReplaceFirst(rec, "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0",
               "RELX          2 0.05    1    1    1    1      15.0      0.02      50.0");
  ReplaceFirst(rec, "PHNA          2", "PHNA        500");
  std::string empty_sites;  // hydrogen sites without occupancy
  for (int a = 3; a <= kMaxAtoms; ++a) {
    char line[96];
    std::snprintf(line, sizeof line, "XYZ       H%03d   1  0.%03d    0.2      0.3      0.0  1.0   1  0  0  0\r\n", a,
                  a % 1000);
    empty_sites += line;
  }
  const std::size_t scale = rec.find("SCAL");
  ASSERT_NE(scale, std::string::npos);
  rec.insert(scale, empty_sites);
  Write("quartz.rec", rec);
  Write("short.xy", pattern);
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const std::vector<std::string> lines = FileLines(dir_ / "%quartz.par");
  const auto count = [&](std::string_view keyword) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(keyword); });
  };
  EXPECT_EQ(count("XYZ "), kMaxAtoms);
  EXPECT_EQ(count("SDXY"), 2);
  EXPECT_EQ(count("BETA"), 0);
  EXPECT_EQ(count("SDBE"), 0);
  EXPECT_LT(lines.size(), static_cast<std::size_t>(kMaxRecordFileLines));
}

// Under the split pseudo-Voigt (profile 6) from a right half five times wider than the peaks
// (W 0.5): its squared half-width is held above 0 while the cycles narrow it, and its eta stays
// among the values the pattern tells, never running off to where no peak changes with it.
TEST_F(RunDirTest, TheRightHalfOfTheSplitProfileStaysWhereThePatternTellsIt) {
  const fs::path example = DataPath("../../examples/quartz");
  std::string rec = ReadFileBytes(example / "quartz.rec");
  ReplaceFirst(rec, "JOBT          0    1 ", "JOBT          0    6 ");
  ReplaceFirst(rec, "PKSH      0.6  0.0", "PKSH      0.6 0 0 0.6 0 0");
  ReplaceFirst(rec, "HWTH      0.03  -0.01  0.012", "HWTH      0.03  -0.01  0.012 0 0 0.5");
  ReplaceFirst(rec, "CPKS      131", "CPKS      131 0 0 141 0 0");
  ReplaceFirst(rec, "CHWT      0  0  121", "CHWT      0  0  121 0 0 151");
  ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", rec));
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy", fs::copy_options::overwrite_existing);
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  EXPECT_NE(console_.Text().find(": HWTH of phase 1 held: its shifts would take the squared half-width of the right "
                                 "half to "),
            std::string::npos)
      << console_.Text();
  const auto par = FileLines(dir_ / "%quartz.par");
  EXPECT_LT(std::fabs(RecordValue(par, "PKSH", 4)), 10.0);
  EXPECT_GT(RecordValue(par, "HWTH", 6), 0.0);
}

// A project list whose first project ends its only cycle with held values: the next project of
// the list refines as it does alone, nothing held carried over to its parameters.
TEST_F(RunDirTest, AValueHeldInOneProjectOfAListLeavesTheNextAsItRunsAlone) {
  const fs::path example = DataPath("../../examples/quartz");
  std::string held = ReadFileBytes(example / "quartz.rec");
  ReplaceFirst(held, "JOBT          0    1 ", "JOBT          0    3 ");
  ReplaceFirst(held, "PKSH      0.6  0.0", "PKSH      0.5  0.0");
  ReplaceFirst(held, "CPKS      131", "CPKS      131 141");
  ReplaceFirst(held, "RELX         20", "RELX          1");
  const std::string plain = ReadFileBytes(example / "quartz.rec");
  for (const char* folder : {"list", "alone"}) {
    fs::create_directory(dir_ / folder);
    fs::copy_file(example / "quartz.xy", dir_ / folder / "quartz.xy");
    ASSERT_TRUE(WriteFileBytes(dir_ / folder / "quartz.rec", plain));
  }
  ASSERT_TRUE(WriteFileBytes(dir_ / "list" / "held.rec", held));
  ASSERT_TRUE(WriteFileBytes(dir_ / "list" / "both.mlt", "list/held\r\nlist/quartz\r\n"));
  ResetRecordTable();
  console_.AddInput("n");
  ASSERT_EQ(RunEngine(0, Path("list/both.mlt")), 0) << console_.Text();
  const std::string said = console_.Text();
  const std::size_t second = said.find(" CYCLE NUMBER =  2");
  ASSERT_NE(said.find("Cycle 1: HWTH of phase 1 held: "), std::string::npos) << said;
  ASSERT_LT(said.find("Cycle 1: HWTH of phase 1 held: "), said.find(" CYCLE NUMBER =  1")) << said;
  ASSERT_NE(second, std::string::npos) << said;
  ResetRecordTable();
  console_.Clear();
  ASSERT_EQ(RunEngine(0, Path("alone/quartz.rec")), 0) << console_.Text();
  EXPECT_EQ(ReadFileBytes(dir_ / "list" / "%quartz.par"), ReadFileBytes(dir_ / "alone" / "%quartz.par"));
}

// Any coordinate and any axial-divergence ratio is a legal value: a value wider than its field
// in a listing line is shown whole, never as stars, in every cycle.
TEST_F(RunDirTest, ListingShowsLegalValuesWiderThanTheirFieldsWhole) {
  const fs::path example = DataPath("../../examples/quartz");
  std::string rec = ReadFileBytes(example / "quartz.rec");
  ReplaceFirst(rec, "JOBT          0    1 ", "JOBT          0    7 ");
  ReplaceFirst(rec, "XYZ       O      8  0.4200", "XYZ       O      8  -10.58");
  ReplaceFirst(rec, "CXYZ      91  101  111", "CXYZ      0  101  111");
  ReplaceFirst(rec, "PKSH      0.6  0.0", "PKSH      0.6  0.0\r\nAXID      1234567.0");
  ReplaceFirst(rec, "RELX         20", "RELX          2");
  ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", rec));
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy", fs::copy_options::overwrite_existing);
  RunEngine(0, Path("quartz.rec"));
  int axial = 0, atom = 0;
  for (const std::string& line : FileLines(dir_ / "%quartz.out")) {
    if (line.starts_with(" AXIAL DIVERGENCE 1 ")) {
      ++axial;
      EXPECT_EQ(line, " AXIAL DIVERGENCE 1              =     1234567    0.00");
    }
    if (line.starts_with(" O ") || line.starts_with(" AXIAL")) {
      EXPECT_EQ(line.find('*'), std::string::npos) << line;
    }
    if (line.starts_with(" O       -10.58  0.00 ")) ++atom;  // under NEW PARAMETERS, x not refined
  }
  EXPECT_GE(axial, 1) << console_.Text();
  EXPECT_EQ(atom, axial);
}

// A scale of 1.23456e-9, a strain and size of 0.0000123 and 0.0000045 and an x of 1234.42 are
// listed with their digits (the x apart from the atom type before it), and the working copy holds
// them so that a run of it reads them back: the scale to the five digits of its E12.5 field, the
// others whole. The second run lists and writes what the first did.
TEST_F(RunDirTest, SmallAndWideValuesAreListedWithTheirDigitsAndReadBack) {
  const fs::path example = DataPath("../../examples/quartz");
  std::string rec = ReadFileBytes(example / "quartz.rec");
  ReplaceFirst(rec, "SCAL      0.0045", "SCAL      1.23456e-9");
  ReplaceFirst(rec, "XYZ       Si    14  0.4650 ", "XYZ       Si    14  1234.42");
  ReplaceFirst(rec, "PKSH      0.6  0.0", "PKSH      0.6  0.0\r\nSTSZ      0.0000123 0.0000045");
  ReplaceFirst(rec, "RELX         20", "RELX          2");
  // Only the background is refined: a scale this small leaves the peaks no derivative.
  for (const std::string codes : {"CXYZ      81", "CXYZ      91  101  111", "CSCA      11", "CCEL      21  0  31",
                                  "CHWT      0  0  121", "CPKS      131", "CZET      41"}) {
    ReplaceFirst(rec, codes, codes.substr(0, 10) + "0");
  }
  ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", rec));
  fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy", fs::copy_options::overwrite_existing);
  const std::vector<std::string> initial = {" Si     14 1234.4200   0.00000   0.16667   0.60000   0.50000",
                                            " STRAIN AND SIZE PARAMETERS       = 0.0000123 0.0000045"};
  const std::vector<std::string> cycle = {" OVERALL SCALE FACTOR            =  1.23456e-9    0.00",
                                          " STRAIN                          =   0.0000123    0.00",
                                          " SIZE                            =   0.0000045    0.00"};
  const auto holds = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  RunEngine(0, Path("quartz.rec"));
  const auto listing = FileLines(dir_ / "%quartz.out");
  for (const std::string& line : initial) EXPECT_TRUE(holds(listing, line)) << line << "\n" << console_.Text();
  for (const std::string& line : cycle) EXPECT_TRUE(holds(listing, line)) << line;
  EXPECT_TRUE(holds(listing, " OVERALL SCALE FACTOR             = 1.23456e-9"));
  const auto par = FileLines(dir_ / "%quartz.par");
  EXPECT_TRUE(holds(par, "SCAL        1.23456e-9     0.000"));  // not refined: kept as typed
  EXPECT_TRUE(holds(par, "STSZ       0.0000123 0.0000045"));
  EXPECT_TRUE(holds(par, "XYZ       Si      14  1234.42      0.0 0.166667      1.0     0.60  2  0  1  1"));

  // The working copy run as a project of its own.
  fs::copy_file(dir_ / "%quartz.par", dir_ / "again.rec", fs::copy_options::overwrite_existing);
  console_.Clear();
  RunEngine(0, Path("again.rec"));
  const auto again = FileLines(dir_ / "%again.out");
  for (const std::string& line : initial) EXPECT_TRUE(holds(again, line)) << line << "\n" << console_.Text();
  for (const std::string& line : cycle) {
    if (!line.starts_with(" OVERALL")) {
      EXPECT_TRUE(holds(again, line)) << line;
    }
  }
  EXPECT_TRUE(holds(again, " OVERALL SCALE FACTOR             = 1.23456e-9"));
  const auto par_again = FileLines(dir_ / "%again.par");
  EXPECT_TRUE(holds(par_again, "SCAL        1.23456e-9     0.000"));
  EXPECT_TRUE(holds(par_again, "STSZ       0.0000123 0.0000045"));
  EXPECT_TRUE(holds(par_again, "XYZ       Si      14  1234.42      0.0 0.166667      1.0     0.60  2  0  1  1"));
}

// Two occupancies under one parameter (Si on a twofold site, O on a general one, both 1.0) move
// by the same amount in their records, each by the sign of its own codeword: -141 and 141 keep
// their sum, -141 on both keep their difference, whichever comes first.
TEST_F(RunDirTest, SharedOccupanciesMoveByTheSignOfTheirOwnCodewords) {
  const fs::path example = DataPath("../../examples/quartz");
  const struct {
    const char* si;
    const char* o;
    double sign;  // +1: the record occupancies move apart (their sum holds); -1: together
  } cases[] = {{"-141", "141", 1.0}, {"141", "-141", 1.0}, {"-141", "-141", -1.0}, {"141", "141", -1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.si) + " and " + c.o);
    ResetRecordTable();
    ConsoleCapture console;
    std::string rec = ReadFileBytes(example / "quartz.rec");
    ReplaceFirst(rec, "RELX         20", "RELX          1");
    ReplaceFirst(rec, "CXYZ      81  0  0  0  0", std::string("CXYZ      81  0  0  ") + c.si + "  0");
    ReplaceFirst(rec, "CXYZ      91  101  111  0  0", std::string("CXYZ      91  101  111  ") + c.o + "  0");
    ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", rec));
    fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy", fs::copy_options::overwrite_existing);
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console.Text();
    std::vector<double> occupancy;
    for (const std::string& line : FileLines(dir_ / "%quartz.par")) {
      if (!line.starts_with("XYZ ")) continue;
      std::istringstream numbers(line.substr(14));  // after the label: type, x, y, z, occupancy
      double value = 0.0;
      for (int field = 1; field <= 5; ++field) numbers >> value;
      occupancy.push_back(value);
    }
    ASSERT_EQ(occupancy.size(), 2u);
    const double si_shift = occupancy[0] - 1.0, o_shift = occupancy[1] - 1.0;
    EXPECT_GT(std::abs(si_shift), 1e-3);
    EXPECT_NEAR(o_shift, -c.sign * si_shift, 2e-5) << occupancy[0] << " " << occupancy[1];
  }
}

// ---------------------------------------------------------------------------------------
// The run's files after a refinement of the bundled example

// A console that does something to the run's files when a given text is written, as another
// program or the user might while the run goes on.
class ActingConsole final : public ConsoleChannel {
 public:
  ActingConsole(std::string trigger, std::function<void()> action)
      : trigger_(std::move(trigger)), action_(std::move(action)), previous_(&CurrentConsoleChannel()) {
    InstallConsoleChannel(this);
  }
  ~ActingConsole() override { InstallConsoleChannel(previous_); }
  void Write(std::string_view text) override {
    text_ += text;
    if (!done_ && text_.find(trigger_) != std::string::npos) {
      done_ = true;
      action_();
    }
  }
  int ReadLine(char*, int) override { return 0; }
  void Pump() override {}
  void WaitQuit() override {}
  const std::string& Text() const { return text_; }

 private:
  std::string trigger_;
  std::function<void()> action_;
  std::string text_;
  bool done_ = false;
  ConsoleChannel* previous_;
};

class ExampleRunTest : public RunDirTest {
 protected:
  // The example project with `extra` lines before its END line and its pattern beside it, in
  // the scratch directory or in `to`.
  void CopyExample(const std::vector<std::string>& extra = {}, const fs::path& to = {}) {
    const fs::path target = to.empty() ? dir_.path() : to;
    const fs::path example = DataPath("../../examples/quartz");
    std::string rec = ReadFileBytes(example / "quartz.rec");
    std::string lines;
    for (const auto& line : extra) lines += line + "\r\n";
    const std::size_t end = rec.find("END");
    ASSERT_NE(end, std::string::npos);
    rec.insert(end, lines);
    ASSERT_TRUE(WriteFileBytes(target / "quartz.rec", rec));
    fs::copy_file(example / "quartz.xy", target / "quartz.xy", fs::copy_options::overwrite_existing);
  }

  // The example project with the line that begins with `replaced` replaced by `typed`, and no
  // working copy left from a case before.
  void CopyExampleWithLine(std::string_view replaced, const std::string& typed) {
    CopyExample();
    fs::remove(dir_ / "%quartz.par");
    std::string rec = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.rec");
    // The first line too.
    const std::size_t before = rec.starts_with(replaced) ? 0 : rec.find("\n" + std::string(replaced));
    ASSERT_NE(before, std::string::npos);
    const std::size_t at = before == 0 ? 0 : before + 1;
    rec.replace(at, rec.find('\r', at) - at, typed);
    Write("quartz.rec", rec);
  }
};

// Outputs that records name in a subfolder another run holds: the plain run and every batch
// kind are refused before anything is written, naming the folder, as for the project's own.
TEST_F(ExampleRunTest, OutputsInAHeldSubfolderAreRefusedInEveryKindOfRun) {
  CopyExample({"PWSM      sub/%quartz.sum", "PWFO      sub/%quartz.fou"});
  fs::create_directory(dir_ / "sub");
  const std::string project = ReadFileBytes(dir_ / "quartz.rec");
  Write("l.mlt", "quartz\r\n");
  Write("c.exp", "quartz\r\n\r\n");
  Write("e.edt", "quartz\r\nDAMP      1.0\r\n\r\n");
  HeldFile other;
  ASSERT_EQ(other.Claim((dir_ / "sub" / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
  for (const char* name : {"quartz.rec", "l.mlt", "c.exp", "e.edt"}) {
    SCOPED_TRACE(name);
    console_.Clear();
    const std::string here = DirectoryListing(dir_.path());
    EXPECT_EQ(RunEngine(0, Path(name)), 1);
    EXPECT_NE(console_.Text().find(" Another run or workbench is using the directory sub/; run refused"),
              std::string::npos)
        << console_.Text();
    EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
    EXPECT_EQ(DirectoryListing(dir_.path()), here);
    EXPECT_EQ(ReadFileBytes(dir_ / "quartz.rec"), project);
  }
  other.Release();
  console_.AddInput("N");
  EXPECT_EQ(RunEngine(0, Path("l.mlt")), 0) << console_.Text();
  EXPECT_TRUE(fs::exists(dir_ / "sub" / "%quartz.sum"));
  EXPECT_TRUE(fs::exists(dir_ / "sub" / "%quartz.fou"));
}

// An output name made a link out of the project's folder after the names were checked, before
// the run locks its folders: the names are checked again as they stand once the folders are
// locked, and the run is refused; made a link once the run locked its folders, the link is not
// followed and the run stops before it writes there. The file the link leads to stays as it
// was. As a plain run and in a list.
TEST_F(ExampleRunTest, AnOutputLinkPutInPlaceAroundTheLocksLeadsNowhere) {
  const fs::path project = dir_ / "p";
  fs::create_directory(project);
  fs::create_directory(dir_ / "elsewhere");
  CopyExample({"PWSM      %long.sum"}, project);
  Write("l.mlt", "p/quartz\r\n");
  const std::string refused =
      " Output file refused: PWSM %long.sum: lies outside the project directory; name a file in the project's "
      "directory or one of its subfolders";
  const std::string moved =
      " p/%long.sum was made a link, or its link re-pointed, during the run, and no longer leads to the file this "
      "run locked its folder for; run stopped, its files kept in the folder it locked";
  // Made a link as the summary's writer begins, before it opens anything: the writer takes the
  // entry as it stands in the locked folder and follows no link there.
  const std::string linked = " Error opening pattern summary file p/%long.sum: a symbolic link was put in its place";
  const struct {
    const char* name;
    const char* step;
    int at;  // the step's count
    const char* line;
  } cases[] = {
      {"p/quartz.rec", "lock", 1, refused.c_str()},
      {"l.mlt", "lock", 3, refused.c_str()},
      {"p/quartz.rec", "sweep", 1, moved.c_str()},
      {"l.mlt", "sweep", 1, moved.c_str()},
      {"p/quartz.rec", "write %long.sum", 1, linked.c_str()},
      {"l.mlt", "write %long.sum", 1, linked.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + c.step);
    fs::remove(project / "%long.sum");
    Write("elsewhere/notes.txt", "my notes\n");
    console_.Clear();
    console_.AddInput("A");
    int count = 0;
    SetFileStepHook([&](std::string_view step, const std::string& path) {
      const std::string named = path.ends_with("%long.sum") ? std::string(step) + " %long.sum" : std::string(step);
      if (named == c.step && ++count == c.at) fs::create_symlink("../elsewhere/notes.txt", project / "%long.sum");
    });
    const int status = RunEngine(0, Path(c.name));
    SetFileStepHook({});
    EXPECT_EQ(status, 1);
    EXPECT_NE(console_.Text().find(std::string(c.line) + "\n"), std::string::npos) << console_.Text();
    EXPECT_EQ(ReadFileBytes(dir_ / "elsewhere" / "notes.txt"), "my notes\n");
    EXPECT_EQ(test::DirectoryListing(dir_ / "elsewhere"), "notes.txt\n");
  }
}

// The second check of the output names weighs each output's entry as it stands in the folder the
// run locked, not what the name leads to just then: a folder link flipped to another folder
// (whose summary may be replaced) while the second check looks, and back before the run
// confirms where it leads, leaves the locked folder's read-only summary refused before the run
// begins, and both summaries as they were.
TEST_F(ExampleRunTest, TheSecondCheckWeighsTheEntryInTheLockedFolder) {
  fs::create_directory(dir_ / "A");
  fs::create_directory(dir_ / "B");
  CopyExample({"PWSM      lnk/%quartz.sum"});
  fs::create_directory_symlink("A", dir_ / "lnk");
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const std::string summary = ReadFileBytes(dir_ / "A" / "%quartz.sum");
  fs::copy_file(dir_ / "A" / "%quartz.sum", dir_ / "B" / "%quartz.sum");
  fs::permissions(dir_ / "A" / "%quartz.sum", fs::perms::owner_read | fs::perms::group_read);
  fs::remove(dir_ / "lnk");
  fs::create_directory_symlink("B", dir_ / "lnk");
  const auto point = [&](const char* folder) {
    fs::remove(dir_ / "lnk");
    fs::create_directory_symlink(folder, dir_ / "lnk");
  };
  // To A as the run takes its first lock (lnk/ is then locked as A), to B as the second check
  // begins to read, back to A as it reads the summary.
  int flips = 0;
  SetFileStepHook([&](std::string_view step, const std::string& path) {
    if (flips == 0 && step == "lock") {
      point("A");
      ++flips;
    } else if (flips == 1 && step == "read") {
      point("B");
      ++flips;
    } else if (flips == 2 && step == "read" && path.ends_with("%quartz.sum")) {
      point("A");
      ++flips;
    }
  });
  console_.Clear();
  const int status = RunEngine(0, Path("quartz.rec"));
  SetFileStepHook({});
  EXPECT_GE(flips, 2);
  EXPECT_EQ(status, 1);
  EXPECT_NE(console_.Text().find(" Output file refused: PWSM lnk/%quartz.sum: is read-only; left as it is; make it "
                                 "writable or name a new file\n"),
            std::string::npos)
      << console_.Text();
  EXPECT_EQ(console_.Text().find("CYCLE NUMBER"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir_ / "A" / "%quartz.sum"), summary);
  EXPECT_EQ(ReadFileBytes(dir_ / "B" / "%quartz.sum"), summary);
}

// A failed run makes the "%par.tmp" it keeps read-only through the file it holds: a link put at
// that name just then leads to a file that stays writable.
TEST_F(ExampleRunTest, TheKeptScratchFileIsMadeReadOnlyThroughTheHeldFile) {
  CopyExample({"PWPR      gone/%quartz.par"});
  fs::create_directory(dir_ / "gone");
  Write("victim.txt", "my notes\n");
  ActingConsole console(" seconds elapsed", [&] { fs::remove_all(dir_ / "gone"); });
  SetFileStepHook([&](std::string_view step, const std::string&) {
    if (step != "mode") return;
    fs::rename(dir_ / "%par.tmp", dir_ / "held.tmp");
    fs::create_symlink("victim.txt", dir_ / "%par.tmp");
  });
  const int status = RunEngine(0, Path("quartz.rec"));
  SetFileStepHook({});
  EXPECT_EQ(status, 1);
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  EXPECT_NE(fs::status(dir_ / "victim.txt").permissions() & write, fs::perms::none);
  EXPECT_EQ(fs::status(dir_ / "held.tmp").permissions() & write, fs::perms::none);
  EXPECT_EQ(ReadFileBytes(dir_ / "victim.txt"), "my notes\n");
}

// The temporary files that killed runs left are swept in the folders the run locked: a link to
// the project's folder re-pointed as the sweep begins leaves the folder it leads to now as it
// was, and the folder the run locked is swept.
TEST_F(ExampleRunTest, KilledRunsFilesAreSweptOnlyInTheLockedFolders) {
  fs::create_directory(dir_ / "A");
  fs::create_directory(dir_ / "B");
  CopyExample({}, dir_ / "A");
  fs::create_directory_symlink("A", dir_ / "lnk");
  // A writer's number past any process's: its writer is gone.
  const std::string stale = ".quartz.rec.tmp4000000000.0";
  Write("A/" + stale, "half");
  Write("B/" + stale, "half");
  int count = 0;
  SetFileStepHook([&](std::string_view step, const std::string&) {
    if (step != "sweep" || ++count != 1) return;
    fs::remove(dir_ / "lnk");
    fs::create_directory_symlink("B", dir_ / "lnk");
  });
  const int status = RunEngine(0, Path("lnk/quartz.rec"));
  SetFileStepHook({});
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "A" / stale));
  EXPECT_EQ(test::DirectoryListing(dir_ / "B"), stale + "\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "B" / stale), "half");
}

// A folder link re-pointed, or the folder moved and another made in its place, after the run
// locked it and before it writes its results: nothing lands in the folder the name leads to
// now, the run stops and says why, and its listing stays whole in the folder it locked, with no
// temporary file anywhere; as a plain run and in every batch kind.
TEST_F(ExampleRunTest, AFolderChangedDuringARunIsNeverWrittenAndTheListingStays) {
  const struct {
    const char* batch;  // the file run: a project or a batch naming it
    const char* text;
    bool moved;  // the folder moved away (else the link re-pointed)
  } cases[] = {
      {"lnk/quartz.rec", "", false},   {"l.mlt", "lnk/quartz\r\n", false},
      {"c.exp", "lnk/quartz\r\n\r\n", false}, {"e.edt", "lnk/quartz\r\nDAMP      1.0\r\n\r\n", false},
      {"sub/quartz.rec", "", true},    {"l.mlt", "sub/quartz\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.batch) + " " + c.text);
    for (const char* folder : {"A", "H", "sub", "sub.old", "lnk"}) fs::remove_all(dir_ / folder);
    fs::create_directory(dir_ / "A");
    fs::create_directory(dir_ / "H");
    fs::create_directory_symlink("A", dir_ / "lnk");
    fs::create_directory(dir_ / "sub");
    CopyExample({}, dir_ / (c.moved ? "sub" : "A"));
    if (std::string_view(c.text).size() > 0) Write(c.batch, c.text);
    HeldFile other;
    ASSERT_EQ(other.Claim((dir_ / "H" / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
    const std::string there = DirectoryListing(dir_ / "H");
    ActingConsole console(" CYCLE NUMBER =  2", [&] {
      if (c.moved) {
        fs::rename(dir_ / "sub", dir_ / "sub.old");
        fs::create_directory(dir_ / "sub");
      } else {
        fs::remove(dir_ / "lnk");
        fs::create_directory_symlink("H", dir_ / "lnk");
      }
    });
    EXPECT_EQ(RunEngine(0, Path(c.batch)), 1);
    const std::string folder = c.moved ? "sub/" : "lnk/";
    EXPECT_NE(console.Text().find(" The folder " + folder + " of " + folder +
                                  "%quartz.par is no longer the folder this run locked (it was moved, or a link "
                                  "re-pointed, during the run); run stopped, its files kept in the folder it locked"),
              std::string::npos)
        << console.Text();
    EXPECT_EQ(DirectoryListing(dir_ / "H"), there);
    if (c.moved) {
      EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
    }
    const fs::path locked = dir_ / (c.moved ? "sub.old" : "A");
    EXPECT_EQ(DirectoryListing(locked), "%quartz.out\nquartz.rec\nquartz.xy\n");
    const std::string listing = ReadFileBytes(locked / "%quartz.out");
    EXPECT_NE(listing.find("CYCLE NUMBER =  2"), std::string::npos);
    EXPECT_NE(listing.find("is no longer the folder this run locked"), std::string::npos);
    // No writer's hidden temporary file stays.
    EXPECT_EQ(("\n" + DirectoryListing(dir_.path())).find("\n."), std::string::npos) << DirectoryListing(dir_.path());
    if (!std::string_view(c.batch).ends_with(".edt")) {
      EXPECT_EQ(ReadFileBytes(locked / "quartz.rec"), ReadFileBytes(DataPath("../../examples/quartz") / "quartz.rec"));
    }
  }
}

// A working copy that cannot be written leaves the refined records in "%par.tmp", says where,
// and fails the run.
// An editor's trial of where the reflections lie says nothing, lists nothing and leaves the state
// of the run before it as it was; it reads the project's records as the run reads them.
TEST_F(ExampleRunTest, AReflectionTrialLeavesTheStateOfTheRunAsItWas) {
  CopyExample();
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const auto snapshot = [] {
    return std::tuple(g_reflection_list.reflections_in_phase[1], g_reflection_list.reflection_profile[1][2],
                      g_pattern_arrays.point_count, g_pattern_arrays.reflection_range[100], g_engine_controls.two_theta_end,
                      g_refinable_parameters.phase_value[1][kPhaseU], g_pattern_setup.excluded_count,
                      g_current_phase_symmetry.laue_code, ListingBytesWritten());
  };
  const auto before = snapshot();
  // Every value of the engine's state that the trial sets, byte for byte: the widths, the scale
  // and the cell as the run left them, the absorption table, the reflections and the points.
  const auto image = [] {
    std::string bytes;
    const auto add = [&bytes]<typename T>(const T& value) {
      static_assert(std::is_trivially_copyable_v<T>);
      bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
    };
    add(g_engine_controls);
    add(g_pattern_setup);
    add(g_pattern_arrays);
    add(g_current_phase_symmetry);
    add(g_refinable_parameters);
    add(g_phase_cells);
    add(g_reflection_list);
    add(g_phase_operators);
    add(g_absorption_table);
    return bytes;
  };
  const std::string image_before = image();
  const float w = g_refinable_parameters.phase_value[1][kPhaseW];
  const float scale = g_refinable_parameters.phase_value[1][kPhaseScale];
  const float g11 = g_refinable_parameters.phase_value[1][kPhaseG11];
  const std::string project = ReadFileBytes(dir_ / "quartz.rec");
  // The pattern's points from 15 to 90 as the run cuts them, and the grid of a calculation.
  auto points = std::make_unique<RawPattern>();
  ASSERT_TRUE(ReadRangePoints(ReflectionReachOfFile(project), dir_.path().string(), *points));
  EXPECT_EQ(points->point_count, 3751);
  EXPECT_EQ(points->two_theta[3751], 90.0f);
  ReflectionReachRecords calculation = ReflectionReachOfFile(project);
  calculation.job_code = 2;
  calculation.range = {0.0f, 20.0f, 0.05f, 30.0f};
  auto grid = std::make_unique<RawPattern>();
  ASSERT_TRUE(ReadRangePoints(calculation, "no such folder", *grid));
  EXPECT_EQ(grid->point_count, 201);
  // What the run itself stops on otherwise (a symbol, a cell it refuses, too many reflections,
  // indices beyond 127) is no verdict of the trial: the run names it.
  struct Case {
    const char* name;
    std::function<void(ReflectionReachRecords&)> change;
    ReflectionStop found;
  };
  const std::vector<Case> cases = {
      {"the example", [](ReflectionReachRecords&) {}, ReflectionStop::kNone},
      {"a region from 15.011", [](ReflectionReachRecords& r) { r.regions = {{15.011f, 95.0f}}; },
       ReflectionStop::kNoneReached},
      {"a zero shift past the range", [](ReflectionReachRecords& r) { r.zero = 100.0f; }, ReflectionStop::kNoneListed},
      {"a zero shift of 72", [](ReflectionReachRecords& r) { r.zero = 72.0f; }, ReflectionStop::kNoneListed},
      // The phase of each reflection is decoded whole: the last of the most phases has its own.
      {"the most phases", [](ReflectionReachRecords& r) { r.phases.resize(kMaxPhases, r.phases[0]); },
       ReflectionStop::kNone},
      {"a wavelength beyond twice every spacing", [](ReflectionReachRecords& r) { r.elam = {0, 100.0f, 0, 0}; },
       ReflectionStop::kNoneListed},
      {"a second phase without reflections",
       [](ReflectionReachRecords& r) {
         r.phases.push_back(r.phases[0]);
         r.phases[1].cell = {0, 0.5f, 0.5f, 0.5f, 90, 90, 120};
       },
       ReflectionStop::kPhaseWithout},
      {"a symbol the library cannot read", [](ReflectionReachRecords& r) { r.phases[0].symbol.Assign("Q 99"); },
       ReflectionStop::kNone},
      {"a cell of no volume",
       [](ReflectionReachRecords& r) {
         r.phases[0].symbol.Assign("P 1");
         r.phases[0].cell = {0, 4.9f, 4.9f, 5.4f, 120, 120, 120};
       },
       ReflectionStop::kNone},
      {"too many reflections",
       [](ReflectionReachRecords& r) { r.phases[0].cell = {0, 29.472f, 29.472f, 32.424f, 90, 90, 120}; },
       ReflectionStop::kTooManyReflections},
      {"a wavelength next to 0", [](ReflectionReachRecords& r) { r.elam = {0, 1e-30f, 0, 0}; },
       ReflectionStop::kIndexLimits},
      {"no phase", [](ReflectionReachRecords& r) { r.phases.clear(); }, ReflectionStop::kNone},
      // The absorption table of a cylinder of muR 1.5 is set up for the trial, and put back.
      {"a cylinder of muR 1.5", [](ReflectionReachRecords& r) { r.instrument[3] = 1.5f; }, ReflectionStop::kNone},
      {"strain, size and directions", [](ReflectionReachRecords& r) {
         r.phases[0].strain = 0.05f;
         r.phases[0].size = 0.02f;
         r.phases[0].directions = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0};
       }, ReflectionStop::kNone},
      // Corundum on rhombohedral axes: its first reflection, 012, lies at 25.6.
      {"a phase on rhombohedral axes",
       [](ReflectionReachRecords& r) {
         r.phases[0].symbol.Assign("R -3 C R");
         r.phases[0].cell = {0, 5.128f, 5.128f, 5.128f, 55.28f, 55.28f, 55.28f};
       },
       ReflectionStop::kNone},
      {"a phase on rhombohedral axes and a region from 15.011",
       [](ReflectionReachRecords& r) {
         r.phases[0].symbol.Assign("R -3 C R");
         r.phases[0].cell = {0, 5.128f, 5.128f, 5.128f, 55.28f, 55.28f, 55.28f};
         r.regions = {{15.011f, 95.0f}};
       },
       ReflectionStop::kNoneReached},
      // Under a Voigt profile a Lorentzian width below 0 is raised only when X is refined.
      {"a Lorentzian width below 0",
       [](ReflectionReachRecords& r) {
         r.profile_code = 3;
         r.phases[0].shape = {0, -0.1f, 0, 0, 0, 0, 0};
         r.regions = {{15.011f, 95.0f}};
       },
       ReflectionStop::kNone},
      {"a Lorentzian width of 0",
       [](ReflectionReachRecords& r) {
         r.profile_code = 3;
         r.phases[0].shape = {0, 0, 0, 0, 0, 0, 0};
         r.regions = {{15.011f, 95.0f}};
       },
       ReflectionStop::kNoneReached},
  };
  console_.Clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReflectionReachRecords records = ReflectionReachOfFile(project);
    ASSERT_TRUE(records.read);
    ASSERT_EQ(records.phases.size(), 1u);
    EXPECT_EQ(records.phases[0].symbol.Trimmed(), "P 32 2 1");
    c.change(records);
    EXPECT_EQ(FindReflectionReach(records, *points).stop, c.found);
  }
  // The run's own input reader on the bytes of an edited project, for fewer points than refined
  // parameters: the range or the merge count that made them few, as the run names it (below).
  const std::string table_before(reinterpret_cast<const char*>(&g_record_table), sizeof g_record_table);
  const std::string loaded_before(g_whole_file_buffer.data.data(), g_whole_file_buffer.data.size());
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string bytes = project;
    ReplaceFirst(bytes, from, to);
    return bytes;
  };
  const std::string narrow = edited("RELX         20 0.05    1    1    1    1      15.0      0.02      90.0",
                                    "RELX         20 0.05    1    1    1    1     50.01      0.02     50.05");
  const std::string merged = edited("JOBT          0    1    1   -1    0    0    0    1",
                                    "JOBT          0    1    1   -1    0    0    0 1499");
  const std::string folder = dir_.path().string();
  EXPECT_EQ(FewerPointsLostBy(project, narrow, folder),
            "the refinement range 50.01-50.05 (RELX fields 7 and 9) holds 2 of the 3751 points of the pattern (3749 "
            "lie outside it), which leaves 2 points to fit, no more than the 13 parameters refined (a fit needs more "
            "points than parameters): widen the range, or refine fewer parameters");
  EXPECT_EQ(FewerPointsOfFile(merged, folder),
            "the refinement range 15-90 (RELX fields 7 and 9) holds all 3751 points of the pattern, and merged by "
            "1499 (JOBT field 8) they make 3 (3748 fewer), which leaves 3 points to fit, no more than the 13 "
            "parameters refined (a fit needs more points than parameters): merge fewer points, or refine fewer "
            "parameters");
  EXPECT_EQ(FewerPointsLostBy(narrow, narrow, folder), "");
  EXPECT_EQ(FewerPointsOfFile(project, folder), "");
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(&g_record_table), sizeof g_record_table) == table_before);
  EXPECT_TRUE(std::string(g_whole_file_buffer.data.data(), g_whole_file_buffer.data.size()) == loaded_before);
  EXPECT_EQ(console_.Text(), "");
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(image() == image_before);
  EXPECT_EQ(g_refinable_parameters.phase_value[1][kPhaseW], w);
  EXPECT_EQ(g_refinable_parameters.phase_value[1][kPhaseScale], scale);
  EXPECT_EQ(g_refinable_parameters.phase_value[1][kPhaseG11], g11);
}

// A refinement stops at input, naming the cause, on fewer points than refined parameters (the
// range or the merge count that made them few), on a zero shift that moves every reflection past
// the points (with no region, not the regions), and on a phase of two without a reflection in
// the range (its CELL record, not its scale).
TEST_F(ExampleRunTest, StopsAtInputNameTheirCause) {
  const std::string rec = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.rec");
  const std::size_t phase = rec.find("PHTI");
  const std::size_t end = rec.find("END");
  std::string two = rec.substr(0, end) + rec.substr(phase, end - phase) + rec.substr(end);
  ReplaceFirst(two, "JOBT          0    1    1", "JOBT          0    1    2");
  ReplaceFirst(two, "CELL      4.9120  4.9120  5.4040", "CELL      1.0     1.0     1.0   ");
  using Edits = std::vector<std::pair<std::string, std::string>>;
  const std::string range = "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0";
  // Five parameters refined: the scale, the zero shift and three background coefficients.
  const Edits five = {{"CZET      41", "CZET      21"},
                      {"CBKG      51  61  71", "CBKG      31  41  51"},
                      {"CXYZ      81  0  0  0  0", "CXYZ      0   0  0  0  0"},
                      {"CXYZ      91  101  111  0  0", "CXYZ      0   0    0    0  0"},
                      {"CCEL      21  0  31", "CCEL      0   0  0 "},
                      {"CHWT      0  0  121", "CHWT      0  0  0  "},
                      {"CPKS      131", "CPKS      0  "}};
  const auto with = [](Edits edits, const std::pair<std::string, std::string>& edit) {
    edits.push_back(edit);
    return edits;
  };
  const struct {
    const char* name;
    Edits edits;  // none: the project of two phases
    std::vector<std::string> said;
  } cases[] = {
      {"a narrow range",
       {{range, "RELX         20 0.05    1    1    1    1     50.01      0.02     50.05"}},
       {" Too few points for the refined parameters: 2 for 13",
        "the refinement range 50.01-50.05 (RELX fields 7 and 9) holds 2 of the 3751 points of the pattern (3749 lie "
        "outside it), which leaves 2 points to fit, no more than the 13 parameters refined (a fit needs more points "
        "than parameters): widen the range, or refine fewer parameters\n"}},
      // As many points as parameters: a fit needs more.
      {"5 points for 5 parameters",
       with(five, {range, "RELX         20 0.05    1    1    1    1     26.58      0.02     26.66"}),
       {" Too few points for the refined parameters: 5 for 5\n",
        "the refinement range 26.58-26.66 (RELX fields 7 and 9) holds 5 of the 3751 points of the pattern (3746 lie "
        "outside it), which leaves 5 points to fit, no more than the 5 parameters refined (a fit needs more points "
        "than parameters): widen the range, or refine fewer parameters\n"}},
      {"points merged by 1499",
       {{"JOBT          0    1    1   -1    0    0    0    1", "JOBT          0    1    1   -1    0    0    0 1499"}},
       {" Too few points for the refined parameters: 3 for 13",
        "the refinement range 15-90 (RELX fields 7 and 9) holds all 3751 points of the pattern, and merged by 1499 "
        "(JOBT field 8) they make 3 (3748 fewer), which leaves 3 points to fit, no more than the 13 parameters "
        "refined (a fit needs more points than parameters): merge fewer points, or refine fewer parameters\n"}},
      // The regions take the points, not the range, which holds the whole pattern: each region is
      // named by its line, with the points it takes.
      {"regions that leave 10 points",
       {{"JOBT          0    1    1   -1    0", "JOBT          0    1    1   -1    2"},
        {"ZETT      0.02  0.0", "ZETT      0.02  0.0\r\nEXRG      15.0      26.385\r\nEXRG      26.60     90.0"}},
       {" Too few points for the refined parameters: 10 for 13",
        "the refinement range 15-90 (RELX fields 7 and 9) holds all 3751 points of the pattern, and the excluded "
        "regions take 3741 of them (line 10 \"EXRG      15.0      26.385\": 570; line 11 \"EXRG      26.60     90.0\": "
        "3171), which leaves 10 points to fit, no more than the 13 parameters refined (a fit needs more points than "
        "parameters): narrow the excluded regions, or refine fewer parameters\n"}},
      {"a zero shift of 70.5", {{"ZETT      0.02", "ZETT      70.5"}},
       {"NO REFLECTIONS FOUND", "line 9, ZETT: \"ZETT      70.5  0.0\": a zero shift of 70.5 (field 1) moves every "
                                "reflection out of the refinement range 15-90"}},
      // A shift that leaves the angle of an absent reflection (0 0 1 at 16.39) within the range's
      // reach is the cause all the same, as the editors name it: the generation left out every
      // reflection for its position alone.
      {"a zero shift of 72", {{"ZETT      0.02", "ZETT      72.0"}},
       {"NO REFLECTIONS FOUND\n line 9, ZETT: \"ZETT      72.0  0.0\": a zero shift of 72.0 (field 1) moves every "
        "reflection out of the refinement range 15-90 of RELX line 8; give the zero shift in degrees 2theta\n"}},
      {"a displacement with a zero of 0", {{"ZETT      0.02  0.0", "ZETT      0.0   300.0"}},
       {"NO REFLECTIONS FOUND\n line 9, ZETT: \"ZETT      0.0   300.0\": a displacement term of 300.0 (field 2), with "
        "the zero shift 0.0 (field 1), moves every reflection out of the refinement range 15-90 of RELX line 8; give "
        "the displacement term in degrees 2theta, the coefficient of cos(theta)\n"}},
      {"phase 1 of two without a reflection", {},
       {"NO REFLECTIONS FOUND FOR PHASE 1",
        "no reflection of the cell of phase 1 lies in the refinement range 15-90 at the wavelength 1.5406; check the "
        "cell (fields 1 to 6) and the space group of phase 1, or widen the range"}},
  };
  CopyExample();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string project = c.edits.empty() ? two : rec;
    for (const auto& [from, to] : c.edits) ReplaceFirst(project, from, to);
    Write("quartz.rec", project);
    fs::remove(dir_ / "%quartz.par");
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
    for (const std::string& line : c.said) EXPECT_NE(console_.Text().find(line), std::string::npos) << console_.Text();
    EXPECT_EQ(console_.Text().find("SCAL"), std::string::npos) << console_.Text();
  }

  // One point more than the parameters: the refinement runs.
  std::string project = rec;
  for (const auto& [from, to] : with(five, {range, "RELX          1 0.05    1    1    1    1     26.58      0.02     26.68"})) {
    ReplaceFirst(project, from, to);
  }
  Write("quartz.rec", project);
  console_.Clear();
  RunEngine(0, Path("quartz.rec"));
  EXPECT_NE(console_.Text().find("   5 PARAMETERS WILL BE REFINED"), std::string::npos) << console_.Text();
  EXPECT_EQ(console_.Text().find("Too few points"), std::string::npos) << console_.Text();
  EXPECT_NE(console_.Text().find("CYCLE NUMBER =  1"), std::string::npos) << console_.Text();
}

// Values carried past every number (a background of 1e38 counts) give ratios of shift to e.s.d.
// that are no numbers, which the convergence test passes over: the cycles end there, unconverged,
// and the final output names the background.
TEST_F(ExampleRunTest, ARefinedValueThatIsNoNumberEndsTheCyclesUnconverged) {
  CopyExampleWithLine("BKGR", "BKGR      1e38  0.0  0.0  0.0  0.0");
  console_.Clear();
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
  const std::string text = console_.Text();
  const std::size_t stop = text.find(" Not converged: a refined value is no number, and gives no peak windows\n");
  ASSERT_NE(stop, std::string::npos) << text;
  EXPECT_EQ(text.find("CYCLE NUMBER =  2"), std::string::npos) << text;
  EXPECT_NE(text.find(" line 11, BKGR: \"BKGR      1e38  0.0  0.0  0.0  0.0\": its background coefficients give a "
                      "background of 1e38 counts",
                      stop),
            std::string::npos)
      << text;
}

// The trial's line of an index-limit stop is the run's own console line, as an editor quotes it.
TEST_F(ExampleRunTest, AnIndexLimitTrialQuotesTheRunsLine) {
  CopyExampleWithLine("ELAM", "ELAM      0.05");
  const std::string project = ReadFileBytes(dir_ / "quartz.rec");
  auto points = std::make_unique<RawPattern>();
  ASSERT_TRUE(ReadRangePoints(ReflectionReachOfFile(project), dir_.path().string(), *points));
  const ReflectionTrial trial = FindReflectionReach(ReflectionReachOfFile(project), *points);
  EXPECT_EQ(trial.stop, ReflectionStop::kIndexLimits);
  ASSERT_FALSE(trial.run_line.empty());
  console_.Clear();
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
  bool quoted = false;
  for (std::string line : console_.Lines()) {
    // Its runs of blanks made one, as the trial quotes it.
    std::string one;
    for (const char c : line) {
      if (c != ' ' || (!one.empty() && one.back() != ' ')) one += c;
    }
    while (!one.empty() && one.back() == ' ') one.pop_back();
    quoted = quoted || one == trial.run_line;
  }
  EXPECT_TRUE(quoted) << trial.run_line << "\n" << console_.Text();
}

// Under the Voigt profile, a Lorentzian width below 0 at every reflection names X when X lies
// below 0 and is fixed; with X at 0 and only Y refined, the Y is named, never X.
TEST_F(ExampleRunTest, AVoigtWidthBelowZeroNamesXOnlyWhereXIsTheCause) {
  const std::string rec = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.rec");
  const struct {
    const char* pksh;
    const char* said;
    bool names_x;
  } cases[] = {
      {"PKSH      0.0  -0.01", "the calculated pattern does not change with the eta1 of phase 1 (field 2)", false},
      {"PKSH      -0.01  -0.01", "give X 0 or more, or refine X (its codeword in CPKS)", true},
  };
  CopyExample();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pksh);
    std::string project = rec;
    ReplaceFirst(project, "JOBT          0    1", "JOBT          0    3");
    ReplaceFirst(project, "PKSH      0.6  0.0 ", c.pksh);
    ReplaceFirst(project, "CPKS      131", "CPKS      0 131");
    ReplaceFirst(project, "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0",
                 "RELX          2 0.05    1    1    1    1      20.0      0.02      30.0");
    Write("quartz.rec", project);
    fs::remove(dir_ / "%quartz.par");
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
    const std::string text = console_.Text();
    EXPECT_NE(text.find(" Zero derivative for  PHASE  1 PKSH 2"), std::string::npos) << text;
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    EXPECT_EQ(text.find("refine X") != std::string::npos, c.names_x) << text;
  }
}

// A squared half-width at or below 0 over the whole range, with its W refined, moves no peak: the
// first cycle raises it through W to 0.0001, where the run takes a half-width of 0.01, and the
// refinement goes on from there, under profile 1 as for the right half under profile 6.
TEST_F(ExampleRunTest, ASquaredHalfWidthAtOrBelowZeroOverTheRangeIsRaisedInTheFirstCycle) {
  const std::string rec = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.rec");
  const struct {
    const char* jobt;
    const char* hwth;
    const char* chwt;
    int field;  // of W
  } cases[] = {
      {"JOBT          0    1", "HWTH      0.0  0.0  -0.0005", "CHWT      0  0  121", 3},
      {"JOBT          0    1", "HWTH      0.0  0.0  0.0", "CHWT      0  0  121", 3},
      {"JOBT          0    1", "HWTH      0.01  -0.02  0.0009", "CHWT      0  0  121", 3},
      {"JOBT          0    6", "HWTH      0.03  -0.01  0.012  0  0  -0.0004", "CHWT      0  0  121  0  0  141", 6},
  };
  CopyExample();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hwth);
    std::string project = rec;
    ReplaceFirst(project, "JOBT          0    1", c.jobt);
    ReplaceFirst(project, "HWTH      0.03  -0.01  0.012", c.hwth);
    ReplaceFirst(project, "CHWT      0  0  121", c.chwt);
    ReplaceFirst(project, "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0",
                 "RELX          1 0.05    1    1    1    1      20.0      0.02      30.0");
    Write("quartz.rec", project);
    fs::remove(dir_ / "%quartz.par");
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    const std::string text = console_.Text();
    EXPECT_EQ(text.find("Zero derivative"), std::string::npos) << text;
    const std::string half = c.field == 3 ? "the squared half-width U tan^2(theta) + V tan(theta) + W"
                                          : "the squared half-width of the right half";
    const std::string raised = " Cycle 1: HWTH of phase 1 held: " + half + " lies at ";
    const std::size_t at = text.find(raised);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find(", at or below 0, where the run takes a half-width of 0.01: its field " +
                        std::to_string(c.field) + " is shifted to hold it at 0.0001"),
              std::string::npos)
        << line;
    // The working copy holds the W the cycle reached from there, above 0.
    const auto lines = FileLines(dir_ / "%quartz.par");
    const auto hwth = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("HWTH"); });
    ASSERT_NE(hwth, lines.end());
    std::istringstream values(hwth->substr(4));
    std::array<double, 6> v{};
    for (double& value : v) values >> value;
    EXPECT_GT(v[static_cast<std::size_t>(c.field - 1)], 0.0) << *hwth;
  }
}

TEST_F(ExampleRunTest, FailedWorkingCopyUpdateKeepsTheRefinedRecords) {
  // The working copy's folder is there when the run starts and gone when it ends.
  CopyExample({"PWPR      gone/%quartz.par"});
  fs::create_directory(dir_ / "gone");
  ActingConsole console(" seconds elapsed", [&] { fs::remove_all(dir_ / "gone"); });
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
  ASSERT_TRUE(fs::exists(dir_ / "%par.tmp"));
  const auto temp = FileLines(dir_ / "%par.tmp");
  EXPECT_NE(std::find_if(temp.begin(), temp.end(), [](const std::string& l) { return l.rfind("SDCE", 0) == 0; }),
            temp.end());
  EXPECT_NE(console.Text().find("Error updating output parameter file; the refined records are kept in %par.tmp"),
            std::string::npos)
      << console.Text();
  // The listing, put in place before the update, ends as the run does: with what the console
  // said of the update after the run's time.
  const std::string listing = ReadFileBytes(dir_ / "%quartz.out");
  const std::string said = console.Text().substr(console.Text().find(" seconds elapsed\n\n\n") + 19);
  EXPECT_EQ(said, " The folder gone/ of gone/%quartz.par is no longer the folder this run locked (it was moved, or a "
                  "link re-pointed, during the run); run stopped, its files kept in the folder it locked\n"
                  "Error updating output parameter file; the refined records are kept in %par.tmp\n");
  EXPECT_TRUE(listing.ends_with(" DERIVED BRAGG R-FACTOR =   0.70\n" + said)) << listing.substr(listing.size() - 400);
}

// A run that fails after its cycles (here the pattern summary file cannot be made) keeps the
// refined records in "%par.tmp"; the working copy stays as it was.
TEST_F(ExampleRunTest, FailureAfterTheCyclesKeepsTheRefinedRecords) {
  CopyExample({"PWSM      gone/%quartz.sum"});
  fs::create_directory(dir_ / "gone");
  Write("%quartz.par", kOldWorkingCopy);
  ActingConsole console(" CYCLE NUMBER =  2", [&] { fs::remove_all(dir_ / "gone"); });
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
  EXPECT_EQ(ReadFileBytes(dir_ / "%quartz.par"), kOldWorkingCopy);
  ASSERT_TRUE(fs::exists(dir_ / "%par.tmp"));
  const auto temp = FileLines(dir_ / "%par.tmp");
  EXPECT_NE(std::find_if(temp.begin(), temp.end(), [](const std::string& l) { return l.rfind("SDCE", 0) == 0; }),
            temp.end());
}

// A refinement whose working copy would pass the 1999 lines a project may hold is refused
// before any cycle, the lines it would hold named; the old working copy stays. One line fewer
// and it runs.
TEST_F(ExampleRunTest, WorkingCopyPastTheRecordCapacityIsRefused) {
  // The example's working copy holds 25 lines more than the project: e.s.d.s, PHMW, the
  // profile records, CNOM, the five BKGR and SDBK, RVAL, CIF1 and CIF2.
  std::vector<std::string> notes(kMaxRecordFileLines - 28 - 25 + 1, "REMK      note");
  CopyExample(notes);
  Write("%quartz.par", kOldWorkingCopy);
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
  EXPECT_EQ(ReadFileBytes(dir_ / "%quartz.par"), kOldWorkingCopy);
  EXPECT_NE(console_.Text().find(" The refined records would hold 2000 lines, more than the 1999 of a project; run "
                                 "refused\n"),
            std::string::npos)
      << console_.Text();
  EXPECT_EQ(console_.Text().find("CYCLE NUMBER"), std::string::npos) << console_.Text();

  notes.pop_back();
  CopyExample(notes);
  fs::remove(dir_ / "%quartz.par");
  console_.Clear();
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  EXPECT_EQ(FileLines(dir_ / "%quartz.par").size(), static_cast<std::size_t>(kMaxRecordFileLines));
}

// A working copy that would pass the bytes a record file may hold (a long note on the title of a
// project of 599990 bytes) is not written: the refined records stay in "%par.tmp", named, as
// with one past its lines, and the project runs again, its working copy's name free.
TEST_F(ExampleRunTest, AWorkingCopyThatWouldPassTheBytesOfARecordFileIsKeptInTheScratchFile) {
  CopyExample();
  std::string rec = ReadFileBytes(dir_ / "quartz.rec");
  const std::size_t title_end = rec.find("\r\n");
  ASSERT_TRUE(rec.starts_with("TITL"));
  rec.insert(title_end, std::string(80 - title_end, ' ') + std::string(599990 - rec.size() - (80 - title_end), 'n'));
  ASSERT_EQ(rec.size(), 599990u);
  Write("quartz.rec", rec);
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
    const std::string text = console_.Text();
    EXPECT_NE(text.find(" bytes, more than the 599999 of a record file: %quartz.par not updated\n"
                        "Error updating output parameter file; the refined records are kept in %par.tmp"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("refused"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir_ / "%quartz.par"));
    EXPECT_GT(fs::file_size(dir_ / "%par.tmp"), 599999u);
    EXPECT_EQ(ReadFileBytes(dir_ / "quartz.rec"), rec);
    // Each rerun refines alike: its records are kept once, not once more for every run.
    if (run == 3) {
      EXPECT_NE(text.find(" %par.tmp of an earlier run holds what %par.kept holds already; removed"), std::string::npos)
          << text;
    }
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "%par.kept"), ReadFileBytes(dir_ / "%par.tmp"));
  EXPECT_FALSE(fs::exists(dir_ / "%par.kept2"));
}

// A list naming two projects of one folder under two spellings of it runs both: its second run
// shares the folder's lock, and is not refused as another run's.
TEST_F(ExampleRunTest, AListNamingOneFolderUnderTwoSpellingsRunsEachProject) {
  fs::create_directory(dir_ / "sub");
  CopyExample({}, dir_ / "sub");
  fs::rename(dir_ / "sub" / "quartz.rec", dir_ / "sub" / "a.rec");
  fs::copy_file(dir_ / "sub" / "a.rec", dir_ / "sub" / "b.rec");
  Write("l.mlt", "sub/a.rec\r\n./sub/b.rec\r\n");
  console_.AddInput("A");
  EXPECT_EQ(RunEngine(0, Path("l.mlt")), 0) << console_.Text();
  EXPECT_EQ(console_.Text().find("refused"), std::string::npos) << console_.Text();
  EXPECT_EQ(ReadFileBytes(dir_ / "sub" / "a.rec"), ReadFileBytes(dir_ / "sub" / "%a.par"));
  EXPECT_EQ(ReadFileBytes(dir_ / "sub" / "b.rec"), ReadFileBytes(dir_ / "sub" / "%b.par"));
}

// An edit run's title holding a C1 control written as UTF-8 (C2 9F): the run names it by its
// codes, and the console never shows it raw.
TEST_F(ExampleRunTest, ATitleWithAControlCharacterIsNamedNeverWrittenRaw) {
  CopyExample();
  Write("e.edt", "quartz\r\nTITL      quartz \xC2\x9F note\r\n\r\n");
  console_.AddInput("N");
  EXPECT_EQ(RunEngine(0, Path("e.edt")), 0) << console_.Text();
  const std::string text = console_.Text();
  EXPECT_NE(text.find("holds a control character (hex C2 9F) in column 18"), std::string::npos) << text;
  EXPECT_EQ(text.find("\xC2\x9F"), std::string::npos) << text;
}

// While one run holds "%par.tmp" a second run in the same directory is refused and touches
// nothing; once the first has ended the second runs.
TEST_F(ExampleRunTest, SecondRunInTheSameDirectoryIsRefused) {
  CopyExample();
  HeldFile other;
  ASSERT_EQ(other.Claim((dir_ / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
  ASSERT_TRUE(other.Replace("other project\r\n", false));
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
  EXPECT_NE(console_.Text().find(" Another run or a workbench is using this directory; run refused"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir_ / "%par.tmp"), "other project\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "%quartz.par"));
  EXPECT_FALSE(fs::exists(dir_ / "%quartz.out"));
  other.Release();
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  EXPECT_TRUE(fs::exists(dir_ / "%quartz.par"));
}

// A project in another directory whose directory a workbench or run holds is refused from
// here as well: nothing is written there, and no "%par.tmp" stays here.
TEST_F(ExampleRunTest, RunOnAProjectWhoseDirectoryIsHeldIsRefused) {
  CopyExample();
  fs::create_directory(dir_ / "project");
  fs::rename(dir_ / "quartz.rec", dir_ / "project" / "quartz.rec");
  fs::rename(dir_ / "quartz.xy", dir_ / "project" / "quartz.xy");
  HeldFile other;
  ASSERT_EQ(other.Claim((dir_ / "project" / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
  EXPECT_EQ(RunEngine(0, Path("project/quartz.rec")), 1);
  EXPECT_NE(console_.Text().find(" Another run or workbench is using the directory project/; run refused"),
            std::string::npos)
      << console_.Text();
  EXPECT_EQ(test::DirectoryListing(dir_ / "project"), "quartz.rec\nquartz.xy\n");
  EXPECT_FALSE(fs::exists(dir_ / "%par.tmp"));
  other.Release();
  EXPECT_EQ(RunEngine(0, Path("project/quartz.rec")), 0) << console_.Text();
  EXPECT_TRUE(fs::exists(dir_ / "project" / "%quartz.par"));
}

// "%par.tmp" removed or replaced by someone else during the run ends it with status 1; the
// working copy is left as it was and the foreign file is not deleted.
TEST_F(ExampleRunTest, ParameterFileRemovedOrReplacedDuringTheRun) {
  const struct {
    const char* name;
    const char* trigger;
    bool replace;
  } cases[] = {
      {"removed after cycle 1", " CYCLE NUMBER =  2", false},
      {"replaced after cycle 1", " CYCLE NUMBER =  2", true},
      {"removed before the update", " seconds elapsed", false},
      {"replaced before the update", " seconds elapsed", true},
  };
  for (const auto& c : cases) {
    CopyExample();
    Write("%quartz.par", kOldWorkingCopy);
    const fs::path temp = dir_ / "%par.tmp";
    ActingConsole console(c.trigger, [&] {
      fs::remove(temp);
      if (c.replace) WriteFileBytes(temp, "someone else's\r\n");
    });
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1) << c.name;
    EXPECT_EQ(ReadFileBytes(dir_ / "%quartz.par"), kOldWorkingCopy) << c.name;
    EXPECT_NE(console.Text().find(" %par.tmp was removed or replaced during the run"), std::string::npos) << c.name;
    EXPECT_EQ(fs::exists(temp), c.replace) << c.name;
    if (c.replace) {
      EXPECT_EQ(ReadFileBytes(temp), "someone else's\r\n") << c.name;
    }
    fs::remove(temp);
  }
}

// ---------------------------------------------------------------------------------------
// Names a run must not write

// Output names that would write over the project, its data, a file outside the project's
// directory, or anything that is not an earlier output of their kind, end the run before it
// writes anything, not even its listing: the project sits in a folder of the scratch directory
// and runs there, so every file such a name could reach is the test's own.
TEST_F(ExampleRunTest, HostileOutputNamesWriteNothing) {
  const fs::path project = dir_ / "project";
  const std::string outside = (dir_ / "outside.out").string();
  const std::string new_name = "; name a new file";
  const std::string or_remove = "; name a new file or remove it";
  const struct {
    const char* name;
    std::string record;  // added to the project
    std::string line;    // the console line after " Output file refused: "
    std::function<void()> prepare;
  } cases[] = {
      {"another file", "PWUT      quartz.xy", "PWUT quartz.xy: is the raw data file (PWDT)" + new_name, {}},
      {"the parent directory", "PWSM      ../kept.sum",
       "PWSM ../kept.sum: lies outside the project directory; name a file in the project's directory or one of its "
       "subfolders",
       {}},
      {"an absolute name", "PWFO      " + outside,
       "PWFO " + outside +
           ": lies outside the project directory; name a file in the project's directory or one of its subfolders",
       {}},
      {"a link to the data as the default listing", "", "PWUT %quartz.out: is the raw data file (PWDT)" + new_name,
       [&] { fs::create_symlink("quartz.xy", project / "%quartz.out"); }},
      {"a hard link to the data", "PWSM      copy.xy", "PWSM copy.xy: is the raw data file (PWDT)" + new_name,
       [&] { fs::create_hard_link(project / "quartz.xy", project / "copy.xy"); }},
      {"a link leading out", "PWUT      run.lst",
       "PWUT run.lst: lies outside the project directory; name a file in the project's directory or one of its "
       "subfolders",
       [&] { fs::create_symlink(outside, project / "run.lst"); }},
      {"a subfolder leading out", "PWFO      up/x.fou",
       "PWFO up/x.fou: lies outside the project directory; name a file in the project's directory or one of its "
       "subfolders",
       [&] { fs::create_directory_symlink(dir_.path(), project / "up"); }},
      {"the project file", "PWPR      quartz.rec", "PWPR quartz.rec: is the project file" + new_name, {}},
      {"the project file by another path", "PWSM      ../project/quartz.rec",
       "PWSM ../project/quartz.rec: is the project file" + new_name, {}},
      {"the data file", "PWPR      ./quartz.xy", "PWPR ./quartz.xy: is the raw data file (PWDT)" + new_name, {}},
      {"two outputs", "PWFO      %quartz.par",
       "PWFO %quartz.par: is also named by PWPR; give each output a name of its own", {}},
      {"the scratch file", "PWUT      %par.tmp", "PWUT %par.tmp: is the run's scratch file %par.tmp" + new_name, {}},
      {"a working copy over notes", "PWPR      notes.txt",
       "PWPR notes.txt: holds no project record" + or_remove, {}},
      // Files of another kind than the output.
      {"another project as the listing", "PWUT      other.rec",
       "PWUT other.rec: holds another project's records, not a listing of this program" + or_remove, {}},
      {"another pattern as the summary", "PWSM      other.xy",
       "PWSM other.xy: is not a pattern summary of this program" + or_remove, {}},
      {"notes as the Fourier file", "PWFO      notes.txt",
       "PWFO notes.txt: is not a Fourier reflection file of this program" + or_remove, {}},
      {"a listing as the summary", "PWSM      old.out",
       "PWSM old.out: is not a pattern summary of this program" + or_remove,
       [&] { WriteFileBytes(project / "old.out", " RIETVELD ANALYSIS PROGRAM ZEMR 1\n"); }},
      {"a link to notes as the default working copy", "",
       "PWPR %quartz.par: holds no project record" + or_remove,
       [&] { fs::create_symlink("notes.txt", project / "%quartz.par"); }},
      {"a kept scratch file", "PWSM      %par.kept", "PWSM %par.kept: has the name of a kept scratch file (%par.kept...)" + new_name,
       {}},
      {"a numbered kept scratch file", "PWFO      %par.kept7",
       "PWFO %par.kept7: has the name of a kept scratch file (%par.kept...)" + new_name, {}},
      // Names that can never be written: refused before the run refines.
      {"a folder", "PWSM      results", "PWSM results: is a folder; name a file",
       [&] { fs::create_directory(project / "results"); }},
      {"a FIFO", "PWUT      pipe", "PWUT pipe: is a FIFO, a device or a socket, not a plain file; name a plain file",
       [&] { ASSERT_EQ(::mkfifo((project / "pipe").c_str(), 0600), 0); }},
      {"a missing folder", "PWFO      missing/x.fou",
       "PWFO missing/x.fou: its folder does not exist; create the folder or name a file in an existing one", {}},
      {"a folder on the way missing", "PWPR      nosub/../x.par",
       "PWPR nosub/../x.par: its folder cannot be reached (a folder on the way does not exist); name a file in an "
       "existing folder",
       {}},
      {"a name ending with a separator", "PWPR      t.par/",
       "PWPR t.par/: ends with a separator, so it names a folder; name a file", {}},
      {"a loop of links", "PWSM      loop.sum",
       "PWSM loop.sum: is a loop of symbolic links, where no file can stand; name a file",
       [&] { fs::create_symlink("loop.sum", project / "loop.sum"); }},
      {"a folder that is a loop of links", "PWFO      L2/x.fou",
       "PWFO L2/x.fou: its folder L2/ is a loop of symbolic links, where no file can stand; name a file in an "
       "existing folder",
       [&] {
         fs::create_directory_symlink("L1", project / "L2");
         fs::create_directory_symlink("L2", project / "L1");
       }},
      {"a folder name with leading blanks", "PWSM        results/x.sum",
       "PWSM   results/x.sum: its folder does not exist; create the folder or name a file in an existing one",
       [&] { fs::create_directory(project / "results"); }},
  };
  ASSERT_TRUE(WriteFileBytes(dir_ / "kept.sum", "keep me\n"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::current_path(dir_.path());
    fs::remove_all(project);
    fs::create_directory(project);
    CopyExample(c.record.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.record}, project);
    ASSERT_TRUE(WriteFileBytes(project / "notes.txt", "my notes\n"));
    ASSERT_TRUE(WriteFileBytes(project / "other.rec", ReadFileBytes(project / "quartz.rec")));
    ASSERT_TRUE(WriteFileBytes(project / "other.xy", ReadFileBytes(project / "quartz.xy")));
    if (c.prepare) c.prepare();
    fs::current_path(project);
    const std::string rec = ReadFileBytes(project / "quartz.rec");
    const std::string data = ReadFileBytes(project / "quartz.xy");
    const std::string before = test::DirectoryListing(dir_.path()) + test::DirectoryListing(project);
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
    EXPECT_NE(console_.Text().find(" Output file refused: " + c.line + "\n"), std::string::npos) << console_.Text();
    EXPECT_EQ(test::DirectoryListing(dir_.path()) + test::DirectoryListing(project), before);
    EXPECT_EQ(ReadFileBytes(project / "quartz.rec"), rec);
    EXPECT_EQ(ReadFileBytes(project / "quartz.xy"), data);
    EXPECT_EQ(ReadFileBytes(project / "notes.txt"), "my notes\n");
    EXPECT_EQ(ReadFileBytes(project / "other.rec"), rec);
    EXPECT_EQ(ReadFileBytes(project / "other.xy"), data);
    EXPECT_EQ(ReadFileBytes(dir_ / "kept.sum"), "keep me\n");
    EXPECT_FALSE(fs::exists(outside));
  }
  // The names that are safe run as before.
  fs::current_path(dir_.path());
  fs::remove_all(project);
  fs::create_directory(project);
  fs::create_directory(project / "out");
  CopyExample({"PWUT      out/run.lst", "PWSM      " + (project / "out/run.sum").string()}, project);
  fs::current_path(project);
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  EXPECT_TRUE(fs::exists(project / "out/run.lst"));
  EXPECT_TRUE(fs::exists(project / "out/run.sum"));
  EXPECT_TRUE(fs::exists(project / "%quartz.par"));
}

// The working copy a run writes replaces only this project's own: a record file whose own PWPR
// record (blank or missing: the default name) names it where this project's run puts it, as
// every copy of the project carries it (the one an earlier run wrote, the one opening the
// project made). Another project in the folder, and notes, a table or a note with one line
// that reads as a record, are refused before anything is written and stay byte for byte.
TEST_F(ExampleRunTest, WorkingCopyReplacesOnlyThisProjectsOwn) {
  const fs::path project = dir_ / "project";
  const std::string example = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.rec");
  const auto with = [&](const std::string& record) {
    std::string rec = example;
    rec.insert(rec.find("END"), record + "\r\n");
    return rec;
  };
  const std::string another = "holds another project's records, not a working copy of this project; name a new file";
  const std::string lost = " is not a record and would be lost; name a new file, or move that line into the project file";
  // Lines of a project's records up to the 1999 a project holds, followed by notes.
  std::string long_file;
  for (int i = 0; i < 2100; ++i) long_file += "TITL      x\r\n";
  std::string large_file;
  while (large_file.size() < 1700000) large_file += "TITL      x\r\n";
  large_file += "Lab notes\r\n";
  const struct {
    const char* name;
    std::string record;  // added to the project, none when empty
    const char* target;  // the working copy's name in the project's folder
    std::string bytes;   // what lies there before the run; the project's own bytes when empty
    std::string line;    // the refusal after " Output file refused: PWPR "; empty: the run writes
  } cases[] = {
      {"another project", "PWPR      other.rec", "other.rec", example, "other.rec: " + another},
      {"another project with a working copy of its own", "PWPR      other.rec", "other.rec",
       with("PWPR      %other.par"), "other.rec: " + another},
      {"another project's working copy at the default name", "", "%quartz.par", with("PWPR      other.par"),
       "%quartz.par: " + another},
      {"lab notes", "PWPR      notes.txt", "notes.txt", "Lab notes\nCell, a = 4.913\nkeep me\n",
       "notes.txt: line 1 \"Lab notes\"" + lost},
      {"a table", "PWPR      cells.csv", "cells.csv", "Cell,a,b,c\n4.913,4.913,5.405\n",
       "cells.csv: line 2 \"4.913,4.913,5.405\"" + lost},
      {"a note with a scale line", "PWPR      fit.txt", "fit.txt", "Note on the fit\nscal\t0.0045\n",
       "fit.txt: line 1 \"Note on the fit\"" + lost},
      {"a comment the project lacks at the default name", "", "%quartz.par", "! my hand edit\r\n" + example,
       "%quartz.par: line 1 \"! my hand edit\"" + lost},
      {"more lines than a project holds", "", "%quartz.par", long_file,
       "%quartz.par: holds more than the 1999 lines of a project before its end line; name a new file or remove it"},
      {"more bytes than a record file holds", "", "%quartz.par", large_file,
       "%quartz.par: is larger than the 599999 bytes of a record file; name a new file or remove it"},
      // This project's own working copy: a copy of it, then what its run wrote.
      {"at the default name", "", "%quartz.par", "", ""},
      {"at the default name, PWPR blank", "PWPR", "%quartz.par", "", ""},
      {"at a name of its own", "PWPR      work.par", "work.par", "", ""},
      {"in a subfolder, keyword in lower case", "pwpr,sub/work.par", "sub/work.par", "", ""},
      // A PWPR record after the end line is not read: the copy is still this project's own.
      {"a PWPR line after the end line", "", "%quartz.par", example + "PWPR      other.par\r\n", ""},
      // Prose that begins with the keyword is not read either.
      {"a prose line that begins with pwpr", "pwpr was other.par until May", "%quartz.par", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(project);
    fs::create_directories(project / "sub");
    CopyExample(c.record.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.record}, project);
    const std::string rec = ReadFileBytes(project / "quartz.rec");
    ASSERT_TRUE(WriteFileBytes(project / c.target, c.bytes.empty() ? rec : c.bytes));
    // Run from outside the project's folder: every name is placed in it.
    const std::string before = test::DirectoryListing(dir_.path()) + test::DirectoryListing(project) +
                               test::DirectoryListing(project / "sub");
    std::string first_written;
    for (int run = 1; run <= 2; ++run) {
      console_.Clear();
      if (!c.line.empty()) {
        EXPECT_EQ(RunEngine(0, Path("project/quartz.rec")), 1);
        EXPECT_NE(console_.Text().find(" Output file refused: PWPR " + c.line + "\n"), std::string::npos)
            << console_.Text();
        EXPECT_EQ(ReadFileBytes(project / c.target), c.bytes);
        EXPECT_EQ(test::DirectoryListing(dir_.path()) + test::DirectoryListing(project) +
                      test::DirectoryListing(project / "sub"),
                  before);
      } else {
        // Run twice: the second run replaces the working copy the first wrote, with the same.
        ASSERT_EQ(RunEngine(0, Path("project/quartz.rec")), 0) << run << console_.Text();
        const std::string written = ReadFileBytes(project / c.target);
        EXPECT_NE(written.find("RVAL"), std::string::npos) << run;
        if (run == 1) first_written = written;
        EXPECT_EQ(written, first_written) << run;
      }
      EXPECT_EQ(ReadFileBytes(project / "quartz.rec"), rec);
    }
  }
  // A line the project holds only after its end line does not reach its run's working copy: a
  // working copy that holds it before its end line would lose it.
  fs::remove_all(project);
  fs::create_directories(project);
  CopyExample({}, project);
  const std::string project_bytes = ReadFileBytes(project / "quartz.rec") + "Notes after the end\r\n";
  ASSERT_TRUE(WriteFileBytes(project / "quartz.rec", project_bytes));
  const std::string copy = with("Notes after the end");
  ASSERT_TRUE(WriteFileBytes(project / "%quartz.par", copy));
  const auto line = std::count(copy.begin(), copy.begin() + static_cast<long>(copy.find("Notes after")), '\n') + 1;
  console_.Clear();
  EXPECT_EQ(RunEngine(0, Path("project/quartz.rec")), 1);
  EXPECT_NE(console_.Text().find(" Output file refused: PWPR %quartz.par: line " + std::to_string(line) +
                                 " \"Notes after the end\"" + lost + "\n"),
            std::string::npos)
      << console_.Text();
  EXPECT_EQ(ReadFileBytes(project / "%quartz.par"), copy);
  // A link at the default name leads into another project's file: followed only to a working
  // copy, never to a project file.
  fs::remove_all(project);
  fs::create_directories(project);
  CopyExample({}, project);
  ASSERT_TRUE(WriteFileBytes(project / "other.rec", example));
  fs::create_symlink("other.rec", project / "%quartz.par");
  console_.Clear();
  EXPECT_EQ(RunEngine(0, Path("project/quartz.rec")), 1);
  EXPECT_NE(console_.Text().find(" Output file refused: PWPR %quartz.par: " + another + "\n"), std::string::npos)
      << console_.Text();
  EXPECT_EQ(ReadFileBytes(project / "other.rec"), example);
}

// The last agreement line of a listing.
std::string FinalAgreement(const fs::path& listing) {
  const std::vector<std::string> lines = FileLines(listing);
  const auto agreement =
      std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return l.find(" Rp =") == 0; });
  return agreement == lines.rend() ? std::string() : *agreement;
}

// Lines of a project that are not records (comments, prose, a byte-order mark, a line of any
// length, prose that begins with a keyword) are carried whole, byte for byte, and never read: the
// run refines as the plain project does, runs again from its own working copy, and a list's
// update and a chained run bring the refined records into the project file beside them.
TEST_F(ExampleRunTest, ProjectLinesThatAreNotRecordsRunAgainAndStay) {
  const std::string example = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.rec");
  const std::string title = std::string(TrimRight(example.substr(0, example.find('\r'))));
  const std::vector<std::string> prose = {
      "! sample: quartz sand, ground 10 min in agate, sieved below 45 um; see lab book p.12",
      // 78 characters, 88 bytes of UTF-8.
      "! \xC2\xB5m-sized grains, \xC3\xA9tal\xC3\xA9" "es \xC3\xA0 sec; d = 3.34 \xC3\x85; "
      "\xC2\xB1 0.01 \xC3\x85 \xE2\x80\x94 run 3 sieved twice \xC2\xB0" "C",
      "Cell from indexing run 3, see lab book",
      "Scale factor checked by hand against run 12",
      "Cell volume matches the literature",
      "Bkgr is flat above 60 degrees",
      "Beta version of the sample holder",
      "Wavelength checked with the Si standard",
  };
  std::string all_prose;
  for (const std::string& line : prose) all_prose += line + "\r\n";
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // lines that must stay
  } cases[] = {
      {"a comment", "! refined on the lab machine\r\n" + example, {"! refined on the lab machine"}},
      {"a hash comment", "# second sample\r\n" + example, {"# second sample"}},
      {"a line beginning with a blank", "   measured twice\r\n" + example, {"   measured twice"}},
      {"a byte-order mark", "\xEF\xBB\xBF" + example, {"\xEF\xBB\xBF" + example.substr(0, example.find('\r'))}},
      {"prose", "Notes: second sample, keep this\r\n" + example, {"Notes: second sample, keep this"}},
      {"long lines and prose that begins with a keyword", title + "\r\n" + all_prose + example.substr(example.find('\n') + 1),
       prose},
  };
  const fs::path project = dir_ / "project";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::current_path(dir_.path());
    fs::remove_all(project);
    fs::create_directories(project);
    CopyExample({}, project);
    ASSERT_TRUE(WriteFileBytes(project / "quartz.rec", c.bytes));
    fs::current_path(project);
    const auto holds_lines = [&](const fs::path& file) {
      const std::string bytes = ReadFileBytes(file);
      for (const std::string& line : c.lines) {
        if (bytes.find(line + "\r\n") == std::string::npos) return testing::AssertionFailure() << "lost: " << line;
      }
      return testing::AssertionSuccess();
    };
    for (int run = 1; run <= 2; ++run) {
      console_.Clear();
      ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << run << console_.Text();
      EXPECT_TRUE(holds_lines(project / "%quartz.par")) << run;
      if (run == 1) {
        EXPECT_EQ(FinalAgreement(project / "%quartz.out"), " Rp =  5.54   Rwp =  7.31  CHI2 =  1.03   Rp (-Background) = 22.99");
      }
    }
    // A list updates the project file with its working copy; a chained run of it and a copy.
    for (const char* batch : {"l.mlt", "c.exp"}) {
      ASSERT_TRUE(WriteFileBytes(project / batch, std::string(batch) == "l.mlt" ? "quartz\r\n" : "quartz\r\n\r\nnext\r\n"));
      console_.Clear();
      console_.AddInput("A");
      ASSERT_EQ(RunEngine(0, Path(batch)), 0) << batch << console_.Text();
      EXPECT_NE(console_.Text().find("quartz.rec updated"), std::string::npos) << batch << console_.Text();
      EXPECT_TRUE(holds_lines(project / "quartz.rec")) << batch;
      EXPECT_EQ(ReadFileBytes(project / "quartz.rec").find("CELL      4.9120  4.9120  5.4040"), std::string::npos)
          << "the refined cell reached the project file";
    }
    EXPECT_TRUE(holds_lines(project / "next.rec"));
  }
}

// A line that holds a keyword followed by a blank but is not laid out as a record is never read:
// the run names it on the console and in the listing and goes on, and when the record is then
// missing, the message of the missing record names that line and why. A record that does not read
// is named with its line number, keyword and line.
TEST_F(ExampleRunTest, LinesNotReadAsRecordsAreNamed) {
  const std::string xyz_2 =
      " atom 2 of phase 1 has no XYZ record: PHNA counts 2 atoms in phase 1, and the project holds 1 XYZ record, read "
      "for the atom before it";
  const auto note = [](int line, const std::string& text, const std::string& why) {
    return " line " + std::to_string(line) + " \"" + text + "\" " +
           (why.empty() ? "is not read as a record: its data begin before column 11" : why);
  };
  const struct {
    const char* replaced;  // the start of the example's line that is replaced
    std::string typed;
    int line;              // its line number
    int status;
    std::vector<std::string> last;  // the last console lines of a failed run
    std::string why = {};           // the note's reason when the data do not begin early
  } cases[] = {
      // Codewords typed from column 6 are read as today, with the label "81 0", and named; a
      // keyword behind a byte-order mark (two files joined) is prose, and named.
      {"CXYZ      81", "CXYZ 81 0 0 0 0", 22, 0, {},
       "is read with the atom label \"81 0\" in columns 6-9: its codewords begin in column 11"},
      {"CBKG ", "\xEF\xBB\xBF" "CBKG      51 61 71 0 0", 12, 0, {},
       "is not read as a record: a byte-order mark stands before its keyword"},
      // Data from column 6: named, and the run goes on (with another model).
      {"CBKG ", "CBKG 51 61 71 0 0", 12, 0, {}},
      {"CZET ", "CZET 41 0", 10, 0, {}},
      {"CXYZ      91", "CXYZ 91 101 111 0 0", 23, 0, {}},
      {"CSCA ", "CSCA 11", 24, 0, {}},
      {"HWTH ", "HWTH 0.03 -0.01 0.012", 19, 0, {}},
      {"CCEL ", "CCEL 21 0 31", 25, 0, {}},
      {"CHWT ", "CHWT 0 0 121", 26, 0, {}},
      {"CPKS ", "CPKS 131", 27, 0, {}},
      // A required record so laid out: its message names the line.
      {"CELL ", "CELL 4.9120 4.9120 5.4040 90 90 120", 20, 1,
       {" CELL record missing", " phase 1 has no CELL record: JOBT counts 1 phase, and the project holds none"}},
      {"SCAL ", "SCAL 0.0045", 18, 1,
       {"Missing scale factor for TRVPAR", " No SCAL record in quartz.rec in " + fs::current_path().string() +
                                               ": a run needs the scale factor of phase 1"}},
      {"PWDT ", "PWDT quartz.xy", 2, 1, {" Error opening xy data file: no file is named"}},
      {"FRMT ", "FRMT     5       1.0", 3, 1,
       {" Less than two data points in the refinement range",
        " line 8, RELX: \"RELX         20 0.05    1    1    1    1      15.0      0.02      90.0\": the refinement range "
        "(fields 7 and 9) runs from 15.0 to 90.0, less than the pattern's step of 192, and holds one point at most; "
        "give an end (field 9) at least a step above the start"}},
      {"XYZ       Si", "XYZ,Si,14,0.4650,0.0,0.166667,1.0,0.60,2,0,0,0", 16, 1, {" XYZ record missing", xyz_2}},
      {"XYZ       Si", "XYZ\tSi    14  0.4650   0.0      0.166667 1.0  0.60   2  0  0  0", 16, 1,
       {" XYZ record missing", xyz_2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    CopyExampleWithLine(c.replaced, c.typed);
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), c.status) << console_.Text();
    auto lines = console_.Lines();
    const std::string named = note(c.line, c.typed, c.why);
    EXPECT_NE(std::find(lines.begin(), lines.end(), named), lines.end()) << console_.Text();
    if (c.status == 0) {
      const auto listing = FileLines(dir_ / "%quartz.out");
      EXPECT_NE(std::find(listing.begin(), listing.end(), named), listing.end());
      continue;
    }
    std::vector<std::string> last = c.last;
    last.push_back(named);
    while (!lines.empty() && TrimRight(lines.back()).empty()) lines.pop_back();
    ASSERT_GE(lines.size(), last.size()) << console_.Text();
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(last.size()), lines.end()), last)
        << console_.Text();
  }
  // A record that does not read.
  CopyExampleWithLine("CELL ", "CELL      4.9120  4.9120  5.4O40  90  90  120");
  console_.Clear();
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
  const auto lines = console_.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{" Error reading 4.9120  4.9120  5.4O40  90  90  120",
                                      " line 20, CELL: \"CELL      4.9120  4.9120  5.4O40  90  90  120\": "
                                      "\"5.4O40\" (column 27) in field 3 is not a number"}))
      << console_.Text();
}

// A failed run writes its listing whole, never empty: what it listed, then the console lines the
// listing does not hold (the notes on the project's lines and the error), after the banner line
// when it had listed nothing; the next run replaces it as any listing.
TEST_F(ExampleRunTest, FailedRunAfterAGoodOneListsItsNotesAndItsError) {
  CopyExample();
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const std::string example = ReadFileBytes(dir_ / "quartz.rec");
  const std::string jobt = "JOBT 0 1 1 -1 0 0 0 1";
  const std::string note = " line 4 \"" + jobt + "\" is not read as a record: its data begin before column 11";
  const struct {
    const char* name;
    std::string replaced;
    std::string typed;
    std::vector<std::string> last;  // the last lines of the console and of the listing
    long notes;                     // the note's lines in the listing
  } cases[] = {
      {"data from column 6 in the job record", "JOBT          0    1    1   -1    0    0    0    1", jobt,
       {" JOBT record missing", note}, 2},
      {"a missing pattern file", "PWDT      quartz.xy", "PWDT      nothere.xy",
       {" Error opening xy data file nothere.xy in " + fs::current_path().string() + ": there is no such file"}, 0},
      {"a folder for the pattern file", "PWDT      quartz.xy", "PWDT      scans",
       {" Error opening xy data file scans in " + fs::current_path().string() + ": it is a folder"}, 0},
  };
  fs::create_directory(dir_ / "scans");

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rec = example;
    rec.replace(rec.find(c.replaced), c.replaced.size(), c.typed);
    Write("quartz.rec", rec);
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1) << console_.Text();
    const auto listing = FileLines(dir_ / "%quartz.out");
    ASSERT_GE(listing.size(), c.last.size() + 1);
    EXPECT_EQ(listing.front(), kListingBannerLine);
    const auto n = static_cast<std::ptrdiff_t>(c.last.size());
    EXPECT_EQ(std::vector<std::string>(listing.end() - n, listing.end()), c.last);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), note), c.notes);
    auto lines = console_.Lines();
    while (!lines.empty() && TrimRight(lines.back()).empty()) lines.pop_back();
    ASSERT_GE(lines.size(), c.last.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - n, lines.end()), c.last);
  }
  // A warning of the pattern reader, written before the cycles' lines, is in the listing of a
  // run that stops in its cycles.
  {
    std::vector<std::string> lines = FileLines(dir_ / "quartz.xy");
    ASSERT_GE(lines.size(), 700u);
    lines[699] = "  28.980 nan";
    std::string cut;
    for (const std::string& line : lines) cut += line + "\n";
    Write("cut.xy", cut);
    std::string rec = example;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"PWDT      quartz.xy", "PWDT      cut.xy"},
                                   {"SCAL      0.0045", "SCAL      1e20  "}}) {
      ReplaceFirst(rec, from, to);
    }
    Write("quartz.rec", rec);
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
    const auto listing = FileLines(dir_ / "%quartz.out");
    const std::string warning = " Warning: xy data file cut.xy in " + fs::current_path().string() +
                                ", line 700 \"  28.980 nan\", does not read as numbers; 1 such line skipped";
    EXPECT_NE(std::find(listing.begin(), listing.end(), warning), listing.end()) << warning;
  }
  // In debug mode the milestone line comes first, and the notes follow it all the same.
  std::string rec = example;
  rec.replace(rec.find(cases[0].replaced), cases[0].replaced.size(), jobt);
  Write("quartz.rec", rec);
  EXPECT_EQ(RunEngine(1, Path("quartz.rec")), 1);
  g_engine_debug_flag.debug_mode = 0;
  const auto debug_listing = FileLines(dir_ / "%quartz.out");
  ASSERT_FALSE(debug_listing.empty());
  EXPECT_EQ(debug_listing.front(), kListingOpenedLine);
  EXPECT_EQ(std::count(debug_listing.begin(), debug_listing.end(), note), 2);

  Write("quartz.rec", example);
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  EXPECT_EQ(FinalAgreement(dir_ / "%quartz.out"), " Rp =  5.54   Rwp =  7.31  CHI2 =  1.03   Rp (-Background) = 22.99");
}

// A record the run does not read (beyond its phase's atom count, beyond JOBT's phase count, a
// second one of a kind read once, one the controls do not ask for), or reads but does not write
// back (switched off), stands as it stood, 80 columns and CR LF, through the cycles' rewrites
// and into the working copy, after every record the run writes of its keyword; a list update, a
// chained run and an edit run carry it on. The run names it once on the console and once in the
// listing. The rows that share a change of the example run together in one project; the batches
// run the project of the rows without a change.
TEST_F(ExampleRunTest, RecordsTheRunDoesNotReadStayAndAreNamed) {
  const std::string jobt = "JOBT          0    1    1   -1    0    0    0    1";
  const std::string no_background = "JOBT          0    1    1    1    0    0    0    1";
  const std::string relx = "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0";
  const std::string few_cycles = "RELX          2 0.05    1    1    1    1      15.0      0.02      40.0";
  // The project's second phase (its PHTI and PHNA below) counts one atom: the third atom is
  // that phase's, which JOBT does not count.
  const std::string phases = "JOBT counts 1 phase";
  // The changes of the example that rows share: none, the wavelength from WAVE, no background
  // model.
  const std::vector<std::vector<std::pair<std::string, std::string>>> changes = {
      {},
      {{"ELAM      1.5406", "CWAV      -41\r\nELAM      1.5406"}},
      {{jobt, no_background}, {"CBKG      51  61  71  0  0", "CBKG       0   0   0  0  0"}},
  };
  const struct {
    const char* kind;
    int change;                       // the change of the example (changes)
    std::vector<std::string> extra;   // lines added before END
    std::string kept;                 // the line that stays
    std::string why;                  // its note; none when empty
  } cases[] = {
      {"XYZ beyond the atom count", 0, {"XYZ       Ge    32  0.1 0.2 0.3 1.0 0.5   1  0  0  0"},
       "XYZ       Ge    32  0.1 0.2 0.3 1.0 0.5   1  0  0  0", "is not read: " + phases},
      {"BETA beyond the atom count", 0,
       {"BETA      Si        0.0 0.0 0.0 0.0 0.0 0.0", "BETA      O         0.0 0.0 0.0 0.0 0.0 0.0",
        "BETA      Ge        0.001"},
       "BETA      Ge        0.001", "is not read: " + phases},
      {"BISO beyond the atom count", 0, {"BISO      Si        0.60", "BISO      O         1.00", "BISO      Ge        0.5"},
       "BISO      Ge        0.5", "is not read: " + phases},
      {"CXYZ beyond the atom count", 0, {"CXYZ      0  0  0  0  1"}, "CXYZ      0  0  0  0  1", "is not read: " + phases},
      {"CBET beyond the atom count", 0, {"CBET      0 0 0 0 0 0", "CBET      0 0 0 0 0 0 ", "CBET      0 0 0 0 0 1"},
       "CBET      0 0 0 0 0 1", "is not read: " + phases},
      {"SDBI", 0, {"SDBI      Si        0.01"}, "SDBI      Si        0.01",
       "is not read: the run neither reads nor writes SDBI"},
      {"PHTI of a second phase", 0, {"PHTI      Cristobalite"}, "PHTI      Cristobalite", "is not read: " + phases},
      {"PHNA of a second phase", 0, {"PHNA          1"}, "PHNA          1", "is not read: " + phases},
      {"SPGR of a second phase", 0, {"SPGR      F d -3 m"}, "SPGR      F d -3 m", "is not read: " + phases},
      {"SCAL of a second phase", 0, {"SCAL      0.0012"}, "SCAL      0.0012", "is not read: " + phases},
      {"CELL of a second phase", 0, {"CELL      7.1     7.1     7.1     90 90 90"},
       "CELL      7.1     7.1     7.1     90 90 90", "is not read: " + phases},
      {"HWTH of a second phase", 0, {"HWTH      0.02  0.0  0.011"}, "HWTH      0.02  0.0  0.011",
       "is not read: " + phases},
      {"PKSH of a second phase", 0, {"PKSH      0.4  0.0"}, "PKSH      0.4  0.0", "is not read: " + phases},
      {"ASYM of a second phase", 0, {"ASYM      1.0 0.0 1.0", "ASYM      1.0 0.1 1.0"}, "ASYM      1.0 0.1 1.0",
       "is not read: " + phases},
      {"STSZ of a second phase", 0, {"STSZ      0.0 0.0", "STSZ      0.1 0.0"}, "STSZ      0.1 0.0",
       "is not read: " + phases},
      {"CSCA of a second phase", 0, {"CSCA      141"}, "CSCA      141", "is not read: " + phases},
      {"CCEL of a second phase", 0, {"CCEL      151"}, "CCEL      151", "is not read: " + phases},
      {"CHWT of a second phase", 0, {"CHWT      0 0 161"}, "CHWT      0 0 161", "is not read: " + phases},
      {"CPKS of a second phase", 0, {"CPKS      171"}, "CPKS      171", "is not read: " + phases},
      {"CASY of a second phase", 0, {"CASY      0 0 0", "CASY      0 181 0"}, "CASY      0 181 0",
       "is not read: " + phases},
      {"CSTS of a second phase", 0, {"CSTS      0 0", "CSTS      191 0"}, "CSTS      191 0", "is not read: " + phases},
      {"a second TITL", 0, {"TITL      Quartz, second title"}, "TITL      Quartz, second title",
       "is not read: only the first TITL record is read"},
      {"a second JOBT", 0, {"JOBT          2    1    1   -1"}, "JOBT          2    1    1   -1",
       "is not read: only the first JOBT record is read"},
      {"a second PWDT", 0, {"PWDT      other.xy"}, "PWDT      other.xy", "is not read: only the first PWDT record is read"},
      {"a second ELAM", 0, {"ELAM      1.7890"}, "ELAM      1.7890", "is not read: only the first ELAM record is read"},
      {"a second RLIM", 0, {"RLIM      10.0 0.8"}, "RLIM      10.0 0.8", "is not read: only the first RLIM record is read"},
      {"a second ZETT", 0, {"ZETT      0.5"}, "ZETT      0.5", "is not read: only the first ZETT record is read"},
      {"a second CZET", 0, {"CZET      0  0"}, "CZET      0  0", "is not read: only the first CZET record is read"},
      {"a second AXID", 0, {"AXID      0.01 0.01", "AXID      0.02 0.02"}, "AXID      0.02 0.02",
       "is not read: only the first AXID record is read"},
      {"a second CRYS", 0, {"CRYS      20.0      30.0", "CRYS      25.0      35.0"}, "CRYS      25.0      35.0",
       "is not read: only the first CRYS record is read"},
      // The wavelength record CWAV does not choose: written by an editor whatever CWAV says.
      {"WAVE without CWAV", 0, {"WAVE      1.5406"}, "WAVE      1.5406", ""},
      {"EXRG beyond JOBT's count", 0, {"EXRG      20.0      21.0"}, "EXRG      20.0      21.0",
       "is not read: JOBT counts 0 excluded regions"},
      {"SPLC without ICLT", 0, {"SPLC      20.0      20.01"}, "SPLC      20.0      20.01",
       "is not read: ICLT asks for no such calibration"},
      {"ANOM with the built-in table", 0, {"ANOM      Si        0.25 0.33"}, "ANOM      Si        0.25 0.33",
       "is not read: the run does not ask for it"},
      {"CRES without WRES", 0, {"CRES      Si        1.0       1.61"}, "CRES      Si        1.0       1.61",
       "is not read: the run does not ask for it"},
      {"ELAM with CWAV", 1, {"WAVE      1.5406"}, "ELAM      1.5406    1.5444    0.5", ""},
      // The fixed background of a positive background type, read and kept.
      {"BKGR under a fixed background", 2, {}, "BKGR      120.0  0.0  0.0  0.0  0.0", ""},
      {"SDBK under a fixed background", 2, {"SDBK      0.2 0.4 0.3 0.0 0.0"}, "SDBK      0.2 0.4 0.3 0.0 0.0",
       "is not read: the background is not refined under a positive JOBT background type"},
      // The neutral CRYS of the Auxiliaries editor.
      {"CRYS without a range", 2, {"CRYS      0.0       0.0"}, "CRYS      0.0       0.0", ""},
  };
  const auto padded = [](const std::string& line) { return line + std::string(80 - line.size(), ' ') + "\r\n"; };
  const std::string example = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.rec");
  // The rows of one change, in one project.
  for (int change = 0; change < static_cast<int>(changes.size()); ++change) {
    SCOPED_TRACE(change);
    for (const std::string name : {"quartz.rec", "%quartz.par", "next.rec", "%next.par"}) fs::remove(dir_ / name);
    std::string rec = example;
    ReplaceFirst(rec, relx, few_cycles);
    for (const auto& [from, to] : changes[static_cast<std::size_t>(change)]) ReplaceFirst(rec, from, to);
    std::string extra;
    for (const auto& c : cases) {
      if (c.change != change) continue;
      for (const std::string& line : c.extra) extra += padded(line);
    }
    rec.insert(rec.find("END"), extra);
    Write("quartz.rec", rec);
    fs::copy_file(DataPath("../../examples/quartz") / "quartz.xy", dir_ / "quartz.xy", fs::copy_options::overwrite_existing);

    // Its line in the project, and where it stands in a record file after every record of its
    // keyword that is not one of the lines kept.
    const auto stands = [&](const fs::path& file, const std::string& kept) {
      const std::string bytes = ReadFileBytes(file);
      const std::size_t at = bytes.find(padded(kept));
      if (at == std::string::npos) return testing::AssertionFailure() << "lost from " << file;
      if (bytes.find(padded(kept), at + 1) != std::string::npos) return testing::AssertionFailure() << "twice in " << file;
      const std::string keyword = "\n" + kept.substr(0, 4);
      for (std::size_t other = bytes.find(keyword, at); other != std::string::npos; other = bytes.find(keyword, other + 1)) {
        const std::string line = bytes.substr(other + 1, bytes.find('\r', other) - other - 1);
        const bool also_kept = std::any_of(std::begin(cases), std::end(cases),
                                           [&](const auto& c) { return padded(c.kept) == line + "\r\n"; });
        if (!also_kept) return testing::AssertionFailure() << "\"" << line << "\" follows it in " << file;
      }
      return testing::AssertionSuccess();
    };
    console_.Clear();
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    const std::vector<std::string> said = console_.Lines();
    const std::vector<std::string> listed = FileLines(dir_ / "%quartz.out");
    for (const auto& c : cases) {
      if (c.change != change) continue;
      SCOPED_TRACE(c.kind);
      const std::size_t at = rec.find(padded(c.kept));
      ASSERT_NE(at, std::string::npos);
      const int number = static_cast<int>(std::count(rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
      const std::string named = " line " + std::to_string(number) + " \"" + c.kept + "\" ";
      const std::string note = named + c.why + "; kept as it is";
      if (c.why.empty()) {
        const auto names = [&](const std::string& l) { return l.starts_with(named); };
        EXPECT_EQ(std::count_if(said.begin(), said.end(), names), 0) << console_.Text();
        EXPECT_EQ(std::count_if(listed.begin(), listed.end(), names), 0);
      } else {
        EXPECT_EQ(std::count(said.begin(), said.end(), note), 1) << note << "\n" << console_.Text();
        EXPECT_EQ(std::count(listed.begin(), listed.end(), std::string(TrimRight(note))), 1) << note;
      }
      EXPECT_TRUE(stands(dir_ / "%quartz.par", c.kept));
    }
    // A list's update, a chained run and an edit run, of the project of the most rows.
    if (change != 0) continue;
    const struct {
      const char* batch;
      std::string text;
      const char* file;
    } batches[] = {{"l.mlt", "quartz\r\n", "quartz.rec"},
                   {"c.exp", "quartz\r\n\r\nnext\r\n", "next.rec"},
                   {"e.edt", "quartz\r\nUTPT         10   80\r\n\r\n", "quartz.rec"}};
    for (const auto& b : batches) {
      SCOPED_TRACE(b.batch);
      Write(b.batch, b.text);
      console_.Clear();
      console_.AddInput("A");
      ASSERT_EQ(RunEngine(0, Path(b.batch)), 0) << console_.Text();
      for (const auto& c : cases) {
        if (c.change == change) {
          EXPECT_TRUE(stands(dir_ / b.file, c.kept)) << c.kind;
        }
      }
    }
  }
  // A comparison refines nothing: the codewords it does not read are not named.
  std::string rec = example;
  rec.replace(rec.find(jobt), jobt.size(), "JOBT          4    1    1   -1    0    0    0    1");
  rec.replace(rec.find(relx), relx.size(), few_cycles);
  Write("quartz.rec", rec);
  console_.Clear();
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  EXPECT_EQ(console_.Text().find("kept as it is"), std::string::npos) << console_.Text();
}

// A line the run reads otherwise than it stands (an XYZ label run into its atom type, a POLY value
// without a decimal point) is named once on the console and once in the listing, and the run goes
// on; the rest of the example draws no note.
TEST_F(ExampleRunTest, LinesReadOtherwiseThanTheyStandAreNamedOnce) {
  const std::string xyz = "XYZ       Si 14  0.4650   0.0      0.166667 1.0  0.60   2  0  0  0";
  const struct {
    const char* replaced;  // the start of the example's line that is replaced
    std::string typed;
    std::string note;
  } cases[] = {
      {"XYZ       Si", xyz,
       " line 16 \"" + xyz + "\" is read with the label \"Si 1\" and the atom type 4, which begins in column 15"},
      // The step written without a decimal point reads as the pattern's own 0.02.
      {"END", "ICLT          1\r\nPOLY      15.0 200000\r\nEND",
       " line 29 \"POLY      15.0 200000\": \"200000\" has no decimal point and is read as 0.02"},
  };
  const auto notes = [](const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [](const std::string& line) { return line.starts_with(" line "); });
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    CopyExampleWithLine(c.replaced, c.typed);
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    EXPECT_EQ(notes(console_.Lines()), std::vector{c.note}) << console_.Text();
    EXPECT_EQ(notes(FileLines(dir_ / "%quartz.out")), std::vector{c.note});
  }
}

// Every kind of record the run reads once, from the table of record kinds: a second record of
// each kind the example holds stays byte for byte, past column 80 too, through a run and a
// list update, and is named once, as not read.
TEST_F(ExampleRunTest, ASecondRecordOfEachKindReadOnceStaysAndIsNamed) {
  std::string rec = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.rec");
  const std::string relx = "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0";
  ASSERT_NE(rec.find(relx), std::string::npos);
  rec.replace(rec.find(relx), relx.size(), "RELX          2 0.05    1    1    1    1      15.0      0.02      40.0");
  std::vector<std::pair<std::string, std::string>> seconds;  // keyword, line
  for (const RecordKind& kind : kRecordKinds) {
    if (kind.scope != RecordScope::kProject || kind.reads != RunReads::kFirst) continue;
    const std::string keyword(kind.keyword);
    const std::size_t at = rec.starts_with(keyword) ? 0 : rec.find("\n" + keyword);
    if (at == std::string::npos) continue;
    const std::size_t start = at == 0 ? 0 : at + 1;
    const std::string first(TrimRight(rec.substr(start, rec.find('\r', start) - start)));
    seconds.emplace_back(TrimRight(keyword), first + "   ! second record, kept whole past column 80");
  }
  ASSERT_GE(seconds.size(), 10u);
  std::string extra;
  for (const auto& [keyword, line] : seconds) extra += line + "\r\n";
  rec.insert(rec.find("END"), extra);
  Write("quartz.rec", rec);
  fs::copy_file(DataPath("../../examples/quartz") / "quartz.xy", dir_ / "quartz.xy", fs::copy_options::overwrite_existing);
  // A line shorter than a record is written out to its 80 columns.
  const auto once = [](const fs::path& file, std::string line) {
    if (line.size() < 80) line.resize(80, ' ');
    const std::string bytes = ReadFileBytes(file);
    const std::size_t at = bytes.find("\n" + line + "\r\n");
    return at != std::string::npos && bytes.find("\n" + line + "\r\n", at + 1) == std::string::npos;
  };
  console_.Clear();
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const std::vector<std::string> said = console_.Lines();
  for (const auto& [keyword, line] : seconds) {
    SCOPED_TRACE(line);
    const std::size_t at = rec.find("\n" + line + "\r\n");
    ASSERT_NE(at, std::string::npos);
    const int number = static_cast<int>(std::count(rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 2;
    // The note quotes the record's 80 columns.
    const std::string note = " line " + std::to_string(number) + " \"" + std::string(TrimRight(line.substr(0, 80))) +
                             "\" is not read: only the first " + keyword + " record is read; kept as it is";
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [&](const std::string& l) { return l.starts_with(" line " + std::to_string(number) + " "); }),
              1)
        << console_.Text();
    EXPECT_EQ(std::count(said.begin(), said.end(), note), 1) << note << "\n" << console_.Text();
    EXPECT_TRUE(once(dir_ / "%quartz.par", line));
  }
  Write("l.mlt", "quartz\r\n");
  console_.Clear();
  console_.AddInput("A");
  ASSERT_EQ(RunEngine(0, Path("l.mlt")), 0) << console_.Text();
  for (const auto& [keyword, line] : seconds) EXPECT_TRUE(once(dir_ / "quartz.rec", line)) << line;
}

// Each line below draws its one true note, or none, on the console and in the listing; a run that
// stops says why on the console, and its listing holds the same lines.
TEST_F(ExampleRunTest, EachLineDrawsOneTrueNoteAndEveryStopIsOnTheConsole) {
  const std::string fixed_background = "JOBT          0    1    1    1    0    0    0    1";
  const std::string nul_scale("SCAL      0.0\0" "45", 16);
  const std::string xyz_o = "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0";
  const std::string reversed = "RELX         20 0.05    1    1    1    1      90.0      0.02      15.0";
  const std::string refinement_stopped =
      " Refinement stopped: the calculated pattern does not change with the parameters above, and no shift can be "
      "solved for them";
  const std::string zero_scale =
      ": the scale of phase 1 is 0 (field 1): the phase adds nothing to the pattern, so none of its values can be "
      "refined; give the phase a scale above 0";
  const struct {
    const char* replaced;  // the start of the example's line that is replaced
    std::string typed;
    int status;
    std::vector<std::string> lines;  // the notes (" line ...") and the stop reasons, in order
    std::string codewords = {};      // in place of the example's CBKG line, when given
  } cases[] = {
      // A positive background type: BKGR is the fixed background, read and kept without a note.
      {"JOBT", fixed_background, 0, {}, "CBKG      0  0  0  0  0"},
      {"JOBT", fixed_background, 1,
       {" line 12, CBKG: \"CBKG      51  61  71  0  0\": codeword 51 (field 1) refines a background coefficient, but "
        "the background is not refined under a positive background type (JOBT field 4 is 1); set the CBKG codewords "
        "to 0"}},
      // Records the editors write in their neutral form.
      {"CZET", "CZET      41  0\r\nCWAV           0.000\r\nWAVE        1.540600  0.000000", 0, {}},
      {"END", "CRYS            0.00      0.00      0.00\r\nEND", 0, {}},
      // Cell codewords the Laue class does not take: a tied term under its leader's codeword
      // draws nothing; one under another codeword, or a term the class holds at 0, is named.
      {"CCEL", "CCEL      21  21  31  0  0  21", 0, {}},
      {"CCEL", "CCEL      21  22  31  51", 0,
       {" line 25 \"CCEL      21  22  31  51\" is read in part for the cell of P 32 2 1: codeword 22 of value 2 is "
        "not taken, value 2 follows value 1 (codeword 21); codeword 51 of value 4 is not taken, that cell holds "
        "value 4 at 0"}},
      // A coordinate tied by its site codes under another parameter than the coordinate it
      // follows: its codeword is not taken, and the parameter it alone names is not counted.
      {"XYZ       O", "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   2  2  2  0", 0,
       {" line 23 \"CXYZ      91  101  111  0  0\" is read in part: its y codeword 101 (field 2) is not taken, y "
        "follows x (codeword 91) on the special position of atom O (site codes 2 2 2 0); kept as it is"}},
      // A bad cell, an unread space-group symbol, no polarisation at all.
      // Each cell value as typed, before the Laue class sets b := a and the angles.
      {"CELL", "CELL      4.9120  4.9120  -5.404  90  90  120", 1,
       {" Value out of range: -5.404",
        " line 20, CELL: \"CELL      4.9120  4.9120  -5.404  90  90  120\": the cell edge -5.404 (field 3) is outside "
        "its range, above 0"}},
      {"CELL", "CELL      0 0 0 90 90 120", 1,
       {" Value out of range: 0",
        " line 20, CELL: \"CELL      0 0 0 90 90 120\": the cell edge 0 (field 1) is outside its range, above 0"}},
      {"SPGR", "SPGR      Q 99 z", 1,
       {" *** WARNING  UNINTERPRETED SPACE GROUP SYMBOL Q", " *** WARNING  UNINTERPRETED SPACE GROUP SYMBOL 9",
        " *** WARNING  UNINTERPRETED SPACE GROUP SYMBOL 9", " *** WARNING  UNINTERPRETED SPACE GROUP SYMBOL Z",
        "Error K.GT.3", " line 15, SPGR: \"SPGR      Q 99 z\": no space group is read from this symbol"}},
      // Characters passed over, with a symbol left: the run goes on in the group it reads, named
      // after the console's warnings (which the listing of a run that ends well does not hold).
      {"SPGR", "SPGR      P 39z2 2 1", 0,
       {" line 15 \"SPGR      P 39z2 2 1\" is read as P 32 2 1: \"9\" and \"Z\" are no part of a space-group "
        "symbol and are passed over"}},
      // A required record of a phase or an atom that is missing names the phase or the atom.
      {"JOBT", "JOBT          0    1    2   -1    0    0    0    1", 1,
       {"PHNA record missing",
        " phase 2 has no PHNA record: JOBT counts 2 phases, and the project holds 1 PHNA record, read for the phase "
        "before it"}},
      {"PHNA", "PHNA          3", 1,
       {" XYZ record missing",
        " atom 3 of phase 1 has no XYZ record: PHNA counts 3 atoms in phase 1, and the project holds 2 XYZ records, "
        "read for the atoms before it"}},
      {"CELL", "! the cell to come", 1,
       {" CELL record missing", " phase 1 has no CELL record: JOBT counts 1 phase, and the project holds none"}},
      // A value the run does not take as written, or that does not read, with its record.
      {"FRMT", "FRMT         99       1.0", 1,
       {" Invalid file format selection",
        " line 3, FRMT: \"FRMT         99       1.0\": format 99 (field 1) is none of the formats 1-8"}},
      {"RELX", reversed, 1,
       {" Less than two data points in the refinement range",
        " line 8, RELX: \"" + reversed +
            "\": the refinement range (fields 7 and 9) runs from 90.0 down to 15.0, and no point lies in it"}},
      {"JOBT", "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      25 20", 0,
       {" line 5 \"EXRG      25 20\" excludes no point: its start 25 lies above its end 20"}},
      {"JOBT", "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      95.0 96.0", 0,
       {" line 5 \"EXRG      95.0 96.0\" excludes no point: it lies outside the pattern, which runs from 15 to 90"}},
      // Ranges, point steps and excluded regions that leave the pattern fewer than two points,
      // or none, name the record and the field that did it.
      {"RELX", "RELX         20 0.05    1    1    1    1      50.0      0.02      50.0", 1,
       {" Less than two data points in the refinement range",
        " line 8, RELX: \"RELX         20 0.05    1    1    1    1      50.0      0.02      50.0\": the refinement range "
        "(fields 7 and 9) runs from 50.0 to 50.0, less than the pattern's step of 0.02, and holds one point at most; "
        "give an end (field 9) at least a step above the start"}},
      // A run with data steps by the pattern's points, whatever RELX's step field holds.
      {"RELX", "RELX         20 0.05    1    1    1    1      50.0      0.0       50.0", 1,
       {" Less than two data points in the refinement range",
        " line 8, RELX: \"RELX         20 0.05    1    1    1    1      50.0      0.0       50.0\": the refinement range "
        "(fields 7 and 9) runs from 50.0 to 50.0, less than the pattern's step of 0.02, and holds one point at most; "
        "give an end (field 9) at least a step above the start"}},
      {"RELX", "RELX         20 0.05    1    1    1    1      50.0      0.001     50.01", 1,
       {" Less than two data points in the refinement range",
        " line 8, RELX: \"RELX         20 0.05    1    1    1    1      50.0      0.001     50.01\": the refinement "
        "range (fields 7 and 9) runs from 50.0 to 50.01, less than the pattern's step of 0.02, and holds one point at "
        "most; give an end (field 9) at least a step above the start"}},
      {"RELX", "RELX         20 0.05    1    1    1    1      50.01     0.02      50.03", 1,
       {" Less than two data points in the refinement range",
        " line 8, RELX: \"RELX         20 0.05    1    1    1    1      50.01     0.02      50.03\": the refinement "
        "range (fields 7 and 9) from 50.01 to 50.03 holds one of the pattern's points at most (they lie 0.02 apart); "
        "give a range that holds two of them at least"}},
      {"JOBT", "JOBT          0    1    1   -1    0    0    0 9999", 1,
       {" Less than two data points in the refinement range",
        " line 4, JOBT: \"JOBT          0    1    1   -1    0    0    0 9999\": a point step of 9999 (field 8) merges "
        "the 3751 points of the refinement range into one; give a step of at most 3750"}},
      {"JOBT", "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      10 100", 1,
       {" No point of the pattern is left: the excluded regions hold every point from 15 to 90 (a region holds each point it reaches within half a step of)",
        " line 5, EXRG: \"EXRG      10 100\": the excluded region from 10 to 100 (fields 1 and 2) holds the whole "
        "pattern; narrow it, or lower JOBT's count of excluded regions (field 5)"}},
      {"JOBT", "JOBT          0    1    1   -1    2    0    0    1\r\nEXRG      10 50\r\nEXRG      50 100", 1,
       {" No point of the pattern is left: the excluded regions hold every point from 15 to 90 (a region holds each point it reaches within half a step of)",
        " line 5, EXRG: \"EXRG      10 50\": the excluded region from 10 to 50 (fields 1 and 2) and the other regions "
        "named hold the whole pattern; narrow one of them",
        " line 6, EXRG: \"EXRG      50 100\": the excluded region from 50 to 100 (fields 1 and 2) and the other "
        "regions named hold the whole pattern; narrow one of them"}},
      {"END", "DAMP      -1e30\r\nEND", 0,
       {" line 28 \"DAMP      -1e30\" gives a damping of -1e30, below 1: the run damps with 1"}},
      {"UTPT", "UTPT      -9999   -5", 0,
       {" line 5 \"UTPT      -9999   -5\" lists one reflection in every 9999 of each phase (a negative field 1 is the "
        "step between those listed), and gives a correlation limit of -5 (field 2), outside 50-100: the run lists the "
        "correlations from 90 %"}},
      // A number its field splits gives other numbers than typed: refused.
      {"UTPT", "UTPT      -99999 -5", 1,
       {" Error reading -99999,-5",
        " line 5, UTPT: \"UTPT      -99999 -5\": \"-99999\" (column 11) runs past field 1 (5 columns), which reads "
        "\"-9999\", and the rest begins field 2"}},
      // What stands after a record's fields (after its last field, or from a word after its last
      // number) is a note: read, named with its own column and text.
      {"BKGR", "BKGR      120.000001  0.00000001  0.00000001  0.00000001  0.00000001    ! n", 0,
       {" line 11 \"BKGR      120.000001  0.00000001  0.00000001  0.00000001  0.00000001    ! n\" holds \"! n\" from "
        "column 73, after its fields; the run does not read it"}},
      {"UTPT", "UTPT      10 80                         listing", 0,
       {" line 5 \"UTPT      10 80                         listing\" holds \"listing\" from column 41, after its "
        "fields; the run does not read it"}},
      {"CBKG", "CBKG      51 61 71 0 0     bg", 0,
       {" line 12 \"CBKG      51 61 71 0 0     bg\" holds \"bg\" from column 28, after its fields; the run does not "
        "read it"}},
      {"PKSH", "PKSH      0.6  0.0 ! n", 0,
       {" line 21 \"PKSH      0.6  0.0 ! n\" holds \"! n\" from column 20, after its fields; the run does not read it"}},
      // A word among the fields, a lone sign and a word that begins the data are no number:
      // refused, named with the field.
      {"CBKG", "CBKG      51 61 bg 71 0", 1,
       {" Error reading 51 61 bg 71 0",
        " line 12, CBKG: \"CBKG      51 61 bg 71 0\": \"bg\" (column 17) in field 3 is not a number"}},
      {"RLIM", "RLIM      12.0 - 0 0 0 0 0 0", 1,
       {" Error reading 12.0,-,0,0,0,0,0,0",
        " line 7, RLIM: \"RLIM      12.0 - 0 0 0 0 0 0\": \"-\" (column 16) in field 2 is not a number"}},
      {"HWTH", "HWTH      0.03 - 0.012", 1,
       {" Error reading 0.03,-,0.012",
        " line 19, HWTH: \"HWTH      0.03 - 0.012\": \"-\" (column 16) in field 2 is not a number"}},
      {"ZETT", "ZETT      -", 1, {" Error reading -", " line 9, ZETT: \"ZETT      -\": \"-\" (column 11) in field 1 is not a number"}},
      {"PKSH", "PKSH      +", 1, {" Error reading +", " line 21, PKSH: \"PKSH      +\": \"+\" (column 11) in field 1 is not a number"}},
      {"XYZ       Si", "XYZ       Si    14  0.4650   0.0      0.166667 1.0  -    2  0  1  1", 1,
       {" Error reading Si        14,0.4650,0.0,0.166667,1.0,-,2,0,1,1",
        " line 16, XYZ: \"XYZ       Si    14  0.4650   0.0      0.166667 1.0  -    2  0  1  1\": \"-\" (column 53) in "
        "field 6 is not a number"}},
      {"SCAL", "SCAL      x0.0045", 1,
       {" Error reading x0.0045", " line 18, SCAL: \"SCAL      x0.0045\": \"x0.0045\" (column 11) in field 1 is not a number"}},
      {"CELL", "CELL      4.912000000  4.9120  5.4040  90  90  120", 1,
       {" Error reading 4.912000000,4.9120,5.4040,90,90,120",
        " line 20, CELL: \"CELL      4.912000000  4.9120  5.4040  90  90  120\": \"4.912000000\" (column 11) runs past "
        "field 1 (10 columns), which reads \"4.91200000\", and the rest begins field 2"}},
      // In the fixed columns that give the numbers typed, the record reads.
      {"CBKG", "CBKG              51        61        71         0         0", 0, {}},
      {"ELAM", "ELAM      1.5406 1.5444 0.50000000000", 0,
       {" line 6 \"ELAM      1.5406 1.5444 0.50000000000\" is not read as it stands: \"0.50000000000\" is wider than "
        "field 3 (10 columns); field 3 reads \"0.50000000\", and the rest is not read"}},
      {"SCAL", "SCAL      nan", 1, {" Error reading nan", " line 18, SCAL: \"SCAL      nan\": \"nan\" (column 11) in field 1 is not a number"}},
      {"SCAL", "SCAL      inf", 1, {" Error reading inf", " line 18, SCAL: \"SCAL      inf\": \"inf\" (column 11) in field 1 is not a number"}},
      {"CELL", "CELL      4.9120  4.9120  1e300  90  90  120", 1,
       {" Error reading 4.9120,4.9120,1e300,90,90,120",
        " line 20, CELL: \"CELL      4.9120  4.9120  1e300  90  90  120\": \"1e300\" (column 27) in field 3 is out "
        "of range"}},
      {"UTPT", "UTPT      2.5", 1,
       {" Error reading 2.5", " line 5, UTPT: \"UTPT      2.5\": \"2.5\" (column 11) in field 1 is not a whole number"}},
      // A number wider than its field is named as typed, and the fields after it shift: the
      // site count's I3 takes "2.0" of "2.00"; x's F9 takes "0.4650000" of "0.465000000", and the
      // fields after it read "00", "0.0", "0.166667", "1.0", so the site count meets "0.6". A label
      // is no field.
      {"XYZ       Si", "XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2.00  0  0", 1,
       {" Error reading Si        14,0.4650,0.0,0.166667,1.0,0.60,2.00,0,0",
        " line 16, XYZ: \"XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2.00  0  0\": \"2.00\" is wider "
        "than field 7 (3 columns); field 7 reads \"2.0\", and the rest begins field 8; so \"2.0\" is not a whole "
        "number"}},
      {"XYZ       Si", "XYZ       Si    14  0.465000000   0.0      0.166667 1.0  0.60   2  0  0  0", 1,
       {" Error reading Si        14,0.465000000,0.0,0.166667,1.0,0.60,2,0,0,0",
        " line 16, XYZ: \"XYZ       Si    14  0.465000000   0.0      0.166667 1.0  0.60   2  0  0  0\": "
        "\"0.465000000\" is wider than field 2 (9 columns); field 2 reads \"0.4650000\", and the rest begins field "
        "3; so \"0.6\" is not a whole number"}},
      // A FRMT that does not read is taken as missing, and named: the example's xy file read as
      // std gives one point in 15-90 (the start 15, the step 192).
      {"FRMT", "FRMT          5       nan", 1,
       {" line 3 \"FRMT          5       nan\" does not read (\"nan\" (column 23) in field 2 is not a number): it is taken as missing, so "
        "the pattern is read as std (format 1) with a background-file factor of 1.0",
        " Less than two data points in the refinement range",
        " line 8, RELX: \"RELX         20 0.05    1    1    1    1      15.0      0.02      90.0\": the refinement range "
        "(fields 7 and 9) runs from 15.0 to 90.0, less than the pattern's step of 192, and holds one point at most; "
        "give an end (field 9) at least a step above the start"}},
      {"RLIM", "RLIM      12.0 0.0 0 0 1.0 0 0 0", 1,
       {" line 7, RLIM: \"RLIM      12.0 0.0 0 0 1.0 0 0 0\": a synchrotron polarisation S of 1 (field 5) with a "
        "polarisation K of 0 (field 2) makes every intensity 0; give K, or S below 1"}},
      {"RLIM", "RLIM      12.0 0.8 1e2 0 0 0 0 0", 1,
       {" *** ERROR mu*R =  100.0000 gives no valid absorption correction",
        " line 7, RLIM: \"RLIM      12.0 0.8 1e2 0 0 0 0 0\": the cylinder muR 1e2 (field 3) lies beyond the absorption "
        "table, which ends at 20; give a muR of at most 20"}},
      // One line, one note: records the run does not read are named as such only.
      {"END", "SDBI      O    0.03\r\nCXYZ 81 0 0 0 0\r\nEND", 0,
       {" line 28 \"SDBI      O    0.03\" is not read: the run neither reads nor writes SDBI; kept as it is",
        " line 29 \"CXYZ 81 0 0 0 0\" is not read: PHNA counts 2 atoms; kept as it is"}},
      // A control byte is named, shown by its code; in a record the run does not read, only
      // the record is named.
      {"SCAL", nul_scale, 1,
       {" line 18 \"SCAL      0.0<00>45\" holds a control byte (hex 00) in column 14, read as a blank",
        " line 18, SCAL: \"SCAL      0.0<00>45\"" + zero_scale}},
      {"END", std::string("ZETT      0.5\0 0.0\r\nEND", 23), 0,
       {" line 28 \"ZETT      0.5<00> 0.0\" is not read: only the first ZETT record is read; kept as it is"}},
      // A comma ends a label; atom types that name no set; a BISO under another atom's label.
      {"XYZ       O", "XYZ       O,8,0.42,0.26,0.29,1.0,1.0,1,0,0,0", 0, {}},
      {"XYZ       O", "XYZ       O      0  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0", 0,
       {" line 17 \"XYZ       O      0  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0\" gives atom O the type 0, "
        "which names no scattering set (1-100): it is taken as type 1"}},
      {"XYZ       O", "XYZ       O    -13  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0", 0,
       {" line 17 \"XYZ       O    -13  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0\" gives atom O the type -13, "
        "which names no scattering set (1-100): it is taken as type 1"}},
      // An occupancy below 0, as a refinement of a near-empty site writes it: taken as it stands.
      {"XYZ       O", "XYZ       O      8  0.4200   0.2600   0.2900   -0.0084 1.00   1  0  0  0", 0,
       {" line 17 \"XYZ       O      8  0.4200   0.2600   0.2900   -0.0084 1.00   1  0  0  0\" gives atom O the "
        "occupancy -0.0084 (field 5), below 0: there is no atom on the site; the run takes the value as it stands"}},
      {"XYZ       O",
       "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0\r\nBISO      O         0.5", 0,
       {" line 18 \"BISO      O         0.5\" is read as the B of Si, atom 1 of phase 1: the k-th BISO goes to the "
        "k-th atom, whatever its label; a refinement writes it back under Si"}},
      {"XYZ       O", xyz_o + "\r\nBETA      Ge        0.001    0.001    0.001    0.0      0.0      0.0", 0,
       {" line 18 \"BETA      Ge        0.001    0.001    0.001    0.0      0.0      0.0\" is read as the betas of "
        "Si, atom 1 of phase 1: the k-th BETA goes to the k-th atom, whatever its label; a refinement writes it "
        "back under Si"}},
      // A second record of a kind whose first draws no note, and records whose values the run
      // does not take: named, unless they hold the editors' neutral form.
      {"END", "CRYS            0.00      0.00      0.00\r\nCRYS           10.00     20.00     30.00\r\nEND", 0,
       {" line 29 \"CRYS           10.00     20.00     30.00\" is not read: only the first CRYS record is read; kept as "
        "it is"}},
      {"END", "WAVE        1.540600  0.000000\r\nWAVE        1.700000\r\nEND", 0,
       {" line 29 \"WAVE        1.700000\" is not read: without a CWAV codeword the wavelengths come from ELAM; kept "
        "as it is"}},
      {"END", "CAXI      151  0\r\nPWWG      quartz.wgt\r\nEND", 0,
       {" line 28 \"CAXI      151  0\" is not read: the axial divergence is refined under profile 7 only (JOBT field 2 "
        "is 1); kept as it is",
        " line 29 \"PWWG      quartz.wgt\" is not read: JOBT field 7 is 0, and the weights are read from a file only "
        "when it is 2; kept as it is"}},
      {"END", "CAXI      0  0\r\nPWWG\r\nEND", 0, {}},
      // A file name ends at column 80: a note right after it is no part of the name.
      {"PWDT", "PWDT      quartz.xy" + std::string(61, ' ') + "!scan of 12 May, slit 1/4", 0, {}},
      {"RELX", "RELX         20 0.05    1    1    1    0      15.0      0.02      90.0", 0,
       {" line 10 \"CZET      41  0\" is not read: RELX's relaxation factor for other parameters (field 6) is 0; kept "
        "as it is",
        " line 12 \"CBKG      51  61  71  0  0\" is not read: RELX's relaxation factor for other parameters (field 6) "
        "is 0; kept as it is",
        " line 24 \"CSCA      11\" is not read: RELX's relaxation factor for other parameters (field 6) is 0; kept as "
        "it is",
        " line 25 \"CCEL      21  0  31\" is not read: RELX's relaxation factor for other parameters (field 6) is 0; "
        "kept as it is"}},
      {"RELX", "RELX         20 0.05    0    1    0    1      15.0      0.02      90.0", 0,
       {" line 22 \"CXYZ      81  0  0  0  0\" is not read: RELX's relaxation factor for atomic parameters (field 3) "
        "is 0; kept as it is",
        " line 23 \"CXYZ      91  101  111  0  0\" is not read: RELX's relaxation factor for atomic parameters (field "
        "3) is 0; kept as it is",
        " line 26 \"CHWT      0  0  121\" is not read: RELX's relaxation factor for profile parameters (field 5) is 0; "
        "kept as it is",
        " line 27 \"CPKS      131\" is not read: RELX's relaxation factor for profile parameters (field 5) is 0; kept "
        "as it is"}},
      {"RELX", "RELX         20 0.05    1    0    1    1      15.0      0.02      90.0", 0,
       {" line 14 \"CBET O    141  0  0  0  0  0\" is not read: RELX's relaxation factor for thermal parameters "
        "(field 4) is 0; kept as it is"},
       "CBKG      51  61  71  0  0\r\nCBET Si   0  0  0  0  0  0\r\nCBET O    141  0  0  0  0  0"},
      // A B codeword in CXYZ or CSCA under that factor: the other codewords of the record are
      // taken. The codeword is shown as typed.
      {"RELX", "RELX         20 0.05    1    0    1    1      15.0      0.02      90.0", 0,
       {" line 13 \"CXYZ      81  0  0  0  151\" is read in part: its B codeword 151 (field 5) is not taken, RELX's "
        "relaxation factor for thermal parameters (field 4) is 0; kept as it is",
        " line 24 \"CXYZ      81  0  0  0  0\" is not read: PHNA counts 2 atoms; kept as it is",
        " line 25 \"CXYZ      91  101  111  0  0\" is not read: PHNA counts 2 atoms; kept as it is"},
       "CBKG      51  61  71  0  0\r\nCXYZ      81  0  0  0  151\r\nCXYZ      91  101  111  0  0"},
      {"RELX", "RELX         20 0.05    1    0    1    1      15.0      0.02      90.0", 0,
       {" line 13 \"CXYZ      81  0  0  0  1.51e3\" is read in part: its B codeword 1.51e3 (field 5) is not taken, "
        "RELX's relaxation factor for thermal parameters (field 4) is 0; kept as it is",
        " line 24 \"CXYZ      81  0  0  0  0\" is not read: PHNA counts 2 atoms; kept as it is",
        " line 25 \"CXYZ      91  101  111  0  0\" is not read: PHNA counts 2 atoms; kept as it is"},
       "CBKG      51  61  71  0  0\r\nCXYZ      81  0  0  0  1.51e3\r\nCXYZ      91  101  111  0  0"},
      {"RELX", "RELX         20 0.05    1    0    1    1      15.0      0.02      90.0", 0,
       {" line 13 \"CSCA      11  141\" is read in part: its overall B codeword 141 (field 2) is not taken, RELX's "
        "relaxation factor for thermal parameters (field 4) is 0; kept as it is",
        " line 25 \"CSCA      11\" is not read: JOBT counts 1 phase; kept as it is"},
       "CBKG      51  61  71  0  0\r\nCSCA      11  141"},
      // The records of a phase beyond JOBT's count are named for that count, the atom's too.
      {"END",
       "PHTI      Second\r\nPHNA          1\r\nXYZ       Ge    32  0.1      0.2      0.3      1.0  1.00   1  0  0  0\r\n"
       "CXYZ      0  0  0  0  0\r\nEND",
       0,
       {" line 28 \"PHTI      Second\" is not read: JOBT counts 1 phase; kept as it is",
        " line 29 \"PHNA          1\" is not read: JOBT counts 1 phase; kept as it is",
        " line 30 \"XYZ       Ge    32  0.1      0.2      0.3      1.0  1.00   1  0  0  0\" is not read: JOBT counts 1 "
        "phase; kept as it is",
        " line 31 \"CXYZ      0  0  0  0  0\" is not read: JOBT counts 1 phase; kept as it is"}},
      // Counts and wavelengths that leave nothing to refine are refused with their reason.
      {"JOBT", "JOBT          0    1   -1   -1    0    0    0    1", 1,
       {" line 4, JOBT: \"JOBT          0    1   -1   -1    0    0    0    1\": a phase count of -1 (field 3) counts no "
        "phase; give the number of phases (0 is read as 1)"}},
      {"JOBT", "JOBT          9    1    1   -1    0    0    0    1", 1,
       {" Wrong JOBTYP",
        " line 4, JOBT: \"JOBT          9    1    1   -1    0    0    0    1\": the job code 9 (field 1) is outside its "
        "range, 0 to 5"}},
      {"PHNA", "PHNA         -1", 1,
       {" Negative number of atoms in phase  1",
        " line 14, PHNA: \"PHNA         -1\": the number of atoms -1 (field 1) counts no atom; give the number of atoms "
        "of phase 1 (0 or more)"}},
      {"ELAM", "ELAM      0.0       0.0       0.0", 1,
       {" line 6, ELAM: \"ELAM      0.0       0.0       0.0\": a wavelength of 0.0 (field 1) is not above 0, and no "
        "reflection lies in any range; give the wavelength in Angstrom"}},
      {"ELAM", "ELAM      1.5406    -1e-3", 1,
       {" line 6, ELAM: \"ELAM      1.5406    -1e-3\": a wavelength of -1e-3 (field 2) is not above 0, and no "
        "reflection lies in any range; give the wavelength in Angstrom"}},
      // Atom types without their ANOM records, or without the form factor of a name no element
      // of the table has.
      {"JOBT", "JOBT          0    1    1   -1    0    1    0    1", 1,
       {" No scattering sets given",
        " line 4, JOBT: \"JOBT          0    1    1   -1    0    1    0    1\": the number of atom types 1 (field 6) asks "
        "for one ANOM record per atom type, and the project holds none; give the ANOM records, or 0 in field 6 for "
        "the elements of the built-in table"}},
      {"JOBT", "JOBT          0    1    1   -1    0    1    0    1\r\nANOM      Xx", 1,
       {" AXTB missing",
        " line 5, ANOM: \"ANOM      Xx\": \"Xx\" is no element of the form-factor table, and an X-ray job reads its "
        "form factor from AXTB, BXTB and CXTB records, one of each for each such type; give them, or an element's "
        "symbol in columns 11-14"}},
      // Atom types listed for two sets, Si and O, while the atoms keep the types 14 and 8 of the
      // built-in table: the first atom beyond the sets is refused at input.
      {"JOBT", "JOBT          0    1    1   -1    0    2    0    1\r\nANOM      Si\r\nANOM      O", 1,
       {" Atom Si has the type 14, beyond the 2 scattering sets listed",
        " line 18, XYZ: \"XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1\": the atom Si has "
        "the type 14 (XYZ field 1), and the project lists 2 scattering sets (JOBT field 6, ANOM records); give it a "
        "type from 1 to 2, or 0 in JOBT field 6 for the elements of the built-in table"}},
      // A polynomial calibration of zeros; a calculation whose range and step make no grid.
      {"END", "ICLT         -1\r\nSPLC      20.0 20.1 0.0\r\nEND", 1,
       {" Cubic spline calibration needs at least two SPLC records",
        " line 28, ICLT: \"ICLT         -1\": a calibration kind of -1 (field 1) calibrates 2theta by a spline "
        "through the SPLC records, and the project holds 1; give at least two SPLC records, or set ICLT to 0 for no "
        "calibration"}},
      {"END", "ICLT          1\r\nPOLY      0.0 0.0 0.0\r\nEND", 1,
       {"No polynomial coefficients found",
        " line 29, POLY: \"POLY      0.0 0.0 0.0\": the calibration coefficients (fields 1 to 5, and those of a second "
        "POLY) are all 0; give the coefficients, or set ICLT to 0 for no calibration"}},
      {"JOBT",
       "JOBT          2    1    1   -1    0    0    0    1\r\n"
       "RELX         20 0.05    1    1    1    1      15.0      0.0       90.0",
       1,
       {" Refinement range   15.0000 to   90.0000 gives no pattern with the step   0.00000",
        " line 5, RELX: \"RELX         20 0.05    1    1    1    1      15.0      0.0       90.0\": the refinement "
        "range from 15.0 to 90.0 (fields 7 and 9) in steps of 0.0 (field 8) makes no pattern of at most 20000 "
        "points; give a step above 0, and an end not below the start and at most 19999 steps above it"}},
      // A refinement of no cycle would list agreement values it never computed.
      {"RELX", "RELX          0 0.05    1    1    1    1      15.0      0.02      90.0", 1,
       {" line 8, RELX: \"RELX          0 0.05    1    1    1    1      15.0      0.02      90.0\": a cycle count of 0 "
        "(field 1) runs no refinement cycle; give the number of cycles (1 or more)"}},
      {"RELX", "RELX         -3 0.05    1    1    1    1      15.0      0.02      90.0", 1,
       {" line 8, RELX: \"RELX         -3 0.05    1    1    1    1      15.0      0.02      90.0\": a cycle count of -3 "
        "(field 1) runs no refinement cycle; give the number of cycles (1 or more)"}},
      // A negative relaxation factor is refused, not read as 0 with a note on every codeword.
      {"RELX", "RELX         20 0.05   -1   -1   -1   -1      15.0      0.02      90.0", 1,
       {" Value out of range: -1",
        " line 8, RELX: \"RELX         20 0.05   -1   -1   -1   -1      15.0      0.02      90.0\": the relaxation "
        "factor -1 (field 3) is outside its range, 0 or more"}},
      // A point step or a site count of 0 is taken as 1, and said so once.
      {"XYZ       O", "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   0  0  0  0", 0,
       {" line 17 \"XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   0  0  0  0\" gives the site count 0 "
        "(field 7): it is taken as 1"}},
      {"JOBT", "JOBT          0    1    1   -1    0    0    0    0", 0,
       {" line 4 \"JOBT          0    1    1   -1    0    0    0    0\" gives the point step 0 (field 8): it is taken "
        "as 1"}},
      // A codeword too wide for its message's field is shown whole, not as stars.
      {"CCEL", "CCEL      1e30  0  31", 1,
       {" Codeword          1e30 names no parameter",
        " line 25, CCEL: \"CCEL      1e30  0  31\": the codeword 1e30 (field 1) names no parameter; give 0 for a fixed "
        "value, or ten times a parameter number from 1 to 400 plus its factor (11: parameter 1, factor 1)"}},
      {"CXYZ      91", "CXYZ      91  101  4.111e3  0  0", 1,
       {" Codeword     4111.0000 names parameter 411: at most 400 parameters are numbered",
        " line 23, CXYZ: \"CXYZ      91  101  4.111e3  0  0\": the codeword 4.111e3 (field 3) names parameter 411, "
        "beyond the 400 a run numbers; give a parameter number from 1 to 400, or from 501 to 900 to tie the value"}},
      {"CZET", "CZET      5  0", 1,
       {" Codeword        5.0000 names no parameter",
        " line 10, CZET: \"CZET      5  0\": the codeword 5 (field 1) names no parameter; give 0 for a fixed value, or "
        "ten times a parameter number from 1 to 400 plus its factor (11: parameter 1, factor 1)"}},
      // An escape and a DEL reach no console line raw: each is shown by its code.
      {"TITL", "TITL      Quartz \x1B[31m red", 0,
       {" line 1 \"TITL      Quartz <1B>[31m red\" holds a control byte (hex 1B) in column 18"}},
      // Stops after the input: the record whose value is the cause, and what to change.
      {"SCAL", "SCAL      0.0", 1, {refinement_stopped, " line 18, SCAL: \"SCAL      0.0\"" + zero_scale}},
      {"XYZ       O", "XYZ       O      8  0.4200   0.2600   0.2900   0.0  1.00   1  0  0  0", 1,
       {refinement_stopped,
        " line 17, XYZ: \"XYZ       O      8  0.4200   0.2600   0.2900   0.0  1.00   1  0  0  0\": the occupancy of "
        "atom O is 0: the atom adds nothing to the pattern, so none of its values can be refined; give it an "
        "occupancy above 0, or set its codewords in CXYZ and CBET to 0"}},
      // A phase of no atom, or of atoms all of occupancy 0, holds no scattering matter: its PHNA
      // record is named once, not each of its values.
      {"PHNA", "PHNA          0", 1,
       {" line 16 \"XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1\" is not read: PHNA counts 0 "
        "atoms; kept as it is",
        " line 17 \"XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0\" is not read: PHNA counts 0 "
        "atoms; kept as it is",
        " line 22 \"CXYZ      81  0  0  0  0\" is not read: PHNA counts 0 atoms; kept as it is",
        " line 23 \"CXYZ      91  101  111  0  0\" is not read: PHNA counts 0 atoms; kept as it is", refinement_stopped,
        " line 14, PHNA: \"PHNA          0\": phase 1 counts no atom (field 1): the phase holds no scattering matter and "
        "adds nothing to the pattern, so none of its values can be refined; give the number of its atoms and their XYZ "
        "records"}},
      {"XYZ       Si",
       "XYZ       Si    14  0.4650   0.0      0.166667 0.0  0.60   2  0  0  0\r\n"
       "XYZ       O      8  0.4200   0.2600   0.2900   0.0  1.00   1  0  0  0",
       1,
       {" line 18 \"XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0\" is not read: PHNA counts 2 "
        "atoms; kept as it is",
        refinement_stopped,
        " line 14, PHNA: \"PHNA          2\": every atom of phase 1 has the occupancy 0: the phase holds no scattering "
        "matter and adds nothing to the pattern, so none of its values can be refined; give its atoms occupancies above "
        "0"}},
      // The right half's widths act under the split profile (JOBT field 2 is 6) only.
      {"CHWT", "CHWT      0  0  121  141", 1,
       {refinement_stopped,
        " line 19, HWTH: \"HWTH      0.03  -0.01  0.012\": the calculated pattern does not change with the U of the "
        "right half of phase 1 (field 4), so it cannot be refined; set its codeword in CHWT to 0"}},
      {"BKGR", "BKGR      1e38  0.0  0.0  0.0  0.0", 1,
       {" Observed intensty too high for output",
        " line 11, BKGR: \"BKGR      1e38  0.0  0.0  0.0  0.0\": its background coefficients give a background of "
        "1e38 counts, beyond what the pattern and its outputs hold; give coefficients near the pattern's background "
        "counts"}},
      // The example's asymmetry limit is 0: quartz's first reflection, 100, lies at 2theta 20.89.
      {"END", "CASY      0  141  0\r\nEND", 1,
       {" ASYMMETRY PARAMETER USAGE INVALID",
        " line 7, RLIM: \"RLIM      12.0 0.8 0 0 0 0 0 0\": an asymmetry limit of 0 (field 4) is not above any "
        "reflection (the first at 2theta 20.89), and the asymmetry that CASY refines acts on none; raise the limit "
        "above the low-angle reflections, or set the asymmetry codeword in CASY (field 2) to 0"}},
      {"CELL", "CELL      29.472  29.472  32.424  90  90  120", 1,
       {"Too many reflections: more than 7999 in the range; run stopped",
        " line 20, CELL: \"CELL      29.472  29.472  32.424  90  90  120\": the cell of phase 1 gives more than 7999 "
        "reflections in the refinement range 15-90 at the wavelength 1.5406; narrow the range (RELX fields 7 and 9), "
        "or check the cell"}},
      {"END", "DAMP      1e30\r\nEND", 1,
       {" Refinement stopped: the damping carries the diagonal of the normal matrix past the largest real number, and "
        "no shift can be solved for",
        " line 28, DAMP: \"DAMP      1e30\": the damping (field 1) multiplies every diagonal element of the normal "
        "matrix; give a smaller damping (1 for none)"}},
      {"ELAM", "ELAM      100.0", 1,
       {"NO REFLECTIONS FOUND",
        " line 6, ELAM: \"ELAM      100.0\": a wavelength of 100 is longer than twice the largest lattice spacing "
        "(5.404 A, phase 1), and no reflection lies at any angle; give the wavelength in Angstrom"}},
      {"ZETT", "ZETT      1e30", 1,
       {"NO REFLECTIONS FOUND",
        " line 9, ZETT: \"ZETT      1e30\": a zero shift of 1e30 (field 1) moves every reflection out of the "
        "refinement range 15-90 of RELX line 8; give the zero shift in degrees 2theta"}},
      {"ZETT", "ZETT      -80", 1,
       {"NO REFLECTIONS FOUND",
        " line 9, ZETT: \"ZETT      -80\": a zero shift of -80 (field 1) moves every reflection out of the "
        "refinement range 15-90 of RELX line 8; give the zero shift in degrees 2theta"}},
      // The displacement term adds its value times cos(theta): -200 moves every peak below 15.
      {"ZETT", "ZETT      0.02  -200", 1,
       {"NO REFLECTIONS FOUND",
        " line 9, ZETT: \"ZETT      0.02  -200\": a displacement term of -200 (field 2), with the zero shift 0.02 "
        "(field 1), moves every reflection out of the refinement range 15-90 of RELX line 8; give the displacement "
        "term in degrees 2theta, the coefficient of cos(theta)"}},
      // A first wavelength beyond twice every lattice spacing leaves the second one alone.
      {"ELAM", "ELAM      100.0     1.5444    0.5", 0,
       {" line 6 \"ELAM      100.0     1.5444    0.5\" gives a first wavelength of 100.0 (field 1) at which no "
        "reflection lies in the refinement range 15-90: the run goes on with the reflections of the second wavelength "
        "1.5444 (field 2) alone; give the first wavelength in Angstrom"}},
      {"ELAM", "ELAM      1e20      1.5444    0.5", 0,
       {" line 6 \"ELAM      1e20      1.5444    0.5\" gives a first wavelength of 1e20 (field 1) at which no "
        "reflection lies in the refinement range 15-90: the run goes on with the reflections of the second wavelength "
        "1.5444 (field 2) alone; give the first wavelength in Angstrom"}},
      {"ELAM", "ELAM      1.5406    100.0     0.5", 0,
       {" line 6 \"ELAM      1.5406    100.0     0.5\" gives a second wavelength of 100.0 (field 2) at which no "
        "reflection lies in the refinement range 15-90: the run goes on with the reflections of the first wavelength "
        "1.5406 (field 1) alone; give the second wavelength in Angstrom, or 0 for one wavelength"}},
      // A wavelength next to 0 names ELAM and its field, with no "inf" on the way; an intensity
      // ratio that carries the counts past the largest real is named as such, not the scale.
      {"ELAM", "ELAM      1e-30 0 0", 1,
       {" Phase  1 index limits 7.0755206e30 7.0755206e30 7.7842244e30 exceed 127: wavelength too short for the cell",
        " line 6, ELAM: \"ELAM      1e-30 0 0\": a wavelength of 1e-30 (field 1) is shorter than every wavelength of "
        "the scattering tables (0.215947 A) and needs indices beyond 127 in the cell of phase 1 to reach the end of "
        "the refinement range 15-90; give the wavelength in Angstrom"}},
      {"ELAM", "ELAM      1.5406    1.5444    1e30", 1,
       {" Refinement stopped: the calculated pattern or its derivatives with respect to the parameters above go beyond "
        "the largest real number, and no shift can be solved for them",
        " line 6, ELAM: \"ELAM      1.5406    1.5444    1e30\": the intensity ratio 1e30 (field 3) makes the reflections "
        "of the second wavelength more than a million times as strong as those of the first; give the intensity of "
        "the second wavelength relative to the first (0.5 for Ka2 to Ka1)"}},
      // A normal matrix whose rows are no finite numbers names the value that carried it there.
      // Si's B of -100 makes its scattering exp(100 (sin 45 / 1.5406)^2) = 1e9 times larger at 90.
      {"XYZ       Si", "XYZ       Si    14  0.4650   0.0      0.166667 1.0  -100   2  0  0  0", 1,
       {" Refinement stopped: the calculated pattern or its derivatives with respect to the parameters above go beyond "
        "the largest real number, and no shift can be solved for them",
        " line 16, XYZ: \"XYZ       Si    14  0.4650   0.0      0.166667 1.0  -100   2  0  0  0\": the B of atom Si, "
        "-100 (field 6), makes its scattering grow as exp(-B sin^2(theta)/lambda^2) over the range, more than a "
        "million times; give a B of 0 or more"}},
      {"SCAL", "SCAL      1e20", 1,
       {" Refinement stopped: the calculated pattern or its derivatives with respect to the parameters above go beyond "
        "the largest real number, and no shift can be solved for them",
        " line 18, SCAL: \"SCAL      1e20\": the scale of phase 1, 1e20 (field 1), gives calculated counts up to "
        "1.8985208e26, against observed counts up to 10145; give a scale that brings them near the observed counts"}},
      // A third atom O2 where O stands, its occupancy refined beside O's: the matrix is singular,
      // and the parameter whose pivot vanishes is named. PHNA 3 stands before PHNA 2, which is not
      // read.
      {"CXYZ      91",
       "CXYZ      91  101  111  141  0\r\nCXYZ      0  0  0  151  0\r\n"
       "XYZ       O2     8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0",
       1,
       {" line 15 \"PHNA          2\" is not read: JOBT counts 1 phase; kept as it is",
        " Singular normal matrix: parameters depend on each other",
        " line 26, XYZ: \"XYZ       O2     8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0\": the calculated "
        "pattern changes with the occupancy of atom O2 (PHASE  1 XYZ  4 O2) as it does with the parameters refined "
        "before it, and its row of the normal matrix vanishes with theirs; set its codeword in CXYZ to 0, or tie it "
        "to them"},
       "CBKG      51  61  71  0  0\r\nPHNA          3"},
      // A sign, digits or a point that run from a label field into the numbers.
      {"END", "BISO      Si      0.75\r\nEND", 0,
       {" line 28 \"BISO      Si      0.75\" is not read as it stands: \"0.75\" begins in the label field (columns "
        "11-20); the label field takes \"0.\", and the numbers begin in column 21 with \"75\""}},
      // A codeword below 10 other than 0 and 1 names no parameter, CWAV's too.
      {"CZET", "CZET      41  0\r\nCWAV      -5", 1,
       {" Codeword       -5.0000 names no parameter",
        " line 11, CWAV: \"CWAV      -5\": the codeword -5 (field 1) names no parameter; give 0 for a fixed value, or "
        "ten times a parameter number from 1 to 400 plus its factor (11: parameter 1, factor 1)"}},
      // A restraint that does not read says why.
      {"END", "WRES      1.0\r\nCRES      Si        1.0       nan\r\nLRES      O        1\r\nEND", 1,
       {" line 29, CRES: \"CRES      Si        1.0       nan\": \"nan\" is not a number"}},
      // Quartz's first reflection, 100, lies at 2theta 20.87 (001 is absent).
      {"RELX", "RELX         20 0.05    1    1    1    1      15.0      0.02      18.0", 1,
       {"NO REFLECTIONS FOUND",
        " line 8, RELX: \"RELX         20 0.05    1    1    1    1      15.0      0.02      18.0\": no reflection "
        "lies in the refinement range 15-18 (fields 7 and 9) at the wavelength 1.5406 of ELAM line 6; widen the "
        "range, or check the wavelength and the cell"}},
      {"RLIM", "RLIM      -12.0", 1,
       {" line 7, RLIM: \"RLIM      -12.0\": the base of a peak -12.0 (field 1) is outside its range, above 0"}},
      {"SCAL", "SCAL      0.0\x7F" "45", 1,
       {" line 18 \"SCAL      0.0<7F>45\" holds a control byte (hex 7F) in column 14", " Error reading 0.0<7F>45",
        " line 18, SCAL: \"SCAL      0.0<7F>45\": \"0.0<7F>45\" (column 11) in field 1 is not a number"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto of_interest = [&](const std::vector<std::string>& lines) {
      std::vector<std::string> found;
      std::copy_if(lines.begin(), lines.end(), std::back_inserter(found), [&](const std::string& line) {
        return line.starts_with(" line ") || std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end();
      });
      return found;
    };
    CopyExampleWithLine(c.replaced, c.typed);
    if (!c.codewords.empty()) {
      std::string rec = ReadFileBytes(dir_ / "quartz.rec");
      const std::size_t at = rec.find("\nCBKG");
      ASSERT_NE(at, std::string::npos);
      rec.replace(at + 1, rec.find('\r', at) - at - 1, c.codewords);
      Write("quartz.rec", rec);
    }
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), c.status) << console_.Text();
    EXPECT_EQ(of_interest(console_.Lines()), c.lines) << console_.Text();
    EXPECT_EQ(of_interest(FileLines(dir_ / "%quartz.out")), c.lines);
    const std::string& said = console_.Text();
    EXPECT_TRUE(std::none_of(said.begin(), said.end(), [](char b) {
      return (static_cast<unsigned char>(b) < 32 && b != '\n' && b != '\r' && b != '\t') || b == '\x7F';
    })) << said;
  }
  // The label without its comma is what the refinement writes back.
  CopyExampleWithLine("XYZ       O", "XYZ       O,8,0.42,0.26,0.29,1.0,1.0,1,0,0,0");
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0);
  for (const std::string keyword : {"XYZ ", "SDXY"}) {
    const auto lines = FileLines(dir_ / "%quartz.par");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.starts_with(keyword + "      O   "); }),
              1)
        << keyword;
  }
}

// A value outside its field's range ends the run: " Value out of range" with the value as
// typed, then the record's line, what the field is, its number and its range. One case for each
// bounded row of the range table that the table itself tests.
TEST_F(ExampleRunTest, ValuesOutsideTheirRangeAreRefusedWithRecordLineAndRange) {
  const std::string jobt = "JOBT          0    1    1   -1    0    0    0    1";
  const std::string xyz_o = "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0";
  const auto with = [](std::string line, std::string_view from, std::string_view to) {
    line.replace(line.find(from), from.size(), to);
    return line;
  };
  const struct {
    const char* replaced;  // the start of the example's line that is replaced
    std::string typed;     // a record before END when `replaced` is "END"
    int line;
    std::string_view keyword;
    int field;
    std::string value;  // as typed
    std::string reason;
    std::string before = {};  // records before the typed one, and after it (then END)
    std::string after = {};
  } cases[] = {
      {"JOBT", with(jobt, "0    1    1", "0    8    1"), 4, "JOBT", 2, "8", "the profile function 8 (field 2) is outside its range, 1 to 7"},
      {"JOBT", with(jobt, "-1    0", "-1   -3"), 4, "JOBT", 5, "-3",
       "the number of excluded regions -3 (field 5) is outside its range, 0 or more"},
      {"JOBT", with(jobt, "0    0    1", "0    9    1"), 4, "JOBT", 7, "9", "the weighting 9 (field 7) is outside its range, 0 to 2"},
      {"JOBT", with(jobt, "0    0    0    1", "0    0    0   -5"), 4, "JOBT", 8, "-5", "the point step -5 (field 8) is outside its range, 1 or more"},
      {"FRMT", "FRMT          5      -1.0", 3, "FRMT", 2, "-1.0",
       "the background-file factor -1.0 (field 2) is outside its range, 0 or more"},
      {"ELAM", "ELAM      1.5406    1.5444    -5", 6, "ELAM", 3, "-5",
       "the intensity ratio -5 (field 3) is outside its range, 0 or more"},
      {"RLIM", "RLIM      0 0.8 0 0 0 0 0 0", 7, "RLIM", 1, "0", "the base of a peak 0 (field 1) is outside its range, above 0"},
      {"RLIM", "RLIM      12.0 1.5 0 0 0 0 0 0", 7, "RLIM", 2, "1.5", "the polarisation 1.5 (field 2) is outside its range, 0 to 1"},
      {"RLIM", "RLIM      12.0 0.8 -1 0 0 0 0 0", 7, "RLIM", 3, "-1", "the cylinder muR -1 (field 3) is outside its range, 0 or more"},
      {"RLIM", "RLIM      12.0 0.8 0 200 0 0 0 0", 7, "RLIM", 4, "200",
       "the asymmetry limit 200 (field 4) is outside its range, 0 to 180"},
      {"RLIM", "RLIM      12.0 0.8 0 0 -0.5 0 0 0", 7, "RLIM", 5, "-0.5",
       "the synchrotron polarisation -0.5 (field 5) is outside its range, 0 to 1"},
      {"RLIM", "RLIM      12.0 0.8 0 0 0 90 0 0", 7, "RLIM", 6, "90",
       "the incidence angle 90 (field 6) is outside its range, from 0 to below 90"},
      {"RLIM", "RLIM      12.0 0.8 0 0 0 0 0 -0.3", 7, "RLIM", 8, "-0.3",
       "the flat plate muT -0.3 (field 8) is outside its range, 0 or more"},
      {"RELX", "RELX         20 -.05    1    1    1    1      15.0      0.02      90.0", 8, "RELX", 2, "-.05",
       "the convergence limit -.05 (field 2) is outside its range, 0 or more"},
      {"RELX", "RELX         20 0.05    1    1   -1    1      15.0      0.02      90.0", 8, "RELX", 5, "-1",
       "the relaxation factor -1 (field 5) is outside its range, 0 or more"},
      {"RELX", "RELX         20 0.05    1    1    1    1      -5.0      0.02      90.0", 8, "RELX", 7, "-5.0",
       "the 2theta start -5.0 (field 7) is outside its range, 0 to 180"},
      {"RELX", "RELX         20 0.05    1    1    1    1      15.0     -0.02      90.0", 8, "RELX", 8, "-0.02",
       "the 2theta step -0.02 (field 8) is outside its range, 0 or more"},
      {"RELX", "RELX         20 0.05    1    1    1    1      15.0      0.02     200.0", 8, "RELX", 9, "200.0",
       "the 2theta end 200.0 (field 9) is outside its range, 0 to 180"},
      {"END", "LIMP        401       1.0", 28, "LIMP", 1, "401",
       "the parameter number 401 (field 1) is outside its range, -400 to 400"},
      {"END", "BLOK          0       0.5   81", 28, "BLOK", 1, "0",
       "the parameter number 0 (field 1) is outside its range, 1 to 400"},
      {"END", "BLOK          8       0.5  401", 28, "BLOK", 3, "401",
       "the parameter number 401 (field 3) is outside its range, 1 to 400"},
      {"END", "CRYS      200.0     10.0      0.0", 28, "CRYS", 1, "200.0",
       "the crystallinity limit 200.0 (field 1) is outside its range, 0 to 180"},
      // Cell values as typed, which the Laue class of P 32 2 1 would overwrite (b := a, the angles).
      {"CELL", "CELL      4.9120  -1  5.4040  90  90  120", 20, "CELL", 2, "-1",
       "the cell edge -1 (field 2) is outside its range, above 0"},
      {"CELL", "CELL      4.9120  4.9120  5.4040  -1  90  120", 20, "CELL", 4, "-1",
       "the cell angle -1 (field 4) is outside its range, above 0 and below 180"},
      {"CELL", "CELL      4.9120  4.9120  5.4040  90  181  120", 20, "CELL", 5, "181",
       "the cell angle 181 (field 5) is outside its range, above 0 and below 180"},
      {"XYZ       O", with(xyz_o, "1  0  0  0", "-2  0  0  0"), 17, "XYZ ", 7, "-2",
       "the site count -2 (field 7) is outside its range, 1 to 192"},
      {"XYZ       O", with(xyz_o, "1  0  0  0", "1  9  9  9"), 17, "XYZ ", 8, "9", "the site code 9 (field 8) is outside its range, 0 to 5"},
      {"END", "CRES      Si        -1.0      1.6", 29, "CRES", 1, "-1.0",
       "the restraint weight -1.0 (field 1) is outside its range, 0 or more", "WRES      1.0\r\n", "\r\nLRES      O        1"},
      {"END", "CRES      Si        1.0       -1.6", 29, "CRES", 2, "-1.6",
       "the target distance -1.6 (field 2) is outside its range, 0 or more",
       "WRES      1.0\r\n", "\r\nLRES      O        1"},
  };
  std::vector<const FieldRange*> tested;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    tested.push_back(FindFieldRange(c.keyword, c.field));
    const bool before_end = std::string_view(c.replaced) == "END";
    CopyExampleWithLine(c.replaced, before_end ? c.before + c.typed + c.after + "\r\nEND" : c.typed);
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
    const std::string stop = " Value out of range: " + c.value + "\n line " + std::to_string(c.line) + ", " +
                             std::string(TrimRight(c.keyword)) + ": \"" + c.typed + "\": " + c.reason + "\n";
    EXPECT_NE(console_.Text().find(stop), std::string::npos) << console_.Text();
    EXPECT_FALSE(fs::exists(dir_ / "%quartz.par.tmp"));
  }
  // Each row with a bound that the table tests itself has its case.
  for (const FieldRange& range : kFieldRanges) {
    if (range.reader_tests || (range.low_end == RangeEnd::kNone && range.high_end == RangeEnd::kNone)) continue;
    EXPECT_NE(std::find(tested.begin(), tested.end(), &range), tested.end())
        << range.keyword << " " << range.first_field;
  }
  // Every field of every record kind a run reads has its row: two projects that hold every such
  // kind between them (the wavelength from ELAM or from WAVE, the calibration by POLY or by SPLC)
  // read no field without one. Si and O are atom types 1 and 2 of three ANOM sets, the third of
  // which takes its form factor from AXTB, BXTB and CXTB.
  const std::vector<std::string> both = {
      "DSPL          2    3", "DAMP      1.0", "LIMP        -81       0.0", "BLOK          8      -1.0    8",
      "EXRG      30.0      30.1", "ANOM      Si", "ANOM      O", "ANOM      Xx        0.0      0.0",
      "AXTB      Xx        1.0       1.0       1.0       1.0", "BXTB      Xx        1.0       1.0       1.0       1.0",
      "CXTB      Xx        0.1", "AXID      0.0       0.0", "CAXI      0  0", "CRYS      0.0       0.0       0.0",
      "BISO      Si        0.6", "BETA      O         0.0      0.0      0.0      0.0      0.0      0.0",
      "STSZ      0.0       0.0", "ASYM      1.0       0.0       1.0", "CSTS      0  0", "CASY      0  0  0",
      "CBET      0  0  0  0  0  0", "WRES      1.0", "CRES      Si        1.0       1.6", "LRES      O        1"};
  const struct {
    std::string wavelength;  // in place of ELAM
    std::vector<std::string> extra;
  } projects[] = {
      {"ELAM      1.5406    1.5444    0.5", {"CWAV      0", "ICLT          1", "POLY      15.0      0.02"}},
      {"WAVE      1.5406",
       {"CWAV      -15", "ICLT         -1", "SPLC      15.0      15.0      0.0", "SPLC      90.0      90.0      0.0"}},
  };
  std::set<std::string> held;
  for (const auto& project : projects) {
    SCOPED_TRACE(project.wavelength);
    std::vector<std::string> extra = both;
    extra.insert(extra.end(), project.extra.begin(), project.extra.end());
    CopyExampleWithLine("JOBT", "JOBT          0    1    1   -1    1    3    0    1");
    std::string rec = ReadFileBytes(dir_ / "quartz.rec");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"ELAM      1.5406    1.5444    0.5", project.wavelength},
             {"XYZ       Si    14", "XYZ       Si     1"},
             {"XYZ       O      8", "XYZ       O      2"}}) {
      ASSERT_NE(rec.find(from), std::string::npos) << from;
      rec.replace(rec.find(from), from.size(), to);
    }
    std::string lines;
    for (const std::string& line : extra) lines += line + "\r\n";
    rec.insert(rec.find("END"), lines);
    Write("quartz.rec", rec);
    for (const std::string& line : FileLines(dir_ / "quartz.rec")) held.insert(line.substr(0, 4));
    console_.Clear();
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    EXPECT_EQ(FieldsReadWithoutRange(), std::vector<std::string>{});
  }
  // The projects hold every record kind a run reads that has numbers.
  for (const RecordKind& kind : kRecordKinds) {
    if (!kind.IsRead() || kind.Has(kTextRecord)) continue;
    EXPECT_TRUE(held.contains(std::string(kind.keyword))) << kind.keyword;
  }
}

// Console lines that carry a value typed in a record show it whole, never as stars; a warning on
// a phase's half-width names the HWTH record it comes from; a cycle that refines nothing names
// no parameter as its largest shift.
TEST_F(ExampleRunTest, ConsoleLinesShowTypedValuesWholeAndNameTheirRecord) {
  const struct {
    const char* replaced;
    std::string typed;
    std::vector<std::string> lines;  // consecutive console lines
    std::string listed = {};         // a line of the listing, when given
  } cases[] = {
      {"HWTH", "HWTH      0.03  -0.01  -0.5",
       {" **** WARNING 1 HALFWITH IMAGINARY, RESET TO 0.01",
        " line 19, HWTH: \"HWTH      0.03  -0.01  -0.5\": its half-width terms U tan^2(theta) + V tan(theta) + W "
        "fall below 0 within the range, and the run takes a half-width of 0.01 there; give U, V and W that keep them "
        "above 0"}},
      {"RELX", "RELX         20 0.05    0    0    0    0      15.0      0.02      90.0",
       {" Max. shift/e.s.d.:  0.0000E+00 (no parameter refined )  Average:   0.0000E+00"}},
      // The index limit of c (5.404 A) reaches 5.1 at the end of the range; those of a and b are
      // about 1e30 times larger than 1 A would give. The CELL record is named after the line.
      {"CELL", "CELL      1e30  4.9120  5.4040  90  90  120",
       {" line 20, CELL: \"CELL      1e30  4.9120  5.4040  90  90  120\": the cell edges of phase 1 (fields 1 to 3) "
        "need indices beyond 127 to reach the end of the refinement range 15-90 at the wavelength 1.5406; check the "
        "cell edges, or end the range lower (RELX field 9)"}},
      // A wavelength too long for its field in the listing is shown whole.
      {"ELAM", "ELAM      100.0     1.5444    0.5",
       {" BRAGG R-FACTOR =   4.64"},
       " WAVELENGTHS                =       100 1.544400  RATIO =  0.5000"},
      // A refined wavelength that leaves the observed intensities of the phase below 0 gives no
      // Bragg R, and says why.
      {"ELAM", "WAVE      1.58\r\nCWAV      151",
       {" BRAGG R-FACTOR: none, the observed intensities of phase 1 sum to -1968.06, below 0"},
       " DERIVED BRAGG R-FACTOR: none, the observed intensities of phase 1 sum to -1968.06, below 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    CopyExampleWithLine(c.replaced, c.typed);
    console_.Clear();
    RunEngine(0, Path("quartz.rec"));
    const std::string& said = console_.Text();
    // No stars but the warning's own.
    EXPECT_EQ(said.find("**"), said.find("**** WARNING")) << said;
    std::string joined;
    for (const std::string& line : c.lines) joined += line + "\n";
    EXPECT_NE(said.find(joined), std::string::npos) << said;
    if (!c.listed.empty()) {
      const auto listing = FileLines(dir_ / "%quartz.out");
      EXPECT_NE(std::find(listing.begin(), listing.end(), c.listed), listing.end()) << c.listed;
    }
    if (std::string_view(c.replaced) == "CELL") {
      const std::size_t at = said.find(" Phase  1 index limits ");
      ASSERT_NE(at, std::string::npos) << said;
      const std::string line = said.substr(at, said.find('\n', at) - at);
      EXPECT_TRUE(line.ends_with("e29       5.1 exceed 127: cell too large for the range")) << line;
      EXPECT_EQ(line.find('*'), std::string::npos) << line;
      EXPECT_EQ(said.substr(at + line.size() + 1, joined.size()), joined) << said;
    }
  }
}

// A stop after a cycle names each parameter at the value the run holds after that cycle (as the
// scratch file holds it), then the parameter whose shift carried the run there, the largest
// shift/e.s.d. of that cycle, with its value before and after; a stop in the first cycle names
// the typed value that is the cause (a scale so small that the phase adds next to nothing). An
// intensity ratio of 2e6 refines without a stop and names nothing.
TEST_F(ExampleRunTest, AStopAfterACycleShowsTheValuesHeldAndTheShiftThatCarriedTheRunThere) {
  const auto lines_of = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  {
    SCOPED_TRACE("shifts of the other class relaxed by 1000");
    CopyExampleWithLine("RELX", "RELX         20 0.05    1    1    1 1000      15.0      0.02      90.0");
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
    const std::vector<std::string> said = lines_of(console_.Text());
    std::string cycle;
    std::string largest;
    std::size_t stopped = said.size();
    for (std::size_t i = 0; i < said.size(); ++i) {
      const std::string& line = said[i];
      if (line.starts_with(" CYCLE NUMBER =")) cycle = std::to_string(std::atoi(line.c_str() + 15));
      if (line.starts_with(" Max. shift/e.s.d.:")) {
        const std::size_t open = line.find(" (");
        largest = line.substr(open + 2, line.find(" )") - open - 2);
        largest.erase(0, largest.find_first_not_of(' '));
        while (!largest.empty() && largest.back() == ' ') largest.pop_back();
      }
      if (line.starts_with(" Refinement stopped") && stopped == said.size()) stopped = i;
    }
    ASSERT_LT(stopped + 2, said.size()) << console_.Text();
    ASSERT_FALSE(cycle.empty());
    // Every parameter named after the stop, at the value cycle N left it; the last line names the
    // largest shift of cycle N.
    // The phase's counts vanished: the line before the last names the value that moved farthest,
    // from its value before the cycle to the one the scratch file holds.
    const std::string farthest = ", the farthest any value moved against its size and e.s.d., and the calculated "
                                 "counts of the phase no longer follow the pattern; ";
    ASSERT_GE(said.size(), 2u);
    const std::string& ran_away = said[said.size() - 2];
    EXPECT_NE(ran_away.find(" line 11, BKGR: \"BKGR      120.0  0.0  0.0  0.0  0.0\": the shifts of cycle " + cycle +
                            " took the background coefficient 2 (field 2) from "),
              std::string::npos)
        << ran_away;
    EXPECT_NE(ran_away.find(farthest), std::string::npos) << ran_away;
    for (std::size_t i = stopped + 1; i + 2 < said.size(); ++i) {
      EXPECT_NE(said[i].find(", where cycle " + cycle + " left it"), std::string::npos) << said[i];
    }
    const auto par_tmp = FileLines(dir_ / "%par.tmp");
    // "… from <before> to <after>…": the value after is the one the run holds.
    const auto moved_to = [](const std::string& line) {
      const std::size_t to = line.find(" to ", line.find(" from "));
      return to == std::string::npos ? 0.0 : std::atof(line.c_str() + to + 4);
    };
    const auto moved_from = [](const std::string& line) {
      const std::size_t from = line.find(" from ");
      return from == std::string::npos ? 0.0 : std::atof(line.c_str() + from + 6);
    };
    const double bkgr2 = RecordValue(par_tmp, "BKGR", 2);
    EXPECT_NEAR(moved_to(ran_away), bkgr2, 1e-6 * std::fabs(bkgr2)) << ran_away;
    EXPECT_GT(std::fabs(moved_to(ran_away) - moved_from(ran_away)), std::fabs(moved_from(ran_away))) << ran_away;
    const std::string& carried = said.back();
    const double bkgr1 = RecordValue(par_tmp, "BKGR", 1);
    EXPECT_NEAR(moved_to(carried), bkgr1, 1e-6 * std::fabs(bkgr1)) << carried;
    EXPECT_NE(carried.find("the shifts of cycle " + cycle + " carried the run to the values it holds, their largest "
                           "shift/e.s.d., "),
              std::string::npos)
        << carried;
    EXPECT_NE(carried.find(" (" + largest + "), took the "), std::string::npos) << carried << " / " << largest;
    EXPECT_NE(carried.find("give smaller relaxation factors (RELX fields 3 to 6)"), std::string::npos) << carried;
    // The W quoted is the W the scratch file holds.
    const std::string w = "the W of phase 1 (field 3) at ";
    const auto at = std::find_if(said.begin(), said.end(), [&](const std::string& l) { return l.find(w) != l.npos; });
    ASSERT_NE(at, said.end()) << console_.Text();
    const double quoted = std::atof(at->c_str() + at->find(w) + w.size());
    const double held = RecordValue(FileLines(dir_ / "%par.tmp"), "HWTH", 3);
    EXPECT_NEAR(quoted, held, 5e-7 * std::max(1.0, std::fabs(held))) << *at;
    EXPECT_EQ(console_.Text().find("set its codeword"), std::string::npos) << console_.Text();
  }
  {
    SCOPED_TRACE("a scale of 1e-30");
    CopyExampleWithLine("SCAL", "SCAL      1e-30");
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
    const std::string said = console_.Text();
    EXPECT_NE(said.find(" line 18, SCAL: \"SCAL      1e-30\": the scale of phase 1, 1e-30 (field 1), gives calculated "
                        "counts up to "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(", against observed counts up to 10145: the phase adds next to nothing to the pattern, so none "
                        "of its values can be refined; give a scale that brings them near the observed counts\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("where cycle"), std::string::npos) << said;
    EXPECT_EQ(said.find("carried the run"), std::string::npos) << said;
    EXPECT_EQ(said.find("set its codeword"), std::string::npos) << said;
  }
  // A typed value that fades every peak of the phase is named, not the scale, and no parameter is
  // told to set its codeword to 0.
  const struct {
    const char* keyword;
    const char* typed;
    std::string cause;
  } faded[] = {
      {"SCAL", "SCAL      0.0045 98765.4321",
       " line 18, SCAL: \"SCAL      0.0045 98765.4321\": the overall B of phase 1, 98765.4321 (field 2), makes every "
       "atom's scattering fall as exp(-B sin^2(theta)/lambda^2) to less than a millionth over the range, so that the "
       "phase adds next to nothing to the pattern; give an overall B near that of the atoms (0 to 5 for most)\n"},
      {"HWTH", "HWTH      1e30  -0.01  0.012",
       " line 19, HWTH: \"HWTH      1e30  -0.01  0.012\": the half-width of phase 1 from U, V and W (fields 1 to 3) is "
       "at least 1.3165255e14 degrees over the range, wider than the range of 75 degrees itself, and spreads every "
       "peak to next to nothing; give U, V and W of the observed peak widths (squared, in degrees^2)\n"},
  };
  for (const auto& c : faded) {
    SCOPED_TRACE(c.typed);
    CopyExampleWithLine(c.keyword, c.typed);
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
    const std::string said = console_.Text();
    EXPECT_NE(said.find(c.cause), std::string::npos) << said;
    EXPECT_EQ(said.find("the scale of phase 1"), std::string::npos) << said;
    EXPECT_EQ(said.find("set its codeword"), std::string::npos) << said;
  }
  {
    SCOPED_TRACE("an intensity ratio of 2e6");
    CopyExampleWithLine("ELAM", "ELAM      1.5406    1.5444    2e6");
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    EXPECT_EQ(console_.Text().find("ELAM"), std::string::npos) << console_.Text();
    EXPECT_EQ(console_.Text().find("stopped"), std::string::npos) << console_.Text();
  }
}

// A cell constant typed otherwise than the space group sets it (an angle P 32 2 1 fixes, b tied to
// a) is named as the run reads it, and the working copy holds the value the run computed with.
TEST_F(ExampleRunTest, ACellValueTheGroupSetsIsNamedAndWritten) {
  const struct {
    const char* typed;
    std::string note;
    int field;
    double written;
  } cases[] = {
      {"CELL      4.9120  4.9120  5.4040  1e-6  90  120",
       " line 20 \"CELL      4.9120  4.9120  5.4040  1e-6  90  120\" gives alpha 1e-6 (field 4), which the space "
       "group sets to 90: the run takes 90 and writes it to the working copy\n",
       4, 90.0},
      {"CELL      4.9120  4.9500  5.4040  90  90  120",
       " line 20 \"CELL      4.9120  4.9500  5.4040  90  90  120\" gives b 4.9500 (field 2), which the space group "
       "sets to 4.912: the run takes 4.912 and writes it to the working copy\n",
       2, -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    CopyExampleWithLine("CELL", c.typed);
    console_.Clear();
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    EXPECT_NE(console_.Text().find(c.note), std::string::npos) << console_.Text();
    const auto par = FileLines(dir_ / "%quartz.par");
    if (c.written > 0.0) {
      EXPECT_EQ(RecordValue(par, "CELL", c.field), c.written);
    } else {
      EXPECT_EQ(RecordValue(par, "CELL", 2), RecordValue(par, "CELL", 1));
    }
  }
}

// The messages and notes the reference documents (docs/records.md, README.md) quote the run word
// for word: each quotation stands in its document, and the run of the example with the line it
// describes writes it on the console. Blanks and line ends count as one blank, line numbers as
// "line N", the folder of the scratch directory as the reference's, and "…" for any text.
TEST_F(ExampleRunTest, TheReferenceQuotesTheRunsOwnWords) {
  const auto normal = [](std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == ' ' || c == '\n' || c == '\r') {
        if (!out.empty() && out.back() != ' ') out += ' ';
      } else if (text.substr(i).starts_with("line ") && i + 5 < text.size() && std::isdigit(text[i + 5])) {
        out += "line N";
        i += 5;
        while (i + 1 < text.size() && std::isdigit(text[i + 1])) ++i;
      } else {
        out += c;
      }
    }
    return out;
  };
  const std::string records = normal(ReadFileBytes(DataPath("../../docs/records.md")));
  const std::string readme = normal(ReadFileBytes(DataPath("../../README.md")));
  // Whether `line` reads as `quote`: its pieces between "…" in order, the first at the start and
  // the last at the end.
  const auto quotes = [&](std::string line, const std::string& quote) {
    line = normal(line);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t at; (at = quote.find("…", from)) != std::string::npos; from = at + 3) {
      pieces.push_back(quote.substr(from, at - from));
    }
    pieces.push_back(quote.substr(from));
    std::size_t at = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      std::string piece = pieces[k];
      if (k > 0 && piece.starts_with(' ')) piece.erase(0, 1);
      if (k + 1 < pieces.size() && piece.ends_with(' ')) piece.pop_back();
      const std::size_t found = line.find(piece, at);
      if (found == std::string::npos || (k == 0 && found != 0)) return false;
      at = found + piece.size();
    }
    return at == line.size();
  };
  const std::string xyz_o = "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0";
  const std::string relx = "RELX         20 0.05    1    1    1    1      15.0      0.02      90.0";
  const std::string two_cycles = "RELX          2 0.05    1    1    1    1      15.0      0.02      90.0";
  const std::string not_converged =
      "Not converged: the largest shift/e.s.d. of cycle 2, -0.3276E+02 (PHASE  1 HWTH 3), is not below the "
      "convergence limit 0.05 (RELX field 2); run again from the working copy, or give more cycles (RELX field 1)";
  const std::string relaxed = "RELX         20 0.05    1    1    1 1000      15.0      0.02      90.0";
  const struct {
    const std::string* document;
    std::string quote;   // as the document writes it
    const char* replaced;  // the example's line replaced (a batch file when it ends in ".mlt")
    std::string typed;
  } cases[] = {
      {&records,
       "line 6, ELAM: \"ELAM      1.5406    1.5444    -5\": the intensity ratio -5 (field 3) is outside its range, 0 "
       "or more",
       "ELAM", "ELAM      1.5406    1.5444    -5"},
      {&records,
       "Cycle …: PKSH of phase 1 held: its shifts would take the Pearson VII exponent to … at 2theta 15, below its "
       "least 0.6, which the profile takes there: it is held at 0.6",
       "JOBT", "JOBT          0    2    1   -1    0    0    0    1"},
      {&records,
       "line 18, SCAL: \"SCAL      1e-30\": the scale of phase 1, 1e-30 (field 1), gives calculated counts up to …, "
       "against observed counts up to 10145: the phase adds next to nothing to the pattern, so none of its values can "
       "be refined; give a scale that brings them near the observed counts",
       "SCAL", "SCAL      1e-30"},
      {&records, "… the calculated pattern does not change with the zero shift (field 1) at …, where cycle … left it",
       "RELX", relaxed},
      {&records,
       "…: the shifts of cycle … carried the run to the values it holds, their largest shift/e.s.d., … (…), took the … "
       "from … to …; start from values nearer the fit, refine fewer parameters in the first cycles, or give smaller "
       "relaxation factors (RELX fields 3 to 6)",
       "RELX", relaxed},
      {&readme,
       "line 6, ELAM: \"ELAM      1.5406    1.5444    -5\": the intensity ratio -5 (field 3) is outside its range, 0 "
       "or more",
       "ELAM", "ELAM      1.5406    1.5444    -5"},
      {&records, "line 4 \"JOBT          0    1    1   -1    0    0    0    0\" gives the point step 0 (field 8): it is taken as 1",
       "JOBT", "JOBT          0    1    1   -1    0    0    0    0"},
      {&records, "Phase 1 index limits … exceed 127: cell too large for the range", "CELL",
       "CELL      1e30  4.9120  5.4040  90  90  120"},
      {&records,
       "line 20, CELL: \"…\": the cell edges of phase 1 (fields 1 to 3) need indices beyond 127 to reach the end of "
       "the refinement range 15-90 at the wavelength 1.5406; check the cell edges, or end the range lower (RELX field "
       "9)",
       "CELL", "CELL      1e30  4.9120  5.4040  90  90  120"},
      {&records,
       "line 4, JOBT: \"…\": a phase count of -1 (field 3) counts no phase; give the number of phases (0 is read as 1)",
       "JOBT", "JOBT          0    1   -1   -1    0    0    0    1"},
      {&records, "Codeword          1e30 names no parameter", "CCEL", "CCEL      1e30  0  31"},
      {&records,
       "line 25, CCEL: \"CCEL      1e30  0  31\": the codeword 1e30 (field 1) names no parameter; give 0 for a fixed "
       "value, or ten times a parameter number from 1 to 400 plus its factor (11: parameter 1, factor 1)",
       "CCEL", "CCEL      1e30  0  31"},
      {&records,
       "line 19, HWTH: \"HWTH      0.03  -0.01  -0.5\": its half-width terms U tan^2(theta) + V tan(theta) + W fall "
       "below 0 within the range, and the run takes a half-width of 0.01 there; give U, V and W that keep them above 0",
       "HWTH", "HWTH      0.03  -0.01  -0.5"},
      {&records,
       "line 12, CBKG: \"CBKG      51  61  71  0  0\": codeword 51 (field 1) refines a background coefficient, but "
       "the background is not refined under a positive background type (JOBT field 4 is 1); set the CBKG codewords "
       "to 0",
       "JOBT", "JOBT          0    1    1    1    0    0    0    1"},
      {&records,
       "line 7, RLIM: \"…\": a synchrotron polarisation S of 1 (field 5) with a polarisation K of 0 (field 2) makes "
       "every intensity 0; give K, or S below 1",
       "RLIM", "RLIM      12.0 0.0 0 0 1.0 0 0 0"},
      {&records,
       "line 17 \"XYZ       O      0 …\" gives atom O the type 0, which names no scattering set (1-100): it is "
       "taken as type 1",
       "XYZ       O", "XYZ       O      0  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0"},
      {&records,
       "line 17 \"XYZ       O      8 …\" gives atom O the occupancy -0.00840 (field 5), below 0: there is no atom on "
       "the site; the run takes the value as it stands",
       "XYZ       O", "XYZ       O      8  0.4200   0.2600   0.2900   -0.00840 1.00   1  0  0  0"},
      {&records,
       "line 20 \"BISO      O         0.5\" is read as the B of Si, atom 1 of phase 1: the k-th BISO goes to the "
       "k-th atom, whatever its label; a refinement writes it back under Si",
       "XYZ       O", xyz_o + "\r\nBISO      O         0.5"},
      {&records,
       "line 9 \"BISO      Si   0.7\" is read with its numbers from column 21: \"0.7\" in columns 15-20 is not read",
       "XYZ       O", xyz_o + "\r\nBISO      Si   0.7"},
      {&records,
       "line 9 \"ANOM      H        -3.739     0.0\" is not read as it stands: \"-3.739\" begins in the label field "
       "(columns 11-20); the label field takes \"-\", and the numbers begin in column 21 with \"3.739\"",
       "JOBT", "JOBT          1    1    1   -1    0    1    0    1\r\nANOM      H        -3.739     0.0"},
      {&records, "line 14 \"POLY      15 0.02\": \"15\" has no decimal point and is read as 1.5E-06", "END",
       "ICLT          1\r\nPOLY      15 0.02\r\nEND"},
      {&records, "EXRG record missing", "JOBT", "JOBT          0    1    1   -1    1    0    0    1"},
      {&records,
       "line 22 \"CXYZ      81  0  0  0  151\" is read in part: its B codeword 151 (field 5) is not taken, RELX's "
       "relaxation factor for thermal parameters (field 4) is 0; kept as it is",
       "RELX",
       "RELX         20 0.05    1    0    1    1      15.0      0.02      90.0\r\nCXYZ      81  0  0  0  151\r\n"
       "CXYZ      91  101  111  0  0"},
      {&records, "Codeword        5.0000 names no parameter", "CSCA", "CSCA      5"},
      {&records,
       "line 25 \"CCEL      21  22  31\" is read in part for the cell of P 32 2 1: codeword 22 of value 2 is not "
       "taken, value 2 follows value 1 (codeword 21)",
       "CCEL", "CCEL      21  22  31"},
      {&readme, "line 18 \"SCAL      0.0<00>45\" holds a control byte (hex 00) in column 14, read as a blank", "SCAL",
       std::string("SCAL      0.0\0" "45", 16)},
      {&readme, "line 12 \"CBKG 51 61 71 0 0\" is not read as a record: its data begin before column 11", "CBKG",
       "CBKG 51 61 71 0 0"},
      {&readme,
       "line 22 \"CXYZ 81 0 0 0 0\" is read with the atom label \"81 0\" in columns 6-9: its codewords begin in "
       "column 11",
       "CXYZ      81", "CXYZ 81 0 0 0 0"},
      {&readme, "line 29 \"XYZ       Ge …\" is not read: PHNA counts 2 atoms; kept as it is", "END",
       "XYZ       Ge    32  0.1      0.2      0.3      1.0  1.00   1  0  0  0\r\nEND"},
      {&readme, "Error opening mlt file nothere.mlt in /home/you/quartz: there is no such file", "nothere.mlt", ""},
      {&readme, "No SCAL record in quartz.rec in /home/you/quartz: a run needs the scale factor of phase 1", "SCAL",
       "! the scale is still to come"},
      {&readme,
       "Refinement stopped: the calculated pattern does not change with the parameters above, and no shift can be "
       "solved for them",
       "SCAL", "SCAL      0.0"},
      {&readme,
       "line 18, SCAL: \"SCAL 0.0\": the scale of phase 1 is 0 (field 1): the phase adds nothing to the pattern, "
       "so none of its values can be refined; give the phase a scale above 0",
       "SCAL", "SCAL      0.0"},
      {&readme,
       "line 6, ELAM: \"ELAM 100.0\": a wavelength of 100 is longer than twice the largest lattice spacing (5.404 "
       "A, phase 1), and no reflection lies at any angle; give the wavelength in Angstrom",
       "ELAM", "ELAM      100.0"},
      {&records,
       "line 28, DAMP: \"DAMP 1e30\": the damping (field 1) multiplies every diagonal element of the normal matrix; "
       "give a smaller damping (1 for none)",
       "END", "DAMP      1e30\r\nEND"},
      {&records,
       "line 8, RELX: \"…\": a cycle count of 0 (field 1) runs no refinement cycle; give the number of cycles (1 or "
       "more)",
       "RELX",
       "RELX          0 0.05    1    1    1    1      15.0      0.02      90.0"},
      // The agreement line of the example's last cycles; the shift line of a run whose cycles run
      // out before the limit is reached.
      {&records, "Rp = 5.54   Rwp = 7.31  CHI2 = 1.03   Rp (-Background) = 22.99", "RELX", relx},
      {&records, not_converged, "RELX", two_cycles},
      {&readme, not_converged, "RELX", two_cycles},
      {&readme,
       "line 10 \"CZET      41  0\" is not read: RELX's relaxation factor for other parameters (field 6) is 0; kept "
       "as it is",
       "RELX", "RELX         20 0.05    1    1    1    0      15.0      0.02      90.0"},
      // Values the run takes otherwise than they stand, and the records and files it cannot use.
      {&records, "line 28 \"DAMP      0.5\" gives a damping of 0.5, below 1: the run damps with 1", "END",
       "DAMP      0.5\r\nEND"},
      {&records, "line 5 \"EXRG      25 20\" excludes no point: its start 25 lies above its end 20", "JOBT",
       "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      25 20"},
      {&records,
       "line 5 \"EXRG      95.0 96.0\" excludes no point: it lies outside the pattern, which runs from 15 to 90",
       "JOBT", "JOBT          0    1    1   -1    1    0    0    1\r\nEXRG      95.0 96.0"},
      {&records,
       "line 5 \"UTPT      -9999   -5\" lists one reflection in every 9999 of each phase (a negative field 1 is the "
       "step between those listed), and gives a correlation limit of -5 (field 2), outside 50-100: the run lists the "
       "correlations from 90 %",
       "UTPT", "UTPT      -9999   -5"},
      {&records,
       "line 5, UTPT: \"UTPT      -99999 -5\": \"-99999\" (column 11) runs past field 1 (5 columns), which reads "
       "\"-9999\", and the rest begins field 2",
       "UTPT", "UTPT      -99999 -5"},
      {&records, "line 12, CBKG: \"CBKG      51 61 bg 71 0\": \"bg\" (column 17) in field 3 is not a number", "CBKG",
       "CBKG      51 61 bg 71 0"},
      {&records, "line 7, RLIM: \"RLIM      12.0 - 0 0 0 0 0 0\": \"-\" (column 16) in field 2 is not a number", "RLIM",
       "RLIM      12.0 - 0 0 0 0 0 0"},
      {&records,
       "line 18 \"BETA      Ge        0.001 …\" is read as the betas of Si, atom 1 of phase 1: the k-th BETA goes to "
       "the k-th atom, whatever its label; a refinement writes it back under Si",
       "XYZ       O", xyz_o + "\r\nBETA      Ge        0.001    0.001    0.001    0.0      0.0      0.0"},
      {&records,
       "line 15 \"SPGR      P 99 z 1\" is read as P 1: \"9\", \"9\" and \"Z\" are no part of a space-group symbol and "
       "are passed over",
       "SPGR", "SPGR      P 99 z 1"},
      {&records,
       "line 8, RELX: \"…\": the refinement range (fields 7 and 9) runs from 90.0 down to 15.0, and no point lies in it",
       "RELX", "RELX         20 0.05    1    1    1    1      90.0      0.02      15.0"},
      {&records,
       "line 20, CELL: \"CELL      4.9120  -1  5.4040  90  90  120\": the cell edge -1 (field 2) is outside its range, "
       "above 0",
       "CELL", "CELL      4.9120  -1  5.4040  90  90  120"},
      {&records,
       "line 2, PWDT: \"PWDT      …\": its file name is longer than 70 characters, the most a file-name record "
       "holds; run refused",
       "PWDT", "PWDT      " + std::string(72, 'q') + ".xy"},
      {&records, "Error opening xy data file scans in /home/you/quartz: it is a folder", "PWDT", "PWDT      scans"},
      {&records,
       "line 5, AXID: \"AXID      0.02 0.02\": the calculated pattern changes with the H/L (field 2) … as it does "
       "with the parameters refined before it, and its row of the normal matrix vanishes with theirs; set its "
       "codeword in CAXI to 0, or tie it to them",
       "JOBT", "JOBT          0    7    1   -1    0    0    0    1\r\nAXID      0.02 0.02\r\nCAXI      141  151"},
      {&readme,
       "phase 2 has no PHNA record: JOBT counts 2 phases, and the project holds 1 PHNA record, read for the phase "
       "before it",
       "JOBT", "JOBT          0    1    2   -1    0    0    0    1"},
      {&records,
       "line 11 \"AXID      -0.05 0.02\" gives an S/L of -0.05 (field 1), below 0, which no instrument gives: the "
       "run takes 0",
       "JOBT", "JOBT          0    7    1   -1    0    0    0    1\r\nAXID      -0.05 0.02"},
      {&readme, "line 18, SCAL: \"SCAL      nan\": \"nan\" (column 11) in field 1 is not a number", "SCAL", "SCAL      nan"},
      {&readme, "line 3, FRMT: \"FRMT         99       1.0\": format 99 (field 1) is none of the formats 1-8", "FRMT",
       "FRMT         99       1.0"},
  };
  fs::create_directory(dir_ / "scans");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quote);
    EXPECT_NE(c.document->find(normal(c.quote)), std::string::npos) << "not in the reference";
    const std::string replaced = c.replaced;
    if (!replaced.ends_with(".mlt")) CopyExampleWithLine(replaced, c.typed);
    console_.Clear();
    RunEngine(0, Path(replaced.ends_with(".mlt") ? replaced : "quartz.rec"));
    std::vector<std::string> lines = console_.Lines();
    for (std::string& line : lines) {
      const std::size_t folder = line.find(" in " + fs::current_path().string());
      if (folder != std::string::npos) line.replace(folder + 4, fs::current_path().string().size(), "/home/you/quartz");
    }
    const auto quoted = [&](const std::string& l) { return quotes(l, normal(c.quote)); };
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), quoted)) << console_.Text();
  }
  // A positive background type: BKGR 120.0 is 120/2θ, the pattern summary's background column
  // (columns 24-30) at the example's points of 15° and 35° (the 1st and the 1001st).
  EXPECT_NE(records.find(normal("`BKGR 120.0` is 120/2θ, 8 counts at 15° and 3.4 at 35°")), std::string::npos);
  CopyExampleWithLine("JOBT", "JOBT          0    1    1    1    0    0    0    1");
  std::string rec = ReadFileBytes(dir_ / "quartz.rec");
  rec.replace(rec.find("CBKG      51  61  71"), 20, "CBKG       0   0   0");
  Write("quartz.rec", rec);
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const auto summary = FileLines(dir_ / "%quartz.sum");
  ASSERT_GT(summary.size(), 1000u);
  EXPECT_EQ(std::stoi(summary[0].substr(23, 7)), 8) << summary[0];
  EXPECT_EQ(std::stoi(summary[1000].substr(23, 7)), 3) << summary[1000];
}

// A run never replaces a working copy without write permission, nor one that took a line during
// the run which the run's records would lose: the refined records stay in "%par.tmp".
TEST_F(ExampleRunTest, WorkingCopyReadOnlyOrChangedDuringTheRunIsLeft) {
  CopyExample();
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const std::string working_copy = ReadFileBytes(dir_ / "%quartz.par");

  fs::permissions(dir_ / "%quartz.par", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  console_.Clear();
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
  EXPECT_NE(console_.Text().find(" Output file refused: PWPR %quartz.par: is read-only; left as it is; make it writable "
                                 "or name a new file"),
            std::string::npos)
      << console_.Text();
  EXPECT_EQ(ReadFileBytes(dir_ / "%quartz.par"), working_copy);
  fs::permissions(dir_ / "%quartz.par", fs::perms::owner_write, fs::perm_options::add);

  const std::string note = "! typed in another editor during the run";
  ActingConsole console(" seconds elapsed", [&] { Write("%quartz.par", working_copy + note + "\r\n"); });
  EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 1);
  EXPECT_EQ(ReadFileBytes(dir_ / "%quartz.par"), working_copy + note + "\r\n");
  EXPECT_NE(console.Text().find(" is not a record and would be lost; not updated"), std::string::npos) << console.Text();
  EXPECT_TRUE(fs::exists(dir_ / "%par.tmp"));
}

// A pattern file whose counts are not all numbers, or that gives too few points, is named with
// its folder, the line and what to do; a line that does not read is passed over by the xy rule
// and the run goes on.
TEST_F(ExampleRunTest, PatternFilesThatDoNotServeAreNamed) {
  const std::string folder = dir_.path().string();
  std::string example = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.xy");
  const std::size_t at = example.find("  31.240");
  ASSERT_NE(at, std::string::npos);
  std::string masked = example;
  masked.replace(at, masked.find('\n', at) - at, "31.24 nan");
  const int masked_line = static_cast<int>(std::count(example.begin(), example.begin() + static_cast<long>(at), '\n')) + 1;
  // The example's lines from `first` to `last` (1-based) with line `number` replaced by `text`.
  const auto lines_of_example = [&example](int first, int last) {
    std::string out;
    std::size_t from = 0;
    for (int line = 1; line <= last && from < example.size(); ++line) {
      const std::size_t end = example.find('\n', from) + 1;
      if (line >= first) out += example.substr(from, end - from);
      from = end;
    }
    return out;
  };
  const auto with_line = [&](int number, const std::string& text) {
    return lines_of_example(1, number - 1) + text + "\n" + lines_of_example(number + 1, 3751);
  };
  // Lines 584 and 585 (26.66 and 26.68) swapped.
  const std::string swapped = lines_of_example(1, 583) + lines_of_example(585, 585) + lines_of_example(584, 584) +
                              lines_of_example(586, 3751);
  const auto too_high = [&folder](const std::string& line) {
    return " The pattern file quartz.xy in " + folder + ", line 583 \"" + line +
           "\": the count is above the 99999995 counts a point of the pattern holds; correct the count, or exclude its "
           "angle (EXRG)";
  };
  // 250 points from 5 by 0.02, all below the range, and from 95, all above it.
  std::string early;
  std::string late;
  for (int i = 0; i < 250; ++i) {
    early += std::to_string(500 + 2 * i).insert(1, ".") + "0 100\n";
    late += std::to_string(9500 + 2 * i).insert(2, ".") + "0 100\n";
  }
  // A background of 60 at each of the example's angles, with line `number` replaced by `text`.
  const auto background_with_line = [&](int number, const std::string& text) {
    std::string out;
    for (int line = 1; line <= 3751; ++line) {
      out += line == number ? text : std::to_string(15000 + 20 * (line - 1)).insert(2, ".") + " 60";
      out += "\n";
    }
    return out;
  };
  const std::string too_low = "\": the count is below -99999995, and lifting the pattern's lowest count to 0 would carry "
                              "the other counts above the 99999995 counts a point of the pattern holds; correct the "
                              "count, or exclude its angle (EXRG)";
  const struct {
    std::string data;
    int status;
    std::vector<std::string> lines;  // on the console, in order
    std::string background = {};  // a background file b.xy (PWBG), when given
  } cases[] = {
      {late, 1,
       {" Pattern start .gt. refinement start. Reset", " Less than two data points in the refinement range",
        " The pattern file quartz.xy in " + folder +
            " runs from 2theta 95 (line 1) to 99.98 (line 250), and the refinement range 15-90 of RELX line 8 holds "
            "none of it; give the pattern the range is for, or a range over the pattern"}},
      {early, 1,
       {" Pattern end .lt. refinement end. Reset", " Less than two data points in the refinement range",
        " The pattern file quartz.xy in " + folder +
            " runs from 2theta 5 (line 1) to 9.98 (line 250), and the refinement range 15-90 of RELX line 8 holds "
            "none of it; give the pattern the range is for, or a range over the pattern"}},
      {swapped, 1,
       {" Error reading xy data file quartz.xy in " + folder +
        ": line 585 \"  26.660      9902\" gives 2theta 26.66, not above the 26.68 of line 584; the angles of the "
        "points must rise"}},
      {with_line(583, "  26.640      1e20"), 1, {too_high("  26.640      1e20")}},
      {with_line(583, "  26.640      1.5e8"), 1, {too_high("  26.640      1.5e8")}},
      {with_line(583, "  26.640      1e38"), 1, {too_high("  26.640      1e38")}},
      // A count too low or too high, in the data or in the background, is named at its own line
      // as written, before the background is taken off and the counts are lifted.
      {with_line(583, "  26.640      -1e20"), 1,
       {" The pattern file quartz.xy in " + folder + ", line 583 \"  26.640      -1e20" + too_low}},
      {example, 1,
       {" The background file b.xy in " + folder + ", line 583 \"26.640 1e20\": the count is above the 99999995 counts "
        "a point of the pattern holds; correct the count, or exclude its angle (EXRG)"},
       background_with_line(583, "26.640 1e20")},
      {example, 1,
       {" The background file b.xy in " + folder + ", line 583 \"26.640 -1e20\": the count is below -99999995, and "
        "taken off the data's count it would carry it above the 99999995 counts a point of the pattern holds; "
        "correct the count, or exclude its angle (EXRG)"},
       background_with_line(583, "26.640 -1e20")},
      // A count below 0 lifts the counts, named at its lines.
      {with_line(3, "  15.040      -500"), 0,
       {" Intensity below or equal to zero at quartz.xy in " + folder +
        ", line 3 \"  15.040      -500\": 500 added to all intensities."}},
      {example, 0,
       {" Intensity below or equal to zero at quartz.xy in " + folder + ", line 3 \"  15.040       184\", less the "
        "background of b.xy in " + folder + ", line 3 \"15.040 20000\": 19816 added to all intensities."},
       background_with_line(3, "15.040 20000")},
      // Two equal angles; a count with an exponent sign and no digits, which is no number.
      {with_line(585, "  26.660      8905"), 1,
       {" Error reading xy data file quartz.xy in " + folder +
        ": line 585 \"  26.660      8905\" gives 2theta 26.66, not above the 26.66 of line 584; the angles of the "
        "points must rise"}},
      {with_line(583, "  26.640    10145e"), 0,
       {" Warning: xy data file quartz.xy in " + folder +
        ", line 583 \"  26.640    10145e\", does not read as numbers; 1 such line skipped"}},
      // A pattern that ends early cuts the range: its end is named.
      {lines_of_example(1, 200), 1,
       {" Pattern end .lt. refinement end. Reset", "NO REFLECTIONS FOUND",
        " the pattern file quartz.xy in " + folder +
            " ends at 2theta 18.98 (line 200), before the end of the refinement range 15-90 of RELX line 8, and no "
            "reflection lies between 15 and 18.98 at the wavelength 1.5406 of ELAM line 6; give a pattern that reaches "
            "the range, or check the wavelength and the cell"}},
      {masked, 0,
       {" Warning: xy data file quartz.xy in " + folder + ", line " + std::to_string(masked_line) +
        " \"31.24 nan\", does not read as numbers; 1 such line skipped"}},
      {"15.00 nan\n15.02 nan\n15.04 inf\n", 1,
       {" Warning: xy data file quartz.xy in " + folder +
            ", line 1 \"15.00 nan\", does not read as numbers; 3 such lines skipped",
        " The raw data file quartz.xy holds no points"}},
      {"15.00 100\n", 1,
       {" Error reading xy data file quartz.xy in " + folder + ": it holds one data point, and a pattern needs two"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.substr(0, 40) + "|" + c.background.substr(0, 40));
    if (c.background.empty()) {
      CopyExample();
      fs::remove(dir_ / "%quartz.par");
    } else {
      CopyExampleWithLine("PWDT", "PWDT      quartz.xy\r\nPWBG      b.xy");
      Write("b.xy", c.background);
    }
    Write("quartz.xy", c.data);
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), c.status) << console_.Text();
    std::vector<std::string> found;
    for (const std::string& line : console_.Lines()) {
      if (std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end()) found.push_back(line);
    }
    EXPECT_EQ(found, c.lines) << console_.Text();
  }
}

// Every point of a pattern stands at its own angle: a pattern with a gap (lines 1000-1100,
// 34.96-37.00, left out) refines as the whole pattern with the stretch excluded, and its summary
// lists each point at its measured angle; an odd first or last angle leaves the range RELX gives;
// a region from the exact angle of a count too large excludes it, by the rule of the walk.
TEST_F(ExampleRunTest, EveryPointStandsAtItsOwnAngle) {
  const std::string example = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.xy");
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < example.size();) {
    const std::size_t end = example.find('\n', from) + 1;
    lines.push_back(example.substr(from, end - from));
    from = end;
  }
  ASSERT_EQ(lines.size(), 3751u);
  // Lines `first` to `last` (1-based), with `text` for line `replaced`.
  const auto join = [&lines](int first, int last, int replaced = 0, const std::string& text = {}) {
    std::string out;
    for (int i = first; i <= last; ++i) out += i == replaced ? text + "\n" : lines[static_cast<std::size_t>(i - 1)];
    return out;
  };
  // Runs the example with `data` and `regions` (EXRG lines); the status, the last Rwp and the
  // listing's line of the pattern's range.
  const auto run = [&](const std::string& data, const std::vector<std::string>& regions) {
    CopyExample(regions);
    fs::remove(dir_ / "%quartz.par");
    std::string rec = ReadFileBytes(dir_ / "quartz.rec");
    rec.replace(rec.find("JOBT          0    1    1   -1    0"), 35,
                "JOBT          0    1    1   -1    " + std::to_string(regions.size()));
    Write("quartz.rec", rec);
    Write("quartz.xy", data);
    console_.Clear();
    const int status = RunEngine(0, Path("quartz.rec"));
    double rwp = 0.0;
    for (const auto& line : console_.Lines()) {
      const auto at = line.find("Rwp =");
      if (at != std::string::npos) rwp = std::atof(line.c_str() + at + 5);
    }
    std::string range;
    for (const auto& line : FileLines(dir_ / "%quartz.out")) {
      if (line.starts_with(" PATTERN FROM")) range = line;
    }
    return std::tuple<int, double, std::string>{status, rwp, range};
  };
  const std::string whole_range = " PATTERN FROM 15.0000 TO  90.0000 0.02000 DEGREES";

  const auto [whole_status, whole_rwp, whole_line] = run(join(1, 3751), {"EXRG      34.97     37.01"});
  ASSERT_EQ(whole_status, 0) << console_.Text();
  const auto [gap_status, gap_rwp, gap_line] = run(join(1, 999) + join(1101, 3751), {});
  ASSERT_EQ(gap_status, 0) << console_.Text();
  EXPECT_NEAR(gap_rwp, whole_rwp, 0.02);
  const auto summary = FileLines(dir_ / "%quartz.sum");
  ASSERT_GT(summary.size(), 1000u);
  EXPECT_EQ(summary[998].substr(0, 15), " 34.960     162") << summary[998];
  EXPECT_EQ(summary[999].substr(0, 15), " 37.000     154") << summary[999];

  const struct {
    const char* name;
    std::string data;
  } odd[] = {
      {"first 10", "  10.000       192\n" + join(1, 3751)},
      {"first -15", "-15.000 192\n" + join(1, 3751)},
      {"last 100", join(1, 3751) + " 100.000       192\n"},
  };
  for (const auto& c : odd) {
    SCOPED_TRACE(c.name);
    const auto [status, rwp, range] = run(c.data, {});
    ASSERT_EQ(status, 0) << console_.Text();
    EXPECT_EQ(range, whole_range);
    EXPECT_NEAR(rwp, 7.31, 0.005);
  }

  for (const char* region : {"EXRG      26.640    26.700", "EXRG      26.645    26.700"}) {
    SCOPED_TRACE(region);
    const auto [status, rwp, range] = run(join(1, 3751, 583, "  26.640      1e20"), {region});
    EXPECT_EQ(status, 0) << console_.Text();
  }
}

// A region that holds no point is named with where it lies: outside the pattern file's own ends,
// outside the refinement range the points were cut to, or in a gap between two points.
TEST_F(ExampleRunTest, ARegionWithoutPointsSaysWhereItLies) {
  const std::string example = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.xy");
  // Lines 1000-1100 (34.98-36.98) left out.
  const std::size_t cut = example.find("  34.980");
  const std::size_t resume = example.find("  37.000");
  ASSERT_NE(cut, std::string::npos);
  const std::string gap = example.substr(0, cut) + example.substr(resume);
  const struct {
    const char* range;  // RELX fields 7-9
    std::string data;
    std::string region;
    std::string why;
  } cases[] = {
      {"20.0      0.02      90.0", example, "EXRG      16.0      18.0",
       "it lies outside the refinement range, whose points run from 20 to 90"},
      {"15.0      0.02      90.0", example, "EXRG      95.0      96.0",
       "it lies outside the pattern, which runs from 15 to 90"},
      {"15.0      0.02      90.0", gap, "EXRG      35.5      36.5", "it lies between the points at 34.96 and 37"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region);
    CopyExampleWithLine("JOBT", "JOBT          0    1    1   -1    1    0    0    1");
    std::string rec = ReadFileBytes(dir_ / "quartz.rec");
    rec.replace(rec.find("15.0      0.02      90.0"), 24, c.range);
    rec.insert(rec.find("ELAM"), c.region + "\r\n");
    Write("quartz.rec", rec);
    Write("quartz.xy", c.data);
    console_.Clear();
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    const std::string note = " line 6 \"" + c.region + "\" excludes no point: " + c.why;
    const auto console = console_.Lines();
    EXPECT_NE(std::find(console.begin(), console.end(), note), console.end()) << console_.Text();
  }
}

// The example run over a pattern made from the example's lines, with excluded regions, as a
// user changes it: what a comparison of two runs reads.
class PatternVariantTest : public ExampleRunTest {
 protected:
  struct Outcome {
    int status = -1;
    std::vector<std::string> console;
    std::vector<std::string> bragg;    // the console's Bragg R-factor lines
    std::vector<std::string> rval;     // the working copy's RVAL records
    std::vector<std::string> values;   // its other records but JOBT, EXRG and CIF2
    std::vector<std::string> fourier;  // the reflection file
    std::vector<std::string> summary;
    std::string range;  // the listing's line of the pattern's range
    std::vector<std::string> factors;  // the listing's serial-correlation factors of the e.s.d.s
    std::string cif2;                  // the working copy's CIF2 record
  };

  void SetUp() override {
    ExampleRunTest::SetUp();
    const std::string example = ReadFileBytes(DataPath("../../examples/quartz") / "quartz.xy");
    for (std::size_t from = 0; from < example.size();) {
      const std::size_t end = example.find('\n', from) + 1;
      lines_.push_back(example.substr(from, end - from));
      from = end;
    }
    ASSERT_EQ(lines_.size(), 3751u);
  }

  // The example's lines, less those whose angle `left_out` names, and with `text` for the line
  // at `angle` (none for an empty text).
  std::string Data(const std::function<bool(double)>& left_out, double angle = 0.0, const std::string& text = {}) const {
    std::string out;
    for (const std::string& line : lines_) {
      const double a = std::atof(line.c_str());
      if (left_out && left_out(a)) continue;
      out += !text.empty() && std::fabs(a - angle) < 0.001 ? text + "\n" : line;
    }
    return out;
  }

  // Runs the example on `data` with the EXRG lines `regions`, `phases` phases (the second a copy
  // of the first, held), RELX fields 7-9 `range` and JOBT's point step `point_step`.
  Outcome Run(const std::string& data, const std::vector<std::string>& regions, int phases = 1,
              const std::string& range = "15.0      0.02      90.0", int point_step = 1,
              const std::vector<std::string>& extra = {}) {
    std::vector<std::string> records = regions;
    records.insert(records.end(), extra.begin(), extra.end());
    CopyExample(records);
    fs::remove(dir_ / "%quartz.par");
    std::string rec = ReadFileBytes(dir_ / "quartz.rec");
    rec.replace(rec.find("JOBT          0    1    1   -1    0    0    0    1"), 50,
                "JOBT          " + std::to_string(job_) + "    1    " + std::to_string(phases) + "   -1    " +
                    std::to_string(regions.size()) +
                    "    0    0    " + std::to_string(point_step));
    rec.replace(rec.find("15.0      0.02      90.0"), 23, range);
    if (phases == 2) {
      const std::size_t from = rec.find("PHTI");
      const std::size_t to = rec.find("CXYZ");
      const std::size_t after = rec.find("\r\n", rec.find("CPKS")) + 2;
      std::string copy = rec.substr(from, to - from);
      copy.replace(copy.find("SCAL      0.0045"), 16, "SCAL      0.0015");
      rec.insert(after, copy);
    }
    Write("quartz.rec", rec);
    Write("quartz.xy", data);
    console_.Clear();
    Outcome o;
    o.status = RunEngine(0, Path("quartz.rec"));
    o.console = console_.Lines();
    for (const auto& line : o.console) {
      if (line.starts_with(" BRAGG R-FACTOR")) o.bragg.push_back(line);
    }
    if (o.status != 0) return o;
    // A comparison writes no working copy.
    for (const auto& line : job_ >= 2 ? std::vector<std::string>{} : FileLines(dir_ / "%quartz.par")) {
      if (line.starts_with("RVAL")) o.rval.push_back(line);
      if (line.starts_with("CIF2")) o.cif2 = line;
      if (!line.starts_with("JOBT") && !line.starts_with("EXRG") && !line.starts_with("CIF2")) o.values.push_back(line);
    }
    o.fourier = FileLines(dir_ / "%quartz.fou");
    o.summary = FileLines(dir_ / "%quartz.sum");
    for (const auto& line : FileLines(dir_ / "%quartz.out")) {
      if (line.starts_with(" PATTERN FROM")) o.range = line;
      if (line.starts_with(" ESD:S HAVE TO BE MULTIPLIED")) o.factors.push_back(line);
    }
    return o;
  }

  // Two runs give the same refined values, reflections, Bragg R-factors and RVAL records, byte
  // for byte: the records of the working copy but those of the job and its regions, and CIF2,
  // which holds the pattern file's own range and mean step; and the listing's serial-correlation
  // factors, whose runs of residuals end at a stretch without points as at an excluded region.
  static void ExpectSameReflections(const Outcome& a, const Outcome& b) {
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(a.bragg, b.bragg);
    EXPECT_EQ(a.rval, b.rval);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.fourier, b.fourier);
    EXPECT_EQ(a.factors, b.factors);
  }

  // The example's lines with each angle moved to `moved(k, angle)` (k the line's index from 0) and
  // written as the example writes it, less those whose own angle `left_out` names.
  std::string Moved(const std::function<double(int, double)>& moved,
                    const std::function<bool(double)>& left_out = nullptr) const {
    std::string out;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      const double a = std::atof(lines_[k].c_str());
      if (left_out && left_out(a)) continue;
      char angle[32];
      std::snprintf(angle, sizeof angle, "%8.3f", moved(static_cast<int>(k), a));
      out += angle + lines_[k].substr(8);
    }
    return out;
  }

  // A reflection of the reflection file: its indices, calculated intensity and 2θ.
  struct Reflection {
    int h = 0, k = 0, l = 0;
    double fcalc = 0.0, two_theta = 0.0;
  };
  static std::vector<Reflection> Reflections(const Outcome& o) {
    std::vector<Reflection> list;
    for (const auto& line : o.fourier) {
      std::istringstream in(line);
      Reflection r;
      int phase = 0;
      double fobs = 0.0, ab = 0.0, stl = 0.0, c = 0.0, sn = 0.0;
      if (!(in >> r.h >> r.k >> r.l >> phase >> fobs >> ab >> stl >> r.fcalc >> c >> sn >> r.two_theta)) continue;
      if (r.h != 999) list.push_back(r);
    }
    return list;
  }
  static std::vector<std::string> Indices(const Outcome& o) {
    std::vector<std::string> list;
    for (const auto& r : Reflections(o)) {
      list.push_back(std::to_string(r.h) + " " + std::to_string(r.k) + " " + std::to_string(r.l));
    }
    return list;
  }
  // The points of the summary that mark a reflection (its last column 1).
  static int MarkedPoints(const Outcome& o) {
    return static_cast<int>(
        std::count_if(o.summary.begin(), o.summary.end(), [](const std::string& line) { return line.ends_with('1'); }));
  }
  // RVAL's points (field 2) and reflections (field 3) of the first phase.
  static int RvalPoints(const Outcome& o) { return o.rval.empty() ? -1 : std::atoi(o.rval[0].substr(14, 6).c_str()); }
  static int RvalReflections(const Outcome& o) {
    return o.rval.empty() ? -1 : std::atoi(o.rval[0].substr(20, 5).c_str());
  }
  // CIF2 field 6, the refined range's step, as TABLE and the CIFs read it.
  static std::string RefinedStep(const Outcome& o) { return o.cif2.size() >= 70 ? o.cif2.substr(60, 10) : o.cif2; }
  // Each reflection's calculated intensity within `within` (relative) of the other run's.
  static void ExpectSameIntensities(const Outcome& a, const Outcome& b, double within) {
    const auto ra = Reflections(a);
    const auto rb = Reflections(b);
    ASSERT_EQ(ra.size(), rb.size());
    ASSERT_FALSE(ra.empty());
    for (std::size_t i = 0; i < ra.size(); ++i) {
      if (rb[i].fcalc < 50.0) continue;
      EXPECT_NEAR(ra[i].fcalc / rb[i].fcalc, 1.0, within) << a.fourier[i] << "\n" << b.fourier[i];
    }
  }

  // The example's counts at `angle`, interpolated between its lines.
  double CountAt(double angle) const {
    const double x = (angle - 15.0) / 0.02;
    const auto i = std::min(static_cast<std::size_t>(x), lines_.size() - 2);
    const double f = x - static_cast<double>(i);
    const double a = std::atof(lines_[i].c_str() + 8);
    const double b = std::atof(lines_[i + 1].c_str() + 8);
    return a + f * (b - a);
  }
  // A scan from `start` by `step` to 90 with the example's counts, its angles written with
  // `decimals` decimals.
  std::string Scan(double start, double step, int decimals) const {
    std::string out;
    for (int k = 0; start + step * k <= 90.0 + 1e-9; ++k) {
      char line[64];
      std::snprintf(line, sizeof line, "%9.*f%10.0f\n", decimals, start + step * k, CountAt(start + step * k));
      out += line;
    }
    return out;
  }

  std::vector<std::string> lines_;
  int job_ = 0;  // JOBT field 1
};

// A stretch without points is an excluded region: a reflection in it is observed, partitioned,
// counted and written as under EXRG over that stretch, whether the stretch spans several
// reflections, lies on a peak, holds all but a stray last line, or lies under two phases; the
// summary ends at the pattern's last point, and a region between the last two points of a pattern
// with a gap holds them as it does in the whole pattern.
TEST_F(PatternVariantTest, AGapIsAnExcludedRegion) {
  const struct {
    const char* name;
    double from, to;  // the lines left out
    std::vector<std::string> regions;  // of both runs
    std::string region;                // of the whole pattern's run alone
    int phases;
  } cases[] = {
      {"8 degrees over five reflections, a region between the last two points", 35.999, 44.001,
       {"EXRG      89.985    89.995"}, "EXRG      35.995    44.005", 1},
      {"on a peak", 26.399, 26.881, {}, "EXRG      26.395    26.885", 1},
      {"a stray last line", 80.019, 89.981, {}, "EXRG      80.015    89.985", 1},
      {"two phases", 35.999, 44.001, {}, "EXRG      35.995    44.005", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> whole_regions = c.regions;
    whole_regions.insert(whole_regions.begin(), c.region);
    const Outcome whole = Run(Data(nullptr), whole_regions, c.phases);
    const Outcome gap = Run(Data([&](double a) { return a > c.from && a < c.to; }), c.regions, c.phases);
    ExpectSameReflections(gap, whole);
    ASSERT_FALSE(gap.summary.empty());
    EXPECT_EQ(gap.summary.back(), whole.summary.back());
    EXPECT_EQ(gap.range, " PATTERN FROM 15.0000 TO  90.0000 0.02000 DEGREES");
  }
}

// Every second line kept above 50 degrees: each reflection's intensities stay where the whole
// pattern puts them, within the statistics of the points, not scaled by the ratio of the steps.
TEST_F(PatternVariantTest, AThinnedPatternKeepsItsIntensities) {
  const Outcome whole = Run(Data(nullptr), {});
  const Outcome thinned = Run(Data([](double a) { return a > 50.01 && std::lround(a * 50.0) % 2 == 1; }), {});
  ASSERT_EQ(thinned.status, 0) << console_.Text();
  ASSERT_EQ(thinned.fourier.size(), whole.fourier.size());
  EXPECT_EQ(thinned.range, " PATTERN FROM 15.0000 TO  90.0000 0.02000 DEGREES");
  double sum_whole = 0.0;
  double sum_thinned = 0.0;
  for (std::size_t i = 0; i + 1 < whole.fourier.size(); ++i) {
    double w[8] = {};
    double t[8] = {};
    std::istringstream x(whole.fourier[i]);
    std::istringstream y(thinned.fourier[i]);
    for (int field = 0; field < 8; ++field) x >> w[field], y >> t[field];
    for (int field = 0; field < 4; ++field) ASSERT_EQ(w[field], t[field]) << whole.fourier[i];
    sum_whole += w[7];
    sum_thinned += t[7];
    if (w[7] > 50.0) {
      EXPECT_NEAR(t[7] / w[7], 1.0, 0.03) << whole.fourier[i] << "\n" << thinned.fourier[i];
      EXPECT_NEAR(t[4] / w[4], 1.0, 0.05) << whole.fourier[i] << "\n" << thinned.fourier[i];
    }
  }
  EXPECT_NEAR(sum_thinned / sum_whole, 1.0, 0.01);
  // Each reflection past 50 degrees is marked in the summary at the point nearest it.
  int marked = 0;
  for (const auto& r : Reflections(thinned)) {
    if (r.two_theta < 50.1) continue;
    const std::string* nearest = nullptr;
    double distance = 1e9;
    for (const auto& line : thinned.summary) {
      const double d = std::fabs(std::atof(line.c_str()) - r.two_theta);
      if (d < distance) distance = d, nearest = &line;
    }
    ASSERT_NE(nearest, nullptr);
    EXPECT_LE(distance, 0.02 + 1e-6) << r.two_theta;
    EXPECT_EQ(nearest->back(), '1') << r.two_theta << ": " << *nearest;
    ++marked;
  }
  EXPECT_GT(marked, 20);
}

// Regions exclude their points whatever the order they are listed in, in the fit, the check of
// the counts, the lift and the messages: a region ending at the last point listed first leaves a
// count of -5000 inside the next unlifted and a count of 1e9 there taken, as in ascending order;
// the check of the counts excludes the points of the file that the fit excludes after merging.
TEST_F(PatternVariantTest, RegionsExcludeWhateverTheirOrder) {
  const std::vector<std::string> ascending = {"EXRG      30        31", "EXRG      85        90"};
  const std::vector<std::string> descending = {ascending[1], ascending[0]};
  const std::vector<std::string> past_end = {"EXRG      80        95", ascending[0]};
  const std::string data = Data(nullptr, 30.5, "  30.500     -5000");
  const Outcome first = Run(data, ascending);
  ExpectSameReflections(Run(data, descending), first);
  for (const auto& line : console_.Lines()) EXPECT_FALSE(line.starts_with(" Intensity below")) << line;
  const Outcome later = Run(data, {past_end[1], past_end[0]});
  ExpectSameReflections(Run(data, past_end), later);
  for (const auto& line : console_.Lines()) EXPECT_FALSE(line.starts_with(" Intensity below")) << line;
  EXPECT_EQ(Run(Data(nullptr, 30.5, "  30.500       1e9"), descending).status, 0) << console_.Text();
  // Points merged by two: the count of a line whose merged point a region holds is excluded
  // with it, though the region holds only the other line of the pair.
  const Outcome merged = Run(Data(nullptr, 30.48, "  30.480     -5000"), {"EXRG      30.49     30.51"}, 1,
                             "15.0      0.02      90.0", 2);
  EXPECT_EQ(merged.status, 0) << console_.Text();
  for (const auto& line : merged.console) EXPECT_FALSE(line.starts_with(" Intensity below")) << line;
  for (const auto& regions : {std::vector<std::string>{"EXRG      85        90", "EXRG      10        85"},
                              std::vector<std::string>{"EXRG      10        85", "EXRG      85        90"}}) {
    const Outcome none = Run(Data(nullptr), regions);
    EXPECT_EQ(none.status, 1);
    std::vector<std::string> named;
    for (const auto& line : none.console) {
      if (line.starts_with(" No point of the pattern is left") || line.find(", EXRG: ") != std::string::npos) {
        named.push_back(line);
      }
    }
    ASSERT_EQ(named.size(), 3u) << console_.Text();
    EXPECT_EQ(named[0], " No point of the pattern is left: the excluded regions hold every point from 15 to 90 (a region holds each point it reaches within half a step of)");
  }
}

// A region holds the first point of the pattern or of the range as it holds the last: when it
// reaches it, or comes within half a step of it. A count of 1e20 there is then excluded with it.
TEST_F(PatternVariantTest, ARegionHoldsTheFirstPointAsTheLast) {
  const std::string whole_range = "15.0      0.02      90.0";
  const std::string from_20 = "20.0      0.02      90.0";
  const struct {
    std::string region;
    std::string range;
    double at;            // the angle of the point it holds
    bool first;           // the summary's first line, else its last
  } cases[] = {
      {"EXRG      14.990    15.000", whole_range, 15.0, true},
      {"EXRG      10        15", whole_range, 15.0, true},
      {"EXRG      19.995    19.999", from_20, 20.0, true},
      {"EXRG      90.001    90.005", whole_range, 90.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region);
    char huge[32];
    std::snprintf(huge, sizeof huge, "%8.3f       1e20", c.at);
    const Outcome o = Run(Data(nullptr, c.at, huge), {c.region}, 1, c.range);
    ASSERT_EQ(o.status, 0) << console_.Text();
    for (const auto& line : o.console) EXPECT_EQ(line.find("excludes no point"), std::string::npos) << line;
    const std::string& line = c.first ? o.summary.front() : o.summary.back();
    char expected[32];
    std::snprintf(expected, sizeof expected, "%7.3f       0       0", c.at);
    EXPECT_EQ(line.substr(0, 23), expected);
  }
}

// A gap is a stretch where points of the pattern's own step are missing, judged against the steps
// measured about it: a 0.025 scan written with two decimals (steps of 0.02 and 0.03 in turn) and
// the example with its angles moved within a step (up to 0.004) refine as the regular pattern
// does, every reflection observed and RVAL counting the lines. In such a pattern a gap that
// leaves a stray first or last line still leaves the reflections in it out, as EXRG over it.
TEST_F(PatternVariantTest, UnevenStepsAndWanderingAnglesMakeNoGap) {
  // The example's counts on a grid of 0.025, interpolated between its lines.
  const auto count_at = [&](double angle) {
    const double x = (angle - 15.0) / 0.02;
    const auto i = std::min(static_cast<std::size_t>(x), lines_.size() - 2);
    const double f = x - static_cast<double>(i);
    const double a = std::atof(lines_[i].c_str() + 8);
    const double b = std::atof(lines_[i + 1].c_str() + 8);
    return a + f * (b - a);
  };
  std::string three_decimals;
  std::string two_decimals;
  for (int k = 0; k <= 3000; ++k) {
    const double angle = 15.0 + 0.025 * k;
    char line[64];
    std::snprintf(line, sizeof line, "%8.3f%10.0f\n", angle, count_at(angle));
    three_decimals += line;
    std::snprintf(line, sizeof line, "%8.2f%10.0f\n", angle, count_at(angle));
    two_decimals += line;
  }
  ASSERT_NE(two_decimals.find("  15.03 "), std::string::npos);
  const Outcome regular = Run(three_decimals, {});
  const Outcome rounded = Run(two_decimals, {});
  ASSERT_EQ(regular.status, 0) << console_.Text();
  ASSERT_EQ(rounded.status, 0) << console_.Text();
  EXPECT_EQ(rounded.range, regular.range);
  EXPECT_EQ(RvalPoints(rounded), 3001);
  EXPECT_EQ(RvalReflections(rounded), RvalReflections(regular));
  EXPECT_EQ(Indices(rounded), Indices(regular));
  EXPECT_EQ(rounded.bragg.size(), regular.bragg.size());

  // Each angle moved by -0.004 to 0.004, the ends kept.
  const auto wander = [](int k, double a) { return k == 0 || k == 3750 ? a : a + ((k * 5) % 9 - 4) * 0.001; };
  const Outcome whole = Run(Data(nullptr), {});
  const Outcome wandering = Run(Moved(wander), {});
  ASSERT_EQ(wandering.status, 0) << console_.Text();
  EXPECT_EQ(wandering.range.substr(wandering.range.size() - 16), " 0.02000 DEGREES") << wandering.range;
  EXPECT_EQ(RvalPoints(wandering), 3751);
  EXPECT_EQ(RvalReflections(wandering), RvalReflections(whole));
  EXPECT_EQ(Indices(wandering), Indices(whole));
  ExpectSameIntensities(wandering, whole, 0.05);

  // 36.540 moved to 36.536 and 36.560 to 36.564, beside 1 1 0 at 36.547.
  const Outcome moved = Run(Moved([](int, double a) {
    return std::fabs(a - 36.54) < 0.001 ? 36.536 : std::fabs(a - 36.56) < 0.001 ? 36.564 : a;
  }), {});
  ASSERT_EQ(moved.status, 0) << console_.Text();
  EXPECT_EQ(RvalPoints(moved), 3751);
  EXPECT_EQ(Indices(moved), Indices(whole));
  EXPECT_EQ(RefinedStep(moved), RefinedStep(whole));

  const struct {
    const char* name;
    double from, to;     // the lines left out
    std::string region;  // of the whole pattern's run
  } gaps[] = {
      {"a stray last line", 80.01, 89.99, "EXRG      80.015    89.985"},
      {"a stray first line", 15.01, 26.19, "EXRG      15.015    26.185"},
  };
  for (const auto& c : gaps) {
    SCOPED_TRACE(c.name);
    const Outcome twin = Run(Moved(wander), {c.region});
    const Outcome gap = Run(Moved(wander, [&](double a) { return a > c.from && a < c.to; }), {});
    ASSERT_EQ(gap.status, 0) << console_.Text();
    EXPECT_EQ(Indices(gap), Indices(twin));
    EXPECT_EQ(RvalPoints(gap), RvalPoints(twin));
    EXPECT_EQ(RvalReflections(gap), RvalReflections(twin));
    for (const auto& r : Reflections(gap)) EXPECT_FALSE(r.two_theta > c.from && r.two_theta < c.to) << r.two_theta;
    EXPECT_LT(Reflections(gap).size(), Reflections(whole).size());
  }
}

// One line missing at the top of the strongest peak (36.54, under 1 1 0 at 36.547) leaves its
// reflections observed: the run writes what the whole pattern with that point excluded writes.
TEST_F(PatternVariantTest, ASingleMissingLineLeavesItsReflections) {
  const Outcome twin = Run(Data(nullptr), {"EXRG      36.54     36.54"});
  const Outcome gap = Run(Data([](double a) { return std::fabs(a - 36.54) < 0.001; }), {});
  ExpectSameReflections(gap, twin);
  const auto indices = Indices(gap);
  EXPECT_NE(std::find(indices.begin(), indices.end(), "1 1 0"), indices.end());
  EXPECT_EQ(RvalPoints(gap), 3751);
}

// The step that turns a reflection's intensity into counts is the step most points were measured
// at: a line added between two (50.010 after 50.000) and angles 0.001 off the grid in turn with
// 30-50 degrees cut out leave every intensity where the regular pattern puts it, and CIF2 field
// 6 (the step TABLE and the CIFs write) at 0.02, as two scans merged with an overlap 0.011 off
// leave that step; RVAL counts the lines, and the gap's points.
TEST_F(PatternVariantTest, TheStepIsThatOfMostPoints) {
  const Outcome regular = Run(Data(nullptr), {});
  ASSERT_EQ(regular.status, 0) << console_.Text();
  ASSERT_EQ(RefinedStep(regular), "   0.02000");
  std::string fifty;
  for (const auto& line : lines_) {
    if (line.starts_with("  50.000")) fifty = line.substr(0, line.size() - 1);
  }
  ASSERT_FALSE(fifty.empty());
  const Outcome added = Run(Data(nullptr, 50.0, fifty + "\n  50.010       206"), {});
  ASSERT_EQ(added.status, 0) << console_.Text();
  EXPECT_EQ(RefinedStep(added), RefinedStep(regular));
  EXPECT_EQ(RvalPoints(added), 3752);
  EXPECT_EQ(Indices(added), Indices(regular));
  ExpectSameIntensities(added, regular, 0.01);

  // Two scans merged: the example to 50, and from 45 on again, 0.011 higher.
  std::string scans;
  {
    std::vector<std::pair<double, std::string>> merged;
    for (const auto& line : lines_) {
      const double a = std::atof(line.c_str());
      if (a < 50.001) merged.emplace_back(a, line);
      if (a > 44.999) {
        char angle[32];
        std::snprintf(angle, sizeof angle, "%8.3f", a + 0.011);
        merged.emplace_back(a + 0.011, angle + line.substr(8));
      }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& m : merged) scans += m.second;
  }
  const Outcome overlap = Run(scans, {});
  ASSERT_EQ(overlap.status, 0) << console_.Text();
  EXPECT_EQ(RefinedStep(overlap), RefinedStep(regular));
  EXPECT_EQ(RvalPoints(overlap), 4001);  // 90.011 lies past the range
  EXPECT_EQ(Indices(overlap), Indices(regular));

  const auto off = [](int k, double a) { return k % 2 == 1 ? a + 0.001 : a; };
  const Outcome twin = Run(Moved(off), {"EXRG      29.995    50.005"});
  const Outcome gap = Run(Moved(off, [](double a) { return a > 29.99 && a < 50.01; }), {});
  ASSERT_EQ(gap.status, 0) << console_.Text();
  EXPECT_EQ(RefinedStep(twin), RefinedStep(regular));
  EXPECT_EQ(RefinedStep(gap), RefinedStep(regular));
  EXPECT_EQ(RvalPoints(gap), RvalPoints(twin));
  EXPECT_EQ(Indices(gap), Indices(twin));
  ExpectSameIntensities(gap, twin, 0.01);
}

// Points merged by two (JOBT field 8) never take points from both sides of a gap (26.52-26.78
// left out: 26.50 and 26.80 would make one point at the peak's top), and the crystallinity of a
// pattern with a gap does not take the gap as the width of the point after it: each run writes
// what the whole pattern with EXRG over the gap writes.
TEST_F(PatternVariantTest, MergedPointsAndCrystallinityAcrossAGapAreTheTwins) {
  const std::string range = "15.0      0.02      90.0";
  const auto cut = [](double from, double to) { return [=](double a) { return a > from && a < to; }; };
  {
    SCOPED_TRACE("merged by two");
    const Outcome twin = Run(Data(nullptr), {"EXRG      26.511    26.789"}, 1, range, 2);
    const Outcome gap = Run(Data(cut(26.51, 26.79)), {}, 1, range, 2);
    // The same refined values, reflection file and RVAL; the Bragg R-factor summed alike to the
    // last units of its fifth digit.
    ASSERT_EQ(gap.status, 0) << console_.Text();
    ASSERT_EQ(twin.status, 0) << console_.Text();
    EXPECT_EQ(gap.fourier, twin.fourier);
    ASSERT_EQ(gap.rval.size(), 1u);
    ASSERT_EQ(twin.rval.size(), 1u);
    EXPECT_EQ(gap.rval[0].substr(0, 55), twin.rval[0].substr(0, 55));
    EXPECT_NEAR(std::atof(gap.rval[0].substr(55, 10).c_str()), std::atof(twin.rval[0].substr(55, 10).c_str()), 1e-4);
    const auto not_rval = [](std::vector<std::string> values) {
      values.erase(std::remove_if(values.begin(), values.end(), [](const std::string& l) { return l.starts_with("RVAL"); }),
                   values.end());
      return values;
    };
    EXPECT_EQ(not_rval(gap.values), not_rval(twin.values));
  }
  const struct {
    double from, to;
    std::string region;
  } cases[] = {{26.49, 26.81, "EXRG      26.491    26.809"}, {29.99, 34.01, "EXRG      29.991    34.009"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region);
    const std::vector<std::string> crys = {"CRYS      20.0      40.0"};
    const Outcome twin = Run(Data(nullptr), {c.region}, 1, range, 1, crys);
    const Outcome gap = Run(Data(cut(c.from, c.to)), {}, 1, range, 1, crys);
    ExpectSameReflections(gap, twin);
    EXPECT_EQ(std::count_if(gap.values.begin(), gap.values.end(), [](const std::string& l) { return l.starts_with("CRYS"); }),
              1);
  }
}

// Merged by two, no measured line is lost: a gap that cuts a pair (26.50-26.80 left out) leaves
// 26.48 and 26.82 each a merged point of its own, in the middle of its pair's places (26.49,
// 26.81), and a first line alone before a gap (16.00 and the lines before it but 15.00 left
// out) starts the range where the whole pattern merged starts it. RVAL counts the merged points
// of the whole pattern, each gap's counted in; the pattern's step is 0.04.
TEST_F(PatternVariantTest, MergingLosesNoMeasuredLine) {
  const std::string range = "15.0      0.02      90.0";
  const Outcome whole = Run(Data(nullptr), {}, 1, range, 2);
  ASSERT_EQ(whole.status, 0) << console_.Text();
  ASSERT_EQ(whole.summary.size(), 1876u);
  EXPECT_EQ(whole.range, " PATTERN FROM 15.0100 TO  90.0000 0.04000 DEGREES");
  const Outcome pairs = Run(Data([](double a) { return a > 26.49 && a < 26.81; }), {}, 1, range, 2);
  ASSERT_EQ(pairs.status, 0) << console_.Text();
  EXPECT_EQ(pairs.summary.size(), 1876u - 7u);  // the seven pairs 26.52-26.78 wholly left out
  EXPECT_EQ(RvalPoints(pairs), RvalPoints(whole));
  EXPECT_EQ(pairs.range, whole.range);
  // The summary's angles stand less the zero shift, as the whole pattern's first (15.01) shows.
  const double zero = 15.01 - std::atof(whole.summary.front().c_str());
  int held = 0;
  for (const auto& line : pairs.summary) {
    const double a = std::atof(line.c_str()) + zero;
    held += std::fabs(a - 26.49) < 0.0015 || std::fabs(a - 26.81) < 0.0015 ? 1 : 0;
  }
  EXPECT_EQ(held, 2);
  const Outcome alone = Run(Data([](double a) { return a > 15.01 && a < 16.01; }), {}, 1, range, 2);
  ASSERT_EQ(alone.status, 0) << console_.Text();
  EXPECT_EQ(alone.range, whole.range);
  ASSERT_FALSE(alone.summary.empty());
  EXPECT_NEAR(std::atof(alone.summary.front().c_str()) + zero, 15.01, 0.0015);
  EXPECT_EQ(RvalPoints(alone), RvalPoints(whole));
}

// A scan whose angles are written rounded refines as its twin written exactly: 0.0125 written with
// two decimals (steps of 0.01 and 0.02 in turn) and 0.02 from 15.005 written with two decimals
// (each angle half a unit off) against the same scans written with four. The range's step is the
// twin's, RVAL counts the lines, the intensities of the reflection file lie within 0.5 % of the
// twin's in their sum (each within 3 %: the rounding moves the points under a peak), and the
// summary marks as many points as the twin's (every angle lies in a point, so each reflection
// has one).
// Merged by two or three, or angles that wander by up to 0.005 in a 0.02 scan, lose no line: the
// summary holds one merged point for each pair or three, at 0.04 or 0.06; and a comparison (JOBT 4 and 5) reads
// the rounded scan's points as the refinement does.
TEST_F(PatternVariantTest, RoundedAnglesRefineAsTheirExactTwin) {
  const struct {
    const char* name;
    double start, step;
    int lines;
  } cases[] = {{"0.0125 written with two decimals", 15.0, 0.0125, 6001},
               {"0.02 from 15.005 written with two decimals", 15.005, 0.02, 3750}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome exact = Run(Scan(c.start, c.step, 4), {});
    const Outcome rounded = Run(Scan(c.start, c.step, 2), {});
    ASSERT_EQ(exact.status, 0) << console_.Text();
    ASSERT_EQ(rounded.status, 0) << console_.Text();
    EXPECT_EQ(RefinedStep(rounded), RefinedStep(exact));
    EXPECT_EQ(RvalPoints(rounded), c.lines);
    EXPECT_EQ(Indices(rounded), Indices(exact));
    ExpectSameIntensities(rounded, exact, 0.03);
    EXPECT_EQ(MarkedPoints(rounded), MarkedPoints(exact));  // a marker for each reflection
    double sum_rounded = 0.0;
    double sum_exact = 0.0;
    for (const auto& r : Reflections(rounded)) sum_rounded += r.fcalc;
    for (const auto& r : Reflections(exact)) sum_exact += r.fcalc;
    EXPECT_NEAR(sum_rounded / sum_exact, 1.0, 0.005);
  }
  for (const auto& [by, points, step] :
       {std::tuple{2, 1875, " 0.04000 DEGREES"}, std::tuple{3, 1250, " 0.06000 DEGREES"}}) {
    SCOPED_TRACE(by);
    const Outcome merged = Run(Scan(15.005, 0.02, 2), {}, 1, "15.0      0.02      90.0", by);
    ASSERT_EQ(merged.status, 0) << console_.Text();
    EXPECT_EQ(merged.summary.size(), static_cast<std::size_t>(points));
    EXPECT_EQ(RvalPoints(merged), points);
    EXPECT_EQ(merged.range.substr(merged.range.size() - 16), step) << merged.range;
  }

  // Each angle but the ends moved by -0.005 to 0.005 at random.
  const auto wander = [](int k, double a) {
    const unsigned random = static_cast<unsigned>(k) * 2654435761u;
    return k == 0 || k == 3750 ? a : a + (static_cast<int>((random >> 16) % 11) - 5) * 0.001;
  };
  const Outcome wandering = Run(Moved(wander), {}, 1, "15.0      0.02      90.0", 2);
  ASSERT_EQ(wandering.status, 0) << console_.Text();
  EXPECT_EQ(wandering.summary.size(), 1876u);
  EXPECT_EQ(RvalPoints(wandering), 1876);
  EXPECT_EQ(wandering.range.substr(wandering.range.size() - 16), " 0.04000 DEGREES") << wandering.range;

  for (const int job : {4, 5}) {
    SCOPED_TRACE(job);
    job_ = job;
    const Outcome compared = Run(Scan(15.0, 0.0125, 2), {});
    ASSERT_EQ(compared.status, 0) << console_.Text();
    EXPECT_EQ(compared.summary.size(), 6001u);
    EXPECT_EQ(compared.range.substr(compared.range.size() - 16), " 0.01250 DEGREES") << compared.range;
  }
}

// One line written with three decimals in a 0.0117 scan written with two (its first, one in the
// middle or its last) changes nothing for the others: the step, RVAL's points and the intensities
// are the scan's written with two decimals throughout, no step of 0.02 taken for a gap.
TEST_F(PatternVariantTest, OneLineWithMoreDecimalsChangesNothing) {
  const std::string two = Scan(15.0, 0.0117, 2);
  const Outcome all_two = Run(two, {});
  ASSERT_EQ(all_two.status, 0) << console_.Text();
  EXPECT_EQ(RvalPoints(all_two), 6411);
  EXPECT_EQ(RefinedStep(all_two), RefinedStep(Run(Scan(15.0, 0.0117, 4), {})));
  for (const int line : {0, 3200, 6410}) {
    SCOPED_TRACE(line);
    std::string data = two;
    std::size_t at = 0;
    for (int k = 0; k < line; ++k) at = data.find('\n', at) + 1;
    char three[16];
    std::snprintf(three, sizeof three, "%9.3f", 15.0 + 0.0117 * line);
    data.replace(at, 9, three);
    ASSERT_NE(data, two);
    const Outcome one = Run(data, {});
    ASSERT_EQ(one.status, 0) << console_.Text();
    EXPECT_EQ(RefinedStep(one), RefinedStep(all_two));
    EXPECT_EQ(RvalPoints(one), 6411);
    EXPECT_EQ(one.range.substr(one.range.size() - 16), " 0.01170 DEGREES") << one.range;
    ExpectSameIntensities(one, all_two, 0.002);
  }
}

// A range that starts 0.0001 below the pattern's first angle, within rounding of it, is the
// pattern's range: no reset line, and the summary starts at the first line.
TEST_F(ExampleRunTest, ARangeStartWithinRoundingOfThePatternIsNoReset) {
  CopyExampleWithLine("RELX", "RELX         20 0.05    1    1    1    1   14.9999      0.02      90.0");
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  for (const auto& line : console_.Lines()) EXPECT_EQ(line.find("Reset"), std::string::npos) << line;
  const auto summary = FileLines(dir_ / "%quartz.sum");
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(summary.front().substr(0, 7), " 15.000");
  EXPECT_EQ(summary.size(), 3751u);
}

// What each writer of the engine puts first is recognised as that kind, and nothing else is:
// a later run replaces only its own kind of file.
TEST(OutputKinds, EachKindIsKnownByWhatItsWriterPutsFirst) {
  const std::string banner = " RIETVELD ANALYSIS PROGRAM ZEMR 1\n\n ALL PUBLISHED USE SHOULD REFER TO :\n";
  const std::string reflection =
      "   1   0   1   0     66.2     11.5  0.11751     66.3 -1.00000 -0.00000  20.8598\n";
  // A value too wide for its fixed-point field, as the writer puts it.
  std::ostringstream wide;
  const int hkl[4] = {1, 0, 1, 0};
  const float reals[7] = {1.23e8f, 11.5f, 0.11751f, 66.3f, -1.0f, 0.0f, 20.8598f};
  ASSERT_EQ(WriteReflectionLine(wide, hkl, reals), 0);
  ASSERT_NE(wide.str().find('E'), std::string::npos) << wide.str();
  const struct {
    const char* name;
    std::string bytes;
    bool listing, summary, fourier;
  } cases[] = {
      {"listing", banner, true, false, false},
      {"debug listing", " File opened\r\n" + banner, true, false, false},
      {"debug listing of a run that failed on its job record", " File opened\n", true, false, false},
      {"summary, one phase", " 15.000     192     179    179 0\n 15.020     174     179    179 0\n", false, true, false},
      {"summary, weights from a file", " 15.000     192     179    179     192 0\r\n", false, true, false},
      {"summary, two phases", " 15.000     192     179    179     100      79 1 0\n", false, true, false},
      {"summary, a count too wide", " 15.000     192     179******* 0\n", false, true, false},
      {"Fourier file", reflection, false, false, true},
      {"Fourier file without reflections", " 999   0   0   0      0.0      0.0  0.00000      0.0  0.00000  0.00000   0.0000\n",
       false, false, true},
      {"Fourier line with an exponent field", wide.str(), false, false, true},
      {"measured pattern", "  15.000       192\n  15.020       174\n", false, false, false},
      {"project records", "TITL      quartz\r\nSCAL      1\r\n", false, false, false},
      {"notes", "my notes\n", false, false, false},
      {"banner not first", "notes\n" + banner, false, false, false},
      {"summary line with text", " 15.000     abc     179    179 0\n", false, false, false},
      {"summary line cut short", " 15.000     192     179    179\n", false, false, false},
      {"Fourier line one column short", reflection.substr(1), false, false, false},
      {"nothing", "", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytesBeginAsListing(c.bytes), c.listing) << c.name;
    EXPECT_EQ(BytesBeginAsPatternSummary(c.bytes), c.summary) << c.name;
    EXPECT_EQ(BytesBeginAsFourierFile(c.bytes), c.fourier) << c.name;
  }
}

// The example run twice in one folder, the second time in debug mode, then once more: each run
// replaces the outputs of the run before (a debug listing too), and ends as the first did.
TEST_F(ExampleRunTest, LaterRunsReplaceTheirOwnOutputs) {
  CopyExample();
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const std::string summary = ReadFileBytes(dir_ / "%quartz.sum");
  const std::string fourier = ReadFileBytes(dir_ / "%quartz.fou");
  const std::string working_copy = ReadFileBytes(dir_ / "%quartz.par");
  for (const int debug : {1, 0}) {
    console_.Clear();
    ASSERT_EQ(RunEngine(debug, Path("quartz.rec")), 0) << console_.Text();
    EXPECT_EQ(FileLines(dir_ / "%quartz.out").front(), debug == 1 ? " File opened" : " RIETVELD ANALYSIS PROGRAM ZEMR 1");
    EXPECT_EQ(ReadFileBytes(dir_ / "%quartz.sum"), summary);
    EXPECT_EQ(ReadFileBytes(dir_ / "%quartz.fou"), fourier);
    EXPECT_EQ(ReadFileBytes(dir_ / "%quartz.par").substr(0, 40), working_copy.substr(0, 40));
  }
  g_engine_debug_flag.debug_mode = 0;
  // Empty files under the output names are replaced as well.
  for (const char* name : {"%quartz.out", "%quartz.sum", "%quartz.fou", "%quartz.par"}) Write(name, "");
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  EXPECT_EQ(ReadFileBytes(dir_ / "%quartz.sum"), summary);
}

// The example project with the keyword of every record of `keyword` (four characters) spelled
// as `typed`, the rest of each line as it stands.
std::string RespelledKeyword(std::string rec, std::string_view keyword, std::string_view typed) {
  std::size_t at = 0;
  while (at < rec.size()) {
    if (rec.compare(at, keyword.size(), keyword) == 0) rec.replace(at, typed.size(), typed);
    const std::size_t end = rec.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return rec;
}

// The listing's line of the cell a run read from its project.
std::string ListedStartCell(const fs::path& listing) {
  for (const std::string& line : FileLines(listing)) {
    if (line.find("DIRECT CELL PARAMETERS") != std::string::npos) return line;
  }
  return {};
}

// Records typed with their keywords in lower or mixed case refine as the same records in
// capitals: the refined records take the place of the typed ones, so the working copy holds
// one record per keyword (one XYZ per atom), the same as for the project in capitals, and the
// next run (the working copy put over the project, as Update does) starts from the refined
// values.
TEST_F(ExampleRunTest, KeywordsInAnyCaseRefineAsInCapitals) {
  CopyExample();
  const std::string example = ReadFileBytes(dir_ / "quartz.rec");
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const std::vector<std::string> listing = FileLines(dir_ / "%quartz.out");
  const auto agreement = std::find_if(listing.rbegin(), listing.rend(),
                                      [](const std::string& l) { return l.find(" Rp =") == 0; });
  ASSERT_NE(agreement, listing.rend());
  EXPECT_EQ(*agreement, " Rp =  5.54   Rwp =  7.31  CHI2 =  1.03   Rp (-Background) = 22.99");
  EXPECT_EQ(ListedStartCell(dir_ / "%quartz.out"), " DIRECT CELL PARAMETERS           =   4.9120   4.9120   5.4040");
  const std::string refined = ReadFileBytes(dir_ / "%quartz.par");

  const struct {
    const char* keyword;
    const char* typed;
  } cases[] = {
      {"SCAL", "scal"}, {"CELL", "cell"}, {"XYZ ", "xyz "}, {"HWTH", "hwth"}, {"CELL", "Cell"}, {"XYZ ", "Xyz "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string typed = RespelledKeyword(example, c.keyword, c.typed);
    ASSERT_NE(typed, example);
    for (const char* name : {"%quartz.out", "%quartz.sum", "%quartz.fou", "%quartz.par"}) fs::remove(dir_ / name);
    Write("quartz.rec", typed);
    console_.Clear();
    if (RunEngine(0, Path("quartz.rec")) != 0) {
      ADD_FAILURE() << "the run failed: " << console_.Text();
      continue;
    }
    EXPECT_EQ(ReadFileBytes(dir_ / "%quartz.par"), refined);
    // One record per keyword, whatever its case: the refined cell, and one XYZ per atom.
    EXPECT_GE(LoadRecordFile(Path("%quartz.par")), 1);
    RecordLine cell;
    EXPECT_EQ(FindRecord("cell", cell), 1);
    EXPECT_EQ(cell.Trimmed(), "4.913304,4.913304,5.405163,90,90,120");
    EXPECT_EQ(FindRecord("CELL", cell), 0);
    RecordLine atom;
    EXPECT_EQ(FindRecord("XYZ ", atom), 1);
    EXPECT_EQ(FindRecord("XYZ ", atom), 1);
    EXPECT_EQ(FindRecord("XYZ ", atom), 0);
    // The next run reads the refined cell.
    fs::copy_file(dir_ / "%quartz.par", dir_ / "quartz.rec", fs::copy_options::overwrite_existing);
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    EXPECT_EQ(ListedStartCell(dir_ / "%quartz.out"), " DIRECT CELL PARAMETERS           =   4.9133   4.9133   5.4052");
  }
}

// The outputs of a run in a batch never replace one of the batch's project files; a record
// block or a chained working copy goes only into a record file (or, for the next project of a
// chained run, a new one). Otherwise the batch stops with its console line and the file is
// left as it was.
TEST_F(ExampleRunTest, BatchRunsNeverWriteOverOtherFiles) {
  CopyExample();
  const std::string quartz = ReadFileBytes(dir_ / "quartz.rec");
  Write("b.rec", quartz);
  const struct {
    const char* record;
    const char* line;
  } outputs[] = {
      {"PWPR      b.rec", " Output file refused: PWPR b.rec: is the project file b.rec of this batch; name a new file\n"},
      {"PWUT      ./b.rec", " Output file refused: PWUT ./b.rec: is the project file b.rec of this batch; name a new file\n"},
  };
  for (const auto& c : outputs) {
    std::string a = quartz;
    a.insert(a.find("END"), std::string(c.record) + "\r\n");
    Write("a.rec", a);
    Write("l.mlt", "a.rec\r\nb\r\n");
    const std::string before = test::DirectoryListing(dir_.path());
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("l.mlt")), 1) << c.record;
    EXPECT_NE(console_.Text().find(c.line), std::string::npos) << console_.Text();
    EXPECT_EQ(ReadFileBytes(dir_ / "b.rec"), quartz) << c.record;
    EXPECT_EQ(test::DirectoryListing(dir_.path()), before) << c.record;
  }
}

// No output of a run replaces the batch file itself, here an edit-run file that reads as a
// record file (a short project name, a PWPR record) and names itself as the working copy.
TEST_F(ExampleRunTest, RunOutputsNeverReplaceTheBatchFile) {
  CopyExample();
  fs::rename(dir_ / "quartz.rec", dir_ / "q.rec");
  const std::string edt = "q\r\nPWPR      e.edt\r\n\r\n";
  Write("e.edt", edt);
  console_.AddInput("A");
  EXPECT_EQ(RunEngine(0, Path("e.edt")), 1);
  EXPECT_NE(console_.Text().find(" Output file refused: PWPR e.edt: is the batch file e.edt; name a new file\n"),
            std::string::npos)
      << console_.Text();
  EXPECT_EQ(ReadFileBytes(dir_ / "e.edt"), edt);
}

// A calculation job writes no working copy: a batch leaves its project byte for byte as it was,
// whatever lies at its working copy's name (an empty file, an older working copy), says so, and
// a chained run carries the project file as it stands on to the next project.
TEST_F(RunDirTest, BatchLeavesAProjectWhoseRunWroteNoWorkingCopy) {
  const std::string calc = RecordFileText(CalculationProject());
  const std::string left = "calc.rec left as it was: its run wrote no working copy";
  const struct {
    const char* name;
    const char* batch;
    const char* beside;
  } cases[] = {
      {"l.mlt", "calc\r\n", ""},
      {"l.mlt", "calc\r\n", kOldWorkingCopy.c_str()},
      {"e.edt", "calc\r\n\r\n", ""},
      {"c.exp", "calc\r\n\r\n", kOldWorkingCopy.c_str()},
      {"c.exp", "calc\r\n\r\nnext\r\n\r\n", ""},
      {"c.exp", "calc\r\n\r\nnext\r\n\r\n", kOldWorkingCopy.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.batch + " beside " + c.beside);
    Write("calc.rec", calc);
    Write("%calc.par", c.beside);
    fs::remove(dir_ / "next.rec");
    Write(c.name, c.batch);
    console_.Clear();
    console_.AddInput("A");
    EXPECT_EQ(RunEngine(0, Path(c.name)), 0) << console_.Text();
    EXPECT_EQ(ReadFileBytes(dir_ / "calc.rec"), calc);
    EXPECT_EQ(ReadFileBytes(dir_ / "%calc.par"), c.beside);
    EXPECT_NE(console_.Text().find(left), std::string::npos) << console_.Text();
    EXPECT_EQ(console_.Text().find("updated"), std::string::npos) << console_.Text();
    if (std::string(c.batch).find("next") != std::string::npos) {
      EXPECT_EQ(ReadFileBytes(dir_ / "next.rec"), calc);
    }
  }
}

// A chained run of two refinements: the first project's refined records replace it and are
// carried on to the second, which refines from them and keeps its own.
TEST_F(ExampleRunTest, ChainedRefinementsCarryTheRefinedRecordsOn) {
  CopyExample();
  Write("second.rec", RecordFileText({"TITL      second, to be replaced", "END"}));
  Write("c.exp", "quartz\r\n\r\nsecond\r\nTITL      second step\r\n\r\n");
  ASSERT_EQ(RunEngine(0, Path("c.exp")), 0) << console_.Text();
  EXPECT_EQ(ReadFileBytes(dir_ / "quartz.rec"), ReadFileBytes(dir_ / "%quartz.par"));
  EXPECT_EQ(ReadFileBytes(dir_ / "second.rec"), ReadFileBytes(dir_ / "%second.par"));
  const auto first = FileLines(dir_ / "quartz.rec");
  const auto second = FileLines(dir_ / "second.rec");
  EXPECT_EQ(second.front(), "TITL      second step");
  // The second run started from the refined cell and moved it by less than its e.s.d.
  for (int field : {1, 3}) {
    EXPECT_LT(std::abs(RecordValue(second, "CELL", field) - RecordValue(first, "CELL", field)),
              RecordValue(second, "SDCE", field))
        << field;
  }
  const auto lines = console_.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "quartz.rec updated"), lines.end()) << console_.Text();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "second.rec updated"), lines.end()) << console_.Text();
}

// An excluded region that holds no point of the pattern (15-90) changes nothing: the agreement
// factors, the e.s.d. factor and the refined records are those of the example without it. One
// past the end, whether beyond the stretch the run adds past the end or inside it, must not keep
// the run from excluding that stretch.
TEST_F(ExampleRunTest, ExcludedRegionOutsideThePatternChangesNothing) {
  const auto outcome = [&]() {
    std::vector<std::string> kept;
    for (const std::string& line : FileLines(dir_ / "%quartz.out")) {
      if (line.find("Rp =") != std::string::npos || line.find("MULTIPLIED BY") != std::string::npos ||
          line.find("BRAGG R-FACTOR") != std::string::npos) {
        kept.push_back(line);
      }
    }
    const auto par = FileLines(dir_ / "%quartz.par");
    for (const std::string& line : par) {
      if (line.starts_with("CELL") || line.starts_with("SDCE") || line.starts_with("ZETT")) kept.push_back(line);
    }
    return kept;
  };
  CopyExample();
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const std::vector<std::string> without = outcome();
  ASSERT_FALSE(without.empty());
  for (const char* region : {"EXRG      95.0 96.0", "EXRG      90.05 96", "EXRG      5 6"}) {
    SCOPED_TRACE(region);
    CopyExampleWithLine("JOBT", "JOBT          0    1    1   -1    1    0    0    1\r\n" + std::string(region));
    console_.Clear();
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    EXPECT_EQ(outcome(), without);
    const auto said = console_.Lines();
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& l) { return l.find("excludes no point") != std::string::npos; }),
              1)
        << console_.Text();
  }
}

// A run reads the working copy a run wrote. A third atom on a site that holds nothing (carbon
// at 0.2, 0.1, 0.1 with occupancy 0.05), its occupancy refined, goes below 0; the working copy
// run again takes that occupancy, names its line once, and refines.
TEST_F(ExampleRunTest, WorkingCopyWithAnOccupancyRefinedBelowZeroRunsAgain) {
  CopyExampleWithLine("PHNA", "PHNA          3");
  std::string rec = ReadFileBytes(dir_ / "quartz.rec");
  const auto after_line = [&](const std::string& start, const std::string& line) {
    const std::size_t at = rec.find("\n" + start);
    ASSERT_NE(at, std::string::npos) << start;
    rec.insert(rec.find("\r\n", at + 1) + 2, line + "\r\n");
  };
  after_line("XYZ       O", "XYZ       C      6  0.2      0.1      0.1      0.05     1.00   1  0  0  0");
  after_line("CXYZ      91", "CXYZ      0  0  0  141  0");
  Write("quartz.rec", rec);
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const auto refined = FileLines(dir_ / "%quartz.par");
  const auto carbon = std::find_if(refined.begin(), refined.end(),
                                   [](const std::string& l) { return l.starts_with("XYZ       C "); });
  ASSERT_NE(carbon, refined.end());
  // After the label (columns 11-14): the type, x, y, z and the occupancy.
  std::istringstream numbers(carbon->substr(14));
  double occupancy = 0.0;
  for (int field = 1; field <= 5; ++field) numbers >> occupancy;
  EXPECT_LT(occupancy, 0.0) << *carbon;

  fs::copy_file(dir_ / "%quartz.par", dir_ / "again.rec");
  console_.Clear();
  ASSERT_EQ(RunEngine(0, Path("again.rec")), 0) << console_.Text();
  const std::size_t line = static_cast<std::size_t>(carbon - refined.begin()) + 1;
  const std::string note = " line " + std::to_string(line) + " \"" + *carbon + "\" gives atom C the occupancy ";
  const auto said = console_.Lines();
  EXPECT_EQ(std::count_if(said.begin(), said.end(), [&](const std::string& l) { return l.starts_with(note); }), 1)
      << console_.Text();
  EXPECT_EQ(console_.Text().find("Value out of range"), std::string::npos);
  EXPECT_NE(LastRwp(said), -1.0);
}

// A list that names a project and then a link to it: each run writes the working copy of the
// name it ran under, and both stay; the project is updated once, from the last run, through the
// link, which stays a link.
TEST_F(ExampleRunTest, AProjectListedAlsoUnderALinkLeavesAWorkingCopyOfEachName) {
  CopyExample();
  fs::create_symlink("quartz.rec", dir_ / "link.rec");
  Write("l.mlt", "quartz\r\nlink\r\n");
  console_.AddInput("A");
  ASSERT_EQ(RunEngine(0, Path("l.mlt")), 0) << console_.Text();
  const auto lines = console_.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "link.rec updated"), lines.end()) << console_.Text();
  ASSERT_TRUE(fs::exists(dir_ / "%quartz.par"));
  ASSERT_TRUE(fs::exists(dir_ / "%link.par"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.rec"));
  EXPECT_EQ(ReadFileBytes(dir_ / "quartz.rec"), ReadFileBytes(dir_ / "%link.par"));
}

// A project file named as the run's scratch file or a kept one, or the scratch file under
// another name, is refused and stays as it was; so is a name whose extension a run would cut,
// which would run another file.
TEST_F(RunDirTest, ProjectFileThatIsTheScratchFileIsRefused) {
  const std::string bytes = RecordFileText(CalculationProject());
  Write("%par.tmp", bytes);
  fs::create_hard_link(dir_ / "%par.tmp", dir_ / "si.rec");
  fs::create_hard_link(dir_ / "%par.tmp", dir_ / "%par.kept");
  fs::create_hard_link(dir_ / "%par.tmp", dir_ / "si.record");
  const struct {
    const char* path;
    const char* line;
  } cases[] = {
      {"%par.tmp",
       " Project file refused: %par.tmp: has the name of the run's scratch file %par.tmp; copy it to a project file "
       "of another name\n"},
      {"si.rec",
       " Project file refused: si.rec: is the run's scratch file %par.tmp; copy it to a project file of another "
       "name\n"},
      {"%par.kept",
       " Project file refused: %par.kept: has the name of a scratch file that a run kept (%par.kept...); copy it to "
       "a project file of another name\n"},
      {"si.record",
       " Project file refused: si.record: its extension has more than three characters, and a run reads the project "
       "by its name cut after three (si.rec); give the project file an extension of three characters at most\n"},
  };
  for (const auto& c : cases) {
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path(c.path)), 1) << c.path;
    EXPECT_NE(console_.Text().find(c.line), std::string::npos) << console_.Text();
    EXPECT_EQ(ReadFileBytes(dir_ / "%par.tmp"), bytes) << c.path;
    EXPECT_EQ(test::DirectoryListing(dir_.path()), "%par.kept\n%par.tmp\nsi.rec\nsi.record\n") << c.path;
  }
}

// A "%par.tmp" that an earlier run left is kept by the next run in that directory, which then
// runs: the refined records of a failed run (closed by an end line, whatever their mode bits)
// under a name of their own that no run replaces ("%par.kept", "%par.kept2", …, however many
// there are); the intermediate state of a killed run as "%par.kept.killed", in place of the
// state kept there before; one that holds nothing to lose is replaced.
TEST_F(ExampleRunTest, ScratchFileOfAnEarlierRunIsKept) {
  // "%par.tmp" as a run killed after its first or its second cycle leaves it.
  CopyExample();
  std::string killed[2];
  for (int k = 0; k < 2; ++k) {
    ActingConsole console(k == 0 ? " CYCLE NUMBER =  2" : " CYCLE NUMBER =  3",
                          [&] { killed[k] = ReadFileBytes(dir_ / "%par.tmp"); });
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console.Text();
  }
  ASSERT_NE(killed[0].find("SCAL"), std::string::npos);
  ASSERT_NE(killed[0], killed[1]);

  // A run whose working copy cannot be written keeps its refined records read-only.
  CopyExample({"PWPR      gone/%quartz.par"});
  fs::create_directory(dir_ / "gone");
  {
    ActingConsole console(" seconds elapsed", [&] { fs::remove_all(dir_ / "gone"); });
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 1);
  }
  const std::string refined = ReadFileBytes(dir_ / "%par.tmp");
  ASSERT_NE(refined.find("SDCE"), std::string::npos);
  EXPECT_EQ(fs::status(dir_ / "%par.tmp").permissions() & fs::perms::owner_write, fs::perms::none);

  const std::string si = RecordFileText(CalculationProject());
  Write("si.rec", si);
  const auto run_si = [&](const std::string& kept_line) {
    console_.Clear();
    ASSERT_EQ(RunEngine(0, Path("si.rec")), 0) << console_.Text();
    EXPECT_NE(console_.Text().find(kept_line + "\n"), std::string::npos) << console_.Text();
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "%par.tmp")));
  };
  run_si(" %par.tmp of an earlier run is kept as %par.kept");
  EXPECT_EQ(ReadFileBytes(dir_ / "%par.kept"), refined);

  // Killed runs: only the newest state stays; the refined records are not touched.
  const std::string killed_line =
      " %par.tmp of a run that ended early is kept as %par.kept.killed (in place of any kept before)";
  for (const std::string& state : killed) {
    Write("%par.tmp", state);
    run_si(killed_line);
    EXPECT_EQ(ReadFileBytes(dir_ / "%par.kept.killed"), state);
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "%par.kept"), refined);
  EXPECT_FALSE(fs::exists(dir_ / "%par.kept2"));

  // Told apart by what the files hold, not by a mode bit that a copy or a file system drops:
  // the refined records made writable again (kept already: the copy goes), the state of a
  // killed run made read-only.
  Write("%par.tmp", refined);
  ASSERT_EQ(::chmod((dir_ / "%par.tmp").c_str(), 0644), 0);
  run_si(" %par.tmp of an earlier run holds what %par.kept holds already; removed");
  EXPECT_FALSE(fs::exists(dir_ / "%par.kept2"));
  Write("%par.tmp", killed[1]);
  ASSERT_EQ(::chmod((dir_ / "%par.tmp").c_str(), 0444), 0);
  run_si(killed_line);
  EXPECT_EQ(ReadFileBytes(dir_ / "%par.kept.killed"), killed[1]);
  EXPECT_FALSE(fs::exists(dir_ / "%par.kept2"));

  // A link is kept as a link under a free name, and what it leads to is not written.
  Write("notes.rec", "TITL      my notes\r\n");
  fs::create_symlink("notes.rec", dir_ / "%par.tmp");
  run_si(" %par.tmp of an earlier run is kept as %par.kept2");
  EXPECT_TRUE(fs::is_symlink(dir_ / "%par.kept2"));
  EXPECT_EQ(ReadFileBytes(dir_ / "notes.rec"), "TITL      my notes\r\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "si.rec"), si);

  // However many kept files there are, a run never refuses.
  for (int n = 3; n <= 999; ++n) Write("%par.kept" + std::to_string(n), "kept\r\n");
  Write("%par.tmp", killed[0]);
  run_si(killed_line);
  EXPECT_EQ(ReadFileBytes(dir_ / "%par.kept.killed"), killed[0]);
  const std::string refined_again = "another refinement\r\n" + refined;
  Write("%par.tmp", refined_again);
  fs::permissions(dir_ / "%par.tmp", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  run_si(" %par.tmp of an earlier run is kept as %par.kept1000");
  EXPECT_EQ(ReadFileBytes(dir_ / "%par.kept1000"), refined_again);

  // Nothing to lose: an empty file, this run's own copy of the project (a run of it killed
  // before its first cycle), the records that reached the working copy.
  int status = 0;
  std::string own_copy;
  WriteParameterTempFile(si, own_copy, status);
  Write("%si.par", "TITL      refined\r\n");
  const std::string before = test::DirectoryListing(dir_.path());
  for (const std::string& leftover : {std::string(), own_copy, std::string("TITL      refined\r\n")}) {
    Write("%par.tmp", leftover);
    console_.Clear();
    ASSERT_EQ(RunEngine(0, Path("si.rec")), 0) << console_.Text();
    EXPECT_EQ(console_.Text().find("kept as"), std::string::npos) << leftover;
    EXPECT_EQ(test::DirectoryListing(dir_.path()), before) << leftover;
  }
}

// A project whose base name would make its output names longer than a file-name record holds is
// refused, never cut: two such projects that share their first characters never share a
// working copy.
TEST_F(RunDirTest, BaseNameTooLongForTheOutputNamesIsRefused) {
  const std::string fits(65, 'q');
  Write(fits + ".rec", RecordFileText(CalculationProject()));
  ASSERT_EQ(RunEngine(0, Path(fits + ".rec")), 0) << console_.Text();
  EXPECT_TRUE(fs::exists(dir_ / ("%" + fits + ".out")));
  const std::string common(81, 'q');
  for (const std::string& base : {fits + "q", common + "1", common + "2"}) {
    Write(base + ".rec", RecordFileText(CalculationProject()));
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path(base + ".rec")), 1) << base;
    EXPECT_NE(console_.Text().find(" Project file refused: " + base + ".rec: its name is too long for its output names (\"%" +
                                   base + ".par\" has more than 70 characters); give the project file a shorter name\n"),
              std::string::npos)
        << console_.Text();
    for (const char* extension : {".par", ".out", ".sum", ".fou"}) {
      EXPECT_FALSE(fs::exists(dir_ / ("%" + base + extension))) << base << extension;
      EXPECT_FALSE(fs::exists(dir_ / ("%" + base.substr(0, 80) + extension))) << base << extension;
    }
  }
}

// The wavelength read from WAVE with a codeword that refines nothing stays in the refined
// working copy, which then runs again.
TEST_F(ExampleRunTest, WavelengthFromWaveSurvivesTheRefinement) {
  CopyExample({"CWAV      -41", "WAVE      1.5406"});
  ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
  const auto par = FileLines(dir_ / "%quartz.par");
  EXPECT_NEAR(RecordValue(par, "WAVE", 1), 1.5406, 1e-6);
  fs::copy_file(dir_ / "%quartz.par", dir_ / "again.rec");
  EXPECT_EQ(RunEngine(0, Path("again.rec")), 0) << console_.Text();
  EXPECT_EQ(console_.Text().find(" WAVE record missing"), std::string::npos);
}

// Names with two points keep apart: each version of a scan gets its own result files.
TEST_F(RunDirTest, BaseNameEndsAtTheLastPointOfTheFileName) {
  for (const char* name : {"scan.v1.rec", "scan.v2.rec"}) {
    Write(name, RecordFileText({"SCAL      1", "END"}));
    PathText path = Path(name);
    int status = -1;
    ClearEngineCommons();
    OpenEngineFiles(path, status, {});
    ASSERT_EQ(status, 0) << console_.Text();
    const std::string base = std::string(name).substr(0, 7);
    EXPECT_EQ(g_engine_file_names.parameter_file.Trimmed(), "%" + base + ".par");
    EXPECT_EQ(g_engine_file_names.listing_file.Trimmed(), "%" + base + ".out");
    EXPECT_EQ(g_engine_file_names.summary_file.Trimmed(), "%" + base + ".sum");
    CloseEngineFiles();
    ReleaseTempParameterFile(false);
  }
  EXPECT_TRUE(fs::exists(dir_ / "%scan.v1.out"));
  EXPECT_TRUE(fs::exists(dir_ / "%scan.v2.out"));
}

// A device or a FIFO named as the pattern or as the project is refused at once: nothing is
// read without end and nothing waits for a writer.
TEST_F(RunDirTest, NonRegularFilesAreRefused) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  for (const char* data : {"/dev/zero", "fifo"}) {
    std::vector<std::string> project = CalculationProject();
    project.insert(project.begin(), std::string("PWDT      ") + data);
    project[2] = "JOBT          0    1    1   -1    0    0    0    1";  // a refinement reads PWDT
    Write("p.rec", RecordFileText(project));
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("p.rec")), 1) << data;
    EXPECT_NE(console_.Text().find(" Not a regular file: "), std::string::npos) << data << console_.Text();
  }
  console_.Clear();
  EXPECT_EQ(RunEngine(0, Path("fifo")), 1);
  EXPECT_NE(console_.Text().find(" Not a regular file: fifo"), std::string::npos) << console_.Text();
  EXPECT_EQ(RunEngine(0, Path("/dev/zero")), 1);
}

// ---------------------------------------------------------------------------------------
// Atoms on special positions, refined against the pattern of their true model

struct PlacedAtom {
  const char* label;
  int type;
  float x, y, z;
};

// The site integers of an atom (count, codes of x, y, z) as the special-position search gives
// them to every path that places an atom.
std::array<int, 4> SearchedIntegers(const char* symbol, const std::array<float, 7>& cell, float x, float y, float z) {
  SymbolText text;
  text.AssignCut(symbol);
  static OperatorTable operators;
  int count = 0;
  BuildSpaceGroupOperators(text, count, operators);
  std::array<float, 4> site{0.0f, x, y, z};
  ReduceToUnitCell(site[1], site[2], site[3]);
  const SiteSymmetry s = FindSiteSymmetry(site, operators, count, MakeCellMetric(cell));
  return {s.count, s.flags[1], s.flags[2], s.flags[3]};
}

// A one-phase project: `job` 2 calculates the pattern from 16 to 88 degrees, 0 refines against
// p.xy with the first atom's CXYZ `codewords` and the scale's `scale_codeword`. Every atom has
// the isotropic B `b`.
std::vector<std::string> SpecialPositionProject(int job, const char* symbol, const std::array<float, 7>& cell,
                                                const std::vector<PlacedAtom>& atoms, float scale, float b,
                                                const char* codewords, const char* scale_codeword) {
  char line[160];
  std::vector<std::string> r = {"TITL      special positions"};
  if (job == 0) r.insert(r.end(), {"PWDT      p.xy", "FRMT          5       1.0"});
  std::snprintf(line, sizeof line, "JOBT      %5d    1    1   -1    0    0    0    1", job);
  r.insert(r.end(), {line, "ELAM      1.5406", "RLIM      4.0 0.8 0 0 0 0 0 0",
                     "RELX          4 0.01    1    1    1    1      16.0      0.02      88.0",
                     "BKGR      100 0 0 0 0", "PHNA      " + std::to_string(atoms.size()),
                     std::string("SPGR      ") + symbol});
  for (const PlacedAtom& a : atoms) {
    const std::array<int, 4> site = SearchedIntegers(symbol, cell, a.x, a.y, a.z);
    std::snprintf(line, sizeof line, "XYZ       %-4s  %4d  %.6f  %.6f  %.6f  1.0  %.2f  %d  %d  %d  %d", a.label, a.type,
                  a.x, a.y, a.z, b, site[0], site[1], site[2], site[3]);
    r.push_back(line);
  }
  std::snprintf(line, sizeof line, "SCAL      %.4f", scale);
  r.push_back(line);
  std::snprintf(line, sizeof line, "CELL      %.4f  %.4f  %.4f  %.1f  %.1f  %.1f", cell[1], cell[2], cell[3], cell[4],
                cell[5], cell[6]);
  r.insert(r.end(), {"HWTH      0.03  -0.01  0.012", line, "PKSH      0.6  0.0"});
  for (std::size_t k = 0; k < atoms.size(); ++k) r.push_back(std::string("CXYZ      ") + (k == 0 ? codewords : "0 0 0 0 0"));
  r.insert(r.end(), {std::string("CSCA      ") + scale_codeword, "END"});
  return r;
}

// The pattern that a calculation of `calculation` writes into its summary, as p.xy, with
// `noise` times the square root of each count added in a fixed pattern of signs and sizes (so
// that a fit leaves e.s.d.s).
void WriteCalculatedPattern(const fs::path& dir, const std::vector<std::string>& calculation, double noise,
                            ConsoleCapture& console) {
  ASSERT_TRUE(WriteFileBytes(dir / "calc.rec", RecordFileText(calculation)));
  ASSERT_EQ(RunEngine(0, Path("calc.rec")), 0) << console.Text();
  std::string xy;
  int point = 0;
  for (const std::string& row : FileLines(dir / "%calc.sum")) {
    const double count = std::atof(row.substr(7, 8).c_str());
    const double u = ((point++ * 37) % 13 - 6) / 6.0;
    xy += row.substr(0, 7) + " " + std::to_string(std::max(1.0, count + noise * u * std::sqrt(count))) + "\n";
  }
  ASSERT_TRUE(WriteFileBytes(dir / "p.xy", xy));
}

// The numbers after the label of the first record of `keyword` in the working copy.
std::vector<double> WorkingCopyNumbers(const fs::path& dir, std::string_view keyword) {
  for (const std::string& line : FileLines(dir / "%p.par")) {
    if (line.compare(0, 4, keyword) != 0) continue;
    std::istringstream in(line.substr(keyword == "PHMW" ? 10 : 14));
    std::vector<double> numbers;
    for (double v = 0.0; in >> v;) numbers.push_back(v);
    return numbers;
  }
  ADD_FAILURE() << keyword << " not in the working copy";
  return {};
}

// An atom on a line of each kind the codes tie, its x refined from a start 0.01 along the line
// from its true site, against a pattern with noise (so that the fit leaves e.s.d.s): y and z
// move with x in the ratio of their factors, whichever coordinate leads and whatever its
// factor, so the site comes back near the true one along its line, and their e.s.d.s are x's
// in that ratio.
TEST_F(RunDirTest, TiedCoordinatesRefineAlongTheirLine) {
  const std::array<float, 7> cubic{0, 5, 5, 5, 90, 90, 90};
  const std::array<float, 7> hexagonal{0, 5.3f, 5.3f, 4.2f, 90, 90, 120};
  const struct {
    const char* name;
    const char* symbol;
    std::array<float, 7> cell;
    std::array<float, 3> site, line;  // the true site and its line's direction
    std::array<int, 4> integers;      // as the search codes the site (Wyckoff order by hand)
  } cases[] = {
      {"x, -x, -x", "P 2 3", cubic, {0.3f, 0.7f, 0.7f}, {1, -1, -1}, {3, 4, 2, 2}},
      {"x, x, x", "P 2 3", cubic, {0.3f, 0.3f, 0.3f}, {1, 1, 1}, {3, 2, 2, 2}},
      {"2x, x", "P 63/M M C", hexagonal, {0.6248f, 0.3124f, 0.75f}, {2, 1, 0}, {4, 3, 2, 1}},
      {"x, 2x", "P 63/M M C", hexagonal, {0.3124f, 0.6248f, 0.25f}, {1, 2, 0}, {4, 2, 3, 1}},
      {"2x, x, 1/2", "P 3 1 2", hexagonal, {0.9101f, 0.95505f, 0.5f}, {2, 1, 0}, {2, 3, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& t = c.site;
    EXPECT_EQ(SearchedIntegers(c.symbol, c.cell, t[0], t[1], t[2]), c.integers);
    WriteCalculatedPattern(dir_.path(),
                           SpecialPositionProject(2, c.symbol, c.cell, {{"Si", 14, t[0], t[1], t[2]}}, 0.1f, 0.5f, "0", "0"),
                           10.0, console_);
    const float step = 0.01f;
    const PlacedAtom start{"Si", 14, t[0] + step * c.line[0], t[1] + step * c.line[1], t[2] + step * c.line[2]};
    EXPECT_EQ(SearchedIntegers(c.symbol, c.cell, start.x, start.y, start.z), c.integers);
    Write("p.rec", RecordFileText(SpecialPositionProject(0, c.symbol, c.cell, {start}, 0.1f, 0.5f, "81 0 0 0 0", "0")));
    ASSERT_EQ(RunEngine(0, Path("p.rec")), 0) << console_.Text();
    const std::vector<double> refined = WorkingCopyNumbers(dir_.path(), "XYZ ");
    const std::vector<double> esd = WorkingCopyNumbers(dir_.path(), "SDXY");
    ASSERT_GE(refined.size(), 4u);
    ASSERT_GE(esd.size(), 3u);
    double off[3];
    for (std::size_t k = 0; k < 3; ++k) off[k] = refined[k + 1] - t[k];
    // Back within a fifth of the start's distance; the records carry five decimals.
    EXPECT_LT(std::fabs(off[0]), 0.2 * step * std::fabs(c.line[0])) << refined[1];
    EXPECT_GT(esd[0], 5e-5);
    for (std::size_t k = 1; k < 3; ++k) {
      const double ratio = c.line[k] / c.line[0];
      EXPECT_NEAR(off[k], ratio * off[0], 2e-5) << "coordinate " << k + 1 << ": " << refined[k + 1];
      EXPECT_NEAR(esd[k], std::fabs(ratio) * esd[0], 2e-5) << "e.s.d. of coordinate " << k + 1;
    }
  }
}

// Sites a hair across a cell face count as the special position beside them: the cell mass the
// run writes (PHMW, field 2) is that of the cell's true content (standard atomic weights, to
// the 0.1 by which the engine's own table of weights may differ).
TEST_F(RunDirTest, SitesAcrossACellFaceWeighTheTrueCellContent) {
  const struct {
    const char* name;
    const char* symbol;
    std::array<float, 7> cell;
    std::vector<PlacedAtom> atoms;
    double mass;
  } cases[] = {
      {"rutile, O at z = 0.9998", "P 42/M N M", {0, 4.5937f, 4.5937f, 2.9587f, 90, 90, 90},
       {{"Ti", 22, 0.0f, 0.0f, 0.0f}, {"O", 8, 0.3048f, 0.3048f, 0.9998f}}, 2 * (47.867 + 2 * 15.9994)},
      {"P -1, Si at y = 0.0002", "P -1", {0, 5, 6, 7, 80, 95, 105}, {{"Si", 14, 0.5f, 0.0002f, 0.0f}}, 28.0855},
      {"NaCl across two faces and one", "F M -3 M", {0, 5.64f, 5.64f, 5.64f, 90, 90, 90},
       {{"Na", 11, 0.5f, 0.99972f, 0.99972f}, {"Cl", 17, 0.0002f, 0.0f, 0.0f}}, 4 * (22.98977 + 35.453)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteCalculatedPattern(dir_.path(), SpecialPositionProject(2, c.symbol, c.cell, c.atoms, 0.1f, 0.5f, "0", "0"), 0.0,
                           console_);
    Write("p.rec", RecordFileText(SpecialPositionProject(0, c.symbol, c.cell, c.atoms, 0.11f, 0.5f, "0 0 0 0 0", "11")));
    ASSERT_EQ(RunEngine(0, Path("p.rec")), 0) << console_.Text();
    const std::vector<double> phmw = WorkingCopyNumbers(dir_.path(), "PHMW");
    ASSERT_GE(phmw.size(), 2u);
    EXPECT_NEAR(phmw[1], c.mass, 0.1);
  }
}

// A cell whose edges the group ties, refined from a start off the true cell against the pattern
// of the true one: the working copy's CELL gives the tied edges in the same figures, as the next
// run, the phase editor and the CIF files read them, and the cell near the true one.
TEST_F(RunDirTest, TiedCellEdgesAreWrittenEqual) {
  const struct {
    const char* name;
    const char* symbol;
    std::array<float, 7> cell, start;
    std::vector<PlacedAtom> atoms;
    const char* codewords;
    std::vector<std::size_t> tied;  // the edges written as the first
  } cases[] = {
      {"zircon", "I 41/A M D", {0, 6.6039f, 6.6039f, 5.9796f, 90, 90, 90}, {0, 6.600f, 6.600f, 5.975f, 90, 90, 90},
       {{"Zr", 40, 0.0f, 0.75f, 0.125f}, {"Si", 14, 0.0f, 0.25f, 0.375f}, {"O", 8, 0.0f, 0.066f, 0.195f}},
       "CCEL      21  0  31", {1}},
      {"rock salt", "F M -3 M", {0, 5.6402f, 5.6402f, 5.6402f, 90, 90, 90}, {0, 5.636f, 5.636f, 5.636f, 90, 90, 90},
       {{"Na", 11, 0.0f, 0.0f, 0.0f}, {"Cl", 17, 0.5f, 0.5f, 0.5f}}, "CCEL      21  0  0", {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteCalculatedPattern(dir_.path(), SpecialPositionProject(2, c.symbol, c.cell, c.atoms, 0.1f, 0.5f, "0", "0"), 10.0,
                           console_);
    std::vector<std::string> project =
        SpecialPositionProject(0, c.symbol, c.start, c.atoms, 0.1f, 0.5f, "0 0 0 0 0", "11");
    project.insert(project.end() - 1, c.codewords);
    Write("p.rec", RecordFileText(project));
    ASSERT_EQ(RunEngine(0, Path("p.rec")), 0) << console_.Text();
    std::vector<std::string> edges;
    for (const std::string& line : FileLines(dir_ / "%p.par")) {
      if (!line.starts_with("CELL")) continue;
      std::istringstream in(line.substr(10));
      for (std::string value; edges.size() < 3 && in >> value;) edges.push_back(value);
    }
    ASSERT_EQ(edges.size(), 3u);
    for (std::size_t k : c.tied) EXPECT_EQ(edges[k], edges[0]) << "edge " << k + 1;
    EXPECT_NEAR(std::atof(edges[0].c_str()), c.cell[1], 0.001);
    EXPECT_NEAR(std::atof(edges[2].c_str()), c.cell[3], 0.001);
  }
}

}  // namespace
}  // namespace torval::test
