// Whole runs of the engine program: its command line, and copies of the example project whose
// files hold nothing or may not grow: each such run ends with a console line that says what
// failed and status 1, and the project and its measured data stay as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "records/fixed_layout.h"
#include "support/test_support.h"

namespace torval::test {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int wait_status = 0;
  std::string output;  // standard output and standard error
};

// Runs torval-engine on `project` in `dir`, every file it writes limited to `file_limit` bytes.
// The child starts with the default action of SIGXFSZ, so that only the program itself can set
// that signal aside.
ProgramRun RunEngineProgram(const fs::path& dir, const std::string& project, rlim_t file_limit = RLIM_INFINITY) {
  ProgramRun run;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  const std::string program = TORVAL_ENGINE_PROGRAM;
  const std::string directory = dir.string();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_ends[1], 1);
    ::dup2(pipe_ends[1], 2);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ::signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = file_limit;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execl(program.c_str(), "torval-engine", project.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  if (child < 0) {
    ::close(pipe_ends[0]);
    ADD_FAILURE() << "no child process";
    return run;
  }
  char chunk[4096];
  ssize_t n = 0;
  while ((n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0) run.output.append(chunk, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  ::waitpid(child, &run.wait_status, 0);
  return run;
}

// The run ended by itself with status 1 (no signal ended it).
::testing::AssertionResult FailedWithStatusOne(const ProgramRun& run) {
  if (WIFSIGNALED(run.wait_status)) {
    return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(run.wait_status) << "\n" << run.output;
  }
  if (!WIFEXITED(run.wait_status) || WEXITSTATUS(run.wait_status) != 1) {
    return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(run.wait_status) << "\n" << run.output;
  }
  return ::testing::AssertionSuccess();
}

// The hidden temporary files of interrupted rewrites ("." names) in `dir`.
std::vector<std::string> HiddenFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') names.push_back(name);
  }
  return names;
}

// The example project's text with the records of `replaced` (whole lines, found by their
// keyword) in place of its own, and the records of `added` before its END line.
std::string ExampleProject(const std::vector<std::string>& replaced, const std::vector<std::string>& added = {}) {
  const std::string text = ReadFileBytes(DataPath("../../examples/quartz/quartz.rec"));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const std::string& r : replaced) {
      if (line.compare(0, 4, r, 0, 4) == 0) line = r;
    }
    if (line.compare(0, 3, "END") == 0) lines.insert(lines.end(), added.begin(), added.end());
    lines.push_back(line);
    start = end + 1;
  }
  return RecordFileText(lines);
}

std::string ExampleData() { return ReadFileBytes(DataPath("../../examples/quartz/quartz.xy")); }

// ---------------------------------------------------------------------------------------
// Pattern files without points

