// Tests of what a refinement keeps of the project's lines that it does not read: the values of a
// record it reads in part, the e.s.d.s of atoms it does not read, lines past column 80, where a
// kept record stands; and the temporary files that killed runs left.
#include "engine/run/kept_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/run/engine_files.h"
#include "engine/run/input_reader.h"
#include "engine/run/run_engine.h"
#include "engine/state.h"
#include "records/record_kinds.h"
#include "records/record_table.h"
#include "records/record_test_support.h"
#include "support/test_support.h"

namespace torval::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFewCycles = "RELX          2 0.05    1    1    1    1      15.0      0.02      40.0";

std::string Padded(const std::string& line) {
  return line.size() < 80 ? line + std::string(80 - line.size(), ' ') : line;
}

// The lines of record-file bytes, without their CR LF.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The index of the first line at or after `from` that begins with `prefix`; -1 for none.
int FindLine(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
    if (lines[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0) return i;
  }
  return -1;
}

std::string LineOf(const std::string& bytes, const std::string& prefix) {
  const std::vector<std::string> lines = Lines(bytes);
  const int at = FindLine(lines, prefix);
  return at < 0 ? std::string() : lines[static_cast<std::size_t>(at)];
}

// The values of a record line after its keyword (apart by blanks or commas).
std::vector<std::string> Values(const std::string& line) {
  std::vector<std::string> values;
  std::string value;
  for (std::size_t i = RecordDataStart(line); i <= line.size(); ++i) {
    const char c = i < line.size() ? line[i] : ' ';
    if (c == ' ' || c == ',' || c == '\t') {
      if (!value.empty()) values.push_back(value);
      value.clear();
    } else {
      value += c;
    }
  }
  return values;
}

// The numbers of a listing line after its '='.
std::vector<float> ListedNumbers(const std::string& listing, const std::string& heading) {
  std::vector<float> numbers;
  const std::size_t at = listing.find(heading);
  if (at == std::string::npos) return numbers;
  std::istringstream in(listing.substr(at + heading.size(), listing.find('\n', at) - at - heading.size()));
  for (float v; in >> v;) numbers.push_back(v);
  return numbers;
}

class KeptRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    ResetRecordTable();
    const fs::path example = DataPath("../../examples/quartz");
    example_ = ReplaceLine(ReadFileBytes(example / "quartz.rec"), "RELX", kFewCycles);
    fs::copy_file(example / "quartz.xy", dir_ / "quartz.xy", fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    CloseListing();
    fs::current_path(previous_);
  }

  // `bytes` with the first line that begins with `prefix` replaced by `line` (filled to 80
  // columns), or with `line` before the END line when `prefix` is "END" (at the end of a working
  // copy, which has none).
  static std::string ReplaceLine(std::string bytes, const std::string& prefix, const std::string& line) {
    std::size_t at = bytes.rfind(prefix, 0) == 0 ? 0 : bytes.find("\n" + prefix);
    if (prefix == "END" && at == std::string::npos) return bytes + Padded(line) + "\r\n";
    EXPECT_NE(at, std::string::npos) << prefix;
    if (at == std::string::npos) return bytes;
    if (at != 0) ++at;
    if (prefix == "END") return bytes.insert(at, Padded(line) + "\r\n");
    return bytes.replace(at, bytes.find('\r', at) - at, Padded(line));
  }

  // Refines `project` as quartz.rec; the working copy it wrote.
  std::string Refine(const std::string& project) {
    fs::remove(dir_ / "%quartz.par");
    EXPECT_TRUE(WriteFileBytes(dir_ / "quartz.rec", project));
    console_.Clear();
    EXPECT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    return ReadFileBytes(dir_ / "%quartz.par");
  }

  ScratchDir dir_;
  fs::path previous_;
  ConsoleCapture console_;
  std::string example_;
};

