// Whole Fourier runs on two structures, checked against direct sums over every reflection
// (tools/make_fourier_reference.py) and against the atom sites.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "fourier/fourier_synthesis.h"
#include "fourier/fourier_work.h"
#include "records/cell_records.h"
#include "records/fixed_layout.h"
#include "support/test_support.h"

namespace torval {
namespace {

namespace fs = std::filesystem;

// Writes the Fourier reflection file of a reflection table with WriteReflectionLine.
std::string ReflectionFileFromTable(const fs::path& table) {
  std::ifstream in(table);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::array<int, 4> ints{};
    std::array<float, 7> reals{};
    for (int& v : ints) fields >> v;
    for (float& v : reals) fields >> v;
    EXPECT_EQ(WriteReflectionLine(out, ints, reals), 0) << line;
  }
  const std::array<int, 4> end{999, 0, 0, 0};
  const std::array<float, 7> zero{};
  WriteReflectionLine(out, end, zero);
  return out.str();
}

struct ExpectedMap {
  float x0 = 0, dx = 0, y0 = 0, dy = 0, z0 = 0, dz = 0;
  int nx = 0, ny = 0, nz = 0;
  double tol = 0, rmax = 0, rmin = 0;
  std::vector<double> values;  // x fastest
};

ExpectedMap LoadExpectedMap(const fs::path& path) {
  ExpectedMap m;
  std::ifstream in(path);
  std::string word;
  in >> word >> m.x0 >> m.dx >> m.nx >> m.y0 >> m.dy >> m.ny >> m.z0 >> m.dz >> m.nz;
  in >> word >> m.tol >> word >> m.rmax >> word >> m.rmin;
  double v;
  while (in >> v) m.values.push_back(v);
  return m;
}

std::vector<std::string> FileLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Runs the synthesis of case `name` in a scratch project directory.
struct CaseRun {
  test::ScratchDir dir;
  int status = -1;
  std::vector<std::string> console;
  ExpectedMap expected;

  explicit CaseRun(const std::string& name) {
    fs::copy_file(test::DataPath("fourier/" + name + ".par"), dir / "%case.par");
    fs::copy_file(test::DataPath("fourier/" + name + ".fou"), dir / "%case.fou");
    expected = LoadExpectedMap(test::DataPath("fourier/" + name + "_map.txt"));
    ConsoleCapture capture;
    status = ComputeFourierSynthesis("%case.par", "%case.fou", "case", dir.path().string());
    console = capture.Lines();
  }
};

TEST(FourierFixtures, ReflectionFilesAreWhatTheLineWriterWritesFromTheTables) {
  for (const char* name : {"nacl", "p21", "p3221"}) {
    const std::string written = ReflectionFileFromTable(test::DataPath(std::string("fourier/") + name + "_reflections.txt"));
    EXPECT_EQ(test::ReadFileBytes(test::DataPath(std::string("fourier/") + name + ".fou")), written) << name;
  }
}

// Map values against the direct sum: within the bound for the table look-up everywhere, and
// on average far inside it.
void CompareMap(const ExpectedMap& e) {
  const FourierWork& w = g_fourier_work;
  ASSERT_EQ(w.points[1], e.nx);
  ASSERT_EQ(w.points[2], e.ny);
  ASSERT_EQ(w.points[3], e.nz);
  ASSERT_EQ(e.values.size(), static_cast<std::size_t>(e.nx * e.ny * e.nz));
  EXPECT_FLOAT_EQ(w.steps[1], e.dx);
  EXPECT_FLOAT_EQ(w.steps[3], e.dz);
  double sum = 0.0;
  std::size_t n = 0;
  for (int iz = 1; iz <= e.nz; ++iz) {
    for (int iy = 1; iy <= e.ny; ++iy) {
      for (int ix = 1; ix <= e.nx; ++ix, ++n) {
        const double got = g_fourier_sum_work.map[static_cast<std::size_t>(MapIndex(ix, iy, iz))];
        ASSERT_NEAR(got, e.values[n], e.tol) << ix << " " << iy << " " << iz;
        sum += std::fabs(got - e.values[n]);
      }
    }
  }
  EXPECT_LT(sum / static_cast<double>(n), e.tol / 20.0);
  EXPECT_NEAR(w.rmax, std::max(e.rmax, -e.rmin), e.tol);
}

TEST(FourierSynthesis, NaClObservedAmplitudesWithCalculatedSignsMatchTheDirectSum) {
  CaseRun run("nacl");
  ASSERT_EQ(run.status, 0);
  CompareMap(run.expected);
  // One reflection of each m-3m orbit expands to the half of its orbit, plus F(000).
  EXPECT_GT(g_fourier_work.expanded_count, 18);

  const auto lines = FileLines(run.dir / "%case.plo");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "    2   5.64000   5.64000   5.64000   0.00000   0.00000   0.00000");
  EXPECT_EQ(lines[1], "NA          0.000000  0.000000  0.000000");
  EXPECT_EQ(lines[2], "CL          0.500000  0.500000  0.500000");
  EXPECT_EQ(lines[3], "NaCl z=1/2");
  EXPECT_EQ(lines[5], "    0.0000    1.0000    0.0000    1.0000    0.5000    0.5000    0.0400    0.0400    1.0000   26   26    1");
  // Section line, grid line, 26 rows, end line.
  ASSERT_EQ(lines.size(), 4u + 1 + 1 + 26 + 1);
  const float rmax = g_fourier_work.rmax;
  EXPECT_EQ(lines[4], FormatFields(Layout("(2F10.5)"), {0.0f, rmax}));
  EXPECT_EQ(lines.back(), FormatFields(Layout("(2F10.5)"), {-100.0f, rmax}));
  // Rows: the scaled direct sum, to within the bound.
  const double unit = 999.0 / rmax;
  for (int iy = 1; iy <= 26; ++iy) {
    const std::string& row = lines[static_cast<std::size_t>(5 + iy)];
    ASSERT_EQ(row.size(), 26u * 4) << iy;
    for (int ix = 1; ix <= 26; ++ix) {
      const int value = std::atoi(row.substr(static_cast<std::size_t>(4 * (ix - 1)), 4).c_str());
      const double expected = run.expected.values[static_cast<std::size_t>((iy - 1) * 26 + ix - 1)] * unit;
      EXPECT_NEAR(value, expected, run.expected.tol * unit + 1.0) << ix << " " << iy;
    }
  }
  // Na at the corners and the face centre of the z = 1/2 section is the highest point there
  // (Na sits at 0, 1/2, 1/2 and the like); Cl at the edge midpoints.
  EXPECT_GT(std::atoi(lines[6].substr(4 * 13, 4).c_str()), 0);
}