// In each format, a data file of no bytes and one whose header is followed by no point: the
// run names the file and says that it holds no points. Weights and background files likewise.
TEST(EmptyPatternFiles, TheRunNamesTheFileThatHoldsNoPoints) {
  const std::string gdf_header = "1\n2\n3\n4\n5\n6\n7\n8\n9\n<endc>\n  15.000\n  80.000\n   0.020\na\nb\nc\n";
  const std::string xrdml_header =
      "<xrdMeasurement>\n <positions axis=\"2Theta\" unit=\"deg\">\n  <startPosition>15.00</startPosition>\n"
      "  <endPosition>80.00</endPosition>\n </positions>\n <intensities unit=\"counts\"></intensities>\n"
      "</xrdMeasurement>\n";
  const std::string udf_header = "DataAngleRange,  15.0000,  80.0000,/\nScanStepSize, 0.020,/\nRawScan\n";
  const std::string refine = "JOBT          0    1    1   -1    0    0    0    1";
  const std::string weighted = "JOBT          0    1    1   -1    0    0    2    1";
  const struct {
    std::string format;  // the FRMT record
    std::string job;     // the JOBT record
    std::string extra;   // a PWWG or PWBG record naming the empty file, or nothing
    std::string file;    // the file without points
    std::string header;  // its text when it is not empty
    std::string line;    // the console line about it
  } formats[] = {
      {"FRMT          1", refine, "", "scan.std", "  15.000  0.020\n", " The raw data file scan.std holds no points"},
      {"FRMT          2", refine, "", "scan.udf", udf_header, " The raw data file scan.udf holds no points"},
      {"FRMT          3", refine, "", "scan.xrdml", xrdml_header, " The raw data file scan.xrdml holds no points"},
      {"FRMT          4", refine, "", "scan.gdf", gdf_header, " The raw data file scan.gdf holds no points"},
      {"FRMT          5", refine, "", "scan.xy", "Angle Counts\n", " The raw data file scan.xy holds no points"},
      {"FRMT          6", refine, "", "scan.xyw", "Angle Counts Variance\n", " The raw data file scan.xyw holds no points"},
      {"FRMT          7", refine, "", "scan.epf", "Angle Counts Esd\n", " The raw data file scan.epf holds no points"},
      {"FRMT          8", refine, "", "scan.txt", "Angle Counts\n", " The raw data file scan.txt holds no points"},
      {"FRMT          5", weighted, "PWWG      weights.xy", "weights.xy", "Angle Variance\n",
       " The weights file weights.xy holds no points"},
      {"FRMT          5", refine, "PWBG      back.xy", "back.xy", "Angle Counts\n",
       " The background file back.xy holds no points"},
  };
  const std::string data = ExampleData();
  for (const auto& c : formats) {
    for (const bool header : {false, true}) {
      SCOPED_TRACE(c.file + (header ? " with its header only" : " of no bytes"));
      ScratchDir dir;
      const std::string contents = header ? c.header : std::string();
      const bool data_file = c.extra.empty();
      std::vector<std::string> replaced = {c.format, c.job};
      if (data_file) replaced.push_back("PWDT      " + c.file);
      const std::string project = ExampleProject(replaced, data_file ? std::vector<std::string>{}
                                                                     : std::vector<std::string>{c.extra});
      ASSERT_TRUE(WriteFileBytes(dir / "quartz.rec", project));
      ASSERT_TRUE(WriteFileBytes(dir / "quartz.xy", data));
      ASSERT_TRUE(WriteFileBytes(dir / c.file, contents));

      const ProgramRun run = RunEngineProgram(dir.path(), "quartz.rec");
      EXPECT_TRUE(FailedWithStatusOne(run));
      EXPECT_NE(run.output.find(c.line + "\n"), std::string::npos) << run.output;
      EXPECT_EQ(ReadFileBytes(dir / "quartz.rec"), project);
      EXPECT_EQ(ReadFileBytes(dir / "quartz.xy"), data);
      EXPECT_EQ(ReadFileBytes(dir / c.file), contents);
      EXPECT_FALSE(fs::exists(dir / "%par.tmp"));
      EXPECT_FALSE(fs::exists(dir / "%quartz.par"));
    }
  }
}

// A data file with points gives no such line.
TEST(EmptyPatternFiles, NoLineForAPatternWithPoints) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / "quartz.rec", ExampleProject({})));
  ASSERT_TRUE(WriteFileBytes(dir / "quartz.xy", ExampleData()));
  const ProgramRun run = RunEngineProgram(dir.path(), "quartz.rec");
  ASSERT_TRUE(WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 0) << run.output;
  EXPECT_EQ(run.output.find("holds no points"), std::string::npos) << run.output;
}

// ---------------------------------------------------------------------------------------
// The command line

// What the program makes of its one argument, in a folder holding the example project (and,
// when `data`, its measured pattern): the usage line for --help and -h with status 0, a name
// without a point taken as NAME.rec as a batch line takes it, a name that ends in '/' refused,
// and a missing data file named with the folder it was looked for in.
TEST(CommandLine, HelpNamesWithoutAPointAndAMissingDataFile) {
  const std::string usage = " Usage: torval-engine PROJECT.rec | LIST.mlt | CHAIN.exp | EDITS.edt\n";
  struct Case {
    const char* argument;
    bool data;            // quartz.xy beside quartz.rec
    int status;
    const char* output;   // "usage" for the usage line alone, else a line of the output ("": a
                          // run); one ending in "in " goes on with the folder
    bool wrote_working_copy;
    const char* after_folder = "";  // what follows the folder on its line
  };
  const Case cases[] = {
      {"--help", true, 0, "usage", false},
      {"-h", true, 0, "usage", false},
      {"quartz", true, 0, "", true},
      {"sub.d/../quartz", true, 0, "", true},
      {"nothing", true, 1, " Error opening or reading nothing.rec in ", false, ": there is no such file"},
      {"quartz", false, 1, " Error opening xy data file quartz.xy in ", false, ": there is no such file"},
      // A name that ends in '/' names a folder: the file of the name without it is not run.
      {"quartz.rec/", true, 1,
       " Project file refused: quartz.rec/: it ends in '/', which names a folder; give the name of a file\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.argument) + (c.data ? " with data" : " without data"));
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "quartz.rec", ExampleProject({})));
    if (c.data) {
      ASSERT_TRUE(WriteFileBytes(dir / "quartz.xy", ExampleData()));
    }
    fs::create_directory(dir / "sub.d");
    const ProgramRun run = RunEngineProgram(dir.path(), c.argument);
    ASSERT_TRUE(WIFEXITED(run.wait_status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.wait_status), c.status) << run.output;
    const std::string_view output = c.output;
    if (output == "usage") {
      EXPECT_EQ(run.output, usage);
    } else if (!output.empty()) {
      const std::string line =
          std::string(output) +
          (output.ends_with("in ") ? fs::canonical(dir.path()).string() + c.after_folder + "\n" : "");
      EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    }
    EXPECT_EQ(fs::exists(dir / "%quartz.par"), c.wrote_working_copy) << run.output;
  }
}