// A profile without a right half writes the left half of HWTH and PKSH and keeps the right half
// as it stood, so that the split profile finds its widths again; the e.s.d.s of the right half
// stay too.
TEST_F(KeptRecordsTest, SplitProfileWidthsSurviveARunWithoutThem) {
  std::string project = ReplaceLine(example_, "JOBT", "JOBT          0    6    1   -1    0    0    0    1");
  project = ReplaceLine(project, "HWTH", "HWTH      0.03 -0.01 0.012 0.04 -0.02 0.015");
  project = ReplaceLine(project, "PKSH", "PKSH      0.6 0 0 0.7 0 0");
  const std::string split = Refine(project);
  ASSERT_EQ(Values(LineOf(split, "HWTH")).size(), 6u) << split;
  ASSERT_EQ(Values(LineOf(split, "PKSH")).size(), 6u);

  const std::string single = Refine(ReplaceLine(split, "JOBT", "JOBT          0    1    1   -1    0    0    0    1"));
  for (const std::string keyword : {"HWTH", "PKSH", "SDHW", "SDPK"}) {
    SCOPED_TRACE(keyword);
    const std::vector<std::string> before = Values(LineOf(split, keyword));
    const std::vector<std::string> after = Values(LineOf(single, keyword));
    ASSERT_EQ(after.size(), 6u) << LineOf(single, keyword);
    EXPECT_EQ(std::vector<std::string>(after.begin() + 3, after.end()),
              std::vector<std::string>(before.begin() + 3, before.end()));
  }

  Refine(ReplaceLine(single, "JOBT", "JOBT          0    6    1   -1    0    0    0    1"));
  const std::string listing = ReadFileBytes(dir_ / "%quartz.out");
  const struct {
    const char* keyword;
    const char* heading;
  } halves[] = {{"HWTH", "RIGHT SIDE HALF-WIDTH PARAMETERS ="}, {"PKSH", "RIGHT SIDE PEAK SHAPE PARAMETERS ="}};
  for (const auto& h : halves) {
    const std::vector<std::string> written = Values(LineOf(split, h.keyword));
    const std::vector<float> read = ListedNumbers(listing, h.heading);
    ASSERT_EQ(read.size(), 3u) << h.heading;
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(read[k], std::stof(written[3 + k]), 1e-5) << h.keyword << k;
  }
}

