/*
 * Checks the lookup of per-atom scattering data by wavelength and name, and the coefficient tables
 * behind it. A positive wavelength asks for X-ray data: slots 1 to 9 take the form factor
 * coefficients, 10 and 11 the dispersion terms. Zero or a negative wavelength asks for neutron
 * data, where slot 10 takes the scattering length. The lookup tests start from an array filled
 * with a marker, so slots that must not be written can be checked too.
 */
#include "engine/model/scattering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace torval {
namespace {

// Differs from every expected value written out in the tests below, so a slot that was never
// written cannot pass for a result.
constexpr float kUntouched = -77.0f;

ScatteringValues Fresh() {
  ScatteringValues v;
  v.fill(kUntouched);
  return v;
}

// Between two wavelength nodes the values are linear in wavelength. For Fe at 1.0 the nodes are
// 0.70926 and 1.54052, so t = 0.29074 / 0.83126 = 0.34976 and f' = 0.3463 + t * (-1.1336 - 0.3463)
// = -0.1713. Zero tolerance demands the exact table value at a node or beyond either end.
TEST(GetScatteringFactors, XrayDispersionInterpolatedAndClamped) {
  const struct {
    float wavelength;
    const char* name;
    float f_prime, f_double_prime, tolerance;
  } cases[] = {
      {1.54052f, "Fe  ", -1.1336f, 3.1974f, 0.0f},   // a node gives the node's values
      {0.70926f, "Fe3+", 0.3463f, 0.8444f, 0.0f},
      {1.0f, "Fe  ", -0.1713f, 1.6674f, 1e-4f},      // t = 0.34976
      {1.5418f, "Fe  ", -1.1449f, 3.1835f, 1e-4f},   // t = 0.00515
      {0.1f, "Fe  ", 0.0438f, 0.084f, 0.0f},         // clamped below
      {0.215947f, "Fe  ", 0.0438f, 0.084f, 0.0f},
      {1.788965f, "Fe  ", -3.3307f, 0.4901f, 0.0f},  // clamped above
      {2.29f, "Fe  ", -3.3307f, 0.4901f, 0.0f},
      {1.54052f, "Ow  ", 0.0492f, 0.0322f, 0.0f},
      {0.215947f, "Ow  ", -0.0025f, 0.0003f, 0.0f},
      {0.215947f, "O   ", -0.0025f, 0.0004f, 0.0f},
      {0.55941f, "U   ", -6.735f, 10.637f, 0.0f},
      {1.0f, "D   ", 0.0f, 0.0f, 0.0f},
      {1.0f, "He  ", 0.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.wavelength));
    ScatteringValues v = Fresh();
    ASSERT_EQ(GetScatteringFactors(c.wavelength, c.name, v), 1);
    EXPECT_NEAR(v[10], c.f_prime, c.tolerance);
    EXPECT_NEAR(v[11], c.f_double_prime, c.tolerance);
    // Results begin at index 1; slot 0 stays unused.
    EXPECT_EQ(v[0], kUntouched);
  }
}

TEST(GetScatteringFactors, XrayCoefficientsInStoredOrder) {
  const struct {
    const char* name;
    float coef[9];
  } cases[] = {
      {"Fe  ", {2.3045f, 76.8805f, 3.5222f, 15.3535f, 11.7695f, 4.7611f, 7.3573f, 0.3072f, 1.0369f}},
      {"Ow  ", {3.7504f, 16.5151f, 2.84294f, 6.59203f, 1.54298f, 0.319201f, 1.62091f, 43.3486f, 0.24206f}},
      {"D   ", {0.04081f, 57.7997f, 0.322912f, 26.1257f, 0.493002f, 10.5109f, 0.140191f, 3.14236f, 0.003038f}},
      {"Pb  ", {5.9696f, 47.2579f, 18.442f, 8.618f, 13.0637f, 2.3576f, 31.0617f, 0.6902f, 13.4118f}},
  };
  for (const auto& c : cases) {
    ScatteringValues v = Fresh();
    ASSERT_EQ(GetScatteringFactors(1.54052f, c.name, v), 1);
    // Amplitude and exponent alternate in slots 1 to 8, and the constant term is in slot 9.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i + 1)], c.coef[i]) << c.name << i;
  }
}