// ---------------------------------------------------------------------------------------
// A limit on the size of the files written

// The reference run: `project` and `data` written in `dir` as the example's files, and run there
// without a limit, which ends with status 0.
::testing::AssertionResult RunsWhole(const fs::path& dir, const std::string& project, const std::string& data) {
  if (!WriteFileBytes(dir / "quartz.rec", project) || !WriteFileBytes(dir / "quartz.xy", data)) {
    return ::testing::AssertionFailure() << "the example's files not written in " << dir;
  }
  const ProgramRun full = RunEngineProgram(dir, "quartz.rec");
  if (!WIFEXITED(full.wait_status) || WEXITSTATUS(full.wait_status) != 0) {
    return ::testing::AssertionFailure() << full.output;
  }
  return ::testing::AssertionSuccess();
}

// Each limit stops another of the run's writers first: "%par.tmp" as the run starts, its
// rewrite after a cycle, the result records added to it, the pattern summary file, and the
// listing beside them. The write fails as on a full disk: the run says so and ends with status
// 1; the project, its data and each earlier result that was not written anew whole stay as they
// were, what was written is whole (a listing with the error at its end), and no temporary file
// is left.
TEST(FileSizeLimit, EveryWriterFailsAsOnAFullDiskAndKeepsTheOldFile) {
  const std::string data = ExampleData();
  const std::string project = ExampleProject({});
  ScratchDir reference;
  ASSERT_TRUE(RunsWhole(reference.path(), project, data));
  // Sizes in this run: "%par.tmp" 2297 bytes at the start, 4428 after a cycle, 4510 and more
  // with the result records; reflections 4000, listing 24570, summary 153791.
  // Each names the system's reason.
  const std::string listing_failed = " Error writing listing file %quartz.out: File too large";
  const std::string summary_failed = " Error writing pattern summary file %quartz.sum: File too large";
  const struct {
    rlim_t limit;
    std::vector<std::string> lines;      // console lines of the failures
    std::vector<std::string> unchanged;  // the earlier results that must be as they were
  } cases[] = {
      {1000, {" Error writing %par.tmp: File too large"}, {"%quartz.par", "%quartz.out", "%quartz.sum", "%quartz.fou"}},
      {3000, {" Parameter file not rewritten: %par.tmp: File too large", listing_failed},
       {"%quartz.par", "%quartz.out", "%quartz.sum", "%quartz.fou"}},
      // The refined records kept at the end cannot take their END line either.
      {4142,
       {" Result record not written to %par.tmp", listing_failed, " Error writing %par.tmp: File too large",
        " The refined records are kept, without an END line, as %par.kept"},
       {"%quartz.par", "%quartz.out", "%quartz.sum"}},
      {10000, {summary_failed, listing_failed}, {"%quartz.par", "%quartz.out", "%quartz.sum"}},
      {60000, {summary_failed}, {"%quartz.par", "%quartz.sum"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "quartz.rec", project));
    ASSERT_TRUE(WriteFileBytes(dir / "quartz.xy", data));
    // The results of an earlier run, each beginning as its kind begins: the working copy is
    // the project as it stood then.
    const struct {
      const char* name;
      std::string text;
    } earlier[] = {
        {"%quartz.par", project},
        {"%quartz.out", " RIETVELD ANALYSIS PROGRAM ZEMR 1\n listing of the run before\n"},
        {"%quartz.sum", " 15.000     192     179    179     192 0\n summary of the run before\n"},
        {"%quartz.fou", " 999   0   0   0      0.0      0.0  0.00000      0.0  0.00000  0.00000   0.0000\n"}};
    for (const auto& e : earlier) ASSERT_TRUE(WriteFileBytes(dir / e.name, e.text));

    const ProgramRun run = RunEngineProgram(dir.path(), "quartz.rec", c.limit);
    EXPECT_TRUE(FailedWithStatusOne(run));
    for (const std::string& line : c.lines) {
      EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << line << "\n" << run.output;
    }
    EXPECT_EQ(ReadFileBytes(dir / "quartz.rec"), project);
    EXPECT_EQ(ReadFileBytes(dir / "quartz.xy"), data);
    for (const auto& e : earlier) {
      if (std::find(c.unchanged.begin(), c.unchanged.end(), e.name) != c.unchanged.end()) {
        EXPECT_TRUE(ReadFileBytes(dir / e.name) == e.text) << e.name << " was changed";
      } else if (std::string(e.name) == "%quartz.fou") {
        EXPECT_TRUE(ReadFileBytes(dir / e.name) == ReadFileBytes(reference / e.name)) << e.name << " is not whole";
      } else {
        // The listing of the failed run is whole: the reference's (which differs only in its date
        // and time), then the console lines it lacked, the error last.
        const std::string listing = ReadFileBytes(dir / e.name);
        const std::size_t whole = fs::file_size(reference / e.name);
        ASSERT_GT(listing.size(), whole) << e.name;
        const std::string added = listing.substr(whole);
        EXPECT_TRUE(added.ends_with(c.lines.back() + "\n")) << added;
        EXPECT_NE(run.output.find(added), std::string::npos) << added;
      }
    }
    EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
  }
}