// A record read in part keeps the values the run does not take as they stood, whatever their
// separators, and what stands past column 80; the asymmetry that profile 7 does not take is
// read again by a profile that does.
TEST_F(KeptRecordsTest, ValuesARecordIsNotReadForStayAsTheyStood) {
  const std::string note = std::string(8, ' ') + "! right half from run 7";
  const struct {
    const char* keyword;
    int profile;
    std::string typed;
    const char* kept;  // the first value the run does not take: from it on the line ends as typed
    std::size_t written;  // the values the run writes before it (an atom's label among them)
  } cases[] = {
      {"HWTH", 1, "HWTH      0.03 -0.01 0.012 0.04 -0.02 0.015", "0.04", 3},
      {"HWTH", 1, "HWTH,0.03,-0.01,0.012,0.04,-0.02,0.015", "0.04", 3},
      {"HWTH", 1, Padded("HWTH      0.03 -0.01 0.012 0.04 -0.02 0.015") + note, "0.04", 3},
      {"PKSH", 1, "PKSH      0.6 0 0 0.7 0 0", "0.7", 3},
      {"XYZ ", 1, Padded("XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  0  0") + "! 3a site",
       "!", 11},
      {"SCAL", 1, "SCAL      0.0045  0.0  7.5", "7.5", 2},
      {"SCAL", 1, Padded("SCAL      0.0045  0.0  7") + "! scale from run 2", "7", 2},
      {"CRYS", 1, "CRYS      20.0      30.0      0.0       7", "7", 3},
      // A note where the run writes the e.s.d.s of the values it reads is no e.s.d.
      {"ZETT", 1, Padded("ZETT      0.02  0.0") + "! zero from the Si standard", "!", 4},
      // A number written past column 80 is no value of the record: "0.000" in columns 76-80 is
      // the zero's second value, the "5" after it a note.
      {"ZETT", 1, std::string("ZETT      0.02") + std::string(61, ' ') + "0.0005 ! 5e-4", "5", 4},
      // A note right after a value that ends in column 80: the value is "0.000", the note all
      // that stands from column 81 on.
      {"ZETT", 1, std::string("ZETT      0.02") + std::string(61, ' ') + "0.000!zero from the Si standard", "!", 4},
      // The result records the run writes anew keep the note of those they replace.
      {"RVAL", 1, Padded("RVAL        12  1201   85    5.5400    7.3200    1.0300    0.7000    0.0000    0") +
                      " ! before the new background", "!", 9},
      {"CIF1", 1, Padded("CIF1          0.010     0.002     1.000     1.000") + "! converged", "!", 4},
      {"CIF2", 1, Padded("CIF2      10.00000  90.00000   0.02000  10.00000  90.00000   0.02000") + "! full range", "!",
       6},
      {"ASYM", 7, "ASYM      1.0 0.05 1.0", nullptr, 3},
      // A note keeps the blanks after its text.
      {"CELL", 1, Padded("CELL      4.9120  4.9120  5.4040  90  90  120") + "! cell from run 3  ", "!", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string job = "JOBT          0    " + std::to_string(c.profile) + "    1   -1    0    0    0    1";
    std::string project = ReplaceLine(example_, "JOBT", job);
    const bool in_example = example_.find("\n" + std::string(c.keyword)) != std::string::npos;
    project = ReplaceLine(project, in_example ? c.keyword : "END", c.typed);
    const std::string line = LineOf(Refine(project), c.keyword);
    const std::string written = std::string(TrimRight(line));
    if (c.kept != nullptr) {
      // The values kept within the 80 columns end the record; what stood past them stays at
      // its columns, however far the values written move the values kept.
      const std::size_t from = c.typed.find(c.kept);
      const std::string tail(from < 80 ? TrimRight(std::string_view(c.typed).substr(from, 80 - from)) : "");
      const std::string record(TrimRight(std::string_view(written).substr(0, 80)));
      EXPECT_TRUE(tail.empty() || record.ends_with(" " + tail)) << written;
      EXPECT_EQ(Values(record.substr(0, record.size() - tail.size())).size(), c.written) << written;
      // What stood past column 80 stands there byte for byte.
      const bool note = TrimRight(c.typed).size() > 80;
      EXPECT_EQ(note ? line.substr(std::min<std::size_t>(80, line.size())) : "", note ? c.typed.substr(80) : "") << line;
    }
    if (c.keyword == std::string("ASYM")) {
      const std::vector<std::string> values = Values(written);
      ASSERT_EQ(values.size(), 3u) << written;
      EXPECT_EQ(values[1], "0.05");
      const std::string asymmetric = "JOBT          0    1    1   -1    0    0    0    1";
      Refine(ReplaceLine(ReadFileBytes(dir_ / "%quartz.par"), "JOBT", asymmetric));
      EXPECT_EQ(ListedNumbers(ReadFileBytes(dir_ / "%quartz.out"), "ASYMMETRY PARAMETER              ="),
                std::vector<float>{0.05f});
    }
  }
}

// An atom record typed with wide spacing, the type from column 15 or 17 and the values to
// column 80, is read whole: the B and the four site integers come back as typed.
TEST_F(KeptRecordsTest, AnAtomRecordTypedWideToColumn80IsReadWhole) {
  const auto wide = [](const std::string& head, const std::string& values, const std::string& site) {
    std::string line = head + values;
    line += std::string(80 - line.size() - site.size(), ' ') + site;
    EXPECT_EQ(line.size(), 80u);
    return line;
  };
  const std::string cases[] = {
      wide("XYZ       Si    14", "  0.4650   0.0      0.166667 1.0  0.6125", "2    0    1    1"),
      wide("XYZ       Si  14", "    0.4650   0.0      0.166667 1.0     0.6125", "2    0    1    1"),
  };
  for (const std::string& typed : cases) {
    SCOPED_TRACE(typed);
    const std::string line = LineOf(Refine(ReplaceLine(example_, "XYZ       Si", typed)), "XYZ       Si");
    const std::vector<std::string> values = Values(line);
    ASSERT_EQ(values.size(), 11u) << line;
    EXPECT_EQ(std::vector<std::string>(values.begin() + 6, values.end()),
              (std::vector<std::string>{"0.6125", "2", "0", "1", "1"}))
        << line;
    EXPECT_EQ(console_.Text().find("is not read whole"), std::string::npos) << console_.Text();
  }
  // Values that do not fit the record's columns even one blank apart are named.
  const std::string crowded = "XYZ       Si  14 0.4650 0.0 0.166667 1.0 0.6125 2 0 1 1 0.123456789 0.123456789 7";
  Refine(ReplaceLine(example_, "XYZ       Si", crowded.substr(0, 80)));
  EXPECT_NE(console_.Text().find("is not read whole: its values, one apart, take 65 columns where the record holds 60; \"0.123456789\" at their end is not read"),
            std::string::npos)
      << console_.Text();
}

// Values a refinement keeps after those it writes (the right half of HWTH and PKSH under a
// profile without one) keep every character when the values written need more room: the blanks
// between them give it, and the note past column 80 stays there.
TEST_F(KeptRecordsTest, KeptValuesGiveTheirSpacingToTheValuesWritten) {
  const std::string note = "! right half from the split run";
  const struct {
    const char* keyword;
    std::string typed;
    std::vector<std::string> kept;
  } cases[] = {
      {"HWTH", "HWTH      0.03 -0.01 0.012      -1234.5679        98765.4321", {"-1234.5679", "98765.4321", "-7.6543e-5"}},
      {"PKSH", "PKSH      0.6  0.0  0.0        0.75         -0.0123", {"0.75", "-0.0123", "1.23456e-3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    // The last value ends in column 80, the note begins in column 81.
    std::string typed = c.typed;
    typed += std::string(80 - typed.size() - c.kept.back().size(), ' ') + c.kept.back() + note;
    const std::string line = LineOf(Refine(ReplaceLine(example_, c.keyword, typed)), c.keyword);
    ASSERT_GE(line.size(), 80u) << line;
    const std::vector<std::string> values = Values(line.substr(0, 80));
    ASSERT_EQ(values.size(), 6u) << line;
    EXPECT_EQ(std::vector<std::string>(values.begin() + 3, values.end()), c.kept) << line;
    EXPECT_EQ(line.substr(80), note) << line;
  }
}

// A value the run does not change keeps the text it was typed with; those it refines are written
// anew.
TEST_F(KeptRecordsTest, ValuesTheRunDoesNotChangeKeepTheirText) {
  std::string project = ReplaceLine(example_, "SCAL", "SCAL      0.0045  0.12345678");
  project = ReplaceLine(project, "XYZ       O", "XYZ       O      8  0.4200   0.2600   0.2900   1.0  1.2345678   1  0  0  0");
  project = ReplaceLine(project, "BKGR", "BKGR      120.0  0.0  0.0  0.0  0.00123457");
  project = ReplaceLine(project, "CXYZ      91", "CXYZ      91  101  111  0  0\r\nBETA      Si        0.0123457 0 0 0 0 0");
  const std::string refined = Refine(project);
  const struct {
    const char* record;
    std::size_t index;
    const char* typed;
  } kept[] = {
      {"SCAL", 1, "0.12345678"},      {"XYZ       Si", 4, "0.166667"}, {"XYZ       Si", 3, "0.0"},
      {"XYZ       O", 6, "1.2345678"}, {"BKGR", 4, "0.00123457"},      {"BETA      Si", 1, "0.0123457"},
  };
  for (const auto& k : kept) {
    const std::vector<std::string> values = Values(LineOf(refined, k.record));
    ASSERT_GT(values.size(), k.index) << k.record << "\n" << refined;
    EXPECT_EQ(values[k.index], k.typed) << LineOf(refined, k.record);
  }
  // The refined scale and Si's x are written anew.
  EXPECT_NE(Values(LineOf(refined, "SCAL"))[0], "0.0045");
  EXPECT_NE(Values(LineOf(refined, "XYZ       Si"))[2], "0.4650");
  // The next run reads the same values.
  const std::string again = Refine(refined);
  EXPECT_EQ(Values(LineOf(again, "XYZ       Si"))[4], "0.166667");
}

// A note past column 80 on a CNOM record stays through a run; a preferred-orientation parameter
// of 0.01 or less, taken as 1, is named.
TEST_F(KeptRecordsTest, ScatteringNoteStaysAndASmallOrientationParameterIsNamed) {
  const std::string note = "! f' and f'' from the tables";
  std::string project = ReplaceLine(example_, "END", Padded("CNOM      O         0.0470    0.0320") + note);
  project = ReplaceLine(project, "END", "ASYM      0.005  0.0  1.0");
  const std::string refined = Refine(project);
  const std::string cnom = LineOf(refined, "CNOM");
  ASSERT_GE(cnom.size(), 80u) << refined;
  EXPECT_EQ(cnom.substr(80), note);
  EXPECT_NE(console_.Text().find("the preferred-orientation parameter r1 0.005 (field 1), 0.01 or less: it is taken as "
                                 "1 (no preferred orientation), and a refinement writes 1"),
            std::string::npos)
      << console_.Text();
}

// What a record holds within column 80 after its fields is named as the run reads it; a
// refinement keeps it after the values it writes, at its own column where their blanks give way
// (a note past column 80 staying in its column too).
TEST_F(KeptRecordsTest, ValuesBeyondTheFieldsAreNamedAndKept) {
  const std::string note = "! cell from the notebook";
  std::string project = ReplaceLine(example_, "CELL", "CELL      4.9120  4.9120  5.4040  90  90  120  7 8");
  project.insert(project.find("\r\n", project.find("\nCELL")), note);
  project = ReplaceLine(project, "XYZ       Si", "XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1  7  8");
  const std::string refined = Refine(project);
  const std::string said = console_.Text();
  EXPECT_NE(said.find("\"CELL      4.9120  4.9120  5.4040  90  90  120  7 8\" holds \"7 8\" from column 48, after its "
                      "fields; the run does not read it\n"),
            std::string::npos)
      << said;
  const std::string xyz = "\"XYZ       Si    14  0.4650   0.0      0.166667 1.0  0.60   2  0  1  1  7  8\" holds \"7  8\"";
  EXPECT_NE(said.find(xyz + " from column 72, after its fields; the run does not read it\n"), std::string::npos) << said;
  // The values written give up their blanks: "7  8" keeps its column, within column 80.
  EXPECT_EQ(said.find(xyz + " after the values a refinement writes"), std::string::npos) << said;
  const std::string atom = LineOf(refined, "XYZ       Si");
  EXPECT_EQ(atom.substr(71, 9), "7  8     ") << refined;
  const std::string cell = LineOf(refined, "CELL");
  ASSERT_EQ(cell.size(), 80 + note.size()) << refined;
  EXPECT_EQ(cell.substr(80), note);
  const std::vector<std::string> values = Values(cell.substr(0, 80));
  EXPECT_EQ(std::vector<std::string>(values.end() - 2, values.end()), (std::vector<std::string>{"7", "8"}));
}

// A run with fewer atoms counted leaves the records of the atom it does not read where they
// stand, its e.s.d.s among them, and so the e.s.d.s of a phase that JOBT does not count;
// counted again, the atom is read and refined with one record of each kind.
TEST_F(KeptRecordsTest, EsdsOfWhatTheRunDoesNotReadStay) {
  // Betas and their e.s.d.s of both atoms: records the block writes anew.
  std::string project = example_;
  for (const std::string label : {"Si", "O "}) {
    project = ReplaceLine(project, "END", "BETA      " + label + "        0.001 0.002 0.003 0.0 0.0 0.0");
    project = ReplaceLine(project, "END", "SDBE      " + label + "        0.0 0.0 0.0 0.0 0.0 0.0");
  }
  const std::string refined = Refine(project);
  const std::vector<std::string> kinds = {"XYZ       O", "BETA      O", "SDXY      O", "SDBE      O"};
  std::vector<std::string> oxygen;
  for (const std::string& kind : kinds) {
    oxygen.push_back(LineOf(refined, kind));
    ASSERT_FALSE(oxygen.back().empty()) << kind << "\n" << refined;
  }
  // A second phase's, beyond JOBT's count of one.
  const std::vector<std::string> phase_two = {
      "SDSC      0.00001   0.001",      "SDCE      0.0001 0.0001 0.0002 0.0 0.0 0.0",
      "PHMW          3   60.08   90.1   30.0", "SDHW      0.001 0.002 0.0005",
      "SDTZ      0.0 0.0",                "SDAS      0.0 0.0 0.0",
      "SDPK      0.01 0.0 0.0"};
  project = ReplaceLine(refined, "PHNA", "PHNA          1");
  for (const std::string& line : phase_two) project = ReplaceLine(project, "END", line);
  const std::string one = Refine(project);
  const std::vector<std::string> lines = Lines(one);
  for (const std::string& line : phase_two) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Padded(line)), 1) << line << "\n" << one;
    const auto same_kind = [&](const std::string& l) { return l.rfind(line.substr(0, 4), 0) == 0; };
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), same_kind), 2) << line;
  }
  for (const std::string& line : oxygen) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line << "\n" << one;
    EXPECT_NE(console_.Text().find("\"" + std::string(TrimRight(line)) + "\" is not read: PHNA counts 1 atom"),
              std::string::npos)
        << line << "\n" << console_.Text();
  }
  const std::vector<std::string> two = Lines(Refine(ReplaceLine(one, "PHNA", "PHNA          2")));
  for (const std::string& kind : kinds) {
    const std::string keyword = kind.substr(0, 4);
    const auto of_kind = [&](const std::string& l) { return l.rfind(keyword, 0) == 0; };
    EXPECT_EQ(std::count_if(two.begin(), two.end(), of_kind), 2) << keyword;
    const auto of_oxygen = [&](const std::string& l) { return l.rfind(kind, 0) == 0; };
    EXPECT_EQ(std::count_if(two.begin(), two.end(), of_oxygen), 1) << kind;
  }
}

