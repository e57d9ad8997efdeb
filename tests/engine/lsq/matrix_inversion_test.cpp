/*
 * Exercises the in-place inversion of the normal matrix. Load clears the shared engine state and
 * fills g_normal_equations, InvertNormalMatrix then replaces A with its inverse and rhs with the
 * parameter shifts, and the tests read both back from the same global. Since the input is
 * overwritten, expected values come from the reference cases, from hand-worked small systems or
 * from a formula that rebuilds the matrix. The return value is 0 on success and 1 for a singular
 * matrix.
 */
#include "engine/lsq/matrix_inversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/state.h"
#include "support/test_support.h"

namespace torval {
namespace {

// One reference problem with its solution. The vectors count from 0 while the engine arrays count
// from 1, hence the i - 1 offsets wherever the two meet.
struct InversionCase {
  std::string name;
  int n = 0;
  std::vector<std::vector<double>> matrix, inverse;
  std::vector<double> rhs, relaxation, shifts;
};

// Consumes exactly one line whatever it holds: values beyond n are ignored, and a line that ends
// early leaves the remaining entries at 0.
std::vector<double> ReadRow(std::istream& in, int n) {
  std::string line;
  std::getline(in, line);
  std::istringstream row(line);
  std::vector<double> v(n);
  for (double& x : v) row >> x;
  return v;
}

// The read order is the file format: a header with the word case, a name and n, then n matrix
// rows, the rhs, the relaxation factors, n inverse rows and the shifts. A file that can't be
// opened gives an empty list, which the caller's count check catches.
std::vector<InversionCase> LoadCases() {
  std::ifstream in(test::DataPath("lsq/inversion_reference.txt"));
  std::vector<InversionCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream head(line);
    std::string word;
    InversionCase c;
    head >> word >> c.name >> c.n;
    // Blank or other lines between blocks are skipped here, before any row is read for them.
    if (word != "case") continue;
    for (int i = 0; i < c.n; ++i) c.matrix.push_back(ReadRow(in, c.n));
    c.rhs = ReadRow(in, c.n);
    c.relaxation = ReadRow(in, c.n);
    for (int i = 0; i < c.n; ++i) c.inverse.push_back(ReadRow(in, c.n));
    c.shifts = ReadRow(in, c.n);
    cases.push_back(c);
  }
  return cases;
}

// Loads the leading block of the normal matrix (full, both triangles) and rhs.
void Load(const std::vector<std::vector<double>>& a, const std::vector<double>& rhs,
          const std::vector<double>& relaxation) {
  ClearEngineCommons();
  NormalEquations& ne = g_normal_equations;
  const int n = static_cast<int>(a.size());
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) ne.A(i, j) = static_cast<float>(a[i - 1][j - 1]);
    ne.rhs[i] = static_cast<float>(rhs[i - 1]);
    ne.relaxation[i] = static_cast<float>(relaxation[i - 1]);
  }
}

TEST(InvertNormalMatrix, MatchesDoublePrecisionReference) {
  const std::vector<InversionCase> cases = LoadCases();
  // Without this count an empty list would pass, as the loop below would check nothing.
  ASSERT_EQ(cases.size(), 4u);
  for (const InversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.matrix, c.rhs, c.relaxation);
    ASSERT_EQ(InvertNormalMatrix(c.n), 0);
    const NormalEquations& ne = g_normal_equations;
    for (int i = 1; i <= c.n; ++i) {
      double shift_scale = 0.0;
      for (int j = 1; j <= c.n; ++j) {
        // The tolerance follows the two diagonal elements, not the element itself, which may be
        // close to 0. Diagonals of 4 and 0.25 give a scale of 1 and so a tolerance of 1e-5.
        const double scale = std::sqrt(std::fabs(c.inverse[i - 1][i - 1] * c.inverse[j - 1][j - 1]));
        EXPECT_NEAR(ne.A(i, j), c.inverse[i - 1][j - 1], 1e-5 * scale) << "element " << i << "," << j;
        // Sums the magnitudes of the terms before they cancel: terms 3 and -2.9 make a shift of
        // 0.1 but a scale of 5.9, which is what float rounding depends on.
        shift_scale += std::fabs(c.inverse[i - 1][j - 1] * c.rhs[j - 1]);
      }
      EXPECT_NEAR(ne.rhs[i], c.shifts[i - 1], 1e-5 * shift_scale * c.relaxation[i - 1]) << "shift " << i;
    }
  }
}

// The shift is 2 / 4 = 0.5; had the factor 0.5 been applied, it would be 0.25.
TEST(InvertNormalMatrix, SingleParameterIgnoresRelaxation) {
  Load({{4.0}}, {2.0}, {0.5});
  ASSERT_EQ(InvertNormalMatrix(1), 0);
  EXPECT_FLOAT_EQ(g_normal_equations.A(1, 1), 0.25f);
  EXPECT_FLOAT_EQ(g_normal_equations.rhs[1], 0.5f);
}

TEST(InvertNormalMatrix, UncorrelatedParametersTakeTheirRelaxation) {
  // The same parameter as in the single case beside an uncorrelated second one.
  Load({{4.0, 0.0}, {0.0, 8.0}}, {2.0, 3.0}, {0.5, 1.0});
  ASSERT_EQ(InvertNormalMatrix(2), 0);
  const NormalEquations& ne = g_normal_equations;
  EXPECT_FLOAT_EQ(ne.A(1, 1), 0.25f);
  EXPECT_FLOAT_EQ(ne.A(2, 2), 0.125f);
  EXPECT_EQ(ne.A(1, 2), 0.0f);
  EXPECT_EQ(ne.A(2, 1), 0.0f);
  EXPECT_FLOAT_EQ(ne.rhs[1], 0.5f * 2.0f / 4.0f);
  EXPECT_FLOAT_EQ(ne.rhs[2], 3.0f / 8.0f);
}