// A listing that is the only file past the limit (all twenty cycles listed, a short range
// for the summary) fails the run too: the old listing and the working copy stay as they were,
// and the refined records stay in "%par.tmp".
TEST(FileSizeLimit, AListingNotWrittenFailsTheRun) {
  ScratchDir dir;
  const std::string project =
      ExampleProject({"RELX         20 0.00    1    1    1    1      20.0      0.02      30.0", "UTPT         -1   50"});
  ASSERT_TRUE(WriteFileBytes(dir / "quartz.rec", project));
  ASSERT_TRUE(WriteFileBytes(dir / "quartz.xy", ExampleData()));
  ASSERT_TRUE(WriteFileBytes(dir / "%quartz.par", project));
  const std::string old_listing = " RIETVELD ANALYSIS PROGRAM ZEMR 1\n listing of the run before\n";
  ASSERT_TRUE(WriteFileBytes(dir / "%quartz.out", old_listing));
  // Sizes in this run: listing 78663 bytes, summary 20541, "%par.tmp" 4674.
  const ProgramRun run = RunEngineProgram(dir.path(), "quartz.rec", 40000);
  EXPECT_TRUE(FailedWithStatusOne(run));
  EXPECT_NE(run.output.find(" Error writing listing file %quartz.out: File too large\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Error writing pattern summary file"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFileBytes(dir / "%quartz.out"), old_listing);
  EXPECT_TRUE(ReadFileBytes(dir / "%quartz.par") == project);
  EXPECT_NE(ReadFileBytes(dir / "%par.tmp").find("\r\nSDCE"), std::string::npos);
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}

// A disk that fills as the run ends: "%par.tmp" takes every result record, but neither the
// listing nor the END line that closes the refined records a failed run keeps fits. The run says
// so with the reason and puts the records, whole, where no run replaces them; the next run
// neither takes them for the state of a killed run nor touches them.
TEST(FileSizeLimit, RefinedRecordsWithoutRoomForTheirEndLineAreKeptAside) {
  const std::string data = ExampleData();
  const std::string project = ExampleProject({});
  ScratchDir reference;
  ASSERT_TRUE(RunsWhole(reference.path(), project, data));
  // The refined records are what the working copy of the whole run holds; an END line adds 82
  // bytes.
  const std::string refined = ReadFileBytes(reference / "%quartz.par");

  ScratchDir dir;
  ASSERT_TRUE(WriteFileBytes(dir / "quartz.rec", project));
  ASSERT_TRUE(WriteFileBytes(dir / "quartz.xy", data));
  ASSERT_TRUE(WriteFileBytes(dir / "%quartz.par", project));
  const ProgramRun run = RunEngineProgram(dir.path(), "quartz.rec", refined.size() + 40);
  EXPECT_TRUE(FailedWithStatusOne(run));
  for (const std::string line : {" Error writing listing file %quartz.out: File too large",
                                 " Error writing %par.tmp: File too large",
                                 " The refined records are kept, without an END line, as %par.kept"}) {
    EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << line << "\n" << run.output;
  }
  EXPECT_TRUE(ReadFileBytes(dir / "%par.kept") == refined);
  EXPECT_FALSE(fs::exists(dir / "%par.tmp"));
  EXPECT_TRUE(ReadFileBytes(dir / "%quartz.par") == project);
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});

  const ProgramRun next = RunEngineProgram(dir.path(), "quartz.rec");
  EXPECT_TRUE(WIFEXITED(next.wait_status) && WEXITSTATUS(next.wait_status) == 0) << next.output;
  EXPECT_EQ(next.output.find("kept as"), std::string::npos) << next.output;
  EXPECT_FALSE(fs::exists(dir / "%par.kept.killed"));
  EXPECT_TRUE(ReadFileBytes(dir / "%par.kept") == refined);
}