// Lines the run does not read stay whole and in place through a refinement and a list update: past
// column 80, with a tab after the keyword, with the text of a line that is read (both stay, once
// each), and a second SCAL among the records of the phase it would belong to.
TEST_F(KeptRecordsTest, LinesNotReadStayWholeAndInPlace) {
  const std::string germanium =
      Padded("XYZ       Ge    32  0.1 0.2 0.3 1.0 0.5   1  0  0  0") + "! germanium impurity, see notebook p. 12";
  const std::string title = Padded("TITL      a second title") + "that runs on past column 80";
  const std::string codewords = "CXYZ\t81 0 0";
  const std::string output = "UTPT         10   80";  // as the example's own, which is read
  const std::string scale = "SCAL      0.0012";
  std::string project = example_;
  for (const std::string& line : {germanium, title, codewords, output, scale}) {
    project = ReplaceLine(project, "END", line);
  }
  const std::string working_copy = Refine(project);

  const auto check = [&](const std::string& bytes) {
    const std::vector<std::string> lines = Lines(bytes);
    for (const std::string& line : {germanium, title, Padded(codewords), Padded(scale)}) {
      EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line << "\n" << bytes;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Padded(output)), 2);
    // The second SCAL after the last record the block writes for the phase, before the global ones.
    int last_esd = -1;
    for (int at = FindLine(lines, "SDXY"); at >= 0; at = FindLine(lines, "SDXY", at + 1)) last_esd = at;
    const auto kept = std::find(lines.begin(), lines.end(), Padded(scale)) - lines.begin();
    EXPECT_LT(last_esd, kept);
    EXPECT_LT(kept, FindLine(lines, "ZETT"));
    EXPECT_GT(last_esd, 0);
  };
  check(working_copy);

  ASSERT_TRUE(WriteFileBytes(dir_ / "l.mlt", "quartz\r\n"));
  console_.Clear();
  console_.AddInput("A");
  ASSERT_EQ(RunEngine(0, Path("l.mlt")), 0) << console_.Text();
  check(ReadFileBytes(dir_ / "quartz.rec"));
}

