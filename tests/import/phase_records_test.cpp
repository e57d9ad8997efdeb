#include "import/phase_records.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/test_support.h"
#include "project/project.h"

namespace torval {
namespace {

using test::DataPath;
using test::ReadFileBytes;
using test::ScratchDir;
using test::WriteFileBytes;
using test::RecordFileText;

std::vector<std::string> FileLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> WithKeyword(const std::vector<std::string>& lines, std::string_view keyword) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.compare(0, keyword.size(), keyword) == 0) out.push_back(line);
  }
  return out;
}

class PhaseRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProjectState();
    g_project_files.project_dir.Assign(dir_.path().string() + "/");
    g_project_files.project_file.Assign("two.rec");
    g_project_files.work_file.Assign("%two.par");
  }
  std::filesystem::path WorkFile() const { return dir_ / "%two.par"; }
  void Install(const std::string& bytes) { ASSERT_TRUE(WriteFileBytes(WorkFile(), bytes)); }

  ScratchDir dir_;
  ConsoleCapture console_;
};

TEST_F(PhaseRecordsTest, TwoPhaseWorkingCopyIsReadByOrder) {
  Install(ReadFileBytes(DataPath("import/two_phase.par")));
  ASSERT_TRUE(ReadPhaseRecords());
  const JobControl& j = g_job_control;
  EXPECT_EQ(j.job_code, 0);
  EXPECT_EQ(j.profile_code, 4);
  EXPECT_EQ(j.phase_count, 2);
  EXPECT_EQ(j.background_type, -1);
  EXPECT_EQ(j.atom_type_count, 3);
  EXPECT_EQ(j.point_step, 1);
  const PhaseTable& t = g_phase_table;
  EXPECT_EQ(t.phase_title[1].Str(), "Quartz");
  EXPECT_EQ(t.phase_title[2].Str(), "Corundum");
  EXPECT_EQ(t.space_group[1].Str(), "P 32 2 1");
  EXPECT_EQ(t.space_group[2].Str(), "R -3 C");
  EXPECT_EQ(t.operator_count[2], 36);
  EXPECT_FLOAT_EQ(t.absorption_coefficient[2], 125.75f);
  EXPECT_FLOAT_EQ(t.scale[1], 0.0045f);
  EXPECT_FLOAT_EQ(t.overall_b[1], 0.25f);
  EXPECT_FLOAT_EQ(t.asymmetry[1], 0.125f);
  EXPECT_FLOAT_EQ(t.asymmetry_cw[1], 41.0f);
  EXPECT_FLOAT_EQ(t.cell[2][3], 12.991f);
  EXPECT_FLOAT_EQ(t.cell_cw[2][3], 91.0f);
  EXPECT_FLOAT_EQ(t.profile[1][2], -0.01f);
  EXPECT_FLOAT_EQ(t.profile_cw[1][3], 51.0f);
  EXPECT_FLOAT_EQ(t.shape[1][2], 0.01f);
  EXPECT_EQ(t.atom_count[1], 2);
  EXPECT_EQ(t.atom_total, 4);
  const AtomList& a = g_atom_list;
  EXPECT_EQ(a.label[3].Str(), "Al");
  EXPECT_EQ(a.atom_type[3], 3);
  EXPECT_FLOAT_EQ(a.params[3][3], 0.35216f);
  EXPECT_FLOAT_EQ(a.params[2][10], -0.0025f);
  EXPECT_FLOAT_EQ(a.params_cw[2][5], 151.0f);
  EXPECT_FLOAT_EQ(a.params_cw[3][3], 161.0f);
  EXPECT_EQ(a.site[1][1], 3);
  EXPECT_EQ(a.site[3][3], 1);
}

// The fixture holds its phase records in the writer's layouts and block order: writing back
// what was read gives the same bytes, the other records untouched in text and place.
TEST_F(PhaseRecordsTest, WritingBackWhatWasReadKeepsTheFileByteForByte) {
  const std::string original = ReadFileBytes(DataPath("import/two_phase.par"));
  Install(original);
  ASSERT_TRUE(ReadPhaseRecords());
  WritePhaseRecords(0);
  EXPECT_EQ(ReadFileBytes(WorkFile()), original);
  EXPECT_EQ(g_job_control.phase_count, 2);
}