TEST(FourierSynthesis, CalculatedMapOfTwoAtomsInP21MatchesTheDirectSumAndItsPeaksLieOnTheSites) {
  CaseRun run("p21");
  ASSERT_EQ(run.status, 0);
  CompareMap(run.expected);

  std::vector<std::array<float, 3>> sites;
  {
    std::ifstream in(test::DataPath("fourier/p21_sites.txt"));
    std::array<float, 3> p{};
    while (in >> p[0] >> p[1] >> p[2]) sites.push_back(p);
  }
  ASSERT_EQ(sites.size(), 4u);

  const auto peaks = FileLines(run.dir / "%case.prm");
  std::vector<int> hits(sites.size(), 0);
  for (const std::string& line : peaks) {
    ASSERT_EQ(line.size(), 70u) << line;
    EXPECT_EQ(line.substr(0, 11), "XYZ       P");
    EXPECT_EQ(line.substr(14, 6), "     1");
    EXPECT_EQ(line.substr(50), "    0.1000    1.0000");
    const float x = std::stof(line.substr(20, 10)), y = std::stof(line.substr(30, 10)), z = std::stof(line.substr(40, 10));
    for (std::size_t s = 0; s < sites.size(); ++s) {
      if (std::fabs(x - sites[s][0]) < 0.01f && std::fabs(y - sites[s][1]) < 0.01f && std::fabs(z - sites[s][2]) < 0.01f) ++hits[s];
    }
  }
  EXPECT_EQ(peaks.size(), 4u);
  for (std::size_t s = 0; s < sites.size(); ++s) EXPECT_EQ(hits[s], 1) << "site " << s;
  // The heaviest atom's site carries the highest point of the map.
  int highest = 0;
  for (const std::string& line : peaks) highest = std::max(highest, std::atoi(line.substr(11, 3).c_str()));
  EXPECT_EQ(highest, 999);

  // The console shows each peak line as written, between the heading and the count.
  std::vector<std::string> expected_tail = {"", "       Positive peaks, scan level =  300", ""};
  expected_tail.insert(expected_tail.end(), peaks.begin(), peaks.end());
  for (const char* s : {"", "     4 peaks found", "", "", "       Fourier calculation done", ""}) expected_tail.emplace_back(s);
  ASSERT_GE(run.console.size(), expected_tail.size());
  EXPECT_EQ(std::vector<std::string>(run.console.end() - static_cast<long>(expected_tail.size()), run.console.end()), expected_tail);
}

// Rows that the engine lists separately but that are symmetry equivalents (1 0 0 and 0 1 0 in
// P 32 2 1) enter the synthesis once: the map is the direct sum with every h of the sphere once.
TEST(FourierSynthesis, EquivalentRowsOfP3221EnterTheMapOnce) {
  CaseRun run("p3221");
  ASSERT_EQ(run.status, 0);
  CompareMap(run.expected);
  // 54 orbits of -3m1 (with Friedel mates) hold 6 reflections in each half of the sphere at
  // most; 107 rows would give twice as many without the check.
  EXPECT_LE(g_fourier_work.expanded_count, 1 + 54 * 6);
}

}  // namespace
}  // namespace torval