// The user's lines that are not records stay right after the parameter record they followed,
// through every cycle and the result records, once each and whole, in their order, and again
// when the working copy is refined; the records are those of the same run without them, byte
// for byte.
TEST_F(KeptRecordsTest, CommentsStayAfterTheRecordsTheyFollowed) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> comments = {
      {"SCAL", {"! scale comment", "", "! second scale line"}},
      {"CELL", {Padded("! cell from the Si standard") + "  see lab book p.12"}},
      {"XYZ       Si", {"! Si on the 2-fold axis"}},
  };
  std::string project = example_;
  for (const auto& [prefix, lines] : comments) {
    const std::size_t at = project.find("\n" + prefix);
    ASSERT_NE(at, std::string::npos) << prefix;
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    project.insert(project.find('\n', at + 1) + 1, text);
  }
  const std::string plain = Refine(example_);
  const std::string plain_again = Refine(plain);
  const std::string refined = Refine(project);
  const std::string refined_again = Refine(refined);
  for (const auto& [working_copy, without_comments] : {std::pair{refined, plain}, {refined_again, plain_again}}) {
    const std::vector<std::string> lines = Lines(working_copy);
    for (const auto& [prefix, after] : comments) {
      const int at = FindLine(lines, prefix);
      ASSERT_GE(at, 0) << prefix;
      EXPECT_EQ(FindLine(lines, prefix, at + 1), -1) << prefix;
      const std::vector<std::string> following(lines.begin() + at + 1,
                                               lines.begin() + std::min<std::size_t>(at + 1 + after.size(), lines.size()));
      EXPECT_EQ(following, after) << prefix << "\n" << working_copy;
      for (const std::string& line : after) {
        if (!line.empty()) {
          EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
        }
      }
    }
    std::string without;
    for (const std::string& line : lines) {
      if (!line.empty() && line[0] != '!') without += line + "\r\n";
    }
    EXPECT_EQ(without, without_comments);
  }
}