TEST_F(PhaseRecordsTest, DeletingTheFirstPhaseRenumbersTheSecond) {
  Install(ReadFileBytes(DataPath("import/two_phase.par")));
  const std::vector<std::string> before = FileLines(WorkFile());
  ASSERT_TRUE(ReadPhaseRecords());
  WritePhaseRecords(1);
  EXPECT_EQ(g_job_control.phase_count, 1);
  const std::vector<std::string> after = FileLines(WorkFile());
  EXPECT_EQ(WithKeyword(after, "JOBT"), std::vector<std::string>{"JOBT          0    4    1   -1    0    3    0    1"});
  EXPECT_EQ(WithKeyword(after, "PHTI"), std::vector<std::string>{"PHTI      Corundum"});
  EXPECT_EQ(WithKeyword(after, "XYZ ").size(), 2u);
  EXPECT_EQ(WithKeyword(after, "XYZ ")[0].substr(0, 14), "XYZ       Al  ");
  EXPECT_EQ(WithKeyword(after, "CXYZ")[1].substr(0, 9), "CXYZ O2  ");
  // Records of other keywords keep their text and order.
  for (const char* keyword : {"TITL", "ANOM", "WRES", "RVAL", "SDCE", "SDXY", "CRES", "LRES", "CIF1"}) {
    EXPECT_EQ(WithKeyword(after, keyword), WithKeyword(before, keyword)) << keyword;
  }
  // Reading again gives corundum as phase 1 with its two atoms.
  ASSERT_TRUE(ReadPhaseRecords());
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "R -3 C");
  EXPECT_EQ(g_phase_table.atom_total, 2);
  EXPECT_EQ(g_atom_list.label[2].Str(), "O2");
}

