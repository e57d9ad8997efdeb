#include "engine/lsq/cell_esd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/state.h"
#include "support/test_support.h"

namespace torval {
namespace {

struct Reference {
  int laue = 0;
  CellVector metric{};
  CellMatrix cov;
  CellVector cell{};
  CellVector esd{};
};

std::vector<Reference> LoadReferences() {
  std::vector<Reference> out;
  std::ifstream in(test::DataPath("lsq/cell_esd_reference.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Reference r;
    fields >> r.laue;
    for (int k = 1; k <= 6; ++k) fields >> r.metric[k];
    for (int i = 1; i <= 6; ++i) {
      for (int j = i; j <= 6; ++j) {
        double v = 0.0;
        fields >> v;
        r.cov(i, j) = r.cov(j, i) = static_cast<float>(v);
      }
    }
    for (int k = 1; k <= 6; ++k) fields >> r.cell[k];
    for (int k = 1; k <= 6; ++k) fields >> r.esd[k];
    if (fields) out.push_back(r);
  }
  return out;
}

TEST(CellFromMetric, MatchesDoublePrecisionInversionAndPropagation) {
  const std::vector<Reference> refs = LoadReferences();
  ASSERT_EQ(refs.size(), 8u);
  for (const Reference& r : refs) {
    SCOPED_TRACE(r.laue);
    CellMatrix cov = r.cov;
    CellVector cell = r.metric;
    ASSERT_TRUE(CalcCellFromMetric(cov, cell, 1.0f, r.laue));
    for (int k = 1; k <= 6; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(cell[k], r.cell[k], k <= 3 ? 5e-6 * r.cell[k] : 2e-4);
      EXPECT_NEAR(cov(k, k), r.esd[k], 5e-4 * r.esd[k] + 1e-9);
    }
    // Off-diagonal elements are left as they were.
    EXPECT_EQ(cov(1, 2), r.cov(1, 2));
    EXPECT_EQ(cov(6, 5), r.cov(6, 5));
  }
}

TEST(CellFromMetric, RectangularMetricHasRightAnglesWithoutEsd) {
  // a = 4, b = 5, c = 8 with a full covariance of the three diagonal terms.
  CellMatrix cov;
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= 6; ++j) cov(i, j) = (i <= 3 && j <= 3) ? (i == j ? 4e-10f : 1e-10f) : 0.0f;
  }
  CellVector cell{0.0f, 1.0f / 16.0f, 1.0f / 25.0f, 1.0f / 64.0f, 0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(CalcCellFromMetric(cov, cell, 1.0f, 3));
  EXPECT_FLOAT_EQ(cell[1], 4.0f);
  EXPECT_FLOAT_EQ(cell[2], 5.0f);
  EXPECT_FLOAT_EQ(cell[3], 8.0f);
  for (int k = 4; k <= 6; ++k) {
    EXPECT_EQ(cell[k], 90.0f);
    EXPECT_EQ(cov(k, k), 0.0f);
  }
  // a = A^(-1/2): σ(a) = σ(A) · a³ / 2.
  EXPECT_NEAR(cov(1, 1), std::sqrt(4e-10) * 64.0 / 2.0, 1e-9);
}

TEST(CellFromMetric, MonoclinicObtuseBetaAndFixedCrossTerms) {
  // E > 0: β above 90; D and F without variance: σ(α) = σ(γ) = 0.
  CellMatrix cov;
  cov(1, 1) = 1e-10f;
  cov(5, 5) = 1e-10f;
  cov(1, 5) = cov(5, 1) = 2e-11f;
  CellVector cell{0.0f, 0.0170f, 0.0062f, 0.0240f, 0.0f, 0.0090f, 0.0f};
  ASSERT_TRUE(CalcCellFromMetric(cov, cell, 1.0f, 2));
  EXPECT_GT(cell[5], 90.0f);
  EXPECT_EQ(cell[4], 90.0f);
  EXPECT_EQ(cell[6], 90.0f);
  EXPECT_EQ(cov(4, 4), 0.0f);
  EXPECT_EQ(cov(6, 6), 0.0f);
  EXPECT_GT(cov(5, 5), 0.0f);
}

TEST(CellFromMetric, HexagonalClassesTakeTheHexagonalCell) {
  // F has drifted from A: classes 8–12 still give a = b from A alone and γ = 120.
  for (int laue : {8, 11, 12}) {
    CellMatrix cov;
    CellVector cell{0.0f, 0.05f, 0.05f, 0.04f, 0.0f, 0.0f, 0.0502f};
    ASSERT_TRUE(CalcCellFromMetric(cov, cell, 1.0f, laue));
    EXPECT_EQ(cell[1], 1.1547005f / std::sqrt(0.05f));
    EXPECT_EQ(cell[2], cell[1]);
    EXPECT_EQ(cell[3], 1.0f / std::sqrt(0.04f));
    EXPECT_EQ(cell[4], 90.0f);
    EXPECT_EQ(cell[5], 90.0f);
    EXPECT_EQ(cell[6], 120.0f);
  }
  // A rhombohedral class on rhombohedral axes keeps the derived cell.
  CellMatrix cov;
  CellVector cell{0.0f, 0.05f, 0.05f, 0.04f, 0.0f, 0.0f, 0.0502f};
  ASSERT_TRUE(CalcCellFromMetric(cov, cell, 1.0f, 7));
  EXPECT_NE(cell[6], 120.0f);
}

TEST(CellFromMetric, EqualEdgesShareTheEsdOfB) {
  CellMatrix cov;
  cov(1, 1) = 1e-10f;
  cov(2, 2) = 9e-10f;
  CellVector cell{0.0f, 0.04f, 0.04f, 0.01f, 0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(CalcCellFromMetric(cov, cell, 1.0f, 5));
  EXPECT_EQ(cell[1], cell[2]);
  EXPECT_EQ(cov(1, 1), cov(2, 2));
  EXPECT_GT(cov(2, 2), 0.0f);
}

// The metric of each class ties its terms, but edge i and angle i are formed from them in
// another order for each i: the values the class ties come out equal all the same, to the last
// bit, and its right angles at exactly 90. Cells: zircon (I 41/a m d; the a and b of its edge
// 6.60420275 would otherwise differ in the sixth decimal), a cubic edge, and calcite on
// rhombohedral axes, a = 6.3753, α = 46.0745 (A = B = C, D = E = F from the direct cell).
TEST(CellFromMetric, ValuesTheClassTiesAreEqual) {
  const float a_zircon = 1.0f / (6.60420275f * 6.60420275f);
  const float c_zircon = 1.0f / (5.979612f * 5.979612f);
  const float cubic = 1.0f / (5.4309f * 5.4309f);
  // Rhombohedral: a*² = sin²α / (a² (1 − 3cos²α + 2cos³α)), cos α* = cos α (cos α − 1) / sin²α.
  const double ca = std::cos(46.0745 * M_PI / 180.0);
  const double sa2 = 1.0 - ca * ca;
  const double rh_a = sa2 / (6.3753 * 6.3753 * (1.0 - 3.0 * ca * ca + 2.0 * ca * ca * ca));
  const double rh_d = 2.0 * rh_a * ca * (ca - 1.0) / sa2;
  const struct {
    int laue;
    CellVector metric;
    std::vector<std::pair<int, int>> tied;  // (value, the value it equals)
    std::vector<int> right;                  // the angles at 90
  } cases[] = {
      {5, {0.0f, a_zircon, a_zircon, c_zircon, 0.0f, 0.0f, 0.0f}, {{2, 1}}, {4, 5, 6}},
      {4, {0.0f, a_zircon, a_zircon, c_zircon, 0.0f, 0.0f, 0.0f}, {{2, 1}}, {4, 5, 6}},
      {14, {0.0f, cubic, cubic, cubic, 0.0f, 0.0f, 0.0f}, {{2, 1}, {3, 1}}, {4, 5, 6}},
      {13, {0.0f, cubic, cubic, cubic, 0.0f, 0.0f, 0.0f}, {{2, 1}, {3, 1}}, {4, 5, 6}},
      {7,
       {0.0f, static_cast<float>(rh_a), static_cast<float>(rh_a), static_cast<float>(rh_a), static_cast<float>(rh_d),
        static_cast<float>(rh_d), static_cast<float>(rh_d)},
       {{2, 1}, {3, 1}, {5, 4}, {6, 4}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.laue);
    CellMatrix cov;
    for (int i = 1; i <= 6; ++i) cov(i, i) = 1e-10f;
    CellVector cell = c.metric;
    ASSERT_TRUE(CalcCellFromMetric(cov, cell, 1.0f, c.laue));
    for (const auto& [k, leader] : c.tied) EXPECT_EQ(cell[k], cell[leader]) << "value " << k;
    for (int k : c.right) EXPECT_EQ(cell[k], 90.0f) << "angle " << k;
  }
  // The cells themselves, to the figures the records carry.
  CellMatrix cov;
  CellVector cell{0.0f, a_zircon, a_zircon, c_zircon, 0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(CalcCellFromMetric(cov, cell, 1.0f, 5));
  EXPECT_NEAR(cell[1], 6.6042028, 2e-6);
  EXPECT_NEAR(cell[3], 5.979612, 2e-6);
  cell = {0.0f, static_cast<float>(rh_a), static_cast<float>(rh_a), static_cast<float>(rh_a), static_cast<float>(rh_d),
          static_cast<float>(rh_d), static_cast<float>(rh_d)};
  ASSERT_TRUE(CalcCellFromMetric(cov, cell, 1.0f, 7));
  EXPECT_NEAR(cell[1], 6.3753, 2e-5);
  EXPECT_NEAR(cell[4], 46.0745, 2e-3);
}

TEST(CellFromMetric, MetricOfNoCellGivesZerosAndFalse) {
  CellMatrix cov;
  cov(1, 1) = 1e-10f;
  CellVector cell{0.0f, -0.04f, 0.04f, 0.01f, 0.0f, 0.0f, 0.0f};
  EXPECT_FALSE(CalcCellFromMetric(cov, cell, 1.0f, 3));
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(cell[k], 0.0f);
    EXPECT_EQ(cov(k, k), 0.0f);
  }
}

TEST(FunctionEsd, WeighsOffDiagonalTermsTwiceAndClampsNegativeVariance) {
  CellMatrix cov;
  cov(1, 1) = 4.0f;
  cov(2, 2) = 9.0f;
  cov(1, 2) = cov(2, 1) = 1.0f;
  CellVector g{0.0f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // 4 + 2·1·2 + 9·4 = 44, scaled by 2.
  EXPECT_FLOAT_EQ(CalcFunctionEsd(cov, g, 2.0f), std::sqrt(88.0f));
  cov(1, 2) = cov(2, 1) = -20.0f;
  EXPECT_EQ(CalcFunctionEsd(cov, g, 1.0f), 0.0f);
}

class CellEsdTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearEngineCommons(); }
  void TearDown() override { ClearEngineCommons(); }
};

TEST_F(CellEsdTest, GathersCovarianceOfRefinedMetricTermsWithCoefficients) {
  RefinableParameters& rp = g_refinable_parameters;
  // Tetragonal phase 2: A and B refined together by parameter 3 (coefficient 1 and 1),
  // C by parameter 5 with coefficient 2; D coupled (index 503), E, F fixed.
  const float metric[6] = {1.0f / 16.0f, 1.0f / 16.0f, 1.0f / 81.0f, 0.0f, 0.0f, 0.0f};
  for (int m = 1; m <= 6; ++m) rp.phase_value[2][kPhaseG11 - 1 + m] = metric[m - 1];
  rp.phase_param[2][kPhaseG11] = 3;
  rp.phase_coef[2][kPhaseG11] = 1.0f;
  rp.phase_param[2][kPhaseG22] = 3;
  rp.phase_coef[2][kPhaseG22] = 1.0f;
  rp.phase_param[2][kPhaseG33] = 5;
  rp.phase_coef[2][kPhaseG33] = 2.0f;
  rp.phase_param[2][kPhaseG23] = 503;
  rp.phase_coef[2][kPhaseG23] = 1.0f;
  g_phase_cells.laue_code[2] = 5;
  g_normal_equations.A(3, 3) = 1e-10f;
  g_normal_equations.A(5, 5) = 4e-10f;
  g_normal_equations.A(3, 5) = g_normal_equations.A(5, 3) = 1e-11f;
  CellMatrix cov;
  CellVector cell{};
  ASSERT_TRUE(CalcCellEsd(cov, cell, 2));
  EXPECT_FLOAT_EQ(cell[1], 4.0f);
  EXPECT_FLOAT_EQ(cell[3], 9.0f);
  EXPECT_FLOAT_EQ(cov(1, 2), 1e-10f);
  EXPECT_FLOAT_EQ(cov(2, 1), 1e-10f);
  EXPECT_FLOAT_EQ(cov(1, 3), 2e-11f);
  EXPECT_EQ(cov(1, 4), 0.0f);
  EXPECT_EQ(cov(4, 1), 0.0f);
  // σ(a) = σ(A) · a³ / 2 and σ(c) = 2 σ(p5) · c³ / 2.
  EXPECT_NEAR(cov(1, 1), 1e-5 * 64.0 / 2.0, 1e-7);
  EXPECT_NEAR(cov(3, 3), 2.0 * 2e-5 * 729.0 / 2.0, 1e-6);
  EXPECT_EQ(cov(4, 4), 0.0f);
}

TEST_F(CellEsdTest, UnrefinedMetricHasNoEsd) {
  RefinableParameters& rp = g_refinable_parameters;
  const float metric[6] = {0.04f, 0.03f, 0.02f, 0.001f, -0.002f, 0.003f};
  for (int m = 1; m <= 6; ++m) rp.phase_value[1][kPhaseG11 - 1 + m] = metric[m - 1];
  g_normal_equations.A(1, 1) = 1.0f;  // a parameter that refines nothing of the cell
  CellMatrix cov;
  CellVector cell{};
  ASSERT_TRUE(CalcCellEsd(cov, cell, 1));
  for (int k = 1; k <= 6; ++k) {
    EXPECT_GT(cell[k], 0.0f);
    EXPECT_EQ(cov(k, k), 0.0f);
  }
}

}  // namespace
}  // namespace torval