// The table of record kinds against a run: projects with a record of every kind (the example's
// own and a line of each kind it lacks), each asking for what the others do not, read by the
// run's input reader and refined. Over them, the run reads (consumes a record of) exactly the
// kinds the table says it reads, and a refinement writes anew (a line of the kind that the
// project did not hold) exactly the kinds the table says it writes.
TEST_F(KeptRecordsTest, TheTableOfRecordKindsSaysWhatARunReadsAndWritesAnew) {
  const std::vector<std::string> every_kind = {
      "ENVI      293.15", "DAMP      1.0", "ICLT          0", "DSPL          0", "LIMP          1       1.0",
      "BLOK          1       0.5    2", "POLY      0.0", "SPLC      0.0", "EXRG      30.0      31.0",
      "ANOM      Si        0.1       0.2", "XSCA      Si        1.0", "AXTB      Si        1.0",
      "BXTB      Si        1.0", "CXTB      Si        1.0", "CNOM      1.0", "AXID      0.0  0.0", "CAXI      0  0",
      "WAVE      1.5406  0.0", "CWAV      0", "SDBK      0.0  0.0  0.0  0.0  0.0", "PHMW      0  0.0  0.0  0.0",
      "SYMM      x,y,z", "LATT      1", "SDCE      0.0  0.0  0.0  0.0  0.0  0.0", "SDSC      0.0  0.0",
      "ASYM      1.0  0.0  1.0", "CASY      0  0  0", "SDAS      0.0  0.0  0.0", "SDHW      0.0  0.0  0.0",
      "SDPK      0.0  0.0", "STSZ      0.0  0.0", "CSTS      0  0", "SDTZ      0.0  0.0",
      "SDXY      Si        0.0  0.0  0.0", "BETA      Si        0 0 0 0 0 0", "CBET      0 0 0 0 0 0",
      "SDBE      Si        0 0 0 0 0 0", "BISO      Si        0.5", "SDBI      Si        0.0",
      "FXYZ      Si        0.0", "PXYZ      Si        0.0", "QPLO      Si        0.0", "CRES      Si        1.0  1.61",
      "LRES      O     1", "WRES      10.0", "ARES      0", "CRYS      0 0 0", "CIF1      0 0 0 0",
      "CIF2      0 0 0 0 0 0", "RVAL      0", "FORD      6 500 0 999 1 0 -2", "FLIM      0 1 0 1 0 1",
      "PTIT      A map", "DIST      3 2 0 0", "TABL      4 1 4 1", "SAMP      1", "PWBG      bg.xy",
      "PWWG      w.xy", "PWPR      q.prf", "PWUT      q.out", "PWSM      q.sum", "PWFO      q.fou"};
  const struct {
    const char* asks;
    std::vector<std::pair<std::string, std::string>> lines;  // the line of each kind it gives otherwise
    bool refine;  // refined too (else only read)
  } cases[] = {
      {"the example's refinement", {}, true},
      {"an excluded region, a polynomial calibration, the wavelength of WAVE, a crystallinity range",
       {{"JOBT", "JOBT          0    1    1   -1    1    0    0    1"},
        {"ICLT", "ICLT          1"},
        {"POLY", "POLY      0.0       1.0       0.0       0.0       0.0"},
        {"CWAV", "CWAV      1.0"},
        {"CRYS", "CRYS      20.0      60.0       0.0"}},
       true},
      {"a spline calibration", {{"ICLT", "ICLT         -1"}, {"SPLC", "SPLC      20.0 0.0 1.0\r\nSPLC      60.0 0.0 1.0"}},
       false},
      {"a scattering set that the element table lacks",
       {{"JOBT", "JOBT          0    1    1   -1    0    1    0    1"}, {"ANOM", "ANOM      Xx        0.1       0.2"}},
       false},
  };
  for (const char* name : {"bg.xy", "w.xy"}) fs::copy_file(dir_ / "quartz.xy", dir_ / name);
  std::vector<std::string> read;
  std::vector<std::string> written;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asks);
    std::string project = example_;
    for (const std::string& line : every_kind) {
      std::string given = line;
      for (const auto& [keyword, other] : c.lines) {
        if (line.rfind(keyword, 0) == 0) given = other;
      }
      project = ReplaceLine(project, "END", given);
    }
    for (const auto& [keyword, other] : c.lines) {
      if (keyword == "JOBT") project = ReplaceLine(project, keyword, other);
    }
    ASSERT_TRUE(WriteFileBytes(dir_ / "quartz.rec", project));
    const std::vector<std::string> lines = Lines(project);
    ClearEngineCommons();
    PathText path = Path("quartz.rec");
    int status = 0;
    OpenEngineFiles(path, status, {});
    ASSERT_EQ(status, 0) << console_.Text();
    int refine_flag = 0;
    ReadEngineInput(refine_flag, status);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (IsConsumedRow(static_cast<int>(i) + 1)) read.push_back(lines[i].substr(0, 4));
    }
    CloseListing();
    CloseEngineFiles();
    if (!c.refine) continue;
    EXPECT_EQ(status, 0) << console_.Text();
    console_.Clear();
    ASSERT_EQ(RunEngine(0, Path("quartz.rec")), 0) << console_.Text();
    for (const std::string& line : Lines(ReadFileBytes(dir_ / "q.prf"))) {  // the working copy PWPR names
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) written.push_back(line.substr(0, 4));
    }
    fs::remove(dir_ / "q.prf");
  }
  for (const RecordKind& kind : kRecordKinds) {
    SCOPED_TRACE(std::string(kind.keyword));
    const std::string keyword(kind.keyword);
    EXPECT_EQ(std::find(read.begin(), read.end(), keyword) != read.end(), kind.IsRead());
    EXPECT_EQ(std::find(written.begin(), written.end(), keyword) != written.end(), kind.IsWritten());
  }
}