TEST_F(PhaseRecordsTest, MissingAndShortRecordsTakeTheirDefaults) {
  // No JOBT, no PHTI, no SCAL: one phase; a PHNA with a zero vector; an older PHMW with two
  // values; an XYZ without site integers, one with a blank label; a record that does not read.
  Install(RecordFileText({
      "TITL      defaults",
      "SPGR      P 21/C",
      "CELL      5.0 6.0 7.0 90 100 90",
      "PHNA          2  0.0  0.0  0.0",
      "PHMW          4    120.5    240.25",
      "ASYM      1.0 abc 1.0",
      "XYZ       Na     11 0.1 0.2 0.3 1.0 0.5",
      "XYZ              8 0.25 0.5 0.75 1.0 1.5  2  0  0  0",
      "WRES          10.0",
  }));
  ASSERT_TRUE(ReadPhaseRecords());
  EXPECT_EQ(g_job_control.phase_count, 1);
  EXPECT_EQ(g_job_control.background_type, -1);
  EXPECT_EQ(g_phase_table.phase_title[1].Str(), "untitled");
  EXPECT_FLOAT_EQ(g_phase_table.orientation_vectors[1][3], 1.0f);
  EXPECT_FLOAT_EQ(g_phase_table.orientation_vectors[1][5], 1.0f);
  EXPECT_FLOAT_EQ(g_phase_table.anisotropy_vector[1][3], 1.0f);
  EXPECT_FLOAT_EQ(g_phase_table.f000[1], 0.0f);
  EXPECT_FLOAT_EQ(g_phase_table.orientation1[1], 1.0f);  // ASYM does not read: whole row default
  EXPECT_FLOAT_EQ(g_phase_table.scale[1], 0.001f);
  EXPECT_FLOAT_EQ(g_phase_table.profile[1][3], 0.02f);
  EXPECT_FLOAT_EQ(g_phase_table.cell[1][5], 100.0f);
  EXPECT_EQ(g_phase_table.atom_total, 2);

  WritePhaseRecords(0);
  const std::vector<std::string> lines = FileLines(WorkFile());
  // No PHTI and no SCAL: both blocks appended, the old records of their keywords gone; JOBT last.
  // A record that reads as it stands keeps its line (CELL, the older PHMW, the XYZ without site
  // integers); one whose zero vector was replaced is written by its layout, and one that did not
  // read stays as it stands; the blank label is "X" in the atom records. Without betas or their
  // codewords the atoms take no BETA and no CBET.
  const std::vector<std::string> expected = {
      "TITL      defaults",
      "WRES          10.0",
      "PHTI      untitled",
      "PHNA          2  0.0  0.0  1.0  0.0  0.0  1.0  0.0  1.0  0.0",
      "PHMW          4    120.5    240.25",
      "SPGR      P 21/C",
      "CSCA           0.000     0.000",
      "CCEL           0.000     0.000     0.000     0.000     0.000     0.000",
      "CASY           0.000     0.000     0.000",
      "CHWT           0.000     0.000     0.000     0.000     0.000     0.000",
      "CSTS           0.000     0.000",
      "CPKS           0.000     0.000     0.000     0.000     0.000     0.000",
      "CXYZ Na        0.000     0.000     0.000     0.000     0.000",
      "CXYZ X         0.000     0.000     0.000     0.000     0.000",
      "SCAL        0.1000E-02     0.000",
      "CELL      5.0 6.0 7.0 90 100 90",
      "ASYM      1.0 abc 1.0",
      "HWTH         0.00000   0.00000   0.02000   0.00000   0.00000   0.00000",
      "STSZ         0.00000   0.00000",
      "PKSH         0.50000   0.00000   0.00000   0.00000   0.00000   0.00000",
      "XYZ       Na     11 0.1 0.2 0.3 1.0 0.5",
      "XYZ       X        8     0.25      0.5     0.75      1.0      1.5  2  0  0  0",
      "JOBT          0    1    1   -1    0    1    0    1",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(g_atom_list.label[2].Str(), "X");
}

TEST_F(PhaseRecordsTest, MixedOrderIsMatchedByOccurrenceAndAChangedScaleIsWrittenAsExponent) {
  Install(RecordFileText({
      "JOBT          0    1    2   -1    0    2    0    1",
      "PHTI      first",
      "PHTI      second",
      "SCAL      0.01  1.5",
      "PHNA          0",
      "PHNA          1",
      "SPGR      F M 3 M",
      "SPGR      P 1",
      "SCAL      2.0",
      "XYZ       Cu      1 0 0 0 1 0.5",
  }));
  ASSERT_TRUE(ReadPhaseRecords());
  EXPECT_EQ(g_phase_table.atom_count[1], 0);
  EXPECT_EQ(g_phase_table.atom_count[2], 1);
  EXPECT_EQ(g_phase_table.space_group[2].Str(), "P 1");
  EXPECT_FLOAT_EQ(g_phase_table.scale[2], 2.0f);
  g_phase_table.scale[2] = 2.5f;
  WritePhaseRecords(0);
  const std::vector<std::string> lines = FileLines(WorkFile());
  EXPECT_EQ(WithKeyword(lines, "SCAL"),
            (std::vector<std::string>{"SCAL      0.01  1.5", "SCAL        0.2500E+01     0.000"}));
  EXPECT_EQ(WithKeyword(lines, "PHTI"), (std::vector<std::string>{"PHTI      first", "PHTI      second"}));
  // Phase 2's single atom follows phase 2's first-block records.
  const auto cxyz = std::find(lines.begin(), lines.end(), "CXYZ Cu        0.000     0.000     0.000     0.000     0.000");
  ASSERT_NE(cxyz, lines.end());
  EXPECT_EQ(*(cxyz - 1), "CPKS           0.000     0.000     0.000     0.000     0.000     0.000");
  EXPECT_EQ(std::count(lines.begin(), cxyz, "CPKS           0.000     0.000     0.000     0.000     0.000     0.000"), 2);
}

// A negative atom type ends the atom list; atom counts beyond the atoms read are refused
// (atoms are never made up for them), counts within them write the counted atoms, and the atom
// records after them, which are not read, stay as they stood.
TEST_F(PhaseRecordsTest, NegativeAtomTypeEndsTheAtomList) {
  const auto file = [](const char* phna) {
    return RecordFileText({
        "JOBT          0    1    1   -1    0    1    0    1",
        "PHTI      p",
        phna,
        "SCAL      0.01",
        "XYZ       A1      1 0.1 0.1 0.1 1 1",
        "XYZ       A2         -1 0.2 0.2 0.2 1 1",
        "XYZ       A3      1 0.3 0.3 0.3 1 1",
    });
  };
  Install(file("PHNA          3"));
  const std::string before = ReadFileBytes(WorkFile());
  console_.Clear();
  EXPECT_FALSE(ReadPhaseRecords());
  EXPECT_NE(console_.Text().find(" Phase records not taken: the PHNA records count   3 atoms, the XYZ records give   1"),
            std::string::npos)
      << console_.Text();
  EXPECT_EQ(ReadFileBytes(WorkFile()), before);

  Install(file("PHNA          1"));
  ASSERT_TRUE(ReadPhaseRecords());
  EXPECT_EQ(g_phase_table.atom_total, 1);
  WritePhaseRecords(0);
  const std::vector<std::string> xyz = WithKeyword(FileLines(WorkFile()), "XYZ ");
  EXPECT_EQ(xyz, (std::vector<std::string>{"XYZ       A1      1 0.1 0.1 0.1 1 1", "XYZ       A2         -1 0.2 0.2 0.2 1 1",
                                            "XYZ       A3      1 0.3 0.3 0.3 1 1"}));
}

// What nobody changed keeps its text byte for byte; a changed value is written with every
// digit it holds (at least its layout's decimals where they find room), beside the unchanged
// values' old texts; a value that cannot stand apart so is refused with what can be written.
TEST_F(PhaseRecordsTest, UnchangedValuesKeepTheirTextChangedOnesAllTheirDigits) {
  const std::vector<std::string> file = {
      "JOBT          0    1    1   -1    0    1    0    1",
      "PHTI      digits",
      "PHNA          1  0.0  0.0  1.0  0.0  0.0  1.0  0.0  1.0  0.0",
      "SPGR      P 1",
      "SCAL      0.49945E-02    0.523",
      "CELL      4.913304  4.913304  5.405423  90.0  90.0  120.0",
      "HWTH      0.0312345 -0.0104 0.012",
      "PHMW          6    180.25     97.50     90.00",
      "XYZ       Si     14  0.469712 0.0 0.0 0.5 0.55 3 0 1 1",
      "CXYZ      11.0 0 0 0 0",
  };
  struct Case {
    const char* name;
    void (*change)();
    const char* keyword;
    const char* line;  // trailing blanks removed; or, when refused (file unchanged), the message
    bool refused = false;
  };
  const Case cases[] = {
      {"nothing", [] {}, "CELL", "CELL      4.913304  4.913304  5.405423  90.0  90.0  120.0"},
      {"nothing", [] {}, "SCAL", "SCAL      0.49945E-02    0.523"},
      {"nothing", [] {}, "HWTH", "HWTH      0.0312345 -0.0104 0.012"},
      // 5.4309123 is held as the single-precision value whose shortest text is 5.4309125.
      {"cell c", [] { g_phase_table.cell[1][3] = 5.4309123f; }, "CELL",
       "CELL        4.913304  4.913304 5.4309125      90.0      90.0     120.0"},
      {"scale", [] { g_phase_table.scale[1] = 0.00123456f; }, "SCAL", "SCAL      0.123456E-02     0.523"},
      // A value is written whole or refused with what its field can hold, never rounded.
      {"x negative", [] { g_atom_list.params[1][1] = -0.1234567f; }, "XYZ ",
       "The value of \"x of atom Si\" does not fit its record field (XYZ field 2). -0.123457 can be written.", true},
      {"x negative, whole", [] { g_atom_list.params[1][1] = -0.123457f; }, "XYZ ",
       "XYZ       Si      14 -.123457      0.0      0.0      0.5     0.55  3  0  1  1"},
      {"x whole", [] { g_atom_list.params[1][1] = 0.1234567f; }, "XYZ ",
       "XYZ       Si      14 .1234567      0.0      0.0      0.5     0.55  3  0  1  1"},
      {"cell a, whole", [] { g_phase_table.cell[1][1] = 12.345678f; }, "CELL",
       "CELL       12.345678  4.913304  5.405423      90.0      90.0     120.0"},
      {"cell b too long", [] { g_phase_table.cell[1][2] = -123.45678f; }, "CELL",
       "The value of \"b of phase 1\" does not fit its record field (CELL field 2). It holds numbers above 0 up to "
       "999999936.", true},
      {"codeword", [] { g_atom_list.params_cw[1][2] = 21.00001f; }, "CXYZ",
       "CXYZ Si         11.0  21.00001         0         0         0"},
      {"vector too wide", [] { g_phase_table.orientation_vectors[1][1] = 10000.0f; }, "PHNA",
       "The value of \"Vector 1 of phase 1\" does not fit its record field (PHNA field 2). It holds numbers from -999 to "
       "9999.", true},
      {"w too wide", [] { g_phase_table.profile[1][3] = 1.0e9f; }, "HWTH",
       "The value of \"w of phase 1\" does not fit its record field (HWTH field 3). It holds numbers from -99999992 "
       "to 999999936.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install(RecordFileText(file));
    const std::string before = ReadFileBytes(WorkFile());
    ASSERT_TRUE(ReadPhaseRecords());
    c.change();
    console_.Clear();
    const bool written = WritePhaseRecords(0);
    if (c.refused) {
      EXPECT_FALSE(written);
      EXPECT_EQ(ReadFileBytes(WorkFile()), before);
      EXPECT_NE(console_.Text().find(std::string(" Phase records not written: ") + c.line), std::string::npos)
          << console_.Text();
      continue;
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(WithKeyword(FileLines(WorkFile()), c.keyword), std::vector<std::string>{c.line});
    EXPECT_EQ(WithKeyword(FileLines(WorkFile()), "PHMW"), std::vector<std::string>{file[7]});
  }
}

// A value the blocks cannot write is refused with what its field holds, and the refusal's offer
// carries the same facts (the field as the dialogs name it, the value, the ends), for a dialog
// to try them without reading the message.
TEST_F(PhaseRecordsTest, ARefusalOfTheBlocksCarriesItsOffer) {
  const std::vector<std::string> file = {
      "JOBT          0    1    1   -1    0    1    0    1", "PHTI      digits", "SPGR      P 1",
      "CELL      4.913304  4.913304  5.405423  90.0  90.0  120.0", "HWTH      0.0312345 -0.0104 0.012",
      "XYZ       Si     14  0.469712 0.0 0.0 0.5 0.55 3 0 1 1"};
  const struct {
    const char* name;
    void (*change)();
    RefusalOffer offer;
  } rows[] = {
      {"x", [] { g_atom_list.params[1][1] = -0.1234567f; }, {"x", "-0.123457", "", ""}},
      {"w", [] { g_phase_table.profile[1][3] = 1.0e9f; }, {"w", "", "-99999992", "999999936"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Install(RecordFileText(file));
    ASSERT_TRUE(ReadPhaseRecords());
    row.change();
    PhaseRecordBlocks blocks;
    std::string problem;
    RefusalOffer offer;
    EXPECT_FALSE(BuildPhaseRecordBlocks(PhaseBlockLayout::kPhaseEditor, 0, blocks, &problem,
                                        NewRecordValues::kAllDigits, &offer));
    EXPECT_EQ(offer.field, row.offer.field);
    EXPECT_EQ(offer.value, row.offer.value);
    EXPECT_EQ(offer.low, row.offer.low);
    EXPECT_EQ(offer.high, row.offer.high);
    if (!offer.value.empty()) {
      EXPECT_TRUE(problem.ends_with(" " + OfferText(offer.value))) << problem;
    }
  }
}

// Phase records whose keywords were typed in lower or mixed case are the records of their
// keywords: writing the phases back leaves the file as it leaves the same file in capitals,
// one record per keyword in its old place, unchanged values in their old text.
TEST_F(PhaseRecordsTest, RecordsInAnyCaseAreWrittenAsInCapitals) {
  const std::vector<std::string> typed = {
      "JOBT          0    1    1   -1    0    1    0    1",
      "phti      digits",
      "PHNA          2  0.0  0.0  1.0  0.0  0.0  1.0  0.0  1.0  0.0",
      "Spgr      P 1",
      "scal      0.49945E-02    0.523",
      "cell      4.913304  4.913304  5.405423  90.0  90.0  120.0",
      "Hwth      0.0312345 -0.0104 0.012",
      "XYZ       O1      8  0.4  0.2  0.3  1.0  1.0  1  0  0  0",
      "xyz       Si     14  0.469712 0.0 0.0 0.5 0.55 3 0 1 1",
      "cxyz      11.0 0 0 0 0",
      "cXYZ      0 0 0 0 0",
  };
  std::vector<std::string> capitals = typed;
  for (std::string& line : capitals) {
    for (std::size_t c = 0; c < 4; ++c) line[c] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[c])));
  }
  struct Case {
    const char* name;
    void (*change)();
  };
  const Case cases[] = {
      {"nothing changed", [] {}},
      {"cell c changed", [] { g_phase_table.cell[1][3] = 5.4309123f; }},
      {"atom x changed", [] { g_atom_list.params[2][1] = 0.25f; }},
      {"title changed", [] { g_phase_table.phase_title[1].Assign("renamed"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> written[2];
    for (int k = 0; k < 2; ++k) {
      Install(RecordFileText(k == 0 ? typed : capitals));
      ASSERT_TRUE(ReadPhaseRecords());
      c.change();
      ASSERT_TRUE(WritePhaseRecords(0));
      written[k] = FileLines(WorkFile());
    }
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(WithKeyword(written[0], "CELL").size(), 1u);
    EXPECT_EQ(WithKeyword(written[0], "XYZ ").size(), 2u);
  }
}

TEST_F(PhaseRecordsTest, BlankTitleAndSymbolKeepTheirRecords) {
  Install(ReadFileBytes(DataPath("import/two_phase.par")));
  ASSERT_TRUE(ReadPhaseRecords());
  g_phase_table.phase_title[1].Clear();
  g_phase_table.space_group[1].Clear();
  WritePhaseRecords(0);
  ASSERT_TRUE(ReadPhaseRecords());
  EXPECT_EQ(g_phase_table.phase_title[1].Str(), "untitled");
  EXPECT_EQ(g_phase_table.space_group[1].Str(), "P 1");
  EXPECT_EQ(g_phase_table.phase_title[2].Str(), "Corundum");
  EXPECT_EQ(g_phase_table.space_group[2].Str(), "R -3 C");
}

TEST_F(PhaseRecordsTest, NoAtomWrittenRemovesTheOldAtomRecords) {
  Install(RecordFileText({
      "JOBT          0    1    2   -1    0    1    0    1",
      "PHTI      empty",
      "PHTI      full",
      "PHNA          0",
      "PHNA          1",
      "SCAL      0.01",
      "SCAL      0.02",
      "XYZ       Fe     26 0 0 0 1 0.5",
      "BETA      Fe         0.001 0.001 0.001 0 0 0",
      "CXYZ Fe   1 0 0 0 0",
  }));
  ASSERT_TRUE(ReadPhaseRecords());
  WritePhaseRecords(2);
  const std::vector<std::string> lines = FileLines(WorkFile());
  for (const char* keyword : {"XYZ ", "BETA", "CXYZ", "CBET"}) EXPECT_TRUE(WithKeyword(lines, keyword).empty()) << keyword;
  EXPECT_EQ(WithKeyword(lines, "PHTI"), std::vector<std::string>{"PHTI      empty"});
  EXPECT_EQ(WithKeyword(lines, "JOBT")[0].substr(20, 5), "    1");
}

TEST_F(PhaseRecordsTest, LoadFailureClosesTheProject) {
  ASSERT_FALSE(ReadPhaseRecords());
  EXPECT_TRUE(g_project_files.project_file.IsBlank());
  EXPECT_NE(console_.Text().find(" * "), std::string::npos);
  EXPECT_NE(console_.Text().find(" Error opening project file."), std::string::npos);
}

TEST_F(PhaseRecordsTest, WorkingCopiesBeyondTheCapacitiesAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"eleven phases", {"JOBT          0    1   11   -1    0    1    0    1"}},
      {"no phase", {"JOBT          0    1    0   -1    0    1    0    1"}},
      {"JOBT unreadable", {"JOBT          0    1    x"}},
      {"too many atoms", {"JOBT          0    1    2   -1    0    1    0    1", "PHNA        300", "PHNA        201"}},
      {"PHNA unreadable", {"PHNA          1  0.0 x 0.0", "XYZ       O       8 0.1 0.2 0.3"}},
      {"PHNA of phase 2 unreadable",
       {"JOBT          0    1    2   -1    0    1    0    1", "PHNA          1", "PHNA          1 zz 0.0",
        "XYZ       O       8 0.1 0.2 0.3", "XYZ       Na     11 0.1 0.2 0.3"}},
  };
  for (const Case& c : cases) {
    Install(RecordFileText(c.lines));
    const std::string before = ReadFileBytes(WorkFile());
    console_.Clear();
    EXPECT_FALSE(ReadPhaseRecords()) << c.name;
    EXPECT_FALSE(console_.Text().empty()) << c.name;
    EXPECT_FALSE(PhaseRecordsRefusal().empty()) << c.name;
    EXPECT_EQ(ReadFileBytes(WorkFile()), before) << c.name;
  }
}

TEST_F(PhaseRecordsTest, WriteRefusesAPhaseThatCannotGo) {
  Install(ReadFileBytes(DataPath("import/two_phase.par")));
  ASSERT_TRUE(ReadPhaseRecords());
  const std::string before = ReadFileBytes(WorkFile());
  for (const int k : {3, -1}) {
    WritePhaseRecords(k);
    EXPECT_EQ(ReadFileBytes(WorkFile()), before) << k;
    EXPECT_EQ(g_job_control.phase_count, 2) << k;
  }
  g_job_control.phase_count = 1;
  WritePhaseRecords(1);
  EXPECT_EQ(ReadFileBytes(WorkFile()), before);
}

}  // namespace
}  // namespace torval