TEST(InvertNormalMatrix, DecoupledParameterStandsAlone) {
  // Parameter 2 held at a limit: row and column cleared but for its diagonal.
  Load({{5.0, 0.0, 1.0}, {0.0, 2.0, 0.0}, {1.0, 0.0, 3.0}}, {1.0, 6.0, 2.0}, {1.0, 0.75, 1.0});
  ASSERT_EQ(InvertNormalMatrix(3), 0);
  const NormalEquations& ne = g_normal_equations;
  EXPECT_FLOAT_EQ(ne.A(2, 2), 0.5f);
  // The zeros are compared exactly: elimination must not leak rounding residue into a decoupled
  // row or column.
  for (int k : {1, 3}) {
    EXPECT_EQ(ne.A(2, k), 0.0f);
    EXPECT_EQ(ne.A(k, 2), 0.0f);
  }
  EXPECT_FLOAT_EQ(ne.rhs[2], 0.75f * 6.0f / 2.0f);
  // The other two: inverse of [[5,1],[1,3]] = [[3,-1],[-1,5]] / 14.
  EXPECT_FLOAT_EQ(ne.A(1, 1), 3.0f / 14.0f);
  EXPECT_FLOAT_EQ(ne.A(1, 3), -1.0f / 14.0f);
  EXPECT_FLOAT_EQ(ne.A(3, 3), 5.0f / 14.0f);
  // Row 1 of the inverse times the rhs (1, 6, 2): the 6 drops out through the zero coupling,
  // leaving 1/14.
  EXPECT_FLOAT_EQ(ne.rhs[1], (3.0f * 1.0f - 2.0f) / 14.0f);
  EXPECT_FLOAT_EQ(ne.rhs[3], (-1.0f + 5.0f * 2.0f) / 14.0f);
}

TEST(InvertNormalMatrix, EqualPivotCandidatesKeepTheirOrder) {
  // Column 1 holds equal magnitudes: the current row stays the pivot; the result is the
  // exact inverse of [[1,1],[1,-1]] = [[1,1],[1,-1]] / 2.
  Load({{1.0, 1.0}, {1.0, -1.0}}, {3.0, 1.0}, {1.0, 1.0});
  ASSERT_EQ(InvertNormalMatrix(2), 0);
  const NormalEquations& ne = g_normal_equations;
  EXPECT_FLOAT_EQ(ne.A(1, 1), 0.5f);
  EXPECT_FLOAT_EQ(ne.A(1, 2), 0.5f);
  EXPECT_FLOAT_EQ(ne.A(2, 1), 0.5f);
  EXPECT_FLOAT_EQ(ne.A(2, 2), -0.5f);
  EXPECT_FLOAT_EQ(ne.rhs[1], 2.0f);
  EXPECT_FLOAT_EQ(ne.rhs[2], 1.0f);
}

TEST(InvertNormalMatrix, NothingToDoWithoutParameters) {
  Load({{7.0}}, {1.0}, {1.0});
  ASSERT_EQ(InvertNormalMatrix(0), 0);
  EXPECT_EQ(g_normal_equations.A(1, 1), 7.0f);
  EXPECT_EQ(g_normal_equations.rhs[1], 1.0f);
}

// Either row may serve as the first pivot; eliminating the other leaves exactly 0 in column 2, for
// example 4 - 2 * 2. A check of the diagonal for zeros before elimination would miss this.
TEST(InvertNormalMatrix, SingularMatrixWithNonzeroDiagonalIsRefused) {
  // Two parameters with proportional derivatives.
  Load({{1.0, 2.0}, {2.0, 4.0}}, {1.0, 2.0}, {1.0, 1.0});
  int vanished = 0;
  EXPECT_EQ(InvertNormalMatrix(2, &vanished), 1);
  // The second parameter's pivot vanishes: its column is twice the first.
  EXPECT_EQ(vanished, 2);
}

TEST(InvertNormalMatrix, FullCapacityInvertsInPlace) {
  // A diagonally dominant 400 × 400 matrix: A·A⁻¹ must be the identity.
  const int n = kMaxLsParameters;
  ClearEngineCommons();
  NormalEquations& ne = g_normal_equations;
  // Rebuilds any input element on demand, because the inversion overwrites A. For example,
  // element(1, 1) is 51 and element(1, 2) is 1/4.
  auto element = [](int i, int j) -> float {
    if (i == j) return 50.0f + static_cast<float>(i % 7);
    return 1.0f / static_cast<float>(1 + (i + j) % 13);
  };
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) ne.A(i, j) = element(i, j);
    ne.rhs[j] = 1.0f;
    ne.relaxation[j] = 1.0f;
  }
  ASSERT_EQ(InvertNormalMatrix(n), 0);
  // A sample of 24 products, including the first and last rows and columns, stands for the full
  // 400 × 400 check.
  for (int i : {1, 2, 57, 200, 399, 400}) {
    for (int j : {1, 3, 57, 400}) {
      double sum = 0.0;
      // Accumulated in double so that the check adds little rounding of its own to the float
      // inverse.
      for (int k = 1; k <= n; ++k) sum += static_cast<double>(element(i, k)) * ne.A(k, j);
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-5) << i << "," << j;
    }
  }
}

}  // namespace
}  // namespace torval