// A run removes the temporary files that runs killed while writing its files left, those whose
// process has ended; a live writer's and every other file stay.
TEST_F(KeptRecordsTest, TemporaryFilesOfKilledRunsAreRemoved) {
  const std::string dead = "99999999";  // beyond any process number
  const std::string alive = std::to_string(::getpid());
  const std::vector<std::string> removed = {".%quartz.out.tmp" + dead + ".0", ".%quartz.sum.tmp" + dead + ".3",
                                            ".quartz.rec.tmp" + dead + ".1", ".%quartz.par.tmp" + dead + ".2",
                                            ".%par.tmp.tmp" + dead + ".0", ".%quartz.fou.tmp" + dead + ".5"};
  const std::vector<std::string> kept = {".%quartz.out.tmp" + alive + ".999999", ".other.rec.tmp" + dead + ".0",
                                         "%quartz.sum.tmp" + dead + ".0", ".%quartz.out.tmp" + dead + ".x",
                                         ".quartz.xy.tmp" + dead + ".0"};
  for (const auto& names : {removed, kept}) {
    for (const std::string& name : names) ASSERT_TRUE(WriteFileBytes(dir_ / name, "x"));
  }
  Refine(example_);
  for (const std::string& name : removed) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
}

}  // namespace
}  // namespace torval::test