TEST(ScatteringTables, PairsByDecreasingBAndElectronCounts) {
  for (int z = 1; z <= kElementCount; ++z) {
    const auto& f = kFormFactorCoefficients[static_cast<std::size_t>(z)];
    // At s = 0 every exponential is 1, so the four amplitudes plus the constant give the electron
    // count.
    const float electrons = f[0] + f[2] + f[4] + f[6] + f[8];
    // Ow sums to about 10 rather than its table index, and its exponents (16.5, 6.59, 0.32, 43.3)
    // are not in decreasing order, so it skips the checks below.
    if (z == kElementOw) {
      EXPECT_NEAR(electrons, 10.0f, 0.001f);
      continue;
    }
    EXPECT_GT(f[1], f[3]) << z;
    EXPECT_GT(f[3], f[5]) << z;
    EXPECT_GT(f[5], f[7]) << z;
    // The index equals the atomic number except for D, which has its own row but one electron.
    const int protons = z == kElementD ? 1 : z;
    EXPECT_NEAR(electrons, static_cast<float>(protons), 0.01f * static_cast<float>(protons) + 0.01f) << z;
  }
}

TEST(GetScatteringFactors, NeutronsGiveScatteringLength) {
  const struct {
    float wavelength;
    const char* name;
    float length;
  } cases[] = {
      {0.0f, "Fe  ", 9.54f}, {-0.1f, "Fe  ", 9.54f}, {-3.0f, "H   ", -3.739f},
      {-0.1f, "D   ", 6.671f}, {-0.1f, "Ow  ", 5.803f}, {-0.1f, "Po  ", 0.0f},
  };
  for (const auto& c : cases) {
    ScatteringValues v = Fresh();
    ASSERT_EQ(GetScatteringFactors(c.wavelength, c.name, v), 1) << c.name;
    EXPECT_EQ(v[10], c.length) << c.name;
    EXPECT_EQ(v[11], 0.0f);
    // Neutron lookups leave the form factor slots alone, so a caller cannot expect them to be
    // cleared.
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], kUntouched);
  }
}

TEST(GetScatteringFactors, UnknownNameLeavesOutputUntouched) {
  for (float wavelength : {1.54052f, 0.0f, -0.1f}) {
    // Matching is case-sensitive and does not skip a leading blank; a digit in second place also
    // makes the name unknown.
    for (const char* name : {"FE  ", " Fe ", "Xx  ", "C1  "}) {
      ScatteringValues v = Fresh();
      EXPECT_EQ(GetScatteringFactors(wavelength, name, v), 0) << name;
      for (float value : v) EXPECT_EQ(value, kUntouched);
    }
  }
}

// Form factors from the stored coefficients against an independent evaluation of the same
// published fits (written by tools/gen_element_data.py).
TEST(ScatteringTables, FormFactorsMatchReference) {
  std::ifstream in(test::DataPath("form_factor_reference.txt"));
  ASSERT_TRUE(in.is_open());
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string symbol;
    double s = 0, expected = 0;
    ASSERT_TRUE(fields >> symbol >> s >> expected) << line;
    // One-letter symbols get the blank that fills the second place of a name, as in "O   ".
    if (symbol.size() < 2) symbol += ' ';
    ScatteringValues v = Fresh();
    ASSERT_EQ(GetScatteringFactors(1.0f, symbol, v), 1) << symbol;
    double f0 = v[9];
    for (int pair = 0; pair < 4; ++pair) {
      // Pair 0 reads slots 1 and 2, pair 3 reads slots 7 and 8.
      f0 += v[static_cast<std::size_t>(1 + 2 * pair)] * std::exp(-v[static_cast<std::size_t>(2 + 2 * pair)] * s * s);
    }
    // The tolerance is relative above 1 and absolute below: an expected 26 allows 2.6e-4, an
    // expected 0.5 allows 1e-5.
    EXPECT_NEAR(f0, expected, 1e-5 * std::max(1.0, std::fabs(expected))) << line;
    ++checked;
  }
  // A reference file holding only comments or blank lines would otherwise pass without testing
  // anything.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace torval