// ---------------------------------------------------------------------------------------
// Projects beyond a capacity of the run

// `n` lines made by `line(i)` for i = 1 … n.
std::vector<std::string> Lines(int n, const std::function<std::string(int)>& line) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back(line(i));
  return lines;
}

// The records of phases 2 … `last`, each a copy of the example's quartz.
std::vector<std::string> MorePhases(int last) {
  std::vector<std::string> lines;
  for (int p = 2; p <= last; ++p) {
    const std::vector<std::string> phase = {
        "PHTI      Quartz " + std::to_string(p), "PHNA          2", "SPGR      P 32 2 1",
        "XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  0  0",
        "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.00   1  0  0  0", "SCAL      0.0001",
        "CELL      4.9120  4.9120  5.4040  90  90  120"};
    lines.insert(lines.end(), phase.begin(), phase.end());
  }
  return lines;
}

// A project that holds more than a run takes is refused before anything runs, the limit named:
// status 1, and no file written (no listing, no working copy, no "%par.tmp"); the project stays
// as it was. The input would otherwise cut the records past the limit, and an update would then
// remove them from the project file. At the limit the run goes on.
TEST(Capacities, AProjectBeyondACapacityIsRefusedBeforeAnythingIsWritten) {
  const auto job = [](int phases, int regions, int sets) {
    return FormatFields(Layout("'JOBT',6X,8I5"), {0, 1, phases, -1, regions, sets, 0, 1});
  };
  const auto repeated = [](const std::string& line, int n) { return Lines(n, [&](int) { return line; }); };
  const struct {
    const char* name;
    std::vector<std::string> replaced;
    std::vector<std::string> added;
    std::string line;  // the console lines of the refusal; empty: the run goes on
  } cases[] = {
      {"11 phases", {job(11, 0, 0)}, MorePhases(11),
       " Too many phases (JOBT): 11, at most 10; run refused\n line 4, JOBT: \"" + job(11, 0, 0) +
           "\": the number of phases 11 (field 3) is more than a run holds; give at most 10 phases"},
      {"31 excluded regions", {job(1, 31, 0)},
       Lines(31, [](int i) { return "EXRG      " + std::to_string(20 + i) + ".0 " + std::to_string(20 + i) + ".1"; }),
       " Too many excluded regions (JOBT): 31, at most 30; run refused\n line 4, JOBT: \"" + job(1, 31, 0) +
           "\": the number of excluded regions 31 (field 5) is more than a run holds; give at most 30 excluded "
           "regions"},
      {"501 atoms in two phases", {job(2, 0, 0), "PHNA        251"},
       [] {
         auto lines = MorePhases(2);
         lines[1] = "PHNA        250";
         return lines;
       }(),
       " Too many atoms in all phases (PHNA): 501, at most 500; run refused"},
      // A phase count of 0 is read as one phase, whose atoms count all the same.
      {"501 atoms in the phase of a count of 0", {job(0, 0, 0), "PHNA        501"}, {},
       " Too many atoms in all phases (PHNA): 501, at most 500; run refused"},
      {"101 scattering sets", {job(1, 0, 1)}, repeated("ANOM      SI", 101),
       " Too many scattering sets (ANOM records): 101, at most 100; run refused"},
      {"51 spline knots", {}, [&] {
         auto lines = repeated("SPLC      20.0 20.0 0.0", 51);
         lines.insert(lines.begin(), "ICLT         -1");
         return lines;
       }(),
       " Too many calibration knots (SPLC records): 51, at most 50; run refused"},
      {"3 POLY records", {}, [&] {
         auto lines = repeated("POLY      0.0 1.0", 3);
         lines.insert(lines.begin(), "ICLT          1");
         return lines;
       }(),
       " Too many POLY records: 3, at most 2; run refused"},
      {"51 LIMP records", {}, repeated("LIMP          1      10.0", 51),
       " Too many LIMP records: 51, at most 50; run refused"},
      {"101 BLOK records", {}, repeated("BLOK          1       0.0    1", 101),
       " Too many BLOK records: 101, at most 100; run refused"},
      {"6 BKGR records", {}, repeated("BKGR      0.0", 5), " Too many BKGR records: 6, at most 5; run refused"},
      {"6 CBKG records", {}, repeated("CBKG      0", 5), " Too many CBKG records: 6, at most 5; run refused"},
      {"501 restraints", {}, [&] {
         auto lines = repeated("CRES      Si        1.0 1.6", 501);
         lines.insert(lines.begin(), "WRES      1.0");
         return lines;
       }(),
       " Too many restraints (CRES records): 501, at most 500; run refused"},
      // Without a restraint weight no restraint is read, however many there are.
      {"501 restraints and WRES 0", {}, [&] {
         auto lines = repeated("CRES      Si        1.0 1.6", 501);
         lines.insert(lines.begin(), "WRES      0.0");
         return lines;
       }(),
       ""},
      {"at every limit", {}, [&] {
         auto lines = repeated("BKGR      0.0", 4);
         for (const auto& l : repeated("CBKG      0", 4)) lines.push_back(l);
         for (const auto& l : repeated("LIMP          1      10.0", 50)) lines.push_back(l);
         return lines;
       }(),
       ""},
  };
  const std::string data = ExampleData();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string project = ExampleProject(c.replaced, c.added);
    ASSERT_TRUE(WriteFileBytes(dir / "quartz.rec", project));
    ASSERT_TRUE(WriteFileBytes(dir / "quartz.xy", data));
    const ProgramRun run = RunEngineProgram(dir.path(), "quartz.rec");
    if (c.line.empty()) {
      EXPECT_TRUE(WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 0) << run.output;
      EXPECT_EQ(run.output.find("Too many"), std::string::npos) << run.output;
      continue;
    }
    EXPECT_TRUE(FailedWithStatusOne(run));
    EXPECT_NE(run.output.find(c.line + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFileBytes(dir / "quartz.rec"), project);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"quartz.rec", "quartz.xy"}));
  }
}

// ---------------------------------------------------------------------------------------
// A batch beside a run under way

// torval-engine on `project` in `dir` as a child that goes on while the test reads its output
// and answers its question. Its output pipe holds one page (4096 bytes), so that the child,
// writing some 160 bytes a cycle, waits in the middle of a run of 40 cycles until the test
// reads on.
class EngineChild {
 public:
  EngineChild(const fs::path& dir, const std::string& project) {
    int out[2];
    int in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    if (::fcntl(out[0], F_SETPIPE_SZ, 4096) < 0) ADD_FAILURE() << "the pipe keeps its size";
    const std::string program = TORVAL_ENGINE_PROGRAM;
    const std::string directory = dir.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      for (const int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      ::execl(program.c_str(), "torval-engine", project.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (pid_ < 0) ADD_FAILURE() << "no child process";
  }
  ~EngineChild() { Finish(); }
  EngineChild(const EngineChild&) = delete;
  EngineChild& operator=(const EngineChild&) = delete;

  // Reads the output until it holds `text` (to its end for an empty text); false at its end
  // without it.
  bool ReadUntil(const std::string& text) {
    char chunk[256];
    while (text.empty() || run_.output.find(text) == std::string::npos) {
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return text.empty();
      run_.output.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Answer(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(::write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Reads the output to its end and waits for the child.
  const ProgramRun& Finish() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
    if (from_ >= 0) {
      ReadUntil("");
      ::close(from_);
      from_ = -1;
    }
    if (pid_ > 0) ::waitpid(pid_, &run_.wait_status, 0);
    pid_ = -1;
    return run_;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  ProgramRun run_;
};

// Every file of `dir` and its subfolders with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = ReadFileBytes(entry.path());
  }
  return files;
}

// While a list refines its project over 40 cycles, and while it then asks whether to update it,
// an edit run and a single run in its folder, a chain from another folder whose second step is
// that project, and an edit run from a third folder through a link to it, are refused before
// they write anything: every file of both folders stays byte for byte. The
// list then updates its project with its own refinement.
TEST(BatchBesideARun, ABatchWhereARunIsUnderWayIsRefusedBeforeItWritesAnything) {
  ScratchDir dir;
  const std::string project = ExampleProject({"RELX         40 0.00    1    1    1    1      15.0      0.02      90.0"});
  ASSERT_TRUE(WriteFileBytes(dir / "quartz.rec", project));
  ASSERT_TRUE(WriteFileBytes(dir / "quartz.xy", ExampleData()));
  ASSERT_TRUE(WriteFileBytes(dir / "l.mlt", "quartz\r\n"));
  ASSERT_TRUE(WriteFileBytes(dir / "e.edt", "quartz\r\nZETT      0.01 0.0\r\n\r\n"));
  fs::create_directory(dir / "other");
  ASSERT_TRUE(WriteFileBytes(dir / "other" / "p.rec", ExampleProject({})));
  ASSERT_TRUE(WriteFileBytes(dir / "other" / "quartz.xy", ExampleData()));
  ASSERT_TRUE(WriteFileBytes(dir / "other" / "c.exp", "p\r\nZETT      0.01 0.0\r\n\r\n../quartz\r\n\r\n"));
  const std::map<std::string, std::string> other = FolderBytes(dir / "other");
  // An edit run in a third folder whose project is a link to the list's project.
  fs::create_directory(dir / "linked");
  fs::create_symlink("../quartz.rec", dir / "linked" / "sl.rec");
  ASSERT_TRUE(WriteFileBytes(dir / "linked" / "e.edt", "sl\r\nDAMP      1.0\r\n\r\n"));

  EngineChild list(dir.path(), "l.mlt");
  const struct {
    const char* phase;
    const char* seen;  // what the list has written when the batches start
  } phases[] = {{"during the run", " CYCLE NUMBER =  1\n"}, {"at the question", "(A)LL / (O)ne-by-one / (N)one : "}};
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.phase);
    ASSERT_TRUE(list.ReadUntil(phase.seen)) << list.Finish().output;
    const ProgramRun edit = RunEngineProgram(dir.path(), "e.edt");
    EXPECT_TRUE(FailedWithStatusOne(edit));
    EXPECT_EQ(edit.output, " Another run or a workbench is using this directory; run refused\n");
    const ProgramRun chain = RunEngineProgram(dir / "other", "c.exp");
    EXPECT_TRUE(FailedWithStatusOne(chain));
    EXPECT_EQ(chain.output, " Another run or workbench is using the directory ../; run refused\n");
    const ProgramRun linked = RunEngineProgram(dir / "linked", "e.edt");
    EXPECT_TRUE(FailedWithStatusOne(linked));
    EXPECT_EQ(linked.output, " Another run or workbench is using the directory ../; run refused\n");
    EXPECT_FALSE(fs::exists(dir / "linked" / "%sl.par"));
    const ProgramRun single = RunEngineProgram(dir.path(), "quartz.rec");
    EXPECT_TRUE(FailedWithStatusOne(single));
    EXPECT_EQ(single.output, " Another run or a workbench is using this directory; run refused\n");
    EXPECT_EQ(ReadFileBytes(dir / "quartz.rec"), project);
    EXPECT_EQ(FolderBytes(dir / "other"), other);
  }
  list.Answer("A");
  const ProgramRun& ran = list.Finish();
  EXPECT_TRUE(WIFEXITED(ran.wait_status) && WEXITSTATUS(ran.wait_status) == 0) << ran.output;
  EXPECT_TRUE(ran.output.ends_with("(A)LL / (O)ne-by-one / (N)one : quartz.rec updated\n")) << ran.output;
  EXPECT_NE(ReadFileBytes(dir / "quartz.rec"), project);
  EXPECT_EQ(ReadFileBytes(dir / "quartz.rec"), ReadFileBytes(dir / "%quartz.par"));
}

}  // namespace
}  // namespace torval::test
